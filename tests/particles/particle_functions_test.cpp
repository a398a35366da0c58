// The particle built-ins: their names in order, the handle rules and their
// error texts, the classic effects, and particle setups as structs.
#include <cmath>
#include <vector>

#include "runtime/game/builtin_game_state.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "tests/particles/particle_fixture.h"

namespace parttest {
namespace {

// Tags found in the upper 32 bits of a handle; the lower 32 bits hold the index.
constexpr int kType = 0x4000010, kSystem = 0x4000004, kEmitter = 0x4000008, kAsset = 0x100000B;

int Index(const V& v) { return int(uint32_t(v.v.v64)); }

// Looks up each name and expects consecutive indices, so adding, dropping or moving a registration
// shifts the names after it and fails here.
TEST_F(Particles, EightyBuiltinsInTheirOrder) {
    static const char* const kNames[] = {
        "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
        "part_type_sprite", "part_type_subimage", "part_type_size", "part_type_size_x", "part_type_size_y",
        "part_type_scale", "part_type_life", "part_type_step", "part_type_death", "part_type_speed",
        "part_type_direction", "part_type_orientation", "part_type_gravity", "part_type_color_mix",
        "part_type_color_rgb", "part_type_color_hsv", "part_type_color1", "part_type_color2", "part_type_color3",
        "part_type_colour_mix", "part_type_colour_rgb", "part_type_colour_hsv", "part_type_colour1",
        "part_type_colour2", "part_type_colour3", "part_type_alpha1", "part_type_alpha2", "part_type_alpha3",
        "part_type_blend", "particle_add", "particle_delete", "particle_exists", "particle_get_info",
        "part_system_create", "part_system_destroy", "part_system_exists", "part_system_clear",
        "part_system_draw_order", "part_system_depth", "part_system_color", "part_system_colour",
        "part_system_position", "part_system_angle", "part_system_automatic_update", "part_system_automatic_draw",
        "part_system_update", "part_system_drawit", "part_system_create_layer", "part_system_get_layer",
        "part_system_layer", "part_system_global_space", "part_system_get_info", "part_particles_create",
        "part_particles_create_color", "part_particles_create_colour", "part_particles_burst",
        "part_particles_clear", "part_particles_count", "part_emitter_create", "part_emitter_destroy",
        "part_emitter_destroy_all", "part_emitter_enable", "part_emitter_exists", "part_emitter_clear",
        "part_emitter_region", "part_emitter_burst", "part_emitter_stream", "part_emitter_delay",
        "part_emitter_interval", "part_emitter_relative", "effect_create_below", "effect_create_above",
        "effect_create_layer", "effect_create_depth", "effect_clear"};
    // Ties the table to the literal 80 in the loop, so a name added to the table alone stops the
    // build.
    static_assert(sizeof kNames / sizeof kNames[0] == 80);
    int first = -1;
    ASSERT_TRUE(Code_Function_Find(kNames[0], &first));
    for (int i = 0; i < 80; ++i) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(kNames[i], &index)) << kNames[i];
        EXPECT_EQ(index, first + i) << kNames[i];
    }
    int a = -1, b = -1;
    Code_Function_Find("part_type_colour3", &a);
    Code_Function_Find("part_type_color3", &b);
    EXPECT_EQ(the_functions[a].f_routine, the_functions[b].f_routine);
}

