#pragma once
// The Bible table: one row per chapter of the 66 books (1,189 rows, 31,102
// verses), in book order and, within a book, in chapter order.
//
// Invariants of a built table (BuildBibleTable):
//  B1. rows[r].chapter runs 1, 2, 3 ... without gaps within each book.
//  B2. rows[0].total == rows[0].verses; rows[r].total == rows[r - 1].total +
//      rows[r].verses. So total - verses is the number of verses before the
//      chapter, and verse v of row r is verse total - verses + v of the Bible.
//  B3. books holds one entry per book, in book order, with the row of its
//      chapter 1 (= the chapters of all books before it); the row of chapter
//      c of book b is FindBook(b) + c - 1. Names match exactly (case-sensitive).
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrin {

// ---------------------------------------------------------------------------
// Constants (bible_data.cpp)
// ---------------------------------------------------------------------------

constexpr int kBibleBookCount = 66;
constexpr int kBibleChapterCount = 1189;
constexpr int kBibleVerseCount = 31102;

struct BibleBook {
    std::string_view name;  // as stored: "1 Samuel", "Psalms", "Song of Solomon"
    int chapters;
};
extern const BibleBook kBibleBooks[kBibleBookCount];
// The verse count of every chapter, book after book.
extern const uint8_t kBibleChapterVerses[kBibleChapterCount];

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

// One chapter; numbers are reals as the script tables hold them.
struct BibleRow {
    std::string_view book;
    double chapter;  // within the book, from 1
    double verses;   // in this chapter
    double total;    // running count: this chapter's verses and all before (B2)
};

struct BibleBookEntry {
    std::string_view name;
    int firstRow;  // the row of chapter 1 (B3)
};

struct BibleTable {
    std::vector<BibleRow> rows;         // kBibleChapterCount rows
    std::vector<BibleBookEntry> books;  // in the order the map entries were added (B3)
    std::unordered_map<std::string_view, int> bookRows;

    // The row of chapter 1 of the book named exactly `name`, or null.
    const int* FindBook(std::string_view name) const {
        auto it = bookRows.find(name);
        return it == bookRows.end() ? nullptr : &it->second;
    }
};

// A newly built table: the rows from the constants in order, then the book
// map from one walk over the rows, each book entered at the first row whose
// name differs from the row before it. Every build gives equal contents.
BibleTable BuildBibleTable();

}  // namespace tavrin
