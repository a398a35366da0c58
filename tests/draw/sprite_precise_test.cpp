// Precise collision: both sprite tests against a brute-force per-pixel
// oracle over random rotated and scaled pairs of Pillow-drawn sprites, the
// shape tests' edge cases, tiles, and the scaled box.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/script/value/conversion.h"
#include "tests/support/sprite_mask_support.h"

namespace {

using kvtest::Filled;
using kvtest::Frame;
using kvtest::MaskSprite;
using kvtest::Solid;

// One placement of a sprite in the room.
struct Placed {
    CSprite* sprite;
    int frame;
    const Frame* pixels;  // the frame's
    float x, y, xscale, yscale, angle;
    tagVXRECT box;  // room box: a square around the position holding every rotation
};

// Whether the sprite's own pixel (truncated local point) is in its box and
// not transparent: read from the frame, not from a mask.
bool Solid(const Placed& p, float lx, float ly) {
    const CSprite& s = *p.sprite;
    const int xi = int(lx), yi = int(ly);
    if (xi < s.m_bbox.left || xi > s.m_bbox.right || yi < s.m_bbox.top || yi > s.m_bbox.bottom) return false;
    if (xi < 0 || yi < 0 || xi >= s.m_width || yi >= s.m_height) return false;
    return ((*p.pixels)[size_t(yi * s.m_width + xi)] >> 24) != 0;
}

// The local point by the rotation rule, in single precision.
void Local(const Placed& p, float px, float py, float ax, float ay, bool rotated, float angle, float& lx, float& ly) {
    const float dx = px - ax, dy = py - ay;
    if (rotated) {
        const float t = angle * -3.1415927f / 180.0f, c = std::cos(t), s = std::sin(t);
        lx = (c * dx + s * dy) / p.xscale + float(p.sprite->m_xOrigin);
        ly = (c * dy - s * dx) / p.yscale + float(p.sprite->m_yOrigin);
    } else {
        lx = dx / p.xscale + float(p.sprite->m_xOrigin);
        ly = dy / p.yscale + float(p.sprite->m_yOrigin);
    }
}

bool InBox(const CSprite& s, float lx, float ly) {
    return lx >= s.m_bbox.left && lx < s.m_bbox.right + 1 && ly >= s.m_bbox.top && ly < s.m_bbox.bottom + 1;
}

// Every pixel centre of the overlap, both sprites mapped, no shortcuts.
bool OracleCurrent(const Placed& a, const Placed& b) {
    if (a.xscale == 0 || a.yscale == 0 || b.xscale == 0 || b.yscale == 0) return false;
    const double l = std::max(a.box.left, b.box.left), r = std::min(a.box.right, b.box.right);
    const double t = std::max(a.box.top, b.box.top), bo = std::min(a.box.bottom, b.box.bottom);
    const bool ra = std::fabs(a.angle) > g_KVLMathEpsilon, rb = std::fabs(b.angle) > g_KVLMathEpsilon;
    for (double i = std::floor(l); i + 0.5 < std::ceil(r); ++i)
        for (double j = std::floor(t); j + 0.5 < std::ceil(bo); ++j) {
            float ax, ay, bx, by;
            Local(a, float(i + 0.5), float(j + 0.5), a.x, a.y, ra, a.angle, ax, ay);
            Local(b, float(i + 0.5), float(j + 0.5), b.x, b.y, rb, b.angle, bx, by);
            if (InBox(*a.sprite, ax, ay) && Solid(a, ax, ay) && InBox(*b.sprite, bx, by) && Solid(b, bx, by))
                return true;
        }
    return false;
}

// Whole-pixel samples; positions are whole already.
bool OracleLegacy(const Placed& a, const Placed& b) {
    if (a.xscale == 0 || a.yscale == 0 || b.xscale == 0 || b.yscale == 0) return false;
    auto one = [](float s) { return std::fabs(double(s) - 1) <= g_KVLMathEpsilon; };
    const bool ra = std::fabs(a.angle) > g_KVLMathEpsilon, rb = std::fabs(b.angle) > g_KVLMathEpsilon;
    const bool unit = one(a.xscale) && one(a.yscale) && one(b.xscale) && one(b.yscale) && !ra && !rb;
    const int l = int(std::max(a.box.left, b.box.left)), r = int(std::min(a.box.right, b.box.right));
    const int t = int(std::max(a.box.top, b.box.top)), bo = int(std::min(a.box.bottom, b.box.bottom));
    for (int i = l; i <= r; ++i)
        for (int j = t; j <= bo; ++j) {
            bool hit = true;
            for (const Placed* p : {&a, &b}) {
                float lx, ly;
                if (unit) {
                    lx = float(i - int(p->x) + p->sprite->m_xOrigin), ly = float(j - int(p->y) + p->sprite->m_yOrigin);
                } else {
                    const float px = p->x - (p->xscale < 0 ? 1 : 0), py = p->y - (p->yscale < 0 ? 1 : 0);
                    const bool rotated = ra || rb;
                    const float angle = std::fabs(p->angle) > g_KVLMathEpsilon ? p->angle : 0;
                    Local(*p, float(i), float(j), px, py, rotated, angle, lx, ly);
                    if (rotated && !(lx >= 0 && lx < p->sprite->m_width && ly >= 0 && ly < p->sprite->m_height))
                        hit = false;
                }
                if (!hit || !Solid(*p, lx, ly)) {
                    hit = false;
                    break;
                }
            }
            if (hit) return true;
        }
    return false;
}

// A room box around the position that holds the sprite at any angle.
tagVXRECT Around(const CSprite& s, float x, float y, float xscale, float yscale) {
    const float r = std::hypot(float(s.m_width), float(s.m_height)) * std::max(std::fabs(xscale), std::fabs(yscale));
    return tagVXRECT{x - r, y - r, x + r, y + r};
}

class PreciseOracle : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_a = kvtest::PillowFrames(3, 24, 24, 2);
        s_b = kvtest::PillowFrames(5, 20, 28, 1);
    }
    void SetUp() override {
        ASSERT_EQ(s_a.size(), 2u);
        ASSERT_EQ(s_b.size(), 1u);
        m_a = std::make_unique<MaskSprite>(24, 24, s_a, 7, 12);
        m_b = std::make_unique<MaskSprite>(20, 28, s_b, 10, 3);
        // Trimmed boxes and their masks, as the mask built-in makes them.
        (*m_a)->ComputeMask(true, SPRITE_BBOX_AUTOMATIC, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
        (*m_b)->ComputeMask(true, SPRITE_BBOX_AUTOMATIC, tagVXRECT{}, SPRITE_MASKKIND_PRECISE, 0);
    }
    // Random placements of A (frame 1) and B near each other.
    template <class Test>
    void Pairs(uint32_t seed, bool whole, Test test) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-20, 20), unit(0, 1);
        const float scales[] = {1, 1, -1, 0.5f, 1.75f, -2.25f, 3, 0.8f};
        int hits = 0, misses = 0;
        for (int n = 0; n < 400; ++n) {
            auto scale = [&] { return scales[rng() % 8]; };
            auto angle = [&] { return rng() % 3 == 0 ? 0.0f : unit(rng) * 360 - 180; };
            float ax = 100 + pos(rng), ay = 80 + pos(rng), bx = 100 + pos(rng), by = 80 + pos(rng);
            // Whole pixels, or 1/64ths (exact also far from the origin).
            const float q = whole ? 1 : 64;
            for (float* v : {&ax, &ay, &bx, &by}) *v = std::round(*v * q) / q;
            Placed a{m_a->get(), 1, &s_a[1], ax, ay, scale(), scale(), angle(), {}};
            Placed b{m_b->get(), 0, &s_b[0], bx, by, scale(), scale(), angle(), {}};
            a.box = Around(*a.sprite, a.x, a.y, a.xscale, a.yscale);
            b.box = Around(*b.sprite, b.x, b.y, b.xscale, b.yscale);
            const bool hit = test(a, b);
            (hit ? hits : misses)++;
        }
        // Both answers must be common for the comparison to mean something.
        EXPECT_GT(hits, 60);
        EXPECT_GT(misses, 60);
    }
    static bool Current(const Placed& a, const Placed& b) {
        return a.sprite->PreciseCollision(a.frame, a.box, a.x, a.y, a.xscale, a.yscale, a.angle, b.sprite, b.frame,
                                          b.box, b.x, b.y, b.xscale, b.yscale, b.angle);
    }
    static bool Legacy(const Placed& a, const Placed& b) {
        return a.sprite->OrigPreciseCollision(a.frame, a.box, int(a.x), int(a.y), a.xscale, a.yscale, a.angle, b.sprite,
                                              b.frame, b.box, int(b.x), int(b.y), b.xscale, b.yscale, b.angle);
    }

    static std::vector<Frame> s_a, s_b;
    std::unique_ptr<MaskSprite> m_a, m_b;
};
std::vector<Frame> PreciseOracle::s_a, PreciseOracle::s_b;

