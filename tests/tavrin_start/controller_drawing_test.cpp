// The room following the window, the pointer-outside test and the toast's
// fade and geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "app/start/toast.h"
#include "app/start/window_follow.h"
#include "runtime/script/value/conversion.h"

namespace {

// The tolerance the game start sets for every script comparison.
struct Epsilon {
    Epsilon() : saved(g_KVLMathEpsilon) { g_KVLMathEpsilon = 0.0001; }
    ~Epsilon() { g_KVLMathEpsilon = saved; }
    double saved;
};

TEST(WindowFollow, MinimisedChangesNothing) {
    for (const auto& [w, h] : {std::pair{0.0, 600.0}, {800.0, 0.0}, {0.0, 0.0}}) {
        const tavrin::WindowFollow f = tavrin::FollowWindow(1024, 768, w, h);
        EXPECT_FALSE(f.active);
        EXPECT_FALSE(f.resize);
        EXPECT_EQ(f.roomWidth, 1024);
        EXPECT_EQ(f.roomHeight, 768);
    }
}

TEST(WindowFollow, ResizeOncePerSize) {
    Epsilon eps;
    tavrin::WindowFollow f = tavrin::FollowWindow(1024, 768, 1280, 720);
    EXPECT_TRUE(f.active);
    ASSERT_TRUE(f.resize);
    EXPECT_EQ(f.scaleX, 1280.0 / 1024);
    EXPECT_EQ(f.scaleY, 720.0 / 768);
    EXPECT_EQ(f.roomWidth, 1280);
    EXPECT_EQ(f.roomHeight, 720);
    // The next frame at the same size lays out nothing.
    f = tavrin::FollowWindow(f.roomWidth, f.roomHeight, 1280, 720);
    EXPECT_TRUE(f.active);
    EXPECT_FALSE(f.resize);
    EXPECT_EQ(f.scaleX, 1);
    // One dimension is enough, and any non-zero size is taken.
    EXPECT_TRUE(tavrin::FollowWindow(1280, 720, 1280, 721).resize);
    f = tavrin::FollowWindow(1280, 720, 1, 1);
    EXPECT_TRUE(f.resize);
    EXPECT_EQ(f.roomWidth, 1);
}

TEST(WindowFollow, PointerOutsideBoundsIncluded) {
    Epsilon eps;
    // An 800 × 600 window; the pointer in its own coordinates, wherever the
    // window stands on the screen.
    const std::pair<std::pair<double, double>, bool> cases[] = {
        {{0, 0}, false},    {{800, 600}, false}, {{20, 10}, false},  {{-1, 300}, true},
        {{801, 300}, true}, {{500, -1}, true},   {{500, 601}, true}, {{-5, -5}, true},
    };
    for (const auto& [p, outside] : cases)
        EXPECT_EQ(tavrin::PointerOutsideWindow(p.first, p.second, 800, 600), outside) << p.first << "," << p.second;
}

TEST(Toast, AlphaOverItsLife) {
    Epsilon eps;
    const double fps = 60;
    struct Case {
        double steps, alpha;
    };
    const Case cases[] = {
        {300, 0},                                               // the moment it appears
        {299, 1.0 / 60},                                        // fading in
        {270, 0.5},      {241, 59.0 / 60}, {240, 1},            // full from 4 × fps ...
        {150, 1},        {60, 1},                               // ... down to fps
        {59, 59.0 / 60},                                        // fading out
        {30, 0.5},       {1, 1.0 / 60},    {0, 0},   {400, 0},  // beyond its life: clamped
        {-3, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(tavrin::ToastAlpha(c.steps, fps), c.alpha, 1e-12) << c.steps;
    // Another speed scales the same way.
    EXPECT_EQ(tavrin::ToastAlpha(150, 30), 0);
    EXPECT_EQ(tavrin::ToastAlpha(120, 30), 1);
    EXPECT_NEAR(tavrin::ToastAlpha(15, 30), 0.5, 1e-12);
}

TEST(Toast, Geometry) {
    Epsilon eps;
    // A 1000 × 700 room, text 300 wide, height_mid 22 (toast 44 high), a
    // pill sprite 64 wide, light mode highlight alpha 0.1, mid-life.
    const tavrin::ToastLayout t = tavrin::LayoutToast({1000, 700, 300, 22, 64, 0.1, 150, 60});
    const double s = 44.0 / 64;
    EXPECT_EQ(t.alpha, 1);
    EXPECT_NEAR(t.backgroundAlpha, 0.8, 1e-12);
    EXPECT_EQ(t.pieces[0].frame, 0);
    EXPECT_EQ(t.pieces[0].x, 350);
    EXPECT_EQ(t.pieces[0].y, 525);
    EXPECT_EQ(t.pieces[0].xscale, s);
    EXPECT_EQ(t.pieces[0].yscale, s);
    EXPECT_EQ(t.pieces[0].rotation, 0);
    EXPECT_EQ(t.pieces[1].frame, 1);
    EXPECT_EQ(t.pieces[1].x, 500);
    EXPECT_EQ(t.pieces[1].y, 525);
    // (w − h) / sprite width: the middle spans the text less the caps' halves.
    EXPECT_NEAR(t.pieces[1].xscale, (300.0 - 44) / 64, 1e-12);
    EXPECT_EQ(t.pieces[1].yscale, s);
    EXPECT_EQ(t.pieces[2].frame, 0);
    EXPECT_EQ(t.pieces[2].x, 650);
    EXPECT_EQ(t.pieces[2].rotation, 180);
    EXPECT_EQ(t.textX, 500);
    EXPECT_EQ(t.textY, 525);
    // Odd sizes: the centre line and the text position are floored, the
    // pieces are not.
    const tavrin::ToastLayout odd = tavrin::LayoutToast({1001, 701, 301, 22, 64, 0.2, 30, 60});
    EXPECT_EQ(odd.pieces[0].x, 350);
    EXPECT_EQ(odd.pieces[0].y, 525);
    EXPECT_EQ(odd.pieces[1].x, 500.5);
    EXPECT_EQ(odd.pieces[2].x, 651);
    EXPECT_EQ(odd.textX, 500);
    EXPECT_NEAR(odd.alpha, 0.5, 1e-12);
    EXPECT_NEAR(odd.backgroundAlpha, 0.6 * 0.5, 1e-12);
}

}  // namespace
