#pragma once
// Marks memory a pool holds free as unreadable to the address sanitizer, so
// that a read or write through a pointer kept past its free is reported
// where it happens instead of corrupting whichever holder the block goes to
// next. Without the sanitizer the macros do nothing.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(KV_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define KV_POISON_MEMORY(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define KV_UNPOISON_MEMORY(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#else
#define KV_POISON_MEMORY(addr, size) ((void)(addr), (void)(size))
#define KV_UNPOISON_MEMORY(addr, size) ((void)(addr), (void)(size))
#endif
