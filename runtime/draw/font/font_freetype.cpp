// Fonts from TrueType/OpenType files: glyph records measured once through
// FreeType, images rendered on demand into the font's glyph cache.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <map>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_face.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/io/file_layer.h"

// Null until Font_InitFreeType succeeds. Font_SetFreeTypeSpread, CreateIt and FindFaceIndex test
// it and give up when it is null.
FT_LibraryRec_* g_FreeTypeLibrary = nullptr;
// Mirror of the spread held by FreeType's "bsdf" module. GetLRUSlot compares it with the spread of
// its own cache and sets the property again only when the two differ.
int g_Font_SDF_Spread = 8;
// The largest edge of a glyph cache texture, and where CreateIt starts halving.
int g_nFontTextureSize = 1024;
bool g_FontAntialias = true;

// The property belongs to the library, not to a face, so one value is in force for all fonts at a
// time. The mirror changes only after FreeType has accepted the value; on failure both stay as
// they were.
bool Font_SetFreeTypeSpread(int spread) {
    if (!g_FreeTypeLibrary) return false;
    FT_Int value = spread;
    if (FT_Property_Set(g_FreeTypeLibrary, "bsdf", "spread", &value) != 0) return false;
    g_Font_SDF_Spread = spread;
    return true;
}

namespace {

// 26.6 fixed point to whole pixels, rounded up: 64 gives 1, 65 gives 2, and -65 gives -1.
int Round26(FT_Pos v) { return int((v + 63) >> 6); }

// The size in pixels of the bitmap a render of the loaded glyph gives, before
// any distance-field padding: outlines by their control box on the pixel grid.
void GlyphExtent(const FT_GlyphSlot slot, int64_t* width, int64_t* height) {
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        // The control box takes in off-curve points too, so it is never smaller than the outline.
        // With xMin -10 and xMax 650 the width is 11 - (-1) = 12 pixels.
        FT_Outline_Get_CBox(&slot->outline, &box);
        // Rounded as the renderers round: floor of the minimum, ceiling of the maximum.
        *width = (((int64_t(box.xMax) + 63) >> 6) - (int64_t(box.xMin) >> 6));
        *height = (((int64_t(box.yMax) + 63) >> 6) - (int64_t(box.yMin) >> 6));
    } else if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
        *width = slot->bitmap.width;
        *height = slot->bitmap.rows;
    } else {
        *width = (int64_t(slot->metrics.width) + 63) >> 6;
        *height = (int64_t(slot->metrics.height) + 63) >> 6;
    }
}

// The whole font file: the save area first, then the bundle.
bool ReadFontFile(const char* name, std::vector<uint8_t>& out) {
    size_t length = 0;
    char* data = nullptr;
    if (File_SaveFileExists(name)) data = File_ReadSaveFile(name, &length);
    // Also reached when the save file exists but its read gave no data.
    if (!data) data = File_ReadBundleFile(name, &length);
    if (!data) return false;
    // Copied so that the vector owns the bytes and the loader's buffer can be freed at once. On
    // failure `out` is left untouched.
    out.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
    KV_FREE(data);
    return true;
}

}  // namespace

// ---- Face measuring -------------------------------------------------------------

std::vector<SKernEntry> Font_ReadKernTable(const uint8_t* t, size_t size) {
    std::vector<SKernEntry> out;
    // Table words are big-endian, so they are built byte by byte, which needs no alignment either.
    // There is no range check here: each caller tests the offset first.
    auto u16 = [t](size_t at) { return uint16_t(t[at] << 8 | t[at + 1]); };
    if (size < 4 || u16(0) != 0) return out;
    const int tables = u16(2);
    size_t at = 4;
    for (int i = 0; i < tables && at + 6 <= size; ++i) {
        const size_t length = u16(at + 2);
        const uint16_t coverage = u16(at + 4);
        // A length below 6 does not even cover the subtable's own header. With 0, `at` would stay
        // put and the same pairs would be read once more for each remaining subtable.
        if (length < 6) break;
        // The high byte of coverage is the format. Of the low bits, 1 means horizontal and 2
        // minimum values, hence the mask 3 and the value 1. The 14 bytes are the subtable header
        // of 6 and the format-0 header of 8.
        if ((coverage >> 8) == 0 && (coverage & 3) == 1 && at + 14 <= size) {
            const size_t end = std::min(at + length, size);
            // Pairs take 6 bytes each. A length of 26 leaves room for (26 - 14) / 6 = 2 pairs,
            // even if the header claims 5.
            const size_t fit = end > at + 14 ? (end - at - 14) / 6 : 0;
            const size_t count = std::min<size_t>(u16(at + 6), fit);
            for (size_t k = 0; k < count; ++k) {
                const size_t p = at + 14 + 6 * k;
                out.push_back(SKernEntry{u16(p), u16(p + 2), int16_t(u16(p + 4))});
            }
        }
        // Skipped subtables are stepped over by their declared length as well, so a later
        // horizontal one is still found.
        at += length;
    }
    return out;
}

