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
#include "tests/app/calendar_run.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

class CalendarMenu : public testing::Test, protected calendartest::CalendarRun {
protected:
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

    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    int Count(const char* object) { return int(R(h.CallBuiltin("instance_number", {Object(object)}))); }
    double Controller() { return First("ob_persistent"); }
    std::string Notice() { return Var(Controller(), "notification_text").Text(); }
    bool IsDir(const std::string& user) {
        struct stat st{};
        return stat((h.SaveArea() + user).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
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
            OwnedValue row = OwnedValue::Array({rows[i].first.c_str(), "", rows[i].second, 0.0});
            SET_RValue_Array(&list.v, &row.v, nullptr, int(i));
        }
        Set(p, "list", list);
        return p;
    }
    double Student(const char* user, const char* name = "S") {
        const double s = Create("ob_student");
        Set(s, "username", user);
        Set(s, "name", name);
        Set(s, "password", "spw");
        return s;
    }
    std::string User(int row) { return At(At(h.Global("accounts"), row), 3).Text(); }

    bool started = false;
};

TEST_F(CalendarMenu, EntriesFollowTheWindowWidthAndTheWidthSumsLabelsAndGaps) {
    Goto("rm_month");
    const double picker = First("ob_view_picker");
    ASSERT_GE(picker, 0);
    const double room = R(h.CallBuiltin("variable_global_get", {"calendar_view_picker_show_year_room_width"}));
    EXPECT_EQ(room, 33 * R(h.Global("event_height_max")));
    const double width = rooms::Run_Room->m_width;
    const double gap = R(h.Global("height_mid"));
    // The threshold put just above and exactly at the room's width.
    for (const auto& [threshold, entries] : std::vector<std::pair<double, int>>{{width + 1, 3}, {width, 4}}) {
        SCOPED_TRACE(threshold);
        SetGlobal("calendar_view_picker_show_year_room_width", threshold);
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        CallAs(picker, "sc_calendar_menu_setup");
        const OwnedValue menu = Var(picker, "menu");
        ASSERT_EQ(Length(menu), entries);
        const char* names[] = {"Day", "Week", "Month", "Year"};
        double labels = 0;
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        for (int i = 0; i < entries; ++i) {
            EXPECT_EQ(At(menu, i).Text(), names[i]);
            labels += R(h.CallBuiltin("string_width", {names[i]}));
        }
        CallAs(picker, "sc_calendar_menu_setup");
        EXPECT_EQ(R(h.CallBuiltin("draw_get_font", {})), R(h.Global("font_main")));
        EXPECT_DOUBLE_EQ(Num(picker, "w"), labels + entries * gap - gap / 2);
        EXPECT_EQ(Num(picker, "h"), 2 * R(h.Global("event_height_max")));
        EXPECT_EQ(Num(picker, "gap"), gap);
    }
}

TEST_F(CalendarMenu, ACourseOrTheChoresOpenTheirEditorAndACalendarNothing) {
    Goto("rm_month");
    const double c1 = Create("ob_course"), c2 = Create("ob_course");
    Set(c1, "color", 111.0);
    const double chores = First("ob_chores") >= 0 ? First("ob_chores") : Create("ob_chores");
    Set(chores, "color", 222.0);
    const double calendar = R(h.Global("neutral_id"));
    PanelWith({{"Notes", calendar}, {"Chores", chores}, {"Latin", c1}, {"Maths", c2}});
    const double ctl = Controller();
    Set(ctl, "course_id", -4.0);
    SetGlobal("screenshot_room", -1.0);

    CallAs(ctl, "sc_ccs_goto", {0.0});  // a calendar row
    EXPECT_EQ(Num(ctl, "course_id"), -4);
    EXPECT_EQ(R(h.Global("screenshot_room")), -1);

    CallAs(ctl, "sc_ccs_goto", {1.0});
    EXPECT_EQ(Var(ctl, "window_title").Text(), "Chore Editor");
    EXPECT_EQ(Num(ctl, "window_color"), 222);
    EXPECT_EQ(Num(ctl, "course_id"), -4);
    EXPECT_EQ(R(h.Global("screenshot_room")), Object("rm_chore_editor"));

    std::remove((h.SaveArea() + "teach/courses.info").c_str());
    CallAs(ctl, "sc_ccs_goto", {2.0});
    EXPECT_EQ(Num(ctl, "course_id"), c1);
    EXPECT_EQ(Var(ctl, "window_title").Text(), h.Global("terminology_course").Text() + " Editor: Latin");
    EXPECT_EQ(Num(ctl, "window_color"), 111);
    EXPECT_FALSE(Num(ctl, "load_course_from_temporary") > 0.5);
    EXPECT_FALSE(Num(ctl, "new_course") > 0.5);
    EXPECT_EQ(Num(ctl, "course_event_expand"), -1);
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
        if (std::string(u) == "dee") continue;
        const OwnedValue file = h.CallScript("sc_file_text_open_write", {(std::string(u) + "/account.info").c_str()});
        h.CallBuiltin("file_text_close", {file});
    }
    PanelWith(rows);
    const double dashboard = First("ob_dashboard") >= 0 ? First("ob_dashboard") : Create("ob_dashboard");

    // While the dashboard refreshes: only the notice.
    Set(dashboard, "refresh", OwnedValue::Bool(true));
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
    ASSERT_TRUE(marker.good());
    EXPECT_EQ(marker.peek(), std::ifstream::traits_type::eof());
    EXPECT_EQ(Count("ob_persistent_events"), 0);
    EXPECT_EQ(Count("ob_calendar"), 0);
    ASSERT_EQ(Length(h.Global("accounts")), 4);
    EXPECT_EQ(User(0), "dee");
    EXPECT_EQ(User(3), "ann");
    EXPECT_EQ(At(At(h.Global("accounts"), 0), 4).Text(), "spw");
    EXPECT_TRUE(R(h.Global("loaded_student_from_teacher")) > 0.5);
    EXPECT_EQ(h.Global("loaded_teacher_username").Text(), "teach");
}

TEST_F(CalendarMenu, AStudentThatCannotBeOpenedLeavesTheTeacherWithAnAccount) {
    Goto("rm_dashboard");
    // A user name that is no folder name: nothing touched, nothing given up.
    for (const char* bad : {"../teach", ".hidden", "a/b", ""}) {
        SCOPED_TRACE(bad);
        PanelWith({{"x", Student(bad)}});
        Set(Controller(), "notification_text", "");
        CallAs(Controller(), "sc_ccs_goto", {0.0});
        EXPECT_NE(Notice(), "");
        EXPECT_EQ(User(0), "teach");
        EXPECT_EQ(Count("ob_persistent_events"), 1);
        EXPECT_FALSE(R(h.Global("loaded_student_from_teacher")) > 0.5);
    }
    EXPECT_FALSE(IsDir(".hidden"));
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
    EXPECT_EQ(h.Global("loaded_teacher_username").Text(), "");
    EXPECT_EQ(Num(Controller(), "view_room"), Object("rm_dashboard"));
}

}  // namespace
