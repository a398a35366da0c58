#pragma once
// The runtime's font: a table of glyph records sorted by character code, each
// saying where its image lies, its size, the pen advance and its kerning
// against the character before it. Images come from a texture page entry
// (game-data fonts and the built-in default font), from a glyph cache a
// FreeType face fills (fonts added from files), or from sprite frames.
// Main thread only.
//
//  F1. A glyph record is 18 bytes and 4 per kerning pair, the same in the game
//      data and in memory (2-byte aligned). Pairs are ascending by the other
//      character read as unsigned 16 bits, and so are searched.
//  F2. Glyph records of a game-data font lie in the image (never freed); every
//      other font keeps its records in m_recordStore. The pointer table is
//      always the font's own.
//  F3. A FreeType font is one with a slot table; its glyphs have x = y = -1
//      while their image is not in the cache.
//  F4. Text given to measuring and drawing is 32-bit characters ended by 0.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/font_effect_params.h"

struct VXTPageEntry;
struct Texture;
struct FT_FaceRec_;
struct RValue;
class VXObjectBase;

struct VXKerningPair {
    uint16_t other;  // F1
    int16_t amount;
};

struct VXGlyph2 {
    uint16_t ch;
    int16_t x, y;     // on the page entry's area / cache texture (-1: not cached)
    int16_t w, h;     // sprite fonts: w is the frame to draw
    int16_t shift;    // advance
    int16_t offset;   // x offset of the image from the pen
    int16_t yoffset;  // from the line top
    int16_t kerningCount;

    VXKerningPair* Pairs() { return reinterpret_cast<VXKerningPair*>(this + 1); }
    const VXKerningPair* Pairs() const { return reinterpret_cast<const VXKerningPair*>(this + 1); }
};
static_assert(sizeof(VXGlyph2) == 18 && alignof(VXGlyph2) == 2);
static_assert(sizeof(VXKerningPair) == 4 && alignof(VXKerningPair) == 2);

// The SDF effect settings of a font or a text element: FontEffectParams
// (font_effect_params.h).

// One cell of a glyph cache; slots form a list from most to least recently used.
struct VXFTGlyphSlot {
    VXFTGlyphSlot* next = nullptr;  // toward the tail
    VXFTGlyphSlot* prev = nullptr;  // toward the head
    VXGlyph2* glyph = nullptr;
    int x = 0, y = 0;  // top left of the cell inside the margin
    int lastFrame = -1;
};

// The texture a FreeType font renders its glyphs into on demand.
struct VXFTGlyphCache {
    VXFTGlyphSlot* head = nullptr;
    VXFTGlyphSlot* tail = nullptr;
    Texture* texture = nullptr;   // pixels written directly (RGBA8, rows top first)
    FT_FaceRec_* face = nullptr;  // owned by the font
    int textureId = -1;
    int slotCount = 0;
    int cellWidth = -1, cellHeight = -1;  // largest glyph extent rendered so far
    int textureWidth = 0, textureHeight = 0;
    int marginX = 2, marginY = 2;
    bool sdf = false;
    int sdfSpread = 0;

    VXFTGlyphCache() = default;
    VXFTGlyphCache(const VXFTGlyphCache&) = delete;
    VXFTGlyphCache& operator=(const VXFTGlyphCache&) = delete;
    ~VXFTGlyphCache() { FreeSlots(); }

    bool Init(int width, int height, FT_FaceRec_* face, int glyphCount, int spread);
    void BuildGlyphSlotList();
    // The slot `glyph` now lives in (rendered into it), or null when no
    // slot exists yet.
    VXFTGlyphSlot* GetLRUSlot(VXGlyph2* glyph, int frame, bool antialias);
    void FreeSlots();
};

// The record of the built-in default font compiled into the program.
struct VXEmbeddedGlyph {
    uint16_t ch;
    int16_t x, y, w, h, shift, offset;
    int16_t kerningCount;
    const VXKerningPair* pairs;
};
struct VXEmbeddedFont {
    const char* name;
    int32_t size, bold, italic;
    uint32_t firstWord;  // first, charset and antialias as in a FONT entry
    int32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const VXEmbeddedGlyph* glyphs;
    int32_t kerningTotal;
    uint32_t pngLength;
    const uint8_t* png;
};
extern const VXEmbeddedFont Font_builtin;

// The FONT entry fields a font takes (read and checked by the font table).
struct VXFontEntry {
    const char* faceName = nullptr;
    float size = 0.0f;
    int32_t bold = 0, italic = 0;
    uint32_t firstWord = 0;
    int32_t last = 0;
    VXTPageEntry* pageEntry = nullptr;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
    bool oldLayout = false;
    std::vector<VXGlyph2*> glyphs;  // in the image
};

