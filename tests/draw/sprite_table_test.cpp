// The sprite table: slots, names and lookup, duplication, assignment and
// deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/hash_map.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"

namespace {

// Drives the global sprite table through its free functions and checks that slot numbers, names
// and owned graphics stay consistent. A sprite is reached by its slot number, which the add
// functions return, and the name lookup maps a name back to that number. Deleting empties a slot
// without renumbering the others, and assigning can fill it again. The table is global state, so
// each test runs between an init and a finalize and starts counting at slot 0. Sprites built by
// hand here belong to the table and must have their counts, arrays and page entries filled in
// consistently.
class SpriteTable : public ::testing::Test {
protected:
    void SetUp() override { Sprite_Init(); }
    void TearDown() override { FINALIZE_Sprite_Main(); }
};

TEST_F(SpriteTable, SlotsStayAndNamesFollowThem) {
    const int a = Sprite_AddEmpty("spr_a");
    const int b = Sprite_AddEmpty(nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_STREQ(Sprite_Name(b), "__newsprite1");
    EXPECT_EQ(Sprite_Data(b)->m_index, b);
    EXPECT_EQ(Sprite_Data(b)->m_pName, Sprite_Name(b)) << "the sprite points at the table's name";
    EXPECT_EQ(Sprite_Find("spr_a"), a);
    EXPECT_EQ(Sprite_Find("__newsprite1"), b);

    EXPECT_TRUE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Delete(a)) << "already empty";
    EXPECT_FALSE(Sprite_Delete(7));
    EXPECT_FALSE(Sprite_Exists(a));
    EXPECT_STREQ(Sprite_Name(a), "<undefined>");
    EXPECT_STREQ(Sprite_Name(-1), "<undefined>");
    EXPECT_EQ(Sprite_Data(99), nullptr);
    EXPECT_EQ(Sprite_Find("spr_a"), -1) << "the name left the lookup";
    EXPECT_EQ(Sprite_AddEmpty("spr_c"), 2) << "slots are never reused";
    // The argument is the table's own string for this slot, so the call must cope with a new name
    // that aliases the one it replaces.
    Sprite_SetName(2, Sprite_Name(2));
    EXPECT_EQ(Sprite_Find("spr_c"), 2) << "registered again under its own name";
    // The number spans every slot, including emptied slot 0, while the count takes only the two
    // that still hold a sprite.
    EXPECT_EQ(Sprite_Number(), 3);
    EXPECT_EQ(CountSprites(), 2);
    std::vector<int32_t> list;
    Sprite_List(list);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));
}

// Names whose 31-bit hashes are equal find and remove only themselves.
TEST_F(SpriteTable, CollidingNamesAreTwoNames) {
    const char* first = "spr_64232";
    const char* second = "spr_73307";
    // The test proves something only while these two names collide, so a changed hash function
    // stops it here instead of letting it pass.
    ASSERT_EQ(CHashMapCalculateHash(first) & 0x7FFFFFFFu, CHashMapCalculateHash(second) & 0x7FFFFFFFu);
    const int a = Sprite_AddEmpty(first);
    EXPECT_EQ(Sprite_Find(second), -1) << "the hash alone does not find it";
    const int b = Sprite_AddEmpty(second);
    EXPECT_EQ(Sprite_Find(first), a);
    EXPECT_EQ(Sprite_Find(second), b);
    ASSERT_TRUE(Sprite_Delete(b));
    EXPECT_EQ(Sprite_Find(first), a) << "deleting one leaves the other";
    EXPECT_EQ(Sprite_Find(second), -1);
}

TEST_F(SpriteTable, DuplicateAndAssignCopyBitmapSprites) {
    const int source = Sprite_AddEmpty("spr_src");
    CSprite* s = Sprite_Data(source);
    CBitmap32 frame(4, 3, 0x0000FF);
    s->m_numFrames = 1;
    s->m_width = 4;
    s->m_height = 3;
    s->m_xOrigin = 2;
    // The sprite outlives this test body and is released in TearDown, so it gets a heap copy and
    // not the address of the local frame.
    s->m_ppBitmaps = new CBitmap32* [1] { new CBitmap32(frame) };
    s->m_numBitmaps = 1;
    s->InitTexture(false, false);
    s->InitLocalTPE();
    s->ComputeBoundingBox();

    const int copy = Sprite_Duplicate(source);
    ASSERT_GE(copy, 0);
    EXPECT_STREQ(Sprite_Name(copy), ("__newsprite" + std::to_string(copy)).c_str());
    const CSprite* c = Sprite_Data(copy);
    EXPECT_EQ(c->m_numFrames, 1);
    EXPECT_EQ(c->m_xOrigin, 2);
    // The right edge is inclusive: a box reaching the last column of a 4-wide frame ends at 3.
    EXPECT_EQ(c->m_bbox.right, 3);
    ASSERT_EQ(c->m_numBitmaps, 1);
    EXPECT_NE(c->m_ppBitmaps[0], s->m_ppBitmaps[0]) << "bitmaps are copied";
    EXPECT_TRUE(c->m_ownTPE);
    EXPECT_NE(c->m_ppTPE[0], s->m_ppTPE[0]);
    EXPECT_NE(GR_Texture_PageEntryFromValue(reinterpret_cast<intptr_t>(c->m_ppTPE[0])), nullptr)
        << "own entries join the registry";
    EXPECT_EQ(Sprite_Duplicate(99), -1);

    EXPECT_FALSE(Sprite_Assign(copy, 99));
    EXPECT_FALSE(Sprite_Assign(99, source));
    const int empty = Sprite_AddEmpty("spr_empty");
    ASSERT_TRUE(Sprite_Delete(empty));
    EXPECT_TRUE(Sprite_Assign(empty, source)) << "an empty slot gets a new sprite";
    EXPECT_EQ(Sprite_Data(empty)->m_index, empty);
    EXPECT_EQ(Sprite_Data(empty)->m_numFrames, 1);

    // Own entries leave the registry when freed.
    const intptr_t entry = reinterpret_cast<intptr_t>(Sprite_Data(copy)->m_ppTPE[0]);
    // The entry's address was saved as a number before this call, because the sprite can't be
    // reached through the table afterwards.
    ASSERT_TRUE(Sprite_Delete(copy));
    EXPECT_EQ(GR_Texture_PageEntryFromValue(entry), nullptr);
}

