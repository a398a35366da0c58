// The side panel's row pop-up in the running program, opened through the
// panel's settings buttons: its widgets and their rectangles for each kind
// of row and account, its surface and its closing; the colour dragged with
// the pointer, "Minimize", Edit, the deletion of an imported calendar (its
// request recorded by the HTTPS test server, its files read back by the
// account files' readers) and of a student, and a student's new name.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/record_files.h"
#include "app/records/server_text.h"
#include "platform/main_window.h"
#include "runtime/game/game_events.h"
#include "runtime/script/call/error.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/calendar_run.h"
#include "tests/app/online_capture.h"
#include "tests/app/pointer_events.h"
#include "tests/support/https_test_server.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
bool FileThere(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Rect {
    double x, y, w, h;
};

// A run in a calendar room (or the dashboard) with the pop-up opened on a
// row of the room's side panel as a click on its settings button opens it.
struct PopupRun : calendartest::CalendarRun {
    std::string user = "teach";
    double E = 0, M = 0, sx = 1, sy = 1;

    bool Begin(const apptest::HarnessOptions& options = {}, const char* name = "teach", const char* password = "pw") {
        user = name;
        if (!Start(options)) return false;
        Holder(name, password);
        E = Global("event_height_max");
        M = Global("height_mid");
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        sx = ww / double(rooms::Run_Room->m_width);
        sy = wh / double(rooms::Run_Room->m_height);
        return true;
    }
    // The open account: a teacher or a student, his permissions, and
    // whether it is a student's calendar a teacher has opened.
    void Account(bool student, bool viewing = false, int permitted = -1) {
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array(
                                  {"", "", OwnedValue::Bool(student), user.c_str(), "pw"})}));
        SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(viewing));
        std::vector<OwnedValue> flags;
        for (int i = 0; i < 10; ++i) flags.push_back(OwnedValue::Bool(i == permitted));
        SetGlobal("permissions", calendartest::ArrayOf(flags));
    }
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Object(room)});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), room);
    }
    // The room entered afresh (through the day/week room), so that its side
    // panel is built for the account and records as they are now.
    void Enter(const char* room = "rm_month") {
        ASSERT_NO_FATAL_FAILURE(Goto("rm_day_week"));
        if (std::string(room) != "rm_day_week") {
            ASSERT_NO_FATAL_FAILURE(Goto(room));
        }
    }
    double Course(const char* name) {
        const double course = Create("ob_course");
        Set(course, "course_name", name);
        return course;
    }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    double Panel() { return First("ob_calendar_course_selector"); }
    double Popup() { return First("ob_calendar_course_selector_settings"); }
    double X(double id) { return R(h.CallBuiltin("variable_instance_get", {id, "x"})); }
    double Y(double id) { return R(h.CallBuiltin("variable_instance_get", {id, "y"})); }
    Rect Box(double id) { return {X(id), Y(id), Num(id, "w"), Num(id, "h")}; }
    bool Shown(double id) { return !(Num(id, "disabled") > 0.5); }
    int RowOf(double record) {
        const OwnedValue list = Var(Panel(), "list");
        for (int i = 0; i < Length(list); ++i)
            if (R(At(At(list, i), 2)) == record) return i;
        return -1;
    }
    double Widget(const char* name) { return Num(Popup(), name); }

    void Move(double x, double y) {
        h.Push(apptest::MotionEvent(int(std::lround(x * sx)), int(std::lround(y * sy))));
    }
    void Button(double x, double y, bool down) {
        Move(x, y);
        h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), down));
    }
    // A press and release at (x, y), and the frames the tap needs.
    void Click(double x, double y) {
        Button(x, y, true);
        ASSERT_TRUE(h.StepFrames(1));
        Button(x, y, false);
        ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(40));
    }
    void ClickCentre(double id) {
        const Rect r = Box(id);
        Click(r.x + r.w / 2, r.y + r.h / 2);
    }
    // The settings button of `row` clicked with the pointer at (dx, dy)
    // inside the panel: the pop-up is made there, or laid out again.
    double Open(int row, double dx = 5, double dy = 5) {
        const double p = Panel();
        EXPECT_GE(p, 0);
        Move(X(p) + dx, Y(p) + dy);
        EXPECT_TRUE(h.StepFrames(1));
        Set(R(At(Var(p, "settings_id"), row)), "pressed", OwnedValue::Bool(true));
        EXPECT_TRUE(h.StepFrames(1));
        return Popup();
    }
    void Close() {
        const double popup = Popup();
        if (popup >= 0) h.CallBuiltin("instance_destroy", {popup});
    }
    void Event(double id, int type, int subtype) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, type, subtype);
    }
    double Width(const char* text, const char* font) {
        h.CallBuiltin("draw_set_font", {h.Global(font)});
        const double w = R(h.CallBuiltin("string_width", {text}));
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        return w;
    }
    double Imported(const char* id, const char* name = "Holidays") {
        const double c = Create("ob_calendar");
        Set(c, "google", OwnedValue::Bool(true));
        Set(c, "unique_id", id);
        Set(c, "name", name);
        return c;
    }
    std::optional<tavrin::PanelRead> ListFile(const char* name = "ccs.info") {
        return tavrin::ReadPanel(ReadFile(h.SaveArea() + user + "/" + name));
    }
};

