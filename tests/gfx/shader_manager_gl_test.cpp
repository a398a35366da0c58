// The shader manager on a real context: what a link records (samplers and
// their stages, the uniform table, pre-parsed attributes), refused and failed
// builds, the request/commit of user programs, and release and rebuild.
#include "runtime/gfx/shader_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/gfx/builtin_shaders.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_pixel_fixture.h"

namespace {

using kvtest::GLCallLog;

// The smallest vertex stage that links. It writes no varying, which the link failure test depends
// on, and in_Position is its only attribute.
const char* const kVertex =
    "#version 120\nattribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";

// Adds lookups into the tables that a link fills in a GLSLShader. Tests add programs with
// Shader_Add or Shader_Load, fetch the record by id and compare it with what GL reports. Active
// uniforms come in an order the driver chooses, so entries are found by name and not by a fixed
// index.
class ShaderManager : public kvtest::GLPixelFixture {
protected:
    static const ShaderSampler* Sampler(const GLSLShader* shader, const char* name) {
        // Slots with no name are stepped over, since strcmp may not be given a null pointer.
        for (int i = 0; i < shader->m_SamplerCount; ++i)
            if (shader->m_Samplers[i].name != nullptr && std::strcmp(shader->m_Samplers[i].name, name) == 0)
                return &shader->m_Samplers[i];
        return nullptr;
    }
    static const ShaderUniform* Uniform(const GLSLShader* shader, const char* name) {
        for (int i = 0; i < shader->m_UniformCount; ++i)
            if (std::strcmp(shader->m_Uniforms[i].name, name) == 0) return &shader->m_Uniforms[i];
        return nullptr;
    }
    // The value GL holds for a sampler uniform: the stage it reads.
    static int SamplerUnit(const GLSLShader* shader, const ShaderSampler* sampler) {
        // A failed query writes nothing, so -1 stays and matches no stage.
        GLint unit = -1;
        g_GL.glGetUniformiv(shader->m_Program, sampler->location, &unit);
        return unit;
    }
};

// kv_BaseTexture takes stage 0, the other 2D samplers the next stages in
// active order; a cube sampler is in neither table.
TEST_F(ShaderManager, SamplersGetStagesAndSitAtTheirStageIndex) {
    // All four samplers are read in main, because a linker may drop unused uniforms from the
    // active list. The base texture is declared second, so getting stage 0 cannot come from
    // declaration order.
    const char* fragment =
        "#version 120\nuniform sampler2D detail;\nuniform sampler2D kv_BaseTexture;\nuniform sampler2D mask;\n"
        "uniform samplerCube sky;\n"
        "void main() { gl_FragColor = texture2D(detail, vec2(0.0)) + texture2D(kv_BaseTexture, vec2(0.0)) +"
        " texture2D(mask, vec2(0.0)) + textureCube(sky, vec3(1.0)); }\n";
    const int id = Shader_Add(kVertex, fragment);
    ASSERT_GE(id, 0);
    const GLSLShader* shader = Shader_Get(id);
    ASSERT_EQ(shader->m_SamplerCount, 3);
    const ShaderSampler* base = Sampler(shader, "kv_BaseTexture");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->stage, 0);
    EXPECT_EQ(base, &shader->m_Samplers[0]);
    const ShaderSampler* detail = Sampler(shader, "detail");
    const ShaderSampler* mask = Sampler(shader, "mask");
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(mask, nullptr);
    // Compared as a set: which of the two gets stage 1 depends on the driver's order, but together
    // they have to fill 1 and 2 without a gap or a repeat.
    EXPECT_EQ(std::set<int>({detail->stage, mask->stage}), std::set<int>({1, 2}));
    for (const ShaderSampler* sampler : {base, detail, mask}) {
        // The table is indexed by stage, so an entry's address gives its stage. The same number
        // has to be stored in the GL uniform, or the shader would sample a different stage from
        // the one recorded.
        EXPECT_EQ(sampler, &shader->m_Samplers[sampler->stage]);
        EXPECT_EQ(SamplerUnit(shader, sampler), sampler->stage) << sampler->name;
    }
    EXPECT_EQ(Sampler(shader, "sky"), nullptr);
    EXPECT_EQ(Uniform(shader, "sky"), nullptr);
    EXPECT_EQ(shader->m_BuiltinUniforms[BU_BaseTexture], base->location);

