// Lines of text as glyph quads in the batch (or sprite frames for sprite
// fonts), and the SDF shader state around a pass.
#include "runtime/draw/font/font_draw.h"

#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

// Draws a line of text by walking its zero-terminated string once, looking characters up with
// GetGlyph, placing them relative to a pen and moving the pen by the glyph's shift. Sprite fonts
// go out through the g_FontSpriteServices hooks; texture fonts go through Resolve and Quad into
// the vertex batch, except that DrawColourLine hands its glyphs to GR_Texture_Draw_Part_Color. The
// SDF functions are separate from the line methods, which never start a pass themselves.
// Font_Setup_SDF_Shader fills g_sdf, then Font_Start_Rendering_SDF and Font_End_Rendering_SDF
// bracket a pass, sharing g_sdfMode and g_savedFilters.
constexpr float kDegToRad = 0.017453292f;

struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates. Quad passes the same 24 to
// AllocVerts as a literal, so a new field has to change both.
static_assert(sizeof(SVertex) == 24);

// The texture a font's glyphs lie on, resolved once per line.
struct FontTexture {
    // Null when the glyphs cannot be drawn. Quad dereferences it unchecked, so callers test it
    // first.
    RTexture* entry = nullptr;
    float px = 0.0f, py = 0.0f;  // the page entry's place on its page
    bool page = false;
    int index = -1;
};

// A page entry takes precedence over m_texture, and only then are px and py non-zero. A missing
// texture, or an entry without a back-end texture, leaves entry null; the line methods then still
// walk the string but put out no quads.
FontTexture Resolve(const CFontKV& f) {
    FontTexture t;
    t.page = f.m_pageEntry != nullptr;
    t.index = t.page ? f.m_pageEntry->texturePage : f.m_texture;
    if (t.page) {
        t.px = f.m_pageEntry->x;
        t.py = f.m_pageEntry->y;
    }
    if (t.index >= 0 && GR_Texture_Exists(t.index, false, false, false, true))
        t.entry = GR_Texture_Get(t.index, false, false, false, true);
    if (t.entry && !t.entry->texture) t.entry = nullptr;
    return t;
}

// Replaces the top byte of the colour with alpha, so whatever the caller had there is lost. The
// fraction is cut off: alpha 0.5 gives 127.5 and so 0x7F. The float comparisons pin negative and
// NaN alpha to 0 and anything from 256 upwards to 255.
uint32_t VertexColour(uint32_t colour, float alpha) {
    int a = int(alpha * 255.0f);
    if (!(alpha * 255.0f >= 0.0f) || a < 0) a = 0;
    if (alpha * 255.0f >= 256.0f || a > 255) a = 255;
    return (colour & 0xFFFFFFu) | uint32_t(a) << 24;
}

// Per-corner colours (top-left, top-right, bottom-right, bottom-left), marked
// when the back end asks for corner marks.
void CornerColours(uint32_t colour, uint32_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = colour;
    if (!g_MarkVerts) return;
    // Clears the lowest bit of the first and third colour bytes, which together hold a corner
    // number from 0 to 3. For 0xFF808080 the corners become 0xFF808080, 0xFF808081, 0xFF818080 and
    // 0xFF818081, a change of at most one step per channel.
    const uint32_t base = colour & 0xFFFEFFFEu;
    out[0] = base;
    out[1] = base + 1;
    out[2] = base + 0x10000;
    out[3] = colour | 0x10001;
}

