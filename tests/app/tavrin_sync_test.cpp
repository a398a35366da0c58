// The account mirror through Tavrin's own start-up: the upload queue with
// its copies for a teacher's students, the stamps that decide between two
// copies (year first, across New Year), and the queue's flush against the
// protocol server (tests/support/http_test_server.py --protocol) over TLS
// trusted through a throwaway CA: an edit reaches the server within one
// upload period, a refused upload is kept for the next room start, a second
// save area gets the newer server copies while the older ones go up again,
// a teacher's course, grade and calendar reach a student's machine, garbage,
// error and missing replies change nothing but still end the batch, and a
// process killed while a downloaded file is written leaves the old file or
// the new one; offline nothing is sent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/record_files.h"
#include "app/records/sync_stamp.h"
#include "app/sync/sync_download.h"
#include "runtime/async/async_request.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "tests/app/ds_list_text.h"
#include "tests/support/file_test_support.h"
#include "tests/support/https_test_server.h"
#include "tests/support/kill_midway.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class TavrinSync : public ::testing::Test {
protected:
    bool Begin(const std::string& settings = "") {
        apptest::HarnessOptions options;
        options.settings = settings;
        return h.Start(options);
    }
    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    OwnedValue Controller() { return h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}); }
    CInstance* ControllerInstance() {
        const OwnedValue c = Controller();
        return CInstance::Find(int(REAL_RValue_Ex(&c.v)));
    }
    OwnedValue Field(const OwnedValue& instance, const char* name) {
        return h.CallBuiltin("variable_instance_get", {instance, name});
    }
    void SetField(const OwnedValue& instance, const char* name, OwnedValue v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    }
    // Opens the account of `user` (kind 0 a teacher, 1 a student) as the
    // account opening does.
    void Open(const char* user, double kind, const char* password = "pw") {
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", kind, user, password})})});
        h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_globals")});
        h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
        ASSERT_TRUE(h.StepFrames(1));
    }
    OwnedValue Student(const char* user, const char* password, bool teacher = false) {
        const OwnedValue s = h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_student")});
        SetField(s, "username", user);
        SetField(s, "password", password);
        SetField(s, "teacher", OwnedValue::Bool(teacher));
        return s;
    }
    void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(h.SaveArea() + path).parent_path());
        std::ofstream(h.SaveArea() + path, std::ios::binary | std::ios::trunc) << text;
    }
    // Written through the planner's file layer, so the file index has it.
    void WriteIndexed(const char* path, const char* text) {
        const OwnedValue file = h.CallScript("sc_file_text_open_write", {path});
        h.CallBuiltin("file_text_write_string", {file, text});
        h.CallBuiltin("file_text_close", {file});
    }
    std::vector<std::string> Queue() { return Field(Controller(), "upload_array").Texts(); }
    std::vector<std::string> Outdated() {
        std::vector<std::string> paths;
        const OwnedValue list = h.Global("files_outdated_on_server");
        const int n = int(h.CallBuiltin("ds_list_size", {list}).Real());
        for (int i = 0; i < n; ++i) paths.push_back(h.CallBuiltin("ds_list_find_value", {list, i}).Text());
        return paths;
    }
    // Steps frames until `done` holds, for at most `frames` frames and 20 s.
    template <class Done>
    bool StepUntil(int frames, Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < deadline; ++i) {
            if (done()) return true;
            if (!h.StepFrames(1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The replies of requests already sent may still come.
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (!h.StepFrames(1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    std::string ListText(const std::vector<OwnedValue>& values) { return apptest::ListText(h, values); }
    // Another machine: this run ends and a new one starts with an empty save
    // area and `settings`.
    bool NewMachine(const std::string& settings) {
        std::destroy_at(&h);
        std::construct_at(&h);
        return Begin(settings);
    }

    TavrinHarness h;
};

TEST_F(TavrinSync, AFreshStudentRecordWaitsForItsCreator) {
    ASSERT_TRUE(Begin());
    const OwnedValue s = h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_student")});
    EXPECT_EQ(Field(s, "color").Real(), 0);
    EXPECT_EQ(Field(s, "name").Text(), "");
    EXPECT_EQ(Field(s, "username").Text(), "");
    EXPECT_EQ(Field(s, "password").Text(), "");
    EXPECT_EQ(Field(s, "show").Real(), 1);
    EXPECT_EQ(Field(s, "order").Real(), -1);
    EXPECT_EQ(h.CallBuiltin("array_length", {Field(s, "courses")}).Real(), 0);
    EXPECT_EQ(Field(s, "teacher").Real(), 0);
    // Each record owns its own array.
    const OwnedValue t = h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_student")});
    h.CallBuiltin("array_push", {Field(s, "courses"), "c1.course"});
    EXPECT_EQ(h.CallBuiltin("array_length", {Field(t, "courses")}).Real(), 0);
}

TEST_F(TavrinSync, TheQueueCopiesATeachersCalendarAndChoresForTheStudents) {
    ASSERT_TRUE(Begin());
    Open("tess", 0);
    Write("tess/calendar.events", R"({"sync_time":[2025.0]})");
    Write("tess/chores.info", R"({"sync_time":[2026.0]})");
    Student("sam", "s&m");
    Student("ted", "tt", true);  // another teacher: no calendar copy, but the chores
    Student("../up", "x");       // no folder name: passed over
    Student("tess", "pw");       // the account itself: no chores copy
    SetField(Controller(), "upload_array", OwnedValue::Array({}));
    h.CallScript("sc_upload", {"tess(pw)/calendar.events"});
    h.CallScript("sc_upload", {"tess(pw)/calendar.events"});
    h.CallScript("sc_upload", {"tess(pw)/chores.info"});
    // The account's own path first, then its students' (in the records' order).
    std::vector<std::string> queue = Queue();
    ASSERT_EQ(queue.size(), 7u);
    EXPECT_EQ(queue[0], "tess(pw)/calendar.events");
    EXPECT_EQ(queue[4], "tess(pw)/chores.info");
    std::sort(queue.begin(), queue.end());
    EXPECT_EQ(queue, (std::vector<std::string>{"sam(s&m)/chores.info", "sam(s&m)/teacher_calendar.events",
                                               "sam(s&m)/teacher_calendar.events", "ted(tt)/chores.info",
                                               "tess(pw)/calendar.events", "tess(pw)/calendar.events",
                                               "tess(pw)/chores.info"}));
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "sam/teacher_calendar.events"), R"({"sync_time":[2025.0]})");
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "sam/chores.info"), R"({"sync_time":[2026.0]})");
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ted/chores.info"), R"({"sync_time":[2026.0]})");
    EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "ted/teacher_calendar.events"));
    EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "up"));

    // A student's own calendar is not copied; its chores are.
    Open("sam", 1, "s&m");
    SetField(Controller(), "upload_array", OwnedValue::Array({}));
    Write("sam/calendar.events", R"({"sync_time":[1.0]})");
    h.CallScript("sc_upload", {"sam(s&m)/calendar.events"});
    EXPECT_EQ(Queue(), (std::vector<std::string>{"sam(s&m)/calendar.events"}));

    // Offline the flush drops the queue unsent, once per path.
    h.CallScript("sc_upload_array");
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(Outdated().empty());
}

