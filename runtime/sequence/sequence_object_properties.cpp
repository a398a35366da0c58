// The accessor properties of sequences, tracks, keyframe stores and
// keyframes (the keys' are in key_data_properties.cpp).
#include "runtime/sequence/sequence_object_properties.h"

#include <algorithm>
#include <iterator>

#include "runtime/core/console.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_properties.h"

namespace sequences {

namespace {

// Lets scripts read and write the native fields of sequences, tracks, keyframe stores and
// keyframes. A getter takes an optional index in args[0]; a setter takes the value in args[0] and
// the index in args[1]. An accessor first turns `self` into its native type by kind, then reads or
// changes the object. List properties go through shared helpers that check a value before they
// alter a list. The constructors at the end tie the property tables to objects, passing these
// prototype slots by address, one for each property-carrying class.
VXObjectBase* g_pSequencePrototype = nullptr;
VXObjectBase* g_pSequenceTrackPrototype = nullptr;
VXObjectBase* g_pSequenceClipMaskTrackPrototype = nullptr;
VXObjectBase* g_pSequenceRealTrackPrototype = nullptr;
VXObjectBase* g_pSequenceColourTrackPrototype = nullptr;
VXObjectBase* g_pSequenceAudioEffectTrackPrototype = nullptr;
VXObjectBase* g_pSequenceKeyframePrototype = nullptr;

using Accessor = PropertyAccessorFunc;

// The kind tag is what makes the static_cast valid: a null or an object of another kind gives
// null, and the accessors then leave without touching anything. A property read on the wrong sort
// of object is therefore ignored and raises nothing here.
template <class T>
T* As(CInstance* self, int kind) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == kind ? static_cast<T*>(o) : nullptr;
}
CSequenceBaseTrack* Track(CInstance* self) { return As<CSequenceBaseTrack>(self, OBJECT_KIND_SEQUENCE_TRACK); }
CSequence* Sequence(CInstance* self) { return As<CSequence>(self, OBJECT_KIND_SEQUENCE); }
CKeyframeBase* KeyframeOf(CInstance* self) { return As<CKeyframeBase>(self, OBJECT_KIND_KEYFRAME); }
IKeyframeStore* StoreOf(CInstance* self) { return As<IKeyframeStore>(self, OBJECT_KIND_KEYFRAME_STORE); }

// Masks the flag bits off the kind before comparing, so a flagged real still takes the short path.
// Other kinds go through REAL_RValue_Ex.
double RealOf(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

// Fills the trailing %s of the index errors for tracks and keyframes. The leading newline puts it
// on a line of its own.
const char* const kOverwriteOnly =
    "\nYou can only overwrite an existing entry or add a new one just following the existing entries";

// ---- lists ----

// Reading a list (P2 with this family's out-of-range message).
template <class Entry>
void ReadList(RValue& result, const std::vector<Entry*>& list, const RValue* index) {
    // The format has two %d fields, the index and then the element count, so the wording may
    // change but their order and type may not.
    GetList(result, list, index, "trying to access index %d from an array with %d elements");
}

// Copies the sibling chain into a vector in list order. The result is a snapshot, so a caller may
// relink or unlink the tracks while it walks the vector.
std::vector<CSequenceBaseTrack*> Entries(const STrackList& list) {
    std::vector<CSequenceBaseTrack*> out;
    for (CSequenceBaseTrack* t = list.first; t != nullptr; t = t->m_pNext) out.push_back(t);
    return out;
}

// The elements of an array value, when it is one: null for a value to
// ignore; raises (and gives null) for an array without storage.
const RefDynamicArrayOfRValue* ArrayOf(const RValue& v, const char* invalid) {
    // A value that is no array gives null without an error, so callers that just return on null
    // leave the property as it was.
    if ((v.kind & KIND_MASK) != VALUE_ARRAY || v.pRefArray == nullptr) return nullptr;
    const RefDynamicArrayOfRValue* a = v.pRefArray;
    // An empty array may have no storage and is still accepted. Assigning one therefore empties a
    // list and is not treated as a fault.
    if (a->length > 0 && a->m_Array == nullptr) {
        // A caller that passes a null message gets the same refusal without an error being raised.
        if (invalid != nullptr) VXError("%s", invalid);
        return nullptr;
    }
    return a;
}

// Null unless the value holds a track object; the callers choose the error text, since each names
// its own property.
CSequenceBaseTrack* TrackValue(const RValue& v) {
    return static_cast<CSequenceBaseTrack*>(ObjectOfKind(v, OBJECT_KIND_SEQUENCE_TRACK));
}

// Assigning "tracks" of a sequence or a track.
template <class Owner>
void AssignTracks(Owner* owner, RValue* args) {
    // With an index, one entry is replaced or added; without one, the whole list is exchanged.
    if (HasIndex(&args[1])) {
        CSequenceBaseTrack* track = TrackValue(args[0]);
        if (track == nullptr) {
            VXError("Parameter passed to tracks property is not a track");
            return;
        }
        const int32_t i = VXGetInt32(args, 1);
        const int count = owner->GetNumTracks();
        // An index equal to the count is allowed and means "add at the end". With 3 tracks, 0 to 2
        // replace, 3 adds, and -1 or 4 raises an error.
        if (i < 0 || i > count) {
            VXError("Array index %d passed to tracks property is invalid%s", i, kOverwriteOnly);
            return;
        }
        // Tested before the list changes: a track placed beneath itself would turn the tree into a
        // loop, and walks down the sub-tracks would not end.
        if (WouldContainItself(owner, track)) return;
        if (i < count)
            owner->ReplaceTrack(track, i);
        else
            owner->AddTrack(track, true);
        return;
    }
    const RefDynamicArrayOfRValue* a = ArrayOf(args[0], "Invalid array passed to tracks property");
    if (a == nullptr) return;
    // The new entries are gathered and checked in full first, so an error at entry 5, say, returns
    // with the old list still untouched.
    std::vector<CSequenceBaseTrack*> tracks;
    for (int i = 0; i < a->length; ++i) {
        CSequenceBaseTrack* t = TrackValue(a->m_Array[i]);
        if (t == nullptr) {
            VXError("Entry %d in array passed to tracks property is not a track", i);
            return;
        }
        tracks.push_back(t);
    }
    for (CSequenceBaseTrack* t : tracks)
        if (WouldContainItself(owner, t)) return;
    // The old entries leave the list whole: none keeps links into it.
    for (CSequenceBaseTrack* t : Entries(owner->m_tracks)) {
        // Clearing the links here does not cut the loop short, because Entries has already copied
        // the chain into a vector.
        t->m_pParent = nullptr;
        t->m_pNext = t->m_pPrev = nullptr;
    }
    // The list head is reset only after the old entries are unlinked; AddTrack then starts from an
    // empty list.
    owner->m_tracks = {};
    // Each track is added at the front, so the array is walked backwards to keep its order. For
    // [x, y, z], z goes in first, then y before it, then x, which gives x, y, z again.
    for (auto t = tracks.rbegin(); t != tracks.rend(); ++t) owner->AddTrack(*t, false);
}

// Assigning the keyframes of a store (a track's, a sequence's event stores,
// the store's own property): `name` is the property's.
void AssignKeyframes(IKeyframeStore* store, RValue* args, const char* name) {
    // The indexed form follows the rule of the tracks property: an index up to the count minus one
    // overwrites, the count itself adds, and anything else raises an error.
    if (HasIndex(&args[1])) {
        auto* k = static_cast<CKeyframeBase*>(ObjectOfKind(args[0], OBJECT_KIND_KEYFRAME));
        // A keyframe must carry the same key type as the store, since one store holds keyframes of
        // one key type. A keyframe of another type gets the same message as a value that is no
        // keyframe at all.
        if (k == nullptr || k->m_keyType != store->m_keyType) {
            VXError("Parameter passed to %s property is not a keyframe", name);
            return;
        }
        const int32_t i = VXGetInt32(args, 1);
        if (i < 0 || i > store->getKeyframeCount()) {
            VXError("Array index %d passed to %s property is invalid%s", i, name, kOverwriteOnly);
            return;
        }
        // SetKeyframeAt receives an index from 0 to the count inclusive, so it has to cope with
        // both replacing and adding.
        store->SetKeyframeAt(i, k);
        return;
    }
    // The null message makes an array without storage be ignored silently here, unlike in the
    // tracks property.
    const RefDynamicArrayOfRValue* a = ArrayOf(args[0], nullptr);
    if (a == nullptr) return;
    // All entries are checked before SetKeyframes is called, so one bad entry leaves the store as
    // it was.
    std::vector<CKeyframeBase*> keyframes;
    for (int i = 0; i < a->length; ++i) {
        auto* k = static_cast<CKeyframeBase*>(ObjectOfKind(a->m_Array[i], OBJECT_KIND_KEYFRAME));
        if (k == nullptr || k->m_keyType != store->m_keyType) {
            VXError("Invalid value found in keyframe array passed to %s property", name);
            return;
        }
        keyframes.push_back(k);
    }
    store->SetKeyframes(keyframes);
}

// Builds a plain vector through the store's virtual-style interface, so that ReadList can serve
// keyframes and tracks alike. The store must not be null; ReadStore tests that first.
std::vector<CKeyframeBase*> KeyframesOf(const IKeyframeStore* store) {
    std::vector<CKeyframeBase*> out;
    for (int i = 0; i < store->getKeyframeCount(); ++i) out.push_back(store->KeyframeAt(i));
    return out;
}

// A missing store reads as -1 when no index is given. With an index the result is left as the
// caller set it.
void ReadStore(RValue& result, const IKeyframeStore* store, const RValue* index) {
    if (store == nullptr) {
        if (NoIndex(index)) VXSetReal(&result, -1);
        return;
    }
    ReadList(result, KeyframesOf(store), index);
}

// ---- tracks ----

void TrackGetType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0])) VXSetReal(&r, t->m_type);
}
void TrackGetName(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0]))
        VXCreateString(&r, t->m_name ? t->m_name->c_str() : "");
}
void TrackSetName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr || !NoIndex(&args[1])) return;
    // The name is stored before AssignBuiltinTrackName runs: that call takes no argument, so it
    // can only work from the track's own fields.
    t->m_name = std::string(VXGetString(args, 0));
    t->AssignBuiltinTrackName();
}
void TrackGetSubType(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0])) VXSetReal(&r, t->m_builtinName);
}
void TrackGetTraits(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    // Handed back as a 32-bit integer value, while type and subType go out as reals.
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0])) VXSetInt32(&r, t->m_traits);
}
void TrackSetTraits(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[1])) t->m_traits = INT32_RValue(&args[0]);
}
void TrackGetTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self)) ReadList(r, Entries(t->m_tracks), &args[0]);
}
void TrackSetTracks(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self)) AssignTracks(t, args);
}
void TrackGetVisible(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0])) VXSetReal(&r, t->visible() ? 1 : 0);
}
void TrackSetVisible(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[1])) t->setVisible(BOOL_RValue(&args[0]));
}
void TrackGetEnabled(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0])) VXSetReal(&r, t->enabled() ? 1 : 0);
}
void TrackSetEnabled(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[1])) t->setEnabled(BOOL_RValue(&args[0]));
}
void TrackGetLinked(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self); t && NoIndex(&args[0])) VXSetReal(&r, t->getLinkedTrack() ? 1 : 0);
}
void TrackGetLinkedTrack(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr || !NoIndex(&args[0])) return;
    if (CSequenceBaseTrack* linked = t->getLinkedTrack())
        VXSetObject(&r, linked);
    else
        VXSetReal(&r, -1);
}
void TrackGetKeyframes(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequenceBaseTrack* t = Track(self)) ReadStore(r, t->getKeyframes(), &args[0]);
}
void TrackSetKeyframes(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr) return;
    IKeyframeStore* store = t->getKeyframes();
    // Reading a track that has no store gives -1, but writing to one raises an error, since there
    // is nowhere to put the keyframes.
    if (store == nullptr) {
        VXError("Track data is corrupted");
        return;
    }
    AssignKeyframes(store, args, "keyframes");
}

