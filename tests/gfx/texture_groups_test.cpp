// Texture groups and embedded images: reading the chunks (and refusing
// malformed ones), the group table's indices, flags, status and lookups, and
// the debug list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/texture_group_chunks.h"

namespace {

using kvtest::SGroupSpec;

// The little-endian word of a chunk image at `at`, and its replacement.
uint32_t Word(const kvtest::SChunkImage& im, size_t at) {
    // Copying through memcpy lets `at` be any byte offset, aligned or not. There is no bounds
    // check, so at + 4 must not pass the end of the bytes.
    uint32_t w;
    std::memcpy(&w, &im.bytes[at], 4);
    return w;
}
void PutWord(kvtest::SChunkImage& im, size_t at, uint32_t w) { std::memcpy(&im.bytes[at], &w, 4); }

// The fixture builds the texture table and the load manager anew for each test. SetUp creates the
// table before the manager and TearDown takes them down in the reverse order, so the manager does
// not outlive the entries its requests refer to.
class TextureGroups : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        TextureLoadManager_Create();
    }
    void TearDown() override {
        TextureLoadManager_Destroy();
        GR_Texture_FreeGameData();
        GR_Texture_End();
        // The overlay hooks are global and the debug list test points them at its own lambdas, so
        // they go back to their defaults before the next test.
        g_DebugOverlayText = SDebugOverlayText{};
        GfxNoOpFixture::TearDown();
    }
    bool Load(const kvtest::SChunkImage& image, const char** fault = nullptr) {
        // The image is copied first, and the chunk and base addresses are then taken from the
        // copy. Its bytes therefore last until the next Load or the end of the test, whatever
        // happens to the caller's temporary.
        m_image = image;
        return TextureGroupInfo_Load(m_image.Chunk(), m_image.length, m_image.Base(), m_image.bytes.size(), fault);
    }
    // Pages 0..n-1 without pixels, as the texture chunk makes them.
    static void Pages(int n) {
        std::vector<STextureRecord> records(size_t(n), STextureRecord{0, 0, nullptr, 0, 4, 4, 0});
        // Page i takes position i in its group.
        for (int i = 0; i < n; ++i) records[size_t(i)].groupPosition = i;
        Texture_Load(records, {});
    }
    kvtest::SChunkImage m_image;
};

// In a group spec the name, directory, extension and kind come first, then the lists: textures
// first, sprites second, tilesets last. Kind 0 comes out of the reader loaded, and kind 1
// (dynamic) unloaded.
TEST_F(TextureGroups, ChunkGroupsStartByKindAndFindIgnoresCase) {
    ASSERT_TRUE(Load(kvtest::TextureGroupChunk(
        {{"Default", "", "", 0, {0}, {3, 4}, {}, {7}}, {"Levels", "tex", ".png", 1, {1, 2}, {}, {}, {}}})));
    ASSERT_EQ(g_NumTextureGroupInfo, 2);
    EXPECT_EQ(g_NumWadTextureGroupInfo, 2);
    const STextureGroupInfo* a = TextureGroupInfo_GetFromIndex(0);
    const STextureGroupInfo* b = TextureGroupInfo_GetFromIndex(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_loaded, 1);
    EXPECT_EQ(b->m_loaded, 0);
    EXPECT_STREQ(b->m_pDirectory, "tex");
    EXPECT_STREQ(b->m_pExtension, ".png");
    EXPECT_EQ(a->m_pDirectory, nullptr);
    ASSERT_EQ(a->m_numSprites, 2);
    EXPECT_EQ(a->m_pSprites[1], 4);
    EXPECT_EQ(a->m_pTilesets[0], 7);
    // The status is a scale: -1 no such group, 0 not loaded, 1 load queued, 2 loaded but not all
    // on the GPU, 3 loaded and fetched. Group 0 reads 2 here because its kind makes it loaded
    // while nothing has been uploaded.
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 2);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 0);
    // With two groups, index 2 is the first one past the end.
    EXPECT_EQ(TextureGroupInfo_GetStatus(2), -1);

    int index = 99;
    EXPECT_EQ(TextureGroupInfo_Find("LEVELS", &index), b);
    EXPECT_EQ(index, 1);
    // "Level" is the start of "Levels", so this shows that Find compares whole names. The 99 is
    // put back first because the successful search above overwrote it.
    index = 99;
    EXPECT_EQ(TextureGroupInfo_Find("Level", &index), nullptr);
    EXPECT_EQ(index, 99) << "left alone when nothing matches";
}

