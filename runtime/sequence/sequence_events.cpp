// Collecting and calling sequence events (see sequence_events.h).
#include "runtime/sequence/sequence_events.h"

#include <cmath>

#include "runtime/script/object/method.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/value.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"

namespace sequences {

std::vector<SMessageEventRecord> g_pMessageEvents;
std::vector<SMessageEventRecord> g_pSpriteMessageEvents;
std::vector<SMomentEventRecord> g_pMomentEvents;

namespace {

// Gives the speed in frames per game step. Type 0 holds frames per second and is divided by the
// frame rate, so 30 at a rate of 60 gives 0.5; other types are taken as they stand.
float SpeedOf(const CSequence* s, double frameRate) {
    float speed = s->m_playbackSpeed;
    if (s->m_playbackSpeedType == 0) speed = float(double(speed) / frameRate);
    return speed;
}

// The two ranges of keys met between two heads, each in the order met.
template <class K, class Fn>
void WalkRanges(CKeyFrameStore<K>* store, const CSequence* s, float rate, float previous, float head, float direction,
                bool wrapped, Fn&& fn) {
    // -1 marks a range that was not filled in; the loop below skips it, so a head move that meets
    // keys in one stretch leaves the second range unused.
    int first[2] = {-1, -1}, last[2] = {-1, -1};
    if (!store->GetKeyframeIndexRanges(s->m_loopMode, 1.0f / std::fabs(rate), s->m_length, previous, head, direction,
                                       first, last, true, wrapped))
        return;
    const int n = store->getKeyframeCount();
    for (int r = 0; r < 2; ++r) {
        if (first[r] == -1) continue;
        // A range may run downwards: first 4 and last 2 visits keys 4, 3, 2, which keeps the order
        // in which a backward head meets them.
        const int step = first[r] <= last[r] ? 1 : -1;
        // The end test comes after the call, so a range with first equal to last still delivers
        // its one key. Indices outside the store are stepped over without ending the walk.
        for (int i = first[r];; i += step) {
            if (i >= 0 && i < n) fn(store->m_keyframes[size_t(i)]);
            if (i == last[r]) break;
        }
    }
}

}  // namespace

void HandleMessageEvents(CSequenceInstance* I, CSequence* S, int32_t elementID, double frameRate) {
    if (I == nullptr || S == nullptr || S->m_pMessageEventKeyframes == nullptr ||
        S->m_pMessageEventKeyframes->getKeyframeCount() == 0)
        return;
    const float speed = SpeedOf(S, frameRate);
    // A speed scale of 0 falls back to the sequence's own speed, so the scale alone cannot make
    // the rate zero, whose reciprocal WalkRanges takes.
    const float rate = I->m_speedScale != 0 ? I->m_speedScale * speed : speed;
    // WalkRanges uses the rate's size without its sign, so the sign moves into the direction:
    // scale -2 with speed 0.5 gives rate -1 and turns head direction 1 into -1.
    const float direction = rate < 0 ? -I->m_headDirection : I->m_headDirection;
    WalkRanges(S->m_pMessageEventKeyframes, S, rate, I->m_lastHeadPosition, I->m_headPosition, direction, I->m_wrapped,
               [&](const Keyframe<CMessageEventKey>* k) { AddMessageEvent(k, elementID); });
}

// Works as HandleMessageEvents does, but each record carries the instance instead of an element
// id, because ProcessMomentEvents later needs it to make the call.
void HandleMomentEvents(CSequenceInstance* I, CSequence* S, double frameRate) {
    if (I == nullptr || S == nullptr || S->m_pMomentKeyframes == nullptr ||
        S->m_pMomentKeyframes->getKeyframeCount() == 0)
        return;
    const float speed = SpeedOf(S, frameRate);
    const float rate = I->m_speedScale != 0 ? I->m_speedScale * speed : speed;
    const float direction = rate < 0 ? -I->m_headDirection : I->m_headDirection;
    WalkRanges(S->m_pMomentKeyframes, S, rate, I->m_lastHeadPosition, I->m_headPosition, direction, I->m_wrapped,
               [&](const Keyframe<CMomentEventKey>* k) { AddMomentEvent(k, I); });
}

// Here the caller supplies the heads and direction instead of a sequence instance, and the walk is
// always made as not wrapped.
void HandleSpriteMessageEvents(CSequence* S, int32_t elementID, double frameRate, float speedFactor, float direction,
                               float previous, float position) {
    if (S == nullptr || S->m_pMessageEventKeyframes == nullptr || S->m_pMessageEventKeyframes->getKeyframeCount() == 0)
        return;
    const float speed = SpeedOf(S, frameRate);
    const float rate = speedFactor != 0 ? speedFactor * speed : speed;
    if (rate < 0) direction = -direction;
    WalkRanges(S->m_pMessageEventKeyframes, S, rate, previous, position, direction, false,
               [&](const Keyframe<CMessageEventKey>* k) { AddSpriteMessageEvent(k, elementID); });
}

namespace {
// Does nothing unless the value is an object that is a script reference, so callers may pass the
// result of a variable lookup without testing it first.
void CallMethodValue(RValue* member, CSequenceInstance* instance) {
    if (member == nullptr || (member->kind & KIND_MASK) != VALUE_OBJECT || member->pObj == nullptr ||
        member->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
        return;
    auto* method = static_cast<CScriptRef*>(member->pObj);
    // The old bound value is released before being overwritten with the real number 0. This
    // changes the method object itself, so the new binding remains after the call.
    FREE_RValue(&method->m_boundSelf);
    method->m_boundSelf.kind = VALUE_REAL;
    method->m_boundSelf.val = 0;
    RValue methodValue = *member;  // the object value (the collector owns it)
    RValue result;
    result.kind = VALUE_UNSET;
    result.v64 = 0;
    Call_RValue(instance, &result, &methodValue, 0, nullptr);
    // Nobody reads the method's return value, but it may own memory and so has to be released.
    FREE_RValue(&result);
}
}  // namespace

void CallSequenceMethod(CSequence* sequence, const char* name, CSequenceInstance* instance) {
    if (sequence == nullptr || name == nullptr) return;
    CallMethodValue(sequence->FindValue(name), instance);
}

void ProcessMomentEvents() {
    // A called method may add moment events. Reading the size on each pass lets those run in this
    // same loop, and copying the record keeps it valid if the vector reallocates. The list is not
    // emptied here.
    for (size_t i = 0; i < g_pMomentEvents.size(); ++i) {
        const SMomentEventRecord r = g_pMomentEvents[i];
        if (r.m_pKeyframe == nullptr || r.m_pInstance == nullptr) continue;
        CMomentEventKey* key = r.m_pKeyframe->FirstKey();
        if (key == nullptr) continue;
        CallMethodValue(key->FindValue("event"), r.m_pInstance);
    }
}

// Maps an event type and subtype to the variable name that holds the method, or null for none. The
// step flag separates two kinds of caller: types 0, 1 and 12 answer only without it, type 7 only
// with it, and type 3 ignores it. So (3, 1) gives "event_step_begin" either way.
const char* SequenceMethodName(int32_t type, int32_t subtype, bool step) {
    switch (type) {
    case 0:
        return step ? nullptr : "event_create";
    case 1:
        return step ? nullptr : "event_destroy";
    case 3:
        return subtype == 0   ? "event_step"
               : subtype == 1 ? "event_step_begin"
               : subtype == 2 ? "event_step_end"
                              : nullptr;
    case 7:
        if (!step) return nullptr;
        return subtype == 75 ? "event_async_system" : subtype == 76 ? "event_broadcast_message" : nullptr;
    case 12:
        return step ? nullptr : "event_clean_up";
    default:
        return nullptr;
    }
}

void HandleInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
    if (instance == nullptr) return;
    // With the step flag false, type 7 events get no name and end at the null test below.
    const char* name = SequenceMethodName(type, subtype, false);
    if (name == nullptr) return;
    CallSequenceMethod(g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex), name, instance);
}

}  // namespace sequences
