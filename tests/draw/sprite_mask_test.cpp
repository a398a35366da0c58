// Collision masks: the bit layout, masks and boxes built from frames against
// Pillow's, the shape kinds, mask selection, the nine-slice mapping of the
// bit test and frames read back from texture pages.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_mask.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/sprite_mask_support.h"

namespace {

using kvtest::Filled;
using kvtest::Frame;
using kvtest::MaskSprite;
using kvtest::Solid;

// The box's pixels as '0'/'1', row by row, read through the bit test.
std::string Bits(CSprite& s, int frame) {
    const uint8_t* mask = s.GetMaskData(frame);
    std::string out;
    for (int y = int(s.m_bbox.top); y <= int(s.m_bbox.bottom); ++y)
        for (int x = int(s.m_bbox.left); x <= int(s.m_bbox.right); ++x)
            out += s.ColMaskSet(float(x), float(y), mask, 1, 1, false) ? '1' : '0';
    return out;
}

// Pillow's answer for the same frames: per frame, the box pixels whose alpha
// exceeds `tolerance` ('0' outside the image).
std::string PillowBits(int seed, int w, int h, int frames, const tagVXRECT& box, int tolerance) {
    std::ostringstream args;
    args << seed << ' ' << w << ' ' << h << ' ' << frames << ' ' << int(box.left) << ' ' << int(box.top) << ' '
         << int(box.right) << ' ' << int(box.bottom) << ' ' << tolerance;
    return kvtest::Python(std::string(kvtest::kPillowShapes) + R"(
seed, w, h, n, L, T, R, B, tol = map(int, sys.stdin.read().split())
for im in frames(seed, w, h, n):
    a = im.getchannel('A')
    print(''.join('1' if 0 <= x < w and 0 <= y < h and a.getpixel((x, y)) > tol else '0'
                  for y in range(T, B + 1) for x in range(L, R + 1)))
)",
                          args.str());
}

TEST(SpriteMask, LayoutPutsTheLeftmostPixelInTheTopBit) {
    // A 10 x 3 box: 2 bytes a row, 3 rows; (9, 2) is bit 6 of byte 5.
    const tagVXRECT box{4, 7, 13, 9};
    EXPECT_EQ(sprite_mask::Stride(box), 2);
    EXPECT_EQ(sprite_mask::Rows(box), 3);
    uint8_t bytes[6] = {};
    CSprite::SetColMaskBit(9, 2, 2, bytes, 6);
    EXPECT_EQ(bytes[5], 0x40);
    CSprite::SetColMaskBit(0, 3, 2, bytes, 6);  // byte 6: beyond the size
    CSprite::SetColMaskBit(-1, 0, 2, bytes, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), std::string(5, '\0'));

    MaskSprite s(20, 20, {});
    s->m_bbox = box;
    s->m_numFrames = 1;
    EXPECT_TRUE(s->ColMaskSet(13.9f, 9.2f, bytes, 1, 1, false)) << "box pixel (9, 2) is (13, 9) of the frame";
    EXPECT_FALSE(s->ColMaskSet(12, 9, bytes, 1, 1, false));
    EXPECT_FALSE(s->ColMaskSet(14, 9, bytes, 1, 1, false)) << "right of the box (a padding bit)";
    EXPECT_TRUE(s->ColMaskSet(1e30f, -7, nullptr, 1, 1, true)) << "no mask: solid everywhere";
    for (float bad : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(s->ColMaskSet(bad, 9, bytes, 1, 1, true)) << bad;
}

TEST(SpriteMask, BoxesNoMaskFitsMakeNoMaskAndReadClear) {
    // Manual shape boxes are stored as given: edges no integer can hold, or
    // sides of 2^20 pixels, lay no mask.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const tagVXRECT box : {tagVXRECT{1e12f, 0, 1e12f + 4, 4}, tagVXRECT{nan, 0, 4, 4}, tagVXRECT{0, 0, 2e6f, 3}}) {
        MaskSprite s(8, 8, {Filled(8, 8)});
        s->ComputeMask(true, SPRITE_BBOX_MANUAL, box, SPRITE_MASKKIND_ELLIPSE, 0);
        EXPECT_EQ(sprite_mask::Bytes(s->m_bbox), 0) << box.left;
        const uint8_t stored[1] = {0xFF};
        EXPECT_FALSE(s->ColMaskSet(2, 2, stored, 1, 1, true)) << box.left;
        EXPECT_FALSE(s->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, 2, 2)) << box.left;
    }
}

