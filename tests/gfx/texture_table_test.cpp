// The texture table: slots, texture values and the page-entry registry,
// lookups with the fallback texture, and the game data's pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/gfx/texture_table.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

// Builds the bytes of an encoded texture file in memory: a 16-byte header holding a tag, the
// width, the height and a zero, then four bytes of 0xFF for each pixel. A 2 x 2 source is 16 + 16
// = 32 bytes long.
std::vector<uint8_t> RawSource(int w, int h) {
    std::vector<uint8_t> bytes(16 + size_t(w) * size_t(h) * 4, 0xFF);
    const uint32_t header[4] = {0x20574152u, uint32_t(w), uint32_t(h), 0};
    // Copied as bytes, so the header words keep the machine's own byte order and the vector needs
    // no particular alignment.
    std::memcpy(bytes.data(), header, 16);
    return bytes;
}

class TextureTable : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
    }
    // The game data's pages live in the table, so they are freed while it still exists.
    void TearDown() override {
        GR_Texture_FreeGameData();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    // A new run-time slot with a texture of its own, in format 6, which takes four bytes a pixel.
    static int Empty(int w = 4, int h = 4) { return GR_Texture_Create_Empty(w, h, false, false, 6); }
};

TEST_F(TextureTable, FreedRunTimeSlotsAreReusedAndPageSlotsKept) {
    // Later indices are taken relative to n, so the test does not depend on how many slots are in
    // use at the start.
    const int n = Empty();
    EXPECT_EQ(Empty(), n + 1);
    EXPECT_EQ(Empty(), n + 2);
    GR_Texture_Free(n + 1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(n + 1), nullptr);
    // The hole at n + 1 is filled before the table goes on to n + 3.
    EXPECT_EQ(Empty(), n + 1);

    // A game-data page keeps its slot and only loses its texture.
    const std::vector<uint8_t> source = RawSource(2, 2);
    Texture_Load({{0, 0, source.data(), uint32_t(source.size()), 2, 2, 0}}, {});
    const int page = g_VXTextures[0];
    ASSERT_NE(GR_Texture_Get_Surface(page), nullptr);
    GR_Texture_Free(page);
    const RTexture* entry = GR_Texture_Get_NoLoad(page);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture, nullptr);
    // Page entries hold table indices, so a new texture in this slot would be drawn in place of
    // the freed page.
    EXPECT_NE(Empty(), page);
}

TEST_F(TextureTable, CreationForms) {
    // No data still gives a valid slot, with sizes of 1 rather than 0 so that the reciprocal size
    // stays finite.
    const int none = GR_Texture_Create(nullptr, 0, false, false);
    const RTexture* e = GR_Texture_Get_NoLoad(none);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->texture, nullptr);
    EXPECT_EQ(e->width, 1);
    EXPECT_EQ(e->texHeight, 1);
    EXPECT_FLOAT_EQ(e->invTexWidth, 1.0f);

    // Raw pixels when the length fits the format, otherwise an encoded file.
    const std::vector<uint8_t> pixels(3 * 2 * 4, 7);
    // 3 x 2 pixels at four bytes are 24 bytes, just the length passed, so the data is taken as raw
    // pixels and no encoded source is kept.
    const int raw = GR_Texture_Create_And_Fill(3, 2, pixels.data(), uint32_t(pixels.size()), 6, 0);
    EXPECT_EQ(GR_Texture_Get_Surface(raw)->source, nullptr);
    EXPECT_EQ(GR_Texture_Get_Surface(raw)->pixels, pixels);
    const std::vector<uint8_t> file = RawSource(8, 4);
    // The file has 16 + 8 * 4 * 4 = 144 bytes where 3 x 2 raw pixels need 24, so it is kept as an
    // encoded source. The entry then has two widths: 3 from the caller and 8 from the file.
    const int encoded = GR_Texture_Create_And_Fill(3, 2, file.data(), uint32_t(file.size()), 6, 0);
    const RTexture* f = GR_Texture_Get_NoLoad(encoded);
    EXPECT_NE(f->texture->source, nullptr);
    EXPECT_EQ(f->width, 3) << "as passed";
    EXPECT_EQ(f->texWidth, 8) << "from the file";

    // Bytes become white pixels with that alpha.
    const uint8_t alpha[2] = {0x00, 0x80};
    const int bytes = GR_Texture_Create_Bytes(2, 1, alpha);
    const std::vector<uint8_t>& made = GR_Texture_Get_Surface(bytes)->pixels;
    EXPECT_EQ(made, (std::vector<uint8_t>{255, 255, 255, 0, 255, 255, 255, 0x80}));
    EXPECT_NE(GR_Texture_Get_NoLoad(GR_Texture_Create_Bytes(0, 0, nullptr)), nullptr) << "an empty image: no failure";
    // A negative size or a null texture gives -1 and no slot, unlike the empty image above.
    EXPECT_EQ(GR_Texture_Create_Bytes(-1, 2, alpha), -1);
    EXPECT_EQ(GR_Texture_Create_Direct(nullptr), -1);
}

