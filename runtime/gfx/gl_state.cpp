/*
 * Turns the engine's numbered render, sampler, matrix, clear and light settings into OpenGL calls
 * and recorded values. Values that GL takes together are kept in g_AppliedRender, so that a change
 * to one can resend the others. Matrix changes first flush the batched vertices, then rebuild the
 * products and pass them to the active user shader. Clears set their masks through g_States, which
 * they save before and restore after. Lights, fog and alpha test values are only stored here. The
 * matrix setters and Clear do nothing until g_GraphicsInitialised is set.
 */
#include "runtime/gfx/gl_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/draw_notes.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"

// The state manager's defaults, as applied.
SAppliedRenderValues g_AppliedRender = {
    .blendSrc = GL_SRC_ALPHA,
    .blendDest = GL_ONE_MINUS_SRC_ALPHA,
    .blendSrcAlpha = GL_SRC_ALPHA,
    .blendDestAlpha = GL_ONE_MINUS_SRC_ALPHA,
    .blendEquation = GL_FUNC_ADD,
    .blendEquationAlpha = GL_FUNC_ADD,
    .cullMode = 0,
    .blendEnable = 0,
    .alphaTestEnable = 0,
    .alphaTestRef = 0,
    .fogEnable = 0,
    .fogColour = {0, 0, 0, 1},
    .fogStart = 0,
    .fogEnd = 1,
    .lightingEnable = 0,
    .stencilFunc = 8,
    .stencilRef = 0,
    .stencilReadMask = -1,
    .stencilFail = 1,
    .stencilZFail = 1,
    .stencilPass = 1,
};
SSamplerValues g_SamplerValues = {};
// Rises by one with each SetMatrix or SetMatrices call that is carried out, so comparing it with a
// kept number shows whether the matrices were set since.
int g_MatrixSetID = 0;
// True makes Clear draw a quad through the vertex batch instead of calling glClear.
bool g_bManualClear = false;

float g_LightColour[8][4] = {};
// The fourth number tells the kinds apart: 0 beside a direction, 1 beside a position.
float g_LightPos[8][4] = {};
float g_LightRange[8] = {};
// 0 is a directional light, 1 a point light; GR_3D_Light_Enable counts by these values.
int g_LightTypes[8] = {};
// Bit i is set while the light in slot i is enabled.
uint32_t g_LightFlags = 0;
int g_NumUsedDirectionalLights = 0, g_NumUsedPointLights = 0, g_MaxUsedLights = 0;
float g_LightAmbient[4] = {0, 0, 0, 1};

namespace Graphics {

// Indexed by eMatrix and starting as identities. The matrices must stay contiguous, because the
// user shader upload sends the whole array from the first one's address.
vxMatrix m_CurrentMatrix[eMT_MAX] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
};
// Set when the view or projection is replaced; a new world matrix leaves it alone, as the frustum
// does not depend on it.
bool m_ViewFrustumDirty = true;

}  // namespace Graphics

// ---- state numbering to OpenGL --------------------------------------------------

int ConvertBlend(uint32_t value) {
    // The table starts at 2, so 5 reads entry 3, GL_SRC_ALPHA. Values 0, 1 and those above 11 give
    // GL_ZERO.
    static constexpr int kTable[] = {GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE};
    return value >= 2 && value <= 11 ? kTable[value - 2] : GL_ZERO;
}

