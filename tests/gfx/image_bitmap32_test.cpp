// CBitmap32: construction, background removal and edge work, alpha, resize,
// the opaque area, and conversions to and from platform bitmaps.
#include "runtime/gfx/bitmap32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/bitmap.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRedWord = 0xFF0000FFu;  // memory: red, green, blue, alpha

std::vector<uint32_t> Words(const CBitmap32& b) {
    int length = 0;
    uint32_t* pixels = nullptr;
    b.GetData(&length, &pixels);
    return std::vector<uint32_t>(pixels, pixels + length / 4);
}

// A bitmap of the given words (row after row).
CBitmap32 Make(int width, int height, const std::vector<uint32_t>& words) {
    CBitmap32 b(width, height, 0u);
    int length = 0;
    uint32_t* pixels = nullptr;
    b.GetData(&length, &pixels);
    std::memcpy(pixels, words.data(), size_t(length));
    return b;
}

TEST(Bitmap32, SizeAndColourStoresRedFirstInMemory) {
    CBitmap32 red(1, 1, 0x0000FFu);
    EXPECT_EQ(Words(red), std::vector<uint32_t>{kRedWord});
    uint8_t bytes[4];
    std::memcpy(bytes, Words(red).data(), 4);
    EXPECT_EQ(bytes[0], 255);  // red, as every texture and PNG path reads it
    EXPECT_EQ(bytes[2], 0);
    CBitmap32 odd(0, -5, 0x123456u);
    EXPECT_TRUE(odd.IsValid());
    EXPECT_EQ(odd.GetWidth(), 1);
    EXPECT_EQ(odd.GetHeight(), 1);
}

TEST(Bitmap32, RemoveBackgroundAndImproveBoundary) {
    // White everywhere but a red centre; the bottom-left pixel (white) is the background.
    std::vector<uint32_t> words(9, kWhite);
    words[4] = kRedWord;
    CBitmap32 b = Make(3, 3, words);
    b.RemoveBackground();
    const std::vector<uint32_t> got = Words(b);
    for (int i : {1, 3, 5, 7}) EXPECT_EQ(got[i], 0x000000FFu) << i;  // red with alpha 0
    for (int i : {0, 2, 6, 8}) EXPECT_EQ(got[i], 0x00FFFFFFu) << i;  // white with alpha 0
    EXPECT_EQ(got[4], kRedWord);
}

TEST(Bitmap32, SmoothEdgesTakes32PerTransparentNeighbour) {
    // Row: transparent, opaque, transparent.
    CBitmap32 b = Make(3, 1, {0x00000000u, 0xFF112233u, 0x00000000u});
    b.SmoothEdges();
    EXPECT_EQ(Words(b)[1] >> 24, 191u);
    // A pixel brought to alpha 0 counts as transparent when visited later.
    CBitmap32 c = Make(3, 1, {0x00000000u, 0x20112233u, 0xFF445566u});
    c.SmoothEdges();
    EXPECT_EQ(Words(c)[2] >> 24, 0xFFu - 32);
}

TEST(Bitmap32, AlphaFromAMaskAndSetAlpha) {
    CBitmap32 b(2, 1, 0x445566u);
    CBitmap32 mask = Make(1, 1, {0xFF5A3C1Eu});  // grey (30, 60, 90): mean 60
    b.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0x3C445566u, 0xFF445566u}));
    b.SetAlpha(0x180);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{0x80445566u, 0x80445566u}));
}

TEST(Bitmap32, StretchRepeatsPixels) {
    CBitmap32 b = Make(2, 2, {1, 2, 3, 4});
    b.Stretch(4, 4);
    int length = 0;
    uint32_t* pixels = nullptr;
    b.GetData(&length, &pixels);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(Words(b), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    b.Stretch(0, 4);  // refused
    EXPECT_EQ(b.GetWidth(), 4);
}

TEST(Bitmap32, BoundingBoxOfTheOpaquePixels) {
    float r[4] = {9, 9, 9, 9};
    std::vector<uint32_t> words(6 * 8, 0x00FFFFFFu);
    Make(6, 8, words).BoundingBox(r);
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0, 0, 0, 0}));
    words[5 * 6 + 3] = 0x01000000u;
    Make(6, 8, words).BoundingBox(r);
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{3, 5, 3, 5}));
}

