// The dashboard's Assignments tab in the real program (room 10), over
// student folders that Python writes apart from the program's writers: the
// rows and their controls, the default filter and the filters' titles, the
// drawer's course bars per student, marks typed and ticked by SDL input
// (read back from the student's course file with Python, and from the
// upload queue), one row sent a step, a refused target, the controls of the
// rows in view, the hovered row's tooltip, and a push killed midway.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tests/app/calendar_run.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/support/sdl_event_support.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

// sam: Latin (c2) with one open item due today, then Maths (c1): done
// unmarked due yesterday, open overdue, no tasks marked 85, no mark weight
// due in three days; kim: Art under the same file name c1, its stored mark
// 999; lot: 30 open items, for scrolling; hid: hidden.
constexpr const char* kFixture = R"(
import json, os, sys
root, day, done, half, open_ = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
names = sys.argv[6]
def write(path, obj):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), 'w') as f:
        f.write(json.dumps(obj, separators=(',', ':')))
stamp = {'sync_time': [20245.0]}
def row(name, due, flags, grade=-1.0, weight=1.0, tasks=''):
    return [name, '', 30.0, 0.0, weight, flags, 0.0, 0.0, '', grade, tasks, float(due), 0.0, 0.0]
write('teach/ss.info', dict(stamp, order=['sam', 'kim', 'lot', 'hid'], colors=[255.0, 65280.0, 16711680.0, 0.0],
      name=['Sam', 'Kim', 'Lot', 'Hid'], visible=[1.0, 1.0, 1.0, 0.0]))
write('sam/ccs.info', dict(stamp, order=['c2', 'c1'], colors=[333.0, 444.0]))
write('kim/ccs.info', dict(stamp, order=['c1'], colors=[555.0]))
write('lot/ccs.info', dict(stamp, order=['c9'], colors=[666.0]))
write('hid/ccs.info', dict(stamp, order=['c1'], colors=[777.0]))
write('sam/c2.course', dict(stamp, settings={'main': ['Latin', '']}, content={'0': row('Verbs', day, open_)}))
write('sam/c1.course', dict(stamp, settings={'main': ['Maths', '']}, content={
    '0': row('Algebra', day - 1, done, tasks=names), '1': row('Later', day - 2, half),
    '2': row('Marked', day - 9, '', 85.0), '3': row('Weightless', day + 3, open_, weight=0.0)}))
write('kim/c1.course', dict(stamp, settings={'main': ['Art', '']}, content={'0': row('Paint', day + 1, done, 999.0)}))
write('lot/c9.course', dict(stamp, settings={'main': ['Long', '']},
      content={str(i): row('Item %d' % i, day + 5, open_) for i in range(30)}))
write('hid/c1.course', dict(stamp, settings={'main': ['Hidden', '']}, content={'0': row('x', day, done)}))
)";

// Field 9 of each item of a course file, and its stamp.
constexpr const char* kMarks = R"(
import json, sys
d = json.load(open(sys.argv[1]))
print(d['sync_time'][0] != 20245.0, ' '.join(str(d['content'][str(i)][9]) for i in range(len(d['content']))))
)";

