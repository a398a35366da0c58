#pragma once
// Python as an independent oracle for tests of any folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kvtest {

// Standard output of `python3 -c 'code'`, trailing line ends removed; a
// failing run is a test failure. The code must not hold a single quote.
inline std::string Python(const std::string& code)
{
    std::string command = "python3 -c '" + code + "'";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run python3";
        return "";
    }
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    EXPECT_EQ(pclose(p), 0) << code;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace kvtest
