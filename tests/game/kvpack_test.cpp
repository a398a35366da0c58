// kvpack: the manifest's names resolved against the compiled-code names, and
// what it refuses (each problem naming its manifest entry); the container it
// writes; the command line's write, --dump and --validate.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/support/kvpack_test_support.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// Runs a command through the shell with its output thrown away and gives its exit code. What
// std::system returns is a wait status and not the code itself, so it has to be unpacked; a
// command that did not exit normally, for example one ended by a signal, gives -1, which matches
// none of the expected codes.
int Status(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Kvpack, RefusesWhatDoesNotResolveNamingTheEntry) {
    struct Case {
        const char* manifest;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {R"({"scripts": ["sc_a"]})",
         {"scripts[0] \"sc_a\": no compiled code named kvl_Script_sc_a or kvl_GlobalScript_sc_a in the link table"}},
        {R"({"objects": [{"name": "ob_a", "events": [{"event": "Step", "subtype": 1}]}]})",
         {"objects[0] \"ob_a\".events[0]: no compiled code named kvl_Object_ob_a_Step_1 in the link table"}},
        {R"({"objects": [{"name": "ob_a", "parent": "ob_x"}]})", {"objects[0] \"ob_a\": no object named ob_x"}},
        {R"({"objects": [{"name": "ob_a", "parent": "ob_b"}, {"name": "ob_b", "parent": "ob_a"}, {"name": "ob_c", "parent": "ob_a"}]})",
         {"objects[0] \"ob_a\": parent chain loops back to it", "objects[1] \"ob_b\": parent chain loops back to it"}},
        {R"({"objects": ["ob_a", null, "ob_a"]})", {"objects[2] \"ob_a\": repeated name"}},
        {R"({"objects": [{"name": "ob_a", "events": [{"event": "Collision", "with": "ob_z", "code": false}]}]})",
         {"objects[0] \"ob_a\".events[0]: no object named ob_z"}},
        {R"({"objects": [{"name": "ob_a", "events": [{"event": "Wobble"}]}]})",
         {"objects[0] \"ob_a\".events[0]: unknown event \"Wobble\""}},
        {R"({"header": {"version": 5}})", {"header: version must be 6 to 255"}},
        {R"({"objects": [)", {"manifest is not JSON: unexpected end of data"}},
    };
    // The whole list has to match. In the parent case ob_c hangs from an object inside the loop
    // but is not part of it, so just ob_a and ob_b are named. In the repeated name case the null
    // entry counts, which puts the second ob_a at 2.
    for (const Case& c : cases) EXPECT_EQ(kvtest::ManifestProblems(c.manifest), c.problems) << c.manifest;
}

TEST(Kvpack, ResolvesCodeIndicesByPosition) {
    // The code_names list belongs to the test reader; the tool itself refuses that key. A name's
    // position in the list is its code index, so the four names stand for 0 to 3.
    const kvpack::Game g = kvtest::ReadTestManifest(R"({
        "code_names": ["kvl_Object_ob_b_Collision_0", "kvl_GlobalScript_init", "kvl_Script_go", "kvl_Object_ob_a_Other_10"],
        "scripts": [null, "go"], "global_scripts": ["init"],
        "objects": [{"name": "ob_a", "events": [{"event": "Other", "subtype": 10}]},
                    {"name": "ob_b", "parent": "ob_a", "events": [{"event": "Collision", "with": "ob_a"}]}]})",
                                                ".");
    // A null entry leaves an empty place, so go keeps position 1 in the scripts.
    EXPECT_FALSE(g.scripts[0]);
    EXPECT_EQ(uint32_t(g.scripts[1]->codeIndex), 2u | 0x80000000u) << "kvl_Script_go is a function: a constructor";
    EXPECT_EQ(g.globalScripts, std::vector<int32_t>{1});
    EXPECT_EQ(g.objects[0]->events[0].codeIndex, 3);
    EXPECT_EQ(g.objects[1]->parent, 0);
    // The subtype of a collision is the index of the object collided with. That is ob_a at 0,
    // which is also the number the compiled name kvl_Object_ob_b_Collision_0 ends in.
    EXPECT_EQ(g.objects[1]->events[0].subtype, 0);
    EXPECT_EQ(g.objects[1]->events[0].codeIndex, 0);
}

