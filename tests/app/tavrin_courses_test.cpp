// The courses area: the bundle reader's rows of 9, 10 and 14 values, its
// left-out rows and parts, and the export's names; then, in the running
// program, a record destroyed with the lists it owns, the preview of a
// bundle and its clicks, the import of its rows into the edited course and
// the deletion of a course in the course editor room (requests seen by the
// recording HTTPS server, ccs.info read back with Python's json), the zip
// export read back with Python's zipfile and `unzip -t`, and a deletion cut
// short by SIGKILL.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/courses/course_bundle.h"
#include "app/courses/course_export.h"
#include "app/records/server_text.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/course_editor_run.h"
#include "tests/app/pointer_events.h"
#include "tests/app/online_capture.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/https_test_server.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;
using tavrin::courses::CourseBundle;
using tavrin::courses::ReadCourseBundle;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
constexpr double kDsList = 2;  // ds_type_list

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
bool There(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A bundle whose table holds the given rows (JSON texts) under "0", "1" ...
std::string Bundle(const std::vector<std::string>& rows, const std::string& settings =
                                                             R"("settings":{"main":["Art FqFtDq[SMX] Craft","d",1.0,2.0]})") {
    std::string content;
    for (size_t k = 0; k < rows.size(); ++k) content += (k ? ",\"" : "\"") + std::to_string(k) + "\":" + rows[k];
    return "{\"content\":{" + content + "}," + settings + "}";
}

const std::string kRow9 = R"(["Read VpJqGq[GXRVDY]1","Desc",30.0,-1.0,2.0,"p",-1.0,"g",80.0])";
const std::string kRow10 = R"(["Ten","",45.0,44000.0,0.0,"p",-1.0,600.0,"t",90.0])";
const std::string kRow14 = R"(["Full","x",20.0,-1.0,1.0,"p",-1.0,0.0,"",-1.0,"tasks",0.0,0.0,0.0])";

// ---- The bundle's rows ---------------------------------------------------------

TEST(CourseBundle, RowsOfNineTenAndFourteenValues) {
    const CourseBundle b = ReadCourseBundle(Bundle({kRow9, kRow10, kRow14}));
    ASSERT_TRUE(b.rows.has_value());
    ASSERT_EQ(b.rows->size(), 3u);
    EXPECT_EQ(b.leftOut, 0u);
    const auto& nine = (*b.rows)[0];
    EXPECT_EQ(std::get<std::string>(nine[0]), "Read =1");
    EXPECT_EQ(std::get<double>(nine[7]), 0);  // no completion time in a 9-value row
    EXPECT_EQ(std::get<double>(nine[8]), 80);  // value 8 as it stands
    EXPECT_TRUE(std::holds_alternative<std::monostate>(nine[9]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(nine[10]));  // the empty list's text
    const auto& ten = (*b.rows)[1];
    EXPECT_EQ(std::get<double>(ten[7]), 600);
    EXPECT_EQ(std::get<double>(ten[9]), 90);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ten[10]));
    EXPECT_EQ(std::get<std::string>((*b.rows)[2][10]), "tasks");
    ASSERT_TRUE(b.settings.has_value());
    EXPECT_EQ(*b.settings->name, "Art & Craft");
    EXPECT_EQ(*b.settings->start, 1);
    EXPECT_FALSE(b.generator.has_value());
}

