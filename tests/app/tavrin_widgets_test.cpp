// The widgets in the running program: widgets made in the login room the
// way their owners make them, driven by pointer events pushed as SDL events
// through the program's own start-up, the pointer dispatcher ob_gestures of
// the room turning them into clicks, second clicks and drags. Each case
// reads the widgets' result variables and the dispatcher's state after the
// frames, and a few pixels of the application surface.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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

class Widgets : public testing::Test {
protected:
    // The room follows the window's size, but should the two differ the
    // room is drawn scaled into it: pointer positions are given in room
    // pixels and sent in window pixels. Positions used where an exact pixel
    // matters are multiples of 5, which both scales hold.
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        ASSERT_GT(w, 0);
        ASSERT_NE(rooms::Run_Room, nullptr);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
    }
    int Wx(int x) const { return int(std::lround(x * scaleX)); }
    int Wy(int y) const { return int(std::lround(y * scaleY)); }
    double scaleX = 1, scaleY = 1;
    void TearDown() override { EXPECT_EQ(h.Finish(), 0); }

    // A result as a number, whatever kind of number or handle it is.
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    // A new widget on "la_10", as owners make them, with `vars` set after
    // its create event.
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
    double Gestures() { return Object("ob_gestures"); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) != 0; }
    // The script `name` run with the instance as self.
    OwnedValue CallAs(double id, const char* name) {
        const int index = gamedata::Script_Find(name);
        EXPECT_GE(index, 0) << name;
        OwnedValue result;
        CInstance* self = CInstance::Find(int(id));
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, 0, &result.v, nullptr);
        result.Root();
        return result;
    }
    void UserEvent(double id, int n) {
        CInstance* inst = CInstance::Find(int(id));
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }

    // Pointer events for the next frame.
    void Move(int x, int y) { h.Push(apptest::MotionEvent(Wx(x), Wy(y))); }
    void Button(int x, int y, bool down) {
        Move(x, y);
        h.Push(apptest::LeftButtonEvent(Wx(x), Wy(y), down));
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
    // A press and a release at (x, y), each in a frame of its own.
    void Click(int x, int y) {
        Button(x, y, true);
        ASSERT_TRUE(h.StepFrames(1));
        Button(x, y, false);
        ASSERT_TRUE(h.StepFrames(1));
    }
    // Frames enough to leave the second-click window (0.6 s at 60 steps).
    void Pause() { ASSERT_TRUE(h.StepFrames(40)); }
    static uint32_t Window() {
        SDL_Window* w = kvplatform::MainWindow_Sdl();
        return w ? SDL_GetWindowID(w) : 0;
    }

    // The RGB of pixel (x, y) of the application surface drawn last.
    std::string Pixel(int x, int y) { return apptest::SurfacePixel(h, "widgets", x, y); }
    // A one-pixel line of `rgb` at x, or one pixel to either side (where a
    // line of the rasteriser falls on a pixel edge).
    bool PixelNear(int x, int y, const std::string& rgb) {
        for (int dx = -1; dx <= 1; ++dx)
            if (Pixel(x + dx, y) == rgb) return true;
        return false;
    }
    // 0xBBGGRR as the RRGGBB text Pixel gives.
    static std::string Rgb(double colour) { return apptest::RgbText(colour); }

    TavrinHarness h;
};

// ---- The dispatcher -------------------------------------------------------

TEST_F(Widgets, DispatcherStartsIdleAndTracksClicksSecondClicksAndDrags) {
    const double g = Gestures();
    EXPECT_EQ(Num(g, "event"), -1);
    EXPECT_EQ(Num(g, "start_pos_x"), -1);
    EXPECT_EQ(Num(g, "time_down"), -1);
    EXPECT_EQ(Num(g, "drag_distance"), 6);
    EXPECT_EQ(Num(g, "drag_time"), 600000);

    Click(400, 300);  // one click: 0
    EXPECT_EQ(Num(g, "event"), 0);
    EXPECT_EQ(Num(g, "start_pos_x"), 400);
    const double firstPress = Num(g, "time_down");
    Click(403, 302);  // quick and near: a second click, the first press's start and time kept
    EXPECT_EQ(Num(g, "event"), 1);
    EXPECT_EQ(Num(g, "start_pos_x"), 400);
    EXPECT_EQ(Num(g, "time_down"), firstPress);
    Click(402, 300);  // a third quick press renews the time and stays at 1
    EXPECT_EQ(Num(g, "event"), 1);
    EXPECT_GT(Num(g, "time_down"), firstPress);
    Pause();

    // A drag: 6 pixels away while held starts it, every held step goes on.
    Button(500, 500, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(g, "event"), -1);
    Move(506, 500);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(g, "event"), 2);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(g, "event"), 3);
    Move(500, 500);  // back at the start: still a drag
    Button(500, 500, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(g, "event"), -1);

    // Held still after a quick second press, then moved far: no drag.
    Pause();
    Click(200, 200);
    Button(200, 200, true);
    ASSERT_TRUE(h.StepFrames(1));
    Move(260, 200);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(g, "event"), 0);
    Button(260, 200, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(g, "event"), -1);  // far from the start: -1
}

