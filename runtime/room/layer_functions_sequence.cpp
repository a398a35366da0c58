// Layer built-ins of sequence elements: placement setters that mark what
// changed for the next evaluation, and playback through the sequence
// instance behind the element.
#include <algorithm>

#include "runtime/room/layer_function_shapes.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_events.h"
#include "runtime/sequence/sequence_instance.h"

namespace rooms::layerfn {

using sequences::CSequence;
using sequences::CSequenceInstance;

namespace {

// An index may name no sequence, so the callers here test the returned pointer before they use it.
CSequence* SequenceOf(int32_t index) { return sequences::g_SequenceManager.GetSequenceFromID(index); }

// Changed flags: word 0 bits 8 angle, 10 colour, 14 position, 15 scale;
// word 1 bit 16 head position.
constexpr uint32_t kChangedAngle = 1u << 8, kChangedColour = 1u << 10, kChangedPosition = 1u << 14,
                   kChangedScale = 1u << 15, kChangedHead = 1u << 16;

// Adds the warning for a missing element to the shared look-up. SetPlacement uses it, while the
// playback functions go through InstanceOf and return their default without it.
struct SequenceFamily : ElementFamily<CLayerSequenceElement, eLayerElementType_Sequence> {
    static void Missing() { VXWarning("%s() - invalid sequence element specified", Name()); }
};

// A placement setter: the field, then its changed flag.
template <auto Member, uint32_t Flag>
LAYER_FN(SetPlacement) {
    // The result stays -1 on success too, so a script can't read from it whether the element was
    // found.
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2)) return;
    CLayerSequenceElement* e = SequenceFamily::Find(TargetRoom(), ArgInt32(args, 0));
    // The argument is read and converted by the field's own type. `e->*Member` is an lvalue, so
    // decltype gives a reference that has to be stripped before ReadAs can use the type.
    if (!e) return SequenceFamily::Missing();
    using T = std::remove_reference_t<decltype(e->*Member)>;
    e->*Member = ReadAs<T>(args, 1);
    // The flag is or-ed in, so changes made before the next evaluation add up: an x change and
    // then an angle change give 0x4000 | 0x100 = 0x4100. It is set even when the new value equals
    // the old one.
    e->m_spare[0] |= Flag;
}

// The sequence instance of element argument 0, after the count check
// (`need`) and with `deflt` written first; null when there is none.
CSequenceInstance* InstanceOf(RValue& result, int argc, RValue* args, int need, double deflt,
                              CLayerSequenceElement** element = nullptr) {
    VXSetReal(&result, deflt);
    if (!CountIs(argc, need)) return nullptr;
    CLayerSequenceElement* e = SequenceFamily::Find(TargetRoom(), ArgInt32(args, 0));
    // The element is handed out even when it has no instance, but after a wrong count this line
    // isn't reached, so the caller must start its pointer at null.
    if (element) *element = e;
    return e ? sequences::Sequence_GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

// A value of the instance (1 argument, real -1 unless said).
template <class T, T CSequenceInstance::*Member, int Default = -1>
LAYER_FN(GetPlayback) {
    // The member is widened to double, so the bool members come out as 1 or 0 and stay distinct
    // from a default of -1.
    if (const CSequenceInstance* s = InstanceOf(result, argc, args, 1, Default)) VXSetReal(&result, double(s->*Member));
}

}  // namespace

LAYER_FN(F_LayerSequenceCreate) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 4)) return;
    CRoom* room = TargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        VXError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    // A name, a sequence or a sequence reference; a struct that is no
    // sequence (or one destroyed: its index may name another now) finds none.
    const sequences::CSequenceManager& table = sequences::g_SequenceManager;
    // The three branches reduce the argument to one index. The string and object branches use -1
    // for no match, which the single check after them turns into the error.
    int32_t index;
    if (KindOf(&args[3]) == VALUE_STRING) {
        const CSequence* named = table.GetSequenceFromName(VXGetString(args, 3));
        index = named ? named->m_index : -1;
    } else if (KindOf(&args[3]) == VALUE_OBJECT) {
        // The object's kind is tested before the cast, since any struct can be passed; another
        // kind, or a null object, gives a null pointer here.
        const auto* object = args[3].pObj && args[3].pObj->m_kind == OBJECT_KIND_SEQUENCE
                                 ? static_cast<const CSequence*>(args[3].pObj)
                                 : nullptr;
        // m_index is read only once the table has accepted the pointer as one of its live
        // sequences.
        index = table.IsLiveSequence(object) ? object->m_index : -1;
    } else {
        index = VXGetRef(args, 3, kRefSequence, table.SlotCount(), nullptr);
    }
    // Also catches a reference whose slot holds no sequence. It stands before the element is taken
    // from the manager, so a failure leaves nothing to undo.
    if (!SequenceOf(index)) {
        VXError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_x = float(VXGetReal(args, 1));
    e->m_y = float(VXGetReal(args, 2));
    e->m_sequenceIndex = index;
    VXSetReal(&result, AddCreatedElement(room, layer, e));
}

