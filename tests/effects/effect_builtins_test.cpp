// The effect built-ins over descriptions from the data file: effect
// instances with their defaults, parameters, errors, effects on the layers
// of the target room, the layer walks' hooks, and the effects manager's
// start, step, room hooks and end on a script effect.
#include <pthread.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/draw/scene/layer_draw.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/render_states.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/variable_functions.h"
#include "tests/effects/effects_fixture.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/test_sprites.h"

namespace {

using fxtest::Call;
using fxtest::ErrorOf;
using fxtest::g_hooks;
using fxtest::Ref;
using fxtest::V;

// The value must already hold an array, since pRefArray is followed without looking at the kind. A
// built-in that answers -1 gives a real, so such a result must not be passed here.
std::vector<double> Numbers(const RValue& array) {
    std::vector<double> out;
    for (int i = 0; i < array.pRefArray->length; ++i) out.push_back(VXGetReal(&array.pRefArray->m_Array[i], 0));
    return out;
}

// "tint" (a script effect over "fx_ctor": a float pair, an int, a bool, a
// sampler), "bare" (no parameters), "lost" (its constructor is missing).
// Room "rm" has the instance layer "Inst" (id 7), the layer "effect_wave"
// (id 8, a script effect by its name), "filter_none" (id 9: no such shader)
// and "Stored" (id 10, effect settings naming "tint" with one parameter).
const char* const kGame = R"({
  "scripts": ["fx_ctor", "_effect_wave"],
  "effects": [
    {"name": "tint", "description": {"name": "tint", "type": "effect", "scriptname": "fx_ctor", "parameters": [
      {"name": "g_Pair", "type": "float", "elements": 2, "defaults": [0.25, 0.75]},
      {"name": "g_Count", "type": "int", "elements": 1, "default": 3.9},
      {"name": "g_On", "type": "bool", "elements": 1, "default": true},
      {"name": "g_Image", "type": "sampler", "elements": 1, "default": "noise"}]}},
    {"name": "bare", "description": {"name": "bare", "type": "effect", "scriptname": "fx_ctor"}},
    {"name": "lost", "description": {"name": "lost", "type": "effect", "scriptname": "fx_gone"}}],
  "rooms": [{"name": "rm", "layers": [
    {"name": "Inst", "id": 7, "type": "instances"},
    {"name": "effect_wave", "id": 8, "type": "instances"},
    {"name": "filter_none", "id": 9, "type": "instances"},
    {"name": "Stored", "id": 10, "type": "instances", "effect": {"type": "tint",
      "properties": [{"type": "real", "name": "g_Count", "value": "12"}]}}]}],
  "room_order": ["rm"]})";

// Each test gets a live room copied from room definition 0, so effects set through the layer
// built-ins land on the copy's layers and the definition stays as loaded.
class EffectFns : public fxtest::EffectsGame {
protected:
    void SetUp() override {
        EffectsGame::SetUp();
        // The two names are the script functions the game data refers to. "fx_gone" is left out on
        // purpose, which is what makes the effect "lost" fail to create.
        ASSERT_TRUE(LoadWith(kGame, {"kvl_Script_fx_ctor", "kvl_Script__effect_wave"}))
            << gamedata::g_GameData.loadError;
        testsprites::Clear();
        // Added straight after Clear, "noise" takes sprite index 0, the number that the g_Image
        // parameter is later expected to hold.
        testsprites::Add("noise");
        m_live = new rooms::CRoom();
        m_live->Assign(rooms::Room_Data(0), false);
        // The layer built-ins look layers up in the target room, so the live copy has to be in
        // place before a test calls them.
        rooms::Run_Room = m_live;
    }
    void TearDown() override {
        // The global pointer is dropped before the room is deleted, so nothing run during the rest
        // of the teardown can reach the freed room through it.
        rooms::Run_Room = nullptr;
        delete m_live;
        testsprites::Clear();
        EffectsGame::TearDown();
    }
    // Searches the live copy, with id 7 ("Inst") as the default. Layers of the room definition
    // need their own lookup, as in the manager test below.
    rooms::CLayer* Layer(int id = 7) { return rooms::CLayerManager::GetLayerFromID(m_live, id); }
    rooms::CRoom* m_live = nullptr;
};

