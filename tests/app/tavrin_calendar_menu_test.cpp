// The view menu's entries and width, and what a side-panel row opens: a
// course or the chores in their editor from a calendar room, and from the
// dashboard the teacher's own calendar or a student's account in his place
// (with the refusals: while refreshing, a user name that is no folder name,
// and a student the reloaded accounts lack, which reopens the teacher).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/pointer_events.h"
#include "tests/app/calendar_run.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

// Each test prepares records and globals in the running program through h, calls a script as one
// of its instances or steps frames, and then reads back instance variables, globals and files in
// the save area. The panel's rows tie the two sides together: a test puts records in them and
// passes a row's index to sc_ccs_goto.
class CalendarMenu : public testing::Test, protected calendartest::CalendarRun {
protected:
    // A failed ASSERT leaves SetUp at once, so started stays false and TearDown does not finish a
    // run that never began.
    void SetUp() override {
        ASSERT_TRUE(Start());
        started = true;
        Holder("teach");
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }

    // The result is negative when the room has no such instance, so callers test for >= 0 before
    // they use it.
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    int Count(const char* object) { return int(R(h.CallBuiltin("instance_number", {Object(object)}))); }
    double Controller() { return First("ob_persistent"); }
    std::string Notice() { return Var(Controller(), "notification_text").Text(); }
    // True only for a directory: a plain file of that name, such as "eve" below, gives false.
    bool IsDir(const std::string& user) {
        struct stat st{};
        return stat((h.SaveArea() + user).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // The room changes after the current step, not inside room_goto, so frames are stepped before
    // the name is checked.
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Object(room)});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), room);
    }
    // The room's side panel (made when the room has none) with these rows.
    double PanelWith(const std::vector<std::pair<std::string, double>>& rows) {
        double p = First("ob_calendar_course_selector");
        if (p < 0) p = Create("ob_calendar_course_selector");
        OwnedValue list = OwnedValue::Array({});
        for (size_t i = 0; i < rows.size(); ++i) {
            // In a row, slot 0 is the label and slot 2 the record that the row stands for. The
            // index in the list is the argument sc_ccs_goto takes.
            OwnedValue row = OwnedValue::Array({rows[i].first.c_str(), "", rows[i].second, 0.0});
            SET_RValue_Array(&list.v, &row.v, nullptr, int(i));
        }
        Set(p, "list", list);
        return p;
    }
    // The password "spw" differs from the one the tests give the teacher, so it shows whose
    // account was opened.
    double Student(const char* user, const char* name = "S") {
        const double s = Create("ob_student");
        Set(s, "username", user);
        Set(s, "name", name);
        Set(s, "password", "spw");
        return s;
    }
    // In an account row, slot 2 is the student flag, slot 3 the user name and slot 4 the password;
    // row 0 is the account in use.
    std::string User(int row) { return At(At(h.Global("accounts"), row), 3).Text(); }
    double ButtonWidth(const std::string& text) {
        // string_width measures with the current font, so the button font must be set first. The
        // main font is put back afterwards, as the next drawing call would otherwise inherit the
        // button font.
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        const double w = R(h.CallBuiltin("string_width", {text}));
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        return w;
    }

    // Set only after Start has succeeded; it guards Finish in TearDown.
    bool started = false;
};

