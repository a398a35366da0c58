// The primitive built-ins through the registry on a real context: which
// argument each shape reads (outline rules, swapped corners, corner and rim
// colours), the health bar's middle colour and clamped amount, paths, the
// circle precision, and primitives built vertex by vertex.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/game/game_assets.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/scene_builtin_support.h"

namespace {

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::SImage;
using scenetest::Call;
using scenetest::ErrorOf;
using scenetest::Undefined;
using scenetest::V;

constexpr int kRedColour = 0x0000FF, kGreenColour = 0x00FF00, kBlueColour = 0xFF0000;

class PrimitiveBuiltins : public kvtest::GLPixelFixture, public scenetest::SceneBuiltins {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        if (HasFatalFailure()) return;
        Start();
        g_CoordFixScaleX = g_CoordFixScaleY = 0;
        g_GLCoordFixScaleY = -1;
        Call("draw_set_colour", {kRedColour});
    }
    void TearDown() override {
        Stop();
        gamedata::Path_Quit();
        g_CoordFixScaleX = g_CoordFixScaleY = g_GLCoordFixScaleY = 1;
        GLPixelFixture::TearDown();
    }
    static std::vector<int> DrawCounts(kvtest::GLCallLog& log) {
        Graphics::Flush();
        std::vector<int> counts = log.DrawCounts();
        log.Clear();
        return counts;
    }
};

TEST_F(PrimitiveBuiltins, OutlineFlagsAndSwappedCorners) {
    // 0.3 is false for a bool outline but counts for the triangle's real > 0.
    Call("draw_rectangle", {30, 30, 10, 10, 0.3});
    Call("draw_triangle", {40, 10, 60, 10, 50, 30, 0.3});
    const SImage image = ReadBack();
    SImage filled(kWidth, kHeight, kBlack);
    filled.FillRect(10, 10, 30, 30, kRed);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 36; ++x) EXPECT_EQ(image.Pixel(x, y), filled.Pixel(x, y)) << x << ", " << y;
    EXPECT_EQ(image.Pixel(50, 18), kBlack) << "the triangle is outlined";

    // The same rules seen in the kind of each reservation: an outline is a
    // line strip (and its corner points), a fill whole triangles.
    kvtest::GLCallLog log;
    Call("draw_roundrect_ext", {0, 0, 20, 20, 4, 4, 0.3});
    Graphics::Flush();
    ASSERT_FALSE(log.Of("glDrawArrays").empty());
    EXPECT_EQ(log.Of("glDrawArrays")[0].args[0], GL_LINE_STRIP);
    log.Clear();
    Call("draw_roundrect", {0, 0, 20, 20, 0.3});
    Call("draw_triangle_colour", {0, 0, 10, 0, 5, 5, kRedColour, kRedColour, kRedColour, 0.3});
    Graphics::Flush();
    for (const kvtest::SGLCall& call : log.Of("glDrawArrays")) EXPECT_EQ(call.args[0], GL_TRIANGLES);
}

TEST_F(PrimitiveBuiltins, ColoursGoWhereTheirArgumentsSay) {
    Call("draw_rectangle_colour", {0, 0, 64, 64, kRedColour, kGreenColour, kBlueColour, 0xFFFFFF, false});
    const SImage image = ReadBack();
    const struct {
        int x, y;
        uint32_t colour;
    } corners[] = {{0, 0, kRed}, {63, 0, kGreen}, {63, 63, kBlue}, {0, 63, 0xFFFFFFFFu}};
    for (const auto& c : corners) {
        const uint32_t got = image.Pixel(c.x, c.y);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.colour >> shift & 0xFF), 12) << c.x << ", " << c.y;
    }
    Call("draw_clear", {0});
    // Centre colour first, rim second; the draw alpha goes with both.
    Call("draw_set_alpha", {0.5});
    Call("draw_circle_colour", {32, 32, 30, kGreenColour, kBlueColour, false});
    const uint32_t centre = ReadBack().Pixel(32, 32);
    EXPECT_NEAR(int(centre >> 8 & 0xFF), 128, 4);
    EXPECT_LE(int(centre >> 16 & 0xFF), 8);
}

