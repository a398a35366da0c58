#pragma once
// Python as an independent oracle for tests of any folder: every test that
// runs python3 goes through here.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kvtest {

// What a Python run gave: its exit status (-1 when it could not run) and its
// standard output.
struct PythonResult {
    int status = -1;
    std::string out;
};

// The Debian interpreter, whose modules (python3-pil ...) scripts/install-deps.sh
// installs, before any other python3 on PATH.
inline std::string PythonInterpreter() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Runs `program` with python3 from a temporary file (so it may hold any
// quote), `args` after the script (quoted, no single quote in them) and
// `input` on its standard input. With `withErrors` its standard error is
// part of the output.
inline PythonResult RunPython(const std::string& program, const std::string& input = "",
                              const std::vector<std::string>& args = {}, bool withErrors = false) {
    PythonResult result;
    char dir[] = "/tmp/kvpythonXXXXXX";
    if (mkdtemp(dir) == nullptr) return result;
    const std::string script = std::string(dir) + "/program.py";
    const std::string data = std::string(dir) + "/input";
    std::ofstream(script, std::ios::binary) << program;
    std::ofstream(data, std::ios::binary) << input;
    std::string command = PythonInterpreter() + " '" + script + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " < '" + data + "'";
    if (withErrors) command += " 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) result.out.append(chunk, n);
        const int status = pclose(p);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::remove(script.c_str());
    std::remove(data.c_str());
    rmdir(dir);
    return result;
}

// Standard output of a run that must succeed, trailing line ends removed; a
// failing run is a test failure.
inline std::string Python(const std::string& program, const std::string& input = "",
                          const std::vector<std::string>& args = {}) {
    PythonResult r = RunPython(program, input, args);
    EXPECT_EQ(r.status, 0) << "python3 failed on:\n" << program;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
}

}  // namespace kvtest