enum Kind { kNotes, kImported, kCourse, kChores, kStudent };

struct KindCase {
    const char* name;
    bool dashboard, student, viewing;
    int permitted;  // the one permission granted, -1 none
    Kind kind;
    const char* editText;
    bool minimize, edit, remove;
};

// For each case the pop-up's corner stays at the click, and each widget gets
// the place of its row: picker on top, the "Minimize" row below it with Edit
// flush right, the delete button right (in the dashboard the name field
// left of it and Edit a row lower), the height following the rows shown.
TEST(RowSettings, EachKindOfRowShowsItsWidgetsInTheirRectangles) {
    const std::vector<KindCase> cases = {
        {"teacher, Notes", false, false, false, -1, kNotes, "Share/Edit", true, false, false},
        {"teacher, imported", false, false, false, -1, kImported, "Share/Edit", true, false, true},
        {"teacher, course", false, false, false, -1, kCourse, "Share/Edit", true, true, false},
        {"teacher, chores", false, false, false, -1, kChores, "Share/Edit", true, false, false},
        {"student, course", false, true, false, -1, kCourse, "Edit", true, false, false},
        {"student, imported", false, true, false, -1, kImported, "Edit", true, false, false},
        {"student, course, may edit", false, true, false, 1, kCourse, "Edit", true, true, false},
        {"student, imported, may delete", false, true, false, 7, kImported, "Edit", true, false, true},
        {"student, imported, may edit only", false, true, false, 1, kImported, "Edit", true, false, false},
        {"teacher viewing, course", false, true, true, -1, kCourse, "Edit", true, true, false},
        {"teacher viewing, imported", false, true, true, -1, kImported, "Edit", true, false, true},
        {"dashboard, student", true, false, false, -1, kStudent, "View/Edit", false, true, true},
    };
    PopupRun c;
    ASSERT_TRUE(c.Begin());
    const double course = c.Course("Latin");
    c.Set(course, "color", 4000.0);
    const double imported = c.Imported("g1");
    for (const KindCase& k : cases) try {
        SCOPED_TRACE(k.name);
        c.Account(k.student, k.viewing, k.permitted);
        ASSERT_NO_FATAL_FAILURE(c.Enter(k.dashboard ? "rm_dashboard" : "rm_month"));
        const double records[] = {c.Global("neutral_id"), imported, course, c.First("ob_chores"), c.First("ob_student")};
        const double panel = c.Panel();
        const int row = c.RowOf(records[k.kind]);
        ASSERT_GE(row, 0);
        if (k.dashboard) c.Event(panel, 7, 11);  // the dashboard's rows get their widgets
        const double popup = c.Open(row, 7, 9);
        ASSERT_GE(popup, 0);
        EXPECT_EQ(c.Num(panel, "selected"), row);
        const double x = c.X(popup), y = c.Y(popup), w = 15 * c.E, E = c.E, M = c.M;
        EXPECT_EQ(x, c.X(panel) + 7);
        EXPECT_EQ(y, c.Y(panel) + 9);
        EXPECT_EQ(c.Num(popup, "w"), w);

        const double picker = c.Widget("ob_color_picker_id"), box = c.Widget("ob_checkbox_id");
        const double edit = c.Widget("ob_edit_id"), remove = c.Widget("ob_delete_id"), name = c.Widget("ob_name_id");
        for (double id : {picker, box, edit, remove, name}) EXPECT_EQ(c.Num(id, "draw_to_surface"), popup);
        const Rect p = c.Box(picker);
        EXPECT_EQ(p.x, std::floor(x + 5));
        EXPECT_EQ(p.y, std::floor(y + 5));
        EXPECT_EQ(p.w, w - 10);
        EXPECT_EQ(p.h, 2 * E + 12);
        EXPECT_EQ(c.Num(picker, "secondary_value"), 128);
        const double boxY = std::floor(p.y + p.h + 5 + (M - E) / 2);
        const Rect b = c.Box(box);
        EXPECT_EQ(b.x, std::floor(x + 5));
        EXPECT_EQ(b.y, boxY);
        EXPECT_EQ(c.Shown(box), k.minimize);
        if (k.minimize) {
            EXPECT_EQ(c.Var(box, "text").Text(), "Minimize");
            EXPECT_EQ(b.w, c.Width("Minimize", "font_main") + 2 * E);
        }
        const Rect e = c.Box(edit);
        EXPECT_EQ(c.Var(edit, "text").Text(), k.editText);
        // Labelled in the main font, which fits the M-high row.
        EXPECT_EQ(c.Num(edit, "font"), R(c.h.Global("font_main")));
        EXPECT_EQ(e.w, c.Width(k.editText, "font_main") + E);
        EXPECT_EQ(e.h, M);
        EXPECT_EQ(e.x, std::floor(x + w - e.w - 5));
        EXPECT_EQ(e.y, std::floor(boxY - (M - E) / 2) + (k.dashboard ? E + 10 : 0));
        EXPECT_EQ(c.Shown(edit), k.edit);
        const Rect d = c.Box(remove);
        EXPECT_EQ(d.x, std::floor(x + w - E - 5));
        EXPECT_EQ(d.y, boxY);
        EXPECT_EQ(d.w, E);
        EXPECT_EQ(d.h, E);
        EXPECT_EQ(c.Num(remove, "color"), 255);
        EXPECT_EQ(c.Shown(remove), k.remove);
        const Rect n = c.Box(name);
        if (k.dashboard) {
            EXPECT_TRUE(c.Shown(name));
            EXPECT_EQ(n.x, b.x);
            EXPECT_EQ(n.y, boxY);
            EXPECT_EQ(n.w, w - E - 15);
            EXPECT_EQ(c.Var(name, "text_initial").Text(), "Student name");
        } else {
            // Left where it was made, outside the pop-up's surface.
            EXPECT_EQ(n.x, 0);
            EXPECT_EQ(n.y, 0);
        }
        const double height = (k.edit ? 2 * E + M + 27 : 4 * E + 17) + (k.dashboard ? E + 10 : 0);
        EXPECT_EQ(c.Num(popup, "h"), height);
        c.Close();
        ASSERT_TRUE(c.h.StepFrames(1));
    } catch (const VXKVLException& e) { ADD_FAILURE() << k.name << e.LongMessage(); }
    EXPECT_EQ(c.h.Finish(), 0);
}

