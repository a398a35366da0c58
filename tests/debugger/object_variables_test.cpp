// The debugger's object-variable list (object inspection and flex-panel
// nodes): each member as script code reads it, so that a property shows the
// value its getter computes for the inspected object, also when the property
// sits in a prototype.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "runtime/debug/debugger/debug_runtime_state.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/array.h"
#include "tests/support/loaded_game.h"
#include "tests/support/rvalue_test_support.h"

namespace {

VXObjectBase* g_inspected = nullptr;

// 42 when asked on behalf of the inspected object, else -1.
void Answer(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    result.kind = VALUE_REAL;
    result.flags = 0;
    result.val = reinterpret_cast<VXObjectBase*>(self) == g_inspected ? 42.0 : -1.0;
}

void PutProperty(VXObjectBase* holder, const char* name) {
    RValue* cell = holder->InternalGetVXVar(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name));
    cell->pObj = CreateProperty(nullptr, Answer, nullptr);
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
}

// name -> (kind, real value) of an object-variable list.
std::map<std::string, std::pair<uint32_t, double>> ReadList(const DbgWriter& w) {
    DbgReader r(w.bytes.data(), w.Size());
    std::map<std::string, std::pair<uint32_t, double>> out;
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n && !r.Failed(); ++i) {
        const std::string name = r.Text();
        const uint32_t kind = r.U32() & 0x00FFFFFFu;
        double value = 0;
        if (kind == VALUE_REAL) value = r.F64();
        if (kind == VALUE_OBJECT) {
            r.U64();
            r.S32();
        }
        out[name] = {kind, value};
    }
    EXPECT_FALSE(r.Failed());
    return out;
}

TEST(DebuggerObjectVariables, PropertiesReportWhatTheirGetterGivesTheObject) {
    ASSERT_TRUE(kvtest::LoadGame(kvtest::kEmptyGame)) << gamedata::g_GameData.loadError;
    VXObjectBase* proto = rvtest::NewStruct();
    AddGlobalObject(proto);
    VXObjectBase* s = rvtest::NewStruct();
    AddGlobalObject(s);
    s->m_pPrototype = proto;
    g_inspected = s;
    s->Add("plain", 7.0, 0);
    PutProperty(s, "computed");
    PutProperty(proto, "inherited");

    DbgWriter w;
    VM::GetObjectBaseVariables(w, s, true);
    const auto list = ReadList(w);
    ASSERT_EQ(list.count("plain"), 1u);
    EXPECT_EQ(list.at("plain"), std::make_pair(uint32_t(VALUE_REAL), 7.0));
    ASSERT_EQ(list.count("computed"), 1u);
    EXPECT_EQ(list.at("computed"), std::make_pair(uint32_t(VALUE_REAL), 42.0)) << "the getter's value, not the property";
    ASSERT_EQ(list.count("inherited"), 1u);
    EXPECT_EQ(list.at("inherited"), std::make_pair(uint32_t(VALUE_REAL), 42.0))
        << "a prototype's property is read for the inspected object";
    RemoveGlobalObject(s);
    RemoveGlobalObject(proto);
}

}  // namespace