    // Without kv_BaseTexture the stages start at 0.
    const int plain = Shader_Add(kVertex, "#version 120\nuniform sampler2D detail;\nuniform sampler2D mask;\n"
                                          "void main() { gl_FragColor = texture2D(detail, vec2(0.0)) *"
                                          " texture2D(mask, vec2(0.0)); }\n");
    ASSERT_GE(plain, 0);
    const GLSLShader* second = Shader_Get(plain);
    ASSERT_EQ(second->m_SamplerCount, 2);
    EXPECT_EQ(std::set<int>({Sampler(second, "detail")->stage, Sampler(second, "mask")->stage}), std::set<int>({0, 1}));
}

TEST_F(ShaderManager, UniformTableHoldsShapeAndArraySize) {
    // points[3] is read because GL may report an array only as long as its highest used element
    // plus one. Reading points[0] alone could give size 1 instead of 4.
    const char* fragment = "#version 120\nuniform vec3 points[4];\nuniform mat3 turn;\nuniform bool on;\n"
                           "uniform float level;\n"
                           "void main() { vec3 p = turn * (points[0] + points[3]);"
                           " gl_FragColor = on ? vec4(p, level) : vec4(0.0); }\n";
    const int id = Shader_Add(kVertex, fragment);
    ASSERT_GE(id, 0);
    const GLSLShader* shader = Shader_Get(id);
    EXPECT_EQ(shader->m_UniformCount, 4);
    struct Case {
        const char* name;
        uint32_t type;
        int columns, rows, components, arraySize;
    } const cases[] = {
        {"points[0]", GL_FLOAT_VEC3, 3, 1, 3, 4},
        {"turn", GL_FLOAT_MAT3, 3, 3, 9, 1},
        {"on", GL_BOOL, 1, 1, 1, 1},
        {"level", GL_FLOAT, 1, 1, 1, 1},
    };
    // Components are columns times rows: 3 * 1 for the vec3 and 3 * 3 for the mat3. An array
    // counts the components of one element and keeps its length apart, and GL names it by its
    // first element, "points[0]".
    for (const Case& c : cases) {
        const ShaderUniform* u = Uniform(shader, c.name);
        ASSERT_NE(u, nullptr) << c.name;
        EXPECT_EQ(u->type, c.type) << c.name;
        EXPECT_EQ(u->columns, c.columns) << c.name;
        EXPECT_EQ(u->rows, c.rows) << c.name;
        EXPECT_EQ(u->components, c.components) << c.name;
        EXPECT_EQ(u->arraySize, c.arraySize) << c.name;
        EXPECT_GE(u->location, 0) << c.name;
    }
    // The shapes of the types the table does not meet here.
    EXPECT_EQ(GetColumnsFromType(GL_FLOAT_MAT2), 2);
    EXPECT_EQ(GetRowsFromType(GL_FLOAT_MAT4), 4);
    EXPECT_EQ(GetColumnsFromType(GL_FLOAT_MAT2x3), 4);
    EXPECT_EQ(GetRowsFromType(GL_FLOAT_MAT2x3), 1);
}

