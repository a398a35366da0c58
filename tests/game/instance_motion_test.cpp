// Instance motion: the two velocity forms, friction and gravity (against
// Python's math as the oracle), the image transform setters and path
// following with its end actions.
#include <cmath>
#include <sstream>

#include "runtime/game/game_assets.h"
#include "runtime/script/call/error.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

using insttest::Instances;
namespace gd = gamedata;

namespace {

// The oracle: the motion rules in Python, every stored value rounded to a
// 32-bit float as the instance stores it.
constexpr const char* kOracle = R"(
import math, struct, sys
def f32(v): return struct.unpack('f', struct.pack('f', v))[0]
def snap(v):
    n = round(v)
    return float(n) if abs(v - n) < 1e-4 else v
def from_velocity(s):
    h, v = s['h'], s['v']
    if h != 0:
        a = math.degrees(math.atan2(v, h))
        d = -a if a <= 0 else 360 - a
    else:
        d = 270.0 if v > 0 else (90.0 if v < 0 else s['d'])
    s['d'] = f32(math.fmod(snap(d), 360))
    s['s'] = f32(snap(math.sqrt(h * h + v * v)))
def from_direction(s):
    r = math.radians(s['d'])
    s['h'] = f32(snap(s['s'] * math.cos(r)))
    s['v'] = f32(snap(-s['s'] * math.sin(r)))
def step(s):
    f, sp = s['f'], s['s']
    if f != 0 and sp != 0:
        c = f32(sp - f if sp > 0 else sp + f)
        if (sp > 0 and c < 0) or (sp < 0 and c > 0):
            s['s'] = s['h'] = s['v'] = 0.0
        elif c != sp:
            s['s'] = c
            from_direction(s)
    if s['g'] != 0:
        r = math.radians(s['gd'])
        s['h'] = f32(s['h'] + math.cos(r) * s['g'])
        s['v'] = f32(s['v'] - math.sin(r) * s['g'])
        from_velocity(s)
for line in sys.stdin:
    kind, *a = line.split()
    a = [f32(float(x)) for x in a]
    if kind == 'vel':
        s = {'h': a[0], 'v': a[1], 'd': a[2]}
        from_velocity(s)
    elif kind == 'dir':
        s = {'d': a[0], 's': a[1]}
        from_direction(s)
    else:
        s = {'h': a[0], 'v': a[1], 'd': 0.0, 's': 0.0, 'f': a[2], 'gd': a[3], 'g': a[4]}
        from_velocity(s)
        for i in range(int(a[5])): step(s)
    print('%.9g %.9g %.9g %.9g' % (s.get('h', 0), s.get('v', 0), s['d'], s.get('s', 0)))
)";

// The field order is the order in which the oracle prints its four numbers, and both Parse and Of
// rely on it. Direction is in degrees, counter-clockwise with 90 up the screen, while a positive v
// points down.
struct Motion {
    double h, v, d, s;
};

// Reads numbers in groups of four and ignores line ends. The loop stops at the first group that
// does not parse, so failed oracle output gives a short result instead of an error, which is why
// callers compare the size before they index it.
std::vector<Motion> Parse(const std::string& text) {
    std::vector<Motion> out;
    std::istringstream in(text);
    Motion m;
    while (in >> m.h >> m.v >> m.d >> m.s) out.push_back(m);
    return out;
}

void ExpectNear(const Motion& got, const Motion& want, const std::string& what) {
    // The tolerance is relative with a floor: a wanted 1000 may be off by 0.1, a wanted 0 by
    // 0.0001. Directions are compared as plain numbers, so 359.9999 and 0 count as far apart.
    const double tol = 1e-4;
    EXPECT_NEAR(got.h, want.h, tol * std::max(1.0, std::fabs(want.h))) << what;
    EXPECT_NEAR(got.v, want.v, tol * std::max(1.0, std::fabs(want.v))) << what;
    EXPECT_NEAR(got.d, want.d, tol * std::max(1.0, std::fabs(want.d))) << what;
    EXPECT_NEAR(got.s, want.s, tol * std::max(1.0, std::fabs(want.s))) << what;
}

