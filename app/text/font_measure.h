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
    // Whole-pixel advances when the font is not scaled and holds no line
    // break (a break restarts the line).
    bool Additive() const override { return additive_; }
    int Advance(int prev, char32_t c) override;

private:
    CFontKV* font_ = nullptr;  // none: each width is a string_width of the pen's text
    bool additive_ = false;
};

}  // namespace tavrin::text
