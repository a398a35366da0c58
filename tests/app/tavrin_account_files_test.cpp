// The account's record files through Tavrin's own start-up: account folders
// written by a Python fixture writer straight from the files' layouts are
// opened as an account opening does (row 0 of accounts, then the settings
// initialiser and the per-account loader on "la_9"), giving the course
// records, the chores, the event table in its order, the course date range
// and the start room; damaged folders open with defaults and no script
// error; every writer's file is read back by Python, and saving, opening and
// saving again gives the same files apart from their stamps; a process
// killed while it saves leaves every file whole and the account opens.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/accounts/account_rows.h"
#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/kvl/kvl.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

std::string Fixtures() {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/tavrin_records/account_fixtures.py");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TavrinAccountFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    OwnedValue At(const OwnedValue& array, int i) { return h.CallBuiltin("array_get", {array, i}); }
    int Length(const OwnedValue& array) { return int(h.CallBuiltin("array_length", {array}).Real()); }
    static double Index(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    OwnedValue Field(const OwnedValue& instance, const char* name) {
        return h.CallBuiltin("variable_instance_get", {instance, name});
    }
    void SetField(const OwnedValue& instance, const char* name, OwnedValue v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    }
    std::vector<OwnedValue> Instances(const char* object) {
        std::vector<OwnedValue> all;
        const int n = int(h.CallBuiltin("instance_number", {Object(object)}).Real());
        for (int i = 0; i < n; ++i) all.push_back(h.CallBuiltin("instance_find", {Object(object), i}));
        return all;
    }
    OwnedValue Loader() { return h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0}); }
    // The fixture writer's scenario in the save area.
    void WriteScenario(const std::string& scenario) {
        const kvtest::PythonResult r = kvtest::RunPython(Fixtures(), "", {"write", h.SaveArea(), scenario}, true);
        ASSERT_EQ(r.status, 0) << r.out;
    }
    // Opens the account of `user` as the login room and the account opening
    // do: the calendar records go first.
    // The view room the student's view file names, entered before the account
    // opens: its controller plans the open account's courses when it is made,
    // so the files written here are the loaded rows as they are.
    void InTheViewRoomFirst() {
        h.CallBuiltin("room_goto", {Object("rm_year")});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), "rm_year");
        // A chores record made there before the account opened goes: the account's own is loaded.
        h.CallBuiltin("instance_destroy", {Object("ob_chores")});
        ASSERT_TRUE(h.StepFrames(1));
    }
    void Open(const char* user, double kind) {
        for (const OwnedValue& i : Instances("ob_calendar")) h.CallBuiltin("instance_destroy", {i});
        ASSERT_TRUE(h.StepFrames(1));
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", kind, user, "pw"})})});
        h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_globals")});
        h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
    }
    // Closes it: the records and the loader go; the chores record stays.
    void Close() {
        for (const char* o : {"ob_persistent_events", "ob_course", "ob_calendar"})
            for (const OwnedValue& i : Instances(o)) h.CallBuiltin("instance_destroy", {i});
        ASSERT_TRUE(h.StepFrames(1));
    }
    // Python's reading of a written file (account_fixtures.py dump).
    std::string Dump(const std::string& path) {
        const kvtest::PythonResult r = kvtest::RunPython(Fixtures(), "", {"dump", h.SaveArea() + path}, true);
        EXPECT_EQ(r.status, 0) << path << ": " << r.out;
        return r.out;
    }
    std::string ListText(const std::string& json) {
        return kvtest::RunPython(Fixtures(), "", {"listtext", json}).out.substr(0, std::string::npos);
    }
    std::vector<std::string> CourseIds() {
        std::vector<std::string> ids;
        for (const OwnedValue& c : Instances("ob_course")) ids.push_back(Field(c, "unique_id").Text());
        return ids;
    }
    OwnedValue Course(const std::string& id) {
        for (const OwnedValue& c : Instances("ob_course"))
            if (Field(c, "unique_id").Text() == id) return c;
        ADD_FAILURE() << "no course " << id;
        return OwnedValue();
    }
    // Every writer of the account, the side panel holding every record in
    // the order of ccs.info. The records' display fields come with their
    // own objects' events: until then the test gives them.
    void SaveAll() {
        for (const char* o : {"ob_calendar", "ob_chores"})
            for (const OwnedValue& r : Instances(o)) {
                if (Field(r, "color").Kind() == VALUE_REAL) continue;
                for (const char* f : {"color", "order"}) SetField(r, f, 0);
                SetField(r, "bars_only", OwnedValue::Bool(false));
                SetField(r, "show", 1);
                SetField(r, "event_height_bar", 8);
                SetField(r, "event_height_original", 18);
                if (std::string(o) == "ob_chores") SetField(r, "unique_id", "chores");
            }
        // Instances made outside a frame join the room at its next frame; the
        // view room asked for by the view file has its own side panel.
        ASSERT_TRUE(h.StepFrames(1));
        OwnedValue panel = h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0});
        ASSERT_GE(Index(panel), 0) << h.RoomName();
        OwnedValue list = OwnedValue::Array({});
        int k = 0;
        for (const char* o : {"ob_calendar", "ob_course", "ob_chores"})
            for (const OwnedValue& r : Instances(o)) {
                OwnedValue row = OwnedValue::Array({"label", "", r, 0});
                SET_RValue_Array(&list.v, &row.v, nullptr, k++);
            }
        SetField(panel, "list", list);
        h.CallScript("sc_load_ccs");
        h.CallScript("sc_save_courses");
        h.CallScript("sc_save_calendars");
        h.CallScript("sc_save_chores");
        h.CallScript("sc_save_ccs");
    }

    TavrinHarness h;
};

