#pragma once
// Sequence labels: one step of a numbered sequence written as a number,
// lower- or upper-case letters, or lower- or upper-case roman numerals.
#include <string>
#include <string_view>

namespace tavrin {

// The label of `value` in `style`, compared exactly: "n" the number as
// `string` writes it; "a" / "A" letters (1 a ... 26 z, 27 ba ... 676 zz, two
// characters at most, the first running past z from 677 on); "i" / "I"
// roman numerals (standard from 1 to 3999, "?" for the thousands from 4000
// on, nothing for zero, negatives and non-whole units); any other style,
// the empty one included, the empty text. Every number gives a label.
std::string SequenceLabel(std::string_view style, double value);
// The same, appended to `out`.
void AppendSequenceLabel(std::string& out, std::string_view style, double value);

}  // namespace tavrin
