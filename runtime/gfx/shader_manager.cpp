/*
 * Compiles, links and keeps shader programs, and decides which one is in use. Each GLSLShader
 * keeps copies of its source text, so its GL objects can be released and built again under the
 * same id, which is its index in g_Shaders. Building runs from LoadShader through linking to
 * InitialiseUniforms, which fills the uniform and sampler tables. Choosing a program takes two
 * steps: Shader_SetM records a request and Shader_Commit binds it. Direct program changes here
 * also update g_currentNativeShaderID, because BindShader skips a bind when that id already
 * matches.
 */
#include "runtime/gfx/shader_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/io/file_layer.h"

// ---- State -------------------------------------------------------------------------

const char* const g_BuiltinUniformNames[BU_Count] = {
    "kv_Matrices",        "kv_BaseTexture",    "kv_LightingEnabled",
    "kv_VS_FogEnabled",   "kv_FogStart",       "kv_RcpFogRange",
    "kv_PS_FogEnabled",   "kv_FogColour",      "kv_AlphaTestEnabled",
    "kv_AlphaRefValue",   "u_LightEnv.ambientcol", "u_LightEnv.m_dirLights_dir",
    "u_LightEnv.m_dirLights_diffusecol", "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol",
};

GLSLShader** g_Shaders = nullptr;
int g_ShaderCount = 0;
int g_currentNativeShaderID = -1;
int g_ActiveUserShaderM = -1;
int g_NextActiveUserShaderM = -1;
bool g_ShaderDirtyM = false;