TEST_F(TextureGroups, ListsBecomeTableIndicesWhicheverChunkComesFirst) {
    // Group first, then the pages (the usual order).
    ASSERT_TRUE(Load(kvtest::TextureGroupChunk({{"__VX__inner", "", "", 1, {1, 0}, {}, {}, {}}})));
    // This texture takes a table slot before the pages do, so page numbers and table indices
    // differ. Without it page 0 could sit at index 0, and a list that was never mapped would pass
    // for a mapped one.
    const int before = GR_Texture_Create_Empty(2, 2, false, false, 6);  // pages do not start at 0
    Pages(2);
    const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(0);
    // The chunk lists the pages as {1, 0}, so slot 0 must hold the table index of page 1 and slot
    // 1 that of page 0. The reversed order shows that mapping keeps the order of the list.
    EXPECT_EQ(g->m_pTextures[0], g_VXTextures[1]);
    EXPECT_EQ(g->m_pTextures[1], g_VXTextures[0]);
    EXPECT_NE(g_VXTextures[0], 0);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->groupIndex, 0);
    // The __VX__ prefix of the group's name marks its textures as internal; the group called
    // "plain" further down gives 0.
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->internalGroup, 1);
    EXPECT_EQ(TextureGroupInfo_FindTex(g_VXTextures[0]), g);
    // -1 means no group. The texture made by hand is in no list, so mapping must leave it alone.
    EXPECT_EQ(GR_Texture_Get_NoLoad(before)->groupIndex, -1);

    // Pages first: the group reader maps its lists itself, once.
    GR_Texture_FreeGameData();
    Pages(2);
    ASSERT_TRUE(Load(kvtest::TextureGroupChunk({{"plain", "", "", 1, {1}, {}, {}, {}}})));
    EXPECT_EQ(TextureGroupInfo_GetFromIndex(0)->m_pTextures[0], g_VXTextures[1]);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->internalGroup, 0);
    // The list already holds table indices. A second pass that mapped again would take the index
    // of page 1 for a page number and look up the wrong entry or none, so this call must change
    // nothing.
    TextureGroupInfo_RemapIndices();
    EXPECT_EQ(TextureGroupInfo_GetFromIndex(0)->m_pTextures[0], g_VXTextures[1]);
}

// Each case damages one thing in an otherwise valid chunk. The loader has to return false, name a
// fault, and leave the group loaded beforehand in place, so it must check the whole chunk before
// it replaces the table.
TEST_F(TextureGroups, MalformedChunksAreRefusedAndLeaveTheTable) {
    ASSERT_TRUE(Load(kvtest::TextureGroupChunk({{"kept", "", "", 0, {}, {}, {}, {}}})));
    struct Case {
        const char* what;
        void (*spoil)(kvtest::SChunkImage&);
    };
    // The offsets follow the chunk's layout: the group count is at chunk + 4 and the offset of the
    // first record at chunk + 8. A record starts with the offset of its name and holds list
    // offsets at + 16, + 20 and + 24; each list starts with its count. A record placed 8 bytes
    // before the end starts inside the image but cannot fit, and a chunk length of 6 cuts through
    // the count, which ends at byte 8.
    const Case cases[] = {
        {"count past the chunk", [](kvtest::SChunkImage& im) { PutWord(im, im.chunk + 4, 1000); }},
        {"record outside the image",
         [](kvtest::SChunkImage& im) { PutWord(im, im.chunk + 8, uint32_t(im.bytes.size()) - 8); }},
        {"name outside the image", [](kvtest::SChunkImage& im) { PutWord(im, Word(im, im.chunk + 8), 0xFFFFFF00u); }},
        {"unterminated name",
         [](kvtest::SChunkImage& im) {
             // The name offset is moved to the last byte, which is no longer zero. The name starts
             // inside the image, but no terminator follows before the end.
             im.bytes.back() = 'x';
             PutWord(im, Word(im, im.chunk + 8), uint32_t(im.bytes.size()) - 1);
         }},
        {"list count past the image",
         [](kvtest::SChunkImage& im) { PutWord(im, Word(im, Word(im, im.chunk + 8) + 16), 0x40000000u); }},
        {"negative list count",
         [](kvtest::SChunkImage& im) { PutWord(im, Word(im, Word(im, im.chunk + 8) + 20), 0xFFFFFFFFu); }},
        {"misaligned list",
         [](kvtest::SChunkImage& im) {
             // Adding 1 to a valid list offset keeps it inside the image but off a four-byte
             // boundary, so a range check alone would not catch it.
             const size_t at = Word(im, im.chunk + 8) + 24;
             PutWord(im, at, Word(im, at) + 1);
         }},
        {"chunk shorter than its header", [](kvtest::SChunkImage& im) { im.length = 6; }},
    };
    for (const Case& c : cases) {
        kvtest::SChunkImage image = kvtest::TextureGroupChunk({{"bad", "d", ".png", 1, {0, 1}, {2}, {3}, {4}}});
        c.spoil(image);
        const char* fault = nullptr;
        // The loader is called directly and not through Load, which would overwrite m_image, the
        // bytes that the group "kept" was read from.
        EXPECT_FALSE(TextureGroupInfo_Load(image.Chunk(), image.length, image.Base(), image.bytes.size(), &fault))
            << c.what;
        EXPECT_NE(fault, nullptr) << c.what;
        ASSERT_NE(TextureGroupInfo_GetFromIndex(0), nullptr) << c.what;
        EXPECT_STREQ(TextureGroupInfo_GetFromIndex(0)->m_pName, "kept") << c.what;
    }
    // A later version is not read, and is no fault.
    const char* fault = nullptr;
    kvtest::SChunkImage v2 = kvtest::TextureGroupChunk({}, 2);
    EXPECT_FALSE(TextureGroupInfo_Load(v2.Chunk(), v2.length, v2.Base(), v2.bytes.size(), &fault));
    // A false result with a null fault means "not for this reader", and a false result with a
    // fault means a damaged chunk. Callers have to look at both to tell them apart.
    EXPECT_EQ(fault, nullptr);
    EXPECT_EQ(g_NumTextureGroupInfo, 1);
}

