// Skeleton instances: tracks, posing from image indices, animation events,
// skins, custom attachments, slots, bones, bounds and collision tests.
#include "runtime/skeleton/skeleton_instance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/skeleton/skeleton_sprite.h"

// Raised only while SetAnimationTransform applies the animation state. EventCallback drops
// anything that arrives outside that window, such as callbacks caused by selecting or clearing
// tracks.
bool g_expect_spine_events = false;
// Set when an instance is drawn again at the frame it was last drawn at, so that its events do not
// fire a second time. It is updated only while an instance is being drawn.
bool g_bSkipSpineEvents = false;

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Brings a value into the range from 0 up to, but not including, the period. The second fmod
// handles negatives: Wrap(-3, 10) goes through -3 + 10 to 7, and Wrap(10, 10) is 0. A period of 0
// or less returns the value as it is, since fmod by 0 gives no number.
float Wrap(float value, float period) {
    if (period <= 0 || (value >= 0 && value < period)) return value;
    return std::fmod(std::fmod(value, period) + period, period);
}

// Falls back to 30 frames per second while the service is not installed.
float GameFps() { return g_SkeletonServices.gameFps ? g_SkeletonServices.gameFps() : 30.0f; }

// The animation library knows only the state, so the owning instance is found through
// rendererObject, which SetupSkeletonData fills in. A missing entry is reported as track 0.
void AnimationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event) {
    auto* self = static_cast<CSkeletonInstance*>(state->rendererObject);
    if (self) self->EventCallback(entry ? entry->trackIndex : 0, int(type), event);
}

// Turns the polygons in place, the same way DrawSkeleton turns vertices. The bounds must be
// freshly computed, because a second call would add the angle again.
void RotateBounds(spSkeletonBounds* b, float angle) {
    if (b->count <= 0) return;
    const float c = std::cos(angle * kDegRad), s = std::sin(angle * kDegRad);
    for (int i = 0; i < b->count; ++i) {
        spPolygon& p = b->polygons[size_t(i)];
        for (int k = 0; k + 1 < p.count; k += 2) {
            const float x = p.vertices[size_t(k)], y = p.vertices[size_t(k) + 1];
            p.vertices[size_t(k)] = x * c + y * s;
            p.vertices[size_t(k) + 1] = -x * s + y * c;
        }
    }
    // The box still belongs to the unturned shape and has to be rebuilt from the moved vertices.
    spSkeletonBounds_computeAabb(b);
}

// Number under a key of a live map; false when absent.
bool MapNumber(CDS_Map* map, const char* key, float* out) {
    RValue k{};
    VXCreateString(&k, key);
    MapStore* e = map->Find(&k);
    FREE_RValue(&k);
    // The output is left alone when the key is absent; SetBoneData and SetBoneState rely on this
    // to change only the values the map holds.
    if (!e) return false;
    *out = float(REAL_RValue_Ex(&e->m_value));
    return true;
}

}  // namespace

// ---- skin objects ------------------------------------------------------------------

CSkeletonSkin::CSkeletonSkin(spSkin* skin, bool ownsSkin)
    : VXObjectBase(0, int(VALUE_UNSET)), m_skin(skin), m_ownsSkin(ownsSkin) {
    m_kind = OBJECT_KIND_SKELETON_SKIN;
    RegisterNew();
}

// PreFree may have run already; it clears the ownership flag, so the skin is disposed of once in
// either order of events.
CSkeletonSkin::~CSkeletonSkin() {
    if (m_ownsSkin) spSkin_dispose(m_skin);
    m_skin = nullptr;
}

// Gives up the skin ahead of destruction and leaves the object empty, with nothing for the
// destructor to dispose of.
void CSkeletonSkin::PreFree() {
    VXObjectBase::PreFree();
    if (m_ownsSkin) spSkin_dispose(m_skin);
    m_skin = nullptr;
    m_ownsSkin = false;
}

// Counts the users of this skin, and only the first one registers it as a global object. Two
// skeletons sharing the skin give a count of 2 and one registration.
void CSkeletonSkin::AddGlobalRef() {
    if (m_globalRefcount++ == 0) AddGlobalObject(this);
}

// Calls beyond the number of references are ignored, so the count cannot go negative.
void CSkeletonSkin::RemoveGlobalRef() {
    if (m_globalRefcount <= 0) return;
    if (--m_globalRefcount == 0) RemoveGlobalObject(this);
}

// ---- lifetime ----------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
    // Without skeleton data the instance stays empty; methods that pose or select check for that
    // and return.
    if (sprite && sprite->m_skeletonData) SetupSkeletonData(sprite->m_skeletonData);
}

// Builds the skeleton, state and bounds for the data, which is borrowed and not disposed of by
// this instance. The state has to exist before an animation is selected, as SelectAnimationExt
// refuses to work without it.
void CSkeletonInstance::SetupSkeletonData(spSkeletonData* data) {
    m_skeletonData = data;
    m_skeleton = spSkeleton_create(data);
    if (!m_skeleton) return;
    m_stateData = spAnimationStateData_create(data);
    m_state = spAnimationState_create(m_stateData);
    m_state->listener = AnimationCallback;
    m_state->rendererObject = this;
    // A null name on track 0 stands for the first animation, so a new instance starts on it and is
    // marked dirty for its first pose.
    if (!data->animations.empty()) SelectAnimationExt(nullptr, 0, true, nullptr);
    // The cast picks the overload that takes a name; a bare nullptr would fit the skin object
    // overload as well.
    SelectSkin(static_cast<const char*>(nullptr));
    m_bounds = spSkeletonBounds_create();
    m_rotatedBounds = spSkeletonBounds_create();
}

// Pieces go before what they point into: the skin object is let go while the skeleton still
// exists, and the skeleton goes before the custom attachments its slots may refer to.
CSkeletonInstance::~CSkeletonInstance() {
    ReleaseSkinObject();
    spAnimationState_dispose(m_state);
    spAnimationStateData_dispose(m_stateData);
    spSkeletonBounds_dispose(m_bounds);
    spSkeletonBounds_dispose(m_rotatedBounds);
    spSkeleton_dispose(m_skeleton);
    for (size_t i = 0; i < m_customAttachments.size(); ++i) {
        // The attachment points at a region of its atlas, so it is disposed of first. The two
        // vectors run in parallel, one atlas to each attachment.
        spAttachment_dispose(m_customAttachments[i]);
        // Raised only round the disposal of an atlas, here and wherever else a custom atlas is
        // dropped.
        g_bFreeingSpineSprite = true;
        spAtlas_dispose(m_customAtlases[i]);
        g_bFreeingSpineSprite = false;
    }
}

