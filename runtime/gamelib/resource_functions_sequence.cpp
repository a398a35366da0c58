// Animation-curve and sequence built-ins (see resource_functions_sequence.h)
// over the sequence layer's tables and sequence instances.
#include "runtime/gamelib/resource_functions_sequence.h"

#include <cstring>

#include "runtime/game/game_objects.h"
#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/sequence/anim_curve.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/sequence_properties.h"

using gamefn::IsKind;
using sequences::CAnimCurve;
using sequences::CAnimCurveChannel;
using sequences::g_AnimCurveManager;
using sequences::g_SequenceManager;
using Sequence = sequences::CSequence;
using Track = sequences::CSequenceBaseTrack;

namespace {

constexpr int kSequenceRefTag = kAssetRefTag + kAssetSequence;
constexpr int kCurveRefTag = kAssetRefTag + kAssetAnimCurve;

// True for a null object as well, since only the kind is looked at. Code that goes on to use pObj
// has to test it separately.
bool IsObject(const RValue& v) { return IsKind(v, VALUE_OBJECT); }

// What the destroy, get and exists built-ins need of an asset manager, for
// sequences and for curves alike, with their texts.
struct SSequenceKind {
    using T = Sequence;
    // kKind recognises a struct passed directly, and kTag the reference form of the same asset.
    // The templates below accept either, so the two must describe the same type.
    static constexpr int kKind = OBJECT_KIND_SEQUENCE, kTag = kSequenceRefTag;
    static constexpr const char *kCreateFailed = "sequence_create() - could not create new sequence",
                                *kDestroyCount = "sequence_destroy() - requires a sequence ID or object",
                                *kDestroyEditor = "sequence_destroy() - can't delete a sequence created in the IDE",
                                *kDestroyInvalid = "sequence_destroy() - specified sequence not valid",
                                *kExistsCount = "sequence_exists() - requires a sequence ID or struct",
                                *kGetCount = "sequence_get() - requires a sequence ID",
                                *kGetInvalid = "sequence_get() - specified sequence not valid";
    // Accepts a struct, a name or a reference. A struct is not checked against the table, which is
    // why Destroy also asks Held.
    static T* Resolve(const RValue* args) { return GetSequenceFromRValue(args, 0); }
    static T* New() { return g_SequenceManager.GetNewSequence(); }
    static T* FromID(int32_t id) { return g_SequenceManager.GetSequenceFromID(id); }
    // A sequence struct exists while the sequence table holds it.
    static T* OfValue(const RValue& v) {
        // The kind test makes the static_cast valid. Any other value turns into null, and the
        // function then returns null whatever the table says of it.
        T* s = IsObject(v) && v.pObj && v.pObj->m_kind == kKind ? static_cast<T*>(v.pObj) : nullptr;
        return g_SequenceManager.IsLiveSequence(s) ? s : nullptr;
    }
    // Marks sequences that Destroy must refuse to free.
    static bool IsAsset(const T* t) { return t->m_isAsset; }
    static bool Held(const T* t) { return g_SequenceManager.IsLiveSequence(t); }
    static void Free(T* t) { g_SequenceManager.FreeSequence(t); }
    static VXObjectBase* Make(T* t) { return t; }
};
struct SCurveKind {
    using T = CAnimCurve;
    static constexpr int kKind = OBJECT_KIND_ANIMCURVE, kTag = kCurveRefTag;
    static constexpr const char *kCreateFailed = "animcurve_create() - could not create new curve",
                                *kDestroyCount = "animcurve_destroy() - requires a curve ID or object",
                                *kDestroyEditor = "animcurve_destroy() - can't delete a curve created in the IDE",
                                *kDestroyInvalid = "animcurve_destroy() - specified curve not valid",
                                *kExistsCount = "animcurve_exists() - requires an animcurve ID or struct",
                                *kGetCount = "animcurve_get() - requires a curve ID",
                                *kGetInvalid = "animcurve_get() - specified curve not valid";
    // Unlike its sequence counterpart this has no look-up by name, so a string is treated as a
    // reference argument and not searched for.
    static T* Resolve(const RValue* args) { return GetCurveFromRValue(args, 0); }
    static T* New() { return g_AnimCurveManager.GetNewCurve(); }
    static T* FromID(int32_t id) { return g_AnimCurveManager.GetCurveFromID(id); }
    // A curve struct exists while the curve table holds it.
    static T* OfValue(const RValue& v) {
        // Same pattern as for sequences: a wrong kind or a null object ends as null, and a curve
        // of the right kind counts only while the manager lists it.
        T* c = IsObject(v) && v.pObj && v.pObj->m_kind == kKind ? static_cast<T*>(v.pObj) : nullptr;
        return g_AnimCurveManager.IsLiveCurve(c) ? c : nullptr;
    }
    static bool IsAsset(const T* t) { return t->m_isAsset; }
    // Only curves of the table can be destroyed (not those keys embed).
    static bool Held(const T* t) { return g_AnimCurveManager.IsLiveCurve(t); }
    static void Free(T* t) { g_AnimCurveManager.FreeCurve(t); }
    static VXObjectBase* Make(T* t) { return t; }
};

template <class K>
void Create(RValue& result) {
    // The result is -1 from the start, so the error return needs no clean-up; only a successful
    // creation replaces it.
    VXSetReal(&result, -1);
    typename K::T* made = K::New();
    if (made == nullptr) return VXErrorC(K::kCreateFailed);
    VXSetObject(&result, K::Make(made));
}

template <class K>
void Destroy(RValue& result, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXErrorC(K::kDestroyCount);
    typename K::T* asset = K::Resolve(args);
    // Table membership is tested before the asset flag. A script can still hold a struct whose
    // sequence or curve was destroyed earlier, and destroying it again has to end here, before
    // Free is reached a second time.
    if (asset == nullptr || !K::Held(asset)) return VXErrorC(K::kDestroyInvalid);
    if (K::IsAsset(asset)) return VXErrorC(K::kDestroyEditor);
    // The result stays -1 after a successful destroy too, so it tells a script nothing about
    // success.
    K::Free(asset);
}

// A struct of the kind is handed back as it is (a destroyed one, or a curve
// a key holds, included); a name or reference must name one of the table.
template <class K>
void Get(RValue& result, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXErrorC(K::kGetCount);
    typename K::T* asset = K::Resolve(args);
    if (asset == nullptr) return VXErrorC(K::kGetInvalid);
    VXSetObject(&result, K::Make(asset));
}

// A struct: whether the manager still holds what it stands for; anything
// else: a quiet reference (names are not looked up).
template <class K>
void Exists(RValue& result, int argc, RValue* args) {
    // -1 is left only by a wrong argument count. Every other path ends in 1 or 0.
    VXSetReal(&result, -1);
    if (argc != 1) return VXErrorC(K::kExistsCount);
    bool exists = false;
    if (IsObject(args[0])) {
        exists = K::OfValue(args[0]) != nullptr;
    } else if (!IsKind(args[0], VALUE_STRING)) {
        // The reference is read with a count of 0 and the quiet flags, which leaves it to FromID
        // to decide whether the index names anything. A string skips this branch and gives 0, even
        // a sequence name that sequence_get would accept.
        exists = K::FromID(VXGetRef(args, 0, K::kTag, 0, nullptr, true, true)) != nullptr;
    }
    VXSetReal(&result, exists ? 1 : 0);
}

// A reference of `tag` at args[i]: another kind of value raises the type
// error; an index naming nothing is left to the caller's look-up (-1 when
// outside the table), whose not-valid message the built-ins raise.
int32_t AssetRef(const RValue* args, int i, int tag, int32_t count) {
    // With a count of 10, index 9 passes through and 12 becomes -1. The caller's look-up then sees
    // one single value for everything out of range.
    const int32_t index = VXGetRef(args, i, tag, count, nullptr, true);
    return index < 0 || index >= count ? -1 : index;
}

// The "_new" built-ins taking a type: a new object of the type or the
// type's error.
template <class T>
void NewOfType(RValue& result, int argc, RValue* args, const char* countError, const char* typeError,
               T* (*make)(int32_t)) {
    // T is deduced from the factory passed in, so one body serves keyframes, keys and tracks. The
    // factory decides which type numbers exist, and its null return is what raises typeError.
    VXSetReal(&result, -1);
    if (argc != 1) return VXErrorC(countError);
    T* made = make(VXGetInt32(args, 0));
    if (made == nullptr) return VXErrorC(typeError);
    VXSetObject(&result, made);
}

}  // namespace

