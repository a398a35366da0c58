// Bytecode buffers, their converted tables (M2, M3), the word writer and the
// line lookup of debug records.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "runtime/core/memory_manager.h"
#include "runtime/core/utf8.h"
#include "runtime/vm/vm_internal.h"

// Turns raw bytecode into tables shared per code address, grows word buffers for writing code, and
// maps debug records to source lines. convertBuffer finds or builds the tables for an address, has
// them decoded and proved, and caches raw pointers into them; freeBuffer gives the share back, and
// the last share deletes them. VMBuffer_ProveEntry adds proofs from other entry offsets to the
// same shared tables. The line lookup stands apart: DebugInfo picks a record by code offset, and
// DebugLineNumber turns its source position into a line through a cache kept per text address.
const int g_paramSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// The double modulo brings negative types into range: -1 becomes 15 and yields 0, while 18 becomes
// 2 and yields 4.
int ParamSize(int type) {
    static const int sizes[7] = {8, 4, 4, 8, 4, 4, 4};
    const int t = ((type % 16) + 16) % 16;
    return t <= 6 ? sizes[t] : 0;
}

// A variable takes 16 bytes on the stack but 4 in code, a string 8 against 4. There is no modulo:
// 16 yields 0 here, yet 8 from ParamSize.
int ParamSizeOnStack(int type) {
    static const int sizes[7] = {8, 4, 4, 8, 4, 16, 8};
    return type >= 0 && type <= 6 ? sizes[type] : 0;
}

namespace {

// Converted tables by bytecode address (M3).
std::unordered_map<const uint8_t*, VMTables*>& TableMap() {
    static std::unordered_map<const uint8_t*, VMTables*> map(8);
    return map;
}

}  // namespace

VMBuffer::VMBuffer(uint8_t* code, int bytes, int locals, int args)
    : size(bytes), localCount(locals), argumentWord(args), pCode(code) {}

VMBuffer::~VMBuffer() { freeBuffer(); }

bool VMBuffer::convertBuffer() {
    // A refused buffer keeps its tables as well, so a second call repeats the stored verdict
    // without decoding again.
    if (pTables) return pTables->ok;
    auto& map = TableMap();
    auto found = map.find(pCode);
    VMTables* t = nullptr;
    // Tables are shared only when the size matches too. If the address is known with 64 bytes and
    // this buffer has 32, it gets tables of its own, which stay out of the map because the key is
    // taken.
    if (found != map.end() && found->second->size == size) {
        t = found->second;
    } else {
        t = new VMTables;
        t->code = pCode;
        t->size = size;
        if (VM_Decode(*t) && !VM_Prove(*t, t->offsetToIndex[0] < 0 ? t->count : 0, 0)) t->errorEntry = 0;
        if (found == map.end()) map.emplace(pCode, t);
    }
    ++t->refs;
    pTables = t;
    pHandlers = t->handlers.data();
    pFused = t->fused.data();
    pOffsetToIndex = t->offsetToIndex.data();
    return t->ok;
}

bool VMBuffer_ProveEntry(VMBuffer* buffer, int entryOffset) {
    if (!buffer->convertBuffer()) return false;
    VMTables& t = *buffer->pTables;
    // The range and alignment tests guard the lookup after them. An entry equal to size is allowed
    // through to it, so the table needs a slot for the end.
    if (entryOffset < 0 || entryOffset > t.size || (entryOffset & 3) || t.offsetToIndex[size_t(entryOffset >> 2)] < 0) {
        // The verdict belongs to the shared tables: one bad entry makes convertBuffer return false
        // for every buffer that shares them.
        t.ok = false;
        t.error = "entry is not an instruction start";
        t.errorOffset = entryOffset;
        t.errorEntry = entryOffset;
        return false;
    }
    const int index = t.offsetToIndex[size_t(entryOffset >> 2)];
    // State 0 means the instruction was already proved with an empty stack, which is how an entry
    // starts, so no second proof is needed.
    if (t.state[size_t(index)] != 0 && !VM_Prove(t, index, 0)) {
        t.errorEntry = entryOffset;
        return false;
    }
    buffer->provedEntry = entryOffset;
    return true;
}

