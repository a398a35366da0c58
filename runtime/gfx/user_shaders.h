#pragma once
// The game's own shaders: the SHDR chunk read into a table of Shader records
// whose GLSL programs the shader manager builds; the requested shader and the
// shader in force; the "kv_" uniforms filled when a shader comes into force;
// the uniform writers; and the shader built-ins. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kShaderRefTag = 0x1000008;

struct Shader {
    int32_t id = 0;
    const char* name = nullptr;  // texts point into the game data image
    int32_t kind = 0;            // bit 31 cleared
    const char* texts[8] = {};   // the third GLSL vertex, the fourth GLSL fragment
    const uint8_t* blobs[4] = {};
    int32_t blobSizes[4] = {};
    char* error = nullptr;  // owned (delete[]); null: compiled
    int32_t attributeCount = 0;
    const char** attributeNames = nullptr;  // owned array
    int32_t nativeId = -1;
    int32_t baseTextureStage = 0;
    int32_t handles[13] = {};

    ~Shader();
};

// Built-in uniform handles of a Shader, in the order of the record's list.
enum eShaderHandle {
    SH_Matrices,
    SH_LightsDirection,
    SH_LightsPosRange,
    SH_LightsColour,
    SH_AmbientColour,
    SH_LightingEnabled,
    SH_VSFogEnabled,
    SH_PSFogEnabled,
    SH_FogStart,
    SH_RcpFogRange,
    SH_FogColour,
    SH_AlphaTestEnabled,
    SH_AlphaRefValue,
    SH_Count
};

extern Shader** g_ShaderArray;
extern int g_ShaderTotal;
extern Shader* g_NextActiveUserShader;
extern Shader* g_ActiveUserShader;
extern bool g_ShaderDirty;

// Reads the SHDR chunk body (`chunk`, `length` bytes) of the image at
// `base` (`imageLength` bytes; record offsets count from `base`) into
// records, every offset, count and text checked against the image. False,
// with nothing in `out`, when the chunk does not fit.
bool Shader_Parse(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                  std::vector<Shader*>* out);
// The chunk reader: parses, replaces the table and builds every program.
// False (the table unchanged) when the chunk does not fit the image.
bool Shader_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength);
bool Shader_Setup(Shader* shader);
bool Shader_Load(Shader* shader);
void Shader_FreeAll();

Shader* GetShader(int index);
bool ShaderExists(int index);
int Shader_Find(const char* name);
void Shader_List(std::vector<int>& out);
const char* Shader_Name(int index);
void AddShader(const char* name, int kind, const char* const texts[8], const uint8_t* const blobs[4],
               const int blobSizes[4], int attributeCount, const char* const* attributeNames, int index);
int Shader_Get_Uniform_Handle(const Shader* shader, const char* name);
int Shader_Get_Sampler_Index(const Shader* shader, const char* name);

void Shader_Set(Shader* shader);
void FlushShader();
void SetShader(Shader* shader);
void SetShaderUniforms_Lighting();
void SetShaderUniforms_Matrices();
void SetShaderUniforms_Fog();
void SetShaderUniforms_AlphaTest();

// Writers for the shader in force (handle: index in its uniform table);
// true when they wrote.
bool Shader_Set_Uniform_I(int handle, int count, double a, double b, double c, double d);
bool Shader_Set_Uniform_B(int handle, int count, double a, double b, double c, double d);
bool Shader_Set_Uniform_F(int handle, int count, double a, double b, double c, double d);
bool Shader_Set_Uniform_IA(int handle, int count, const int* values);
bool Shader_Set_Uniform_FA(int handle, int count, const float* values);
bool Shader_Set_Uniform_Matrix_N(int handle, int matrices, const float* values);

struct RValue;
void VXKVL_shader_set(int index);
void VXKVL_shader_reset();
int VXKVL_shader_current();
void VXKVL_shader_set_uniform_i(int argc, RValue* args);
void VXKVL_shader_set_uniform_f(int argc, RValue* args);

// shader_set .. texture_get_texel_height.
void InitShaderFunctions();
// Unregistered bodies: -1; -1 and the error "Function not supported on this
// platform".
class CInstance;
void F_Dummy_Shader_Func(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Function_Not_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
