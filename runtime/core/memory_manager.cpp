#include "runtime/core/memory_manager.h"

#include "runtime/core/address_poison.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Tracked-block header: 64 bytes before the caller's address (offsets from the
// header start; all written when the block is made).
//   0   8  zero
//   8   8  source file name given by the caller (not owned)
//   16  8  name of the object whose event was running, or null
//   24  4  requested size (low 32 bits)
//   28  4  guard 0xDEADC0DE
//   32  4  guard 0xBAADB00B
//   36  4  source line
//   40  4  low 32 bits of the game frame number
//   44  4  not written
//   48  8  zero
//   56  8  requested size, 64-bit: the one that is read, so that a block of
//          4 GiB or more keeps its size (its copy on reallocation, the totals)
// An aligned address inside a block is preceded by the tag 0x1234ABCD (at -8)
// and 0x80000000 + its distance from the block's start (at -4).
// ---------------------------------------------------------------------------

namespace {

constexpr size_t kHeaderSize = 64;
constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr uint32_t kAlignedTag = 0x1234ABCDu;
constexpr uint32_t kAlignedBit = 0x80000000u;

struct TrackedHeader {
    uint64_t zero0;
    const char* file;
    const char* objectName;
    uint32_t size32;
    uint32_t guard1;
    uint32_t guard2;
    int32_t line;
    uint32_t frame;
    uint32_t unused44;
    uint64_t zero48;
    uint64_t size;
};
static_assert(sizeof(TrackedHeader) == kHeaderSize);
static_assert(offsetof(TrackedHeader, guard1) == 28 && offsetof(TrackedHeader, line) == 36);

inline TrackedHeader* HeaderOf(const uint8_t* block) {
    return reinterpret_cast<TrackedHeader*>(const_cast<uint8_t*>(block) - kHeaderSize);
}

// Reads bytes before a pointer that may not be ours (see TrackedBlockOf).
using Unaligned32 = uint32_t __attribute__((may_alias, aligned(1)));
__attribute__((no_sanitize("address"))) inline uint32_t Load32(const uint8_t* p) {
    return *reinterpret_cast<const Unaligned32*>(p);
}

// Locks. All constant-initialised, so they work before any constructor runs.
constinit SLock g_MemoryMutex;             // tracked blocks, totals, heap query
constinit SLock g_pagesLock;               // the page list
constinit SLock g_MemoryReallocMutex[32];  // address-hashed, held by Free for its whole run

class MM_AutoMutex {
public:
    MM_AutoMutex() { g_MemoryMutex.Lock(); }
    ~MM_AutoMutex() { g_MemoryMutex.Unlock(); }
};

class MM_RA_AutoMutex {
public:
    explicit MM_RA_AutoMutex(const void* block) {
        uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(block));
        m_pLock = &g_MemoryReallocMutex[((a ^ (a >> 8)) * 7) % 32];
        m_pLock->Lock();
    }
    ~MM_RA_AutoMutex() { m_pLock->Unlock(); }

private:
    SLock* m_pLock;
};

// The registered pools: size classes 8 .. 512 and 16384.
constexpr int kNumPools = 8;
constinit CBucket<8, 131072, true> s_bucket8;
constinit CBucket<16, 262144, true> s_bucket16;
constinit CBucket<32, 262144, true> s_bucket32;
constinit CBucket<64, 524288, true> s_bucket64;
constinit CBucket<128, 524288, true> s_bucket128;
constinit CBucket<256, 1048576, true> s_bucket256;
constinit CBucket<512, 2097152, true> s_bucket512;
constinit CBucket<16384, 262144, true> s_bucket16384;
constinit CBucketBase* const g_buckets[kNumPools] = {
    &s_bucket8, &s_bucket16, &s_bucket32, &s_bucket64, &s_bucket128, &s_bucket256, &s_bucket512, &s_bucket16384,
};

constexpr uint32_t kPoolElementSize[kNumPools] = {8, 16, 32, 64, 128, 256, 512, 16384};

