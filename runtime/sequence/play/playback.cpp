// Per-step playback of layer sequences (see playback.h).
#include "runtime/sequence/play/playback.h"

#include <algorithm>
#include <cmath>

#include "runtime/audio/runner_audio_functions.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/core/matrix.h"
#include "runtime/draw/font/text_element.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_native.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_services.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_events.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"

using rooms::CLayer;
using rooms::CLayerManager;
using rooms::CLayerSequenceElement;
using rooms::CRoom;

namespace sequences {

// Returns the node in the cursor's slot, making it when the slot is empty, and moves the cursor to
// the next sibling's slot. Nodes are thus matched to tracks by position and reused from step to
// step. A node made under the sequence instance itself gets no parent link.
TrackEvalNode* GetOrEmplaceTrackEvalNode(VXObjectBase* owner, TrackEvalNode*** cursor) {
    TrackEvalNode* node = **cursor;
    if (node == nullptr) {
        node = new TrackEvalNode();
        if (owner->m_kind == OBJECT_KIND_TRACK_EVAL_NODE) node->m_pParent = static_cast<TrackEvalNode*>(owner);
        SeqStore(owner, node);
        **cursor = node;
    }
    *cursor = &node->m_pNext;
    return node;
}

// Finds which keyframes the head met between its previous and current position. first and last
// must each point at two ints, because a move can yield two ranges. False means there was no
// track, sequence or store, or that the store found nothing.
bool GetTrackKeyRanges(float head, float previous, float direction, float speedFactor, CSequenceBaseTrack* track,
                       const CSequence* sequence, int* first, int* last) {
    if (track == nullptr || sequence == nullptr) return false;
    IKeyframeStore* store = track->getKeyframes();
    if (store == nullptr) return false;
    const float speed = speedFactor * sequence->m_playbackSpeed;
    // The store takes the speed as a magnitude with the sign moved into the direction: speed -2
    // with direction 1 is passed as 2 and -1.
    return store->GetKeyframeIndexRanges(sequence->m_loopMode, std::fabs(speed), sequence->m_length, previous, head,
                                         speed < 0 ? -direction : direction, first, last, false, false);
}

namespace {

// Matrices here keep the translation in elements 12 and 13, which is where the audio and instance
// handlers read x and y.
constexpr vxMatrix kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Element change flags: x or y, angle, scale, blend or alpha, head.
constexpr uint64_t kChangedPosition = 1ull << 14, kChangedAngle = 1ull << 8, kChangedScale = 1ull << 15;

// Joins the two 32-bit words into one mask, low word first. EvaluateLayerSequenceElement clears
// both once the changes have been applied.
uint64_t ChangesOf(const CLayerSequenceElement* e) { return uint64_t(e->m_spare[0]) | uint64_t(e->m_spare[1]) << 32; }

// Tracks of these types hold values for their parent track; the walk passes over them and gives
// them no node.
bool IsParameterTrack(int32_t type) {
    return type == eSTT_Real || type == eSTT_Color || type == eSTT_Bool || type == eSTT_String ||
           type == eSTT_AudioEffect;
}

template <class K>
CKeyFrameStore<K>* StoreOf(CSequenceBaseTrack* track) {
    // The key type is compared before the cast, so a track whose store holds another kind of key
    // yields null, the same as a track without keyframes.
    IKeyframeStore* s = track != nullptr ? track->getKeyframes() : nullptr;
    return s != nullptr && s->m_keyType == K::kType ? static_cast<CKeyFrameStore<K>*>(s) : nullptr;
}

// A keyframe's span: to the next keyframe (or `length` after the last)
// when stretched, else its own length.
template <class K>
float SpanOf(const CKeyFrameStore<K>* store, size_t i, float length) {
    const Keyframe<K>* k = store->m_keyframes[i];
    if (!k->m_stretch) return k->m_length;
    // With a stretched key at 30, a next key at 50 gives 20; as the last key of a sequence of
    // length 100 it gives 70.
    return (i + 1 < store->m_keyframes.size() ? store->m_keyframes[i + 1]->m_key : length) - k->m_key;
}

// The state of one element's walk.
struct SWalk {
    CLayerSequenceElement* element;
    CSequenceInstance* instance;
    // Taken before the element's own flags are cleared, so every handler of this walk sees the
    // same changes.
    uint64_t changes;
    float frameRate;  // the measured frames per second (fps)
};

// Declared ahead because it and HandleSequenceTrackUpdate call each other for nested sequences.
void HandleUpdateTracks(SWalk& w, CSequence* sequence, TrackEvalNode** slot, VXObjectBase* owner, vxMatrix& acc,
                        CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previous,
                        float direction, bool force);

// ---- nested sequences ----

void HandleSequenceTrackUpdate(SWalk& w, CSequence* outer, TrackEvalNode* node, vxMatrix& acc,
                               CSequenceBaseTrack* track, float head, float previous, float direction, bool secondPass,
                               bool evaluated) {
    // Runs twice per track. The first pass adds the inner sequence's origin before the track's
    // matrix is built; the second, with the combined matrix ready, walks the inner sequence's
    // tracks. The shown sequence is cleared in both and set in the second, so it stays empty when
    // no key is active.
    TrackEval& e = node->m_eval;
    e.m_sequenceID = -1;
    e.m_pSequence = nullptr;
    CKeyFrameStore<CSequenceTrackKey>* store = StoreOf<CSequenceTrackKey>(track);
    if (store == nullptr || outer == nullptr) return;
    // A first index of -1 marks an unused range.
    int first[2] = {-1, -1}, last[2] = {-1, -1};
    const float speed = outer->m_playbackSpeed;
    if (!GetTrackKeyRanges(head, previous, direction, 1, track, outer, first, last)) return;
    // Activity is judged on whole frames: a key at 20 with span 10 is still active at head 29.7,
    // since 29 is below 30.
    const float h0 = std::trunc(head);
    const int n = store->getKeyframeCount();
    for (int r = 0; r < 2; ++r) {
        if (first[r] == -1) continue;
        // Ranges met backwards are walked backwards.
        const int step = first[r] <= last[r] ? 1 : -1;
        // The loop has no condition because it may run either way; the test at its end includes
        // the last index and then stops. An index outside the list is stepped over without ending
        // the loop.
        for (int i = first[r];; i += step) {
            if (i >= 0 && i < n) {
                Keyframe<CSequenceTrackKey>* k = store->m_keyframes[size_t(i)];
                CSequenceTrackKey* data = k->FirstKey();
                CSequence* inner = data ? g_SequenceManager.GetSequenceFromID(data->m_sequenceIndex) : nullptr;
                // A sequence already on the stack is not entered again; without this, one that
                // contains itself would recurse without end.
                if (inner != nullptr && !SeqStackHolds(inner)) {
                    // The stack of tracks, keyframes, keys and sequences is the path under which
                    // voices and instances are looked up. Pushing all three keeps the same inner
                    // sequence apart when it is nested in two places.
                    CSeqStackPush pushKeyframe(k), pushKey(data), pushInner(inner);
                    const float span = SpanOf(store, size_t(i), outer->m_length);
                    const bool active = k->m_key <= h0 && h0 < k->m_key + span;
                    if (active && !secondPass) {
                        // Added just after a fresh evaluation, since the sum goes onto the stored
                        // origin and would otherwise grow with each walk at an unchanged head. An
                        // origin overridden through its flag is left alone.
                        if (evaluated) {
                            if (!(e.m_flags & eEV_OriginX)) e.m_xorigin += inner->m_xorigin;
                            if (!(e.m_flags & eEV_OriginY)) e.m_yorigin += inner->m_yorigin;
                        }
                    } else if (active) {
                        e.m_sequenceID = inner->m_index;
                        e.m_pSequence = inner;
                        SeqStore(node, inner);
                        // Inner frames per outer frame. An inner speed of 30 inside an outer speed
                        // of 60 gives 0.5, so 20 frames into the key the inner head is at 10. With
                        // outer speed type 1 the inner speed is used as it is, and a stopped outer
                        // sequence keeps 1 to avoid a division by zero.
                        float rate = 1;
                        if (speed != 0)
                            rate = outer->m_playbackSpeedType == 1 ? inner->m_playbackSpeed
                                                                   : inner->m_playbackSpeed / speed;
                        auto local = [&](float h) {
                            // The clamp holds a head outside the key at the key's nearer end, so a
                            // previous head from before the key starts the inner sequence at 0.
                            return (std::clamp(h, k->m_key, k->m_key + span) - k->m_key) * rate;
                        };
                        float innerDirection = previous > head ? -1.0f : 1.0f;
                        const float innerHead =
                            ApplyLoopMode(inner->m_loopMode, local(head), inner->m_length, &innerDirection);
                        // A fresh evaluation of this track forces one on the inner tracks, because
                        // they inherit from this node.
                        HandleUpdateTracks(w, inner, &node->m_pSubtree, node, acc, track, inner->m_tracks.first,
                                           innerHead, local(previous), innerDirection, evaluated);
                    }
                }
            }
            if (i == last[r]) break;
        }
    }
}

// ---- sprites ----

// The sprite events of the sprite a sprite track shows: between the local
// positions of the previous and the current head, at the rate and over the
// length drawing uses for the frame it shows.
void HandleSpriteSequenceMessageEvents(SWalk& w, const TrackEval& e, CSequence* outer, float head, float previous,
                                       float direction, const CSprite* sprite,
                                       const CKeyFrameStore<CGraphicTrackKey>* store, size_t index) {
    CSequence* own = sprite->m_pSequence;
    // A sprite without a sequence has no events to send, and an image index set from outside
    // replaces the playback they would follow.
    if (own == nullptr || (e.m_flags & eEV_ImageIndex) || store->getKeyframeCount() == 0) return;
    if (sprite->m_numFrames < 2) return;
    CSequenceBaseTrack* frames = own->m_tracks.first;
    if (frames == nullptr || frames->m_type != eSTT_SpriteFrames) return;
    const Keyframe<CGraphicTrackKey>* k = store->m_keyframes[index];
    const float start = k->m_key;
    // A stretched key ends one frame short of the next key: a key at 10 followed by one at 30 gets
    // 19.
    const float span = k->m_stretch ? SpanOf(store, index, outer->m_length) - 1 : k->m_length;
    const double fps = g_GameTimer.GetFPS();
    // Sprite frames per sequence frame. At 60 fps, a sprite speed of 1 per game frame in a
    // sequence of speed 30 gives 2; a sprite speed of 15 in the other speed type gives 0.5.
    float rate = 1;
    if (outer->m_playbackSpeed != 0)
        rate = own->m_playbackSpeedType == 1 ? float(fps / outer->m_playbackSpeed * own->m_playbackSpeed)
                                             : own->m_playbackSpeed / outer->m_playbackSpeed;
    auto local = [&](float h, bool useDistance) {
        float offset = std::min(std::max(h, start), start + span) - start;
        // With an image speed override the distance already played takes the place of the time
        // since the key's start. It is known for the current head alone, so the previous one uses
        // the plain offset.
        if (useDistance && (e.m_flags & eEV_ImageSpeed) && e.m_animDistance >= 0) offset = e.m_animDistance;
        return ApplyLoopMode(own->m_loopMode, rate * offset, own->m_length, nullptr);
    };
    HandleSpriteMessageEvents(own, w.instance->m_id, double(w.frameRate), outer->m_playbackSpeed, direction,
                              local(previous, false), local(head, true));
}

void HandleSpriteTrackUpdate(SWalk& w, TrackEval& e, CSequence* outer, CSequenceBaseTrack* track, float head,
                             float previous, float direction, bool evaluated) {
    // Set first, so that each early return below leaves the track showing no sprite.
    e.m_spriteIndex = -1;
    CKeyFrameStore<CGraphicTrackKey>* store = StoreOf<CGraphicTrackKey>(track);
    if (store == nullptr || store->getKeyframeCount() == 0) return;
    const int i = store->GetKeyframeIndexAtFrame(head, outer->m_length);
    if (i < 0) return;
    const CGraphicTrackKey* data = store->m_keyframes[size_t(i)]->FirstKey();
    if (data == nullptr || !Sprite_Exists(data->m_spriteIndex)) return;
    const CSprite* sprite = Sprite_Data(data->m_spriteIndex);
    e.m_spriteIndex = data->m_spriteIndex;
    // The origin has to be in place before HandleUpdateTracks rebuilds the matrix, and adding it
    // without a fresh evaluation would count it twice.
    if (evaluated) {
        if (!(e.m_flags & eEV_OriginX)) e.m_xorigin += float(sprite->m_xOrigin);
        if (!(e.m_flags & eEV_OriginY)) e.m_yorigin += float(sprite->m_yOrigin);
    }
    HandleSpriteSequenceMessageEvents(w, e, outer, head, previous, direction, sprite, store, size_t(i));
}

// ---- text ----

void HandleTextTrackUpdate(TrackEval& e, CSequenceBaseTrack* track, float head, float length, bool evaluated) {
    CKeyFrameStore<CTextTrackKey>* store = StoreOf<CTextTrackKey>(track);
    if (store == nullptr || store->getKeyframeCount() == 0) return;
    const int i = store->GetKeyframeIndexAtFrame(head, length);
    if (i < 0) return;
    const CTextTrackKey* data = store->m_keyframes[size_t(i)]->FirstKey();
    if (data == nullptr) return;
    if (data->m_origin > 0 && data->m_origin <= 8 && evaluated) {
        // The origin counts through a 3 by 3 grid row by row. Origin 5 gives h 2 and v 1, so a 200
        // by 40 text moves by its full width of 200 and half its height, 20. Origin 0 is the top
        // left and needs no offset.
        const int h = data->m_origin % 3, v = data->m_origin / 3;
        float width = e.m_frameSizeX, height = e.m_frameSizeY;
        // Wrapped text is aligned within its frame; without wrapping, the measured size of the
        // text itself is used.
        if (!data->m_wrap) {
            width = height = 0;
            GR_Text_Measure_IDEStyle(data->m_text ? data->m_text->c_str() : "", data->m_fontIndex, e.m_characterSpacing,
                                     e.m_lineSpacing, e.m_paragraphSpacing, &width, &height);
        }
        if (!(e.m_flags & eEV_OriginX)) e.m_xorigin += float(h) * width * 0.5f;
        if (!(e.m_flags & eEV_OriginY)) e.m_yorigin += float(v) * height * 0.5f;
    }
    FontEffectParams& fx = e.m_fontEffects;
    const uint64_t m = e.m_paramsSet;
    fx.effectsEnabled = false;
    auto set = [m](int kind) { return (m & ParamBit(kind)) != 0; };
    bool any = false;
    // Relies on the text effect kinds being numbered without a gap from thickness to shadow
    // colour. If none is set, the function leaves with effects switched off and the individual
    // switches unchanged.
    for (int k = eT_TextEffect_Thickness; k <= eT_TextEffect_ShadowColour; ++k) any = any || set(k);
    if (!any) return;
    // A parameter that is set but still neutral, such as a white core colour at full alpha, does
    // not switch the effects on.
    fx.effectsEnabled =
        (set(eT_TextEffect_Thickness) && fx.thickness != 0) ||
        (set(eT_TextEffect_CoreColour) && ((fx.coreColour & 0xFFFFFF) != 0xFFFFFF || fx.coreAlpha != 1));
    fx.glowEnabled =
        (set(eT_TextEffect_GlowStart) && fx.glowStart != 0) || (set(eT_TextEffect_GlowEnd) && fx.glowEnd != 0);
    fx.outlineEnabled = set(eT_TextEffect_OutlineDist) && fx.outlineDistance != 0;
    fx.dropShadowEnabled =
        (set(eT_TextEffect_ShadowSoftness) && fx.dropShadowSoftness != 0) ||
        (set(eT_TextEffect_ShadowOffset) && (fx.dropShadowOffsetX != 0 || fx.dropShadowOffsetY != 0));
    // Glow, outline or shadow alone is enough to need the effect path, whatever thickness and core
    // colour say.
    if (fx.glowEnabled || fx.outlineEnabled || fx.dropShadowEnabled) fx.effectsEnabled = true;
}

// ---- audio ----

// Stops a record's voice; the track's bus lets its emitters go with it.
void StopTrackVoice(CSeqTrackAudioInfo& r, CSequenceAudioTrack* track) {
    SeqAudio_SoundStop(r.m_sound);
    // The -1 is what makes HandleAudioTrackUpdate start a new voice the next time this key is
    // active.
    r.m_sound = -1;
    if (track->m_pBus != nullptr) Audio_BusClearEmitters(track->m_pBus);
}

void HandleAudioTrackUpdate(SWalk& w, CSequence* sequence, TrackEval& e, const vxMatrix& m, CSequenceBaseTrack* track,
                            float head, float previous, float direction) {
    e.m_emitterIndex = e.m_soundIndex = -1;
    CKeyFrameStore<CAudioTrackKey>* store = StoreOf<CAudioTrackKey>(track);
    if (store == nullptr) return;
    auto* audio = static_cast<CSequenceAudioTrack*>(track);
    CSequenceInstance* I = w.instance;
    // The track's gain is multiplied by the volumes of the instance and of the sequence the track
    // belongs to.
    const float gain = e.m_gain * I->m_volume * sequence->m_volume;
    const float x = m.m[12], y = m.m[13];
    int active = store->getKeyframeCount() > 0 ? store->GetKeyframeIndexAtFrame(head, sequence->m_length) : -1;
    // With no active index, the loop below stops every voice this track still has, which is how
    // pausing, finishing or hiding the track silences it.
    if (I->m_finished || I->m_paused || !track->visible()) active = -1;
    // All keyframes are visited and not just the active one, because the voice of a key the head
    // has left must be stopped.
    for (size_t i = 0; i < store->m_keyframes.size(); ++i) {
        Keyframe<CAudioTrackKey>* k = store->m_keyframes[i];
        CSeqStackPush pushKeyframe(k);
        for (auto& [channel, data] : k->m_channels) {
            if (data == nullptr) continue;
            CSeqStackPush pushKey(data);
            // The records are keyed by the full stack path. SetupAudioEmitters prepares the
            // emitters when the instance is initialised; a key without a record stays silent.
            auto found = I->m_audioMap.find(CSeqStackSnapshot(g_SeqStack));
            if (found == I->m_audioMap.end()) continue;
            CSeqTrackAudioInfo& r = found->second;
            if (int(i) != active) {
                if (r.m_sound != -1) StopTrackVoice(r, audio);
                continue;
            }
            bool start = r.m_sound == -1;
            // A voice is restarted when playback turns round, or when the head moved against the
            // voice's direction. A loop from frame 99 back to 2 while playing forwards gives 1 *
            // (2 - 99), which is negative, so the sound starts afresh.
            if (!start && (float(r.m_direction) * direction < 0 || float(r.m_direction) * (head - previous) < 0)) {
                StopTrackVoice(r, audio);
                start = true;
            }
            if (start) {
                r.m_direction = int32_t(direction);
                if (audio->m_pBus != nullptr) Audio_EmitterSetBus(r.m_emitter, audio->m_pBus);
                VXAL_PlaybackProperties p;
                p.positionKind = 2;
                p.emitter = r.m_emitter;
                p.sound = data->m_soundIndex;
                p.priority = 1;
                p.loop = data->m_playbackMode == 1;
                const float rate = sequence->m_playbackSpeed * I->m_speedScale;
                // Frames already played within the key. Backwards they are counted from the key's
                // last frame: key 10, length 20 and head 25 give 10 + 19 - 25 = 4.
                const float into =
                    r.m_direction > 0 ? head - k->m_key : std::max(0.0f, k->m_key + (k->m_length - 1) - head);
                // The rate turns frames into playing time: 30 frames at rate 60 give 0.5. A rate
                // of zero or less leaves the frame count undivided.
                p.offset = rate > 0 ? into / rate : into;
                // Placed before the voice starts, so that its first moment is heard from the
                // track's position.
                VXAL_EmitterSetPosition(r.m_emitter, x, y, 0);
                int voice = -1;
                // A failed start is stored as no voice, so the next step at this key tries again.
                if (VXAL_AudioPlay(&p, &voice) != 0) voice = -1;
                r.m_sound = voice;
            }
            // A voice that is playing follows the track's gain, pitch, falloff and position in
            // every step, as long as its emitter still exists.
            if (r.m_sound != -1 && SeqAudio_EmitterExists(r.m_emitter)) {
                VXAL_EmitterSetGain(r.m_emitter, 0, gain);
                VXAL_EmitterSetPitch(r.m_emitter, e.m_pitch);
                VXAL_EmitterSetFalloff(r.m_emitter, e.m_falloffRef, e.m_falloffMax, e.m_falloffFactor);
                VXAL_EmitterSetPosition(r.m_emitter, x, y, 0);
                audio->UpdateBusLayout();
                // Read after UpdateBusLayout, so the test uses the track's current bus; an emitter
                // that is already on it is not reassigned.
                if (audio->m_pBus != nullptr && Audio_EmitterGetBus(r.m_emitter) != audio->m_pBus)
                    Audio_EmitterSetBus(r.m_emitter, audio->m_pBus);
            }
            e.m_emitterIndex = r.m_emitter;
            e.m_soundIndex = r.m_sound;
        }
    }
}

// ---- instances ----

void HandleInstanceTrackUpdate(SWalk& w, CSequence* sequence, TrackEval& e, const vxMatrix& M,
                               CSequenceBaseTrack* track, float head) {
    // Stays -4 unless an instance of the active keyframe is found below.
    e.m_instanceID = -4;
    CKeyFrameStore<CInstanceTrackKey>* store = StoreOf<CInstanceTrackKey>(track);
    if (store == nullptr || store->getKeyframeCount() == 0) return;
    CSequenceInstance* I = w.instance;
    const float* m = M.m;
    // Takes the combined matrix apart again: the angle, in degrees with the sign turned, comes
    // from the first axis, and the scales are the lengths of the two axes.
    float angle = std::atan2(m[1], m[0]) * -57.295776f;
    float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // A negative determinant means one axis is mirrored, but the lengths have lost which. If the
    // angle differs from the track's rotation, the mirror is in x and shows up as a half turn.
    // With x scale -2 and no rotation, the angle reads -180, so sx becomes -2 and the angle -360,
    // a full turn.
    if (m[0] * m[5] - m[4] * m[1] < 0) {
        if (std::fabs(angle - e.m_rotation) > 0.0001f) {
            sx = -sx;
            angle -= 180;
        } else {
            sy = -sy;
        }
    }
    const int active = store->GetKeyframeIndexAtFrame(head, sequence->m_length);
    const float x = m[12], y = m[13];
    const CLayerSequenceElement* el = w.element;
    const CLayer* layer = el->m_pLayer;
    // An offset layer has to move the instances even when neither the track nor the element sets a
    // position.
    const bool layerOffset = layer != nullptr && (layer->m_xoffset != 0 || layer->m_yoffset != 0);
    const uint64_t set = e.m_paramsSet;
    const bool tinted = (el->m_imageBlend & 0xFFFFFF) != 0xFFFFFF;
    for (size_t i = 0; i < store->m_keyframes.size(); ++i) {
        Keyframe<CInstanceTrackKey>* k = store->m_keyframes[i];
        CSeqStackPush pushKeyframe(k);
        for (auto& [channel, data] : k->m_channels) {
            if (data == nullptr) continue;
            CSeqStackPush pushKey(data);
            auto found = I->m_trackInstances.find(CSeqStackSnapshot(g_SeqStack));
            // A negative id means this key has no instance.
            if (found == I->m_trackInstances.end() || found->second.m_instanceID < 0) continue;
            CInstance* inst = CInstance::Find(found->second.m_instanceID);
            if (inst == nullptr) continue;
            inst->m_Instflags |= kInstanceInSequence | kInstanceSequenceDriven;
            // Linked again only when the owner differs, which also takes over an instance that
            // last belonged to another sequence instance.
            if (inst->m_pSequenceOwner != I) {
                inst->m_pSequenceOwner = I;
                SeqStore(inst, I);
            }
            // Instances of the other keyframes are hidden and not destroyed, so they can reappear
            // when the head returns to their key.
            if (int(i) != active) {
                inst->m_Instflags &= ~uint32_t(INSTANCE_FLAG_VISIBLE);
                continue;
            }
            e.m_instanceID = inst->i_id;
            inst->m_Instflags |= INSTANCE_FLAG_VISIBLE;
            // Position, angle and scale are written just when the track or a change of the element
            // drives them; otherwise the values set by the game's own code stay in force.
            if ((set & ParamBit(eT_Position)) || (w.changes & kChangedPosition) || layerOffset) inst->SetPosition(x, y);
            if ((set & ParamBit(eT_Rotation)) || (w.changes & kChangedAngle)) inst->SetImageAngle(angle);
            if ((set & ParamBit(eT_Scale)) || (w.changes & kChangedScale)) {
                inst->SetImageScaleX(sx);
                inst->SetImageScaleY(sy);
            }
            if ((set & ParamBit(eT_BlendMultiply)) || tinted || el->m_imageAlpha != 1) {
                uint32_t blend = 0;
                for (int c = 0; c < 3; ++c) {
                    const float mul = e.m_colorMultiply[c];
                    // The multiplier is on a 0 to 1 scale. A multiplier of 0.5 alone gives 127
                    // after truncation; with an element blend channel of 128 it gives 64.
                    const float v =
                        tinted ? float((el->m_imageBlend >> (8 * c)) & 0xFF) / 255.0f * mul * 255.0f : mul * 255.0f;
                    blend |= (uint32_t(int64_t(v)) & 0xFF) << (8 * c);
                }
                inst->i_imageblend = blend;
                inst->i_imagealpha = e.m_colorMultiply[3] * el->m_imageAlpha;
                // The plain drawing flag must follow the fields it sums up, so it is worked out
                // again whenever blend and alpha are written here.
                const bool plain = inst->i_imagescalex == 1 && inst->i_imagescaley == 1 && inst->i_imageangle == 0 &&
                                   (blend & 0xFFFFFF) == 0xFFFFFF && inst->i_imagealpha == 1;
                if (plain)
                    inst->m_Instflags |= INSTANCE_FLAG_PLAIN_DRAW;
                else
                    inst->m_Instflags &= ~uint32_t(INSTANCE_FLAG_PLAIN_DRAW);
            }
            if (set & ParamBit(eT_ImageSpeed)) {
                inst->i_imagespeed = e.m_imageSpeed;
                const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
                CSequence* own = sprite ? sprite->m_pSequence : nullptr;
                // The frame is derived from the distance played when the track sets a speed but no
                // index. The sequence's speed has to be non-zero because the rate divides by it.
                if (!(set & ParamBit(eT_ImageIndex)) && own != nullptr && e.m_animDistance >= 0 &&
                    sequence->m_playbackSpeed != 0) {
                    const float rate =
                        own->m_playbackSpeedType == 1
                            ? float(g_GameTimer.GetFPS() / sequence->m_playbackSpeed * own->m_playbackSpeed)
                            : own->m_playbackSpeed / sequence->m_playbackSpeed;
                    const float at = ApplyLoopMode(own->m_loopMode, rate * e.m_animDistance, own->m_length, nullptr);
                    CSequenceBaseTrack* frames = own->m_tracks.first;
                    if (frames != nullptr && frames->m_type == eSTT_SpriteFrames) {
                        if (auto* fs = StoreOf<CSpriteFramesTrackKey>(frames)) {
                            // When no frame key lies at that position, the image index becomes -1.
                            const auto* fk = fs->GetKeyframeAtFrame(at, own->m_length);
                            const CSpriteFramesTrackKey* fd = fk ? fk->FirstKey() : nullptr;
                            inst->i_imageindex = fd ? float(fd->m_imageIndex) : -1.0f;
                        }
                    }
                }
            }
            // Comes last so that an index set by the track wins over one derived from the speed.
            if (set & ParamBit(eT_ImageIndex)) inst->i_imageindex = e.m_imageIndex;
        }
    }
}

// ---- particle systems ----

void HandleParticleTrackUpdate(SWalk& w, CSequence* sequence, TrackEval& e, const vxMatrix& m,
                               CSequenceBaseTrack* track, float head) {
    e.m_particleSystemID = -1;
    const CParticleTrackKey* data = nullptr;
    // Without a store, a keyframe at the head or a key in it, data stays null, and the system
    // still running for this track is destroyed below.
    if (CKeyFrameStore<CParticleTrackKey>* store = StoreOf<CParticleTrackKey>(track))
        if (store->getKeyframeCount() > 0)
            if (const auto* k = store->GetKeyframeAtFrame(head, sequence->m_length)) data = k->FirstKey();
    CSequenceInstance* I = w.instance;
    // The track is already on the stack, so the path ends with it twice; whatever looks these
    // records up has to build the same path. It holds no keyframe, so all keys of the track share
    // one record and one live system.
    CSeqStackPush pushAgain(track);
    CSeqStackSnapshot path(g_SeqStack);
    auto found = I->m_trackParticles.find(path);
    // A system belongs to the key it was made for, so moving to another key, or to none, ends it.
    if (found != I->m_trackParticles.end() && found->second.m_ps != -1 && found->second.m_pKey != data) {
        ParticleSystem_Destroy(found->second.m_ps);
        found->second.m_ps = -1;
    }
    if (data == nullptr || data->m_particleSystemIndex == -1) return;
    if (found == I->m_trackParticles.end()) found = I->m_trackParticles.emplace(path, CSeqTrackParticleInfo{}).first;
    CSeqTrackParticleInfo& r = found->second;
    if (r.m_ps == -1) {
        if (CParticleSystem* asset = CParticleSystem::Get(data->m_particleSystemIndex)) {
            const int32_t id = asset->MakeInstance(-1, true, nullptr, -1);
            if (id != -1) {
                // Automatic drawing and updating are switched off because this handler updates the
                // system itself; left on, it would be advanced twice in a step.
                ParticleSystem_AutomaticDraw(id, false);
                ParticleSystem_AutomaticUpdate(id, false);
                r.m_ps = id;
                r.m_pKey = data;
            }
        }
        // The record stays with -1, so creation is attempted again on the next step.
        if (r.m_ps == -1) return;
    } else {
        r.m_pKey = data;
    }
    e.m_particleSystemID = r.m_ps;
    RParticleSystem* system = g_particleSystemManager.Get(r.m_ps);
    if (system == nullptr) return;
    // The track places the system for its bursts; the update rebuilds the
    // matrix from the system's own fields, so the track's goes in again after.
    ParticleSystem_SetMatrix(r.m_ps, m);
    // After a loop the emitters start over: each gets a new delay, and the enabled ones in mode 1
    // with no delay left burst at once.
    if (I->m_wrapped) {
        for (size_t i = 0; i < system->emitters.size(); ++i) {
            SEmitter* em = system->emitters[i];
            ParticleSystem_Emitter_Delay(r.m_ps, int32_t(i), float(em->delayMin), float(em->delayMax), em->delayUnit);
            if (em->created && em->enabled && em->mode == 1 && em->delayLeft <= 0)
                ParticleSystem_Emitter_Burst(r.m_ps, int32_t(i), em->type, em->number);
        }
    }
    ParticleSystem_Update(r.m_ps);
    ParticleSystem_SetMatrix(r.m_ps, m);
}

// ---- the walk ----

void Inherit(TrackEval& e, const TrackEval& p) {
    // Merges a parent's values into a freshly evaluated child. A kind set by the parent alone is
    // copied; when the child sets it, the two are combined. A gain of 0.5 on both gives 0.25, on
    // the parent alone 0.5. Position, rotation and scale are not handled here, as they pass down
    // through the matrices.
    const uint64_t P = p.m_paramsSet, O = e.m_paramsSet;
    // Both masks were copied first, since the tests below need the child's own bits. Storing the
    // union lets the child's sub-tracks inherit what it received.
    e.m_paramsSet = O | P;
    auto take = [&](int kind) { return (P & ParamBit(kind)) && !(O & ParamBit(kind)); };
    auto any = [&](int kind) { return ((O | P) & ParamBit(kind)) != 0; };
    if (any(eT_BlendMultiply)) {
        const bool copy = take(eT_BlendMultiply);
        for (int c = 0; c < 4; ++c)
            e.m_colorMultiply[c] = copy ? p.m_colorMultiply[c] : e.m_colorMultiply[c] * p.m_colorMultiply[c];
    }
    // Additive colours are summed, not multiplied, and so are image indices further down.
    if (any(eT_BlendAdd)) {
        const bool copy = take(eT_BlendAdd);
        for (int c = 0; c < 4; ++c) e.m_colorAdd[c] = copy ? p.m_colorAdd[c] : e.m_colorAdd[c] + p.m_colorAdd[c];
    }
    auto mul = [&](int kind, float& v, float pv) {
        if (any(kind)) v = take(kind) ? pv : v * pv;
    };
    mul(eT_Gain, e.m_gain, p.m_gain);
    mul(eT_Pitch, e.m_pitch, p.m_pitch);
    mul(eT_Falloff, e.m_falloffRef, p.m_falloffRef);
    mul(eT_Falloff, e.m_falloffMax, p.m_falloffMax);
    mul(eT_Falloff, e.m_falloffFactor, p.m_falloffFactor);
    mul(eT_ImageSpeed, e.m_imageSpeed, p.m_imageSpeed);
    if (any(eT_ImageIndex)) e.m_imageIndex = take(eT_ImageIndex) ? p.m_imageIndex : e.m_imageIndex + p.m_imageIndex;
}

// Walks one list of sibling tracks and, parents first, all that lies below it. Each track is
// evaluated, gets its type's origin, then its matrix and inherited values, and finally drives
// sounds, instances, particles or a nested sequence. acc holds the combined matrix of the
// ancestors and is the same on return as on entry. force asks for evaluation even when the head
// has not moved.
void HandleUpdateTracks(SWalk& w, CSequence* sequence, TrackEvalNode** slot, VXObjectBase* owner, vxMatrix& acc,
                        CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previous,
                        float direction, bool force) {
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_pNext) {
        const int32_t type = track->m_type;
        // Disabled tracks take no node either, so switching one on or off shifts its later
        // siblings to other nodes.
        if (IsParameterTrack(type) || !track->enabled()) continue;
        CSeqStackPush pushTrack(track);
        TrackEvalNode* node = GetOrEmplaceTrackEvalNode(owner, &slot);
        // Nodes go by position, so a node may have served another track before; it is pointed at
        // the current one here.
        if (node->m_pTrack != track) {
            node->m_pTrack = track;
            SeqStore(node, track);
        }
        TrackEval& e = node->m_eval;
        bool evaluated = false;
        // A paused or redrawn sequence keeps its head, so the stored values are used again and the
        // work is saved.
        if (force || e.m_lastHead != head) {
            // Passes on the kinds the parent does not set, together with those in its held mask. A
            // top-level track has no parent to limit it and gets all bits.
            const uint32_t inherit =
                node->m_pParent != nullptr
                    ? uint32_t(~node->m_pParent->m_eval.m_paramsSet | node->m_pParent->m_eval.m_heldMask)
                    : 0xFFFFFFFFu;
            EvaluateTrack(track, head, sequence->m_length, e, inherit);
            e.m_lastHead = head;
            evaluated = true;
        }
        // These handlers come before the matrix is rebuilt because they add to the track's origin.
        switch (type) {
        case eSTT_Text:
            HandleTextTrackUpdate(e, track, head, sequence->m_length, evaluated);
            break;
        case eSTT_Sequence:
            HandleSequenceTrackUpdate(w, sequence, node, acc, track, head, previous, direction, false, evaluated);
            break;
        case eSTT_Graphic:
            HandleSpriteTrackUpdate(w, e, sequence, track, head, previous, direction, evaluated);
            break;
        default:
            break;
        }
        // Matrix and inherited values are computed from fresh ones only; repeating the shift and
        // the multiplications on stored results would apply them a second time.
        if (evaluated) {
            RebuildTrackMatrix(e);
            if (TrackEvalNode* parent = node->m_pParent) {
                const TrackEval& p = parent->m_eval;
                // The shift acts after the track's own matrix and before the parent's, so a
                // child's zero point lies at the parent's origin. Bit 0 of the parent's traits
                // turns this off.
                if (parentTrack == nullptr || !(parentTrack->m_traits & 1)) {
                    const vxMatrix shift{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.m_xorigin, p.m_yorigin, 0, 1}};
                    vxMatrix::Multiply(e.m_matrix, e.m_matrix, shift);
                }
                // The parent has been through its own merge by now, so its values already include
                // those of its ancestors.
                Inherit(e, p);
            }
        }
        // The combined matrix only where something reads it: the tracks that
        // drive things in the room, nested sequences and tracks with
        // sub-tracks that get nodes.
        bool combine = type == eSTT_Audio || type == eSTT_Instance || type == eSTT_Particle || type == eSTT_Sequence;
        for (CSequenceBaseTrack* sub = track->m_tracks.first; sub != nullptr && !combine; sub = sub->m_pNext)
            combine = !IsParameterTrack(sub->m_type);
        if (!combine) continue;  // parameter sub-tracks get no nodes: nothing below reads it
        const vxMatrix saved = acc;
        // The track's own matrix acts first, then those of its ancestors. The copy is put back at
        // the end, so the next sibling starts from the parent's matrix again.
        vxMatrix::Multiply(acc, e.m_matrix, saved);
        switch (type) {
        case eSTT_Audio:
            HandleAudioTrackUpdate(w, sequence, e, acc, track, head, previous, direction);
            break;
        case eSTT_Instance:
            HandleInstanceTrackUpdate(w, sequence, e, acc, track, head);
            break;
        case eSTT_Particle:
            HandleParticleTrackUpdate(w, sequence, e, acc, track, head);
            break;
        case eSTT_Sequence:
            // The second pass, now that acc includes this track, so the inner tracks are placed
            // relative to it.
            HandleSequenceTrackUpdate(w, sequence, node, acc, track, head, previous, direction, true, evaluated);
            break;
        default:
            break;
        }
        // The sub-tracks depend on this node's origin and inherited values, so they are evaluated
        // again whenever it was.
        if (track->m_tracks.first != nullptr)
            HandleUpdateTracks(w, sequence, &node->m_pSubtree, node, acc, track, track->m_tracks.first, head, previous,
                               direction, evaluated);
        acc = saved;
    }
}

}  // namespace

