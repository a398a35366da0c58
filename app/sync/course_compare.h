#pragma once
// Two course files compared, for a teacher's list of the students who have
// a copy of a course.
//
//  C1. The files are compared list by list, the stamp left out: "main" is
//      the category "settings", "share" "sharing", "content" "assignments";
//      any other key is its own category. A key in one file only differs.
//  C2. Equal files give "". Differing ones give "Differences were found in
//      the following categories:" and the categories, each after a blank,
//      joined by ",", in the order above, then the others by name.
//  C3. A text that is not a JSON object gives "Differences are unknown:".
//  C4. Values are equal as JSON values of the same type; a NaN equals a
//      NaN, so a file is always the same as itself.
#include <string>
#include <string_view>

namespace tavrin::sync {

std::string CourseDifferences(std::string_view a, std::string_view b);

}  // namespace tavrin::sync