TEST_F(PreciseOracle, CurrentTestAgreesWithEveryPixelCentre) {
    Pairs(1, false, [](const Placed& a, const Placed& b) {
        const bool hit = Current(a, b);
        EXPECT_EQ(hit, OracleCurrent(a, b))
            << "A at " << a.x << "," << a.y << " x" << a.xscale << "," << a.yscale << " " << a.angle << "deg; B at "
            << b.x << "," << b.y << " x" << b.xscale << "," << b.yscale << " " << b.angle << "deg";
        EXPECT_EQ(hit, Current(b, a)) << "the test is symmetric";
        return hit;
    });
}

TEST_F(PreciseOracle, LegacyTestAgreesWithEveryWholePixel) {
    Pairs(2, true, [](const Placed& a, const Placed& b) {
        const bool hit = Legacy(a, b);
        EXPECT_EQ(hit, OracleLegacy(a, b))
            << "A at " << a.x << "," << a.y << " x" << a.xscale << "," << a.yscale << " " << a.angle << "deg; B at "
            << b.x << "," << b.y << " x" << b.xscale << "," << b.yscale << " " << b.angle << "deg";
        return hit;
    });
}

TEST_F(PreciseOracle, SweepsAcrossTheEdgesAgreeWithTheOracle) {
    // B slides past A in quarter pixels (whole pixels for the legacy test),
    // so first and last contacts fall on every kind of edge.
    struct Pose {
        float axs, ays, aangle, bxs, bys, bangle;
    } poses[] = {{1, 1, 0, 1, 1, 0}, {-1, 2, 0, 0.5f, -1.5f, 0}, {1.5f, 1, 30, 1, 1, 0}, {1, -1, 0, 2, 2, 200}};
    for (const Pose& p : poses)
        for (float dy : {-9.0f, 0.0f, 7.0f})
            for (float dx = -45; dx <= 45; dx += 0.25f) {
                Placed a{m_a->get(), 1, &s_a[1], 100, 80, p.axs, p.ays, p.aangle, {}};
                Placed b{m_b->get(), 0, &s_b[0], 100 + dx, 80 + dy, p.bxs, p.bys, p.bangle, {}};
                a.box = Around(*a.sprite, a.x, a.y, a.xscale, a.yscale);
                b.box = Around(*b.sprite, b.x, b.y, b.xscale, b.yscale);
                ASSERT_EQ(Current(a, b), OracleCurrent(a, b)) << dx << "," << dy << " pose " << p.axs << p.bangle;
                if (dx != std::floor(dx)) continue;
                ASSERT_EQ(Legacy(a, b), OracleLegacy(a, b)) << dx << "," << dy << " pose " << p.axs << p.bangle;
            }
}

