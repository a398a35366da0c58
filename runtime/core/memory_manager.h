#pragma once
// The runtime's allocator. Every allocation names the source file and line
// that asked for it. (Interface only for now; the pooled implementation
// replaces memory_manager.cpp.)
#include <cstddef>
#include <cstdint>

class MemoryManager {
public:
    static void Init();
    static void* Alloc(size_t size, const char* file, int line, bool clear);
    static void* ReAlloc(void* p, size_t size, const char* file, int line, bool clear);
    static void Free(void* p, bool noLock = false);
};

#define KV_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define KV_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__, true)
#define KV_FREE(p) MemoryManager::Free((p), false)
