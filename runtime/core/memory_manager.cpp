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
//   16  8  name of the object whose event was running (null for now)
//   24  4  size, saturated at 0xFFFFFFFF
//   28  4  guard 0xDEADC0DE
//   32  4  guard 0xBAADB00B
//   36  4  source line
//   40  4  low 32 bits of the game frame number
//   44  4  zero
//   48  8  zero
//   56  8  size (64-bit; the one that is read)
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
    uint32_t zero44;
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
constinit SLock g_MemoryMutex;             // tracked-block lookups, heap query
constinit SLock g_pagesLock;               // writers of the page list
constinit SLock g_MemoryReallocMutex[32];  // address-hashed, held by Free on the tracked path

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
constinit CBucket<8, 131072, true> s_bucket8(0);
constinit CBucket<16, 262144, true> s_bucket16(1);
constinit CBucket<32, 262144, true> s_bucket32(2);
constinit CBucket<64, 524288, true> s_bucket64(3);
constinit CBucket<128, 524288, true> s_bucket128(4);
constinit CBucket<256, 1048576, true> s_bucket256(5);
constinit CBucket<512, 2097152, true> s_bucket512(6);
constinit CBucket<16384, 262144, true> s_bucket16384(7);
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
// sorted by start, stored flat as 2 x count addresses, and beside them the
// index of each page's pool (the same as the pool named in the page).
//
// Writers hold g_pagesLock. Readers take no lock: they read under a sequence
// counter (odd while a writer changes the list) and retry when it moved. An
// array replaced by a larger one is kept (in g_retiredPages), so a reader
// that still holds it reads valid memory; growth is by half, so the kept
// arrays add up to at most twice the live one.
// ---------------------------------------------------------------------------

using PageWord = std::atomic<uintptr_t>;
using PageOwner = std::atomic<int8_t>;
constinit std::atomic<PageWord*> g_pages{nullptr};
constinit std::atomic<PageOwner*> g_pageOwners{nullptr};
constinit std::atomic<int32_t> g_bucketNumPages{0};
constinit std::atomic<uint32_t> g_pagesSeq{0};
int32_t pagedata_size = 0;     // capacity in pairs, under g_pagesLock
PageWord* g_retiredPages[96];  // under g_pagesLock
int g_numRetiredPages = 0;

// Room for `pairs` pairs and owners, in one block; the owners follow the pairs.
PageWord* NewPageArray(int32_t pairs) {
    // The elements are relaxed atomics only so that racing readers are
    // defined; zeroed memory is a valid array of them.
    size_t bytes = size_t(pairs) * (2 * sizeof(PageWord) + sizeof(PageOwner));
    void* mem = std::calloc(1, bytes);
    if (!mem) MemoryManager::AllocationFailed(bytes);
    return static_cast<PageWord*>(mem);
}

inline PageOwner* OwnersOf(PageWord* pages, int32_t pairs) { return reinterpret_cast<PageOwner*>(pages + 2 * pairs); }

// The fences of the sequence counter. ThreadSanitizer does not model fences,
// and GCC says so at each one when it instruments; the page list's atomics it
// still checks, so that notice alone is off here.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#define KV_PAGES_FENCE(order)                                                                                    \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wtsan\"") std::atomic_thread_fence(order); \
    _Pragma("GCC diagnostic pop")
#else
#define KV_PAGES_FENCE(order) std::atomic_thread_fence(order)
#endif

void CreateGlobalPageList() {
    if (g_pages.load(std::memory_order_acquire)) return;
    g_pagesLock.Lock();
    if (!g_pages.load(std::memory_order_relaxed)) {
        pagedata_size = 16;
        PageWord* pages = NewPageArray(pagedata_size);
        g_pageOwners.store(OwnersOf(pages, pagedata_size), std::memory_order_relaxed);
        g_pages.store(pages, std::memory_order_release);
    }
    g_pagesLock.Unlock();
}

