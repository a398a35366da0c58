// The GUI-size and application-surface built-ins over the GUI space record,
// and the window/GUI conversions.
#include "runtime/stdlib/gui_size_functions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/gui_space.h"
#include "runtime/script/call/registry.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::V;

namespace {

void InitGui() {
    InitGUISizeFunctions();
    InitApplicationSurfaceFunctions();
}

// Starts each test from a 1280x720 display with no surface and no hooks in the shared g_GuiSpace
// record, and empties the record again afterwards.
class GuiSize : public builtintest::Builtins<InitGui> {
protected:
    void SetUp() override {
        Builtins::SetUp();
        // The hooks are cleared by hand because GuiSpace_Reset leaves them in place.
        g_GuiSpace.calcGuiScale = nullptr;
        g_GuiSpace.fullScreenOffset = nullptr;
        GuiSpace_Reset(1280, 720);
    }
    void TearDown() override {
        g_GuiSpace.calcGuiScale = nullptr;
        g_GuiSpace.fullScreenOffset = nullptr;
        GuiSpace_Reset(0, 0);
        Builtins::TearDown();
    }
};

// Gives the record an application surface whose size differs from the 1280x720 display, so an
// expected width and height show which of the two was used.
void WithSurface() {
    g_GuiSpace.applicationSurface = 3;
    g_GuiSpace.applicationWidth = 640;
    g_GuiSpace.applicationHeight = 480;
}

TEST_F(GuiSize, GuiWidthAndHeight) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        double width, height;
    };
    // A size that was set wins. Without one, maximise gives the display size divided by the
    // scales, and otherwise the surface size applies, or the display size when there is no
    // surface.
    const Case cases[] = {
        {"display without a surface", [] {}, 1280, 720},
        {"surface size", WithSurface, 640, 480},
        {"set size",
         [] {
             // The comma joins both calls into one statement; the surface is put in place first,
             // so the set size is seen to win over it.
             WithSurface(), Call("display_set_gui_size", {800, 600});
         },
         800, 600},
        {"size -1 follows the surface",
         [] {
             WithSurface(), Call("display_set_gui_size", {-1, -1});
         },
         640, 480},
        {"maximised follows the display", [] { WithSurface(), Call("display_set_gui_maximise", {}); }, 1280, 720},
        {"scale 2",
         [] {
             // Divides the display and not the surface: 1280 / 2 = 640 and 720 / 2 = 360. The
             // width equals the surface width by coincidence, so the height is what tells them
             // apart.
             WithSurface(), Call("display_set_gui_maximise", {2, 2});
         },
         640, 360},
        {"scale 3 truncates",
         [] {
             // 1280 / 3 is 426.67 and loses its fraction; 720 / 3 is exactly 240. This case also
             // goes through the other spelling of the name.
             Call("display_set_gui_maximize", {3, 3});
         },
         426, 240},
        {"scales -1 -1 stay 1",
         [] {
             Call("display_set_gui_maximise", {-1, -1});
         },
         1280, 720},
        {"scale 0 counts as 1",
         [] {
             Call("display_set_gui_maximise", {0, 0});
         },
         1280, 720},
        {"one argument: x scale", [] { Call("display_set_gui_maximise", {2}); }, 640, 720},
        {"three arguments",
         [] {
             // Each axis has its own scale: 1280 / 2 = 640 and 720 / 4 = 180. The offset 10 does
             // not change the size.
             Call("display_set_gui_maximise", {2, 4, 10});
         },
         640, 180},
        {"size after maximise",
         [] {
             // The later call wins and no scale is left over: the result is 100x50, not 50x25.
             Call("display_set_gui_maximise", {2, 2}), Call("display_set_gui_size", {100, 50});
         },
         100, 50},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh record, or a surface or scale set by an earlier case would
        // decide the later ones.
        GuiSpace_Reset(1280, 720);
        c.setUp();
        EXPECT_EQ(Call("display_get_gui_width", {}).Real(), c.width) << c.what;
        EXPECT_EQ(Call("display_get_gui_height", {}).Real(), c.height) << c.what;
    }
}