TEST_F(PrimitiveBuiltins, HealthBarMiddleColourAndClampedAmount) {
    // Amount 50 is exactly the middle of red and green: 127.5 rounds to 128.
    Call("draw_healthbar", {0, 0, 64, 10, 50, 0, kRedColour, kGreenColour, 0, false, false});
    EXPECT_EQ(ReadBack().Pixel(10, 5), 0xFF008080u);
    // 150 is drawn as 100: the whole bar in the max colour.
    Call("draw_healthbar", {0, 20, 64, 30, 150, 0, kRedColour, kGreenColour, 0, false, false});
    const SImage image = ReadBack();
    EXPECT_EQ(image.Pixel(2, 25), kGreen);
    EXPECT_EQ(image.Pixel(62, 25), kGreen);
}

TEST_F(PrimitiveBuiltins, CirclePrecisionSteps) {
    EXPECT_EQ(Call("draw_get_circle_precision").Real(), 24);
    const int cases[][2] = {{3, 4}, {30, 28}, {100, 64}, {64, 64}, {-7, 4}};
    for (const auto& c : cases) {
        Call("draw_set_circle_precision", {c[0]});
        EXPECT_EQ(Call("draw_get_circle_precision").Real(), c[1]) << c[0];
    }
    kvtest::GLCallLog log;
    Call("draw_set_circle_precision", {8});
    Call("draw_circle", {32, 32, 10, false});
    EXPECT_EQ(DrawCounts(log), std::vector<int>{8 * 3});
}

TEST_F(PrimitiveBuiltins, PathsStartWhereTheyAreToldOrLieWhereTheyAre) {
    const int index = gamedata::Path_Add();
    gamedata::CPath* path = gamedata::Path_Data(index);
    path->SetClosed(false);
    path->AddPoint(0, 0, 100);
    path->AddPoint(40, 0, 100);
    Call("draw_path", {index, 10, 20, false});
    // Absolute: the coordinates are not read at all.
    Call("draw_path", {index, Undefined(), "not a number", true});
    const SImage image = ReadBack();
    auto redNear = [&](int x, int y) { return image.Pixel(x, y) == kRed || image.Pixel(x, y - 1) == kRed; };
    EXPECT_TRUE(redNear(30, 20));
    EXPECT_TRUE(redNear(20, 0) || image.Pixel(20, 0) == kRed);
    EXPECT_FALSE(redNear(30, 10));

    EXPECT_EQ(ErrorOf([&] { Call("draw_path", {index + 1, 0, 0, false}); }), "Trying to drawn non-existing path.");
}

TEST_F(PrimitiveBuiltins, PrimitivesTakeWholeShapesAndAtMost1001Vertices) {
    kvtest::GLCallLog log;
    Call("draw_primitive_begin", {4});
    Call("draw_vertex", {0, 0});
    Call("draw_vertex", {10, 0});
    Call("draw_primitive_end");
    EXPECT_TRUE(DrawCounts(log).empty()) << "two vertices make no triangle";

    Call("draw_primitive_begin", {1});
    for (int i = 0; i < 1200; ++i) Call("draw_vertex", {i % 64, i / 64});
    Call("draw_primitive_end");
    EXPECT_EQ(DrawCounts(log), std::vector<int>{1001});

    // A texture of -1 is no texture; colours and alphas of their own.
    Call("draw_clear", {0});
    Call("draw_primitive_begin_texture", {4, -1});
    Call("draw_vertex_colour", {0, 0, kBlueColour, 1});
    Call("draw_vertex_color", {64, 0, kBlueColour, 1});
    Call("draw_vertex_texture_colour", {0, 64, 0.5, 0.5, kBlueColour, 1});
    Call("draw_primitive_end");
    EXPECT_EQ(ReadBack().Pixel(8, 8), kBlue);

    EXPECT_EQ(ErrorOf([] { Call("draw_primitive_begin_texture", {4, 12345}); }), "Illegal texture supplied.");
}

}  // namespace