TEST_F(TavrinSync, ACourseCopiedToAStudentStartsAfreshInTheStudentsFiles) {
    ASSERT_TRUE(Begin());
    Open("tess", 0);
    const std::string tasks = ListText({"a", "b"});
    const OwnedValue course = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")});
    SetField(course, "unique_id", "c1");
    SetField(course, "course_name", "Math");
    SetField(course, "color", 255);
    SetField(course, "course_content",
             OwnedValue::Array({OwnedValue::Array(
                 {"L1", "read", 30, 45000, 1, ListText({1, 0}), 45001, 600, "", 88, tasks, 45000, 480, 540})}));
    SetField(Controller(), "course_id", course);
    Write("tess/c1.ag", R"({"sync_time":[2025.0],"tiers":[]})");
    Write("sam/ccs.info",
          R"({"sync_time":[2025.0],"order":["impactful"],"colors":[5.0],"bars":[true],"visible":[false]})");
    const OwnedValue sam = Student("sam", "s&m");
    SetField(Controller(), "upload_array", OwnedValue::Array({}));
    h.CallScript("sc_push_course_to_student", {"c1.course", sam});

    const tavrin::CourseRead copy = tavrin::ReadCourse(filetest::ReadAll(h.SaveArea() + "sam/c1.course"), true);
    ASSERT_TRUE(copy.content && copy.main);
    ASSERT_EQ(copy.content->rows.size(), 1u);
    const tavrin::Row& row = copy.content->rows[0];
    ASSERT_EQ(row.size(), 14u);
    // The work stays; every task is open again, nothing completed or graded.
    EXPECT_EQ(std::get<std::string>(row[0]), "L1");
    EXPECT_EQ(std::get<double>(row[3]), 45000);
    EXPECT_EQ(std::get<std::string>(row[5]), ListText({OwnedValue::Bool(false), OwnedValue::Bool(false)}));
    EXPECT_EQ(std::get<double>(row[6]), -1);
    EXPECT_EQ(std::get<double>(row[7]), 0);
    EXPECT_EQ(std::get<double>(row[9]), -1);
    EXPECT_EQ(std::get<std::string>(row[10]), tasks);
    EXPECT_EQ(std::get<std::string>(copy.main->name), "Math");
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "sam/c1.ag"), R"({"sync_time":[2025.0],"tiers":[]})");
    // The student's list gains the course after what it held.
    const auto listed = [&] { return tavrin::ReadPanel(filetest::ReadAll(h.SaveArea() + "sam/ccs.info")); };
    std::optional<tavrin::PanelRead> panel = listed();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->order.size(), 2u);
    EXPECT_EQ(std::get<std::string>(panel->order[0]), "impactful");
    EXPECT_EQ(std::get<std::string>(panel->order[1]), "c1");
    EXPECT_EQ(panel->colors[0], 5);
    EXPECT_EQ(panel->colors[1], 255);
    EXPECT_EQ(panel->bars[0], 1);
    EXPECT_EQ(panel->visible[0], 0);
    EXPECT_EQ(panel->visible[1], 1);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"sam(s&m)/c1.course", "sam(s&m)/c1.ag", "sam(s&m)/ccs.info"}));

    // Copied again: the list keeps one entry and is not sent again; a
    // student without a list file gets one.
    SetField(Controller(), "upload_array", OwnedValue::Array({}));
    std::filesystem::remove(h.SaveArea() + "tess/c1.ag");
    h.CallScript("sc_push_course_to_student", {"c1.course", sam});
    EXPECT_EQ(Queue(), (std::vector<std::string>{"sam(s&m)/c1.course"}));
    EXPECT_EQ(listed()->order.size(), 2u);
    std::filesystem::create_directories(h.SaveArea() + "una");
    SetField(Controller(), "upload_array", OwnedValue::Array({}));
    h.CallScript("sc_push_course_to_student", {"c1.course", Student("una", "u")});
    ASSERT_TRUE(tavrin::ReadPanel(filetest::ReadAll(h.SaveArea() + "una/ccs.info")));
    EXPECT_EQ(Queue(), (std::vector<std::string>{"una(u)/c1.course", "una(u)/ccs.info"}));

    // Names that are no plain file or folder names write and send nothing.
    SetField(Controller(), "upload_array", OwnedValue::Array({}));
    h.CallScript("sc_push_course_to_student", {"c1.course", Student("../up", "x")});
    h.CallScript("sc_push_course_to_student", {"../c1.course", sam});
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "up"));
}