// The quad of one glyph: corners top-left, top-right, bottom-right,
// bottom-left; false when the batch has no room.
bool Quad(const FontTexture& t, const float x[4], const float y[4], uint32_t colour, const VXGlyph2& g, float off) {
    auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, t.entry->texture, 24, 6));
    if (!v) return false;
    // Only glyphs on a texture page have their texture rectangle widened by the offset; a font
    // with its own texture keeps the plain one-texel border.
    const float grow = t.page ? off : 0.0f;
    // The rectangle takes in one texel of border on each side, which is why callers size their
    // quads as w + 2 by h + 2. With px 0, x 10, w 8 and no growth, u runs from texel 9 to texel 19
    // before scaling by invTexWidth.
    const float u0 = (t.px + float(g.x) - 1.0f - grow) * t.entry->invTexWidth;
    const float u1 = (t.px + float(g.x) - 1.0f + float(g.w) + 2.0f + grow) * t.entry->invTexWidth;
    const float v0 = (t.py + float(g.y) - 1.0f - grow) * t.entry->invTexHeight;
    const float v1 = (t.py + float(g.y) - 1.0f + float(g.h) + 2.0f + grow) * t.entry->invTexHeight;
    uint32_t c[4];
    CornerColours(colour, c);
    // Two triangles that share the diagonal from top-left to bottom-right; the list has no index
    // buffer, so corners 0 and 2 are written twice.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        v[i] = SVertex{x[k], y[k], GR_Depth, c[k], us[k], vs[k]};
    }
    return true;
}

// Unrotated form of Quad: takes two opposite corners and pushes all four edges outwards by `off`.
bool AxisQuad(const FontTexture& t, float x0, float y0, float x1, float y1, uint32_t colour, const VXGlyph2& g,
              float off) {
    const float xs[4] = {x0 - off, x1 + off, x1 + off, x0 - off};
    const float ys[4] = {y0 - off, y0 - off, y1 + off, y1 + off};
    return Quad(t, xs, ys, colour, g, off);
}

// Blends the three low bytes separately and leaves the top byte 0, since alpha travels apart from
// these colours. A channel going from 0 to 255 at t 0.25 gives 63.75, rounded to 64. `t` itself is
// not limited; the clamp keeps a channel within its byte when t lies outside 0 to 1.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        const long v = std::lround(ca * (1.0f - t) + cb * t);
        out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    }
    return out;
}

// Without an `exists` hook no sprite counts as existing, so sprite fonts draw nothing rather than
// call through a null pointer.
bool SpriteExists(int sprite) { return g_FontSpriteServices.exists && g_FontSpriteServices.exists(sprite); }

void SpriteOrigin(int sprite, float* x, float* y) {
    *x = *y = 0.0f;
    if (g_FontSpriteServices.origin) g_FontSpriteServices.origin(sprite, x, y);
}

void DrawFrame(int sprite, int frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
               float alpha) {
    if (g_FontSpriteServices.draw) g_FontSpriteServices.draw(sprite, frame, x, y, xs, ys, angle, colour, alpha);
}

void DrawFrameGeneral(int sprite, int frame, float x, float y, float xs, float ys, float angle, const uint32_t c[4],
                      float alpha) {
    if (g_FontSpriteServices.drawGeneral)
        g_FontSpriteServices.drawGeneral(sprite, frame, x, y, xs, ys, angle, c[0], c[1], c[2], c[3], alpha);
}

}  // namespace

// ---- Lines ------------------------------------------------------------------------

