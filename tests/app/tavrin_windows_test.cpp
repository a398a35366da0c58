// The full windows in the running program, each window room entered as its
// openers enter it (the controller's caption and colour set, then
// sc_goto_room_overlay): the dimmed picture of the screen left, sizes and
// corners per room, footer buttons, the settings page lists, every page
// control's place read back against the layout's formulas, the step's
// rules, the settings commit read back from preferences.info with Python,
// Cancel and the close box putting back what the step applied, and the
// add-student, add-calendars and catch-up windows.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/record_files.h"
#include "app/records/server_text.h"
#include "platform/http_client.h"
#include "runtime/core/console.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/pointer_events.h"
#include "tests/support/capture_console.h"
#include "tests/app/online_capture.h"
#include "tests/support/https_test_server.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

// Numbers and booleans alike come back from the program as wrapped values. This reads either as a
// double, which is why flags throughout the tests are compared with 0 rather than with true.
double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

// The harness with what every window test reads and writes.
struct WindowRun {
    // The run owns the program. Tests that need a server declare the server outside the block
    // holding this, so the program has finished before the server is stopped.
    TavrinHarness h;
    // These stay 0 until Start fills them, and they aren't read again afterwards. The font size
    // test changes font_size later on, so it compares with roomW and roomH alone and builds
    // nothing from E, M or S.
    double E = 0, M = 0, S = 0, roomW = 0, roomH = 0;

    // The harness has to be running before the measures can be read, as they are globals and room
    // fields of the program. A failed start returns false with the measures still 0.
    bool Start(const apptest::HarnessOptions& options = {}) {
        if (!h.Start(options)) return false;
        E = R(h.Global("event_height_max"));
        M = R(h.Global("height_mid"));
        S = R(h.Global("skew_h"));
        roomW = rooms::Run_Room->m_width;
        roomH = rooms::Run_Room->m_height;
        return true;
    }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    // Writes straight into the instance, past the pointer and the control's own handling. Where
    // the window's step acts on a control's "change" or "pressed" flag, the test has to set that
    // flag as well as the value.
    void Set(double id, const char* name, const OwnedValue& value) {
        h.CallBuiltin("variable_instance_set", {id, name, value});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    OwnedValue At(const OwnedValue& a, int i) { return h.CallBuiltin("array_get", {a, i}); }
    // Reads one element of an array the instance holds, such as the ten permissions_id boxes or
    // the three break rows, as a number that can itself be used as an instance id.
    double Id(double id, const char* name, int i) { return R(At(Var(id, name), i)); }
    int Length(const OwnedValue& a) { return int(R(h.CallBuiltin("array_length", {a}))); }
    // Gives the first instance of the object, or a negative number when there is none. Account,
    // Open and the message checks all rely on that sign to tell whether something exists.
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    double Controller() { return First("ob_persistent"); }
    double Window() { return First("ob_window"); }
    void SetGlobal(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); }
    // Replaces the whole account list by one entry. Kind 0 gets the teacher's pages in these tests
    // and kind 1 the student's. Calling it again in one run is fine: the result of mkdir is
    // ignored when the folder is there already, and the loader is made once at most.
    void Account(double kind, const char* user = "alice", const char* password = "pw") {
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", kind, user, password})}));
        mkdir((h.SaveArea() + user).c_str(), 0700);
        // The records' loader, as the account opening makes it.
        if (First("ob_persistent_events") < 0)
            h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
    }
    // An opener: caption and colour, the courses saved, the room asked for;
    // true once the window room runs.
    bool Open(const char* roomName, const char* title = "Window") {
        // Caption and colour go on the controller before the room is asked for, because the new
        // window takes its title from there: the first test opens each room with its own name as
        // the caption and reads that back from the window.
        const double controller = Controller();
        Set(controller, "window_title", title);
        Set(controller, "window_color", h.Global("accent"));
        h.CallScript("sc_save_courses");
        h.CallScript("sc_goto_room_overlay", {Object(roomName)});
        // The room changes some frames after it is asked for, so up to six are allowed. Both the
        // room's name and a window instance must be there, then one more frame runs so that the
        // window has stepped (and, in Add Student, fitted its height) before the test reads it.
        for (int i = 0; i < 6; ++i) {
            if (!h.StepFrames(1)) return false;
            if (h.RoomName() == roomName && Window() >= 0) return h.StepFrames(1);
        }
        return false;
    }
    // Event type 7 holds the user events, which begin at subtype 10: n = 11 runs subtype 21, the
    // window's click handling, and n = 3 runs subtype 13, its arrangement of the controls. The
    // event runs at once, without a frame. ASSERT_NE needs a function returning void.
    void UserEvent(double id, int n) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }
    // A footer button pressed and the click handed to the window.
    void Press(const char* button) {
        // No pointer is involved, so this also works on a button that is hidden, like the first
        // one of the catch-up window. The click is handled before this returns, but the room
        // change it may ask for needs frames, which the caller steps.
        const double b = Num(Window(), button);
        Set(b, "pressed", OwnedValue::Bool(true));
        UserEvent(Window(), 11);
    }
    // Looks the page up by its text in the navigation list, since its index differs with the
    // account and the side panel. A text that isn't in the list leaves the selection as it was.
    // The frame at the end lets the window show the new page's controls.
    void SelectPage(const std::string& page) {
        const double nav = Num(Window(), "navigation_id");
        const OwnedValue items = Var(nav, "items");
        for (int i = 0; i < Length(items); ++i)
            if (At(items, i).Text() == page) {
                Set(nav, "selected", i);
                Set(nav, "change", OwnedValue::Bool(true));
            }
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The texts come in the order of the navigation list, so comparing the result checks the order
    // of the pages as well as which are offered.
    std::vector<std::string> Pages() {
        std::vector<std::string> pages;
        const OwnedValue items = Var(Num(Window(), "navigation_id"), "items");
        for (int i = 0; i < Length(items); ++i) pages.push_back(At(items, i).Text());
        return pages;
    }
    // The hour is on the twelve-hour clock: 3, 0 and pm make minute 900 of the day, and 12, 5
    // without pm makes minute 5. No change flag is raised, as the window's step reads the pickers
    // itself in the next frame.
    void Time(double picker, double hour, double minute, bool pm) {
        Set(picker, "hour", hour);
        Set(picker, "minute", minute);
        Set(picker, "pm", OwnedValue::Bool(pm));
    }
    // string_width measures in whatever font is current. Tests that compare with a laid out width
    // therefore select the control's font or font_main first where another may have been left
    // behind.
    double Width(const char* text) { return R(h.CallBuiltin("string_width", {text})); }
};

// Each test gets a program of its own. The exit check in TearDown runs even when the body has
// failed, so a program that ends badly fails the test by itself. Tests that need other start
// options make their own WindowRun instead of using this fixture.
class Windows : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.Start()); }
    void TearDown() override { EXPECT_EQ(w.h.Finish(), 0); }
    WindowRun w;
};

// ---- Rooms, sizes, buttons, the picture --------------------------------------

