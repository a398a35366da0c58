#pragma once
// The draw-state, colour and screen built-ins: the draw colour and alpha,
// colours made and taken apart, clears of the current target, single pixels
// read back and the window's picture saved as a PNG file. Colours are
// 0xBBGGRR; the draw colour carries the draw alpha in its top byte.
#include "runtime/script/call/registry.h"

void F_DrawSetColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSetAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MakeColorRGB(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MakeColorHSV(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ColorGetRed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ColorGetGreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ColorGetBlue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ColorGetHue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ColorGetSaturation(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ColorGetValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MergeColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawClear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawClearAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawClearDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawClearStencil(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Up to four arguments (colour, alpha, depth, stencil); a missing or
// undefined one leaves that buffer alone, but colour and alpha go together.
void F_DrawClearExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Room coordinates of the view being drawn; the pixel of the current target.
void F_DrawGetPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetPixelExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ScreenSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The rectangle is clipped to the window; one with nothing inside saves nothing.
void F_ScreenSavePart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A pixel value of ConvertSurfColToRValue reduced to a colour: a real to its
// low 24 bits, an array to its first three elements.
void ReducePixelToColour(RValue& value);

// Compiled application code's fast paths.
int32_t VXKVL_make_color_rgb(int32_t red, int32_t green, int32_t blue);
int64_t VXKVL_color_get_red(int64_t colour);
int64_t VXKVL_color_get_green(int64_t colour);
int64_t VXKVL_color_get_blue(int64_t colour);
