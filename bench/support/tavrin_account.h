#pragma once
// The account the calendar benchmarks open: a teacher's "bench", read by the
// per-account loader in the first room, its first frames run.
#include "app/code.h"
#include "bench/support/tavrin_run.h"

namespace benchtavrin {

inline void OpenBenchAccount(CInstance* self, CInstance* other) {
    VXRValue accounts = kvl::Array{};
    accounts(0) = kvl::Array{"", "", 0.0, "bench", "pw"};
    KVL_GLOBAL(accounts) = accounts;
    KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_persistent_events));
    StepFrames(3);
}

// The calendar benchmarks' start: the program started quietly in UTC, the
// bench account opened and calendar room `room` entered on `viewDate`
// (today's date when negative; showing `days` days when above 0), five
// frames run; the global instance,
// or null when the program did not start.
inline CInstance* StartInCalendarRoom(double room, double viewDate, double days = 0) {
    if (StartQuietInUtc() == nullptr) return nullptr;
    CInstance* self = AsCInstance(g_pGlobal);
    CInstance* other = self;
    OpenBenchAccount(self, other);
    KVL_WITH(double(assets::object::ob_persistent)) {
        if (days > 0) KVL_SELF(days) = days;
        KVL_SELF(view_date) = viewDate < 0 ? KVL_GLOBAL(today).Get() : VXRValue(viewDate);
    }
    KVL_CALL(room_goto, room);
    StepFrames(5);
    return self;
}

}  // namespace benchtavrin
