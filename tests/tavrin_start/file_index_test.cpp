// The file index: adding, removing, the file text both ways, folders as
// prefixes, listings, folder removal, and the index file surviving a kill
// during its rewrite.
#include "app/start/file_index.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/save_and_game_folders.h"

namespace {

using tavrin::FileIndex;

TEST(FileIndex, AddKeepsFirstPlace) {
    FileIndex index;
    tavrin::AddToIndex(index, "list_of_files.txt");
    tavrin::AddToIndex(index, "alice/a.course");
    tavrin::AddToIndex(index, "list_of_files.txt");
    EXPECT_EQ(index, (FileIndex{"list_of_files.txt", "alice/a.course"}));
    // Duplicates a file brought in go at the next add, first places kept.
    index = {"b", "a", "b", "c", "a"};
    tavrin::AddToIndex(index, "d");
    EXPECT_EQ(index, (FileIndex{"b", "a", "c", "d"}));
    index = {"b", "a", "b"};
    tavrin::AddToIndex(index, "a");
    EXPECT_EQ(index, (FileIndex{"b", "a"}));
}

// Adding many paths at once gives the index that adding them one by one
// gives: duplicates an index file brought dropped, repeats kept once, known
// paths in their places.
TEST(FileIndex, AddAllIsAddingOneByOne) {
    const FileIndex start = {"a/x", "b/y", "a/x", "c/z"};
    const std::vector<std::vector<std::string>> cases = {
        {}, {"b/y"}, {"n/1", "n/2", "n/1"}, {"c/z", "a/x", "n/3"}, {"n/4", "b/y", "n/4", "a/x"}};
    for (const std::vector<std::string>& paths : cases) {
        FileIndex oneByOne = start, atOnce = start;
        for (const std::string& p : paths) tavrin::AddToIndex(oneByOne, p);
        tavrin::AddAllToIndex(atOnce, paths);
        EXPECT_EQ(atOnce, oneByOne) << paths.size();
    }
}

TEST(FileIndex, RemoveFirstOnly) {
    FileIndex index = {"x", "y", "x"};
    EXPECT_TRUE(tavrin::RemoveFromIndex(index, "x"));
    EXPECT_EQ(index, (FileIndex{"y", "x"}));
    EXPECT_FALSE(tavrin::RemoveFromIndex(index, "z"));
    EXPECT_EQ(index, (FileIndex{"y", "x"}));
}

TEST(FileIndex, FileTextBothWays) {
    const FileIndex index = {"list_of_files.txt", "alice/calendar.events", "Jürgen/a b.course"};
    EXPECT_EQ(tavrin::IndexFileText(index), "list_of_files.txt\r\nalice/calendar.events\r\nJürgen/a b.course\r\n");
    EXPECT_EQ(tavrin::ParseIndexText(tavrin::IndexFileText(index)), index);
    EXPECT_EQ(tavrin::IndexFileText({}), "");
    // Blank lines, surrounding blanks and bare CRs or LFs; equal lines stay two.
    EXPECT_EQ(tavrin::ParseIndexText("\r\n  a.txt \r\n\r\n\tb/c.txt\n\nd\re\r\n\xC2\xA0\r\na.txt\r\nlast"),
              (FileIndex{"a.txt", "b/c.txt", "d", "e", "a.txt", "last"}));
    EXPECT_EQ(tavrin::ParseIndexText(""), FileIndex{});
    // Lines that are no plain path are not taken: they could lead a folder
    // removal into another folder.
    EXPECT_EQ(tavrin::ParseIndexText("alice/a.course\nalice/../bob/calendar.events\n../x\n.hidden\nalice/.x\n"
                                     "a//b\n/abs\nalice/\na\\b\nbob/d.info\n"),
              (FileIndex{"alice/a.course", "bob/d.info"}));
    // A UTF-8 sequence cut at the end of a line or of the text is trimmed
    // within the line: the bytes after it (here the rest of a blank, U+2000)
    // are not read into it.
    const std::string bytes = "a/b\xE2\r\nc\xE2\x80\x80";
    EXPECT_EQ(tavrin::ParseIndexText(std::string_view(bytes).substr(0, bytes.size() - 2)),
              (FileIndex{"a/b\xE2", "c\xE2"}));
}

TEST(FileIndex, FoldersArePrefixes) {
    const FileIndex one = {"alice/a.course"};
    EXPECT_TRUE(tavrin::DirectoryExists(one, "alice", "/"));
    EXPECT_FALSE(tavrin::DirectoryExists(one, "al", "/"));
    EXPECT_FALSE(tavrin::DirectoryExists(one, "alice2", "/"));
    EXPECT_FALSE(tavrin::DirectoryExists(one, "alice/a.course", "/"));
    EXPECT_TRUE(tavrin::DirectoryExists({"alice/sub/c.txt"}, "alice/sub", "/"));
    // The empty name: only a path that begins with the separator.
    EXPECT_FALSE(tavrin::DirectoryExists(one, "", "/"));
    EXPECT_TRUE(tavrin::DirectoryExists({"x.info", "/odd"}, "", "/"));
    EXPECT_FALSE(tavrin::DirectoryExists({}, "alice", "/"));
}

TEST(FileIndex, Listings) {
    const FileIndex index = {"x.info", "alice/a.course", "alice/b.ag", "alice/sub/c.txt", "bob/d.info"};
    struct Case {
        std::string prefix;
        double kind;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", 16, {"x.info", "alice", "bob"}},
        {"alice/", 0, {"a.course", "b.ag"}},
        {"", 0, {"x.info"}},
        {"alice/", 16, {"a.course", "b.ag", "sub"}},
        {"alice/sub/", 0, {"c.txt"}},
        {"al", 16, {"ice"}},
        {"bob/", 0, {"d.info"}},
        {"carol/", 0, {}},
        {"", 1, {}},
        {"alice/", 17, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrin::ListingOf(index, c.prefix, c.kind, "/"), c.names) << "'" << c.prefix << "' " << c.kind;
    // A path that begins with the separator gives no empty folder name, and
    // names come once.
    EXPECT_EQ(tavrin::ListingOf({"/x", "a/1", "a/2", "b"}, "", 16, "/"), (std::vector<std::string>{"a", "b"}));
}

TEST(FileIndex, RemoveFolderPassesOverFailedDeletes) {
    FileIndex index = {"x.info", "alice/a", "alice/missing", "alice/b", "alice2/c", "alice/c", "bob/d"};
    std::vector<std::string> tried;
    tavrin::RemoveFolderFiles(
        "alice", "/", [&] { return index.size(); }, [&](size_t p) { return index[p]; },
        [&](const std::string& path) {
            tried.push_back(path);
            if (path != "alice/missing") tavrin::RemoveFromIndex(index, path);  // a delete that works
        });
    EXPECT_EQ(tried, (std::vector<std::string>{"alice/a", "alice/missing", "alice/b", "alice/c"}));
    EXPECT_EQ(index, (FileIndex{"x.info", "alice/missing", "alice2/c", "bob/d"}));
    // Every delete failing: each path tried once, the walk ends.
    tried.clear();
    tavrin::RemoveFolderFiles(
        "alice", "/", [&] { return index.size(); }, [&](size_t p) { return index[p]; },
        [&](const std::string& path) { tried.push_back(path); });
    EXPECT_EQ(tried, (std::vector<std::string>{"alice/missing"}));
}

class IndexFile : public testing::Test, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override { ASSERT_TRUE(CreateFolders("kvtavrinstart")); }
    void TearDown() override { RemoveFolders(); }

    std::string OnDisk() const {
        std::ifstream in(save + std::string(tavrin::kIndexFile), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(IndexFile, WriteAndReadBack) {
    EXPECT_EQ(tavrin::ReadIndexFile(), std::nullopt);
    FileIndex index;
    tavrin::AddToIndex(index, std::string(tavrin::kIndexFile));
    ASSERT_TRUE(tavrin::WriteIndexFile(index));
    // First start: the file lists itself.
    EXPECT_EQ(OnDisk(), "list_of_files.txt\r\n");
    tavrin::AddToIndex(index, "alice/calendar.events");
    ASSERT_TRUE(tavrin::WriteIndexFile(index));
    EXPECT_EQ(tavrin::ReadIndexFile(), index);
    // A byte-order mark in front is skipped, as the text reader does.
    std::ofstream(save + "list_of_files.txt", std::ios::binary) << "\xEF\xBB\xBFone\r\ntwo\r\n";
    EXPECT_EQ(tavrin::ReadIndexFile(), (FileIndex{"one", "two"}));
}

// Every write rewrites the file, also with the index it already holds: a
// file changed from outside gets back the paths of the files still there.
TEST_F(IndexFile, EveryWriteRewritesTheFile) {
    const std::string path = save + std::string(tavrin::kIndexFile);
    FileIndex index{std::string(tavrin::kIndexFile), "alice/view.info"};
    ASSERT_TRUE(tavrin::WriteIndexFile(index));
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    ASSERT_TRUE(tavrin::WriteIndexFile(index));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_mtim.tv_sec, 1000000000);

    mkdir((save + "alice").c_str(), 0700);
    std::ofstream(save + "alice/view.info") << "{}";
    std::ofstream(path, std::ios::binary) << "list_of_files.txt\r\n";
    const FileIndex whole = index;
    ASSERT_TRUE(tavrin::WriteIndexFile(index));
    EXPECT_EQ(index, whole);
    EXPECT_EQ(OnDisk(), tavrin::IndexFileText(index));
    index.push_back("alice/calendar.events");
    ASSERT_TRUE(tavrin::WriteIndexFile(index));
    EXPECT_EQ(tavrin::ReadIndexFile(), index);
}

// Two programs on one save area: each rewrite keeps what the other program
// added to the file since this one last looked, and what either took out
// stays out when its file is gone.
TEST_F(IndexFile, ARewriteKeepsWhatAnotherProgramWroteMeanwhile) {
    const std::string path = save + std::string(tavrin::kIndexFile);
    FileIndex ours{std::string(tavrin::kIndexFile), "ann/account.info", "ann/gone.course"};
    ASSERT_TRUE(tavrin::WriteIndexFile(ours));
    // The other program, which read the same file, adds Bob's account and
    // deletes Ann's course.
    const FileIndex theirs{std::string(tavrin::kIndexFile), "ann/account.info", "bob/account.info"};
    std::ofstream(path, std::ios::binary) << tavrin::IndexFileText(theirs);
    // This one adds a course of Ann's.
    ours.push_back("ann/new.course");
    ASSERT_TRUE(tavrin::WriteIndexFile(ours));
    const FileIndex merged{std::string(tavrin::kIndexFile), "ann/account.info", "bob/account.info", "ann/new.course"};
    EXPECT_EQ(ours, merged);
    EXPECT_EQ(tavrin::ReadIndexFile(), merged);
    // Unchanged on the disk since: written as it is.
    ours.push_back("ann/view.info");
    ASSERT_TRUE(tavrin::WriteIndexFile(ours));
    EXPECT_EQ(OnDisk(), tavrin::IndexFileText(ours));
}

TEST(FileIndex, MergeKeepsEveryAdditionAndDropsARemovalOnlyWhenTheFileIsGone) {
    const auto there = [](const std::string& path) { return path == "still.there"; };
    struct Case {
        FileIndex seen, ours, theirs, merged;
    } cases[] = {
        {{"a"}, {"a", "b"}, {"a", "c"}, {"a", "c", "b"}},  // both add
        {{"a", "b"}, {"a"}, {"a", "b", "c"}, {"a", "c"}},  // we took b out
        {{"a", "b"}, {"a", "b", "d"}, {"a"}, {"a", "d"}},  // they took b out
        {{"a", "still.there"}, {"a"}, {"a"}, {"a"}},       // both took it out: not listed by either
        {{"a", "still.there"}, {"a", "still.there"}, {"a"}, {"a", "still.there"}},  // its file is there
        {{}, {"a", "a"}, {"b", "a"}, {"b", "a"}},                                   // each path once
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrin::MergeIndex(c.seen, c.ours, c.theirs, there), c.merged)
            << tavrin::IndexFileText(c.ours) << "|" << tavrin::IndexFileText(c.theirs);
}

TEST_F(IndexFile, KilledDuringRewriteLeavesOldOrNew) {
    // A child writes two large indexes in turn and reports each finished
    // write through a pipe; it is killed at a random moment after a random
    // number of them. The file must then be the last index it finished or
    // the one it was writing, whole.
    FileIndex a, b;
    for (int i = 0; i < 40000; ++i) {
        a.push_back("account_" + std::to_string(i) + "/calendar.events");
        b.push_back("user_" + std::to_string(i) + "/courses/Maths " + std::to_string(i) + ".course");
    }
    const std::string textA = tavrin::IndexFileText(a), textB = tavrin::IndexFileText(b);
    ASSERT_TRUE(tavrin::WriteIndexFile(a));
    std::mt19937 random(20261228);
    for (int round = 0; round < 20; ++round) {
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(done[0]);
            // Write i is index b for even i, a for odd i.
            for (int i = 0;; ++i) {
                if (!tavrin::WriteIndexFile(i % 2 == 0 ? b : a)) _exit(1);
                const char mark = 'w';
                if (write(done[1], &mark, 1) != 1) _exit(1);
            }
        }
        close(done[1]);
        const int wanted = int(random() % 3);
        int finished = 0;
        char mark;
        while (finished < wanted && read(done[0], &mark, 1) == 1) ++finished;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: a write failed";
        // Marks sent before the kill but not yet read.
        while (read(done[0], &mark, 1) == 1) ++finished;
        close(done[0]);
        // The last finished write, and the one that may have been renamed
        // into place before its mark was sent.
        const std::string& last = finished == 0 ? textA : (finished % 2 == 1 ? textB : textA);
        const std::string& next = finished % 2 == 0 ? textB : textA;
        const std::string disk = OnDisk();
        ASSERT_TRUE(disk == last || disk == next)
            << "round " << round << ": " << disk.size() << " bytes after " << finished << " writes";
        EXPECT_EQ(tavrin::ReadIndexFile(), disk == textA ? a : b);
    }
}

}  // namespace
