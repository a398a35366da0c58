// Temporary stand-in: plain malloc until the pooled allocator lands.
#include "runtime/core/memory_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void MemoryManager::Init() {}

void* MemoryManager::Alloc(size_t size, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    void* p = clear ? std::calloc(1, size) : std::malloc(size);
    if (!p) { std::fprintf(stderr, "Memory allocation failed: Attempting to allocate %zu bytes\n", size); std::abort(); }
    return p;
}

void* MemoryManager::ReAlloc(void* p, size_t size, const char*, int, bool)
{
    if (size == 0) { std::free(p); return nullptr; }
    void* q = std::realloc(p, size);
    if (!q) std::abort();
    return q;
}

void MemoryManager::Free(void* p, bool) { std::free(p); }