void addPageToGlobalPageList(uintptr_t start, uintptr_t last, int8_t pool) {
    g_pagesLock.Lock();
    uint32_t seq = g_pagesSeq.load(std::memory_order_relaxed);
    g_pagesSeq.store(seq + 1, std::memory_order_relaxed);
    KV_PAGES_FENCE(std::memory_order_release);

    constexpr auto relaxed = std::memory_order_relaxed;
    PageWord* pages = g_pages.load(relaxed);
    PageOwner* owners = g_pageOwners.load(relaxed);
    int32_t count = g_bucketNumPages.load(relaxed);
    if (count + 1 >= pagedata_size) {
        int32_t capacity = pagedata_size * 3 / 2;
        PageWord* grown = NewPageArray(capacity);
        PageOwner* grownOwners = OwnersOf(grown, capacity);
        for (int32_t i = 0; i < count * 2; i++) grown[i].store(pages[i].load(relaxed), relaxed);
        for (int32_t i = 0; i < count; i++) grownOwners[i].store(owners[i].load(relaxed), relaxed);
        if (g_numRetiredPages < int(sizeof(g_retiredPages) / sizeof(g_retiredPages[0])))
            g_retiredPages[g_numRetiredPages++] = pages;
        pages = grown;
        owners = grownOwners;
        pagedata_size = capacity;
        g_pages.store(pages, relaxed);
        g_pageOwners.store(owners, relaxed);
    }
    int32_t at = 0;
    while (at < count && pages[at * 2].load(relaxed) <= start) at++;
    for (int32_t i = count * 2 - 1; i >= at * 2; i--) pages[i + 2].store(pages[i].load(relaxed), relaxed);
    for (int32_t i = count - 1; i >= at; i--) owners[i + 1].store(owners[i].load(relaxed), relaxed);
    pages[at * 2].store(start, relaxed);
    pages[at * 2 + 1].store(last, relaxed);
    owners[at].store(pool, relaxed);
    g_bucketNumPages.store(count + 1, relaxed);

    g_pagesSeq.store(seq + 2, std::memory_order_release);
    g_pagesLock.Unlock();
}

// Index of the registered pool whose page holds the address, -1 when none;
// the page's start and last byte in *start and *last when found.
int globalPageListFindAddr(uintptr_t a, uintptr_t* start, uintptr_t* last) {
    constexpr auto relaxed = std::memory_order_relaxed;
    for (;;) {
        uint32_t seq = g_pagesSeq.load(std::memory_order_acquire);
        if (seq & 1) continue;
        PageWord* pages = g_pages.load(std::memory_order_acquire);
        if (!pages) return -1;
        PageOwner* owners = g_pageOwners.load(relaxed);
        // First address not below the block; odd means inside (start, last].
        // Branch-free, so the search costs the same whatever the address.
        size_t len = size_t(g_bucketNumPages.load(relaxed)) * 2;
        size_t lo = 0;
        if (len) {
            const PageWord* base = pages;
            while (len > 1) {
                size_t half = len / 2;
                base = base[half - 1].load(relaxed) < a ? base + half : base;
                len -= half;
            }
            lo = size_t(base - pages) + (base->load(relaxed) < a ? 1 : 0);
        }
        int pool = -1;
        if (lo & 1) {
            pool = owners[lo / 2].load(relaxed);
            *start = pages[lo - 1].load(relaxed);
            *last = pages[lo].load(relaxed);
        }
        KV_PAGES_FENCE(std::memory_order_acquire);
        if (g_pagesSeq.load(relaxed) != seq) continue;
        return pool;
    }
}

// Pages found lately by this thread, by 128 KiB stretch of address. Pages
// are never given back, so an entry stays true for good; only finds are
// kept (an address outside every page may lie in a page later).
struct PageHint {
    uintptr_t start;   // page start
    uintptr_t length;  // last byte - start
    int pool;
};
constexpr int kPageHints = 16;
thread_local PageHint t_pageHints[kPageHints];