TEST_F(TavrinSync, StampsOrderCopiesYearFirstAcrossNewYear) {
    ASSERT_TRUE(Begin());
    Open("ann", 1);
    struct Case {
        const char* a;  // nullptr: no file
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        // 2025-01-01 00:00:10 against 2024-01-01 00:01:40: smaller as a number.
        {R"({"sync_time":[202510.0]})", R"({"sync_time":[2024100.0]})", true},
        {R"({"sync_time":[2024100.0]})", R"({"sync_time":[202510.0]})", false},
        {R"({"sync_time":[202431622399.0]})", R"({"sync_time":[20250.0]})", false},
        {R"({"sync_time":[20245.0]})", R"({"sync_time":[20245.0]})", false},
        {R"({"sync_time":[20245.0]})", nullptr, true},
        {R"({"sync_time":[20245.0]})", R"({"other":[1.0]})", true},
        {R"({"sync_time":[20245.0]})", "not json", true},
        {nullptr, R"({"sync_time":[20245.0]})", false},
        {nullptr, nullptr, false},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string a = "ann/a" + std::to_string(k) + ".info", b = "ann/b" + std::to_string(k) + ".info";
        if (c.a) Write(a, c.a);
        if (c.b) Write(b, c.b);
        EXPECT_EQ(h.CallScript("sc_file_is_newer", {a, b}).Real() != 0, c.newer) << k;
        ++k;
    }
    // preferences.info is read deciphered.
    Write("ann/preferences.info", tavrin::PreferencesFileText(R"({"sync_time":[202510.0]})"));
    Write("ann/old.info", R"({"sync_time":[2024100.0]})");
    EXPECT_NE(h.CallScript("sc_file_is_newer", {"ann/preferences.info", "ann/old.info"}).Real(), 0);
    EXPECT_EQ(h.CallScript("sc_file_is_newer", {"../ann/a0.info", "ann/b0.info"}).Real(), 0);
}

TEST_F(TavrinSync, UpdatingTheSyncTimeRestampsOnlyPlannerFiles) {
    ASSERT_TRUE(Begin());
    Open("ann", 1);
    Write("ann/x.info", R"({"a":[1.0,"t"],"sync_time":[2020.0]})");
    const double before = tavrin::SyncStampNow();
    h.CallScript("sc_update_sync_time", {"ann/x.info"});
    const std::string text = filetest::ReadAll(h.SaveArea() + "ann/x.info");
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find(R"("a":[1.0,"t"])"), std::string::npos) << text;
    const size_t at = text.find(R"("sync_time":[)");
    ASSERT_NE(at, std::string::npos) << text;
    const double stamp = std::stod(text.substr(at + 13));
    EXPECT_GE(tavrin::SyncStampCompare(stamp, before), 0) << text;
    EXPECT_LE(tavrin::SyncStampCompare(stamp, tavrin::SyncStampNow()), 0) << text;
    for (const char* other : {R"({"a":[1.0]})", "plain text", ""}) {
        Write("ann/y.info", other);
        h.CallScript("sc_update_sync_time", {"ann/y.info"});
        EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/y.info"), other);
    }
    h.CallScript("sc_update_sync_time", {"ann/missing.info"});
    EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "ann/missing.info"));
}