TEST_F(CalendarMenu, EntriesFollowTheWindowWidthAndTheWidthSumsLabelsAndGaps) {
    Goto("rm_month");
    const double picker = First("ob_view_picker");
    ASSERT_GE(picker, 0);
    const double room = R(h.CallBuiltin("variable_global_get", {"calendar_view_picker_show_year_room_width"}));
    // The threshold as the program set it, checked before the loop below overwrites it.
    EXPECT_EQ(room, 33 * R(h.Global("event_height_max")));
    const double width = rooms::Run_Room->m_width;
    const double gap = R(h.Global("height_mid"));
    // The threshold put just above and exactly at the room's width.
    for (const auto& [threshold, entries] : std::vector<std::pair<double, int>>{{width + 1, 3}, {width, 4}}) {
        SCOPED_TRACE(threshold);
        // The year entry needs a room at least as wide as the threshold: in a room 1000 wide, 1001
        // leaves three entries and 1000 gives all four.
        SetGlobal("calendar_view_picker_show_year_room_width", threshold);
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        CallAs(picker, "sc_calendar_menu_setup");
        const OwnedValue menu = Var(picker, "menu");
        ASSERT_EQ(Length(menu), entries);
        const char* names[] = {"Day", "Week", "Month", "Year"};
        double labels = 0;
        // Set again because the setup call may have changed the font, and the labels must be
        // measured in the button font.
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        for (int i = 0; i < entries; ++i) {
            EXPECT_EQ(At(menu, i).Text(), names[i]);
            labels += R(h.CallBuiltin("string_width", {names[i]}));
        }
        // The second call starts with the button font current, so the next check proves that setup
        // itself goes back to the main font. It also shows that a repeated setup does not add to
        // the width.
        CallAs(picker, "sc_calendar_menu_setup");
        EXPECT_EQ(R(h.CallBuiltin("draw_get_font", {})), R(h.Global("font_main")));
        // Each entry takes its label and one gap, less half a gap at the end: with labels of 150
        // in all, three entries and a gap of 20, w is 150 + 60 - 10 = 200.
        EXPECT_DOUBLE_EQ(Num(picker, "w"), labels + entries * gap - gap / 2);
        EXPECT_EQ(Num(picker, "h"), 2 * R(h.Global("event_height_max")));
        EXPECT_EQ(Num(picker, "gap"), gap);
    }
}

TEST_F(CalendarMenu, ACourseOrTheChoresOpenTheirEditorAndACalendarNothing) {
    Goto("rm_month");
    const double c1 = Create("ob_course"), c2 = Create("ob_course");
    Set(c1, "color", 111.0);
    // The room may already have its chores record, and a second one would make First ambiguous, so
    // an existing one is reused.
    const double chores = First("ob_chores") >= 0 ? First("ob_chores") : Create("ob_chores");
    Set(chores, "color", 222.0);
    const double calendar = R(h.Global("neutral_id"));
    PanelWith({{"Notes", calendar}, {"Chores", chores}, {"Latin", c1}, {"Maths", c2}});
    const double ctl = Controller();
    // Both values are markers that no opened editor leaves in place together: -4 is the runtime's
    // "no instance", and -1 is no room. A calendar row must leave both as they are.
    Set(ctl, "course_id", -4.0);
    SetGlobal("screenshot_room", -1.0);

    CallAs(ctl, "sc_ccs_goto", {0.0});  // a calendar row
    EXPECT_EQ(Num(ctl, "course_id"), -4);
    EXPECT_EQ(R(h.Global("screenshot_room")), -1);

    CallAs(ctl, "sc_ccs_goto", {1.0});
    EXPECT_EQ(Var(ctl, "window_title").Text(), "Chore Editor");
    EXPECT_EQ(Num(ctl, "window_color"), 222);
    // The chores are not a course, so the marker in course_id must survive while the title, the
    // colour and the room change.
    EXPECT_EQ(Num(ctl, "course_id"), -4);
    EXPECT_EQ(R(h.Global("screenshot_room")), Object("rm_chore_editor"));

    // The saved file is taken away first, so the order checked below can't come from an earlier
    // list on disk.
    std::remove((h.SaveArea() + "teach/courses.info").c_str());
    CallAs(ctl, "sc_ccs_goto", {2.0});
    EXPECT_EQ(Num(ctl, "course_id"), c1);
    EXPECT_EQ(Var(ctl, "window_title").Text(), h.Global("terminology_course").Text() + " Editor: Latin");
    EXPECT_EQ(Num(ctl, "window_color"), 111);
    EXPECT_FALSE(Num(ctl, "load_course_from_temporary") > 0.5);
    EXPECT_FALSE(Num(ctl, "new_course") > 0.5);
    EXPECT_EQ(Num(ctl, "course_event_expand"), -1);
    // The list holds every course, not just the opened one, and leaves out the chores and the
    // calendar, which are also rows of the panel.
    const OwnedValue order = Var(ctl, "list_of_courses_in_order");
    ASSERT_EQ(Length(order), 2);
    EXPECT_EQ(R(At(order, 0)), c1);
    EXPECT_EQ(R(At(order, 1)), c2);
    EXPECT_EQ(R(h.Global("screenshot_room")), Object("rm_course_editor"));
}

