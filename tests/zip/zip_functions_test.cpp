// The zip built-ins: building archives with zip_create / zip_add_file /
// zip_save (asynchronous loads, a compression job, an asynchronous save) and
// extracting them with zip_unzip and zip_unzip_async, including the entries
// an extraction must refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "runtime/async/buffer_async.h"
#include "runtime/buffer/buffer_functions.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/zip/zip_extract.h"
#include "runtime/zip/zip_functions.h"
#include "tests/support/async_event_support.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/loaded_game.h"
#include "tests/zip/zip_test_support.h"

using asynctest::EventRecorder;
using buftest::Call;
using buftest::ErrorOf;
using buftest::Value;
using ziptest::BuildZip;
using ziptest::RawEntry;

namespace {

// Fixture for the zip built-ins. Each test gets its own job manager and object container, and the
// code under test reaches both through globals, so they have to exist before the first Call.
// Nothing asynchronous moves by itself on the main thread: a test has to run jobs and deliveries,
// mostly through Pump, before it can look for events.
class ZipFunctions : public buftest::ScratchFolders {
protected:
    static void SetUpTestSuite() {
        // The flag keeps the registration to one per process, even when the suite is set up again
        // in a repeated run.
        static bool registered = false;
        buftest::ScratchFolders::SetUpTestSuite();
        if (!registered) InitBufferFunctions();
        registered = true;
    }
    void SetUp() override {
        buftest::ScratchFolders::SetUp();
        g_pJobMan = new JobManager();
        g_pJobMan->Init(4);
        g_pGCObjectContainer = new GCObjectContainer();  // as after the game data loaded
    }
    void TearDown() override {
        // Order matters here. The job manager goes first, then the requests still queued are
        // processed, and the object container is deleted after that, because finishing a save
        // takes its zip object out of the container.
        g_pJobMan->Terminate();
        delete g_pJobMan;
        g_pJobMan = nullptr;
        ProcessAsyncRequests();
        BufferAsync_Reset();
        delete g_pGCObjectContainer;
        // Back to 1 GiB (1 << 30 bytes). The limit is a global that the size limit test lowers to
        // 1000, and it would otherwise carry over into later tests.
        g_UnzipMaxTotalBytes = int64_t(1) << 30;
        buftest::EmptyBufferTable();
        buftest::ScratchFolders::TearDown();
    }

