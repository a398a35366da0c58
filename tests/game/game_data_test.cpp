// The game data file's container and both passes: header layouts by format
// version, chunks read in file order, unknown and skipped chunks, texture
// pages, and malformed files failing with the chunk and offset named.
#include <cstring>
#include <functional>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_options.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/test_manifest.h"

using namespace gamedata;
using gametest::GameData;
using kvtest::ChunkAt;
using kvtest::Shell;

namespace {

// Overwrites four bytes in the machine's byte order. memcpy allows an unaligned offset, but at + 4
// must not pass the end of the image, as nothing is checked here.
void Put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }

// Shared by many tests, which repeat its values in their expectations. The info_flags value 1121
// is 0x461: bit 0 is the full-screen bit that the window test expects cleared, and 0x400 makes the
// loader read the display name. The null script keeps slot 1 empty, and ob_b names ob_a as parent
// so that a parent index can be checked.
constexpr const char* kSmallGame = R"({
  "header": {"version": 17, "name": "small", "game_id": 42, "width": 640, "height": 360,
             "info_flags": 1121, "rooms": [{"raw": 2}, {"raw": 0}, {"raw": 1}], "speed": 30, "category_mask": 5, "steam_id": 77,
             "debugger_port": 7000, "config": "Release", "project": "proj", "display_name": "Small"},
  "code_names": ["kvl_Script_sc_a", "kvl_Object_ob_a_Create_0", "kvl_Object_ob_b_Step_0"],
  "scripts": ["sc_a", null],
  "objects": [{"name": "ob_a", "events": [{"event": "Create"}]},
              {"name": "ob_b", "parent": "ob_a", "events": [{"event": "Step"}]}],
  "options": {"constants": {"c1": "v1", "c2": "v2"}},
  "features": ["Alpha", "beta"]
})";

}  // namespace

