// The course editor's side panel and the calendar's view menu in the
// running program: the panel made by the course editor window (a new
// course opening on Import), presses on its entries pushed as pointer
// events, each tab's build and tear-down (nothing left behind, the course
// editor gone one step after Edit was left), the scheduling method's
// table, the Edit tab's handlers, the questions with the course word, the
// Generate and Import gating, the Copy to Others list with its statuses,
// order and refused names, every control's place on the worked 1000 x 700
// window, the view menu in the calendar rooms with the moved items written
// back, and the strip's colours read from the screen.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/course_editor_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/https_test_server.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::R;
using apptest::TavrinHarness;
using kvtest::OwnedValue;

class SidePanel : public apptest::CourseEditorRoom {
protected:
    // The middle of entry i of the panel's row.
    std::pair<double, double> EntryMiddle(int i) {
        const double p = Panel(), gap = Num(p, "gap");
        const OwnedValue menu = Var(p, "menu");
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        double x = Num(p, "x");
        for (int j = 0; j < i; ++j) x += Width(At(menu, j).Text()) + gap;
        const double w = Width(At(menu, i).Text()) + gap;
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        return {x + w / 2, Num(p, "y") + Num(p, "h") / 2};
    }
    void PressTab(int i) {
        const auto [x, y] = EntryMiddle(i);
        Press(x, y);
    }
};

// The same with the server's address and key in the settings, the server a
// recording test server.
class SidePanelOnline : public SidePanel {
protected:
    void SetUp() override {
        if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
        options.settings = "[server]\nhost = " + https.Host() + "\naccess_key = \"k-0123456789\"\nca_file = " +
                           https.ca.CaFile() + "\n";
        SidePanel::SetUp();
    }
    void TearDown() override {
        SidePanel::TearDown();
        kvplatform::UninstallHttpClient();
        kvplatform::SetHttpClientDefaults({});
        https.Stop();
    }
    kvtest::RecordingHttpsServer https;
};

constexpr const char* kEditHandles[] = {
    "expand_all_button_id",  "collapse_all_button_id", "add_item_button_id",           "course_description_id",
    "publish_button_id",     "course_name_id",         "toggle_schedule_automatic_id", "toggle_schedule_manual_id",
    "course_start_id",       "course_end_id",          "course_shift_button_id",       "course_assignments_per_day_id",
    "course_change_past_id", "course_delete_button_id", "course_weekdays_id",          "back_on_track_id"};

// ---- Creation, presses, build and tear-down --------------------------------------

TEST_F(SidePanel, ANewCourseOpensOnImportAndTabsBuildAndTearDownCompletely) {
    OpenCourse(true);
    const double p = Panel();
    ASSERT_GE(p, 0);
    EXPECT_EQ(Num(p, "selection"), 2);
    EXPECT_EQ(Num(p, "selection_was"), -1);
    EXPECT_EQ(Count("ob_data_viewer"), 1);
    EXPECT_EQ(Count("ob_course_preview"), 1);
    EXPECT_EQ(Str(Control("import_button_id"), "text"), "Import course");
    EXPECT_EQ(Str(Control("delete_button_id"), "text"), "Delete course");
    EXPECT_GT(Num(Control("delete_button_id"), "disabled"), 0.5);
    // The row's width: the labels in the button font and three gaps.
    h.CallBuiltin("draw_set_font", {h.Global("font_button")});
    const double labels = Width("Edit") + Width("Generate") + Width("Import") + Width("Copy to Others");
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    EXPECT_EQ(Num(p, "w"), labels + 3 * E);
    EXPECT_EQ(Num(p, "h"), M);
    EXPECT_EQ(Num(p, "h_visual"), 7);

    // A press on the open tab rebuilds nothing.
    const double viewer = First("ob_data_viewer");
    PressTab(2);
    Step();
    EXPECT_EQ(First("ob_data_viewer"), viewer);
    EXPECT_EQ(Num(p, "selection_was"), -1);
    // A press just below the row does nothing either.
    Press(EntryMiddle(0).first, Num(p, "y") + Num(p, "h") + 1);
    Step();
    EXPECT_EQ(Num(p, "selection"), 2);

    PressTab(0);
    Step();
    EXPECT_EQ(Num(p, "selection"), 0);
    EXPECT_EQ(Num(p, "selection_was"), 2);
    EXPECT_EQ(Count("ob_data_viewer"), 0);
    EXPECT_EQ(Count("ob_course_preview"), 0);
    EXPECT_EQ(Count("ob_course_editor"), 1);
    EXPECT_EQ(Str(Control("course_delete_button_id"), "text"), "Delete Course");
    std::map<std::string, int> baseline;
    for (const char* object : {"ob_button", "ob_text_line", "ob_text_multiline", "ob_counter", "ob_checkbox",
                               "ob_checkboxes", "ob_date_picker", "ob_info", "ob_surface_scrollable"})
        baseline[object] = Count(object);
    std::vector<double> editControls;
    for (const char* handle : kEditHandles) editControls.push_back(Control(handle));
    // The name edited before leaving comes back from the working copy.
    Set(Control("course_name_id"), "text_actual", "Algebra");
    Set(Control("course_name_id"), "change", OwnedValue::Bool(true));
    Step();

    PressTab(1);  // the press is handled in this frame: the editor still exists
    EXPECT_EQ(Count("ob_course_editor"), 1);
    Step();
    EXPECT_EQ(Count("ob_course_editor"), 0);
    for (size_t i = 0; i < editControls.size(); ++i)
        EXPECT_FALSE(Exists(editControls[i]) || h.CallBuiltin("instance_exists", {editControls[i]}).Text() == "1")
            << kEditHandles[i];
    EXPECT_EQ(Count("ob_assignment_generator"), 1);
    EXPECT_EQ(Count("ob_assignment_generator_preview"), 1);
    EXPECT_EQ(Str(Control("assignment_generate_id"), "text"), "Generate Course");

    PressTab(3);
    Step();
    EXPECT_EQ(Count("ob_assignment_generator"), 0);
    EXPECT_EQ(Count("ob_surface_scrollable"), 1);
    PressTab(0);
    Step(2);
    EXPECT_EQ(Count("ob_surface_scrollable"), 0);
    EXPECT_EQ(Count("ob_course_editor"), 1);
    for (const auto& [object, n] : baseline) EXPECT_EQ(Count(object.c_str()), n) << object;
    EXPECT_EQ(Str(Control("course_name_id"), "text_actual"), "Algebra");
    // Every Edit control is made anew, the hidden ones too.
    for (size_t i = 0; i < editControls.size(); ++i) EXPECT_NE(Control(kEditHandles[i]), editControls[i]);
}

