/*
 * Writes a two-room game as JSON text, loads it on request, and lets tests reach the particle code
 * both through the built-ins by name and through direct calls. SetUp empties the tables, registers
 * the built-ins and seeds the generator with a fixed number, so ids start at 0 and random draws
 * repeat from run to run. The game is not loaded until a test calls Start; tests that need no
 * layer leave that call out.
 */
#pragma once
// Particle tests: a kvpack-written game with a room of named layers, loaded
// through the runtime's own services, with the particle tables emptied and
// the particle built-ins registered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/random.h"
#include "runtime/particles/particles.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_fixture.h"

namespace parttest {

using V = kvtest::OwnedValue;

// Top-level JSON in extra lands between "rooms" and "room_order", so it must end with its own
// comma; empty text also parses.
inline std::string Game(const std::string& extra = "") {
    return R"({
  "header": {"version": 17, "name": "particles"},
  "objects": ["ob_a"],
  "rooms": [
    {"name": "rm_a", "width": 320, "height": 240,
     "layers": [{"name": "Effects", "type": "plain", "depth": 100}, {"name": "Top", "type": "plain", "depth": -50}]},
    {"name": "rm_b", "width": 320, "height": 240, "layers": [{"name": "Other", "type": "plain", "depth": 10}]}
  ],)" + extra +
           R"(
  "room_order": ["rm_a", "rm_b"]
})";
}

class Particles : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        INITIALIZE_Particle_Main();
        InitParticlesFunctions();
        InitRandom(12345);
    }
    void TearDown() override {
        // Particle state goes first, while the room from RunRoom is still there; the function
        // table goes last.
        INITIALIZE_Particle_Main();
        CParticleSystem::DestroyAll();
        RunRoom::TearDown();
        FINALIZE_Code_Function();
    }
    void Start(const std::string& extra = "") {
        ASSERT_TRUE(LoadGame(Game(extra), {})) << gamedata::g_GameData.loadError;
        EnterRoom(0);
    }
    static V Call(const char* name, std::vector<V> args = {}) {
        int index = -1;
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
        std::vector<RValue*> pointers;
        // The pointers lead into args itself, which is why the loop takes references and args must
        // not grow before the call.
        for (V& a : args) pointers.push_back(&a.v);
        V result;
        VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, int(args.size()), index, pointers.data());
        result.Root();
        return result;
    }
    static double Real(const V& v) { return VXGetReal(&v.v, 0); }
    static std::string Error(const std::function<void()>& f) { return kvtest::ErrorOf(f); }
    static V Ref(int tag, int index) {
        V v;
        VXSetRef(&v.v, tag, index);
        return v;
    }
    // A system with one created emitter over `region` (x min, x max, y min, y max).
    static int SystemWithEmitter(int& emitter, float x0 = 0, float x1 = 100, float y0 = 0, float y1 = 100,
                                 int shape = 0, int distribution = 0) {
        const int ps = ParticleSystem_Create(-1, true, -1);
        emitter = ParticleSystem_Emitter_Create(ps);
        ParticleSystem_Emitter_Region(ps, emitter, x0, x1, y0, y1, shape, distribution);
        return ps;
    }
    // Nothing is checked here: the system must exist and the slot must hold an emitter.
    static const SEmitter& Em(int ps, int index) { return *g_particleSystemManager.Get(ps)->emitters[size_t(index)]; }
};

}  // namespace parttest
