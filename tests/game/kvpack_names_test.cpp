// kvpack binds a manifest by name: code through the program's link table,
// assets by their names, colours as texts, fragments merged, fixed indices,
// the rooms' layers and the asset header. Every problem names its entry.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "tests/support/loaded_game.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// The problems of a manifest read with a link table text (empty: it was read).
std::vector<std::string> Problems(const std::string& manifest, const std::string& link = "",
                                  const std::string& folder = ".") {
    // The link table is parsed inside the try as well, so its refused lines come back in the same
    // form as the manifest's problems. An exception of another type is not caught and fails the
    // test.
    try {
        kvpack::ReadManifest(manifest, folder, kvpack::ParseLinkTable(link));
    } catch (const kvpack::ManifestError& e) {
        return e.problems;
    }
    return {};
}

// Each case compares the complete list of problems, so an extra message, a missing one or a
// changed order fails just as a wrong text does. The texts use two ways of counting: manifest
// entries count from 0, lines of the link table from 1.
TEST(KvpackNames, RefusesEachBadManifestNamingTheEntry) {
    const struct {
        // Printed when the case fails, since the manifest texts are too long to tell the cases
        // apart at a glance.
        const char* what;
        // An empty link table is enough for a case whose manifest asks for no compiled code. The
        // orphan cases turn this round: the table has a line that the manifest does not use, which
        // is refused too, so code and manifest have to match in both directions.
        std::string manifest, link;
        // One mistake may give several problems. In a loop of two parents both objects are named,
        // and an instance whose object is the number 0 is reported for the wrong type and again
        // for having no object.
        std::vector<std::string> problems;
    } cases[] = {
        {"unresolved event", R"({"objects": [{"name": "ob_a", "events": [{"event": "Create"}]}]})", "",
         {"objects[0] \"ob_a\".events[0]: no compiled code named kvl_Object_ob_a_Create_0 in the link table"}},
        {"unresolved script", R"({"scripts": ["sc_go"]})", "",
         {"scripts[0] \"sc_go\": no compiled code named kvl_Script_sc_go or kvl_GlobalScript_sc_go in the link "
          "table"}},
        {"orphan compiled event", R"({"objects": [{"name": "ob_a"}]})",
         "event kvl_Object_ob_a_Step_0\n",
         {"link table line 1 event \"kvl_Object_ob_a_Step_0\": compiled code that no manifest entry uses"}},
        {"orphan compiled script", R"({"scripts": ["sc_a"]})", "script kvl_GlobalScript_sc_a\nscript kvl_GlobalScript_sc_b\n",
         {"link table line 2 script \"kvl_GlobalScript_sc_b\": compiled code that no manifest entry uses"}},
        {"repeated code name", R"({"scripts": ["sc_a"]})", "script kvl_GlobalScript_sc_a\nscript kvl_GlobalScript_sc_a\n",
         {"link table line 2 \"kvl_GlobalScript_sc_a\": repeated code name"}},
        {"moved fixed index", R"({"objects": [{"name": "ob_a"}, {"name": "ob_b", "index": 0}]})", "",
         {"objects[1] \"ob_b\": moved fixed index: \"index\" is 0, the entry is at 1"}},
        {"missing la_11",
         R"({"room_layers": ["Background", "la_11"], "rooms": [{"name": "rm_a", "layers": [
             {"name": "Background", "type": "background"}, {"name": "la_9", "type": "instances"}]}]})",
         "", {"rooms[0] \"rm_a\": no layer \"la_11\""}},
        {"parent cycle", R"({"objects": [{"name": "ob_a", "parent": "ob_b"}, {"name": "ob_b", "parent": "ob_a"}]})", "",
         {"objects[0] \"ob_a\": parent chain loops back to it", "objects[1] \"ob_b\": parent chain loops back to it"}},
        {"unknown key", R"({"objects": [{"name": "ob_a"}, {"name": "ob_b", "sprit": "spr"}]})", "",
         {"objects[1] \"ob_b\": unknown key \"sprit\""}},
        {"unknown nested key", R"({"rooms": [{"name": "rm_a", "layers": [{"name": "bg", "type": "background",
             "background": {"colour": "#FFFFFF", "tiled": true}}]}]})",
         "", {"rooms[0] \"rm_a\".layers[0] \"bg\".background: unknown key \"tiled\""}},
        {"no code_names", R"({"code_names": []})", "", {"manifest: unknown key \"code_names\""}},
        {"bad colour", R"({"rooms": [{"name": "rm_a", "instances": [{"object": "ob_a", "colour": "#12345"}]}],
             "objects": ["ob_a"]})",
         "", {"rooms[0] \"rm_a\".instances[0]: \"colour\" must be a colour text \"#RRGGBB\" or \"#AARRGGBB\", not \"#12345\""}},
        {"colour as a number", R"({"options": {"window_colour": 16777215}})", "",
         {"options: \"window_colour\" must be a colour text \"#RRGGBB\" or \"#AARRGGBB\", not 16777215"}},
        {"number where a sprite name goes", R"({"objects": [{"name": "ob_a", "sprite": 0}]})", "",
         {"objects[0] \"ob_a\": \"sprite\" names a sprite (a text), not 0"}},
        {"number where an object name goes", R"({"objects": ["ob_a"], "rooms": [{"name": "rm_a",
             "instances": [{"object": 0}]}]})",
         "", {"rooms[0] \"rm_a\".instances[0]: \"object\" must be a text", "rooms[0] \"rm_a\".instances[0]: needs an object"}},
        {"number in the room order", R"({"rooms": [{"name": "rm_a"}], "header": {"rooms": [0]}})", "",
         {"header: \"rooms\" names a room (a text), not 0"}},
        {"name that does not resolve", R"({"objects": [{"name": "ob_a", "mask": "spr_none"}]})", "",
         {"objects[0] \"ob_a\": \"mask\": no sprite named spr_none"}},
        {"collision by number", R"({"objects": [{"name": "ob_a", "events": [{"event": "Collision", "subtype": 0,
             "code": false}]}]})",
         "", {"objects[0] \"ob_a\".events[0]: a collision event names its object with \"with\", not \"subtype\""}},
    };
    // As an example, in the moved index case ob_b stands second, at position 1, but its entry says
    // index 0. The index key does not move an entry; it only states where the entry must be.
    for (const auto& c : cases) EXPECT_EQ(Problems(c.manifest, c.link), c.problems) << c.what;
}

