/*
 * Constructs keys, keyframes and stores, reports the curves and sequences a key refers to, and
 * searches a store's keyframes by frame. The factories turn a key type into an object through one
 * shared switch. For playback, KeyframeIndexRanges splits a step of the head into at most two
 * runs, according to the loop mode, and KeyframeIndexRange turns each run into indices by
 * bisection. KeyframeIndexAtFrame answers the separate question of which keyframe covers a frame.
 * The searches expect keyframes in ascending frame order.
 */
#include "runtime/sequence/keyframes.h"

#include <cfloat>

#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_object_properties.h"

namespace sequences {

// m_keyType is set in the initializer list, before SetupObject, because the prototype is chosen by
// it.
CTrackKeyBase::CTrackKeyBase(int32_t keyType, const char* className) : m_keyType(keyType) {
    m_kind = OBJECT_KIND_TRACK_KEY;
    m_pClass = className;
    SetupObject();
}

void CTrackKeyBase::SetupObject() { AttachKeyDataPrototype(this); }

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(kType, "SequenceKeyframeData") { Add("event", -1.0, 0); }

// The index is resolved at each call, so a key whose sequence no longer exists reports no child.
void CSequenceTrackKey::ForEachChild(ChildFn fn, void* ctx) {
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequenceIndex)) fn(s, ctx);
}

// Reports the pooled and the embedded curve independently, without consulting m_embeddedCurve.
void CCurveKeyBase::ForEachChild(ChildFn fn, void* ctx) {
    if (CAnimCurve* c = PooledCurve()) fn(c, ctx);
    if (m_pEmbeddedCurve != nullptr) fn(m_pEmbeddedCurve, ctx);
}

CKeyframeBase::CKeyframeBase(int32_t keyType) : m_keyType(keyType) {
    m_kind = OBJECT_KIND_KEYFRAME;
    JS_SequenceKeyframeObjectConstructor(this);
}

namespace {
// One switch serves both factories, so keys and keyframes cover the same types. Each New returns a
// common base pointer, which lets the graphic case stand for the return type.
template <template <class> class Make>
auto OfKeyType(int32_t type) -> decltype(Make<CGraphicTrackKey>::New()) {
    switch (type) {
    case eKT_Graphic:
        return Make<CGraphicTrackKey>::New();
    case eKT_Audio:
        return Make<CAudioTrackKey>::New();
    case eKT_Real:
        return Make<CRealTrackKey>::New();
    case eKT_Color:
        return Make<CColorTrackKey>::New();
    case eKT_Bool:
        return Make<CBoolTrackKey>::New();
    case eKT_String:
        return Make<CStringTrackKey>::New();
    case eKT_Sequence:
        return Make<CSequenceTrackKey>::New();
    case eKT_SpriteFrames:
        return Make<CSpriteFramesTrackKey>::New();
    case eKT_Instance:
        return Make<CInstanceTrackKey>::New();
    case eKT_Message:
        return Make<CMessageEventKey>::New();
    case eKT_Moment:
        return Make<CMomentEventKey>::New();
    case eKT_Text:
        return Make<CTextTrackKey>::New();
    case eKT_Particle:
        return Make<CParticleTrackKey>::New();
    default:
        return nullptr;
    }
}
template <class K>
struct MakeKey {
    static CTrackKeyBase* New() { return new K(); }
};
template <class K>
struct MakeKeyframe {
    static CKeyframeBase* New() { return new Keyframe<K>(); }
};
}  // namespace

CTrackKeyBase* NewKeyOfType(int32_t type) { return OfKeyType<MakeKey>(type); }
CKeyframeBase* NewKeyframeOfType(int32_t type) { return OfKeyType<MakeKeyframe>(type); }

IKeyframeStore::IKeyframeStore(int32_t keyType) : m_keyType(keyType) {
    m_kind = OBJECT_KIND_KEYFRAME_STORE;
    SetupKeyframeStore(this);
}

namespace {

float FrameOf(SKeyframeSpan s, int i) { return s.keyframes[i]->m_key; }

// The largest index whose frame is at most x (strict: below x); 0 when none.
int Bisect(SKeyframeSpan s, float x, bool strict) {
    // Entries before lo qualify and those from hi on do not. For frames 0, 10, 20, 30 and x = 20
    // the result is 2, or 1 when strict. A result of 0 may also mean that nothing qualifies, so
    // callers must check entry 0.
    int lo = 0, hi = s.count, probe = s.count / 2;
    if (s.count > 1) {
        while (probe != lo) {
            const float f = FrameOf(s, probe);
            if (strict ? f >= x : f > x)
                hi = probe;
            else
                lo = probe;
            probe = (lo + hi) / 2;
        }
    }
    return lo;
}

}  // namespace

