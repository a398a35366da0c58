#pragma once
// The markers that stand for smart-text codes in an edited text:
// " SmCoDe[" + the object's number, zero-padded to three digits, + "] ",
// their numbering, the caret rule around them and the scan that turns the
// codes of a stored text into markers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::text {

std::string MarkerFor(int64_t number);

// The number of a new smart-text object: the count of objects once it
// exists, or, when an existing object already has that number's marker,
// the next number no existing object has.
int64_t FreeMarkerNumber(int64_t count, const std::vector<std::string>& titles);

// For a marker of `length` characters starting at offset `start`: the
// nearer edge when `offset` lies inside it, else nothing.
std::optional<int64_t> SkipInMarker(int64_t offset, int64_t start, int64_t length);

// The stored text with every valid code ("<" ... ">") replaced, in text
// order, by the marker `make` returns for it; an invalid candidate stays and
// the scan goes on from the next "<", also one inside it.
std::string ConvertCodes(std::string text, const std::function<bool(std::string_view)>& valid,
                         const std::function<std::string(std::string_view)>& make);

}  // namespace tavrin::text
