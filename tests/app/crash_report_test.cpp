// The crash report: a script error no script caught ends Tavrin with exit
// status 1 and leaves the report in "crash.txt" (appended) and
// "crash_current.txt" (the last one), dated in UTC, the open account's
// password blanked; a report that cannot be stored is told on standard error
// and the program still ends with 1. The next start sends
// "crash_current.txt" to the server and deletes it; offline it is kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/start/crash_report.h"
#include "runtime/script/call/error.h"
#include "tests/support/https_test_server.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_manifest.h"
#include "tests/support/xvfb_program.h"

namespace {

constexpr const char* kPassword = "pa&ss=w0rd";
constexpr const char* kKey = "crash-key-0123456789";

std::string ReadFile(const std::string& path) { return tavrintest::ReadText(path); }
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The runtime's text files end their lines in "\r\n"; the report's text
// without the "\r"s.
std::string Plain(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Python's UTC date and hour, "Date Time: Y/M/D H:" (unpadded).
std::string PythonDateHour() {
    const kvtest::PythonResult r = kvtest::RunPython(
        "import datetime\nn = datetime.datetime.now(datetime.timezone.utc)\n"
        "print(f'Date Time: {n.year}/{n.month}/{n.day} {n.hour}:', end='')\n");
    EXPECT_EQ(r.status, 0);
    return r.out;
}

// The report's lines as the crash left them: dated now in UTC, no account
// line in the login room, the error's texts, the dashes last, and the
// password nowhere.
void ExpectReport(const std::string& written, const std::string& room, const std::string& longMessage) {
    const std::string report = Plain(written);
    const std::vector<std::string> l = Lines(report);
    ASSERT_GE(l.size(), 10u) << report;
    EXPECT_EQ(l[0], "Fatal error");
    EXPECT_EQ(l[1].rfind(PythonDateHour(), 0), 0u) << l[1];
    EXPECT_EQ(l[2].rfind("OS: ", 0), 0u);
    EXPECT_EQ(l[3], "Not a browser");
    EXPECT_EQ(l[4].rfind("Version: ", 0), 0u);
    EXPECT_EQ(report.find("Account: "), std::string::npos) << report;
    EXPECT_NE(report.find("\nRoom: " + room + "\n\n"), std::string::npos) << report;
    EXPECT_NE(report.find(longMessage), std::string::npos) << report;
    EXPECT_EQ(l[l.size() - 2].rfind("UDID: ", 0), 0u) << report;
    EXPECT_EQ(l.back(), std::string(62, '-'));
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(report.find(kPassword), std::string::npos) << report;
    EXPECT_EQ(report.find(tavrin::SafeForServer(kPassword)), std::string::npos) << report;
}

// In the child of a death test: Tavrin started in this process, an account
// open whose password the error's message holds, `prepare` run on the save
// area (whose path goes to `pathFile`), then an error that no script caught
// handed to the runtime's own top-level catch.
template <class Prepare>
void CrashInProcess(const std::string& pathFile, Prepare prepare, const std::string& alsoSaid = "") {
    apptest::TavrinHarness tavrin;
    if (!tavrin.Start()) std::_Exit(7);
    std::ofstream(pathFile) << tavrin.SaveArea();
    const std::string accounts = std::string("[[0, 1, false, \"ann\", \"") + kPassword + "\"]]";
    tavrin.CallBuiltin("variable_global_set", {"accounts", tavrin.CallBuiltin("json_parse", {accounts})});
    if constexpr (std::is_invocable_v<Prepare, const std::string&, apptest::TavrinHarness&>)
        prepare(tavrin.SaveArea(), tavrin);
    else
        prepare(tavrin.SaveArea());
    const std::string longMessage = std::string("wrong password ") + kPassword + " (escaped " +
                                    tavrin::SafeForServer(kPassword) + ")" + alsoSaid;
    const char* stack[] = {"gml_Script_sc_probe (line 3)", "gml_Object_ob_probe_Create_0 (line 1)"};
    CInstance* global = AsCInstance(g_pGlobal);
    VXKVLException error(global, global, "wrong password", longMessage.c_str(), "gml_Script_sc_probe", 3, stack, 2);
    VXCatchKVLException(error);
}

class CrashReportInProcess : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    std::string m_pathFile = apptest::TempPath("save_path");
    std::string SaveArea() { return ReadFile(m_pathFile); }
};

TEST_F(CrashReportInProcess, AnUncaughtErrorLeavesBothReportsAndExitsOne) {
    EXPECT_EXIT(CrashInProcess(m_pathFile, [](const std::string& save) {
                    std::ofstream(save + "crash.txt") << "an earlier report\n";
                }),
                ::testing::ExitedWithCode(1), "");
    const std::string save = SaveArea();
    ASSERT_FALSE(save.empty());
    const std::string current = ReadFile(save + "crash_current.txt");
    ExpectReport(current, "rm_login", "wrong password  (escaped )");
    EXPECT_NE(Plain(current).find("\ngml_Script_sc_probe\n"), std::string::npos) << current;
    EXPECT_NE(current.find("gml_Script_sc_probe (line 3)"), std::string::npos) << current;
    EXPECT_EQ(ReadFile(save + "crash.txt"), "an earlier report\n" + current);
    // Both report files are recorded in the file index and its file.
    EXPECT_EQ(ReadFile(save + "list_of_files.txt"), "list_of_files.txt\r\ncrash.txt\r\ncrash_current.txt\r\n");
}

// Before the initialiser has loaded the index, recording the reports would
// write an index file holding only their names over the one on disk.
TEST_F(CrashReportInProcess, ACrashBeforeTheIndexIsLoadedLeavesTheIndexFileAsItIs) {
    const std::string index = "list_of_files.txt\r\nann/view.info\r\n";
    EXPECT_EXIT(CrashInProcess(m_pathFile,
                               [&](const std::string& save, apptest::TavrinHarness& tavrin) {
                                   std::ofstream(save + "list_of_files.txt", std::ios::binary) << index;
                                   tavrin.CallBuiltin("variable_global_set", {"list_of_files", kvtest::OwnedValue()});
                               }),
                ::testing::ExitedWithCode(1), "");
    const std::string save = SaveArea();
    EXPECT_NE(ReadFile(save + "crash_current.txt").find("Fatal error"), std::string::npos);
    EXPECT_EQ(ReadFile(save + "list_of_files.txt"), index);
}

TEST_F(CrashReportInProcess, AReportThatCannotBeStoredIsToldAndStillExitsOne) {
    // Folders where the report files go: neither opens for writing.
    EXPECT_EXIT(CrashInProcess(m_pathFile,
                               [](const std::string& save) {
                                   mkdir((save + "crash.txt").c_str(), 0700);
                                   mkdir((save + "crash_current.txt").c_str(), 0700);
                               }),
                ::testing::ExitedWithCode(1), "Tavrin could not store the crash report: .*crash_current.txt");
}

// The resend at start: a report left by the last crash.
class CrashReportResend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_started = s_https.Start(); }
    static void TearDownTestSuite() { s_https.Stop(); }
    static inline kvtest::RecordingHttpsServer s_https;
    static inline bool s_started = false;
};

