// The course editor: its row rules as plain functions (tasks kept, done,
// completion date, due-date clamp and limits, the 12-hour form), and the
// editor in the running program: opened on a course from the side panel
// with one item expanded, the stash and a new editor taking it back
// exactly, the commit into the record and the course file, a student's
// course file refused or written, short and damaged rows, adding and
// removing items, and the chores with their students and options; on
// the screen the expand triangles, the drag ghost and the empty hint, and
// real pointer input for a drag and for a chore's custom time and days.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/course_editor/editor_rows.h"
#include "app/course_editor/option_rows.h"
#include "app/pickers/picker_geometry.h"
#include "app/pickers/time_dial.h"
#include "app/records/account_files.h"
#include "platform/main_window.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/calendar_run.h"
#include "tests/app/ds_list_text.h"
#include "tests/app/pointer_events.h"
#include "tests/support/kill_midway.h"
#include "tests/support/sdl_event_support.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;
namespace ce = tavrin::course_editor;

TEST(CourseEditorRows, TasksWithATextAreKeptAndDoneDecidesTheCompletionDate) {
    struct Case {
        std::vector<std::string> tasks;
        std::vector<double> progress;
        std::vector<int> kept;
        bool done;
    };
    const Case cases[] = {
        {{"", "Read", ""}, {0, 1, 0}, {1}, true},
        {{""}, {0}, {0}, false},
        {{""}, {1}, {0}, true},
        {{"a", "b"}, {1}, {0, 1}, false},  // b has no entry: not done
        {{"a", "", "c"}, {1, 0, 1}, {0, 2}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ce::RetainedTasks(c.tasks), c.kept);
        EXPECT_EQ(ce::AllDone(c.progress, c.kept), c.done);
    }
    EXPECT_EQ(ce::CompletionDate(-1, 45000, true, false), 45000);
    EXPECT_EQ(ce::CompletionDate(44000, 45000, true, false), 44000);
    EXPECT_EQ(ce::CompletionDate(44000, 45000, true, true), -1);
    EXPECT_EQ(ce::CompletionDate(44000, 45000, false, false), -1);
}

