// Checked save-area paths (safe_path.h S1, S2).
#include "app/start/safe_path.h"

namespace tavrin {

// Splitting a whole path and joining separate parts both rely on one per-part test, and the first
// refused part ends either.
bool IsSafePathPart(std::string_view part) {
    if (part.empty() || part.front() == '.') return false;
    // The explicit length 3 keeps the NUL in the searched set.
    return part.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsSafePath(std::string_view path, std::string_view slash) {
    if (slash.empty()) return IsSafePathPart(path);
    for (;;) {
        const size_t end = path.find(slash);
        if (!IsSafePathPart(path.substr(0, end))) return false;
        if (end == std::string_view::npos) return true;
        // "a/" leaves an empty rest, which the next pass refuses.
        path.remove_prefix(end + slash.size());
    }
}

std::optional<std::string> CheckedPath(std::span<const std::string_view> parts, std::string_view slash) {
    if (parts.empty()) return std::nullopt;
    std::string path;
    for (const std::string_view part : parts) {
        if (!IsSafePathPart(part)) return std::nullopt;
        // Accepted parts are never empty, so only the first skips the separator.
        if (!path.empty()) path += slash;
        path += part;
    }
    return path;
}

}  // namespace tavrin
