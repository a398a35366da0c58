// Reading zip archives: archives of other tools (Python's zipfile, Info-ZIP
// zip) from files and buffers, the edge cases of the format, and damaged
// archives, which must fail cleanly.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "runtime/zip/zip_writer.h"
#include "tests/zip/zip_test_support.h"
#include "tests/support/loaded_game.h"

using namespace ziptest;

namespace {

// Drives the zip reader on archives from other tools, on bytes put together by BuildZip, and on
// deliberately altered bytes. The usual path is to open from a file or an IBuffer, read entries
// through ReadEntry, then close the archive. The buffer is kept alive until its archive is closed,
// so a new test should declare it before opening. Errors show up in three places: the
// out-parameter for a failed open, za->error for lookups and entry opens, and the zip_file for
// failures while reading. The fixture adds nothing to ScratchDir, which supplies a fresh folder
// per test and deletes it afterwards.
class ZipReader : public ScratchDir {};

// Every entry's name and content, through zip_fread.
std::map<std::string, std::string> Contents(zip* za) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < zip_get_num_files(za); ++i) {
        int64_t status = 0;
        int close = 0;
        // The 1000-byte pieces make the larger entries span many reads; 70000 bytes take 70 full
        // reads and one more that returns 0. If the entry can't be opened, ReadEntry sets status
        // to -2 and leaves close at 0, so only the status check reports that case.
        std::string data = ReadEntry(za, i, 0, &status, &close, 1000);
        EXPECT_EQ(status, 0) << zip_get_name(za, i, 0);
        EXPECT_EQ(close, 0) << zip_get_name(za, i, 0);
        // Keying by name makes the comparison independent of the order in which a tool wrote its
        // entries.
        out[zip_get_name(za, i, 0)] = data;
    }
    return out;
}

