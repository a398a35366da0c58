#include "runtime/gfx/graphics_perf.h"

#include "runtime/core/timing.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/stdlib/debug_output_functions.h"

SOverlayHooks g_OverlayHooks;
float g_curRoomFPS = 0;

TimingData GraphicsPerf::ms_blocks[GraphicsPerf::kMaxBlocks];
int GraphicsPerf::ms_blockCount = 0;
int GraphicsPerf::ms_openCount = 0;
bool GraphicsPerf::ms_inFrame = false;
int64_t GraphicsPerf::ms_Time = 0;
float GraphicsPerf::ms_Resolution = 66666.664f;
int64_t GraphicsPerf::ms_TimingOverflow = 0;
int GraphicsPerf::ms_frameCount = 0;
int GraphicsPerf::ms_minFPS = 2147483647;
int GraphicsPerf::ms_maxFPS = -2147483647 - 1;
int GraphicsPerf::ms_avgFPS = 30;
int GraphicsPerf::ms_frameTextureSwaps = 0;
int GraphicsPerf::ms_frameVertexBatches = 0;
int GraphicsPerf::ms_frames = 0;
int64_t GraphicsPerf::ms_drawCalls = 0;
uint32_t& GraphicsPerf::ms_DisplayFlags = g_DebugOverlay.displayFlags;
uint32_t& GraphicsPerf::ms_MinimisedFlags = g_DebugOverlay.minimisedFlags;
float& GraphicsPerf::ms_frameScale = g_DebugOverlay.frameScale;
float& GraphicsPerf::ms_debugAlpha = g_DebugOverlay.alpha;
bool& GraphicsPerf::ms_debugGamepadEnable = g_DebugOverlay.gamepadNavigation;
int32_t& GraphicsPerf::ms_debugGamepadIndex = g_DebugOverlay.gamepadIndex;

namespace {

// The stack of open blocks, innermost last (indices into ms_blocks).
int g_openBlocks[GraphicsPerf::kMaxOpen];

}  // namespace

void GraphicsPerf::Init() {
    ms_Resolution = 66666.664f;
    ms_openCount = 0;
    ms_inFrame = false;
    ms_frames = 0;
    ms_drawCalls = 0;
}

void GraphicsPerf::BeginFrame() {
    ms_openCount = 0;
    ms_inFrame = true;
    ms_Time = Timing_Time();
    ms_blockCount = 0;
    // The frame's own counters start again (the ended frame's were summed).
    g_numTextureSwaps = 0;
    g_numVertexBatches = 0;
    if (g_OverlayHooks.beginFrame) g_OverlayHooks.beginFrame();
    Push(0xff000080u, "Total");
}

void GraphicsPerf::Push(uint32_t colour, const char* name) {
    if (!ms_inFrame) BeginFrame();
    // P1: a push past either limit is ignored.
    if (ms_blockCount >= kMaxBlocks || ms_openCount >= kMaxOpen) return;
    TimingData& block = ms_blocks[ms_blockCount];
    block.start = block.end = Timing_Time();
    block.colour = colour;
    block.name = name;
    g_openBlocks[ms_openCount++] = ms_blockCount++;
}

void GraphicsPerf::Pop() {
    if (ms_openCount <= 0) return;
    ms_blocks[g_openBlocks[--ms_openCount]].end = Timing_Time();
}

void GraphicsPerf::EndFrame() {
    if (!ms_inFrame) BeginFrame();
    Pop();
    const int64_t frameTime = ms_blocks[0].end - ms_blocks[0].start;
    ms_openCount = 0;
    if (ms_frameCount > 100) {
        const int64_t span = frameTime + ms_TimingOverflow;
        const int fps = span > 0 ? int(1000000 / span) : ms_maxFPS;
        if (fps < ms_minFPS) ms_minFPS = fps;
        if (fps > ms_maxFPS) ms_maxFPS = fps;
        ms_avgFPS = (fps + ms_avgFPS) / 2;
    }
    ++ms_frameCount;
    ms_frameTextureSwaps = g_numTextureSwaps;
    ms_frameVertexBatches = g_numVertexBatches;
    if (g_OverlayHooks.endFrame) g_OverlayHooks.endFrame();
    ms_drawCalls += g_numVertexBatches;
    g_numVertexBatches = 0;
    // A frame shorter than the clock's step reads as one microsecond.
    g_curRoomFPS = 1000000.0f / float(frameTime > 0 ? frameTime : 1);
    ms_inFrame = false;
}

bool GraphicsPerf::IsMouseOverDebugOverlay() {
    return (ms_DisplayFlags & kShown) != 0 && g_OverlayHooks.wantsMouse && g_OverlayHooks.wantsMouse();
}

bool GraphicsPerf::IsKeyboardDebugOverlay() {
    return (ms_DisplayFlags & kShown) != 0 && g_OverlayHooks.wantsKeyboard && g_OverlayHooks.wantsKeyboard();
}
