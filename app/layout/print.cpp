// Printing: sc_print saves the view area right of the side panel and below
// the top row of the application surface as a PNG file the user chooses,
// keeps a capture of the whole surface for the preview and opens the print
// window, whose preview ob_print shows the capture through shader 5.
//
//  P1. Desktop builds ask with the save dialog; an empty answer, or one
//      without the path separator, ends the command: nothing written,
//      captured or switched. The dialog's answer is the one outside path
//      the program writes: the dialog grants exactly that path to the save
//      mapping of the file layer.
//  P2. An empty view area, or a file that cannot be written, saves nothing:
//      a message names the file, and the room stays as it was.
//  P3. Each print that saved its file captures the whole application
//      surface into the persistent controller's print buffer, whatever the
//      room, replacing the last capture; the preview shows the capture
//      taken with the file, and an empty white preview when there is none.
//  P4. Browser builds keep the name in the working directory, save the
//      whole surface through a sprite, and show its pixels in Base64 (shown
//      only in debug mode).
#include <string>

#include "app/code.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

namespace {

constexpr double kWhite = 16777215;
constexpr double kGrow = 1;  // buffer_grow

std::string Text(const VXRValue& v) {
    const char* text = RValueText(&v);
    return text ? std::string(text) : std::string();
}

VXRValue FieldOr(const ::kvl::Var& v, const VXRValue& fallback) {
    return v.Kind() == VALUE_UNSET ? fallback : VXRValue(v.Get());
}

IBuffer* BufferOf(const VXRValue& handle) {
    if (KindOf(&handle) != VALUE_REF) return nullptr;
    const uint64_t bits = uint64_t(handle.v64);
    if (uint32_t(bits >> 32) != uint32_t(BUFFER_REF_TAG)) return nullptr;
    const int index = int(int32_t(uint32_t(bits)));
    if (index < 0) return nullptr;
    return GetIBuffer(index);
}

void Tell(CInstance* self, CInstance* other, const std::string& text) {
    const VXRValue dialog =
        KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
    KVL_WITH(dialog) {
        KVL_SELF(title) = "Print";
        KVL_SELF(text) = text.c_str();
    }
}

// The PNG of the part of the application surface, written whole as the
// file named; false when it could not be encoded or written.
bool SavePart(CInstance* self, CInstance* other, const VXRValue& surface, double left, double top, double w,
              double h, const std::string& name) {
    const VXRValue png = KVL_CALL(buffer_create, 1, kGrow, 1);
    KVL_CALL(surface_save_part, surface, png, left, top, w, h);
    const IBuffer* bytes = BufferOf(png);
    const bool saved = bytes != nullptr && bytes->m_usedSize > 0 &&
                       File_WriteSaveFile(name.c_str(), bytes->m_pData, bytes->m_usedSize);
    KVL_CALL(buffer_delete, png);
    return saved;
}

// P3.
void Capture(CInstance* self, CInstance* other, const VXRValue& surface) {
    const double persistent = double(assets::object::ob_persistent);
    if (!KVL_CALL(instance_exists, persistent)) return;
    const VXRValue old = FieldOr(KVL_FIELD(persistent, print_surface_buffer), VXRValue(-1.0));
    if (BufferOf(old) != nullptr) KVL_CALL(buffer_delete, old);
    KVL_FIELD(persistent, print_surface_buffer_w) = KVL_CALL(surface_get_width, surface);
    KVL_FIELD(persistent, print_surface_buffer_h) = KVL_CALL(surface_get_height, surface);
    const VXRValue capture = KVL_CALL(buffer_create, 1, kGrow, 1);
    KVL_FIELD(persistent, print_surface_buffer) = capture;
    KVL_CALL(buffer_get_surface, capture, surface, 0);
}

// The preview's capture surface filled from the print buffer; -1 when there
// is no capture.
VXRValue CaptureSurface(CInstance* self, CInstance* other) {
    const double persistent = double(assets::object::ob_persistent);
    if (!KVL_CALL(instance_exists, persistent)) return VXRValue(-1.0);
    const VXRValue buffer = FieldOr(KVL_FIELD(persistent, print_surface_buffer), VXRValue(-1.0));
    if (BufferOf(buffer) == nullptr) return VXRValue(-1.0);
    const double w = FieldOr(KVL_FIELD(persistent, print_surface_buffer_w), VXRValue(0.0)).AsReal();
    const double h = FieldOr(KVL_FIELD(persistent, print_surface_buffer_h), VXRValue(0.0)).AsReal();
    if (w < 1 || h < 1) return VXRValue(-1.0);
    const VXRValue surface = KVL_CALL(surface_create, w, h);
    KVL_CALL(buffer_set_surface, buffer, surface, 0);
    return surface;
}

bool SurfaceLive(CInstance* self, CInstance* other, const VXRValue& surface) {
    return surface.AsReal() != -1 && bool(KVL_CALL(surface_exists, surface));
}

}  // namespace

