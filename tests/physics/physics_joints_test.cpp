// Joints: each kind made by its built-in and stepped against the same joint
// on Box2D directly; the value table; motors; the creators' messages and how
// they find their instances; ids; every way a joint goes, with the registry
// matching the library's joint count; gears before their joints; a rope's
// length; a free rod's momentum.
#include <cmath>
#include <functional>

#include "runtime/game/instance.h"
#include "tests/physics/physics_fixture.h"

using phystest::At;
using phystest::V;

namespace {

// Metres per pixel on the direct side. It must equal the scale the tested world uses, or the two
// scenes would differ in their first position: 300 pixels are 30 metres here.
constexpr float kScale = 0.1f;
constexpr float kPi = 3.1415927f;

// The scene: a static box (the ground, 100001) and two falling circles
// (100002, 100003).
const std::string kScene = At("ob_ground", 300, 100) + "," + At("ob_ball", 360, 140) + "," + At("ob_ball", 420, 140);

class PhysicsJoints : public phystest::Physics {
public:
    // Binds the bodies in the order ground, ball, ball, the same order as in Direct, because the
    // solver's results depend on the order in which bodies enter the world. The update speed of 60
    // makes a step last 1/60 second, as in Direct::Step. With no world it returns before anything
    // is bound.
    void StartScene(const char* physics = "true") {
        Start(kScene, physics);
        if (!World()) return;
        World()->m_updateSpeed = 60;
        Bind(Inst(100001), Box(Inst(100001), 10, 10, 0));
        Bind(Inst(100002), Circle(Inst(100002), 8, 1));
        Bind(Inst(100003), Circle(Inst(100003), 8, 1));
    }
    // Follows the instance's physics object without a check, so the instance must have been bound
    // and must still have its body.
    b2Body* Body(int id) { return Inst(id)->m_pPhysicsObject->m_pBody; }
    // Runs the built-in with ball 100002 as the caller, so an instance argument of -1 in the tests
    // stands for 100002. The result is the new joint's id, or -1 where a creator refuses without a
    // message.
    int Make(const char* name, std::vector<V> args) { return int(Real(Call(Inst(100002), name, std::move(args)))); }
    double Value(int joint, int index) { return Real(Call(Inst(100002), "physics_joint_get_value", {joint, index})); }
    void SetValue(int joint, int index, double value) {
        Call(Inst(100002), "physics_joint_set_value", {joint, index, value});
    }
    // The registry and the library agree on the world's joints.
    void ExpectInvariant(const char* where) {
        // A failed ASSERT leaves this helper and not the test that called it. It is here to keep
        // the next line from following a null world.
        ASSERT_NE(World(), nullptr);
        EXPECT_EQ(CPhysicsJointFactory::CountIn(World()), World()->World()->GetJointCount()) << where;
    }
    // Serves as an existence test: index 0 can be read on a live joint, so an empty string means
    // the id still names a joint and any message means it does not.
    std::string ValueError(int joint) {
        return Error([&] { Call(Inst(100002), "physics_joint_get_value", {joint, 0}); });
    }
};

// The scene built directly: the same bodies in the same order, and the
// springs given the same stiffness and damping before every step.
struct Direct {
    // The gravity has to match that of the tested world, as the comparison allows no difference.
    // The world owns the bodies and joints made in it, so the raw pointers below are good for as
    // long as this struct lives.
    b2World world{b2Vec2(0, 10)};
    std::vector<b2Body*> bodies;
    struct Spring {
        b2Joint* joint;
        float frequency, ratio;
    };
    // Holds just the joints given a frequency above 0. The others keep the stiffness and damping
    // of their definition.
    std::vector<Spring> springs;

    Direct() {
        b2PolygonShape box;
        box.SetAsBox(1, 1);
        b2CircleShape circle;
        // 8 pixels at 0.1 metres a pixel, the circle that StartScene binds. The box above is
        // likewise 10 pixels to each side of its centre, so 1 metre.
        circle.m_radius = 0.8f;
        Add(b2_staticBody, kScale * b2Vec2(300, 100), box, 0);
        Add(b2_dynamicBody, kScale * b2Vec2(360, 140), circle, 1);
        Add(b2_dynamicBody, kScale * b2Vec2(420, 140), circle, 1);
    }
    void Add(b2BodyType type, b2Vec2 position, const b2Shape& shape, float density) {
        bodies.push_back(phystest::AddDirectBody(world, type, position, shape, density));
    }
    // Creates the joint at once and in call order, which a gear relies on: its definition needs
    // pointers to two joints that already exist.
    b2Joint* Join(b2JointDef& def, float frequency = 0, float ratio = 0) {
        b2Joint* j = world.CreateJoint(&def);
        if (frequency > 0) springs.push_back({j, frequency, ratio});
        return j;
    }
    void Step() {
        for (const Spring& s : springs) {
            float k, c;
            // Uses the runtime's own conversion, so this side checks when and where the values are
            // applied. The formula itself is checked by numbers in
            // SpringsTakeTheirStiffnessFromTheEffectiveMass.
            PhysicsSpringValues(s.joint, s.frequency, s.ratio, k, c);
            switch (s.joint->GetType()) {
            case e_distanceJoint:
                static_cast<b2DistanceJoint*>(s.joint)->SetStiffness(k);
                static_cast<b2DistanceJoint*>(s.joint)->SetDamping(c);
                break;
            case e_wheelJoint:
                static_cast<b2WheelJoint*>(s.joint)->SetStiffness(k);
                static_cast<b2WheelJoint*>(s.joint)->SetDamping(c);
                break;
            case e_weldJoint:
                static_cast<b2WeldJoint*>(s.joint)->SetStiffness(k);
                static_cast<b2WeldJoint*>(s.joint)->SetDamping(c);
                break;
            default:
                break;
            }
        }
        // A time step of 1/60 second with 10 velocity and 10 position iterations. A change to any
        // of the three would end the bit equality with the tested world.
        world.Step((1.0f / 60.0f) * std::min(1.0f, 1.0f), 10, 10);
        world.ClearForces();
    }
};

b2Vec2 M(float x, float y) { return kScale * b2Vec2(x, y); }
// Kept in float and in this order of operations, since another rounding could change the last bit
// of a limit: 45 degrees give about 0.7854.
float Radians(float degrees) { return degrees * kPi / 180.0f; }

}  // namespace

