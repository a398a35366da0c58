#pragma once
// What the room layouts share (include after app/code.h): the layout units,
// the reading of a number variable of another instance, the first instance
// of an object, and the clamp whose upper bound wins.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/windows/window_shared.h"

namespace tavrin::layout {

using tavrin::windows::kNoone;
using tavrin::windows::Live;
using tavrin::windows::Num;

// A live instance looked up once: its variables are then read and written
// without finding it again (null while it does not exist or is inactive).
struct Ref {
    VXObjectBase* o = nullptr;
    explicit operator bool() const { return o != nullptr; }
};
inline Ref RefOf(CInstance* self, CInstance* other, const VXRValue& v) {
    if (!tavrin::IsIndexValue(v) || v.AsReal() < 0 || !VXKVL_instance_exists(self, other, v)) return {};
    return {::kvl::ObjectOf(v, kvlv_x)};
}
// The instance a variable holds; null while the variable is not set.
inline Ref RefIn(CInstance* self, CInstance* other, const ::kvl::Var& v) {
    return v.Kind() == VALUE_UNSET ? Ref{} : RefOf(self, other, v.Get());
}
inline bool Live(CInstance*, CInstance*, const Ref& r) { return bool(r); }
inline ::kvl::Var Field(const Ref& r, const SVXVariableRecord& var) { return ::kvl::Var(r.o, var, -9); }
inline ::kvl::Var Field(const VXRValue& v, const SVXVariableRecord& var) {
    return ::kvl::Var(::kvl::ObjectOf(v, var), var, -9);
}
// A variable's number, 0 while it is unset or no number; read in place.
inline double NumberOf(const ::kvl::Var& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF ? v.Get().AsReal()
                                                                                                      : 0;
}

inline double NumOf(const Ref& r, const SVXVariableRecord& var) { return r ? NumberOf(::kvl::Var(r.o, var, -9)) : 0; }
inline double NumOf(const VXRValue& v, const SVXVariableRecord& var) { return NumberOf(Field(v, var)); }

// Variable `name` of a Ref or an instance value, to read or write.
#define LAYOUT_AT(inst, name) ::tavrin::layout::Field((inst), kvlv_##name)
// The instance held by self's variable `name`, or by `inst`'s.
#define LAYOUT_REF(name) ::tavrin::layout::RefIn(self, other, KVL_SELF(name))
#define LAYOUT_FIELD_REF(inst, name) \
    ((inst) ? ::tavrin::layout::RefIn(self, other, LAYOUT_AT(inst, name)) : ::tavrin::layout::Ref{})

// A number global, 0 while it is no number.
#define LAYOUT_GLOBAL(name) ::tavrin::layout::NumberOf(KVL_GLOBAL(name))
// A number variable of instance `inst` (a Ref or an instance value), 0
// while unset or no number.
#define LAYOUT_NUM(inst, name) ::tavrin::layout::NumOf((inst), kvlv_##name)
// A number variable of self, 0 while unset or no number.
#define LAYOUT_SELF(name) ::tavrin::layout::NumberOf(KVL_SELF(name))
// An instance handle held by self, no instance while unset.
#define LAYOUT_HANDLE(name) VXRValue(TAVRIN_SELF_OR(name, ::tavrin::windows::kNoone))
// An instance handle held by instance `inst`, no instance while unset.
#define LAYOUT_FIELD_HANDLE(inst, name) VXRValue(TAVRIN_FIELD_OR((inst), name, ::tavrin::windows::kNoone))

// min(max(v, lo), hi): when lo > hi the result is hi.
inline double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The first instance of `object`, or no instance.
inline VXRValue First(CInstance* self, CInstance* other, int object) {
    return KVL_CALL(instance_find, double(object), 0);
}
// The first instance of `object`, or null.
inline Ref FirstRef(CInstance* self, CInstance* other, int object) {
    return RefOf(self, other, First(self, other, object));
}

// Sets the draw font to the global font `font` and measures `text` in it.
#define LAYOUT_WIDTH_IN(font, text) \
    (KVL_CALL(draw_set_font, KVL_GLOBAL(font)), KVL_CALL(string_width, (text)).AsReal())

// The window's minimum size from the height of "M" in the main font, and
// the window grown to it: only the side below its minimum grows, about the
// window's centre, so the window neither jumps nor shrinks.
void EnforceWindowMinimum(CInstance* self, CInstance* other);

// The Today, back and forward buttons of `view` (a calendar room's view
// controller) in a row, touching, right of the side panel's menu button and
// never left of the content's edge.
void PlaceNavigation(CInstance* self, CInstance* other, const Ref& view);

// The title of the day/week controller `days` in its long form: short
// weekday, comma, short month and day for one day; "Jan 29 - February 4"
// for a week, the end month named only when it differs from the start's.
std::string DaysTitle(CInstance* self, CInstance* other, const Ref& days);

}  // namespace tavrin::layout