class Assignments : public testing::Test, protected calendartest::CalendarRun {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        started = true;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        sx = ww / 1280.0;
        sy = wh / 800.0;
        Holder("teach");
        Fixture();
        h.CallBuiltin("room_goto", {Object("rm_dashboard")});
        Step(4);
        ASSERT_EQ(h.RoomName(), "rm_dashboard");
        Press(Num(Board(), "assignments_button_id"));
        ASSERT_EQ(Var(Panel(), "version").Text(), "assignments");
        Pointer(5, 5);
        Step();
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
    void Press(double button) {
        Set(button, "pressed", OwnedValue::Bool(true));
        Step(2);
    }
    std::string ListText(std::vector<OwnedValue> values) {
        const OwnedValue list = h.CallBuiltin("ds_list_create", {});
        for (const OwnedValue& v : values) h.CallBuiltin("ds_list_add", {list, v});
        const std::string text = h.CallBuiltin("ds_list_write", {list}).Text();
        h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    void Fixture() {
        today = Global("today");
        kvtest::Python(kFixture, "",
                       {h.SaveArea(), std::to_string(int(today)), ListText({1.0, OwnedValue::Bool(true)}),
                        ListText({1.0, 0.0}), ListText({0.0}), ListText({"Read", "Write"})});
        for (const char* path : {"teach/ss.info", "sam/ccs.info", "sam/c1.course", "sam/c2.course", "kim/ccs.info",
                                 "kim/c1.course", "lot/ccs.info", "lot/c9.course", "hid/ccs.info", "hid/c1.course"})
            h.CallScript("sc_add_to_list_of_files", {path});
    }
    double FilterButton(const char* key) {
        const OwnedValue buttons = Var(Board(), "filter_buttons_array");
        for (int i = 0; i < Length(buttons); ++i)
            if (Var(R(At(buttons, i)), "version").Text() == key) return R(At(buttons, i));
        return -1;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        const OwnedValue buttons = Var(Board(), "filter_buttons_array");
        for (int i = 0; i < Length(buttons); ++i) titles.push_back(Var(R(At(buttons, i)), "text").Text());
        return titles;
    }
    // The row named `name` and its two controls.
    struct Row {
        int index = -1;
        double field = -1, box = -1;
    };
    Row Find(const char* name) {
        const OwnedValue rows = Var(Panel(), "assignments_array");
        for (int i = 0; i < Length(rows); ++i)
            if (At(At(rows, i), 5).Text() == name)
                return {i, R(At(Var(Panel(), "assignments_grade_id_array"), i)),
                        R(At(Var(Panel(), "assignments_completed_id_array"), i))};
        return {};
    }
    void Pointer(double x, double y) { h.Push(apptest::MotionEvent(int(std::lround(x * sx)), int(std::lround(y * sy)))); }
    // A left click at room pixel (x, y), a frame for each edge.
    void Click(double x, double y) {
        Pointer(x, y);
        h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), true));
        Step();
        h.Push(apptest::LeftButtonEvent(int(std::lround(x * sx)), int(std::lround(y * sy)), false));
        Step();
    }
    void Digit(char d) {
        const char text[2] = {d, 0};
        h.Push(sdltest::Key(SDL_KEYDOWN, SDL_Keycode(d), SDL_Scancode(d == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (d - '1'))));
        h.Push(sdltest::Text(text));
        Step();
        h.Push(sdltest::Key(SDL_KEYUP, SDL_Keycode(d), SDL_Scancode(d == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (d - '1'))));
        Step();
    }
    std::string Marks(const char* file) { return kvtest::Python(kMarks, "", {h.SaveArea() + file}); }
    std::vector<std::string> Queue() {
        std::vector<std::string> q;
        const OwnedValue queue = Var(First("ob_persistent"), "upload_array");
        for (int i = 0; i < Length(queue); ++i) q.push_back(At(queue, i).Text());
        return q;
    }
    void ClearQueue() { Set(First("ob_persistent"), "upload_array", OwnedValue::Array({})); }
    // Digests of every file of the student folders.
    std::string Digests() {
        return kvtest::Python(
            "import sys, os, hashlib\nfor d, _, fs in sorted(os.walk(sys.argv[1])):\n"
            "    for f in sorted(fs):\n        p = os.path.join(d, f)\n"
            "        if '/teach' not in p and 'kv_' not in f: print(p, hashlib.md5(open(p, 'rb').read()).hexdigest())\n",
            "", {h.SaveArea()});
    }
    bool Active(double id) { return Exists(id); }

    bool started = false;
    double today = 0, sx = 1, sy = 1;
};

