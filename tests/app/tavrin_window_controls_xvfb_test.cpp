// What a teacher sees in the `tavrin` program's window is what he clicks:
// in an X server of its own, with the date pinned (faketime) and real X
// input (xdotool), a teacher registers offline and, in the month view, the
// side panel's "Add Course Template" and "Add Private Calendar" show ink in
// their rectangles, no header control lies under the menu bar and nothing
// of the icon toolbar under a title; a press on "File" or "Tools" only
// opens its menu (no print dialog, no Preferences), the row under the
// pointer is lit where it is drawn, "Print (coming soon)" leaves the menu
// open, every menu closes on its title, and in the dashboard "Add Student"
// shows. The
// positions are those the program lays out, read in this process at the
// same window size: nothing hard-coded, so another face or size moves them.
//
// The walk's cases, one for each account (a teacher's, a student's), font
// size (10, 13, 16), palette and window size, go through the rooms and
// pop-ups and check every control the room's layout placed against the
// frame the program drew (see "The window walk").
//
// The same run takes the README's screenshots (login, course editor, month
// view with the course) and checks them against docs/screenshots/; with
// TAVRIN_WRITE_SCREENSHOTS=1 in the environment it writes them there.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_panels.h"
#include "platform/main_window.h"
#include "tests/app/in_process_walk.h"
#include "tests/app/pointer_events.h"
#include "tests/app/window_pixels.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/python_oracle.h"
#include "tests/support/sdl_event_support.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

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
constexpr const char* kStudent = "kim@school.org";
constexpr const char* kStudentName = "Kim Tran";

// Where the program puts what the test looks at and presses, in window
// coordinates of a 1280 x 800 window.
struct Places {
    std::map<std::string, Rect> login;       // ob_login's controls
    Rect addCourse, addCalendar;             // the month room's side panel
    Rect back;                               // its "Return to dashboard" entry
    Rect addStudent;                         // the dashboard's
    Rect iconBar;                            // ob_toolbar_icons: x, y, room width, h
    int menuBarBottom = 0;                   // ob_toolbar_text: y + h
    std::vector<Rect> titles;                // the menu bar's title cells
    std::vector<std::vector<Rect>> entries;  // each menu's drawn rows
    std::vector<std::vector<std::string>> menus;
    std::vector<std::pair<std::string, Rect>> header;  // the month header's controls
    Rect editTab;                                      // the course editor's "Edit" tab
    Rect courseName;                                   // its name field
    Rect save;                                         // the course editor's Save
    std::vector<std::pair<std::string, Rect>> icons;   // the icon toolbar's slots
};

// The register path walked in this process, reading every place on the way.
std::optional<Places> Measure() {
    apptest::InProcessWalk r;
    if (!r.Begin()) return std::nullopt;
    Places p;
    const double login = r.First("ob_login");
    // Each control where it stands when it is clicked.
    const auto control = [&](const char* name) {
        const double id = R(r.Var(login, name));
        p.login[name] = r.Of(id);
        return id;
    };
    r.Type(control("username_id"), kUser);
    r.Type(control("password_id"), kPassword);
    r.Click(r.Of(control("new_id")));
    r.Type(control("first_name_id"), "Ann");
    r.Type(control("password_repeat_id"), kPassword);
    r.Click(r.Of(control("create_id")));
    r.Click(r.Of(control("finish_id")));
    if (!r.StepUntil(200, [&] { return r.h.RoomName() == "rm_month"; })) {
        ADD_FAILURE() << "the new account opened " << r.h.RoomName();
        return std::nullopt;
    }
    r.h.StepFrames(10);
    const double panel = r.First("ob_calendar_course_selector");
    p.addCourse = r.Of(r.Num(panel, "add_course_id"));
    p.addCalendar = r.Of(r.Num(panel, "add_calendar_id"));
    {
        const double ih = r.Num(panel, "item_height"), gap = r.Num(panel, "section_gap");
        const int views = r.Length(r.Var(panel, "views"));
        const double top = r.Num(panel, "y") + r.Num(panel, "draw_y_offset") + views * ih + (views > 0 ? gap : 0);
        p.back = {int(r.Num(panel, "x")), int(top), int(r.Num(panel, "w")), int(ih)};
    }
    const double icons = r.First("ob_toolbar_icons");
    p.iconBar = {int(r.Num(icons, "x")), int(r.Num(icons, "y")), 1280, int(r.Num(icons, "h"))};
    {
        const double ix = r.Num(icons, "x"), iy = r.Num(icons, "y"), iw = r.Num(icons, "w"), is = r.Num(icons, "h");
        const OwnedValue names = r.Var(icons, "menu_name"), at = r.Var(icons, "menu_x");
        for (int i = 0, n = r.Length(names); i < n; ++i) {
            const double m = R(r.At(at, i));
            const double left = m > 0 ? ix + (is + 10) * (m - 1) : ix + iw - (is + 10) * -m;
            p.icons.emplace_back(r.At(names, i).Text(), Rect{int(left), int(iy), int(is), int(is)});
        }
    }
    const double bar = r.First("ob_toolbar_text");
    const double bx = r.Num(bar, "x"), by = r.Num(bar, "y"), bh = r.Num(bar, "h");
    p.menuBarBottom = int(by + bh);
    const OwnedValue menu = r.Var(bar, "menu"), w2 = r.Var(bar, "w2");
    r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
    double c = bx;
    for (int i = 0, n = r.Length(menu); i < n; ++i) {
        const OwnedValue m = r.At(menu, i);
        const double sw = R(r.h.CallBuiltin("string_width", {r.At(m, 0)}));
        p.titles.push_back({int(c), int(by), int(sw + 20), int(bh)});
        std::vector<Rect> rows;
        std::vector<std::string> names;
        for (int j = 1, k = r.Length(m); j < k; ++j) {
            rows.push_back({int(c), int(by + bh * j), int(R(r.At(w2, i))), int(bh)});
            names.push_back(r.At(m, j).Text());
        }
        p.entries.push_back(rows);
        p.menus.push_back(names);
        c += sw + 20;
    }
    const double month = r.First("ob_month");
    for (const char* name : {"today_id", "back_id", "forward_id"})
        if (r.Has(month, name)) p.header.emplace_back(name, r.Of(r.Num(month, name)));
    p.header.emplace_back("side panel menu", r.Of(r.Num(panel, "menu_id")));
    p.header.emplace_back("view picker", r.Of(r.First("ob_view_picker")));
    p.header.emplace_back("account selector", r.Of(r.First("ob_account_selector")));
    // A new course: the course editor, saved at once.
    r.Click(p.addCourse);
    if (!r.StepUntil(200, [&] { return r.h.RoomName() == "rm_course_editor" && r.First("ob_view_picker") >= 0; })) {
        ADD_FAILURE() << "Add Course Template opened " << r.h.RoomName();
        return std::nullopt;
    }
    r.h.StepFrames(30);
    {
        const double picker = r.First("ob_view_picker");
        const OwnedValue tabs = r.Var(picker, "menu");
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_button")});
        const OwnedValue edit = r.At(tabs, 0);
        p.editTab = {int(r.Num(picker, "x")), int(r.Num(picker, "y")),
                     int(R(r.h.CallBuiltin("string_width", {edit})) + r.Num(picker, "gap")), int(r.Num(picker, "h"))};
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
        if (edit.Text() != "Edit") {
            ADD_FAILURE() << "the first tab is " << edit.Text();
            return std::nullopt;
        }
    }
    r.Click(p.editTab);
    if (!r.StepUntil(60, [&] { return r.First("ob_course_editor") >= 0; })) {
        ADD_FAILURE() << "the Edit tab did not open";
        return std::nullopt;
    }
    r.h.StepFrames(10);
    const double nameField = r.Num(r.First("ob_view_picker"), "course_name_id");
    if (!r.Has(nameField, "text_actual")) {
        ADD_FAILURE() << "the course editor opened without its name field";
        return std::nullopt;
    }
    p.courseName = r.Of(nameField);
    r.Type(nameField, kCourse);
    p.save = r.Of(r.Num(r.First("ob_window"), "button_0"));
    r.Click(p.save);
    if (!r.StepUntil(200, [&] { return r.h.RoomName() == "rm_month"; })) {
        ADD_FAILURE() << "Save opened " << r.h.RoomName();
        return std::nullopt;
    }
    // The dashboard, through the panel's way back.
    r.Click(p.back);
    if (!r.StepUntil(200, [&] { return r.h.RoomName() == "rm_dashboard"; })) {
        ADD_FAILURE() << "the way back opened " << r.h.RoomName();
        return std::nullopt;
    }
    r.h.StepFrames(10);
    p.addStudent = r.Of(r.Num(r.First("ob_calendar_course_selector"), "add_student_id"));
    EXPECT_EQ(r.h.Finish(), 0);
    return p;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A percentage of the pixels of `r` in the frame `shot` that lie outside
// `skip`: `measure`, a Python expression over their list `px`, 0 to 1.
int ShareBeside(const std::string& shot, const Rect& r, const Rect& skip, const std::string& measure) {
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
        "img = Image.open(sys.argv[1]).convert('RGB')\nx, y, w, h, X, Y, W, H = map(int, sys.argv[2:])\n"
        "px = [img.getpixel((u, v)) for v in range(y, y + h) for u in range(x, x + w)\n"
        "      if not (X <= u < X + W and Y <= v < Y + H)]\n"
        "print(round(100 * (" +
            measure + ")) if px else 0)\n",
        "",
        {shot, std::to_string(r.x), std::to_string(r.y), std::to_string(r.w), std::to_string(r.h),
         std::to_string(skip.x), std::to_string(skip.y), std::to_string(skip.w), std::to_string(skip.h)});
    return out.empty() ? 0 : std::stoi(out);
}

// The share (0 to 1) of the pixels of `r` in the frame `shot` that are
// off the rectangle's commonest colour, or, with `colour` given, near it.
double Share(const std::string& shot, const Rect& r, int colour = -1) {
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
        "img = Image.open(sys.argv[1]).convert('RGB')\nx, y, w, h, c = map(int, sys.argv[2:7])\n"
        "px = [img.getpixel((u, v)) for v in range(y, y + h) for u in range(x, x + w)]\n"
        "q = (c & 255, (c >> 8) & 255, (c >> 16) & 255)\n"
        "n = sum(max(abs(p[k] - q[k]) for k in range(3)) <= 8 for p in px) if c >= 0 else"
        " len(px) - Counter(px).most_common(1)[0][1]\n"
        "print(n / len(px) if px else 0)\n",
        "",
        {shot, std::to_string(r.x), std::to_string(r.y), std::to_string(std::max(1, r.w)),
         std::to_string(std::max(1, r.h)), std::to_string(colour)});
    return out.empty() ? 1 : std::stod(out);
}

// The README's screenshot `name`: written to docs/screenshots/ when asked,
// otherwise compared with the one there (at most 3% of the pixels off).
void ReadmeShot(const std::string& shot, const apptest::WindowInfo& w, const std::string& name) {
    const std::string committed = std::string(KV_SOURCE_DIR) + "/docs/screenshots/" + name + ".png";
    const char* write = std::getenv("TAVRIN_WRITE_SCREENSHOTS");
    const std::string crop =
        "import sys\nfrom PIL import Image\n"
        "x, y, w, h = map(int, sys.argv[2:6])\n"
        "shot = Image.open(sys.argv[1]).convert('RGB').crop((x, y, x + w, y + h))\n";
    const std::vector<std::string> args = {
        shot, std::to_string(w.x), std::to_string(w.y), std::to_string(w.width), std::to_string(w.height), committed};
    if (write && std::string(write) == "1") {
        std::filesystem::create_directories(std::filesystem::path(committed).parent_path());
        kvtest::Python(crop + "shot.save(sys.argv[6], optimize=True)\nprint('ok')\n", "", args);
        return;
    }
    const std::string out = kvtest::Python(crop +
                                               "from PIL import ImageChops\n"
                                               "ref = Image.open(sys.argv[6]).convert('RGB')\n"
                                               "if ref.size != shot.size:\n    print(1.0)\nelse:\n"
                                               "    d = ImageChops.difference(ref, shot).convert('L')\n"
                                               "    d = d.point(lambda v: 255 if v > 24 else 0)\n"
                                               "    print(d.histogram()[255] / (w * h))\n",
                                           "", args);
    ASSERT_FALSE(out.empty()) << "no " << committed;
    EXPECT_LT(std::stod(out), 0.03) << committed << " is no longer what the program shows (" << shot
                                    << "); TAVRIN_WRITE_SCREENSHOTS=1 writes it again";
}

// ---- The window walk -------------------------------------------------------
//
// A teacher registers through the program's own start-up (a student opens
// his account saved on this machine from the login's ring), sets a font size
// and dark mode in the preferences as a user does (the counter's number and
// a click on the dark-mode box, then OK), and walks the rooms and pop-ups:
// month, week, day and year, the event editor, every preferences page, the
// course editor's tabs (a student's as his teacher lets him add courses)
// and, a teacher's, the dashboard's tabs and add-student. In each, every
// control that the
// room's layout placed and that draws is read from the program and checked
// against the drawn frame: ink in its rectangle, its label as wide as its
// box at most, its rectangle inside the window and below the menu bar, its
// centre on no other control, captions drawn under a curve on no control,
// and a button's label clear of the band round its box (its outline). The
// presses whose effect can be read and undone are made at the drawn
// centres and checked by that effect: the view tabs (the room), the course
// editor's tabs (the chosen tab), the dashboard's tabs (the view shown) and
// each menu title (its menu, and only it, open, then closed again); each
// menu row is lit where it is drawn; About and Account, chosen over the
// account menu's header, open over a picture without that menu; the icon
// toolbar's slots (each a control of its room, its picture the ink) in the
// month: "Sync", "Report bug" and "Help" name themselves, "Settings" and
// "About" open their windows, which their close cross closes; Share/Edit
// of a course row opens the editor over a picture without the pop-up. The
// presses that act are made where a fresh state makes them safe, each
// checked by what that control alone does: every check box of the
// preferences (ticked and back, then Cancel), every text field of the
// register page, the course editor's Edit tab and
// add-student (the keys go to it alone), the event editor's fields, close
// box and "Delete event", "Insert assignment", the course editor's Save,
// the Account window's OK and add-student's Cancel, the about box's "Check
// for updates" (offline, its statement, closed by its Ok), the Generate
// tab's Expand All and Collapse All (the preview in full, then compact);
// every full window opened stands inside the room; each view's paging
// arrows (a page on, its title drawn anew, and back), a day and a month's
// title of the year view (the month at that day) and the month's Today, Generate over an
// item (its question, Yes, the preview's items the course's), the Edit
// tab's scheduling toggles, "Shift all dates" and the delete button
// (asked, and answered with the second button) and, last,
// File > Switch Users (the login, the account on its ring). The
// walk runs in this process, where each frame is stepped and read at once:
// hundreds of presses and frames under an X server of its own, each
// waited for until the screen settles, would take many minutes.

struct Config {
    bool student;
    int fontSize;
    bool dark;
    int w, h;
    std::string Name() const {
        return std::string(student ? "student" : "teacher") + " font " + std::to_string(fontSize) +
               (dark ? " dark " : " light ") + std::to_string(w) + "x" + std::to_string(h);
    }
    // The case's name: the words of Name() joined by "_".
    std::string Id() const {
        std::string id = Name();
        std::replace(id.begin(), id.end(), ' ', '_');
        return id;
    }
};

struct Control {
    std::string name;  // object and label
    Rect r;
    double owner = -4;  // the instance it draws into, or noone
    Rect ownerRect;     // and where that lies
    double id = -4;
    double labelWidth = -1;  // its label's measured width and the room it has
    double labelRoom = 0;
    bool caption = false;  // a caption drawn under a curve, not a control
    bool clipped = false;  // only part of it shows in a scrolled page's band
    int labelColour = -1;  // a button's label colour, and whether it draws an outline
    bool outlined = false;
};

class Walk : public apptest::InProcessWalk {
public:
    explicit Walk(Config c) : config(std::move(c)) {}