// The pool of every size 0..512, by eighths: index[(size + 7) / 8].
struct PoolTable {
    int8_t index[65];
    constexpr PoolTable() : index() {
        for (int eighths = 0; eighths <= 64; eighths++) {
            int pool = 0;
            while (int(kPoolElementSize[pool]) < eighths * 8) pool++;
            index[eighths] = int8_t(pool);
        }
    }
};
constexpr PoolTable kPoolOfEighths;

// Pool index for a size served by a pool, -1 otherwise.
inline int PoolIndex(size_t size) {
    if (size <= 512) return kPoolOfEighths.index[(size + 7) / 8];
    return size == 16384 ? 7 : -1;
}

// ---------------------------------------------------------------------------
// Global page list: (start, last byte) pairs of every registered pool page,
// sorted by start, stored flat as 2 x count addresses, under g_pagesLock.
// Created on the first pool allocation; only ever grows.
// ---------------------------------------------------------------------------

constinit std::atomic<uintptr_t*> g_pages{nullptr};  // the array; read without the lock only to see whether it exists
int32_t g_bucketNumPages = 0;                        // pairs in use
int32_t pagedata_size = 0;                           // capacity in pairs

void CreateGlobalPageList() {
    if (g_pages.load(std::memory_order_acquire)) return;
    g_pagesLock.Lock();
    if (!g_pages.load(std::memory_order_relaxed)) {
        void* pages = std::malloc(16 * 2 * sizeof(uintptr_t));
        if (!pages) {
            g_pagesLock.Unlock();
            MemoryManager::AllocationFailed(16 * 2 * sizeof(uintptr_t));
        }
        pagedata_size = 16;
        g_pages.store(static_cast<uintptr_t*>(pages), std::memory_order_release);
    }
    g_pagesLock.Unlock();
}

void addPageToGlobalPageList(uintptr_t start, uintptr_t last) {
    g_pagesLock.Lock();
    uintptr_t* pages = g_pages.load(std::memory_order_relaxed);
    if (g_bucketNumPages + 1 >= pagedata_size) {
        int32_t capacity = pagedata_size * 3 / 2;
        void* grown = std::realloc(pages, size_t(capacity) * 2 * sizeof(uintptr_t));
        if (!grown) {
            g_pagesLock.Unlock();
            MemoryManager::AllocationFailed(size_t(capacity) * 2 * sizeof(uintptr_t));
        }
        pages = static_cast<uintptr_t*>(grown);
        pagedata_size = capacity;
        g_pages.store(pages, std::memory_order_release);
    }
    // Before the first pair whose start is greater, or at the end.
    int32_t at = 0;
    while (at < g_bucketNumPages && pages[at * 2] <= start) at++;
    std::memmove(pages + at * 2 + 2, pages + at * 2, size_t(g_bucketNumPages - at) * 2 * sizeof(uintptr_t));
    pages[at * 2] = start;
    pages[at * 2 + 1] = last;
    g_bucketNumPages++;
    g_pagesLock.Unlock();
}

