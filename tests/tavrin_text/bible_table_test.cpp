// The Bible table: its totals, the running-count and chapter invariants,
// the book map, and the rows the table is known by.
#include <gtest/gtest.h>

#include "app/smart_codes/bible_table.h"

using tavrin::BibleTable;
using tavrin::BuildBibleTable;

namespace {

// The expected totals are rebuilt here by adding up verses row by row, so a wrong verse count
// shows at its own row and at every later one. The size checks are ASSERTs because the code below
// indexes rows up to 1188 and reads kBibleBooks in step with books.
TEST(BibleTable, TotalsAndInvariants) {
    const BibleTable t = BuildBibleTable();
    ASSERT_EQ(t.rows.size(), 1189u);
    ASSERT_EQ(t.books.size(), 66u);
    EXPECT_EQ(t.bookRows.size(), 66u);
    double total = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const auto& row = t.rows[r];
        total += row.verses;
        EXPECT_EQ(row.total, total) << r;
        // r == 0 must be tested first: r is unsigned, so r - 1 would wrap there.
        const bool firstOfBook = r == 0 || t.rows[r - 1].book != row.book;
        EXPECT_EQ(row.chapter, firstOfBook ? 1 : t.rows[r - 1].chapter + 1) << r;
        EXPECT_GE(row.verses, 2) << r;
    }
    EXPECT_EQ(total, 31102);
    // Each book's map value is the number of chapters before it.
    int before = 0, ot = 0;
    // before is the row where the current book must start: 0 for Genesis, then 50 for Exodus,
    // since Genesis has 50 chapters.
    for (size_t b = 0; b < t.books.size(); ++b) {
        EXPECT_EQ(t.books[b].name, tavrin::kBibleBooks[b].name);
        EXPECT_EQ(t.books[b].firstRow, before);
        // An ASSERT, because the next line dereferences the result.
        ASSERT_NE(t.FindBook(t.books[b].name), nullptr);
        EXPECT_EQ(*t.FindBook(t.books[b].name), before);
        before += tavrin::kBibleBooks[b].chapters;
        // ot stops changing after book index 38, so it keeps the chapter count of the first 39
        // books; row 928 is therefore their last row.
        if (b < 39) ot = before;
    }
    EXPECT_EQ(ot, 929);  // Old Testament chapters
    EXPECT_EQ(t.rows[928].total, 23145);
    EXPECT_EQ(t.rows[1188].total - t.rows[928].total, 7957);
}

TEST(BibleTable, KnownRowsAndBooks) {
    const BibleTable t = BuildBibleTable();
    struct Known {
        int row;
        const char* book;
        double chapter, verses, total;
    };
    // Rows count from 0 and chapters from 1: Psalms starts at row 478, so its chapter 119 is row
    // 478 + 118 = 596.
    const Known known[] = {
        {0, "Genesis", 1, 31, 31},          {1167, "Revelation", 1, 20, 30718}, {1188, "Revelation", 22, 21, 31102},
        {596, "Psalms", 119, 176, 16075},  {928, "Malachi", 4, 6, 23145},     {929, "Matthew", 1, 25, 23170},
    };
    for (const Known& k : known) {
        const auto& row = t.rows[size_t(k.row)];
        EXPECT_EQ(row.book, k.book) << k.row;
        EXPECT_EQ(row.chapter, k.chapter) << k.row;
        EXPECT_EQ(row.verses, k.verses) << k.row;
        EXPECT_EQ(row.total, k.total) << k.row;
    }
    EXPECT_EQ(t.rows[594].verses, 2);  // Psalms 117, the only chapter under 3
    for (size_t r = 0; r < t.rows.size(); ++r) {
        if (r != 594) {
            EXPECT_GE(t.rows[r].verses, 3) << r;
        }
        EXPECT_LE(t.rows[r].verses, 176) << r;
    }
    for (auto [name, row] : {std::pair{"Genesis", 0}, {"Exodus", 50}, {"Psalms", 478}, {"Malachi", 925},
                             {"Matthew", 929}, {"Revelation", 1167}})
        EXPECT_EQ(*t.FindBook(name), row) << name;
    for (const char* one : {"Obadiah", "Philemon", "2 John", "3 John", "Jude"}) {
        // With one chapter, a book's first row is also its last, so the row after it must name
        // another book.
        const int r = *t.FindBook(one);
        EXPECT_EQ(t.rows[size_t(r)].chapter, 1) << one;
        EXPECT_NE(t.rows[size_t(r) + 1].book, one);
    }
    // Lookup takes the exact name only: spacing, case and plural all count, and a miss gives a
    // null pointer.
    for (const char* missing : {"Psalm", "1Samuel", "genesis", "GENESIS", "Song of Songs", "Revelations", ""})
        EXPECT_EQ(t.FindBook(missing), nullptr) << missing;
}

TEST(BibleTable, EveryBuildIsEqual) {
    const BibleTable a = BuildBibleTable(), b = BuildBibleTable();
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t r = 0; r < a.rows.size(); ++r) {
        EXPECT_EQ(a.rows[r].book, b.rows[r].book);
        EXPECT_EQ(a.rows[r].total, b.rows[r].total);
    }
    ASSERT_EQ(a.books.size(), b.books.size());
    for (size_t i = 0; i < a.books.size(); ++i) EXPECT_EQ(a.books[i].firstRow, b.books[i].firstRow);
}

}  // namespace
