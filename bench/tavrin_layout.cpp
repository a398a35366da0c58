// The room layouts in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen video driver
// with the virtual clock), at 1280 x 800 with the side panel shown: each
// room's layout pass (the month, year, dashboard, login and week rooms)
// against the same formulas over plain C++ structs, which measure the same
// texts and set the same window limits through the same built-ins (goal
// <= 2x each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/code.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/script/object/struct_model.h"

namespace {

using benchtavrin::StepFrames;

// The instance that the built-in calls run on. The KVL macros use variables named self and other,
// so functions that call them declare both from this pointer. main sets it before a benchmark
// runs.
CInstance* g_self = nullptr;

// In the passes, the w and h of buttons and tabs are mostly inputs set before the loop, while x
// and y are results. A pass that assigns a whole Box has to carry an input height through.
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};

// The inputs of a pass, read once from the room, and what it writes.
struct Frame {
    // T is the room width below which the layout counts as narrow. From yearRoom on, the picker
    // gets its "Year" entry; below pickerRoom, the picker is moved to the room's right edge.
    double rw = 0, rh = 0, e = 0, emin = 0, mid = 0, T = 0, pickerRoom = 0, yearRoom = 0, gap = 10;
    bool show = true, teacher = true, dashboard = false;
    double xStart = 0, header = 0, width = 0;
    Box panel, menu, addCourse, addCalendar, addStudent, account, picker;
    double wMax = 0, wMin = 0, dropdown = 0, hVisual = 7;
    std::vector<std::string> entries;
    std::string courseText, calendarText;
    // These two have the length of barsOnly, since one index runs over all three; FrameOfRoom
    // sizes them.
    std::vector<double> calendarsBar, calendarsHeight;
    std::vector<bool> barsOnly;
    CInstance* sidePanel = nullptr;  // its copy of the view entries, as the program's pass asks for it
};

// The upper bound is applied last, so it wins if lo is greater than hi.
double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Leaves the given font set. Code that measures or relies on the main font afterwards has to set
// it again, as the passes do.
double Width(const VXRValue& font, const char* text) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(draw_set_font, font);
    return KVL_CALL(string_width, text).AsReal();
}