    // Runs main-thread jobs and deliveries until `count` events arrived (or
    // ten seconds passed).
    static bool Pump(const EventRecorder& rec, size_t count) {
        // The steady clock keeps the ten seconds right even if the system time is changed during
        // the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // Jobs run before deliveries, so a request that a job completes here can be delivered
            // in the same pass.
            g_pJobMan->Process(100000);
            ProcessAsyncRequests();
            // More events than asked for also count as success, and the wait ends as soon as the
            // number is reached. A test that needs an exact number checks the size itself
            // afterwards. The count covers all events still in the recorder, not just the new
            // ones.
            if (rec.events.size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A timeout is reported to the caller and is no test failure in itself, so callers wrap
        // the call in ASSERT_TRUE.
        return false;
    }

    // Python's listing of an archive: testzip result, then name=content hex.
    static std::string PythonListing(const std::string& path) {
        // testzip() gives None when all entries read back with the right CRC, so a good archive's
        // listing starts with "None". Hex keeps each entry on one line whatever bytes it holds; an
        // empty entry ends right after its '='.
        return ziptest::RunPython(
                   "import zipfile\n"
                   "with zipfile.ZipFile('" +
                       path +
                       "') as z:\n"
                       "    print(z.testzip())\n"
                       "    for i in z.infolist():\n"
                       "        print(i.filename + '=' + z.read(i).hex())\n",
                   "", {}, true)
            .out;
    }

    static std::string Hex(const std::string& s) {
        return buftest::Hex(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }

    static mode_t Mode(const std::string& path) {
        struct stat st;
        // lstat looks at a link itself, not at its target. The mask 07777 keeps the setuid, setgid
        // and sticky bits next to the nine permission bits, so a setuid bit left on a file shows
        // up in a comparison. The value for a missing file lies outside the mask and equals no
        // real mode.
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
};

TEST_F(ZipFunctions, Registration_InTheFileAreaBeforeLoadCsv) {
    const char* names[] = {"zip_unzip", "zip_unzip_async", "zip_create", "zip_add_file", "zip_save", "load_csv"};
    const int counts[] = {2, 2, -1, 3, 2, 1};
    int first = -1;
    // Has to stop the test on failure: first would stay -1 and the loop would index in front of
    // the table.
    ASSERT_TRUE(Code_Function_Find(names[0], &first));
    // The six names must sit at consecutive indices in this order, so a function registered
    // between them fails the test. zip_create is registered with -1; the tests call it both
    // without an argument and with one.
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(the_functions[first + i].f_name, names[i]);
        EXPECT_EQ(the_functions[first + i].f_argnumb, counts[i]) << names[i];
    }
}

TEST_F(ZipFunctions, Save_BuildsTheArchive) {
    EventRecorder rec;
    std::string big(200000, '\0');
    std::mt19937 rng(11);
    // Four letters out of a generator with a fixed seed: the content is the same in each run,
    // compresses well, and is still no plain repetition.
    for (char& c : big) c = char('a' + rng() % 4);
    mkdir((save + "src").c_str(), 0777);
    buftest::WriteAll(save + "src/notes.txt", "course notes");
    buftest::WriteAll(save + "src/big.txt", big);
    buftest::WriteAll(save + "src/empty", "");

    Value z = Call("zip_create");
    ASSERT_EQ(z.Kind(), VALUE_OBJECT);
    EXPECT_EQ(z.v.pObj->m_kind, OBJECT_KIND_ZIP);
    // The name inside the archive comes first, the source file second. The result 0 means the
    // entry was taken.
    EXPECT_EQ(Call("zip_add_file", {z, "notes.txt", "src/notes.txt"}).Real(), 0);
    // Four arguments, although the function table states three for this function.
    Call("zip_add_file", {z, "data/big.txt", "src/big.txt", 5});
    Call("zip_add_file", {z, "empty", "src/empty"});
    Value id = Call("zip_save", {z, "course.zip"});
    EXPECT_GE(id.Real(), 0);
    EXPECT_TRUE(g_pGCObjectContainer->Contains(z.v.pObj));  // held while saving
    // Both refusals depend on the save still being under way. No main-thread job or delivery has
    // run since zip_save, so it cannot have finished; a Pump before this point would break the two
    // checks.
    EXPECT_EQ(ErrorOf([&] {
                  Call("zip_add_file", {z, "late", "src/notes.txt"});
              }),
              "zip_add_file() - can't add new file as specified zip file is currently being saved");
    EXPECT_EQ(ErrorOf([&] {
                  Call("zip_save", {z, "again.zip"});
              }),
              "zip_save() - can't trigger save as a save of the specified zip file is currently in progress");

    ASSERT_TRUE(Pump(rec, 1));
    // Pump returns true for more than one event as well, so the exact number is checked here.
    ASSERT_EQ(rec.events.size(), 1u);  // the loads and the write raise nothing of their own
    EXPECT_EQ(rec.events[0].subtype, 72);
    EXPECT_EQ(rec.events[0].values.Real("id"), id.Real());
    EXPECT_EQ(rec.events[0].values.Real("status"), 0);
    EXPECT_FALSE(g_pGCObjectContainer->Contains(z.v.pObj));  // let go of once saved
    int highest = 0, capacity = 0;
    EXPECT_EQ(CountBuffers(highest, capacity), 0);  // every buffer of the save is gone

    // Written through the default folder of the save area.
    const std::string archive = save + "default/course.zip";
    std::string out;
    // A second reader besides Python: unzip -t checks the entries against their CRCs and exits
    // with 0 when it finds no error.
    EXPECT_EQ(ziptest::RunCommand("unzip -tq " + archive, &out), 0) << out;
    // The entries are expected in the order in which they were added.
    EXPECT_EQ(PythonListing(archive),
              "None\nnotes.txt=" + Hex("course notes") + "\ndata/big.txt=" + Hex(big) + "\nempty=\n");

    // Idle again: more files, another save.
    EXPECT_EQ(Call("zip_add_file", {z, "more.txt", "src/notes.txt"}).Real(), 0);
    Value id2 = Call("zip_save", {z, "course2.zip"});
    // Two, because the recorder still holds the event of the first save.
    ASSERT_TRUE(Pump(rec, 2));
    EXPECT_EQ(rec.events[1].values.Real("id"), id2.Real());
    EXPECT_EQ(rec.events[1].values.Real("status"), 0);
    EXPECT_NE(PythonListing(save + "default/course2.zip").find("more.txt="), std::string::npos);
}

TEST_F(ZipFunctions, Save_WithoutEntries_NoEvent) {
    EventRecorder rec;
    Value z = Call("zip_create");
    // With nothing to save the call answers -1 in place of a request id.
    EXPECT_EQ(Call("zip_save", {z, "none.zip"}).Real(), -1);
    EXPECT_FALSE(g_pGCObjectContainer->Contains(z.v.pObj));  // let go of once saved
    // Pump does not suit a test that expects no event, as it would use up its ten seconds. Twenty
    // short passes give a stray event the chance to arrive.
    for (int i = 0; i < 20; ++i) {
        g_pJobMan->Process(1000);
        ProcessAsyncRequests();
    }
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(buftest::Exists(save + "default/none.zip"));
}

TEST_F(ZipFunctions, Save_MissingSource_FailsWhole) {
    EventRecorder rec;
    buftest::WriteAll(save + "there.txt", "here");
    Value z = Call("zip_create");
    Call("zip_add_file", {z, "there.txt", "there.txt"});
    // A missing source is noticed neither here nor by zip_save, which still hands out a valid id.
    // The failure comes later, as status -1 in the event, and the entry that could be loaded does
    // not lead to a partial archive.
    Call("zip_add_file", {z, "missing.txt", "missing.txt"});
    Value id = Call("zip_save", {z, "out.zip"});
    ASSERT_GE(id.Real(), 0);
    ASSERT_TRUE(Pump(rec, 1));
    // Further deliveries after the first event, so that a second one, say one for each entry,
    // would show up in the size check below.
    for (int i = 0; i < 20; ++i) ProcessAsyncRequests();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("id"), id.Real());
    EXPECT_EQ(rec.events[0].values.Real("status"), -1);
    EXPECT_FALSE(buftest::Exists(save + "default/out.zip"));
    EXPECT_NE(console.find("Couldn't load file: missing.txt to add to zip: out.zip\n"), std::string::npos) << console;
    EXPECT_FALSE(g_pGCObjectContainer->Contains(z.v.pObj));  // let go of once saved
    int highest = 0, capacity = 0;
    EXPECT_EQ(CountBuffers(highest, capacity), 0);
}

TEST_F(ZipFunctions, Create_LevelOutOfRange) {
    Value z = Call("zip_create", {12});
    EXPECT_NE(console.find("zip_create() - compression level must be between 0 and 9 but specified value was 12 - "
                           "reverting to default\n"),
              std::string::npos);
    // The level is replaced, not clamped: 12 becomes 0 and not 9, while 7, which is in range, is
    // kept.
    EXPECT_EQ(static_cast<VXZipFile*>(z.v.pObj)->m_level, 0);
    EXPECT_EQ(static_cast<VXZipFile*>(Call("zip_create", {7}).v.pObj)->m_level, 7);
}

TEST_F(ZipFunctions, ArgumentErrors) {
    Value z = Call("zip_create");
    // The result of buffer_create stands for a value of the wrong kind where a zip object is
    // expected.
    Value notZip = Call("buffer_create", {1, 1, 1});
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* error;
    } cases[] = {
        {"zip_add_file", {z, "a"}, "zip_add_file() - wrong number of arguments passed to function"},
        {"zip_add_file", {notZip, "a", "b"}, "zip_add_file() - first argument should be zip file object"},
        {"zip_add_file",
         {z, 3, "b"},
         "zip_add_file() - second argument should be path to destination location in zip file"},
        {"zip_add_file", {z, "a", 4}, "zip_add_file() - third argument should be path to source file"},
        {"zip_save", {z}, "zip_save() - wrong number of arguments passed to function"},
        {"zip_save", {5, "x"}, "zip_save() - first argument should be zip file object"},
        {"zip_save", {z, 5}, "zip_save() - second argument should be output path"},
    };
    // Each row has one thing wrong, so the message shows which check spoke up. The object z serves
    // several rows, as a refused call leaves it usable.
    for (Case& c : cases) EXPECT_EQ(ErrorOf([&] { Call(c.name, c.args); }), c.error) << c.name;
    // The group check comes before the others: z has no entries, which outside a group gives -1
    // without an error, and x.zip does not exist, which outside a group is reported through an
    // event.
    Call("buffer_async_group_begin", {"g"});
    EXPECT_EQ(ErrorOf([&] {
                  Call("zip_save", {z, "x.zip"});
              }),
              "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    EXPECT_EQ(ErrorOf([&] {
                  Call("zip_unzip_async", {"x.zip", "out"});
              }),
              "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    // The group opened above gets no end call, so the asynchronous state is reset here.
    BufferAsync_Reset();
}

