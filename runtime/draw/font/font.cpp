/*
 * Fills a font's glyph table from one of several sources (a game-data entry, the built-in record,
 * a fixed grid, sprite frames or another font) and answers lookups and measurements from it.
 * AllocateRecords lays the font's own records out in m_recordStore, while FillFromEntry takes over
 * pointers to records held elsewhere. Measuring runs from TextWidth or TextWidthN through
 * GetShiftWithKerning to GetGlyph and SearchKerning, which are binary searches, so glyphs and
 * pairs must be in ascending order. Both searches leave their result in a memo, and code that
 * replaces the records has to call ForgetMemos.
 */
#include "runtime/draw/font/font.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/seams.h"
#include "runtime/core/utf8.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture_table.h"

SFontSpriteServices g_FontSpriteServices;
KV_SEAM(g_FontSpriteServices, exists, name, frames, width, height, frameEdges, origin, draw, drawGeneral);

namespace {

constexpr int kFallbackChar = 0x25AF;  // WHITE VERTICAL RECTANGLE

// A negative pair count is taken as zero; 3 pairs give 18 + 12 = 30 bytes. The size is always
// even, which keeps records packed back to back 2-byte aligned.
size_t RecordSize(int pairs) { return sizeof(VXGlyph2) + sizeof(VXKerningPair) * size_t(pairs < 0 ? 0 : pairs); }

}  // namespace

// A null text counts as empty and gives 0.
int vxwcslen(const uint32_t* text) {
    int n = 0;
    if (text)
        while (text[n] != 0) ++n;
    return n;
}

// The result holds at least the closing 0, even for null or empty text, so callers may pop the
// last element without a check.
std::vector<uint32_t> Font_DecodeUTF8(const char* text) {
    std::vector<uint32_t> out;
    if (text)
        while (*text) {
            const int c = utf8_extract_char(&text);
            if (c == 0) break;
            out.push_back(uint32_t(c));
        }
    out.push_back(0);
    return out;
}

// ---- Construction ------------------------------------------------------------

void CFontKV::Defaults() {
    m_size = 0.0f;
    m_effects = FontEffectParams{};
    m_first = m_last = 0;
    m_sprite = -1;
    m_texWidth = m_texHeight = 0;
    m_lineHeight = 0;
    m_glyphCount = 0;
    m_scaleX = m_scaleY = 1.0f;
    m_texelOffset = 0.5f;
    m_bold = m_italic = false;
    m_pageEntry = nullptr;
    m_texture = -1;
    m_rawBytes.clear();
    m_fileData.clear();
    m_slots.clear();
    m_freetype = false;
    m_sdfEnabled = false;
    m_sdfSpread = g_Font_SDF_Spread;
    m_charset = m_antialias = 0;
    m_cache.marginX = m_cache.marginY = 2;
}

// Clear runs after Defaults, so its values win where both set a field: size 12, characters 32 to
// 128, texel offset 0 and m_valid true.
CFontKV::CFontKV() {
    Defaults();
    Clear();
}

CFontKV::CFontKV(int sprite, const char* utf8Map, bool proportional, int separation) {
    Defaults();
    Clear();
    BuildSpriteFont(sprite, utf8Map, proportional, separation);
}

