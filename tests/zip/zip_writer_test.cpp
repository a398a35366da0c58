// Writing zip archives: exact layout of a new archive, sources, adding and
// replacing, copying existing entries, file archives replaced through a
// temporary file, and our archives checked by `unzip -t` and Python's zipfile.
#include <gtest/gtest.h>

#include <dirent.h>
#include <random>

#include "runtime/zip/zip_writer.h"
#include "tests/zip/zip_test_support.h"
#include "tests/support/loaded_game.h"

using namespace ziptest;

namespace {

// The archives are built in memory where possible. Outside tools need a path, so those tests write
// the bytes into the inherited scratch folder and run unzip or PythonListing on the file.
class ZipWriter : public ScratchDir {
protected:
    // Closes a new archive of (name, content) pairs built over two empty
    // buffers; the archive's bytes.
    static std::string Build(const std::vector<std::pair<std::string, std::string>>& files) {
        // Two empty buffers open as a new archive without a create flag. `files` outlives the
        // close below, so its strings are still there while the archive is being written.
        std::unique_ptr<IBuffer> in = BufferOf(""), out = BufferOf("");
        int error = 0;
        zip* za = zip_open_buff(in.get(), 0, &error, out.get());
        EXPECT_NE(za, nullptr);
        for (const auto& [name, content] : files) {
            zip_source* src = zip_source_buffer(za, content.data(), int64_t(content.size()), 0);
            EXPECT_GE(zip_add(za, name.c_str(), src), 0) << name;
        }
        EXPECT_EQ(zip_close(za), 0);
        // A close that writes must leave the finished archive in both buffers. Other tests rely on
        // this when they reopen `in` to read the result.
        EXPECT_EQ(BytesOf(*in), BytesOf(*out));
        return BytesOf(*in);
    }

    // Python's view of an archive file: testzip result, then name=hex lines.
    static std::string PythonListing(const std::string& path) {
        // Names as stored (without the UTF-8 flag they read as code page 437).
        const kvtest::PythonResult r = RunPython(
            "import sys, zipfile\n"
            "with zipfile.ZipFile('" +
                path +
                "') as z:\n"
                "    print(z.testzip(), flush=True)\n"
                "    for i in z.infolist():\n"
                "        raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                "        sys.stdout.buffer.write(raw + b'=' + z.read(i).hex().encode() + b'\\n')\n",
            "", {}, true);
        // The script flushes after testzip's result because the names go to the raw buffer
        // underneath print, and buffered text could otherwise land after them. The path sits
        // inside single quotes in the script, so it must hold no quote or backslash.
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }

    static std::string Hex(const std::string& s) {
        static const char d[] = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s) {
            h += d[c >> 4];
            h += d[c & 15];
        }
        return h;
    }