// ---- extraction ---------------------------------------------------------------------

// An archive of Info-ZIP zip with Unix modes, built in the save area.
std::string MakeInfoZipArchive(const std::string& save) {
    std::string src = save + "zsrc/";
    mkdir(src.c_str(), 0777);
    mkdir((src + "folder").c_str(), 0777);
    buftest::WriteAll(src + "read.txt", "readable");
    buftest::WriteAll(src + "run.sh", "#!/bin/sh\n");
    buftest::WriteAll(src + "folder/inner.txt", "inner");
    buftest::WriteAll(src + "suid", "setuid bit");
    // Set with chmod after writing, since modes given at creation are cut by the umask, and the
    // tests compare the exact bits. The setuid bit on the last file is there to see it dropped on
    // extraction.
    chmod((src + "read.txt").c_str(), 0644);
    chmod((src + "run.sh").c_str(), 0750);
    chmod((src + "suid").c_str(), 04755);
    std::string out;
    // Run from inside the source folder, so the stored names are relative to it. -r gives the
    // folder an entry of its own, which makes five entries out of four files. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(ziptest::RunCommand("cd " + src + " && zip -q -r -X ../in.zip read.txt run.sh folder suid", &out), 0)
        << out;
    return save + "in.zip";
}

TEST_F(ZipFunctions, Unzip_WritesEntriesWithTheirModes) {
    MakeInfoZipArchive(save);
    buftest::WriteAll(save + "out/read.txt", "old content to be replaced");  // folder made on the way
    EXPECT_EQ(Call("zip_unzip", {"in.zip", "out"}).Real(), 5);               // four files and the folder entry
    EXPECT_EQ(buftest::ReadAll(save + "out/read.txt"), "readable");
    EXPECT_EQ(buftest::ReadAll(save + "out/run.sh"), "#!/bin/sh\n");
    EXPECT_EQ(buftest::ReadAll(save + "out/folder/inner.txt"), "inner");
    EXPECT_EQ(Mode(save + "out/read.txt"), 0644u);
    EXPECT_EQ(Mode(save + "out/run.sh"), 0750u);
    // Stored as 04755: the permission bits are applied and the setuid bit is left out.
    EXPECT_EQ(Mode(save + "out/suid"), 0755u);  // no setuid
    // The target paths of the first entries, cut to their slots.
    std::vector<char> names(3 * 24, '#');
    const std::string dest = save + "n";
    // Two slots of 24 bytes each. The number of slots limits the names reported, not the
    // extraction, which still goes through all five entries.
    EXPECT_EQ(Command_Unzip((save + "in.zip").c_str(), dest.c_str(), 2, 24, names.data()), 5);
    // A path fills at most 22 characters of its 24-byte slot before the terminator, so longer
    // paths arrive cut.
    EXPECT_STREQ(names.data(), (dest + "/read.txt").substr(0, 22).c_str());
    EXPECT_STREQ(names.data() + 24, (dest + "/run.sh").substr(0, 22).c_str());
    // Byte 48 is the start of the third slot (2 * 24). It still holds the filler, so nothing was
    // written past the two slots asked for.
    EXPECT_EQ(names[48], '#');
    // The file layer's entry point is the same extraction (folder first).
    std::vector<char> layerNames(24, '#');
    // Takes the target folder before the archive, and the slot size before the number of slots,
    // the reverse of Command_Unzip in both pairs.
    EXPECT_EQ(
        LoadSave::_ExpandCompressedFile((save + "m").c_str(), (save + "in.zip").c_str(), layerNames.data(), 24, 1), 5);
    EXPECT_EQ(buftest::ReadAll(save + "m/folder/inner.txt"), "inner");
    EXPECT_STREQ(layerNames.data(), (save + "m/read.txt").substr(0, 22).c_str());
    // An archive that cannot be opened gives 0 and a console line, not a script error.
    EXPECT_EQ(Call("zip_unzip", {"nothing.zip", "out"}).Real(), 0);
    EXPECT_NE(console.find("Unable to open " + save + "nothing.zip for decompression\n"), std::string::npos);
}