namespace {

// Marks objects that were deleted and may be built again. It differs from 0, which GL returns when
// creation fails; neither value is passed to a delete call.
constexpr uint32_t kReleased = uint32_t(-1);

// The copy includes the terminator and is owned by the caller, who frees it with delete[].
char* CopyText(const char* text) {
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

// Stores an owned copy of `text` for the caller, when asked and when there is one.
void SetupErrorString(char** error, const char* text) {
    if (error == nullptr || text == nullptr) return;
    dbg_csol->Output("Copying error %s\n", text);
    *error = CopyText(text);
}

// The info log of a shader or program: its reported length, or 1024 bytes
// when that is 1 or less. `tags` (optional): the error checks after the
// length query, after the read at the reported length and after the read of
// 1024 bytes.
template <typename GetIv, typename GetLog>
char* InfoLog(GLuint object, GetIv getIv, GetLog getLog, const char* const* tags = nullptr) {
    // OpenGL's reported length counts the terminator, so 1 or less means an empty or unreported
    // log.
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (tags != nullptr) GLErrorCheck(tags[0]);
    const bool reported = length > 1;
    if (!reported) length = 1024;
    // The extra byte leaves room for the terminator written below, even if `written` equals
    // `length`.
    char* log = new char[size_t(length) + 1];
    GLsizei written = 0;
    getLog(object, length, &written, log);
    // A reported length of 80 uses tags[1]; a length of 0 reads 1024 bytes and uses tags[2].
    if (tags != nullptr) GLErrorCheck(tags[reported ? 1 : 2]);
    // A written count outside the buffer gives an empty string instead of an out-of-range write.
    // The caller frees the log with delete[].
    log[written >= 0 && written <= length ? written : 0] = '\0';
    return log;
}

// Names are freed before the arrays that hold them. Pointers and counts are then zeroed, so the
// function can run again on the same record, as it does when a program is rebuilt and later
// destroyed.
void FreeTables(GLSLShader* shader) {
    for (int i = 0; i < shader->m_SamplerCount; ++i) delete[] shader->m_Samplers[i].name;
    delete[] shader->m_Samplers;
    shader->m_Samplers = nullptr;
    shader->m_SamplerCount = 0;
    for (int i = 0; i < shader->m_UniformCount; ++i) delete[] shader->m_Uniforms[i].name;
    delete[] shader->m_Uniforms;
    shader->m_Uniforms = nullptr;
    shader->m_UniformCount = 0;
}

// Deletes the program and both shader objects (each unless released) and marks them released.
void ReleaseObjects(GLSLShader* shader) {
    // With no GL functions loaded the ids stay as they are, and the record is not marked for
    // rebuilding.
    if (g_GL.glDeleteProgram == nullptr) return;
    if (shader->m_Program != kReleased && shader->m_Program != 0) g_GL.glDeleteProgram(shader->m_Program);
    if (shader->m_VertexShader != kReleased && shader->m_VertexShader != 0) g_GL.glDeleteShader(shader->m_VertexShader);
    if (shader->m_FragmentShader != kReleased && shader->m_FragmentShader != 0)
        g_GL.glDeleteShader(shader->m_FragmentShader);
    shader->m_Program = shader->m_VertexShader = shader->m_FragmentShader = kReleased;
}

// The table holds pointers, so growing it may move the table but not the records; a GLSLShader
// pointer from Shader_Get stays valid across an add.
void Append(GLSLShader* shader) {
    GLSLShader** grown = static_cast<GLSLShader**>(
        KV_REALLOC(g_Shaders, sizeof(GLSLShader*) * size_t(g_ShaderCount + 1)));
    g_Shaders = grown;
    g_Shaders[g_ShaderCount++] = shader;
}

// Accepts either spelling, bare or with a number from 0 to 16. "in_Colour3" and "in_Color16"
// match; "in_Colour17" and "in_Colour07" don't.
bool IsColourName(const char* name) {
    for (const char* base : {"in_Colour", "in_Color"}) {
        const size_t length = strlen(base);
        if (strncmp(name, base, length) != 0) continue;
        const char* rest = name + length;
        if (*rest == '\0') return true;
        // "0" to "16", as written.
        if (rest[0] >= '0' && rest[0] <= '9' && rest[1] == '\0') return true;
        if (rest[0] == '1' && rest[1] >= '0' && rest[1] <= '6' && rest[2] == '\0') return true;
    }
    return false;
}

// After a rebuild: the user program in force made current again, or forgotten.
void RestoreUserShader(bool touchRequest) {
    // With touchRequest the pending request is replaced by the program in force, so the next
    // Shader_Commit has nothing to do. Without it a request made earlier is still waiting for that
    // commit.
    GLSLShader* active = Shader_Get(g_ActiveUserShaderM);
    if (active == nullptr) {
        g_ActiveUserShaderM = -1;
        if (touchRequest && g_NextActiveUserShaderM != -1) {
            g_NextActiveUserShaderM = -1;
            g_ShaderDirtyM = false;
        }
        return;
    }
    // Needed after a rebuild, because InitialiseUniforms leaves no program in use and the rebuilt
    // program may have a new GL name.
    BindShader(active->m_Program);
    if (touchRequest) {
        g_NextActiveUserShaderM = g_ActiveUserShaderM;
        g_ShaderDirtyM = false;
    }
}

// Live programs are skipped. A record whose source fails to compile keeps the released mark, so
// the next call tries it again.
void RebuildReleased() {
    for (int i = 0; i < g_ShaderCount; ++i)
        if (g_Shaders[i] != nullptr && g_Shaders[i]->m_Program == kReleased) Shader_Build(g_Shaders[i], nullptr, 0, nullptr);
}

}  // namespace

// ---- Records -----------------------------------------------------------------------

GLSLShader::GLSLShader() {
    // OpenGL uses -1 for a uniform that does not exist, whereas 0 is a valid location.
    for (int& location : m_BuiltinUniforms) location = -1;
}

GLSLShader::~GLSLShader() {
    ReleaseObjects(this);
    delete[] m_VertexText;
    delete[] m_FragmentText;
    FreeTables(this);
    delete[] m_AttribLocations;
    delete[] m_AttribUsages;
    delete[] m_AttribUsageIndices;
}

// Multiplied by GetRowsFromType to give the component count: GL_FLOAT_VEC3 is 3 x 1 = 3 and
// GL_FLOAT_MAT3 is 3 x 3 = 9. Four-wide types such as GL_FLOAT_VEC4 and GL_FLOAT_MAT4 take the
// default.
int GetColumnsFromType(uint32_t glType) {
    switch (glType) {
    case GL_INT: case GL_FLOAT: case GL_BOOL: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_FLOAT_MAT3: return 3;
    default: return 4;
    }
}

int GetRowsFromType(uint32_t glType) {
    switch (glType) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    default: return 1;
    }
}

