// STAND-IN(debug) (see graphics_standins.h).
#include "runtime/gfx/graphics_standins.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/value/value.h"

int64_t GraphicsPerf::ms_TimingOverflow = 0;
int GraphicsPerf::ms_frames = 0;
int64_t GraphicsPerf::ms_drawCalls = 0;
int GraphicsPerf::ms_blockDepth = 0;
uint32_t GraphicsPerf::ms_DisplayFlags = 0;
bool g_bProfile = false;

void GraphicsPerf::Init() {
    ms_frames = ms_blockDepth = 0;
    ms_drawCalls = 0;
}
void GraphicsPerf::BeginFrame() { ++ms_frames; }
// The batch's draw calls are read and reset once a frame (the frame's are
// those since the scene began).
void GraphicsPerf::EndFrame() {
    ms_drawCalls += g_numVertexBatches;
    g_numVertexBatches = 0;
}
void GraphicsPerf::Push(uint32_t, const char*) { ++ms_blockDepth; }
void GraphicsPerf::Pop() { --ms_blockDepth; }

CProfiler g_Profiler;
void CProfiler::Push(int kind, int index) {
    ++m_depth;
    ++m_pushes;
    m_lastKind = kind;
    m_lastIndex = index;
}
void CProfiler::Pop() {
    if (m_depth > 0) --m_depth;
}
void CProfiler::Pause() { ++m_pauses; }