TEST_F(PhysicsJoints, EveryKindStepsBitEqualToTheLibrary) {
    using Self = PhysicsJoints;
    // One joint described twice: make goes through the built-in in the fixture's world, direct
    // through the library in a Direct. The two must name the bodies in the same order, with -1
    // matching bodies[1].
    struct Case {
        const char* kind;
        std::function<void(Self&)> make;
        std::function<void(Direct&)> direct;
    };
    const Case cases[] = {
        {"rigid rod",
         [](Self& t) {
             t.Make("physics_joint_distance_create", {-1, 100001, 360, 140, 300, 100, 0});
         },
         [](Direct& d) {
             b2DistanceJointDef def;
             // Initialize takes the length from the two anchors and uses it for both limits. They
             // are (60, 40) pixels apart, so (6, 4) metres and about 7.21 metres long. Equal
             // limits without stiffness make the rod rigid.
             def.Initialize(d.bodies[1], d.bodies[0], M(360, 140), M(300, 100));
             def.stiffness = def.damping = 0;
             d.Join(def);
         }},
        {"spring rod",
         [](Self& t) {
             const int j = t.Make("physics_joint_distance_create", {-1, 100001, 360, 140, 300, 100, 0});
             // Index 18 is the frequency and 17 the damping ratio, matching the 2 and 0.3 given to
             // Join on the direct side.
             t.SetValue(j, 18, 2);
             t.SetValue(j, 17, 0.3);
         },
         [](Direct& d) {
             b2DistanceJointDef def;
             def.Initialize(d.bodies[1], d.bodies[0], M(360, 140), M(300, 100));
             // The limits are opened wide because the library treats a rod with equal limits as
             // rigid, whatever its stiffness.
             def.minLength = b2_linearSlop;
             def.maxLength = b2_maxFloat;
             d.Join(def, 2, 0.3f);
         }},
        {"rope",
         [](Self& t) {
             t.Make("physics_joint_rope_create", {100001, -1, 300, 100, 360, 140, 100, 0});
         },
         [](Direct& d) {
             b2DistanceJointDef def;
             // Filled in by hand, since Initialize would set the lower limit to the present
             // distance and the rope could then never go slack.
             def.bodyA = d.bodies[0];
             def.bodyB = d.bodies[1];
             def.localAnchorA = d.bodies[0]->GetLocalPoint(M(300, 100));
             def.localAnchorB = d.bodies[1]->GetLocalPoint(M(360, 140));
             // 100 pixels are 10 metres, while the anchors start about 7.21 metres apart, so the
             // rope begins slack. With no stiffness and a tiny lower limit, just the upper limit
             // can pull.
             def.length = def.maxLength = 100 * kScale;
             def.minLength = b2_linearSlop;
             def.stiffness = def.damping = 0;
             d.Join(def);
         }},
        {"revolute",
         [](Self& t) {
             // After the anchor come the limits in degrees, the limit switch, the motor's torque
             // and then its speed, and the motor switch. Torque before speed is easy to swap by
             // mistake: here they are 10 and 1.
             t.Make("physics_joint_revolute_create", {100001, -1, 330, 120, -45, 45, 1, 10, 1, 1, 0});
         },
         [](Direct& d) {
             b2RevoluteJointDef def;
             def.Initialize(d.bodies[0], d.bodies[1], M(330, 120));
             def.enableLimit = true;
             def.lowerAngle = Radians(-45);
             def.upperAngle = Radians(45);
             def.enableMotor = true;
             def.motorSpeed = 1;
             def.maxMotorTorque = 10;
             d.Join(def);
         }},
        {"prismatic",
         [](Self& t) {
             t.Make("physics_joint_prismatic_create", {100001, -1, 360, 140, 1, 0.5, -50, 50, 1, 5, 2, 1, 0});
         },
         [](Direct& d) {
             b2PrismaticJointDef def;
             // The axis (1, 0.5) is not of unit length. The library's joint normalises it when it
             // is made, so both sides may pass it as it is.
             def.Initialize(d.bodies[0], d.bodies[1], M(360, 140), b2Vec2(1, 0.5f));
             def.enableLimit = true;
             // The limits are distances and so are scaled, 50 pixels to 5 metres. The motor's
             // force and speed go through unscaled.
             def.lowerTranslation = -50 * kScale;
             def.upperTranslation = 50 * kScale;
             def.enableMotor = true;
             def.maxMotorForce = 5;
             def.motorSpeed = 2;
             d.Join(def);
         }},
        {"pulley",
         [](Self& t) {
             t.Make("physics_joint_pulley_create", {-1, 100003, 360, 50, 420, 50, 0, 0.5, 0, -0.5, 1.5, 0});
         },
         [](Direct& d) {
             b2PulleyJointDef def;
             // The ground anchors are world positions in pixels, but the anchors on the bodies are
             // offsets in a body's own metres: 0.5 is half a metre and is not multiplied by the
             // scale.
             def.Initialize(d.bodies[1], d.bodies[2], M(360, 50), M(420, 50),
                            d.bodies[1]->GetWorldPoint(b2Vec2(0, 0.5f)), d.bodies[2]->GetWorldPoint(b2Vec2(0, -0.5f)),
                            1.5f);
             d.Join(def);
         }},
        {"wheel",
         [](Self& t) {
             t.Make("physics_joint_wheel_create", {100001, -1, 360, 140, 0, 1, 1, 10, 3, 4, 0.7, 0});
         },
         [](Direct& d) {
             b2WheelJointDef def;
             def.Initialize(d.bodies[0], d.bodies[1], M(360, 140), b2Vec2(0, 1));
             def.enableMotor = true;
             def.maxMotorTorque = 10;
             def.motorSpeed = 3;
             // Made without a spring. Join records frequency 4 and ratio 0.7, and Step sets the
             // stiffness from them before the first step.
             def.stiffness = def.damping = 0;
             d.Join(def, 4, 0.7f);
         }},
        {"gear",
         [](Self& t) {
             // Both hinges have the ground as their first body. A library gear turns the second
             // body of each joint it couples, which here are 100002 and 100003, the same bodies
             // the gear is given.
             const int j1 = t.Make("physics_joint_revolute_create", {100001, 100002, 360, 140, 0, 0, 0, 0, 0, 0, 0});
             const int j2 = t.Make("physics_joint_revolute_create", {100001, 100003, 420, 140, 0, 0, 0, 0, 0, 0, 0});
             t.Make("physics_joint_gear_create", {100002, 100003, j1, j2, 2});
         },
         [](Direct& d) {
             b2RevoluteJointDef r1, r2;
             r1.Initialize(d.bodies[0], d.bodies[1], M(360, 140));
             r2.Initialize(d.bodies[0], d.bodies[2], M(420, 140));
             b2GearJointDef def;
             def.bodyA = d.bodies[1];
             def.bodyB = d.bodies[2];
             def.joint1 = d.Join(r1);
             def.joint2 = d.Join(r2);
             def.ratio = 2;
             d.Join(def);
         }},
        {"weld",
         [](Self& t) {
             t.Make("physics_joint_weld_create", {100001, -1, 330, 120, 30, 3, 0.5, 0});
         },
         [](Direct& d) {
             b2WeldJointDef def;
             def.Initialize(d.bodies[0], d.bodies[1], M(330, 120));
             // Replaces the angle that Initialize worked out. The built-in's 30 degrees reach the
             // library with the opposite sign, about -0.5236 radians.
             def.referenceAngle = -30 * kPi / 180.0f;
             def.stiffness = def.damping = 0;
             d.Join(def, 3, 0.5f);
         }},
        {"friction",
         [](Self& t) {
             t.Make("physics_joint_friction_create", {100001, -1, 360, 140, 2, 1, 0});
         },
         [](Direct& d) {
             b2FrictionJointDef def;
             def.Initialize(d.bodies[0], d.bodies[1], M(360, 140));
             def.maxForce = 2;
             def.maxTorque = 1;
             d.Join(def);
         }},
    };
    // Each kind gets a new room and a new Direct, so no velocity or joint is carried over.
    // LeaveRoom at the end clears the way for the next StartScene.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        StartScene();
        c.make(*this);
        Direct direct;
        c.direct(direct);
        // Set moving and turning, on both sides.
        for (b2Body* b : {Body(100002), direct.bodies[1]}) {
            b->SetLinearVelocity(b2Vec2(1, 0));
            b->SetAngularVelocity(2);
        }
        // One joint a side, or three for the gear with its two hinges. Stopping here keeps a
        // failed creation from turning up later as a difference in motion.
        ASSERT_EQ(World()->World()->GetJointCount(), direct.world.GetJointCount());
        // 300 steps are five seconds. A small difference in one step feeds into the next, so
        // comparing the bodies at the end covers the steps before.
        for (int frame = 0; frame < 300; ++frame) {
            World()->Update(60, false);
            direct.Step();
        }
        for (int i = 0; i < 3; ++i) phystest::ExpectSameBody(Body(100001 + i), direct.bodies[size_t(i)], c.kind);
        // Guards against a match that proves nothing: two scenes in which the ball stood still
        // would also be equal.
        EXPECT_TRUE(Body(100002)->GetPosition() != M(360, 140) || Body(100002)->GetAngle() != 0) << "it moved";
        LeaveRoom();
    }
}

