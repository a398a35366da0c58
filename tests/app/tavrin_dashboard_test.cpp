// The teacher's dashboard in the real program (room 10), over student
// folders that Python writes apart from the program's writers (its
// preferences.info through the program's cipher): the walk over the shown
// students, the known colours, the Schedule tab's rows and school days, its
// drawing at the Parts' positions, day navigation, refresh, the empty-state
// messages, and that no student file changes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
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
// What every fixture script begins with: the save area and today's day
// number from the command line, a writer that prints each path it writes,
// and a course row.
constexpr const char* kFolders = R"(
import json, os, sys, datetime
root, day = sys.argv[1], int(sys.argv[2])
def write(path, obj):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), 'w') as f:
        f.write(obj if isinstance(obj, str) else json.dumps(obj, separators=(',', ':')))
    print(path)
stamp = {'sync_time': [20245.0]}
def row(name, day, start=None, end=None, names='', flags=''):
    r = [name, '', 30.0, 0.0, 1.0, flags, 0.0, 0.0, '', -1.0, names, float(day)]
    if start is not None: r += [float(start), float(end)]
    return r
def event(first, last, start, end, title):
    return [float(first), float(last), float(start), float(end), title, 'd', 0.0, 0.0, 1.0]
)";

constexpr const char* kFixture = R"(
names_text, flags_text = sys.argv[3], sys.argv[4]
write('teach/ss.info', dict(stamp, order=['sam', 'kim', 'hid', '../teach'], colors=[255.0, 65280.0, 0.0, 0.0],
      name=['Sam', 'Kim', 'Hid', 'Evil'], visible=[1.0, 1.0, 0.0, 1.0]))
for user, order, colors in (('sam', ['impactful', 'neutral', 'c1', 'cal1', '../teach/ss'], [111.0, 222.0, 333.0, 444.0, 555.0]),
                            ('kim', ['c2'], [666.0]), ('hid', ['c3'], [777.0])):
    write(user + '/ccs.info', dict(stamp, order=order, colors=colors))
write('sam/c1.course', dict(stamp, settings={'main': ['Maths', '', float(day), float(day + 30)]},
      content={'0': row('Algebra', day), '1': row('Later', day + 1), '2': row('Gap', day)}))
write('kim/c2.course', dict(stamp, settings={'main': ['Latin', '']},
      content={'0': row('Verbs', day, 600, 660, names_text, flags_text)}))
