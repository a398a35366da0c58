// The program-level harness (tests/support/tavrin_xvfb.h): `tavrin` in an X
// server of its own at a faked date reaches its first room, takes a click
// from xdotool (found in its -record input file), is captured by import and compared with the frame Pillow
// composes from the in-process harness's drawing of it, and dies to kill -9
// leaving its save area in place.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/main_window.h"
#include "runtime/run/input/input_recording.h"
#include "runtime/run/input/input_state.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

// Whether the program's raw input record (-record: one block of
// IO_RAW_STEP_BYTES a step, the fields of the input state in order) holds a
// step with the left button pressed (device 0) with the pointer at (x, y).
bool RecordHoldsClick(const std::string& path, int x, int y) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // At 60 steps a second a run of this test records a few megabytes: more
    // is a run whose frames are not paced, and is not read.
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > (std::streamoff(64) << 20)) return false;
    std::string bytes(size_t(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    const size_t pressed = 4 + sizeof g_IO_InputString + 4 + 4 + 3 * size_t(IO_KEYS) + sizeof g_IO_LastButton +
                           sizeof g_IO_CurrentButton + sizeof g_IO_ButtonDown + sizeof g_IO_ButtonReleased;
    for (size_t at = 0; at + IO_RAW_STEP_BYTES <= bytes.size(); at += IO_RAW_STEP_BYTES) {
        const char* step = bytes.data() + at;
        int32_t mx = 0, my = 0;
        std::memcpy(&mx, step + IO_RAW_STEP_BYTES - 8, 4);
        std::memcpy(&my, step + IO_RAW_STEP_BYTES - 4, 4);
        bool down = false;
        for (int b = 0; b < IO_BUTTONS; ++b) down = down || step[pressed + size_t(b)] != 0;
        if (down && mx == x && my == y) return true;
    }
    return false;
}

TEST(TavrinXvfbHarness, FirstRoomClickScreenshotAndKill) {
    // The same frame drawn in this process first (the in-process harness)
    // is what the window will show: Pillow lays it over the black screen at
    // the window's place.
    const std::string frame = apptest::TempPath("tavrin_frame") + ".png";
    {
        apptest::TavrinHarness inProcess;
        ASSERT_TRUE(inProcess.Start());
        // The room follows its window: the offscreen window is given the
        // size the program's window has on the X server's larger screen.
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        ASSERT_TRUE(inProcess.StepFrames(3));
        // The click the window gets below takes the focus off the login
        // form's first field: so does the same click here.
        inProcess.Click(200, 150);
        ASSERT_TRUE(inProcess.StepFrames(2));
        ASSERT_TRUE(inProcess.SaveSurface(frame));
    }
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    const std::string record = apptest::TempPath("tavrin_input") + ".rec";
    options.arguments = {"-runTest", "-record", record};
    options.fakeTime = "@2026-03-02 08:00:00";
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    EXPECT_EQ(window->width, 1280);
    EXPECT_EQ(window->height, 800);

    // The program runs at the faked date.
    std::ifstream environ("/proc/" + std::to_string(tavrin.Pid()) + "/environ", std::ios::binary);
    std::ostringstream env;
    env << environ.rdbuf();
    EXPECT_NE(env.str().find("FAKETIME=@2026-03-02"), std::string::npos);

    // A click away from the login form, seen by the program's input step.
    ASSERT_TRUE(tavrin.Click(*window, 200, 150)) << tavrin.Output();
    bool clicked = false;
    for (const auto until = apptest::Clock::now() + apptest::Seconds(30); !clicked && apptest::Clock::now() < until;)
        clicked = RecordHoldsClick(record, 200, 150);
    EXPECT_TRUE(clicked) << "no step of " << record << " holds the click";

    // The frame reaches the screen in its own time.
    const std::string shot = apptest::TempPath("tavrin_xvfb") + ".png";
    const std::string expect =
        "import sys\nfrom PIL import Image, ImageChops\n"
        "shot = Image.open(sys.argv[1]).convert('RGB')\nframe = Image.open(sys.argv[2]).convert('RGBA')\n"
        "x, y = map(int, sys.argv[3:5])\n"
        "img = Image.new('RGB', shot.size)\nimg.paste(frame, (x, y), frame)\n"
        "diff = ImageChops.difference(shot, img).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
        "print(diff.histogram()[255] / (shot.size[0] * shot.size[1]))\n";
    double off = 1;
    const auto deadline = apptest::Clock::now() + apptest::Seconds(30);
    while (off >= 0.001 && apptest::Clock::now() < deadline) {
        ASSERT_TRUE(tavrin.Screenshot(shot)) << tavrin.Output();
        const std::string out = kvtest::Python(
            expect, "", {shot, frame, std::to_string(window->x), std::to_string(window->y)});
        off = out.empty() ? 1 : std::stod(out);
    }
    EXPECT_LT(off, 0.001) << "screenshot kept at " << shot << ", frame at " << frame;
    if (off < 0.001) {
        std::remove(shot.c_str());
        std::remove(frame.c_str());
    }
    std::remove(record.c_str());

    EXPECT_EQ(tavrin.Kill(), std::optional<int>(128 + SIGKILL));
    EXPECT_EQ(access(tavrin.SaveArea().c_str(), W_OK), 0);
}

}  // namespace
