// Skeleton drawing on a real context: slots drawn in draw order from the
// atlas page (the data file's own texture), position and rotation applied
// per vertex, the tint, and the blend states left as they were.
#include <gtest/gtest.h>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "tests/skeleton/skeleton_fixture.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

// Only the body slot (a 16 x 16 region at the root) shows: blue, or red in the "red" skin.
const char* kBody = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
 "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "tip", "bone": "arm", "attachment": "tip"}],
 "skins": [{"name": "default", "attachments": {"body": {"body": {"name": "blue", "width": 16, "height": 16}},
                                               "tip": {"tip": {"name": "red", "width": 4, "height": 4}}}},
           {"name": "red", "attachments": {"body": {"body": {"name": "red", "width": 16, "height": 16}}}}],
 "animations": {"still": {}}})";

class SkeletonDraw : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        m_gl.Start();
        if (HasFatalFailure()) return;
        const std::string json = skeltest::SaveText("draw.json", kBody);
        const std::string atlas = skeltest::SaveText("draw.atlas", skeltest::kAtlas);
        const std::string page = skeltest::SavePage("draw_page.png");
        const std::string manifest = R"({"header": {"version": 17, "name": "skeldraw"},
          "sprites": [{"name": "sp", "skeleton": {"json": ")" +
                                     json + R"(", "atlas": ")" + atlas + R"(", "pages": [")" + page + R"("]}}],
          "rooms": [{"name": "rm", "width": 64, "height": 64}], "room_order": ["rm"]})";
        ASSERT_TRUE(LoadGame(manifest, {})) << gamedata::g_GameData.loadError;
        m_sprite = Sprite_Data(Sprite_Find("sp"));
        ASSERT_TRUE(m_sprite && m_sprite->m_pSkeleton && m_sprite->m_pSkeleton->HasData()) << g_pLastSpineError;
    }
    void TearDown() override {
        Graphics::Flush();
        m_gl.Stop();
        RunRoom::TearDown();
    }
    kvtest::SImage DrawAt(float x, float y, float angle, uint32_t colour = 0xFFFFFF, const char* skin = nullptr) {
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
        m_sprite->m_pSkeleton->Draw("still", skin, 0, x, y, 1, 1, angle, colour, 1, nullptr, m_sprite);
        Graphics::Flush();
        return m_gl.ReadBack();
    }
    kvtest::GLPixelContext m_gl;
    CSprite* m_sprite = nullptr;
};

TEST_F(SkeletonDraw, SlotsLandWhereTheirBonesAre) {
    const kvtest::SImage image = DrawAt(32, 32, 0);
    EXPECT_EQ(image.Pixel(32, 32), kvtest::kBlue);
    EXPECT_EQ(image.Pixel(25, 25), kvtest::kBlue);
    EXPECT_EQ(image.Pixel(42, 32), kvtest::kRed);  // the tip, 10 to the right
    EXPECT_EQ(image.Pixel(20, 32), kvtest::kBlack);
    // Turned 90 degrees counter-clockwise: (10, 0) goes to (x, y - 10).
    const kvtest::SImage turned = DrawAt(32, 32, 90);
    EXPECT_EQ(turned.Pixel(32, 22), kvtest::kRed);
    EXPECT_EQ(turned.Pixel(42, 32), kvtest::kBlack);
}

TEST_F(SkeletonDraw, SkinAndTintAndBlendRestored) {
    const uint32_t before[2] = {g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend)};
    EXPECT_EQ(DrawAt(32, 32, 0, 0xFFFFFF, "red").Pixel(25, 25), kvtest::kRed);
    // A green tint leaves nothing of a red region.
    EXPECT_EQ(DrawAt(32, 32, 0, 0x00FF00, "red").Pixel(25, 25), kvtest::kBlack);
    EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), before[0]);
    EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), before[1]);
}

TEST_F(SkeletonDraw, OneSlotDrawsAsPosedAndItsPointTestsFollowTheQuad) {
    spBone_setYDown(1);
    CSkeletonInstance si(m_sprite->m_pSkeleton);
    si.SelectAnimationExt("still", 0, true, nullptr);
    si.SetAnimationTransform(0, 1, 1, 0, nullptr, nullptr);
    ASSERT_NE(si.m_skeleton, nullptr);
    spSlot* body = nullptr;
    for (const auto& slot : si.m_skeleton->slots)
        if (slot->data->name == "body") body = slot.get();
    ASSERT_NE(body, nullptr);
    // Untransformed: the 16 x 16 body about the origin covers the corner pixels.
    Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
    CSkeletonSprite::DrawRegion(body, 0xFFFFFFFF);
    CSkeletonSprite::DrawMesh(body, 0xFFFFFFFF);  // not a mesh: nothing more
    Graphics::Flush();
    const kvtest::SImage image = m_gl.ReadBack();
    EXPECT_EQ(image.Pixel(4, 4), kvtest::kBlue);
    EXPECT_EQ(image.Pixel(12, 4), kvtest::kBlack);
    EXPECT_TRUE(CSkeletonSprite::PointInRegion(body, 3, -3));
    EXPECT_FALSE(CSkeletonSprite::PointInRegion(body, 9, 0));
    const int before = g_numSpineTransVerts;
    EXPECT_NE(GetSpineTransVerts(before + 1), nullptr);
    EXPECT_GE(g_numSpineTransVerts, before + 1);
    EXPECT_EQ(g_numSpineTransVerts & (g_numSpineTransVerts - 1), 0) << "a power of two";
}

}  // namespace