// The registered pool whose page holds the address, or null.
CBucketBase* globalPageListFindAddr(const void* block) {
    if (!g_pages.load(std::memory_order_acquire)) return nullptr;
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    g_pagesLock.Lock();
    const uintptr_t* pages = g_pages.load(std::memory_order_relaxed);
    // The first address not below the block; odd means inside (start, last].
    size_t lo = 0, hi = size_t(g_bucketNumPages) * 2;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (pages[mid] < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    CBucketBase* pool = nullptr;
    if (lo & 1) pool = *reinterpret_cast<CBucketBase* const*>(pages[lo - 1] + 8);
    g_pagesLock.Unlock();
    return pool;
}

inline void*& NextOf(void* block) { return *static_cast<void**>(block); }

// A free block keeps its link word readable; the rest is poisoned while the
// block is free (address_poison.h).
constexpr size_t kFreeLinkBytes = sizeof(void*);
inline void PoisonFreeBlock(void* block, size_t elementSize) {
    if (elementSize > kFreeLinkBytes)
        KV_POISON_MEMORY(static_cast<uint8_t*>(block) + kFreeLinkBytes, elementSize - kFreeLinkBytes);
}
inline void UnpoisonBlock(void* block, size_t elementSize) {
    if (elementSize > kFreeLinkBytes)
        KV_UNPOISON_MEMORY(static_cast<uint8_t*>(block) + kFreeLinkBytes, elementSize - kFreeLinkBytes);
}

// Reading the bytes just before a pointer that may come from elsewhere (the C
// library): they may lie on a page that is not mapped. True when every page
// of [lo, hi) is mapped; the page of `known` is known to be.
bool RangeMapped(uintptr_t lo, uintptr_t hi, uintptr_t known) {
    static const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t knownPage = known & ~(pageSize - 1);
    for (uintptr_t page = lo & ~(pageSize - 1); page < hi; page += pageSize) {
        if (page == knownPage) continue;
        unsigned char resident;
        if (mincore(reinterpret_cast<void*>(page), pageSize, &resident) != 0) return false;
    }
    return true;
}

__attribute__((no_sanitize("address"))) bool HasGuards(const uint8_t* block) {
    const TrackedHeader* h = HeaderOf(block);
    return h->guard1 == kGuard1 && h->guard2 == kGuard2;
}

// The caller's address of the tracked block that `block` is or lies in (as an
// aligned address), or null when it is neither.
__attribute__((no_sanitize("address"))) const uint8_t* TrackedBlockOf(const void* pointer) {
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a < kHeaderSize || !RangeMapped(a - kHeaderSize, a, a)) return nullptr;
    uint32_t marker = Load32(p - 4);
    if ((marker & kAlignedBit) && Load32(p - 8) == kAlignedTag) {
        uintptr_t distance = marker & ~kAlignedBit;
        const uint8_t* base = p - distance;
        uintptr_t b = reinterpret_cast<uintptr_t>(base);
        if (distance >= 8 && b > kHeaderSize && RangeMapped(b - kHeaderSize, b, a) && HasGuards(base)) return base;
    }
    return HasGuards(p) ? p : nullptr;
}

__attribute__((no_sanitize("address"))) uint64_t TrackedSize(const uint8_t* block) { return HeaderOf(block)->size; }

// Memory handed back to the C library must not keep the guards: a later
// malloc'd block at the same address would otherwise pass for one of ours.
void ClearGuards(const uint8_t* block) {
    TrackedHeader* h = HeaderOf(block);
    h->guard1 = 0;
    h->guard2 = 0;
}

// Raises m_Peak to `bytes` if it is below.
void RaisePeak(int64_t bytes) {
    int64_t peak = MemoryManager::m_Peak.load(std::memory_order_relaxed);
    while (bytes > peak && !MemoryManager::m_Peak.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {}
}

// A tracked block's change of size (bytes) and of block count on the totals,
// under g_MemoryMutex. Relaxed atomics: they are read without the lock, and
// the debugger's heap query raises m_Peak without it.
void AddToTotals(int64_t bytes, int32_t blocks) {
    const int64_t total = MemoryManager::m_Total.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    MemoryManager::m_InUse.fetch_add(bytes, std::memory_order_relaxed);
    MemoryManager::m_StandardSize.fetch_add(bytes, std::memory_order_relaxed);
    if (blocks != 0) MemoryManager::m_StandardCount.fetch_add(blocks, std::memory_order_relaxed);
    if (bytes > 0) RaisePeak(total);
}

// Debug_QueryHeapMem of the debugger, here until it exists: total used, free
// and peak bytes of the process heap, pool free blocks counted as free.
void QueryHeapMem(int64_t* totalUsed, int64_t* freeBytes, int64_t* peak) {
    static int64_t s_heapPeak = 0;  // under g_MemoryMutex
    malloc_trim(0);
    struct mallinfo2 info = mallinfo2();
    int64_t poolFree = bucketFreeSize();
    int64_t used = int64_t(info.uordblks + info.hblkhd) - poolFree;
    if (used < 0) used = 0;  // a heap that does not report (sanitizer builds)
    if (used > s_heapPeak) s_heapPeak = used;
    *totalUsed = used;
    *freeBytes = poolFree;
    *peak = s_heapPeak;
    RaisePeak(used);
}

int64_t g_memoryTicks = 0;  // frames seen by Memory_Tick

}  // namespace