void VMBuffer::freeBuffer() {
    // The members are cleared before the count drops, so a repeated call finds no tables and
    // cannot give up a share twice.
    VMTables* t = pTables;
    pTables = nullptr;
    provedEntry = -1;
    pHandlers = nullptr;
    pFused = nullptr;
    pOffsetToIndex = nullptr;
    if (!t || --t->refs > 0) return;
    // Breakpoints in the area go before the tables (the area may be freed).
    for (auto& b : VM::m_breakpoints) {
        const auto* at = reinterpret_cast<const uint8_t*>(b.address);
        // Free slots hold the all-ones address. For a breakpoint inside the area the original word
        // goes back into the code before its slot is given up.
        if (b.address != reinterpret_cast<uint32_t*>(~uintptr_t(0)) && at >= t->code && at < t->code + t->size) {
            std::memcpy(b.address, &b.savedWord, 4);
            VM::ClearBreakpoint(b.address);
        }
    }
    auto& map = TableMap();
    auto found = map.find(t->code);
    // Tables that were kept out of the map must not remove the other set stored under the same
    // address, hence the identity check.
    if (found != map.end() && found->second == t) map.erase(found);
    delete t;
}

// Only mapped tables are searched, and an address just past an area's last byte does not belong to
// it.
bool VM_IsInstructionStart(const uint8_t* at) {
    for (const auto& [code, t] : TableMap()) {
        if (at < code || at >= code + t->size) continue;
        const ptrdiff_t offs = at - code;
        return (offs & 3) == 0 && t->offsetToIndex[size_t(offs >> 2)] >= 0;
    }
    return false;
}

// Without tables, before conversion or after freeBuffer, these report an empty text and -1.
const char* VMBuffer::VerifyError() const { return pTables ? pTables->error.c_str() : ""; }
int VMBuffer::VerifyOffset() const { return pTables ? pTables->errorOffset : -1; }
int VMBuffer::VerifyEntry() const { return pTables ? pTables->errorEntry : -1; }

// ---- The word writer ----------------------------------------------------------

VMWriteBuffer::VMWriteBuffer(int capacity) {
    // Reserve grows by doubling, which would never get anywhere from 0.
    if (capacity < 4) capacity = 4;
    pCode = static_cast<uint8_t*>(KV_ALLOC(size_t(capacity)));
    size = capacity;
    m_pCursor = pCode;
}

VMWriteBuffer::~VMWriteBuffer() {
    // The tables go while pCode is still allocated, because the last release may write saved
    // breakpoint words into it.
    freeBuffer();
    KV_FREE(pCode);
}

// With 16 bytes of capacity, 12 used and 8 wanted, the capacity becomes 32. Growth moves pCode, so
// finish writing before converting: tables are keyed by that address. Here size is the capacity;
// Used() gives the written bytes.
void VMWriteBuffer::Reserve(int n) {
    const int used = Used();
    int capacity = size;
    while (capacity - used < n) capacity *= 2;
    if (capacity == size) return;
    auto* grown = static_cast<uint8_t*>(KV_ALLOC(size_t(capacity)));
    std::memcpy(grown, pCode, size_t(used));
    KV_FREE(pCode);
    pCode = grown;
    size = capacity;
    m_pCursor = pCode + used;
}

// Every variadic argument must be 32 bits wide, since each is read as one word.
void VMWriteBuffer::Add(int count, ...) {
    Reserve(count * 4);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const uint32_t v = va_arg(args, uint32_t);
        std::memcpy(m_pCursor, &v, 4);
        m_pCursor += 4;
    }
    va_end(args);
}

void VMWriteBuffer::AddVal(double v) {
    Reserve(8);
    std::memcpy(m_pCursor, &v, 8);
    m_pCursor += 8;
}
void VMWriteBuffer::AddVal(float v) {
    Reserve(4);
    std::memcpy(m_pCursor, &v, 4);
    m_pCursor += 4;
}
void VMWriteBuffer::AddVal(int32_t v) { Add(1, uint32_t(v)); }
// The low word goes first: 0x100000002 is written as 2, then 1.
void VMWriteBuffer::AddVal(int64_t v) { Add(2, uint32_t(uint64_t(v)), uint32_t(uint64_t(v) >> 32)); }
void VMWriteBuffer::AddVal(bool v) { Add(1, v ? 1u : 0u); }

// ---- Line lookup ----------------------------------------------------------------