TEST_F(PhysicsJoints, SpringsTakeTheirStiffnessFromTheEffectiveMass) {
    StartScene();
    const int rod = Make("physics_joint_distance_create", {100002, 100003, 360, 140, 420, 140, 0});
    SetValue(rod, 18, 2);
    SetValue(rod, 17, 0.5);
    // The spring's values are looked at after a step, since they depend on the masses of the
    // joined bodies and are set as the world steps.
    World()->Update(60, false);
    // The cast is unchecked, so it must fit the kind the id was created with. FindJoint returns
    // null for an id that is gone, so the id must be live too.
    const auto* j = static_cast<const b2DistanceJoint*>(CPhysicsJointFactory::FindJoint(rod)->m_pJoint);
    // Two equal free bodies pulled along the line of their centres: half the mass of one.
    const double m = 0.5 * Body(100002)->GetMass(), w = 2 * M_PI * 2;
    // A ball of radius 0.8 and density 1 weighs about 2.01, so m is about 1.005. With w about
    // 12.57 the stiffness comes to about 158.8. The tolerance is a thousandth of that.
    EXPECT_NEAR(j->GetStiffness(), m * w * w, 1e-3 * m * w * w);
    // The ratio of 0.5 cancels the factor 2, which leaves m * w, about 12.6.
    EXPECT_NEAR(j->GetDamping(), 2 * m * 0.5 * w, 1e-3 * m * w);
    EXPECT_FLOAT_EQ(j->GetMinLength(), b2_linearSlop) << "a spring: no rigid length";
    // Frequency 0 again: rigid at its length, without stiffness.
    SetValue(rod, 18, 0);
    // Read through the same pointer and without another update: writing frequency 0 changes the
    // existing joint at once and does not replace it.
    EXPECT_EQ(j->GetStiffness(), 0);
    EXPECT_EQ(j->GetMinLength(), j->GetLength());
    EXPECT_EQ(j->GetMaxLength(), j->GetLength());
}