KVL_SCRIPT(sc_print) {
    KVL_ENTER_SCRIPT();
    std::string name = Text(KVL_CALL(string, KVL_BUILTIN(working_directory))) + "print.png";
    const bool desktop = bool(KVL_GLOBAL(not_a_browser));
    if (desktop) {
        name = Text(KVL_CALL(string, KVL_CALL(get_save_filename, "PNG|*.png", "Tavrin_Print")));
        if (name.empty() || KVL_CALL(string_count, KVL_GLOBAL(slash), name.c_str()).AsReal() <= 0) return result;
    }
    const VXRValue surface = KVL_BUILTIN(application_surface);
    if (desktop) {
        const double side = KVL_GLOBAL(ob_calendar_course_selector_width).AsReal();
        const double top = KVL_GLOBAL(event_height_max).AsReal();
        const double left = side + 10;
        const double w = KVL_BUILTIN(room_width).AsReal() - side - 10;
        const double h = KVL_BUILTIN(room_height).AsReal() - top;
        if (w < 1 || h < 1) {
            Tell(self, other, "There is nothing to print: the view is empty. Nothing was saved to " + name + ".");
            return result;
        }
        if (!SavePart(self, other, surface, left, top, w, h, name)) {
            Tell(self, other, "The print could not be saved to " + name + ".");
            return result;
        }
    } else {
        const VXRValue w = KVL_CALL(surface_get_width, surface), h = KVL_CALL(surface_get_height, surface);
        const VXRValue sprite = KVL_CALL(sprite_create_from_surface, surface, 0, 0, w, h, false, false, 0, 0);
        KVL_CALL(sprite_save, sprite, 0, name.c_str());
        KVL_CALL(sprite_delete, sprite);
        const VXRValue raw = KVL_CALL(buffer_create, 1, kGrow, 1);
        KVL_CALL(buffer_get_surface, raw, surface, 0);
        const VXRValue text = KVL_CALL(buffer_base64_encode, raw, 0, KVL_CALL(buffer_get_size, raw));
        KVL_CALL(buffer_delete, raw);
        KVL_CALL_SCRIPT(sc_show_message, text);
    }
    Capture(self, other, surface);
    KVL_CALL(room_goto, double(assets::room::rm_print));
    return result;
}

KVL_EVENT(ob_print, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_WITH(double(assets::object::ob_window)) KVL_SELF(resizable) = true;
    KVL_SELF(w) = 1.0;
    KVL_SELF(h) = 1.0;
    const VXRValue capture = CaptureSurface(self, other);
    KVL_SELF(print_surface) = capture;
    KVL_SELF(print_surface_modified) =
        capture.AsReal() == -1 ? VXRValue(-1.0)
                               : VXRValue(KVL_CALL(surface_create, KVL_CALL(surface_get_width, capture),
                                                   KVL_CALL(surface_get_height, capture)));
    KVL_SELF(surface) = -1.0;
    KVL_SELF(update) = false;
    KVL_SELF(path_filename) = "print.png";
    KVL_SELF(u_texelSize) = KVL_CALL(shader_get_uniform, 3, "u_texelSize");
    KVL_SELF(u_threshold) = KVL_CALL(shader_get_uniform, 3, "u_threshold");
    KVL_SELF(edge_threshold) = 0.2;
}

KVL_EVENT(ob_print, Draw, 73) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    if (SurfaceLive(self, other, KVL_SELF(surface)) &&
        (KVL_CALL(surface_get_width, KVL_SELF(surface)).AsReal() != w ||
         KVL_CALL(surface_get_height, KVL_SELF(surface)).AsReal() != h)) {
        KVL_CALL(surface_free, KVL_SELF(surface));
        KVL_SELF(surface) = -1.0;
    }
    if (!SurfaceLive(self, other, KVL_SELF(surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
        KVL_SELF(update) = true;
    }
    if (!bool(KVL_SELF(update))) return;
    // A capture lost with the graphics context is filled again from the
    // print buffer.
    if (KVL_SELF(print_surface).AsReal() != -1 && !SurfaceLive(self, other, KVL_SELF(print_surface))) {
        KVL_SELF(print_surface) = CaptureSurface(self, other);
        if (SurfaceLive(self, other, KVL_SELF(print_surface_modified)))
            KVL_CALL(surface_free, KVL_SELF(print_surface_modified));
        KVL_SELF(print_surface_modified) = -1.0;
    }
    const VXRValue capture = KVL_SELF(print_surface);
    const bool captured = SurfaceLive(self, other, capture);
    if (captured && !SurfaceLive(self, other, KVL_SELF(print_surface_modified)))
        KVL_SELF(print_surface_modified) =
            KVL_CALL(surface_create, KVL_CALL(surface_get_width, capture), KVL_CALL(surface_get_height, capture));
    const VXRValue modified = KVL_SELF(print_surface_modified);
    if (captured) {
        KVL_CALL(surface_set_target, modified);
        KVL_CALL(draw_clear, kWhite);
        KVL_CALL(shader_set, 5);
        const VXRValue texture = KVL_CALL(surface_get_texture, capture);
        KVL_CALL(texture_get_texel_width, texture);
        KVL_CALL(texture_get_texel_height, texture);
        KVL_CALL(draw_surface, capture, 0, 0);
        KVL_CALL(shader_reset);
        KVL_CALL(surface_reset_target);
    }
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, kWhite);
    if (captured) KVL_CALL(draw_surface_stretched, modified, 0, 0, w, h);
    KVL_CALL(surface_reset_target);
    KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
}

KVL_EVENT(ob_print, Destroy, 0) {
    KVL_ENTER_EVENT();
    if (SurfaceLive(self, other, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
    if (SurfaceLive(self, other, KVL_SELF(print_surface))) KVL_CALL(surface_free, KVL_SELF(print_surface));
    if (SurfaceLive(self, other, KVL_SELF(print_surface_modified)))
        KVL_CALL(surface_free, KVL_SELF(print_surface_modified));
}
