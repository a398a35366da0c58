#pragma once
// Fixture of the maths, random and date built-in tests: registers one family
// of built-ins per test, makes runtime errors throw and cleans up after.
// Values, calls by name and error capture come from the string tests' kit.
#include <gtest/gtest.h>

#include <string>

#include "runtime/run/runtime_services.h"
#include "runtime/script/value/conversion.h"
#include "tests/stdlib/string_test_support.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

namespace builtintest {

using buftest::Python;  // python3 -c as an oracle
using strtest::Call;
using strtest::ErrorOf;
using strtest::V;

// A 64-bit integer value.
inline V Int64(int64_t n) {
    V x;
    x.v.v64 = n;
    x.v.kind = VALUE_INT64;
    return x;
}

template <void (*Init)()>
class Builtins : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
        // Into an empty registry, as at the program's start-up (an earlier
        // test may have left its families registered).
        FINALIZE_Code_Function();
        Init();
        m_epsilon = g_KVLMathEpsilon;
    }
    void TearDown() override {
        g_KVLMathEpsilon = m_epsilon;
        strtest::ResetBuiltinTest();
    }

private:
    double m_epsilon = 0.0;
};

}  // namespace builtintest
