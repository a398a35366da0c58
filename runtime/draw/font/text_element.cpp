/*
 * Lays out text in a frame and draws the result. Split_TextBlock_IDEstyle cuts the text into
 * paragraphs, collects their lines in a Layout whose y moves down as lines are added, then aligns
 * them and copies them into the caller's list. GR_StringList_Draw_IDEstyle draws such a list with
 * the font current at that moment, so the same font must be set for both steps. The measuring
 * functions run the same split on a temporary list and report its size.
 */
#include "runtime/draw/font/text_element.h"

#include <algorithm>

#include "runtime/draw/font/font_draw.h"
#include "runtime/gfx/primitives.h"

namespace {

using Chars = std::vector<uint32_t>;

// A line before it goes into the list's buffer.
struct PendingLine {
    Chars text;
    TStringNode node;
};

// y is where the next line goes and maxW the widest line so far. L is the font's line height; cs,
// ls and ps are the character, line and paragraph spacing. With L 20, ls 4 and ps 10 a line is
// followed by a step of 24, the last of a paragraph by 34.
struct Layout {
    CFontKV* font;
    float cs, L, ls, ps;
    float y = 0.0f, maxW = 0.0f;
    std::vector<PendingLine> lines;

    void Add(Chars text, float width, int words, bool last, float step) {
        PendingLine line{std::move(text), TStringNode{}};
        line.node.y = y;
        line.node.width = width;
        line.node.wordCount = words;
        line.node.lastOfParagraph = last;
        lines.push_back(std::move(line));
        maxW = std::max(maxW, width);
        y += step;
    }
    float WidthN(const Chars& t) const {
        Chars z = t;
        z.push_back(0);
        return font->TextWidthN(z.data(), int(t.size()), cs);
    }
};

// Words joined by single spaces.
Chars Join(const std::vector<Chars>& words) {
    Chars out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out.push_back(' ');
        out.insert(out.end(), words[i].begin(), words[i].end());
    }
    return out;
}

// Fills lines greedily, word by word. With a space of 5, no character spacing and W = 100, words
// of 40, 50 and 30 give a line of 95 and one of 30. Runs of spaces shrink to one, as Join puts
// single spaces back.
void WrapParagraph(Layout& lay, const Chars& par, float W, int mode) {
    CFontKV* f = lay.font;
    const float S = float(f->GetShift(' ')), sx = f->m_scaleX;
    std::vector<Chars> words;
    for (size_t i = 0; i < par.size();) {
        if (par[i] == ' ') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < par.size() && par[j] != ' ') ++j;
        words.emplace_back(par.begin() + long(i), par.begin() + long(j));
        i = j;
    }
    // A blank paragraph makes no line but still takes up its height.
    if (words.empty()) {
        lay.y += lay.L + lay.ls + lay.ps;
        return;
    }
    std::vector<Chars> line;
    float I = 0.0f;
    bool finished = false;  // the paragraph's last line so far was ended by a word that did not fit
    auto endLine = [&]() {
        lay.Add(Join(line), I, int(line.size()), false, lay.L + lay.ls);
        line.clear();
        I = 0.0f;
    };
    for (Chars word : words) {
        float O = lay.WidthN(word);
        const bool has = !line.empty();
        if (I + O + (has ? S * sx : 0.0f) <= W) {
            I += O + (has ? S * sx + lay.cs : 0.0f);
            line.push_back(std::move(word));
            finished = false;
            continue;
        }
        // Word breaking: the open line is ended, then pieces are cut off until the rest fits, and
        // that rest opens a line the next words can join. With W = 25 and steps of 10, five
        // characters become pieces of 2 and 2 and a rest of 1.
        if (mode == 1 && O > W) {
            if (has) endLine();
            for (;;) {
                // A piece of whole characters whose truncated sum stays within W (at least one).
                float sum = 0.0f;
                size_t k = 0;
                int prev = -1;
                for (; k < word.size(); ++k) {
                    const float step = float(int(float(f->GetShiftWithKerning(prev, int(word[k]))) * sx + lay.cs));
                    // k > 0 lets one character through even when it is wider than W; without that
                    // the outer loop would never end.
                    if (k > 0 && sum + step > W) break;
                    sum += step;
                    prev = int(word[k]);
                }
                lay.Add(Chars(word.begin(), word.begin() + long(k)), sum, 1, false, lay.L + lay.ls);
                word.erase(word.begin(), word.begin() + long(k));
                if (word.empty()) {
                    finished = true;
                    break;
                }
                O = lay.WidthN(word);
                if (O <= W) {
                    I = O;
                    line.push_back(std::move(word));
                    finished = false;
                    break;
                }
            }
            continue;
        }
        if (has) {
            endLine();
            I = O;
            line.push_back(std::move(word));
            finished = false;
        } else {
            // Too wide even alone and not to be broken: the word gets its own line and sticks out
            // of the frame.
            lay.Add(std::move(word), O, 1, false, lay.L + lay.ls);
            finished = true;
        }
    }
    if (!line.empty()) {
        const Chars text = Join(line);
        lay.Add(text, lay.WidthN(text), int(line.size()), true, lay.L + lay.ls + lay.ps);
    } else if (finished && !lay.lines.empty()) {
        // This line was added before it was known to end the paragraph, so the mark that keeps it
        // from being justified and the paragraph spacing follow here.
        lay.lines.back().node.lastOfParagraph = true;
        lay.y += lay.ps;
    }
}

}  // namespace

