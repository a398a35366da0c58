#pragma once
// Calling registered built-ins by name from tests, and catching the script
// error a call raises. Shared by the per-area test supports, each with its
// own self-releasing value type.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/script/error.h"
#include "runtime/script/registry.h"

namespace kvtest {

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
