#pragma once
// Host tests: data files written by kvpack at test time and run by the
// program's own entry (kvplatform::HostMain), whose compiled handlers (the
// application's code, linked as the program links its own) append
// (frame, event type, subtype, instance id) to the event log of
// event_log_fixture.h. The frame is the host's: 0 during start-up, n in the
// n-th frame (kvplatform::HostFramesRun).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host.h"
#include "runtime/core/console.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "tests/support/capture_console.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/loaded_game.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace hosttest {

using eventlog::Entry;
using eventlog::g_log;
using eventlog::g_onEvent;
using eventlog::kLogging;
using eventlog::kMaxCode;
using eventlog::Log;

inline int Frame() { return int(kvplatform::HostFramesRun()); }

// Appends an entry of the running frame (time sources and other callbacks).
inline void Append(int type, int subtype, int id) { g_log.push_back({Frame(), type, subtype, id}); }

// The log as bytes, for comparing runs exactly.
inline std::string Bytes(const Log& log) {
    return std::string(reinterpret_cast<const char*>(log.data()), log.size() * sizeof(Entry));
}

// The compiled code of the game being run: what Write made.
inline std::vector<SVXCodeEntry>* g_code = nullptr;
inline void LinkLogging(SLLVMVars* vars) {
    vars->pKVLFuncs = g_code ? g_code->data() : nullptr;
    vars->nKVLCode = g_code ? int(g_code->size()) : 0;
}

class HostRun : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // No settings file of the user's names a development host here.
        setenv("XDG_CONFIG_HOME", (::testing::TempDir() + "host_run_no_settings").c_str(), 1);
        m_saved = {dbg_csol, rel_csol, init_csol};
        g_log.clear();
        g_onEvent = nullptr;
        eventlog::g_frameSource = Frame;
        g_code = &m_code;
    }
    void TearDown() override {
        g_onEvent = nullptr;
        eventlog::g_frameSource = nullptr;
        g_code = nullptr;
        std::tie(dbg_csol, rel_csol, init_csol) = m_saved;
    }

    // Writes the game of `body` (the manifest's members after its
    // "code_names") to the test folder, each code name a logging handler
    // (at most kMaxCode); returns its path.
    std::string Write(const std::string& name, const std::vector<std::string>& codes, const std::string& body) {
        std::string manifest = "{\"code_names\": [";
        for (size_t i = 0; i < codes.size(); ++i) manifest += (i ? ", \"" : "\"") + codes[i] + "\"";
        manifest += "], " + body + "}";
        const std::string path = kvtest::WriteGameFile(name, manifest);
        m_codeNames = codes;
        m_code.assign(codes.size(), SVXCodeEntry{});
        for (size_t i = 0; i < codes.size() && i < size_t(kMaxCode); ++i) {
            m_code[i].pName = m_codeNames[i].c_str();
            m_code[i].pEvent = kLogging[i];
        }
        return path;
    }

    // HostMain over the arguments with the logging handlers as the
    // application's code, its output kept in m_console; the log starts empty.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "tavrin");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_log.clear();
        m_console.text.clear();
        dbg_csol = rel_csol = init_csol = &m_console;
        const int status = kvplatform::HostMain(int(argv.size()), argv.data(), LinkLogging);
        std::tie(dbg_csol, rel_csol, init_csol) = m_saved;
        return status;
    }

    kvtest::CaptureConsole m_console;
    std::tuple<tagIConsole*, tagIConsole*, tagIConsole*> m_saved;
    std::vector<std::string> m_codeNames;
    std::vector<SVXCodeEntry> m_code;
};

}  // namespace hosttest
