// Every room's placement in the running program checked against an
// independent model of the placement tables (tests/app/layout_oracle.py):
// the program is started at three font sizes, its window set to each size
// of a table made on both sides of the rooms' thresholds (given in row
// heights of the font), each room entered, and every control's rectangle
// with the metrics the model needs (the room size, the row heights, the
// widths of the measured texts) written to a JSON file that the model reads.
// Also: resizes across the side-by-side width hiding and showing the side
// panel, the window's minimum size, the title texts, and the dashboard's
// tabs.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/main_window.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

class Layout : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        started = true;
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 0.0, "teach", "pw"})}));
        mkdir((h.SaveArea() + "teach").c_str(), 0700);
        if (First("ob_persistent_events") < 0)
            h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Asset("ob_persistent_events")});
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }

    double Asset(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Asset(object), 0})); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) > 0.5; }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    void Set(double id, const char* name, const OwnedValue& v) { h.CallBuiltin("variable_instance_set", {id, name, v}); }
    void SetGlobal(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); }
    double G(const char* name) { return R(h.Global(name)); }
    double Width(const char* font, const std::string& text) {
        h.CallBuiltin("draw_set_font", {h.Global(font)});
        const double w = R(h.CallBuiltin("string_width", {text}));
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        return w;
    }

    void Font(double size) {
        SetGlobal("font_size", size);
        h.CallScript("sc_fonts_set");
    }
    // The window at w x h, the room following it.
    bool Window(int w, int hh) {
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), w, hh);
        if (!h.StepFrames(2)) return false;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        return ww == w && wh == hh;
    }
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Asset(room)});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), room);
    }

    // `names` of instance `id` as a JSON object (null for no instance).
    std::string Inst(double id, std::vector<const char*> names = {}) {
        if (!(id >= 0) || !Exists(id)) return "null";
        std::ostringstream o;
        o.precision(17);
        o << "{";
        names.insert(names.begin(), {"x", "y", "w", "h"});
        bool first = true;
        for (const char* n : names) {
            const OwnedValue v = Var(id, n);
            o << (first ? "" : ", ") << "\"" << n << "\": ";
            first = false;
            const int kind = v.v.kind & 0xFFFFFF;
            if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL)
                o << R(v);
            else if (kind == VALUE_STRING)
                o << JsonText(v.Text());
            else
                o << "null";
        }
        return o.str() + "}";
    }
    std::string Handle(double owner, const char* name, std::vector<const char*> more = {}) {
        if (!(owner >= 0) || !Exists(owner)) return "null";
        const OwnedValue v = Var(owner, name);
        const int kind = v.v.kind & 0xFFFFFF;
        return Inst(kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_REF ? R(v) : -4, more);
    }
    std::string List(double owner, const char* name) {
        const OwnedValue a = Var(owner, name);
        const int n = int(R(h.CallBuiltin("array_length", {a})));
        std::string out = "[";
        for (int i = 0; i < n; ++i) out += (i ? ", " : "") + Inst(R(h.CallBuiltin("array_get", {a, i})));
        return out + "]";
    }

    // The title of the day/week controller as its header measures it.
    std::string DaysTitle(double days) {
        auto part = [&](const char* f, double d) { return R(h.CallBuiltin(f, {d})); };
        auto name = [&](const char* table, double i) {
            return h.CallBuiltin("array_get", {h.Global(table), i}).Text();
        };
        const double start = Num(days, "view_start_date"), n = Num(days, "days");
        auto whole = [](double v) { return std::to_string(int(v)); };
        if (n == 1) {
            const double date = Num(First("ob_persistent"), "view_date");
            return name("weekday_3", part("date_get_weekday", start)) + ", " + name("month_3", part("date_get_month", date) - 1) +
                   " " + whole(part("date_get_day", date));
        }
        const double end = start + n - 1;
        const std::string a = name("month", part("date_get_month", start) - 1), b = name("month", part("date_get_month", end) - 1);
        return name("month_3", part("date_get_month", start) - 1) + " " + whole(part("date_get_day", start)) + " - " +
               (a == b ? "" : b + " ") + whole(part("date_get_day", end));
    }

    // One room's record: the sizes, metrics and rectangles the model reads.
    std::string Record(const std::string& label) {
        std::ostringstream o;
        o.precision(17);
        const double panel = First("ob_calendar_course_selector");
        o << "{\"label\": " << JsonText(label) << ", \"room\": " << JsonText(h.RoomName());
        o << ", \"rw\": " << R(h.Global("room_width")) << ", \"rh\": " << R(h.Global("room_height"));
        for (const char* g : {"event_height_max", "event_height_min", "height_mid", "calendar_course_selector_show_room_width",
                              "calendar_view_picker_show_room_width", "calendar_view_picker_show_year_room_width", "x_start",
                              "general_header_height", "ob_calendar_course_selector_width", "gap"})
            o << ", \"" << g << "\": " << G(g);
        o << ", \"show\": " << (G("calendar_course_selector_show") > 0.5 ? "true" : "false");
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        o << ", \"M\": " << R(h.CallBuiltin("string_height", {"M"}));
        int minW = 0, minH = 0;
        SDL_GetWindowMinimumSize(kvplatform::MainWindow_Sdl(), &minW, &minH);
        o << ", \"min_w\": " << minW << ", \"min_h\": " << minH;
        o << ", \"zoom\": " << Width("font_button", "Zoom:");
        o << ", \"heat\": " << Width("font_button", "Heat Map:") << ", \"heat_bold\": " << Width("font_button_bold", "Heat Map:");
        const double year = R(h.CallBuiltin("date_get_year", {Num(First("ob_persistent"), "view_date")}));
        o << ", \"year_bold\": " << Width("font_button_bold", std::to_string(int(year)));
        const std::string word = h.Global("terminology_course").Text();
        o << ", \"add_course_long\": " << Width("font_button", "Add " + word + " Template");
        o << ", \"add_calendar_long\": " << Width("font_button", "Add Private Calendar");
        o << ", \"word\": " << JsonText(word);
        o << ", \"panel\": " << Inst(panel, {"w_max", "w_min"});
        o << ", \"menu\": " << Handle(panel, "menu_id");
        o << ", \"panel_bar\": " << Handle(panel, "scrollbar_id");
        o << ", \"add_course\": " << Handle(panel, "add_course_id", {"text"});
        o << ", \"add_calendar\": " << Handle(panel, "add_calendar_id", {"text"});
        o << ", \"add_student\": " << Handle(panel, "add_student_id", {"text"});
        o << ", \"account\": " << Inst(First("ob_account_selector"), {"dropdown_w"});
        o << ", \"picker\": " << Inst(First("ob_view_picker"), {"h_visual"});
        o << ", \"icon_bar\": " << Inst(First("ob_toolbar_icons"));
        const double days = First("ob_days");
        o << ", \"days\": " << Inst(days, {"days", "days_title"});
        if (days >= 0) {
            o << ", \"title_bold\": " << Width("font_button_bold", DaysTitle(days));
            o << ", \"days_title_bold\": " << Width("font_button_bold", Var(days, "days_title").Text());
            for (const char* c : {"toggle_school_id", "toggle_24_id", "only_due_dates_id"}) o << ", \"" << c << "\": " << Handle(days, c);
        }
        const double top = First("ob_days_top"), bottom = First("ob_days_bottom");
        o << ", \"top\": " << Inst(top, {"day_w", "days"}) << ", \"top_bar\": " << Handle(top, "scrollbar_id");
        o << ", \"bottom\": " << Inst(bottom, {"day_w", "days"}) << ", \"bottom_bar\": " << Handle(bottom, "scrollbar_id");
        o << ", \"month\": " << Inst(First("ob_month"), {"header_h", "items_max_shown"});
        const double year_ = First("ob_year");
        o << ", \"year\": " << Inst(year_, {"header_h", "square_w", "square_h"});
        for (const char* c : {"toggle_event_count_id", "toggle_skew_id", "show_courses_id"}) o << ", \"" << c << "\": " << Handle(year_, c);
        const double view = days >= 0 ? days : First("ob_month") >= 0 ? First("ob_month") : year_;
        for (const char* c : {"today_id", "back_id", "forward_id"}) o << ", \"" << c << "\": " << Handle(view, c);
        const double dash = First("ob_dashboard");
        o << ", \"refresh\": " << Handle(dash, "refresh_id");
        if (dash >= 0) {
            o << ", \"tabs\": " << List(dash, "list_of_buttons") << ", \"navigation\": " << List(dash, "navigation_buttons_array")
              << ", \"filters\": " << List(dash, "filter_buttons_array");
            const double panel2 = R(Var(dash, "surface_scrollable_id"));
            o << ", \"surface\": " << Inst(panel2, {"header_h", "version"}) << ", \"surface_bar\": " << Handle(panel2, "scrollbar_id");
            const double info = R(Var(dash, "dashboard_info_id"));
            o << ", \"info\": " << Inst(info);
            o << ", \"info_icon\": " << R(h.CallBuiltin("sprite_get_width", {Var(info, "sprite_index")}));
        }
        const double login = First("ob_login");
        o << ", \"login\": " << Inst(login, {"radius", "h_offset", "center_x", "center_y"});
        if (login >= 0)
            for (const char* c : {"username_id", "password_id", "password_info_id", "login_id", "new_id", "forgot_id", "first_name_id",
                                  "last_name_id", "password_repeat_id", "create_id", "login_instead_id", "finish_id", "scrollbar_id"})
                o << ", \"" << c << "\": " << Handle(login, c);
        return o.str() + "}";
    }

    // The model's verdict on `records`: empty when every placement holds.
    std::string Check(const std::vector<std::string>& records) {
        const std::string path = h.SaveArea() + "layout_records.json";
        {
            std::ofstream out(path);
            out << "[\n";
            for (size_t i = 0; i < records.size(); ++i) out << (i ? ",\n" : "") << records[i];
            out << "\n]\n";
        }
        const std::string report = path + ".report";
        const std::string command = kvtest::PythonInterpreter() + " '" + std::string(KV_SOURCE_DIR) + "/tests/app/layout_oracle.py' '" + path +
                                    "' > '" + report + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        return status == 0 ? "" : text.str() + "(status " + std::to_string(status) + ")";
    }

    TavrinHarness h;
    bool started = false;
};