    // A small window is made so by a resize of the program's window after
    // the preferences (the walk below): it starts at the full size.
    bool Small() const { return config.w < 1024; }
    bool Start() {
        if (!h.Start()) return false;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), Small() ? 1280 : config.w, Small() ? 800 : config.h);
        // Off the screen's top-left corner, where a user's window stands.
        SDL_SetWindowPosition(kvplatform::MainWindow_Sdl(), 240, 160);
        return h.StepFrames(3) && h.RoomName() == "rm_login";
    }
    std::string Text(double id, const char* name) {
        const OwnedValue v = Var(id, name);
        return R(h.CallBuiltin("is_string", {v})) > 0.5 ? v.Text() : "";
    }
    double Width(double font, const std::string& text) {
        h.CallBuiltin("draw_set_font", {font});
        const double w = R(h.CallBuiltin("string_width", {text}));
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        return w;
    }
    bool Drawn(double id) {
        for (const char* f : {"x", "y", "w", "h"})
            if (!Has(id, f) || R(h.CallBuiltin("is_real", {Var(id, f)})) < 0.5) return false;
        if (R(h.CallBuiltin("variable_instance_get", {id, "visible"})) < 0.5) return false;
        return !(Has(id, "disabled") && R(Var(id, "disabled")) > 0.5);
    }
    // The side panel slid out of a room too narrow for it (its menu button
    // brings it back).
    bool PanelAway() {
        const double panel = First("ob_calendar_course_selector");
        return panel >= 0 && Num(panel, "x") + Num(panel, "w") <= 0;
    }
    // Every control of the room that draws, with its label's fit (not the
    // slid-out panel's, wholly left of the window).
    std::vector<Control> Controls() {
        std::vector<Control> out;
        const bool away = PanelAway();
        for (const char* object : {"ob_button", "ob_text_line", "ob_checkbox", "ob_counter", "ob_dropdown", "ob_info",
                                   "ob_date_picker", "ob_time_picker", "ob_color_picker", "ob_text_list", "ob_path",
                                   "ob_account_selector", "ob_text_multiline"}) {
            const double obj = Object(object);
            for (int i = 0, n = int(R(h.CallBuiltin("instance_number", {obj}))); i < n; ++i) {
                const double id = R(h.CallBuiltin("instance_find", {obj, i}));
                if (!Drawn(id)) continue;
                Control c;
                c.id = id;
                c.r = Of(id);
                if (away && c.r.x + c.r.w <= 0) continue;
                // A picker's field when it is closed; its w and h are its open face's.
                if (Has(id, "w_min") && Has(id, "h_min") && !(Has(id, "mode") && Num(id, "mode") > 0.5)) {
                    c.r.w = int(Num(id, "w_min"));
                    c.r.h = int(Num(id, "h_min"));
                }
                const std::string text = Text(id, "text");
                c.name = std::string(object) + (text.empty() ? "" : " \"" + text + "\"");
                // One drawn clipped to a scrolled page's band shows its part
                // there.
                const double bandTop = Has(id, "clip_top") ? Num(id, "clip_top") : 0,
                             bandBottom = Has(id, "clip_bottom") ? Num(id, "clip_bottom") : 0;
                const auto clip = [&](Rect& part) {
                    if (!(bandTop < bandBottom)) return true;
                    const int y0 = std::max(part.y, int(std::ceil(bandTop))),
                              y1 = std::min(part.y + part.h, int(std::floor(bandBottom)));
                    c.clipped = c.clipped || y0 != part.y || y1 != part.y + part.h;
                    part.y = y0;
                    part.h = y1 - y0;
                    return part.h > 0;
                };
                if (!clip(c.r)) continue;
                if (Has(id, "draw_to_surface")) c.owner = Num(id, "draw_to_surface");
                if (c.owner >= 0 && Drawn(c.owner)) c.ownerRect = Of(c.owner);
                const std::string obj_name = object;
                if (obj_name == "ob_button" && !text.empty() && !(Has(id, "image") && Num(id, "image") > 0.5)) {
                    c.labelWidth = Width(Num(id, "font"), text);
                    c.labelRoom = c.r.w;
                    c.labelColour = int(R(h.CallScript("sc_text_color", {Var(id, "color")})));
                    c.outlined = Num(id, "outline") != -1;
                } else if (obj_name == "ob_checkbox" && !text.empty()) {
                    c.labelWidth = Width(Num(id, "font"), text);
                    c.labelRoom = c.r.w - std::floor(c.r.h + 5);
                }
                out.push_back(c);
                if (obj_name == "ob_path") {
                    // Its captions: start left, middle centred, end right under it.
                    const double font = R(h.Global("font_main"));
                    const int th = int(R(h.CallBuiltin("string_height", {"M"})));
                    const int below = int(Num(id, "y") + Num(id, "h")) + 5;
                    const std::string start = Text(id, "x_axis_start"), middle = Text(id, "x_axis_middle"),
                                      end = Text(id, "x_axis_end");
                    const auto add = [&](const std::string& t, int x) {
                        if (t.empty()) return;
                        Control cap;
                        cap.caption = true;
                        cap.name = "caption \"" + t + "\"";
                        cap.r = {x, below, int(Width(font, t)), th};
                        if (clip(cap.r)) out.push_back(cap);
                    };
                    add(start, c.r.x);
                    add(middle, c.r.x + c.r.w / 2 - int(Width(font, middle)) / 2);
                    add(end, c.r.x + c.r.w - int(Width(font, end)));
                }
            }
        }
        // The icon toolbar's slots, each a square of its bar where its
        // picture is drawn.
        for (const auto& [name, r] : IconSlots()) {
            Control c;
            c.name = "ob_toolbar_icons \"" + name + "\"";
            c.r = r;
            out.push_back(c);
        }
        return out;
    }
    // The icon toolbar's slots where its press and its pictures find them.
    std::vector<std::pair<std::string, Rect>> IconSlots() {
        std::vector<std::pair<std::string, Rect>> out;
        const double bar = First("ob_toolbar_icons");
        if (bar < 0 || R(h.CallBuiltin("is_array", {Var(bar, "menu")})) < 0.5) return out;
        const double x = Num(bar, "x"), y = Num(bar, "y"), w = Num(bar, "w"), s = Num(bar, "h");
        const OwnedValue names = Var(bar, "menu_name"), at = Var(bar, "menu_x");
        for (int i = 0, n = Length(names); i < n; ++i) {
            const double m = R(At(at, i));
            const double left = m > 0 ? x + (s + 10) * (m - 1) : x + w - (s + 10) * -m;
            out.emplace_back(At(names, i).Text(), Rect{int(left), int(y), int(s), int(s)});
        }
        return out;
    }
    int MenuBarBottom() {
        const double bar = First("ob_toolbar_text");
        return bar >= 0 ? int(Num(bar, "y") + Num(bar, "h")) : 0;
    }
    // The menu row `entry` of the menu bar, as the bar lays its menus out.
    std::optional<Rect> MenuRow(const std::string& entry, Rect* title = nullptr) {
        const double bar = First("ob_toolbar_text");
        if (bar < 0) return std::nullopt;
        const double by = Num(bar, "y"), bh = Num(bar, "h");
        const OwnedValue menu = Var(bar, "menu"), w2 = Var(bar, "w2");
        double c = Num(bar, "x");
        for (int i = 0, n = Length(menu); i < n; ++i) {
            const OwnedValue m = At(menu, i);
            const double sw = Width(R(h.Global("font_main")), At(m, 0).Text());
            for (int j = 1, k = Length(m); j < k; ++j)
                if (At(m, j).Text() == entry) {
                    if (title) *title = {int(c), int(by), int(sw + 20), int(bh)};
                    return Rect{int(c), int(by + bh * j), int(R(At(w2, i))), int(bh)};
                }
            c += sw + 20;
        }
        return std::nullopt;
    }
    bool OpenMenuRow(const std::string& entry) {
        Rect title;
        const std::optional<Rect> row = MenuRow(entry, &title);
        if (!row) return false;
        Click(title);
        Click(*row);
        return true;
    }
    // The view picker's tab `label` where it is drawn, tabs side by side.
    std::optional<Rect> Tab(const std::string& label) {
        const double picker = First("ob_view_picker");
        if (picker < 0) return std::nullopt;
        const OwnedValue tabs = Var(picker, "menu");
        double x = Num(picker, "x");
        for (int i = 0, n = Length(tabs); i < n; ++i) {
            const double w = Width(R(h.Global("font_button")), At(tabs, i).Text()) + Num(picker, "gap");
            if (At(tabs, i).Text() == label) return Rect{int(x), int(Num(picker, "y")), int(w), int(Num(picker, "h"))};
            x += w;
        }
        return std::nullopt;
    }
    // The pointer moved to (x, y), and the room drawn there.
    void Hover(int x, int y) {
        SDL_Event e{};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(kvplatform::MainWindow_Sdl());
        e.motion.x = x;
        e.motion.y = y;
        h.Push(e);
        h.StepFrames(5);
    }
    // The wheel turned `steps` notches (up when positive) with the pointer
    // at (x, y).
    void Wheel(int x, int y, int steps) {
        Hover(x, y);
        SDL_Event e{};
        e.wheel.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(kvplatform::MainWindow_Sdl());
        e.wheel.y = steps;
        e.wheel.preciseY = float(steps);
        h.Push(e);
        h.StepFrames(5);
    }
    bool Room(const char* name, int frames = 200) {
        const bool ok = StepUntil(frames, [&] { return h.RoomName() == name; });
        h.StepFrames(20);
        return ok;
    }

    Config config;
};

// The findings in the frame at `shot` for the controls `cs` of a room:
// "room: control: what" each.
std::vector<std::string> Check(const std::string& where, const std::vector<Control>& cs, const std::string& shot,
                               int winW, int winH, int menuBottom) {
    std::vector<std::string> out;
    const auto say = [&](const Control& c, const std::string& what) {
        out.push_back(where + ": " + c.name + " at (" + std::to_string(c.r.x) + ", " + std::to_string(c.r.y) + ", " +
                      std::to_string(c.r.w) + "x" + std::to_string(c.r.h) + "): " + what);
    };
    const auto inside = [](const Rect& r, int x, int y) {
        return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    };
    std::map<double, Rect> byId;
    for (const Control& c : cs) byId[c.id] = c.r;
    for (const Control& c : cs)
        if (c.owner >= 0 && !byId.count(c.owner) && c.ownerRect.w > 0) byId[c.owner] = c.ownerRect;
    // A control drawn into another that does not hold it is scrolled away.
    std::vector<const Control*> shown;
    for (const Control& c : cs) {
        const auto owner = byId.find(c.owner);
        if (c.owner >= 0 && owner != byId.end() && !Overlap(owner->second, c.r)) continue;
        shown.push_back(&c);
    }
    // Ink: the share of the pixels of the rectangle off its commonest colour.
    std::vector<int> args;
    for (const Control* c : shown)
        args.insert(args.end(),
                    {c->r.x, c->r.y, std::max(1, c->r.w), std::max(1, c->r.h), c->labelColour, c->outlined});
    std::vector<std::string> argv = {shot};
    for (int v : args) argv.push_back(std::to_string(v));
    const std::string ink = kvtest::Python(
        "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
        "img = Image.open(sys.argv[1]).convert('RGB')\na = [int(v) for v in sys.argv[2:]]\n"
        "W, H = img.size\n"
        "px = img.load()\n"
        "def label(x, y, colour):\n"
        "    if x < 0 or y < 0 or x >= W or y >= H: return False\n"
        "    p = px[x, y]\n"
        "    q = (colour & 255, (colour >> 8) & 255, (colour >> 16) & 255)\n"
        "    return max(abs(p[k] - q[k]) for k in range(3)) <= 40\n"
        "for i in range(0, len(a), 6):\n"
        "    x, y, w, h, colour, outlined = a[i:i + 6]\n"
        "    x0, y0, x1, y1 = max(0, x), max(0, y), min(W, x + w), min(H, y + h)\n"
        "    if x1 <= x0 or y1 <= y0:\n        print(0, 0)\n        continue\n"
        "    c = Counter(img.crop((x0, y0, x1, y1)).getdata())\n"
        "    # The band round the label's box: with an outline one pixel each\n"
        "    # side of it (the label keeps off the line it is framed by), else\n"
        "    # two pixels round the button.\n"
        "    ring = set()\n"
        "    if colour >= 0:\n"
        "        if outlined:\n"
        "            for u in range(x + 3, x + w - 3): ring |= {(u, y), (u, y + 2), (u, y + h - 3), (u, y + h - 1)}\n"
        "            for v in range(y + 3, y + h - 3): ring |= {(x, v), (x + 2, v), (x + w - 3, v), (x + w - 1, v)}\n"
        "        else:\n"
        "            for d in (1, 2):\n"
        "                for u in range(x, x + w): ring |= {(u, y - d), (u, y + h - 1 + d)}\n"
        "                for v in range(y, y + h): ring |= {(x - d, v), (x + w - 1 + d, v)}\n"
        "    # (a label in the colour round it cannot be told there)\n"
        "    inside = [(u, v) for u, v in ring if 0 <= u < W and 0 <= v < H]\n"
        "    bg = Counter(px[u, v] for u, v in inside).most_common(1)[0][0] if inside else None\n"
        "    seen = bg is not None\n"
        "    q = (colour & 255, (colour >> 8) & 255, (colour >> 16) & 255)\n"
        "    if seen and max(abs(bg[k] - q[k]) for k in range(3)) <= 40: seen = False\n"
        "    n = sum(label(u, v, colour) for u, v in inside) if seen else 0\n"
        "    print(1 - c.most_common(1)[0][1] / sum(c.values()), n)\n",
        "", argv);
    std::istringstream inks(ink);
    for (const Control* c : shown) {
        double share = 0;
        int outside = 0;
        inks >> share >> outside;
        // (a part clipped off may hold no more than the edge of its frame)
        if (!c->caption && !c->clipped && share < 0.01) say(*c, "nothing drawn in its rectangle");
        if (outside > 2) say(*c, "label ink outside its box (" + std::to_string(outside) + " pixels)");
        if (c->r.w <= 0 || c->r.h <= 0) say(*c, "no size");
        if (c->r.x < 0 || c->r.y < 0 || c->r.x + c->r.w > winW || c->r.y + c->r.h > winH) say(*c, "outside the window");
        if (menuBottom > 0 && c->r.y < menuBottom) say(*c, "under the menu bar");
        if (c->labelWidth > c->labelRoom) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "label %.0f wide in %.0f", c->labelWidth, c->labelRoom);
            say(*c, buf);
        }
        for (const Control* o : shown) {
            if (o == c || (c->owner >= 0 && o->id == c->owner) || (o->owner >= 0 && c->id == o->owner)) continue;
            if (c->caption) {
                if (!o->caption && Overlap(c->r, o->r)) say(*c, "drawn under " + o->name);
            } else if (!o->caption && inside(o->r, c->r.cx(), c->r.cy())) {
                say(*c, "its centre is on " + o->name);
            }
        }
    }
    return out;
}

