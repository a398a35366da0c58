#pragma once
// The runtime's allocator. Every allocation names the source file and line
// that asked for it (the KV_ macros below pass them).
//
// Two kinds of block, told apart by address alone, so either kind may be
// freed at any time whatever the state of the pools:
//   1. Pool blocks: requests of 0-512 bytes and of exactly 16384 bytes, once
//      MemoryManager::Init has run, come from the eight registered pools
//      (element sizes 8, 16, 32, 64, 128, 256, 512 and 16384). A block is
//      aligned to its element size and has no header; its pool is found from
//      the sorted list of pool pages.
//   2. Tracked blocks: everything else (and every request before Init) is
//      malloc(size + 64) behind a 64-byte header (TrackedHeader in
//      memory_manager.cpp). Only tracked blocks enter the totals; pool pages
//      are tracked blocks themselves.
// Pointers that are neither (memory from the C library's malloc) are handed
// to free() by Free.
//
// A failed allocation is fatal: the memory report and "Memory allocation
// failed: Attempting to allocate %llu bytes" are printed and the program
// aborts. No allocation function but _Alloc returns null for a failure.
#include "runtime/core/threads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Number of the current game frame (from 0 at start). Kept here until the
// frame loop owns it; recorded in tracked-block headers.
extern std::atomic<int64_t> g_GlobalGameFrame;

// The name of the object whose event is running, or null (none, or no such
// object): recorded in tracked-block headers. The game layer's, installed at
// start-up; it must not allocate.
extern const char* (*g_pRunningObjectName)();

// Pools may be used once this is set (MemoryManager::Init sets it; start-up
// sets it again after creating the job manager).
extern std::atomic<bool> bucketsShouldInit;

// ---------------------------------------------------------------------------
// Block pools
// ---------------------------------------------------------------------------

// A pool of fixed-size blocks carved from pages that are never returned.
//
// Page layout (page size + element size + 16 bytes, a tracked block):
//   bytes 0-7   the pool's previous newest page
//   bytes 8-15  the owning pool (CBucketBase*)
//   then page size / element size - 1 blocks, the first at
//   (page + 16 + element size) rounded down to the element size; a fresh
//   page's blocks are handed out last first, each filled with 0x78 when it
//   is first handed out (so untouched blocks cost no resident memory), after
//   every block given back. A free block holds the next free block in its
//   first 8 bytes.
//
// Registered pools put their pages into the global page list, through which
// Free finds them, and keep a small per-thread cache of blocks; blocks in a
// thread's cache count as handed out. An unregistered pool is used only by
// its owner, through its own Alloc and Free.
class CBucketBase {
public:
    // Virtual slots in this order: Check, GetSize, Free.
    // Walks the free list, storing the count in m_checkCount (returned); stops
    // the program when a free block lies outside every page of the pool.
    virtual int Check();
    virtual int GetSize() { return int(m_elementSize); }
    // Takes a block back. A registered pool always takes it (true); an
    // unregistered one only a block inside one of its pages.
    virtual bool Free(void* block);

    // One block (the whole element zeroed when clear); adds a page when
    // none is free. Never null: a failed page allocation is fatal.
    void* Alloc(bool clear);

    int32_t NumAllocated() const { return m_numAllocated; }
    int32_t NumFree() const { return m_numFree.load(std::memory_order_relaxed); }

    // Internal: used by the registered pools' thread caches.
    // A chain of `count` blocks given back whole (`whole`: as many as a cache
    // takes at once) is kept as it is and handed out again in one step, so
    // taking it never walks blocks that have gone cold since they were freed.
    void* TakeChain(int want, int* got);
    void GiveChain(void* head, void* tail, int count, bool whole);
    bool Contains(const void* block);

protected:
    constexpr CBucketBase(uint32_t elementSize, uint32_t pageSize, bool registered)
        : m_elementSize(elementSize), m_pageSize(pageSize), m_registered(registered) {}
    ~CBucketBase() = default;

private:
    bool AddPage();  // under m_lock; false when the page could not be allocated
    void* CarveBlock();  // under m_lock, m_carveLeft > 0: the next block of the newest page

public:
    uint8_t* m_pPages = nullptr;  // newest page
    void* m_pFreeList = nullptr;
    // Under m_lock: chains given back whole, each of m_chainLength blocks
    // linked through their first word, the next chain in the second word of
    // a chain's first block (pools of 16 bytes and more).
    void* m_pChains = nullptr;
    int32_t m_chainLength = 0;
    uint8_t* m_carveNext = nullptr;     // under m_lock: the newest page's next block not yet handed out
    int32_t m_carveLeft = 0;            // under m_lock: blocks left at and below m_carveNext
    int32_t m_numAllocated = 0;         // under m_lock
    std::atomic<int32_t> m_numFree{0};  // written under m_lock, read without it
    SLock m_lock;
    int32_t m_checkCount = 0;  // last count of Check
    const uint32_t m_elementSize;
    const uint32_t m_pageSize;
    const bool m_registered;
    int8_t m_poolIndex = -1;  // 0-7 for the registered pools
};