// The window widths of the table, in row heights E of the font: both sides
// of the side-by-side width (43 E), of the view menu's (31 E) and of its
// year entry (33 E), of the dashboard's filter column (50 E), and a wide
// and a narrow window for the one- and two-row headers.
struct WindowWidth {
    double e, plus;
};
constexpr WindowWidth kWidths[] = {{43, -1}, {43, 0}, {31, -1}, {31, 0}, {33, -1}, {33, 0}, {50, -1}, {50, 0}, {0, 1900}, {0, 700}};

TEST_F(Layout, EveryRoomAtThreeFontSizesOnBothSidesOfItsThresholds) {
    std::vector<std::string> records;
    try {
    for (const double size : {10.0, 13.0, 16.0}) {
        Font(size);
        const double e = G("event_height_max");
        for (const WindowWidth& w : kWidths) {
            const int ww = int(w.e * e + w.plus);
            for (const int wh : {760, 170}) {
                if (!Window(ww, wh)) GTEST_SKIP() << "the window did not take the size " << ww << "x" << wh;
                for (const bool show : {true, false}) {
                    const std::string at = "font " + std::to_string(int(size)) + ", " + std::to_string(ww) + "x" +
                                           std::to_string(wh) + (show ? ", panel shown" : ", panel hidden");
                    for (const double days : {1.0, 7.0}) {
                        Set(First("ob_persistent"), "days", days);
                        SetGlobal("calendar_course_selector_show", OwnedValue::Bool(show));
                        Goto("rm_day_week");
                        records.push_back(Record(at + (days == 1 ? ", day" : ", week")));
                    }
                    for (const char* room : {"rm_month", "rm_year"}) {
                        SetGlobal("calendar_course_selector_show", OwnedValue::Bool(show));
                        Goto(room);
                        records.push_back(Record(at));
                    }
                    if (show && ww < G("calendar_course_selector_show_room_width")) {
                        // The menu button shows the panel over the content.
                        SetGlobal("calendar_course_selector_show", OwnedValue::Bool(true));
                        h.CallScript("sc_rm_arrange_objects");
                        records.push_back(Record(at + ", over the content"));
                    }
                    SetGlobal("calendar_course_selector_show", OwnedValue::Bool(show));
                    Goto("rm_dashboard");
                    for (const char* tab : {"progress", "today", "assignments"}) {
                        h.CallScript("sc_change_dashboard_view", {tab});
                        records.push_back(Record(at + ", tab " + tab));
                    }
                }
                Goto("rm_login");
                // The pages not shown were placed while deactivated: they
                // are read once activated. The saved accounts' scroll bar is
                // placed only by a pass that finds it active.
                const std::string at = "font " + std::to_string(int(size)) + ", " + std::to_string(ww) + "x" + std::to_string(wh);
                const double bar = Num(First("ob_login"), "scrollbar_id");
                h.CallBuiltin("instance_activate_all");
                records.push_back(Record(at + ", scroll bar deactivated"));
                h.CallBuiltin("instance_deactivate_object", {bar});
                h.CallScript("sc_rm_login_arrange_objects");
                h.CallBuiltin("instance_activate_object", {bar});
                records.push_back(Record(at + ", scroll bar deactivated again"));
                h.CallScript("sc_rm_login_arrange_objects");
                records.push_back(Record(at + ", scroll bar active"));
            }
        }
    }
    } catch (const VXKVLException& e) {
        FAIL() << e.LongMessage();
    }
    EXPECT_EQ(Check(records), "");
}

}  // namespace