// The dispatcher's gestures come from the mouse alone: its only events are
// the three global left-button ones, so an alarm run on it clicks nothing.
TEST_F(Widgets, DispatcherHasNoAlarmClick) {
    const double box = Make("ob_checkbox", 300, 300);
    Move(310, 310);
    ASSERT_TRUE(h.StepFrames(1));
    h.CallBuiltin("variable_instance_set", {Gestures(), "event", -1});
    CInstance* g = CInstance::Find(int(R(h.CallBuiltin("instance_find", {Gestures(), 0}))));
    gamedata::Perform_Event(g, g, 2, 0);
    EXPECT_FALSE(R(Var(box, "value")));
    EXPECT_FALSE(R(Var(box, "change")));
    // A real click there toggles it.
    Click(310, 310);
    EXPECT_TRUE(R(Var(box, "value")));
}

// An open question dialog narrows the targets to its two buttons (and the
// dialog); the account menu, when open, overrides even that.
TEST_F(Widgets, DialogAndAccountMenuNarrowTheTargets) {
    const double outside = Make("ob_button", 300, 100, {{"w", 100}, {"h", 40}});
    const double box = Make("ob_checkbox", 500, 100);
    const double dialog = Make("ob_window_question", 0, 0);
    const double inDialog = Num(dialog, "button_0");  // the dialog's own
    const int bx = int(Num(inDialog, "x")) + 5, by = int(Num(inDialog, "y")) + 5;
    ASSERT_TRUE(h.StepFrames(1));
    Click(350, 120);
    EXPECT_FALSE(R(Var(outside, "pressed")));
    Click(510, 110);
    EXPECT_FALSE(R(Var(box, "value")));

    // The open account menu narrows them to its buttons: the press reaches
    // its "Change name" button, whose press the menu takes at once and
    // answers with the name field.
    const double menu = Make("ob_account_selector", 0, 0,
                             {{"dropdown", OwnedValue::Bool(true)}, {"switch_user_id", -4},
                              {"sign_out_id", -4}, {"edit_account_name_id", outside}, {"account_name_text_id", -4}});
    Pause();
    Click(bx, by);
    EXPECT_FALSE(R(Var(inDialog, "pressed")));
    EXPECT_FALSE(Exists(Num(menu, "account_name_text_id")));
    Click(350, 120);
    ASSERT_TRUE(h.StepFrames(1));
    const double field = Num(menu, "account_name_text_id");
    EXPECT_TRUE(Exists(field));
    h.CallBuiltin("instance_destroy", {field});
    h.CallBuiltin("instance_destroy", {menu});
    Pause();
    Click(bx, by);  // the dialog's button answers it: both go
    EXPECT_FALSE(Exists(dialog));
    EXPECT_FALSE(Exists(inDialog));
}

// ---- Button ---------------------------------------------------------------

TEST_F(Widgets, ButtonTakesPressAndReleaseOnItOnly) {
    const double b = Make("ob_button", 100, 100, {{"w", 200}, {"h", 40}});
    Click(150, 120);
    EXPECT_TRUE(R(Var(b, "pressed")));
    EXPECT_EQ(Num(Gestures(), "event"), 0);  // the button restarted the sequence: -1, then 0
    Set(b, "pressed", OwnedValue::Bool(false));
    Click(152, 121);  // quick and near again: a new click for the button
    EXPECT_TRUE(R(Var(b, "pressed")));
    EXPECT_EQ(Num(Gestures(), "event"), 0);
    Set(b, "pressed", OwnedValue::Bool(false));
    Pause();

    // Press inside, move 20 pixels, release inside: a drag that still clicks it.
    Button(120, 110, true);
    ASSERT_TRUE(h.StepFrames(1));
    Move(140, 110);
    ASSERT_TRUE(h.StepFrames(1));
    Button(140, 110, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(b, "pressed")));
    Set(b, "pressed", OwnedValue::Bool(false));

    // Press outside, release inside: nothing.
    Button(50, 50, true);
    ASSERT_TRUE(h.StepFrames(1));
    Move(150, 120);
    ASSERT_TRUE(h.StepFrames(1));
    Button(150, 120, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(b, "pressed")));

    // Edges: the right and bottom edge hit, one pixel beyond does not.
    Pause();
    Click(300, 140);
    EXPECT_TRUE(R(Var(b, "pressed")));
    Set(b, "pressed", OwnedValue::Bool(false));
    Pause();
    Click(301, 140);
    EXPECT_FALSE(R(Var(b, "pressed")));

    Set(b, "disabled", OwnedValue::Bool(true));
    Pause();
    Click(150, 120);
    EXPECT_FALSE(R(Var(b, "pressed")));
}