// A sprite of texture-only frames (as an asynchronous load leaves it): one
// own texture of w x h green pixels under an own entry cropped at (1, 1).
CSprite* TextureOnly(const char* name, int w, int h) {
    CSprite* s = Sprite_Data(Sprite_AddEmpty(name));
    // This green reads the same with red and blue swapped, so comparing the pixels later doesn't
    // depend on channel order.
    const std::vector<uint32_t> pixels(size_t(w) * h, 0xFF00FF00u);
    const int tex = GR_Texture_Create_And_Fill(w, h, pixels.data(), uint32_t(w * h * 4), 6, 0);
    s->m_numFrames = 1;
    s->m_width = w;
    s->m_height = h;
    s->m_bbox = tagVXRECT{1, 1, float(w - 2), float(h - 2)};
    s->m_pTextures = new int32_t[1]{tex};
    s->m_numTextures = 1;
    const auto w16 = int16_t(w - 2), h16 = int16_t(h - 2);
    // An 8 x 4 texture gets a 6 x 2 entry at (1, 1), leaving a one-pixel margin on each side. The
    // texture id is narrowed to 16 bits.
    s->m_ppTPE = new VXTPageEntry* [1] {
        new VXTPageEntry { 1, 1, w16, h16, 1, 1, w16, h16, int16_t(w), int16_t(h), int16_t(tex) }
    };
    s->m_numTPE = s->m_numOwnTPE = 1;
    s->m_ownTPE = true;
    GR_Texture_RegisterPageEntry(s->m_ppTPE[0]);
    return s;
}

TEST_F(SpriteTable, TextureOnlyFramesAreCopiedAndMergedByTheirTextures) {
    // This pointer is used after two more sprites are added, so growing the table must not move
    // existing sprites.
    CSprite* source = TextureOnly("spr_tex", 8, 4);
    const int copy = Sprite_AddEmpty(nullptr);
    ASSERT_TRUE(Sprite_Assign(copy, source->m_index));
    CSprite* c = Sprite_Data(copy);
    ASSERT_EQ(c->m_numTextures, 1);
    ASSERT_GE(c->m_pTextures[0], 0);
    EXPECT_NE(c->m_pTextures[0], source->m_pTextures[0]) << "a texture of its own";
    EXPECT_EQ(c->m_ppTPE[0]->texturePage, c->m_pTextures[0]);
    EXPECT_EQ(c->m_ppTPE[0]->xOffset, 1);
    RTexture* t = GR_Texture_Get(c->m_pTextures[0], true, false, true, false);
    ASSERT_NE(t, nullptr);
    uint8_t* got = Graphics::Texture_GrabRect(t->texture, 0, 0, 8, 4);
    ASSERT_NE(got, nullptr);
    uint32_t first;
    std::memcpy(&first, got, 4);
    EXPECT_EQ(first, 0xFF00FF00u) << "the pixels came along";
    KV_FREE(got);

    // Merged into a texture-only sprite twice its size: entries scaled by 2.
    CSprite* big = TextureOnly("spr_big", 16, 8);
    big->AddFromSprite(source);
    ASSERT_EQ(big->m_numFrames, 2);
    ASSERT_EQ(big->m_numTPE, 2);
    const VXTPageEntry* e = big->m_ppTPE[1];
    // The source's offset 1 becomes 2, and its 6 x 2 crop becomes 12 x 4.
    EXPECT_EQ((std::vector<int>{e->xOffset, e->yOffset, e->cropWidth, e->cropHeight}), (std::vector<int>{2, 2, 12, 4}));
    EXPECT_EQ(e->texturePage, big->m_pTextures[1]);
    // The big sprite's own edge is 16 - 2 = 14; the source's 6 doubles to 12, so the union stays
    // 14.
    EXPECT_EQ(big->m_bbox.right, 14) << "the union with the source's box times the scale";
}

}  // namespace