// Another row's settings button while the pop-up is open lays it out again
// for that row where it stands; a press inside it, or anywhere under a
// dialog, leaves it open; a press outside closes it with its widgets,
// clears the selection and keeps the press from the panel's rows.
TEST(RowSettings, ItStaysForPressesInsideAndUnderADialogAndClosesForOneOutside) {
    PopupRun c;
    ASSERT_TRUE(c.Begin());
    const double course = c.Course("Latin");
    c.Account(false);
    ASSERT_NO_FATAL_FAILURE(c.Enter());
    const double panel = c.Panel();
    const double popup = c.Open(c.RowOf(c.Global("neutral_id")), 20, 30);
    ASSERT_GE(popup, 0);
    const double x = c.X(popup), y = c.Y(popup);
    EXPECT_EQ(c.Num(popup, "h"), 4 * c.E + 17);
    EXPECT_FALSE(c.Shown(c.Widget("ob_edit_id")));

    EXPECT_EQ(c.Open(c.RowOf(course), 60, 80), popup);
    EXPECT_EQ(c.X(popup), x);
    EXPECT_EQ(c.Y(popup), y);
    EXPECT_EQ(c.Num(panel, "selected"), c.RowOf(course));
    EXPECT_TRUE(c.Shown(c.Widget("ob_edit_id")));
    EXPECT_EQ(c.Num(popup, "h"), 2 * c.E + c.M + 27);

    const double w = c.Num(popup, "w"), h = c.Num(popup, "h");
    c.Button(x + w, y + h, true);  // the edge counts as inside
    ASSERT_TRUE(c.h.StepFrames(1));
    c.Button(x + w, y + h, false);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.Popup(), popup);

    const double dialog = c.Create("ob_window_question");
    c.Button(x + w + 40, y + h + 40, true);
    ASSERT_TRUE(c.h.StepFrames(1));
    c.Button(x + w + 40, y + h + 40, false);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.Popup(), popup);
    c.h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(c.h.StepFrames(1));

    std::vector<double> widgets;
    for (const char* name : {"ob_color_picker_id", "ob_checkbox_id", "ob_edit_id", "ob_delete_id", "ob_name_id"})
        widgets.push_back(c.Widget(name));
    c.Button(x + w + 1, y + h, true);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_LT(c.Popup(), 0);
    for (double id : widgets) EXPECT_FALSE(c.Exists(id));
    EXPECT_EQ(c.Num(panel, "selected"), -1);
    EXPECT_FALSE(c.Num(panel, "mouse_released") > 0.5);
    c.Button(x + w + 1, y + h, false);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Num(panel, "mouse_released") > 0.5);
    EXPECT_EQ(c.h.Finish(), 0);
}