TEST(SpriteMask, CreateMaskMatchesPillowAndCountsPixelsOutsideTheFrameClear) {
    const int w = 37, h = 23, seed = 7;
    const std::vector<Frame> frames = kvtest::PillowFrames(seed, w, h, 3);
    ASSERT_EQ(frames.size(), 3u);
    // The whole frame, an inner box, and a manual box beyond the frame on
    // every side (its outside pixels must read clear, not wrap rows).
    for (const tagVXRECT box :
         {tagVXRECT{0, 0, w - 1, h - 1}, tagVXRECT{5, 3, 30, 19}, tagVXRECT{-3, -2, w + 4, h + 1}}) {
        MaskSprite s(w, h, frames);
        s->m_bbox = box;
        s->CreateMask();
        ASSERT_EQ(s->m_numMasks, 3);
        std::string ours;
        for (int f = 0; f < 3; ++f) ours += Bits(*s, f) + "\n";
        ours.pop_back();
        EXPECT_EQ(ours, PillowBits(seed, w, h, 3, box, 0)) << box.left << "," << box.top;
    }
}

TEST(SpriteMask, CreateMaskBuildsOnlyForTransparentPreciseBitmapSprites) {
    const std::vector<Frame> frames{Filled(4, 4)};
    struct Case {
        const char* what;
        void (*change)(CSprite&);
    } cases[] = {
        {"not transparent", [](CSprite& s) { s.m_transparent = false; }},
        {"box collision", [](CSprite& s) { s.m_colCheck = SPRITE_MASK_BOX; }},
        {"vector kind", [](CSprite& s) { s.m_type = SPRITE_TYPE_VECTOR; }},
        {"no frames", [](CSprite& s) { s.m_numFrames = 0; }},
    };
    for (const Case& c : cases) {
        MaskSprite s(4, 4, frames);
        c.change(*s);
        s->CreateMask();
        EXPECT_EQ(s->m_numMasks, 0) << c.what;
        EXPECT_EQ(s->GetMaskData(0), nullptr) << c.what;
    }
}

TEST(SpriteMask, AutomaticBoxesEqualPillowsAtEveryTolerance) {
    const int w = 40, h = 30, seed = 11;
    const std::vector<Frame> frames = kvtest::PillowFrames(seed, w, h, 2);
    const std::string pillow = kvtest::Python(std::string(kvtest::kPillowShapes) + R"(
for tol in (0, 89, 90, 199, 254, 255):
    boxes = [im.getchannel('A').point(lambda v: 255 if v > tol else 0).getbbox() for im in frames(11, 40, 30, 2)]
    boxes = [b for b in boxes if b]
    if boxes:
        print(min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes) - 1, max(b[3] for b in boxes) - 1)
    else:
        print(0, 0, 0, 0)
)");
    std::ostringstream ours;
    for (int tolerance : {0, 89, 90, 199, 254, 255}) {
        MaskSprite s(w, h, frames);
        s->ComputeMask(true, SPRITE_BBOX_AUTOMATIC, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, uint32_t(tolerance) << 24);
        ours << s->m_bbox.left << ' ' << s->m_bbox.top << ' ' << s->m_bbox.right << ' ' << s->m_bbox.bottom << '\n';
        EXPECT_EQ(s->m_bboxMode, SPRITE_BBOX_AUTOMATIC);
        if (tolerance == 90) {
            std::string mine;
            for (int f = 0; f < 2; ++f) mine += Bits(*s, f) + "\n";
            mine.pop_back();
            EXPECT_EQ(mine, PillowBits(seed, w, h, 2, s->m_bbox, 90)) << "separate masks at tolerance 90";
        }
    }
    std::string text = ours.str();
    text.pop_back();
    EXPECT_EQ(text, pillow);
}