TEST_F(Assignments, RowsControlsTitlesAndTheDefaultFilter) {
    const double panel = Panel();
    // One row needs marking: the first view opens on that filter.
    EXPECT_EQ(Var(Board(), "filter").Text(), "needs_marking");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"All (36)", "Not marked (34)", "Marked (2)", "Overdue (1)",
                                                  "Needs Marking (1)"}));
    EXPECT_EQ(Length(Var(panel, "assignments_array_filtered")), 1);
    const OwnedValue rows = Var(panel, "assignments_array");
    ASSERT_EQ(Length(rows), 36);
    EXPECT_EQ(Length(Var(panel, "assignments_grade_id_array")), 36);
    EXPECT_EQ(Length(Var(panel, "assignments_completed_id_array")), 36);
    // index, student, course id, course, r, name, completed, overdue, graded, grade; field text, disabled, box.
    const struct {
        int student;
        const char *id, *course;
        int r;
        const char* name;
        bool completed, overdue, graded;
        double grade;
        const char* text;
        bool disabled, ticked;
        double colour;
    } want[] = {
        {0, "c2", "Latin", 0, "Verbs", false, false, true, -1, "", false, false, 333},
        {0, "c1", "Maths", 0, "Algebra", true, false, true, -1, "", false, false, 444},
        {0, "c1", "Maths", 1, "Later", false, true, true, -1, "", false, false, 444},
        {0, "c1", "Maths", 2, "Marked", true, false, true, 85, "85", false, true, 444},
        {0, "c1", "Maths", 3, "Weightless", false, false, false, -1, "", true, false, 444},
        {1, "c1", "Art", 0, "Paint", true, false, true, 999, "", false, false, 555},
    };
    const OwnedValue list = Var(First("ob_calendar_course_selector"), "list");
    // Rows out of view keep inactive controls: their variables read once active.
    h.CallBuiltin("instance_activate_all", {});
    for (int i = 0; i < 6; ++i) {
        const OwnedValue row = At(rows, i);
        const auto& w = want[i];
        EXPECT_EQ(R(At(row, 0)), i);
        EXPECT_EQ(Var(R(At(At(list, int(R(At(row, 1)))), 2)), "username").Text(), w.student == 0 ? "sam" : "kim") << i;
        EXPECT_EQ(At(row, 2).Text(), w.id) << i;
        EXPECT_EQ(At(row, 3).Text(), w.course) << i;
        EXPECT_EQ(R(At(row, 4)), w.r) << i;
        EXPECT_EQ(At(row, 5).Text(), w.name) << i;
        EXPECT_EQ(R(At(row, 6)) > 0.5, w.completed) << i;
        EXPECT_EQ(R(At(row, 7)) > 0.5, w.overdue) << i;
        EXPECT_EQ(R(At(row, 8)) > 0.5, w.graded) << i;
        EXPECT_EQ(R(At(row, 9)), w.grade) << i;
        EXPECT_EQ(R(At(Var(panel, "assignments_color"), i)), w.colour) << i;
        const double field = R(At(Var(panel, "assignments_grade_id_array"), i));
        const double box = R(At(Var(panel, "assignments_completed_id_array"), i));
        EXPECT_EQ(Var(field, "text_actual").Text(), w.text) << i;
        EXPECT_EQ(Num(field, "disabled") > 0.5, w.disabled) << i;
        EXPECT_EQ(Num(box, "value") > 0.5, w.ticked) << i;
        EXPECT_EQ(Var(field, "course_file").Text(), std::string(w.student == 0 ? "sam/" : "kim/") + w.id + ".course");
        EXPECT_EQ(Var(field, "username_connected").Text(), w.student == 0 ? "sam" : "kim");
        EXPECT_EQ(Num(field, "course_event_index"), w.r);
    }
    // Each filter's list is as long as its title says.
    const std::pair<const char*, int> counts[] = {
        {"all", 36}, {"not_marked", 34}, {"marked", 2}, {"overdue", 1}, {"needs_marking", 1}};
    for (const auto& [key, n] : counts) {
        Press(FilterButton(key));
        EXPECT_EQ(Var(Board(), "filter").Text(), key);
        EXPECT_EQ(Length(Var(panel, "assignments_array_filtered")), n) << key;
    }
    // Under "all", kim's c1 after sam's c1 still opens its own course bar:
    // 3 headers, 4 bars, 36 rows, 2 separators and the lead-in.
    Press(FilterButton("all"));
    Set(panel, "draw_y_offset", 0);
    Set(panel, "update", OwnedValue::Bool(true));
    Step();
    const double e = Global("event_height_max"), mid = Global("height_mid");
    EXPECT_EQ(Num(panel, "surface_total_h"), 5 + (3 + 4 + 36) * (e + 5) + 2 * mid);
    // A rebuild makes the controls anew, the chosen filter kept.
    const double oldField = R(At(Var(panel, "assignments_grade_id_array"), 0));
    const double oldBox = R(At(Var(panel, "assignments_completed_id_array"), 35));
    // Out-of-view controls are inactive: counted once all are active.
    h.CallBuiltin("instance_activate_all", {});
    const double lines = R(h.CallBuiltin("instance_number", {Object("ob_text_line")}));
    Press(FilterButton("marked"));
    CInstance* board = CInstance::Find(int(Board()));
    ASSERT_NE(board, nullptr);
    gamedata::Perform_Event(board, board, 7, 10);
    Step(2);
    EXPECT_NE(Panel(), panel);
    h.CallBuiltin("instance_activate_all", {});
    EXPECT_FALSE(Exists(oldField));
    EXPECT_FALSE(Exists(oldBox));
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object("ob_text_line")})), lines);
    EXPECT_EQ(Var(Board(), "filter").Text(), "marked");
    EXPECT_EQ(Length(Var(Panel(), "assignments_array_filtered")), 2);
}