TEST_F(CalendarMenu, TheTeachersOwnRowOpensHisFirstView) {
    Goto("rm_dashboard");
    const double mine = Student("teach", "My Calendar");
    PanelWith({{"My Calendar", mine}});
    for (const auto& [first, expected] :
         std::vector<std::pair<const char*, const char*>>{{"rm_dashboard", "rm_month"}, {"rm_day_week", "rm_day_week"}}) {
        SCOPED_TRACE(first);
        // The dashboard is no calendar view, so it is replaced by the month. A first view that is
        // a calendar, rm_day_week, is kept.
        SetGlobal("view_room_first", Object(first));
        CallAs(Controller(), "sc_ccs_goto", {0.0});
        EXPECT_EQ(R(h.Global("view_room_first")), Object(expected));
        EXPECT_EQ(Num(Controller(), "view_room"), Object(expected));
    }
}

TEST_F(CalendarMenu, AStudentIsOpenedInTheTeachersPlaceWithHisRowMadeRowZero) {
    Goto("rm_dashboard");
    std::vector<std::pair<std::string, double>> rows;
    for (const char* u : {"ann", "ben", "cal", "dee"}) {
        rows.push_back({u, Student(u)});
        // "dee" gets a record in the panel but no account.info, so her folder can only come from
        // the call under test.
        if (std::string(u) == "dee") continue;
        const OwnedValue file = h.CallScript("sc_file_text_open_write", {(std::string(u) + "/account.info").c_str()});
        h.CallBuiltin("file_text_close", {file});
    }
    PanelWith(rows);
    const double dashboard = First("ob_dashboard") >= 0 ? First("ob_dashboard") : Create("ob_dashboard");

    // While the dashboard refreshes: only the notice.
    Set(dashboard, "refresh", OwnedValue::Bool(true));
    // Row 3 is "dee". The checks after it show that the refusal comes before any change: same
    // account, same loader, no folder.
    CallAs(Controller(), "sc_ccs_goto", {3.0});
    EXPECT_EQ(Notice(), "Can't open student's calendar while refreshing...");
    EXPECT_EQ(User(0), "teach");
    EXPECT_EQ(Count("ob_persistent_events"), 1);
    EXPECT_FALSE(IsDir("dee"));
    Set(dashboard, "refresh", OwnedValue::Bool(false));

    // "dee" never had a folder here: it gets one with an empty noaccess.txt,
    // and the reloaded row 3 trades places with row 0.
    CallAs(Controller(), "sc_ccs_goto", {3.0});
    std::ifstream marker(h.SaveArea() + "dee/noaccess.txt", std::ios::binary);
    // good() has to be tested before peek(), because peeking into an empty file sets the
    // end-of-file state and good() would then be false.
    ASSERT_TRUE(marker.good());
    EXPECT_EQ(marker.peek(), std::ifstream::traits_type::eof());
    // The teacher's records were given up and the student's account opened:
    // one loader, the student's, and the built-in calendars made anew.
    EXPECT_EQ(Count("ob_persistent_events"), 1);
    EXPECT_EQ(Count("ob_calendar"), 2);
    // The four students are reloaded as ann, ben, cal, dee, and the teacher is not among them.
    // Swapping rows 0 and 3 gives dee, ben, cal, ann.
    ASSERT_EQ(Length(h.Global("accounts")), 4);
    EXPECT_EQ(User(0), "dee");
    EXPECT_EQ(User(3), "ann");
    // The password comes from the student's record in the panel, as no account.info was written
    // for "dee".
    EXPECT_EQ(At(At(h.Global("accounts"), 0), 4).Text(), "spw");
    EXPECT_TRUE(R(h.Global("loaded_student_from_teacher")) > 0.5);
    // The teacher's name is kept here while a student's account stands in row 0; it is empty when
    // no student is open.
    EXPECT_EQ(h.Global("loaded_teacher_username").Text(), "teach");
}