void CFontKV::Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
    if (!text) return;
    // `y` is moved up by the ascender offset once for the whole line; the glyphs' own yoffset is
    // then added to yy.
    const float yy = y - float(m_ascenderOffset) * m_scaleY;
    if (m_sprite >= 0) {
        if (!SpriteExists(m_sprite)) return;
        for (; *text; ++text) {
            // For a sprite font g->w is not a width: it is passed on as the frame number. Spaces
            // draw no frame but still move the pen, and a character without a glyph takes no room
            // at all.
            const VXGlyph2* g = GetGlyph(int(*text), true);
            if (!g) continue;
            if (*text != ' ')
                DrawFrame(m_sprite, g->w, x + float(g->offset) * m_scaleX, yy + float(g->yoffset) * m_scaleY, m_scaleX,
                          m_scaleY, 0.0f, colour, alpha);
            x += float(g->shift) * m_scaleX;
        }
        return;
    }
    const FontTexture t = Resolve(*this);
    const uint32_t c = VertexColour(colour, alpha);
    // With SDF on, quads start this many font units further left and up, while their size still
    // comes from g->w and g->h.
    const float s = m_sdfEnabled ? float(m_sdfSpread) : 0.0f;
    float pen = x;
    int prev = -1;
    for (; *text; ++text) {
        const VXGlyph2* g = GetGlyph(int(*text), true);
        if (!g) {
            // Forgetting the previous character stops kerning from being applied across the gap
            // left by a missing glyph.
            prev = -1;
            continue;
        }
        // Kerning belongs to the pair, so it is added before the glyph is placed; the glyph's own
        // shift follows after it is drawn. The first character has no pair and gets none.
        if (prev >= 0) pen += GetKerning(prev, g) * m_scaleX;
        if (t.entry && g->w * g->h > 0) {
            const float x0 = pen + (float(g->offset) - s) * m_scaleX - 1.0f;
            const float y0 = yy + (float(g->yoffset) - s) * m_scaleY - 1.0f;
            // A full batch ends the line here: the glyphs already placed stay and the rest are
            // dropped.
            if (!AxisQuad(t, x0, y0, x0 + float(g->w + 2) * m_scaleX, y0 + float(g->h + 2) * m_scaleY, c, *g,
                          m_texelOffset))
                return;
        }
        pen += float(g->shift) * m_scaleX;
        prev = int(*text);
    }
}

// Like Draw_String, but with extra spacing and a choice of vertical placement. The two unnamed
// floats and the effect settings are ignored. The sprite branch uses neither `spaceExtra` nor
// `baseline`, and adds the sprite's scaled origin to the glyph positions.
void CFontKV::Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha,
                                   float charSpacing, float spaceExtra, float, float, const FontEffectParams*,
                                   bool baseline) {
    if (!text) return;
    if (m_sprite >= 0) {
        if (!SpriteExists(m_sprite)) return;
        float ox, oy;
        SpriteOrigin(m_sprite, &ox, &oy);
        float pen = x + ox * m_scaleX;
        for (; *text; ++text) {
            const VXGlyph2* g = GetGlyph(int(*text), true);
            if (!g) continue;
            if (*text != ' ')
                DrawFrame(m_sprite, g->w, pen + float(g->offset) * m_scaleX, y + oy * m_scaleY + float(g->yoffset) * m_scaleY,
                          m_scaleX, m_scaleY, 0.0f, colour, alpha);
            pen += float(g->shift) * m_scaleX + charSpacing;
        }
        return;
    }
    // With `baseline` set, the line moves by what is left of the line height after both ascender
    // values. A line height of 20, an ascender offset of 2 and an ascender of 14 lower it by 4
    // units times m_scaleY. Otherwise y is used as given, without the ascender shift that
    // Draw_String makes.
    const float yy = baseline ? y + float(m_lineHeight - m_ascenderOffset - m_ascender) * m_scaleY : y;
    const FontTexture t = Resolve(*this);
    const uint32_t c = VertexColour(colour, alpha);
    const float s = m_sdfEnabled ? float(m_sdfSpread) : 0.0f;
    float pen = x;
    int prev = -1;
    for (; *text; ++text) {
        const VXGlyph2* g = GetGlyph(int(*text), true);
        if (!g) {
            prev = -1;
        } else {
            if (prev >= 0) pen += GetKerning(prev, g) * m_scaleX;
            if (t.entry && g->w * g->h > 0) {
                const float x0 = pen + (float(g->offset) - s) * m_scaleX - 1.0f;
                const float y0 = yy + (float(g->yoffset) - s) * m_scaleY - 1.0f;
                if (!AxisQuad(t, x0, y0, x0 + float(g->w + 2) * m_scaleX, y0 + float(g->h + 2) * m_scaleY, c, *g,
                              m_texelOffset))
                    return;
            }
            pen += float(g->shift) * m_scaleX;
            prev = int(*text);
        }
        // Added outside the glyph test, so on this path even a character without a glyph takes up
        // charSpacing. Neither spacing is scaled: with scale 1, a space of shift 10, charSpacing 2
        // and spaceExtra 5 moves the pen by 17.
        pen += charSpacing;
        if (*text == ' ') pen += spaceExtra;
    }
}

