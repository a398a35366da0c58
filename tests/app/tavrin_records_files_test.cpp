// The account settings files through Tavrin's own start-up: preferences,
// view, state, iCal list and profile picture written by their save scripts
// and read back by their load scripts, older layouts, damaged and
// wrong-kind files (nothing changes, no script error), the upload queue, the
// start room chosen by the view file, the backup zip and update notice of a
// changed version, the picture handed to the login room, and a process
// killed while it saves leaving every file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/kvl/kvl.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/kill_midway.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TavrinRecordsFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    // The rooms' indices in the data file.
    static double Room(const std::string& name) {
        if (name == "rm_day_week") return 4;
        if (name == "rm_month") return 6;
        if (name == "rm_year") return 7;
        if (name == "rm_dashboard") return 10;
        return name == "rm_login" ? 12 : -1;
    }
    void Set(const std::string& name, OwnedValue value) { h.CallBuiltin("variable_global_set", {name, value}); }
    OwnedValue Get(const std::string& name) { return h.Global(name); }
    OwnedValue At(const OwnedValue& array, int i) { return h.CallBuiltin("array_get", {array, i}); }
    int Length(const OwnedValue& array) { return int(h.CallBuiltin("array_length", {array}).Real()); }
    static double Index(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    OwnedValue Controller() { return h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}); }
    OwnedValue Field(const OwnedValue& instance, const char* name) {
        return h.CallBuiltin("variable_instance_get", {instance, name});
    }
    void SetField(const OwnedValue& instance, const char* name, OwnedValue v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    }
    // Opens the account "alice" (kind 1 student, 0 teacher).
    void OpenAccount(double kind, const char* user = "alice") {
        Set("accounts", OwnedValue::Array({OwnedValue::Array({"", "", kind, user, "p&ss"})}));
    }
    std::vector<std::string> Uploads() {
        const OwnedValue queue = Field(Controller(), "upload_array");
        return queue.Kind() == VALUE_ARRAY ? queue.Texts() : std::vector<std::string>{};
    }
    void ClearUploads() { SetField(Controller(), "upload_array", OwnedValue::Array({})); }
    // Writes a save-area file as the writers do (through the file index).
    void WriteSaved(const std::string& path, const std::string& text) {
        const OwnedValue file = h.CallScript("sc_file_text_open_write", {path});
        ASSERT_NE(file.Real(), -1);
        h.CallBuiltin("file_text_write_string", {file, text});
        h.CallBuiltin("file_text_close", {file});
    }
    // Runs the initialiser again, as an account opening does.
    void Reinitialise() { h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_globals")}); }
    // The script `name` run with `instance` as self and other.
    OwnedValue CallScriptAs(const OwnedValue& instance, const std::string& name, std::vector<OwnedValue> args) {
        CInstance* self = CInstance::Find(int(Index(instance)));
        const int index = gamedata::Script_Find(name.c_str());
        OwnedValue result;
        if (self == nullptr || index < 0) {
            ADD_FAILURE() << "no instance or no script " << name;
            return result;
        }
        std::vector<RValue> values;
        for (OwnedValue& a : args) values.push_back(a.v);
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, int(values.size()), &result.v,
                                 values.data());
        result.Root();
        return result;
    }
    // A 1 x 1 PNG picture, as base64 text.
    std::string PngBase64() {
        return kvtest::Python(
            "import zlib,struct,base64\n"
            "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
            "raw=b'\\x00\\xff\\x00\\x00\\xff'\n"
            "p=b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',1,1,8,6,0,0,0))"
            "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b'')\nprint(base64.b64encode(p).decode())");
    }
    int Mode(const std::string& path) {
        struct stat st {};
        return stat((h.SaveArea() + path).c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }

    TavrinHarness h;
};