class CFontKV {
public:
    CFontKV();
    // A FreeType font from a file in the save area or the bundle.
    CFontKV(const char* fileName, float size, bool bold, bool italic, int first, int last);
    // A FreeType font from the bytes of a font file the caller read itself
    // (characters 0 to 255 measured, the others cached on demand).
    CFontKV(const char* name, std::vector<uint8_t> fileData, float size);
    // A sprite font: one glyph per map character, one sprite frame each.
    CFontKV(int sprite, const char* utf8Map, bool proportional, int separation);
    explicit CFontKV(const VXEmbeddedFont& record);
    // A fixed-grid font: four bytes x, y, w, h per character on a 256 x 128
    // page of `texture`; valid stays 0.
    CFontKV(const uint8_t* table, int first, int last, int texture);
    virtual ~CFontKV();
    CFontKV(const CFontKV&) = delete;
    CFontKV& operator=(const CFontKV&) = delete;

    static void Free(CFontKV* font) { delete font; }

    void Clear();
    // A FONT entry of the current layout; an entry of the layout of game data
    // version 16 and below goes to LoadFromChunk_Prev.
    bool LoadFromChunk(const VXFontEntry& entry);
    // An entry of the old layout: ascender fields 0, the line height always
    // the tallest glyph.
    bool LoadFromChunk_Prev(const VXFontEntry& entry);
    // Copies another font; the glyph records are copied too, so neither
    // font's table depends on the other's lifetime.
    void Assign(const CFontKV& other);
    void InitTexture();
    void FreeTexture();

    VXGlyph2* GetGlyph(int ch, bool cache);
    // The kerning of `glyph` after the character `other`: a memo's answer
    // when it has one, else a search of the glyph's pairs.
    float GetKerning(int other, const VXGlyph2* glyph) const {
        if (!glyph || other < 0 || other > 0xFFFF || glyph->kerningCount <= 0) return 0.0f;
        const SKerningMemo& memo = m_kerningMemo[KerningMemoSlot(other, glyph)];
        if (memo.glyph == glyph && memo.other == other) return memo.amount;
        return SearchKerning(other, glyph);
    }
    int GetShift(int ch);
    int GetShiftWithKerning(int prev, int ch) {
        const VXGlyph2* g = MemoGlyph(ch);
        if (!g) g = GetGlyph(ch, false);
        return g ? g->shift + int(GetKerning(prev, g)) : 0;
    }
    int TextWidth(const uint32_t* text, float spacing);
    float TextWidthN(const uint32_t* text, int count, float spacing);
    int TextHeight(const uint32_t* text) const;

