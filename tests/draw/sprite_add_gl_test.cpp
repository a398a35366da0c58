// The placeholder sprite a failed download can be given: a filled circle of
// radius 32 in the draw colour, drawn into a surface and read back as the
// slot's only frame.
#include <gtest/gtest.h>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/primitives.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using SpriteAddGL = kvtest::GLPixelFixture;

TEST_F(SpriteAddGL, ThePlaceholderIsACircleInTheDrawColour) {
    Sprite_Init();
    const int index = Sprite_AddEmpty(nullptr);
    Draw_Color = kvtest::kRed;
    ASSERT_EQ(Sprite_CreatePlaceholder(index), index);
    EXPECT_EQ(Sprite_CreatePlaceholder(index + 10), -1) << "outside the table";
    const CSprite* sprite = Sprite_Data(index);
    ASSERT_EQ(sprite->m_numFrames, 1);
    EXPECT_EQ(sprite->m_width, 64);
    ASSERT_EQ(sprite->m_numBitmaps, 1);
    int length = 0;
    uint32_t* pixels = nullptr;
    sprite->m_ppBitmaps[0]->GetData(&length, &pixels);
    ASSERT_EQ(length, 64 * 64 * 4);
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFFu, kvtest::kRed & 0xFFFFFFu) << "the centre";
    EXPECT_EQ(pixels[1 * 64 + 1] >> 24, 0u) << "a corner stays clear";
    Sprite_Init();
    Draw_Color = 0xFF000000u;
}

}  // namespace