void CFontKV::Draw_String_Transformed(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                      uint32_t colour, float alpha) {
    if (!text) return;
    // The angle is in degrees. Near-zero angles take the axis-aligned path, which keeps the line
    // on a single row; a full turn such as 360 still counts as rotated.
    const bool rotated = std::fabs(angle) >= 0.001f;
    const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
    // (ex, ey) is the step for one font unit along the text and (dx, dy) for one unit down the
    // glyph, with screen y growing downwards. At 90 degrees and scale 1 they are (0, -1) and (1,
    // 0): the text climbs the screen and its underside faces right.
    const float ex = xs * ca, ey = -xs * sa;  // text direction
    const float dx = ys * sa, dy = ys * ca;   // down direction
    const float asc = float(m_ascenderOffset);
    if (m_sprite >= 0) {
        if (!SpriteExists(m_sprite)) return;
        if (!rotated) {
            const float yy = y - asc * ys;
            for (; *text; ++text) {
                const VXGlyph2* g = GetGlyph(int(*text), true);
                if (!g) continue;
                if (*text != ' ')
                    DrawFrame(m_sprite, g->w, x + float(g->offset) * xs, yy + float(g->yoffset) * ys, xs, ys, angle,
                              colour, alpha);
                x += float(g->shift) * xs;
            }
            return;
        }
        float ox, oy;
        SpriteOrigin(m_sprite, &ox, &oy);
        float px = x - asc * dx + ox * ex + oy * (xs * sa), py = y - asc * dy + ox * ey + oy * (xs * ca);
        for (; *text; ++text) {
            const VXGlyph2* g = GetGlyph(int(*text), true);
            if (!g) continue;
            if (*text != ' ')
                DrawFrame(m_sprite, g->w, px + float(g->offset) * ex + float(g->yoffset) * dx,
                          py + float(g->offset) * ey + float(g->yoffset) * dy, xs, ys, angle, colour, alpha);
            px += float(g->shift) * ex;
            py += float(g->shift) * ey;
        }
        return;
    }
    const FontTexture t = Resolve(*this);
    const uint32_t c = VertexColour(colour, alpha);
    const float s = m_sdfEnabled ? float(m_sdfSpread) : 0.0f;
    const float off = m_texelOffset;
    float px = x, py = y;
    // The ascender offset has to follow the turned down direction, so it is taken off the pen
    // here. The unrotated path takes it off when computing y0 instead; doing both would count it
    // twice.
    if (rotated) {
        px -= asc * dx;
        py -= asc * dy;
    }
    int prev = -1;
    for (; *text; ++text) {
        const VXGlyph2* g = GetGlyph(int(*text), true);
        if (!g) {
            prev = -1;
            continue;
        }
        if (prev >= 0) {
            const float k = GetKerning(prev, g);
            // Unrotated lines step by xs alone and leave py untouched. Rotated ones must move both
            // coordinates, here and for the shift below, or the glyphs would drift off the slanted
            // line.
            px += k * (rotated ? ex : xs);
            py += rotated ? k * ey : 0.0f;
        }
        if (t.entry && g->w * g->h > 0) {
            const float gx = float(g->offset) - 1.0f - s, gy = float(g->yoffset) - 1.0f - s;
            const float w = float(g->w + 2), h = float(g->h + 2);
            if (!rotated) {
                const float x0 = px + gx * xs, y0 = y - asc * ys + gy * ys;
                if (!AxisQuad(t, x0, y0, x0 + w * xs, y0 + h * ys, c, *g, off)) return;
            } else {
                // Offset, border and spread are measured in font units and then turned, so the
                // glyph's top-left lands correctly at any angle. The other corners add w steps
                // along the text and h steps down the glyph.
                const float cx = px + gx * ex + gy * dx, cy = py + gx * ey + gy * dy;
                const float qx[4] = {cx - off, cx + w * ex - off, cx + w * ex + h * dx + off, cx + h * dx + off};
                const float qy[4] = {cy - off, cy + w * ey - off, cy + w * ey + h * dy + off, cy + h * dy + off};
                if (!Quad(t, qx, qy, c, *g, off)) return;
            }
        }
        px += float(g->shift) * (rotated ? ex : xs);
        if (rotated) py += float(g->shift) * ey;
        prev = int(*text);
    }
}