CFontKV::CFontKV(const VXEmbeddedFont& record) {
    Defaults();
    Clear();
    m_rawBytes.assign(record.png, record.png + record.pngLength);
    m_texture = GR_Texture_Create(m_rawBytes.data(), uint32_t(m_rawBytes.size()), false, false);
    // One page entry for the built-in font, made once, on its newest texture.
    static VXTPageEntry s_entry{};
    // Without a texture, width and height become 0 and the font still gets its page entry and
    // glyphs.
    RTexture* tex = GR_Texture_Get_NoLoad(m_texture);
    const int16_t w = tex ? tex->width : 0, h = tex ? tex->height : 0;
    s_entry = VXTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(m_texture)};
    GR_Texture_RegisterPageEntry(&s_entry);
    m_pageEntry = &s_entry;
    m_size = float(record.size);
    m_bold = record.bold != 0;
    m_italic = record.italic != 0;
    SetFirstWord(record.firstWord);
    m_last = record.last;
    m_texWidth = w;
    m_texHeight = h;
    m_scaleX = record.scaleX;
    m_scaleY = record.scaleY;
    // Pair counts are gathered in a pass of their own because AllocateRecords needs every record's
    // size before it can place the first one.
    std::vector<int> pairs(size_t(std::max(record.glyphCount, 0)));
    for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = record.glyphs[i].kerningCount;
    AllocateRecords(pairs);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const VXEmbeddedGlyph& e = record.glyphs[i];
        VXGlyph2* g = m_glyphs[i];
        *g = VXGlyph2{e.ch, e.x, e.y, e.w, e.h, e.shift, e.offset, 0, e.kerningCount};
        // The pairs go directly behind the record, where Pairs() looks for them; the room was
        // reserved from the same kerningCount.
        if (e.kerningCount > 0) std::memcpy(g->Pairs(), e.pairs, sizeof(VXKerningPair) * size_t(e.kerningCount));
    }
    m_name = record.name ? record.name : "";
    m_lineHeight = TallestGlyph();
}

CFontKV::CFontKV(const uint8_t* table, int first, int last, int texture) {
    Defaults();
    m_name = "debug";
    m_size = 10.0f;
    m_charset = 0;
    m_antialias = 3;
    m_first = first;
    m_last = last;
    // The range includes both ends: first 32 and last 127 make 96 records. A last below first
    // makes none.
    const int n = std::max(last - first + 1, 0);
    AllocateRecords(std::vector<int>(size_t(n), 0));
    for (int i = 0; i < n; ++i) {
        // Character first + 2 reads bytes 8 to 11. The cell width t[2] serves as the advance too,
        // so the pen moves exactly one cell.
        const uint8_t* t = table + 4 * i;
        *m_glyphs[size_t(i)] = VXGlyph2{uint16_t(first + i), t[0], t[1], t[2], t[3], t[2], 0, 0, 0};
    }
    m_lineHeight = TallestGlyph();
    static VXTPageEntry s_grid{};
    s_grid = VXTPageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(texture)};
    m_pageEntry = &s_grid;
    m_texWidth = 256;
    m_texHeight = 128;
}

CFontKV::~CFontKV() {
    Clear();
    // Clear reaches the slots only through FreeTexture, and there only when the font's texture is
    // the cache's own, so the remaining case is handled here.
    m_cache.FreeSlots();
}

void CFontKV::AllocateRecords(const std::vector<int>& pairCounts) {
    size_t total = 0;
    for (int n : pairCounts) total += RecordSize(n);
    // The store gets its full size before any pointer into it is taken; growing it later would
    // move the bytes and leave m_glyphs pointing at the old ones. Pair counts 0 and 2 give 18 + 26
    // = 44 bytes, with the second record at offset 18.
    m_recordStore.assign(total, 0);
    m_glyphs.assign(pairCounts.size(), nullptr);
    ForgetMemos();
    size_t at = 0;
    for (size_t i = 0; i < pairCounts.size(); ++i) {
        m_glyphs[i] = reinterpret_cast<VXGlyph2*>(m_recordStore.data() + at);
        m_glyphs[i]->kerningCount = int16_t(pairCounts[i]);
        at += RecordSize(pairCounts[i]);
    }
    m_glyphCount = int(pairCounts.size());
}

int CFontKV::TallestGlyph() const {
    int tallest = 0;
    for (const VXGlyph2* g : m_glyphs) tallest = std::max(tallest, int(g->h));
    return tallest;
}

// Packs three values: the low 16 bits are the first character, the next 8 the charset, the top 8
// the antialias level plus one. A zero charset or antialias byte leaves the current setting alone.
// For example 0x03010020 gives first 32, charset 1, antialias 2.
void CFontKV::SetFirstWord(uint32_t word) {
    m_first = int(word & 0xFFFF);
    if ((word >> 16) & 0xFF) m_charset = int((word >> 16) & 0xFF);
    if (word >> 24) m_antialias = int(word >> 24) - 1;
}

