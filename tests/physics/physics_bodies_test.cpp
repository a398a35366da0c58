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
#include "tests/support/kvpack_test_support.h"

using phystest::At;
using phystest::V;

namespace {

// Exercises the physics layer from both ends: settings and script calls go in through the runtime,
// and the results are read back from the Box2D body, the instance or the `phy_` variables. Most
// tests load a generated game, enter its room so that the live room has a world, then fetch
// instances by id and bind fixtures to them. `Load` stops short of entering the room, so
// `EnterRoom` has to follow before `Inst` can be used, whereas the inherited `Start` does both.
// The room maps a pixel to 0.1 metres with gravity 10 down the screen, which is where the expected
// numbers come from.
class PhysicsBodies : public phystest::Physics {
protected:
    // Loads the game with physics settings (manifest keys) for ob_ball and ob_ground.
    void Load(const std::string& instances, const std::string& ball = "", const std::string& ground = "") {
        // A failed assertion here returns from `Load` alone, so the calling test carries on; the
        // load error is printed to explain whatever fails after it.
        ASSERT_TRUE(LoadGame(phystest::Game(instances, "true", ball, ground), phystest::kCode))
            << gamedata::g_GameData.loadError;
    }
    // Calls the variable's registered getter directly, with no script running. The name has to be
    // a built-in one because its id indexes the table straight away. The default index stands for
    // a read without brackets.
    static V Get(CInstance* self, const char* name, int index = ARRAY_INDEX_NO_INDEX) {
        const int id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        V v;
        builtin_variables[id].f_getroutine(self, index, &v.v);
        return v;
    }
    // Goes through the registered setter, so an error that the setter raises comes out of this
    // call; tests that expect one wrap it in `Error`.
    static void Set(CInstance* self, const char* name, double value) {
        const int id = Variable_BuiltIn_Find(name);
        V v(value);
        builtin_variables[id].f_setroutine(self, ARRAY_INDEX_NO_INDEX, &v.v);
    }
};

}  // namespace