// The surface: (w + 1) x (h + 1) at the first draw, w x h from the second;
// the face is the colour mix of the Part; a lost surface comes back.
TEST_F(Widgets, ButtonSurfaceAndFace) {
    const double b = Make("ob_button", 100, 100, {{"w", 200}, {"h", 40}, {"color", 0x2040C0}});
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue s = Var(b, "surface");
    EXPECT_EQ(R(h.CallBuiltin("surface_get_width", {s})), 201);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(R(h.CallBuiltin("surface_get_width", {Var(b, "surface")})), 200);
    EXPECT_EQ(R(h.CallBuiltin("surface_get_height", {Var(b, "surface")})), 40);
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Pixel(105, 105), Rgb(0x2040C0));  // not hovered, alpha 1: the colour itself
    // Hovered: fades toward primary by three highlight steps.
    Move(105, 105);
    ASSERT_TRUE(h.StepFrames(1));
    const double primary = R(h.Global("primary")), hl = R(h.Global("alpha_highlight"));
    const double mix = R(h.CallBuiltin("merge_color", {0x2040C0, primary, 3 * hl}));
    EXPECT_EQ(Pixel(105, 105), Rgb(mix));

    h.CallBuiltin("surface_free", {Var(b, "surface")});
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(h.CallBuiltin("surface_exists", {Var(b, "surface")})));
    EXPECT_EQ(Pixel(105, 105), Rgb(0x2040C0));
}

// The label is centred and drawn whole: a label wider than the face shows
// its middle, its ends cut off by the surface's edges. A label that starts
// with two letters and runs on in blanks far past the face shows nothing.
TEST_F(Widgets, ButtonLabelIsNotShortened) {
    const double b = Make("ob_button", 100, 100, {{"w", 60}, {"h", 40}, {"color", 0x2040C0}});
    Move(700, 700);
    auto ink = [&](const std::string& label) {
        Set(b, "text", label);
        EXPECT_TRUE(h.StepFrames(1));
        // The face's pixels that are not its colour, in one read.
        return std::stoi(apptest::SurfacePython(
            h, "widgets",
            "face = tuple(int(sys.argv[2][i:i + 2], 16) for i in (0, 2, 4))\n"
            "print(sum(1 for x in range(102, 158) for y in range(105, 135) if img.getpixel((x, y))[:3] != face))\n",
            {Rgb(0x2040C0)}));
    };
    EXPECT_GT(ink("WW"), 0);
    EXPECT_EQ(ink("WW" + std::string(60, ' ')), 0);
}

// ---- Checkbox and checkbox row --------------------------------------------

TEST_F(Widgets, CheckboxTogglesOnBoxAndLabel) {
    const double c = Make("ob_checkbox", 100, 200, {{"w", 150}, {"h", 30}, {"text", "Label"}});
    Click(110, 210);
    EXPECT_TRUE(R(Var(c, "value")));
    EXPECT_TRUE(R(Var(c, "change")));
    Set(c, "change", OwnedValue::Bool(false));
    Pause();
    Click(240, 215);  // on the label
    EXPECT_FALSE(R(Var(c, "value")));
    EXPECT_TRUE(R(Var(c, "change")));
    Pause();
    Click(250, 230);  // the right and bottom edge
    EXPECT_TRUE(R(Var(c, "value")));
    // A quick second click toggles again (user event 11 at each release).
    Click(250, 230);
    EXPECT_FALSE(R(Var(c, "value")));

    Set(c, "readonly", OwnedValue::Bool(true));
    Pause();
    Click(110, 210);
    EXPECT_FALSE(R(Var(c, "value")));
    Set(c, "readonly", OwnedValue::Bool(false));
    Set(c, "disabled", OwnedValue::Bool(true));
    Pause();
    Click(110, 210);
    EXPECT_FALSE(R(Var(c, "value")));
}

// The tick mark and the box: painted at the points of the box of side h.
TEST_F(Widgets, CheckboxTickAndSurfaceKeepsItsFirstSize) {
    const double c = Make("ob_checkbox", 100, 200, {{"w", 150}, {"h", 30}, {"value", OwnedValue::Bool(true)},
                                                    {"color_accent", 0x0000FF}});
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    // The joint of the tick at (0.3 h, 0.7 h), the box outline at (1, 15), the
    // inside of the box away from the tick in the primary colour.
    EXPECT_EQ(Pixel(109, 221), "FF0000");
    EXPECT_TRUE(PixelNear(101, 215, "FF0000"));
    EXPECT_EQ(Pixel(115, 205), Rgb(R(h.Global("primary"))));
    Set(c, "w", 400);
    Set(c, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(R(h.CallBuiltin("surface_get_width", {Var(c, "surface")})), 151);
}

// A label wider than the room right of its box stays on its one line: the
// surface keeps the box's height, the label's ink runs up to the surface's
// right edge and is cut off there, and nothing is drawn under the box's row.
TEST_F(Widgets, CheckboxLabelWiderThanItsRoomIsCutOffOnItsLine) {
    const double c = Make("ob_checkbox", 100, 200,
                          {{"w", 80},
                           {"h", 20},
                           {"color", 0x2040C0},
                           {"background", 0xFFFFFF},
                           {"text", "WWW WWW WWW WWW WWW WWW WWW WWW WWW WWW"}});
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(R(h.CallBuiltin("surface_get_height", {Var(c, "surface")})), 21);
    // Pixels unlike the room's own at (600, 600): in the label's last
    // columns, right of the surface, and under the box's row.
    const std::string counts = apptest::SurfacePython(
        h, "widgets",
        "room = img.getpixel((600, 600))\n"
        "def unlike(x0, x1, y0, y1):\n"
        "    return sum(1 for x in range(x0, x1) for y in range(y0, y1)\n"
        "               if img.getpixel((x, y)) not in (room, (255, 255, 255)))\n"
        "print(unlike(170, 181, 200, 221), unlike(183, 320, 196, 260), unlike(96, 183, 223, 260))\n");
    std::istringstream in(counts);
    int edge = -1, right = -1, below = -1;
    in >> edge >> right >> below;
    EXPECT_GT(edge, 0) << counts;
    EXPECT_EQ(right, 0) << counts;
    EXPECT_EQ(below, 0) << counts;
}

// Boxes that look alike show one painted surface, which outlives any one
// of them; a box that changes its look takes that look's own.
TEST_F(Widgets, CheckboxesOfOneLookShareTheirPicture) {
    const double a = Make("ob_checkbox", 100, 200, {{"w", 30}, {"h", 30}, {"color_accent", 0x0000FF}});
    const double b = Make("ob_checkbox", 100, 300, {{"w", 30}, {"h", 30}, {"color_accent", 0x0000FF}});
    const double ticked =
        Make("ob_checkbox", 100, 400, {{"w", 30}, {"h", 30}, {"color_accent", 0x0000FF}, {"value", OwnedValue::Bool(true)}});
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(a, "surface"), Num(b, "surface"));
    EXPECT_NE(Num(ticked, "surface"), Num(a, "surface"));
    h.CallBuiltin("instance_destroy", {a});
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(h.CallBuiltin("surface_exists", {Var(b, "surface")})) > 0.5);
    EXPECT_TRUE(PixelNear(101, 315, "FF0000"));  // b's outline is still drawn
    // Ticked, b shows the ticked box's picture: the tick's joint in the accent.
    Set(b, "value", OwnedValue::Bool(true));
    Set(b, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(b, "surface"), Num(ticked, "surface"));
    EXPECT_EQ(Pixel(109, 321), "FF0000");
}

