/*
 * Implements script built-ins that set and read the draw colour and alpha, convert colours, clear
 * the target, read single pixels and save screen pixels as PNG. Each built-in unpacks its script
 * arguments with the VXGet functions, hands the work to the graphics or colour layer and stores a
 * number through VXSetReal where it has an answer. Both pixel readers share one helper and differ
 * only in whether the value is reduced to a plain colour afterwards. Both screen savers work out a
 * rectangle and pass it to one shared writer, which owns the pixel buffer until it is freed.
 */
#include "runtime/draw/scene/draw_state_functions.h"

#include <algorithm>

#include "runtime/core/colour.h"
#include "runtime/core/gui_space.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/surface_pixels.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

// The format asked of the grab and the only one the PNG writer below is given.
constexpr int kFormatRGBA8 = 6;

// The argc test comes first so that args[i] is not read past the end. An argument passed as
// undefined counts the same as one left out.
bool Given(int argc, const RValue* args, int i) { return i < argc && KindOf(&args[i]) != VALUE_UNDEFINED; }

uint32_t AlphaByte(float alpha) { return uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f); }

// Grabs w x h pixels at (x, y) of the current target and writes them as an
// opaque PNG; `what` names the built-in in the format error.
void SaveScreenRect(const char* path, int x, int y, int w, int h, const char* what) {
    // Goes in as the wanted format and comes back as the format of the grabbed pixels, which is
    // why it is tested after the call.
    int format = kFormatRGBA8;
    uint8_t* pixels = Graphics::GrabScreenRect(w, h, x, y, w, h, &format);
    // A failed grab ends quietly: no file is written and no script error is raised.
    if (pixels == nullptr) return;
    if (format != kFormatRGBA8) {
        // The buffer belongs to this function once the grab succeeds, so the error path has to
        // free it as well as the normal one.
        KV_FREE(pixels);
        return VXError("%s() trying to save screen from surface with unsupported format %s", what,
                       GetSurfaceFormatName(format));
    }
    SetImageALPHA(pixels, w, h);
    WritePNG32(path, pixels, w, h, -1);
    KV_FREE(pixels);
}

void GetPixel(RValue& result, RValue* args) {
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    int wx = 0, wy = 0;
    // The conversion goes through Current_View, so the same room position can name a different
    // window pixel in each view.
    GR_Window_View_Convert_World(Current_View, x, y, &wx, &wy);
    GR_D3D_GetPixel(wx, wy, &result);
}

}  // namespace

void ReducePixelToColour(RValue& value) {
    if (KindOf(&value) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = value.pRefArray;
        // Starts as zeros, so an array with fewer than three elements still yields three, the
        // absent ones being 0. The numbers are copied out before CreateArray writes to the same
        // value they are read from.
        double first[3] = {};
        for (int i = 0; i < 3 && i < array->length; ++i) first[i] = array->m_Array[i].val;
        CreateArray(&value, 3, first);
    } else if (KindOf(&value) == VALUE_REAL) {
        // Goes through a 64-bit integer because a pixel with its top byte set exceeds the signed
        // 32-bit range: 4278190335 (0xFF0000FF) is cut to 255. Kinds other than array and real
        // pass through unchanged.
        VXSetReal(&value, double(uint32_t(int64_t(value.val)) & 0xFFFFFF));
    }
}

// For 255, 128, 0 the sum is 255 + 32768 = 33023 (0x0080FF). With a red of 300 the low byte
// becomes 44 and the green byte gains 1.
int32_t VXKVL_make_color_rgb(int32_t red, int32_t green, int32_t blue) {
    // Components are not masked: red overflows into green (wrapping, not undefined).
    return int32_t(uint32_t(red) + uint32_t(green) * 256u + uint32_t(blue) * 65536u);
}
int64_t VXKVL_color_get_red(int64_t colour) { return colour & 0xFF; }
// The shift binds tighter than the mask, so this is (colour >> 8) & 0xFF: 0x408020 gives 0x80.
int64_t VXKVL_color_get_green(int64_t colour) { return colour >> 8 & 0xFF; }
int64_t VXKVL_color_get_blue(int64_t colour) { return colour >> 16 & 0xFF; }

void F_DrawSetColor(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXKVL_draw_set_colour(uint32_t(VXGetInt32(args, 0)));
}

// The mask drops the top byte, which carries the alpha, so scripts see the colour alone.
void F_DrawGetColor(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, Draw_Color & 0xFFFFFF); }

void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int, RValue* args) { VXKVL_draw_set_alpha(VXGetFloat(args, 0)); }

void F_DrawGetAlpha(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Maps the byte to 0-1 in steps of 1/255: a byte of 127 reads as about 0.498, not 0.5.
    VXSetReal(&result, float(Draw_Alpha) / 255.0f);
}

