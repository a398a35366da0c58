#include "runtime/draw/scene/surface_functions.h"

#include <algorithm>
#include <cstdio>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/gui_space.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/draw/scene/draw_state_functions.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/surface_pixels.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/debug_output_functions.h"

SSurfaceFunctionHooks g_SurfaceFunctionHooks;
KV_SEAM(g_SurfaceFunctionHooks, requestApplicationSize);

namespace {

constexpr int kFormatRGBA8 = 6;
constexpr int kMaxResize = 8192;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr char kMissing[] = "Trying to use non-existing surface.";

int SurfaceArg(const RValue* args, int i) { return VXGetRef(args, i, kSurfaceRefTag, 0, nullptr, true); }

// The surface of argument i, or -1 after raising the missing-surface error.
int ExistingSurface(const RValue* args, int i) {
    const int id = SurfaceArg(args, i);
    if (GR_Surface_Exists(id)) return id;
    VXError(kMissing);
    return -1;
}

Texture* ColourTexture(int id) { return GR_Texture_Get_Surface(GR_Surface_Get_Texture(id)); }

// The debugger's graphics-resource tag (kind 4) of a surface event.
void DebugTag(const char* format, int a, int b, int c) {
    if (g_pDebugAddTag == nullptr) return;
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    g_pDebugAddTag(4, text);
}

// F1: (x, y, w, h) cut to the surface; false when nothing is left.
bool ClipToSurface(int id, int& x, int& y, int& w, int& h) {
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, GR_Surface_Get_Width(id));
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, GR_Surface_Get_Height(id));
    if (x1 <= x0 || y1 <= y0) return false;
    x = int(x0), y = int(y0), w = int(x1 - x0), h = int(y1 - y0);
    return true;
}

// surface_save and surface_save_part; `part` reads the rectangle arguments.
void Save(RValue* args, bool part, const char* name) {
    const int id = SurfaceArg(args, 0);
    const char* path = nullptr;
    int buffer = -1;
    if (KindOf(&args[1]) == VALUE_STRING)
        path = VXGetString(args, 1);
    else
        buffer = VXGetRef(args, 1, int(BUFFER_REF_TAG), g_BufferCount, reinterpret_cast<void**>(g_Buffers));
    if (!GR_Surface_Exists(id)) return VXError(kMissing);
    Texture* texture = ColourTexture(id);
    const int format = texture != nullptr ? texture->format : 0;
    if (format != kFormatRGBA8)
        return VXError("%s: surface format is %s but must be %s", name, GetSurfaceFormatName(format),
                       GetSurfaceFormatName(kFormatRGBA8));
    int x = 0, y = 0, w = GR_Surface_Get_Width(id), h = GR_Surface_Get_Height(id);
    if (part) x = VXGetInt32(args, 2), y = VXGetInt32(args, 3), w = VXGetInt32(args, 4), h = VXGetInt32(args, 5);
    if (!ClipToSurface(id, x, y, w, h)) return;
    uint8_t* pixels = Graphics::Surface_GrabRect(texture, x, y, w, h);
    if (pixels == nullptr) return;
    if (path != nullptr || buffer >= 0) WritePNG32(path, pixels, w, h, buffer);
    KV_FREE(pixels);
}

// A GR_Surface_Draw-style call after the existence check.
template <typename Draw>
void DrawExisting(RValue* args, Draw draw) {
    const int id = ExistingSurface(args, 0);
    if (id >= 0) draw(id);
}

