// The room's world against Box2D driven directly: the same scene stepped by
// the world and by the library gives bit-equal states; collision events and
// their contact data; categories; the built-ins' checks and messages.
#include <cmath>
#include <cstdio>

#include "runtime/game/builtin_variables.h"
#include "runtime/game/instance.h"
#include "runtime/run/step_phases.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/python_oracle.h"

using phystest::At;
using phystest::g_log;
using phystest::Log;
using phystest::V;

namespace {

// Metres per pixel. The scenes are laid out in pixels and the library works in metres, so a
// position of 100 pixels is expected at 10 on the body. The first test checks that the room's
// world has this same scale.
constexpr float kScale = 0.1f;

class PhysicsWorld : public phystest::Physics {};

// The scene's bodies built directly: same definitions, same order.
struct Direct {
    // Gravity is +10 because y grows downwards; the room's world is checked for the same vector in
    // the first test.
    b2World world{b2Vec2(0, 10)};
    // In the order of the Add calls, so bodies[i] can be paired with instance 100001 + i. The
    // pointers stay owned by the b2World.
    std::vector<b2Body*> bodies;
    b2Body* Add(b2BodyType type, b2Vec2 position, const b2Shape& shape, float density) {
        b2Body* body = phystest::AddDirectBody(world, type, position, shape, density);
        bodies.push_back(body);
        return body;
    }
    // One game step at `roomSpeed` with the world's update speed.
    void Step(int updateSpeed, int roomSpeed) {
        // The number of world steps that fit in one game step, with a fraction. At update speed 90
        // in a room at 60 it is 1.5: one step of 1/90 s, then one of half that length. At 30 it is
        // 0.5, which gives a single step of 1/60 s.
        float d = float(updateSpeed) / float(roomSpeed);
        while (d > 0) {
            // The states are compared bit for bit, so the step length must come from this exact
            // float arithmetic; an equal formula that rounds differently would make the two worlds
            // drift apart. The two tens are the velocity and position iterations, matching the
            // world's m_iterations.
            world.Step((1.0f / float(updateSpeed)) * std::min(1.0f, d), 10, 10);
            d -= 1.0f;
        }
        world.ClearForces();
    }
};

}  // namespace

TEST_F(PhysicsWorld, TheRoomGetsItsWorldFromTheDataAndItsCopy) {
    Start(At("ob_lone", 10, 10));
    ASSERT_NE(rooms::Room_Data(0)->m_pPhysicsWorld, nullptr) << "the template room's world, from the loader";
    ASSERT_NE(World(), nullptr);
    // Two rooms sharing one b2World would let play in the live copy alter the template that later
    // copies start from, hence the check that the pointers differ.
    EXPECT_NE(World(), rooms::Room_Data(0)->m_pPhysicsWorld) << "the live copy has a world of its own";
    EXPECT_FLOAT_EQ(World()->Scale(), kScale);
    EXPECT_EQ(World()->World()->GetGravity(), b2Vec2(0, 10));
    EXPECT_EQ(World()->m_iterations, 10);
}

