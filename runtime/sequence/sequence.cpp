/*
 * Builds and edits the track trees of sequences and keeps the tables through which sequences and
 * tracks are found again. Sequences and tracks both own a doubly linked list of child tracks, and
 * their add, replace and remove methods share the same list helpers, which first refuse a cycle,
 * then take the track out of its old parent, then link it in. Each track registers its index in
 * g_SequenceManager.m_trackMap, and links between tracks are stored as such an index and resolved
 * on first use. Every new reference between these objects is also reported through SeqStore, and
 * ForEachChild lists what an object refers to.
 */
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/sequence_object_properties.h"

#include <algorithm>
#include <cstring>

#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"

namespace sequences {

CSequenceManager g_SequenceManager;
int32_t g_CurrTrackID = 0;

const char* const kSequenceEventNames[8] = {"event_create",       "event_destroy",          "event_clean_up",
                                            "event_step",         "event_step_begin",       "event_step_end",
                                            "event_async_system", "event_broadcast_message"};

namespace {

// The kind is tested before each cast because static_cast checks nothing at run time; an owner of
// another kind has no list.
STrackList* ListOf(CSequenceBaseClass* owner) {
    if (owner == nullptr) return nullptr;
    if (owner->m_kind == OBJECT_KIND_SEQUENCE) return &static_cast<CSequence*>(owner)->m_tracks;
    if (owner->m_kind == OBJECT_KIND_SEQUENCE_TRACK) return &static_cast<CSequenceBaseTrack*>(owner)->m_tracks;
    return nullptr;
}

// Takes the track out of its parent's list (S1); false, with the script
// error raised, for a parent that holds no list.
bool Unlink(CSequenceBaseTrack* track) {
    // A track without a parent is in no list, so there is nothing to undo and the caller may go
    // on.
    if (track->m_pParent == nullptr) return true;
    STrackList* list = ListOf(track->m_pParent);
    if (list == nullptr) {
        VXErrorC("Sequence track has invalid parent");
        return false;
    }
    // The ends move first, while the track's own links are still intact. Taking A out of A, B, C
    // makes B the first with no previous track; taking out an only track leaves both ends null.
    if (list->first == track) list->first = track->m_pNext;
    if (list->last == track) list->last = track->m_pPrev;
    if (track->m_pPrev) track->m_pPrev->m_pNext = track->m_pNext;
    if (track->m_pNext) track->m_pNext->m_pPrev = track->m_pPrev;
    track->m_pNext = track->m_pPrev = nullptr;
    track->m_pParent = nullptr;
    return true;
}

// Whether `track` is `owner` or holds it somewhere below (S2).
bool Holds(const CSequenceBaseTrack* track, const CSequenceBaseClass* owner) {
    // The track counts as holding itself, so adding a track to itself is caught as well. The walk
    // goes down through the children at every depth.
    if (track == owner) return true;
    for (const CSequenceBaseTrack* t = track->m_tracks.first; t != nullptr; t = t->m_pNext)
        if (Holds(t, owner)) return true;
    return false;
}

}  // namespace
bool WouldContainItself(CSequenceBaseClass* owner, CSequenceBaseTrack* track);
namespace {

void AddToList(CSequenceBaseClass* owner, STrackList& list, CSequenceBaseTrack* track, bool atEnd) {
    // The cycle test comes before Unlink, so a refused track keeps its present place.
    if (track == nullptr || WouldContainItself(owner, track)) return;
    if (!Unlink(track)) return;
    track->m_pParent = owner;
    SeqStore(track, owner);
    SeqStore(owner, track);
    // Tested only after Unlink: when the track was the only one in this same list, the list is
    // empty by now and the track must become both ends again.
    if (list.first == nullptr) {
        list.first = list.last = track;
    } else if (atEnd) {
        // Unlink left m_pNext null, which is what the last entry needs. Adding C to A, B sets C's
        // previous to B, B's next to C, and then moves the end to C.
        track->m_pPrev = list.last;
        list.last->m_pNext = track;
        SeqStore(list.last, track);
        SeqStore(track, list.last);
        list.last = track;
    } else {
        track->m_pNext = list.first;
        list.first->m_pPrev = track;
        SeqStore(track, list.first);
        SeqStore(list.first, track);
        list.first = track;
    }
}

// Null for a negative index and for one at or past the end, so ReplaceInList does nothing there
// rather than append.
CSequenceBaseTrack* EntryAt(const STrackList& list, int index) {
    if (index < 0) return nullptr;
    CSequenceBaseTrack* t = list.first;
    for (int i = 0; t != nullptr && i < index; ++i) t = t->m_pNext;
    return t;
}

void ReplaceInList(CSequenceBaseClass* owner, STrackList& list, CSequenceBaseTrack* track, int index) {
    if (track == nullptr) return;
    CSequenceBaseTrack* old = EntryAt(list, index);
    if (old == nullptr || old == track) return;  // a track put where it already is stays
    if (WouldContainItself(owner, track)) return;
    // The entry replaced is the one found above, also when the track leaves
    // a place in this same list (its neighbours' links are mended by then).
    if (!Unlink(track)) return;
    // The links are read from `old` only now, after Unlink has mended them. Replacing index 2 of
    // A, B, C by A first leaves B, C; A then takes C's place after B, and the list ends as B, A
    // with one entry fewer.
    track->m_pPrev = old->m_pPrev;
    track->m_pNext = old->m_pNext;
    if (track->m_pPrev) track->m_pPrev->m_pNext = track;
    if (track->m_pNext) track->m_pNext->m_pPrev = track;
    if (list.first == old) list.first = track;
    if (list.last == old) list.last = track;
    track->m_pParent = owner;
    SeqStore(owner, track);
    SeqStore(track, owner);
    SeqStore(track, track->m_pPrev);
    SeqStore(track, track->m_pNext);
    SeqStore(track->m_pPrev, track);
    // Cleared last, since the lines above still read these links. Without a parent, `old` can be
    // added elsewhere and Unlink will not touch this list for it.
    old->m_pParent = nullptr;
    old->m_pNext = old->m_pPrev = nullptr;
}

void RemoveFromList(CSequenceBaseClass* owner, CSequenceBaseTrack* track) {
    // A track that belongs to another owner is left where it is. Removal only unlinks; the track
    // itself is not freed here.
    if (track == nullptr || track->m_pParent != owner) return;
    Unlink(track);
}

int Count(const STrackList& list) {
    int n = 0;
    for (const CSequenceBaseTrack* t = list.first; t != nullptr; t = t->m_pNext) ++n;
    return n;
}

// GetObjectIDs' walk; `entered` holds the sequences on the walk.
void CollectObjects(const CSequenceBaseTrack* track, std::vector<int32_t>& out,
                    std::vector<const CSequence*>& entered) {
    // Siblings are taken by the loop and children by recursion, so nesting depth, not list length,
    // uses up the call stack.
    for (; track != nullptr; track = track->m_pNext) {
        if (track->m_type == eSTT_Sequence) {
            for (const auto* k : static_cast<const CSequenceSequenceTrack*>(track)->m_pKeyframeStore->m_keyframes)
                for (const auto& [channel, key] : k->m_channels) {
                    const CSequence* nested = key ? g_SequenceManager.GetSequenceFromID(key->m_sequenceIndex) : nullptr;
                    // If A nests B and B nests A, the walk enters B and then skips A. Because the
                    // entry is popped afterwards, a sequence nested at two separate places is
                    // walked twice; the search in `out` keeps its objects from being listed twice.
                    if (nested == nullptr || std::find(entered.begin(), entered.end(), nested) != entered.end())
                        continue;
                    entered.push_back(nested);
                    CollectObjects(nested->m_tracks.first, out, entered);
                    entered.pop_back();
                }
        } else if (track->m_type == eSTT_Instance) {
            for (const auto* k : static_cast<const CSequenceInstanceTrack*>(track)->m_pKeyframeStore->m_keyframes)
                for (const auto& [channel, key] : k->m_channels)
                    if (key && key->m_objectIndex != -1 &&
                        std::find(out.begin(), out.end(), key->m_objectIndex) == out.end())
                        out.push_back(key->m_objectIndex);
        }
        CollectObjects(track->m_tracks.first, out, entered);
    }
}

}  // namespace

// Only a track can be an owner that lies below the track being added, so a sequence as owner
// passes at once. Adding group G to its own child T is refused, since Holds(G, T) is true. True
// means the script error has been raised and the caller must change nothing.
bool WouldContainItself(CSequenceBaseClass* owner, CSequenceBaseTrack* track) {
    if (owner->m_kind != OBJECT_KIND_SEQUENCE_TRACK || !Holds(track, owner)) return false;
    VXErrorC("Sequence track would contain itself");
    return true;
}

// ---- tracks ----

CSequenceBaseTrack::CSequenceBaseTrack() : m_index(GetTrackID()) {
    m_kind = OBJECT_KIND_SEQUENCE_TRACK;
    // Makes the track reachable for getLinkedTrack, which knows its target only by index.
    g_SequenceManager.m_trackMap[m_index] = this;
}

CSequenceBaseTrack::~CSequenceBaseTrack() { ReleaseTables(); }

void CSequenceBaseTrack::ReleaseTables() {
    for (CAnimCurve* c : m_curves) g_AnimCurveManager.Release(c);
    auto found = g_SequenceManager.m_trackMap.find(m_index);
    // The entry is erased only while it points to this track, so another track registered under
    // the same index since then stays findable.
    if (found != g_SequenceManager.m_trackMap.end() && found->second == this) g_SequenceManager.m_trackMap.erase(found);
}

void CSequenceBaseTrack::PreFree() {
    ReleaseTables();
    CSequenceBaseClass::PreFree();
}

void CSequenceBaseTrack::Free(bool keepMap) {
    ReleaseTables();
    CSequenceBaseClass::Free(keepMap);
}

void CSequenceBaseTrack::ForEachChild(ChildFn fn, void* ctx) {
    for (CAnimCurve* c : m_curves)
        if (c != nullptr) fn(c, ctx);
    if (m_pParent) fn(m_pParent, ctx);
    for (CSequenceBaseTrack* t = m_tracks.first; t != nullptr; t = t->m_pNext) fn(t, ctx);
    if (m_pNext) fn(m_pNext, ctx);
    if (m_pTags) {
        // A link is reported only once it is resolved; before that it is a bare index and does not
        // keep its target alive.
        auto link = m_pTags->find(eTT_Link);
        if (link != m_pTags->end())
            if (CSequenceBaseTrack* linked = static_cast<TagLink*>(link->second.get())->m_pResolved) fn(linked, ctx);
    }
}

void CSequenceBaseTrack::AddTrack(CSequenceBaseTrack* track, bool atEnd) { AddToList(this, m_tracks, track, atEnd); }
void CSequenceBaseTrack::ReplaceTrack(CSequenceBaseTrack* track, int index) {
    ReplaceInList(this, m_tracks, track, index);
}
void CSequenceBaseTrack::RemoveTrack(CSequenceBaseTrack* track) { RemoveFromList(this, track); }
int CSequenceBaseTrack::GetNumTracks() const { return Count(m_tracks); }

CSequenceBaseTrack* CSequenceBaseTrack::getLinkedTrack() {
    if (!m_pTags) return nullptr;
    auto found = m_pTags->find(eTT_Link);
    if (found == m_pTags->end()) return nullptr;
    auto* link = static_cast<TagLink*>(found->second.get());
    // Kept once resolved: this track holds the resolved one for the collector.
    if (link->m_pResolved != nullptr) return link->m_pResolved;
    auto target = g_SequenceManager.m_trackMap.find(link->m_linkedIndex);
    // A miss is not remembered, so a link set before its target exists is looked up again on the
    // next call.
    if (target == g_SequenceManager.m_trackMap.end()) return nullptr;
    link->m_pResolved = target->second;
    SeqStore(this, target->second);
    return target->second;
}

// A negative index removes the link. Otherwise the old TagLink is replaced as a whole, and with it
// the track it had resolved, so the next look-up starts from the new index.
void CSequenceBaseTrack::SetLink(int32_t trackIndex) {
    if (trackIndex < 0) {
        if (m_pTags) m_pTags->erase(eTT_Link);
        return;
    }
    PutTag(new TagLink(trackIndex));
}

IKeyframeStore* CSequenceBaseTrack::getKeyframes() {
    if (!m_pTags) return getKeyframeStore();  // no link: the usual track, read by every draw
    CSequenceBaseTrack* t = this;
    std::vector<const CSequenceBaseTrack*> seen{this};
    while (CSequenceBaseTrack* next = t->getLinkedTrack()) {
        // Links A to B to C give C's store. With A to B and back to A, the walk stops at B and
        // gives B's store instead of running forever.
        if (std::find(seen.begin(), seen.end(), next) != seen.end()) break;  // S3
        seen.push_back(next);
        t = next;
    }
    return t->getKeyframeStore();
}

int CSequenceBaseTrack::getKeyframeCount() {
    const IKeyframeStore* s = getKeyframes();
    return s ? s->getKeyframeCount() : 0;
}

// Takes ownership of the tag. There is one tag per kind, so an earlier one of the same kind is
// deleted. The map is made only for the first tag, which lets getKeyframes take its short way on a
// null m_pTags.
void CSequenceBaseTrack::PutTag(TrackTag* tag) {
    if (!m_pTags) m_pTags = std::make_unique<std::map<int32_t, std::unique_ptr<TrackTag>>>();
    (*m_pTags)[tag->m_kind].reset(tag);
}

void CSequenceBaseTrack::SetTag(int32_t kind, bool on) {
    // Past this line, switching off means the tag is there, so m_pTags cannot be null at the
    // erase.
    if (HasTag(kind) == on) return;
    if (!on) {
        m_pTags->erase(kind);
        return;
    }
    // A link cannot be made here, as it needs the target index that SetLink takes; a kind other
    // than eTT_Invisible gets a TagDisable.
    PutTag(kind == eTT_Invisible ? static_cast<TrackTag*>(new TagInvisible()) : new TagDisable());
}

void CSequenceBaseTrack::AddCurve(CAnimCurve* curve) {
    if (curve == nullptr) return;
    m_curves.push_back(curve);
    SeqStore(this, curve);
}

CAnimCurve* CSequenceBaseTrack::GetCurve(int index) const {
    // Matches the curve's own m_index, not its position in m_curves; the first match wins.
    for (CAnimCurve* c : m_curves)
        if (c != nullptr && c->m_index == index) return c;
    return nullptr;
}

// The new track is in no list until it is given to AddTrack or ReplaceTrack. An unknown type gives
// null, so the result needs a test.
CSequenceBaseTrack* NewTrackOfType(int32_t type) {
    switch (type) {
    case eSTT_Graphic:
        return new CSequenceGraphicTrack();
    case eSTT_Audio:
        return new CSequenceAudioTrack();
    case eSTT_Real:
        return new CSequenceRealTrack();
    case eSTT_Color:
        return new CSequenceColorTrack();
    case eSTT_Bool:
        return new CSequenceBoolTrack();
    case eSTT_String:
        return new CSequenceStringTrack();
    case eSTT_Sequence:
        return new CSequenceSequenceTrack();
    case eSTT_ClipMask:
        return new CSequenceClipMaskTrack();
    case eSTT_ClipMask_Mask:
        return new CSequenceClipMask_MaskTrack();
    case eSTT_ClipMask_Subject:
        return new CSequenceClipMask_SubjectTrack();
    case eSTT_Group:
        return new CSequenceGroupTrack();
    case eSTT_SpriteFrames:
        return new CSequenceSpriteFramesTrack();
    case eSTT_Instance:
        return new CSequenceInstanceTrack();
    case eSTT_Text:
        return new CSequenceTextTrack();
    case eSTT_Particle:
        return new CSequenceParticleTrack();
    case eSTT_AudioEffect:
        return new CSequenceAudioEffectTrack();
    default:
        return nullptr;
    }
}

int32_t TrackTypeOfName(const char* name) {
    static const struct {
        const char* name;
        int32_t type;
    } kNames[] = {
        {"GraphicTrack", eSTT_Graphic},
        {"AudioTrack", eSTT_Audio},
        {"RealTrack", eSTT_Real},
        {"ColourTrack", eSTT_Color},
        {"BoolTrack", eSTT_Bool},
        {"StringTrack", eSTT_String},
        {"SequenceTrack", eSTT_Sequence},
        {"ClipMaskTrack", eSTT_ClipMask},
        {"ClipMask_Mask", eSTT_ClipMask_Mask},
        {"ClipMask_Subject", eSTT_ClipMask_Subject},
        {"GroupTrack", eSTT_Group},
        {"SpriteFramesTrack", eSTT_SpriteFrames},
        {"InstanceTrack", eSTT_Instance},
        {"TextTrack", eSTT_Text},
        {"ParticleTrack", eSTT_Particle},
        {"AudioEffectTrack", eSTT_AudioEffect},
    };
    // Makes sure that name + 2 stays inside the string. The first two characters are skipped
    // unread, so "xxRealTrack" gives eSTT_Real, while "RealTrack" is compared as "alTrack" and
    // gives 0, as does a name of just two characters.
    if (name == nullptr || name[0] == 0 || name[1] == 0) return 0;
    for (const auto& n : kNames)
        if (std::strcmp(name + 2, n.name) == 0) return n.type;
    return 0;
}

// ---- sequences ----

CSequence::CSequence() {
    m_kind = OBJECT_KIND_SEQUENCE;
    JS_SequenceObjectConstructor(this);
    // Both stores exist from construction on, which is why ForEachChild passes them without a null
    // test.
    m_pMessageEventKeyframes = new CKeyFrameStore<CMessageEventKey>();
    SeqStore(this, m_pMessageEventKeyframes);
    m_pMomentKeyframes = new CKeyFrameStore<CMomentEventKey>();
    SeqStore(this, m_pMomentKeyframes);
}

void CSequence::ForEachChild(ChildFn fn, void* ctx) {
    fn(m_pMessageEventKeyframes, ctx);
    fn(m_pMomentKeyframes, ctx);
    for (CSequenceBaseTrack* t = m_tracks.first; t != nullptr; t = t->m_pNext) fn(t, ctx);
}

void CSequence::AddTrack(CSequenceBaseTrack* track, bool atEnd) { AddToList(this, m_tracks, track, atEnd); }
void CSequence::ReplaceTrack(CSequenceBaseTrack* track, int index) { ReplaceInList(this, m_tracks, track, index); }
void CSequence::RemoveTrack(CSequenceBaseTrack* track) { RemoveFromList(this, track); }
int CSequence::GetNumTracks() const { return Count(m_tracks); }

std::vector<int32_t> CSequence::GetObjectIDs() const {
    std::vector<int32_t> out;
    // Starting with this sequence on the walk keeps a nested reference back to it from being
    // entered. The ids come out without duplicates, in the order they are first met.
    std::vector<const CSequence*> entered{this};
    CollectObjects(m_tracks.first, out, entered);
    return out;
}

void CSequence::AddEventToFunctionPair(int32_t kind, const char* name) {
    if (kind < eSE_Create || kind > eSE_AsyncSystem || name == nullptr || *name == 0) return;
    int index = -1;
    // The index is stored only when the function is found, so an unknown name leaves an earlier
    // pairing of this event as it was.
    if (!Code_Function_Find(name, &index)) return;
    m_eventFunctions[kind] = index;
}

// ---- the sequence table ----

CSequence* CSequenceManager::GetNewSequence() {
    auto* sequence = new CSequence();
    if (m_sequences.PlaceNew(sequence)) return sequence;
    // The table did not take the sequence, so nothing else would free it; callers get null.
    delete sequence;
    return nullptr;
}

// Goes through the slots in order, passing over empty slots and unnamed sequences; of several with
// the same name, the one in the lowest slot is returned.
CSequence* CSequenceManager::GetSequenceFromName(const char* name) const {
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < m_sequences.SlotCount(); ++i)
        if (CSequence* s = m_sequences.Get(i); s != nullptr && s->m_name && *s->m_name == name) return s;
    return nullptr;
}

// The order matters: tracks give their curves back through g_AnimCurveManager, so it is cleaned
// only after the sequences.
void FINALIZE_Sequence_Main() {
    Sequence_FreeAllInstances();
    g_SequenceManager.Clean();
    g_AnimCurveManager.Clean();
}

}  // namespace sequences