// Checks which built-ins stop on a bad handle, which answer quietly, and the text of the messages.
// The order of the setup matters, because some texts quote slot counts.
TEST_F(Particles, HandleRulesAndTheirMessages) {
    Start();
    const V t0 = Call("part_type_create");
    EXPECT_EQ(uint32_t(uint64_t(t0.v.v64) >> 32), uint32_t(kType));
    // With t0 this makes types 0 to 4. Destroying 3 leaves a gap, so the "max is 5" below counts
    // slots, not the four live types.
    for (int k = 0; k < 4; ++k) Call("part_type_create");
    Call("part_type_destroy", {3});
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { Call("part_type_size", {V(), 1, 1, 0, 0}); },
         "part_type_size argument 1 incorrect type (undefined) expecting a particle_type"},
        {[] { Call("part_type_destroy", {3}); },
         "part_type_destroy argument 1 invalid reference to (particle_type) - requested 3 max is 5"},
        {[] { Call("part_type_step", {0, 1, V()}); },
         "part_type_step argument 3 incorrect type (undefined) expecting a particle_type"},
        {[] { Call("part_type_sprite", {0, -1, true, false, false}); },
         "part_type_sprite argument 2 invalid reference to (sprite) - requested -1 max is 0"},
        {[] { Call("part_system_create_layer", {"nosuch"}); },
         "part_system_create_layer invalid argument 1 layer name (nosuch) does not exist"},
        {[] { Call("part_system_layer", {0, 12345}); },
         "part_system_layer invalid argument 2 layer ID (12345) does not exist"},
    };
    // The cases are run by the loop after this call, so system 0 exists by then and the last case
    // fails on its layer id, argument 2.
    Call("part_system_create");
    for (const auto& c : cases) EXPECT_EQ(Error(c.call), c.message);
    // Here -1 stands for no type to spawn and is accepted, while the undefined value in the same
    // place was refused above.
    EXPECT_EQ(Error([] { Call("part_type_step", {0, 1, -1}); }), "");
    // Lenient and unvalidated rules answer without an error.
    EXPECT_EQ(Real(Call("part_type_exists", {-1})), 0);
    EXPECT_EQ(Real(Call("part_type_exists", {V()})), 0);
    // Index 0 is a live type, so the 0 answered here comes from the foreign tag and not from a
    // missing slot.
    EXPECT_EQ(Real(Call("part_type_exists", {Ref(0x1000001, 0)})), 0);
    EXPECT_EQ(Real(Call("part_type_exists", {3})), 0);
    EXPECT_EQ(Real(Call("part_type_exists", {4})), 1);
    // Emitters.
    const V ps = Call("part_system_create");
    Call("part_emitter_create", {ps});
    Call("part_emitter_create", {ps});
    EXPECT_EQ(Real(Call("part_emitter_exists", {ps, 99})), 0);
    EXPECT_EQ(Error([&] { Call("part_emitter_destroy", {ps, 99}); }), "");
    EXPECT_EQ(Error([&] { Call("part_emitter_clear", {ps, 99}); }),
              "part_emitter_clear argument 2 invalid reference to (particle_emitter) - requested 99 max is 2");
    EXPECT_EQ(Error([&] { Call("part_emitter_delay", {ps, 0, 1, 2, 2}); }),
              "part_emitter_delay invalid argument 5 expecting a time source unit");
    EXPECT_EQ(Error([] { Call("part_system_clear", {77}); }),
              "part_system_clear argument 1 invalid reference to (particle_system_instance) - requested 77");
    // Bursts truncate their number.
    Call("part_emitter_region", {ps, 0, 0, 10, 0, 10, 0, 0});
    // Type 4 is still live. The built-in cuts 2.9 to 2, whereas a fraction passed straight to
    // ParticleSystem_Emitter_Burst is a chance of one more particle.
    Call("part_emitter_burst", {ps, 0, 4, 2.9});
    EXPECT_EQ(Real(Call("part_particles_count", {ps})), 2);
    // The layer of a system is a plain number.
    const V onLayer = Call("part_system_create_layer", {"TOP", true});
    const V layer = Call("part_system_get_layer", {onLayer});
    EXPECT_EQ(layer.v.kind & 0xFFFFFF, uint32_t(VALUE_REAL));
    // The layer was asked for as "TOP" and has the depth of "Top", so the name is matched without
    // regard to case.
    EXPECT_EQ(rooms::CLayerManager::GetLayerFromID(rooms::Run_Room, int(Real(layer)))->m_depth, -50);
}

