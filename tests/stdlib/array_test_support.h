#pragma once
// Shared fixture of the type and array built-in tests: the families
// registered after two comparison built-ins (indices 0 and 1), native
// callbacks made into method values, captured warnings and debug output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/stdlib/array_functions.h"
#include "runtime/stdlib/method_functions.h"
#include "runtime/stdlib/type_functions.h"
#include "string_test_support.h"

namespace arraytest {

using strtest::Call;
using strtest::CaptureConsole;
using strtest::ErrorOf;
using strtest::V;

inline V Real(double d) { return V(d); }
inline V Undefined() { return V(); }
inline V Int32(int32_t i) {
    V v;
    v.v.v64 = 0;
    v.v.v32 = i;
    v.v.kind = VALUE_INT32;
    return v;
}
inline V Object(VXObjectBase* obj) {
    V v;
    v.v.pObj = obj;
    v.v.kind = VALUE_OBJECT;
    v.Root();
    return v;
}
// A method value over a native built-in function.
inline V Method(TRoutine fn) { return Object(JS_SetupFunction(fn, 2, false)); }

inline VXObjectBase* NewStruct() {
    RValue v{};
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

inline RefDynamicArrayOfRValue* ArrayOf(const V& v) { return v.v.pRefArray; }
inline int Length(const V& v) { return v.Kind() == VALUE_ARRAY ? v.v.pRefArray->length : -1; }
inline const RValue& At(const V& v, int i) { return v.v.pRefArray->m_Array[i]; }

// The reals of an array's elements (NaN for elements of other kinds).
inline std::vector<double> Reals(const V& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY) return {-12345};
    for (int i = 0; i < v.v.pRefArray->length; ++i) {
        const RValue& e = v.v.pRefArray->m_Array[i];
        out.push_back(KindOf(&e) == VALUE_REAL ? e.val : std::nan(""));
    }
    return out;
}

// Built-ins 0 and 1 of the table: comparisons that array_sort may be given
// by index (0 always answers "equal", 1 orders descending).
inline void CompareEqual(RValue& result, CInstance*, CInstance*, int, RValue*) {
    result.val = 0;
    result.kind = VALUE_REAL;
}
inline void CompareDescending(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    result.val = args[1].val - args[0].val;
    result.kind = VALUE_REAL;
}

class ArrayBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable tables and the slot names of a game, as the loader
        // makes them, kept from one test to the next.
        ASSERT_TRUE(kvtest::EnsureGameLoaded()) << gamedata::g_GameData.loadError;
        Function_Add("test_compare_equal", CompareEqual, 2, false);
        Function_Add("test_compare_descending", CompareDescending, 2, false);
        InitMethodFunctions();
        InstallRuntimeServices();
        InitTypeFunctions();
        InitArrayFunctions();
        InitArrayIterationFunctions();
        InitArrayEditFunctions();
        m_savedRel = rel_csol;
        m_savedDbg = dbg_csol;
        rel_csol = &warnings;
        dbg_csol = &debug;
        m_savedOwner = g_CurrentArrayOwner;
    }
    void TearDown() override {
        rel_csol = m_savedRel;
        dbg_csol = m_savedDbg;
        g_CurrentArrayOwner = m_savedOwner;
        FINALIZE_Code_Function();
        g_pFunction = nullptr;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        FreeAllArrays();
    }

    CaptureConsole warnings;
    CaptureConsole debug;

private:
    tagIConsole* m_savedRel = nullptr;
    tagIConsole* m_savedDbg = nullptr;
    int64_t m_savedOwner = 0;
};

}  // namespace arraytest
