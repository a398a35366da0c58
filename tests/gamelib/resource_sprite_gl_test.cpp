// Sprites made from surface pixels on a real context: a new sprite from a
// rectangle (with and without background removal) and a rectangle added as
// a frame of another size.
#include <cstdint>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/gamelib/resource_functions_sprite.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::kBlue;
using kvtest::kRed;
using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Each RValue in raw is copied from an owner in args, and args lives until the function returns,
// so whatever those values refer to stays alive through the call. Self and other are passed as
// null.
V Call(Builtin fn, std::vector<V> args) {
    std::vector<RValue> raw;
    for (V& a : args) raw.push_back(a.v);
    V result;
    fn(result.v, nullptr, nullptr, int(raw.size()), raw.data());
    return result;
}
V SurfaceRef(int id) {
    V v;
    VXSetRef(&v.v, 0x8000004, id);
    return v;
}
// Keeps the low 32 bits of the payload and reads them as signed, so 0xFFFFFFFF comes out as -1.
int SpriteIndexOf(const V& v) { return int(int32_t(uint32_t(v.v.v64))); }
// The row step is the width of the frame's own bitmap, not the sprite's m_width, so the lookup
// holds even if the two differ.
uint32_t PixelOf(const CSprite& s, int frame, int x, int y) {
    int length = 0;
    uint32_t* pixels = nullptr;
    s.m_ppBitmaps[frame]->GetData(&length, &pixels);
    return pixels[y * s.m_ppBitmaps[frame]->GetWidth() + x];
}

class SpriteFromSurface : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this stops the
        // drawing below from running after a failed start.
        if (HasFatalFailure()) return;
        Sprite_Init();
        // 8 x 4: blue, its top-left corner red.
        m_surface = GR_Surface_Create(8, 4, -1, 6);
        ASSERT_TRUE(VXKVL_surface_set_target(m_surface, -1));
        GR_Draw_Clear(kBlue);
        VXKVL_draw_set_colour(0x0000FF);
        VXKVL_draw_rectangle(0, 0, 1, 1, false);
        ASSERT_TRUE(VXKVL_surface_reset_target());
    }
    void TearDown() override {
        // Sprites and surfaces go before the base fixture is torn down, while its context can
        // still release what they hold.
        Sprite_Init();
        GR_Surface_FreeAll();
        GLPixelFixture::TearDown();
    }
    int m_surface = -1;
};

TEST_F(SpriteFromSurface, ARectangleBecomesAOneFrameSprite) {
    const V made = Call(F_SpriteCreateFromSurface, {SurfaceRef(m_surface), 0, 0, 4, 4, 0, 0, 1, 2});
    const CSprite* s = Sprite_Data(SpriteIndexOf(made));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_numFrames, 1);
    EXPECT_EQ(s->m_width, 4);
    EXPECT_EQ(s->m_xOrigin, 1);
    EXPECT_EQ(s->m_yOrigin, 2);
    EXPECT_EQ(s->m_colCheck, SPRITE_MASK_PRECISE);
    EXPECT_EQ(PixelOf(*s, 0, 0, 0), kRed);
    // The red corner covers only the top-left pixels, so (3, 3) still shows the blue of the clear.
    EXPECT_EQ(PixelOf(*s, 0, 3, 3), kBlue);

    // Removing the background clears the colour of the bottom-left pixel.
    const V removed = Call(F_SpriteCreateFromSurface, {SurfaceRef(m_surface), 0, 0, 4, 4, 1, 0, 0, 0});
    const CSprite* r = Sprite_Data(SpriteIndexOf(removed));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PixelOf(*r, 0, 0, 0), kRed);
    // Pixel (0, 3) is blue, so blue is the colour removed, and (3, 3) has that colour too. The
    // shift looks at alpha alone; the colour bytes left behind are not pinned.
    EXPECT_EQ(PixelOf(*r, 0, 3, 3) >> 24, 0u);
}

TEST_F(SpriteFromSurface, ARectangleOfAnotherSizeIsStretchedIntoANewFrame) {
    const V made = Call(F_SpriteCreateFromSurface, {SurfaceRef(m_surface), 0, 0, 4, 4, 0, 0, 0, 0});
    const int index = SpriteIndexOf(made);
    V ref;
    VXSetRef(&ref.v, kAssetRefTag + kAssetSprite, index);
    // The 2 x 2 area at (4, 0) is wholly blue. Pixel (3, 3) of the new frame exists only because
    // those 2 x 2 pixels were stretched to the sprite's 4 x 4.
    Call(F_SpriteAddFromSurface, {ref, SurfaceRef(m_surface), 4, 0, 2, 2, 0, 0});
    const CSprite* s = Sprite_Data(index);
    ASSERT_EQ(s->m_numFrames, 2);
    ASSERT_EQ(s->m_ppBitmaps[1]->GetWidth(), 4) << "the sprite's size";
    EXPECT_EQ(PixelOf(*s, 1, 3, 3), kBlue);
}

}  // namespace
