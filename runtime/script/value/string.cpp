// String holders, setters, concatenation, text helpers, the string builder
// and the string nursery.
#include "runtime/script/value/string.h"

#include <cstring>
#include <mutex>
#include <new>

#include "runtime/core/memory_manager.h"
#include "runtime/script/value/conversion.h"

// ---------------------------------------------------------------------------
// The value lock
// ---------------------------------------------------------------------------

namespace {

// Manages script text from creation to release, along with temporary memory for short-lived texts.
// Setters wrap a text, usually a fresh copy, in a reference-counted holder and put it into a
// value; destroy later returns the holder and any text it owns to the memory manager.
// Concatenation and the builder assemble longer texts in buffers from the same manager. The
// nursery has its own mutex, separate from the recursive value lock, and hands out bytes in
// sequence until NurseryReset reclaims them together.
std::recursive_mutex& ValueMutex() {
    static std::recursive_mutex mutex;  // "MemoryManagerMutex"
    return mutex;
}

}  // namespace

void CREATE_RVALUE_MUTEX() { (void)ValueMutex(); }
// Each lock needs a matching unlock on the same thread; nesting is allowed because the mutex is
// recursive.
void LOCK_RVALUE_MUTEX() { ValueMutex().lock(); }
void UNLOCK_RVALUE_MUTEX() { ValueMutex().unlock(); }

// ---------------------------------------------------------------------------
// Holder
// ---------------------------------------------------------------------------

RefString* RefString::Create(const char* text, uint32_t size) {
    void* mem = MemoryManager::Alloc(sizeof(RefString), __FILE__, __LINE__, false);
    return new (mem) RefString(text, size);
}

void RefString::destroy() {
    // The constant mark is part of the size (S2), so it has to be tested before m_size is cleared.
    // Create built the holder with placement new in manager memory, hence the explicit destructor
    // call and then Free below.
    if (!isConst() && m_thing != nullptr) MemoryManager::Free(const_cast<char*>(m_thing));
    m_thing = nullptr;
    m_size = 0;
    this->~_RefThing();
    MemoryManager::Free(this);
}

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------

void* VXAlloc(int size) { return MemoryManager::Alloc(size > 0 ? size_t(size) : 0, __FILE__, __LINE__, false); }

void* VXRealloc(void* p, int size) {
    return MemoryManager::ReAlloc(p, size > 0 ? size_t(size) : 0, __FILE__, __LINE__, false);
}

void VXFree(const void* p) {
    if (p != nullptr) MemoryManager::Free(const_cast<void*>(p));
}

void VXStrFree(const char* text) { VXFree(text); }

char* VXStrDup(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// The search covers at most n bytes, so the text needs no terminator within them: "hello" gives 3
// for n = 3 and 5 for n = 10.
size_t VXstrnlen(const char* text, size_t n) {
    if (text == nullptr) return 0;
    const void* zero = std::memchr(text, 0, n);
    return zero != nullptr ? size_t(static_cast<const char*>(zero) - text) : n;
}

// ---------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------

namespace {

RefString* NewHolderCopy(const char* text) {
    if (text == nullptr) return RefString::Create(nullptr, 0);
    const size_t len = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, len + 1);
    // The mask keeps the constant bit clear, which is what lets destroy free this copy.
    return RefString::Create(copy, uint32_t(len) & REFSTRING_SIZE_MASK);
}

}  // namespace

void VXCreateString(RValue* v, const char* text) {
    // Copy first: `text` may belong to the holder being released.
    RefString* holder = NewHolderCopy(text);
    FREE_RValue(v);
    v->pRefString = holder;
    v->kind = VALUE_STRING;
}

// Unlike VXCreateString, this overwrites the value without releasing it. Use it on a cell that
// holds nothing to release, or the old reference is lost.
void VXSetString(RValue* v, const char* text) {
    v->pRefString = NewHolderCopy(text);
    v->kind = VALUE_STRING;
}

void VXConstString(RValue* v, const char* text) {
    // The holder points at the caller's text without copying it, so the text must outlive every
    // value that shares the holder. "abc" is stored as size 3 plus the constant bit. A null text
    // gets a plain 0, and destroy then skips it because the pointer is null. The old content of
    // the value is not released here either.
    const uint32_t size =
        text != nullptr ? ((uint32_t(std::strlen(text)) & REFSTRING_SIZE_MASK) | REFSTRING_CONST_BIT) : 0;
    v->pRefString = RefString::Create(text, size);
    v->kind = VALUE_STRING;
}