// Looks at direct children only and takes the first match in list order. If two children share a
// type, the later one is not seen through the mask or subject property.
CSequenceBaseTrack* FirstOfType(const CSequenceBaseTrack* t, int32_t type) {
    for (CSequenceBaseTrack* s = t->m_tracks.first; s != nullptr; s = s->m_pNext)
        if (s->m_type == type) return s;
    return nullptr;
}
// `entry` must be a child of `t`: the loop stops only on meeting it and has no test for the end of
// the list. SetPart keeps to this by passing what FirstOfType has just found in the same track.
int PositionOf(const CSequenceBaseTrack* t, const CSequenceBaseTrack* entry) {
    int i = 0;
    for (const CSequenceBaseTrack* s = t->m_tracks.first; s != entry; s = s->m_pNext) ++i;
    return i;
}
// Shared by the mask and subject getters. A track without such a child reads as -1.
void GetPart(RValue& r, CInstance* self, RValue* args, int32_t type) {
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr || !NoIndex(&args[0])) return;
    if (CSequenceBaseTrack* part = FirstOfType(t, type))
        VXSetObject(&r, part);
    else
        VXSetReal(&r, -1);
}
// The part must already have the wanted track type; a track of another type is refused, not
// converted. `invalid` is the complete error text.
void SetPart(CInstance* self, RValue* args, int32_t type, const char* invalid) {
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr || !NoIndex(&args[1])) return;
    CSequenceBaseTrack* part = TrackValue(args[0]);
    if (part == nullptr || part->m_type != type) {
        VXError("%s", invalid);
        return;
    }
    if (WouldContainItself(t, part)) return;
    // An existing part is replaced where it stands, so its siblings keep their order. With
    // children [subject, mask], setting the mask finds position 1 and replaces there; with no mask
    // yet, the new one is added at the front.
    if (CSequenceBaseTrack* old = FirstOfType(t, type))
        t->ReplaceTrack(part, PositionOf(t, old));
    else
        t->AddTrack(part, false);
}
void TrackGetMask(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    GetPart(r, self, args, eSTT_ClipMask_Mask);
}
void TrackSetMask(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetPart(self, args, eSTT_ClipMask_Mask, "Attempting to set mask track to an invalid value");
}
void TrackGetSubject(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    GetPart(r, self, args, eSTT_ClipMask_Subject);
}
void TrackSetSubject(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetPart(self, args, eSTT_ClipMask_Subject, "Attempting to set subject track to an invalid value");
}