TEST_F(Assignments, TypedAndTickedMarksReachTheStudentsFileAndTheQueue) {
    const std::string before = Digests();
    Press(FilterButton("all"));
    Set(Panel(), "update", OwnedValue::Bool(true));
    Step();
    // The student's password travels with the queued path only.
    double sam = -1;
    for (int i = 0; i < int(R(h.CallBuiltin("instance_number", {Object("ob_student")}))); ++i) {
        const double s = R(h.CallBuiltin("instance_find", {Object("ob_student"), i}));
        if (Var(s, "username").Text() == "sam") sam = s;
    }
    ASSERT_GE(sam, 0);
    Set(sam, "password", "pw9");
    ClearQueue();
    const Row verbs = Find("Verbs");
    ASSERT_GE(verbs.index, 0);
    ASSERT_TRUE(Active(verbs.field));
    // Typing 999 sends 100 and shows it; the box is ticked.
    Click(Num(verbs.field, "x") + 5, Num(verbs.field, "y") + 5);
    for (const char d : {'9', '9', '9'}) Digit(d);
    Step();
    EXPECT_EQ(Var(verbs.field, "text_actual").Text(), "100");
    EXPECT_TRUE(Num(verbs.box, "value") > 0.5);
    EXPECT_EQ(Marks("sam/c2.course"), "True 100.0");
    // Each key is a change, each change one push of the same file.
    EXPECT_EQ(Queue(), (std::vector<std::string>(3, "sam(pw9)/c2.course")));
    EXPECT_EQ(R(At(At(Var(Panel(), "assignments_array"), verbs.index), 9)), 100);
    // Unticking clears the field and sends -1; ticking sends 100.
    const double bx = Num(verbs.box, "x") + Num(verbs.box, "h") / 2, by = Num(verbs.box, "y") + Num(verbs.box, "h") / 2;
    Click(bx, by);
    Step();
    EXPECT_EQ(Var(verbs.field, "text_actual").Text(), "");
    EXPECT_EQ(Marks("sam/c2.course"), "True -1.0");
    EXPECT_EQ(R(At(At(Var(Panel(), "assignments_array"), verbs.index), 9)), -1);
    Click(bx, by);
    Step();
    EXPECT_EQ(Var(verbs.field, "text_actual").Text(), "100");
    EXPECT_EQ(Marks("sam/c2.course"), "True 100.0");
    // Nothing else in the students' folders changed.
    std::istringstream was(before), now(Digests());
    std::string changed;
    for (std::string a, b; std::getline(was, a) && std::getline(now, b);)
        if (a != b) changed += b.substr(0, b.find(' ')) + ";";
    EXPECT_EQ(changed, h.SaveArea() + "sam/c2.course;");
}

TEST_F(Assignments, TwoRowsChangedInOneStepGoOutInTwoStepsAndARefusedTargetKeepsItsMark) {
    Press(FilterButton("all"));
    Set(Panel(), "update", OwnedValue::Bool(true));
    Step();
    const Row algebra = Find("Algebra"), later = Find("Later");
    ClearQueue();
    for (const Row& r : {later, algebra}) {
        Set(r.box, "value", OwnedValue::Bool(true));
        Set(r.box, "change", OwnedValue::Bool(true));
    }
    Step();
    EXPECT_EQ(Marks("sam/c1.course"), "True 100.0 -1.0 85.0 -1.0");
    Step();
    EXPECT_EQ(Marks("sam/c1.course"), "True 100.0 100.0 85.0 -1.0");
    EXPECT_EQ(Queue(), (std::vector<std::string>{"sam()/c1.course", "sam()/c1.course"}));

    // A target outside the student's folder: nothing written or queued, the
    // row's old mark back in its controls.
    ClearQueue();
    const std::string before = Digests();
    const Row marked = Find("Marked");
    for (const char* target : {"kim/c1.course", "sam/../kim/c1.course", "sam/ccs.info"}) {
        Set(marked.field, "course_file", target);
        Set(marked.field, "text_actual", "40");
        Set(marked.field, "change", OwnedValue::Bool(true));
        Step();
        EXPECT_EQ(Var(marked.field, "text_actual").Text(), "85") << target;
        EXPECT_TRUE(Num(marked.box, "value") > 0.5);
    }
    Set(marked.field, "course_file", "sam/c1.course");
    Set(marked.field, "username_connected", "../sam");
    Set(marked.box, "value", OwnedValue::Bool(false));
    Set(marked.box, "change", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Var(marked.field, "text_actual").Text(), "85");
    EXPECT_TRUE(Num(marked.box, "value") > 0.5);
    EXPECT_EQ(R(At(At(Var(Panel(), "assignments_array"), marked.index), 9)), 85);
    EXPECT_EQ(Digests(), before);
    EXPECT_TRUE(Queue().empty());
}

