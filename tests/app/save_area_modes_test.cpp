// What the program stores is the user's alone, whatever the umask lets
// through: the save area and every folder in it 0700, every file the program
// writes there 0600 (the list of files, which names every account; the
// runtime's text files; crash reports). A file written over keeps the mode
// its owner gave it.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The mode of every entry below root (root itself as "").
std::map<std::string, mode_t> s_modes;
std::string s_root;
int NoteMode(const char* path, const struct stat* st, int, FTW*) {
    s_modes[std::string(path).substr(s_root.size())] = st->st_mode & 07777;
    return 0;
}
std::map<std::string, mode_t> ModesBelow(const std::string& root) {
    s_modes.clear();
    s_root = root.ends_with('/') ? root.substr(0, root.size() - 1) : root;
    nftw(root.c_str(), NoteMode, 16, FTW_PHYS);
    return s_modes;
}

// Umask 022 for the test: without the program's care a new file would be
// 0644 and a new folder 0755.
class SaveAreaModes : public ::testing::Test {
protected:
    void SetUp() override { m_umask = umask(022); }
    void TearDown() override { umask(m_umask); }
    mode_t m_umask = 022;
};

TEST_F(SaveAreaModes, TheProgramMakesItsSaveAreaAndWhatItWritesThereTheUsersAlone) {
    const std::string home = apptest::TempPath("home");
    (void)std::system(("rm -rf " + apptest::ShellQuote(home)).c_str());
    mkdir(home.c_str(), 0700);
    const std::string save = home + "/data/tavrin/";  // neither folder exists yet
    const apptest::CommandResult r = apptest::RunCommand(
        "umask 022; env SDL_VIDEODRIVER=dummy KELVANE_SAVE_DIR=" + apptest::ShellQuote(save) +
        " XDG_CONFIG_HOME=" + apptest::ShellQuote(home + "/config") + " " + std::string(KV_BINARY_DIR) +
        "/app/tavrin -game " + apptest::ShellQuote(std::string(KV_BINARY_DIR) + "/app/game.ios") + " --kv-frames 60");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ModeOf(home + "/data"), 0700u);
    for (const auto& [name, mode] : ModesBelow(save)) {
        struct stat st {};
        lstat((save + name).c_str(), &st);
        EXPECT_EQ(mode, S_ISDIR(st.st_mode) ? 0700u : 0600u) << "'" << name << "'";
    }
    EXPECT_EQ(ModeOf(save), 0700u);
    EXPECT_EQ(ModeOf(save + "list_of_files.txt"), 0600u);  // the start wrote it
    (void)std::system(("rm -rf " + apptest::ShellQuote(home)).c_str());
}

TEST_F(SaveAreaModes, FilesWrittenByScriptsAndTheListOfFiles) {
    apptest::TavrinHarness h;
    ASSERT_TRUE(h.Start());
    const std::string save = h.SaveArea();
    // One written over, with a mode of its owner's choice.
    std::ofstream(save + "old.txt") << "before\n";
    chmod((save + "old.txt").c_str(), 0640);
    h.CallScript("sc_add_to_list_of_files", {"ann(secret)/preferences.info"});
    for (const char* name : {"new.txt", "old.txt", "sub/deeper/new.txt"}) {
        const kvtest::OwnedValue file = h.CallBuiltin("file_text_open_write", {name});
        h.CallBuiltin("file_text_write_string", {file, "text"});
        h.CallBuiltin("file_text_close", {file});
    }
    for (const char* name : {"list_of_files.txt", "new.txt", "sub/deeper/new.txt"})
        EXPECT_EQ(ModeOf(save + name), 0600u) << name;
    EXPECT_EQ(ModeOf(save + "old.txt"), 0640u);
    EXPECT_EQ(ModeOf(save + "sub"), 0700u);
    EXPECT_EQ(ModeOf(save + "sub/deeper"), 0700u);
}

// A save area an older program made with the umask's modes (folder 0755,
// list of files 0644) is the user's alone again once an account opens.
TEST_F(SaveAreaModes, AnOlderSaveAreaIsMadeTheUsersAloneWhenAnAccountOpens) {
    apptest::TavrinHarness h;
    ASSERT_TRUE(h.Start());
    const std::string save = h.SaveArea();
    ASSERT_EQ(chmod(save.c_str(), 0755), 0);
    ASSERT_EQ(chmod((save + "list_of_files.txt").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((save + "alice").c_str(), 0755), 0);
    std::ofstream(save + "alice/calendar.events") << "{}";
    ASSERT_EQ(chmod((save + "alice/calendar.events").c_str(), 0644), 0);
    h.CallBuiltin(
        "variable_global_set",
        {"accounts", kvtest::OwnedValue::Array({kvtest::OwnedValue::Array({"", "Alice", 1, "alice", "pw"})})});
    h.CallScript("sc_load_account");
    EXPECT_EQ(ModeOf(save), 0700u);
    EXPECT_EQ(ModeOf(save + "list_of_files.txt"), 0600u);
    EXPECT_EQ(ModeOf(save + "alice"), 0700u);
    EXPECT_EQ(ModeOf(save + "alice/calendar.events"), 0600u);
}

// Modes reach only what the program wrote: a folder in the place of a file
// that a save could not replace keeps its mode, and a file of more than one
// link (here a hard link to a file outside the save area) keeps its mode at
// the account's opening and when it is kept aside as damaged, as the change
// would reach the file outside.
TEST_F(SaveAreaModes, ModesReachNeitherAFolderAtAFilesNameNorAFileOfOtherLinks) {
    apptest::TavrinHarness h;
    ASSERT_TRUE(h.Start());
    const std::string save = h.SaveArea();
    const std::string outside = save + "../outside/";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((save + "alice").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((save + "alice/account.info").c_str(), 0755), 0);
    std::ofstream(outside + "events") << "{}";
    std::ofstream(outside + "preferences") << "\x01not a file at all {]";
    for (const char* name : {"events", "preferences"}) ASSERT_EQ(chmod((outside + name).c_str(), 0644), 0);
    ASSERT_EQ(link((outside + "events").c_str(), (save + "alice/calendar.events").c_str()), 0);
    ASSERT_EQ(link((outside + "preferences").c_str(), (save + "alice/preferences.info").c_str()), 0);
    h.CallScript("sc_add_to_list_of_files", {"alice/preferences.info"});
    h.CallBuiltin(
        "variable_global_set",
        {"accounts", kvtest::OwnedValue::Array({kvtest::OwnedValue::Array({"", "Alice", 1, "alice", "pw"})})});
    h.CallScript("sc_save_account");
    EXPECT_EQ(ModeOf(save + "alice/account.info"), 0755u);
    h.CallScript("sc_load_account");
    h.CallScript("sc_load_preferences");
    EXPECT_EQ(ModeOf(outside + "events"), 0644u);
    EXPECT_EQ(ModeOf(outside + "preferences"), 0644u);
    EXPECT_EQ(ModeOf(save + "alice"), 0700u);
    bool keptAside = false;
    for (const auto& [name, mode] : ModesBelow(save + "alice"))
        keptAside |= name.starts_with("/preferences.info.damaged-");
    EXPECT_TRUE(keptAside);
}

}  // namespace
