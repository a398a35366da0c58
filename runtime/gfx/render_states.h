#pragma once
// The render state manager: the one record of every fixed-function setting
// drawing code may change. Main thread only.
//
//  R1. Each render state (38) and sampler state (8 stages x 10, index
//      stage * 10 + state) has a pending value (what the next draw uses) and
//      an applied value (what OpenGL has). Its dirty bit is set exactly when
//      the two differ; m_AnyDirty is non-zero exactly when some bit is set
//      (the render mask OR 1 for any sampler bit).
//  R2. Setters never call OpenGL; Flush sends only the dirty states, in
//      index order, through Graphics::SetRenderState and
//      Graphics::SetSamplerState.
//  R3. Values are 32-bit words; the states marked float in the name tables
//      hold a float's bits. Comparisons are on the words.
//  R4. The save stack holds 31 counted levels: a save at depth 31 overwrites
//      entry 31 and is not counted; a restore at depth 0 re-applies entry 0.
#include <cstdint>

class IBuffer;
struct Texture;

enum eRenderState : uint32_t {
    eRS_ZEnable = 1,
    eRS_ShadeMode = 3,
    eRS_ZWriteEnable = 4,
    eRS_AlphaTestEnable = 5,
    eRS_SrcBlend = 6,
    eRS_DestBlend = 7,
    eRS_CullMode = 8,
    eRS_ZFunc = 9,
    eRS_AlphaRef = 10,
    eRS_AlphaFunc = 11,
    eRS_AlphaBlendEnable = 12,
    eRS_FogEnable = 13,
    eRS_FogColor = 15,
    eRS_FogTableMode = 16,
    eRS_FogStart = 17,
    eRS_FogEnd = 18,
    eRS_RangeFogEnable = 20,
    eRS_Lighting = 21,
    eRS_FogVertexMode = 23,
    eRS_ColorWriteEnable = 24,
    eRS_StencilEnable = 25,
    eRS_StencilFail = 26,
    eRS_StencilZFail = 27,
    eRS_StencilPass = 28,
    eRS_StencilFunc = 29,
    eRS_StencilRef = 30,
    eRS_StencilMask = 31,
    eRS_StencilWriteMask = 32,
    eRS_SeparateAlphaBlendEnable = 33,
    eRS_SrcBlendAlpha = 34,
    eRS_DestBlendAlpha = 35,
    eRS_BlendOp = 36,
    eRS_BlendOpAlpha = 37,
    eRS_MAX = 38,
};

enum eSamplerState : uint32_t {
    eSamp_MagFilter = 0,
    eSamp_MinFilter = 1,
    eSamp_AddressU = 2,
    eSamp_AddressV = 3,
    eSamp_MipFilter = 4,
    eSamp_MinMip = 5,
    eSamp_MaxMip = 6,
    eSamp_MipMapLODBias = 7,
    eSamp_MaxAniso = 8,
    eSamp_MipEnable = 9,
    eSamp_MAX = 10,
};

constexpr int kMaxTextureStages = 8;
constexpr int kSamplerStateCount = kMaxTextureStages * eSamp_MAX;  // 80
constexpr int kRenderStateStackSize = 32;

// One row of the state-name tables: the key used by the state built-ins.
struct SStateName {
    const char* key;
    uint32_t state;
    bool isFloat;  // the word holds a float's bits (R3)
};
extern const SStateName g_SaveRenderStates[26];
extern const SStateName g_SaveSamplerStates[10];

class RenderStateManager {
public:
    struct StackEntry {
        uint32_t renderStates[eRS_MAX];
        uint32_t samplerStates[kSamplerStateCount];
        Texture* textures[kMaxTextureStages];
    };

    RenderStateManager();

    // Everything dirty, defaults applied and pending, stage textures cleared;
    // the stack depth stays.
    void Reset();

    void SetRenderState(uint32_t state, uint32_t value);
    // Ignored unless stage is 0..7 and state 0..9.
    void SetSamplerState(int stage, uint32_t state, uint32_t value);
    // Pending values; 0 out of range.
    uint32_t GetRenderState(uint32_t state) const { return state < eRS_MAX ? m_RenderStates[state] : 0; }
    uint32_t GetSamplerState(int stage, uint32_t state) const;
    // The applied value; 0 out of range.
    uint32_t GetCurrentSamplerState(int stage, uint32_t state) const;

    void SetTexture(int stage, Texture* texture);
    Texture* GetTexture(int stage) const;
    // Forgets a texture being freed: every stage slot and saved slot holding it.
    void ClearTexture(Texture* texture);

    void SaveStates();
    // With `apply`: the batch flushed and the saved textures bound again.
    void RestoreStates(bool apply);
    // The render (sampler) state a restore would bring back; 0 and a message
    // with nothing saved.
    uint32_t PeekPrevState(uint32_t state) const;
    uint32_t PeekPrevSamplerState(int stage, uint32_t state) const;

    // R2.
    void Flush();
    // Every state dirty, then Flush.
    void Force();

    // The pending render states 1..37 as 37 words at the buffer's position;
    // returns 37.
    int WriteStatesToBuffer(IBuffer* buffer) const;

    // The batch's one-word test before it appends vertices (R1).
    bool AnyDirty() const { return m_AnyDirty != 0; }
    int StackDepth() const { return m_StackTop; }

    uint64_t m_RenderDirty;
    uint64_t m_SamplerDirty[2];
    uint32_t m_AppliedRenderStates[eRS_MAX];
    uint32_t m_AppliedSamplerStates[kSamplerStateCount];
    Texture* m_Textures[kMaxTextureStages];
    uint32_t m_RenderStates[eRS_MAX];
    uint32_t m_SamplerStates[kSamplerStateCount];
    uint64_t m_AnyDirty;
    StackEntry m_Stack[kRenderStateStackSize];
    int32_t m_StackTop;

private:
    void UpdateAnyDirty() { m_AnyDirty = m_RenderDirty | ((m_SamplerDirty[0] | m_SamplerDirty[1]) != 0 ? 1 : 0); }
};

// The one manager, constructed before any drawing.
extern RenderStateManager g_States;
