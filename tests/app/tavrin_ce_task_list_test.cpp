// The course editor's task list of one item in the running program: its
// rows and height, adds and removes by real presses with the ticked flags
// following their tasks, smart-text codes kept through edits, wrapping, and
// icons of a list scrolled out of its owner's box; and its geometry and
// marker-to-code routine as plain functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/course_editor/task_list.h"
#include "tests/app/calendar_run.h"
#include "tests/app/ds_list_text.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;
using tavrin::course_editor::Box;
using tavrin::course_editor::LayTaskRows;

TEST(TaskListGeometry, RowsIconsAndHeightFollowTheWrappedLines) {
    const double eh = 20;
    // One single-line task: the editor's default height 1.5 EH + 15.
    auto one = LayTaskRows(100, 50, 300, eh, {1});
    EXPECT_EQ(one.h, 1.5 * eh + 15);
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(one.rows[0].field.x, 100 + eh + 5);
    EXPECT_EQ(one.rows[0].field.y, 50 + eh / 2 + 5);
    EXPECT_EQ(one.rows[0].field.w, 300 - eh - 5);
    EXPECT_EQ(one.topAdd.x, 100 + 300 + 5);
    EXPECT_EQ(one.topAdd.y, 50);
    // A three-line row pushes the next row, its add icon and h down.
    auto three = LayTaskRows(0, 0, 300, eh, {3, 1});
    EXPECT_EQ(three.rows[0].field.h, 3 * eh);
    EXPECT_EQ(three.rows[1].field.y, eh / 2 + 5 + 3 * eh + 10);
    EXPECT_EQ(three.rows[0].addBelow.y, eh / 2 + 5 + 3 * eh - eh / 2 + 5);
    EXPECT_EQ(three.rows[1].remove.y, three.rows[1].field.y);
    EXPECT_EQ(three.h, eh / 2 + 5 + 3 * eh + 10 + eh + 10);
    // No rows: one row height.
    EXPECT_EQ(LayTaskRows(0, 0, 300, eh, {}).h, eh);
    // Inclusive at both ends.
    const Box b{10, 10, 20, 20};
    EXPECT_TRUE(InBox(b, 10, 30));
    EXPECT_TRUE(InBox(b, 30, 10));
    EXPECT_FALSE(InBox(b, 30.5, 10));
}

TEST(TaskListMarkers, EveryMarkerTurnsBackIntoItsCode) {
    using tavrin::course_editor::CodesOfMarkers;
    EXPECT_EQ(CodesOfMarkers("Read  SmCoDe[001]  and  SmCoDe[001] ", {{" SmCoDe[001] ", "<range,1,10>"}}),
              "Read <range,1,10> and <range,1,10>");
    // A code that holds its own marker's text is not replaced again.
    EXPECT_EQ(CodesOfMarkers("[m]", {{"[m]", "<[m]>"}}), "<[m]>");
    EXPECT_EQ(CodesOfMarkers("plain", {{"", "x"}}), "plain");
}

struct TaskListRun : calendartest::ViewRun {
    double eh = 0;

