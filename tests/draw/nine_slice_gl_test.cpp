// Nine-slices drawn through the back end against a per-pixel oracle: each
// frame pixel has its own colour, so every target pixel shows which source
// pixel the layout put there. Stretch cases, mirroring, rotation, origin,
// trimming and the tile modes of the centre; the layout cache.
#include <cmath>
#include <optional>

#include "runtime/draw/sprite/nine_slice.h"
#include "runtime/gfx/primitives.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sprite_draw_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::SImage;

constexpr int kSize = 12, kBorder = 4;
constexpr int kTarget = 64;  // the fixture's target size

// The colour of frame pixel (x, y).
uint32_t Source(int x, int y) { return 0xFF800000u | uint32_t(16 + 16 * y) << 8 | uint32_t(16 + 16 * x); }

struct SCase {
    const char* name;
    float x, y, width, height, angle;
    int centreMode;
    bool ignoreOrigin;
};

// The oracle: the source coordinate one axis shows at layout position t
// (0 <= t < extent), or none; `tiled` applies the centre mode.
std::optional<float> MapAxis(float t, float extent, int mode, bool tiled) {
    const float n = kBorder, f = kBorder, centre = kSize - n - f;
    float a = n, c = f, k = 0;
    if (n > extent)
        a = extent, c = 0;
    else if (extent < n + f)
        c = extent - n;
    else
        k = (extent - n - f) / centre;
    if (t < a) return t;
    if (t < a + centre * k) {
        const float r = t - a;
        if (!tiled || mode == 0) return n + r / k;
        if (mode == 1) return n + std::fmod(r, centre);
        if (mode == 2) return int(r / centre) % 2 == 0 ? n + std::fmod(r, centre) : n + centre - std::fmod(r, centre);
        if (mode == 3 && r < centre) return n + r;
        return std::nullopt;
    }
    if (t < a + centre * k + c) return kSize - f + (t - a - centre * k);
    return std::nullopt;
}

// Whether layout position t lies in the centre column (or row).
bool InCentre(float t, float extent) {
    const float centre = kSize - 2 * kBorder;
    if (kBorder > extent || extent < 2 * kBorder) return false;
    return t >= kBorder && t < kBorder + centre * (extent - 2 * kBorder) / centre;
}

SImage Expected(const SCase& c, int xOrigin, int yOrigin, int trimLeft) {
    SImage image(kTarget, kTarget, kBlack);
    const float aw = std::fabs(c.width), ah = std::fabs(c.height);
    const float sx = c.width < 0 ? -1.0f : 1.0f, sy = c.height < 0 ? -1.0f : 1.0f;
    const float offX = c.ignoreOrigin ? 0 : float(xOrigin) * aw / kSize * sx;
    const float offY = c.ignoreOrigin ? 0 : float(yOrigin) * ah / kSize * sy;
    for (int py = 0; py < image.height; ++py)
        for (int px = 0; px < image.width; ++px) {
            float lx = px + 0.5f - c.x, ly = py + 0.5f - c.y;
            if (c.angle == 90) {  // inverse of (x, y) -> (y, -x)
                const float rx = -ly, ry = lx;
                lx = rx, ly = ry;
            }
            const float tx = (lx + offX) * sx, ty = (ly + offY) * sy;
            if (tx < 0 || tx >= aw || ty < 0 || ty >= ah) continue;
            const bool cx = InCentre(tx, aw), cy = InCentre(ty, ah);
            const auto u = MapAxis(tx, aw, c.centreMode, cy), v = MapAxis(ty, ah, c.centreMode, cx);
            if (!u || !v || int(*u) < trimLeft) continue;
            image.FillRect(px, py, px + 1, py + 1, Source(int(*u), int(*v)));
        }
    return image;
}