    // Names of the files in the scratch folder.
    std::vector<std::string> Files() const {
        // A folder that can't be opened gives an empty list. Names starting with a dot are
        // skipped, which drops "." and ".." and hidden files too.
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ZipWriter, OneMemorySource_Layout) {
    // The entry's stamp is compared below with fields from gmtime_r. Pinning the zone to UTC makes
    // local time and UTC agree, and tzset makes the C library pick up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    const time_t before = time(nullptr);
    const std::string bytes = Build({{"a.txt", "hello"}});
    const uint32_t comp = Get32(bytes, 18);

    // Local header.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\3\4", 4));
    EXPECT_EQ(Get16(bytes, 4), 20);  // version needed
    EXPECT_EQ(Get16(bytes, 6), 0);   // flags
    EXPECT_EQ(Get16(bytes, 8), 8);   // deflated
    // DOS date: years since 1980 in bits 9 to 15, the month in 5 to 8, the day in 0 to 4. 5 March
    // 2024 is 44 << 9 | 3 << 5 | 5 = 22629.
    const uint16_t dtime = Get16(bytes, 10), ddate = Get16(bytes, 12);
    struct tm tm;
    gmtime_r(&before, &tm);
    EXPECT_EQ(ddate >> 9, tm.tm_year + 1900 - 1980);
    EXPECT_EQ((ddate >> 5) & 15, tm.tm_mon + 1);
    EXPECT_EQ(ddate & 31, tm.tm_mday);
    // Seconds are stored halved, so 13:45:30 is kept as 13, 45 and 15 and decodes to second 49530
    // of the day. The slack covers that rounding and the time between taking `before` and writing
    // the entry.
    EXPECT_NEAR((dtime >> 11) * 3600 + ((dtime >> 5) & 63) * 60 + (dtime & 31) * 2,
                tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 4);
    EXPECT_EQ(Get32(bytes, 14), Crc("hello"));
    EXPECT_EQ(Get32(bytes, 22), 5u);
    EXPECT_EQ(Get16(bytes, 26), 5);
    EXPECT_EQ(Get16(bytes, 28), 0);
    EXPECT_EQ(bytes.substr(30, 5), "a.txt");
    // A local header has 30 fixed bytes; with a 5-byte name and no extra field the data starts at
    // 35.
    EXPECT_EQ(Inflate(bytes.substr(35, comp)), "hello");

    // Central header, then the end record.
    const size_t cd = 35 + comp;
    EXPECT_EQ(bytes.substr(cd, 4), std::string("PK\1\2", 4));
    EXPECT_EQ(Get16(bytes, cd + 4), 0);  // made by
    EXPECT_EQ(Get16(bytes, cd + 6), 20);
    EXPECT_EQ(Get16(bytes, cd + 10), 8);
    EXPECT_EQ(Get16(bytes, cd + 12), dtime);
    EXPECT_EQ(Get16(bytes, cd + 14), ddate);
    EXPECT_EQ(Get32(bytes, cd + 16), Crc("hello"));
    EXPECT_EQ(Get32(bytes, cd + 20), comp);
    EXPECT_EQ(Get32(bytes, cd + 24), 5u);
    EXPECT_EQ(Get32(bytes, cd + 38), 0u);  // external attributes
    EXPECT_EQ(Get32(bytes, cd + 42), 0u);  // local header offset
    const size_t end = cd + 46 + 5;
    // A central header is 46 fixed bytes plus the name, and an end record without a comment is 22.
    // The exact size is asserted because the reads below would run past a shorter archive.
    ASSERT_EQ(bytes.size(), end + 22);
    EXPECT_EQ(bytes.substr(end, 8), std::string("PK\5\6\0\0\0\0", 8));
    EXPECT_EQ(Get16(bytes, end + 8), 1);
    EXPECT_EQ(Get16(bytes, end + 10), 1);
    EXPECT_EQ(Get32(bytes, end + 12), 51u);
    EXPECT_EQ(Get32(bytes, end + 16), 30 + 5 + comp);
    EXPECT_EQ(Get16(bytes, end + 20), 0);

    WriteAll(Path("one.zip"), bytes);
    EXPECT_EQ(PythonListing(Path("one.zip")), "None\na.txt=" + Hex("hello") + "\n");
    unsetenv("TZ");
    tzset();
}

// Empty content is still marked as deflated, not stored. Its stream is one final block with a
// 3-bit header and a 7-bit end code: 10 bits, so two bytes. The CRC of no bytes is 0.
TEST_F(ZipWriter, EmptySource_IsTwoByteDeflateStream) {
    const std::string bytes = Build({{"empty", ""}});
    EXPECT_EQ(Get16(bytes, 8), 8);
    EXPECT_EQ(Get32(bytes, 18), 2u);
    EXPECT_EQ(Get32(bytes, 22), 0u);
    EXPECT_EQ(Get32(bytes, 14), 0u);
    WriteAll(Path("e.zip"), bytes);
    EXPECT_EQ(PythonListing(Path("e.zip")), "None\nempty=\n");
}

TEST_F(ZipWriter, DuplicateName_Refused) {
    std::unique_ptr<IBuffer> in = BufferOf(""), out = BufferOf("");
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, out.get());
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_add(za, "x", zip_source_buffer(za, "1", 1, 0)), 0);
    // A refused zip_add doesn't take over its source, so the test keeps the pointer in order to
    // free it itself.
    zip_source* second = zip_source_buffer(za, "2", 1, 0);
    EXPECT_EQ(zip_add(za, "x", second), -1);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_EXISTS);
    EXPECT_EQ(zip_get_num_files(za), 1);
    zip_source_free(second);
    EXPECT_EQ(zip_add(za, nullptr, second), -1);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
    EXPECT_EQ(zip_source_buffer(za, nullptr, 3, 0), nullptr);
    EXPECT_EQ(zip_source_buffer(za, "x", -1, 0), nullptr);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
    EXPECT_EQ(zip_source_buffer(nullptr, "x", 1, 0), nullptr);
    EXPECT_EQ(zip_close(za), 0);
}

// Opening and closing without a change must not rewrite anything: `out` stays at a used size of 0,
// whereas a changed archive ends up in both buffers.
TEST_F(ZipWriter, UnchangedBufferArchive_WritesNothing) {
    const std::string original = BuildZip({RawEntry("a", "alpha").Deflated()});
    std::unique_ptr<IBuffer> in = BufferOf(original), out = BufferOf("");
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, out.get());
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_close(za), 0);
    EXPECT_EQ(BytesOf(*in), original);
    EXPECT_EQ(out->m_usedSize, 0u);
}

