// Reference texts of readings: every form of both tables, case-sensitive
// books, reversed ranges, and the number that cannot be joined.
#include <gtest/gtest.h>

#include <string_view>

#include "app/smart_codes/bible_reference.h"

using tavrin::BibleReference;
using tavrin::BibleRefPiece;

namespace {

BibleRefPiece T(const char* text) { return std::string_view(text); }

TEST(BibleReference, WholeChapters) {
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), -1.0, T("Genesis"), T("1"), -1.0), "Genesis 1");
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), -1.0, T("Genesis"), T("3"), -1.0), "Genesis 1-3");
    EXPECT_EQ(BibleReference(T("Genesis"), T("50"), -1.0, T("Exodus"), T("2"), -1.0), "Genesis 50 to Exodus 2");
    EXPECT_EQ(BibleReference(T("Genesis"), T("2"), -1.0, T("Genesis"), T("1"), -1.0), "Genesis 2-1");
    // The text "-1" counts as -1, and the last verse is never read.
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), T("-1"), T("Genesis"), T("1"), T("9")), "Genesis 1");
}

TEST(BibleReference, Verses) {
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), T("1"), T("Genesis"), T("1"), T("1")), "Genesis 1:1");
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), T("1"), T("Genesis"), T("1"), T("10")), "Genesis 1:1-10");
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), T("31"), T("Genesis"), T("2"), T("9")), "Genesis 1:31-2:9");
    EXPECT_EQ(BibleReference(T("Revelation"), T("22"), T("16"), T("Genesis"), T("1"), T("9")),
              "Revelation 22:16 to Genesis 1:9");
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), T("9"), T("Genesis"), T("1"), T("3")), "Genesis 1:9-3");
    // Books differing in case are different books.
    EXPECT_EQ(BibleReference(T("genesis"), T("1"), T("1"), T("Genesis"), T("1"), T("1")),
              "genesis 1:1 to Genesis 1:1");
    EXPECT_EQ(BibleReference(T("genesis"), T("1"), -1.0, T("Genesis"), T("1"), -1.0), "genesis 1 to Genesis 1");
}

TEST(BibleReference, ANumberThatIsWrittenFails) {
    EXPECT_EQ(BibleReference(T("Genesis"), 1.0, -1.0, T("Genesis"), 1.0, -1.0), std::nullopt);
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), 5.0, T("Genesis"), T("1"), T("6")), std::nullopt);
    // Pieces the form does not write may be numbers.
    EXPECT_EQ(BibleReference(T("Genesis"), T("1"), -1.0, T("Genesis"), T("1"), 7.0), "Genesis 1");
}

}  // namespace