void CFontKV::Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
    // Texture fonts without a page entry are drawn at scale 1 here, although DrawColourLine still
    // moves the pen by m_scaleX. The last argument selects the plain placement.
    DrawColourLine(x, y, text, m_pageEntry ? m_scaleX : 1.0f, m_pageEntry ? m_scaleY : 1.0f, 0.0f, c1, c2, c3, c4,
                   alpha, true);
}

void CFontKV::Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                            uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawColourLine(x, y, text, xs, ys, angle, c1, c2, c3, c4, alpha, false);
}

// `plain`: Draw_String_Color's placement (offsets not scaled, no rotation).
void CFontKV::DrawColourLine(float x, float y, const uint32_t* text, float xs, float ys, float angle, uint32_t c1,
                             uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool plain) {
    if (!text) return;
    const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
    const float ex = xs * ca, ey = -xs * sa, dx = ys * sa, dy = ys * ca;
    const float asc = float(m_ascenderOffset);
    // Width of the whole line, against which the gradient is measured. Neither it nor `d` uses xs,
    // so stretching the text does not change how the colours are shared out.
    const float total = float(TextWidth(text, 0.0f));
    float d = 0.0f;
    // Colours for the glyph that starts at distance `d`: c1 to c2 along the top and c4 to c3 along
    // the bottom. With total 100, d 25 and advance 10, the left corners blend at 0.25 and the
    // right ones at 0.35, so neighbouring glyphs join without a step. A zero total gives c1 and c4
    // throughout instead of dividing by zero.
    auto corners = [&](float advance, uint32_t out[4]) {
        const float t0 = total != 0.0f ? d / total : 0.0f, t1 = total != 0.0f ? (d + advance) / total : 0.0f;
        out[0] = Mix(c1, c2, t0);
        out[1] = Mix(c1, c2, t1);
        out[2] = Mix(c4, c3, t1);
        out[3] = Mix(c4, c3, t0);
    };
    if (m_sprite >= 0) {
        if (!SpriteExists(m_sprite)) return;
        float ox, oy;
        SpriteOrigin(m_sprite, &ox, &oy);
        float px, py;
        if (plain) {
            px = x - ox * m_scaleX;
            py = y - asc * m_scaleY - oy * m_scaleY;
        } else {
            px = x - asc * dx - ox * ex - oy * (xs * sa);
            py = y - asc * dy - ox * ey - oy * (xs * ca);
        }
        for (; *text; ++text) {
            const VXGlyph2* g = GetGlyph(int(*text), true);
            if (!g) continue;
            const float advance = float(g->shift) * m_scaleX;
            if (*text != ' ') {
                uint32_t cs[4];
                corners(advance, cs);
                if (plain)
                    DrawFrameGeneral(m_sprite, g->w, px + float(g->offset) * m_scaleX, py + float(g->yoffset) * m_scaleY,
                                     m_scaleX, m_scaleY, 0.0f, cs, alpha);
                else
                    DrawFrameGeneral(m_sprite, g->w, px + float(g->offset) * ex + float(g->yoffset) * dx,
                                     py + float(g->offset) * ey + float(g->yoffset) * dy, xs, ys, angle, cs, alpha);
            }
            // Outside plain mode a space moves the pen but not the gradient. The texture branch
            // below counts spaces in both modes.
            if (plain || *text != ' ') d += advance;
            if (plain) {
                px += advance;
            } else {
                px += float(g->shift) * ex;
                py += float(g->shift) * ey;
            }
        }
        return;
    }
    const float s = m_sdfEnabled ? float(m_sdfSpread) : 0.0f;
    // Plain mode only moves the line up; the transformed mode shifts the start against the turned
    // down direction, which changes x as well.
    float px = x, py = plain ? y - asc * m_scaleY : y - asc * dy;
    if (!plain) px -= asc * dx;
    int prev = -1;
    for (; *text; ++text) {
        const VXGlyph2* g = GetGlyph(int(*text), true);
        if (!g) {
            prev = -1;
            continue;
        }
        if (prev >= 0) {
            const float k = GetKerning(prev, g);
            px += k * (plain ? m_scaleX : ex);
            if (!plain) py += k * ey;
        }
        // The gradient distance in the font's own scale. Only plain mode also uses it to move the
        // pen; the transformed mode steps by ex and ey.
        const float advance = float(g->shift) * m_scaleX;
        if (g->w * g->h > 0) {
            uint32_t cs[4];
            corners(advance, cs);
            float gx, gy;
            if (plain) {
                gx = px + float(g->offset) - s - 1.0f;
                gy = py - 1.0f - s + float(g->yoffset);
            } else {
                const float ax = float(g->offset) - 1.0f - s, ay = float(g->yoffset) - 1.0f - s;
                gx = px + ax * ex + ay * dx;
                gy = py + ax * ey + ay * dy;
            }
            // The same one-texel border as in Quad, but relative to the page entry: its place on
            // the page is not added here, as the entry itself is passed along.
            const float left = float(g->x - 1), top = float(g->y - 1), w = float(g->w + 2), h = float(g->h + 2);
            // GR_Texture_Draw_Part_Color is given radians, while the sprite hooks above receive
            // the angle in degrees.
            const float radians = angle * kDegToRad;
            if (m_pageEntry)
                GR_Texture_Draw_Part_Color(m_pageEntry, left, top, w, h, gx, gy, xs, ys, radians, cs[0], cs[1], cs[2],
                                           cs[3], alpha);
            else
                GR_Texture_Draw_Part_Color(m_texture, left, top, w, h, gx, gy, xs, ys, radians, cs[0], cs[1], cs[2],
                                           cs[3], alpha);
        }
        d += advance;
        if (plain) {
            px += advance;
        } else {
            px += float(g->shift) * ex;
            py += float(g->shift) * ey;
        }
        prev = int(*text);
    }
}

