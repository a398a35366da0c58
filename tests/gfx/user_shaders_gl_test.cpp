// The game's own shaders: the chunk read into records, programs built, the
// shader built-ins drawing and writing uniforms on a real context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/shader_chunk_writer.h"

using namespace gfxtest;
using kvtest::ShaderSource;

namespace {

// Element 4 of kv_Matrices is the combined world, view and projection matrix, as the upload test
// checks. Colour and texture coordinate go through untouched, so the fragment shader alone decides
// the result.
const char* const kVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
    "uniform mat4 kv_Matrices[5];\nvarying vec4 v_colour;\nvarying vec2 v_uv;\n"
    "void main() { gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0); v_colour = in_Colour; v_uv = "
    "in_TextureCoord; }\n";
// Every uniform is used (a product with 0 would be optimised away).
const char* const kTint =
    "#version 120\nuniform vec4 u_tint;\nuniform vec4 u_arr[2];\nuniform ivec4 u_iarr[2];\nuniform mat4 u_mats[2];\n"
    "uniform vec4 kv_AmbientColour;\nuniform vec4 kv_Lights_Direction[8];\nuniform bool kv_LightingEnabled;\n"
    "varying vec4 v_colour;\n"
    "void main() {\n"
    "  float probe = u_arr[1].x + float(u_iarr[1].x) + u_mats[1][0][0] + kv_AmbientColour.x + "
    "kv_Lights_Direction[7].x;\n"
    "  gl_FragColor = (probe == -12345.0 || kv_LightingEnabled && probe == -54321.0) ? vec4(0.5) : u_tint;\n"
    "}\n";
// A texture's alpha here is not below -1, so the output comes from u_second. The comparison still
// reads the base texture, which keeps both samplers active in the linked program.
const char* const kTwoSamplers =
    "#version 120\nuniform sampler2D kv_BaseTexture;\nuniform sampler2D u_second;\nvarying vec2 v_uv;\n"
    "void main() { vec4 base = texture2D(kv_BaseTexture, v_uv);"
    " gl_FragColor = base.a < -1.0 ? base : texture2D(u_second, v_uv); }\n";
// Diffuse light of the eight slots on a face turned to the viewer, from the
// light uniforms a user shader receives.
const char* const kLitVertex =
    "#version 120\nattribute vec3 in_Position;\nuniform mat4 kv_Matrices[5];\nuniform vec4 kv_AmbientColour;\n"
    "uniform vec4 kv_Lights_Direction[8];\nuniform vec4 kv_Lights_Colour[8];\nuniform bool kv_LightingEnabled;\n"
    "varying vec4 v_colour;\n"
    "void main() {\n"
    "  gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0);\n"
    "  vec3 n = vec3(0.0, 0.0, -1.0), c = kv_AmbientColour.rgb;\n"
    "  for (int i = 0; i < 8; ++i)\n"
    "    c += max(0.0, dot(n, kv_Lights_Direction[i].xyz)) * kv_Lights_Colour[i].rgb * kv_Lights_Direction[i].w;\n"
    "  v_colour = vec4(kv_LightingEnabled ? c : vec3(1.0, 0.0, 1.0), 1.0);\n"
    "}\n";
const char* const kLitFragment = "#version 120\nvarying vec4 v_colour;\nvoid main() { gl_FragColor = v_colour; }\n";

// These names match the attributes declared in kVertex; the lit shader lists just in_Position
// because its vertex source declares no other.
const std::vector<std::string> kAttributes = {"in_Position", "in_Colour", "in_TextureCoord"};

// Loads one chunk of six shader slots before each test. The tests then call the built-ins by name,
// and check the outcome through the shader records, the uniforms read back from GL, or the pixels
// of a drawn quad.
class UserShaderTest : public kvtest::GLPixelFixture, public GfxBuiltins {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        Start();
        // The position in this list is the shader's index in the tests: 0 tint, 1 an absent slot,
        // 2 a fragment shader that fails to compile, 3 an empty fragment source, 4 two samplers, 5
        // lighting. Inserting an entry in the middle shifts the numbers used below.
        m_chunk = kvtest::WriteShaderChunk({
            ShaderSource{"sh_tint", kVertex, kTint, kAttributes, 1, std::nullopt},
            std::nullopt,
            ShaderSource{"sh_broken", kVertex, "#version 120\nvoid main() { gl_FragColor = nope; }\n", kAttributes, 1,
                         0},
            ShaderSource{"sh_empty", kVertex, "", kAttributes, 1, std::nullopt},
            ShaderSource{"sh_samplers", kVertex, kTwoSamplers, kAttributes, 1, 1},
            ShaderSource{"sh_lit", kLitVertex, kLitFragment, {"in_Position"}, 1, std::nullopt},
        });
        ASSERT_TRUE(Shader_Load(m_chunk.data(), m_chunk.size(), m_chunk.data(), m_chunk.size()));
    }
    // Undoes SetUp in reverse: the user shader is dropped while the built-ins still run, and the
    // GL fixture goes last because the steps before it may need the context.
    void TearDown() override {
        Call("shader_reset", {0});
        Stop();
        GLPixelFixture::TearDown();
    }
    // Looks the uniform up through the built-in, as a game would, so the number returned is the
    // handle the setters take. It is -1 for a name the shader lacks.
    static int Handle(int shader, const char* name) {
        return int(Call("shader_get_uniform", {Ref(kShaderRefTag, shader), name}).Real());
    }
    // Reads the value back from the linked program and so shows what GL holds, not what a setter
    // was given. GL writes the whole uniform into the buffer, so n must cover it: 4 for a vec4, 16
    // for a mat4.
    static std::vector<float> UniformF(int shader, const char* name, int n) {
        std::vector<float> out(static_cast<size_t>(n), 0.0f);
        const GLSLShader* native = Shader_Get(GetShader(shader)->nativeId);
        g_GL.glGetUniformfv(native->m_Program, g_GL.glGetUniformLocation(native->m_Program, name), out.data());
        return out;
    }
    // The quad's vertices are red whatever colour is expected. Red pixels therefore mean the
    // built-in shader drew, and another colour means the user shader did.
    void ExpectQuadColour(uint32_t colour) {
        Quad(8, 8, 56, 56, kvtest::kRed);
        kvtest::SImage expected(kWidth, kHeight, kvtest::kBlack);
        expected.FillRect(8, 8, 56, 56, colour);
        ExpectImage(expected, 1);
    }

