// The teacher's dashboard in the real program (room 10), over student
// folders that Python writes apart from the program's writers (its
// preferences.info through the program's cipher): the walk over the shown
// students, the known colours, the Schedule tab's rows and school days, its
// drawing at the Parts' positions, day navigation, refresh, the empty-state
// messages, and that no student file changes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/record_files.h"
#include "platform/host.h"
#include "tests/app/calendar_run.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

// The student folders: sam (school 8:00-15:00 with a lunch break, a course
// with an untimed item today, both built-in calendars and an iCal calendar),
// kim (a "time" list too short: the teacher's hours; a timed course item),
// hid (hidden), and "../teach" and a ccs.info entry climbing out (both
// passed over).
constexpr const char* kFixture = R"(
import json, os, sys, datetime
root, day, names_text, flags_text = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
def write(path, obj):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), 'w') as f:
        f.write(obj if isinstance(obj, str) else json.dumps(obj, separators=(',', ':')))
stamp = {'sync_time': [20245.0]}
write('teach/ss.info', dict(stamp, order=['sam', 'kim', 'hid', '../teach'], colors=[255.0, 65280.0, 0.0, 0.0],
      name=['Sam', 'Kim', 'Hid', 'Evil'], visible=[1.0, 1.0, 0.0, 1.0]))
def row(name, day, start=None, end=None, names='', flags=''):
    r = [name, '', 30.0, 0.0, 1.0, flags, 0.0, 0.0, '', -1.0, names, float(day)]
    if start is not None: r += [float(start), float(end)]
    return r
for user, order, colors in (('sam', ['impactful', 'neutral', 'c1', 'cal1', '../teach/ss'], [111.0, 222.0, 333.0, 444.0, 555.0]),
                            ('kim', ['c2'], [666.0]), ('hid', ['c3'], [777.0])):
    write(user + '/ccs.info', dict(stamp, order=order, colors=colors))
write('sam/c1.course', dict(stamp, settings={'main': ['Maths', '', float(day), float(day + 30)]},
      content={'0': row('Algebra', day), '1': row('Later', day + 1), '2': row('Gap', day)}))
write('kim/c2.course', dict(stamp, settings={'main': ['Latin', '']},
      content={'0': row('Verbs', day, 600, 660, names_text, flags_text)}))
write('hid/c3.course', dict(stamp, settings={'main': ['Hidden', '']}, content={'0': row('x', day)}))
write('sam/calendar.events', dict(stamp, impactful_events={'0': [float(day), float(day), 600.0, 660.0, 'Trip', 'd', 0.0, 0.0, 1.0],
      '1': [float(day - 1), float(day - 1), 600.0, 660.0, 'Old', 'd', 0.0, 0.0, 1.0]},
      neutral_events={'0': [float(day - 1), float(day + 1), 0.0, 1439.0, 'Camp', 'd', 1.0, 0.0, 1.0]}))
d = datetime.date(1899, 12, 30) + datetime.timedelta(days=day)
ymd = d.strftime('%Y%m%d')
write('sam/cal1.ics', 'BEGIN:VCALENDAR\r\nX-WR-CALNAME:cal1\r\nBEGIN:VEVENT\r\nDTSTART:%sT160000\r\nDTEND:%sT170000\r\n'
      'SUMMARY:Choir\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' % (ymd, ymd))
)";

