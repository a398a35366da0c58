#pragma once
// What the sequence and curve chunk targets share: the chunks of an input
// image handed to their readers as the loader hands them, and the checks
// and queries run over whatever they built.
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/sequence/sequence_load.h"
#include "tests/fuzz/fuzz_support.h"

namespace kvfuzz {

// Calls read(payload, length) for each chunk of the image tagged `tag`;
// the walk stops at a header that does not fit.
template <class F>
void EachChunk(const std::vector<uint8_t>& image, const char* tag, F read) {
    for (uint64_t at = 8; at + 8 <= image.size();) {
        uint32_t length;
        std::memcpy(&length, &image[at + 4], 4);
        if (at + 8 + length > image.size()) return;
        if (std::memcmp(&image[at], tag, 4) == 0 && length != 0) read(uint32_t(at + 8), length);
        at += 8 + length;
        at = (at + 3) & ~uint64_t(3);
    }
}

// Evaluates every channel of the curve at a few places, unless its
// sampling would make more than a bounded number of cached points (the
// data file's iteration counts are taken as they are).
inline void EvaluateCurve(sequences::CAnimCurve* curve) {
    KV_FUZZ_CHECK(curve != nullptr);
    for (sequences::CAnimCurveChannel* c : curve->m_channels) {
        KV_FUZZ_CHECK(c != nullptr);
        const double samples = double(std::max(c->m_iterations, 1)) * 2 * double(c->m_points.size() + 1);
        if (samples > 20000) continue;
        for (float x : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) (void)c->Evaluate(x);
        int count = 0;
        c->GetCachedPoints(count);
        KV_FUZZ_CHECK(count >= 0);
    }
}

inline void CheckTrack(sequences::CSequenceBaseTrack* t, int depth) {
    using namespace sequences;
    KV_FUZZ_CHECK(depth <= kMaxTrackDepth + 1);
    const int32_t type = t->m_type;
    KV_FUZZ_CHECK(type >= 1 && type <= 19 && type != 12 && type != 15 && type != 16);
    (void)t->getKeyframes();  // ends on any link chain
    (void)t->getKeyframeCount();
    if (IKeyframeStore* s = t->getKeyframeStore()) {
        KV_FUZZ_CHECK(s->m_keyType == t->m_type);
        for (int i = 1; i < s->getKeyframeCount(); ++i)
            KV_FUZZ_CHECK(!(s->KeyframeAt(i)->m_key < s->KeyframeAt(i - 1)->m_key));
        int first[2], last[2];
        s->GetKeyframeIndexRanges(1, 1, 60, 50, 10, 1, first, last, true, true);
        for (int k = 0; k < 2; ++k) KV_FUZZ_CHECK(first[k] >= -1 && first[k] < std::max(1, s->getKeyframeCount()));
        KV_FUZZ_CHECK(s->GetKeyframeIndexAtFrame(5, 60) < s->getKeyframeCount());
    }
    for (CAnimCurve* c : t->m_curves) EvaluateCurve(c);
    for (CSequenceBaseTrack* sub = t->m_tracks.first; sub; sub = sub->m_pNext) {
        KV_FUZZ_CHECK(sub->m_pParent == t);
        CheckTrack(sub, depth + 1);
    }
}

inline void CheckSequence(sequences::CSequence* s) {
    for (sequences::CSequenceBaseTrack* t = s->m_tracks.first; t; t = t->m_pNext) {
        KV_FUZZ_CHECK(t->m_pParent == s);
        CheckTrack(t, 0);
    }
    (void)s->GetObjectIDs();  // ends on any nesting
}

}  // namespace kvfuzz
