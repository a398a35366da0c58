#pragma once
// STAND-IN(sequence): the script objects through which scripts see the room
// layer's sequence instance records (sequences, tracks, keyframes and keys
// are the sequence layer's own objects). A proxy names its instance by id,
// so the collector never has to reach into the room layer's managers.
//  1. Ids of those instances are never given twice, so a proxy whose id no
//     longer names an instance refers to nothing.
//  2. Each look-up makes a new proxy.
#include <cstdint>

#include "runtime/script/object/object.h"

// A script object standing for a room-layer sequence instance record.
class CSequenceObjectProxy : public VXObjectBase {
public:
    // Takes a slot; `className` is a constant text.
    CSequenceObjectProxy(int kind, const char* className);

    int32_t m_id = -1;  // instance id
};

CSequenceObjectProxy* MakeSequenceInstanceObject(int32_t instanceId);
// The proxy of a value when it is an object of that kind, else null.
CSequenceObjectProxy* SequenceObjectOf(const RValue& value, int kind);
