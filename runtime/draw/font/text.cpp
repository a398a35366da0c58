/*
 * Holds the current font and alignment and turns UTF-8 text into lines that are measured or drawn.
 * SetFont resolves the font index to a font or the built-in default, and Split_TextBlock cuts the
 * decoded text into zero-ended lines inside one buffer. GR_Text_Draw and its variants pass
 * DrawLines or DrawLinesTransformed a lambda that draws one line, so alignment, line step and
 * shadow pass are worked out there. The state is global: what one caller sets holds for the next
 * until it is set again or reset.
 */
#include "runtime/draw/font/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/core/console.h"
#include "runtime/core/utf8.h"
#include "runtime/draw/font/font_draw.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/primitives.h"
#include "runtime/script/call/error.h"

namespace Graphics_Text {
int fontid = -1;
int halign = 0;
int valign = 0;
CFontKV* thefont = nullptr;
CFontKV* deffont = nullptr;
}  // namespace Graphics_Text

uint32_t g_InitialDrawColor = 0xFF000000u;

namespace {

using namespace Graphics_Text;

// Marks text without wrapping: a negative width is turned into it, and a caller passing this very
// width gets unwrapped lines too.
constexpr int kNoWrap = 10000000;
constexpr uint32_t CR = 13, LF = 10;

// The draw colour and alpha (0..1) of the back end.
uint32_t DrawColour() { return Draw_Color & 0xFFFFFFu; }
float DrawAlpha() { return float(Draw_Alpha) / 255.0f; }

// The line step and font height of a split text: sep < 0 becomes H.
int Separation(CFontKV* font, int sep) { return sep < 0 ? font->TextHeight(nullptr) : sep; }

}  // namespace

// ---- State --------------------------------------------------------------------------

void MakeDefaultFont() {
    if (!deffont) deffont = new CFontKV(Font_builtin);
}

// Checks the index again at each use, because the font may have been deleted since
// GR_Text_Set_Font accepted it. The default font then steps in, so the result is never null;
// fontid is left alone.
CFontKV* SetFont() {
    CFontKV* font = Font_Exists(fontid) ? Font_Data(fontid) : nullptr;
    if (!font) {
        MakeDefaultFont();
        font = deffont;
    }
    thefont = font;
    return font;
}

void GR_Text_Set_Font(int index) {
    if (Font_Exists(index)) {
        fontid = index;
    } else {
        MakeDefaultFont();
        fontid = -1;
    }
}

int GR_Text_Get_Font() { return fontid; }

static int Align(int a) { return a == 2 ? 2 : a == 1 ? 1 : 0; }
int GR_Text_Set_HAlign(int align) { return halign = Align(align); }
int GR_Text_Set_VAlign(int align) { return valign = Align(align); }
int GR_Text_Get_HAlign() { return halign; }
int GR_Text_Get_VAlign() { return valign; }

void GR_Text_ResetToDefault() {
    fontid = -1;
    halign = valign = 0;
    Draw_Alpha = 255;
    Draw_Color = (g_InitialDrawColor & 0xFFFFFFu) | 0xFF000000u;
}

void FINALIZE_Graphics_Text() {
    // Nulling the pointer lets MakeDefaultFont build the font again if text is used later. thefont
    // goes too, as it may point at the freed font.
    CFontKV::Free(deffont);
    deffont = nullptr;
    thefont = nullptr;
    GR_Text_ResetToDefault();
}

// ---- Splitting ------------------------------------------------------------------------

bool IsBreakableCharacter(uint32_t c) {
    return c == 0 || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x205F ||
           c == 0x3000;
}

namespace {

bool IsBreak(uint32_t c) { return c == CR || c == LF; }
bool IsPair(uint32_t c, uint32_t last) { return (c == CR && last == LF) || (c == LF && last == CR); }

// Ends the line in place by writing 0 over the character at `end`, so callers must have read that
// character already. The node points into list.buffer: growing the buffer afterwards would leave
// it dangling, and the nodes of a copied list still point into the first list's buffer.
void AddLine(TStringList& list, uint32_t* b, int start, int end) {
    b[end] = 0;
    TStringNode node;
    node.text = b + start;
    list.nodes.push_back(node);
}

}  // namespace