TEST_F(ZipReader, ReadsArchivesOfPythonAndInfoZip) {
    // Sources: text, incompressible bytes, an empty file, a file in a folder.
    mkdir(Path("src").c_str(), 0777);
    // The parent folder has to exist first, because mkdir creates only the last path component.
    mkdir(Path("src/sub").c_str(), 0777);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of the planner's notes\n";
    // 70000 bytes don't fit in one stored deflate block, which holds at most 65535, so archives
    // that deflate this noise need several blocks. The fixed seed gives the same bytes on every
    // run.
    std::string noise(70000, '\0');
    std::mt19937 rng(7);
    for (char& c : noise) c = char(rng());
    WriteAll(Path("src/a.txt"), text);
    WriteAll(Path("src/noise.bin"), noise);
    WriteAll(Path("src/empty"), "");
    WriteAll(Path("src/sub/b.txt"), "inside a folder");
    // The folder is an entry of its own, with a trailing slash and no content, so the tools have
    // to be told to include it.
    const std::map<std::string, std::string> expected = {
        {"a.txt", text}, {"noise.bin", noise}, {"empty", ""}, {"sub/", ""}, {"sub/b.txt", "inside a folder"}};

    // The script changes into src so that entry names carry no folder prefix, and writes the
    // archives one level up, outside the tree being packed. W offers no tell or seek, so zipfile
    // can't go back to fill in the local headers and puts the sizes after the data instead.
    ASSERT_EQ(
        RunPython("import zipfile, os\n"
                  "os.chdir('" +
                  Path("src") +
                  "')\n"
                  "with zipfile.ZipFile('../py.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.comment = b'made by python'\n"
                  "    for n in ['a.txt', 'noise.bin', 'empty', 'sub/', 'sub/b.txt']:\n"
                  "        z.write(n, compress_type=zipfile.ZIP_STORED if n == 'noise.bin' else zipfile.ZIP_DEFLATED)\n"
                  "# a streamed archive: sizes in data descriptors\n"
                  "with open('../pystream.zip', 'wb') as raw:\n"
                  "    class W:\n"
                  "        def write(self, b): return raw.write(b)\n"
                  "        def flush(self): pass\n"
                  "    with zipfile.ZipFile(W(), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "        for n in ['a.txt', 'noise.bin', 'empty', 'sub/', 'sub/b.txt']:\n"
                  "            z.write(n)\n")
            .status,
        0);
    std::string out;
    // -r brings in sub/ and its file, and -X leaves out extra file attributes.
    ASSERT_EQ(RunCommand("cd " + Path("src") + " && zip -q -r -X ../info.zip a.txt noise.bin empty sub", &out), 0)
        << out;
    // The archive goes to standard output here. RunCommand appends 2>&1 after the redirection, so
    // anything zip printed to standard error would also land in infostream.zip; -q keeps it quiet.
    ASSERT_EQ(
        RunCommand("cd " + Path("src") + " && zip -q -r -X - a.txt noise.bin empty sub > ../infostream.zip", &out), 0)
        << out;

    for (const char* name : {"py.zip", "pystream.zip", "info.zip", "infostream.zip"}) {
        SCOPED_TRACE(name);
        int error = -1;
        // Files are opened with the strict consistency check and the same bytes are opened below
        // from memory without it, so both sources and both modes must give the same contents.
        zip* za = zip_open(Path(name).c_str(), ZIP_CHECKCONS, &error);
        ASSERT_NE(za, nullptr) << zip_error_string(error);
        EXPECT_EQ(Contents(za), expected);
        EXPECT_EQ(zip_close(za), 0);

        std::unique_ptr<IBuffer> b = BufferOf(ReadAll(Path(name)));
        za = zip_open_buff(b.get(), 0, &error, nullptr);
        ASSERT_NE(za, nullptr) << zip_error_string(error);
        EXPECT_EQ(Contents(za), expected);
        EXPECT_EQ(zip_close(za), 0);
    }

    int error = 0;
    zip* za = zip_open(Path("py.zip").c_str(), 0, &error);
    ASSERT_NE(za, nullptr);
    // The string is built from the comment's own range, so the check doesn't depend on a
    // terminating NUL.
    EXPECT_EQ(std::string(za->cdir->comment.begin(), za->cdir->comment.end()), "made by python");
    struct zip_stat st;
    ASSERT_EQ(zip_stat(za, "noise.bin", 0, &st), 0);
    EXPECT_EQ(st.size, 70000);
    // noise.bin was written to py.zip with ZIP_STORED, so its compressed size equals its size and
    // its method is 0. Its index is 1 because the script adds it second.
    EXPECT_EQ(st.comp_size, 70000);
    EXPECT_EQ(st.comp_method, 0);
    EXPECT_EQ(st.crc, Crc(noise));
    EXPECT_EQ(st.encryption_method, 0);
    EXPECT_STREQ(st.name, "noise.bin");
    EXPECT_EQ(st.index, 1);
    zip_close(za);
}

TEST_F(ZipReader, ModificationTime_LocalCalendar) {
    // Zip's DOS timestamps carry neither a time zone nor a daylight saving flag, so the expected
    // value holds only for a fixed zone. July in New York is UTC-4: 13:45:30 there is 17:45:30
    // UTC, which is 1625420730. The 30 seconds are even because the format counts seconds in steps
    // of two.
    setenv("TZ", "America/New_York", 1);
    tzset();
    std::string zipPath = Path("t.zip");
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('" +
                        zipPath +
                        "', 'w') as z:\n"
                        "    z.writestr(zipfile.ZipInfo('x', (2021, 7, 4, 13, 45, 30)), 'x')\n")
                  .status,
              0);
    int error = 0;
    zip* za = zip_open(zipPath.c_str(), 0, &error);
    ASSERT_NE(za, nullptr);
    struct zip_stat st;
    ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
    EXPECT_EQ(int64_t(st.mtime), 1625420730);  // 2021-07-04 13:45:30 EDT
    zip_close(za);
    // TZ belongs to the whole process, so it is cleared again for the tests that run after this
    // one; tzset makes the C library take up the change.
    unsetenv("TZ");
    tzset();
}

