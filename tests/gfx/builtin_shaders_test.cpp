// The built-in shader texts: the variation switches, and every variation of
// every family checked by a second GLSL compiler (glslangValidator).
#include "runtime/gfx/builtin_shaders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "runtime/gfx/vertex_batch.h"

namespace {

// Joins one variation's text through GenerateShaderVariation. The returned array is owned here and
// freed on return, so the caller gets a std::string copy.
std::string Variation(int variation, const char* preamble, const char* common, const char* body, bool lit) {
    std::unique_ptr<char[]> text(GenerateShaderVariation(variation, preamble, common, body, lit));
    return text.get();
}

TEST(BuiltinShaders, VariationDefinesFollowThePreambleInOrder) {
    // Bit 0 of the variation switches fog and bit 1 the alpha test; for lit families the remaining
    // bits are the power of two of the light limit. So 13 = 1 + 4 * 3 gives fog without alpha test
    // and 1 << 3 = 8 lights.
    struct Case {
        int variation;
        bool lit;
        const char* defines;
    } const cases[] = {
        {0, false, ""},
        {1, false, "#define USE_FOG\n"},
        {2, false, "#define USE_ALPHATEST\n"},
        {3, false, "#define USE_FOG\n#define USE_ALPHATEST\n"},
        {0, true, "#define MAX_VS_LIGHTS 1\n"},
        {4, true, "#define MAX_VS_LIGHTS 2\n"},
        {11, true, "#define USE_FOG\n#define USE_ALPHATEST\n#define MAX_VS_LIGHTS 4\n"},
        {13, true, "#define USE_FOG\n#define MAX_VS_LIGHTS 8\n"},
    };
    for (const Case& c : cases) {
        const std::string text = Variation(c.variation, VS_Preamble_GL, "<common>", "<body>", c.lit);
        EXPECT_EQ(text, std::string(VS_Preamble_GL) + c.defines + "<common><body>") << c.variation;
    }
}

TEST(BuiltinShaders, LayoutUsageBits) {
    // The sizes 20 and 0 answer the same full mask as 36, while a format carrying the user bit
    // answers 0.
    const std::pair<int, int> cases[] = {{16, 3}, {24, 7}, {36, 15}, {20, 15}, {0, 15}, {kVertexFormatUserBit | 5, 0}};
    for (auto [format, bits] : cases) EXPECT_EQ(VertexFormatUsageBits(format), bits) << format;
}

// Every variation of the four families through glslangValidator, stage by stage.
TEST(BuiltinShaders, EveryVariationPassesASecondCompiler) {
    if (std::system("command -v glslangValidator > /dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator missing";
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/kv_glsl_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    struct Family {
        const char* name;
        const char* vertex;
        const char* fragment;
        bool lit;
    } const families[] = {
        {"SV", SV_VertexShader, SV_PixelShader, false},
        {"SVN", SVN_VertexShader, SVN_PixelShader, false},
        {"SVN_Lit", SVN_Lit_VertexShader, SVN_Lit_PixelShader, true},
        {"SVS", SVS_VertexShader, SVS_PixelShader, false},
    };
    int checked = 0;
    for (const Family& family : families) {
        // Four switch combinations, times four light limits for the lit family.
        for (int variation = 0; variation < (family.lit ? 16 : 4); ++variation) {
            const std::string stem = (dir / (std::string(family.name) + "_" + std::to_string(variation))).string();
            // The validator picks the shader stage from the file suffix.
            const std::pair<std::string, std::string> stages[] = {
                {stem + ".vert", Variation(variation, VS_Preamble_GL, VS_Common, family.vertex, family.lit)},
                {stem + ".frag", Variation(variation, PS_Preamble_GL, PS_Common, family.fragment, family.lit)},
            };
            for (const auto& [path, text] : stages) {
                // The temporary stream closes at the end of this statement, so the text is on disk
                // before the validator opens it.
                std::ofstream(path) << text;
                const std::string command = "glslangValidator " + path + " > " + path + ".log 2>&1";
                const int status = std::system(command.c_str());
                std::ifstream log(path + ".log");
                const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
                // The status is a wait status, hence the macros. A failure carries the log text,
                // since the directory is deleted below, and the loop goes on to the next stage.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path << "\n" << output;
                ++checked;
            }
        }
    }
    // Two stages for each of 28 variations, 56 in all.
    EXPECT_EQ(checked, 2 * (4 + 4 + 16 + 4));
    std::filesystem::remove_all(dir);
}

}  // namespace
