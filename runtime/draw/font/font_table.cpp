/*
 * Keeps the table of fonts by index and reads the game data's font chunk into it. Font_Load checks
 * each entry with Font_ParseEntry before a font is built from it, and one bad entry empties the
 * whole table. Fonts added later go through Font_AddFont, which appends them and refuses invalid
 * ones. Fonts from the data are also held in pOriginalFonts, so deleting or replacing one in its
 * slot does not free it and Font_Reset_to_Original can bring it back. Font_Init sets up FreeType
 * and clears the table, and FINALIZE_Font_Main uses it again to empty everything.
 */
#include "runtime/draw/font/font_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <cstdio>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/utf8.h"
#include "runtime/gfx/texture_table.h"

namespace Font_Main {
// Indexed by font number and resized together with `names`. A null entry is a deleted or empty
// slot.
std::vector<CFontKV*> items;
std::vector<char*> names;
// Slots handed out so far, deleted ones included. It may be less than items.size(), because
// Font_AddFont grows the vectors ahead of need.
int number = 0;
int originalNumber = 0;
// Owns the fonts from the game data. While such a font is in use, `items` holds the same pointer.
std::vector<CFontKV*> pOriginalFonts;
}  // namespace Font_Main

namespace {

using namespace Font_Main;

std::vector<std::string> g_originalNames;  // T2: the names the game data gave

char* CopyName(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, true));
    std::memcpy(copy, text, n);
    return copy;
}

// The old name is freed before the new one is copied, so `text` must not point into the slot's
// current name.
void SetName(int index, const char* text) {
    KV_FREE(names[size_t(index)]);
    names[size_t(index)] = text ? CopyName(text) : nullptr;
}

// Compares the pointer as well as the index, because a low slot may meanwhile hold a replacement,
// which has to be freed as usual.
bool IsOriginal(int index, const CFontKV* font) {
    return index >= 0 && index < originalNumber && size_t(index) < pOriginalFonts.size() &&
           pOriginalFonts[size_t(index)] == font;
}

// Frees a slot's font unless the game data made it (T2: kept for the reset).
void Release(int index, CFontKV* font) {
    if (font && !IsOriginal(index, font)) CFontKV::Free(font);
}

// Release passes over the original fonts, and the second loop then frees them. Each is thus freed
// once, including those whose slot was deleted or replaced.
void FreeAll() {
    for (int i = 0; i < int(items.size()); ++i) {
        Release(i, items[size_t(i)]);
        KV_FREE(names[size_t(i)]);
    }
    for (CFontKV* f : pOriginalFonts) CFontKV::Free(f);
    items.clear();
    items.shrink_to_fit();
    names.clear();
    names.shrink_to_fit();
    pOriginalFonts.clear();
    g_originalNames.clear();
    number = originalNumber = 0;
}

// The image as the entry reader checks it.
struct Reader {
    uint8_t* base;
    uint32_t length;
    SFontChunkError* error;

    // Returns false so that a check can report and leave in one statement.
    bool Fail(uint32_t at, const char* what) const {
        if (error) *error = SFontChunkError{at, what};
        return false;
    }
    // The sum is made in 64 bits: 0xFFFFFFF0 + 44 would wrap to a small number in 32 bits and seem
    // to fit.
    bool Fits(uint32_t at, uint64_t size) const { return uint64_t(at) + size <= length; }
    // Copies the bytes because `at` need not be aligned. The caller must have checked the range
    // with Fits.
    uint32_t U32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    float F32(uint32_t at) const {
        float v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    // The text the reference at `at` names: null for 0, false when it does not end inside the image.
    bool Text(uint32_t at, const char** out) const {
        const uint32_t target = U32(at);
        *out = nullptr;
        if (target == 0) return true;
        if (target >= length || !std::memchr(base + target, 0, length - target))
            return Fail(at, "text runs past the image");
        *out = reinterpret_cast<const char*>(base + target);
        return true;
    }
};

}  // namespace