TEST_F(PhysicsJoints, TheValueTable) {
    StartScene();
    // A rod of 100 pixels at 0.1 metres a pixel: 10 metres.
    const int rod = Make("physics_joint_distance_create", {-1, 100003, 360, 140, 420, 220, 0});
    const auto* rodJoint = static_cast<const b2DistanceJoint*>(CPhysicsJointFactory::FindJoint(rod)->m_pJoint);
    EXPECT_FLOAT_EQ(rodJoint->GetLength(), 10);
    EXPECT_FLOAT_EQ(Value(rod, 15), 100);
    // Lengths are written in pixels and stored in metres, 50 becoming 5.
    SetValue(rod, 15, 50);
    EXPECT_FLOAT_EQ(rodJoint->GetLength(), 5);
    EXPECT_FLOAT_EQ(rodJoint->GetMaxLength(), 5) << "rigid: both limits";
    EXPECT_FLOAT_EQ(Value(rod, 15), 50);
    // Indices 0 and 3 are the first anchor's x and the second anchor's y, in pixels. They still
    // equal the creation arguments because no step has run.
    EXPECT_FLOAT_EQ(Value(rod, 0), 360);
    EXPECT_FLOAT_EQ(Value(rod, 3), 220);
    // Reading an index outside the table, or one that belongs to another kind of joint, gives 0
    // and raises nothing.
    for (int index : {-1, 7, 8, 11, 19, 22, 25}) EXPECT_EQ(Value(rod, index), 0) << index;
    SetValue(rod, 0, 999);
    EXPECT_FLOAT_EQ(Value(rod, 0), 360) << "not written";

    const int hinge = Make("physics_joint_revolute_create", {100001, -1, 330, 120, -45, 45, 1, 10, 1, 0, 0});
    EXPECT_FLOAT_EQ(Value(hinge, 19), -45);
    EXPECT_FLOAT_EQ(Value(hinge, 20), 45);
    EXPECT_EQ(Value(hinge, 21), 1);
    // Either limit can be written alone. The other has to be passed on unchanged, since the
    // library sets both in one call.
    SetValue(hinge, 20, 90);
    EXPECT_FLOAT_EQ(Value(hinge, 19), -45);
    EXPECT_FLOAT_EQ(Value(hinge, 20), 90);
    // 0.4 switches the limits off, so the value is not simply tested for being non-zero.
    SetValue(hinge, 21, 0.4);
    EXPECT_EQ(Value(hinge, 21), 0);
    EXPECT_FLOAT_EQ(Value(hinge, 10), 10);
    EXPECT_FLOAT_EQ(Value(hinge, 7), 1);
    // The upper limit is 90 by now, so a lower one of 100 would cross it. The check comes before
    // the write, and the old -45 stays.
    EXPECT_EQ(Error([&] { SetValue(hinge, 19, 100); }), "Joint lower limit must not be above its upper limit");
    EXPECT_FLOAT_EQ(Value(hinge, 19), -45) << "refused";
    for (int i = 0; i < 10; ++i) World()->Update(60, false);
    auto* revolute = static_cast<b2RevoluteJoint*>(CPhysicsJointFactory::FindJoint(hinge)->m_pJoint);
    // The joint's angle is read in radians, although the limits at 19 and 20 are in degrees.
    EXPECT_FLOAT_EQ(Value(hinge, 8), revolute->GetJointAngle()) << "radians";
    // Reactions over one library step: the library's at 1 / update speed.
    EXPECT_FLOAT_EQ(Value(hinge, 4), revolute->GetReactionForce(1.0f / 60).x);
    EXPECT_FLOAT_EQ(Value(hinge, 5), revolute->GetReactionForce(1.0f / 60).y);
    EXPECT_FLOAT_EQ(Value(hinge, 6), revolute->GetReactionTorque(1.0f / 60));
    EXPECT_FLOAT_EQ(Value(hinge, 9), revolute->GetMotorTorque(1.0f / 60));

    // Writes that wake the bodies and writes that do not.
    for (b2Body* b : {Body(100002), Body(100003)}) b->SetAwake(false);
    SetValue(rod, 15, 60);
    EXPECT_FALSE(Body(100003)->IsAwake()) << "the length is stored without waking";
    // The new speed has to differ from the present 1, because the library wakes the bodies only on
    // a change.
    SetValue(hinge, 7, 3);
    EXPECT_TRUE(Body(100002)->IsAwake()) << "the motor speed wakes";
    EXPECT_FLOAT_EQ(revolute->GetMotorSpeed(), 3);

    const int weld = Make("physics_joint_weld_create", {100001, 100003, 330, 120, 90, 3, 0.5, 0});
    EXPECT_NEAR(Value(weld, 8), -1.5708, 1e-4) << "the library's sense";
    // The frequency and ratio come back as they were given, though the library's joint is handed a
    // stiffness and a damping.
    EXPECT_FLOAT_EQ(Value(weld, 18), 3);
    EXPECT_FLOAT_EQ(Value(weld, 17), 0.5);

    const int slider = Make("physics_joint_prismatic_create", {100001, -1, 360, 140, 0, 1, -50, 50, 1, 5, 2, 1, 0});
    for (int i = 0; i < 5; ++i) World()->Update(60, false);
    auto* prismatic = static_cast<b2PrismaticJoint*>(CPhysicsJointFactory::FindJoint(slider)->m_pJoint);
    // The translation is read in pixels, but the speed on the next line in metres a second.
    EXPECT_FLOAT_EQ(Value(slider, 11), prismatic->GetJointTranslation() / kScale);
    EXPECT_FLOAT_EQ(Value(slider, 12), prismatic->GetJointSpeed());
    EXPECT_FLOAT_EQ(Value(slider, 13), prismatic->GetMotorForce(1.0f / 60));
    SetValue(slider, 14, 7);
    EXPECT_FLOAT_EQ(Value(slider, 14), 7);
    EXPECT_EQ(Value(slider, 10), 0) << "a slider has no motor torque";

    const int wheel = Make("physics_joint_wheel_create", {100001, 100003, 420, 140, 0, 1, 1, 10, 3, 4, 0.7, 0});
    for (int i = 0; i < 5; ++i) World()->Update(60, false);
    auto* wheelJoint = static_cast<b2WheelJoint*>(CPhysicsJointFactory::FindJoint(wheel)->m_pJoint);
    EXPECT_FLOAT_EQ(Value(wheel, 12), wheelJoint->GetJointLinearSpeed());
    EXPECT_FLOAT_EQ(Value(wheel, 11), wheelJoint->GetJointTranslation() / kScale);
    SetValue(wheel, 10, 20);
    EXPECT_FLOAT_EQ(wheelJoint->GetMaxMotorTorque(), 20);

    const int pulley = Make("physics_joint_pulley_create", {-1, 100003, 360, 50, 420, 50, 0, 0, 0, 0, 1, 0});
    // For a pulley, index 15 is the first rope's length and 16 the second's. For a rod, 15 is its
    // one length.
    auto* pulleyJoint = static_cast<b2PulleyJoint*>(CPhysicsJointFactory::FindJoint(pulley)->m_pJoint);
    EXPECT_FLOAT_EQ(Value(pulley, 15), pulleyJoint->GetLengthA() / kScale);
    EXPECT_FLOAT_EQ(Value(pulley, 16), pulleyJoint->GetLengthB() / kScale);

    const int rope = Make("physics_joint_rope_create", {100001, -1, 300, 100, 360, 140, 120, 0});
    EXPECT_FLOAT_EQ(Value(rope, 22), 120);
    EXPECT_EQ(Value(rope, 15), 0) << "a rope has no length of its own";
    SetValue(rope, 22, 80);
    EXPECT_FLOAT_EQ(Value(rope, 22), 80);

    const int friction = Make("physics_joint_friction_create", {100001, -1, 360, 140, 2, 1, 0});
    EXPECT_FLOAT_EQ(Value(friction, 24), 2);
    EXPECT_FLOAT_EQ(Value(friction, 23), 1);
    SetValue(friction, 23, 4);
    EXPECT_FLOAT_EQ(Value(friction, 23), 4);
    // As with the hinge's limits, a refused write raises its message and leaves the earlier value
    // of 2 in place.
    EXPECT_EQ(Error([&] { SetValue(friction, 24, -1); }), "Friction joint maximum force must be 0 or more");
    EXPECT_FLOAT_EQ(Value(friction, 24), 2);
}

