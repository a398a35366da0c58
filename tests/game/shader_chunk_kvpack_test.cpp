// kvpack writing the shader chunk: GLSL texts checked by the reference
// compiler, attributes taken from the vertex text, records as Python's
// struct and the runtime's reader see them, and the dump lines.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/game/game_data.h"
#include "runtime/gfx/user_shaders.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

// The null entry keeps its place, so sh_b has index 2 and not 1. sh_a gives no kind and is written
// as 1. sh_b declares two attributes on one line, in the reverse of the usual order, to show that
// the order of the vertex text is kept.
const char* const kManifest = R"({"shaders": [
    {"name": "sh_a", "vertex": "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nvarying vec4 c;\nvoid main() { c = in_Colour; gl_Position = vec4(in_Position, 1.0); }\n",
     "fragment": "#version 120\nvarying vec4 c;\nvoid main() { gl_FragColor = c; }\n"},
    null,
    {"name": "sh_b", "kind": 3, "vertex": "#version 120\nattribute vec2 in_TextureCoord;attribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position.xy + in_TextureCoord, 0.0, 1.0); }\n",
     "fragment": "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n"}]})";

TEST(ShaderChunkKvpack, TextsAreCheckedNamingTheEntry) {
    // The vertex text is valid and the fragment text uses an undeclared name, so exactly one
    // problem is due, and it must name the fragment.
    const std::vector<std::string> problems = kvtest::ManifestProblems(R"({"shaders": [
        {"name": "sh_ok", "vertex": "#version 120\nvoid main() { gl_Position = vec4(0.0); }\n",
         "fragment": "#version 120\nvoid main() { gl_FragColor = nope; }\n"}]})");
    ASSERT_EQ(problems.size(), 1u);
    // Finding the prefix at position 0 is a starts-with test. The compiler's own wording follows
    // it and is left unchecked.
    EXPECT_EQ(problems[0].rfind("shaders[0] \"sh_ok\": frag text does not compile: ", 0), 0u) << problems[0];
}

TEST(ShaderChunkKvpack, RecordsAsPythonAndTheReaderSeeThem) {
    const std::vector<uint8_t> image = kvpack::WriteGame(kvtest::ReadTestManifest(kManifest, "."));
    const uint32_t chunk = kvtest::ChunkAt(image, "SHDR");
    ASSERT_NE(chunk, 0u);
    // The script reads a record as name offset, kind at 4, eight text offsets from 8, attribute
    // count at 40 and attribute name offsets from 44. Offsets count from the start of the image,
    // and 0 means absent.
    const std::string listing = kvtest::Python(R"PY(
import struct, sys
data = sys.stdin.buffer.read(); chunk = int(sys.argv[1])
def u32(at): return struct.unpack_from('<I', data, at)[0]
def text(at): return data[at:data.index(b'\0', at)].decode() if at else '-'
for i in range(u32(chunk)):
    r = u32(chunk + 4 + 4 * i)
    if not r: print(i, 'empty'); continue
    texts = [u32(r + 8 + 4 * t) for t in range(8)]
    n = u32(r + 40)
    print(i, text(u32(r)), u32(r + 4), sum(1 for t in texts if t), text(texts[2])[:12], [text(u32(r + 44 + 4 * a)) for a in range(n)])
)PY",
                                                std::string(image.begin(), image.end()), {std::to_string(chunk)});
    EXPECT_EQ(listing,
              "0 sh_a 1 2 #version 120 ['in_Position', 'in_Colour']\n"
              "1 empty\n"
              "2 sh_b 3 2 #version 120 ['in_TextureCoord', 'in_Position']");

    std::vector<Shader*> records;
    // The reader gets the whole image besides the chunk, because the offsets inside the records
    // are relative to the image and not to the chunk.
    ASSERT_TRUE(Shader_Parse(image.data() + chunk, image.size() - chunk, image.data(), image.size(), &records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], nullptr);
    EXPECT_STREQ(records[2]->attributeNames[0], "in_TextureCoord");
    EXPECT_NE(std::strstr(records[0]->texts[3], "gl_FragColor"), nullptr);
    // The parsed records belong to the caller. Deleting the null one for the empty entry does
    // nothing.
    for (Shader* s : records) delete s;

    const std::string dump = kvpack::DumpImage(image);
    EXPECT_NE(dump.find("  SHDR[0] sh_a kind 1 attributes 2\n  SHDR[1] (empty)\n"), std::string::npos) << dump;
}

// The loader reads the chunk into the table (no context here: every build
// fails as "Invalid shader"); a chunk whose offsets leave the image fails
// the load; the records go with the game data.
using ShaderChunkLoad = gametest::GameData;

TEST_F(ShaderChunkLoad, LoaderFillsTheTableAndRefusesBadOffsets) {
    ASSERT_TRUE(Load(kManifest));
    // The empty entry counts towards the total, which keeps a shader's index equal to its place in
    // the manifest.
    EXPECT_EQ(g_ShaderTotal, 3);
    EXPECT_EQ(Shader_Find("sh_b"), 2);
    EXPECT_STREQ(GetShader(0)->error, "Invalid shader");
    EXPECT_EQ(GetShader(2)->attributeCount, 2);
    gamedata::GameData_Free();
    EXPECT_EQ(g_ShaderTotal, 0);

    Write(kManifest);
    const uint32_t chunk = kvtest::ChunkAt(m_image, "SHDR");
    const uint32_t bad = uint32_t(m_image.size()) + 100;
    // The chunk starts with the count, so its first record offset is at +4. The load must fail as
    // a whole and leave no shaders in the table.
    std::memcpy(&m_image[chunk + 4], &bad, 4);  // the first record past the end
    EXPECT_FALSE(LoadImage());
    EXPECT_EQ(g_ShaderTotal, 0);
}

}  // namespace
