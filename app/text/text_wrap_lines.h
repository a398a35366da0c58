#pragma once
// The wrap that sc_text_multiline runs, for code that also needs its rows:
// include after app/code.h.
#include <string_view>

#include "app/code.h"
#include "app/text/text_layout.h"

namespace tavrin::text {

// `text` wrapped to `width` in the current draw font; the rows and their
// link pieces written into self's `line` and `line_links`, and returned.
Wrapped WrapIntoLines(CInstance* self, std::u32string_view text, double width, bool showLabels);

}  // namespace tavrin::text
