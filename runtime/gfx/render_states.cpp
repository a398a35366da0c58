/*
 * Keeps two copies of the render and sampler states, the wanted one and the one last applied, and
 * sends only the differences to Graphics. The setters change the wanted copy and set or clear a
 * dirty bit; Flush sends the marked states and records them as applied. SaveStates and
 * RestoreStates move wanted copies, with the textures, through a fixed-size stack. Until Flush
 * runs, a change exists only in this object.
 */
#include "runtime/gfx/render_states.h"

#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"

RenderStateManager g_States;

// Each row holds a name, the state's number and whether its 32 bits are a float, as with fogstart,
// whose default is written with FloatBits. Rows are not in number order, so the second field is
// the index, not the position.
const SStateName g_SaveRenderStates[26] = {
    {"blendenable", 12, false},    {"ztestenable", 1, false},       {"zfunc", 9, false},
    {"zwriteenable", 4, false},    {"fogenable", 13, false},        {"fogcolor", 15, false},
    {"fogstart", 17, true},        {"fogend", 18, true},            {"cullmode", 8, false},
    {"srcblend", 6, false},        {"destblend", 7, false},         {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false}, {"sepalphaenable", 33, false},   {"colorwriteenable", 24, false},
    {"alphatestenable", 5, false}, {"alphatestref", 10, false},     {"alphatestfunc", 11, false},
    {"stencilenable", 25, false},  {"stencilfunc", 29, false},      {"stencilref", 30, false},
    {"stencilreadmask", 31, false}, {"stencilwritemask", 32, false}, {"stencilfail", 26, false},
    {"stencilzfail", 27, false},   {"stencilpass", 28, false},
};

// These numbers count within one stage; the manager adds stage * eSamp_MAX.
const SStateName g_SaveSamplerStates[10] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false}, {"addressu", 2, false},
    {"addressv", 3, false},  {"mipmip", 5, true},     {"maxmip", 6, true},     {"mipbias", 7, true},
    {"maxaniso", 8, false},  {"mipenable", 9, false},
};

namespace {

constexpr uint32_t FloatBits(float f) {
    return __builtin_bit_cast(uint32_t, f);
}

// Defaults of render states 1..35 (0, 36 and 37 are kept by Reset).
constexpr uint32_t kRenderDefaults[eRS_MAX] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4,                                  // 0..9
    0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0,      // 10..19
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8,                                 // 20..29
    0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6, 0, 0,                    // 30..37
};

constexpr uint32_t kSamplerDefaults[eSamp_MAX] = {1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f),
                                                  16, 2};

constexpr uint64_t kAllOnes = ~uint64_t(0);

}  // namespace

RenderStateManager::RenderStateManager() {
    // Gives states 0, 36 and 37 their first value, since Reset does not set them. Clearing the
    // object this way requires the class to stay plain data, without virtual functions.
    std::memset(this, 0, sizeof *this);
    m_SamplerDirty[0] = m_SamplerDirty[1] = kAllOnes;
    m_StackTop = 0;
    Reset();
}

void RenderStateManager::Reset() {
    // Marked dirty although both copies end up equal, because the defaults have not been sent yet.
    // The saved stack is left alone.
    m_RenderDirty = kAllOnes;
    m_SamplerDirty[0] = m_SamplerDirty[1] = kAllOnes;
    m_AnyDirty = kAllOnes;
    for (uint32_t i = 1; i <= 35; ++i) m_AppliedRenderStates[i] = kRenderDefaults[i];
    // Copies the whole array, so the states skipped above return to their last applied value.
    std::memcpy(m_RenderStates, m_AppliedRenderStates, sizeof m_RenderStates);
    for (int k = 0; k < kSamplerStateCount; ++k) m_AppliedSamplerStates[k] = kSamplerDefaults[k % eSamp_MAX];
    std::memcpy(m_SamplerStates, m_AppliedSamplerStates, sizeof m_SamplerStates);
    for (Texture*& t : m_Textures) t = nullptr;
}

void RenderStateManager::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= eRS_MAX || m_RenderStates[state] == value) return;
    const uint64_t bit = uint64_t(1) << state;
    // Going back to the applied value cancels the pending change: applied 0, set to 1 and then to
    // 0 before a Flush sends nothing.
    if (m_AppliedRenderStates[state] == value) {
        m_RenderDirty &= ~bit;
    } else {
        m_RenderDirty |= bit;
    }
    m_RenderStates[state] = value;
    UpdateAnyDirty();
}

void RenderStateManager::SetSamplerState(int stage, uint32_t state, uint32_t value) {
    if (stage < 0 || stage >= kMaxTextureStages || state >= eSamp_MAX) return;
    // One flat index for all stages: stage 2, state 3 is 23. The dirty bits span two words, so
    // index 70 is bit 6 of the second.
    const int k = stage * eSamp_MAX + int(state);
    if (m_SamplerStates[k] == value) return;
    const uint64_t bit = uint64_t(1) << (k % 64);
    if (m_AppliedSamplerStates[k] == value) {
        m_SamplerDirty[k / 64] &= ~bit;
    } else {
        m_SamplerDirty[k / 64] |= bit;
    }
    m_SamplerStates[k] = value;
    UpdateAnyDirty();
}

uint32_t RenderStateManager::GetSamplerState(int stage, uint32_t state) const {
    if (stage < 0 || stage >= kMaxTextureStages || state >= eSamp_MAX) return 0;
    return m_SamplerStates[stage * eSamp_MAX + int(state)];
}