    // A member rather than a local of SetUp, so the bytes stay alive through the test and
    // TearDown.
    std::vector<uint8_t> m_chunk;
};

TEST_F(UserShaderTest, ChunkRecordsAndFailedBuilds) {
    // The absent slot counts towards the total, so the shaders after it keep their indices.
    EXPECT_EQ(g_ShaderTotal, 6);
    EXPECT_FALSE(ShaderExists(1));
    EXPECT_EQ(Shader_Find("sh_samplers"), 4);
    EXPECT_STREQ(Shader_Name(1), "<undefined>");
    EXPECT_EQ(Call("shader_get_name", {Ref(kShaderRefTag, 2)}).Text(), "sh_broken");
    EXPECT_EQ(Call("shader_is_compiled", {Ref(kShaderRefTag, 0)}).Real(), 1);
    EXPECT_EQ(Call("shader_is_compiled", {Ref(kShaderRefTag, 1)}).Real(), 0);
    EXPECT_EQ(Call("shader_is_compiled", {Ref(kShaderRefTag, 2)}).Real(), 0);
    // ASSERT stops the test here, since building a std::string from a null pointer on the next
    // line would be undefined.
    ASSERT_NE(GetShader(2)->error, nullptr);
    EXPECT_NE(std::string(GetShader(2)->error), "Invalid shader");  // the compiler's log
    EXPECT_STREQ(GetShader(3)->error, "Invalid shader");
    EXPECT_NE(dbg.text.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
              std::string::npos);
    EXPECT_EQ(GetShader(4)->blobSizes[3], 4);
    EXPECT_EQ(GetShader(2)->blobs[0], nullptr);  // version 0: no blobs
    // Samplers: the base texture at its stage, the second at another; missing -1.
    EXPECT_EQ(GetShader(0)->baseTextureStage, -1);
    // Shader 0 declares no sampler and gets -1, while shader 4 has a real stage for its base
    // texture.
    EXPECT_GE(GetShader(4)->baseTextureStage, 0);
    EXPECT_EQ(Call("shader_get_sampler_index", {Ref(kShaderRefTag, 4), "nothing"}).Real(), -1);
    EXPECT_EQ(Handle(0, "u_missing"), -1);
    EXPECT_GE(Handle(0, "u_arr[0]"), 0);
    // GL treats an array's name and its first element as the same location, and the handles have
    // to agree in the same way.
    EXPECT_EQ(Handle(0, "u_arr[0]"), Handle(0, "u_arr"));
    // Indices run from 0 to 5 here, so 9 lies past the end of the table.
    EXPECT_EQ(ErrorOf([] { Call("shader_set", {9}); }), "Illegal shader handle");
    // A chunk whose offsets leave the image is refused and changes nothing.
    std::vector<uint8_t> cut(m_chunk.begin(), m_chunk.begin() + 40);
    // Forty bytes keep the start of the chunk but not the data its offsets lead to. The total
    // staying at 6 shows that the shaders loaded in SetUp are still there.
    EXPECT_FALSE(Shader_Load(cut.data(), cut.size(), cut.data(), cut.size()));
    EXPECT_EQ(g_ShaderTotal, 6);
}

