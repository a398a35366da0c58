// Instance bounding boxes (against Python's math as the oracle) and the
// point, rectangle, ellipse, line and instance tests for every mask kind in
// both collision modes.
#include <cmath>
#include <sstream>

#include "runtime/script/call/error.h"
#include "tests/support/instance_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

using insttest::Instances;
namespace gd = gamedata;

namespace {

constexpr const char* kBoxOracle = R"(
import math, struct, sys
def f32(v): return struct.unpack('f', struct.pack('f', v))[0]
def rnd(v): return float(round(v))  # half to even
for line in sys.stdin:
    bl, bt, br, bb, ox, oy, sx, sy, ang, x, y, compat = [f32(float(v)) for v in line.split()]
    if ang != 0:
        L = (min(bl, br) - ox) * sx; R = (max(bl, br) - ox + 1) * sx
        T = (min(bt, bb) - oy) * sy; B = (max(bt, bb) - oy + 1) * sy
        c = math.cos(math.radians(ang)); s = math.sin(math.radians(ang))
        l = min(L * c, R * c) + x + min(T * s, B * s); r = max(L * c, R * c) + x + max(T * s, B * s)
        t = min(T * c, B * c) + y - max(L * s, R * s); b = max(T * c, B * c) + y - min(L * s, R * s)
        if compat: l, r, t, b = rnd(l), rnd(r) - 1, rnd(t), rnd(b) - 1
    else:
        l = (bl - ox) * sx + x; r = (br - bl + 1) * sx + l
        t = (bt - oy) * sy + y; b = (bb - bt + 1) * sy + t
        if compat: l, r, t, b = rnd(l), rnd(r), rnd(t), rnd(b)
        if l > r: l, r = r, l
        if t > b: t, b = b, t
        if compat: r -= 1; b -= 1
    print('%.9g %.9g %.9g %.9g' % (f32(l), f32(t), f32(r), f32(b)))
)";

// The mode is a global that is read when a box is computed and when a test runs, so each test that
// depends on it must set it, and boxes computed earlier must be computed again after a switch.
class Boxes : public Instances {
protected:
    void Compat(bool on) { g_Collision_Compatibility_Mode = on; }
    // A 16 x 16 sprite (box 0..15) of the mask kind, origin 0, and an
    // instance of an object using it at (x, y).
    CInstance* Square(int kind, float x, float y, int frames = 1) {
        // Each call adds its own sprite and object, so changing the mask or bounds of one square
        // leaves the others alone. Passing 0 frames gives a sprite that has bounds but no image.
        const int sprite = AddSprite(0, 0, 15, 15, 0, 0, kind, frames);
        return Make(AddObject("square", gd::OBJECT_FLAG_VISIBLE, sprite), x, y);
    }
};

SInstanceBBox Box(CInstance* inst) {
    // Goes through the dirty flag: a box that is not marked is returned as it was. Tests that
    // write instance fields directly must therefore set the flag or call Compute_BoundingBox
    // themselves.
    inst->Maybe_Compute_BoundingBox(true);
    return inst->i_bbox;
}

}  // namespace