TEST_F(PreciseOracle, FarBelowMinus32768TheAnswersDoNotChange) {
    // Moving both sprites by a whole amount keeps every sample's fraction:
    // with true floors and ceilings nothing changes.
    Pairs(3, false, [](const Placed& a, const Placed& b) {
        Placed fa = a, fb = b;
        for (Placed* p : {&fa, &fb}) {
            p->x -= 70000, p->y -= 50000;
            p->box = Around(*p->sprite, p->x, p->y, p->xscale, p->yscale);
        }
        const bool hit = Current(a, b);
        EXPECT_EQ(Current(fa, fb), hit) << a.x << "," << a.y;
        return hit;
    });
}

// A 16 x 16 sprite, one solid pixel at (2, 3) unless filled.
class Shapes : public testing::Test {
protected:
    Shapes() : m_sprite(16, 16, {Solid(16, 16, {{2, 3}})}), m_full(16, 16, {Filled(16, 16)}) {
        m_sprite->CreateMask();
        m_full->CreateMask();
    }
    void TearDown() override { g_Collision_Compatibility_Mode = false; }
    static constexpr tagVXRECT kBox{0, 0, 16, 16};  // instance box at (0, 0)
    MaskSprite m_sprite, m_full;
};

TEST_F(Shapes, PointsFloorOntoPixels) {
    struct Case {
        float px, py;
        bool hit;
    } cases[] = {{2, 3, true}, {2.999f, 3.999f, true}, {3, 3, false}, {2, 4, false}, {1.999f, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(m_sprite->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, c.px, c.py), c.hit) << c.px << "," << c.py;
    // Left of the box by half a pixel: the floor is -1, not 0.
    MaskSprite corner(4, 4, {Solid(4, 4, {{0, 0}})});
    corner->CreateMask();
    EXPECT_FALSE(corner->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, -0.5f, 0.5f));
    EXPECT_TRUE(corner->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, 0.5f, 0.5f));
    // Legacy points sit half a pixel on: (2, 3) from an instance at (0, 0).
    EXPECT_TRUE(m_sprite->OrigPreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, 2, 3));
    EXPECT_FALSE(m_sprite->OrigPreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, 3, 3));
    // Rotated by 90 degrees (counter-clockwise on screen) about the origin:
    // pixel (2, 3) lands at room (3, -3).
    EXPECT_TRUE(m_sprite->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 90, 3.5f, -2.5f));
    EXPECT_FALSE(m_sprite->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 90, 2.5f, 3.5f));
    // Scale 0 or no frames never hit.
    EXPECT_FALSE(m_sprite->PreciseCollisionPoint(0, nullptr, 0, 0, 0, 1, 0, 2.5f, 3.5f));
    m_sprite->m_numFrames = 0;
    EXPECT_FALSE(m_sprite->PreciseCollisionPoint(0, nullptr, 0, 0, 1, 1, 0, 2.5f, 3.5f));
    m_sprite->m_numFrames = 1;
}