// One configuration walked; every finding.
std::vector<std::string> WalkRooms(const Config& config) {
    std::vector<std::string> found;
    Walk r(config);
    if (!r.Start()) return {config.Name() + ": no start"};
    int shots = 0;
    const auto look = [&](const std::string& room) {
        r.h.StepFrames(5);
        // Each frame kept for a look at what was found in it.
        const std::string shot =
            apptest::TempPath("window_walk_" + std::to_string(getpid()) + "_" + std::to_string(config.fontSize) +
                              (config.dark ? "d_" : "_") + std::to_string(shots++)) +
            ".png";
        if (!r.h.SaveSurface(shot)) {
            found.push_back(config.Name() + " " + room + ": no frame");
            return;
        }
        const std::vector<std::string> f =
            Check(config.Name() + " " + room, r.Controls(), shot, int(R(r.h.CallBuiltin("window_get_width", {}))),
                  int(R(r.h.CallBuiltin("window_get_height", {}))), r.MenuBarBottom());
        for (const std::string& one : f) found.push_back(one + " [" + shot + "]");
        if (f.empty()) std::remove(shot.c_str());
    };
    // Nothing but `hidden` is drawn in `area`: with it hidden, the area's
    // pixels are all of one colour.
    const auto bare = [&](const std::string& room, double hidden, const Rect& area, const std::string& what) {
        r.h.CallBuiltin("variable_instance_set", {hidden, "visible", OwnedValue::Bool(false)});
        r.h.StepFrames(3);
        const std::string shot = apptest::TempPath("window_walk_bare_" + std::to_string(getpid())) + ".png";
        const double share = r.h.SaveSurface(shot) ? Share(shot, area) : 1;
        r.h.CallBuiltin("variable_instance_set", {hidden, "visible", OwnedValue::Bool(true)});
        r.h.StepFrames(3);
        if (share > 0.002)
            found.push_back(config.Name() + " " + room + ": something is drawn " + what + " (" + std::to_string(share) +
                            " of it inked) [" + shot + "]");
        else
            std::remove(shot.c_str());
    };
    // The share of the pixels of `rect` that differ between two frames.
    const auto differing = [&](const std::string& a, const std::string& b, const Rect& rect) {
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image, ImageChops\nx, y, w, h = map(int, sys.argv[3:7])\n"
            "a, b = (Image.open(p).convert('RGB').crop((x, y, x + w, y + h)) for p in sys.argv[1:3])\n"
            "d = ImageChops.difference(a, b).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
            "print(d.histogram()[255] / max(1, w * h))\n",
            "", {a, b, std::to_string(rect.x), std::to_string(rect.y), std::to_string(rect.w), std::to_string(rect.h)});
        return out.empty() ? 0.0 : std::stod(out);
    };
    // With no menu open, the title under the pointer and the icon slot
    // under it are lit (the window stands off the screen's corner, Start):
    // each against the frame with the pointer at the window's left edge.
    const auto hovered = [&](const std::string& room) {
        const double bar = r.First("ob_toolbar_text");
        if (bar < 0) return;
        const std::string stem = apptest::TempPath("window_walk_hover_" + std::to_string(getpid()));
        r.Hover(1, config.h / 2);
        const std::string rest = stem + "_rest.png";
        if (!r.h.SaveSurface(rest)) return;
        std::vector<std::pair<std::string, Rect>> targets;
        const OwnedValue menu = r.Var(bar, "menu");
        for (int i = 0, n = r.Length(menu); i < n; ++i) {
            const OwnedValue m = r.At(menu, i);
            Rect cell;
            if (r.Length(m) > 1 && r.MenuRow(r.At(m, 1).Text(), &cell))
                targets.emplace_back("the title \"" + r.At(m, 0).Text() + "\"", cell);
        }
        for (const auto& [name, slot] : r.IconSlots()) targets.emplace_back("the icon slot \"" + name + "\"", slot);
        bool kept = false;
        for (size_t k = 0; k < targets.size(); ++k) {
            const auto& [name, rect] = targets[k];
            r.Hover(rect.cx(), rect.cy());
            const std::string shot = stem + "_" + std::to_string(k) + ".png";
            if (!r.h.SaveSurface(shot)) continue;
            const double lit = differing(rest, shot, rect);
            if (lit < 0.5) {
                found.push_back(config.Name() + " " + room + ": " + name + " under the pointer is not lit (" +
                                std::to_string(lit) + " of it changed) [" + rest + " " + shot + "]");
                kept = true;
            } else {
                std::remove(shot.c_str());
            }
        }
        if (!kept) std::remove(rest.c_str());
        r.Hover(1, config.h / 2);
    };
    // The menus of the menu bar: a press on each title opens that menu and
    // only it, each row is lit where it is drawn when the pointer rests on
    // it (and no other row), and the title closes it again.
    const auto menus = [&](const std::string& room) {
        const double bar = r.First("ob_toolbar_text");
        if (bar < 0) return;
        hovered(room);
        const OwnedValue menu = r.Var(bar, "menu");
        for (int i = 0, n = r.Length(menu); i < n; ++i) {
            const OwnedValue m = r.At(menu, i);
            const std::string title = r.At(m, 0).Text();
            std::vector<std::string> entries;
            for (int j = 1, k = r.Length(m); j < k; ++j) entries.push_back(r.At(m, j).Text());
            if (entries.empty()) continue;
            Rect cell;
            const std::optional<Rect> first = r.MenuRow(entries[0], &cell);
            if (!first) continue;
            r.Click(cell);
            r.h.StepFrames(5);
            if (int(r.Num(bar, "selected_1")) != i) {
                found.push_back(config.Name() + " " + room + ": a press on \"" + title + "\" opened menu " +
                                std::to_string(int(r.Num(bar, "selected_1"))));
                continue;
            }
            look(room + ", menu \"" + title + "\"");
            std::vector<int> args;
            std::vector<std::string> shots;
            for (size_t j = 0; j < entries.size(); ++j) {
                const Rect row{first->x, first->y + first->h * int(j), first->w, first->h};
                r.Hover(row.cx(), row.cy());
                const std::string shot =
                    apptest::TempPath("window_walk_row_" + std::to_string(getpid()) + "_" + std::to_string(j)) + ".png";
                if (!r.h.SaveSurface(shot)) continue;
                shots.push_back(shot);
                args.insert(args.end(), {int(j), row.x + row.w - 4, first->y, row.h, int(entries.size())});
            }
            // The lit colour of the rows, the same in both palettes.
            std::vector<std::string> argv;
            for (size_t k = 0; k < shots.size(); ++k) {
                argv.push_back(shots[k]);
                for (int v = 0; v < 5; ++v) argv.push_back(std::to_string(args[k * 5 + v]));
            }
            const std::string lit = kvtest::Python(
                "import sys\nfrom PIL import Image\na = sys.argv[1:]\n"
                "for k in range(0, len(a), 6):\n"
                "    img = Image.open(a[k]).convert('RGB')\n    j, x, y, h, n = map(int, a[k + 1:k + 6])\n"
                "    on = [img.getpixel((x, y + h * i + h // 2)) == (192, 192, 192) for i in range(n)]\n"
                "    print(j, ''.join('1' if v else '0' for v in on))\n",
                "", argv);
            std::istringstream rows(lit);
            int j = 0;
            std::string pattern;
            while (rows >> j >> pattern) {
                std::string want(entries.size(), '0');
                want[size_t(j)] = '1';
                if (pattern != want)
                    found.push_back(config.Name() + " " + room + ": menu \"" + title + "\" row \"" +
                                    entries[size_t(j)] + "\" under the pointer, rows lit " + pattern);
            }
            for (const std::string& f : shots) std::remove(f.c_str());
            r.Click(cell);
            r.h.StepFrames(5);
            if (int(r.Num(bar, "selected_1")) != -1)
                found.push_back(config.Name() + " " + room + ": \"" + title + "\" did not close its menu");
        }
    };
    // The text fields of the room shown: a press at the drawn centre of
    // each that takes text gives it the keys, and no other field.
    const auto fields = [&](const std::string& room) {
        std::vector<double> all;
        for (const char* object : {"ob_text_line", "ob_text_multiline"}) {
            const double obj = r.Object(object);
            for (int i = 0, n = int(R(r.h.CallBuiltin("instance_number", {obj}))); i < n; ++i)
                all.push_back(R(r.h.CallBuiltin("instance_find", {obj, i})));
        }
        for (const Control& c : r.Controls()) {
            if ((c.name.rfind("ob_text_line", 0) != 0 && c.name.rfind("ob_text_multiline", 0) != 0) ||
                (r.Has(c.id, "readonly") && R(r.Var(c.id, "readonly")) > 0.5) ||
                (c.owner >= 0 && c.ownerRect.w > 0 && !Overlap(c.ownerRect, c.r)))
                continue;
            r.Click(c.r);
            std::string wrong;
            for (const double f : all)
                if (r.Has(f, "active") && (R(r.Var(f, "active")) > 0.5) != (f == c.id))
                    wrong +=
                        f == c.id ? " (not itself)" : " " + r.Text(f, "placeholder") + "#" + std::to_string(int(f));
            if (!wrong.empty())
                found.push_back(config.Name() + " " + room + ": a press on " + c.name + " at (" +
                                std::to_string(c.r.cx()) + ", " + std::to_string(c.r.cy()) +
                                ") gave the keys to:" + wrong);
        }
    };
    // The full window shown stands inside the room with its frame: the
    // frame's border drawn at its four edges, each inside the window.
    const auto inRoom = [&](const std::string& room) {
        const double w = r.First("ob_window");
        if (w < 0) return;
        const Rect b = r.Of(w);
        const int ww = int(R(r.h.CallBuiltin("window_get_width", {}))),
                  wh = int(R(r.h.CallBuiltin("window_get_height", {})));
        if (b.x < 0 || b.y < 0 || b.x + b.w >= ww || b.y + b.h >= wh) {
            found.push_back(config.Name() + " " + room + ": the window at (" + std::to_string(b.x) + ", " +
                            std::to_string(b.y) + ", " + std::to_string(b.w) + "x" + std::to_string(b.h) +
                            ") runs out of the " + std::to_string(ww) + "x" + std::to_string(wh) + " window");
            return;
        }
        const std::string shot = apptest::TempPath("window_walk_frame_" + std::to_string(getpid())) + ".png";
        if (!r.h.SaveSurface(shot)) return;
        // The share of each edge's pixels in the frame's colour.
        const int colour = int(r.Num(w, "color"));
        const std::string edges = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "x, y, w, h, c = map(int, sys.argv[2:7])\nq = (c & 255, (c >> 8) & 255, (c >> 16) & 255)\n"
            "near = lambda p: max(abs(p[k] - q[k]) for k in range(3)) <= 24\n"
            "# each edge's pixel or one beside it (the line may fall a pixel off)\n"
            "W, H = img.size\n"
            "at = lambda u, v: 0 <= u < W and 0 <= v < H and near(img.getpixel((u, v)))\n"
            "sides = [[any(at(u, y + d) for d in (-1, 0, 1)) for u in range(x, x + w)],\n"
            "         [any(at(u, y + h + d) for d in (-1, 0, 1)) for u in range(x, x + w)],\n"
            "         [any(at(x + d, v) for d in (-1, 0, 1)) for v in range(y, y + h)],\n"
            "         [any(at(x + w + d, v) for d in (-1, 0, 1)) for v in range(y, y + h)]]\n"
            "print(min(sum(side) / len(side) for side in sides))\n",
            "",
            {shot, std::to_string(b.x), std::to_string(b.y), std::to_string(b.w), std::to_string(b.h),
             std::to_string(colour)});
        if (edges.empty() || std::stod(edges) < 0.9)
            found.push_back(config.Name() + " " + room + ": the window's frame is not drawn whole at its edges (" +
                            edges + ") [" + shot + "]");
        else
            std::remove(shot.c_str());
    };
    // The add-student window's welcome field given a message of more rows
    // than a small room has room for, typed at its drawn place: the window
    // keeps its controls inside it and stands in the room, and the wheel
    // over the field brings every row of the message into sight. Row k is
    // k + 1 letters long, so how far the ink along a drawn row reaches
    // tells which row shows there.
    const auto longWelcome = [&](const std::string& room) {
        const double win = r.First("ob_window"), field = r.Num(win, "welcome_id");
        const auto key = [&](SDL_Keycode sym, SDL_Scancode code, const char* text) {
            r.h.Push(sdltest::Key(SDL_KEYDOWN, sym, code));
            if (text) r.h.Push(sdltest::Text(text));
            r.h.StepFrames(1);
            r.h.Push(sdltest::Key(SDL_KEYUP, sym, code));
            r.h.StepFrames(1);
        };
        constexpr int kRows = 14;
        r.Click(r.Of(field));
        for (int k = 0; k < kRows; ++k) {
            if (k > 0) key(SDLK_RETURN, SDL_SCANCODE_RETURN, nullptr);
            for (int i = 0; i <= k; ++i) key(SDLK_w, SDL_SCANCODE_W, "w");
        }
        const std::string where = room + ", a long welcome message";
        look(where);
        inRoom(where);
        const Rect b = r.Of(win);
        for (const char* name : {"email_to_student_suppress_id", "email_id", "welcome_id", "button_0", "button_1"}) {
            const Rect c = r.Of(r.Num(win, name));
            if (c.x < b.x || c.y < b.y || c.x + c.w > b.x + b.w || c.y + c.h > b.y + b.h)
                found.push_back(config.Name() + " " + where + ": " + name + " at (" + std::to_string(c.x) + ", " +
                                std::to_string(c.y) + ", " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                ") runs out of the window at (" + std::to_string(b.x) + ", " + std::to_string(b.y) +
                                ", " + std::to_string(b.w) + "x" + std::to_string(b.h) + ")");
        }
        const double font = R(r.h.Global("font_main"));
        r.h.CallBuiltin("draw_set_font", {font});
        const double rowH = R(r.h.CallBuiltin("string_height", {"M"}));
        std::vector<int> widths;
        for (int k = 1; k <= kRows; ++k) widths.push_back(int(r.Width(font, std::string(size_t(k), 'w'))));
        const Rect f = r.Of(field);
        const int rows = std::max(1, int(std::floor(f.h / rowH)));
        std::vector<bool> seen(kRows, false);
        for (int i = 0; i < kRows / rows + 1; ++i) r.Wheel(f.cx(), f.cy(), 1);
        for (int i = 0; i < kRows / rows + 2; ++i) {
            for (const int reach : apptest::RowInkReach(r.h, "window_walk_welcome", f.x, f.y, f.w, rowH, rows))
                for (int k = 0; k < kRows; ++k)
                    if (std::abs(reach - widths[size_t(k)]) <= 3) seen[size_t(k)] = true;
            r.Wheel(f.cx(), f.cy(), -1);
        }
        std::string unseen;
        for (int k = 0; k < kRows; ++k)
            if (!seen[size_t(k)]) unseen += " " + std::to_string(k);
        if (!unseen.empty())
            found.push_back(config.Name() + " " + where + ": rows never shown by the wheel over the field:" + unseen);
    };
    // The window rooms the menus open, over a picture of the room left:
    // the menu that opened them is not in it.
    const auto window = [&](const std::string& room, const char* entry, const char* opens, bool ok = false) {
        Rect title;
        const std::string back = r.h.RoomName();
        const std::optional<Rect> row = r.MenuRow(entry, &title);
        if (!row) return;
        // The account menu's big picture, were the press to open it too.
        const double selector = r.First("ob_account_selector");
        const double big = selector >= 0 ? r.Num(selector, "account_image_big") : 0;
        // (none when the selector stands off the window, the side panel
        // slid away with it)
        Rect picture = selector >= 0
                           ? Rect{int(r.Num(selector, "x") + r.Num(selector, "center_x") - big / 2),
                                  int(r.Num(selector, "y") + r.Num(selector, "center_y") - big / 2), int(big), int(big)}
                           : Rect{};
        if (picture.x < 0 || picture.x + picture.w > config.w) picture = Rect{};
        r.Click(title);
        r.h.StepFrames(5);
        r.Hover(row->cx(), row->cy());
        r.Click(*row);
        if (!r.Room(opens, 100)) {
            found.push_back(config.Name() + " " + room + ": \"" + entry + "\" opened " + r.h.RoomName());
            return;
        }
        look(room + ", \"" + entry + "\"");
        fields(room + ", \"" + entry + "\"");
        inRoom(room + ", \"" + entry + "\"");
        // The about box's "Check for updates", pressed where it is drawn:
        // offline, its statement says it needs the server; its Ok closes it.
        if (const double about = r.First("ob_window"); std::string(opens) == "rm_about" && about >= 0) {
            const double check = r.Num(about, "updates_check_id");
            r.Click(r.Of(check));
            r.h.StepFrames(5);
            const double said = r.First("ob_window_statement");
            if (said < 0) {
                found.push_back(config.Name() + " " + room + ": \"Check for updates\" said nothing");
            } else {
                look(room + ", \"Check for updates\"");
                r.Click(r.Of(r.Num(said, "button")));
                r.h.StepFrames(5);
                if (r.First("ob_window_statement") >= 0)
                    found.push_back(config.Name() + " " + room + ": the update statement's Ok left it open");
            }
        }
        const std::string shot = apptest::TempPath("window_walk_picture_" + std::to_string(getpid())) + ".png";
        const double frame = r.First("ob_window");
        const Rect dialog = frame >= 0 ? r.Of(frame) : Rect{};
        if (picture.w > 0 && r.h.SaveSurface(shot)) {
            // The square's pixels beside the window off their commonest colour:
            // the side panel's rows there leave about a fifth, the picture half.
            if (ShareBeside(shot, picture, dialog, "1 - Counter(px).most_common(1)[0][1] / len(px)") > 35)
                found.push_back(config.Name() + " " + room + ": \"" + entry +
                                "\" opened the account menu under it too, drawn over the window's picture [" + shot +
                                "]");
            else
                std::remove(shot.c_str());
        }
        // Its close cross, the title bar's right end; or its OK with
        // nothing changed, which leaves the account as it was.
        const double w = r.First("ob_window");
        const std::string name = r.At(r.At(r.h.Global("accounts"), 0), 1).Text();
        if (w >= 0 && ok && r.Has(w, "button_0")) {
            r.Click(r.Of(r.Num(w, "button_0")));
        } else if (w >= 0) {
            const Rect frame = r.Of(w);
            const int bar = int(r.Num(w, "header_h"));
            r.Click(Rect{frame.x + frame.w - bar, frame.y, bar, bar});
        }
        if (!r.Room(back.c_str()) || r.First("ob_window") >= 0)
            found.push_back(config.Name() + " " + room + ": \"" + entry + "\" closed to " + r.h.RoomName() +
                            (r.First("ob_window") >= 0 ? " with a window" : ""));
        if (r.At(r.At(r.h.Global("accounts"), 0), 1).Text() != name)
            found.push_back(config.Name() + " " + room + ": \"" + entry + "\" closed with the account's name " +
                            r.At(r.At(r.h.Global("accounts"), 0), 1).Text());
    };
    const double login = r.First("ob_login");
    if (config.student) {
        // A student's account that signed in on this machine before: its
        // account.info in the save area, and its place on the login's ring
        // of saved accounts, the first at the ring's top.
        r.h.CallBuiltin(
            "variable_global_set",
            {"accounts",
             OwnedValue::Array({OwnedValue::Array({OwnedValue::Bool(false), kStudentName, OwnedValue::Bool(true),
                                                   kStudent, kPassword, OwnedValue::Bool(true)})})});
        r.h.CallScript("sc_save_account");
        // His teacher lets him add and edit courses of his own and notes
        // (permissions 0, 1, 2 and 6), not calendars.
        // (The array is let go of before any frame runs: once the program
        // drops the global, the collector frees it whatever this side holds.)
        {
            OwnedValue permissions = OwnedValue::Array({});
            for (int i = 0; i < 10; ++i) {
                OwnedValue flag = OwnedValue::Bool(i <= 2 || i == 6);
                SET_RValue_Array(&permissions.v, &flag.v, nullptr, i);
            }
            r.h.CallBuiltin("variable_global_set", {"permissions", permissions});
        }
        r.h.CallScript("sc_save_preferences");
        r.h.CallScript("sc_load_accounts_from_file");
        look("login with a saved account");
        const double e = R(r.h.Global("event_height_max"));
        const int cx = int(r.Num(login, "center_x")), top = int(r.Num(login, "center_y") - r.Num(login, "radius"));
        r.Click(Rect{cx - int(e), top - int(e), 2 * int(e), 2 * int(e)});
        if (!r.Room("rm_month")) return {config.Name() + ": the saved account's press opened " + r.h.RoomName()};
        const OwnedValue row = r.At(r.h.Global("accounts"), 0);
        if (r.At(row, 3).Text() != kStudent || R(r.At(row, 2)) < 0.5)
            return {config.Name() + ": the ring opened " + r.At(row, 3).Text() + ", not the student"};
    } else {
        // The login form (its own fixed size), then registered.
        look("login");
        r.Type(R(r.Var(login, "username_id")), kUser);
        r.Type(R(r.Var(login, "password_id")), kPassword);
        r.Click(r.Of(R(r.Var(login, "new_id"))));
        look("register");
        fields("register");
        r.Type(R(r.Var(login, "first_name_id")), "Ann");
        r.Type(R(r.Var(login, "password_repeat_id")), kPassword);
        r.Click(r.Of(R(r.Var(login, "create_id"))));
        {
            // The picture step: its caption, drawn with Finish moved away,
            // ends above the top of Finish (descenders included).
            const double finish = R(r.Var(login, "finish_id"));
            r.h.StepFrames(20);
            const Rect f = r.Of(finish);
            const int cw = int(r.Width(R(r.h.Global("font_main")), "Click the picture to choose your own (optional)"));
            const int e = int(R(r.h.Global("event_height_max")));
            r.h.CallBuiltin("variable_instance_set", {finish, "x", -10000});
            r.h.StepFrames(5);
            const std::string shot = apptest::TempPath("window_walk_picture_step_" + std::to_string(getpid())) + ".png";
            if (r.h.SaveSurface(shot)) {
                const int cx = int(R(r.h.CallBuiltin("window_get_width", {}))) / 2;
                const std::string low = kvtest::Python(
                    "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
                    "img = Image.open(sys.argv[1]).convert('RGB')\nx0, y0, x1, y1 = map(int, sys.argv[2:6])\n"
                    "bg = Counter(img.getpixel((x, y)) for x in range(x0, x1) for y in range(y0, "
                    "y1)).most_common(1)[0][0]\n"
                    "rows = [y for y in range(y0, y1) if any(max(abs(a - b) for a, b in zip(img.getpixel((x, y)), bg))"
                    " > 60 for x in range(x0, x1))]\nprint(max(rows) if rows else -1)\n",
                    "",
                    {shot, std::to_string(cx - cw / 2), std::to_string(f.y - 2 * e), std::to_string(cx + cw / 2),
                     std::to_string(f.y + f.h)});
                if (std::stoi(low) >= f.y)
                    found.push_back(config.Name() + " picture step: its caption's ink reaches row " + low +
                                    ", Finish starts at " + std::to_string(f.y) + " [" + shot + "]");
                else
                    std::remove(shot.c_str());
            }
            r.h.CallBuiltin("variable_instance_set", {finish, "x", f.x});
            r.h.StepFrames(5);
        }
        r.Click(r.Of(R(r.Var(login, "finish_id"))));
        if (!r.Room("rm_month")) return {config.Name() + ": the new account opened " + r.h.RoomName()};
    }

    // The font size and dark mode, set in the preferences.
    if (!r.OpenMenuRow("Preferences") || !r.Room("rm_settings")) return {config.Name() + ": no preferences"};
    {
        const double window = r.First("ob_window");
        const double counter = r.Num(window, "font_size_id");
        r.h.CallBuiltin("variable_instance_set", {counter, "number", config.fontSize});
        r.h.CallBuiltin("variable_instance_set", {counter, "change", OwnedValue::Bool(true)});
        if (config.dark) r.Click(r.Of(r.Num(window, "dark_mode_id")));
        r.Click(r.Of(r.Num(window, "button_0")));
    }
    if (!r.Room("rm_month")) return {config.Name() + ": the preferences left " + r.h.RoomName()};
    if (int(R(r.h.Global("font_size"))) != config.fontSize || (R(r.h.Global("dark_mode")) > 0.5) != config.dark)
        return {config.Name() + ": the preferences did not take"};

    if (r.Small()) {
        // The window resized as a user drags its corner: the room is laid
        // out again at the new size.
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), config.w, config.h);
        r.h.StepFrames(30);
        if (int(R(r.h.CallBuiltin("window_get_width", {}))) != config.w)
            return {config.Name() + ": the resize left the window " +
                    std::to_string(int(R(r.h.CallBuiltin("window_get_width", {})))) + " wide"};
    }
    look("month");
    // The menus of the other rooms at the smallest and the largest size.
    const bool everyMenu = config.fontSize == 10 || (config.dark && config.fontSize == 16);
    // Generate, where its items are looked at, for a teacher and a student.
    const bool generate = config.fontSize == 13 && config.student == config.dark;
    // The Edit tab's presses that ask or switch: "Manual" and "Automatic"
    // set the course's scheduling each; "Shift all dates" and the delete
    // button ask, and the question's second button closes it with the
    // course as it was.
    const auto editControls = [&] {
        const std::string where = config.Name() + " course editor \"Edit\"";
        const double side = r.First("ob_view_picker"), editor = r.First("ob_course_editor");
        const auto schedule = [&] { return r.Text(editor, "schedule_type"); };
        const std::string was = schedule();
        for (const auto& [handle, type] : {std::pair{"toggle_schedule_manual_id", "manual"},
                                           std::pair{"toggle_schedule_automatic_id", "automatic"}}) {
            const double toggle = r.Num(side, handle);
            if (!r.Drawn(toggle)) continue;
            r.Click(r.Of(toggle));
            r.h.StepFrames(3);
            if (schedule() != type)
                found.push_back(where + ": a press on \"" + r.Text(toggle, "text") + "\" left the course " +
                                schedule());
        }
        const double start = r.Num(editor, "course_start");
        std::vector<std::string> asked;
        const auto ask = [&] {
            for (const auto& [handle, type] : {std::pair{"course_shift_button_id", "shift_course"},
                                               std::pair{"course_delete_button_id", "delete_course"}}) {
                const double button = r.Num(side, handle);
                if (!r.Drawn(button) || std::find(asked.begin(), asked.end(), type) != asked.end()) continue;
                asked.push_back(type);
                const std::string label = r.Text(button, "text");
                r.Click(r.Of(button));
                r.h.StepFrames(5);
                const double question = r.First("ob_window_question");
                if (question < 0 || r.Text(question, "type") != type) {
                    found.push_back(where + ": a press on \"" + label + "\" asked " +
                                    (question < 0 ? "nothing" : r.Text(question, "type")));
                    continue;
                }
                look("course editor \"Edit\", \"" + label + "\" asked");
                const double no = r.Num(question, "button_1");
                r.Click(r.Of(no));
                r.h.StepFrames(10);
                if (r.First("ob_window_question") >= 0 || r.h.RoomName() != "rm_course_editor" ||
                    r.First("ob_course_editor") != editor || r.Num(editor, "course_start") != start)
                    found.push_back(where + ": \"" + label + "\" answered \"" + r.Text(no, "text") + "\" left " +
                                    r.h.RoomName() + (r.First("ob_window_question") >= 0 ? " with its question" : "") +
                                    (r.First("ob_course_editor") != editor ? " without the editor" : ""));
            }
        };
        // Asked in the automatic scheduling, then in the course's own.
        ask();
        if (was == "manual" && r.Drawn(r.Num(side, "toggle_schedule_manual_id"))) {
            r.Click(r.Of(r.Num(side, "toggle_schedule_manual_id")));
            r.h.StepFrames(3);
            ask();
        }
        if (asked.size() < 2) found.push_back(where + ": \"Shift all dates\" or the delete button is never drawn");
    };
    // The Edit tab's settings column, where it is taller than its band,
    // scrolls: a press on its bar's lower arrow, where it is drawn, moves
    // it a row at a time to its end, every control of the column in the
    // band on the way and none that the scheduling method hides; the wheel
    // over the list pane leaves it there, the wheel over the column takes
    // it back to its top.
    const auto editColumn = [&] {
        const std::string where = config.Name() + " course editor \"Edit\"";
        const double window = r.First("ob_window"), side = r.First("ob_view_picker"),
                     editor = r.First("ob_course_editor");
        const double bar = r.Has(window, "page_scrollbar_id") ? r.Num(window, "page_scrollbar_id") : -4;
        if (bar < 0 || R(r.h.CallBuiltin("instance_exists", {bar})) < 0.5) return;
        const auto offset = [&] { return r.Num(window, "draw_y_offset"); };
        const Rect b = r.Of(bar);
        std::vector<double> seen;
        double was = 1;
        // The scheduling toggles, the first time both are in the band: the
        // course's method filled in the accent, the other not.
        bool toggles = false;
        const auto toggleLooks = [&] {
            const double manual = r.Num(side, "toggle_schedule_manual_id"),
                         automatic = r.Num(side, "toggle_schedule_automatic_id");
            if (toggles || !r.Drawn(manual) || !r.Drawn(automatic)) return;
            toggles = true;
            const std::string shot = apptest::TempPath("window_walk_toggles_" + std::to_string(getpid())) + ".png";
            if (!r.h.SaveSurface(shot)) return;
            const int accent = int(R(r.h.Global("accent")));
            const bool isManual = r.Text(editor, "schedule_type") == "manual";
            const double m = Share(shot, r.Of(manual), accent), a = Share(shot, r.Of(automatic), accent);
            if ((isManual ? m : a) < 0.5 || (isManual ? a : m) > 0.3)
                found.push_back(where + ": scrolled in, \"Manual\" is " + std::to_string(m) + " and \"Automatic\" " +
                                std::to_string(a) + " filled in the accent, the course's method " +
                                r.Text(editor, "schedule_type") + " [" + shot + "]");
            else
                std::remove(shot.c_str());
        };
        for (int step = 0; step < 80 && offset() != was; ++step) {
            was = offset();
            toggleLooks();
            for (const Control& c : r.Controls()) seen.push_back(c.id);
            r.Click(Rect{b.x, b.y + b.h - b.w, b.w, b.w});
            r.h.StepFrames(3);
        }
        toggleLooks();
        for (const Control& c : r.Controls()) seen.push_back(c.id);
        if (!toggles) found.push_back(where + ": the scheduling toggles never stood in the band together");
        if (offset() >= 0) found.push_back(where + ": a press on its column's bar did not scroll it");
        look("course editor \"Edit\" scrolled to its end");
        const bool manual = r.Text(editor, "schedule_type") == "manual";
        const auto met = [&](const char* handle) {
            return std::find(seen.begin(), seen.end(), r.Num(side, handle)) != seen.end();
        };
        for (const char* handle : {"course_name_id", "course_description_id", "back_on_track_id",
                                   "toggle_schedule_manual_id", "toggle_schedule_automatic_id", "course_start_id",
                                   manual ? "course_assignments_per_day_id" : "course_shift_button_id",
                                   "publish_button_id", "course_change_past_id", "course_delete_button_id"})
            if (!met(handle)) found.push_back(where + ": " + handle + " never scrolled into view");
        for (const char* handle : manual ? std::vector<const char*>{"course_end_id", "course_shift_button_id"}
                                         : std::vector<const char*>{"course_assignments_per_day_id"})
            if (met(handle)) found.push_back(where + ": " + handle + ", hidden by the scheduling, was drawn scrolled");
        const double end = offset();
        const Rect pane = r.Of(editor);
        r.Wheel(pane.cx(), pane.cy(), 1);
        if (offset() != end) found.push_back(where + ": the wheel over the list pane scrolled the column");
        for (int k = 0; k < 20 && offset() < 0; ++k) r.Wheel(b.x - 20, b.cy(), 1);
        if (offset() != 0) found.push_back(where + ": the wheel over the column did not take it back to its top");
        r.Hover(1, config.h / 2);
    };
    // Switch Users, the walk's last press: the login room, the account
    // still on its ring of saved accounts.
    const auto switchUsers = [&] {
        const std::string user = config.student ? kStudent : kUser;
        if (!r.OpenMenuRow("Switch Users")) {
            found.push_back(config.Name() + " " + r.h.RoomName() + ": no Switch Users");
            return;
        }
        if (!r.Room("rm_login")) {
            found.push_back(config.Name() + ": Switch Users opened " + r.h.RoomName());
            return;
        }
        const OwnedValue accounts = r.h.Global("accounts");
        bool kept = false;
        for (int i = 0, n = r.Length(accounts); i < n; ++i) kept = kept || r.At(r.At(accounts, i), 3).Text() == user;
        if (!kept) found.push_back(config.Name() + ": after Switch Users the login's ring has no " + user);
        look("login after Switch Users");
    };
    // The days of April in the last row stay grey (0x808080 in both palettes)
    // and today's corner is marked in the accent, in either palette.
    {
        const double month = r.First("ob_month");
        const double cw = r.Num(month, "w") / 7, rh = r.Num(month, "h") / 6;
        const int x = int(r.Num(month, "x")), top = int(r.Num(month, "y"));  // the grid's top
        const int e = int(R(r.h.Global("event_height_max")));
        const std::string shot = apptest::TempPath("window_walk_days_" + std::to_string(getpid())) + ".png";
        if (r.h.SaveSurface(shot)) {
            const int accent = int(R(r.h.Global("accent")));
            const auto near = [&](int colour) {
                return "sum(max(abs(p[0] - " + std::to_string(colour & 255) + "), abs(p[1] - " +
                       std::to_string((colour >> 8) & 255) + "), abs(p[2] - " + std::to_string((colour >> 16) & 255) +
                       ")) <= 8 for p in px) / len(px)";
            };
            const Rect grey{x + int(6 * cw) + 2, top + int(5 * rh) + 1, e * 2, e};
            const Rect corner{x + int(cw) + 1, top + 1, e / 2, e / 2};
            // (the small numbers' strokes, smoothed, reach the grey only near it:
            // their darkest pixel on the light page, their brightest on the dark)
            const std::string extreme = config.dark ? "max" : "min";
            if (ShareBeside(shot, grey, Rect{}, "abs(" + extreme + "(sum(p) / 3 for p in px) - 128) <= 40") < 50)
                found.push_back(config.Name() + " month: the day numbers of April are not drawn grey [" + shot + "]");
            else if (ShareBeside(shot, corner, Rect{}, near(accent)) < 50)
                found.push_back(config.Name() + " month: today's corner is not marked in the accent [" + shot + "]");
            else
                std::remove(shot.c_str());
        }
    }
    menus("month");
    // The icon toolbar's slots pressed where they are drawn: "Sync",
    // "Report bug" and "Help" only name themselves, "Settings" and "About"
    // open their windows, which close with their close cross back to the
    // room. ("Print" asks for a file:
    // its slot is pressed in the window test.)
    for (const auto& [name, slot] : r.IconSlots()) {
        if (name == "Print") continue;
        const double bar = r.First("ob_toolbar_icons");
        r.Click(slot);
        const std::string selected = r.Text(bar, "selected");
        if (name == "Settings" || name == "About") {
            const char* opens = name == "Settings" ? "rm_settings" : "rm_about";
            if (!r.Room(opens, 100)) {
                found.push_back(config.Name() + " month: the icon slot \"" + name + "\" opened " + r.h.RoomName());
                continue;
            }
            const double w = r.First("ob_window");
            if (w >= 0) {
                const Rect frame = r.Of(w);
                const int cross = int(r.Num(w, "header_h"));
                r.Click(Rect{frame.x + frame.w - cross, frame.y, cross, cross});
            }
            if (!r.Room("rm_month")) {
                found.push_back(config.Name() + " month: the window of \"" + name + "\" closed to " + r.h.RoomName());
                continue;
            }
            r.Room("rm_month");
        } else if (selected != name || r.h.RoomName() != "rm_month") {
            found.push_back(config.Name() + " month: the icon slot \"" + name + "\" took the press as \"" + selected +
                            "\" in " + r.h.RoomName());
        }
    }
    window("month", "About", "rm_about");
    window("month", "Account", "rm_account", true);
    // The gear of the first row of the side panel, lit under the pointer,
    // and its pop-up.
    {
        const double panel = r.First("ob_calendar_course_selector");
        const OwnedValue gears = r.Var(panel, "settings_id");
        if (r.Length(gears) > 0 && !r.PanelAway()) {
            const Rect gear = r.Of(R(r.At(gears, 0)));
            r.Hover(gear.cx() - 40, gear.cy());
            r.Hover(gear.cx(), gear.cy());
            look("month, a lit row");
            r.Click(gear);
            if (r.StepUntil(60, [&] { return r.First("ob_calendar_course_selector_settings") >= 0; })) {
                look("month, a row's settings");
                r.h.Push([] {
                    SDL_Event e{};
                    e.key.type = SDL_KEYDOWN;
                    e.key.keysym.sym = SDLK_ESCAPE;
                    return e;
                }());
                r.Click(Rect{config.w / 2, config.h / 2, 1, 1});
                r.h.StepFrames(20);
            } else {
                found.push_back(config.Name() + ": the gear opened nothing");
            }
        }
    }
    // The event editor, from a press on an empty day's lower half: a new
    // event and its pop-up. A press on its title field takes the keys there
    // and nowhere else; a press on "All day" ticks that box alone (and a
    // second takes the tick off); its close box keeps the named event.
    // A second event, never edited, goes with "Delete event" and leaves
    // the first.
    {
        const double month = r.First("ob_month");
        const Rect grid = r.Of(month);
        const auto day = [&](int i) {
            const Rect c{grid.x + grid.w * (i % 7) / 7, grid.y + grid.h * (i / 7) / 6, grid.w / 7, grid.h / 6};
            return Rect{c.x + 4, c.y + c.h / 2, c.w - 8, c.h / 2 - 4};
        };
        const double bars = r.Object("ob_month_calendar_event");
        const auto events = [&] { return int(R(r.h.CallBuiltin("instance_number", {bars}))); };
        const int before = events();
        const double details = r.First("ob_calendar_event_details");
        const auto open = [&] { return details >= 0 && r.Has(details, "open") && r.Num(details, "open") > 0.5; };
        const std::string where = config.Name() + " event editor";
        r.Click(day(17));
        r.h.StepFrames(10);
        if (!open()) {
            found.push_back(where + ": a press on an empty day opened no editor");
        } else {
            look("month, event editor");
            const double title = r.Num(details, "title_id");
            r.Click(r.Of(title));
            for (const double f : {r.Num(details, "title_id"), r.Num(details, "description_id")})
                if (r.Has(f, "active") && (R(r.Var(f, "active")) > 0.5) != (f == title))
                    found.push_back(where + ": a press on the title field left the " +
                                    std::string(f == title ? "title" : "description") + " field " +
                                    (f == title ? "without" : "with") + " the keys");
            r.Put(title, "Walk");
            const double allDay = r.Num(details, "all_day_id"), noSchool = r.Num(details, "calendar_type_id");
            const bool was = R(r.Var(allDay, "value")) > 0.5,
                       other = r.Has(noSchool, "value") && R(r.Var(noSchool, "value")) > 0.5;
            r.Click(r.Of(allDay));
            r.h.StepFrames(5);
            if ((R(r.Var(allDay, "value")) > 0.5) == was ||
                (r.Has(noSchool, "value") && (R(r.Var(noSchool, "value")) > 0.5) != other))
                found.push_back(where + ": a press on \"All day\" did not tick that box alone");
            look("month, event editor, all day toggled");
            r.Click(r.Of(r.Num(details, "all_day_id")));
            r.h.StepFrames(5);
            const Rect box = r.Of(details);
            const int mid = int(R(r.h.Global("height_mid")));
            r.Click(Rect{box.x + box.w - mid, box.y, mid, mid});
            r.h.StepFrames(10);
            if (open()) found.push_back(where + ": its close box left it open");
            if (events() != before + 1)
                found.push_back(where + ": closed with a title, " + std::to_string(events() - before) + " events more");
            r.Click(day(25));
            r.h.StepFrames(10);
            if (!open()) {
                found.push_back(where + ": a second empty day opened no editor");
            } else {
                const Rect b = r.Of(details);
                const int e = int(R(r.h.Global("event_height_max")));
                const int label = int(r.Width(R(r.h.Global("font_main")), "Delete event")) + 10;
                r.Click(Rect{b.x + b.w - label, b.y + b.h - e, label, e});
                r.h.StepFrames(10);
                if (open()) found.push_back(where + ": \"Delete event\" left it open");
                if (events() != before + 1)
                    found.push_back(where + ": after \"Delete event\", " + std::to_string(events() - before) +
                                    " events more, not the first alone");
            }
            // Opened at the grid's last cell, the editor stays in the view;
            // closed unedited, its new event goes with it.
            r.Click(day(41));
            r.h.StepFrames(10);
            if (!open()) {
                found.push_back(where + ": the last day opened no editor");
            } else {
                look("month, event editor on the last day");
                const Rect b = r.Of(details);
                if (b.x < 0 || b.y < r.MenuBarBottom() || b.x + b.w > config.w || b.y + b.h > config.h)
                    found.push_back(where + ": on the last day at (" + std::to_string(b.x) + ", " +
                                    std::to_string(b.y) + ", " + std::to_string(b.w) + "x" + std::to_string(b.h) +
                                    "), outside the window");
                const int mid2 = int(R(r.h.Global("height_mid")));
                r.Click(Rect{b.x + b.w - mid2, b.y, mid2, mid2});
                r.h.StepFrames(10);
                if (open()) found.push_back(where + ": its close box left it open on the last day");
                if (events() != before + 1)
                    found.push_back(where + ": closed unedited, " + std::to_string(events() - before) +
                                    " events more, not the first alone");
            }
        }
    }
    // The day or week title, on its row with the controls, ends before the
    // control after it: the "Zoom:" label of the zoom toggles in the day
    // view, the "Only show due dates" box in the week view. Read where the
    // title is drawn (5 right of the forward arrow, in the bold button font)
    // and in the frame: the columns just left of that control, in the
    // title's rows, hold no ink.
    const auto titleClear = [&](const std::string& where) {
        const double ctl = r.First("ob_days");
        if (ctl < 0) return;
        const bool day = r.Num(ctl, "days") == 1;
        const double next = r.Num(ctl, day ? "toggle_school_id" : "only_due_dates_id");
        if (!r.Has(next, "x")) return;
        const Rect forward = r.Of(r.Num(ctl, "forward_id")), n = r.Of(next);
        // (the two-row header puts the controls on a row of their own)
        if (n.y >= forward.y + forward.h) return;
        const int left = day ? n.x - int(r.Width(R(r.h.Global("font_button")), "Zoom:")) - 5 : n.x;
        const std::string title = r.Text(ctl, "days_title");
        const int end =
            int(std::floor(forward.x + forward.w + 5)) + int(r.Width(R(r.h.Global("font_button_bold")), title));
        if (end > left)
            found.push_back(where + ": the title \"" + title + "\" runs to x = " + std::to_string(end) + ", over " +
                            (day ? "\"Zoom:\"" : "the due-dates box") + " at " + std::to_string(left));
        r.h.StepFrames(5);
        const std::string shot =
            apptest::TempPath("window_walk_title_" + std::to_string(getpid()) + "_" + std::to_string(shots++)) + ".png";
        if (r.h.SaveSurface(shot) && Share(shot, Rect{left - 3, forward.y, 3, forward.h}) > 0)
            found.push_back(where + ": ink just left of " + (day ? "\"Zoom:\"" : "the due-dates box") +
                            ", where the title \"" + title + "\" should have ended [" + shot + "]");
        else
            std::remove(shot.c_str());
    };
    // A notch of the wheel (up when `notches` is positive) over the day or
    // week view where it pages: the band between the all-day strip and the
    // school-work area in the day view, else the strip or the area where
    // it has nothing to scroll. Whether a place was found.
    const auto wheelPage = [&](int notches) {
        const double strip = r.First("ob_days_top"), area = r.First("ob_days_bottom");
        if (strip < 0 || area < 0) return false;
        const Rect s = r.Of(strip), a = r.Of(area);
        const int e = int(R(r.h.Global("event_height_max")));
        if (r.Num(r.First("ob_days"), "days") == 1)
            r.Wheel(s.cx(), s.y + s.h + 1 + e / 2, notches);
        else if (r.Num(strip, "surface_total_h") <= s.h)
            r.Wheel(s.cx(), s.cy(), notches);
        else if (r.Num(area, "surface_total_h") <= a.h)
            r.Wheel(a.cx(), a.cy(), notches);
        else
            return false;
        r.h.StepFrames(10);
        return true;
    };
    // The paging arrows of the view shown: a press on the forward arrow
    // moves it one page (a week, a day, a month, a year) and nothing else
    // (the room stays, no event editor opens) and the title beside the
    // arrows is drawn anew; the back arrow brings the same page back. In
    // the day and week views the title stays clear of the controls after
    // each page, the wheel's too (a page back and on again).
    const auto paging = [&](const std::string& view, const char* object) {
        const std::string where = config.Name() + " " + view;
        const double ctl = r.First(object);
        if (!r.Has(ctl, "back_id") || !r.Has(ctl, "forward_id")) {
            found.push_back(where + ": no paging arrows");
            return;
        }
        const double persistent = r.First("ob_persistent");
        const auto date = [&](const char* part) {
            return int(R(r.h.CallBuiltin(part, {r.Var(persistent, "view_date")})));
        };
        const Rect back = r.Of(r.Num(ctl, "back_id")), forward = r.Of(r.Num(ctl, "forward_id"));
        const int e = int(R(r.h.Global("event_height_max")));
        const Rect title{forward.x + forward.w + 2, forward.y,
                         std::max(1, std::min(12 * e, config.w - forward.x - forward.w - 2)), forward.h};
        const std::string room = r.h.RoomName();
        const double details = r.First("ob_calendar_event_details");
        const auto editing = [&] { return details >= 0 && r.Has(details, "open") && r.Num(details, "open") > 0.5; };
        const double start = r.Num(ctl, "view_start_date");
        const int month = date("date_get_month"), year = date("date_get_year");
        const std::string stem = apptest::TempPath("window_walk_page_" + std::to_string(getpid()));
        const std::string before = stem + "_0.png", ahead = stem + "_1.png", again = stem + "_2.png";
        const apptest::WindowInfo frame;
        r.h.StepFrames(5);
        r.h.SaveSurface(before);
        r.Click(forward);
        r.h.StepFrames(10);
        const double moved = r.Num(ctl, "view_start_date");
        std::string wrong;
        if (view == "Week" || view == "Day") {
            if (moved - start != (view == "Week" ? 7 : 1)) wrong = std::to_string(int(moved - start)) + " days on";
        } else if (view == "Month") {
            if (date("date_get_month") != month % 12 + 1 || date("date_get_year") != year + (month == 12))
                wrong = "at month " + std::to_string(date("date_get_month")) + " of " +
                        std::to_string(date("date_get_year"));
        } else if (date("date_get_year") != year + 1) {
            wrong = "at " + std::to_string(date("date_get_year"));
        }
        if (!wrong.empty()) found.push_back(where + ": a press on the forward arrow left the view " + wrong);
        if (r.h.RoomName() != room || editing())
            found.push_back(where + ": a press on the forward arrow opened " + r.h.RoomName() +
                            (editing() ? " with the event editor" : ""));
        r.h.StepFrames(5);
        if (r.h.SaveSurface(ahead) && Changed(before, ahead, frame, title) < 0.001)
            found.push_back(where + ": the forward arrow moved the view, its title drawn the same [" + ahead + "]");
        const bool days = std::string(object) == "ob_days";
        if (days) titleClear(where + ", a page on");
        r.Click(back);
        r.h.StepFrames(15);
        if (r.Num(ctl, "view_start_date") != start || date("date_get_month") != month || date("date_get_year") != year)
            found.push_back(where + ": the back arrow did not bring the page back (" +
                            std::to_string(int(r.Num(ctl, "view_start_date") - start)) + " days off)");
        if (days) {
            titleClear(where + ", a page back");
            const int step = view == "Week" ? 7 : 1;
            if (wheelPage(1)) {
                if (r.Num(ctl, "view_start_date") != start - step)
                    found.push_back(where + ": a notch up over the view left it " +
                                    std::to_string(int(r.Num(ctl, "view_start_date") - start)) + " days on");
                titleClear(where + ", a page back by the wheel");
                look(view + ", a page back by the wheel");
                wheelPage(-1);
                titleClear(where + ", a page on by the wheel");
                if (r.Num(ctl, "view_start_date") != start)
                    found.push_back(where + ": a notch down over the view did not bring the page back");
            } else {
                found.push_back(where + ": no place over the view where the wheel pages");
            }
        }
        if (r.h.SaveSurface(again) && Changed(before, again, frame, title) > 0.001)
            found.push_back(where + ": the page back, its title drawn otherwise [" + again + "]");
        for (const std::string& f : {before, ahead, again})
            if (found.empty() || found.back().find(f) == std::string::npos) std::remove(f.c_str());
    };
    // A press on a day of the year view's July square (its fourth column,
    // third row): the month room at that day; its Today then brings the
    // month of today back. A press on a month's title: that month.
    const auto yearDay = [&] {
        const std::string where = config.Name() + " Year";
        const double year = r.First("ob_year"), persistent = r.First("ob_persistent");
        const double sw = r.Num(year, "square_w"), sh = r.Num(year, "square_h");
        const double gap = R(r.h.Global("gap")), e = R(r.h.Global("event_height_max"));
        const int m = 6, cell = 17;
        const double left = r.Num(year, "x") + (m % 4) * (sw + gap),
                     top = r.Num(year, "y") + (m / 4) * (sh + gap + 2 * e) + 2 * e;
        const Rect day{int(left + (cell % 7) * sw / 7), int(top + (cell / 7) * sh / 6), int(sw / 7), int(sh / 6)};
        const OwnedValue shownYear = r.h.CallBuiltin("date_get_year", {r.Var(persistent, "view_date")});
        const OwnedValue first = r.h.CallBuiltin("date_create_datetime", {shownYear, 7, 1, 0, 0, 0});
        const int want = cell - int(R(r.h.CallBuiltin("date_get_weekday", {first}))) + 1;
        r.Click(day);
        if (!r.Room("rm_month")) {
            found.push_back(where + ": a press on July " + std::to_string(want) + " opened " + r.h.RoomName());
            return;
        }
        const OwnedValue at = r.Var(r.First("ob_persistent"), "view_date");
        const int gotMonth = int(R(r.h.CallBuiltin("date_get_month", {at}))),
                  gotDay = int(R(r.h.CallBuiltin("date_get_day", {at})));
        if (gotMonth != 7 || gotDay != want || R(r.h.CallBuiltin("date_get_year", {at})) != R(shownYear))
            found.push_back(where + ": a press on July " + std::to_string(want) + " opened the month at " +
                            std::to_string(gotMonth) + "/" + std::to_string(gotDay));
        const double month = r.First("ob_month");
        const double start = r.Num(month, "view_start_date");
        const double atDay = R(at);
        if (!(start <= atDay && atDay < start + 42))
            found.push_back(where + ": the month opened from July " + std::to_string(want) + " does not show that day");
        look("month from the year's July " + std::to_string(want));
        r.Click(r.Of(r.Num(month, "today_id")));
        r.h.StepFrames(10);
        const double today = R(r.h.Global("today")), now = R(r.Var(r.First("ob_persistent"), "view_date"));
        const double shown = r.Num(r.First("ob_month"), "view_start_date");
        if (std::floor(now) != std::floor(today) || !(shown <= today && today < shown + 42))
            found.push_back(where + ": the month's Today did not show today again");
        // A press on October's title: the month room at October's 1st.
        const std::optional<Rect> tab = r.Tab("Year");
        if (!tab) return;
        r.Click(*tab);
        if (!r.Room("rm_year")) {
            found.push_back(where + ": the tab \"Year\" opened " + r.h.RoomName() + " from the month");
            return;
        }
        const double again = r.First("ob_year");
        const int october = 9;
        const Rect band{int(r.Num(again, "x") + (october % 4) * (sw + gap)),
                        int(r.Num(again, "y") + (october / 4) * (sh + gap + 2 * e)), int(sw), int(2 * e)};
        r.Click(band);
        if (!r.Room("rm_month")) {
            found.push_back(where + ": a press on October's title opened " + r.h.RoomName());
            return;
        }
        const OwnedValue first10 = r.Var(r.First("ob_persistent"), "view_date");
        if (R(r.h.CallBuiltin("date_get_month", {first10})) != 10 ||
            R(r.h.CallBuiltin("date_get_day", {first10})) != 1 ||
            R(r.h.CallBuiltin("date_get_year", {first10})) != R(shownYear))
            found.push_back(where + ": a press on October's title opened the month at " +
                            std::to_string(int(R(r.h.CallBuiltin("date_get_month", {first10})))) + "/" +
                            std::to_string(int(R(r.h.CallBuiltin("date_get_day", {first10})))));
        r.Click(r.Of(r.Num(r.First("ob_month"), "today_id")));
        r.h.StepFrames(10);
    };
    for (const char* view : {"Week", "Day", "Year", "Month"}) {
        const std::optional<Rect> tab = r.Tab(view);
        // (a room narrower than the year view needs offers no Year tab)
        if (!tab && std::string(view) == "Year" &&
            config.w < R(r.h.Global("calendar_view_picker_show_year_room_width")))
            continue;
        if (!tab) {
            found.push_back(config.Name() + ": no tab " + view);
            continue;
        }
        r.Click(*tab);
        r.h.StepFrames(40);
        // The press reached that tab: its view is shown.
        const std::string want = std::string(view) == "Year"    ? "rm_year"
                                 : std::string(view) == "Month" ? "rm_month"
                                                                : "rm_day_week";
        if (r.h.RoomName() != want)
            found.push_back(config.Name() + ": the tab \"" + view + "\" opened " + r.h.RoomName());
        look(view);
        paging(view, want == "rm_year" ? "ob_year" : want == "rm_month" ? "ob_month" : "ob_days");
        if (want == "rm_year" && r.h.RoomName() == want) yearDay();
        // The week's all-day strip: a press on an empty day opens the
        // event editor there, in the window; its close box closes it.
        const double strip = r.First("ob_days_top");
        if (std::string(view) == "Week" && strip < 0) found.push_back(config.Name() + " Week: no all-day strip");
        if (std::string(view) == "Week" && strip >= 0) {
            // The strip's scroll bar, with nothing to scroll (no all-day
            // event this week), is drawn all the same: its arrows' accent
            // where it stands above the hours' own bar.
            const double bar = r.Num(strip, "scrollbar_id");
            if (bar >= 0 && R(r.h.CallBuiltin("instance_exists", {bar})) > 0.5 &&
                r.Num(strip, "surface_total_h") <= r.Num(strip, "h")) {
                const std::string shot =
                    apptest::TempPath("window_walk_strip_bar_" + std::to_string(getpid())) + ".png";
                const Rect b = r.Of(bar);
                if (r.h.SaveSurface(shot) && Share(shot, b, int(R(r.h.Global("accent")))) <= 0.02)
                    found.push_back(config.Name() +
                                    " Week: the all-day strip's scroll bar is not drawn with nothing to scroll [" +
                                    shot + "]");
                else
                    std::remove(shot.c_str());
            }
            const double details = r.First("ob_calendar_event_details");
            const auto open = [&] { return details >= 0 && r.Has(details, "open") && r.Num(details, "open") > 0.5; };
            const Rect top = r.Of(strip);
            const int dayW = int(r.Num(strip, "day_w"));
            r.Click(Rect{top.x + dayW * 4 + 4, top.y + 2, dayW - 8, std::max(4, top.h - 4)});
            r.h.StepFrames(10);
            if (!open()) {
                found.push_back(config.Name() + " Week: a press on the strip's empty Friday opened no event editor");
            } else {
                look("Week, event editor");
                const Rect b = r.Of(details);
                if (b.x < 0 || b.y < r.MenuBarBottom() || b.x + b.w > config.w || b.y + b.h > config.h)
                    found.push_back(config.Name() + " Week: the event editor at (" + std::to_string(b.x) + ", " +
                                    std::to_string(b.y) + ", " + std::to_string(b.w) + "x" + std::to_string(b.h) +
                                    "), outside the window");
                const int mid = int(R(r.h.Global("height_mid")));
                r.Click(Rect{b.x + b.w - mid, b.y, mid, mid});
                r.h.StepFrames(10);
                if (open()) found.push_back(config.Name() + " Week: the event editor's close box left it open");
            }
        }
    }
    // The preferences' pages at this size.
    if (r.OpenMenuRow("Preferences") && r.Room("rm_settings")) {
        const double window = r.First("ob_window");
        const double list = r.Num(window, "navigation_id");
        const OwnedValue items = r.Var(list, "items");
        const double ih = r.Num(list, "item_height");
        const double boxes = r.Object("ob_checkbox");
        for (int i = 0, n = r.Length(items); i < n; ++i) {
            r.Click(Rect{int(r.Num(list, "x")), int(r.Num(list, "y") + ih * i), int(r.Num(list, "w")), int(ih)});
            r.h.StepFrames(10);
            const std::string page = "preferences \"" + r.At(items, i).Text() + "\"";
            look(page);
            // The page keeps clear of its scroll bar: nothing of it under the
            // bar, at its top and at its end.
            const auto underBar = [&](const std::string& at) {
                const double bar = r.Has(window, "page_scrollbar_id") ? r.Num(window, "page_scrollbar_id") : -4;
                if (bar >= 0 && R(r.h.CallBuiltin("instance_exists", {bar})) > 0.5)
                    bare(page + at, bar, r.Of(bar), "under its scroll bar");
            };
            underBar("");
            // A page taller than its band scrolls: a press on its bar's
            // lower arrow, where it is drawn, moves it up a row at a time
            // down to its end, every control in the band on the way.
            const double bar = r.Has(window, "page_scrollbar_id") ? r.Num(window, "page_scrollbar_id") : -4;
            // The skew page scrolled: a curve that reaches into the band is
            // drawn there (clipped to it), the info icon stands on no curve,
            // and nothing of the page is drawn below the band, beside the
            // footer's buttons. A control scrolled out cannot be read: each
            // curve is placed by where it was read, moved by the scrolling
            // since (the page moves as one), and its frames are judged once
            // the scrolling is done.
            struct SkewFrame {
                std::string where, shot;
                double offset;
            };
            std::vector<SkewFrame> skewFrames;
            std::map<std::string, std::pair<Rect, double>> skewCurves;  // a curve where read, at its offset
            const auto num = [&](double id, const char* v) {
                const OwnedValue x = r.Var(id, v);
                return R(r.h.CallBuiltin("is_real", {x})) > 0.5 ? R(x) : std::nan("");
            };
            const double top = r.Num(window, "page_top"), bottom = r.Num(window, "page_bottom");
            const auto skewBand = [&](const std::string& where) {
                const std::string shot = apptest::TempPath("window_walk_skew_" + std::to_string(getpid()) + "_" +
                                                           std::to_string(skewFrames.size())) +
                                         ".png";
                if (!r.h.SaveSurface(shot)) return;
                const double offset = r.Num(window, "draw_y_offset");
                std::vector<Rect> curves;
                for (const char* name : {"skew_path_year_id", "skew_path_course_id", "skew_path_week_id"}) {
                    const double id = r.Num(window, name);
                    const double x = num(id, "x"), y = num(id, "y"), w = num(id, "w"), hh = num(id, "h");
                    if (std::isnan(x) || std::isnan(y) || std::isnan(w) || std::isnan(hh)) continue;
                    skewCurves[name] = {Rect{int(x), int(y), int(w), int(hh)}, offset};
                    curves.push_back(skewCurves[name].first);
                }
                const double info = r.Num(window, "skew_path_info_id"), ix = num(info, "x"), iy = num(info, "y");
                const int side = int(R(r.h.CallBuiltin("sprite_get_width", {r.Object("sp_info")})));
                const Rect icon{std::isnan(ix) ? 0 : int(ix), std::isnan(iy) ? 0 : int(iy), side, side};
                for (const Rect& c : curves)
                    if (!std::isnan(ix) && !std::isnan(iy) && icon.y + icon.h > top && icon.y < bottom &&
                        Overlap(icon, c))
                        found.push_back(where + ": the info icon at (" + std::to_string(icon.x) + ", " +
                                        std::to_string(icon.y) + ") stands on a curve [" + shot + "]");
                const Rect f = r.Of(window), ok = r.Of(r.Num(window, "button_0"));
                const int left = int(r.Num(list, "x") + r.Num(list, "w")) + 5, under = int(std::ceil(bottom));
                if (Share(shot, Rect{left, under, ok.x - 2 - left, f.y + f.h - 2 - under}) > 0)
                    found.push_back(where + ": something of the page is drawn below its band [" + shot + "]");
                skewFrames.push_back({where, shot, offset});
            };
            const auto skewCurvesDrawn = [&] {
                const double labelW = r.Width(R(r.h.Global("font_main")), "+50%");
                for (const SkewFrame& k : skewFrames) {
                    for (const auto& [name, at] : skewCurves) {
                        const Rect c = at.first;
                        const double y = c.y + (k.offset - at.second);
                        const int y0 = int(std::ceil(std::max(y, top))),
                                  y1 = int(std::floor(std::min(y + c.h, bottom)));
                        if (y1 - y0 >= 2 &&
                            Share(k.shot, Rect{int(c.x - labelW - 5), y0, int(c.w + labelW + 5), y1 - y0}) == 0)
                            found.push_back(k.where + ": " + name + " reaches into the band (rows " +
                                            std::to_string(y0) + " to " + std::to_string(y1) +
                                            ") but nothing of it is drawn there [" + k.shot + "]");
                    }
                    bool kept = false;
                    for (const std::string& one : found) kept = kept || one.find(k.shot) != std::string::npos;
                    if (!kept) std::remove(k.shot.c_str());
                }
            };
            if (bar >= 0 && R(r.h.CallBuiltin("instance_exists", {bar})) > 0.5) {
                const Rect b = r.Of(bar);
                std::vector<double> seen;
                double was = 1;
                const bool skew = r.At(items, i).Text() == "Skew workload";
                for (int step = 0; step < 60 && r.Num(window, "draw_y_offset") != was; ++step) {
                    was = r.Num(window, "draw_y_offset");
                    if (skew) skewBand(config.Name() + " " + page + ", scrolled " + std::to_string(step) + " rows");
                    for (const Control& c : r.Controls()) seen.push_back(c.id);
                    r.Click(Rect{b.x, b.y + b.h - b.w, b.w, b.w});
                    r.h.StepFrames(3);
                }
                if (skew) skewCurvesDrawn();
                if (r.Num(window, "draw_y_offset") >= 0)
                    found.push_back(config.Name() + " " + page + ": a press on its bar's arrow did not scroll it");
                look(page + " scrolled to its end");
                underBar(" scrolled to its end");
                for (const char* name : {"skew_path_year_id", "skew_path_course_id", "skew_path_week_id"})
                    if (r.At(items, i).Text() == "Skew workload" &&
                        std::find(seen.begin(), seen.end(), r.Num(window, name)) == seen.end()) {
                        bool now = false;
                        for (const Control& c : r.Controls()) now = now || c.id == r.Num(window, name);
                        if (!now)
                            found.push_back(config.Name() + " " + page + ": " + name + " never scrolled into view");
                    }
            }
            // Each box of the page that may change: a press at its drawn
            // centre ticks it and no other box, a second puts it back (and
            // Cancel drops what was ticked).
            const auto ticks = [&] {
                std::map<double, bool> v;
                for (int k = 0, m = int(R(r.h.CallBuiltin("instance_number", {boxes}))); k < m; ++k) {
                    const double b = R(r.h.CallBuiltin("instance_find", {boxes, k}));
                    v[b] = R(r.Var(b, "value")) > 0.5;
                }
                return v;
            };
            for (const Control& c : r.Controls()) {
                if (c.name.rfind("ob_checkbox", 0) != 0 || R(r.Var(c.id, "readonly")) > 0.5 ||
                    (c.owner >= 0 && c.ownerRect.w > 0 && !Overlap(c.ownerRect, c.r)))
                    continue;
                const std::map<double, bool> was = ticks();
                r.Click(c.r);
                r.h.StepFrames(3);
                std::map<double, bool> now = ticks();
                // The students' course permissions hang together: adding a
                // course ticks editing it and changing its due dates, and
                // either of these taken off takes off adding.
                std::vector<double> linked;
                if (r.Has(window, "permissions_id")) {
                    const OwnedValue p = r.Var(window, "permissions_id");
                    const double add = R(r.At(p, 0)), edit = R(r.At(p, 1)), dates = R(r.At(p, 2));
                    if (c.id == add) linked = {edit, dates};
                    if (c.id == edit || c.id == dates) linked = {add};
                }
                std::string changed;
                for (const auto& [b, v] : now)
                    if (was.count(b) && was.at(b) != v && std::find(linked.begin(), linked.end(), b) == linked.end())
                        changed += " " + r.Text(b, "text");
                if (was.count(c.id) && now[c.id] == was.at(c.id)) changed += " (not itself)";
                if (changed != " " + r.Text(c.id, "text"))
                    found.push_back(config.Name() + " " + page + ": a press on " + c.name + " ticked:" + changed);
                r.Click(c.r);
                r.h.StepFrames(3);
            }
        }
        if (r.First("ob_window") != window) return {config.Name() + ": the preferences closed under the walk"};
        r.Click(r.Of(r.Num(window, "button_1")));
        if (!r.Room("rm_month") || r.First("ob_window") >= 0)
            found.push_back(config.Name() + ": the preferences' Cancel left " + r.h.RoomName() +
                            (r.First("ob_window") >= 0 ? " with a window" : ""));
        if (int(R(r.h.Global("font_size"))) != config.fontSize || (R(r.h.Global("dark_mode")) > 0.5) != config.dark)
            found.push_back(config.Name() + ": the preferences' Cancel changed the font size or dark mode");
    } else {
        found.push_back(config.Name() + ": no preferences at this size");
    }
    // A course: the course editor's tabs.
    const double panel = r.First("ob_calendar_course_selector");
    r.Click(r.Of(r.Num(panel, "add_course_id")));
    if (r.StepUntil(200, [&] { return r.h.RoomName() == "rm_course_editor" && r.First("ob_view_picker") >= 0; })) {
        r.h.StepFrames(30);
        look("course editor");
        if (everyMenu) menus("course editor");
        // The tab names are copied out: the array is not held over the frames
        // below, in which the collector may free it once the editor is gone.
        std::vector<std::string> names;
        {
            const OwnedValue tabs = r.Var(r.First("ob_view_picker"), "menu");
            for (int i = 0, n = r.Length(tabs); i < n; ++i) names.push_back(r.At(tabs, i).Text());
        }
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string& t = names[k];
            const std::optional<Rect> tab = r.Tab(t);
            if (!tab) continue;
            r.Click(*tab);
            r.h.StepFrames(20);
            const int chosen = int(r.Num(r.First("ob_view_picker"), "selection"));
            if (chosen != int(k))
                found.push_back(config.Name() + " course editor: a press on \"" + t + "\" chose tab " +
                                std::to_string(chosen));
            look("course editor \"" + t + "\"");
            // Nothing of the tab's page under the tabs.
            {
                const double picker = r.First("ob_view_picker");
                const std::optional<Rect> first = r.Tab(names.front()), last = r.Tab(names.back());
                if (picker >= 0 && first && last)
                    bare("course editor \"" + t + "\"", picker,
                         Rect{first->x, first->y, last->x + last->w - first->x, first->h}, "under the tabs");
            }
            // Nothing but the preview's Expand All and Collapse All where they
            // stand (the page's explanation keeps off them).
            for (const char* handle : {"expand_all_button_id", "collapse_all_button_id"}) {
                const double side = r.First("ob_view_picker");
                if ((t != "Generate" && t != "Import") || !r.Has(side, handle)) continue;
                const double button = r.Num(side, handle);
                if (r.Has(button, "x"))
                    bare("course editor \"" + t + "\"", button, r.Of(button),
                         "under \"" + r.Text(button, "text") + "\"");
            }
            // The course table offline: no list will come, and it says why
            // in its body, in place of the loading ring: its text drawn
            // where it is laid out (centred, or from the top when it is
            // higher than the body, and cut by the body's edges) and still
            // (no turning spinner), the same in two frames some steps
            // apart.
            const double viewer = r.First("ob_data_viewer");
            if (t == "Import" && viewer >= 0) {
                const Rect v = r.Of(viewer);
                const std::string says = r.Text(viewer, "not_loaded");
                if (says.empty()) found.push_back(config.Name() + " course editor \"Import\": offline it says nothing");
                const double wrap = v.w - 10;
                const int tw = int(R(r.h.CallBuiltin("string_width_ext", {says, -1, wrap})));
                const int th = int(R(r.h.CallBuiltin("string_height_ext", {says, -1, wrap})));
                const int left = std::max(v.x, v.x + v.w / 2 - tw / 2 - 2),
                          top = v.y + std::max(5, (v.h - th) / 2) - 1;
                const Rect text{left, top, std::min(v.x + v.w, left + tw + 4) - left,
                                std::min(v.y + v.h, top + th + 2) - top};
                const std::string a = apptest::TempPath("window_walk_not_loaded_a_" + std::to_string(getpid())) + ".png",
                                  b = apptest::TempPath("window_walk_not_loaded_b_" + std::to_string(getpid())) + ".png";
                r.h.SaveSurface(a);
                r.h.StepFrames(20);
                r.h.SaveSurface(b);
                const std::string same = kvtest::Python(
                    "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
                    "x, y, w, h = map(int, sys.argv[3:7])\n"
                    "a, b = (Image.open(f).convert('RGB').crop((x, y, x + w, y + h)) for f in sys.argv[1:3])\n"
                    "c = Counter(a.getdata())\nink = 1 - c.most_common(1)[0][1] / sum(c.values())\n"
                    "print(int(list(a.getdata()) == list(b.getdata()) and ink > 0.02))\n",
                    "",
                    {a, b, std::to_string(text.x), std::to_string(text.y), std::to_string(text.w),
                     std::to_string(text.h)});
                if (same != "1")
                    found.push_back(config.Name() +
                                    " course editor \"Import\": its word of the missing server is not drawn still "
                                    "where the table lays it out [" +
                                    a + "]");
                else
                    std::remove(a.c_str());
                std::remove(b.c_str());
            }
            // The preview's Expand All and Collapse All, pressed where they
            // are drawn, show it in full and compact; the compact rows' type
            // boxes stand inside the list's outline, clear of its bar.
            if (t == "Generate") {
                const double side = r.First("ob_view_picker");
                const double preview = r.Has(side, "assignment_preview_id") ? r.Num(side, "assignment_preview_id") : -4;
                if (preview >= 0 && r.Has(side, "expand_all_button_id") && r.Has(side, "collapse_all_button_id")) {
                    for (const auto& [handle, compact] :
                         {std::pair{"expand_all_button_id", false}, std::pair{"collapse_all_button_id", true}}) {
                        const double button = r.Num(side, handle);
                        r.Click(r.Of(button));
                        r.h.StepFrames(5);
                        if ((r.Num(preview, "collapse") > 0.5) != compact)
                            found.push_back(config.Name() + " course editor \"Generate\": a press on \"" +
                                            r.Text(button, "text") + "\" left the preview " +
                                            (compact ? "in full" : "compact"));
                        look("course editor \"Generate\" after \"" + r.Text(button, "text") + "\"");
                    }
                    r.Hover(1, config.h / 2);
                    r.h.StepFrames(5);
                    // The columns right of the list's outline, short of its
                    // edge (the outline found in the frame: the column nearest
                    // the list's edge with the most pixels off the panel's
                    // colour; the bar's track starts at the edge or a column
                    // right of it) hold none of the boxes. The boxes' right sides stand against
                    // the outline from inside, so the columns left of it hold
                    // the boxes themselves; a box run past the outline, towards
                    // or under the bar, inks these.
                    const Rect p = r.Of(preview);
                    const std::string shot =
                        apptest::TempPath("window_walk_badges_" + std::to_string(getpid())) + ".png";
                    const std::string ink =
                        r.h.SaveSurface(shot)
                            ? kvtest::Python(
                                  "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
                                  "img = Image.open(sys.argv[1]).convert('RGB')\nedge, y0, y1, c = map(int, "
                                  "sys.argv[2:6])\n"
                                  "bg = (c & 255, (c >> 8) & 255, (c >> 16) & 255)\n"
                                  "far = lambda p: max(abs(p[k] - bg[k]) for k in range(3)) > 8\n"
                                  "off = lambda x: sum(far(img.getpixel((x, y))) for y in range(y0, y1))\n"
                                  "line = max(range(edge - 4, edge + 1), key=lambda x: (off(x), x))\n"
                                  "print(sum(off(x) for x in range(line + 1, edge)) / (max(1, edge - line - 1) * (y1 - "
                                  "y0)),\n"
                                  "      'edge', edge, 'outline', line, 'inked', [off(x) for x in range(edge - 6, edge "
                                  "+ 3)])\n",
                                  "",
                                  {shot, std::to_string(p.x + p.w), std::to_string(p.y + 3),
                                   std::to_string(p.y + p.h - 3), std::to_string(int(R(r.h.Global("primary"))))})
                            : "";
                    if (ink.empty() || std::stod(ink.substr(0, ink.find(' '))) > 0.02)
                        found.push_back(config.Name() +
                                        " course editor \"Generate\": the type boxes run past the "
                                        "list's outline (" +
                                        ink + " of the columns past it inked) [" + shot + "]");
                    else
                        std::remove(shot.c_str());
                }
            }
            // Generate over the item inserted in the Edit tab: it asks
            // first, and Yes makes the preview's list the course's items,
            // the Edit tab shown with them.
            if (t == "Generate" && generate) {
                const double side = r.First("ob_view_picker");
                const double preview = r.Has(side, "assignment_preview_id") ? r.Num(side, "assignment_preview_id") : -4;
                if (!r.Has(side, "assignment_generate_id") || !r.Has(preview, "list")) {
                    found.push_back(config.Name() + " course editor: no Generate button or preview");
                } else {
                    const int want = r.Length(r.Var(preview, "list"));
                    r.Click(r.Of(r.Num(side, "assignment_generate_id")));
                    r.h.StepFrames(5);
                    const double question = r.First("ob_window_question");
                    if (question < 0) {
                        found.push_back(config.Name() + " course editor: Generate over an item asked nothing");
                    } else {
                        look("course editor \"Generate\", its question");
                        r.Click(r.Of(r.Num(question, "button_0")));
                        r.h.StepFrames(20);
                    }
                    const int made = r.Length(r.Var(r.First("ob_persistent"), "course_content"));
                    const double editor = r.First("ob_course_editor");
                    const int rows = editor >= 0 && r.Has(editor, "list") ? r.Length(r.Var(editor, "list")) : -1;
                    if (want <= 0 || made != want || rows != want ||
                        int(r.Num(r.First("ob_view_picker"), "selection")) != 0)
                        found.push_back(config.Name() + " course editor: Generate with " + std::to_string(want) +
                                        " in its preview made " + std::to_string(made) + " items, " +
                                        std::to_string(rows) + " rows in the editor, tab " +
                                        std::to_string(int(r.Num(r.First("ob_view_picker"), "selection"))));
                    look("course editor \"Edit\" with the generated items");
                }
            }
            if (t == "Edit") {
                editColumn();
                fields("course editor \"Edit\"");
                // "Insert assignment": one new item, its name field taking
                // the keys; the tab shown with the item's row.
                const double side = r.First("ob_view_picker"), editor = r.First("ob_course_editor");
                if (side >= 0 && editor >= 0 && r.Has(side, "add_item_button_id")) {
                    const double lines = r.Object("ob_text_line");
                    const auto count = [&] { return int(R(r.h.CallBuiltin("instance_number", {lines}))); };
                    const int before = count();
                    const double was = r.Num(editor, "active_instance");
                    r.Click(r.Of(r.Num(side, "add_item_button_id")));
                    r.h.StepFrames(5);
                    const double item = r.Num(editor, "active_instance");
                    if (item == was || !r.Has(item, "text_actual") || count() <= before)
                        found.push_back(config.Name() + " course editor: \"" +
                                        r.Text(r.Num(side, "add_item_button_id"), "text") + "\" made no item");
                    else
                        r.Put(item, "Walk item");
                    look("course editor \"Edit\" with an item");
                } else {
                    found.push_back(config.Name() + " course editor: no insert button");
                }
                if (generate) editControls();
            }
        }
        if (const std::optional<Rect> edit = r.Tab("Edit")) {
            r.Click(*edit);
            r.h.StepFrames(10);
            r.Type(r.Num(r.First("ob_view_picker"), "course_name_id"), kCourse);
            r.Click(r.Of(r.Num(r.First("ob_window"), "button_0")));
        }
        // Save: the month again, the course a row of its side panel.
        bool listed = false;
        if (r.Room("rm_month")) {
            const OwnedValue list = r.Var(r.First("ob_calendar_course_selector"), "list");
            for (int i = 0, n = r.Length(list); i < n; ++i) listed = listed || r.At(r.At(list, i), 0).Text() == kCourse;
        }
        if (!listed)
            found.push_back(config.Name() + ": the course editor's Save left " + r.h.RoomName() +
                            " without the course");
    } else {
        found.push_back(config.Name() + ": no course editor");
    }
    // The course's row: its gear's pop-up with "Share/Edit", which opens
    // the course editor (over a picture of the frame the pop-up was still
    // up in: it stays until the room changes).
    {
        const double panel = r.First("ob_calendar_course_selector");
        const OwnedValue list = r.Var(panel, "list"), gears = r.Var(panel, "settings_id");
        int row = -1;
        for (int i = 0, n = r.Length(list); i < n; ++i)
            if (r.At(r.At(list, i), 0).Text() == kCourse) row = i;
        if (row >= 0 && row < r.Length(gears) && !r.PanelAway()) {
            const Rect gear = r.Of(R(r.At(gears, row)));
            r.Hover(gear.cx() - 40, gear.cy());
            r.Hover(gear.cx(), gear.cy());
            r.Click(gear);
            const double popup = r.StepUntil(60, [&] { return r.First("ob_calendar_course_selector_settings") >= 0; })
                                     ? r.First("ob_calendar_course_selector_settings")
                                     : -4;
            if (popup >= 0) {
                r.h.StepFrames(10);
                look("month, the course row's settings");
                r.Click(r.Of(r.Num(popup, "ob_edit_id")));
                if (r.StepUntil(200, [&] { return r.h.RoomName() == "rm_course_editor"; })) {
                    r.h.StepFrames(30);
                    look("course editor from Share/Edit");
                } else {
                    found.push_back(config.Name() + ": Share/Edit opened " + r.h.RoomName());
                }
                if (r.First("ob_window") >= 0) r.Click(r.Of(r.Num(r.First("ob_window"), "button_0")));
                r.Room("rm_month");
            } else {
                found.push_back(config.Name() + ": the course row's gear opened nothing");
            }
        } else if (!r.PanelAway()) {
            found.push_back(config.Name() + ": no row for the course");
        }
    }
    // A student may add no calendar unless his teacher lets him, and has
    // no dashboard: the rest is a teacher's.
    if (config.student) {
        const double panel = r.First("ob_calendar_course_selector");
        if (!r.Has(panel, "add_calendar_id") || R(r.Var(r.Num(panel, "add_calendar_id"), "disabled")) < 0.5)
            found.push_back(config.Name() + ": the side panel's Add Calendar is offered to a student");
        if (r.Num(panel, "return_to_dashboard") > 0.5)
            found.push_back(config.Name() + ": a student is offered the way to a dashboard");
        switchUsers();
        r.h.Finish();
        return found;
    }
    // The dashboard, its tabs and add-student.
    {
        const double p2 = r.First("ob_calendar_course_selector");
        const double ih = r.Num(p2, "item_height"), gap = r.Num(p2, "section_gap");
        const int views = r.Length(r.Var(p2, "views"));
        const double top = r.Num(p2, "y") + r.Num(p2, "draw_y_offset") + views * ih + (views > 0 ? gap : 0);
        r.Click(Rect{int(r.Num(p2, "x")), int(top), int(r.Num(p2, "w")), int(ih)});
    }
    if (r.Room("rm_dashboard")) {
        look("dashboard");
        if (everyMenu) menus("dashboard");
        const double dash = r.First("ob_dashboard");
        // The buttons' ids copied out, the array not held over the frames.
        std::vector<double> buttons;
        {
            const OwnedValue tabs = r.Var(dash, "list_of_buttons");
            for (int i = 0, n = r.Length(tabs); i < n; ++i) buttons.push_back(R(r.At(tabs, i)));
        }
        std::vector<std::string> versions;
        for (const double b : buttons) {
            const std::string name = r.Text(b, "text");
            r.Click(r.Of(b));
            r.h.StepFrames(20);
            // The press reached that tab: the panel shows a view of its own.
            const std::string version = r.Text(r.Num(r.First("ob_dashboard"), "surface_scrollable_id"), "version");
            if (version.empty() || std::find(versions.begin(), versions.end(), version) != versions.end())
                found.push_back(config.Name() + " dashboard: a press on \"" + name + "\" showed \"" + version + "\"");
            versions.push_back(version);
            look("dashboard \"" + name + "\"");
        }
        r.Click(r.Of(r.Num(r.First("ob_calendar_course_selector"), "add_student_id")));
        if (r.StepUntil(100, [&] { return r.First("ob_window") >= 0; })) {
            r.h.StepFrames(20);
            look("add student");
            fields("add student");
            inRoom("add student");
            longWelcome("add student");
            // Cancel: the dialog closes, the dashboard stays, no student.
            const double students = r.Object("ob_student");
            const int before = int(R(r.h.CallBuiltin("instance_number", {students})));
            r.Click(r.Of(r.Num(r.First("ob_window"), "button_1")));
            if (!r.Room("rm_dashboard") || r.First("ob_window") >= 0 ||
                int(R(r.h.CallBuiltin("instance_number", {students}))) != before)
                found.push_back(config.Name() + ": add student's Cancel left " + r.h.RoomName() +
                                (r.First("ob_window") >= 0 ? " with a window" : ""));
        } else {
            found.push_back(config.Name() + ": add student opened nothing");
        }
        switchUsers();
    } else {
        found.push_back(config.Name() + ": no dashboard");
    }
    r.h.Finish();
    return found;
}

