// The event details editor in the running program: where it opens and is
// placed again, the rectangles of its widgets, the connector to its item
// (also for a linked item in both rooms), live edits reaching the event row,
// the close box, delete and import by pointer clicks, a drag by its header,
// and its picture; the "All day" defaults at pinned clocks in a child run
// under faketime. The plain rules come first.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/calendar/event_editor_rules.h"
#include "app/records/account_files.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/kill_midway.h"
#include "tests/support/spawn_output.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

namespace ed = tavrin::calendar::editor;
using calendartest::EditorRun;
using calendartest::R;
using calendartest::ReadFile;
using kvtest::OwnedValue;


// ---- The plain rules -------------------------------------------------------

TEST(EditorRules, TheConnectorJoinsTheSideWhereThePanelParts) {
    // The item's line: top 100, 20 high, from x 200 to 350 (its centre 280).
    const ed::ItemLine line{100, 20, 200, 350, 280};
    struct Case {
        const char* name;
        ed::PanelBox panel;
        bool shown;
        ed::Connector c;
    };
    const std::vector<Case> cases = {
        {"below", {250, 121, 100, 50}, true, {280, 120, 300, 121}},
        {"on the line's bottom: not below", {360, 120, 100, 50}, true, {350, 110, 360, 145}},
        {"above", {250, 0, 100, 99}, true, {280, 100, 300, 99}},
        {"right", {351, 90, 100, 50}, true, {350, 110, 351, 115}},
        {"left", {99, 90, 100, 50}, true, {200, 110, 199, 115}},
        {"overlapping", {300, 90, 100, 50}, false, {}},
        {"touching the left edge", {100, 90, 100, 50}, false, {}},
    };
    for (const Case& k : cases) {
        const std::optional<ed::Connector> c = ed::ConnectorFor(k.panel, line);
        ASSERT_EQ(c.has_value(), k.shown) << k.name;
        if (!c) continue;
        EXPECT_EQ(c->x1, k.c.x1) << k.name;
        EXPECT_EQ(c->y1, k.c.y1) << k.name;
        EXPECT_EQ(c->x2, k.c.x2) << k.name;
        EXPECT_EQ(c->y2, k.c.y2) << k.name;
    }
}

TEST(EditorRules, UntickedAllDayTimesAndTheRightToChange) {
    struct Times {
        bool today;
        double hour, minute, start, end;
    };
    for (const Times& k : std::vector<Times>{{true, 14, 10, 870, 960},
                                             {true, 15, 40, 960, 1020},
                                             {true, 23, 45, 1439, 1439},
                                             {true, 13, 0, 780, 960},
                                             {true, 9, 30, 570, 960},
                                             {true, 15, 1, 930, 990},
                                             {false, 15, 40, 600, 960}}) {
        const ed::Times t = ed::UntickedDefaults(k.today, k.hour, k.minute);
        EXPECT_EQ(t.start, k.start) << k.hour << ":" << k.minute;
        EXPECT_EQ(t.end, k.end) << k.hour << ":" << k.minute;
    }
    struct Right {
        ed::Account account;
        const char* uniqueId;
        bool google, lacks;
    };
    const ed::Account teacher{}, viewed{true, true, false, false};
    const ed::Account only5{true, false, true, false}, only6{true, false, false, true};
    const std::vector<Right> rights = {
        {teacher, "impactful", false, false}, {viewed, "neutral", false, false},
        {only5, "impactful", false, false},   {only5, "neutral", false, true},
        {only5, "g1", true, true},            {only6, "impactful", false, true},
        {only6, "neutral", false, false},     {only6, "g1", true, false},
        {ed::Account{true, false, false, false}, "course", false, false},
    };
    for (const Right& k : rights)
        EXPECT_EQ(ed::LacksRight(k.account, k.uniqueId, k.google), k.lacks)
            << k.uniqueId << " student " << k.account.student << " 5:" << k.account.noSchoolFlag
            << " 6:" << k.account.notesFlag;
}

// ---- The running editor ----------------------------------------------------