TEST_F(Windows, EveryWindowRoomOpensCentredWithItsSizeAndButtonsOverTheDimmedPicture) {
    w.Account(0);
    // The loader opens the saved view: the first window opens over it. The
    // pointer rests in the middle, where each window stands, away from the
    // corners read below (a menu title there lights under it).
    w.h.Push(apptest::MotionEvent(int(w.roomW / 2), int(w.roomH / 2)));
    ASSERT_TRUE(w.h.StepFrames(2));
    // The height shared by the rooms that show three curves: the header, three curve heights,
    // eighteen rows and 5 pixels. With M = 30, S = 100 and E = 20 that is 30 + 300 + 360 + 5 =
    // 695.
    const double H = w.M + 3 * w.S + 18 * w.E + 5;
    // The cap leaves 20 pixels of the room's width free, 10 on either side once centred. In a room
    // 1280 wide a window that wants 1400 gets 1260 and stands at x = 10.
    const double wide = std::min(5 * w.Width("Student Permissions"), w.roomW - 20);
    w.h.CallBuiltin("draw_set_font", {w.h.Global("font_main")});
    const double line = R(w.h.CallBuiltin("string_height", {"M"}));
    // A height of -1 marks a window that sets its own height, which is then not compared. A null
    // first label marks a window without a footer. firstVisible tells a first button that exists
    // but is hidden from one that is shown.
    struct Case {
        const char* room;
        double width, height;
        const char *first, *second;
        bool firstVisible;
    } cases[] = {
        {"rm_about", w.Width("MMMMMMMMMMMMMMMMM"), std::floor(w.M + 256 + 5 + 5 * w.E + 40) + std::floor(2 * w.E + 15),
         nullptr, nullptr, false},
        {"rm_add_calendars", 30 * w.E, 19 * w.E, "Add", "Cancel", true},
        {"rm_add_student", 32 * w.E, -1, "OK", "Cancel", true},  // fitted to its message
        {"rm_chore_editor", std::min(43 * w.E, w.roomW - 20), H, "OK", "Cancel", true},
        {"rm_course_editor", std::floor(59 * w.E), std::floor(35 * w.E), "OK", "Cancel", true},
        {"rm_catch_up", wide, H, "OK", "Done", false},
        {"rm_print", wide, H, "OK", "Cancel", true},
        // (a line higher: the captions under its last curve)
        {"rm_settings", wide, std::min(H + 5 + line, w.roomH - 2 * w.E), "OK", "Cancel", true},
    };
    // The windows are opened one over another, none being closed in between. So from the second
    // case on the picture behind a window is the window before it, and the settings window, last
    // in the list, is the one still open after the loop.
    for (const Case& c : cases) {
        // The last frame of the room left, as the capture will take it.
        const std::string before = apptest::TempPath("windows_before") + ".png";
        // This has to be saved before Open, which leaves the room it shows. It is the reference
        // for the dimmed picture checked at the end of the case.
        ASSERT_TRUE(w.h.SaveSurface(before));
        ASSERT_TRUE(w.Open(c.room, c.room)) << c.room;
        const double win = w.Window();
        EXPECT_EQ(w.Num(win, "w"), c.width) << c.room;
        // The Add Student window is centred as if it were 20 rows high and fits its height to the
        // message afterwards without moving. Its y is therefore expected from 20 * E, not from the
        // h it has by now.
        const double height = c.height < 0 ? 20 * w.E : c.height;
        if (c.height >= 0) {
            EXPECT_EQ(w.Num(win, "h"), c.height) << c.room;
        }
        // The position is rounded down and never left of the room: a room of 800 and a window of
        // 501 give floor(149.5) = 149, while a window wider than the room would stand at 0.
        EXPECT_EQ(w.Num(win, "x"), std::max(0.0, std::floor((w.roomW - c.width) / 2))) << c.room;
        EXPECT_EQ(w.Num(win, "y"), std::max(0.0, std::floor((w.roomH - height) / 2))) << c.room;
        EXPECT_EQ(w.Var(win, "title").Text(), c.room);
        EXPECT_EQ(w.Num(win, "header_h"), w.M);
        // Both sides are truth values: font_temp must be -1 in every room but the settings, where
        // it holds the font of the size sample.
        EXPECT_EQ(w.Num(win, "font_temp") == -1, std::string(c.room) != "rm_settings") << c.room;
        if (!c.first) {
            EXPECT_EQ(w.Var(win, "button_0").Kind(), VALUE_UNDEFINED);
        } else {
            const double b0 = w.Num(win, "button_0"), b1 = w.Num(win, "button_1");
            EXPECT_EQ(w.Var(b0, "text").Text(), c.first) << c.room;
            EXPECT_EQ(w.Var(b1, "text").Text(), c.second) << c.room;
            EXPECT_EQ(R(w.h.CallBuiltin("variable_instance_get", {b0, "visible"})) != 0, c.firstVisible) << c.room;
            // Footer buttons at the bottom right, 5 pixels in, 10 apart.
            const double x = w.Num(win, "x"), y = w.Num(win, "y");
            // With x = 100, a width of 600 and both buttons 80 wide, the second button starts at
            // 100 + 600 - 80 - 5 = 615 and the first at 100 + 600 - 80 - 80 - 15 = 525. The first
            // then ends at 605, which leaves the gap of 10.
            EXPECT_EQ(w.Num(b1, "x"), std::floor(x + c.width - w.Num(b1, "w") - 5));
            EXPECT_EQ(w.Num(b1, "y"), std::floor(y + w.Num(win, "h") - w.Num(b1, "h") - 5));
            EXPECT_EQ(w.Num(b0, "x"), std::floor(x + c.width - w.Num(b0, "w") - w.Num(b1, "w") - 15));
            EXPECT_EQ(w.Num(b0, "h"), w.M);
        }
        // Outside the window the first frame shows the picture blended half
        // with the primary colour.
        const std::string after = apptest::TempPath("windows_after") + ".png";
        ASSERT_TRUE(w.h.SaveSurface(after));
        const double primary = R(w.h.Global("primary"));
        // Three points outside the window are compared channel by channel: a channel of 200 under
        // a primary of 100 should read 150, and 148 to 152 pass. The program's colour numbers keep
        // red in the lowest byte, hence the shifts. The script prints 0 when nothing is off, and
        // otherwise the values needed to see why.
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nb = Image.open(sys.argv[1]).convert('RGB')\n"
            "a = Image.open(sys.argv[2]).convert('RGB')\np = int(sys.argv[3])\n"
            "prim = (p & 255, (p >> 8) & 255, (p >> 16) & 255)\nbad = 0\n"
            "for (x, y) in [(2, a.size[1] - 3), (a.size[0] - 3, a.size[1] - 3), (2, 12)]:\n"
            "    for c in range(3):\n"
            "        if abs(a.getpixel((x, y))[c] - (b.getpixel((x, y))[c] + prim[c]) / 2) > 2: bad += 1\n"
            "print(bad if not bad else (bad, a.size, [(b.getpixel(q), a.getpixel(q)) for q in [(2, 12)]], prim))\n",
            "", {before, after, std::to_string(int64_t(primary))});
        EXPECT_EQ(out, "0") << c.room;
        std::remove(before.c_str());
        std::remove(after.c_str());
    }
    // Closing any window goes back to the last main room shown.
    const std::string view = w.h.CallBuiltin("room_get_name", {w.Var(w.Controller(), "view_room")}).Text();
    // The view's name was read before this press, so it is the program's own record of the last
    // main room that is compared. The eight windows opened in between must not have replaced it.
    w.Press("button_1");
    ASSERT_TRUE(w.h.StepFrames(2));
    EXPECT_EQ(w.h.RoomName(), view);
}

// At the smallest, the default and the largest font size, the course
// editor and the settings window stand inside the room (so their close
// cross and their footer stay in sight), and each footer button's label,
// measured in its font, fits the button.
TEST_F(Windows, AtEveryFontSizeTheWindowsStayInTheRoomAndTheFooterLabelsFit) {
    w.Account(0);
    ASSERT_TRUE(w.h.StepFrames(2));
    for (const int size : {10, 13, 16}) {
        // Setting the number alone changes no font; sc_fonts_set makes the fonts for it. Both come
        // before Open, so that the window is laid out with the fonts it will be drawn in.
        w.SetGlobal("font_size", size);
        w.h.CallScript("sc_fonts_set");
        for (const char* room : {"rm_course_editor", "rm_settings"}) {
            ASSERT_TRUE(w.Open(room, room)) << room;
            const double win = w.Window();
            const double x = w.Num(win, "x"), y = w.Num(win, "y");
            EXPECT_GE(x, 0) << room << " at " << size;
            EXPECT_GE(y, 0) << room << " at " << size;
            EXPECT_LE(x + w.Num(win, "w"), w.roomW) << room << " at " << size;
            EXPECT_LE(y + w.Num(win, "h"), w.roomH) << room << " at " << size;
            for (const char* name : {"button_0", "button_1"}) {
                const double b = w.Num(win, name);
                const std::string text = w.Var(b, "text").Text();
                // The label is measured in the button's own font, since that is the one it must
                // fit in. The main font is put back straight after, so that later measuring
                // doesn't go on in the button's font.
                w.h.CallBuiltin("draw_set_font", {w.Var(b, "font")});
                EXPECT_LE(w.Width(text.c_str()), w.Num(b, "w")) << "\"" << text << "\" in " << room << " at " << size;
                w.h.CallBuiltin("draw_set_font", {w.h.Global("font_main")});
            }
            w.Press("button_1");
            ASSERT_TRUE(w.h.StepFrames(2));
        }
    }
}

// A page switch leaves the room's pointer dispatcher active: a click where a
// page's check box is drawn ticks it.
TEST_F(Windows, AfterAPageSwitchAClickOnAPagesCheckBoxTicksIt) {
    w.Account(0);
    ASSERT_TRUE(w.Open("rm_settings", "Settings"));
    const double win = w.Window();
    w.SelectPage("Student Permissions");
    ASSERT_TRUE(w.h.StepFrames(1));
    // Box 5 is not one of the first three, which the window's step ticks and clears together, so a
    // change here can come from the click alone.
    const double box = w.Id(win, "permissions_id", 5);
    const bool before = R(w.Var(box, "value")) != 0;
    // Pointer events are in window pixels while controls are placed in room units, so the place is
    // scaled. In a room 1280 wide shown in a window of 1920, x = 400 is pushed as 600.
    int sw = 0, sh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &sw, &sh);
    const double bh = w.Num(box, "h");
    const int px = int(std::lround((w.Num(box, "x") + bh / 2) * sw / w.roomW));
    const int py = int(std::lround((w.Num(box, "y") + bh / 2) * sh / w.roomH));
    // Press and release go into separate frames, each with the pointer moved there first, so the
    // dispatcher sees the button held in one frame and let go in the next.
    for (const bool down : {true, false}) {
        w.h.Push(apptest::MotionEvent(px, py));
        w.h.Push(apptest::LeftButtonEvent(px, py, down));
        ASSERT_TRUE(w.h.StepFrames(1));
    }
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_NE(R(w.Var(box, "value")) != 0, before);
}

// ---- Page lists ------------------------------------------------------------

TEST_F(Windows, TheSettingsPagesFollowTheAccountAndTheSidePanelRows) {
    using V = std::vector<std::string>;
    // p3 and p4 are permissions 3 and 4, and rows tells whether the side panel lists a course,
    // which is what brings "Share Calendar". The cases set p3 and p4 alike, so they show that a
    // student without both loses the time and skew pages, not which permission governs which page.
    struct Case {
        double student;
        bool loaded, p3, p4, rows;
        V pages;
    } cases[] = {
        {0,
         false,
         false,
         false,
         true,
         {"User interface", "Global time settings", "Skew workload", "Grading", "Share Calendar",
          "Student Permissions"}},
        {0,
         false,
         false,
         false,
         false,
         {"User interface", "Global time settings", "Skew workload", "Grading", "Student Permissions"}},
        {1, false, true, true, false, {"User interface", "Global time settings", "Skew workload"}},
        {1, false, false, false, true, {"User interface", "Share Calendar"}},
        {1,
         true,
         false,
         false,
         false,
         {"User interface", "Global time settings", "Skew workload", "Student Permissions"}},
    };
    // The cases share one program, so each sets the account, the loaded flag, the permissions and
    // the panel rows anew before it opens the window. Anything left unset would carry over from
    // the case before.
    for (const Case& c : cases) {
        w.Account(c.student);
        w.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(c.loaded));
        const OwnedValue no = OwnedValue::Bool(false);
        w.SetGlobal("permissions", OwnedValue::Array({no, no, no, OwnedValue::Bool(c.p3), OwnedValue::Bool(c.p4), no,
                                                      no, no, no, no}));
        const double record = R(w.h.CallBuiltin("instance_create_layer", {0, 0, "la_10", w.Object("ob_course")}));
        w.Set(w.Controller(), "temp_list_of_ccs_ordered",
              c.rows ? OwnedValue::Array({OwnedValue::Array({"Math", 0, record})}) : OwnedValue::Array({}));
        ASSERT_TRUE(w.Open("rm_settings", "Settings"));
        EXPECT_EQ(w.Pages(), c.pages);
        // Every page's controls exist, the ones of pages not offered too.
        EXPECT_EQ(w.Length(w.Var(w.Window(), "permissions_id")), 10);
        // The course made for this case goes before the next one makes its own, so courses don't
        // pile up over the loop.
        w.h.CallBuiltin("instance_destroy", {record});
    }
}

// ---- Placement -----------------------------------------------------------------

