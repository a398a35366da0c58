// The texture and texture-group built-ins: texture values through the page
// entry registry, readiness, prefetch and flush of textures and groups, the
// lists a group holds, loading a dynamic group from its page files, the
// loader's modes, and the texture debug messages.
#include <string>
#include <vector>

#include "runtime/gamelib/resource_functions.h"
#include "runtime/gamelib/resource_functions_texture.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "tests/support/loaded_game.h"
#include "tests/support/texture_group_fixture.h"

namespace {

using texgrouptest::ErrorOf;
using texgrouptest::V;

// Calls a built-in body with the arguments.
V Body(TRoutine fn, std::vector<V> args) {
    // The built-in reads its arguments as one contiguous RValue array, so the inner values are
    // copied out of the V wrappers. The wrappers in args stay alive until Body returns, which
    // keeps whatever the copies refer to valid during the call.
    std::vector<RValue> raw;
    for (V& a : args) raw.push_back(a.v);
    V result;
    fn(result.v, nullptr, nullptr, int(raw.size()), raw.data());
    return result;
}

// Each test starts with "lvl" described but not loaded. The page files are on disk, so prefetch
// and load have something to read, and the log texts dbg and rel come from the base fixture.
class TextureFns : public texgrouptest::TextureGroupFixture {
protected:
    // Group "lvl" (dynamic, pages in "pages/lvl_<n>.png") of two pages with
    // sprites 3 and 4, fonts 7 and tilesets 9; group "none" without textures.
    void SetUp() override {
        TextureGroupFixture::SetUp();
        // Both records are 4 by 4, the size the debug messages report later. They differ only in
        // groupPosition, which tells page 0 from page 1 within the group.
        std::vector<STextureRecord> records(2, STextureRecord{0, 0, nullptr, 0, 4, 4, 0});
        records[1].groupPosition = 1;
        Texture_Load(records, {});
        // Kept in a member because TextureGroupInfo_Load receives pointers into these bytes. A
        // local would be gone once SetUp returns.
        m_chunk = kvtest::TextureGroupChunk(
            {{"lvl", "pages", ".png", 1, {0, 1}, {3, 4}, {7}, {9}}, {"none", "", "", 0, {}, {}, {}, {}}});
        ASSERT_TRUE(TextureGroupInfo_Load(m_chunk.Chunk(), m_chunk.length, m_chunk.Base(), m_chunk.bytes.size()));
        TextureGroupInfo_RemapIndices();
        TextureGroupInfo_UpdateTextureGroupIDs();
        // The file names follow the group's record: directory "pages", group name, page number,
        // then ".png". Changing the record above means changing these paths too.
        WritePng(m_folders.game + "pages/lvl_0.png", 0xFF0000FFu);
        WritePng(m_folders.game + "pages/lvl_1.png", 0xFF00FF00u);
        // With asynchronous loading off, a load is finished when the built-in returns, so the
        // tests can check readiness and status on the very next line.
        g_pTexLoadMan->m_AsyncLoad = 0;
    }
    // Turns a page's position into the texture id the built-ins work with. The ids are assigned at
    // load time, so tests must ask here and not assume that page 0 has id 0.
    static int Page(int i) { return g_VXTextures[size_t(i)]; }
    kvtest::SChunkImage m_chunk;
};

TEST_F(TextureFns, TextureValuesGoThroughTheRegistry) {
    // The registry is given the entry's address. The initializer of a static runs just once, so
    // the page id, known only after SetUp, is assigned separately on the next line.
    static VXTPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    entry.texturePage = int16_t(Page(1));
    GR_Texture_RegisterPageEntry(&entry);
    static VXTPageEntry stray{};
    V pointer, strayPointer;
    VXSetPtr(&pointer.v, &entry);
    VXSetPtr(&strayPointer.v, &stray);
    EXPECT_EQ(GetRTextureIDFromPtrOrInt(nullptr), -1);
    // Plain numbers pass through unchanged, even -1; they are not checked against the registry.
    for (int index : {0, -1, 1}) {
        const V value(index);
        EXPECT_EQ(GetRTextureIDFromPtrOrInt(&value.v), index);
    }
    // A registered pointer resolves to the entry's texturePage, here the id of page 1. An
    // unregistered one gives -1, which texture_is_ready then answers with 0 and not with an error.
    EXPECT_EQ(GetRTextureIDFromPtrOrInt(&pointer.v), Page(1));
    EXPECT_EQ(GetRTextureIDFromPtrOrInt(&strayPointer.v), -1) << "an address the table does not hold";
    EXPECT_EQ(Body(F_TextureIsReady, {strayPointer}).Real(), 0);
    // The registry would otherwise still hold this address when the next test runs.
    GR_Texture_UnregisterPageEntry(&entry);
}

TEST_F(TextureFns, ReadinessPrefetchAndFlushOfGroupsAndTextures) {
    EXPECT_EQ(Body(F_TextureIsReady, {"lvl"}).Real(), 0);
    EXPECT_EQ(Body(F_TextureIsReady, {"none"}).Real(), 1) << "an empty group is ready";
    // Prefetch and flush return -1 when they succeed, while texturegroup_load below returns 0.
    EXPECT_EQ(Body(F_TexturePrefetch, {"lvl"}).Real(), -1);
    EXPECT_EQ(Body(F_TextureIsReady, {"lvl"}).Real(), 1);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 3);

