/*
 * Turns a font file into glyph records and one white page texture, and writes and prints the FONT
 * chunk. RasteriseFont measures and renders the wanted glyphs in one pass, packs the images onto a
 * page and appends that page's texture and entry to the game; the FontAsset it returns refers to
 * the entry by index. WriteFonts turns that index into a file offset, so the page entries must
 * have been written before it runs. AddSDFShaders appends the shader texts that draw
 * distance-field glyphs, and DumpFonts reads back the record layout that WriteFonts lays down.
 */
#include "tools/kvpack/font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "runtime/draw/font/font_face.h"
#include "tools/kvpack/png_encode.h"

namespace kvpack {

namespace {

constexpr int kGap = 2;  // clear pixels around every glyph image
constexpr uint32_t kFallbackChar = 0x25AF;

struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first because FT_Done_FreeType also destroys the faces still open in its
    // library. RasteriseFont relies on this destructor at its early returns.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// A glyph's image as the run-time cache lays it out: t blank rows, then the
// bitmap, its record's image fields set to match.
struct Image {
    int w = 0, h = 0, top = 0;
    std::vector<uint8_t> alpha;  // w x h
};

// The glyph the face's slot holds, rendered.
Image Render(FT_Face face, bool sdf, VXGlyph2& g) {
    Image im;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return im;
    // The "bsdf" renderer takes the slot's finished bitmap as its input, so the normal render has
    // to come first.
    if (sdf && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) return im;
    const FT_GlyphSlot s = face->glyph;
    const FT_Bitmap& b = s->bitmap;
    // Metrics are in 1/64 pixel, and adding 63 before the shift rounds up: an ascender of 960 and
    // a bearing of 736 leave 224, or 3.5 pixels, so t is 4. A glyph a full pixel or more above the
    // ascender gives a negative t, which goes to yoffset while the image starts at row 0.
    int t = int((face->size->metrics.ascender - s->metrics.horiBearingY + 63) >> 6);
    if (t < 0) {
        g.yoffset = int16_t(t);
        t = 0;
    }
    im.w = int(b.width);
    im.h = t + int(b.rows);
    im.top = t;
    g.w = int16_t(im.w);
    g.h = int16_t(im.h);
    g.offset = int16_t((s->metrics.horiBearingX + 63) >> 6);
    im.alpha.assign(size_t(im.w) * size_t(im.h), 0);
    // Rows are copied one at a time because FreeType's pitch may exceed the width, while alpha is
    // packed without padding.
    const int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
    for (int r = 0; r < int(b.rows); ++r)
        std::memcpy(im.alpha.data() + size_t(t + r) * size_t(im.w), b.buffer + size_t(r) * size_t(pitch), b.width);
    return im;
}

// The pairs follow the record directly at 4 bytes each, so 3 pairs add 12 bytes. The count is set
// on a copy, leaving the caller's glyph untouched.
std::vector<uint8_t> Record(const VXGlyph2& g, const std::vector<VXKerningPair>& pairs) {
    std::vector<uint8_t> out(sizeof(VXGlyph2) + 4 * pairs.size());
    VXGlyph2 head = g;
    head.kerningCount = int16_t(pairs.size());
    std::memcpy(out.data(), &head, sizeof head);
    if (!pairs.empty()) std::memcpy(out.data() + sizeof head, pairs.data(), 4 * pairs.size());
    return out;
}

}  // namespace

// The game is changed only after the page has been encoded, so a nullopt return leaves it as it
// was.
std::optional<FontAsset> RasteriseFont(const FontSource& src, Game& game, std::string* problem) {
    Face f;
    if (FT_Init_FreeType(&f.library) != 0) {
        *problem = "FreeType does not start";
        return std::nullopt;
    }
    if (FT_New_Face(f.library, src.file.c_str(), 0, &f.face) != 0) {
        *problem = "cannot open font file " + src.file;
        return std::nullopt;
    }
    // The size is passed in 1/64 point at 96 dpi: 12 becomes 768, which is 16 pixels per em.
    if (FT_Set_Char_Size(f.face, 0, FT_F26Dot6(src.size * 64.0f), 96, 96) != 0 ||
        FT_Select_Charmap(f.face, FT_ENCODING_UNICODE) != 0) {
        *problem = "cannot size or map font file " + src.file;
        return std::nullopt;
    }
    const bool sdf = src.sdfSpread > 0;
    if (sdf) {
        // The spread is a property of the library's renderer, not of the face, and has to be set
        // before the first glyph is rendered.
        FT_Int spread = src.sdfSpread;
        if (FT_Property_Set(f.library, "bsdf", "spread", &spread) != 0) {
            *problem = "spread " + std::to_string(src.sdfSpread) + " refused";
            return std::nullopt;
        }
    }
    // Only the characters the font keeps are measured.
    auto wanted = [&src](uint32_t c) {
        if ((int(c) >= src.first && int(c) <= src.last) || c == kFallbackChar) return true;
        return std::any_of(src.extra.begin(), src.extra.end(),
                           [c](const std::pair<int, int>& r) { return int(c) >= r.first && int(c) <= r.second; });
    };
    // Each glyph is rendered as it is measured, from the same load.
    std::vector<Image> loadedImages;
    // The index counts from 1 because measured[0] is the leading record: glyph 5 lands in
    // loadedImages[4]. A glyph without ink keeps an empty Image. Render also rewrites the measured
    // w, h and offset, so the record agrees with its image.
    auto render = [&](size_t index, SFaceGlyph& g) {
        if (loadedImages.size() < index) loadedImages.resize(index);
        if (g.glyph.w > 0 && g.glyph.h > 0) loadedImages[index - 1] = Render(f.face, sdf, g.glyph);
    };
    int faceLast = src.last, allCodes = 0;
    std::vector<SFaceGlyph> measured =
        Font_MeasureFace(f.face, std::max(src.first, 0), &faceLast, &allCodes, wanted, render);
    loadedImages.resize(measured.size() - 1);
    // The face's own space replaces the leading record (the same advance).
    std::vector<SFaceGlyph> kept;
    std::vector<Image> images;
    for (size_t i = 1; i < measured.size(); ++i) {
        kept.push_back(std::move(measured[i]));
        images.push_back(std::move(loadedImages[i - 1]));
    }
    // With first at 33 and no space among the extra ranges, the list would begin at another
    // character, so the leading record goes in front. An empty Image joins it because kept[i] and
    // images[i] must stay a pair.
    if (kept.empty() || kept.front().glyph.ch != ' ') {
        kept.insert(kept.begin(), std::move(measured[0]));
        images.insert(images.begin(), Image{});
    }

    // A face without U+25AF gets no box of ours: the characters it lacks are
    // then skipped when drawn, and measure 0.

    // Shelves of a page that grows until the images fit.
    for (SFaceGlyph& g : kept) g.glyph.x = g.glyph.y = 0;
    int width = 128, height = 0;
    // Each pass places all images afresh, overwriting the positions of the pass before. At width
    // 128, images 20 wide go at x 2, 24, 46, 68 and 90; a sixth at 112 would need 134, so it opens
    // a new shelf.
    for (;;) {
        int x = kGap, y = kGap, shelf = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            const Image& im = images[i];
            if (im.w == 0 || im.h == 0) continue;
            if (x + im.w + kGap > width) {
                x = kGap;
                y += shelf + kGap;
                shelf = 0;
            }
            kept[i].glyph.x = int16_t(x);
            kept[i].glyph.y = int16_t(y);
            x += im.w + kGap;
            shelf = std::max(shelf, im.h);
        }
        height = y + shelf + kGap;
        // A height of 150 at width 128 doubles the width to 256 and packs again. From 4096 on, the
        // page extends downwards only.
        if (height <= width || width >= 4096) break;
        width *= 2;
    }
    int pageHeight = 1;
    while (pageHeight < height) pageHeight *= 2;
    // The page is white; the glyphs are its alpha.
    std::vector<uint8_t> alpha(size_t(width) * size_t(pageHeight), 0);
    // Bytes that no glyph covers stay 0, which is what makes the gaps transparent.
    for (size_t i = 0; i < kept.size(); ++i) {
        const Image& im = images[i];
        for (int r = 0; r < im.h; ++r)
            std::memcpy(&alpha[size_t(kept[i].glyph.y + r) * size_t(width) + size_t(kept[i].glyph.x)],
                        &im.alpha[size_t(r) * size_t(im.w)], size_t(im.w));
    }
    Texture texture;
    texture.width = width;
    texture.height = pageHeight;
    if (!EncodePngWhiteAlpha(alpha.data(), width, pageHeight, texture.data)) {
        *problem = "the page of " + src.name + " does not encode";
        return std::nullopt;
    }
    // Read before the append, the size is the index the new texture will get.
    const uint16_t page = uint16_t(game.textures.size());
    game.textures.emplace_back(std::move(texture));
    PageEntry entry;
    const uint16_t w = uint16_t(width), h = uint16_t(pageHeight);
    // The entry spans the full page: 256 x 128 gives 0, 0, 256, 128 twice, then 256, 128 and the
    // texture index.
    const uint16_t fields[11] = {0, 0, w, h, 0, 0, w, h, w, h, page};
    std::copy(fields, fields + 11, entry.f);
    game.pages.push_back(entry);
    game.writeTextures = true;

