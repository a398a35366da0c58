/*
 * Advances a pen one character at a time, so a width can be read at any point without measuring
 * the text again from its start. The constructor takes the current draw font; with none, Add only
 * collects characters and Width measures them whole.
 */
#include "app/text/font_measure.h"

#include <algorithm>

#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"

namespace tavrin::text {

FontMeasure::FontMeasure() {
    const int index = GR_Text_Get_Font();
    if (Font_Exists(index)) font_ = Font_Data(index);
    additive_ = font_ && font_->m_scaleX == 1.0f;
}

int FontMeasure::Advance(int prev, char32_t c) { return font_->GetShiftWithKerning(prev, int(c)); }

void FontMeasure::Add(Pen& pen, char32_t c) {
    if (!font_) {
        pen.text += c;
        return;
    }
    if (c == U'\r' || c == U'\n') {
        pen.widest = std::max(pen.widest, Font_Trunc(pen.f));
        pen.prev = -1, pen.total = 0, pen.f = 0.0f;
        return;
    }
    // At scale 1.5, an advance of 7 after a total of 10 gives f 20.5 and a new total of 20.
    pen.f = float(font_->GetShiftWithKerning(pen.prev, int(c))) * font_->m_scaleX + float(pen.total);
    pen.total = Font_Trunc(float(Font_Trunc(pen.f)));
    pen.prev = int(c);
}

int FontMeasure::Width(const Pen& pen) const {
    if (!font_) return GR_Text_Width(ToUtf8(pen.text).c_str(), -1, -1, 0.0f);
    return std::max(pen.widest, Font_Trunc(pen.f));
}

}  // namespace tavrin::text