// Pins both the position and the argument count of each built-in in the family. Adding, removing
// or moving a registration means changing this table at the same place.
TEST_F(PhysicsBodies, OneHundredRowsInTheirOrder) {
    const struct {
        const char* name;
        int argc;
    } rows[] = {{"physics_world_create", 1},
                {"physics_world_gravity", 2},
                {"physics_world_update_speed", 1},
                {"physics_world_update_iterations", 1},
                {"physics_world_draw_debug", 1},
                {"physics_pause_enable", 1},
                {"physics_fixture_create", 0},
                {"physics_fixture_set_kinematic", 1},
                {"physics_fixture_set_awake", 2},
                {"physics_fixture_set_density", 2},
                {"physics_fixture_set_restitution", 2},
                {"physics_fixture_set_friction", 2},
                {"physics_fixture_set_collision_group", 2},
                {"physics_fixture_set_sensor", 2},
                {"physics_fixture_set_linear_damping", 2},
                {"physics_fixture_set_angular_damping", 2},
                {"physics_fixture_set_circle_shape", 2},
                {"physics_fixture_set_box_shape", 3},
                {"physics_fixture_set_edge_shape", 5},
                {"physics_fixture_set_polygon_shape", 1},
                {"physics_fixture_set_chain_shape", 2},
                {"physics_fixture_add_point", 3},
                {"physics_fixture_bind", 2},
                {"physics_fixture_bind_ext", 4},
                {"physics_fixture_delete", 1},
                {"physics_apply_force", 4},
                {"physics_apply_impulse", 4},
                {"physics_apply_angular_impulse", 1},
                {"physics_apply_local_force", 4},
                {"physics_apply_local_impulse", 4},
                {"physics_apply_torque", 1},
                {"physics_mass_properties", 4},
                {"physics_draw_debug", 0},
                {"physics_test_overlap", 4},
                {"physics_remove_fixture", 2},
                {"physics_get_friction", 1},
                {"physics_get_density", 1},
                {"physics_get_restitution", 1},
                {"physics_set_friction", 2},
                {"physics_set_density", 2},
                {"physics_set_restitution", 2},
                {"physics_joint_distance_create", 7},
                {"physics_joint_rope_create", 8},
                {"physics_joint_revolute_create", 11},
                {"physics_joint_prismatic_create", 13},
                {"physics_joint_pulley_create", 12},
                {"physics_joint_wheel_create", 12},
                {"physics_joint_gear_create", 5},
                {"physics_joint_weld_create", 8},
                {"physics_joint_friction_create", 7},
                {"physics_joint_enable_motor", 2},
                {"physics_joint_get_value", 2},
                {"physics_joint_set_value", 3},
                {"physics_joint_delete", 1},
                {"physics_particle_create", 8},
                {"physics_particle_delete", 1},
                {"physics_particle_delete_region_circle", 3},
                {"physics_particle_delete_region_box", 4},
                {"physics_particle_delete_region_poly", 1},
                {"physics_particle_set_flags", 2},
                {"physics_particle_set_category_flags", 2},
                {"physics_particle_draw", 4},
                {"physics_particle_draw_ext", 9},
                {"physics_particle_count", 0},
                {"physics_particle_get_data", 2},
                {"physics_particle_get_data_particle", 3},
                {"physics_particle_group_begin", 12},
                {"physics_particle_group_circle", 2},
                {"physics_particle_group_box", 3},
                {"physics_particle_group_polygon", 1},
                {"physics_particle_group_add_point", 3},
                {"physics_particle_group_end", 0},
                {"physics_particle_group_join", 2},
                {"physics_particle_group_delete", 1},
                {"physics_particle_group_count", 1},
                {"physics_particle_group_get_data", 3},
                {"physics_particle_group_get_mass", 1},
                {"physics_particle_group_get_inertia", 1},
                {"physics_particle_group_get_centre_x", 1},
                {"physics_particle_group_get_centre_y", 1},
                {"physics_particle_group_get_vel_x", 1},
                {"physics_particle_group_get_vel_y", 1},
                {"physics_particle_group_get_ang_vel", 1},
                {"physics_particle_group_get_x", 1},
                {"physics_particle_group_get_y", 1},
                {"physics_particle_group_get_angle", 1},
                {"physics_particle_set_group_flags", 2},
                {"physics_particle_get_group_flags", 1},
                {"physics_particle_get_max_count", 0},
                {"physics_particle_get_radius", 0},
                {"physics_particle_get_density", 0},
                {"physics_particle_get_damping", 0},
                {"physics_particle_get_gravity_scale", 0},
                {"physics_particle_set_max_count", 1},
                {"physics_particle_set_radius", 1},
                {"physics_particle_set_density", 1},
                {"physics_particle_set_damping", 1},
                {"physics_particle_set_gravity_scale", 1},
                {"physics_raycast", 5},
                {"physics_debug", 1}};
    // Guards the table itself: a row lost here would otherwise shift or shorten the check without
    // saying why.
    ASSERT_EQ(std::size(rows), 100u);
    // Positions are measured from the family's first function, so whatever is registered ahead of
    // it does not matter.
    int first = -1;
    ASSERT_TRUE(Code_Function_Find(rows[0].name, &first));
    for (size_t i = 0; i < std::size(rows); ++i) {
        int index = -1;
        // Has to be an assertion that stops the test, since `index` stays -1 for a name not found
        // and is used on the function table below.
        ASSERT_TRUE(Code_Function_Find(rows[i].name, &index)) << rows[i].name;
        // The family must be one unbroken run: `physics_world_gravity` sits at first + 1 and
        // `physics_debug` at first + 99.
        EXPECT_EQ(index, first + int(i)) << rows[i].name;
        EXPECT_EQ(the_functions[index].f_argnumb, rows[i].argc) << rows[i].name;
    }
}

// Physics settings of an object, as manifest keys, with the 16 x 16 sprite.
std::string Settings(const std::string& keys) { return R"(, "sprite": "spr_16", "physics": {)" + keys + "}"; }