constinit std::atomic<int64_t> g_GlobalGameFrame{0};
const char* (*g_pRunningObjectName)() = nullptr;  // constant-initialised: read from the first allocation
KV_SEAM_POINTER(g_pRunningObjectName);
constinit std::atomic<bool> bucketsShouldInit{false};

constinit std::atomic<int64_t> MemoryManager::m_Total{0};
constinit std::atomic<int64_t> MemoryManager::m_InUse{0};
constinit std::atomic<int64_t> MemoryManager::m_Peak{0};
constinit std::atomic<int32_t> MemoryManager::m_StandardCount{0};
constinit std::atomic<int64_t> MemoryManager::m_StandardSize{0};

// ---------------------------------------------------------------------------
// CBucketBase
// ---------------------------------------------------------------------------

bool CBucketBase::AddPage() {
    size_t bytes = size_t(m_pageSize) + m_elementSize + 16;
    uint8_t* page = static_cast<uint8_t*>(MemoryManager::_Alloc(bytes, __FILE__, __LINE__, true));
    if (!page) return false;
    std::memset(page + 16, 0x78, bytes - 16);
    *reinterpret_cast<uint8_t**>(page) = m_pPages;
    *reinterpret_cast<CBucketBase**>(page + 8) = this;
    m_pPages = page;
    if (m_registered)
        addPageToGlobalPageList(reinterpret_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(page) + bytes - 1);

    // First block pushed first, so the last block is handed out first; the
    // blocks free before follow them.
    uint8_t* first = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(page) + 16 + m_elementSize) &
                                                ~uintptr_t(m_elementSize - 1));
    int32_t blocks = int32_t(m_pageSize / m_elementSize - 1);
    for (int32_t i = 0; i < blocks; i++) {
        uint8_t* block = first + size_t(i) * m_elementSize;
        NextOf(block) = m_pFreeList;
        m_pFreeList = block;
        PoisonFreeBlock(block, m_elementSize);
    }
    m_numFree.fetch_add(blocks, std::memory_order_relaxed);
    return true;
}

void* CBucketBase::Alloc(bool clear) {
    m_lock.Lock();
    if (!m_pFreeList && !AddPage()) {
        m_lock.Unlock();
        MemoryManager::AllocationFailed(size_t(m_pageSize) + m_elementSize + 16);
    }
    void* block = m_pFreeList;
    m_pFreeList = NextOf(block);
    m_numAllocated++;
    m_numFree.fetch_sub(1, std::memory_order_relaxed);
    UnpoisonBlock(block, m_elementSize);
    if (clear) std::memset(block, 0, m_elementSize);
    m_lock.Unlock();
    return block;
}

bool CBucketBase::Contains(const void* block) {
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    size_t bytes = size_t(m_pageSize) + m_elementSize + 16;
    for (uint8_t* page = m_pPages; page; page = *reinterpret_cast<uint8_t**>(page)) {
        uintptr_t start = reinterpret_cast<uintptr_t>(page);
        if (a > start && a < start + bytes) return true;
    }
    return false;
}

bool CBucketBase::Free(void* block) {
    m_lock.Lock();
    if (!m_registered && !Contains(block)) {
        m_lock.Unlock();
        return false;
    }
    PoisonFreeBlock(block, m_elementSize);
    NextOf(block) = m_pFreeList;
    m_pFreeList = block;
    m_numAllocated--;
    m_numFree.fetch_add(1, std::memory_order_relaxed);
    m_lock.Unlock();
    return true;
}

int CBucketBase::Check() {
    m_lock.Lock();
    int count = 0;
    for (void* block = m_pFreeList; block; block = NextOf(block)) {
        if (!Contains(block)) {
            dbg_csol->Output("Pool of %u-byte blocks: free block %p lies outside its pages\n", m_elementSize, block);
            std::abort();
        }
        count++;
    }
    m_checkCount = count;
    m_lock.Unlock();
    return count;
}