// The month room's editor with its view container placed and the metrics.
struct Editor : EditorRun {
    double view = -1, E = 0, M = 0, Emin = 0;
    bool Ready(const apptest::HarnessOptions& options = {}) {
        if (!Begin(options)) return false;
        E = Global("event_height_max");
        M = Global("height_mid");
        Emin = Global("event_height_min");
        view = R(h.CallBuiltin("instance_find", {Object("ob_month"), 0}));
        if (view < 0) return false;
        MonthView(400, 50, 800, 740);
        return true;
    }
    // The month grid at (x, y), w by h (at first 400, 50, 800 by 740), its header `header` high.
    void MonthView(double x, double y, double w, double hh, double header = 30) {
        Set(view, "x", x);
        Set(view, "y", y);
        Set(view, "w", w);
        Set(view, "h", hh);
        Set(view, "header_h", header);
        Set(editor, "object", view);
    }
    double X() { return Num(editor, "x"); }
    double Y() { return Num(editor, "y"); }
    double W() { return Num(editor, "w"); }
    double H() { return Num(editor, "h"); }
    // The item's rectangles, one [left, top, width] each.
    void Rects(double id, std::vector<std::vector<double>> rects) {
        std::vector<OwnedValue> rows;
        for (const auto& r : rects) rows.push_back(OwnedValue::Array({r[0], r[1], r[2]}));
        Set(id, "draw_array", calendartest::ArrayOf(rows));
    }
    // A second item of row 0, of the notes calendar, with every field.
    double Another(const char* object) {
        const double id = Item(object, 0);
        Fill(id, 540, 600);
        return id;
    }
    double EventHeight(double id) { return Num(Num(id, "calendar"), "event_height"); }
    double Cell(int row, int column) { return R(At(At(Table(holder), row), column)); }
    std::string TextCell(int row, int column) { return At(At(Table(holder), row), column).Text(); }
    double WidthInMain(const char* text) {
        h.CallBuiltin("draw_set_font", {Global("font_main")});
        return R(h.CallBuiltin("string_width", {text}));
    }
    void Close() {
        if (Num(editor, "open") > 0.5) Event(editor, 7, 10);
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The picker set to `minutes` after midnight.
    void SetPicker(const char* name, double minutes) {
        const double picker = Widget(name);
        const double hours = std::trunc(minutes / 60);
        Set(picker, "hour", std::fmod(hours + 11, 12) + 1);
        Set(picker, "minute", std::fmod(minutes, 60));
        Set(picker, "pm", OwnedValue::Bool(hours >= 12));
    }
    void ExpectPicker(const char* name, double hour, double minute, bool pm, const std::string& what) {
        const double picker = Widget(name);
        EXPECT_EQ(Num(picker, "hour"), hour) << what << " " << name;
        EXPECT_EQ(Num(picker, "minute"), minute) << what << " " << name;
        EXPECT_EQ(Num(picker, "pm") > 0.5, pm) << what << " " << name;
    }
    void Press(int x, int y, bool down) {
        h.Push(apptest::MotionEvent(x, y));
        h.Push(apptest::LeftButtonEvent(x, y, down));
        ASSERT_TRUE(h.StepFrames(1));
    }
    void Click(int x, int y) {
        Press(x, y, true);
        Press(x, y, false);
    }
};

TEST(EventEditorPlace, OpensInsideItsViewAndIsPlacedAgainBelowTheItemsLine) {
    struct Case {
        const char* name;
        double vx, vy, vw, vh;
        int px, py;
        double dayOffset;
        // What is expected: 'r' right edge on the view's right, 'b' bottom
        // on the view's bottom, 'p' at the pointer, 'l' not above the item's
        // first line (the second placement).
        const char* opened;
        const char* placed;
    };
    const std::vector<Case> cases = {
        {"near the right edge", 400, 50, 800, 740, 1190, 150, 0, "r", "r"},
        {"near the bottom", 400, 50, 800, 740, 600, 780, 0, "b", "b"},
        {"a view narrower than the panel", 400, 50, 200, 740, 450, 150, 0, "r", "r"},
        {"above the item's first line", 400, 50, 800, 740, 600, 150, 20, "p", "l"},
    };
    Editor e;
    ASSERT_TRUE(e.Ready());
    e.Rects(e.item, {{300, 300, 150}});
    for (const Case& k : cases) {
        e.MonthView(k.vx, k.vy, k.vw, k.vh);
        e.Set(e.item, "day_window_y_offset", k.dayOffset);
        e.Open(540, 600, false, -1, k.px, k.py);
        const double right = k.vx + k.vw, bottom = k.vy + k.vh;
        const auto expect = [&](char rule, double w, double h, const char* when) {
            if (rule == 'r') {
                EXPECT_EQ(e.X() + w, right) << k.name << " " << when;
            }
            if (rule == 'b') {
                EXPECT_EQ(e.Y() + h, bottom) << k.name << " " << when;
            }
            if (rule == 'p') {
                EXPECT_EQ(e.X(), k.px) << k.name << " " << when;
                EXPECT_EQ(e.Y(), k.py + 1) << k.name << " " << when;
            }
            if (rule == 'l') {
                EXPECT_EQ(e.Y(), k.vy - 30 + 300 + k.dayOffset + e.EventHeight(e.item)) << k.name << " " << when;
            }
        };
        // Placed with the opening width; the layout that follows at once
        // sizes the panel (and keeps its bottom in the view).
        EXPECT_EQ(e.W(), 23 * e.E) << k.name;
        for (const char* c = k.opened; *c; ++c) expect(*c, 30 * e.Emin + 50, e.H(), "opened");
        ASSERT_TRUE(e.h.StepFrames(1));
        EXPECT_EQ(e.W(), 23 * e.E) << k.name;
        for (const char* c = k.placed; *c; ++c) expect(*c, e.W(), e.H(), "placed");
        if (std::string(k.name) == "a view narrower than the panel") {
            EXPECT_LT(e.X(), k.vx);
        }
    }
    e.Close();
}

TEST(EventEditorPlace, LayoutPlacesTheWidgetsAndAnOpenPickerPushesThemDown) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    e.Rects(e.item, {{300, 300, 150}});
    e.Open(540, 600, false, -1, 600, 700);
    ASSERT_TRUE(e.h.StepFrames(1));
    const double x = e.X(), y = e.Y(), w = e.W();
    const auto at = [&](const char* name, const char* v) { return e.Num(e.Widget(name), v); };
    const double description = at("description_id", "h");
    EXPECT_EQ(e.H(), e.M + 3 * e.E + 25 + description);
    EXPECT_EQ(y + e.H(), 790) << "kept inside the view";
    EXPECT_EQ(at("title_id", "x"), x + 5);
    EXPECT_EQ(at("title_id", "y"), y + e.M + 5);
    EXPECT_EQ(at("title_id", "w"), w - 10);
    const double wMin = at("start_time_id", "w_min");
    EXPECT_EQ(at("start_time_id", "x"), x + wMin / 2 + 5);
    EXPECT_EQ(at("start_time_id", "y"), at("title_id", "y") + at("title_id", "h") + 5);
    EXPECT_EQ(at("end_time_id", "x"), at("start_time_id", "x") + wMin + e.WidthInMain(" - "));
    EXPECT_EQ(at("end_time_id", "y"), at("start_time_id", "y"));
    EXPECT_EQ(at("all_day_id", "w"), e.E + 5 + e.WidthInMain("All day"));
    EXPECT_EQ(at("all_day_id", "x"), std::floor(x + w - at("all_day_id", "w") - 5));
    EXPECT_EQ(at("all_day_id", "y"), at("start_time_id", "y"));
    EXPECT_EQ(at("description_id", "x"), x + 5);
    EXPECT_EQ(at("description_id", "y"), at("all_day_id", "y") + at("all_day_id", "h") + 5);
    EXPECT_EQ(at("description_id", "w"), w - 10);
    EXPECT_EQ(at("calendar_type_id", "x"), x + 5);
    EXPECT_EQ(at("calendar_type_id", "y"), at("description_id", "y") + description + 5);