// Element size: a power of two of at least 8. Page size: a multiple of it.
template <uint32_t ELEMENT_SIZE, uint32_t PAGE_SIZE, bool REGISTERED = false>
class CBucket : public CBucketBase {
    static_assert(ELEMENT_SIZE >= 8 && (ELEMENT_SIZE & (ELEMENT_SIZE - 1)) == 0);
    static_assert(PAGE_SIZE % ELEMENT_SIZE == 0 && PAGE_SIZE / ELEMENT_SIZE >= 2);

public:
    constexpr CBucket() : CBucketBase(ELEMENT_SIZE, PAGE_SIZE, REGISTERED) {}
    constexpr explicit CBucket(int8_t poolIndex) : CBucketBase(ELEMENT_SIZE, PAGE_SIZE, REGISTERED) {
        m_poolIndex = poolIndex;
    }
};

// The script stack pool, defined by the interpreter; bucketFreeSize counts its
// free blocks when it is linked in.
extern CBucket<32768, 1048576, false> stackPages __attribute__((weak));

// A registered pool block of at least `size` bytes, or null when no pool
// serves that size or the pools are not on yet.
void* bucketAlloc(size_t size, bool clear);
// True when a registered pool owns the block and took it back.
bool bucketFree(void* block);
// Element size of the registered pool that owns the block, 0 when none does.
int bucketSize(const void* block);
// Bytes in free blocks of the registered pools and the script stack pool.
int64_t bucketFreeSize();
// Runs Check on every registered pool (diagnostic).
void bucketCheck(const char* name);

// ---------------------------------------------------------------------------
// The memory manager
// ---------------------------------------------------------------------------

class MemoryManager {
public:
    // Turns the pools on. Later calls do nothing more.
    static void Init();
    static void Quit() {}

    // Size 0 gives null.
    static void* Alloc(size_t size, const char* file, int line, bool clear);
    // A pool block or a tracked block; null when malloc fails (no message).
    static void* _Alloc(size_t size, const char* file, int line, bool clear);
    // `size` bytes at a multiple of `alignment` (a power of two); size 0
    // gives null. Free and ReAlloc accept the aligned address.
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
    // Null allocates; size 0 frees and gives null; the same size keeps the
    // block (a pool block only when the size equals its element size);
    // otherwise moves the contents to a new block (growth zeroed when clear).
    static void* ReAlloc(void* block, size_t size, const char* file, int line, bool clear);
    template <class T>
    static void SetLength(T** variable, size_t size, const char* file, int line) {
        *variable =
            static_cast<T*>(ReAlloc(const_cast<void*>(static_cast<const void*>(*variable)), size, file, line, true));
    }
    // Null does nothing. noLock skips the reallocation lock (ReAlloc's own
    // frees pass true).
    static void Free(const void* block, bool noLock = false);
    // True for a tracked block or an aligned address inside one; false for
    // pool blocks and anything else.
    static bool IsAllocated(const void* block);

    // callback(userData, name, value) for each non-zero figure of "totalUsed",
    // "free" and "peakUsage"; unless quiet they are printed on rel_csol.
    using DumpCallback = void (*)(void* userData, const char* name, int64_t value);
    static void DumpMemory(DumpCallback callback, void* userData, bool quiet);

    static void Memory_Tick();
    static void CheckMemory() {}
    static void* GetStackTrace() { return nullptr; }

    // The failure path: report and abort.
    [[noreturn]] static void AllocationFailed(size_t size);

    // Totals of live tracked blocks, each changed atomically without a lock:
    // every counter is exact on its own, but a reading taken while other
    // threads allocate may see one counter updated before another.
    static std::atomic<int64_t> m_Total;          // bytes
    static std::atomic<int64_t> m_InUse;          // bytes (same sum)
    static std::atomic<int64_t> m_Peak;           // highest m_Total seen (the heap query may raise it)
    static std::atomic<int32_t> m_StandardCount;  // blocks
    static std::atomic<int64_t> m_StandardSize;   // bytes
};

#define KV_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define KV_ALLOC_NOCLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define KV_ALLOC_ALIGNED(size, alignment) MemoryManager::AllocAligned((size), (alignment), __FILE__, __LINE__, true)
#define KV_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__, true)
#define KV_SETLENGTH(pp, size) MemoryManager::SetLength((pp), (size), __FILE__, __LINE__)
#define KV_FREE(p) MemoryManager::Free((p), false)

// The same allocator for C libraries that take allocator hooks. Size 0 gives
// null from vx_malloc and vx_calloc; vx_calloc, vx_realloc and vx_strdup zero.
extern "C" {
void* vx_malloc(size_t size);
void* vx_calloc(size_t count, size_t size);
void* vx_realloc(void* block, size_t size);
void vx_free(void* block);
char* vx_strdup(const char* text);
}
