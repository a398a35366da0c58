// Tavrin's shaders (app/assets/shaders, shaders 0-5 of its manifest) written
// by kvpack, built by the runtime on a real context and drawn: the plain
// passes, the print preview's pass and edge shader, and the progress ring's
// disc.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/user_shaders.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/tavrin_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

using namespace gfxtest;

namespace {

class TavrinShaders : public kvtest::GLPixelFixture, public GfxBuiltins {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        Start();
        json_object* root = json_tokener_parse(tavrintest::ManifestText().c_str());
        json_object* shaders = nullptr;
        json_object_object_get_ex(root, "shaders", &shaders);
        const std::string manifest =
            std::string(R"({"shaders": )") + json_object_to_json_string_ext(shaders, JSON_C_TO_STRING_PLAIN) + "}";
        json_object_put(root);
        m_image = kvpack::WriteGame(kvpack::ReadManifest(manifest, tavrintest::kAssets));
        const uint32_t chunk = kvtest::ChunkAt(m_image, "SHDR");
        ASSERT_NE(chunk, 0u);
        ASSERT_TRUE(Shader_Load(m_image.data() + chunk, m_image.size() - chunk, m_image.data(), m_image.size()));
    }
    void TearDown() override {
        Call("shader_reset", {0});
        for (int t : m_textures) GR_Texture_Free(t);
        Stop();
        GLPixelFixture::TearDown();
    }
    // A texture of width x height whose pixel (x, y) is colour(x, y).
    template <class Colour>
    Texture* MakeTexture(int width, int height, Colour colour) {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = colour(x, y);
        const int t = GR_Texture_Create_And_Fill(width, height, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        m_textures.push_back(t);
        return GR_Texture_Get(t, false, true, true, false)->texture;
    }
    // Draws `texture` over the whole target through shader `shader`.
    static kvtest::SImage DrawWith(int shader, Texture* texture) {
        Call("shader_set", {Ref(kShaderRefTag, shader)});
        Quad(0, 0, kWidth, kHeight, kvtest::kWhite, texture);
        kvtest::SImage image = ReadBack();
        Call("shader_reset", {0});
        return image;
    }

    std::vector<uint8_t> m_image;
    std::vector<int> m_textures;
};

TEST_F(TavrinShaders, EveryShaderBuildsAndThePlainPassesDrawTheTexture) {
    for (int s = 0; s < 6; ++s) EXPECT_EQ(Call("shader_is_compiled", {Ref(kShaderRefTag, s)}).Real(), 1) << s;
    Texture* blue = MakeTexture(4, 4, [](int, int) { return kvtest::kBlue; });
    for (int s : {0, 1, 2}) EXPECT_EQ(DrawWith(s, blue).Pixel(20, 20), kvtest::kBlue) << s;
}

// The ring's picture keeps its corners out: only the disc of radius r about
// the picture's centre shows.
TEST_F(TavrinShaders, RingShaderConfinesThePictureToItsDisc) {
    Texture* white = MakeTexture(kWidth, kHeight, [](int, int) { return kvtest::kWhite; });
    const kvtest::SImage image = DrawWith(4, white);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{32, 32}, {32, 2}, {2, 32}, {61, 32}, {32, 61}, {12, 12}})
        EXPECT_EQ(image.Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << ", " << y << " lies on the disc";
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {63, 0}, {0, 63}, {63, 63}, {5, 5}})
        EXPECT_EQ(image.Pixel(x, y) & 0xFFFFFF, 0u) << x << ", " << y << " is a corner";
}

TEST_F(TavrinShaders, PrintPassShowsTheCaptureOpaque) {
    Texture* capture = MakeTexture(4, 4, [](int, int) { return 0x400000FFu; });  // red, a quarter opaque
    EXPECT_EQ(DrawWith(5, capture).Pixel(20, 20), kvtest::kRed);
}

// Where the brightness steps, the edge shader draws black; elsewhere white.
TEST_F(TavrinShaders, EdgeShaderMarksWhereTheBrightnessSteps) {
    Texture* halves = MakeTexture(kWidth, kHeight, [](int x, int) { return x < 32 ? kvtest::kBlack : kvtest::kWhite; });
    Call("shader_set", {Ref(kShaderRefTag, 3)});
    const double texel = 1.0 / kWidth;
    Call("shader_set_uniform_f", {Call("shader_get_uniform", {Ref(kShaderRefTag, 3), "u_texelSize"}), texel, texel});
    Call("shader_set_uniform_f", {Call("shader_get_uniform", {Ref(kShaderRefTag, 3), "u_threshold"}), 0.2});
    Quad(0, 0, kWidth, kHeight, kvtest::kWhite, halves);
    const kvtest::SImage image = ReadBack();
    Call("shader_reset", {0});
    EXPECT_EQ(image.Pixel(10, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(50, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.Pixel(31, 20) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.Pixel(32, 20) & 0xFFFFFF, 0u);
}

}  // namespace