// ---- Building ----------------------------------------------------------------------

uint32_t LoadShader(uint32_t stageKind, const char* text, char** error) {
    const GLuint object = g_GL.glCreateShader(stageKind);
    GLErrorCheck("LoadShader #1");
    if (object == 0) {
        SetupErrorString(error, "Could not create GL shader object\n");
        return 0;
    }
    // A null length array makes OpenGL read up to the terminator, so `text` must be
    // zero-terminated.
    g_GL.glShaderSource(object, 1, &text, nullptr);
    GLErrorCheck("LoadShader #2");
    g_GL.glCompileShader(object);
    GLErrorCheck("LoadShader #3");
    GLint compiled = 0;
    g_GL.glGetShaderiv(object, GL_COMPILE_STATUS, &compiled);
    GLErrorCheck("LoadShader #4");
    if (compiled) return object;
    static const char* const kLogTags[3] = {"LoadShader #5", "LoadShader #6", "LoadShader #7"};
    char* log = InfoLog(object, g_GL.glGetShaderiv, g_GL.glGetShaderInfoLog, kLogTags);
    dbg_csol->Output("Error compiling shader:\n%s\n", log);
    dbg_csol->Output("\n%s\n", text);
    SetupErrorString(error, log);
    delete[] log;
    g_GL.glDeleteShader(object);
    GLErrorCheck("LoadShader #8");
    return 0;
}

// Reads the active uniforms three times: to count them, to fill the sampler table, and to fill the
// table of other uniforms. Cube samplers go into neither. It needs a linked program.
void InitialiseUniforms(GLSLShader* shader) {
    // glUniform1i writes to the program in use, so the sampler stages below can be set only after
    // this bind.
    BindShader(shader->m_Program);
    GLint active = 0;
    g_GL.glGetProgramiv(shader->m_Program, GL_ACTIVE_UNIFORMS, &active);
    char name[128];
    struct Info {
        GLint size;
        GLenum type;
    };
    // Besides returning size and type, each call overwrites `name`, which the loops read straight
    // afterwards.
    auto read = [&](GLint index) {
        Info info{0, 0};
        GLsizei length = 0;
        name[0] = '\0';
        g_GL.glGetActiveUniform(shader->m_Program, GLuint(index), sizeof name, &length, &info.size, &info.type, name);
        return info;
    };
    int samplers = 0, uniforms = 0;
    bool hasBase = false;
    for (GLint i = 0; i < active; ++i) {
        const Info info = read(i);
        if (info.type == GL_SAMPLER_2D) {
            ++samplers;
            if (strcmp(name, "kv_BaseTexture") == 0) hasBase = true;
        } else if (info.type != GL_SAMPLER_CUBE) {
            ++uniforms;
        }
    }
    // A rebuild comes here with tables from the earlier program; they are freed before new ones
    // are allocated.
    FreeTables(shader);
    shader->m_Samplers = new ShaderSampler[size_t(samplers)];
    // Stage 0 is kept for kv_BaseTexture when the program has it. Samplers listed as s_a,
    // kv_BaseTexture, s_b get stages 1, 0 and 2; without the base texture, numbering starts at 0.
    // The stages run without gaps, so the stage also serves as the table index.
    int nextStage = hasBase ? 1 : 0;
    for (GLint i = 0; i < active; ++i) {
        if (read(i).type != GL_SAMPLER_2D) continue;
        const int stage = strcmp(name, "kv_BaseTexture") == 0 ? 0 : nextStage++;
        ShaderSampler& entry = shader->m_Samplers[stage];
        entry.name = CopyText(name);
        entry.location = g_GL.glGetUniformLocation(shader->m_Program, name);
        entry.stage = stage;
        g_GL.glUniform1i(entry.location, stage);
    }
    shader->m_SamplerCount = samplers;
    shader->m_Uniforms = new ShaderUniform[size_t(uniforms)];
    int next = 0;
    for (GLint i = 0; i < active; ++i) {
        const Info info = read(i);
        if (info.type == GL_SAMPLER_2D || info.type == GL_SAMPLER_CUBE) continue;
        ShaderUniform& entry = shader->m_Uniforms[next++];
        entry.name = CopyText(name);
        entry.location = g_GL.glGetUniformLocation(shader->m_Program, name);
        entry.type = info.type;
        entry.columns = GetColumnsFromType(info.type);
        entry.rows = GetRowsFromType(info.type);
        entry.components = entry.columns * entry.rows;
        entry.arraySize = info.size;
    }
    shader->m_UniformCount = uniforms;
    // Leaves no program in use, so a caller that wants this one active has to bind it again.
    if (g_currentNativeShaderID > 0) {
        g_GL.glUseProgram(0);
        g_currentNativeShaderID = 0;
    }
}