TEST_F(EffectFns, CreatesEffectsWithTheirDefaults) {
    const V fx = Call("fx_create", {"tint"});
    ASSERT_EQ(fx.Kind(), VALUE_OBJECT);
    EXPECT_EQ(fx.v.pObj->m_kind, OBJECT_KIND_EFFECT_INSTANCE);
    EXPECT_EQ(Call("fx_get_name", {fx}).Text(), "tint");
    EXPECT_EQ(Call("fx_get_parameter_names", {fx}).Texts(),
              (std::vector<std::string>{"g_Pair", "g_Count", "g_On", "g_Image"}));
    // A parameter of two elements comes back as an array, while the one-element parameters below
    // come back as plain values.
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {fx, "g_Pair"}).v), (std::vector<double>{0.25, 0.75}));
    // The default 3.9 of an int parameter is stored as an int32 and cut towards zero, giving 3;
    // rounding would give 4.
    const V count = Call("fx_get_parameter", {fx, "g_Count"});
    EXPECT_EQ(count.Kind(), VALUE_INT32);
    EXPECT_EQ(count.v.v32, 3);
    EXPECT_EQ(Call("fx_get_parameter", {fx, "g_On"}).v.v32, 1);
    EXPECT_EQ(Call("fx_get_parameter", {fx, "g_Image"}).v.v32, 0) << "the sprite's index";
    EXPECT_EQ(Call("fx_get_parameter", {fx, "g_Nope"}).Real(), -1) << "not a parameter";
    EXPECT_EQ(Call("fx_get_single_layer", {fx}).Real(), 0);

    // Two different failures give the same -1: "lost" has a description but its script does not
    // exist, and "nothing" has no description at all.
    EXPECT_EQ(Call("fx_create", {"lost"}).Real(), -1) << "no constructor script";
    EXPECT_EQ(Call("fx_create", {"nothing"}).Real(), -1);
    // An effect without parameters can still be created. Asking for its names or values answers -1
    // rather than an empty array or struct.
    const V bare = Call("fx_create", {"bare"});
    EXPECT_EQ(Call("fx_get_parameter_names", {bare}).Real(), -1);
    EXPECT_EQ(Call("fx_get_parameters", {bare}).Real(), -1);
}

TEST_F(EffectFns, HostMembersReadByKind) {
    const V made = Call("fx_create", {"tint"});
    EffectInstance* fx = EffectsManager::InstanceFromRValue(made.v);
    ASSERT_NE(fx, nullptr);
    VXObjectBase* host = fx->Host();
    // The flag is written on success and on failure: it goes from true to false between the two
    // reads below, so one variable can serve several reads.
    bool found = false;
    EXPECT_EQ(GetObjectInt(host, "g_Count", -1, &found), 3);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(GetObjectFloat(host, "g_Missing", 2.5f, &found), 2.5f);
    EXPECT_FALSE(found);
    EXPECT_STREQ(GetObjectString(host, "g_Missing", "none"), "none");
    const RefDynamicArrayOfRValue* pair = GetObjectArray(host, "g_Pair", &found);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->length, 2);
    // The found flag tells whether the name exists, not whether its kind fits. g_Count exists as
    // an int32, so the result is null while found is true.
    EXPECT_EQ(GetObjectArray(host, "g_Count", &found), nullptr) << "not an array";
    EXPECT_TRUE(found);
    // Through the variable built-ins: the value, or undefined when absent.
    int index = -1;
    // GetObjectVar goes through the script function variable_instance_get, so that function must
    // be in the table before the first read. The index is just the out parameter of the lookup and
    // is not used afterwards.
    if (!Code_Function_Find("variable_instance_get", &index)) InitVariableFunctions();  // as start-up does
    RValue v;
    GetObjectVar(&v, host, "g_Count");
    EXPECT_DOUBLE_EQ(VXGetReal(&v, 0), 3);
    // The first result is released before the same variable receives the second one.
    FREE_RValue(&v);
    GetObjectVar(&v, host, "g_Missing");
    EXPECT_EQ(v.kind & KIND_MASK, VALUE_UNDEFINED);
}