TEST_F(TavrinAccountFiles, AStudentsFolderOpensIntoItsRecordsInTheFilesOrder) {
    WriteScenario("student");
    Open("alice", 1);

    // ccs.info's order: the course files it names (one named twice, twice),
    // the rest passed over: no file, an iCal file, a path part refused.
    EXPECT_EQ(CourseIds(), (std::vector<std::string>{"c9", "c10", "c11", "c12", "c14", "c10"}));
    const OwnedValue ccsFiles = Field(h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}), "ccs_files");
    EXPECT_EQ(ccsFiles.Texts(), (std::vector<std::string>{"alice/calendar.events", "alice/teacher_calendar.events",
                                                          "alice/c9.course", "alice/c10.course", "alice/c11.course",
                                                          "alice/c12.course", "alice/c14.course", "alice/ghost.ics"}));

    // The row layouts by their length.
    const OwnedValue c9 = Course("c9");
    const OwnedValue r9 = At(Field(c9, "course_content"), 0);
    ASSERT_EQ(Length(r9), 13);
    EXPECT_EQ(At(r9, 0).Text(), "Nine & one");
    EXPECT_EQ(At(r9, 7).Real(), 0);
    EXPECT_EQ(At(r9, 8).Text(), "spare");
    EXPECT_EQ(At(r9, 9).Real(), 80);
    EXPECT_EQ(At(r9, 10).Text(), h.Global("blank_ds_list_string").Text());
    EXPECT_EQ(At(r9, 11).Real(), 0);
    // A 7-value "main": stored -1s replaced, the defaults of what is not a number.
    EXPECT_EQ(Field(c9, "course_assignments_per_day").Real(), 1);
    EXPECT_EQ(Field(c9, "schedule_type").Text(), "automatic");
    EXPECT_EQ(Field(c9, "days_to_get_back_on_track").Real(), h.Global("days_to_get_back_on_track_default").Real());
    EXPECT_EQ(Field(c9, "course_start_time").Real(), h.Global("school_start_time_default").Real());

    const OwnedValue c10 = Course("c10");
    EXPECT_EQ(Length(At(Field(c10, "course_content"), 0)), 13);
    const OwnedValue weekdays = Field(c10, "course_weekdays");
    ASSERT_EQ(Length(weekdays), 7);
    EXPECT_EQ(At(weekdays, 0).Real(), 1);
    EXPECT_EQ(At(weekdays, 1).Real(), 0);
    EXPECT_EQ(At(weekdays, 6).Real(), 1);

    // Damaged rows are passed over and the rows after them close up.
    EXPECT_EQ(Length(Field(Course("c11"), "course_content")), 2);
    const OwnedValue c12 = Course("c12");
    ASSERT_EQ(Length(Field(c12, "course_content")), 2);
    const OwnedValue r12 = At(Field(c12, "course_content"), 1);
    EXPECT_EQ(Length(r12), 14);
    EXPECT_EQ(At(r12, 11).Real(), 46001);
    EXPECT_EQ(At(r12, 12).Kind(), VALUE_UNDEFINED);
    // The stored daily times (500-900, 480 and one that is no number) are not
    // read: every course of the opened account follows its school day.
    for (const OwnedValue& c : {Course("c11"), c12}) {
        EXPECT_EQ(Field(c, "course_start_time").Real(), h.Global("school_start_time_default").Real());
        EXPECT_EQ(Field(c, "course_end_time").Real(), h.Global("school_end_time_default").Real());
    }
    EXPECT_NE(h.Global("school_start_time_default").Real(), 500);
    EXPECT_NE(h.Global("school_start_time_default").Real(), 480);
    const OwnedValue c14 = Course("c14");
    EXPECT_EQ(Field(c14, "share").Real(), 0);
    EXPECT_EQ(Field(c14, "course_description").Text(), "x=y");
    EXPECT_EQ(At(At(Field(c14, "course_content"), 0), 0).Text(), "P%Q");

    // The event table: own events (impactful, then neutral), then the teacher's.
    const OwnedValue loader = Loader();
    const OwnedValue events = Field(loader, "calendar_event");
    // Row "2" of six values gives what it holds, its flag undefined.
    ASSERT_EQ(Length(events), 7);
    const char* titles[] = {"Exam & quiz", "N0", "N1", "N2", "N3", "T0", "T1"};
    const double impactful = Index(h.Global("impactful_id")), neutral = Index(h.Global("neutral_id"));
    const double calendars[] = {impactful, neutral, neutral, neutral, neutral, impactful, neutral};
    for (int i = 0; i < 7; ++i) {
        const OwnedValue e = At(events, i);
        EXPECT_EQ(At(e, 4).Text(), titles[i]);
        EXPECT_EQ(Index(At(e, 6)), calendars[i]) << i;
        EXPECT_EQ(At(e, 8).Real() > 0.5, i < 5) << i;
    }
    EXPECT_EQ(At(At(events, 0), 7).Real(), 1);
    EXPECT_EQ(At(At(events, 3), 7).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(h.Global("neutral_id"), "share").Real(), 1);
    EXPECT_EQ(Field(h.Global("impactful_id"), "share").Real(), 0);
    EXPECT_EQ(Field(loader, "earliest_course_date").Real(), 45980);
    EXPECT_EQ(Field(loader, "latest_course_date").Real(), 46300);
    EXPECT_EQ(Field(loader, "uninitiated").Real(), 1);
    EXPECT_EQ(Length(Field(loader, "time_free_array")), 0);

    // Chores: the damaged row passed over, list texts as arrays.
    const OwnedValue chores = h.CallBuiltin("instance_find", {Object("ob_chores"), 0});
    EXPECT_EQ(Field(chores, "share").Real(), 0);
    const OwnedValue content = Field(chores, "chore_content");
    ASSERT_EQ(Length(content), 2);
    const OwnedValue chore = At(content, 0);
    EXPECT_EQ(At(chore, 2).Texts(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(Length(At(chore, 9)), 7);
    EXPECT_EQ(At(At(chore, 9), 1).Real(), 1);
    EXPECT_EQ(Length(At(chore, 10)), 0);
    const OwnedValue done = At(At(chore, 11), 0);
    EXPECT_EQ(At(done, 0).Text(), "alice");
    EXPECT_EQ(At(done, 2).Real(), 46003);

    // The iCal calendar exists without events; the view file's room is asked for.
    EXPECT_EQ(Length(h.Global("google_id")), 1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_year");
}

TEST_F(TavrinAccountFiles, WrittenFilesReadBackAndSurviveAnotherOpening) {
    WriteScenario("student");
    InTheViewRoomFirst();
    Open("alice", 1);
    SaveAll();
    std::map<std::string, std::string> first;
    for (const char* f : {"c9.course", "c10.course", "c11.course", "c12.course", "c14.course", "calendar.events",
                          "chores.info", "ccs.info"})
        first[f] = Dump(std::string("alice/") + f);
    // The teacher's events never reach the account's own file; its titles
    // are written as they are.
    // Flags read back as numbers, and are written so.
    EXPECT_NE(first["calendar.events"].find("\"share\": [1.0, 0.0]"), std::string::npos) << first["calendar.events"];
    EXPECT_NE(first["calendar.events"].find("Exam & quiz"), std::string::npos);
    EXPECT_EQ(first["calendar.events"].find("T0"), std::string::npos);
    EXPECT_NE(first["calendar.events"].find("\"3\": [46004.0, 46004.0, 600.0, 660.0, \"N3\""), std::string::npos)
        << first["calendar.events"];
    EXPECT_NE(first["calendar.events"].find("\"2\": [46005.0, 46005.0, 600.0, 660.0, \"N2\", \"desc\""),
              std::string::npos)
        << first["calendar.events"];
    // Rows of 13 columns are written with 12 values, of 14 with 14.
    EXPECT_NE(first["c11.course"].find("\"1\": [\"A\", \"d\", 30.0, 46000.0, 2.0, [1.0, 0.0], -1.0, 15.0, "
                                       "\"spare\", 80.0, [\"read\", \"write\"], 0.0]"),
              std::string::npos)
        << first["c11.course"];
    EXPECT_NE(first["c14.course"].find("46001.0, 600.0, 660.0]"), std::string::npos) << first["c14.course"];
    // The daily times written are the school day's, which the course took
    // when it was read (its file said 500 to 900).
    EXPECT_NE(first["c11.course"].find("\"main\": [\"Course 11\", \"\", 46000.0, 46200.0, 1.0, \"automatic\", 2.0, "
                                       "[1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0], 540.0, 960.0]"),
              std::string::npos)
        << first["c11.course"];
    EXPECT_NE(first["chores.info"].find("[\"alice\", \"bob\"]"), std::string::npos) << first["chores.info"];
    EXPECT_NE(first["chores.info"].find("[[\"alice\", 46001.0, 46003.0]]"), std::string::npos) << first["chores.info"];
    EXPECT_NE(first["ccs.info"].find("\"order\": [\"c9\", \"c10\", \"c11\", \"c12\", \"c14\", \"gcal\", \"c10\", "
                                     "\"chores\", \"impactful\", \"neutral\"]"),
              std::string::npos)
        << first["ccs.info"];
    EXPECT_NE(first["ccs.info"].find("\"bars\": [true, true, true, true, true, true, true, true, true, false]"),
              std::string::npos)
        << first["ccs.info"];

    // The fixture's own damaged files were kept aside at the first opening;
    // what the program wrote is never moved aside.
    const auto keptAside = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(h.SaveArea() + "alice/"))
            n += e.path().filename().string().find(".damaged-") != std::string::npos;
        return n;
    };
    const int aside = keptAside();
    // Opened and saved again: the same files. Rows of the older layouts are
    // written in the current one from the second save on.
    const auto again = [&] {
        Close();
        Open("alice", 1);
        SaveAll();
        std::map<std::string, std::string> files;
        for (const auto& [file, text] : first) files[file] = Dump("alice/" + file);
        return files;
    };
    const std::map<std::string, std::string> second = again();
    for (const char* file : {"c14.course", "calendar.events", "chores.info", "ccs.info"})
        EXPECT_EQ(second.at(file), first[file]) << file;
    EXPECT_NE(second.at("c11.course").find("0.0, null, null]"), std::string::npos) << second.at("c11.course");
    EXPECT_EQ(again(), second);
    EXPECT_EQ(keptAside(), aside);
}

