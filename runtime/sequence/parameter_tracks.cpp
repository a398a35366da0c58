// Parameter tracks: their point lists, the value lookups and the integral
// (see CSequenceParameterTrack in sequence.h).
#include <algorithm>
#include <cmath>

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/core/console.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/sequence.h"

namespace sequences {

namespace {

// The track's keys as the build reads them: the value of a constant key for
// a channel, and its curve reference.
struct SRealKeys {
    using Key = CRealTrackKey;
    // The channel is ignored, so one constant key gives the same value on whichever channel Build
    // asks for.
    static float Value(const Key* k, int) { return k->m_value; }
    static constexpr bool kAnyFirst = false;  // a missing channel borrows only a curve key
    static constexpr float kHoldEnd = 0;      // the hold point's offset from the next frame
    static constexpr float kScale = 1;
};
// Build names its key type and value reader through T, so hiding Key and Value here is enough to
// swap them; the constants come from SRealKeys unchanged.
struct SAudioEffectKeys : SRealKeys {
    using Key = CAudioEffectTrackKey;
    static float Value(const Key* k, int) { return k->m_value; }
};
struct SColourKeys {
    using Key = CColorTrackKey;
    static float Value(const Key* k, int channel) {
        // Channel 0 is alpha, then red, green and blue from the low byte up. getValue packs its
        // components in the same order, so both must change together. For 0x80FF0040, channel 0
        // reads 0x80 (about 0.502) and channel 1 reads 0x40 (about 0.251).
        static constexpr int kShift[4] = {24, 0, 8, 16};
        if (channel < 0 || channel > 3) return 0;
        return float((k->m_colour >> kShift[channel]) & 0xFFu) / 255.0f;
    }
    // One packed colour holds all four components, so a keyframe's first key can stand in for a
    // missing channel even when it is a constant.
    static constexpr bool kAnyFirst = true;
    // The colour is held until one frame before the next key, which leaves that last frame for the
    // blend when the track interpolates.
    static constexpr float kHoldEnd = 1;
    // Curve values are scaled by about 1/255 to meet the 0 to 1 range that Value returns for
    // constant keys.
    static constexpr float kScale = 0.003921569f;
};

bool IsCurveKey(const CCurveKeyBase* k) { return k->m_curveIndex != -1 || k->m_pEmbeddedCurve != nullptr; }

// The result can be null, for example when the embedded flag is set without a curve; Build reports
// that and skips the key.
CAnimCurve* CurveOf(const CCurveKeyBase* k) {
    return k->m_embeddedCurve ? k->m_pEmbeddedCurve : g_AnimCurveManager.GetCurveFromID(k->m_curveIndex);
}

template <class T>
void Build(CSequenceParameterTrack* track, CKeyFrameStore<typename T::Key>* store, int c, float length) {
    using Key = typename T::Key;
    // One frame past the length, so that a stretched last key still covers a head standing at the
    // very end.
    const float endFrame = length + 1;
    // The keyframes are this track's own, counted as the linked track's
    // list counts them, but never past the own list's end.
    const int count = std::min(track->getKeyframeCount(), store->getKeyframeCount());
    for (int i = 0; i < count; ++i) {
        const Keyframe<Key>* k = store->m_keyframes[size_t(i)];
        const bool last = i + 1 >= count;
        const float nextFrame = last ? 0 : store->m_keyframes[size_t(i) + 1]->m_key;
        const Key* d = nullptr;
        if (auto found = k->m_channels.find(c); found != k->m_channels.end()) d = found->second;
        // A keyframe without a key for this channel borrows its first key, if the key type allows
        // it; otherwise the keyframe adds no points and its neighbours bridge the gap.
        if (d == nullptr) {
            const Key* first = k->FirstKey();
            if (first == nullptr || (!T::kAnyFirst && !IsCurveKey(first))) continue;
            d = first;
        }
        if (!IsCurveKey(d)) {
            const float v = T::Value(d, c);
            // A constant key becomes a point at its own frame and, if it lasts longer than one
            // frame, a second one that holds the value. With a key at 10 stretched to a next key
            // at 20, a real track gets points at 10 and 20, a colour track at 10 and 19.
            track->AddPoint(c, k->m_key, v);
            if (!k->m_stretch) {
                if (k->m_length > 1) track->AddPoint(c, k->m_key + k->m_length - T::kHoldEnd, v);
            } else if (!last) {
                if (k->m_key + 1 < nextFrame) track->AddPoint(c, nextFrame - T::kHoldEnd, v);
            } else if (endFrame - k->m_key > 1) {
                track->AddPoint(c, endFrame, v);
            }
            continue;
        }
        // The number of whole frames the curve is spread over. A stretched key whose successor
        // does not lie later keeps its own length here.
        float n = std::trunc(k->m_length);
        if (k->m_stretch && last) {
            if (endFrame <= 0) continue;
            n = std::trunc(endFrame - k->m_key);
        } else if (k->m_stretch && k->m_key < nextFrame) {
            n = std::trunc(nextFrame - k->m_key);
        }
        CAnimCurve* curve = CurveOf(d);
        if (curve == nullptr) {
            dbg_csol->Output("Could not find anim curve.\n");
            continue;
        }
        // A curve with fewer channels than the track lends its last channel to the rest; a curve
        // with no channels gives -1 and adds nothing.
        const int cc = std::min(c, int(curve->m_channels.size()) - 1);
        if (cc >= 0) curve->Evaluate(track, cc, c, k->m_key, n, T::kScale);
    }
}

// The last point whose frame is not above head (0 when head lies before
// the first).
int Bisect(const SCurvePair* p, int n, float head) {
    // The points must lie in ascending frame order. For frames 0, 10, 20 and head 12, lo moves to
    // 1, hi to 2, and mid falls back to 1, which ends the search. Where two points share a frame
    // the later one is found, so a step takes its new value on that frame.
    int lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (p[mid].x > head)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    return lo;
}

}  // namespace

// Appends one curve channel to a track channel, stretching x by length and moving it to start: a
// point at x 0.5 with length 20 and start 10 lands on frame 20. An unusable channel adds nothing.
void CAnimCurve::Evaluate(CSequenceParameterTrack* track, int curveChannel, int trackChannel, float start, float length,
                          float scale) {
    if (curveChannel < 0 || size_t(curveChannel) >= m_channels.size()) return;
    CAnimCurveChannel* channel = m_channels[size_t(curveChannel)];
    if (channel == nullptr) return;
    int count = 0;
    const SCurvePair* p = channel->GetCachedPoints(count);
    for (int i = 0; i < count; ++i) track->AddPoint(trackChannel, p[i].x * length + start, p[i].value * scale);
}

// The channel's slot must exist already; UpdateCachedPoints makes it before Build runs. The count
// is kept equal to the vector's size because Freshen and calculateAnimDistance test the count.
void CSequenceParameterTrack::AddPoint(int channel, float frame, float value) {
    SChannelPoints& ch = m_channelPoints[size_t(channel)];
    ch.points.push_back({frame, value});
    ch.count = int32_t(ch.points.size());
}

// Rebuilds one channel from nothing. The points are cleared before the early returns, so a track
// without a store, or of a type not handled below, ends up with an empty channel and not with
// stale points.
void CSequenceParameterTrack::UpdateCachedPoints(int c, float length) {
    if (c < 0) return;
    if (size_t(c) >= m_channelPoints.size()) m_channelPoints.resize(size_t(c) + 1);
    m_channelPoints[size_t(c)].points.clear();
    m_channelPoints[size_t(c)].count = 0;
    IKeyframeStore* store = getKeyframeStore();
    if (store == nullptr) return;
    // The casts rest on m_type agreeing with the key type of the store; nothing here checks it.
    switch (m_type) {
    case eSTT_Real:
        return Build<SRealKeys>(this, static_cast<CKeyFrameStore<CRealTrackKey>*>(store), c, length);
    case eSTT_AudioEffect:
        return Build<SAudioEffectKeys>(this, static_cast<CKeyFrameStore<CAudioEffectTrackKey>*>(store), c, length);
    case eSTT_Color:
        return Build<SColourKeys>(this, static_cast<CKeyFrameStore<CColorTrackKey>*>(store), c, length);
    default:
        return;
    }
}

bool CSequenceParameterTrack::AreKeyframesDirty(int32_t since) {
    IKeyframeStore* store = getKeyframeStore();
    return store != nullptr && store->IsDirty(since);
}

// The -1 without a store can't lower m_changeIndex, since Freshen takes the larger of the two.
int32_t CSequenceParameterTrack::GetKeyframeChangeIndex() const {
    const IKeyframeStore* store = getKeyframeStore();
    return store != nullptr ? store->m_changeIndex : -1;
}

void CSequenceParameterTrack::Freshen(int c, float length) {
    const int built = int(m_channelPoints.size());
    // A channel that has points is rebuilt just when its keyframes changed, and that question is
    // skipped while the global change index stands still. A channel without points is built again
    // on each call.
    if (c < built && m_channelPoints[size_t(c)].count > 0) {
        if (m_lastCheckIndex >= g_CurrSeqObjChangeIndex) return;
        const bool dirty = AreKeyframesDirty(m_changeIndex);
        m_lastCheckIndex = g_CurrSeqObjChangeIndex;
        if (!dirty) return;
    }
    // All channels share one m_changeIndex, so those already in use are rebuilt together;
    // refreshing c alone would make the others look current. Channels with a count of -1 are left
    // out unless they are the one asked for.
    const int slots = std::max(built, c + 1);
    for (int i = 0; i < slots; ++i)
        if (i == c || i >= built || m_channelPoints[size_t(i)].count != -1) UpdateCachedPoints(i, length);
    m_changeIndex = std::max(m_changeIndex, GetKeyframeChangeIndex());
}

bool CSequenceParameterTrack::getCachedChannelVal(int c, float head, float length, float* out) {
    if (out == nullptr || c < 0) return false;
    // This also guarantees that slot c exists, which the indexing below needs.
    Freshen(c, length);
    const std::vector<SCurvePair>& points = m_channelPoints[size_t(c)].points;
    const int n = int(points.size());
    if (n == 0) return false;
    const SCurvePair* p = points.data();
    float value;
    if (m_type == eSTT_AudioEffect) {
        // Before the first point the parameter's default: the owner audio
        // track's bus for a bus sub-track, else the track's effect (0, not
        // integral, without one).
        const AudioParamDescriptor* desc = nullptr;
        int count = 0;
        if (m_builtinName == eT_AudioEffect_Bus) {
            desc = AudioBusStruct::GetParamDescriptors();
            count = AudioBusStruct::kNumParams;
        } else if (AudioEffectStruct* fx = static_cast<CSequenceAudioEffectTrack*>(this)->m_pEffect) {
            desc = fx->GetParamDescriptors();
            count = fx->NumParams();
        }
        const bool integral = desc != nullptr && c < count && (desc[c].integer & 1) != 0;
        const float deflt = desc != nullptr && c < count ? float(desc[c].defaultValue) : 0.0f;
        const int lo = Bisect(p, n, head);
        const bool before = head < p[0].x;
        if (head > p[n - 1].x) {
            value = p[n - 1].value;
        } else if (lo + 1 < n && m_interpolation == 1) {
            // Before the first point the value runs from the default at frame 0. With default 0.5
            // and a first point of 1 at frame 10, head 5 gives 0.75.
            const SCurvePair p0 = before ? SCurvePair{0, deflt} : p[lo];
            const SCurvePair p1 = before ? p[0] : p[lo + 1];
            const float d = p1.x - p0.x;
            // Channel 0 steps from point to point even on an interpolated track, and a segment
            // without width would divide by zero.
            if (c == 0 || d <= 0) {
                value = p0.value;
            } else {
                const float t = (head - p0.x) / d;
                value = t * p1.value + (1 - t) * p0.value;
                if (integral) value = std::floor(value);
            }
        } else {
            value = before ? deflt : p[lo].value;
        }
    } else if (head < p[0].x) {
        value = p[0].value;
    } else if (head > p[n - 1].x) {
        value = p[n - 1].value;
    } else {
        const int lo = Bisect(p, n, head);
        // The last point has no successor to blend with, so it is held.
        if (lo == n - 1 || m_interpolation == 0) {
            value = p[lo].value;
        } else {
            const float d = p[lo + 1].x - p[lo].x;
            const float t = d > 0 ? (head - p[lo].x) / d : 0;
            value = (1 - t) * p[lo].value + t * p[lo + 1].value;
        }
    }
    *out = value;
    return true;
}

// The type of out depends on the track: a packed uint32_t for colour, a float otherwise. When
// false is returned, out has not been written.
bool CSequenceParameterTrack::getValue(int channel, float head, float length, void* out) {
    const IKeyframeStore* store = getKeyframeStore();
    if (!enabled() || store == nullptr || store->getKeyframeCount() == 0) return false;
    if (m_type != eSTT_Color) return getCachedChannelVal(channel, head, length, static_cast<float*>(out));
    float component[4] = {1, 1, 1, 1};  // alpha, red, green, blue
    for (int i = 0; i < 4; ++i)
        if (!getCachedChannelVal(i, head, length, &component[i])) return false;
    uint32_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // The fraction is cut, not rounded: 0.5 gives 127. Values above 1 end at 255.
        uint32_t b = uint32_t(int32_t(component[i] * 255));
        if (b >= 255) b = 255;
        bytes[i] = b;
    }
    *static_cast<uint32_t*>(out) = bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
    return true;
}