TEST_F(ZipFunctions, Unzip_RefusesEntriesThatLeaveTheFolderAndKeepsTheRestBelowIt) {
    // The Unix mode sits in the upper 16 bits of an entry's external attributes. 0100644 is a
    // regular file and 0120777 a symbolic link, whose content is the path it points to.
    const uint32_t file = (0100644u << 16), link = (0120777u << 16);
    buftest::WriteAll(
        save + "bad.zip",
        BuildZip({RawEntry("../up.txt", "up").Attr(file), RawEntry("a/../../b.txt", "b").Attr(file),
                  RawEntry("/abs.txt", "abs").Attr(file), RawEntry("\\win.txt", "win").Attr(file),
                  RawEntry("C:drive.txt", "drive").Attr(file), RawEntry("ok/..", "dots").Attr(file),
                  RawEntry("link", save + "secret").Attr(link), RawEntry("fine/good.txt", "good").Attr(file),
                  RawEntry("dot..name", "dots in a name").Attr(file)}));
    buftest::WriteAll(save + "secret", "secret");
    // The result counts the entries gone through, not the files written: of these nine, four are
    // refused and five are written.
    EXPECT_EQ(Call("zip_unzip", {"bad.zip", "x/y"}).Real(), 9);
    EXPECT_EQ(buftest::ReadAll(save + "x/y/fine/good.txt"), "good");
    // Two dots inside a name are no parent step; ".." counts as one when it is a whole path
    // component.
    EXPECT_EQ(buftest::ReadAll(save + "x/y/dot..name"), "dots in a name");
    // A leading separator or a drive letter stays below the folder.
    EXPECT_EQ(buftest::ReadAll(save + "x/y/abs.txt"), "abs");
    EXPECT_EQ(buftest::ReadAll(save + "x/y/win.txt"), "win");
    EXPECT_EQ(buftest::ReadAll(save + "x/y/C:drive.txt"), "drive");
    // The places where a wrong extraction would leave something. Seen from x/y, "../up.txt" leads
    // to x/up.txt and "a/../../b.txt" to x/b.txt. For "ok/.." not even the folder "ok" may be
    // made.
    for (const char* gone : {"x/up.txt", "b.txt", "x/b.txt", "abs.txt", "win.txt", "x/y/ok", "x/y/link"})
        EXPECT_FALSE(buftest::Exists(save + gone)) << gone;
    for (const char* kept : {"/abs.txt", "\\win.txt", "C:drive.txt"})
        EXPECT_EQ(console.find("ignored: " + save + "x/y/" + kept), std::string::npos) << kept;
    // The console line shows the name as stored in the archive, with its dots unresolved.
    for (const char* name : {"../up.txt", "a/../../b.txt", "ok/..", "link"})
        EXPECT_NE(console.find("UNZIP: Suspicious zip entry file will be ignored: " + save + "x/y/" + name + "\n"),
                  std::string::npos)
            << name << "\n"
            << console;
}