write('hid/c3.course', dict(stamp, settings={'main': ['Hidden', '']}, content={'0': row('x', day)}))
write('sam/calendar.events', dict(stamp, impactful_events={'0': event(day, day, 600, 660, 'Trip'),
      '1': event(day - 1, day - 1, 600, 660, 'Old')}, neutral_events={'0': event(day - 1, day + 1, 0, 1439, 'Camp')}))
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
    // The folders fixture `script` writes (given `args` after the save area
    // and today) and the accounts' preferences.info files, written through
    // the program's cipher; each file in the program's file index.
    void Folders(const char* script, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& prefs) {
        today = Global("today");
        std::vector<std::string> argv{h.SaveArea(), std::to_string(int(today))};
        argv.insert(argv.end(), args.begin(), args.end());
        std::istringstream paths(kvtest::Python(std::string(kFolders) + script, "", argv));
        for (std::string path; paths >> path;) h.CallScript("sc_add_to_list_of_files", {path.c_str()});
        for (const auto& [user, json] : prefs) {
            std::ofstream(h.SaveArea() + user + "/preferences.info") << tavrin::PreferencesFileText(json);
            h.CallScript("sc_add_to_list_of_files", {(user + "/preferences.info").c_str()});
        }
    }
    void Fixture() {
        Folders(kFixture, {ListText({"Read", "Write", "Say"}), ListText({1.0, 0.0})},
                {{"sam", R"({"time":[false,false,false,false,false,false,false,480.0,900.0,30.0],"breaks":[720.0,750.0]})"},
                 {"kim", R"({"time":[true,"x",false],"breaks":[600.0,"x"]})"}});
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
    // What Python `script` prints about the panel's surface, opened as RGB
    // `img`, given `args` from sys.argv[2] on.
    std::string PanelPython(const std::string& script, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{Shot()};
        argv.insert(argv.end(), args.begin(), args.end());
        return kvtest::Python("import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n" + script,
                              "", argv);
    }
    std::vector<std::string> Pixels(const std::vector<std::pair<double, double>>& points) {
        std::string args;
        for (const auto& [x, y] : points) args += std::to_string(int(x)) + " " + std::to_string(int(y)) + " ";
        const std::string out = PanelPython(
            "v = [int(a) for a in sys.argv[2].split()]\n"
            "print(' '.join('%02X%02X%02X' % img.getpixel((v[i], v[i + 1])) for i in range(0, len(v), 2)))\n",
            {args});
        std::vector<std::string> hex;
        std::istringstream in(out);
        for (std::string s; in >> s;) hex.push_back(s);
        hex.resize(points.size());
        return hex;
    }
    // Pixels darker than half grey inside x0, y0, x1, y1 of the panel.
    int Ink(double x0, double y0, double x1, double y1) {
        return std::stoi(PanelPython(
            "x0, y0, x1, y1 = map(int, sys.argv[2:])\n"
            "print(sum(1 for x in range(x0, x1) for y in range(y0, y1) if sum(img.getpixel((x, y))) < 384))\n",
            {std::to_string(int(x0)), std::to_string(int(y0)), std::to_string(int(x1)), std::to_string(int(y1))}));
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

TEST_F(Dashboard, AnItemWhoseGradeAndWeightAreTextsKeepsItsBlock) {
    // kim's course as a hand edit may leave it: today's timed item holds its mark
    // weight and its grade as texts, which the Schedule tab does not read.
    Folders(R"(
write('teach/ss.info', dict(stamp, order=['kim'], colors=[65280.0], name=['Kim'], visible=[1.0]))
write('kim/ccs.info', dict(stamp, order=['c2'], colors=[666.0]))
r = row('Verbs', day, 600, 660)
r[4], r[9] = '2', '85'
write('kim/c2.course', dict(stamp, settings={'main': ['Latin', '']}, content={'0': r}))
)",
            {}, {});
    Enter();
    const double panel = Panel();
    const OwnedValue rows = Var(panel, "today_array");
    ASSERT_EQ(Length(rows), 1);
    EXPECT_EQ(At(At(rows, 0), 2).Text(), "Latin");
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const OwnedValue block = At(Var(panel, "area_drawn"), 0);
    EXPECT_EQ(Pixels({{R(At(block, 0)) + 3, R(At(block, 1)) + 2}})[0], Hex(666));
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

namespace {

// ada: school all day with a break 12:00-13:00; her "colors" names only the
// first of her three entries, so her course shows in her own colour and her
// neutral calendar in the accent. A course item half done, an event since
// yesterday (a left arrow), one into tomorrow (a right arrow), one over both
// days (both arrows). bo: no school today, so all his band is hatched, and an
// 8:00-15:00 axis; a course item all done.
constexpr const char* kPixelFixture = R"(
half_names, half_flags, all_names, all_flags = sys.argv[3:7]
write('teach/ss.info', dict(stamp, order=['ada', 'bo'], colors=[4210816.0, 8405056.0], name=['Ada', 'Bo'],
      visible=[1.0, 1.0]))
write('ada/ccs.info', dict(stamp, order=['impactful', 'c1', 'neutral'], colors=[111.0]))
write('ada/c1.course', dict(stamp, settings={'main': ['Essays', '']},
      content={'0': row('E', day, 600, 720, half_names, half_flags)}))
write('ada/calendar.events', dict(stamp, impactful_events={'0': event(day - 1, day, 900, 600, 'E'),
      '1': event(day, day + 1, 1380, 300, 'L')}, neutral_events={'0': event(day - 1, day + 1, 0, 1439, 'C')}))
write('bo/ccs.info', dict(stamp, order=['c2'], colors=[222.0]))
write('bo/c2.course', dict(stamp, settings={'main': ['Reading', '']},
      content={'0': row('R', day, 540, 600, all_names, all_flags)}))
)";

// A point of the panel's surface and the colour it must show; with
// `spread`, one of the columns x - spread .. x + spread must show it.
struct Probe {
    std::string what;
    double x, y, colour;
    int spread = 0;
};

TEST_F(Dashboard, TheScheduleTabsPixelsStandWhereTheFormulasPutThem) {
    today = Global("today");
    const int weekday = int(R(h.CallBuiltin("date_get_weekday", {today})));
    std::string off;
    for (int d = 0; d < 7; ++d) off += d == weekday ? "true," : "false,";
    Folders(kPixelFixture,
            {ListText({"a", "b", "c", "d"}), ListText({1.0, 1.0, 0.0, 0.0}), ListText({"a", "b"}), ListText({1.0, 1.0})},
            {{"ada", R"({"time":[false,false,false,false,false,false,false,0.0,1440.0,30.0],"breaks":[720.0,780.0]})"},
             {"bo", R"({"time":[)" + off + R"(480.0,900.0,30.0],"breaks":[]})"}});
    Enter();
    const double panel = Panel();
    ASSERT_GE(panel, 0);

    // Known colours: only the entry "colors" reaches has one.
    std::vector<std::string> keys;
    const OwnedValue known = Var(Board(), "known_colors");
    for (int i = 0; i < Length(known); ++i) keys.push_back(At(At(known, i), 0).Text());
    EXPECT_EQ(keys, (std::vector<std::string>{"ada/impactful", "bo/c2.course"}));
    const double accent = Global("accent"), primary = Global("primary");
    const double adaColour = Num(R(At(At(Var(First("ob_calendar_course_selector"), "list"), Index("ada")), 2)), "color");
    const OwnedValue rows = Var(panel, "today_array");
    ASSERT_EQ(Length(rows), 5);
    const double colours[] = {adaColour, 111, 111, accent, 222}, kinds[] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(R(At(At(rows, i), 3)), colours[i]) << i;
        EXPECT_EQ(R(At(At(rows, i), 4)), kinds[i]) << i;
    }

    const auto minute = [&] {
        const OwnedValue now = h.CallBuiltin("date_current_datetime", {});
        return R(h.CallBuiltin("date_get_hour", {now})) * 60 + R(h.CallBuiltin("date_get_minute", {now})) +
               R(h.CallBuiltin("date_get_second", {now})) / 60;
    };
    Set(panel, "update", OwnedValue::Bool(true));
    const double before = minute();
    Step();
    const double after = minute();
    if (after < before) GTEST_SKIP() << "the day turned during the redraw";

    // Placement: ada's line 1 holds the essay and the two one-sided
    // events, the camp takes line 2; bo's band lies a gap and a name line
    // below hers.
    const double w = Num(panel, "w"), e = Global("event_height_max"), m = Global("event_height_min");
    const double mid = Global("height_mid");
    const OwnedValue area = Var(panel, "area_drawn");
    ASSERT_EQ(Length(area), 5);
    const double t1 = R(At(At(area, 0), 1)), t2 = t1 + e + 5, adaBottom = t2 + e;
    const double tb = adaBottom + mid + e + m + e + 5, boBottom = tb + e;
    const double essayL = std::floor(600.0 / 1440 * w), lateL = std::floor(1380.0 / 1440 * w);
    const double readL = std::floor(60.0 / 420 * w);
    const double place[5][3] = {{essayL, essayL + std::floor(w * 120 / 1440), t1},
                                {0, std::floor(w * 600 / 1440), t1},
                                {lateL, lateL + std::floor(w * 59 / 1440), t1},
                                {0, std::floor(w * 1439 / 1440), t2},
                                {readL, readL + std::floor(w * 60 / 420), tb}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(R(At(At(area, i), 0)), place[i][0]) << i;
        EXPECT_EQ(R(At(At(area, i), 2)), place[i][1]) << i;
        EXPECT_EQ(R(At(At(area, i), 1)), place[i][2]) << i;
    }
    const double essayR = place[0][1], earlyR = place[1][1], lateR = place[2][1], campR = place[3][1];
    const double readR = place[4][1];

    // The current-time marks, at the clock read before and after the
    // redraw: ada's day runs 0:00-24:00, so hers is always on the panel;
    // bo's when the clock is within 8:00-15:00. Other points keep clear.
    const double adaFrom = std::floor(w * before / 1440), adaTo = std::floor(w * after / 1440);
    const double boFrom = std::floor(w * (before - 480) / 420), boTo = std::floor(w * (after - 480) / 420);
    const bool boMarked = boFrom >= 0 && boTo < w;
    const auto nearMark = [&](double x0, double x1) {
        return (x1 >= adaFrom - e && x0 <= adaTo + e) || (x1 >= boFrom - e && x0 <= boTo + e);
    };
    const std::string marks = std::to_string(adaFrom - e) + "," + std::to_string(adaTo + e) + " " +
                              std::to_string(boFrom - e) + "," + std::to_string(boTo + e);

    const double alpha = Global("alpha_highlight");
    const double tintAda = R(h.CallBuiltin("merge_color", {primary, adaColour, alpha}));
    const double tintBo = R(h.CallBuiltin("merge_color", {primary, 222.0, alpha}));
    const double tint = std::floor((essayR - essayL) * 0.5 + 1);
    std::vector<Probe> probes = {
        // Arrows: tips at the blocks' middle height, the corners beside them cut.
        {"early: left tip", 2, t1 + m, 111},
        {"early: cut corner", 2, t1 + 1, primary},
        {"early: square end", earlyR - 2, t1 + 1, 111},
        {"late: square start", lateL + 2, t1 + 1, 111},
        {"late: right tip", lateR - 2, t1 + m, 111},
        {"late: cut corner", lateR - 2, t1 + 1, primary},
        {"camp: left tip", 2, t2 + m, accent},
        {"camp: left cut corner", 2, t2 + 1, primary},
        {"camp: right tip", campR - 2, t2 + m, accent},
        {"camp: right cut corner", campR - 2, t2 + 1, primary},
        {"camp: body", std::floor(w / 4), t2 + 1, accent},
        // Done shares: half the essay pale, all of the reading; the gaps.
        {"essay: tinted", essayL + 2, t1 + 2, tintAda},
        {"essay: tinted to its half", essayL + tint - 3, t1 + 2, tintAda},
        {"essay: tinted on its bottom row", essayL + 2, t1 + e, tintAda},
        {"essay: full colour past its half", essayL + tint + 2, t1 + 2, adaColour},
        {"essay: full colour at its end", essayR - 2, t1 + 2, adaColour},
        {"essay: gap", essayR, t1 + 2, primary},
        {"reading: tinted", readL + 2, tb + 2, tintBo},
        {"reading: tinted to its end", readR - 2, tb + 2, tintBo},
        {"reading: tinted on its bottom row", readR - 3, boBottom, tintBo},
    };

    // Hour axes: bo's 8:00-15:00 a tick an hour; ada's whole day thinned to
    // every k-th hour as the labels fit. Between ticks, the background.
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double label = R(h.CallBuiltin("string_width", {" 12AM "}));
    const double axis = R(h.CallBuiltin("merge_color", {Global("primary_inverse"), primary, 0.5}));
    const auto ticks = [&](double rs, double re) {
        const double p = w / (re - rs), hours = std::floor(re / 60) - std::ceil(rs / 60);
        const double n = std::min(std::floor(p * hours * 60 / label), hours + 1);
        const double k = n >= hours + 1 ? 1 : std::ceil(hours / std::max(n - 1, 1.0));
        std::vector<double> xs;
        for (double t = std::ceil(rs / 60) * 60; t <= re && double(xs.size()) < n; t += 60 * k)
            xs.push_back(std::clamp(p * (t - rs), 1.0, w - 1));
        return xs;
    };
    const std::vector<double> adaTicks = ticks(0, 1440), boTicks = ticks(480, 900);
    ASSERT_EQ(boTicks.size(), 8u);
    ASSERT_GE(adaTicks.size(), 3u);
    for (const auto& [xs, bottom, who] : {std::tuple{adaTicks, adaBottom, "ada"}, std::tuple{boTicks, boBottom, "bo"}}) {
        for (size_t i = 0; i < xs.size(); ++i) {
            probes.push_back({std::string(who) + ": tick " + std::to_string(i), std::floor(xs[i]), bottom + m / 2, axis, 1});
            if (i > 0)
                probes.push_back({std::string(who) + ": no tick before " + std::to_string(i),
                                  std::floor((xs[i - 1] + xs[i]) / 2), bottom + m / 2, primary});
        }
    }
    std::erase_if(probes, [&](const Probe& p) { return nearMark(p.x - p.spread, p.x + p.spread); });
    for (double x : {adaFrom, adaTo}) {
        probes.push_back({"ada's mark above her band", x, t1 - 3, accent, 1});
        probes.push_back({"ada's mark's triangle", x, adaBottom + e / 2, accent, 1});
    }
    if (boMarked)
        for (double x : {boFrom, boTo}) probes.push_back({"bo's mark above his band", x, tb - 3, accent, 1});

    std::vector<std::pair<double, double>> points;
    for (const Probe& p : probes)
        for (int d = -p.spread; d <= p.spread; ++d) points.push_back({std::clamp(p.x + d, 0.0, w - 1), p.y});
    const std::vector<std::string> px = Pixels(points);
    size_t at = 0;
    for (const Probe& p : probes) {
        bool hit = false;
        std::string seen;
        for (int d = -p.spread; d <= p.spread; ++d, ++at) {
            hit = hit || px[at] == Hex(p.colour);
            seen += px[at] + " ";
        }
        EXPECT_TRUE(hit) << p.what << " at " << p.x << "," << p.y << ": " << seen << "for " << Hex(p.colour);
    }

    // Hatching on one row of a band: pixels off the background at the
    // columns x with (x - phase) mod 10 within a pixel of 0 ("on"), and
    // elsewhere ("off"), the marks' columns left out; and the number of
    // lines that cross the row outside the marks ("lines"), each of which
    // inks at least one pixel.
    const auto hatch = [&](double y, double x0, double x1, double phase) {
        std::istringstream out(PanelPython(
            "import math\n"
            "y, x0, x1, phase = map(float, sys.argv[2:6])\n"
            "skip = [tuple(map(float, r.split(','))) for r in sys.argv[6].split()]\n"
            "on = off = 0\n"
            "for x in range(int(x0), int(x1) + 1):\n"
            "    if any(a <= x <= b for a, b in skip) or '%02X%02X%02X' % img.getpixel((x, int(y))) == sys.argv[7]: continue\n"
            "    d = (x - phase) % 10\n"
            "    if min(d, 10 - d) <= 1.5: on += 1\n"
            "    else: off += 1\n"
            "k0, k1 = math.ceil((x0 - phase) / 10), math.floor((x1 - phase) / 10)\n"
            "lines = sum(1 for k in range(k0, k1 + 1) if not any(a - 2 <= phase + 10 * k <= b + 2 for a, b in skip))\n"
            "print(on, off, lines)\n",
            {std::to_string(y), std::to_string(x0), std::to_string(x1), std::to_string(phase), marks, Hex(primary)}));
        int on = -1, offLine = -1, lines = -1;
        out >> on >> offLine >> lines;
        return std::tuple{on, offLine, lines};
    };
    // Segment lines run from the segment's left edge X (shifted 2 pixels
    // left) at 45 degrees, one every 10 pixels from the band's top: on row
    // top + 2 they cross x = X - 2 + 10 j.
    const double breakX = w * 720 / 1440 - 2, breakEnd = w * 780 / 1440 - 2;
    const auto [breakOn, breakOff, breakLines] = hatch(t1 + 2, essayR + 2, breakEnd - 2, breakX - 2);
    EXPECT_GE(breakOn, std::min(2, breakLines)) << "ada's break";
    EXPECT_EQ(breakOff, 0) << "ada's break";
    const auto [schoolOn, schoolOff, schoolLines] = hatch(t1 + 2, w * 800 / 1440, w * 1300 / 1440, 0);
    EXPECT_EQ(schoolOn + schoolOff, 0) << "ada's school time";
    const auto [dayOn, dayOff, dayLines] = hatch(tb + 2, readR + 3, w - 3, -2);
    EXPECT_GE(dayLines, int((w - readR - 6) / 10) / 2) << "the marks leave most of bo's band to check";
    EXPECT_GE(dayOn, dayLines - 2) << "bo's day without school";
    EXPECT_EQ(dayOff, 0) << "bo's day without school";

    // Labels under the axis: the first starts at x = 1, the last ends at
    // w - 1, the others are centred on their ticks.
    const auto ink = [&](double x0, double x1, double bottom) {
        std::istringstream out(PanelPython(
            "x0, x1, y0, y1 = map(int, map(float, sys.argv[2:6]))\n"
            "xs = [x for x in range(x0, x1) for y in range(y0, y1) if '%02X%02X%02X' % img.getpixel((x, y)) != sys.argv[6]]\n"
            "print(min(xs, default=-1), max(xs, default=-1))\n",
            {std::to_string(std::max(0.0, x0)), std::to_string(std::min(w, x1)), std::to_string(bottom + m + 1),
             std::to_string(bottom + m + e), Hex(primary)}));
        double left = -1, right = -1;
        out >> left >> right;
        return std::pair{left, right};
    };
    if (!nearMark(0, label)) {
        const auto [left, right] = ink(0, label, boBottom);
        EXPECT_GE(left, 1);
        EXPECT_LE(left, 4);
    }
    if (!nearMark(w - label, w)) {
        const auto [left, right] = ink(w - label, w, boBottom);
        EXPECT_GE(right, w - 6);
        EXPECT_LE(right, w - 1);
    }
    for (size_t i = 1; i + 1 < boTicks.size(); ++i) {
        if (nearMark(boTicks[i] - label, boTicks[i] + label)) continue;
        const auto [left, right] = ink(boTicks[i] - label, boTicks[i] + label, boBottom);
        EXPECT_NEAR((left + right) / 2, boTicks[i], 3) << "label " << i;
    }

    // Tomorrow ada's band (the camp, the late event) carries no mark.
    Press(R(At(Var(Board(), "navigation_buttons_array"), 2)));
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const double now = std::floor(w * minute() / 1440), top = R(At(At(Var(panel, "area_drawn"), 0), 1));
    for (const std::string& p : Pixels({{now - 1, top - 3}, {now, top - 3}, {now + 1, top - 3}})) EXPECT_NE(p, Hex(accent));
}

// The header bar in the panel's colour right of the day buttons, with the
// shown day's title centred between the panel's left edge and the room's
// right edge; while refreshing, the refresh icon turned clockwise about its
// centre, in the button's colour, over a cover of the background.
TEST_F(Dashboard, TheHeaderTitlesTheShownDayAndTheRefreshIconTurnsAboutItsCentre) {
    Enter();
    const double board = Board(), panel = Panel();
    ASSERT_GE(panel, 0);
    today = Global("today");
    const double x = Num(panel, "x"), y = Num(panel, "y"), header = Num(panel, "header_h");
    const double rw = R(h.CallBuiltin("variable_global_get", {"room_width"}));
    const double forward = R(At(Var(board, "navigation_buttons_array"), 2));
    const double left = Num(forward, "x") + Num(forward, "w");
    const std::string bar = Hex(Num(panel, "color"));
    const std::string weekday = At(h.Global("weekday"), int(R(h.CallBuiltin("date_get_weekday", {today + 2})))).Text();
    const std::pair<double, std::string> titles[] = {
        {0, "Today's Schedule"},
        {1, "Tomorrow's Schedule"},
        {-1, "Yesterday's Schedule"},
        {2, weekday + ", " + h.CallScript("sc_date_to_text", {today + 2}).Text()},
    };
    for (const auto& [shift, title] : titles) {
        Set(board, "date_showing", today + shift);
        Step();
        h.CallBuiltin("draw_set_font", {h.Global("font_button_bold")});
        const double width = R(h.CallBuiltin("string_width", {title.c_str()}));
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        // The bar's corners, then the bounding box of what is not the bar.
        std::istringstream out(apptest::SurfacePython(
            h, "dash_header",
            "x0, y0, x1, y1 = map(int, map(float, sys.argv[2:6]))\n"
            "hexes = lambda x, y: '%02X%02X%02X' % img.getpixel((x, y))\n"
            "pts = [(x, y) for x in range(x0, x1) for y in range(y0, y1) if hexes(x, y) != sys.argv[6]]\n"
            "print(hexes(x0, y0), hexes(x1 - 1, y1 - 1), min(p[0] for p in pts), min(p[1] for p in pts),\n"
            "      max(p[0] for p in pts), max(p[1] for p in pts))\n",
            {std::to_string(left + 1), std::to_string(y - header + 1), std::to_string(rw), std::to_string(y), bar}));
        std::string corner1, corner2;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        out >> corner1 >> corner2 >> x0 >> y0 >> x1 >> y1;
        EXPECT_EQ(corner1, bar) << title;
        EXPECT_EQ(corner2, bar) << title;
        EXPECT_NEAR((x0 + x1) / 2, std::floor(x + (rw - x) / 2), 3) << title;
        EXPECT_NEAR(x1 - x0 + 1, width, 4) << title;
        EXPECT_NEAR((y0 + y1) / 2, std::floor(y - header / 2), 4) << title;
    }

    // The icon at two angles 90 degrees apart: the second picture is the
    // first turned a quarter clockwise about the button's centre.
    const double button = Num(board, "refresh_id");
    const double bx = Num(button, "x"), by = Num(button, "y"), bw = Num(button, "w"), bh = Num(button, "h");
    Set(board, "refresh", OwnedValue::Bool(true));
    std::vector<std::string> shots;
    std::vector<double> angles;
    for (double angle : {0.0, 90.0}) {
        SetGlobal("angle", angle);
        Step();
        angles.push_back(Global("angle"));
        shots.push_back(apptest::TempPath("kv_dash_icon_" + std::to_string(shots.size())) + ".png");
        ASSERT_TRUE(h.SaveSurface(shots.back()));
    }
    EXPECT_EQ(angles[1] - angles[0], 90);
    std::istringstream out(kvtest::Python(
        "import sys, collections\nfrom PIL import Image\n"
        "x, y, w, h = map(int, map(float, sys.argv[3:7])); bg = sys.argv[7]\n"
        "imgs = [Image.open(p).convert('RGB').crop((x, y, x + w, y + h)) for p in sys.argv[1:3]]\n"
        "hexes = lambda img, p: '%02X%02X%02X' % img.getpixel(p)\n"
        "far = lambda c: sum(abs(int(c[i:i + 2], 16) - int(bg[i:i + 2], 16)) for i in (0, 2, 4)) > 150\n"
        "a, b = [{(i, j) for i in range(w) for j in range(h) if far(hexes(img, (i, j)))} for img in imgs]\n"
        "iou = lambda s: len(s & b) / max(1, len(s | b))\n"
        "cw = {(w - 1 - j, i) for i, j in a}\n"
        "ccw = {(j, h - 1 - i) for i, j in a}\n"
        "common = collections.Counter(hexes(imgs[0], p) for p in a).most_common(1)\n"
        "print(len(a), '%.3f %.3f %.3f' % (iou(cw), iou(ccw), iou(a)), common[0][0] if common else '-', hexes(imgs[0], (1, 1)))\n",
        "",
        {shots[0], shots[1], std::to_string(bx), std::to_string(by), std::to_string(bw), std::to_string(bh),
         Hex(Global("primary"))}));
    for (const std::string& s : shots) std::remove(s.c_str());
    double inked = 0, cw = 0, ccw = 0, same = 0;
    std::string colour, corner;
    out >> inked >> cw >> ccw >> same >> colour >> corner;
    EXPECT_GT(inked, bw * bh / 10);
    EXPECT_GT(cw, 0.8);
    EXPECT_GT(cw, ccw + 0.15);
    EXPECT_GT(cw, same + 0.15);
    EXPECT_EQ(colour, Hex(Num(button, "color")));
    EXPECT_EQ(corner, Hex(Global("primary")));
    Set(board, "refresh", OwnedValue::Bool(false));
    Step();
}

}  // namespace