// The first entry has its CRC and sizes in a descriptor behind the data, marked by flag bit 3. The
// rewritten copy must hold them in the local header instead, with the bit cleared in the local and
// the central header alike.
TEST_F(ZipWriter, AddToOpenedArchive_CopiesEntriesAndMovesDescriptors) {
    std::string text(20000, 'z');
    const std::string original =
        BuildZip({RawEntry("first", text).Deflated().Descriptor(), RawEntry("second", "stored")}, "kept comment");
    std::unique_ptr<IBuffer> in = BufferOf(original), out = BufferOf("");
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, out.get());
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_add(za, "third", zip_source_buffer(za, "new", 3, 0)), 2);
    ASSERT_EQ(zip_close(za), 0);

    const std::string bytes = BytesOf(*in);
    EXPECT_EQ(Get16(bytes, 6) & 8, 0);       // bit 3 cleared in the local header
    EXPECT_EQ(Get32(bytes, 14), Crc(text));  // values moved into it
    EXPECT_EQ(Get32(bytes, 22), uint32_t(text.size()));
    za = zip_open_buff(in.get(), ZIP_CHECKCONS, &error, nullptr);
    ASSERT_NE(za, nullptr) << zip_error_string(error);
    EXPECT_EQ(ReadEntry(za, 0), text);
    EXPECT_EQ(ReadEntry(za, 1), "stored");
    EXPECT_EQ(ReadEntry(za, 2), "new");
    EXPECT_EQ(za->cdir->entry[0].bitflags & 8, 0);
    EXPECT_EQ(std::string(za->cdir->comment.begin(), za->cdir->comment.end()), "kept comment");
    zip_close(za);

    WriteAll(Path("r.zip"), bytes);
    std::string out2;
    EXPECT_EQ(RunCommand("unzip -tq " + Path("r.zip"), &out2), 0) << out2;
    EXPECT_EQ(PythonListing(Path("r.zip")),
              "None\nfirst=" + Hex(text) + "\nsecond=" + Hex("stored") + "\nthird=" + Hex("new") + "\n");
}

// The end record counts entries in 16 bits: 65,535 is the most an archive
// can hold. 65,536 would be written as a count of 0, so it is refused like
// any larger number, the archive staying open with its changes.
TEST_F(ZipWriter, EntryCount_RefusedFrom65536) {
    // The two cases sit on either side of the limit: 65,534 + 1 still fits in 16 bits, 65,535 + 1
    // does not.
    for (const int existing : {65534, 65535}) {
        SCOPED_TRACE(existing);
        std::vector<RawEntry> entries(static_cast<size_t>(existing));
        for (size_t i = 0; i < entries.size(); ++i) entries[i].name = std::to_string(i);
        std::unique_ptr<IBuffer> in = BufferOf(BuildZip(entries)), out = BufferOf("");
        int error = 0;
        zip* za = zip_open_buff(in.get(), 0, &error, out.get());
        ASSERT_NE(za, nullptr) << zip_error_string(error);
        ASSERT_EQ(zip_add(za, "new", zip_source_buffer(za, "new", 3, 0)), existing);
        if (existing + 1 < 65536) {
            ASSERT_EQ(zip_close(za), 0);
            const std::string bytes = BytesOf(*in);
            ASSERT_GE(bytes.size(), 22u);
            // Without an archive comment the end record is the last 22 bytes; its offsets 8 and 10
            // hold the entry count for this disk and for the whole archive.
            EXPECT_EQ(Get16(bytes, bytes.size() - 22 + 8), existing + 1);
            EXPECT_EQ(Get16(bytes, bytes.size() - 22 + 10), existing + 1);
            continue;
        }
        EXPECT_EQ(zip_close(za), -1);
        EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
        EXPECT_EQ(zip_get_num_files(za), 65536) << "still open with the added entry";
        EXPECT_EQ(BytesOf(*out), "");
        // The refused close left the archive allocated and its changes pending. A second close
        // would meet the same limit, so the archive is freed directly.
        _zip_free(za);
    }
}

