// A teacher's whole path through the `tavrin` program, with real X input
// (xdotool) in an X server of its own, the date pinned (faketime) to
// Monday 2 March 2026: register offline, make a course of three
// assignments, add an event from the month view, page the month, week and
// year views, open and close every menu of the menu bar, turn dark mode
// on, quit by closing the window, start again and sign in: the course, the
// event, dark mode and the side panel's rows in their places come back.
// Every place pressed is the one the program lays out (walked first in
// this process, on the same date and at the same window size) and shows
// ink before it is pressed; the save area's files and the window's pixels
// are checked at each step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/in_process_walk.h"
#include "tests/app/window_pixels.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"
#include "tests/support/x_close_window.h"

namespace {

using apptest::Changed;
using apptest::DrivenWindow;
using apptest::InkShare;
using apptest::Pixels;
using apptest::Rect;
using apptest::WaitFor;
using kvtest::OwnedValue;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

constexpr const char* kUser = "ann@school.org";
constexpr const char* kPassword = "secret";
constexpr const char* kCourse = "Biology";
constexpr const char* kItems[3] = {"Cells", "Genes", "Plants"};
constexpr const char* kEvent = "Field trip";
constexpr const char* kStart = "2026-03-02 08:00:00";  // a Monday: the month's grid starts on Sunday 1 March

// Where the program puts what the test presses, in window coordinates of
// a 1280 x 800 window, each read in the state it is pressed in.
struct Places {
    std::map<std::string, Rect> login;                  // ob_login's controls
    Rect addCourse;                                     // the side panel's "Add Course Template"
    Rect panelBlank;                                    // a bare stretch of the side panel
    std::vector<Rect> panelRows;                        // its rows once the course is made
    std::vector<Rect> editorTabs;                       // the course editor's (Edit first)
    Rect courseName, insert, editorOk;                  // its name field, "Insert assignment", OK
    Rect grid;                                          // the month's 7 x 6 days
    std::map<std::string, std::vector<Rect>> viewTabs;  // per room: Day, Week, Month, Year
    std::map<std::string, std::pair<Rect, Rect>> arrows;  // per room: back, forward
    std::vector<Rect> weekEdges;                        // the week's day boundaries, 3 pixels wide, below its top
    int accent = 0;                                     // the accent colour (0xBBGGRR)
    Rect year;                                          // the year view
    std::vector<Rect> titles;                           // the menu bar's title cells
    std::vector<Rect> drops;                            // each menu's drawn rows, all together
    Rect preferences, switchUsers;                      // Tools' "Preferences" and File's "Switch Users" rows
    std::map<std::string, Rect> relogin;                // ob_login's controls with the account known
    Rect ownCalendar;                                   // the dashboard panel's first row, the teacher's calendar
    Rect darkMode, preferencesOk;                       // in the preferences window
};

Rect Cell(const Rect& grid, int i) {
    return {grid.x + grid.w * (i % 7) / 7, grid.y + grid.h * (i / 7) / 6, grid.w / 7, grid.h / 6};
}

// The path walked in this process, reading every place on the way.
std::optional<Places> Measure() {
    apptest::InProcessWalk r;
    if (!r.Begin()) return std::nullopt;
    Places p;
    const double login = r.First("ob_login");
    const auto control = [&](const char* name) {
        const double id = R(r.Var(login, name));
        p.login[name] = r.Of(id);
        return id;
    };
    r.Type(control("username_id"), kUser);
    r.Type(control("password_id"), kPassword);
    control("login_id");
    r.Click(r.Of(control("new_id")));
    r.Type(control("first_name_id"), "Ann");
    r.Type(control("password_repeat_id"), kPassword);
    r.Click(r.Of(control("create_id")));
    r.Click(r.Of(control("finish_id")));
    const auto enter = [&](const char* room, const char* object) {
        const bool in = r.StepUntil(200, [&] { return r.h.RoomName() == room && r.First(object) >= 0; });
        if (!in) ADD_FAILURE() << "expected " << room << ", in " << r.h.RoomName();
        r.h.StepFrames(20);
        return in;
    };
    // A view picker's tabs, laid out as it draws them.
    const auto tabs = [&](double picker) {
        std::vector<Rect> out;
        const OwnedValue menu = r.Var(picker, "menu");
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_button")});
        double x = r.Num(picker, "x");
        for (int i = 0; i < r.Length(menu); ++i) {
            const double w = R(r.h.CallBuiltin("string_width", {r.At(menu, i)})) + r.Num(picker, "gap");
            out.push_back({int(x), int(r.Num(picker, "y")), int(w), int(r.Num(picker, "h"))});
            x += w;
        }
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
        return out;
    };
    const auto arrows = [&](const char* room, double view) {
        p.arrows[room] = {r.Of(r.Num(view, "back_id")), r.Of(r.Num(view, "forward_id"))};
    };
    if (!enter("rm_month", "ob_month")) return std::nullopt;
    const double panel = r.First("ob_calendar_course_selector");
    p.addCourse = r.Of(r.Num(panel, "add_course_id"));
    p.panelBlank = {int(r.Num(panel, "x")) + 10, p.addCourse.y - 160, int(r.Num(panel, "w")) - 20, 40};
    p.grid = r.Of(r.First("ob_month"));
    p.viewTabs["rm_month"] = tabs(r.First("ob_view_picker"));
    arrows("rm_month", r.First("ob_month"));
    {
        const double bar = r.First("ob_toolbar_text");
        const double bx = r.Num(bar, "x"), by = r.Num(bar, "y"), bh = r.Num(bar, "h");
        const OwnedValue menu = r.Var(bar, "menu"), w2 = r.Var(bar, "w2");
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
        double c = bx;
        for (int i = 0, n = r.Length(menu); i < n; ++i) {
            const OwnedValue m = r.At(menu, i);
            const double sw = R(r.h.CallBuiltin("string_width", {r.At(m, 0)}));
            p.titles.push_back({int(c), int(by), int(sw + 20), int(bh)});
            p.drops.push_back({int(c), int(by + bh), int(R(r.At(w2, i))), int(bh) * (r.Length(m) - 1)});
            for (int j = 1, k = r.Length(m); j < k; ++j) {
                const std::string name = r.At(m, j).Text();
                const Rect row{int(c), int(by + bh * j), int(R(r.At(w2, i))), int(bh)};
                if (i == 1 && name == "Preferences") p.preferences = row;
                if (i == 0 && name == "Switch Users") p.switchUsers = row;
            }
            c += sw + 20;
        }
    }
    // The course: its editor on the Edit tab, a name, three assignments, OK.
    r.Click(p.addCourse);
    if (!enter("rm_course_editor", "ob_view_picker")) return std::nullopt;
    p.editorTabs = tabs(r.First("ob_view_picker"));
    r.Click(p.editorTabs[0]);
    if (!enter("rm_course_editor", "ob_course_editor")) return std::nullopt;
    const double side = r.First("ob_view_picker");
    const double nameField = r.Num(side, "course_name_id");
    p.courseName = r.Of(nameField);
    r.Type(nameField, kCourse);
    p.insert = r.Of(r.Num(side, "add_item_button_id"));
    for (const char* item : kItems) {
        r.Click(p.insert);
        r.Put(r.Num(r.First("ob_course_editor"), "active_instance"), item);
    }
    p.editorOk = r.Of(r.Num(r.First("ob_window"), "button_0"));
    r.Click(p.editorOk);
    if (!enter("rm_month", "ob_month")) return std::nullopt;
    {
        const double rows = r.First("ob_calendar_course_selector");
        const double ih = r.Num(rows, "item_height"), gap = r.Num(rows, "section_gap");
        const int views = r.Length(r.Var(rows, "views"));
        const bool back = r.Num(rows, "return_to_dashboard") > 0.5;
        const double top = r.Num(rows, "y") + r.Num(rows, "draw_y_offset") + views * ih + (views > 0 ? gap : 0) +
                           (back ? ih + gap : 0);
        for (int i = 0, n = r.Length(r.Var(rows, "list")); i < n; ++i)
            p.panelRows.push_back({int(r.Num(rows, "x")), int(top + i * ih), int(r.Num(rows, "w")), int(ih)});
    }
    // The event on Thursday 5 March, closed by a press on the bare panel.
    const Rect thursday = Cell(p.grid, 4);
    r.Click({thursday.x, thursday.y + thursday.h / 2, thursday.w, thursday.h / 2});
    r.h.StepFrames(5);
    const double details = r.First("ob_calendar_event_details");
    if (details < 0 || r.Num(details, "open") < 0.5) {
        ADD_FAILURE() << "a press on an empty day opened no event";
        return std::nullopt;
    }
    r.Put(r.Num(details, "title_id"), kEvent);
    r.Click(p.panelBlank);
    r.h.StepFrames(10);
    // Week and year, and back to the month.
    r.Click(p.viewTabs["rm_month"][1]);
    if (!enter("rm_day_week", "ob_days")) return std::nullopt;
    p.viewTabs["rm_day_week"] = tabs(r.First("ob_view_picker"));
    arrows("rm_day_week", r.First("ob_days"));
    {
        // Where the outline of a selected day runs: around a column, over
        // the strip and the hours below it.
        const double strip = r.First("ob_days_top");
        const int days = int(r.Num(r.First("ob_days"), "days"));
        const double x = r.Num(strip, "x"), y = r.Num(strip, "y"), dayW = r.Num(strip, "day_w");
        for (int i = 0; i <= days; ++i)
            p.weekEdges.push_back({int(x + dayW * i) - 1, int(y) + 2, 3, std::min(300, 790 - int(y))});
        p.accent = int(R(r.h.Global("accent")));
    }
    r.Click(p.viewTabs["rm_day_week"][3]);
    if (!enter("rm_year", "ob_year")) return std::nullopt;
    p.viewTabs["rm_year"] = tabs(r.First("ob_view_picker"));
    p.year = r.Of(r.First("ob_year"));
    r.Click(p.viewTabs["rm_year"][2]);
    if (!enter("rm_month", "ob_month")) return std::nullopt;
    // Tools > Preferences: dark mode, OK.
    r.Click(p.titles[1]);
    r.Click(p.preferences);
    if (!enter("rm_settings", "ob_window")) return std::nullopt;
    const double window = r.First("ob_window");
    p.darkMode = r.Of(r.Num(window, "dark_mode_id"));
    p.preferencesOk = r.Of(r.Num(window, "button_0"));
    r.Click(p.darkMode);
    r.Click(p.preferencesOk);
    if (!enter("rm_month", "ob_month")) return std::nullopt;
    // The login room as a start finds it with the account made: File >
    // Switch Users leads there from the same files.
    r.Click(p.titles[0]);
    r.Click(p.switchUsers);
    if (!enter("rm_login", "ob_login")) return std::nullopt;
    const double known = r.First("ob_login");
    for (const char* name : {"username_id", "password_id", "login_id"}) p.relogin[name] = r.Of(R(r.Var(known, name)));
    r.Type(R(r.Var(known, "username_id")), kUser);
    r.Type(R(r.Var(known, "password_id")), kPassword);
    r.Click(p.relogin["login_id"]);
    if (!enter("rm_dashboard", "ob_calendar_course_selector")) return std::nullopt;
    {
        const double dash = r.First("ob_calendar_course_selector");
        const double ih = r.Num(dash, "item_height"), gap = r.Num(dash, "section_gap");
        const int views = r.Length(r.Var(dash, "views"));
        const double top = r.Num(dash, "y") + r.Num(dash, "draw_y_offset") + views * ih + (views > 0 ? gap : 0);
        p.ownCalendar = {int(r.Num(dash, "x")), int(top), int(r.Num(dash, "w")), int(ih)};
    }
    r.Click(p.ownCalendar);
    if (!enter("rm_month", "ob_month")) return std::nullopt;
    EXPECT_EQ(r.h.Finish(), 0);
    return p;
}

// Something is drawn in `r`: its pixels are not all of one colour, nor all
// of the colour just above it.
bool Drawn(const std::string& shot, const apptest::WindowInfo& w, const Rect& r) {
    const std::string out = Pixels(shot, w,
                                   "box = img.crop((wx + a[0], wy + a[1], wx + a[0] + a[2], wy + a[1] + a[3]))\n"
                                   "px = list(box.getdata())\n"
                                   "def share(ref):\n"
                                   "    return sum(max(abs(p[i] - ref[i]) for i in range(3)) > 8 for p in px) / len(px)\n"
                                   "above = img.getpixel((wx + a[0] + a[2] // 2, wy + max(0, a[1] - 3)))\n"
                                   "print(int(share(px[0]) > 0.02 or share(above) > 0.3))\n",
                                   {r.x, r.y, r.w, r.h});
    return out == "1";
}

// The mean brightness (0-255) of `r`.
double Brightness(const std::string& shot, const apptest::WindowInfo& w, const Rect& r) {
    const std::string out = Pixels(shot, w,
                                   "from PIL import ImageStat\n"
                                   "box = img.crop((wx + a[0], wy + a[1], wx + a[0] + a[2], wy + a[1] + a[3]))\n"
                                   "print(ImageStat.Stat(box.convert('L')).mean[0])\n",
                                   {r.x, r.y, r.w, r.h});
    return out.empty() ? -1 : std::stod(out);
}

// The share of the pixels of `r` whose ink differs between two
// screenshots, ink being what stands off the colour at (refX, refY) of the
// same screenshot: the same text and marks in another palette read alike.
double InkChanged(const std::string& a, const std::string& b, const apptest::WindowInfo& w, const Rect& r, int refX,
                  int refY) {
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image\n"
        "wx, wy, x, y, w, h, rx, ry = map(int, sys.argv[3:11])\n"
        "def ink(path):\n"
        "    img = Image.open(path).convert('RGB')\n"
        "    ref = img.getpixel((wx + rx, wy + ry))\n"
        "    box = img.crop((wx + x, wy + y, wx + x + w, wy + y + h))\n"
        "    return [max(abs(p[i] - ref[i]) for i in range(3)) > 40 for p in box.getdata()]\n"
        "ia, ib = ink(sys.argv[1]), ink(sys.argv[2])\n"
        "print(sum(p != q for p, q in zip(ia, ib)) / max(1, len(ia)))\n",
        "", {a, b, std::to_string(w.x), std::to_string(w.y), std::to_string(r.x), std::to_string(r.y),
             std::to_string(r.w), std::to_string(r.h), std::to_string(refX), std::to_string(refY)});
    return out.empty() ? 1 : std::stod(out);
}