// The program's own start (the controller's game start) sends the update
// check and the report, then deletes the report.
TEST_F(CrashReportResend, TheProgramSendsAndDeletesTheReportAtItsStart) {
    if (!s_started) GTEST_SKIP() << "openssl or the test server could not start";
    const std::string home = apptest::TempPath("home");
    (void)std::system(("rm -rf " + apptest::ShellQuote(home)).c_str());
    for (const char* folder : {"", "/save", "/config", "/config/tavrin"}) mkdir((home + folder).c_str(), 0700);
    const std::string settings = home + "/config/tavrin/settings.ini";
    std::ofstream(settings) << "[server]\nhost = " << s_https.Host() << "\naccess_key = \"" << kKey
                            << "\"\nca_file = " << s_https.ca.CaFile() << "\n";
    chmod(settings.c_str(), 0600);
    const std::string report = "Fatal error\r\nRoom: rm_year\r\n\r\nsent at start\r\n";
    std::ofstream(home + "/save/crash_current.txt", std::ios::binary) << report;
    std::ofstream(home + "/save/list_of_files.txt", std::ios::binary) << "list_of_files.txt\r\ncrash_current.txt\r\n";
    // The platform's HTTP client leaves OpenSSL's state unfreed when the
    // program ends after an HTTPS request (a fault of its own, not of the
    // resend): this run's leak check is off.
    const apptest::CommandResult r = apptest::RunCommand(
        "env ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=dummy KELVANE_SAVE_DIR=" + apptest::ShellQuote(home + "/save/") +
        " XDG_CONFIG_HOME=" +
        apptest::ShellQuote(home + "/config") + " " + std::string(KV_BINARY_DIR) + "/app/tavrin -game " +
        apptest::ShellQuote(std::string(KV_BINARY_DIR) + "/app/game.ios") + " --kv-frames 120");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Exists(home + "/save/crash_current.txt"));
    // Deleted through the file scripts: out of the index too.
    const std::string index = ReadFile(home + "/save/list_of_files.txt");
    EXPECT_EQ(index.find("crash_current.txt"), std::string::npos) << index;
    EXPECT_NE(index.find("list_of_files.txt"), std::string::npos) << index;
    const std::string recorded = s_https.Recorded();
    EXPECT_NE(recorded.find("sent at start"), std::string::npos) << recorded << r.out;
    EXPECT_NE(recorded.find(R"("path": "/php/error.php?")"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(std::string(R"("path": "/php/update.php?", "body": "action=update_check&version=202661&os=macosx&key=)") +
                            kKey + "\""),
              std::string::npos)
        << recorded;
}

