// The render state manager over a no-op GL table: what is recorded, what a
// flush sends (seen in the GL call log), the save stack and its limits.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_call_log.h"

namespace {

// Each test gets a fresh manager whose GL calls go to do-nothing entry points and whose console
// messages land in m_capture. A set call records a pending value, Flush makes pending values the
// applied ones, and the dirty masks mark where the two differ. SetUp ends with a flush, so a test
// starts with pending equal to applied. The GL table and dbg_csol are global, which is why
// TearDown clears the one and puts back the other.
class RenderStates : public testing::Test {
protected:
    void SetUp() override {
        // The table has to be filled before the Flush below, which calls GL through it.
        kvtest::GL_FillNoOp();
        m_console = dbg_csol;
        dbg_csol = &m_capture;
        m_states = new RenderStateManager();
        m_states->Flush();  // the start's everything-dirty sent; tests begin clean
    }
    void TearDown() override {
        // Deleted first, while the capture console and the no-op table are still in place for the
        // destructor.
        delete m_states;
        dbg_csol = m_console;
        GL_ClearEntryPoints();
    }

    RenderStateManager* m_states = nullptr;
    kvtest::CaptureConsole m_capture;
    tagIConsole* m_console = nullptr;
};

TEST_F(RenderStates, SettingThePendingValueAgainChangesNothing) {
    m_states->SetRenderState(eRS_ZFunc, 7);
    // The applied depth function is 4, so the first call has already marked the state. Both the
    // mask and the summary are kept, since a second call could disturb either one.
    const uint64_t mask = m_states->m_RenderDirty, summary = m_states->m_AnyDirty;
    m_states->SetRenderState(eRS_ZFunc, 7);
    EXPECT_EQ(m_states->m_RenderDirty, mask);
    EXPECT_EQ(m_states->m_AnyDirty, summary);
    EXPECT_TRUE(m_states->AnyDirty());
}

TEST_F(RenderStates, ChangeAndChangeBackBeforeAFlushSendsNothing) {
    // The applied value is 1: writing 0 marks the state, and writing 1 again has to unmark it,
    // because dirtiness is judged against the applied value and not by whether a set call was
    // made.
    m_states->SetRenderState(eRS_AlphaBlendEnable, 0);
    m_states->SetRenderState(eRS_AlphaBlendEnable, 1);
    EXPECT_FALSE(m_states->AnyDirty());
    kvtest::GLCallLog log;
    m_states->Flush();
    EXPECT_TRUE(log.Calls().empty());
}

TEST_F(RenderStates, ResetAndForceSendEveryState) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "Force" : "Reset");
        kvtest::GLCallLog log;
        const uint32_t samplersBefore = g_SamplerValues.settingsCounter;
        // Force is expected to send by itself, so no Flush follows it. Reset is followed by one,
        // and both routes have to end in the same calls.
        if (force) {
            m_states->Force();  // pending equals applied here
        } else {
            m_states->Reset();
            m_states->Flush();
        }
        // Eight stages of ten settings make 80: each sampler setting is sent again although none
        // of them has changed.
        EXPECT_EQ(g_SamplerValues.settingsCounter - samplersBefore, 80u);
        // One call for each applying render state: depth test, blend, stencil
        // and cull toggles; the factor pairs; masks; functions.
        EXPECT_EQ(log.Count("glBlendFuncSeparate"), 4);
        EXPECT_EQ(log.Count("glStencilOp"), 3);
        EXPECT_EQ(log.Count("glStencilFunc"), 3);
        EXPECT_TRUE(log.Saw("glDepthFunc", {GL_LEQUAL}));
        EXPECT_TRUE(log.Saw("glColorMask", {1, 1, 1, 1}));
        EXPECT_TRUE(log.Saw("glStencilMask", {double(0xFFFFFFFFu)}));
        EXPECT_TRUE(log.Saw("glEnable", {GL_BLEND}));
        EXPECT_TRUE(log.Saw("glDisable", {GL_CULL_FACE}));
        EXPECT_FALSE(m_states->AnyDirty());
    }
}