TEST_F(TavrinAccountFiles, DamagedAndMissingFilesOpenWithDefaults) {
    WriteScenario("damaged");
    WriteScenario("no_ccs");
    WriteScenario("student");
    Open("alice", 1);
    Close();
    // Another account after one with chores starts with none.
    Open("bob", 0);
    // Files that do not decode give no record and are kept aside.
    EXPECT_EQ(CourseIds(), (std::vector<std::string>{"5"}));
    for (const char* name : {"a.course", "b.course", "c.course", "calendar.events", "chores.info", "view.info"})
        EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "bob/" + name)) << name;
    const OwnedValue c = Instances("ob_course")[0];
    EXPECT_EQ(Field(c, "course_name").Text(), "");
    EXPECT_EQ(Field(c, "share").Real(), 1);
    EXPECT_EQ(Length(Field(c, "course_content")), 0);
    EXPECT_EQ(Length(Field(Loader(), "calendar_event")), 0);
    const OwnedValue chores = h.CallBuiltin("instance_find", {Object("ob_chores"), 0});
    EXPECT_EQ(Length(Field(chores, "chore_content")), 0);
    EXPECT_EQ(Field(chores, "share").Real(), 1);
    ASSERT_TRUE(h.StepFrames(2));

    // Course files without ccs.info are not read.
    Close();
    Open("carol", 0);
    EXPECT_TRUE(CourseIds().empty());
    EXPECT_EQ(Field(Loader(), "earliest_course_date").Real(), -1);
    EXPECT_EQ(Field(Loader(), "latest_course_date").Real(), -1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.Finish(), 0);
}

// Each file a reader takes and the program writes again, as a file that
// decodes, as one that holds another kind where a table (or the file's own
// object) stands, and as one holding a value its reader cannot use (a list
// of another kind, a row it passes over, an element of a kind it does not
// take).
struct KeptFile {
    const char* name;
    std::string good, otherKind, unusable;
    bool emptyIsSound = false;  // the program writes it empty itself
};
std::vector<KeptFile> KeptFiles() {
    const std::string events = R"({"sync_time":[1.0],"share":[1.0,0.0],"impactful_events":{"0":[46000.0,46000.0,)"
                               R"(-1.0,-1.0,"Exam","",0.0,0.0]},"neutral_events":{"0":[46001.0,46001.0,600.0,660.0,)"
                               R"("N0","",0.0,0.0]}})";
    return {
        {"calendar.events", events, R"({"sync_time":[1.0],"impactful_events":"Exam","neutral_events":{}})",
         R"({"sync_time":[1.0],"impactful_events":{"0":["soon",46000.0,-1.0,-1.0,"Exam","",0.0,0.0]}})"},
        {"teacher_calendar.events", events, R"({"impactful_events":{},"neutral_events":[1.0]})",
         R"({"neutral_events":{"0":[46001.0,46001.0,600.0,660.0,["N0"],"",0.0,0.0]}})"},
        {"chores.info",
         R"({"sync_time":[1.0],"share":[1.0],"content":{"0":["C",5.0,"",false,46000.0,-1.0,"before",540.0,)"
         R"("daily","","",""]}})",
         R"({"content":[1.0,2.0]})", R"({"sync_time":[1.0],"share":["yes"],"content":{}})"},
        {"view.info", R"({"sync_time":[1.0],"view":["rm_year",1.0,46000.0,46000.0],"day":["normal"]})",
         R"("{\"view\":[\"rm_year\"]}")", R"({"sync_time":[1.0],"view":["rm_year","1",46000.0]})"},
        // A text where its list stands: the list the close would write empty.
        {"icals.info", R"({"sync_time":[1.0],"icals":["gcal"]})", R"(["gcal"])",
         R"({"sync_time":[1.0],"icals":"gcal"})"},
        {"ccs.info", R"({"sync_time":[1.0],"order":["k"],"colors":[1.0],"bars":[false],"visible":[1.0]})", R"("order")",
         R"({"sync_time":[1.0],"order":["k"],"colors":["red"]})"},
        {"ss.info", R"({"sync_time":[1.0],"order":["pupil@x.org"],"name":["Pupil"]})", R"([["x"]])",
         R"({"sync_time":[1.0],"order":[["pupil@x.org"]]})"},
        {"k.course",
         R"({"sync_time":[1.0],"share":[1.0],"content":{},"settings":{"main":["K","",46000.0,46100.0,1.0,)"
         R"("manual",2.0]}})",
         R"({"content":[1.0,2.0],"settings":{}})",
         R"({"sync_time":[1.0],"content":{"0":["A","d",30.0,"soon",2.0,"T",-1.0,"s",80.0]},"settings":{"main":["K"]}})"},
        // The course window writes a course without a generator state an empty file.
        {"g1.ag", R"({"sync_time":[1.0],"tiers":{"0":["A","","T",5.0,2.0]},"indent":[0.0]})", R"({"tiers":["A"]})",
         R"({"sync_time":[1.0],"tiers":{"0":["A","","T","five",2.0]}})", true},
        {"preferences.info", tavrin::PreferencesFileText(R"({"sync_time":[1.0],"ui":[1.0,2.0,0.0,0.0,"Course"]})"),
         tavrin::PreferencesFileText(R"(["ui",1.0])"),
         tavrin::PreferencesFileText(R"({"sync_time":[1.0],"ui":["blue",2.0,0.0,0.0,"Course"]})")},
        {"account.info", R"({"sync_time":[1.0],"main":[false,"Dora",true,"u","pw",""]})", R"("Dora")",
         R"({"sync_time":"1.0","main":[false,"Dora",true,"u","pw",""]})"},
    };
}

TEST_F(TavrinAccountFiles, AFileThatDoesNotDecodeIsKeptAsideAndNeverWrittenOver) {
    namespace fs = std::filesystem;
    const OwnedValue controller = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    const std::vector<KeptFile> files = KeptFiles();
    const std::vector<std::pair<const char*, std::function<std::string(const KeptFile&)>>> damages = {
        {"whole", [](const KeptFile& f) { return f.good; }},
        {"cut", [](const KeptFile& f) { return f.good.substr(0, f.good.size() / 2); }},
        {"empty", [](const KeptFile&) { return std::string(); }},
        {"garbage", [](const KeptFile&) { return std::string("\x01not a file at all {]"); }},
        {"other kind", [](const KeptFile& f) { return f.otherKind; }},
        {"unusable value", [](const KeptFile& f) { return f.unusable; }}};
    for (size_t d = 0; d < damages.size(); ++d) {
        const auto& [damage, make] = damages[d];
        SCOPED_TRACE(damage);
        // Every file of one account so, and every reader of them.
        const std::string user = "u" + std::to_string(d);
        const std::string folder = h.SaveArea() + user + "/";
        fs::create_directories(folder);
        for (const KeptFile& f : files) {
            std::ofstream(folder + f.name, std::ios::binary) << make(f);
            h.CallScript("sc_add_to_list_of_files", {user + "/" + f.name});
        }
        h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
        Open(user.c_str(), 0);
        const OwnedValue courses = h.CallBuiltin("ds_list_create");
        h.CallBuiltin("ds_list_add", {courses, user + "/k.course"});
        h.CallScript("sc_load_courses", {courses});
        h.CallBuiltin("ds_list_destroy", {courses});
        h.CallScript("sc_load_ss_folders", {user});
        const OwnedValue course = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")});
        SetField(course, "unique_id", "g1");
        SetField(controller, "course_id", course);
        SetField(controller, "loaded_assignment_generator", "");
        h.CallScript("sc_load_assignment_generator");
        h.CallBuiltin("instance_destroy", {course});
        const OwnedValue accounts = h.Global("accounts");
        h.CallScript("sc_load_accounts_from_file");
        h.CallBuiltin("variable_global_set", {"accounts", accounts});

        const OwnedValue notices = h.Global("file_notices");
        std::map<std::string, std::string> kept;  // file: its damaged copy
        for (const KeptFile& f : files) {
            SCOPED_TRACE(f.name);
            std::vector<std::string> aside;
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                if (e.path().filename().string().starts_with(std::string(f.name) + ".damaged-"))
                    aside.push_back(e.path().filename().string());
            if (std::string(damage) == "whole" || (std::string(damage) == "empty" && f.emptyIsSound)) {
                EXPECT_TRUE(aside.empty());
                EXPECT_TRUE(fs::exists(folder + f.name));
                continue;
            }
            ASSERT_EQ(aside.size(), 1u);
            kept[f.name] = aside[0];
            // Its name says when it was found: date and time.
            EXPECT_EQ(aside[0].size(), std::string(f.name).size() + std::string(".damaged-20270101-000030").size())
                << aside[0];
            EXPECT_FALSE(fs::exists(folder + f.name));
            struct stat st {};
            ASSERT_EQ(stat((folder + aside[0]).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            bool told = false;
            for (int i = 0; i < Length(notices); ++i)
                told = told || At(notices, i).Texts() ==
                                   std::vector<std::string>{"damaged", user + "/" + f.name, user + "/" + aside[0]};
            EXPECT_TRUE(told);
        }
        EXPECT_EQ(size_t(Length(notices)), kept.size());

        // Every writer: each damaged copy keeps what it held.
        for (const char* save : {"sc_save_account", "sc_save_calendars", "sc_save_courses", "sc_save_ccs",
                                 "sc_save_view", "sc_save_icals", "sc_save_chores", "sc_save_preferences"})
            h.CallScript(save);
        Close();
        ASSERT_TRUE(h.StepFrames(2));
        for (const KeptFile& f : files) {
            if (!kept.count(f.name)) continue;
            std::ifstream in(folder + kept[f.name], std::ios::binary);
            std::stringstream held;
            held << in.rdbuf();
            EXPECT_EQ(held.str(), make(f)) << f.name;
        }
        if (kept.empty()) continue;
        // The window tells it: one message dialog names each file and where its copy is.
        const OwnedValue dialog = h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0});
        ASSERT_GE(Index(dialog), 0);
        EXPECT_EQ(Field(dialog, "title").Text(), "Damaged files");
        const std::string text = Field(dialog, "text").Text();
        EXPECT_TRUE(
            text.starts_with("These files could not be read. Each was kept aside, and Tavrin goes on "
                             "without what they held:"))
            << text;
        for (const auto& [name, aside] : kept)
            EXPECT_NE(text.find("\n" + user + "/" + name + ", kept as " + folder + aside), std::string::npos) << text;
        // "Ok" closes it.
        SetField(Field(dialog, "button"), "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(2));
        EXPECT_LT(Index(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0})), 0);
    }
    EXPECT_EQ(h.Finish(), 0);
}