// Guards the casts to CSequenceParameterTrack below. The set of types has to match the cases in
// AttachTrackPrototype that use kParameterTrackProps: a type listed there but not here would have
// an interpolation property that does nothing.
bool IsParameterTrack(int32_t type) { return type == eSTT_Real || type == eSTT_Color || type == eSTT_AudioEffect; }

void TrackGetInterpolation(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceBaseTrack* t = Track(self);
    if (t != nullptr && IsParameterTrack(t->m_type) && NoIndex(&args[0]))
        VXSetReal(&r, static_cast<CSequenceParameterTrack*>(t)->m_interpolation);
}
void TrackSetInterpolation(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr || !IsParameterTrack(t->m_type) || !NoIndex(&args[1])) return;
    // The check is made on the value as an integer, while the warning prints the value as a real,
    // as its %f needs a double. A value out of range keeps the old setting and the script goes on.
    const int32_t v = INT32_RValue(&args[0]);
    if (v == 0 || v == 1)
        static_cast<CSequenceParameterTrack*>(t)->m_interpolation = v;
    else
        dbg_csol->Output("Trying to set interpolation property of track to out-of-bounds value %f\n", RealOf(&args[0]));
}

// The entries common to every track table, kept in a macro so that they can be spliced into the
// middle of an array initialiser. A null third field means the property has no setter.
#define KV_TRACK_PROPS                                                                                            \
    {"type", TrackGetType, nullptr}, {"name", TrackGetName, TrackSetName}, {"subType", TrackGetSubType, nullptr}, \
        {"traits", TrackGetTraits, TrackSetTraits}, {"tracks", TrackGetTracks, TrackSetTracks},                   \
        {"visible", TrackGetVisible, TrackSetVisible}, {"enabled", TrackGetEnabled, TrackSetEnabled},             \
        {"linked", TrackGetLinked, nullptr}, {"linkedTrack", TrackGetLinkedTrack, nullptr}, {                     \
        "keyframes", TrackGetKeyframes, TrackSetKeyframes                                                         \
    }