TEST_F(TavrinRecordsFiles, ScriptsOverTheKernels) {
    EXPECT_EQ(h.CallScript("sync_stamp_compare", {20250, 202431622399.0}).Real(), 1);
    EXPECT_EQ(h.CallScript("sync_stamp_compare", {"x", 20245}).Real(), -1);
    const std::string text = "Grade & \"ranges\" = 100% + more ~";
    const OwnedValue secret = h.CallScript("sc_encipher", {text});
    EXPECT_NE(secret.Text(), text);
    EXPECT_EQ(h.CallScript("sc_decipher", {secret}).Text(), text);
    EXPECT_EQ(h.CallScript("sc_safe_for_server", {"a&b"}).Text(), "aFqFtDq[SMX]b");
    EXPECT_EQ(h.CallScript("sc_safe_for_server_reverse", {"aFqFtDq[SMX]b"}).Text(), "a&b");
    EXPECT_EQ(h.CallScript("sc_time_to_text", {545}).Text(), "9:05AM");
    EXPECT_EQ(h.CallScript("sc_time_duration_to_text", {135}).Text(), "2 hours and 15 minutes");
    EXPECT_EQ(h.CallScript("sc_date_to_text", {h.CallBuiltin("date_create_datetime", {2024, 3, 5, 0, 0, 0})}).Text(),
              "March 5");
    // The names are the global `month`'s.
    const OwnedValue months = h.Global("month");
    h.CallBuiltin("variable_global_set",
                  {"month", OwnedValue::Array({"Jan.", "Feb.", "Mar.", "Apr.", "May", "Jun.", "Jul.", "Aug.", "Sep.",
                                               "Oct.", "Nov.", "Dec."})});
    EXPECT_EQ(h.CallScript("sc_date_to_text", {h.CallBuiltin("date_create_datetime", {2024, 3, 5, 0, 0, 0})}).Text(),
              "Mar. 5");
    h.CallBuiltin("variable_global_set", {"month", months});
    EXPECT_EQ(h.CallScript("sc_timezone_text_to_value", {"Asia/Kathmandu"}).Real(), 345);
    EXPECT_EQ(h.CallScript("sc_timezone_text_to_value", {12}).Real(), 0);
    // The stamp against Python's UTC calendar at this process's clock, read
    // before and after it (a child's faked clock would start anew, read in
    // the zone the harness gave it).
    const auto stampAt = [](time_t at) {
        return kvtest::Python(
            "import datetime,sys\nn=datetime.datetime.fromtimestamp(int(sys.argv[1]),datetime.timezone.utc)\n"
            "s=int((n-datetime.datetime(n.year,1,1,tzinfo=datetime.timezone.utc)).total_seconds())\n"
            "print(f'{n.year}{s}')",
            "", {std::to_string(int64_t(at))});
    };
    const time_t before = time(nullptr);
    const double stamp = h.CallScript("sc_time_now_utc").Real();
    const time_t after = time(nullptr);
    const std::string first = stampAt(before), last = stampAt(after);
    EXPECT_GE(h.CallScript("sync_stamp_compare", {stamp, std::stod(first)}).Real(), 0) << stamp << " " << first;
    EXPECT_LE(h.CallScript("sync_stamp_compare", {stamp, std::stod(last)}).Real(), 0) << stamp << " " << last;
    const std::string year = std::to_string(int64_t(stamp)).substr(0, 4);
    EXPECT_TRUE(year == first.substr(0, 4) || year == last.substr(0, 4)) << stamp;
    // The queue takes paths with "/" separators.
    ClearUploads();
    h.CallScript("sc_upload", {"alice(pw)/view.info"});
    EXPECT_EQ(Uploads(), std::vector<std::string>{"alice(pw)/view.info"});
}