// Failures are taken in the order a build meets them: text refused before any GL call, a stage
// that does not compile, a program that does not link. Each answers -1 and leaves g_ShaderCount
// alone. Only the last two hand back a log, which the caller owns and frees with delete[].
TEST_F(ShaderManager, RefusedAndFailedBuildsAddNothing) {
    const int before = g_ShaderCount;
    GLCallLog log;
    char* error = nullptr;
    EXPECT_EQ(Shader_Add(kVertex, "", &error), -1);
    EXPECT_EQ(Shader_Add(nullptr, "void main() {}", &error), -1);
    EXPECT_EQ(log.Count("glCreateShader"), 0);
    // Text that is refused never reaches a compiler, so there is no log to return and the pointer
    // stays as it was.
    EXPECT_EQ(error, nullptr);

    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    const char* broken = "#version 120\nvoid main() { gl_Position = undefined_thing; }\n";
    EXPECT_EQ(Shader_Add(broken, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", &error), -1);
    dbg_csol = saved;
    // The log has been running since the start of the test, so this one call is also the total for
    // all three builds so far.
    EXPECT_EQ(log.Count("glCreateShader"), 1);  // the fragment text is never compiled
    EXPECT_EQ(log.Count("glCreateProgram"), 0);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("undefined_thing"), std::string::npos) << error;
    EXPECT_NE(console.text.find("Error compiling shader:\n"), std::string::npos);
    EXPECT_NE(console.text.find(broken), std::string::npos);  // the source follows the log
    delete[] error;

    // A link failure (a varying read but never written) returns the linker's log.
    error = nullptr;
    dbg_csol = &console;
    // Both stages compile here, because a varying that is read but not written only becomes an
    // error when the stages are joined.
    EXPECT_EQ(Shader_Add(kVertex, "#version 120\nvarying vec4 never;\nvoid main() { gl_FragColor = never; }\n", &error),
              -1);
    dbg_csol = saved;
    EXPECT_NE(console.text.find("Error linking program:\n"), std::string::npos);
    ASSERT_NE(error, nullptr);
    delete[] error;
    EXPECT_EQ(g_ShaderCount, before);
}

// Every GL call of a stage's compile is followed by its own error check: a
// pending error is printed with the step's tag. A failed compile reads the
// log at its reported length (#6), or 1024 bytes when GL reports 1 or less
// (#7), and then deletes the shader object (#8).
TEST_F(ShaderManager, EachCallOfAStageCompileIsCheckedUnderItsOwnTag) {
    // Static because a lambda can become a plain GL function pointer only when it captures
    // nothing, so what the replacement needs has to live outside its frame.
    static decltype(g_GL.glGetShaderiv) realGetShaderiv = nullptr;
    static bool reportNoLength = false;
    const auto savedGetError = g_GL.glGetError;
    realGetShaderiv = g_GL.glGetShaderiv;
    // Reports an error on each call, so each check prints its tag. This relies on a check not
    // looping until GL reports no error, since that would never end.
    g_GL.glGetError = []() -> GLenum { return 0x0502; };
    g_GL.glGetShaderiv = [](GLuint shader, GLenum name, GLint* value) {
        realGetShaderiv(shader, name, value);
        // The real query runs first, so compile status and the other values stay true. Only the
        // log length is replaced, which leads to the branch for a length of 1 or less.
        if (name == GL_INFO_LOG_LENGTH && reportNoLength) *value = 1;
    };
    // Collects the text between the mark and the next colon, in order: "OpenGL Error Check:
    // LoadShader #8: 0x0502" gives "LoadShader #8". The search for that colon starts after the
    // mark, which ends in a colon of its own.
    auto tags = [](const std::string& text) {
        std::vector<std::string> found;
        const std::string mark = "OpenGL Error Check: ";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const size_t from = at + mark.size();
            found.push_back(text.substr(from, text.find(':', from) - from));
        }
        return found;
    };
    const char* broken = "#version 120\nvoid main() { gl_Position = undefined_thing; }\n";
    // The lists differ in one place, #6 against #7, since the log is read by one of two calls.
    // Comparing whole lists also catches a check that is missing, doubled or out of order.
    const struct {
        bool noLength;
        std::vector<std::string> tags;
    } cases[] = {
        {false,
         {"LoadShader #1", "LoadShader #2", "LoadShader #3", "LoadShader #4", "LoadShader #5", "LoadShader #6",
          "LoadShader #8"}},
        {true,
         {"LoadShader #1", "LoadShader #2", "LoadShader #3", "LoadShader #4", "LoadShader #5", "LoadShader #7",
          "LoadShader #8"}},
    };
    tagIConsole* saved = dbg_csol;
    for (const auto& c : cases) {
        // A new console for each case, so tags from the first do not count in the second.
        kvtest::CaptureConsole console;
        dbg_csol = &console;
        reportNoLength = c.noLength;
        EXPECT_EQ(LoadShader(GL_VERTEX_SHADER, broken, nullptr), 0u);
        dbg_csol = saved;
        EXPECT_EQ(tags(console.text), c.tags) << console.text;
        EXPECT_NE(console.text.find("OpenGL Error Check: LoadShader #8: 0x0502\n"), std::string::npos);
    }
    // The GL table is shared by later tests. The checks above are all EXPECTs, so a mismatch does
    // not return early and skip these two lines.
    g_GL.glGetError = savedGetError;
    g_GL.glGetShaderiv = realGetShaderiv;
}

