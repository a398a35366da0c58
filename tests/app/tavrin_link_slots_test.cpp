// Tavrin's link through its own start-up: every variable of the link record
// has a slot of its own, apart from the members every struct inherits
// ("toString", "length"), also when the standard prototype was made before
// the data file loaded and when a second game starts in the same process.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/code.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/value.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

void ExpectOwnSlots(TavrinHarness& h) {
    VXObjectBase* proto = g_VXJSStandardBuiltInObjectPrototype;
    ASSERT_NE(proto, nullptr);
    const int toString = Code_Variable_Find_Slot_From_Name(nullptr, "toString");
    const int length = Code_Variable_Find_Slot_From_Name(nullptr, "length");
    ASSERT_GE(toString, VX_FIRST_VARIABLE_SLOT);
    ASSERT_GE(length, VX_FIRST_VARIABLE_SLOT);
    const RValue* method = proto->InternalReadVXVar(toString);
    ASSERT_NE(method, nullptr) << "the prototype's toString is found by its name";
    EXPECT_EQ(KindOf(method), uint32_t(VALUE_OBJECT));

    std::map<int, std::string> owner{{toString, "toString"}, {length, "length"}};
    for (SVXVariableRecord** v = kvl_variables; *v; ++v) {
        if ((*v)->id < VX_FIRST_VARIABLE_SLOT) continue;  // a built-in variable
        const auto [held, fresh] = owner.emplace((*v)->id, (*v)->pName);
        EXPECT_TRUE(fresh) << (*v)->pName << " shares slot " << (*v)->id << " with " << held->second;
        EXPECT_STREQ(Code_Variable_Find_Name(-1, (*v)->id), (*v)->pName);
        const RValue* inherited = proto->InternalReadVXVar((*v)->id);
        EXPECT_TRUE(inherited == nullptr || KindOf(inherited) == VALUE_UNSET)
            << (*v)->pName << ": every struct would hold it";
    }

    // What compiled code stores in the first variables of a struct stays
    // theirs, and the struct keeps the text its inherited toString makes.
    OwnedValue s = h.CallBuiltin("json_parse", {"{}"});
    ASSERT_EQ(KindOf(&s.v), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(kvl::Var(s.v.pObj, kvlv__pemit1).Kind(), uint32_t(VALUE_UNSET));
    kvl::Var(s.v.pObj, kvlv__pemit1) = VXRValue(5.0);
    kvl::Var(s.v.pObj, kvlv__pemit2) = VXRValue(6.0);
    EXPECT_EQ(h.CallBuiltin("variable_struct_get", {s, "_pemit1"}).Real(), 5);
    EXPECT_EQ(h.CallBuiltin("variable_struct_get", {s, "_pemit2"}).Real(), 6);
    EXPECT_EQ(h.CallBuiltin("variable_struct_names_count", {s}).Real(), 2);
    const std::string text = h.CallBuiltin("string", {s}).Text();
    EXPECT_NE(text.find("_pemit1"), std::string::npos) << text;
    EXPECT_NE(text.find("_pemit2"), std::string::npos) << text;
    method = proto->InternalReadVXVar(toString);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(KindOf(method), uint32_t(VALUE_OBJECT)) << "the prototype keeps its method";
}

TEST(TavrinLinkSlots, StructMembersAndTheLinkVariablesNeverMeet) {
    // A struct made before the program starts: the standard prototype and
    // its members' slots exist before the data file's names.
    Create_StandardBuiltInObjectPrototype();
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        TavrinHarness h;
        ASSERT_TRUE(h.Start());
        ExpectOwnSlots(h);
        h.Finish();
    }
}

}  // namespace