TEST_F(Shapes, RectanglesNeedAPixelCentre) {
    struct Case {
        tagVXRECT rect;
        bool hit, legacy;
    } cases[] = {
        {{2.0f, 3.0f, 2.4f, 3.9f}, false, true},  // only the left half of pixel (2, 3)
        {{2.0f, 3.0f, 2.5f, 3.5f}, true, true},   // its centre, edges included
        {{2.6f, 3.6f, 9.0f, 9.0f}, false, true},
        {{3.0f, 0.0f, 9.0f, 9.0f}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_sprite->PreciseCollisionRectangle(0, kBox, 0, 0, 1, 1, 0, c.rect), c.hit) << c.rect.left;
        EXPECT_EQ(m_sprite->OrigPreciseCollisionRectangle(0, kBox, 0, 0, c.rect, 1, 1, 0), c.legacy) << c.rect.left;
    }
    // No mask: the whole box is solid.
    MaskSprite solid(16, 16, {Solid(16, 16, {})});
    solid->m_transparent = false;
    solid->CreateMask();
    ASSERT_EQ(solid->GetMaskData(0), nullptr);
    EXPECT_TRUE(solid->PreciseCollisionRectangle(0, kBox, 0, 0, 1, 1, 0, tagVXRECT{15.2f, 15.2f, 30, 30}));
}