// Drops this instance's reference to a skin object. The skeleton's pointer is cleared first if it
// is that skin, because the object may not outlive the reference.
void CSkeletonInstance::ReleaseSkinObject() {
    if (!m_skinObject) return;
    if (m_skeleton && m_skeleton->skin == m_skinObject->m_skin) m_skeleton->skin = nullptr;
    m_skinObject->RemoveGlobalRef();
    m_skinObject = nullptr;
}

// ---- rates and tracks --------------------------------------------------------------

float CSkeletonInstance::Rate(CSprite* sprite) const {
    // A sprite's own rate counts if it is 0 or more; a negative one means none, and the game's
    // rate is used.
    if (sprite && g_SkeletonServices.spriteFps) {
        const float fps = g_SkeletonServices.spriteFps(sprite);
        if (fps >= 0) return fps;
    }
    return GameFps();
}

float CSkeletonInstance::TrackLength(int track, CSprite* sprite) const {
    const spTrackEntry* e = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    if (!e || !e->animation) return 0;
    // Length in frames, which is seconds times rate: 2 seconds at 30 frames per second give 60.
    // With a rate of 0 the division by infinity yields 0 frames.
    return e->animation->duration / (1.0f / Rate(sprite));
}

bool CSkeletonInstance::SelectAnimation(const char* name, bool loop, CInstance* instance) {
    return SelectAnimationExt(name, 0, loop, instance);
}

// Puts an animation on a track. The result tells whether a mix was started on track 0, not whether
// the selection worked: it is false on failure, on other tracks, and for a plain switch without
// mixing.
bool CSkeletonInstance::SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance) {
    if (!m_skeletonData || !m_state || track < 0) return false;
    spAnimation* animation = nullptr;
    if (!name && track == 0) {
        if (m_skeletonData->animations.empty()) return false;
        animation = m_skeletonData->animations[0].get();
    } else {
        animation = spSkeletonData_findAnimation(m_skeletonData, name);
    }
    if (!animation) return false;
    const spTrackEntry* current = spAnimationState_getCurrent(m_state, track);
    // With no mix time set between the two animations, the track first passes through an empty
    // animation of zero mix length before the new one is set. If the instance's image speed is 0,
    // the state also gets a step of one millisecond in between.
    if (current && current->animation && spAnimationStateData_getMix(m_stateData, current->animation, animation) == 0) {
        spAnimationState_setEmptyAnimation(m_state, track, 0);
        if (instance && g_SkeletonServices.imageSpeed && g_SkeletonServices.imageSpeed(instance) == 0)
            spAnimationState_update(m_state, 0.001f);
    }
    const spTrackEntry* entry = spAnimationState_setAnimation(m_state, track, animation, loop);
    // The image index and the current animation follow track 0 only, so selections on other tracks
    // leave them alone.
    if (track != 0) return false;
    // A plain switch restarts at frame 0 and needs a new pose. During a mix the frame is kept, so
    // the next step is still measured from where the old animation stood.
    if (entry->mixDuration == 0) {
        m_frame = 0;
        m_dirty = true;
    }
    m_currentAnimation = animation;
    return entry->mixDuration != 0;
}

// Gives an empty string, never null, so callers can compare the result directly. The pointer
// refers to the animation's own name and is not to be freed.
const char* CSkeletonInstance::GetAnimation(int track) const {
    const spTrackEntry* e = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    return e && e->animation ? e->animation->name.c_str() : "";
}

void CSkeletonInstance::SetAnimationMix(const char* from, const char* to, float seconds) {
    if (m_stateData) spAnimationStateData_setMixByName(m_stateData, from, to, seconds);
}

// With reset, the track fades to an empty animation over the given seconds; without it the track
// is removed at once and the bones stay as last posed. An unused track is ignored.
void CSkeletonInstance::ClearAnimation(int track, bool reset, float seconds) {
    if (!m_state || track < 0 || !spAnimationState_getCurrent(m_state, track)) return;
    if (reset)
        spAnimationState_setEmptyAnimation(m_state, track, seconds);
    else
        spAnimationState_clearTrack(m_state, track);
}

// In seconds. An unknown name is logged and gives 0, the same value as an animation of no length.
float CSkeletonInstance::GetDuration(const char* name) const {
    const spAnimation* a = m_skeletonData ? spSkeletonData_findAnimation(m_skeletonData, name) : nullptr;
    if (!a) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

int CSkeletonInstance::GetFrames(const char* name) const {
    const spAnimation* a = m_skeletonData ? spSkeletonData_findAnimation(m_skeletonData, name) : nullptr;
    if (!a) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    // Adding a half before the conversion rounds to the nearest frame: 1.52 seconds at 30 frames
    // per second give 45.6 + 0.5, so 46.
    return spToInt(float(spToInt(GameFps())) * a->duration + 0.5f);
}

// Lists the frames at which a named event fires, in timeline order and possibly with fractions: an
// event at 0.25 seconds is at frame 7.5 when the game runs at 30. Each reason for an empty result
// has its own log message.
std::vector<float> CSkeletonInstance::GetAnimationEventFrames(const char* animation, const char* event) const {
    const spAnimation* a = m_skeletonData ? spSkeletonData_findAnimation(m_skeletonData, animation) : nullptr;
    if (!a) {
        dbg_csol->Output("WARNING: Could not find animation \"%s\"\n", animation ? animation : "");
        return {};
    }
    if (a->timelines.empty()) {
        dbg_csol->Output("WARNING: Animation \"%s\" has no timelines\n", animation);
        return {};
    }
    const spTimeline* events = nullptr;
    // Only the first event timeline is read.
    for (const spTimeline& tl : a->timelines)
        if (tl.type == SP_TIMELINE_EVENT) {
            events = &tl;
            break;
        }
    if (!events) {
        dbg_csol->Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
        return {};
    }
    std::vector<float> frames;
    const float fps = GameFps();
    // Events and times run in parallel, one time for each event. A null event name matches nothing
    // and ends in the warning below.
    for (size_t i = 0; i < events->events.size(); ++i)
        if (event && events->events[i].data->name == event) frames.push_back(events->times[i] * fps);
    if (frames.empty())
        dbg_csol->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event ? event : "",
                         animation);
    return frames;
}

