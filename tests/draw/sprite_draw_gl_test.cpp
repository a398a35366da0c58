// Sprite frames drawn through the back end: frame choice, origin, scale and
// rotation, culling against the view with the world matrix, the draw alpha
// of the plain form, the refusal messages and the nine-slice refusals.
#include <cmath>
#include <limits>

#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/transforms.h"
#include "runtime/sequence/sequence.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sprite_draw_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::kWhite;
using kvtest::SImage;

TEST(SpriteFrames, SubimagePicksAFrame) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float subimage;
        int frame;
    } cases[] = {{2.7f, 2}, {-0.5f, 3}, {5, 1}, {4, 0}, {-4, 0}, {-9, 3}, {1e30f, 0}, {-3e9f, 0}, {inf, 0}, {nan, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetIndexFromImageIndex(c.subimage, 4), c.frame) << c.subimage;
    EXPECT_EQ(spritedraw::TruncatedFrame(-0.5, 4), 0);
    EXPECT_EQ(spritedraw::TruncatedFrame(-1.5, 4), 3);
    EXPECT_EQ(spritedraw::WrappedFrame(-0.5, 4), 3);
    EXPECT_EQ(spritedraw::WrappedFrame(-1e-30, 4), 0);
    EXPECT_EQ(spritedraw::WrappedFrame(9.9, 4), 1);
    EXPECT_EQ(spritedraw::WrappedFrame(nan, 4), 0);
}

class SpriteDraw : public kvtest::SpriteDrawGL {
protected:
    void SetUp() override {
        SpriteDrawGL::SetUp();
        const std::vector<VXTPageEntry> frames = FourColourFrames();
        m_page = frames[0].texturePage;
        m_spr = Sprite(4, 4, frames);
        VXKVL_draw_set_alpha(1);
    }
    // Vertices the batch gained through `draw` (nothing flushed between).
    static int VerticesOf(const std::function<void()>& draw) {
        Graphics::Flush();
        const int before = g_CurrentVertexCount;
        draw();
        return g_CurrentVertexCount - before;
    }
    int m_page = -1;
    CSprite* m_spr = nullptr;
};

TEST_F(SpriteDraw, PlainFormsDrawTheChosenFrame) {
    m_spr->DrawSimple(2.7f, 0, 0);                        // blue
    m_spr->DrawSimple(-0.5f, 8, 0);                       // white
    m_spr->DrawSimple(5, 16, 0);                          // green
    m_spr->DrawSimple(std::nanf(""), 24, 0);              // red
    m_spr->DrawStretched(1, 0, 8, 8, 4, 0xFFFFFF, 1);     // green, twice as wide
    m_spr->DrawPart(0, 1, 1, 2, 2, 40, 40, 1, 1, 0xFFFFFF, 1);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 0, 4, 4, kBlue);
    expected.FillRect(8, 0, 12, 4, kWhite);
    expected.FillRect(16, 0, 20, 4, kGreen);
    expected.FillRect(24, 0, 28, 4, kRed);
    expected.FillRect(0, 8, 8, 12, kGreen);
    expected.FillRect(40, 40, 42, 42, kRed);
    ExpectImage(expected);
    EXPECT_EQ(m_capture.text, "");
}

TEST_F(SpriteDraw, OriginScaleAndRotation) {
    m_spr->m_xOrigin = 2;
    // Local x -4..4 (origin 2 scaled by 2), y 0..4; a quarter turn
    // anticlockwise puts it across x 20..24, y 16..24.
    m_spr->Draw(0, 20, 20, 2, 1, 90, 0xFFFFFF, 1);
    // The plain form subtracts the origin: x 38..42.
    m_spr->DrawSimple(1, 40, 40);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(20, 16, 24, 24, kRed);
    expected.FillRect(38, 40, 42, 44, kGreen);
    ExpectImage(expected, 1);
}

TEST_F(SpriteDraw, PlainFormUsesTheDrawAlpha) {
    VXKVL_draw_set_alpha(0.5f);
    m_spr->DrawSimple(3, 0, 0);
    m_spr->Draw(3, 8, 0, 1, 1, 0, 0xFFFFFF, 1);  // its own alpha
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 0, 4, 4, 0xFF7F7F7Fu);
    expected.FillRect(8, 0, 12, 4, kWhite);
    ExpectImage(expected, 1, false);
}

