// Track evaluation and the evaluation nodes (see track_eval.h).
#include "runtime/sequence/track_eval.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/script/call/error.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/node_properties.h"
#include "runtime/sequence/sequence.h"

namespace sequences {

// Samples a track's parameter sub-tracks at a head position and turns the result into transforms.
// EvaluateTrack walks the sub-tracks in list order, reads their channels through Lookup, which
// follows track links first, and writes into a TrackEval that outlives the call, so held and
// undriven values carry over. It leaves m_matrix alone: RebuildTrackMatrix has to run after the
// transform fields change, while MultiplyTrackMatrix appends one transform to a matrix under
// construction. Bus and effect parameters bypass the TrackEval and go straight to audio objects.
// Sprite frame tracks are sampled separately, through their own getValue.
void MultiplyTrackMatrix(vxMatrix& m, float x, float y, float scaleX, float scaleY, float rotation, float originX,
                         float originY) {
    // Matrices here act on row vectors, with the translation in elements 12 and 13, so the
    // leftmost factor applies first: the origin is moved to zero before scaling and rotation.
    vxMatrix l{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -originX, -originY, 0, 1}};
    vxMatrix s{{scaleX, 0, 0, 0, 0, scaleY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    vxMatrix r;
    vxMatrix::SetZRotation(r, rotation);
    vxMatrix t{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1}};
    // l is both destination and left operand, so these calls count on Multiply coping with an
    // output that is also an input.
    vxMatrix::Multiply(l, l, s);
    vxMatrix::Multiply(l, l, r);
    vxMatrix::Multiply(l, l, t);
    // What m already holds applies before this transform, so a chain of nested tracks is
    // multiplied from the innermost outwards.
    vxMatrix::Multiply(m, m, l);
}

void RebuildTrackMatrix(TrackEval& e) {
    // The identity times the transform, multiplied out: T(-o) S R T(p).
    vxMatrix r;
    vxMatrix::SetZRotation(r, e.m_rotation);
    // Taking sine and cosine from SetZRotation keeps the angle unit and turning direction the same
    // as in MultiplyTrackMatrix. A change of sign there has to be followed in the four products
    // below.
    const float c = r.m[0], sn = r.m[4];  // cos a, sin a
    // The origin is negated here once, so the translation row below adds ox and oy.
    const float sx = e.m_scalex, sy = e.m_scaley, ox = -e.m_xorigin, oy = -e.m_yorigin;
    float* m = e.m_matrix.m;
    m[0] = sx * c, m[1] = sx * -sn, m[2] = 0, m[3] = 0;
    m[4] = sy * sn, m[5] = sy * c, m[6] = 0, m[7] = 0;
    m[8] = 0, m[9] = 0, m[10] = 1, m[11] = 0;
    // With origin x 10, scale 2, no rotation and position x 100 this gives -10 * 2 + 100 = 80. The
    // origin point then lands on 10 * 2 + 80 = 100, exactly the position.
    m[12] = (ox * sx) * c + (oy * sy) * sn + e.m_posx;
    m[13] = (ox * sx) * -sn + (oy * sy) * c + e.m_posy;
    m[14] = 0, m[15] = 1;
}

TrackEvalNode::TrackEvalNode() {
    m_kind = OBJECT_KIND_TRACK_EVAL_NODE;
    AttachEvalNodePrototype(this);
}

// Hands fn the objects this node links to. Parent and subtree links can lead back to the same
// node, so a walker has to remember what it has visited.
void TrackEvalNode::ForEachChild(ChildFn fn, void* ctx) {
    if (m_pTrack != nullptr) {
        fn(m_pTrack, ctx);
        if (m_pTrack->m_type == eSTT_Sequence && m_eval.m_pSequence != nullptr) fn(m_eval.m_pSequence, ctx);
    }
    if (m_pNext != nullptr) fn(m_pNext, ctx);
    if (m_pParent != nullptr) fn(m_pParent, ctx);
    if (m_pSubtree != nullptr) fn(m_pSubtree, ctx);
}

namespace {

// The last track of a track's link chain (the track itself without links).
CSequenceBaseTrack* LastLinked(CSequenceBaseTrack* t) {
    // Without tags there is no link to follow, which spares the common case the vector.
    if (!t->m_pTags) return t;
    std::vector<const CSequenceBaseTrack*> seen{t};
    while (CSequenceBaseTrack* next = t->getLinkedTrack()) {
        // Links may form a loop. The walk stops at the last track not seen before: A to B to C to
        // A yields C.
        if (std::find(seen.begin(), seen.end(), next) != seen.end()) break;
        seen.push_back(next);
        t = next;
    }
    return t;
}

bool IsParameterClass(int32_t type) { return type == eSTT_Real || type == eSTT_Color || type == eSTT_AudioEffect; }

// One channel of s (through its links) into *out; false leaves it.
bool Lookup(CSequenceBaseTrack* s, int channel, float head, float length, void* out) {
    CSequenceBaseTrack* t = LastLinked(s);
    // The class is tested on the track at the end of the links, because that is the one being
    // cast. A real track linked to a bool track therefore finds nothing.
    if (!IsParameterClass(t->m_type)) return false;
    return static_cast<CSequenceParameterTrack*>(t)->getValue(channel, head, length, out);
}

// Red sits in the lowest byte and alpha in the highest: 0x800000FF unpacks to red 1, green 0, blue
// 0 and alpha about 0.502.
void Unpack(uint32_t colour, float* out) {
    out[0] = float(double(colour & 0xFF) / 255.0);
    out[1] = float(double((colour >> 8) & 0xFF) / 255.0);
    out[2] = float(double((colour >> 16) & 0xFF) / 255.0);
    out[3] = float(double(colour >> 24) / 255.0);
}

void LookupColour(CSequenceBaseTrack* s, float head, float length, uint32_t& colour, float& alpha) {
    Lookup(s, 0, head, length, &colour);
    // Alpha is taken from the colour even when the lookup found nothing, so the two fields agree
    // after the call.
    alpha = float(colour >> 24) / 255.0f;
}

// Every parameter of a bus or effect looked up from its channel and sent;
// one whose lookup finds nothing is sent back unchanged.
template <class Target>
void SendParams(CSequenceBaseTrack* s, float head, float length, const std::vector<double>& current, Target* target) {
    // Lookup writes floats, hence the conversion from double. The copy also keeps the loop count
    // and the fallback values steady while SetParam changes the target.
    std::vector<float> values(current.begin(), current.end());
    for (size_t i = 0; i < values.size(); ++i) {
        Lookup(s, int(i), head, length, &values[i]);
        target->SetParam(int(i), double(values[i]));
    }
}

}  // namespace

void EvaluateTrack(CSequenceBaseTrack* track, float head, float length, TrackEval& e, uint32_t inheritMask) {
    // The origin is reset to zero on the next line, so a held origin would be skipped and stay at
    // zero. Leaving its bit out makes it be sampled each time.
    const uint64_t allowed = uint64_t(inheritMask) & ~ParamBit(eT_Origin);
    e.m_xorigin = e.m_yorigin = 0;
    e.m_paramsSet = 0;
    e.m_flags = 0;
    // Only holds from the last evaluation that the caller still allows survive. An inheritMask of
    // 0 drops them all, and evaluate-once sub-tracks are sampled afresh.
    uint64_t held = (e.m_heldMask & 0xFFFFFFFFull) & allowed;
    e.m_heldMask = held;
    FontEffectParams& fx = e.m_fontEffects;
    for (CSequenceBaseTrack* s = track->m_tracks.first; s != nullptr; s = s->m_pNext) {
        const int32_t type = s->m_type;
        if (!IsParameterClass(type) && type != eSTT_Bool && type != eSTT_String) continue;
        if (!s->enabled()) continue;
        const int k = s->m_builtinName;
        const uint64_t bit = ParamBit(k);
        if (s->m_evaluateOnce) {
            // The value written when the hold began is still in e, so skipping the sub-track is
            // enough to keep it.
            if (held & bit) continue;
            // No hold starts when an earlier sub-track of the same kind has already set the
            // parameter in this pass, since this one will not be applied either.
            if (!(e.m_paramsSet & bit)) held |= bit;
        } else {
            // An ordinary sub-track ends the hold of its kind, so an evaluate-once one after it in
            // the list is not skipped on account of an old hold.
            held &= ~bit;
        }
        // Bool and string tracks have no value lookup: they take part in the
        // holds above, but nothing of theirs is applied, whatever their kind.
        if (!IsParameterClass(type)) continue;
        // An evaluate-once sub-track never overrides a value set earlier in this pass, whereas an
        // ordinary one does: the last in the list wins.
        if (s->m_evaluateOnce && (e.m_paramsSet & bit)) continue;
        const bool real = type == eSTT_Real, colour = type == eSTT_Color;
        bool applied = true;
        switch (k) {
        case eT_Gain:
            // The comma expression discards the lookup's result. The parameter counts as set even
            // when the channel gave no value and m_gain kept its old one; the cases below of the
            // same form behave alike.
            applied = real && (Lookup(s, 0, head, length, &e.m_gain), true);
            break;
        case eT_Pitch:
            applied = real && (Lookup(s, 0, head, length, &e.m_pitch), true);
            break;
        case eT_Falloff:
            if ((applied = real)) {
                Lookup(s, 0, head, length, &e.m_falloffRef);
                Lookup(s, 1, head, length, &e.m_falloffMax);
                Lookup(s, 2, head, length, &e.m_falloffFactor);
            }
            break;
        case eT_Rotation:
            Lookup(s, 0, head, length, &e.m_rotation);
            break;
        case eT_BlendAdd:
        case eT_BlendMultiply: {
            // Blending starts from its neutral colour and not from the previous value: without a
            // channel value, add falls back to all zeros and multiply to all ones.
            uint32_t c = k == eT_BlendAdd ? 0u : 0xFFFFFFFFu;
            Lookup(s, 0, head, length, &c);
            Unpack(c, k == eT_BlendAdd ? e.m_colorAdd : e.m_colorMultiply);
            break;
        }
        case eT_Position:
            Lookup(s, 0, head, length, &e.m_posx);
            Lookup(s, 1, head, length, &e.m_posy);
            break;
        case eT_Scale:
            Lookup(s, 0, head, length, &e.m_scalex);
            Lookup(s, 1, head, length, &e.m_scaley);
            break;
        case eT_Origin:
            Lookup(s, 0, head, length, &e.m_xorigin);
            Lookup(s, 1, head, length, &e.m_yorigin);
            break;
        case eT_ImageSpeed:
            if ((applied = real)) {
                Lookup(s, 0, head, length, &e.m_imageSpeed);
                e.m_flags |= eEV_ImageSpeed;
                // Stays -1 unless the track is a graphic or instance track with a keyframe under
                // the head.
                e.m_animDistance = -1;
                if (track->m_type == eSTT_Graphic || track->m_type == eSTT_Instance) {
                    if (IKeyframeStore* store = track->getKeyframes()) {
                        // The keyframe comes from the track itself, not from the speed sub-track:
                        // the distance is measured from the start of the key that is showing, with
                        // the speed channel supplying the rate.
                        const int i = store->GetKeyframeIndexAtFrame(head, length);
                        if (i >= 0)
                            static_cast<CSequenceParameterTrack*>(s)->calculateAnimDistance(
                                0, store->KeyframeAt(i)->m_key, head, length, &e.m_animDistance);
                    }
                }
            }
            break;
        case eT_ImageIndex:
            if ((applied = real)) {
                Lookup(s, 0, head, length, &e.m_imageIndex);
                e.m_flags |= eEV_ImageIndex;
            }
            break;
        case eT_FrameSize:
            if ((applied = real)) {
                Lookup(s, 0, head, length, &e.m_frameSizeX);
                Lookup(s, 1, head, length, &e.m_frameSizeY);
            }
            break;
        case eT_CharacterSpacing:
            applied = real && (Lookup(s, 0, head, length, &e.m_characterSpacing), true);
            break;
        case eT_LineSpacing:
            applied = real && (Lookup(s, 0, head, length, &e.m_lineSpacing), true);
            break;
        case eT_ParagraphSpacing:
            applied = real && (Lookup(s, 0, head, length, &e.m_paragraphSpacing), true);
            break;
        case eT_TextEffect_Thickness:
            applied = real && (Lookup(s, 0, head, length, &fx.thickness), true);
            break;
        case eT_TextEffect_CoreColour:
            if ((applied = colour)) LookupColour(s, head, length, fx.coreColour, fx.coreAlpha);
            break;
        case eT_TextEffect_GlowStart:
            applied = real && (Lookup(s, 0, head, length, &fx.glowStart), true);
            break;
        case eT_TextEffect_GlowEnd:
            applied = real && (Lookup(s, 0, head, length, &fx.glowEnd), true);
            break;
        case eT_TextEffect_GlowColour:
            if ((applied = colour)) LookupColour(s, head, length, fx.glowColour, fx.glowAlpha);
            break;
        case eT_TextEffect_OutlineDist:
            applied = real && (Lookup(s, 0, head, length, &fx.outlineDistance), true);
            break;
        case eT_TextEffect_OutlineColour:
            if ((applied = colour)) LookupColour(s, head, length, fx.outlineColour, fx.outlineAlpha);
            break;
        case eT_TextEffect_ShadowSoftness:
            applied = real && (Lookup(s, 0, head, length, &fx.dropShadowSoftness), true);
            break;
        case eT_TextEffect_ShadowOffset:
            if ((applied = real)) {
                Lookup(s, 0, head, length, &fx.dropShadowOffsetX);
                Lookup(s, 1, head, length, &fx.dropShadowOffsetY);
            }
            break;
        case eT_TextEffect_ShadowColour:
            if ((applied = colour)) LookupColour(s, head, length, fx.dropShadowColour, fx.dropShadowAlpha);
            break;
        case eT_AudioEffect_Bus: {
            // The parent must be the audio track whose list holds this one;
            // under another parent, or when audio makes no bus, the
            // sub-track is skipped.
            CSequenceBaseClass* parent = s->m_pParent;
            if (parent == nullptr || parent->m_kind != OBJECT_KIND_SEQUENCE_TRACK) {
                VXError("Error: eT_AudioEffect_Bus sequence track has NULL parent");
                break;
            }
            if (static_cast<CSequenceBaseTrack*>(parent)->m_type != eSTT_Audio) break;
            AudioBusStruct* bus = static_cast<CSequenceAudioTrack*>(parent)->InstantiateBus();
            if (bus != nullptr) SendParams(s, head, length, bus->GetParams(), bus);
            break;
        }
        // The mask test after the switch treats the kinds from eT_AudioEffect_Bitcrusher to
        // eT_AudioEffect_Tremolo as one range, so a new effect kind has to lie between them as
        // well as be listed here.
        case eT_AudioEffect_Bitcrusher:
        case eT_AudioEffect_Compressor:
        case eT_AudioEffect_Delay:
        case eT_AudioEffect_Gain:
        case eT_AudioEffect_HiShelf:
        case eT_AudioEffect_HPF2:
        case eT_AudioEffect_LoShelf:
        case eT_AudioEffect_LPF2:
        case eT_AudioEffect_PeakEQ:
        case eT_AudioEffect_Reverb1:
        case eT_AudioEffect_Tremolo: {
            // Only an effect sub-track of an audio track has an effect.
            if (type != eSTT_AudioEffect || track->m_type != eSTT_Audio) break;
            auto* fxTrack = static_cast<CSequenceAudioEffectTrack*>(s);
            // The effect is made on the first evaluation that reaches the sub-track, then reused,
            // so it is pushed to the audio track once.
            if (fxTrack->m_pEffect == nullptr) {
                AudioEffectStruct* made =
                    Audio_EffectStructCreate(AudioEffectTypeFromTrackName(eBuiltinTrack(k)), nullptr);
                // m_pEffect stays null here, so the next evaluation tries again.
                if (made == nullptr) break;
                fxTrack->m_pEffect = made;
                SeqStore(fxTrack, made);
                static_cast<CSequenceAudioTrack*>(track)->PushEffectStruct(made);
            }
            AudioEffectStruct* fxs = fxTrack->m_pEffect;
            SendParams(s, head, length, fxs->GetParams(), fxs);
            break;
        }
        default:
            // An unknown kind leaves its parameter bit clear, though its hold was handled above.
            applied = false;
            break;
        }
        // Bus and effect kinds never mark the mask.
        if (applied && k != eT_AudioEffect_Bus && !(k >= eT_AudioEffect_Bitcrusher && k <= eT_AudioEffect_Tremolo))
            e.m_paramsSet |= bit;
    }
    // Holds of kinds above 31 and of the origin counted only within this pass. They are cut here,
    // so such evaluate-once sub-tracks are sampled in each evaluation.
    e.m_heldMask = uint64_t(uint32_t(held & allowed));
}

// Returns a fractional image index, or -1 when there is no frame to show.
float CSequenceSpriteFramesTrack::getValue(float head) {
    IKeyframeStore* s = getKeyframes();
    if (s == nullptr || s->m_keyType != eKT_SpriteFrames) return -1;
    auto* store = static_cast<CKeyFrameStore<CSpriteFramesTrackKey>*>(s);
    const int i = store->GetKeyframeIndexAtFrame(head, NAN);
    if (i < 0) return -1;
    const Keyframe<CSpriteFramesTrackKey>* k = store->m_keyframes[size_t(i)];
    const Keyframe<CSpriteFramesTrackKey>* n =
        size_t(i) + 1 < store->m_keyframes.size() ? store->m_keyframes[size_t(i) + 1] : nullptr;
    const CSpriteFramesTrackKey* kd = k->FirstKey();
    const CSpriteFramesTrackKey* nd = n != nullptr ? n->FirstKey() : nullptr;
    // Between two keys the index runs evenly to the next key's start, whatever the key's own
    // length. With image 2 at frame 10 and image 6 at frame 20, head 15 gives 2 + 4 * 5 / 10 = 4.
    if (kd != nullptr && nd != nullptr)
        return float(kd->m_imageIndex) +
               float(nd->m_imageIndex - kd->m_imageIndex) * (head - k->m_key) / (n->m_key - k->m_key);
    if (kd != nullptr) {
        float end = k->m_key + k->m_length;
        // A last key of zero length is treated as one frame long, which avoids dividing by zero.
        if (end == k->m_key) end += 1;
        // The last key advances by one image over its length: image 3 at frame 10 with length 5
        // gives 3.4 at head 12.
        return float(kd->m_imageIndex) + (head - k->m_key) / (end - k->m_key);
    }
    if (nd != nullptr) return float(nd->m_imageIndex);
    return -1;
}

}  // namespace sequences