// The first draw makes a surface one pixel larger each way, the next one
// brings it to the pop-up's size; on the screen the pop-up is its
// background inside a light grey outline; the surface goes with the room.
TEST(RowSettings, TheSurfaceIsMadeThenSizedAndDrawnWithItsOutline) {
    PopupRun c;
    ASSERT_TRUE(c.Begin());
    c.Account(false);
    ASSERT_NO_FATAL_FAILURE(c.Enter());
    const double popup = c.Open(c.RowOf(c.Global("neutral_id")), 40, 40);
    ASSERT_GE(popup, 0);
    const double w = c.Num(popup, "w"), h = c.Num(popup, "h");
    const double surface = c.Num(popup, "surface");
    ASSERT_TRUE(R(c.h.CallBuiltin("surface_exists", {surface})) > 0.5);
    EXPECT_EQ(R(c.h.CallBuiltin("surface_get_width", {surface})), std::floor(w) + 1);
    EXPECT_EQ(R(c.h.CallBuiltin("surface_get_height", {surface})), std::floor(h) + 1);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(R(c.h.CallBuiltin("surface_get_width", {surface})), std::floor(w));
    EXPECT_EQ(R(c.h.CallBuiltin("surface_get_height", {surface})), std::floor(h));
    const double x = c.X(popup), y = c.Y(popup);
    // The pointer away from it, so that no hover shows.
    c.Move(x + w + 200, y + h + 100);
    ASSERT_TRUE(c.h.StepFrames(2));
    // The outline of (1, 1)-(w - 2, h - 2) lands on the first or second
    // pixel of each edge, as the rasteriser places an outline's lines.
    const auto pixel = [&](double px, double py) { return apptest::SurfacePixel(c.h, "row_settings", int(px), int(py)); };
    EXPECT_TRUE(pixel(x, y + h / 2) == "C0C0C0" || pixel(x + 1, y + h / 2) == "C0C0C0");
    EXPECT_TRUE(pixel(x + w / 2, y) == "C0C0C0" || pixel(x + w / 2, y + 1) == "C0C0C0");
    EXPECT_TRUE(pixel(x + w - 2, y + h / 2) == "C0C0C0" || pixel(x + w - 3, y + h / 2) == "C0C0C0");
    EXPECT_EQ(apptest::SurfacePixel(c.h, "row_settings", int(x + 3), int(y + 3)), apptest::RgbText(c.Global("primary")));
    // The picker draws itself into the pop-up: its hue bar is coloured.
    EXPECT_NE(apptest::SurfacePixel(c.h, "row_settings", int(x + w / 2), int(y + 5 + c.E / 2 + 2)),
              apptest::RgbText(c.Global("primary")));
    // A room change with the pop-up open frees its surface.
    ASSERT_NO_FATAL_FAILURE(c.Goto("rm_year"));
    EXPECT_LT(c.Popup(), 0);
    EXPECT_FALSE(R(c.h.CallBuiltin("surface_exists", {surface})) > 0.5);
    EXPECT_EQ(c.h.Finish(), 0);
}

