// A teacher's new course in the `tavrin` program, with real X input in an X
// server of its own, the date pinned to Monday 2 March 2026: registered
// offline, "Add Course Template", a name, OK, and then the program ended at
// once in one of the ways a user or the system ends it (the window closed,
// SIGTERM, kill -9 as soon as the course's file is there or two seconds
// later). A second start on the same save area, signed in, shows the
// course's row in the side panel. An account backup exported right after
// OK holds the course and the side panel's list naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/in_process_walk.h"
#include "tests/app/window_pixels.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_xvfb.h"
#include "tests/support/x_close_window.h"

namespace {

using apptest::DrivenWindow;
using apptest::InkShare;
using apptest::Rect;
using apptest::WaitFor;
using kvtest::OwnedValue;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

constexpr const char* kUser = "ann@school.org";
constexpr const char* kPassword = "secret";
constexpr const char* kCourse = "Biology";
constexpr const char* kStart = "@2026-03-02 08:00:00";

// Where the program puts what the test presses, in window coordinates of a
// 1280 x 800 window, read on the same path in this process.
struct Places {
    std::map<std::string, Rect> login, relogin;
    Rect addCourse, editTab, courseName, editorOk;
    Rect ownCalendar;             // the dashboard panel's first row
    std::vector<Rect> rowLabels;  // the month panel's rows, their label part, once the course is made
    Rect toolsTitle, exportRow;   // the menu bar's Tools and its "Export account (Backup)"
};

std::optional<Places> Measure() {
    apptest::InProcessWalk r;
    if (!r.Begin()) return std::nullopt;
    Places p;
    const auto control = [&](double owner, std::map<std::string, Rect>& into, const char* name) {
        const double id = R(r.Var(owner, name));
        into[name] = r.Of(id);
        return id;
    };
    const double login = r.First("ob_login");
    r.Type(control(login, p.login, "username_id"), kUser);
    r.Type(control(login, p.login, "password_id"), kPassword);
    r.Click(r.Of(control(login, p.login, "new_id")));
    r.Type(control(login, p.login, "first_name_id"), "Ann");
    r.Type(control(login, p.login, "password_repeat_id"), kPassword);
    r.Click(r.Of(control(login, p.login, "create_id")));
    r.Click(r.Of(control(login, p.login, "finish_id")));
    const auto enter = [&](const char* room, const char* object) {
        const bool in = r.StepUntil(200, [&] { return r.h.RoomName() == room && r.First(object) >= 0; });
        if (!in) ADD_FAILURE() << "expected " << room << ", in " << r.h.RoomName();
        r.h.StepFrames(20);
        return in;
    };
    if (!enter("rm_month", "ob_month")) return std::nullopt;
    p.addCourse = r.Of(r.Num(r.First("ob_calendar_course_selector"), "add_course_id"));
    {
        const double bar = r.First("ob_toolbar_text");
        const double bx = r.Num(bar, "x"), by = r.Num(bar, "y"), bh = r.Num(bar, "h");
        const OwnedValue menu = r.Var(bar, "menu"), w2 = r.Var(bar, "w2");
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
        double c = bx;
        for (int i = 0, n = r.Length(menu); i < n; ++i) {
            const OwnedValue m = r.At(menu, i);
            const double sw = R(r.h.CallBuiltin("string_width", {r.At(m, 0)}));
            if (i == 1) p.toolsTitle = {int(c), int(by), int(sw + 20), int(bh)};
            for (int j = 1, k = r.Length(m); j < k; ++j)
                if (i == 1 && r.At(m, j).Text() == "Export account (Backup)")
                    p.exportRow = {int(c), int(by + bh * j), int(R(r.At(w2, i))), int(bh)};
            c += sw + 20;
        }
    }
    r.Click(p.addCourse);
    if (!enter("rm_course_editor", "ob_view_picker")) return std::nullopt;
    {
        const double picker = r.First("ob_view_picker");
        const OwnedValue menu = r.Var(picker, "menu");
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_button")});
        const double w = R(r.h.CallBuiltin("string_width", {r.At(menu, 0)})) + r.Num(picker, "gap");
        p.editTab = {int(r.Num(picker, "x")), int(r.Num(picker, "y")), int(w), int(r.Num(picker, "h"))};
        r.h.CallBuiltin("draw_set_font", {r.h.Global("font_main")});
    }
    r.Click(p.editTab);
    if (!enter("rm_course_editor", "ob_course_editor")) return std::nullopt;
    const double name = r.Num(r.First("ob_view_picker"), "course_name_id");
    p.courseName = r.Of(name);
    r.Type(name, kCourse);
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
        // Right of the checkbox, left of the settings button.
        for (int i = 0, n = r.Length(r.Var(rows, "list")); i < n; ++i)
            p.rowLabels.push_back(
                {int(r.Num(rows, "x") + ih), int(top + i * ih) + 4, int(r.Num(rows, "w") - 2 * ih), int(ih) - 8});
    }
    // The login room as a second start finds it: File > Switch Users.
    r.h.CallScript("sc_close_account_now");
    r.h.CallBuiltin("variable_global_set", {"accounts", OwnedValue::Array({})});
    r.h.CallScript("sc_load_accounts_from_file");
    r.h.CallBuiltin("room_goto", {r.Object("rm_login")});
    if (!enter("rm_login", "ob_login")) return std::nullopt;
    const double known = r.First("ob_login");
    r.Type(control(known, p.relogin, "username_id"), kUser);
    r.Type(control(known, p.relogin, "password_id"), kPassword);
    r.Click(r.Of(control(known, p.relogin, "login_id")));
    if (!enter("rm_dashboard", "ob_calendar_course_selector")) return std::nullopt;
    {
        const double dash = r.First("ob_calendar_course_selector");
        const double ih = r.Num(dash, "item_height"), gap = r.Num(dash, "section_gap");
        const int views = r.Length(r.Var(dash, "views"));
        const double top = r.Num(dash, "y") + r.Num(dash, "draw_y_offset") + views * ih + (views > 0 ? gap : 0);
        p.ownCalendar = {int(r.Num(dash, "x")), int(top), int(r.Num(dash, "w")), int(ih)};
    }
    EXPECT_EQ(r.h.Finish(), 0);
    return p;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stems of the ".course" files of `folder`.
std::vector<std::string> CourseStems(const std::string& folder) {
    std::vector<std::string> stems;
    std::error_code error;
    for (const auto& f : std::filesystem::directory_iterator(folder, error))
        if (f.path().extension() == ".course") stems.push_back(f.path().stem().string());
    return stems;
}

// Whether the "order" of a side-panel list's text names `id`.
bool OrderNames(const std::string& listText, const std::string& id) {
    return kvtest::Python(
               "import sys, json\nprint(int(sys.argv[1] in json.loads(sys.stdin.read()).get('order', [])))\n", listText,
               {id}) == "1";
}

enum class End { kCloseWindow, kTerminate, kKillOnceWritten, kKillLater };

// The end saves every record of the open account; in the sanitizer build on a
// machine busy with the rest of the suite that has taken over a minute, and
// what is checked here is what the end kept, not how fast it went.
constexpr apptest::Seconds kEndLimit{180};

class NewCourseRun {
public:
    explicit NewCourseRun(const Places& places) : p(places) {}

