// Registration of the physics family; bodies made from the objects' physics
// settings when instances are created; the phy_ instance variables; the end
// of worlds; the contacts stack's limit; a failed library check with the
// debug mode off.
#include <cmath>

#include "runtime/core/console.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/error.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/capture_console.h"
#include "tests/support/test_sprites.h"

using phystest::At;
using phystest::V;

namespace {

class PhysicsBodies : public phystest::Physics {
protected:
    // Gives `object` physics settings and a 16 x 16 sprite before the room is entered.
    void UsePhysics(int object, uint32_t shape, std::vector<float> points, float density = 1) {
        gamedata::CObjectKV* o = gamedata::Object_Data(object);
        CSprite& sprite = testsprites::Add();
        sprite.m_width = sprite.m_height = 16;
        o->m_SpriteIndex = sprite.m_index;
        o->m_physicsObject = true;
        o->m_physicsShape = shape;
        o->m_physicsShapePoints = std::move(points);
        o->m_physicsShapePointCount = uint32_t(o->m_physicsShapePoints.size() / 2);
        o->m_physicsDensity = density;
        o->m_physicsFriction = 0.3f;
        o->m_physicsRestitution = 0.25f;
        o->m_physicsLinearDamping = 0.1f;
    }
    void Load(const std::string& instances) {
        ASSERT_TRUE(LoadGame(phystest::Game(instances), phystest::kCode)) << gamedata::g_GameData.loadError;
    }
    static V Get(CInstance* self, const char* name, int index = ARRAY_INDEX_NO_INDEX) {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        V v;
        builtin_variables[id].f_getroutine(self, index, &v.v);
        return v;
    }
    static void Set(CInstance* self, const char* name, double value) {
        const int id = Variable_BuiltIn_Find(name);
        V v(value);
        builtin_variables[id].f_setroutine(self, ARRAY_INDEX_NO_INDEX, &v.v);
    }
};

}  // namespace