// Classifies vertex inputs by name: 1 for position, 2 for colour, 3 for normal, 4 for the rest. An
// empty list leaves the existing arrays alone.
void InitialisePreParsedAttribs(GLSLShader* shader, int count, const char* const* names) {
    if (count <= 0 || names == nullptr) return;
    delete[] shader->m_AttribLocations;
    delete[] shader->m_AttribUsages;
    delete[] shader->m_AttribUsageIndices;
    shader->m_AttribLocations = new int[size_t(count)];
    shader->m_AttribUsages = new int[size_t(count)];
    shader->m_AttribUsageIndices = new int[size_t(count)];
    shader->m_AttribCount = count;
    // Indexed directly by usage 1 to 4, so slot 0 stays unused.
    int counters[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        shader->m_AttribLocations[i] = g_GL.glGetAttribLocation(shader->m_Program, name);
        int usage = 4;
        if (strcmp(name, "in_Position") == 0) usage = 1;
        else if (IsColourName(name)) usage = 2;
        else if (strcmp(name, "in_Normal") == 0) usage = 3;
        shader->m_AttribUsages[i] = usage;
        // Numbers inputs of the same usage in list order, not by the digit in the name.
        // in_Position, in_TextureCoord, in_Colour, in_Colour1 get usages 1, 4, 2, 2 and indices 0,
        // 0, 0, 1.
        shader->m_AttribUsageIndices[i] = counters[usage]++;
    }
}

// Builds from the text stored in the record and stops at the first failure, so `error` is set at
// most once. Objects made before a failure stay in the record; Shader_Setup relies on the
// destructor to release them.
bool Shader_Build(GLSLShader* shader, char** error, int attribCount, const char* const* attribNames) {
    shader->m_VertexShader = LoadShader(GL_VERTEX_SHADER, shader->m_VertexText, error);
    if (shader->m_VertexShader == 0) return false;
    shader->m_FragmentShader = LoadShader(GL_FRAGMENT_SHADER, shader->m_FragmentText, error);
    if (shader->m_FragmentShader == 0) return false;
    shader->m_Program = g_GL.glCreateProgram();
    GLErrorCheck("Shader_Build #1");
    if (shader->m_Program == 0) {
        SetupErrorString(error, "Could not create GL program object\n");
        return false;
    }
    g_GL.glAttachShader(shader->m_Program, shader->m_VertexShader);
    GLErrorCheck("Shader_Build #2");
    g_GL.glAttachShader(shader->m_Program, shader->m_FragmentShader);
    GLErrorCheck("Shader_Build #3");
    g_GL.glLinkProgram(shader->m_Program);
    GLErrorCheck("Shader_Build #4");
    GLint linked = 0;
    g_GL.glGetProgramiv(shader->m_Program, GL_LINK_STATUS, &linked);
    GLErrorCheck("Shader_Build #5");
    if (!linked) {
        char* log = InfoLog(shader->m_Program, g_GL.glGetProgramiv, g_GL.glGetProgramInfoLog);
        dbg_csol->Output("Error linking program:\n%s\n", log);
        SetupErrorString(error, log);
        delete[] log;
        return false;
    }
    // Locations are assigned by the link, so they are looked up again on each build and can't be
    // carried over from an earlier program.
    const GLuint program = shader->m_Program;
    shader->m_PositionLoc = g_GL.glGetAttribLocation(program, "in_Position");
    shader->m_NormalLoc = g_GL.glGetAttribLocation(program, "in_Normal");
    shader->m_TexCoordLoc = g_GL.glGetAttribLocation(program, "in_TextureCoord");
    shader->m_ColourLoc = g_GL.glGetAttribLocation(program, "in_Colour");
    GLErrorCheck("Shader_Build #6");
    for (int i = 0; i < BU_Count; ++i)
        shader->m_BuiltinUniforms[i] = g_GL.glGetUniformLocation(program, g_BuiltinUniformNames[i]);
    GLErrorCheck("Shader_Build #7");
    InitialiseUniforms(shader);
    // Rebuilds pass a count of 0 and so skip this step.
    if (attribCount > 0) InitialisePreParsedAttribs(shader, attribCount, attribNames);
    shader->m_MatrixSetStamp = -1;
    return true;
}