// What the walk finds where the room's layout, as specified, puts it so:
// kept, and listed here with the reason.
struct Expected {
    const char* where;  // a part of the finding's text
    const char* what;
    const char* why;
    const char* unless = "";  // but not for this one
};
const Expected kAsLaidOut[] = {
    // The side panel's menu button stands at (5, E + 5) always, and the
    // account menu over the shown panel at (panel x - 5, E + 5).
    {": ob_button at (5, ", "its centre is on ob_account_selector", "the menu button under the account menu"},
    // A standard button is M high and labelled in the button font, whose
    // line is M high or higher at the sizes up to 13 (and at 16 for the
    // dashboard's filters): the label runs up to its outline. The row
    // pop-up's Edit button, labelled in the main font, keeps off it.
    {": ob_button \"", "label ink outside its box", "the button font's line in an M-high button", "\"Share/Edit\""},
    // A check box draws its label on one line, cut off at its right edge:
    // at the largest font in the smallest window the longest permission
    // and the change-past box are wider than their page.
    {"font 16 light 700x500 preferences \"Student Permissions\"",
     "ob_checkbox \"Show/hide a calendar or course or partial due dates\"", "a permission's label wider than its page"},
    {"font 16 light 700x500 course editor \"Edit\"", "ob_checkbox \"Allow changes to modify completed assignments\"",
     "the change-past box's label wider than the settings column"},
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.Name(); }