inline int FindPool(const void* block) {
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    PageHint& hint = t_pageHints[(a >> 17) % kPageHints];
    if (a - hint.start - 1 < hint.length) return hint.pool;  // start < a <= last
    uintptr_t start, last;
    int pool = globalPageListFindAddr(a, &start, &last);
    if (pool >= 0) hint = {start, last - start, pool};
    return pool;
}

// ---------------------------------------------------------------------------
// Per-thread caches of the registered pools. A thread takes blocks from a
// pool in batches and gives them back in batches, so the common allocation
// and free touch no shared lock. At thread exit the cache goes back to the
// pools and the thread uses the pools directly from then on.
// ---------------------------------------------------------------------------

constexpr int kBatch[kNumPools] = {128, 128, 128, 64, 64, 64, 32, 4};

struct ThreadCache {
    void* head[kNumPools];
    int32_t count[kNumPools];
    int32_t state;  // 0 not set up, 1 caching, 2 thread ending: no cache
};
thread_local ThreadCache t_cache;  // trivial, so no TLS wrapper

pthread_key_t g_cacheKey;
pthread_once_t g_cacheKeyOnce = PTHREAD_ONCE_INIT;

inline void*& NextOf(void* block) { return *static_cast<void**>(block); }

// A free block keeps its first two words readable: the free list's link and
// a whole chain's next chain (GiveChain). The rest is poisoned while the
// block is free (address_poison.h).
constexpr size_t kFreeLinkBytes = 16;
inline void PoisonFreeBlock(void* block, size_t elementSize) {
    if (elementSize > kFreeLinkBytes)
        KV_POISON_MEMORY(static_cast<uint8_t*>(block) + kFreeLinkBytes, elementSize - kFreeLinkBytes);
}
inline void UnpoisonBlock(void* block, size_t elementSize) {
    if (elementSize > kFreeLinkBytes)
        KV_UNPOISON_MEMORY(static_cast<uint8_t*>(block) + kFreeLinkBytes, elementSize - kFreeLinkBytes);
}

void FlushChain(ThreadCache& tc, int pool, int count) {
    void* head = tc.head[pool];
    void* tail = head;
    for (int i = 1; i < count; i++) tail = NextOf(tail);
    tc.head[pool] = NextOf(tail);
    tc.count[pool] -= count;
    g_buckets[pool]->GiveChain(head, tail, count, count == kBatch[pool]);
}

void ThreadCacheExit(void* cache) {
    ThreadCache& tc = *static_cast<ThreadCache*>(cache);
    for (int pool = 0; pool < kNumPools; pool++)
        if (tc.count[pool] > 0) FlushChain(tc, pool, tc.count[pool]);
    tc.state = 2;
}

void CreateCacheKey() { pthread_key_create(&g_cacheKey, ThreadCacheExit); }

// True when the calling thread may use its cache.
inline bool CacheReady(ThreadCache& tc) {
    if (tc.state == 1) return true;
    if (tc.state == 2) return false;
    pthread_once(&g_cacheKeyOnce, CreateCacheKey);
    tc.state = 1;
    pthread_setspecific(g_cacheKey, &tc);
    return true;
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

// A tracked block's change of size (bytes) and of block count on the totals.
// Relaxed: the totals order no other memory.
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
    uint8_t* page = static_cast<uint8_t*>(MemoryManager::_Alloc(bytes, __FILE__, __LINE__, false));
    if (!page) return false;
    *reinterpret_cast<uint8_t**>(page) = m_pPages;
    *reinterpret_cast<CBucketBase**>(page + 8) = this;
    m_pPages = page;
    if (m_registered)
        addPageToGlobalPageList(reinterpret_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(page) + bytes - 1,
                                m_poolIndex);

    // The blocks are carved as they are handed out, last first, each filled
    // then: a page costs resident memory only for the blocks it gave.
    uintptr_t first = (reinterpret_cast<uintptr_t>(page) + 16 + m_elementSize) & ~uintptr_t(m_elementSize - 1);
    int32_t blocks = int32_t(m_pageSize / m_elementSize - 1);
    std::memset(page + 16, 0x78, first - reinterpret_cast<uintptr_t>(page) - 16);
    m_carveNext = reinterpret_cast<uint8_t*>(first + uintptr_t(blocks - 1) * m_elementSize);
    m_carveLeft = blocks;
    m_numFree.fetch_add(blocks, std::memory_order_relaxed);
    return true;
}