TEST_F(PhysicsJoints, MotorsOnAndOff) {
    StartScene();
    // Hinged at the ball's own centre, so gravity has no lever to turn it, and the torque of 1000
    // is ample to reach speed 5 within the 30 steps below. The motor starts switched off.
    const int hinge = Make("physics_joint_revolute_create", {100001, -1, 360, 140, 0, 0, 0, 1000, 5, 0, 0});
    auto* revolute = static_cast<b2RevoluteJoint*>(CPhysicsJointFactory::FindJoint(hinge)->m_pJoint);
    EXPECT_FALSE(revolute->IsMotorEnabled());
    // Asleep before the call, so that the check two lines on shows that enabling the motor wakes
    // the body.
    Body(100002)->SetAwake(false);
    Call(Inst(100002), "physics_joint_enable_motor", {hinge, V::Bool(true)});
    EXPECT_TRUE(revolute->IsMotorEnabled());
    EXPECT_TRUE(Body(100002)->IsAwake());
    for (int i = 0; i < 30; ++i) World()->Update(60, false);
    EXPECT_NEAR(Body(100002)->GetAngularVelocity(), 5, 1e-3) << "driven at the motor speed";
    Call(Inst(100002), "physics_joint_enable_motor", {hinge, V::Bool(false)});
    EXPECT_FALSE(revolute->IsMotorEnabled());
    // A rod has no motor: nothing happens and nothing is raised.
    const int rod = Make("physics_joint_distance_create", {-1, 100003, 360, 140, 420, 140, 0});
    EXPECT_EQ(Error([&] { Call(Inst(100002), "physics_joint_enable_motor", {rod, V::Bool(true)}); }), "");
}

