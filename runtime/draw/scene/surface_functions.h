#pragma once
// The surface built-ins: off-screen render targets created, resized, freed
// and queried, set as targets through the back end's surface stack, drawn
// like sprites, copied, read pixel by pixel and saved as PNG images.
// Surface arguments are typed references (tag 0x8000004) or plain ids.
//
//  F1. Reads and saves are clipped to the surface: a pixel outside reads as
//      the real 0, a rectangle with nothing inside writes nothing.
#include "runtime/script/call/registry.h"

inline constexpr int kSurfaceRefTag = 0x8000004;

// What the surface built-ins need of the frame loop, filled at start-up.
struct SSurfaceFunctionHooks {
    // The application surface takes this size at the end of the frame.
    void (*requestApplicationSize)(int width, int height) = nullptr;
};
extern SSurfaceFunctionHooks g_SurfaceFunctionHooks;

void F_SurfaceCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceFormatIsSupported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceResize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetTextureDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetTargetDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceSetTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetTargetExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceSetTargetExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceResetTarget(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceDepthDisable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetDepthDisable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceHasDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurface(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfaceExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfaceStretched(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfaceStretchedExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfacePart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfacePartExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfaceGeneral(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Over the running room's area; nothing without a running room.
void F_DrawSurfaceTiled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSurfaceTiledExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Argument 1: a file name in the save area, or a buffer (written at its position).
void F_SurfaceSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceSavePart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceGetPixelExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The source's pixels replace the destination's (no blending, no depth test).
void F_SurfaceCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SurfaceCopyPart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