// Missing keys, rows that are no list, short rows and values of the wrong
// kind are left out and counted; the other rows close up.
TEST(CourseBundle, DamagedRowsAreLeftOutAndCounted) {
    struct Case {
        const char* what;
        std::string row;
    };
    const Case damaged[] = {
        {"no list", R"({"a":1})"},
        {"a number", "5"},
        {"eight values", R"(["a","b",1,1,1,"p",1,1])"},
        {"a name that is no text", R"([1,"b",1,1,1,"p",1,1,1])"},
        {"a time that is a list", R"(["a","b",[1],1,1,"p",1,1,1])"},
        {"a weight that is null", R"(["a","b",1,1,null,"p",1,1,1,1,"t"])"},
        {"tasks that are no text", R"(["a","b",1,1,1,"p",1,1,"",1,7])"},
    };
    for (const Case& c : damaged) {
        const CourseBundle b = ReadCourseBundle(Bundle({kRow9, c.row, kRow14}));
        ASSERT_TRUE(b.rows.has_value()) << c.what;
        EXPECT_EQ(b.rows->size(), 2u) << c.what;
        EXPECT_EQ(b.leftOut, 1u) << c.what;
        EXPECT_EQ(std::get<std::string>((*b.rows)[1][0]), "Full") << c.what;
    }
    // A key missing below the key count: "0" and "2" of three keys.
    const CourseBundle gap = ReadCourseBundle("{\"content\":{\"0\":" + kRow9 + ",\"2\":" + kRow14 + ",\"x\":1}}");
    ASSERT_TRUE(gap.rows.has_value());
    EXPECT_EQ(gap.rows->size(), 2u);
    EXPECT_EQ(gap.leftOut, 1u);  // "1" is missing; "2" is read, as the count is 3
    EXPECT_FALSE(gap.settings.has_value());
    // Texts for the time and the weight are kept as texts.
    const CourseBundle texts = ReadCourseBundle(Bundle({R"(["a","b","45","2",1,"p",1,1,1])"}));
    EXPECT_EQ(std::get<std::string>((*texts.rows)[0][2]), "45");
}

TEST(CourseBundle, PartsAndTextsThatAreNoCourse) {
    const std::string file = Bundle({kRow14});
    EXPECT_EQ(*ReadCourseBundle(file + "QwErTy[NEXT_FILE]" + "{\"gen\":1}").generator, "{\"gen\":1}");
    EXPECT_EQ(*ReadCourseBundle(file + "QwErTy[NEXT_FILE]").generator, "");
    EXPECT_FALSE(ReadCourseBundle(file + "QwErTy[NEXT_FILE]a" + "QwErTy[NEXT_FILE]b").generator.has_value());
    EXPECT_EQ(ReadCourseBundle(file + "QwErTy[NEXT_FILE]a" + "QwErTy[NEXT_FILE]b").rows->size(), 1u);
    for (const char* text : {"", "[1,2]", "5", "{\"content\":", "{\"content\":[1],\"settings\":[2]}", "\xff{"}) {
        const CourseBundle b = ReadCourseBundle(text);
        EXPECT_FALSE(b.rows.has_value()) << text;
        EXPECT_FALSE(b.settings.has_value()) << text;
    }
    // Only a text that is no JSON at all is marked so (the preview then
    // reports that the course could not be read instead of what it lacks).
    for (const char* text : {"", "{\"content\":", "\xff{", "not json"})
        EXPECT_FALSE(ReadCourseBundle(text).json) << text;
    for (const char* text : {"[1,2]", "5", "{}", "{\"content\":[1],\"settings\":[2]}"})
        EXPECT_TRUE(ReadCourseBundle(text).json) << text;
    // "main" values of the wrong kind are missing; the others are taken.
    const CourseBundle b = ReadCourseBundle(Bundle({}, R"("settings":{"main":[3,"D","x",9.0]})"));
    ASSERT_TRUE(b.settings.has_value());
    EXPECT_FALSE(b.settings->name.has_value());
    EXPECT_EQ(*b.settings->description, "D");
    EXPECT_FALSE(b.settings->start.has_value());
    EXPECT_EQ(*b.settings->end, 9);
    EXPECT_TRUE(b.rows->empty());
}

// ---- The export's names --------------------------------------------------------

TEST(CourseExport, TakenExtensionsAndTheProposedName) {
    for (const char* name : {"account.info", "calendar.events", "c1.course", "c1.ag", "profile.img", "x.y.ics"})
        EXPECT_TRUE(tavrin::courses::IsExportedFile(name)) << name;
    // A name without "." is its own extension.
    EXPECT_TRUE(tavrin::courses::IsExportedFile("info"));
    for (const char* name : {"profile.png", "png", "a.course.bak", "c1.AG", ".ics.tmp"})
        EXPECT_FALSE(tavrin::courses::IsExportedFile(name)) << name;
    EXPECT_EQ(tavrin::courses::ExportName("Ann", "Mar", 2025), "Ann_Tavrin_Mar_2025");
    EXPECT_EQ(tavrin::courses::ExportName("Ann Lee Smith", "Mar", 2025), "Ann_Lee Smith_Tavrin_Mar_2025");
}

// ---- In the running program ----------------------------------------------------

