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
#include "runtime/script/value/array.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/string_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"

namespace strtest {

// A script value owned by the test.
class V {
public:
    V() { SetUndefined(&v); }
    V(double d) { v.val = d; v.flags = 0; v.kind = VALUE_REAL; }  // NOLINT: implicit on purpose
    V(int i) : V(double(i)) {}                                       // NOLINT
    V(const char* text) { SetUndefined(&v); VXCreateString(&v, text); }  // NOLINT
    V(const std::string& text) : V(text.c_str()) {}                  // NOLINT
    V(const V& o) { SetUndefined(&v); COPY_RValue(&v, &o.v); }
    V& operator=(const V& o) { COPY_RValue(&v, &o.v); return *this; }
    ~V() { FREE_RValue(&v); }

    static V Bool(bool b) { V x(b ? 1.0 : 0.0); x.v.kind = VALUE_BOOL; return x; }
    static V Array(std::initializer_list<V> items) {
        V x;
        x.v.pRefArray = ARRAY_RefAlloc();
        x.v.kind = VALUE_ARRAY;
        int i = 0;
        for (const V& item : items) SET_RValue_Array(&x.v, const_cast<RValue*>(&item.v), nullptr, i++);
        return x;
    }

    uint32_t Kind() const { return v.kind & KIND_MASK; }
    std::string Text() const {
        const char* t = RValueText(&v);
        return t ? t : "<not a string>";
    }
    double Num() const { return v.val; }
    // Texts of a string array's elements.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        if (Kind() != VALUE_ARRAY) return {"<not an array>"};
        for (int i = 0; i < v.pRefArray->length; ++i) {
            const char* t = RValueText(&v.pRefArray->m_Array[i]);
            out.push_back(t ? t : "<not a string>");
        }
        return out;
    }

    RValue v;
};

// Calls the registered built-in `name` through the built-in call.
inline V Call(const char* name, std::vector<V> args) {
    int index = -1;
    if (!Code_Function_Find(name, &index)) ADD_FAILURE() << "no built-in " << name;
    std::vector<RValue*> pointers;
    for (V& a : args) pointers.push_back(&a.v);
    V result;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, int(args.size()), index,
                             pointers.empty() ? nullptr : pointers.data());
    return result;
}

using kvtest::ErrorOf;

// Keeps what is written to the release console (warnings).
using kvtest::CaptureConsole;

// Undoes what a built-in test set up: the registered built-ins, the name
// tables, the error flags, and every array and object made.
inline void ResetBuiltinTest() {
    FINALIZE_Code_Function();
    g_pFunction = nullptr;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    Code_Variable_Shutdown();
    FreeAllArrays();
    VXObjectBase::FreeAll();
}

// Registers the string built-ins once per test, makes runtime errors throw
// and captures warnings.
class StringBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Variable_Init(0, 0, 0);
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
