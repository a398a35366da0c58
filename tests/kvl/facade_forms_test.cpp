// The facade's script-like forms: values as conditions, elements read and
// written with one syntax (nested, compound, through the write barrier),
// array and struct literals, and the named constants against the runtime.
#include "tests/support/compiled_app_fixture.h"

#include <set>
#include <string>

#include "runtime/draw/scene/draw_state_functions.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/script/gc/gc.h"
#include "tools/kvpack/manifest.h"

using namespace app;

namespace {

class FacadeForms : public CompiledApp {
protected:
    // The names KVL_SELF and friends need outside a compiled call.
    CInstance* self = AsCInstance(g_pGlobal);
    CInstance* other = AsCInstance(g_pGlobal);

    static VXObjectBase* NewStruct() { return VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT); }
    static bool IsLive(VXObjectBase* obj) { return obj->m_slot >= 0 && g_slotObjects.Get(obj->m_slot) == obj; }
    static void CollectYoung() {
        for (int i = 0; i < 3; ++i) DoGenerationalGC(0);
    }
    // A struct kept by global y, promoted past the youngest generation.
    VXObjectBase* OlderStruct() {
        VXObjectBase* holder = NewStruct();
        KVL_GLOBAL(y) = VXRValue(holder);
        DoGenerationalGC(2);
        return holder;
    }
};

// Every kind tested as a condition, as a value, a variable and an element,
// by if, !, && and ||; the kinds that cannot be tested raise.
TEST_F(FacadeForms, ValuesTestAsConditionsByTheRuntimesTruthRule) {
    VXObjectBase* s = NewStruct();
    const struct {
        const char* about;
        VXRValue value;
        bool truth;
    } cases[] = {
        {"real above 0.5", VXRValue(0.6), true},
        {"real 0.5", VXRValue(0.5), false},
        {"negative real", VXRValue(-3.0), false},
        {"int32 1", VXRValue(1), true},
        {"int32 0", VXRValue(0), false},
        {"int64", VXRValue(int64_t(1) << 40), true},
        {"bool true", VXRValue(true), true},
        {"bool false", VXRValue(false), false},
        {"text true", VXRValue("true"), true},
        {"text False", VXRValue("False"), false},
        {"text 0.7", VXRValue("0.7"), true},
        {"undefined", VXRValue(), false},
        {"struct", VXRValue(s), true},
    };
    for (const auto& c : cases) {
        KVL_GLOBAL(total) = c.value;
        KVL_GLOBAL(list)[1] = c.value;
        bool taken = false;
        if (c.value) taken = true;
        EXPECT_EQ(taken, c.truth) << c.about;
        EXPECT_EQ(bool(KVL_GLOBAL(total)), c.truth) << c.about;
        EXPECT_EQ(!KVL_GLOBAL(list)[1], !c.truth) << c.about;
        EXPECT_EQ(KVL_GLOBAL(total) && KVL_GLOBAL(list)[1], c.truth) << c.about;
        EXPECT_EQ(KVL_GLOBAL(total) || false, c.truth) << c.about;
    }

    const struct {
        const char* about;
        VXRValue value;
        std::string error;
    } refused[] = {
        {"array", ::kvl::Array{1}, "bool argument is array"},
        {"text", VXRValue("maybe"), "unable to convert string \"maybe\" to bool"},
    };
    for (const auto& c : refused) {
        KVL_GLOBAL(total) = c.value;
        EXPECT_EQ(ErrorOf([&] { (void)bool(c.value); }).message, c.error) << c.about;
        EXPECT_EQ(ErrorOf([&] {
                      if (KVL_GLOBAL(total)) ADD_FAILURE();
                  }).message,
                  c.error)
            << c.about;
    }
    // A variable never set raises its read error when tested.
    EXPECT_EQ(ErrorOf([&] { (void)!KVL_GLOBAL(hits); }).message,
              "global variable name 'hits' index (" + std::to_string(kvlv_hits.id) + ") not set before reading it.");
}