TEST_F(Shapes, SpritesMeetingInADegenerateColumn) {
    // Boxes touching only along x = 8: no pixel centre for the current test,
    // integer column 8 for the legacy one.
    const tagVXRECT a{0, 0, 8, 16}, b{8, 0, 24, 16};
    EXPECT_FALSE(m_full->PreciseCollision(0, a, 0, 0, 1, 1, 0, m_full.get(), 0, b, 8, 0, 1, 1, 0));
    EXPECT_TRUE(m_full->OrigPreciseCollision(0, a, 0, 0, 1, 1, 0, m_full.get(), 0, b, 8, 0, 1, 1, 0));
    // A scale of 0 on any axis, or no other sprite, never collides.
    const tagVXRECT all{0, 0, 16, 16};
    for (int axis = 0; axis < 4; ++axis) {
        float s[4] = {1, 1, 1, 1};
        s[axis] = 0;
        EXPECT_FALSE(m_full->PreciseCollision(0, all, 0, 0, s[0], s[1], 0, m_full.get(), 0, all, 0, 0, s[2], s[3], 0));
        EXPECT_FALSE(
            m_full->OrigPreciseCollision(0, all, 0, 0, s[0], s[1], 0, m_full.get(), 0, all, 0, 0, s[2], s[3], 0));
    }
    EXPECT_FALSE(m_full->PreciseCollision(0, all, 0, 0, 1, 1, 0, nullptr, 0, all, 0, 0, 1, 1, 0));
}

TEST_F(Shapes, LegacyMirroredSpritesMoveOnePixelBack) {
    // Pixel (2, 3) mirrored about x = 10 lands at column 7 (10 - 2 - 1); the
    // one-pixel shift makes that 7, where an unshifted mirror would give 8.
    MaskSprite dot(1, 1, {Filled(1, 1)});
    dot->CreateMask();
    const tagVXRECT room{0, 0, 32, 32};
    auto at = [&](int column) {
        return m_sprite->OrigPreciseCollision(0, room, 10, 0, -1, 1, 0, dot.get(), 0, room, column, 3, 1, 1, 0);
    };
    EXPECT_TRUE(at(7));
    EXPECT_FALSE(at(8));
    EXPECT_FALSE(at(6));
}

TEST_F(Shapes, LinesAndEllipses) {
    // A segment of zero length is a point test.
    EXPECT_TRUE(m_sprite->PreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 2.5f, 3.5f, 2.5f, 3.5f));
    EXPECT_FALSE(m_sprite->PreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 3.5f, 3.5f, 3.5f, 3.5f));
    // Along x: steps 0, 1, 2 ... with y from the line.
    EXPECT_TRUE(m_sprite->PreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 0, 3.2f, 12, 3.8f));
    EXPECT_FALSE(m_sprite->PreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 0, 4.2f, 12, 4.8f));
    // Along y, endpoints in either order.
    EXPECT_TRUE(m_sprite->PreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 2.5f, 12, 2.5f, 0));
    // A legacy horizontal line is a one-pixel-high rectangle.
    EXPECT_TRUE(m_sprite->OrigPreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 0, 3, 12, 3));
    EXPECT_FALSE(m_sprite->OrigPreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 0, 4, 12, 4));
    // Diagonal: at step 2, y = 3 (+ half a pixel) is pixel (2, 3).
    EXPECT_TRUE(m_sprite->OrigPreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 0, 2, 8, 6));
    EXPECT_FALSE(m_sprite->OrigPreciseCollisionLine(0, kBox, 0, 0, 1, 1, 0, 0, 3, 8, 7));
    // Ellipses: the one around (2, 3) hits, one beside it does not.
    EXPECT_TRUE(m_sprite->PreciseCollisionEllipse(0, kBox, 0, 0, 1, 1, 0, tagVXRECT{0, 1, 4, 5}));
    EXPECT_FALSE(m_sprite->PreciseCollisionEllipse(0, kBox, 0, 0, 1, 1, 0, tagVXRECT{3, 3, 7, 7}));
    EXPECT_TRUE(m_sprite->PreciseCollisionEllipse(0, kBox, 0, 0, 2, 2, 0, tagVXRECT{3, 5, 7, 9}))
        << "scaled x2: pixel (2, 3) covers room (4..6, 6..8)";
    // A flat ellipse through the solid pixel: a zero half-axis holds no point.
    EXPECT_FALSE(m_sprite->PreciseCollisionEllipse(0, kBox, 0, 0, 1, 1, 0, tagVXRECT{0, 3, 4, 3}));
    EXPECT_FALSE(m_sprite->PreciseCollisionEllipse(0, kBox, 0, 0, 1, 1, 0, tagVXRECT{2, 1, 2, 5}));
    EXPECT_FALSE(m_sprite->PreciseCollisionEllipse(0, kBox, 0, 0, 1, 1, 0, tagVXRECT{2, 3, 2, 3}));
}

