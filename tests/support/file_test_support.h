#pragma once
// Shared fixture of the file-layer tests: a scratch folder per test holding
// a save area (save/) and a game folder (game/, the bundle), plus helpers to
// call registered built-ins by name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/file_handles.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/save_and_game_folders.h"

namespace filetest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

using Value = kvtest::OwnedValue;

// Calls a registered built-in by its script name.
inline Value Call(const char* name, std::vector<Value> args = {}) { return kvtest::CallBuiltin(name, args); }

using kvtest::ErrorOf;

class FileTest : public testing::Test, protected kvtest::SaveAndGameFolders {
protected:
    static void SetUpTestSuite() {
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        static bool registered = false;
        if (!registered) {
            InstallRuntimeServices();
            InitFileFunctions();
            registered = true;
        }
    }

    void SetUp() override {
        ASSERT_TRUE(CreateFolders("kvfiletest"));
        SetWorkingDirectory(nullptr);
        option_disablesandbox = false;
        FileHandles_Reset();
        console.clear();
        s_console = &console;
        g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
            s_console->append(text, length).append(lineEnd, '\n');
        };
        g_fInhibitDefaultOutput = true;
    }

    void TearDown() override {
        FINALIZE_Function_File();
        g_pOutputFunc = nullptr;
        g_fInhibitDefaultOutput = false;
        option_disablesandbox = false;
        RemoveFolders();
    }

    // The save-area path of a name ("" when refused).
    static std::string SaveName(const char* name) {
        char out[VX_PATH_BYTES];
        LoadSave::_GetSaveFileName(out, sizeof out, name);
        return out;
    }
    static std::string BundleName(const char* name) {
        char out[VX_PATH_BYTES];
        LoadSave::_GetBundleFileName(out, sizeof out, name);
        return out;
    }
    // Paths as the mappings print them: no trailing "/".
    std::string Save(const std::string& rest = "") const {
        return rest.empty() ? save.substr(0, save.size() - 1) : save + rest;
    }
    std::string Game(const std::string& rest = "") const {
        return rest.empty() ? game.substr(0, game.size() - 1) : game + rest;
    }

    std::string console;
    static inline std::string* s_console = nullptr;
};

}  // namespace filetest
