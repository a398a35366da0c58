/*
 * Checks the built-in image store against its own binary layout: a count word, a table, then
 * entries padded to 128 bytes. The fixture initialises the store once, and the tests then only
 * read it through small helpers that decode little-endian words and pixel alpha. Raw images are
 * checked byte by byte and glyph rectangles are compared with the font image, while the PNG cursor
 * goes through a temporary file to a Python script.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "runtime/core/image_store.h"
#include "runtime/core/memory_manager.h"
#include "tests/support/python_oracle.h"

namespace {

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: bytes 0, 1,
// 0, 0 give 256. Each byte is widened before its shift, since a byte above 127 shifted by 24 would
// not fit a signed int.
uint32_t Le32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Out-of-range indexes load as null, so callers must pass a valid one before reading through the
// result.
const uint8_t* Entry(int i) { return static_cast<const uint8_t*>(RomDisk::Load(i)); }

// Alpha of pixel (x, y) of a raw entry.
int Alpha(int entry, int x, int y) {
    const uint8_t* e = Entry(entry);
    // Pixels follow a 16-byte header, row by row, four bytes each with alpha last. In a 64-wide
    // entry, pixel (32, 32) has its alpha at 16 + 2080 * 4 + 3 = 8339.
    return e[16 + (size_t(y) * Le32(e + 4) + size_t(x)) * 4 + 3];
}

class ImageStore : public testing::Test {
protected:
    // Runs once before the first test of the suite; every lookup below depends on it.
    static void SetUpTestSuite() { RomDisk::Init(g_RomDisk); }
};

}  // namespace

TEST_F(ImageStore, Lookups) {
    EXPECT_EQ(static_cast<const void*>(RomDisk::ms_pRomDiskBase), static_cast<const void*>(g_RomDisk));
    EXPECT_EQ(Le32(RomDisk::ms_pRomDiskBase), uint32_t(kRomDiskEntries));
    // 16 header bytes plus 64 * 64 * 4 pixel bytes.
    for (int i = 0; i <= 14; ++i) EXPECT_EQ(RomDisk::Size(i), 16400) << i;
    EXPECT_EQ(RomDisk::Size(kRomDiskDebugFont), 131088);
    EXPECT_GT(RomDisk::Size(kRomDiskCursor), 0);
    EXPECT_EQ(RomDisk::Size(17), 0);
    EXPECT_EQ(RomDisk::Size(-1), 0);
    EXPECT_EQ(RomDisk::Load(-1), nullptr);
    EXPECT_EQ(RomDisk::Load(17), nullptr);

    // Entries start at multiples of 128 and never overlap; gaps are zero.
    size_t previousEnd = 4 + 8 * kRomDiskEntries;
    for (int i = 0; i < kRomDiskEntries; ++i) {
        size_t offset = size_t(Entry(i) - RomDisk::ms_pRomDiskBase);
        EXPECT_EQ(offset % 128, 0u) << i;
        ASSERT_GE(offset, previousEnd) << i;
        for (size_t g = previousEnd; g < offset; ++g) ASSERT_EQ(RomDisk::ms_pRomDiskBase[g], 0) << g;
        // The unrounded end lets the next pass check the padding: 16400 bytes end 16 past a
        // multiple of 128, so at least 112 zeros must follow before another entry.
        previousEnd = offset + size_t(RomDisk::Size(i));
    }
    EXPECT_EQ(RomDisk::ms_nRomDiskSize, previousEnd);
}

TEST_F(ImageStore, MemoryInRomDisk_CoversEveryEntry) {
    for (int i = 0; i < kRomDiskEntries; ++i) {
        EXPECT_TRUE(RomDisk::MemoryInRomDisk(Entry(i))) << i;
        EXPECT_TRUE(RomDisk::MemoryInRomDisk(Entry(i) + RomDisk::Size(i) - 1)) << i;
    }
    void* heap = MemoryManager::Alloc(64, __FILE__, __LINE__, false);
    EXPECT_FALSE(RomDisk::MemoryInRomDisk(heap));
    MemoryManager::Free(heap);
    EXPECT_FALSE(RomDisk::MemoryInRomDisk(RomDisk::ms_pRomDiskBase - 1));
    // The range is half-open: the cursor's last byte is inside, the one after it is not.
    EXPECT_FALSE(RomDisk::MemoryInRomDisk(Entry(kRomDiskCursor) + RomDisk::Size(kRomDiskCursor)));
    EXPECT_FALSE(RomDisk::MemoryInRomDisk(nullptr));
}

TEST_F(ImageStore, RawEntriesAreWhiteWithShapesInAlpha) {
    for (int i = 0; i <= kRomDiskDebugFont; ++i) {
        const uint8_t* e = Entry(i);
        ASSERT_EQ(std::memcmp(e, "RAW ", 4), 0) << i;
        uint32_t w = Le32(e + 4), h = Le32(e + 8);
        EXPECT_EQ(Le32(e + 12), 0u);
        EXPECT_EQ(i == kRomDiskDebugFont ? 256u : 64u, w);
        EXPECT_EQ(i == kRomDiskDebugFont ? 128u : 64u, h);
        // Must hold before the loop below, which trusts w and h to stay inside the entry.
        ASSERT_EQ(size_t(RomDisk::Size(i)), 16 + size_t(w) * h * 4);
        for (size_t p = 0; p < size_t(w) * h; ++p)
            ASSERT_TRUE(e[16 + p * 4] == 255 && e[17 + p * 4] == 255 && e[18 + p * 4] == 255) << i;
    }
    // Entry 0 is opaque everywhere; every shape is drawn and differs from the others.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Alpha(0, x, y), 255);
    std::set<std::string> distinct;
    for (int shape = 0; shape < 14; ++shape) {
        const uint8_t* e = Entry(shape + 1) + 16;
        // The explicit length keeps zero bytes from ending the string early.
        distinct.insert(std::string(reinterpret_cast<const char*>(e), 64 * 64 * 4));
        int ink = 0;
        for (int p = 0; p < 64 * 64; ++p) ink += e[p * 4 + 3];
        // Alpha is summed, so a shape needs more than four fully opaque pixels' worth.
        EXPECT_GT(ink, 255 * 4) << "shape " << shape;
    }
    EXPECT_EQ(distinct.size(), 14u);
    // Disk (shape 1): solid centre, clear corners; square (shape 2): solid corners.
    EXPECT_EQ(Alpha(2, 32, 32), 255);
    EXPECT_EQ(Alpha(2, 0, 0), 0);
    EXPECT_EQ(Alpha(3, 0, 0), 255);
}

TEST_F(ImageStore, DebugFontGlyphsLieInTheImage) {
    for (int i = 0; i < kDebugFontGlyphCount; ++i) {
        const DebugFontGlyph& g = g_DebugFontGlyphs[size_t(i)];
        EXPECT_LE(g.u + g.w, 256) << i;
        EXPECT_LE(g.v + g.h, 128) << i;
        EXPECT_GT(g.w, 0) << i;
        int ink = 0;
        // Any nonzero alpha counts, so faint edge pixels are ink too.
        for (int y = g.v; y < g.v + g.h; ++y)
            for (int x = g.u; x < g.u + g.w; ++x) ink += Alpha(kRomDiskDebugFont, x, y) ? 1 : 0;
        if (i == 0)
            EXPECT_EQ(ink, 0) << "space";
        else
            EXPECT_GT(ink, 0) << "code " << i + kDebugFontFirstChar;
    }
    const DebugFontGlyph& at = g_DebugFontGlyphs['@' - kDebugFontFirstChar];
    EXPECT_EQ(at.h, 13);
    EXPECT_EQ(g_DebugFontGlyphs['P' - kDebugFontFirstChar].h, 15);
    // Nothing is drawn outside the glyph rectangles.
    int outside = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            if (!Alpha(kRomDiskDebugFont, x, y)) continue;
            bool in = false;
            // Right and bottom edges are exclusive: u = 10 with w = 5 covers columns 10 to 14.
            for (const auto& g : g_DebugFontGlyphs) in = in || (x >= g.u && x < g.u + g.w && y >= g.v && y < g.v + g.h);
            outside += in ? 0 : 1;
        }
    EXPECT_EQ(outside, 0);
}

TEST_F(ImageStore, CursorIsAValidPng) {
    // Python's zlib checks the chunk CRCs and inflates the rows.
    char path[] = "/tmp/kvcursorXXXXXX";
    // Replaces the X characters in place, so path must be a writable array; the script and unlink
    // then use the resulting name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, Entry(kRomDiskCursor), size_t(RomDisk::Size(kRomDiskCursor))), RomDisk::Size(kRomDiskCursor));
    close(fd);
    // Each inflated row is a filter byte plus 64 * 4 colour bytes, 257 in all, hence 64 * 257 =
    // 16448. Tuples compare by x first, so max(drawn)[0] is the rightmost drawn column; the lowest
    // row needs its own max.
    const std::string out = kvtest::Python(
        "import struct, zlib, sys\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "pos, idat, ihdr = 8, b'', None\n"
        "while pos < len(d):\n"
        "    n, = struct.unpack('>I', d[pos:pos+4]); t = d[pos+4:pos+8]; body = d[pos+8:pos+8+n]\n"
        "    assert zlib.crc32(t + body) == struct.unpack('>I', d[pos+8+n:pos+12+n])[0]\n"
        "    if t == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)\n"
        "    if t == b'IDAT': idat += body\n"
        "    pos += 12 + n\n"
        "raw = zlib.decompress(idat)\n"
        "rows = [raw[y*257:(y+1)*257] for y in range(64)]\n"
        "opaque = sum(1 for r in rows for x in range(64) if r[1+x*4+3] == 255)\n"
        "drawn = [(x, y) for y, r in enumerate(rows) for x in range(64) if r[1+x*4+3]]\n"
        "print(ihdr, len(raw), all(r[0] == 0 for r in rows), opaque > 100, max(drawn)[0], max(y for _, y in drawn))\n",
        "", {path});
    unlink(path);
    // The arrow's rim reaches column 26 and row 41, and no further.
    EXPECT_EQ(out, "(64, 64, 8, 6, 0, 0, 0) 16448 True True 26 41");
}