// Each account, font size, palette and window size a case of its own.
class TavrinWindowWalk : public ::testing::TestWithParam<Config> {};

TEST_P(TavrinWindowWalk, FindsEveryControlWhereItIsDrawn) {
    const std::vector<std::string> all = WalkRooms(GetParam());
    for (const std::string& f : all) {
        bool expected = false;
        for (const Expected& e : kAsLaidOut)
            if (*e.where && f.find(e.where) != std::string::npos && f.find(e.what) != std::string::npos &&
                !(*e.unless && f.find(e.unless) != std::string::npos))
                expected = true;
        if (!expected) ADD_FAILURE() << f;
    }
    // The frames of what was as laid out are of no further use.
    if (!::testing::Test::HasFailure())
        for (const std::string& f : all) {
            const size_t open = f.rfind(" ["), close = f.rfind(']');
            if (open != std::string::npos && close > open) std::remove(f.substr(open + 2, close - open - 2).c_str());
        }
}

INSTANTIATE_TEST_SUITE_P(Rooms, TavrinWindowWalk,
                         ::testing::Values(Config{false, 10, false, 1280, 800}, Config{false, 13, false, 1280, 800},
                                           Config{false, 16, false, 1280, 800}, Config{false, 13, true, 1440, 960},
                                           Config{false, 16, true, 1440, 960}, Config{true, 10, false, 1280, 800},
                                           Config{true, 13, true, 1440, 960}, Config{true, 16, false, 1280, 800},
                                           Config{false, 13, false, 700, 500}, Config{false, 13, false, 1024, 640},
                                           Config{false, 16, false, 700, 500}),
                         [](const auto& info) { return info.param.Id(); });