TEST_F(ZipReader, EmptyBuffer_IsNewArchive) {
    std::unique_ptr<IBuffer> in = BufferOf("");
    int error = -1;
    // Zero bytes count as a new archive even under the strict check. Starting error at -1 shows
    // that a successful open writes 0 to it instead of leaving it alone.
    zip* za = zip_open_buff(in.get(), ZIP_CHECKCONS, &error, nullptr);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(zip_get_num_files(za), 0);
    // An archive opened from memory has no path, so its name field holds this fixed text.
    EXPECT_STREQ(za->zn, "buff");
    EXPECT_EQ(zip_close(za), 0);
    EXPECT_EQ(zip_get_num_files(nullptr), -1);
}

TEST_F(ZipReader, TrailingData_OpensUnlessConsistencyIsChecked) {
    // The end record declares a comment of length 0, so the 100 extra bytes belong to nothing in
    // the archive. The lenient open still has to find the record in front of them.
    std::string bytes = BuildZip({RawEntry("a", "alpha"), RawEntry("b", "beta").Deflated()}) + std::string(100, 'x');
    WriteAll(Path("t.zip"), bytes);
    int error = 0;
    zip* za = zip_open(Path("t.zip").c_str(), 0, &error);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(ReadEntry(za, 1), "beta");
    zip_close(za);
    EXPECT_EQ(zip_open(Path("t.zip").c_str(), ZIP_CHECKCONS, &error), nullptr);
    EXPECT_EQ(error, ZIP_ER_INCONS);
}

// A grow buffer that received an archive (a download, writes in pieces) has
// room beyond its used bytes; the end record is looked for at the end of
// what was written, not at the end of that room.
TEST_F(ZipReader, BufferWithSpareRoom_OpensFromItsUsedBytes) {
    const std::string bytes = BuildZip({RawEntry("a", "alpha"), RawEntry("b", "beta").Deflated()});
    // With its comment at the full 65535 bytes, an end record starts at most 65557 bytes before
    // the end of an archive. The 200000 spare bytes exceed that, so a search starting from the
    // capacity would not reach the record.
    auto in = std::make_unique<Buffer_Standard>(int(bytes.size()) + 200000, eBuffer_Format_Grow, 1);
    std::memcpy(in->m_pData, bytes.data(), bytes.size());
    in->m_usedSize = uint32_t(bytes.size());
    int error = -1;
    zip* za = zip_open_buff(in.get(), ZIP_CHECKCONS, &error, nullptr);
    ASSERT_NE(za, nullptr) << error;
    EXPECT_EQ(zip_get_num_files(za), 2);
    EXPECT_EQ(ReadEntry(za, 1), "beta");
    zip_close(za);
}

TEST_F(ZipReader, NulInName_ReadsAsSpace) {
    // The explicit length 3 keeps the NUL and the b; a plain literal would end after the a.
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry(std::string("a\0b", 3), "x")}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    EXPECT_STREQ(zip_get_name(za, 0, 0), "a b");
    zip_close(za);
}

TEST_F(ZipReader, NameLocate_Flags) {
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry("docs/Read Me.TXT", "1"), RawEntry("plain", "2")}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    // Index -1 means the lookup must miss. The pairs isolate one flag each: "Read Me.TXT" misses
    // entry 0 until ZIP_FL_NODIR drops the "docs/" part, and the lower-case spelling then still
    // misses until ZIP_FL_NOCASE is added.
    struct Case {
        const char* name;
        int flags;
        int index;
    } cases[] = {
        {"docs/Read Me.TXT", 0, 0},
        {"Read Me.TXT", 0, -1},
        {"Read Me.TXT", ZIP_FL_NODIR, 0},
        {"read me.txt", ZIP_FL_NODIR, -1},
        {"read me.txt", ZIP_FL_NODIR | ZIP_FL_NOCASE, 0},
        {"DOCS/READ ME.txt", ZIP_FL_NOCASE, 0},
        {"plain", ZIP_FL_UNCHANGED, 1},
        {"missing", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zip_name_locate(za, c.name, c.flags), c.index) << c.name << " " << c.flags;
        // The error code is looked at only after a miss, since a successful lookup isn't tested
        // for clearing an earlier error.
        if (c.index < 0) {
            EXPECT_EQ(za->error.zip_err, ZIP_ER_NOENT);
        }
    }
    EXPECT_EQ(zip_name_locate(za, nullptr, 0), -1);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
    EXPECT_EQ(zip_get_name(za, 2, 0), nullptr);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INVAL);
    zip_close(za);
}

