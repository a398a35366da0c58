#pragma once
// Reference texts of Bible readings: "Genesis 1", "Genesis 1-3",
// "Genesis 50 to Exodus 2", "Genesis 1:1", "Genesis 1:1-10",
// "Genesis 1:31-2:9", "Revelation 22:16 to Genesis 1:9".
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

// A piece of a reference as the script passes it: a text, or a number (the
// number -1 stands for the verses of a reading of whole chapters).
using BibleRefPiece = std::variant<std::string_view, double>;

// The reference of the reading from (first book, chapter, verse) to (last
// book, chapter, verse), written as given: neither ordered nor checked.
// A first verse equal to -1 (the number, or a text that reads as it) makes
// a run of whole chapters and the last verse is not read. Pieces are equal
// as script values: texts byte for byte, numbers within the epsilon, a text
// and a number as numbers. Nothing (the error "unable to add a number to
// string") when a piece that the chosen form writes is a number.
std::optional<std::string> BibleReference(BibleRefPiece firstBook, BibleRefPiece firstChapter,
                                          BibleRefPiece firstVerse, BibleRefPiece lastBook,
                                          BibleRefPiece lastChapter, BibleRefPiece lastVerse);

// The error text of a reference that would join a number.
inline constexpr std::string_view kAddNumberToStringError = "unable to add a number to string";

}  // namespace tavrin
