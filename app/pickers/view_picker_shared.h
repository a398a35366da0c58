#pragma once
// What the side panel's event files share (include after app/code.h): the
// layout units, the reading of a control handle, the tear-down of a
// control, the panel's two button styles and the course word.
#include <cmath>
#include <string>
#include <vector>

#include "app/windows/window_shared.h"

namespace tavrin::pickers::panel {

using namespace tavrin::windows;
using tavrin::IsIndexValue;

inline double E() { return Num(::kvl::Global(kvlv_event_height_max).Get()); }
inline double M() { return Num(::kvl::Global(kvlv_height_mid).Get()); }

// A control handle of the panel: its id, or no instance while never set.
#define PANEL_HANDLE(name) VXRValue(TAVRIN_SELF_OR(name, ::tavrin::windows::kNoone))

// A number variable of instance `id`, `fallback` while it is gone or unset.
#define PANEL_NUM(id, name, fallback) \
    (Live(self, other, (id)) ? Num(TAVRIN_FIELD_OR((id), name, fallback), fallback) : double(fallback))

// The persistent controller, or no instance (a room run without one).
inline VXRValue Controller(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_find, double(assets::object::ob_persistent), 0);
}
// Variable `name` of the controller, `fallback` without one or while unset.
#define CONTROLLER_OR(name, fallback)                                                                          \
    (Live(self, other, ::tavrin::pickers::panel::Controller(self, other))                                   \
         ? VXRValue(TAVRIN_FIELD_OR(::tavrin::pickers::panel::Controller(self, other), name, fallback)) \
         : VXRValue(fallback))

// Destroys the control in `handle`, also when it is deactivated (a hidden
// control of the scheduling method goes with its tab).
inline void DestroyControl(CInstance* self, CInstance* other, const VXRValue& handle) {
    if (!tavrin::IsIndexValue(handle) || handle.AsReal() == kNoone) return;
    if (!Live(self, other, handle)) KVL_CALL(instance_activate_object, handle);
    if (Live(self, other, handle)) KVL_CALL(instance_destroy, handle);
}

// The width of `text` in the button font; the draw font is the main font
// after.
inline double ButtonTextWidth(CInstance* self, CInstance* other, const VXRValue& text) {
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    const double w = KVL_CALL(string_width, text).AsReal();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    return w;
}

inline VXRValue MakeOn(CInstance* self, CInstance* other, const char* layer, double object, double x = 0,
                       double y = 0) {
    return KVL_CALL(instance_create_layer, x, y, layer, object);
}

// The standard button: its text, a row of M, as wide as its text in the
// button font and E, outlined and filled in the accent colour.
inline VXRValue MakeStandardButton(CInstance* self, CInstance* other, const std::string& text) {
    const VXRValue b = MakeOn(self, other, "la_10", double(assets::object::ob_button));
    const double w = ButtonTextWidth(self, other, text.c_str()) + E();
    KVL_WITH(b) {
        KVL_SELF(text) = text.c_str();
        KVL_SELF(h) = M();
        KVL_SELF(w) = w;
        KVL_SELF(outline) = KVL_GLOBAL(accent).Get();
        KVL_SELF(color) = KVL_GLOBAL(primary).Get();
        KVL_SELF(color_background) = KVL_GLOBAL(accent).Get();
    }
    return b;
}

// The accent turned to hue 0.
inline VXRValue DangerColour(CInstance* self, CInstance* other) {
    const VXRValue accent = KVL_GLOBAL(accent);
    return KVL_CALL(make_color_hsv, 0, KVL_CALL(color_get_saturation, accent), KVL_CALL(color_get_value, accent));
}

inline std::string CourseWord(CInstance* self, CInstance* other) {
    return Text(KVL_CALL(string, KVL_GLOBAL(terminology_course)));
}
inline std::string CourseWordLower(CInstance* self, CInstance* other) {
    return Text(KVL_CALL(string_lower, KVL_CALL(string, KVL_GLOBAL(terminology_course))));
}

// Every general window lays out its page.
inline void ArrangeWindows(CInstance* self, CInstance* other) {
    KVL_WITH(double(assets::object::ob_window)) KVL_CALL(event_user, 3);
}

// The labels of `menu`, and their widths in the button font.
inline std::vector<double> LabelWidths(CInstance* self, CInstance* other, const VXRValue& menu) {
    std::vector<double> widths;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    for (int i = 0, n = Length(menu); i < n; ++i) widths.push_back(KVL_CALL(string_width, Elem(menu, i)).AsReal());
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    return widths;
}

}  // namespace tavrin::pickers::panel