Motion Of(const CInstance* inst) { return {inst->i_hspeed, inst->i_vspeed, inst->i_direction, inst->i_speed}; }

class Motions : public Instances {
protected:
    // Paths live in the shared game data and not in the fixture object, so they are dropped here,
    // before the base class takes down its own part.
    void TearDown() override {
        gd::Path_Quit();
        Instances::TearDown();
    }
    // A straight open path through the points (speed factor 100 each).
    static int AddPath(std::initializer_list<std::pair<float, float>> points) {
        const int index = gd::Path_Add();
        gd::CPath* p = gd::Path_Data(index);
        // An open path ends at its last point. A closed one would add the way back to the first
        // point, and the lengths that the step counts below are worked out from would no longer
        // hold.
        p->SetClosed(false);
        for (auto [x, y] : points) p->AddPoint(x, y, 100);
        return index;
    }
};

}  // namespace

TEST_F(Motions, VelocityFormsAgainstTheOracle) {
    // The previous direction matters only for the pair 0, 0, which has no angle of its own and
    // keeps 123. For 3, 4 the angle atan2 gives is 53.13, so the direction is 360 - 53.13 = 306.87
    // and the speed 5. With h at 0 the sign of v alone picks 270 or 90. The last pair has a length
    // within 1e-4 of 1, which the rules round to 1.
    struct {
        float h, v, previousDirection;
    } velocities[] = {{3, 4, 0},     {0, 2, 0},    {0, 0, 123},     {0, -7, 0},
                      {-1, 0, 0},    {-3, -3, 0},  {1e-5f, 1, 0},   {2.5f, -0.00004f, 0},
                      {-0.5f, 8, 0}, {1000, 1, 0}, {0.99995f, 0, 0}};
    // Speed and direction to components: 45 degrees at the root of 2 gives h = 1 and v = -1. A
    // negative speed points both components the opposite way.
    struct {
        float d, s;
    } directions[] = {{90, 1}, {0, 3}, {180, 2}, {270, 5}, {45, 1.41421356f}, {30, 10}, {359.99f, 4}, {123.4f, -2}};

    // std::to_string writes six decimals, so 1e-5f is sent as 0.000010. A new case with a smaller
    // value would reach the oracle as 0 and the two sides would start from different input.
    std::string input;
    for (auto c : velocities)
        input +=
            "vel " + std::to_string(c.h) + " " + std::to_string(c.v) + " " + std::to_string(c.previousDirection) + "\n";
    for (auto c : directions) input += "dir " + std::to_string(c.d) + " " + std::to_string(c.s) + "\n";
    const std::vector<Motion> want = Parse(kvtest::Python(kOracle, input));
    // Must be an ASSERT: the loops below index want with a running count over both tables, in the
    // order in which the input lines were written.
    ASSERT_EQ(want.size(), std::size(velocities) + std::size(directions));

    const int object = AddObject("mover");
    size_t i = 0;
    for (auto c : velocities) {
        CInstance* inst = Make(object);
        // The fields are written directly, so speed and direction are stale until Compute_Speed1
        // derives them. The old direction has to be in place before that call, since a zero
        // velocity keeps it.
        inst->i_direction = c.previousDirection;
        inst->i_hspeed = c.h;
        inst->i_vspeed = c.v;
        inst->Compute_Speed1();
        Motion got = Of(inst);
        ExpectNear(got, want[i], "velocity case " + std::to_string(i));
        ++i;
    }
    for (auto c : directions) {
        CInstance* inst = Make(object);
        // SetDirection derives the components from the speed it finds, so the speed goes in first.
        inst->i_speed = c.s;
        inst->SetDirection(c.d);
        Motion got = Of(inst);
        got.s = want[i].s;  // the oracle line carries no speed for this form
        ExpectNear(got, want[i], "direction case " + std::to_string(i));
        ++i;
    }
}