TEST_F(Widgets, CheckboxRowTogglesTheBoxUnderThePointer) {
    // By default one unticked box without a label, drawn and clicked as any.
    const double single = Make("ob_checkboxes", 600, 300, {{"h", 20}});
    ASSERT_TRUE(h.StepFrames(1));
    ASSERT_EQ(Var(single, "boxes").v.pRefArray->length, 1);
    Click(610, 310);
    EXPECT_EQ(Num(single, "change"), 0);
    Pause();
    const double row = Make("ob_checkboxes", 100, 300, {{"h", 20}, {"w_gap", 5}});
    Set(row, "boxes",
        OwnedValue::Array({OwnedValue::Array({OwnedValue::Bool(false), "S", 0}),
                           OwnedValue::Array({OwnedValue::Bool(false), "M", 0}),
                           OwnedValue::Array({OwnedValue::Bool(false), "T", 0})}));
    Click(147, 310);  // the gap before box 2
    EXPECT_EQ(Num(row, "change"), -1);
    Pause();
    Click(170, 310);  // box 2's right edge
    EXPECT_EQ(Num(row, "change"), 2);
    const OwnedValue boxes = Var(row, "boxes");
    EXPECT_TRUE(boxes.v.pRefArray->m_Array[2].pRefArray->m_Array[0].val);
    EXPECT_FALSE(boxes.v.pRefArray->m_Array[0].pRefArray->m_Array[0].val);
    Set(row, "readonly", OwnedValue::Bool(true));  // still toggles
    Pause();
    Click(105, 305);
    EXPECT_EQ(Num(row, "change"), 0);
}

// ---- Hit tests --------------------------------------------------------------

TEST_F(Widgets, MouseInSurfaceFollowsTheOwner) {
    const double owner = Make("ob_window", 100, 100, {{"w", 100}, {"h", 100}});
    const double c = Make("ob_checkbox", 150, 150, {{"draw_to_surface", owner}});
    Set(owner, "surface", h.CallBuiltin("surface_create", {101, 101}));
    Move(250, 160);  // inside the checkbox's rectangle, outside the owner's
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(CallAs(c, "sc_mouse")));
    EXPECT_FALSE(R(CallAs(c, "sc_mouse_in_surface")));
    EXPECT_EQ(CallAs(c, "sc_mouse").Kind(), uint32_t(VALUE_BOOL));
    Click(240, 160);  // the hidden part is not taken
    EXPECT_FALSE(R(Var(c, "value")));
    Pause();
    Click(160, 160);
    EXPECT_TRUE(R(Var(c, "value")));
    // A smart-text editor owner counts as inside wherever the pointer is.
    const double editor = Make("ob_smart_text", 100, 100, {{"w", 10}, {"h", 10}});
    Set(editor, "surface", h.CallBuiltin("surface_create", {11, 11}));
    Set(c, "draw_to_surface", editor);
    Move(250, 160);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(CallAs(c, "sc_mouse_in_surface")));
    // An owner that has gone counts as no owner: true, no error; the widget
    // composites itself onto the screen.
    Set(c, "draw_to_surface", owner);
    h.CallBuiltin("surface_free", {Var(owner, "surface")});
    h.CallBuiltin("instance_destroy", {owner});
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(CallAs(c, "sc_mouse_in_surface")));
    EXPECT_EQ(Num(c, "draw_to_surface_x"), 0);
    h.CallBuiltin("instance_destroy", {editor});
}