TEST_F(PhysicsWorld, ScenesStepBitEqualToTheLibrary) {
    // Ground (edge and chain), circles, boxes and polygons up to 8 points,
    // at update speeds 30 to 120 in a room at 60.
    for (int updateSpeed : {30, 60, 90, 120}) {
        // Puts the update speed into each failure message of this pass, since the checks below are
        // the same for all four speeds.
        SCOPED_TRACE(updateSpeed);
        // Instances get their ids from 100001 on in the order listed, which is how the code below
        // finds them through Inst.
        Start(At("ob_ground", 0, 400) + "," + At("ob_ground", 0, 0) + "," + At("ob_ball", 100, 100) + "," +
              At("ob_ball", 110, 50) + "," + At("ob_ball", 200, 120) + "," + At("ob_ball", 205, 60));
        CInstance* edgeGround = Inst(100001);
        CInstance* chainGround = Inst(100002);
        // Edge points are relative to the instance. With the instance at y 400, this edge from (0,
        // 0) to (640, 0) lies 40 metres down, on the floor of the chain below.
        const int edge = Fixture(edgeGround, 0, [&](int f) {
            Call(edgeGround, "physics_fixture_set_edge_shape", {f, 0, 0, 640, 0});
        });
        const int chain = Fixture(chainGround, 0, [&](int f) {
            Call(chainGround, "physics_fixture_set_chain_shape", {f, 0});
            // An open chain shaped like a tray: left wall, floor at y 400, right wall. The walls
            // keep the four dynamic bodies in the scene.
            for (b2Vec2 p : {b2Vec2(0, 0), b2Vec2(0, 400), b2Vec2(640, 400), b2Vec2(640, 0)})
                Call(chainGround, "physics_fixture_add_point", {f, p.x, p.y});
        });
        // Bind returns the index of the fixture on its body, so the first one bound to an instance
        // gives 0.
        EXPECT_EQ(Bind(edgeGround, edge), 0);
        EXPECT_EQ(Bind(chainGround, chain), 0);
        // The order of these binds is the order in which bodies are created, and the library's
        // solver visits bodies and contacts in an order that depends on it. The direct scene has
        // to add its bodies in the same sequence or the results stop being bit-equal.
        Bind(Inst(100003), Circle(Inst(100003), 10, 1));
        Bind(Inst(100004), Box(Inst(100004), 12, 8, 0.5f));
        const std::vector<b2Vec2> hexagon = {{0, -10}, {9, -5}, {9, 5}, {0, 10}, {-9, 5}, {-9, -5}};
        const std::vector<b2Vec2> octagon = {{-4, -10}, {4, -10}, {10, -4}, {10, 4},
                                             {4, 10},   {-4, 10}, {-10, 4}, {-10, -4}};
        Bind(Inst(100005), Polygon(Inst(100005), hexagon, 2));
        Bind(Inst(100006), Polygon(Inst(100006), octagon, 1));
        World()->m_updateSpeed = updateSpeed;

        Direct direct;
        b2EdgeShape e;
        // Two-sided, so without ghost vertices: bodies collide with the edge from above and from
        // below.
        e.SetTwoSided(b2Vec2(0, 0), b2Vec2(64, 0));
        direct.Add(b2_staticBody, b2Vec2(0, 40), e, 0);
        b2ChainShape c;
        const b2Vec2 cp[] = {{0, 0}, {0, 40}, {64, 40}, {64, 0}};
        // A chain needs a ghost vertex before its first point and after its last. Each is the
        // neighbour mirrored through the end point, so the end segments continue straight: 2 * (0,
        // 0) - (0, 40) = (0, -40) and 2 * (64, 0) - (64, 40) = (64, -40).
        c.CreateChain(cp, 4, 2.0f * cp[0] - cp[1], 2.0f * cp[3] - cp[2]);
        direct.Add(b2_staticBody, b2Vec2(0, 0), c, 0);
        b2CircleShape circle;
        circle.m_radius = 1;
        direct.Add(b2_dynamicBody, b2Vec2(10, 10), circle, 1);
        b2PolygonShape box;
        // SetAsBox takes half sizes, so the 12 by 8 pixels given to Box above are half sizes too,
        // here 1.2 by 0.8 metres.
        box.SetAsBox(1.2f, 0.8f);
        direct.Add(b2_dynamicBody, b2Vec2(11, 5), box, 0.5f);
        // Multiplies in float just as a scaled point would be, so no rounding difference enters
        // through the vertices.
        const auto scaled = [](const std::vector<b2Vec2>& points) {
            std::vector<b2Vec2> out;
            for (b2Vec2 p : points) out.push_back(kScale * p);
            return out;
        };
        b2PolygonShape hex, oct;
        const auto h = scaled(hexagon), o = scaled(octagon);
        // Set accepts 3 to 8 points and builds the hull itself. The octagon is the largest polygon
        // that still fits in one library shape.
        hex.Set(h.data(), int32(h.size()));
        oct.Set(o.data(), int32(o.size()));
        direct.Add(b2_dynamicBody, kScale * b2Vec2(200, 120), hex, 2);
        direct.Add(b2_dynamicBody, kScale * b2Vec2(205, 60), oct, 1);

        // 240 frames in a room at 60 are four seconds, enough for the bodies to fall, hit each
        // other and reach the floor.
        for (int frame = 0; frame < 240; ++frame) {
            World()->Update(60, false);
            direct.Step(updateSpeed, 60);
        }
        for (int i = 0; i < 6; ++i) {
            const CInstance* inst = Inst(100001 + i);
            // A fatal check, since the next line reads through this pointer.
            ASSERT_NE(inst->m_pPhysicsObject, nullptr);
            phystest::ExpectSameBody(inst->m_pPhysicsObject->m_pBody, direct.bodies[size_t(i)], "body");
        }
        // The instances follow their bodies.
        const b2Body* ball = Inst(100003)->m_pPhysicsObject->m_pBody;
        EXPECT_FLOAT_EQ(Inst(100003)->i_x, ball->GetPosition().x / kScale);
        // Instance angles are in degrees and turn the other way from body angles in radians, hence
        // the minus sign: a body angle of pi / 2 is an image angle of -90.
        EXPECT_FLOAT_EQ(Inst(100003)->i_imageangle, ball->GetAngle() * -180.0f / 3.1415927f);
        EXPECT_GT(Inst(100003)->i_y, 300) << "it fell onto the ground";
        // Each pass of the loop calls Start again, so the room of this pass is left first.
        LeaveRoom();
    }
}

TEST_F(PhysicsWorld, SplitPolygonActsAsOneFixture) {
    Start(At("ob_ball", 100, 100));
    CInstance* self = Inst(100001);
    // A 12-gon of radius 20 pixels, clockwise on screen.
    std::vector<b2Vec2> points;
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * 2.0f * 3.1415927f / 12.0f;
        // With y pointing down, a growing angle runs clockwise on screen, which is the order the
        // polygon fixtures require.
        points.emplace_back(20 * std::cos(a), 20 * std::sin(a));
    }
    const int f = Polygon(self, points, 1);
    ASSERT_EQ(Bind(self, f), 0) << "one fixture index";
    const b2Body* body = self->m_pPhysicsObject->m_pBody;
    int pieces = 0;
    for (const b2Fixture* p = body->GetFixtureList(); p; p = p->GetNext()) ++pieces;
    // Every piece starts from point 0. The first takes points 0 to 7, the second takes point 0 and
    // then 7 to 11, sharing the diagonal from 0 to 7 with the first.
    EXPECT_EQ(pieces, 2) << "a fan of 8 and 6 points";

    // The same pieces on a body of their own, built directly.
    b2World direct(b2Vec2(0, 10));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(10, 10);
    b2Body* reference = direct.CreateBody(&def);
    // Inclusive ranges of the points that follow point 0 in each piece. They meet at point 7
    // because the pieces share that corner.
    for (auto range : {std::pair{0, 7}, std::pair{7, 11}}) {
        std::vector<b2Vec2> piece{kScale * points[0]};
        for (int i = range.first; i <= range.second; ++i) piece.push_back(kScale * points[size_t(i)]);
        // The first range already contains point 0, so the copy placed in front would be a
        // duplicate vertex. Without it the piece has 8 points, the most a library polygon can
        // hold.
        if (range.first == 0) piece.erase(piece.begin());
        b2PolygonShape shape;
        shape.Set(piece.data(), int32(piece.size()));
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 1;
        reference->CreateFixture(&fd);
    }
    // Mass and inertia add up over the fixtures of a body, so equal totals show that the split
    // made the same pieces with the same density.
    EXPECT_FLOAT_EQ(body->GetMass(), reference->GetMass());
    EXPECT_FLOAT_EQ(body->GetInertia(), reference->GetInertia());
    // Mass, centre and inertia about the body origin of the 12-gon itself
    // (density 1, metres), by the shoelace sums in Python.
    std::string input;
    // to_string writes six decimals, so the script sees points rounded by up to 5e-7 metres. The
    // checks against it therefore use tolerances, unlike the comparison with the library.
    for (b2Vec2 p : points)
        input += std::to_string(double(kScale * p.x)) + " " + std::to_string(double(kScale * p.y)) + "\n";
    // An independent check that the pieces together cover the whole polygon: the script works on
    // the outline and knows nothing of the fan. It prints area, centroid and second moment about
    // the origin; with density 1 the area is the mass. For this 12-gon of radius 2 metres that is
    // 12 * 0.5 * 2 * 2 * sin(30 degrees) = 12.
    const kvtest::PythonResult oracle = kvtest::RunPython(R"(
import sys
pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
a = cx = cy = i = 0.0
for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
    c = x0 * y1 - x1 * y0
    a += c / 2
    cx += (x0 + x1) * c / 6
    cy += (y0 + y1) * c / 6
    i += (x0 * x0 + x0 * x1 + x1 * x1 + y0 * y0 + y0 * y1 + y1 * y1) * c / 12
print(a, cx / a, cy / a, i)
)",
                                                          input);
    ASSERT_EQ(oracle.status, 0) << oracle.out;
    double mass = 0, cx = 0, cy = 0, inertia = 0;
    ASSERT_EQ(std::sscanf(oracle.out.c_str(), "%lf %lf %lf %lf", &mass, &cx, &cy, &inertia), 4) << oracle.out;
    EXPECT_NEAR(body->GetMass(), mass, 1e-4);
    EXPECT_NEAR(body->GetLocalCenter().x, cx, 1e-5);
    EXPECT_NEAR(body->GetLocalCenter().y, cy, 1e-5);
    // GetInertia is taken about the body origin, as is the script's last sum, so neither needs
    // shifting to the centre of mass.
    EXPECT_NEAR(body->GetInertia(), inertia, 1e-3);
    const double area = mass;

    // Getters, setters and removal act on every piece.
    EXPECT_DOUBLE_EQ(Real(Call(self, "physics_get_density", {0})), 1);
    Call(self, "physics_set_density", {0, 2});
    // The mass doubles from about 12 to about 24 only if both pieces took the new density;
    // changing one alone would land in between.
    EXPECT_NEAR(body->GetMass(), 2 * area, 1e-4);
    // The target -1 is the calling instance, and 0 is the index the bind returned. The result is 1
    // when a fixture was removed and 0 when that index holds none.
    EXPECT_EQ(Real(Call(self, "physics_remove_fixture", {-1, 0})), 1);
    // An empty list shows that both library pieces went with the one index.
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    EXPECT_EQ(Real(Call(self, "physics_remove_fixture", {-1, 0})), 0) << "already removed";
}

