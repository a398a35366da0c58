// The file layer: the sandboxed save and bundle mappings, whitelists, whole
// files and the in-memory file.
#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "runtime/core/memory_manager.h"
#include "runtime/core/stream.h"
#include "runtime/io/filesystem.h"
#include "runtime/io/save_access.h"
#include "tests/support/fifo_watchdog.h"

using namespace filetest;

namespace {

using LoadSaveMapping = FileTest;
using LoadSaveFiles = FileTest;
using MemoryFile = FileTest;

// Gives the names in a folder without "." and "..", or an empty list when the folder cannot be
// opened. The order is the one readdir happens to give, so compare whole lists just where a single
// name is expected.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// ---- save mapping -------------------------------------------------------------

TEST_F(LoadSaveMapping, SaveName_RelativeAndAbsoluteFormsAgree) {
    EXPECT_EQ(SaveName("notes.txt"), Save("notes.txt"));
    // A path into the game folder counts as a relative name here, since that folder is the working
    // directory. Writing to it is led to the same place in the save area.
    EXPECT_EQ(SaveName((game + "notes.txt").c_str()), Save("notes.txt"));
    EXPECT_EQ(SaveName((save + "notes.txt").c_str()), Save("notes.txt"));
    // Doubled slashes, "." parts and backslashes are tidied away. A ".." is fine as long as the
    // result stays inside, as in the next line.
    EXPECT_EQ(SaveName("a//b/./c\\d.txt"), Save("a/b/c/d.txt"));
    EXPECT_EQ(SaveName("a/../b.txt"), Save("b.txt"));
}

TEST_F(LoadSaveMapping, SaveName_RefusesWhatLeavesTheSandbox) {
    // Climbing out by "..", absolute paths elsewhere, and folders whose names
    // merely start like the save area or the game folder.
    const std::string cases[] = {
        "../outside.txt", "sub/../../../etc/passwd", "/etc/passwd",       root + "/save2/x.txt",
        root + "/savex",  root + "/game2/x.txt",     save + "../game2/x",
    };
    for (const std::string& name : cases) {
        // An empty name is how both mappings report a refusal.
        EXPECT_EQ(SaveName(name.c_str()), "") << name;
        EXPECT_EQ(BundleName(name.c_str()), "") << name;
    }
    // The old content shows that a failed mapping clears its output, so a caller that overlooks
    // the -1 does not go on with a stale path.
    char out[VX_PATH_BYTES] = "junk";
    EXPECT_EQ(LoadSave::_GetSaveFileName(out, sizeof out, nullptr), -1);
    EXPECT_STREQ(out, "");
}

TEST_F(LoadSaveMapping, SymbolicLinks_DoNotLeadOut) {
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0777);
    WriteAll(outside + "/secret.txt", "secret");
    // Links to a folder, to an existing file and to a file that does not exist, and one placed in
    // the bundle. The dangling one matters for writes, which would create its target if they
    // followed it.
    ASSERT_EQ(symlink(outside.c_str(), (save + "link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (save + "file_link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/new.txt").c_str(), (save + "dangling").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (game + "glink").c_str()), 0);
    mkdir((save + "inner").c_str(), 0777);
    ASSERT_EQ(symlink((save + "inner").c_str(), (save + "inner_link").c_str()), 0);

    // The names include targets that do not exist, such as "link/new.txt": the refusal must come
    // from the link on the way and not from finding a file behind it.
    for (const char* name : {"link/secret.txt", "link/new.txt", "link", "file_link", "dangling", "dangling/x"})
        EXPECT_EQ(SaveName(name), "") << name;
    EXPECT_EQ(BundleName("glink/secret.txt"), "");
    // A link that stays inside is followed.
    EXPECT_EQ(SaveName("inner_link/a.txt"), Save("inner_link/a.txt"));

    // The same refusal has to hold for the operations themselves: the outside file keeps its
    // content and no new one appears beside it.
    EXPECT_FALSE(LoadSave::SaveFileExists("link/secret.txt"));
    EXPECT_EQ(LoadSave::ReadSaveFile("file_link", nullptr), nullptr);
    EXPECT_FALSE(LoadSave::WriteFile("link/secret.txt", "x", 1));
    EXPECT_FALSE(LoadSave::WriteFile("dangling", "x", 1));
    EXPECT_EQ(ReadAll(outside + "/secret.txt"), "secret");
    EXPECT_FALSE(Exists(outside + "/new.txt"));
}

TEST_F(LoadSaveMapping, SaveAreaInsideGameFolder_DeeperFolderDecides) {
    // The save area now lies inside the game folder, so a path into it starts with both. If the
    // game folder were matched first, "saves/a.txt" would count as a relative name and end up as
    // "saves/saves/a.txt".
    std::string nested = game + "saves/";
    mkdir(nested.c_str(), 0777);
    setenv("KELVANE_SAVE_DIR", nested.c_str(), 1);
    sysSetIdentifier("kvfiletest");
    EXPECT_EQ(SaveName("a.txt"), game + "saves/a.txt");
    // A path already in the save area stays where it is.
    EXPECT_EQ(SaveName((nested + "a.txt").c_str()), game + "saves/a.txt");
}

TEST_F(LoadSaveMapping, WorkingDirectory_IsTheBaseOfRelativeNames) {
    std::string work = root + "/work";
    mkdir(work.c_str(), 0777);
    SetWorkingDirectory(work.c_str());
    // The stored folder always ends in a slash here, though it was given without one.
    EXPECT_STREQ(g_pWorkingDirectory, (work + "/").c_str());
    EXPECT_EQ(SaveName("x.txt"), Save("x.txt"));
    // An absolute path below the working directory is cut to its relative part, "d/x.txt", and
    // then mapped like any relative name.
    EXPECT_EQ(SaveName((work + "/d/x.txt").c_str()), Save("d/x.txt"));
    EXPECT_EQ(BundleName("x.txt"), Game("x.txt"));
    EXPECT_EQ(SaveName((game + "x.txt").c_str()), "") << "the game folder is not the working directory now";
    // The setting is global, so this test's folder must not stay in force after it.
    SetWorkingDirectory(nullptr);
}

// ---- bundle mapping -------------------------------------------------------------

TEST_F(LoadSaveMapping, BundleName_PackagedNamesAreLowerCaseWithUnderscores) {
    WriteAll(game + "my_file.txt", "packaged");
    WriteAll(game + "Readme.TXT", "as is");
    // The exact name is not in the bundle, so the packaged form is used: "My File.TXT" gives
    // "my_file.txt".
    EXPECT_EQ(BundleName("My File.TXT"), Game("my_file.txt"));
    EXPECT_EQ(BundleName("Readme.TXT"), Game("Readme.TXT")) << "an existing name is kept";
    // The mapping needs no existing file. Blanks become underscores in folder names too, and lower
    // case covers letters outside ASCII.
    EXPECT_EQ(BundleName("Sub Dir/ÄÖ Ü.PNG"), Game("sub_dir/äö_ü.png"));
    size_t size = 0;
    char* data = LoadSave::ReadBundleFile("My File.TXT", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), "packaged");
    // The caller owns the buffer of a whole-file read and releases it with KV_FREE.
    KV_FREE(data);
}

TEST_F(LoadSaveMapping, ResolveForRead_SaveAreaFirstThenBundle) {
    char path[VX_PATH_BYTES];
    WriteAll(game + "both.txt", "bundle");
    WriteAll(game + "only_bundle.txt", "bundle");
    WriteAll(save + "both.txt", "save");
    // With the name in both places, the saved copy hides the packaged one.
    EXPECT_TRUE(LoadSave::ResolveForRead("both.txt", path, sizeof path));
    EXPECT_EQ(std::string(path), Save("both.txt"));
    EXPECT_TRUE(LoadSave::ResolveForRead("only_bundle.txt", path, sizeof path));
    EXPECT_EQ(std::string(path), Game("only_bundle.txt"));
    // Reading needs an existing file and clears the path when there is none. Writing does not: the
    // same missing name resolves to its place in the save area.
    EXPECT_FALSE(LoadSave::ResolveForRead("missing.txt", path, sizeof path));
    EXPECT_STREQ(path, "");
    EXPECT_TRUE(LoadSave::ResolveForWrite("missing.txt", path, sizeof path));
    EXPECT_EQ(std::string(path), Save("missing.txt"));
    // A destination too small is refused rather than cut.
    char tiny[8];
    EXPECT_FALSE(LoadSave::ResolveForWrite("missing.txt", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

// ---- whitelists and the sandbox switch ----------------------------------------------

TEST_F(LoadSaveMapping, Whitelist_FolderByComponentsFileIgnoringCase) {
    std::string extra = root + "/extra";
    mkdir(extra.c_str(), 0777);
    // The last argument tells a folder, which covers what lies below it, from a single file. The
    // folder goes into the save list and the file into the load list, and each list serves its own
    // mapping.
    AddToWhiteList(&g_pSaveWhitelist, (extra + "/").c_str(), true);
    AddToWhiteList(&g_pLoadWhitelist, (root + "/Chosen File.TXT").c_str(), false);

    EXPECT_EQ(SaveName((extra + "/a/b.txt").c_str()), extra + "/a/b.txt");
    // "extra2" starts with the same letters as "extra" but is a different path component, so it
    // does not match. The ".." in the next name is resolved before the comparison, which leaves a
    // path outside the folder.
    EXPECT_EQ(SaveName((root + "/extra2/b.txt").c_str()), "");
    EXPECT_EQ(SaveName((extra + "/../x.txt").c_str()), "");
    // Letter case is ignored for the match, but the path returned keeps the spelling that was
    // asked for.
    EXPECT_EQ(BundleName((root + "/chosen file.txt").c_str()), root + "/chosen file.txt");
    // A file entry must match to its end, so one extra character is enough for a refusal.
    EXPECT_EQ(BundleName((root + "/chosen file.txt2").c_str()), "");
    EXPECT_TRUE(IsDirectoryInWhitelist(g_pSaveWhitelist, (extra + "/a").c_str()));
    // The entry is there, but for a file, and the folder test passes over such entries.
    EXPECT_FALSE(IsDirectoryInWhitelist(g_pLoadWhitelist, (root + "/Chosen File.TXT").c_str()));

    // A link inside a whitelisted folder does not lead out of it either.
    ASSERT_EQ(symlink("/etc", (extra + "/etc").c_str()), 0);
    EXPECT_EQ(SaveName((extra + "/etc/passwd").c_str()), "");
}

TEST_F(LoadSaveMapping, TemporaryFolder_IsWhitelistedForBoth) {
    ASSERT_TRUE(File_MakeTempDir("kvfiletest"));
    // The name ends in a slash, so file names are appended directly. It is copied because it is
    // needed beyond this call.
    std::string temp = File_TempDir();
    EXPECT_EQ(SaveName((temp + "x.bin").c_str()), temp + "x.bin");
    EXPECT_EQ(BundleName((temp + "x.bin").c_str()), temp + "x.bin");
    DestroyTempDir();
}

TEST_F(LoadSaveMapping, SandboxOff_AbsolutePathsPass) {
    option_disablesandbox = true;
    // With the sandbox off an absolute path is still tidied, here of its doubled slash, but goes
    // through wherever it leads. Relative names keep going to the save area.
    EXPECT_EQ(SaveName("/etc//passwd"), "/etc/passwd");
    EXPECT_EQ(BundleName("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(SaveName("x.txt"), Save("x.txt"));
}

// ---- whole files ------------------------------------------------------------------

TEST_F(LoadSaveFiles, WriteFile_CreatesFoldersAndReadsBack) {
    // The length is given because the bytes hold a 0 in the middle. Content must pass through by
    // size and not as C text.
    std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(LoadSave::WriteFile("d1/d2/f.bin", bytes.data(), bytes.size()));
    EXPECT_EQ(ReadAll(save + "d1/d2/f.bin"), bytes);
    size_t size = 0;
    char* data = LoadSave::ReadSaveFile("d1/d2/f.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, size), bytes);
    // That extra byte is not counted in the size. It lets callers use text content as a C string.
    EXPECT_EQ(data[size], 0) << "a 0 byte follows the data";
    KV_FREE(data);

    // Writing no bytes is a valid write and makes an empty file.
    ASSERT_TRUE(LoadSave::WriteFile("empty.txt", "", 0));
    EXPECT_TRUE(Exists(save + "empty.txt"));
    EXPECT_EQ(ReadAll(save + "empty.txt"), "");
    EXPECT_TRUE(LoadSave::RemoveSaveFile("empty.txt"));
    // The file is already gone, and removing a missing file reports failure.
    EXPECT_FALSE(LoadSave::RemoveSaveFile("empty.txt"));
    // "d1" became a folder when the first file of this test was written.
    EXPECT_FALSE(LoadSave::WriteFile("d1", "x", 1)) << "a folder is not replaced by a file";
}

// A memory stream reads a file through the layer: the save area first, then
// the bundle, its first bytes skipped; the position stays.
TEST_F(LoadSaveFiles, StreamLoadFromFile_SaveAreaThenBundle) {
    WriteAll(game + "both.bin", "bundle bytes");
    WriteAll(save + "both.bin", "HDRsaved bytes");
    WriteAll(game + "packaged.bin", "HDRpackaged");
    struct Case {
        const char* name;
        int64_t skip;
        std::string bytes;
    } cases[] = {
        {"both.bin", 3, "saved bytes"}, {"packaged.bin", 3, "packaged"}, {"packaged.bin", 0, "HDRpackaged"},
        {"packaged.bin", 50, ""},       {"missing.bin", 0, ""},
    };
    for (const Case& c : cases) {
        CStream s(4);
        // The position is set before loading and must still be 2 afterwards, even where the stream
        // ends up empty and 2 lies past its end.
        s.SetPosition(2);
        s.LoadFromFile(c.name, c.skip);
        EXPECT_EQ(s.GetSize(), int(c.bytes.size())) << c.name;
        // An empty stream has no bytes to compare, so its memory pointer is not used.
        if (!c.bytes.empty()) {
            EXPECT_EQ(std::string(static_cast<const char*>(s.GetMemory()), c.bytes.size()), c.bytes) << c.name;
        }
        EXPECT_EQ(s.GetPosition(), 2) << c.name;
    }
}

TEST_F(LoadSaveFiles, WriteFile_FailureKeepsTheOldFile) {
    // A file-size limit makes the new content fail half-way.
    WriteAll(save + "keep.txt", "old content");
    // An uncommon mode, so that its survival in the second half cannot be mistaken for a default.
    chmod((save + "keep.txt").c_str(), 0640);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the file layer can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. With the hard limit left alone, the process may raise the
    // soft one again. The 20000 bytes written below cannot fit into 4096.
    struct rlimit small = {4096, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(20000, 'n');
    bool ok = LoadSave::WriteFile("keep.txt", big.data(), big.size());
    // The limit holds for the whole process, so it is lifted before anything else is written, and
    // the result is checked after that.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(save + "keep.txt"), "old content");
    // An exact listing, so that a leftover under any name would be noticed.
    EXPECT_EQ(Listing(save), std::vector<std::string>{"keep.txt"}) << "no temporary file is left";
    EXPECT_NE(console.find("_WriteFile"), std::string::npos);

    // A successful replacement keeps the file's permissions.
    ASSERT_TRUE(LoadSave::WriteFile("keep.txt", "new", 3));
    struct stat st;
    ASSERT_EQ(stat((save + "keep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Files written together: nothing takes its place before the commit, then
// every file does (an old one keeping its mode, a new one taking the mode
// given); a link in a target's place is replaced, not followed; files in more
// folders than are held open commit in turns; and what was never committed
// leaves nothing behind.
TEST_F(LoadSaveFiles, StagedFiles_TakeTheirPlacesAtTheCommit) {
    WriteAll(save + "old.txt", "old");
    chmod((save + "old.txt").c_str(), 0640);
    const std::string outside = root + "/outside.txt";
    WriteAll(outside, "precious");
    ASSERT_EQ(symlink(outside.c_str(), (save + "link.txt").c_str()), 0);
    {
        StagedSaveFiles files;
        ASSERT_TRUE(files.Stage((save + "old.txt").c_str(), "new", 3));
        // Mode 0604 differs from what a usual umask would leave, so it can only come from the
        // argument.
        ASSERT_TRUE(files.Stage((save + "d/new.txt").c_str(), "made", 4, 0604));
        ASSERT_TRUE(files.Stage((save + "link.txt").c_str(), "mine", 4));
        // A refused name does not spoil the batch: the commit still places the three accepted
        // files.
        EXPECT_FALSE(files.Stage("/etc/kv-staged-escape", "x", 1));
        EXPECT_EQ(ReadAll(save + "old.txt"), "old");
        EXPECT_FALSE(Exists(save + "d/new.txt"));
        EXPECT_EQ(files.Commit(), 3u);
    }
    EXPECT_EQ(ReadAll(save + "old.txt"), "new");
    EXPECT_EQ(ReadAll(save + "d/new.txt"), "made");
    EXPECT_EQ(ReadAll(save + "link.txt"), "mine");
    // The link itself was replaced by a plain file, so its former target must be unchanged.
    EXPECT_EQ(ReadAll(outside), "precious");
    struct stat st;
    ASSERT_EQ(stat((save + "old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat((save + "d/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);

    // Six folders more than can be held open. Reaching the limit commits what is staged so far, so
    // the last commit counts just the remaining six and not all of them.
    const size_t folders = StagedSaveFiles::kMaxOpenFolders + 6;
    {
        StagedSaveFiles files;
        for (size_t i = 0; i < folders; ++i)
            ASSERT_TRUE(files.Stage((save + "many/" + std::to_string(i) + "/f").c_str(), "x", 1)) << i;
        EXPECT_EQ(files.Commit(), 6u);  // the first 64 went when the 65th came
        EXPECT_TRUE(files.Failed().empty());
    }
    for (size_t i = 0; i < folders; ++i) EXPECT_EQ(ReadAll(save + "many/" + std::to_string(i) + "/f"), "x") << i;
    {
        // Leaving the block without a commit destroys the object, and that has to remove its
        // temporary file. The listing below then shows the one file committed earlier.
        StagedSaveFiles files;
        ASSERT_TRUE(files.Stage((save + "d/never.txt").c_str(), "x", 1));
    }
    EXPECT_EQ(Listing(save + "d"), std::vector<std::string>{"new.txt"}) << "no temporary file is left";
}

// A name without a leaf ("dir/", an archive's empty entry name under its
// folder) maps to the folder itself: the files named in that folder after it
// still go into it, not into its parent.
TEST_F(LoadSaveFiles, StagedFiles_ANameWithoutALeafLeavesLaterFilesInTheirFolder) {
    {
        StagedSaveFiles files;
        // Its result is left unchecked on purpose: what matters is that this name does not shift
        // the folder used for the two files after it.
        files.Stage((save + "dir/").c_str(), "x", 1);
        ASSERT_TRUE(files.Stage((save + "dir/a.txt").c_str(), "in", 2));
        ASSERT_TRUE(files.Stage((save + "dir/b.txt").c_str(), "in", 2));
        files.Commit();
    }
    EXPECT_EQ(ReadAll(save + "dir/a.txt"), "in");
    EXPECT_EQ(ReadAll(save + "dir/b.txt"), "in");
    EXPECT_FALSE(Exists(save + "a.txt"));
    EXPECT_FALSE(Exists(save + "b.txt"));
}

// Another process swaps a folder of the save area for a link to a folder
// outside while the file layer works on a name inside it: nothing outside is
// ever written, replaced or removed. Bounded tries; the swapper stops itself.
TEST_F(LoadSaveFiles, FolderSwappedForALink_NothingEscapes) {
    // The outside folder mirrors "d": it gets a victim.txt and a sub folder too, so that an
    // operation led astray through the link finds something to damage.
    const std::string outside = root + "/outside/";
    mkdir(outside.c_str(), 0777);
    mkdir((save + "d").c_str(), 0777);
    mkdir((save + "d/sub").c_str(), 0777);
    const std::string d = save + "d", held = save + "held";

    // Each returns true when what it read came from outside.
    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"read",
         [] {
             size_t size = 0;
             char* data = LoadSave::ReadSaveFile("d/victim.txt", &size);
             // The word is stored outside and nowhere in "d", so reading it proves that the link
             // was followed.
             bool outside = data != nullptr && std::string(data, size) == "precious";
             KV_FREE(data);
             return outside;
         }},
        {"write",
         [] {
             // Success or failure is not checked, because either may be right depending on where
             // the swapper stands. Damage is looked for outside after the call.
             LoadSave::WriteFile("d/victim.txt", "x", 1);
             return false;
         }},
        {"remove",
         [] {
             LoadSave::RemoveSaveFile("d/victim.txt");
             return false;
         }},
        {"rename into",
         [this] {
             // The source is made again on each try, since an earlier rename may have moved it
             // away.
             WriteAll(save + "mine.txt", "x");
             File_Rename("mine.txt", "d/victim.txt");
             return false;
         }},
        {"rename out of",
         [] {
             File_Rename("d/victim.txt", "taken.txt");
             return false;
         }},
        {"destroy folder",
         [] {
             // The outside "sub" holds a file, so a removal that followed the link would be seen
             // by that file going missing.
             Directory_Destroy("d/sub");
             return false;
         }},
        {"create folder",
         [] {
             // A folder made through the link would show up as "made" in the outside folder.
             Directory_Create("d/made/deeper");
             return false;
         }},
    };
    // Both with openat2 and with the walk used where the kernel lacks it.
    for (bool walk : {false, true})
        for (const Case& c : cases) {
            // The choice is global, so it is set before the swapper starts and put back after it
            // has ended.
            SaveAccess_UseComponentWalk(walk);
            // The outside files are written afresh for each case, so damage done in one case is
            // not blamed on the next.
            WriteAll(outside + "victim.txt", "precious");
            mkdir((outside + "sub").c_str(), 0777);
            WriteAll(outside + "sub/keep.txt", "precious");
            std::atomic<bool> stop{false};
            // Moves the real folder aside, puts the link in its place, then undoes both, over and
            // over. The loop has its own limit and also ends when the flag is set.
            std::thread swapper([&] {
                for (int i = 0; i < 400000 && !stop; ++i) {
                    if (rename(d.c_str(), held.c_str()) != 0) continue;
                    symlink(outside.c_str(), d.c_str());
                    // Takes away the link and nothing else, since unlink does not remove a folder.
                    unlink(d.c_str());
                    rename(held.c_str(), d.c_str());
                }
            });
            int tries = 0;
            bool escaped = false;
            for (; tries < 800 && !escaped; ++tries) {
                // Checked after each try through the direct outside paths, never through "d",
                // which may be the link at that moment. The first escape ends the tries.
                escaped = c.run() || ReadAll(outside + "victim.txt") != "precious" ||
                          ReadAll(outside + "sub/keep.txt") != "precious" || Exists(outside + "made");
            }
            stop = true;
            // The thread uses local variables by reference and still changes "d", so it has to end
            // before the folder is repaired and the variables go.
            swapper.join();
            SaveAccess_UseComponentWalk(false);
            EXPECT_FALSE(escaped) << c.what << (walk ? " (walk)" : "") << " escaped after " << tries << " tries";
            // The swapper may have stopped between its steps.
            struct stat st;
            // lstat looks at the link itself, where stat would follow it and report a folder. Once
            // a leftover link is gone, the real folder is moved back so that the next case starts
            // from the same state.
            if (lstat(d.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(d.c_str());
            if (!Exists(d)) rename(held.c_str(), d.c_str());
        }
}

// Temporary files of saves interrupted by a kill are removed when the file
// layer starts: only names of the exact pattern, only of dead processes.
TEST_F(LoadSaveFiles, SetUp_RemovesStaleTemporariesOfDeadProcesses) {
    // Gives a process number that belonged to a real process now dead. The child leaves by _exit,
    // so it runs none of the exit handlers copied from the parent, and waitpid clears it away
    // fully; until then its number would still be in use.
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), mine = std::to_string(getpid());
    mkdir((save + "sub").c_str(), 0777);
    // The pattern is ".kvtmp.", a process number, a hexadecimal part and a decimal part, with dots
    // between. The second name shows that subfolders are searched as well.
    const std::string stale[] = {".kvtmp." + dead + ".1a2b.0", "sub/.kvtmp." + dead + ".ff.15"};
    // Each name breaks one condition: the process is alive, something stands before or after the
    // pattern, "xyz" is not hexadecimal, a part is empty, or the process number is negative.
    // Loosening the match would delete files that belong to the player.
    const std::string kept[] = {
        ".kvtmp." + mine + ".1a2b.0",       // a live process (this one)
        "notes.kvtmp." + dead + ".1a2b.0",  // not our name
        ".kvtmp." + dead + ".1a2b.0.bak",
        ".kvtmp." + dead + ".xyz.0",
        ".kvtmp." + dead + "..0",
        ".kvtmp.-" + dead + ".1.0",
        "game.sav",
    };
    for (const std::string& name : stale) WriteAll(save + name, "partial");
    for (const std::string& name : kept) WriteAll(save + name, "keep");
    // Runs the start of the file layer again, now that the leftovers are in place.
    LoadSave::SetUp(nullptr);
    for (const std::string& name : stale) EXPECT_FALSE(Exists(save + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(Exists(save + name)) << name;
}

// A link that stays inside the save area still leads where it points, with
// openat2 and with the component walk alike.
TEST_F(LoadSaveFiles, LinkStayingInside_IsFollowed) {
    mkdir((save + "inner").c_str(), 0777);
    // One link with an absolute target and one with a relative target, as the two are resolved
    // differently: the relative one starts from the folder that holds the link.
    ASSERT_EQ(symlink((save + "inner").c_str(), (save + "inner_link").c_str()), 0);
    ASSERT_EQ(symlink("inner", (save + "relative_link").c_str()), 0);
    for (bool walk : {false, true}) {
        SaveAccess_UseComponentWalk(walk);
        for (const char* link : {"inner_link", "relative_link"}) {
            const std::string name = std::string(link) + "/a.txt";
            EXPECT_TRUE(LoadSave::WriteFile(name.c_str(), "abc", 3)) << name << walk;
            // Read through the real folder, to show that the link was followed and not replaced by
            // a folder of its own name.
            EXPECT_EQ(ReadAll(save + "inner/a.txt"), "abc") << name << walk;
            size_t size = 0;
            char* data = LoadSave::ReadSaveFile(name.c_str(), &size);
            // A failed read gives null, which turns into an empty text here and fails the
            // comparison instead of crashing.
            EXPECT_EQ(data ? std::string(data, size) : "", "abc") << name << walk;
            KV_FREE(data);
            // The file and the folders made below are removed again, so the next link and the next
            // way of walking start with an empty "inner".
            EXPECT_TRUE(LoadSave::RemoveSaveFile(name.c_str())) << name << walk;
            EXPECT_FALSE(Exists(save + "inner/a.txt")) << name << walk;
            EXPECT_TRUE(Directory_Create((std::string(link) + "/made/deep").c_str())) << name << walk;
            EXPECT_TRUE(Exists(save + "inner/made/deep")) << name << walk;
            EXPECT_TRUE(Directory_Destroy((std::string(link) + "/made").c_str())) << name << walk;
            EXPECT_FALSE(Exists(save + "inner/made")) << name << walk;
        }
    }
    SaveAccess_UseComponentWalk(false);
    // Removing folders below a link must leave the link itself in place.
    EXPECT_TRUE(Exists(save + "inner_link"));
}

TEST_F(LoadSaveFiles, Exists_FilesAndFoldersOfBothPlaces) {
    mkdir((save + "folder").c_str(), 0777);
    WriteAll(game + "packaged.dat", "x");
    EXPECT_TRUE(LoadSave::SaveFileExists("folder"));
    EXPECT_TRUE(LoadSave::BundleFileExists("packaged.dat"));
    // The two tests do not fall back on each other: a packaged file is not a saved one.
    EXPECT_FALSE(LoadSave::SaveFileExists("packaged.dat"));
    char path[VX_PATH_BYTES];
    // The packaged form of the name is tried here too, so the path comes back in lower case.
    EXPECT_TRUE(_TryGetBundleFilePath("Packaged.DAT", path, sizeof path));
    EXPECT_EQ(std::string(path), Game("packaged.dat"));
    EXPECT_FALSE(_TryGetSaveFilePath("packaged.dat", path, sizeof path));
}

TEST_F(LoadSaveFiles, ReadBundleFileAsync_CallsBackAtOnce) {
    WriteAll(game + "a.txt", "abc");
    std::string got = "none";
    // The callback captures nothing and gets its target through the user pointer.
    auto callback = [](char* data, size_t size, void* user) {
        *static_cast<std::string*>(user) = data ? std::string(data, size) : "(null)";
    };
    // The callback has run by the time the call returns, so the result can be checked directly.
    EXPECT_TRUE(LoadSave::ReadBundleFileAsync("a.txt", callback, &got));
    EXPECT_EQ(got, "abc");
    // A missing file still counts as a started read: the call returns true and the callback gets
    // null. False is kept for a call without a name or without a callback.
    EXPECT_TRUE(LoadSave::ReadBundleFileAsync("missing.txt", callback, &got));
    EXPECT_EQ(got, "(null)");
    EXPECT_FALSE(LoadSave::ReadBundleFileAsync(nullptr, callback, &got));
    EXPECT_FALSE(LoadSave::ReadBundleFileAsync("a.txt", nullptr, &got));
}

// ---- in-memory files -----------------------------------------------------------------

TEST_F(MemoryFile, Open_ModesAndByteOrderMark) {
    WriteAll(save + "bom.txt", "\xEF\xBB\xBFhi");
    std::string path = Save("bom.txt");
    // Text mode skips the byte order mark, so the first character is 'h'. Binary mode returns the
    // mark's first byte, 0xEF, which arrives as a negative number because bytes are read as
    // signed.
    _VXFILE* t = LoadSave::fopen(path.c_str(), "rt");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LoadSave::fgetc(t), 'h');
    EXPECT_FALSE(LoadSave::fclose(t)) << "a read-only file writes nothing";
    _VXFILE* b = LoadSave::fopen(path.c_str(), "rb");
    EXPECT_EQ(LoadSave::fgetc(b), static_cast<signed char>(0xEF));
    LoadSave::fclose(b);

    EXPECT_EQ(LoadSave::fopen(Save("missing").c_str(), "r"), nullptr);

    _VXFILE* w = LoadSave::fopen(path.c_str(), "w");
    EXPECT_EQ(LoadSave::flength(w), 0);
    // Opening for writing emptied the content in memory alone. Discarding drops it, so the file on
    // disk keeps its five bytes.
    LoadSave::fdiscard(w);
    EXPECT_EQ(ReadAll(save + "bom.txt"), "\xEF\xBB\xBFhi") << "nothing reaches the disk before the close";

    _VXFILE* a = LoadSave::fopen(path.c_str(), "a+");
    // Appending starts at the end: three bytes of the mark and two letters make 5. The mark is
    // kept as content.
    EXPECT_EQ(LoadSave::ftell(a), 5);
    LoadSave::fwrite("!", 1, 1, a);
    EXPECT_TRUE(LoadSave::fclose(a));
    EXPECT_EQ(ReadAll(save + "bom.txt"), "\xEF\xBB\xBFhi!");

    // Opened for update, the file keeps its content and starts at 0, in front of the mark, so the
    // write replaces the byte 0xEF.
    _VXFILE* u = LoadSave::fopen(path.c_str(), "r+");
    EXPECT_EQ(LoadSave::ftell(u), 0);
    LoadSave::fwrite("X", 1, 1, u);
    EXPECT_TRUE(LoadSave::fclose(u));
    EXPECT_EQ(ReadAll(save + "bom.txt"), "X\xBB\xBFhi!");
}

TEST_F(MemoryFile, Fputs_ConvertsLoneLineFeeds) {
    _VXFILE* f = LoadSave::fopen(Save("lines.txt").c_str(), "w");
    // The result counts the bytes written: 7 characters go in, and the two lone line feeds gain a
    // "\r" each, which makes 9.
    EXPECT_EQ(LoadSave::fputs(f, "a\nb\r\nc\n"), 9u);
    EXPECT_EQ(LoadSave::fputs(f, "\n"), 2u) << "the first character of a call counts as not preceded";
    EXPECT_EQ(LoadSave::fputs(f, ""), 0u);
    EXPECT_TRUE(LoadSave::fclose(f));
    EXPECT_EQ(ReadAll(save + "lines.txt"), "a\r\nb\r\nc\r\n\r\n");
}

TEST_F(MemoryFile, Reading_EndOfFileAndNumbers) {
    const char text[] = "  12.5e1x\r\n\xff";
    // The closing 0 of the literal is left out, so the file has 12 bytes: two blanks, six
    // characters of number, "x", the line end and 0xFF.
    _VXFILE* f = LoadSave::fopenMemory(text, sizeof text - 1);
    double v = 0;
    // The result is the number of characters used, blanks included: 2 + 6 = 8. The "x" stays
    // unread.
    EXPECT_EQ(LoadSave::freadreal(f, &v), 8);
    EXPECT_DOUBLE_EQ(v, 125.0);
    EXPECT_FALSE(LoadSave::vxfeoln(f));
    // Where no number starts, the value is set to 0 and the position does not move, so the "x" can
    // still be read next.
    EXPECT_EQ(LoadSave::freadreal(f, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(LoadSave::fgetc(f), 'x');
    EXPECT_TRUE(LoadSave::vxfeoln(f));
    // Origin 1 counts from the current position, and this steps over the line end.
    LoadSave::fseek(f, 2, 1);
    EXPECT_EQ(LoadSave::fgetc(f), -1) << "0xFF reads as -1";
    // A byte 0xFF and the end of the file both read as -1, so the end has to be asked for
    // separately.
    EXPECT_TRUE(LoadSave::vxfeof(f));
    EXPECT_TRUE(LoadSave::vxfeoln(f));
    EXPECT_EQ(LoadSave::fgetc(f), -1);
    EXPECT_EQ(LoadSave::fgetc(f), -1);
    // Positions are held within 0 and the length of 12, so both far seeks stop at an edge. Origin
    // 2 counts from the end: 12 - 1 = 11.
    EXPECT_EQ(LoadSave::fseek(f, -100, 1), 0);
    EXPECT_EQ(LoadSave::fseek(f, 100, 0), 12);
    EXPECT_EQ(LoadSave::fseek(f, -1, 2), 11);
    EXPECT_EQ(LoadSave::fseek(f, 5, 3), 11) << "an unknown origin is ignored";
    LoadSave::fclose(f);
}

// ---- whole files by short name -------------------------------------------------

TEST_F(LoadSaveFiles, WholeFiles_SaveAreaThenBundle) {
    EXPECT_TRUE(File_WriteSaveFile("deep/a.txt", "hello", 5));
    size_t len = 0;
    char* data = File_ReadSaveFile("deep/a.txt", &len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(len, 5u);
    EXPECT_STREQ(data, "hello");
    KV_FREE(data);
    // A write of no bytes still replaces the old content and does not leave it standing.
    EXPECT_TRUE(File_WriteSaveFile("deep/a.txt", "", 0));
    EXPECT_EQ(ReadAll(save + "deep/a.txt"), "");

    WriteAll(game + "b.txt", "bundle");
    // FileExists looks in both places, while the two tests below it look in one each.
    EXPECT_TRUE(FileExists("b.txt"));
    EXPECT_FALSE(File_SaveFileExists("b.txt"));
    EXPECT_TRUE(File_BundleFileExists("b.txt"));
    EXPECT_TRUE(FileExists("deep/a.txt"));
    EXPECT_FALSE(FileExists("missing.txt"));
    EXPECT_TRUE(FileExists("deep"));  // folders count, as everywhere in the file layer

    // Names that leave their folder are refused.
    WriteAll(root + "/outside.txt", "secret");
    EXPECT_FALSE(File_WriteSaveFile("../outside.txt", "x", 1));
    EXPECT_EQ(ReadAll(root + "/outside.txt"), "secret");
    EXPECT_EQ(File_ReadSaveFile("../outside.txt", &len), nullptr);
    EXPECT_EQ(File_ReadBundleFile("../outside.txt", &len), nullptr);
    EXPECT_FALSE(FileExists((root + "/outside.txt").c_str()));
    // Absolute names inside the save area or the temporary folder are fine.
    EXPECT_TRUE(File_SaveFileExists((save + "deep/a.txt").c_str()));
    ASSERT_TRUE(File_MakeTempDir("kvfiles"));
    // The temporary folder lies outside the save area but may be written to while it exists.
    std::string inTemp = std::string(File_TempDir()) + "t.bin";
    EXPECT_TRUE(File_WriteSaveFile(inTemp.c_str(), "t", 1));
    EXPECT_EQ(ReadAll(inTemp), "t");
    DestroyTempDir();
}

// These are the file layer's own mappings and write: a link out of the save
// area or the bundle is refused, packaged bundle names are found, and a
// replaced file keeps its mode.
TEST_F(LoadSaveFiles, WholeFiles_ShareTheFileLayersChecks) {
    ASSERT_EQ(std::string(sysGetSavePrePend()), save);  // creates it
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0777);
    WriteAll(outside + "/secret.txt", "secret");
    ASSERT_EQ(symlink(outside.c_str(), (save + "link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (game + "glink").c_str()), 0);
    size_t len = 0;
    EXPECT_FALSE(File_SaveFileExists("link/secret.txt"));
    EXPECT_EQ(File_ReadSaveFile("link/secret.txt", &len), nullptr);
    EXPECT_EQ(File_ReadBundleFile("glink/secret.txt", &len), nullptr);
    EXPECT_FALSE(File_WriteSaveFile("link/secret.txt", "x", 1));
    // The target does not exist yet, and creating one through the link must be refused as well.
    EXPECT_FALSE(File_WriteSaveFile("link/new.txt", "x", 1));
    EXPECT_EQ(ReadAll(outside + "/secret.txt"), "secret");
    EXPECT_FALSE(FileExists("link/secret.txt"));

    WriteAll(game + "my_table.csv", "a,b\n");
    char* data = File_ReadBundleFile("My Table.csv", &len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, len), "a,b\n");
    KV_FREE(data);

    WriteAll(save + "mode.txt", "old");
    chmod((save + "mode.txt").c_str(), 0640);
    // No mode is given here, so the replacement takes over the 0640 of the old file.
    EXPECT_TRUE(File_WriteSaveFile("mode.txt", "new", 3));
    struct stat st;
    ASSERT_EQ(stat((save + "mode.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadAll(save + "mode.txt"), "new");
}

// A mode given to the write is the new file's from its first byte, the old
// file's mode or the umask's notwithstanding; a write that fails leaves the
// old file and its mode as they were.
TEST_F(LoadSaveFiles, WholeFiles_AModeGivenIsTheNewFilesAlone) {
    // A fixed umask makes the modes below independent of where the tests run. It belongs to the
    // whole process, so the old one is put back before the checks.
    const mode_t oldMask = umask(022);
    WriteAll(save + "old.txt", "old");
    chmod((save + "old.txt").c_str(), 0644);
    mkdir((save + "dir.txt").c_str(), 0755);
    EXPECT_TRUE(File_WriteSaveFile("old.txt", "new", 3, 0600));
    EXPECT_TRUE(File_WriteSaveFile("made.txt", "made", 4, 0600));
    // A folder stands in the way, so this write fails and the folder must keep its 0755.
    EXPECT_FALSE(File_WriteSaveFile("dir.txt", "x", 1, 0600));
    umask(oldMask);
    // Includes the special bits above 0777. A missing file gives a value that no real mode can
    // equal.
    const auto mode = [&](const char* name) {
        struct stat st {};
        return lstat((save + name).c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    EXPECT_EQ(mode("old.txt"), 0600u);
    EXPECT_EQ(ReadAll(save + "old.txt"), "new");
    EXPECT_EQ(mode("made.txt"), 0600u);
    EXPECT_EQ(mode("dir.txt"), 0755u);
}

// Only plain files are read, and opening one never waits: a FIFO nothing
// writes to and a folder read as missing files, through the whole-file
// reader and the in-memory file alike.
TEST_F(LoadSaveFiles, ReadFile_OnlyPlainFilesAndNeverWaits) {
    mkdir((save + "folder.txt").c_str(), 0700);
    kvtest::FifoWatchdog fifo(save + "fifo.txt");
    ASSERT_TRUE(fifo.Made());
    for (const char* name : {"fifo.txt", "folder.txt"}) {
        // Starts at 7 to show that a failed read sets the size to 0.
        size_t size = 7;
        EXPECT_EQ(LoadSave::ReadSaveFile(name, &size), nullptr) << name;
        EXPECT_EQ(size, 0u) << name;
        EXPECT_EQ(LoadSave::fopen(SaveName(name).c_str(), "r"), nullptr) << name;
    }
    // The watchdog keeps a blocked open from hanging the test, so whether it had to step in is
    // what tells a read that waited.
    EXPECT_FALSE(fifo.Fired()) << "a read waited for a writer";
}

// Whether a refused save-area name is refused for a link on its way that
// leads out (or nowhere): the cause a failed write tells.
TEST_F(LoadSaveMapping, SaveNameLeadsOut_OnlyForALinkOnTheWay) {
    const std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0777);
    WriteAll(outside + "/secret.txt", "secret");
    ASSERT_EQ(symlink(outside.c_str(), (save + "link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (save + "file_link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/none").c_str(), (save + "dangling").c_str()), 0);
    mkdir((save + "inner").c_str(), 0777);
    ASSERT_EQ(symlink((save + "inner").c_str(), (save + "inner_link").c_str()), 0);
    // The last four cases must give false for two reasons: the first two are not refused at all,
    // and the other two are refused for ".." or for an absolute path elsewhere, with no link
    // involved.
    const struct {
        std::string name;
        bool leadsOut;
    } cases[] = {
        {"link", true},          {"link/secret.txt", true},    {"link/new/deeper.txt", true},
        {"file_link", true},     {"dangling", true},           {save + "link/x", true},
        {"inner_link/a", false}, {"plain/missing.txt", false}, {"../outside/secret.txt", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(File_SaveNameLeadsOut(c.name.c_str()), c.leadsOut) << c.name;
}

}  // namespace