int ConvertBlendAlpha(uint32_t value) {
    // Same numbering as ConvertBlend, with each colour factor replaced by its alpha counterpart: 9
    // is GL_DST_COLOR there and GL_DST_ALPHA here.
    static constexpr int kTable[] = {GL_ONE,       GL_SRC_ALPHA,           GL_ONE_MINUS_SRC_ALPHA,
                                     GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
    return value >= 2 && value <= 11 ? kTable[value - 2] : GL_ZERO;
}

int ConvertBlendEquation(uint32_t value) {
    static constexpr int kTable[] = {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_SUBTRACT, GL_MIN, GL_MAX};
    // 0 and values above 4 fall back to plain addition.
    return value >= 1 && value <= 4 ? kTable[value - 1] : GL_FUNC_ADD;
}

int ConvertComparison(uint32_t value) {
    static constexpr int kTable[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    // 4 reads entry 3, GL_LEQUAL. 0 and values from 8 up give GL_ALWAYS, which is what the clear
    // quad relies on when it passes 8.
    return value >= 1 && value <= 7 ? kTable[value - 1] : GL_ALWAYS;
}

// Returns the winding to treat as front-facing, or 0 for no culling. The winding swaps with
// g_RenderTargetActive, because y is flipped only for the window and a flip reverses the order of
// a triangle's corners. The result goes stale when the target changes, so the state has to be
// applied again then.
int ConvertCull(uint32_t value) {
    if (value == 1) return g_RenderTargetActive == 1 ? GL_CCW : GL_CW;
    if (value == 2) return g_RenderTargetActive == 1 ? GL_CW : GL_CCW;
    return 0;
}

int ConvertStencilOp(uint32_t value) {
    // 3 reads entry 1, GL_REPLACE. 1 and other values outside 2 to 8 keep the stencil; 4 and 7
    // both increment, 5 and 8 both decrement.
    static constexpr int kTable[] = {GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
    return value >= 2 && value <= 8 ? kTable[value - 2] : GL_KEEP;
}

float ConvertFogMode(uint32_t value) { return value != 0 ? float(GL_LINEAR) : 0.0f; }

// ---- render and sampler states ----------------------------------------------------

namespace {

// Float states travel as raw bits in a uint32_t: 0x3F800000 becomes 1.0, not a large number.
float BitsToFloat(uint32_t bits) { return __builtin_bit_cast(float, bits); }

void Toggle(GLenum capability, uint32_t on) {
    if (on != 0) {
        g_GL.glEnable(capability);
    } else {
        g_GL.glDisable(capability);
    }
}

// GL takes all four factors in one call, so a change to one resends the other three as recorded.
// They are stored already converted, unlike the stencil values, which are converted on each use.
void ApplyBlendFactors() {
    const SAppliedRenderValues& r = g_AppliedRender;
    g_GL.glBlendFuncSeparate(GLenum(r.blendSrc), GLenum(r.blendDest), GLenum(r.blendSrcAlpha),
                             GLenum(r.blendDestAlpha));
}

void ApplyStencilOp() {
    const SAppliedRenderValues& r = g_AppliedRender;
    g_GL.glStencilOp(GLenum(ConvertStencilOp(uint32_t(r.stencilFail))),
                     GLenum(ConvertStencilOp(uint32_t(r.stencilZFail))),
                     GLenum(ConvertStencilOp(uint32_t(r.stencilPass))));
}

void ApplyStencilFunc() {
    const SAppliedRenderValues& r = g_AppliedRender;
    g_GL.glStencilFunc(GLenum(ConvertComparison(uint32_t(r.stencilFunc))), r.stencilRef,
                       GLuint(r.stencilReadMask));
}

// Red is the lowest byte: 0x0000FF gives {1, 0, 0, 1}. The top byte is ignored and alpha is always
// 1.
void ColourToFloats(uint32_t colour, float out[4]) {
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float(colour >> 8 & 0xFF) / 255.0f;
    out[2] = float(colour >> 16 & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Re-applies the sampler values to the texture bound on `stage` (through
// its parameter cache).
void RefreshStage(int stage) { Graphics::UpdateCurrentTextureSettings(stage); }

void UploadMatricesToUserShader() {
    // A negative index means that no user shader is active; a shader without the matrices uniform
    // is skipped as well.
    if (g_ActiveUserShaderM < 0) return;
    GLSLShader* shader = Shader_Get(g_ActiveUserShaderM);
    if (shader == nullptr || shader->m_BuiltinUniforms[BU_Matrices] < 0) return;
    // Sends eMT_MAX matrices in one call, reading on from the first one through the rest of the
    // array.
    Shader_Set_Uniform_Matrix(shader->m_BuiltinUniforms[BU_Matrices], 4, eMT_MAX,
                              Graphics::m_CurrentMatrix[0].m);
}

void DeriveWorldView() {
    using Graphics::m_CurrentMatrix;
    vxMatrix::Multiply(m_CurrentMatrix[eMT_WorldView], m_CurrentMatrix[eMT_World], m_CurrentMatrix[eMT_View]);
}

// Reads the stored world-view product, so DeriveWorldView must run first whenever the world or
// view has changed.
void DeriveWorldViewProjection() {
    using Graphics::m_CurrentMatrix;
    vxMatrix::Multiply(m_CurrentMatrix[eMT_WorldViewProj], m_CurrentMatrix[eMT_WorldView],
                       m_CurrentMatrix[eMT_Projection]);
}

}  // namespace

namespace Graphics {

// Applies the state at once without comparing it with the former value. States that GL sets in
// groups are recorded in g_AppliedRender first, then the whole group is sent.
void SetRenderState(uint32_t state, uint32_t value) {
    SAppliedRenderValues& r = g_AppliedRender;
    switch (state) {
        case eRS_ZEnable: Toggle(GL_DEPTH_TEST, value); break;
        case eRS_ZWriteEnable: g_GL.glDepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
        // Alpha test, fog and lighting are only recorded here, with no GL call.
        case eRS_AlphaTestEnable: r.alphaTestEnable = value != 0; break;
        case eRS_SrcBlend:
            r.blendSrc = ConvertBlend(value);
            ApplyBlendFactors();
            break;
        case eRS_DestBlend:
            r.blendDest = ConvertBlend(value);
            ApplyBlendFactors();
            break;
        case eRS_CullMode: {
            // The unconverted number is kept, so that SetMatrix and SetMatrices can pass it in
            // again and get the winding that suits the current target.
            r.cullMode = value;
            const int front = ConvertCull(value);
            if (front == 0) {
                g_GL.glDisable(GL_CULL_FACE);
            } else {
                g_GL.glEnable(GL_CULL_FACE);
                g_GL.glFrontFace(GLenum(front));
            }
            break;
        }
        case eRS_ZFunc: g_GL.glDepthFunc(GLenum(ConvertComparison(value))); break;
        case eRS_AlphaRef: r.alphaTestRef = int(value); break;
        case eRS_AlphaBlendEnable:
            r.blendEnable = value != 0;
            Toggle(GL_BLEND, value);
            break;
        case eRS_FogEnable: r.fogEnable = value != 0; break;
        case eRS_FogColor: ColourToFloats(value, r.fogColour); break;
        case eRS_FogStart: r.fogStart = BitsToFloat(value); break;
        case eRS_FogEnd: r.fogEnd = BitsToFloat(value); break;
        case eRS_Lighting: r.lightingEnable = value != 0; break;
        case eRS_ColorWriteEnable:
            // Bits 0 to 3 stand for red, green, blue and alpha, so 15 writes all channels and 7
            // leaves alpha untouched.
            g_GL.glColorMask(value & 1 ? GL_TRUE : GL_FALSE, value & 2 ? GL_TRUE : GL_FALSE,
                             value & 4 ? GL_TRUE : GL_FALSE, value & 8 ? GL_TRUE : GL_FALSE);
            break;
        case eRS_StencilEnable: Toggle(GL_STENCIL_TEST, value); break;
        case eRS_StencilFail:
        case eRS_StencilZFail:
        case eRS_StencilPass:
            (state == eRS_StencilFail ? r.stencilFail : state == eRS_StencilZFail ? r.stencilZFail : r.stencilPass) =
                int(value);
            ApplyStencilOp();
            break;
        case eRS_StencilFunc:
        case eRS_StencilRef:
        case eRS_StencilMask:
            (state == eRS_StencilFunc ? r.stencilFunc : state == eRS_StencilRef ? r.stencilRef : r.stencilReadMask) =
                int(value);
            ApplyStencilFunc();
            break;
        case eRS_StencilWriteMask: g_GL.glStencilMask(value); break;
        case eRS_SrcBlendAlpha:
            r.blendSrcAlpha = ConvertBlendAlpha(value);
            ApplyBlendFactors();
            break;
        case eRS_DestBlendAlpha:
            r.blendDestAlpha = ConvertBlendAlpha(value);
            ApplyBlendFactors();
            break;
        case eRS_BlendOp:
        case eRS_BlendOpAlpha:
            (state == eRS_BlendOp ? r.blendEquation : r.blendEquationAlpha) = ConvertBlendEquation(value);
            g_GL.glBlendEquationSeparate(GLenum(r.blendEquation), GLenum(r.blendEquationAlpha));
            if (state == eRS_BlendOp) {
                // glGetError clears the flag it returns, and an error raised by an earlier call
                // can surface here under this label.
                const GLenum error = g_GL.glGetError();
                if (error != GL_NO_ERROR)
                    dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", "glBlendEquationSeparate", error);
            }
            break;
        default: break;  // no effect in this back end
    }
}

void SetRenderStateEx(uint32_t state, uint32_t value) { SetRenderState(state, value); }

void SetSamplerState(int stage, uint32_t state, uint32_t value) {
    // A stage out of range is ignored, which keeps the writes below inside the per-stage arrays.
    if (stage < 0 || stage >= kMaxTextureStages) return;
    SSamplerValues& s = g_SamplerValues;
    switch (state) {
        case eSamp_MagFilter: s.magFilter[stage] = int(value); break;
        case eSamp_MinFilter: s.minFilter[stage] = int(value); break;
        case eSamp_AddressU: s.addressU[stage] = int(value); break;
        case eSamp_AddressV: s.addressV[stage] = int(value); break;
        case eSamp_MipFilter: s.mipFilter[stage] = int(value); break;
        case eSamp_MinMip: s.minMip[stage] = BitsToFloat(value); break;
        case eSamp_MaxMip: s.maxMip[stage] = BitsToFloat(value); break;
        case eSamp_MipMapLODBias: s.mipBias[stage] = BitsToFloat(value); break;
        case eSamp_MaxAniso: s.maxAniso[stage] = int(value); break;
        default: break;  // mipenable: read from the state manager at binding
    }
    // Raised even when the value is unchanged, and before RefreshStage, so the refresh already
    // sees the new count.
    ++s.settingsCounter;
    RefreshStage(stage);
}

void SetSamplerStateEx(int, uint32_t, uint32_t) {}

// ---- matrices -------------------------------------------------------------------------

void GetMatrix(eMatrix which, float out[16]) { std::memcpy(out, m_CurrentMatrix[which].m, sizeof(float) * 16); }

// Hands out the live storage. A write through this pointer skips the flush, the derived products,
// the shader upload and the g_MatrixSetID step that SetMatrix performs.
float* GetMatrixPtr(eMatrix which) { return m_CurrentMatrix[which].m; }

void SetMatrix(eMatrix which, const float matrix[16]) {
    if (!g_GraphicsInitialised) return;
    // Vertices already batched belong to the old matrix, so they are drawn before it is
    // overwritten.
    Flush();
    std::memcpy(m_CurrentMatrix[which].m, matrix, sizeof(float) * 16);
    if (which == eMT_Projection) {
        DeriveWorldViewProjection();
        // Applies the recorded cull mode again, since the winding it converts to depends on the
        // current target.
        SetRenderState(eRS_CullMode, g_AppliedRender.cullMode);
    } else {
        // World-view comes first because the second product is built from it. A projection change
        // can skip this step, as world-view does not contain the projection.
        DeriveWorldView();
        DeriveWorldViewProjection();
    }
    UploadMatricesToUserShader();
    ++g_MatrixSetID;
    if (which == eMT_View || which == eMT_Projection) m_ViewFrustumDirty = true;
}

// A null matrix keeps the current one. Setting several together costs one flush, one upload and
// one g_MatrixSetID step instead of one for each.
void SetMatrices(const float world[16], const float view[16], const float projection[16]) {
    if (!g_GraphicsInitialised) return;
    Flush();
    if (view != nullptr) {
        std::memcpy(m_CurrentMatrix[eMT_View].m, view, sizeof(float) * 16);
        m_ViewFrustumDirty = true;
    }
    if (projection != nullptr) {
        std::memcpy(m_CurrentMatrix[eMT_Projection].m, projection, sizeof(float) * 16);
        m_ViewFrustumDirty = true;
    }
    if (world != nullptr) std::memcpy(m_CurrentMatrix[eMT_World].m, world, sizeof(float) * 16);
    // Skipped when only the projection is given, since the stored world-view product is still
    // right.
    if (world != nullptr || view != nullptr) DeriveWorldView();
    DeriveWorldViewProjection();
    if (projection != nullptr) SetRenderState(eRS_CullMode, g_AppliedRender.cullMode);
    UploadMatricesToUserShader();
    ++g_MatrixSetID;
}

}  // namespace Graphics

// ---- clearing ------------------------------------------------------------------------

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Whether the viewport starts at the origin and covers the framebuffer (a
// rotated viewport counts).
bool ViewportCoversTarget() {
    // Width and height may each match either side of the framebuffer: on an 800 x 600 target, a
    // 600 x 800 viewport at the origin counts as covering it.
    return old_view_port_x == 0 && old_view_port_y == 0 &&
           (old_view_port_w == g_CurrFBOWidth || old_view_port_w == g_CurrFBOHeight) &&
           (old_view_port_h == g_CurrFBOHeight || old_view_port_h == g_CurrFBOWidth);
}

// glClear obeys the colour, depth and stencil write masks and the scissor test, so the masks are
// opened for the buffers being cleared and the caller's states are put back at the end.
void ClearWithGL(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    g_States.SaveStates();
    GLbitfield mask = 0;
    if (flags & eClear_Colour) {
        // Red comes from the lowest byte and alpha from the highest, so 0xFF0000FF clears to
        // opaque red.
        g_GL.glClearColor(float(colour & 0xFF) / 255.0f, float(colour >> 8 & 0xFF) / 255.0f,
                          float(colour >> 16 & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        g_States.SetRenderState(eRS_ColorWriteEnable, 15);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        mask |= GL_COLOR_BUFFER_BIT;
    } else {
        g_States.SetRenderState(eRS_ColorWriteEnable, 0);
    }
    if (flags & eClear_Depth) {
        g_GL.glClearDepth(depth);
        g_States.SetRenderState(eRS_ZWriteEnable, 1);
        mask |= GL_DEPTH_BUFFER_BIT;
    } else {
        g_States.SetRenderState(eRS_ZWriteEnable, 0);
    }
    if (flags & eClear_Stencil) {
        g_GL.glClearStencil(GLint(stencil));
        g_States.SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
        g_States.SetRenderState(eRS_StencilEnable, 1);
        mask |= GL_STENCIL_BUFFER_BIT;
    } else {
        g_States.SetRenderState(eRS_StencilEnable, 0);
    }
    // The masks must reach GL before glClear reads them.
    g_States.Flush();
    GraphicsPerf::Push(0xff808080u, "Clear");
    const bool whole = ViewportCoversTarget();
    // With the viewport over the whole target the scissor test is switched off, so that the clear
    // reaches every pixel. Otherwise the scissor rectangle limits the clear. The test is left
    // enabled after a whole clear.
    if (whole) g_GL.glDisable(GL_SCISSOR_TEST);
    DrawNote_Clear(mask, colour, depth, stencil);
    g_GL.glClear(mask);
    if (whole) g_GL.glEnable(GL_SCISSOR_TEST);
    GraphicsPerf::Pop();
    g_States.RestoreStates(false);
}

// Clears by drawing a quad over the viewport with the user shader off. Buffers not named in flags
// are protected by switching off their writes or tests.
void ClearWithQuad(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    using Graphics::m_CurrentMatrix;
    // Copied by value, because SetMatrices overwrites the stored matrices with identities below.
    const vxMatrix world = m_CurrentMatrix[eMT_World], view = m_CurrentMatrix[eMT_View],
                   projection = m_CurrentMatrix[eMT_Projection];
    g_States.SaveStates();
    const int userShader = g_ActiveUserShaderM;
    Shader_SetM(-1);
    Shader_Commit();
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_AlphaTestEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    // Culling is off, so the quad is drawn whichever winding the current target calls for.
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_ColorWriteEnable, flags & eClear_Colour ? 15 : 0);
    if (flags & eClear_Depth) {
        g_States.SetRenderState(eRS_ZWriteEnable, 1);
        // The depth test has to be on, because GL writes no depth while it is disabled; comparison
        // 8, GL_ALWAYS, then lets each pixel through.
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, 8);
    } else {
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_ZWriteEnable, 0);
    }
    if (flags & eClear_Stencil) {
        g_States.SetRenderState(eRS_StencilEnable, 1);
        g_States.SetRenderState(eRS_StencilFunc, 8);
        g_States.SetRenderState(eRS_StencilMask, 0xFFFFFFFFu);
        g_States.SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
        // 3 converts to GL_REPLACE. As the stencil comparison always passes and the depth test
        // cannot fail here, each covered pixel receives the reference value.
        g_States.SetRenderState(eRS_StencilPass, 3);
        g_States.SetRenderState(eRS_StencilRef, stencil);
    } else {
        g_States.SetRenderState(eRS_StencilEnable, 0);
    }
    // With identity matrices the corners from -1 to 1 are clip coordinates and span the viewport
    // exactly.
    Graphics::SetMatrices(kIdentity, kIdentity, kIdentity);
    struct SVertex {
        float x, y, z;
        uint32_t colour;
    };
    // The size must match the stride of 16 given to AllocVerts.
    static_assert(sizeof(SVertex) == 16);
    auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, 16, 4));
    if (v != nullptr) {
        v[0] = {-1, -1, depth, colour};
        v[1] = {-1, 1, depth, colour};
        v[2] = {1, -1, depth, colour};
        v[3] = {1, 1, depth, colour};
    }
    // Draws the quad while the clearing states and identity matrices are still in force; restoring
    // them first would draw it with the caller's settings.
    Graphics::Flush();
    g_States.RestoreStates(false);
    Graphics::SetMatrices(world.m, view.m, projection.m);
    Shader_SetM(userShader);
    Shader_Commit();
}

}  // namespace

namespace Graphics {

void Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    if (flags == 0 || !g_GraphicsInitialised) return;
    // Maps depth from -1..1 to 0..1: -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
    const float clearDepth = depth * 0.5f + 0.5f;
    // Geometry batched before the clear must be drawn before it, or it would appear on top of the
    // cleared buffer.
    Flush();
    if (g_bManualClear) {
        ClearWithQuad(colour, clearDepth, stencil, flags);
    } else {
        ClearWithGL(colour, clearDepth, stencil, flags);
    }
}

// Writes two triangles at z 0 into the memory AllocVerts returns. When it returns null, the quad
// is dropped without a report.
void DrawQuad(Texture* texture, float left, float top, float right, float bottom, float texLeft, float texTop,
              float texRight, float texBottom, uint32_t colour) {
    struct SVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // 12 bytes of position, 4 of colour and 8 of texture coordinates, matching the stride of 24
    // requested below.
    static_assert(sizeof(SVertex) == 24);
    auto* v = static_cast<SVertex*>(AllocVerts(PT_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr) return;
    v[0] = {left, top, 0, colour, texLeft, texTop};
    v[1] = {right, top, 0, colour, texRight, texTop};
    v[2] = {right, bottom, 0, colour, texRight, texBottom};
    // A triangle list shares no corners, so the right bottom and left top corners are written
    // twice.
    v[3] = {right, bottom, 0, colour, texRight, texBottom};
    v[4] = {left, bottom, 0, colour, texLeft, texBottom};
    v[5] = {left, top, 0, colour, texLeft, texTop};
}

int FogType() { return 1; }
int64_t GetTimerFreq() { return 0; }
int64_t GetTimer() { return 0; }
void GetTiming() {}
void DrawNumber() {}
void DrawChar() {}
void PushRenderStates() {}
void PopRenderStates() {}
void ResetBlends() {}

void Init() {
    GraphicsPerf::Init();
    // The window's size stands as the framebuffer size, which ViewportCoversTarget compares
    // against, so g_DeviceWidth and g_DeviceHeight must be set before this runs.
    g_CurrFBOWidth = g_DeviceWidth;
    g_CurrFBOHeight = g_DeviceHeight;
}

}  // namespace Graphics

// ---- lights ---------------------------------------------------------------------------

void GR_3D_Set_Ambient(uint32_t colour) { ColourToFloats(colour, g_LightAmbient); }

void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour) {
    // The index wraps into the eight slots: 8 reuses slot 0 and -1 becomes 7.
    const int slot = index & 7;
    ColourToFloats(colour, g_LightColour[slot]);
    g_LightPos[slot][0] = dx;
    g_LightPos[slot][1] = dy;
    g_LightPos[slot][2] = dz;
    g_LightPos[slot][3] = 0;
    g_LightRange[slot] = 1000000.0f;
    g_LightTypes[slot] = 0;
}

void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour) {
    const int slot = index & 7;
    ColourToFloats(colour, g_LightColour[slot]);
    g_LightPos[slot][0] = x;
    g_LightPos[slot][1] = y;
    g_LightPos[slot][2] = z;
    g_LightPos[slot][3] = 1;
    // Keeps the range above zero: 0 or a negative range becomes 0.001.
    g_LightRange[slot] = range > 0 ? range : 0.001f;
    g_LightTypes[slot] = 1;
}

// Sets or clears one bit, then counts the enabled lights of each kind afresh. The kinds are read
// at this moment, so a light is defined before it is enabled to be counted under the right one.
void GR_3D_Light_Enable(int index, bool enable) {
    const uint32_t bit = 1u << (index & 7);
    g_LightFlags = enable ? g_LightFlags | bit : g_LightFlags & ~bit;
    g_NumUsedDirectionalLights = g_NumUsedPointLights = 0;
    for (int i = 0; i < 8; ++i) {
        if ((g_LightFlags >> i & 1) == 0) continue;
        if (g_LightTypes[i] == 0) ++g_NumUsedDirectionalLights;
        if (g_LightTypes[i] == 1) ++g_NumUsedPointLights;
    }
    // The larger count, not the sum: three directional lights and one point light give 3.
    g_MaxUsedLights = std::max(g_NumUsedDirectionalLights, g_NumUsedPointLights);
}

void GR_3D_Light_Set_Ambient() {}
void GR_3D_Light_Update() {}
void GR_3D_Light_Process() {}
void GR_D3D_Lights_Resume() {}

// ---- colours --------------------------------------------------------------------------

uint32_t ConvertAlpha(float alpha) { return uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f); }