TEST_F(PhysicsWorld, ZeroGravityCollisionsConserveMomentum) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_ball", 200, 100));
    World()->SetGravity(0, 0);
    CInstance* a = Inst(100001);
    CInstance* b = Inst(100002);
    // Frictionless: the position solver's shifts then leave the momenta alone.
    const int fa = Circle(a, 10, 1), fb = Box(b, 10, 10, 2);
    Call(a, "physics_fixture_set_friction", {fa, 0});
    Call(b, "physics_fixture_set_friction", {fb, 0});
    Call(b, "physics_fixture_set_restitution", {fb, 0.5});
    Bind(a, fa);
    Bind(b, fb);
    // The velocity is set after the bind, because the instance has no physics object before it. It
    // is given in metres per second.
    a->m_pPhysicsObject->SetLinearVelocity(10, 0);
    // Both centres lie on one horizontal line and the motion runs along it, so the orbital part of
    // the angular momentum is zero. This spin is what makes l0 differ from zero and gives the
    // check on l something to measure.
    a->m_pPhysicsObject->m_pBody->SetAngularVelocity(1);
    // Angular momentum about the centre of mass of the two.
    const auto momentum = [&](double& px, double& py, double& l, double& ke) {
        px = py = l = ke = 0;
        double m = 0, cx = 0, cy = 0;
        for (const CInstance* i : {a, b}) {
            const b2Body* body = i->m_pPhysicsObject->m_pBody;
            m += body->GetMass();
            cx += body->GetMass() * double(body->GetWorldCenter().x);
            cy += body->GetMass() * double(body->GetWorldCenter().y);
        }
        cx /= m;
        cy /= m;
        for (const CInstance* i : {a, b}) {
            const b2Body* body = i->m_pPhysicsObject->m_pBody;
            const b2Vec2 v = body->GetLinearVelocity(), c = body->GetWorldCenter();
            const double mass = body->GetMass();
            // GetInertia is about the body origin. Subtracting mass times the squared distance to
            // the local centre gives the inertia about the centre of mass, which the spin terms
            // below need.
            const double inertia = body->GetInertia() - mass * body->GetLocalCenter().LengthSquared();
            const double w = body->GetAngularVelocity();
            px += mass * v.x;
            py += mass * v.y;
            // The orbital part about the common centre plus the body's own spin.
            l += mass * ((c.x - cx) * v.y - (c.y - cy) * v.x) + inertia * w;
            ke += 0.5 * mass * v.LengthSquared() + 0.5 * inertia * w * w;
        }
    };
    double px0, py0, l0, ke0;
    momentum(px0, py0, l0, ke0);
    g_log.clear();
    for (int frame = 0; frame < 120; ++frame) World()->Update(60, false);
    // Without a collision the momenta would be conserved trivially, so the log must show that an
    // event was raised.
    ASSERT_FALSE(g_log.empty()) << "they met";
    double px, py, l, ke;
    momentum(px, py, l, ke);
    EXPECT_NEAR(px, px0, 1e-5 * std::fabs(px0));
    // py0 is zero here, so a tolerance relative to it would be zero as well; the size of px0 is
    // used instead.
    EXPECT_NEAR(py, py0, 1e-5 * std::fabs(px0));
    ASSERT_NE(l0, 0);
    EXPECT_NEAR(l, l0, 1e-5 * std::fabs(l0));
    // An upper bound only: with restitution 0.5 the collision loses energy. The small factor
    // leaves room for float rounding.
    EXPECT_LE(ke, ke0 * (1 + 1e-4));
}