TEST_F(SpriteDraw, CullingUsesTheScaledRadiusAndTheWorldMatrix) {
    m_spr->m_cullRadius = 6;  // the view's left edge is x = 0
    const struct {
        float x, xscale;
        bool ignore;
        int vertices;
    } cases[] = {
        {-5, 1, false, 6},   // inside the radius
        {-7, 1, false, 0},   // outside: no vertex, no message
        {-7, -1, false, 0},  // mirrored: the same radius
        {-5, -1, false, 6},
        {-11, 2, false, 6},  // twice the radius
        {-11, 1, false, 0},
        {-7, 1, true, 6},    // not culled while ignored
        {-7, NAN, false, 0},  // a NaN scale yields the radius to the other axis
        {-5, NAN, false, 6},
    };
    for (const auto& c : cases) {
        CSprite::ms_ignoreCull = c.ignore;
        EXPECT_EQ(VerticesOf([&] { m_spr->Draw(0, c.x, 10, c.xscale, 1, 0, 0xFFFFFF, 1); }), c.vertices) << c.x;
    }
    CSprite::ms_ignoreCull = false;
    // A radius that is NaN on both axes never rejects, nor does a NaN centre.
    EXPECT_EQ(VerticesOf([&] { m_spr->Draw(0, -100, 10, NAN, NAN, 0, 0xFFFFFF, 1); }), 6);
    EXPECT_EQ(VerticesOf([&] { m_spr->Draw(0, NAN, 10, 1, 1, 0, 0xFFFFFF, 1); }), 6);
    EXPECT_EQ(&CSprite::ms_ignoreCull, &g_SpriteIgnoreCull) << "the back end's flag, which its targets set";
    EXPECT_EQ(VerticesOf([&] { m_spr->DrawSimple(0, -7, 10); }), 0);

    // The world matrix moves the centre into the view: drawn where it lands.
    GR_3D_Transform_Set_Translation(100, 0, 0);
    m_spr->DrawSimple(0, -90, 10);
    GR_3D_Transform_Set_Identity();
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(10, 10, 14, 14, kRed);
    ExpectImage(expected);
    EXPECT_EQ(m_capture.text, "");
}

TEST_F(SpriteDraw, CentresBeyondTheFarPlaneAreCulledByTheirRadius) {
    // The flat view's far plane lies at z = 16000; the depth and the world
    // matrix's z place the centre.
    m_spr->m_cullRadius = 6;
    GR_3D_Set_Depth(15990);
    const struct {
        float z;
        int vertices;
    } cases[] = {{0, 6}, {15, 6}, {17, 0}, {100, 0}, {-100, 6}};
    for (const auto& c : cases) {
        GR_3D_Transform_Set_Translation(0, 0, c.z);
        // Twice: the first draw after a matrix change rebuilds the planes, the second uses them as they are.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(VerticesOf([&] { m_spr->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }), c.vertices)
                << c.z << " pass " << pass;
    }
    GR_3D_Transform_Set_Identity();
    GR_3D_Set_Depth(0);
}

TEST_F(SpriteDraw, GeneralFormCullsTheMiddleOfItsTurnedPart) {
    // A 4 x 4 part turned a half turn about (x, 10) has its middle at
    // (x - 2, 8) and a radius of half its diagonal (2.83).
    const auto general = [&](float x) {
        return VerticesOf([&] { m_spr->DrawGeneral(0, 0, 0, 4, 4, x, 10, 1, 1, 180, kRed, kRed, kRed, kRed, 1); });
    };
    EXPECT_EQ(general(-1), 0);
    EXPECT_EQ(general(-0.5f), 6);
}

TEST_F(SpriteDraw, SphereIsVisible) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y, radius;
        bool visible;
    } cases[] = {
        {-3, 10, 5, true},    // behind the left plane by less than its radius
        {-6, 10, 5, false},
        {70, 10, 5, false},   // past the right edge (64)
        {32, -4, 5, true},
        {32, 69.5f, 5, false},
        {nan, 10, 5, true},   // a NaN distance never rejects
    };
    for (const auto& c : cases) {
        kvtest::OwnedValue args[4] = {c.x, c.y, 0.0, c.radius}, result;
        F_SphereIsVisible(result.v, nullptr, nullptr, 4, &args[0].v);
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(result.Real(), c.visible ? 1.0 : 0.0) << c.x << ", " << c.y;
    }
}

