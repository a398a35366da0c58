#pragma once
// The built-in image store: a few images the runtime draws without any file
// (the fourteen particle shapes, the debug overlay font, the mouse cursor),
// kept as one read-only block for the life of the process.
//
// Store layout, little-endian:
//   int32 n (entry count), n x {int32 size, int32 offset from the store start},
//   the entries, each at a multiple of 128 bytes (gaps are zero).
// An entry is a PNG file or a raw image: "RAW ", uint32 width, uint32 height,
// uint32 0, then width x height x 4 bytes of R, G, B, A.
//
// This program's entries:
//   0        raw 64 x 64 opaque white
//   1 - 14   raw 64 x 64 white, particle shape k (in shape-number order) in
//            the alpha of entry k + 1
//   15       raw 256 x 128 white, debug font glyphs in the alpha (see
//            g_DebugFontGlyphs)
//   16       PNG 64 x 64 RGBA mouse cursor (hot spot at its top-left corner)
#include <array>
#include <cstdint>

struct Texture;

class RomDisk {
public:
    // Records the store; later lookups read its table.
    static void Init(const void* store);
    // Address of entry i, or null outside 0..n-1 (or before Init).
    static const void* Load(int i);
    // A new texture over entry i's bytes (format 0, the bytes kept by
    // reference); outside 0..n-1 the same with no bytes. Defined with the
    // graphics back end (runtime/gfx/rom_disk_texture.cpp).
    static Texture* LoadTexture(int i);
    // Byte size of entry i, or 0 outside 0..n-1.
    static int Size(int i);
    // True for any address inside the store (header to the end of its last
    // entry); textures never free such memory.
    static bool MemoryInRomDisk(const void* address);

    static const uint8_t* ms_pRomDiskBase;
    static uint32_t ms_nRomDiskSize;  // bytes from the store start to the end of its last entry
};

// This program's store, built on first use and never freed; converts to the
// store's address: RomDisk::Init(g_RomDisk).
struct RomDiskImage {
    operator const void*() const;
};
extern const RomDiskImage g_RomDisk;

constexpr int kRomDiskEntries = 17;
constexpr int kRomDiskDebugFont = 15;
constexpr int kRomDiskCursor = 16;

// Glyphs of the debug font image for character codes 32 to 136: the glyph's
// rectangle in the 256 x 128 image (u, v = top-left texel; w = advance width,
// h = line height in texels). Codes 127 to 136 are symbols: block, arrows up,
// down, left, right, check mark, cross, bullet, degree sign, ellipsis.
struct DebugFontGlyph {
    uint8_t u, v, w, h;
};
constexpr int kDebugFontFirstChar = 32;
constexpr int kDebugFontGlyphCount = 105;
extern const std::array<DebugFontGlyph, kDebugFontGlyphCount> g_DebugFontGlyphs;
