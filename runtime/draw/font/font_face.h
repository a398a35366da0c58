#pragma once
// Glyph records of a FreeType face, shared by run-time fonts and the data
// file writer, so a packed font and one added from the same file at the same
// size measure alike.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/draw/font/font.h"

// One horizontal kerning pair of a face's 'kern' table (glyph indices, font units).
struct SKernEntry {
    uint16_t left, right;
    int16_t value;
};

// Every pair of the format-0 subtables whose coverage says horizontal and
// not minimum values. Each subtable's count is the smallest of its header's
// count and the whole pairs that fit in the subtable and in the table.
std::vector<SKernEntry> Font_ReadKernTable(const uint8_t* table, size_t size);
// A kerning value in font units scaled by a 16.16 factor and rounded to
// whole pixels through 26.6, every shift keeping the sign.
int Font_KernPixels(int16_t value, int64_t xScale);

struct SFaceGlyph {
    VXGlyph2 glyph;
    std::vector<VXKerningPair> pairs;  // ascending by other character
};

// The records of a sized face with its Unicode charmap selected: entry 0 a
// space carrying only the advance of U+0020, then one per charmap code below
// 0x10000 in ascending order (x = y = -1). Pairs come from 'kern' for codes
// within first..*last, *last first becoming the highest such code.
// *allCodes: every code of the charmap, those above 0xFFFF included.
// With `keep`, only the codes it accepts get records (and kerning pairs
// among themselves); *last and *allCodes still count the whole charmap.
// `loaded` is called with each record (by its index) once it is measured,
// while the face's glyph slot still holds that glyph.
std::vector<SFaceGlyph> Font_MeasureFace(FT_FaceRec_* face, int first, int* last, int* allCodes,
                                         const std::function<bool(uint32_t)>& keep = {},
                                         const std::function<void(size_t, SFaceGlyph&)>& loaded = {});
