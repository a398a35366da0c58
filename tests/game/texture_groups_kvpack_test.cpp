// kvpack writing texture groups and embedded images: the TGIN records as
// Python's struct sees them, dynamic pages moved to files beside the data
// file (by the tool itself too), dump lines, and the loader reading both
// chunks into the group table and the fallback texture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/game/game_data.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_groups.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// The "levels" group lists textures 2 and 1 in descending order, so a position in the group cannot
// be mistaken for an index in the texture table. The last number of a page row is its texture,
// which ties the fallback image, on page 0, to texture 0.
const char* const kManifest = R"({
    "textures": [{"file": "red.png", "width": 4, "height": 4}, {"file": "red.png", "width": 4, "height": 4},
                 {"file": "red.png", "width": 4, "height": 4}],
    "pages": [[0,0,4,4,0,0,4,4,4,4,0], [0,0,4,4,0,0,4,4,4,4,1]],
    "texture_groups": [
        {"name": "Default", "textures": [0], "sprites": [{"raw": 0}, {"raw": 2}], "tilesets": [{"raw": 1}]},
        {"name": "levels", "kind": 1, "directory": "dyn", "extension": ".png", "textures": [2, 1], "fonts": [{"raw": 4}]}],
    "embedded_images": [{"name": "logo", "page": 1}, {"name": "__vx_fallbacktexture", "page": 0}]})";

// Adds to the game data fixture a folder with the one PNG file that the manifests name, and
// removes it with everything the tool wrote there.
class TextureGroupsKvpack : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        // One folder a test: CTest runs the cases side by side.
        m_folder = ::testing::TempDir() + "kvtexgroups_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(m_folder);
        // Sixteen pixels fill the 4 by 4 image that the manifest's sizes promise.
        const std::vector<uint32_t> red(16, 0xFF0000FFu);
        ASSERT_TRUE(WritePNGFile((m_folder + "/red.png").c_str(), red.data(), 4, 4));
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        GameData::TearDown();
    }
    std::string m_folder;
};

TEST_F(TextureGroupsKvpack, DynamicPagesGoBesideTheDataFile) {
    const kvpack::Game game = kvtest::ReadTestManifest(kManifest, m_folder);
    // Only the kind 1 group has its pages moved out. Files are numbered by position in the group,
    // so levels_0 is texture 2 and levels_1 is texture 1.
    ASSERT_EQ(game.sideFiles.size(), 2u);
    EXPECT_EQ(game.sideFiles[0].path, "dyn/levels_0.png");
    EXPECT_EQ(game.sideFiles[1].path, "dyn/levels_1.png");
    EXPECT_EQ(game.sideFiles[0].bytes.size(), std::filesystem::file_size(m_folder + "/red.png"));
    EXPECT_TRUE(game.textures[2]->data.empty());
    // For a moved page, kept20 holds its position in the group, the same number that ends the
    // file's name.
    EXPECT_EQ(game.textures[2]->kept20, 0);
    EXPECT_EQ(game.textures[1]->kept20, 1);
    EXPECT_FALSE(game.textures[0]->data.empty()) << "a default group's page stays inside";

    const std::vector<uint8_t> image = kvpack::WriteGame(game);
    const uint32_t chunk = kvtest::ChunkAt(image, "TGIN");
    ASSERT_NE(chunk, 0u);
    // Here the count is at +4 of the chunk and the record offsets start at +8. A record holds the
    // offsets of name, directory and extension, the kind at 12, and from 16 the offsets of four
    // lists, printed as textures, sprites, fonts and tilesets. Each list is a count followed by
    // signed 32-bit numbers.
    const std::string listing = kvtest::Python(R"PY(
import struct, sys
data = sys.stdin.buffer.read(); chunk = int(sys.argv[1])
def u32(at): return struct.unpack_from('<I', data, at)[0]
def text(at): return data[at:data.index(b'\0', at)].decode() if at else '-'
def lst(at): return list(struct.unpack_from('<%di' % u32(at), data, at + 4))
for i in range(u32(chunk + 4)):
    r = u32(chunk + 8 + 4 * i)
    print(u32(chunk), text(u32(r)), text(u32(r + 4)), text(u32(r + 8)), u32(r + 12), [lst(u32(r + 16 + 4 * l)) for l in range(4)])
)PY",
                                                std::string(image.begin(), image.end()), {std::to_string(chunk)});
    EXPECT_EQ(listing,
              "1 Default - - 0 [[0], [0, 2], [], [1]]\n"
              "1 levels dyn .png 1 [[2, 1], [], [4], []]");
    const std::string dump = kvpack::DumpImage(image);
    EXPECT_NE(dump.find("  TGIN[1] levels kind 1 directory dyn extension .png textures 2 sprites 0 fonts 1 tilesets 0\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("  EMBI[1] __vx_fallbacktexture page entry at "), std::string::npos) << dump;

    // The tool writes them beside its output.
    std::ofstream(m_folder + "/manifest.json") << kManifest;
    // Only the output folder is made here. The "dyn" folder below it is left for the tool to
    // create.
    std::filesystem::create_directories(m_folder + "/out");
    kvtest::Shell(std::string(KV_BINARY_DIR) + "/tools/kvpack/kvpack " + m_folder + "/manifest.json " + m_folder +
                  "/out/game.ios");
    EXPECT_EQ(std::filesystem::file_size(m_folder + "/out/dyn/levels_1.png"), game.sideFiles[1].bytes.size());
    kvtest::Shell(std::string(KV_BINARY_DIR) + "/tools/kvpack/kvpack --validate " + m_folder + "/out/game.ios");
}

TEST_F(TextureGroupsKvpack, PagesThatCannotBeWrittenBesideAreProblems) {
    std::vector<std::string> problems;
    // The manifest has two kinds of page without bytes: 5 is beyond the table of three, and 2 is
    // an entry with no file. The third problem is a directory that climbs out of the output
    // folder. All of them must arrive in one exception, so an author sees them together.
    try {
        kvtest::ReadTestManifest(R"({"textures": [{"file": "red.png"}, {"file": "red.png"}, {"width": 4, "height": 4}],
            "texture_groups": [{"name": "a", "kind": 1, "textures": [5, 2]},
                               {"name": "b", "kind": 1, "directory": "../up", "textures": [1]}]})",
                             m_folder);
    } catch (const kvpack::ManifestError& e) {
        problems = e.problems;
    }
    // If nothing was thrown the list is still empty, and the ASSERT stops the test before the
    // entries are indexed.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("page 5 has no bytes"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("page 2 has no bytes"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("\"../up/b_0\" leaves the output folder"), std::string::npos) << problems[2];
}