TEST_F(Windows, EverySettingsControlStandsWhereTheLayoutPutsIt) {
    w.Account(0);
    const double record = R(w.h.CallBuiltin("instance_create_layer", {0, 0, "la_10", w.Object("ob_course")}));
    // Sharing and colour are set before the window opens because its Share Calendar boxes start
    // from them. Both rows below use this same course, so both boxes are expected ticked and in
    // this colour.
    w.Set(record, "share", OwnedValue::Bool(true));
    w.Set(record, "color", 0x00FF00);
    w.Set(w.Controller(), "temp_list_of_ccs_ordered",
          OwnedValue::Array({OwnedValue::Array({"Math", 0, record}), OwnedValue::Array({"Art", 0, record})}));
    ASSERT_TRUE(w.Open("rm_settings", "Settings"));
    const double win = w.Window(), E = w.E, M = w.M;
    const double x = w.Num(win, "x"), y = w.Num(win, "y"), W = w.Num(win, "w");
    const double nav = w.Num(win, "navigation_id");
    // The page list stands 5 pixels inside the window, under the header, and leaves 5 free at the
    // bottom, hence the M + 10 taken off its height. The places of the pages' controls further
    // down are worked out from this list's x, y and w.
    EXPECT_EQ(w.Num(nav, "x"), std::floor(x) + 5);
    EXPECT_EQ(w.Num(nav, "y"), std::floor(y + M + 5));
    EXPECT_EQ(w.Num(nav, "w"), w.Width("Student Permissions") + 10);
    EXPECT_EQ(w.Num(nav, "h"), w.Num(win, "h") - M - 10);
    const double lx = w.Num(nav, "x"), ly = w.Num(nav, "y"), lw = w.Num(nav, "w");
    const auto id = [&](const char* n) { return w.Num(win, n); };
    // Compares exactly, without a tolerance, so the formulas passed in must round where the layout
    // rounds: some places are floored and others, like those built on C, are not.
    const auto at = [&](double c, double ex, double ey, const char* what) {
        EXPECT_EQ(w.Num(c, "x"), ex) << what;
        EXPECT_EQ(w.Num(c, "y"), ey) << what;
    };
    const auto bottom = [&](double c) { return w.Num(c, "y") + w.Num(c, "h"); };
    // User interface.
    const double accent = id("accent_color_id"), font = id("font_size_id"), gamify = id("gamify_id"),
                 dark = id("dark_mode_id"), term = id("terminology_id");
    // The controls of this page hang in a chain, each placed from the bottom of the one above.
    // With E = 20 and the list at y = 45, the accent picker is at 105, is 25 high and ends at 130,
    // and the font counter is at 130 + 20 + 5 = 155.
    EXPECT_EQ(w.Num(accent, "w"), 12 * E);
    EXPECT_EQ(w.Num(accent, "h"), E + 5);
    at(accent, std::floor(lx + lw + 5), ly + 3 * E, "accent");
    at(font, w.Num(accent, "x"), bottom(accent) + E + 5, "font");
    at(gamify, w.Num(accent, "x"), std::floor(bottom(font) + 10), "gamify");
    at(dark, w.Num(accent, "x"), std::floor(bottom(gamify) + 10), "dark");
    at(term, w.Num(accent, "x"), bottom(dark) + E + 5, "terminology");
    at(id("terminology_info_id"), std::floor(w.Num(term, "x") + w.Num(term, "w") + 5), w.Num(term, "y"), "info");
    EXPECT_EQ(w.Num(gamify, "w"), w.Width("Celebrate on task completion") + 2 * w.Num(gamify, "h"));
    EXPECT_EQ(w.Var(term, "text_initial").Text(), "Terminology");
    EXPECT_EQ(w.Var(term, "type").Text(), "letters");
    // Global time settings (a page's controls are read while it is shown).
    w.SelectPage("Global time settings");
    const double C = lx + lw + 5;
    // A time picker's x is the middle of its closed width. With C = 200, w_min = 80 and " - " 12
    // wide, the start picker has x = 240 and covers 200 to 280, and the end picker has x = 332 and
    // covers 292 to 372.
    const double days = id("weekday_id"), start = id("school_start_time_id"), end = id("school_end_time_id"),
                 slot = id("min_time_slot_id");
    at(days, C, ly + 4 * E, "weekdays");
    at(start, std::floor(C + w.Num(start, "w_min") / 2), bottom(days) + 2 * E + 5, "start");
    at(end, w.Num(start, "x") + w.Num(start, "w_min") + w.Width(" - "), w.Num(start, "y"), "end");
    at(slot, C, w.Num(end, "y") + w.Num(end, "h_min") + E + 5, "slot");
    // Each break has a column of its own, as wide as its picker when open plus 10. Pickers 120
    // wide put the columns at 0, 130 and 260 from C, so an open picker doesn't reach into the next
    // column.
    double offset = 0;
    for (int i = 0; i < 3; ++i) {
        const double en = w.Id(win, "break_enabled_id", i), du = w.Id(win, "break_duration_id", i),
                     pi = w.Id(win, "break_start_time_id", i);
        at(en, C + offset, bottom(slot) + E + 5, "enable");
        at(du, C + offset, bottom(en) + E + 5, "duration");
        at(pi, C + offset + w.Num(pi, "w_min") / 2, bottom(du) + E + 5, "break time");
        offset += w.Num(pi, "w") + 10;
    }
    // An open school-hours picker moves the rows below it down.
    w.Set(start, "mode", 1);
    // User event 3 arranges the controls at once, so no frame is needed. With the end picker at
    // 300, h_min = 30 and E = 20 the slot counter is at 355; opening a picker with a gap of 5 and
    // a height of 150 moves it to 510.
    w.UserEvent(win, 3);
    EXPECT_EQ(w.Num(slot, "y"), w.Num(end, "y") + w.Num(end, "h_min") + E + 5 + w.Num(end, "h_gap") + w.Num(end, "h"));
    w.Set(start, "mode", 0);
    w.UserEvent(win, 3);
    // Skew workload.
    w.SelectPage("Skew workload");
    const double year = id("skew_path_year_id"), course = id("skew_path_course_id"), week = id("skew_path_week_id");
    // The three curves share one width and one x. That x leaves room on the left for the axis
    // label "+50%", and the width gives up the page list and four more rows plus 20 pixels, which
    // also leaves room for the info button on the right.
    EXPECT_EQ(w.Num(year, "w"), W - (lw + 4 * E + 20));
    EXPECT_EQ(w.Num(course, "w"), w.Num(year, "w"));
    at(year, std::floor(lx + lw + 10 + w.Width("+50%")), std::floor(y + M + 5 + 10 * E), "year");
    at(course, w.Num(year, "x"), bottom(year) + 2 * E + 10, "course");
    at(week, w.Num(year, "x"), bottom(course) + 2 * E + 10, "week");
    at(id("skew_path_info_id"), w.Num(year, "x") + w.Num(year, "w") + 5, w.Num(year, "y"), "skew info");
    EXPECT_EQ(w.Var(course, "x_axis_start").Text(), "Course start");
    EXPECT_EQ(w.Num(week, "x_axis_ticks"), 7);
    // The arrangement measures its texts in the main font the pages are
    // drawn in, whatever font the last drawing left current.
    w.h.CallBuiltin("draw_set_font", {w.h.Global("font_main")});
    const double plus = w.Width("+50%");
    // The check means something only if a font is current in which "+50%" has another width. The
    // loop looks for one and leaves it selected, and the assertion after it stops the test when
    // all three measure the same. The arrangement must then still place the curve by the main
    // font's width.
    bool otherFont = false;
    for (const char* f : {"font_button_bold", "font_main_bold", "font_button"}) {
        w.h.CallBuiltin("draw_set_font", {w.h.Global(f)});
        if (w.Width("+50%") != plus) {
            otherFont = true;
            break;
        }
    }
    ASSERT_TRUE(otherFont);
    w.UserEvent(win, 3);
    EXPECT_EQ(w.Num(year, "x"), std::floor(lx + lw + 10 + plus));
    // Grading, sharing, permissions.
    w.SelectPage("Grading");
    at(id("grades_id"), lx + lw + 5, std::floor(y + M + 5), "grades");
    w.SelectPage("Share Calendar");
    for (int i = 0; i < 2; ++i) {
        const double box = w.Id(win, "share_calendar_ids", i);
        // The rows are E + 5 apart, so with E = 20 the second box is 25 below the first. The copy
        // button is placed from the last row, two rows further down, and would move with the
        // number of courses.
        at(box, lx + lw + 5, std::floor(y + M + 5 + 5 * E + (E + 5) * i), "share");
        EXPECT_NE(w.Num(box, "value"), 0);
        EXPECT_EQ(w.Num(box, "color_accent"), 0x00FF00);
    }
    at(id("share_calendar_button_id"), lx + lw + 5, std::floor(y + M + 5 + 5 * E + (E + 5)) + 2 * E, "button");
    w.SelectPage("Student Permissions");
    // Boxes 1 and 2 are set in by one row's height, as they belong under box 0, with which the
    // step links them. With E = 20 the boxes start 80 below the page's top and are 25 apart, so
    // box 2 is at 130.
    for (int i = 0; i < 10; ++i)
        at(w.Id(win, "permissions_id", i), lx + lw + 5 + (i == 1 || i == 2 ? E : 0),
           std::floor(y + M + 5 + 4 * E + (E + 5) * i), "permission");
    EXPECT_EQ(w.Var(w.Id(win, "permissions_id", 8), "text").Text(), "Change course order");
    // Only the selected page's controls are active; the frame and the
    // pointer dispatcher stay. The placement runs for every page.
    w.SelectPage("Skew workload");
    // The arrangement reaches the controls of hidden pages too, so it is run once more before
    // looking: it must leave those of the other pages inactive. instance_exists answers no for a
    // deactivated instance, which is how the two kinds are told apart.
    w.UserEvent(win, 3);
    const auto active = [&](double i) { return R(w.h.CallBuiltin("instance_exists", {i})) != 0; };
    EXPECT_TRUE(active(year));
    EXPECT_FALSE(active(accent));
    EXPECT_FALSE(active(w.Id(win, "permissions_id", 0)));
    EXPECT_TRUE(active(nav));
    EXPECT_TRUE(active(w.Num(win, "button_0")));
    EXPECT_GE(w.First("ob_gestures"), 0);

    // The grade-range warning is drawn in red under the table, only while
    // neighbouring ranges overlap.
    const auto redUnderTable = [&] {
        // Counts the pure red pixels in a strip 20 rows' heights wide and two high, starting 5
        // pixels below the table. Softened letter edges are not pure red and don't count, so the
        // test asks for more than a few pixels rather than for an exact number.
        const std::string shot = apptest::TempPath("windows_grading") + ".png";
        EXPECT_TRUE(w.h.SaveSurface(shot));
        const double grades = id("grades_id");
        const double gx = std::floor(lx + lw + 5), gy = w.Num(grades, "y") + w.Num(grades, "h") + 5;
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "x, y, e = map(float, sys.argv[2:5])\n"
            "print(sum(1 for i in range(int(x), int(x + 20 * e)) for j in range(int(y), int(y + 2 * e))\n"
            "          if img.getpixel((i, j)) == (255, 0, 0)))\n",
            "", {shot, std::to_string(gx), std::to_string(gy), std::to_string(E)});
        std::remove(shot.c_str());
        return std::stoi(out);
    };
    w.SelectPage("Grading");
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_EQ(redUnderTable(), 0);
    // The two ranges share the value 85: A runs from 85 to 89 and B from 80 to 85. That single
    // common mark is enough to count as an overlap.
    w.SetGlobal("grade_ranges",
                OwnedValue::Array({OwnedValue::Array({85, 89, "A"}), OwnedValue::Array({80, 85, "B"})}));
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_GT(redUnderTable(), 10);
}