// Two groups come from the chunk, so the first script group gets index 2 and the capacity grows
// from 2 to 7. Five more take indices 3 to 7; index 7 needs an eighth slot, so the capacity grows
// once more, to 12.
TEST_F(TextureGroups, ScriptGroupsGrowByFiveAndReuseDeletedIndices) {
    ASSERT_TRUE(Load(kvtest::TextureGroupChunk({{"a", "", "", 0, {}, {}, {}, {}}, {"b", "", "", 1, {}, {}, {}, {}}})));
    int index = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(g_CapacityTextureGroupInfo, 7);
    g->m_kind = eTextureGroup_Script;
    for (int i = 0; i < 5; ++i) TextureGroupInfo_Create(&index)->m_kind = eTextureGroup_Script;
    EXPECT_EQ(index, 7);
    EXPECT_EQ(g_CapacityTextureGroupInfo, 12);

    EXPECT_FALSE(TextureGroupInfo_Delete(1)) << "only script groups are deleted";
    // Kind is a plain field that can be overwritten, so Delete must not go by it alone: index 0
    // still belongs to the data file.
    TextureGroupInfo_GetFromIndex(0)->m_kind = eTextureGroup_Script;
    EXPECT_FALSE(TextureGroupInfo_Delete(0)) << "a data-file group whose kind reads 3 is no script group";
    ASSERT_TRUE(TextureGroupInfo_Delete(4));
    EXPECT_EQ(TextureGroupInfo_GetFromIndex(4), nullptr);
    EXPECT_EQ(TextureGroupInfo_GetStatus(4), -1);
    // The hole at index 4 is filled before the table is extended; appending would have given 8.
    TextureGroupInfo_Create(&index);
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(TextureGroupInfo_Delete(4) == false) << "kind 0 until the maker sets it";
}

