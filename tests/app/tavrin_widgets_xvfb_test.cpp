// The widgets in a real window: Tavrin's own data file with a widget room
// put first (written by kvpack with the program's link table), run by
// `tavrin` in an X server of its own and clicked with xdotool, against the
// same room driven the same way in this process. After a click on the
// checkbox, one on the drop-down's header and the pointer moved onto the
// button, the screen shows the frame the in-process run draws: the tick,
// the open (empty) list with its outline, the button's hover face.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_test_game.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

// Widgets as the room places them, with their defaults: a checkbox, a
// button, a drop-down (its header above y 150) and a scrollbar without a
// panel; the initialiser first, then the dispatcher.
constexpr const char* kRoom =
    R"({"name": "rm_widgets", "index": 15, "width": 1280, "height": 800, "speed": 60,
    "instances": [{"object": "ob_globals", "id": 100900}, {"object": "ob_gestures", "id": 100901},
                  {"object": "ob_checkbox", "id": 100902, "x": 100, "y": 100},
                  {"object": "ob_button", "id": 100903, "x": 100, "y": 300},
                  {"object": "ob_dropdown", "id": 100904, "x": 400, "y": 150},
                  {"object": "ob_scrollbar", "id": 100905, "x": 700, "y": 100}],
    "creation_order": [100900, 100901, 100902, 100903, 100904, 100905],
    "layers": [{"name": "Background", "type": "background", "depth": 400, "background": {"colour": "#FFFFFF"}},
               {"name": "la_9", "type": "instances", "depth": 300,
                "instances": [100900, 100901, 100902, 100903, 100904, 100905]},
               {"name": "la_10", "type": "instances", "depth": 200, "instances": []},
               {"name": "la_11", "type": "instances", "depth": 100, "instances": []},
               {"name": "la_12", "type": "instances", "depth": 0, "instances": []}]},
    )";

std::string WidgetGame() { return apptest::TavrinGameWithRoom("rm_widgets", kRoom, "widgets_game"); }

// The pointer to room pixel (x, y) of the in-process window (smaller than
// the room: it is drawn scaled), pressed and released there when `click`.
void Pointer(apptest::TavrinHarness& h, int x, int y, bool click) {
    SDL_Window* window = kvplatform::MainWindow_Sdl();
    int w = 0, hh = 0;
    SDL_GetWindowSize(window, &w, &hh);
    const int wx = int(std::lround(x * w / 1280.0)), wy = int(std::lround(y * hh / 800.0));
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = wx;
    e.motion.y = wy;
    h.Push(e);
    if (click) {
        e = SDL_Event{};
        e.button.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = wx;
        e.button.y = wy;
        h.Push(e);
        ASSERT_TRUE(h.StepFrames(1));
        e.button.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        h.Push(e);
    }
    ASSERT_TRUE(h.StepFrames(40));  // past the second-click window
}

TEST(TavrinWidgetsXvfb, TheRealWindowShowsTheClickedWidgets) {
    const std::string game = WidgetGame();
    ASSERT_FALSE(game.empty());
    const std::string frame = apptest::TempPath("widgets_frame_" + std::to_string(getpid())) + ".png";
    {
        apptest::TavrinHarness inProcess;
        apptest::HarnessOptions options;
        options.game = game;
        ASSERT_TRUE(inProcess.Start(options));
        ASSERT_EQ(inProcess.RoomName(), "rm_widgets");
        Pointer(inProcess, 105, 105, true);   // the checkbox
        Pointer(inProcess, 405, 145, true);   // the drop-down's header
        Pointer(inProcess, 110, 310, false);  // over the button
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
    ASSERT_TRUE(tavrin.Click(*window, 105, 105)) << tavrin.Output();
    usleep(800000);  // past the second-click window
    ASSERT_TRUE(tavrin.Click(*window, 405, 145)) << tavrin.Output();
    usleep(800000);
    ASSERT_EQ(tavrin.X("xdotool mousemove --window " + window->id + " 110 310").status, 0);

    const std::string shot = apptest::TempPath("widgets_xvfb_" + std::to_string(getpid())) + ".png";
    const double off = apptest::ScreenOffFrame(tavrin, *window, frame, shot);
    EXPECT_LT(off, 0.0005) << "screenshot kept at " << shot << ", frame at " << frame;
    // The in-process frame itself shows what the clicks did.
    const std::string facts = kvtest::Python(
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
        "dark = sum(1 for x in range(103, 112) for y in range(103, 118) if sum(img.getpixel((x, y))) < 200)\n"
        "grey = any(img.getpixel((x, 200)) == (128, 128, 128) for x in range(398, 403))\n"
        "print(dark > 4, grey)\n",
        "", {frame});
    EXPECT_EQ(facts, "True True") << "the tick and the open list's outline in " << frame;
    if (off < 0.0005 && facts == "True True") {
        std::remove(shot.c_str());
        std::remove(frame.c_str());
    }
    std::remove(game.c_str());
    tavrin.Kill();
}

}  // namespace