// Edit left and opened again in the same step: the alarm the leaving set
// removes every course editor, the one just made as well; the Edit tab
// opened again in a later step builds its own.
TEST_F(SidePanel, TheAlarmAfterLeavingEditRemovesEveryCourseEditor) {
    OpenCourse(false);
    const double old = Control("course_editor_id");
    SwitchTo(1);
    SwitchTo(0);
    const double fresh = Control("course_editor_id");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(Count("ob_course_editor"), 2);
    Step(2);
    EXPECT_FALSE(Exists(old));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(Count("ob_course_editor"), 0);
    SwitchTo(1);
    Step(2);
    SwitchTo(0);
    Step(2);
    EXPECT_EQ(Count("ob_course_editor"), 1);
    EXPECT_TRUE(Exists(Control("course_editor_id")));
}

TEST_F(SidePanel, AnExistingCourseOpensOnEditAndADialogStopsThePresses) {
    OpenCourse(false);
    const double p = Panel();
    EXPECT_EQ(Num(p, "selection"), 0);
    EXPECT_EQ(Count("ob_course_editor"), 1);
    h.CallBuiltin("instance_create_layer", {0, 0, "la_11", Object("ob_window_question")});
    PressTab(2);
    Step();
    EXPECT_EQ(Num(p, "selection"), 0);
    CloseQuestion();
    PressTab(2);
    Step();
    EXPECT_EQ(Num(p, "selection"), 2);
    // The shared edge of "Edit" and "Generate", on the row's bottom line,
    // belongs to "Edit" (when the edge is a whole pixel of the window).
    h.CallBuiltin("draw_set_font", {h.Global("font_button")});
    const double edge = Num(p, "x") + Width("Edit") + Num(p, "gap");
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double bottom = Num(p, "y") + Num(p, "h");
    if (sx == 1 && sy == 1 && edge == std::floor(edge) && bottom == std::floor(bottom)) {
        Press(edge, bottom);
        Step();
        EXPECT_EQ(Num(p, "selection"), 0);
    }
}

// ---- Scheduling method ----------------------------------------------------------

TEST_F(SidePanel, TheSchedulingMethodShowsItsControlsAndMarksItsToggle) {
    OpenCourse(false);
    const double p = Panel(), editor = Control("course_editor_id");
    const double accent = R(h.Global("accent")), primary = R(h.Global("primary"));
    struct Case {
        const char* method;
        bool automatic, manual, start, end, shift, perDay;
    } cases[] = {
        {"manual", false, true, true, false, false, true},
        {"automatic", true, false, true, true, true, false},
        {"automatic", true, false, true, true, true, false},  // twice: unchanged
        {"advanced", false, false, false, false, false, false},
        {"weird", false, false, false, false, false, false},  // no change at all
    };
    for (const Case& c : cases) {
        Set(editor, "schedule_type", c.method);
        UserEvent(p, 2);
        EXPECT_EQ(Exists(Control("course_start_id")), c.start) << c.method;
        EXPECT_EQ(Exists(Control("course_end_id")), c.end) << c.method;
        EXPECT_EQ(Exists(Control("course_shift_button_id")), c.shift) << c.method;
        EXPECT_EQ(Exists(Control("course_assignments_per_day_id")), c.perDay) << c.method;
        for (const auto& [handle, current] : {std::pair{"toggle_schedule_automatic_id", c.automatic},
                                              std::pair{"toggle_schedule_manual_id", c.manual}}) {
            const double t = Control(handle);
            EXPECT_EQ(Num(t, "color"), current ? accent : primary) << c.method << handle;
            EXPECT_EQ(Num(t, "outline"), current ? -1 : accent) << c.method << handle;
            EXPECT_EQ(Num(t, "color_background"), current ? -1 : accent) << c.method << handle;
        }
    }
}