int Font_KernPixels(int16_t value, int64_t xScale) {
    const int64_t p = int64_t(value) * xScale;
    // The extra -1 makes negative halves round away from zero, as positive ones do: with xScale
    // 0x8000, 3 gives 2 and -3 gives -2.
    const int64_t q = (p + 0x8000 - (p < 0 ? 1 : 0)) >> 16;
    // Here q is in 26.6 units. A value of -100 with xScale 0x8000 gives q = -50, and (-50 + 32) >>
    // 6 is -1 pixel. An exact half rounds up, so -32 gives 0.
    return int((q + 32) >> 6);
}

std::vector<SFaceGlyph> Font_MeasureFace(FT_FaceRec_* face, int first, int* last, int* allCodes,
                                         const std::function<bool(uint32_t)>& keep,
                                         const std::function<void(size_t, SFaceGlyph&)>& loaded) {
    std::vector<std::pair<uint32_t, FT_UInt>> codes;
    *allCodes = 0;
    FT_UInt gindex = 0;
    // FreeType walks the charmap in ascending code order and ends it with glyph index 0. That
    // order keeps `codes` sorted, so its last entry is the highest code.
    for (FT_ULong c = FT_Get_First_Char(face, &gindex); gindex != 0; c = FT_Get_Next_Char(face, c, &gindex)) {
        ++*allCodes;
        if (c < 0x10000) codes.emplace_back(uint32_t(c), gindex);
    }
    // Set before `keep` removes codes, so the range describes the whole charmap. With no code
    // below 0x10000 the caller's value stays.
    if (!codes.empty()) *last = int(codes.back().first);
    if (keep) std::erase_if(codes, [&keep](const std::pair<uint32_t, FT_UInt>& code) { return !keep(code.first); });
    // Kerning sources: the characters in first..last by glyph index.
    std::multimap<FT_UInt, uint32_t> inRange;
    // A multimap, because several characters may share one glyph; each of them then gets its own
    // copy of a kerning pair.
    for (const auto& [c, g] : codes)
        if (int(c) >= first && int(c) <= *last) inRange.emplace(g, c);
    std::vector<SKernEntry> kern;
    FT_ULong length = 0;
    // With a null buffer and length 0, FreeType only reports the table's size. The second call
    // reads the bytes.
    if (FT_HAS_KERNING(face) && FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) == 0 && length > 0) {
        std::vector<uint8_t> table(length);
        if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) == 0)
            kern = Font_ReadKernTable(table.data(), table.size());
    }
    // Sorted by right glyph for the binary search below. The stable sort leaves entries with the
    // same right glyph in table order.
    std::stable_sort(kern.begin(), kern.end(), [](const SKernEntry& a, const SKernEntry& b) { return a.right < b.right; });
    const FT_Fixed xScale = face->size->metrics.x_scale;
    const FT_Pos ascender = face->size->metrics.ascender;

    // One more than the codes, as entry 0 is the extra space. The record of codes[i] is therefore
    // at i + 1, the index that `loaded` receives too.
    std::vector<SFaceGlyph> records(codes.size() + 1);
    FT_Load_Char(face, ' ', FT_LOAD_DEFAULT);
    records[0].glyph = VXGlyph2{' ', 0, 0, 0, 0, int16_t(Round26(face->glyph->metrics.horiAdvance)), 0, 0, 0};
    for (size_t i = 0; i < codes.size(); ++i) {
        const auto [c, g] = codes[i];
        SFaceGlyph& r = records[i + 1];
        // -1, -1 marks a glyph with no place in the cache texture. If the load below fails, the
        // sizes stay 0 but the record is kept and can still get kerning pairs.
        r.glyph = VXGlyph2{uint16_t(c), -1, -1, 0, 0, 0, 0, 0, 0};
        if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            r.glyph.w = int16_t((m.width + 63) >> 6);
            // Height is counted from the ascender line to the glyph's bottom, not just over its
            // ink. With ascender 768, bearing 640 and height 640 it is (640 + 768 + 63 - 640) >> 6
            // = 12 pixels: a gap of 2 above 10 rows.
            r.glyph.h = int16_t((m.height + ascender + 63 - m.horiBearingY) >> 6);
            r.glyph.shift = int16_t(Round26(m.horiAdvance));
            r.glyph.offset = int16_t(Round26(m.horiBearingX));
            if (loaded) loaded(i + 1, r);
        }
        if (kern.empty() || int(c) < first || int(c) > *last) continue;
        // Pairs are stored with the right-hand character, and `other` is the character to its
        // left. Looking up by right glyph finds all left partners in one run of the sorted list.
        auto at = std::lower_bound(kern.begin(), kern.end(), g,
                                   [](const SKernEntry& e, FT_UInt right) { return e.right < right; });
        for (; at != kern.end() && at->right == g; ++at) {
            auto [from, to] = inRange.equal_range(at->left);
            for (auto it = from; it != to; ++it)
                r.pairs.push_back(VXKerningPair{uint16_t(it->second), int16_t(Font_KernPixels(at->value, xScale))});
        }
        std::stable_sort(r.pairs.begin(), r.pairs.end(),
                         [](const VXKerningPair& a, const VXKerningPair& b) { return a.other < b.other; });
        r.glyph.kerningCount = int16_t(r.pairs.size());
    }
    return records;
}