TEST_F(GameData, HeaderOfTheCurrentLayout) {
    ASSERT_TRUE(Load(kSmallGame)) << g_GameData.loadError;
    const SGameData& g = g_GameData;
    EXPECT_EQ(g.version, 17);
    // On for version 17; the older layouts tested next, up to 14, leave it off.
    EXPECT_TRUE(g_subFunctionsOption);
    EXPECT_EQ(g.gameId, 42u);
    EXPECT_EQ(g.configName, "Release");
    EXPECT_EQ(g.projectName, "proj");
    EXPECT_EQ(g.displayName, "Small") << "IDE generation 2 (0x400) reads the display name";
    EXPECT_EQ(g.ideGeneration, 2);
    EXPECT_EQ(g.initialWidth, 640u);
    EXPECT_EQ(g.initialHeight, 360u);
    EXPECT_EQ(g.screenFlags, 1121u);
    EXPECT_EQ(g.categoryMask, 5u);
    EXPECT_EQ(g.steamAppId, 77);
    EXPECT_EQ(g.debuggerPort, 7000u);
    EXPECT_EQ(g.roomOrder, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_FLOAT_EQ(g.gameSpeed, 30.0f);
    EXPECT_DOUBLE_EQ(g_GameTimer.GetFrameRate(), 30.0) << "the game speed is the game timer's frame rate";
    EXPECT_TRUE(IsFeatureEnabled("Alpha"));
    EXPECT_FALSE(IsFeatureEnabled("alpha")) << "names match exactly, case included";
    EXPECT_FALSE(IsFeatureEnabled(nullptr));
}

TEST_F(GameData, OlderHeaderLayouts) {
    // What one manifest should yield under each header version. Where a layout has no field for a
    // value, the expectation is the loader's default, so version 7 gives width 800 although the
    // manifest says 640.
    struct Case {
        int version;
        uint32_t width, flags;
        uint64_t mask;
        int32_t steam;
        uint32_t port;
    };
    // Version 7: no window fields (800 x 480, flags 2), rooms at 44/48;
    // 10: mask all ones; 13: Steam id, no port (6502 stays).
    for (const Case& c : {Case{7, 800, 2, ~0ull, 0, 6502}, Case{10, 640, 1121, ~0ull, 0, 6502},
                          Case{13, 640, 1121, 5, 77, 6502}, Case{14, 640, 1121, 5, 77, 7000}}) {
        SCOPED_TRACE(c.version);
        kvpack::Game game = kvtest::ReadTestManifest(kSmallGame, ".");
        // The version is the one thing that changes between cases, so a differing result comes
        // from the header layout.
        game.header.version = c.version;
        Write(game);
        ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
        EXPECT_EQ(g_GameData.initialWidth, c.width);
        EXPECT_EQ(g_GameData.screenFlags, c.flags);
        EXPECT_EQ(g_GameData.categoryMask, c.mask);
        EXPECT_EQ(g_GameData.steamAppId, c.steam);
        EXPECT_EQ(g_GameData.debuggerPort, c.port);
        EXPECT_EQ(g_GameData.roomOrder, (std::vector<int32_t>{2, 0, 1}));
        EXPECT_FALSE(g_subFunctionsOption);
        EXPECT_EQ(Object_Find("ob_b"), 1) << "objects of older layouts load too";
        // Drops this version's tables before the next load, so that a default is not mistaken for
        // a value left over from the case before.
        GameData_Free();
    }
}

TEST_F(GameData, AnyBuildStampIsLogged) {
    // The stamp is logged with its difference to now, which must not overflow.
    for (uint64_t stamp : {0ull, 1ull << 63, ~0ull}) {
        kvpack::Game game = kvtest::ReadTestManifest(kSmallGame, ".");
        // Read as a signed number, 1 << 63 is the smallest 64-bit value, and subtracting it from
        // the present time does not fit in 63 bits and a sign; all ones reads as -1.
        game.header.timestamp = stamp;
        Write(game);
        EXPECT_TRUE(LoadImage()) << stamp;
        EXPECT_EQ(g_GameData.timestamp, stamp);
        GameData_Free();
    }
}

TEST_F(GameData, RunningInAWindowClearsFullScreenInBothPasses) {
    g_fInAWindow = true;
    Write(kSmallGame);
    const auto length = uint32_t(m_image.size());
    ASSERT_TRUE(GetResolution(m_image.data(), length));
    EXPECT_EQ(g_GameData.screenFlags, 1120u);
    // Puts bit 0 back by hand, 1120 to 1121. Without this the last check would pass on what pass
    // one had already cleared, whatever pass two did.
    g_GameData.screenFlags = 1121;
    ASSERT_TRUE(LoadGameData(m_image.data(), length));
    EXPECT_EQ(g_GameData.screenFlags, 1120u);
}

TEST_F(GameData, UnknownChunkIsReadPastAndFailsTheLoad) {
    kvpack::Game game = kvtest::ReadTestManifest(kSmallGame, ".");
    // Of these four tags just ZZZZ should be listed as unknown. SPRT, ROOM and NINE are recognised
    // and passed over without a report, ROOM even with no data at all.
    game.rawChunks = {{"ZZZZ", {1, 2, 3, 4}}, {"SPRT", {0, 0, 0, 0}}, {"ROOM", {}}, {"NINE", {0, 0, 0, 0}}};
    Write(game);
    // A false result does not mean empty tables here: the tag is recorded, reading goes on, and
    // the failure is reported at the end. The lookups below rely on that.
    EXPECT_FALSE(LoadImage());
    EXPECT_EQ(g_GameData.unknownChunks, std::vector<std::string>{"ZZZZ"});
    EXPECT_EQ(Object_Find("ob_b"), 1) << "the chunks after it are still read";
    EXPECT_EQ(gamedata::Script_Find("sc_a"), 0);
}

TEST_F(GameData, OldHeaderTagIsReadInPassOneOnly) {
    kvpack::Game game = kvtest::ReadTestManifest(kSmallGame, ".");
    game.header.tag = "GEN7";
    Write(game);
    // The passes are called one by one, because LoadImage gives a single result and would not show
    // that the first accepts this tag and the second rejects it.
    const auto length = uint32_t(m_image.size());
    ASSERT_TRUE(GetResolution(m_image.data(), length));
    EXPECT_EQ(g_GameData.version, 17);
    // Pass two counts the old tag as an unknown chunk, so it returns false with the objects
    // already in place.
    EXPECT_FALSE(LoadGameData(m_image.data(), length));
    EXPECT_EQ(g_GameData.unknownChunks, std::vector<std::string>{"GEN7"});
    EXPECT_EQ(Object_Find("ob_a"), 0);
}

TEST_F(GameData, TinyImagesReadNothing) {
    // A FORM tag with length 0 is a container without chunks. Both passes accept it and leave the
    // version at 0, while a null image of length 0 fails.
    uint8_t image[8] = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    EXPECT_TRUE(GetResolution(image, 8));
    EXPECT_EQ(g_GameData.version, 0);
    EXPECT_TRUE(LoadGameData(image, 8));
    EXPECT_FALSE(LoadGameData(nullptr, 0));
}

TEST_F(GameData, TexturesBecomeTableEntries) {
    // The last of a page's eleven numbers is its texture index. The three pages try an index in
    // range, one equal to the texture count, and one that turns negative.
    Write(std::string(R"({"textures": [{"width": 16, "height": 8, "flags": 1, "scale": 2, "group": 9}, null],
        "pages": [[0,0,16,8,0,0,16,8,16,8,0], [0,0,1,1,0,0,1,1,1,1,2], [0,0,1,1,0,0,1,1,1,1,65535]]})"));
    ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
    // The null texture still takes a slot, so indices in the file and in the table agree.
    ASSERT_EQ(g_VXTextures.size(), 2u);
    const RTexture* t = GR_Texture_Get_NoLoad(g_VXTextures[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->texture, nullptr) << "data offset 0: a texture of the record's size without pixels";
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->texHeight, 8);
    EXPECT_FLOAT_EQ(t->invTexWidth, 1.0f / 16);
    EXPECT_EQ(t->fileIndex, 0);
    // The manifest's scale of 2 arrives here.
    EXPECT_EQ(t->mipLevels, 2);
    EXPECT_EQ(t->groupPosition, 9);
    ASSERT_EQ(g_GameData.pages.size(), 3u);
    // The load replaces the index read from the file, 0, with the table entry g_VXTextures[0];
    // that mapping is also what lets the next line find the page by its address.
    EXPECT_EQ(g_GameData.pages[0]->texturePage, g_VXTextures[0]);
    EXPECT_EQ(GR_Texture_PageEntryFromValue(intptr_t(g_GameData.pages[0])), g_GameData.pages[0]);
    EXPECT_EQ(g_GameData.pages[1]->texturePage, 2) << "beyond the TXTR count: left as it was";
    // 65535 is read as a signed 16-bit number, which makes it -1.
    EXPECT_EQ(g_GameData.pages[2]->texturePage, -1) << "negative: left as it was";
    EXPECT_EQ(GR_Texture_PageEntryFromValue(intptr_t(g_GameData.pages[1])), nullptr) << "never mapped: not a texture";
}

// Pass 1 reads the extension packages and makes the call tables; the
// modules named do not exist, so every function stays bound to -1.
TEST_F(GameData, ExtensionPackagesReadInPassOne) {
    kvpack::Game game = kvtest::ReadTestManifest("{}", ".");
    kvpack::ExtensionFunction wide{"wide", "ext_wide", 3, 12, 1, std::vector<int32_t>(20, 1)};
    // Marks the last type that is kept: of the 20 given, positions 0 to 15 survive, so a limit one
    // too low would lose this 2.
    wide.argTypes[15] = 2;
    kvpack::ExtensionFile native{"libnet.so", "net_init", std::nullopt, 1, {wide, {"tiny", "ext_tiny", 1, 2, 2, {}}}};
    kvpack::ExtensionFile recorded{"librec.dylib", std::nullopt, "rec_end", 5, {{"rec", "rec", 2, 2, 2, {2}}}};
    kvpack::ExtensionFile script{"helpers.kvl", std::nullopt, std::nullopt, 2, {{"helper", "helper", 4, 2, 2, {}}}};
    kvpack::Extension net{"net",
                          "Net",
                          "1.2.0",
                          "NetClass",
                          {native, std::nullopt, recorded, script},
                          {{"host", "ZXhhbXBsZQ==", 2}, {"debug", "VHJ1ZQ==", 0}}};
    kvpack::Extension own{
        "VexoGames", "Own", "1", "", {kvpack::ExtensionFile{"libown.so", {}, {}, 1, {{"own", "own", 9, 2, 2, {}}}}},
        {}};
    game.extensions = {net, std::nullopt, own};
    Write(game);
    ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
    const auto& packages = g_GameData.extensions;
    ASSERT_EQ(packages.size(), 3u);
    ASSERT_NE(packages[0], nullptr);
    EXPECT_EQ(packages[1], nullptr) << "an empty slot stays empty";
    const CExtensionPackage& p = *packages[0];
    EXPECT_EQ(p.folder, "net");
    EXPECT_EQ(p.name, "Net");
    EXPECT_EQ(p.version, "1.2.0");
    EXPECT_EQ(p.className, "NetClass");
    ASSERT_EQ(p.includes.size(), 4u);
    EXPECT_EQ(p.includes[1].fileName, "") << "include slot 0: left as constructed";
    EXPECT_EQ(p.includes[1].kind, 0);
    const CExtensionFile& file = p.includes[0];
    EXPECT_EQ(file.fileName, "libnet.so");
    EXPECT_EQ(file.initFunction, "net_init");
    EXPECT_EQ(file.finalFunction, "");
    ASSERT_EQ(file.functions.size(), 2u);
    const CExtensionFunction& f = file.functions[0];
    EXPECT_EQ(f.name, "wide");
    EXPECT_EQ(f.externalName, "ext_wide");
    EXPECT_EQ(f.id, 3);
    EXPECT_EQ(f.kind, 12);
    EXPECT_EQ(f.returnType, 1);
    // The count stays at the full 20 though 16 types are stored, so it cannot serve as the bound
    // of a loop over argTypes.
    EXPECT_EQ(f.argCount, 20);
    EXPECT_EQ(f.argTypes[0], 1);
    EXPECT_EQ(f.argTypes[15], 2) << "the first 16 argument types are kept";
    EXPECT_EQ(file.functions[1].argCount, 0);
    EXPECT_EQ(p.includes[2].finalFunction, "rec_end");
    ASSERT_EQ(p.options.size(), 2u);
    EXPECT_EQ(p.options[0].name, "host");
    // Option values are kept exactly as the file spells them.
    EXPECT_EQ(p.options[0].value, "ZXhhbXBsZQ==");
    EXPECT_EQ(p.options[1].kind, 0);

    // Ids 0..4 (the "VexoGames" package's 9 is not counted): native include
    // 0, recorded-only include 5, script include and unknown ids -1.
    const SExtensionCalls& calls = g_GameData.extensionCalls;
    // The highest counted id is 4, which gives five entries. No function has id 0, so it is -1;
    // tiny (1) and wide (3) come from the native include and give 0; rec (2) gives 5; helper (4)
    // belongs to the script include and gives -1.
    EXPECT_EQ(calls.callKind, (std::vector<int32_t>{-1, 0, 5, 0, -1}));
    EXPECT_EQ(calls.callList, std::vector<int32_t>(5, -1)) << "no such module";

    // An id is only a number in the file: it does not size the tables.
    game.extensions = {kvpack::Extension{"x", "X", "1", "", {native}, {}}};
    // The largest id that still fits: adding 500000 gives exactly 0x7FFFFFFF, the top of a signed
    // 32-bit number. The load must accept it without making tables of that length.
    game.extensions[0]->includes[0]->functions[0].id = 0x7FFFFFFF - 500000;
    Write(game);
    ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
    EXPECT_LE(g_GameData.extensionCalls.callKind.size(), 128u);
    EXPECT_EQ(g_GameData.extensionCalls.callKind[1], 0) << "the other function keeps its entry";
    // Scripts reach an id as 500000 + id: an id past that, or a negative
    // one, fails the load naming the chunk.
    for (const int32_t id : {0x7FFFFFFF - 499999, -1}) {
        // With 0x7FFFFFFF - 499999 the sum with 500000 is one more than a signed 32-bit number
        // holds, so the first value tests the upper limit and -1 the lower.
        game.extensions[0]->includes[0]->functions[0].id = id;
        Write(game);
        EXPECT_FALSE(LoadImage()) << id;
        EXPECT_NE(g_GameData.loadError.find("chunk EXTN"), std::string::npos) << g_GameData.loadError;
    }
}

TEST_F(GameData, EmbeddedImagesAndTheFallbackTexture) {
    kvpack::Game game = kvtest::ReadTestManifest(R"({"textures": [{"width": 4, "height": 4}],
        "pages": [[0,0,4,4,0,0,4,4,4,4,0], [0,0,2,2,0,0,2,2,2,2,0]]})",
                                                 ".");
    // The number is a page index, and -1 means no page. Two of the names contain fallbacktexture,
    // and the checks expect the second image, which has a page, to be chosen over the third, which
    // has none.
    game.embeddedImages = {{"__vx_logo", 0}, {"__vx_fallbacktexture_grey", 1}, {"fallbacktexture", -1}};
    Write(game);
    ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
    ASSERT_EQ(g_GameData.embeddedImages.size(), 3u);
    EXPECT_STREQ(g_GameData.embeddedImages[0].name, "__vx_logo");
    EXPECT_EQ(g_GameData.embeddedImages[0].pageEntry, g_GameData.pages[0]);
    EXPECT_EQ(g_GameData.embeddedImages[2].pageEntry, nullptr);
    ASSERT_NE(g_GameData.fallbackTexture, nullptr) << "a name containing fallbacktexture";
    EXPECT_STREQ(g_GameData.fallbackTexture->name, "__vx_fallbacktexture_grey");

    // Loads again without a matching name, to show that the fallback found by the load before is
    // reset and does not point into old tables.
    game.embeddedImages = {{"logo", 0}};
    Write(game);
    ASSERT_TRUE(LoadImage());
    EXPECT_EQ(g_GameData.fallbackTexture, nullptr);
}