void Copy(RValue* args, int left, int top, int w, int h, bool whole) {
    const int dest = ExistingSurface(args, 0);
    if (dest < 0) return;
    const int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2);
    const int source = ExistingSurface(args, 3);
    if (source < 0) return;
    if (whole) w = GR_Surface_Get_Width(source), h = GR_Surface_Get_Height(source);
    Texture* from = ColourTexture(source);
    if (!VXKVL_surface_set_target_ext(0, dest, -1)) return;
    g_States.SaveStates();
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ZEnable, 0);
    Graphics::SurfaceCopy(ColourTexture(dest), x, y, from, left, top, w, h);
    g_States.RestoreStates(true);
    VXKVL_surface_reset_target();
}

}  // namespace

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int w = VXGetInt32(args, 0), h = VXGetInt32(args, 1);
    if (w <= 0 || h <= 0)
        return VXError("Can't create a surface with either a width or height with a value less than or equal to zero");
    const int format = argc > 2 ? VXGetInt32(args, 2) : kFormatRGBA8;
    if (!GR_Surface_Is_Format_Supported(format)) return VXError("Surface can't be created with format %d\n", format);
    if (!GR_Texture_Is_Format_Supported(format))
        return VXError("Platform doesn't support surface created with format %d\n", format);
    const int id = GR_Surface_Create(w, h, -1, format);
    VXSetRef(&result, kSurfaceRefTag, id);
    DebugTag("Create %ix%i surface (id %i)", w, h, id);
}

void F_SurfaceCreateExt(RValue&, CInstance*, CInstance*, int, RValue*) {
    VXError("surface_create_ext() not supported");
}

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int format = VXGetInt32(args, 0);
    VXSetReal(&result, GR_Surface_Is_Format_Supported(format) && GR_Texture_Is_Format_Supported(format) ? 1 : 0);
}

void F_SurfaceGetFormat(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, GR_Surface_Get_Format(SurfaceArg(args, 0)));
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = SurfaceArg(args, 0);
    const int w = VXGetInt32(args, 1), h = VXGetInt32(args, 2);
    if (w < 1 || w > kMaxResize || h < 1 || h > kMaxResize) return VXError("Invalid surface dimensions");
    if (id == g_GuiSpace.applicationSurface) {
        if (g_SurfaceFunctionHooks.requestApplicationSize != nullptr)
            g_SurfaceFunctionHooks.requestApplicationSize(w, h);
        return VXSetReal(&result, 1);
    }
    if (!GR_Surface_Exists(id)) return VXError("Surface does not exist");
    const bool resized = GR_Surface_Resize(id, w, h);
    VXSetReal(&result, resized ? 1 : 0);
    if (resized) DebugTag("Resize surface to %ix%i (id %i)", w, h, id);
}

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (KindOf(&args[0]) == VALUE_UNDEFINED) return;
    const int id = SurfaceArg(args, 0);
    if (id < 0) return;
    if (FindActiveSurface(id))
        return VXError(
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from "
            "the surface stack.");
    GR_Surface_Free(id, false);
    DebugTag("Free surface (id %i)", id, 0, 0);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = VXGetRef(args, 0, kSurfaceRefTag, 0, nullptr, true, true);
    VXSetReal(&result, GR_Surface_Exists(id) ? 1 : 0);
}

void F_SurfaceGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, GR_Surface_Get_Width(SurfaceArg(args, 0)));
}

void F_SurfaceGetHeight(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, GR_Surface_Get_Height(SurfaceArg(args, 0)));
}

void F_SurfaceGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetInt64(&result, GR_Surface_Get_Texture(SurfaceArg(args, 0)));
}

void F_SurfaceGetTextureDepth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetInt64(&result, GR_Surface_Get_Texture_Depth(SurfaceArg(args, 0)));
}

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXKVL_surface_get_target());
}

void F_SurfaceGetTargetDepth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXKVL_surface_get_target_depth());
}

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int id = SurfaceArg(args, 0);
    const int depth = argc > 1 ? SurfaceArg(args, 1) : id;
    VXSetReal(&result, VXKVL_surface_set_target_ext(0, id, depth) ? 1 : 0);
}

void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, VXKVL_surface_get_target_ext(VXGetInt32(args, 0)));
}

void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int stage = VXGetInt32(args, 0);
    VXSetReal(&result, VXKVL_surface_set_target_ext(stage, SurfaceArg(args, 1), -1) ? 1 : 0);
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, VXKVL_surface_reset_target() ? 1 : 0);
}

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int, RValue* args) {
    g_createsurfacedepthbuffers = !VXGetBool(args, 0);
}

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_createsurfacedepthbuffers ? 0 : 1);
}