class Courses : public testing::Test {
protected:
    bool Begin(const apptest::HarnessOptions& options = {}, const char* password = "pw") {
        if (!h.Start(options)) return false;
        started = true;
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "Ann Lee", 0.0, "alice", password})}));
        mkdir((h.SaveArea() + "alice").c_str(), 0700);
        if (First("ob_persistent_events") < 0)
            h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        sx = ww / double(rooms::Run_Room->m_width);
        sy = wh / double(rooms::Run_Room->m_height);
        return true;
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) > 0.5; }
    void Set(double id, const char* name, const OwnedValue& v) { h.CallBuiltin("variable_instance_set", {id, name, v}); }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    OwnedValue At(const OwnedValue& a, int i) { return h.CallBuiltin("array_get", {a, i}); }
    int Length(const OwnedValue& a) { return int(R(h.CallBuiltin("array_length", {a}))); }
    void SetGlobal(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); }
    double Controller() { return First("ob_persistent"); }
    double Panel() { return First("ob_view_picker"); }
    void UserEvent(double id, int n) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }
    std::string Folder() { return h.SaveArea() + "alice/"; }
    void WriteAccountFile(const std::string& name, const std::string& text) {
        std::ofstream(Folder() + name, std::ios::binary) << text;
        h.CallScript("sc_add_to_list_of_files", {"alice/" + name});
    }

    // The course editor room opened on a course record.
    double OpenCourse(const char* id = "c1") { return apptest::OpenCourseEditorRoom(h, false, id); }
    // The Import tab, as its entry's press switches to it.
    double ImportTab() {
        const double p = Panel();
        Set(p, "selection_was", Num(p, "selection"));
        Set(p, "selection", 2);
        UserEvent(p, 1);
        h.StepFrames(1);
        return First("ob_course_preview");
    }
    // A bundle handed to the preview as the reply dispatcher hands it.
    void Receive(double preview, const std::string& bundle) {
        Set(preview, "library_download", bundle);
        UserEvent(preview, 0);
    }
    bool WaitFor(kvtest::RecordingHttpsServer& https, const std::string& text) {
        for (int i = 0; i < 600 && https.Recorded().find(text) == std::string::npos; ++i) {
            if (!h.StepFrames(1)) return false;
            usleep(5000);
        }
        return https.Recorded().find(text) != std::string::npos;
    }

    // A press of the left button at room pixel (x, y), then its release.
    void Press(double x, double y) {
        const int wx = int(std::lround(x * sx)), wy = int(std::lround(y * sy));
        h.Push(apptest::MotionEvent(wx, wy));
        h.Push(apptest::LeftButtonEvent(wx, wy, true));
        ASSERT_TRUE(h.StepFrames(1));
        h.Push(apptest::LeftButtonEvent(wx, wy, false));
    }

    TavrinHarness h;
    bool started = false;
    double sx = 1, sy = 1;
};

// The record's defaults, and the lists it owns going with it.
TEST_F(Courses, ARecordDestroyedTakesItsListsWithIt) {
    ASSERT_TRUE(Begin());
    const double today = R(h.Global("today"));
    const double course = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")}));
    EXPECT_EQ(Var(course, "schedule_type").Text(), "manual");
    EXPECT_EQ(Length(Var(course, "course_content")), 0);
    EXPECT_NEAR(Num(course, "course_end"), R(h.CallBuiltin("date_inc_day", {today, 30})), 1e-9);
    const double advanced = Num(course, "schedule_advanced_data");
    std::vector<double> lists;
    for (int i = 0; i < 3; ++i) lists.push_back(R(h.CallBuiltin("ds_list_create", {})));
    Set(course, "time_free_array", OwnedValue::Array({lists[0], lists[1], lists[2]}));
    ASSERT_TRUE(h.StepFrames(2));  // a collection in between
    h.CallBuiltin("instance_destroy", {course});
    ASSERT_TRUE(h.StepFrames(1));
    for (const double list : {advanced, lists[0], lists[1], lists[2]})
        EXPECT_EQ(R(h.CallBuiltin("ds_exists", {list, kDsList})), 0) << list;
    // A record made and destroyed at once leaves no list behind.
    const double quick = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")}));
    const double its = Num(quick, "schedule_advanced_data");
    h.CallBuiltin("instance_destroy", {quick});
    EXPECT_EQ(R(h.CallBuiltin("ds_exists", {its, kDsList})), 0);
}