TEST_F(FacadeForms, ElementsReadAndWriteWithOneSyntaxAtAnyDepth) {
    KVL_GLOBAL(list)[2] = 5;  // the array is made and grown
    EXPECT_EQ(KVL_GLOBAL(list).ArrayLength(), 3);
    EXPECT_EQ(KVL_GLOBAL(list)[0].AsReal(), 0.0) << "the cells it grew by are 0";
    KVL_GLOBAL(list)[2] += 1;
    ++KVL_GLOBAL(list)[2];
    EXPECT_EQ((KVL_GLOBAL(list)[2]--).AsReal(), 7.0);
    EXPECT_TRUE(KVL_GLOBAL(list)[2] == 6);
    KVL_GLOBAL(list)[0] = KVL_GLOBAL(list)[2] * 2;
    EXPECT_EQ(KVL_GLOBAL(list)[0].AsReal(), 12.0);
    // Indices given as values: a variable, an element, a real (truncated).
    KVL_GLOBAL(hits) = 1;
    KVL_GLOBAL(list)[KVL_GLOBAL(hits)] = 2;
    KVL_GLOBAL(list)[KVL_GLOBAL(list)[1]] -= 1;
    EXPECT_EQ(KVL_GLOBAL(list)[VXRValue(2.9)].AsReal(), 5.0);

    // Nested: inner arrays made in place, compound assignment at depth 3.
    KVL_GLOBAL(total)[1][2] = "a";
    KVL_GLOBAL(total)[1][2] += "b";
    KVL_GLOBAL(total)[0][0][1] = 1;
    KVL_GLOBAL(total)[0][0][1] *= 10;
    EXPECT_EQ(Text(KVL_GLOBAL(total)[1][2]), "ab");
    EXPECT_EQ(KVL_GLOBAL(total)[1].ArrayLength(), 3);
    EXPECT_EQ(KVL_GLOBAL(total)[0][0][1].AsReal(), 10.0);

    // An element of a struct's variable, and a struct's field of an element.
    VXObjectBase* s = NewStruct();
    KVL_GLOBAL(list)[1] = VXRValue(s);
    KVL_FIELD(KVL_GLOBAL(list)[1], hits) = 3;
    KVL_FIELD(KVL_GLOBAL(list)[1], visits)[1] = 4;
    EXPECT_EQ(::kvl::Get(s, kvlv_hits).AsReal(), 3.0);
    EXPECT_EQ(::kvl::Get(s, kvlv_visits)[1].AsReal(), 4.0);

    // Errors of reads and stores; the write-context stack is left empty.
    EXPECT_EQ(ErrorOf([&] { (void)KVL_GLOBAL(list)[7].AsReal(); }).message,
              "index out of bounds request 7 maximum size is 3");
    EXPECT_EQ(ErrorOf([&] { KVL_GLOBAL(total)[1][-1] += 1; }).message,
              "index out of bounds request -1 maximum size is 3");
    KVL_GLOBAL(hits) = 2;
    EXPECT_EQ(ErrorOf([&] { (void)KVL_GLOBAL(hits)[0][1].AsReal(); }).message,
              "trying to index variable that is not an array");
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

// Young structs stored at depth into an older struct survive young
// collections: each array along the path was the container of its store.
TEST_F(FacadeForms, NestedElementStoresGoThroughTheBarrier) {
    VXObjectBase* holder = OlderStruct();
    ASSERT_GT(holder->m_gen, 0);
    const VXRValue h(holder);
    KVL_FIELD(h, list)[0][1] = VXRValue(NewStruct());
    KVL_FIELD(h, list)[1] = ::kvl::Array{::kvl::Struct{{"hits", 1}}};
    CollectYoung();
    const VXRValue& nested = ::kvl::Get(holder, kvlv_list)[0][1];
    ASSERT_EQ(nested.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_TRUE(IsLive(nested.pObj));
    const VXRValue& literal = ::kvl::Get(holder, kvlv_list)[1][0];
    ASSERT_EQ(literal.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_TRUE(IsLive(literal.pObj));
    EXPECT_EQ(KVL_FIELD(literal, hits).AsReal(), 1.0);
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

// The same stores in a compiled script: under the collector's stress mode
// (label gcstress) its end is a young collection.
TEST_F(FacadeForms, LiteralsStoredAtDepthByACompiledScriptSurvive) {
    VXObjectBase* holder = OlderStruct();
    ASSERT_GT(holder->m_gen, 0);
    Run(kvl_GlobalScript_sc_store_nested, {VXRValue(holder)});
    CollectYoung();
    const VXRValue h(holder);
    const VXRValue& literal = ::kvl::Get(holder, kvlv_list)[2][1];
    ASSERT_EQ(literal.Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_TRUE(IsLive(literal.pObj));
    const VXRValue& hits = static_cast<const VXRValue&>(*literal.pObj->FindValue("hits"));
    ASSERT_EQ(hits.ArrayLength(), 2);
    ASSERT_TRUE(IsLive(hits[0].pObj));
    EXPECT_EQ(KVL_FIELD(hits[0], y).AsReal(), 2.0);
    EXPECT_TRUE(IsLive(hits[1].pObj));
    const VXRValue& first = ::kvl::Get(holder, kvlv_list)[0];
    ASSERT_EQ(first.ArrayLength(), 2);
    EXPECT_TRUE(IsLive(first[0].pObj));
    EXPECT_EQ(first[1].pObj, first[0].pObj);
    EXPECT_EQ(KVL_FIELD(first[1], x).AsReal(), 3.0);
    EXPECT_EQ(KVL_FIELD(h, visits)[0].AsReal(), 15.0) << "the condition held";
    EXPECT_EQ(GetContextStackTop(), nullptr);
}

TEST_F(FacadeForms, LiteralsHoldTheirValuesInOrder) {
    KVL_GLOBAL(hits) = 4.5;
    const VXRValue a = ::kvl::Array{1, "a", KVL_GLOBAL(hits), ::kvl::Array{true, 2.5}, ::kvl::Array{}};
    ASSERT_EQ(a.ArrayLength(), 5);
    EXPECT_EQ(a[0].Kind(), uint32_t(VALUE_INT32));
    EXPECT_EQ(a[0].AsInt32(), 1);
    EXPECT_EQ(Text(a[1]), "a");
    EXPECT_EQ(a[2].AsReal(), 4.5);
    EXPECT_EQ(a[3].ArrayLength(), 2);
    EXPECT_EQ(a[3][0].Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(a[3][1].AsReal(), 2.5);
    EXPECT_EQ(a[4].Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(a[4].ArrayLength(), 0);

    const VXRValue s = ::kvl::Struct{{"name", "box"}, {kvlv_hits, KVL_GLOBAL(hits)}, {"n", 3}, {"n", a}};
    ASSERT_EQ(s.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(s.pObj->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(Text(*s.pObj->FindValue("name")), "box");
    EXPECT_EQ(KVL_FIELD(s, hits).AsReal(), 4.5);
    const RValue* n = s.pObj->FindValue("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(static_cast<const VXRValue*>(n)->ArrayLength(), 5) << "a name given twice keeps its last value";
    EXPECT_EQ(::kvl::Struct{}.Kind(), uint32_t(VALUE_OBJECT));
}

// Each constant group against the runtime's own numbering.
TEST(FacadeConstants, EqualTheRuntimesValues) {
    std::set<std::string> names;
    for (const ::kvl::NamedConstant& c : ::kvl::kConstantTable) EXPECT_TRUE(names.insert(c.name).second) << c.name;

    // Event types: the names handlers carry.
    const struct {
        const char* event;
        int constant;
    } events[] = {{"Create", ev_create},   {"Destroy", ev_destroy},       {"Alarm", ev_alarm},
                  {"Step", ev_step},       {"Collision", ev_collision},   {"Keyboard", ev_keyboard},
                  {"Mouse", ev_mouse},     {"Other", ev_other},           {"Draw", ev_draw},
                  {"KeyPress", ev_keypress}, {"KeyRelease", ev_keyrelease}, {"Trigger", ev_trigger},
                  {"CleanUp", ev_cleanup}, {"Gesture", ev_gesture},       {"PreCreate", ev_pre_create}};
    for (const auto& e : events) EXPECT_EQ(kvpack::EventTypeFromName(e.event), e.constant) << e.event;

    // Colours: make_colour_rgb of their red, green and blue.
    InstallRuntimeServices();
    const struct {
        const char* name;
        int colour, r, g, b;
    } colours[] = {{"c_red", c_red, 255, 0, 0},         {"c_lime", c_lime, 0, 255, 0},
                   {"c_blue", c_blue, 0, 0, 255},       {"c_orange", c_orange, 255, 160, 64},
                   {"c_navy", c_navy, 0, 0, 128},       {"c_teal", c_teal, 0, 128, 128},
                   {"c_yellow", c_yellow, 255, 255, 0}, {"c_white", c_white, 255, 255, 255},
                   {"c_dkgray", c_dkgray, 64, 64, 64},  {"c_silver", c_silver, 192, 192, 192}};
    for (const auto& c : colours) {
        RValue args[3];
        VXSetReal(&args[0], c.r);
        VXSetReal(&args[1], c.g);
        VXSetReal(&args[2], c.b);
        RValue result{};
        F_MakeColorRGB(result, nullptr, nullptr, 3, args);
        EXPECT_EQ(INT32_RValue(&result), c.colour) << c.name;
    }

    // Gamepad controls, structure kinds and primitive types.
    EXPECT_EQ(gp_face1, GP_CONSTANT_BUTTON_FIRST);
    EXPECT_EQ(gp_padr, GP_CONSTANT_BUTTON_FIRST + GP_CONSTANT_BUTTONS - 1);
    EXPECT_EQ(gp_axislh, GP_CONSTANT_AXIS_FIRST);
    EXPECT_EQ(gp_axisrv, GP_CONSTANT_AXIS_FIRST + GP_CONSTANT_AXES - 1);
    EXPECT_EQ(ds_type_list, DS_TYPE_LIST);
    EXPECT_EQ(pr_trianglestrip, PT_TRIANGLESTRIP);
}

// The compile-time list of built-in names is the table the runtime registers.
TEST(FacadeConstants, BuiltinNameListIsTheRegisteredTable) {
    InstallRuntimeServices();
    ASSERT_EQ(builtin_numb, int(std::size(kBuiltinVariableNames)));
    for (int id = 0; id < builtin_numb; ++id)
        EXPECT_STREQ(builtin_variables[id].f_name, kBuiltinVariableNames[id]) << id;
    EXPECT_EQ(g_nStartGlobalVariables, kBuiltinInstanceVariableCount);
    static_assert(IsBuiltinVariableName("x") && IsBuiltinVariableName("room") && !IsBuiltinVariableName("hits"));
}

}  // namespace
