#pragma once
// Walks of a room's instance list through its array.
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"

// The instances lie apart in memory, out of the hardware prefetcher's sight:
// a walk over an array of them asks for the hot fields (the step's and the
// event dispatch's line of CInstance's own) of the one a few places on. The
// array is read as data and count: written over the vector, the compiler
// dropped the prefetches.
inline void PrefetchInstanceAhead(CInstance* const* members, size_t count, size_t i) {
    constexpr size_t kAhead = 16;
    if (i + kAhead < count) __builtin_prefetch(&members[i + kAhead]->m_Instflags);
}

// Calls work(inst) for every member of `list` in order, exactly as a walk
// of the links (inst = inst->m_pNextActive) would, work's changes to the
// list included: the array is read while the list stays as it was, and once
// work changes it the walk goes on from the links of the instance just
// visited.
template <class Work>
inline void ForEachInList(SInstanceList& list, Work&& work) {
    // Data and count are taken once: the array is not read again after a
    // change.
    const std::vector<CInstance*>& array = list.Array();
    CInstance* const* const members = array.data();
    const uint64_t version = list.m_Version;
    const size_t count = array.size();
    for (size_t i = 0; i < count; ++i) {
        CInstance* inst = members[i];
        PrefetchInstanceAhead(members, count, i);
        work(inst);
        if (list.m_Version != version) {
            // `members` may be rebuilt by now; only the links are sure.
            for (inst = inst->m_pNextActive; inst; inst = inst->m_pNextActive) work(inst);
            return;
        }
    }
}

// Calls work(inst) for every member of an object's instance list that takes
// part in dispatch pass `pass`: neither marked, deactivated nor destroyed in
// rollback, and made before the pass began. The list may grow while work
// runs (removals wait for the safe points), so it is walked by position.
template <class Work>
inline void ForEachPassMember(const std::vector<CInstance*>& members, int64_t pass, Work&& work) {
    constexpr uint32_t kExcluded = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ROLLBACK_DESTROY;
    for (size_t i = 0; i < members.size(); ++i) {
        CInstance* inst = members[i];
        PrefetchInstanceAhead(members.data(), members.size(), i);
        if ((inst->m_Instflags & kExcluded) || inst->m_CreateCounter > pass) continue;
        work(inst);
    }
}