    // The NoLoad look-up gives the texture's record without triggering a load, so looking at it
    // does not change the state under test.
    RTexture* second = GR_Texture_Get_NoLoad(Page(1));
    second->borrowed = 1;
    EXPECT_EQ(Body(F_TextureIsReady, {"lvl"}).Real(), 0) << "one page only lent a texture";
    EXPECT_EQ(Body(F_TextureIsReady, {Page(0)}).Real(), 1);
    // The flag must be cleared again, since the checks below expect page 1 to count as ready.
    second->borrowed = 0;

    // Flushing one texture leaves the other page alone, and prefetching it again is enough to make
    // the whole group ready.
    EXPECT_EQ(Body(F_TextureFlush, {Page(0)}).Real(), -1);
    EXPECT_EQ(Body(F_TextureIsReady, {Page(0)}).Real(), 0);
    EXPECT_EQ(Body(F_TextureIsReady, {Page(1)}).Real(), 1);
    EXPECT_EQ(Body(F_TexturePrefetch, {Page(0)}).Real(), -1);
    EXPECT_EQ(Body(F_TextureIsReady, {"lvl"}).Real(), 1);
    // The upper-case name finds "lvl" as well: group names are matched without regard to case.
    Body(F_TextureFlush, {"LVL"});
    EXPECT_EQ(Body(F_TextureIsReady, {Page(1)}).Real(), 0);
    EXPECT_NE(GR_Texture_Get_NoLoad(Page(1))->texture, nullptr) << "flushed, not freed";

    // The loop order is the order of the expected lines. The whole log is compared, so this also
    // proves that the successful calls above wrote nothing.
    for (TRoutine fn : {F_TextureIsReady, F_TexturePrefetch, F_TextureFlush}) Body(fn, {"ghost"});
    EXPECT_EQ(dbg.text,
              "texture_is_ready(): Texture group ghost not found\n"
              "texture_prefetch(): Texture group ghost not found\n"
              "texture_flush(): Texture group ghost not found\n");
}

