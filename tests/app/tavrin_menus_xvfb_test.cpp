// The seldom-used widgets in a real window: the menus' widget room run by
// `tavrin` in an X server of its own and driven with xdotool, against the
// same room driven the same way in this process. After a click on the
// radio group's one choice, the normal slider's knob dragged past the
// track's right end and the pointer moved onto the delete button, the
// screen shows the frame the in-process run draws: its dot, the knob
// at the right end with "250%", the delete mark.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/app/menus_game.h"
#include "tests/app/pointer_events.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

void Pointer(apptest::TavrinHarness& h, int x, int y) {
    h.Push(apptest::MotionEvent(x, y));
    ASSERT_TRUE(h.StepFrames(1));
}
void Press(apptest::TavrinHarness& h, int x, int y, bool down) {
    h.Push(apptest::MotionEvent(x, y));
    h.Push(apptest::LeftButtonEvent(x, y, down));
    ASSERT_TRUE(h.StepFrames(1));
}

TEST(TavrinMenusXvfb, TheRealWindowShowsTheDrivenWidgets) {
    const std::string game = apptest::MenusGame();
    const std::string frame = apptest::TempPath("menus_frame_" + std::to_string(getpid())) + ".png";
    int eh = 0;
    {
        apptest::TavrinHarness inProcess;
        apptest::HarnessOptions options;
        options.game = game;
        ASSERT_TRUE(inProcess.Start(options));
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        ASSERT_TRUE(inProcess.StepFrames(3));
        const kvtest::OwnedValue rowHeight = inProcess.Global("event_height_max");
        eh = int(REAL_RValue_Ex(&rowHeight.v));
        const int radio = 700 + eh / 2, slider = eh + eh / 2;
        Press(inProcess, radio, 300 + eh / 2, true);
        Press(inProcess, radio, 300 + eh / 2, false);
        ASSERT_TRUE(inProcess.StepFrames(40));
        Press(inProcess, 705, slider, true);
        Pointer(inProcess, 1000 - 20, slider);
        Press(inProcess, 1000 - 20, slider, false);
        Pointer(inProcess, 705, 405);
        ASSERT_TRUE(inProcess.StepFrames(2));
        ASSERT_TRUE(inProcess.SaveSurface(frame));
        EXPECT_EQ(inProcess.Finish(), 0);
    }

    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-game", game, "-runTest"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    ASSERT_EQ(window->width, 1280);
    const std::string id = window->id;
    const int radio = 700 + eh / 2, slider = eh + eh / 2;
    ASSERT_TRUE(tavrin.Click(*window, radio, 300 + eh / 2)) << tavrin.Output();
    usleep(800000);  // past the second-click window
    const auto at = [&](int x, int y) {
        return " mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y);
    };
    ASSERT_EQ(tavrin.X("xdotool" + at(705, slider) + " mousedown 1").status, 0);
    usleep(200000);
    ASSERT_EQ(tavrin.X("xdotool" + at(1000 - 20, slider)).status, 0);
    usleep(200000);
    ASSERT_EQ(tavrin.X("xdotool mouseup 1" + at(705, 405)).status, 0);

    const std::string shot = apptest::TempPath("menus_xvfb_" + std::to_string(getpid())) + ".png";
    const double off = apptest::ScreenOffFrame(tavrin, *window, frame, shot);
    EXPECT_LT(off, 0.0005) << "screenshot kept at " << shot << ", frame at " << frame;
    // The frame itself: the choice's dot (black, the default colour)
    // and the knob at the track's right end in the accent colour.
    const int knobX = 700 + 6 * eh;
    const std::string facts = kvtest::Python(
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
        "x, y, kx, ky = map(int, sys.argv[2:6])\n"
        "print(sum(img.getpixel((x, y))) < 100, img.getpixel((kx, ky)) != (255, 255, 255))\n",
        "",
        {frame, std::to_string(radio), std::to_string(300 + eh / 2), std::to_string(knobX), std::to_string(slider)});
    EXPECT_EQ(facts, "True True") << "the dot and the knob in " << frame;
    if (off < 0.0005 && facts == "True True") {
        std::remove(shot.c_str());
        std::remove(frame.c_str());
    }
    std::remove(game.c_str());
    tavrin.Kill();
}

}  // namespace