TEST_F(Assignments, OnlyTheRowsInViewHaveActiveControlsAndEveryBoxTakesItsRowsColour) {
    Press(FilterButton("all"));
    const double panel = Panel();
    const double e = Global("event_height_max");
    const auto check = [&](const char* when) {
        Set(panel, "update", OwnedValue::Bool(true));
        Step(2);
        const double ph = Num(panel, "h"), offset = Num(panel, "draw_y_offset");
        const OwnedValue fields = Var(panel, "assignments_grade_id_array");
        const OwnedValue boxes = Var(panel, "assignments_completed_id_array");
        int active = 0, inactive = 0;
        std::vector<bool> states;
        for (int i = 0; i < Length(fields); ++i) {
            states.push_back(Active(R(At(fields, i))));
            EXPECT_EQ(Active(R(At(boxes, i))), states.back()) << when << " " << i;
        }
        // Inactive controls' variables read once active.
        h.CallBuiltin("instance_activate_all", {});
        for (int i = 0; i < Length(fields); ++i) {
            const double f = R(At(fields, i)), b = R(At(boxes, i));
            const bool on = states[size_t(i)];
            (on ? active : inactive)++;
            const double colour = R(At(Var(panel, "assignments_color"), i));
            const double base = R(h.CallBuiltin("merge_color", {Global("primary"), colour, Global("alpha_highlight")}));
            EXPECT_EQ(Num(b, "background"), base) << when << " " << i;
            if (!on) continue;
            // Placed on its row, in view, ending at the panel's right edge.
            const double top = Num(f, "y") + 2 - Num(panel, "y");
            EXPECT_GT(top, -e - 1) << when << " " << i;
            EXPECT_LT(top, ph + 1) << when << " " << i;
            EXPECT_EQ(Num(b, "x") + Num(b, "w"), Num(panel, "x") + Num(panel, "w")) << i;
            EXPECT_EQ(Num(b, "x"), Num(f, "x") + Num(f, "w") + 5) << i;
        }
        EXPECT_GT(active, 0) << when;
        EXPECT_GT(inactive, 0) << when;
        return offset;
    };
    const auto redraw = [&] {
        Set(panel, "update", OwnedValue::Bool(true));
        Step(2);
    };
    EXPECT_EQ(check("top"), 0);
    redraw();
    EXPECT_TRUE(Active(Find("Verbs").field));
    EXPECT_FALSE(Active(Find("Item 29").field));
    // Scrolled to the end: the last rows' controls are on, the first ones off.
    Set(panel, "draw_y_offset", -100000);
    check("end");
    redraw();
    EXPECT_FALSE(Active(Find("Verbs").field));
    EXPECT_TRUE(Active(Find("Item 29").field));
    // A filter hides rows: their controls go off at the next redraw.
    Press(FilterButton("marked"));
    Set(panel, "update", OwnedValue::Bool(true));
    Step(2);
    EXPECT_FALSE(Active(Find("Item 0").field));
    EXPECT_TRUE(Active(Find("Marked").field));
    EXPECT_TRUE(Active(Find("Paint").field));
}