float CSkeletonInstance::FrameCount(CSprite* sprite, int track) const { return TrackLength(track, sprite); }

float CSkeletonInstance::FrameDuration(CSprite* sprite) const { return 1.0f / Rate(sprite); }

// The track time goes on growing while an animation loops, so it is wrapped. At 30 frames per
// second and 2 seconds of length, a track time of 5 seconds is frame 150, which wraps to 30.
float CSkeletonInstance::ImageIndex(int track) const {
    const int n = spToInt(GameFps());
    const spTrackEntry* e = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    if (n <= 0 || !e || !e->animation) return 0;
    return Wrap(e->trackTime * float(n), e->animation->duration * float(n));
}

// The inverse of ImageIndex. For the same animation, frame 75 wraps to 15 and becomes a track time
// of 0.5 seconds. It has no effect on an empty track.
void CSkeletonInstance::SetImageIndex(int track, float frame) {
    const int n = spToInt(GameFps());
    spTrackEntry* e = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    if (n <= 0 || !e || !e->animation) return;
    e->trackTime = Wrap(frame, e->animation->duration * float(n)) / float(n);
    // Kept equal to the track time, just as the backward step in SetAnimationTransform leaves it.
    e->lastApplied = e->trackTime;
    // The caller's frame may be the same as before, so only this mark makes the next
    // SetAnimationTransform apply the new time.
    m_dirty = true;
}

bool CSkeletonInstance::Looping(int track) const {
    const spTrackEntry* e = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    return e && e->loop;
}

// A looping track never counts as finished, however far its time has run, and neither does an
// empty one.
bool CSkeletonInstance::Finished(int track) const {
    const spTrackEntry* e = m_state ? spAnimationState_getCurrent(m_state, track) : nullptr;
    return e && !e->loop && e->animation && e->trackTime >= e->animation->duration;
}

// ---- posing ------------------------------------------------------------------------

bool CSkeletonInstance::SetAnimationTransform(float f, float sx, float sy, float a, CInstance* instance,
                                              CSprite* sprite) {
    if (!m_skeleton) return false;
    // Frames come from float sums, so nearly equal ones count as equal. Scale and angle are
    // compared exactly.
    const float epsilon = float(g_KVLMathEpsilon);
    if (!m_dirty && std::fabs(m_frame - f) <= epsilon && m_skeleton->scaleX == sx && m_skeleton->scaleY == sy &&
        m_angle == a) {
        // Even with an unchanged pose the update event is sent, and as its handler may move bones,
        // the world transforms and bounds are worked out again after it.
        if (instance) {
            if (g_SkeletonServices.performOtherEvent)
                g_SkeletonServices.performOtherEvent(instance, kSkeletonAnimationUpdateEvent);
            UpdateWorldTransformAndBounds();
        }
        return false;
    }
    // The sprite decides the frame rate, and with it the length in frames, so the instance's own
    // sprite stands in when none is given.
    if (instance && !sprite && g_SkeletonServices.instanceSprite) sprite = g_SkeletonServices.instanceSprite(instance);
    const float L = TrackLength(0, sprite);
    // The same undirty frame drawn a second time would repeat the events of the first draw, so
    // they are suppressed until the frame or the pose changes.
    if (CSkeletonSprite::ms_drawInstance) {
        if (!m_dirty && f == m_drawnFrame) {
            g_bSkipSpineEvents = true;
        } else {
            g_bSkipSpineEvents = false;
            m_drawnFrame = f;
        }
    }
    // A track of zero length has no frames to step through, so a pending pose moves the state on
    // by one second instead.
    if (m_dirty && L == 0) {
        spAnimationState_update(m_state, 1);
    } else if (std::fabs(m_frame - f) > epsilon && f != m_frame) {
        const float diff = f - m_frame;
        // A step shorter than half the length shows the direction of play. A longer one is more
        // likely a wrap or a jump and leaves the direction at 0, unknown.
        const int direction = std::fabs(diff) < L / 2 ? (diff > 0 ? 1 : -1) : 0;
        float d;
        // Playing forwards, a smaller frame means the animation wrapped. With a length of 60,
        // going from 58 to 2 gives 60 + 2 - 58 = 4 frames on, not 56 back. The backward case
        // mirrors this: from 2 to 58 gives 58 - 62 = -4.
        if (m_direction > 0 && f < m_frame)
            d = L + f - m_frame;
        else if (m_direction < 0 && f > m_frame)
            d = f - (m_frame + L);
        else
            d = diff;
        // Frames into seconds: 4 frames at a rate of 30 are about 0.133.
        const float t = d * (1.0f / Rate(sprite));
        if (t >= 0) {
            spAnimationState_update(m_state, t);
        } else {
            // A negative step is carried out by hand, track by track. Tracks with a queued or
            // delayed entry are left out.
            for (spTrackEntry* e : m_state->tracks) {
                if (!e || e->next || e->delay > 0) continue;
                e->trackTime += t;
                std::vector<spTrackEntry*> chain;
                // Gathers the entries being mixed out, newest first, so that the loop below can go
                // through them from the oldest.
                for (spTrackEntry* from = e->mixingFrom; from; from = from->mixingFrom) chain.push_back(from);
                spTrackEntry* mixing = e;
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    (*it)->trackTime = std::max(0.0f, (*it)->trackTime + (*it)->timeScale * t);
                }
                // The cross-fade still moves forwards by the size of the step, so a mix comes to
                // its end even when the animation is played backwards.
                if (!chain.empty()) mixing->mixTime += std::fabs(t);
                // Time before the start wraps on a looping entry: -0.5 with a length of 2 becomes
                // 1.5. An entry that does not loop, or has no length, stops at 0.
                for (spTrackEntry* x = e; x; x = x->mixingFrom)
                    if (x->trackTime < 0) {
                        const float dur = x->animation ? x->animation->duration : 0;
                        x->trackTime = x->loop && dur > 0 ? dur - std::fmod(-x->trackTime, dur) : 0;
                    }
                e->lastApplied = e->trackTime;
            }
            // A step of zero lets the state do its own bookkeeping without moving the times just
            // set.
            spAnimationState_update(m_state, 0);
        }
        // Stored wrapped, so the next difference is measured inside one pass of the animation.
        m_frame = Wrap(f, L);
        // A dirty pose at an unchanged frame, such as after SetImageIndex, needs no time step but
        // still has to be applied.
        m_direction = direction;
    } else if (m_dirty && f == m_frame) {
        spAnimationState_update(m_state, 0);
    }
    // Opens the window in which EventCallback accepts events, for the duration of the apply alone.
    g_expect_spine_events = true;
    spAnimationState_apply(m_state, m_skeleton);
    g_expect_spine_events = false;
    // The skeleton stays at the origin. Position is added by drawing and by the collision tests,
    // and the angle is kept separately in m_angle, so moving an object does not require a new
    // pose.
    m_skeleton->x = 0, m_skeleton->y = 0;
    m_skeleton->scaleX = sx, m_skeleton->scaleY = sy;
    m_angle = a;
    m_dirty = false;
    // Sent after the animation is applied and before the world transforms, so bone changes made by
    // the handler show in this very pose instead of being overwritten.
    if (instance && g_SkeletonServices.performOtherEvent)
        g_SkeletonServices.performOtherEvent(instance, kSkeletonAnimationUpdateEvent);
    UpdateWorldTransformAndBounds();
    return true;
}

