#pragma once
// The check of the fuzz targets: a property that fails aborts with a message,
// so that libFuzzer keeps the input. Standard library only, for the targets
// that link one layer alone.
#include <cstdio>
#include <cstdlib>

#define KV_FUZZ_CHECK(condition)                                                                    \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)