TEST_F(ShaderManager, PreParsedAttributesGetUsageClassesAndRunningIndices) {
    // Each attribute feeds the output, so the linker has no reason to drop one and its location
    // can be compared with GL's answer.
    const char* vertex = "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\n"
                         "attribute vec4 in_Colour1;\nattribute vec2 in_TextureCoord;\nattribute vec4 in_Color2;\n"
                         "attribute vec3 tangent;\nvarying vec4 c;\n"
                         "void main() { c = in_Colour + in_Colour1 + in_Color2 + vec4(in_TextureCoord, tangent.xy);"
                         " gl_Position = vec4(in_Position, 1.0); }\n";
    const char* names[] = {"in_Position", "in_Colour", "in_Colour1", "in_TextureCoord", "in_Color2", "tangent"};
    const int id = Shader_Add(vertex, "#version 120\nvarying vec4 c;\nvoid main() { gl_FragColor = c; }\n", nullptr, 6,
                              names);
    ASSERT_GE(id, 0);
    const GLSLShader* shader = Shader_Get(id);
    ASSERT_EQ(shader->m_AttribCount, 6);
    // Usage 1 is position, 2 colour and 4 texture coordinate. Indices count up within a class in
    // the order of the names: the three colours get 0, 1 and 2, and tangent, second in the texture
    // coordinate class after in_TextureCoord, gets 1.
    const int usages[] = {1, 2, 2, 4, 2, 4}, indices[] = {0, 0, 1, 0, 2, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(shader->m_AttribUsages[i], usages[i]) << names[i];
        EXPECT_EQ(shader->m_AttribUsageIndices[i], indices[i]) << names[i];
        EXPECT_EQ(shader->m_AttribLocations[i], g_GL.glGetAttribLocation(shader->m_Program, names[i])) << names[i];
    }
}