// Turns seconds into the nearest whole frame and poses at it. With 2 seconds making 60 frames,
// 0.51 seconds give 15.3 and so frame 15. Without a length the frame is 0.
bool CSkeletonInstance::SetAnimationTransformTime(float seconds, float sx, float sy, float a) {
    const float L = TrackLength(0, nullptr);
    const float duration = m_currentAnimation ? m_currentAnimation->duration : 0;
    const float frame = duration > 0 ? std::floor(seconds / duration * L + 0.5f) : 0;
    return SetAnimationTransform(frame, sx, sy, a, nullptr, nullptr);
}

// Refreshes the bones and then both sets of bounds; m_bounds stays unturned and m_rotatedBounds is
// turned by m_angle. Both are refilled from the skeleton each time, so the rotation does not add
// up over repeated calls.
void CSkeletonInstance::UpdateWorldTransformAndBounds() {
    if (!m_skeleton) return;
    spSkeleton_updateWorldTransform(m_skeleton);
    spSkeletonBounds_update(m_bounds, m_skeleton, 1);
    spSkeletonBounds_update(m_rotatedBounds, m_skeleton, 1);
    RotateBounds(m_rotatedBounds, m_angle);
}

// Passes an animation event to the instance being drawn, as a map that exists only during the
// handler. Other notifications, and events while nothing is drawn, are dropped.
void CSkeletonInstance::EventCallback(int track, int type, spEvent* event) {
    if (type != SP_ANIMATION_EVENT || !g_expect_spine_events) return;
    CInstance* target = CSkeletonSprite::ms_drawInstance;
    if (!event || !event->data || !target || g_bSkipSpineEvents) return;
    const char* text = event->hasString ? event->stringValue.c_str() : "";
    // Each entry is a key, a number and a string; a null string marks the entry as a number.
    const int map =
        CreateDsMap(5, "name", 0.0, event->data->name.c_str(), "track", double(track), nullptr, "integer",
                    double(event->intValue), nullptr, "float", double(event->floatValue), nullptr, "string", 0.0, text);
    int* generic = g_SkeletonServices.eventDataMap;
    if (generic) *generic = map;
    if (g_SkeletonServices.performOtherEvent)
        g_SkeletonServices.performOtherEvent(target, kSkeletonAnimationEventEvent);
    {
        // The lock covers only the destruction, so it is not held while the handler runs.
        DS_AutoMutex lock;
        DestroyDsMap(map, true);
    }
    // Outside a handler the script variable holds -1, so a stale map number does not linger.
    if (generic) *generic = -1;
}

// ---- skins -------------------------------------------------------------------------

void CSkeletonInstance::SelectSkin(const char* name) {
    // Null asks for the default skin. The skin object is released first, which may leave the
    // skeleton with no skin at all when the data has no default.
    if (!m_skeleton) return;
    ReleaseSkinObject();
    if (!name) {
        if (!m_skeletonData->defaultSkin) return;
        name = m_skeletonData->defaultSkin->name.c_str();
    }
    // Choosing the current skin again does nothing, which preserves the slot colours and
    // attachments set since.
    if (m_skeleton->skin && m_skeleton->skin->name == name) return;
    if (spSkeleton_setSkinByName(m_skeleton, name)) SetOnlySkinSlots(m_skeleton);
}

// Uses a skin object and holds a reference to it for as long as it is worn. The same skin again
// returns early, before the release that would otherwise drop it.
void CSkeletonInstance::SelectSkin(CSkeletonSkin* skin) {
    if (!m_skeleton || !skin || m_skeleton->skin == skin->m_skin) return;
    ReleaseSkinObject();
    skin->AddGlobalRef();
    m_skinObject = skin;
    spSkeleton_setSkin(m_skeleton, skin->m_skin);
    SetOnlySkinSlots(m_skeleton);
}

const char* CSkeletonInstance::GetSkin() const {
    return m_skeleton && m_skeleton->skin ? m_skeleton->skin->name.c_str() : "";
}

// Puts the slots back to their setup state: draw order, colours and attachments. An attachment is
// looked up in the current skin alone, and a slot for which it has none is emptied. Custom
// attachments put on before are taken off by this as well.
void CSkeletonInstance::SetOnlySkinSlots(spSkeleton* s) {
    s->drawOrder.clear();
    for (const auto& slot : s->slots) {
        s->drawOrder.push_back(slot.get());
        slot->color = slot->data->color;
        if (slot->data->hasDarkColor) slot->darkColor = slot->data->darkColor;
        slot->hasDarkColor = slot->data->hasDarkColor;
        spSlot_setAttachment(
            slot.get(), slot->data->attachmentName.empty() || !s->skin
                            ? nullptr
                            : spSkin_getAttachment(s->skin, slot->data->index, slot->data->attachmentName.c_str()));
    }
}

// Builds a new skin by copying the named ones in turn. Unknown names are logged and skipped, so
// the result may be empty. The returned object owns the skin and disposes of it.
CSkeletonSkin* CSkeletonInstance::CreateSkinFromSkins(const char* name, const char* const* names, int count) {
    spSkin* skin = spSkin_create(name);
    for (int i = 0; i < count; ++i) {
        const spSkin* other = m_skeletonData ? spSkeletonData_findSkin(m_skeletonData, names[i]) : nullptr;
        if (!other) {
            dbg_csol->Output("Skin %s not found in skeleton\n", names[i] ? names[i] : "");
            continue;
        }
        spSkin_copySkin(skin, other);
    }
    return new CSkeletonSkin(skin, true);
}