TEST_F(Assignments, ItemsWhoseValuesAreOfOtherKindsKeepTheirRows) {
    // kim's file rewritten by hand: values of other kinds decide as the
    // script's comparisons do (a text weight is no 0, a text due date is
    // never before today, a task field that is no list text holds no task);
    // a value under a key that is no row is passed over.
    const std::string openFlags = ListText({0.0});
    std::ofstream(h.SaveArea() + "kim/c1.course", std::ios::binary)
        << R"({"sync_time":[20245.0],"settings":{"main":["Art",""]},"content":{)"
        << R"("0":["TextWeight","",30,0,"0",")" << openFlags << R"(",0,0,"",-1,"",)" << today - 1 << "],"
        << R"("1":["TextGrade","",30,0,1,"",0,0,"","85","",)" << today + 1 << "],"
        << R"("2":5,"3":["NumberTasks","",30,0,1,7,0,0,"",-1,"",)" << today - 1 << "],"
        << R"("4":["Short"],"5":["TextDue","",30,0,1,")" << openFlags << R"(",0,0,"",150,"","soon"]}})";
    Press(R(At(Var(Board(), "list_of_buttons"), 0)));
    Press(Num(Board(), "assignments_button_id"));
    const double panel = Panel();
    const OwnedValue rows = Var(panel, "assignments_array");
    ASSERT_EQ(Length(rows), 40);
    h.CallBuiltin("instance_activate_all", {});
    const struct {
        const char* name;
        int r;
        bool completed, overdue, graded;
    } want[] = {
        {"TextWeight", 0, false, true, true}, {"TextGrade", 1, true, false, true}, {"NumberTasks", 3, true, false, true},
        {"Short", 4, true, false, true},      {"TextDue", 5, false, false, true},
    };
    for (const auto& w : want) {
        const Row found = Find(w.name);
        ASSERT_GE(found.index, 0) << w.name;
        const OwnedValue row = At(rows, found.index);
        EXPECT_EQ(R(At(row, 4)), w.r) << w.name;
        EXPECT_EQ(R(At(row, 6)) > 0.5, w.completed) << w.name;
        EXPECT_EQ(R(At(row, 7)) > 0.5, w.overdue) << w.name;
        EXPECT_EQ(R(At(row, 8)) > 0.5, w.graded) << w.name;
        EXPECT_EQ(Num(found.field, "disabled") > 0.5, false) << w.name;
        // No stored value here is a grade from 0 to 100: every field empty,
        // every box unticked, the stored value kept.
        EXPECT_EQ(Var(found.field, "text_actual").Text(), "") << w.name;
        EXPECT_EQ(Num(found.box, "value") > 0.5, false) << w.name;
    }
    EXPECT_EQ(At(At(rows, Find("TextGrade").index), 9).Text(), "85");
    EXPECT_EQ(R(At(At(rows, Find("TextDue").index), 9)), 150);
    Step(2);
}

TEST_F(Assignments, TheHoveredRowShowsItsTasksLeftOfItsControls) {
    Press(FilterButton("all"));
    const double panel = Panel();
    Set(panel, "update", OwnedValue::Bool(true));
    Step(2);
    const Row algebra = Find("Algebra"), marked = Find("Marked");
    const double rowY = Num(algebra.field, "y") + 2 + Global("event_height_max") / 2;
    Pointer(Num(panel, "x") + 20, rowY);
    Step(2);
    OwnedValue tip = Var(panel, "tooltip_array");
    ASSERT_EQ(Length(tip), 8);
    EXPECT_EQ(At(tip, 2).Text(), "Maths");
    EXPECT_EQ(R(At(tip, 3)), 444);
    EXPECT_EQ(R(At(tip, 4)), 0);
    EXPECT_EQ(Length(At(tip, 6)), 2);
    EXPECT_EQ(At(At(tip, 6), 0).Text(), "Read");
    EXPECT_EQ(At(At(tip, 6), 1).Text(), "Write");
    EXPECT_TRUE(R(At(At(tip, 7), 0)) > 0.5);
    // The row is darker while hovered.
    const double base =
        R(h.CallBuiltin("merge_color", {Global("primary"), 444.0, Global("alpha_highlight")}));
    const double dark = R(h.CallScript("sc_color_selected_darker", {base}));
    EXPECT_EQ(Num(algebra.box, "background"), dark);
    EXPECT_EQ(Num(marked.box, "background"), base);
    // Over the grade field: highlighted, no tooltip.
    Pointer(Num(algebra.field, "x") + 2, rowY);
    Step(2);
    EXPECT_EQ(R(Var(panel, "tooltip_array")), -1);
    EXPECT_EQ(Num(algebra.box, "background"), dark);
    // A row without tasks: the single task "Completed".
    Pointer(Num(panel, "x") + 20, Num(marked.field, "y") + 2 + Global("event_height_max") / 2);
    Step(2);
    tip = Var(panel, "tooltip_array");
    ASSERT_EQ(Length(tip), 8);
    EXPECT_EQ(Length(At(tip, 6)), 1);
    EXPECT_EQ(At(At(tip, 6), 0).Text(), "Completed");
    // Off the rows, the redraw after leaving clears it all.
    Pointer(5, 5);
    Step(2);
    EXPECT_EQ(R(Var(panel, "tooltip_array")), -1);
    EXPECT_EQ(Num(algebra.box, "background"), base);
}