// Option rows keep their made widths while they fit; past their room every
// padding shrinks alike, to the largest that fits, never below the least.
TEST(CourseEditorOptionRows, ARowThatRunsPastItsRoomGetsASmallerPadding) {
    struct Case {
        std::vector<double> labels;
        double padding, overlap, room;
        std::vector<double> widths;
    } const cases[] = {
        {{124, 110, 67}, 34, 1, 401, {158, 144, 101}},  // 403 - 2 shared fits
        {{124, 110, 67}, 34, 1, 346, {139, 125, 82}},   // (346 + 2 - 301) / 3 = 15
        {{124, 110, 67}, 34, 0, 346, {139, 125, 82}},   // floor(45 / 3)
        {{45, 62}, 34, 0, 187, {79, 96}},
        {{45, 62}, 34, 0, 100, {49, 66}},  // the least padding, still past
        {{}, 34, 1, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ce::OptionRowWidths(c.labels, c.padding, c.overlap, c.room), c.widths) << c.room;
}

TEST(CourseEditorRows, DueDatesAreClampedAndLimitedByTheirNeighbours) {
    EXPECT_EQ(ce::ClampDue(-1, 10, 20), -1);
    EXPECT_EQ(ce::ClampDue(5, 10, 20), 10);
    EXPECT_EQ(ce::ClampDue(25, 10, 20), 20);
    EXPECT_EQ(ce::ClampDue(15, 20, 10), 10) << "crossed limits: the upper wins";
    // The second of four: the first due on 10, the third none, the fourth 35.
    const ce::DueLimits l = ce::DueDateLimits({10, -1, -1, 35}, 1, 5, 40);
    EXPECT_EQ(l.min, 10);
    EXPECT_EQ(l.max, 35);
    const ce::DueLimits open = ce::DueDateLimits({-1, -1}, 0, 5, 40);
    EXPECT_EQ(open.min, 5);
    EXPECT_EQ(open.max, 40);
}

struct EditorRun : calendartest::ViewRun {
    double course = -1;
    double today = 0;

    std::string ListText(const std::vector<OwnedValue>& entries) { return apptest::ListText(c.h, entries); }
    std::vector<std::string> Entries(const OwnedValue& text) { return apptest::ListEntries(c.h, text); }
    OwnedValue Row(const char* name, double due, const std::vector<OwnedValue>& tasks,
                   const std::vector<OwnedValue>& ticks, double completed = -1, double planned = 0) {
        return OwnedValue::Array({name, "about " + std::string(name), 30, due, 2, ListText(ticks), completed, 15, "kept", -1,
                                  ListText(tasks), planned, 0, 0});
    }
    // The record first: its create event is compiled code, after which
    // rows held here would be gone under the collector's stress mode.
    void MakeCourse() {
        course = c.Create("ob_course");
        c.Set(course, "unique_id", "c1");
        c.Set(course, "course_name", "Maths");
        c.Set(course, "course_description", "Numbers");
        c.Set(course, "course_start", today - 10);
        c.Set(course, "course_end", today + 60);
        c.Set(course, "schedule_type", "automatic");
        c.Set(course, "color", 0x3060C0);
    }
    void SetRows(const std::vector<OwnedValue>& rows) { c.Set(course, "course_content", calendartest::ArrayOf(rows)); }
    // The course editor room opened on the course, as the side panel and
    // the details pop-up open it.
    void Open(double expand = -1) {
        c.Set(Persistent(), "course_id", course);
        c.Set(Persistent(), "course_event_expand", expand);
        c.Set(Persistent(), "load_course_from_temporary", OwnedValue::Bool(false));
        c.Set(Persistent(), "window_title", "Course Editor: Maths");
        c.h.CallScript("sc_goto_room_overlay", {c.Object("rm_course_editor")});
        for (int i = 0; i < 10 && !(c.h.RoomName() == "rm_course_editor" && Editor() >= 0); ++i) c.h.StepFrames(1);
        ASSERT_GE(Editor(), 0);
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    void Start() {
        Begin();
        today = c.Global("today");
    }
    double Editor() { return One("ob_course_editor"); }
    double Panel() { return One("ob_view_picker"); }
    OwnedValue Item(int i) { return c.At(c.Var(Editor(), "list"), i); }
    double Slot(int i, int k) { return R(c.At(c.At(c.Var(Editor(), "list_of_objects"), i), k)); }
    // The side panel's tab switch, as its press handler makes it.
    void SwitchTo(int tab) {
        const double p = Panel();
        c.Set(p, "selection_was", c.Num(p, "selection"));
        c.Set(p, "selection", tab);
        Raise(p, 11);
        ASSERT_TRUE(c.h.StepFrames(3));
    }
    std::string FileText(const std::string& path) {
        std::ifstream in(c.h.SaveArea() + path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What Python's json makes of the course file's rows: each row's length
    // and the named fields, one row a line.
    std::string PythonRows(const std::string& path, const std::string& fields) {
        const std::string script =
            "import json,sys\n"
            "d=json.loads(open(sys.argv[1]).readline())\n"
            "t=d['content']\n"
            "for k in sorted(t, key=int):\n"
            "  r=t[k]\n"
            "  print(len(r), *[r[int(k)] for k in sys.argv[2].split(',')])\n";
        const std::string py = c.h.SaveArea() + "rows.py";
        std::ofstream(py) << script;
        const std::string cmd = "python3 " + py + " '" + c.h.SaveArea() + path + "' " + fields;
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        return out;
    }
};

class CourseEditor : public ::testing::Test, protected EditorRun {};

TEST_F(CourseEditor, OpensOnTheRecordWithTheAskedItemExpanded) {
    Start();
    MakeCourse();
    SetRows({Row("A", -1, {"a"}, {OwnedValue::Bool(false)}), Row("B", -1, {"b"}, {OwnedValue::Bool(false)}),
                Row("C", -1, {"c"}, {OwnedValue::Bool(false)})});
    Open(1);
    const double e = Editor();
    EXPECT_EQ(c.Length(c.Var(e, "list")), 3);
    EXPECT_EQ(c.Var(e, "course_name").Text(), "Maths");
    EXPECT_EQ(c.Num(e, "course_end"), today + 60);
    const OwnedValue dropdown = c.Var(e, "dropdown");
    EXPECT_EQ(R(c.At(dropdown, 0)), 0);
    EXPECT_GT(R(c.At(dropdown, 1)), 0);
    EXPECT_EQ(R(c.At(dropdown, 2)), 0);
    for (int k = 0; k < 14; ++k)
        EXPECT_EQ(c.h.CallBuiltin("string", {c.At(Item(2), k)}).Text(),
                  c.h.CallBuiltin("string", {c.At(c.At(c.Var(course, "course_content"), 2), k)}).Text())
            << "field " << k;
    // The expanded item's widgets are live and filled from its row; the
    // collapsed items' are deactivated.
    EXPECT_TRUE(c.Exists(Slot(1, 0)));
    EXPECT_EQ(c.Var(Slot(1, 0), "text_actual").Text(), "B");
    EXPECT_EQ(c.Num(Slot(1, 4), "allow_no_date_value"), 1);
    EXPECT_FALSE(c.Exists(Slot(0, 0)));
    EXPECT_FALSE(c.Exists(Slot(2, 5)));
}

// The stash, a tab switch away and back: the new editor continues exactly;
// a due date inside the editor's own (later) end date is not pulled back
// to the record's.
TEST_F(CourseEditor, TheStashIsTakenBackExactly) {
    Start();
    MakeCourse();
    SetRows({Row("A", today + 5, {"x <range,1,10>", "y"}, {OwnedValue::Bool(true)}),
                Row("B", -1, {"b"}, {OwnedValue::Bool(false)})});
    Open(0);
    c.Set(Editor(), "course_end", today + 90);
    c.Set(Slot(0, 4), "date", today + 80);
    c.Set(Slot(0, 0), "text_actual", "A2");
    c.Set(Slot(0, 0), "change", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    const double old = Editor();
    SwitchTo(1);
    EXPECT_FALSE(c.Exists(old));
    EXPECT_TRUE(c.Num(Persistent(), "load_course_from_temporary") > 0.5);
    const OwnedValue stashed = c.At(c.Var(Persistent(), "course_content"), 0);
    EXPECT_EQ(R(c.At(stashed, 3)), today + 80);
    EXPECT_EQ(Entries(c.At(stashed, 10)), (std::vector<std::string>{"x <range,1,10>", "y"}));
    EXPECT_EQ(Entries(c.At(stashed, 5)), (std::vector<std::string>{"1", "0"})) << "both lists as long";
    EXPECT_EQ(c.Num(Persistent(), "course_color"), 0x3060C0);
    SwitchTo(0);
    ASSERT_GE(Editor(), 0);
    EXPECT_EQ(c.Num(Editor(), "course_end"), today + 90);
    EXPECT_EQ(c.At(Item(0), 0).Text(), "A2");
    EXPECT_EQ(R(c.At(Item(0), 3)), today + 80);
    EXPECT_GT(R(c.At(c.Var(Editor(), "dropdown"), 0)), 0) << "still expanded";
    EXPECT_EQ(R(c.At(c.Var(Editor(), "dropdown"), 1)), 0);
    EXPECT_EQ(c.Var(course, "course_name").Text(), "Maths") << "the record is untouched";
    EXPECT_EQ(R(c.At(c.At(c.Var(course, "course_content"), 0), 3)), today + 5);
}

// The commit: empty tasks dropped, a task without a tick written false,
// completion from the ticks, due dates clamped into the editor's dates,
// the record and its course file written (14 fields a row, Python reads).
TEST_F(CourseEditor, CommitWritesTheRecordAndItsFile) {
    Start();
    const OwnedValue no = OwnedValue::Bool(false), yes = OwnedValue::Bool(true);
    MakeCourse();
    SetRows({Row("Done", today + 2, {"", "Read", ""}, {no, yes, no}, -1, today + 1),
                Row("Short", today + 500, {"a", "b"}, {yes}), Row("Open", -1, {""}, {no})});
    Open(-1);
    Raise(Editor(), 10);
    const OwnedValue rows = c.Var(course, "course_content");
    ASSERT_EQ(c.Length(rows), 3);
    EXPECT_EQ(Entries(c.At(c.At(rows, 0), 10)), (std::vector<std::string>{"Read"}));
    EXPECT_EQ(Entries(c.At(c.At(rows, 0), 5)), (std::vector<std::string>{"1"}));
    EXPECT_EQ(R(c.At(c.At(rows, 0), 6)), today + 1) << "done: completed on its planned day";
    EXPECT_EQ(Entries(c.At(c.At(rows, 1), 5)), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(R(c.At(c.At(rows, 1), 6)), -1);
    EXPECT_EQ(R(c.At(c.At(rows, 1), 3)), today + 60) << "clamped to the course's end";
    EXPECT_EQ(R(c.At(c.At(rows, 2), 3)), -1);
    EXPECT_EQ(Entries(c.At(c.At(rows, 2), 10)), (std::vector<std::string>{""}));
    EXPECT_TRUE(c.Num(holder, "uninitiated") > 0.5);
    EXPECT_EQ(PythonRows("alice/c1.course", "0,8"), "14 Done kept\n14 Short kept\n14 Open kept\n");
}

// "Allow changes to modify completed assignments" ticked and then scrolled
// out of the settings column (deactivated, as a small window's column
// leaves it): the commit still reads it, and the done item keeps no
// completion date.
TEST_F(CourseEditor, TheChangePastBoxCountsScrolledOutOfTheColumn) {
    Start();
    const OwnedValue no = OwnedValue::Bool(false), yes = OwnedValue::Bool(true);
    MakeCourse();
    SetRows({Row("Done", today + 2, {"", "Read", ""}, {no, yes, no}, -1, today + 1)});
    Open(-1);
    const double box = c.Num(Panel(), "course_change_past_id");
    ASSERT_GE(box, 0);
    c.Set(box, "value", yes);
    c.h.CallBuiltin("instance_deactivate_object", {box});
    Raise(Editor(), 10);
    const OwnedValue rows = c.Var(course, "course_content");
    ASSERT_EQ(c.Length(rows), 1);
    EXPECT_EQ(R(c.At(c.At(rows, 0), 6)), -1);
}

// Rows of 9 to 11 fields and a field of the wrong kind: the editor takes
// them, the commit writes 14 fields with the new item's values.
TEST_F(CourseEditor, ShortAndDamagedRowsCommitWhole) {
    Start();
    MakeCourse();
    const std::string tasks = ListText({"t"}), ticks = ListText({OwnedValue::Bool(false)});
    c.Set(course, "course_content",
          calendartest::ArrayOf({OwnedValue::Array({"Nine", "", 30, -1, 2, ticks, -1, 0, ""}),
                                 OwnedValue::Array({"Eleven", "", 30, -1, 2, ticks, -1, 0, "", -1, tasks}),
                                 OwnedValue::Array({42, "", "thirty", -1, 2, 7, -1, 0, "", -1, tasks, 0, 0, 0})}));
    Open(-1);
    EXPECT_EQ(c.At(Item(2), 0).Text(), "Assignment 3");
    EXPECT_EQ(R(c.At(Item(2), 2)), c.Global("default_time_weight"));
    Raise(Editor(), 10);
    EXPECT_EQ(PythonRows("alice/c1.course", "0,10"),
              "14 Nine " + c.h.Global("one_blank_entry_ds_list_string").Text() + "\n14 Eleven " + tasks +
                  "\n14 Assignment 3 " + tasks + "\n");
}

// A teacher's commit of a student's course file: a plain name inside a
// student's folder is written there alone; any other is refused.
TEST_F(CourseEditor, AStudentsCourseFileMustBeAPlainNameInTheirFolder) {
    Start();
    MakeCourse();
    SetRows({Row("A", -1, {"a"}, {OwnedValue::Bool(false)})});
    const double student = c.Create("ob_student");
    c.Set(student, "username", "bob");
    mkdir((c.h.SaveArea() + "bob").c_str(), 0700);
    Open(-1);
    unlink((c.h.SaveArea() + "alice/c1.course").c_str());
    for (const char* bad : {"../alice/c1.course", "bob/../alice/c1.course", "eve/c1.course", "bob/.c1.course",
                            "bob/c1.txt", "c1.course"}) {
        c.Set(Persistent(), "course_file", bad);
        Raise(Editor(), 10);
        EXPECT_EQ(c.Var(Persistent(), "course_file").Text(), "") << bad;
    }
    struct stat st;
    EXPECT_NE(stat((c.h.SaveArea() + "alice/c1.course").c_str(), &st), 0) << "nothing written in the account";
    c.Set(Persistent(), "course_file", "bob/c1.course");
    Raise(Editor(), 10);
    EXPECT_EQ(c.Var(Persistent(), "course_file").Text(), "");
    EXPECT_EQ(PythonRows("bob/c1.course", "0"), "14 A\n");
    EXPECT_NE(stat((c.h.SaveArea() + "alice/c1.course").c_str(), &st), 0);
    // The next commit saves normally.
    Raise(Editor(), 10);
    EXPECT_EQ(PythonRows("alice/c1.course", "0"), "14 A\n");
}

// Insert after `selected`, remove it again; Expand All and Collapse All.
TEST_F(CourseEditor, InsertAndRemoveItems) {
    Start();
    MakeCourse();
    SetRows({Row("A", -1, {"a"}, {OwnedValue::Bool(false)}), Row("B", -1, {"b"}, {OwnedValue::Bool(false)})});
    Open(-1);
    const double e = Editor();
    c.Set(e, "selected", 0);
    Raise(e, 11);
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_EQ(c.Length(c.Var(e, "list")), 3);
    EXPECT_EQ(c.At(Item(1), 0).Text(), "Assignment 2");
    EXPECT_EQ(c.Num(e, "selected"), 1);
    EXPECT_EQ(c.Num(e, "active_instance"), Slot(1, 0));
    EXPECT_TRUE(c.Num(Slot(1, 0), "active") > 0.5);
    EXPECT_GT(R(c.At(c.Var(e, "dropdown"), 1)), 0);
    const double oldName = Slot(0, 0);
    Raise(e, 12);
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_EQ(c.Length(c.Var(e, "list")), 2);
    EXPECT_EQ(c.At(Item(1), 0).Text(), "B");
    EXPECT_FALSE(c.Exists(oldName)) << "the widgets were made anew";
    c.Set(e, "selected", -1);
    Raise(e, 12);
    EXPECT_EQ(c.Length(c.Var(e, "list")), 2);
}

// The chores: students sorted by user name as bytes, the first chore
// expanded, its options, and the commit of 12 fields a row.
TEST_F(CourseEditor, ChoresTakeTheirStudentsAndOptions) {
    Start();
    for (const char* name : {"mia", "ben", "Lee"}) {
        const double s = c.Create("ob_student");
        c.Set(s, "username", name);
        c.Set(s, "name", name);
    }
    const double chores = One("ob_chores") >= 0 ? One("ob_chores") : c.Create("ob_chores");
    OwnedValue days = OwnedValue::Array({true, true, true, true, true, true, true});
    c.Set(chores, "chore_content",
          calendartest::ArrayOf({OwnedValue::Array({"Dishes", 10, OwnedValue::Array({"ben"}), false, today, -1, "custom",
                                                    780, "monthly", days, OwnedValue::Array({1, 15}), OwnedValue::Array({})}),
                                 OwnedValue::Array({"Bins", 5, OwnedValue::Array({}), false, today, -1, "before", 540,
                                                    "daily", days, OwnedValue::Array({}), OwnedValue::Array({})})}));
    c.h.CallScript("sc_goto_room_overlay", {c.Object("rm_chore_editor")});
    for (int i = 0; i < 10 && !(c.h.RoomName() == "rm_chore_editor" && Editor() >= 0); ++i) c.h.StepFrames(1);
    ASSERT_GE(Editor(), 0);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double e = Editor();
    const OwnedValue students = c.Var(e, "list_of_students");
    ASSERT_EQ(c.Length(students), 3);
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) order.push_back(c.Var(R(c.At(students, i)), "username").Text());
    EXPECT_EQ(order, (std::vector<std::string>{"Lee", "ben", "mia"}));
    EXPECT_GT(R(c.At(c.Var(e, "dropdown"), 0)), 0);
    EXPECT_EQ(R(c.At(c.Var(e, "dropdown"), 1)), 0);
    const double picker = Slot(0, 9);
    ASSERT_TRUE(c.Exists(picker)) << "a custom time has its picker";
    EXPECT_EQ(c.Num(picker, "hour"), 1);
    EXPECT_EQ(c.Num(picker, "pm"), 1);
    EXPECT_EQ(c.Num(Slot(0, 12), "object_index"), c.Object("ob_month_day_picker"));
    const OwnedValue boxes = c.At(c.At(c.Var(e, "list_of_objects"), 0), 2);
    EXPECT_EQ(c.Num(R(c.At(boxes, 1)), "value"), 1) << "ben is assigned";
    // Before School drops the picker.
    c.Set(Slot(0, 6), "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.At(Item(0), 6).Text(), "before");
    EXPECT_EQ(Slot(0, 9), -4);
    EXPECT_FALSE(c.Exists(picker));
    Raise(e, 10);
    const OwnedValue rows = c.Var(chores, "chore_content");
    ASSERT_EQ(c.Length(rows), 2);
    EXPECT_EQ(c.Length(c.At(rows, 0)), 12);
    EXPECT_EQ(c.At(c.At(rows, 0), 6).Text(), "before");
    EXPECT_EQ(c.At(c.At(rows, 1), 0).Text(), "Bins");
}

}  // namespace

namespace {

// The pointer at room pixel (x, y) of the current room.
void PointerAtRoom(EditorRun& r, double x, double y) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    const double sx = ww / double(rooms::Run_Room->m_width), sy = wh / double(rooms::Run_Room->m_height);
    r.PointerAt(std::lround(x * sx), std::lround(y * sy));
}

class CourseEditorPointer : public ::testing::Test, protected EditorRun {
protected:
    // The Tab key pressed on the editor, and the focus step after it.
    void PressTab(double e) {
        CInstance* inst = CInstance::Find(int(e));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 9, 9);
        ASSERT_TRUE(c.h.StepFrames(2));
    }
};

// The expand button opens an item and focuses its name; a drag of the
// first header past two rows trades it with the third; Tab walks name,
// description and task rows, and stops at the last field.
TEST_F(CourseEditorPointer, ExpandDragAndTab) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a1", "a2"}, {no, no}), Row("B", -1, {"b"}, {no}), Row("C", -1, {"c"}, {no})});
    Open(-1);
    const double e = Editor();
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), itemW = c.Num(e, "item_width"), itemH = c.Num(e, "item_height");
    // Drag A's header down to C's place in one move.
    const double gestures = One("ob_gestures");
    c.Set(gestures, "start_pos_x", x + 20);
    c.Set(gestures, "start_pos_y", y + itemH / 2);
    Raise(e, 23);
    ASSERT_TRUE(c.Num(e, "dragging") > 0.5);
    PointerAtRoom(*this, x + 20, y + 2 * itemH + itemH / 2);
    Raise(e, 24);
    Raise(e, 25);
    EXPECT_EQ(c.At(Item(0), 0).Text(), "C");
    EXPECT_EQ(c.At(Item(1), 0).Text(), "B");
    EXPECT_EQ(c.At(Item(2), 0).Text(), "A");
    EXPECT_EQ(c.Num(e, "selected"), 2);
    EXPECT_FALSE(c.Num(e, "dragging") > 0.5);
    // Expand C (first) and A (last) by their expand buttons.
    PointerAtRoom(*this, x + itemW - itemH / 2, y + itemH / 2);
    Raise(e, 21);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_GT(R(c.At(c.Var(e, "dropdown"), 0)), 0);
    EXPECT_TRUE(c.Num(Slot(0, 0), "active") > 0.5) << "the name takes the keys";
    const double aTop = y + itemH + R(c.At(c.Var(e, "dropdown"), 0)) + itemH;
    PointerAtRoom(*this, x + itemW - itemH / 2, aTop + itemH / 2);
    Raise(e, 21);
    ASSERT_TRUE(c.h.StepFrames(2));
    ASSERT_GT(R(c.At(c.Var(e, "dropdown"), 2)), 0);
    // Tab from A's name (item 2) goes to its description, then its rows.
    c.Set(Slot(0, 0), "active", OwnedValue::Bool(false));
    c.Set(Slot(2, 0), "active", OwnedValue::Bool(true));
    auto tab = [&] { PressTab(e); };
    tab();
    EXPECT_FALSE(c.Num(Slot(2, 0), "active") > 0.5);
    EXPECT_TRUE(c.Num(Slot(2, 1), "active") > 0.5);
    tab();
    const OwnedValue rows = c.Var(Slot(2, 5), "ds_list_ids");
    EXPECT_TRUE(c.Num(R(c.At(rows, 0)), "active") > 0.5);
    tab();
    EXPECT_TRUE(c.Num(R(c.At(c.Var(Slot(2, 5), "ds_list_ids"), 1)), "active") > 0.5);
    tab();  // the last field of the last expanded item: nothing changes
    EXPECT_TRUE(c.Num(R(c.At(c.Var(Slot(2, 5), "ds_list_ids"), 1)), "active") > 0.5);
}

// With the first item collapsed (its widgets asleep) Tab still walks the
// open items' fields: from B's name to its description, its task row, and
// on to C's name.
TEST_F(CourseEditorPointer, TabWalksTheOpenItemsBelowACollapsedFirstOne) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b"}, {no}), Row("C", -1, {"c"}, {no})});
    Open(1);
    const double e = Editor();
    c.Set(e, "dropdown", OwnedValue::Array({0.0, c.Num(e, "dropdown_height"), c.Num(e, "dropdown_height")}));
    c.Set(e, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(2));
    ASSERT_FALSE(c.Exists(Slot(0, 0))) << "A is asleep";
    ASSERT_TRUE(c.Exists(Slot(1, 0)));
    for (int i = 1; i < 3; ++i) c.Set(Slot(i, 0), "active", OwnedValue::Bool(false));
    c.Set(Slot(1, 0), "active", OwnedValue::Bool(true));
    auto tab = [&] { PressTab(e); };
    tab();
    EXPECT_FALSE(c.Num(Slot(1, 0), "active") > 0.5);
    EXPECT_TRUE(c.Num(Slot(1, 1), "active") > 0.5) << "B's description";
    tab();
    EXPECT_TRUE(c.Num(R(c.At(c.Var(Slot(1, 5), "ds_list_ids"), 0)), "active") > 0.5) << "B's task";
    tab();
    ASSERT_TRUE(c.Exists(Slot(2, 0)));
    EXPECT_TRUE(c.Num(Slot(2, 0), "active") > 0.5) << "C's name";
    // B scrolled out above a short box (its widgets asleep), C in view:
    // Shift+Tab from C's name reaches B's last task row.
    const double itemH = c.Num(e, "item_height"), dB = R(c.At(c.Var(e, "dropdown"), 1));
    c.Set(e, "h", 60);
    c.Set(e, "draw_y_offset", -(itemH + itemH + dB) - 1);
    c.Set(e, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    c.Set(e, "draw_y_offset", -(itemH + itemH + R(c.At(c.Var(e, "dropdown"), 1))) - 1);
    c.Set(e, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_FALSE(c.Exists(Slot(1, 5))) << "B is out of view";
    ASSERT_TRUE(c.Exists(Slot(2, 0)));
    c.Set(Slot(2, 0), "active", OwnedValue::Bool(true));
    c.h.Push(sdltest::Key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    ASSERT_TRUE(c.h.StepFrames(1));
    tab();
    c.h.Push(sdltest::Key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_TRUE(c.Num(e, "shift_action") > 0.5);
    const double row = R(c.At(c.Var(Slot(1, 5), "ds_list_ids"), 0));
    EXPECT_EQ(c.Num(e, "active_instance"), row) << "B's task row, not its list";
}

// A drag exchange trades the two rows field by field and makes every item's
// widgets anew; the open panel travels with its item. The tasks typed since
// the editor opened, in the open item and in one put to sleep, survive that
// rebuild and those removals make, up to the commit.
TEST_F(CourseEditorPointer, AnExchangeTradesTheRowsAndRebuildsTheWidgetsKeepingTheTasks) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b1", "b2"}, {no, no}), Row("C", -1, {"c"}, {no})});
    Open(1);
    const double e = Editor();
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), itemW = c.Num(e, "item_width"), itemH = c.Num(e, "item_height");
    auto toggleFirst = [&] {
        PointerAtRoom(*this, x + itemW - itemH / 2, y + itemH / 2);
        Raise(e, 21);
        ASSERT_TRUE(c.h.StepFrames(2));
    };
    // A's task typed while it is open, then A put to sleep again; B's
    // first task typed in its open panel.
    toggleFirst();
    ASSERT_GT(R(c.At(c.Var(e, "dropdown"), 0)), 0);
    c.Set(R(c.At(c.Var(Slot(0, 5), "ds_list_ids"), 0)), "text", "a typed");
    ASSERT_TRUE(c.h.StepFrames(1));
    toggleFirst();
    ASSERT_EQ(R(c.At(c.Var(e, "dropdown"), 0)), 0);
    std::vector<double> a, b;
    for (int k = 0; k < 6; ++k) {
        a.push_back(Slot(0, k));
        b.push_back(Slot(1, k));
    }
    ASSERT_TRUE(c.Exists(b[0]));
    ASSERT_FALSE(c.Exists(a[0])) << "A is asleep";
    c.Set(R(c.At(c.Var(b[5], "ds_list_ids"), 0)), "text", "b1 typed");
    ASSERT_TRUE(c.h.StepFrames(1));
    // Drag B's header up onto A's.
    const double gestures = One("ob_gestures");
    c.Set(gestures, "start_pos_x", x + 20);
    c.Set(gestures, "start_pos_y", y + itemH + itemH / 2);
    Raise(e, 23);
    ASSERT_TRUE(c.Num(e, "dragging") > 0.5);
    PointerAtRoom(*this, x + 20, y + itemH / 2);
    Raise(e, 24);
    ASSERT_EQ(c.Num(e, "selected"), 0);
    EXPECT_EQ(c.At(Item(0), 0).Text(), "B");
    EXPECT_EQ(c.At(Item(1), 0).Text(), "A");
    EXPECT_EQ(c.At(Item(2), 0).Text(), "C");
    for (int k = 0; k < 6; ++k) {
        EXPECT_FALSE(c.Exists(b[k]) || c.Exists(a[k])) << "slot " << k << ": the old widgets are gone";
        EXPECT_NE(Slot(0, k), b[k]) << "slot " << k;
    }
    EXPECT_GT(R(c.At(c.Var(e, "dropdown"), 0)), 0) << "B's panel moved with it";
    EXPECT_EQ(R(c.At(c.Var(e, "dropdown"), 1)), 0);
    ASSERT_TRUE(c.h.StepFrames(1));
    Raise(e, 25);
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_EQ(c.Var(Slot(0, 0), "text_actual").Text(), "B");
    EXPECT_EQ(c.Num(Slot(0, 0), "y"), y + c.Num(e, "draw_y_offset") + itemH + 10) << "under its new header";
    const OwnedValue rows = c.Var(Slot(0, 5), "ds_list_ids");
    ASSERT_EQ(c.Length(rows), 2);
    EXPECT_EQ(c.Var(R(c.At(rows, 0)), "text").Text(), "b1 typed");
    EXPECT_EQ(Entries(c.At(Item(1), 10)), std::vector<std::string>{"a typed"});
    // Removing C rebuilds again: B's and A's tasks still stand.
    c.Set(e, "selected", 2);
    Raise(e, 12);
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_EQ(c.Length(c.Var(e, "list")), 2);
    EXPECT_EQ(c.Var(R(c.At(c.Var(Slot(0, 5), "ds_list_ids"), 0)), "text").Text(), "b1 typed");
    EXPECT_EQ(Entries(c.At(Item(1), 10)), std::vector<std::string>{"a typed"});
    // Removing B, before the asleep A: A's copy moves up with its row.
    c.Set(e, "selected", 0);
    Raise(e, 12);
    ASSERT_TRUE(c.h.StepFrames(1));
    ASSERT_EQ(c.Length(c.Var(e, "list")), 1);
    EXPECT_EQ(c.At(Item(0), 0).Text(), "A");
    Raise(e, 10);
    const OwnedValue saved = c.Var(course, "course_content");
    ASSERT_EQ(c.Length(saved), 1);
    EXPECT_EQ(Entries(c.At(c.At(saved, 0), 10)), std::vector<std::string>{"a typed"});
}

// A widget of a collapsed item woken on its own goes back to sleep with the
// next activation pass, its item's name asleep all along.
TEST_F(CourseEditorPointer, AWidgetOfACollapsedItemWokenAloneSleepsAgain) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b"}, {no})});
    Open();
    const double e = Editor();
    ASSERT_EQ(R(c.At(c.Var(e, "dropdown"), 0)), 0);
    ASSERT_FALSE(c.Exists(Slot(0, 0)));
    for (int k : {1, 5}) {
        c.h.CallBuiltin("instance_activate_object", {Slot(0, k)});
        ASSERT_TRUE(c.h.StepFrames(1));
        ASSERT_TRUE(c.Exists(Slot(0, k))) << "slot " << k;
        ASSERT_FALSE(c.Exists(Slot(0, 0)));
        c.Set(e, "update", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(1));
        EXPECT_FALSE(c.Exists(Slot(0, k))) << "slot " << k;
    }
}

// A collapsed item's stash comes from what its widgets held as they went to
// sleep, without waking them; an item woken and edited since is read from
// its widgets, also when something else (a window's page switch) put them
// back to sleep.
TEST_F(CourseEditorPointer, TheStashReadsAsleepItemsAsTheirWidgetsLeftThem) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", today + 3, {"b"}, {no})});
    Open(0);
    const double e = Editor();
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), itemW = c.Num(e, "item_width"), itemH = c.Num(e, "item_height");
    auto toggleFirst = [&] {
        PointerAtRoom(*this, x + itemW - itemH / 2, y + itemH / 2);
        Raise(e, 21);
        ASSERT_TRUE(c.h.StepFrames(2));
    };
    auto rename = [&](const char* name) {
        c.Set(Slot(0, 0), "text_actual", name);
        c.Set(Slot(0, 0), "change", OwnedValue::Bool(true));
        ASSERT_TRUE(c.h.StepFrames(1));
    };
    rename("A2");
    toggleFirst();  // collapsed: asleep with "A2"
    ASSERT_EQ(R(c.At(c.Var(e, "dropdown"), 0)), 0);
    ASSERT_FALSE(c.Exists(Slot(0, 0)));
    toggleFirst();  // woken
    ASSERT_TRUE(c.Exists(Slot(0, 0)));
    rename("A3");
    c.h.CallBuiltin("instance_deactivate_object", {Slot(0, 0)});
    SwitchTo(1);
    const OwnedValue stashed = c.Var(Persistent(), "course_content");
    ASSERT_EQ(c.Length(stashed), 2);
    EXPECT_EQ(c.At(c.At(stashed, 0), 0).Text(), "A3");
    EXPECT_EQ(c.At(c.At(stashed, 1), 0).Text(), "B");
    EXPECT_EQ(R(c.At(c.At(stashed, 1), 3)), today + 3);
    EXPECT_EQ(Entries(c.At(c.At(stashed, 1), 10)), std::vector<std::string>{"b"});
}

}  // namespace

