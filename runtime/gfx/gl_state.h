#pragma once
// Render and sampler states turned into OpenGL calls (or kept for the
// built-in shaders), the five current matrices, clears, the eight fixed
// lights and the 32-bit colour helpers. Main thread, context current.
//
//  G1. Colours are 0xAABBGGRR: red in the lowest byte, alpha in the top one.
//  G2. Matrices 3 (world-view) and 4 (world-view-projection) are always
//      derived: world x view, then x projection; writing them directly has
//      no lasting effect. g_MatrixSetID counts every change so shaders
//      upload only when it moved.
//  G3. The cull winding follows g_RenderTargetActive: a surface flips y, so
//      its front faces wind the other way.
//  G4. Nothing here reaches OpenGL before graphics are initialised
//      (g_GraphicsInitialised), except SetRenderState/SetSamplerState which
//      only the state manager's flush calls.
#include <cstdint>

#include "runtime/core/matrix.h"

struct Texture;

enum eMatrix : int { eMT_View = 0, eMT_Projection = 1, eMT_World = 2, eMT_WorldView = 3, eMT_WorldViewProj = 4, eMT_MAX = 5 };

enum eClearFlags : uint32_t { eClear_Colour = 1, eClear_Depth = 2, eClear_Stencil = 4 };

// What the flush of render states leaves for the shaders and for the blend
// calls (OpenGL enums where GL takes them; state numbering otherwise).
struct SAppliedRenderValues {
    int blendSrc, blendDest, blendSrcAlpha, blendDestAlpha;  // GL blend factors
    int blendEquation, blendEquationAlpha;                    // GL blend equations
    uint32_t cullMode;                                        // 0 none, 1, 2 (G3)
    uint8_t blendEnable;                                      // GL_BLEND as last set
    uint8_t alphaTestEnable;
    int alphaTestRef;  // 0..255
    uint8_t fogEnable;
    float fogColour[4];  // rgb 0..1, alpha 1
    float fogStart, fogEnd;
    uint8_t lightingEnable;
    int stencilFunc, stencilRef, stencilReadMask;       // state numbering
    int stencilFail, stencilZFail, stencilPass;         // state numbering
};
extern SAppliedRenderValues g_AppliedRender;

// Sampler values per stage. Textures compare `settingsCounter` with their own
// copy to know whether their GL parameters are current.
struct SSamplerValues {
    int magFilter[8], minFilter[8], mipFilter[8], addressU[8], addressV[8];
    float minMip[8], maxMip[8], mipBias[8];
    int maxAniso[8];
    uint32_t settingsCounter;
};
extern SSamplerValues g_SamplerValues;

// G2.
extern int g_MatrixSetID;

// The eight lights (slot = index & 7).
extern float g_LightColour[8][4];
extern float g_LightPos[8][4];  // w 0: a direction; w 1: a position
extern float g_LightRange[8];
extern int g_LightTypes[8];  // 0 directional, 1 point
extern uint32_t g_LightFlags;  // bit i: light i enabled
extern int g_NumUsedDirectionalLights, g_NumUsedPointLights, g_MaxUsedLights;
extern float g_LightAmbient[4];

namespace Graphics {

extern vxMatrix m_CurrentMatrix[eMT_MAX];
extern bool m_ViewFrustumDirty;

// Called by the state manager's flush (and for the cull mode after a
// projection change).
void SetRenderState(uint32_t state, uint32_t value);
void SetRenderStateEx(uint32_t state, uint32_t value);
// Stage 0..7; every call counts a sampler change and refreshes the stage's
// bound texture.
void SetSamplerState(int stage, uint32_t state, uint32_t value);
void SetSamplerStateEx(int stage, uint32_t state, uint32_t value);

void GetMatrix(eMatrix which, float out[16]);
float* GetMatrixPtr(eMatrix which);
void SetMatrix(eMatrix which, const float matrix[16]);
// Each may be null to keep the current one.
void SetMatrices(const float world[16], const float view[16], const float projection[16]);

// `depth` in -1..1; `flags` from eClearFlags. The manual way (a drawn quad)
// when g_bManualClear.
void Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// Two triangles at z 0 in the 24-byte layout, one triangle list of six.
void DrawQuad(Texture* texture, float left, float top, float right, float bottom, float texLeft, float texTop,
              float texRight, float texBottom, uint32_t colour);

// Per-pixel fog always (1).
int FogType();
int64_t GetTimerFreq();
int64_t GetTimer();
void GetTiming();
void DrawNumber();
void DrawChar();
void PushRenderStates();
void PopRenderStates();
void ResetBlends();
// The performance display started; the framebuffer size the device's.
void Init();

}  // namespace Graphics

// The manual clear of "-intel" (a quad drawn in place of glClear).
extern bool g_bManualClear;

// State numbering to OpenGL.
int ConvertBlend(uint32_t value);
int ConvertBlendAlpha(uint32_t value);
int ConvertBlendEquation(uint32_t value);
int ConvertComparison(uint32_t value);
int ConvertCull(uint32_t value);
int ConvertStencilOp(uint32_t value);
float ConvertFogMode(uint32_t value);

// Lights.
void GR_3D_Set_Ambient(uint32_t colour);
void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_Light_Enable(int index, bool enable);
void GR_3D_Light_Set_Ambient();
void GR_3D_Light_Update();
void GR_3D_Light_Process();
void GR_D3D_Lights_Resume();

// Colours (G1).
uint32_t ConvertAlpha(float alpha);
uint32_t GR_RGBA_To_D3DColor(uint32_t first, uint32_t second, uint32_t third, uint32_t alpha);
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha);
uint32_t GR_D3DColor_Change_Alpha(uint32_t colour, uint32_t alpha);
uint32_t GR_D3DColor_To_Color(uint32_t colour);
uint32_t GR_Color_Merge(uint32_t a, uint32_t b, float t);

// The mouse as the input layer last recorded it, and moving the system
// cursor to a display position (through the platform's hook).
int DisplayGetMouseX();
int DisplayGetMouseY();
void DisplaySetMouse(int x, int y);