namespace {

// A resize across the side-by-side width hides the panel and the way back
// shows it; a resize that stays on one side leaves the user's choice. An
// open event pop-up follows the resize and stays inside the month grid.
TEST_F(Layout, ResizesAcrossTheSideBySideWidthHideAndShowThePanel) {
    Font(13);
    const double T = G("calendar_course_selector_show_room_width");
    ASSERT_TRUE(Window(int(T) + 20, 700));
    SetGlobal("calendar_course_selector_show", OwnedValue::Bool(true));
    Goto("rm_month");
    const double month = First("ob_month"), details = First("ob_calendar_event_details");
    const double assignment = First("ob_course_event_details");
    ASSERT_GE(details, 0);
    ASSERT_GE(assignment, 0);
    for (const double popup : {details, assignment}) {
        Set(popup, "active_event", month);
        Set(popup, "w", 300.0);
        Set(popup, "h", 120.0);
        Set(popup, "x", T - 100);
        Set(popup, "y", 500.0);
    }
    struct Step {
        double width;
        bool shownAfter;
    };
    const Step steps[] = {{T - 20, false}, {T + 20, true}, {T + 60, true}, {T, true}};
    for (const Step& s : steps) {
        // The pop-up is kept inside the grid as it stood before this pass.
        const double before = G("room_width"), beforeH = G("room_height"), x = Num(details, "x"), y = Num(details, "y");
        const double mx = Num(month, "x"), my = Num(month, "y"), mw = Num(month, "w"), mh = Num(month, "h");
        ASSERT_TRUE(Window(int(s.width), 600)) << s.width;
        EXPECT_EQ(G("calendar_course_selector_show") > 0.5, s.shownAfter) << s.width;
        for (const double popup : {details, assignment}) {
            EXPECT_NEAR(Num(popup, "x"), std::min(std::max(x * s.width / before, mx), mx + mw - 300), 1e-3) << s.width;
            EXPECT_NEAR(Num(popup, "y"), std::min(std::max(y * 600 / beforeH, my), my + mh - 120), 1e-3) << s.width;
        }
        EXPECT_EQ(Num(First("ob_persistent"), "scale_x"), 1) << s.width;
    }
    // Hidden by the user, it stays hidden while the window stays wide.
    SetGlobal("calendar_course_selector_show", OwnedValue::Bool(false));
    ASSERT_TRUE(Window(int(T) + 100, 600));
    EXPECT_FALSE(G("calendar_course_selector_show") > 0.5);
    EXPECT_EQ(G("x_start"), 5);
}

// In the day/week room an open event pop-up stays inside the all-day strip
// and the school-work area below it, as they stood before the pass.
TEST_F(Layout, TheDayWeekEventPopUpStaysInsideTheViewParts) {
    Font(13);
    ASSERT_TRUE(Window(1200, 700));
    Set(First("ob_persistent"), "days", 7.0);
    Goto("rm_day_week");
    const double details = First("ob_calendar_event_details"), top = First("ob_days_top"), bottom = First("ob_days_bottom");
    Set(details, "active_event", First("ob_days"));
    Set(details, "w", 250.0);
    Set(details, "h", 150.0);
    for (const auto& [x, y, width, height] : {std::tuple{1100.0, 680.0, 900, 500}, std::tuple{10.0, 5.0, 1000, 650}}) {
        Set(details, "x", x);
        Set(details, "y", y);
        const double tx = Num(top, "x"), tw = Num(top, "w"), ty = Num(top, "y"), bottomEnd = Num(bottom, "y") + Num(bottom, "h");
        const double sx = width / G("room_width"), sy = height / G("room_height");
        ASSERT_TRUE(Window(width, height));
        EXPECT_NEAR(Num(details, "x"), std::min(std::max(x * sx, tx), tx + tw - 250), 1e-3) << width;
        EXPECT_NEAR(Num(details, "y"), std::min(std::max(y * sy, ty), bottomEnd - 150), 1e-3) << width;
    }
}

// A window below its minimum grows to it on the short side only, about its
// centre: a tall narrow window keeps its height and its middle when a
// larger font raises the minimum.
TEST_F(Layout, AWindowBelowItsMinimumGrowsOnlyOnItsShortSide) {
    SDL_Window* window = kvplatform::MainWindow_Sdl();
    const auto minimum = [&] {
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        return int(std::floor(5 * R(h.CallBuiltin("string_height", {"M"}))));
    };
    Font(10);
    const int small = minimum();
    h.CallScript("sc_rm_login_arrange_objects");  // the smaller font's minimum
    SDL_SetWindowPosition(window, 500, 200);
    ASSERT_TRUE(Window(small, 600));
    h.CallScript("sc_rm_login_arrange_objects");
    int x0 = 0, y0 = 0, mw = 0, mh = 0;
    SDL_GetWindowPosition(window, &x0, &y0);
    SDL_GetWindowMinimumSize(window, &mw, &mh);
    EXPECT_EQ(mw, small);
    Font(16);
    const int large = minimum();
    ASSERT_GT(large, small);
    h.CallScript("sc_rm_login_arrange_objects");
    int w = 0, hh = 0, x = 0, y = 0;
    SDL_GetWindowSize(window, &w, &hh);
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(w, large);
    EXPECT_EQ(hh, 600);
    EXPECT_EQ(y, y0);
    EXPECT_NEAR(x + w / 2.0, x0 + small / 2.0, 1);
    SDL_GetWindowMinimumSize(window, &mw, &mh);
    EXPECT_EQ(mw, large);
}

// The day/week titles: a week across two months names the end month in
// full, a week in one month names it once, a day is weekday, month, day
// (each with its year when the header has room for it).
TEST_F(Layout, DayAndWeekTitles) {
    struct Case {
        double days;
        int year, month, day;
        const char* title;
    };
    const Case cases[] = {{7, 2024, 1, 31, "Jan 29 - February 4"}, {7, 2024, 2, 7, "Feb 5 - 11"}, {1, 2024, 2, 5, "Mon, Feb 5"}};
    for (const Case& c : cases) {
        Set(First("ob_persistent"), "days", c.days);
        Set(First("ob_persistent"), "view_date", h.CallBuiltin("date_create_datetime", {c.year, c.month, c.day, 0, 0, 0}));
        Goto("rm_day_week");
        const double days = First("ob_days");
        CInstance* inst = CInstance::Find(int(days));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 10);
        // Where the header has room the year follows.
        const std::string title = Var(days, "days_title").Text();
        EXPECT_TRUE(title == c.title || title == std::string(c.title) + ", " + std::to_string(c.year)) << title;
    }
}

}  // namespace