TEST_F(GameData, PythonReaderSeesWhatTheLoaderBuilt) {
    SetCode({"kvl_Script_sc_a", "kvl_Object_ob_a_Create_0", "kvl_Object_ob_b_Step_0"});
    ASSERT_TRUE(Load(kSmallGame));
    // The script parses the saved file on its own, so a mistake in the loader's reading shows up
    // as a difference between the two listings.
    const std::string listing = Shell("python3 " KV_TEST_DIR "/read_game.py " + SaveImage("small.ios"));
    // Rebuild the same facts from the loader's tables.
    std::string expected;
    // Chunks start after the 8-byte FORM header, each with a four-byte tag and a length that
    // leaves out those 8 bytes, hence the step of 8 + length.
    for (uint32_t at = 8; at < m_image.size();) {
        uint32_t length;
        std::memcpy(&length, &m_image[at + 4], 4);
        expected += "chunk " + std::string(reinterpret_cast<const char*>(&m_image[at]), 4) + " " +
                    std::to_string(length) + "\n";
        at += 8 + length;
    }
    // Written out by hand from kSmallGame, so a change to the header there has to be made here
    // too.
    expected += "header version 17 game_id 42 width 640 height 360\n";
    for (int i = 0; i < Script_Number(); ++i) {
        const gamedata::CScript* s = gamedata::Script_Data(i);
        // An empty slot still gets a line, "script 1 -" for this game, which keeps the numbering
        // of both listings in step.
        expected += "script " + std::to_string(i) + " " +
                    (s ? std::string(s->m_pName) + " " + std::to_string(s->m_codeIndex) : "-") + "\n";
    }
    for (int i = 0; i < g_DummyObjectIndex; ++i) {
        const gamedata::CObjectKV* o = gamedata::Object_Data(i);
        expected += "object " + std::to_string(i) + " " + o->m_pName + " parent " + std::to_string(o->m_ParentIndex) +
                    " events";
        for (int type = 0; type <= MAX_EVENT_TYPE; ++type) {
            // Looks up subtype 0 alone, which is why the text below has a fixed ":0:" between the
            // event type and the code index.
            CEvent* e = o->GetEventDirect(type, 0);
            if (e) expected += " " + std::to_string(type) + ":0:" + std::to_string(e->Code()->m_codeIndex);
        }
        expected += "\n";
    }
    for (size_t c = 0; c < g_Options.constNames.size(); ++c)
        expected += "constant " + g_Options.constNames[c] + "=" + g_Options.constValues[c] + "\n";
    // Both sides are one long string, so the order of the sections above is part of the format:
    // chunks, header, scripts, objects, constants.
    EXPECT_EQ(listing, expected);
}

