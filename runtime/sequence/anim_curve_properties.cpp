// What scripts see of curves, channels and points: the accessor properties
// of their shared prototypes.
#include <iterator>

#include "runtime/script/call/error.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/anim_curve.h"
#include "runtime/sequence/anim_curve_properties.h"
#include "runtime/sequence/sequence_properties.h"

namespace sequences {

namespace {

// Each slot is passed by address from one Attach function at the end of the file, so all objects
// of one kind go through the same prototype pointer.
VXObjectBase* g_pAnimCurvePrototype = nullptr;
VXObjectBase* g_pAnimCurveChannelPrototype = nullptr;
VXObjectBase* g_pCurvePointPrototype = nullptr;

// The kind tag is compared before the downcast, because the cast itself checks nothing at run
// time. A null self or an object of another kind gives null; the accessors below then return
// without touching the result or the object.
template <class T>
T* Self(CInstance* self, int kind) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == kind ? static_cast<T*>(o) : nullptr;
}
CAnimCurve* Curve(CInstance* self) { return Self<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE); }
CAnimCurveChannel* Channel(CInstance* self) { return Self<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL); }
CCurvePoint* Point(CInstance* self) { return Self<CCurvePoint>(self, OBJECT_KIND_ANIMCURVE_POINT); }

// ---- name ----
void GetName(RValue& result, const std::optional<std::string>& name, const RValue* index) {
    // An index that NoIndex refuses ends the getter before the result is written.
    if (!NoIndex(index)) return;
    // A name that was never set reads as an empty string, so scripts cannot tell it from a name
    // set to "".
    VXCreateString(&result, name ? name->c_str() : "");
}
// Shared by curves and channels: the caller passes the name field and, separately, the object that
// holds it, because the stamp has to go on the owner.
void SetName(std::optional<std::string>& name, CSequenceBaseClass* owner, RValue* args) {
    // In a setter args[0] holds the value, so the index to check sits in args[1]; the getters
    // check args[0].
    if (!NoIndex(&args[1])) return;
    // From here on the optional holds a string, even for "": no script assignment brings back the
    // unset state.
    name = std::string(VXGetString(args, 0));
    owner->m_changeIndex = GetNextSeqObjChangeIndex();
}

}  // namespace

void AnimCurve_prop_GetName(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    if (CAnimCurve* c = Curve(self)) GetName(result, c->m_name, &args[0]);
}
void AnimCurve_prop_SetName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CAnimCurve* c = Curve(self)) SetName(c->m_name, c, args);
}
void AnimCurveChannel_prop_GetName(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    if (CAnimCurveChannel* c = Channel(self)) GetName(result, c->m_name, &args[0]);
}
void AnimCurveChannel_prop_SetName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CAnimCurveChannel* c = Channel(self)) SetName(c->m_name, c, args);
}

namespace {

// ---- type and iterations ----
void GetInt(RValue& result, CInstance* self, RValue* args, int32_t CAnimCurveChannel::*field) {
    CAnimCurveChannel* c = Channel(self);
    // The member pointer picks m_type or m_iterations, and the integer goes out as a real: a
    // Bezier channel reads as type 2.0.
    if (c != nullptr && NoIndex(&args[0])) VXSetReal(&result, double(c->*field));
}
// Common path of the "type" and "iterations" setters. Both fields decide how the curve is sampled,
// so a write has to invalidate the samples as well as stamp the channel.
void SetInt(CInstance* self, RValue* args, int32_t CAnimCurveChannel::*field) {
    CAnimCurveChannel* c = Channel(self);
    if (c == nullptr || !NoIndex(&args[1])) return;
    c->*field = INT32_RValue(&args[0]);
    // The pairs were computed with the old type or iteration count. An empty cache makes Refresh
    // regenerate at the next Evaluate, whatever the change stamps say; without this the old shape
    // could go on being used, since no point has become newer than the channel.
    c->ScrubCachedPoints();
    c->m_changeIndex = GetNextSeqObjChangeIndex();
}
}  // namespace

void AnimCurveChannel_prop_GetType(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetInt(result, self, args, &CAnimCurveChannel::m_type);
}
void AnimCurveChannel_prop_SetType(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetInt(self, args, &CAnimCurveChannel::m_type);
}
void AnimCurveChannel_prop_GetIterations(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetInt(result, self, args, &CAnimCurveChannel::m_iterations);
}
void AnimCurveChannel_prop_SetIterations(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetInt(self, args, &CAnimCurveChannel::m_iterations);
}

namespace {

// ---- posx and value ----
void GetFloat(RValue& result, CInstance* self, RValue* args, float CCurvePoint::*field) {
    CCurvePoint* p = Point(self);
    if (p != nullptr && NoIndex(&args[0])) VXSetReal(&result, double(p->*field));
}
// Common path of the "posx" and "value" setters. The number is stored as it comes: it is not held
// to 0..1, and the point is not moved within its channel's list when its x passes a neighbour's.
void SetFloat(CInstance* self, RValue* args, float CCurvePoint::*field) {
    CCurvePoint* p = Point(self);
    if (p == nullptr || !NoIndex(&args[1])) return;
    // A real is read straight from val and other kinds are converted by REAL_RValue_Ex. The field
    // is single precision, so a script that writes 0.1 reads back about 0.1000000015.
    p->*field = float((args[0].kind & KIND_MASK) == VALUE_REAL ? args[0].val : REAL_RValue_Ex(&args[0]));
    // The setter does not reach any channel's cache. The stamp on the point does the work: a
    // channel's refresh finds a point newer than itself and samples again.
    p->SignalChange();
}
}  // namespace