// A pointee owned by a value, which says when a release destroys it.
struct WatchedPointee : VXOwnedPointee {
    // The set belongs to the caller and must outlive every pointee, because both the constructor
    // and the destructor change it.
    explicit WatchedPointee(std::set<WatchedPointee*>* alive) : alive(alive) { alive->insert(this); }
    ~WatchedPointee() override { alive->erase(this); }
    std::set<WatchedPointee*>* alive;
};

// Runs `read` on a thread whose stack starts out full of values owning
// pointees, as the frames of earlier calls can leave a stack; returns how
// many of the pointees the read released.
size_t PointeesReleasedBy(void (*read)(void*), void* context) {
    // With 16-byte values, 65536 cells make up the 1 MiB.
    constexpr size_t kCells = 64 * 1024;  // a 1 MiB stack
    // This vector is the thread's stack memory itself, so it must stay alive and unresized until
    // the thread has been joined.
    std::vector<RValue> stack(kCells);
    std::set<WatchedPointee*> alive;
    for (RValue& cell : stack) {
        // Pointer, owned flag and kind together make the cell a value that owns its pointee. If
        // code on this stack releases a local it never initialised, it finds such a cell and
        // destroys the pointee, which the set records.
        cell.ptr = new WatchedPointee(&alive);
        cell.flags = RVALUE_FLAG_OWNED;
        cell.kind = VALUE_PTR;
    }
    struct Run {
        void (*read)(void*);
        void* context;
    } run{read, context};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size() * sizeof(RValue));
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attr,
        [](void* r) -> void* {
            // The thread's start-up wrote the stack's top; the read runs below it.
            char below[256 * 1024];
            // Handing the array's address to an empty asm statement makes the compiler treat it as
            // used and keep its 256 KiB in the frame. The array is left unwritten, because filling
            // it would wipe planted cells. The read's own frames then start below it, where the
            // planted values are still intact.
            asm volatile("" : : "r"(below) : "memory");
            static_cast<Run*>(r)->read(static_cast<Run*>(r)->context);
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(made, 0);
    if (made == 0) pthread_join(thread, nullptr);
    // Cells merely overwritten by stack frames do not count, since their pointees stay in the set;
    // a pointee leaves it when its destructor runs. With 3 destroyed, 65536 - 65533 gives 3. The
    // count is taken before the loop below deletes the survivors, each of which removes itself
    // from the set.
    const size_t released = kCells - alive.size();
    while (!alive.empty()) delete *alive.begin();
    return released;
}

// Checks that GetObjectVar does not treat leftover stack contents as a value to release. An
// ordinary call could pass by luck on a clean stack, so the read runs on one filled with owning
// values.
TEST_F(EffectFns, HostVariableReadReleasesNothingTheStackHeld) {
    const V made = Call("fx_create", {"tint"});
    VXObjectBase* host = EffectsManager::InstanceFromRValue(made.v)->Host();
    int index = -1;
    if (!Code_Function_Find("variable_instance_get", &index)) InitVariableFunctions();  // as start-up does
    RValue v;
    GetObjectVar(&v, host, "g_Count");  // binds the library call here: binding writes the stack it runs on
    struct Read {
        VXObjectBase* host;
        RValue* v;
    } read{host, &v};
    // The lambda captures nothing so that it converts to a plain function pointer; its arguments
    // travel through the context. The result goes to a variable on the test's own stack, outside
    // the planted cells, and stays readable after the join.
    EXPECT_EQ(
        PointeesReleasedBy(
            [](void* r) { GetObjectVar(static_cast<Read*>(r)->v, static_cast<Read*>(r)->host, "g_Count"); }, &read),
        0u)
        << "the read released values it never held";
    EXPECT_DOUBLE_EQ(VXGetReal(&v, 0), 3);
    FREE_RValue(&v);
}