TEST_F(GuiSize, MaximiseSettingsByArgumentCount) {
    struct Case {
        std::vector<V> args;
        float xScale, yScale, xOffset, yOffset;
    };
    // The pair -1, -1 counts as no scales at all and gives 1, 1, but a single -1 beside another
    // scale is stored as it is. Scales left out become 1 and offsets left out become kGuiNoOffset.
    const Case cases[] = {
        {{}, 1, 1, kGuiNoOffset, kGuiNoOffset},       {{-1, -1}, 1, 1, kGuiNoOffset, kGuiNoOffset},
        {{-1, 2}, -1, 2, kGuiNoOffset, kGuiNoOffset}, {{3}, 3, 1, kGuiNoOffset, kGuiNoOffset},
        {{2, 4, 10}, 2, 4, 10, kGuiNoOffset},         {{1, 1, 5, 7}, 1, 1, 5, 7},
    };
    for (const Case& c : cases) {
        // Leaves a fixed size behind on purpose, so the checks for -1 below show that maximise
        // drops it.
        Call("display_set_gui_size", {300, 200});
        Call("display_set_gui_maximise", c.args);
        const SVXGuiSpace& g = g_GuiSpace;
        EXPECT_TRUE(g.maximise) << c.args.size();
        EXPECT_EQ(g.guiWidth, -1);
        EXPECT_EQ(g.guiHeight, -1);
        EXPECT_EQ(g.xScale, c.xScale) << c.args.size();
        EXPECT_EQ(g.yScale, c.yScale) << c.args.size();
        EXPECT_EQ(g.xOffset, c.xOffset) << c.args.size();
        EXPECT_EQ(g.yOffset, c.yOffset) << c.args.size();
    }
    // The last case left offsets 5 and 7, so setting a size is seen to clear the offset along with
    // the maximise switch.
    EXPECT_EQ(Call("display_set_gui_size", {300, 200}).Real(), 0);
    EXPECT_FALSE(g_GuiSpace.maximise);
    EXPECT_EQ(g_GuiSpace.xScale, 1);
    EXPECT_EQ(g_GuiSpace.xOffset, kGuiNoOffset);
}

// At namespace scope so that the hook below can count without a capture.
int g_recomputes = 0;

TEST_F(GuiSize, SettingsAppliedAtOnceOnlyDuringTheGuiPass) {
    g_recomputes = 0;
    g_GuiSpace.calcGuiScale = [] { ++g_recomputes; };
    Call("display_set_gui_size", {100, 100});
    Call("display_set_gui_maximise", {2, 2});
    EXPECT_EQ(g_recomputes, 0);
    // Outside the pass the two calls only store their settings. With inGuiZone set, each one runs
    // the hook once, hence 2.
    g_GuiSpace.inGuiZone = true;
    Call("display_set_gui_size", {100, 100});
    Call("display_set_gui_maximise", {2, 2});
    EXPECT_EQ(g_recomputes, 2);
    // A reset keeps the drawing layer's hooks.
    GuiSpace_Reset(640, 480);
    EXPECT_NE(g_GuiSpace.calcGuiScale, nullptr);
    // The pass flag, unlike the hooks, does not survive a reset.
    EXPECT_FALSE(g_GuiSpace.inGuiZone);
}

TEST_F(GuiSize, ConversionsThroughTheTransforms) {
    // Identity until the drawing layer computes the transform.
    EXPECT_EQ(mouse_x_to_gui(12, 34), 12);
    EXPECT_EQ(mouse_y_to_gui(12, 34), 34);

    float* m = g_GuiSpace.screenToGui.m;
    // Elements 0, 4 and 12 make x, and 1, 5 and 13 make y. All six differ, so a swapped element
    // changes the result: x = 50 + 5 - 10 = 45 and y = 25 + 80 + 4 = 109.
    m[0] = 0.5f, m[1] = 0.25f, m[4] = 0.125f, m[5] = 2, m[12] = -10, m[13] = 4;
    float gx = 0, gy = 0;
    ConvertRawToGUI(100, 40, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 100 * 0.5f + 40 * 0.125f - 10);
    EXPECT_FLOAT_EQ(gy, 100 * 0.25f + 40 * 2 + 4);
    EXPECT_FLOAT_EQ(mouse_x_to_gui(100, 40), gx);
    EXPECT_FLOAT_EQ(mouse_y_to_gui(100, 40), gy);

    // Back to the window: half the display (whole pixels) plus the view.
    GuiSpace_Reset(1281, 721);
    // The odd display size shows that the half is taken in whole pixels, 640 and 360 instead of
    // 640.5 and 360.5. Point (10, 20) gives x = 640 + (20 + 5 - 640) = 25 and y = 360 + (5 + 60 -
    // 360) = 65.
    float* v = g_GuiSpace.view.m;
    v[0] = 2, v[1] = 0.5f, v[4] = 0.25f, v[5] = 3, v[12] = -640, v[13] = -360;
    EXPECT_FLOAT_EQ(gui_x_to_mouse_x(10, 20), 640 + (10 * 2 + 20 * 0.25f - 640));
    EXPECT_FLOAT_EQ(gui_y_to_mouse_y(10, 20), 360 + (10 * 0.5f + 20 * 3 - 360));
}

