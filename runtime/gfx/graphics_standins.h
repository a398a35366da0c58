#pragma once
// STAND-IN(debug) for what the graphics core calls in subjects not built yet,
// with the signatures those subjects keep. Each subject replaces its part.
#include <cstdint>

#include "runtime/gfx/graphics_perf.h"

struct RValue;

// The profiler's on switch (the frame loop reads it too).
extern bool g_bProfile;

// STAND-IN(debug): the profiler's scope (engine kind, tag) and its nodes; until the
// profiler subject the nodes are only counted (kind 0 a built-in with its
// function index, kind 1 a code block with its code index).
class CProfiler {
public:
    void Push(int kind, int index);
    void Pop();
    void Pause();
    int m_depth = 0;    // nodes entered and not left
    int m_pushes = 0;   // nodes ever entered
    int m_lastKind = -1;
    int m_lastIndex = -1;
    int m_pauses = 0;
    class ScopeBlock {
    public:
        ScopeBlock(int, int) : m_open(g_bProfile) {}
        ~ScopeBlock() { m_open = false; }
        ScopeBlock(const ScopeBlock&) = delete;
        ScopeBlock& operator=(const ScopeBlock&) = delete;

    private:
        bool m_open;
    };
};
extern CProfiler g_Profiler;

// One read-back pixel as a script value; see surface_pixels.h.
void ConvertSurfColToRValue(const uint8_t* pixel, int format, RValue* out);