TEST_F(EffectFns, SetsParametersAndTheSingleLayerOption) {
    const V fx = Call("fx_create", {"tint"});
    Call("fx_set_parameter", {fx, "g_Count", "text"});
    EXPECT_EQ(Call("fx_get_parameter", {fx, "g_Count"}).Text(), "text") << "stored unconverted";
    // Several values after the name are stored as one array whose length follows the call: three
    // values replace the declared pair.
    Call("fx_set_parameter", {fx, "g_Pair", 1, 2, 3});
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {fx, "g_Pair"}).v), (std::vector<double>{1, 2, 3}));
    Call("fx_set_parameter", {fx, "g_Nope", 5});
    EXPECT_EQ(Call("fx_get_parameter", {fx, "g_Nope"}).Real(), -1) << "undeclared names change nothing";

    // The option is held as a host member beside the parameters, under the name
    // kvAffectsSingleLayerOnly, so the parameter struct built below has to leave it out.
    Call("fx_set_single_layer", {fx, V::Bool(true)});
    EXPECT_EQ(Call("fx_get_single_layer", {fx}).Real(), 1);
    const V values = Call("fx_get_parameters", {fx});
    ASSERT_EQ(values.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(values.v.pObj->m_pClass, "EffectParameterObject");
    EXPECT_EQ(values.v.pObj->FindValue("kvAffectsSingleLayerOnly"), nullptr) << "not a declared parameter";
    EXPECT_EQ(values.v.pObj->FindValue("g_On")->v32, 1);

    V source = V::Array({});
    VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // The struct is deliberately partial and mixed: g_On is declared by "tint" and must be
    // applied, "other" is not and must be passed over without an error.
    s->Add("g_On", 0.0, 0);
    s->Add("other", 9.0, 0);
    VXSetObject(&source.v, s);
    Call("fx_set_parameters", {fx, source});
    EXPECT_EQ(Call("fx_get_parameter", {fx, "g_On"}).Real(), 0);
    EXPECT_EQ(Call("fx_get_parameter", {fx, "other"}).Real(), -1);
}