    // One line, top-left at (x, y) (font_draw.cpp). Colours 0xBBGGRR, alpha
    // 0..1, angles in degrees; transformed scales include the font's own.
    void Draw_String(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void Draw_String_IDEstyle(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                              float spaceExtra, float unused1, float unused2, const FontEffectParams* params,
                              bool baseline);
    void Draw_String_Transformed(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                 uint32_t colour, float alpha);
    void Draw_String_Color(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           float alpha);
    void Draw_String_Transformed_Color(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                       uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    void EnableSDFRendering(bool on);
    void SetSDFSpread(int spread);
    // The effect settings from a script struct (font_effects.cpp): present
    // keys only, reals clamped to their ranges, the British spelling of a
    // colour key first; null does nothing. GetEffectParams makes a new struct.
    void SetEffectParams(VXObjectBase* params);
    void GetEffectParams(RValue* result) const;

    const char* GetName() const { return m_name.c_str(); }
    float GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }
    // The page entry's address when there is one, else the texture id.
    intptr_t GetTexture() const;
    bool IsUsingFreetype() const { return m_freetype; }
    bool IsSDFRenderingEnabled() const { return m_sdfEnabled; }
    int GetSDFSpread() const { return m_sdfSpread; }

    // Fields (the public state the drawing and layout code reads).
    std::string m_name;
    VXTPageEntry* m_pageEntry = nullptr;
    std::vector<uint8_t> m_rawBytes;
    std::vector<VXGlyph2*> m_glyphs;     // sorted by character (F2)
    std::vector<uint8_t> m_recordStore;  // the records the font owns (F2)
    std::vector<uint8_t> m_fileData;     // FreeType fonts: the whole font file
    VXFTGlyphCache m_cache;
    std::vector<VXFTGlyphSlot*> m_slots;  // FreeType fonts, by glyph index
    bool m_freetype = false;              // F3: the slot table exists
    float m_size = 0.0f;
    int m_ascenderOffset = 0;
    int m_ascender = 0;
    int m_sdfSpread = 0;
    FontEffectParams m_effects;
    int m_charset = 0;
    int m_antialias = 0;
    int m_first = 0, m_last = 0;
    int m_sprite = -1;
    int m_texWidth = 0, m_texHeight = 0;
    int m_lineHeight = 0;
    int m_texture = -1;
    int m_glyphCount = 0;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
    float m_texelOffset = 0.5f;
    bool m_bold = false, m_italic = false;
    bool m_valid = false;
    bool m_sdfEnabled = false;

private:
    // The glyph last found for each character's low byte: an index into
    // m_glyphs that GetGlyph checks against the table before using it, so
    // glyphs added or re-sorted since only cost a new search.
    struct SGlyphMemo {
        int ch = -1;
        int index = -1;
    };
    SGlyphMemo m_glyphMemo[256];
    // Kerning amounts already looked up, by (glyph, other character) hashed;
    // emptied whenever the glyph records are made again (ForgetMemos), since
    // a new record may take an old one's address.
    struct SKerningMemo {
        const VXGlyph2* glyph = nullptr;
        int other = -1;
        float amount = 0.0f;
    };
    mutable SKerningMemo m_kerningMemo[512];
    void ForgetMemos();
    // The glyph the memo holds for ch, when it still is the table's; else null.
    const VXGlyph2* MemoGlyph(int ch) const {
        const SGlyphMemo& memo = m_glyphMemo[ch & 0xFF];
        if (memo.ch != ch || unsigned(memo.index) >= unsigned(m_glyphCount) || size_t(memo.index) >= m_glyphs.size())
            return nullptr;
        const VXGlyph2* g = m_glyphs[size_t(memo.index)];
        return g->ch == ch ? g : nullptr;
    }
    static unsigned KerningMemoSlot(int other, const VXGlyph2* glyph) {
        return (unsigned(other) * 31u + unsigned(glyph->ch)) & 511u;
    }
    float SearchKerning(int other, const VXGlyph2* glyph) const;

    void Defaults();
    void CreateIt();
    void CloseFace();
    void SetFirstWord(uint32_t word);
    int TallestGlyph() const;
    // The fields both entry layouts share: flags, characters, scale, glyphs, name.
    void FillFromEntry(const VXFontEntry& e);
    // Allocates the pointer table and m_recordStore for records of the given
    // pair counts; record i starts zeroed with its pair count set.
    void AllocateRecords(const std::vector<int>& pairCounts);
    void BuildSpriteFont(int sprite, const char* utf8Map, bool proportional, int separation);
    void DrawColourLine(float x, float y, const uint32_t* text, float xs, float ys, float angle, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool plain);
};

// Truncation toward zero of a measure that outside numbers (scales,
// spacings) may have made huge or NaN: clamped to the int range, NaN 0.
inline int Font_Trunc(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return int(v);
}

// Number of 32-bit characters before the terminating 0.
int vxwcslen(const uint32_t* text);
// UTF-8 text decoded into 32-bit characters ended by 0 (F4).
std::vector<uint32_t> Font_DecodeUTF8(const char* text);

// The sprite facts a sprite font reads, filled by the sprite table's
// start-up. Frame edges: left and right of frame i's image in the sprite.
struct SFontSpriteServices {
    bool (*exists)(int sprite) = nullptr;
    const char* (*name)(int sprite) = nullptr;
    // Frame count; 0 when the sprite has no frame images.
    int (*frames)(int sprite) = nullptr;
    int (*width)(int sprite) = nullptr;
    int (*height)(int sprite) = nullptr;
    void (*frameEdges)(int sprite, int frame, float* left, float* right) = nullptr;
    void (*origin)(int sprite, float* x, float* y) = nullptr;
    // The sprite's own drawing of a frame (its origin applies); angle in degrees.
    void (*draw)(int sprite, int frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
                 float alpha) = nullptr;
    // The general drawing of the whole frame with four corner colours (no origin).
    void (*drawGeneral)(int sprite, int frame, float x, float y, float xs, float ys, float angle, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) = nullptr;
};
extern SFontSpriteServices g_FontSpriteServices;

// FreeType and the glyph cache.
struct FT_LibraryRec_;
extern FT_LibraryRec_* g_FreeTypeLibrary;
extern int g_Font_SDF_Spread;   // the spread the distance-field renderer is set to (pixels)
extern int g_nFontTextureSize;  // starting edge of a cache texture (pixels)
extern bool g_FontAntialias;    // new FreeType fonts are antialiased
// Sets the distance-field renderer's spread (and g_Font_SDF_Spread); false
// when FreeType refuses it.
bool Font_SetFreeTypeSpread(int spread);
// The index of the first face whose style bits (1 italic, 2 bold) equal
// `style`; -1 when none does or a face cannot be opened.
int FindFaceIndex(const uint8_t* data, size_t size, int style);
