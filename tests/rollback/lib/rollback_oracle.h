#pragma once
// Runs tests/rollback/lib/rollback_oracle.py (the Python forms of the input
// encoding and the state checksum) over many cases at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace rbtest {

// The oracle's output lines for `lines` given in `mode`.
// `script` is the Python program beside the tests.
inline std::vector<std::string> RunOracle(const std::string& mode, const std::vector<std::string>& lines,
                                          const std::string& script = "rollback_oracle.py") {
    char folder[] = "/tmp/rb_oracle_XXXXXX";
    if (!mkdtemp(folder)) return {};
    const std::string in = std::string(folder) + "/in.txt";
    {
        std::ofstream out(in);
        for (const std::string& line : lines) out << line << '\n';
    }
    const std::string command = "python3 " KV_TEST_DIR "/" + script + " " + mode + " < " + in;
    std::vector<std::string> result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string line;
        int c;
        while ((c = std::fgetc(pipe)) != EOF) {
            if (c == '\n') {
                result.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    std::remove(in.c_str());
    rmdir(folder);
    return result;
}

inline std::string Hex(const uint8_t* data, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s.empty() ? "-" : s;
}

}  // namespace rbtest