// A bundle previewed: rows by length, the name and generator text, a
// damaged row left out; a click on the toggle opens an item and a second
// bundle replaces the rows, the "Expand All" choice opening every item.
TEST_F(Courses, ThePreviewShowsABundleAndItsClicksOpenItems) {
    ASSERT_TRUE(Begin());
    OpenCourse();
    const double preview = ImportTab();
    ASSERT_GE(preview, 0);
    EXPECT_EQ(Num(preview, "list"), 0);
    ASSERT_TRUE(h.StepFrames(1));  // the placeholder drawn
    Receive(preview, Bundle({kRow9, "[1]", kRow10, kRow14}) + "QwErTy[NEXT_FILE]GEN");
    const OwnedValue list = Var(preview, "list");
    ASSERT_EQ(Length(list), 3);
    EXPECT_EQ(At(At(list, 0), 0).Text(), "Read =1");
    EXPECT_EQ(At(At(list, 0), 10).Text(), h.Global("blank_ds_list_string").Text());
    EXPECT_EQ(At(At(list, 2), 10).Text(), "tasks");
    EXPECT_EQ(Length(At(list, 0)), 11);
    EXPECT_EQ(Var(preview, "course_name").Text(), "Art & Craft");
    EXPECT_EQ(Var(preview, "loaded_assignment_generator").Text(), "GEN");
    ASSERT_TRUE(h.StepFrames(1));
    // The toggle square of item 1 (room coordinates) clicked.
    const double x = Num(preview, "x"), y = Num(preview, "y"), w = Num(preview, "w"), ih = Num(preview, "item_height");
    Press(x + w - ih / 2, y + ih * 1.5);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(preview, "selected"), 1);
    // Opened, and measured by the redraw: description, time, weight, due
    // date, no tasks (a 10-value row).
    const double measured = R(At(Var(preview, "dropdown"), 1));
    EXPECT_EQ(R(At(Var(preview, "dropdown"), 0)), 0);
    EXPECT_EQ(measured, 4 * R(h.Global("event_height_max")));
    EXPECT_GT(Num(preview, "surface_total_h"), 3 * ih);
    // A second bundle (of one row) with "Expand All" chosen before.
    Set(Num(Panel(), "expand_all_button_id"), "pressed", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(R(Var(Panel(), "expand_all_import_preview")) > 0.5);
    Receive(preview, Bundle({kRow14}));
    EXPECT_EQ(Length(Var(preview, "list")), 1);
    EXPECT_GT(R(At(Var(preview, "dropdown"), 0)), 0);
    EXPECT_EQ(Var(preview, "loaded_assignment_generator").Text(), "GEN");  // one part: kept
    // A text that is no course keeps the rows.
    Receive(preview, "not json");
    EXPECT_EQ(Length(Var(preview, "list")), 1);
    ASSERT_TRUE(h.StepFrames(2));
    // A course of no rows previews nothing: list and dropdown 0, so the
    // import does not go ahead.
    Receive(preview, Bundle({}));
    EXPECT_EQ(Var(preview, "list").v.kind & 0xFFFFFF, VALUE_REAL) << "no array";
    EXPECT_EQ(Num(preview, "list"), 0);
    EXPECT_EQ(Num(preview, "dropdown"), 0);
    ASSERT_TRUE(h.StepFrames(1));
}