// ---- The FreeType font ------------------------------------------------------------

CFontKV::CFontKV(const char* fileName, float size, bool bold, bool italic, int first, int last) {
    Defaults();
    Clear();
    m_name = fileName ? fileName : "";
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_first = std::max(first, 0);
    // Just a starting value: CreateIt passes m_last to Font_MeasureFace, which replaces it with
    // the highest charmap code below 0x10000. m_first is kept and bounds the kerning pairs from
    // below.
    m_last = std::min(last, 255);
    m_charset = 0;
    m_antialias = g_FontAntialias ? 3 : 0;
    CreateIt();
}

CFontKV::CFontKV(const char* name, std::vector<uint8_t> fileData, float size) {
    Defaults();
    Clear();
    m_name = name ? name : "";
    m_size = size;
    m_first = 0;
    m_last = 255;
    m_charset = 0;
    m_antialias = 3;
    m_fileData = std::move(fileData);
    // With no bytes the build must stop here, because CreateIt would go on to look for a file
    // called m_name.
    if (m_fileData.empty()) return;
    CreateIt();
}

// Frees the slots and the face but leaves m_fileData alone. The face pointer is cleared because
// GetLRUSlot uses null to tell that there is nothing to load from.
void CFontKV::CloseFace() {
    m_cache.FreeSlots();
    FT_Done_Face(m_cache.face);
    m_cache.face = nullptr;
}