// ---- SDF ------------------------------------------------------------------------------

namespace {

// Shader pointers and uniform handles, kept between passes. The index into `shader` is the SDF
// mode, and distUV covers modes 0 and 1 only, as the blur pass sets no such uniform. Null and -1
// stand for not found.
struct SDFShaders {
    Shader* shader[3] = {};  // plain, effect, blur
    int distUV[2] = {-1, -1};
    int drawGlow = -1, glowMinMax = -1, glowCol = -1, drawOutline = -1, outlineThresh = -1, outlineCol = -1,
        coreThresh = -1, coreCol = -1;
    int blurMinMax = -1, blurCol = -1;
};
SDFShaders g_sdf;
// -1 between passes, otherwise the index of the shader in use. It also tells
// Font_End_Rendering_SDF whether there is anything to undo.
int g_sdfMode = -1;
// Magnification filter first, then minification, as they were before the pass; meaningful only
// while g_sdfMode is not -1.
uint32_t g_savedFilters[2] = {};

// Keeps thresholds strictly between 0 and 1: 0 becomes 0.001 and 1 becomes 0.9999.
float Clamp01(float v) { return v < 0.001f ? 0.001f : v > 0.9999f ? 0.9999f : v; }

// Sends the lowest byte as the first component, so 0x0000FF becomes 1, 0, 0. The top byte is
// ignored; alpha comes from its own setting.
void Colour(int handle, uint32_t colour, float alpha) {
    Shader_Set_Uniform_F(handle, 4, double(colour & 0xFF) / 255.0, double((colour >> 8) & 0xFF) / 255.0,
                         double((colour >> 16) & 0xFF) / 255.0, double(alpha));
}

}  // namespace

int Font_SDF_Mode() { return g_sdfMode; }