TEST_F(TavrinRecordsFiles, PreferencesRoundTrip) {
    OpenAccount(1);
    ClearUploads();
    Set("font_size", 15);
    Set("gamify", OwnedValue::Bool(false));
    Set("terminology_course", "Class & Co");
    Set("school_start_time_default", 480);
    Set("breaks", OwnedValue::Array({600, 615}));
    Set("skew_year", OwnedValue::Array({OwnedValue::Array({0, 1}), OwnedValue::Array({0.5, 2})}));
    Set("grade_ranges", OwnedValue::Array({OwnedValue::Array({50, 69, "C"}), OwnedValue::Array({90, 100, "A"}),
                                           OwnedValue::Array({70, 89, "B"})}));
    Set("permissions", OwnedValue::Array({OwnedValue::Bool(true), OwnedValue::Bool(false), OwnedValue::Bool(true)}));
    const double accent = Get("accent").Real();
    h.CallScript("sc_save_preferences");

    // Saving put the grade table in descending order of lower bound.
    EXPECT_EQ(At(At(Get("grade_ranges"), 0), 2).Text(), "A");
    EXPECT_EQ(At(At(Get("grade_ranges"), 2), 2).Text(), "C");
    const std::string file = ReadFile(h.SaveArea() + "alice/preferences.info");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find('\n'), std::string::npos);
    for (const char c : {'&', '=', '+', '%'}) EXPECT_EQ(file.find(c), std::string::npos) << c;
    const std::string json = tavrin::PreferencesJson(file);
    EXPECT_EQ(kvtest::Python("import json,sys\nd=json.load(sys.stdin)\n"
                             "print(sorted(d), d['ui'][4], d['grade_ranges'], 'skew_week' in d)",
                             json),
              "['breaks', 'grade_ranges', 'permissions', 'skew_year', 'sync_time', 'time', 'ui'] Class & Co "
              "[90.0, 100.0, 'A', 70.0, 89.0, 'B', 50.0, 69.0, 'C'] False");
    EXPECT_EQ(Uploads(), std::vector<std::string>{"alice(p&ss)/preferences.info"});
    EXPECT_EQ(Mode("alice/preferences.info"), 0600);
    EXPECT_EQ(Mode("alice"), 0700);

    Reinitialise();
    ASSERT_EQ(Get("font_size").Real(), 13);
    h.CallScript("sc_load_preferences");
    EXPECT_EQ(Get("font_size").Real(), 15);
    EXPECT_EQ(Get("gamify").Real(), 0);
    EXPECT_EQ(Get("accent").Real(), accent);
    EXPECT_EQ(Get("terminology_course").Text(), "Class & Co");
    EXPECT_EQ(Get("school_start_time_default").Real(), 480);
    EXPECT_EQ(Length(Get("breaks")), 2);
    EXPECT_EQ(At(At(Get("skew_year"), 1), 0).Real(), 0.5);
    EXPECT_EQ(Get("skew_week").Real(), 0);  // no curve stored: none read
    EXPECT_EQ(At(At(Get("grade_ranges"), 1), 2).Text(), "B");
    // Three stored flags, the other seven the defaults.
    EXPECT_EQ(Length(Get("permissions")), 10);
    EXPECT_EQ(At(Get("permissions"), 0).Real(), 1);
    EXPECT_EQ(At(Get("permissions"), 2).Real(), 1);
    EXPECT_EQ(At(Get("permissions"), 9).Real(), 0);
}