// Follows the settings from manifest to object data to body. The ball has density 1 and becomes
// dynamic; the ground has density 0 and becomes static.
TEST_F(PhysicsBodies, ObjectSettingsMakeBodiesAsInstancesAreCreated) {
    // A circle of radius 8 centred at (8, 8), and a 16 x 16 square clockwise on screen.
    Load(At("ob_ball", 100, 100) + "," + At("ob_ground", 200, 300),
         Settings(R"("shape": "circle", "points": [[8, 8], [8, 0]], "density": 1, "friction": 0.3,
                     "restitution": 0.25, "linear_damping": 0.1, "angular_damping": 0.5)"),
         Settings(R"("shape": "box", "points": [[0, 0], [16, 0], [16, 16], [0, 16]], "density": 0,
                     "group": -2, "sensor": 1, "awake": 0)"));
    const gamedata::CObjectKV* ballObject = gamedata::Object_Data(phystest::OB_BALL);
    EXPECT_TRUE(ballObject->m_physicsObject);
    // The shape names are stored as numbers, circle as 0 and box as 1.
    EXPECT_EQ(ballObject->m_physicsShape, 0u);
    EXPECT_EQ(gamedata::Object_Data(phystest::OB_GROUND)->m_physicsShape, 1u);
    EnterRoom(0);
    CInstance* ball = Inst(100001);
    CInstance* ground = Inst(100002);
    // No fixture was bound by the test, so a body here can come only from the object's settings.
    ASSERT_NE(ball->m_pPhysicsObject, nullptr);
    ASSERT_NE(ground->m_pPhysicsObject, nullptr);
    const b2Body* body = ball->m_pPhysicsObject->m_pBody;
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // The instance is at 100 and the circle's centre 8 pixels further in: (100 + 8) * 0.1 = 10.8
    // metres.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10.8f) << "the body origin is the circle's centre";
    EXPECT_FLOAT_EQ(body->GetPosition().y, 10.8f);
    const b2Fixture* fixture = body->GetFixtureList();
    // Lengths are scaled like positions: 8 pixels * 0.1 = 0.8 metres.
    EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, 0.8f);
    EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.3f);
    EXPECT_FLOAT_EQ(fixture->GetRestitution(), 0.25f);
    EXPECT_FLOAT_EQ(fixture->GetDensity(), 1);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.1f);
    EXPECT_FLOAT_EQ(body->GetAngularDamping(), 0.5f);
    const b2Body* groundBody = ground->m_pPhysicsObject->m_pBody;
    EXPECT_EQ(groundBody->GetType(), b2_staticBody);
    EXPECT_TRUE(groundBody->GetFixtureList()->IsSensor());
    // The group is read from the runtime's own record of the fixture, not from the library's
    // filter data.
    EXPECT_EQ(ground->m_pPhysicsObject->m_fixtures.at(0)->group, -2);
    EXPECT_FALSE(groundBody->IsAwake());
    // The visual offset brings the instance back to its own place.
    World()->Update(60, false);
    // The body is at 108 pixels across, yet the instance must read 100: the 8 pixel offset is
    // taken off again when the step copies the position back. A tolerance is needed because the
    // trip goes through floats.
    EXPECT_NEAR(ball->i_x, 100, 1e-3);
    // Gravity is positive and y grows downwards, so falling raises `i_y`.
    EXPECT_GT(ball->i_y, 100);

    // A new instance and an object change make bodies the same way.
    CInstance* made = m_live->AddInstance(50, 50, phystest::OB_GROUND);
    ASSERT_NE(made->m_pPhysicsObject, nullptr);
    // The change has to replace the body, not keep it: the static one made for the ground gives
    // way to a dynamic one for the ball.
    made->ChangeObjectIndex(phystest::OB_BALL);
    ASSERT_NE(made->m_pPhysicsObject, nullptr);
    EXPECT_EQ(made->m_pPhysicsObject->m_pBody->GetType(), b2_dynamicBody);
}