TEST_F(TextureGroups, DeletingAScriptGroupFreesItsTexturesAndRestoresItsAssets) {
    // The vector is static so that the lambdas can use it without a capture. It is cleared first
    // because it keeps its contents if the test runs again in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    // Sprites below the original count came with the game and are reset, and those from it upwards
    // were added later and are removed. With a count of 3, sprite 1 is reset and sprite 5 deleted.
    g_TextureGroupSpriteHooks.originalCount = [] { return 3; };
    g_TextureGroupSpriteHooks.resetToOriginal = [](int i) { calls.push_back("reset " + std::to_string(i)); };
    g_TextureGroupSpriteHooks.remove = [](int i) { calls.push_back("delete " + std::to_string(i)); };
    int index = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&index);
    const int texture = GR_Texture_Create_Empty(2, 2, false, false, 6);
    // A file index of -2 marks the texture as belonging to a script group, and groupIndex says
    // which one. Both are set by hand here, as is the group's own list below.
    GR_Texture_Get_NoLoad(texture)->fileIndex = -2;
    GR_Texture_Get_NoLoad(texture)->groupIndex = index;
    auto* sprites = static_cast<int*>(KV_ALLOC(2 * sizeof(int)));  // the group owns it
    sprites[0] = 1;
    sprites[1] = 5;
    g->m_kind = eTextureGroup_Script;
    g->m_numTextures = 1;
    // Deleting the group frees its lists, so they must come from KV_ALLOC and not from new or the
    // stack.
    g->m_pTextures = static_cast<int*>(KV_ALLOC(sizeof(int)));
    g->m_pTextures[0] = texture;
    g->m_numSprites = 2;
    g->m_pSprites = sprites;
    // The lists were filled in directly, which updates no flags, so the state has to be computed
    // again. The texture exists but is not uploaded, which gives 2.
    TextureGroupInfo_RefreshTextureState(index);
    EXPECT_EQ(TextureGroupInfo_GetStatus(index), 2);

    ASSERT_TRUE(TextureGroupInfo_Delete(index));
    const RTexture* entry = GR_Texture_Get_NoLoad(texture);
    ASSERT_NE(entry, nullptr) << "a script group's entry keeps its slot";
    EXPECT_EQ(entry->texture, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"reset 1", "delete 5"}));
    // The hooks are global and would otherwise go on calling this test's lambdas from later tests.
    g_TextureGroupSpriteHooks = STextureGroupAssetHooks{};
}

// A script group's texture that its group does not list has no file to
// read: the assertion hook reports it and the load ends as a missing file.
TEST_F(TextureGroups, AnUnlistedScriptGroupTextureGoesThroughTheAssertionHook) {
    int index = -1;
    TextureGroupInfo_Create(&index)->m_kind = eTextureGroup_Script;
    // The entry is made without image data. Tied to a group whose texture list is empty, its
    // position in that list cannot be found, and that is the negative index the assertion reports.
    const int texture = GR_Texture_Create(nullptr, 0, false, false);
    RTexture* entry = GR_Texture_Get_NoLoad(texture);
    entry->fileIndex = -2;
    entry->groupIndex = index;
    // Clearing the captured text lets the check below demand that the assertion is the first thing
    // printed: rfind with position 0 matches only at the start.
    m_capture.text.clear();
    STextureLoadRequest request(texture, false);
    g_pTexLoadMan->ProcessTextureLoadRequest(&request, false);
    EXPECT_EQ(m_capture.text.rfind("Assertion failed: nIndex >= 0 (", 0), 0u) << m_capture.text;
    EXPECT_EQ(entry->loadFailed, -1);
    // State 10 is where a request processed directly, outside the queue, ends. It does not tell
    // success from failure; loadFailed does.
    EXPECT_EQ(request.m_state.load(), 10);
    EXPECT_TRUE(TextureGroupInfo_Delete(index));
}

TEST_F(TextureGroups, AScriptGroupIsDeletedWithoutALoadManager) {
    TextureLoadManager_Destroy();
    int index = -1;
    TextureGroupInfo_Create(&index)->m_kind = eTextureGroup_Script;
    EXPECT_TRUE(TextureGroupInfo_Delete(index));
    EXPECT_EQ(TextureGroupInfo_GetFromIndex(index), nullptr);
    // TearDown destroys the manager, so there has to be one again by then.
    TextureLoadManager_Create();
}

