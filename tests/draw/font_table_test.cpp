// The font table: game-data slots, fonts added after them, deletion,
// replacement and the reset of a game-data slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

// Runs the font table against a small game-data image of three slots, one of them empty, plus
// fonts made from fake sprites. The tests follow one rule throughout: an index keeps its meaning,
// so deleting empties a slot without shrinking the table and new fonts go on the end. Texture and
// font tables are set up before the image is loaded and torn down in reverse.
class FontTable : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        Font_Init();
        // Three game-data fonts; slot 1 is empty in the chunk.
        m_image.Glyph('A', 5, 7);
        m_image.Entry(17, 12.0f, 0, "fnt_a");
        m_image.Entry(17, 12.0f, 0, "fnt_b");
        m_image.Entry(17, 12.0f, 0, "fnt_c");
        m_image.Patch(m_image.chunk + 8, 0);
        ASSERT_TRUE(m_image.Load(17));
    }
    void TearDown() override {
        FINALIZE_Font_Main();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }

    kvtest::FontImage m_image;
    // The tests count on sprite 0 making a valid font and sprite 1 failing.
    kvtest::FakeSprites m_sprites;
};

TEST_F(FontTable, AddedFontsFollowTheGameDataAndDeletedSlotsStayEmpty) {
    // The number counts slots, including the empty one; CountFonts counts only the fonts present.
    EXPECT_EQ(Font_Number(), 3);
    EXPECT_EQ(Font_Original_Number(), 3);
    EXPECT_EQ(CountFonts(), 2);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_Name(1), "<undefined>");
    EXPECT_EQ(Font_AddSprite(0, 'A', false, 0), 3);
    EXPECT_EQ(Font_AddSpriteExt(0, "xyz", true, 1), 4);
    EXPECT_STREQ(Font_Name(3), "__newfont3");
    EXPECT_STREQ(Font_Name(4), "__newfont4");
    EXPECT_EQ(Font_Data(3)->GetShift('B'), 10);  // A, B, C: one per frame
    EXPECT_EQ(Font_AddSprite(1, 'A', false, 0), -1);  // no frame images
    // The failed add just above must not leave a slot behind: three from the game data plus two
    // added.
    EXPECT_EQ(Font_Number(), 5);

    EXPECT_EQ(Font_Find("fnt_c"), 2);
    EXPECT_EQ(Font_Find("FNT_C"), -1);
    EXPECT_EQ(Font_Find("__newfont4"), 4);
    EXPECT_EQ(Font_Data(Font_Number()), nullptr);
    std::vector<int> list;
    // The return value is the slot count, 5, while the list holds just the four indices in use.
    EXPECT_EQ(Font_List(list), 5);
    EXPECT_EQ(list, (std::vector<int>{0, 2, 3, 4}));

    EXPECT_TRUE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(3));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_Name(3), "<undefined>");
    EXPECT_EQ(Font_Find("__newfont3"), -1);
    EXPECT_EQ(Font_Number(), 5);
    EXPECT_EQ(Font_AddSprite(0, 'a', false, 0), 5);  // never the freed index
    EXPECT_FALSE(Font_Delete(-1));
    EXPECT_FALSE(Font_Delete(9));
}

TEST_F(FontTable, ResetPutsBackTheGameDataFontAfterDeleteOrReplace) {
    // Kept to compare by address: the reset must bring back the same object, so deleting a
    // game-data font may not destroy it.
    CFontKV* original = Font_Data(0);
    ASSERT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Exists(0));
    Font_Reset_to_Original(0);
    EXPECT_EQ(Font_Data(0), original);
    EXPECT_STREQ(Font_Name(0), "fnt_a");
    EXPECT_EQ(Font_Data(0)->GetShift('A'), 5);

    EXPECT_FALSE(Font_ReplaceSprite(2, 1, 'A', false, 0));  // invalid sprite font: the slot stays
    // GetName gives the face name held by the font, whereas Font_Name gives the table's name for
    // the slot, which is why only the former shows a replacement.
    EXPECT_STREQ(Font_Data(2)->GetName(), "Test Face");
    ASSERT_TRUE(Font_ReplaceSprite(2, 0, 'A', false, 0));
    EXPECT_STREQ(Font_Name(2), "fnt_c");  // the name stays
    EXPECT_EQ(Font_Data(2)->m_sprite, 0);
    Font_Reset_to_Original(2);
    EXPECT_STREQ(Font_Data(2)->GetName(), "Test Face");

    // A run-time slot and the chunk's empty slot.
    ASSERT_EQ(Font_AddSprite(0, 'A', false, 0), 3);
    // A slot added at run time has no game-data font to return to, so the reset leaves it as it
    // is.
    Font_Reset_to_Original(3);
    EXPECT_EQ(Font_Data(3)->m_sprite, 0);
    Font_Reset_to_Original(1);
    EXPECT_FALSE(Font_Exists(1));
    // Index 7 lies past the four slots, and replacing must not extend the table.
    EXPECT_FALSE(Font_ReplaceSprite(7, 0, 'A', false, 0));
}

}  // namespace