// The common frame over plain structs, with the same measuring and window
// calls as the program's.
void PlainCommon(Frame& f) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue button = KVL_GLOBAL(font_button), main = KVL_GLOBAL(font_main);
    // The dashboard has no view picker, so its entries aren't measured and picker.w stays 0.
    if (!f.dashboard) {
        f.entries = {"Day", "Week", "Month"};
        if (f.rw >= f.yearRoom) f.entries.push_back("Year");
        // Each entry gets its text width plus mid, less half a mid over the whole row: four
        // entries at mid 40 add 160 - 20 = 140 to their texts.
        double w = f.mid * double(f.entries.size()) - f.mid / 2;
        for (const std::string& s : f.entries) w += Width(button, s.c_str());
        KVL_CALL(draw_set_font, main);
        f.picker.w = w;
        f.picker.h = f.e * 2;
        if (f.sidePanel != nullptr) gamedata::Perform_Event(f.sidePanel, f.sidePanel, ev_other, ev_user2);
    }
    const bool narrow = f.rw < f.T;
    // A shown panel in a narrow room takes up to ten mids but leaves 10 of the room free.
    // Otherwise it is a fifth of the room, held between five and ten mids: at mid 40, a room 1280
    // wide gives 256, within 200 to 400.
    f.width = f.show && narrow ? std::min(f.mid * 10, f.rw - 10) : Clamp(f.rw / 5, f.mid * 5, f.mid * 10);
    f.menu.x = 5;
    f.menu.y = std::floor(f.e + 5);
    f.wMax = f.width;
    f.wMin = f.width - 20;
    // A hidden panel is put wholly left of the room: at width 256 it starts at -266 and ends at
    // -10.
    f.panel.x = f.show ? 5 : -f.width - 10;
    // The content starts 10 to the right of the panel, 271 for a width of 256. In a narrow room it
    // starts at 5 even when the panel is shown, so the panel lies over it.
    f.xStart = narrow || !f.show ? 5 : f.width + 15;
    f.panel.y = f.e * 3 + 15;
    f.panel.w = f.width;
    double bottom = 0;
    if (f.dashboard) {
        bottom = f.rh - f.e * 2 - 5;
        f.addStudent = {f.panel.x, bottom, f.width, f.addStudent.h};
    } else {
        // Room for two button rows of 2e each, 10 apart and 5 above the room's bottom. With rh 800
        // and e 20 they start at 705 and 755, and the second ends at 795.
        bottom = f.rh - f.e * 4 - 15;
        f.addCourse = {f.panel.x, bottom, f.width, f.addCourse.h};
        f.addCalendar = {f.panel.x, bottom + f.e * 2 + 10, f.width, f.addCalendar.h};
        if (f.teacher) {
            // The long label is used only if it fits with e to spare. Both labels are measured in
            // the button font, so the main font is set again afterwards.
            f.courseText = f.width >= Width(button, "Add Course Template") + f.e ? "Add Course Template" : "Add Course...";
            f.calendarText = f.width >= Width(button, "Add Private Calendar") + f.e ? "Add Private Calendar" : "Add Calendar...";
            KVL_CALL(draw_set_font, main);
        }
    }
    // The panel ends 10 above the first button, so bottom must be known by now. With the numbers
    // above, 705 - 75 - 10 = 620.
    f.panel.h = bottom - f.panel.y - 10;
    f.account = {f.panel.x - 5, f.e + 5, f.width + 5, 0};
    f.dropdown = f.width + 5;
    // A calendar shown as a bar only is emin high; the others get two such rows and 2 between
    // them.
    for (size_t i = 0; i < f.barsOnly.size(); ++i) {
        f.calendarsBar[i] = f.emin;
        f.calendarsHeight[i] = f.barsOnly[i] ? f.emin : f.emin * 2 + 2;
    }
    KVL_CALL(draw_set_font, main);
    // The height of an M in the main font is the unit of the window's smallest size: a height of
    // 16 gives limits of 80 by 48.
    const double m = KVL_CALL(string_height, "M").AsReal();
    KVL_CALL(window_get_x);
    KVL_CALL(window_get_y);
    const double ww = KVL_CALL(window_get_width).AsReal(), wh = KVL_CALL(window_get_height).AsReal();
    KVL_CALL(window_set_min_width, std::floor(5 * m));
    KVL_CALL(window_set_min_height, std::floor(3 * m));
    // The pass has no other use for the window's size; this keeps the values read, as the calls
    // are there for their cost.
    benchmark::DoNotOptimize(ww + wh);
    f.header = f.e * 2;
    // In a room narrower than pickerRoom the picker starts at the right edge, outside the view.
    // Otherwise it ends half a mid before the edge.
    f.picker.x = f.rw < f.pickerRoom ? f.rw : f.rw - f.picker.w - f.mid / 2;
    f.picker.y = f.e + 5;
}

// Also the base of the year and week passes, which run the month's pass first and then replace
// what differs.
struct Month {
    Frame f;
    Box grid, today, back, forward;
    double headerH = 0, items = 0;
};

void PlainMonth(Month& m) {
    // Must come first: the grid and the navigation are placed from the xStart and menu position it
    // writes.
    PlainCommon(m.f);
    const Frame& f = m.f;
    m.headerH = f.e * 3;
    m.grid.x = f.xStart - 5;
    m.grid.y = f.e + m.headerH + 5 + f.hVisual;
    m.grid.w = f.rw - m.grid.x;
    m.grid.h = std::max(0.0, f.rh - m.grid.y);
    // Whole event rows that fit in one of six week rows under its e-high heading. A grid 600 high
    // with e 20 and emin 16 gives (100 - 20) / 18, so 4. A cell too low for its heading gives 0,
    // not a negative count.
    m.items = std::max(0.0, std::floor((m.grid.h / 6 - f.e) / (f.emin + 2)));
    // Starts after the menu button or at the content's left edge, whichever is further right. With
    // the panel hidden and a menu 40 wide, that is 50 and not 0.
    m.today.x = std::max(f.xStart - 5, f.menu.x + f.menu.w + 5);
    m.today.y = std::floor(f.e + 5);
    // The buttons form a chain, each starting where the one before ends, so their order here
    // matters.
    m.back.x = m.today.x + m.today.w;
    m.back.y = m.today.y;
    m.forward.x = m.back.x + m.back.w;
    m.forward.y = m.today.y;
}

struct Year {
    Month nav;
    Box events, skew, courses;
    double squareW = 0, squareH = 0;
    int year = 2026;
};