// Fills a local entry and hands it over only when every check has passed, so *entry is unchanged
// on failure. Its face name, page entry and glyphs point into the image, which must stay in memory
// while they are used.
bool Font_ParseEntry(uint8_t* base, uint32_t length, uint32_t at, int version, VXFontEntry* entry,
                     std::string* resourceName, SFontChunkError* error) {
    const Reader r{base, length, error};
    const bool old = version <= 16;
    // Both layouts share the first 40 bytes. The old one then has the glyph count at 40; the newer
    // one puts four more words there and the count at 56.
    const uint32_t fixed = old ? 44 : 60;
    if (!r.Fits(at, fixed)) return r.Fail(at, "font entry runs past the image");
    VXFontEntry e;
    e.oldLayout = old;
    const char* name = nullptr;
    if (!r.Text(at, &name) || !r.Text(at + 4, &e.faceName)) return false;
    if (old) {
        // Old entries store the size as an integer, newer ones as a float.
        e.size = float(int32_t(r.U32(at + 8)));
    } else {
        e.size = r.F32(at + 8);
        e.ascenderOffset = int32_t(r.U32(at + 40));
        e.ascender = int32_t(r.U32(at + 44));
        e.sdfSpread = int32_t(r.U32(at + 48));
        e.lineHeight = int32_t(r.U32(at + 52));
    }
    e.bold = int32_t(r.U32(at + 12));
    e.italic = int32_t(r.U32(at + 16));
    e.firstWord = r.U32(at + 20);
    e.last = int32_t(r.U32(at + 24));
    const uint32_t page = r.U32(at + 28);
    if (page) {
        if ((page & 1) || !r.Fits(page, sizeof(VXTPageEntry))) return r.Fail(at + 28, "font page entry outside the image");
        e.pageEntry = reinterpret_cast<VXTPageEntry*>(base + page);
    }
    e.scaleX = r.F32(at + 32);
    e.scaleY = r.F32(at + 36);
    const uint32_t countAt = at + (old ? 40 : 56);
    const uint32_t n = r.U32(countAt);
    // Checked before the reserve, so a wild count cannot ask for a huge allocation. The product is
    // 64-bit: 0x40000000 * 4 would be 0 in 32 bits.
    if (!r.Fits(countAt + 4, uint64_t(n) * 4)) return r.Fail(countAt, "glyph count runs past the image");
    e.glyphs.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = countAt + 4 + 4 * i, g = r.U32(slot);
        if (g == 0 || (g & 1) || !r.Fits(g, sizeof(VXGlyph2))) return r.Fail(slot, "glyph record outside the image");
        VXGlyph2* glyph = reinterpret_cast<VXGlyph2*>(base + g);
        // The fixed part was checked just above, so kerningCount can be read here. Each pair adds
        // 4 bytes after the record.
        if (glyph->kerningCount < 0 || !r.Fits(g, sizeof(VXGlyph2) + 4ull * uint64_t(glyph->kerningCount)))
            return r.Fail(g + 16, "kerning pairs run past the image");
        e.glyphs.push_back(glyph);
    }
    *entry = std::move(e);
    if (resourceName) *resourceName = name ? name : "";
    return true;
}

// The old table is freed before anything is checked, so a failed load leaves no fonts at all.
bool Font_Load(uint8_t* base, uint32_t length, uint32_t chunk, uint32_t size, int version, SFontChunkError* error) {
    const Reader r{base, length, error};
    FreeAll();
    if (size < 4 || !r.Fits(chunk, 4)) return r.Fail(chunk, "font count runs past the chunk");
    const uint32_t count = r.U32(chunk);
    // The count word and its offsets must fit in the chunk as well as in the image: a chunk of 12
    // bytes allows 2 fonts.
    if (uint64_t(count) * 4 + 4 > size || !r.Fits(chunk + 4, uint64_t(count) * 4))
        return r.Fail(chunk, "font count runs past the chunk");
    number = originalNumber = int(count);
    items.assign(count, nullptr);
    names.assign(count, nullptr);
    pOriginalFonts.assign(count, nullptr);
    g_originalNames.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.U32(chunk + 4 + 4 * i);
        // A zero offset leaves an empty slot, so the fonts after it keep their numbers.
        if (at == 0) continue;
        VXFontEntry entry;
        std::string name;
        if (!Font_ParseEntry(base, length, at, version, &entry, &name, error)) {
            FreeAll();
            return false;
        }
        CFontKV* font = new CFontKV();
        font->LoadFromChunk(entry);
        items[i] = font;
        pOriginalFonts[i] = font;
        g_originalNames[i] = name;
        SetName(int(i), name.c_str());
    }
    return true;
}

void Font_InitFreeType() {
    if (!g_FreeTypeLibrary) {
        FT_Library library = nullptr;
        const FT_Error err = FT_Init_FreeType(&library);
        if (err) {
            dbg_csol->Output("Error while initialising FreeType %d\n", err);
        } else {
            g_FreeTypeLibrary = library;
            // Starts the mirror at the module's real value, so that the first comparison in
            // GetLRUSlot is right.
            FT_Int spread = 0;
            const FT_Error e = FT_Property_Get(library, "bsdf", "spread", &spread);
            if (e)
                dbg_csol->Output("Couldn't get SDF spread value from FreeType %d\n", e);
            else
                g_Font_SDF_Spread = spread;
        }
    }
}

void Font_Init() {
    Font_InitFreeType();
    FreeAll();
}

int Font_Original_Number() { return originalNumber; }