// The actions that read a file and write it again keep a damaged one aside
// first and tell it, as the loaders do: a course shared with a student (the
// student's side-panel list), a mark pushed to a student's course file, the
// course window's commit (the generator state), a calendar's and a course's
// deletion (the side-panel list). Where the action starts the file anew, it
// is written as for a missing one.
TEST_F(TavrinAccountFiles, AnActionThatRewritesADamagedFileKeepsItAsideFirst) {
    namespace fs = std::filesystem;
    const auto read = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    Open("tess", 0);
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue controller = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    const OwnedValue student = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_student")});
    SetField(student, "username", "pupil");
    SetField(student, "password", "pw");
    SetField(student, "teacher", OwnedValue::Bool(false));
    const auto course = [&] {
        const OwnedValue c = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")});
        SetField(c, "unique_id", "k");
        SetField(c, "color", 5);
        SetField(controller, "course_id", c);
    };
    const auto inCourseWindow = [&] {
        h.CallBuiltin("room_goto", {Object("rm_course_editor")});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), "rm_course_editor");
        course();
    };
    const std::string panel = R"({"sync_time":[1.0],"order":["k","g1"],"colors":[1.0,2.0],"bars":[false,false],)"
                              R"("visible":[1.0,1.0]})";
    const std::string state = R"({"sync_time":[1.0],"tiers":{"0":["A","","T",5.0,2.0]},"indent":[0.0]})";
    struct Rewrite {
        const char* name;
        std::string file, text;  // the damaged file and what it holds
        std::function<void()> act;
        std::function<void(const std::optional<std::string>&)> after;  // of what the file then holds
    };
    const auto gone = [](const std::optional<std::string>& now) { EXPECT_FALSE(now) << *now; };
    const std::vector<Rewrite> rewrites = {
        {"course shared", "pupil/ccs.info", panel.substr(0, 30),
         [&] {
             course();
             h.CallScript("sc_push_course_to_student", {"k.course", student});
         },
         // A new list of the student's, with the shared course alone.
         [](const std::optional<std::string>& now) {
             ASSERT_TRUE(now);
             const std::optional<tavrin::PanelRead> list = tavrin::ReadPanel(*now);
             ASSERT_TRUE(list) << *now;
             ASSERT_EQ(list->order.size(), 1u) << *now;
             EXPECT_EQ(std::get<std::string>(list->order[0]), "k");
         }},
        {"mark pushed", "pupil/k.course", R"({"sync_time":[1.0],"content":[1.0],"settings":{}})",
         [&] {
             EXPECT_EQ(h.CallScript("sc_push_grade_to_student", {"pupil/k.course", 0, 90, "pupil"}).Real(), 0);
         },
         gone},
        {"calendar deleted", "tess/ccs.info", panel.substr(0, 40),
         [&] {
             const OwnedValue calendar = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_calendar")});
             SetField(calendar, "unique_id", "g1");
             h.CallScript("sc_delete_calendar", {calendar});
         },
         gone},
        {"course deleted", "tess/ccs.info", "[" + panel + "]",
         [&] {
             inCourseWindow();
             h.CallScript("sc_delete_course");
         },
         gone},
        {"course window committed", "tess/k.ag", state.substr(0, state.size() - 3),
         [&] {
             inCourseWindow();
             SetField(controller, "loaded_assignment_generator", "");
             const OwnedValue window = h.CallBuiltin("instance_find", {Object("ob_window"), 0});
             ASSERT_GE(Index(window), 0);
             SetField(Field(window, "button_0"), "pressed", OwnedValue::Bool(true));
             CInstance* w = CInstance::Find(int(Index(window)));
             gamedata::Perform_Event(w, w, 7, 21);
         },
         // As for a course without a state: an empty file.
         [](const std::optional<std::string>& now) { EXPECT_EQ(now, std::optional<std::string>("")); }},
    };
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.name);
        const fs::path path = h.SaveArea() + r.file;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << r.text;
        h.CallScript("sc_add_to_list_of_files", {r.file});
        h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
        r.act();
        std::vector<std::string> aside;
        for (const fs::directory_entry& e : fs::directory_iterator(path.parent_path()))
            if (e.path().filename().string().starts_with(path.filename().string() + ".damaged-"))
                aside.push_back(e.path().string());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read(aside[0]), r.text);
        EXPECT_EQ(At(h.Global("file_notices"), 0).Texts(),
                  (std::vector<std::string>{"damaged", r.file, aside[0].substr(h.SaveArea().size())}));
        r.after(read(path));
        fs::remove(aside[0]);
    }
    // The empty state the commit wrote is no damage to the generator's reader.
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    SetField(controller, "loaded_assignment_generator", "");
    course();
    h.CallScript("sc_load_assignment_generator");
    EXPECT_EQ(Length(h.Global("file_notices")), 0);
    EXPECT_EQ(read(h.SaveArea() + "tess/k.ag"), std::optional<std::string>(""));
    EXPECT_EQ(h.Finish(), 0);
}