void Split_TextBlock(const char* text, int w, TStringList& list) {
    // Null returns before Clear, so the list keeps what it had; an empty text leaves it empty.
    if (!text) return;
    list.Clear();
    list.buffer = Font_DecodeUTF8(text);
    const int n = int(list.buffer.size()) - 1;
    if (n <= 0) return;
    uint32_t* b = list.buffer.data();
    const int d = w >= 0 ? w : kNoWrap;
    uint32_t last = b[0];
    int i = 0;
    if (d == kNoWrap) {
        while (i < n) {
            int e = i;
            while (e < n && !IsBreak(b[e])) last = b[++e];
            // AddLine has overwritten the previous break, so `last` carries it here. In "a", CR,
            // LF, "b" the first line ends at CR; at LF nothing was read and `last` is still CR, so
            // LF is skipped. With LF LF the second one gives an empty line.
            if (e == i && IsPair(b[e], last)) {
                ++i;
                continue;
            }
            last = b[e];
            AddLine(list, b, i, e);
            i = e + 1;
        }
        return;
    }
    CFontKV* font = SetFont();
    while (i < n) {
        int e = i, f = 0;
        if (d != 0 && b[e] == ' ') {
            f = font->GetShiftWithKerning(-1, ' ');
            ++e;
            while (f < d && b[e] == ' ') {
                f += font->GetShiftWithKerning(' ', ' ');
                ++e;
            }
        }
        if (e < n && f < d) {
            int prev = -1;
            while (!IsBreak(b[e])) {
                const uint32_t c = b[e];
                f += font->GetShiftWithKerning(prev, int(c));
                last = b[++e];
                if (e == n || f >= d) break;
                prev = int(c);
            }
        }
        if (IsPair(b[e], last)) {
            ++i;
            continue;
        }
        // The loop stops after the character that reaches or passes the width. One that passes it
        // is given back, while an exact fit stays.
        if (f > d) --e;
        if (IsBreak(b[e])) {
            AddLine(list, b, i, e);
            i = e + 1;
            continue;
        }
        // Not even one character fits (width 0, or a glyph wider than the width). Going on would
        // never advance i, so the split ends with the lines found so far.
        if (e == i) {
            rel_csol->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, d,
                             vmGetCallStack());
            return;
        }
        int h = -1;
        if (e == n || IsBreakableCharacter(b[e])) {
            h = e;
        } else {
            // Back up to the last break inside the line. At 10 units a character and width 45, "ab
            // cde" stops at "d" and returns to the space, giving "ab" and "cde".
            for (int k = e - 1; k >= i + 1 && h < 0; --k)
                if (IsBreakableCharacter(b[k])) h = k;
            // With no break behind, the word runs on past the width to the next one: long words
            // overflow and are not cut.
            for (int k = e; h < 0; ++k)  // the terminating 0 is breakable
                if (IsBreakableCharacter(b[k])) h = k;
        }
        // Breakable characters before h are trimmed from the line but still consumed, as the next
        // line starts after h.
        int end = h;
        while (end > i && IsBreakableCharacter(b[end - 1])) --end;
        if (h != i) AddLine(list, b, i, end);
        i = h + 1;
    }
}

// Counts the characters that fit, at least one when count is positive, so a caller cutting piece
// by piece still gets ahead in a very narrow width. With steps of 10, spacing 2 and width 30 the
// sums are 12, 24 and 36: it returns 2 and stores 24, which includes the spacing after the last
// character.
int MaxCharsToFitWidth(const uint32_t* text, int count, float width, CFontKV* font, float spacing, float* out) {
    float sum = 0.0f;
    int prev = -1;
    for (int k = 0; k < count; ++k) {
        const int c = int(text[k]);
        float step = float(font->GetShiftWithKerning(prev, c)) * font->m_scaleX;
        if (c != 0) step += spacing;
        if (sum + step > width) {
            if (k == 0) {
                if (out) *out = step;
                return 1;
            }
            if (out) *out = sum;
            return k;
        }
        sum += step;
        prev = c;
    }
    if (out) *out = sum;
    return count;
}