// ---- custom attachments ------------------------------------------------------------

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int textureId, int width, int height,
                                         float u, float v, float u2, float v2, float x, float y, float xscale,
                                         float yscale, float rotation, const spColor& colour, bool replace) {
    if (!m_skeletonData || !name) return;
    // An index equal to the size means append; a smaller one is the entry to replace.
    size_t h = m_customAttachments.size();
    for (size_t i = 0; i < m_customAttachments.size(); ++i) {
        if (m_customAttachments[i]->name != name) continue;
        if (replace) {
            h = i;
            break;
        }
        // Without replace, a name already taken is reported as an error.
        VXError("Custom attachment with name '%s' already exists", name);
    }
    // Each custom attachment gets a small atlas of its own with one page and one region, so it can
    // be dropped without touching any other.
    spAtlas* atlas = spAtlas_createEmpty(nullptr);
    spAtlasPage* page = spAtlasPage_create(atlas, pageName);
    page->rendererObject = new SkeletonPageTexture{nullptr, textureId, true};
    // The page takes the texture's size if its record exists; this lookup does not load the
    // texture.
    if (const RTexture* t = textureId >= 0 ? GR_Texture_Get_NoLoad(textureId) : nullptr)
        page->width = t->width, page->height = t->height;
    spAtlasRegion* region = spAtlasRegion_create(atlas);
    region->name = name;
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
    region->page = page;
    spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    auto* att = static_cast<spRegionAttachment*>(
        spAttachmentLoader_createAttachment(loader, m_skeletonData->defaultSkin, SP_ATTACHMENT_REGION, name, name));
    // The loader is needed only to make the attachment, while the atlas has to stay because the
    // attachment refers to its region.
    spAttachmentLoader_dispose(loader);
    att->width = float(width), att->height = float(height);
    att->x = x, att->y = y, att->scaleX = xscale, att->scaleY = yscale, att->rotation = rotation;
    att->color = colour;
    // The corner offsets are derived from size, position, scale and rotation, so this has to come
    // after all of them are set.
    spRegionAttachment_updateOffset(att);
    if (h < m_customAttachments.size()) {
        // Slots move to the new attachment before the old one is disposed of; otherwise they would
        // point at freed memory until something else set them.
        ReplaceSlotAttachments(m_customAttachments[h], att);
        spAttachment_dispose(m_customAttachments[h]);
        g_bFreeingSpineSprite = true;
        spAtlas_dispose(m_customAtlases[h]);
        g_bFreeingSpineSprite = false;
        m_customAttachments[h] = att;
        m_customAtlases[h] = atlas;
    } else {
        StoreAttachment(att, atlas);
    }
}

// Keeps the two vectors in step, as the atlas of an attachment is found by the same index.
void CSkeletonInstance::StoreAttachment(spAttachment* attachment, spAtlas* atlas) {
    m_customAttachments.push_back(attachment);
    m_customAtlases.push_back(atlas);
}

// Rebuilds a region attachment from its fields in an atlas of its own, so that the copy survives
// the original instance. Other types are passed over. The texture is shared by id, with -1 when
// the page has no record.
void CSkeletonInstance::CloneAttachment(const spAttachment* attachment, const spAtlas*) {
    if (!attachment || attachment->type != SP_ATTACHMENT_REGION) return;
    const auto* r = static_cast<const spRegionAttachment*>(attachment);
    const auto* region = static_cast<const spAtlasRegion*>(r->rendererObject);
    const auto* record = static_cast<const SkeletonPageTexture*>(region->page->rendererObject);
    CreateAttachment(r->name.c_str(), region->page->name.c_str(), record ? record->textureId : -1, region->width,
                     region->height, region->u, region->v, region->u2, region->v2, r->x, r->y, r->scaleX, r->scaleY,
                     r->rotation, r->color, false);
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int textureId, int width, int height,
                                         float u, float v, float u2, float v2, float x, float y, float xscale,
                                         float yscale, float rotation, uint32_t colour, float alpha, bool replace) {
    // Red is the lowest byte of the colour: 0x0000FF gives (1, 0, 0). Alpha is taken as given,
    // without a clamp.
    const spColor c{float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                    float((colour >> 16) & 0xFF) / 255.0f, alpha};
    CreateAttachment(name, pageName, textureId, width, height, u, v, u2, v2, x, y, xscale, yscale, rotation, c,
                     replace);
}

void CSkeletonInstance::ReplaceSlotAttachments(spAttachment* oldOne, spAttachment* newOne) {
    if (!m_skeleton) return;
    for (const auto& slot : m_skeleton->slots)
        if (slot->attachment == oldOne) spSlot_setAttachment(slot.get(), newOne);
}

// Removes the first custom attachment of that name and reports whether there was one. Slots
// showing it are emptied before it is freed, and both vectors lose the same index. A null name
// finds nothing.
bool CSkeletonInstance::DestroyAttachment(const char* name) {
    for (size_t i = 0; name && i < m_customAttachments.size(); ++i) {
        if (m_customAttachments[i]->name != name) continue;
        ReplaceSlotAttachments(m_customAttachments[i], nullptr);
        spAttachment_dispose(m_customAttachments[i]);
        g_bFreeingSpineSprite = true;
        spAtlas_dispose(m_customAtlases[i]);
        g_bFreeingSpineSprite = false;
        m_customAttachments.erase(m_customAttachments.begin() + long(i));
        m_customAtlases.erase(m_customAtlases.begin() + long(i));
        return true;
    }
    return false;
}

// Looks in the current skin first, then in the other skins, and last among the custom attachments.
// With customOnly the skins are left out. A null attachment empties the slot, while an unknown
// name leaves it as it is.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment, bool customOnly) {
    if (!m_skeleton) {
        dbg_csol->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                         attachment ? attachment : "", slotName ? slotName : "");
        return;
    }
    if (!m_skeleton->skin) {
        dbg_csol->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                         attachment ? attachment : "", slotName ? slotName : "");
        return;
    }
    spSlot* slot = spSkeleton_findSlot(m_skeleton, slotName);
    if (!slot) return;
    if (!attachment) {
        spSlot_setAttachment(slot, nullptr);
        return;
    }
    const int index = slot->data->index;
    if (!customOnly) {
        spAttachment* a = spSkin_getAttachment(m_skeleton->skin, index, attachment);
        // Runs only while nothing is found, so the first skin in data order that has the
        // attachment for this slot wins.
        for (size_t i = 0; !a && i < m_skeletonData->skins.size(); ++i)
            if (m_skeletonData->skins[i].get() != m_skeleton->skin)
                a = spSkin_getAttachment(m_skeletonData->skins[i].get(), index, attachment);
        if (a) {
            spSlot_setAttachment(slot, a);
            return;
        }
    }
    for (spAttachment* a : m_customAttachments)
        if (a->name == attachment) {
            spSlot_setAttachment(slot, a);
            return;
        }
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const {
    const spSlot* slot = spSkeleton_findSlot(m_skeleton, slotName);
    return slot && slot->attachment ? slot->attachment->name.c_str() : "";
}