namespace {

class CourseEditorPrediction : public ::testing::Test, protected EditorRun {};

// A manual course predicts the last day its plan reaches, as "Mon D, YYYY";
// an automatic one and an empty editor predict "".
TEST_F(CourseEditorPrediction, AManualCoursePredictsItsLastPlannedDay) {
    Start();
    MakeCourse();
    c.Set(course, "schedule_type", "manual");
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b"}, {no}), Row("C", -1, {"c"}, {no})});
    c.Set(holder, "earliest_course_date", today - 30);
    c.Set(holder, "latest_course_date", today + 90);
    c.Set(Persistent(), "list_of_courses_in_order", calendartest::ArrayOf({course}));
    Open(-1);
    const std::string text = c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text();
    ASSERT_FALSE(text.empty());
    const double end = c.Num(Persistent(), "course_end");
    EXPECT_GE(end, std::floor(today) - 10);
    const std::string expected = c.h.CallBuiltin("array_get", {c.h.Global("month_3"),
                                                               R(c.h.CallBuiltin("date_get_month", {end})) - 1})
                                     .Text() +
                                 " " + c.h.CallBuiltin("string", {c.h.CallBuiltin("date_get_day", {end})}).Text() + ", " +
                                 c.h.CallBuiltin("string", {c.h.CallBuiltin("date_get_year", {end})}).Text();
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(c.Num(Persistent(), "load_course_from_temporary") > 0.5) << "the editor was stashed first";
    EXPECT_EQ(c.Var(course, "schedule_type").Text(), "manual") << "nothing saved into the record";
    c.Set(Editor(), "schedule_type", "automatic");
    EXPECT_EQ(c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text(), "");
    c.Set(Editor(), "list", OwnedValue::Array({}));
    c.Set(Editor(), "schedule_type", "manual");
    EXPECT_EQ(c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text(), "");
}

// A course that gets no planned date (every weekday a day off) shows the
// last day it has; an entry of the side-panel order that is no live course
// record gives no prediction at all.
TEST_F(CourseEditorPrediction, NothingPlannedShowsTheEndItHasAndADeadRecordGivesNone) {
    Start();
    const double gone = c.Create("ob_course");
    c.Set(gone, "unique_id", "c0");
    MakeCourse();
    c.Set(course, "schedule_type", "manual");
    SetRows({Row("A", -1, {"a"}, {OwnedValue::Bool(false)}), Row("B", -1, {"b"}, {OwnedValue::Bool(false)})});
    c.Set(holder, "earliest_course_date", today - 30);
    c.Set(holder, "latest_course_date", today + 90);
    c.Set(Persistent(), "list_of_courses_in_order", calendartest::ArrayOf({course}));
    Open(-1);
    const auto text = [&](double date) {
        return c.h.CallBuiltin("array_get", {c.h.Global("month_3"), R(c.h.CallBuiltin("date_get_month", {date})) - 1})
                   .Text() +
               " " + c.h.CallBuiltin("string", {c.h.CallBuiltin("date_get_day", {date})}).Text() + ", " +
               c.h.CallBuiltin("string", {c.h.CallBuiltin("date_get_year", {date})}).Text();
    };
    const OwnedValue yes = OwnedValue::Bool(true);
    c.Set(Editor(), "course_weekdays", OwnedValue::Array({yes, yes, yes, yes, yes, yes, yes}));
    EXPECT_EQ(c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text(), text(today + 60));
    EXPECT_EQ(c.Num(Persistent(), "course_end"), today + 60);
    // With days to plan on, a destroyed record or a value that is no
    // instance among the listed courses: "".
    const OwnedValue no = OwnedValue::Bool(false);
    c.Set(Editor(), "course_weekdays", OwnedValue::Array({no, no, no, no, no, no, no}));
    ASSERT_FALSE(c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text().empty());
    c.h.CallBuiltin("instance_destroy", {gone});
    for (const OwnedValue& stray : {OwnedValue(gone), OwnedValue(987654.0)}) {
        c.Set(Persistent(), "list_of_courses_in_order", calendartest::ArrayOf({stray, course}));
        EXPECT_EQ(c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text(), "") << R(stray);
    }
}

// The prediction plans copies: the other courses' records keep the plan
// they had, so an edit given up (Cancel) leaves no trace in what the views
// show of them before the next scheduler run.
TEST_F(CourseEditorPrediction, TheOtherCoursesKeepTheirStoredPlans) {
    Start();
    const double other = c.Create("ob_course");
    c.Set(other, "unique_id", "c0");
    c.Set(other, "course_name", "Art");
    c.Set(other, "course_start", today - 10);
    c.Set(other, "course_end", today + 60);
    c.Set(other, "schedule_type", "manual");
    c.Set(other, "course_content", calendartest::ArrayOf({Row("P", -1, {"p"}, {OwnedValue::Bool(false)})}));
    c.Set(other, "course_ai_dates", OwnedValue::Array({12345}));
    MakeCourse();
    c.Set(course, "schedule_type", "manual");
    SetRows({Row("A", -1, {"a"}, {OwnedValue::Bool(false)}), Row("B", -1, {"b"}, {OwnedValue::Bool(false)})});
    c.Set(holder, "earliest_course_date", today - 30);
    c.Set(holder, "latest_course_date", today + 90);
    c.Set(Persistent(), "list_of_courses_in_order", calendartest::ArrayOf({other, course}));
    Open(-1);
    c.Set(other, "course_ai_dates", OwnedValue::Array({12345}));
    ASSERT_FALSE(c.h.CallScript("sc_get_manual_end_date_text_for_ce").Text().empty());
    const OwnedValue kept = c.Var(other, "course_ai_dates");
    ASSERT_EQ(c.Length(kept), 1);
    EXPECT_EQ(R(c.At(kept, 0)), 12345);
}

// In the course editor room the copy being edited counts for the planning
// range before the records: its earlier start opens the range, and it adds
// its week of slack.
TEST_F(CourseEditorPrediction, TheEditedCopyCountsFirstForThePlanningRange) {
    Start();
    MakeCourse();
    SetRows({Row("A", -1, {"a"}, {OwnedValue::Bool(false)})});
    c.Set(Persistent(), "list_of_courses_in_order", calendartest::ArrayOf({course}));
    Open(-1);
    const double day = today;
    c.Set(Persistent(), "course_start", day - 40);
    c.Set(Persistent(), "course_end", day + 50);
    c.Set(Persistent(), "schedule_type", "automatic");
    c.Set(Persistent(), "course_content", OwnedValue::Array({}));
    c.h.CallScript("sc_ai_change", {OwnedValue::Bool(true), OwnedValue::Bool(false)});
    EXPECT_EQ(c.Num(holder, "earliest_course_date"), day - 40);
    // The record's end, with a week for each of the two and one more.
    EXPECT_EQ(c.Num(holder, "latest_course_date"), day + 60 + 21);
}
}  // namespace