TEST_F(PhysicsWorld, RestingContactsRaiseBothSidesEveryStepWithTheirManifold) {
    Start(At("ob_ground", 0, 300) + "," + At("ob_ball", 100, 290));
    CInstance* ground = Inst(100001);
    CInstance* ball = Inst(100002);
    Bind(ground, Box(ground, 320, 10, 0));
    Bind(ball, Box(ball, 10, 10, 1));
    // Settled, and not yet asleep (a sleeping body's contacts are not solved).
    for (int i = 0; i < 10; ++i) World()->Update(60, false);
    // Read the contact data from inside the events.
    struct Seen {
        // What one event saw: the instance that received it, the point count, the first point, the
        // normal, and whether a read one past the last point succeeded. points is set to -1 when a
        // built-in variable disagrees with the method behind it.
        int self, points;
        float x0, y0, nx, ny;
        bool past;
    };
    std::vector<Seen> seen;
    runtest::g_onEvent = [](CInstance*) {};
    // The hook captures nothing, so it reaches this test's vector through a static pointer.
    static std::vector<Seen>* s_seen = nullptr;
    s_seen = &seen;
    runtest::g_onEvent = [](CInstance* self) {
        CPhysicsWorld* w = rooms::Run_Room->m_pPhysicsWorld;
        // The contact data belongs to the event being raised, so it is read here in the hook;
        // after the update there is none, as the end of the test checks.
        Seen s{self->i_id, w->GetCurrentContactPointCount(self), 0, 0, 0, 0, false};
        float x, y;
        w->GetCurrentContactPosition(self, 0, s.x0, s.y0);
        w->GetCurrentContactNormal(self, 0, s.nx, s.ny);
        // Indices start at 0, so s.points is one past the last and the call must return false.
        s.past = w->GetCurrentContactPosition(self, s.points, x, y);
        // The instance variables give the same.
        RValue v{};
        // The count is a plain variable and is read without an index; the normal and the positions
        // below take one.
        builtin_variables[Variable_BuiltIn_Find("phy_collision_points")].f_getroutine(self, ARRAY_INDEX_NO_INDEX, &v);
        if (v.val != s.points) s.points = -1;
        builtin_variables[Variable_BuiltIn_Find("phy_col_normal_y")].f_getroutine(self, 0, &v);
        if (float(v.val) != s.ny) s.points = -1;
        // With two contact points the valid indices are 0 and 1, so index 2 has to give undefined.
        builtin_variables[Variable_BuiltIn_Find("phy_collision_x")].f_getroutine(self, 2, &v);
        if (KindOf(&v) != VALUE_UNDEFINED) s.points = -1;
        s_seen->push_back(s);
    };
    for (int step = 0; step < 3; ++step) {
        g_log.clear();
        World()->Update(60, false);
        // A log entry holds the event number, the other side's object and the id of the instance
        // that received it. The pair raises both sides, the ground first, on each of the three
        // steps.
        EXPECT_EQ(g_log, (Log{{4, phystest::OB_BALL, 100001}, {4, phystest::OB_GROUND, 100002}})) << step;
    }
    // Three steps with two sides each. It is fatal because the loop below indexes entries 4 and 5.
    ASSERT_EQ(seen.size(), 6u);
    // The same scene built directly; the manifold its last step reports.
    struct Recorder : b2ContactListener {
        b2WorldManifold wm;
        bool groundIsA = false;
        void PostSolve(b2Contact* c, const b2ContactImpulse*) override {
            c->GetWorldManifold(&wm);
            groundIsA = c->GetFixtureA()->GetBody()->GetType() == b2_staticBody;
        }
    } recorder;
    Direct direct;
    // The library keeps just the pointer. The recorder is declared before the direct world and so
    // outlives it.
    direct.world.SetContactListener(&recorder);
    b2PolygonShape groundShape, ballShape;
    groundShape.SetAsBox(32, 1);
    ballShape.SetAsBox(1, 1);
    direct.Add(b2_staticBody, b2Vec2(0, 30), groundShape, 0);
    direct.Add(b2_dynamicBody, b2Vec2(10, 29), ballShape, 1);
    // The same total as above: 10 steps to settle and 3 with recording.
    for (int i = 0; i < 13; ++i) direct.Step(60, 60);
    const b2WorldManifold& wm = recorder.wm;
    const bool groundIsA = recorder.groundIsA;
    // Entries 4 and 5 are the two sides of the third recorded step, the one whose manifold the
    // recorder still holds.
    for (size_t i = 4; i < 6; ++i) {
        const Seen& s = seen[i];
        EXPECT_EQ(s.points, 2);
        EXPECT_FALSE(s.past) << "no point past the last";
        EXPECT_FLOAT_EQ(s.x0, wm.points[0].x / kScale);
        EXPECT_FLOAT_EQ(s.y0, wm.points[0].y / kScale);
        // From the asking instance towards the other.
        const float sign = (s.self == 100001) == groundIsA ? 1.0f : -1.0f;
        EXPECT_FLOAT_EQ(s.nx, sign * wm.normal.x);
        EXPECT_FLOAT_EQ(s.ny, sign * wm.normal.y);
    }
    EXPECT_FLOAT_EQ(seen[0].ny, -seen[1].ny) << "the two sides see opposite normals";
    // The hook writes through a pointer to a vector local to this test, so it is taken out before
    // that vector goes away.
    runtest::g_onEvent = nullptr;
    // Outside an event: no points, no values.
    float x, y;
    EXPECT_EQ(World()->GetCurrentContactPointCount(ball), 0);
    EXPECT_FALSE(World()->GetCurrentContactNormal(ball, 0, x, y));
}

TEST_F(PhysicsWorld, SensorsRaiseOnceAndDestroyedInstancesNone) {
    Start(At("ob_sensor", 100, 200) + "," + At("ob_ball", 100, 100));
    CInstance* sensor = Inst(100001);
    CInstance* ball = Inst(100002);
    const int f = Box(sensor, 40, 40, 0);
    // The sensor flag is set on the fixture before it is bound, and density 0 makes the body
    // static, so it hangs at y 200 while the ball falls through it.
    Call(sensor, "physics_fixture_set_sensor", {f, 1});
    Bind(sensor, f);
    Bind(ball, Circle(ball, 5, 1));
    int events = 0;
    // The sensor spans y 160 to 240. Two seconds of free fall take the ball 20 metres, from y 100
    // to about 300, so it enters and leaves again within the loop.
    for (int i = 0; i < 120; ++i) {
        g_log.clear();
        World()->Update(60, false);
        // Element 2 is the receiving instance, so this counts the sensor's side alone.
        for (const auto& e : g_log) events += e[2] == 100001;
    }
    EXPECT_EQ(events, 1) << "once, when the overlap began";

    // A destroyed instance: no events, its body freed at the next update.
    ball->m_Instflags |= INSTANCE_FLAG_MARKED;
    // Marking the instance changes nothing in the world by itself; this update is what frees the
    // body and clears the pointer.
    World()->Update(60, false);
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
    int bodies = 0;
    for (const b2Body* b = World()->World()->GetBodyList(); b; b = b->GetNext()) ++bodies;
    // The sensor's body is the one left.
    EXPECT_EQ(bodies, 1);
}

