// Reading lists of Bible codes: the worked tables of each mode, the errors
// that stop a fill, and properties over many random codes: readings that
// follow each other without gap or overlap, a range covered exactly, B verses
// or A chapters per item, and the walk from Revelation 22 into Genesis 1.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/smart_codes/bible_readings.h"

using tavrin::BibleListFill;
using tavrin::BibleTable;

namespace {

// Built on the first call and then shared by all tests, so the thousands of random trials do not
// rebuild it.
const BibleTable& Table() {
    static const BibleTable t = tavrin::BuildBibleTable();
    return t;
}

// The views point into fields, which callers mostly pass as a temporary. The returned list is read
// after that temporary is gone, so it must own its text.
BibleListFill Fill(const std::vector<std::string>& fields, double count) {
    std::vector<std::string_view> views(fields.begin(), fields.end());
    return tavrin::FillBibleList(views, count, Table());
}

// a is the number of chapters per item and b the number of verses. Both "-1" means the range from
// b1 c1 to b2 c2 is divided among the items.
std::vector<std::string> Code(std::string b1, std::string c1, std::string b2, std::string c2, std::string a,
                              std::string b) {
    return {"bible", b1, c1, b2, c2, a, b};
}

// Readings only, without the key.
std::vector<std::string> Readings(const BibleListFill& f) { return {f.list.begin() + 1, f.list.end()}; }

TEST(BibleReadings, RangeModeWorkedTables) {
    // 31102 verses over 20 items are 1555.1 each, and reading i ends at verse 1555.1 × i rounded
    // down. Genesis has 1533 verses, so the first reading ends 22 verses into Exodus, at 1:22; the
    // second ends at verse 3110.
    const auto whole = Fill(Code("Genesis", "1", "Revelation", "22", "-1", "-1"), 20);
    ASSERT_FALSE(whole.error);
    ASSERT_EQ(whole.list.size(), 21u);
    EXPECT_EQ(whole.list[0], "bible,Genesis,1,Revelation,22,-1,-1");
    EXPECT_EQ(whole.list[1], "Genesis 1:1 to Exodus 1:22");
    EXPECT_EQ(whole.list[2], "Exodus 2:1 to Leviticus 13:57");
    EXPECT_EQ(whole.list[3], "Leviticus 13:58 to Numbers 30:16");
    EXPECT_EQ(whole.list[4], "Numbers 31:1 to Joshua 15:17");
    EXPECT_EQ(whole.list[10], "Psalms 6:10-103:1");
    EXPECT_EQ(whole.list[20], "Colossians 4:4 to Revelation 22:21");

    // The three chapters have 31 + 25 + 24 = 80 verses, 8 per item. The fourth reading takes the
    // last 7 of chapter 1 and one of chapter 2.
    EXPECT_EQ(Readings(Fill(Code("Genesis", "1", "Genesis", "3", "-1", "-1"), 10)),
              (std::vector<std::string>{"Genesis 1:1-8", "Genesis 1:9-16", "Genesis 1:17-24", "Genesis 1:25-2:1",
                                        "Genesis 2:2-9", "Genesis 2:10-17", "Genesis 2:18-25", "Genesis 3:1-8",
                                        "Genesis 3:9-16", "Genesis 3:17-24"}));
    EXPECT_EQ(
        Readings(Fill(Code("Psalms", "119", "Psalms", "119", "-1", "-1"), 4)),
        (std::vector<std::string>{"Psalms 119:1-44", "Psalms 119:45-88", "Psalms 119:89-132", "Psalms 119:133-176"}));
    // 6 + 25 + 23 = 54 verses make 18 each. A reading within one book uses a hyphen; one that
    // crosses into another book names both, joined by " to ".
    EXPECT_EQ(Readings(Fill(Code("Malachi", "4", "Matthew", "2", "-1", "-1"), 3)),
              (std::vector<std::string>{"Malachi 4:1 to Matthew 1:12", "Matthew 1:13-2:5", "Matthew 2:6-23"}));
    // An end before the start, or no items: the key alone.
    EXPECT_EQ(Fill(Code("Exodus", "1", "Genesis", "1", "-1", "-1"), 3).list.size(), 1u);
    EXPECT_EQ(Fill(Code("Genesis", "1", "Revelation", "22", "-1", "-1"), 0).list.size(), 1u);
}

TEST(BibleReadings, ChaptersModeWorkedTables) {
    const auto first = Readings(Fill(Code("Genesis", "1", "Revelation", "22", "1", "-1"), 20));
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first[0], "Genesis 1");
    EXPECT_EQ(first[19], "Genesis 20");
    using V = std::vector<std::string>;
    // The end fields "x" and "y" are not read in this mode, so they raise no conversion error.
    EXPECT_EQ(Readings(Fill(Code("Genesis", "49", "x", "y", "2", "-1"), 3)),
              (V{"Genesis 49-50", "Exodus 1-2", "Exodus 3-4"}));
    EXPECT_EQ(Readings(Fill(Code("Revelation", "21", "x", "y", "3", "-1"), 3)),
              (V{"Revelation 21 to Genesis 1", "Genesis 2-4", "Genesis 5-7"}));
    // The chapter is only an offset from the book's first row. Genesis has 50 chapters, so chapter
    // 51 lands on Exodus 1, and Exodus 0 below lands on Genesis 50.
    EXPECT_EQ(Readings(Fill(Code("Genesis", "51", "x", "y", "1", "-1"), 2)), (V{"Exodus 1", "Exodus 2"}));
    // When both sizes are given, A decides and the B of 7 has no effect.
    EXPECT_EQ(Readings(Fill(Code("Genesis", "1", "Revelation", "22", "2", "7"), 2)), (V{"Genesis 1-2", "Genesis 3-4"}));
    // One chapter past the last row wraps to the first.
    EXPECT_EQ(Readings(Fill(Code("Revelation", "23", "x", "y", "1", "-1"), 1)), (V{"Genesis 1"}));
    EXPECT_EQ(Readings(Fill(Code("Exodus", "0", "x", "y", "1", "-1"), 1)), (V{"Genesis 50"}));
}