// The import: the rows started over, texts that are numbers read, others
// the defaults; the name and generator taken; the request sent escaped;
// the Edit tab shown.
TEST_F(Courses, ImportReplacesTheRowsAndCountsTheImport) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    apptest::OnlineCapture capture;
    {
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(Begin(options));
        capture.Attach();
        OpenCourse();
        Set(Controller(), "course_content",
            OwnedValue::Array({OwnedValue::Array({"old"}), OwnedValue::Array({"old"}), OwnedValue::Array({"old"})}));
        Set(Controller(), "loaded_assignment_generator", "mine");
        const double preview = ImportTab();
        ASSERT_GE(preview, 0);
        Receive(preview, Bundle({R"(["A","a",45.0,44000.0,2.0,"[1]",44001.0,600.0,"t",88.0,"tasks",1.0,2.0,3.0])",
                                 R"(["B","b","45",-1.0," 2 ","p",-1.0,0.0,"",-1.0,"t2"])",
                                 R"(["C","c","soon",-1.0,"x","p",-1.0,0.0,"",-1.0,"t3"])"}));
        Set(preview, "course_server_name_for_increment", "lib&id=1.course");
        h.CallScript("sc_button_import_course");
        const double c = Controller();
        const OwnedValue rows = Var(c, "course_content");
        ASSERT_EQ(Length(rows), 3);
        const OwnedValue a = At(rows, 0);
        ASSERT_EQ(Length(a), 14);
        EXPECT_EQ(R(At(a, 2)), 45);
        EXPECT_EQ(R(At(a, 3)), -1);
        EXPECT_EQ(R(At(a, 4)), 2);
        // The Edit tab's last-day prediction stashes the new editor: a task
        // text that is no list holds one empty, unticked task.
        EXPECT_EQ(At(a, 5).Text(), h.Global("one_false_entry_ds_list_string").Text());
        EXPECT_EQ(R(At(a, 6)), -1);
        EXPECT_EQ(R(At(a, 7)), 0);
        EXPECT_EQ(At(a, 8).Text(), "");
        EXPECT_EQ(R(At(a, 9)), -1);
        EXPECT_EQ(At(a, 10).Text(), h.Global("one_blank_entry_ds_list_string").Text());
        for (int k = 11; k < 14; ++k) EXPECT_EQ(R(At(a, k)), 0);
        EXPECT_EQ(R(At(At(rows, 1), 2)), 45);
        EXPECT_EQ(R(At(At(rows, 1), 4)), 2);
        EXPECT_EQ(R(At(At(rows, 2), 2)), R(h.Global("default_time_weight")));
        EXPECT_EQ(R(At(At(rows, 2), 4)), R(h.Global("default_mark_weight")));
        EXPECT_EQ(Length(Var(c, "dropdown")), 3);
        EXPECT_EQ(Var(c, "course_name").Text(), "Art & Craft");
        EXPECT_EQ(Var(c, "loaded_assignment_generator").Text(), "mine");  // the preview had none
        EXPECT_EQ(Num(c, "load_course_from_temporary"), 1);
        EXPECT_EQ(Num(Panel(), "selection"), 0);
        EXPECT_EQ(Num(Panel(), "selection_was"), 2);
        EXPECT_TRUE(WaitFor(https, "library_increment"));
        EXPECT_EQ(h.Finish(), 0);
        started = false;
    }
    const std::string printed = capture.Finish();
    if (HasFailure()) std::cerr << printed;
    const std::string recorded = https.Recorded();
    https.Stop();
    EXPECT_NE(recorded.find("action=library_increment&course_id=" + tavrin::SafeForServer("lib&id=1.course") +
                            "&key=k-0123456789"),
              std::string::npos)
        << recorded;
}

const std::string kPanel =
    R"({"order":["cal1","c0","c1","c9","c1"],"colors":[1.0,2.0,3.0,4.0,5.0],"visible":[1.0,1.0,0.0,1.0,1.0],"name":["x"],"sync_time":[20245.5]})";

// Python's reading of ccs.info: each list on a line.
std::string PanelLists(const std::string& path) {
    return kvtest::RunPython(R"(
import json, sys
m = json.load(open(sys.argv[1]))
for k in sorted(m):
    print(k, json.dumps(m[k]))
)",
                             "", {path}, true)
        .out;
}