TEST_F(TextureFns, ListsOfAGroup) {
    const V textures = Body(F_TextureGroupGetTextures, {"lvl"});
    ASSERT_EQ(textures.Kind(), VALUE_ARRAY);
    ASSERT_EQ(textures.v.pRefArray->length, 2);
    // Textures are listed as pointer values whose pointer field holds the texture id itself. It is
    // a number and must not be dereferenced.
    for (int i = 0; i < 2; ++i) {
        const RValue& e = textures.v.pRefArray->m_Array[i];
        EXPECT_EQ(KindOf(&e), VALUE_PTR);
        EXPECT_EQ(intptr_t(e.ptr), Page(i));
    }
    // A tag of 0 marks the textures case, whose list was checked above because it holds pointers
    // and not references. That case runs only the missing-group and argument-count checks.
    struct Case {
        TRoutine fn;
        int tag;
        std::vector<int> ids;
        const char* usage;
    } cases[] = {
        {F_TextureGroupGetSprites, 0x1000001, {3, 4}, "texturegroup_get_sprites"},
        {F_TextureGroupGetFonts, 0x1000006, {7}, "texturegroup_get_fonts"},
        {F_TextureGroupGetTilesets, 0x100000d, {9}, "texturegroup_get_tilesets"},
        {F_TextureGroupGetTextures, 0, {}, "texturegroup_get_textures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        if (c.tag != 0) {
            const V list = Body(c.fn, {"lvl"});
            ASSERT_EQ(list.v.pRefArray->length, int(c.ids.size()));
            for (size_t i = 0; i < c.ids.size(); ++i) {
                const RValue& e = list.v.pRefArray->m_Array[i];
                EXPECT_EQ(KindOf(&e), VALUE_REF);
                // A reference packs its type tag in the upper 32 bits and the index in the lower
                // 32. Sprite 3 is 0x1000001 and 3, so 0x0100000100000003.
                EXPECT_EQ(uint64_t(e.v64), (uint64_t(uint32_t(c.tag)) << 32) | uint32_t(c.ids[i]));
            }
        }
        const V missing = Body(c.fn, {"ghost"});
        ASSERT_EQ(missing.Kind(), VALUE_ARRAY);
        EXPECT_EQ(missing.v.pRefArray->length, 0) << "a missing group: an empty array";
        EXPECT_EQ(ErrorOf([&] {
                      Body(c.fn, {"lvl", 1});
                  }),
                  std::string(c.usage) + "() - needs the name of the texture group");
    }
    EXPECT_EQ(Body(F_TextureGroupGetNames, {}).Texts(), (std::vector<std::string>{"lvl", "none"}));
    TextureGroupInfo_Free();
    // Called directly and not through Body, which starts from a fresh result and could not show
    // that the old value 5 survives.
    V untouched(5);
    F_TextureGroupGetNames(untouched.v, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(untouched.Real(), 5) << "no groups: the result stays";
}

TEST_F(TextureFns, LoadUnloadAndStatusOfADynamicGroup) {
    EXPECT_EQ(Body(F_TextureGroupGetStatus, {"lvl"}).Real(), 0);
    EXPECT_EQ(Body(F_TextureGroupLoad, {"lvl"}).Real(), 0) << "prefetch by default, synchronous here";
    EXPECT_EQ(Body(F_TextureGroupGetStatus, {"lvl"}).Real(), 3);
    EXPECT_EQ(Body(F_TextureGroupUnload, {"lvl"}).Real(), 0);
    EXPECT_EQ(Body(F_TextureGroupGetStatus, {"lvl"}).Real(), 0);
    // A second argument of false skips the prefetch, so the status stops at 2 where the default
    // load reached 3.
    EXPECT_EQ(Body(F_TextureGroupLoad, {"lvl", V::Bool(false)}).Real(), 0);
    EXPECT_EQ(Body(F_TextureGroupGetStatus, {"lvl"}).Real(), 2) << "loaded, not uploaded";
    Body(F_TextureGroupLoad, {"none"});
    EXPECT_NE(dbg.text.find("Only dynamic groups can be loaded with texturegroup_load() - \"none\""),
              std::string::npos);
    // The kind is checked too, because the number 1 would also pass the value check on the next
    // line.
    EXPECT_EQ(Body(F_TextureGroupExists, {"LVL"}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Body(F_TextureGroupExists, {"LVL"}).Real(), 1);
    EXPECT_EQ(Body(F_TextureGroupExists, {"ghost"}).Real(), 0);
    EXPECT_EQ(Body(F_TextureGroupExists, {0}).Real(), 0);

    // Drops the message about "none", so that the exact comparisons below see only the output of
    // these loops.
    dbg.text.clear();
    for (TRoutine fn : {F_TextureGroupLoad, F_TextureGroupUnload, F_TextureGroupGetStatus})
        EXPECT_EQ(Body(fn, {0}).Real(), -1);
    EXPECT_EQ(dbg.text, "") << "a number instead of a name writes nothing";
    for (TRoutine fn : {F_TextureGroupLoad, F_TextureGroupUnload, F_TextureGroupGetStatus})
        EXPECT_EQ(Body(fn, {"ghost"}).Real(), -1);
    EXPECT_EQ(dbg.text,
              "texturegroup_load(): Texture group \"ghost\" not found\n"
              "texturegroup_unload(): Texture group \"ghost\" not found\n"
              "texturegroup_get_status(): Texture group \"ghost\" not found\n");
}

TEST_F(TextureFns, SetModeSwitchesTheLoader) {
    CSprite& placeholder = testsprites::Add("wait");
    TextureLoadManager& m = *g_pTexLoadMan;
    // Starting with an unrelated bit shows that the mode call keeps the others. Turning the
    // display on gives 0x2 + 0x80 + 0x40000000 = 0x40000082; turning it off clears just 0x80 and
    // leaves 0x40000002.
    GraphicsPerf::ms_DisplayFlags = 0x2;
    Body(F_TextureGroupSetMode, {});
    EXPECT_EQ(m.m_AutoLoad, 1) << "no arguments: nothing changes";
    // The first argument is stored inverted: true switches m_AutoLoad to 0. The second drives the
    // debug display and the third picks the loading sprite.
    Body(F_TextureGroupSetMode, {V::Bool(true), V::Bool(true), placeholder.m_index});
    EXPECT_EQ(m.m_AutoLoad, 0);
    EXPECT_EQ(m.m_DebugDisplay, 1);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000082u);
    EXPECT_EQ(m.m_LoadingSprite, placeholder.m_index);
    // Sprite 42 does not exist, so the index falls back to -1 and a message is written, while the
    // first two arguments still take effect.
    Body(F_TextureGroupSetMode, {V::Bool(false), V::Bool(false), 42});
    EXPECT_EQ(m.m_AutoLoad, 1);
    EXPECT_EQ(m.m_DebugDisplay, 0);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000002u);
    EXPECT_EQ(m.m_LoadingSprite, -1);
    EXPECT_EQ(dbg.text, "texturegroup_mode: Specified sprite 42 does not exist, switching back to default\n");
    // The flags are a static that outlives the fixture, so they are put back for later tests.
    GraphicsPerf::ms_DisplayFlags = 0;
}