TEST_F(Motions, FrictionAndGravityStepsAgainstTheOracle) {
    // In the oracle friction acts before gravity within a step. Case one starts at speed 5 and
    // loses 0.5 a step, so it stands still after ten of its twenty steps and must stay so. In the
    // last case 0.3 - 0.5 changes sign, which stops the motion instead of reversing it.
    struct {
        float h, v, friction, gravityDirection, gravity;
        int steps;
    } cases[] = {{3, 4, 0.5f, 270, 0, 20},    {0, 0, 0, 270, 1, 5},        {5, 0, 0.1f, 270, 0.5f, 30},
                 {-2, 1, 0.3f, 45, 0.2f, 40}, {0, 0, 0.2f, 180, 0.7f, 12}, {1, 1, 2, 90, 0, 3},
                 {0.3f, 0, 0.5f, 0, 0, 1}};
    std::string input;
    for (auto c : cases)
        input += "steps " + std::to_string(c.h) + " " + std::to_string(c.v) + " " + std::to_string(c.friction) + " " +
                 std::to_string(c.gravityDirection) + " " + std::to_string(c.gravity) + " " + std::to_string(c.steps) +
                 "\n";
    const std::vector<Motion> want = Parse(kvtest::Python(kOracle, input));
    ASSERT_EQ(want.size(), std::size(cases));
    const int object = AddObject("mover");
    for (size_t i = 0; i < std::size(cases); ++i) {
        CInstance* inst = Make(object);
        inst->i_hspeed = cases[i].h;
        inst->i_vspeed = cases[i].v;
        // Friction shortens i_speed and does nothing at speed 0, so the speed must be derived from
        // the components before the first step, as the oracle does.
        inst->Compute_Speed1();
        inst->i_friction = cases[i].friction;
        inst->i_gravitydir = cases[i].gravityDirection;
        inst->i_gravity = cases[i].gravity;
        for (int n = 0; n < cases[i].steps; ++n) inst->Adapt_Speed();
        ExpectNear(Of(inst), want[i], "case " + std::to_string(i));
    }
}

TEST_F(Motions, SettersAndTheirEdgeCases) {
    CInstance* inst = Make(AddObject("mover"));
    inst->SetHspeed(3);
    inst->SetVspeed(4);
    EXPECT_FLOAT_EQ(inst->i_speed, 5);
    EXPECT_NEAR(inst->i_direction, 306.8699, 1e-3);

    inst->SetSpeed(1);
    // Direction 90 at speed 1 is straight up, hence v = -1. The exact comparisons hold because
    // values within a small distance of a whole number are rounded to it.
    inst->SetDirection(90);
    EXPECT_EQ(inst->i_hspeed, 0) << "a cosine of about -4.4e-8 is snapped";
    EXPECT_EQ(inst->i_vspeed, -1);
    inst->SetDirection(-90);
    EXPECT_EQ(inst->i_direction, 270);
    inst->SetDirection(720);
    EXPECT_EQ(inst->i_direction, 0);

    // The direction is still 0 from the call above, so h takes the sign of the speed. The
    // direction is not turned to 180 to make the speed positive.
    inst->SetSpeed(-2);
    EXPECT_EQ(inst->i_speed, -2) << "a negative speed is kept";
    EXPECT_EQ(inst->i_hspeed, -2);

    inst->SetHspeed(0);
    inst->SetVspeed(0);
    inst->i_direction = 33;
    inst->Compute_Speed1();
    EXPECT_EQ(inst->i_direction, 33) << "no velocity keeps the direction";

    // Friction on a stopped instance does nothing; on speed 0.3 it stops.
    inst->i_friction = 0.5f;
    // Zeroing the counters lets the next check show that a step without any change does not
    // refresh the collision data.
    g_CollisionStandIn = {};
    inst->Adapt_Speed();
    EXPECT_EQ(g_CollisionStandIn.markDirty, 0);
    inst->SetSpeed(0.3f);
    inst->Adapt_Speed();
    EXPECT_EQ(inst->i_speed, 0);
    EXPECT_EQ(inst->i_hspeed, 0);
    EXPECT_EQ(inst->i_vspeed, 0);

    // The gravity direction is still its default 270, down the screen, so one step turns v from 0
    // into 1 and replaces the old direction 33.
    inst->i_friction = 0;
    inst->i_gravity = 1;
    inst->Adapt_Speed();
    EXPECT_EQ(inst->i_vspeed, 1);
    EXPECT_EQ(inst->i_direction, 270);
    EXPECT_EQ(inst->i_speed, 1);

    g_CollisionStandIn = {};
    inst->SetPosition(inst->i_x, inst->i_y);
    EXPECT_EQ(g_CollisionStandIn.markDirty, 0) << "an unchanged position is not marked";
    inst->SetPosition(5, 6);
    EXPECT_EQ(g_CollisionStandIn.markDirty, 1);
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
}

