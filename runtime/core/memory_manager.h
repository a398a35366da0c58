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
// aborts. No allocation function but _Alloc and AllocAligned returns null for
// a failure.
//
// Locks, in this order: one of 32 address-hashed reallocation locks (held by
// Free for its whole run), the page-list lock (held for a lookup or an
// insertion), then a pool's lock or the memory lock. A pool adding a page
// holds its lock, takes the memory lock for the page's tracked block and
// then the page-list lock to register it. None is recursive and no path
// takes one it holds (ReAlloc frees without the reallocation lock).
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
// Page layout (page size + element size + 16 bytes, a tracked block, zeroed
// and then filled with 0x78 from byte 16 to its end):
//   bytes 0-7   the pool's previous newest page
//   bytes 8-15  the owning pool (CBucketBase*)
//   then page size / element size - 1 blocks, the first at
//   (page + 16 + element size) rounded down to the element size. A new page's
//   blocks go onto the free list so that its last block is handed out first
//   and its first block last. A free block holds the next free block in its
//   first 8 bytes.
//
// Registered pools put their pages into the global page list, through which
// Free finds them. An unregistered pool is used only by its owner, through its
// own Alloc and Free.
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
    // True when the block lies inside one of the pool's pages (under the
    // pool's lock).
    bool Contains(const void* block);

protected:
    constexpr CBucketBase(uint32_t elementSize, uint32_t pageSize, bool registered)
        : m_elementSize(elementSize), m_pageSize(pageSize), m_registered(registered) {}
    ~CBucketBase() = default;

private:
    bool AddPage();  // under m_lock; false when the page could not be allocated

public:
    uint8_t* m_pPages = nullptr;  // newest page
    void* m_pFreeList = nullptr;
    int32_t m_numAllocated = 0;  // under m_lock
    // Written under m_lock; read without it by bucketFreeSize, which the heap
    // query calls under the memory lock that a pool adding a page takes
    // while it holds its own lock.
    std::atomic<int32_t> m_numFree{0};
    SLock m_lock;
    int32_t m_checkCount = 0;  // last count of Check
    const uint32_t m_elementSize;
    const uint32_t m_pageSize;
    const bool m_registered;
};

// Element size: a power of two of at least 8. Page size: a multiple of it.
template <uint32_t ELEMENT_SIZE, uint32_t PAGE_SIZE, bool REGISTERED = false>
class CBucket : public CBucketBase {
    static_assert(ELEMENT_SIZE >= 8 && (ELEMENT_SIZE & (ELEMENT_SIZE - 1)) == 0);
    static_assert(PAGE_SIZE % ELEMENT_SIZE == 0 && PAGE_SIZE / ELEMENT_SIZE >= 2);

public:
    constexpr CBucket() : CBucketBase(ELEMENT_SIZE, PAGE_SIZE, REGISTERED) {}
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
    // gives null, and so does a failed allocation (no message). The bytes are
    // not cleared: `clear` is not used. Free and ReAlloc accept the aligned
    // address.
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

    // Totals of live tracked blocks, changed under the memory lock. Atomic so
    // that the figures shown (debug overlay, start-up line) may be read
    // without it.
    static std::atomic<int64_t> m_Total;          // bytes
    static std::atomic<int64_t> m_InUse;          // bytes (same sum)
    static std::atomic<int64_t> m_Peak;           // highest m_Total seen (the heap query may raise it)
    static std::atomic<int32_t> m_StandardCount;  // blocks
    static std::atomic<int64_t> m_StandardSize;   // bytes (64-bit: sums past 4 GiB stay right)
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