// At the start-up size of a smaller screen, 1024 x 640, in the default font
// size, the side panel's "Return to dashboard" is wider than its room: it
// is cut to it as every text of the panel is, its ink ending where the cut
// text ends.
TEST(TavrinWindowWalkLabels, TheSidePanelsFixedEntryIsCutToItsRoomAtTheStartUpSize) {
    Walk r(Config{false, 13, false, 1024, 640});
    ASSERT_TRUE(r.Start());
    const double login = r.First("ob_login");
    r.Type(R(r.Var(login, "username_id")), kUser);
    r.Type(R(r.Var(login, "password_id")), kPassword);
    r.Click(r.Of(R(r.Var(login, "new_id"))));
    r.Type(R(r.Var(login, "first_name_id")), "Ann");
    r.Type(R(r.Var(login, "password_repeat_id")), kPassword);
    r.Click(r.Of(R(r.Var(login, "create_id"))));
    r.Click(r.Of(R(r.Var(login, "finish_id"))));
    ASSERT_TRUE(r.Room("rm_month")) << r.h.RoomName();
    ASSERT_EQ(int(R(r.h.Global("font_size"))), 13);
    const double panel = r.First("ob_calendar_course_selector");
    const double ih = r.Num(panel, "item_height"), gap = r.Num(panel, "section_gap");
    const int views = r.Length(r.Var(panel, "views"));
    const double px = r.Num(panel, "x"), pw = r.Num(panel, "w");
    const double top = r.Num(panel, "y") + r.Num(panel, "draw_y_offset") + views * ih + (views > 0 ? gap : 0);
    ASSERT_GE(px, 0) << "the panel is shown at this size";
    r.h.CallBuiltin("draw_set_font", {r.h.Global("font_button")});
    const char* label = "Return to dashboard";
    const double whole = R(r.h.CallBuiltin("string_width", {label}));
    const double cut = R(r.h.CallBuiltin("string_width", {r.h.CallScript("sc_text_clip", {label, pw - ih})}));
    r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
    // The case this is about: the label is wider than its room here.
    ASSERT_GT(whole, pw - ih);
    r.h.StepFrames(5);
    const std::string shot = apptest::TempPath("walk_labels_" + std::to_string(getpid())) + ".png";
    ASSERT_TRUE(r.h.SaveSurface(shot));
    // The rightmost column of the entry's row with ink off the row's
    // commonest colour.
    const std::string right = kvtest::Python(
        "import sys\nfrom PIL import Image\nfrom collections import Counter\n"
        "img = Image.open(sys.argv[1]).convert('RGB')\nx0, y0, x1, y1 = map(int, sys.argv[2:6])\n"
        "bg = Counter(img.getpixel((x, y)) for x in range(x0, x1) for y in range(y0, y1)).most_common(1)[0][0]\n"
        "cols = [x for x in range(x0, x1) if any(max(abs(a - b) for a, b in zip(img.getpixel((x, y)), bg)) > 60"
        " for y in range(y0, y1))]\nprint(max(cols) if cols else -1)\n",
        "",
        {shot, std::to_string(int(px + ih)), std::to_string(int(top + 3)), std::to_string(int(px + pw)),
         std::to_string(int(top + ih - 3))});
    const int inkRight = std::stoi(right);
    EXPECT_GT(inkRight, int(px + ih)) << "the label is drawn [" << shot << "]";
    EXPECT_LE(inkRight, int(px + ih + cut) + 1) << "the label runs past its cut text [" << shot << "]";
    if (!::testing::Test::HasFailure()) std::remove(shot.c_str());
    r.h.Finish();
}