// ---- Measuring and drawing --------------------------------------------------------

namespace {

// The widest line of an unwrapped text, as Split_TextBlock and TextWidth
// measure it (lines end at CR and LF; the characters end at the first zero),
// read straight from the UTF-8 without building the lines.
int WidestUnwrappedLine(CFontKV* font, const char* text, float spacing) {
    int widest = 0;
    int prev = -1, total = 0;
    float f = 0.0f;
    while (*text) {
        const int c = utf8_extract_char(&text);
        if (c == 0) break;
        if (IsBreak(uint32_t(c))) {
            widest = std::max(widest, Font_Trunc(f));
            prev = -1, total = 0, f = 0.0f;
            continue;
        }
        // f is the width up to this character, total the same with spacing added for the next. Two
        // characters of 10 with spacing 2 give f = 10, total = 12, then f = 22, so spacing after
        // the last one is not counted.
        f = float(font->GetShiftWithKerning(prev, c)) * font->m_scaleX + float(total);
        total = Font_Trunc(float(Font_Trunc(f)) + spacing);
        prev = c;
    }
    return std::max(widest, Font_Trunc(f));
}

}  // namespace

int GR_Text_Width(const char* text, int, int w, float spacing) {
    CFontKV* font = SetFont();
    if (!text) return 0;
    if (w < 0 || w == kNoWrap) return WidestUnwrappedLine(font, text, spacing);
    TStringList list;
    Split_TextBlock(text, w, list);
    int widest = 0;
    for (const TStringNode& line : list.nodes) widest = std::max(widest, font->TextWidth(line.text, spacing));
    return widest;
}

int GR_Text_Height(const char* text, int sep, int w) {
    CFontKV* font = SetFont();
    TStringList list;
    Split_TextBlock(text, w, list);
    if (list.Count() == 0) return 0;
    const int h = font->TextHeight(nullptr);
    // Steps lie between lines and the last line adds its own height: 3 lines with sep 20 and
    // height 16 give 56.
    return Separation(font, sep) * (list.Count() - 1) + h;
}