    FontAsset font;
    font.name = src.name;
    font.faceName = f.face->family_name ? f.face->family_name : "";
    font.size = src.size;
    font.bold = src.bold;
    font.italic = src.italic;
    // A first of 32 gives 0x04000020: the character in the low 16 bits, antialias 3 plus 1 in the
    // top byte, charset 0 between them.
    font.firstWord = uint32_t(std::max(src.first, 0) & 0xFFFF) | (3u + 1u) << 24;
    font.last = src.last;
    font.page = int32_t(game.pages.size() - 1);
    // The ascender rounds down and the line height up: 15.5 pixels become 15, 18.5 become 19.
    font.ascender = int32_t(f.face->size->metrics.ascender >> 6);
    font.sdfSpread = sdf ? src.sdfSpread : 0;
    font.lineHeight = int32_t((f.face->size->metrics.height + 63) >> 6);
    for (const SFaceGlyph& g : kept) font.glyphs.push_back(Record(g.glyph, g.pairs));
    return font;
}

namespace {

// The attribute names here must match the list AddSDFShaders stores, and the varyings those in
// kSDFCommon.
const char* const kSDFVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
    "uniform mat4 kv_Matrices[5];\nvarying vec4 v_colour;\nvarying vec2 v_uv;\n"
    "void main() {\n"
    "    gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0);\n"
    "    v_colour = in_Colour;\n"
    "    v_uv = in_TextureCoord;\n"
    "}\n";

// The distance (alpha, 0.5 on the outline of the glyph) and the width of one
// screen pixel in it, from the texture's distance per texel.
const char* const kSDFCommon =
    "#version 120\n"
    "uniform sampler2D kv_BaseTexture;\nvarying vec4 v_colour;\nvarying vec2 v_uv;\n"
    "uniform vec2 kv_SDF_Dist_UV;\n"
    "float Distance() { return texture2D(kv_BaseTexture, v_uv).a; }\n"
    "float Smoothing() { return max(0.7 * length(kv_SDF_Dist_UV * fwidth(v_uv)), 0.0001); }\n";

// With s at 0.1, alpha climbs from 0 at distance 0.4 to 1 at 0.6. The lower limit in Smoothing
// keeps the two edges apart, since GLSL leaves smoothstep undefined when they are equal.
const char* const kSDFPlain =
    "void main() {\n"
    "    float s = Smoothing();\n"
    "    float a = smoothstep(0.5 - s, 0.5 + s, Distance());\n"
    "    gl_FragColor = vec4(v_colour.rgb, v_colour.a * a);\n"
    "}\n";

// Layers are mixed from back to front: glow, outline, core. Glow and outline have switches; with
// both off, c starts at alpha 0 and only the core shows.
const char* const kSDFEffect =
    "uniform float kv_SDF_DrawGlow;\nuniform vec2 kv_SDF_Glow_MinMax;\nuniform vec4 kv_SDF_Glow_Col;\n"
    "uniform float kv_SDF_DrawOutline;\nuniform float kv_SDF_Outline_Thresh;\nuniform vec4 kv_SDF_Outline_Col;\n"
    "uniform float kv_SDF_Core_Thresh;\nuniform vec4 kv_SDF_Core_Col;\n"
    "void main() {\n"
    "    float d = Distance();\n"
    "    float s = Smoothing();\n"
    "    vec4 c = vec4(kv_SDF_Glow_Col.rgb, 0.0);\n"
    "    if (kv_SDF_DrawGlow > 0.5)\n"
    "        c.a = kv_SDF_Glow_Col.a * smoothstep(kv_SDF_Glow_MinMax.x, kv_SDF_Glow_MinMax.y, d);\n"
    "    if (kv_SDF_DrawOutline > 0.5)\n"
    "        c = mix(c, kv_SDF_Outline_Col, smoothstep(kv_SDF_Outline_Thresh - s, kv_SDF_Outline_Thresh + s, d));\n"
    "    c = mix(c, kv_SDF_Core_Col * v_colour, smoothstep(kv_SDF_Core_Thresh - s, kv_SDF_Core_Thresh + s, d));\n"
    "    gl_FragColor = vec4(c.rgb, c.a * v_colour.a);\n"
    "}\n";

// The ramp comes from the uniforms instead of Smoothing, and the text colour contributes only its
// alpha.
const char* const kSDFBlur =
    "uniform vec2 kv_SDF_Blur_MinMax;\nuniform vec4 kv_SDF_Blur_Col;\n"
    "void main() {\n"
    "    float a = smoothstep(kv_SDF_Blur_MinMax.x, kv_SDF_Blur_MinMax.y, Distance());\n"
    "    gl_FragColor = vec4(kv_SDF_Blur_Col.rgb, kv_SDF_Blur_Col.a * a * v_colour.a);\n"
    "}\n";

}  // namespace

