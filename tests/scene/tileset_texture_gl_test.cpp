// A tileset of a kvpack game given an image at run time: its texture made
// through the graphics back end (preloaded when asked), drawn through its
// own page entry, copied with its image (Assign), and freed.
#include <gtest/gtest.h>

#include "runtime/core/bitmap.h"
#include "runtime/game/game_assets.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

constexpr const char* kTilesetGame = R"({
  "tilesets": [{"name": "ts", "preload": 1, "frames": [0]}],
  "rooms": [{"name": "rm", "width": 64, "height": 64}],
  "room_order": ["rm"]
})";

class TilesetTextureGL : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kTilesetGame, {});
    }
};

// A 4 x 4 white image.
IBitmap* WhiteImage() {
    IBitmap* image = IBitmap::Create();
    image->SetWidth(4);
    image->SetHeight(4);
    int stride = 0;
    auto* bits = static_cast<uint8_t*>(image->LockBits(0, nullptr, &stride));
    for (int i = 0; i < stride * 4; ++i) bits[i] = 0xFF;
    return image;
}

TEST_F(TilesetTextureGL, RunTimeImageIsTexturedDrawnCopiedAndFreed) {
    gamedata::CTileset* ts = gamedata::Tileset_Data(gamedata::Tileset_Find("ts"));
    ASSERT_NE(ts, nullptr);
    ts->image = WhiteImage();
    ts->InitTexture();
    ts->InitLocalTPE();
    ASSERT_GE(ts->textureId, 0);
    EXPECT_TRUE(GR_Texture_Exists(ts->textureId, false, false, false, false));

    gamedata::CTileset copy;
    copy.Assign(*ts);
    ASSERT_NE(copy.image, nullptr);
    EXPECT_EQ(copy.image->GetWidth(), 4) << "the copy keeps the image";
    EXPECT_EQ(copy.image->GetHeight(), 4);
    ASSERT_GE(copy.textureId, 0);
    EXPECT_NE(copy.textureId, ts->textureId);
    ASSERT_TRUE(copy.ownsPageEntry);

    // The copy's 4 x 4 image at (8, 8) scaled by 2: white over (8, 8)-(16, 16).
    GR_Window_Set_Color(0);
    Graphics::Clear(0, 1.0f, 0, eClear_Colour);
    ASSERT_TRUE(copy.DrawGeneral(0, 0, 4, 4, 8, 8, 2, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
    const kvtest::SImage image = GlContext::ReadBack();
    EXPECT_EQ(image.Pixel(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(image.Pixel(15, 15), 0xFFFFFFFFu);
    EXPECT_EQ(image.Pixel(17, 9) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.Pixel(4, 4) & 0xFFFFFF, 0u);

    const int id = copy.textureId;
    copy.FreeTexture();
    EXPECT_EQ(copy.textureId, -1);
    EXPECT_FALSE(GR_Texture_Exists(id, false, false, false, false));
    const int own = ts->textureId;
    gamedata::Tileset_FreeTextures();
    EXPECT_FALSE(GR_Texture_Exists(own, false, false, false, false)) << "the table's textures are freed";
}

}  // namespace
