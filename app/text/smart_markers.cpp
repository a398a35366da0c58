/*
 * Builds and numbers the markers, keeps the caret out of them, and swaps the valid codes of a text
 * for markers through the two callbacks it is given.
 */
#include "app/text/smart_markers.h"

#include <algorithm>

namespace tavrin::text {

std::string MarkerFor(int64_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return " SmCoDe[" + digits + "] ";
}

int64_t FreeMarkerNumber(int64_t count, const std::vector<std::string>& titles) {
    int64_t n = std::max<int64_t>(count, 1);
    while (std::find(titles.begin(), titles.end(), MarkerFor(n)) != titles.end()) ++n;
    return n;
}

std::optional<int64_t> SkipInMarker(int64_t offset, int64_t start, int64_t length) {
    if (offset < start || offset > start + length - 1) return std::nullopt;
    // With start 10 and length 13 the limit is 15.5, so offset 15 goes to 10 and offset 16 to 23,
    // just past the marker.
    return double(offset) < double(start) - 1 + double(length) / 2 ? start : start + length;
}

std::string ConvertCodes(std::string text, const std::function<bool(std::string_view)>& valid,
                         const std::function<std::string(std::string_view)>& make) {
    constexpr size_t npos = std::string::npos;
    size_t p = text.find('<');
    while (p != npos) {
        const size_t q = text.find('>', p), r = text.find('<', p);
        if (q == npos || r == npos || q < r) break;
        const std::string candidate = text.substr(r, q - r + 1);
        if (valid(candidate)) {
            const std::string marker = make(candidate);
            const size_t at = text.find(candidate);
            text.replace(at, candidate.size(), marker);
        }
        // Moves on by one character only, so in "a < b <loop,1>" a refused "< b <loop,1>" still
        // leaves "<loop,1>" to be tried.
        p = text.find('<', p + 1);
    }
    return text;
}

}  // namespace tavrin::text