// A save the disk takes no more of (a file size limit stands in for a full
// disk) leaves the file as it was and is told in the window.
TEST_F(TavrinAccountFiles, ASaveThatFailsKeepsTheLastGoodFileAndIsTold) {
    WriteScenario("student");
    Open("alice", 1);
    ASSERT_TRUE(h.StepFrames(3));
    const std::string path = h.SaveArea() + "alice/calendar.events";
    const auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string before = read();
    ASSERT_GT(before.size(), 64u);
    // The fixture's damaged files were told at the opening.
    for (const OwnedValue& d : Instances("ob_window_statement")) h.CallBuiltin("instance_destroy", {d});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    h.CallScript("sc_save_calendars");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(read(), before);
    EXPECT_EQ(At(h.Global("file_notices"), 0).Texts(),
              (std::vector<std::string>{"unsaved", "alice/calendar.events", ""}));
    ASSERT_TRUE(h.StepFrames(2));
    const OwnedValue dialog = h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0});
    ASSERT_GE(Index(dialog), 0);
    EXPECT_EQ(Field(dialog, "title").Text(), "File not saved");
    EXPECT_EQ(Field(dialog, "text").Text(),
              "Tavrin could not save alice/calendar.events (the disk may be full, or the folder not writable). The "
              "last saved copy is kept.");
    // A save that reaches the disk is told nothing.
    h.CallBuiltin("instance_destroy", {dialog});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    h.CallScript("sc_save_calendars");
    EXPECT_EQ(Length(h.Global("file_notices")), 0);
}

// A file another program wrote after the opening read it: the save keeps
// that copy aside and tells it before it writes its own; the next save,
// over its own file, keeps nothing aside and tells nothing.
TEST_F(TavrinAccountFiles, ASaveOverAFileChangedOnDiskKeepsThatCopyAsideAndTellsIt) {
    WriteScenario("student");
    Open("alice", 1);
    ASSERT_TRUE(h.StepFrames(3));
    const std::string folder = h.SaveArea() + "alice/";
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const auto copies = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().starts_with("calendar.events.changed-"))
                found.push_back(e.path().filename().string());
        return found;
    };
    for (const OwnedValue& d : Instances("ob_window_statement")) h.CallBuiltin("instance_destroy", {d});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    const std::string theirs = R"({"sync_time":[2027001.0],"written":["elsewhere"]})";
    std::ofstream(folder + "calendar.events", std::ios::binary) << theirs;
    h.CallScript("sc_save_calendars");
    const std::vector<std::string> kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(folder + kept[0]), theirs);
    EXPECT_NE(read(folder + "calendar.events").find("impactful"), std::string::npos);
    EXPECT_EQ(At(h.Global("file_notices"), 0).Texts(),
              (std::vector<std::string>{"changed", "alice/calendar.events", "alice/" + kept[0]}));
    ASSERT_TRUE(h.StepFrames(2));
    const OwnedValue dialog = h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0});
    ASSERT_GE(Index(dialog), 0);
    EXPECT_EQ(Field(dialog, "title").Text(), "File changed");
    // (The path of the copy is broken to the message's lines.)
    EXPECT_TRUE(Field(dialog, "text")
                    .Text()
                    .starts_with("The file alice/calendar.events was changed by another program after Tavrin read it. "
                                 "That copy was kept "
                                 "as "))
        << Field(dialog, "text").Text();
    h.CallBuiltin("instance_destroy", {dialog});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    h.CallScript("sc_save_calendars");
    EXPECT_EQ(Length(h.Global("file_notices")), 0);
    EXPECT_EQ(copies().size(), 1u);
}

// An events file with a table of another kind is kept aside and still
// gives the events of its other table; a missing title or description is the
// text "undefined"; the save writes the calendar as the JSON encoder writes
// an instance.
TEST_F(TavrinAccountFiles, ADamagedEventsFileGivesTheEventsItStillHolds) {
    namespace fs = std::filesystem;
    const std::string folder = h.SaveArea() + "eva/";
    fs::create_directories(folder);
    const std::string text =
        R"({"sync_time":[1.0],"share":[0.0,1.0],"impactful_events":"Exam","neutral_events":{)"
        R"("0":[46001.0,46001.0,600.0,660.0,"A FqFtDq[SMX] B","D",0.0,true],"1":[46002.0,46002.0,0.0,1439.0],)"
        R"("2":[46003.0,46003.0,60.0,120.0,7.0,null,100001.0,false]}})";
    std::ofstream(folder + "calendar.events", std::ios::binary) << text;
    h.CallScript("sc_add_to_list_of_files", {"eva/calendar.events"});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    Open("eva", 0);
    const OwnedValue notices = h.Global("file_notices");
    ASSERT_EQ(Length(notices), 1);
    const std::vector<std::string> notice = At(notices, 0).Texts();
    ASSERT_EQ(notice.size(), 3u);
    EXPECT_EQ(notice[0], "damaged");
    std::ifstream aside(h.SaveArea() + notice[2], std::ios::binary);
    std::stringstream held;
    held << aside.rdbuf();
    EXPECT_EQ(held.str(), text);

    const OwnedValue events = Field(Loader(), "calendar_event");
    ASSERT_EQ(Length(events), 3);
    const double neutral = Index(h.Global("neutral_id"));
    const struct {
        const char *title, *description;
    } expected[] = {{"A & B", "D"}, {"undefined", "undefined"}, {"7", "undefined"}};
    for (int i = 0; i < 3; ++i) {
        const OwnedValue e = At(events, i);
        EXPECT_EQ(At(e, 0).Real(), 46001 + i);
        EXPECT_EQ(At(e, 4).Text(), expected[i].title) << i;
        EXPECT_EQ(At(e, 5).Text(), expected[i].description) << i;
        EXPECT_EQ(Index(At(e, 6)), neutral) << i;
    }
    EXPECT_EQ(At(At(events, 0), 7).Real(), 1);
    EXPECT_EQ(At(At(events, 1), 7).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(h.Global("neutral_id"), "share").Real(), 0);
    EXPECT_EQ(Field(h.Global("impactful_id"), "share").Real(), 1);

    h.CallScript("sc_save_calendars");
    std::ifstream in(folder + "calendar.events", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    const std::string calendar = "\"@ref instance(" + std::to_string(int(neutral)) + ")\"";
    EXPECT_NE(
        saved.str().find(R"("neutral_events":{"0":[46001.0,46001.0,600.0,660.0,"A & B","D",)" + calendar +
                         ",1.0],\"1\":[46002.0,46002.0,0.0,1439.0,\"undefined\",\"undefined\"," + calendar + ",null]"),
        std::string::npos)
        << saved.str();
    EXPECT_NE(saved.str().find(R"("impactful_events":{})"), std::string::npos) << saved.str();
    EXPECT_EQ(h.Finish(), 0);
}

// Root reads every file whatever its mode: while this lives, the thread reads
// and writes files by their modes alone, as any other user does.
class ByModesAlone {
public:
    ByModesAlone() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ByModesAlone() {
        if (m_lowered) (void)syscall(SYS_capset, &m_header, m_saved);
    }
    ByModesAlone(const ByModesAlone&) = delete;
    ByModesAlone& operator=(const ByModesAlone&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

// An account file there but unread (its owner may not read it, or a folder
// stands at its name) is written over by no saver, and told with why.
TEST_F(TavrinAccountFiles, AFileThereUnreadIsWrittenByNoSaverAndTold) {
    namespace fs = std::filesystem;
    const std::string folder = h.SaveArea() + "una/";
    fs::create_directories(folder);
    const std::string events = R"({"sync_time":[1.0],"share":[1.0,1.0],"impactful_events":{},"neutral_events":{)"
                               R"("0":[46001.0,46001.0,600.0,660.0,"A","",0.0,false],)"
                               R"("1":[46002.0,46002.0,600.0,660.0,"B","",0.0,false],)"
                               R"("2":[46003.0,46003.0,600.0,660.0,"C","",0.0,false],)"
                               R"("3":[46004.0,46004.0,600.0,660.0,"D","",0.0,false]}})";
    const std::map<std::string, std::string> unreadable = {
        {"calendar.events", events},
        {"icals.info", R"({"sync_time":[1.0],"icals":["gcal"]})"},
        {"preferences.info", tavrin::PreferencesFileText(R"({"sync_time":[1.0],"ui":[1.0,2.0,0.0,0.0,"Course"]})")},
    };
    for (const auto& [name, text] : unreadable) {
        std::ofstream(folder + name, std::ios::binary) << text;
        ASSERT_EQ(chmod((folder + name).c_str(), 0), 0);
        h.CallScript("sc_add_to_list_of_files", {"una/" + name});
    }
    fs::create_directories(folder + "view.info");
    h.CallScript("sc_add_to_list_of_files", {"una/view.info"});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    OwnedValue notices;
    {
        const ByModesAlone byModes;
        Open("una", 0);
        EXPECT_EQ(Length(Field(Loader(), "calendar_event")), 0);
        for (const char* save : {"sc_save_calendars", "sc_save_view", "sc_save_icals", "sc_save_preferences"})
            h.CallScript(save);
        notices = h.Global("file_notices");
        Close();
        ASSERT_TRUE(h.StepFrames(1));
    }
    for (const auto& [name, text] : unreadable) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat((folder + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0u);
        std::ifstream in(folder + name, std::ios::binary);
        std::stringstream now;
        now << in.rdbuf();
        EXPECT_EQ(now.str(), text);
    }
    EXPECT_TRUE(fs::is_directory(folder + "view.info"));
    // Each told once, with why; no save was tried and failed.
    std::map<std::string, std::string> told;
    for (int i = 0; i < Length(notices); ++i) {
        const std::vector<std::string> n = At(notices, i).Texts();
        ASSERT_EQ(n.size(), 3u);
        EXPECT_EQ(n[0], "unread") << n[1];
        told[n[1]] = n[2];
    }
    EXPECT_EQ(told, (std::map<std::string, std::string>{{"una/calendar.events", "Tavrin is not allowed to read it"},
                                                        {"una/icals.info", "Tavrin is not allowed to read it"},
                                                        {"una/preferences.info", "Tavrin is not allowed to read it"},
                                                        {"una/view.info", "it is a folder"}}));
    ASSERT_TRUE(h.StepFrames(2));
    const OwnedValue dialog = h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0});
    ASSERT_GE(Index(dialog), 0);
    EXPECT_EQ(Field(dialog, "title").Text(), "Files not read");
    const std::string text = Field(dialog, "text").Text();
    EXPECT_TRUE(
        text.starts_with("Tavrin could not read these files. Each is left as it is: Tavrin does not save "
                         "over them or upload them, and goes on without what it could not read:"))
        << text;
    EXPECT_NE(text.find("\nuna/view.info (it is a folder)"), std::string::npos) << text;
    // Told once in the run: reading the held files again tells nothing more.
    h.CallBuiltin("instance_destroy", {dialog});
    ASSERT_TRUE(h.StepFrames(1));
    {
        const ByModesAlone byModes;
        Open("una", 0);
        for (const char* save : {"sc_save_calendars", "sc_save_view", "sc_save_icals", "sc_save_preferences"})
            h.CallScript(save);
        EXPECT_EQ(Length(h.Global("file_notices")), 0);
        Close();
        ASSERT_TRUE(h.StepFrames(2));
    }
    EXPECT_LT(Index(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0})), 0);
    EXPECT_EQ(h.Finish(), 0);
}