// ---- Edit handlers ------------------------------------------------------------

TEST_F(SidePanel, EditHandlersWriteTheCourseEditorAndKeepTheLimits) {
    OpenCourse(false);
    const double editor = Control("course_editor_id"), window = Window();
    Set(Control("course_name_id"), "text_actual", "Geometry");
    Set(Control("course_name_id"), "change", OwnedValue::Bool(true));
    const double description = Control("course_description_id");
    Set(description, "text", "One two three four five six seven eight nine ten eleven twelve thirteen fourteen");
    Set(description, "change", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Str(editor, "course_name"), "Geometry");
    EXPECT_EQ(Num(Control("course_name_id"), "change"), 0);
    const int lines = Length(Var(description, "line"));
    EXPECT_GE(lines, 1);
    EXPECT_EQ(Num(description, "h"), R(h.CallBuiltin("string_height", {"M"})) * lines);
    // The window followed the new height.
    EXPECT_EQ(Num(Control("course_weekdays_id"), "y"), Num(description, "y") + Num(description, "h") + 5);

    // Dates and their limits: due dates 45000 and 45010, one item without.
    Set(editor, "list", OwnedValue::Array({OwnedValue::Array({0, 0, 0, 45010.0}), OwnedValue::Array({0, 0, 0, -1.0}),
                                           OwnedValue::Array({0, 0, 0, 45000.0})}));
    Set(editor, "course_start", 44990.0);
    Set(editor, "course_end", 45020.0);
    struct LimitCase {
        const char* method;
        double startMax, endMin;
    } limits[] = {{"automatic", 45000, 45010}, {"manual", 45000, 45010}};
    for (const LimitCase& c : limits) {
        Set(editor, "schedule_type", c.method);
        UserEvent(Panel(), 2);
        Set(Control("course_start_id"), "dropdown_changed_to_down", OwnedValue::Bool(true));
        if (Exists(Control("course_end_id")))
            Set(Control("course_end_id"), "dropdown_changed_to_down", OwnedValue::Bool(true));
        Step();
        EXPECT_EQ(Num(Control("course_start_id"), "date_max"), c.startMax) << c.method;
        if (std::string(c.method) == "automatic") {
            EXPECT_EQ(Num(Control("course_end_id"), "date_min"), c.endMin);
        }
    }
    // Without due dates: the automatic start stops the day before the end,
    // the manual one has no limit.
    Set(editor, "list", OwnedValue::Array({}));
    Set(Control("course_start_id"), "dropdown_changed_to_down", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Num(Control("course_start_id"), "date_max"), -1);
    Set(editor, "schedule_type", "automatic");
    UserEvent(Panel(), 2);
    Set(Control("course_start_id"), "dropdown_changed_to_down", OwnedValue::Bool(true));
    Set(Control("course_end_id"), "dropdown_changed_to_down", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Num(Control("course_start_id"), "date_max"), 45019);
    EXPECT_EQ(Num(Control("course_end_id"), "date_min"), 44991);

    // Picked dates, counters and the last day's text.
    Set(Control("course_start_id"), "date", 44995.0);
    Set(Control("course_start_id"), "change", OwnedValue::Bool(true));
    Set(Control("course_end_id"), "date", 45030.0);
    Set(Control("course_end_id"), "change", OwnedValue::Bool(true));
    Set(Control("back_on_track_id"), "number", 4.0);
    Set(Control("back_on_track_id"), "change", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Num(editor, "course_start"), 44995);
    EXPECT_EQ(Num(editor, "course_end"), 45030);
    EXPECT_EQ(Num(editor, "days_to_get_back_on_track"), 4);
    // An automatic course's last day is its end date: nothing is predicted.
    EXPECT_EQ(Str(window, "end_date_text"), "");
    Set(editor, "schedule_type", "manual");
    UserEvent(Panel(), 2);
    Set(Control("course_assignments_per_day_id"), "number", 3.0);
    Set(Control("course_assignments_per_day_id"), "change", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Num(editor, "course_assignments_per_day"), 3);

    // School days: a tick clears the day-off flag; unticking the last box
    // brings Monday back.
    const double weekdays = Control("course_weekdays_id");
    auto boxes = [&](std::vector<bool> ticked) {
        OwnedValue a = OwnedValue::Array({});
        for (int i = 0; i < 7; ++i)
            h.CallBuiltin("array_set", {a, i, OwnedValue::Array({OwnedValue::Bool(ticked[size_t(i)]), "", 0.0})});
        Set(weekdays, "boxes", a);
    };
    boxes({false, false, true, false, false, false, false});
    Set(weekdays, "change", 2);
    Step();
    EXPECT_EQ(Num(weekdays, "change"), -1);
    EXPECT_EQ(R(At(Var(editor, "course_weekdays"), 2)), 0);
    boxes({false, false, false, false, false, false, false});
    Set(weekdays, "change", 2);
    Step();
    EXPECT_EQ(R(At(Var(editor, "course_weekdays"), 2)), 1);
    EXPECT_EQ(R(At(Var(editor, "course_weekdays"), 1)), 0);
    EXPECT_GT(R(At(At(Var(weekdays, "boxes"), 1), 0)), 0.5);
}

