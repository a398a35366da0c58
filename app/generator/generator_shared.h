#pragma once
// What the assignment generator's event files share (include after
// app/code.h): the layout units, the panel globals, the first instance of
// an object, flags and numbers of other instances read with fallbacks, and
// the pointer tests of the two panels.
#include <string>

#include "app/windows/window_shared.h"

namespace tavrin::generator {

using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

inline double E() { return Num(::kvl::Global(kvlv_event_height_max).Get()); }
inline double M() { return Num(::kvl::Global(kvlv_height_mid).Get()); }

// The first instance of `object`, or no instance.
inline VXRValue FirstOf(CInstance* self, CInstance* other, int object) {
    return KVL_CALL(instance_find, double(object), 0);
}

// Variable `name` of the live instance `id`, `fallback` while it is gone
// or unset.
#define GENERATOR_FIELD(id, name, fallback)                                                         \
    (::tavrin::generator::Live(self, other, (id)) ? VXRValue(TAVRIN_FIELD_OR((id), name, fallback)) \
                                                  : VXRValue(fallback))

// The value's truth by the script rule, false for what is no truth value.
inline bool Truth(const VXRValue& v) {
    if (v.Kind() == VALUE_UNSET || v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_ARRAY) return false;
    return v.AsBool();
}

// The pointer within the instance's rectangle x..x+w, y..y+h (sc_mouse).
inline bool MouseInSelf(CInstance* self, CInstance* other) { return Truth(KVL_CALL_SCRIPT(sc_mouse)); }

// The pointer within the room rectangle, all bounds included.
inline bool MouseIn(CInstance* self, double x1, double y1, double x2, double y2) {
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    return x1 <= mx && mx <= x2 && y1 <= my && my <= y2;
}

// A left press in this step.
inline bool LeftPressed(CInstance* self, CInstance* other) {
    return Truth(KVL_CALL(mouse_check_button_pressed, mb_left));
}

// A question or message dialog is open.
inline bool DialogOpen(CInstance* self, CInstance* other) {
    return Truth(KVL_CALL(instance_exists, double(assets::object::ob_window_question))) ||
           Truth(KVL_CALL(instance_exists, double(assets::object::ob_window_statement)));
}

// The panel's surface kept alive and at floor(w) x floor(h); `update` set
// when it had to be made or resized.
inline void KeepSurface(CInstance* self, CInstance* other) {
    const VXRValue w = KVL_SELF(w).Get(), h = KVL_SELF(h).Get();
    if (!Truth(KVL_CALL(surface_exists, KVL_SELF(surface)))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
        KVL_SELF(update) = true;
    }
    if (KVL_CALL(surface_get_width, KVL_SELF(surface)).AsReal() != std::floor(Num(w)) ||
        KVL_CALL(surface_get_height, KVL_SELF(surface)).AsReal() != std::floor(Num(h))) {
        KVL_CALL(surface_resize, KVL_SELF(surface), w, h);
        KVL_SELF(update) = true;
    }
}

// The scroll bar's recount of the panel, when it still exists.
inline void RefreshScrollbar(CInstance* self, CInstance* other) {
    const VXRValue bar = KVL_SELF(scrollbar_id).Get();
    if (Live(self, other, bar)) KVL_WITH(bar) KVL_CALL(event_user, 0);
}

// The panel's scroll bar, made at its right edge, as long as the panel.
inline VXRValue MakeScrollbar(CInstance* self, CInstance* other) {
    const VXRValue bar = KVL_CALL(instance_create_layer, KVL_BUILTIN(x).AsReal() + Num(KVL_SELF(w).Get()),
                                  KVL_BUILTIN(y), "la_10", double(assets::object::ob_scrollbar));
    const VXRValue me = KVL_BUILTIN(id).Get();
    const VXRValue h = KVL_SELF(h).Get();
    KVL_WITH(bar) {
        KVL_SELF(h) = h;
        KVL_SELF(parent_id) = me;
    }
    return bar;
}

// The panel's surface freed and its scroll bar destroyed.
inline void FreePanel(CInstance* self, CInstance* other) {
    if (Truth(KVL_CALL(surface_exists, KVL_SELF(surface)))) KVL_CALL(surface_free, KVL_SELF(surface));
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    if (Live(self, other, bar)) KVL_CALL(instance_destroy, bar);
}

// The marker that opens every task in the preview's task texts.
inline constexpr const char* kTaskMarker = "QwErTy[DASH]";

}  // namespace tavrin::generator
