#pragma once
// What every widget's event code shares (include after app/code.h): the
// pointer tests of sc_mouse and sc_mouse_in_surface, the test for an open
// modal dialog, the surface upkeep and the compositing into the owner's
// surface. Each takes the running handler's self and other, as its own
// code would.
//  P1. The pointer is over the caller when its rectangle x..x + w, y..y + h
//      holds (mouse_x, mouse_y), edges included; a w or h that is no number
//      fails the test.
//  P2. The pointer is inside the owner when the caller has no owner
//      (draw_to_surface noone), when the owner has gone (it counts as no
//      owner, as the compositing does), when the owner is a smart-text
//      editor, or when the owner's rectangle holds the pointer.
//  P3. Compositing: with an owner, its surface becomes the target and the
//      offsets draw_to_surface_x, draw_to_surface_y are minus its x and y;
//      without one they are 0. CompositeEnd resets the target when
//      CompositeBegin set it.
//  P4. The objects the target and wheel rules read (dialogs, side panel,
//      account menu, toolbars, day view, editors) may be placed in a room
//      before their own code sets their variables: a variable not set reads
//      as the rule's "nothing" (FieldOr), so such an instance matches no
//      rule instead of raising.
//  P5. A widget given a band by the page that scrolls it (clip_top below
//      clip_bottom, in room coordinates) is drawn only inside the band and
//      takes the pointer only there; without one (unset, or both 0) it is
//      drawn whole.
#include "app/script_numbers.h"
#include "app/widgets/widget_geometry.h"
#include "runtime/script/value/string.h"

namespace tavrin::widgets {

inline bool IsNumberValue(const VXRValue& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// P4: the value of a variable, or `fallback` while it is not set.
inline VXRValue FieldOr(const ::kvl::Var& v, const VXRValue& fallback) {
    return v.Kind() == VALUE_UNSET ? fallback : VXRValue(v.Get());
}
inline VXRValue FieldOr(const ::kvl::Var& v, double fallback) { return FieldOr(v, VXRValue(fallback)); }

inline double MouseX(CInstance* self) { return KVL_BUILTIN(mouse_x).AsReal(); }
inline double MouseY(CInstance* self) { return KVL_BUILTIN(mouse_y).AsReal(); }

// P1 for the rectangle x, y, w, h of `inst` (an instance, or an object's
// first instance); false when there is none.
inline bool PointerOver(CInstance* self, CInstance* other, const VXRValue& inst) {
    if (!KVL_CALL(instance_exists, inst)) return false;
    const VXRValue w = FieldOr(KVL_FIELD(inst, w), VXRValue()), h = FieldOr(KVL_FIELD(inst, h), VXRValue());
    if (!IsNumberValue(w) || !IsNumberValue(h)) return false;
    return InRect(MouseX(self), MouseY(self), KVL_FIELD(inst, x).AsReal(), KVL_FIELD(inst, y).AsReal(), w.AsReal(),
                  h.AsReal());
}
inline bool MouseOverSelf(CInstance* self) {
    const VXRValue w = KVL_SELF(w), h = KVL_SELF(h);
    if (!IsNumberValue(w) || !IsNumberValue(h)) return false;
    return InRect(MouseX(self), MouseY(self), KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), w.AsReal(),
                  h.AsReal());
}

// P2.
inline bool MouseInOwner(CInstance* self, CInstance* other) {
    const VXRValue owner = KVL_SELF(draw_to_surface);
    if (owner.AsReal() == double(noone)) return true;
    if (!KVL_CALL(instance_exists, owner)) return true;
    if (KVL_FIELD(owner, object_index).AsReal() == double(assets::object::ob_smart_text)) return true;
    return PointerOver(self, other, owner);
}

// A modal question or message dialog is open.
inline bool DialogOpen(CInstance* self, CInstance* other) {
    return bool(KVL_CALL(instance_exists, double(assets::object::ob_window_question))) ||
           bool(KVL_CALL(instance_exists, double(assets::object::ob_window_statement)));
}

// The protocol's variables at creation: no surface yet, no owner, offsets
// 0, and the repaint flag as the widget starts it.
inline void ProtocolDefaults(CInstance* self, bool update) {
    KVL_SELF(update) = update;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(draw_to_surface) = double(noone);
    KVL_SELF(draw_to_surface_x) = 0.0;
    KVL_SELF(draw_to_surface_y) = 0.0;
}

// P3.
inline bool CompositeBegin(CInstance* self, CInstance* other) {
    const VXRValue owner = KVL_SELF(draw_to_surface);
    if (KVL_CALL(instance_exists, owner)) {
        KVL_CALL(surface_set_target, KVL_FIELD(owner, surface));
        KVL_SELF(draw_to_surface_x) = -KVL_FIELD(owner, x).AsReal();
        KVL_SELF(draw_to_surface_y) = -KVL_FIELD(owner, y).AsReal();
        return true;
    }
    KVL_SELF(draw_to_surface_x) = 0.0;
    KVL_SELF(draw_to_surface_y) = 0.0;
    return false;
}
inline void CompositeEnd(CInstance* self, CInstance* other, bool owner) {
    if (owner) KVL_CALL(surface_reset_target);
}

// The own surface at the start of a draw: created at (w + extra) x (h +
// extra) when it does not exist (and update set); true when it was made.
inline bool EnsureSurface(CInstance* self, CInstance* other, double w, double h) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) return false;
    KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
    KVL_SELF(update) = true;
    return true;
}
// Resizes an existing surface whose size is not floor(w) x floor(h).
inline void KeepSurfaceSize(CInstance* self, CInstance* other, double w, double h) {
    const VXRValue s = KVL_SELF(surface);
    if (KVL_CALL(surface_get_width, s).AsReal() != std::floor(w) ||
        KVL_CALL(surface_get_height, s).AsReal() != std::floor(h)) {
        KVL_CALL(surface_resize, s, w, h);
        KVL_SELF(update) = true;
    }
}
// The destroy event's part: frees the own surface when it exists.
inline void FreeSurface(CInstance* self, CInstance* other) {
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
}