    // The end picker opens: the panel grows by the start picker's height
    // and gap, and, not dragged with the pointer inside, moves up to stay
    // in the view.
    const double h0 = e.H(), descriptionY = at("description_id", "y") - y;
    const double push = at("start_time_id", "h") + at("start_time_id", "h_gap");
    e.Set(e.Widget("end_time_id"), "mode", 1);
    e.Set(e.Widget("end_time_id"), "change_h", OwnedValue::Bool(true));
    ASSERT_TRUE(e.h.StepFrames(1));
    EXPECT_FALSE(at("end_time_id", "change_h") > 0.5);
    EXPECT_EQ(e.H(), h0 + push);
    EXPECT_EQ(e.Y() + e.H(), 790);
    EXPECT_EQ(at("description_id", "y") - e.Y(), descriptionY + push);
    e.Close();
}

TEST(EventEditorConnector, FollowsTheSideTheItemAndALinkedItemInBothRooms) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    e.Rects(e.item, {{500, 300, 150}});
    e.Set(e.item, "indent", 10);
    e.Open(540, 600, false, -1, 700, 600);
    ASSERT_TRUE(e.h.StepFrames(1));
    const double eh = e.EventHeight(e.item), w = e.W(), h = e.H();
    // The line: top 300 + 50 - 30, left 500 + 400, visible right 1040.
    const double top = 320, bottom = top + eh;
    struct Case {
        const char* name;
        double x, y;
        bool shown;
        double x1, y1, x2, y2;
    };
    const std::vector<Case> cases = {
        {"below", 700, bottom + 1, true, 975, bottom, 700 + w / 2, bottom + 1},
        {"above", 700, top - 1 - h, true, 975, top, 700 + w / 2, top - 1},
        {"right", 1041, top, true, 1040, top + eh / 2, 1041, top + h / 2},
        {"left", 899 - w, top, true, 900, top + eh / 2, 899, top + h / 2},
        {"overlapping", 950, top, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        e.Set(e.editor, "x", k.x);
        e.Set(e.editor, "y", k.y);
        e.Event(e.editor, 7, 11);
        ASSERT_EQ(e.Num(e.editor, "draw_connector") > 0.5, k.shown) << k.name;
        if (!k.shown) continue;
        EXPECT_EQ(e.Num(e.editor, "draw_connector_x1"), k.x1) << k.name;
        EXPECT_EQ(e.Num(e.editor, "draw_connector_y1"), k.y1) << k.name;
        EXPECT_EQ(e.Num(e.editor, "draw_connector_x2"), k.x2) << k.name;
        EXPECT_EQ(e.Num(e.editor, "draw_connector_y2"), k.y2) << k.name;
    }
    // A linked item in the month room: its line in the day list window,
    // shifted by that window's scroll, without the grid's left.
    const double linked = e.Another("ob_month_calendar_event");
    e.Rects(linked, {{100, 60, 150}});
    e.Set(e.item, "link_id", linked);
    const double window = R(e.h.CallBuiltin("instance_find", {e.Object("ob_month_day_window"), 0}));
    ASSERT_GE(window, 0);
    e.Set(window, "y", 400);
    e.Set(window, "y_start", 380);
    e.Set(e.editor, "object_window", e.Object("ob_month_day_window"));
    e.Set(e.editor, "x", 700);
    e.Set(e.editor, "y", 600);
    e.Event(e.editor, 7, 11);
    const double dy = 400 - 380 - e.M - 3;
    EXPECT_EQ(e.Num(e.editor, "draw_connector_x1"), 175);
    EXPECT_EQ(e.Num(e.editor, "draw_connector_y1"), 60 + dy + 20 + eh);
    e.Close();

    // The day/week room has no day list window: a linked item's line is
    // not shifted there.
    e.h.CallBuiltin("room_goto", {e.Object("rm_day_week")});
    ASSERT_TRUE(e.h.StepFrames(2));
    ASSERT_EQ(e.h.RoomName(), "rm_day_week");
    e.editor = R(e.h.CallBuiltin("instance_find", {e.Object("ob_calendar_event_details"), 0}));
    ASSERT_GE(e.editor, 0);
    EXPECT_EQ(e.Num(e.editor, "object_window"), -1);
    // The day view's two parts (made here where the room has none yet).
    const auto part = [&](const char* object) {
        const double found = R(e.h.CallBuiltin("instance_find", {e.Object(object), 0}));
        return found >= 0 ? found : e.Create(object);
    };
    const double upper = part("ob_days_top"), lower = part("ob_days_bottom");
    // Placed by hand, and again after a frame: the room's layout places them too
    // (and its layout pass the items).
    const auto place = [&] {
        for (const auto& [id, field, v] : std::vector<std::tuple<double, const char*, double>>{
                 {upper, "x", 300}, {upper, "y", 80}, {upper, "w", 900}, {upper, "h", 100},
                 {upper, "draw_y_offset", -40}, {lower, "x", 300}, {lower, "y", 180}, {lower, "w", 900},
                 {lower, "h", 600}})
            e.Set(id, field, v);
    };
    place();
    e.Set(e.editor, "object", upper);
    const double day = e.Another("ob_day_calendar_event"), next = e.Another("ob_day_calendar_event");
    e.Rects(day, {{100, 150, 200}});
    e.Rects(next, {{400, 150, 200}});
    e.Set(day, "link_id", next);
    e.Move(700, 500);
    e.Set(e.editor, "active_event", day);
    e.Event(e.editor, 7, 12);
    ASSERT_TRUE(e.h.StepFrames(1));
    place();
    e.Rects(day, {{100, 150, 200}});
    e.Rects(next, {{400, 150, 200}});
    e.Set(e.editor, "y", 600);
    e.Event(e.editor, 7, 11);
    ASSERT_TRUE(e.Num(e.editor, "draw_connector") > 0.5);
    EXPECT_EQ(e.Num(e.editor, "draw_connector_x1"), 400 + 100 + 300);
    EXPECT_EQ(e.Num(e.editor, "draw_connector_y1"), 150 + 80 - 40 + e.EventHeight(next));
    // Dragged there, the panel goes from the top of the upper part (80) to
    // the bottom of the lower part (780).
    const double gestures = R(e.h.CallBuiltin("instance_find", {e.Object("ob_gestures"), 0}));
    ASSERT_GE(gestures, 0);
    e.Set(gestures, "start_pos_x", e.X() + 20);
    e.Set(gestures, "start_pos_y", e.Y() + 5);
    e.Event(e.editor, 7, 23);
    ASSERT_TRUE(e.Num(e.editor, "dragging") > 0.5);
    e.Move(700, 2000);
    place();
    e.Event(e.editor, 7, 24);
    EXPECT_EQ(e.Y() + e.H(), 780);
    e.Move(700, -500);
    place();
    e.Event(e.editor, 7, 24);
    EXPECT_EQ(e.Y(), 80);
    e.Event(e.editor, 7, 25);
    EXPECT_FALSE(e.Num(e.editor, "dragging") > 0.5);
    e.Close();
}

