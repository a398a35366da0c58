/*
 * Checks path splitting and joining, the temporary, save, cache and game folders, and the start of
 * another game in a new process. The file tests run in scratch folders made and removed by their
 * fixture, with console output captured in a string so that error messages can be checked. Much of
 * the behaviour depends on process-wide state such as environment variables, the working folder
 * and global function pointers, so a test that changes these has to put them back. Child processes
 * and small shell scripts show what a started or exiting process really sees and leaves behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "tests/support/save_and_game_folders.h"

namespace {

// Takes ownership of the returned block: copies the text, then frees it. A null result becomes
// "(null)", so it cannot pass for an empty string.
std::string Take(char* s) {
    std::string r = s ? s : "(null)";
    KV_FREE(s);
    return r;
}

// A missing file reads as an empty string, which a test below uses to show that a script did not
// run.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces old content. The stream closes on return, which matters for scripts: Linux refuses to
// execute a file that is still open for writing.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string g_console;
void Capture(const char* text, size_t length, bool lineEnd) { g_console.append(text, length).append(lineEnd, '\n'); }

// A scratch save area and game folder; the debug console is captured.
class FileSupport : public testing::Test, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override {
        // If this fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(CreateFolders("kvtest"));
        g_console.clear();
        g_pOutputFunc = Capture;
        g_fInhibitDefaultOutput = true;
    }
    void TearDown() override {
        g_pOutputFunc = nullptr;
        g_fInhibitDefaultOutput = false;
        RemoveFolders();
    }
};

}  // namespace

TEST(Paths, SplittingTable) {
    EXPECT_EQ(Take(ExtractFilePath("dir/sub/file.txt", false)), "dir/sub");
    EXPECT_EQ(Take(ExtractFilePath("dir/sub/file.txt", true)), "dir/sub/");
    EXPECT_EQ(Take(ExtractFilePath("file.txt", true)), "");
    EXPECT_EQ(Take(ExtractFilePath("/a", false)), "");
    EXPECT_EQ(Take(ExtractFilePath("/a", true)), "/");
    EXPECT_EQ(Take(ExtractFilePath("a\\b/c", false)), "a\\b");
    EXPECT_EQ(Take(ExtractFileName("a\\b/c.png")), "c.png");
    EXPECT_EQ(Take(ExtractFileName("plain")), "plain");
    EXPECT_EQ(Take(ExtractFileName("dir/")), "");
    // The last dot of the whole path counts, even one in a folder name, so "a.b/c" gives ".b/c".
    EXPECT_EQ(Take(ExtractFileExt("a.b/c")), ".b/c");
    EXPECT_EQ(Take(ExtractFileExt("noext")), "");
    EXPECT_EQ(Take(ExtractFileExt("x.tar.gz")), ".gz");
    // There is no drive part to split off; the whole path comes back.
    EXPECT_EQ(Take(ExtractFileDrive("/a/b")), "/a/b");

    // Index 0 is never reported as a delimiter, even when a slash stands there. Index 3 of "a/b"
    // is the terminator, and a negative index gives false.
    EXPECT_FALSE(IsPathDelimiter("/a", 0));
    EXPECT_TRUE(IsPathDelimiter("a/b", 1));
    EXPECT_TRUE(IsPathDelimiter("a\\b", 1));
    EXPECT_FALSE(IsPathDelimiter("a/b", 3));
    EXPECT_FALSE(IsPathDelimiter("a/b", -1));

    char slash[] = "/", a[] = "a/", ab[] = "a\\b\\", none[] = "ab";
    // A lone slash is kept, since without it the root folder would become an empty path.
    EXPECT_STREQ(ExcludeTrailingPathDelimiter(slash), "/");
    EXPECT_STREQ(ExcludeTrailingPathDelimiter(a), "a");
    EXPECT_STREQ(ExcludeTrailingPathDelimiter(ab), "a\\b");
    EXPECT_STREQ(ExcludeTrailingPathDelimiter(none), "ab");
}

TEST(Paths, JoinInside_StaysInItsFolder) {
    struct Case {
        const char* base;
        const char* name;
        const char* out;
    } cases[] = {
        {"/s/save/", "a.txt", "/s/save/a.txt"},
        {"/s/save/", "sub/./b.txt", "/s/save/sub/b.txt"},
        {"/s/save/", "sub\\b.txt", "/s/save/sub/b.txt"},
        {"/s/save/", "sub/../c.txt", "/s/save/c.txt"},
        {"/s/save/", "dir/", "/s/save/dir/"},
        {"/s/save/", "", "/s/save/"},
        {"/s/save", "x", "/s/save/x"},
        {"/s/save/", "/s/save/abs.txt", "/s/save/abs.txt"},
        {"/s/save/", "../save/back.txt", "/s/save/back.txt"},
        {"/", "../../etc", "/etc"},
        // Escapes are refused.
        {"/s/save/", "../x", nullptr},
        {"/s/save/", "a/../../x", nullptr},
        {"/s/save/", "..\\..\\x", nullptr},
        {"/s/save/", "..", nullptr},
        {"/s/save/", "/etc/passwd", nullptr},
        {"/s/save/", "/s/saveother/x", nullptr},
        {"relative/", "x", nullptr},
    };
    // The name is resolved first and then compared with the base. "../save/back.txt" leaves the
    // folder and returns, so it is accepted. "/s/saveother/x" begins with the same letters but
    // lies in another folder, so the comparison must end at a separator.
    for (const auto& c : cases) {
        char out[256];
        bool ok = File_JoinInside(c.base, c.name, out, sizeof out);
        if (c.out) {
            EXPECT_TRUE(ok) << c.base << " + " << c.name;
            EXPECT_STREQ(out, c.out) << c.base << " + " << c.name;
        } else {
            EXPECT_FALSE(ok) << c.base << " + " << c.name << " -> " << out;
            // out starts uninitialised, so a refused join has to write the empty string itself.
            EXPECT_STREQ(out, "");
        }
    }
    char small[8];
    // The result needs 18 bytes with its terminator. It is refused, not cut, since a cut path
    // would name another file.
    EXPECT_FALSE(File_JoinInside("/s/save/", "long-name", small, sizeof small));

    // The normalised form the file layer's mappings also use.
    const std::pair<const char*, const char*> normal[] = {
        {"/a//b/./c/", "/a/b/c"}, {"\\a\\..\\..\\b", "/b"}, {"/", "/"}, {"/..", "/"}, {"/a/b/../..", "/"},
    };
    // A ".." at the root stays at the root.
    for (const auto& [path, expect] : normal) EXPECT_EQ(File_NormalisePath(path), expect) << path;
}

TEST(Process, EnvironmentAndShell) {
    setenv("KV_FILES_TEST_VAR", "value 1", 1);
    EXPECT_EQ(Take(EnvironmentGetVariable("KV_FILES_TEST_VAR")), "value 1");
    unsetenv("KV_FILES_TEST_VAR");
    // An unset variable gives null and not an empty string, so nothing is there to free.
    EXPECT_EQ(EnvironmentGetVariable("KV_FILES_TEST_VAR"), nullptr);
    EXPECT_FALSE(File_ShellExecute("/bin/true", "", "/"));
}

// TMPDIR set for one test, restored after it.
class TempRootScope {
public:
    explicit TempRootScope(const char* value) {
        // Copied at once, because the pointer from getenv may no longer hold after the setenv that
        // follows.
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        if (value) setenv("TMPDIR", value, 1);
        else unsetenv("TMPDIR");
    }
    ~TempRootScope() {
        if (m_old) setenv("TMPDIR", m_old->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // A copy would restore the variable a second time, at the wrong moment.
    TempRootScope(const TempRootScope&) = delete;
    TempRootScope& operator=(const TempRootScope&) = delete;

private:
    // Empty when the variable was not set, which differs from being set to an empty string; the
    // destructor then unsets it.
    std::optional<std::string> m_old;
};

TEST_F(FileSupport, TempDir_CreatedAndRemovedWithContents) {
    const std::string tmp = root + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    {
        // The trailing slash must not show up doubled in the folder's name. The scope ends before
        // the checks, so the path has to be fixed at creation.
        const TempRootScope scope((tmp + "/").c_str());
        // The slash in the name becomes an underscore, otherwise it would ask for a subfolder.
        ASSERT_TRUE(File_MakeTempDir("My/Game"));
    }
    std::string dir = File_TempDir();
    // rfind with position 0 matches only at the start, which makes it a prefix test.
    EXPECT_EQ(dir.rfind(tmp + "/My_Game.", 0), 0u) << dir;
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir.size(), (tmp + "/My_Game.XXXXXX/").size());
    EXPECT_TRUE(IsDirectoryInWhitelist(g_pLoadWhitelist, (dir + "x").c_str()));
    EXPECT_TRUE(IsDirectoryInWhitelist(g_pSaveWhitelist, (dir + "x").c_str()));
    ASSERT_TRUE(IsDir(dir));
    mkdir((dir + "sub").c_str(), 0777);
    WriteAll(dir + "sub/f.txt", "x");
    // Were the link followed, removal would empty the whole scratch root; the last check of this
    // part shows it still stands.
    symlink(root.c_str(), (dir + "link").c_str());  // removal must not follow it
    FINALIZE_Support_File();
    EXPECT_FALSE(IsDir(dir));
    EXPECT_EQ(File_TempDir(), nullptr);
    EXPECT_TRUE(IsDir(root));

    // Without TMPDIR (or with one that is no absolute folder) in /tmp; a new
    // folder takes the place of the one before.
    for (const char* value : {static_cast<const char*>(nullptr), "relative", "/no/such/folder"}) {
        SCOPED_TRACE(value ? value : "unset");
        const TempRootScope scope(value);
        INITIALIZE_Support_File(nullptr);
        ASSERT_NE(File_TempDir(), nullptr);
        // Copied into a string because the next call replaces the folder.
        const std::string first = File_TempDir();
        EXPECT_EQ(first.rfind("/tmp/Kelvane.", 0), 0u) << first;
        INITIALIZE_Support_File(nullptr);
        EXPECT_FALSE(IsDir(first));
        EXPECT_TRUE(IsDir(File_TempDir()));
        DestroyTempDir();
    }
}

// The folder goes with the process that made it, however it exits; a
// forked child that exits leaves its parent's folder be.
TEST_F(FileSupport, TempDir_GoesWithItsProcess) {
    const std::string tmp = root + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const TempRootScope scope(tmp.c_str());
    // Forks a child that sends the path of its temporary folder back through a pipe and exits with
    // the given status. The parent returns that path once the child has ended, so the caller can
    // see what the exit left on disk.
    auto folderOfChild = [&](bool makeInChild, int status) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            // _exit skips exit handlers, and the codes 9 and 8 differ from the statuses the
            // callers expect, so a failure in the child shows up in the status check.
            if (makeInChild && !MakeTempDir("child")) _exit(9);
            const char* dir = File_TempDir();
            const std::string text = dir ? dir : "";
            if (write(fds[1], text.data(), text.size()) != ssize_t(text.size())) _exit(8);
            close(fds[1]);
            // std::exit runs the exit handlers and static destructors, which _exit would skip, so
            // cleanup tied to process exit takes place here.
            std::exit(status);
        }
        // The parent must close its own write end, or the read loop below would never see the end
        // of the data.
        close(fds[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        close(fds[0]);
        int got = -1;
        // Waiting guarantees that the child's exit work is finished before the folder is looked
        // for.
        EXPECT_EQ(waitpid(child, &got, 0), child);
        EXPECT_TRUE(WIFEXITED(got) && WEXITSTATUS(got) == status) << got;
        return text;
    };
    for (int status : {0, 1}) {
        const std::string dir = folderOfChild(true, status);
        EXPECT_EQ(dir.rfind(tmp + "/child.", 0), 0u) << dir;
        EXPECT_FALSE(IsDir(dir)) << status;
    }
    ASSERT_TRUE(MakeTempDir("parent"));
    const std::string mine = File_TempDir();
    // The child inherits the parent's path through fork and reports it unchanged, yet its exit
    // must not delete the folder.
    EXPECT_EQ(folderOfChild(false, 0), mine);
    EXPECT_TRUE(IsDir(mine));
    DestroyTempDir();
}

TEST_F(FileSupport, Folders_SaveAreaFromVariableAndXdg) {
    EXPECT_EQ(std::string(sysGetSavePrePend()), save);
    EXPECT_TRUE(IsDir(save));
    EXPECT_EQ(std::string(sysGetFilePrePend()), game);

    // With this variable gone, the save area is XDG_DATA_HOME plus the identifier, and the folders
    // are created along the way.
    unsetenv("KELVANE_SAVE_DIR");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    sysSetIdentifier("org.example.kv");
    EXPECT_EQ(std::string(sysGetSavePrePend()), root + "/data/org.example.kv/");
    EXPECT_EQ(std::string(File_CacheDir()), root + "/cache/org.example.kv/");
    // The cache folder has to be allowed for saving as well, although it lies outside the save
    // area.
    EXPECT_TRUE(IsDirectoryInWhitelist(g_pSaveWhitelist, (root + "/cache/org.example.kv/f").c_str()));
    EXPECT_TRUE(IsDir(root + "/data/org.example.kv"));
    EXPECT_TRUE(IsDir(root + "/cache/org.example.kv"));

    // A relative XDG variable is ignored: the default under home is used.
    setenv("XDG_DATA_HOME", "relative", 1);
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    // Pointed into the scratch root so that the default folder is not made in the real home.
    setenv("HOME", (root + "/home").c_str(), 1);
    sysSetIdentifier("kvtest2");
    EXPECT_EQ(std::string(sysGetSavePrePend()), root + "/home/.local/share/kvtest2/");
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");

    // With a null buffer realpath allocates the result using malloc, so it goes back through free
    // and not KV_FREE.
    char* self = realpath(program_invocation_name, nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(std::string(GetExeName()), self);
    free(self);
    // Without a data file the game folder is the one that holds the executable.
    sysSetGameFileName(nullptr);
    std::string exe = GetExeName();
    // The + 1 keeps the final slash, as folder paths here end in one.
    EXPECT_EQ(std::string(sysGetFilePrePend()), exe.substr(0, exe.rfind('/') + 1));

    EXPECT_TRUE(DirectoryExists(root.c_str()));
    WriteAll(root + "/plain", "x");
    EXPECT_FALSE(DirectoryExists((root + "/plain").c_str()));
    EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(FileSupport, Folders_GameFolderOfTheDataFile) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) + "/";
    const std::pair<std::string, std::string> cases[] = {
        {"/Apps/X/Contents/Resources/game.ios", "/Apps/X/Contents/Resources/"},
        {"C:\\Games\\game.ios", here + "C:\\Games\\"},  // backslashes alone: a relative name
        {"\\srv\\game.ios", "\\srv\\"},
        {"sub/game.ios", here + "sub/"},
        {"game.ios", here},  // no separator: the working folder
    };
    for (const auto& [file, folder] : cases) {
        // An absolute path keeps its folder as written, and a relative one is put under the
        // working folder. A leading backslash counts as absolute.
        sysSetGameFileName(file.c_str());
        EXPECT_EQ(std::string(sysGetFilePrePend()), folder) << file;
    }
}

// A link target longer than any fixed buffer comes back whole, never cut to
// a path that names another file.
TEST_F(FileSupport, ReadLink_WholeTarget) {
    // Grows in steps of 17 to 3010 characters, 3013 with the end. That is long, but below the
    // 4096-byte path limit of Linux, so symlink accepts it.
    std::string target = "/";
    while (target.size() < 3000) target += "long-folder-name/";
    target += "end";
    for (const std::string& want : {std::string("/short/target"), target}) {
        const std::string link = root + "/link";
        // symlink fails if the name exists, so the link of the previous round goes first. In the
        // first round there is nothing to remove. The targets need not exist, since only the
        // link's text is read.
        std::remove(link.c_str());
        ASSERT_EQ(symlink(want.c_str(), link.c_str()), 0);
        EXPECT_EQ(File_ReadLink(link.c_str()), want);
    }
    EXPECT_EQ(File_ReadLink((root + "/none").c_str()), "");
    EXPECT_EQ(File_ReadLink(root.c_str()), "");  // not a link
    EXPECT_EQ(File_ReadLink(nullptr), "");
}

TEST_F(FileSupport, ForceDirectories_CreatesEveryLevel) {
    std::string base = root + "/fd";
    EXPECT_TRUE(ForceDirectories((base + "/x/y/z").c_str()));
    EXPECT_TRUE(IsDir(base + "/x") && IsDir(base + "/x/y") && IsDir(base + "/x/y/z"));
    // Folders that already exist count as success.
    EXPECT_TRUE(ForceDirectories((base + "/x/y").c_str()));
    EXPECT_FALSE(ForceDirectories(""));
    EXPECT_FALSE(ForceDirectories(nullptr));

    // Relative to the working folder.
    char cwd[4096];
    // The working folder belongs to the whole process, so it is noted here and restored after the
    // relative case.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    EXPECT_TRUE(ForceDirectories("r1/r2"));
    EXPECT_TRUE(IsDir(base + "/r1/r2"));
    ASSERT_EQ(chdir(cwd), 0);

    WriteAll(base + "/file", "x");
    // A plain file stands where a parent folder is needed, so creation has to fail and name the
    // full path on the console.
    EXPECT_FALSE(ForceDirectories((base + "/file/sub").c_str()));
    EXPECT_NE(g_console.find("Error creating directory " + base + "/file/sub: "), std::string::npos) << g_console;
}

TEST_F(FileSupport, GameChange_StartsProgramWithEnvironment) {
    std::string out = root + "/child.txt";
    std::string script = root + "/child.sh";
    // The script records its first two arguments on one line, then the KELVANE_ variables it was
    // given in sorted order.
    WriteAll(script, "#!/bin/sh\necho \"$1|$2\" > " + out + "\nenv | grep '^KELVANE_' | sort >> " + out + "\n");
    chmod(script.c_str(), 0755);
    // A lambda without captures converts to a plain function pointer. It leaves the borderless
    // flag alone, which is expected to reach the child as 0.
    g_pGetExecWindowState = [](ExecWindowState* s) {
        s->fullscreen = true;
        s->x = 10;
        s->y = 20;
        s->width = 640;
        s->height = 480;
    };
    // The launch parameters travel in an environment variable, not as arguments, so "-a b" is
    // looked for among the variables below.
    File_ExecuteProgram(script.c_str(), "-a b", "other");
    // Replaced by a function that does nothing, so the pointer stays callable.
    g_pGetExecWindowState = [](ExecWindowState*) {};

    // The child ended without writing to the pipe: the game goes on here.
    std::string got = ReadAll(out);
    // Only the first line holds the arguments; the variables follow it.
    EXPECT_EQ(got.substr(0, got.find('\n')), "-game|" + game + "other/game.ios");
    for (const char* line :
         {"KELVANE_INITIAL_WINDOW_FS=1\n", "KELVANE_INITIAL_WINDOW_FS_BORDERLESS=0\n", "KELVANE_INITIAL_WINDOW_X=10\n",
          "KELVANE_INITIAL_WINDOW_Y=20\n", "KELVANE_INITIAL_WINDOW_WIDTH=640\n", "KELVANE_INITIAL_WINDOW_HEIGHT=480\n",
          "KELVANE_INITIAL_LAUNCH_PARAMETERS=-a b\n", "KELVANE_EXEC_NOTIFY_PIPE="})
        EXPECT_NE(got.find(line), std::string::npos) << line << " in\n" << got;
}

TEST_F(FileSupport, GameChange_DotDotStaysInGameFolder) {
    std::string out = root + "/child.txt";
    std::string script = root + "/child.sh";
    WriteAll(script, "#!/bin/sh\necho \"$2\" > " + out + "\n");
    chmod(script.c_str(), 0755);
    // "a/.." cancels out, "." is dropped and "c/.." cancels out, which leaves "b".
    File_ExecuteProgram(script.c_str(), "", "a/../b/./c/..");
    EXPECT_EQ(ReadAll(out), game + "b/game.ios\n");

    // Removing the first run's output means an empty read below proves that the script was not
    // started again.
    unlink(out.c_str());
    File_ExecuteProgram(script.c_str(), "", "../../etc");
    EXPECT_EQ(ReadAll(out), "");
    EXPECT_NE(g_console.find("not inside the game folder"), std::string::npos) << g_console;
}

TEST_F(FileSupport, GameChange_MissingProgramReported) {
    // The failure is reported on the console and the call returns, so the running game carries on.
    File_ExecuteProgram((root + "/no-such-program").c_str(), "", "x");
    EXPECT_NE(g_console.find("Unable to re-exec: "), std::string::npos) << g_console;
}

TEST_F(FileSupport, GameChange_ExitsOnceNewRuntimeSignals) {
    // "fast" style: the child forks from here, so the fixture is set up and torn down once.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string script = root + "/signal.sh";
    // The variable holds the number of an inherited descriptor. One byte written to it tells the
    // old process that the new runtime is up.
    WriteAll(script, "#!/bin/sh\nprintf x >&$KELVANE_EXEC_NOTIFY_PIPE\n");
    chmod(script.c_str(), 0755);
    // The call runs in a forked child that must exit with code 0; the test process itself goes on.
    EXPECT_EXIT(File_ExecuteProgram(script.c_str(), "", "g"), testing::ExitedWithCode(0), "");
}