LAYER_FN(F_LayerSequenceDestroy) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1)) return;
    const int32_t id = ArgInt32(args, 0);
    CRoom* room = TargetRoom();
    if (CLayerSequenceElement* e = SequenceFamily::Find(room, id)) {
        // The event is sent while the element and its instance are still there, so this must come
        // before either way of removal below.
        sequences::HandleInstanceEvent(sequences::Sequence_GetInstanceFromID(e->m_instanceIndex), 1, 0);
        // In the running room the element is only marked and is removed later; in any other room
        // it is destroyed at once by the last line.
        if (room == static_cast<CRoom*>(Run_Room)) {
            CLayerManager::MarkElementForRemoval(e);
            return;
        }
    }
    // Reached with an element of another room, or when Find gave nothing. An id that is no
    // sequence element does nothing in the running room, while elsewhere it still goes to
    // DestroyElementById, which receives no kind.
    if (room != static_cast<CRoom*>(Run_Room)) DestroyElementById(room, id);
}

LAYER_FN(F_LayerSequenceExists) {
    VXSetReal(&result, 0);
    if (!CountIs(argc, 2)) return;
    // An undefined id answers 0 before the conversion to a number is tried.
    if (KindOf(&args[1]) == VALUE_UNDEFINED) return;
    const CLayer* layer = LayerArg(TargetRoom(), args, 0);
    if (FindOnLayer(layer, ArgInt32(args, 1), eLayerElementType_Sequence)) VXSetReal(&result, 1);
}

LAYER_FN(F_LayerSequenceX) {
    // x and y share one flag, as do the two scales; the evaluation learns that the position
    // changed but not which axis.
    SetPlacement<&CLayerSequenceElement::m_x, kChangedPosition>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceY) {
    SetPlacement<&CLayerSequenceElement::m_y, kChangedPosition>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceAngle) {
    SetPlacement<&CLayerSequenceElement::m_imageAngle, kChangedAngle>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceXscale) {
    SetPlacement<&CLayerSequenceElement::m_imageScaleX, kChangedScale>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceYscale) {
    SetPlacement<&CLayerSequenceElement::m_imageScaleY, kChangedScale>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceAlpha) {
    // Alpha and blend both raise the colour flag, since they share one bit.
    SetPlacement<&CLayerSequenceElement::m_imageAlpha, kChangedColour>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceBlend) {
    SetPlacement<&CLayerSequenceElement::m_imageBlend, kChangedColour>(result, self, other, argc, args);
}

LAYER_FN(F_LayerSequenceHeadpos) {
    CLayerSequenceElement* e = nullptr;
    // A non-null instance implies that e was found, so e needs no check of its own further down.
    CSequenceInstance* s = InstanceOf(result, argc, args, 2, -1, &e);
    if (!s) return;
    // The position is held between 0 and the length of the sequence, both ends included: with a
    // length of 60, -3 becomes 0 and 75 becomes 60. If the asset is gone, only the lower limit
    // applies.
    float position = std::max(ArgFloat(args, 1), 0.0f);
    if (const CSequence* asset = SequenceOf(s->m_sequenceIndex)) position = std::min(position, asset->m_length);
    // Both positions must match before the call is dropped; if only the last position differs, it
    // still has to be brought level.
    if (position == s->m_headPosition && position == s->m_lastHeadPosition) return;
    // Setting both leaves no distance between last and current position, so the jump doesn't look
    // like playback across the frames between them.
    s->m_headPosition = s->m_lastHeadPosition = position;
    // This flag belongs to word 1, whereas the placement setters use word 0.
    e->m_spare[1] |= kChangedHead;
}

LAYER_FN(F_LayerSequenceHeaddir) {
    CSequenceInstance* s = InstanceOf(result, argc, args, 2, -1);
    if (!s) return;
    const float direction = ArgFloat(args, 1);
    // Only the sign counts: 2.5 gives 1, -0.2 gives -1, and 0 keeps the current direction. Speed
    // is set apart from this, by the speed scale.
    if (direction > 0)
        s->m_headDirection = 1;
    else if (direction < 0)
        s->m_headDirection = -1;
}

LAYER_FN(F_LayerSequencePause) {
    if (CSequenceInstance* s = InstanceOf(result, argc, args, 1, -1)) s->Pause();
}