TEST_F(EffectFns, ArgumentErrors) {
    const V fx = Call("fx_create", {"tint"});
    // The rows cover two sorts of refusal, a wrong argument count and a wrong kind of argument.
    // fx_set_parameter accepts several values but needs at least one after the name, so two
    // arguments count as too few.
    const struct {
        const char* name;
        std::vector<V> args;
        const char* error;
    } cases[] = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {5}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter_names", {fx, fx}, "fx_get_parameter_names() - wrong number of arguments"},
        {"fx_get_parameter", {5, "g_On"}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_get_parameters", {"tint"}, "fx_get_parameters() - parameter should be an FX object"},
        {"fx_get_single_layer", {}, "fx_get_single_layer() - wrong number of arguments"},
        {"fx_set_parameter", {fx, "g_On"}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameter", {1, "g_On", 2}, "fx_set_parameter() - first parameter should be an FX object"},
        {"fx_set_parameters", {fx, 5}, "fx_set_parameters() - second parameter should be a parameter struct"},
        {"fx_set_single_layer", {5, 1}, "fx_set_single_layer() - first parameter should be an FX object"},
        {"layer_set_fx", {"Inst", 5}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments"},
        {"layer_clear_fx", {"Inst", 1}, "layer_clear_fx() - wrong number of arguments"},
        {"layer_enable_fx", {"Inst"}, "layer_enable_fx() - wrong number of arguments"},
        {"layer_fx_is_enabled", {}, "layer_fx_is_enabled() - wrong number of arguments"},
    };
    for (const auto& c : cases) {
        std::vector<V> args = c.args;
        EXPECT_EQ(ErrorOf([&] { Call(c.name, args); }), c.error) << c.name;
    }
    // The rows that name the layer "Inst" must be refused before they touch it, so its effect is
    // still undefined.
    EXPECT_EQ(Layer()->m_effect.kind & KIND_MASK, uint32_t(VALUE_UNDEFINED)) << "errors change nothing";
}

TEST_F(EffectFns, LayerEffectsOnTheTargetRoom) {
    const V fx = Call("fx_create", {"tint"});
    // An unknown layer is no error. Setting an effect on it raises nothing, and asking whether its
    // effect is enabled answers 1.
    EXPECT_EQ(ErrorOf([&] { Call("layer_set_fx", {"NoLayer", fx}); }), "");
    EXPECT_EQ(Call("layer_fx_is_enabled", {"NoLayer"}).Real(), 1);
    EXPECT_EQ(Call("layer_get_fx", {"Inst"}).Real(), -1);

    // Here the layer is given as a reference holding id 7, and by name in the calls that follow;
    // both forms reach the same layer.
    Call("layer_set_fx", {Ref(0x8000006, 7), fx});
    EXPECT_EQ(m_live->m_effectLayerIDs, std::vector<int32_t>{7});
    ASSERT_NE(Layer()->m_pGCProxy, nullptr) << "the struct is kept alive through the layer";
    const V got = Call("layer_get_fx", {"Inst"});
    ASSERT_EQ(got.Kind(), VALUE_OBJECT);
    EXPECT_EQ(got.v.pObj, fx.v.pObj);

    // Two flags are involved. The built-in changes the pending one, which layer_fx_is_enabled
    // reports at once, while m_effectEnabled keeps its old value until the manager's next step.
    Call("layer_enable_fx", {"Inst", V::Bool(false)});
    EXPECT_EQ(Call("layer_fx_is_enabled", {"Inst"}).Real(), 0);
    EXPECT_TRUE(Layer()->m_effectEnabled) << "applied by the effects manager";
    g_EffectsManager.StepEffectsForRoom(m_live);
    EXPECT_FALSE(Layer()->m_effectEnabled);

    // A copy of the room carries the effect and its place in the list.
    rooms::CRoom copy;
    copy.Assign(m_live, false);
    EXPECT_EQ(copy.m_effectLayerIDs, std::vector<int32_t>{7});

    // Clearing has to undo both halves of setting: the value on the layer and the layer's id in
    // the room's list.
    Call("layer_clear_fx", {"Inst"});
    EXPECT_EQ(Layer()->m_effect.kind & KIND_MASK, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Call("layer_get_fx", {"Inst"}).Real(), -1);
    EXPECT_TRUE(m_live->m_effectLayerIDs.empty());
}

TEST_F(EffectFns, LayerWalksCallTheEffectsHooks) {
    const V fx = Call("fx_create", {"tint"});
    Call("layer_set_fx", {"Inst", fx});
    rooms::CLayer* layer = Layer();
    ExecuteLayerEffect(layer, "layer_begin", 8, 0);
    EXPECT_TRUE(g_hooks.empty()) << "an effect without the method";

    // The method is added to this one effect's struct at run time, so the same walk that found
    // nothing above now has a hook to call.
    EffectsManager::GetEffectFromRValue(fx.v)->Add(
        "layer_begin", static_cast<VXObjectBase*>(JS_SetupFunction(fxtest::F_Record<fxtest::kBegin>, 1, false)), 0);
    // The marker differs from layer id 7, so the checks can tell the value seen inside the hook
    // from the one put back afterwards.
    gamedata::Current_Object = -3;
    ExecuteLayerEffect(layer, "layer_begin", 8, 0);
    ASSERT_EQ(g_hooks.size(), 1u);
    EXPECT_EQ(g_hooks[0].argc, 1);
    EXPECT_EQ(g_hooks[0].arg, 7) << "the layer id";
    EXPECT_EQ(g_hooks[0].currentObject, 7);
    EXPECT_EQ(g_hooks[0].eventType, 8);
    EXPECT_EQ(gamedata::Current_Object, -3) << "restored";

    // This sets the applied flag directly, not the pending one, so no manager step is needed for
    // it to count.
    layer->m_effectEnabled = false;
    ExecuteLayerEffect(layer, "layer_begin", 8, 0);
    EXPECT_EQ(g_hooks.size(), 1u) << "a disabled effect is skipped by the walks";
    ExecuteEffectFunction(layer, "layer_begin", 8, 0);
    EXPECT_EQ(g_hooks.size(), 2u) << "the direct call does not test the flag";
}

// The hooks are plain functions and cannot capture a test's locals, so they record into this
// global; a test must clear it before drawing.
std::vector<std::string> g_order;
void F_Begin(RValue&, CInstance*, CInstance*, int, RValue*) { g_order.push_back("begin"); }
void F_End(RValue&, CInstance*, CInstance*, int, RValue*) { g_order.push_back("end"); }

TEST_F(EffectFns, DrawingTheRoomRunsTheHooksAroundEachLayer) {
    const V fx = Call("fx_create", {"tint"});
    EffectsManager::GetEffectFromRValue(fx.v)->Add("layer_begin",
                                                   static_cast<VXObjectBase*>(JS_SetupFunction(F_Begin, 1, false)), 0);
    EffectsManager::GetEffectFromRValue(fx.v)->Add("layer_end",
                                                   static_cast<VXObjectBase*>(JS_SetupFunction(F_End, 1, false)), 0);
    Call("layer_set_fx", {"Inst", fx});
    // Drawing goes through the GL function table. Filling it with functions that do nothing lets
    // the room be drawn without a context, and the table is cleared again at the end of the test.
    kvtest::GL_FillNoOp();
    const bool initialised = g_GraphicsInitialised;
    g_GraphicsInitialised = true;
    g_States.Reset();
    g_order.clear();
    // Both hooks sit on one effect on one layer, so a single begin and end pair is expected
    // although the room has four layers.
    DrawRoomLayers(tagVXRECT{0, 0, 640, 480}, 3);
    EXPECT_EQ(g_order, (std::vector<std::string>{"begin", "end"}));
    // The record is not cleared between the two draws, so a size still at 2 means the second draw
    // added nothing.
    Layer()->m_visible = false;
    DrawRoomLayers(tagVXRECT{0, 0, 640, 480}, 3);
    EXPECT_EQ(g_order.size(), 2u) << "a hidden layer runs no hooks";
    g_GraphicsInitialised = initialised;
    GL_ClearEntryPoints();
}

// Game start puts effects on the layers the room data names; each step
// steps every shared instance once; the room hooks reach every effect; the
// end of the game takes them off again.
TEST_F(EffectFns, ManagerStartStepRoomHooksAndEnd) {
    g_EffectsManager.Init();
    // Init works on the room definitions, so this test looks at definition 0. The live copy was
    // made in SetUp, before Init, and does not show these effects.
    rooms::CRoom* def = rooms::Room_Data(0);
    auto layerOf = [&](rooms::CRoom* room, int id) { return rooms::CLayerManager::GetLayerFromID(room, id); };
    // Layer 8 gets its effect from its name and layer 10 from its stored settings. Layer 7 names
    // no effect, and layer 9 names one whose shader is absent, so neither enters the list.
    EXPECT_EQ(def->m_effectLayerIDs, (std::vector<int32_t>{8, 10}));
    EXPECT_EQ(layerOf(def, 9)->m_effect.kind & KIND_MASK, uint32_t(VALUE_UNDEFINED)) << "no _filter_none_shader";
    EffectInstance* wave = EffectsManager::InstanceFromRValue(layerOf(def, 8)->m_effect);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(*wave->Info().targetName, "_effect_wave");
    // The option's starting value depends on where the effect came from: 0 for a layer's name, as
    // with fx_create, and 1 for stored settings, as checked on layer 10 below.
    EXPECT_EQ(wave->GetVar("kvAffectsSingleLayerOnly")->v32, 0);
    EffectInstance* stored = EffectsManager::InstanceFromRValue(layerOf(def, 10)->m_effect);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(VXGetReal(stored->GetVar("g_Count"), 0), 12) << "the stored value over the default";
    EXPECT_EQ(VXGetInt32(stored->GetVar("kvAffectsSingleLayerOnly"), 0), 1);
    EXPECT_EQ(Numbers(*stored->GetVar("g_Pair")), (std::vector<double>{0.25, 0.75})) << "defaults stay";

    // One instance on two layers is stepped once a frame, from either layer.
    layerOf(def, 7)->SetEffect(layerOf(def, 8)->m_effect);
    // After Init the list held just 8 and 10, so layer 7 needs its id there to take part as an
    // effect layer of the room.
    def->AddEffectLayerID(7);
    g_hooks.clear();
    g_EffectsManager.StepEffectsForRoom(def);
    ASSERT_EQ(g_hooks.size(), 1u) << "the shared script effect once; tint's struct has no step";
    EXPECT_EQ(g_hooks[0].name, "step");
    EXPECT_EQ(g_hooks[0].argc, 0);
    g_hooks.clear();
    layerOf(def, 8)->m_visible = false;
    g_EffectsManager.StepEffectsForRoom(def);
    EXPECT_EQ(g_hooks.size(), 1u) << "still visible on layer 7";
    g_hooks.clear();
    // With 7 and 8 both hidden, the shared instance has no visible layer left. Layer 10 is still
    // visible, but its struct has no step method, so nothing is recorded.
    layerOf(def, 7)->m_visible = false;
    g_EffectsManager.StepEffectsForRoom(def);
    EXPECT_TRUE(g_hooks.empty()) << "hidden layers' effects are not stepped";

    // The pending flag is taken at the next step, hidden or not.
    layerOf(def, 10)->m_effectToBeEnabled = false;
    // So far just the pending flag has changed; the applied one follows in the step below.
    EXPECT_TRUE(layerOf(def, 10)->m_effectEnabled);
    g_EffectsManager.StepEffectsForRoom(def);
    EXPECT_FALSE(layerOf(def, 10)->m_effectEnabled);

    g_hooks.clear();
    g_EffectsManager.ExecuteEffectEventsForRoom("room_start", def, false);
    // Unlike steps, room hooks are not merged per instance. Layers 7 and 8 share one script effect
    // and each calls it, which makes two; the struct on layer 10 has no such method.
    ASSERT_EQ(g_hooks.size(), 2u) << "once per layer, hidden ones too";
    EXPECT_EQ(g_hooks[1].name, "room_start");
    g_hooks.clear();
    // The last argument limits the call to visible layers. Layers 7 and 8 are both hidden here, so
    // no hook runs; showing layer 8 again below gives exactly one.
    g_EffectsManager.ExecuteEffectEventsForRoom("room_end", def, true);
    EXPECT_TRUE(g_hooks.empty()) << "visible only";
    layerOf(def, 8)->m_visible = true;
    g_EffectsManager.ExecuteEffectEventsForRoom("room_end", def, true);
    EXPECT_EQ(g_hooks.size(), 1u);

    // Clean takes the effects off the definition's layers and empties its list, but keeps the
    // descriptions read from the game data, so "tint" still reports its four parameters.
    g_EffectsManager.Clean();
    EXPECT_TRUE(def->m_effectLayerIDs.empty());
    EXPECT_EQ(layerOf(def, 10)->m_effect.kind & KIND_MASK, uint32_t(VALUE_UNDEFINED));
    EXPECT_FALSE(g_EffectsManager.Initialised());
    EXPECT_EQ(g_EffectsManager.GetEffectInfo("tint")->params.size(), 4u) << "descriptions outlive the end";
}

}  // namespace