// Saves fill entries 0 to 30, so entry n holds value n and the depth reaches 31. Each restore
// lowers the depth first and then reads the entry at the new depth: from 31 it reads entry 30, and
// so on down to entry 0.
TEST_F(RenderStates, ThirtyOneLevelsThenTheStackIsFull) {
    // Level n holds alphatestref n.
    for (int level = 0; level < 31; ++level) {
        m_states->SetRenderState(eRS_AlphaRef, uint32_t(level));
        m_states->SaveStates();
    }
    EXPECT_EQ(m_states->StackDepth(), 31);
    EXPECT_EQ(m_capture.text, "");
    m_states->SetRenderState(eRS_AlphaRef, 100);
    m_states->SaveStates();  // overwrites entry 31, not counted
    EXPECT_EQ(m_capture.text, "GPU state stack has run out of space\n");
    EXPECT_EQ(m_states->StackDepth(), 31);
    // Neither 200 nor the 100 of the uncounted save may come back. The restore has to skip entry
    // 31 and give 30.
    m_states->SetRenderState(eRS_AlphaRef, 200);
    m_states->RestoreStates(false);
    EXPECT_EQ(m_states->GetRenderState(eRS_AlphaRef), 30u) << "the set saved at depth 30";
    for (int level = 29; level >= 0; --level) {
        m_states->RestoreStates(false);
        ASSERT_EQ(m_states->GetRenderState(eRS_AlphaRef), uint32_t(level));
    }
    EXPECT_EQ(m_states->StackDepth(), 0);
    // Below the bottom: a message and entry 0 again.
    m_states->SetRenderState(eRS_AlphaRef, 77);
    m_capture.text.clear();
    m_states->RestoreStates(false);
    EXPECT_EQ(m_capture.text, "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(m_states->GetRenderState(eRS_AlphaRef), 0u);
}

TEST_F(RenderStates, RestoredValuesFollowTheAppliedOnes) {
    // The saved set holds the defaults, depth function 4 and address mode 1. After the flush the
    // applied values are 2 and 0, so restoring has to mark both states again or GL would keep the
    // newer values. Passing false leaves these changes pending, which is what lets the masks be
    // checked.
    m_states->SaveStates();
    m_states->SetRenderState(eRS_ZFunc, 2);
    m_states->SetSamplerState(7, eSamp_AddressV, 0);
    m_states->Flush();  // applied: 2 and 0
    m_states->RestoreStates(false);
    EXPECT_EQ(m_states->GetRenderState(eRS_ZFunc), 4u);
    EXPECT_EQ(m_states->m_RenderDirty, uint64_t(1) << eRS_ZFunc) << "restored value differs from the applied one";
    EXPECT_EQ(m_states->GetSamplerState(7, eSamp_AddressV), 1u);
    EXPECT_EQ(m_states->m_SamplerDirty[0], 0u);
    // Sampler bits are numbered stage times ten plus setting, over two 64-bit words. Stage 7
    // starts at bit 70, so its settings fall in the second word, and 64 is taken off to get the
    // bit within it.
    EXPECT_EQ(m_states->m_SamplerDirty[1], uint64_t(1) << (7 * eSamp_MAX + eSamp_AddressV - 64));
}

TEST_F(RenderStates, PeeksReadTheLatestSavedSet) {
    // With nothing saved a peek answers 0 and prints its own message, without touching the pending
    // values.
    EXPECT_EQ(m_states->PeekPrevState(eRS_ZFunc), 0u);
    EXPECT_EQ(m_states->PeekPrevSamplerState(0, eSamp_MaxAniso), 0u);
    EXPECT_EQ(m_capture.text,
              "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n"
              "RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
    m_states->SetRenderState(eRS_ZFunc, 6);
    m_states->SetSamplerState(2, eSamp_MaxAniso, 4);
    m_states->SaveStates();
    // The pending values now differ from the saved ones, 3 against 6 and 8 against 4, so a peek
    // that read the pending set would be noticed.
    m_states->SetRenderState(eRS_ZFunc, 3);
    m_states->SetSamplerState(2, eSamp_MaxAniso, 8);
    EXPECT_EQ(m_states->PeekPrevState(eRS_ZFunc), 6u);
    EXPECT_EQ(m_states->PeekPrevSamplerState(2, eSamp_MaxAniso), 4u);
    EXPECT_EQ(m_states->PeekPrevState(38), 0u);
    EXPECT_EQ(m_states->PeekPrevSamplerState(8, 0), 0u);
}

TEST_F(RenderStates, AFreedTextureLeavesTheStageAndEverySavedSet) {
    // Made-up addresses: the calls below may store and compare these pointers but not read through
    // them.
    auto* texture = reinterpret_cast<Texture*>(uintptr_t(0x1000));
    auto* other = reinterpret_cast<Texture*>(uintptr_t(0x2000));
    m_states->SetTexture(3, texture);
    m_states->SetTexture(4, other);
    m_states->SaveStates();
    m_states->SaveStates();
    m_states->ClearTexture(texture);
    EXPECT_EQ(m_states->GetTexture(3), nullptr);
    EXPECT_EQ(m_states->GetTexture(4), other);
    // Stage 3 gets another texture so that the restores have something to replace. Restoring
    // lowers the depth but leaves the entries' contents, so m_Stack can still be read directly
    // afterwards.
    m_states->SetTexture(3, other);
    m_states->RestoreStates(false);
    m_states->RestoreStates(false);
    EXPECT_EQ(m_states->m_Stack[0].textures[3], nullptr);
    EXPECT_EQ(m_states->m_Stack[1].textures[3], nullptr);
    EXPECT_EQ(m_states->m_Stack[0].textures[4], other);
}

TEST_F(RenderStates, ASamplerChangedBackClearsOnlyItsOwnBit) {
    m_states->SetSamplerState(0, eSamp_MaxAniso, 2);
    m_states->SetSamplerState(4, eSamp_MagFilter, 0);
    m_states->SetSamplerState(7, eSamp_MipEnable, 0);  // bit 79, the second word
    EXPECT_EQ(m_states->m_SamplerDirty[1], uint64_t(1) << (79 - 64));
    m_states->SetSamplerState(4, eSamp_MagFilter, 1);
    m_states->SetSamplerState(7, eSamp_MipEnable, 2);
    // Only stage 0's setting 8 is left, at bit 0 * 10 + 8. The summary is down to bit 0, which
    // stands for the first sampler word; the second word's bit went when that word became zero.
    EXPECT_EQ(m_states->m_SamplerDirty[0], uint64_t(1) << 8);
    EXPECT_EQ(m_states->m_SamplerDirty[1], 0u);
    EXPECT_EQ(m_states->m_AnyDirty, 1u);
    m_states->Flush();
    EXPECT_EQ(m_states->GetCurrentSamplerState(0, eSamp_MaxAniso), 2u);
    EXPECT_EQ(g_SamplerValues.maxAniso[0], 2);
}

TEST_F(RenderStates, OutOfRangeIndicesAreIgnoredAndAnswerZero) {
    // A byte copy of the whole manager, so that a stray write to a value, a mask or the stack
    // shows in the memcmp.
    const RenderStateManager before = *m_states;
    m_states->SetRenderState(38, 5);
    m_states->SetSamplerState(8, 0, 5);
    m_states->SetSamplerState(-1, 0, 5);
    // Stage and setting need separate range checks: stage 0 with setting 10 would give bit 0 * 10
    // + 10, which belongs to stage 1's setting 0.
    m_states->SetSamplerState(0, 10, 5);
    m_states->SetTexture(8, reinterpret_cast<Texture*>(uintptr_t(0x1000)));
    EXPECT_EQ(std::memcmp(&before, m_states, sizeof before), 0);
    EXPECT_EQ(m_states->GetRenderState(38), 0u);
    EXPECT_EQ(m_states->GetSamplerState(8, 0), 0u);
    EXPECT_EQ(m_states->GetCurrentSamplerState(0, 10), 0u);
    EXPECT_EQ(m_states->GetTexture(8), nullptr);
}

TEST_F(RenderStates, WritesStatesOneToThirtySevenToABuffer) {
    IBuffer buffer(256, eBuffer_Format_Grow, 1);
    m_states->SetRenderState(eRS_ZEnable, 9);
    m_states->SetRenderState(eRS_BlendOpAlpha, 3);
    // State 0 is left out, so state n lands in word n - 1, and 37 words of four bytes leave the
    // position at 148. No flush came before, so it is the pending values that are written.
    EXPECT_EQ(m_states->WriteStatesToBuffer(&buffer), 37);
    uint32_t words[37] = {};
    ASSERT_EQ(buffer.m_position, 148u);
    // Writing left the position at the end of the data, so it has to go back before the read.
    buffer.Seek(eBuffer_Start, 0);
    buffer.Read(words, sizeof(uint32_t), 37);
    EXPECT_EQ(words[0], 9u);
    EXPECT_EQ(words[eRS_ZFunc - 1], 4u);
    EXPECT_EQ(words[36], 3u);
}

TEST_F(RenderStates, DefaultsAfterReset) {
    m_states->SetRenderState(0, 11);
    m_states->SetRenderState(eRS_BlendOp, 2);
    // The flush makes 11 and 2 the applied values. Reset has no default of its own for state 0 and
    // the blend operation and leaves them at these, while the unflushed source blend of 1 gives
    // way to its default, 5.
    m_states->Flush();
    m_states->SetRenderState(eRS_SrcBlend, 1);
    m_states->Reset();
    EXPECT_EQ(m_states->GetRenderState(eRS_SrcBlend), 5u);
    EXPECT_EQ(m_states->GetRenderState(eRS_StencilMask), 0xFFFFFFFFu);
    EXPECT_EQ(m_states->GetRenderState(eRS_FogEnd), 0x3F800000u);
    EXPECT_EQ(m_states->GetRenderState(0), 11u) << "state 0 keeps its last applied value";
    EXPECT_EQ(m_states->GetRenderState(eRS_BlendOp), 2u);
    EXPECT_EQ(m_states->GetSamplerState(5, eSamp_MaxMip), 0x41800000u);  // 16.0
    EXPECT_EQ(m_states->GetSamplerState(5, eSamp_MipEnable), 2u);
}

}  // namespace