// Searches what the slot could show rather than what it shows now. Unlike GetAttachment, it
// returns null when there is no match.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* attachment, bool customOnly) const {
    if (!attachment) return nullptr;
    if (!customOnly && m_skeletonData) {
        const spSlotData* slot = slotName ? spSkeletonData_findSlot(m_skeletonData, slotName) : nullptr;
        const int index = slot ? slot->index : -1;
        for (const auto& skin : m_skeletonData->skins)
            if (const spAttachment* a = spSkin_getAttachment(skin.get(), index, attachment)) return a->name.c_str();
    }
    for (const spAttachment* a : m_customAttachments)
        if (a->name == attachment) return a->name.c_str();
    return nullptr;
}

// ---- slots ---------------------------------------------------------------------------

void CSkeletonInstance::SetSlotColour(const char* name, uint32_t colour) {
    if (spSlot* slot = spSkeleton_findSlot(m_skeleton, name)) {
        slot->color.r = float(colour & 0xFF) / 255.0f;
        slot->color.g = float((colour >> 8) & 0xFF) / 255.0f;
        slot->color.b = float((colour >> 16) & 0xFF) / 255.0f;
    }
}

void CSkeletonInstance::SetSlotAlpha(const char* name, float alpha) {
    if (spSlot* slot = spSkeleton_findSlot(m_skeleton, name)) slot->color.a = alpha;
}

// Clamped before packing, since a channel outside 0 to 1 would run into the neighbouring byte. The
// alpha byte is always full, and an unknown slot reads as opaque white.
uint32_t CSkeletonInstance::GetSlotColour(const char* name) const {
    const spSlot* slot = spSkeleton_findSlot(m_skeleton, name);
    if (!slot) return 0xFFFFFFFFu;
    spColor c = slot->color;
    spColor_clamp(&c);
    return uint32_t(c.r * 255) | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255) << 16 | 0xFF000000u;
}

float CSkeletonInstance::GetSlotAlpha(const char* name) const {
    const spSlot* slot = spSkeleton_findSlot(m_skeleton, name);
    return slot ? slot->color.a : 1.0f;
}

// Appends one map handle per slot, stored as a plain number; entries already in the list stay.
void CSkeletonInstance::GetSlotData(CDS_List* list) const {
    if (!list || !m_skeleton) return;
    for (const auto& slot : m_skeleton->slots) {
        if (!slot->data) continue;
        const char* attachment = slot->attachment ? slot->attachment->name.c_str() : "(none)";
        const int map = CreateDsMap(3, "name", 0.0, slot->data->name.c_str(), "bone", 0.0,
                                    slot->data->boneData->name.c_str(), "attachment", 0.0, attachment);
        RValue v = RealRValue(double(map));
        list->Add(&v);
    }
}

// ---- bones ---------------------------------------------------------------------------

bool CSkeletonInstance::GetBoneData(const char* name, int mapIndex) const {
    const spBone* bone = spSkeleton_findBone(m_skeleton, name);
    if (!bone) return false;
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapIndex);
    if (!map) return false;
    map->Clear();
    const spBoneData* d = bone->data;
    map->Add("length", d->length, nullptr);
    map->Add("x", d->x, nullptr);
    map->Add("y", d->y, nullptr);
    map->Add("angle", d->rotation, nullptr);
    map->Add("xscale", d->scaleX, nullptr);
    map->Add("yscale", d->scaleY, nullptr);
    map->Add("parent", 0, d->parent ? d->parent->name.c_str() : "");
    return true;
}

// Writes to the bone data, which belongs to the skeleton data and is shared by the other skeletons
// made from it. Keys missing from the map keep their values, and the parent cannot be changed.
bool CSkeletonInstance::SetBoneData(const char* name, int mapIndex) {
    spBone* bone = spSkeleton_findBone(m_skeleton, name);
    if (!bone) return false;
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapIndex);
    if (!map) return false;
    spBoneData* d = bone->data;
    MapNumber(map, "length", &d->length);
    MapNumber(map, "x", &d->x);
    MapNumber(map, "y", &d->y);
    MapNumber(map, "angle", &d->rotation);
    MapNumber(map, "xscale", &d->scaleX);
    MapNumber(map, "yscale", &d->scaleY);
    return true;
}

namespace {

// Angle and position default to zero, so without an instance the values are those of the
// skeleton's own space.
void Placement(CInstance* instance, float* a, float* x, float* y) {
    *a = 0, *x = 0, *y = 0;
    if (instance && g_SkeletonServices.instancePlacement) g_SkeletonServices.instancePlacement(instance, a, x, y);
}

}  // namespace

// Fills the map with the bone's current local pose and its place in the room. A root bone gets no
// parent entry.
bool CSkeletonInstance::GetBoneState(CInstance* instance, const char* name, int mapIndex) const {
    const spBone* bone = spSkeleton_findBone(m_skeleton, name);
    if (!bone) return false;
    float angle, X, Y;
    Placement(instance, &angle, &X, &Y);
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapIndex);
    if (!map) return false;
    map->Clear();
    const float c = std::cos(angle * kDegRad), s = std::sin(angle * kDegRad);
    map->Add("x", bone->x, nullptr);
    map->Add("y", bone->y, nullptr);
    map->Add("angle", bone->rotation, nullptr);
    map->Add("xscale", bone->scaleX, nullptr);
    map->Add("yscale", bone->scaleY, nullptr);
    // Turns and moves as the drawing does. With an angle of 90, a position of (100, 50) and a bone
    // at (10, 0), the result is (100, 40).
    map->Add("worldX", bone->worldX * c + bone->worldY * s + X, nullptr);
    map->Add("worldY", -bone->worldX * s + bone->worldY * c + Y, nullptr);
    map->Add("worldAngleX", spBone_getWorldRotationX(bone) - angle, nullptr);
    map->Add("worldAngleY", spBone_getWorldRotationY(bone) - angle, nullptr);
    map->Add("worldScaleX", spBone_getWorldScaleX(bone), nullptr);
    map->Add("worldScaleY", spBone_getWorldScaleY(bone), nullptr);
    map->Add("appliedAngle", bone->arotation, nullptr);
    if (bone->parent) map->Add("parent", 0, bone->parent->data->name.c_str());
    return true;
}

