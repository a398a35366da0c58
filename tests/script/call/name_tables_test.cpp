// Variable and constant name tables.
#include "runtime/script/call/name_tables.h"

#include "runtime/core/hash_map.h"
#include "runtime/script/value/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A small built-in variable table standing in for the game layer's.
const char* const kBuiltins[] = {"x", "y", "speed", "direction", "image_index", "depth"};
constexpr int kBuiltinCount = 6;

int FindBuiltin(const char* name) {
    for (int i = 0; i < kBuiltinCount; ++i)
        if (std::strcmp(kBuiltins[i], name) == 0) return i;
    return -1;
}
const char* BuiltinName(int index) { return index >= 0 && index < kBuiltinCount ? kBuiltins[index] : nullptr; }

// Assets: sprites "spr_a", "spr_b", "spr_c" (type 1), room "rm_main" (type 3).
int ResourceIndex(const char* name, int* type) {
    const char* sprites[] = {"spr_a", "spr_b", "spr_c"};
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(name, sprites[i]) == 0) {
            *type = 1;
            return i;
        }
    if (std::strcmp(name, "rm_main") == 0) {
        *type = 3;
        return 0;
    }
    return -1;
}

class NameTables : public ::testing::Test {
protected:
    // The tables alone at fixed sizes, under both layouts a header can pick
    // (the loader sets the flag from the format version): no game is loaded,
    // so the flag and small built-in lookups are set here, and what was there
    // before is put back after each test.
    void SetUp() override {
        m_services = g_NameServices;
        m_subFunctions = g_subFunctionsOption;
        g_NameServices.builtinVariableFind = FindBuiltin;
        g_NameServices.builtinVariableName = BuiltinName;
        g_NameServices.resourceGetTypeIndex = ResourceIndex;
        g_subFunctionsOption = true;
        Code_Variable_Init(2, 4, 0);
    }
    void TearDown() override {
        Code_Variable_Shutdown();
        g_NameServices = m_services;
        g_subFunctionsOption = m_subFunctions;
    }
    SVXNameServices m_services;
    bool m_subFunctions = false;
    static void AddGlobal(const char* name) {
        char* copy = static_cast<char*>(KV_ALLOC(std::strlen(name) + 1));
        std::strcpy(copy, name);
        g_VarNamesGlobal.AddPointer(copy);
    }
};

TEST_F(NameTables, FindAlloc_NewNameTakesNextSlotAndIsFoundAfter) {
    int before = g_VarNamesInstance.count;
    int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "health");
    EXPECT_EQ(slot, 100000 + before);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "health"), slot);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("health"), slot);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "health"), slot) << "same name, same slot";
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "mana"), slot + 1);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, slot), "health");
    // The map keeps its own reference to the name: a caller's buffer may change.
    char buffer[16] = "armour";
    int armour = Code_Variable_FindAlloc_Slot_From_Name(nullptr, buffer);
    std::strcpy(buffer, "zzzzzz");
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "armour"), armour);
}

TEST_F(NameTables, FindAlloc_BuiltinNameKeepsBuiltinIndex) {
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "speed"), 2);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "depth"), 5);
    EXPECT_EQ(g_VarNamesInstance.count, 0) << "no slot was allocated";
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("speed"), -1) << "local lookup has no built-in fallback";
}

// "v26295" and "v101645" have the same 31-bit MurmurHash3: a lookup that
// trusted the hash alone would hand the second name the first one's slot.
TEST_F(NameTables, Lookup_NamesWithEqualHashesKeepTheirOwnSlots) {
    ASSERT_EQ(CHashMapCalculateHash("v26295") & 0x7FFFFFFF, CHashMapCalculateHash("v101645") & 0x7FFFFFFF);
    int a = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "v26295");
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "v101645"), -1);
    int b = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "v101645");
    EXPECT_NE(a, b);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "v26295"), a);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, b), "v101645");
}