TEST_F(ZipReader, StoredEntryWithWrongCrc_DeliversBytesThenFails) {
    // BuildZip writes the false CRC into the local and the central header alike, so the headers
    // agree with each other and the mismatch shows only when the content has been read.
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry("a", "hello world").Crc(12345)}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    zip_file* zf = zip_fopen_index(za, 0, 0);
    ASSERT_NE(zf, nullptr);
    char buf[64];
    EXPECT_EQ(zip_fread(zf, buf, sizeof buf), 11);
    EXPECT_EQ(std::string(buf, 11), "hello world");
    // The checksum covers the whole entry, so the verdict comes with the read after the last byte.
    // A caller can't take the content as verified until a read has returned 0; here that read
    // returns -1, and zip_fclose reports the same error again.
    EXPECT_EQ(zip_fread(zf, buf, sizeof buf), -1);
    int code = 0;
    zip_file_error_get(zf, &code, nullptr);
    EXPECT_EQ(code, ZIP_ER_CRC);
    EXPECT_EQ(zip_fclose(zf), ZIP_ER_CRC);
    zip_close(za);
}

TEST_F(ZipReader, DeflatedEntry_SizeClaims) {
    // Claims more bytes than the stream holds: the stream's bytes, then the
    // CRC comparison (right here, so a clean end). Claims fewer: never more
    // than claimed, and the CRC of the cut-off bytes does not match.
    std::string plain(5000, 'q');
    // Size changes only the uncompressed size field. The CRC and the deflate stream still describe
    // all 5000 bytes.
    std::unique_ptr<IBuffer> in = BufferOf(
        BuildZip({RawEntry("more", plain).Deflated().Size(9000), RawEntry("less", plain).Deflated().Size(100)}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    zip_file* zf = zip_fopen_index(za, 0, 0);
    ASSERT_NE(zf, nullptr);
    // The buffer is larger than the claimed 9000 bytes, so the 5000 returned come from the end of
    // the stream and not from a lack of room.
    std::string buf(20000, '\0');
    EXPECT_EQ(zip_fread(zf, buf.data(), buf.size()), 5000);
    EXPECT_EQ(zip_fread(zf, buf.data(), buf.size()), 0);
    EXPECT_EQ(zip_fclose(zf), 0);

    int64_t status = 0;
    int close = 0;
    // ReadEntry asks for 4096 bytes at a time, so the stop at 100 is due to the claimed size. The
    // stored CRC covers 5000 bytes and can't match those 100.
    EXPECT_EQ(ReadEntry(za, 1, 0, &status, &close), std::string(100, 'q'));
    EXPECT_EQ(status, -1);
    EXPECT_EQ(close, ZIP_ER_CRC);
    zip_close(za);
}

TEST_F(ZipReader, UnsupportedMethod_OnlyRaw) {
    // For a method other than 0 and 8 the builder stores the given bytes untouched, while size and
    // CRC still follow from "xyz".
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry("b", "xyz").Method(12, "BZh9raw")}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_fopen_index(za, 0, 0), nullptr);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_COMPNOTSUPP);
    int64_t status = 0;
    // A raw read skips both decoding and the CRC comparison: the header's CRC belongs to "xyz",
    // yet these different bytes end with status 0.
    EXPECT_EQ(ReadEntry(za, 0, ZIP_FL_COMPRESSED, &status), "BZh9raw");
    EXPECT_EQ(status, 0);
    zip_close(za);
}