TEST(BibleReadings, VersesModeWorkedTables) {
    using V = std::vector<std::string>;
    const auto key = Fill(Code("Genesis", "1", "Revelation", "22", "-1", "10"), 6);
    EXPECT_EQ(key.list[0], "bible,Genesis,1,Revelation,22,-1,10");
    EXPECT_EQ(Readings(key), (V{"Genesis 1:1-10", "Genesis 1:11-20", "Genesis 1:21-30", "Genesis 1:31-2:9",
                                "Genesis 2:10-19", "Genesis 2:20-3:4"}));
    // Revelation 22 has 21 verses: 16 to 21 are six, and nine from Genesis 1 complete the 15.
    EXPECT_EQ(Readings(Fill(Code("Revelation", "22", "x", "y", "-1", "15"), 3)),
              (V{"Revelation 22:1-15", "Revelation 22:16 to Genesis 1:9", "Genesis 1:10-24"}));
}

TEST(BibleReadings, OnlyTheTextMinusOneChoosesAMode) {
    // "-1.0" and " -1" are no "-1": chapters mode, whose A of -1 steps back
    // before the first row.
    for (const char* a : {"-1.0", " -1"}) {
        // The first reading would end at row 0 + (-1) - 1 = -2, the index named in the message.
        const auto f = Fill(Code("Genesis", "1", "Revelation", "22", a, "-1"), 2);
        EXPECT_EQ(f.error.value_or("none"), "index out of bounds request -2 maximum size is 1189") << a;
    }
}

// The fields are given whole rather than through Code, so that a row can also hold a code that is
// cut short.
struct ErrorRow {
    std::vector<std::string> fields;
    double count;
    const char* error;
    size_t listSize;  // the key and the readings made before the stop
};