TEST_F(PhysicsJoints, CreatorsFindTheirInstancesAndSayWhatIsMissing) {
    // Adds 100004 and 100005 to the scene. 100005 gets no body on purpose, for the
    // missing-representation message below.
    Start(kScene + "," + At("ob_child", 500, 100) + "," + At("ob_sensor", 10, 10));
    Bind(Inst(100001), Box(Inst(100001), 10, 10, 0));
    Bind(Inst(100002), Circle(Inst(100002), 8, 1));
    Bind(Inst(100004), Circle(Inst(100004), 8, 1));
    CInstance* self = Inst(100002);
    const auto rod = [&](V a, V b) {
        return int(Real(Call(self, "physics_joint_distance_create", {a, b, 0, 0, 10, 10, 0})));
    };
    // -1 the caller, an id, an object (its first instance), a parent object (its child's).
    const int j1 = rod(-1, 100001);
    const int j2 = rod(phystest::OB_GROUND, -1);
    ASSERT_GT(j1, 0);
    EXPECT_EQ(j2, j1 + 1);
    // The object was resolved to its instance 100001, and the first argument became the joint's
    // first body.
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(j2)->m_pJoint->GetBodyA(), Body(100001));
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(rod(phystest::OB_CHILD, -1))->m_pJoint->GetBodyA(), Body(100004));
    EXPECT_EQ(Error([&] { rod(-4, -1); }), "Unable to find instance: -4");
    EXPECT_EQ(Error([&] { rod(-1, phystest::OB_LONE); }), "Unable to find instance: 3") << "no instances";
    EXPECT_EQ(Error([&] { rod(-1, 100099); }), "Unable to find instance: 100099");
    // -2, the other instance, is the caller here; one without a body.
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_joint_wheel_create", {-2, 100005, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
              }),
              "physics_joint_wheel_create: An instance does not have an associated physics representation");
    EXPECT_EQ(Error([&] {
                  // Id 999 has not been handed out at this point. The first coupled joint, j1, is
                  // a real one, so the message is about the second.
                  Call(self, "physics_joint_gear_create", {-1, 100001, j1, 999, 1});
              }),
              "A joint does not exist");
    // A gear over a hinge and a rod: refused without a message.
    const int hinge = int(Real(Call(self, "physics_joint_revolute_create", {100001, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    const int joints = World()->World()->GetJointCount();
    // The library asserts that a gear couples hinges or sliders, so a rod has to be turned away
    // before the library sees it. The caller gets -1, and the count taken above shows that nothing
    // was made.
    EXPECT_EQ(Real(Call(self, "physics_joint_gear_create", {-1, 100001, hinge, j1, 1})), -1);
    EXPECT_EQ(World()->World()->GetJointCount(), joints);
    // Ids that name no joint.
    for (const char* name : {"physics_joint_enable_motor", "physics_joint_set_value"})
        EXPECT_EQ(Error([&] { Call(self, name, {999, 0, 0}); }), "A joint does not exist") << name;
    EXPECT_EQ(ValueError(999), "A joint does not exist");
    // Deleting an unknown id is silent, unlike reading, writing or switching a motor on one.
    EXPECT_EQ(Error([&] { Call(self, "physics_joint_delete", {999}); }), "") << "nothing to delete";
    // Library checks.
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_joint_pulley_create", {-1, 100001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
              }),
              "Pulley joint ratio must be greater than 0");
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_joint_friction_create", {-1, 100001, 0, 0, -1, 0, 0});
              }),
              "Friction joint maximum force must be 0 or more");
    EXPECT_EQ(Error([&] {
                  Call(self, "physics_joint_distance_create", {-1, 100001, std::nan(""), 0, 0, 0, 0});
              }),
              "Physics value is not a finite number");
    // Four joints were made on the way: j1, j2, the child's rod and the hinge. A refused creator
    // must not leave an entry in the registry without its library joint, or the reverse.
    ExpectInvariant("after the refusals");
}

TEST_F(PhysicsJoints, AxesOfLengthZeroAreMadeAndStepFinite) {
    // The library takes a zero axis as it is: the slider and the wheel are
    // made, and the balls they hold keep finite positions while they fall.
    StartScene();
    const int slider = Make("physics_joint_prismatic_create", {100001, -1, 360, 140, 0, 0, 0, 50, 1, 0, 0, 0, 0});
    const int wheel = Make("physics_joint_wheel_create", {100001, 100003, 420, 140, 0, 0, 0, 0, 0, 4, 0.5, 0});
    EXPECT_GT(slider, 0);
    EXPECT_GT(wheel, 0);
    ExpectInvariant("after the zero axes");
    // Looking once after two seconds is enough: a position that has become NaN does not turn
    // finite again in later steps.
    for (int frame = 0; frame < 120; ++frame) World()->Update(60, false);
    for (int id : {100002, 100003}) {
        const b2Vec2 p = Body(id)->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << id;
        EXPECT_TRUE(std::isfinite(Body(id)->GetAngle())) << id;
    }
    // The anchors, reactions and motor speed are read as well, because a zero axis could spoil a
    // reading while the bodies stay finite.
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7})
        EXPECT_TRUE(std::isfinite(Value(slider, index)) && std::isfinite(Value(wheel, index))) << index;
}