const PropListEntry kTrackProps[] = {KV_TRACK_PROPS};
// Adds the two parts to the common entries. This table is attached to clip mask tracks, whose mask
// and subject are ordinary children that these entries find by type.
const PropListEntry kClipMaskTrackProps[] = {
    KV_TRACK_PROPS, {"mask", TrackGetMask, TrackSetMask}, {"subject", TrackGetSubject, TrackSetSubject}};
const PropListEntry kParameterTrackProps[] = {KV_TRACK_PROPS,
                                              {"interpolation", TrackGetInterpolation, TrackSetInterpolation}};
#undef KV_TRACK_PROPS

// ---- sequences ----

void SeqGetName(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self); s && NoIndex(&args[0])) VXCreateString(&r, s->m_name ? s->m_name->c_str() : "");
}
void SeqSetName(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self); s && NoIndex(&args[1])) s->m_name = std::string(VXGetString(args, 0));
}

// The field is a template argument, so each use becomes a separate function with the plain
// accessor signature that the table needs.
template <int32_t CSequence::*Field>
void SeqGetInt(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self); s && NoIndex(&args[0])) VXSetReal(&r, s->*Field);
}
// An enumerated field: values 0 to `top` are stored, others warned about.
void SetRanged(CInstance* self, RValue* args, int32_t CSequence::*field, int32_t top, const char* name) {
    CSequence* s = Sequence(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    // For loopmode `top` is 2, so 0, 1 and 2 are stored, while 3 or -1 only prints a warning and
    // leaves the old value.
    const int32_t v = INT32_RValue(&args[0]);
    if (v >= 0 && v <= top)
        s->*field = v;
    else
        dbg_csol->Output("Trying to set %s property of sequence to out-of-bounds value %f\n", name, RealOf(&args[0]));
}
void SeqSetLoopMode(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetRanged(self, args, &CSequence::m_loopMode, 2, "loopmode");
}
void SeqSetSpeedType(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    SetRanged(self, args, &CSequence::m_playbackSpeedType, 1, "playbackSpeedType");
}

template <float CSequence::*Field>
void SeqGetFloat(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self); s && NoIndex(&args[0])) VXSetReal(&r, double(s->*Field));
}
// How a float setter limits its input: not at all, by raising negatives to 0, or by turning
// anything not above 0 into 0.
enum class Floor { None, NegativeToZero, NotPositiveToZero };
template <float CSequence::*Field, Floor F>
void SeqSetFloat(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequence* s = Sequence(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    float v = float(RealOf(&args[0]));
    if (F == Floor::NegativeToZero && v < 0) v = 0;
    // Written as !(v > 0) so that NaN, which fails every comparison, also becomes 0. A volume of
    // -0.5 is stored as 0 too.
    if (F == Floor::NotPositiveToZero && !(v > 0)) v = 0;
    s->*Field = v;
}

// Goes through ReadStore, so a sequence without this store reads as -1.
void SeqGetMessages(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self)) ReadStore(r, s->m_pMessageEventKeyframes, &args[0]);
}
void SeqGetMoments(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self)) ReadStore(r, s->m_pMomentKeyframes, &args[0]);
}
void SeqSetMessages(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequence* s = Sequence(self);
    if (s == nullptr) return;
    IKeyframeStore* store = s->m_pMessageEventKeyframes;
    // The setters raise an error on a missing store, where the getters answer -1.
    if (store == nullptr) {
        VXError("Sequence data is corrupted");
        return;
    }
    AssignKeyframes(store, args, "messageEventKeyframes");
}
void SeqSetMoments(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequence* s = Sequence(self);
    if (s == nullptr) return;
    IKeyframeStore* store = s->m_pMomentKeyframes;
    if (store == nullptr) {
        VXError("Sequence data is corrupted");
        return;
    }
    AssignKeyframes(store, args, "momentKeyframes");
}
void SeqGetTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self)) ReadList(r, Entries(s->m_tracks), &args[0]);
}
void SeqSetTracks(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CSequence* s = Sequence(self)) AssignTracks(s, args);
}

