#pragma once
// The width of a chore's option buttons in a row that has to fit the
// editor's box (the time of day: "Before School", "After School", "Custom";
// the repetition: "Daily", "Monthly").
//
//  O1. A button is as wide as its label in the button font plus a padding,
//      two rows (2 x event_height_max) when made. Neighbours share
//      `overlap` border pixels (1 for the time of day, 0 for the
//      repetition), whatever their widths.
//  O2. A row that runs past the room it has (from its left edge to the
//      box's right edge less 5) gives every button of it the same smaller
//      padding, the largest with which the row fits, but never less than
//      kLeastPadding: a label is cut only when even that does not fit. A
//      row that fits keeps its buttons as they were made.
#include <vector>

namespace tavrin::course_editor {

inline constexpr double kLeastPadding = 4;

// O2: the buttons' widths for labels `labels` wide, made with `padding`.
std::vector<double> OptionRowWidths(const std::vector<double>& labels, double padding, double overlap, double room);

}  // namespace tavrin::course_editor