TEST_F(ZipWriter, Replace_KeepsNameAndIndex) {
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry("a", "old"), RawEntry("b", "keep")})), out = BufferOf("");
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, out.get());
    ASSERT_NE(za, nullptr);
    zip_source* refused = zip_source_buffer(za, "x", 1, 0);
    EXPECT_EQ(zip_replace(za, 2, refused), -1);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
    zip_source_free(refused);  // a refused source stays the caller's
    zip_source* first = zip_source_buffer(za, "first", 5, 0);
    EXPECT_EQ(zip_replace(za, 0, first), 0);
    EXPECT_EQ(za->entry[0].state, ZIP_ST_REPLACED);
    // Until the close the new content exists only in its source, so a plain read is refused.
    // ZIP_FL_UNCHANGED goes back to the data still in the archive.
    EXPECT_EQ(zip_fopen_index(za, 0, 0), nullptr);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_CHANGED);
    EXPECT_EQ(ReadEntry(za, 0, ZIP_FL_UNCHANGED), "old");
    struct zip_stat st;
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    EXPECT_EQ(st.size, 5);  // from the source
    // A second replace frees the first source.
    EXPECT_EQ(zip_replace(za, 0, zip_source_buffer(za, "new data", 8, 0)), 0);
    ASSERT_EQ(zip_close(za), 0);
    za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    EXPECT_STREQ(zip_get_name(za, 0, 0), "a");
    EXPECT_EQ(ReadEntry(za, 0), "new data");
    EXPECT_EQ(ReadEntry(za, 1), "keep");
    zip_close(za);
}

// Sources: a failing one, and one that hands over already deflated bytes.
struct TestSource {
    std::string bytes;
    bool failStat = false;
    uint16_t method = 0;
    size_t at = 0;
    // Points at a flag in the test, so the release of the source can be observed from outside;
    // null when the test doesn't care.
    bool* freed = nullptr;
};

// Serves a source out of the TestSource passed as state. A return of -1 reports failure, and ERROR
// then supplies the codes. The archive is given just the address, so the struct must outlive its
// use.
int64_t TestSourceCallback(void* state, void* data, uint64_t len, int cmd) {
    TestSource* s = static_cast<TestSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Hands out at most what is left: with 10 bytes and a len of 8 the reads return 8, 2 and
        // then 0, the end of the data.
        size_t n = std::min<size_t>(len, s->bytes.size() - s->at);
        std::memcpy(data, s->bytes.data() + s->at, n);
        s->at += n;
        return int64_t(n);
    }
    case ZIP_SOURCE_STAT: {
        if (s->failStat) return -1;
        struct zip_stat* st = static_cast<struct zip_stat*>(data);
        zip_stat_init(st);
        st->mtime = 1600000000;
        st->comp_method = s->method;
        // Size and CRC describe the unpacked alphabet even when `bytes` is deflated, so a test
        // with other content would need other values here.
        st->size = 26;
        st->crc = Crc("abcdefghijklmnopqrstuvwxyz");
        return sizeof *st;
    }
    case ZIP_SOURCE_ERROR: {
        // The zip error comes first, then the system error. FailedClose expects the first one back
        // in za->error.
        int codes[2] = {ZIP_ER_READ, 5};
        std::memcpy(data, codes, sizeof codes);
        return sizeof codes;
    }
    case ZIP_SOURCE_FREE:
        if (s->freed) *s->freed = true;
        return 0;
    default:
        return 0;
    }
}

// Method 8 in the source's STAT says that its bytes are already compressed. The data starts at 33,
// after 30 header bytes and "abc", and must equal the input byte for byte; reading it back then
// checks that it still unpacks to the alphabet.
TEST_F(ZipWriter, SourceOfDeflatedBytes_CopiedAsTheyAre) {
    TestSource s;
    s.bytes = Deflate("abcdefghijklmnopqrstuvwxyz");
    s.method = 8;
    std::unique_ptr<IBuffer> in = BufferOf(""), out = BufferOf("");
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, out.get());
    ASSERT_EQ(zip_add(za, "abc", zip_source_function(za, TestSourceCallback, &s)), 0);
    ASSERT_EQ(zip_close(za), 0);
    const std::string bytes = BytesOf(*in);
    EXPECT_EQ(bytes.substr(33, s.bytes.size()), s.bytes);
    za = zip_open_buff(in.get(), 0, &error, nullptr);
    EXPECT_EQ(ReadEntry(za, 0), "abcdefghijklmnopqrstuvwxyz");
    zip_close(za);
}