// Each row gives the script name, the getter and the setter. The float rows must name the same
// field in both templates, or a script would read back something other than what it wrote.
const PropListEntry g_SequencesProps[] = {
    {"name", SeqGetName, SeqSetName},
    {"loopmode", SeqGetInt<&CSequence::m_loopMode>, SeqSetLoopMode},
    {"playbackSpeed", SeqGetFloat<&CSequence::m_playbackSpeed>, SeqSetFloat<&CSequence::m_playbackSpeed, Floor::None>},
    {"playbackSpeedType", SeqGetInt<&CSequence::m_playbackSpeedType>, SeqSetSpeedType},
    {"length", SeqGetFloat<&CSequence::m_length>, SeqSetFloat<&CSequence::m_length, Floor::NegativeToZero>},
    {"xorigin", SeqGetFloat<&CSequence::m_xorigin>, SeqSetFloat<&CSequence::m_xorigin, Floor::None>},
    {"yorigin", SeqGetFloat<&CSequence::m_yorigin>, SeqSetFloat<&CSequence::m_yorigin, Floor::None>},
    {"volume", SeqGetFloat<&CSequence::m_volume>, SeqSetFloat<&CSequence::m_volume, Floor::NotPositiveToZero>},
    {"messageEventKeyframes", SeqGetMessages, SeqSetMessages},
    {"momentKeyframes", SeqGetMoments, SeqSetMoments},
    {"tracks", SeqGetTracks, SeqSetTracks},
};