TEST_F(SpriteDraw, RefusedFramesAreNamedByOperation) {
    // Page entries on a page that is not in the texture table, and texture
    // ids that name no texture.
    CSprite* pages = Sprite(4, 4, {Entry(999, 0, 0, 4, 4)});
    CSprite* ids = Sprite(4, 4, {});
    int missing[1] = {999};
    ids->m_ppTPE = nullptr;
    ids->m_pTextures = missing;
    ids->m_numTextures = 1;
    ids->m_numFrames = 1;
    const struct {
        const char* what;
        std::function<void(CSprite*)> draw;
        const char* page;
        const char* texture;
    } cases[] = {
        {"Draw", [](CSprite* s) { s->Draw(0, 5, 5, 1, 1, 0, 0xFFFFFF, 1); }, "", ""},
        {"DrawSimple", [](CSprite* s) { s->DrawSimple(0, 5, 5); }, "(7) ", "(6) "},
        {"DrawStretched", [](CSprite* s) { s->DrawStretched(0, 5, 5, 8, 8, 0xFFFFFF, 1); }, "(10) ", "(11) "},
        {"DrawPart", [](CSprite* s) { s->DrawPart(0, 0, 0, 2, 2, 5, 5, 1, 1, 0xFFFFFF, 1); }, "(12) ", "(13) "},
        {"DrawGeneral",
         [](CSprite* s) { s->DrawGeneral(0, 0, 0, 2, 2, 5, 5, 1, 1, 0, 1, 2, 3, 4, 1); }, "(14) ", "(15) "},
        {"DrawTiled",
         [](CSprite* s) { s->DrawTiled(0, 5, 5, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); }, "(16) ", "(17) "},
        {"DrawPos", [](CSprite* s) { s->DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFF, 1); }, "(5) ", nullptr},
    };
    for (const auto& c : cases) {
        m_capture.text.clear();
        c.draw(pages);
        EXPECT_EQ(m_capture.text, std::string("Error attempting to draw sprite ") + c.page + "spr\n") << c.what;
        m_capture.text.clear();
        c.draw(ids);
        const std::string expected =
            c.texture ? std::string("Error attempting to draw sprite ") + c.texture + "spr\n" : "";
        EXPECT_EQ(m_capture.text, expected) << c.what;
    }

    // A frame whose page entry is missing.
    CSprite* unloaded = Sprite(4, 4, {Entry(m_page, 0, 0, 4, 4)});
    unloaded->m_ppTPE[0] = nullptr;
    m_capture.text.clear();
    unloaded->Draw(0, 5, 5, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(m_capture.text, "Error: Texture page for spr is not loaded\n");
}

TEST_F(SpriteDraw, WhatIsNotDrawnSaysNothing) {
    CSprite* withSequence = Sprite(4, 4, {Entry(m_page, 0, 0, 4, 4)});
    withSequence->SetSequence(new sequences::CSequence());
    CSprite* vector = Sprite(4, 4, {Entry(m_page, 0, 0, 4, 4)});
    vector->m_type = SPRITE_TYPE_VECTOR;
    CSprite* empty = Sprite(4, 4, {});
    const std::function<void()> draws[] = {
        [&] { withSequence->Draw(-1, 5, 5, 1, 1, 0, 0xFFFFFF, 1); },
        [&] { withSequence->DrawSimple(-1, 5, 5); },
        [&] { withSequence->DrawStretched(-1, 5, 5, 4, 4, 0xFFFFFF, 1); },
        [&] { vector->DrawPart(0, 0, 0, 4, 4, 5, 5, 1, 1, 0xFFFFFF, 1); },
        [&] { vector->DrawGeneral(0, 0, 0, 4, 4, 5, 5, 1, 1, 0, 1, 1, 1, 1, 1); },
        [&] { vector->DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFF, 1); },
        [&] { empty->Draw(0, 5, 5, 1, 1, 0, 0xFFFFFF, 1); },
        [&] { m_spr->DrawStretched(0, 5, 5, 0, 4, 0xFFFFFF, 1); },
        [&] { m_spr->DrawStretched(0, 5, 5, std::nanf(""), 4, 0xFFFFFF, 1); },
    };
    for (size_t i = 0; i < std::size(draws); ++i) EXPECT_EQ(VerticesOf(draws[i]), 0) << i;
    EXPECT_EQ(m_capture.text, "");
    // A vector sprite is stretched and tiled (its frames draw nothing yet),
    // and a tile count past the cap is refused with a line.
    vector->DrawStretched(0, 5, 5, 4, 4, 0xFFFFFF, 1);
    EXPECT_EQ(m_capture.text, "");
    vector->DrawTiled(0, 5, 5, 1e-6f, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1);
    EXPECT_EQ(m_capture.text, "Too many tiles to draw sprite spr\n");
}

TEST_F(SpriteDraw, NineSliceRefusesPartPositionGeneralAndTiledDrawing) {
    m_spr->m_pNineSlice = new CNineSliceData();
    m_spr->m_pNineSlice->enabled = true;
    const std::function<void()> refused[] = {
        [&] { m_spr->DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFF, 1); },
        [&] { m_spr->DrawPart(0, 0, 0, 4, 4, 5, 5, 1, 1, 0xFFFFFF, 1); },
        [&] { m_spr->DrawGeneral(0, 0, 0, 4, 4, 5, 5, 1, 1, 0, 1, 1, 1, 1, 1); },
        [&] { m_spr->DrawTiled(0, 5, 5, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); },
    };
    for (const auto& draw : refused)
        EXPECT_EQ(kvtest::ErrorOf([&] { EXPECT_EQ(VerticesOf(draw), 0); }),
                  "This function can't be used to draw sprites that have nine-slice drawing enabled");
    // The plain and stretched forms draw through it.
    EXPECT_EQ(VerticesOf([&] { m_spr->DrawSimple(0, 5, 5); }), 54);
    EXPECT_EQ(VerticesOf([&] { m_spr->DrawStretched(0, 5, 5, 8, 8, 0xFFFFFF, 1); }), 54);
}

}  // namespace
