#pragma once
// Drawing sprite frames (the CSprite::Draw* members, sprite.h): frame choice
// from a real subimage, culling with a bounding sphere against the view
// frustum, and dispatch by kind (bitmap frames through the back end's
// textured quads, nine-slices, SWF and vector frames).
//
//  D1. Frame i = floor(subimage) mod n, negative remainders wrapped; a
//      non-finite subimage is frame 0; the arithmetic is in double, so no
//      huge value reaches an int.
//  D2. Culling (Draw, DrawSimple, DrawGeneral and the instance forms) is
//      skipped while CSprite::ms_ignoreCull is set; a culled sprite says
//      nothing. The view planes under the world matrix are kept until a
//      matrix (g_MatrixSetID) or the drawing depth changes.
//  D3. A frame the back end refuses prints "Error attempting to draw sprite
//      (N) name" with the operation's number; a missing page entry prints
//      "Error: Texture page for name is not loaded". Drawing goes on.
//  D4. DrawPos, DrawPart, DrawGeneral and DrawTiled of an enabled nine-slice
//      raise a script error and draw nothing.
// Main thread only.
#include <cstdint>

class CInstance;
class CSprite;
struct RValue;

extern float g_SWF_twipscale;  // pixels per SWF unit
extern bool g_SWF_AA;          // anti-aliased SWF shapes
extern bool g_SVG_AA;          // anti-aliased vector shapes
extern float g_SWF_AA_extrascale;
extern float g_SVG_AA_extrascale;

// D1; count must be at least 1.
int GetIndexFromImageIndex(float subimage, int count);

// sphere_is_visible(x, y, z, radius): whether the sphere touches the view
// frustum (a bool value).
void F_SphereIsVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The shared work of the position and instance forms (frame already chosen,
// kinds other than skeleton). pageMessage and textureMessage number the
// refusal texts (0: the unnumbered one).
namespace spritedraw {
inline constexpr int kMaxTiles = 1 << 20;  // SWF and vector tiles of one call

void DrawScaled(CSprite* sprite, int frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha, int pageMessage, int textureMessage);
// nineSliceFrame: the frame an enabled nine-slice draws (-1: `frame`).
void DrawUnscaled(CSprite* sprite, int frame, float x, float y, int pageMessage, int textureMessage,
                  int nineSliceFrame = -1);
// trunc(index) mod count in double, wrapped into [0, count); non-finite: 0.
int TruncatedFrame(double index, int count);
// index wrapped into [0, count) as a real, then truncated; non-finite: 0.
int WrappedFrame(double index, int count);
}  // namespace spritedraw