// Covers the short form, where `physics` is a bare flag, and the `kinematic` key.
TEST_F(PhysicsBodies, KinematicObjectsAndTheFlagForm) {
    // The flag alone keeps the settings' defaults: a circle of no points, which makes no body.
    Load(At("ob_ball", 100, 100) + "," + At("ob_ground", 200, 300), R"(, "sprite": "spr_16", "physics": 1)",
         Settings(R"("shape": "polygon", "points": [[0, 0], [16, 0], [8, 16]], "density": 0, "kinematic": 1)"));
    const gamedata::CObjectKV* ballObject = gamedata::Object_Data(phystest::OB_BALL);
    EXPECT_TRUE(ballObject->m_physicsObject);
    // The default density is not 0, so it is the empty point list, not the density, that leaves
    // the ball without a body below.
    EXPECT_FLOAT_EQ(ballObject->m_physicsDensity, 0.5f);
    EXPECT_FLOAT_EQ(ballObject->m_physicsFriction, 0.2f);
    EnterRoom(0);
    EXPECT_EQ(Inst(100001)->m_pPhysicsObject, nullptr);
    ASSERT_NE(Inst(100002)->m_pPhysicsObject, nullptr);
    // Density 0 alone would give a static body, as for the ground in the test above; the
    // `kinematic` key decides here.
    EXPECT_EQ(Inst(100002)->m_pPhysicsObject->m_pBody->GetType(), b2_kinematicBody);
}

// Separates the case that is passed over quietly, no sprite, from shape data that raises a script
// error naming the object.
TEST_F(PhysicsBodies, ObjectShapeFaults) {
    // Objects without a sprite: their instances get no body until they have one (spr_16, index 0).
    Load(At("ob_ball", 100, 100), R"(, "physics": {"points": [[8, 8]]})");
    EnterRoom(0);
    CInstance* inst = Inst(100001);
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    EXPECT_EQ(Error([&] { Physics_CreateInstanceBody(inst, nullptr); }), "") << "no sprite, no body";
    inst->SetSpriteIndex(0);
    // With a sprite present the points are looked at, and a circle described by one point instead
    // of two is refused.
    EXPECT_EQ(Error([&] { Physics_CreateInstanceBody(inst, nullptr); }), "Corrupt shape data for ob_ball\n");
    // The first room is left before another game is loaded; `inst` belongs to that room and is
    // fetched afresh after the second load.
    LeaveRoom();

    Load(At("ob_ball", 100, 100) + "," + At("ob_ground", 200, 100), R"(, "physics": {"points": [[8, 8], [8, 0]]})",
         R"(, "physics": {"shape": "box", "points": [[0, 0], [16, 0], [16, 16], [0, 16]]})");
    EnterRoom(0);
    inst = Inst(100001);
    inst->SetSpriteIndex(0);
    // Only x is scaled, giving 2 by 1. That would turn the circle into an ellipse, which a circle
    // shape can't represent.
    inst->SetImageScaleX(2);
    EXPECT_EQ(Error([&] { Physics_CreateInstanceBody(inst, nullptr); }),
              "Image scale for physics object using circle collision should not vary across axes: ob_ball\n");
    // Opposite signs of the scales reverse the points, which stay clockwise.
    CInstance* box = Inst(100002);
    box->SetSpriteIndex(0);
    // Mirroring one axis flips the winding: (0,0), (16,0), (16,16), (0,16) becomes (0,0), (-16,0),
    // (-16,16), (0,16), which runs the other way round until the order is reversed.
    box->SetImageScaleX(-1);
    Physics_CreateInstanceBody(box, nullptr);
    ASSERT_NE(box->m_pPhysicsObject, nullptr);
}

// Needs no room or world, so it is a plain test on the manifest checker: a misspelt key, an
// unknown shape name and a point with three numbers.
TEST(PhysicsManifest, UnknownAndBadPhysicsKeysAreRefused) {
    struct Case {
        const char* physics;
        const char* problem;
    };
    for (const Case& c :
         {Case{R"({"densty": 1})", "objects[0] \"ob_ball\".physics: unknown key \"densty\""},
          Case{R"({"shape": "star"})",
               "objects[0] \"ob_ball\".physics: unknown shape \"star\" (circle, box or polygon)"},
          Case{R"({"points": [[1, 2, 3]]})", "objects[0] \"ob_ball\".physics.points[0]: must list 2 numbers"}}) {
        const std::vector<std::string> problems =
            kvtest::ManifestProblems(phystest::Game("", "true", std::string(R"(, "physics": )") + c.physics));
        // Looks for the exact message among all the problems reported, so further problems in the
        // same manifest do not fail the case.
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end()) << c.problem;
    }
}