TEST_F(TextureGroupsKvpack, TheLoaderReadsGroupsAndTheFallbackTexture) {
    Write(kvtest::ReadTestManifest(kManifest, m_folder));
    ASSERT_TRUE(LoadImage()) << gamedata::g_GameData.loadError;
    ASSERT_EQ(g_NumTextureGroupInfo, 2);
    const STextureGroupInfo* levels = TextureGroupInfo_GetFromIndex(1);
    EXPECT_STREQ(levels->m_pDirectory, "dyn");
    // The loader turns the file's texture numbers into the handles held in g_VXTextures, so a
    // group's entry is compared with the handle and not with 2.
    EXPECT_EQ(levels->m_pTextures[0], g_VXTextures[2]) << "table indices";
    // The texture itself also learns its group and its place there: texture 1 is the second entry
    // of "levels", hence group 1, position 1.
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->groupIndex, 1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->groupPosition, 1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[0])->groupIndex, 0);
    ASSERT_NE(g_pFallbackTexture, nullptr);
    EXPECT_EQ(g_pFallbackTexture->texturePage, g_VXTextures[0]);
    ASSERT_NE(gamedata::g_GameData.fallbackTexture, nullptr);
    EXPECT_STREQ(gamedata::g_GameData.fallbackTexture->name, "__vx_fallbacktexture");
    // Freeing the game data must also empty the two tables filled from these chunks, or their
    // entries would refer to data that is gone.
    gamedata::GameData_Free();
    EXPECT_EQ(g_NumTextureGroupInfo, 0);
    EXPECT_EQ(g_NumEmbeddedImages, 0);

    // A group record whose list leaves the image stops the load.
    Write(kvtest::ReadTestManifest(kManifest, m_folder));
    const uint32_t chunk = kvtest::ChunkAt(m_image, "TGIN");
    uint32_t record;
    // The first record's offset is at +8 of the chunk, and that record's first list offset is at
    // +16. Pointing it 64 bytes past the end leaves the record itself readable, so the failure
    // comes from the list.
    std::memcpy(&record, &m_image[chunk + 8], 4);
    const uint32_t outside = uint32_t(m_image.size()) + 64;
    std::memcpy(&m_image[record + 16], &outside, 4);
    EXPECT_FALSE(LoadImage());
    EXPECT_NE(gamedata::g_GameData.loadError.find("texture groups"), std::string::npos)
        << gamedata::g_GameData.loadError;
}

TEST_F(TextureGroupsKvpack, ACountOfZeroOrLessIsAnEmptyTable) {
    // The last value is the smallest signed 32-bit number. Read as unsigned it would be a count of
    // over two billion, so the loader has to treat the count as signed.
    for (const int32_t count : {0, -1, int32_t(0x80000000u)}) {
        for (const char* tag : {"TGIN", "EMBI"}) {
            Write(kvtest::ReadTestManifest(kManifest, m_folder));
            const uint32_t chunk = kvtest::ChunkAt(m_image, tag);
            ASSERT_NE(chunk, 0u) << tag;
            std::memcpy(&m_image[chunk + 4], &count, 4);
            ASSERT_TRUE(LoadImage()) << tag << " count " << count << ": " << gamedata::g_GameData.loadError;
            const bool groups = std::strcmp(tag, "TGIN") == 0;
            EXPECT_EQ(g_NumTextureGroupInfo, groups ? 0 : 2) << tag << " count " << count;
            EXPECT_EQ(g_CapacityTextureGroupInfo, groups ? 0 : 2) << tag << " count " << count;
            EXPECT_EQ(g_NumEmbeddedImages, groups ? 2 : 0) << tag << " count " << count;
            // The fallback texture comes from the embedded images, so it survives an empty TGIN
            // and is null with an empty EMBI. The chunk that was not touched must still load its
            // two entries.
            EXPECT_EQ(g_pFallbackTexture == nullptr, !groups) << tag << " count " << count;
            // Freed on each round so that the next load cannot pass on entries left by this one.
            gamedata::GameData_Free();
        }
    }
}

}  // namespace
