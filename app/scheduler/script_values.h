#pragma once
// Reading the records' values in the scheduler's scripts: a value's kind
// checked before it is used, a never-set variable read as missing.
#include "app/records/record_io.h"
#include "runtime/kvl/kvl.h"

namespace tavrin::sched {

inline bool IsArray(const VXRValue& v) { return v.Kind() == VALUE_ARRAY; }
inline int LengthOf(const VXRValue& v) { return IsArray(v) ? v.ArrayLength() : 0; }
inline double RealOr(const VXRValue& v, double fallback) { return IsNumberValue(v) ? v.AsReal() : fallback; }
// A variable never set reads as undefined.
inline VXRValue Read(const kvl::Var& v) { return v.Kind() == VALUE_UNSET ? VXRValue() : VXRValue(v.Get()); }
// Element k of a row, undefined past its end or when it is no array.
inline VXRValue At(const VXRValue& a, int k) { return k >= 0 && k < LengthOf(a) ? VXRValue(a[k]) : VXRValue(); }
inline double RealAt(const VXRValue& a, int k, double fallback) { return RealOr(At(a, k), fallback); }

// The view the current room shows, for the views' blocks.
enum class View { None, DayWeek, Month };
View ViewOfRoom(double room);

}  // namespace tavrin::sched
