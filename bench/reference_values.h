#pragma once
// The references that the script-array benchmarks measure against.
#include <vector>

#include "runtime/script/value/value.h"

// n values 0..n-1 pushed one by one onto a std::vector of plain 16-byte
// values, as a script array push loop does.
inline std::vector<RValue> PushRealsToVector(int n) {
    std::vector<RValue> vec;
    for (int i = 0; i < n; ++i) {
        RValue v{};
        v.val = i;
        vec.push_back(v);
    }
    return vec;
}