    std::string ListText(const std::vector<OwnedValue>& entries) { return apptest::ListText(c.h, entries); }
    std::vector<std::string> Entries(const std::string& text) { return apptest::ListEntries(c.h, text); }
    std::vector<std::string> Tasks(double list) {
        Raise(list, 12);
        return Entries(c.Var(list, "ds_list_string").Text());
    }
    std::vector<std::string> Ticks(double list) { return Entries(c.Var(list, "ds_progress_string").Text()); }
    std::vector<double> Rows(double list) {
        const OwnedValue a = c.Var(list, "ds_list_ids");
        std::vector<double> out;
        for (int i = 0; i < c.Length(a); ++i) out.push_back(R(c.At(a, i)));
        return out;
    }
    void Enter() {
        Begin();
        c.h.CallBuiltin("room_goto", {c.Object("rm_month")});
        ASSERT_TRUE(c.h.StepFrames(2));
        eh = c.Global("event_height_max");
    }
    double Make(const std::vector<OwnedValue>& tasks, const std::vector<OwnedValue>& ticks, double w = 400) {
        const double list = c.Create("ob_ce_list_of_tasks");
        c.Set(list, "x", 100);
        c.Set(list, "y", 100);
        c.Set(list, "w", w);
        c.Set(list, "ds_list_string", ListText(tasks));
        c.Set(list, "ds_progress_string", ListText(ticks));
        Raise(list, 11);
        return list;
    }
    void Click(double x, double y) {
        PointerAt(x, y);
        c.h.Push(apptest::LeftButtonEvent(int(x), int(y), true));
        ASSERT_TRUE(c.h.StepFrames(1));
        c.h.Push(apptest::LeftButtonEvent(int(x), int(y), false));
        ASSERT_TRUE(c.h.StepFrames(1));
    }
    // The centre of an icon: the remove icon of row i, the add icon below
    // row i, or (i = -1) the top add icon.
    void ClickRemove(double list, int i) {
        const double row = Rows(list).at(size_t(i));
        Click(c.Num(list, "x") + eh / 2, c.Num(row, "y") + eh / 2);
    }
    void ClickAdd(double list, int i) {
        const double x = c.Num(list, "x") + c.Num(list, "w") + 5 + eh / 2;
        if (i < 0) return Click(x, c.Num(list, "y") + eh / 2);
        const double row = Rows(list).at(size_t(i));
        Click(x, c.Num(row, "y") + c.Num(row, "h") - eh / 2 + 5 + eh / 2);
    }
};

class CeTaskList : public ::testing::Test, protected TaskListRun {};

TEST_F(CeTaskList, ANewListShowsOneEmptyTaskRow) {
    Enter();
    const double list = c.Create("ob_ce_list_of_tasks");
    EXPECT_EQ(c.Num(list, "w"), 100 + 2 * eh);
    Raise(list, 11);
    const std::vector<double> rows = Rows(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(c.Var(rows[0], "text_initial").Text(), "Task");
    EXPECT_EQ(c.Var(rows[0], "text").Text(), "");
    EXPECT_EQ(c.Num(list, "h"), 1.5 * eh + 15);
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{""}));
    EXPECT_EQ(Ticks(list), (std::vector<std::string>{"0"}));
    // Destroying the list destroys its rows.
    c.h.CallBuiltin("instance_destroy", {list});
    ASSERT_TRUE(c.h.StepFrames(1));
    EXPECT_FALSE(c.Exists(rows[0]));
}

// Adds and removes by presses: the flags follow their tasks, the new row
// takes the focus, a removed row takes its flag, the last row is emptied.
TEST_F(CeTaskList, AddAndRemoveIconsKeepEachFlagWithItsTask) {
    Enter();
    const OwnedValue yes = OwnedValue::Bool(true), no = OwnedValue::Bool(false);
    const double list = Make({"a", "b", "c"}, {yes, no, yes});
    ClickAdd(list, -1);
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"", "a", "b", "c"}));
    EXPECT_EQ(Ticks(list), (std::vector<std::string>{"0", "1", "0", "1"}));
    EXPECT_TRUE(c.Num(Rows(list).at(0), "active") > 0.5) << "the new first row has the focus";
    ClickAdd(list, 1);  // after "a"
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"", "a", "", "b", "c"}));
    EXPECT_EQ(Ticks(list), (std::vector<std::string>{"0", "1", "0", "0", "1"}));
    EXPECT_TRUE(c.Num(Rows(list).at(2), "active") > 0.5);
    EXPECT_EQ(c.Num(list, "activate_index"), -1);
    // Typed text survives a rebuild: it is collected first.
    c.Set(Rows(list).at(0), "text", "typed");
    ClickRemove(list, 1);  // "a", ticked
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"typed", "", "b", "c"}));
    EXPECT_EQ(Ticks(list), (std::vector<std::string>{"0", "0", "0", "1"}));
    for (double row : Rows(list)) EXPECT_FALSE(c.Num(row, "active") > 0.5) << "a remove focuses nothing";
    for (int k = 0; k < 3; ++k) ClickRemove(list, 0);
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Ticks(list), (std::vector<std::string>{"1"}));
    const double last = Rows(list).at(0);
    ClickRemove(list, 0);
    EXPECT_EQ(Rows(list), (std::vector<double>{last})) << "the only row stays";
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{""}));
    EXPECT_EQ(Ticks(list), (std::vector<std::string>{"0"}));
    // A press beside the icons does nothing.
    Click(c.Num(list, "x") + eh + 30, c.Num(list, "y") + 2);
    EXPECT_EQ(Rows(list), (std::vector<double>{last}));
}

