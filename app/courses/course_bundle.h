#pragma once
// The course bundle the course library sends for a preview, from its text to
// the preview's rows. A bundle is the text of a course file, optionally
// followed by kNextFile and the text of the course's generator file.
//
//  B1. The text splits at every kNextFile into parts; part 0 is read as a
//      course file (data_file.h F3: reading never fails; a part 0 that is no
//      JSON at all is marked, and gives neither rows nor settings). Exactly
//      two parts give the generator text, part 1 as it is; any other number
//      none.
//  B2. "content" is the course's table (F5). Rows are looked up under "0",
//      "1", ... while k is below the table's number of keys. A row that is
//      missing, no list, shorter than 9 values, or with a value of the wrong
//      kind (values 0 and 1 texts; 2, 3 and 4 numbers or texts; value 10,
//      when read, a text) is left out and counted; the rows after it close
//      up.
//  B3. A preview row has 11 items taken by the row's length: 9 values give
//      items 0-6 and 8, item 7 being 0 and item 9 missing; 10 values items
//      0-9; any other length items 0-10. Item 10 is the row's task text, or
//      missing (the empty list's text, filled in by the caller) for rows of
//      9 and 10 values. Items 0, 1 and 8 are unescaped (server_text.h E2)
//      when they are texts; items 5-9 are cells (account_files.h A1).
//  B4. "settings" is a group whose "main" list gives the name and the
//      description (texts, unescaped) and the first and last days
//      (numbers) by position; a value of the wrong kind is missing. A
//      bundle without the group, or a group without "main", has no settings.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/account_files.h"

namespace tavrin::courses {

inline constexpr std::string_view kNextFile = "QwErTy[NEXT_FILE]";

// B3: items 0-10 of one preview row.
using PreviewRow = std::array<Cell, 11>;

struct BundleSettings {
    std::optional<std::string> name, description;
    std::optional<double> start, end;
};

struct CourseBundle {
    // B1: part 0 was JSON (of any kind).
    bool json = false;
    // B2: nullopt when the course file has no "content" table.
    std::optional<std::vector<PreviewRow>> rows;
    size_t leftOut = 0;
    // B4.
    std::optional<BundleSettings> settings;
    // B1.
    std::optional<std::string> generator;
};

CourseBundle ReadCourseBundle(std::string_view text);

}  // namespace tavrin::courses