// Builds the font in a fixed order: bytes, face, size, charmap, records, cache. Measuring needs
// the size and the charmap already set, and the cache needs the line height and the number of
// codes. A failed step clears m_valid and returns, which makes Font_AddFont discard the font.
void CFontKV::CreateIt() {
    const char* name = m_name.c_str();
    // Bytes already held (read by the caller, or at an earlier build) are used again.
    if (!g_FreeTypeLibrary || (m_fileData.empty() && !ReadFontFile(name, m_fileData))) {
        dbg_csol->Output("FreeType :: unable to find font file %s\n", name);
        m_valid = false;
        return;
    }
    FT_Face face = nullptr;
    // FreeType does not copy the memory it is given, so m_fileData must stay unchanged and in
    // place until the face is closed.
    FT_Error err = FT_New_Memory_Face(g_FreeTypeLibrary, m_fileData.data(), FT_Long(m_fileData.size()), 0, &face);
    if (err) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(err), err, name);
        m_fileData.clear();
        m_valid = false;
        return;
    }
    // Stored before the steps that can still fail, so that CloseFace can release the face after a
    // failure in them.
    m_cache.face = face;
    // The size is in points at 96 dpi, in 26.6 form: 12 becomes 768 and gives 12 * 96 / 72 = 16
    // pixels per em. The width of 0 means the same as the height.
    err = FT_Set_Char_Size(face, 0, FT_F26Dot6(m_size * 64.0f), 96, 96);
    if (err) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(err), err);
        m_valid = false;
        return;
    }
    err = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (err) {
        dbg_csol->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                         unsigned(err), err);
        m_valid = false;
        return;
    }
    int allCodes = 0;
    const std::vector<SFaceGlyph> records = Font_MeasureFace(face, m_first, &m_last, &allCodes);
    std::vector<int> pairCounts;
    for (const SFaceGlyph& r : records) pairCounts.push_back(int(r.pairs.size()));
    // The pair counts are needed up front, because the loop below copies each record's pairs
    // straight into the room behind Pairs().
    AllocateRecords(pairCounts);
    for (size_t i = 0; i < records.size(); ++i) {
        *m_glyphs[i] = records[i].glyph;
        m_glyphs[i]->kerningCount = int16_t(records[i].pairs.size());
        if (!records[i].pairs.empty())
            std::memcpy(m_glyphs[i]->Pairs(), records[i].pairs.data(), sizeof(VXKerningPair) * records[i].pairs.size());
    }
    // Puts control codes below U+0020 ahead of the extra space. Being stable, the sort leaves that
    // space in front of the charmap's own U+0020.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(), [](const VXGlyph2* a, const VXGlyph2* b) { return a->ch < b->ch; });
    m_lineHeight = Round26(face->size->metrics.height);

    // An estimate for choosing the texture size only. The real cell size comes from the glyphs as
    // GetLRUSlot renders them.
    const int cellW = Round26(face->size->metrics.max_advance) + 4, cellH = m_lineHeight + 4;
    const int64_t g = 1 + allCodes;
    // A face's metrics may be zero or negative: a cell is at least one pixel.
    const int64_t cellArea = std::max<int64_t>(cellW, 1) * std::max<int64_t>(cellH, 1);
    // Halved while the texture would hold more than four cells per glyph. With 100 codes g is 101
    // and the limit 404; for cells of 20 x 24 = 480 pixels, 1024 holds 2184, 512 holds 546 and 256
    // holds 136, so 256 is used. The cache need not hold every glyph at once, since old ones are
    // evicted.
    int64_t edge = g_nFontTextureSize;
    while (edge > 1 && edge * edge / cellArea > 4 * g) edge /= 2;
    m_cache.Init(int(edge), int(edge), face, m_glyphCount, m_sdfSpread);
    m_slots.assign(size_t(m_glyphCount), nullptr);
    m_freetype = true;
    m_texture = m_cache.textureId;
    m_texelOffset = 0.0f;
}

void CFontKV::EnableSDFRendering(bool on) {
    if (!m_freetype) return;
    m_sdfEnabled = on;
    // Images already in the cache are of the other kind, so a real change drops them all; setting
    // the same value again keeps them.
    if (m_cache.sdf != on) {
        m_cache.sdf = on;
        m_cache.BuildGlyphSlotList();
    }
}

void CFontKV::SetSDFSpread(int spread) {
    if (!m_freetype) return;
    m_sdfSpread = spread;
    if (m_cache.sdfSpread != spread) {
        m_cache.sdfSpread = spread;
        // Plain images do not depend on the spread, so the cache is rebuilt only while distance
        // fields are on.
        if (m_cache.sdf) m_cache.BuildGlyphSlotList();
    }
}

// Finds the first face of a font file or collection whose style bits equal `style`, where FreeType
// uses 1 for italic and 2 for bold. Gives -1 if none matches, or as soon as a face cannot be
// opened.
int FindFaceIndex(const uint8_t* data, size_t size, int style) {
    if (!g_FreeTypeLibrary || !data) return -1;
    // The real count is known only once a face is open, so the loop starts with one and takes the
    // count from the face.
    long faces = 1;
    for (long i = 0; i < faces; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(g_FreeTypeLibrary, data, FT_Long(size), i, &face) != 0) return -1;
        faces = std::max<long>(face->num_faces, 1);
        const int bits = int(face->style_flags & 3);
        FT_Done_Face(face);
        if (bits == style) return int(i);
    }
    return -1;
}

// ---- The glyph cache --------------------------------------------------------------