// ---- Scrollbar ------------------------------------------------------------

class ScrollbarWidget : public Widgets {
protected:
    // A panel stand-in with 300 pixels of content in 100, and its bar.
    void SetUp() override {
        Widgets::SetUp();
        panel = Make("ob_window", 100, 100,
                     {{"w", 200}, {"h", 100}, {"surface_total_h", 300}, {"draw_y_offset", 0},
                      {"update", OwnedValue::Bool(false)}});
        bar = Make("ob_scrollbar", 300, 100, {{"h", 100}, {"parent_id", panel}});
        UserEvent(bar, 0);
        r = R(h.Global("event_height_max"));
    }
    double panel = 0, bar = 0, r = 0;
};

TEST_F(ScrollbarWidget, SetUpArrowsPagesAndWheel) {
    EXPECT_TRUE(R(Var(bar, "bar_show")));
    EXPECT_EQ(Num(bar, "bar_h"), 25);
    EXPECT_EQ(Num(bar, "bar_y"), 0);
    Click(310, 195);  // lower arrow: one row down
    EXPECT_EQ(Num(panel, "draw_y_offset"), -std::floor(r));
    EXPECT_TRUE(R(Var(panel, "update")));
    Pause();
    Click(310, 5 + 100);  // upper arrow: back to the top, never above it
    Pause();
    Click(310, 105);
    EXPECT_EQ(Num(panel, "draw_y_offset"), 0);
    Pause();
    Click(310, 170);  // the track below the thumb: a page of h - 40
    EXPECT_EQ(Num(panel, "draw_y_offset"), -60);
    EXPECT_DOUBLE_EQ(Num(bar, "bar_y"), 60.0 / 200 * 35);
    // The wheel over the panel: three rows a step.
    Set(panel, "draw_y_offset", 0);
    Wheel(150, 150, -1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(panel, "draw_y_offset"), std::floor(-3 * r));
    Wheel(150, 150, 1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(panel, "draw_y_offset"), 0);
    Wheel(600, 600, -1);  // elsewhere: nothing
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(panel, "draw_y_offset"), 0);
}

TEST_F(ScrollbarWidget, ThumbDragAndHeldRepeat) {
    // Drag the thumb 10 pixels down: 10 / 35 of the 200-pixel range.
    Button(310, 130, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(bar, "dragging")));
    Move(400, 140);  // the drag goes on outside the bar
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(panel, "draw_y_offset"), std::floor(-(10.0 / 35) * 200));
    Button(400, 140, false);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(bar, "dragging")));
    Set(panel, "draw_y_offset", 0);
    UserEvent(bar, 0);

    // Held on the lower arrow: a row at the press, the next after 0.45 s,
    // then one every 56.25 ms.
    Button(310, 195, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(panel, "draw_y_offset"), -std::floor(r));
    ASSERT_TRUE(h.StepFrames(26));  // 0.45 s of 60 steps: not yet
    EXPECT_EQ(Num(panel, "draw_y_offset"), -std::floor(r));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(panel, "draw_y_offset"), -2 * std::floor(r));
    ASSERT_TRUE(h.StepFrames(8));
    EXPECT_LE(Num(panel, "draw_y_offset"), -4 * std::floor(r));
    Button(310, 195, false);
    ASSERT_TRUE(h.StepFrames(1));
}

// A bar whose parent has gone takes no press, wheel or set-up.
TEST_F(ScrollbarWidget, ParentGoneIsIgnored) {
    h.CallBuiltin("instance_destroy", {panel});
    UserEvent(bar, 0);
    Click(310, 195);
    Wheel(310, 150, -1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_TRUE(Exists(bar));
    EXPECT_EQ(Num(bar, "hold_timer"), 0);
}

// Content that shrinks to fit the bar leaves nothing to scroll: the thumb
// goes, the track and both arrows are still drawn where they stand, and a
// press on an arrow starts its hold while each step keeps the top.
TEST_F(ScrollbarWidget, NothingToScrollStillDrawsTheArrowsAndTakesTheirPress) {
    Set(panel, "draw_y_offset", -50);
    Set(panel, "surface_total_h", 100);
    UserEvent(bar, 0);
    EXPECT_FALSE(R(Var(bar, "bar_show")));
    Set(panel, "visible", OwnedValue::Bool(false));  // (the stand-in's frame dims the room)
    Move(600, 600);
    ASSERT_TRUE(h.StepFrames(1));
    const std::string accent = apptest::RgbText(R(h.Global("accent")));
    const double colour = Num(bar, "color");
    const std::string track =
        apptest::RgbText(R(h.CallBuiltin("merge_color", {colour, h.Global("accent"), h.Global("alpha_highlight")})));
    EXPECT_EQ(Pixel(Wx(310), Wy(110)), accent);  // the upper arrow
    EXPECT_EQ(Pixel(Wx(310), Wy(190)), accent);  // the lower arrow
    EXPECT_EQ(Pixel(Wx(310), Wy(150)), track);   // no thumb over the track
    for (const int y : {195, 105}) {
        Click(310, y);
        EXPECT_NE(Num(bar, "hold_timer"), -1) << y;
        EXPECT_EQ(Num(panel, "draw_y_offset"), 0) << y;
        EXPECT_TRUE(R(Var(panel, "update"))) << y;
        Set(panel, "update", OwnedValue::Bool(false));
        Pause();
    }
}

// A dialog stops presses on the bar but not the wheel.
TEST_F(ScrollbarWidget, DialogStopsPressesNotTheWheel) {
    const double dialog = Make("ob_window_statement", 0, 0, {{"button", -4}});
    Click(310, 195);
    EXPECT_EQ(Num(panel, "draw_y_offset"), 0);
    Wheel(150, 150, -1);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(panel, "draw_y_offset"), std::floor(-3 * r));
    h.CallBuiltin("instance_destroy", {dialog});
}