// The new record belongs to the caller and is not yet in the table. Missing or empty text gives
// null without setting `error`.
GLSLShader* Shader_Setup(const char* vertexText, const char* fragmentText, char** error, int attribCount,
                         const char* const* attribNames) {
    if (vertexText == nullptr || fragmentText == nullptr || *vertexText == '\0' || *fragmentText == '\0')
        return nullptr;
    GLSLShader* shader = new GLSLShader;
    // Copies let the caller free its strings and give later rebuilds something to compile.
    shader->m_VertexText = CopyText(vertexText);
    shader->m_FragmentText = CopyText(fragmentText);
    if (!Shader_Build(shader, error, attribCount, attribNames)) {
        // The destructor also deletes any GL objects the failed build had already created.
        delete shader;
        return nullptr;
    }
    return shader;
}

// The id is the table index, so the third shader added gets id 2. A failed build adds nothing and
// returns -1.
int Shader_Add(const char* vertexText, const char* fragmentText, char** error, int attribCount,
               const char* const* attribNames) {
    GLSLShader* shader = Shader_Setup(vertexText, fragmentText, error, attribCount, attribNames);
    if (shader == nullptr) return -1;
    Append(shader);
    return g_ShaderCount - 1;
}

// Callers use the null result to recognise -1, the id for no user shader.
GLSLShader* Shader_Get(int id) { return id >= 0 && id < g_ShaderCount ? g_Shaders[id] : nullptr; }

// Returns a new[] copy with one zero byte added, so the contents can be read as text. A 10-byte
// file gives 11 bytes and a reported size of 10; on failure the size is 0.
uint8_t* LoadFile(const char* path, int* size) {
    if (size != nullptr) *size = 0;
    char resolved[1024];
    if (path == nullptr || !LoadSave::ResolveForRead(path, resolved, sizeof resolved)) return nullptr;
    size_t length = 0;
    char* bytes = LoadSave::_ReadFile(resolved, &length);
    if (bytes == nullptr) return nullptr;
    uint8_t* copy = new uint8_t[length + 1];
    memcpy(copy, bytes, length);
    copy[length] = 0;
    // The file layer's buffer is released with KV_FREE, while the copy needs delete[].
    KV_FREE(bytes);
    if (size != nullptr) *size = int(length);
    return copy;
}

int Shader_Load(const char* vertexPath, const char* fragmentPath) {
    if (vertexPath == nullptr || fragmentPath == nullptr) return -1;
    uint8_t* vertex = LoadFile(vertexPath, nullptr);
    uint8_t* fragment = LoadFile(fragmentPath, nullptr);
    int id = -1;
    // Both files must load. The preamble and common code go in front of each text, and the
    // terminator added by LoadFile ends the append.
    if (vertex != nullptr && fragment != nullptr) {
        const std::string vertexText = std::string(VS_Preamble_GL) + VS_Common + reinterpret_cast<char*>(vertex);
        const std::string fragmentText =
            std::string(PS_Preamble_GL) + PS_Common + reinterpret_cast<char*>(fragment);
        id = Shader_Add(vertexText.c_str(), fragmentText.c_str());
    }
    // Reached on failure too; deleting a null pointer does nothing.
    delete[] vertex;
    delete[] fragment;
    return id;
}

// ---- Program state -----------------------------------------------------------------

void BindShader(uint32_t program) {
    if (int(program) == g_currentNativeShaderID) return;
    g_GL.glUseProgram(program);
    g_currentNativeShaderID = int(program);
}