// With errors suppressed a failing built-in returns to its caller, so this checks that a refused
// call has changed and made nothing.
TEST_F(Particles, NonStoppingErrorsTouchNothing) {
    Start();
    const V t = Call("part_type_create");
    g_fSuppressErrors = true;
    const V r = Call("part_type_size", {V(), 3, 3, 0, 0});
    const V made = Call("part_system_create_layer", {"nosuch"});
    // Both flags are globals; they are reset before the checks so that later calls and tests do
    // not inherit the error.
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    EXPECT_EQ(r.v.kind & 0xFFFFFF, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(made.v.kind & 0xFFFFFF, uint32_t(VALUE_UNDEFINED));
    // The failed call asked for size 3 on an undefined type; type 0 still has its default of 1.
    EXPECT_EQ(ParticleType_Get(Index(t))->sizeXMin, 1);
    EXPECT_EQ(ParticleSystem_Number(), 0);
}

TEST_F(Particles, ClassicEffectsAndTheirSpeedFactor) {
    Start();
    // Effects scale with the game speed by g, which is 30 divided by the speed: 30 / 60 = 0.5
    // here, 30 / 30 = 1 further down.
    g_GameTimer.SetFixedStep(true);
    g_GameTimer.SetFrameRate(60);
    Fps = 60;
    Call("effect_create_below", {0, 100, 100, 0, 0xFF});
    Call("effect_create_below", {3, 100, 100, 2, 0xFF});
    // Both calls drew below, yet the system above exists as well, since the first effect makes the
    // pair.
    ASSERT_NE(ps_below, -1);
    ASSERT_NE(ps_above, -1);
    EXPECT_EQ(ParticleSystem_Number(), 2);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 21 + 250);
    // g = 0.5: the small explosion's main particles move 1 pixel a step and live 20 to 30 steps.
    const SEmitter& e = Em(ps_below, 0);
    const RParticle& p = *e.particles[0];
    EXPECT_FLOAT_EQ(p.speed, 1);
    EXPECT_GE(p.life, 20);
    EXPECT_LE(p.life, 30);
    EXPECT_EQ(p.currentColour, 0xFFu);
    // At a game speed of 30, g = 1; size 5 is the medium firework.
    g_GameTimer.SetFrameRate(30);
    Call("effect_create_above", {3, 10, 10, 5, 0xFF});
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_above), 150);
    Call("effect_create_layer", {"Effects", 1, 5, 5, 0, 0});
    // The second call finds the system that the first made for the layer. Ids 0 and 1 belong to
    // the shared pair, so this one has id 2.
    Call("effect_create_layer", {"Effects", 1, 5, 5, 0, 0});
    EXPECT_EQ(ParticleSystem_Number(), 3);  // one system for the layer
    // Empties the shared pair but leaves its systems in place, since their ids are still used
    // below.
    Call("effect_clear");
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_above), 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(2), 2);  // effects on layer systems stay
    // Rain without a room creates nothing.
    rooms::Run_Room = nullptr;
    Call("effect_create_above", {10, 0, 0, 2, 0xFF});
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_above), 0);
    rooms::Run_Room = m_live.get();
    // The timer is a global, so the fixed step and the frame rate set in this test are taken back
    // before the next one.
    g_GameTimer.SetFixedStep(false);
    g_GameTimer.SetFrameRate(0);
}

TEST_F(Particles, LayerEffectSystemBelongsToItsLayer) {
    // A layer of the room entered again is a new layer: its effects get a
    // system of their own, even when the id of the system that the layer's
    // earlier self used has since gone to a script's system.
    Start();
    // Collects the ids of the systems on the layer now called "Effects". The layer is looked up on
    // each call, since its id changes when the room is entered again.
    const auto onEffects = [] {
        const int layer = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, "Effects")->m_id;
        std::vector<int> ids;
        for (int id = 0; id < ParticleSystem_Number(); ++id)
            if (ParticleSystem_GetLayer(id) == layer) ids.push_back(id);
        return ids;
    };
    Call("effect_create_layer", {"Effects", 6, 5, 5, 0, 0});
    ASSERT_EQ(onEffects().size(), 1u);
    const int first = onEffects()[0];
    ParticleSystem_RemoveAllFromLayers();  // the layer's system ends with the room
    ASSERT_FALSE(ParticleSystem_Exists(first));
    // Removal, entry and adding follow the order of a room change: systems leave the old layers
    // before the room is replaced, and go onto the new ones after.
    EnterRoom(0);
    ParticleSystem_AddAllToLayers();
    const int script = ParticleSystem_Create(-1, true, -1);
    // Without this reuse the test would prove nothing: the stale id has to name a live system that
    // is not the layer's.
    ASSERT_EQ(script, first);  // the freed id, taken again
    Call("effect_create_layer", {"Effects", 6, 5, 5, 0, 0});
    // A layer that still relied on the old id would have put its particle here.
    EXPECT_EQ(ParticleSystem_Particles_Count(script), 0);
    ASSERT_EQ(onEffects().size(), 1u);
    EXPECT_NE(onEffects()[0], script);
    EXPECT_EQ(ParticleSystem_Particles_Count(onEffects()[0]), 1);
}