TEST_F(TavrinRecordsFiles, PreferencesOlderDamagedAndWrongKinds) {
    OpenAccount(1);
    Set("dark_mode", OwnedValue::Bool(false));
    const double primary = Get("primary").Real();
    // The older "ui": accent, font size, gamify, course word; dark mode stays.
    WriteSaved("alice/preferences.info", tavrin::PreferencesFileText("{\"ui\":[255.0,16.0,false,\"Subject\"]}"));
    h.CallScript("sc_load_preferences");
    EXPECT_EQ(Get("font_size").Real(), 16);
    EXPECT_EQ(Get("terminology_course").Text(), "Subject");
    EXPECT_EQ(Get("dark_mode").Real(), 0);
    EXPECT_EQ(Get("primary").Real(), primary);

    // Wrong kinds and short lists leave their settings alone; nothing raises.
    Reinitialise();
    WriteSaved("alice/preferences.info",
               tavrin::PreferencesFileText("{\"ui\":[\"red\",\"big\"],\"time\":[false],\"breaks\":\"none\","
                                           "\"grade_ranges\":[1.0,2.0,3.0],\"permissions\":[true,\"x\"]}"));
    h.CallScript("sc_load_preferences");
    EXPECT_EQ(Get("font_size").Real(), 13);
    EXPECT_EQ(Get("terminology_course").Text(), "Course");
    EXPECT_EQ(At(Get("weekday_off_default"), 0).Real(), 0);  // Sunday taken from the file
    EXPECT_EQ(At(Get("weekday_off_default"), 6).Real(), 1);  // Saturday kept
    EXPECT_EQ(Length(Get("grade_ranges")), 12);
    EXPECT_EQ(Length(Get("breaks")), 0);

    for (const std::string& damaged : {std::string(""), std::string("{\"ui\":[1.0"), std::string("\x01\xff garbage"),
                                       tavrin::PreferencesFileText("[1,2,3]")}) {
        Reinitialise();
        WriteSaved("alice/preferences.info", damaged);
        h.CallScript("sc_load_preferences");
        EXPECT_EQ(Get("font_size").Real(), 13) << damaged;
        EXPECT_EQ(Length(Get("grade_ranges")), 12) << damaged;
    }
}

TEST_F(TavrinRecordsFiles, ViewFileAndTheStartRoom) {
    const OwnedValue controller = Controller();
    ASSERT_GE(controller.Real(), 0);
    OpenAccount(0);
    ClearUploads();
    SetField(controller, "view_room", Room("rm_month"));
    SetField(controller, "days", 7);
    SetField(controller, "view_date", 45000);
    h.CallScript("sc_save_view");
    const std::string file = ReadFile(h.SaveArea() + "alice/view.info");
    EXPECT_EQ(kvtest::Python("import json,sys\nd=json.load(sys.stdin)\nprint(sorted(d), d['view'], d['day'], "
                             "type(d['timestamp'][0]).__name__)",
                             file),
              "['day', 'sync_time', 'timestamp', 'view', 'year'] ['rm_month', 7.0, 45000.0, 45000.0] ['school'] str");
    EXPECT_EQ(Uploads(), std::vector<std::string>{"alice(p&ss)/view.info"});
    // Saved outside the dashboard: view_room_first is the current room.
    EXPECT_EQ(Get("view_room_first").Real(), Room("rm_login"));

    // A teacher whose file names the month room goes to the dashboard.
    SetField(controller, "view_room", Room("rm_year"));
    h.CallScript("sc_load_view");
    EXPECT_EQ(Get("view_room_first").Real(), Room("rm_month"));
    EXPECT_EQ(Field(controller, "view_room").Real(), Room("rm_month"));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(h.RoomName(), "rm_dashboard");
    // Saved in the dashboard: the name of view_room_first, which stays.
    SetField(controller, "view_room", Room("rm_year"));
    h.CallScript("sc_save_view");
    EXPECT_EQ(kvtest::Python("import json,sys\nprint(json.load(sys.stdin)['view'][0])",
                             ReadFile(h.SaveArea() + "alice/view.info")),
              "rm_month");
    EXPECT_EQ(Get("view_room_first").Real(), Room("rm_month"));

    // Preferences read in the dashboard give its "Add Student" button the
    // accent.
    {
        const OwnedValue selector = h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0});
        ASSERT_GE(selector.Real(), 0);
        const OwnedValue button = h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_button")});
        SetField(selector, "add_student_id", button);
        SetField(button, "color", -1);
        WriteSaved("alice/preferences.info",
                   tavrin::PreferencesFileText("{\"ui\":[255.0,13.0,true,false,\"Course\"]}"));
        h.CallScript("sc_load_preferences");
        EXPECT_EQ(Field(button, "color").Real(), Get("accent").Real());
        EXPECT_NE(Field(button, "color").Real(), -1);
    }

    // A student with the day/week room and seven days goes there.
    OpenAccount(1);
    WriteSaved("alice/view.info", "{\"view\":[\"rm_day_week\",7.0,45001.0,45001.0],\"day\":[\"all\"]}");
    SetField(controller, "days", 1);
    h.CallScript("sc_load_view");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(h.RoomName(), "rm_day_week");
    EXPECT_EQ(Field(controller, "days").Real(), 7);
    EXPECT_EQ(Field(controller, "view_date").Real(), 45001);
    EXPECT_EQ(Get("day_display_type").Text(), "all");

    // A room that is no view room counts as none: a student goes to the
    // dashboard, and from there to the month room.
    WriteSaved("alice/view.info", "{\"view\":[\"rm_course_editor\",1.0],\"year\":[3.0,true]}");
    h.CallScript("sc_load_view");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(h.RoomName(), "rm_dashboard");
    EXPECT_EQ(Get("year_display_type").Text(), "events");  // a number for the type: kept
    EXPECT_EQ(Get("show_year_courses").Real(), 1);
    h.CallBuiltin("file_delete", {"alice/view.info"});
    h.CallScript("sc_load_view");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(h.RoomName(), "rm_month");
}