LAYER_FN(F_LayerSequencePlay) {
    CSequenceInstance* s = InstanceOf(result, argc, args, 1, -1);
    if (!s) return;
    s->Play();
    // An instance that was merely paused goes on from where it stood; only a finished one is
    // rewound.
    if (!s->m_finished) return;
    // The restart point depends on the direction. Backward playback starts at length - 1, so 59
    // for a length of 60, and forward playback at 0. Without the asset a backward head stays where
    // it is.
    if (s->m_headDirection < 0) {
        if (const CSequence* asset = SequenceOf(s->m_sequenceIndex))
            s->m_headPosition = s->m_lastHeadPosition = asset->m_length - 1;
    } else {
        s->m_headPosition = s->m_lastHeadPosition = 0;
    }
    // Cleared in every rewind case; left set, it would make the next play call rewind the head
    // again.
    s->m_finished = false;
}

LAYER_FN(F_LayerSequenceSpeedscale) {
    // The scale is stored without limits, so 0 and negative values are accepted as given.
    if (CSequenceInstance* s = InstanceOf(result, argc, args, 2, -1)) s->m_speedScale = ArgFloat(args, 1);
}

// The placement getters read the element itself and need no sequence instance, unlike the playback
// getters further down.
LAYER_FN(F_LayerSequenceGetX) { Get<SequenceFamily, &CLayerSequenceElement::m_x, -1>(result, self, other, argc, args); }
LAYER_FN(F_LayerSequenceGetY) { Get<SequenceFamily, &CLayerSequenceElement::m_y, -1>(result, self, other, argc, args); }
LAYER_FN(F_LayerSequenceGetAngle) {
    Get<SequenceFamily, &CLayerSequenceElement::m_imageAngle, -1>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceGetXscale) {
    Get<SequenceFamily, &CLayerSequenceElement::m_imageScaleX, -1>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceGetYscale) {
    Get<SequenceFamily, &CLayerSequenceElement::m_imageScaleY, -1>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceGetHeadpos) {
    GetPlayback<float, &CSequenceInstance::m_headPosition>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceGetHeaddir) {
    // The default is 1, not -1, because -1 is a real direction here and would read as backward
    // playback.
    GetPlayback<float, &CSequenceInstance::m_headDirection, 1>(result, self, other, argc, args);
}
LAYER_FN(F_LayerSequenceGetSpeedscale) {
    GetPlayback<float, &CSequenceInstance::m_speedScale>(result, self, other, argc, args);
}
// The answer has three values: 1 or 0 from the instance, and -1 when there is none. A script that
// tests for truth should compare with 1.
LAYER_FN(F_LayerSequenceIsPaused) { GetPlayback<bool, &CSequenceInstance::m_paused>(result, self, other, argc, args); }
LAYER_FN(F_LayerSequenceIsFinished) {
    GetPlayback<bool, &CSequenceInstance::m_finished>(result, self, other, argc, args);
}

LAYER_FN(F_LayerSequenceGetLength) {
    const CSequenceInstance* s = InstanceOf(result, argc, args, 1, -1);
    if (!s) return;
    // The length belongs to the sequence asset, not the instance, so a missing asset leaves -1 as
    // a missing instance does.
    if (const CSequence* asset = SequenceOf(s->m_sequenceIndex)) VXSetReal(&result, asset->m_length);
}

LAYER_FN(F_LayerSequenceGetSequence) {
    const CSequenceInstance* s = InstanceOf(result, argc, args, 1, -1);
    // The script receives the sequence object itself, not its index.
    if (CSequence* sequence = s ? SequenceOf(s->m_sequenceIndex) : nullptr) VXSetObject(&result, sequence);
}

LAYER_FN(F_LayerSequenceGetInstance) {
    if (CSequenceInstance* s = InstanceOf(result, argc, args, 1, -1)) VXSetObject(&result, s);
}

LAYER_FN(F_SequenceInstanceExists) {
    VXSetBool(&result, false);
    if (!CountIs(argc, 1)) return;
    // The number is compared with the elements' m_sequenceIndex, so it is the index of a sequence
    // asset, not the id of an element or instance.
    const int32_t index = ArgInt32(args, 0);
    CRoom* room = TargetRoom();
    if (!room) return;
    // The room's list holds element ids. An id that no longer leads to a sequence element is
    // skipped, and the first match ends the search.
    for (int32_t id : room->m_seqInstances) {
        const auto* e = static_cast<const CLayerSequenceElement*>(FindElement(room, id, eLayerElementType_Sequence));
        if (e && e->m_sequenceIndex == index) {
            VXSetBool(&result, true);
            return;
        }
    }
}

}  // namespace rooms::layerfn