// Takes over local rotation and scale, and the position either from world or from local
// coordinates. The world transform is not recomputed here; that happens at the next
// UpdateWorldTransformAndBounds.
bool CSkeletonInstance::SetBoneState(CInstance* instance, const char* name, int mapIndex) {
    spBone* bone = spSkeleton_findBone(m_skeleton, name);
    if (!bone) return false;
    float angle, X, Y;
    Placement(instance, &angle, &X, &Y);
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapIndex);
    if (!map) return false;
    MapNumber(map, "angle", &bone->rotation);
    MapNumber(map, "xscale", &bone->scaleX);
    MapNumber(map, "yscale", &bone->scaleY);
    const float c = std::cos(angle * kDegRad), s = std::sin(angle * kDegRad);
    // Starts from the bone's present place, so a map without the world keys asks for no movement.
    float wx = bone->worldX * c + bone->worldY * s + X;
    float wy = -bone->worldX * s + bone->worldY * c + Y;
    MapNumber(map, "worldX", &wx);
    MapNumber(map, "worldY", &wy);
    const float dx = wx - X, dy = wy - Y;
    // Undoes the rotation of GetBoneState: with an angle of 90, an offset of (0, -10) leads back
    // to (10, 0).
    const float lx = dx * c - dy * s, ly = dx * s + dy * c;
    // Going there and back costs some precision, so only a difference of at least 0.01 counts as a
    // wish to move the bone. World coordinates then win, and x and y are read only when they did
    // not change.
    if (std::fabs(lx - bone->worldX) >= 0.01f || std::fabs(ly - bone->worldY) >= 0.01f) {
        spBone_worldToLocal(bone->parent ? bone->parent : bone, lx, ly, &bone->x, &bone->y);
    } else {
        MapNumber(map, "x", &bone->x);
        MapNumber(map, "y", &bone->y);
    }
    return true;
}

// ---- copying -------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance* source) {
    // Builds an independent skeleton on the same data and brings over tracks, skin, custom
    // attachments, slots and mixes. An empty source gives an empty instance.
    if (!source || !source->m_skeletonData) return;
    SetupSkeletonData(source->m_skeletonData);
    if (!m_skeleton) return;
    // The tracks are started afresh as looping ones; their times are not copied, and the frame of
    // track 0 is reached by the posing at the end.
    for (const spTrackEntry* e : source->m_state->tracks)
        if (e && e->animation) SelectAnimationExt(e->animation->name.c_str(), e->trackIndex, true, nullptr);
    // A skin object is shared, and this copy takes its own reference to it. Otherwise the skin is
    // selected by name.
    if (source->m_skinObject)
        SelectSkin(source->m_skinObject);
    else
        SelectSkin(source->m_skeleton->skin ? source->m_skeleton->skin->name.c_str() : nullptr);
    // Has to come before the slots, because these look up custom attachments by name in this
    // copy's own list.
    for (size_t i = 0; i < source->m_customAttachments.size(); ++i)
        CloneAttachment(source->m_customAttachments[i], source->m_customAtlases[i]);
    for (size_t i = 0; i < source->m_skeleton->slots.size(); ++i) {
        const spSlot* from = source->m_skeleton->slots[i].get();
        SetAttachment(from->data->name.c_str(), from->attachment ? from->attachment->name.c_str() : nullptr, false);
    }
    // Copied after the tracks are selected, so that the selections above do not start any of the
    // source's mixes.
    m_stateData->mixes = source->m_stateData->mixes;
    m_stateData->defaultMix = source->m_stateData->defaultMix;
    m_drawCollision = source->m_drawCollision;
    const spBone* root = source->m_skeleton->bones.empty() ? nullptr : source->m_skeleton->bones[0].get();
    SetAnimationTransform(source->m_frame, root ? source->m_skeleton->scaleX : 1, root ? source->m_skeleton->scaleY : 1,
                          source->m_angle, nullptr, nullptr);
    // With no direction known, the next step is the plain difference of frames, without a guess at
    // a wrap.
    m_direction = 0;
    // The copy counts as posed, so a caller that changes it further without moving the frame has
    // to mark it dirty, as DrawFrame does.
    m_dirty = false;
}

// ---- bounds and collisions -------------------------------------------------------------

bool CSkeletonInstance::ComputeBoundingBox(float out[4], float frame, float x, float y, float xscale, float yscale,
                                           float angle) {
    // The frame rate comes from the sprite of the instance being drawn, if there is one; otherwise
    // the game's rate applies.
    CSprite* sprite = CSkeletonSprite::ms_drawInstance && g_SkeletonServices.instanceSprite
                          ? g_SkeletonServices.instanceSprite(CSkeletonSprite::ms_drawInstance)
                          : nullptr;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, sprite);
    if (!m_rotatedBounds || m_rotatedBounds->count == 0) return false;
    // Order is left, top, right, bottom, moved to the given position. When there are no polygons
    // the output stays untouched.
    out[0] = m_rotatedBounds->minX + x, out[1] = m_rotatedBounds->minY + y;
    out[2] = m_rotatedBounds->maxX + x, out[3] = m_rotatedBounds->maxY + y;
    return true;
}

// Gives the box of the current pose relative to the skeleton's origin; the caller adds the
// position. The update picks up bones changed since the last posing.
bool CSkeletonInstance::GetBoundingBox(float& minX, float& minY, float& maxX, float& maxY) {
    if (!m_rotatedBounds) return false;
    UpdateWorldTransformAndBounds();
    if (m_rotatedBounds->count == 0) return false;
    minX = m_rotatedBounds->minX, minY = m_rotatedBounds->minY, maxX = m_rotatedBounds->maxX,
    maxY = m_rotatedBounds->maxY;
    return true;
}

int CSkeletonInstance::GetNumBoundingBoxAttachments() {
    UpdateWorldTransformAndBounds();
    return m_rotatedBounds ? m_rotatedBounds->count : 0;
}