TEST_F(Boxes, BoxesAgainstTheOracle) {
    // The rows mix fractional positions, offset origins, mirroring and rotation. With scale -1 the
    // fourth row gives left 8 + 50 = 58 and right 58 - 16 = 42, which have to be swapped into 42
    // to 58.
    struct {
        float bl, bt, br, bb;
        int ox, oy;
        float sx, sy, angle, x, y;
    } cases[] = {
        {0, 0, 15, 15, 0, 0, 1, 1, 0, 100, 50},
        {2, 3, 12, 9, 8, 8, 1, 1, 0, 10.25f, -4.5f},
        {0, 0, 15, 15, 8, 8, 2.5f, 0.5f, 0, 7, 7},
        {0, 0, 15, 15, 8, 8, -1, 1, 0, 50, 50},
        {0, 0, 15, 7, 0, 0, 1, 1, 90, 0, 0},
        {0, 0, 31, 15, 16, 8, 1, 1, 45, 200, 120},
        {4, 4, 11, 11, 8, 8, 1.5f, -2, 30, -3, 9},
        {0, 0, 15, 15, 0, 0, 1, 1, 180, 0.5f, 0.5f},
        {1, 2, 3, 4, 0, 0, 0.25f, 3, 300, 1000.7f, -1000.2f},
        {0, 0, 0, 0, 0, 0, 1, 1, 0, 3.5f, 2.5f},
    };
    std::string input;
    // The questions for both modes are collected first, so Python is started once. Answers are
    // matched by position alone, so this loop order must stay the same as in the checking loop
    // below.
    for (int compat = 0; compat < 2; ++compat)
        for (auto c : cases) {
            std::ostringstream line;
            line << c.bl << " " << c.bt << " " << c.br << " " << c.bb << " " << c.ox << " " << c.oy << " " << c.sx
                 << " " << c.sy << " " << c.angle << " " << c.x << " " << c.y << " " << compat << "\n";
            input += line.str();
        }
    std::istringstream want(kvtest::Python(kBoxOracle, input));
    for (int compat = 0; compat < 2; ++compat) {
        Compat(compat != 0);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const int sprite = AddSprite(c.bl, c.bt, c.br, c.bb, c.ox, c.oy);
            CInstance* inst = Make(AddObject("o", 0, sprite), c.x, c.y);
            // The fields are written without the setters, which is why the box is computed by a
            // direct call and not through the dirty flag.
            inst->i_imagescalex = c.sx;
            inst->i_imagescaley = c.sy;
            inst->i_imageangle = c.angle;
            inst->Compute_BoundingBox(false);
            double l, t, r, b;
            // A missing or unreadable answer ends the test here; otherwise later cases would be
            // compared with numbers that do not belong to them.
            ASSERT_TRUE(want >> l >> t >> r >> b);
            const std::string what = "case " + std::to_string(i) + (compat ? " compatible" : "");
            // The tolerance covers different orders of float and double steps. Near 1000 a float
            // can only move by about 0.00006, well below it.
            EXPECT_NEAR(inst->i_bbox.left, l, 1e-3) << what;
            EXPECT_NEAR(inst->i_bbox.top, t, 1e-3) << what;
            EXPECT_NEAR(inst->i_bbox.right, r, 1e-3) << what;
            EXPECT_NEAR(inst->i_bbox.bottom, b, 1e-3) << what;
        }
    }
}