// ---- Live editing ----------------------------------------------------------

TEST(EventEditorLive, PickerMovesKeepTheTimesInOrderAndReachTheRow) {
    struct Case {
        const char* name;
        double start, end;
        double setStart, setEnd;  // -1: left
        double wantStart, wantEnd;
        bool allDay;
    };
    const std::vector<Case> cases = {
        {"start past the end pulls the end", 540, 840, 900, -1, 900, 900, false},
        {"end before the start pulls the start", 540, 600, -1, 480, 480, 480, false},
        {"0:00 to 23:59 ticks All day", 540, 600, 0, 1439, 0, 1439, true},
        {"an all-day event's end moved unticks it", 0, 1439, -1, 1200, 0, 1200, false},
    };
    Editor e;
    ASSERT_TRUE(e.Ready());
    for (const Case& k : cases) {
        e.Open(k.start, k.end);
        ASSERT_TRUE(e.h.StepFrames(1));
        if (k.setStart >= 0) e.SetPicker("start_time_id", k.setStart);
        if (k.setEnd >= 0) e.SetPicker("end_time_id", k.setEnd);
        ASSERT_TRUE(e.h.StepFrames(1));
        EXPECT_EQ(e.Num(e.item, "start_time"), k.wantStart) << k.name;
        EXPECT_EQ(e.Num(e.item, "end_time"), k.wantEnd) << k.name;
        EXPECT_EQ(e.Cell(0, 2), k.wantStart) << k.name;
        EXPECT_EQ(e.Cell(0, 3), k.wantEnd) << k.name;
        EXPECT_EQ(e.Num(e.Widget("all_day_id"), "value") > 0.5, k.allDay) << k.name;
        for (const bool start : {true, false}) {
            const double t = start ? k.wantStart : k.wantEnd, hours = std::trunc(t / 60);
            e.ExpectPicker(start ? "start_time_id" : "end_time_id", std::fmod(hours + 11, 12) + 1, std::fmod(t, 60),
                           hours >= 12, k.name);
        }
    }
    // A 9:00 to 14:00 event's start moved to 15:00 shows
    // 3:00 PM on the end picker.
    e.Open(540, 840);
    ASSERT_TRUE(e.h.StepFrames(1));
    e.SetPicker("start_time_id", 900);
    ASSERT_TRUE(e.h.StepFrames(1));
    e.ExpectPicker("end_time_id", 3, 0, true, "15:00");
    e.Close();
}

