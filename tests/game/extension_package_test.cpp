// The classes that describe an extension package: argument types outside
// the 16 slots, counts that grow, shrink and clamp, lookups by name (name or
// external name, first in include order) and by id, Assign and Clear.
#include "runtime/game/extension_package.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gamedata;

namespace {

TEST(ExtensionPackage, FunctionsArgumentTypesAssignAndClear) {
    CExtensionFunction f;
    EXPECT_EQ(f.GetArgCount(), -1);
    f.SetArgType(15, 1);
    f.SetArgType(16, 1);  // ignored
    EXPECT_EQ(f.GetArgType(15), 1);
    EXPECT_EQ(f.GetArgType(16), 2);
    EXPECT_EQ(f.GetArgType(-1), 2);
    f.SetName("n");
    f.SetExternalName(nullptr);
    EXPECT_STREQ(f.GetExternalName(), "");
    CExtensionFunction copy;
    copy.Assign(f);
    EXPECT_STREQ(copy.GetName(), "n");
    EXPECT_EQ(copy.GetArgType(15), 1);
    copy.Clear();
    EXPECT_STREQ(copy.GetName(), "");
    EXPECT_EQ(copy.GetArgType(15), 2);
    EXPECT_EQ(copy.GetArgCount(), -1);
}

TEST(ExtensionPackage, CountsAndLookups) {
    CExtensionPackage p;
    EXPECT_EQ(std::strncmp(p.GetFolder(), "temp", 4), 0);
    p.SetIncludesCount(-3);
    EXPECT_EQ(p.GetIncludesCount(), 0);
    p.SetIncludesCount(2);
    CExtensionFile* a = p.GetIncludes(0);
    CExtensionFile* b = p.GetIncludes(1);
    EXPECT_EQ(p.GetIncludes(2), nullptr);
    a->SetFunctionsCount(1);
    a->GetFunction(0)->SetName("alpha");
    a->GetFunction(0)->SetExternalName("ext_alpha");
    a->GetFunction(0)->SetId(4);
    b->SetFunctionsCount(2);
    b->GetFunction(0)->SetName("ext_alpha");  // a name equal to an external name
    b->GetFunction(0)->SetId(5);
    b->SetFunction(1, a->GetFunction(0));
    EXPECT_EQ(b->GetFunction(1)->GetId(), 4);
    b->SetFunction(7, a->GetFunction(0));  // ignored
    EXPECT_EQ(p.FunctionFindName("ext_alpha"), a->GetFunction(0)) << "include order first";
    EXPECT_EQ(p.FunctionFindName("alpha"), a->GetFunction(0));
    EXPECT_EQ(p.FunctionFindId(5), b->GetFunction(0));
    EXPECT_EQ(p.FunctionFindName("ALPHA"), nullptr) << "exact";
    b->SetFunctionsCount(1);
    EXPECT_EQ(b->GetFunctionsCount(), 1);
    p.SetOptionsCount(1);
    p.GetOption(0)->SetName("key");
    EXPECT_EQ(p.OptionFindName("key"), p.GetOption(0));
    EXPECT_EQ(p.OptionFindName(nullptr), nullptr);
    p.SetName("P");
    p.Clear();
    EXPECT_STREQ(p.GetName(), "");
    EXPECT_EQ(p.GetIncludesCount(), 0);
    EXPECT_EQ(p.GetOptionsCount(), 0);
    EXPECT_EQ(std::strncmp(p.GetFolder(), "temp", 4), 0);
}

}  // namespace
