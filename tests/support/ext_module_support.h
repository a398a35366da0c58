#pragma once
// The extension tests' native module (libkvexttest.so, tests/ext/
// kvexttest_module.cpp), built beside the test programs: where it is, its
// signature names, and handing it the runner interface.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "runtime/core/console.h"
#include "runtime/ext/dll.h"
#include "runtime/ext/runner_table.h"
#include "tests/support/capture_console.h"

namespace exttest {

constexpr const char* kModule = "libkvexttest.so";
constexpr const char* kUnboundModule = "libkvextunbound.so";
constexpr const char* kRunnerEntry = "_Z21VXExtensionInitialisePK17VXRunnerInterfacem";

// The test program's folder, with a trailing "/": where modules load from.
inline std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string p(path, n > 0 ? size_t(n) : 0);
    return p.substr(0, p.rfind('/') + 1);
}

// The module's function of n arguments (bit i of mask: argument i is text)
// with a text or double result: kvx_<n>_<kinds>_<t|d>, kvx_n<n>_<t|d> for
// 5..16 numbers.
inline std::string SignatureName(int n, unsigned mask, bool textResult) {
    std::string name;
    if (n > 4) {
        name = "kvx_n" + std::to_string(n) + "_";
    } else {
        name = "kvx_" + std::to_string(n) + "_";
        for (int i = 0; i < n; ++i) name += (mask >> i) & 1 ? 't' : 'd';
        name += "_";
    }
    return name + (textResult ? "t" : "d");
}

// Hands the module its runner interface as preparation does.
inline void HandTable() {
    char path[DLL_PATH_SIZE];
    void* handle = DLL_TryLoadModule(kModule, path, sizeof path);
    const DLL_RFunction* f = DLL_GetFunc(DLL_Define(handle, path, kRunnerEntry, 0, 0, nullptr, false));
    ASSERT_NE(f, nullptr);
    VXRunnerInterface table{};
    FillRunnerInterface(table);
    reinterpret_cast<void (*)(const VXRunnerInterface*, size_t)>(f->address)(&table, sizeof table);
}

// Captures the debug and release consoles for the test's length.
class ConsoleCapture {
public:
    ConsoleCapture() : m_dbg(dbg_csol), m_rel(rel_csol) { dbg_csol = rel_csol = &text; }
    ~ConsoleCapture() {
        dbg_csol = m_dbg;
        rel_csol = m_rel;
    }
    kvtest::CaptureConsole text;

private:
    tagIConsole* m_dbg;
    tagIConsole* m_rel;
};

}  // namespace exttest
