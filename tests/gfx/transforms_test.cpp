// World transforms, projections and the transform stack, through the back
// end's matrices (GL entries that do nothing: no context needed).
#include "runtime/gfx/transforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/core/matrix.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/render_targets.h"
#include "tests/support/gl_call_log.h"

namespace {

// Every test starts with an empty stack, an identity world matrix and the window as target,
// because the functions under test keep their state in globals that outlive a test.
class Transforms : public testing::Test {
protected:
    void SetUp() override {
        kvtest::GL_FillNoOp();
        g_GraphicsInitialised = true;
        // The orthographic test ends with -1 here, so without this line the result of a later test
        // would depend on the order they run in.
        g_RenderTargetActive = 1;
        GR_3D_Transform_Stack_Clear();
        GR_3D_Transform_Set_Identity();
    }
    void TearDown() override {
        g_GraphicsInitialised = false;
        GL_ClearEntryPoints();
    }
    // Returns a copy, so a matrix read before a later transform call keeps its old values and can
    // serve as the expected one.
    static vxMatrix Current(eMatrix which) {
        vxMatrix m;
        Graphics::GetMatrix(which, m.m);
        return m;
    }
    static void ExpectMatrix(const vxMatrix& actual, const vxMatrix& expected, const char* what) {
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << what << " element " << i;
    }
    // The coordinates come in by value because GR_3D_TransformVertex writes its result back into
    // its arguments.
    static void ExpectMaps(float x, float y, float z, float ex, float ey, float ez) {
        GR_3D_TransformVertex(x, y, z);
        EXPECT_FLOAT_EQ(x, ex);
        EXPECT_FLOAT_EQ(y, ey);
        EXPECT_FLOAT_EQ(z, ez);
    }
};

TEST_F(Transforms, DepthIsLimitedToSixteenThousandEachWay) {
    // The pair with 16000 sits exactly on the limit and must pass unchanged, as must a fraction
    // such as 123.5.
    const std::pair<float, float> cases[] = {{20000, 16000}, {-20000, -16000}, {123.5f, 123.5f}, {16000, 16000}};
    for (auto [depth, expected] : cases) {
        GR_3D_Set_Depth(depth);
        EXPECT_EQ(GR_Depth, expected) << depth;
    }
}

// "Add" applies after what is there: translate then scale, or scale then translate.
TEST_F(Transforms, AddAppliesAfterTheExistingTransform) {
    // Translation first: (1 + 10) * 2 = 22 and (1 + 20) * 2 = 42.
    GR_3D_Transform_Set_Translation(10, 20, 0);
    GR_3D_Transform_Add_Scaling(2, 2, 1);
    ExpectMaps(1, 1, 0, 22, 42, 0);
    // Set discards the matrix built above, then scaling comes first: 1 * 2 + 10 = 12 and 1 * 2 +
    // 20 = 22.
    GR_3D_Transform_Set_Scaling(2, 2, 1);
    GR_3D_Transform_Add_Translation(10, 20, 0);
    ExpectMaps(1, 1, 0, 12, 22, 0);
    // A quarter turn takes (1, 0) onto the y axis, so the added translation alone gives x = 5. The
    // test takes the size of y and leaves the direction of the turn open.
    GR_3D_Transform_Set_Rotation_Z(90);
    GR_3D_Transform_Add_Translation(5, 0, 0);
    float x = 1, y = 0, z = 0;
    GR_3D_TransformVertex(x, y, z);
    EXPECT_NEAR(x, 5, 1e-5);
    EXPECT_NEAR(std::fabs(y), 1, 1e-5);
}

TEST_F(Transforms, AxisRotationsEqualTheSingleAxisOnes) {
    // The y axis has length 2 and must still give the plain 30 degree rotation, so the length of
    // the axis may not affect the result.
    struct Case {
        float ax, ay, az;
        void (*single)(float);
    } const cases[] = {{1, 0, 0, GR_3D_Transform_Set_Rotation_X},
                       {0, 2, 0, GR_3D_Transform_Set_Rotation_Y},
                       {0, 0, 1, GR_3D_Transform_Set_Rotation_Z}};
    for (const Case& c : cases) {
        c.single(30);
        const vxMatrix single = Current(eMT_World);
        GR_3D_Transform_Set_Rotation_Axis(c.ax, c.ay, c.az, 30);
        ExpectMatrix(Current(eMT_World), single, "axis rotation");
        // From the identity, adding a rotation must equal setting it; without this reset the
        // rotation set above would be applied twice.
        GR_3D_Transform_Set_Identity();
        GR_3D_Transform_Add_Rotation_Axis(c.ax, c.ay, c.az, 30);
        ExpectMatrix(Current(eMT_World), single, "added axis rotation");
    }
}

TEST_F(Transforms, StackHoldsFiftyOneEntriesAndRestoresWhatWasPushed) {
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    EXPECT_FALSE(GR_3D_Transform_Stack_Pop());
    EXPECT_FALSE(GR_3D_Transform_Stack_Top());
    EXPECT_FALSE(GR_3D_Transform_Stack_Discard());
    // Entry i carries i as its x translation, which lands in m[12], so each later pop can be told
    // from the others. The loop pushes 0 to 50.
    for (int i = 0; i < MAXMSTACK + 1; ++i) {
        GR_3D_Transform_Set_Translation(float(i), 0, 0);
        EXPECT_TRUE(GR_3D_Transform_Stack_Push()) << i;
    }
    // No entry holds -1, so reading it back after the refused push shows the world matrix was left
    // alone.
    GR_3D_Transform_Set_Translation(-1, 0, 0);
    EXPECT_FALSE(GR_3D_Transform_Stack_Push());
    EXPECT_EQ(Current(eMT_World).m[12], -1);  // a refused push changes nothing
    // Top copies the newest entry to the world matrix and leaves it on the stack: the loop below
    // still pops 50 first.
    EXPECT_TRUE(GR_3D_Transform_Stack_Top());
    EXPECT_EQ(Current(eMT_World).m[12], 50);
    for (int i = MAXMSTACK; i >= 0; --i) {
        // The scaling sets m[0] to 3 and m[12] to 0, so the two checks after the pop show that the
        // old matrix came back and was not merged.
        GR_3D_Transform_Set_Scaling(3, 3, 3);  // replaced in between
        EXPECT_TRUE(GR_3D_Transform_Stack_Pop()) << i;
        EXPECT_EQ(Current(eMT_World).m[12], float(i));
        EXPECT_EQ(Current(eMT_World).m[0], 1);
    }
    EXPECT_FALSE(GR_3D_Transform_Stack_Pop());
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
    GR_3D_Transform_Stack_Push();
    EXPECT_TRUE(GR_3D_Transform_Stack_Discard());
    EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
}

// On the window the orthographic height is negative (y down); on a surface positive.
TEST_F(Transforms, OrthoLooksAtTheCentreWithHeightSignedByTheTarget) {
    vxMatrix view, projection;
    vxMatrix::LookAtLH(view, {320, 240, -16000}, {320, 240, 0}, {0, 1, 0});
    for (int target : {1, -1}) {
        g_RenderTargetActive = target;
        // Cleared first, so that the true checked below must come from the projection call.
        g_SpriteIgnoreCull = false;
        GR_3D_Projection_Ortho(0, 0, 640, 480, 0);
        vxMatrix::OrthoLH(projection, 640, -480.0f * float(target), 1, 32000);
        ExpectMatrix(Current(eMT_View), view, "view");
        ExpectMatrix(Current(eMT_Projection), projection, "projection");
        EXPECT_TRUE(g_ProjIsOrtho);
        EXPECT_TRUE(g_SpriteIgnoreCull);
        // The top-left corner lands at the top left of clip space on the window.
        vxMatrix viewProjection;
        // View comes before projection, and the translation sits in m[12] to m[14]. For the corner
        // (0, 0) on the window, x is (0 - 320) * 2 / 640 = -1 and y is (0 - 240) * 2 / -480 = 1.
        // On a surface the height is +480, so y becomes -1.
        viewProjection.Multiply(view, projection);
        const float* m = viewProjection.m;
        EXPECT_NEAR(m[0] * 0 + m[4] * 0 + m[12], -1, 1e-5);
        EXPECT_NEAR(m[1] * 0 + m[5] * 0 + m[13], float(target), 1e-5);
    }
}

TEST_F(Transforms, PerspectiveOfAZeroSizeIsTheIdentity) {
    vxMatrix identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    for (auto [w, h] : {std::pair{0.0f, 480.0f}, std::pair{640.0f, 0.0f}}) {
        // Set before each call, so the false below shows that a zero size still switches the flags
        // and gives up only the projection matrix.
        g_SpriteIgnoreCull = true;
        GR_3D_Projection_Perspective(0, 0, w, h, 0);
        ExpectMatrix(Current(eMT_Projection), identity, "zero-size perspective");
        EXPECT_FALSE(g_ProjIsOrtho);
        EXPECT_FALSE(g_SpriteIgnoreCull);
    }
    // A real one: the eye a width away, the near plane one unit wide.
    GR_3D_Projection_Perspective(0, 0, 640, 480, 0);
    vxMatrix projection, view;
    // The near plane is 1 by 0.75 at distance 1, so at distance 640 the view spans 640 by 480: one
    // unit per pixel in the plane z = 0.
    vxMatrix::PerspectiveLH(projection, 1, 480.0f / 640.0f, 1, 32000);
    vxMatrix::LookAtLH(view, {320, 240, -640}, {320, 240, 0}, {0, 1, 0});
    ExpectMatrix(Current(eMT_Projection), projection, "perspective");
    ExpectMatrix(Current(eMT_View), view, "perspective view");

    // The arguments run eye, target, up, then a field of view in degrees, aspect, near and far.
    // The expected matrix takes radians, hence the factor on the 60.
    GR_3D_Projection_LookAt_Ext(0, 0, -10, 0, 0, 0, 0, 1, 0, 60, 1.5f, 2, 500);
    EXPECT_FALSE(g_ProjIsOrtho);
    EXPECT_EQ(g_ProjNear, 2);
    EXPECT_EQ(g_ProjFar, 500);
    vxMatrix::PerspectiveFovLH(projection, 60 * 0.017453292f, 1.5f, 2, 500);
    ExpectMatrix(Current(eMT_Projection), projection, "look-at perspective");
}

}  // namespace
