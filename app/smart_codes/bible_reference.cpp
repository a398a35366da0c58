/*
 * Writes the shortest reference that still names both ends of a reading. BibleReference compares
 * the ends from book to chapter to verse with PiecesEqual, leaves out what they share, and hands
 * the chosen pieces to Join.
 */
#include "app/smart_codes/bible_reference.h"

#include <initializer_list>

#include "app/script_numbers.h"

namespace tavrin {

namespace {

// Script equality of two pieces, without error reports.
bool PiecesEqual(const BibleRefPiece& a, const BibleRefPiece& b) {
    const auto* ta = std::get_if<std::string_view>(&a);
    const auto* tb = std::get_if<std::string_view>(&b);
    if (ta && tb) return *ta == *tb;
    if (!ta && !tb) return NumberEquals(std::get<double>(a), std::get<double>(b));
    // One piece is a text and the other a number here, in either order.
    const std::string_view text = ta ? *ta : *tb;
    const double number = std::get<double>(ta ? b : a);
    // A text that starts with a digit reads as no negative number (the
    // verse texts met against -1).
    if (!text.empty() && text[0] >= '0' && text[0] <= '9' && NumberLess(number, 0)) return false;
    const std::optional<double> read = TextToNumber(std::string(text));
    // A text that does not read as a number equals no number.
    return read && NumberEquals(*read, number);
}

// The pieces joined, or nothing when one is a number.
std::optional<std::string> Join(std::initializer_list<BibleRefPiece> pieces) {
    std::string out;
    for (const BibleRefPiece& piece : pieces) {
        const auto* text = std::get_if<std::string_view>(&piece);
        // One number among the pieces drops the whole text, including the part already joined.
        if (!text) return std::nullopt;
        out.append(*text);
    }
    return out;
}

}  // namespace

std::optional<std::string> BibleReference(BibleRefPiece firstBook, BibleRefPiece firstChapter,
                                          BibleRefPiece firstVerse, BibleRefPiece lastBook,
                                          BibleRefPiece lastChapter, BibleRefPiece lastVerse) {
    using T = std::string_view;
    const bool sameBook = PiecesEqual(firstBook, lastBook);
    // This test comes first because the forms below it write the verses.
    if (PiecesEqual(firstVerse, -1.0)) {
        // None of the three whole-chapter forms writes a verse, so a numeric -1 there does not
        // make Join fail. The reading lists pass -1.0 this way and dereference the result
        // unchecked.
        if (!sameBook) return Join({firstBook, T(" "), firstChapter, T(" to "), lastBook, T(" "), lastChapter});
        if (PiecesEqual(firstChapter, lastChapter)) return Join({firstBook, T(" "), firstChapter});
        return Join({firstBook, T(" "), firstChapter, T("-"), lastChapter});
    }
    if (!sameBook)
        return Join({firstBook, T(" "), firstChapter, T(":"), firstVerse, T(" to "), lastBook, T(" "), lastChapter,
                     T(":"), lastVerse});
    // The book is shared from here on and written once: chapter 1 verse 31 to chapter 2 verse 9 of
    // Genesis gives "Genesis 1:31-2:9".
    if (!PiecesEqual(firstChapter, lastChapter))
        return Join({firstBook, T(" "), firstChapter, T(":"), firstVerse, T("-"), lastChapter, T(":"), lastVerse});
    if (PiecesEqual(firstVerse, lastVerse)) return Join({firstBook, T(" "), firstChapter, T(":"), firstVerse});
    return Join({firstBook, T(" "), firstChapter, T(":"), firstVerse, T("-"), lastVerse});
}

}  // namespace tavrin
