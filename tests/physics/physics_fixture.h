#pragma once
// Physics tests: a kvpack-written game whose room enables physics, loaded
// through the runtime's own services (so the room gets its world from the
// loader and its live copy from CRoom::Assign), the physics built-ins
// registered, and calls of them with an instance as self.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/physics/physics_functions.h"
#include "runtime/physics/physics_world.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_fixture.h"

namespace phystest {

using runtest::g_log;
using runtest::Log;
using V = kvtest::OwnedValue;

// The objects: ob_ball meets itself and ob_ground, ob_ground meets ob_ball,
// ob_sensor meets ob_ball, ob_lone meets nothing.
enum : int { OB_BALL, OB_GROUND, OB_SENSOR, OB_LONE, OB_CHILD };
inline const std::vector<std::string> kCode = {"kvl_Object_ob_ball_Collision_0", "kvl_Object_ob_ball_Collision_1",
                                               "kvl_Object_ob_ground_Collision_0",
                                               "kvl_Object_ob_sensor_Collision_0"};

// A room of 640 x 480 with physics (scale 0.1, gravity 0, 10) and `instances` (JSON);
// `ball` and `ground` are further keys of those two objects (", \"physics\": {...}").
// The sprite spr_16 is 16 x 16.
inline std::string Game(const std::string& instances, const char* physics = "true", const std::string& ball = "",
                        const std::string& ground = "") {
    return std::string(R"({
  "code_names": ["kvl_Object_ob_ball_Collision_0", "kvl_Object_ob_ball_Collision_1",
                 "kvl_Object_ob_ground_Collision_0", "kvl_Object_ob_sensor_Collision_0"],
  "sprites": [{"name": "spr_16", "generate": {"width": 16, "height": 16}}],
  "objects": [
    {"name": "ob_ball", "events": [{"event": "Collision", "with": "ob_ball"}, {"event": "Collision", "with": "ob_ground"}])" +
           ball + R"(},
    {"name": "ob_ground", "events": [{"event": "Collision", "with": "ob_ball"}])" + ground + R"(},
    {"name": "ob_sensor", "events": [{"event": "Collision", "with": "ob_ball"}]},
    {"name": "ob_lone"},
    {"name": "ob_child", "parent": "ob_ball"}],
  "paths": [{"name": "pth", "closed": 0, "points": [[0, 0, 100], [100, 0, 100]]}],
  "rooms": [{"name": "rm", "width": 640, "height": 480,
             "physics": {"enabled": )") +
           physics + R"(, "gravity": [0, 10], "pixels_to_metres": 0.1},
             "instances": [)" +
           instances + R"(]}],
  "room_order": ["rm"]
})";
}

inline std::string At(const char* object, float x, float y) {
    return std::string(R"({"object": ")") + object + R"(", "x": )" + std::to_string(x) + R"(, "y": )" +
           std::to_string(y) + "}";
}

// A body as a fixture binding makes it (angle -0, friction 0.2), built on
// the library directly.
inline b2Body* AddDirectBody(b2World& world, b2BodyType type, b2Vec2 position, const b2Shape& shape, float density) {
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = -0.0f;
    b2Body* body = world.CreateBody(&def);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = density;
    fd.friction = 0.2f;
    body->CreateFixture(&fd);
    return body;
}

// Bit-equal positions, angles and velocities.
inline void ExpectSameBody(const b2Body* a, const b2Body* b, const std::string& what) {
    EXPECT_EQ(a->GetPosition().x, b->GetPosition().x) << what;
    EXPECT_EQ(a->GetPosition().y, b->GetPosition().y) << what;
    EXPECT_EQ(a->GetAngle(), b->GetAngle()) << what;
    EXPECT_EQ(a->GetLinearVelocity().x, b->GetLinearVelocity().x) << what;
    EXPECT_EQ(a->GetLinearVelocity().y, b->GetLinearVelocity().y) << what;
    EXPECT_EQ(a->GetAngularVelocity(), b->GetAngularVelocity()) << what;
}

class Physics : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        InitPhysicsFunctions();
        CPhysicsWorld::SetDebugMode(true);
    }
    void TearDown() override {
        CPhysicsWorld::SetDebugMode(false);
        RunRoom::TearDown();
        FINALIZE_Code_Function();
    }
    // Loads the game and enters its room.
    void Start(const std::string& instances, const char* physics = "true") {
        ASSERT_TRUE(LoadGame(Game(instances, physics), kCode)) << gamedata::g_GameData.loadError;
        EnterRoom(0);
    }
    CPhysicsWorld* World() { return m_live->m_pPhysicsWorld; }

    // Built-in `name` called with `self` as self and other.
    static V Call(CInstance* self, const char* name, std::vector<V> args = {}) {
        int index = -1;
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
        std::vector<RValue*> pointers;
        for (V& a : args) pointers.push_back(&a.v);
        V result;
        VXKVL_CallLegacyFunction(self, self, result.v, int(args.size()), index, pointers.data());
        result.Root();
        return result;
    }
    static double Real(const V& v) { return VXGetReal(&v.v, 0); }
    // The message of the script error `f` raises, "" when none.
    static std::string Error(const std::function<void()>& f) { return kvtest::ErrorOf(f); }

    // A fixture made by the built-ins: density, then a shape set by `shape`.
    int Fixture(CInstance* self, float density, const std::function<void(int)>& shape) {
        const int f = int(Real(Call(self, "physics_fixture_create")));
        Call(self, "physics_fixture_set_density", {f, density});
        shape(f);
        return f;
    }
    int Circle(CInstance* self, float radius, float density) {
        return Fixture(self, density, [&](int f) { Call(self, "physics_fixture_set_circle_shape", {f, radius}); });
    }
    int Box(CInstance* self, float hw, float hh, float density) {
        return Fixture(self, density, [&](int f) { Call(self, "physics_fixture_set_box_shape", {f, hw, hh}); });
    }
    int Polygon(CInstance* self, const std::vector<b2Vec2>& points, float density) {
        return Fixture(self, density, [&](int f) {
            Call(self, "physics_fixture_set_polygon_shape", {f});
            for (b2Vec2 p : points) Call(self, "physics_fixture_add_point", {f, p.x, p.y});
        });
    }
    static int Bind(CInstance* self, int fixture, int target = -1) {
        return int(Real(Call(self, "physics_fixture_bind", {fixture, target})));
    }
};

}  // namespace phystest