TEST(KvpackNames, LinkTableLinesHaveAKindAndItsName) {
    // Four lines give three entries: the blank line is skipped, and the line that ends in a
    // carriage return is read like the others.
    EXPECT_EQ(kvpack::ParseLinkTable("script kvl_GlobalScript_a\n\nfunction kvl_Script_P\r\nevent kvl_Object_o_Step_0\n")
                  .entries.size(),
              3u);
    try {
        // Both lines are wrong in different ways. The first has a known kind, but its name has the
        // kvl_Script_ form that the table above gives to a function; the second has a kind that
        // does not exist.
        kvpack::ParseLinkTable("script kvl_Script_a\nwidget kvl_x\n");
        FAIL() << "refused lines were read";
    } catch (const kvpack::ManifestError& e) {
        // Two problems from one call show that parsing goes on after the first bad line. The size
        // is asserted first because the next lines index the list.
        ASSERT_EQ(e.problems.size(), 2u);
        // Only the start of the message is compared, so the wording after "not" can change without
        // touching this test.
        EXPECT_EQ(e.problems[0].rfind("link table line 1 \"script kvl_Script_a\": not", 0), 0u) << e.problems[0];
        EXPECT_EQ(e.problems[1].rfind("link table line 2 \"widget kvl_x\": not", 0), 0u) << e.problems[1];
    }
}

TEST(KvpackNames, BindsByNameInTheLinkTablesOrderAndMarksConstructors) {
    // The manifest lists events and scripts in another order than the table.
    const kvpack::Game g = kvpack::ReadManifest(
        R"({"scripts": [{"name": "Point"}, "sc_go"], "global_scripts": ["sc_go"],
            "objects": [{"name": "ob_a", "events": [{"event": "Draw"}, {"event": "Create"}]}]})",
        ".",
        kvpack::ParseLinkTable("event kvl_Object_ob_a_Create_0\nscript kvl_GlobalScript_sc_go\n"
                               "event kvl_Object_ob_a_Draw_0\nfunction kvl_Script_Point\n"));
    // Code indices are positions in the link table: Create is 0, sc_go 1, Draw 2 and Point 3. Draw
    // comes first in the manifest and still gets 2, which an index counted in manifest order would
    // miss.
    EXPECT_EQ(g.objects[0]->events[0].codeIndex, 2);
    EXPECT_EQ(g.objects[0]->events[1].codeIndex, 0);
    // The top bit marks a constructor and the remaining bits hold the position, so Point becomes
    // 0x80000003. The field is signed and would be negative here, hence the cast before comparing.
    EXPECT_EQ(uint32_t(g.scripts[0]->codeIndex), 3u | 0x80000000u) << "a function is a constructor";
    EXPECT_EQ(g.scripts[1]->codeIndex, 1);
    EXPECT_EQ(g.globalScripts, std::vector<int32_t>{1});
}

