#pragma once
// Fonts of the data file: rasterised with FreeType from a font file (glyph
// records by the same measuring as fonts added at run time, so both measure
// alike), each font's glyph images on a page of its own with 2 clear pixels
// around every glyph, and the FONT chunk in the layout of the header's
// version (16 and below: the old layout).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/image_writer.h"

namespace kvpack {

// What the manifest says of a font.
struct FontSource {
    std::string name, file;  // file: a TrueType/OpenType path
    float size = 12.0f;
    bool bold = false, italic = false;
    int first = 32, last = 127;
    // Further characters beyond first..last: inclusive ranges of code points.
    std::vector<std::pair<int, int>> extra;
    int sdfSpread = 0;  // above 0: distance-field glyphs of that spread
};

// Rasterises `source` (characters first..last, its extra ranges and U+25AF) and adds its page
// texture and page entry to `game`. Nullopt with *problem set when FreeType
// cannot open, size or map the face.
std::optional<FontAsset> RasteriseFont(const FontSource& source, Game& game, std::string* problem);
// Adds the three distance-field shaders text needs ("__vx_sdf_shader",
// "__vx_sdf_effect_shader", "__vx_sdf_blur_shader", GLSL 1.20) to the game's
// shaders, each unless one of that name is there.
void AddSDFShaders(Game& game);
// The FONT chunk: `pageAt` is where each "pages" entry was written.
void WriteFonts(ImageWriter& w, const Game& game, const std::vector<uint32_t>& pageAt);

// One line per FONT entry of the chunk whose body starts at `p`: name, face,
// size, glyph count, page entry offset, SDF spread. Throws
// std::runtime_error for an entry outside the image.
std::string DumpFonts(const std::vector<uint8_t>& image, uint64_t p, int version);

}  // namespace kvpack
