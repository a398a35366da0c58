// The display and window built-ins, and the vector sprites' anti-aliasing
// and shape-cache settings. They are thin: each reads its arguments and
// calls the window module, the back end or the platform. None raises an
// error or checks its count.
#include "runtime/draw/scene/display_functions.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/core/timing.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

// Connects script calls about the display, the window and vector sprite drawing to the state and
// functions that do the work. Each built-in converts its arguments, then makes one call or touches
// a few globals, and getters store their answer in the result while most setters leave it alone.
// Hooks in g_WindowPlatform and g_WindowInput may be null, so they are tested before use, and a
// missing hook means a default answer or no action. The timing method is the one setting that has
// to be kept in step in several places.
bool g_Visible = true;
// Stays within 0 to 2, because F_DisplaySetTimingMethod refuses anything else.
int32_t g_DisplayTimingMethod = 1;

namespace {

// Gives each function the common built-in signature. It is undefined again at the end, together
// with KV_UNUSED.
#define KV_FN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
// Marks the parameters as used to keep the compiler quiet. It has no effect at run time, so it
// also stands in functions that do use them.
#define KV_UNUSED (void)result, (void)argc, (void)args

// Brings a fraction into range without an error: 1.7 becomes 1 and -0.2 becomes 0.
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

KV_FN(F_DisplayGetWidth) {
    KV_UNUSED;
    VXSetReal(&result, g_DisplayWidth);
}
KV_FN(F_DisplayGetHeight) {
    KV_UNUSED;
    VXSetReal(&result, g_DisplayHeight);
}
KV_FN(F_DisplayGetFrequency) {
    KV_UNUSED;
    // Without a frequency hook the answer is 0, so a script that divides by it has to test for
    // that.
    const float hz = g_WindowPlatform.displayFrequency ? float(g_WindowPlatform.displayFrequency()) : 0.0f;
    VXSetReal(&result, hz);
}
KV_FN(F_DisplayGetOrientation) {
    KV_UNUSED;
    VXSetReal(&result, 0);
}
KV_FN(F_DisplayReset) {
    KV_UNUSED;
    (void)(VXGetInt32(args, 0) & 0xFF);  // the anti-aliasing level: not used by this back end
    // Stored before the reset is requested, so the reset finds the new setting. It is kept even
    // when there is no reset hook.
    g_Sync = VXGetBool(args, 1) ? 1 : 0;
    if (g_WindowInput.requestReset) g_WindowInput.requestReset();
}
KV_FN(F_DisplayMouseGetX) {
    KV_UNUSED;
    // Asks the hook at the moment of the call. Without one the answer is 0, which is also an
    // ordinary coordinate.
    VXSetReal(&result, g_WindowInput.liveMouseX ? g_WindowInput.liveMouseX() : 0);
}
KV_FN(F_DisplayMouseGetY) {
    KV_UNUSED;
    VXSetReal(&result, g_WindowInput.liveMouseY ? g_WindowInput.liveMouseY() : 0);
}
KV_FN(F_DisplayMouseSet) {
    KV_UNUSED;
    const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1);
    if (g_WindowPlatform.displayMouseSet) g_WindowPlatform.displayMouseSet(x, y);
}
KV_FN(F_DrawEnableDrawevent) {
    KV_UNUSED;
    const bool on = VXGetBool(args, 0);
    // The flag belongs to another module and is reached through a pointer; until that pointer is
    // set, the call has no effect.
    if (g_WindowInput.drawAutomatic) *g_WindowInput.drawAutomatic = on;
}
// Stores a real 0, whereas F_WindowNoEffect leaves the result as it was. Choose between the two by
// whether the script name should answer something.
KV_FN(F_DisplayNoEffectReal0) {
    KV_UNUSED;
    VXSetReal(&result, 0);
}
KV_FN(F_DisplaySetTimingMethod) {
    KV_UNUSED;
    const int32_t m = VXGetInt32(args, 0);
    // A value such as 3 changes nothing at all, so the three places written below cannot drift
    // apart.
    if (m < 0 || m > 2) return;
    g_DisplayTimingMethod = m;
    // Methods 0 and 1 run the timer with a fixed step, and only 2 turns it off.
    g_GameTimer.SetFixedStep(m != 2);
    if (g_WindowInput.timingMethod) *g_WindowInput.timingMethod = m;
}
KV_FN(F_DisplayGetTimingMethod) {
    KV_UNUSED;
    VXSetReal(&result, g_DisplayTimingMethod);
}
KV_FN(F_DisplaySetSleepMargin) {
    KV_UNUSED;
    // Keeps the low 32 bits as an unsigned number, and the getter reads it the same way, so -1
    // comes back as 4294967295.
    g_SleepMargin = uint32_t(VXGetInt64(args, 0));
}
KV_FN(F_DisplayGetSleepMargin) {
    KV_UNUSED;
    VXSetReal(&result, double(uint32_t(g_SleepMargin)));
}
KV_FN(F_WindowNoEffect) { KV_UNUSED; }
KV_FN(F_WindowGetVisible) {
    KV_UNUSED;
    // Answers the flag g_Visible without asking the platform.
    VXSetReal(&result, g_Visible ? 1 : 0);
}
KV_FN(F_WindowSetFullscreen) {
    KV_UNUSED;
    GR_Window_Set_FullScreen(VXGetBool(args, 0));
}
KV_FN(F_WindowGetFullscreen) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_FullScreen() ? 1 : 0);
}
KV_FN(F_WindowGetReal0) {
    KV_UNUSED;
    VXSetReal(&result, 0);
}
KV_FN(F_WindowSetShowborder) {
    KV_UNUSED;
    GR_Window_Set_Showborder(VXGetBool(args, 0));
}
KV_FN(F_WindowGetShowborder) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_Showborder() ? 1 : 0);
}
KV_FN(F_WindowSetCaption) {
    KV_UNUSED;
    GR_Window_Set_Caption(VXGetString(args, 0), false);
}
KV_FN(F_WindowGetCaption) {
    KV_UNUSED;
    const char* caption = GR_Window_Get_Caption();
    // A null caption becomes an empty string, so the script gets text in either case.
    VXCreateString(&result, caption ? caption : "");
}
KV_FN(F_WindowSetCursor) {
    KV_UNUSED;
    GR_Window_Set_Cursor(VXGetInt32(args, 0));
}
KV_FN(F_WindowGetCursor) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_Cursor());
}
KV_FN(F_WindowSetColor) {
    KV_UNUSED;
    GR_Window_Set_Color(VXGetUint32(args, 0));
}
KV_FN(F_WindowGetColor) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_Color());
}
KV_FN(F_WindowEnableBorderlessFullscreen) {
    KV_UNUSED;
    GR_Window_Enable_Borderless_Fullscreen(VXGetBool(args, 0));
}
KV_FN(F_WindowGetBorderlessFullscreen) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_Borderless_Fullscreen() ? 1 : 0);
}
KV_FN(F_WindowSetMinWidth) {
    KV_UNUSED;
    GR_Window_Set_Min_Width(VXGetInt32(args, 0));
}
KV_FN(F_WindowSetMaxWidth) {
    KV_UNUSED;
    GR_Window_Set_Max_Width(VXGetInt32(args, 0));
}
KV_FN(F_WindowSetMinHeight) {
    KV_UNUSED;
    GR_Window_Set_Min_Height(VXGetInt32(args, 0));
}
KV_FN(F_WindowSetMaxHeight) {
    KV_UNUSED;
    GR_Window_Set_Max_Height(VXGetInt32(args, 0));
}
KV_FN(F_WindowSetPosition) {
    KV_UNUSED;
    // The arguments are read into locals because C++ does not fix the order in which call
    // arguments are evaluated; this way x is converted before y. The other setters with several
    // numbers do the same.
    const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1);
    GR_Window_Set_Position(x, y);
}
KV_FN(F_WindowSetSize) {
    KV_UNUSED;
    const int w = VXGetInt32(args, 0), h = VXGetInt32(args, 1);
    GR_Window_Set_Size(w, h);
}
KV_FN(F_WindowSetRectangle) {
    KV_UNUSED;
    const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1), w = VXGetInt32(args, 2), h = VXGetInt32(args, 3);
    GR_Window_Set_Rectangle(x, y, w, h);
}
KV_FN(F_WindowCenter) {
    KV_UNUSED;
    GR_Window_Center();
}
KV_FN(F_WindowGetX) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_X());
}
KV_FN(F_WindowGetY) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Get_Y());
}
KV_FN(F_WindowGetWidth) {
    KV_UNUSED;
    // Comes from g_DeviceWidth, while the position getters ask the window module.
    VXSetReal(&result, g_DeviceWidth);
}
KV_FN(F_WindowGetHeight) {
    KV_UNUSED;
    VXSetReal(&result, g_DeviceHeight);
}
// Answers one flat array with eight reals for each rectangle, so rectangle i starts at index 8 * i
// and two rectangles give 16 elements.
KV_FN(F_WindowGetVisibleRects) {
    KV_UNUSED;
    const double l = VXGetReal(args, 0), t = VXGetReal(args, 1), r = VXGetReal(args, 2), b = VXGetReal(args, 3);
    double* rects = nullptr;
    // A negative count is treated as none. The loop then never reads `rects`, which may still be
    // null, and the script gets an empty array.
    const int count = std::max(0, GR_Display_Get_Visible_Rects(l, t, r, b, &rects));
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ARRAY_SetCapacity(array, 8 * count);
    for (int i = 0; i < 8 * count; ++i) {
        array->m_Array[i].val = rects[i];
        array->m_Array[i].kind = VALUE_REAL;
    }
    array->length = 8 * count;
    // The buffer is allocated by the callee and owned here, so it is freed once its numbers are
    // copied. Freeing null is allowed.
    std::free(rects);
    VXSetArray(&result, array);
}
KV_FN(F_WindowMinimise) {
    KV_UNUSED;
    GR_Window_Minimise();
}
KV_FN(F_WindowRestore) {
    KV_UNUSED;
    GR_Window_Restore();
}
KV_FN(F_WindowMouseGetX) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Mouse_Get_X());
}
KV_FN(F_WindowMouseGetY) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Mouse_Get_Y());
}
KV_FN(F_WindowMouseSet) {
    KV_UNUSED;
    const int x = VXGetInt32(args, 0), y = VXGetInt32(args, 1);
    GR_Window_Mouse_Set(x, y);
}
KV_FN(F_WindowMouseSetLocked) {
    KV_UNUSED;
    GR_Window_Mouse_Set_Locked(VXGetBool(args, 0));
}
KV_FN(F_WindowMouseGetLocked) {
    KV_UNUSED;
    // Answers a real boolean, unlike the fullscreen and border getters, which answer the numbers 1
    // and 0.
    VXSetBool(&result, GR_Window_Mouse_Get_Locked());
}
KV_FN(F_WindowMouseGetDeltaX) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Mouse_Get_Delta_X());
}
KV_FN(F_WindowMouseGetDeltaY) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Mouse_Get_Delta_Y());
}
KV_FN(F_WindowViewMouseGetX) {
    KV_UNUSED;
    // The view index is passed on as given; no range is applied here as ViewArg does for the view
    // built-ins.
    VXSetReal(&result, GR_Window_View_Mouse_Get_X(VXGetInt32(args, 0)));
}
KV_FN(F_WindowViewMouseGetY) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_View_Mouse_Get_Y(VXGetInt32(args, 0)));
}
KV_FN(F_WindowViewsMouseGetX) {
    KV_UNUSED;
    // Takes nothing from the script, and the index is fixed at 0.
    VXSetReal(&result, GR_Window_Views_Mouse_Get_X(0));
}
KV_FN(F_WindowViewsMouseGetY) {
    KV_UNUSED;
    VXSetReal(&result, GR_Window_Views_Mouse_Get_Y(0));
}