// A row whose colour has another saturation opens the picker at
// saturation 100 and changes nothing; a drag of the hue bar recolours the
// row, its checkbox and the month view at every step and writes the list
// file once, at the release; in the year view only the year view is marked.
TEST(RowSettings, ADragOfThePickerRecoloursLiveAndSavesOnceAtTheRelease) {
    PopupRun c;
    ASSERT_TRUE(c.Begin());
    c.Account(false);
    ASSERT_NO_FATAL_FAILURE(c.Enter());
    const double notes = c.Global("neutral_id");
    const double colour = R(c.h.CallBuiltin("make_color_hsv", {40, 200, 150}));
    c.Set(notes, "color", colour);
    const int row = c.RowOf(notes);
    const double panel = c.Panel();
    const double view = c.First("ob_month");
    ASSERT_GE(view, 0);
    c.Set(panel, "object", view);
    const double popup = c.Open(row, 10, 10);
    ASSERT_GE(popup, 0);
    const double picker = c.Widget("ob_color_picker_id");
    EXPECT_EQ(c.Num(picker, "hue"), R(c.h.CallBuiltin("color_get_hue", {colour})));
    EXPECT_EQ(c.Num(picker, "saturation"), 100);
    EXPECT_EQ(c.Num(picker, "value"), R(c.h.CallBuiltin("color_get_value", {colour})));
    ASSERT_TRUE(c.h.StepFrames(3));
    EXPECT_EQ(c.Num(notes, "color"), colour);

    const std::string ccs = c.CcsPath("teach");
    std::remove(ccs.c_str());
    const double box = R(c.At(c.Var(panel, "visible_id"), row));
    const Rect p = c.Box(picker);
    const double barY = p.y + c.E / 2 + 2;
    std::vector<double> seen;
    // The month view hidden: its drawing would take the redraw request.
    c.Set(view, "visible", OwnedValue::Bool(false));
    c.Button(p.x + p.w / 4, barY, true);
    for (double fx : {0.25, 0.5, 0.75}) {
        c.Set(view, "update", OwnedValue::Bool(false));
        c.Move(p.x + p.w * fx, barY);
        ASSERT_TRUE(c.h.StepFrames(1));
        const double now = c.Num(notes, "color");
        EXPECT_EQ(now, R(c.h.CallBuiltin("make_color_hsv", {c.Var(picker, "hue"), 100, c.Var(picker, "value")}))) << fx;
        EXPECT_EQ(c.Num(box, "color_accent"), now) << fx;
        EXPECT_TRUE(c.Num(view, "update") > 0.5) << fx;
        EXPECT_FALSE(FileThere(ccs)) << fx;
        seen.push_back(now);
    }
    EXPECT_NE(seen.front(), seen.back());
    EXPECT_NEAR(R(c.h.CallBuiltin("color_get_saturation", {seen.back()})), 100, 1);
    c.Button(p.x + p.w * 0.75, barY, false);
    ASSERT_TRUE(c.h.StepFrames(1));
    const std::optional<tavrin::PanelRead> read = c.ListFile();
    ASSERT_TRUE(read);
    ASSERT_GT(read->colors.size(), size_t(row));
    EXPECT_EQ(read->colors[size_t(row)], seen.back());
    EXPECT_EQ(c.Popup(), popup);

    // In the year view a new colour only marks the year view; "Minimize"
    // writes the list file there too.
    ASSERT_NO_FATAL_FAILURE(c.Enter("rm_year"));
    const double year = c.First("ob_year");
    ASSERT_GE(year, 0);
    ASSERT_GE(c.Open(c.RowOf(notes), 10, 10), 0);
    c.Set(year, "update", OwnedValue::Bool(false));
    // Not drawn for the step, so that the picture's rebuild leaves the mark.
    c.Set(year, "visible", OwnedValue::Bool(false));
    const double yearPicker = c.Widget("ob_color_picker_id");
    c.Set(yearPicker, "hue", 200);
    c.Set(yearPicker, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Num(year, "update") > 0.5);
    EXPECT_EQ(c.Num(notes, "color"), R(c.h.CallBuiltin("make_color_hsv", {200, 100, c.Var(yearPicker, "value")})));
    c.Set(yearPicker, "change", OwnedValue::Bool(false));
    std::remove(ccs.c_str());
    c.Set(c.Widget("ob_checkbox_id"), "value", OwnedValue::Bool(true));
    c.Set(c.Widget("ob_checkbox_id"), "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Num(notes, "bars_only") > 0.5);
    EXPECT_TRUE(FileThere(ccs));
    EXPECT_EQ(c.h.Finish(), 0);
}

// "Minimize" clicked: the row's events take the thin-bar height, unticked
// their normal height again, each time written to the list file; Edit on a
// course row opens the course's editor.
TEST(RowSettings, MinimizeSwitchesTheEventHeightAndEditOpensTheCourse) {
    PopupRun c;
    ASSERT_TRUE(c.Begin());
    const double course = c.Course("Latin");
    c.Account(false);
    ASSERT_NO_FATAL_FAILURE(c.Enter());
    const double notes = c.Global("neutral_id");
    const int row = c.RowOf(notes);
    ASSERT_GE(c.Open(row, 10, 10), 0);
    const double box = c.Widget("ob_checkbox_id");
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars);
        std::remove(c.CcsPath("teach").c_str());
        ASSERT_NO_FATAL_FAILURE(c.ClickCentre(box));
        EXPECT_FALSE(c.Num(box, "change") > 0.5);
        EXPECT_EQ(c.Num(notes, "bars_only") > 0.5, bars);
        EXPECT_EQ(c.Num(notes, "event_height"), c.Num(notes, bars ? "event_height_bar" : "event_height_original"));
        const std::optional<tavrin::PanelRead> read = c.ListFile();
        ASSERT_TRUE(read);
        ASSERT_GT(read->bars.size(), size_t(row));
        EXPECT_EQ(read->bars[size_t(row)], bars ? 1.0 : 0.0);
    }
    EXPECT_NE(c.Num(notes, "event_height_bar"), c.Num(notes, "event_height_original"));

    const double popup = c.Open(c.RowOf(course), 10, 10);
    ASSERT_GE(popup, 0);
    const double controller = c.First("ob_persistent");
    c.Set(controller, "course_id", -4.0);
    // The step that reads the press asks for the editor's window: the pop-up
    // stays until the room changes.
    c.Set(c.Widget("ob_edit_id"), "pressed", OwnedValue::Bool(true));
    c.Event(popup, 3, 0);
    EXPECT_TRUE(c.Exists(popup));
    EXPECT_GT(R(c.h.Global("get_screenshot")), 0.5);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.h.RoomName(), "rm_course_editor");
    EXPECT_EQ(c.Num(controller, "course_id"), course);
    EXPECT_EQ(c.Var(controller, "window_title").Text(), c.h.Global("terminology_course").Text() + " Editor: Latin");
    EXPECT_EQ(c.h.Finish(), 0);
}

