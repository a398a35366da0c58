/*
 * Declares script built-ins that share one signature, so a registration table can hold them as one
 * kind of function pointer. A call takes its input from args, with argc as the count, and gives
 * its answer through the result reference, since the functions return void. Compiled code has one
 * direct entry as well, which takes a plain C string instead of script values. Two settings are
 * declared here as globals; the vector sprite settings live in the two included headers, so a file
 * that includes this one sees those too.
 */
#pragma once
// The display and window built-ins and the vector sprite settings (their
// rows are in the graphics registration table), with the state they keep.
#include <cstdint>

#include "runtime/script/value/value.h"

#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/draw/vector/vector_cache.h"

// A forward declaration is enough because the class appears below only as a pointer. An
// implementation that reads a member of self or other has to include the instance header itself.
class CInstance;

// Declared here and not defined: exactly one source file must hold the definition, or linking
// fails with a missing or duplicate symbol.
extern bool g_Visible;                 // the window is visible (nothing here changes it)
// A plain global, so a file that includes this header can write it without going through a
// built-in; such a write has to keep to the range given here. Script arguments arrive as RValue,
// so a number from a script is converted to an integer before it can be stored in this type.
extern int32_t g_DisplayTimingMethod;  // 0-2, start 1
// Vector sprites: the anti-aliasing switches and levels are the sprite
// drawing's (sprite_draw.h), the shape cache's settings and statistics
// vector_cache.h's.

// window_set_caption as compiled code calls it.
void VXKVL_window_set_caption(const char* text);

// The contract is the same for the whole list. The valid arguments are args[0] to args[argc - 1],
// so an optional argument needs an argc test before it is read. The return type is void, so a
// value meant for the script has to be written to result. A change to this parameter list has to
// be made in each declaration, each definition and the table's function type together, because the
// table stores them as one type.
void F_DisplayGetWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetFrequency(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetOrientation(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayReset(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayMouseGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayMouseGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayMouseSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawEnableDrawevent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayNoEffectReal0(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplaySetTimingMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetTimingMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplaySetSleepMargin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplayGetSleepMargin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowNoEffect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetFullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetFullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetReal0(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetShowborder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetShowborder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetCaption(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetCaption(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetCursor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetCursor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowEnableBorderlessFullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetBorderlessFullscreen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetMinWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetMaxWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetMinHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetMaxHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetPosition(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowSetRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowCenter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowGetVisibleRects(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMinimise(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowRestore(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseSetLocked(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseGetLocked(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseGetDeltaX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowMouseGetDeltaY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowViewMouseGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowViewMouseGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowViewsMouseGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowViewsMouseGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The six functions from here on work on settings that belong to the sprite drawing, not to this
// header. A change to the type or the range of a level therefore starts in sprite_draw.h, and
// these functions follow it.
void F_DrawEnableSwfAA(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSetSwfAALevel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetSwfAALevel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawEnableSvgAA(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawSetSvgAALevel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawGetSvgAALevel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// From here to the oldest-entry query the functions are a script-side front for the shape cache.
// The values stay with the cache in vector_cache.h; a second copy kept beside these functions
// would drift from what the cache uses.
void F_VectorSpriteCacheLimit(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCachePruneFraction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCachePruneAge(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCacheGetLimit(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCacheGetPruneFraction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCacheGetPruneAge(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCacheGetUsed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCacheGetMaxUsed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VectorSpriteCacheGetOldestEntryAge(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DisplaySetVertexBufferMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
