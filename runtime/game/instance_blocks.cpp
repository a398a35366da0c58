// The memory of instance records: blocks of sizeof(CInstance) carved from
// chunks that are never returned, so that a room change's hundreds of
// records are made and freed without the C library (a record is larger than
// the memory manager's pools serve, and each tracked block costs a malloc, a
// free and its header upkeep, and fresh pages whenever the heap's top was
// trimmed).
//
//  B1. Any thread may free a block (the collector's free thread deletes
//      instances): a freed block is pushed onto one shared stack.
//  B2. A thread takes blocks from its own list; it takes the whole shared
//      stack at once (an exchange, so no block is ever popped singly from the
//      shared stack and no freed-and-reused block can be misread) whenever
//      that holds blocks, and cuts a new block (B6) only when both are empty.
//  B3. A block is handed out zeroed, like all memory from new.
//  B4. Without the memory manager's new and delete (sanitizer builds), the
//      records come from the C library so that its checks see each one.
//  B5. The blocks freed last are handed out first: they are the ones still
//      in the caches. A stack taken while the thread's own list still holds
//      blocks goes before them, the older chain parked behind it (the head
//      of each chain names the chain below it), so a store grown by a burst
//      does not cycle every cold block it holds through each room change.
//  B6. New blocks are cut from the thread's current chunk in address order,
//      each only when it is handed out; a thread's chunks double from 64
//      blocks up to 4096, so that the thousands of records of a big room lie
//      side by side (walks over them stream through memory) while a small
//      game takes no more than before.
#include "runtime/game/instance.h"

#if KV_MEMORY_OVERRIDE
#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/core/memory_manager.h"

namespace {

struct FreeBlock {
    FreeBlock* next;
    FreeBlock* below;  // read on a chain's head only: the chain to go on with after this one (B5)
};

constexpr size_t kBlockSize = sizeof(CInstance);
constexpr size_t kFirstChunkBlocks = 64, kLastChunkBlocks = 4096;
static_assert(kBlockSize % alignof(CInstance) == 0 && kBlockSize >= sizeof(FreeBlock));

constinit std::atomic<FreeBlock*> s_freed{nullptr};
thread_local FreeBlock* t_blocks = nullptr;
// The thread's chunk (B6): its next block never handed out, and its end.
thread_local uint8_t* t_uncut = nullptr;
thread_local uint8_t* t_chunkEnd = nullptr;
thread_local size_t t_chunkBlocks = kFirstChunkBlocks;

uint8_t* CutBlock() {
    if (t_uncut == t_chunkEnd) {
        const size_t bytes = kBlockSize * t_chunkBlocks;
        t_uncut =
            static_cast<uint8_t*>(MemoryManager::AllocAligned(bytes, alignof(CInstance), __FILE__, __LINE__, false));
        if (t_uncut == nullptr) MemoryManager::AllocationFailed(bytes);
        t_chunkEnd = t_uncut + bytes;
        t_chunkBlocks = std::min(t_chunkBlocks * 2, kLastChunkBlocks);
    }
    uint8_t* block = t_uncut;
    t_uncut += kBlockSize;
    return block;
}

// The next block is fetched now, while the caller builds this record.
inline void FetchForWriting(const void* block) {
    for (size_t line = 0; line < kBlockSize; line += 64) __builtin_prefetch(static_cast<const char*>(block) + line, 1);
}

}  // namespace

void* CInstance::operator new(std::size_t size, std::align_val_t) {
    if (size != kBlockSize) {
        // Zeroed, as memory from new always is (the aligned allocation is not).
        void* other = MemoryManager::AllocAligned(size, alignof(CInstance), __FILE__, __LINE__, false);
        if (other == nullptr) MemoryManager::AllocationFailed(size);
        std::memset(other, 0, size);
        return other;
    }
    FreeBlock* block = t_blocks;
    if (s_freed.load(std::memory_order_relaxed) != nullptr) {
        if (FreeBlock* taken = s_freed.exchange(nullptr, std::memory_order_acquire)) {
            taken->below = block;
            block = taken;
        }
    }
    if (block == nullptr) {
        uint8_t* fresh = CutBlock();
        if (t_uncut != t_chunkEnd) FetchForWriting(t_uncut);
        std::memset(fresh, 0, kBlockSize);
        return fresh;
    }
    FreeBlock* next = block->next;
    if (next != nullptr)
        next->below = block->below;
    else
        next = block->below;
    t_blocks = next;
    // The blocks come back some time after they were freed, cold.
    if (next != nullptr) FetchForWriting(next);
    std::memset(static_cast<void*>(block), 0, kBlockSize);
    return block;
}

void CInstance::operator delete(void* memory, std::size_t size, std::align_val_t) noexcept {
    if (memory == nullptr) return;
    if (size != kBlockSize) {
        MemoryManager::Free(memory);
        return;
    }
    auto* block = static_cast<FreeBlock*>(memory);
    FreeBlock* head = s_freed.load(std::memory_order_relaxed);
    do {
        block->next = head;
    } while (!s_freed.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

#endif
