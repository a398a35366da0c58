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
// The same run takes the README's screenshots (login, course editor, month
// view with the course) and checks them against docs/screenshots/; with
// TAVRIN_WRITE_SCREENSHOTS=1 in the environment it writes them there.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_window.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"
#include "tests/app/in_process_walk.h"
#include "tests/app/window_pixels.h"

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

// Where the program puts what the test looks at and presses, in window
// coordinates of a 1280 x 800 window.
struct Places {
    std::map<std::string, Rect> login;  // ob_login's controls
    Rect addCourse, addCalendar;        // the month room's side panel
    Rect back;                          // its "Return to dashboard" entry
    Rect addStudent;                    // the dashboard's
    Rect iconBar;                       // ob_toolbar_icons: x, y, room width, h
    int menuBarBottom = 0;              // ob_toolbar_text: y + h
    std::vector<Rect> titles;           // the menu bar's title cells
    std::vector<std::vector<Rect>> entries;  // each menu's drawn rows
    std::vector<std::vector<std::string>> menus;
    std::vector<std::pair<std::string, Rect>> header;  // the month header's controls
    Rect editTab;                       // the course editor's "Edit" tab
    Rect courseName;                    // its name field
    Rect save;                          // the course editor's Save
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

// The README's screenshot `name`: written to docs/screenshots/ when asked,
// otherwise compared with the one there (at most 3% of the pixels off).
void ReadmeShot(const std::string& shot, const apptest::WindowInfo& w, const std::string& name) {
    const std::string committed = std::string(KV_SOURCE_DIR) + "/docs/screenshots/" + name + ".png";
    const char* write = std::getenv("TAVRIN_WRITE_SCREENSHOTS");
    const std::string crop = "import sys\nfrom PIL import Image\n"
                             "x, y, w, h = map(int, sys.argv[2:6])\n"
                             "shot = Image.open(sys.argv[1]).convert('RGB').crop((x, y, x + w, y + h))\n";
    const std::vector<std::string> args = {shot, std::to_string(w.x), std::to_string(w.y), std::to_string(w.width),
                                           std::to_string(w.height), committed};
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
    ASSERT_TRUE(WaitFor(tavrin.SaveArea() + kUser + "/account.info", 90)) << tavrin.Output();

    // The month view: both add buttons drawn, in a colour of their own
    // against the band above them.
    const std::string month = w.Settled("month", whole);
    for (const Rect& b : {p.addCourse, p.addCalendar})
        EXPECT_GT(InkShare(month, w.info, b, b.cx(), b.y - 4), 0.3)
            << "nothing drawn at the add button (" << b.x << ", " << b.y << "); screenshot " << month;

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
        ASSERT_EQ(tavrin.X("xdotool mousemove --window " + w.info.id + " " + std::to_string(last.cx()) + " " +
                           std::to_string(last.cy()))
                      .status,
                  0);
        const std::string lit = w.Settled("tools_row", toolsDrop);
        for (size_t j = 0; j < rows.size(); ++j) {
            const std::string rgb = Pixels(lit, w.info, "print('%02X%02X%02X' % img.getpixel((wx + a[0], wy + a[1])))\n",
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

}  // namespace