TEST(SpriteMask, ComputeMaskBoxModesAndShapes) {
    const std::vector<Frame> frames{Filled(64, 64)};
    struct Case {
        int mode, kind;
        tagVXRECT given, stored;
    } cases[] = {
        {SPRITE_BBOX_MANUAL, SPRITE_MASKKIND_PRECISE, {-5, -5, 200, 200}, {0, 0, 63, 63}},
        {SPRITE_BBOX_MANUAL, SPRITE_MASKKIND_RECTANGLE, {-5, 10, 70, 20}, {0, 10, 63, 20}},
        {SPRITE_BBOX_MANUAL, SPRITE_MASKKIND_ELLIPSE, {-5, -5, 200, 200}, {-5, -5, 200, 200}},
        {SPRITE_BBOX_FULL, SPRITE_MASKKIND_DIAMOND, {3, 3, 4, 4}, {0, 0, 63, 63}},
    };
    for (const Case& c : cases) {
        MaskSprite s(64, 64, frames);
        s->ComputeMask(true, c.mode, c.given, c.kind, 0);
        EXPECT_EQ(s->m_bbox.left, c.stored.left) << c.mode << "/" << c.kind;
        EXPECT_EQ(s->m_bbox.top, c.stored.top);
        EXPECT_EQ(s->m_bbox.right, c.stored.right);
        EXPECT_EQ(s->m_bbox.bottom, c.stored.bottom);
        EXPECT_EQ(s->m_numMasks, c.kind == SPRITE_MASKKIND_RECTANGLE ? 0 : 1);
    }

    // Shapes on a 4 x 4 and a 5 x 5 box, whatever the pixels.
    struct Shape {
        int kind;
        tagVXRECT box;
        const char* bits;
    } shapes[] = {
        {SPRITE_MASKKIND_ELLIPSE, {2, 2, 5, 5}, "0110111111110110"},
        {SPRITE_MASKKIND_DIAMOND, {0, 0, 4, 4}, "0010001110111110111000100"},
        {SPRITE_MASKKIND_ELLIPSE, {0, 0, 0, 0}, "1"},
    };
    for (const Shape& shape : shapes) {
        MaskSprite s(8, 8, {Frame(64, 0)});
        s->ComputeMask(true, SPRITE_BBOX_MANUAL, shape.box, shape.kind, 0);
        EXPECT_EQ(Bits(*s, 0), shape.bits) << shape.kind;
    }
}

