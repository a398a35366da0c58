// PVRTC decoding: end colours and modulation of blocks whose neighbours are
// alike (so the bilinear upscale is constant and each pixel is a plain blend
// in eighths), the block order, both bit rates and their modes, and the
// legacy PVR header's checks.
#include "platform/pvrtc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/pvr_file.h"

namespace kp = kvplatform;

namespace {

using kvtest::PutU32;

std::vector<uint8_t> Blocks(size_t count, uint32_t modulation, uint32_t colours) {
    return kvtest::PvrtcBlocks(count, modulation, colours);
}

// Colour A opaque red (RGB 554), colour B opaque blue (RGB 555); mode bit.
constexpr uint32_t kRedBlue = (0x8000u | (31u << 10)) | (0x8000u | 31u) << 16;

std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, int w, int h, bool twoBit) {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 0xCD);
    EXPECT_TRUE(kp::DecodePvrtc(data.data(), data.size(), w, h, twoBit, out.data()));
    return out;
}

// Red blended toward blue by `weight` eighths.
void ExpectBlend(const std::vector<uint8_t>& rgba, int w, int x, int y, int weight, int alpha = 255) {
    const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    EXPECT_EQ(p[0], std::lround(255.0 * (8 - weight) / 8)) << x << "," << y;
    EXPECT_EQ(p[1], 0) << x << "," << y;
    EXPECT_EQ(p[2], std::lround(255.0 * weight / 8)) << x << "," << y;
    EXPECT_EQ(p[3], alpha) << x << "," << y;
}

TEST(Pvrtc, FourBitLevelsAreEighthsZeroThreeFiveEight) {
    // Pixel i of a block has modulation value i % 4.
    const auto rgba = Decode(Blocks(4, 0xE4E4E4E4u, kRedBlue), 8, 8, false);
    const int levels[4] = {0, 3, 5, 8};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) ExpectBlend(rgba, 8, x, y, levels[x % 4]);
    }
}

TEST(Pvrtc, FourBitPunchThroughHalvesAndClearsAlphaForTwo) {
    const auto rgba = Decode(Blocks(4, 0xE4E4E4E4u, kRedBlue | 1), 8, 8, false);
    const int weights[4] = {0, 4, 4, 8};
    for (int x = 0; x < 4; ++x) ExpectBlend(rgba, 8, x, 0, weights[x], x == 2 ? 0 : 255);
}

TEST(Pvrtc, TranslucentColoursExpandTheirBits) {
    // A: alpha 3 bits 5, R 4 bits 15, G 0, B 3 bits 0; B: alpha 7, R 0, G 0, B 4 bits 15.
    const uint32_t a = (5u << 12) | (15u << 8), b = (7u << 12) | 15u;
    const auto rgba = Decode(Blocks(4, 0, a | b << 16), 8, 8, false);  // all colour A
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 182);  // 101 -> 10110110
    const auto blue = Decode(Blocks(4, 0xFFFFFFFFu, a | b << 16), 8, 8, false);
    EXPECT_EQ(blue[2], 255);
    EXPECT_EQ(blue[3], 255);
}

TEST(Pvrtc, BlocksAreInMortonOrder) {
    // Black and white ends; only the block at index `lit` is white.
    const uint32_t blackWhite = 0x8000u | (0x8000u | 0x7FFFu) << 16;
    const struct {
        int w, h;
        size_t lit;
        int blockX, blockY;
    } cases[] = {
        {8, 8, 1, 0, 1},    // y takes the lowest bit
        {8, 8, 2, 1, 0},
        {16, 8, 4, 2, 0},   // 4 x 2 blocks: past the smaller side, x's rest bits
        {8, 16, 4, 0, 2},
    };
    for (const auto& c : cases) {
        const size_t count = size_t(c.w / 4) * size_t(c.h / 4);
        std::vector<uint8_t> data = Blocks(count, 0, blackWhite);
        PutU32(data, c.lit * 8, 0xFFFFFFFFu);
        const auto rgba = Decode(data, c.w, c.h, false);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const bool white = x / 4 == c.blockX && y / 4 == c.blockY;
                EXPECT_EQ(rgba[(size_t(y) * size_t(c.w) + size_t(x)) * 4], white ? 255 : 0)
                    << c.w << "x" << c.h << " at " << x << "," << y;
            }
        }
    }
}

TEST(Pvrtc, TwoBitDirectModeIsOneBitAPixel) {
    // 16 x 8 in 8 x 4 blocks: pixel (x, y) of a block is bit y * 8 + x.
    const auto rgba = Decode(Blocks(4, 0x0F0F0F0Fu, kRedBlue), 16, 8, true);
    for (int x = 0; x < 8; ++x) ExpectBlend(rgba, 16, x, 1, x < 4 ? 8 : 0);
}

