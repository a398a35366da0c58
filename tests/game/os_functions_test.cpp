// Operating-system, device, URL and cloud built-ins over recording platform
// hooks: url_open's file lookup and refusals, os_get_info, the network forms,
// the pause step, cloud request ids, and the order of the platform table's runs.
#include "runtime/game/os_functions.h"

#include <gtest/gtest.h>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/ds/ds_native.h"
#include "runtime/script/call/registry.h"
#include "tests/support/async_event_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"

using filetest::Call;
using filetest::ErrorOf;
using filetest::Value;

namespace {

// The openURL and cloudStringSave hooks write into these two lists. They sit at namespace scope so
// the hook lambdas need no captures, and they outlive a single test, so SetUp empties them.
std::vector<std::string> g_opened;
std::vector<std::pair<std::string, std::string>> g_cloud;

// Gives each test a blank platform table with one recording hook in it, and puts the previous
// table back afterwards. A test adds the further hooks it needs by assigning to g_OsServices.
class OsBuiltins : public filetest::FileTest {
protected:
    static void SetUpTestSuite() {
        FileTest::SetUpTestSuite();
        static bool registered = false;
        // Google Test calls SetUpTestSuite again when the suite is repeated in one process, so the
        // static flag keeps the rows from being registered a second time.
        if (!registered) {
            // The order of these calls matters: RunsInTableOrder expects the rows of the first
            // four to have consecutive indices. The data structure functions, which the
            // os_get_info test uses to look into its map, come last so they do not split that run.
            InitCloudUrlOsFunctions();
            InitKeypadOpenFunction();
            InitDeviceStateFunctions();
            InitOsPowerFunctions();
            InitDataStructuresFunctions();
        }
        registered = true;
    }
    void SetUp() override {
        FileTest::SetUp();
        m_saved = g_OsServices;
        // Starting from an empty table means a hook the test did not set is absent, which is what
        // the first os_is_network_connected check relies on.
        g_OsServices = SVXOsServices();
        // Records the address and reports success without starting a browser, so the tests see
        // exactly the text the built-ins would hand to the platform.
        g_OsServices.openURL = [](const char* url) {
            g_opened.emplace_back(url);
            return true;
        };
        g_opened.clear();
        g_cloud.clear();
    }
    void TearDown() override {
        // The saved table goes back before the base fixture is torn down, so no hook of this test
        // outlives it.
        g_OsServices = m_saved;
        QuitVexoFunctions();
        FileTest::TearDown();
    }
    SVXOsServices m_saved;
};

TEST_F(OsBuiltins, UrlOpen_UrlsFilesAndRefusals) {
    // url_open answers 0 although the hook returned true. The window name and options of the other
    // two forms do not reach the hook, which takes an address alone.
    EXPECT_EQ(Call("url_open", {"mailto:a@example.org"}).Num(), 0);
    Call("url_open_ext", {"https://example.org/", "_blank"});
    Call("url_open_full", {"https://example.org/x", "_self", "width=300"});
    EXPECT_EQ(g_opened,
              (std::vector<std::string>{"mailto:a@example.org", "https://example.org/", "https://example.org/x"}));

    // A name without a protocol (or with a drive letter) is a saved or
    // packaged file, opened as a file URL with its path percent-encoded.
    filetest::WriteAll(save + "my notes.txt", "x");
    // Each file is put in one folder only, so the URL that comes out shows whether the lookup
    // reached the save folder or the game folder.
    filetest::WriteAll(game + "manual.pdf", "y");
    g_opened.clear();
    Call("url_open", {"my notes.txt"});
    Call("url_open", {"manual.pdf"});
    ASSERT_EQ(g_opened.size(), 2u);
    // The space becomes %20 while the slashes of the folder path stay as they are.
    EXPECT_EQ(g_opened[0], "file://" + save + "my%20notes.txt");
    EXPECT_EQ(g_opened[1], "file://" + game + "manual.pdf");

    const std::pair<std::vector<Value>, const char*> refused[] = {
        {{"missing.txt"},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {{"C:/missing.txt"},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {{"FiLe:///etc/passwd"}, "Requested URI protocol is not supported."},
        {{"JavaScript:alert(1)"}, "Requested URI protocol is not supported."},
        {{"--help:x"}, "url_open :: a URL cannot begin with \"-\""},
        {{"https://example.org/" + std::string(1004, 'a')}, "url_open :: the URL is longer than 1023 bytes"},
        {{5}, "Illegal argument type"},
        {{"a:b", "c"}, "Illegal argument count"},
    };
    g_opened.clear();
    for (const auto& [args, message] : refused) EXPECT_EQ(ErrorOf([&] { Call("url_open", args); }), message);
    // A refusal has to come before the hook is called, otherwise the address would already have
    // been opened when the error is raised.
    EXPECT_TRUE(g_opened.empty());
    // 1023 bytes still go.
    Call("url_open", {"https://example.org/" + std::string(1003, 'a')});
    EXPECT_EQ(g_opened.size(), 1u);

    // A saved file whose URL would not fit is refused, not cut.
    const std::string longName = std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') +
                                 "/" + std::string(200, 'g') + "/" + std::string(200, 'h') + ".txt";
    ASSERT_TRUE(LoadSave::WriteFile(longName.c_str(), "z", 1));
    EXPECT_EQ(ErrorOf([&] { Call("url_open", {longName}); }), "url_open :: the file's URL is longer than 1023 bytes");
}

TEST_F(OsBuiltins, InfoLanguageNetworkAndFixedAnswers) {
    g_OsServices.deviceId = [] { return std::string("0123456789abcdef0123456789abcdef01234567"); };
    Value info = Call("os_get_info", {});
    EXPECT_EQ(info.v.kind, VALUE_REF);
    // The map comes back as a reference whose low 32 bits hold the map's index. The cast drops the
    // upper half, and the plain index then works with GetDsMap and ds_map_find_value.
    const int map = int(uint32_t(info.v.v64));
    CDS_Map* m = GetDsMap(map);
    ASSERT_NE(m, nullptr);
    Value udid = Call("ds_map_find_value", {map, "udid"});
    EXPECT_EQ(udid.Text(), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(Call("ds_map_find_value", {map, "is64bit"}).Num(), 1);
    EXPECT_EQ(Call("ds_map_find_value", {map, "gl_vendor_string"}).Text(), "");  // no window
    // The test ends the map itself, after the last lookup, because both m and the index are dead
    // from here on.
    DestroyDsMap(map, true);

    EXPECT_EQ(Call("os_is_network_connected", {}).Num(), 0);  // no platform state
    g_OsServices.networkState = [] { return 2; };
    // A network state of 2 is reported as 1, so scripts get a yes or no and not the raw state. The
    // attempt values 0 to 3 are accepted, and 4 is the first one refused.
    for (int attempt : {0, 1, 2, 3}) EXPECT_EQ(Call("os_is_network_connected", {attempt}).Num(), 1) << attempt;
    EXPECT_EQ(ErrorOf([] { Call("os_is_network_connected", {4}); }),
              "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");

    const std::pair<const char*, double> fixed[] = {{"code_is_compiled", 1},  {"device_get_tilt_x", 0},
                                                    {"Vexo_IsKeypadOpen", 0}, {"display_get_dpi_x", 0},
                                                    {"window_has_focus", 0},  {"os_check_permission", 0}};
    // The same stray argument goes to every row, which shows that these answers do not depend on
    // what the script passes.
    for (auto [name, want] : fixed) EXPECT_EQ(Call(name, {"x"}).Num(), want) << name;
    EXPECT_EQ(Call("url_get_domain", {""}).Text(), "localhost");
    EXPECT_EQ(Call("os_get_config", {}).Text(), "Default");
    // The timer's value differs from run to run, so its sign is all that can be checked.
    EXPECT_GT(Call("get_timer", {}).Num(), 0);
}

TEST_F(OsBuiltins, PauseLastsOneFrame) {
    kvtest::CaptureConsole lines;
    tagIConsole* saved = dbg_csol;
    // The console pointer is global and lines is local, so it must be restored before the test
    // returns. The checks in between are EXPECT and not ASSERT, because an early return would
    // leave the pointer dangling.
    dbg_csol = &lines;
    // Raising the event only registers it. The first update makes os_is_paused answer 1, the
    // second takes it back to 0, and the third finds nothing to do, which is why the log holds
    // exactly two lines.
    RaiseOSPauseEvent();
    EXPECT_EQ(Call("os_is_paused", {}).Num(), 0);
    UpdateVexoFunctions();
    EXPECT_EQ(Call("os_is_paused", {}).Num(), 1);
    UpdateVexoFunctions();
    EXPECT_EQ(Call("os_is_paused", {}).Num(), 0);
    UpdateVexoFunctions();
    dbg_csol = saved;
    EXPECT_EQ(lines.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(OsBuiltins, Cloud_RequestIdsAndFiles) {
    g_OsServices.cloudStringSave = [](const std::string& text, const char* description, int) {
        g_cloud.emplace_back(text, description);
    };
    // The built-in returns the request's number, the same value as g_HTTP_ID, so a script can
    // match the later cloud event to its request by the event's "id".
    EXPECT_EQ(Call("cloud_string_save", {"data", "slot 1"}).Num(), g_HTTP_ID);
    filetest::WriteAll(save + "progress.json", "{\"a\":1}");
    EXPECT_EQ(Call("cloud_file_save", {"progress.json", "slot 2"}).Num(), g_HTTP_ID);
    // A file that cannot be read gives 0 in place of a request id and leaves a console line. The
    // hook is not called, so g_cloud has no entry for slot 3.
    EXPECT_EQ(Call("cloud_file_save", {"absent.json", "slot 3"}).Num(), 0);
    EXPECT_NE(console.find("ERROR!!! :: Failed to open file: absent.json\n"), std::string::npos) << console;
    EXPECT_EQ(g_cloud, (std::vector<std::pair<std::string, std::string>>{{"data", "slot 1"}, {"{\"a\":1}", "slot 2"}}));
    // A saved file whose path does not fit 1023 bytes is refused, not cut.
    const std::string deep = std::string(250, 'd') + "/" + std::string(250, 'e') + "/" + std::string(250, 'f') + "/" +
                             std::string(250, 'g') + ".json";
    ASSERT_TRUE(LoadSave::WriteFile(deep.c_str(), "{}", 2));
    EXPECT_EQ(Call("cloud_file_save", {deep, "slot 4"}).Num(), 0);
    EXPECT_NE(console.find("ERROR!!! :: Failed to open file: " + SaveName(deep.c_str()) + "\n"), std::string::npos);
    EXPECT_EQ(g_cloud.size(), 2u);
    EXPECT_EQ(Call("cloud_synchronise", {}).Num(), g_HTTP_ID);
    EXPECT_EQ(ErrorOf([] { Call("cloud_string_save", {"x"}); }), "Illegal argument count");
    EXPECT_EQ(ErrorOf([] { Call("cloud_string_save", {1, 2}); }), "Illegal argument type");
}

// A finished cloud request raises the cloud event with its map.
TEST_F(OsBuiltins, CloudResult_RaisesTheCloudEvent) {
    kvtest::CaptureConsole lines;
    tagIConsole* saved = rel_csol;
    rel_csol = &lines;
    asynctest::EventRecorder recorder;
    // Posting only queues a result, and DeliverAll raises the events in the order posted. The
    // recorder must exist before that call to see them.
    Cloud_PostResult(41, 0, "slot 1", "saved");
    Cloud_PostResult(42, -1, "slot 2", "quota");
    asynctest::DeliverAll();
    rel_csol = saved;
    ASSERT_EQ(recorder.events.size(), 2u);
    const asynctest::MapCopy& ok = recorder.events[0].values;
    EXPECT_EQ(recorder.events[0].subtype, 67);
    EXPECT_EQ(ok.Real("id"), 41);
    EXPECT_EQ(ok.Text("resultString"), "saved");
    // The status decides where the text goes. With 0 it is in resultString and errorString reads
    // as the number 0, while with -1 it is in errorString and the description reads as 0.
    EXPECT_EQ(ok.Real("errorString"), 0);
    EXPECT_EQ(ok.Text("description"), "slot 1");
    const asynctest::MapCopy& failed = recorder.events[1].values;
    EXPECT_EQ(failed.Real("status"), -1);
    EXPECT_EQ(failed.Text("errorString"), "quota");
    EXPECT_EQ(failed.Real("description"), 0);
    EXPECT_NE(lines.text.find("CloudFuncAsync. nDownloadBufferSize: 11. nDownloadOffset: 6. Buffer: saved.\n"),
              std::string::npos);

    char* id = nullptr;
    g_OsServices.deviceId = [] { return std::string(); };
    // An empty device id is replaced by a fixed text. The string is handed out through the pointer
    // and the caller has to release it with VXFree.
    VXUDID(&id);
    EXPECT_STREQ(id, "NOT YET SUPPORTED");
    VXFree(id);
    // The comparison ignores case and stops after 10 characters, the length of "DumpMemory", so
    // the trailing X is not looked at.
    EXPECT_EQ(vx_strnicmp("DumpMemory", "dumpmEMORYx", 10), 0);
}

// The runs keep the platform table's order; the rows between them (GUI size,
// device mouse, hashes) belong to other tables.
TEST_F(OsBuiltins, RunsInTableOrder) {
    const char* order[] = {"cloud_file_save",
                           "cloud_string_save",
                           "cloud_synchronise",
                           "url_open",
                           "url_open_ext",
                           "url_open_full",
                           "url_get_domain",
                           "shop_leave_rating",
                           "get_timer",
                           "os_get_config",
                           "os_get_info",
                           "os_get_language",
                           "os_get_region",
                           "os_request_permission",
                           "os_check_permission",
                           "code_is_compiled",
                           "display_get_dpi_x",
                           "display_get_dpi_y",
                           "Vexo_IsKeypadOpen",
                           "device_get_tilt_x",
                           "device_get_tilt_y",
                           "device_get_tilt_z",
                           "device_is_keypad_open",
                           "os_is_paused",
                           "window_has_focus",
                           "os_is_network_connected",
                           "os_powersave_enable",
                           "os_lock_orientation",
                           "os_set_orientation_lock"};
    int previous = -1;
    for (const char* name : order) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        // The first name may sit anywhere and sets the start. Every later one must be exactly one
        // further, so if the first is at 40 the second must be at 41, and a row inserted, dropped
        // or swapped fails at the name where the run breaks.
        EXPECT_EQ(index, previous < 0 ? index : previous + 1) << name;
        previous = index;
    }
    int url = -1;
    Code_Function_Find("url_open_full", &url);
    EXPECT_EQ(Function_GetArguments(url), 3);
}

// Each platform row runs its own handler, also where the answer is fixed.
TEST_F(OsBuiltins, RowsRunTheirOwnHandlers) {
    // Several of these handlers answer 0, so calling them could not reveal two rows that were
    // swapped. Comparing the routine pointers can. Two names share F_Vexo_IsKeypadOpen on purpose
    // of this table.
    const std::pair<const char*, TRoutine> rows[] = {
        {"url_open_full", F_Vexo_OpenURL_full},          {"os_request_permission", F_Vexo_RequestPermission},
        {"os_check_permission", F_Vexo_CheckPermission}, {"device_get_tilt_x", F_Vexo_GetTiltX},
        {"device_get_tilt_y", F_Vexo_GetTiltY},          {"device_get_tilt_z", F_Vexo_GetTiltZ},
        {"device_is_keypad_open", F_Vexo_IsKeypadOpen},  {"Vexo_IsKeypadOpen", F_Vexo_IsKeypadOpen},
        {"os_lock_orientation", F_Vexo_LockOrientation}, {"os_set_orientation_lock", F_Vexo_SetLockOrientation},
    };
    for (auto [name, routine] : rows) {
        int index = -1;
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_EQ(the_functions[index].f_routine, routine) << name;
    }
    EXPECT_EQ(Call("os_lock_orientation", {1}).Num(), 0);
    EXPECT_EQ(Call("os_set_orientation_lock", {1, 0}).Num(), 0);
    EXPECT_EQ(Call("device_get_tilt_z", {}).Num(), 0);
}

}  // namespace