// The bodies a platform puts in place of shader built-ins it leaves out.
TEST_F(UserShaderTest, UnsupportedBodiesAnswerMinusOne) {
    // Zeroed first, so the -1 checked below must have been written by the call.
    RValue dummy{};
    F_Dummy_Shader_Func(dummy, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(dummy.kind, VALUE_REAL);
    EXPECT_EQ(dummy.val, -1);
    RValue unsupported{};
    // This one raises an error as well, yet it still fills in its result, which is checked after
    // the error text.
    EXPECT_EQ(ErrorOf([&] { F_Function_Not_Supported(unsupported, nullptr, nullptr, 0, nullptr); }),
              "Function not supported on this platform");
    EXPECT_EQ(unsupported.kind, VALUE_REAL);
    EXPECT_EQ(unsupported.val, -1);
}

TEST_F(UserShaderTest, UniformsDrawAndResetRestoresTheBuiltIns) {
    // The shader is given as a reference here and as a plain 0 in later tests; shader_set takes
    // both forms.
    Call("shader_set", {Ref(kShaderRefTag, 0)});
    EXPECT_EQ(RefIndex(Call("shader_current")), 0);
    const int tint = Handle(0, "u_tint");
    Call("shader_set_uniform_f", {tint, 0, 1, 0, 1});
    ExpectQuadColour(kvtest::kGreen);
    // Two values on a vec4 is refused by GL: the uniform keeps its value.
    Call("shader_set_uniform_f", {tint, 1, 1});
    Call("shader_set_uniform_f", {tint});
    ExpectQuadColour(kvtest::kGreen);
    Call("shader_reset", {0});
    EXPECT_EQ(Call("shader_current").Real(), -1);
    ExpectQuadColour(kvtest::kRed);
    // A failed shader: the built-ins draw, its writes do nothing.
    Call("shader_set", {Ref(kShaderRefTag, 2)});
    EXPECT_EQ(RefIndex(Call("shader_current")), 2);
    Call("shader_set_uniform_f", {tint, 0, 0, 1, 1});
    ExpectQuadColour(kvtest::kRed);
}

TEST_F(UserShaderTest, ArrayWritersPadTheLastElementWithZeros) {
    Call("shader_set", {0});
    // Four values fill u_arr[0]. The fifth starts u_arr[1], whose other three components must read
    // 0 and not whatever lay after the array.
    Call("shader_set_uniform_f_array", {Handle(0, "u_arr"), V::Array({1, 2, 3, 4, 5})});
    EXPECT_EQ(UniformF(0, "u_arr[1]", 4), (std::vector<float>{5, 0, 0, 0}));
    Call("shader_set_uniform_i_array", {Handle(0, "u_iarr"), V::Array({1, 2, 3, 4, 7})});
    std::vector<int> ints(4);
    // Integer uniforms are read with glGetUniformiv here because UniformF returns floats.
    const GLSLShader* native = Shader_Get(GetShader(0)->nativeId);
    g_GL.glGetUniformiv(native->m_Program, g_GL.glGetUniformLocation(native->m_Program, "u_iarr[1]"), ints.data());
    EXPECT_EQ(ints, (std::vector<int>{7, 0, 0, 0}));

    V matrices = V::Array({});
    // Twenty values make one whole mat4 and a quarter of the next. Item i holds i + 1, so element
    // 15 of the first matrix must be 16.
    for (int i = 0; i < 20; ++i) {
        V item(i + 1);
        SET_RValue_Array(&matrices.v, &item.v, nullptr, i);
    }
    Call("shader_set_uniform_matrix_array", {Handle(0, "u_mats"), matrices});
    EXPECT_EQ(UniformF(0, "u_mats[0]", 16)[15], 16);
    // One value short of a single matrix: with no complete matrix to send, the call raises an
    // error instead of padding.
    V fifteen = V::Array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(ErrorOf([&] {
                  Call("shader_set_uniform_matrix_array", {Handle(0, "u_mats"), fifteen});
              }),
              "Illegal array count");
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_f_array", {Handle(0, "u_arr"), 3}); }), "Illegal argument type");

    // From a buffer: exactly to its end, and one float more.
    const int buffer = CreateBuffer(16, eBuffer_Format_Fixed, 1);
    for (float f : {9.f, 8.f, 7.f, 6.f}) {
        V v(f);
        GetIBuffer(buffer)->Write(eBuffer_F32, &v.v);
    }
    // Offset 0 and count 4 read bytes 0 to 15, the whole buffer. The same count from offset 4
    // would end at byte 20, so that call is refused.
    Call("shader_set_uniform_f_buffer", {Handle(0, "u_tint"), Ref(BUFFER_REF_TAG, buffer), 0, 4});
    EXPECT_EQ(UniformF(0, "u_tint", 4), (std::vector<float>{9, 8, 7, 6}));
    EXPECT_EQ(ErrorOf([&] {
                  Call("shader_set_uniform_f_buffer", {Handle(0, "u_tint"), Ref(BUFFER_REF_TAG, buffer), 4, 4});
              }),
              "Illegal Buffer Count 4. Trying to read outside of the buffer.");
    FreeIBuffer(buffer);
}

TEST_F(UserShaderTest, MatricesAndLightsReachTheShaderWhenItComesIntoForce) {
    // Red is the lowest byte and alpha the highest: 0x10 gives 16 / 255 in component 0 and 0x80
    // gives 128 / 255 in component 3. The value goes in as a double because it does not fit a
    // signed 32-bit int.
    Call("draw_light_define_ambient", {double(0x80402010u)});
    // The direction (0, 0, 2) reaches the shader normalised and negated as (0, 0, -1), pointing
    // towards the light. The 1 in its fourth component marks the slot as enabled.
    Call("draw_light_define_direction", {0, 0, 0, 2, 0xFFFFFF});
    Call("draw_light_enable", {0, true});
    Call("draw_set_lighting", {true});
    // Lights and matrices are set before this call and nothing is drawn after it, so the values
    // read below were uploaded by shader_set itself.
    Call("shader_set", {0});
    float wvp[16];
    Graphics::GetMatrix(eMT_WorldViewProj, wvp);
    const std::vector<float> uploaded = UniformF(0, "kv_Matrices[4]", 16);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(uploaded[size_t(i)], wvp[i]) << i;
    const std::vector<float> ambient = UniformF(0, "kv_AmbientColour", 4);
    EXPECT_NEAR(ambient[0], 16 / 255.0, 1e-6);
    EXPECT_NEAR(ambient[3], 128 / 255.0, 1e-6);
    EXPECT_EQ(UniformF(0, "kv_Lights_Direction[0]", 4), (std::vector<float>{0, 0, -1, 1}));
    EXPECT_EQ(UniformF(0, "kv_LightingEnabled", 1)[0], 1);
    Call("draw_set_lighting", {false});
}

// The colour the lit shader gives, against numpy applying the same light model
// to the lights as defined (directions normalised and negated, disabled
// slots and point lights adding nothing).
TEST_F(UserShaderTest, LightsAsTheShaderSeesThemAgainstNumpy) {
    struct SLight {
        int index;
        double dx, dy, dz;
        uint32_t colour;
        bool enabled;
    };
    // Slot 2 is a strong blue that is switched off, so a shader that ignored the enable flag would
    // miss by a wide margin. The jump to slot 5 checks that lights are stored by their index and
    // not packed together.
    const SLight lights[] = {{0, 0, 0, 1, 0x000080, true},
                             {1, 1, 0, 1, 0x004000, true},
                             {2, 0, 0, 1, 0xFF0000, false},
                             {5, -1, 2, 3, 0x202020, true}};
    const uint32_t ambient = 0x202020;
    // The script reads the ambient colour from the first line, then one light per line as three
    // direction numbers, the colour and 1 or 0 for enabled.
    std::string input = std::to_string(ambient) + "\n";
    for (const SLight& l : lights) {
        Call("draw_light_define_direction", {l.index, l.dx, l.dy, l.dz, double(l.colour)});
        Call("draw_light_enable", {l.index, l.enabled});
        input += std::to_string(l.dx) + " " + std::to_string(l.dy) + " " + std::to_string(l.dz) + " " +
                 std::to_string(l.colour) + " " + (l.enabled ? "1" : "0") + "\n";
    }
    Call("draw_light_define_point", {6, 0, 0, -5, 100, 0xFFFFFF});  // no direction: adds nothing here
    Call("draw_light_enable", {6, true});
    Call("draw_light_define_ambient", {double(ambient)});
    Call("draw_set_lighting", {true});
    Call("shader_set", {5});
    // Worked through, slot 0 faces the surface fully and adds 128 red. Slot 1 meets it at 0.707
    // and adds 45 green. Slot 5 meets it at 0.802 and adds about 26 to each channel. With the
    // ambient 32 the result is 186 103 58.
    const std::string rgb = kvtest::Python(R"PY(
import sys, numpy as np
lines = sys.stdin.read().split('\n')
amb = int(lines[0]); c = np.array([(amb >> s & 255) / 255 for s in (0, 8, 16)])
n = np.array([0.0, 0.0, -1.0])
for line in lines[1:]:
    if not line: continue
    dx, dy, dz, colour, on = line.split(); d = -np.array([float(dx), float(dy), float(dz)]); d /= np.linalg.norm(d)
    c += max(0.0, n @ d) * np.array([(int(colour) >> s & 255) / 255 for s in (0, 8, 16)]) * float(on)
print(' '.join(str(int(round(v * 255))) for v in np.clip(c, 0, 1)))
)PY",
                                           input);
    uint32_t r, g, b;
    // A failed script prints something other than three numbers; the assertion then stops the test
    // and shows the output instead of comparing unset variables.
    ASSERT_EQ(std::sscanf(rgb.c_str(), "%u %u %u", &r, &g, &b), 3) << rgb;
    // Packs the channels with red in the low byte and full alpha, the order the other colours in
    // these tests use.
    ExpectQuadColour(0xFF000000u | b << 16 | g << 8 | r);
    Call("draw_set_lighting", {false});
}

