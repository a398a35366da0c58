#pragma once
// Widths in the draw font that is current, character by character, exactly
// as string_width measures a whole text: each character's advance with its
// kerning after the one before, truncated to whole pixels as it goes; a line
// break starts a new line and the widest line counts.
#include "app/text/text_layout.h"

class CFontKV;

namespace tavrin::text {

class FontMeasure final : public Measure {
public:
    FontMeasure();
    using Measure::Width;
    void Add(Pen& pen, char32_t c) override;
    int Width(const Pen& pen) const override;

private:
    CFontKV* font_ = nullptr;  // none: each width is a string_width of the pen's text
};

}  // namespace tavrin::text