// Reading without a body yields undefined, while writing without one is an error. With a body, the
// variables convert between the pixels and degrees of scripts and the metres and radians of the
// library.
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

    // Density 0 makes the box static, which the change to kinematic below depends on.
    Bind(self, Box(self, 10, 10, 0));
    EXPECT_DOUBLE_EQ(Get(self, "phy_position_x").Real(), 100);
    EXPECT_EQ(Get(self, "phy_dynamic").Real(), 0);
    // A static body set moving becomes kinematic and moves.
    Set(self, "phy_speed_x", 2);
    EXPECT_EQ(Get(self, "phy_kinematic").Real(), 1);
    // `phy_speed_x` counts pixels per game step and `phy_linear_velocity_x` pixels per second, so
    // at 60 steps a second a speed of 2 reads back as 120.
    EXPECT_NEAR(Get(self, "phy_linear_velocity_x").Real(), 2 * g_GameTimer.GetFPS(), 1e-3);
    World()->Update(60, false);
    EXPECT_GT(self->i_x, 100);
    Set(self, "phy_rotation", 90);
    EXPECT_NEAR(Get(self, "phy_rotation").Real(), 90, 1e-4);
    World()->Update(60, false);
    EXPECT_NEAR(self->i_imageangle, -90, 1e-3) << "image_angle turns the other way";
    Set(self, "phy_position_y", 40);
    // 40 pixels * 0.1 = 4 metres, read from the library's body to show that the setter moved it at
    // once.
    EXPECT_NEAR(self->m_pPhysicsObject->m_pBody->GetPosition().y, 4, 1e-6);
    Set(self, "phy_fixed_rotation", 1);
    EXPECT_EQ(Get(self, "phy_fixed_rotation").Real(), 1);
    EXPECT_EQ(Error([&] { Set(self, "phy_linear_damping", -1); }), "Body damping must be 0 or more");
}

// When a world is destroyed its bodies go with it, so each instance's pointer must be cleared or
// it would dangle.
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
    // Put back before the built-ins are called again, since the rest of the test works on this
    // room as the running one.
    rooms::Run_Room = m_live.get();
    // physics_world_create gives the room a world again; a second call keeps it.
    Call(a, "physics_world_create", {0.05});
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    Call(a, "physics_world_gravity", {0, 3});
    Bind(a, Circle(a, 5, 1));
    // The second call changes the scale from 0.05 to 0.2 and nothing else: the same world, its
    // gravity of (0, 3) and the bound body are all still there.
    Call(a, "physics_world_create", {0.2});
    EXPECT_EQ(World(), w);
    EXPECT_FLOAT_EQ(w->Scale(), 0.2f);
    EXPECT_EQ(w->World()->GetGravity(), b2Vec2(0, 3));
    EXPECT_NE(a->m_pPhysicsObject, nullptr);
}

// The ball's lower edge is at 290 + 10 = 300 and the ground's upper edge at 300 - 10 = 290, so the
// two overlap from the first library step and are reported in each one.
TEST_F(PhysicsBodies, NinthReportOfAPairIsDropped) {
    Start(At("ob_ground", 0, 300) + "," + At("ob_ball", 100, 290));
    Bind(Inst(100001), Box(Inst(100001), 320, 10, 0));
    Bind(Inst(100002), Box(Inst(100002), 10, 10, 1));
    kvtest::CaptureConsole console;
    // The console pointer is swapped for a local object, so it has to be restored before that
    // object goes out of scope.
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // 540 / 60 = 9 steps, one more than the eight reports kept for a pair.
    World()->m_updateSpeed = 540;  // nine library steps a game step
    phystest::g_log.clear();
    World()->Update(60, false);
    dbg_csol = saved;
    EXPECT_NE(console.text.find("WARNING: Too many manifolds in collision\n"), std::string::npos);
    // Two entries because each side has a collision event for the other: the ball's with the
    // ground and the ground's with the ball.
    EXPECT_EQ(phystest::g_log.size(), 2u) << "the events are still raised once";
}