// ---- keyframes ----

template <float CKeyframeBase::*Field>
void KfGetFloat(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CKeyframeBase* k = KeyframeOf(self); k && NoIndex(&args[0])) VXSetReal(&r, double(k->*Field));
}
template <float CKeyframeBase::*Field>
void KfSetFloat(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CKeyframeBase* k = KeyframeOf(self); k && NoIndex(&args[1])) k->*Field = float(RealOf(&args[0]));
}
template <bool CKeyframeBase::*Field>
void KfGetFlag(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (CKeyframeBase* k = KeyframeOf(self); k && NoIndex(&args[0])) VXSetReal(&r, k->*Field ? 1 : 0);
}
template <bool CKeyframeBase::*Field>
void KfSetFlag(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    if (CKeyframeBase* k = KeyframeOf(self); k && NoIndex(&args[1])) k->*Field = BOOL_RValue(&args[0]);
}

// A key fits a keyframe only if their key types agree; otherwise this gives null, and both forms
// of the channels setter raise an error.
CTrackKeyBase* KeyValue(const RValue& v, const CKeyframeBase* k) {
    auto* key = static_cast<CTrackKeyBase*>(ObjectOfKind(v, OBJECT_KIND_TRACK_KEY));
    return key != nullptr && key->m_keyType == k->m_keyType ? key : nullptr;
}

void KfGetChannels(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CKeyframeBase* k = KeyframeOf(self);
    if (k == nullptr) return;
    if (HasIndex(&args[0])) {
        // An index here is a channel number, not a position. With keys on channels 0 and 3, index
        // 3 finds the second key and index 1 raises an error, though the whole list has two
        // elements.
        const int32_t c = int32_t(INT64_RValue(&args[0]));
        if (CTrackKeyBase* key = k->KeyAtChannel(c))
            VXSetObject(&r, key);
        else
            VXError("Channel with index %d not found in keyframe", c);
        return;
    }
    std::vector<CTrackKeyBase*> keys;
    k->ChannelKeys(keys);
    // Puts the list in channel order whatever order ChannelKeys delivers. The sort is stable, so
    // keys with equal channel numbers keep the order they came in.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->m_channel < b->m_channel; });
    ReadList(r, keys, &args[0]);
}
void KfSetChannels(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CKeyframeBase* k = KeyframeOf(self);
    if (k == nullptr) return;
    if (HasIndex(&args[1])) {
        CTrackKeyBase* key = KeyValue(args[0], k);
        if (key == nullptr) {
            VXError("Parameter passed to channels property is not a keyframe channel");
            return;
        }
        const int32_t c = VXGetInt32(args, 1);
        // The key's own number is updated along with its place, because the whole-array form and
        // the sort above both rely on m_channel.
        key->m_channel = c;
        k->PutChannel(c, key);
        return;
    }
    const RefDynamicArrayOfRValue* a = ArrayOf(args[0], "Invalid array passed to channels property");
    if (a == nullptr) return;
    // Collected and checked before ClearChannels, so a bad entry leaves the keyframe's present
    // channels in place.
    std::vector<CTrackKeyBase*> keys;
    for (int i = 0; i < a->length; ++i) {
        CTrackKeyBase* key = KeyValue(a->m_Array[i], k);
        if (key == nullptr) {
            VXError("Entry %d in array passed to channels property is not an keyframe channel", i);
            return;
        }
        keys.push_back(key);
    }
    k->ClearChannels();
    // In this form the keys' own m_channel decides where they go, not their position in the array:
    // a single key with channel 3 lands on channel 3, not 0.
    for (CTrackKeyBase* key : keys) k->PutChannel(key->m_channel, key);
}

const PropListEntry kKeyframeProps[] = {
    {"frame", KfGetFloat<&CKeyframeBase::m_key>, KfSetFloat<&CKeyframeBase::m_key>},
    {"length", KfGetFloat<&CKeyframeBase::m_length>, KfSetFloat<&CKeyframeBase::m_length>},
    {"stretch", KfGetFlag<&CKeyframeBase::m_stretch>, KfSetFlag<&CKeyframeBase::m_stretch>},
    {"disabled", KfGetFlag<&CKeyframeBase::m_disabled>, KfSetFlag<&CKeyframeBase::m_disabled>},
    {"channels", KfGetChannels, KfSetChannels},
};