TEST_F(ZipReader, CompressedFlag_DeliversDeflateStream) {
    const std::string plain = "compress me compress me compress me";
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry("d", plain).Deflated()}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    // BuildZip compressed the entry with this same Deflate function and settings, so the streams
    // can be compared byte for byte.
    EXPECT_EQ(ReadEntry(za, 0, ZIP_FL_COMPRESSED), Deflate(plain));
    EXPECT_EQ(ReadEntry(za, 0, 0, nullptr, nullptr, 1), plain);  // one byte a call
    zip_close(za);
}

// 65,535 entries is the largest count a plain archive holds: no Zip64.
TEST_F(ZipReader, LargestEntryCount_Reads65535Entries) {
    std::vector<RawEntry> entries(65535);
    for (size_t i = 0; i < entries.size(); ++i) entries[i].name = std::to_string(i);
    // Only the last entry has content, so reading it back shows that the reader walked the
    // directory to its very end.
    entries[65534].plain = "last";
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip(entries));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr) << zip_error_string(error);
    EXPECT_EQ(zip_get_num_files(za), 65535);
    EXPECT_EQ(ReadEntry(za, 65534), "last");
    zip_close(za);
}

TEST_F(ZipReader, WrappedEntryCount_Reads65536Entries) {
    std::vector<RawEntry> entries(65536);
    for (size_t i = 0; i < entries.size(); ++i) entries[i].name = std::to_string(i);
    entries[65535].plain = "last";
    // The explicit 0 equals what the 16-bit field would hold anyway, 65536 & 0xFFFF, so the end
    // record names no entries although the directory holds 65536.
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip(entries, "", 0));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr) << zip_error_string(error);
    EXPECT_EQ(zip_get_num_files(za), 65536);
    EXPECT_STREQ(zip_get_name(za, 65535, 0), "65535");
    EXPECT_EQ(ReadEntry(za, 65535), "last");
    zip_close(za);
}

// Zip64 is outside the format read: an archive that needs it (more than
// 65,535 entries, or a Zip64 locator / maximal 32-bit fields) fails to open with its
// own error instead of showing only the entries a 16-bit count names.
TEST_F(ZipReader, Zip64Archives_FailWithTheirOwnError) {
    std::vector<RawEntry> many(65540);
    for (size_t i = 0; i < many.size(); ++i) many[i].name = std::to_string(i);
    std::string wrapped = BuildZip(many);  // the count field holds 65540 & 0xFFFF = 4

    std::string small = BuildZip({RawEntry("a", "1"), RawEntry("b", "2")});
    // An end record without a comment is 22 bytes long, and this archive was built without one.
    const size_t eocd = small.size() - 22;
    // The 20-byte locator goes directly before the end record, which is its place in the format.
    // The directory lies in front of it, so the recorded offset and size remain right.
    std::string locator = small.substr(0, eocd) + std::string("PK\6\7", 4) + std::string(16, '\0') + small.substr(eocd);
    std::string maxed = small;
    // Bytes 12 to 15 of the end record hold the directory size. Setting all four gives 0xFFFFFFFF,
    // the value with which a plain field defers to Zip64.
    for (size_t at : {eocd + 12, eocd + 13, eocd + 14, eocd + 15}) maxed[at] = char(0xFF);  // directory size

    for (const std::string* bytes : {&wrapped, &locator, &maxed}) {
        std::unique_ptr<IBuffer> in = BufferOf(*bytes);
        int error = 0;
        EXPECT_EQ(zip_open_buff(in.get(), 0, &error, nullptr), nullptr);
        EXPECT_EQ(error, ZIP_ER_ZIP64);
    }
    EXPECT_STREQ(zip_error_string(ZIP_ER_ZIP64), "Zip64 archives (over 65,535 entries or 4 GiB) not supported");
}

