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

#include "app/pickers/date_grid.h"
#include "app/pickers/time_dial.h"
#include "app/start/day.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/pointer_events.h"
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
    double Make(const char* object, double x, double y, std::vector<std::pair<const char*, OwnedValue>> vars = {}) {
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

    void Move(int x, int y) { h.Push(apptest::MotionEvent(Wx(x), Wy(y))); }
    void Button(int x, int y, bool down) {
        Move(x, y);
        h.Push(apptest::LeftButtonEvent(Wx(x), Wy(y), down));
    }
    void Click(int x, int y) {
        Button(x, y, true);
        ASSERT_TRUE(h.StepFrames(1));
        Button(x, y, false);
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(40));  // out of the second-click window
    }
    void Wheel(int x, int y, int steps) {
        Move(x, y);
        SDL_Event e{};
        e.wheel.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = Window();
        e.wheel.y = steps;
        e.wheel.preciseY = float(steps);
        h.Push(e);
    }
    static uint32_t Window() { return apptest::HarnessWindowId(); }
    std::string Pixel(int x, int y) { return apptest::SurfacePixel(h, "pickers", x, y); }
    // How many pixels of the rectangle x..x+w, y..y+h (exclusive) are `rgb`.
    int CountPixels(int x, int y, int w, int hh, const std::string& rgb) {
        const std::string shot = apptest::TempPath("pickers_" + std::to_string(getpid())) + ".png";
        if (!h.SaveSurface(shot)) return -1;
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "x, y, w, h, c = " +
                std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(hh) +
                ", '" + rgb +
                "'\n"
                "print(sum(1 for i in range(x, x + w) for j in range(y, y + h) if '%02X%02X%02X' % img.getpixel((i, "
                "j)) == c))\n",
            "", {shot});
        std::remove(shot.c_str());
        return std::atoi(out.c_str());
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
    const double p =
        Make("ob_color_picker", 100, 100, {{"w", 300}, {"h", ch}, {"secondary_value", 128}, {"saturation", 100}});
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

// ---- Date picker ------------------------------------------------------------------

class DatePicker : public Pickers {
protected:
    void Open(double date) {
        p = Make("ob_date_picker", 300, 100);
        Set(p, "date", date);
        ASSERT_TRUE(h.StepFrames(1));
        l = tavrin::pickers::DateLayoutFor(300, 100, Num(p, "w_min"), Num(p, "h_min"), Num(p, "h_gap"), Num(p, "w"),
                                           Num(p, "h"), Num(p, "header_h"), E);
        Click(int(300 + Num(p, "w_min") / 2), 110);
        ASSERT_EQ(Num(p, "mode"), 1);
    }
    // The centre of grid cell i and of the paging boxes, in room pixels.
    std::pair<int, int> CellAt(int i) {
        return {int(l.left + l.cw * (i % 7) + l.cw / 2), int(l.top + l.headerH + l.ch * (i / 7) + l.ch / 2)};
    }
    void ClickCell(int i) { Click(CellAt(i).first, CellAt(i).second); }
    void ClickBox(bool next) { Click(int(l.left + l.w - (next ? 0.5 : 1.5) * l.a), int(l.top + l.a / 2)); }
    double Month(double day) { return R(h.CallBuiltin("date_get_month", {day})); }
    double p = 0;
    tavrin::pickers::DateLayout l{};
};

