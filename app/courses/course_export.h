#pragma once
// The export of the open account's data files as one zip archive
// (sc_zip_course): which files it takes and the name the save panel
// proposes.
//
//  X1. A file is taken when its extension (the text from its last "." on;
//      a name without "." counts as "." and the whole name) is one of
//      ".info", ".events", ".course", ".ag", ".img" and ".ics".
//  X2. The proposed name is the account's display name with its first " "
//      replaced by "_", then "_Tavrin_", the month's short name, "_" and
//      the year.
#include <string>
#include <string_view>

namespace tavrin::courses {

// X1.
bool IsExportedFile(std::string_view name);
// X2.
std::string ExportName(std::string_view displayName, std::string_view month, int year);

}  // namespace tavrin::courses