TEST(Pvrtc, TwoBitInterpolatedModeFillsTheOddSquaresFromTheirNeighbours) {
    // Stored values (even squares) 3 on even rows, 0 on odd rows; bit 0 and
    // bit 20 choose the neighbours of the odd squares.
    const struct {
        uint32_t modulation;
        const char* mode;
        int evenRow, oddRow;  // weight of an odd square on such a row
    } cases[] = {
        {0x00FF00FEu, "both", 4, 4},
        {0x00EF00FFu, "horizontal", 8, 0},
        {0x00FF00FFu, "vertical", 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto rgba = Decode(Blocks(4, c.modulation, kRedBlue | 1), 16, 8, true);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool stored = (x + y) % 2 == 0;
                const int weight = stored ? (y % 2 == 0 ? 8 : 0) : (y % 2 == 0 ? c.evenRow : c.oddRow);
                ExpectBlend(rgba, 16, x, y, weight);
            }
        }
    }
}

TEST(Pvrtc, RefusesSidesThatAreNotPowersOfTwoAndShortData) {
    std::vector<uint8_t> out(64 * 64 * 4);
    const auto data = Blocks(64, 0, kRedBlue);  // 512 bytes: 32 x 32 at 4 bits
    EXPECT_EQ(kp::PvrtcDataSize(32, 32, false), 512u);
    EXPECT_EQ(kp::PvrtcDataSize(1, 1, false), 32u);  // at least 2 x 2 blocks
    EXPECT_EQ(kp::PvrtcDataSize(1, 1, true), 32u);
    EXPECT_EQ(kp::PvrtcDataSize(64, 32, true), 512u);
    EXPECT_TRUE(kp::DecodePvrtc(data.data(), data.size(), 32, 32, false, out.data()));
    EXPECT_TRUE(kp::DecodePvrtc(data.data(), data.size(), 1, 1, false, out.data()));
    EXPECT_FALSE(kp::DecodePvrtc(data.data(), data.size(), 64, 32, false, out.data()));
    EXPECT_FALSE(kp::DecodePvrtc(data.data(), data.size(), 24, 8, false, out.data()));
    EXPECT_FALSE(kp::DecodePvrtc(data.data(), data.size(), 0, 8, false, out.data()));
    EXPECT_FALSE(kp::DecodePvrtc(data.data(), data.size(), 32768, 1, false, out.data()));
}

std::vector<uint8_t> PvrFile(uint32_t width, uint32_t height, uint32_t bpp, size_t dataBytes, uint32_t offset = 52) {
    return kvtest::PvrFile(width, height, bpp, dataBytes, 0xFFFFFFFFu, kRedBlue, offset);
}

TEST(Pvr, DecodesLevelZeroAndChecksTheHeaderAgainstTheData) {
    kp::SRgbaImage image;
    ASSERT_TRUE(kp::DecodePvr(PvrFile(16, 8, 4, 64).data(), 52 + 64, &image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.pixels[2], 255);  // all colour B
    ASSERT_TRUE(kp::DecodePvr(PvrFile(16, 8, 2, 32).data(), 52 + 32, &image));

    const struct {
        const char* why;
        std::vector<uint8_t> file;
        size_t size;  // 0: the whole file
    } refused[] = {
        {"short of the 4-bit data", PvrFile(16, 16, 4, 64), 0},
        {"header alone", PvrFile(16, 8, 4, 64), 52},
        {"shorter than the header", PvrFile(16, 8, 4, 64), 51},
        {"data offset past the end", PvrFile(16, 8, 4, 64, 1000), 0},
        {"data offset leaves too little", PvrFile(16, 8, 4, 64, 60), 0},
        {"wider than 16384", PvrFile(32768, 8, 4, 64), 0},
        {"width not a power of two", PvrFile(24, 8, 4, 96), 0},
        {"no width", PvrFile(0, 8, 4, 64), 0},
    };
    for (const auto& r : refused) {
        kp::SRgbaImage untouched;
        untouched.width = 7;
        EXPECT_FALSE(kp::DecodePvr(r.file.data(), r.size ? r.size : r.file.size(), &untouched)) << r.why;
        EXPECT_EQ(untouched.width, 7) << r.why;
    }
    std::vector<uint8_t> untagged = PvrFile(16, 8, 4, 64);
    untagged[44] = 'X';
    EXPECT_FALSE(kp::DecodePvr(untagged.data(), untagged.size(), &image));
}

}  // namespace