// ---- stores ----

void StoreGetKeyframes(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (IKeyframeStore* s = StoreOf(self)) ReadList(r, KeyframesOf(s), &args[0]);
}
void StoreSetKeyframes(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    IKeyframeStore* s = StoreOf(self);
    if (s == nullptr) return;
    // A store's own property takes whole arrays only, so AssignKeyframes is reached from here
    // without an index. Single entries can be set through the keyframes property of a track.
    if (HasIndex(&args[1])) {
        VXError("Can't currently set an individual element of the keyframes property");
        return;
    }
    AssignKeyframes(s, args, "keyframes");
}

}  // namespace

void JS_SequenceObjectConstructor(CSequence* sequence) {
    JS_SharedPrototypeObjectConstructor(sequence, &g_pSequencePrototype, "Sequence", "SequencePrototype",
                                        g_SequencesProps, int(std::size(g_SequencesProps)));
    // The event members are added to the sequence itself, not to the shared prototype, so each
    // sequence holds its own values. They start at -1.
    for (const char* name : kSequenceEventNames) sequence->Add(name, -1.0, 0);
}

// Chooses by m_type, which must therefore be set before this is called. Each case pairs one
// prototype slot with one table, and the two must stay together, because objects using the same
// slot share that prototype.
void AttachTrackPrototype(CSequenceBaseTrack* track) {
    switch (track->m_type) {
    case eSTT_ClipMask:
        JS_SharedPrototypeObjectConstructor(track, &g_pSequenceClipMaskTrackPrototype, "SequenceClipMaskTrack",
                                            "SequenceClipMaskTrackPrototype", kClipMaskTrackProps,
                                            int(std::size(kClipMaskTrackProps)));
        return;
    case eSTT_Real:
        JS_SharedPrototypeObjectConstructor(track, &g_pSequenceRealTrackPrototype, "SequenceRealTrack",
                                            "SequenceRealTrackPrototype", kParameterTrackProps,
                                            int(std::size(kParameterTrackProps)));
        return;
    case eSTT_Color:
        JS_SharedPrototypeObjectConstructor(track, &g_pSequenceColourTrackPrototype, "SequenceColourTrack",
                                            "SequenceColourPrototype", kParameterTrackProps,
                                            int(std::size(kParameterTrackProps)));
        return;
    case eSTT_AudioEffect:
        JS_SharedPrototypeObjectConstructor(track, &g_pSequenceAudioEffectTrackPrototype, "SequenceAudioEffectTrack",
                                            "SequenceAudioEffectTrackPrototype", kParameterTrackProps,
                                            int(std::size(kParameterTrackProps)));
        return;
    // Every other type gets the common properties only, including the mask and subject tracks
    // inside a clip mask.
    default:
        JS_SharedPrototypeObjectConstructor(track, &g_pSequenceTrackPrototype, "SequenceTrack",
                                            "SequenceTrackPrototype", kTrackProps, int(std::size(kTrackProps)));
    }
}

void JS_SequenceKeyframeObjectConstructor(CKeyframeBase* keyframe) {
    JS_SharedPrototypeObjectConstructor(keyframe, &g_pSequenceKeyframePrototype, "SequenceKeyframe",
                                        "SequenceKeyframePrototype", kKeyframeProps, int(std::size(kKeyframeProps)));
}

void SetupKeyframeStore(IKeyframeStore* store) {
    // No slot, prototype name or table is passed, so the store gets its prototype and its one
    // property by hand below.
    JS_SharedPrototypeObjectConstructor(store, nullptr, "SequenceKeyframeStore", nullptr, nullptr, 0);
    // The prototype is set only if it exists by now; a store set up earlier than that keeps what
    // the constructor gave it.
    if (g_pKVLPrototype != nullptr) {
        store->m_pPrototype = g_pKVLPrototype;
        SeqStore(store, g_pKVLPrototype);
    }
    // Added to each store object directly, since no property table was supplied for it.
    store->Add("keyframes", CreateProperty(nullptr, StoreGetKeyframes, StoreSetKeyframes), 0);
}

}  // namespace sequences