class NineSliceGL : public kvtest::SpriteDrawGL {
protected:
    void SetUp() override {
        SpriteDrawGL::SetUp();
        // The frame at (2, 3) of a page whose other pixels are magenta.
        const int page = Page(16, 16, [](int x, int y) {
            const bool inside = x >= 2 && x < 2 + kSize && y >= 3 && y < 3 + kSize;
            return inside ? Source(x - 2, y - 3) : 0xFFFF00FFu;
        });
        m_spr = Sprite(kSize, kSize, {Entry(page, 2, 3, kSize, kSize)});
        m_ns = new CNineSliceData();
        m_ns->left = m_ns->top = m_ns->right = m_ns->bottom = kBorder;
        m_ns->enabled = true;
        m_spr->m_pNineSlice = m_ns;
        VXKVL_draw_set_alpha(1);
    }
    void Draw(const SCase& c) {
        m_ns->tilemode[CNineSliceData::kCentre] = c.centreMode;
        m_ns->Draw(c.x, c.y, c.width, c.height, c.angle, 0xFFFFFF, 1, 0, m_spr, c.ignoreOrigin);
    }
    CSprite* m_spr = nullptr;
    CNineSliceData* m_ns = nullptr;
};

class NineSliceLayouts : public NineSliceGL, public testing::WithParamInterface<SCase> {};