// An event that runs to the end of its day (1440) shows 12:00 AM on its end
// picker, drawn as the start picker draws midnight, and keeps its end while
// the editor is open; the user's pick on the dial replaces it.
TEST(EventEditorLive, AnEndAtTheEndOfTheDayStaysThereUntilPicked) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    e.Open(0, 1440);
    e.Move(5, 5);
    ASSERT_TRUE(e.h.StepFrames(3));
    EXPECT_EQ(e.Num(e.item, "end_time"), 1440) << "opening the editor is no change";
    e.ExpectPicker("end_time_id", 12, 0, false, "the end of the day");
    const auto row = [&](const char* name) {
        const double p = e.Widget(name), x = e.Num(p, "x"), y = e.Num(p, "y");
        return apptest::SurfaceRegionDigest(e.h, "end_of_day", x, y, x + e.Num(p, "w_min"), y + e.Num(p, "h_min") + 2);
    };
    EXPECT_EQ(row("end_time_id"), row("start_time_id")) << "both read 12:00 AM";
    // Open the end's dial and pick 9 o'clock on its face.
    const double p = e.Widget("end_time_id");
    const double x = e.Num(p, "x"), y = e.Num(p, "y"), wMin = e.Num(p, "w_min"), hMin = e.Num(p, "h_min");
    const double w = e.Num(p, "w"), hh = e.Num(p, "h");
    e.Click(int(x + wMin / 2), int(y + hMin / 2));
    ASSERT_EQ(e.Num(p, "mode"), 1);
    EXPECT_EQ(e.Num(e.item, "end_time"), 1440) << "opening the dial is no pick";
    const double cx = x - (w - wMin) / 2 + w / 2, cy = y + hMin + e.Num(p, "h_gap") + hh - w / 2;
    e.Click(int(cx - w / 4), int(cy));
    ASSERT_TRUE(e.h.StepFrames(1));
    EXPECT_EQ(e.Num(e.item, "end_time"), 540);
    EXPECT_EQ(e.Cell(0, 3), 540);
    e.Close();
}

TEST(EventEditorLive, AllDaySwitchesTheTimesAndBack) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    const auto toggle = [&](bool value) {
        e.Set(e.Widget("all_day_id"), "value", OwnedValue::Bool(value));
        e.Set(e.Widget("all_day_id"), "change", OwnedValue::Bool(true));
        ASSERT_TRUE(e.h.StepFrames(1));
        EXPECT_FALSE(e.Num(e.Widget("all_day_id"), "change") > 0.5);
    };
    e.Open(540, 600);
    ASSERT_TRUE(e.h.StepFrames(1));
    toggle(true);
    EXPECT_EQ(e.Cell(0, 2), 0);
    EXPECT_EQ(e.Cell(0, 3), 1439);
    e.ExpectPicker("start_time_id", 12, 0, false, "ticked");
    e.ExpectPicker("end_time_id", 11, 59, true, "ticked");
    toggle(false);
    EXPECT_EQ(e.Cell(0, 2), 540);
    EXPECT_EQ(e.Cell(0, 3), 600);
    e.ExpectPicker("start_time_id", 9, 0, false, "unticked");
    // Opened as all-day, on a day that is not today: 10:00 to 16:00.
    e.SetGlobal("today", 45000);
    e.Open(0, 1439);
    ASSERT_TRUE(e.h.StepFrames(1));
    toggle(false);
    EXPECT_EQ(e.Cell(0, 2), 600);
    EXPECT_EQ(e.Cell(0, 3), 960);
    EXPECT_LT(e.Num(e.editor, "all_day_last_time_start"), 0);
    e.Close();
    EXPECT_LT(e.Num(e.editor, "all_day_last_time_start"), 0);
}

TEST(EventEditorLive, TitleDescriptionAndTheFollowUpOfATimeChange) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    const double linked = e.Another("ob_month_calendar_event");
    e.Set(e.item, "link_id", linked);
    e.Open(540, 600);
    ASSERT_TRUE(e.h.StepFrames(1));
    e.Set(e.item, "update", OwnedValue::Bool(false));
    e.Set(e.Widget("title_id"), "text_actual", "Field trip");
    e.Set(e.Widget("description_id"), "text", "by train");
    ASSERT_TRUE(e.h.StepFrames(1));
    EXPECT_EQ(e.Var(e.item, "title").Text(), "Field trip");
    EXPECT_EQ(e.Var(linked, "title").Text(), "Field trip");
    EXPECT_TRUE(e.Num(e.item, "update") > 0.5);
    EXPECT_EQ(e.TextCell(0, 4), "Field trip");
    EXPECT_EQ(e.TextCell(0, 5), "by train");

    // A note's time change only lays the view out; a no-school event's
    // replans (the scheduler's entry sets the controller's alarm 6).
    CInstance* controller = CInstance::Find(int(R(e.h.CallBuiltin("instance_find", {e.Object("ob_persistent"), 0}))));
    ASSERT_NE(controller, nullptr);
    for (const bool note : {true, false}) {
        e.Open(540, 600, false, e.Global(note ? "neutral_id" : "impactful_id"));
        ASSERT_TRUE(e.h.StepFrames(1));
        controller->i_timer[6] = -1;
        e.SetPicker("start_time_id", 570);
        ASSERT_TRUE(e.h.StepFrames(1));
        EXPECT_EQ(e.Cell(0, 2), 570) << note;
        EXPECT_EQ(controller->i_timer[6] > 0, !note) << (note ? "a note replanned" : "no replan");
    }
    e.Close();
}

TEST(EventEditorLive, NoSchoolMovesTheEventForThoseAllowedOnly) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    const double neutral = e.Global("neutral_id"), impactful = e.Global("impactful_id");
    e.Set(neutral, "color", 0x00AA00);
    e.Set(impactful, "color", 0x0000CC);
    const auto toggle = [&] {
        const double box = e.Widget("calendar_type_id");
        e.Set(box, "value", OwnedValue::Bool(!(e.Num(box, "value") > 0.5)));
        e.Set(box, "change", OwnedValue::Bool(true));
        ASSERT_TRUE(e.h.StepFrames(1));
        EXPECT_FALSE(e.Num(box, "change") > 0.5);
    };
    // A teacher: to the no-school calendar and back, the widgets in its colour.
    e.Open(540, 600);
    ASSERT_TRUE(e.h.StepFrames(1));
    toggle();
    EXPECT_EQ(e.Num(e.item, "calendar"), impactful);
    EXPECT_EQ(e.Cell(0, 6), impactful);
    for (const char* w : {"title_id", "start_time_id", "end_time_id", "all_day_id", "description_id",
                          "calendar_type_id"})
        EXPECT_EQ(e.Num(e.Widget(w), "color_accent"), 0x0000CC) << w;
    toggle();
    EXPECT_EQ(e.Num(e.item, "calendar"), neutral);
    EXPECT_EQ(e.Num(e.Widget("title_id"), "color_accent"), 0x00AA00);
    e.Close();
    // A student with permission 5 but not 6: nothing moves, the tick returns.
    e.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(true), "alice", "pw"})}));
    e.SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(false));
    std::vector<OwnedValue> flags(10, OwnedValue::Bool(false));
    flags[5] = OwnedValue::Bool(true);
    e.SetGlobal("permissions", calendartest::ArrayOf(flags));
    e.Open(540, 600);
    ASSERT_TRUE(e.h.StepFrames(1));
    toggle();
    EXPECT_EQ(e.Num(e.item, "calendar"), neutral);
    EXPECT_FALSE(e.Num(e.Widget("calendar_type_id"), "value") > 0.5);
    e.Close();
}