// ---- Scrollable panel -----------------------------------------------------

TEST_F(Widgets, ScrollablePanelWithoutRoutineDrawsEmptyWithHeaderAndBorder) {
    const double p = Make("ob_surface_scrollable", 200, 200,
                          {{"w", 300}, {"h", 150}, {"version", "progress"}, {"header_text", "Title"},
                           {"color", 0x00A000}});
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(p, "surface_total_h"), 0);
    EXPECT_FALSE(R(Var(p, "update")));
    EXPECT_EQ(Num(p, "scrollbar_id"), -4);
    EXPECT_EQ(R(h.CallBuiltin("surface_get_width", {Var(p, "surface")})), 300);
    const double headerH = Num(p, "header_h");
    EXPECT_EQ(Pixel(203, int(200 - headerH + 1)), "00A000");  // the header band
    EXPECT_TRUE(PixelNear(201, 260, Rgb(R(h.Global("accent")))));  // the border
    EXPECT_EQ(Pixel(250, 260), Rgb(R(h.Global("primary"))));  // the cleared content
    // Hovering redraws every frame, and once more after leaving.
    Move(300, 250);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(p, "hover")));
    Move(700, 700);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(p, "hover")));
    // An overlay key with no tooltip data yet draws nothing and raises nothing.
    Set(p, "version", "today");
    Set(p, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(2));
    // Resized: the surface follows at the next draw begin.
    Set(p, "w", 200);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(R(h.CallBuiltin("surface_get_width", {Var(p, "surface")})), 200);
    h.CallBuiltin("instance_destroy", {p});
    ASSERT_TRUE(h.StepFrames(1));
}

// ---- Drop-down --------------------------------------------------------------

TEST_F(Widgets, DropdownOpensChoosesAndCloses) {
    const double d = Make("ob_dropdown", 100, 200, {{"w", 120}});
    Set(d, "dropdown_array", OwnedValue::Array({"Genesis", "Exodus", "Leviticus"}));
    const double r = R(h.Global("event_height_max"));
    Click(110, int(200 - r / 2));  // the header
    EXPECT_TRUE(R(Var(d, "dropdown")));
    Move(110, int(200 + r * 1.5));  // over row 1
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(d, "dropdown_index_hover"), 1);
    Pause();
    Click(110, int(200 + r * 1.5));
    EXPECT_EQ(Num(d, "dropdown_index"), 1);
    EXPECT_TRUE(R(Var(d, "change")));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_FALSE(R(Var(d, "dropdown")));
    Set(d, "change", OwnedValue::Bool(false));
    // Open, click below the rows inside the box: nothing; outside: closes.
    Pause();
    Click(110, int(200 - r / 2));
    Pause();
    Click(110, int(200 + r * 4.5));
    EXPECT_TRUE(R(Var(d, "dropdown")));
    EXPECT_FALSE(R(Var(d, "change")));
    Pause();
    Click(600, 600);
    EXPECT_FALSE(R(Var(d, "dropdown")));
}

TEST_F(Widgets, DropdownScrollbarComesWithALongOpenList) {
    const double d = Make("ob_dropdown", 100, 200, {{"w", 120}});
    OwnedValue entries = OwnedValue::Array({});
    for (int i = 0; i < 20; ++i)
        h.CallBuiltin("array_push", {entries, "Book " + std::to_string(i)});
    Set(d, "dropdown_array", entries);
    const double r = R(h.Global("event_height_max"));
    Click(110, int(200 - r / 2));
    ASSERT_TRUE(h.StepFrames(1));
    const double bar = Num(d, "scrollbar_id");
    ASSERT_TRUE(Exists(bar));
    EXPECT_EQ(Num(bar, "x"), 220);
    EXPECT_EQ(Num(bar, "parent_id"), d);
    Pause();
    Click(215 + 10, 210);  // on the scrollbar: stays open
    EXPECT_TRUE(R(Var(d, "dropdown")));
    Pause();
    Click(600, 600);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(d, "dropdown")));
    EXPECT_FALSE(Exists(bar));
    EXPECT_EQ(Num(d, "scrollbar_id"), -4);
}

// An empty list or an index outside it shows an empty header, no error.
TEST_F(Widgets, DropdownEmptyOrBadIndexDrawsAnEmptyHeader) {
    const double d = Make("ob_dropdown", 100, 200);
    ASSERT_TRUE(h.StepFrames(2));
    Set(d, "dropdown_array", OwnedValue::Array({"a"}));
    Set(d, "dropdown_index", 5);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_TRUE(Exists(d));
}

