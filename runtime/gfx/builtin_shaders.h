#pragma once
// The runtime's own GLSL 1.20 programs: four families (SV colour x texture,
// SVN the same as SV for the 36-byte layout, SVN_Lit lit by the fixed
// lights, SVS colour only), each built in every combination of fog and alpha
// test (and, lit, of the light limits 1, 2, 4, 8) when the context is made,
// and the per-draw choice of one.
// Main thread only.

struct GLSLShader;

extern const char* const VS_Preamble_GL;
extern const char* const PS_Preamble_GL;
extern const char* const VS_Common;
extern const char* const PS_Common;
extern const char* const SV_VertexShader;
extern const char* const SV_PixelShader;
extern const char* const SVN_VertexShader;
extern const char* const SVN_PixelShader;
extern const char* const SVN_Lit_VertexShader;
extern const char* const SVN_Lit_PixelShader;
extern const char* const SVS_VertexShader;
extern const char* const SVS_PixelShader;

// Native shader ids of the variations (-1: not built). Index bit 0 fog,
// bit 1 alpha test; lit bits 2-3 the light limit 1 << value.
extern int g_SVShaders[4];
extern int g_SVNShaders[4];
extern int g_SVSShaders[4];
extern int g_SVNLitShaders[16];

// Enabled attribute arrays of the current draw.
extern int g_EnabledAttribCount;
extern int g_EnabledAttribs[16];

// The variation's text (caller frees with delete[]).
char* GenerateShaderVariation(int variation, const char* preamble, const char* common, const char* body, bool lit);
void InitShaderVariations(int* ids, const char* vertexBody, const char* fragmentBody, bool lit);
// Builds every family whose first id is -1 (context made or re-made).
void InitVertexBuilderResources();
// Forgets every id (the programs go with the shader table).
void DeleteVertexBuilderResources();
inline void FreeVertexBuilderResources() {}

// Usage bits of a format value: 1 position, 2 colour, 4 texture, 8 normal.
int VertexFormatUsageBits(int vertexFormat);
// Picks, binds and feeds the program for a draw of `vertexFormat` and enables
// its attribute arrays; null when no program fits (nothing is drawn).
GLSLShader* StartShaderBlock(int vertexFormat);
void EndShaderBlock();

void SetFogUniforms(GLSLShader* shader);
void SetAlphaTestUniforms(GLSLShader* shader);
void SetTransformUniforms(GLSLShader* shader);
void SetLightingUniforms(GLSLShader* shader, int lightCount);