// The share of the pixels of `r` within 8 of `colour` (0xBBGGRR).
double ColourShare(const std::string& shot, const apptest::WindowInfo& w, const Rect& r, int colour) {
    const std::string out = Pixels(shot, w,
                                   "ref = (a[4] & 255, (a[4] >> 8) & 255, (a[4] >> 16) & 255)\n"
                                   "box = img.crop((wx + a[0], wy + a[1], wx + a[0] + a[2], wy + a[1] + a[3]))\n"
                                   "px = list(box.getdata())\n"
                                   "print(sum(max(abs(p[i] - ref[i]) for i in range(3)) <= 8 for p in px) / len(px))\n",
                                   {r.x, r.y, r.w, r.h, colour});
    return out.empty() ? 0 : std::stod(out);
}

// The text of every file in `folder`, one after another.
std::string FilesText(const std::string& folder) {
    std::string all;
    std::error_code error;
    for (const auto& f : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

class UserPath {
public:
    UserPath(apptest::TavrinXvfb& t, const apptest::WindowInfo& info, const std::string& stem)
        : w(t, info, stem) {}

    // A press on `r` once a screenshot shows something drawn there (for at
    // most 20 s).
    void PressDrawn(const char* what, const Rect& r) {
        const std::string shot = apptest::TempPath("user_path_press_" + std::to_string(getpid())) + ".png";
        bool drawn = false;
        for (int i = 0; i < 40 && !drawn; ++i) {
            if (i > 0) usleep(500000);
            drawn = w.tavrin.Screenshot(shot) && Drawn(shot, w.info, r);
        }
        ASSERT_TRUE(drawn) << "nothing drawn at " << what << " (" << r.x << ", " << r.y << ", " << r.w << " x "
                           << r.h << "): " << shot;
        std::remove(shot.c_str());
        w.Press(r);
    }
    // The wheel turned once over `r` (4: up, 5: down).
    void Wheel(const Rect& r, int button) {
        ASSERT_EQ(w.tavrin.X("xdotool mousemove --window " + w.info.id + " " + std::to_string(r.cx()) + " " +
                             std::to_string(r.cy()) + " click " + std::to_string(button))
                      .status,
                  0);
        usleep(500000);
    }

    DrivenWindow w;
    const Rect whole{0, 0, 1280, 800};
};

TEST(TavrinUserPathXvfb, ATeacherMakesACourseAndAnEventPagesTheViewsAndFindsThemAgainAfterARestart) {
    const std::optional<Places> measured = Measure();
    ASSERT_TRUE(measured);
    const Places& p = *measured;
    ASSERT_EQ(p.viewTabs.at("rm_month").size(), 4u) << "Day, Week, Month and Year";
    ASSERT_GE(p.titles.size(), 3u);

    apptest::TavrinXvfbOptions options;
    options.fakeTime = std::string("@") + kStart;
    options.dataHome = true;
    apptest::TavrinXvfb tavrin;
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> info = tavrin.Window();
    ASSERT_TRUE(info) << tavrin.Output();
    ASSERT_EQ(info->width, 1280);
    ASSERT_EQ(info->height, 800);
    const std::string stem = apptest::TempPath("user_path_" + std::to_string(getpid()));
    UserPath u(tavrin, *info, stem);
    DrivenWindow& w = u.w;
    const std::string folder = tavrin.SaveArea() + kUser + "/";

    // Register offline: a local teacher account.
    std::map<std::string, Rect> at = p.login;
    u.PressDrawn("the email field", at["username_id"]);
    w.Type(kUser);
    w.Key("Tab");
    w.Type(kPassword);
    u.PressDrawn("Register", at["new_id"]);
    w.Type("Ann");
    w.Key("Tab Tab");
    w.Type(kPassword);
    u.PressDrawn("Create", at["create_id"]);
    u.PressDrawn("Finish", at["finish_id"]);
    ASSERT_TRUE(WaitFor(folder + "account.info", 90)) << tavrin.Output();

    // The month view: March 2026, no course yet.
    const std::string month = w.Settled("month", u.whole);
    const auto band = [&](int day) {  // the first item row of a day of the month's grid
        const Rect c = Cell(p.grid, day);
        return Rect{c.x + 4, c.y + 18, c.w - 8, 16};
    };

    // Every menu opens on its title and closes on it again, nothing chosen.
    const Rect content{400, 300, 400, 300};
    for (size_t i = 0; i < p.titles.size(); ++i) {
        u.PressDrawn(("menu title " + std::to_string(i)).c_str(), p.titles[i]);
        const std::string open = w.Settled("menu_open", p.drops[i]);
        EXPECT_GT(Changed(month, open, w.info, p.drops[i]), 0.05) << "menu " << i << " did not open: " << open;
        EXPECT_LT(Changed(month, open, w.info, content), 0.01) << "menu " << i << " opened a window: " << open;
        w.Press(p.titles[i]);
        // The pointer back where it was for the month's picture (a title
        // under it is lit).
        const Rect& rest = at["finish_id"];
        ASSERT_EQ(tavrin.X("xdotool mousemove --window " + w.info.id + " " + std::to_string(rest.cx()) + " " +
                           std::to_string(rest.cy()))
                      .status,
                  0);
        const std::string shut = w.Settled("menu_closed", u.whole);
        EXPECT_LT(Changed(month, shut, w.info, u.whole), 0.002) << "menu " << i << " left a change: " << shut;
    }
    EXPECT_EQ(w.Windows(), 1);

    // A course of three assignments, one a school day from today.
    u.PressDrawn("Add Course Template", p.addCourse);
    u.PressDrawn("the Edit tab", p.editorTabs[0]);
    u.PressDrawn("the course name", p.courseName);
    w.Type(kCourse);
    for (const char* item : kItems) {
        u.PressDrawn("Insert assignment", p.insert);
        w.Key("ctrl+a");
        w.Type(item);
    }
    u.PressDrawn("OK", p.editorOk);
    const std::string course = w.Settled("month_course", u.whole, 90);
    for (int day = 0; day < 7; ++day)
        if (day >= 1 && day <= 3)
            EXPECT_GT(Changed(month, course, w.info, band(day)), 0.3) << "no assignment drawn on day " << day << ": "
                                                                      << course;
        else
            EXPECT_LT(Changed(month, course, w.info, band(day)), 0.01) << "something drawn on day " << day << ": "
                                                                       << course;
    {
        const std::string files = FilesText(folder);
        EXPECT_NE(files.find(kCourse), std::string::npos) << "the course is in no file of " << folder;
        for (const char* item : kItems)
            EXPECT_NE(files.find(item), std::string::npos) << item << " is in no file of " << folder;
    }

    // An event from the month view: a press on empty Thursday, its title
    // typed, the editor closed by a press on the bare side panel.
    const Rect thursday = Cell(p.grid, 4);
    const Rect empty{thursday.x + 4, thursday.y + thursday.h / 2, thursday.w - 8, thursday.h / 2 - 4};
    EXPECT_LT(InkShare(course, w.info, empty, empty.x, empty.y), 0.01) << "Thursday is not empty: " << course;
    w.Press(empty);
    w.Type(kEvent);
    const std::string editing = w.Settled("event_editing", u.whole);
    EXPECT_GT(Changed(course, editing, w.info, band(4)), 0.3) << "no event drawn on Thursday: " << editing;
    EXPECT_LT(InkShare(editing, w.info, p.panelBlank, p.panelBlank.x, p.panelBlank.y), 0.01)
        << "the panel is not bare there: " << editing;
    w.Press(p.panelBlank);
    const std::string event = w.Settled("month_event", u.whole);
    EXPECT_GT(Changed(course, event, w.info, band(4)), 0.3) << "the event went with its editor: " << event;
    EXPECT_LT(Changed(course, event, w.info, Rect{thursday.x, thursday.y + 40, thursday.w, 300}), 0.01)
        << "the editor stayed open: " << event;
    EXPECT_NE(FilesText(folder).find(kEvent), std::string::npos) << "the event is in no file of " << folder;

    // Paging: each view forth and back shows another page, then the same.
    const auto page = [&](const char* room, const Rect& body, const auto& forth, const auto& back) {
        const std::string here = w.Settled(std::string(room) + "_here", u.whole, 90);
        forth();
        const std::string next = w.Settled(std::string(room) + "_next", u.whole);
        EXPECT_GT(Changed(here, next, w.info, body), 0.005) << room << " did not page: " << next;
        back();
        const std::string again = w.Settled(std::string(room) + "_again", u.whole);
        EXPECT_LT(Changed(here, again, w.info, body), 0.002) << room << " did not page back: " << again;
    };
    const Rect monthBody{p.grid.x, 0, p.grid.w, 800};
    page("rm_month", monthBody, [&] { u.PressDrawn("the month's forward arrow", p.arrows.at("rm_month").second); },
         [&] { u.PressDrawn("the month's back arrow", p.arrows.at("rm_month").first); });
    u.PressDrawn("the Week tab", p.viewTabs.at("rm_month")[1]);
    // The week opens with its selected day outlined for a number of steps;
    // paging ends the outline, so the page is first shown once it is gone.
    {
        const std::string shot = stem + "_week_outline.png";
        const auto outlined = [&] {
            for (const Rect& edge : p.weekEdges)
                if (ColourShare(shot, w.info, edge, p.accent) > 0.9) return true;
            return false;
        };
        bool gone = false;
        for (int i = 0; i < 120 && !gone; ++i) {
            if (i > 0) usleep(250000);
            gone = w.tavrin.Screenshot(shot) && !outlined();
        }
        EXPECT_TRUE(gone) << "the week's selected day stayed outlined: " << shot;
        if (gone) std::remove(shot.c_str());
    }
    page("rm_day_week", monthBody,
         [&] { u.PressDrawn("the week's forward arrow", p.arrows.at("rm_day_week").second); },
         [&] { u.PressDrawn("the week's back arrow", p.arrows.at("rm_day_week").first); });
    u.PressDrawn("the Year tab", p.viewTabs.at("rm_day_week")[3]);
    page("rm_year", monthBody, [&] { u.Wheel(p.year, 5); }, [&] { u.Wheel(p.year, 4); });
    u.PressDrawn("the Month tab", p.viewTabs.at("rm_year")[2]);
    const std::string back = w.Settled("month_back", u.whole, 90);
    EXPECT_LT(Changed(event, back, w.info, p.grid), 0.002) << "the month came back otherwise: " << back;

    // Tools > Preferences: dark mode, OK.
    u.PressDrawn("Tools", p.titles[1]);
    u.PressDrawn("Preferences", p.preferences);
    u.PressDrawn("Dark mode", p.darkMode);
    u.PressDrawn("the preferences' OK", p.preferencesOk);
    const std::string dark = w.Settled("month_dark", u.whole, 90);
    const Rect emptyDays{Cell(p.grid, 8).x + 4, Cell(p.grid, 8).y + 20, 4 * p.grid.w / 7 - 8, p.grid.h / 6 - 24};
    EXPECT_GT(Brightness(back, w.info, emptyDays), 200);
    EXPECT_LT(Brightness(dark, w.info, emptyDays), 100) << "dark mode did not show: " << dark;
    // The side panel's rows stay in their places whatever the palette.
    const int blankX = p.panelBlank.x, blankY = p.panelBlank.y;
    ASSERT_EQ(p.panelRows.size(), 4u) << "No School Events, Notes, Chores and the course";
    for (size_t i = 0; i < p.panelRows.size(); ++i)
        EXPECT_LT(InkChanged(back, dark, w.info, p.panelRows[i], blankX, blankY), 0.02)
            << "the side panel's row " << i << " changed with the palette: " << back << " " << dark;
    ASSERT_TRUE(WaitFor(folder + "preferences.info", 10));

    // Quit: the window closed as a user closes it.
    ASSERT_TRUE(apptest::CloseWindow(tavrin, w.info));
    EXPECT_EQ(tavrin.WaitExit(), std::optional<int>(0)) << tavrin.Output();
    for (const char* file : {"account.info", "calendar.events", "preferences.info", "view.info"})
        EXPECT_TRUE(std::filesystem::exists(folder + file)) << file;

    // Again: the same folders, a sign-in, the month as it was left.
    apptest::TavrinXvfbOptions again = options;
    again.root = tavrin.Root();
    apptest::TavrinXvfb second;
    ASSERT_TRUE(second.Start(again)) << second.Output();
    ASSERT_TRUE(second.WaitForLine("Entering main loop.")) << second.Output();
    const std::optional<apptest::WindowInfo> info2 = second.Window();
    ASSERT_TRUE(info2) << second.Output();
    UserPath v(second, *info2, stem + "_again");
    const std::string login2 = v.w.Settled("login", v.whole);
    EXPECT_LT(Brightness(login2, v.w.info, Rect{0, 0, 1280, 200}), 100) << "the login room is not dark: " << login2;
    std::map<std::string, Rect> known = p.relogin;
    v.PressDrawn("the email field", known["username_id"]);
    v.w.Type(kUser);
    v.PressDrawn("the password field", known["password_id"]);
    v.w.Type(kPassword);
    v.PressDrawn("Login", known["login_id"]);
    // A teacher's sign-in opens the dashboard; the panel's first row is
    // her own calendar.
    v.PressDrawn("the teacher's calendar", p.ownCalendar);
    const std::string restored = v.w.Settled("month", v.whole, 90);
    EXPECT_LT(Brightness(restored, v.w.info, emptyDays), 100) << "dark mode was lost: " << restored;
    EXPECT_LT(Changed(dark, restored, v.w.info, p.grid), 0.01) << "the month is not as it was left: " << restored;
    for (size_t i = 0; i < p.panelRows.size(); ++i)
        EXPECT_LT(InkChanged(back, restored, v.w.info, p.panelRows[i], blankX, blankY), 0.02)
            << "the side panel's row " << i << " came back otherwise: " << restored;
    for (int day : {1, 2, 3, 4})
        EXPECT_LT(Changed(dark, restored, v.w.info, band(day)), 0.01) << "day " << day << " lost its item";
    if (!::testing::Test::HasFailure()) {
        w.Clean();
        v.w.Clean();
    }
    second.Stop();
}

}  // namespace