TEST_F(ZipFunctions, Unzip_SizeLimitAndDamagedEntries) {
    // The limit runs over the unpacked bytes of the whole archive: "one" brings the total to 600,
    // "two" would make it 1200 and is skipped, and "three" still fits at 900. A skipped entry uses
    // up nothing and does not end the extraction. "crc" with its 9 bytes would fit too, so it
    // fails on its checksum alone.
    g_UnzipMaxTotalBytes = 1000;
    buftest::WriteAll(
        save + "big.zip",
        BuildZip({RawEntry("one", std::string(600, '1')).Deflated(), RawEntry("two", std::string(600, '2')).Deflated(),
                  RawEntry("three", std::string(300, '3')), RawEntry("crc", "wrong crc").Crc(77)}));
    EXPECT_EQ(Call("zip_unzip", {"big.zip", "lim"}).Real(), 4);
    EXPECT_EQ(buftest::ReadAll(save + "lim/one"), std::string(600, '1'));
    EXPECT_FALSE(buftest::Exists(save + "lim/two"));
    EXPECT_EQ(buftest::ReadAll(save + "lim/three"), std::string(300, '3'));
    EXPECT_FALSE(buftest::Exists(save + "lim/crc"));  // never written half-right
    EXPECT_NE(console.find("UNZIP: Size limit reached, zip entry file will be ignored: " + save + "lim/two\n"),
              std::string::npos);
    EXPECT_NE(console.find("UNZIP: Failed to read compressed file entry: " + save + "lim/crc\n"), std::string::npos);
}