// Every fault in the file fails the load naming the chunk and the offset;
// nothing is read outside the image (the sanitizer build checks that).
TEST_F(GameData, MalformedFilesFailNamingChunkAndOffset) {
    Write(kSmallGame);
    const std::vector<uint8_t> good = m_image;
    // ChunkAt gives the offset of a chunk's data, so the chunk's length word lies 4 bytes before
    // it.
    const uint32_t objt = ChunkAt(good, "OBJT"), scpt = ChunkAt(good, "SCPT"), optn = ChunkAt(good, "OPTN");
    const uint32_t feat = ChunkAt(good, "FEAT"), gen8 = ChunkAt(good, "GEN8");
    uint32_t objectRecord;
    // The OBJT data opens with a count, so the word at objt + 4 is the file offset of the first
    // object's record.
    std::memcpy(&objectRecord, &good[objt + 4], 4);
    const auto end = uint32_t(good.size());
    struct Case {
        const char* what;
        // Empty when the fault lies between chunks; the message must then say "chunk table" in
        // place of a chunk name.
        std::string chunk;
        // Where the error must point. For a bad name offset that is the field holding it; for a
        // bad record or event table offset it is the bad value itself.
        uint32_t offset;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Each entry breaks one thing in a good file. A length of 10 for SCPT puts the next header at
    // scpt + 10, which is not aligned. A record offset of end - 2 starts inside the file but
    // leaves two bytes, too few for a 32-bit word.
    const std::vector<Case> cases = {
        {"chunk length past the end", "OBJT", objt, [&](auto& im) { Put32(im, objt - 4, end); }},
        {"misaligned chunk length", "", scpt + 10, [&](auto& im) { Put32(im, scpt - 4, 10); }},
        {"asset count past the end", "OBJT", objt, [&](auto& im) { Put32(im, objt, 0x10000000); }},
        {"record offset past the end", "SCPT", end - 2, [&](auto& im) { Put32(im, scpt + 4, end - 2); }},
        {"name offset past the end", "OBJT", objectRecord, [&](auto& im) { Put32(im, objectRecord, end + 100); }},
        {"event table offset past the end", "OBJT", 0xFFFFFF00u,
         [&](auto& im) {
             // A count of 1 makes the loader follow the offset set on the next line. That offset
             // is near the top of the 32-bit range, where adding 0x100 wraps to 0, so a bounds
             // check must not rely on a plain 32-bit sum.
             Put32(im, objectRecord + 84, 1);
             Put32(im, objectRecord + 88, 0xFFFFFF00u);
         }},
        {"constant count past the end", "OPTN", optn + 60, [&](auto& im) { Put32(im, optn + 60, 0x20000000); }},
        {"feature name without its end", "FEAT", feat + 4,
         [&](auto& im) {
             // Points the name at the last byte of the file and makes that byte a letter, so the
             // text reaches the end of the image without a terminating zero.
             Put32(im, feat + 4, end - 1);
             im[end - 1] = 'x';
         }},
        {"room count past the end", "GEN8", gen8 + 128, [&](auto& im) { Put32(im, gen8 + 128, 1000); }},
        {"unsupported version", "GEN8", gen8 + 1, [&](auto& im) { im[gen8 + 1] = 5; }},
        {"truncated chunk header", "", end,
         [&](auto& im) {
             // Adds a tag with no length after it. The header starts at the old end of the file,
             // which is the offset expected.
             im.insert(im.end(), {'X', 'Y', 'Z', 'W'});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from the undamaged bytes, so faults do not add up from case to case.
        m_image = good;
        c.damage(m_image);
        EXPECT_FALSE(LoadImage());
        // A reference into g_GameData, so it has to be read before GameData_Free at the end of the
        // loop.
        const std::string& error = g_GameData.loadError;
        EXPECT_NE(error.find(c.chunk.empty() ? std::string("chunk table") : "chunk " + c.chunk), std::string::npos)
            << error;
        // The space after the number makes the match exact: without it, a search for offset 12
        // would also accept offset 120.
        EXPECT_NE(error.find("offset " + std::to_string(c.offset) + " "), std::string::npos) << error;
        GameData_Free();
    }
}