TEST_F(TavrinRecordsFiles, StateFileVersionBackupAndDarkMode) {
    h.CallScript("sc_save_state");
    const std::string state = ReadFile(h.SaveArea() + "state.info");
    EXPECT_EQ(kvtest::Python("import json,sys\nd=json.load(sys.stdin)\nprint(sorted(d), len(d['window']), "
                             "d['version'], d['color'])",
                             state),
              "['color', 'sync_id', 'version', 'window'] 4 [202661.0] [False]");
    EXPECT_EQ(Mode("state.info"), 0600);

    // The same version: no backup, no notice.
    h.CallScript("sc_load_state");
    EXPECT_EQ(h.CallBuiltin("instance_number", {Object("ob_window_statement")}).Real(), 0);

    // Another version, with backups 0 and 1 present: backup 2 holds every
    // indexed file but the backups, and the notice is shown.
    WriteSaved("alice/a.course", "{\"sync_time\":[1.0]}");
    WriteSaved("alice/sub/c.txt", "c");
    WriteSaved("backup_of_everything_0.zip", "old");
    WriteSaved("backup_of_everything_1.zip", "old");
    WriteSaved("state.info",
               "{\"window\":[-50.0,5.0,900.0,600.0],\"version\":[1.0],\"sync_id\":[\"77\"],"
               "\"color\":[true]}");
    Set("version_changes", "Fixes VpJqGq[GXRVDY] more");
    h.CallScript("sc_load_state");
    EXPECT_EQ(Get("sync_id").Text(), "77");
    EXPECT_EQ(Get("dark_mode").Real(), 1);
    EXPECT_EQ(h.CallBuiltin("window_get_x").Real(), 0);
    EXPECT_EQ(h.CallBuiltin("window_get_y").Real(), 20);
    const OwnedValue notice = h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0});
    ASSERT_GE(notice.Real(), 0);
    EXPECT_EQ(Field(notice, "title").Text(), "Tavrin has updated!");
    EXPECT_EQ(Field(notice, "text").Text(), "Fixes = more");
    // The archive is there at once, complete.
    const std::string zip = h.SaveArea() + "backup_of_everything_2.zip";
    EXPECT_EQ(Mode("backup_of_everything_2.zip"), 0600);
    ASSERT_TRUE(h.StepFrames(2));
    // The stored dark mode differed: the room restarted dark (its dynamic
    // instances, the notice among them, went with the old room).
    EXPECT_EQ(h.CallBuiltin("instance_number", {Object("ob_window_statement")}).Real(), 0);
    EXPECT_NE(Get("primary").Real(), kvl::constants::c_white);
    EXPECT_EQ(h.CallBuiltin("window_get_width").Real(), 900);
    EXPECT_EQ(h.CallBuiltin("window_get_height").Real(), 600);
    ASSERT_TRUE(std::ifstream(zip).good());
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(kvtest::Python("import zipfile,sys\nprint(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))", "", {zip}),
              "['alice/a.course', 'alice/sub/c.txt', 'list_of_files.txt', 'state.info']");
    const std::vector<std::string> index = Get("list_of_files").Texts();
    EXPECT_NE(std::find(index.begin(), index.end(), "backup_of_everything_2.zip"), index.end());

    // Damaged and wrong-kind state files change nothing.
    WriteSaved("state.info", "{\"window\":[10.0,30.0,0.0,600.0],\"version\":[\"1\"],\"color\":[\"dark\"]}");
    h.CallScript("sc_load_state");
    EXPECT_EQ(h.CallBuiltin("window_get_width").Real(), 900);
    EXPECT_EQ(Get("dark_mode").Real(), 1);
    EXPECT_EQ(h.CallBuiltin("instance_number", {Object("ob_window_statement")}).Real(), 0);
}