// Starts from an empty record so that no pointer or handle from an earlier set of shaders
// survives. A shader that is not found stays null, and passes needing that mode are then skipped.
// The mode is reset without restoring filters, so call it between passes.
void Font_Setup_SDF_Shader() {
    g_sdf = SDFShaders{};
    g_sdfMode = -1;
    const char* names[3] = {"__vx_sdf_shader", "__vx_sdf_effect_shader", "__vx_sdf_blur_shader"};
    for (int i = 0; i < 3; ++i) {
        const int index = Shader_Find(names[i]);
        g_sdf.shader[i] = index >= 0 ? GetShader(index) : nullptr;
    }
    if (Shader* s = g_sdf.shader[0]) g_sdf.distUV[0] = Shader_Get_Uniform_Handle(s, "kv_SDF_Dist_UV");
    if (Shader* s = g_sdf.shader[1]) {
        g_sdf.distUV[1] = Shader_Get_Uniform_Handle(s, "kv_SDF_Dist_UV");
        g_sdf.drawGlow = Shader_Get_Uniform_Handle(s, "kv_SDF_DrawGlow");
        g_sdf.glowMinMax = Shader_Get_Uniform_Handle(s, "kv_SDF_Glow_MinMax");
        g_sdf.glowCol = Shader_Get_Uniform_Handle(s, "kv_SDF_Glow_Col");
        g_sdf.drawOutline = Shader_Get_Uniform_Handle(s, "kv_SDF_DrawOutline");
        g_sdf.outlineThresh = Shader_Get_Uniform_Handle(s, "kv_SDF_Outline_Thresh");
        g_sdf.outlineCol = Shader_Get_Uniform_Handle(s, "kv_SDF_Outline_Col");
        g_sdf.coreThresh = Shader_Get_Uniform_Handle(s, "kv_SDF_Core_Thresh");
        g_sdf.coreCol = Shader_Get_Uniform_Handle(s, "kv_SDF_Core_Col");
    }
    if (Shader* s = g_sdf.shader[2]) {
        g_sdf.blurMinMax = Shader_Get_Uniform_Handle(s, "kv_SDF_Blur_MinMax");
        g_sdf.blurCol = Shader_Get_Uniform_Handle(s, "kv_SDF_Blur_Col");
    }
}