// Takes two emitters from script structs to an asset, back to structs, and on to a system, then
// checks what a failing struct leaves behind.
TEST_F(Particles, SetupsAsStructsRoundTrip) {
    Start();
    VXObjectBase* type = nullptr;
    V desc;
    VXSetInstance(&desc.v);
    JS_GenericObjectConstructor(desc.v, nullptr, nullptr, 0, nullptr);
    V emitters;
    VXSetArray(&emitters.v, NewScriptArray(0));
    // Particle settings are added just when withType is set; fields left out get defaults, which
    // the checks on color_mode and color1 rely on.
    auto emitter = [&](const char* name, double mode, bool withType) {
        V e;
        VXSetInstance(&e.v);
        JS_GenericObjectConstructor(e.v, nullptr, nullptr, 0, nullptr);
        e.v.pObj->Add("name", name, 0);
        e.v.pObj->Add("mode", mode, 0);
        e.v.pObj->Add("number", 3.0, 0);
        if (withType) {
            V t;
            VXSetInstance(&t.v);
            JS_GenericObjectConstructor(t.v, nullptr, nullptr, 0, nullptr);
            t.v.pObj->Add("life_min", 10.0, 0);
            t.v.pObj->Add("life_max", 30.0, 0);
            // 2.7 is read back as 2, so the shape is cut to a whole number, not rounded to 3.
            t.v.pObj->Add("shape", 2.7, 0);
            type = t.v.pObj;
            e.v.pObj->Add("parttype", t.v, 0);
        }
        return e;
    };
    V a = emitter("A", 0, true), b = emitter("B", 1, false);
    ArrayWrite(emitters.v.pRefArray, 0, &a.v);
    ArrayWrite(emitters.v.pRefArray, 1, &b.v);
    desc.v.pObj->Add("emitters", emitters.v, 0);
    const V asset = Call("particle_add", {desc});
    ASSERT_EQ(uint32_t(uint64_t(asset.v.v64) >> 32), uint32_t(kAsset));
    ASSERT_NE(type, nullptr);
    const V info = Call("particle_get_info", {Index(asset)});
    RValue* list = info.v.pObj->FindValue("emitters");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->pRefArray->length, 2);
    VXObjectBase* first = list->pRefArray->m_Array[0].pObj;
    // The list comes back in reverse: B was written at index 1 and is read at 0, which leaves A,
    // the one with a type, at 1.
    EXPECT_STREQ(VXGetString(first->FindValue("name"), 0), "B");
    VXObjectBase* second = list->pRefArray->m_Array[1].pObj;
    VXObjectBase* pt = second->FindValue("parttype")->pObj;
    EXPECT_EQ(pt->FindValue("life_min")->val, 10);
    EXPECT_EQ(pt->FindValue("life_max")->val, 30);
    EXPECT_EQ(pt->FindValue("shape")->val, 2);
    EXPECT_EQ(pt->FindValue("color_mode")->val, 2);
    EXPECT_EQ(pt->FindValue("color1")->val, 0xFFFFFF);
    EXPECT_STREQ(VXGetString(info.v.pObj->FindValue("name"), 0), "");
    // A system made from it: B is emitter 0; its description matches the system's.
    const V ps = Call("part_system_create", {asset});
    EXPECT_EQ(g_particleSystemManager.Get(Index(ps))->emitters[0]->name, "B");
    const V sys = Call("part_system_get_info", {ps});
    const V same = Call("particle_get_info", {ps});
    EXPECT_EQ(same.v.pObj->FindValue("angle")->val, sys.v.pObj->FindValue("angle")->val);
    EXPECT_EQ(same.v.pObj->FindValue("emitters")->pRefArray->length, 2);
    // A failing second emitter leaves an empty slot and nothing else.
    const int types = ParticleType_Number();
    V bad = emitter("C", 2, false);
    V list2;
    VXSetArray(&list2.v, NewScriptArray(0));
    V good = emitter("D", 0, true);
    ArrayWrite(list2.v.pRefArray, 0, &good.v);
    ArrayWrite(list2.v.pRefArray, 1, &bad.v);
    V desc2;
    VXSetInstance(&desc2.v);
    JS_GenericObjectConstructor(desc2.v, nullptr, nullptr, 0, nullptr);
    desc2.v.pObj->Add("emitters", list2.v, 0);
    // The message gives the position in the script's array, 1, not the reversed one.
    EXPECT_EQ(Error([&] { Call("particle_add", {desc2}); }),
              "particle_add emitters[1].mode invalid value (2) needs to be a valid particle emitter mode constant");
    // Slot 0 holds the first asset; slot 1 was taken for the failed one and stays null.
    EXPECT_EQ(CParticleSystem::instances.size(), 2u);
    EXPECT_EQ(CParticleSystem::instances[1], nullptr);
    // types was the size of the type table before the failed call, so a type left over from D
    // would be found at that index.
    EXPECT_FALSE(ParticleType_Exists(types));
    // The null slot answers false, as a bool and not as a real.
    const V exists = Call("particle_exists", {1});
    EXPECT_EQ(exists.v.kind & 0xFFFFFF, uint32_t(VALUE_BOOL));
    EXPECT_EQ(Real(exists), 0);
    (void)kSystem;
    (void)kEmitter;
}

}  // namespace
}  // namespace parttest
