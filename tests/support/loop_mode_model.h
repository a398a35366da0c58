#pragma once
// A Python model of the sequences' loop modes, for tests that play
// sequences (layer elements, sprites) against it, and the comparison of the
// rows a test recorded with the rows its model printed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"

namespace kvtest {

// Python: `f` rounds to single precision, `fwrap` is the wrap of a position
// into a length, and `wrap(mode, h, L, d)` applies loop mode `mode` (0 play
// once, 1 loop, 2 ping-pong) to head `h` of a sequence `L` frames long moving
// in direction (or at velocity) `d`, giving (head, direction, finished).
// A model starts with these lines and goes on from there.
inline constexpr const char* kLoopModesPy = R"PY(
import json, math, struct, sys
f = lambda x: struct.unpack('f', struct.pack('f', x))[0]
def fwrap(x, m):
    if m <= 0 or (0 <= x < m): return x
    return math.fmod(f(math.fmod(x, m) + m), m)
def wrap(mode, h, L, d):
    fin = False
    if mode == 0:
        if h <= 0:
            h = 0.0
            fin = d < 0
        elif h >= L:
            h = L
            fin = d > 0
    elif mode == 1:
        if h < 0 or h >= L: h = fwrap(h, L)
    elif mode == 2 and (h < 0 or h >= L):
        a = abs(h); n = math.trunc(a / L); r = fwrap(a, L)
        odd = n % 2 == 1
        h = f(L - r) if odd else r
        d = -1.0 if odd else 1.0
    return h, d, fin
)PY";

// Runs kLoopModesPy followed by `model` on `input`, and expects its lines of
// output to be the rows `got`, one a case.
inline void ExpectModelRows(const std::string& model, const std::string& input, const std::vector<std::string>& got) {
    const PythonResult run = RunPython(std::string(kLoopModesPy) + model, input);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    for (size_t i = 0; i < got.size(); ++i) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(got[i], expected) << "case " << i;
    }
}

}  // namespace kvtest