void F_MakeColorRGB(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, VXKVL_make_color_rgb(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2)));
}

void F_MakeColorHSV(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const THSV hsv = Color_HSV(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2));
    // The unsigned cast keeps a colour with its top bit set from reaching the script as a negative
    // number.
    VXSetReal(&result, uint32_t(Color_HSVToColor(hsv)));
}

void F_ColorGetRed(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, double(VXKVL_color_get_red(VXGetInt32(args, 0))));
}

void F_ColorGetGreen(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, double(VXKVL_color_get_green(VXGetInt32(args, 0))));
}

void F_ColorGetBlue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, double(VXKVL_color_get_blue(VXGetInt32(args, 0))));
}

void F_ColorGetHue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, Color_ColorToHSV(VXGetInt32(args, 0)).hue);
}

void F_ColorGetSaturation(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, Color_ColorToHSV(VXGetInt32(args, 0)).saturation);
}

void F_ColorGetValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, Color_ColorToHSV(VXGetInt32(args, 0)).value);
}

void F_MergeColor(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, Color_Merge(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetFloat(args, 2)));
}

void F_DrawClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The top byte is forced to 255, so whatever the script passes there, the clear is opaque.
    GR_Draw_Clear(uint32_t(VXGetInt32(args, 0)) | 0xFF000000u);
}

void F_DrawClearAlpha(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const uint32_t colour = uint32_t(VXGetInt32(args, 0));
    GR_Draw_Clear_Alpha(colour, VXGetFloat(args, 1));
}

void F_DrawClearDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A wrong count raises the script error and returns before the buffer is touched.
    if (argc != 1) return VXError("draw_clear_depth() - should be passed a single parameter");
    GR_Draw_Clear_Depth(VXGetFloat(args, 0));
}

void F_DrawClearStencil(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) return VXError("draw_clear_stencil() - should be passed a single parameter");
    GR_Draw_Clear_Stencil(uint32_t(VXGetInt32(args, 0)));
}

void F_DrawClearExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const bool colourGiven = Given(argc, args, 0), alphaGiven = Given(argc, args, 1);
    const bool depthGiven = Given(argc, args, 2), stencilGiven = Given(argc, args, 3);
    // Both pairing checks run before the clear, so a call with only one of colour and alpha
    // changes no buffer at all.
    if (colourGiven && !alphaGiven)
        return VXError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
    if (alphaGiven && !colourGiven)
        return VXError("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
    uint32_t colour = 0;
    // The shift is done before the OR, which puts the alpha in the top byte: an alpha of 0.5 adds
    // 0x7F000000.
    if (colourGiven) colour = uint32_t(VXGetInt32(args, 0)) | AlphaByte(VXGetFloat(args, 1)) << 24;
    const float depth = depthGiven ? VXGetFloat(args, 2) : 0.0f;
    const uint32_t stencil = stencilGiven ? uint32_t(VXGetInt32(args, 3)) : 0;
    // Each value travels with its flag. The zeros chosen above are fillers for buffers that were
    // not given, not values to clear to.
    GR_Draw_Clear_Ext(colourGiven, colour, depthGiven, depth, stencilGiven, stencil);
}

void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    GetPixel(result, args);
    ReducePixelToColour(result);
}

// Hands over the pixel value as read, without the reduction to a 24-bit colour or three elements.
void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int, RValue* args) { GetPixel(result, args); }

void F_ScreenSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* path = VXGetString(args, 0);
    int left = 0, top = 0, right = 0, bottom = 0;
    // Yields edges rather than a size, hence the subtractions in the next call.
    Get_FullScreenOffset(&left, &top, &right, &bottom);
    SaveScreenRect(path, left, top, right - left, bottom - top, "screen_save");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* path = VXGetString(args, 0);
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2), w = VXGetInt32(args, 3), h = VXGetInt32(args, 4);
    // Worked in 64 bits: a width near INT_MAX with a negative x must not wrap.
    const int64_t W = GR_Window_Get_Width(), H = GR_Window_Get_Height();
    // Moves the start to the window's edge; the two sizes below lose the part cut off on the left
    // or top. With a 640-wide window, x = -10 and w = 100 give x1 = 0 and w1 = 90, while x = 600
    // and w = 100 give w1 = 40.
    const int64_t x1 = std::max(x, 0), y1 = std::max(y, 0);
    const int64_t w1 = std::min<int64_t>(x < 0 ? int64_t(w) + x : w, W - x1);
    const int64_t h1 = std::min<int64_t>(y < 0 ? int64_t(h) + y : h, H - y1);
    // A start beyond the right or bottom edge makes the remaining size negative, so the test
    // covers that as well as an empty request.
    if (w1 <= 0 || h1 <= 0) return;
    SaveScreenRect(path, int(x1), int(y1), int(w1), int(h1), "screen_save_part");
}