TEST_F(PhysicsJoints, ARoomWithoutAWorld) {
    // The instances exist but there is no world, so nothing is bound. The creators have to notice
    // this before they look for bodies.
    Start(kScene, "false");
    ASSERT_EQ(World(), nullptr);
    constexpr char kNoWorld[] = "The current room does not have a physics world representation";
    EXPECT_EQ(Error([&] { Make("physics_joint_distance_create", {-1, 100001, 0, 0, 0, 0, 0}); }), kNoWorld);
    // With a world, deleting an unknown id is silent. Here the missing world is reported, so that
    // check comes before the search for the id.
    EXPECT_EQ(Error([&] { Call(Inst(100002), "physics_joint_delete", {1}); }), kNoWorld);
}

TEST_F(PhysicsJoints, IdsRiseAcrossRoomsAndAreNeverGivenAgain) {
    StartScene();
    const int first = Make("physics_joint_distance_create", {-1, 100001, 0, 0, 0, 0, 0});
    Call(Inst(100002), "physics_joint_delete", {first});
    EXPECT_EQ(ValueError(first), "A joint does not exist");
    const int second = Make("physics_joint_distance_create", {-1, 100001, 0, 0, 0, 0, 0});
    EXPECT_EQ(second, first + 1) << "the deleted id stays used";
    LeaveRoom();
    // Asked of the registry directly, because the room and its instances are gone and no built-in
    // can be called from them.
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(second), nullptr) << "gone with its world";
    StartScene();
    // A new room does not restart the numbering, so an id kept from an earlier room cannot come to
    // name a different joint.
    EXPECT_EQ(Make("physics_joint_distance_create", {-1, 100001, 0, 0, 0, 0, 0}), second + 1);
}

TEST_F(PhysicsJoints, EveryDestructionGoesThroughTheRegistry) {
    StartScene();
    const auto rod = [&](int a, int b) { return Make("physics_joint_distance_create", {a, b, 0, 0, 0, 0, 0}); };
    // By script.
    const int byScript = rod(100002, 100003);
    Call(Inst(100002), "physics_joint_delete", {byScript});
    EXPECT_EQ(ValueError(byScript), "A joint does not exist");
    ExpectInvariant("script");
    // With an instance's body, by destruction at the next update.
    const int onBall = rod(100002, 100001), other = rod(100003, 100001);
    Inst(100002)->m_Instflags |= INSTANCE_FLAG_MARKED;
    World()->Update(60, false);
    EXPECT_EQ(ValueError(onBall), "A joint does not exist");
    EXPECT_EQ(ValueError(other), "") << "a joint on other bodies stays";
    ExpectInvariant("destroyed instance");
    // With an object change.
    Inst(100003)->ChangeObjectIndex(phystest::OB_LONE);
    EXPECT_EQ(ValueError(other), "A joint does not exist");
    ExpectInvariant("object change");
    // With the world (of a room that is not running).
    Bind(Inst(100003), Circle(Inst(100003), 8, 1));
    // The object change took the body of 100003 along with its joints, which is why the instance
    // is bound again just before this.
    const int withWorld = rod(100003, 100001);
    // Taken before the destruction, because the registry is asked about this world afterwards.
    CPhysicsWorld* world = World();
    // With no running room set, the world is destroyed as that of a room in the background. The
    // pointer is put back straight afterwards, since the rest of the test runs in this room.
    rooms::Run_Room = nullptr;
    m_live->DestroyPhysicsWorld();
    rooms::Run_Room = m_live.get();
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(withWorld), nullptr);
    EXPECT_EQ(CPhysicsJointFactory::CountIn(world), 0);
    // With the room's end.
    LeaveRoom();
    StartScene();
    const int atEnd = rod(100002, 100003);
    world = World();
    LeaveRoom();
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(atEnd), nullptr);
    EXPECT_EQ(CPhysicsJointFactory::CountIn(world), 0);
}