void PlainYear(Year& y) {
    PlainMonth(y.nav);  // the frame and the navigation; the grid is replaced below
    CInstance* self = g_self;
    CInstance* other = g_self;
    Frame& f = y.nav.f;
    Box& r = y.nav.grid;
    r.x = f.xStart - 5;
    r.w = f.rw - r.x;
    // Four columns with three gaps between them: a width of 1000 gives 242.5 each, and 4 * 242.5 +
    // 30 is 1000 again.
    y.squareW = r.w / 4 - f.gap * 3 / 4;
    const double legend = Width(KVL_GLOBAL(font_button), "Heat Map:");
    const double T = legend + 5 + y.events.w + y.skew.w + 15 + y.courses.w;
    const double year = Width(KVL_GLOBAL(font_button_bold), std::to_string(y.year).c_str());
    const double after = y.nav.forward.x + y.nav.forward.w;
    // The controls stay beside the year's title only if the space up to the picker is wider than
    // all of them. Otherwise they go to a second row, and the header grows to two picker heights
    // and 5.
    if (f.picker.x - (after + 5 + year) > T) {
        f.header = f.picker.h;
        y.events.x = after + year + legend + 15;
        y.events.y = y.nav.today.y;
    } else {
        f.header = f.picker.h * 2 + 5;
        y.events.x = f.xStart + KVL_CALL(string_width, "Heat Map:").AsReal() + 5;
        y.events.y = y.nav.today.y + f.picker.h + 5;
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    y.skew.x = y.events.x + y.events.w;
    y.skew.y = y.events.y;
    y.courses.x = y.skew.x + y.skew.w + 15;
    y.courses.y = std::floor(y.skew.y + (y.skew.h - y.courses.h) / 2);
    // Read only now, since the header's height depends on the branch taken above.
    r.y = std::floor(f.picker.y + f.header + 5);
    r.h = f.rh - r.y;
    // Three rows with two gaps, less 2e in each: a height of 600 with e 20 gives 200 - 6.67 - 40,
    // about 153.3.
    y.squareH = r.h / 3 - f.gap * 2 / 3 - f.e * 2;
}

// The widths of the tabs are inputs; the pass spreads the tabs over as many rows as they need and
// puts the panel below them.
struct Dashboard {
    Frame f;
    Box refresh, panel, bar, info;
    std::vector<Box> tabs;
    double headerH = 0, icon = 20;
    CInstance* surface = nullptr;  // redrawn for its new size, as in the program's pass
};

void PlainDashboard(Dashboard& d) {
    PlainCommon(d.f);
    const Frame& f = d.f;
    // With the panel hidden, xStart is 5, where the menu button also begins, so the button moves
    // right by the menu's width of 2e and 5 more.
    d.refresh.x = f.show ? f.xStart : f.xStart + f.e * 2 + 5;
    double rowY = std::floor(f.e + 5);
    d.refresh.y = rowY;
    const double start = d.refresh.x + d.refresh.w + 5;
    size_t first = 0;
    // One turn places one row. first is the row's first tab, and last counts from it, so first +
    // last is the row's final tab.
    while (first < d.tabs.size()) {
        const size_t count = d.tabs.size() - first;
        size_t last = count - 1;
        double run = start;
        for (size_t i = 0; i < count; ++i) {
            run += d.tabs[first + i].w + 5;
            // The row ends before the tab that reaches the room's edge. From start 300 in a room
            // of 700, widths 120, 110, 130 and 150 run to 425, 540, 675 and 830, so three tabs
            // fit. A first tab that is too wide still gets its own row; without that, last would
            // wrap below zero.
            if (run >= f.rw) {
                last = i == 0 ? 0 : i - 1;
                break;
            }
        }
        double total = 0;
        for (size_t i = 0; i <= last; ++i) total += d.tabs[first + i].w;
        // The free space is shared before, between and after the tabs, hence one gap more than
        // there are tabs. The three above leave 40 for four gaps of 10, and start at 310, 440 and
        // 560.
        const double gap = (f.rw - start - total) / double(last + 2);
        double xx = start + gap;
        for (size_t i = 0; i <= last; ++i) {
            d.tabs[first + i].x = std::floor(xx);
            xx += d.tabs[first + i].w + gap;
            d.tabs[first + i].y = std::floor(rowY);
        }
        first += last + 1;
        // Also done after the final row, so rowY ends below the tabs, where the panel's header
        // begins. Without tabs it stays at the first row.
        rowY += f.e * 2 + 5;
    }
    d.panel.x = f.xStart - 5;
    d.panel.y = std::floor(rowY + d.headerH);
    d.panel.w = std::floor(f.rw - d.panel.x);
    d.panel.h = std::floor(f.rh - d.panel.y);
    if (d.surface != nullptr) gamedata::Perform_Event(d.surface, d.surface, ev_draw, 72);
    // Centres the icon in a square of side mid: at mid 40 and icon 20 the margin is 10 on both
    // axes.
    const double m = std::floor((f.mid - d.icon) / 2);
    d.info.x = d.panel.x + m;
    d.info.y = d.panel.y - d.headerH + m;
}

// Placed without PlainCommon, as this pass uses no side panel or picker; that is why it holds its
// own room size and e.
struct Login {
    double rw = 0, rh = 0, e = 0, radius = 130, shift = 65, cx = 0, cy = 0;
    Box user, password, info, login, reg, forgot, first, last, repeat, create, instead, finish;
};

void PlainLogin(Login& l) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    // The height from which the rows are counted in steps of e: a room 800 high gives 400 + 65 -
    // 130 = 335.
    const double b = l.rh / 2 + l.shift - l.radius, e = l.e, rw = l.rw;
    l.user.x = std::floor((rw - l.user.w) / 2);
    l.user.y = std::floor(b + e * 4.5);
    // The field and the e-wide space for the info button, 5 apart, are centred as one. With rw
    // 1280, width 200 and e 20 the field starts at 527 and the button at 732.
    l.password.x = std::floor((rw - l.password.w - e - 5) / 2);
    l.password.y = std::floor(l.user.y + e + 10);
    l.info.x = l.password.x + l.password.w + 5;
    l.info.y = l.password.y;
    // The two buttons stand on either side of the middle, 5 apart before rounding down.
    l.login.x = std::floor(rw / 2 - l.login.w - 2.5);
    l.login.y = std::floor(l.user.y + e * 3 + 20);
    l.reg.x = std::floor(rw / 2 + 2.5);
    l.reg.y = l.login.y;
    l.forgot.x = std::floor((rw - l.forgot.w) / 2);
    l.forgot.y = std::floor(l.login.y + l.login.h + 5);
    l.first.x = (rw - l.first.w) / 2;
    l.first.y = b + e * 4;
    l.last.x = (rw - l.last.w) / 2;
    l.last.y = b + e * 5.5;
    l.repeat.x = (rw - l.repeat.w) / 2;
    l.repeat.y = b + e * 7;
    l.create.x = std::floor((rw - l.create.w) / 2);
    // Shares the login button's row, so login.y has to be set before this; the button below then
    // follows from this one.
    l.create.y = l.login.y;
    l.instead.x = std::floor((rw - l.instead.w) / 2);
    l.instead.y = std::floor(l.create.y + l.create.h + 5);
    l.finish.x = (rw - l.finish.w) / 2;
    l.finish.y = l.login.y + e * 2;
    l.cx = std::floor(rw / 2);
    l.cy = std::floor(l.rh / 2 + l.shift - e * 2.5 + 70);
    // Repeats the measuring and window calls that PlainCommon makes for the other rooms; here the
    // position and size read are simply dropped.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double m = KVL_CALL(string_height, "M").AsReal();
    KVL_CALL(window_get_x);
    KVL_CALL(window_get_y);
    KVL_CALL(window_get_width);
    KVL_CALL(window_get_height);
    KVL_CALL(window_set_min_width, std::floor(5 * m));
    KVL_CALL(window_set_min_height, std::floor(3 * m));
}

