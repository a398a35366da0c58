#pragma once
// What scripts see of sequences, tracks, keyframe stores, keyframes and the
// keys in their channels: the shared prototypes each class attaches when it
// is made, and the store's own "keyframes" property.
//
//  O1. Each check of a setter comes before its first change: a rejected
//      assignment leaves the object as it was.
//  O2. No accessor stamps an object (edits through scripts do not by
//      themselves make anything dirty).
//  O3. A store takes only keyframes of its own key class, a keyframe only
//      keys of its class; a track list never comes to hold its owner.
namespace sequences {

class CSequence;
class CSequenceBaseTrack;
class CKeyframeBase;
class IKeyframeStore;
class CTrackKeyBase;

// The shared prototype, then the eight event variables (the real -1 each).
void JS_SequenceObjectConstructor(CSequence* sequence);
// By the track's type (set before the call).
void AttachTrackPrototype(CSequenceBaseTrack* track);
void JS_SequenceKeyframeObjectConstructor(CKeyframeBase* keyframe);
// A plain struct of class "SequenceKeyframeStore" with its own "keyframes".
void SetupKeyframeStore(IKeyframeStore* store);
// By the key's class.
void AttachKeyDataPrototype(CTrackKeyBase* key);

}  // namespace sequences