// A damaged file is moved aside under the first name that is free: a name
// the file layer refuses (a link leading out) is taken. When no name is free
// the file stays where it is, and no saver writes over it.
TEST_F(TavrinAccountFiles, ADamagedFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    namespace fs = std::filesystem;
    const std::string cut = R"({"sync_time":[1.0],"share":[1.0,1.0],"impactful_events":{"0":[46000.0,46)";
    // The names the finding may give in this second and the next two.
    const auto stems = [&] {
        std::vector<std::string> out;
        const OwnedValue now = h.CallBuiltin("date_current_datetime");
        for (int s = 0; s < 3; ++s) {
            const OwnedValue t = h.CallBuiltin("date_inc_second", {now, s});
            const auto part = [&](const char* f) { return int(h.CallBuiltin(f, {t}).Real()); };
            char text[40];
            std::snprintf(text, sizeof(text), "%04d%02d%02d-%02d%02d%02d", part("date_get_year"),
                          part("date_get_month"), part("date_get_day"), part("date_get_hour"), part("date_get_minute"),
                          part("date_get_second"));
            out.push_back(std::string("calendar.events.damaged-") + text);
        }
        return out;
    };
    for (const int taken : {1, 100}) {
        SCOPED_TRACE(taken);
        const std::string user = "dan" + std::to_string(taken);
        const std::string folder = h.SaveArea() + user + "/";
        fs::create_directories(folder);
        std::ofstream(folder + "calendar.events", std::ios::binary) << cut;
        h.CallScript("sc_add_to_list_of_files", {user + "/calendar.events"});
        for (const std::string& stem : stems())
            for (int n = 1; n <= taken; ++n)
                fs::create_symlink("/proc/self", folder + (n == 1 ? stem : stem + "-" + std::to_string(n)));
        h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
        Open(user.c_str(), 0);
        h.CallScript("sc_save_calendars");
        std::vector<std::string> moved;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (!e.is_symlink() && e.path().filename().string().starts_with("calendar.events.damaged-"))
                moved.push_back(e.path().filename().string());
        std::ifstream in(folder + (moved.empty() ? std::string("calendar.events") : moved[0]), std::ios::binary);
        std::stringstream held;
        held << in.rdbuf();
        EXPECT_EQ(held.str(), cut);
        if (taken == 1) {
            ASSERT_EQ(moved.size(), 1u);
            EXPECT_TRUE(moved[0].ends_with("-2")) << moved[0];
            EXPECT_EQ(At(At(h.Global("file_notices"), 0), 0).Text(), "damaged");
        } else {
            EXPECT_TRUE(moved.empty());
            const OwnedValue first = At(h.Global("file_notices"), 0);
            EXPECT_EQ(first.Texts(), (std::vector<std::string>{"unread", user + "/calendar.events",
                                                               "it is damaged, and could not be kept aside"}));
        }
        Close();
    }
    EXPECT_EQ(h.Finish(), 0);
}

// A save refused because the file is a link that leads out of the save
// area writes nothing through it and is told with that cause.
TEST_F(TavrinAccountFiles, ASaveToALinkThatLeadsOutIsToldWithItsCause) {
    WriteScenario("student");
    Open("alice", 1);
    ASSERT_TRUE(h.StepFrames(3));
    namespace fs = std::filesystem;
    const std::string path = h.SaveArea() + "alice/calendar.events";
    const std::string outside = h.SaveArea() + "../outside.events";
    std::ofstream(outside) << "theirs";
    fs::remove(path);
    ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
    // The fixture's damaged files were told at the opening.
    for (const OwnedValue& d : Instances("ob_window_statement")) h.CallBuiltin("instance_destroy", {d});
    h.CallBuiltin("variable_global_set", {"file_notices", OwnedValue::Array({})});
    h.CallScript("sc_save_calendars");
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(At(h.Global("file_notices"), 0).Texts(),
              (std::vector<std::string>{"leads_out", "alice/calendar.events", ""}));
    ASSERT_TRUE(h.StepFrames(2));
    const OwnedValue dialog = h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0});
    ASSERT_GE(Index(dialog), 0);
    EXPECT_EQ(Field(dialog, "title").Text(), "File not saved");
    EXPECT_EQ(Field(dialog, "text").Text(),
              "Tavrin could not save alice/calendar.events (it, or a folder on its way, is a link that leads out of "
              "Tavrin's folder). Nothing was written there.");
}