TEST(SpriteMask, NonSeparateMasksHoldEveryFramesPixels) {
    MaskSprite s(3, 1, {Solid(3, 1, {{0, 0}}), Solid(3, 1, {{2, 0}})});
    s->ComputeMask(false, SPRITE_BBOX_FULL, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
    ASSERT_EQ(s->m_numMasks, 2);
    EXPECT_EQ(Bits(*s, 0), "101");
    EXPECT_EQ(Bits(*s, 1), "101");
    EXPECT_TRUE(s->m_maskPerFrame) << "left as it was";
    s->ComputeMask(true, SPRITE_BBOX_FULL, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
    EXPECT_EQ(Bits(*s, 0), "100");
    EXPECT_EQ(Bits(*s, 1), "001");
}

TEST(SpriteMask, AutomaticBoxesTrimOwnPageEntriesToOpaquePixels) {
    // Frame 0 opaque at (2, 1) and (4, 3) (alpha 1: trimmed though below the
    // tolerance); frame 1 clear.
    Frame first = Solid(6, 5, {{2, 1}});
    first[3 * 6 + 4] = 0x01000000u;
    MaskSprite s(6, 5, {first, Frame(30, 0)});
    VXTPageEntry entries[2] = {{0, 0, 6, 5, 0, 0, 6, 5, 6, 5, 0}, {0, 0, 6, 5, 0, 0, 6, 5, 6, 5, 0}};
    VXTPageEntry* pages[2] = {&entries[0], &entries[1]};
    s->m_ppTPE = pages;
    s->m_ownTPE = true;
    s->ComputeMask(true, SPRITE_BBOX_AUTOMATIC, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 100u << 24);
    EXPECT_EQ(std::vector<float>({s->m_bbox.left, s->m_bbox.top, s->m_bbox.right, s->m_bbox.bottom}),
              std::vector<float>({2, 1, 2, 1}))
        << "the box counts only alpha above the tolerance";
    const VXTPageEntry& e = entries[0];
    EXPECT_EQ(std::vector<int>({e.x, e.y, e.w, e.h, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight}),
              std::vector<int>({2, 1, 3, 3, 2, 1, 3, 3}));
    const VXTPageEntry& clear = entries[1];
    EXPECT_EQ(std::vector<int>({clear.xOffset, clear.yOffset, clear.cropWidth, clear.cropHeight}),
              std::vector<int>({0, 0, 1, 1}));
    s->m_ppTPE = nullptr;
}

TEST(SpriteMask, MaskSelectionWrapsFramesAndFallsBackToStoredMasks) {
    // Stored masks of a 8 x 1 box: one byte each.
    const uint8_t stored[3] = {0x80, 0x40, 0x20};
    MaskSprite s(8, 1, {});
    s->m_numFrames = 3;
    s->m_pGameMasks = stored;
    struct Case {
        int masks;
        bool perFrame;
        int frame;
        int expected;  // index into `stored`
    } cases[] = {{3, true, 1, 1}, {3, true, -1, 2}, {3, true, 4, 1}, {1, false, 2, 0}, {3, false, 2, 0}};
    for (const Case& c : cases) {
        s->m_numGameMasks = c.masks;
        s->m_maskPerFrame = c.perFrame;
        EXPECT_EQ(s->GetMaskData(c.frame), stored + c.expected) << c.masks << " " << c.frame;
    }
    s->m_numGameMasks = 0;
    EXPECT_EQ(s->GetMaskData(0), nullptr);

    // Run-time masks win over stored ones; frame -1 is the last.
    MaskSprite r(2, 1, {Solid(2, 1, {{0, 0}}), Solid(2, 1, {{1, 0}})});
    r->m_pGameMasks = stored;
    r->m_numGameMasks = 3;
    r->CreateMask();
    EXPECT_EQ(Bits(*r, -1), "01");
    EXPECT_EQ(Bits(*r, 2), "10");
}

// Stored masks are laid over the box they were written with: a box changed
// afterwards drops them (the box then counts as solid) rather than reading
// them with the new box's size, past the stored bytes.
TEST(SpriteMask, StoredMasksAreDroppedWhenTheBoxMoves) {
    struct Case {
        const char* what;
        int mode;                       // set before the change
        void (*change)(CSprite&);
        bool kept;
    } cases[] = {
        {"manual box grown", SPRITE_BBOX_MANUAL, [](CSprite& s) { s.SetBoundingBox({0, 0, 15, 5}); }, false},
        {"manual box shifted", SPRITE_BBOX_MANUAL, [](CSprite& s) { s.SetBoundingBox({1, 0, 8, 1}); }, false},
        {"manual box the same", SPRITE_BBOX_MANUAL, [](CSprite& s) { s.SetBoundingBox({0, 0, 7, 1}); }, true},
        {"full image mode", SPRITE_BBOX_MANUAL, [](CSprite& s) { s.SetBoundingBoxMode(SPRITE_BBOX_FULL); }, false},
        {"manual mode keeps the box", SPRITE_BBOX_FULL,
         [](CSprite& s) { s.SetBoundingBoxMode(SPRITE_BBOX_MANUAL); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two stored masks of an 8 x 2 box, exactly as long as the data holds.
        auto stored = std::make_unique<uint8_t[]>(4);
        std::memset(stored.get(), 0x0F, 4);
        MaskSprite s(16, 6, {});
        s->m_numFrames = 2;
        s->m_bbox = tagVXRECT{0, 0, 7, 1};
        s->m_bboxMode = c.mode;
        s->m_pGameMasks = stored.get();
        s->m_numGameMasks = 2;
        c.change(*s);
        EXPECT_EQ(s->GetMaskData(1) != nullptr, c.kept);
        if (const uint8_t* mask = s->GetMaskData(1)) {
            EXPECT_EQ(mask, stored.get() + 2);
            EXPECT_FALSE(s->ColMaskSet(0, 0, mask, 1, 1, true));
        } else {
            EXPECT_TRUE(s->ColMaskSet(12, 4, nullptr, 1, 1, true)) << "no mask: the box is solid";
        }
    }
}

// A 30 x 30 frame with borders 10 (left), 5 (top), 10 (right), 5 (bottom);
// the mask marks source column 5 and 25 and source rows 2 and 27.
class NineSliceMask : public testing::Test {
protected:
    void SetUp() override {
        Frame frame(30 * 30, 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                if (x == 15 || y == 15) frame[size_t(y * 30 + x)] = 0xFF000000u;
        m_sprite = std::make_unique<MaskSprite>(30, 30, std::vector<Frame>{frame});
        (*m_sprite)->CreateMask();
    }
    void Slice(int centreMode, int leftMode = 0) {
        SNineSliceSettings settings;
        settings.left = settings.right = 10;
        settings.top = settings.bottom = 5;
        settings.enabled = true;
        settings.tileModes[0] = leftMode;
        settings.tileModes[4] = centreMode;
        if ((*m_sprite)->m_pNineSlice) NineSlice_Delete((*m_sprite)->m_pNineSlice);
        (*m_sprite)->m_pNineSlice = NineSlice_Create(settings);
    }
    bool Set(float x, float y, float xscale, float yscale) {
        CSprite& s = **m_sprite;
        return s.ColMaskSet(x, y, s.GetMaskData(0), xscale, yscale, true);
    }
    std::unique_ptr<MaskSprite> m_sprite;
};

TEST_F(NineSliceMask, PointsMapBackToTheirSourcePixel) {
    Slice(0);
    // Drawn x3 wide: local x in [0, 30) is 0..90 on screen; the left border
    // keeps 10 pixels (local 3.33), the centre stretches.
    EXPECT_TRUE(Set(15, 15, 3, 1)) << "centre stretched: local 15 is source 15";
    EXPECT_FALSE(Set(14, 20, 3, 1));
    // Left border: local x 1.7 x 3 = source 5.1; row 15 is set in every column.
    EXPECT_TRUE(Set(1.7f, 15, 3, 1));
    // Stretched, local 15.5 is source 15.2.
    EXPECT_TRUE(Set(15.5f, 10, 3, 1));
    // Repeated (mode 1): local 15 is 35 screen pixels into the 70-wide
    // centre; the source centre is 10 wide, so 35 - 3 x 10 = 5: source 15.
    // Local 15.5 is source 16.5.
    Slice(1);
    EXPECT_TRUE(Set(15, 10, 3, 1));
    EXPECT_FALSE(Set(15.5f, 10, 3, 1));
    // Mode 3 (once): the first copy is there (row 15), beyond it nothing.
    Slice(3);
    EXPECT_TRUE(Set(4, 15, 3, 1));
    EXPECT_FALSE(Set(20, 15, 3, 1));
    // Mode 4 hides the centre; the left edge region uses mode 4 too here.
    Slice(4, 4);
    EXPECT_FALSE(Set(15, 15, 3, 1));
    EXPECT_FALSE(Set(1.7f, 15, 3, 1));
    EXPECT_TRUE(Set(15, 2, 3, 1)) << "top edge keeps its own mode";
}

TEST_F(NineSliceMask, NoWrapAtUnitScaleAndNoDivisionByAZeroCentre) {
    Slice(1);
    // |xscale| <= 1: tiled regions map straight through.
    for (float x = 10; x < 20; x += 0.5f) EXPECT_EQ(Set(x, 10, 1, 1), int(x) == 15) << x;
    // Borders covering the whole frame leave no centre: points stay finite
    // and in the frame.
    SNineSliceSettings settings;
    settings.left = settings.right = 15;
    settings.top = settings.bottom = 15;
    settings.enabled = true;
    settings.tileModes[4] = 2;
    NineSlice_Delete((*m_sprite)->m_pNineSlice);
    (*m_sprite)->m_pNineSlice = NineSlice_Create(settings);
    for (float x : {0.0f, 5.0f, 14.9f, 15.0f, 29.0f}) EXPECT_NO_FATAL_FAILURE(Set(x, x, 4, 4));
    EXPECT_TRUE(Set(15, 3.0f, 1, 1));
}

// Frames read back from texture pages (CPU-side pixels, no GL context).
class FrameReadBack : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
    }
    void TearDown() override {
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    // A 16 x 8 page: pixel (x, y) holds 0xFF000000 | (y << 8) | x.
    // Kept as CPU-side pixels (no GL texture), as a page read back from memory.
    int Page(int format = 6) {
        Texture* texture = Graphics::CreateTexture(16, 8, 0, kTextureFlagRecordOnly, format);
        texture->pixels.resize(size_t(16 * 8 * TextureFormatBytes(format)));
        if (format == 6)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x) {
                    const uint32_t pixel = 0xFF000000u | uint32_t(y << 8) | uint32_t(x);
                    std::memcpy(&texture->pixels[size_t(y * 16 + x) * 4], &pixel, 4);
                }
        return GR_Texture_Add(texture, 16, 8);
    }
    std::vector<uint32_t> Read(const VXTPageEntry& entry) {
        VXTPageEntry e = entry;
        VXTPageEntry* entries[1] = {&e};
        MaskSprite s(entry.originalWidth, entry.originalHeight, {});
        s->m_numFrames = 1;
        s->m_ppTPE = entries;
        CBitmap32* bitmap = s->GenerateBitmapDataForFrame(0);
        s->m_ppTPE = nullptr;
        std::vector<uint32_t> out;
        if (!bitmap) return out;
        int length = 0;
        uint32_t* pixels = nullptr;
        bitmap->GetData(&length, &pixels);
        out.assign(pixels, pixels + length / 4);
        out.push_back(uint32_t(bitmap->GetWidth()));
        delete bitmap;
        return out;
    }
};

TEST_F(FrameReadBack, CopiesTrimmedFramesAndDoublesHalfSizePages) {
    const int page = Page();
    ASSERT_GE(page, 0);
    // A 4 x 2 source at (3, 1), trimmed at (1, 1) of a 6 x 4 frame.
    std::vector<uint32_t> copy = Read(VXTPageEntry{3, 1, 4, 2, 1, 1, 4, 2, 6, 4, int16_t(page)});
    ASSERT_EQ(copy.size(), 6u * 4u + 1);
    EXPECT_EQ(copy.back(), 6u);
    EXPECT_EQ(copy[0], 0u) << "outside the crop: cleared";
    EXPECT_EQ(copy[1 * 6 + 1], 0xFF000103u);
    EXPECT_EQ(copy[2 * 6 + 4], 0xFF000206u);
    // A half-size page: a 2 x 2 source drawn 4 x 4 (untrimmed 2 x 2 on the
    // page) doubles each pixel.
    std::vector<uint32_t> doubled = Read(VXTPageEntry{5, 2, 2, 2, 0, 0, 4, 4, 2, 2, int16_t(page)});
    ASSERT_EQ(doubled.size(), 17u);
    const uint32_t expected[4] = {0xFF000205u, 0xFF000205u, 0xFF000206u, 0xFF000206u};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(doubled[size_t(x)], expected[x]) << x;
    EXPECT_EQ(doubled[3 * 4], 0xFF000305u);
    // No such page, or a source beyond the page: nothing.
    EXPECT_TRUE(Read(VXTPageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page + 5)}).empty());
    EXPECT_TRUE(Read(VXTPageEntry{14, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)}).empty());
}