TEST(CrashReportResendOffline, WithoutAHostTheReportIsKept) {
    apptest::TavrinHarness tavrin;
    ASSERT_TRUE(tavrin.Start());
    const std::string file = tavrin.SaveArea() + "crash_current.txt";
    std::ofstream(file, std::ios::binary) << "Fatal error\n";
    tavrin.CallScript("sc_send_crash_report");
    EXPECT_EQ(ReadFile(file), "Fatal error\n");
}

// A teacher's session holds its students' passwords too, in their records
// and in the upload paths queued for them: no form of either is left.
TEST_F(CrashReportInProcess, TheStudentsPasswordsATeacherHoldsAreBlankedToo) {
    static const std::string kStudent = "stu&pw=1", kQueued = "q\"ueued%7";
    const std::string said = " student " + kStudent + " " + tavrin::SafeForServer(kStudent) + " queued " +
                             tavrin::JsonEscaped(tavrin::JsonEscaped(kQueued)) + " q%22ueued%257";
    EXPECT_EXIT(CrashInProcess(
                    m_pathFile,
                    [](const std::string&, apptest::TavrinHarness& t) {
                        const kvtest::OwnedValue student = t.CallBuiltin(
                            "instance_create_depth", {0, 0, 0, t.CallBuiltin("asset_get_index", {"ob_student"})});
                        t.CallBuiltin("variable_instance_set", {student, "password", kStudent.c_str()});
                        const kvtest::OwnedValue persistent = t.CallBuiltin(
                            "instance_find", {t.CallBuiltin("asset_get_index", {"ob_persistent"}), 0});
                        const std::string path = "cyd(" + kQueued + ")/chores.info";
                        t.CallBuiltin("variable_instance_set",
                                      {persistent, "upload_array", kvtest::OwnedValue::Array({path.c_str()})});
                    },
                    said),
                ::testing::ExitedWithCode(1), "");
    const std::string save = SaveArea();
    ASSERT_FALSE(save.empty());
    const std::string current = ReadFile(save + "crash_current.txt");
    ExpectReport(current, "rm_login", "wrong password  (escaped ) student   queued  \n");
    EXPECT_EQ(current.find("stu&pw"), std::string::npos) << current;
    EXPECT_EQ(current.find(kQueued), std::string::npos) << current;
}

// Under a umask that lets everyone read: the reports are the user's alone.
TEST_F(CrashReportInProcess, TheReportsAreTheUsersAlone) {
    const mode_t mask = umask(022);
    EXPECT_EXIT(CrashInProcess(m_pathFile, [](const std::string&) {}), ::testing::ExitedWithCode(1), "");
    umask(mask);
    const std::string save = SaveArea();
    ASSERT_FALSE(save.empty());
    for (const char* name : {"crash.txt", "crash_current.txt"}) {
        struct stat st {};
        ASSERT_EQ(stat((save + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

}  // namespace