TEST_F(NameTables, FindSet_OrderGlobalThenSlotThenBuiltinThenNew) {
    AddGlobal("score");
    int known = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "lives");
    EXPECT_EQ(Code_Variable_Find_Set("score", 0, 0), 0);
    EXPECT_EQ(Code_Variable_Find_Set("lives", 0, 0), known);
    EXPECT_EQ(Code_Variable_Find_Set("y", 0, 0), 1);
    int fresh = Code_Variable_Find_Set("level", 0, 0);
    EXPECT_EQ(fresh, 100000 + 1);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "level"), fresh);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("score"), 0);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("lives"), -1);
}

// The instance table was sized for 4 names; more registrations grow it
// instead of writing past its end.
TEST_F(NameTables, FindSet_GrowsAFullInstanceTable) {
    for (int i = 0; i < 10; ++i) {
        std::string name = "n" + std::to_string(i);
        EXPECT_EQ(Code_Variable_Find_Set(name.c_str(), 0, 0), 100000 + i);
    }
    EXPECT_GE(g_VarNamesInstance.Length, 10);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100009), "n9");
}

TEST(PointerArray, AddPointer_GrowsByHalf) {
    cARRAY_OF_POINTERS a;
    a.Reset(8);
    int lengths[] = {8, 13, 20, 31};
    int seen = 0;
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(a.AddPointer(&a), i);
        if (a.Length != lengths[seen]) {
            EXPECT_EQ(a.Length, lengths[++seen]) << "after " << i + 1 << " entries";
        }
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(a.count, 21);
    a.Free();
}

TEST_F(NameTables, FindName_BySlot) {
    int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "health");
    // A name the loader entered with a slot beyond the instance array.
    InsertToInstanceVarLookup("from_loader", 100050);
    struct Case {
        bool subFunctions;
        int slot;
        const char* findName;
        const char* scopeName;
    } cases[] = {
        {true, 5, "depth", "<unknown variable>"},
        {true, 99, "<unknown variable>", "<unknown variable>"},
        {true, slot, "health", "health"},
        {true, 100050, "from_loader", "from_loader"},
        {true, 100051, "<unknown variable>", "<unknown variable>"},
        {false, 100000 + VarNumb, "<unknown variable>", "<unknown variable>"},
    };
    for (const Case& c : cases) {
        g_subFunctionsOption = c.subFunctions;  // each layout a header can pick (TearDown restores it)
        EXPECT_STREQ(Code_Variable_Find_Name(-1, c.slot), c.findName) << c.slot;
        EXPECT_STREQ(Variable_GetName_Scope(-1, c.slot), c.scopeName) << c.slot;
    }
}

TEST_F(NameTables, CodeVariableFind_UsesCompiledNames) {
    g_subFunctionsOption = false;  // as the loader sets it for an old format's header (TearDown restores it)
    int a = Code_Variable_Find("alpha");
    EXPECT_EQ(a, 100000);
    EXPECT_EQ(VarNumb, 1);
    EXPECT_EQ(Code_Variable_Find("alpha"), a) << "a known name adds nothing";
    EXPECT_EQ(VarNumb, 1);
    EXPECT_EQ(Code_Variable_Find("beta"), 100001);
    EXPECT_EQ(Code_Variable_Find("x"), 0) << "built-ins come first";
    EXPECT_EQ(Variable_FindName("x"), 100002) << "without the built-in step";
    EXPECT_EQ(Variable_FindNameNoAlloc("beta"), 100001);
    EXPECT_EQ(Variable_FindNameNoAlloc("gamma"), -1);
    EXPECT_STREQ(Variable_GetName(100001), "beta");
    EXPECT_STREQ(Variable_GetName(5), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(100000 + VarNumb), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100001), "beta");
}

TEST_F(NameTables, NewCodeVariableFind_ByKind) {
    int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "health");
    EXPECT_EQ(New_Code_Variable_Find("speed", eVT_BuiltIn), 2);
    EXPECT_EQ(New_Code_Variable_Find("health", eVT_Self), slot);
    EXPECT_EQ(New_Code_Variable_Find("health", eVT_Global), slot);
    EXPECT_EQ(New_Code_Variable_Find("health", eVT_Local), slot);
    EXPECT_EQ(New_Code_Variable_Find("health", eVT_Instance), slot);
    EXPECT_EQ(New_Code_Variable_Find("health", eVT_BuiltIn), -1);
    EXPECT_EQ(New_Code_Variable_Find("nothing", eVT_Self), -1);
}

