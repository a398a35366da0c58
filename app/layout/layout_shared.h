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

// A number global, 0 while it is no number.
#define LAYOUT_GLOBAL(name) ::tavrin::windows::Num(KVL_GLOBAL(name).Get())
// A number variable of instance `inst`, 0 while unset or no number.
#define LAYOUT_NUM(inst, name) ::tavrin::windows::Num(TAVRIN_FIELD_OR((inst), name, 0.0))
// A number variable of self, 0 while unset or no number.
#define LAYOUT_SELF(name) ::tavrin::windows::Num(TAVRIN_SELF_OR(name, 0.0))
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
void PlaceNavigation(CInstance* self, CInstance* other, const VXRValue& view);

// The title of the day/week controller `days` in its long form: short
// weekday, comma, short month and day for one day; "Jan 29 - February 4"
// for a week, the end month named only when it differs from the start's.
std::string DaysTitle(CInstance* self, CInstance* other, const VXRValue& days);

}  // namespace tavrin::layout
