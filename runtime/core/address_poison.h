#pragma once
// Blocks the memory pools hold free are marked unaddressable for the address
// sanitizer (when the build has it), so that a read or write through a stale
// pointer into a freed pool block is reported where it happens, as it would
// be for the C library's heap. The words a pool links its free blocks by
// stay addressable: `keep` bytes from the block's start. Nothing in builds
// without the sanitizer.
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline void PoisonFreeBlock(void* block, size_t size, size_t keep) {
    if (size > keep) ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(block) + keep, size - keep);
}
inline void UnpoisonBlock(void* block, size_t size) { ASAN_UNPOISON_MEMORY_REGION(block, size); }
#else
inline void PoisonFreeBlock(void*, size_t, size_t) {}
inline void UnpoisonBlock(void*, size_t) {}
#endif