TEST(Kvpack, ContainerIsAlignedWithOneStringPool) {
    // "same" is used both as an object name and as a feature, so a pool that did not share texts
    // would hold it twice. The chunk of 5 bytes is no multiple of 4 and has to be padded to pass
    // the length check below.
    const kvpack::Game g = kvtest::ReadTestManifest(R"({"objects": ["same", "x"], "features": ["same", "odd1"],
        "raw_chunks": [{"tag": "SPRT", "size": 5}]})",
                                                ".");
    const std::vector<uint8_t> image = kvpack::WriteGame(g);
    uint32_t total;
    std::memcpy(&total, &image[4], 4);
    // The stored size leaves out the 8 bytes of the outer tag and the size field itself.
    EXPECT_EQ(total + 8, image.size());
    int pools = 0;
    // Walks the chunks from behind the outer header. Each has a 4-byte tag, a 4-byte length and
    // then its contents, so the next one begins 8 + length further on.
    for (uint32_t at = 8; at < image.size();) {
        EXPECT_EQ(at % 4, 0u);
        uint32_t length;
        std::memcpy(&length, &image[at + 4], 4);
        EXPECT_EQ(length % 4, 0u);
        pools += std::memcmp(&image[at], "STRG", 4) == 0;
        at += 8 + length;
    }
    EXPECT_EQ(pools, 1);
    const std::string text(image.begin(), image.end());
    EXPECT_EQ(text.find("same"), text.rfind("same")) << "equal texts share one copy";
    const std::string listing = kvpack::DumpImage(image);
    EXPECT_NE(listing.find("chunk SPRT offset"), std::string::npos);
    EXPECT_NE(listing.find("  OBJT[1] x\n"), std::string::npos);
    EXPECT_EQ(listing.find("error:"), std::string::npos);
}

TEST(Kvpack, CommandLine) {
    const std::string tool = KV_BINARY_DIR "/tools/kvpack/kvpack";
    const std::string dir = ::testing::TempDir();
    {
        // The block's streams are temporaries, each closed and written out at the end of its
        // statement, before the tool opens the files.
        std::ofstream(dir + "link.txt") << "function kvl_Script_go\n";
        std::ofstream(dir + "good.json") << R"({"scripts": ["go"]})";
        std::ofstream(dir + "bad.json") << R"({"scripts": ["gone"]})";
    }
    const std::string link = " --link-table " + dir + "link.txt ";
    // This run has to come first: the header check and the later dump, validate and cut-short
    // steps all use the files it writes.
    EXPECT_EQ(Status(tool + link + "--header " + dir + "good_assets.h " + dir + "good.json " + dir + "good.ios"), 0);
    std::ifstream header(dir + "good_assets.h");
    const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("namespace script {\ninline constexpr int32_t go = 0;\n"), std::string::npos) << text;
    EXPECT_EQ(Status(tool + link + dir + "bad.json " + dir + "bad.ios"), 1);
    // This refused run names the same output file as the good one. The dump and validate runs that
    // follow still expect a good image there, so a refusal must leave the existing file as it was.
    EXPECT_EQ(Status(tool + " " + dir + "good.json " + dir + "good.ios"), 1) << "no link table: go has no code";
    EXPECT_EQ(Status(tool + " --dump " + dir + "good.ios"), 0);
    EXPECT_EQ(Status(tool + " --validate " + dir + "good.ios"), 0);
    // Cut short: the chunk table runs past the end.
    std::ifstream in(dir + "good.ios", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Dropping the last 6 bytes leaves the stored sizes as they were, so they now promise more
    // than the file holds.
    std::ofstream(dir + "short.ios", std::ios::binary) << bytes.substr(0, bytes.size() - 6);
    EXPECT_EQ(Status(tool + " --validate " + dir + "short.ios"), 1);
    EXPECT_EQ(Status(tool + " --dump " + dir + "short.ios"), 1);
    // Called with no arguments the tool returns 2, which keeps wrong usage apart from the 1 of
    // refused input.
    EXPECT_EQ(Status(tool), 2);
}
