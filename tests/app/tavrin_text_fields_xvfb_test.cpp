// A text field in a real window, typed into with xdotool: Control+A and
// Control+C put the typed text on the desktop's clipboard as xclip reads
// it, and Control+V inserts what xclip put there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/tavrin_test_game.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

// One field at (100, 100) with its defaults; the initialiser first, then
// the dispatcher.
constexpr const char* kRoom =
    R"({"name": "rm_text_field", "index": 15, "width": 1280, "height": 800, "speed": 60,
    "instances": [{"object": "ob_globals", "id": 100910}, {"object": "ob_gestures", "id": 100911},
                  {"object": "ob_text_line", "id": 100912, "x": 100, "y": 100}],
    "creation_order": [100910, 100911, 100912],
    "layers": [{"name": "Background", "type": "background", "depth": 400, "background": {"colour": "#FFFFFF"}},
               {"name": "la_9", "type": "instances", "depth": 300, "instances": [100910, 100911]},
               {"name": "la_10", "type": "instances", "depth": 200, "instances": [100912]},
               {"name": "la_11", "type": "instances", "depth": 100, "instances": []},
               {"name": "la_12", "type": "instances", "depth": 0, "instances": []}]},
    )";

std::string FieldGame() { return apptest::TavrinGameWithRoom("rm_text_field", kRoom, "text_field_game"); }

TEST(TavrinTextFieldsXvfb, ControlShortcutsReachTheDesktopClipboard) {
    const std::string game = FieldGame();
    ASSERT_FALSE(game.empty());
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-game", game, "-runTest"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    // The field's picture before and after the click: the letters are typed
    // once the field shows its focus, as a frame that takes the click clears
    // what was typed before it (a loaded machine can be slower than the keys).
    const std::string crop = "import -window root -crop 160x40+" + std::to_string(window->x + 90) + "+" +
                             std::to_string(window->y + 90) + " -depth 8 rgb:- | md5sum";
    const std::string before = tavrin.X(crop).out;
    ASSERT_TRUE(tavrin.Click(*window, 105, 105)) << tavrin.Output();
    for (int i = 0; i < 100 && tavrin.X(crop).out == before; ++i) usleep(100000);
    usleep(300000);
    const std::string keys = "xdotool key --window " + window->id + " --delay 120 ";
    ASSERT_EQ(tavrin.X("xdotool type --window " + window->id + " --delay 120 hello").status, 0);
    ASSERT_EQ(tavrin.X(keys + "ctrl+a ctrl+c").status, 0);
    std::string copied;
    for (int i = 0; i < 50 && copied != "hello"; ++i) {
        copied = tavrin.X("timeout 5 xclip -o -selection clipboard").out;
        if (copied != "hello") usleep(200000);
    }
    EXPECT_EQ(copied, "hello");
    // xclip holds "XY" for the program; pasted at the end, then all copied.
    ASSERT_EQ(tavrin.X("(printf XY | timeout 20 xclip -quiet -i -selection clipboard >/dev/null 2>&1 &)").status, 0);
    usleep(500000);
    ASSERT_EQ(tavrin.X(keys + "End Right ctrl+v").status, 0);
    usleep(500000);
    ASSERT_EQ(tavrin.X(keys + "ctrl+a ctrl+c").status, 0);
    for (int i = 0; i < 50 && copied != "helloXY"; ++i) {
        copied = tavrin.X("timeout 5 xclip -o -selection clipboard").out;
        if (copied != "helloXY") usleep(200000);
    }
    EXPECT_EQ(copied, "helloXY");
    std::remove(game.c_str());
    tavrin.Kill();
}

}  // namespace