// The first channel goes to bits 16 to 23 and the third to the lowest byte: (1, 2, 3, 255) gives
// 0xFF010203. The three channels are cut to 8 bits, and alpha keeps its low 8 bits through the
// shift.
uint32_t GR_RGBA_To_D3DColor(uint32_t first, uint32_t second, uint32_t third, uint32_t alpha) {
    return alpha << 24 | (first & 0xFF) << 16 | (second & 0xFF) << 8 | (third & 0xFF);
}

// Replaces the top byte and keeps the channel order: 0xFF112233 with alpha 0x80 gives 0x80112233.
uint32_t GR_Color_To_D3DColor(uint32_t colour, uint32_t alpha) { return (alpha << 24) + (colour & 0xFFFFFF); }

uint32_t GR_D3DColor_Change_Alpha(uint32_t colour, uint32_t alpha) { return GR_Color_To_D3DColor(colour, alpha); }

uint32_t GR_D3DColor_To_Color(uint32_t colour) { return colour; }

// Blends the three low bytes one by one; t 0 gives a, t 1 gives b, and the top byte of the result
// is 0.
uint32_t GR_Color_Merge(uint32_t a, uint32_t b, float t) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Bytes 10 and 20 at t 0.25 mix to 12.5, which lround takes to 13. t is not clamped, so
        // callers keep it within 0 to 1; beyond that a channel can wrap at the mask.
        const float mixed = float(a >> shift & 0xFF) * (1.0f - t) + float(b >> shift & 0xFF) * t;
        result |= (uint32_t(std::lround(mixed)) & 0xFF) << shift;
    }
    return result;
}

// ---- the mouse ------------------------------------------------------------------------

int DisplayGetMouseX() { return g_GraphicsPlatform.mouseX != nullptr ? g_GraphicsPlatform.mouseX() : 0; }
// Both mouse coordinates read as 0 while the platform layer has set no hook.
int DisplayGetMouseY() { return g_GraphicsPlatform.mouseY != nullptr ? g_GraphicsPlatform.mouseY() : 0; }

void DisplaySetMouse(int x, int y) {
    if (g_GraphicsPlatform.warpMouse != nullptr) g_GraphicsPlatform.warpMouse(x, y);
}