TEST_F(UserShaderTest, TextureStagesReachTheSamplers) {
    const uint32_t blue[4] = {kvtest::kBlue, kvtest::kBlue, kvtest::kBlue, kvtest::kBlue};
    const int texture = GR_Texture_Create_And_Fill(2, 2, blue, sizeof blue, 6, 0);
    // A texel is 1 / 2 of a texture two pixels wide; for -1, which names no texture, the answer is
    // 1.
    EXPECT_EQ(Call("texture_get_texel_width", {texture}).Real(), 0.5);
    EXPECT_EQ(Call("texture_get_texel_height", {-1}).Real(), 1);
    Call("shader_set", {4});
    // The stage is asked for by name because the linked program decides which sampler gets which
    // one.
    const int stage = int(Call("shader_get_sampler_index", {Ref(kShaderRefTag, 4), "u_second"}).Real());
    ASSERT_GE(stage, 0);
    Call("texture_set_stage", {stage, texture});
    // The quad itself has no texture and red vertices, so blue can come only from the texture set
    // on the second sampler's stage.
    ExpectQuadColour(kvtest::kBlue);
    EXPECT_EQ(ErrorOf([] {
                  Call("texture_set_stage", {1, "x"});
              }),
              "texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
    // The shader is put away before its texture is freed, so no later draw samples a deleted
    // texture.
    Call("shader_reset", {0});
    GR_Texture_Free(texture);
}

}  // namespace