// Opening, choosing a day of the shown and of the neighbouring month,
// paging with the boxes and the wheel within the limits, a blank cell, a
// click in the title row, closing from outside.
TEST_F(DatePicker, OpensChoosesPagesAndCloses) {
    using tavrin::DayOfDate;
    const double feb14 = DayOfDate(2024, 2, 14);
    Open(feb14);
    EXPECT_TRUE(R(Var(p, "dropdown_changed_to_down")));
    EXPECT_EQ(Num(p, "view_date"), feb14);
    const double start = Num(p, "view_start_date");
    EXPECT_EQ(start, tavrin::pickers::GridStart(feb14));
    EXPECT_EQ(start, DayOfDate(2024, 1, 28));

    const int leapDay = int(DayOfDate(2024, 2, 29) - start);
    ClickCell(leapDay);
    EXPECT_EQ(Num(p, "date"), DayOfDate(2024, 2, 29));
    EXPECT_TRUE(R(Var(p, "change")));
    EXPECT_EQ(Num(p, "mode"), 1);
    Set(p, "change", OwnedValue::Bool(false));
    ClickCell(41);  // a silver day of March; the calendar stays on February
    EXPECT_EQ(Num(p, "date"), start + 41);
    EXPECT_EQ(Month(Num(p, "view_date")), 2);

    // The title row beside the boxes: nothing.
    Set(p, "change", OwnedValue::Bool(false));
    Click(int(l.left + 10), int(l.top + 5));
    EXPECT_EQ(Num(p, "mode"), 1);
    EXPECT_FALSE(R(Var(p, "change")));

    ClickBox(true);
    EXPECT_EQ(Month(Num(p, "view_date")), 3);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(p, "view_start_date"), tavrin::pickers::GridStart(DayOfDate(2024, 3, 1)));
    Wheel(CellAt(10).first, CellAt(10).second, 1);  // up: back a month
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Month(Num(p, "view_date")), 2);
    Wheel(600, 700, 1);  // away from the calendar: nothing
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Month(Num(p, "view_date")), 2);

    // The limits: February is the first month; days before date_min are blank.
    Set(p, "date_min", DayOfDate(2024, 2, 10));
    Set(p, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    ClickBox(false);
    EXPECT_EQ(Month(Num(p, "view_date")), 2);
    Wheel(CellAt(10).first, CellAt(10).second, 1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Month(Num(p, "view_date")), 2);
    const double before = Num(p, "date");
    ClickCell(3);  // 31 January: out of range, kept but reported
    EXPECT_EQ(Num(p, "date"), before);
    EXPECT_TRUE(R(Var(p, "change")));

    // Closing: a click outside the calendar and the field.
    Click(50, 700);
    EXPECT_EQ(Num(p, "mode"), 0);
    EXPECT_TRUE(R(Var(p, "dropdown_changed_to_up")));
}

// The drawn grid: the chosen cell in the accent, blank cells before
// date_min in the calendar's colour, silver numbers of the neighbour days.
TEST_F(DatePicker, GridPixels) {
    using tavrin::DayOfDate;
    Open(DayOfDate(2024, 2, 14));
    Set(p, "date_min", DayOfDate(2024, 1, 30));
    Set(p, "update", OwnedValue::Bool(true));
    Move(10, 700);
    ASSERT_TRUE(h.StepFrames(2));
    const double start = Num(p, "view_start_date");
    const int chosen = int(DayOfDate(2024, 2, 14) - start);
    auto corner = [&](int i) {
        return std::pair<int, int>(int(l.left + l.cw * (i % 7)) + 3, int(l.top + l.headerH + l.ch * (i / 7)) + 3);
    };
    EXPECT_EQ(Pixel(corner(chosen).first, corner(chosen).second), Rgb(R(h.Global("accent"))));
    const std::string background = Rgb(Num(p, "color"));
    EXPECT_EQ(Pixel(corner(5).first, corner(5).second), background);
    // Cell 0 (28 January) is blank; cell 2 (30 January) shows a silver number.
    const int cw = int(l.cw) - 4, ch = int(l.ch) - 4;
    EXPECT_EQ(CountPixels(corner(0).first, corner(0).second, cw, ch, background), cw * ch);
    EXPECT_GT(CountPixels(corner(2).first, corner(2).second, cw, ch, "C0C0C0"), 0);
}