// The colour class takes in_Colour and in_Color alone or numbered 0 to 16,
// each number written as it is (no leading zero); every other name but
// position and normal is a texture coordinate.
TEST_F(ShaderManager, ColourAttributeNamesAreTheNumberedOnesUpToSixteen) {
    // Only in_Position exists in the vertex text. The classes come from the names passed in, so
    // the others need no attribute behind them.
    const char* names[] = {"in_Colour",  "in_Color",   "in_Colour0",  "in_Colour16", "in_Color0",
                           "in_Color16", "in_Colour9", "in_Colour17", "in_Colour01", "in_Color016",
                           "in_Colours", "in_Color-1", "in_Normal",   "in_Position"};
    // Matches the names by position. in_Colour16 is still a colour (2), while in_Colour17 is past
    // the limit and in_Colour01 has a leading zero, so both become texture coordinates (4).
    const int usages[] = {2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 3, 1};
    const int count = int(std::size(names));
    const int id =
        Shader_Add(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", nullptr, count, names);
    ASSERT_GE(id, 0);
    const GLSLShader* shader = Shader_Get(id);
    ASSERT_EQ(shader->m_AttribCount, count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(shader->m_AttribUsages[i], usages[i]) << names[i];
}

TEST_F(ShaderManager, RequestsComeIntoForceOnlyAtCommit) {
    const int id = Shader_Add(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_GE(id, 0);
    // Flushes what is pending first, then requires that no user program is in force, because the
    // dirty flag below is judged against that.
    Graphics::Flush();
    ASSERT_EQ(g_ActiveUserShaderM, -1);
    // A request returning to the program in force leaves nothing to commit.
    Shader_SetM(id);
    EXPECT_TRUE(g_ShaderDirtyM);
    // The flag tells whether the request differs from the active program, not whether a request
    // was made, so going back to -1 clears it.
    Shader_SetM(-1);
    EXPECT_FALSE(g_ShaderDirtyM);
    Shader_Commit();
    EXPECT_EQ(g_ActiveUserShaderM, -1);

    Shader_SetM(id);
    // The request alone leaves the active id untouched. Commit is what switches it, and
    // g_currentNativeShaderID then holds the GL program's name and not the table id.
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    Shader_Commit();
    EXPECT_EQ(g_ActiveUserShaderM, id);
    EXPECT_EQ(g_currentNativeShaderID, int(Shader_Get(id)->m_Program));

    // An id beyond the table leaves no user program in force.
    Shader_SetM(g_ShaderCount + 5);
    Shader_Commit();
    EXPECT_EQ(g_ActiveUserShaderM, -1);
    EXPECT_FALSE(g_ShaderDirtyM);
    // The active program is global, so it is set back to none for the tests that follow.
    Shader_SetM(-1);
    Shader_Commit();
}

TEST_F(ShaderManager, ReleasedProgramsAreRebuiltAndTheUserProgramMadeCurrent) {
    const int id = Shader_Add(kVertex, "#version 120\nuniform float level;\n"
                                       "void main() { gl_FragColor = vec4(level); }\n");
    ASSERT_GE(id, 0);
    Shader_SetM(id);
    // The program has to be in force before the release, because the rebuild makes the active user
    // program current again.
    Shader_Commit();
    FreeShaderManagerResources();
    // Releasing drops the GL programs but keeps the table and its ids; -1 marks an entry with no
    // program. That is why the id from before the release still works after the rebuild.
    for (int i = 0; i < g_ShaderCount; ++i) EXPECT_EQ(g_Shaders[i]->m_Program, uint32_t(-1)) << i;
    EXPECT_EQ(g_currentNativeShaderID, 0);
    InitShaderManagerResources();
    for (int i = 0; i < g_ShaderCount; ++i) {
        EXPECT_NE(g_Shaders[i]->m_Program, uint32_t(-1)) << i;
        // A number other than -1 is not proof of a program, so GL is asked whether the name
        // exists.
        EXPECT_TRUE(g_GL.glIsProgram(g_Shaders[i]->m_Program)) << i;
    }
    EXPECT_EQ(g_currentNativeShaderID, int(Shader_Get(id)->m_Program));
    EXPECT_EQ(g_NextActiveUserShaderM, id);
    EXPECT_FALSE(g_ShaderDirtyM);
    GLint current = 0;
    g_GL.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Checks GL's own current program, as the recorded id could be right without glUseProgram
    // having been called.
    EXPECT_EQ(current, int(Shader_Get(id)->m_Program));
    // One uniform, not two: the rebuild has to fill the table anew and not add to what the first
    // link recorded.
    ASSERT_EQ(Shader_Get(id)->m_UniformCount, 1);
    EXPECT_STREQ(Shader_Get(id)->m_Uniforms[0].name, "level");
    Shader_SetM(-1);
    Shader_Commit();
}

// Two files read from the save area when there, else from the bundle, each
// after the common prelude of its stage.
TEST_F(ShaderManager, LoadReadsTheSaveAreaBeforeTheBundle) {
    kvtest::SaveAndGameFolders folders;
    ASSERT_TRUE(folders.CreateFolders("kv_shader_load"));
    // kv_Matrices and MATRIX_WORLD_VIEW_PROJECTION are not declared in this text, so it compiles
    // only with the prelude placed in front of it.
    const std::string vertex = "void main() { gl_Position = kv_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4(0.0); }\n";
    const std::string bundled = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const std::string saved = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the load reads it.
    std::ofstream(folders.game + "shade.vsh") << vertex;
    std::ofstream(folders.game + "shade.fsh") << bundled;
    // Only the fragment file exists in both places, and with different colours. The vertex file
    // has to come from the bundle while the fragment file comes from the save area, so the choice
    // is made for each file separately.
    std::ofstream(folders.save + "shade.fsh") << saved;
    const int id = Shader_Load("shade.vsh", "shade.fsh");
    ASSERT_GE(id, 0);
    // The stored text is the whole source given to the compiler, in the order preamble, common
    // part, file. The preamble leads because it has to come before any other code.
    EXPECT_EQ(std::string(Shader_Get(id)->m_VertexText), std::string(VS_Preamble_GL) + VS_Common + vertex);
    EXPECT_EQ(std::string(Shader_Get(id)->m_FragmentText), std::string(PS_Preamble_GL) + PS_Common + saved);
    // One file that cannot be found, or a null name, fails the whole load even though the other
    // file is there.
    EXPECT_EQ(Shader_Load("shade.vsh", "missing.fsh"), -1);
    EXPECT_EQ(Shader_Load(nullptr, "shade.fsh"), -1);
    folders.RemoveFolders();
}

}  // namespace