// The deletion in the course editor room: two remove requests (the
// password escaped, never printed), ccs.info without the course's first
// entry in its lists, the files and the record gone, the last view shown.
TEST_F(Courses, DeletionRemovesTheFilesTheEntryAndTheRecord) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    const std::string password = "p&w=1";
    apptest::OnlineCapture capture;
    std::string folder;
    {
        apptest::HarnessOptions options;
        options.settings = https.Settings();
        ASSERT_TRUE(Begin(options, password.c_str()));
        capture.Attach();
        folder = Folder();
        WriteAccountFile("c1.course", "{}");
        WriteAccountFile("c9.course", "{}");
        Set(Controller(), "view_room", Object("rm_year"));
        // Outside the course editor room nothing happens.
        const double course = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_course")}));
        Set(course, "unique_id", "c1");
        Set(Controller(), "course_id", course);
        h.CallScript("sc_delete_course");
        EXPECT_TRUE(Exists(course));
        EXPECT_TRUE(There(folder + "c1.course"));
        h.CallBuiltin("instance_destroy", {course});
        const double edited = OpenCourse("c1");
        // After the room's own save of the list and its note of the view.
        WriteAccountFile("ccs.info", kPanel);
        Set(Controller(), "view_room", Object("rm_year"));
        h.CallScript("sc_delete_course");
        EXPECT_FALSE(Exists(edited));
        EXPECT_FALSE(There(folder + "c1.course"));
        EXPECT_TRUE(There(folder + "c9.course"));
        ASSERT_TRUE(h.StepFrames(2));
        EXPECT_EQ(h.RoomName(), "rm_year");
        EXPECT_TRUE(WaitFor(https, "c1.ag"));
        EXPECT_EQ(h.Finish(), 0);
        started = false;
    }
    const std::string printed = capture.Finish();
    if (HasFailure()) std::cerr << printed;
    const std::string recorded = https.Recorded();
    https.Stop();
    const std::string url = "action=remove&url=alice(" + tavrin::SafeForServer(password) + ")/c1.";
    EXPECT_NE(recorded.find(url + "course&key=k-0123456789"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(url + "ag&key=k-0123456789"), std::string::npos) << recorded;
    apptest::ExpectNoSecrets(printed, {password});
    EXPECT_EQ(PanelLists(folder + "ccs.info"),
              "colors [1.0, 2.0, 4.0, 5.0]\n"
              "name [\"x\"]\n"
              "order [\"cal1\", \"c0\", \"c9\", \"c1\"]\n"
              "sync_time [20245.5]\n"
              "visible [1.0, 1.0, 1.0, 1.0]\n");
}

// An id the panel list does not hold changes no list and writes nothing; a
// hostile id names no file; offline nothing is sent and the rest goes on.
TEST_F(Courses, DeletionOfAnUnlistedOrHostileIdLeavesThePanelList) {
    ASSERT_TRUE(Begin());
    const std::string panel = R"({"order":["c0"],"colors":[1.0,2.0,3.0]})";
    WriteAccountFile("c5.course", "{}");
    Set(Controller(), "view_room", Object("rm_month"));
    OpenCourse("c5");
    WriteAccountFile("ccs.info", panel);
    h.CallScript("sc_delete_course");
    EXPECT_EQ(ReadFile(Folder() + "ccs.info"), panel);
    EXPECT_FALSE(There(Folder() + "c5.course"));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_month");
    std::ofstream(h.SaveArea() + "victim.course") << "{}";
    OpenCourse("../victim");
    WriteAccountFile("ccs.info", panel);
    h.CallScript("sc_delete_course");
    EXPECT_TRUE(There(h.SaveArea() + "victim.course"));
    EXPECT_EQ(ReadFile(Folder() + "ccs.info"), panel);
}

// The export: the taken files of the folder under their bare names (the
// picture's .png left out, a listed file that is gone skipped), the name
// proposed for this month, an archive that Python and unzip read whole.
TEST_F(Courses, ZipExportHoldsTheTakenFilesUnderTheirNames) {
    kvtest::FakeZenity zenity;
    ASSERT_TRUE(Begin());
    const std::vector<std::string> taken = {"account.info", "calendar.events", "a.course", "b.course",
                                            "a.ag",         "profile.img",     "feed.ics"};
    for (const std::string& name : taken) WriteAccountFile(name, "text of " + name);
    WriteAccountFile("profile.png", "png");
    WriteAccountFile("gone.course", "x");
    unlink((Folder() + "gone.course").c_str());
    char out[] = "/tmp/kv_zip_course_XXXXXX";
    ASSERT_NE(mkdtemp(out), nullptr);
    const std::string zip = std::string(out) + "/export.zip";
    zenity.Answer("0", zip);
    h.CallScript("sc_zip_course");
    ASSERT_EQ(zenity.Runs(), 1);
    // The clock is pinned in June 2026 (KV_PINNED_CLOCKS in tests/CMakeLists.txt).
    const std::string name = "Ann_Lee_Tavrin_" + At(h.Global("month_3"), 5).Text() + "_2026";
    bool named = false;
    for (const std::string& arg : zenity.Args(1)) named = named || arg.find(name) != std::string::npos;
    EXPECT_TRUE(named) << name;
    for (int i = 0; i < 300 && !There(zip); ++i) {
        ASSERT_TRUE(h.StepFrames(1));
        usleep(5000);
    }
    ASSERT_TRUE(h.StepFrames(5));
    const std::string listing = kvtest::RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in sorted(z.infolist(), key=lambda i: i.filename):
        print(i.filename, z.read(i).decode())
)",
                                                  "", {zip}, true)
                                  .out;
    std::vector<std::string> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    std::string want;
    for (const std::string& n : sorted) want += n + " text of " + n + "\n";
    EXPECT_EQ(listing, want);
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);
    // A cancelled panel saves nothing; a folder with nothing taken asks
    // nothing.
    unlink(zip.c_str());
    zenity.Answer("1", "");
    h.CallScript("sc_zip_course");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_FALSE(There(zip));
    SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "Bo", 0.0, "bob", "pw"})}));
    mkdir((h.SaveArea() + "bob").c_str(), 0700);
    h.CallScript("sc_zip_course");
    EXPECT_EQ(zenity.Runs(), 2);
    rmdir(out);
}

