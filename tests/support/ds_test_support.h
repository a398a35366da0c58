#pragma once
// Shared fixture of the data-structure tests: values that release
// themselves, built-in calls by name, error capture, console capture, and a
// clean set of handle tables for every test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"

namespace dstest {

// A script value that releases itself, with typed makers and handle parts.
struct Value : kvtest::OwnedValue {
    using OwnedValue::Kind;
    using OwnedValue::OwnedValue;
    Value() = default;
    Value(const RValue& r) {
        COPY_RValue(&v, &r);
        Root();
    }

    static Value Kind(uint32_t kind, int64_t payload) {
        Value x;
        x.v.v64 = payload;
        x.v.kind = kind;
        return x;
    }
    static Value Int64(int64_t i) { return Kind(VALUE_INT64, i); }
    static Value Int32(int32_t i) {
        Value x = Kind(VALUE_INT32, 0);
        x.v.v32 = i;
        return x;
    }
    static Value Bool(bool b) {
        Value x(b ? 1.0 : 0.0);
        x.v.kind = VALUE_BOOL;
        return x;
    }
    static Value Ref(uint32_t tag, int32_t index) {
        return Kind(VALUE_REF, int64_t((uint64_t(tag) << 32) | uint32_t(index)));
    }

    int32_t Index() const { return int32_t(uint32_t(v.v64)); }
    uint32_t Tag() const { return uint32_t(uint64_t(v.v64) >> 32); }
};

// Calls a registered built-in by its script name.
inline Value Call(const char* name, std::vector<Value> args = {}) { return kvtest::CallBuiltin(name, args); }

using kvtest::ErrorOf;

// Frees every data structure and empties the handle tables, as at start-up.
inline void EmptyHandleTables() {
    FreeAllDataStructures();
    thelists.Reset();
    themaps.Reset();
    thestacks.Reset();
    thequeues.Reset();
    theprio.Reset();
}

class DsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The variable tables and the slot names of a game, as the loader makes them.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        static bool registered = false;
        if (!registered) {
            InstallRuntimeServices();
            InitDataStructuresFunctions();
        }
        registered = true;
    }
    void SetUp() override {
        console.clear();
        s_console = &console;
        g_pOutputFunc = [](const char* text, size_t length, bool lineEnd) {
            s_console->append(text, length).append(lineEnd, '\n');
        };
        g_fInhibitDefaultOutput = true;
        DS_SetPrecision(1e-8);
    }
    void TearDown() override {
        EmptyHandleTables();
        FreeAllArrays();
        g_pOutputFunc = nullptr;
        g_fInhibitDefaultOutput = false;
    }

    std::string console;
    static inline std::string* s_console = nullptr;
};

}  // namespace dstest