void CFontKV::Clear() {
    m_name.clear();
    m_scaleX = m_scaleY = 1.0f;
    m_size = 12.0f;
    m_ascenderOffset = 0;
    m_ascender = 0;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_texelOffset = 0.0f;
    m_valid = true;
    m_sprite = -1;
    if (m_cache.face) CloseFace();  // before the file bytes it reads from
    m_fileData.clear();
    m_fileData.shrink_to_fit();
    m_recordStore.clear();
    m_recordStore.shrink_to_fit();
    m_glyphs.clear();
    m_glyphCount = 0;
    ForgetMemos();
    m_slots.clear();
    m_freetype = false;
    FreeTexture();
    m_rawBytes.clear();
    m_lineHeight = 0;
    m_effects.outlineColour = 0xFFFFFFFF;
}

bool CFontKV::LoadFromChunk(const VXFontEntry& e) {
    if (e.oldLayout) return LoadFromChunk_Prev(e);
    Clear();
    m_pageEntry = e.pageEntry;
    // A size may be stored negative; only its magnitude is kept, so -12 becomes 12.
    m_size = e.size < 0.0f ? -e.size : e.size;
    m_ascenderOffset = e.ascenderOffset;
    m_ascender = e.ascender;
    m_sdfSpread = e.sdfSpread;
    m_sdfEnabled = e.sdfSpread > 0;
    FillFromEntry(e);
    // A stored line height of 0 means none was given, and the tallest glyph stands in for it.
    m_lineHeight = e.lineHeight != 0 ? e.lineHeight : TallestGlyph();
    return true;
}

bool CFontKV::LoadFromChunk_Prev(const VXFontEntry& e) {
    Clear();
    m_pageEntry = e.pageEntry;
    m_size = e.size < 0.0f ? -e.size : e.size;
    FillFromEntry(e);
    m_lineHeight = TallestGlyph();
    return true;
}

void CFontKV::FillFromEntry(const VXFontEntry& e) {
    m_bold = e.bold != 0;
    m_italic = e.italic != 0;
    SetFirstWord(e.firstWord);
    m_last = e.last;
    // Reads m_pageEntry, so the caller must have set it before this call.
    m_texWidth = m_pageEntry ? m_pageEntry->w : 0;
    m_texHeight = m_pageEntry ? m_pageEntry->h : 0;
    m_scaleX = e.scaleX;
    m_scaleY = e.scaleY;
    // Copies the pointers, not the records, and leaves m_recordStore empty.
    m_glyphs = e.glyphs;
    m_glyphCount = int(m_glyphs.size());
    ForgetMemos();
    m_name = e.faceName ? e.faceName : "";
}

void CFontKV::Assign(const CFontKV& other) {
    Clear();
    m_name = other.m_name;
    m_size = other.m_size;
    m_ascenderOffset = other.m_ascenderOffset;
    m_ascender = other.m_ascender;
    m_bold = other.m_bold;
    m_italic = other.m_italic;
    m_sprite = other.m_sprite;
    m_charset = other.m_charset;
    m_antialias = other.m_antialias;
    m_first = other.m_first;
    m_last = other.m_last;
    m_lineHeight = other.m_lineHeight;
    std::vector<int> pairs;
    for (const VXGlyph2* g : other.m_glyphs) pairs.push_back(g->kerningCount);
    AllocateRecords(pairs);
    // Copies each record together with its trailing pairs. Both sides have the same size because
    // the store was laid out from the other font's pair counts.
    for (size_t i = 0; i < pairs.size(); ++i) std::memcpy(m_glyphs[i], other.m_glyphs[i], RecordSize(pairs[i]));
    // A sprite font draws from its sprite's frames, so it has no pixel bytes or texture size to
    // take over.
    if (m_sprite < 0) {
        m_texWidth = other.m_texWidth;
        m_texHeight = other.m_texHeight;
        m_rawBytes = other.m_rawBytes;
    }
    // Comes last because it decides from the sprite, name and raw bytes copied above whether a
    // texture is made at all.
    InitTexture();
}

void CFontKV::InitTexture() {
    FreeTexture();
    if (m_sprite >= 0 || m_name.empty() || m_rawBytes.empty()) return;
    m_texture =
        GR_Texture_Create_And_Fill(m_texWidth, m_texHeight, m_rawBytes.data(), uint32_t(m_rawBytes.size()), 6, 0);
}

