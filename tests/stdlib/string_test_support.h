#pragma once
// Shared fixture of the string built-in tests: values that release
// themselves, calls of registered built-ins by name, captured warnings and
// the runtime error a call raises.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/string_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"

namespace strtest {

// A script value owned by the test.
using V = kvtest::OwnedValue;

// Calls the registered built-in `name` through the built-in call.
inline V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

using kvtest::ErrorOf;

// Keeps what is written to the release console (warnings).
using kvtest::CaptureConsole;

// Undoes what a built-in test set up: the registered built-ins, the loaded
// game and the name tables, the error flags, and every array and object made.
inline void ResetBuiltinTest() {
    FINALIZE_Code_Function();
    g_pFunction = nullptr;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    kvtest::UnloadGame();
    Code_Variable_Shutdown();
    FreeAllArrays();
    VXObjectBase::FreeAll();
}

// Registers the string built-ins once per test, makes runtime errors throw
// and captures warnings.
class StringBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        InitStringConversionFunctions();
        InitStringFunctions();
        m_savedRel = rel_csol;
        rel_csol = &warnings;
    }
    void TearDown() override {
        rel_csol = m_savedRel;
        ResetBuiltinTest();
    }

    CaptureConsole warnings;

private:
    tagIConsole* m_savedRel = nullptr;
};

}  // namespace strtest