bool VXFTGlyphCache::Init(int width, int height, FT_FaceRec_* f, int, int spread) {
    FreeSlots();
    face = f;
    sdfSpread = spread;
    textureId = GR_Texture_Create_Empty(width, height, false, false, 6);
    texture = GR_Texture_Get_Surface(textureId);
    textureWidth = texture ? texture->width : 0;
    textureHeight = texture ? texture->height : 0;
    // No cell size yet, hence no slots: the first glyph measured in GetLRUSlot sets the size and
    // builds the list.
    cellWidth = cellHeight = -1;
    if (texture && !texture->pixels.empty()) {
        uint32_t* p = reinterpret_cast<uint32_t*>(texture->pixels.data());
        // White with zero alpha. Glyph images change only the alpha, so colour stays white across
        // their edges.
        std::fill(p, p + size_t(textureWidth) * size_t(textureHeight), 0x00FFFFFFu);
        Graphics::UpdateRegion(texture, 0, 0, textureWidth, textureHeight);
    }
    return texture != nullptr;
}

// Deletes the list nodes only. Glyph records keep their x and y, so a caller that goes on using
// them must reset those first, as BuildGlyphSlotList does.
void VXFTGlyphCache::FreeSlots() {
    for (VXFTGlyphSlot* s = head; s;) {
        VXFTGlyphSlot* next = s->next;
        delete s;
        s = next;
    }
    head = tail = nullptr;
    slotCount = 0;
}

void VXFTGlyphCache::BuildGlyphSlotList() {
    // Quads waiting in the batch still refer to the old cell positions, so they are drawn before
    // any cell is given away.
    Graphics::Flush();
    for (VXFTGlyphSlot* s = head; s; s = s->next)
        if (s->glyph) s->glyph->x = s->glyph->y = -1;
    FreeSlots();
    if (cellWidth < 1 || cellHeight < 1) return;
    const int px = cellWidth + 2 * marginX, py = cellHeight + 2 * marginY;
    // A 256 x 256 texture with px 24 and py 28 gives 10 * 9 = 90 slots. There is at least one even
    // when a cell is larger than the texture; the bounds test in GetLRUSlot then rejects it.
    slotCount = std::max((textureWidth / px) * (textureHeight / py), 1);
    int x = marginX, y = marginY;
    for (int i = 0; i < slotCount; ++i) {
        VXFTGlyphSlot* s = new VXFTGlyphSlot;
        s->x = x;
        s->y = y;
        s->prev = tail;
        if (tail)
            tail->next = s;
        else
            head = s;
        tail = s;
        x += px;
        // x is the cell's corner inside its margin. The row ends when the cell and its right
        // margin would no longer fit, which gives the same textureWidth / px columns as the count
        // above.
        if (x > textureWidth - cellWidth - marginX) {
            x = marginX;
            y += py;
        }
    }
}