TEST_F(SidePanel, QuestionsNameTheCourseWord) {
    for (const char* word : {"Course", "Class"}) {
        SetGlobal("terminology_course", word);
        OpenCourse(false);
        const std::string lower = word == std::string("Course") ? "course" : "class";
        Set(Control("course_editor_id"), "schedule_type", "automatic");
        UserEvent(Panel(), 2);
        Set(Control("course_shift_button_id"), "pressed", OwnedValue::Bool(true));
        Step();
        double q = Question();
        ASSERT_GE(q, 0);
        EXPECT_EQ(Str(q, "title"), "Shift all dates");
        EXPECT_EQ(Str(q, "text"), "How many days would you like to shift the " + lower +
                                      " (including due dates)? Negative numbers shift it back in time.");
        EXPECT_EQ(Str(q, "type"), "shift_course");
        EXPECT_EQ(Num(q, "w"), 22 * E);
        EXPECT_EQ(Str(Num(q, "button_0"), "text"), "Ok");
        const double field = Num(q, "shift_amount_id");
        EXPECT_EQ(Num(field, "maximum_characters"), 4);
        EXPECT_EQ(Str(field, "type_specific"), "negative_digits");
        EXPECT_EQ(Num(field, "draw_to_surface"), q);
        CloseQuestion();
        Set(Control("course_delete_button_id"), "pressed", OwnedValue::Bool(true));
        Step();
        q = Question();
        ASSERT_GE(q, 0);
        EXPECT_EQ(Str(q, "title"), "Delete " + lower);
        EXPECT_EQ(Str(q, "text"),
                  "Are you sure you want to delete this " + lower + "? This action can not be undone.");
        EXPECT_EQ(Str(q, "type"), "delete_course");
        EXPECT_EQ(Str(Num(q, "button_0"), "text"), "Yes");
        EXPECT_EQ(Str(Num(q, "button_1"), "text"), "No");
        CloseQuestion();
        SwitchTo(2);
        Set(Control("delete_button_id"), "pressed", OwnedValue::Bool(true));
        Step();
        q = Question();
        ASSERT_GE(q, 0);
        EXPECT_EQ(Str(q, "title"), "Remove published " + lower);
        EXPECT_EQ(Str(q, "type"), "");
        CloseQuestion();
    }
}