// The replies that answer no request of the mirror are read by their prefix
// alone: what each one changes; a failed request's reply changes nothing.
TEST_F(TavrinSync, EveryOtherReplyDoesWhatItsPrefixSays) {
    ASSERT_TRUE(Begin());
    Open("tess", 0);
    const OwnedValue sam = Student("sam", "old"), kim = Student("kim", "k");
    const OwnedValue viewer = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_data_viewer")});
    const OwnedValue c = Controller();
    h.CallBuiltin("variable_global_set", {"update_server_file", ""});
    // The reply as the persistent controller's HTTP event reads it, for no
    // request it sent.
    const auto reply = [&](const std::string& text, double httpStatus) {
        const OwnedValue map = h.CallBuiltin("ds_map_create", {});
        h.CallBuiltin("ds_map_add", {map, "id", -7});
        h.CallBuiltin("ds_map_add", {map, "status", 0});
        h.CallBuiltin("ds_map_add", {map, "http_status", httpStatus});
        h.CallBuiltin("ds_map_add", {map, "result", text});
        g_HTTP_AsyncLoad = int(h.CallBuiltin("real", {map}).Real());
        gamedata::Perform_Event(ControllerInstance(), ControllerInstance(), 7, 62);
        g_HTTP_AsyncLoad = -1;
        h.CallBuiltin("ds_map_destroy", {map});
    };
    const auto statements = [&](const char* action) {
        int n = 0;
        const OwnedValue object = Object("ob_window_statement");
        for (int i = 0, count = int(h.CallBuiltin("instance_number", {object}).Real()); i < count; ++i)
            n += Field(h.CallBuiltin("instance_find", {object, i}), "id_text").Text() == action;
        return n;
    };
    const auto accountPassword = [&] {
        return h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {h.Global("accounts"), 0}), 4}).Text();
    };
    struct Case {
        const char* reply;
        double httpStatus;
        std::function<void()> check;
    };
    const Case cases[] = {
        // A failed request: its text is no reply.
        {"UPDATE:https://planner.example.org/other.dmg", 500,
         [&] { EXPECT_EQ(h.Global("update_server_file").Text(), ""); }},
        {"UPDATE:https://planner.example.org/Tavrin.dmg", 200,
         [&] {
             EXPECT_EQ(h.Global("update_server_file").Text(), "https://planner.example.org/Tavrin.dmg");
             EXPECT_EQ(ControllerInstance()->GetTimer(9), 1);
         }},
        {"LIBRARY:STATUS:TRUE", 200, [&] { EXPECT_NE(Field(c, "is_in_library").Real(), 0); }},
        {"LIBRARY:STATUS:FALSE", 200, [&] { EXPECT_EQ(Field(c, "is_in_library").Real(), 0); }},
        {"CALENDARS:a.ics\nb.ics", 200, [&] { EXPECT_EQ(Field(viewer, "raw_content").Text(), "a.ics\nb.ics"); }},
        {"CREATE_STUDENT:An account with this email already exists.", 200,
         [&] { EXPECT_EQ(statements("new_student_created"), 0); }},
        {"CREATE_STUDENT:OK", 200, [&] { EXPECT_EQ(statements("new_student_created"), 1); }},
        // A password with a blank in it: the user name ends at the first.
        {"PASSWORD:sam n&w pw", 200,
         [&] {
             EXPECT_EQ(Field(sam, "password").Text(), "n&w pw");
             EXPECT_EQ(Field(kim, "password").Text(), "k");
             EXPECT_EQ(accountPassword(), "pw");
         }},
        {"PASSWORD:tess fresh", 200, [&] { EXPECT_EQ(accountPassword(), "fresh"); }},
        {"PASSWORD:nobody", 200,
         [&] {
             EXPECT_EQ(Field(sam, "password").Text(), "n&w pw");
             EXPECT_EQ(accountPassword(), "fresh");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply);
        reply(k.reply, k.httpStatus);
        k.check();
    }
}

class TavrinSyncServer : public TavrinSync {
protected:
    static void SetUpTestSuite() { s_started = s_server.Start(); }
    static void TearDownTestSuite() { s_server.Stop(); }
    void SetUp() override {
        if (!s_started) GTEST_SKIP() << "openssl or the protocol server could not start";
        ASSERT_TRUE(Begin(s_server.Settings()));
    }
    std::string Mirrored(const std::string& path) { return filetest::ReadAll(s_server.Mirror() + path); }

    static inline kvtest::ProtocolHttpsServer s_server;
    static inline bool s_started = false;
};

