#pragma once
// The tests' one kit for built-ins: the owned script value, calling a
// registered built-in by name, and catching the script error a call raises.
// Shared by the per-area test supports.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

namespace kvtest {

// The script value tests own: releases itself. The one owned-value type of
// the tests (areas may add makers in a derived type).
struct OwnedValue {
    RValue v;
    OwnedValue() { SetUndefined(&v); }
    explicit OwnedValue(const RValue& raw) {
        SetUndefined(&v);
        COPY_RValue(&v, &raw);
    }
    OwnedValue(double d) {
        v.val = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    }                                                          // NOLINT: implicit on purpose
    OwnedValue(int i) : OwnedValue(static_cast<double>(i)) {}  // NOLINT
    OwnedValue(const char* text) {
        SetUndefined(&v);
        VXCreateString(&v, text);
    }                                                                  // NOLINT
    OwnedValue(const std::string& text) : OwnedValue(text.c_str()) {}  // NOLINT
    OwnedValue(const OwnedValue& o) {
        SetUndefined(&v);
        COPY_RValue(&v, &o.v);
    }
    OwnedValue& operator=(const OwnedValue& o) {
        COPY_RValue(&v, &o.v);
        return *this;
    }
    ~OwnedValue() { FREE_RValue(&v); }

    static OwnedValue Bool(bool b) {
        OwnedValue x(b ? 1.0 : 0.0);
        x.v.kind = VALUE_BOOL;
        return x;
    }
    // A new array of copies of the items.
    static OwnedValue Array(std::initializer_list<OwnedValue> items) {
        OwnedValue x;
        x.v.pRefArray = ARRAY_RefAlloc();
        x.v.kind = VALUE_ARRAY;
        int i = 0;
        for (const OwnedValue& item : items) SET_RValue_Array(&x.v, const_cast<RValue*>(&item.v), nullptr, i++);
        return x;
    }

    double Real() const { return v.val; }
    double Num() const { return v.val; }
    std::string Text() const {
        const char* t = RValueText(&v);
        return t ? t : "<not a string>";
    }
    uint32_t Kind() const { return v.kind & KIND_MASK; }
    // Texts of a string array's elements.
    std::vector<std::string> Texts() const {
        if (Kind() != VALUE_ARRAY) return {"<not an array>"};
        std::vector<std::string> out;
        for (int i = 0; i < v.pRefArray->length; ++i) {
            const char* t = RValueText(&v.pRefArray->m_Array[i]);
            out.push_back(t ? t : "<not a string>");
        }
        return out;
    }
};

// Calls the registered built-in `name`; `V` is a value type holding its
// RValue in a member `v`.
template <class V>
V CallBuiltin(const char* name, std::vector<V>& args) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (V& a : args) pointers.push_back(&a.v);
    V result;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, static_cast<int>(args.size()), index, pointers.data());
    return result;
}

// The index of built-in `name`, registered as `fn` (no arguments) when it
// is not registered yet (callbacks passed to built-ins by index).
inline double BuiltinIndex(const char* name, TRoutine fn) {
    int index = -1;
    if (!Code_Function_Find(name, &index)) {
        Function_Add(name, fn, 0, false);
        Code_Function_Find(name, &index);
    }
    return index;
}

// Message of the script error f raises, "" when none.
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VXKVLException& e) {
        return e.Message();
    }
    return "";
}

}  // namespace kvtest
