#pragma once
// A course file as the Schedule tab reads it: its "settings" and the name
// of "main", and only the rows of the shown day (column 11 that day), each
// as its columns 0-13 stand, the start and end minutes numbers or missing,
// whatever the kinds of its other values. Rows of other days are passed
// over before they are converted.
#include <string>
#include <string_view>
#include <vector>

#include "app/records/account_files.h"

namespace tavrin::dashboard {

struct CourseDay {
    bool isObject = false, hasSettings = false, hasContent = false;
    std::string name;  // the text of "main" element 0, else ""
    std::vector<tavrin::Row> rows;
};

// The rows are those of StoredCourseItems whose column 11 is `day`, cut or
// filled to 14 columns; the content is read only when the file has
// "settings".
CourseDay ReadCourseDay(std::string_view text, double day);

}  // namespace tavrin::dashboard