TEST_F(GuiSize, ApplicationSurfaceSwitches) {
    EXPECT_EQ(Call("application_surface_is_draw_enabled", {}).Real(), 1);
    // A number counts as true only above 0.5, so 0.5 itself switches drawing off and 0.6 switches
    // it on.
    Call("application_surface_draw_enable", {0.5});
    EXPECT_EQ(Call("application_surface_is_draw_enabled", {}).Real(), 0);
    Call("application_surface_draw_enable", {0.6});
    EXPECT_EQ(Call("application_surface_is_draw_enabled", {}).Real(), 1);

    // Disabling keeps the size in use; disabling again does not overwrite it.
    EXPECT_EQ(Call("application_surface_is_enabled", {}).Real(), 1);
    g_GuiSpace.applicationWidth = 800;
    g_GuiSpace.applicationHeight = 600;
    Call("application_surface_enable", {0});
    EXPECT_EQ(Call("application_surface_is_enabled", {}).Real(), 0);
    // Changes the width while the surface is already disabled. The second disable must not store
    // this 1280 over the 800 kept by the first.
    g_GuiSpace.applicationWidth = 1280;
    Call("application_surface_enable", {0.2});
    EXPECT_EQ(g_GuiSpace.previousApplicationWidth, 800);
    EXPECT_EQ(g_GuiSpace.previousApplicationHeight, 600);
    Call("application_surface_enable", {1});
    EXPECT_EQ(Call("application_surface_is_enabled", {}).Real(), 1);
}

// Compares the registered function pointers, because with names this alike a row wired to its
// neighbour's handler could go unnoticed.
TEST_F(GuiSize, ApplicationSurfaceRowsRunTheirOwnHandlers) {
    const std::pair<const char*, TRoutine> rows[] = {
        {"application_surface_draw_enable", F_KVLApplicationSurfaceDrawEnable},
        {"application_surface_is_draw_enabled", F_KVLApplicationSurfaceIsDrawEnabled},
        {"application_surface_enable", F_AppSurfaceEnable},
        {"application_surface_is_enabled", F_AppSurfaceIsEnabled},
    };
    for (auto [name, routine] : rows) {
        int index = -1;
        // ASSERT and not EXPECT: with index still -1 the table lookup below would read out of
        // bounds.
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_EQ(the_functions[index].f_routine, routine) << name;
    }
}

// Reads val from each element, so it suits arrays of reals. Any other kind of value gives an empty
// list, which fails the comparison instead of reading a wrong union member.
std::vector<double> Reals(const V& array) {
    std::vector<double> out;
    if (array.Kind() != VALUE_ARRAY) return out;
    for (int i = 0; i < array.v.pRefArray->length; ++i) out.push_back(array.v.pRefArray->m_Array[i].val);
    return out;
}

TEST_F(GuiSize, ApplicationPosition) {
    EXPECT_EQ(Reals(Call("application_get_position", {})), (std::vector<double>{0, 0, 1280, 720}));
    // The entries are edges and not sizes: left 160 and right 1120 describe a picture 960 wide,
    // centred in 1280.
    g_GuiSpace.fullScreenOffset = [](int* l, int* t, int* r, int* b) { *l = 160, *t = 0, *r = 1120, *b = 720; };
    EXPECT_EQ(Reals(Call("application_get_position", {})), (std::vector<double>{160, 0, 1120, 720}));
}

}  // namespace