TEST_F(PhysicsWorld, CategoriesFollowTheCollisionEvents) {
    Start(At("ob_ground", 0, 300) + "," + At("ob_ball", 100, 100) + "," + At("ob_lone", 200, 100) + "," +
          At("ob_child", 300, 100));
    // The ground first: slot 0, mask 0 until a ball exists.
    Bind(Inst(100001), Box(Inst(100001), 320, 10, 0));
    // The index of a category is also its bit: slot 0 is bit value 1, slot 1 is bit value 2. Slots
    // are handed out in the order in which objects first get a fixture.
    EXPECT_EQ(World()->m_categories[0].object, phystest::OB_GROUND);
    EXPECT_EQ(World()->m_categories[0].maskBits, 0u);
    Bind(Inst(100002), Circle(Inst(100002), 5, 1));
    EXPECT_EQ(World()->m_categories[1].object, phystest::OB_BALL);
    EXPECT_EQ(World()->m_categories[0].maskBits, 2u) << "the ground's existing fixture gets the ball's bit";
    // Bit value 1 for the ground plus 2 for the ball's own slot.
    EXPECT_EQ(World()->m_categories[1].maskBits, 3u) << "the ball meets itself and the ground";
    EXPECT_EQ(Inst(100001)->m_pPhysicsObject->m_fixtures.at(0)->mask, 2u) << "refreshed";
    // No pairs: no category, collides with nothing.
    Bind(Inst(100003), Circle(Inst(100003), 5, 1));
    // -1 means no slot was used up, which matters because there are 32 in all.
    EXPECT_EQ(Inst(100003)->m_pPhysicsObject->m_collisionCategory, -1);
    EXPECT_EQ(Inst(100003)->m_pPhysicsObject->m_fixtures.at(0)->mask, 0u);
    // A child with its parent's pairs shares the parent's slot.
    Bind(Inst(100004), Circle(Inst(100004), 5, 1));
    EXPECT_EQ(Inst(100004)->m_pPhysicsObject->m_collisionCategory, 1);

    // The filter: a shared positive group collides regardless of the bits.
    SFixtureRecord a, b;
    CRunnerContactFilter filter;
    b2World w(b2Vec2(0, 0));
    b2BodyDef bd;
    b2Body* body = w.CreateBody(&bd);
    b2CircleShape shape;
    shape.m_radius = 1;
    b2FixtureDef fd;
    fd.shape = &shape;
    // The filter finds its data through the fixture's user data, not through the library's own
    // filter fields, which stay at their defaults here. The two records must therefore keep their
    // addresses while the fixtures exist.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&a);
    b2Fixture* fa = body->CreateFixture(&fd);
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&b);
    b2Fixture* fb = body->CreateFixture(&fd);
    struct Case {
        uint32_t ca, ma, cb, mb;
        int16_t ga, gb;
        bool collide;
    };
    // In order: both masks accept the other's category; one mask refuses, and one side agreeing is
    // not enough; a shared positive group wins over empty bits; a shared negative group wins over
    // matching bits; different groups fall back to the bits. The last case uses bits 30 and 31,
    // which the library's 16-bit filter fields could not hold.
    for (const Case& c : {Case{1, 2, 2, 1, 0, 0, true}, Case{1, 2, 2, 0, 0, 0, false}, Case{0, 0, 0, 0, 3, 3, true},
                          Case{1, 2, 2, 1, -3, -3, false}, Case{1u << 31, 1u << 30, 1u << 30, 1u << 31, 2, 3, true}}) {
        // Assigned in place, so the pointers stored in the fixtures remain valid from case to
        // case.
        a = {c.ca, c.ma, c.ga, nullptr, 0, {}};
        b = {c.cb, c.mb, c.gb, nullptr, 0, {}};
        EXPECT_EQ(filter.ShouldCollide(fa, fb), c.collide) << c.ca << " " << c.ga;
    }
}

TEST_F(PhysicsWorld, ThirtyThirdCategoryIsAnError) {
    Start(At("ob_ball", 1, 1));
    // Nothing has been bound yet, so the slots start empty and 32 different object numbers fill
    // them in order, 0 to 31.
    for (int k = 0; k < 32; ++k) EXPECT_EQ(World()->AssignCollisionCategory(1000 + k), k);
    EXPECT_EQ(Error([&] { World()->AssignCollisionCategory(phystest::OB_BALL); }),
              "Unable to assign a collision category for object ob_ball.\nConsider using parenting to reduce "
              "collision overheads where possible.");
}