// The extraction tells its caller the entries it could not write: one that
// does not read back whole, and one a folder stands in the way of; neither a
// refused entry nor an empty one is among them. An archive at a FIFO is no
// archive, and opening it does not wait for a writer.
TEST_F(ZipFunctions, Unzip_TellsTheEntriesItCouldNotWrite) {
    const std::string dest = save + "t";
    buftest::WriteAll(save + "mixed.zip",
                      BuildZip({RawEntry("fine.txt", "fine"), RawEntry("crc", "wrong crc").Crc(77),
                                RawEntry("../up.txt", "up"), RawEntry("empty", ""), RawEntry("dir.txt", "blocked")}));
    ASSERT_EQ(mkdir(dest.c_str(), 0700), 0);
    // A folder with the name of an entry, so that the file cannot be created there.
    ASSERT_EQ(mkdir((dest + "/dir.txt").c_str(), 0700), 0);
    std::vector<std::string> unwritten;
    EXPECT_EQ(Command_Unzip((save + "mixed.zip").c_str(), dest.c_str(), 0, 0, nullptr, &unwritten), 5);
    // Full target paths, in the order of the archive. The return value above still counts all five
    // entries, so this list is how a caller learns of the failures.
    EXPECT_EQ(unwritten, (std::vector<std::string>{dest + "/crc", dest + "/dir.txt"}));
    EXPECT_EQ(buftest::ReadAll(dest + "/fine.txt"), "fine");

    kvtest::FifoWatchdog fifo(save + "fifo.zip");
    ASSERT_TRUE(fifo.Made());
    // Emptied so that the check after the next call speaks about that call alone.
    unwritten.clear();
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing.
    // The watchdog tells whether that happened.
    EXPECT_EQ(Command_Unzip((save + "fifo.zip").c_str(), dest.c_str(), 0, 0, nullptr, &unwritten), 0);
    EXPECT_TRUE(unwritten.empty());
    EXPECT_FALSE(fifo.Fired()) << "the archive's open waited for a writer";
}

// Stored modes pass through the process umask, as unzip applies them.
TEST_F(ZipFunctions, Unzip_ModesPassThroughTheUmask) {
    buftest::WriteAll(save + "modes.zip", BuildZip({RawEntry("open", "o").Attr(0100777u << 16),
                                                    RawEntry("plain", "p").Attr(0100644u << 16)}));
    // 027 takes write from the group and everything from others: 0777 becomes 0750 and 0644
    // becomes 0640. The umask belongs to the whole process, worker threads included, so it has to
    // stay in place until the asynchronous extraction has reported.
    const mode_t old = umask(027);
    EXPECT_EQ(Call("zip_unzip", {"modes.zip", "m"}).Real(), 2);
    EventRecorder rec;
    ASSERT_GE(Call("zip_unzip_async", {"modes.zip", "a"}).Real(), 0);
    ASSERT_TRUE(Pump(rec, 1));
    umask(old);
    EXPECT_EQ(Mode(save + "m/open"), 0750u);
    EXPECT_EQ(Mode(save + "m/plain"), 0640u);
    EXPECT_EQ(Mode(save + "a/open"), 0750u);
    EXPECT_EQ(Mode(save + "a/plain"), 0640u);
}