TEST_F(PhysicsJoints, GearsGoBeforeTheirJoints) {
    // Builds a fresh scene for each way of removal and hands the ids back through its references.
    // One hinge and one slider are coupled, so both kinds a gear accepts take part.
    const auto gearScene = [&](int& j1, int& j2, int& gear) {
        LeaveRoom();
        StartScene();
        j1 = Make("physics_joint_revolute_create", {100001, 100002, 360, 140, 0, 0, 0, 0, 0, 0, 0});
        j2 = Make("physics_joint_prismatic_create", {100001, 100003, 420, 140, 0, 1, 0, 0, 0, 0, 0, 0, 0});
        gear = Make("physics_joint_gear_create", {100002, 100003, j1, j2, 1});
        ASSERT_GT(gear, 0);
    };
    int j1, j2, gear;
    // A coupled joint deleted by script.
    gearScene(j1, j2, gear);
    // The library's gear keeps pointers to the two joints it couples, so it has to be destroyed
    // before either of them. Deleting j1 therefore removes the gear as well and leaves j2 alone.
    Call(Inst(100002), "physics_joint_delete", {j1});
    EXPECT_EQ(ValueError(gear), "A joint does not exist");
    EXPECT_EQ(ValueError(j2), "");
    ExpectInvariant("script");
    for (int i = 0; i < 10; ++i) World()->Update(60, false);  // the gear would read a freed joint
    // Its second joint, by script.
    gearScene(j1, j2, gear);
    // The same for the gear's other pointer: a search that looked at the first coupled joint alone
    // would miss this case.
    Call(Inst(100002), "physics_joint_delete", {j2});
    EXPECT_EQ(ValueError(gear), "A joint does not exist");
    EXPECT_EQ(ValueError(j1), "");
    ExpectInvariant("second joint");
    // The ground that both joints hold on to goes: both joints and the gear.
    gearScene(j1, j2, gear);
    // The gear is attached to the two balls and so is not in the ground's own list of joints. It
    // has to be found through j1 and j2, which are.
    Physics_DeleteInstanceObject(Inst(100001));
    for (int id : {j1, j2, gear}) EXPECT_EQ(ValueError(id), "A joint does not exist") << id;
    ExpectInvariant("ground");
    EXPECT_EQ(World()->World()->GetJointCount(), 0);
    // The world, with the gear among its joints.
    gearScene(j1, j2, gear);
    // Tearing the world down removes all three joints in one go, and the gear must still go before
    // the two it points to.
    LeaveRoom();
    EXPECT_EQ(CPhysicsJointFactory::FindJoint(gear), nullptr);
}

TEST_F(PhysicsJoints, AHangingLoadNeverStretchesARopePastItsLength) {
    StartScene();
    // Three times the 10 used in the direct scene, for a harder pull when the rope goes taut.
    World()->SetGravity(0, 30);
    // A rope of 80 pixels, slack at first: the load falls and swings on it.
    const int rope = Make("physics_joint_rope_create", {100001, -1, 300, 100, 360, 140, 80, 0});
    ASSERT_GT(rope, 0);
    const b2Joint* j = CPhysicsJointFactory::FindJoint(rope)->m_pJoint;
    float longest = 0;
    for (int frame = 0; frame < 600; ++frame) {
        World()->Update(60, false);
        // The anchors are in metres, so their distance is divided by the scale to compare it with
        // the rope's 80 pixels.
        longest = std::max(longest, (j->GetAnchorB() - j->GetAnchorA()).Length() / kScale);
    }
    // Without this the upper bound could pass on a rope that never pulled. The anchors start about
    // 72 pixels apart, so reaching 79 means that the load swung out.
    EXPECT_GT(longest, 79) << "it went taut";
    // One part in a hundred is allowed, up to 80.8 pixels, because the solver corrects a stretched
    // rope over its iterations and not exactly.
    EXPECT_LE(longest, 80 * 1.01f);
}

TEST_F(PhysicsJoints, AFreeRodConservesMomentum) {
    StartScene();
    // Gravity would add momentum from outside, and nothing could then be said to be conserved.
    World()->SetGravity(0, 0);
    Make("physics_joint_distance_create", {100002, 100003, 360, 140, 420, 140, 0});
    // Drifting, one end spinning, the rod turning slowly (the library's
    // position correction pulls a turning rod's ends in by the square of
    // their speed each step, which a fast turn would show).
    Body(100002)->SetLinearVelocity(b2Vec2(0.5f, 0.05f));
    Body(100003)->SetLinearVelocity(b2Vec2(0.5f, 0));
    Body(100003)->SetAngularVelocity(2);
    // Sums the linear momentum and the angular momentum about the common centre of mass. That
    // centre drifts, so it is worked out anew on each call, and the sums are in double to keep
    // rounding below the tolerance.
    const auto momentum = [&](double& px, double& py, double& l) {
        px = py = l = 0;
        double m = 0, cx = 0, cy = 0;
        for (int id : {100002, 100003}) {
            m += Body(id)->GetMass();
            cx += Body(id)->GetMass() * double(Body(id)->GetWorldCenter().x);
            cy += Body(id)->GetMass() * double(Body(id)->GetWorldCenter().y);
        }
        cx /= m;
        cy /= m;
        for (int id : {100002, 100003}) {
            const b2Body* b = Body(id);
            const b2Vec2 v = b->GetLinearVelocity(), c = b->GetWorldCenter();
            const double mass = b->GetMass();
            px += mass * v.x;
            py += mass * v.y;
            // The orbital part of each ball plus its own spin. The library gives the inertia about
            // the body's origin, which for these circles is also the centre of mass.
            l += mass * ((c.x - cx) * v.y - (c.y - cy) * v.x) + b->GetInertia() * b->GetAngularVelocity();
        }
    };
    double px0, py0, l0;
    momentum(px0, py0, l0);
    for (int frame = 0; frame < 300; ++frame) World()->Update(60, false);
    double px, py, l;
    momentum(px, py, l);
    // The vertical momentum is small, about 0.1 against 2.0 across, so both components are held to
    // a tolerance taken from the whole.
    const double p0 = std::hypot(px0, py0);
    EXPECT_NEAR(px, px0, 1e-5 * p0);
    EXPECT_NEAR(py, py0, 1e-5 * p0);
    // The spinning ball brings about 1.29 and the other's drift about -0.30, so the total starts
    // near 0.98.
    EXPECT_NEAR(l, l0, 1e-5 * std::fabs(l0));
}
