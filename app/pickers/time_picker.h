#pragma once
// The owners' side of ob_time_picker: a time in minutes after midnight put
// into a picker, and the picker's time read back. The end of the day, 1440,
// shows as 12:00 AM and reads back as 1440 until the user picks (T1 of
// time_dial.h), so an owner that stores the picker's time whenever it
// differs does not turn a midnight end into noon.
#include "app/code.h"
#include "app/pickers/time_dial.h"
#include "app/records/record_io.h"

namespace tavrin::pickers {

inline void LoadTime(const VXRValue& picker, double minutes) {
    const ClockTime t = TimeOfMinutes(minutes);
    KVL_FIELD(picker, hour) = t.hour;
    KVL_FIELD(picker, minute) = t.minute;
    KVL_FIELD(picker, pm) = t.pm;
    KVL_FIELD(picker, end_of_day) = t.endOfDay;
}

inline double TimeOf(const VXRValue& picker) {
    auto real = [](const VXRValue& v) { return tavrin::IsIndexValue(v) ? v.AsReal() : 0.0; };
    return MinutesOfTime(real(KVL_FIELD(picker, hour).Get()), real(KVL_FIELD(picker, minute).Get()),
                         real(KVL_FIELD(picker, pm).Get()) > 0.5, real(KVL_FIELD(picker, end_of_day).Get()) > 0.5);
}

}  // namespace tavrin::pickers