TEST(KvpackNames, ResolvesAssetNamesAndColourTexts) {
    const kvpack::Game g = kvpack::ReadManifest(R"({
        "sprites": [{"name": "spr_a", "generate": {"width": 4, "height": 4}},
                    {"name": "spr_b", "generate": {"width": 4, "height": 4}}],
        "objects": [{"name": "ob_a", "sprite": "spr_b", "mask": "spr_a"}, {"name": "ob_b", "sprite": null}],
        "options": {"window_colour": "#102030"},
        "rooms": [{"name": "rm_a"}, {"name": "rm_b", "instances": [{"object": "ob_a", "colour": "#80FF0000"}],
                   "layers": [{"name": "Background", "type": "background",
                               "background": {"sprite": "spr_a", "colour": "#204080"}}]}],
        "header": {"rooms": ["rm_b", "rm_a"]}})",
                                                ".");
    // A name becomes the position of its entry in its own list, so spr_b is 1 and spr_a is 0.
    EXPECT_EQ(g.objects[0]->sprite, 1);
    EXPECT_EQ(g.objects[0]->mask, 0);
    // A null sprite is allowed and means none, stored as -1. Position 0 could not serve for that,
    // as it is a real sprite.
    EXPECT_EQ(g.objects[1]->sprite, -1);
    // The header lists the rooms in the opposite order to the rooms list, so the result 1, 0 shows
    // that names were looked up and not just counted.
    EXPECT_EQ(g.header.roomOrder, (std::vector<int32_t>{1, 0}));
    // Read as a person reads them (RR first), kept as the runtime's 0xAABBGGRR.
    EXPECT_EQ(g.options.windowColour, 0xFF302010u);
    // "#80FF0000" has alpha 80 and full red, and red goes to the lowest byte: 0x800000FF. A text
    // without alpha gets FF, so "#204080" becomes 0xFF804020 in the next check.
    EXPECT_EQ(g.rooms[1]->instances[0].colour, 0x800000FFu);
    EXPECT_EQ(g.rooms[1]->layers[0].background.colour, 0xFF804020u);
    EXPECT_EQ(g.rooms[1]->layers[0].background.sprite, 0);
}

TEST(KvpackNames, FragmentsAppendTheirEntriesInTheirOrder) {
    const std::string dir = ::testing::TempDir() + "kvpack_fragments/";
    // The folders are made through the shell, and -p lets the test run again when they already
    // exist.
    std::system(("mkdir -p " + dir + "start " + dir + "records").c_str());
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the manifest is read. The index 1 of ob_start is right only if exactly one object
    // comes before it after merging.
    std::ofstream(dir + "start/manifest.json")
        << R"({"objects": [{"name": "ob_start", "index": 1, "events": [{"event": "Create"}]}], "scripts": ["sc_error"]})";
    // The parent is an object of the main manifest, not of this fragment, so it can be found only
    // if names are resolved after all the lists have been joined.
    std::ofstream(dir + "records/manifest.json") << R"({"objects": [{"name": "ob_record", "parent": "ob_main"}]})";
    std::ofstream(dir + "bad.json") << R"({"objects": [], "header": {}})";
    const std::string main = R"({"fragments": ["start/manifest.json", "records/manifest.json"],
                                 "objects": [{"name": "ob_main"}], "global_scripts": ["sc_error"]})";
    // The fragment paths are relative to the folder passed here, not to the working directory.
    const kvpack::Game g = kvpack::ReadManifest(
        main, dir, kvpack::ParseLinkTable("script kvl_GlobalScript_sc_error\nevent kvl_Object_ob_start_Create_0\n"));
    // The main manifest's own objects come first, followed by those of each fragment in the order
    // listed: ob_main 0, ob_start 1, ob_record 2.
    ASSERT_EQ(g.objects.size(), 3u);
    EXPECT_EQ(g.objects[0]->name, "ob_main");
    EXPECT_EQ(g.objects[1]->name, "ob_start");
    // The second line of the link table, so 1. Events that come from a fragment are bound to the
    // same table as the main manifest's.
    EXPECT_EQ(g.objects[1]->events[0].codeIndex, 1);
    EXPECT_EQ(g.objects[2]->parent, 0);
    EXPECT_EQ(g.scripts[0]->name, "sc_error");
    // Fixed indices hold after the merge; a fragment holds named lists only.
    EXPECT_EQ(Problems(R"({"fragments": ["start/manifest.json"], "objects": ["ob_x", "ob_y"], "global_scripts":
                           ["sc_error"]})",
                       "script kvl_GlobalScript_sc_error\nevent kvl_Object_ob_start_Create_0\n", dir),
              std::vector<std::string>{"objects[2] \"ob_start\": moved fixed index: \"index\" is 1, the entry is at 2"});
    // The test does not write none.json. Both fragments are reported together, so a bad one does
    // not keep the next from being looked at.
    EXPECT_EQ(Problems(R"({"fragments": ["bad.json", "none.json"]})", "", dir),
              (std::vector<std::string>{
                  "fragments[0] \"bad.json\": unknown key \"header\" (a fragment holds named lists)",
                  "fragments[1] \"none.json\": cannot read it"}));
}