TEST_F(TavrinSyncServer, AnEditReachesTheServerWithinOneUploadPeriod) {
    Open("ann", 1, "p&ss");
    Write("ann/calendar.events", R"({"sync_time":[2025123.0],"e":["a+b=c 5%"]})");
    h.CallScript("sc_upload", {"ann(p&ss)/calendar.events"});
    h.CallScript("sc_upload", {"ann(p&ss)/calendar.events"});
    // The server writes the file and then its stamp: both are waited for.
    ASSERT_TRUE(StepUntil(91, [&] {
        return !Mirrored("ann(p&ss)/calendar.events").empty() &&
               !Mirrored("ann(p&ss)/calendar.events.stamp").empty();
    }));
    EXPECT_EQ(Mirrored("ann(p&ss)/calendar.events"), R"({"sync_time":[2025123.0],"e":["a+b=c 5%"]})");
    EXPECT_EQ(Mirrored("ann(p&ss)/calendar.events.stamp"), "2025123");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_TRUE(Outdated().empty());
    // Sent once, every value escaped; the password travels only escaped.
    const std::string recorded = s_server.Recorded();
    size_t uploads = 0;
    for (size_t at = recorded.find("action=upload&"); at != std::string::npos;
         at = recorded.find("action=upload&", at + 1))
        ++uploads;
    EXPECT_EQ(uploads, 1u) << recorded;
    EXPECT_NE(recorded.find("url=ann(pFqFtDq[SMX]ss)/calendar.events"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("p&ss"), std::string::npos) << recorded;
}

TEST_F(TavrinSyncServer, SendingTheEventsPublishesTheSharedCalendarsAsAFeed) {
    Open("ann", 1);
    const OwnedValue loader = h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0});
    const OwnedValue shared = h.Global("neutral_id");
    const OwnedValue hidden = h.Global("impactful_id");
    SetField(hidden, "share", OwnedValue::Bool(false));
    SetField(loader, "calendar_event",
             OwnedValue::Array({OwnedValue::Array({45658, 45658, 510, 585, "Latin, first", "", shared,
                                                   OwnedValue::Bool(false), OwnedValue::Bool(true)}),
                                OwnedValue::Array({45659, 45659, 0, 1439, "private", "", hidden,
                                                   OwnedValue::Bool(false), OwnedValue::Bool(true)})}));
    Write("ann/calendar.events", R"({"sync_time":[20251.0]})");
    h.CallScript("sc_upload", {"ann(pw)/calendar.events"});
    // The feed's id: the letters and digits of Base64("ann").
    const std::string feed = s_server.Mirror() + ".calendars/YW5u.ics";
    ASSERT_TRUE(StepUntil(91, [&] { return std::filesystem::exists(feed); }));
    const std::string text = filetest::ReadAll(feed);
    EXPECT_TRUE(text.starts_with("BEGIN:VCALENDAR\r\n")) << text;
    EXPECT_NE(text.find("X-WR-CALNAME:ann\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nDTSTART:20250101T083000\r\nDTEND:20250101T094500\r\nSUMMARY:Latin\\, first\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("private"), std::string::npos) << text;
}

// A queued file that is there but cannot be read (a folder at its name) is
// not sent: the server's copy stays as it was, and the window tells why.
TEST_F(TavrinSyncServer, AFileThereUnreadIsNotSentAndTheServersCopyStays) {
    const std::string copy = R"({"sync_time":[2025.0],"neutral_events":{"0":[1.0,1.0,0.0,60.0,"A","",0.0,false]}})";
    std::filesystem::create_directories(s_server.Mirror() + "cyd(pw)");
    std::ofstream(s_server.Mirror() + "cyd(pw)/calendar.events", std::ios::binary) << copy;
    std::ofstream(s_server.Mirror() + "cyd(pw)/calendar.events.stamp", std::ios::binary) << "2025";
    Open("cyd", 1);
    std::filesystem::create_directories(h.SaveArea() + "cyd/calendar.events");
    Write("cyd/chores.info", R"({"sync_time":[2025.0]})");
    h.CallScript("sc_upload", {"cyd(pw)/calendar.events"});
    h.CallScript("sc_upload", {"cyd(pw)/chores.info"});
    // The readable file goes, as a sign the flush ran; the other does not.
    ASSERT_TRUE(StepUntil(91, [&] { return !Mirrored("cyd(pw)/chores.info").empty(); }));
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_EQ(Mirrored("cyd(pw)/calendar.events"), copy);
    EXPECT_EQ(s_server.Recorded().find("url=cyd(pw)/calendar.events"), std::string::npos) << s_server.Recorded();
    const OwnedValue dialog =
        h.CallBuiltin("instance_find", {h.CallBuiltin("asset_get_index", {"ob_window_statement"}), 0});
    ASSERT_GE(REAL_RValue_Ex(&dialog.v), 0);
    EXPECT_EQ(Field(dialog, "title").Text(), "File not read");
    EXPECT_EQ(Field(dialog, "text").Text(),
              "Tavrin could not read cyd/calendar.events (it is a folder). The file is left as it is: Tavrin does "
              "not save over it or upload it, and goes on without what it could not read.");
}

TEST_F(TavrinSyncServer, ARefusedUploadIsKeptForTheNextRoomStart) {
    // The server knows "bob" with another password.
    std::filesystem::create_directories(s_server.Mirror() + "bob(other)");
    Open("bob", 1);
    Write("bob/chores.info", R"({"sync_time":[2025.0]})");
    h.CallScript("sc_upload", {"bob(pw)/chores.info"});
    h.CallScript("sc_upload", {"bob(pw)/../../escape"});  // no account file: passed over
    ASSERT_TRUE(StepUntil(91, [&] { return !Outdated().empty(); }));
    EXPECT_EQ(Outdated(), std::vector<std::string>{"bob/chores.info"});
    EXPECT_FALSE(std::filesystem::exists(s_server.Mirror() + "bob(pw)"));
    // The next room start queues it again.
    h.CallBuiltin("room_goto", {Object("rm_month")});
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(Queue(), std::vector<std::string>{"bob(pw)/chores.info"});
    EXPECT_TRUE(Outdated().empty());
}

}  // namespace

namespace {

class TavrinSyncDownload : public TavrinSyncServer {
protected:
    void OnServer(const std::string& path, const std::string& text, const std::string& stamp) {
        std::filesystem::create_directories(std::filesystem::path(s_server.Mirror() + path).parent_path());
        std::ofstream(s_server.Mirror() + path, std::ios::binary | std::ios::trunc) << text;
        std::ofstream(s_server.Mirror() + path + ".stamp", std::ios::binary | std::ios::trunc) << stamp;
    }
    // Downloads the account's files as the login room does (alarm 1 armed
    // as its fall-back) and waits until the batch ended.
    bool DownloadAll(const char* user, const char* password) {
        ControllerInstance()->SetTimer(1, 30000);
        h.CallScript("sc_download", {user, password});
        return StepUntil(2000, [&] { return ControllerInstance()->GetTimer(1) == -1; });
    }
    void Fault(const char* kind) { std::ofstream(s_server.Mirror() + ".fault", std::ios::trunc) << kind; }
    void TearDown() override {
        if (!s_started) return;
        std::filesystem::remove(s_server.Mirror() + ".fault");
        h.CallBuiltin("http_set_connect_timeout", {60000});  // the runtime's default
    }
};

TEST_F(TavrinSyncDownload, ASecondSaveAreaGetsTheNewerFilesAndSendsBackTheOlderOnes) {
    Open("ann", 1);
    // The server's calendar is from 2025-01-01 00:00:10, the local one from
    // 2024-01-01 00:01:40: the server's is newer though a smaller number.
    OnServer("ann(pw)/calendar.events", R"({"sync_time":[202510.0],"e":["server"]})", "202510");
    Write("ann/calendar.events", R"({"sync_time":[2024100.0],"e":["local"]})");
    OnServer("ann(pw)/chores.info", R"({"sync_time":[20251.0]})", "20251");
    Write("ann/chores.info", R"({"sync_time":[20261.0],"c":["mine"]})");
    OnServer("ann(pw)/view.info", R"({"sync_time":[20247.0]})", "20247");
    Write("ann/view.info", R"({"sync_time":[20247.0],"v":["same"]})");
    OnServer("ann(pw)/new.info", R"({"sync_time":[20251.0],"n":[1.0]})", "20251");
    OnServer("ann(pw)/.hidden", "x", "20991");
    ASSERT_TRUE(DownloadAll("ann", "pw"));
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/calendar.events"), R"({"sync_time":[202510.0],"e":["server"]})");
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/new.info"), R"({"sync_time":[20251.0],"n":[1.0]})");
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/view.info"), R"({"sync_time":[20247.0],"v":["same"]})");
    EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "ann/.hidden"));
    const OwnedValue controller = Controller();
    EXPECT_EQ(h.CallBuiltin("ds_list_size", {Field(controller, "list_of_downloads")}).Real(), 0);
    EXPECT_EQ(Field(controller, "max_downloads").Real(), 0);
    EXPECT_EQ(Field(controller, "downloaded_fully").Real(), 0);

    // The batch's end opens the account; a room start of the open account
    // queues the older server copy (outdated on the server), which goes up.
    h.CallBuiltin("room_goto", {Object("rm_month")});
    ASSERT_TRUE(StepUntil(200, [&] { return Mirrored("ann(pw)/chores.info.stamp") == "20261"; }));
    EXPECT_EQ(Mirrored("ann(pw)/chores.info"), R"({"sync_time":[20261.0],"c":["mine"]})");
}