class Dashboard : public testing::Test, protected calendartest::CalendarRun {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        started = true;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        Holder("teach");
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    double Board() { return First("ob_dashboard"); }
    double Panel() { return Num(Board(), "surface_scrollable_id"); }
    void Step(int n = 1) { ASSERT_TRUE(h.StepFrames(n)); }
    std::string ListText(std::vector<OwnedValue> values) {
        const OwnedValue list = h.CallBuiltin("ds_list_create", {});
        for (const OwnedValue& v : values) h.CallBuiltin("ds_list_add", {list, v});
        const std::string text = h.CallBuiltin("ds_list_write", {list}).Text();
        h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    // The fixture's files, each in the program's file index.
    void Fixture() {
        today = Global("today");
        const std::string names = ListText({"Read", "Write", "Say"}), flags = ListText({1.0, 0.0});
        kvtest::Python(kFixture, "", {h.SaveArea(), std::to_string(int(today)), names, flags});
        const std::pair<const char*, const char*> prefs[] = {
            {"sam", R"({"time":[false,false,false,false,false,false,false,480.0,900.0,30.0],"breaks":[720.0,750.0]})"},
            {"kim", R"({"time":[true,"x",false],"breaks":[600.0,"x"]})"},
        };
        for (const auto& [user, json] : prefs)
            std::ofstream(h.SaveArea() + user + "/preferences.info") << tavrin::PreferencesFileText(json);
        for (const char* path : {"teach/ss.info", "sam/ccs.info", "sam/c1.course", "sam/calendar.events", "sam/cal1.ics",
                                 "sam/preferences.info", "kim/ccs.info", "kim/c2.course", "kim/preferences.info",
                                 "hid/ccs.info", "hid/c3.course"})
            h.CallScript("sc_add_to_list_of_files", {path});
    }
    void Enter() {
        h.CallBuiltin("room_goto", {Object("rm_dashboard")});
        Step(4);
        ASSERT_EQ(h.RoomName(), "rm_dashboard");
    }
    // Digests of every file of the student folders.
    std::string Digests() {
        return kvtest::Python(
            "import sys, os, hashlib\nfor d, _, fs in sorted(os.walk(sys.argv[1])):\n"
            "    for f in sorted(fs):\n        p = os.path.join(d, f)\n"
            "        if '/teach' not in p and 'kv_' not in f: print(p, hashlib.md5(open(p, 'rb').read()).hexdigest())\n",
            "", {h.SaveArea()});
    }
    std::string Shot() {
        const std::string name = "kv_dash_" + std::to_string(getpid()) + ".png";
        std::remove((h.SaveArea() + name).c_str());
        h.CallBuiltin("surface_save", {Var(Panel(), "surface"), name.c_str()});
        return h.SaveArea() + name;
    }
    std::vector<std::string> Pixels(const std::vector<std::pair<double, double>>& points) {
        std::string args;
        for (const auto& [x, y] : points) args += std::to_string(int(x)) + " " + std::to_string(int(y)) + " ";
        const std::string out = kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "v = [int(a) for a in sys.argv[2].split()]\n"
            "print(' '.join('%02X%02X%02X' % img.getpixel((v[i], v[i + 1])) for i in range(0, len(v), 2)))\n",
            "", {Shot(), args});
        std::vector<std::string> hex;
        std::istringstream in(out);
        for (std::string s; in >> s;) hex.push_back(s);
        hex.resize(points.size());
        return hex;
    }
    // Pixels darker than half grey inside x0, y0, x1, y1 of the panel.
    int Ink(double x0, double y0, double x1, double y1) {
        return std::stoi(kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "x0, y0, x1, y1 = map(int, sys.argv[2:])\n"
            "print(sum(1 for x in range(x0, x1) for y in range(y0, y1) if sum(img.getpixel((x, y))) < 384))\n",
            "", {Shot(), std::to_string(int(x0)), std::to_string(int(y0)), std::to_string(int(x1)), std::to_string(int(y1))}));
    }
    static std::string Hex(double colour) {
        const int c = int(colour);
        char s[8];
        std::snprintf(s, sizeof s, "%02X%02X%02X", c & 255, (c >> 8) & 255, (c >> 16) & 255);
        return s;
    }
    void Press(double button) {
        Set(button, "pressed", OwnedValue::Bool(true));
        Step(2);
    }
    int Index(const char* user) {
        const OwnedValue list = Var(First("ob_calendar_course_selector"), "list");
        for (int i = 0; i < Length(list); ++i)
            if (Var(R(At(At(list, i), 2)), "username").Text() == user) return i;
        return -1;
    }

    bool started = false;
    double today = 0;
};

