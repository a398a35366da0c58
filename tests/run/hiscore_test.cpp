// The high-score table: insertion order, positions, the file it is saved in
// (read back by the table and by Python's struct), and files that are not
// to be trusted.
#include "runtime/run/dialogs/hiscore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"

namespace {

using HighScore::GetAll;
using HighScore::GetName;
using HighScore::GetScore;
using HighScore::SetAll;

using filetest::ReadAll;
using filetest::WriteAll;

// Four bytes, lowest first, whatever the host's byte order: 5 becomes 05 00 00 00. Used to build
// the expected and the damaged files.
std::string U32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// "name score" of every position, best first.
std::vector<std::string> Table() {
    std::vector<std::string> rows;
    // Positions count from 1, while newind counts from 0.
    for (int p = 1; p <= HIGHSCORE_ENTRIES; ++p) {
        const char* name = HighScore_Name(p);
        // A null name is spelled out, since building a std::string from a null pointer is
        // undefined.
        rows.push_back(std::string(name ? name : "(null)") + " " + std::to_string(HighScore_Value(p)));
    }
    return rows;
}

// A fresh table.
std::vector<std::string> Nobodies() { return std::vector<std::string>(HIGHSCORE_ENTRIES, "<nobody> 0"); }

// Each test works on the global table and on hiscore.dat in a temporary save folder. SetUp makes a
// fresh table and resets the changed flag and newind, which would otherwise carry over from the
// test before; the folders go again in TearDown.
class HighScores : public ::testing::Test, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateFolders("kvhiscoretest"));
        INITIALIZE_Score();
        g_HighScore_Changed = false;
        newind = 0;
    }
    void TearDown() override { RemoveFolders(); }

    std::string FilePath() const { return save + "hiscore.dat"; }
};

// A new entry goes in above the first entry with a strictly lower score, and the last one falls
// off. A tie therefore never displaces an older entry: 0 cannot enter a table of zeros, and 10
// cannot enter when the tenth is 10.
TEST_F(HighScores, AddKeepsTheTenBestWithEqualScoresBelow) {
    EXPECT_EQ(Table(), Nobodies());
    HighScore_Add("zero", 0);  // not better than any entry
    EXPECT_FALSE(g_HighScore_Changed);
    EXPECT_EQ(Table(), Nobodies());

    HighScore_Add("ann", 10);
    EXPECT_TRUE(g_HighScore_Changed);
    EXPECT_EQ(newind, 0);
    HighScore_Add("bob", 30);
    HighScore_Add("cy", 10);  // equal to ann: directly below her
    EXPECT_EQ(newind, 2);
    std::vector<std::string> expected = {"bob 30", "ann 10", "cy 10"};
    for (int i = 0; i < 7; ++i) expected.push_back("<nobody> 0");
    EXPECT_EQ(Table(), expected);

    for (int s = 1; s <= 8; ++s) HighScore_Add(("p" + std::to_string(s)).c_str(), 20 + s);
    // bob 30, p8 28 .. p1 21, ann 10: cy dropped out.
    EXPECT_EQ(Table().front(), "bob 30");
    EXPECT_EQ(Table()[1], "p8 28");
    EXPECT_EQ(Table().back(), "ann 10");
    // A marker that Add would overwrite with an index; it stays -1 because a refused score leaves
    // newind alone.
    newind = -1;
    HighScore_Add("late", 10);  // not above the tenth
    EXPECT_EQ(newind, -1);
}

TEST_F(HighScores, PositionsOutsideTheTableReadNothingAndWriteNothing) {
    SetAll(1, "top", 99);
    SetAll(2, nullptr, 5);  // a null name becomes empty
    const std::vector<std::string> before = Table();
    EXPECT_EQ(before[0], "top 99");
    EXPECT_EQ(before[1], " 5");
    // Valid positions are 1 to 10, so 0 and 11 are the nearest misses on each side.
    for (int position : {0, -1, 11, 1000000}) {
        SetAll(position, "bad", 7);
        EXPECT_EQ(HighScore_Value(position), 0) << position;
        EXPECT_EQ(HighScore_Name(position), nullptr) << position;
        EXPECT_EQ(GetName(position), "") << position;
        // Both outputs start non-empty to show that GetAll resets them instead of leaving them
        // untouched.
        std::string name = "x";
        int32_t score = 1;
        GetAll(position, &name, &score);
        EXPECT_EQ(name, "");
        EXPECT_EQ(score, 0);
    }
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(GetScore(1), 99);
    HighScore_Show(1);
}