void CurvePoint_prop_GetX(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetFloat(result, self, args, &CCurvePoint::m_x);
}
void CurvePoint_prop_SetX(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetFloat(self, args, &CCurvePoint::m_x);
}
void CurvePoint_prop_GetValue(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GetFloat(result, self, args, &CCurvePoint::m_value);
}
void CurvePoint_prop_SetValue(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetFloat(self, args, &CCurvePoint::m_value);
}

namespace {

// ---- points and channels ----
const SListTexts kPointTexts = {
    OBJECT_KIND_ANIMCURVE_POINT, "Entry %d in array passed to points property is not a point",
    "Invalid array passed to points property", "Parameter passed to points property is not a point",
    "Array index %d passed to points property is invalid\nYou can only overwrite an existing "
    "entry or add a new one just following the existing entries"};
// The kind is the one an element must have to enter the list. The texts follow in the same order
// as in kPointTexts: wrong array entry, invalid array, wrong single value, index out of reach.
const SListTexts kChannelTexts = {
    OBJECT_KIND_ANIMCURVE_CHANNEL, "Entry %d in array passed to channels property is not an animation curve channel",
    "Invalid array passed to channels property",
    "Parameter passed to channels property is not an animation curve channel",
    "Array index %d passed to channels property is invalid\nYou can only overwrite an existing entry or add a new one "
    "just following the existing entries"};

}  // namespace

void AnimCurveChannel_prop_GetPoints(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    if (CAnimCurveChannel* c = Channel(self)) GetList(result, c->m_points, &args[0]);
}
// SetList covers both forms of assignment, the whole array and one element by index, so this
// setter has no NoIndex check of its own.
void AnimCurveChannel_prop_SetPoints(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CAnimCurveChannel* c = Channel(self);
    // When SetList returns false, neither the cache nor the stamp is touched.
    if (c == nullptr || !SetList(c, c->m_points, args, kPointTexts)) return;
    // The stamps alone would not reveal every swap: a point made long ago can carry an older stamp
    // than the channel it is put into. Dropping the pairs forces the new list to be sampled.
    c->ScrubCachedPoints();
    c->m_changeIndex = GetNextSeqObjChangeIndex();
}
void AnimCurve_prop_GetChannels(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    if (CAnimCurve* c = Curve(self)) GetList(result, c->m_channels, &args[0]);
}
void AnimCurve_prop_SetChannels(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CAnimCurve* c = Curve(self);
    // A curve has no cached pairs of its own, as each channel keeps its samples itself, so a new
    // list needs only the stamp. The short-circuit keeps SetList from running on a null curve.
    if (c != nullptr && SetList(c, c->m_channels, args, kChannelTexts)) c->m_changeIndex = GetNextSeqObjChangeIndex();
}

namespace {

// Each row gives the name scripts use, then the getter, then the setter. Swapping the two
// functions would still compile, as they share one signature.
const PropListEntry kCurveProps[] = {{"name", AnimCurve_prop_GetName, AnimCurve_prop_SetName},
                                     {"channels", AnimCurve_prop_GetChannels, AnimCurve_prop_SetChannels}};
const PropListEntry kChannelProps[] = {
    {"name", AnimCurveChannel_prop_GetName, AnimCurveChannel_prop_SetName},
    {"type", AnimCurveChannel_prop_GetType, AnimCurveChannel_prop_SetType},
    {"iterations", AnimCurveChannel_prop_GetIterations, AnimCurveChannel_prop_SetIterations},
    {"points", AnimCurveChannel_prop_GetPoints, AnimCurveChannel_prop_SetPoints}};
// The Bezier handles have no row here, so through these properties a script reaches only a point's
// position and value.
const PropListEntry kPointProps[] = {{"posx", CurvePoint_prop_GetX, CurvePoint_prop_SetX},
                                     {"value", CurvePoint_prop_GetValue, CurvePoint_prop_SetValue}};

}  // namespace

// Ties one object to the shared prototype of its kind. The row count comes from std::size, so a
// property added to the table needs no second edit here; the same holds for the two functions
// below.
void AttachCurvePrototype(CAnimCurve* c) {
    JS_SharedPrototypeObjectConstructor(c, &g_pAnimCurvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                                        kCurveProps, int(std::size(kCurveProps)));
}
void AttachChannelPrototype(CAnimCurveChannel* c) {
    JS_SharedPrototypeObjectConstructor(c, &g_pAnimCurveChannelPrototype, "AnimationCurveChannel",
                                        "AnimationCurveChannelPrototype", kChannelProps, int(std::size(kChannelProps)));
}
void AttachPointPrototype(CCurvePoint* p) {
    JS_SharedPrototypeObjectConstructor(p, &g_pCurvePointPrototype, "CurvePoint", "CurvePointPrototype", kPointProps,
                                        int(std::size(kPointProps)));
}

}  // namespace sequences