TEST_F(TextureFns, DebugMessagesByLevel) {
    // A texture of 8 by 2 made outside the page table belongs to no group, which is what "Group:
    // None" stands for below.
    const int loose = GR_Texture_Create_Empty(8, 2, false, false, 6);
    // Loading without prefetch and then flushing makes the pages available but not ready. Each
    // pass also ends with both textures flushed, so level 2 starts from the same state as level 1.
    Body(F_TextureGroupLoad, {"lvl", V::Bool(false)});
    Body(F_TextureFlush, {"lvl"});
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        rel.text.clear();
        Body(F_TextureDebugMessages, {level});
        Body(F_TexturePrefetch, {Page(0)});
        Body(F_TexturePrefetch, {loose});
        Body(F_TextureFlush, {Page(0)});
        Body(F_TextureFlush, {loose});
        std::string expected =
            "Texture unpacked - Group: \"lvl\", Texture ID: " + std::to_string(Page(0)) + ", Width: 4, Height 4\n";
        // Level 1 reports grouped textures only; level 2 adds those without a group.
        if (level >= 2)
            expected +=
                "Texture unpacked - Group: None, Texture ID: " + std::to_string(loose) + ", Width: 8, Height 2\n";
        expected +=
            "Texture flushed - Group: \"lvl\", Texture ID: " + std::to_string(Page(0)) + ", Width: 4, Height 4\n";
        if (level >= 2)
            expected +=
                "Texture flushed - Group: None, Texture ID: " + std::to_string(loose) + ", Width: 8, Height 2\n";
        EXPECT_EQ(rel.text, expected);
    }
    // Page 0 was flushed at the end of the last pass, so this prefetch has real work to do and the
    // silence comes from level 0.
    rel.text.clear();
    Body(F_TextureDebugMessages, {0});
    Body(F_TexturePrefetch, {Page(0)});
    EXPECT_EQ(rel.text, "");
}

}  // namespace
