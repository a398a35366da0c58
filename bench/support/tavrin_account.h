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

// The calendar benchmarks' start: the program started quietly in UTC and
// the bench account opened; the global instance, or null when the program
// did not start.
inline CInstance* StartOnBenchAccount() {
    if (StartQuietInUtc() == nullptr) return nullptr;
    CInstance* self = AsCInstance(g_pGlobal);
    OpenBenchAccount(self, self);
    return self;
}

}  // namespace benchtavrin
