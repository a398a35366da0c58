// The pickers in the running program: each made on "la_10" of the login
// room the way its owners make it, driven with pointer events pushed as SDL
// events through the program's own start-up (the room's ob_gestures turns
// them into clicks), its result variables read after every step and a few
// pixels of the application surface checked at computed places.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class Pickers : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        ASSERT_GT(w, 0);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
        E = R(h.Global("event_height_max"));
    }
    void TearDown() override { EXPECT_EQ(h.Finish(), 0); }
    int Wx(int x) const { return int(std::lround(x * scaleX)); }
    int Wy(int y) const { return int(std::lround(y * scaleY)); }

    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Make(const char* object, double x, double y,
                std::vector<std::pair<const char*, OwnedValue>> vars = {}) {
        const double id = R(h.CallBuiltin("instance_create_layer", {x, y, "la_10", Object(object)}));
        for (auto& [name, value] : vars) Set(id, name, value);
        return id;
    }
    void Set(double id, const char* name, const OwnedValue& value) {
        h.CallBuiltin("variable_instance_set", {id, name, value});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    std::vector<double> Numbers(double id, const char* name) {
        const OwnedValue a = Var(id, name);
        std::vector<double> out;
        const int n = int(R(h.CallBuiltin("array_length", {a})));
        for (int i = 0; i < n; ++i) out.push_back(R(h.CallBuiltin("array_get", {a, i})));
        return out;
    }

    void Move(int x, int y) {
        SDL_Event e{};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.windowID = Window();
        e.motion.x = Wx(x);
        e.motion.y = Wy(y);
        h.Push(e);
    }
    void Button(int x, int y, bool down) {
        Move(x, y);
        SDL_Event e{};
        e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Window();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = Wx(x);
        e.button.y = Wy(y);
        h.Push(e);
    }
    void Click(int x, int y) {
        Button(x, y, true);
        ASSERT_TRUE(h.StepFrames(1));
        Button(x, y, false);
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(40));  // out of the second-click window
    }
    static uint32_t Window() {
        SDL_Window* w = kvplatform::MainWindow_Sdl();
        return w ? SDL_GetWindowID(w) : 0;
    }
    std::string Pixel(int x, int y) {
        const std::string shot = apptest::TempPath("pickers_" + std::to_string(getpid())) + ".png";
        if (!h.SaveSurface(shot)) return "no surface";
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "print('%02X%02X%02X' % img.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + ")))\n",
            "", {shot});
        std::remove(shot.c_str());
        return out;
    }
    static std::string Rgb(double colour) {
        const int c = int(colour);
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return text;
    }
    double Hsv(double hue, double s, double v) { return R(h.CallBuiltin("make_color_hsv", {hue, s, v})); }

    TavrinHarness h;
    double scaleX = 1, scaleY = 1, E = 0;
};

// ---- Colour picker -----------------------------------------------------------

// A two-bar picker as the side panel's row pop-up makes it: a hue drag that
// leaves the widget on every side follows x only and clamps at the ends; the
// release clears the flags; a press on the middle line drags the hue, below
// it the value, which stays within value_min..255.
TEST_F(Pickers, ColorPickerDragsHueAndValueFromTheGlobalButton) {
    const double ch = 2 * E + 12;
    const double p = Make("ob_color_picker", 100, 100,
                          {{"w", 300}, {"h", ch}, {"secondary_value", 128}, {"saturation", 100}});
    EXPECT_EQ(Num(p, "hue"), 0);
    EXPECT_EQ(Num(p, "value"), 255);
    EXPECT_EQ(Num(p, "d"), E + 4);
    const double d = E + 4;

    Button(200, 105, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(p, "change")));
    EXPECT_TRUE(R(Var(p, "primary_change")));
    EXPECT_FALSE(R(Var(p, "secondary_change")));
    Move(20, 20);  // far left and above the widget
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(p, "hue"), 0);
    Move(700, 400);  // far right and below
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(p, "hue"), 255);
    Move(int(100 + d / 2 + (300 - d) / 2), 105);  // the track's middle
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_NEAR(Num(p, "hue"), 127.5, 255.0 / (300 - d));
    Button(700, 400, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(p, "change")));
    EXPECT_FALSE(R(Var(p, "primary_change")));
    const double hue = Num(p, "hue");

    // The lower half: the value, clamped at value_min on the left.
    Button(300, int(100 + ch - 4), true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(p, "secondary_change")));
    EXPECT_FALSE(R(Var(p, "primary_change")));
    Move(0, int(100 + ch - 4));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(p, "value"), 75);
    EXPECT_EQ(Num(p, "hue"), hue);
    Button(0, 0, false);
    ASSERT_TRUE(h.StepFrames(1));

    // The middle line belongs to the hue bar (an even height puts it on a pixel).
    Set(p, "h", 2 * std::floor(ch / 2));
    Button(200, int(100 + std::floor(ch / 2)), true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(p, "primary_change")));
    Button(200, int(100 + std::floor(ch / 2)), false);
    ASSERT_TRUE(h.StepFrames(1));

    // A press outside starts nothing; with a dialog open a press on it neither.
    Button(50, 50, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(p, "change")));
    Button(50, 50, false);
    const double dialog = Make("ob_window_statement", 0, 0);
    ASSERT_TRUE(h.StepFrames(1));
    Button(200, 105, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(p, "change")));
    Button(200, 105, false);
    ASSERT_TRUE(h.StepFrames(1));
    h.CallBuiltin("instance_destroy", {dialog});
}

