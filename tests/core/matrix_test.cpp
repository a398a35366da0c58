/*
 * Checks the matrix builders, the product and the transpose, either by sending points through the
 * result or by comparing all sixteen elements. Points are row vectors, so a translation sits in
 * elements 12 to 14 and the left operand of a product acts first. Helpers supply known inputs, and
 * output matrices are often pre-filled with a junk value so that an element left unwritten shows
 * up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/core/matrix.h"

namespace {

vxVector3 Apply(const vxMatrix& m, vxVector3 p)  // row vector, w = 1, no divide
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

vxMatrix Filled(float v) {
    vxMatrix m;
    for (float& e : m.m) e = v;
    return m;
}

vxMatrix Identity() {
    vxMatrix m = Filled(0);
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    return m;
}

// All sixteen values differ, so a swapped index or a transposed operand changes the result, which
// the symmetric identity would hide.
vxMatrix Counting(float start) {
    vxMatrix m;
    for (int k = 0; k < 16; ++k) m.m[k] = start + static_cast<float>(k);
    return m;
}

// The tolerance is absolute, which suits entries near 1; the larger entries in the product tests
// are small whole numbers that a float holds exactly.
void ExpectMatrixNear(const vxMatrix& actual, const vxMatrix& expected, float tolerance = 1e-6f) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(actual.m[k], expected.m[k], tolerance) << "element " << k;
}

// A macro, so that a failure is reported at the caller's line. It evaluates p three times, so p
// must have no side effects.
#define EXPECT_POINT_NEAR(p, ex, ey, ez) \
    do {                                 \
        EXPECT_NEAR((p).x, ex, 1e-6f);   \
        EXPECT_NEAR((p).y, ey, 1e-6f);   \
        EXPECT_NEAR((p).z, ez, 1e-6f);   \
    } while (0)

}  // namespace

// Each builder must overwrite all 16 elements: start from garbage every time.
TEST(vxMatrix, SingleAxisRotationsTurnPoints) {
    struct Case {
        void (*build)(vxMatrix&, float);
        vxVector3 in;
        vxVector3 out;
    };
    const Case cases[] = {
        {vxMatrix::SetZRotation, {1, 0, 0}, {0, -1, 0}}, {vxMatrix::SetZRotation, {0, 1, 0}, {1, 0, 0}},
        {vxMatrix::SetXRotation, {0, 1, 0}, {0, 0, -1}}, {vxMatrix::SetYRotation, {0, 0, 1}, {-1, 0, 0}},
        {vxMatrix::SetYRotation, {1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        vxMatrix m = Filled(7);
        c.build(m, 90);
        EXPECT_POINT_NEAR(Apply(m, c.in), c.out.x, c.out.y, c.out.z);
        // Turning leaves these elements alone, so they are compared exactly; a 7 here means the
        // builder skipped one.
        EXPECT_EQ(m.m[15], 1);
        EXPECT_EQ(m.m[12], 0);
        EXPECT_EQ(m.m[3], 0);
    }
}

TEST(vxMatrix, AxisRotationNormalisesAndTurnsTheOtherWay) {
    // A named variable, because the builder writes the normalised axis back into it: (0, 0, 2)
    // becomes (0, 0, 1).
    vxVector3 axis{0, 0, 2};
    vxMatrix m = Filled(7);
    vxMatrix::CreateRotationAxis(m, axis, 90);
    EXPECT_EQ(axis.x, 0);
    EXPECT_EQ(axis.y, 0);
    EXPECT_EQ(axis.z, 1);
    EXPECT_POINT_NEAR(Apply(m, {1, 0, 0}), 0, 1, 0);

    // The transpose of a rotation is its inverse, so equality here proves the opposite sense of
    // turn in every element.
    vxMatrix z;
    vxMatrix::SetZRotation(z, 90);
    vxMatrix zt;
    vxMatrix::Transpose(zt, z);
    ExpectMatrixNear(m, zt);

    // An arbitrary axis is left unchanged by its own rotation.
    vxVector3 diag{1, 1, 1};
    vxMatrix::CreateRotationAxis(m, diag, 120);
    EXPECT_POINT_NEAR(Apply(m, diag), diag.x, diag.y, diag.z);
    EXPECT_POINT_NEAR(Apply(m, {1, 0, 0}), 0, 1, 0);  // 120 degrees about (1,1,1) cycles the axes

    // A zero axis has no direction to normalise; the test only demands that no NaN results, not a
    // particular matrix.
    vxVector3 zero{0, 0, 0};
    vxMatrix::CreateRotationAxis(m, zero, 30);
    for (float e : m.m) EXPECT_FALSE(std::isnan(e));
}

TEST(vxMatrix, LookAtFromBehindTheOrigin) {
    vxMatrix m = Filled(7);
    vxMatrix::LookAtLH(m, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    vxMatrix expected = Identity();
    expected.m[14] = 10;
    ExpectMatrixNear(m, expected);

    // Looking along +x from (5, 0, 0): the target lands straight ahead on +z.
    vxMatrix::LookAtLH(m, {5, 0, 0}, {9, 0, 0}, {0, 3, 0});
    EXPECT_POINT_NEAR(Apply(m, {9, 0, 0}), 0, 0, 4);
    // The up vector has length 3, yet a point one unit above the eye must land at y = 1, not 3.
    EXPECT_POINT_NEAR(Apply(m, {5, 1, 0}), 0, 1, 0);
}

TEST(vxMatrix, DegenerateProjectionsAreIdentity) {
    struct Case {
        void (*build)(vxMatrix&, float, float, float, float);
        float a, b, nearZ, farZ;
    };
    // Each case zeroes a quantity the projection would divide by: the field of view, aspect,
    // width, height or far minus near.
    const Case cases[] = {
        {vxMatrix::PerspectiveFovLH, 0, 1.5f, 1, 100},  // no field of view
        {vxMatrix::PerspectiveFovLH, 1, 0, 1, 100},     // no aspect
        {vxMatrix::PerspectiveFovLH, 1, 1, 4, 4},
        {vxMatrix::PerspectiveLH, 0, 2, 1, 10},
        {vxMatrix::PerspectiveLH, 2, 2, 3, 3},
        {vxMatrix::OrthoLH, 1, 1, 5, 5},
        {vxMatrix::OrthoLH, 0, 1, 0, 5},
        {vxMatrix::OrthoLH, 1, 0, 0, 5},
    };
    for (const auto& c : cases) {
        vxMatrix m = Filled(7);
        c.build(m, c.a, c.b, c.nearZ, c.farZ);
        ExpectMatrixNear(m, Identity());
    }
}

TEST(vxMatrix, Projections) {
    vxMatrix m = Filled(7);
    vxMatrix::OrthoLH(m, 2, 2, 0, 1);
    ExpectMatrixNear(m, Identity());  // m00 = m11 = m22 = m33 = 1, m32 = 0

    vxMatrix::OrthoLH(m, 640, 480, 1, 11);
    // Half the width and height map to 1: 320 * 2 / 640 = 1, and depth is (11 - 1) / (11 - 1) = 1.
    EXPECT_POINT_NEAR(Apply(m, {320, -240, 11}), 1, -1, 1);
    EXPECT_POINT_NEAR(Apply(m, {0, 0, 1}), 0, 0, 0);

    // Perspective: near plane maps to depth 0 and far to 1 after the divide by w = z.
    vxMatrix::PerspectiveFovLH(m, std::numbers::pi_v<float> / 2, 2, 1, 101);
    // The angle is vertical: 1 / tan(45 degrees) = 1, and the x scale is that divided by the
    // aspect, 1 / 2.
    EXPECT_FLOAT_EQ(m.m[5], 1);
    EXPECT_FLOAT_EQ(m.m[0], 0.5f);
    EXPECT_EQ(m.m[11], 1);
    EXPECT_EQ(m.m[15], 0);
    // Apply drops w, so the divide is done by hand below with each point's own z, 1 and 101.
    vxVector3 nearPt = Apply(m, {0, 0, 1}), farPt = Apply(m, {0, 0, 101});
    EXPECT_NEAR(nearPt.z / 1, 0, 1e-6f);
    EXPECT_NEAR(farPt.z / 101, 1, 1e-6f);

    vxMatrix::PerspectiveLH(m, 4, 2, 2, 10);
    // Width 4 and height 2 are measured at the near plane: 2 * 2 / 4 = 1, 2 * 2 / 2 = 2, 10 / (10
    // - 2) = 1.25 and -2 * 1.25 = -2.5.
    EXPECT_FLOAT_EQ(m.m[0], 1);
    EXPECT_FLOAT_EQ(m.m[5], 2);
    EXPECT_FLOAT_EQ(m.m[10], 1.25f);
    EXPECT_FLOAT_EQ(m.m[14], -2.5f);
    EXPECT_EQ(m.m[11], 1);
    EXPECT_EQ(m.m[15], 0);
}

TEST(vxMatrix, MultiplyOrderAndIdentity) {
    vxMatrix a = Counting(1), b = Counting(-5), id = Identity(), out;
    vxMatrix::Multiply(out, a, id);
    ExpectMatrixNear(out, a);
    vxMatrix::Multiply(out, id, b);
    ExpectMatrixNear(out, b);

    // out[r][c] = sum a[r][k] b[k][c]: row 0 of a = 1 2 3 4, column 0 of b = -5 -1 3 7.
    vxMatrix::Multiply(out, a, b);
    EXPECT_FLOAT_EQ(out.at(0, 0), 1 * -5 + 2 * -1 + 3 * 3 + 4 * 7);
    EXPECT_FLOAT_EQ(out.at(3, 2), 13 * -3 + 14 * 1 + 15 * 5 + 16 * 9);

    // a x b applies a first: translate by (1, 0, 0), then turn about z.
    vxMatrix translate = Identity(), turn;
    translate.m[12] = 1;
    vxMatrix::SetZRotation(turn, 90);
    vxMatrix::Multiply(out, translate, turn);
    // The origin moves to (1, 0, 0) and then turns to (0, -1, 0); the reverse order would leave it
    // at (1, 0, 0).
    EXPECT_POINT_NEAR(Apply(out, {0, 0, 0}), 0, -1, 0);
}

TEST(vxMatrix, MultiplyAndTransposeInPlace) {
    vxMatrix a = Counting(1), b = Counting(-5), expected;
    vxMatrix::Multiply(expected, a, b);

    // The output aliases the left operand, then the right. Writing sums straight into it would
    // corrupt elements that later sums still read.
    vxMatrix t = a;
    t.Multiply(t, b);
    ExpectMatrixNear(t, expected);
    t = b;
    t.Multiply(a, t);
    ExpectMatrixNear(t, expected);
    t = a;
    vxMatrix::Multiply(t, t, b);  // the three-operand form tolerates aliasing too
    ExpectMatrixNear(t, expected);

    vxMatrix tr;
    vxMatrix::Transpose(tr, a);
    EXPECT_EQ(tr.at(1, 3), a.at(3, 1));
    vxMatrix::Transpose(tr, tr);
    ExpectMatrixNear(tr, a);
}