TEST_F(TavrinRecordsFiles, IcalListRoundTrip) {
    OpenAccount(1);
    ClearUploads();
    h.CallScript("sc_save_icals");
    EXPECT_EQ(kvtest::Python("import json,sys\nprint(sorted(json.load(sys.stdin)))",
                             ReadFile(h.SaveArea() + "alice/icals.info")),
              "['sync_time']");
    h.CallScript("sc_load_icals");
    EXPECT_EQ(Get("google_id").Real(), 0);

    const int before = int(h.CallBuiltin("instance_number", {Object("ob_calendar")}).Real());
    WriteSaved("alice/icals.info", "{\"sync_time\":[1.0],\"icals\":[\"one\",\"../two\",\"three\",4.0,\"four\"]}");
    h.CallScript("sc_load_icals");
    const OwnedValue calendars = Get("google_id");
    ASSERT_EQ(Length(calendars), 3);
    EXPECT_EQ(h.CallBuiltin("instance_number", {Object("ob_calendar")}).Real(), before + 3);
    const char* ids[] = {"one", "three", "four"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(At(calendars, i), "unique_id").Text(), ids[i]);
        EXPECT_EQ(Field(At(calendars, i), "google").Real(), 1);
    }
    // Saving queues the list and each .ics file of the folder.
    WriteSaved("alice/one.ics", "BEGIN:VCALENDAR");
    WriteSaved("alice/three.ics", "BEGIN:VCALENDAR");
    WriteSaved("alice/other.info", "{}");
    ClearUploads();
    h.CallScript("sc_save_icals");
    EXPECT_EQ(Uploads(),
              (std::vector<std::string>{"alice(p&ss)/icals.info", "alice(p&ss)/one.ics", "alice(p&ss)/three.ics"}));
    EXPECT_EQ(kvtest::Python("import json,sys\nprint(json.load(sys.stdin)['icals'])",
                             ReadFile(h.SaveArea() + "alice/icals.info")),
              "['one', 'three', 'four']");
    // An empty list gives no calendars.
    WriteSaved("alice/icals.info", "{\"icals\":[]}");
    h.CallScript("sc_load_icals");
    EXPECT_EQ(Get("google_id").Real(), 0);
}