// ---- resolvers ----

Sequence* GetSequenceFromRValue(const RValue* args, int i) {
    // Tries the forms in order: a string as a name, an object as the sequence itself, anything
    // else as a reference. Only the last can raise a type error; an object of another kind or a
    // null one quietly gives null. A returned struct may already have been destroyed, so callers
    // that need a live one must check.
    const RValue& v = args[i];
    if (IsKind(v, VALUE_STRING)) return g_SequenceManager.GetSequenceFromName(VXGetString(args, i));
    if (IsObject(v)) return v.pObj && v.pObj->m_kind == OBJECT_KIND_SEQUENCE ? static_cast<Sequence*>(v.pObj) : nullptr;
    return g_SequenceManager.GetSequenceFromID(AssetRef(args, i, kSequenceRefTag, g_SequenceManager.SlotCount()));
}

// An object is accepted by kind alone, which lets in curves that belong to a key and have no place
// in the table. Anything else must be a reference within the table's slot count.
CAnimCurve* GetCurveFromRValue(const RValue* args, int i) {
    if (IsObject(args[i]))
        return args[i].pObj && args[i].pObj->m_kind == OBJECT_KIND_ANIMCURVE ? static_cast<CAnimCurve*>(args[i].pObj)
                                                                             : nullptr;
    return g_AnimCurveManager.GetCurveFromID(AssetRef(args, i, kCurveRefTag, g_AnimCurveManager.SlotCount()));
}