TEST_P(NineSliceLayouts, MatchTheOracle) {
    const SCase& c = GetParam();
    // The origin, scaled with the target (half of it: whole pixels in
    // every case); ignored when asked.
    m_spr->m_xOrigin = m_spr->m_yOrigin = 6;
    Draw(c);
    ExpectImage(Expected(c, 6, 6, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NineSliceLayouts,
    testing::Values(
        // Columns 4, 28 (centre x7), 4; rows 4, 12 (x3), 4.
        SCase{"Stretched", 12, 6, 36, 20, 0, 0, false},
        SCase{"StretchedIgnoringOrigin", 2, 2, 36, 20, 0, 0, true},
        // Narrower than both borders: left 4, right the first 2 of its border.
        SCase{"NarrowerThanBorders", 10, 10, 6, 20, 0, 0, false},
        // Narrower than the left border: only source 0..1.
        SCase{"NarrowerThanLeftBorder", 10, 10, 2, 4, 0, 0, false},
        // Mirrored about the origin point on one axis, then both.
        SCase{"MirroredAcross", 40, 6, -36, 20, 0, 0, false},
        SCase{"MirroredBothWays", 40, 40, -36, -20, 0, 0, false},
        SCase{"QuarterTurn", 20, 50, 36, 20, 90, 0, false},
        // Centre 4 wide over 10.4 and 4 high over 6.4: tiles 4, 4, 2.4 and
        // 4, 2.4 (sizes whose edges stretched by 2.6 and 1.6 put no pixel
        // centre on a texel edge).
        SCase{"CentreRepeated", 2, 2, 18.4f, 14.4f, 0, 1, true},
        SCase{"CentreMirrored", 2, 2, 18.4f, 14.4f, 0, 2, true},
        SCase{"CentreOnce", 2, 2, 18.4f, 14.4f, 0, 3, true},
        SCase{"CentreNotDrawn", 2, 2, 18.4f, 14.4f, 0, 4, true},
        SCase{"CentreRepeatedMirroredAcross", 40, 20, -18.4f, 14.4f, 0, 1, false},
        SCase{"CentreMirroredTurned", 20, 50, 18.4f, 14.4f, 90, 2, false},
        // 998 x 23 centre tiles: 138k cached vertices, drawn in several batches.
        SCase{"LargeLayoutInBatches", 2, 2, 4000, 100, 0, 1, true}),
    [](const testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

TEST_F(NineSliceGL, TrimmedPixelsAreNotDrawn) {
    // The entry holds frame columns 1..10 only (crop offset 1, 10 wide).
    VXTPageEntry& e = *m_spr->m_ppTPE[0];
    e.x = 3, e.xOffset = 1, e.w = e.cropWidth = 10;
    for (bool cached : {false, true}) {
        const SCase c{"", 2, 2, 36, 20, 0, 0, true};
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        if (cached)  // the same layout built as a cache
            m_ns->DrawComplex(c.x, c.y, c.width, c.height, 0, 0xFFFFFF, 1, 0, m_spr, true);
        else
            Draw(c);
        SImage expected = Expected(c, 0, 0, 1);
        // The right border's last column (source 11) is trimmed too.
        expected.FillRect(2 + 35, 0, 2 + 36, kHeight, kBlack);
        ExpectImage(expected, 1);
    }
}

TEST_F(NineSliceGL, ThroughTheSprite) {
    // Draw at xscale 3: the nine-slice at three times the sprite's width,
    // origin scaled with it; DrawSimple at the sprite's own size.
    m_spr->m_xOrigin = 6;
    m_spr->Draw(0, 20, 4, 3, 1, 0, 0xFFFFFF, 1);
    m_spr->DrawSimple(0, 10, 40);
    SImage expected = Expected(SCase{"", 20, 4, 36, 12, 0, 0, false}, 6, 0, 0);
    const SImage simple = Expected(SCase{"", 10, 40, 12, 12, 0, 0, false}, 6, 0, 0);
    for (int y = 36; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (simple.Pixel(x, y) != kBlack) expected.FillRect(x, y, x + 1, y + 1, simple.Pixel(x, y));
    ExpectImage(expected, 1);
}

TEST_F(NineSliceGL, CacheIsRebuiltOnlyWhenTheLayoutChanges) {
    const SCase c{"", 2, 2, 18, 14, 0, 1, false};
    Draw(c);
    ASSERT_GT(m_ns->cache.count, 0);
    EXPECT_FALSE(m_ns->cache.dirty);
    const auto mark = [&] { m_ns->cache.positions[0] = 12345; };
    const auto rebuilt = [&] { return m_ns->cache.positions[0] != 12345; };

    mark();
    Draw(c);  // same size, frame and sprite
    EXPECT_FALSE(rebuilt());

    kvtest::OwnedValue value(0.0), index(ARRAY_INDEX_NO_INDEX), result;
    RValue args[2] = {value.v, index.v};
    auto* self = reinterpret_cast<CInstance*>(static_cast<VXObjectBase*>(m_ns));
    NineSlice_prop_SetEnabled(result.v, self, self, 1, args);
    m_ns->enabled = true;
    Draw(c);
    EXPECT_FALSE(rebuilt()) << "writing enabled keeps the layout";

    args[0].val = 3;
    NineSlice_prop_SetRight(result.v, self, self, 1, args);
    EXPECT_TRUE(m_ns->cache.dirty);
    Draw(c);
    EXPECT_TRUE(rebuilt()) << "writing a border rebuilds it";

    mark();
    Draw(SCase{"", 2, 2, 20, 14, 0, 1, false});
    EXPECT_TRUE(rebuilt()) << "another size rebuilds it";
}

TEST_F(NineSliceGL, HugeLayoutsDrawNothingWithALine) {
    m_ns->tilemode[CNineSliceData::kCentre] = 1;
    m_ns->Draw(0, 0, 1e9f, 1e9f, 0, 0xFFFFFF, 1, 0, m_spr, false);
    EXPECT_EQ(m_ns->cache.count, 0);
    EXPECT_NE(m_capture.text.find("is too large to draw"), std::string::npos) << m_capture.text;
    m_capture.text.clear();
    for (float bad : {INFINITY, NAN}) {
        m_ns->Draw(0, 0, bad, 20, 0, 0xFFFFFF, 1, 0, m_spr, false);
        m_ns->tilemode[CNineSliceData::kCentre] = 0;
        m_ns->Draw(0, 0, bad, 20, 0, 0xFFFFFF, 1, 0, m_spr, false);
    }
    ExpectImage(SImage(kWidth, kHeight, kBlack));
}

TEST_F(NineSliceGL, FrameIsWrappedAndOtherKindsDrawNothing) {
    const SCase c{"", 12, 6, 36, 20, 0, 0, false};
    m_spr->m_xOrigin = 6;
    m_spr->m_yOrigin = 3;
    m_ns->Draw(c.x, c.y, c.width, c.height, 0, 0xFFFFFF, 1, -3, m_spr, false);  // frame 0 of 1
    m_spr->m_type = SPRITE_TYPE_VECTOR;
    m_ns->Draw(40, 40, 10, 10, 0, 0xFFFFFF, 1, 0, m_spr, false);
    m_spr->m_type = SPRITE_TYPE_BITMAP;
    ExpectImage(Expected(c, 6, 3, 0), 1);
}

}  // namespace