// Frees a replacement if there is one, then restores both font and name. A slot that was empty in
// the data becomes empty again.
void Font_Reset_to_Original(int index) {
    if (index < 0 || index >= originalNumber || size_t(index) >= pOriginalFonts.size()) return;
    CFontKV* original = pOriginalFonts[size_t(index)];
    CFontKV* current = items[size_t(index)];
    if (current != original) Release(index, current);
    items[size_t(index)] = original;
    SetName(index, original ? g_originalNames[size_t(index)].c_str() : nullptr);
}

int Font_Number() { return number; }

bool Font_Exists(int index) { return index >= 0 && index < number && items[size_t(index)] != nullptr; }

const char* Font_Name(int index) { return Font_Exists(index) ? names[size_t(index)] : "<undefined>"; }

int Font_Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < number; ++i)
        if (items[size_t(i)] && names[size_t(i)] && std::strcmp(names[size_t(i)], name) == 0) return i;
    return -1;
}

// Appends the live indices without clearing `out`. The result is the number of slots, not of
// fonts; CountFonts gives the latter.
int Font_List(std::vector<int>& out) {
    for (int i = 0; i < number; ++i)
        if (items[size_t(i)]) out.push_back(i);
    return number;
}

CFontKV* Font_Data(int index) { return index >= 0 && index < number ? items[size_t(index)] : nullptr; }

int CountFonts() {
    int n = 0;
    for (int i = 0; i < number; ++i) n += items[size_t(i)] != nullptr;
    return n;
}

namespace {

}  // namespace

// Takes ownership of the font. An invalid one is freed and its index given back, so the next font
// gets the same number.
int Font_AddFont(CFontKV* font) {
    if (number == int(items.size())) {
        // Grows by five: from 3 entries to 8, which also serves the next four fonts.
        items.resize(size_t(number) + 5, nullptr);
        names.resize(size_t(number) + 5, nullptr);
    }
    const int index = number++;
    items[size_t(index)] = font;
    if (!font->m_valid) {
        CFontKV::Free(font);
        items[size_t(index)] = nullptr;
        --number;
        return -1;
    }
    char name[256];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    SetName(index, name);
    return index;
}

namespace {

// One character per frame of the sprite, from `first` on.
std::string SpriteMap(int sprite, int first) {
    // With `first` 48 and three frames the map is "012".
    const SFontSpriteServices& s = g_FontSpriteServices;
    std::string map;
    if (!s.exists || !s.exists(sprite) || !s.frames) return map;
    const int frames = s.frames(sprite);
    for (int i = 0; i < frames; ++i) {
        char buffer[8] = {};
        char* out = buffer;
        utf8_add_char(&out, first + i);
        map.append(buffer, size_t(out - buffer));
    }
    return map;
}

}  // namespace

int Font_Add(const char* fileName, float size, bool bold, bool italic, int first, int last) {
    return Font_AddFont(new CFontKV(fileName, size, bold, italic, first, last));
}

int Font_AddSpriteExt(int sprite, const char* map, bool proportional, int separation) {
    return Font_AddFont(new CFontKV(sprite, map, proportional, separation));
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation) {
    return Font_AddSpriteExt(sprite, SpriteMap(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* map, bool proportional, int separation) {
    if (index < 0 || index >= number) return false;
    // The new font is built and tested before the old one is released, so a failure leaves the
    // slot as it was. An existing name is kept.
    CFontKV* font = new CFontKV(sprite, map, proportional, separation);
    if (!font->m_valid) {
        CFontKV::Free(font);
        return false;
    }
    Release(index, items[size_t(index)]);
    items[size_t(index)] = font;
    if (!names[size_t(index)]) {  // T1: a deleted slot filled again gets a name
        char name[256];
        std::snprintf(name, sizeof name, "__newfont%d", index);
        SetName(index, name);
    }
    return true;
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation) {
    return Font_ReplaceSpriteExt(index, sprite, SpriteMap(sprite, first).c_str(), proportional, separation);
}

// The slot is emptied but not removed, so other fonts keep their numbers. Font_AddFont does not
// fill it again; a replace or a reset can.
bool Font_Delete(int index) {
    if (!Font_Exists(index)) return false;
    Release(index, items[size_t(index)]);
    items[size_t(index)] = nullptr;
    SetName(index, nullptr);
    return true;
}

int Font_FreeTextures() {
    for (int i = 0; i < number; ++i)
        if (items[size_t(i)]) items[size_t(i)]->FreeTexture();
    return number;
}

void FINALIZE_Font_Main() {
    // Must come first, while the fonts in the table still exist. Font_Init then frees them and
    // leaves the FreeType library open.
    Font_FreeTextures();
    Font_Init();
}