// The counterpart of the tests that catch script errors: `SetUp` turns the debug mode on, and with
// it off the same kind of failed check goes to the runtime's fatal error.
TEST_F(PhysicsBodies, FailedCheckWithDebugOffEndsTheGame) {
    Start(At("ob_ball", 100, 100));
    CPhysicsWorld::SetDebugMode(false);
    g_fNoErrorWindow = true;
    CInstance* self = Inst(100001);
    // Three points on one line enclose no area. Describing the fixture passes; the check comes
    // when binding builds the shape.
    const int f = Polygon(self, {{0, 0}, {10, 0}, {20, 0}}, 1);
    EXPECT_EQ(Error([&] { Bind(self, f); }), "") << "not a script error";
    EXPECT_TRUE(aborterror) << "the runtime's fatal error";
    EXPECT_EQ(g_ReturnCode, 1);
    EXPECT_EQ(self->m_pPhysicsObject, nullptr) << "and the library never saw the shape";
    // These globals outlive the test, so they are reset to keep later tests in the process from
    // starting as aborted.
    aborterror = false;
    g_ReturnCode = 0;
}

// Uses a fixture description on its own first, without a world, then two bound instances to check
// which body a library fixture belongs to.
TEST_F(PhysicsBodies, DescriptionSettersPointRoomAndOwnFixtures) {
    CPhysicsFixture f(7);
    f.SetDensity(2);
    f.SetRestitution(0.5f);
    f.SetFriction(0.25f);
    f.SetSensor(true);
    f.SetLinearDamping(0.1f);
    f.SetAngularDamping(0.2f);
    EXPECT_EQ(f.m_density, 2.0f);
    EXPECT_EQ(f.m_restitution, 0.5f);
    EXPECT_EQ(f.m_friction, 0.25f);
    EXPECT_TRUE(f.m_sensor);
    EXPECT_EQ(f.m_linearDamping, 0.1f);
    EXPECT_EQ(f.m_angularDamping, 0.2f);
    // The group is kept in 16 signed bits and wraps: 70000 - 65536 = 4464 and 40000 - 65536 =
    // -25536, while -3 fits as it is.
    for (auto [group, stored] : {std::pair{70000, 4464}, std::pair{40000, -25536}, std::pair{-3, -3}}) {
        f.SetCollisionGroup(group);
        EXPECT_EQ(f.m_group, stored) << group;
    }
    // The point list keeps what fits in the room it is given.
    f.SetChainShape(false);
    EXPECT_GE(f.m_points.capacity(), 32u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.AddShapePoint(float(i), 0));
    // Room for two is less than the three points held, so the list is cut to 2.
    f.AllocVertices(2);
    EXPECT_EQ(f.m_points.size(), 2u);
    // Growing changes the capacity alone; the two remaining points are kept and no new ones
    // appear.
    f.AllocVertices(40);
    EXPECT_GE(f.m_points.capacity(), 40u);
    EXPECT_EQ(f.m_points.size(), 2u);

    Load(At("ob_ball", 32, 32) + "," + At("ob_ground", 64, 64));
    EnterRoom(0);
    CInstance* ball = Inst(100001);
    CInstance* ground = Inst(100002);
    Bind(ball, Circle(ball, 4, 1));
    Bind(ground, Box(ground, 8, 8, 0));
    const b2Fixture* own = ball->m_pPhysicsObject->m_pBody->GetFixtureList();
    EXPECT_TRUE(ball->m_pPhysicsObject->IsOurFixture(own));
    // Ownership is judged per body: the ball's fixture is foreign to the ground, although both are
    // in one world.
    EXPECT_FALSE(ground->m_pPhysicsObject->IsOurFixture(own));
    // A null fixture belongs to nobody and is answered with false.
    EXPECT_FALSE(ball->m_pPhysicsObject->IsOurFixture(nullptr));
}