// Any of the three outputs may be null. The index is compared with the count only after the
// update, because the number of shown boxes can change with the pose.
bool CSkeletonInstance::GetBoundingBoxAttachment(int index, std::string* name, int* points, std::vector<float>* out) {
    if (index < 0 || !m_rotatedBounds) return false;
    UpdateWorldTransformAndBounds();
    if (index >= m_rotatedBounds->count) return false;
    const spPolygon& p = m_rotatedBounds->polygons[size_t(index)];
    if (name) *name = m_rotatedBounds->boundingBoxes[size_t(index)]->name;
    // The polygon counts floats, two to a point, so a count of 8 is 4 points.
    if (points) *points = p.count / 2;
    if (out) out->assign(p.vertices.begin(), p.vertices.begin() + p.count);
    return true;
}

// The bounds lie round the origin with the rotation already in them, so only the position is
// subtracted from the point. Posing here changes the frame, scale and angle this instance holds.
bool CSkeletonInstance::PointCollision(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                                       float py) {
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    return m_rotatedBounds && spSkeletonBounds_containsPoint(m_rotatedBounds, px - x, py - y);
}

bool CSkeletonInstance::LineCollision(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                      float y1, float x2, float y2) {
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    return m_rotatedBounds && spSkeletonBounds_intersectsSegment(m_rotatedBounds, x1 - x, y1 - y, x2 - x, y2 - y);
}

bool CSkeletonInstance::RectangleCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                           float x1, float y1, float x2, float y2) {
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!m_rotatedBounds) return false;
    const float l = x1 - x, t = y1 - y, r = x2 - x, b = y2 - y;
    // The diagonal and the four sides are tried as segments, and the first to meet a polygon
    // settles it.
    const float segments[5][4] = {{l, t, r, b}, {l, t, r, t}, {r, t, r, b}, {r, b, l, b}, {l, b, l, t}};
    for (const auto& s : segments)
        if (spSkeletonBounds_intersectsSegment(m_rotatedBounds, s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool CSkeletonInstance::EllipseCollision(const float rect[4], float frame, float x, float y, float xscale, float yscale,
                                         float angle) {
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!m_rotatedBounds || m_rotatedBounds->count == 0) return false;
    const float L = rect[0] - x, T = rect[1] - y, R = rect[2] - x, B = rect[3] - y;
    const float cx = (L + R) / 2, cy = (T + B) / 2, rx = (R - L) / 2, ry = (B - T) / 2;
    // Keeps the divisions below from dividing by zero; a flat or reversed rectangle has no ellipse
    // to test.
    if (rx <= 0 || ry <= 0) return false;
    // Only whole-number points in the overlap of the bounds and the ellipse's rectangle are tried.
    // Without an overlap the start lies past the end, and the loops do not run.
    const int i0 = spToInt(std::max(m_rotatedBounds->minX, L)), i1 = spToInt(std::min(m_rotatedBounds->maxX, R));
    const int j0 = spToInt(std::max(m_rotatedBounds->minY, T)), j1 = spToInt(std::min(m_rotatedBounds->maxY, B));
    const bool turned = std::fabs(angle) >= 0.0001f;
    const float c = std::cos(angle * kDegRad), s = std::sin(angle * kDegRad);
    // The counters are wider than the limits, so stepping past the largest int cannot overflow.
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) {
            // Scaled by the radii, the ellipse becomes a circle of radius 1: with a radius of 20,
            // a point 10 from the centre gives 0.5, and 0.25 when squared.
            const float dx = (float(i) - cx) / rx, dy = (float(j) - cy) / ry;
            if (dx * dx + dy * dy > 1) continue;
            if (turned) {
                // Turns the point back into the unturned space and compares it with that tighter
                // box, which rejects many points before the costlier polygon test.
                const float ux = float(i) * c - float(j) * s, uy = float(i) * s + float(j) * c;
                if (ux < m_bounds->minX || ux > m_bounds->maxX || uy < m_bounds->minY || uy > m_bounds->maxY) continue;
            }
            if (spSkeletonBounds_containsPoint(m_rotatedBounds, float(i), float(j))) return true;
        }
    return false;
}

bool CSkeletonInstance::SkeletonCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                          CSkeletonInstance* other, float oframe, float ox, float oy, float oxscale,
                                          float oyscale, float oangle) {
    if (!other) return false;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    other->SetAnimationTransform(oframe, oxscale, oyscale, oangle, nullptr, nullptr);
    if (!m_rotatedBounds || !other->m_rotatedBounds) return false;
    // Moves the other skeleton's edges into this one's space: with x at 100 and ox at 130, its
    // points shift by 30.
    const float dx = ox - x, dy = oy - y;
    // Each edge of the other's polygons is tested against this skeleton's bounds, the modulo
    // closing each outline, and the first contact ends the search.
    for (int p = 0; p < other->m_rotatedBounds->count; ++p) {
        const spPolygon& poly = other->m_rotatedBounds->polygons[size_t(p)];
        for (int k = 0; k + 1 < poly.count; k += 2) {
            const int n = (k + 2) % poly.count;
            if (spSkeletonBounds_intersectsSegment(m_rotatedBounds, poly.vertices[size_t(k)] + dx,
                                                   poly.vertices[size_t(k) + 1] + dy, poly.vertices[size_t(n)] + dx,
                                                   poly.vertices[size_t(n) + 1] + dy))
                return true;
        }
    }
    return false;
}

// Turns the bounds in place about a pivot, in the opposite sense to RotateBounds: at 90 degrees a
// vertex 10 to the right of the pivot ends up at +10 in y.
void CSkeletonInstance::RotateSkeletonBounds(spSkeletonBounds* bounds, float angle, float px, float py) {
    if (!bounds) return;
    const float c = std::cos(angle * kDegRad), s = std::sin(angle * kDegRad);
    // Reversed extremes, so the first vertex sets all four; they are still reversed afterwards if
    // there was none.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int p = 0; p < bounds->count; ++p) {
        spPolygon& poly = bounds->polygons[size_t(p)];
        for (int k = 0; k + 1 < poly.count; k += 2) {
            const float dx = poly.vertices[size_t(k)] - px, dy = poly.vertices[size_t(k) + 1] - py;
            const float x = dx * c - dy * s + px, y = dx * s + dy * c + py;
            poly.vertices[size_t(k)] = x, poly.vertices[size_t(k) + 1] = y;
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
    }
    if (minX > maxX) return;  // no vertices: the box stays
    bounds->minX = minX, bounds->minY = minY, bounds->maxX = maxX, bounds->maxY = maxY;
}