void* CBucketBase::CarveBlock() {
    uint8_t* block = m_carveNext;
    std::memset(block, 0x78, m_elementSize);
    NextOf(block) = nullptr;
    m_carveNext -= m_elementSize;
    m_carveLeft--;
    return block;
}

namespace {
inline void*& ChainAfter(void* head) { return static_cast<void**>(head)[1]; }
}  // namespace

void* CBucketBase::TakeChain(int want, int* got) {
    m_lock.Lock();
    if (m_pChains && want == m_chainLength) {
        void* head = m_pChains;
        m_pChains = ChainAfter(head);
        m_numAllocated += want;
        m_numFree.fetch_sub(want, std::memory_order_relaxed);
        m_lock.Unlock();
        *got = want;
        return head;
    }
    // A chain of another length is wanted: the newest chain's blocks become
    // single free blocks before any page is added.
    if (!m_pFreeList && m_pChains) {
        m_pFreeList = m_pChains;
        m_pChains = ChainAfter(m_pFreeList);
    }
    if (!m_pFreeList && m_carveLeft == 0 && !AddPage()) {
        m_lock.Unlock();
        MemoryManager::AllocationFailed(size_t(m_pageSize) + m_elementSize + 16);
    }
    // Blocks given back first, then the newest page's blocks not yet carved.
    void* head = m_pFreeList ? m_pFreeList : CarveBlock();
    void* tail = head;
    int n = 1;
    if (head == m_pFreeList) {
        while (n < want && NextOf(tail)) {
            tail = NextOf(tail);
            n++;
        }
        m_pFreeList = NextOf(tail);
        NextOf(tail) = nullptr;
    }
    while (n < want && m_carveLeft > 0) {
        void* block = CarveBlock();
        NextOf(tail) = block;
        tail = block;
        n++;
    }
    m_numAllocated += n;
    m_numFree.fetch_sub(n, std::memory_order_relaxed);
    m_lock.Unlock();
    *got = n;
    return head;
}

void CBucketBase::GiveChain(void* head, void* tail, int count, bool whole) {
    m_lock.Lock();
    if (whole && m_elementSize >= 2 * sizeof(void*) && (m_chainLength == 0 || m_chainLength == count)) {
        m_chainLength = count;
        NextOf(tail) = nullptr;
        ChainAfter(head) = m_pChains;
        m_pChains = head;
    } else {
        NextOf(tail) = m_pFreeList;
        m_pFreeList = head;
    }
    m_numAllocated -= count;
    m_numFree.fetch_add(count, std::memory_order_relaxed);
    m_lock.Unlock();
}

void* CBucketBase::Alloc(bool clear) {
    int got;
    void* block = TakeChain(1, &got);
    UnpoisonBlock(block, m_elementSize);
    if (clear) std::memset(block, 0, m_elementSize);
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
    auto walk = [&](void* first) {
        for (void* block = first; block; block = NextOf(block)) {
            if (!Contains(block)) {
                dbg_csol->Output("Pool of %u-byte blocks: free block %p lies outside its pages\n", m_elementSize,
                                 block);
                std::abort();
            }
            count++;
        }
    };
    walk(m_pFreeList);
    for (void* chain = m_pChains; chain; chain = ChainAfter(chain)) walk(chain);
    count += m_carveLeft;
    m_checkCount = count;
    m_lock.Unlock();
    return count;
}