void VXCreateString(RValue* v, RefString* holder) {
    // Copy first: the value may hold the last reference of `holder`.
    RefString* copy = NewHolderCopy(holder != nullptr ? holder->m_thing : nullptr);
    if (KIND_IS_MANAGED_OR_PTR(v->kind)) FREE_RValue__Pre(v);
    v->pRefString = copy;
    v->flags = 0;
    v->kind = VALUE_STRING;
}

void VXCreateString(RValue* v, std::string_view bytes) {
    char* copy = static_cast<char*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, false));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    // A view need not be terminated, so the zero is added for readers that use strlen. A zero
    // inside the bytes is kept and counts toward the size.
    copy[bytes.size()] = '\0';
    VXCreateStringTaken(v, copy, bytes.size());
}

void VXCreateStringTaken(RValue* v, char* text, size_t n) {
    RefString* holder = RefString::Create(text, uint32_t(n) & REFSTRING_SIZE_MASK);
    FREE_RValue(v);
    v->pRefString = holder;
    v->kind = VALUE_STRING;
}

void VXSetString(RValue* v, RefString* holder) {
    v->pRefString = NewHolderCopy(holder != nullptr ? holder->m_thing : nullptr);
    v->flags = 0;
    v->kind = VALUE_STRING;
}

// ---------------------------------------------------------------------------
// Concatenation
// ---------------------------------------------------------------------------

void VXKVL_AddString(RValue& left, const RValue& right) {
    // Both holders are read before left changes, so appending a value to itself works. Lengths
    // come from the holders and not from strlen: "ab" and "cde" give 2 and 3, and 6 bytes are
    // allocated. A null holder or text counts as length 0.
    RefString* const oldLeft = left.pRefString;
    const RefString* const r = right.pRefString;
    const char* lt = oldLeft != nullptr ? oldLeft->m_thing : nullptr;
    const char* rt = r != nullptr ? r->m_thing : nullptr;
    const size_t ll = lt != nullptr ? oldLeft->size() : 0;
    const size_t rl = rt != nullptr ? r->size() : 0;
    char* text = static_cast<char*>(MemoryManager::Alloc(ll + rl + 1, __FILE__, __LINE__, false));
    if (ll != 0) std::memcpy(text, lt, ll);
    if (rl != 0) std::memcpy(text + ll, rt, rl);
    text[ll + rl] = '\0';
    left.pRefString = RefString::Create(text, uint32_t(ll + rl) & REFSTRING_SIZE_MASK);
    left.kind = VALUE_STRING;
    // The old holder is released last because its text was the source of the copy, and right may
    // share it.
    if (oldLeft != nullptr) oldLeft->dec();
}

char* VXKVL_AddString(const char* a, const char* b) {
    if (a == nullptr) return VXStrDup(b);
    if (b == nullptr) return VXStrDup(a);
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    char* text = static_cast<char*>(MemoryManager::Alloc(la + lb + 1, __FILE__, __LINE__, false));
    std::memcpy(text, a, la);
    std::memcpy(text + la, b, lb + 1);
    return text;
}

// ---------------------------------------------------------------------------
// String builder
// ---------------------------------------------------------------------------

VXStrBuilder::~VXStrBuilder() {
    VXFree(buffer);
    buffer = nullptr;
    capacity = 0;
    length = 0;
}

char* VXStrBuilder::ensureSpace(int n) {
    // Growth first tries one and a half times the old capacity and, if that is too little, one and
    // a half times the exact need. An empty builder asked for 1 byte computes 1, finds that 2 are
    // needed and allocates 3. Growing frees the old block, so pointers from earlier calls or from
    // take() go stale.
    if (capacity - length - 1 < n) {
        int newCapacity = capacity == 0 ? n * 3 / 2 : capacity * 3 / 2;
        // Room for the terminator too, or a one-byte request would leave none.
        if (newCapacity < length + n + 1) newCapacity = (length + n + 1) * 3 / 2;
        char* grown = static_cast<char*>(VXAlloc(newCapacity));
        if (buffer != nullptr) std::memcpy(grown, buffer, size_t(capacity));
        VXFree(buffer);
        buffer = grown;
        capacity = newCapacity;
    }
    return buffer + length;
}

VXStrBuilder& VXStrBuilder::operator<<(const char* text) {
    if (text == nullptr) return *this;
    const int n = int(std::strlen(text));
    char* at = ensureSpace(n + 1);
    std::memcpy(at, text, size_t(n) + 1);
    length += n;
    return *this;
}