TEST_F(TavrinAccountFiles, GeneratorStatesFileAndSnapshot) {
    Open("gina", 0);
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue controller = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    const OwnedValue course = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")});
    SetField(course, "unique_id", "g1");
    SetField(controller, "course_id", course);
    SetField(controller, "loaded_assignment_generator", "");
    SetField(controller, "upload_array", OwnedValue::Array({}));
    // The generator and its preview as their Generate tab makes them.
    const OwnedValue generator =
        h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_assignment_generator")});
    const OwnedValue preview =
        h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_assignment_generator_preview")});
    const auto type = [&](const char* name) {
        return OwnedValue::Array({name, "", h.Global("one_blank_entry_ds_list_string"), 30, 1});
    };
    SetField(generator, "list_data", OwnedValue::Array({type("Read & <basic,1,n,1>"), type("B"), type("C")}));
    SetField(generator, "tiers", 3);
    // The rows' widgets made from these records, or its end step would copy
    // the default type's widgets back over them.
    CInstance* made = CInstance::Find(int(REAL_RValue_Ex(&generator.v)));
    ASSERT_NE(made, nullptr);
    gamedata::Perform_Event(made, made, 7, 11);
    SetField(preview, "indent", OwnedValue::Array({0, 1, 2, 0}));
    SetField(preview, "item_count", 12);
    SetField(preview, "collapse", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    const auto firstName = [&] { return At(At(Field(generator, "list_data"), 0), 0).Text(); };
    const auto setFirstName = [&](const char* name) {
        OwnedValue types = Field(generator, "list_data");
        OwnedValue first = type(name);
        SET_RValue_Array(&types.v, &first.v, nullptr, 0);
        SetField(generator, "list_data", types);
    };

    h.CallScript("sc_save_assignment_generator", {OwnedValue::Bool(true)});
    const std::string file = Dump("gina/g1.ag");
    EXPECT_NE(file.find("\"sizes\": [3.0, 12.0, true]"), std::string::npos) << file;
    // The preview's rebuild gives every one of the 12 items an entry.
    EXPECT_NE(file.find("\"indent\": [0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]"), std::string::npos)
        << file;
    EXPECT_NE(file.find("\"0\": [\"Read FqFtDq[SMX] <basic,1,n,1>\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"2\": [\"C\""), std::string::npos) << file;
    EXPECT_EQ(Field(controller, "upload_array").Texts(), (std::vector<std::string>{"gina(pw)/g1.ag"}));

    // A snapshot leaves the file and the queue alone and is loaded first.
    setFirstName("Changed");
    h.CallScript("sc_save_assignment_generator", {OwnedValue::Bool(false)});
    EXPECT_EQ(Dump("gina/g1.ag"), file);
    EXPECT_EQ(Length(Field(controller, "upload_array")), 1);
    setFirstName("Other");
    h.CallScript("sc_load_assignment_generator");
    EXPECT_EQ(firstName(), "Changed");

    // Without a snapshot, the file: two stored types in a generator of three
    // leave the third, and the sizes rebuild both.
    SetField(controller, "loaded_assignment_generator", "");
    const auto writeState = [&](const std::string& text) {
        std::ofstream(h.SaveArea() + "gina/g1.ag", std::ios::binary | std::ios::trunc) << text;
    };
    writeState(R"({"sync_time":[1.0],"tiers":{"0":["X FqFtDq[SMX] Y","","T",5,2],"1":["Q","","T",5,2]},)"
               R"("indent":[1],"sizes":[2,5,false]})");
    h.CallScript("sc_load_assignment_generator");
    EXPECT_EQ(firstName(), "X & Y");
    EXPECT_EQ(At(At(Field(generator, "list_data"), 2), 0).Text(), "C");
    EXPECT_EQ(Field(generator, "tiers").Real(), 2);
    EXPECT_EQ(Field(preview, "tiers").Real(), 2);
    EXPECT_EQ(Field(preview, "item_count").Real(), 5);
    EXPECT_EQ(Field(preview, "collapse").Real(), 0);
    EXPECT_EQ(At(Field(preview, "indent"), 0).Real(), 1);
    EXPECT_EQ(At(Field(preview, "indent"), 3).Real(), 0);
    // Without "sizes" the types change and nothing is rebuilt.
    writeState(R"({"tiers":{"0":["Z","","T",5,2]}})");
    h.CallScript("sc_load_assignment_generator");
    EXPECT_EQ(firstName(), "Z");
    EXPECT_EQ(Field(generator, "tiers").Real(), 2);
    // A damaged file changes nothing.
    writeState("{\"tiers\":");
    h.CallScript("sc_load_assignment_generator");
    EXPECT_EQ(firstName(), "Z");
}

TEST_F(TavrinAccountFiles, TheDashboardsSingleCourseKeepsItsPathAndTimes) {
    WriteScenario("student");
    InTheViewRoomFirst();
    Open("alice", 1);
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue controller = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    SetField(controller, "upload_array", OwnedValue::Array({}));
    SetField(controller, "course_id", Course("c11"));
    // Daily times of its own, which this reader keeps.
    SetField(Course("c11"), "course_start_time", 500);
    SetField(controller, "course_file", "alice/dash.course");
    h.CallScript("sc_save_course_for_dashboard");
    const std::string file = Dump("alice/dash.course");
    // Every row with 14 values; nothing queued.
    EXPECT_NE(file.find("\"0\": [\"A\", \"d\", 30.0, 46000.0, 2.0, [1.0, 0.0], -1.0, 15.0, \"spare\", 80.0, "
                        "[\"read\", \"write\"], 0.0, 0.0, null]"),
              std::string::npos)
        << file;
    EXPECT_EQ(Length(Field(controller, "upload_array")), 0);
    h.CallScript("sc_load_course_for_dashboard", {"alice/dash.course"});
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue dash = Course("dash");
    EXPECT_EQ(Field(dash, "course_start_time").Real(), 500);
    EXPECT_EQ(Length(Field(dash, "course_content")), 2);
    // A path part the checked path builder refuses reads nothing.
    const size_t before = Instances("ob_course").size();
    h.CallScript("sc_load_course_for_dashboard", {"../alice/dash.course"});
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Instances("ob_course").size(), before);
}