TEST_F(Windows, SinglePageWindowsPlaceTheirControls) {
    // The account's name matters here, as the help text under the check box quotes it in
    // "teacher1#username" and the text's height decides where the fields below it stand.
    w.Account(0, "teacher1");
    const double E = w.E, M = w.M;
    ASSERT_TRUE(w.Open("rm_add_student", "Add Student"));
    double win = w.Window(), x = w.Num(win, "x"), y = w.Num(win, "y"), W = w.Num(win, "w");
    const double box = w.Num(win, "email_to_student_suppress_id"), email = w.Num(win, "email_id"),
                 welcome = w.Num(win, "welcome_id");
    EXPECT_EQ(w.Num(box, "value"), 0);
    EXPECT_EQ(w.Var(box, "text").Text(), "Don't send email to student");
    EXPECT_EQ(w.Var(email, "text_initial").Text(), "Email address/username");
    EXPECT_EQ(w.Var(email, "text_actual").Text(), "");
    EXPECT_EQ(w.Num(email, "maximum_characters"), 200);
    EXPECT_EQ(w.Num(email, "w"), W - 10);
    EXPECT_EQ(w.Num(box, "x"), x + 5);
    EXPECT_EQ(w.Num(box, "y"), y + M + 5);
    const std::string t =
        "Your student can log in with this email address. A password will also be send to their email when their "
        "account is created.\nA username can be used instead of an email address. If you do this they can login as "
        "teacher1#username.";
    // The help text is wrapped at the window's width less 10, with the font's own line spacing
    // (-1). A wrong text that wrapped to another number of lines would put the email field
    // elsewhere and fail the next check.
    const double th = R(w.h.CallBuiltin("string_height_ext", {t, -1, W - 10}));
    EXPECT_EQ(w.Num(email, "y"), std::floor(w.Num(box, "y") + w.Num(box, "h") + th + 5));
    EXPECT_EQ(w.Num(welcome, "y"), std::floor(w.Num(email, "y") + w.Num(email, "h") + 3 * E + 10));
    // The window fitted its height to the welcome field on its first step.
    const double mh = R(w.h.CallBuiltin("string_height", {"M"}));
    EXPECT_EQ(w.Num(welcome, "change"), 0);
    // The height reaches from the window's top to the bottom of the welcome field, plus a footer
    // of one button height with 5 pixels above and below. A field 200 down and 20 high with M = 30
    // gives 200 + 20 + 40 = 260.
    EXPECT_EQ(w.Num(win, "h"), w.Num(welcome, "y") - y + w.Num(welcome, "h") + M + 10);
    // The second insert counts the first space, so the words are 50, 49 and 51 letters long. They
    // give the field places to wrap, and the raised flag makes the next step lay out its lines and
    // fit the window to them again.
    w.Set(welcome, "text", std::string(150, 'w').insert(50, " ").insert(100, " "));
    w.Set(welcome, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    const int lines = w.Length(w.Var(welcome, "line"));
    EXPECT_GE(lines, 1);
    EXPECT_EQ(w.Num(welcome, "h"), mh * lines);
    EXPECT_EQ(w.Num(win, "h"), w.Num(welcome, "y") - y + w.Num(welcome, "h") + M + 10);

    ASSERT_TRUE(w.Open("rm_add_calendars", "Add Calendars"));
    win = w.Window();
    x = w.Num(win, "x");
    y = w.Num(win, "y");
    const double address = w.Num(win, "google_ical_id"), viewer = w.Num(win, "calendar_data_viewer_id");
    EXPECT_EQ(w.Var(address, "text_initial").Text(), "Google Calendar public iCal address");
    EXPECT_EQ(w.Num(address, "x"), x + 5);
    EXPECT_EQ(w.Num(address, "y"), std::floor(y + M + E + 5));
    EXPECT_EQ(w.Num(viewer, "y"), std::floor(w.Num(address, "y") + 5 * E + 5));
    EXPECT_EQ(w.Num(viewer, "w"), w.Num(win, "w") - 30);
    // The viewer fills what is left between its own top and the footer, which takes M + 10. It
    // therefore follows both the window's height and the place of the address field.
    EXPECT_EQ(w.Num(viewer, "h"), std::floor(w.Num(win, "h") - (w.Num(viewer, "y") - y) - M - 10));

    ASSERT_TRUE(w.Open("rm_about", "About"));
    win = w.Window();
    const double update = w.Num(win, "updates_check_id");
    EXPECT_EQ(w.Var(update, "text").Text(), "Check for updates");
    EXPECT_EQ(w.Num(update, "x"), std::floor(w.Num(win, "x") + (w.Num(win, "w") - w.Num(update, "w")) / 2));
    EXPECT_EQ(w.Num(update, "y"), std::floor(w.Num(win, "y") + w.Num(win, "h") - 2 * E - 5));

    ASSERT_TRUE(w.Open("rm_print", "Print"));
    win = w.Window();
    const double print = w.Num(win, "print_id");
    EXPECT_EQ(w.Num(print, "x"), w.Num(win, "x") + 5);
    EXPECT_EQ(w.Num(print, "w"), w.Num(win, "w") - 10);
    // The preview runs down to the window's bottom edge: nothing is taken off for a footer, unlike
    // in the calendar viewer above.
    EXPECT_EQ(w.Num(print, "h"), std::floor(w.Num(win, "h") - (w.Num(print, "y") - w.Num(win, "y"))));
    // In the print preview neither footer button does anything.
    w.Press("button_1");
    ASSERT_TRUE(w.h.StepFrames(2));
    EXPECT_EQ(w.h.RoomName(), "rm_print");
}

// The about box's picture stands at x + (w - 256) / 2 as it falls, half a
// pixel included: the window read where the picture is drawn is the picture
// drawn at that place into a surface of the panel's colour, far more nearly
// than the picture drawn at the place rounded down. (Not pixel for pixel: a
// stretched texel edge that falls on a pixel's middle is rounded either way
// at another place on the target.)
TEST_F(Windows, TheAboutPictureStandsWhereItsCentringPutsItUnrounded) {
    w.Account(0);
    ASSERT_TRUE(w.Open("rm_about", "About"));
    const double win = w.Window();
    const double ww = w.Num(win, "w"), wh = w.Num(win, "h");
    // The picture's side: 256, less what a window capped to the room lacks
    // of its height, at most the window's width less 10.
    const double full = std::floor(w.M + 256 + 5 + 5 * w.E + 40) +
                        (R(w.h.Global("not_a_browser")) > 0.5 ? std::floor(2 * w.E + 15) : 0);
    // For a window that should be 500 high but got 460, the picture gives up those 40 and is 216
    // wide and high. A window only 200 wide would limit it to 190. The outer maximum keeps the
    // side from going below 0.
    const double side = std::max(0.0, std::min(256 - std::max(0.0, full - wh), std::floor(ww - 10)));
    ASSERT_GT(side, 100);
    // Half a pixel left over from the centring.
    const double x = std::floor(w.Num(win, "x")) + (std::fmod(ww - side, 2) == 0 ? 0.5 : 0);
    // The window is moved so that the picture surely lands on a half pixel. If the width less the
    // side is 100, the centring gives a whole 50 and x itself gets the 0.5; if it is 101, the
    // centring already gives 50.5 and x stays whole.
    w.Set(win, "x", x);
    // The pointer goes to the room's corner so that nothing in the window lights up under it.
    // After the frames x is read again, as the test would prove nothing if a step had rounded the
    // place set above.
    w.h.Push(apptest::MotionEvent(1, 1));
    ASSERT_TRUE(w.h.StepFrames(2));
    ASSERT_EQ(w.Num(win, "x"), x);
    const double px = x + (ww - side) / 2, py = w.Num(win, "y") + w.M + 5;
    ASSERT_NE(px, std::floor(px));
    const std::string shot = apptest::TempPath("windows_about_" + std::to_string(getpid())) + ".png";
    ASSERT_TRUE(w.h.SaveSurface(shot));
    // The compared square starts two pixels before the picture on both axes, so its edges are
    // included. The panel's colour is read in that margin, left of the picture.
    const int left = int(std::floor(px)) - 2, top = int(std::floor(py)) - 2;
    const std::string panel = apptest::SurfacePixel(w.h, "windows_about_panel", left, top + 8);
    // The picture drawn into a surface of the panel's colour at the window's
    // place less (left, top), and at that place rounded down.
    const auto drawn = [&](double at, const std::string& stem) {
        // The surface is 262 on each side: a picture of up to 256 with its margin of two pixels
        // all round, plus room for the half pixel.
        const OwnedValue s = w.h.CallBuiltin("surface_create", {262, 262});
        w.h.CallBuiltin("surface_set_target", {s});
        // The pixel comes as RRGGBB text while the program's colour numbers have blue in the
        // highest byte, so the pairs are turned round: "102030" is read as hexadecimal 302010.
        w.h.CallBuiltin(
            "draw_clear_alpha",
            {double(std::stoi(panel.substr(4, 2) + panel.substr(2, 2) + panel.substr(0, 2), nullptr, 16)), 1});
        w.h.CallBuiltin("draw_set_alpha", {1});
        // Taking off left keeps the fraction: for px = 300.5 and left = 298 the picture is drawn
        // at 2.5, and for the rounded place at 2. The vertical place is the same in both drawings,
        // so the two differ in x alone.
        w.h.CallBuiltin("draw_sprite_stretched",
                        {w.h.CallBuiltin("asset_get_index", {"sp_about"}), 3, at - left, py - top, side, side});
        w.h.CallBuiltin("surface_reset_target");
        const std::string path = apptest::TempPath(stem + std::to_string(getpid())) + ".png";
        // The file is written into the save area under one fixed name and then renamed with the
        // drawing's own stem. Without the rename the second drawing would overwrite the first.
        w.h.CallBuiltin("surface_save", {s, "kv_about_oracle.png"});
        std::rename((w.h.SaveArea() + "kv_about_oracle.png").c_str(), path.c_str());
        w.h.CallBuiltin("surface_free", {s});
        return path;
    };
    const std::string exact = drawn(px, "windows_about_exact_"),
                      floored = drawn(std::floor(px), "windows_about_floor_");
    const auto differing = [&](const std::string& a, int ax, int ay, const std::string& b) {
        // Counts the differing pixels of a square four wider than the picture, two on each side.
        // The offset finds the picture within the screenshot, while the drawn surfaces begin at 0.
        return std::stoi(kvtest::Python(
            "import sys\nfrom PIL import Image\n"
            "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[4]).convert('RGB')\n"
            "ax, ay = int(sys.argv[2]), int(sys.argv[3])\n"
            "n = int(sys.argv[5])\n"
            "print(sum(a.getpixel((ax + i, ay + j)) != b.getpixel((i, j)) for i in range(n) for j in range(n)))\n",
            "", {a, std::to_string(ax), std::to_string(ay), b, std::to_string(int(side) + 4)}));
    };
    // Checks the yardstick first: if the drawings at the exact and the rounded place were nearly
    // alike, being close to one would say nothing about the other.
    ASSERT_GT(differing(exact, 0, 0, floored), 100) << "the half pixel shows in the picture";
    const int near = differing(shot, left, top, exact), rounded = differing(shot, left, top, floored);
    // The screen may differ from the exact drawing in less than a quarter of the pixels in which
    // it differs from the rounded one: with 4000 for the latter, up to 999 pass. When it fails,
    // the return below keeps the three pictures to look at.
    EXPECT_LT(4 * near, rounded) << shot << " against " << exact << " and " << floored << " at (" << left << ", "
                                 << top << ")";
    if (4 * near >= rounded) return;
    for (const std::string& path : {shot, exact, floored}) std::remove(path.c_str());
}

// ---- Step rules --------------------------------------------------------------------

TEST_F(Windows, TheStepKeepsTheSettingsConsistentAndPreviewsThemLive) {
    w.Account(0, "alice");
    // Times of day are minutes since midnight: 480 is 8:00 AM and 900 is 3:00 PM. They are set
    // before the window opens so that its pickers start from known hours.
    w.SetGlobal("school_start_time_default", 480);
    w.SetGlobal("school_end_time_default", 900);
    w.SetGlobal("website_url", "https://planner.example.org/");
    ASSERT_TRUE(w.Open("rm_settings", "Settings"));
    const double win = w.Window();
    // The font sample follows the counter from the first step.
    const double font = w.Num(win, "font_size_id");
    EXPECT_EQ(w.Num(font, "number"), R(w.h.Global("font_size")));
    w.Set(font, "number", 14);
    w.Set(font, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    // The list has one entry for each size from the smallest, 10, so size 14 is entry 4. The
    // sample shows the new size without the program's own font having been changed.
    EXPECT_EQ(w.Num(win, "font_temp"), R(w.At(w.At(w.h.Global("fonts"), 4), 0)));
    // The course word.
    const double term = w.Num(win, "terminology_id");
    // The odd capitals show that the word is put in order when it is taken over: a capital first
    // and small letters after. It is then used in small letters inside a sentence, as in "Add
    // subject", and with its capital at the start of an axis.
    w.Set(term, "text_actual", "sUBJECT");
    w.Set(term, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_EQ(w.Var(win, "terminology_course").Text(), "Subject");
    w.SelectPage("Student Permissions");
    EXPECT_EQ(w.Var(w.Id(win, "permissions_id", 0), "text").Text(), "Add subject");
    EXPECT_EQ(w.Var(w.Id(win, "permissions_id", 1), "text").Text(), "Edit subject");
    EXPECT_EQ(w.Var(w.Id(win, "permissions_id", 8), "text").Text(), "Change course order");
    w.SelectPage("Skew workload");
    EXPECT_EQ(w.Var(w.Num(win, "skew_path_course_id"), "x_axis_start").Text(), "Subject start");
    EXPECT_EQ(w.Var(w.Num(win, "skew_path_course_id"), "x_axis_end").Text(), "Subject end");
    w.SelectPage("User interface");
    w.Set(term, "text_actual", "");
    w.Set(term, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_EQ(w.Var(win, "terminology_course").Text(), "Course");
    // Dark mode applies at once.
    const bool darkBefore = R(w.h.Global("dark_mode")) != 0;
    const double dark = w.Num(win, "dark_mode_id");
    // The value is turned from whatever the run started with, so the check holds for either
    // default.
    w.Set(dark, "value", OwnedValue::Bool(!darkBefore));
    w.Set(dark, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_EQ(R(w.h.Global("dark_mode")) != 0, !darkBefore);

    // School days and hours.
    w.SelectPage("Global time settings");
    const double days = w.Num(win, "weekday_id");
    for (int i = 0; i < 7; ++i)
        w.h.CallBuiltin("array_set", {w.At(w.Var(days, "boxes"), i), 0, OwnedValue::Bool(false)});
    // For the weekday boxes the change flag is a day's index, and -1 means none. All seven ticks
    // were taken away, so the step puts Monday, day 1, back: there has to be a school day left.
    w.Set(days, "change", 3);
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_EQ(w.Num(days, "change"), -1);
    EXPECT_NE(R(w.At(w.At(w.Var(days, "boxes"), 1), 0)), 0);
    const double start = w.Num(win, "school_start_time_id"), end = w.Num(win, "school_end_time_id");
    const auto shows = [&](double picker) {
        return std::to_string(int(w.Num(picker, "hour"))) + ":" + std::to_string(int(w.Num(picker, "minute"))) +
               (w.Num(picker, "pm") != 0 ? " PM" : " AM");
    };
    // Each case starts from the hours the one before left. The end stays at least 15 minutes after
    // the start, within the day. A start at 1430 would need an end at 1445, so the end stops at
    // 1439 and the start goes back to 1424. An end at 5 moves the start to 0 and itself to 15. A
    // start at 540 pushes an end of 550 to 555.
    struct Case {
        bool moveStart;
        double hour, minute;
        bool pm;
        double wantStart, wantEnd;
        const char *startShows, *endShows;
    } cases[] = {
        {true, 11, 50, true, 1424, 1439, "11:44 PM", "11:59 PM"},
        {false, 12, 5, false, 0, 15, "12:0 AM", "12:15 AM"},
        {false, 9, 10, false, 0, 550, "12:0 AM", "9:10 AM"},
        {true, 9, 0, false, 540, 555, "9:0 AM", "9:15 AM"},
    };
    for (const Case& c : cases) {
        w.Time(c.moveStart ? start : end, c.hour, c.minute, c.pm);
        ASSERT_TRUE(w.h.StepFrames(1));
        EXPECT_EQ(R(w.h.Global("school_start_time_default")), c.wantStart) << c.hour << ":" << c.minute;
        EXPECT_EQ(R(w.h.Global("school_end_time_default")), c.wantEnd);
        EXPECT_EQ(shows(start), c.startShows);
        EXPECT_EQ(shows(end), c.endShows);
    }

    // Linked permissions.
    w.SelectPage("Student Permissions");
    const auto box = [&](int i) { return w.Id(win, "permissions_id", i); };
    const auto tick = [&](int i, bool v) {
        w.Set(box(i), "value", OwnedValue::Bool(v));
        w.Set(box(i), "change", OwnedValue::Bool(true));
        ASSERT_TRUE(w.h.StepFrames(1));
    };
    const auto ticks = [&] {
        return std::to_string(int(w.Num(box(0), "value") != 0)) + std::to_string(int(w.Num(box(1), "value") != 0)) +
               std::to_string(int(w.Num(box(2), "value") != 0));
    };
    // Cleared without raising the change flags, so the step doesn't link anything yet. Then box 1
    // may stand alone, ticking box 0 brings 1 and 2 with it, and clearing box 2 takes 0 away but
    // leaves 1.
    for (int i = 0; i < 3; ++i) w.Set(box(i), "value", OwnedValue::Bool(false));
    tick(1, true);
    EXPECT_EQ(ticks(), "010");
    tick(0, true);
    EXPECT_EQ(ticks(), "111");
    tick(2, false);
    EXPECT_EQ(ticks(), "010");

    // The calendar link on the clipboard, with the notice.
    w.SelectPage("Share Calendar");
    EXPECT_EQ(w.Pages().back(), "Student Permissions");
    const double link = w.Num(win, "share_calendar_button_id");
    w.Set(link, "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
}

TEST_F(Windows, CopyCalendarLinkPutsThePublicAddressOnTheClipboard) {
    w.Account(0, "a+b/c@x.org");
    w.SetGlobal("website_url", "https://planner.example.org/");
    const double record = R(w.h.CallBuiltin("instance_create_layer", {0, 0, "la_10", w.Object("ob_course")}));
    w.Set(w.Controller(), "temp_list_of_ccs_ordered", OwnedValue::Array({OwnedValue::Array({"Math", 0, record})}));
    ASSERT_TRUE(w.Open("rm_settings", "Settings"));
    w.SelectPage("Share Calendar");
    // No web site set up: nothing is copied, and the user is told where it
    // is set (the run's own settings file).
    w.SetGlobal("website_url", "");
    // A known text goes on the clipboard first, so that "nothing was copied" can be seen as this
    // text still being there.
    w.h.CallBuiltin("clipboard_set_text", {"kept"});
    w.Set(w.Num(w.Window(), "share_calendar_button_id"), "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    EXPECT_EQ(w.h.CallBuiltin("clipboard_get_text").Text(), "kept");
    EXPECT_EQ(w.Var(w.Controller(), "notification_text").Text(), "");
    const double dialog = w.First("ob_window_statement");
    ASSERT_GE(dialog, 0) << "no word of why nothing was copied";
    EXPECT_EQ(w.Var(dialog, "title").Text(), "Copy Calendar Link");
    // The save area's path ends in "save/", five characters. Cutting them off gives the run's own
    // folder, under which its settings file lies.
    const std::string save = w.h.SaveArea();
    EXPECT_EQ(w.Var(dialog, "text").Text(),
              "The calendar link is an address on the planner's web site, and none is set up. Name it as website_url "
              "in the [server] section of " +
                  save.substr(0, save.size() - 5) + "config/tavrin/settings.ini, then start Tavrin again.");
    w.h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(w.h.StepFrames(1));
    w.SetGlobal("website_url", "https://planner.example.org/");
    w.Set(w.Num(w.Window(), "share_calendar_button_id"), "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    // The file's name is the account's address in base64 with everything but letters and digits
    // left out. The 11 bytes here encode to 16 characters, the last of them a padding "=", so at
    // least that one must be dropped.
    const std::string want = kvtest::Python(
        "import base64\nprint('https://planner.example.org/public_calendars/' + "
        "''.join(c for c in base64.b64encode(b'a+b/c@x.org').decode() if c.isalnum()) + '.ics')\n",
        "", {});
    EXPECT_EQ(w.h.CallBuiltin("clipboard_get_text").Text(), want);
    EXPECT_EQ(w.Var(w.Controller(), "notification_text").Text(), "The URL has been copied to the clipboard");
    EXPECT_EQ(w.Num(w.Num(w.Window(), "share_calendar_button_id"), "pressed"), 0);
}

// ---- Commit and cancel ------------------------------------------------------------

// Python's reading of the written preferences: the groups the settings
// window writes, whole numbers without their fraction.
std::string PreferencesDump(const std::string& path) {
    // The file is not JSON as it stands, so PreferencesJson turns it into that before Python reads
    // it. A group that is missing prints as an empty list, which keeps the count of lines at
    // seven. Truth values are not floats in Python and pass unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return kvtest::Python(
        "import json, sys\nobj = json.load(sys.stdin)\n"
        "def n(v): return int(v) if isinstance(v, float) and v == int(v) else v\n"
        "for k in ['ui', 'time', 'breaks', 'skew_year', 'skew_course', 'skew_week', 'permissions']:\n"
        "    print(k, json.dumps([n(v) for v in obj.get(k, [])]))\n",
        tavrin::PreferencesJson(text.str()));
}

TEST_F(Windows, OkStoresEverySettingAndTheFileSaysSo) {
    w.Account(0, "alice");
    // With no breaks stored beforehand, those found in the file can have come only from the rows
    // ticked below.
    w.SetGlobal("breaks", OwnedValue::Array({}));
    const double record = R(w.h.CallBuiltin("instance_create_layer", {0, 0, "la_10", w.Object("ob_course")}));
    w.Set(record, "share", OwnedValue::Bool(false));
    w.Set(w.Controller(), "temp_list_of_ccs_ordered", OwnedValue::Array({OwnedValue::Array({"Math", 0, record})}));
    ASSERT_TRUE(w.Open("rm_settings", "Settings"));
    const double win = w.Window();
    // The accent dragged: applied while the picker reports its change.
    const double picker = w.Num(win, "accent_color_id");
    w.Set(picker, "hue", 100);
    w.Set(picker, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(w.h.StepFrames(1));
    w.Set(picker, "change", OwnedValue::Bool(false));
    w.Set(w.Num(win, "font_size_id"), "number", 13);
    w.Set(w.Num(win, "gamify_id"), "value", OwnedValue::Bool(true));
    w.Set(win, "terminology_course", "Subject");
    w.SelectPage("Global time settings");
    // School days Monday to Thursday: ticks that differ from the stored
    // ones, and that the recolouring at each later page switch keeps.
    const OwnedValue boxes = w.Var(w.Num(win, "weekday_id"), "boxes");
    // The ticks are changed inside the control's own arrays, so no value has to be set back on it.
    // Days 1 to 4 become school days and 0, 5 and 6 don't.
    for (int i = 0; i < 7; ++i) w.h.CallBuiltin("array_set", {w.At(boxes, i), 0, OwnedValue::Bool(i >= 1 && i <= 4)});
    w.Time(w.Num(win, "school_start_time_id"), 8, 30, false);
    w.Time(w.Num(win, "school_end_time_id"), 3, 0, true);
    w.Set(w.Num(win, "min_time_slot_id"), "number", 25);
    // Breaks: 12:00 PM for 60, 10:15 AM for 30, 2:15 PM for 30.
    for (int i = 0; i < 3; ++i) w.Set(w.Id(win, "break_enabled_id", i), "value", OwnedValue::Bool(true));
    w.SelectPage("Share Calendar");
    w.Set(w.Id(win, "share_calendar_ids", 0), "value", OwnedValue::Bool(true));
    w.SelectPage("Student Permissions");
    w.Set(w.Id(win, "permissions_id", 4), "value", OwnedValue::Bool(true));
    // A curve of two points.
    w.SelectPage("Skew workload");
    const double year = w.Num(win, "skew_path_year_id");
    const OwnedValue path = w.Var(year, "path");
    // The default curve is emptied first, so the file must hold just these two points. The third
    // number of each is the path's speed, which is not part of what is saved.
    w.h.CallBuiltin("path_clear_points", {path});
    w.h.CallBuiltin("path_add_point", {path, 0, 5, 100});
    w.h.CallBuiltin("path_add_point", {path, 300, -7, 100});
    w.SelectPage("User interface");
    // The expected colour is worked out by the program from the picker's final hue, saturation and
    // value, and before the press, as the picker goes with the window.
    const double accent = R(
        w.h.CallBuiltin("make_color_hsv", {w.Var(picker, "hue"), w.Var(picker, "saturation"), w.Var(picker, "value")}));
    w.Press("button_0");
    ASSERT_TRUE(w.h.StepFrames(2));
    EXPECT_NE(w.h.RoomName(), "rm_settings");
    EXPECT_NE(R(w.Var(record, "share")), 0);
    // The month view it returns to has planned the whole plan again, which
    // the window asked for.
    EXPECT_EQ(w.h.RoomName(), "rm_month");
    EXPECT_EQ(R(w.Var(w.First("ob_persistent_events"), "uninitiated")), 0);
    const std::string dump = PreferencesDump(w.h.SaveArea() + "alice/preferences.info");
    std::istringstream lines(dump);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    ASSERT_EQ(got.size(), 7u) << dump;
    // A match at position 0 means the line begins with this text: the accent, the font size and
    // the gamify tick. The entries between those and the course word at the end are not compared.
    EXPECT_EQ(got[0].rfind("ui [" + std::to_string(int64_t(accent)) + ", 13, true, ", 0), 0u) << got[0];
    EXPECT_NE(got[0].find("\"Subject\"]"), std::string::npos) << got[0];
    // The file keeps the days off, so the ticks are turned round: Monday to Thursday are false and
    // Sunday, Friday and Saturday true. Then come 8 * 60 + 30 = 510, 15 * 60 = 900 and the slot of
    // 25.
    EXPECT_EQ(got[1], "time [true, false, false, false, false, true, true, 510, 900, 25]");
    // Breaks are stored as pairs of start and end minute, sorted by start and not in the order of
    // the rows: 10:15 for 30 gives 615 and 645, noon for 60 gives 720 and 780, and 2:15 PM for 30
    // gives 855 and 885.
    EXPECT_EQ(got[2], "breaks [615, 645, 720, 780, 855, 885]");
    EXPECT_EQ(got[3], "skew_year [0, 5, 300, -7]");
    const OwnedValue curve = w.h.Global("skew_year");
    ASSERT_EQ(w.Length(curve), 2);
    EXPECT_EQ(R(w.At(w.At(curve, 1), 0)), 300);
    EXPECT_EQ(R(w.At(w.At(curve, 1), 1)), -7);
    EXPECT_EQ(got[6].rfind("permissions [false, false, false, false, true, false", 0), 0u) << got[6];
}

TEST_F(Windows, CancelAndTheCloseBoxPutBackWhatTheStepApplied) {
    w.Account(0, "alice");
    // The three ways run in one program, so hours and dark mode are set afresh in every round, and
    // sc_dark_mode makes the colours follow the flag. The accent and the lowest grade are read
    // after that, as the values to come back to.
    for (const char* how : {"cancel", "close box", "close box edge"}) {
        w.SetGlobal("school_start_time_default", 480);
        w.SetGlobal("school_end_time_default", 900);
        w.SetGlobal("dark_mode", OwnedValue::Bool(false));
        w.h.CallScript("sc_dark_mode");
        const double accentBefore = R(w.h.Global("accent"));
        const double lowest = R(w.At(w.At(w.h.Global("grade_ranges"), 0), 0));
        ASSERT_TRUE(w.Open("rm_settings", "Settings"));
        const double win = w.Window();
        // The accent dragged, dark mode ticked, the hours moved, a grade
        // edited in place.
        const double picker = w.Num(win, "accent_color_id");
        w.Set(picker, "hue", 20);
        w.Set(picker, "change", OwnedValue::Bool(true));
        ASSERT_TRUE(w.h.StepFrames(1));
        w.Set(picker, "change", OwnedValue::Bool(false));
        w.Set(w.Num(win, "dark_mode_id"), "value", OwnedValue::Bool(true));
        w.Set(w.Num(win, "dark_mode_id"), "change", OwnedValue::Bool(true));
        ASSERT_TRUE(w.h.StepFrames(1));
        w.SelectPage("Global time settings");
        w.Set(w.Num(win, "school_start_time_id"), "hour", 11);
        ASSERT_TRUE(w.h.StepFrames(1));
        // Moving just the hour from 8 to 11 gives 11 * 60 = 660. These four checks make sure the
        // step really applied the changes, without which finding the old values at the end would
        // prove nothing.
        EXPECT_EQ(R(w.h.Global("school_start_time_default")), 660);
        EXPECT_NE(R(w.h.Global("accent")), accentBefore);
        EXPECT_NE(R(w.h.Global("dark_mode")), 0);
        // The number is changed inside the list's inner array, with no new list being set. Putting
        // it back therefore takes a copy whose inner arrays are its own; a second reference to the
        // same list would hold the 1 as well.
        w.h.CallBuiltin("array_set", {w.At(w.h.Global("grade_ranges"), 0), 0, 1});
        if (std::string(how) == "cancel") {
            w.Press("button_1");
        } else {
            // The close box is a square as wide as the header is high, in the window's top right
            // corner. The first way aims 3 pixels inside it, the "edge" way at its very first
            // pixel, which must count as part of it.
            const double x = w.Num(win, "x") + w.Num(win, "w") - w.Num(win, "header_h"), y = w.Num(win, "y");
            int sw = 0, sh = 0;
            SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &sw, &sh);
            const double sx = sw / w.roomW, sy = sh / w.roomH;
            const double px = std::string(how) == "close box" ? x + 3 : x,
                         py = std::string(how) == "close box" ? y + 3 : y;
            // The pointer is moved and a frame run first, so that the program knows the new place
            // when user event 11 handles the click there. The place is scaled from room units to
            // window pixels.
            w.h.Push(apptest::MotionEvent(int(std::lround(px * sx)), int(std::lround(py * sy))));
            ASSERT_TRUE(w.h.StepFrames(1));
            w.UserEvent(win, 11);
        }
        ASSERT_TRUE(w.h.StepFrames(2));
        EXPECT_NE(w.h.RoomName(), "rm_settings") << how;
        EXPECT_EQ(R(w.h.Global("accent")), accentBefore) << how;
        EXPECT_EQ(R(w.h.Global("dark_mode")), 0) << how;
        EXPECT_EQ(R(w.h.Global("school_start_time_default")), 480) << how;
        EXPECT_EQ(R(w.h.Global("school_end_time_default")), 900) << how;
        EXPECT_EQ(R(w.At(w.At(w.h.Global("grade_ranges"), 0), 0)), lowest) << how;
        EXPECT_EQ(R(w.Var(w.Controller(), "window_color")), accentBefore) << how;
    }
}

// ---- Add Student ---------------------------------------------------------------

TEST_F(Windows, AddStudentRefusesEmptyAndInvalidNamesWithAMessage) {
    w.Account(0, "teacher1@school.org");
    // Accepted names: offline nothing is sent, the window stays and says why.
    // It names the settings file where it is (the run's own).
    const std::string save = w.h.SaveArea();
    const std::string offline =
        "Adding a student needs the server, and none is set up. Name it as host in the [server] section of " +
        save.substr(0, save.size() - 5) + "config/tavrin/settings.ini, then start Tavrin again.";
    // The cases run in one window that stays open, with the typed text replaced each time. A
    // refused name and an accepted one both end in a message while there is no server, so the
    // wording is what tells them apart.
    struct Case {
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {{"", "Please provide an email address or username"},
                 {"Pupil 2", "The email or username is invalid"},
                 {"a&b@c.d", "The email or username is invalid"},
                 // Addresses the login room refuses: no single safe folder name.
                 {"a/b@c.d", "The email or username is invalid"},
                 {"x..y@c.d", "The email or username is invalid"},
                 {".kid@c.d", "The email or username is invalid"},
                 {"Pupil2", nullptr},
                 {"Kid@School.org", nullptr}};
    ASSERT_TRUE(w.Open("rm_add_student", "Add Student"));
    for (const Case& c : cases) {
        w.Set(w.Num(w.Window(), "email_id"), "text_actual", c.typed);
        w.Press("button_0");
        ASSERT_TRUE(w.h.StepFrames(1));
        EXPECT_EQ(w.h.RoomName(), "rm_add_student");
        const double dialog = w.First("ob_window_statement");
        ASSERT_GE(dialog, 0) << c.typed;
        EXPECT_EQ(w.Var(dialog, "title").Text(), "Add Student");
        EXPECT_EQ(w.Var(dialog, "text").Text(), c.message ? std::string(c.message) : offline) << c.typed;
        // The message is removed before the next case, since First looks at the first one there is
        // and would otherwise find this one again.
        w.h.CallBuiltin("instance_destroy", {dialog});
        ASSERT_TRUE(w.h.StepFrames(1));
    }
}

// Offline, Add Student's OK and About's "Check for updates", pressed where
// they are drawn, each answer in a message that the server is needed; the
// update check leaves no reply awaited.
TEST_F(Windows, OfflineAddStudentAndTheUpdateCheckSayTheyNeedTheServer) {
    w.Account(0, "teacher1@school.org");
    // Unlike Press, this clicks where the button stands in the room, through the pointer handling.
    // The wait before it keeps a click from being taken as the second of a pair with the one
    // before.
    const auto press = [&](double button) {
        ASSERT_TRUE(w.h.StepFrames(30));  // past the second-click window
        w.h.Click(int(w.Num(button, "x") + w.Num(button, "w") / 2), int(w.Num(button, "y") + w.Num(button, "h") / 2));
        ASSERT_TRUE(w.h.StepFrames(3));
    };
    // Each names the settings file where it is (the run's own), which no
    // page of the program sets.
    const std::string save = w.h.SaveArea();
    const std::string place = save.substr(0, save.size() - 5) + "config/tavrin/settings.ini";
    // Checks the whole text, with the part naming the action passed in, and then removes the
    // message so that the next call can't find an old one.
    const auto told = [&](const char* title, const std::string& start) {
        const double dialog = w.First("ob_window_statement");
        ASSERT_GE(dialog, 0) << title << ": no message";
        EXPECT_EQ(w.Var(dialog, "title").Text(), title);
        EXPECT_EQ(w.Var(dialog, "text").Text(),
                  start + ", and none is set up. Name it as host in the [server] section of " + place +
                      ", then start Tavrin again.");
        w.h.CallBuiltin("instance_destroy", {dialog});
        ASSERT_TRUE(w.h.StepFrames(1));
    };
    ASSERT_TRUE(w.Open("rm_add_student", "Add Student"));
    w.Set(w.Num(w.Window(), "email_id"), "text_actual", "Pupil2");
    press(w.Num(w.Window(), "button_0"));
    EXPECT_EQ(w.h.RoomName(), "rm_add_student");
    told("Add Student", "Adding a student needs the server");

    // The About window has a row for the update button only when this is set, so it comes before
    // the window opens. show_update_result is cleared before the press, so that its still being
    // unset at the end shows that no check was begun.
    w.SetGlobal("not_a_browser", 1);
    ASSERT_TRUE(w.Open("rm_about", "About"));
    w.SetGlobal("show_update_result", OwnedValue::Bool(false));
    press(w.Num(w.Window(), "updates_check_id"));
    EXPECT_EQ(w.h.RoomName(), "rm_about");
    told("Check for updates", "Checking for updates needs the server");
    EXPECT_LT(R(w.h.Global("show_update_result")), 0.5);
}

TEST(WindowsOnline, AddStudentSendsItsBodyEscapedAndPrintsNoPassword) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    // The password holds "&" and "=", the two characters that would split a form body into other
    // fields if they were sent as they are.
    const std::string password = "se&cret=1";
    apptest::OnlineCapture capture;
    {
        WindowRun w;
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(w.Start(options));
        // Capturing starts before the account with the password is set, so anything printed from
        // then on is looked through. It ends after the program has finished, which takes in what
        // is printed while closing.
        capture.Attach();
        w.Account(0, "teacher1@school.org", password.c_str());
        ASSERT_TRUE(w.Open("rm_add_student", "Add Student"));
        const double win = w.Window();
        w.Set(w.Num(win, "email_id"), "text_actual", "Pupil2");
        w.Set(w.Num(win, "welcome_id"), "text", "Hi & welcome");
        w.Set(w.Num(win, "email_to_student_suppress_id"), "value", OwnedValue::Bool(true));
        w.Press("button_0");
        // The request leaves in the background, so frames are stepped until the server has seen
        // it, with 5 milliseconds between them: at least 3 seconds over 600 frames. If it never
        // comes, the comparison of the body below fails.
        for (int i = 0; i < 600 && https.Recorded().find("create_student") == std::string::npos; ++i) {
            ASSERT_TRUE(w.h.StepFrames(1));
            usleep(5000);
        }
        EXPECT_EQ(w.h.RoomName(), "rm_add_student");
        // The course editor of an existing course asks for its library
        // status (one of a new course does not); the about box's button
        // checks for updates.
        const double course = R(w.h.CallBuiltin("instance_create_layer", {0, 0, "la_10", w.Object("ob_course")}));
        w.Set(course, "unique_id", "c1");
        w.Set(w.Controller(), "course_id", course);
        // The new course is opened first, under the id c1, and the existing one afterwards as c2.
        // A status request wrongly sent for c1 would thus have left before that for c2, and would
        // be found in the record.
        w.Set(w.Controller(), "new_course", OwnedValue::Bool(true));
        ASSERT_TRUE(w.Open("rm_course_editor", "Course Editor: Math"));
        w.Set(w.Controller(), "new_course", OwnedValue::Bool(false));
        w.Set(course, "unique_id", "c2");
        ASSERT_TRUE(w.Open("rm_course_editor", "Course Editor: Math"));
        ASSERT_TRUE(w.Open("rm_about", "About"));
        w.Set(w.Num(w.Window(), "updates_check_id"), "pressed", OwnedValue::Bool(true));
        for (int i = 0; i < 600 && (https.Recorded().find("update_check") == std::string::npos ||
                                    https.Recorded().find("c2.course") == std::string::npos);
             ++i) {
            ASSERT_TRUE(w.h.StepFrames(1));
            usleep(5000);
        }
        EXPECT_EQ(w.h.Finish(), 0);
    }
    const std::string printed = capture.Finish();
    const std::string recorded = https.Recorded();
    https.Stop();
    const std::string teacher = tavrin::SafeForServer("teacher1@school.org");
    // The name without an address is put in small letters and joined to the teacher's address with
    // "#". The "&" in the welcome text is escaped, as it would otherwise begin a new field, while
    // the spaces around it stay.
    const std::string want = "action=create_student&email=teacher1@school.org#pupil2&teacher=" + teacher +
                             "&account=" + teacher + "(" + tavrin::SafeForServer(password) + ")&welcome=Hi " +
                             tavrin::SafeForServer("&") +
                             " welcome&student_no_email=TRUE&key=k-0123456789";
    EXPECT_NE(recorded.find(want), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("action=status&course_id=c2.course&key=k-0123456789"), std::string::npos);
    EXPECT_EQ(recorded.find("c1.course"), std::string::npos);
    EXPECT_NE(recorded.find("action=update_check&version=202661&os="), std::string::npos);
    apptest::ExpectNoSecrets(printed, {password});
}

// ---- Add Calendars ------------------------------------------------------------

TEST(WindowsOnline, AddCalendarsRepairsTheAddressSkipsDuplicatesAndRefusesHostileIds) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    {
        WindowRun w;
        apptest::HarnessOptions options;
        // The feed host is pointed at the test server too, so the calendar addresses below are
        // accepted and fetched from there instead of from a public service.
        options.settings = https.Settings("\npublic_feed_host = " + https.Host());
        ASSERT_TRUE(w.Start(options));
        w.Account(0, "alice");
        const std::string prefix = "https://" + https.Host() + "/calendar/ical/";
        // shown is what the address field holds after OK. Just the first "%40" becomes "@" and the
        // second stays. The second case is the same address again, repaired but not added twice;
        // those whose ids hold path steps are left as typed and add nothing, as does an empty
        // field.
        struct Case {
            std::string typed, shown;
            bool added;
        } cases[] = {
            {prefix + "a%40b.com%40x/public/basic.ics", prefix + "a@b.com%40x/public/basic.ics", true},
            {prefix + "a%40b.com%40x/public/basic.ics", prefix + "a@b.com%40x/public/basic.ics", false},  // present
            {prefix + "..%2F/public/basic.ics", prefix + "..%2F/public/basic.ics", false},
            {prefix + "x/../../y/public/basic.ics", prefix + "x/../../y/public/basic.ics", false},
            {"", "", false},
        };
        for (const Case& c : cases) {
            const double before = R(w.h.CallBuiltin("instance_number", {w.Object("ob_calendar")}));
            ASSERT_TRUE(w.Open("rm_add_calendars", "Add Calendars"));
            const double field = w.Num(w.Window(), "google_ical_id");
            w.Set(field, "text_actual", c.typed);
            w.Press("button_0");
            // Read before any frame runs: the press has repaired the text by now, and the window
            // with its field is gone once the room changes.
            EXPECT_EQ(w.Var(field, "text_actual").Text(), c.shown);
            ASSERT_TRUE(w.h.StepFrames(2));
            EXPECT_NE(w.h.RoomName(), "rm_add_calendars");
            EXPECT_EQ(R(w.h.CallBuiltin("instance_number", {w.Object("ob_calendar")})), before + (c.added ? 1 : 0))
                << c.typed;
            // The month view it returns to has used the window's request
            // for the whole plan.
            EXPECT_EQ(w.h.RoomName(), "rm_month");
            EXPECT_EQ(R(w.Var(w.First("ob_persistent_events"), "uninitiated")), 0);
        }
        const OwnedValue ids = w.h.Global("google_id");
        ASSERT_EQ(w.Length(ids), 1);
        const double record = R(w.At(ids, 0));
        // The record's id is "g_" and the part of the repaired address between "/ical/" and
        // "/public". One entry in google_id after five tries confirms that neither the repeat nor
        // the refused addresses left anything.
        EXPECT_EQ(w.Var(record, "unique_id").Text(), "g_a@b.com%40x");
        EXPECT_NE(R(w.Var(record, "google")), 0);
        for (int i = 0; i < 600 && https.Recorded().find("/calendar/ical/a@b.com") == std::string::npos; ++i) {
            ASSERT_TRUE(w.h.StepFrames(1));
            usleep(5000);
        }
        // The feed is asked for with the repaired address; its id names the
        // file it is written to.
        EXPECT_NE(https.Recorded().find("/calendar/ical/a@b.com%40x/public/basic.ics"), std::string::npos);
        EXPECT_NE(https.Recorded().find("calendars.php"), std::string::npos);
        EXPECT_NE(https.Recorded().find("get_calendars"), std::string::npos);
        EXPECT_EQ(w.h.Finish(), 0);
    }
    // The client and its defaults are put back before the server stops, so that nothing run later
    // in this process is still set up for a server that is gone.
    kvplatform::UninstallHttpClient();
    kvplatform::SetHttpClientDefaults({});
    https.Stop();
}

// ---- Catch-up -------------------------------------------------------------------

TEST_F(Windows, TheCatchUpWindowListsTheOverdueWorkAndTakesOverTheDrag) {
    w.Account(1, "kid");
    // The loader's calendar view first: its entry replans.
    ASSERT_TRUE(w.h.StepFrames(2));
    const double course = R(w.h.CallBuiltin("instance_create_layer", {0, 0, "la_10", w.Object("ob_course")}));
    w.Set(course, "course_name", "Math");
    w.Set(course, "course_content",
          OwnedValue::Array({OwnedValue::Array({"Lesson 1", "Read", 2, 0, 0, "", 0, 0, 0, 0, ""}),
                             OwnedValue::Array({"Lesson 2", "Write", 3, 0, 0, "", 0, 0, 0, 0, ""})}));
    w.Set(course, "course_ai_dates", OwnedValue::Array({46000, 46001}));
    w.Set(course, "course_ai_percents", OwnedValue::Array({OwnedValue::Array({0.5}), OwnedValue::Array({2})}));
    w.Set(course, "course_dates_was_due", OwnedValue::Array({46000, 46001}));
    // The list names assignment 1 twice and in the first place, so the entries' order and the rule
    // that one entry alone takes over the drag can both be checked.
    w.Set(w.Controller(), "list_of_tasks_to_get_back_on_track",
          OwnedValue::Array(
              {OwnedValue::Array({course, 1}), OwnedValue::Array({course, 0}), OwnedValue::Array({course, 1})}));
    w.SetGlobal("course_drag", OwnedValue::Array({course, 1}));
    ASSERT_TRUE(w.Open("rm_catch_up", "Let's catch up!"));
    const OwnedValue ids = w.Var(w.Controller(), "list_of_tasks_to_get_back_on_track_ids");
    ASSERT_EQ(w.Length(ids), 3);
    const double first = R(w.At(ids, 0));
    const std::string due = w.h.CallScript("sc_date_to_text", {46001}).Text();
    EXPECT_EQ(w.Var(first, "title").Text(), "Lesson 2 (Math) Was due on " + due);
    EXPECT_EQ(w.Var(first, "description").Text(), "Write");
    // The weight is the assignment's 3 times its share of 2, which is 6. The other assignment
    // would give 2 * 0.5 = 1, so a mix-up of the two would show.
    EXPECT_EQ(w.Num(first, "time_weight"), 6);
    EXPECT_EQ(w.Num(first, "course_item"), 1);
    EXPECT_EQ(w.Num(first, "draw_order"), 0);
    // Only the first entry of the dragged assignment takes the drag over.
    EXPECT_NE(w.Num(first, "change"), 0);
    EXPECT_EQ(w.Num(R(w.At(ids, 2)), "change"), 0);
    // The drag is emptied once an entry has taken it over, which is also why the third entry, for
    // the same assignment, did not get it.
    EXPECT_EQ(w.Length(w.h.Global("course_drag")), 0);
    const double panel = w.First("ob_surface_scrollable");
    EXPECT_EQ(w.Var(panel, "version").Text(), "back_on_track");
    EXPECT_EQ(w.Num(panel, "header_visible"), 0);
    EXPECT_EQ(w.Num(panel, "w"), std::floor(w.Num(w.Window(), "w") - w.E - 10));
    // Only "Done" does anything.
    w.Press("button_0");
    ASSERT_TRUE(w.h.StepFrames(2));
    EXPECT_EQ(w.h.RoomName(), "rm_catch_up");
    w.Press("button_1");
    ASSERT_TRUE(w.h.StepFrames(2));
    EXPECT_NE(w.h.RoomName(), "rm_catch_up");
}

// ---- A commit cut short ------------------------------------------------------

// The child: commits the settings window again and again, the font size
// alternating between 11 and 15, until it is killed; tells the parent its
// save area first.
[[noreturn]] void CommitForever(int pipeOut) {
    // Every step that can fail ends the child with a code of its own, from 2 to 5, which tells
    // where it stopped. _exit leaves out the test framework's own ending, which belongs to the
    // parent.
    WindowRun w;
    if (!w.Start()) _exit(2);
    w.Account(0, "alice");
    const std::string save = w.h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
    close(pipeOut);
    for (int i = 0;; ++i) {
        if (!w.Open("rm_settings", "Settings")) _exit(4);
        // The first commit writes 11, the next 15 and so on, so two successive files always differ
        // in the font size and either one can be recognised.
        w.Set(w.Num(w.Window(), "font_size_id"), "number", i % 2 ? 15 : 11);
        w.Press("button_0");
        if (!w.h.StepFrames(2)) _exit(5);
    }
}

// A process killed while the settings window commits leaves the old or the
// new preferences file, whole.
TEST(WindowsKill, ACommitCutShortLeavesTheOldOrTheNewFile) {
    // A fixed seed gives the same delays on every run. They lie between 1.5 and just under 2.5
    // seconds, so that the kill falls at a different point of the commits in each round.
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(CommitForever, useconds_t(1500000 + rng() % 1000000), &save));
        std::ifstream in(save + "alice/preferences.info", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // An empty or absent file fails here, so at least one commit must have been finished
        // before the kill. Then the file must be readable as far as its font size, and that must
        // be one of the two the child writes.
        ASSERT_FALSE(text.str().empty()) << round;
        const tavrin::PreferencesRead read = tavrin::ReadPreferences(text.str());
        ASSERT_TRUE(read.fontSize.has_value()) << round;
        EXPECT_TRUE(*read.fontSize == 11 || *read.fontSize == 15) << *read.fontSize;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
