// The GUI transform: GUI space fitted over the letterboxed application
// surface, maximised with and without offsets, and the window-to-GUI inverse.
#include <gtest/gtest.h>

#include "runtime/core/gui_space.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/gl_context.h"

namespace {

// Works on numbers alone: a 1280 x 720 surface kept in proportion in a 1280 x 1024 window leaves
// bars of (1024 - 720) / 2 = 152 above and below, the figure behind most values expected here.
class GuiTransform : public testing::Test {
protected:
    void SetUp() override {
        m_device = {g_DeviceWidth, g_DeviceHeight};
        m_keep = g_KeepAspectRatio;
        g_DeviceWidth = 1280;
        g_DeviceHeight = 1024;
        GuiSpace_Reset(1280, 1024);
        g_GuiSpace.fullScreenOffset = Window_FullScreenOffset;
        // Only a handle that marks a surface as in use; the fixture creates none.
        g_GuiSpace.applicationSurface = 1;  // a surface in use, 1280 x 720
        g_GuiSpace.applicationWidth = 1280;
        g_GuiSpace.applicationHeight = 720;
        g_bUsingAppSurface = true;
        g_KeepAspectRatio = true;
    }
    void TearDown() override {
        // The device size goes back first, because the reset at the end reads it.
        g_DeviceWidth = m_device.first;
        g_DeviceHeight = m_device.second;
        g_KeepAspectRatio = m_keep;
        GuiSpace_Reset(g_DeviceWidth, g_DeviceHeight);
    }
    struct Out {
        float sx, sy, ox, oy;
        tagVXRECT rect;
        vxMatrix inv;
    };
    static Out Compute() {
        Out o{};
        vxMatrix m;
        CalcGUITransformMat(&m, &o.inv, &o.sx, &o.sy, &o.ox, &o.oy);
        // Null matrices are allowed when only the rectangle is wanted.
        o.rect = Calc_GUI_Matrices_And_Rect(nullptr, nullptr);
        return o;
    }
    std::pair<int, int> m_device;
    bool m_keep = false;
};

TEST_F(GuiTransform, FollowsTheLetterboxedSurface) {
    const Out o = Compute();
    EXPECT_FLOAT_EQ(o.sx, 1);
    EXPECT_FLOAT_EQ(o.sy, 1);
    // Offsets count from the window's centre: 0 - 640 across and 152 - 512 = -360 down.
    EXPECT_FLOAT_EQ(o.ox, -640);
    EXPECT_FLOAT_EQ(o.oy, -360);
    EXPECT_FLOAT_EQ(o.rect.left, 0);
    // The rectangle is the whole window in GUI units, so it reaches into the bars: from -152 to
    // 1024 - 152 = 872.
    EXPECT_FLOAT_EQ(o.rect.top, -152);
    EXPECT_FLOAT_EQ(o.rect.right, 1280);
    EXPECT_FLOAT_EQ(o.rect.bottom, 872);
    // Window pixel (0, 152), the surface's top-left corner, is GUI (0, 0).
    EXPECT_FLOAT_EQ(0 * o.inv.m[0] + o.inv.m[12], 0);
    EXPECT_FLOAT_EQ(152 * o.inv.m[5] + o.inv.m[13], 0);
}

TEST_F(GuiTransform, FixedSizeScalesAndMaximisePlacesByOffset) {
    GuiSpace_SetSize(640, 360);  // half the surface: two window pixels a unit
    Out o = Compute();
    EXPECT_FLOAT_EQ(o.sx, 2);
    EXPECT_FLOAT_EQ(o.sy, 2);
    // The 152-pixel bar is 76 units at two pixels a unit.
    EXPECT_FLOAT_EQ(o.rect.top, -76);
    const double noOffsets[] = {2, 3};
    // Two values are the x and y scales. They replace the fitted scale, and the bars no longer
    // shift the origin.
    GuiSpace_SetMaximise(2, noOffsets);
    o = Compute();
    EXPECT_FLOAT_EQ(o.sx, 2);
    EXPECT_FLOAT_EQ(o.sy, 3);
    EXPECT_FLOAT_EQ(o.ox, -640);  // GUI (0, 0) at the window's corner
    EXPECT_FLOAT_EQ(o.oy, -512);
    // Four values add an offset in window pixels, so the window's left edge lies at GUI -10.
    const double offsets[] = {1, 1, 10, 20};
    GuiSpace_SetMaximise(4, offsets);
    o = Compute();
    EXPECT_FLOAT_EQ(o.ox, 10 - 640);
    EXPECT_FLOAT_EQ(o.oy, 20 - 512);
    EXPECT_FLOAT_EQ(o.rect.left, -10);
    EXPECT_FLOAT_EQ(o.rect.top, -20);
}

}  // namespace