TEST_F(TextureTable, TextureValuesNameOnlyIndicesAndRegisteredPages) {
    const int index = Empty();
    // An image of 100 in a texture of 128 gives a width of 100 / 128 = 0.78125, which cannot be
    // mistaken for the 1.0 that unknown values give.
    tex_textures[size_t(index)]->width = 100;
    tex_textures[size_t(index)]->texWidth = 128;
    tex_textures[size_t(index)]->invTexWidth = 1.0f / 128;
    VXTPageEntry pages[2] = {};
    pages[0].texturePage = 0;  // the page number, mapped by the loader
    // A valid table index, so the missing registration is the only reason to refuse this entry.
    pages[1].texturePage = int16_t(index);
    const std::vector<uint8_t> source = RawSource(2, 2);
    // Registers pages[0] alone and rewrites its page number 0 into the table index
    // g_VXTextures[0].
    Texture_Load({{0, 0, source.data(), uint32_t(source.size()), 2, 2, 0}}, {&pages[0]});
    int64_t unknown = 0;  // an address the table never handed out

    struct Case {
        // Holds either a table index or the address of a page entry. Addresses are accepted by
        // registration, not by looking at the memory they point to.
        intptr_t value;
        int index;
        float width;
    } cases[] = {
        {-1, -1, 1.0f},
        {intptr_t(index), index, 0.78125f},
        {intptr_t(&pages[0]), g_VXTextures[0], 1.0f},
        {intptr_t(&pages[1]), -1, 1.0f},  // same bytes as a page, but never registered
        {intptr_t(&unknown), -1, 1.0f},
        {intptr_t(tex_numb), -1, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_Texture_IndexFromValue(c.value), c.index) << c.value;
        EXPECT_FLOAT_EQ(GR_Texture_Get_Width(c.value), c.width) << c.value;
    }
    // Zero is also the null address; it is read as an index.
    EXPECT_EQ(GR_Texture_IndexFromValue(0), 0) << "0 is always index 0";
    // The entry itself is unchanged, but its address no longer counts as a texture value once the
    // registry is empty.
    GR_Texture_ClearPageEntries();
    EXPECT_EQ(GR_Texture_PageEntryFromValue(intptr_t(&pages[0])), nullptr);
}

TEST_F(TextureTable, GameDataPagesMapToTableIndices) {
    // Takes a slot first, so that the pages' table indices are not simply their page numbers and a
    // missing mapping would show.
    const int before = Empty();
    const std::vector<uint8_t> source = RawSource(4, 2);
    VXTPageEntry pages[3] = {};
    pages[0].texturePage = 1;
    pages[1].texturePage = 2;  // beyond the list
    pages[2].texturePage = -1;
    // The first page has no data, so its sizes come from the list; the second has data and leaves
    // its sizes at 0. The null in the entry list must be tolerated.
    Texture_Load({{1, 0, nullptr, 0, 300, 70000, 3}, {0, 4, source.data(), uint32_t(source.size()), 0, 0, 0}},
                 {&pages[0], &pages[1], &pages[2], nullptr});
    ASSERT_EQ(g_NumVXTextures, 2);
    const RTexture* absent = GR_Texture_Get_NoLoad(g_VXTextures[0]);
    EXPECT_EQ(absent->texture, nullptr);
    EXPECT_EQ(absent->fileIndex, 0);
    EXPECT_EQ(absent->groupPosition, 3);
    EXPECT_EQ(absent->width, 300);
    // 70000 - 65536 = 4464 is what remains in the 16-bit member.
    EXPECT_EQ(absent->height, int16_t(70000 & 0xFFFF)) << "kept to 16 bits";
    EXPECT_FLOAT_EQ(absent->invTexWidth, 1.0f / 300);
    const RTexture* present = GR_Texture_Get_NoLoad(g_VXTextures[1]);
    EXPECT_EQ(present->fileIndex, 1);
    // Masked, so other flags may be set as well. The 4 in the page's list item comes back as its
    // mip level count.
    EXPECT_EQ(present->texture->flags & kTextureFlagGroupMips, kTextureFlagGroupMips);
    EXPECT_EQ(present->texture->mipLevels, 4);
    EXPECT_EQ(pages[0].texturePage, g_VXTextures[1]);
    EXPECT_NE(g_VXTextures[0], before);
    // Page numbers that name no page in the list stay as they were, and are not turned into some
    // other valid index.
    EXPECT_EQ(pages[1].texturePage, 2);
    EXPECT_EQ(pages[2].texturePage, -1);
    // Compares the whole captured output, so one message more or less for these four entries fails
    // the test.
    EXPECT_EQ(m_capture.text, "what!!!!\nwhat!!!!\n");
}

