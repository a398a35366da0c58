// `tavrin -debug` in an X server of its own: the debug overlay's menu bar is
// drawn over the first room with the collapsed frame-time window, and a click
// on its "Debug" menu opens the menu (the overlay, not the game, took it);
// the debug window in the bottom right corner, whose Stop ends the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/dev_panels.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

// The RGB of the screen pixel (x, y) in a PNG, as "r g b".
std::string PixelAt(const std::string& png, int x, int y) {
    return kvtest::Python(
        "import sys\nfrom PIL import Image\n"
        "r, g, b = Image.open(sys.argv[1]).convert('RGB').getpixel((int(sys.argv[2]), int(sys.argv[3])))\n"
        "print(r, g, b)\n",
        "", {png, std::to_string(x), std::to_string(y)});
}

// Whether a pixel reads as the dark overlay (all channels below 60) rather
// than the room's white.
bool Dark(const std::string& rgb) {
    int r = 255, g = 255, b = 255;
    return std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b) == 3 && r < 60 && g < 60 && b < 60;
}

TEST(TavrinDebugOverlay, MenuBarShownAndItsMenuTakesTheClick) {
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-debug"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    const std::string shot = apptest::TempPath("tavrin_overlay") + ".png";
    // The bar across the top; the room's white below it, where the menu will open.
    bool bar = false;
    for (const auto until = apptest::Clock::now() + apptest::Seconds(30); !bar && apptest::Clock::now() < until;) {
        ASSERT_TRUE(tavrin.Screenshot(shot)) << tavrin.Output();
        bar =
            Dark(PixelAt(shot, window->x + 600, window->y + 5)) && !Dark(PixelAt(shot, window->x + 20, window->y + 40));
    }
    ASSERT_TRUE(bar) << "no menu bar over the room in " << shot;
    // "Debug" opens its menu of windows under it.
    // The button is held for a few frames: the overlay reads the held state once a frame.
    ASSERT_EQ(tavrin.X("xdotool mousemove --window " + window->id + " 28 9 mousedown 1 sleep 0.2 mouseup 1").status, 0);
    bool menu = false;
    for (const auto until = apptest::Clock::now() + apptest::Seconds(30); !menu && apptest::Clock::now() < until;) {
        ASSERT_TRUE(tavrin.Screenshot(shot)) << tavrin.Output();
        menu = Dark(PixelAt(shot, window->x + 20, window->y + 40));
    }
    EXPECT_TRUE(menu) << "the Debug menu did not open: " << shot;

    // The debug window: its panel and its buttons drawn where they are laid out.
    const kvplatform::DevPanelsLayout l = kvplatform::DevPanels_Layout(window->width, window->height);
    ASSERT_TRUE(tavrin.Screenshot(shot)) << tavrin.Output();
    EXPECT_EQ(PixelAt(shot, window->x + l.debug.x + 3, window->y + l.debug.y + 3), "216 216 216") << shot;
    for (const kvplatform::MessageRect& b : {l.run, l.pause, l.step, l.stop, l.close})
        EXPECT_EQ(PixelAt(shot, window->x + b.x + 2, window->y + b.y + 2), "240 240 240") << shot;
    // (xdotool's own status may tell of the window gone under it)
    tavrin.Click(*window, l.stop.x + 10, l.stop.y + 10);
    EXPECT_EQ(tavrin.WaitExit(), std::optional<int>(0)) << tavrin.Output();
    std::remove(shot.c_str());
}

}  // namespace
