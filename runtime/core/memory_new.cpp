// Global new and delete through the memory manager, compiled into each
// program when KV_MEMORY_OVERRIDE is on (off in the sanitizer build).
//
// Memory from new is always zeroed. new of size 0 gives a distinct minimal
// block. A failed allocation is fatal: no form returns null or throws.
// delete accepts memory from the C library as well (Free hands it to free).
#if KV_MEMORY_OVERRIDE
#include "runtime/core/memory_manager.h"

#include <cstring>
#include <new>

namespace {

inline void* NewBlock(std::size_t size) {
    void* block = MemoryManager::_Alloc(size ? size : 1, __FILE__, __LINE__, true);
    if (!block) MemoryManager::AllocationFailed(size);
    return block;
}

// AllocAligned does not clear; memory from new is zeroed all the same.
inline void* NewAligned(std::size_t size, std::align_val_t alignment) {
    if (size == 0) size = 1;
    void* block = MemoryManager::AllocAligned(size, std::size_t(alignment), __FILE__, __LINE__, false);
    if (!block) MemoryManager::AllocationFailed(size);
    std::memset(block, 0, size);
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return NewAligned(size, alignment);
}

void operator delete(void* block) noexcept { MemoryManager::Free(block, false); }
void operator delete[](void* block) noexcept { MemoryManager::Free(block, false); }
void operator delete(void* block, std::size_t) noexcept { MemoryManager::Free(block, false); }
void operator delete[](void* block, std::size_t) noexcept { MemoryManager::Free(block, false); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemoryManager::Free(block, false); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemoryManager::Free(block, false); }
void operator delete(void* block, std::align_val_t) noexcept { MemoryManager::Free(block, false); }
void operator delete[](void* block, std::align_val_t) noexcept { MemoryManager::Free(block, false); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(block, false); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(block, false); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    MemoryManager::Free(block, false);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    MemoryManager::Free(block, false);
}

#endif
