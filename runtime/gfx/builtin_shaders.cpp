/*
 * Holds the built-in GLSL texts, compiles them into families of variations and chooses one for
 * each draw. InitVertexBuilderResources must fill the id tables before a draw can use a built-in
 * shader. StartShaderBlock then reads the vertex format and the applied render state, picks a user
 * shader or a table entry, uploads the uniforms and enables the vertex inputs. EndShaderBlock
 * follows the draw and disables the inputs recorded in g_EnabledAttribs. The bits of a variation
 * number have the same meaning when the texts are built and when a draw picks one, so both sides
 * must change together.
 */
#include "runtime/gfx/builtin_shaders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/gfx/vertex_formats.h"

// ---- Texts -------------------------------------------------------------------------

const char* const VS_Preamble_GL = "#version 120\n#define LOWPREC \n";
// The version directive has to come first in a GLSL text, so this leads every fragment shader. The
// precision words are defined as nothing, which lets the shared texts use them.
const char* const PS_Preamble_GL = "#version 120\n#define HIGHPREC \n#define LOWPREC \n";

// Shared by every built-in vertex shader. The matrix indices must follow the order of
// Graphics::m_CurrentMatrix, which SetTransformUniforms uploads as one array. Fog is left
// unclamped here: with start 100, end 300 and view depth 200 the factor is 0.5. Lighting works in
// world space with the normal negated; a point light has full strength inside its range and none
// outside. Ambient is added after the multiplication by the vertex colour, so it is not tinted by
// it, and alpha comes from the vertex alone.
const char* const VS_Common = R"(
#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
#define MIRROR_WIN32_LIGHTING_EQUATION
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif

uniform mat4 kv_Matrices[MATRICES_MAX];
uniform bool kv_LightingEnabled;
uniform bool kv_VS_FogEnabled;
uniform float kv_FogStart;
uniform float kv_RcpFogRange;

struct LightEnv {
    LOWPREC vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    LOWPREC vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    LOWPREC vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;

float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = kv_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - kv_FogStart) * kv_RcpFogRange;
#else
    return 0.0;
#endif
}

vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)
{
    float dotresult = max(0.0, dot(ws_normal, dir.xyz));
    return dotresult * diffusecol;
}

vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)
{
    vec3 diffvec = ws_pos - posrange.xyz;
    float veclen = length(diffvec);
    diffvec /= veclen;
#ifdef MIRROR_WIN32_LIGHTING_EQUATION
    float atten = veclen < posrange.w ? 1.0 : 0.0;
#else
    float atten = clamp(1.0 - veclen / posrange.w, 0.0, 1.0);
#endif
    float dotresult = max(0.0, dot(ws_normal, diffvec));
    return dotresult * atten * diffusecol;
}

vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 ws_normal = -normalize((kv_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 ws_pos = (kv_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 accumcol = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoDirLight(ws_normal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoPointLight(ws_pos, ws_normal, u_LightEnv.m_pointLights_posrange[i],
                                 u_LightEnv.m_pointLights_diffusecol[i]);
    accumcol *= vertexcolour;
    accumcol += u_LightEnv.ambientcol;
    accumcol = min(vec4(1.0), accumcol);
    accumcol.a = vertexcolour.a;
    return accumcol;
}
)";

// Both functions have empty bodies unless their define is set, so the shaders can call them
// unconditionally. The alpha test discards on equality too: a reference of 0 drops fully
// transparent pixels. Fog changes only red, green and blue, and clamps the interpolated factor
// here.
const char* const PS_Common = R"(
uniform bool kv_PS_FogEnabled;
uniform LOWPREC vec4 kv_FogColour;
uniform bool kv_AlphaTestEnabled;
uniform LOWPREC float kv_AlphaRefValue;

void DoAlphaTest(vec4 SrcColour)
{
#ifdef USE_ALPHATEST
    if (SrcColour.a <= kv_AlphaRefValue)
        discard;
#endif
}

void DoFog(inout vec4 SrcColour, float fogval)
{
#ifdef USE_FOG
    SrcColour.rgb = mix(SrcColour.rgb, kv_FogColour.rgb, clamp(fogval, 0.0, 1.0));
#endif
}
)";

// For position, colour and texture coordinate. The fog factor is computed per vertex and
// interpolated across the primitive.
const char* const SV_VertexShader = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = kv_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

// The alpha test sees texture times vertex colour and runs before fog is mixed in.
const char* const SV_PixelShader = R"(
uniform sampler2D kv_BaseTexture;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 colour = v_vColour * texture2D(kv_BaseTexture, v_vTexcoord);
    DoAlphaTest(colour);
#ifndef USE_ALPHATEST
    // Never true here (the uniform is set only for the alpha-tested
    // variations), but a possible discard keeps a CPU rasteriser off its
    // linear path, which draws a texel times a vertex colour from a
    // blue-first texture into a blue-first target as nothing.
    if (kv_AlphaTestEnabled && colour.a <= kv_AlphaRefValue)
        discard;
#endif
    DoFog(colour, v_fFog);
    gl_FragColor = colour;
}
)";