// The no-date row chooses no date; a day ends that; a host that does not
// hold the pointer makes the picker ignore clicks; a dialog stops the wheel.
TEST_F(DatePicker, NoDateRowHostAndDialog) {
    using tavrin::DayOfDate;
    Set(Make("ob_color_picker", 0, 0), "w", 10);  // a surface to host into, made before the picker
    Open(DayOfDate(2024, 6, 14));
    Set(p, "allow_no_date", OwnedValue::Bool(true));
    Set(p, "allow_no_date_text", "No end date");
    Click(int(l.left + l.w / 2), int(l.top + l.h + l.ch / 2));
    EXPECT_TRUE(R(Var(p, "allow_no_date_value")));
    EXPECT_TRUE(R(Var(p, "change")));
    EXPECT_EQ(Num(p, "mode"), 1);
    ClickCell(20);
    EXPECT_FALSE(R(Var(p, "allow_no_date_value")));

    const double dialog = Make("ob_window_statement", 0, 0);
    ASSERT_TRUE(h.StepFrames(1));
    Wheel(CellAt(10).first, CellAt(10).second, -1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Month(Num(p, "view_date")), 6);
    h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(h.StepFrames(1));
    Wheel(CellAt(10).first, CellAt(10).second, -1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Month(Num(p, "view_date")), 7);

    const double host = R(h.CallBuiltin("instance_find", {Object("ob_color_picker"), 0}));
    Set(p, "draw_to_surface", host);
    Set(p, "change", OwnedValue::Bool(false));
    ClickCell(20);
    EXPECT_FALSE(R(Var(p, "change")));
    EXPECT_EQ(Num(p, "mode"), 1);
}

// ---- Time picker ------------------------------------------------------------------

class TimePicker : public Pickers {
protected:
    void Create() {
        p = Make("ob_time_picker", 300, 100);
        ASSERT_TRUE(h.StepFrames(1));
        l = tavrin::pickers::DialLayoutFor(300, 100, Num(p, "w_min"), Num(p, "h_min"), Num(p, "h_gap"), Num(p, "w"),
                                           Num(p, "h"));
    }
    void ClickRow() { Click(int(300 + Num(p, "w_min") / 2), 105); }
    // A point on the face in direction d at 60% of its radius.
    std::pair<int, int> At(double d, double part = 0.6) {
        const double r = l.w / 2 * part, a = d * M_PI / 180;
        return {int(std::lround(l.cx + r * std::cos(a))), int(std::lround(l.cy - r * std::sin(a)))};
    }
    void ClickAt(double d) { Click(At(d).first, At(d).second); }
    bool Modified(int i) { return R(h.CallBuiltin("array_get", {Var(p, "modified"), i})) != 0; }
    void Drag(double from, double to) {
        Button(At(from).first, At(from).second, true);
        ASSERT_TRUE(h.StepFrames(1));
        Move(At(to).first, At(to).second);
        ASSERT_TRUE(h.StepFrames(3));
        Button(At(to).first, At(to).second, false);
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(40));
    }
    double p = 0;
    tavrin::pickers::DialLayout l{};
};