struct Week {
    Month nav;
    Box days, top, bottom, due;
    double dayW = 0;
};

void PlainWeek(Week& w) {
    // Run first, for the content's start, the forward button and the picker; the header is then
    // set again below.
    PlainMonth(w.nav);
    CInstance* self = g_self;
    CInstance* other = g_self;
    Frame& f = w.nav.f;
    w.days.x = f.xStart - 5;
    w.days.w = f.rw - w.days.x - 20;
    w.days.h = f.mid + f.e * 3 + f.hVisual;
    // The width isn't used. The call is made for its cost, and the main font is set again after
    // it.
    Width(KVL_GLOBAL(font_button), "Zoom:");
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double title = Width(KVL_GLOBAL(font_button_bold), "Dec 28 - January 3");
    const double after = w.nav.forward.x + w.nav.forward.w;
    // The due box stays beside the title only if it fits before the picker with 5 to spare;
    // otherwise it moves down by a picker height and 5, and the header gets its second row.
    if (f.picker.x - (after + 5 + title) > w.due.w + 5) {
        w.due.x = after;
        w.due.y = std::floor(w.nav.today.y + (w.nav.today.h - w.due.h) / 2);
        f.header = f.picker.h;
        // Still measured in the bold font that the title's Width call left set, so the box starts
        // 10 after the title's end.
        w.due.x += KVL_CALL(string_width, "Dec 28 - January 3").AsReal() + 10;
    } else {
        f.header = f.picker.h * 2 + 5;
        w.due.x = w.days.x + 5;
        w.due.y = std::floor(w.nav.today.y + (w.nav.today.h - w.due.h) / 2 + f.picker.h + 5);
    }
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    w.days.y = f.header - f.e;
    // The areas are stacked: this one begins where days ends, and bottom begins 1 below this one
    // and fills the rest of the room. top.h is an input and is passed through.
    w.top = {w.days.x, w.days.y + w.days.h, w.days.w, w.top.h};
    w.dayW = w.days.w / 7;
    w.bottom = {w.days.x, w.top.y + w.top.h + 1, w.days.w, 0};
    w.bottom.h = f.rh - w.bottom.y;
}

