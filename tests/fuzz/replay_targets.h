#pragma once
// The fuzz targets of the replay program by name (written at configure time
// into the build tree's replay_targets.cpp).
#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