void Font_Start_Rendering_SDF(CFontKV* font, bool shadowPass, const FontEffectParams* params) {
    if (!font) return;
    const FontTexture t = Resolve(*font);
    if (!t.entry || t.entry->texture->width == 0 || t.entry->texture->height == 0) return;
    // FreeType fonts need the global spread to match their own, and comparing first avoids setting
    // it again for each pass. A failure is only reported; the pass goes on.
    if (font->IsUsingFreetype() && font->m_sdfSpread != g_Font_SDF_Spread &&
        !Font_SetFreeTypeSpread(font->m_sdfSpread))
        dbg_csol->Output("Could not set spread value of %d for SDF rendering of font %s\n", font->m_sdfSpread,
                         font->m_name.empty() ? "unknown" : font->m_name.c_str());
    const FontEffectParams& p = params ? *params : font->m_effects;
    // A user's shader takes priority. Returning with the mode still -1 turns the matching end call
    // into a no-op.
    if (g_ActiveUserShader) return;
    // Disabled effects give the plain shader even in a shadow pass. A shadow pass with the drop
    // shadow turned off falls back to the effect shader.
    const int mode = !p.effectsEnabled ? 0 : (shadowPass && p.dropShadowEnabled ? 2 : 1);
    // A second start inside an open pass is ignored; otherwise it would save the pass's own
    // filters over the original ones.
    if (!g_sdf.shader[mode] || g_sdfMode != -1) return;
    Shader_Set(g_sdf.shader[mode]);
    FlushShader();
    // The spread is a divisor, so it must not be zero for an SDF pass. A spread of 8 gives k 0.05
    // and h 0.0625; a texture 512 wide then yields a distance factor of 25.6.
    const float spread = float(font->m_sdfSpread), k = 0.4f / spread, h = 1.0f / (2.0f * spread);
    const float tw = float(t.entry->texture->width), th = float(t.entry->texture->height);
    if (mode < 2) Shader_Set_Uniform_F(g_sdf.distUV[mode], 2, double(tw * k), double(th * k), 0, 0);
    if (mode == 1) {
        Shader_Set_Uniform_F(g_sdf.drawGlow, 1, p.glowEnabled ? 1.0 : 0.0, 0, 0, 0);
        // Turns distances into field thresholds: 0 maps to 0.5, and a whole spread outwards brings
        // it down to 0. Larger distances give smaller thresholds, so glowEnd supplies the minimum.
        // With spread 8, thickness 0, glowStart 2 and glowEnd 6, the pair is 0.125 and 0.375.
        Shader_Set_Uniform_F(g_sdf.glowMinMax, 2, Clamp01(1.0f - ((p.glowEnd + p.thickness) * h + 0.5f)),
                             Clamp01(1.0f - ((p.glowStart + p.thickness) * h + 0.5f)), 0, 0);
        Colour(g_sdf.glowCol, p.glowColour, p.glowAlpha);
        Shader_Set_Uniform_F(g_sdf.drawOutline, 1, p.outlineEnabled ? 1.0 : 0.0, 0, 0, 0);
        Shader_Set_Uniform_F(g_sdf.outlineThresh, 1, Clamp01(1.0f - ((p.outlineDistance + p.thickness) * h + 0.5f)), 0,
                             0, 0);
        Colour(g_sdf.outlineCol, p.outlineColour, p.outlineAlpha);
        Shader_Set_Uniform_F(g_sdf.coreThresh, 1, Clamp01(1.0f - (p.thickness * h + 0.5f)), 0, 0, 0);
        Colour(g_sdf.coreCol, p.coreColour, p.coreAlpha);
    } else if (mode == 2) {
        // The softness is split evenly around the edge set by the thickness. With spread 8,
        // thickness 0 and softness 4, the blur runs from 0.375 to 0.625.
        Shader_Set_Uniform_F(g_sdf.blurMinMax, 2, Clamp01(1.0f - ((p.thickness + p.dropShadowSoftness / 2.0f) * h + 0.5f)),
                             1.0f - ((p.thickness - p.dropShadowSoftness / 2.0f) * h + 0.5f), 0, 0);
        Colour(g_sdf.blurCol, p.dropShadowColour, p.dropShadowAlpha);
    }
    const int stage = g_sdf.shader[mode]->baseTextureStage;
    // Read before being overwritten, on the stage the chosen shader samples its base texture from;
    // the end call works out the same stage from g_sdfMode.
    g_savedFilters[0] = g_States.GetSamplerState(stage, eSamp_MagFilter);
    g_savedFilters[1] = g_States.GetSamplerState(stage, eSamp_MinFilter);
    g_States.SetSamplerState(stage, eSamp_MagFilter, 1);
    g_States.SetSamplerState(stage, eSamp_MinFilter, 1);
    g_sdfMode = mode;
}

// Puts back the filters and clears the shader. Calling it after a start that backed out, or twice
// in a row, does nothing. The mode is cleared last because it selects the shader whose stage is
// restored.
void Font_End_Rendering_SDF() {
    if (g_sdfMode == -1) return;
    const int stage = g_sdf.shader[g_sdfMode] ? g_sdf.shader[g_sdfMode]->baseTextureStage : 0;
    g_States.SetSamplerState(stage, eSamp_MagFilter, g_savedFilters[0]);
    g_States.SetSamplerState(stage, eSamp_MinFilter, g_savedFilters[1]);
    Shader_Set(nullptr);
    FlushShader();
    g_sdfMode = -1;
}

// Tells whether a separate shadow pass is worthwhile: the same effect flags that lead
// Font_Start_Rendering_SDF to the blur shader, plus an SDF-enabled font. It says no under a user's
// shader, since the start call would not select the blur shader then.
bool Font_Should_Render_Drop_Shadow(CFontKV* font, const FontEffectParams* params) {
    if (!font || g_ActiveUserShader) return false;
    const FontEffectParams& p = params ? *params : font->m_effects;
    return font->m_sdfEnabled && p.effectsEnabled && p.dropShadowEnabled;
}