TEST_F(TextureTable, AbsentPagesBorrowTheFallbackTexture) {
    const std::vector<uint8_t> source = RawSource(2, 2);
    VXTPageEntry pages[2] = {};
    pages[0].texturePage = 0;
    pages[1].texturePage = 1;
    Texture_Load({{0, 0, nullptr, 0, 8, 8, 0}, {0, 0, source.data(), uint32_t(source.size()), 0, 0, 0}},
                 {&pages[0], &pages[1]});
    // Read after loading, when the member holds a table index and no longer the page number.
    const int absent = pages[0].texturePage;
    EXPECT_EQ(GR_Texture_Get(absent, false, false, false, true), nullptr) << "no placeholder: absent";
    EXPECT_TRUE(GR_Texture_Exists(absent, true, false, false, true)) << "any state: every slot in use";

    // The fallback is given as a page entry whose number the loader has already mapped, so it
    // leads to the second page's slot and its texture.
    g_pFallbackTexture = &pages[1];
    RTexture* lent = GR_Texture_Get(absent, false, false, false, true);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->borrowed, 1);
    EXPECT_EQ(lent->texture, GR_Texture_Get_Surface(pages[1].texturePage));
    // Callers that want the page's own texture get null, though a lookup through GR_Texture_Get
    // succeeds.
    EXPECT_EQ(GR_Texture_Get_Surface(absent), nullptr) << "a borrowed texture is not the entry's own";
    // Two entries now point at one texture. Freeing the borrower may only drop its reference;
    // deleting the texture would leave the lender with a dangling pointer.
    GR_Texture_Free(absent);
    EXPECT_EQ(GR_Texture_Get_Surface(pages[1].texturePage), lent->texture) << "the lender keeps its texture";
}

// The quick lookup answers an entry only when every flag says it is ready;
// any one flag off, or an index outside the table, sends callers to
// GR_Texture_Get.
TEST_F(TextureTable, ReadyLookupNeedsEveryFlag) {
    const int n = Empty();
    RTexture* entry = GR_Texture_Get_NoLoad(n);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->texture, nullptr);
    EXPECT_EQ(GR_Texture_Get_Ready(n), entry);
    // Kept aside because the "no texture" case clears the entry's pointer, which would otherwise
    // lose the texture.
    Texture* const own = entry->texture;
    struct Case {
        const char* name;
        uint8_t inUse, borrowed;
        int32_t groupIndex;
        bool texture;
    };
    // Each case but the last spoils one flag and leaves the others ready. The last shows that
    // inUse is tested for nonzero and not for 1.
    const Case cases[] = {{"not in use", 0, 0, -1, true},  {"borrowed", 1, 1, -1, true},
                          {"in a group", 1, 0, 0, true},   {"in a later group", 1, 0, 7, true},
                          {"no texture", 1, 0, -1, false}, {"in use as any nonzero byte", 2, 0, -1, true}};
    for (const Case& c : cases) {
        // Sets every flag in each round, so no case inherits what the one before it spoiled.
        entry->inUse = c.inUse, entry->borrowed = c.borrowed, entry->groupIndex = c.groupIndex;
        entry->texture = c.texture ? own : nullptr;
        const bool ready = c.inUse != 0 && c.borrowed == 0 && c.groupIndex < 0 && c.texture;
        EXPECT_EQ(GR_Texture_Get_Ready(n), ready ? entry : nullptr) << c.name;
    }
    // Puts the entry back in order, so that tearing down the table finds the slot in use and
    // owning its texture.
    entry->inUse = 1, entry->borrowed = 0, entry->groupIndex = -1, entry->texture = own;
    // -32768 is the lowest value a page entry's 16-bit texturePage can hold, and tex_numb is the
    // first index past the table's end.
    for (const int index : {-1, -32768, tex_numb, tex_numb + 1})
        EXPECT_EQ(GR_Texture_Get_Ready(index), nullptr) << index;
}

}  // namespace