namespace {

// The child: commits an editor of 40 items for ever; tells the parent its
// save area after the first commit.
[[noreturn]] void CommitForever(int pipeOut) {
    EditorRun r;
    r.Start();
    r.MakeCourse();
    std::vector<OwnedValue> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(r.Row(("Item " + std::to_string(i)).c_str(), -1, {"t"}, {OwnedValue::Bool(false)}));
    r.SetRows(rows);
    r.Open(-1);
    bool sent = false;
    for (;;) {
        r.Raise(r.Editor(), 10);
        if (!sent) {
            const std::string save = r.c.h.SaveArea() + "\n";
            if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
            close(pipeOut);
            sent = true;
        }
    }
}

// Killed while the commit saves: the course file is the old or the new one,
// whole, every row of 14 fields.
TEST(CourseEditorKill, ACommitCutShortLeavesAWholeCourseFile) {
    for (const useconds_t delay : {100000u, 400000u, 900000u}) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(CommitForever, delay, &save));
        const tavrin::CourseRead read = tavrin::ReadCourse(calendartest::ReadFile(save + "alice/c1.course"));
        ASSERT_TRUE(read.isObject) << delay;
        ASSERT_TRUE(read.content.has_value());
        ASSERT_EQ(read.content->rows.size(), 40u);
        for (const auto& row : read.content->rows) EXPECT_EQ(row.size(), 14u);
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace

namespace {

class CourseEditorPicture : public ::testing::Test, protected EditorRun {};

// On the screen: an expanded header in the lightened accent, a collapsed
// one in the palette's highlight.
TEST_F(CourseEditorPicture, HeadersTakeTheirStateColours) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b"}, {no})});
    Open(0);
    const double e = Editor();
    PointerAt(1, 1);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), itemH = c.Num(e, "item_height");
    const double accent = c.Global("accent"), primary = c.Global("primary"), alpha = c.Global("alpha_highlight");
    const double open = R(c.h.CallBuiltin("merge_color", {accent, 0xFFFFFF, 0.25}));
    const double closed = R(c.h.CallBuiltin("merge_color", {primary, accent, alpha}));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "open", int(x + 2), int(y + 2)), apptest::RgbText(open));
    const double bTop = y + itemH + R(c.At(c.Var(e, "dropdown"), 0));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "closed", int(x + 2), int(bTop + 2)), apptest::RgbText(closed));
}

}  // namespace

