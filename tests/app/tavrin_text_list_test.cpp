// The text list in the running program (a press on another row selects it,
// the bottom edge and open dialogs select nothing, the selected row's bar in
// the accent colour) and the entry points a web page calls by name.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/text_pointer.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class TextList : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
    }
    void TearDown() override { EXPECT_EQ(h.Finish(), 0); }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Make(const char* object, double x, double y) {
        return R(h.CallBuiltin("instance_create_layer", {x, y, "la_10", Object(object)}));
    }
    void Set(double id, const char* name, const OwnedValue& v) { h.CallBuiltin("variable_instance_set", {id, name, v}); }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    // A press and a release at room (x, y), each in a frame of its own.
    void Press(double x, double y) {
        apptest::PushLeftButton(h, x, y, scaleX, scaleY, true);
        ASSERT_TRUE(h.StepFrames(1));
        apptest::PushLeftButton(h, x, y, scaleX, scaleY, false);
        ASSERT_TRUE(h.StepFrames(1));
    }
    std::string Pixel(int x, int y) {
        const std::string shot = apptest::TempPath("text_list_" + std::to_string(getpid())) + ".png";
        if (!h.SaveSurface(shot)) return "no surface";
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "print('%02X%02X%02X' % img.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + ")))\n",
            "", {shot});
        std::remove(shot.c_str());
        return out;
    }
    static std::string Rgb(double bgr) {
        const long c = long(bgr);
        char s[8];
        std::snprintf(s, sizeof s, "%02lX%02lX%02lX", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return s;
    }

    TavrinHarness h;
    double scaleX = 1, scaleY = 1;
};

TEST_F(TextList, PressSelectsAnotherRow) {
    const double list = Make("ob_text_list", 100, 100);
    Set(list, "item_height", 20.0);
    OwnedValue items = h.CallBuiltin("array_create", {3.0, std::string("row")});
    Set(list, "items", items);
    Set(list, "h", 100.0);
    ASSERT_TRUE(h.StepFrames(1));
    Press(150, 145);  // row 2
    EXPECT_EQ(R(Var(list, "selected")), 2);
    EXPECT_TRUE(R(Var(list, "change")));
    Set(list, "change", false);
    Press(150, 160);  // the bottom edge of the last row: row 3, none
    EXPECT_EQ(R(Var(list, "selected")), 2);
    EXPECT_FALSE(R(Var(list, "change")));
    Press(150, 150);  // the selected row again: no change
    EXPECT_FALSE(R(Var(list, "change")));
    // The selected row's bar in the accent colour, the others in primary.
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Pixel(int(std::lround(280 * scaleX)), int(std::lround(150 * scaleY))), Rgb(R(h.Global("accent"))));
    EXPECT_EQ(Pixel(int(std::lround(280 * scaleX)), int(std::lround(110 * scaleY))), Rgb(R(h.Global("primary"))));
    // An open message dialog holds presses back.
    Make("ob_window_statement", 0, 0);
    Press(150, 105);
    EXPECT_EQ(R(Var(list, "selected")), 2);
}

TEST_F(TextList, BrowserEntryPoints) {
    const double a = Make("ob_text_line", 0, 0), b = Make("ob_text_line", 0, 0), m = Make("ob_text_multiline", 0, 0);
    Set(a, "active", false);
    Set(b, "active", true);
    Set(m, "active", true);
    h.CallScript("kv_callback_on_type", {std::string("typed"), 1.0, 3.0});
    EXPECT_EQ(Var(b, "text_actual").Text(), "typed");
    EXPECT_EQ(R(Var(b, "cursor_position_2")), 3);
    EXPECT_EQ(Var(m, "text").Text(), "typed");
    EXPECT_EQ(R(Var(m, "cursor_position_1")), 1);
    EXPECT_EQ(Var(a, "text_actual").Text(), "");
    h.CallScript("kvcallback_on_type", {0.0, 0.0, 5.0});
    EXPECT_EQ(h.CallBuiltin("variable_global_get", {std::string("keyboard_string")}).Text(), "5");
}

}  // namespace