TEST_F(Boxes, PixelConventionsOfBothModes) {
    CInstance* inst = Square(0, 100, 50);
    SInstanceBBox b = Box(inst);
    // In the current mode right and bottom are exclusive: 100 + 16 = 116 and 50 + 16 = 66.
    EXPECT_EQ((std::vector<float>{b.left, b.top, b.right, b.bottom}), (std::vector<float>{100, 50, 116, 66}));
    EXPECT_FALSE(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_EQ(g_CollisionStandIn.update, 1);
    EXPECT_EQ(g_CollisionStandIn.lastPrevious.right, 0) << "the tree moves it from the previous box";
    EXPECT_FALSE(inst->Collision_Point(116, 50, false));
    EXPECT_TRUE(inst->Collision_Point(115.9f, 65.9f, false));
    // Column centres lie at x.5, and 110 to 110.2 does not reach 110.5.
    EXPECT_FALSE(inst->Collision_Rectangle(110, 60, 110.2f, 60.2f, false)) << "no pixel centre covered";
    // The rows do cover the centre 60.5, but the columns, given right to left, cover none. Both
    // directions are needed for a hit.
    EXPECT_TRUE(inst->Collision_Rectangle(110.2f, 60.2f, 110, 60.6f, false) == false);
    // Reaches just past the centre (100.5, 50.5) of the first pixel, which is enough.
    EXPECT_TRUE(inst->Collision_Rectangle(90, 40, 100.6f, 50.6f, false));
    EXPECT_FALSE(inst->Collision_Line(0, 0, 200, 0, false)) << "both ends above the top";
    EXPECT_TRUE(inst->Collision_Line(0, 60, 200, 60, false));
    EXPECT_FALSE(inst->Collision_Line(0, 66, 200, 66, false)) << "the bottom edge is exclusive";
    CInstance* right = Square(0, 116, 50);
    // The overlap runs from 115.6 to 116 and so misses the last column's centre at 115.5.
    CInstance* near = Square(0, 115.6f, 50);
    CInstance* overlapping = Square(0, 108, 58);
    EXPECT_FALSE(inst->Collision_Instance(right, true));
    EXPECT_FALSE(inst->Collision_Instance(near, true)) << "the overlap covers no pixel centre";
    EXPECT_TRUE(inst->Collision_Instance(overlapping, true));
    EXPECT_FALSE(inst->Collision_Instance(inst, true)) << "never with itself";

    Compat(true);
    // Switching the mode does not touch stored boxes, so all four are computed again before they
    // are compared.
    for (CInstance* i : {inst, right, near, overlapping}) i->Compute_BoundingBox(true);
    b = inst->i_bbox;
    EXPECT_EQ((std::vector<float>{b.left, b.top, b.right, b.bottom}), (std::vector<float>{100, 50, 115, 65}));
    EXPECT_FALSE(inst->Collision_Point(116, 50, false));
    // The stored right edge is now 115, but it names the last pixel covered, so the test still
    // reaches up to 116.
    EXPECT_TRUE(inst->Collision_Point(115.9f, 65.9f, false));
    EXPECT_TRUE(inst->Collision_Rectangle(110, 60, 110.2f, 60.2f, false)) << "compatibility mode: any overlap";
    EXPECT_FALSE(inst->Collision_Line(0, 66, 200, 66, false));
    // 65.5 lies beyond the stored bottom of 65 but within that last row.
    EXPECT_TRUE(inst->Collision_Line(0, 65.5f, 200, 65.5f, false));
    EXPECT_FALSE(inst->Collision_Instance(right, true));
    EXPECT_FALSE(inst->Collision_Instance(near, true)) << "115.6 rounds to 116";
    EXPECT_TRUE(inst->Collision_Instance(overlapping, true));
}

TEST_F(Boxes, RotatedBoxesAndInvalidBounds) {
    // The bounds span 16 by 8 pixels. Turned by 90 degrees around the origin, the width points
    // upwards: x runs from 0 to 8 and y from -16 to 0.
    const int sprite = AddSprite(0, 0, 15, 7);
    const int bar = AddObject("bar", 0, sprite);
    CInstance* inst = Make(bar);
    inst->SetImageAngle(90);
    SInstanceBBox b = Box(inst);
    EXPECT_NEAR(b.left, 0, 1e-4);
    EXPECT_NEAR(b.right, 8, 1e-4);
    EXPECT_NEAR(b.top, -16, 1e-4);
    EXPECT_NEAR(b.bottom, 0, 1e-4);

    inst->i_imageangle = NAN;  // rotated, and the box is not finite
    // The direct write to the angle above does not mark the box as outdated, so the flag is set by
    // hand.
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    std::string message;
    // If nothing is thrown, message stays empty and the prefix check below fails, so a missing
    // error is noticed too.
    try {
        inst->Compute_BoundingBox(true);
    } catch (const VXKVLException& e) {
        message = e.Message();
    }
    // The object's index follows the loader's dummy object.
    EXPECT_EQ(message.rfind("Attempting to set Instance id 100001 with Object Index " + std::to_string(bar) +
                                " (bar) with invalid bound top",
                            0),
              0u)
        << message;

    // Without an object the message gives index 0 and no name in brackets. The sprite is set by
    // hand because there is no object to supply one.
    CInstance* bare = Make(-1, 4, 5);
    bare->i_spriteindex = sprite;
    bare->i_imageangle = INFINITY;
    message.clear();
    // Taken before the failing call, to show that the error is raised before the collision tree
    // hears of the box.
    const int updates = g_CollisionStandIn.update;
    try {
        bare->Compute_BoundingBox(true);
    } catch (const VXKVLException& e) {
        message = e.Message();
    }
    EXPECT_EQ(message.rfind("Attempting to set Instance id 100002 with Object Index 0 with invalid bound", 0), 0u)
        << message;
    EXPECT_EQ(g_CollisionStandIn.update, updates) << "the tree is not updated";
}

TEST_F(Boxes, MissingSpritesAndGoneInstancesNeverHit) {
    CInstance* none = Make(AddObject("none"), 30, 40);
    SInstanceBBox b = Box(none);
    // Without a sprite the box shrinks to the instance's position and has no area, so even that
    // very point misses.
    EXPECT_EQ((std::vector<float>{b.left, b.top, b.right, b.bottom}), (std::vector<float>{30, 40, 30, 40}));
    EXPECT_FALSE(none->Collision_Point(30, 40, false));

    CInstance* frameless = Square(0, 0, 0, 0);
    EXPECT_FALSE(frameless->Collision_Point(3, 3, false)) << "a sprite without frames";
    EXPECT_FALSE(frameless->Collision_Rectangle(0, 0, 10, 10, false));

    CInstance* inst = Square(0, 0, 0);
    CInstance* other = Square(0, 4, 4);
    for (uint32_t gone : {INSTANCE_FLAG_MARKED, INSTANCE_FLAG_ROLLBACK_DESTROY}) {
        // One flag is set at a time and cleared at the end of the round, so each is shown to be
        // enough by itself.
        inst->m_Instflags |= gone;
        EXPECT_FALSE(inst->Collision_Point(3, 3, false));
        EXPECT_FALSE(inst->Collision_Rectangle(0, 0, 10, 10, false));
        EXPECT_FALSE(inst->Collision_Ellipse(0, 0, 10, 10, false));
        EXPECT_FALSE(inst->Collision_Line(0, 0, 10, 10, false));
        EXPECT_FALSE(inst->Collision_Instance(other, true));
        // The pair is asked from both sides, since the flag may sit on the calling instance or on
        // the one passed in.
        EXPECT_FALSE(other->Collision_Instance(inst, true));
        inst->m_Instflags &= ~gone;
    }
    // The same pair hits once the flags are cleared, which shows that the misses came from them
    // and not from the positions.
    EXPECT_TRUE(inst->Collision_Instance(other, true));
}

// Every mask kind in both modes: which test decides. The instance is a
// 16 x 16 square at (100.7, 50.2) turned by 45 degrees; (x0, y0) lies in
// its box but outside the turned square. Its sprite has no mask: the precise
// tests count the whole box.
TEST_F(Boxes, EveryMaskKindInBothModes) {
    for (int compat = 0; compat < 2; ++compat) {
        Compat(compat != 0);
        for (int kind = 0; kind < 4; ++kind) {
            const std::string what = "kind " + std::to_string(kind) + (compat ? " compatible" : "");
            CInstance* inst = Square(kind, 100.7f, 50.2f);
            inst->SetImageAngle(45);
            const SInstanceBBox b = Box(inst);
            // The turned square is a diamond with half-diagonal 8 * sqrt(2) = 11.3, so its box
            // runs from 100.7 to 123.3 across and from 38.9 to 61.5 down. The corner point, about
            // (101.2, 39.4), is in the box but far from the diamond.
            const float cornerX = b.left + 0.5f, cornerY = b.top + 0.5f;  // outside the turned square
            const float centreX = 100.7f + 11.3f, centreY = 50.2f;        // inside it
            EXPECT_EQ((inst->m_Instflags & INSTANCE_FLAG_PRECISE) != 0, kind == 1) << what;

            // With the last argument false the box decides for kinds 0, 1 and 3, so the corner
            // hits. Kind 2 is tested against the turned shape and misses.
            EXPECT_EQ(inst->Collision_Point(cornerX, cornerY, false), kind != 2) << what;
            EXPECT_TRUE(inst->Collision_Point(centreX, centreY, false)) << what;
            EXPECT_TRUE(inst->Collision_Point(centreX, centreY, true)) << what;
            EXPECT_EQ(inst->Collision_Rectangle(b.left, b.top, b.left + 2, b.top + 2, false), kind != 2) << what;
            EXPECT_TRUE(inst->Collision_Rectangle(centreX - 1, centreY - 1, centreX + 1, centreY + 1, true)) << what;
            EXPECT_EQ(inst->Collision_Ellipse(b.left - 1, b.top - 1, cornerX + 1, cornerY + 1, false), kind != 2)
                << what;
            EXPECT_TRUE(inst->Collision_Ellipse(centreX - 3, centreY - 3, centreX + 3, centreY + 3, true)) << what;
            // The short line cuts across the box's top left corner and stays outside the diamond.
            EXPECT_EQ(inst->Collision_Line(b.left, b.top + 2, b.left + 2, b.top, false), kind != 2) << what;
            EXPECT_TRUE(inst->Collision_Line(centreX - 2, centreY, centreX + 2, centreY, true)) << what;

            // A small square whose box touches only the turned square's corner
            // region: the rotated precise pair is rejected by separating axes.
            CInstance* dot = Square(0, cornerX - 1.5f, cornerY - 1.5f);
            // 16 * 0.125 makes a square of 2 x 2 pixels reaching one pixel into the box. The
            // scales are written directly, so the box has to be computed again below.
            dot->i_imagescalex = dot->i_imagescaley = 0.125f;
            dot->Compute_BoundingBox(true);
            // Kind 1 misses here although it hit in the corner checks above: those passed false
            // and used the box, while this call asks for the precise test.
            EXPECT_EQ(inst->Collision_Instance(dot, true), kind != 2 && kind != 1) << what;
            CInstance* middle = Square(0, centreX - 1, centreY - 1);
            EXPECT_TRUE(inst->Collision_Instance(middle, true)) << what;
        }
    }
}

// The precise queries read the mask: a square whose frame 2 has only its
// left half (columns 0..7) solid and whose other frames are empty.
TEST_F(Boxes, PreciseQueriesReadTheMaskOfTheFrame) {
    for (int compat = 0; compat < 2; ++compat) {
        Compat(compat != 0);
        const std::string what = compat ? "compatible" : "current";
        CInstance* inst = Square(1, 100, 50, 3);
        // The function receives frame, column and row and returns whether that pixel is solid.
        // Columns 0 to 7 correspond to x from 100 up to 108 in the room.
        testsprites::Masks(*Sprite_Data(inst->i_spriteindex), [](int f, int x, int) { return f == 2 && x < 8; });
        // The fraction of the image index is dropped, not rounded, so 2.7 still selects frame 2.
        inst->i_imageindex = 2.7f;  // frame 2
        EXPECT_TRUE(inst->Collision_Point(104.5f, 55.5f, true)) << what;
        EXPECT_FALSE(inst->Collision_Point(112.5f, 55.5f, true)) << what;
        EXPECT_TRUE(inst->Collision_Point(112.5f, 55.5f, false)) << what << ": not precise, the box decides";
        // Covers columns 5 to 9, of which 5 to 7 are solid; the next rectangle starts at column 10
        // and finds only clear pixels.
        EXPECT_TRUE(inst->Collision_Rectangle(105, 52, 110, 58, true)) << what;
        EXPECT_FALSE(inst->Collision_Rectangle(110, 52, 114, 58, true)) << what;
        EXPECT_TRUE(inst->Collision_Ellipse(102, 52, 108, 58, true)) << what;
        EXPECT_FALSE(inst->Collision_Ellipse(109, 52, 115, 58, true)) << what;
        // The line rises by 12 over 30 pixels: it is at y = 54 when it enters at x = 100 and at
        // 57.2 at x = 108, so it crosses the solid half. The other line stays right of x = 110.
        EXPECT_TRUE(inst->Collision_Line(90, 50, 120, 62, true)) << what;
        EXPECT_FALSE(inst->Collision_Line(110, 40, 114, 70, true)) << what;
        // The left square covers x from 96 to 112 and reaches the solid columns. The right one
        // starts at 110, so its box overlaps but only over clear columns.
        CInstance *left = Square(0, 96, 52), *right = Square(0, 110, 52);
        EXPECT_TRUE(inst->Collision_Instance(left, true)) << what;
        EXPECT_FALSE(inst->Collision_Instance(right, true)) << what;
        EXPECT_FALSE(right->Collision_Instance(inst, true)) << what << ": either way round";
        // Only the frame changes, so the misses below show that the mask is chosen by the image
        // index on each query.
        inst->i_imageindex = 0.5f;  // frame 0: empty
        EXPECT_FALSE(inst->Collision_Point(104.5f, 55.5f, true)) << what;
        EXPECT_FALSE(inst->Collision_Instance(left, true)) << what;
    }
}

TEST_F(Boxes, PrecisePointsTruncateThePositionAndEllipsesFallBackToRectangles) {
    // Columns 0..7 solid; at x = 100.7 the point test takes x = 100, so
    // 108.5 is column 8 (clear) where the true position would give 7.8.
    Compat(false);
    CInstance* inst = Square(1, 100.7f, 50);
    testsprites::Masks(*Sprite_Data(inst->i_spriteindex), [](int, int x, int) { return x < 8; });
    EXPECT_FALSE(inst->Collision_Point(108.5f, 55.5f, true));
    // 107.5 - 100 falls in column 7, the last solid one.
    EXPECT_TRUE(inst->Collision_Point(107.5f, 55.5f, true));
    // x values rounding alike: the rectangle test, which finds no pixel
    // centre between 102.2 and 102.4 (the ellipse test would take column 102).
    EXPECT_FALSE(inst->Collision_Ellipse(102.2f, 51, 102.4f, 60, true));
    // 102.2 and 104.6 round to 102 and 105, so the values differ and the ellipse test itself runs.
    EXPECT_TRUE(inst->Collision_Ellipse(102.2f, 51, 104.6f, 60, true));
}

TEST_F(Boxes, EllipseCornerTest) {
    CInstance* inst = Square(0, 0, 0);  // box (0, 0, 16, 16)
    // An ellipse up and to the left whose rectangle overlaps the box's
    // corner but whose curve does not reach it.
    EXPECT_FALSE(inst->Collision_Ellipse(-20, -20, 1, 1, false));
    // The centre is (-8, -8) with radius 12; the box corner (0, 0) gives 2 * (8 / 12)^2 = 0.89,
    // below 1, so it is inside. For the ellipse before it, with centre -9.5 and radius 10.5, the
    // sum is 1.64 and the corner stays outside.
    EXPECT_TRUE(inst->Collision_Ellipse(-20, -20, 4, 4, false));
    EXPECT_TRUE(inst->Collision_Ellipse(-20, 2, 4, 10, false)) << "the centre within the box's rows";
    // The ellipse has its centre at (5, 2) and radii 5 and 2. The point (10, 2) gives exactly 1
    // and counts as inside; (9.9, 3.9) gives 0.96 + 0.90 = 1.86 and does not.
    SInstanceBBox r{0, 0, 10, 4};
    EXPECT_TRUE(InEll(r, 5, 2));
    EXPECT_TRUE(InEll(r, 10, 2));
    EXPECT_FALSE(InEll(r, 9.9, 3.9));
}

TEST_F(Boxes, SeparatingAxisShapes) {
    CInstance* inst = Square(2, 0, 0);
    inst->SetImageAngle(45);  // a diamond: corners (0,0), (11.3,-11.3), (22.6,0), (11.3,11.3)
    SVec2 p[4];
    // Fills in the four turned corners. The second is the sprite's top right one: (16, 0) turned
    // by 45 degrees becomes (11.3, -11.3), since y grows downwards.
    getPoints(inst, p);
    EXPECT_NEAR(p[1].x, 11.3137, 1e-3);
    EXPECT_NEAR(p[1].y, -11.3137, 1e-3);
    EXPECT_TRUE(SeparatingAxisCollisionPoint(inst, 11, 0));
    EXPECT_TRUE(SeparatingAxisCollisionPoint(inst, 0, 0)) << "a corner counts";
    // A point is in the diamond when |x - 11.3| + |y| is at most 11.3. Here it is 9.3 + 8 = 17.3,
    // although the point lies within the diamond's box.
    EXPECT_FALSE(SeparatingAxisCollisionPoint(inst, 2, 8));
    EXPECT_TRUE(SeparatingAxisCollisionLine(inst, -5, 0, 30, 0));
    EXPECT_FALSE(SeparatingAxisCollisionLine(inst, 0, 10, 10, 20));
    EXPECT_TRUE(SeparatingAxisCollisionEllipse(inst, 9, -2, 13, 2));
    EXPECT_FALSE(SeparatingAxisCollisionEllipse(inst, 0, 9, 4, 13));
    EXPECT_TRUE(SeparatingAxisCollisionBox(inst, 9, 5, 12, 8));
    // The nearest corner (17, 7) gives 5.7 + 7 = 12.7, just outside, while the plain boxes
    // overlap; only the slanted axes separate the two.
    EXPECT_FALSE(SeparatingAxisCollisionBox(inst, 17, 7, 20, 10));
    CInstance* far = Square(2, 20, 10);
    // The boxes overlap here as well, from 20 to 22.6 across and 10 to 11.3 down, so the miss
    // again depends on the turned axes.
    EXPECT_FALSE(SeparatingAxisCollision(inst, far));
    CInstance* near = Square(2, 10, -4);
    EXPECT_TRUE(SeparatingAxisCollision(inst, near));
}

TEST_F(Boxes, NineSliceAndMaskSprites) {
    CSprite& nine = testsprites::Add();
    nine.m_width = nine.m_height = 10;
    nine.m_bbox.right = nine.m_bbox.bottom = 9;
    nine.m_xOrigin = 5;
    testsprites::NineSlice(nine);
    const int sliced = nine.m_index;
    CInstance* inst = Make(AddObject("panel", 0, sliced), 100, 100);
    inst->SetImageScaleX(3);
    // The nine-slice sprite gets the same box as plain scaling: left (0 - 5) * 3 + 100 = 85 and
    // right 85 + 10 * 3 = 115.
    SInstanceBBox b = Box(inst);
    EXPECT_EQ((std::vector<float>{b.left, b.top, b.right, b.bottom}), (std::vector<float>{85, 100, 115, 110}));

    const int big = AddSprite(0, 0, 31, 31);
    inst->Set_MaskIndex(big);
    b = Box(inst);
    // The mask sprite brings its own origin of 0, so the left edge is no longer shifted by the
    // first sprite's origin of 5.
    EXPECT_EQ(b.right, 100 + 32 * 3) << "the mask decides, scaled";
    EXPECT_EQ(inst->CollisionSprite(), Sprite_Data(big));
}

namespace {

// A sprite that changes shape marks the boxes of the running room's
// instances (active and deactivated) whose collision shape it gives: their
// mask, or their sprite when they have no mask.
TEST_F(Boxes, SpriteChangesRefreshTheBoxesOfItsInstances) {
    CInstance* user = Square(0, 10, 10);
    const int changed = user->i_spriteindex;
    CInstance* masked = Make(AddObject("masked", gd::OBJECT_FLAG_VISIBLE, -1, changed), 40, 0);
    CInstance* other = Square(0, 0, 40);
    // Drawn with the sprite but colliding with another one's mask.
    CInstance* drawnOnly = Make(AddObject("drawn", gd::OBJECT_FLAG_VISIBLE, changed, other->i_spriteindex), 0, 80);
    CInstance* asleep = Make(AddObject("asleep", gd::OBJECT_FLAG_VISIBLE, changed), 80, 0);
    // The instance is moved from one list to the other, and the two flags set below must agree
    // with the list that holds it.
    m_room.m_Active.Unlink(asleep);
    m_room.m_Deactive.Append(asleep);
    asleep->m_Instflags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    CInstance* elsewhere = Make(AddObject("elsewhere", gd::OBJECT_FLAG_VISIBLE, changed), 120, 0);
    m_room.m_Active.Unlink(elsewhere);  // an instance of no running room
    // All boxes are computed before the sprites change. A box still marked from creation would
    // pick up the new width by itself and hide a missing mark.
    for (CInstance* inst : {user, masked, other, drawnOnly, asleep, elsewhere}) Box(inst);
    // Both sprites become 32 pixels wide, but only the changed one is announced. Instances shaped
    // by this one must therefore keep their old width of 16.
    Sprite_Data(other->i_spriteindex)->m_bbox.right = 31;
    Sprite_Data(changed)->m_bbox.right = 31;
    MarkInstancesAsDirty(changed);
    // 10 + 32 = 42; without the mark the old 26 would be returned.
    EXPECT_EQ(Box(user).right, 42);
    EXPECT_EQ(Box(masked).right, 72) << "the mask counts as using the sprite";
    EXPECT_EQ(Box(asleep).right, 112) << "deactivated instances are marked too";
    EXPECT_EQ(Box(other).right, 16) << "another sprite's instance keeps its box";
    EXPECT_EQ(Box(drawnOnly).right, 16) << "its mask, not its sprite, gives its shape";
    // 120 + 16 = 136 is the old edge; a marked instance would give 152.
    EXPECT_EQ(Box(elsewhere).right, 136) << "outside the running room: not marked";
}

}  // namespace