// ---- Clicks and the drag, by the pointer ------------------------------------

TEST(EventEditorCommands, CloseBoxDeleteAndTheStudentsRefusal) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    const std::string events = e.h.SaveArea() + "alice/calendar.events";
    // The close box: closed, the event kept and written.
    e.Open(540, 600, false, -1, 600, 200);
    ASSERT_TRUE(e.h.StepFrames(1));
    e.Click(int(e.X() + e.W() - e.M / 2), int(e.Y() + e.M / 2));
    EXPECT_FALSE(e.Num(e.editor, "open") > 0.5);
    EXPECT_LT(e.Num(e.editor, "active_event"), 0);
    EXPECT_TRUE(e.Exists(e.item));
    EXPECT_NE(ReadFile(events).find("Trip"), std::string::npos);

    // A student with permission 6 but not 5: the command box of a
    // no-school event does not react.
    e.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(true), "alice", "pw"})}));
    std::vector<OwnedValue> flags(10, OwnedValue::Bool(false));
    flags[6] = OwnedValue::Bool(true);
    e.SetGlobal("permissions", calendartest::ArrayOf(flags));
    e.Open(540, 600, false, e.Global("impactful_id"), 600, 200);
    ASSERT_TRUE(e.h.StepFrames(1));
    const auto command = [&] { e.Click(int(e.X() + e.W() - 3), int(e.Y() + e.H() - e.E / 2)); };
    command();
    EXPECT_TRUE(e.Num(e.editor, "open") > 0.5);
    EXPECT_TRUE(e.Exists(e.item));
    e.Close();
    // ... but a note's does: deleted, closed, the file written without it.
    e.Open(540, 600, false, -1, 600, 200);
    ASSERT_TRUE(e.h.StepFrames(1));
    // The box's left edge, measured on "Delete event" in the label font.
    e.Click(int(std::ceil(e.X() + e.W() - e.WidthInMain("Delete event") - 10)), int(e.Y() + e.H() - 1));
    EXPECT_FALSE(e.Exists(e.item));
    EXPECT_FALSE(e.Num(e.editor, "open") > 0.5);
    EXPECT_EQ(e.Cell(0, 0), -1);
    EXPECT_EQ(ReadFile(events).find("Trip"), std::string::npos) << ReadFile(events);
    ASSERT_TRUE(e.h.StepFrames(1));
}

TEST(EventEditorCommands, ANewEventDeletedByTheCommandGoesOnce) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    e.Fill(e.item, 540, 600);
    e.Move(600, 200);
    e.CallAs(e.Global("neutral_id"), "sc_ob_calendar_add_new", {46010});
    const double added = e.Num(e.editor, "active_event");
    ASSERT_TRUE(e.Exists(added));
    ASSERT_TRUE(e.h.StepFrames(1));
    ASSERT_TRUE(e.Num(e.editor, "uninitiated") > 0.5);
    // The view is told to redraw only (a note).
    e.Click(int(e.X() + e.W() - 3), int(e.Y() + e.H() - 3));
    EXPECT_FALSE(e.Exists(added));
    EXPECT_EQ(e.Cell(1, 0), -1);
    EXPECT_EQ(e.Length(e.Table(e.holder)), 2);
    EXPECT_TRUE(e.Num(e.view, "only_redraw") > 0.5);
    EXPECT_FALSE(e.Num(e.editor, "uninitiated") > 0.5);
    EXPECT_FALSE(e.Num(e.editor, "open") > 0.5);
    // The file holds the first event alone.
    const tavrin::EventsRead read = tavrin::ReadEvents(ReadFile(e.h.SaveArea() + "alice/calendar.events"));
    ASSERT_TRUE(read.neutral.has_value());
    EXPECT_EQ(read.neutral->rows.size(), 1u);
}