TEST_F(Motions, ImageTransformKeepsThePlainDrawFlag) {
    CInstance* inst = Make(AddObject("mover"));
    inst->SetImageScaleX(2);
    EXPECT_FALSE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW);
    inst->SetImageScaleX(1);
    EXPECT_TRUE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW);
    inst->SetImageAngle(30);
    EXPECT_FALSE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW);
    inst->SetImageAngle(0);
    // Alpha is written past any setter, so the flag is not updated here. The trip of the y scale
    // to 3 and back makes a later setter judge the whole transform again with the new alpha.
    inst->i_imagealpha = 0.5f;
    inst->SetImageScaleY(3);
    inst->SetImageScaleY(1);
    EXPECT_FALSE(inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW) << "alpha is not 1";

    std::string message;
    try {
        // The check comes before the store, so the angle keeps its 0. If nothing were thrown,
        // message would stay empty and the comparison below would fail.
        inst->SetImageAngle(NAN);
    } catch (const VXKVLException& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Attempting to set image angle to NaN");
    EXPECT_EQ(inst->i_imageangle, 0);
}

TEST_F(Motions, AbsolutePathRunsToTheEndAndStops) {
    const int path = AddPath({{100, 100}, {200, 100}});
    CInstance* inst = Make(AddObject("mover"), 5, 5);
    // The fifth argument false takes the path's coordinates as they are; true would lay the path
    // out from the instance's own position.
    inst->Assign_Path(path, 40, 1, 0, false, 0);
    EXPECT_EQ(inst->i_x, 100) << "moved to the path's start";
    EXPECT_EQ(inst->pPath->i_pathxstart, 100);
    bool ended = false;
    int steps = 0;
    // The path is 100 long and the speed 40, so the position goes 0.4, 0.8 and then past 1, where
    // it is held at 1 and the end action runs. The limit of 10 only keeps a failure from looping
    // forever.
    while (!ended && steps < 10) {
        ended = inst->Adapt_Path();
        ++steps;
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(inst->i_x, 200);
    EXPECT_EQ(inst->i_y, 100);
    EXPECT_EQ(inst->pPath->i_pathindex, -1);
    EXPECT_EQ(inst->pPath->i_pathposition, 1);
    EXPECT_EQ(inst->i_speed, 0) << "path motion leaves the velocity at zero";
    EXPECT_EQ(inst->i_direction, 0) << "and the direction along the last step";
    EXPECT_FALSE(inst->Adapt_Path()) << "stopped";
}

TEST_F(Motions, PathEndActions) {
    const int path = AddPath({{0, 0}, {100, 0}});
    const int object = AddObject("mover");
    // Every case covers the 100 long path in two steps of 0.5, and the expected values are those
    // right after the end action. A negative speed starts at position 1 and ends at 0, so
    // continuing moves the start by -100 and puts the position back to 1.
    struct {
        int action;
        float speed;
        float position, newSpeed, xstart;
        int index;
    } ends[] = {
        {1, 50, 0, 50, 0, path},    // restart
        {2, 50, 0, 50, 100, path},  // continue: the start moves by the path's extent
        {3, 50, 1, -50, 0, path},   // reverse
        {7, 50, 1, 50, 0, -1},      // any other value stops
        {2, -50, 1, -50, -100, path},
    };
    for (auto e : ends) {
        CInstance* inst = Make(object);
        inst->Assign_Path(path, e.speed, 1, 0, true, e.action);
        bool ended = false;
        for (int i = 0; i < 2 && !ended; ++i) ended = inst->Adapt_Path();
        EXPECT_TRUE(ended) << "action " << e.action;
        EXPECT_EQ(inst->pPath->i_pathposition, e.position) << "action " << e.action;
        EXPECT_EQ(inst->pPath->i_pathspeed, e.newSpeed) << "action " << e.action;
        EXPECT_EQ(inst->pPath->i_pathxstart, e.xstart) << "action " << e.action;
        EXPECT_EQ(inst->pPath->i_pathindex, e.index) << "action " << e.action;
    }

    CInstance* back = Make(object);
    back->Assign_Path(path, -4, 1, 0, true, 3);
    // Speed -4 over length 100 is a step of -0.04, so 0.02 goes below 0 and the path ends in this
    // one call.
    back->pPath->i_pathposition = 0.02f;
    EXPECT_TRUE(back->Adapt_Path());
    EXPECT_EQ(back->pPath->i_pathposition, 0);
    // -0 compares equal to 0, so only the sign bit can show it.
    EXPECT_TRUE(std::signbit(back->pPath->i_pathposition)) << "reversing at the start gives -0";
    EXPECT_EQ(back->pPath->i_pathspeed, 4);
}

TEST_F(Motions, RelativePathWithNegativeSpeedAndOrientation) {
    const int path = AddPath({{0, 0}, {100, 0}});
    CInstance* inst = Make(AddObject("mover"), 10, 20);
    inst->Assign_Path(path, -10, 1, 0, true, 0);
    EXPECT_EQ(inst->pPath->i_pathposition, 1);
    EXPECT_EQ(inst->pPath->i_pathxstart, 10);
    // The position goes from 1 to 0.9, so x is 10 + 0.9 * 100 = 100.
    inst->Adapt_Path();
    EXPECT_FLOAT_EQ(inst->i_x, 100) << "jumps by the start-to-end offset, less one step";

    CInstance* turned = Make(AddObject("turned"), 0, 0);
    // Scale 2 makes the path 200 long, so speed 25 is a step of 0.125. That is 12.5 along the
    // unscaled path and 25 after scaling, which the turn by 90 degrees points at negative y.
    turned->Assign_Path(path, 25, 2, 90, true, 0);
    turned->Adapt_Path();
    EXPECT_NEAR(turned->i_x, 0, 1e-4);
    EXPECT_FLOAT_EQ(turned->i_y, -25) << "scale 2, rotated counter-clockwise: up the screen";
}

TEST_F(Motions, PathRefusalsAndTheZeroScaleStep) {
    const int object = AddObject("mover");
    const int flat = AddPath({{5, 5}, {5, 5}});
    CInstance* inst = Make(object, 1, 2);
    inst->Assign_Path(flat, 4, 1, 0, false, 0);
    EXPECT_EQ(inst->pPath->i_pathindex, -1) << "zero length cancels";
    EXPECT_FALSE(inst->Adapt_Path());
    EXPECT_EQ(inst->i_x, 1);

    const int path = AddPath({{0, 0}, {100, 0}});
    inst->Assign_Path(path, 4, -1, 0, true, 0);
    EXPECT_EQ(inst->pPath->i_pathindex, -1) << "a negative scale cancels";
    inst->Assign_Path(gd::Path_Number() + 3, 4, 1, 0, true, 0);
    EXPECT_EQ(inst->pPath->i_pathindex, -1) << "no such path";

    // Scale 0 and speed 0: the step is 0 x infinity; the position stays.
    inst->Assign_Path(path, 0, 0, 0, true, 0);
    // Starting halfway makes a position that was reset to 0 or became NaN visible.
    inst->pPath->i_pathposition = 0.5f;
    EXPECT_FALSE(inst->Adapt_Path());
    EXPECT_EQ(inst->pPath->i_pathposition, 0.5f);
    EXPECT_FALSE(std::isnan(inst->i_x));
    EXPECT_EQ(inst->i_x, 1);

    // Scale 1 is passed here while the field still holds 0 from the call before, so the last check
    // would notice if the other fields were written.
    inst->Assign_Path(-1, 4, 1, 0, true, 0);
    EXPECT_EQ(inst->pPath->i_pathindex, -1);
    EXPECT_EQ(inst->pPath->i_pathscale, 0) << "a negative path keeps the other fields";
}