// A teacher registers offline in the login's fields, pressed where they
// are drawn.
void Register(DrivenWindow& w, const Places& p) {
    std::map<std::string, Rect> at = p.login;
    w.Press(at["username_id"]);
    w.Type(kUser);
    w.Key("Tab");
    w.Type(kPassword);
    w.Press(at["new_id"]);
    w.Type("Ann");
    w.Key("Tab Tab");
    w.Type(kPassword);
    w.Press(at["create_id"]);
    w.Press(at["finish_id"]);
}

TEST(TavrinWindowControlsXvfb, ATeacherSeesAndPressesWhatIsDrawn) {
    const std::optional<Places> measured = Measure();
    ASSERT_TRUE(measured);
    const Places& p = *measured;
    ASSERT_GE(p.titles.size(), 2u);

    // The header: no control under the menu bar, none over a slot of the
    // icon toolbar, and the icon toolbar itself below the menu bar.
    EXPECT_TRUE(p.iconBar.y + p.iconBar.h <= 0 || p.iconBar.y >= p.menuBarBottom)
        << "the icon toolbar lies under the menu bar";
    for (const auto& [name, r] : p.header) {
        EXPECT_GE(r.y, p.menuBarBottom) << name << " lies under the menu bar";
        EXPECT_FALSE(Overlap(r, p.iconBar)) << name << " lies over the icon toolbar";
    }
    for (const Rect& t : p.titles) EXPECT_FALSE(Overlap(t, p.iconBar)) << "a menu title over an icon slot";

    kvtest::FakeZenity zenity;  // the print dialog, were it asked
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.fakeTime = "@2026-03-02 08:00:00";
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> info = tavrin.Window();
    ASSERT_TRUE(info) << tavrin.Output();
    ASSERT_EQ(info->width, 1280);
    ASSERT_EQ(info->height, 800);
    DrivenWindow w(tavrin, *info, apptest::TempPath("window_controls_" + std::to_string(getpid())));
    const Rect whole{0, 0, 1280, 800};

    ReadmeShot(w.Settled("login", whole), w.info, "login");
    Register(w, p);
    ASSERT_TRUE(WaitFor(tavrin.SaveArea() + kUser + "/account.info", 90)) << tavrin.Output();

    // The month view: both add buttons drawn, in a colour of their own
    // against the band above them.
    const std::string month = w.Settled("month", whole);
    for (const Rect& b : {p.addCourse, p.addCalendar})
        EXPECT_GT(InkShare(month, w.info, b, b.cx(), b.y - 4), 0.3)
            << "nothing drawn at the add button (" << b.x << ", " << b.y << "); screenshot " << month;

    // Wherever the window stands (here off the screen's top-left corner),
    // with no menu open the title and the icon slot under the pointer are
    // lit; once the pointer has left the window, nothing is.
    ASSERT_GT(info->x, 0);
    ASSERT_GT(info->y, 0);
    ASSERT_FALSE(p.icons.empty());
    {
        const auto hover = [&](int x, int y, bool inWindow) {
            const std::string at = std::to_string(x) + " " + std::to_string(y);
            ASSERT_EQ(
                tavrin.X("xdotool mousemove " + (inWindow ? "--window " + w.info.id + " " : std::string()) + at).status,
                0);
        };
        std::vector<std::pair<std::string, Rect>> targets;
        for (size_t i = 0; i < p.titles.size(); ++i)
            targets.emplace_back("menu title " + std::to_string(i), p.titles[i]);
        targets.insert(targets.end(), p.icons.begin(), p.icons.end());
        for (const auto& [name, r] : targets) {
            hover(r.cx(), r.cy(), true);
            const std::string lit = w.Settled("hover", r);
            EXPECT_GT(Changed(month, lit, w.info, r), 0.5) << name << " is not lit under the pointer: " << lit;
        }
        hover(p.titles[0].cx(), p.titles[0].cy(), true);
        w.Settled("hover_file", p.titles[0]);
        hover(info->x + info->width + 40, info->y + info->height / 2, false);
        const std::string left = w.Settled("hover_left", p.titles[0]);
        EXPECT_LT(Changed(month, left, w.info, p.titles[0]), 0.01) << "File stays lit with the pointer away: " << left;
    }

    // "Today" whole: its top rows in its own fill, as its side is.
    for (const auto& [name, r] : p.header)
        if (name == "today_id") {
            const Rect top{r.x + 2, r.y + 1, r.w - 4, std::min(10, r.h / 3)};
            EXPECT_LT(InkShare(month, w.info, top, r.x + 2, r.cy()), 0.1)
                << "something drawn over the top of Today; screenshot " << month;
        }

    // "File": one press opens its menu and nothing else; the drawn rows
    // lie where they are hit.
    const std::vector<Rect>& file = p.entries[0];
    ASSERT_FALSE(file.empty());
    const Rect fileDrop{file.front().x, file.front().y, file.front().w, int(file.size()) * file.front().h};
    w.Press(p.titles[0]);
    const std::string fileOpen = w.Settled("file_open", fileDrop);
    EXPECT_GT(Changed(month, fileOpen, w.info, fileDrop), 0.05) << "File opened no menu: " << fileOpen;
    EXPECT_EQ(zenity.Runs(), 0) << "a press on File asked for a file";
    EXPECT_EQ(w.Windows(), 1);
    for (size_t j = 0; j < p.menus[0].size(); ++j) {
        if (p.menus[0][j] != "Print (coming soon)") continue;
        w.Press(file[j]);
        const std::string after = w.Settled("print_chosen", fileDrop);
        EXPECT_LT(Changed(fileOpen, after, w.info, Rect{fileDrop.x, fileDrop.y, fileDrop.w, file[0].h * int(j)}), 0.01)
            << "the menu did not stay open after Print (coming soon): " << after;
        EXPECT_EQ(zenity.Runs(), 0) << "Print (coming soon) asked for a file";
    }
    // The title again closes it.
    w.Press(p.titles[0]);
    const std::string closed = w.Settled("file_closed", fileDrop);
    EXPECT_LT(Changed(month, closed, w.info, fileDrop), 0.01) << "File did not close: " << closed;

    // "Tools": its menu opens; the room stays (no Preferences over it).
    const Rect content{400, 300, 400, 300};
    w.Press(p.titles[1]);
    const Rect toolsDrop{p.entries[1].front().x, p.entries[1].front().y, p.entries[1].front().w,
                         int(p.entries[1].size()) * p.entries[1].front().h};
    const std::string toolsOpen = w.Settled("tools_open", toolsDrop);
    EXPECT_GT(Changed(month, toolsOpen, w.info, toolsDrop), 0.05) << "Tools opened no menu: " << toolsOpen;
    EXPECT_LT(Changed(month, toolsOpen, w.info, content), 0.01) << "a press on Tools opened a window: " << toolsOpen;
    // The row under the pointer is lit where it is drawn, and only that one.
    {
        const std::vector<Rect>& rows = p.entries[1];
        const Rect& last = rows.back();
        ASSERT_EQ(tavrin
                      .X("xdotool mousemove --window " + w.info.id + " " + std::to_string(last.cx()) + " " +
                         std::to_string(last.cy()))
                      .status,
                  0);
        const std::string lit = w.Settled("tools_row", toolsDrop);
        for (size_t j = 0; j < rows.size(); ++j) {
            const std::string rgb =
                Pixels(lit, w.info, "print('%02X%02X%02X' % img.getpixel((wx + a[0], wy + a[1])))\n",
                       {rows[j].x + 3, rows[j].cy()});
            EXPECT_EQ(rgb == "C0C0C0", j + 1 == rows.size()) << "row " << j << " drawn " << rgb << ": " << lit;
        }
    }
    w.Press(p.titles[1]);
    w.Settled("tools_closed", toolsDrop);
    // Every other menu opens and closes on its title alike.
    for (size_t i = 2; i < p.titles.size(); ++i) {
        if (p.entries[i].empty()) continue;
        const Rect drop{p.entries[i].front().x, p.entries[i].front().y, p.entries[i].front().w,
                        int(p.entries[i].size()) * p.entries[i].front().h};
        w.Press(p.titles[i]);
        const std::string open = w.Settled("menu_open", drop);
        EXPECT_GT(Changed(month, open, w.info, drop), 0.05) << "menu " << i << " did not open: " << open;
        EXPECT_LT(Changed(month, open, w.info, content), 0.01) << "menu " << i << " opened a window: " << open;
        w.Press(p.titles[i]);
        const std::string shut = w.Settled("menu_closed", drop);
        EXPECT_LT(Changed(month, shut, w.info, drop), 0.01) << "menu " << i << " did not close: " << shut;
    }

    // A course made and saved: the course editor and the month view with
    // the course in the panel, for the README.
    w.Press(p.addCourse);
    w.Settled("course_editor_open", whole, 90);
    w.Press(p.editTab);
    w.Settled("edit_tab", whole);
    w.Press(p.courseName);
    w.Type(kCourse);
    w.Key("Return");
    ReadmeShot(w.Settled("course_editor", whole), w.info, "course_editor");
    w.Press(p.save);
    ReadmeShot(w.Settled("month_course", whole, 90), w.info, "month");

    // The dashboard's "Add Student".
    w.Press(p.back);
    const std::string dashboard = w.Settled("dashboard", whole, 90);
    const Rect& s = p.addStudent;
    EXPECT_GT(InkShare(dashboard, w.info, s, s.cx(), s.y - 4), 0.3)
        << "nothing drawn at Add Student (" << s.x << ", " << s.y << "); screenshot " << dashboard;
    if (!::testing::Test::HasFailure()) w.Clean();  // kept for a look otherwise
    tavrin.Kill();
}