TEST_F(PhysicsWorld, MessagesOfTheBuiltIns) {
    Start(At("ob_ball", 100, 100));
    CInstance* self = Inst(100001);
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_fixture_set_density", {99999999, 1});
              }),
              "The physics fixture does not exist");
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_apply_force", {0, 0, 1, 1});
              }),
              "The instance does not have an associated physics representation");
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_raycast", {0, 0, 1, 1});
              }),
              "physics_raycast() :: must have at least 5 parameters");
    EXPECT_EQ(Error([&] { Call(self, "physics_world_create", {0}); }),
              "physics_world_create() scale must be greater than 0");
    // NaN compares false with everything, so a check written as "scale <= 0" would let it through;
    // the condition has to be the negation of "scale > 0".
    EXPECT_EQ(Error([&] { Call(self, "physics_world_create", {std::nan("")}); }),
              "physics_world_create() scale must be greater than 0");
    EXPECT_FLOAT_EQ(World()->Scale(), kScale) << "nothing changed";
    const int f = int(Real(Call(self, "physics_fixture_create")));
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_fixture_add_point", {f, 0, 0});
              }),
              "physics_fixture_add_point called without shape having been set");
    EXPECT_EQ(Error([&] { Bind(self, f); }), "No fixture shape data present for ob_ball\n");
    Call(self, "physics_fixture_set_polygon_shape", {f});
    Call(self, "physics_fixture_add_point", {f, 0, 0});
    Call(self, "physics_fixture_add_point", {f, 10, 0});
    // Two points are accepted one by one, as a polygon is built up gradually; the minimum of three
    // is enforced at the bind.
    EXPECT_EQ(Error([&] { Bind(self, f); }), "Too few vertices in polygon shape fixture for ob_ball");
    // Going from (0, 0) to (10, 0) and on to (10, -10) turns upwards on screen, so anti-clockwise.
    // The cross product of the two edges is 10 * -10 - 0 * 0 = -100, where clockwise order gives a
    // positive one. The order can be judged from the third point on.
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_fixture_add_point", {f, 10, -10});
              }),
              "ERROR: The polygon shape for fixture " + std::to_string(f) + " is concave or ordered anti-clockwise");
    Call(self, "physics_fixture_set_circle_shape", {f, 4});
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_fixture_add_point", {f, 1, 1});
              }),
              "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    // Group: the low 16 bits, signed.
    Call(self, "physics_fixture_set_collision_group", {f, 70000});
    // 70000 - 65536 = 4464.
    EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(f)->m_group, 4464);
    Call(self, "physics_fixture_set_collision_group", {f, 40000});
    // 40000 is above 32767, so as a signed 16-bit value it wraps to 40000 - 65536 = -25536. A
    // positive group in a script can thus end up as a negative one, under which fixtures do not
    // collide.
    EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(f)->m_group, -25536);
    Call(self, "physics_fixture_set_friction", {f, -0.5});
    // A negative friction is raised to 0 without an error.
    EXPECT_EQ(CPhysicsFixtureFactory::FindFixture(f)->m_friction, 0);
    EXPECT_EQ(int(Real(Call(self, "physics_fixture_bind", {f, phystest::OB_LONE}))), -1) << "no instances";

    LeaveRoom();
    EXPECT_EQ(Error([&] { Call(nullptr, "physics_world_create", {0.1}); }),
              "No room is available to create a physics world for");
}

TEST_F(PhysicsWorld, LibraryChecksBecomeScriptErrorsInDebugMode) {
    Start(At("ob_ball", 100, 100));
    CInstance* self = Inst(100001);
    struct Case {
        const char* what;
        // Builds the faulty fixture and returns its id. It is called outside Error, so the bad
        // value is accepted when it is set and the message comes from the bind.
        std::function<int()> fixture;
        const char* message;
    };
    const Case cases[] = {
        {"polygon without area",
         [&] {
             // Three points on one line, so the cross product is zero and the shape has no area.
             return Polygon(self, {{0, 0}, {10, 0}, {20, 0}}, 1);
         },
         "Polygon shape fixture has no area after welding its points"},
        {"welded to two points",
         [&] {
             // The last two points are 0.01 pixel, or 0.001 metre, apart. The library welds
             // polygon points closer than half its linear slop, 0.0025 metre, which leaves two.
             return Polygon(self, {{0, 0}, {10, 0}, {10, 0.01f}}, 1);
         },
         "Polygon shape fixture has no area after welding its points"},
        {"chain points too close",
         [&] {
             // Chains are not welded: the library asserts that neighbours are farther apart than
             // its linear slop of 0.005 metre, and these are at 0.001.
             return Fixture(self, 0, [&](int f) {
                 Call(self, "physics_fixture_set_chain_shape", {f, 0});
                 Call(self, "physics_fixture_add_point", {f, 0, 0});
                 Call(self, "physics_fixture_add_point", {f, 0.01, 0});
             });
         },
         "Chain shape fixture points are too close together"},
        {"negative density", [&] { return Circle(self, 5, -1); }, "Fixture density must be 0 or more"},
        {"negative damping",
         [&] {
             const int f = Circle(self, 5, 1);
             Call(self, "physics_fixture_set_linear_damping", {f, -1});
             return f;
         },
         "Body damping must be 0 or more"},
        {"not a number", [&] { return Circle(self, std::nanf(""), 1); }, "Physics value is not a finite number"},
    };
    for (const Case& c : cases) {
        const int f = c.fixture();
        EXPECT_EQ(Error([&] { Bind(self, f); }), c.message) << c.what;
        // A failed bind must not leave a half-made physics object on the instance.
        EXPECT_EQ(self->m_pPhysicsObject, nullptr) << c.what;
        // The check above does not stop the test, so this makes the next case start without a body
        // even if one was left behind.
        Physics_DeleteInstanceObject(self);
    }
    Bind(self, Circle(self, 5, 1));
    // The library subtracts mass times the squared centre offset from the given inertia and needs
    // a positive rest. With the centre 100 pixels, or 10 metres, away this is 1 - 1 * 10 * 10 =
    // -99.
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_mass_properties", {1, 100, 0, 1});
              }),
              "Body rotational inertia about its centre must be greater than 0");
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_apply_impulse", {0, 0, std::nan(""), 0});
              }),
              "Physics value is not a finite number");
}

TEST_F(PhysicsWorld, RaycastGivesTheNearestOrEveryHit) {
    Start(At("ob_ball", 50, 0) + "," + At("ob_ball", 80, 0));
    // Density 0 makes the boxes static and no update runs, so they stay at x 45 to 55 and 75 to
    // 85.
    for (int id : {100001, 100002}) Bind(Inst(id), Box(Inst(id), 5, 5, 0));
    CInstance* self = Inst(100001);
    V hits = Call(self, "physics_raycast", {0, 0, 100, 0, phystest::OB_BALL});
    ASSERT_EQ(hits.Kind(), uint32_t(VALUE_ARRAY));
    // The ray crosses both boxes; without the further argument it returns an array with the
    // nearest hit alone.
    ASSERT_EQ(hits.v.pRefArray->length, 1);
    VXObjectBase* hit = hits.v.pRefArray->m_Array[0].pObj;
    // The ray is 100 pixels long and meets the near box's left side at x 45, so the fraction is 45
    // / 100. The hit point is given in pixels, and the normal faces back towards the start of the
    // ray.
    EXPECT_NEAR(hit->FindValue("fraction")->val, 0.45, 1e-6);
    EXPECT_NEAR(hit->FindValue("hitpointX")->val, 45, 1e-4);
    EXPECT_EQ(hit->FindValue("hitpointY")->val, 0);
    EXPECT_EQ(hit->FindValue("normalX")->val, -1);
    EXPECT_EQ(hit->FindValue("instance")->val, 100001);
    V all = Call(self, "physics_raycast", {0, 0, 100, 0, phystest::OB_BALL, V::Bool(true)});
    EXPECT_EQ(all.v.pRefArray->length, 2);
    // The last argument limits the fraction: at 0.2 the ray ends at x 20, short of the first box.
    // No hit gives undefined, not an empty array.
    V none = Call(self, "physics_raycast", {0, 0, 100, 0, phystest::OB_BALL, V::Bool(false), 0.2});
    EXPECT_EQ(none.Kind(), uint32_t(VALUE_UNDEFINED));
    V empty = Call(self, "physics_raycast", {0, 0, 100, 0, V::Array({})});
    EXPECT_EQ(empty.Kind(), uint32_t(VALUE_UNDEFINED));

    // Overlap: the caller's box placed on the other one.
    EXPECT_EQ(Real(Call(self, "physics_test_overlap", {80, 0, 0, 100002})), 1);
    EXPECT_EQ(Real(Call(self, "physics_test_overlap", {200, 0, 0, 100002})), 0);
}