// The inputs of the room now shown.
Frame FrameOfRoom(bool dashboard) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    Frame f;
    // The values belong to the room shown at the moment, so Goto has to run before this.
    f.rw = KVL_BUILTIN(room_width).AsReal();
    f.rh = KVL_BUILTIN(room_height).AsReal();
    f.e = KVL_GLOBAL(event_height_max).AsReal();
    f.emin = KVL_GLOBAL(event_height_min).AsReal();
    f.mid = KVL_GLOBAL(height_mid).AsReal();
    f.T = KVL_GLOBAL(calendar_course_selector_show_room_width).AsReal();
    f.pickerRoom = KVL_GLOBAL(calendar_view_picker_show_room_width).AsReal();
    f.yearRoom = KVL_GLOBAL(calendar_view_picker_show_year_room_width).AsReal();
    f.dashboard = dashboard;
    f.menu.w = f.e * 2;
    // Adds one entry for each calendar instance, so the loop over calendars in PlainCommon does as
    // many turns as there are calendars. As all are false, each takes the taller height.
    KVL_WITH(double(assets::object::ob_calendar)) f.barsOnly.push_back(false);
    f.calendarsBar.resize(f.barsOnly.size());
    f.calendarsHeight.resize(f.barsOnly.size());
    // PlainCommon tests this for null, so a room without the side panel just skips the event.
    f.sidePanel = CInstance::Find(KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0).AsInt32());
    return f;
}

// Frames are run after the call because the room changes between steps, not inside it; reading the
// room's size at once would give the old room's.
void Goto(int room) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(room_goto, double(room));
    StepFrames(3);
}

template <typename Pass>
void RunPass(benchmark::State& state, int room, Pass pass) {
    // Entering the room stays outside the timed loop; only the pass is measured.
    Goto(room);
    for (auto _ : state) pass();
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    benchmark::DoNotOptimize(KVL_GLOBAL(x_start).AsReal());
}

// Defines one benchmark that runs the program's own layout script. The part of its name after
// BM_Layout must equal that of its BM_Plain partner, since the reporter is given just the two
// prefixes. The lambda captures nothing, so it declares its own self and other.
#define TAVRIN_LAYOUT_PASS(name, target, script)                                 \
    void BM_Layout##name(benchmark::State& state) {                              \
        RunPass(state, assets::room::target, [] {                                \
            CInstance* self = g_self;                                            \
            CInstance* other = g_self;                                           \
            KVL_CALL_SCRIPT(script);                                             \
        });                                                                      \
    }
TAVRIN_LAYOUT_PASS(Month, rm_month, sc_rm_calendar_month_arrange_objects)
TAVRIN_LAYOUT_PASS(Year, rm_year, sc_rm_calendar_year_arrange_objects)
TAVRIN_LAYOUT_PASS(Dashboard, rm_dashboard, sc_rm_dashboard_arrange_objects)
TAVRIN_LAYOUT_PASS(Login, rm_login, sc_rm_login_arrange_objects)
TAVRIN_LAYOUT_PASS(Week, rm_day_week, sc_rm_calendar_days_arrange_objects)
#undef TAVRIN_LAYOUT_PASS