TEST(Bitmap32, SubRectangleInsideTheSourceOnly) {
    const CBitmap32 source = Make(3, 2, {1, 2, 3, 4, 5, 6});
    CBitmap32 inside(&source, 1, 0, 2, 2);
    ASSERT_TRUE(inside.IsValid());
    EXPECT_EQ(Words(inside), (std::vector<uint32_t>{2, 3, 5, 6}));
    EXPECT_FALSE(CBitmap32(&source, 2, 0, 2, 2).IsValid());  // one pixel past the right edge
    EXPECT_FALSE(CBitmap32(&source, -1, 0, 1, 1).IsValid());
    CBitmap32 copy(source);
    copy.__Free();
    EXPECT_FALSE(copy.IsValid());
    CBitmap32 copyOfInvalid(copy);
    EXPECT_FALSE(copyOfInvalid.IsValid());
    EXPECT_TRUE(Words(copyOfInvalid).empty());
    copy.Assign(source);
    EXPECT_EQ(Words(copy), Words(source));
}

TEST(Bitmap32, GradientsAndColourMerge) {
    // Left to right from red to blue over 4 columns: u = 0, 0.25, 0.5, 0.75.
    CBitmap32 g(4, 1, 0x0000FFu, 0xFF0000u, 0);
    EXPECT_EQ(Words(g), (std::vector<uint32_t>{0xFF0000FFu, 0xFF4000BFu, 0xFF800080u, 0xFFBF0040u}));
    CBitmap32 v(1, 2, 0x000000u, 0x0000FFu, 1);  // top to bottom: u = 0, 0.5
    EXPECT_EQ(Words(v), (std::vector<uint32_t>{0xFF000000u, 0xFF000080u}));
    CBitmap32 ring(5, 5, 0x000000u, 0x0000FFu, 2);  // colour 1 at the border
    EXPECT_EQ(Words(ring)[0], 0xFF000000u);
    EXPECT_EQ(Words(ring)[12], 0xFF0000CCu);  // centre: u = 2 / 2.5
    // Nearest integer, ties to even.
    EXPECT_EQ(Graphics_Bitmap32::Color_Merge(0xFF000000u, 0x00030101u, 0.5), 0x00020000u);
}

TEST(Bitmap32, PlatformBitmapsBothWays) {
    std::unique_ptr<IBitmap> rgb(IBitmap::Create());
    rgb->SetPixelFormat(ePF_24Bit);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    auto* bytes = static_cast<uint8_t*>(rgb->LockBits(0, nullptr, nullptr));
    const uint8_t row[6] = {255, 0, 0, 0, 0, 255};  // red, blue
    std::memcpy(bytes, row, 6);
    EXPECT_EQ(Words(CBitmap32(rgb.get(), false, false)), (std::vector<uint32_t>{kRedWord, 0xFFFF0000u}));
    EXPECT_FALSE(CBitmap32(nullptr, false, false).IsValid());

    // Keeping alpha needs 32-bit pixels, copied word for word; back out again.
    EXPECT_FALSE(CBitmap32(rgb.get(), false, false, true).IsValid());
    const CBitmap32 source = Make(2, 2, {0x11223344u, 0x00000000u, 0x80FF0000u, kWhite});
    std::unique_ptr<IBitmap> out(source.CreateBitmap32());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPixelFormat(), ePF_32Bit);
    EXPECT_EQ(Words(CBitmap32(out.get(), false, false, true)), Words(source));
    // The converting form drops alpha; the last row's first pixel is the background,
    // which then takes its opaque right neighbour's colour.
    EXPECT_EQ(Words(CBitmap32(out.get(), true, false)),
              (std::vector<uint32_t>{0xFF223344u, 0xFF000000u, 0x00FFFFFFu, 0xFFFFFFFFu}));
}

}  // namespace