// Renders the glyph, enlarges the cells if it needs more room, then takes the slot at the tail,
// moves it to the head and copies the image in. Returns null if there are no slots. A returned
// slot does not prove success: the glyph's x and y are -1 when its cell did not fit.
VXFTGlyphSlot* VXFTGlyphCache::GetLRUSlot(VXGlyph2* glyph, int frame, bool antialias) {
    FT_Face f = face;
    const bool loaded = f && FT_Load_Char(f, glyph->ch, FT_LOAD_DEFAULT) == 0;
    const FT_Pos ascender = f ? f->size->metrics.ascender : 0;
    // w x h: the cell the glyph's image needs. A glyph larger than the whole
    // cache texture can never be drawn from it, so it is measured from its
    // outline and not rendered: a crafted face's giant glyph would keep the
    // renderers, the distance-field pass above all, busy for many seconds.
    // Its cell then outgrows the texture, and the glyph stays uncached.
    bool measured = false, rendered = false;
    int w = 0, h = 0;
    if (loaded) {
        int64_t extentW = 0, extentH = 0;
        GlyphExtent(f->glyph, &extentW, &extentH);
        // A distance field extends by the spread on both sides, so a spread of 8 adds 16 pixels to
        // each dimension.
        const int64_t pad = sdf ? 2 * int64_t(std::max(sdfSpread, 0)) : 0;
        const int64_t top = std::max<int64_t>(0, (int64_t(ascender) - f->glyph->metrics.horiBearingY + 63) >> 6);
        if (extentW + pad > textureWidth || extentH + pad > textureHeight) {
            // The cap keeps the 64-bit sums within int.
            constexpr int64_t kLargest = 1 << 20;
            w = int(std::min(extentW + pad, kLargest));
            h = int(std::min(top + extentH + pad, kLargest));
            measured = true;
        } else {
            // This turns the loaded outline into a bitmap. The second render below therefore
            // starts from a bitmap, which is the work of the "bsdf" module.
            rendered = FT_Render_Glyph(f->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
            if (rendered && sdf) {
                // The module may still hold the spread of another font's cache.
                if (g_Font_SDF_Spread != sdfSpread) Font_SetFreeTypeSpread(sdfSpread);
                rendered = FT_Render_Glyph(f->glyph, FT_RENDER_MODE_SDF) == 0;
            }
            if (rendered) {
                const FT_Bitmap& b = f->glyph->bitmap;
                w = int(b.width);
                h = std::max(0, int((ascender - f->glyph->metrics.horiBearingY + 63) >> 6)) + int(b.rows);
                measured = true;
            }
        }
    }
    // Cells only grow, each dimension on its own: a 12 x 14 glyph turns 10 x 16 cells into 12 x
    // 16. Rebuilding evicts all glyphs but leaves the face's rendered bitmap intact for the copy
    // below.
    if (measured && (w > cellWidth || h > cellHeight)) {
        cellWidth = std::max(cellWidth, w);
        cellHeight = std::max(cellHeight, h);
        BuildGlyphSlotList();
    }
    VXFTGlyphSlot* slot = tail;
    if (!slot) return nullptr;
    // With a single slot, tail and head are the same and there is nothing to move.
    if (slot != head) {
        tail = slot->prev;
        tail->next = nullptr;
        slot->prev = nullptr;
        slot->next = head;
        head->prev = slot;
        head = slot;
    }
    if (slot->glyph) {
        if (slot->lastFrame == frame) Graphics::Flush();  // the old glyph may still wait in the batch
        // The evicted glyph must no longer point at a cell that is about to show another image.
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = int16_t(slot->x);
    glyph->y = int16_t(slot->y);
    const int bx = slot->x - marginX, by = slot->y - marginY;
    const int bw = cellWidth + 2 * marginX, bh = cellHeight + 2 * marginY;
    if (!texture || texture->pixels.empty() || bx < 0 || by < 0 || bx + bw > textureWidth || by + bh > textureHeight) {
        dbg_csol->Output(
            "ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to %d,%d\n",
            textureWidth, textureHeight, bx, by, bx + bw, by + bh);
        glyph->x = glyph->y = -1;
        return slot;
    }
    uint32_t* pixels = reinterpret_cast<uint32_t*>(texture->pixels.data());
    // Clears the margins too, so nothing of a larger previous glyph remains around the new one.
    for (int r = 0; r < bh; ++r) std::fill_n(pixels + size_t(by + r) * size_t(textureWidth) + size_t(bx), bw, 0x00FFFFFFu);
    if (rendered) {
        const FT_GlyphSlot gs = f->glyph;
        const FT_Bitmap& b = gs->bitmap;
        glyph->w = int16_t(b.width);
        glyph->shift = int16_t(Round26(gs->metrics.horiAdvance));
        glyph->offset = int16_t(Round26(gs->metrics.horiBearingX));
        int t = int((ascender - gs->metrics.horiBearingY + 63) >> 6);
        // The glyph rises above the ascender line. With ascender 768 and bearing 896, t is (-128 +
        // 63) >> 6 = -2: the image starts at the cell's top row and yoffset keeps the -2.
        if (t < 0) {
            glyph->yoffset = int16_t(t);
            t = 0;
        }
        glyph->h = int16_t(t + int(b.rows));
        const int rows = std::min(int(b.rows), cellHeight - t);
        const int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* src = b.buffer + size_t(r) * size_t(pitch);
            uint32_t* dst = pixels + size_t(slot->y + t + r) * size_t(textureWidth) + size_t(slot->x);
            for (int c = 0; c < int(b.width); ++c) {
                uint32_t a;
                // Decided by the bitmap's own mode, since a distance field made from a mono render
                // has one byte per pixel. Mono rows hold one bit per pixel, highest bit first:
                // column 10 is bit 0x20 of byte 1.
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    a = (src[c >> 3] & (0x80 >> (c & 7))) ? 255u : 0u;
                else
                    a = src[c];
                dst[c] = 0x00FFFFFFu | (a << 24);
            }
        }
    }
    if (!rendered) {
        // Drawn as its cleared cell: its measured size may exceed the cell,
        // which would show the neighbouring cells' glyphs.
        glyph->w = int16_t(std::clamp<int>(glyph->w, 0, cellWidth));
        glyph->h = int16_t(std::clamp<int>(glyph->h, 0, cellHeight));
    }
    Graphics::UpdateRegion(texture, bx, by, bw, bh);
    return slot;
}