// The 36-byte layout without lights: the normal is not read.
const char* const SVN_VertexShader = SV_VertexShader;
// The text is shared, but the programs are built separately and kept in g_SVNShaders.
const char* const SVN_PixelShader = SV_PixelShader;

// Lighting is worked out per vertex and takes the place of the vertex colour in v_vColour.
const char* const SVN_Lit_VertexShader = R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = kv_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, pos, in_Normal);
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(pos);
}
)";

// The lit vertex shader writes the same varyings as the plain one, so the pixel shader needs no
// change.
const char* const SVN_Lit_PixelShader = SV_PixelShader;

// For layouts with position and colour only; no texture coordinate is passed on.
const char* const SVS_VertexShader = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = kv_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_fFog = CalcFogFactor(pos);
}
)";

// Samples no texture, so the vertex alpha alone decides the alpha test.
const char* const SVS_PixelShader = R"(
varying vec4 v_vColour;
varying float v_fFog;
void main()
{
    vec4 colour = v_vColour;
    DoAlphaTest(colour);
    DoFog(colour, v_fFog);
    gl_FragColor = colour;
}
)";

// ---- State -------------------------------------------------------------------------

int g_SVShaders[4] = {-1, -1, -1, -1};
// In each table bit 0 of the index is fog and bit 1 is alpha test; -1 means not built.
int g_SVNShaders[4] = {-1, -1, -1, -1};
int g_SVSShaders[4] = {-1, -1, -1, -1};
// Four light limits times the four fog and alpha test combinations: bits 2 and 3 of the index
// select a limit of 1, 2, 4 or 8 lights.
int g_SVNLitShaders[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The input locations enabled for the current draw, kept so that EndShaderBlock can disable
// exactly those.
int g_EnabledAttribCount = 0;
int g_EnabledAttribs[16];

namespace {

// Light-limit group and limit by the number of enabled lights of one kind (0..8).
constexpr int kLightGroup[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
// Must stay equal to 1 << kLightGroup, because GenerateShaderVariation derives the shader's array
// size that way. Five lights, for instance, use group 3 with room for 8.
constexpr int kLightLimit[9] = {1, 1, 2, 4, 4, 8, 8, 8, 8};

void EnableAttrib(int location) {
    // A negative location means the program does not have that input. The second test keeps the
    // list within its 16 entries, and nothing is enabled without being recorded.
    if (location < 0 || g_EnabledAttribCount >= 16) return;
    g_GL.glEnableVertexAttribArray(GLuint(location));
    g_EnabledAttribs[g_EnabledAttribCount++] = location;
}

}  // namespace

// ---- Building ----------------------------------------------------------------------

char* GenerateShaderVariation(int variation, const char* preamble, const char* common, const char* body, bool lit) {
    // The longest set of defines takes 62 characters, so 96 leaves room; a new define has to be
    // counted against it.
    char defines[96] = "";
    if ((variation & 1) != 0) strcat(defines, "#define USE_FOG\n");
    if ((variation & 2) != 0) strcat(defines, "#define USE_ALPHATEST\n");
    if (lit) {
        char limit[40];
        // Variation 13 is binary 1101: fog on, alpha test off and a limit of 1 << 3 = 8 lights.
        snprintf(limit, sizeof limit, "#define MAX_VS_LIGHTS %d\n", 1 << ((variation >> 2) & 3));
        strcat(defines, limit);
    }
    const size_t length = strlen(preamble) + strlen(defines) + strlen(common) + strlen(body);
    char* text = new char[length + 1];
    // The defines must precede the common text, whose #ifdef and #ifndef lines read them. The
    // caller releases the result with delete[].
    snprintf(text, length + 1, "%s%s%s%s", preamble, defines, common, body);
    return text;
}

void InitShaderVariations(int* ids, const char* vertexBody, const char* fragmentBody, bool lit) {
    // A first entry other than -1 means the table has been filled, so a repeated call does not add
    // the shaders again.
    if (ids[0] != -1) return;
    const int count = lit ? 16 : 4;
    for (int variation = 0; variation < count; ++variation) {
        char* vertex = GenerateShaderVariation(variation, VS_Preamble_GL, VS_Common, vertexBody, lit);
        // Uses the same variation number as the vertex text, so both halves agree on fog and alpha
        // test.
        char* fragment = GenerateShaderVariation(variation, PS_Preamble_GL, PS_Common, fragmentBody, lit);
        ids[variation] = Shader_Add(vertex, fragment);
        delete[] vertex;
        delete[] fragment;
    }
}

// The last argument must match the table: true writes 16 entries, false writes 4.
void InitVertexBuilderResources() {
    InitShaderVariations(g_SVShaders, SV_VertexShader, SV_PixelShader, false);
    InitShaderVariations(g_SVNShaders, SVN_VertexShader, SVN_PixelShader, false);
    InitShaderVariations(g_SVNLitShaders, SVN_Lit_VertexShader, SVN_Lit_PixelShader, true);
    InitShaderVariations(g_SVSShaders, SVS_VertexShader, SVS_PixelShader, false);
}

// Only the ids are forgotten here; with -1 back in each first entry, InitVertexBuilderResources
// builds the families again.
void DeleteVertexBuilderResources() {
    for (int* table : {g_SVShaders, g_SVNShaders, g_SVSShaders}) std::fill(table, table + 4, -1);
    std::fill(g_SVNLitShaders, g_SVNLitShaders + 16, -1);
}

// ---- Per draw ----------------------------------------------------------------------

int VertexFormatUsageBits(int vertexFormat) {
    if ((vertexFormat & kVertexFormatUserBit) != 0) {
        const VertexFormat* format = GetVertexFormat(vertexFormat);
        // An unknown user format yields no usage bits, for which StartShaderBlock finds no
        // built-in shader.
        if (format == nullptr) return 0;
        const uint32_t m = format->usageMask;
        // Packs the usages as 1 position, 2 colour, 4 texture coordinate and 8 normal. A format
        // with all but the normal gives 7.
        return ((m >> eVU_Position) & 1) | ((m >> eVU_Colour) & 1) << 1 | ((m >> eVU_TexCoord) & 1) << 2 |
               ((m >> eVU_Normal) & 1) << 3;
    }
    // Built-in layouts: 16 has position and colour, 24 adds the texture coordinate, and other
    // values count as having the normal as well.
    if (vertexFormat == 16) return 3;
    if (vertexFormat == 24) return 7;
    return 15;
}

void SetFogUniforms(GLSLShader* shader) {
    const int* loc = shader->m_BuiltinUniforms;
    const int enabled = g_AppliedRender.fogEnable != 0 ? 1 : 0;
    const float range = g_AppliedRender.fogEnd - g_AppliedRender.fogStart;
    if (loc[BU_VS_FogEnabled] != -1) g_GL.glUniform1i(loc[BU_VS_FogEnabled], enabled);
    if (loc[BU_PS_FogEnabled] != -1) g_GL.glUniform1i(loc[BU_PS_FogEnabled], enabled);
    if (loc[BU_FogStart] != -1) g_GL.glUniform1f(loc[BU_FogStart], g_AppliedRender.fogStart);
    // An empty or reversed range gets 1 instead of a division by zero or a negative factor. A
    // range of 200 gives 0.005.
    if (loc[BU_RcpFogRange] != -1) g_GL.glUniform1f(loc[BU_RcpFogRange], range > 0 ? 1.0f / range : 1.0f);
    if (loc[BU_FogColour] != -1) g_GL.glUniform4fv(loc[BU_FogColour], 1, g_AppliedRender.fogColour);
}

void SetAlphaTestUniforms(GLSLShader* shader) {
    const int* loc = shader->m_BuiltinUniforms;
    if (loc[BU_AlphaTestEnabled] != -1)
        g_GL.glUniform1i(loc[BU_AlphaTestEnabled], g_AppliedRender.alphaTestEnable != 0 ? 1 : 0);
    // The reference is kept as 0 to 255, while the shader compares alpha from 0 to 1.
    if (loc[BU_AlphaRefValue] != -1)
        g_GL.glUniform1f(loc[BU_AlphaRefValue], float(g_AppliedRender.alphaTestRef) * (1.0f / 255.0f));
}

void SetTransformUniforms(GLSLShader* shader) {
    // A program keeps its uniform values between draws, so the matrices are sent only when the set
    // has changed since this shader last received it. The shader must be bound at this point,
    // since the upload goes to the current program.
    if (shader->m_MatrixSetStamp == g_MatrixSetID) return;
    const int location = shader->m_BuiltinUniforms[BU_Matrices];
    if (location != -1) g_GL.glUniformMatrix4fv(location, eMT_MAX, GL_FALSE, Graphics::m_CurrentMatrix[0].m);
    shader->m_MatrixSetStamp = g_MatrixSetID;
}

void SetLightingUniforms(GLSLShader* shader, int lightCount) {
    // This count must equal the MAX_VS_LIGHTS the program was built with, so that every array
    // entry is written.
    const int n = lightCount < 1 ? 1 : lightCount > 8 ? 8 : lightCount;
    float dirs[8][4], dirColours[8][4], points[8][4], pointColours[8][4];
    int dirCount = 0, pointCount = 0;
    for (int slot = 0; slot < 8; ++slot) {
        // Enabled lights are packed to the front, separately for each kind: directional lights in
        // slots 0 and 5 become entries 0 and 1. Lights beyond n of a kind are left out.
        if ((g_LightFlags & (1u << slot)) == 0) continue;
        if (g_LightTypes[slot] == 0 && dirCount < n) {
            float* d = dirs[dirCount];
            d[0] = g_LightPos[slot][0], d[1] = g_LightPos[slot][1], d[2] = g_LightPos[slot][2], d[3] = g_LightRange[slot];
            memcpy(dirColours[dirCount++], g_LightColour[slot], sizeof(float) * 4);
        } else if (g_LightTypes[slot] == 1 && pointCount < n) {
            float* p = points[pointCount];
            p[0] = g_LightPos[slot][0], p[1] = g_LightPos[slot][1], p[2] = g_LightPos[slot][2], p[3] = g_LightRange[slot];
            memcpy(pointColours[pointCount++], g_LightColour[slot], sizeof(float) * 4);
        }
    }
    // The remaining entries must be filled, because the shader loops over all of them. Black makes
    // them add nothing, whatever their direction.
    const float unused[4] = {0, 1, 0, 1}, black[4] = {0, 0, 0, 0};
    for (int i = dirCount; i < n; ++i) memcpy(dirs[i], unused, sizeof unused), memcpy(dirColours[i], black, sizeof black);
    for (int i = pointCount; i < n; ++i)
        memcpy(points[i], unused, sizeof unused), memcpy(pointColours[i], black, sizeof black);
    const int* loc = shader->m_BuiltinUniforms;
    Shader_Set_Uniform_F(loc[BU_LightAmbient], 4, 1, g_LightAmbient);
    Shader_Set_Uniform_F(loc[BU_DirLightsDir], 4, n, dirs[0]);
    Shader_Set_Uniform_F(loc[BU_DirLightsColour], 4, n, dirColours[0]);
    Shader_Set_Uniform_F(loc[BU_PointLightsPosRange], 4, n, points[0]);
    Shader_Set_Uniform_F(loc[BU_PointLightsColour], 4, n, pointColours[0]);
}

GLSLShader* StartShaderBlock(int vertexFormat) {
    // Starts a new list, so the previous block must have been ended first or its inputs would stay
    // enabled.
    g_EnabledAttribCount = 0;
    const int usage = VertexFormatUsageBits(vertexFormat);
    // An active user shader takes precedence over the tables. Binding and matrix upload below
    // apply to built-in shaders only.
    GLSLShader* shader = Shader_Get(g_ActiveUserShaderM);
    bool lit = false;
    int lightCount = 0;
    if (shader == nullptr) {
        const int variation = (g_AppliedRender.fogEnable != 0 ? 1 : 0) + (g_AppliedRender.alphaTestEnable != 0 ? 2 : 0);
        int* id = nullptr;
        if (usage == 15) {
            if (g_AppliedRender.lightingEnable != 0) {
                const int used = g_MaxUsedLights < 0 ? 0 : g_MaxUsedLights > 8 ? 8 : g_MaxUsedLights;
                // With fog on, alpha test off and 3 lights used, this is entry 1 + 4 x 2 = 9,
                // built for 4 lights, the same number kLightLimit gives.
                id = &g_SVNLitShaders[variation + 4 * kLightGroup[used]];
                lit = true;
                lightCount = kLightLimit[used];
            } else {
                id = &g_SVNShaders[variation];
            }
        } else if (usage == 7) {
            id = &g_SVShaders[variation];
        } else if (usage == 3) {
            id = &g_SVSShaders[variation];
        } else {
            // Other combinations, such as position and texture coordinate without colour, have no
            // built-in shader. No input has been enabled yet, so nothing needs undoing.
            return nullptr;
        }
        shader = Shader_Get(*id);
        if (shader == nullptr) return nullptr;
        // Bound before any uniform is set, because the glUniform calls act on the bound program.
        BindShader(shader->m_Program);
        SetTransformUniforms(shader);
    }
    if (g_AppliedRender.fogEnable != 0) SetFogUniforms(shader);
    // Skipped while the test is off, so a built-in variation without it keeps kv_AlphaTestEnabled
    // at its initial false.
    if (g_AppliedRender.alphaTestEnable != 0) SetAlphaTestUniforms(shader);
    if (lit) SetLightingUniforms(shader, lightCount);
    const VertexFormat* format =
        (vertexFormat & kVertexFormatUserBit) != 0 ? GetVertexFormat(vertexFormat) : nullptr;
    // For a user format the shader's inputs are matched by usage and usage index, so several
    // elements of the same usage can be told apart. Inputs the format does not supply stay
    // disabled.
    if (format != nullptr && shader->m_AttribCount > 0 && shader->m_AttribLocations != nullptr) {
        for (int a = 0; a < shader->m_AttribCount; ++a)
            if (FindNativeElement(format, shader->m_AttribUsages[a], shader->m_AttribUsageIndices[a]) >= 0)
                EnableAttrib(shader->m_AttribLocations[a]);
        return shader;
    }
    // Otherwise the four standard inputs are enabled from the usage bits; EnableAttrib skips those
    // the program lacks.
    if ((usage & 1) != 0) EnableAttrib(shader->m_PositionLoc);
    if ((usage & 8) != 0) EnableAttrib(shader->m_NormalLoc);
    if ((usage & 2) != 0) EnableAttrib(shader->m_ColourLoc);
    if ((usage & 4) != 0) EnableAttrib(shader->m_TexCoordLoc);
    return shader;
}

// Call after the draw has been issued. Clearing the count makes a second call harmless.
void EndShaderBlock() {
    for (int i = 0; i < g_EnabledAttribCount; ++i) g_GL.glDisableVertexAttribArray(GLuint(g_EnabledAttribs[i]));
    g_EnabledAttribCount = 0;
}