// ---------------------------------------------------------------------------
// Pool functions
// ---------------------------------------------------------------------------

void* bucketAlloc(size_t size, bool clear) {
    if (!g_pages.load(std::memory_order_acquire) && !bucketsShouldInit.load(std::memory_order_relaxed)) return nullptr;
    CreateGlobalPageList();
    int pool = PoolIndex(size);
    return pool < 0 ? nullptr : g_buckets[pool]->Alloc(clear);
}

bool bucketFree(void* block) {
    CBucketBase* pool = globalPageListFindAddr(block);
    return pool && pool->Free(block);
}

int bucketSize(const void* block) {
    CBucketBase* pool = globalPageListFindAddr(block);
    return pool ? pool->GetSize() : 0;
}

int64_t bucketFreeSize() {
    // Counts are read without the pool locks: the heap query calls this under
    // the memory lock, which a pool adding a page takes after its own lock.
    int64_t total = 0;
    for (CBucketBase* bucket : g_buckets) total += int64_t(bucket->NumFree()) * bucket->m_elementSize;
    if (&stackPages) total += int64_t(stackPages.NumFree()) * 32768;
    return total;
}

void bucketCheck(const char*) {
    for (CBucketBase* bucket : g_buckets) bucket->Check();
}

// ---------------------------------------------------------------------------
// MemoryManager
// ---------------------------------------------------------------------------

void MemoryManager::Init() { bucketsShouldInit.store(true); }

void* MemoryManager::_Alloc(size_t size, const char* file, int line, bool clear) {
    if (void* block = bucketAlloc(size, clear)) return block;
    MM_AutoMutex lock;
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(size + kHeaderSize));
    if (!raw) return nullptr;

    TrackedHeader* h = reinterpret_cast<TrackedHeader*>(raw);
    h->zero0 = 0;
    h->file = file;
    h->objectName = g_pRunningObjectName != nullptr ? g_pRunningObjectName() : nullptr;
    h->size32 = uint32_t(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->line = line;
    h->frame = uint32_t(g_GlobalGameFrame.load(std::memory_order_relaxed));
    h->zero48 = 0;
    h->size = size;
    AddToTotals(int64_t(size), 1);
    if (clear) std::memset(raw + kHeaderSize, 0, size);
    return raw + kHeaderSize;
}

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    void* block = _Alloc(size, file, line, clear);
    if (!block) AllocationFailed(size);
    return block;
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool) {
    if (size == 0) return nullptr;
    // A size that would wrap round with the alignment's slack is a failure,
    // not a small block written past its end.
    if (size > SIZE_MAX - (alignment - 1)) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(_Alloc(size + alignment - 1, file, line, false));
    if (!block) return nullptr;
    uintptr_t b = reinterpret_cast<uintptr_t>(block);
    uint8_t* aligned = reinterpret_cast<uint8_t*>((b + alignment - 1) & ~uintptr_t(alignment - 1));
    if (aligned != block) {
        // Tracked blocks start 16-aligned and pool blocks at a multiple of
        // their size, so the distance is 16 or more and the marker lies
        // inside the block.
        uint32_t tag = kAlignedTag, distance = kAlignedBit + uint32_t(aligned - block);
        std::memcpy(aligned - 8, &tag, 4);
        std::memcpy(aligned - 4, &distance, 4);
    }
    return aligned;
}

namespace {
// Free's work once the reallocation lock (if any) is held: a pool block goes
// back to its pool; a tracked block, an aligned address inside one, or memory
// from the C library, under the memory lock.
void FreeBlock(void* block) {
    if (CBucketBase* pool = globalPageListFindAddr(block)) {
        pool->Free(block);
        return;
    }
    MM_AutoMutex lock;
    const uint8_t* tracked = TrackedBlockOf(block);
    if (!tracked) {
        std::free(block);
        return;
    }
    AddToTotals(-int64_t(TrackedSize(tracked)), -1);
    ClearGuards(tracked);
    std::free(const_cast<uint8_t*>(tracked) - kHeaderSize);
}
}  // namespace