// ---------------------------------------------------------------------------
// Pool functions
// ---------------------------------------------------------------------------

namespace {

// A block of the pool when the thread's cache is empty: turns the cache on,
// refills it, or takes the block straight from the pool once the thread is
// ending. Null while the pools are off.
__attribute__((noinline)) void* BucketAllocSlow(int pool) {
    if (!g_pages.load(std::memory_order_acquire) && !bucketsShouldInit.load(std::memory_order_relaxed)) return nullptr;
    CreateGlobalPageList();
    ThreadCache& tc = t_cache;
    if (!CacheReady(tc)) return g_buckets[pool]->Alloc(false);
    int got;
    void* block = g_buckets[pool]->TakeChain(kBatch[pool], &got);
    tc.head[pool] = NextOf(block);
    tc.count[pool] = got - 1;
    return block;
}

// The fast path: a block from the thread's cache (a cache holds blocks only
// while it is on, and only once the pools are).
inline void* BucketAllocFast(int pool, bool clear) {
    ThreadCache& tc = t_cache;
    void* block;
    if (__builtin_expect(tc.count[pool] > 0, 1)) {
        block = tc.head[pool];
        tc.head[pool] = NextOf(block);
        tc.count[pool]--;
    } else {
        block = BucketAllocSlow(pool);
        if (!block) return nullptr;
    }
    UnpoisonBlock(block, kPoolElementSize[pool]);
    if (clear) std::memset(block, 0, kPoolElementSize[pool]);
    return block;
}

}  // namespace

void* bucketAlloc(size_t size, bool clear) {
    int pool = PoolIndex(size);
    return pool < 0 ? nullptr : BucketAllocFast(pool, clear);
}

namespace {
inline void ReturnToPool(int pool, void* block) {
    ThreadCache& tc = t_cache;
    PoisonFreeBlock(block, kPoolElementSize[pool]);
    if (__builtin_expect(tc.state == 1, 1)) {
        NextOf(block) = tc.head[pool];
        tc.head[pool] = block;
        if (__builtin_expect(++tc.count[pool] > 2 * kBatch[pool], 0)) FlushChain(tc, pool, kBatch[pool]);
    } else if (CacheReady(tc)) {
        ReturnToPool(pool, block);
    } else {
        g_buckets[pool]->Free(block);
    }
}
}  // namespace

bool bucketFree(void* block) {
    int pool = FindPool(block);
    if (pool < 0) return false;
    ReturnToPool(pool, block);
    return true;
}