TEST(KvpackNames, TheAssetHeadersNumbersAreTheDataFilesIndices) {
    // The null entries keep their places: sc_b is script 1, and ob_y stays at 2, which its fixed
    // index confirms.
    const std::string manifest = R"({"bytecode": {}, "options": {"bits": [4, 9, 29]},
        "scripts": [null, "sc_b", "sc_a"],
        "objects": [{"name": "ob_z"}, null, {"name": "ob_y", "index": 2}, {"name": "ob_x"}]})";
    // The table has sc_a before sc_b, the reverse of the manifest. Asset numbers taken from the
    // table by mistake would therefore be 0 and 1 instead of 2 and 1.
    const kvpack::LinkTable link =
        kvpack::ParseLinkTable("script kvl_GlobalScript_sc_a\nscript kvl_GlobalScript_sc_b\n");
    const kvpack::Game game = kvpack::ReadManifest(manifest, ".", link);
    const std::string header = kvpack::AssetHeader(game);
    // The test replaces the game that the test program shares, so unloading at the end is arranged
    // before anything is loaded.
    kvtest::UnloadGameAtEnd();
    // The old game goes before its image is overwritten on the next line. The new image is kept in
    // the shared place, not in a local, as the loaded game is used until the end of the test.
    kvtest::UnloadGame();
    kvtest::LoadedGameImage() = kvpack::WriteGame(game);
    ASSERT_TRUE(kvtest::ReadGameImage(kvtest::LoadedGameImage())) << gamedata::g_GameData.loadError;
    // namespace object { inline constexpr int32_t ob_y = 2; } ...
    std::map<std::string, std::map<std::string, int>> constants;
    // The header is read back as text, since a test cannot include a header that it has just
    // generated.
    static const std::regex space(R"(namespace (\w+) \{)"), constant(R"(inline constexpr int32_t (\w+) = (\d+);)");
    std::string kind;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // The kind stays set until the next namespace line, so each constant is filed under the
        // namespace it stands in.
        if (std::regex_search(line, m, space)) kind = m[1];
        if (std::regex_search(line, m, constant)) constants[kind][m[1]] = std::stoi(m[2]);
    }
    // Whole maps are compared, so a constant made for the null entry at position 1 would fail
    // here.
    EXPECT_EQ(constants["object"], (std::map<std::string, int>{{"ob_z", 0}, {"ob_y", 2}, {"ob_x", 3}}));
    EXPECT_EQ(constants["script"], (std::map<std::string, int>{{"sc_b", 1}, {"sc_a", 2}}));
    // Closes the circle: each number from the header is given to the loaded game, which must
    // answer with the name the constant carries.
    for (const auto& [name, index] : constants["object"]) EXPECT_STREQ(gamedata::Object_Name(index), name.c_str());
    for (const auto& [name, index] : constants["script"]) EXPECT_STREQ(gamedata::Script_Name(index), name.c_str());
    // A name that is no C++ name has no constant: refused, named.
    try {
        // The space makes the name unusable as a C++ identifier. The object has no events, so no
        // link table is needed and nothing else can be reported.
        kvpack::AssetHeader(kvpack::ReadManifest(R"({"objects": ["ob a"]})", "."));
        FAIL() << "the header named an asset that C++ cannot";
    } catch (const kvpack::ManifestError& e) {
        EXPECT_EQ(e.problems, std::vector<std::string>{
                                  "objects[0] \"ob a\": the name is no C++ name for the asset header"});
    }
}

}  // namespace