// P5: the band of the caller, and whether it has one.
struct ClipBand {
    bool set = false;
    double top = 0, bottom = 0;
};
inline ClipBand BandOf(CInstance* self) {
    const VXRValue top = FieldOr(KVL_SELF(clip_top), 0.0), bottom = FieldOr(KVL_SELF(clip_bottom), 0.0);
    if (!IsNumberValue(top) || !IsNumberValue(bottom) || !(top.AsReal() < bottom.AsReal())) return {};
    return {true, top.AsReal(), bottom.AsReal()};
}
// The pointer's row lies in the caller's band, or it has none.
inline bool PointerInBand(CInstance* self) {
    const ClipBand b = BandOf(self);
    return !b.set || (b.top <= MouseY(self) && MouseY(self) < b.bottom);
}
// The drawing clipped to the caller's band, the room's width across; the
// clip in force before, which ClipEnd puts back (nothing is changed for a
// caller without a band).
inline VXRValue ClipBegin(CInstance* self, CInstance* other) {
    const ClipBand b = BandOf(self);
    if (!b.set) return VXRValue();
    const VXRValue was = KVL_CALL(gpu_get_scissor);
    KVL_CALL(gpu_set_scissor, 0, std::floor(b.top), KVL_BUILTIN(room_width), std::floor(b.bottom) - std::floor(b.top));
    return was;
}
inline void ClipEnd(CInstance* self, CInstance* other, const VXRValue& was) {
    if (BandOf(self).set) KVL_CALL(gpu_set_scissor, was);
}

// The current room is the course editor room.
inline bool InCourseEditor(CInstance* self) {
    return KVL_BUILTIN(room).AsReal() == double(assets::room::rm_course_editor);
}

}  // namespace tavrin::widgets