int bucketSize(const void* block) {
    int pool = FindPool(block);
    return pool < 0 ? 0 : int(kPoolElementSize[pool]);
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
    int pool = PoolIndex(size);
    if (pool >= 0)
        if (void* block = BucketAllocFast(pool, clear)) return block;
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    // A cleared block comes cleared from the C library: memory fresh from the
    // system is zero already, and is then not touched (nor made resident)
    // before its owner writes it.
    uint8_t* raw = static_cast<uint8_t*>(clear ? std::calloc(1, size + kHeaderSize) : std::malloc(size + kHeaderSize));
    if (!raw) return nullptr;

    TrackedHeader* h = reinterpret_cast<TrackedHeader*>(raw);
    h->zero0 = 0;
    h->file = file;
    h->objectName = g_pRunningObjectName != nullptr ? g_pRunningObjectName() : nullptr;
    h->size32 = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->line = line;
    h->frame = uint32_t(g_GlobalGameFrame.load(std::memory_order_relaxed));
    h->zero44 = 0;
    h->zero48 = 0;
    h->size = size;
    AddToTotals(int64_t(size), 1);
    return raw + kHeaderSize;
}

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    int pool = PoolIndex(size);
    if (pool >= 0)
        if (void* block = BucketAllocFast(pool, clear)) return block;
    void* block = _Alloc(size, file, line, clear);
    if (!block) AllocationFailed(size);
    return block;
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    if (alignment & (alignment - 1)) {
        dbg_csol->Output("MemoryManager::AllocAligned: alignment %zu is not a power of two\n", alignment);
        std::abort();
    }
    if (alignment > kAlignedBit || size > SIZE_MAX - kHeaderSize - (alignment - 1)) AllocationFailed(size);
    // Cleared as a whole: ReAlloc copies all of it (a pool block's full
    // element, a tracked block's slack after the requested bytes), and bytes
    // it copies must read zero where the caller asked for a cleared block.
    uint8_t* block = static_cast<uint8_t*>(_Alloc(size + alignment - 1, file, line, clear));
    if (!block) AllocationFailed(size + alignment - 1);
    uintptr_t b = reinterpret_cast<uintptr_t>(block);
    uint8_t* aligned = reinterpret_cast<uint8_t*>((b + alignment - 1) & ~uintptr_t(alignment - 1));
    if (aligned != block) {
        // Tracked blocks start 16-aligned, so the distance is 16 or more and
        // the marker lies inside the block.
        uint32_t tag = kAlignedTag, distance = kAlignedBit + uint32_t(aligned - block);
        std::memcpy(aligned - 8, &tag, 4);
        std::memcpy(aligned - 4, &distance, 4);
    }
    return aligned;
}

namespace {
// A tracked block, an aligned address inside one, or memory from the C library.
void FreeTracked(void* block) {
    const uint8_t* tracked = TrackedBlockOf(block);
    if (!tracked) {
        std::free(block);
        return;
    }
    int64_t size = int64_t(TrackedSize(tracked));
    AddToTotals(-size, -1);
    ClearGuards(tracked);
    std::free(const_cast<uint8_t*>(tracked) - kHeaderSize);
}
}  // namespace

void MemoryManager::Free(const void* pointer, bool noLock) {
    if (!pointer) return;
    void* block = const_cast<void*>(pointer);
    int pool = FindPool(block);
    if (pool >= 0) {
        ReturnToPool(pool, block);
        return;
    }

    if (noLock) {
        FreeTracked(block);
    } else {
        MM_RA_AutoMutex lock(block);
        FreeTracked(block);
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
    if (int pool = FindPool(block); pool >= 0) {
        oldSize = kPoolElementSize[pool];
    } else if (const uint8_t* tracked = TrackedBlockOf(block)) {
        oldSize = size_t(TrackedSize(tracked)) - size_t(static_cast<uint8_t*>(block) - tracked);
        // A tracked block (not an aligned address inside one) growing to a
        // size no pool serves: the C library grows it, in place where it can,
        // and the totals change once instead of a fresh block, a copy and a
        // free.
        if (tracked == block && size > oldSize && PoolIndex(size) < 0 && size <= SIZE_MAX - kHeaderSize) {
            ClearGuards(tracked);  // the old place may be handed back to the C library
            uint8_t* raw =
                static_cast<uint8_t*>(std::realloc(static_cast<uint8_t*>(block) - kHeaderSize, size + kHeaderSize));
            if (!raw) AllocationFailed(size);  // aborts
            TrackedHeader* h = reinterpret_cast<TrackedHeader*>(raw);
            h->guard1 = kGuard1;
            h->guard2 = kGuard2;
            h->file = file;
            h->size32 = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
            h->line = line;
            h->frame = uint32_t(g_GlobalGameFrame.load(std::memory_order_relaxed));
            h->size = size;
            const int64_t grown = int64_t(size - oldSize);
            AddToTotals(grown, 0);
            if (clear) std::memset(raw + kHeaderSize + oldSize, 0, size - oldSize);
            return raw + kHeaderSize;
        }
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
    if (!block || FindPool(block) >= 0) return false;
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