TEST_F(Dashboard, TheScheduleTabReadsTheShownStudentsFilesAndDrawsTheirDay) {
    Fixture();
    const std::string before = Digests();
    Enter();
    const double panel = Panel();
    ASSERT_GE(panel, 0);
    EXPECT_EQ(Var(panel, "version").Text(), "today");
    EXPECT_EQ(Length(Var(Board(), "navigation_buttons_array")), 3);
    EXPECT_EQ(Num(Board(), "date_showing"), today);
    EXPECT_FALSE(Num(Board(), "refresh") > 0.5);
    const int sam = Index("sam"), kim = Index("kim");
    ASSERT_GE(sam, 0);
    ASSERT_GE(kim, 0);
    EXPECT_EQ(Index("../teach"), -1);

    // Known colours: by path, calendars without ".course", the climbing
    // entry left out.
    std::vector<std::string> keys;
    const OwnedValue known = Var(Board(), "known_colors");
    for (int i = 0; i < Length(known); ++i) keys.push_back(At(At(known, i), 0).Text());
    EXPECT_EQ(keys, (std::vector<std::string>{"sam/impactful", "sam/neutral", "sam/c1.course", "sam/cal1", "kim/c2.course"}));

    // Rows: sam's course items of today, the events covering today
    // (impactful first), the iCal event; then kim's item with its tasks.
    const OwnedValue rows = Var(panel, "today_array");
    struct Want {
        int student, kind;
        const char* label;
        double colour;
    } want[] = {{sam, 0, "Maths", 333}, {sam, 0, "Maths", 333},       {sam, 1, "impactful_events", 111},
                {sam, 1, "neutral_events", 222}, {sam, 2, "cal1", 444}, {kim, 0, "Latin", 666}};
    ASSERT_EQ(Length(rows), 6);
    for (int i = 0; i < 6; ++i) {
        const OwnedValue row = At(rows, i);
        EXPECT_EQ(R(At(row, 0)), want[i].student) << i;
        EXPECT_EQ(R(At(row, 4)), want[i].kind) << i;
        EXPECT_EQ(At(row, 2).Text(), want[i].label) << i;
        EXPECT_EQ(R(At(row, 3)), want[i].colour) << i;
    }
    // The untimed item has the one pseudo-task; kim's three names, two flags.
    const OwnedValue algebra = At(rows, 0), verbs = At(rows, 5);
    EXPECT_EQ(Length(At(algebra, 6)), 1);
    EXPECT_EQ(At(At(algebra, 6), 0).Text(), "Completed");
    EXPECT_EQ(Length(At(verbs, 6)), 3);
    EXPECT_TRUE(R(At(At(verbs, 7), 0)) > 0.5);
    EXPECT_FALSE(R(At(At(verbs, 7), 1)) > 0.5);
    EXPECT_FALSE(R(At(At(verbs, 7), 2)) > 0.5);

    // School days: sam's own; kim's too-short "time" keeps the teacher's
    // hours, its damaged "breaks" the teacher's breaks.
    const OwnedValue settings = Var(panel, "settings_array");
    ASSERT_EQ(Length(settings), 2);
    EXPECT_EQ(R(At(At(settings, 0), 3)), 480);
    EXPECT_EQ(R(At(At(settings, 0), 4)), 900);
    EXPECT_EQ(Length(At(At(settings, 0), 1)), 2);
    EXPECT_EQ(R(At(At(settings, 1), 3)), Global("school_start_time_default"));
    EXPECT_EQ(R(At(At(settings, 1), 4)), Global("school_end_time_default"));
    EXPECT_TRUE(R(At(At(At(settings, 1), 2), 0)) > 0.5);
    EXPECT_TRUE(Num(panel, "today_could_have_something") > 0.5);

    // Drawing: the blocks where the Parts put them, in their colours.
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const OwnedValue area = Var(panel, "area_drawn");
    ASSERT_EQ(Length(area), 6);
    const double w = Num(panel, "w"), e = Global("event_height_max");
    // sam's range: 8:00 to 17:00 (the choir widens it).
    const double rs = 480, re = 1020;
    EXPECT_EQ(R(At(At(area, 0), 6)), rs);
    EXPECT_EQ(R(At(At(area, 0), 7)), re);
    const OwnedValue trip = At(area, 2);
    EXPECT_EQ(R(At(trip, 0)), std::floor((600 - rs) / (re - rs) * w));
    EXPECT_EQ(R(At(trip, 2)), std::floor((600 - rs) / (re - rs) * w) + std::floor(w * 60 / (re - rs)));
    // The two untimed items span the range, one line each; the trip below.
    EXPECT_EQ(R(At(At(area, 1), 1)), R(At(At(area, 0), 1)) + e + 5);
    EXPECT_EQ(R(At(trip, 1)), R(At(At(area, 1), 1)) + e + 5);
    // Each block read near both its ends: the current-time mark crosses
    // one of them at some moment of the day, never both.
    std::vector<std::pair<double, double>> points;
    for (int i : {2, 3, 4}) {
        const OwnedValue b = At(area, i);
        points.push_back({R(At(b, 0)) + 6, R(At(b, 1)) + e / 2});
        points.push_back({R(At(b, 2)) - 6, R(At(b, 1)) + e / 2});
    }
    const std::vector<std::string> px = Pixels(points);
    const double colours[] = {111, 222, 444};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(px[2 * i] == Hex(colours[i]) || px[2 * i + 1] == Hex(colours[i])) << px[2 * i] << " " << px[2 * i + 1];

    // Day navigation: forward and back, "today" on today changes nothing.
    const OwnedValue nav = Var(Board(), "navigation_buttons_array");
    Press(R(At(nav, 2)));
    EXPECT_EQ(Num(Board(), "date_showing"), today + 1);
    EXPECT_EQ(Num(Board(), "surface_scrollable_id"), panel);
    const OwnedValue tomorrow = Var(panel, "today_array");
    ASSERT_EQ(Length(tomorrow), 2);  // "Later" and the camp
    Press(R(At(nav, 1)));
    EXPECT_EQ(Num(Board(), "date_showing"), today);
    EXPECT_EQ(Length(Var(panel, "today_array")), 6);
    Press(R(At(nav, 0)));
    EXPECT_EQ(Num(Board(), "date_showing"), today);

    // Refresh: without a server the rebuild comes at once; the spinner
    // stays at rest and the tab is made anew.
    Press(Num(Board(), "refresh_id"));
    EXPECT_FALSE(Num(Board(), "refresh") > 0.5);
    EXPECT_EQ(Global("angle"), 0);
    EXPECT_NE(Panel(), panel);
    EXPECT_EQ(Var(Panel(), "version").Text(), "today");

    // Every tab shown; no student file changed.
    const OwnedValue tabs = Var(Board(), "list_of_buttons");
    const char* keys4[] = {"progress", "grades", "today", "assignments"};
    for (int i = 0; i < 4; ++i) {
        Press(R(At(tabs, i)));
        EXPECT_EQ(Var(Panel(), "version").Text(), keys4[i]);
    }
    // sam's items without tasks count as done and carry no mark.
    EXPECT_EQ(Var(Board(), "filter").Text(), "needs_marking");
    EXPECT_EQ(Length(Var(Board(), "navigation_buttons_array")), 0);
    EXPECT_EQ(Length(Var(Board(), "filter_buttons_array")), 5);
    EXPECT_EQ(Digests(), before);
}