void CFontKV::FreeTexture() {
    if (m_texture >= 0) {
        if (m_texture == m_cache.textureId) {
            // The cache's texture goes with it: every cached glyph is forgotten.
            for (VXFTGlyphSlot* s = m_cache.head; s; s = s->next)
                if (s->glyph) s->glyph->x = s->glyph->y = -1;
            m_cache.FreeSlots();
            m_cache.texture = nullptr;
            m_cache.textureId = -1;
        }
        GR_Texture_Free(m_texture);
    }
    // With the id at -1 a repeated call does nothing.
    m_texture = -1;
}

intptr_t CFontKV::GetTexture() const {
    return m_pageEntry ? reinterpret_cast<intptr_t>(m_pageEntry) : intptr_t(m_texture);
}

// ---- Sprite fonts ------------------------------------------------------------

void CFontKV::BuildSpriteFont(int sprite, const char* utf8Map, bool proportional, int separation) {
    const SFontSpriteServices& s = g_FontSpriteServices;
    // Each service pointer may still be null. Without exists, every sprite counts as missing and
    // the font is marked invalid.
    if (!s.exists || !s.exists(sprite)) {
        m_valid = false;
        return;
    }
    if (const char* name = s.name ? s.name(sprite) : nullptr) m_name = name;
    const int frames = s.frames ? s.frames(sprite) : 0;
    if (frames <= 0) {
        m_valid = false;
        return;
    }
    m_sprite = sprite;
    std::vector<uint32_t> map = Font_DecodeUTF8(utf8Map);
    map.pop_back();
    const bool hasSpace = std::find(map.begin(), map.end(), uint32_t(' ')) != map.end();
    // Characters beyond the frame count are dropped: a map of 10 on a sprite with 4 frames gives 4
    // glyphs, plus one for the space if the map has none.
    const int n = std::min(int(map.size()), frames);
    const int count = n + (hasSpace ? 0 : 1);
    AllocateRecords(std::vector<int>(size_t(count), 0));
    const int width = s.width ? s.width(sprite) : 0, height = s.height ? s.height(sprite) : 0;
    // Starts far below zero so that negative advances, possible with a negative separation, still
    // take part in the maximum.
    int widest = -999;
    for (int i = 0; i < count; ++i) {
        VXGlyph2* g = m_glyphs[size_t(i)];
        const bool added = i == n;
        g->ch = uint16_t(added ? ' ' : map[size_t(i)]);
        // The frame number is kept in w because the sort below reorders the glyphs, after which
        // the index no longer tells the frame.
        g->w = int16_t(i);
        g->h = int16_t(height);
        m_lineHeight = std::max(m_lineHeight, height);
        if (!proportional) {
            g->shift = int16_t(width + separation);
        } else {
            // The whole sprite width is used when no edges can be read. With edges 4 and 12 and
            // separation 2, the advance is 10 and the offset -4, which puts the image's left edge
            // at the pen.
            float left = 0.0f, right = float(width);
            if (i < frames && s.frameEdges) s.frameEdges(sprite, i, &left, &right);
            g->shift = int16_t(Font_Trunc(right - left + float(separation)));
            g->offset = int16_t(Font_Trunc(-left));
        }
        if (!added) widest = std::max(widest, int(g->shift));
    }
    // A space the map lacks advances as far as the widest mapped glyph. The loop leaves it out of
    // that maximum, since its own shift is not final there.
    if (!hasSpace) m_glyphs[size_t(n)]->shift = int16_t(widest);
    // GetGlyph's binary search needs this order. Characters repeated in the map keep their
    // relative order.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                     [](const VXGlyph2* a, const VXGlyph2* b) { return a->ch < b->ch; });
    m_first = m_glyphs.empty() ? 0 : m_glyphs.front()->ch;
    m_last = m_first + m_glyphCount;
}

// ---- Lookup and measuring ----------------------------------------------------------