TEST_F(Shapes, ScaledBoxes) {
    m_sprite->m_bbox = tagVXRECT{2, 3, 9, 12};
    m_sprite->m_xOrigin = 4, m_sprite->m_yOrigin = 5;
    float l, t, r, b;
    m_sprite->GetScaledBoundingBox(-2, 0.5f, l, t, r, b);
    EXPECT_EQ(std::vector<float>({l, t, r, b}), std::vector<float>({-12, -1, 4, 4}));
    g_Collision_Compatibility_Mode = true;
    m_sprite->GetScaledBoundingBox(1, 1, l, t, r, b);
    EXPECT_EQ(std::vector<float>({l, t, r, b}), std::vector<float>({-2, -2, 5, 7})) << "right and bottom inclusive";
    g_Collision_Compatibility_Mode = false;

    // Nine-slice x3: the full box spans the stretched frame; an edge inside
    // the left border keeps its unscaled distance.
    SNineSliceSettings settings;
    settings.left = settings.top = settings.right = settings.bottom = 4;
    settings.enabled = true;
    m_sprite->m_pNineSlice = NineSlice_Create(settings);
    m_sprite->m_bbox = tagVXRECT{0, 0, 15, 15};
    m_sprite->GetScaledBoundingBox(3, 3, l, t, r, b);
    EXPECT_EQ(std::vector<float>({l, t, r, b}), std::vector<float>({-12, -15, 36, 33}));
    m_sprite->m_bbox = tagVXRECT{2, 3, 15, 15};
    m_sprite->GetScaledBoundingBox(3, 3, l, t, r, b);
    EXPECT_EQ(l, 2 - 12) << "2 pixels into the left border stay 2";
    EXPECT_EQ(t, 3 - 15);
}

// A tileset image of two 8 x 8 tiles side by side; tile 1 has one solid
// pixel at (3, 5) of the tile (image pixel (11, 5)). The tile stands at
// room (100, 50).
class Tiles : public testing::Test {
protected:
    Tiles() : m_tileset(16, 8, {Solid(16, 8, {{11, 5}})}) { m_tileset->CreateMask(); }
    ColVertPos Pos() const { return ColVertPos{{100, 108, 108, 100}, {50, 50, 58, 58}}; }
    // Tile 1, optionally mirrored (u reversed).
    ColVertTex Tex(bool mirrored = false) const {
        return mirrored ? ColVertTex{{16, 8, 8, 16}, {0, 0, 8, 8}} : ColVertTex{{8, 16, 16, 8}, {0, 0, 8, 8}};
    }
    const uint8_t* Mask() { return m_tileset->GetMaskData(0); }
    MaskSprite m_tileset;
};