// The file is the magic, its total size, then ten entries of name length, name and score. Names
// are padded with 0xF0 to a multiple of four, and the stored length leaves the padding out.
TEST_F(HighScores, FileLayoutReadByPythonStruct) {
    HighScore_Add("abcde", 50);       // 5 bytes: three bytes of padding
    HighScore_Add("abcd", 40);        // 4 bytes: none
    HighScore_Add("Zo\xC3\xAB", 30);  // UTF-8 bytes are written as they are
    HighScore_Add("", 20);            // length 0, then the score
    HighScore_Add("neg", 1);
    // Set directly, because Add would refuse -7 against entries that score 0.
    SetAll(6, "minus", -7);
    FINALIZE_Score();
    EXPECT_FALSE(g_HighScore_Changed);

    const std::string bytes = ReadAll(FilePath());
    EXPECT_EQ(bytes, HighScore_Serialise());
    EXPECT_EQ(bytes.substr(0, 4), "HISC");
    // The stored size counts the 8 header bytes as well.
    EXPECT_EQ(bytes.substr(4, 4), U32(uint32_t(bytes.size())));
    // The first entry takes 4 + 8 + 4 = 16 bytes from offset 8, so the second starts at 24.
    EXPECT_EQ(bytes.substr(8, 16), U32(5) + "abcde\xF0\xF0\xF0" + U32(50));
    EXPECT_EQ(bytes.substr(24, 12), U32(4) + "abcd" + U32(40));

    // Walks the file independently of the table's own code. (n + 3) & ~3 gives the padded length:
    // 5 becomes 8, 4 stays 4 and 0 stays 0. The last assertion checks that nothing follows the
    // tenth entry.
    const std::string reader = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d[:4] == b'HISC'
(total,) = struct.unpack_from('<I', d, 4)
assert total == len(d), (total, len(d))
at = 8
for i in range(10):
    (n,) = struct.unpack_from('<I', d, at); at += 4
    field = (n + 3) & ~3
    assert all(b == 0xF0 for b in d[at + n:at + field])
    name = d[at:at + n].decode('utf-8'); at += field
    (score,) = struct.unpack_from('<i', d, at); at += 4
    print('%s %d' % (name, score))
assert at == len(d)
)";
    std::vector<std::string> expected = {"abcde 50", "abcd 40", "Zo\xC3\xAB 30", " 20", "neg 1", "minus -7"};
    for (int i = 0; i < 4; ++i) expected.push_back("<nobody> 0");
    std::string want;
    for (const std::string& row : expected) want += (want.empty() ? "" : "\n") + row;
    EXPECT_EQ(kvtest::Python(reader, "", {FilePath()}), want);

    // Read back: the empty name reads as no name.
    HighScore_Clear();
    HighScore_InitLoad();
    expected[3] = "(null) 20";
    EXPECT_EQ(Table(), expected);
    EXPECT_FALSE(g_HighScore_Changed);
}

TEST_F(HighScores, SavedOnlyWhenChangedAndReplacedWhole) {
    HighScore_Clear();  // a clear alone is no change
    FINALIZE_Score();
    struct stat st;
    // No file may exist yet: lstat has to fail.
    EXPECT_NE(lstat(FilePath().c_str(), &st), 0);

    HighScore_Add("first", 1);
    FINALIZE_Score();
    const std::string firstBytes = ReadAll(FilePath());
    // A second name for the old file: a save that rewrote the file in place
    // would change it too.
    const std::string link = save + "old.dat";
    // A hard link names the same file data, so it keeps the old bytes only if the save puts a new
    // file under the old name.
    ASSERT_EQ(::link(FilePath().c_str(), link.c_str()), 0);
    HighScore_Add("second", 2);
    FINALIZE_Score();
    EXPECT_EQ(ReadAll(link), firstBytes);
    EXPECT_EQ(ReadAll(FilePath()), HighScore_Serialise());
    EXPECT_NE(ReadAll(FilePath()), firstBytes);
}

// Loading checks the header first and leaves the table alone if that fails. After that it reads
// entry by entry, stops at the first bad one and keeps those before it, which is why the damaged
// files still give "two 2".
TEST_F(HighScores, FilesThatAreNotToBeTrusted) {
    HighScore_Add("one", 1);
    HighScore_Add("two", 2);
    const std::string good = HighScore_Serialise();
    // Offsets of the entries: "two" (4+4+4), "one" (4+4+4), then 8 "<nobody>".
    const size_t second = 8 + 12, third = second + 12;
    // Overwrites the size field at bytes 4 to 7, so a damaged file gets past the header check and
    // its entries are really read.
    auto withLength = [&](const std::string& bytes, uint32_t total) {
        return bytes.substr(0, 4) + U32(total) + bytes.substr(8);
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> table;  // after loading into a table of ten "<nobody> 0"
    };
    std::vector<std::string> two = {"two 2", "one 1"};
    for (int i = 0; i < 8; ++i) two.push_back("<nobody> 0");
    // 257 rounds up to the 260 bytes supplied and a score follows, so only the 256-byte limit can
    // reject this entry.
    std::string overlong = good.substr(0, second) + U32(257) + std::string(260, 'x') + U32(9);
    std::vector<std::string> firstOnly = Nobodies();
    firstOnly[0] = "two 2";
    // In the last row, rounding 0xFFFFFFFF up in 32 bits would wrap to 0 and seem to fit, so the
    // length must be checked without that wrap.
    const std::vector<Case> cases = {
        {"the file as written", good, two},
        {"wrong magic", "HISX" + good.substr(4), Nobodies()},
        {"stored length past the bytes read", withLength(good, uint32_t(good.size() + 1)), Nobodies()},
        {"shorter than the header", "HISC", Nobodies()},
        {"a name over 256 bytes stops the reading", withLength(overlong, uint32_t(overlong.size())), firstOnly},
        {"entries running past the end (stored length valid)", withLength(good.substr(0, third - 2), 8), firstOnly},
        {"a name length past the end", withLength(good.substr(0, second) + U32(200) + "ab", 8), firstOnly},
        {"a length field cut short", withLength(good.substr(0, second + 2), 8), firstOnly},
        {"a huge name length", withLength(good.substr(0, second) + U32(0xFFFFFFFF) + "abcd", 8), firstOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(FilePath(), c.bytes);
        HighScore_Clear();
        // Set beforehand to show that loading clears the flag, even when the file is refused.
        g_HighScore_Changed = true;
        HighScore_InitLoad();
        EXPECT_EQ(Table(), c.table);
        EXPECT_FALSE(g_HighScore_Changed);
    }
    // A missing file leaves the table as it was.
    ::unlink(FilePath().c_str());
    SetAll(4, "kept", 4);
    HighScore_InitLoad();
    EXPECT_EQ(Table()[3], "kept 4");
}

}  // namespace