// An entry's stated size is not allocated before its bytes inflate: a claim
// of 900 MB over a few bytes costs a few bytes.
TEST_F(ZipFunctions, Unzip_StatedSizeIsNotAllocatedAhead) {
    // 900000000 is below the default limit of 1 << 30 (1073741824), so the size limit does not
    // turn the entry away. It fails later, when 5000 bytes come out instead of the stated number.
    buftest::WriteAll(save + "claim.zip",
                      BuildZip({RawEntry("big", std::string(5000, 'z')).Deflated().Size(900000000)}));
    // The peak is set back to the current total first; otherwise a higher peak from earlier work
    // could hide what this extraction allocates.
    MemoryManager::m_Peak = MemoryManager::m_Total.load();
    const int64_t before = MemoryManager::m_Peak;
    EXPECT_EQ(Call("zip_unzip", {"claim.zip", "c"}).Real(), 1);
    // 16 MiB leaves room for buffers and bookkeeping, yet is far below the 900 MB claimed.
    EXPECT_LT(MemoryManager::m_Peak - before, int64_t(16) << 20);
    EXPECT_FALSE(buftest::Exists(save + "c/big"));
    EXPECT_NE(console.find("UNZIP: Failed to read compressed file entry: " + save + "c/big\n"), std::string::npos);
}

TEST_F(ZipFunctions, UnzipAsync_ExtractsAndReports) {
    EventRecorder rec;
    MakeInfoZipArchive(save);
    Value id = Call("zip_unzip_async", {"in.zip", "async"});
    ASSERT_GE(id.Real(), 0);
    ASSERT_TRUE(Pump(rec, 1));
    // Pump stops at the first event; these passes let any further one arrive before the count is
    // checked.
    for (int i = 0; i < 10; ++i) ProcessAsyncRequests();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("id"), id.Real());
    EXPECT_EQ(rec.events[0].values.Real("status"), 0);
    EXPECT_EQ(buftest::ReadAll(save + "async/read.txt"), "readable");
    EXPECT_EQ(buftest::ReadAll(save + "async/folder/inner.txt"), "inner");
    EXPECT_EQ(Mode(save + "async/run.sh"), 0750u);
    EXPECT_EQ(Mode(save + "async/suid"), 0755u);
    int highest = 0, capacity = 0;
    EXPECT_EQ(CountBuffers(highest, capacity), 0);
}

TEST_F(ZipFunctions, UnzipAsync_Outcomes) {
    EventRecorder rec;
    const uint32_t file = (0100644u << 16);
    buftest::WriteAll(save + "folders.zip", BuildZip({RawEntry("a/"), RawEntry("a/b/")}));
    buftest::WriteAll(save + "mixed.zip", BuildZip({RawEntry("../x", "x").Attr(file), RawEntry("y", "y").Attr(file)}));
    buftest::WriteAll(save + "broken.zip", "not an archive");
    struct Case {
        const char* archive;
        double status;
    } cases[] = {{"folders.zip", 0}, {"mixed.zip", 0}, {"broken.zip", -1}, {"missing.zip", -1}};
    for (const Case& c : cases) {
        // Without this, Pump would return at once on the event of the previous case, and events[0]
        // would be that old one.
        rec.events.clear();
        Value id = Call("zip_unzip_async", {c.archive, "o"});
        ASSERT_GE(id.Real(), 0) << c.archive;
        ASSERT_TRUE(Pump(rec, 1)) << c.archive;
        EXPECT_EQ(rec.events[0].values.Real("id"), id.Real()) << c.archive;
        EXPECT_EQ(rec.events[0].values.Real("status"), c.status) << c.archive;
    }
    EXPECT_EQ(buftest::ReadAll(save + "o/y"), "y");
    EXPECT_FALSE(buftest::Exists(save + "x"));
    // Entries that are only folders create nothing on disk; a folder appears when a file is
    // written below it.
    EXPECT_FALSE(buftest::Exists(save + "o/a"));
    // The two failures come from different steps: broken.zip loads and then does not open as an
    // archive, while missing.zip already fails to load.
    EXPECT_NE(console.find("Unable to open " + save + "broken.zip for decompression\n"), std::string::npos);
    EXPECT_NE(console.find("Couldn't load zip file: " + save + "missing.zip\n"), std::string::npos);
    int highest = 0, capacity = 0;
    EXPECT_EQ(CountBuffers(highest, capacity), 0);
}

}  // namespace