namespace {

struct SLineRecord {
    int32_t startPos;
    int32_t line;
    std::shared_ptr<const std::string> pFile;  // from a line directive, or null
};
struct SScriptCacheInfo {
    int32_t lineCount = 0;
    size_t length = 0;
    std::vector<SLineRecord> lines;  // lineCount + 1, the last a sentinel
};

// The line tables of source texts by the text's address, built on first use
// and kept for the run.
std::unordered_map<const void*, std::unique_ptr<SScriptCacheInfo>> g_scriptSourceLookup(8);

// Bytes of the UTF-8 sequence that starts with b (1 for stray bytes).
int SequenceLength(uint8_t b) {
    if (b < 0xC0) return 1;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    return 4;
}

std::unique_ptr<SScriptCacheInfo> BuildCache(const char* text) {
    auto info = std::make_unique<SScriptCacheInfo>();
    info->length = std::strlen(text);
    info->lineCount = int32_t(std::count(text, text + info->length, '\n')) + 1;
    info->lines.push_back({0, 1, nullptr});
    int32_t k = 0, line = 1;
    std::shared_ptr<const std::string> file;
    const char* end = text + info->length;
    for (const char* p = text; p < end; ++k) {
        const char c = *p;
        // The minimum keeps a truncated last sequence from stepping over the end of the text.
        p += std::min<ptrdiff_t>(SequenceLength(uint8_t(c)), end - p);
        if (c != '\n') continue;
        // A directive: one character after the newline, then "#line ".
        if (end - p > 7 && std::strncmp(p + 1, "#line ", 6) == 0) {
            const char* name = p + 7;
            const char* stop = name;
            while (stop < end && *stop != ' ' && *stop != '\t' && *stop != '\n' && *stop != '\r') ++stop;
            file = std::make_shared<const std::string>(name, size_t(stop - name));
            while (stop < end && (*stop == ' ' || *stop == '\t')) ++stop;
            // The number applies to the directive's own line, and the next newline adds one.
            // Stopping at 100000000 keeps the multiplication within 32 bits.
            line = 0;
            while (stop < end && *stop >= '0' && *stop <= '9' && line < 100000000) line = line * 10 + (*stop++ - '0');
        } else {
            ++line;  // the file name carries over
        }
        info->lines.push_back({k, line, file});
    }
    info->lines.push_back({k, line, nullptr});
    info->lineCount = int32_t(info->lines.size() - 1);
    return info;
}

}  // namespace

namespace VM {

// Records must be sorted by code offset, because the scan stops at the first later one. With
// offsets 0, 12 and 20, offset 15 finds the record at 12.
VMDebugInfo* DebugInfo(VMBuffer* debugBuffer, int offset) {
    if (!debugBuffer || debugBuffer->size / 8 < 1) return nullptr;
    auto* records = reinterpret_cast<VMDebugInfo*>(debugBuffer->pCode);
    const int n = debugBuffer->size / 8;
    if (offset < records[0].codeOffset) return nullptr;
    VMDebugInfo* found = nullptr;
    for (int i = 0; i < n && records[i].codeOffset <= offset; ++i) found = &records[i];
    return found;
}

int DebugLineNumber(VMDebugInfo* record, const char* source, char** file) {
    if (!record || !source) return -1;
    // The key is the text's address, not its content, so a source text must stay unchanged at its
    // address.
    std::unique_ptr<SScriptCacheInfo>& info = g_scriptSourceLookup[source];
    if (!info) info = BuildCache(source);
    const auto& lines = info->lines;
    const int32_t pos = record->sourcePos;
    // The record with startPos <= pos < the next record's startPos.
    size_t lo = 0, hi = lines.size() - 1;
    if (lines.size() < 2 || pos < lines[0].startPos || pos >= lines[hi].startPos) return -1;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (lines[mid].startPos <= pos)
            lo = mid;
        else
            hi = mid;
    }
    // The caller receives a KV_ALLOC copy of the name; *file stays untouched when no directive
    // named one.
    if (file && lines[lo].pFile) {
        *file = static_cast<char*>(KV_ALLOC(lines[lo].pFile->size() + 1));
        std::memcpy(*file, lines[lo].pFile->c_str(), lines[lo].pFile->size() + 1);
    }
    return lines[lo].line;
}

const char* DebugLine(VMDebugInfo* record, const char* source) {
    // The result lives in one static buffer that the next call overwrites.
    static char s_line[256];
    if (!record || !source) return "<unknown source line>";
    const char* end = source + std::strlen(source);
    int chars = 0;
    for (const char* p = source; p < end; p += SequenceLength(uint8_t(*p))) ++chars;
    // Positions past the end are clamped to the last character. An empty text gives -1, and the
    // loop below does not run.
    const int limit = std::min(record->sourcePos, chars - 1);
    const char* start = source;
    const char* p = source;
    for (int k = 0; k < limit && p < end; ++k) {
        const char c = *p;
        p += std::min<ptrdiff_t>(SequenceLength(uint8_t(c)), end - p);
        if (c == '\n') start = p;
    }
    size_t n = 0;
    while (start + n < end && start[n] != '\n' && n < 255) ++n;
    std::memcpy(s_line, start, n);
    s_line[n] = 0;
    return s_line;
}

}  // namespace VM