// A teacher backs his account up from Tools and brings it back: with no
// native file dialog (zenity fails) the program draws its own. Export
// closes the menu before the dialog holds the window, offers the backup in
// the home folder (not the working folder) and writes it with ".zip"; a
// second export to that name asks before it replaces the file, and replaces
// it once Replace is clicked. Import opens where that was written and lists
// the backup, whose row, clicked where it is drawn, is selected only; Open
// imports it (the account's files backed up, the login shown).
TEST(TavrinWindowControlsXvfb, ABackupExportedFromToolsIsListedAndImported) {
    const std::optional<Places> measured = Measure();
    ASSERT_TRUE(measured);
    const Places& p = *measured;
    ASSERT_GE(p.titles.size(), 2u);
    const std::vector<std::string>& tools = p.menus[1];
    const auto row = [&](const char* entry) {
        const size_t j = size_t(std::find(tools.begin(), tools.end(), entry) - tools.begin());
        EXPECT_LT(j, tools.size()) << entry;
        return j < tools.size() ? p.entries[1][j] : Rect{};
    };
    const Rect exportRow = row("Export account (Backup)"), importRow = row("Import account");

    kvtest::FakeZenity zenity;  // fails: the program's own dialog
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.fakeTime = "@2026-03-02 08:00:00";
    options.home = true;
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> info = tavrin.Window();
    ASSERT_TRUE(info) << tavrin.Output();
    ASSERT_EQ(info->width, 1280);
    ASSERT_EQ(info->height, 800);
    DrivenWindow w(tavrin, *info, apptest::TempPath("window_backup_" + std::to_string(getpid())));
    const Rect whole{0, 0, 1280, 800};
    w.Settled("login", whole);
    Register(w, p);
    ASSERT_TRUE(WaitFor(tavrin.SaveArea() + kUser + "/account.info", 90)) << tavrin.Output();
    const std::string month = w.Settled("month", whole);

    // The drop-down's band left of and above the dialog, which stands over
    // the middle of the window.
    int px = 0, py = 0, pw = 0, ph = 0;
    kvplatform::FilePanelRowRect(1280, 800, 0, &px, &py, &pw, &ph);
    const Rect& first = p.entries[1].front();
    const Rect drop{first.x, first.y, first.w, int(p.entries[1].size()) * first.h};
    const Rect bands[] = {{drop.x, drop.y, std::min(drop.w, px - 10 - drop.x), drop.h},
                          {drop.x, drop.y, drop.w, std::min(drop.h, py - 50 - drop.y)}};
    const auto menuGone = [&](const std::string& shot, const char* when) {
        for (const Rect& b : bands) {
            if (b.w > 0 && b.h > 0) {
                EXPECT_LT(Changed(month, shot, w.info, b), 0.01) << "the Tools menu is drawn " << when << ": " << shot;
            }
        }
    };

    // Export: the dialog holds the window without the menu; Return takes the
    // offered name.
    w.Press(p.titles[1]);
    w.Settled("tools_open", drop);
    w.Press(exportRow);
    menuGone(w.Settled("export_dialog", whole), "over the export dialog");
    w.Key("Return");
    std::string backup;
    for (int i = 0; i < 600 && backup.empty(); ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(tavrin.Home(), error))
            if (entry.path().filename().string().rfind("Tavrin_Mar_2026_", 0) == 0)
                backup = entry.path().filename().string();
        if (backup.empty()) usleep(100000);
    }
    ASSERT_FALSE(backup.empty()) << "no backup in the home folder " << tavrin.Home() << "\n" << tavrin.Output();
    ASSERT_TRUE(WaitFor(tavrin.Home() + backup, 10));
    EXPECT_EQ(backup.substr(backup.size() - 4), ".zip") << backup;
    const std::string cwd = std::filesystem::current_path().string();
    for (const auto& entry : std::filesystem::directory_iterator(cwd))
        EXPECT_NE(entry.path().filename().string().rfind("Tavrin_Mar_2026_", 0), 0u)
            << "written to the working folder: " << entry.path();
    EXPECT_EQ(zenity.Runs(), 1) << "the native dialog was asked first";
    int bx = 0, by = 0, bw = 0, bh = 0;
    kvplatform::FilePanelButtonRect(1280, 800, false, &bx, &by, &bw, &bh);
    const Rect okButton{bx, by, bw, bh};

    // Export again to the offered name: the dialog asks over its list, and
    // the file stays as it was until Replace is clicked.
    const std::string written = tavrin.Home() + backup;
    const auto bytes = [&] {
        std::ifstream in(written, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(written, std::ios::trunc) << "old";
    w.Press(p.titles[1]);
    w.Settled("tools_open_export_again", drop);
    w.Press(exportRow);
    const std::string again = w.Settled("export_again_dialog", whole);
    w.Key("Return");
    const std::string asked = w.Settled("replace_question", whole);
    int qx = 0, qy = 0, qw = 0, qh = 0;
    kvplatform::FilePanelRowRect(1280, 800, 0, &qx, &qy, &qw, &qh);
    EXPECT_GT(Changed(again, asked, w.info, Rect{qx, qy, qw, 3 * qh}), 0.02) << "no question drawn: " << asked;
    EXPECT_EQ(bytes(), "old") << "replaced unasked";
    w.Press(okButton);
    for (int i = 0; i < 100 && bytes().rfind("PK", 0) != 0; ++i) usleep(100000);
    EXPECT_EQ(bytes().rfind("PK", 0), 0u) << "Replace did not write the archive";

    // Import: the dialog opens in the folder of the backup and lists it
    // after ".." (the home folder holds nothing else that it shows).
    w.Press(p.titles[1]);
    w.Settled("tools_open_again", drop);
    w.Press(importRow);
    const std::string listed = w.Settled("import_dialog", whole);
    menuGone(listed, "over the import dialog");
    int rx = 0, ry = 0, rw = 0, rh = 0;
    kvplatform::FilePanelRowRect(1280, 800, 1, &rx, &ry, &rw, &rh);
    const Rect backupRow{rx, ry, rw, rh};
    kvplatform::FilePanelRowRect(1280, 800, 2, &rx, &ry, &rw, &rh);
    const Rect emptyRow{rx, ry, rw, rh};
    EXPECT_GT(InkShare(listed, w.info, backupRow, backupRow.x + 1, backupRow.y + 1),
              InkShare(listed, w.info, emptyRow, emptyRow.x + 1, emptyRow.y + 1) + 0.005)
        << "no file listed under \"..\": " << listed;
    w.Press(backupRow);
    const std::string selected = w.Settled("import_selected", whole);
    EXPECT_FALSE(WaitFor(tavrin.SaveArea() + "backup_" + kUser + ".zip", 2)) << "a click imported the file";
    EXPECT_GT(Changed(listed, selected, w.info, backupRow), 0.02) << "the click selected nothing: " << selected;
    w.Press(okButton);
    EXPECT_TRUE(WaitFor(tavrin.SaveArea() + "backup_" + kUser + ".zip", 60)) << "the listed backup was not imported\n"
                                                                             << tavrin.Output();
    if (!::testing::Test::HasFailure()) w.Clean();
    tavrin.Kill();
}

}  // namespace