void AddSDFShaders(Game& game) {
    const std::pair<const char*, const char*> shaders[] = {
        {"__vx_sdf_shader", kSDFPlain}, {"__vx_sdf_effect_shader", kSDFEffect}, {"__vx_sdf_blur_shader", kSDFBlur}};
    for (const auto& [name, body] : shaders) {
        bool present = false;
        // Empty slots are passed over. A shader already there under the name wins, so a second
        // call adds nothing.
        for (const auto& s : game.shaders) present |= s && s->name == name;
        if (present) continue;
        ShaderAsset s;
        s.name = name;
        s.vertex = kSDFVertex;
        // The common part leads because it holds #version, which GLSL wants before any other
        // statement.
        s.fragment = std::string(kSDFCommon) + body;
        s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
        game.shaders.emplace_back(std::move(s));
    }
}

void WriteFonts(ImageWriter& w, const Game& game, const std::vector<uint32_t>& pageAt) {
    const bool old = game.header.version <= 16;
    w.BeginChunk("FONT");
    const uint32_t slots = w.AssetList(uint32_t(game.fonts.size()));
    for (size_t i = 0; i < game.fonts.size(); ++i) {
        // An empty font keeps the 0 that AssetList put in its slot, which DumpFonts prints as
        // empty.
        if (!game.fonts[i]) continue;
        const FontAsset& f = *game.fonts[i];
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.Str(f.name);
        w.Str(f.faceName);
        if (old)
            w.I32(int32_t(f.size));
        else
            w.F32(f.size);
        w.I32(f.bold);
        w.I32(f.italic);
        w.U32(f.firstWord);
        w.I32(f.last);
        // A page index of -1 or past the end of pageAt is written as offset 0.
        w.U32(f.page >= 0 && size_t(f.page) < pageAt.size() ? pageAt[size_t(f.page)] : 0);
        w.F32(f.scaleX);
        w.F32(f.scaleY);
        // These four words move the glyph count from byte 40 of the record to byte 56, the two
        // offsets DumpFonts uses.
        if (!old) {
            w.I32(f.ascenderOffset);
            w.I32(f.ascender);
            w.I32(f.sdfSpread);
            w.I32(f.lineHeight);
        }
        w.U32(uint32_t(f.glyphs.size()));
        const uint32_t glyphSlots = w.Here();
        w.Zeros(4 * f.glyphs.size());
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            w.Patch(glyphSlots + uint32_t(4 * g), w.Here());
            w.Bytes(f.glyphs[g].data(), f.glyphs[g].size());
        }
        w.Align4();
    }
    w.EndChunk();
}

