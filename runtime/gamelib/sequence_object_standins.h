#pragma once
// STAND-IN(sequence): the script objects through which scripts see the room
// layer's sequence records, sequence instances, tracks, keyframes and key
// data (curves are the sequence layer's own objects). A script object is a
// proxy that names its sequence by id, so the collector never has to reach
// into the room layer's managers.
//  1. Ids of those sequences are never given twice, so a proxy whose id no
//     longer names its object refers to nothing.
//  2. Each look-up makes a new proxy: two look-ups of one sequence give two
//     structs.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/script/object/object.h"

struct CSequence;
struct CSequenceBaseTrack;

// A script object standing for a room-layer sequence record: `m_kind` says
// which (OBJECT_KIND_SEQUENCE, _SEQUENCE_INSTANCE, _SEQUENCE_TRACK,
// _KEYFRAME, _TRACK_KEY), `m_pClass` the class name scripts see.
class CSequenceObjectProxy : public VXObjectBase {
public:
    // Takes a slot; `className` is a constant text.
    CSequenceObjectProxy(int kind, const char* className);

    int32_t m_id = -1;                       // sequence or instance id
    const void* m_pTarget = nullptr;         // the sequence m_id named when made
    CSequenceBaseTrack* m_pTrack = nullptr;  // tracks made from engine tracks (not owned)
};

// Proxies; null arguments are not allowed.
CSequenceObjectProxy* MakeSequenceObject(CSequence* sequence);
CSequenceObjectProxy* MakeSequenceInstanceObject(int32_t instanceId);
// The proxy of a value when it is an object of that kind, else null.
CSequenceObjectProxy* SequenceObjectOf(const RValue& value, int kind);
// What a proxy names while its manager still holds it, else null.
CSequence* SequenceOfObject(const CSequenceObjectProxy* proxy);