TEST_F(TavrinSyncDownload, GarbageErrorAndSilentRepliesChangeNothingAndStillEndTheBatch) {
    Open("ann", 1);
    OnServer("ann(pw)/calendar.events", R"({"sync_time":[20259.0],"e":["server"]})", "20259");
    Write("ann/calendar.events", R"({"sync_time":[20241.0],"e":["local"]})");
    // A server that never answers is given up by the client's low-speed
    // limit (the request timeout's seconds): 2 s here, so the batch ends
    // within DownloadAll's 20 s, long before the server's 30 s of silence.
    h.CallBuiltin("http_set_connect_timeout", {2000});
    for (const char* fault : {"garbage", "500", "silence"}) {
        Fault(fault);
        ASSERT_TRUE(DownloadAll("ann", "pw")) << fault;
        EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/calendar.events"), R"({"sync_time":[20241.0],"e":["local"]})")
            << fault;
        EXPECT_EQ(h.CallBuiltin("ds_list_size", {Field(Controller(), "list_of_downloads")}).Real(), 0) << fault;
    }
    // A folder the server refuses (another password) ends the batch too.
    std::filesystem::remove(s_server.Mirror() + ".fault");
    ASSERT_TRUE(DownloadAll("ann", "wrong"));
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/calendar.events"), R"({"sync_time":[20241.0],"e":["local"]})");
    // A user name that is no folder name asks for nothing.
    ASSERT_TRUE(DownloadAll("../ann", "pw"));
    EXPECT_EQ(s_server.Recorded().find("url=../ann"), std::string::npos);
}

// What a teacher shares goes up with the queue and comes down on the
// student's own machine: the course pushed, a mark given in it, and the
// teacher's calendar, each one the student's planner opens with.
TEST_F(TavrinSyncDownload, ATeachersCourseGradeAndCalendarReachTheStudentsMachine) {
    Open("tess", 0);
    const OwnedValue sam = Student("sam", "s&m");
    const OwnedValue loader = h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0});
    SetField(loader, "calendar_event",
             OwnedValue::Array({OwnedValue::Array({45658, 45658, 510, 585, "Latin test", "", h.Global("neutral_id"),
                                                   OwnedValue::Bool(false), OwnedValue::Bool(true)})}));
    h.CallScript("sc_save_calendars");
    const OwnedValue course = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_course")});
    SetField(course, "unique_id", "c1");
    SetField(course, "course_name", "Math");
    SetField(course, "course_content",
             OwnedValue::Array({OwnedValue::Array(
                 {"L1", "read", 30, 45000, 1, ListText({0}), 45001, 600, "", -1, ListText({"a"}), 0, 0, 0})}));
    SetField(Controller(), "course_id", course);
    h.CallScript("sc_push_course_to_student", {"c1.course", sam});
    ASSERT_NE(h.CallScript("sc_push_grade_to_student", {"sam/c1.course", 0, 88, "sam"}).Real(), 0);
    const auto graded = [](const std::string& text) {
        const tavrin::CourseRead read = tavrin::ReadCourse(text, true);
        return read.content && !read.content->rows.empty() && read.content->rows[0].size() > 9 &&
               read.content->rows[0][9] == tavrin::Cell(88.0);
    };
    ASSERT_TRUE(StepUntil(200, [&] {
        return graded(Mirrored("sam(s&m)/c1.course")) && !Mirrored("sam(s&m)/ccs.info").empty() &&
               !Mirrored("sam(s&m)/teacher_calendar.events").empty();
    })) << s_server.Recorded();

    // The student's machine knows nothing yet: its login downloads the
    // account's files, then opens the account.
    ASSERT_TRUE(NewMachine(s_server.Settings()));
    h.CallBuiltin("variable_global_set",
                  {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "sam", "s&m"})})});
    ASSERT_TRUE(DownloadAll("sam", "s&m"));
    EXPECT_TRUE(graded(filetest::ReadAll(h.SaveArea() + "sam/c1.course")));
    ASSERT_TRUE(h.StepFrames(2));
    OwnedValue opened;
    const int courses = int(h.CallBuiltin("instance_number", {Object("ob_course")}).Real());
    for (int i = 0; i < courses; ++i) {
        const OwnedValue c = h.CallBuiltin("instance_find", {Object("ob_course"), i});
        if (Field(c, "unique_id").Text() == "c1") opened = c;
    }
    ASSERT_EQ(Field(opened, "course_name").Text(), "Math");
    const OwnedValue row = h.CallBuiltin("array_get", {Field(opened, "course_content"), 0});
    EXPECT_EQ(h.CallBuiltin("array_get", {row, 9}).Real(), 88);
    // The teacher's event shows among the student's, not as the student's own.
    const OwnedValue events =
        Field(h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0}), "calendar_event");
    bool shown = false;
    for (int i = 0, n = int(h.CallBuiltin("array_length", {events}).Real()); i < n; ++i) {
        const OwnedValue e = h.CallBuiltin("array_get", {events, i});
        if (h.CallBuiltin("array_get", {e, 4}).Text() != "Latin test") continue;
        shown = true;
        EXPECT_EQ(h.CallBuiltin("array_get", {e, 8}).Real(), 0);
    }
    EXPECT_TRUE(shown);
}