// An imported calendar deleted online: its rows leave the event table, the
// server is asked to drop its file (each value escaped, the key from the
// settings, the password printed nowhere), its local file goes, its entry
// leaves google_id, its row leaves the panel with its checkbox and settings
// button, its record goes, the pop-up closes, and both list files are
// written without it. A calendar whose id is no plain name sends nothing and
// touches no file, and leaves all the same.
TEST(RowSettingsOnline, DeletingAnImportedCalendarTakesItOutEverywhere) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    const std::string password = "p&ss=1";
    apptest::OnlineCapture capture;
    {
        PopupRun c;
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(c.Begin(options, "bob", password.c_str()));
        capture.Attach();
        const double kept = c.Imported("keep", "Kept");
        const double gone = c.Imported("cal&1");
        const double hostile = c.Imported("../up", "Up");
        c.SetGlobal("google_id", OwnedValue::Array({kept, gone, hostile}));
        const std::string save = c.h.SaveArea();
        std::ofstream(save + "bob/cal&1.ics") << "BEGIN:VCALENDAR";
        std::ofstream(save + "bob/keep.ics") << "BEGIN:VCALENDAR";
        std::ofstream(save + "up.ics") << "BEGIN:VCALENDAR";
        c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(false), "bob", password.c_str()})}));
        ASSERT_NO_FATAL_FAILURE(c.Enter());
        const double holder = c.First("ob_persistent_events");
        // Three rows in the shown month; the month view's item of the kept one.
        const double day = c.Num(c.First("ob_month"), "view_start_date") + 10;
        c.Set(holder, "calendar_event",
              OwnedValue::Array({c.Row(day, gone, "g"), c.Row(day + 1, kept, "k"), c.Row(day + 2, gone, "g")}));
        const double item = c.Item("ob_month_calendar_event", 1);
        for (const char* name : {"start_date", "end_date"}) c.Set(item, name, day + 1);
        c.Set(item, "start_time", 60);
        c.Set(item, "end_time", 120);
        c.Set(item, "title", "k");
        c.Set(item, "description", "d");
        c.Set(item, "calendar", kept);
        c.Set(item, "recover", OwnedValue::Bool(false));
        c.Set(item, "save", OwnedValue::Bool(true));
        const double panel = c.Panel();
        const int rows = c.Length(c.Var(panel, "list"));

        // The hostile one first: nothing sent, no file touched, the row gone.
        int row = c.RowOf(hostile);
        ASSERT_GE(c.Open(row, 10, 10), 0);
        ASSERT_NO_FATAL_FAILURE(c.ClickCentre(c.Widget("ob_delete_id")));
        EXPECT_FALSE(c.Exists(hostile));
        EXPECT_TRUE(FileThere(save + "up.ics"));
        EXPECT_EQ(c.Length(c.Var(panel, "list")), rows - 1);

        row = c.RowOf(gone);
        ASSERT_GE(row, 0);
        const double box = R(c.At(c.Var(panel, "visible_id"), row));
        const double button = R(c.At(c.Var(panel, "settings_id"), row));
        const double popup = c.Open(row, 10, 10);
        ASSERT_GE(popup, 0);
        EXPECT_TRUE(c.Shown(c.Widget("ob_delete_id")));
        ASSERT_NO_FATAL_FAILURE(c.ClickCentre(c.Widget("ob_delete_id")));
        for (int i = 0; i < 600 && https.Recorded().find("action=remove") == std::string::npos; ++i) {
            ASSERT_TRUE(c.h.StepFrames(1));
            usleep(5000);
        }
        EXPECT_EQ(c.Titles(holder), std::vector<std::string>{"k"});
        ASSERT_TRUE(c.Exists(item));
        EXPECT_EQ(c.Num(item, "calendar_event_index"), 0);
        EXPECT_FALSE(FileThere(save + "bob/cal&1.ics"));
        EXPECT_TRUE(FileThere(save + "bob/keep.ics"));
        const OwnedValue ids = c.h.Global("google_id");
        ASSERT_EQ(c.Length(ids), 1);
        EXPECT_EQ(R(c.At(ids, 0)), kept);
        EXPECT_EQ(c.Length(c.Var(panel, "list")), rows - 2);
        EXPECT_EQ(c.Length(c.Var(panel, "visible_id")), rows - 2);
        EXPECT_EQ(c.Length(c.Var(panel, "settings_id")), rows - 2);
        EXPECT_EQ(c.RowOf(gone), -1);
        EXPECT_FALSE(c.Exists(box));
        EXPECT_FALSE(c.Exists(button));
        EXPECT_FALSE(c.Exists(gone));
        EXPECT_FALSE(c.Exists(popup));
        EXPECT_EQ(c.Num(panel, "selected"), -1);
        const std::optional<std::vector<std::string>> icals = tavrin::ReadIcalIds(ReadFile(save + "bob/icals.info"));
        ASSERT_TRUE(icals);
        EXPECT_EQ(*icals, std::vector<std::string>{"keep"});
        const std::optional<tavrin::PanelRead> read = c.ListFile();
        ASSERT_TRUE(read);
        std::vector<std::string> order;
        for (const tavrin::Cell& cell : read->order) order.push_back(tavrin::IsTextCell(cell) ? std::get<std::string>(cell) : "");
        EXPECT_EQ(order.size(), size_t(rows - 2));
        EXPECT_NE(std::find(order.begin(), order.end(), "keep"), order.end());
        EXPECT_EQ(std::find(order.begin(), order.end(), "cal&1"), order.end());
        EXPECT_EQ(c.h.Finish(), 0);
    }
    const std::string printed = capture.Finish();
    const std::string recorded = https.Recorded();
    https.Stop();
    const std::string want = "action=remove&url=bob(" + tavrin::SafeForServer(password) + ")/" +
                             tavrin::SafeForServer("cal&1") + ".ics&key=k-0123456789";
    apptest::ExpectOneRemoval(recorded, printed, want, "up.ics", {password});
}

