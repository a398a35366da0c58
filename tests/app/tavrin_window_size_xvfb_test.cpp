// The `tavrin` program's window made larger by the X server (xdotool, as a
// window manager's maximise does): the login room is laid out again for the
// new size and drawn at it, not the old picture stretched or framed. The
// drawn "Login" button stands where the layout of the new size puts it, as
// wide as it is laid out, and the window's far corner shows the room.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/main_window.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

using kvtest::OwnedValue;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The "Login" button as the program lays it out in a window of w x h.
Box LoginButtonAt(int w, int h) {
    apptest::TavrinHarness run;
    if (!run.Start()) return {};
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), w, h);
    if (!run.StepFrames(3)) return {};
    const OwnedValue login = run.CallBuiltin("instance_find", {run.CallBuiltin("asset_get_index", {"ob_login"}), 0});
    const OwnedValue button = run.CallBuiltin("variable_instance_get", {login, "login_id"});
    const auto num = [&](const char* name) { return run.CallBuiltin("variable_instance_get", {button, name}).Real(); };
    return Box{int(num("x")), int(num("y")), int(num("w")), int(num("h"))};
}

TEST(TavrinWindowSizeXvfb, ALargerWindowIsLaidOutAndDrawnAtItsOwnSize) {
    constexpr int kW = 1440, kH = 960;
    const Box want = LoginButtonAt(kW, kH);
    ASSERT_GT(want.w, 0);
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-runTest"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    ASSERT_EQ(tavrin.X("xdotool windowsize " + window->id + " " + std::to_string(kW) + " " + std::to_string(kH)).status,
              0);
    // Along the button's middle row: whether its left and right edges are
    // drawn where the layout puts them (button colour, blue well above red
    // and dark, on the edge and none two pixels outside it), and the colour
    // at the window's far corner; taken again until the new picture shows.
    const std::string read =
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
        "wx, wy, y, w, h, bx, bw = map(int, sys.argv[2:9])\n"
        "face = lambda x: (lambda p: p[2] > p[0] + 25 and max(p) < 170)(img.getpixel((wx + x, wy + y)))\n"
        "edges = face(bx) and not face(bx - 2) and face(bx + bw - 1) and not face(bx + bw + 2)\n"
        "print('yes' if edges else 'no: ' + ''.join('#' if face(x) else '.' for x in range(bx - 4, bx + bw + 4)))\n"
        "print('%02X%02X%02X' % img.getpixel((wx + w - 3, wy + h - 3)))\n";
    const std::string shot = apptest::TempPath("window_size") + ".png";
    const int row = want.y + want.h / 2;
    std::string edges, corner;
    // (A loaded machine running the sanitizer build can take long over it.)
    const auto deadline = apptest::Clock::now() + apptest::Seconds(60);
    while (apptest::Clock::now() < deadline) {
        usleep(200000);
        window = tavrin.Window();
        if (!window || window->width != kW || !tavrin.Screenshot(shot)) continue;
        std::istringstream out(kvtest::Python(
            read, "",
            {shot, std::to_string(window->x), std::to_string(window->y), std::to_string(row), std::to_string(kW),
             std::to_string(kH), std::to_string(want.x), std::to_string(want.w)}));
        std::getline(out, edges);
        std::getline(out, corner);
        if (edges == "yes") break;
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, kW);
    EXPECT_EQ(window->height, kH);
    EXPECT_EQ(edges, "yes") << "the button drawn from " << want.x << ", " << want.w << " wide, in the row " << row
                            << "; picture at " << shot;
    EXPECT_EQ(corner, "FFFFFF") << "the far corner of the window is not the room's; picture at " << shot;
    tavrin.Kill();
}

}  // namespace