VXStrBuilder& VXStrBuilder::operator<<(const RValue& value) {
    // The value's text goes through a growable scratch buffer of 256 bytes.
    int scratchCapacity = 256;
    char* scratch = static_cast<char*>(VXAlloc(scratchCapacity));
    char* cursor = scratch;
    *scratch = '\0';
    try {
        // The conversion may move the scratch buffer, updating all three variables through their
        // addresses. Everything after it, including both VXFree calls, must therefore use scratch
        // as it stands now and not the first address.
        STRING_RValue(&cursor, &scratch, &scratchCapacity, &value);
    } catch (...) {
        VXFree(scratch);  // a script exception out of a getter or toString
        throw;
    }
    const int n = int(cursor - scratch);
    char* at = ensureSpace(n + 1);
    std::memcpy(at, scratch, size_t(n));
    at[n] = '\0';
    length += n;
    VXFree(scratch);
    return *this;
}

const char* VXStrBuilder::take() {
    // The empty result is a literal and not builder memory. Otherwise the bytes stay in place
    // until the next append writes over them from the start.
    const char* text = (length != 0 && buffer != nullptr) ? buffer : "";
    length = 0;
    return text;
}

// ---------------------------------------------------------------------------
// String nursery
// ---------------------------------------------------------------------------

namespace {

// position and freeBytes describe the block now in use, either the main block or the newest
// overflow block. lastAlloc is the one allocation that can still be undone, and mutex guards all
// the other fields.
struct Nursery {
    std::mutex mutex;  // "NurseryMutex"
    char* mainBlock = nullptr;
    int64_t mainSize = 0;
    int64_t targetSize = 0;
    char* position = nullptr;
    int64_t freeBytes = 0;
    char* lastAlloc = nullptr;
    char* overflow = nullptr;  // list of blocks linked through their first 8 bytes
    int32_t overflowCount = 0;
};

Nursery& TheNursery() {
    static Nursery nursery;
    return nursery;
}

}  // namespace

void* NurseryAlloc(int len) {
    if (len < 0) return nullptr;
    Nursery& n = TheNursery();
    std::lock_guard<std::mutex> lock(n.mutex);
    // A request that does not fit abandons the rest of the current block and opens an overflow
    // block. With a target of 1000, a request of 200 that does not fit raises the target to 1500;
    // a request of 4000 raises it to 6000. Earlier blocks stay allocated, so texts already handed
    // out remain valid.
    if (n.freeBytes < len) {
        n.targetSize = n.targetSize * 3 / 2;
        if (n.targetSize < len) n.targetSize = int64_t(len) * 3 / 2;
        char* block = static_cast<char*>(MemoryManager::Alloc(size_t(n.targetSize) + 8, __FILE__, __LINE__, true));
        std::memcpy(block, &n.overflow, sizeof(char*));
        n.overflow = block;
        ++n.overflowCount;
        // The first 8 bytes hold the link to the previous overflow block, which NurseryReset
        // follows, so usable space starts after them.
        n.position = block + 8;
        n.freeBytes = n.targetSize;
    }
    char* result = n.position;
    n.lastAlloc = result;
    n.position += len;
    n.freeBytes -= len;
    return result;
}

void NurseryFree(void* p) {
    Nursery& n = TheNursery();
    std::lock_guard<std::mutex> lock(n.mutex);
    // Only the latest allocation can be given back, and only once, since lastAlloc is then
    // cleared. Other pointers are ignored and their bytes wait for the reset.
    if (p == nullptr || p != n.lastAlloc) return;
    n.freeBytes += n.position - n.lastAlloc;
    n.position = n.lastAlloc;
    n.lastAlloc = nullptr;
}

void NurseryReset() {
    Nursery& n = TheNursery();
    std::lock_guard<std::mutex> lock(n.mutex);
    while (n.overflow != nullptr) {
        char* next = nullptr;
        // The link is stored inside the block, so it must be read before the block is freed.
        std::memcpy(&next, n.overflow, sizeof(char*));
        MemoryManager::Free(n.overflow);
        n.overflow = next;
    }
    n.overflowCount = 0;
    // The main block takes the size that the overflows drove the target to, so a similar load can
    // fit without new blocks. Reallocation may move it, which is why position is set afterwards.
    // Every pointer handed out earlier is invalid from here on.
    if (n.targetSize != n.mainSize) {
        n.mainBlock =
            static_cast<char*>(MemoryManager::ReAlloc(n.mainBlock, size_t(n.targetSize), __FILE__, __LINE__, false));
        n.mainSize = n.targetSize;
    }
    n.position = n.mainBlock;
    n.freeBytes = n.mainSize;
    n.lastAlloc = nullptr;
}

void NurseryCheck() {
    Nursery& n = TheNursery();
    std::lock_guard<std::mutex> lock(n.mutex);
}

NurseryStats NurseryGetStats() {
    Nursery& n = TheNursery();
    std::lock_guard<std::mutex> lock(n.mutex);
    return NurseryStats{n.mainSize, n.targetSize, n.freeBytes, n.overflowCount};
}
