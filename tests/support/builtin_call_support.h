#pragma once
// Calling registered built-ins by name from tests with values that release
// themselves, and catching the script error a call raises. Shared by the
// per-area test supports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"

namespace kvtest {

// A script value that releases itself.
struct OwnedValue {
    RValue v;
    OwnedValue() { SetUndefined(&v); }
    OwnedValue(double d) { v.val = d; v.flags = 0; v.kind = VALUE_REAL; }
    OwnedValue(int i) : OwnedValue(static_cast<double>(i)) {}
    OwnedValue(const char* text) { SetUndefined(&v); VXCreateString(&v, text); }
    OwnedValue(const std::string& text) : OwnedValue(text.c_str()) {}
    OwnedValue(const OwnedValue& o) { SetUndefined(&v); COPY_RValue(&v, &o.v); }
    OwnedValue& operator=(const OwnedValue& o) { COPY_RValue(&v, &o.v); return *this; }
    ~OwnedValue() { FREE_RValue(&v); }

    double Real() const { return v.val; }
    std::string Text() const { const char* t = RValueText(&v); return t ? t : "(not a string)"; }
    uint32_t Kind() const { return v.kind & KIND_MASK; }
};

// Calls the registered built-in `name`; `V` is a value type holding its
// RValue in a member `v`.
template <class V> V CallBuiltin(const char* name, std::vector<V>& args)
{
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (V& a : args) pointers.push_back(&a.v);
    V result;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, static_cast<int>(args.size()), index, pointers.data());
    return result;
}

// Message of the script error f raises, "" when none.
inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VXKVLException& e) {
        return e.Message();
    }
    return "";
}

}  // namespace kvtest