std::string DumpFonts(const std::vector<uint8_t>& b, uint64_t p, int version) {
    auto u32 = [&b](uint64_t at) {
        if (at + 4 > b.size()) throw std::runtime_error("font entry past the end at " + std::to_string(at));
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    // The search for the closing zero byte stays inside the file, so building the string cannot
    // run past its end.
    auto text = [&](uint64_t refAt) {
        const uint32_t at = u32(refAt);
        if (at == 0) return std::string("(none)");
        if (at >= b.size() || !std::memchr(&b[at], 0, b.size() - at))
            throw std::runtime_error("font text outside the file at " + std::to_string(refAt));
        return std::string(reinterpret_cast<const char*>(&b[at]));
    };
    const bool old = version <= 16;
    std::string out;
    // A count too large for the file ends in u32's exception once a slot lies past the end.
    const uint32_t n = u32(p);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = u32(p + 4 + 4ull * i);
        char line[512];
        if (!r) {
            std::snprintf(line, sizeof line, "  FONT[%u] (empty)\n", i);
        } else {
            const uint32_t sizeBits = u32(r + 8);
            float size;
            std::memcpy(&size, &sizeBits, 4);
            // Old records hold the size as an integer, so the same 32 bits are converted by value
            // here.
            if (old) size = float(int32_t(sizeBits));
            std::snprintf(line, sizeof line, "  FONT[%u] %s face \"%s\" size %g glyphs %u page %u sdf %d\n", i,
                          text(r).c_str(), text(r + 4).c_str(), double(size), u32(r + (old ? 40 : 56)), u32(r + 28),
                          old ? 0 : int32_t(u32(r + 48)));
        }
        out += line;
    }
    return out;
}

}  // namespace kvpack