// ---- Counter ----------------------------------------------------------------

TEST_F(Widgets, CounterStepsHoldsAndClamps) {
    const double c = Make("ob_counter", 100, 400,
                          {{"w", 120}, {"h", 30}, {"number", 10}, {"number_min", 5}, {"number_max", 600},
                           {"increment", 5}});
    Click(210, 405);  // upper half of the column
    EXPECT_EQ(Num(c, "number"), 15);
    EXPECT_TRUE(R(Var(c, "change")));
    Click(210, 415);  // the middle line steps up
    EXPECT_EQ(Num(c, "number"), 20);
    Click(210, 425);
    EXPECT_EQ(Num(c, "number"), 15);
    Click(150, 405);  // the number part: nothing, no repeat
    EXPECT_EQ(Num(c, "number"), 15);
    EXPECT_EQ(Num(c, "hold_timer"), -1);
    // Held: again after more than 0.45 s, then about every 56 ms.
    Button(210, 405, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(c, "number"), 20);
    ASSERT_TRUE(h.StepFrames(26));
    EXPECT_EQ(Num(c, "number"), 20);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Num(c, "number"), 25);
    ASSERT_TRUE(h.StepFrames(8));
    EXPECT_GE(Num(c, "number"), 35);
    Button(210, 405, false);
    ASSERT_TRUE(h.StepFrames(1));
    // Clamped at the top, change still set.
    Set(c, "number", 600);
    Set(c, "change", OwnedValue::Bool(false));
    Click(210, 405);
    EXPECT_EQ(Num(c, "number"), 600);
    EXPECT_TRUE(R(Var(c, "change")));
}

TEST_F(Widgets, CounterBlockedByDialogsAndOpenSmartTextEditors) {
    const double c = Make("ob_counter", 100, 400,
                          {{"w", 120}, {"h", 30}, {"number", 10}, {"number_min", 0}, {"number_max", 100}});
    const double dialog = Make("ob_window_question", 0, 0, {{"button_0", -4}, {"button_1", -4}});
    Click(210, 405);
    EXPECT_EQ(Num(c, "number"), 10);
    h.CallBuiltin("instance_destroy", {dialog});
    // The clicks land on the editor's open panel, which keeps it open.
    const double editor =
        Make("ob_smart_text", 200, 380, {{"dropdown", OwnedValue::Bool(true)}, {"w", 20}, {"h", 20}});
    Set(editor, "objects", OwnedValue::Array({}));
    Click(210, 405);
    EXPECT_EQ(Num(c, "number"), 10);
    Set(editor, "objects", OwnedValue::Array({c}));
    Click(210, 405);
    EXPECT_EQ(Num(c, "number"), 11);
    h.CallBuiltin("instance_destroy", {editor});
}

// ---- Info tip ----------------------------------------------------------------

TEST_F(Widgets, InfoTipShowsOnItsHotSquare) {
    const double i = Make("ob_info", 600, 100, {{"description", "At least 6 characters."}});
    Move(620, 120);  // the hot square's far corner
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(i, "show_description")));
    Move(621, 120);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(i, "show_description")));
    Set(i, "description", "");
    Move(610, 110);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(i, "show_description")));
    Set(i, "description", "x");
    const double dialog = Make("ob_window_statement", 0, 0, {{"button", -4}});
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(i, "show_description")));  // the rule holds; the box is not drawn
    h.CallBuiltin("instance_destroy", {dialog});
    Set(i, "disabled", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(R(Var(i, "show_description")));
}

}  // namespace

namespace {

// The calendar rooms place the side panel, the toolbars, the account menu
// and the day view before their own code sets their variables: presses,
// drags and the wheel there raise nothing.
TEST_F(Widgets, CalendarRoomsTakePointerInputBeforeTheirControlsAreBuilt) {
    for (const char* name : {"rm_day_week", "rm_month", "rm_year", "rm_course_editor", "rm_chore_editor"}) {
        h.CallBuiltin("room_goto", {Object(name)});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), name);
        const double bar = Make("ob_scrollbar", 600, 100, {{"h", 100}});
        const double panel = Make("ob_window", 400, 100,
                                  {{"w", 200}, {"h", 100}, {"surface_total_h", 300}, {"draw_y_offset", 0}});
        Set(bar, "parent_id", panel);
        const double box = Make("ob_checkbox", 700, 300);
        Click(100, 300);  // over the side panel's strip
        Click(705, 305);
        Wheel(450, 150, -1);
        ASSERT_TRUE(h.StepFrames(1));
        Button(500, 500, true);
        ASSERT_TRUE(h.StepFrames(1));
        Move(540, 500);
        ASSERT_TRUE(h.StepFrames(1));
        Button(540, 500, false);
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_FALSE(h.Ended()) << name;
        h.CallBuiltin("instance_destroy", {box});
        h.CallBuiltin("instance_destroy", {bar});
        h.CallBuiltin("instance_destroy", {panel});
        Pause();
    }
}