// ---- A deletion cut short --------------------------------------------------------

// The child: makes a course with its files and its panel entry, deletes it
// in the course editor room, and again, until it is killed.
[[noreturn]] void DeleteForever(int pipeOut) {
    TavrinHarness h;
    if (!h.Start()) _exit(2);
    const auto obj = [&](const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); };
    h.CallBuiltin("variable_global_set",
                  {"accounts", OwnedValue::Array({OwnedValue::Array({"", "Ann", 0.0, "alice", "pw"})})});
    const std::string folder = h.SaveArea() + "alice/";
    mkdir(folder.c_str(), 0700);
    h.CallBuiltin("instance_create_layer", {0, 0, "la_9", obj("ob_persistent_events")});
    const double controller = R(h.CallBuiltin("instance_find", {obj("ob_persistent"), 0}));
    h.CallBuiltin("variable_instance_set", {controller, "view_room", obj("rm_course_editor")});
    std::string order = "[", colors = "[";
    for (int k = 0; k < 300; ++k) {
        order += (k ? ",\"c" : "\"c") + std::to_string(k) + "\"";
        colors += (k ? "," : "") + std::to_string(k) + ".0";
    }
    const std::string panel =
        "{\"order\":" + order + "],\"colors\":" + colors + "],\"pad\":[\"" + std::string(20000, 'x') + "\"]}";
    // The test's own files are put in place whole, so that only the
    // deletion's writes can be cut.
    const auto put = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + name + ".new", std::ios::binary) << text;
        if (rename((folder + name + ".new").c_str(), (folder + name).c_str()) != 0) _exit(6);
    };
    put("ccs.info", panel);
    h.CallScript("sc_add_to_list_of_files", {"alice/ccs.info"});
    const std::string save = h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
    close(pipeOut);
    for (int i = 0;; ++i) {
        put("ccs.info", panel);
        put("c7.course", "{\"whole\":[1.0]}");
        if (h.RoomName() != "rm_course_editor") {
            h.CallBuiltin("room_goto", {obj("rm_course_editor")});
            if (!h.StepFrames(2)) _exit(4);
        }
        const double course = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", obj("ob_course")}));
        h.CallBuiltin("variable_instance_set", {course, "unique_id", "c7"});
        h.CallBuiltin("variable_instance_set", {controller, "course_id", course});
        h.CallScript("sc_delete_course");
        if (!h.StepFrames(1)) _exit(5);
    }
}

TEST(CoursesKill, ADeletionCutShortLeavesWholeFiles) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3; ++round) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(DeleteForever, useconds_t(1500000 + rng() % 1000000), &save));
        const std::string lists = kvtest::RunPython(R"(
import json, sys
m = json.load(open(sys.argv[1]))
o, c = m['order'], m['colors']
assert len(o) == len(c), (len(o), len(c))
assert len(o) in (299, 300), len(o)
assert ('c7' in o) == (len(o) == 300)
assert len(m['pad'][0]) == 20000
print('whole')
)",
                                                    "", {save + "alice/ccs.info"}, true)
                                    .out;
        EXPECT_EQ(lists, "whole\n") << round;
        const std::string course = save + "alice/c7.course";
        if (There(course)) {
            EXPECT_EQ(ReadFile(course), "{\"whole\":[1.0]}") << round;
        }
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