namespace {

class CourseEditorSmartText : public ::testing::Test, protected EditorRun {};

// A task holding a code shows the code's box over the task row: the editor
// puts the smart-text objects' surfaces into its own.
TEST_F(CourseEditorSmartText, ATasksCodeBoxShowsInTheEditor) {
    Start();
    MakeCourse();
    SetRows({Row("A", -1, {"Read <basic,1,n,1>"}, {OwnedValue::Bool(false)})});
    Open(0);
    PointerAt(1, 1);
    ASSERT_TRUE(c.h.StepFrames(3));
    const double st = One("ob_smart_text");
    ASSERT_GE(st, 0);
    const double x = c.Num(st, "x"), y = c.Num(st, "y");
    const double e = Editor();
    ASSERT_GE(x, c.Num(e, "x"));
    ASSERT_LE(y + c.Num(st, "h"), c.Num(e, "y") + c.Num(e, "h"));
    EXPECT_EQ(apptest::SurfacePixel(c.h, "smart", int(x + 2), int(y + 3)), apptest::RgbText(c.Global("accent")));
}

// The editor's picture and pointer with real SDL events: the pointer and the
// left button at room pixels, scaled to the window.
struct ScreenRun : EditorRun {
    std::pair<int, int> Window(double x, double y) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        return {int(std::lround(x * ww / double(rooms::Run_Room->m_width))),
                int(std::lround(y * wh / double(rooms::Run_Room->m_height)))};
    }
    void MoveTo(double x, double y, int frames = 1) {
        const auto [wx, wy] = Window(x, y);
        c.h.Push(apptest::MotionEvent(wx, wy));
        ASSERT_TRUE(c.h.StepFrames(frames));
    }
    void Button(double x, double y, bool down) {
        const auto [wx, wy] = Window(x, y);
        c.h.Push(apptest::MotionEvent(wx, wy));
        c.h.Push(apptest::LeftButtonEvent(wx, wy, down));
        ASSERT_TRUE(c.h.StepFrames(2));
    }
    void ClickAt(double x, double y) {
        Button(x, y, true);
        Button(x, y, false);
    }
    // The RRGGBB texts of the given surface pixels, from one screenshot.
    std::vector<std::string> Pixels(const std::string& stem, const std::vector<std::pair<double, double>>& at) {
        std::vector<std::string> args;
        for (const auto& [x, y] : at) {
            args.push_back(std::to_string(int(std::floor(x))));
            args.push_back(std::to_string(int(std::floor(y))));
        }
        const std::string out = apptest::SurfacePython(
            c.h, stem,
            "a = sys.argv[2:]\n"
            "for i in range(0, len(a), 2):\n"
            "  print('%02X%02X%02X' % img.getpixel((int(a[i]), int(a[i+1]))))\n",
            args);
        std::vector<std::string> lines;
        std::stringstream s(out);
        for (std::string l; std::getline(s, l);) lines.push_back(l);
        return lines;
    }
    double Colour(const char* fn, const std::vector<OwnedValue>& args) { return R(c.h.CallBuiltin(fn, args)); }
    double TextColour(double background) { return R(c.h.CallScript("sc_text_color", {background})); }
    double E() { return c.Global("event_height_max"); }
};