// A teacher's refresh: each listed student whose server folder is known
// gets his newer server copies into the teacher's copy of his folder; the
// teacher's older or extra copies are not sent back.
TEST_F(TavrinSyncDownload, ADashboardFetchMirrorsTheStudentsNewerFiles) {
    Open("tea", 0);
    WriteIndexed("tea/ss.info", R"({"sync_time":[1.0],"order":["bob","kim"]})");
    WriteIndexed("bob/calendar.events", R"({"sync_time":[20241.0],"e":["old"]})");
    WriteIndexed("bob/extra.info", R"({"sync_time":[20241.0]})");
    WriteIndexed("bob/chores.info", R"({"sync_time":[20261.0],"c":["teacher's copy"]})");
    WriteIndexed("kim/view.info", R"({"sync_time":[20241.0]})");
    OnServer("bob(pw2)/calendar.events", R"({"sync_time":[20259.0],"e":["new"]})", "20259");
    OnServer("bob(pw2)/chores.info", R"({"sync_time":[20251.0]})", "20251");
    OnServer("kim(k)/view.info", R"({"sync_time":[20259.0],"v":[1.0]})", "20259");
    Student("bob", "pw2");
    Student("kim", "");  // no password known yet: nothing asked for him
    h.CallScript("sc_download_dashboard", {OwnedValue::Bool(true)});
    ASSERT_TRUE(StepUntil(2000, [&] {
        return filetest::ReadAll(h.SaveArea() + "bob/calendar.events") == R"({"sync_time":[20259.0],"e":["new"]})" &&
               h.CallBuiltin("ds_list_size", {Field(Controller(), "list_of_downloads")}).Real() == 0;
    })) << s_server.Recorded();
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "bob/chores.info"), R"({"sync_time":[20261.0],"c":["teacher's copy"]})");
    EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "kim/view.info"), R"({"sync_time":[20241.0]})");
    EXPECT_EQ(s_server.Recorded().find("kim("), std::string::npos);
    for (const std::string& path : Outdated()) EXPECT_EQ(path.rfind("bob", 0), std::string::npos) << path;
    for (const std::string& path : Queue()) EXPECT_EQ(path.find("bob"), std::string::npos) << path;
    // The student records follow the list: both kept, the teacher's own too.
    EXPECT_EQ(h.CallBuiltin("instance_number", {Object("ob_student")}).Real(), 2);
}

TEST_F(TavrinSync, OfflineADownloadEndsAtOnce) {
    ASSERT_TRUE(Begin());
    Open("ann", 1);
    ControllerInstance()->SetTimer(1, 30000);
    h.CallScript("sc_download", {"ann", "pw"});
    EXPECT_EQ(ControllerInstance()->GetTimer(1), -1);
}

// The child: writes a downloaded file's two versions over each other through
// the download's own write until it is killed.
[[noreturn]] void DownloadForever(int pipeOut) {
    TavrinHarness h;
    if (!h.Start()) _exit(2);
    h.CallBuiltin("variable_global_set",
                  {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "ann", "pw"})})});
    const std::string save = h.SaveArea() + "\n";
    const std::string a = R"({"sync_time":[1.0],"e":[")" + std::string(1 << 20, 'a') + "\"]}";
    const std::string b = R"({"sync_time":[2.0],"e":[")" + std::string(1 << 19, 'b') + "\"]}";
    CInstance* global = AsCInstance(g_pGlobal);
    const tavrin::sync::PendingRequest request{tavrin::sync::RequestKind::kDownload, "ann(pw)/calendar.events",
                                               "ann/calendar.events"};
    tavrin::sync::DownloadArrived(global, global, request, a);
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(5);
    for (int i = 0;; ++i) tavrin::sync::DownloadArrived(global, global, request, i % 2 ? a : b);
}

TEST(TavrinSyncKill, AKilledDownloadLeavesTheOldFileOrTheNew) {
    for (int round = 0; round < 4; ++round) {
        std::string save;
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(DownloadForever, useconds_t(100000 + round * 70000), &save));
        const std::string text = filetest::ReadAll(save + "ann/calendar.events");
        const bool a = text.size() == (1u << 20) + 28 && text.starts_with(R"({"sync_time":[1.0])");
        const bool b = text.size() == (1u << 19) + 28 && text.starts_with(R"({"sync_time":[2.0])");
        EXPECT_TRUE((a || b) && text.ends_with("\"]}")) << round << ": " << text.size();
        std::filesystem::remove_all(std::filesystem::path(save).parent_path().parent_path());
    }
}

