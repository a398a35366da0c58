#pragma once
// The published lists of the course library table, apart from drawing: the
// server's reply read into rows, and the search that keeps rows.
//
//  L1. A reply is a JSON object whose value under its first key (the key
//      the caller names: the one the decoded map yields first) is an array
//      of objects. A reply of any other shape (not JSON, not an object, no
//      such key, a value that is no array, an entry that is no object)
//      gives no rows at all.
//  L2. Course rows have 6 cells: 0 the unescaped "course_name", 1
//      "downloads", 2 the part of "user" before its first "@" ("" without
//      one), 3 "course_id", 4 "user", 5 the unescaped "course_description".
//      Calendar rows have 3: "name", "tags", "file", as they are.
//  L3. A cell is a text when the member is a JSON string, a number when it
//      is a number or a boolean (1, 0, as json_decode gives them), and the
//      empty text when the member is missing or of any other kind. Only
//      texts are unescaped (server_text.h E2).
//  L4. Search: a row is kept when the search text occurs in one of its
//      first `shown` cells or in the extra cell (-1 none), compared with
//      ASCII letters lowered on both sides (string_lower); a number cell is
//      compared in the text `string` gives it (conversion.h RealText). The
//      empty search text is in every cell.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::layout {

enum class PublishedList { kCourses, kCalendars };

using LibraryCell = std::variant<std::string, double>;
using LibraryRow = std::vector<LibraryCell>;

// The room the "Uploader" column keeps for a name: a text of 21 characters,
// a first name, a space, a last name and three digits, measured in the
// drawing font.
inline constexpr std::string_view kUploaderSample = "Sophie Fairweather123";

// The number of cells of a row of the list (L2).
int LibraryColumns(PublishedList kind);

// The first key of the reply's object in the order json-c reads it ("" when
// the reply is no JSON object or has no key): the key a decoded map yields
// first when the reply has one key.
std::string FirstReplyKey(std::string_view reply);

// L1-L3.
std::vector<LibraryRow> ReadPublishedList(std::string_view reply, PublishedList kind, std::string_view firstKey);

// L4 on one row: `cell(i)` is cell i's text (already in `string` form).
// `needle` is the search text lowered (LowerAscii).
std::string LowerAscii(std::string_view text);
bool ContainsLowered(std::string_view haystack, std::string_view loweredNeedle);

}  // namespace tavrin::layout