TEST_F(PhysicsWorld, PausedWorldsMoveNothing) {
    Start(At("ob_ball", 100, 100));
    Bind(Inst(100001), Circle(Inst(100001), 5, 1));
    Call(Inst(100001), "physics_pause_enable", {V::Bool(true)});
    for (int i = 0; i < 10; ++i) World()->Update(60, true);
    EXPECT_EQ(Inst(100001)->i_y, 100);
    Call(Inst(100001), "physics_pause_enable", {V::Bool(false)});
    World()->Update(60, false);
    // One step of 1/60 s moves the ball by 10 / 60 / 60 metres, about 0.03 pixel, so the check
    // asks for no more than a value above 100.
    EXPECT_GT(Inst(100001)->i_y, 100);
}

TEST_F(PhysicsWorld, PausedWorldsStillFollowPaths) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_ball", 300, 100) + "," + At("ob_ball", 400, 100));
    CInstance* mover = Inst(100001);
    CInstance* faller = Inst(100002);
    CInstance* dynamicMover = Inst(100003);
    const int kinematic = Box(mover, 5, 5, 0);
    // With density 0 and this flag the body is kinematic rather than static, and so can be carried
    // along a path.
    Call(mover, "physics_fixture_set_kinematic", {kinematic});
    Bind(mover, kinematic);
    Bind(faller, Circle(faller, 5, 1));
    Bind(dynamicMover, Circle(dynamicMover, 5, 1));
    mover->Assign_Path(0, 5, 1, 0, true, 0);
    dynamicMover->Assign_Path(0, 5, 1, 0, true, 0);
    World()->m_paused = true;
    for (int i = 0; i < 4; ++i) World()->Update(60, true);
    // Path speed 5 over four updates gives 20 pixels, from 100 to 120.
    EXPECT_FLOAT_EQ(mover->i_x, 120) << "along its path";
    EXPECT_FLOAT_EQ(mover->m_pPhysicsObject->m_pBody->GetPosition().x, 12) << "and its kinematic body with it";
    EXPECT_FLOAT_EQ(faller->i_y, 100) << "nothing else moves";
    // 400 pixels is 40 metres, the starting place. A dynamic body is moved by the simulation,
    // which is paused.
    EXPECT_FLOAT_EQ(dynamicMover->m_pPhysicsObject->m_pBody->GetPosition().x, 40) << "a dynamic body stays";
}

TEST_F(PhysicsWorld, AHandlerThatRemovesAFixtureStopsItsPendingEvents) {
    Start(At("ob_ground", 0, 300) + "," + At("ob_ball", 100, 290) + "," + At("ob_ball", 200, 290));
    CInstance* ground = Inst(100001);
    Bind(ground, Box(ground, 320, 10, 0));
    Bind(Inst(100002), Box(Inst(100002), 10, 10, 1));
    Bind(Inst(100003), Box(Inst(100003), 10, 10, 1));
    for (int i = 0; i < 5; ++i) World()->Update(60, false);
    // The ground's fixture goes in the first event it gets.
    runtest::g_onEvent = [](CInstance* self) {
        // The hook removes the fixture while the world is still working through the events of this
        // step, so a later entry would refer to a fixture that is gone.
        if (self->i_id == 100001) self->m_pPhysicsObject->RemoveFixture(0);
    };
    g_log.clear();
    World()->Update(60, false);
    runtest::g_onEvent = nullptr;
    int groundEvents = 0;
    for (const auto& e : g_log) groundEvents += e[2] == 100001;
    EXPECT_EQ(groundEvents, 1) << "the other ball's entry was skipped";
    // Two touching pairs would raise four events. Both sides of the first pair are logged, and the
    // pair whose ground fixture was removed adds none.
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(PhysicsWorld, BindTargets) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_ball", 200, 100) + "," + At("ob_ball", 300, 100));
    CInstance* self = Inst(100001);
    const int f = Circle(self, 5, 1);
    EXPECT_EQ(Bind(self, f, -2), 0) << "-2 is the caller itself";
    EXPECT_NE(self->m_pPhysicsObject, nullptr);
    EXPECT_EQ(Inst(100002)->m_pPhysicsObject, nullptr);
    // An object as target binds to each of its three instances. The caller gets its second
    // fixture, index 1, but the returned value is that of the last instance, which gets its first.
    EXPECT_EQ(Bind(self, f, phystest::OB_BALL), 0) << "the last instance's first index";
    EXPECT_EQ(Bind(self, f, -1), 2) << "a third fixture on the caller's body";
    // An offset of 16 pixels to the right, in the body frame of a turned instance.
    CInstance* turned = Inst(100002);
    Physics_DeleteInstanceObject(turned);
    // Set while the instance has no body, so the bind below creates the body at this angle.
    turned->SetImageAngle(-90);  // body angle pi / 2
    const int g = Circle(turned, 2, 1);
    Bind(turned, g);
    EXPECT_EQ(int(Real(Call(turned, "physics_fixture_bind_ext", {g, -1, 16, 0}))), 1);
    const b2Fixture* second = turned->m_pPhysicsObject->m_fixtures.at(1)->pieces[0];
    const b2Vec2 centre = static_cast<const b2CircleShape*>(second->GetShape())->m_p;
    EXPECT_NEAR(centre.x, 0, 1e-5);
    // The offset (1.6, 0) metres turned by the body angle pi / 2 is (1.6 * cos, 1.6 * sin) = (0,
    // 1.6), and this is the circle's centre in body coordinates.
    EXPECT_NEAR(centre.y, 1.6, 1e-5);
    Call(self, "physics_fixture_delete", {f});
    EXPECT_EQ(Error([&] { Bind(self, f); }), "The physics fixture does not exist");
    // f was deleted just before, yet the new id follows the highest one given. A script holding a
    // deleted id thus gets an error instead of another fixture.
    EXPECT_EQ(int(Real(Call(self, "physics_fixture_create"))), g + 1) << "ids are not given again";
}