// The day/week rule, with the day view's own timed area and stand-ins of
// the checkboxes and the event details pop-up.
TEST_F(Widgets, CheckboxDayWeekRule) {
    h.CallBuiltin("room_goto", {Object("rm_day_week")});
    ASSERT_TRUE(h.StepFrames(2));
    // The room's own header controls and strip give way to the cases'.
    for (const char* control : {"today_id", "back_id", "forward_id", "toggle_school_id", "toggle_24_id", "only_due_dates_id"}) {
        const OwnedValue id = Var(R(h.CallBuiltin("instance_find", {Object("ob_days"), 0})), control);
        const int kind = id.v.kind & 0xFFFFFF;
        if (kind == VALUE_REAL || kind == VALUE_REF) h.CallBuiltin("instance_destroy", {id});
    }
    for (const char* part : {"ob_days_top", "ob_scrollbar"}) h.CallBuiltin("instance_destroy", {Object(part)});
    const double width = R(h.Global("ob_calendar_course_selector_width"));
    const double dueDates = Make("ob_checkbox", width + 100, 50);
    const double other = Make("ob_checkbox", width + 300, 50);
    // The room's own school-work area, placed as the room layout would.
    const double bottom = R(h.CallBuiltin("instance_find", {Object("ob_days_bottom"), 0}));
    Set(bottom, "x", width + 280);
    Set(bottom, "y", 40);
    Set(bottom, "w", 200);
    Set(bottom, "h", 100);
    Set(Object("ob_days"), "only_due_dates_id", dueDates);
    const double details = Object("ob_calendar_event_details");
    Set(details, "all_day_id", -4);
    Set(details, "calendar_type_id", -4);
    Set(details, "active_event", -4);
    // The boxes lie above the side panel's strip (which narrows the targets
    // below event_height_max), right of the panel.
    Click(int(width + 105), 55);
    EXPECT_TRUE(R(Var(dueDates, "value")));  // the "only due dates" box: anywhere
    Set(bottom, "w", 10);
    Pause();
    Click(int(width + 305), 55);  // outside the timed area
    EXPECT_FALSE(R(Var(other, "value")));
    Set(bottom, "w", 200);
    Pause();
    Click(int(width + 305), 55);  // inside it, no event open
    EXPECT_TRUE(R(Var(other, "value")));
    // An event open in the pop-up, whose panel lies over the box: the press
    // is the panel's and keeps it open.
    Set(details, "active_event", dueDates);
    Set(details, "x", width + 250);
    Set(details, "y", 20);
    Set(details, "w", 200);
    Set(details, "h", 100);
    Pause();
    Click(int(width + 305), 55);
    EXPECT_TRUE(R(Var(other, "value")));
}

// A press inside an open text-toolbar menu: the toolbar's own; no widget
// hears it and the dispatcher keeps the previous press.
TEST_F(Widgets, OpenToolbarMenuTakesThePress) {
    const double box = Make("ob_checkbox", 150, 40, {{"h", 30}});
    Click(700, 700);
    const double start = Num(Gestures(), "start_pos_x");
    Pause();
    // Opened after that press, which would close it a step later. Its lists
    // are made once it exists: the collector does not see values held here.
    const double toolbar = Make("ob_toolbar_text", 0, 0, {{"selected_1", 0}, {"xx2", 100}, {"h", 20}});
    Set(toolbar, "w2", OwnedValue::Array({200}));
    Set(toolbar, "menu", OwnedValue::Array({OwnedValue::Array({"a", "b", "c"})}));
    Click(160, 50);  // in the menu's rectangle (x 100 to 300, y 20 to 60)
    EXPECT_FALSE(R(Var(box, "value")));
    EXPECT_EQ(Num(Gestures(), "start_pos_x"), start);
    EXPECT_EQ(Var(Gestures(), "object").v.pRefArray->length, 0);
}

}  // namespace

namespace {

// Every widget's surface lost at once (as when the graphics context goes):
// each is made again and repainted at its next draw.
TEST_F(Widgets, LostSurfacesAreMadeAgainAndRepainted) {
    const double box = Make("ob_checkbox", 100, 200, {{"h", 30}, {"value", OwnedValue::Bool(true)},
                                                      {"color_accent", 0x0000FF}});
    std::vector<double> made = {box,
                                Make("ob_button", 300, 200),
                                Make("ob_checkboxes", 100, 300),
                                Make("ob_counter", 300, 300, {{"number_min", 0}, {"number_max", 9}}),
                                Make("ob_dropdown", 500, 300),
                                Make("ob_info", 700, 300),
                                Make("ob_surface_scrollable", 800, 400)};
    Move(1200, 750);
    ASSERT_TRUE(h.StepFrames(2));
    for (const double id : made) {
        const OwnedValue s = Var(id, "surface");
        ASSERT_TRUE(R(h.CallBuiltin("surface_exists", {s}))) << id;
        h.CallBuiltin("surface_free", {s});
    }
    ASSERT_TRUE(h.StepFrames(1));
    for (const double id : made) EXPECT_TRUE(R(h.CallBuiltin("surface_exists", {Var(id, "surface")}))) << id;
    EXPECT_EQ(Pixel(109, 221), "FF0000");  // the tick is painted again
}

}  // namespace