TEST_F(FrameReadBack, PagesOfAnotherFormatRaiseAScriptError) {
    const int page = Page(12);
    ASSERT_GE(page, 0);
    std::string message;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        EXPECT_TRUE(Read(VXTPageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, int16_t(page)}).empty());
    } catch (const VXKVLException& e) {
        message = e.Message();
    }
    message += testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr() + m_capture.text;
    EXPECT_NE(message.find("GenerateBitmapDataForFrame() - can't use texture with format surface_r8unorm, must be "
                           "surface_rgba8unorm"),
              std::string::npos)
        << message;
}

TEST_F(FrameReadBack, ComputeMaskReadsFramesFromPagesWhenItHasNoBitmaps) {
    // Page pixels opaque only in columns 3..5 of rows 2..4.
    const int page = Page();
    std::vector<uint8_t>& pixels = tex_textures[size_t(page)]->texture->pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            if (!(x >= 3 && x <= 5 && y >= 2 && y <= 4)) pixels[size_t(y * 16 + x) * 4 + 3] = 0;
    VXTPageEntry entry{0, 0, 16, 8, 0, 0, 16, 8, 16, 8, int16_t(page)};
    VXTPageEntry missing{0, 0, 16, 8, 0, 0, 16, 8, 16, 8, int16_t(page + 1)};
    VXTPageEntry* entries[2] = {&entry, &missing};
    MaskSprite s(16, 8, {});
    s->m_numFrames = 1;
    s->m_ppTPE = entries;
    s->m_ownTPE = true;
    s->ComputeMask(true, SPRITE_BBOX_AUTOMATIC, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
    EXPECT_EQ(std::vector<float>({s->m_bbox.left, s->m_bbox.top, s->m_bbox.right, s->m_bbox.bottom}),
              std::vector<float>({3, 2, 5, 4}));
    EXPECT_EQ(Bits(*s, 0), "111111111");
    EXPECT_EQ(s->m_numBitmaps, 0) << "the read-back bitmaps were temporary";
    // A frame that cannot be read back counts as filling the frame.
    s->m_numFrames = 2;
    s->ComputeMask(true, SPRITE_BBOX_AUTOMATIC, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
    EXPECT_EQ(std::vector<float>({s->m_bbox.left, s->m_bbox.top, s->m_bbox.right, s->m_bbox.bottom}),
              std::vector<float>({0, 0, 15, 7}));
    EXPECT_EQ(Bits(*s, 1), std::string(128, '1'));
    EXPECT_EQ(Bits(*s, 0).substr(2 * 16, 16), "0001110000000000");
    // Game-data entries (not own) are left alone.
    s->m_ownTPE = false;
    s->ComputeMask(true, SPRITE_BBOX_FULL, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
    EXPECT_EQ(s->m_numMasks, 0);
    s->m_ppTPE = nullptr;
}

}  // namespace
