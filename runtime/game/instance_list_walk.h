#pragma once
// Walks of a room's instance list through its array.
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"

// The instances lie apart in memory, out of the hardware prefetcher's sight:
// a walk over an array of them asks for the hot fields (the first of
// CInstance's own; with `kind` also the object header's kind, which event
// dispatch checks) of the one a few places on. Forced inline: GCC takes a
// function whose only effect is a prefetch for a pure one and drops its calls.
[[gnu::always_inline]] inline void PrefetchInstanceAhead(const std::vector<CInstance*>& members, size_t i, bool kind = false) {
    constexpr size_t kAhead = 8;
    if (i + kAhead < members.size()) {
        const CInstance* ahead = members[i + kAhead];
        if (kind) __builtin_prefetch(&ahead->m_kind);
        __builtin_prefetch(&ahead->m_pNextActive);
        __builtin_prefetch(&ahead->i_imagespeed);
    }
}

// Calls work(inst) for every member of `list` in order, exactly as a walk
// of the links (inst = inst->m_pNextActive) would, work's changes to the
// list included: the array is read while the list stays as it was, and once
// work changes it the walk goes on from the links of the instance just
// visited.
template <class Work>
inline void ForEachInList(SInstanceList& list, Work&& work) {
    const std::vector<CInstance*>& members = list.Array();
    const uint64_t version = list.m_Version;
    const size_t count = members.size();
    for (size_t i = 0; i < count; ++i) {
        CInstance* inst = members[i];
        PrefetchInstanceAhead(members, i);
        work(inst);
        if (list.m_Version != version) {
            // `members` may be rebuilt by now; only the links are sure.
            for (inst = inst->m_pNextActive; inst; inst = inst->m_pNextActive) work(inst);
            return;
        }
    }
}