TEST(EventEditorCommands, ImportMakesAnEditableCopyInTheNotesCalendar) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    const double ical = e.Create("ob_calendar");
    e.Set(ical, "google", OwnedValue::Bool(true));
    e.Set(ical, "unique_id", "g1");
    e.Set(ical, "name", "Holidays");
    e.Set(e.Global("neutral_id"), "color", 0x00AA00);
    e.Open(540, 600, true, ical, 600, 200);
    ASSERT_TRUE(e.h.StepFrames(1));
    e.Set(e.Widget("title_id"), "text_actual", "Fair");
    e.Set(e.Widget("description_id"), "text", "at noon");
    ASSERT_TRUE(e.h.StepFrames(1));
    EXPECT_EQ(e.Var(e.item, "title").Text(), "Fair");
    // A student with permission 6 may import.
    e.SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(true), "alice", "pw"})}));
    std::vector<OwnedValue> flags(10, OwnedValue::Bool(false));
    flags[6] = OwnedValue::Bool(true);
    e.SetGlobal("permissions", calendartest::ArrayOf(flags));
    e.Click(int(e.X() + e.W() - 3), int(e.Y() + e.H() - 3));
    const double copy = e.Num(e.editor, "active_event");
    ASSERT_TRUE(e.Exists(copy));
    ASSERT_NE(copy, e.item);
    EXPECT_TRUE(e.Exists(e.item)) << "the iCal event stays";
    EXPECT_EQ(e.Num(e.item, "calendar"), ical);
    EXPECT_EQ(e.Num(copy, "calendar"), e.Global("neutral_id"));
    EXPECT_FALSE(e.Num(copy, "readonly") > 0.5);
    EXPECT_TRUE(e.Num(e.editor, "open") > 0.5);
    for (const char* w : {"title_id", "start_time_id", "end_time_id", "all_day_id", "description_id",
                          "calendar_type_id"}) {
        EXPECT_FALSE(e.Num(e.Widget(w), "readonly") > 0.5) << w;
        EXPECT_EQ(e.Num(e.Widget(w), "color_accent"), 0x00AA00) << w;
    }
    const int row = int(e.Num(copy, "calendar_event_index"));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(e.Cell(row, 2), 540);
    EXPECT_EQ(e.Cell(row, 3), 600);
    EXPECT_EQ(e.TextCell(row, 4), "Fair");
    EXPECT_EQ(e.TextCell(row, 5), "at noon");
    // Closed with nothing more edited, the copy stays and is written.
    e.Move(5, 5);
    e.Event(e.editor, 6, 53);
    EXPECT_TRUE(e.Exists(copy));
    const tavrin::EventsRead read = tavrin::ReadEvents(ReadFile(e.h.SaveArea() + "alice/calendar.events"));
    ASSERT_TRUE(read.neutral.has_value());
    bool found = false;
    for (const tavrin::Row& r : read.neutral->rows)
        found = found || (r.size() > 4 && tavrin::IsTextCell(r[4]) && std::get<std::string>(r[4]) == "Fair");
    EXPECT_TRUE(found);
    ASSERT_TRUE(e.h.StepFrames(1));
}

TEST(EventEditorDrag, TheHeaderDragsThePanelWithinItsView) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    e.Rects(e.item, {{300, 300, 150}});
    e.Open(540, 600, false, -1, 700, 200);
    ASSERT_TRUE(e.h.StepFrames(1));
    // A drag from (fx, fy) by (dx, dy) in four moves.
    const auto drag = [&](double fx, double fy, double dx, double dy) {
        e.Press(int(fx), int(fy), true);
        for (int i = 1; i <= 4; ++i) {
            e.h.Push(apptest::MotionEvent(int(fx + dx * i / 4), int(fy + dy * i / 4)));
            ASSERT_TRUE(e.h.StepFrames(1));
        }
        e.Press(int(fx + dx), int(fy + dy), false);
    };
    double x = e.X(), y = e.Y();
    // Below the header band and in the close box: no move.
    drag(x + 40, y + e.M + 8, 100, 50);
    EXPECT_EQ(e.X(), x);
    EXPECT_EQ(e.Y(), y);
    drag(x + e.W() - e.M / 2, y + e.M / 2, -100, 50);
    EXPECT_EQ(e.X(), x);
    EXPECT_EQ(e.Y(), y);
    EXPECT_TRUE(e.Num(e.editor, "open") > 0.5);
    // By the header: follows, the widgets along.
    drag(x + 40, y + 5, -60, 40);
    EXPECT_EQ(e.X(), x - 60);
    EXPECT_EQ(e.Y(), y + 40);
    EXPECT_EQ(e.Num(e.Widget("title_id"), "x"), e.X() + 5);
    EXPECT_FALSE(e.Num(e.editor, "dragging") > 0.5);
    // Far out: stopped at the container's edges.
    x = e.X(), y = e.Y();
    drag(x + 40, y + 5, -1000, 1000);
    EXPECT_EQ(e.X(), 400);
    EXPECT_EQ(e.Y() + e.H(), 790);
    drag(e.X() + 40, e.Y() + 5, 1000, -1000);
    EXPECT_EQ(e.X() + e.W(), 1200);
    EXPECT_EQ(e.Y(), 50);
    e.Close();
}

TEST(EventEditorDraw, PanelHeaderConnectorAndTheHoveredCloseBox) {
    Editor e;
    ASSERT_TRUE(e.Ready());
    // Within the window's 1024 by 640 pixels, which the room takes.
    e.MonthView(300, 40, 700, 590);
    e.Set(e.Global("neutral_id"), "color", 0x00AA00);
    e.Set(e.Global("neutral_id"), "name", "Notes");
    e.Rects(e.item, {{100, 100, 150}});
    e.Open(540, 600, false, -1, 600, 350);
    ASSERT_TRUE(e.h.StepFrames(2));
    ASSERT_TRUE(e.Num(e.editor, "draw_connector") > 0.5);
    const double x = e.X(), y = e.Y(), w = e.W(), h = e.H();
    // The picture stays in the build tree for a look.
    const std::string shot = std::string(KV_BINARY_DIR) + "/tests/event_editor.png";
    ASSERT_TRUE(e.h.SaveSurface(shot));
    const double cx = (e.Num(e.editor, "draw_connector_x1") + e.Num(e.editor, "draw_connector_x2")) / 2;
    const double cy = (e.Num(e.editor, "draw_connector_y1") + e.Num(e.editor, "draw_connector_y2")) / 2;
    const std::string pixels = kvtest::Python(
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
        "for p in sys.argv[2:]:\n    x, y = map(int, p.split(','))\n    print('%02X%02X%02X' % img.getpixel((x, y)))\n",
        "",
        {shot, std::to_string(int(x + w * 0.7)) + "," + std::to_string(int(y + 3)),
         std::to_string(int(x + w - 2)) + "," + std::to_string(int(y + h / 2)),
         std::to_string(int(cx)) + "," + std::to_string(int(cy))});
    const std::string want = apptest::RgbText(0x00AA00) + "\n" + apptest::RgbText(e.Global("primary")) + "\n" +
                             apptest::RgbText(e.Global("accent"));
    EXPECT_EQ(pixels, want) << "header band, body, connector; picture at " << shot;
    // The pointer over the close box fills it red (200).
    e.Move(int(x + w - 3), int(y + 3));
    ASSERT_TRUE(e.h.StepFrames(1));
    EXPECT_EQ(apptest::SurfacePixel(e.h, "event_editor_close", int(x + w - 2), int(y + 2)), apptest::RgbText(200));
    e.Close();
}