TEST_F(CalendarMenu, AStudentThatCannotBeOpenedLeavesTheTeacherWithAnAccount) {
    Goto("rm_dashboard");
    // A user name that is no folder name: nothing touched, nothing given up.
    for (const char* bad : {"../teach", ".hidden", "a/b", ""}) {
        SCOPED_TRACE(bad);
        PanelWith({{"x", Student(bad)}});
        // Cleared in each round, so that a notice found afterwards belongs to this name and not to
        // the one before.
        Set(Controller(), "notification_text", "");
        CallAs(Controller(), "sc_ccs_goto", {0.0});
        EXPECT_NE(Notice(), "");
        EXPECT_EQ(User(0), "teach");
        EXPECT_EQ(Count("ob_persistent_events"), 1);
        EXPECT_FALSE(R(h.Global("loaded_student_from_teacher")) > 0.5);
    }
    EXPECT_FALSE(IsDir(".hidden"));
    // Making a folder for "a/b" could have left its parent "a" behind.
    EXPECT_FALSE(IsDir("a"));

    // A plain file where the student's folder would be: no folder can be
    // made, the student is not among the accounts, and the teacher's account
    // is opened again.
    std::ofstream(h.SaveArea() + "eve") << "x";
    PanelWith({{"eve", Student("eve")}});
    Set(Controller(), "notification_text", "");
    CallAs(Controller(), "sc_ccs_goto", {0.0});
    EXPECT_EQ(Notice(), "The student's calendar could not be opened");
    EXPECT_FALSE(R(h.Global("loaded_student_from_teacher")) > 0.5);
    // The failure shows up only after the teacher's records were given up, so the checks cover the
    // way back too: flag off, name cleared, his row and one loader in place.
    EXPECT_EQ(h.Global("loaded_teacher_username").Text(), "");
    EXPECT_EQ(User(0), "teach");
    EXPECT_EQ(Count("ob_persistent_events"), 1);
}

// ---- The side panel's rows, widgets and actions ----------------------------

TEST_F(CalendarMenu, ACalendarRoomListsTheFixedRowsThenTheCoursesWithTheAddButtonsOfTheAccount) {
    const double course = Create("ob_course");
    Set(course, "course_name", "Latin");
    // Hidden on purpose: the checkbox of row 3 must then be off while that of row 0 is on.
    Set(course, "show", OwnedValue::Bool(false));
    // student and viewing are the inputs, the rest is expected: the full button labels, whether
    // the add buttons are disabled, and whether the panel offers the way back to the dashboard.
    struct Case {
        bool student, viewing;
        const char* courseText;
        const char* calendarText;
        bool disabled, back;
    };
    // The cases are a teacher, a student in his own account, and a student's account opened by a
    // teacher. Only the second may not add anything and has no dashboard to return to; the third
    // has a student's labels but a teacher's rights.
    for (const Case& k : std::vector<Case>{{false, false, "Add Course Template", "Add Private Calendar", false, true},
                                           {true, false, "Add Course", "Add Calendar", true, false},
                                           {true, true, "Add Course", "Add Calendar", false, true}}) {
        SCOPED_TRACE(k.courseText + std::string(k.viewing ? " viewing" : ""));
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(k.student), "teach", "pw"})}));
        SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(k.viewing));
        // Leaving rm_month and coming back sets its panel up with the globals of this case.
        Goto("rm_day_week");
        Goto("rm_month");
        const double p = First("ob_calendar_course_selector");
        ASSERT_GE(p, 0);
        const OwnedValue list = Var(p, "list");
        ASSERT_GE(Length(list), 4);
        const char* names[] = {"No School Events", "Notes", "Chores", "Latin"};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(At(At(list, i), 0).Text(), names[i]);
        EXPECT_EQ(R(At(At(list, 3), 2)), course);
        EXPECT_EQ(Var(R(h.Global("neutral_id")), "name").Text(), "Notes");
        EXPECT_EQ(Num(R(h.Global("neutral_id")), "order"), 1);
        const double add = Num(p, "add_course_id"), cal = Num(p, "add_calendar_id");
        // A teacher's texts are the layout's: the long one while it fits.
        const double e = R(h.Global("event_height_max"));
        // The long label needs its own width plus one event height: at 180 and 30, a button of 210
        // keeps it and one of 209 shows the short form. For a student the label is expected
        // whatever the width.
        const bool courseFits = k.student || Num(add, "w") >= ButtonWidth(k.courseText) + e;
        const bool calendarFits = k.student || Num(cal, "w") >= ButtonWidth(k.calendarText) + e;
        EXPECT_EQ(Var(add, "text").Text(), courseFits ? k.courseText : "Add Course...");
        EXPECT_EQ(Var(cal, "text").Text(), calendarFits ? k.calendarText : "Add Calendar...");
        EXPECT_EQ(Num(add, "disabled") > 0.5, k.disabled);
        EXPECT_EQ(Num(cal, "disabled") > 0.5, k.disabled);
        EXPECT_EQ(Num(p, "return_to_dashboard") > 0.5, k.back);
        // One checkbox and one settings button a row, the box showing the record.
        const OwnedValue boxes = Var(p, "visible_id"), settings = Var(p, "settings_id");
        ASSERT_EQ(Length(boxes), Length(list));
        ASSERT_EQ(Length(settings), Length(list));
        EXPECT_FALSE(Num(R(At(boxes, 3)), "value") > 0.5);
        EXPECT_TRUE(Num(R(At(boxes, 0)), "value") > 0.5);
        EXPECT_EQ(Num(R(At(boxes, 0)), "draw_to_surface"), p);
        EXPECT_EQ(Num(R(At(settings, 2)), "w"), Num(p, "item_height") - 10);
    }
    // The last case leaves the flag on, so it is reset before TearDown finishes the run.
    SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(false));
}