TEST(BibleReadings, ErrorsStopTheFillAfterTheKey) {
    // The order of the reads decides which message appears. A bad chapter text is reported before
    // an unknown book, because the chapter is converted before it is added to the book's row. For
    // A = 2000 the first reading ends at row 1999 - 1189 = 810; the second would end at 811 + 1999
    // = 2810, still 1621 after one wrap.
    const ErrorRow rows[] = {
        {{"bible", "Genesis", "1", "Revelation", "22"}, 3, "index out of bounds request 5 maximum size is 5", 1},
        {{"bible", "Genesis", "1", "Revelation", "22", "-1"}, 3, "index out of bounds request 6 maximum size is 6", 1},
        {Code("Psalm", "1", "Revelation", "22", "1", "-1"), 3,
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)", 1},
        {Code("genesis", "x", "Revelation", "22", "1", "-1"), 0, "unable to convert string \"x\" to number", 1},
        {Code("Genesis", "", "Revelation", "22", "-1", "-1"), 3, "unable to convert string \"\" to number", 1},
        {Code("Genesis", "0", "Revelation", "22", "1", "-1"), 3, "index out of bounds request -1 maximum size is 1189",
         1},
        {Code("Genesis", "0", "Revelation", "22", "-1", "5"), 0, "index out of bounds request -1 maximum size is 1189",
         1},
        {Code("Genesis", "1", "Revelation", "23", "-1", "-1"), 0,
         "index out of bounds request 1189 maximum size is 1189", 1},
        // The range's size reads the end row before the start row.
        {Code("Genesis", "0", "Revelation", "23", "-1", "-1"), 0,
         "index out of bounds request 1189 maximum size is 1189", 1},
        {Code("Genesis", "1", "Revelation", "22", "x", "-1"), 2, "unable to convert string \"x\" to number", 1},
        {Code("Genesis", "1", "Revelation", "22", "-1", "ten"), 2, "unable to convert string \"ten\" to number", 1},
        // A chapters past the table: one reading, then the second runs out.
        {Code("Genesis", "1", "Revelation", "22", "2000", "-1"), 3,
         "index out of bounds request 1621 maximum size is 1189", 2},
        {Code("Genesis", "1", "Revelation", "22", "0", "-1"), 3, "index out of bounds request -1 maximum size is 1189",
         1},
    };
    for (const ErrorRow& r : rows) {
        const auto f = Fill(r.fields, r.count);
        // A fill without an error compares as "none", so a row whose error fails to appear shows
        // up in the output.
        EXPECT_EQ(f.error.value_or("none"), r.error) << f.list[0];
        EXPECT_EQ(f.list.size(), r.listSize) << f.list[0];
    }
    // Read only where the steps read them: no pass, no error.
    EXPECT_FALSE(Fill(Code("Genesis", "0", "x", "y", "1", "-1"), 0).error);
    EXPECT_FALSE(Fill(Code("Genesis", "1", "x", "y", "x", "-1"), 0).error);
    EXPECT_FALSE(Fill(Code("Genesis", "1", "x", "y", "-1", "x"), 0).error);
}