// Only records the request. With program 3 in force, asking for 5 sets the dirty flag, and asking
// for 3 again before a commit clears it, so nothing is rebound.
void Shader_SetM(int id) {
    if (id == g_NextActiveUserShaderM) return;
    g_NextActiveUserShaderM = id;
    g_ShaderDirtyM = id != g_ActiveUserShaderM;
}

void Shader_Commit() {
    if (!g_ShaderDirtyM) return;
    GLSLShader* shader = Shader_Get(g_NextActiveUserShaderM);
    if (shader != nullptr) {
        g_ActiveUserShaderM = g_NextActiveUserShaderM;
        BindShader(shader->m_Program);
    } else {
        // An id with no record means no user shader is in force; no GL program is changed here.
        g_ActiveUserShaderM = -1;
    }
    g_ShaderDirtyM = false;
}

// ---- Uniform writers ---------------------------------------------------------------

void Shader_Set_Uniform_F(int location, int components, int count, const float* values) {
    if (location == -1 || values == nullptr) return;
    switch (components) {
    case 1: g_GL.glUniform1fv(location, count, values); break;
    case 2: g_GL.glUniform2fv(location, count, values); break;
    case 3: g_GL.glUniform3fv(location, count, values); break;
    case 4: g_GL.glUniform4fv(location, count, values); break;
    default: break;
    }
}

void Shader_Set_Uniform_I(int location, int components, int count, const int* values) {
    if (location == -1 || values == nullptr) return;
    // Batched vertices must be drawn with the old value. The flush follows the guards, so a
    // uniform the program lacks does not break up the batch.
    Graphics::Flush();
    switch (components) {
    case 1: g_GL.glUniform1iv(location, count, values); break;
    case 2: g_GL.glUniform2iv(location, count, values); break;
    case 3: g_GL.glUniform3iv(location, count, values); break;
    case 4: g_GL.glUniform4iv(location, count, values); break;
    default: break;
    }
}

void Shader_Set_Uniform_Matrix(int location, int size, int count, const float* values) {
    if (location == -1 || values == nullptr) return;
    Graphics::Flush();
    // GL_FALSE means the values are taken as column-major. Size 3 with a count of 2 reads 18
    // floats.
    switch (size) {
    case 2: g_GL.glUniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: g_GL.glUniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: g_GL.glUniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
    }
}

void Shader_Set_Texture(int stage, Texture* texture) {
    // A texture already on the stage returns early, which avoids a needless flush.
    if (stage < 0 || stage >= kTextureStages || _pLastTexture[stage] == texture) return;
    Graphics::Flush();
    Graphics::SetTexture(stage, texture);
}

// ---- Lifecycle ---------------------------------------------------------------------

void InitShaderManagerResources() {
    RebuildReleased();
    RestoreUserShader(true);
}

void Shader_Flush_All() {
    // OpenGL puts off deleting a program while it is in use, so it is unbound first. Resetting the
    // id also stops BindShader from skipping a rebuilt program that receives the same GL name.
    if (g_currentNativeShaderID > 0 && g_GL.glUseProgram != nullptr) {
        g_GL.glUseProgram(0);
        g_currentNativeShaderID = 0;
    }
    for (int i = 0; i < g_ShaderCount; ++i)
        if (g_Shaders[i] != nullptr) ReleaseObjects(g_Shaders[i]);
}

void FreeShaderManagerResources() {
    GLErrorCheck("FreeShaderManagerResources 1");
    Shader_Flush_All();
    GLErrorCheck("FreeShaderManagerResources 2");
}

// Frees the records themselves, source text included, so their ids can't be rebuilt afterwards,
// unlike after Shader_Flush_All.
void DeleteShaderManagerResources() {
    for (int i = 0; i < g_ShaderCount; ++i) delete g_Shaders[i];
    KV_FREE(g_Shaders);
    g_Shaders = nullptr;
    g_ShaderCount = 0;
}

// Unlike InitShaderManagerResources, this keeps a request that has not been committed.
void Shader_Reload_All() {
    RebuildReleased();
    RestoreUserShader(false);
}

// Compiles the stored text again under the same id; the shader files are not read. An unknown id
// is ignored, and failures show only on the console.
void Shader_Reload(int id) {
    GLSLShader* shader = Shader_Get(id);
    if (shader != nullptr) Shader_Build(shader, nullptr, 0, nullptr);
}