// Reads the applied copy, which differs from GetSamplerState while a change waits for Flush.
uint32_t RenderStateManager::GetCurrentSamplerState(int stage, uint32_t state) const {
    if (stage < 0 || stage >= kMaxTextureStages || state >= eSamp_MAX) return 0;
    return m_AppliedSamplerStates[stage * eSamp_MAX + int(state)];
}

void RenderStateManager::SetTexture(int stage, Texture* texture) {
    if (stage >= 0 && stage < kMaxTextureStages) m_Textures[stage] = texture;
}

Texture* RenderStateManager::GetTexture(int stage) const {
    return stage >= 0 && stage < kMaxTextureStages ? m_Textures[stage] : nullptr;
}

void RenderStateManager::ClearTexture(Texture* texture) {
    // The texture is forgotten in the current stages and in each saved level, so that a later
    // RestoreStates does not bind it again.
    if (texture == nullptr) return;
    for (Texture*& t : m_Textures)
        if (t == texture) t = nullptr;
    for (int level = 0; level < m_StackTop; ++level)
        for (Texture*& t : m_Stack[level].textures)
            if (t == texture) t = nullptr;
}

void RenderStateManager::SaveStates() {
    StackEntry& entry = m_Stack[m_StackTop];
    std::memcpy(entry.renderStates, m_RenderStates, sizeof entry.renderStates);
    std::memcpy(entry.samplerStates, m_SamplerStates, sizeof entry.samplerStates);
    std::memcpy(entry.textures, m_Textures, sizeof entry.textures);
    // In the last slot the copy is written but the top stays, which keeps the index inside
    // m_Stack.
    if (m_StackTop >= kRenderStateStackSize - 1) {
        dbg_csol->Output("GPU state stack has run out of space\n");
    } else {
        ++m_StackTop;
    }
}

void RenderStateManager::RestoreStates(bool apply) {
    if (m_StackTop == 0) {
        dbg_csol->Output("Attempting to drop below bottom of GPU state stack\n");
    } else {
        --m_StackTop;
    }
    const StackEntry& entry = m_Stack[m_StackTop];
    // Going through the setters marks only the states that differ from what is applied.
    for (uint32_t i = 0; i < eRS_MAX; ++i) SetRenderState(i, entry.renderStates[i]);
    for (int stage = 0; stage < kMaxTextureStages; ++stage)
        for (uint32_t state = 0; state < eSamp_MAX; ++state)
            SetSamplerState(stage, state, entry.samplerStates[stage * eSamp_MAX + int(state)]);
    // Without apply the textures are not bound again, and the states wait for the next Flush.
    if (!apply) return;
    // Vertices still in the batch belong to the textures bound now, so they are submitted before
    // the stages change.
    Graphics::Flush();
    for (int stage = 0; stage < kMaxTextureStages; ++stage) Graphics::SetTexture(stage, entry.textures[stage]);
}

uint32_t RenderStateManager::PeekPrevState(uint32_t state) const {
    if (m_StackTop == 0) {
        dbg_csol->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    // Reads the newest saved level without removing it. A result of 0 can also mean an unknown
    // state.
    return state < eRS_MAX ? m_Stack[m_StackTop - 1].renderStates[state] : 0;
}

uint32_t RenderStateManager::PeekPrevSamplerState(int stage, uint32_t state) const {
    if (m_StackTop == 0) {
        dbg_csol->Output("RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
        return 0;
    }
    if (stage < 0 || stage >= kMaxTextureStages || state >= eSamp_MAX) return 0;
    return m_Stack[m_StackTop - 1].samplerStates[stage * eSamp_MAX + int(state)];
}

void RenderStateManager::Flush() {
    if (m_RenderDirty != 0) {
        for (uint32_t i = 0; i < eRS_MAX; ++i) {
            if ((m_RenderDirty >> i & 1) == 0) continue;
            Graphics::SetRenderState(i, m_RenderStates[i]);
            m_AppliedRenderStates[i] = m_RenderStates[i];
        }
        m_RenderDirty = 0;
    }
    if ((m_SamplerDirty[0] | m_SamplerDirty[1]) != 0) {
        for (int k = 0; k < kSamplerStateCount; ++k) {
            if ((m_SamplerDirty[k / 64] >> (k % 64) & 1) == 0) continue;
            Graphics::SetSamplerState(k / eSamp_MAX, uint32_t(k % eSamp_MAX), m_SamplerStates[k]);
            m_AppliedSamplerStates[k] = m_SamplerStates[k];
        }
        m_SamplerDirty[0] = m_SamplerDirty[1] = 0;
    }
    m_AnyDirty = 0;
}

void RenderStateManager::Force() {
    // Marks everything, so each state is sent even where the applied copy already matches.
    m_AnyDirty = m_RenderDirty = kAllOnes;
    m_SamplerDirty[0] = m_SamplerDirty[1] = kAllOnes;
    Flush();
}

int RenderStateManager::WriteStatesToBuffer(IBuffer* buffer) const {
    // Writes the wanted values from state 1 on, leaving out state 0, the samplers and the
    // textures. The result counts values, not bytes.
    buffer->Write(&m_RenderStates[1], sizeof(uint32_t), eRS_MAX - 1);
    return eRS_MAX - 1;
}