TEST(BibleReadings, OddCountsAndSizesStayBounded) {
    struct Odd {
        const char* a;
        const char* b;
        double count;
    };
    const Odd odd[] = {
        {"-1", "0", 5},    {"-1", "-7", 5},     {"-1", "2.5", 5},   {"-1", "1e300", 5}, {"-1", "inf", 5},
        {"-1", "nan", 5},  {"-1", "-1e300", 5}, {"0.5", "-1", 5},   {"-3", "-1", 5},    {"nan", "-1", 5},
        {"-1", "-1", 2.5}, {"-1", "-1", -3},    {"-1", "-1", 1e-9}, {"1", "-1", 0.5},   {"-1", "1000000007", 4},
    };
    for (const Odd& o : odd) {
        const auto f = Fill(Code("Genesis", "1", "Revelation", "22", o.a, o.b), o.count);
        // Only the length is bounded here; text and error are left open. A count of 2.5 allows
        // three readings and the key, a count of -3 the key alone.
        EXPECT_LE(double(f.list.size()), std::ceil(std::max(o.count, 0.0)) + 1) << o.a << " " << o.b;
    }
    // More items than verses: one reading per item, all within the range.
    const auto many = Fill(Code("Obadiah", "1", "Obadiah", "1", "-1", "-1"), 50);
    EXPECT_EQ(many.list.size(), 51u);
    EXPECT_EQ(many.list.back(), "Obadiah 1:21");
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

constexpr long kVerses = 31102;

// A reference read back: the first and last verse as positions in the
// whole Bible (1 .. 31102), whole chapters included.
struct Span {
    // For a reading that wraps from Revelation into Genesis, last is smaller than first.
    long first = 0, last = 0;
};

// Chapters count from 1 and rows from 0, hence the -1. The book must be in the table, as the
// result of FindBook is used unchecked.
int RowOf(const std::string& book, int chapter) { return *Table().FindBook(book) + chapter - 1; }
// A row's total includes its own verses, so taking them off leaves the verses before it: 0 for
// Genesis 1, 56 - 25 = 31 for Genesis 2.
long Before(int row) { return long(Table().rows[size_t(row)].total - Table().rows[size_t(row)].verses); }

// "Book c[:v]" split at the last blank.
void Place(const std::string& text, std::string& book, std::string& rest) {
    // Searching from the end keeps book names that contain blanks in one piece.
    const size_t blank = text.rfind(' ');
    book = text.substr(0, blank);
    rest = text.substr(blank + 1);
}

Span Parse(const std::string& ref) {
    std::string firstPart = ref, lastPart;
    const size_t to = ref.find(" to ");
    if (to != std::string::npos) {
        firstPart = ref.substr(0, to);
        lastPart = ref.substr(to + 4);
    }
    std::string book, rest;
    Place(firstPart, book, rest);
    // Same book: "c", "c-d", "c:v", "c:v-w", "c:v-d:w".
    std::string a = rest, b;
    if (const size_t dash = rest.find('-'); dash != std::string::npos) {
        a = rest.substr(0, dash);
        b = rest.substr(dash + 1);
    }
    // The first half tells the two forms apart: with a colon the reference counts verses, without
    // one it means whole chapters.
    const bool verses = a.find(':') != std::string::npos;
    auto chapterVerse = [](const std::string& s, int& c, int& v) {
        const size_t colon = s.find(':');
        c = std::stoi(s.substr(0, colon));
        v = colon == std::string::npos ? 0 : std::stoi(s.substr(colon + 1));
    };
    int c1, v1, c2, v2;
    chapterVerse(a, c1, v1);
    std::string lastBook = book;
    if (!lastPart.empty()) {
        Place(lastPart, lastBook, rest);
        chapterVerse(rest, c2, v2);
    } else if (b.empty()) {
        c2 = c1, v2 = v1;
    } else if (verses && b.find(':') == std::string::npos) {
        // In "1:1-8" the 8 is a verse of the same chapter, whereas in "49-50" the 50 is a chapter
        // and goes to the branch below.
        c2 = c1, v2 = std::stoi(b);
    } else {
        chapterVerse(b, c2, v2);
    }
    const int r1 = RowOf(book, c1), r2 = RowOf(lastBook, c2);
    Span s;
    s.first = Before(r1) + (verses ? v1 : 1);
    s.last = verses ? Before(r2) + v2 : long(Table().rows[size_t(r2)].total);
    return s;
}

// The book and chapter fields of a row.
std::pair<std::string, std::string> Fields(int row) {
    const auto& r = Table().rows[size_t(row)];
    return {std::string(r.book), std::to_string(int(r.chapter))};
}

TEST(BibleReadings, RangeModeCoversItsRangeExactly) {
    // A fixed seed gives the same trials on each run, so a failure can be repeated.
    std::mt19937 random(54);
    for (int trial = 0; trial < 1500; ++trial) {
        const int a = int(random() % 1189), b = int(random() % 1189);
        const int s0 = std::min(a, b), e0 = std::max(a, b);
        const long first = Before(s0) + 1, last = long(Table().rows[size_t(e0)].total);
        const long size = last - first + 1;
        // No more items than verses, so that each reading can hold at least one. Every third trial
        // stays at 7 items or fewer, which makes long readings that cross many books.
        const int count = 1 + int(random() % std::min<long>(size, trial % 3 == 0 ? 7 : 1000));
        const auto [b1, c1] = Fields(s0);
        const auto [b2, c2] = Fields(e0);
        const auto f = Fill(Code(b1, c1, b2, c2, "-1", "-1"), count);
        ASSERT_FALSE(f.error);
        ASSERT_EQ(f.list.size(), size_t(count) + 1) << f.list[0] << " x" << count;
        long next = first;
        for (size_t i = 1; i < f.list.size(); ++i) {
            const Span s = Parse(f.list[i]);
            ASSERT_EQ(s.first, next) << f.list[0] << " x" << count << ": " << f.list[i];
            ASSERT_GE(s.last, s.first) << f.list[i];
            const double share = double(size) / count;
            // Rounding the ends can lengthen a reading by less than one verse over its share: with
            // 1555.1 per item, some have 1556.
            EXPECT_LE(double(s.last - s.first + 1), share + 1) << f.list[i];
            next = s.last + 1;
        }
        // Together with the check on s.first, this proves that no verse is missing or read twice.
        ASSERT_EQ(next, last + 1) << f.list[0] << " x" << count << ": " << f.list.back();
    }
}

TEST(BibleReadings, VersesModeGivesBVersesEachAcrossTheWrap) {
    std::mt19937 random(103);
    for (int trial = 0; trial < 1500; ++trial) {
        // Every fifth trial starts in the last 29 chapters, so that the wrap is reached often.
        const int s0 = trial % 5 == 0 ? 1160 + int(random() % 29) : int(random() % 1189);
        const long b = trial % 50 == 0 ? 1000000007L : 1 + long(random() % (trial % 2 ? 40 : 700));
        const int count = 1 + int(random() % 120);
        const auto [b1, c1] = Fields(s0);
        const auto f = Fill(Code(b1, c1, "x", "y", "-1", std::to_string(b)), count);
        ASSERT_FALSE(f.error);
        ASSERT_EQ(f.list.size(), size_t(count) + 1);
        long next = Before(s0) + 1;
        for (size_t i = 1; i < f.list.size(); ++i) {
            const Span s = Parse(f.list[i]);
            ASSERT_EQ(s.first, next) << f.list[0] << ": " << f.list[i];
            // The inner remainder is negative after a wrap, so kVerses is added before the second
            // one. Revelation 22:16 to Genesis 1:9 is 9 - 31097 = -31088, which becomes 14, and so
            // 15 verses.
            const long length = ((s.last - s.first) % kVerses + kVerses) % kVerses + 1;
            // A reference cannot show full laps of the Bible, so B is reduced the same way:
            // 1000000007 verses read as 8503. Subtracting 1 first keeps a B of exactly 31102 from
            // becoming 0.
            ASSERT_EQ(length, (b - 1) % kVerses + 1) << f.list[0] << ": " << f.list[i];
            // A reading that wraps is written with " to ".
            if (s.last < s.first && b < 1000) {
                EXPECT_NE(f.list[i].find(" to Genesis"), std::string::npos) << f.list[i];
            }
            // After verse 31102 the next reading starts at verse 1.
            next = s.last % kVerses + 1;
        }
    }
}

TEST(BibleReadings, ChaptersModeGivesAChaptersEach) {
    std::mt19937 random(27);
    for (int trial = 0; trial < 1500; ++trial) {
        const int s0 = int(random() % 1189);
        // A stays within the 1189 chapters, so one reading never runs past a full lap.
        const int a = 1 + int(random() % (trial % 3 ? 60 : 1189));
        const int count = 1 + int(random() % 60);
        const auto [b1, c1] = Fields(s0);
        const auto f = Fill(Code(b1, c1, "x", "y", std::to_string(a), "-1"), count);
        ASSERT_FALSE(f.error);
        ASSERT_EQ(f.list.size(), size_t(count) + 1);
        for (int i = 0; i < count; ++i) {
            // Each start is worked out from i alone, not from the reading before, so an early slip
            // cannot hide a later one. From row 1187, Revelation 21, with A = 3 the end is 1189 %
            // 1189 = 0, Genesis 1.
            const int start = int((long(s0) + long(i) * a) % 1189), end = (start + a - 1) % 1189;
            const Span s = Parse(f.list[size_t(i) + 1]);
            ASSERT_EQ(s.first, Before(start) + 1) << f.list[0] << ": " << f.list[size_t(i) + 1];
            ASSERT_EQ(s.last, long(Table().rows[size_t(end)].total)) << f.list[0] << ": " << f.list[size_t(i) + 1];
        }
    }
}

}  // namespace