// Channel distance of two RRGGBB texts.
int Distance(const std::string& a, const std::string& b) {
    if (a.size() != 6 || b.size() != 6) return 1000;
    int d = 0;
    for (int k = 0; k < 6; k += 2)
        d = std::max(d, std::abs(std::stoi(a.substr(k, 2), nullptr, 16) - std::stoi(b.substr(k, 2), nullptr, 16)));
    return d;
}

// `top` (0xBBGGRR) drawn at alpha 0.4 into the editor's opaque surface of
// colour `under`, and the surface then shown over the same colour, as
// RRGGBB: the draw blends the surface's own alpha down to 0.76 as well, so
// the ghost shows at 0.4 x 0.76 on the screen.
std::string OverAt40(double top, double under) {
    const int t = int(top), u = int(under);
    const double a = 0.4, surfaceAlpha = a * a + (1 - a);
    int out = 0;
    for (int shift : {0, 8, 16}) {
        const double tc = (t >> shift) & 0xFF, uc = (u >> shift) & 0xFF;
        const double inSurface = a * tc + (1 - a) * uc;
        out |= int(std::lround(surfaceAlpha * inSurface + (1 - surfaceAlpha) * uc)) << shift;
    }
    return apptest::RgbText(out);
}

class CourseEditorScreen : public ::testing::Test, protected ScreenRun {};