// The child: a teacher with the student sam, whose course file (padded, so
// that a write takes a while) gets a mark pushed again and again until the
// child is killed.
[[noreturn]] void PushForever(int pipeOut) {
    apptest::TavrinHarness h;
    if (!h.Start()) _exit(2);
    const auto obj = [&](const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); };
    h.CallBuiltin("variable_global_set",
                  {"accounts", OwnedValue::Array({OwnedValue::Array({"", "Tea", 0.0, "teach", "pw"})})});
    mkdir((h.SaveArea() + "teach").c_str(), 0700);
    const std::string folder = h.SaveArea() + "sam/";
    mkdir(folder.c_str(), 0700);
    std::string rows;
    for (int k = 0; k < 2000; ++k)
        rows += (k ? ",\"" : "\"") + std::to_string(k) + "\":[\"Item " + std::to_string(k) +
                "\",\"\",30.0,0.0,1.0,\"\",0.0,0.0,\"\",-1.0,\"\",46000.0,0.0,0.0]";
    std::ofstream(folder + "c1.course", std::ios::binary)
        << "{\"sync_time\":[20245.0],\"content\":{" + rows + "},\"settings\":{\"main\":[\"Maths\",\"\"]},"
           "\"pad\":[\"" + std::string(200000, 'x') + "\"]}";
    std::ofstream(folder + "ccs.info", std::ios::binary) << R"({"order":["c1"],"colors":[1.0]})";
    for (const char* path : {"sam/c1.course", "sam/ccs.info"}) h.CallScript("sc_add_to_list_of_files", {path});
    const double student = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", obj("ob_student")}));
    h.CallBuiltin("variable_instance_set", {student, "username", "sam"});
    h.CallBuiltin("variable_instance_set", {student, "password", "pw"});
    h.CallBuiltin("variable_instance_set", {student, "teacher", OwnedValue::Bool(false)});
    const std::string save = h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
    close(pipeOut);
    for (int i = 0;; ++i) {
        h.CallScript("sc_push_grade_to_student", {"sam/c1.course", double(i % 2000), double(i % 101), "sam"});
        if (i % 50 == 0) h.CallBuiltin("variable_instance_set", {obj("ob_persistent"), "upload_array", OwnedValue::Array({})});
    }
}

TEST(AssignmentsKill, APushCutShortLeavesTheCourseFileWholeAndNothingElseChanged) {
    std::mt19937 rng(5);
    int pushed = 0;
    for (int round = 0; round < 3; ++round) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(PushForever, useconds_t(1500000 + rng() % 1000000), &save));
        const std::string out = kvtest::RunPython(R"(
import json, os, sys
folder = sys.argv[1]
d = json.load(open(os.path.join(folder, 'c1.course')))
assert len(d['content']) == 2000 and len(d['pad'][0]) == 200000
marks = [r[9] for r in d['content'].values()]
assert all(m == -1.0 or 0 <= m <= 100 for m in marks), marks
assert d['settings'] == {'main': ['Maths', '']}
assert json.load(open(os.path.join(folder, 'ccs.info'))) == {'order': ['c1'], 'colors': [1.0]}
print(sorted(f for f in os.listdir(folder) if not f.startswith('.')), d['sync_time'][0] != 20245.0)
)",
                                                  "", {save + "sam"}, true)
                                    .out;
        EXPECT_EQ(out.substr(0, out.rfind(' ')), "['c1.course', 'ccs.info']")
            << round << out;
        pushed += out.find("True") != std::string::npos;
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
    // The kills came after marks were written.
    EXPECT_GT(pushed, 0);
}

}  // namespace