bool KeyframeIndexRange(SKeyframeSpan s, float from, float to, int& first, int& last, float direction,
                        bool inclusiveEnds, float limit) {
    if (s.count <= 0) return false;
    const float lo = std::min(from, to), hi = std::max(from, to);
    // The starting edge of a move is included and the far edge is not, so a keyframe at 10 is met
    // by the step 10 to 20 and not also by 0 to 10. inclusiveEnds admits the far edge at the limit
    // or at 0.
    const bool upperInclusive = direction <= 0 || (inclusiveEnds && hi == limit);
    const bool lowerInclusive = direction > 0 || (inclusiveEnds && lo == 0);
    const float first0 = FrameOf(s, 0);
    if (first0 > hi || (first0 == hi && !upperInclusive)) return false;
    int lower = Bisect(s, lo, false);
    const float end = s.keyframes[lower]->m_key + s.keyframes[lower]->m_length;
    // Skips a keyframe that ended before the run began. lower may then equal the count, which the
    // comparison with upper below rejects.
    if (end < lo || (end == lo && !lowerInclusive)) ++lower;
    const int upper = Bisect(s, hi, !upperInclusive);
    if (upper < lower) return false;
    // Indices come in play order: a backward run gives the higher index first.
    if (from > to) {
        first = upper;
        last = lower;
    } else {
        first = lower;
        last = upper;
    }
    return true;
}

bool KeyframeIndexRanges(SKeyframeSpan s, int loopMode, float frameSpan, float length, float previous, float head,
                         float direction, int* first, int* last, bool inclusiveEnds, bool wrapped) {
    first[0] = first[1] = last[0] = last[1] = -1;
    const float p = previous, h = head, dir = direction, L = length;
    bool any = false;
    auto run = [&](int k, float a, float b, float d, bool incl, float limit) {
        // The search stands left of ||, so the second run is still made when the first found
        // something.
        any = KeyframeIndexRange(s, a, b, first[k], last[k], d, incl, limit) || any;
    };
    switch (loopMode) {
    case 0:
        run(0, p, h, dir, inclusiveEnds, L);
        break;
    case 1:
        if (dir > 0) {
            if (p <= h && !wrapped) {
                run(0, p, h, dir, inclusiveEnds, L);
            } else {
                // A forward wrap with length 100, previous 95 and head 5 gives 95 to 100, then 0
                // to 5. The first run is skipped if the previous step already ended on, and
                // included, the end.
                if (!(inclusiveEnds && p == L)) run(0, p, L, dir, inclusiveEnds, L);
                run(1, 0, h, dir, inclusiveEnds, L);
            }
        } else {
            if (h <= p && !wrapped) {
                run(0, p, h, dir, inclusiveEnds, L);
            } else {
                if (!(inclusiveEnds && p == 0)) run(0, p, 0, dir, inclusiveEnds, L);
                run(1, L, h, dir, inclusiveEnds, L);
            }
        }
        break;
    case 2: {
        const float v = frameSpan > 0 ? 0.99f / frameSpan : 0.0f;
        if (dir > 0) {
            // After a bounce, head can lie ahead of previous with a small net move: from 1, three
            // frames via 0 end at 2. Hence moves shorter than v count as turns too.
            if (!(h < p || h - p < v || wrapped)) {
                run(0, p, h, dir, false, -1);
            } else {
                // The run up to the turn goes against the current direction, hence -dir.
                if (!(inclusiveEnds && p <= 0)) run(0, p, 0, -dir, false, -1);
                run(1, 0, h, dir, inclusiveEnds, L);
            }
        } else {
            if (!(p < h || p - h < v || wrapped)) {
                run(0, p, h, dir, false, -1);
            } else {
                if (!(inclusiveEnds && L <= p)) run(0, p, L, -dir, false, -1);
                run(1, L, h, dir, inclusiveEnds, L);
            }
        }
        break;
    }
    default:
        break;
    }
    return any;
}

int KeyframeIndexAtFrame(SKeyframeSpan s, float frame, float length) {
    if (s.count <= 0) return -1;
    auto endOf = [&](int i) {
        const CKeyframeBase* k = s.keyframes[i];
        if (!k->m_stretch) return k->m_key + k->m_length;
        // A stretched keyframe lasts until the next one starts, and the last one has no end.
        return i + 1 < s.count ? s.keyframes[i + 1]->m_key : FLT_MAX;
    };
    auto covers = [&](int i) { return frame >= s.keyframes[i]->m_key && frame < endOf(i); };
    int lo = 0, hi = s.count, probe = s.count / 2;
    if (s.count > 1) {
        while (probe != lo) {
            if (covers(probe)) return probe;
            if (frame < s.keyframes[probe]->m_key)
                hi = probe;
            else
                lo = probe;
            probe = (lo + hi) / 2;
        }
    }
    if (covers(lo)) return lo;
    // Coverage excludes the end frame, so the exact end of the sequence is granted to a last
    // keyframe that finishes there: 90 plus 10 covers frame 100 when length is 100.
    if (lo == s.count - 1 && frame == length && endOf(lo) == length) return lo;
    return -1;
}

}  // namespace sequences