// Brings one sequence element up to date: sets the instance up on first use, moves the head, walks
// the tracks and fires the events the head passed. At draw time the head stays where it is and
// just the pending element changes are applied.
void EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawTime) {
    if (element == nullptr) return;
    CSequenceInstance* I = Sequence_GetInstanceFromID(element->m_instanceIndex);
    if (I == nullptr) return;
    const uint64_t changes = ChangesOf(element);
    // Without pending changes there is nothing to do at draw time, or for an instance that is
    // paused or finished. A paused one that was not initialised still goes through, so that its
    // instances and emitters exist.
    if (changes == 0 && (drawTime || (I->m_paused && I->m_initialised) || I->m_finished)) return;
    const double F = g_GameTimer.GetFPS();
    I->m_wrapped = false;
    const CLayer* layer = element->m_pLayer;
    if (!I->m_initialised) {
        if (CSequence* s = g_SequenceManager.GetSequenceFromID(I->m_sequenceIndex)) {
            // The records made during the set-up are keyed by the stack path, so it must begin
            // with the sequence, as it does for the walk below.
            CSeqStackPush push(s);
            I->SetupInstances(s->m_tracks.first, -1, -1, layer ? layer->m_id : -1);
            I->SetupAudioEmitters(s->m_tracks.first);
        }
        I->m_initialised = true;
    }
    // Looked up afresh, because the set-up can run create events.
    CSequence* s = g_SequenceManager.GetSequenceFromID(I->m_sequenceIndex);
    if (s == nullptr) return;
    CSeqStackPush push(s);
    const float previous = I->m_headPosition;
    I->m_lastHeadPosition = previous;
    const bool advance = !drawTime && !I->m_paused && !I->m_finished;
    if (advance) {
        float speed = s->m_playbackSpeed;
        // Speed type 0 counts frames per second, so it is divided by the game's rate: 30 at 60 fps
        // moves the head by 0.5 per step. The other type is already per game frame.
        if (s->m_playbackSpeedType == 0) speed = float(double(speed) / F);
        I->m_headPosition = I->m_headDirection * I->m_speedScale * speed + previous;
    }
    bool finished = false, wrapped = false;
    HandleSequenceWrapping(s, I->m_headPosition, I->m_headDirection, finished, wrapped);
    I->m_wrapped = wrapped;
    const float lx = layer ? layer->m_xoffset : 0, ly = layer ? layer->m_yoffset : 0;
    vxMatrix m = kIdentity;
    // With every part neutral the product would be the identity, so the multiplications are
    // skipped.
    if (s->m_xorigin != 0 || s->m_yorigin != 0 || element->m_x != 0 || element->m_y != 0 ||
        element->m_imageAngle != 0 || element->m_imageScaleX != 1 || element->m_imageScaleY != 1 || lx != 0 ||
        ly != 0) {
        // The origin is moved to zero first, which makes it the pivot for scale and rotation. With
        // origin 10, x scale 2 and element x 100, the point at 15 goes to 5, then 10, then 110.
        m.m[12] = -s->m_xorigin;
        m.m[13] = -s->m_yorigin;
        const vxMatrix scale{
            {element->m_imageScaleX, 0, 0, 0, 0, element->m_imageScaleY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        vxMatrix rotation;
        vxMatrix::SetZRotation(rotation, element->m_imageAngle);
        const vxMatrix move{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, element->m_x + lx, element->m_y + ly, 0, 1}};
        vxMatrix::Multiply(m, m, scale);
        vxMatrix::Multiply(m, m, rotation);
        vxMatrix::Multiply(m, m, move);
    }
    SWalk w{element, I, changes, float(Fps)};
    // The instance owns the top-level nodes, so they have no parent. Evaluation is not forced, and
    // each node compares the head with its last one.
    HandleUpdateTracks(w, s, &I->m_pActiveTracks, I, m, nullptr, s->m_tracks.first, I->m_headPosition, previous,
                       I->m_headDirection, false);
    // Tied to the head's movement, so that a second evaluation at draw time does not fire the same
    // events again.
    if (advance) {
        HandleMessageEvents(I, s, element->m_id, F);
        HandleMomentEvents(I, s, F);
    }
    // Done after the walk, which still saw the instance as running; the emitters are kept so that
    // it can sound again later.
    if (finished) {
        I->SetInstanceInSequenceStatus(false);
        I->StopAllSoundsAndKeepEmitters();
    }
    // Taken from this step's wrapping result and not merely switched on, so an instance whose head
    // has been moved back can run again.
    I->m_finished = finished;
    // Cleared at the end, so the next call without new changes can leave early.
    element->m_spare[0] = element->m_spare[1] = 0;
}

namespace {

// Each playing sequence element of the room: its instance and sequence.
template <class Fn>
void ForEachPlaying(CRoom* room, Fn&& fn) {
    if (room == nullptr) return;
    // A copy, because the callback runs sequence methods that may add or remove elements while the
    // loop goes on.
    const std::vector<int32_t> ids = room->m_seqInstances;
    for (int32_t id : ids) {
        auto* e = CLayerManager::GetElementFromID(room, id);
        // The removal mark is masked out of the type, so an element waiting to be removed is still
        // treated as a sequence here.
        if (e == nullptr || (e->m_type & ~rooms::kElementMarkedForRemoval) != rooms::eLayerElementType_Sequence)
            continue;
        CSequenceInstance* I = Sequence_GetInstanceFromID(static_cast<CLayerSequenceElement*>(e)->m_instanceIndex);
        if (I == nullptr || I->m_paused || I->m_finished) continue;
        CSequence* s = g_SequenceManager.GetSequenceFromID(I->m_sequenceIndex);
        if (s == nullptr) continue;
        fn(I, s);
    }
}

void Deliver(std::vector<SMessageEventRecord>& list, const char* eventType) {
    // Goes by index and copies the record, since a handler may add to the list and move its
    // storage.
    for (size_t i = 0; i < list.size(); ++i) {
        const SMessageEventRecord r = list[i];
        if (r.m_pKeyframe == nullptr) continue;
        const CMessageEventKey* key = r.m_pKeyframe->FirstKey();
        if (key == nullptr) continue;
        for (size_t t = 0; t < key->m_messages.size(); ++t) {
            const char* text = key->m_messages[t] ? key->m_messages[t]->c_str() : "";
            // Each message gets a map of its own, given as triples of name, number and text; a
            // null text marks a numeric entry such as element_id. It is published through
            // g_EventDataMapIndex before any handler runs.
            g_EventDataMapIndex = CreateDsMap(3, "event_type", 0.0, eventType, "element_id", double(r.m_elementID),
                                              nullptr, "message", 0.0, text);
            // The map goes and event_data is -1 again also when a handler raises.
            struct SEnd {
                ~SEnd() {
                    if (g_EventDataMapIndex >= 0) {
                        DS_AutoMutex lock;
                        DestroyDsMap(g_EventDataMapIndex, true);
                    }
                    g_EventDataMapIndex = -1;
                }
            } end;
            // Sequences hear the message before the object instances do.
            ForEachPlaying(rooms::Run_Room, [](CSequenceInstance* I, CSequence* s) {
                CallSequenceMethod(s, "event_broadcast_message", I);
            });
            // Instances that a handler creates from here on get a higher create counter and are
            // passed over below, so they do not receive the message that was being sent when they
            // were made.
            const int64_t counter = CInstance::ms_CurrentCreateCounter++;
            // The event type is in the high part and the subtype in the low byte: 7 * 256 + 76 =
            // 1868, matching the 7 and 76 given to Perform_Event.
            const int keyIndex = 7 * 256 + 76;
            const std::vector<int>& objects = gamedata::obj_has_event[keyIndex];
            for (size_t k = 0; k < objects.size() && int(k) < gamedata::obj_numb_event[keyIndex]; ++k) {
                gamedata::CObjectKV* object = gamedata::Object_Data(objects[k]);
                if (object == nullptr) continue;
                // The size is read again on each turn, because an event may change the object's
                // instance list.
                for (size_t n = 0; n < object->m_Instances.size(); ++n) {
                    CInstance* inst = object->m_Instances[n];
                    if (inst == nullptr || (inst->m_Instflags & 0x100003) || inst->m_CreateCounter > counter) continue;
                    gamedata::Perform_Event(inst, inst, 7, 76);
                }
            }
        }
    }
}

}  // namespace

void ProcessMessageEvents() { Deliver(g_pMessageEvents, "sequence event"); }
// UpdateInstancesForRoom does not deliver the sprite events; this call has to be made separately.
void ProcessSpriteMessageEvents() { Deliver(g_pSpriteMessageEvents, "sprite event"); }

// One step for all sequences of a room. The lists of the last step are emptied first, evaluation
// fills them, and delivery waits until every element has moved, so handlers see the whole room at
// its new position.
void UpdateInstancesForRoom(CRoom* room) {
    if (room == nullptr) return;
    ResetMessageEvents();
    ResetMomentEvents();
    // By index: a create event run from here may add elements.
    for (size_t i = 0; i < room->m_seqInstances.size(); ++i) {
        auto* e = CLayerManager::GetElementFromID(room, room->m_seqInstances[i]);
        if (e != nullptr && (e->m_type & ~rooms::kElementMarkedForRemoval) == rooms::eLayerElementType_Sequence)
            EvaluateLayerSequenceElement(static_cast<CLayerSequenceElement*>(e), false);
    }
    ProcessMessageEvents();
    ProcessMomentEvents();
}

// Passes an ordinary game event on to the playing sequences. An event with no matching sequence
// method gives a null name and is ignored.
void PerformInstanceEvents(CRoom* room, int32_t type, int32_t subtype) {
    const char* name = SequenceMethodName(type, subtype, true);
    if (room == nullptr || name == nullptr) return;
    ForEachPlaying(room, [name](CSequenceInstance* I, CSequence* s) { CallSequenceMethod(s, name, I); });
}

namespace {

VXObjectBase* InstanceObject(int32_t id) { return CInstance::Find(id); }
// An id whose instance is already gone is ignored, so a sequence can clean up after the game has
// destroyed one itself.
void DestroyInstance(int32_t id) {
    if (CInstance* inst = CInstance::Find(id)) rooms::Command_Destroy(inst);
}
void MarkInstance(int32_t id, uint32_t flags, bool on, CSequenceInstance* driver) {
    CInstance* inst = CInstance::Find(id);
    if (inst == nullptr) return;
    if (on)
        inst->m_Instflags |= flags;
    else
        inst->m_Instflags &= ~flags;
    // The owner is replaced in either case, so a null driver releases the instance from its
    // sequence.
    inst->m_pSequenceOwner = driver;
    if (driver != nullptr) SeqStore(inst, driver);
}
// Finds the element that shows a sequence instance, or -1. The cached id is tried first but is
// checked again, because the element may have gone or show another instance by now; after that all
// layers are searched.
int32_t FindElement(int32_t instanceID, int32_t cached) {
    CRoom* room = rooms::Run_Room;
    if (room == nullptr) return -1;
    auto shows = [instanceID](const rooms::CLayerElementBase* e) {
        return e != nullptr && (e->m_type & ~rooms::kElementMarkedForRemoval) == rooms::eLayerElementType_Sequence &&
               static_cast<const CLayerSequenceElement*>(e)->m_instanceIndex == instanceID;
    };
    if (cached != -1 && shows(CLayerManager::GetElementFromID(room, cached))) return cached;
    for (CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (rooms::CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (shows(e)) return e->m_id;
    return -1;
}

}  // namespace

// Hands these functions to the sequence code as pointers, so it must run before anything calls
// through them. The event map goes in as an address, so a reader sees the current id and not the
// one at installation.
void InstallSequencePlayServices() {
    g_SequenceWorldServices.instanceObject = InstanceObject;
    g_SequenceWorldServices.destroyInstance = DestroyInstance;
    g_SequenceWorldServices.markInstance = MarkInstance;
    g_SequenceWorldServices.destroyParticleSystem = ParticleSystem_Destroy;
    g_SequenceWorldServices.findElement = FindElement;
    g_SequenceWorldServices.eventDataMap = &g_EventDataMapIndex;
}

}  // namespace sequences
