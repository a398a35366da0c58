#pragma once
// Message, moment and sprite events of sequences, and the sequences' own
// event methods ("event_create" ... "event_broadcast_message").
//
//  V1. The pending lists keep their memory between steps; collecting
//      appends in the order the head met the keys (also backwards and
//      across a wrap); clearing keeps the memory.
//  V2. A method is called only when the member is a method; its bound self
//      is cleared (it stays cleared) and the sequence instance is self and
//      other; the result is discarded.
#include <cstdint>
#include <vector>

namespace sequences {

class CSequence;
class CSequenceInstance;
template <class K>
class Keyframe;
struct CMessageEventKey;
struct CMomentEventKey;

struct SMessageEventRecord {
    const Keyframe<CMessageEventKey>* m_pKeyframe;
    int32_t m_elementID;
};
struct SMomentEventRecord {
    const Keyframe<CMomentEventKey>* m_pKeyframe;
    CSequenceInstance* m_pInstance;
};
extern std::vector<SMessageEventRecord> g_pMessageEvents;
extern std::vector<SMessageEventRecord> g_pSpriteMessageEvents;
extern std::vector<SMomentEventRecord> g_pMomentEvents;

inline void ResetMessageEvents() { g_pMessageEvents.clear(); }
inline void ResetMomentEvents() { g_pMomentEvents.clear(); }
inline void ResetSpriteMessageEvents() { g_pSpriteMessageEvents.clear(); }
inline void AddMessageEvent(const Keyframe<CMessageEventKey>* keyframe, int32_t elementID) {
    g_pMessageEvents.push_back({keyframe, elementID});
}
inline void AddSpriteMessageEvent(const Keyframe<CMessageEventKey>* keyframe, int32_t elementID) {
    g_pSpriteMessageEvents.push_back({keyframe, elementID});
}
inline void AddMomentEvent(const Keyframe<CMomentEventKey>* keyframe, CSequenceInstance* instance) {
    g_pMomentEvents.push_back({keyframe, instance});
}

// The keys the instance's head passed in its last advance.
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementID, double frameRate);
void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, double frameRate);
// The message keys of a sprite's sequence between two positions.
void HandleSpriteMessageEvents(CSequence* sequence, int32_t elementID, double frameRate, float speedFactor,
                               float direction, float previous, float position);

// Calls the pending moments.
void ProcessMomentEvents();

// Calls the member `name` of the sequence of `instance` as a method (V2).
void CallSequenceMethod(CSequence* sequence, const char* name, CSequenceInstance* instance);
// The method name of an event type and subtype; null for none. `step`
// tells the step-time table (with the asynchronous system event and the
// broadcast) from the element-life one (create, destroy, clean-up, steps).
const char* SequenceMethodName(int32_t type, int32_t subtype, bool step);
// Calls the method of one sequence instance (paused and finished ones too).
void HandleInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);

}  // namespace sequences
