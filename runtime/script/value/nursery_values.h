#pragma once
// Values (rather than text) in the string nursery.
#include <cstdint>

#include "runtime/script/value/string.h"

// `bytes` from the nursery at a multiple of `align` (a power of two): the
// nursery hands out bytes one after the other, so a text before them can
// leave any offset. `*raw` (when given) is the allocation itself, what
// NurseryFree takes back.
inline void* NurseryAllocAligned(int bytes, int align, void** raw = nullptr) {
    char* p = static_cast<char*>(NurseryAlloc(bytes + align - 1));
    if (raw) *raw = p;
    if (!p) return nullptr;
    const auto over = reinterpret_cast<uintptr_t>(p) & uintptr_t(align - 1);
    return p + (over ? uintptr_t(align) - over : 0);
}