// The group's flags are derived from its textures. The test changes the entries by hand, asks for
// a refresh and follows the status from 2 to 3 and back to 0.
TEST_F(TextureGroups, FlagsFollowTheTexturesAndFreeingClearsLoaded) {
    Pages(2);
    ASSERT_TRUE(Load(
        kvtest::TextureGroupChunk({{"dyn", "", "", 1, {0, 1}, {}, {}, {}}, {"empty", "", "", 1, {}, {}, {}, {}}})));
    // The chunk reader leaves a dynamic group unloaded, even an empty one, until a refresh. With
    // no texture to object, both conditions then hold.
    TextureGroupInfo_RefreshTextureState(1);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 3) << "an empty group is loaded and fetched";

    const int a = g_VXTextures[0], b = g_VXTextures[1];
    for (int t : {a, b}) {
        RTexture* e = GR_Texture_Get_NoLoad(t);
        e->texture = Graphics::CreateTexture(4, 4, 0, 0, 6);
        // The id ties the texture back to its table entry, which a load would normally have done.
        e->texture->id = t;
    }
    GR_Refresh_Texture_Status(a);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 2) << "own textures, none uploaded";
    // No real GPU is behind this fixture, so setting the resident flag stands for an upload. Both
    // pages need it: a single page that is not resident keeps the group at 2.
    GR_Texture_Get_NoLoad(b)->texture->flags |= kTextureFlagResident;
    GR_Texture_Get_NoLoad(a)->texture->flags |= kTextureFlagResident;
    // Refreshing either page recomputes the whole group, since the entry leads to its group.
    GR_Refresh_Texture_Status(b);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 3);
    GR_Texture_Free(b);
    EXPECT_EQ(TextureGroupInfo_GetFromIndex(0)->m_loaded, 0) << "freeing clears loaded at once";
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 0) << "and the freed page is no longer on the GPU: not fetched";
    // One failed page is enough to fail the group, although page a still has its texture. The
    // status then reads 0, the same as for a group that was never loaded, so m_failed is needed to
    // tell them apart.
    GR_Texture_Get_NoLoad(b)->loadFailed = -1;
    GR_Refresh_Texture_Status(a);
    EXPECT_EQ(TextureGroupInfo_GetFromIndex(0)->m_failed, 1);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 0);
}

TEST_F(TextureGroups, LoadAndUnloadMessagesAndQueuedRequests) {
    Pages(1);
    ASSERT_TRUE(
        Load(kvtest::TextureGroupChunk({{"Default", "", "", 0, {}, {}, {}, {}}, {"dyn", "", "", 1, {0}, {}, {}, {}}})));
    TextureLoadManager& m = *g_pTexLoadMan;
    // The second argument asks for prefetching and the third for an asynchronous load. A group
    // that is not dynamic prints a message but still returns true, as its textures are there
    // already, while an unknown name or index returns false.
    EXPECT_TRUE(m.LoadGroup("default", false, true));
    EXPECT_FALSE(m.UnloadGroup(0));
    EXPECT_FALSE(m.LoadGroup(7, false, true));
    EXPECT_FALSE(m.LoadGroup("nothing", false, true));
    EXPECT_FALSE(m.UnloadGroup("nothing"));
    const std::string log = m_capture.text;
    EXPECT_NE(log.find("Only dynamic groups can be loaded with texturegroup_load() - \"Default\" is of type Default"),
              std::string::npos);
    EXPECT_NE(log.find("Texture group Default is in WAD and can't be unloaded"), std::string::npos);
    EXPECT_NE(log.find("Texture group with index 7 not found"), std::string::npos);
    EXPECT_NE(log.find("Texture group nothing not found"), std::string::npos);

    // A queued load makes one group request and one texture request per page. The group "dyn" has
    // one page, so both counts are 1.
    EXPECT_TRUE(m.LoadGroup(1, false, true)) << "queued";
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 1);
    EXPECT_EQ(m.m_GroupRequests.m_Count, 1);
    EXPECT_EQ(m.m_TextureRequests.m_Count, 1);
    EXPECT_FALSE(m.LoadGroup(1, false, true)) << "one request at a time";
    EXPECT_EQ(m.m_GroupRequests.m_Count, 1);
    // Unloading a queued group does not take its requests off the lists. It marks them aborted,
    // and later calls of Process wind them up and delete them, hence the frames below.
    EXPECT_TRUE(m.UnloadGroup("DYN"));
    EXPECT_EQ(m.m_GroupRequests.m_pFirst->m_aborted, 1);
    EXPECT_EQ(m.m_TextureRequests.m_pFirst->m_aborted, 1);
    for (int frame = 0; frame < 4; ++frame) m.Process();
    EXPECT_EQ(m.m_GroupRequests.m_Count, 0);
    EXPECT_EQ(m.m_TextureRequests.m_Count, 0);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 0);
}

