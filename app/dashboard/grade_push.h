#pragma once
// A mark sent from the Assignments tab to a student: the target a row's
// controls name, and the student's course file with the mark put in.
//
//  G1. The target is the file "<id>.course" in the folder of the student's
//      user name: the course file is the user name, the separator and that
//      file name, both plain names (safe_path.h S1). Any other target is
//      refused and nothing is written or sent.
//  G2. The mark is -1 (none) or a percentage: a number above 100 is 100,
//      one below 0 is -1; a value that is no finite number is refused.
//  G3. The mark goes to value 9 of the item's row ("content" under the
//      decimal text of the item index); a row stored in the oldest layout (9
//      values, grade last) gets it at value 8. The file's "sync_time" gets
//      the new stamp; everything else keeps its value, finite reals written
//      in the files' form (data_file.h F1) whatever their text. A text that
//      is no JSON object, or holds no such row, gives nothing.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::dashboard {

// G1: the course file's name within the student's folder, or nothing.
std::optional<std::string> PushTarget(std::string_view courseFile, std::string_view user, std::string_view slash);

// G2.
std::optional<double> PushedGrade(double grade);

// G3.
std::optional<std::string> CourseTextWithGrade(std::string_view text, long item, double grade, double stamp);

}  // namespace tavrin::dashboard