void MemoryManager::Free(const void* pointer, bool noLock) {
    if (!pointer) return;
    void* block = const_cast<void*>(pointer);
    if (noLock) {
        FreeBlock(block);
    } else {
        MM_RA_AutoMutex lock(block);
        FreeBlock(block);
    }
}

void* MemoryManager::ReAlloc(void* block, size_t size, const char* file, int line, bool clear) {
    if (!block) {
        if (size == 0) return nullptr;
        void* fresh = _Alloc(size, file, line, clear);
        if (!fresh) AllocationFailed(size);
        return fresh;
    }

    size_t oldSize;
    if (CBucketBase* pool = globalPageListFindAddr(block)) {
        oldSize = size_t(pool->GetSize());
    } else if (const uint8_t* tracked = TrackedBlockOf(block)) {
        oldSize = size_t(TrackedSize(tracked)) - size_t(static_cast<uint8_t*>(block) - tracked);
    } else {
        dbg_csol->Output("Why are we reallocing a block that we didn't alloc?!\n");
        std::abort();
    }

    if (oldSize == size) return block;
    if (size == 0) {
        Free(block, true);
        return nullptr;
    }
    uint8_t* fresh = static_cast<uint8_t*>(_Alloc(size, file, line, clear));
    if (!fresh) AllocationFailed(size);
    if (clear && oldSize < size) std::memset(fresh + oldSize, 0, size - oldSize);
    std::memcpy(fresh, block, oldSize < size ? oldSize : size);
    Free(block, true);
    return fresh;
}

bool MemoryManager::IsAllocated(const void* block) {
    if (!block || globalPageListFindAddr(block)) return false;
    MM_AutoMutex lock;
    return TrackedBlockOf(block) != nullptr;
}

void MemoryManager::DumpMemory(DumpCallback callback, void* userData, bool quiet) {
    int64_t values[3];
    {
        MM_AutoMutex lock;
        QueryHeapMem(&values[0], &values[1], &values[2]);
    }
    static const char* const kNames[3] = {"totalUsed", "free", "peakUsage"};
    static const char* const kFormats[3] = {
        "Total memory used = %lld (0x%08llx) bytes %.2fMB\n",
        "Free memory = %lld (0x%08llx) bytes %.2fMB\n",
        "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n",
    };
    for (int i = 0; i < 3; i++) {
        if (values[i] == 0) continue;
        if (callback) callback(userData, kNames[i], values[i]);
        if (!quiet) {
            float mb = float(values[i]) / 1024.0f / 1024.0f;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            rel_csol->Output(kFormats[i], (long long)values[i], (unsigned long long)values[i], double(mb));
#pragma GCC diagnostic pop
        }
    }
}

void MemoryManager::Memory_Tick() { g_memoryTicks++; }

void MemoryManager::AllocationFailed(size_t size) {
    static std::atomic<bool> s_failing{false};
    if (!s_failing.exchange(true)) {
        DumpMemory(nullptr, nullptr, false);
        rel_csol->Output("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)size);
    } else {
        // A second failure while reporting the first: no formatting, no memory.
        static const char kText[] = "Memory allocation failed\n";
        ssize_t written = write(2, kText, sizeof(kText) - 1);
        (void)written;
    }
    std::fflush(nullptr);
    std::abort();
}

// ---------------------------------------------------------------------------
// C entry points
// ---------------------------------------------------------------------------

extern "C" void* vx_malloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }

extern "C" void* vx_calloc(size_t count, size_t size) {
    size_t total;
    if (__builtin_mul_overflow(count, size, &total)) MemoryManager::AllocationFailed(SIZE_MAX);
    return MemoryManager::Alloc(total, __FILE__, __LINE__, true);
}

extern "C" void* vx_realloc(void* block, size_t size) {
    return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__, true);
}

extern "C" void vx_free(void* block) { MemoryManager::Free(block, false); }

extern "C" char* vx_strdup(const char* text) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    std::memcpy(copy, text, length);
    return copy;
}