void BM_PlainMonth(benchmark::State& state) {
    // Enters the same room as its partner, so that both measure and set window limits in the same
    // state.
    Goto(assets::room::rm_month);
    Month m;
    m.f = FrameOfRoom(false);
    m.today.w = 100;
    m.back.w = m.forward.w = m.f.e * 2;
    for (auto _ : state) {
        PlainMonth(m);
        benchmark::DoNotOptimize(m.items);
    }
}
void BM_PlainYear(benchmark::State& state) {
    Goto(assets::room::rm_year);
    Year y;
    y.nav.f = FrameOfRoom(false);
    y.nav.today.w = 100;
    y.nav.back.w = y.nav.forward.w = y.nav.f.e * 2;
    // With these widths the controls need 80 + 80 + 120 and 20 for spacing, so 300 plus the
    // legend, to stay on the first row.
    y.events.w = y.skew.w = 80;
    y.courses.w = 120;
    for (auto _ : state) {
        PlainYear(y);
        benchmark::DoNotOptimize(y.squareH);
    }
}
void BM_PlainDashboard(benchmark::State& state) {
    Goto(assets::room::rm_dashboard);
    Dashboard d;
    d.f = FrameOfRoom(true);
    d.refresh.w = d.f.e * 2;
    d.tabs = {{0, 0, 120, 0}, {0, 0, 110, 0}, {0, 0, 130, 0}, {0, 0, 150, 0}};
    d.headerH = d.f.mid;
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        const VXRValue dash = KVL_CALL(instance_find, double(assets::object::ob_dashboard), 0);
        // The surface is looked up once, outside the loop, so the pass pays for the redraw and not
        // for the search.
        d.surface = CInstance::Find(KVL_FIELD(dash, surface_scrollable_id).AsInt32());
    }
    for (auto _ : state) {
        PlainDashboard(d);
        benchmark::DoNotOptimize(d.panel.h);
    }
}
void BM_PlainLogin(benchmark::State& state) {
    Goto(assets::room::rm_login);
    Login l;
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    l.rw = KVL_BUILTIN(room_width).AsReal();
    l.rh = KVL_BUILTIN(room_height).AsReal();
    l.e = KVL_GLOBAL(event_height_max).AsReal();
    l.user.w = 210;
    l.password.w = 200;
    // The passes only add and halve these widths, so fixed values cost the same as real ones;
    // boxes not set here keep a width of 0.
    for (Box* b : {&l.login, &l.reg, &l.forgot, &l.create, &l.instead, &l.finish}) b->w = 90;
    for (auto _ : state) {
        PlainLogin(l);
        benchmark::DoNotOptimize(l.cy);
    }
}
void BM_PlainWeek(benchmark::State& state) {
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    // Set before the room is entered, so that it starts with seven days, the number PlainWeek
    // divides by.
    KVL_FIELD(double(assets::object::ob_persistent), days) = 7.0;
    Goto(assets::room::rm_day_week);
    Week w;
    w.nav.f = FrameOfRoom(false);
    w.nav.today.w = 100;
    w.nav.back.w = w.nav.forward.w = w.nav.f.e * 2;
    w.due.w = 180;
    w.due.h = w.nav.f.e * 2 - 10;
    w.top.h = 40;
    for (auto _ : state) {
        PlainWeek(w);
        benchmark::DoNotOptimize(w.bottom.h);
    }
}

// Each program pass is followed by its plain partner, so the two are timed close together. No
// iteration count is fixed, so the names stay free of a suffix.
BENCHMARK(BM_LayoutMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMonth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutDashboard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDashboard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutLogin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLogin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutWeek)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWeek)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Without the running program there are no rooms to lay out, so the run ends here with a
    // failure code.
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        [[maybe_unused]] CInstance* self = g_self;
        [[maybe_unused]] CInstance* other = g_self;
        VXRValue accounts = kvl::Array{};
        accounts(0) = kvl::Array{"", "", false, "bench", "pw"};
        KVL_GLOBAL(accounts) = accounts;
        // Frame::show is true by default, so the program's panel has to be shown too; otherwise
        // the two sides would take different branches.
        KVL_GLOBAL(calendar_course_selector_show) = true;
    }
    // The size is set before any room is measured, and two frames are run so that the program can
    // take it up.
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
    StepFrames(2);
    KvRatioReporter reporter("BM_Layout", "BM_Plain", "Each room's layout pass against the same formulas over plain structs:",
                             false, 2.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
