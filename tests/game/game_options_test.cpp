// Game options and constants, and the language tables.
#include "runtime/game/game_options.h"

#include <string>

#include "runtime/core/memory_manager.h"
#include "runtime/gfx/primitives.h"
#include "runtime/json/json.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/array.h"
#include "tests/support/game_data_fixture.h"

using gametest::GameData;
using namespace gamedata;

// Constants whose names start with @@ set fields of g_Options, the rest are kept as script
// constants. The bits land partly in g_Options and partly in separate globals, so both are checked
// after one load.
TEST_F(GameData, OptionBitsAndConstants) {
    ASSERT_TRUE(Load(R"({"options": {"bits": [0, 1, 5, 15, 27, 29, 32, 34], "window_colour": "#00FF0000",
        "constants": {"@@DrawColour": "0xFF0000", "@@SleepMargin": "7", "@@VersionMajor": "3",
                      "@@VersionRevision": "9", "first": "1", "second": "two"}}})"));
    EXPECT_TRUE(g_Options.fullscreen);
    EXPECT_TRUE(g_Options.interpolate);
    EXPECT_TRUE(g_Options.sizeable);
    EXPECT_TRUE(g_Options.freeze);
    EXPECT_FALSE(g_Options.showCursor) << "bit 4 clear";
    EXPECT_FALSE(g_Options.screenKey) << "bit 9 clear";
    EXPECT_TRUE(g_Collision_Compatibility_Mode);
    EXPECT_TRUE(g_Options.allowInstanceChange);
    EXPECT_TRUE(g_fCopyOnWriteEnabled);
    EXPECT_TRUE(g_strictJsonHandling) << "set when bit 30 is clear";
    EXPECT_FALSE(g_strictMethodOther) << "cleared by bit 32";
    // The two colours are converted differently: in "#00FF0000" the FF is written in bits 16 to 23
    // but comes out in bits 0 to 7, giving 255, while "0xFF0000" keeps its numeric value.
    EXPECT_EQ(g_Options.windowColour, 255u);
    EXPECT_EQ(g_Options.drawColour, 0xFF0000u) << "base detected: hexadecimal (blue)";
    EXPECT_EQ(g_Options.sleepMargin, 7);
    EXPECT_EQ(g_Options.versionMajor, 3);
    EXPECT_EQ(g_Options.versionRevision, 9);
    // Of the six constants the four special ones are taken out. The other two keep their order,
    // name and value share an index, and "1" stays text.
    EXPECT_EQ(g_Options.constNames, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(g_Options.constValues, (std::vector<std::string>{"1", "two"}));
    GameData_Free();
    ASSERT_TRUE(Load(kvtest::kEmptyGame));  // the switches back as a game without those bits sets them
}

// Bit 35 asks for the legacy pixel-alignment offsets of primitives.
TEST_F(GameData, LegacyPrimitiveOffsets) {
    // The case without bit 35 runs second, so its 0 must be written over the 1 left by the first
    // load.
    for (const auto& [bits, offset] : {std::pair{"[35]", 1.0f}, std::pair{"[0]", 0.0f}}) {
        ASSERT_TRUE(Load(std::string(R"({"options": {"bits": )") + bits + "}}"));
        EXPECT_EQ(g_CoordFixScaleX, offset) << bits;
        EXPECT_EQ(g_CoordFixScaleY, offset) << bits;
    }
    // Set by hand, because loading a game without bit 35 would give 0 again.
    g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;
}

// Bit 21 makes every error end the game, for as long as the game's data is loaded.
TEST_F(GameData, AbortOnErrorsBit) {
    ASSERT_TRUE(Load(R"({"options": {"bits": [21]}})"));
    EXPECT_TRUE(g_Options.abortErrors);
    EXPECT_TRUE(option_aborterrors);
    GameData_Free();
    EXPECT_FALSE(option_aborterrors) << "freed with the game's data";
    ASSERT_TRUE(Load(R"({"options": {"bits": [21]}})"));
    GameData_Free();
    // No data is loaded at this point, so only the next load can clear the flag. That load must
    // therefore write false when bit 21 is clear, not merely write true when it is set.
    option_aborterrors = true;  // as a game before left it, had its data not been freed
    ASSERT_TRUE(Load(R"({"options": {"bits": [4]}})"));
    EXPECT_FALSE(option_aborterrors) << "a game without the bit";
}