// ---- Killed right after a close ---------------------------------------------

// The child: renames its event through the title field, closes the editor
// by its close box, then tells the parent its save area and runs on.
[[noreturn]] void RenameCloseAndRunOn(int pipeOut) {
    Editor e;
    if (!e.Ready()) _exit(2);
    e.Open(540, 600, false, -1, 600, 200);
    if (!e.h.StepFrames(1)) _exit(3);
    e.Set(e.Widget("title_id"), "text_actual", "Kept");
    if (!e.h.StepFrames(1)) _exit(4);
    e.Click(int(e.X() + e.W() - e.M / 2), int(e.Y() + e.M / 2));
    if (e.Num(e.editor, "open") > 0.5) _exit(5);
    const std::string save = e.h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(6);
    for (;;)
        if (!e.h.StepFrames(1)) _exit(7);
}

TEST(EventEditorKill, AKillRightAfterTheCloseKeepsTheEdit) {
    std::string save;
    ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(RenameCloseAndRunOn, 0, &save));
    const tavrin::EventsRead read = tavrin::ReadEvents(ReadFile(save + "alice/calendar.events"));
    ASSERT_TRUE(read.neutral.has_value());
    ASSERT_EQ(read.neutral->rows.size(), 1u);
    const tavrin::Row& row = read.neutral->rows[0];
    ASSERT_GT(row.size(), 4u);
    ASSERT_TRUE(tavrin::IsTextCell(row[4]));
    EXPECT_EQ(std::get<std::string>(row[4]), "Kept");
    (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
}

// ---- "All day" unticked at pinned clocks -----------------------------------

// The child: the program under a faked clock (KV_EDITOR_CLOCK_DAY set), an
// all-day event of today unticked; prints the times it gets.
void UntickToday() {
    Editor e;
    if (!e.Ready()) return;
    const double now = R(e.h.CallBuiltin("date_current_datetime"));
    const double today = std::floor(now);
    e.SetGlobal("today", today);
    e.Open(0, 1439);
    e.Set(e.item, "start_date", today);
    ASSERT_TRUE(e.h.StepFrames(1));
    e.Set(e.Widget("all_day_id"), "value", OwnedValue::Bool(false));
    e.Set(e.Widget("all_day_id"), "change", OwnedValue::Bool(true));
    ASSERT_TRUE(e.h.StepFrames(1));
    std::printf("\nTIMES %g %g\n", e.Cell(0, 2), e.Cell(0, 3));
    std::fflush(stdout);
    e.Close();
}

TEST(EventEditorClock, UntickedAllDayOnTodayAtPinnedClocks) {
    if (std::getenv("KV_EDITOR_CLOCK_DAY") != nullptr) {
        UntickToday();
        return;
    }
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    struct Case {
        const char* at;
        double start, end;
    };
    for (const Case& k : std::vector<Case>{{"2026-03-02 14:10:00", 870, 960},
                                           {"2026-03-02 15:40:00", 960, 1020},
                                           {"2026-03-02 23:45:00", 1439, 1439},
                                           {"2026-03-02 13:00:00", 780, 960}}) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::vector<std::string> args = {
            // A child that hangs is ended, and fails the case.
            "timeout",
            "-s",
            "KILL",
            "120",
            "env",
            // This case's own start, whatever clock the run was given.
            "-u",
            "FAKETIME_DONT_RESET",
            // The threads' build of the library: this process runs threads
            // of its own (the other one stalls in a lock).
            "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
            "FAKETIME=@" + std::string(k.at),
            // The wall clock alone: this run's frames go by the virtual
            // clock, and the audio threads' timed waits want a real
            // monotonic one to end at shutdown.
            "FAKETIME_DONT_FAKE_MONOTONIC=1",
            "TZ=UTC",
            "KV_EDITOR_CLOCK_DAY=1",
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0",
            self,
            "--gtest_filter=EventEditorClock.UntickedAllDayOnTodayAtPinnedClocks"};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        pid_t pid = -1;
        FILE* out = kvtest::SpawnWithOutput(argv.data(), &pid);
        ASSERT_NE(out, nullptr) << k.at;
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
        fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << k.at << "\n" << text;
        const size_t at = text.find("\nTIMES ");
        ASSERT_NE(at, std::string::npos) << k.at << "\n" << text;
        double start = -1, end = -1;
        std::istringstream(text.substr(at + 7)) >> start >> end;
        EXPECT_EQ(start, k.start) << k.at;
        EXPECT_EQ(end, k.end) << k.at;
    }
}

}  // namespace
