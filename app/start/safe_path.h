#pragma once
// The one way to build a save-area path from names that come from users or
// from files (user names, ids, names read from a list): each part must be a
// plain name, so that such a name can never climb out of its folder, reach
// another account's files or name a hidden file.
//
//  S1. A part is refused when it is empty, starts with ".", or holds "/",
//      "\" or a NUL byte. Any other bytes pass (names are UTF-8 as typed).
//  S2. A path is its parts joined by the separator, or nothing when any part
//      is refused; callers then act as on a file that does not exist (a
//      read finds nothing, an existence test is false, a write is skipped).
//  S3. A whole path read from a file (the file index) is taken only when
//      every part between its separators passes S1.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// S1.
bool IsSafePathPart(std::string_view part);
// S2. slash is the global `slash` ("/").
std::optional<std::string> CheckedPath(std::span<const std::string_view> parts, std::string_view slash = "/");
// S3.
bool IsSafePath(std::string_view path, std::string_view slash = "/");
inline std::optional<std::string> CheckedPath(std::initializer_list<std::string_view> parts,
                                              std::string_view slash = "/") {
    return CheckedPath(std::span<const std::string_view>(parts.begin(), parts.size()), slash);
}

}  // namespace tavrin
