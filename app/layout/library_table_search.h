#pragma once
// The course library table's search over its grid of all rows (the model's
// rule L4, library_table_model.h) read straight from the grid's cells: a
// text cell as it is, a number cell in the text `string` gives it, any
// other value through the runtime's text of values.
#include <string_view>
#include <vector>

class CDS_Grid;

namespace tavrin::layout {

// Per row of `grid`, whether the lowered search text occurs in one of its
// cells 0 .. shown - 1 or in cell `extra` (-1 none); cells past the grid's
// width are empty.
std::vector<bool> KeepRows(const CDS_Grid& grid, int shown, int extra, std::string_view loweredNeedle);

}  // namespace tavrin::layout