// Integrates the track's value from one frame to another, with a negative total raised to 0. It
// reads the cached points without refreshing them, so it returns false until a value lookup has
// built the channel.
bool CSequenceParameterTrack::calculateAnimDistance(int c, float from, float to, float, float* out) {
    const IKeyframeStore* store = getKeyframeStore();
    if (out == nullptr || !enabled() || store == nullptr || store->getKeyframeCount() == 0 || c < 0 ||
        size_t(c) >= m_channelPoints.size() || m_channelPoints[size_t(c)].count <= 0)
        return false;
    const std::vector<SCurvePair>& p = m_channelPoints[size_t(c)].points;
    if (to - from <= 0) {
        *out = 0;
        return true;
    }
    if (p.size() == 1) {
        *out = (to - from) * p[0].value;
        return true;
    }
    float g = 0;
    // The stretch before the first point counts with that point's value.
    if (const float span = std::min(p[0].x, to) - from; span > 0) g = span * p[0].value;
    size_t r = 0;
    for (size_t j = 1; j < p.size(); ++j) {
        const float f = p[r].x;
        if (f >= to) break;
        if (from < p[j].x) {
            // Measured from the segment's start; the part that lies before from is taken off
            // below. A positive l also proves the two points have different frames, so the slope's
            // division is sound.
            float l = std::min(p[j].x, to) - f;
            if (l > 0) {
                if (m_interpolation == 1) {
                    const float slope = (p[j].value - p[r].value) / (p[j].x - f);
                    const float diff = from - f;
                    l -= std::max(diff, 0.0f);
                    const float startValue = diff > 0 ? p[r].value + slope * diff : p[r].value;
                    // The area under a straight line. For points (0, 0) and (10, 10) from 2 to 4:
                    // l is 2, the start value 2 and the slope 1, so 4 + 2 = 6 is added.
                    g += startValue * l + slope * 0.5f * l * l;
                } else {
                    g += (l - std::max(from - f, 0.0f)) * p[r].value;
                }
            }
        }
        r = j;
    }
    if (to - p[r].x > 0) g += (to - p[r].x) * p[r].value;
    *out = std::max(g, 0.0f);
    return true;
}

}  // namespace sequences