TEST_F(Tiles, ShapesAgainstATilesPixels) {
    EXPECT_TRUE(m_tileset->PreciseCollisionTilemapRect(Mask(), Pos(), Tex(), 103, 55, 104, 56));
    EXPECT_FALSE(m_tileset->PreciseCollisionTilemapRect(Mask(), Pos(), Tex(), 104, 55, 108, 58));
    // Mirrored, the pixel is at room column 104 (8 - 3 - 1).
    EXPECT_TRUE(m_tileset->PreciseCollisionTilemapRect(Mask(), Pos(), Tex(true), 104, 55, 105, 56));
    EXPECT_FALSE(m_tileset->PreciseCollisionTilemapRect(Mask(), Pos(), Tex(true), 103, 55, 104, 56));

    EXPECT_TRUE(m_tileset->PreciseCollisionTilemapEllipse(Mask(), Pos(), Tex(), 101, 53, 106, 58));
    EXPECT_FALSE(m_tileset->PreciseCollisionTilemapEllipse(Mask(), Pos(), Tex(), 104, 50, 108, 54));
    EXPECT_FALSE(m_tileset->PreciseCollisionTilemapEllipse(Mask(), Pos(), Tex(), 101, 55.5f, 106, 55.5f))
        << "flat through the pixel's centre";

    EXPECT_TRUE(m_tileset->PreciseCollisionTilemapLine(Mask(), Pos(), Tex(), 90, 55.5f, 120, 55.5f));
    EXPECT_FALSE(m_tileset->PreciseCollisionTilemapLine(Mask(), Pos(), Tex(), 90, 56.5f, 120, 56.5f));
    EXPECT_TRUE(m_tileset->PreciseCollisionTilemapLine(Mask(), Pos(), Tex(), 103.5f, 55.5f, 103.5f, 55.5f));

    // A sprite over the tile: its solid 2 x 2 block meets the pixel or not.
    MaskSprite block(2, 2, {Filled(2, 2)});
    block->CreateMask();
    const tagVXRECT over{102.5f, 54.5f, 104.5f, 56.5f}, beside{105, 54, 107, 56};
    EXPECT_TRUE(block->PreciseCollisionTilemap(0, over, 102.5f, 54.5f, 1, 1, 0, Pos(), Tex(), Mask(), m_tileset.get()));
    EXPECT_FALSE(block->PreciseCollisionTilemap(0, beside, 105, 54, 1, 1, 0, Pos(), Tex(), Mask(), m_tileset.get()));
}

TEST_F(Tiles, ShapesAgainstATilesRectangle) {
    // A point segment hits inside [x0, x2) x [y0, y2).
    EXPECT_TRUE(CSprite::CollisionTilemapLine(Pos(), 100, 50, 100, 50));
    EXPECT_FALSE(CSprite::CollisionTilemapLine(Pos(), 108, 50, 108, 50));
    EXPECT_TRUE(CSprite::CollisionTilemapLine(Pos(), 90, 40, 120, 70)) << "through the diagonal";
    EXPECT_FALSE(CSprite::CollisionTilemapLine(Pos(), 90, 60, 120, 70)) << "below the tile";
    EXPECT_FALSE(CSprite::CollisionTilemapLine(Pos(), 110, 50, 120, 52)) << "starts beyond it";
    EXPECT_TRUE(CSprite::CollisionTilemapLine(Pos(), 104, 70, 104, 40)) << "vertical, endpoints reversed";
    EXPECT_TRUE(CSprite::CollisionTilemapEllipse(Pos(), 90, 45, 102, 55));
    EXPECT_FALSE(CSprite::CollisionTilemapEllipse(Pos(), 80, 30, 100, 49));
    EXPECT_FALSE(CSprite::CollisionTilemapEllipse(Pos(), 90, 54, 110, 54)) << "flat across the tile";
    EXPECT_FALSE(CSprite::CollisionTilemapEllipse(Pos(), 104, 40, 104, 60)) << "upright and flat";
}

}  // namespace