TEST_F(GameData, OptionLayouts) {
    // Must be set before the load, which is where bit 0 is overruled.
    g_fInAWindow = true;
    ASSERT_TRUE(Load(R"({"options": {"bits": [0], "constants": {"@@DrawColour": "255"}}})"));
    EXPECT_FALSE(g_Options.fullscreen) << "forced off in a window";
    EXPECT_EQ(g_Options.drawColour, 255u) << "decimal: red";
    EXPECT_TRUE(g_Options.constNames.empty()) << "only special names: no constants kept";
    GameData_Free();
    // Bit 1 turned interpolation on in OptionBitsAndConstants; here it stays off because the bits
    // are not taken over.
    ASSERT_TRUE(Load(R"({"options": {"layout_version": 3, "bits": [1]}})"));
    EXPECT_FALSE(g_Options.interpolate) << "a version other than 2 leaves the defaults";
    GameData_Free();
    ASSERT_TRUE(Load(R"({"options": {"old_layout": true}})"));
    EXPECT_TRUE(g_Options.showCursor);
    EXPECT_TRUE(g_Options.constNames.empty());
    g_fCopyOnWriteEnabled = true;
}

TEST_F(GameData, LanguagesAndTheActiveOne) {
    auto manifest = [](const std::string& languages) {
        return R"({"languages": {"ids": ["hello", "bye"], "languages": [)" + languages + "]}}";
    };
    // Texts match the ids by position: "h" belongs to "hello" and "b" to "bye".
    auto lang = [](const char* name, const char* region) {
        return std::string(R"({"name": ")") + name + R"(", "region": ")" + region + R"(", "texts": ["h", "b"]})";
    };
    struct Case {
        std::string languages;
        int chosen;
    };
    // Asking for en-GB shows the order of preference. An exact match at 2 beats the region-less
    // "en" at 1, that one beats en-US at 0 when there is no GB, and without any "en" language 0
    // remains active.
    for (const Case& c :
         {Case{lang("en", "US") + "," + lang("en", "") + "," + lang("en", "GB"), 2},
          Case{lang("en", "US") + "," + lang("en", ""), 1}, Case{lang("fr", "FR") + "," + lang("fr", ""), 0}}) {
        ASSERT_TRUE(Load(manifest(c.languages)));
        EXPECT_EQ(CLangMan::m_nActiveLanguage, 0) << "language 0 is active after loading";
        EXPECT_STREQ(CLangMan::m_StringIDs[1], "bye");
        CLangMan::SetActiveLanguage("en", "GB");
        EXPECT_EQ(CLangMan::m_nActiveLanguage, c.chosen) << c.languages;
        char *name = nullptr, *region = nullptr;
        CLangMan::GetActiveLanguage(&name, &region);
        EXPECT_STREQ(name, CLangMan::m_pLanguages[size_t(c.chosen)].name);
        EXPECT_STREQ(region, CLangMan::m_pLanguages[size_t(c.chosen)].region);
        // Both sides are char pointers, so this compares addresses. The checks after the free
        // compare text, since one side there is a std::string.
        EXPECT_NE(name, CLangMan::m_pLanguages[size_t(c.chosen)].name) << "a copy";
        const std::string chosenName = name, chosenRegion = region;
        GameData_Free();
        // The copies outlive the data image.
        EXPECT_EQ(name, chosenName) << c.languages;
        EXPECT_EQ(region, chosenRegion) << c.languages;
        // The caller owns both strings and has to release them with KV_FREE.
        KV_FREE(name);
        KV_FREE(region);
    }
    ASSERT_TRUE(Load(R"({"languages": {"ids": [], "languages": []}})"));
    EXPECT_EQ(CLangMan::m_nActiveLanguage, -1);
    // Both pointers start out non-null, so the nulls checked below must have been written by the
    // call.
    char x[] = "x", y[] = "y";
    char *name = x, *region = y;
    CLangMan::GetActiveLanguage(&name, &region);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(region, nullptr);
}