// Open on the row, an hour by click turns to minutes, PM, a minute by
// click completes the three choices and closes; drags in both modes; a
// click outside closes.
TEST_F(TimePicker, ClicksAndDragsPickAndTheDialOpensAndCloses) {
    Create();
    ClickRow();
    EXPECT_EQ(Num(p, "mode"), 1);
    EXPECT_TRUE(R(Var(p, "change_h")));
    EXPECT_EQ(Num(p, "selected"), 60);  // hour 1
    Set(p, "change_h", OwnedValue::Bool(false));

    ClickAt(0);
    EXPECT_EQ(Num(p, "hour"), 3);
    EXPECT_EQ(Num(p, "mode"), 2);
    EXPECT_EQ(Num(p, "selected"), 90);
    EXPECT_TRUE(Modified(1));
    Click(int(l.cx + 20), int(l.y0 + 10));  // the PM click box
    EXPECT_TRUE(R(Var(p, "pm")));
    EXPECT_TRUE(Modified(0));
    EXPECT_EQ(Num(p, "mode"), 2);
    EXPECT_FALSE(R(Var(p, "change_h")));
    ClickAt(270);
    EXPECT_EQ(Num(p, "minute"), 30);
    EXPECT_EQ(Num(p, "mode"), 0);  // all three picked: closed
    EXPECT_TRUE(R(Var(p, "change_h")));
    EXPECT_EQ(tavrin::pickers::MinutesOfTime(Num(p, "hour"), Num(p, "minute"), R(Var(p, "pm")) != 0, false),
              15 * 60 + 30);

    // Drags: an hour, then a minute in steps of one; the dial stays open
    // until AM or PM is picked too.
    ClickRow();
    Drag(90, 180);
    EXPECT_EQ(Num(p, "hour"), 9);
    EXPECT_EQ(Num(p, "mode"), 2);
    EXPECT_FALSE(R(Var(p, "dragging")));
    Drag(180, 84);
    EXPECT_EQ(Num(p, "minute"), 1);
    EXPECT_EQ(Num(p, "mode"), 2);
    EXPECT_TRUE(Modified(2));
    EXPECT_FALSE(Modified(0));

    // The drawn AM box reaches the face's axis, the click box stops 5
    // pixels short of it: a click between them, off the face, does nothing.
    Click(int(l.cx - 2), int(l.y0 + 5));
    EXPECT_FALSE(Modified(0));
    EXPECT_TRUE(R(Var(p, "pm")));
    EXPECT_EQ(Num(p, "mode"), 2);
    Set(p, "change_h", OwnedValue::Bool(false));
    Click(50, 700);
    EXPECT_EQ(Num(p, "mode"), 0);
    EXPECT_TRUE(R(Var(p, "change_h")));
}

// A midnight end loaded as 1440 shows 12:00 AM and stays marked until the
// user picks; presses are ignored while a dialog is open or read-only.
TEST_F(TimePicker, EndOfDayReadOnlyAndDialog) {
    Create();
    const tavrin::pickers::ClockTime end = tavrin::pickers::TimeOfMinutes(1440);
    Set(p, "hour", end.hour);
    Set(p, "minute", end.minute);
    Set(p, "pm", OwnedValue::Bool(end.pm));
    Set(p, "end_of_day", OwnedValue::Bool(end.endOfDay));
    ClickRow();
    ClickRow();
    EXPECT_EQ(Num(p, "mode"), 0);
    EXPECT_TRUE(R(Var(p, "end_of_day")));
    ClickRow();
    const double dialog = Make("ob_window_statement", 0, 0);
    ASSERT_TRUE(h.StepFrames(1));
    Button(At(180).first, At(180).second, true);
    ASSERT_TRUE(h.StepFrames(1));
    Button(At(180).first, At(180).second, false);
    ASSERT_TRUE(h.StepFrames(1));
    h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(h.StepFrames(40));
    EXPECT_EQ(Num(p, "hour"), 12);
    Set(p, "readonly", OwnedValue::Bool(true));
    ClickAt(180);
    EXPECT_EQ(Num(p, "hour"), 12);
    EXPECT_EQ(Num(p, "mode"), 1);
    Set(p, "readonly", OwnedValue::Bool(false));
    ClickAt(180);
    EXPECT_EQ(Num(p, "hour"), 9);
    EXPECT_FALSE(R(Var(p, "end_of_day")));
}

// The hand at the hour's direction (9: left), the face on the other side.
TEST_F(TimePicker, HandPixels) {
    Create();
    Set(p, "hour", 9);
    ClickRow();
    Move(10, 700);
    ASSERT_TRUE(h.StepFrames(2));
    const double e = R(h.Global("event_height_min"));
    const double along = (l.w / 2 - 3 * e + 1) * 0.6;
    const int x = int(std::lround(l.cx - along)), y = int(std::lround(l.cy));
    const int primary = int(R(h.Global("primary")));
    // The accent at half alpha, through the dial's own surface: neither the face nor the plain accent.
    const std::string got = Pixel(x, y);
    EXPECT_NE(got, Rgb(primary));
    EXPECT_NE(got, Rgb(R(h.Global("accent"))));
    EXPECT_EQ(Pixel(int(std::lround(l.cx + along)), y), Rgb(primary));  // the opposite side: the face
}

}  // namespace