namespace {

// The shadow pass (when the font asks for one), then the normal pass, each
// bracketed by the SDF state when the font is SDF.
template <class F>
void Passes(CFontKV* font, F pass) {
    const bool shadow = Font_Should_Render_Drop_Shadow(font, nullptr);
    // Pass 0 is the shadow and pass 1 the text, so the text lands on top; without a shadow the
    // loop starts at 1.
    for (int p = shadow ? 0 : 1; p < 2; ++p) {
        if (font->m_sdfEnabled) Font_Start_Rendering_SDF(font, p == 0, nullptr);
        pass(p == 0);
        if (font->m_sdfEnabled) Font_End_Rendering_SDF();
    }
}

// Axis-aligned lines: `up` is how far the block moves up for the valign,
// `draw` draws one line at its pen.
template <class D>
void DrawLines(float x, float y, const char* text, int sep, int w, bool colourForm, D draw) {
    CFontKV* font = SetFont();
    TStringList list;
    Split_TextBlock(text, w, list);
    const int n = list.Count();
    const int h = font->TextHeight(nullptr);
    sep = Separation(font, sep);
    // The two forms shift by different amounts. For 3 lines with sep 20 and height 16, the plain
    // form moves up 8 + 20 = 28 for middle and 16 + 40 = 56 for bottom; the colour form counts a
    // full step per line and moves 30 and 60.
    if (!colourForm) {
        if (valign == 1)
            y = y - float(h / 2) - float(((n - 1) * sep) / 2);
        else if (valign == 2)
            y = y - float(h) - float((n - 1) * sep);
    } else {
        if (valign == 1)
            y -= float((n * sep) / 2);
        else if (valign == 2)
            y -= float(n * sep);
    }
    Passes(font, [&](bool shadow) {
        float px = x, py = y;
        if (shadow) {
            px += font->m_effects.dropShadowOffsetX;
            py += font->m_effects.dropShadowOffsetY;
        }
        for (const TStringNode& line : list.nodes) {
            if (line.text[0] != 0) {
                int dx = 0;
                if (halign == 1)
                    dx = -(font->TextWidth(line.text, 0.0f) / 2);
                else if (halign == 2)
                    dx = -font->TextWidth(line.text, 0.0f);
                draw(font, px + float(dx), py, line.text);
            }
            py += float(sep);
        }
    });
}

template <class D>
void DrawLinesTransformed(float x, float y, const char* text, int sep, int w, float xs, float ys, float angle, D draw) {
    CFontKV* font = SetFont();
    TStringList list;
    Split_TextBlock(text, w, list);
    const int n = list.Count();
    const float radians = angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    sep = Separation(font, sep);
    // The step between lines turns with the text: at angle 0 it is (0, sep * ys), at 90 degrees
    // (sep * ys, 0), so the lines then follow each other to the right.
    const float dx = float(sep) * ys * s, dy = float(sep) * ys * c;
    if (valign == 1) {
        x -= float(n) * dx / 2.0f;
        y -= float(n) * dy / 2.0f;
    } else if (valign == 2) {
        x -= float(n) * dx;
        y -= float(n) * dy;
    }
    const float X = font->m_scaleX * xs, Y = ys * font->m_scaleY;
    Passes(font, [&](bool shadow) {
        float px = x, py = y;
        if (shadow) {
            // The shadow offset is scaled and turned like the text, so the shadow keeps its place
            // relative to the glyphs.
            const float ox = font->m_effects.dropShadowOffsetX * X, oy = font->m_effects.dropShadowOffsetY * Y;
            px += ox * c + oy * s;
            py += -ox * s + oy * c;
        }
        for (const TStringNode& line : list.nodes) {
            float ox = 0.0f;
            if (halign == 1)
                ox = float(font->TextWidth(line.text, 0.0f)) * xs * -0.5f;
            else if (halign == 2)
                ox = -float(font->TextWidth(line.text, 0.0f)) * xs;
            // The alignment offset runs along the turned baseline, whose direction is (c, -s) as y
            // grows downwards.
            draw(font, px + c * ox, py - s * ox, line.text, X, Y);
            px += dx;
            py += dy;
        }
    });
}

}  // namespace

void GR_Text_Draw(float x, float y, const char* text, int sep, int w) {
    const uint32_t colour = DrawColour();
    const float alpha = DrawAlpha();
    DrawLines(x, y, text, sep, w, false, [&](CFontKV* font, float lx, float ly, const uint32_t* line) {
        font->Draw_String(lx, ly, line, colour, alpha);
    });
}

void GR_Text_Draw_Color(float x, float y, const char* text, int sep, int w, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha) {
    DrawLines(x, y, text, sep, w, true, [&](CFontKV* font, float lx, float ly, const uint32_t* line) {
        font->Draw_String_Color(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_Draw_Transformed(float x, float y, const char* text, int sep, int w, float xs, float ys, float angle) {
    const uint32_t colour = DrawColour();
    const float alpha = DrawAlpha();
    DrawLinesTransformed(x, y, text, sep, w, xs, ys, angle,
                         [&](CFontKV* font, float lx, float ly, const uint32_t* line, float X, float Y) {
                             font->Draw_String_Transformed(lx, ly, line, X, Y, angle, colour, alpha);
                         });
}

void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int sep, int w, float xs, float ys, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawLinesTransformed(x, y, text, sep, w, xs, ys, angle,
                         [&](CFontKV* font, float lx, float ly, const uint32_t* line, float X, float Y) {
                             font->Draw_String_Transformed_Color(lx, ly, line, X, Y, angle, c1, c2, c3, c4, alpha);
                         });
}