TEST_F(SidePanel, GenerateAndImportAskOnlyWhenTheCourseHasItems) {
    OpenCourse(false);
    SwitchTo(1);
    Step();
    const double preview = Control("assignment_preview_id");
    Set(Control("assignment_count_id"), "number", 35.0);
    Set(Control("assignment_count_id"), "change", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Num(preview, "item_count"), 35);
    Set(Control("assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Set(Controller(), "course_content", OwnedValue::Array({}));
    Step();
    EXPECT_LT(Question(), 0);
    EXPECT_EQ(Num(Panel(), "selection"), 0);  // generated at once: the Edit tab
    SwitchTo(1);
    Step();
    Set(Controller(), "course_content", OwnedValue::Array({OwnedValue::Array({"a"})}));
    Set(Control("assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Step();
    ASSERT_GE(Question(), 0);
    EXPECT_EQ(Str(Question(), "title"), "Generate assignments");
    EXPECT_EQ(Str(Question(), "type"), "generate_assignments");
    CloseQuestion();

    SwitchTo(2);
    Step();
    const double import = Control("import_button_id");
    Set(import, "pressed", OwnedValue::Bool(true));
    Step();
    EXPECT_LT(Question(), 0);  // nothing previewed
    EXPECT_EQ(Num(import, "pressed"), 0);
    Set(First("ob_course_preview"), "list", 7.0);
    Set(import, "pressed", OwnedValue::Bool(true));
    Step();
    ASSERT_GE(Question(), 0);
    EXPECT_EQ(Str(Question(), "title"), "Import Course");
    EXPECT_EQ(Str(Question(), "type"), "import_course");
    CloseQuestion();
    Set(Controller(), "course_content", OwnedValue::Array({}));
    Set(import, "pressed", OwnedValue::Bool(true));
    Step();
    EXPECT_LT(Question(), 0);
}

// ---- Copy to Others -----------------------------------------------------------

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text << "\n";
}

TEST_F(SidePanel, CopyToOthersShowsEachStudentsCopySortedAndRefusesHostileNames) {
    const std::string area = h.SaveArea();
    struct Student {
        const char* user;
        double order;
        bool listed;
        const char* file;  // the student's copy, or none
    } students[] = {
        {"carol", 2, true, "{\"course\":1}"}, {"bob", 0, true, "{\"course\":2}"}, {"dave", 1, false, nullptr},
        {"../evil", 3, true, "{\"course\":1}"}, {"teach", -1, true, nullptr},
    };
    std::map<std::string, double> ids;
    for (const Student& s : students) {
        const double id = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_student")}));
        Set(id, "username", s.user);
        Set(id, "name", s.user);
        Set(id, "order", s.order);
        Set(id, "courses", s.listed ? OwnedValue::Array({"c1.course"}) : OwnedValue::Array({}));
        mkdir((area + s.user).c_str(), 0700);
        ids[s.user] = id;
    }
    OpenCourse(false);
    // The copies as they stand once the editor is open.
    WriteFile(area + "teach/c1.course", "{\"course\":1}");
    for (const Student& s : students)
        if (s.file) WriteFile(area + s.user + "/c1.course", s.file);
    SwitchTo(3);
    Step();
    const double list = First("ob_surface_scrollable");
    ASSERT_GE(list, 0);
    const OwnedValue rows = Var(list, "share_id"), tips = Var(list, "share_info_id");
    ASSERT_EQ(Length(rows), 4);
    struct Want {
        const char* user;
        const char* status;
        bool buttonDisabled, tipDisabled;
    } want[] = {
        {"bob", "Copied & modified", true, false},
        {"dave", "Not copied", false, true},
        {"carol", "Copied", true, true},
        {"../evil", "Not copied", true, true},
    };
    for (int i = 0; i < 4; ++i) {
        const OwnedValue row = At(rows, i);
        EXPECT_EQ(R(At(row, 0)), ids[want[i].user]) << i;
        EXPECT_EQ(At(row, 2).Text(), want[i].status) << i;
        EXPECT_EQ(Num(R(At(row, 1)), "disabled") > 0.5, want[i].buttonDisabled) << i;
        EXPECT_EQ(Num(R(At(tips, i)), "disabled") > 0.5, want[i].tipDisabled) << i;
    }
    EXPECT_EQ(Str(R(At(tips, 0)), "description"), "Differences were found in the following categories: course");
    EXPECT_EQ(Num(list, "max_share_width"), Width("Copied & modified"));

    // The list puts each row's button and tip on its row, the tip before
    // the button, and keeps the row under the pointer.
    const double lx = Num(list, "x"), ly = Num(list, "y"), rowH = std::floor(M) + 10;
    h.Push(apptest::MotionEvent(int(std::lround((lx + 20) * sx)), int(std::lround((ly + 1.5 * rowH) * sy))));
    Step();
    Step();
    EXPECT_EQ(Num(list, "item"), 1);
    for (int i = 0; i < 4; ++i) {
        const double button = R(At(At(rows, i), 1)), tip = R(At(tips, i));
        EXPECT_EQ(Num(button, "y"), ly + i * rowH + 5) << i;
        EXPECT_EQ(Num(button, "x") + Num(button, "w"), lx + Num(list, "w") - 10) << i;
        EXPECT_LT(Num(tip, "x"), Num(button, "x")) << i;
        EXPECT_GE(Num(tip, "y"), ly + i * rowH) << i;
        EXPECT_LT(Num(tip, "y"), ly + (i + 1) * rowH) << i;
    }
    h.Push(apptest::MotionEvent(0, 0));
    Step();
    Step();
    EXPECT_EQ(Num(list, "item"), -1);

    // Dave's button copies the course as the teacher's file holds it, and
    // the row says so.
    h.CallScript("sc_save_courses");
    Set(R(At(At(rows, 1), 1)), "pressed", OwnedValue::Bool(true));
    Step();
    const OwnedValue after = Var(list, "share_id");
    EXPECT_EQ(At(At(after, 1), 2).Text(), "Copied");
    EXPECT_GT(Num(R(At(At(after, 1), 1)), "disabled"), 0.5);
    const OwnedValue courses = Var(ids["dave"], "courses");
    ASSERT_EQ(Length(courses), 1);
    EXPECT_EQ(At(courses, 0).Text(), "c1.course");
    std::ifstream copied(area + "dave/c1.course");
    EXPECT_TRUE(copied.good());
    // Leaving the tab takes the buttons and tips with the list. Their ids are
    // read first: the lists themselves go with the list's instance.
    const double firstButton = R(At(At(after, 0), 1)), firstTip = R(At(tips, 0));
    SwitchTo(0);
    Step();
    EXPECT_EQ(Count("ob_surface_scrollable"), 0);
    EXPECT_FALSE(Exists(firstButton));
    EXPECT_FALSE(Exists(firstTip));
}

// ---- Placement ------------------------------------------------------------------

TEST_F(SidePanel, EveryControlStandsWhereTheWindowPutsIt) {
    OpenCourse(false);
    // The worked window: 1000 x 700 at (0, 0), rows of 20 and buttons of 26.
    SetGlobal("event_height_max", 20.0);
    SetGlobal("height_mid", 26.0);
    const double win = Window();
    Set(win, "x", 0.0);
    Set(win, "y", 0.0);
    Set(win, "w", 1000.0);
    Set(win, "h", 700.0);
    Set(Panel(), "h", 26.0);
    SwitchTo(1);
    SwitchTo(0);
    const double p = Panel(), editor = Control("course_editor_id");
    EXPECT_EQ(Num(p, "y"), 31);
    EXPECT_EQ(Num(p, "x"), 1000 - Num(p, "w") - Num(p, "gap") - 5);
    EXPECT_EQ(Num(editor, "x"), 5);
    EXPECT_EQ(Num(editor, "w"), 500);
    EXPECT_EQ(Num(editor, "y"), 62);
    EXPECT_EQ(Num(editor, "y") + Num(editor, "h"), 659);
    EXPECT_EQ(Num(Control("course_name_id"), "x") - Width("Course name: "), 530);
    EXPECT_EQ(Num(Control("course_name_id"), "y"), 62);
    EXPECT_EQ(Num(Control("add_item_button_id"), "y"), 669);
    EXPECT_EQ(Num(Control("publish_button_id"), "y"), 560);
    EXPECT_EQ(Num(Control("course_change_past_id"), "y"), 591);
    EXPECT_EQ(Num(Control("course_delete_button_id"), "y"), 622);
    const double manual = Control("toggle_schedule_manual_id");
    EXPECT_EQ(Num(Control("toggle_schedule_automatic_id"), "x"), std::floor(Num(manual, "x") + Num(manual, "w")));
    // The course is scheduled by hand: "Course start: " before the start.
    EXPECT_EQ(Num(Control("course_start_id"), "x"), 530 + Width("Course start: "));
    EXPECT_EQ(Num(Control("course_assignments_per_day_id"), "y"), Num(Control("course_start_id"), "y") + 25);

    SwitchTo(1);
    const double g = Control("assignment_generator_id"), v = Control("assignment_preview_id");
    EXPECT_EQ(std::vector<double>({Num(g, "x"), Num(g, "y"), Num(g, "w"), Num(g, "h")}),
              std::vector<double>({5, 56, 600, 639}));
    EXPECT_EQ(std::vector<double>({Num(v, "x"), Num(v, "y"), Num(v, "w"), Num(v, "h")}),
              std::vector<double>({630, 93, 345, 515}));
    EXPECT_EQ(Num(Control("assignment_count_id"), "y"), 613);
    EXPECT_EQ(Num(Control("expand_all_button_id"), "y"), 62);
    EXPECT_EQ(Num(Control("expand_all_button_id"), "x"), 630);

    SwitchTo(2);
    const double d = First("ob_data_viewer"), r = First("ob_course_preview");
    EXPECT_EQ(std::vector<double>({Num(d, "x"), Num(d, "y"), Num(d, "w"), Num(d, "h")}),
              std::vector<double>({5, 96, 560, 599}));
    EXPECT_EQ(Num(Control("expand_all_button_id"), "x"), 590);
    EXPECT_EQ(Num(Control("expand_all_button_id"), "y"), 62);
    EXPECT_EQ(std::vector<double>({Num(r, "x"), Num(r, "y"), Num(r, "w"), Num(r, "h")}),
              std::vector<double>({590, 93, 385, 540}));
    EXPECT_EQ(Num(Control("import_button_id"), "y"), 638);
    // The first column takes what the other two leave, never below 50.
    for (const auto& [rest, first] : {std::pair{300.0, 260.0}, std::pair{520.0, 50.0}}) {
        Set(d, "columns_width", OwnedValue::Array({0.0, rest / 2, rest / 2}));
        UserEvent(win, 3);
        EXPECT_EQ(R(At(Var(d, "columns_width"), 0)), first);
    }

    SwitchTo(3);
    const double s = First("ob_surface_scrollable");
    EXPECT_EQ(std::vector<double>({Num(s, "x"), Num(s, "y"), Num(s, "w"), Num(s, "h")}),
              std::vector<double>({5, 96, 970, 568}));

    // An odd width: the pane is still 500 wide, the generator 60 % of it.
    Set(win, "w", 1001.0);
    SwitchTo(0);
    EXPECT_EQ(Num(Control("course_editor_id"), "w"), 500);
    SwitchTo(1);
    EXPECT_DOUBLE_EQ(Num(Control("assignment_generator_id"), "w"), 1001 * 0.6);
}

// A window whose corner lies between pixels (a resize scales it there):
// Expand All stands at the window's edge rounded down, Collapse All 15
// right of the window's own edge after Expand All, unrounded, in the Edit
// tab and in the chore list alike.
TEST_F(SidePanel, CollapseAllFollowsExpandAllFromTheWindowsOwnEdge) {
    OpenCourse(false);
    const auto check = [&](double expand, double collapse, const char* where) {
        EXPECT_EQ(Num(expand, "x"), 105) << where;
        EXPECT_EQ(Num(collapse, "x"), 100.5 + 15 + Num(expand, "w")) << where;
        EXPECT_EQ(Num(collapse, "y"), Num(expand, "y")) << where;
    };
    double win = Window();
    Set(win, "x", 100.5);
    Set(win, "y", 40.25);
    UserEvent(win, 3);
    check(Control("expand_all_button_id"), Control("collapse_all_button_id"), "Edit tab");

    h.CallScript("sc_goto_room_overlay", {Object("rm_chore_editor")});
    for (int i = 0; i < 10 && !(h.RoomName() == "rm_chore_editor" && First("ob_course_editor") >= 0); ++i)
        ASSERT_TRUE(h.StepFrames(1));
    ASSERT_TRUE(h.StepFrames(1));
    const double chores = First("ob_course_editor");
    ASSERT_GE(chores, 0);
    win = Window();
    Set(win, "x", 100.5);
    Set(win, "y", 40.25);
    UserEvent(win, 3);
    check(Num(chores, "expand_all_button_id"), Num(chores, "collapse_all_button_id"), "chore list");
}

// The Import and Copy to Others explanations stand at the window's own
// left edge + 5 and on the row rounded down below the title bar: a window
// half a pixel lower draws them on the same pixels, one half a pixel to the
// right moves them.
TEST_F(SidePanel, TabExplanationsRoundTheirRowOnly) {
    OpenCourse(false);
    const double win = Window();
    for (const auto& [tab, line] : {std::pair{2, "Import courses generously published by other users:"},
                                    std::pair{3, "You can share this course with your students."}}) {
        SwitchTo(tab);
        std::vector<std::string> shown;
        for (const auto& [wx, wy] : {std::pair{0.0, 0.0}, std::pair{0.0, 0.5}, std::pair{0.5, 0.0}}) {
            Set(win, "x", wx);
            Set(win, "y", wy);
            UserEvent(win, 3);
            ASSERT_TRUE(h.StepFrames(2));
            shown.push_back(apptest::SurfaceRegionDigest(h, "explanation", 5 * sx, (M + 5) * sy, (5 + Width(line)) * sx,
                                                         (M + 5 + E) * sy));
        }
        EXPECT_EQ(shown[1], shown[0]) << line;
        EXPECT_NE(shown[2], shown[0]) << line;
    }
}

// ---- The view menu --------------------------------------------------------------

TEST_F(SidePanel, TheViewMenuSwitchesViewsAndWritesTheMovedItemsBack) {
    Set(Controller(), "days", 7.0);
    Set(First("ob_persistent_events"), "calendar_event",
        OwnedValue::Array({OwnedValue::Array({1.0, 1.0, 60.0, 120.0, "old", "", 0.0, false, true})}));
    h.CallBuiltin("room_goto", {Object("rm_day_week")});
    ASSERT_TRUE(h.StepFrames(2));
    ASSERT_EQ(h.RoomName(), "rm_day_week");
    const double p = Panel();
    ASSERT_GE(p, 0);
    const OwnedValue menu = Var(p, "menu");
    ASSERT_GE(Length(menu), 3);
    EXPECT_EQ(At(menu, 0).Text(), "Day");
    EXPECT_EQ(Num(p, "h"), 2 * E);
    const std::string view = h.SaveArea() + "teach/view.info";
    std::remove(view.c_str());
    // A room start makes the menu anew (the room's instances keep their ids).
    auto fresh = [&] { return R(h.CallBuiltin("variable_instance_exists", {Panel(), "seen"})) < 0.5; };
    Set(p, "seen", 1.0);
    PressTab(1);  // "Week" while seven days show: nothing
    Step();
    EXPECT_FALSE(fresh());
    EXPECT_FALSE(std::ifstream(view).good());
    PressTab(0);  // "Day": the same room again, one day
    Step(2);
    EXPECT_EQ(h.RoomName(), "rm_day_week");
    EXPECT_EQ(Num(Controller(), "days"), 1);
    EXPECT_TRUE(fresh());
    EXPECT_TRUE(std::ifstream(view).good());

    // A moved block is written into its row before the room changes.
    const double item = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_day_calendar_event")}));
    const std::vector<std::pair<const char*, OwnedValue>> fields = {
        {"start_date", 2.0}, {"end_date", 3.0},    {"start_time", 90.0},   {"end_time", 150.0},
        {"title", "moved"}, {"description", "d"}, {"calendar", 5.0},      {"recover", OwnedValue::Bool(true)},
        {"save", OwnedValue::Bool(false)}};
    for (const auto& [name, value] : fields) Set(item, name, value);
    Set(item, "calendar_event_index", 0.0);
    const double stray = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_day_calendar_event")}));
    for (const auto& [name, value] : fields) Set(stray, name, value);
    Set(stray, "calendar_event_index", 9.0);  // no such row: none is made up
    PressTab(2);  // "Month"
    Step(2);
    EXPECT_EQ(h.RoomName(), "rm_month");
    const OwnedValue table = Var(First("ob_persistent_events"), "calendar_event");
    ASSERT_EQ(Length(table), 1);
    const OwnedValue row = At(table, 0);
    EXPECT_EQ(R(At(row, 0)), 2);
    EXPECT_EQ(R(At(row, 3)), 150);
    EXPECT_EQ(At(row, 4).Text(), "moved");
    EXPECT_EQ(R(At(row, 6)), 5);
    std::ifstream in(view);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("rm_month"), std::string::npos);
    Set(Panel(), "seen", 1.0);
    PressTab(2);  // "Month" in the month room: nothing
    Step();
    EXPECT_FALSE(fresh());
    // A month bar is written back, a bar of the day window is not.
    const double bar = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_month_calendar_event")}));
    const double pop =
        R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_month_calendar_event_day_window")}));
    for (const double id : {bar, pop}) {
        for (const auto& [name, value] : fields) Set(id, name, value);
        Set(id, "calendar_event_index", 0.0);
    }
    Set(bar, "title", "bar");
    Set(pop, "title", "window");
    PressTab(1);  // "Week"
    Step(2);
    EXPECT_EQ(h.RoomName(), "rm_day_week");
    EXPECT_EQ(Num(Controller(), "days"), 7);
    EXPECT_EQ(At(At(Var(First("ob_persistent_events"), "calendar_event"), 0), 4).Text(), "bar");
}

// ---- The strip's colours ----------------------------------------------------------

TEST_F(SidePanel, TheStripFillsTheCurrentTabAndLightensTheHoveredOne) {
    OpenCourse(false);
    const double p = Panel();
    const double y = Num(p, "y") + 2;
    h.CallBuiltin("draw_set_font", {h.Global("font_button")});
    const double x0 = Num(p, "x"), gap = Num(p, "gap");
    const double x1 = x0 + Width("Edit") + gap, x2 = x1 + Width("Generate") + gap;
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    h.Push(apptest::MotionEvent(int(std::lround((x1 + 2) * sx)), int(std::lround(y * sy))));
    ASSERT_TRUE(h.StepFrames(2));
    const std::string accent = apptest::RgbText(R(h.Global("accent")));
    EXPECT_EQ(apptest::SurfacePixel(h, "side_panel", int(x0 + 1), int(y)), accent);
    const std::string hovered = apptest::SurfacePixel(h, "side_panel", int(x1 + 1), int(y));
    const std::string plain = apptest::SurfacePixel(h, "side_panel", int(x2 + 1), int(y));
    EXPECT_NE(hovered, accent);
    EXPECT_NE(hovered, plain);
    EXPECT_NE(plain, accent);
}

// ---- The library request, the Bible readings, no panel ---------------------------

TEST_F(SidePanelOnline, TheImportTabAsksTheLibraryWithTheKeyFromTheSettings) {
    OpenCourse(true);
    for (int i = 0; i < 600 && https.Recorded().find("get_library") == std::string::npos; ++i) {
        ASSERT_TRUE(h.StepFrames(1));
        usleep(5000);
    }
    EXPECT_NE(https.Recorded().find("library.php"), std::string::npos);
    EXPECT_NE(https.Recorded().find("action=get_library&key=k-0123456789"), std::string::npos);
}

TEST_F(SidePanel, WithoutServerSettingsTheImportTabSendsNothingAndShowsAnEmptyTable) {
    OpenCourse(true);
    Step(5);
    EXPECT_EQ(Count("ob_data_viewer"), 1);
    // Nothing loaded: the table shows its loading ring, no rows.
    EXPECT_EQ(Num(First("ob_data_viewer"), "raw_content"), -1);
    EXPECT_EQ(Num(First("ob_data_viewer"), "ds_grid_library"), -1);
}

TEST_F(SidePanel, ANewCountDividesTheBibleReadingsAnew) {
    OpenCourse(false);
    SwitchTo(1);
    Step();
    const double text = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_11", Object("ob_smart_text")}));
    Set(text, "code", "<bible,Genesis,1,Revelation,22,-1,10>");
    std::vector<int> lengths;
    for (const double n : {5.0, 12.0}) {
        Set(Control("assignment_count_id"), "number", n);
        Set(Control("assignment_count_id"), "change", OwnedValue::Bool(true));
        Step();
        EXPECT_EQ(Num(Control("assignment_preview_id"), "item_count"), n);
        lengths.push_back(Length(Var(text, "bible_list")));
    }
    EXPECT_GT(lengths[0], 0);
    EXPECT_NE(lengths[0], lengths[1]);
    // Leaving the tab closes the smart-text editors too.
    SwitchTo(0);
    EXPECT_EQ(Count("ob_smart_text"), 0);
}

TEST_F(SidePanel, WithoutTheSidePanelTheWindowDrawsItsFrameOnly) {
    OpenCourse(false);
    h.CallBuiltin("instance_destroy", {Panel()});
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_EQ(h.RoomName(), "rm_course_editor");
}

}  // namespace