// What the redraw keeps between frames follows the rows, the size and the
// scroll: a new day's rows replace the old blocks, a narrower panel places
// them again, and a block the scroll cuts at the top is still drawn.
TEST_F(Dashboard, TheRedrawFollowsTheRowsTheSizeAndTheScroll) {
    Fixture();
    Enter();
    const double panel = Panel(), e = Global("event_height_max");
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    ASSERT_EQ(Length(Var(panel, "area_drawn")), 6);
    const OwnedValue trip = At(Var(panel, "area_drawn"), 2);
    const std::pair<double, double> tripPoint{R(At(trip, 2)) - 6, R(At(trip, 1)) + e / 2};
    ASSERT_EQ(Pixels({tripPoint})[0], Hex(111));

    // Tomorrow: "Later" and the camp, nothing where the trip was.
    const OwnedValue nav = Var(Board(), "navigation_buttons_array");
    Press(R(At(nav, 2)));
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Length(Var(panel, "area_drawn")), 2);
    EXPECT_NE(Pixels({tripPoint})[0], Hex(111));
    Press(R(At(nav, 1)));
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    ASSERT_EQ(Length(Var(panel, "area_drawn")), 6);
    EXPECT_EQ(Pixels({tripPoint})[0], Hex(111));

    // Narrower: the untimed item spans the new width.
    const double w = Num(panel, "w") - 200;
    Set(panel, "w", w);
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(R(At(At(Var(panel, "area_drawn"), 0), 2)), w);

    // Lower, scrolled until the trip's upper half is above the surface.
    const double top = R(At(At(Var(panel, "area_drawn"), 2), 1));
    Set(panel, "h", 2 * (e + 5));
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    Set(panel, "draw_y_offset", -(top + e / 2));
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const OwnedValue cut = At(Var(panel, "area_drawn"), 2);
    ASSERT_EQ(R(At(cut, 1)), -e / 2);
    EXPECT_EQ(Pixels({{R(At(cut, 2)) - 6, 2}})[0], Hex(111));
}