// A user name or calendar id that is no plain file name: the calendar
// leaves the panel and google_id, and no file anywhere is deleted (in each
// calendar view).
TEST(RowSettings, HostileNamesDeleteNoFile) {
    struct Case {
        const char* user;
        const char* id;
        const char* file;  // relative to the run's folder (the save area's parent)
        const char* room;
    };
    for (const Case& k : std::vector<Case>{{"bob", "../up", "save/up.ics", "rm_month"},
                                           {"bob", ".hidden", "save/bob/.hidden.ics", "rm_day_week"},
                                           {"..", "g1", "g1.ics", "rm_year"},
                                           {"bob", "a\\b", "save/bob/a\\b.ics", "rm_month"}}) {
        SCOPED_TRACE(std::string(k.user) + " " + k.id);
        PopupRun c;
        ASSERT_TRUE(c.Begin({}, "bob"));
        const std::string root = c.h.SaveArea().substr(0, c.h.SaveArea().size() - 5);
        std::ofstream(root + k.file) << "BEGIN:VCALENDAR";
        ASSERT_TRUE(FileThere(root + k.file));
        const double calendar = c.Imported(k.id);
        c.SetGlobal("google_id", OwnedValue::Array({calendar}));
        ASSERT_NO_FATAL_FAILURE(c.Enter(k.room));
        c.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(false), k.user, "pw"})}));
        ASSERT_GE(c.Open(c.RowOf(calendar), 10, 10), 0);
        ASSERT_NO_FATAL_FAILURE(c.ClickCentre(c.Widget("ob_delete_id")));
        EXPECT_FALSE(c.Exists(calendar));
        EXPECT_EQ(c.RowOf(calendar), -1);
        EXPECT_EQ(c.Length(c.h.Global("google_id")), 0);
        EXPECT_TRUE(FileThere(root + k.file));
        EXPECT_EQ(c.h.Finish(), 0);
    }
}