    // The program started (on `root`'s folders when given) with its window.
    bool Start(const std::string& root = "") {
        apptest::TavrinXvfbOptions options;
        options.fakeTime = kStart;
        options.root = root;
        options.home = true;
        if (!tavrin.Start(options) || !tavrin.WaitForLine("Entering main loop.")) return false;
        const std::optional<apptest::WindowInfo> info = tavrin.Window();
        if (!info || info->width != 1280 || info->height != 800) return false;
        w.emplace(tavrin, *info,
                  apptest::TempPath("new_course_" + std::to_string(getpid()) + (root.empty() ? "" : "_again")));
        w->Settled("login", whole);
        return true;
    }
    std::string Folder() const { return tavrin.SaveArea() + kUser + "/"; }

    // Registers offline; the month view shown.
    void Register() {
        std::map<std::string, Rect> at = p.login;
        w->Press(at["username_id"]);
        w->Type(kUser);
        w->Key("Tab");
        w->Type(kPassword);
        w->Press(at["new_id"]);
        w->Type("Ann");
        w->Key("Tab Tab");
        w->Type(kPassword);
        w->Press(at["create_id"]);
        w->Press(at["finish_id"]);
        ASSERT_TRUE(WaitFor(Folder() + "account.info", 90)) << tavrin.Output();
        w->Settled("month", whole);
    }
    // Add Course Template, a name, OK; false when OK did not write a course.
    bool AddCourse() {
        w->Press(p.addCourse);
        w->Settled("editor", whole);
        w->Press(p.editTab);
        w->Settled("edit_tab", whole);
        w->Press(p.courseName);
        w->Type(kCourse);
        // Going to the editor's room already saved the new record's file
        // (the calendar rooms save their records when an overlay opens), so
        // OK's own save is the one that writes it again after this moment.
        const std::optional<timespec> before = CourseFileTime();
        // OK, and at once watching for the file OK writes.
        if (!tavrin.Click(w->info, p.editorOk.cx(), p.editorOk.cy())) return false;
        const auto written = [&] {
            const std::optional<timespec> now = CourseFileTime();
            return now && (!before || now->tv_sec != before->tv_sec || now->tv_nsec != before->tv_nsec);
        };
        for (int i = 0; i < 3000 && !written(); ++i) usleep(20000);
        return written() && CourseStems(Folder()).size() == 1;
    }
    // The change time of the one ".course" file of the account (none: nullopt).
    std::optional<timespec> CourseFileTime() const {
        const std::vector<std::string> stems = CourseStems(Folder());
        struct stat st {};
        if (stems.size() != 1 || stat((Folder() + stems[0] + ".course").c_str(), &st) != 0) return std::nullopt;
        return st.st_ctim;
    }
    void Finish(End end) {
        switch (end) {
        case End::kCloseWindow:
            w->Settled("month_course", whole, 90);
            ASSERT_TRUE(apptest::CloseWindow(tavrin, w->info));
            EXPECT_EQ(tavrin.WaitExit(kEndLimit), std::optional<int>(0)) << tavrin.Output();
            break;
        case End::kTerminate:
            w->Settled("month_course", whole, 90);
            ASSERT_TRUE(tavrin.Signal(SIGTERM));
            EXPECT_EQ(tavrin.WaitExit(kEndLimit), std::optional<int>(0)) << tavrin.Output();
            break;
        case End::kKillOnceWritten:
            tavrin.Kill();
            break;
        case End::kKillLater:
            sleep(2);
            tavrin.Kill();
            break;
        }
    }
    // Signs in again and opens her own calendar: the month view's picture.
    std::string SignIn() {
        std::map<std::string, Rect> known = p.relogin;
        w->Press(known["username_id"]);
        w->Type(kUser);
        w->Press(known["password_id"]);
        w->Type(kPassword);
        w->Press(known["login_id"]);
        w->Settled("dashboard", whole, 90);
        w->Press(p.ownCalendar);
        return w->Settled("month_again", whole, 90);
    }