void F_SurfaceHasDepth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int id = SurfaceArg(args, 0);
    if (!GR_Surface_Exists(id)) return VXError("surface_has_depth() - surface does not exist!");
    VXSetBool(&result, GR_Surface_Has_Depth(id));
}

void F_DrawSurface(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DrawExisting(args, [&](int id) { GR_Surface_DrawSimple(id, VXGetFloat(args, 1), VXGetFloat(args, 2)); });
}

void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DrawExisting(args, [&](int id) {
        GR_Surface_Draw(id, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                        VXGetFloat(args, 5), uint32_t(VXGetInt32(args, 6)), VXGetFloat(args, 7));
    });
}

void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DrawExisting(args, [&](int id) {
        GR_Surface_DrawStretched(id, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                                 kWhite, GR_Draw_Get_Alpha());
    });
}

void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DrawExisting(args, [&](int id) {
        GR_Surface_DrawStretched(id, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                                 uint32_t(VXGetInt32(args, 5)), VXGetFloat(args, 6));
    });
}

void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXKVL_draw_surface_part_ext(SurfaceArg(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                                VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6), 1, 1, kWhite,
                                GR_Draw_Get_Alpha());
}

void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXKVL_draw_surface_part_ext(SurfaceArg(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                                VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7),
                                VXGetFloat(args, 8), uint32_t(VXGetInt32(args, 9)), VXGetFloat(args, 10));
}

void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int, RValue* args) {
    DrawExisting(args, [&](int id) {
        GR_Surface_DrawGeneral(id, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                               VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8),
                               VXGetFloat(args, 9), uint32_t(VXGetInt32(args, 10)), uint32_t(VXGetInt32(args, 11)),
                               uint32_t(VXGetInt32(args, 12)), uint32_t(VXGetInt32(args, 13)), VXGetFloat(args, 14));
    });
}

void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const rooms::CRoom* room = rooms::Run_Room;
    if (room == nullptr) return;
    DrawExisting(args, [&](int id) {
        GR_Surface_DrawTiled(id, VXGetFloat(args, 1), VXGetFloat(args, 2), 1, 1, true, true, 0, 0, float(room->m_width),
                             float(room->m_height), kWhite, GR_Draw_Get_Alpha());
    });
}

void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const rooms::CRoom* room = rooms::Run_Room;
    if (room == nullptr) return;
    DrawExisting(args, [&](int id) {
        GR_Surface_DrawTiled(id, VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                             true, true, 0, 0, float(room->m_width), float(room->m_height),
                             uint32_t(VXGetInt32(args, 5)), VXGetFloat(args, 6));
    });
}

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int, RValue* args) { Save(args, false, "F_SurfaceSave"); }

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int, RValue* args) { Save(args, true, "F_SurfaceSavePart"); }

void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    const int id = ExistingSurface(args, 0);
    if (id < 0) return;
    int x = VXGetInt32(args, 1), y = VXGetInt32(args, 2), w = 1, h = 1;
    Texture* texture = ColourTexture(id);
    if (texture == nullptr || !ClipToSurface(id, x, y, w, h)) return;
    uint8_t* pixel = Graphics::Surface_GrabRect(texture, x, y, 1, 1);
    const int converted = ConvertSurfColToRValue(pixel, texture->format, &result);
    if (pixel != nullptr) KV_FREE(pixel);
    if (converted == -1)
        VXError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                GetSurfaceFormatName(texture->format));
}

void F_SurfaceGetPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_SurfaceGetPixelExt(result, self, other, argc, args);
    ReducePixelToColour(result);
}

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int, RValue* args) { Copy(args, 0, 0, 0, 0, true); }

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Copy(args, VXGetInt32(args, 4), VXGetInt32(args, 5), VXGetInt32(args, 6), VXGetInt32(args, 7), false);
}