// The dashboard: the delete button only asks, and "No" leaves the student,
// his row and the pop-up; a row named as its user name opens with an empty
// field; an emptied name falls back on the user name's part after its first
// "#"; a typed name is kept as typed; a delete and a new name in one step
// are both taken.
TEST(RowSettings, TheDashboardAsksBeforeDeletingAndRenamesStudents) {
    PopupRun c;
    ASSERT_TRUE(c.Begin());
    c.Account(false);
    ASSERT_NO_FATAL_FAILURE(c.Goto("rm_dashboard"));
    const double student = c.Create("ob_student");
    c.Set(student, "username", "teach#Ann");
    c.Set(student, "name", "Ann");
    c.Set(student, "password", "spw");
    const double panel = c.Panel();
    c.Event(panel, 7, 11);  // the rows built again from the student records
    const int row = c.RowOf(student);
    ASSERT_GE(row, 0);
    const double popup = c.Open(row, 10, 10);
    ASSERT_GE(popup, 0);
    const double field = c.Widget("ob_name_id");
    EXPECT_EQ(c.Var(field, "text_actual").Text(), "Ann");

    ASSERT_NO_FATAL_FAILURE(c.ClickCentre(c.Widget("ob_delete_id")));
    const double dialog = c.First("ob_window_question");
    ASSERT_GE(dialog, 0);
    EXPECT_EQ(c.Var(dialog, "title").Text(), "Delete Student");
    EXPECT_EQ(c.Var(dialog, "text").Text(), "Are you sure you want to delete this student account?");
    EXPECT_EQ(c.Var(dialog, "type").Text(), "delete student");
    EXPECT_EQ(c.Var(c.Num(dialog, "button_0"), "text").Text(), "Yes");
    EXPECT_EQ(c.Var(c.Num(dialog, "button_1"), "text").Text(), "No");
    EXPECT_EQ(c.Num(dialog, "selected_temp"), row);
    EXPECT_TRUE(c.Exists(student));
    ASSERT_NO_FATAL_FAILURE(c.ClickCentre(c.Num(dialog, "button_1")));
    EXPECT_FALSE(c.Exists(dialog));
    EXPECT_TRUE(c.Exists(student));
    EXPECT_EQ(c.RowOf(student), row);
    EXPECT_EQ(c.Popup(), popup);

    c.h.CallBuiltin("array_set", {c.At(c.Var(panel, "list"), row), 0, "teach#Ann"});
    c.Set(student, "username", "teach#Ann");
    EXPECT_EQ(c.Open(row, 10, 10), popup);
    EXPECT_EQ(c.Var(field, "text_actual").Text(), "");
    EXPECT_EQ(c.Var(field, "text_initial").Text(), "Student name");

    struct Case {
        const char* user;
        const char* typed;
        const char* name;
    };
    for (const Case& k : std::vector<Case>{{"teach#Ann", "", "Ann"},
                                           {"ann@example.org", "", "ann@example.org"},
                                           {"teach#a#b", "", "a#b"},
                                           {"teach#", "", ""},
                                           {"teach#Ann", "Bo#1", "Bo#1"}}) {
        SCOPED_TRACE(k.user + std::string(" / ") + k.typed);
        c.Set(student, "username", k.user);
        c.Set(field, "text_actual", k.typed);
        c.Set(field, "change", OwnedValue::Bool(true));
        std::remove((c.h.SaveArea() + "teach/ss.info").c_str());
        ASSERT_TRUE(c.h.StepFrames(1));
        EXPECT_FALSE(c.Num(field, "change") > 0.5);
        EXPECT_EQ(c.At(c.At(c.Var(panel, "list"), row), 0).Text(), k.name);
        EXPECT_EQ(c.Var(student, "name").Text(), k.name);
        EXPECT_EQ(c.Var(field, "text_actual").Text(), k.typed);
        const std::optional<tavrin::PanelRead> read = c.ListFile("ss.info");
        ASSERT_TRUE(read);
        ASSERT_GT(read->names.size(), size_t(row));
        EXPECT_EQ(read->names[size_t(row)].value_or("?"), k.name);
    }

    // Both reports of one step: the question opens and the name is saved.
    c.Set(c.Widget("ob_delete_id"), "pressed", OwnedValue::Bool(true));
    c.Set(field, "text_actual", "Cy");
    c.Set(field, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_GE(c.First("ob_window_question"), 0);
    EXPECT_EQ(c.Var(student, "name").Text(), "Cy");
    EXPECT_TRUE(c.Exists(student));
    EXPECT_EQ(c.h.Finish(), 0);
}

}  // namespace