TEST_F(Dashboard, EmptyStatesNameWhatIsMissing) {
    // No student at all: the start hint, centred in the panel.
    Enter();
    const double panel = Panel();
    ASSERT_GE(panel, 0);
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const double w = Num(panel, "w"), hh = Num(panel, "h");
    EXPECT_GT(Ink(w / 4, hh / 2 - 40, 3 * w / 4, hh / 2 + 40), 100);
    EXPECT_EQ(Ink(0, 0, w, hh / 2 - 80), 0);
    EXPECT_EQ(Length(Var(panel, "today_array")), 0);
    EXPECT_FALSE(Num(panel, "today_could_have_something") > 0.5);
}

TEST_F(Dashboard, NothingScheduledWhenTheShownDayIsEmpty) {
    Fixture();
    Enter();
    const OwnedValue nav = Var(Board(), "navigation_buttons_array");
    for (int i = 0; i < 3; ++i) Press(R(At(nav, 2)));
    const double panel = Panel();
    EXPECT_EQ(Length(Var(panel, "today_array")), 0);
    EXPECT_TRUE(Num(panel, "today_could_have_something") > 0.5);
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const double w = Num(panel, "w"), hh = Num(panel, "h");
    EXPECT_GT(Ink(w / 4, hh / 2 - 40, 3 * w / 4, hh / 2 + 40), 100);
}

}  // namespace

namespace {

TEST_F(Dashboard, TheSpinnerTurnsWhileRefreshingAndAPressThenIsIgnored) {
    Fixture();
    Enter();
    const double board = Board(), panel = Panel();
    Set(board, "refresh", OwnedValue::Bool(true));
    SetGlobal("angle", 360.0);
    Step();
    // 364, then 368 - 365 = 3.
    EXPECT_EQ(Global("angle"), 364);
    Step();
    EXPECT_EQ(Global("angle"), 3);
    // A press while a download is under way is taken and ignored.
    Set(Num(board, "refresh_id"), "pressed", OwnedValue::Bool(true));
    Step();
    EXPECT_FALSE(Num(Num(board, "refresh_id"), "pressed") > 0.5);
    EXPECT_EQ(Panel(), panel);
    EXPECT_TRUE(Num(board, "refresh") > 0.5);
    // The batch's end rebuilds the tab and stops the spinner.
    h.CallScript("sc_done_downloading");
    Step();
    EXPECT_FALSE(Num(board, "refresh") > 0.5);
    EXPECT_NE(Panel(), panel);
    EXPECT_EQ(Global("angle"), 0);
}

TEST_F(Dashboard, ComingFromTheLoginTheRefreshIsPressedTwoStepsLater) {
    Fixture();
    h.CallBuiltin("room_goto", {Object("rm_login")});
    Step(2);
    ASSERT_EQ(h.RoomName(), "rm_login");
    h.CallBuiltin("room_goto", {Object("rm_dashboard")});
    Step(2);
    ASSERT_EQ(h.RoomName(), "rm_dashboard");
    const double first = Panel();
    EXPECT_EQ(Var(first, "version").Text(), "today");
    // The alarm's press runs the download, whose end rebuilds the tab.
    Step(3);
    EXPECT_NE(Panel(), first);
    EXPECT_EQ(Var(Panel(), "version").Text(), "today");
}

TEST_F(Dashboard, TheBlockUnderThePointerBecomesTheTooltip) {
    Fixture();
    Enter();
    const double panel = Panel();
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const OwnedValue area = Var(panel, "area_drawn");
    ASSERT_EQ(Length(area), 6);
    const OwnedValue trip = At(area, 2);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    const double sx = ww / 1280.0, sy = wh / 800.0;
    const double mx = Num(panel, "x") + (R(At(trip, 0)) + R(At(trip, 2))) / 2;
    const double my = Num(panel, "y") + (R(At(trip, 1)) + R(At(trip, 3))) / 2;
    h.Push(apptest::MotionEvent(int(std::lround(mx * sx)), int(std::lround(my * sy))));
    Step(2);
    const OwnedValue tip = Var(panel, "tooltip_array");
    ASSERT_EQ(Length(tip), 6);
    EXPECT_EQ(At(tip, 2).Text(), "impactful_events");
    // Off the blocks: the redraw after leaving clears it.
    h.Push(apptest::MotionEvent(5, 5));
    Step(2);
    EXPECT_EQ(R(Var(panel, "tooltip_array")), -1);
}

}  // namespace