TEST_F(NameTables, ConstantFind_AssetsBecomeReferences) {
    RValue v;
    v.kind = VALUE_UNDEFINED;
    EXPECT_FALSE(Code_Constant_Find("unknown_thing", &v));
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.val, -1.0);

    ASSERT_TRUE(Code_Constant_Find("spr_c", &v));
    EXPECT_EQ(v.kind, VALUE_REF);
    EXPECT_EQ(uint64_t(v.v64) >> 32, 0x1000001u);
    EXPECT_EQ(v.v32, 2);

    ASSERT_TRUE(Code_Constant_Find("rm_main", &v));
    EXPECT_EQ(uint64_t(v.v64), 0x100000300000000ull);
}

TEST(ConstName, CheckConstName) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"_a1", true}, {"spr_player", true}, {"A", true},    {"_", true},  {"1a", false},
        {"", false},   {"a-b", false},       {"a b", false}, {"é", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckConstName(c.name), c.ok) << c.name;
    EXPECT_FALSE(CheckConstName(nullptr));
}

TEST(NameTablesLifecycle, ReadyOnlyAfterInit) {
    Code_Variable_Shutdown();
    EXPECT_FALSE(Code_Variable_TablesReady());
    // A registration before set-up works but does not count as loaded data.
    EXPECT_GE(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "early"), 100000);
    EXPECT_FALSE(Code_Variable_TablesReady());
    Code_Variable_Init(0, 0, 0);
    EXPECT_TRUE(Code_Variable_TablesReady());
    Code_Variable_Shutdown();
}

// Set-up empties both tables and the map, every time (a variable chunk too
// short to hold a record finds no name of an earlier load); the members every
// struct inherits keep slots of their own that no name registered takes.
TEST(NameTablesLifecycle, SetUpEmptiesTheTablesAndTheInheritedMembersKeepTheirSlots) {
    Code_Variable_Shutdown();
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "toString"), VX_TOSTRING_SLOT);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "early"), VX_FIRST_VARIABLE_SLOT);
    for (int load = 0; load < 2; ++load) {  // the variable chunk, then the link
        SCOPED_TRACE(load);
        Code_Variable_Init(1, 2, 0);
        EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "early"), -1);
        EXPECT_EQ(g_VarNamesInstance.count, 0);
        EXPECT_EQ(g_VarNamesGlobal.count, 0);
        EXPECT_EQ(Code_Variable_Find_Set("first", 0, 0), VX_FIRST_VARIABLE_SLOT);
        EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "second"), VX_FIRST_VARIABLE_SLOT + 1);
        InsertToInstanceVarLookup("length", VX_FIRST_VARIABLE_SLOT + 7);
        const struct {
            const char* name;
            int slot;
        } members[] = {{"toString", VX_TOSTRING_SLOT},
                       {"length", VX_LENGTH_SLOT},
                       {"@@ObjectContainer@@", VX_OBJECT_CONTAINER_SLOT}};
        for (const auto& m : members) {
            EXPECT_EQ(Code_Variable_Find_Set(m.name, 0, 0), m.slot) << m.name;
            EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, m.name), m.slot) << m.name;
            // The loader sets the option from the data file's version; the
            // names must be found under either, and the default is restored.
            for (bool subFunctions : {false, true}) {
                g_subFunctionsOption = subFunctions;
                EXPECT_STREQ(Code_Variable_Find_Name(-1, m.slot), m.name);
            }
            g_subFunctionsOption = false;
        }
        EXPECT_EQ(g_VarNamesInstance.count, 2);
        Code_Variable_FindAlloc_Slot_From_Name(nullptr, "early");
    }
    Code_Variable_Shutdown();
}

}  // namespace
