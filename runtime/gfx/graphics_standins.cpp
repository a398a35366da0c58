// STAND-IN(debug) (see graphics_standins.h).
#include "runtime/gfx/graphics_standins.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/value/value.h"

bool g_bProfile = false;

CProfiler g_Profiler;
// m_pushes only grows, while Pop takes m_depth back down; the last kind and index stay set after
// their node is left.
void CProfiler::Push(int kind, int index) {
    ++m_depth;
    ++m_pushes;
    m_lastKind = kind;
    m_lastIndex = index;
}
void CProfiler::Pop() {
    // A Pop with no node open leaves the depth at 0.
    if (m_depth > 0) --m_depth;
}
void CProfiler::Pause() { ++m_pauses; }