// ---- vector sprite settings ----

KV_FN(F_DrawEnableSwfAA) {
    KV_UNUSED;
    g_SWF_AA = VXGetBool(args, 0);
}
KV_FN(F_DrawSetSwfAALevel) {
    KV_UNUSED;
    // The level is stored apart from the on/off switch, so it can be set while anti-aliasing is
    // off. The SVG pair below is separate from this one.
    g_SWF_AA_extrascale = Clamp01(VXGetFloat(args, 0));
}
KV_FN(F_DrawGetSwfAALevel) {
    KV_UNUSED;
    VXSetReal(&result, g_SWF_AA_extrascale);
}
KV_FN(F_DrawEnableSvgAA) {
    KV_UNUSED;
    g_SVG_AA = VXGetBool(args, 0);
}
KV_FN(F_DrawSetSvgAALevel) {
    KV_UNUSED;
    g_SVG_AA_extrascale = Clamp01(VXGetFloat(args, 0));
}
KV_FN(F_DrawGetSvgAALevel) {
    KV_UNUSED;
    VXSetReal(&result, g_SVG_AA_extrascale);
}
KV_FN(F_VectorSpriteCacheLimit) {
    KV_UNUSED;
    // The limit goes through a function, while the two prune settings are plain stores.
    SetVectorShapeLRUSize(VXGetInt32(args, 0));
}
KV_FN(F_VectorSpriteCachePruneFraction) {
    KV_UNUSED;
    g_VectorShapeLRUPruneFraction = Clamp01(VXGetFloat(args, 0));
}
KV_FN(F_VectorSpriteCachePruneAge) {
    KV_UNUSED;
    // Stored without a clamp, unlike the prune fraction.
    g_VectorShapeLRUPruneAge = VXGetInt32(args, 0);
}
KV_FN(F_VectorSpriteCacheGetLimit) {
    KV_UNUSED;
    VXSetInt32(&result, g_VectorShapeLRUSizeLimit);
}
KV_FN(F_VectorSpriteCacheGetPruneFraction) {
    KV_UNUSED;
    VXSetReal(&result, g_VectorShapeLRUPruneFraction);
}
KV_FN(F_VectorSpriteCacheGetPruneAge) {
    KV_UNUSED;
    VXSetInt32(&result, g_VectorShapeLRUPruneAge);
}
KV_FN(F_VectorSpriteCacheGetUsed) {
    KV_UNUSED;
    VXSetInt32(&result, g_VectorShapeLRUCurrSize);
}
KV_FN(F_VectorSpriteCacheGetMaxUsed) {
    KV_UNUSED;
    // Reads a different variable from the limit getter, so the two answers need not agree.
    VXSetInt32(&result, g_VectorShapeLRUMaxSize);
}
KV_FN(F_VectorSpriteCacheGetOldestEntryAge) {
    KV_UNUSED;
    // Answered as a 64-bit integer, wider than the 32-bit prune age it may be compared with.
    VXSetInt64(&result, GetVectorShapeLRUOldestEntryAge());
}

// The vertex-buffer method of another platform; no script name reaches it.
KV_FN(F_DisplaySetVertexBufferMethod) {
    KV_UNUSED;
    VXSetReal(&result, 0);
}

// Takes the text directly, with no argument array or result, and makes the same call as
// F_WindowSetCaption; keep the two alike.
void VXKVL_window_set_caption(const char* text) { GR_Window_Set_Caption(text, false); }

#undef KV_UNUSED
#undef KV_FN
