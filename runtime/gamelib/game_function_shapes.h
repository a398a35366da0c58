#pragma once
// The shared shape of the game built-ins (game_functions*.cpp only): self as
// an instance, target reading, instance references, the single and list
// forms of a collision query.
#include <cstdint>
#include <vector>

#include "runtime/ds/ds_list.h"
#include "runtime/game/instance.h"
#include "runtime/gamelib/game_functions.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

#define GAME_FN(name)                                                                                 \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace gamefn {

// Self when it is an instance, else null.
inline CInstance* SelfInstance(CInstance* self) { return VXIsInstance(self) ? self : nullptr; }
// Self as an instance, or null after raising `message` (G3).
inline CInstance* RequireSelf(CInstance* self, const char* message) {
    if (VXIsInstance(self)) return self;
    VXErrorC(message);
    return nullptr;
}

inline void SetInstanceRef(RValue* result, const CInstance* inst) {
    VXSetRef(result, kInstanceRefTag, inst ? inst->i_id : kNoone);
}
inline void SetNoone(RValue* result) { VXSetRef(result, kInstanceRefTag, kNoone); }
// A fresh value holding noone (SetNoone releases what the value held, so it
// must not meet an uninitialised one).
inline RValue NooneRef() {
    RValue v;
    SetUndefined(&v);
    SetNoone(&v);
    return v;
}

inline uint32_t RefTag(const RValue& v) { return uint32_t(uint64_t(v.v64) >> 32); }
inline int32_t RefIndex(const RValue& v) { return int32_t(uint32_t(uint64_t(v.v64))); }
inline bool IsKind(const RValue& v, uint32_t kind) { return (v.kind & KIND_MASK) == kind; }
inline bool IsUndefined(const RValue& v) { return IsKind(v, VALUE_UNDEFINED) || IsKind(v, VALUE_UNSET); }

// A target value as an integer: object and instance references give their
// index, an instance (as a struct value) its id, anything else its number.
int32_t TargetOf(const RValue& v);
// -1 and -2 as self's and other's ids (when they are instances).
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other);
// Every instance a target yields in the with-iteration order (live or not),
// gathered before the caller acts on them.
std::vector<CInstance*> TargetInstances(CInstance* self, CInstance* other, int32_t target);

// Optional argument `i`, only when passed (G4).
inline bool HasArg(int argc, const RValue* args, int i) { return i < argc && !IsUndefined(args[i]); }

// The caller's list of a list form (its error raised when missing).
CDS_List* ListArgument(const RValue* args, int i);

// The walk over a collision target (a number, a reference or an array of
// them) shared by every single and list form and the placement test.
// `instances(target, list)` asks the run command (null list: the first hit);
// `tilemap(index, list)` the tilemap test. A single form (list null) stops
// at the first hit and stores it in `hit`; a list form visits every element.
// `badTag`: the message for a reference of another tag ("%d": the tag),
// raised for an array element too: read as a number, its index would name
// an unrelated object. -1 and -2 resolve to self and other in every form
// that walks targets and in array elements as well: passed on as they are
// they would name nothing, and a test against `other` would never hit.
template <class Instances, class Tilemap>
bool WalkTargets(const RValue& target, CInstance* self, CInstance* other, bool resolve, const char* badTag,
                 CDS_List* list, RValue* hit, Instances instances, Tilemap tilemap) {
    auto one = [&](const RValue& v) -> bool {
        int32_t t;
        if (IsKind(v, VALUE_REF)) {
            const uint32_t tag = RefTag(v);
            if (tag == uint32_t(kTilemapRefTag)) {
                if (!tilemap(RefIndex(v), list)) return false;
                if (hit) COPY_RValue(hit, &v);
                return true;
            }
            if (tag != uint32_t(kObjectRefTag) && tag != uint32_t(kInstanceRefTag)) VXError(badTag, int(tag));
            t = RefIndex(v);
        } else {
            t = TargetOf(v);
        }
        if (resolve) t = ResolveSelfOther(t, self, other);
        CInstance* found = instances(t, list);
        if (!found) return false;
        if (hit) SetInstanceRef(hit, found);
        return true;
    };
    if (IsKind(target, VALUE_ARRAY)) {
        const RefDynamicArrayOfRValue* array = target.pRefArray;
        bool any = false;
        for (int i = 0; array && i < array->length; ++i) {
            any |= one(array->m_Array[i]);
            if (any && !list) return true;
        }
        return any;
    }
    return one(target);
}

// The end of a list form, whose hits were appended to `list` from `start`
// on (instances as pointer values, tile maps as references): the instances
// become references, the hits are ordered by squared distance from (rx, ry)
// when asked, and the result is their count.
void AppendCollisionResults(RValue* result, CDS_List* list, int start, bool ordered, float rx, float ry);

// The collision domain of the running instance.
int CallerDomain(CInstance* self);
// The collision domain of an instance's flags.
int InstanceDomain(const CInstance* inst);

}  // namespace gamefn