TEST_F(PhysicsWorld, TheMovementPhaseStepsTheWorld) {
    Start(At("ob_ball", 100, 100));
    Bind(Inst(100001), Circle(Inst(100001), 5, 1));
    // For an instance without a body this would move x by 50 in one step; with a body, position
    // comes from the simulation.
    Inst(100001)->i_hspeed = 50;
    EXPECT_TRUE(HandleInstanceMovement(false));
    EXPECT_GT(Inst(100001)->i_y, 100) << "the body fell";
    EXPECT_FLOAT_EQ(Inst(100001)->i_x, 100) << "speeds do not move a body's instance";
}

TEST_F(PhysicsWorld, VariablesOverTheBody) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_lone", 10, 10));
    CInstance* self = Inst(100001);
    Bind(self, Box(self, 10, 10, 0));
    // A static body set moving becomes kinematic.
    self->m_pPhysicsObject->SetLinearVelocity(1, 0);
    EXPECT_EQ(self->m_pPhysicsObject->m_pBody->GetType(), b2_kinematicBody);
    const b2Body* body = self->m_pPhysicsObject->m_pBody;
    // The library ignores a velocity set on a static body, so the value arrives only if the type
    // was changed first.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 1);
}

TEST_F(PhysicsWorld, ObjectChangeAndDestructionFreeTheBody) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_ball", 140, 100));
    CInstance* a = Inst(100001);
    CInstance* b = Inst(100002);
    Bind(a, Circle(a, 5, 1));
    Bind(b, Circle(b, 5, 1));
    // A joint between them: the library joint goes with the old body.
    b2DistanceJointDef jd;
    // The anchors are in metres: the two balls at x 100 and 140 pixels are at 10 and 14.
    jd.Initialize(a->m_pPhysicsObject->m_pBody, b->m_pPhysicsObject->m_pBody, b2Vec2(10, 10), b2Vec2(14, 10));
    World()->World()->CreateJoint(&jd);
    a->ChangeObjectIndex(phystest::OB_LONE);
    EXPECT_EQ(a->m_pPhysicsObject, nullptr) << "ob_lone uses no physics";
    // The library destroys a joint together with either of its bodies, so a pointer kept to it
    // would dangle from here on.
    EXPECT_EQ(World()->World()->GetJointCount(), 0);
    // Steps the world with b's body alone, after the other body and the joint are gone.
    World()->Update(60, false);
    // The room's end frees the rest.
    LeaveRoom();
}

TEST_F(PhysicsWorld, DescriptionsAndBodyTypes) {
    Start(At("ob_ball", 100, 100) + "," + At("ob_ball", 200, 100) + "," + At("ob_ball", 300, 100));
    CInstance* self = Inst(100001);
    // Density 0: static, or kinematic with the flag; any density: dynamic, flag or not.
    struct Case {
        float density;
        bool kinematic;
        b2BodyType type;
    };
    // A density above 0 wins over the kinematic flag, as the third case shows.
    const Case cases[] = {{0, false, b2_staticBody}, {0, true, b2_kinematicBody}, {0.5f, true, b2_dynamicBody}};
    for (int i = 0; i < 3; ++i) {
        CInstance* inst = Inst(100001 + i);
        const int f = Circle(inst, 5, cases[i].density);
        if (cases[i].kinematic) Call(inst, "physics_fixture_set_kinematic", {f});
        Bind(inst, f);
        EXPECT_EQ(inst->m_pPhysicsObject->m_pBody->GetType(), cases[i].type) << i;
    }
    // 32 points at most in a polygon; a chain grows by half.
    CPhysicsFixture* polygon = CPhysicsFixtureFactory::FindFixture(int(Real(Call(self, "physics_fixture_create"))));
    polygon->SetPolygonShape();
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) * 2.0f * 3.1415927f / 32.0f;
        EXPECT_TRUE(polygon->AddShapePoint(std::cos(a), std::sin(a))) << i;
    }
    EXPECT_FALSE(polygon->AddShapePoint(0, 0)) << "the 33rd point";
    EXPECT_EQ(polygon->m_points.size(), 32u);
    polygon->SetChainShape(false);
    EXPECT_TRUE(polygon->m_points.empty()) << "a new shape starts empty";
    for (int i = 0; i < 33; ++i) EXPECT_TRUE(polygon->AddShapePoint(float(i), 0));
    // The chain has no limit of 32, so the 33rd point makes the storage grow from 32 to 32 + 16 =
    // 48.
    EXPECT_EQ(polygon->m_points.capacity(), 48u);
    // A split polygon of 32 points binds as one fixture.
    polygon->SetPolygonShape();
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) * 2.0f * 3.1415927f / 32.0f;
        // Radius 2 pixels puts neighbouring points about 0.04 metre apart, well above the distance
        // at which the library would weld them.
        polygon->AddShapePoint(2 * std::cos(a), 2 * std::sin(a));
    }
    polygon->m_density = 1;
    // Index 1, because the loop at the top already bound a circle to this instance as index 0.
    EXPECT_EQ(World()->CreateBody(polygon, self, 0, 0, false), 1);
    // A fan over 32 points has 30 triangles, and a piece of 8 points covers 6 of them, so 30 / 6 =
    // 5.
    EXPECT_EQ(self->m_pPhysicsObject->m_fixtures.at(1)->pieces.size(), 5u) << "a fan of five pieces of 8 points";
}