TEST_F(CalendarMenu, TheAddAndMenuButtonsActInTheNextStep) {
    Goto("rm_month");
    const double p = First("ob_calendar_course_selector");
    ASSERT_GE(p, 0);
    const double ctl = Controller();
    const int courses = Count("ob_course");
    SetGlobal("screenshot_room", -1.0);
    // Setting pressed stands in for a click; the panel acts on it in the next step, hence the
    // single frame.
    Set(Num(p, "add_course_id"), "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    ASSERT_EQ(Count("ob_course"), courses + 1);
    const double made = Num(ctl, "course_id");
    // The id also names the course's file, looked for below, so it must be filled in by the time
    // the editor opens.
    EXPECT_GT(Var(made, "unique_id").Text().size(), 5u);
    EXPECT_EQ(Var(ctl, "window_title").Text(), "Course Editor: (New course)");
    EXPECT_EQ(Num(ctl, "window_color"), Num(made, "color"));
    EXPECT_TRUE(Num(ctl, "new_course") > 0.5);
    EXPECT_FALSE(Num(ctl, "load_course_from_temporary") > 0.5);
    EXPECT_TRUE(std::ifstream(h.SaveArea() + "teach/" + Var(made, "unique_id").Text() + ".course").good());
    EXPECT_EQ(R(h.Global("screenshot_room")), Object("rm_course_editor"));
}

TEST_F(CalendarMenu, TheMenuButtonHidesAndShowsThePanel) {
    Goto("rm_month");
    const double p = First("ob_calendar_course_selector");
    ASSERT_GE(p, 0);
    const bool shown = R(h.Global("calendar_course_selector_show")) > 0.5;
    // Two presses, so the setting ends as it began, and both directions are covered whichever way
    // it started.
    for (bool expect : {!shown, shown}) {
        Set(Num(p, "menu_id"), "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(R(h.Global("calendar_course_selector_show")) > 0.5, expect);
        // While the panel is shown the button has a highlight mixed from the primary and accent
        // colours; hidden, it has the plain primary.
        EXPECT_EQ(Num(Num(p, "menu_id"), "color_background"),
                  expect ? R(h.CallBuiltin("merge_color", {h.Global("primary"), h.Global("accent"), h.Global("alpha_highlight")}))
                         : R(h.Global("primary")));
    }
}

TEST_F(CalendarMenu, ANarrowWindowGivesThePanelThePickersEntries) {
    Goto("rm_month");
    const double p = First("ob_calendar_course_selector"), picker = First("ob_view_picker");
    ASSERT_GE(p, 0);
    ASSERT_GE(picker, 0);
    const double width = rooms::Run_Room->m_width;
    // At exactly the room's width the picker still fits and the panel gets no entries. One above,
    // the panel takes them over.
    for (const auto& [threshold, entries] : std::vector<std::pair<double, int>>{{width, 0}, {width + 1, 3}}) {
        SetGlobal("calendar_view_picker_show_room_width", threshold);
        // Kept above the room's width in both rounds, so Year is left out and the count is three,
        // not four.
        SetGlobal("calendar_view_picker_show_year_room_width", width + 1);
        CallAs(picker, "sc_calendar_menu_setup");
        const OwnedValue views = Var(p, "views");
        ASSERT_EQ(Length(views), entries);
        if (entries) {
            EXPECT_EQ(At(views, 2).Text(), "Month");
        }
    }
}

TEST_F(CalendarMenu, TheDashboardMakesTheTeachersOwnRowOnceAndDropsHisOldEventsFile) {
    std::ofstream(h.SaveArea() + "teach/teacher_calendar.events") << "old";
    h.CallScript("sc_add_to_list_of_files", {"teach/teacher_calendar.events"});
    Goto("rm_dashboard");
    const double p = First("ob_calendar_course_selector");
    ASSERT_GE(p, 0);
    EXPECT_FALSE(std::ifstream(h.SaveArea() + "teach/teacher_calendar.events").good());
    // No test code made this record: entering the dashboard did.
    const double mine = First("ob_student");
    ASSERT_GE(mine, 0);
    EXPECT_EQ(Var(mine, "name").Text(), "My Calendar");
    EXPECT_EQ(Var(mine, "username").Text(), "teach");
    EXPECT_TRUE(Num(mine, "teacher") > 0.5);
    EXPECT_EQ(Var(Num(p, "add_student_id"), "text").Text(), "Add Student");
    // A second visit finds the record: no second one.
    Goto("rm_month");
    Goto("rm_dashboard");
    // The count guards against a new "My Calendar" at each visit, which would show up as 2 here.
    EXPECT_EQ(Count("ob_student"), 1);
}

TEST_F(CalendarMenu, ACheckboxHidesARowOnlyWhereTheAccountMayAndSnapsBackElse) {
    const double course = Create("ob_course");
    Set(course, "course_name", "Latin");
    // The student's round comes first and must change nothing: the box goes back to on, the course
    // stays shown and no file is written. In the teacher's round the box stays off, the course is
    // hidden and ccs.info is saved.
    for (const bool student : {true, false}) {
        SCOPED_TRACE(student);
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(student), "teach", "pw"})}));
        Goto("rm_day_week");
        Goto("rm_month");
        const double p = First("ob_calendar_course_selector");
        ASSERT_GE(p, 0);
        // The course comes after the fixed rows, so its row is found by its record and not by a
        // set index.
        int row = -1;
        const OwnedValue list = Var(p, "list");
        for (int i = 0; i < Length(list); ++i)
            if (R(At(At(list, i), 2)) == course) row = i;
        ASSERT_GE(row, 0);
        Set(course, "show", OwnedValue::Bool(true));
        const double box = R(At(Var(p, "visible_id"), row));
        // The pointer over the panel, in window pixels.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        // The panel's position is in room units but the event needs window pixels: with a window
        // 640 wide on a room of 1280 the factor is 0.5, so a panel at x 100 is pointed at in pixel
        // 52.
        const double sx = ww / double(rooms::Run_Room->m_width), sy = wh / double(rooms::Run_Room->m_height);
        h.Push(apptest::MotionEvent(int((Num(p, "x") + 5) * sx), int((Num(p, "y") + 5) * sy)));
        ASSERT_TRUE(h.StepFrames(1));
        // Removed in each round, so a file found at the end was written by this round's change.
        std::remove((h.SaveArea() + "teach/ccs.info").c_str());
        Set(box, "value", OwnedValue::Bool(false));
        // value and change together imitate a click on the box. The panel handles them in the next
        // step and clears change, whether or not it accepts the new value.
        Set(box, "change", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_FALSE(Num(box, "change") > 0.5);
        EXPECT_EQ(Num(box, "value") > 0.5, student);
        EXPECT_EQ(Num(course, "show") > 0.5, student);
        EXPECT_EQ(std::ifstream(h.SaveArea() + "teach/ccs.info").good(), !student);
    }
}

}  // namespace