TEST_F(TavrinRecordsFiles, ProfilePictureAndBase64Files) {
    OpenAccount(1);
    Set("accounts",
        OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"}), OwnedValue::Array({"", "", 1, "bob", "pw"}),
                           OwnedValue::Array({"", "", 1, "carol", "pw"}),
                           OwnedValue::Array({"", "", 1, "../up", "pw"})}));
    // Bytes whose base64 holds "+" and "=".
    const std::string bytes = std::string("\xfb\xef\xbe\x00\x01", 5);
    EXPECT_EQ(h.CallScript("sc_file_to_string", {""}).Text(), "");
    h.CallScript("sc_string_to_file", {"++++AAE=", "alice/profile.png"});
    ASSERT_EQ(ReadFile(h.SaveArea() + "alice/profile.png"), bytes);
    EXPECT_EQ(h.CallScript("sc_file_to_string", {"alice/profile.png"}).Text(), "++++AAE=");
    h.CallScript("sc_string_to_file", {"", "alice/nothing.png"});
    EXPECT_FALSE(std::ifstream(h.SaveArea() + "alice/nothing.png").good());

    ClearUploads();
    h.CallScript("sc_save_image");
    const std::string img = ReadFile(h.SaveArea() + "alice/profile.img");
    EXPECT_NE(img.find("XeQjUb[OKXZ]XeQjUb[OKXZ]"), std::string::npos);
    EXPECT_NE(img.find("VpJqGq[GXRVDY]"), std::string::npos);
    EXPECT_EQ(Uploads(), std::vector<std::string>{"alice(pw)/profile.img"});
    h.CallBuiltin("file_delete", {"alice/profile.png"});
    h.CallScript("sc_load_image");
    EXPECT_EQ(ReadFile(h.SaveArea() + "alice/profile.png"), bytes);

    // Row 2 in its own folder, from the older plain layout.
    WriteSaved("carol/profile.img",
               "XeQjUb[OKXZ]XeQjUb[OKXZ]XeQjUb[OKXZ]XeQjUb[OKXZ]AAE"
               "VpJqGq[GXRVDY]");
    h.CallScript("sc_load_image", {2});
    EXPECT_EQ(ReadFile(h.SaveArea() + "carol/profile.png"), bytes);
    // A folder name that is no plain name is passed over.
    h.CallScript("sc_load_image", {3});
    EXPECT_FALSE(std::ifstream(h.SaveArea() + "up/profile.png").good());
}

TEST_F(TavrinRecordsFiles, PickedPictureReachesTheLoginRoom) {
    const OwnedValue login = h.CallBuiltin("instance_find", {Object("ob_login"), 0});
    ASSERT_GE(login.Real(), 0);
    SetField(login, "image", -1);
    Set("file_get_object", login);
    // An empty text (a cancelled dialog) changes nothing.
    h.CallScript("kv_on_file_loaded_buffer", {"", ""});
    EXPECT_EQ(Field(login, "image").Real(), -1);
    const std::string png = PngBase64();
    h.CallScript("kv_on_file_loaded_buffer", {png, "pick.png"});
    const OwnedValue sprite = Field(login, "image");
    EXPECT_GE(sprite.Real(), 0);
    EXPECT_EQ(h.CallBuiltin("sprite_exists", {sprite}).Real(), 1);
    EXPECT_EQ(Field(login, "save_loading").Real(), 1);
    EXPECT_FALSE(std::ifstream(h.SaveArea() + "temp.txt").good());
    // A second picture replaces the first, which is deleted.
    h.CallScript("kv_on_file_loaded_buffer", {png, "pick.png"});
    EXPECT_EQ(h.CallBuiltin("sprite_exists", {sprite}).Real(), 0);
}

TEST_F(TavrinRecordsFiles, OpenDialogHandsThePictureToItsCaller) {
    const OwnedValue login = h.CallBuiltin("instance_find", {Object("ob_login"), 0});
    ASSERT_GE(login.Real(), 0);
    SetField(login, "image", -1);
    // A picture outside the save area, picked in the platform's dialog.
    const std::string picked = h.SaveArea() + "../picked.png";
    {
        h.CallScript("sc_string_to_file", {PngBase64(), "picked_copy.png"});
        std::ofstream(picked, std::ios::binary) << ReadFile(h.SaveArea() + "picked_copy.png");
    }
    kvtest::FakeZenity zenity;
    zenity.Answer("0", picked);
    zenity.Answer("1");  // cancelled
    zenity.Answer("1");  // cancelled, text mode
    CallScriptAs(login, "sc_get_open_filename", {"Image|*.jpg;*.png", "", OwnedValue::Bool(true)});
    EXPECT_EQ(Index(Get("file_get_object")), Index(login));
    const OwnedValue sprite = Field(login, "image");
    EXPECT_EQ(h.CallBuiltin("sprite_exists", {sprite}).Real(), 1);
    EXPECT_EQ(Field(login, "save_loading").Real(), 1);
    // A cancelled dialog changes nothing, in either mode.
    CallScriptAs(login, "sc_get_open_filename", {"Image|*.jpg;*.png", "", OwnedValue::Bool(true)});
    EXPECT_EQ(Index(Field(login, "image")), Index(sprite));
    CallScriptAs(login, "sc_get_open_filename", {"Text|*.txt", "", OwnedValue::Bool(false)});
    EXPECT_EQ(h.CallBuiltin("sprite_exists", {sprite}).Real(), 1);
}