void Split_TextBlock_IDEstyle(const char* text, TStringList& list, int frameWidth, int frameHeight, int align,
                              bool wrap, int wrapMode, float cs, float ls, float ps, float* outWidth,
                              float* outHeight) {
    // Null text leaves the list and both outputs as they were.
    if (!text) return;
    list.Clear();
    CFontKV* font = SetFont();
    Chars chars = Font_DecodeUTF8(text);
    chars.pop_back();
    // Paragraphs: cut at CR and LF, a CR LF or LF CR pair once; a last one only when not empty.
    std::vector<Chars> paragraphs;
    size_t start = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const uint32_t c = chars[i];
        if (c != 13 && c != 10) continue;
        paragraphs.emplace_back(chars.begin() + long(start), chars.begin() + long(i));
        if (i + 1 < chars.size() && (chars[i + 1] == 13 || chars[i + 1] == 10) && chars[i + 1] != c) ++i;
        start = i + 1;
    }
    if (start < chars.size()) paragraphs.emplace_back(chars.begin() + long(start), chars.end());

    Layout lay{font, cs, float(font->m_lineHeight), ls, ps, 0.0f, 0.0f, {}};
    const float W = float(frameWidth);
    for (const Chars& par : paragraphs) {
        if (!wrap) {
            Chars z = par;
            z.push_back(0);
            lay.Add(par, float(font->TextWidth(z.data(), cs)), 0, true, lay.L + ls + ps);
        } else {
            WrapParagraph(lay, par, W, wrapMode);
        }
    }
    // Takes off the spacing after the last line: two one-line paragraphs with L 20, ls 4 and ps 10
    // bring y to 68, and the height is 54.
    const float height = lay.y - ls - ps;
    const int halign = align & 0xFF, valign = (align >> 8) & 0xFF;
    // Without wrapping the widest line, not the frame, is the reference for horizontal alignment,
    // and vertical alignment is skipped.
    const float ref = wrap ? W : lay.maxW;
    size_t total = 0;
    for (const PendingLine& l : lay.lines) total += l.text.size() + 1;
    // The nodes get pointers into list.buffer while it is being filled. Reserving the exact total,
    // with a 0 per line, keeps the inserts from moving the buffer and breaking pointers already
    // stored.
    list.buffer.reserve(total);
    for (PendingLine& l : lay.lines) {
        TStringNode& n = l.node;
        if (wrap && valign == 2) n.y += float(frameHeight) - height;
        if (wrap && valign == 1) n.y += (float(frameHeight) - height) * 0.5f;
        if (halign == 1) n.x = (ref - n.width) * 0.5f;
        if (halign == 2) n.x = ref - n.width;
        // Justify spreads the free width over the gaps: in a width of 100, a line of 85 with 4
        // words gets 5 more per space. A paragraph's last line and lines of one word stay at the
        // left.
        if (halign == 3 && !n.lastOfParagraph && n.wordCount > 1)
            n.spaceExtra = (ref - n.width) / float(n.wordCount - 1);
        n.text = list.buffer.data() + list.buffer.size();
        list.buffer.insert(list.buffer.end(), l.text.begin(), l.text.end());
        list.buffer.push_back(0);
        list.nodes.push_back(n);
    }
    if (outWidth) *outWidth = lay.maxW;
    if (outHeight) *outHeight = height;
}

namespace {

void Measure(const char* text, int font, int W, bool wrap, int mode, float cs, float ls, float ps, float* outW,
             float* outH) {
    const int previous = Graphics_Text::fontid;
    GR_Text_Set_Font(font);
    SetFont();
    TStringList list;
    Split_TextBlock_IDEstyle(text, list, W, 0x7FFFFFFF, 0, wrap, mode, cs, ls, ps, outW, outH);
    // Puts back the index, not thefont, which stays on the measured font until the next SetFont.
    GR_Text_Set_Font(previous);
}

}  // namespace

void GR_Text_Measure_IDEStyle(const char* text, int font, float cs, float ls, float ps, float* outW, float* outH) {
    Measure(text, font, 0x7FFFFFFF, false, 0, cs, ls, ps, outW, outH);
}

void GR_Text_Measure_IDEStyleW(const char* text, int font, int wrapWidth, bool wrap, int wrapMode, float cs, float ls,
                               float ps, float* outW, float* outH) {
    Measure(text, font, wrapWidth, wrap, wrapMode, cs, ls, ps, outW, outH);
}

void GR_StringList_Draw_IDEstyle(float x, float y, const TStringList& list, float cs, float unused1, float unused2,
                                 const FontEffectParams* params, bool baseline) {
    CFontKV* font = SetFont();
    const FontEffectParams& p = params ? *params : font->m_effects;
    const uint32_t colour = Draw_Color & 0xFFFFFFu;
    const float alpha = float(Draw_Alpha) / 255.0f;
    const bool shadow = Font_Should_Render_Drop_Shadow(font, params);
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        if (font->m_sdfEnabled) Font_Start_Rendering_SDF(font, pass == 0, params);
        const float px = pass == 0 ? x + p.dropShadowOffsetX : x, py = pass == 0 ? y + p.dropShadowOffsetY : y;
        for (const TStringNode& n : list.nodes)
            if (n.text && n.text[0])
                font->Draw_String_IDEstyle(px + n.x, py + n.y, n.text, colour, alpha, cs, n.spaceExtra, unused1, unused2,
                                           params, baseline);
        if (font->m_sdfEnabled) Font_End_Rendering_SDF();
    }
}