// The knobs at their track positions, filled with the chosen colour; the
// two ends of the hue bar are the same red.
TEST_F(Pickers, ColorPickerKnobsAtTheirTrackPositions) {
    const double ch = 2 * E + 12;
    const double hue = 170, value = 200;
    Make("ob_color_picker", 100, 100,
         {{"w", 300}, {"h", ch}, {"secondary_value", 128}, {"hue", hue}, {"value", value}, {"saturation", 200}});
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(2));
    const double d = E + 4;
    const std::string chosen = Rgb(Hsv(hue, 200, value));
    const int hx = int(100 + std::floor(hue / 255 * (300 - d) + d / 2));
    EXPECT_EQ(Pixel(hx, int(100 + E / 2 + 2)), chosen);
    const int vx = int(100 + std::floor((value - 75) / 180 * (300 - d) + d / 2));
    EXPECT_EQ(Pixel(vx, int(100 + ch - E / 2 - 3)), chosen);
    const int ends = int(100 + E / 2 + 2);
    EXPECT_EQ(Pixel(int(100 + d / 2 - 1), ends), Pixel(int(100 + 300 - d / 2 + 1), ends));
}

// ---- Day-of-month picker ------------------------------------------------------

TEST_F(Pickers, MonthDayPickerTogglesDaysInTheOrderOfChoice) {
    const double p = Make("ob_month_day_picker", 100, 100);
    Set(p, "w", 350);
    Set(p, "h", 200);
    const double accent = R(h.Global("accent"));
    auto cell = [](int i) { return std::pair<int, int>(100 + 50 * (i % 7) + 25, 100 + 40 * (i / 7) + 30); };

    Click(cell(14).first, cell(14).second);
    EXPECT_EQ(Numbers(p, "days"), (std::vector<double>{14}));
    EXPECT_TRUE(R(Var(p, "change")));
    Click(cell(14).first, cell(14).second);
    Set(p, "change", OwnedValue::Bool(false));
    for (int day : {2, 0, 2}) Click(cell(day).first, cell(day).second);
    EXPECT_EQ(Numbers(p, "days"), (std::vector<double>{0}));
    EXPECT_TRUE(R(Var(p, "change")));

    // The empty cells of the fifth row toggle nothing.
    Set(p, "change", OwnedValue::Bool(false));
    Click(cell(33).first, cell(33).second);
    EXPECT_EQ(Numbers(p, "days"), (std::vector<double>{0}));
    EXPECT_FALSE(R(Var(p, "change")));

    // The chosen day is filled in the accent, the others stay the primary.
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Pixel(100 + 5, 100 + 5), Rgb(accent));
    EXPECT_EQ(Pixel(100 + 50 + 5, 100 + 5), Rgb(R(h.Global("primary"))));

    // Inside a host whose rectangle the pointer is not in: ignored.
    const double host = Make("ob_color_picker", 600, 600, {{"w", 40}, {"h", 40}});
    Set(p, "draw_to_surface", host);
    Click(cell(5).first, cell(5).second);
    EXPECT_EQ(Numbers(p, "days"), (std::vector<double>{0}));
}

}  // namespace