// In the browser build the page picks the file and calls the callback: the
// script shows no dialog and hands nothing over itself.
TEST_F(TavrinRecordsFiles, OpenDialogInTheBrowserLeavesThePickingToThePage) {
    const OwnedValue login = h.CallBuiltin("instance_find", {Object("ob_login"), 0});
    ASSERT_GE(login.Real(), 0);
    SetField(login, "image", -1);
    Set("file_get_object", -4);
    Set("not_a_browser", 0);
    const std::string picked = h.SaveArea() + "picked.png";
    h.CallScript("sc_string_to_file", {PngBase64(), "picked.png"});
    kvtest::FakeZenity zenity;
    zenity.Answer("0", picked);
    zenity.Answer("1");
    for (const bool asBuffer : {true, false})
        CallScriptAs(login, "sc_get_open_filename", {"Image|*.jpg;*.png", "", OwnedValue::Bool(asBuffer)});
    Set("not_a_browser", 1);
    EXPECT_EQ(zenity.Runs(), 0);
    EXPECT_EQ(Index(Get("file_get_object")), Index(login));
    EXPECT_EQ(Field(login, "image").Real(), -1);
}

// The child: saves the three files until it is killed; tells the parent its
// save area first.
[[noreturn]] void SaveForever(int pipeOut) {
    apptest::TavrinHarness h;
    if (!h.Start()) _exit(2);
    h.CallBuiltin("variable_global_set",
                  {"accounts", kvtest::OwnedValue::Array({kvtest::OwnedValue::Array({"", "", 1, "alice", "pw"})})});
    // Long enough texts that a write takes a while.
    h.CallBuiltin("variable_global_set", {"version_changes", std::string(20000, 'v')});
    const std::string save = h.SaveArea() + "\n";
    if (write(pipeOut, save.data(), save.size()) != ssize_t(save.size())) _exit(3);
    close(pipeOut);
    for (int i = 0;; ++i) {
        h.CallBuiltin("variable_global_set", {"terminology_course", std::string(5000 + i % 3000, 'a' + i % 26)});
        h.CallScript("sc_save_preferences");
        h.CallScript("sc_save_view");
        h.CallScript("sc_save_state");
    }
}

TEST(TavrinRecordsKill, SavesLeaveEveryFileWhole) {
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        std::string save;
        // Let it save for a while, then kill it mid-write.
        ASSERT_NO_FATAL_FAILURE(apptest::KillMidway(SaveForever, useconds_t(300000 + rng() % 400000), &save));

        const std::string prefs = ReadFile(save + "alice/preferences.info");
        ASSERT_FALSE(prefs.empty()) << round;
        EXPECT_TRUE(tavrin::ReadPreferences(prefs).terminology.has_value()) << round;
        EXPECT_TRUE(tavrin::FileReader(ReadFile(save + "alice/view.info")).List("view")) << round;
        EXPECT_TRUE(tavrin::ReadState(ReadFile(save + "state.info")).version) << round;
        // The save area's parent is the harness's scratch folder.
        (void)std::system(("rm -rf '" + save.substr(0, save.size() - std::string("save/").size()) + "'").c_str());
    }
}

}  // namespace