// The expand triangles where the header formula puts them: a collapsed
// item's points down, an expanded one's up, each in its title colour on its
// header fill.
TEST_F(CourseEditorScreen, ExpandTrianglesPointByTheItemsState) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b"}, {no})});
    Open(0);
    PointerAt(1, 1);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double e = Editor();
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), itemW = c.Num(e, "item_width"), itemH = c.Num(e, "item_height");
    const double g = E() / 4, cx = x + itemW - itemH / 2;
    const double accent = c.Global("accent"), primary = c.Global("primary"), alpha = c.Global("alpha_highlight");
    const double closedFill = Colour("merge_color", {primary, accent, alpha});
    const double openFill = R(c.At(c.Var(e, "dropdown"), 0)) > 0 && c.Num(e, "selected") == 0
                                ? accent
                                : Colour("merge_color", {accent, 0xFFFFFF, 0.25});
    struct Case {
        double top;  // the header's top in room pixels
        bool open;
        double fill, ink;
    };
    const Case cases[] = {
        {y, true, openFill, TextColour(accent)},
        {y + itemH + R(c.At(c.Var(e, "dropdown"), 0)), false, closedFill, TextColour(closedFill)},
    };
    std::vector<std::pair<double, double>> at;
    for (const Case& k : cases) {
        const double cy = k.top + itemH / 2;
        // The wide end of the triangle, then the same x at its point's end.
        const double wide = k.open ? cy + g - 2 : cy - g + 2, narrow = k.open ? cy - g + 2 : cy + g - 2;
        at.push_back({cx - g / 2, wide});
        at.push_back({cx - g / 2, narrow});
        at.push_back({cx, cy});
    }
    const std::vector<std::string> got = Pixels("triangles", at);
    ASSERT_EQ(got.size(), at.size()) << (got.empty() ? "" : got[0]);
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(got[3 * k], apptest::RgbText(cases[k].ink)) << "wide end, item " << k;
        EXPECT_EQ(got[3 * k + 1], apptest::RgbText(cases[k].fill)) << "beside the point, item " << k;
        EXPECT_EQ(got[3 * k + 2], apptest::RgbText(cases[k].ink)) << "centre, item " << k;
    }
}

// Held after a real press and moves: the dragged item's place is an empty
// slot, the ghost is the accent at 0.4 over it and sticks at the editor's
// bottom when the pointer goes below; the release keeps the order, which the
// commit writes to the course file.
TEST_F(CourseEditorScreen, ADragByThePointerShowsItsGhostAndReorders) {
    Start();
    MakeCourse();
    const OwnedValue no = OwnedValue::Bool(false);
    SetRows({Row("A", -1, {"a"}, {no}), Row("B", -1, {"b"}, {no}), Row("C", -1, {"c"}, {no})});
    Open(-1);
    const double e = Editor();
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), h = c.Num(e, "h"), itemW = c.Num(e, "item_width"),
                 itemH = c.Num(e, "item_height");
    const double primary = c.Global("primary");
    const double ghost = R(c.h.CallScript("sc_color_selected", {c.Global("accent")}));
    const double px = x + itemW * 0.75, py = y + itemH / 2;
    Button(px, py, true);
    MoveTo(px, py + 7, 2);
    ASSERT_TRUE(c.Num(e, "dragging") > 0.5) << "a move past the drag distance starts the drag";
    EXPECT_EQ(c.At(Item(0), 0).Text(), "A");
    // Into B's place, 3 pixels below its header top: A trades with B.
    MoveTo(px, py + itemH + 3, 2);
    EXPECT_EQ(c.At(Item(1), 0).Text(), "A");
    EXPECT_EQ(c.At(Item(0), 0).Text(), "B");
    EXPECT_EQ(c.Num(e, "selected"), 1);
    // The ghost's top is y + itemH + 3; the slot's background under it.
    const double ghostTop = y + itemH + 3;
    std::vector<std::string> got = Pixels("ghost", {{x + itemW * 0.75, ghostTop + 2}, {x + itemW * 0.75, ghostTop - 6}});
    ASSERT_EQ(got.size(), 2u) << (got.empty() ? "" : got[0]);
    EXPECT_LE(Distance(got[0], OverAt40(ghost, primary)), 3) << got[0];
    EXPECT_EQ(got[1], apptest::RgbText(Colour("merge_color", {primary, c.Global("accent"), c.Global("alpha_highlight")})))
        << "B, above the ghost, is not under it";
    // Far below the editor: the ghost stops at its bottom edge, no exchange.
    MoveTo(px, y + h + 40, 2);
    EXPECT_EQ(c.At(Item(1), 0).Text(), "A");
    got = Pixels("ghost_low", {{x + itemW * 0.75, y + h - itemH + 2}, {x + itemW * 0.75, y + h - itemH - 3}});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_LE(Distance(got[0], OverAt40(ghost, primary)), 3) << got[0];
    EXPECT_EQ(got[1], apptest::RgbText(primary)) << "the empty list area above the ghost";
    // Down into C's place and release.
    MoveTo(px, py + 2 * itemH, 2);
    Button(px, py + 2 * itemH, false);
    EXPECT_FALSE(c.Num(e, "dragging") > 0.5);
    EXPECT_EQ(c.Num(e, "selected"), 2);
    Raise(e, 10);
    EXPECT_EQ(PythonRows("alice/c1.course", "0"), "14 B\n14 C\n14 A\n");
}

// An empty course shows only its hint, naming the lower-cased course term,
// centred in the editor and wrapped at its width less 10.
TEST_F(CourseEditorScreen, AnEmptyListShowsItsHintCentred) {
    Start();
    MakeCourse();
    SetRows({});
    Open(-1);
    PointerAt(1, 1);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double e = Editor();
    const double x = c.Num(e, "x"), y = c.Num(e, "y"), w = c.Num(e, "w"), h = c.Num(e, "h");
    const std::string term = c.h.CallBuiltin("string_lower", {c.h.Global("terminology_course")}).Text();
    const std::string hint = "Get started by adding assignments to your " + term +
                             " manually below or use the Generate/Import tabs in the top right to auto generate your " +
                             term;
    const double tw = Colour("string_width_ext", {hint, -1, w - 10}), th = Colour("string_height_ext", {hint, -1, w - 10});
    ASSERT_GT(th, E()) << "the hint wraps";
    // The box of the pixels that are not the background, inside the frame.
    const std::string box = apptest::SurfacePython(
        c.h, "hint",
        "x0,y0,x1,y1,bg=int(sys.argv[2]),int(sys.argv[3]),int(sys.argv[4]),int(sys.argv[5]),sys.argv[6]\n"
        "px=img.load()\n"
        "xs=[];ys=[]\n"
        "for yy in range(y0+3,y1-3):\n"
        "  for xx in range(x0+3,x1-3):\n"
        "    if '%02X%02X%02X' % px[xx,yy] != bg: xs.append(xx); ys.append(yy)\n"
        "print(min(xs),min(ys),max(xs),max(ys)) if xs else print('none')\n",
        {std::to_string(int(x)), std::to_string(int(y)), std::to_string(int(x + w)), std::to_string(int(y + h)),
         apptest::RgbText(c.Global("primary"))});
    std::stringstream s(box);
    double l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(s >> l >> t >> r >> b) << box;
    const double cx = x + std::floor(w / 2), cy = y + std::floor(h / 2);
    EXPECT_NEAR((l + r) / 2, cx, 4) << box;
    EXPECT_NEAR((t + b) / 2, cy, E() / 2) << box;
    EXPECT_LE(r - l, tw + 2) << box;
    EXPECT_GE(r - l, tw * 0.8) << box;
    EXPECT_LE(b - t, th + 2) << box;
    EXPECT_GE(b - t, th - E()) << box;
}

}  // namespace