    const Places& p;
    apptest::TavrinXvfb tavrin;
    std::optional<DrivenWindow> w;
    const Rect whole{0, 0, 1280, 800};
};

// The course made, the program ended by `end`, started again and signed in.
void ExpectCourseAfter(End end) {
    const std::optional<Places> measured = Measure();
    ASSERT_TRUE(measured);
    const Places& p = *measured;
    ASSERT_EQ(p.rowLabels.size(), 4u) << "No School Events, Notes, Chores and the course";

    NewCourseRun first(p);
    ASSERT_TRUE(first.Start()) << first.tavrin.Output();
    first.Register();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(first.AddCourse()) << "no course file in " << first.Folder() << "\n" << first.tavrin.Output();
    first.Finish(end);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const std::vector<std::string> stems = CourseStems(first.Folder());
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_TRUE(OrderNames(FileText(first.Folder() + "ccs.info"), stems[0]))
        << "the side panel's list does not name " << stems[0] << ": " << FileText(first.Folder() + "ccs.info");

    NewCourseRun second(p);
    ASSERT_TRUE(second.Start(first.tavrin.Root())) << second.tavrin.Output();
    const std::string month = second.SignIn();
    // The fourth row, the course's, has its label; a fifth row has none.
    const Rect& course = p.rowLabels[3];
    const Rect below{course.x, course.y + (p.rowLabels[3].y - p.rowLabels[2].y), course.w, course.h};
    EXPECT_GT(InkShare(month, second.w->info, course, course.x, course.y), 0.03)
        << "no course row in the side panel at the next start: " << month;
    EXPECT_LT(InkShare(month, second.w->info, below, below.x, below.y), 0.005) << month;
    if (!::testing::Test::HasFailure()) {
        first.w->Clean();
        second.w->Clean();
    }
}

TEST(TavrinNewCourseXvfb, AfterTheWindowIsClosed) { ExpectCourseAfter(End::kCloseWindow); }
TEST(TavrinNewCourseXvfb, AfterSigterm) { ExpectCourseAfter(End::kTerminate); }
TEST(TavrinNewCourseXvfb, AfterKillAsSoonAsItsFileIsWritten) { ExpectCourseAfter(End::kKillOnceWritten); }
TEST(TavrinNewCourseXvfb, AfterKillTwoSecondsLater) { ExpectCourseAfter(End::kKillLater); }

// An account backup made right after OK holds the course's file and a side
// panel list that names it.
TEST(TavrinNewCourseBackupXvfb, ABackupRightAfterOkCarriesTheNewCourse) {
    const std::optional<Places> measured = Measure();
    ASSERT_TRUE(measured);
    const Places& p = *measured;
    kvtest::FakeZenity zenity;  // fails: the program's own file dialog
    NewCourseRun run(p);
    ASSERT_TRUE(run.Start()) << run.tavrin.Output();
    run.Register();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(run.AddCourse()) << run.tavrin.Output();
    const std::vector<std::string> stems = CourseStems(run.Folder());
    ASSERT_EQ(stems.size(), 1u);
    run.w->Settled("month_course", run.whole, 90);
    run.w->Press(p.toolsTitle);
    run.w->Settled("tools_open", run.whole);
    run.w->Press(p.exportRow);
    run.w->Settled("export_dialog", run.whole);
    run.w->Key("Return");
    std::string backup;
    for (int i = 0; i < 600 && backup.empty(); ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(run.tavrin.Home(), error))
            if (entry.path().extension() == ".zip") backup = entry.path().string();
        if (backup.empty()) usleep(100000);
    }
    ASSERT_FALSE(backup.empty()) << "no backup in " << run.tavrin.Home() << "\n" << run.tavrin.Output();
    usleep(500000);  // written whole
    const std::string listed = kvtest::Python(
        "import sys, zipfile, json\nz = zipfile.ZipFile(sys.argv[1])\n"
        "names = z.namelist()\nprint(' '.join(sorted(n.split('/')[-1] for n in names if n.endswith('.course'))))\n"
        "ccs = [n for n in names if n.endswith('ccs.info')]\n"
        "print(' '.join(str(e) for e in json.loads(z.read(ccs[0])).get('order', [])) if ccs else '')\n",
        "", {backup});
    EXPECT_NE(listed.find(stems[0] + ".course"), std::string::npos) << "the backup has no course file: " << listed;
    const std::string order = listed.substr(listed.find('\n') + 1);
    EXPECT_NE(order.find(stems[0]), std::string::npos)
        << "the backup's side panel list does not name the course: " << listed;
    if (!::testing::Test::HasFailure()) run.w->Clean();
    run.tavrin.Kill();
}

}  // namespace