// A failed close has to be recoverable. The archive comes from the zip tool with x.txt as entry 0,
// so the bad source becomes entry 1, the index replaced later.
TEST_F(ZipWriter, FailedClose_LeavesArchiveOpenAndFileUntouched) {
    std::string out;
    WriteAll(Path("x.txt"), "original entry");
    ASSERT_EQ(RunCommand("cd " + dir + " && zip -q -X a.zip x.txt", &out), 0) << out;
    const std::string before = ReadAll(Path("a.zip"));
    chmod(Path("a.zip").c_str(), 0640);

    int error = 0;
    zip* za = zip_open(Path("a.zip").c_str(), 0, &error);
    ASSERT_NE(za, nullptr);
    bool freed = false;
    TestSource bad;
    bad.failStat = true;
    bad.freed = &freed;
    ASSERT_EQ(zip_add(za, "bad", zip_source_function(za, TestSourceCallback, &bad)), 1);
    EXPECT_EQ(zip_close(za), -1);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_READ);  // the source's own code
    EXPECT_EQ(ReadAll(Path("a.zip")), before);
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.zip", "x.txt"}));  // no temporary file left

    // Still open: the bad source is replaced, and the close now succeeds.
    EXPECT_EQ(zip_replace(za, 1, zip_source_buffer(za, "good", 4, 0)), 0);
    EXPECT_TRUE(freed);
    ASSERT_EQ(zip_close(za), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.zip", "x.txt"}));
    struct stat st;
    ASSERT_EQ(stat(Path("a.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced archive keeps its mode
    EXPECT_EQ(RunCommand("unzip -tq " + Path("a.zip"), &out), 0) << out;
    EXPECT_EQ(PythonListing(Path("a.zip")), "None\nx.txt=" + Hex("original entry") + "\nbad=" + Hex("good") + "\n");
}

TEST_F(ZipWriter, NewFileArchive_AndBufferWithoutOutput) {
    int error = 0;
    zip* za = zip_open(Path("new.zip").c_str(), ZIP_CREATE, &error);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_add(za, "n", zip_source_buffer(za, "text", 4, 0)), 0);
    ASSERT_EQ(zip_close(za), 0);
    EXPECT_EQ(PythonListing(Path("new.zip")), "None\nn=" + Hex("text") + "\n");

    // Nowhere to write to: refused, the archive stays open.
    std::unique_ptr<IBuffer> in = BufferOf("");
    // The open and the add both succeed without an output buffer; the lack of one is reported by
    // the close, which is where the bytes have to go.
    za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_EQ(zip_add(za, "n", zip_source_buffer(za, "text", 4, 0)), 0);
    EXPECT_EQ(zip_close(za), -1);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
    _zip_free(za);

    // A folder that does not exist: no temporary file can be made.
    za = zip_open((dir + "/missing/new.zip").c_str(), ZIP_CREATE, &error);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_add(za, "n", zip_source_buffer(za, "text", 4, 0)), 0);
    EXPECT_EQ(zip_close(za), -1);
    // With ZIP_CREATE the open accepts a path in a missing folder, so the problem first shows when
    // the close tries to write.
    EXPECT_EQ(za->error.zip_err, ZIP_ER_TMPOPEN);
    _zip_free(za);
}

// Our archives against the other tools: many kinds of content and names.
TEST_F(ZipWriter, Oracles_UnzipAndPythonAcceptOurArchives) {
    std::string big;
    for (int i = 0; i < 40000; ++i) big += "entry " + std::to_string(i * 7919 % 10007) + "\n";
    std::string noise(300000, '\0');
    // The fixed seed repeats the same bytes on every run. Random bytes hardly compress, which
    // covers deflated data that is no smaller than its input.
    std::mt19937 rng(3);
    for (char& c : noise) c = char(rng());
    std::vector<std::pair<std::string, std::string>> files = {
        {"readme.txt", "plain text\n"},
        {"big.txt", big},
        {"noise.bin", noise},
        {"empty", ""},
        {"dir/sub/deep.txt", "deep"},
        {"caf\xc3\xa9.txt", "utf-8 name"},
        {"one", "1"},
    };
    const std::string bytes = Build(files);
    WriteAll(Path("oracle.zip"), bytes);
    std::string out;
    EXPECT_EQ(RunCommand("unzip -t " + Path("oracle.zip"), &out), 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    std::string expected = "None\n";
    for (const auto& [name, content] : files) expected += name + "=" + Hex(content) + "\n";
    EXPECT_EQ(PythonListing(Path("oracle.zip")), expected);
    // And back through our reader, with the consistency check.
    int error = 0;
    zip* za = zip_open(Path("oracle.zip").c_str(), ZIP_CHECKCONS, &error);
    ASSERT_NE(za, nullptr) << zip_error_string(error);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadEntry(za, int(i)), files[i].second);
    zip_close(za);
}

}  // namespace