namespace {

class ChoreEditorScreen : public ::testing::Test, protected ScreenRun {
protected:
    double Centre(double id, const char* at, const char* size) { return c.Num(id, at) + c.Num(id, size) / 2; }
    void ClickWidget(double id) { ClickAt(Centre(id, "x", "w"), Centre(id, "y", "h")); }
    // The chore editor room on one chore, "Bins", nobody assigned, before
    // school, daily.
    void OpenBins() {
        const double chores = One("ob_chores") >= 0 ? One("ob_chores") : c.Create("ob_chores");
        const OwnedValue week = OwnedValue::Array({true, true, true, true, true, true, true});
        c.Set(chores, "chore_content",
              calendartest::ArrayOf({OwnedValue::Array({"Bins", 5, OwnedValue::Array({}), false, today, -1, "before",
                                                        540, "daily", week, OwnedValue::Array({}), OwnedValue::Array({})})}));
        c.h.CallScript("sc_goto_room_overlay", {c.Object("rm_chore_editor")});
        for (int i = 0; i < 10 && !(c.h.RoomName() == "rm_chore_editor" && Editor() >= 0); ++i) c.h.StepFrames(1);
        ASSERT_GE(Editor(), 0);
    }
};

// Recorded clicks on an expanded chore: "Custom" brings the time picker,
// whose dial takes 3, 15 and PM; "Monthly" brings the day grid, where the
// 1st and the 15th are ticked. The commit writes both to chores.info.
TEST_F(ChoreEditorScreen, ACustomTimeAndMonthlyDaysByThePointer) {
    Start();
    ASSERT_NO_FATAL_FAILURE(OpenBins());
    ASSERT_TRUE(c.h.StepFrames(2));
    ASSERT_GT(R(c.At(c.Var(Editor(), "dropdown"), 0)), 0) << "the only chore opens expanded";
    ClickWidget(Slot(0, 8));
    EXPECT_EQ(c.At(Item(0), 6).Text(), "custom");
    const double picker = Slot(0, 9);
    ASSERT_TRUE(c.Exists(picker));
    EXPECT_EQ(c.Num(picker, "object_index"), c.Object("ob_time_picker"));
    // Open the dial on the text row, then 3 o'clock (right of the centre)
    // for the hour and again for 15 minutes, then PM.
    ClickAt(c.Num(picker, "x") + c.Num(picker, "w_min") / 2, c.Num(picker, "y") + c.Num(picker, "h_min") / 2);
    ASSERT_EQ(c.Num(picker, "mode"), 1);
    auto dial = [&] {
        return tavrin::pickers::DialLayoutFor(c.Num(picker, "x"), c.Num(picker, "y"), c.Num(picker, "w_min"),
                                              c.Num(picker, "h_min"), c.Num(picker, "h_gap"), c.Num(picker, "w"),
                                              c.Num(picker, "h"));
    };
    tavrin::pickers::DialLayout l = dial();
    ClickAt(l.cx + l.w * 0.3, l.cy);
    EXPECT_EQ(c.Num(picker, "hour"), 3);
    ASSERT_EQ(c.Num(picker, "mode"), 2);
    l = dial();
    ClickAt(l.cx + l.w * 0.3, l.cy);
    EXPECT_EQ(c.Num(picker, "minute"), 15);
    l = dial();
    ClickAt(l.cx + 20, l.y0 + 10);
    EXPECT_EQ(c.Num(picker, "pm"), 1);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(R(c.At(Item(0), 7)), 15 * 60 + 15);
    // Monthly: the grid, then the days of index 0 and 14.
    ClickWidget(Slot(0, 11));
    EXPECT_EQ(c.At(Item(0), 8).Text(), "monthly");
    const double grid = Slot(0, 12);
    ASSERT_EQ(c.Num(grid, "object_index"), c.Object("ob_month_day_picker"));
    for (const int day : {0, 14}) {
        const tavrin::pickers::Cell cell =
            tavrin::pickers::MonthDayCell(day, c.Num(grid, "x"), c.Num(grid, "y"), c.Num(grid, "w"), c.Num(grid, "h"));
        ClickAt(cell.left + cell.width / 2, cell.top + cell.height / 2);
    }
    ASSERT_TRUE(c.h.StepFrames(2));
    const OwnedValue days = c.At(Item(0), 10);
    ASSERT_EQ(c.Length(days), 2);
    EXPECT_EQ(R(c.At(days, 0)), 0);
    EXPECT_EQ(R(c.At(days, 1)), 14);
    Raise(Editor(), 10);
    EXPECT_EQ(PythonRows("alice/chores.info", "0,6,7,8"), "12 Bins custom 915.0 monthly\n");
}

}  // namespace

namespace {

// A chore nobody is assigned to tints the column of "Assign to:" red;
// ticking the student's box by the pointer assigns them and takes the tint
// away at the next redraw.
TEST_F(ChoreEditorScreen, NobodyAssignedTintsTheLabelColumnUntilAStudentIsTicked) {
    Start();
    const double s = c.Create("ob_student");
    c.Set(s, "username", "ben");
    c.Set(s, "name", "ben");
    ASSERT_NO_FATAL_FAILURE(OpenBins());
    PointerAt(1, 1);
    ASSERT_TRUE(c.h.StepFrames(2));
    const double e = Editor();
    const double box = R(c.At(c.At(c.At(c.Var(e, "list_of_objects"), 0), 2), 0));
    ASSERT_TRUE(c.Exists(box));
    const double x = c.Num(e, "x");
    const double primary = c.Global("primary");
    const double tint = Colour("merge_color", {primary, 0x0000FF, c.Global("alpha_highlight")});
    const std::pair<double, double> spot{x + 2, c.Num(box, "y") + 2};
    EXPECT_EQ(Pixels("tinted", {spot}), std::vector<std::string>{apptest::RgbText(tint)});
    ClickWidget(box);
    ASSERT_TRUE(c.Num(box, "value") > 0.5);
    ASSERT_TRUE(c.h.StepFrames(2));
    EXPECT_EQ(c.At(c.At(Item(0), 2), 0).Text(), "ben");
    EXPECT_EQ(Pixels("cleared", {spot}), std::vector<std::string>{apptest::RgbText(primary)});
}

}  // namespace

namespace {

// At 1280x800 and font size 13 the time-of-day buttons made two rows wider
// than their labels run past the chore editor's box: the row gives them a
// smaller padding, so "Custom" shows whole, its right border inside the
// box, and the three still share their borders.
TEST_F(ChoreEditorScreen, TheTimeOfDayButtonsFitTheBoxAndShowCustomWhole) {
    Start();
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
    ASSERT_TRUE(c.h.StepFrames(3));
    ASSERT_EQ(c.Global("font_size"), 13);
    ASSERT_NO_FATAL_FAILURE(OpenBins());
    PointerAt(1, 1);
    ASSERT_TRUE(c.h.StepFrames(3));
    const double e = Editor();
    const double before = Slot(0, 6), after = Slot(0, 7), custom = Slot(0, 8);
    EXPECT_EQ(c.Num(after, "x"), c.Num(before, "x") + c.Num(before, "w") - 1);
    EXPECT_EQ(c.Num(custom, "x"), c.Num(after, "x") + c.Num(after, "w") - 1);
    const double right = c.Num(custom, "x") + c.Num(custom, "w");
    EXPECT_LE(right, c.Num(e, "x") + c.Num(e, "w") - 5);
    c.h.CallBuiltin("draw_set_font", {c.h.Global("font_button")});
    const double label = Colour("string_width", {"Custom"});
    c.h.CallBuiltin("draw_set_font", {c.h.Global("font_main")});
    // Along the button's middle row its right border (its outline's right
    // column, 3 pixels in from its edge) in the accent colour;
    // over its inside, the extent of the pixels that are neither its face
    // nor its border: the label.
    const int x0 = int(c.Num(custom, "x")), y0 = int(c.Num(custom, "y")), w = int(c.Num(custom, "w")),
              h = int(c.Num(custom, "h"));
    const std::string out = apptest::SurfacePython(
        c.h, "custom",
        "x0, y0, w, h = map(int, sys.argv[2:6])\n"
        "face, border = sys.argv[6], sys.argv[7]\n"
        "at = lambda x, y: '%02X%02X%02X' % img.getpixel((x, y))\n"
        "print(at(x0 + w - 3, y0 + h // 2))\n"
        "xs = [x for x in range(x0 + 2, x0 + w - 2) for y in range(y0 + 2, y0 + h - 2) if at(x, y) not in (face, border)]\n"
        "print(max(xs) - min(xs) + 1 if xs else 0)\n",
        {std::to_string(x0), std::to_string(y0), std::to_string(w), std::to_string(h),
         apptest::RgbText(c.Global("primary")), apptest::RgbText(c.Global("accent"))});
    std::istringstream lines(out);
    std::string border;
    double drawn = 0;
    lines >> border >> drawn;
    EXPECT_EQ(border, apptest::RgbText(c.Global("accent"))) << out;
    EXPECT_GE(drawn, label - 3) << out;
    EXPECT_LE(drawn, label + 1) << out;
}

}  // namespace
