// The in-process harness (tests/support/tavrin_harness.h): Tavrin's own
// data file reaches its first room through the program's start-up, and a
// kvpack game with compiled code of its own is driven frame by frame: a
// script called by name, a click pushed as SDL events, variables read, and
// the application surface compared with the frame Pillow draws.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/kvl/kvl.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace probe {

#define PROBE_VARIABLES(X) X(clicks) X(x) X(y)
#define PROBE_BUILTINS(X) X(draw_set_colour) X(draw_rectangle)
#define PROBE_CODE(SCRIPT, FUNCTION, EVENT) \
    SCRIPT(sc_probe)                        \
    EVENT(ob_probe, Create, 0)              \
    EVENT(ob_probe, Draw, 0)                \
    EVENT(ob_probe, Mouse, 4)
KVL_APPLICATION(PROBE_VARIABLES, PROBE_BUILTINS, PROBE_CODE);

// a * 10 + b
inline KVL_SCRIPT(sc_probe) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_ARG(0) * 10.0 + KVL_ARG(1));
}

inline KVL_EVENT(ob_probe, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_GLOBAL(clicks) = 0.0;
}

// A red box of 64 x 48 at the instance's place (its sprite's size).
inline KVL_EVENT(ob_probe, Draw, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_colour, 0x0000FF);
    KVL_CALL(draw_rectangle, KVL_BUILTIN(x), KVL_BUILTIN(y), KVL_BUILTIN(x) + 63, KVL_BUILTIN(y) + 47, false);
}

// Left button pressed on the instance.
inline KVL_EVENT(ob_probe, Mouse, 4) {
    KVL_ENTER_EVENT();
    KVL_GLOBAL(clicks) += 1.0;
}

// A room of 320 x 240 on a blue-grey background with the probe at (100, 80).
inline constexpr const char* kManifest = R"({
  "header": {"name": "Probe", "display_name": "Probe", "width": 320, "height": 240, "speed": 60},
  "scripts": ["sc_probe"],
  "sprites": [{"name": "sp_probe", "generate": {"width": 64, "height": 48}}],
  "objects": [{"name": "ob_probe", "sprite": "sp_probe",
               "events": [{"event": "Create"}, {"event": "Draw"}, {"event": "Mouse", "subtype": 4}]}],
  "rooms": [{"name": "rm_probe", "width": 320, "height": 240, "speed": 60,
             "instances": [{"id": 100001, "object": "ob_probe", "x": 100, "y": 80}],
             "layers": [{"name": "Instances", "type": "instances", "depth": 0, "instances": [100001]},
                        {"name": "Background", "type": "background", "depth": 100,
                         "background": {"colour": "#204080"}}]}]
})";

}  // namespace probe

namespace {

using apptest::HarnessOptions;
using apptest::TavrinHarness;

// A scratch name of this process: the stress-mode copy of a case runs beside it.
std::string Scratch(const std::string& stem) { return stem + "_" + std::to_string(getpid()); }

// Share of pixels of the PNG `shot` that differ by more than 8 in a channel
// from the frame Pillow draws from `draw` (Python statements on `img`, an
// RGB image of the shot's size, and `d`, its ImageDraw).
double OffShare(const std::string& shot, const std::string& draw) {
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image, ImageChops, ImageDraw\n"
        "shot = Image.open(sys.argv[1]).convert('RGB')\n"
        "img = Image.new('RGB', shot.size)\nd = ImageDraw.Draw(img)\n" +
            draw +
            "\ndiff = ImageChops.difference(shot, img).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
            "print(diff.histogram()[255] / (shot.size[0] * shot.size[1]))\n",
        "", {shot});
    return out.empty() ? 1.0 : std::stod(out);
}

TEST(TavrinHarness, TavrinsGameReachesItsFirstRoomAndDraws) {
    TavrinHarness tavrin;
    ASSERT_TRUE(tavrin.Start());
    EXPECT_EQ(tavrin.Frame(), 1);
    EXPECT_EQ(tavrin.RoomName(), "rm_login");
    ASSERT_TRUE(tavrin.StepFrames(2));
    EXPECT_EQ(tavrin.Frame(), 3);
    const std::string shot = apptest::TempPath(Scratch("tavrin_first_room")) + ".png";
    ASSERT_TRUE(tavrin.SaveSurface(shot));
    // The room is empty so far: the application surface is its size, which
    // follows the window's, cleared.
    const std::string size = kvtest::Python("import sys\nfrom PIL import Image\nprint(*Image.open(sys.argv[1]).size)",
                                            "", {shot});
    const std::string window = std::to_string(int(tavrin.CallBuiltin("window_get_width").Real())) + " " +
                               std::to_string(int(tavrin.CallBuiltin("window_get_height").Real()));
    EXPECT_EQ(size, window);
    std::remove(shot.c_str());
    EXPECT_EQ(tavrin.Finish(), 0);
}

TEST(TavrinHarness, ScriptByNameClickAndSurfaceOfATestGame) {
    HarnessOptions options;
    options.game = apptest::WriteDataFile(probe::kManifest, Scratch("probe"), probe::kvl_linkTable);
    options.application = probe::kvl_InitLLVM;
    TavrinHarness game;
    ASSERT_TRUE(game.Start(options));
    EXPECT_EQ(game.RoomName(), "rm_probe");

    EXPECT_EQ(game.CallScript("sc_probe", {4, 2}).Real(), 42.0);
    EXPECT_EQ(game.Global("clicks").Real(), 0.0);

    game.Click(300, 200);  // beside the probe
    ASSERT_TRUE(game.StepFrames(1));
    EXPECT_EQ(game.Global("clicks").Real(), 0.0);
    game.Click(120, 100);  // on it
    ASSERT_TRUE(game.StepFrames(1));
    EXPECT_EQ(game.Global("clicks").Real(), 1.0);

    const std::string shot = apptest::TempPath(Scratch("probe")) + ".png";
    ASSERT_TRUE(game.SaveSurface(shot));
    // Background "#204080": red 0x20, green 0x40, blue 0x80.
    const double off = OffShare(shot,
                                "d.rectangle([0, 0, 319, 239], fill=(0x20, 0x40, 0x80))\n"
                                "d.rectangle([100, 80, 163, 127], fill=(255, 0, 0))");
    EXPECT_LT(off, 0.002) << "surface kept at " << shot;
    if (off < 0.002) std::remove(shot.c_str());
    EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
