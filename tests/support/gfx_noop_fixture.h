#pragma once
// Graphics without a context: every GL entry a no-op (so the calls the back
// end makes can be logged with GLCallLog), graphics marked initialised, the
// window as the target, matrices and states fresh. The debug console is
// captured.
#include <gtest/gtest.h>

#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "tests/support/capture_console.h"
#include "tests/support/gl_call_log.h"

namespace kvtest {

// The no-op back end as a part of any fixture (those that must derive from
// another fixture hold one): Start after the base's set-up, Stop before its
// tear-down.
class GfxNoOp {
public:
    void Start() {
        GL_FillNoOp();
        m_console = dbg_csol;
        dbg_csol = &capture;
        m_wasInitialised = g_GraphicsInitialised;
        g_GraphicsInitialised = true;
        g_RenderTargetActive = 1;
        g_States.Reset();
        g_States.Flush();
    }
    void Stop() {
        g_GraphicsInitialised = m_wasInitialised;
        g_RenderTargetActive = 1;
        dbg_csol = m_console;
        GL_ClearEntryPoints();
    }

    CaptureConsole capture;

private:
    tagIConsole* m_console = nullptr;
    bool m_wasInitialised = false;
};

class GfxNoOpFixture : public testing::Test {
protected:
    void SetUp() override { m_noop.Start(); }
    void TearDown() override { m_noop.Stop(); }

private:
    GfxNoOp m_noop;

protected:
    CaptureConsole& m_capture = m_noop.capture;
};

}  // namespace kvtest