// An end record repeated through the whole comment: every copy names the same
// directory, which is read and scored once; the first record stays chosen.
TEST_F(ZipReader, RepeatedEndRecords_DirectoryReadOnce) {
    std::vector<RawEntry> entries(3000);
    for (size_t i = 0; i < entries.size(); ++i) entries[i].name = "entry-with-a-longer-name-" + std::to_string(i);
    const std::string plain = BuildZip(entries);
    const std::string record = plain.substr(plain.size() - 22);  // no comment of its own
    // 2978 copies of 22 bytes fit, 65516 bytes in all, which stays within the 16-bit comment
    // length.
    std::string comment;
    while (comment.size() + record.size() <= 65535) comment += record;
    std::string crafted = plain;
    // The last two bytes of a commentless archive are its comment length, low byte first; 65516
    // becomes 0xEC 0xFF. This has to happen before the comment is appended, because the positions
    // are counted from the end.
    crafted[crafted.size() - 2] = char(comment.size() & 0xFF);
    crafted[crafted.size() - 1] = char(comment.size() >> 8);
    crafted += comment;

    std::unique_ptr<IBuffer> in = BufferOf(crafted);
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr) << zip_error_string(error);
    // The 2979 records share one offset and size, so a reader that parsed the directory anew for
    // each candidate would raise this counter far above 1.
    EXPECT_EQ(za->directories_read, 1);
    EXPECT_EQ(zip_get_num_files(za), 3000);
    EXPECT_EQ(za->cdir->comment.size(), comment.size()) << "the first record, with the whole comment";
    zip_close(za);

    // Copies naming ever smaller tails of the directory are distinct records:
    // the work spent on them is bounded, and such a file is refused.
    const uint32_t cdSize = Get32(plain, plain.size() - 10), cdOffset = Get32(plain, plain.size() - 6);
    std::string shifting;
    uint32_t skipped = 0;
    // The loop runs 2978 times and the count goes from 2999 down to 22, so the unsigned counter
    // never wraps.
    for (uint16_t count = 2999; shifting.size() + 22 <= 65535; --count) {
        // A central header has 46 fixed bytes plus the name, whose length is at offset 28;
        // BuildZip writes no extra field or comment. The first name has 26 characters, so the
        // first record skips 72 bytes and names the remaining 2999 entries.
        skipped += 46 + Get16(plain, cdOffset + skipped + 28);
        std::string r = record;
        // The count is stored twice, for this disk and in total, and both must agree for the
        // record to look genuine.
        r[8] = r[10] = char(count & 0xFF);
        r[9] = r[11] = char(count >> 8);
        // Size shrinks by as much as offset grows, so each record describes a directory ending at
        // the same place. Both fields are little-endian.
        for (int i = 0; i < 4; ++i) {
            r[12 + i] = char((cdSize - skipped) >> (8 * i));
            r[16 + i] = char((cdOffset + skipped) >> (8 * i));
        }
        shifting += r;
    }
    crafted = plain;
    crafted[crafted.size() - 2] = char(shifting.size() & 0xFF);
    crafted[crafted.size() - 1] = char(shifting.size() >> 8);
    crafted += shifting;
    in = BufferOf(crafted);
    za = zip_open_buff(in.get(), 0, &error, nullptr);
    EXPECT_EQ(za, nullptr);
    EXPECT_EQ(error, ZIP_ER_NOZIP);
    // The check above doesn't stop the test, so an archive that opened after all is still closed
    // here.
    if (za) zip_close(za);
}

