#pragma once
// The graphics built-ins registered through their registration table for a
// test (over the graphics families of gfx_builtin_support.h), with the draw
// state fresh; Stop also pops every surface target and frees every surface.
// A mixin for the pixel fixture.
#include <vector>

#include "runtime/draw/scene/graphic_functions.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/surfaces.h"
#include "tests/support/gfx_builtin_support.h"

namespace scenetest {

using gfxtest::Call;
using gfxtest::ErrorOf;
using gfxtest::Numbers;
using gfxtest::V;

inline V Undefined() { return V(); }

// The draw colour white, alpha 1, circles of 24 steps.
inline void ResetDrawState() {
    Draw_Alpha = 255;
    Draw_Color = 0xFFFFFFFFu;
    GR_Draw_Circle_Precision(24);
}

class SceneBuiltins : public gfxtest::GfxBuiltins {
public:
    void Start() {
        GfxBuiltins::Start();
        InitGraphicFunctions();
        ResetDrawState();
    }
    void Stop() {
        while (StackSP > 0) VXKVL_surface_reset_target();
        for (int stage = 1; stage < 4; ++stage) currenttargets[stage] = -1;
        GR_Surface_FreeAll();
        g_createsurfacedepthbuffers = true;
        GfxBuiltins::Stop();
    }
};

}  // namespace scenetest
