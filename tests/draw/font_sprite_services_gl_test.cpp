// Sprite fonts over the real sprite table and sprite drawing, as the
// program's start-up installs them: advances and offsets from the frames'
// trimmed page entries, pixels where the sprite's own drawing puts them;
// and a deleted script texture group deleting its run-time fonts.
#include <gtest/gtest.h>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sprite_draw_fixture.h"

namespace {

using kvtest::kBlack;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::SImage;

class SpriteFontServices : public kvtest::SpriteDrawGL {
protected:
    void SetUp() override {
        SpriteDrawGL::SetUp();
        if (HasFatalFailure()) return;
        Font_Init();
        // Frame 0: a red image 2 wide, trimmed 1 pixel in from the left of
        // its 4 x 4 frame; frame 1: a green image the whole frame wide.
        const int page = Page(8, 4, [](int x, int) { return x < 2 ? kRed : kGreen; });
        std::vector<VXTPageEntry> frames = {Entry(page, 0, 0, 2, 4), Entry(page, 2, 0, 4, 4)};
        frames[0].xOffset = 1;
        CSprite* sprite = Sprite(4, 4, frames);
        sprite->m_numTPE = 2;
        g_SpriteItems = {sprite};
        g_NumberOfSprites = 1;
        VXKVL_draw_set_alpha(1);
        VXKVL_draw_set_colour(0xFFFFFF);
    }
    void TearDown() override {
        VXKVL_draw_set_colour(0);
        FINALIZE_Graphics_Text();
        Font_Init();
        g_SpriteItems.clear();
        g_NumberOfSprites = 0;
        SpriteDrawGL::TearDown();
    }
};

TEST_F(SpriteFontServices, ProportionalFontDrawsTheSpriteFramesAtTheirEdges) {
    const int font = Font_AddSpriteExt(0, "AB", true, 1);
    ASSERT_GE(font, 0);
    CFontKV* f = Font_Data(font);
    EXPECT_STREQ(f->GetName(), "spr");
    const VXGlyph2* a = f->GetGlyph('A', false);
    const VXGlyph2* b = f->GetGlyph('B', false);
    const VXGlyph2* space = f->GetGlyph(' ', false);
    ASSERT_TRUE(a && b && space);
    EXPECT_EQ(a->shift, 3) << "right - left + separation";
    EXPECT_EQ(a->offset, -1);
    EXPECT_EQ(b->shift, 5);
    EXPECT_EQ(b->offset, 0);
    EXPECT_EQ(space->shift, 5) << "the added space is as wide as the widest glyph";

    GR_Text_Set_Font(font);
    EXPECT_EQ(GR_Text_Width("AB", -1, -1, 0.0f), 8);
    GR_Text_Draw(10, 20, "AB", -1, -1);
    // Corner colours draw each frame whole through the general drawing.
    const uint32_t white = 0xFFFFFF;
    GR_Text_Draw_Color(10, 40, "AB", -1, -1, white, white, white, white, 1.0f);
    SImage expected(kWidth, kHeight, kBlack);
    for (int y : {20, 40}) {
        expected.FillRect(10, y, 12, y + 4, kRed);    // pen 10 - 1 + the crop offset 1
        expected.FillRect(13, y, 17, y + 4, kGreen);  // pen 13
    }
    ExpectImage(expected);
    EXPECT_EQ(m_capture.text, "");
}

TEST_F(SpriteFontServices, NoFrameImagesOrNoSpriteMakeNoFont) {
    g_SpriteItems[0]->m_ppTPE[0] = nullptr;
    EXPECT_EQ(Font_AddSpriteExt(0, "AB", false, 0), -1);
    EXPECT_EQ(Font_AddSpriteExt(1, "AB", false, 0), -1);
    EXPECT_EQ(Font_Number(), 0) << "a failed font gives its slot back";
}

TEST_F(SpriteFontServices, DeletedScriptGroupDeletesItsRunTimeFonts) {
    GR_Texture_Init();
    TextureLoadManager_Create();
    const int kept = Font_AddSprite(0, 'A', false, 0);
    const int grouped = Font_AddSprite(0, 'A', false, 0);
    ASSERT_GE(grouped, 0);
    int index = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&index);
    ASSERT_NE(g, nullptr);
    static int fonts[1];
    fonts[0] = grouped;
    g->m_kind = eTextureGroup_Script;
    g->m_numFonts = 1;
    g->m_pFonts = fonts;
    ASSERT_TRUE(TextureGroupInfo_Delete(index));
    EXPECT_TRUE(Font_Exists(kept));
    EXPECT_FALSE(Font_Exists(grouped));
    TextureLoadManager_Destroy();
    TextureGroupInfo_Free();
}

}  // namespace