TEST_F(ZipReader, EncryptionFlags_InStat) {
    std::unique_ptr<IBuffer> in =
        BufferOf(BuildZip({RawEntry("n", "1"), RawEntry("t", "2").Flags(1), RawEntry("s", "3").Flags(0x41)}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    // Flag bit 0 marks an encrypted entry and gives 1. The value 0x41 adds bit 6, strong
    // encryption, which is reported as -1, not as an error of the call.
    const int expected[] = {0, 1, -1};
    for (int i = 0; i < 3; ++i) {
        struct zip_stat st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        EXPECT_EQ(st.encryption_method, expected[i]);
    }
    zip_close(za);
}

TEST_F(ZipReader, OpenFile_Flags) {
    int error = 0;
    EXPECT_EQ(zip_open(nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, ZIP_ER_INVAL);
    EXPECT_EQ(zip_open(Path("missing.zip").c_str(), 0, &error), nullptr);
    EXPECT_EQ(error, ZIP_ER_OPEN);
    zip* za = zip_open(Path("missing.zip").c_str(), ZIP_CREATE, &error);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_get_num_files(za), 0);
    zip_close(za);
    WriteAll(Path("empty.zip"), "");
    // An existing file of zero bytes opens as an empty archive without ZIP_CREATE, whereas a
    // missing file needs that flag. ZIP_EXCL refuses the same file merely because it exists.
    za = zip_open(Path("empty.zip").c_str(), 0, &error);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_get_num_files(za), 0);
    zip_close(za);
    EXPECT_EQ(zip_open(Path("empty.zip").c_str(), ZIP_EXCL, &error), nullptr);
    EXPECT_EQ(error, ZIP_ER_EXISTS);
    WriteAll(Path("text.zip"), "this is not an archive at all, only text");
    EXPECT_EQ(zip_open(Path("text.zip").c_str(), 0, &error), nullptr);
    EXPECT_EQ(error, ZIP_ER_NOZIP);
    // These four bytes are the signature of an end record without the 18 bytes that must follow,
    // so finding the signature alone is not enough.
    WriteAll(Path("short.zip"), "PK\5\6");
    EXPECT_EQ(zip_open(Path("short.zip").c_str(), 0, &error), nullptr);
    EXPECT_EQ(error, ZIP_ER_NOZIP);
}

TEST_F(ZipReader, ErrorTable) {
    EXPECT_STREQ(zip_error_string(0), "No error");
    EXPECT_STREQ(zip_error_string(19), "Not a zip archive");
    EXPECT_STREQ(zip_error_string(23), "Entry has been deleted");
    // The position in this table is the error code, so a new code inside the range shifts what
    // follows.
    const int kinds[] = {0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int code = 0; code < 24; ++code) EXPECT_EQ(zip_error_get_sys_type(code), kinds[code]) << code;
    // Codes just outside the table, on either side, must give 0 instead of indexing past it.
    EXPECT_EQ(zip_error_get_sys_type(24), 0);
    EXPECT_EQ(zip_error_get_sys_type(-1), 0);
}

TEST_F(ZipReader, ClosedArchive_DetachesOpenMembers) {
    std::unique_ptr<IBuffer> in = BufferOf(BuildZip({RawEntry("a", "alpha").Deflated()}));
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    zip_file* zf = zip_fopen_index(za, 0, 0);
    ASSERT_NE(zf, nullptr);
    // The archive is closed first on purpose. The zip_file stays a valid handle that the caller
    // must still close, but reads fail and zip_fclose names the closed archive as the cause.
    EXPECT_EQ(zip_close(za), 0);
    char buf[8];
    EXPECT_EQ(zip_fread(zf, buf, sizeof buf), -1);
    EXPECT_EQ(zip_fclose(zf), ZIP_ER_ZIPCLOSED);
}

// Every prefix and many single-byte changes of a valid archive: opening and
// reading either work or fail with an error; nothing reads out of bounds
// (the sanitizer build checks that) and nothing delivers more than claimed.
TEST_F(ZipReader, DamagedArchives_FailCleanly) {
    std::string text(3000, 'a');
    // Changing every seventh letter gives the deflate stream more than one long repeat, so flipped
    // bytes hit varied codes.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = char('b' + i % 20);
    // The three entries cover a deflated one, a stored one and one with a data descriptor, and the
    // archive comment puts bytes after the end record's fixed part.
    const std::string good = BuildZip({RawEntry("one.txt", text).Deflated(), RawEntry("dir/two", "stored bytes"),
                                       RawEntry("three", text).Deflated().Descriptor()},
                                      "comment");
    auto exercise = [](const std::string& bytes) {
        std::unique_ptr<IBuffer> in = BufferOf(bytes);
        for (int flags : {0, ZIP_CHECKCONS}) {
            int error = 0;
            zip* za = zip_open_buff(in.get(), flags, &error, nullptr);
            if (za == nullptr) {
                // error is reset for each open, so a refusal that forgot to set a code would show
                // up here.
                EXPECT_NE(error, 0);
                continue;
            }
            for (int i = 0; i < zip_get_num_files(za); ++i) {
                struct zip_stat st;
                if (zip_stat_index(za, i, 0, &st) != 0) continue;
                std::string data = ReadEntry(za, i);
                EXPECT_LE(int64_t(data.size()), st.size);
                // The raw result is discarded; the read is made only to run that path over damaged
                // sizes and offsets.
                ReadEntry(za, i, ZIP_FL_COMPRESSED);
            }
            zip_close(za);
        }
    };
    for (size_t n = 0; n < good.size(); ++n) exercise(good.substr(0, n));
    std::mt19937 rng(42);
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        // The mask lies between 1 and 255 and is never 0, so the byte is certain to change.
        bad[at] = char(bad[at] ^ (1 + rng() % 255));
        exercise(bad);
    }
    // Fields that point past the end. A directory that fits before the end
    // record is read from there whatever its offset says.
    const size_t eocd = good.size() - 22 - 7;
    // Positions count from the end record, which starts 29 bytes before the end: 22 fixed bytes
    // and 7 for "comment". The large values stop at 0xFFFFFFF0, short of the maximal one that the
    // Zip64 test uses.
    struct Patch {
        size_t at;
        uint32_t value;
        int width;
        bool opens;
    } patches[] = {
        {eocd + 16, 0xFFFFFFF0u, 4, true},   // directory offset
        {eocd + 12, 0xFFFFFFF0u, 4, false},  // directory size
        {eocd + 20, 0xFFFF, 2, false},       // comment length
    };
    for (const Patch& p : patches) {
        std::string bad = good;
        for (int i = 0; i < p.width; ++i) bad[p.at + size_t(i)] = char(p.value >> (8 * i));
        exercise(bad);
        int error = 0;
        std::unique_ptr<IBuffer> in = BufferOf(bad);
        zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
        EXPECT_EQ(za != nullptr, p.opens) << p.at;
        if (za) {
            // Reading the second entry shows that local header positions still resolve when the
            // directory offset is wrong.
            EXPECT_EQ(ReadEntry(za, 1), "stored bytes");
            zip_close(za);
        }
        za = zip_open_buff(in.get(), ZIP_CHECKCONS, &error, nullptr);
        EXPECT_EQ(za != nullptr, p.opens) << p.at;
        if (za) zip_close(za);
    }
    // An entry whose compressed size reaches past the archive.
    std::string bad = BuildZip({RawEntry("x", "12345")});
    // Without a comment the last six bytes are the directory offset, four bytes, and the comment
    // length, two.
    const size_t cd = Get32(bad, bad.size() - 6);
    // Offset 20 of a central header holds the compressed size. Its two low bytes turn 5 into
    // 65535, in an archive of only 105 bytes. The open without the strict check accepts this, and
    // the entry is refused when it is opened.
    bad[cd + 20] = char(0xFF);
    bad[cd + 21] = char(0xFF);
    std::unique_ptr<IBuffer> in = BufferOf(bad);
    int error = 0;
    zip* za = zip_open_buff(in.get(), 0, &error, nullptr);
    ASSERT_NE(za, nullptr);
    EXPECT_EQ(zip_fopen_index(za, 0, 0), nullptr);
    EXPECT_EQ(za->error.zip_err, ZIP_ER_INCONS);
    zip_close(za);
}

}  // namespace