// A code is a marker in its field and a code in the list text, through
// edits of other rows; a three-line row is 3 EH high and pushes the rest.
TEST_F(CeTaskList, CodesSurviveEditsAndWrappedRowsPushTheRestDown) {
    Enter();
    const double list = Make({"Read <range,1,10>", "b"}, {OwnedValue::Bool(false), OwnedValue::Bool(false)});
    EXPECT_NE(c.Var(Rows(list).at(0), "text").Text().find("SmCoDe["), std::string::npos);
    EXPECT_EQ(Tasks(list).at(0), "Read <range,1,10>");
    ClickAdd(list, -1);
    ClickRemove(list, 2);
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"", "Read <range,1,10>"}));
    EXPECT_NE(c.Var(Rows(list).at(1), "text").Text().find("SmCoDe["), std::string::npos);

    const double h0 = c.Num(list, "h");
    c.Set(list, "change", OwnedValue::Bool(false));
    std::string longText;
    while (true) {
        longText += "word ";
        c.Set(Rows(list).at(0), "text", longText);
        Raise(list, 10);
        if (c.Num(Rows(list).at(0), "h") >= 3 * eh) break;
    }
    EXPECT_EQ(c.Num(Rows(list).at(0), "h"), 3 * eh);
    EXPECT_EQ(c.Num(Rows(list).at(1), "y"), c.Num(list, "y") + eh / 2 + 5 + 3 * eh + 10);
    EXPECT_EQ(c.Num(list, "h"), h0 + 2 * eh);
    EXPECT_TRUE(c.Num(list, "change") > 0.5);
}

// Every layout places, wraps and redraws every row, also when nothing but
// the list's place changed.
TEST_F(CeTaskList, EveryLayoutWrapsAndRedrawsEachRow) {
    Enter();
    const double list = Make({"a", "b"}, {OwnedValue::Bool(false), OwnedValue::Bool(false)});
    const std::vector<double> rows = Rows(list);
    const double h = c.Num(list, "h");
    for (const double x : {100.0, 140.0, 140.0}) {
        c.Set(list, "x", x);
        for (double row : rows) {
            c.Set(row, "update", OwnedValue::Bool(false));
            c.Set(row, "line", OwnedValue::Array({}));
        }
        Raise(list, 10);
        for (double row : rows) {
            EXPECT_TRUE(c.Num(row, "update") > 0.5) << "at x " << x;
            EXPECT_EQ(c.Length(c.Var(row, "line")), 1) << "wrapped again at x " << x;
            EXPECT_EQ(c.Num(row, "x"), x + eh + 5);
            EXPECT_EQ(c.Num(row, "h"), eh);
        }
        EXPECT_EQ(c.Num(list, "h"), h);
    }
}

// Icons outside the owner's visible box are not clickable.
TEST_F(CeTaskList, IconsOutsideTheOwnersBoxDoNothing) {
    Enter();
    const double owner = c.Create("ob_checkbox");
    const double list = Make({"a", "b"}, {OwnedValue::Bool(false), OwnedValue::Bool(false)});
    c.Set(list, "draw_to_surface", owner);
    // The owner's box ends above the second row.
    c.Set(owner, "x", 50);
    c.Set(owner, "y", 50);
    c.Set(owner, "w", 600);
    c.Set(owner, "h", c.Num(Rows(list).at(1), "y") - 50 - 2);
    ClickRemove(list, 1);
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"a", "b"}));
    ClickRemove(list, 0);
    EXPECT_EQ(Tasks(list), (std::vector<std::string>{"b"}));
}

}  // namespace
