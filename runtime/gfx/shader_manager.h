#pragma once
// The shader manager: every GLSL program of the back end (the built-in
// variations and the user shaders) is compiled, linked and looked up here
// and named by its native id, an index into g_Shaders that is never reused.
// Locations of the attributes, built-in uniforms, samplers and user uniforms
// are read once at link time. A user program change is only requested
// (Shader_SetM) and comes into force at the next batch flush (Shader_Commit).
// Main thread only.
#include <cstdint>

struct Texture;

// Built-in uniforms, in the order of GLSLShader::m_BuiltinUniforms.
enum eBuiltinUniform {
    BU_Matrices,
    BU_BaseTexture,
    BU_LightingEnabled,
    BU_VS_FogEnabled,
    BU_FogStart,
    BU_RcpFogRange,
    BU_PS_FogEnabled,
    BU_FogColour,
    BU_AlphaTestEnabled,
    BU_AlphaRefValue,
    BU_LightAmbient,
    BU_DirLightsDir,
    BU_DirLightsColour,
    BU_PointLightsPosRange,
    BU_PointLightsColour,
    BU_Count
};
extern const char* const g_BuiltinUniformNames[BU_Count];

struct ShaderSampler {
    char* name = nullptr;  // owned
    int location = -1;
    int stage = 0;
};

struct ShaderUniform {
    char* name = nullptr;  // owned; an array under its first element's name
    int location = -1;
    uint32_t type = 0x8B52;  // GL_FLOAT_VEC4
    int columns = 4, rows = 1, components = 4;
    int arraySize = 1;
};

struct GLSLShader {
    uint32_t m_VertexShader = 0;    // 0 failed, -1 released
    uint32_t m_FragmentShader = 0;
    uint32_t m_Program = 0;         // 0 not created, -1 released
    char* m_VertexText = nullptr;   // owned
    char* m_FragmentText = nullptr; // owned
    ShaderSampler* m_Samplers = nullptr;  // owned, indexed by stage
    int m_SamplerCount = 0;
    int m_PositionLoc = -1, m_NormalLoc = -1, m_TexCoordLoc = -1, m_ColourLoc = -1;
    int* m_AttribLocations = nullptr;     // owned, pre-parsed list
    int m_AttribCount = 0;
    int* m_AttribUsages = nullptr;        // 1 position, 2 colour, 3 normal, 4 texture
    int* m_AttribUsageIndices = nullptr;
    int m_BuiltinUniforms[BU_Count];
    ShaderUniform* m_Uniforms = nullptr;  // owned
    int m_UniformCount = 0;
    int m_MatrixSetStamp = -1;            // g_MatrixSetID at the last matrix upload

    GLSLShader();
    ~GLSLShader();
    GLSLShader(const GLSLShader&) = delete;
    GLSLShader& operator=(const GLSLShader&) = delete;
};

extern GLSLShader** g_Shaders;
extern int g_ShaderCount;
extern int g_currentNativeShaderID;   // GL program last made current; -1 unknown, 0 none
extern int g_ActiveUserShaderM;       // native id of the user program in force, -1 none
extern int g_NextActiveUserShaderM;   // requested for the next batch
extern bool g_ShaderDirtyM;

int GetColumnsFromType(uint32_t glType);
int GetRowsFromType(uint32_t glType);

// Builds and appends a program; -1 (table unchanged) when it could not be
// built. `error` (optional) receives an owned copy (delete[]) of the log or
// of the fixed failure text; `attribNames` is the optional pre-parsed list.
int Shader_Add(const char* vertexText, const char* fragmentText, char** error = nullptr, int attribCount = 0,
               const char* const* attribNames = nullptr);
GLSLShader* Shader_Setup(const char* vertexText, const char* fragmentText, char** error, int attribCount,
                         const char* const* attribNames);
bool Shader_Build(GLSLShader* shader, char** error, int attribCount, const char* const* attribNames);
uint32_t LoadShader(uint32_t stageKind, const char* text, char** error);
void InitialiseUniforms(GLSLShader* shader);
void InitialisePreParsedAttribs(GLSLShader* shader, int count, const char* const* names);
GLSLShader* Shader_Get(int id);
// Two files (save area first, then the bundle) with the common preludes.
int Shader_Load(const char* vertexPath, const char* fragmentPath);
// Owned bytes (delete[]) of a file from the save area, else the bundle.
uint8_t* LoadFile(const char* path, int* size);

void BindShader(uint32_t program);
void Shader_SetM(int id);
void Shader_Commit();

void Shader_Set_Uniform_F(int location, int components, int count, const float* values);
void Shader_Set_Uniform_I(int location, int components, int count, const int* values);
void Shader_Set_Uniform_Matrix(int location, int size, int count, const float* values);
void Shader_Set_Texture(int stage, Texture* texture);

void InitShaderManagerResources();
void FreeShaderManagerResources();
void DeleteShaderManagerResources();
void Shader_Reload_All();
void Shader_Flush_All();
void Shader_Reload(int id);