TEST_F(TextureGroups, EmbeddedImagesFindAndTheFallbackTexture) {
    kvtest::SChunkImage image =
        kvtest::EmbeddedImageChunk({{"logo", 3}, {"__vx_fallbacktexture_grey", 5}, {"fallbacktexture", -1}});
    ASSERT_TRUE(EmbeddedImages_Load(image.Chunk(), image.length, image.Base(), image.bytes.size()));
    ASSERT_EQ(g_NumEmbeddedImages, 3);
    // With false the whole name must match, so the earlier entry that merely contains the word is
    // passed over. With true any part will do and the first hit wins.
    EXPECT_EQ(EmbeddedImage_Find("fallbacktexture", false), &g_EmbeddedImages[2]);
    EXPECT_EQ(EmbeddedImage_Find("fallback", true), &g_EmbeddedImages[1]) << "the first containing it";
    EXPECT_EQ(EmbeddedImage_Find("fallback", false), nullptr);
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
    SetupFallbackTexture();
    ASSERT_NE(g_pFallbackTexture, nullptr);
    // Page 5 belongs to "__vx_fallbacktexture_grey", so that entry was chosen and not the one
    // named just "fallbacktexture", whose page is -1.
    EXPECT_EQ(g_pFallbackTexture->texturePage, 5);

    kvtest::SChunkImage none = kvtest::EmbeddedImageChunk({{"logo", 1}});
    ASSERT_TRUE(EmbeddedImages_Load(none.Chunk(), none.length, none.Base(), none.bytes.size()));
    SetupFallbackTexture();
    // The pointer led into the table that has just been replaced, so a setup that finds nothing
    // must clear it and not keep the old value.
    EXPECT_EQ(g_pFallbackTexture, nullptr);

    // Malformed: a page entry running past the image, an odd page offset, a
    // version other than 1 (not read, no fault).
    const char* fault = nullptr;
    kvtest::SChunkImage bad = kvtest::EmbeddedImageChunk({{"x", 1}});
    // The word at chunk + 12 is the first image's page offset. Ten bytes before the end is inside
    // the image, but a whole page entry does not fit there.
    uint32_t page = uint32_t(bad.bytes.size()) - 10;
    std::memcpy(&bad.bytes[bad.chunk + 12], &page, 4);
    EXPECT_FALSE(EmbeddedImages_Load(bad.Chunk(), bad.length, bad.Base(), bad.bytes.size(), &fault));
    EXPECT_NE(fault, nullptr);
    page = 9;
    std::memcpy(&bad.bytes[bad.chunk + 12], &page, 4);
    // The fault is cleared so that the check below sees what this call reports and not what the
    // last one left.
    fault = nullptr;
    EXPECT_FALSE(EmbeddedImages_Load(bad.Chunk(), bad.length, bad.Base(), bad.bytes.size(), &fault));
    EXPECT_NE(fault, nullptr);
    // The one entry is "logo" from the last chunk that was accepted.
    EXPECT_EQ(g_NumEmbeddedImages, 1) << "the table is left as it was";
    kvtest::SChunkImage v2 = kvtest::EmbeddedImageChunk({{"x", 1}}, 2);
    fault = nullptr;
    EXPECT_FALSE(EmbeddedImages_Load(v2.Chunk(), v2.length, v2.Base(), v2.bytes.size(), &fault));
    EXPECT_EQ(fault, nullptr);
}

TEST_F(TextureGroups, DebugListSkipsInternalGroupsButMeasuresThem) {
    Pages(1);
    ASSERT_TRUE(Load(kvtest::TextureGroupChunk({{"Default", "", "", 0, {}, {}, {}, {}},
                                                {"__VX__a_very_long_internal_group_name", "", "", 1, {}, {}, {}, {}},
                                                {"dyn", "", "", 1, {0}, {}, {}, {}}})));
    static std::vector<std::string> lines;
    lines.clear();
    g_DebugOverlayText.lineHeight = 10;
    // Eight units per character make every width in the expected positions easy to work out by
    // hand.
    g_DebugOverlayText.width = [](const char* t) { return int(std::strlen(t)) * 8; };
    g_DebugOverlayText.print = [](int x, int y, const char* t, uint32_t outline, uint32_t colour) {
        EXPECT_EQ(outline, 0xFF000000u);
        EXPECT_EQ(colour, 0xFFFFFFFFu);
        lines.push_back(std::to_string(x) + "," + std::to_string(y) + " " + t);
    };
    TextureGroupInfo_DrawDebugDisplay();
    // The longest name is the internal one with 37 characters, 296 units wide. With the left
    // margin of 10 and a gap of 20 the status column starts at 326, although that name is not
    // printed.
    const int column = 37 * 8 + 20 + 10;
    const std::string c = std::to_string(column);
    // The title is at 100, the headings two lines lower at 120, and the rows follow every 10.
    // "dyn" at 140 comes straight after "Default" at 130, so a skipped group leaves no blank row.
    EXPECT_EQ(lines, (std::vector<std::string>{"10,100 Texture Group Info",
                                               "10,120 Name:", c + ",120 Status:", "10,130 Default", c + ",130 Loaded",
                                               "10,140 dyn", c + ",140 Unloaded"}));
}

}  // namespace