TEST_F(PhysicsBodies, OneHundredRowsInTheirOrder) {
    const struct {
        const char* name;
        int argc;
    } rows[] = {{"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
                {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
                {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
                {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2},
                {"physics_fixture_set_friction", 2}, {"physics_fixture_set_collision_group", 2},
                {"physics_fixture_set_sensor", 2}, {"physics_fixture_set_linear_damping", 2},
                {"physics_fixture_set_angular_damping", 2}, {"physics_fixture_set_circle_shape", 2},
                {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
                {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2},
                {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4},
                {"physics_fixture_delete", 1}, {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
                {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4},
                {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1}, {"physics_mass_properties", 4},
                {"physics_draw_debug", 0}, {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
                {"physics_get_friction", 1}, {"physics_get_density", 1}, {"physics_get_restitution", 1},
                {"physics_set_friction", 2}, {"physics_set_density", 2}, {"physics_set_restitution", 2},
                {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8},
                {"physics_joint_revolute_create", 11}, {"physics_joint_prismatic_create", 13},
                {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
                {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8},
                {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2},
                {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3}, {"physics_joint_delete", 1},
                {"physics_particle_create", 8}, {"physics_particle_delete", 1},
                {"physics_particle_delete_region_circle", 3}, {"physics_particle_delete_region_box", 4},
                {"physics_particle_delete_region_poly", 1}, {"physics_particle_set_flags", 2},
                {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
                {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0},
                {"physics_particle_get_data", 2}, {"physics_particle_get_data_particle", 3},
                {"physics_particle_group_begin", 12}, {"physics_particle_group_circle", 2},
                {"physics_particle_group_box", 3}, {"physics_particle_group_polygon", 1},
                {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0},
                {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1},
                {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
                {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
                {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
                {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
                {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1},
                {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
                {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
                {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
                {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0},
                {"physics_particle_get_gravity_scale", 0}, {"physics_particle_set_max_count", 1},
                {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
                {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
                {"physics_raycast", 5}, {"physics_debug", 1}};
    ASSERT_EQ(std::size(rows), 100u);
    int first = -1;
    ASSERT_TRUE(Code_Function_Find(rows[0].name, &first));
    for (size_t i = 0; i < std::size(rows); ++i) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(rows[i].name, &index)) << rows[i].name;
        EXPECT_EQ(index, first + int(i)) << rows[i].name;
        EXPECT_EQ(the_functions[index].f_argnumb, rows[i].argc) << rows[i].name;
    }
}

TEST_F(PhysicsBodies, ObjectSettingsMakeBodiesAsInstancesAreCreated) {
    Load(At("ob_ball", 100, 100) + "," + At("ob_ground", 200, 300));
    // A circle of radius 8 centred at (8, 8), and a 16 x 16 square clockwise on screen.
    UsePhysics(phystest::OB_BALL, 0, {8, 8, 8, 0});
    UsePhysics(phystest::OB_GROUND, 1, {0, 0, 16, 0, 16, 16, 0, 16}, 0);
    EnterRoom(0);
    CInstance* ball = Inst(100001);
    CInstance* ground = Inst(100002);
    ASSERT_NE(ball->m_pPhysicsObject, nullptr);
    ASSERT_NE(ground->m_pPhysicsObject, nullptr);
    const b2Body* body = ball->m_pPhysicsObject->m_pBody;
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10.8f) << "the body origin is the circle's centre";
    EXPECT_FLOAT_EQ(body->GetPosition().y, 10.8f);
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetShape()->m_radius, 0.8f);
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetFriction(), 0.3f);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.1f);
    EXPECT_EQ(ground->m_pPhysicsObject->m_pBody->GetType(), b2_staticBody);
    // The visual offset brings the instance back to its own place.
    World()->Update(60, false);
    EXPECT_NEAR(ball->i_x, 100, 1e-3);
    EXPECT_GT(ball->i_y, 100);

    // A new instance and an object change make bodies the same way.
    CInstance* made = m_live->AddInstance(50, 50, phystest::OB_GROUND);
    ASSERT_NE(made->m_pPhysicsObject, nullptr);
    made->ChangeObjectIndex(phystest::OB_BALL);
    ASSERT_NE(made->m_pPhysicsObject, nullptr);
    EXPECT_EQ(made->m_pPhysicsObject->m_pBody->GetType(), b2_dynamicBody);
}

TEST_F(PhysicsBodies, ObjectShapeFaults) {
    Load(At("ob_ball", 100, 100));
    EnterRoom(0);
    CInstance* inst = Inst(100001);
    UsePhysics(phystest::OB_BALL, 0, {8, 8});
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    EXPECT_EQ(Error([&] { Physics_CreateInstanceBody(inst, nullptr); }), "") << "no sprite, no body";
    inst->SetSpriteIndex(gamedata::Object_Data(phystest::OB_BALL)->m_SpriteIndex);
    EXPECT_EQ(Error([&] { Physics_CreateInstanceBody(inst, nullptr); }), "Corrupt shape data for ob_ball\n");
    gamedata::Object_Data(phystest::OB_BALL)->m_physicsShapePoints = {8, 8, 8, 0};
    inst->SetImageScaleX(2);
    EXPECT_EQ(Error([&] { Physics_CreateInstanceBody(inst, nullptr); }),
              "Image scale for physics object using circle collision should not vary across axes: ob_ball\n");
    // Opposite signs of the scales reverse the points, which stay clockwise.
    UsePhysics(phystest::OB_BALL, 1, {0, 0, 16, 0, 16, 16, 0, 16});
    inst->SetImageScaleX(-1);
    Physics_CreateInstanceBody(inst, nullptr);
    ASSERT_NE(inst->m_pPhysicsObject, nullptr);
}

TEST_F(PhysicsBodies, VariablesReadAndWriteTheBody) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_lone", 10, 10));
    CInstance* self = Inst(100001);
    CInstance* lone = Inst(100002);
    EXPECT_EQ(Get(lone, "phy_rotation").Kind(), uint32_t(VALUE_UNDEFINED)) << "no body";
    EXPECT_EQ(Error([&] { Set(lone, "phy_rotation", 1); }),
              "Can not set the physics property for object \"ob_lone\", as physics have not been enabled for this "
              "object.");
    EXPECT_EQ(Error([&] { Get(self, "phy_collision_x", -1); }), "Invalid index passed to phy_collision_x -1");
    EXPECT_EQ(Get(self, "phy_collision_points").Real(), 0) << "outside a collision event";

    Bind(self, Box(self, 10, 10, 0));
    EXPECT_DOUBLE_EQ(Get(self, "phy_position_x").Real(), 100);
    EXPECT_EQ(Get(self, "phy_dynamic").Real(), 0);
    // A static body set moving becomes kinematic and moves.
    Set(self, "phy_speed_x", 2);
    EXPECT_EQ(Get(self, "phy_kinematic").Real(), 1);
    EXPECT_NEAR(Get(self, "phy_linear_velocity_x").Real(), 2 * g_GameTimer.GetFPS(), 1e-3);
    World()->Update(60, false);
    EXPECT_GT(self->i_x, 100);
    Set(self, "phy_rotation", 90);
    EXPECT_NEAR(Get(self, "phy_rotation").Real(), 90, 1e-4);
    World()->Update(60, false);
    EXPECT_NEAR(self->i_imageangle, -90, 1e-3) << "image_angle turns the other way";
    Set(self, "phy_position_y", 40);
    EXPECT_NEAR(self->m_pPhysicsObject->m_pBody->GetPosition().y, 4, 1e-6);
    Set(self, "phy_fixed_rotation", 1);
    EXPECT_EQ(Get(self, "phy_fixed_rotation").Real(), 1);
    EXPECT_EQ(Error([&] { Set(self, "phy_linear_damping", -1); }), "Body damping must be 0 or more");
}

TEST_F(PhysicsBodies, AWorldThatGoesTakesItsInstancesBodies) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_ball", 120, 100));
    CInstance* a = Inst(100001);
    Bind(a, Circle(a, 5, 1));
    Bind(Inst(100002), Circle(Inst(100002), 5, 1));
    // The world of a room that is not running, destroyed.
    rooms::Run_Room = nullptr;
    m_live->DestroyPhysicsWorld();
    EXPECT_EQ(a->m_pPhysicsObject, nullptr);
    EXPECT_EQ(Inst(100002)->m_pPhysicsObject, nullptr);
    rooms::Run_Room = m_live.get();
    // physics_world_create gives the room a world again; a second call keeps it.
    Call(a, "physics_world_create", {0.05});
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    Call(a, "physics_world_gravity", {0, 3});
    Bind(a, Circle(a, 5, 1));
    Call(a, "physics_world_create", {0.2});
    EXPECT_EQ(World(), w);
    EXPECT_FLOAT_EQ(w->Scale(), 0.2f);
    EXPECT_EQ(w->World()->GetGravity(), b2Vec2(0, 3));
    EXPECT_NE(a->m_pPhysicsObject, nullptr);
}

TEST_F(PhysicsBodies, NinthReportOfAPairIsDropped) {
    Start(At("ob_ground", 0, 300) + "," + At("ob_ball", 100, 290));
    Bind(Inst(100001), Box(Inst(100001), 320, 10, 0));
    Bind(Inst(100002), Box(Inst(100002), 10, 10, 1));
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    World()->m_updateSpeed = 540;  // nine library steps a game step
    phystest::g_log.clear();
    World()->Update(60, false);
    dbg_csol = saved;
    EXPECT_NE(console.text.find("WARNING: Too many manifolds in collision\n"), std::string::npos);
    EXPECT_EQ(phystest::g_log.size(), 2u) << "the events are still raised once";
}

TEST_F(PhysicsBodies, FailedCheckWithDebugOffEndsTheGame) {
    Start(At("ob_ball", 100, 100));
    CPhysicsWorld::SetDebugMode(false);
    g_fNoErrorWindow = true;
    CInstance* self = Inst(100001);
    const int f = Polygon(self, {{0, 0}, {10, 0}, {20, 0}}, 1);
    EXPECT_EQ(Error([&] { Bind(self, f); }), "") << "not a script error";
    EXPECT_TRUE(aborterror) << "the runtime's fatal error";
    EXPECT_EQ(g_ReturnCode, 1);
    EXPECT_EQ(self->m_pPhysicsObject, nullptr) << "and the library never saw the shape";
    aborterror = false;
    g_ReturnCode = 0;
}