// Tracks have no asset reference: a number is a plain key into the manager's track map. The search
// uses find so that an unknown key gives null and adds no entry to the map.
Track* GetSequenceTrackFromRValue(const RValue* args, int i) {
    if (IsObject(args[i]))
        return args[i].pObj && args[i].pObj->m_kind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<Track*>(args[i].pObj)
                                                                                  : nullptr;
    const auto& tracks = g_SequenceManager.m_trackMap;
    const auto found = tracks.find(VXGetInt32(args, i));
    return found == tracks.end() ? nullptr : found->second;
}

// ---- curves ----

SEQUENCE_FN(F_AnimcurveGet) { Get<SCurveKind>(result, argc, args); }

// Finds a channel by name or by index, and the two fail differently. An unknown name leaves -1
// without an error, as does a curve number that names nothing, while a bad index or an empty
// channel slot raises one.
SEQUENCE_FN(F_AnimcurveGetChannel) {
    VXSetReal(&result, -1);
    if (argc != 2) return VXErrorC("animcurve_get_channel() - wrong number of arguments");
    const CAnimCurve* curve;
    if (IsObject(args[0])) {
        curve = GetCurveFromRValue(args, 0);
        if (curve == nullptr)
            return VXErrorC(
                "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    } else {
        // The number is taken as a plain integer here, without the reference type check
        // GetCurveFromRValue makes, and a miss returns quietly below.
        curve = g_AnimCurveManager.GetCurveFromID(VXGetInt32(args, 0));
    }
    if (curve == nullptr) return;
    const auto& channels = curve->m_channels;
    // Names are searched from the front, so the first of several channels with the same name wins.
    // Empty slots and unnamed channels are passed over.
    if (IsKind(args[1], VALUE_STRING)) {
        const char* name = VXGetString(args, 1);
        for (CAnimCurveChannel* c : channels)
            if (c && c->m_name && *c->m_name == name) return VXSetObject(&result, c);
        return;
    }
    // For a curve with three channels 0 to 2 are accepted, and 3 or -1 raises the range error.
    const int32_t index = VXGetInt32(args, 1);
    if (index < 0 || size_t(index) >= channels.size())
        return VXErrorC("animcurve_get_channel() - specified channel index out of range");
    // A slot inside the range can still be empty, so it is tested before being handed to the
    // script.
    if (!channels[size_t(index)]) return VXErrorC("animcurve_get_channel() - specified channel is invalid");
    VXSetObject(&result, channels[size_t(index)]);
}

// Stricter than animcurve_get_channel about the curve: one that cannot be found raises an error
// here. A name no channel has still gives a quiet -1.
SEQUENCE_FN(F_AnimcurveGetChannelIndex) {
    VXSetReal(&result, -1);
    if (argc != 2) return VXErrorC("animcurve_get_channel_index() - wrong number of arguments");
    const CAnimCurve* curve = GetCurveFromRValue(args, 0);
    if (curve == nullptr) return VXErrorC("animcurve_get_channel_index() - specified curve not valid");
    if (!IsKind(args[1], VALUE_STRING))
        return VXErrorC("animcurve_get_channel_index() - second parameter must be a channel name");
    const char* name = VXGetString(args, 1);
    // Empty slots are skipped but still counted, so the result is the real slot position and can
    // be passed to animcurve_get_channel. With an empty slot 0 and the match in slot 1, the answer
    // is 1.
    for (size_t i = 0; i < curve->m_channels.size(); ++i)
        if (curve->m_channels[i] && curve->m_channels[i]->m_name && *curve->m_channels[i]->m_name == name)
            return VXSetReal(&result, double(i));
}

SEQUENCE_FN(F_AnimcurveChannelEvaluate) {
    // Errors leave 0 here, where the other curve functions leave -1.
    VXSetReal(&result, 0);
    if (argc != 2) return VXErrorC("animcurve_channel_evaluate() - wrong number of arguments");
    // Kind, null and object kind are tested in this order because each test relies on the one
    // before it, and the static_cast below relies on all three.
    if (!IsObject(args[0]) || !args[0].pObj || args[0].pObj->m_kind != OBJECT_KIND_ANIMCURVE_CHANNEL)
        return VXErrorC("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
    VXSetReal(&result, static_cast<CAnimCurveChannel*>(args[0].pObj)->Evaluate(VXGetFloat(args, 1)));
}

SEQUENCE_FN(F_AnimcurveCreate) { Create<SCurveKind>(result); }
SEQUENCE_FN(F_AnimcurveDestroy) { Destroy<SCurveKind>(result, argc, args); }
SEQUENCE_FN(F_AnimcurveExists) { Exists<SCurveKind>(result, argc, args); }

// A bare object that no manager table lists, unlike the result of animcurve_create. The script's
// reference in `result` is what holds it.
SEQUENCE_FN(F_AnimcurveChannelNew) { VXSetObject(&result, new CAnimCurveChannel()); }

SEQUENCE_FN(F_AnimcurvePointNew) { VXSetObject(&result, new sequences::CCurvePoint()); }

// ---- sequences ----

SEQUENCE_FN(F_SequenceCreate) { Create<SSequenceKind>(result); }
// Takes a struct, a name or a reference, as resolved by GetSequenceFromRValue, but frees only
// sequences the manager still holds that are not assets.
SEQUENCE_FN(F_SequenceDestroy) { Destroy<SSequenceKind>(result, argc, args); }
SEQUENCE_FN(F_SequenceExists) { Exists<SSequenceKind>(result, argc, args); }

SEQUENCE_FN(F_SequenceGet) { Get<SSequenceKind>(result, argc, args); }

// Makes the keyframe, while sequencekeyframedata_new makes the key data of the given type. Both
// use the same message for an unsupported type.
SEQUENCE_FN(F_SequenceKeyframeNew) {
    NewOfType(result, argc, args, "sequencekeyframe_new() - requires a type parameter", "Unsupported keyframe type",
              sequences::NewKeyframeOfType);
}

SEQUENCE_FN(F_SequenceKeyframedataNew) {
    NewOfType(result, argc, args, "sequencekeyframedata_new() - requires a type parameter", "Unsupported keyframe type",
              sequences::NewKeyOfType);
}

SEQUENCE_FN(F_SequenceTrackNew) {
    NewOfType(result, argc, args, "sequencetrack_new() - requires a type parameter", "Unsupported track type",
              sequences::NewTrackOfType);
}

// Returns the objects the sequence uses as an array of object references. A sequence that uses
// none gives an empty array, and one that cannot be found gives -1 with no further error.
SEQUENCE_FN(F_SequenceGetObjects) {
    VXSetReal(&result, -1);
    if (argc != 1) return VXErrorC("sequence_get_objects() - wrong number of arguments");
    const Sequence* sequence = GetSequenceFromRValue(args, 0);
    if (sequence == nullptr) return;
    // The ids are held in a local vector, so the array can be sized once and filled without asking
    // the sequence again.
    const std::vector<int32_t> ids = sequence->GetObjectIDs();
    RefDynamicArrayOfRValue* array = NewScriptArray(int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) VXSetRef(&array->m_Array[i], kAssetRefTag + kAssetObject, ids[i]);
    VXSetArray(&result, array);
}

SEQUENCE_FN(F_SequenceInstanceOverrideObject) {
    VXSetReal(&result, -1);
    if (argc != 3) return VXErrorC("sequence_instance_override_object() - wrong number of arguments");
    // ObjectOfKind does the kind check, so a value that is no sequence instance comes back null
    // and the cast is applied only to the right type.
    auto* instance =
        static_cast<sequences::CSequenceInstance*>(sequences::ObjectOfKind(args[0], OBJECT_KIND_SEQUENCE_INSTANCE));
    if (instance == nullptr)
        return VXErrorC("sequence_instance_override_object() - specified sequence instance is not valid");
    // The instance stores its sequence as an index, which may no longer name one. In that case the
    // call ends quietly with -1.
    Sequence* sequence = sequences::g_SequenceManager.GetSequenceFromID(instance->m_sequenceIndex);
    if (sequence == nullptr) return;
    // The object to replace is read as an object reference bounded by the number of objects, but
    // the replacement as a plain integer with no such check here.
    const int32_t object = VXGetRef(args, 1, kAssetRefTag + kAssetObject, gamedata::g_ObjectNumber, nullptr);
    const int32_t replacement = VXGetInt32(args, 2);
    // A named local, so that it lasts until the function ends and covers the SetupInstances call;
    // an unnamed temporary would be gone before that call began.
    sequences::CSeqStackPush push(sequence);
    // Walks the sequence's tracks from the first one with the object and its replacement. The
    // result is not written again, so a successful override also returns -1.
    instance->SetupInstances(sequence->m_tracks.first, object, replacement, -1);
}