TEST_F(TavrinAccountFiles, TheDashboardsStudentList) {
    Open("tess", 0);
    h.CallBuiltin("room_goto", {Object("rm_dashboard")});
    ASSERT_TRUE(h.StepFrames(2));
    ASSERT_EQ(h.RoomName(), "rm_dashboard");
    const OwnedValue panel = h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0});
    const OwnedValue dashboard = h.CallBuiltin("instance_find", {Object("ob_dashboard"), 0});
    SetField(dashboard, "calendar_course_selector_is_empty", OwnedValue::Bool(false));
    // No student rows: nothing written, and the dashboard knows.
    SetField(panel, "list", OwnedValue::Array({}));
    h.CallScript("sc_save_ccs");
    EXPECT_FALSE(std::ifstream(h.SaveArea() + "tess/ss.info").good());
    h.CallScript("sc_load_ccs");
    EXPECT_EQ(Field(dashboard, "calendar_course_selector_is_empty").Real(), 1);

    // Students given the fields their own events will set.
    std::vector<OwnedValue> students;
    const char* users[] = {"class#pupil", "a&b", "zed"};
    for (const char* user : users) {
        const OwnedValue s = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_student")});
        SetField(s, "username", user);
        SetField(s, "name", user);
        SetField(s, "color", 0);
        SetField(s, "show", OwnedValue::Bool(true));
        SetField(s, "order", -1);
        students.push_back(s);
    }
    OwnedValue list = OwnedValue::Array({});
    for (size_t i = 0; i < students.size(); ++i) {
        OwnedValue row = OwnedValue::Array({users[i], "", students[i], 0});
        SET_RValue_Array(&list.v, &row.v, nullptr, int(i));
    }
    SetField(panel, "list", list);
    std::filesystem::create_directories(h.SaveArea() + "tess");
    std::ofstream(h.SaveArea() + "tess/ss.info", std::ios::binary | std::ios::trunc)
        << R"({"sync_time":[1.0],"order":["aFqFtDq[SMX]b","class#pupil","nobody"],"colors":[255,65280],)"
           R"("name":["Ann FqFtDq[SMX] Bo",""],"visible":[false]})";
    h.CallScript("sc_load_ccs");
    const OwnedValue rows = Field(panel, "list");
    ASSERT_EQ(Length(rows), 3);
    const char* labels[] = {"Ann & Bo", "pupil", "zed"};
    for (int i = 0; i < 3; ++i) {
        const OwnedValue record = At(At(rows, i), 2);
        EXPECT_EQ(At(At(rows, i), 0).Text(), labels[i]) << i;
        EXPECT_EQ(Field(record, "order").Real(), i);
    }
    EXPECT_EQ(Field(students[1], "show").Real(), 0);
    EXPECT_EQ(Field(students[0], "color").Real(), 65280);
    EXPECT_EQ(Field(students[2], "color").Real(), 0);

    h.CallScript("sc_save_ccs");
    const std::string file = Dump("tess/ss.info");
    EXPECT_NE(file.find("\"order\": [\"a&b\", \"class#pupil\", \"zed\"]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"name\": [\"Ann & Bo\", \"pupil\", \"zed\"]"), std::string::npos) << file;
    // The student folders that exist (folders are those of indexed files).
    const OwnedValue f = h.CallScript("sc_file_text_open_write", {"zed/account.info"});
    h.CallBuiltin("file_text_close", {f});
    EXPECT_EQ(h.CallScript("sc_load_ss_folders", {"tess"}).Texts(), (std::vector<std::string>{"zed"}));
}

TEST_F(TavrinAccountFiles, ACourseRecordFreesTheListsItOwns) {
    const OwnedValue course = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")});
    EXPECT_EQ(Field(course, "schedule_type").Text(), "manual");
    EXPECT_EQ(Field(course, "course_end").Real(), h.CallBuiltin("date_inc_day", {h.Global("today"), 30}).Real());
    const OwnedValue advanced = Field(course, "schedule_advanced_data");
    const OwnedValue a = h.CallBuiltin("ds_list_create"), b = h.CallBuiltin("ds_list_create");
    SetField(course, "time_free_array", OwnedValue::Array({a, b}));
    h.CallBuiltin("instance_destroy", {course});
    ASSERT_TRUE(h.StepFrames(1));
    for (const OwnedValue& list : {advanced, a, b})
        EXPECT_EQ(h.CallBuiltin("ds_exists", {list, 2}).Real(), 0) << Index(list);
}

// The child: opens the fixture student's account and saves its files until
// it is killed; tells the parent its save area first.
[[noreturn]] void SaveForever(int pipeOut) {
    TavrinHarness h;
    if (!h.Start()) _exit(2);
    if (kvtest::RunPython(Fixtures(), "", {"write", h.SaveArea(), "student"}).status != 0) _exit(3);
    const auto object = [&](const char* name) { return h.CallBuiltin("asset_get_index", {name}); };
    h.CallBuiltin("variable_global_set",
                  {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})})});
    h.CallBuiltin("instance_create_layer", {0, 0, "la_9", object("ob_globals")});
    h.CallBuiltin("instance_create_layer", {0, 0, "la_9", object("ob_persistent_events")});
    if (!h.StepFrames(2)) _exit(4);
    const OwnedValue course = h.CallBuiltin("instance_find", {object("ob_course"), 0});
    const std::string save = h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(5);
    close(pipeOut);
    for (int i = 0;; ++i) {
        // Long enough texts that a write takes a while.
        h.CallBuiltin("variable_instance_set", {course, "course_name", std::string(20000 + i % 3000, 'a' + i % 26)});
        h.CallScript("sc_save_courses");
        h.CallScript("sc_save_calendars");
        h.CallScript("sc_save_chores");
    }
}

TEST(TavrinAccountFilesKill, SavesLeaveEveryFileWholeAndTheAccountOpens) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(SaveForever, useconds_t(300000 + rng() % 400000), &save));

        const auto text = [&](const char* name) {
            std::ifstream in(save + "alice/" + name, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        };
        for (const char* name : {"c9.course", "c10.course", "c11.course", "c12.course", "c14.course"}) {
            const tavrin::CourseRead read = tavrin::ReadCourse(text(name));
            EXPECT_TRUE(read.isObject && read.content && read.main) << round << " " << name;
        }
        EXPECT_TRUE(tavrin::ReadEvents(text("calendar.events")).neutral) << round;
        EXPECT_TRUE(tavrin::ReadChores(text("chores.info")).content) << round;

        // The next start opens the account.
        {
            TavrinHarness next;
            ASSERT_TRUE(next.Start());
            std::filesystem::copy(save + "alice", next.SaveArea() + "alice", std::filesystem::copy_options::recursive);
            const auto object = [&](const char* name) { return next.CallBuiltin("asset_get_index", {name}); };
            next.CallBuiltin("variable_global_set",
                             {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})})});
            next.CallBuiltin("instance_create_layer", {0, 0, "la_9", object("ob_globals")});
            next.CallBuiltin("instance_create_layer", {0, 0, "la_9", object("ob_persistent_events")});
            EXPECT_EQ(next.CallBuiltin("instance_number", {object("ob_course")}).Real(), 6) << round;
            ASSERT_TRUE(next.StepFrames(2));
            EXPECT_EQ(next.RoomName(), "rm_year");
        }
        // The save area's parent is the harness's scratch folder.
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

// The child: saves the account row of "alice" with a long display name
// that changes at every save, until it is killed.
[[noreturn]] void SaveAccountForever(int pipeOut) {
    TavrinHarness h;
    if (!h.Start()) _exit(2);
    const std::string save = h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(5);
    close(pipeOut);
    for (int i = 0;; ++i) {
        const std::string name(200000 + i % 3000, char('a' + i % 26));
        h.CallBuiltin(
            "variable_global_set",
            {"accounts", OwnedValue::Array({OwnedValue::Array({OwnedValue::Bool(false), name, OwnedValue::Bool(false),
                                                               "alice", "p&w", OwnedValue::Bool(true)})})});
        h.CallScript("sc_save_account");
    }
}

TEST(TavrinAccountFilesKill, SavingTheAccountLeavesTheOldOrTheNewAccountInfoWhole) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3; ++round) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(SaveAccountForever, useconds_t(300000 + rng() % 400000), &save));
        std::ifstream in(save + "alice/account.info", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A save that had not finished the first time leaves no file; once
        // there, it is one of the rows written, whole.
        if (!text.str().empty()) {
            const tavrin::FileReader file(text.str());
            const std::optional<tavrin::FileListView> main = file.List("main");
            ASSERT_TRUE(main) << round;
            const std::optional<tavrin::accounts::StoredAccount> a = tavrin::accounts::AccountOfMain(*main);
            ASSERT_TRUE(a) << round;
            EXPECT_EQ(a->user, "alice") << round;
            EXPECT_EQ(a->password, "p&w") << round;
            EXPECT_FALSE(a->student) << round;
            ASSERT_GE(a->name.size(), 200000u) << round;
            EXPECT_EQ(a->name, std::string(a->name.size(), a->name[0])) << round;
        }
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