VXGlyph2* CFontKV::GetGlyph(int ch, bool cache) {
    int low = 0, high = m_glyphCount - 1;
    VXGlyph2* found = nullptr;
    int index = -1;
    SGlyphMemo& memo = m_glyphMemo[ch & 0xFF];
    if (MemoGlyph(ch) != nullptr) {
        index = memo.index;
        found = m_glyphs[size_t(index)];
        // Makes the range empty, so the loop below is skipped after a memo hit.
        low = high + 1;  // no search
    }
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        VXGlyph2* g = m_glyphs[size_t(mid)];
        if (g->ch == ch) {
            found = g;
            index = mid;
            break;
        }
        if (ch < g->ch)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // A missing character is replaced by the fallback glyph, and the check on ch ends the
    // recursion when the font lacks that too, giving null. The memo is filled for the fallback
    // only, so a missing character is searched again on each call.
    if (!found) return ch == kFallbackChar ? nullptr : GetGlyph(kFallbackChar, cache);
    memo.ch = ch;
    memo.index = index;
    // Only drawing needs an image, so callers that just measure pass false and take no cache slot.
    // Glyphs without area, such as a space, never get one either.
    if (cache && m_freetype && found->w > 0 && found->h > 0) {
        const int frame = GraphicsPerf::ms_frames;
        if (found->x == -1 && found->y == -1)
            m_slots[size_t(index)] = m_cache.GetLRUSlot(found, frame, m_antialias != 0);
        // Stamps the slot with the current frame on every cached lookup, not just when it is
        // filled. The slot can be null while the cache has none to give.
        if (VXFTGlyphSlot* slot = m_slots[size_t(index)]) slot->lastFrame = frame;
    }
    return found;
}

float CFontKV::SearchKerning(int other, const VXGlyph2* glyph) const {
    SKerningMemo& memo = m_kerningMemo[KerningMemoSlot(other, glyph)];
    const VXKerningPair* pairs = glyph->Pairs();
    float amount = 0.0f;
    int low = 0, high = glyph->kerningCount - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int key = pairs[mid].other;
        if (key == other) {
            amount = float(pairs[mid].amount);
            break;
        }
        if (other < key)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // A miss is stored as well, with amount 0, so pairs without kerning are not searched again
    // until another pair hashing to the same place overwrites the entry.
    memo = {glyph, other, amount};
    return amount;
}

void CFontKV::ForgetMemos() {
    for (SGlyphMemo& m : m_glyphMemo) m = SGlyphMemo{};
    for (SKerningMemo& m : m_kerningMemo) m = SKerningMemo{};
}

int CFontKV::GetShift(int ch) {
    // Passes false so that asking for an advance does not render the glyph.
    const VXGlyph2* g = GetGlyph(ch, false);
    return g ? g->shift : 0;
}

int CFontKV::TextWidth(const uint32_t* text, float spacing) {
    if (!text || !*text) return 0;
    // A previous character of -1 makes GetKerning return 0, so the first character is never
    // kerned.
    int prev = -1, total = 0;
    float f = 0.0f;
    for (; *text; ++text) {
        const int c = int(*text);
        // The pen is cut to a whole number after each character. Two advances of 5 at scale 1.5
        // with spacing 2 run 7.5, then 7 + 2 = 9, then 16.5, and the result is 16. Returning f
        // rather than total leaves out the spacing after the last character.
        f = float(GetShiftWithKerning(prev, c)) * m_scaleX + float(total);
        total = Font_Trunc(float(Font_Trunc(f)) + spacing);
        prev = c;
    }
    return Font_Trunc(f);
}

// Sums without rounding in between: the same two characters give 7.5 + 2 + 7.5 = 17. It stops at
// count or at the closing 0, whichever comes first.
float CFontKV::TextWidthN(const uint32_t* text, int count, float spacing) {
    if (!text || count < 1) return 0.0f;
    float total = 0.0f;
    int prev = -1;
    for (int i = 0; i < count && text[i]; ++i) {
        const int c = int(text[i]);
        total += float(GetShiftWithKerning(prev, c)) * m_scaleX;
        // Looks one element past the current one, so text[count] must be readable when the text is
        // longer than count. Spacing then also follows the last counted character, because more
        // text comes after it.
        if (text[i + 1] != 0) total += spacing;
        prev = c;
    }
    return total;
}

// The text plays no part: the result is the height of one line, so a line height of 15 at scale 2
// gives 30.
int CFontKV::TextHeight(const uint32_t*) const { return Font_Trunc(float(m_lineHeight) * m_scaleY); }