class TavrinSyncFeeds : public TavrinSyncServer {
protected:
    void SetUp() override {
        if (!s_started) GTEST_SKIP() << "openssl or the protocol server could not start";
        ASSERT_TRUE(Begin(s_server.Settings() + "public_feed_host = " + s_server.Host() + "\n"));
    }
    void WriteFeed(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(s_server.Mirror() + ".calendars");
        std::ofstream(s_server.Mirror() + ".calendars/" + name, std::ios::binary | std::ios::trunc) << text;
    }
    // The titles of the month view's event items.
    std::vector<std::string> MonthTitles() {
        std::vector<std::string> titles;
        const int n = int(h.CallBuiltin("instance_number", {Object("ob_month_calendar_event")}).Real());
        for (int i = 0; i < n; ++i)
            titles.push_back(
                Field(h.CallBuiltin("instance_find", {Object("ob_month_calendar_event"), i}), "title").Text());
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    // Adds the public feed `id` through the add-calendars window.
    void AddFeed(const std::string& id) {
        SetField(Controller(), "window_title", "Add Calendars");
        h.CallScript("sc_goto_room_overlay", {Object("rm_add_calendars")});
        OwnedValue window;
        for (int i = 0; i < 8 && h.RoomName() != "rm_add_calendars"; ++i) ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(1));
        window = h.CallBuiltin("instance_find", {Object("ob_window"), 0});
        SetField(Field(window, "google_ical_id"), "text_actual",
                 ("https://" + s_server.Host() + "/calendar/ical/" + id + "/public/basic.ics").c_str());
        SetField(Field(window, "button_0"), "pressed", OwnedValue::Bool(true));
        CInstance* w = CInstance::Find(int(REAL_RValue_Ex(&window.v)));
        ASSERT_NE(w, nullptr);
        gamedata::Perform_Event(w, w, 7, 21);
    }
};

TEST_F(TavrinSyncFeeds, AnAddedPublicCalendarsEventsShowInTheMonthView) {
    WriteFeed("holidays.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Holidays\r\n"
              "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20270115\r\nSUMMARY:Founders\\, all day\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nDTSTART:20270115T100000\r\nDTEND:20270115T110000\r\nSUMMARY:Parade\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n");
    Open("ann", 1);
    const double date = h.CallBuiltin("date_create_datetime", {2027, 1, 15, 0, 0, 0}).Real();
    SetField(Controller(), "view_date", date);
    SetField(Controller(), "view_room", Object("rm_month"));
    h.CallBuiltin("room_goto", {Object("rm_month")});
    ASSERT_TRUE(h.StepFrames(2));
    AddFeed("holidays");
    ASSERT_TRUE(StepUntil(600, [&] { return MonthTitles().size() == 2; })) << h.RoomName();
    EXPECT_EQ(h.RoomName(), "rm_month");
    EXPECT_EQ(MonthTitles(), (std::vector<std::string>{"Founders, all day", "Parade"}));
    // The download took the calendar's file's place, the record its name.
    EXPECT_TRUE(std::filesystem::exists(h.SaveArea() + "ann/g_holidays.ics"));
    EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "ann/g_holidays_new.ics"));
    const OwnedValue record = h.CallBuiltin("array_get", {h.Global("google_id"), 0});
    EXPECT_EQ(Field(record, "name").Text(), "Holidays");
    // The events are not the account's own: never saved with its calendar.
    const OwnedValue loader = h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0});
    const OwnedValue rows = Field(loader, "calendar_event");
    for (int i = 0, n = int(h.CallBuiltin("array_length", {rows}).Real()); i < n; ++i)
        EXPECT_EQ(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {rows, i}), 8}).Real(), 0);
    // Read again at the next opening, from the file alone.
    h.CallBuiltin("instance_destroy", {loader});
    Open("ann", 1);
    const OwnedValue fresh = h.CallBuiltin("array_get", {h.Global("google_id"), 0});
    const OwnedValue again =
        Field(h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0}), "calendar_event");
    int mine = 0;
    for (int i = 0, n = int(h.CallBuiltin("array_length", {again}).Real()); i < n; ++i)
        mine += h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {again, i}), 6}).Real() == fresh.Real();
    EXPECT_EQ(mine, 2);
}

TEST_F(TavrinSyncFeeds, AFeedThatIsNoCalendarLeavesTheOldFileAndItsEvents) {
    const std::string old =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20270115T100000\r\nSUMMARY:Old\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    Write("ann/icals.info", R"({"sync_time":[2025.0],"icals":["g_club"]})");
    Write("ann/g_club.ics", old);
    Open("ann", 1);
    const OwnedValue loader = h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0});
    ASSERT_EQ(h.CallBuiltin("array_length", {Field(loader, "calendar_event")}).Real(), 1);
    // Cut short, then missing on the server: each answers its slot and
    // changes nothing.
    WriteFeed("club.ics", old.substr(0, old.size() - 20));
    for (int round = 0; round < 2; ++round) {
        if (round == 1) std::filesystem::remove(s_server.Mirror() + ".calendars/club.ics");
        const OwnedValue request = h.CallBuiltin(
            "http_get_file",
            {("https://" + s_server.Host() + "/calendar/ical/club/public/basic.ics").c_str(), "ann/g_club_new.ics"});
        SetField(loader, "file", OwnedValue::Array({request}));
        ASSERT_TRUE(StepUntil(600, [&] {
            return h.CallBuiltin("array_get", {Field(loader, "file"), 0}).Real() == -1;
        }));
        EXPECT_EQ(filetest::ReadAll(h.SaveArea() + "ann/g_club.ics"), old);
        EXPECT_FALSE(std::filesystem::exists(h.SaveArea() + "ann/g_club_new.ics"));
        const OwnedValue rows = Field(loader, "calendar_event");
        ASSERT_EQ(h.CallBuiltin("array_length", {rows}).Real(), 1);
        EXPECT_EQ(h.CallBuiltin("array_get", {h.CallBuiltin("array_get", {rows, 0}), 4}).Text(), "Old");
    }
}

}  // namespace
