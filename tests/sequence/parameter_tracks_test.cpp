// Parameter tracks: the point lists built from constant and curve keys
// (held, stretched, colour hold ends, missing channels), the lookups with
// and without interpolation, the audio-effect lookup before the first
// point, colour packing, rebuilding on change, and the integral.
#include <gtest/gtest.h>

#include "runtime/core/console.h"
#include "runtime/sequence/sequence.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/python_oracle.h"

#include <cstring>
#include <random>
#include <sstream>

using namespace sequences;

namespace {

using Points = std::vector<std::pair<float, float>>;

// Fixture for the parameter track tests. Make builds a track from plain key descriptions, Curve
// makes the curve such a key can sample, and PointsOf and At read the result back through
// getCachedChannelVal, so the tests go through the lazy building of the point lists as well as the
// lookup.
class ParameterTracks : public SequenceWorld {
public:
    struct SKey {
        float frame, length;
        bool stretch;
        // A double holds a packed 32-bit colour exactly; a float keeps 24 significant bits and
        // would turn 0xFF0000FF into 0xFF000100.
        double value;
        int channel = 0;
        CAnimCurve* curve = nullptr;
    };
    // A track of `Track` with one keyframe per key (keys of one frame share it).
    template <class Track>
    Track* Make(std::vector<SKey> keys, int interpolation = 1) {
        auto* t = Keep(new Track());
        t->m_interpolation = interpolation;
        for (const SKey& k : keys) {
            using Key = typename Track::Key;
            auto* key = new Key();
            key->m_channel = k.channel;
            // The branch not taken is discarded at compile time, so a key type needs only the one
            // of m_colour and m_value that it has.
            if constexpr (std::is_same_v<Key, CColorTrackKey>)
                key->m_colour = uint32_t(k.value);
            else
                key->m_value = float(k.value);
            // A curve with an index of 0 or more is referred to by that index alone. One with a
            // negative index can't be found that way, so the key carries the pointer and sets the
            // embedded flag.
            if (k.curve) {
                key->m_curveIndex = k.curve->m_index;
                key->m_pEmbeddedCurve = k.curve->m_index < 0 ? k.curve : nullptr;
                key->m_embeddedCurve = k.curve->m_index < 0;
            }
            typename CKeyFrameStore<Key>::ChannelMap map{{k.channel, key}};
            t->m_pKeyframeStore->AddKeyframeCommon(k.frame, k.length, k.stretch, false, map);
        }
        return t;
    }
    // Returns a copy of the points of one channel. The lookup is made only for its side effect of
    // building the lists, so its result and value are ignored; at() throws if the channel got no
    // list.
    static Points PointsOf(CSequenceParameterTrack* t, int channel, float length) {
        float v;
        t->getCachedChannelVal(channel, 0, length, &v);
        Points out;
        for (const SCurvePair& p : t->m_channelPoints.at(size_t(channel)).points) out.push_back({p.x, p.value});
        return out;
    }
    static float At(CSequenceParameterTrack* t, float head, int channel = 0, float length = 60) {
        // A failed lookup leaves this value in place, so it shows up in the comparison as well as
        // in the failed expectation.
        float v = -999;
        EXPECT_TRUE(t->getCachedChannelVal(channel, head, length, &v)) << head;
        return v;
    }
    // A pooled curve with one channel of the given linear points.
    CAnimCurve* Curve(Points points) {
        CAnimCurve* c = g_AnimCurveManager.GetNewCurve();
        auto* ch = new CAnimCurveChannel();
        for (auto [x, y] : points) {
            auto* p = new CCurvePoint();
            p->m_x = x;
            p->m_value = y;
            ch->m_points.push_back(p);
        }
        c->m_channels.push_back(ch);
        return c;
    }
};

TEST_F(ParameterTracks, ConstantKeysBuildHoldsAndLookUp) {
    // A key of length 1 adds a single point, and one point answers for a head before, on and after
    // it.
    auto* one = Make<CSequenceRealTrack>({{10, 1, false, 5}});
    EXPECT_EQ(PointsOf(one, 0, 60), (Points{{10, 5}}));
    for (float head : {0.0f, 10.0f, 50.0f}) EXPECT_EQ(At(one, head), 5);

    // The first key is longer than 1, so it adds a second point at 0 + 10 with the same value. The
    // key at 20 has length 1 and adds no hold end.
    auto* two = Make<CSequenceRealTrack>({{0, 10, false, 1}, {20, 1, false, 3}});
    EXPECT_EQ(PointsOf(two, 0, 60), (Points{{0, 1}, {10, 1}, {20, 3}}));
    struct Case {
        float head, linear, held;
    };
    // Frame 15 lies halfway between (10, 1) and (20, 3): 2 when interpolated, 1 when held. Frame 5
    // is inside the hold and 30 is past the last point, so there both modes agree.
    for (Case c : {Case{5, 1, 1}, Case{15, 2, 1}, Case{30, 3, 3}}) {
        two->m_interpolation = 1;
        EXPECT_EQ(At(two, c.head), c.linear) << c.head;
        two->m_interpolation = 0;
        EXPECT_EQ(At(two, c.head), c.held) << c.head;
    }

    // A stretched key holds until the next key's frame, and the last one until length + 1, here
    // 61. This puts two points at frame 10, and a head of exactly 10 must take the later one, 3.
    auto* stretched = Make<CSequenceRealTrack>({{0, 1, true, 1}, {10, 1, true, 3}});
    EXPECT_EQ(PointsOf(stretched, 0, 60), (Points{{0, 1}, {10, 1}, {10, 3}, {61, 3}}));
    for (int interpolation : {0, 1}) {
        stretched->m_interpolation = interpolation;
        EXPECT_EQ(At(stretched, 9.9f), 1);
        EXPECT_EQ(At(stretched, 10), 3);
    }

    // Channel 0 only, read as channel 1: no points, the lookup fails.
    float v = 7;
    // The failed lookup doesn't write to the output, yet it still grows the list vector to cover
    // channel 1.
    EXPECT_FALSE(two->getCachedChannelVal(1, 5, 60, &v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(two->m_channelPoints.size(), 2u);
}

TEST_F(ParameterTracks, ColourTracksEndHoldsEarlierAndPack) {
    // A colour hold ends one frame earlier than a real one, at 0 + 10 - 1 = 9. Channel 0 reads the
    // top byte scaled to 0..1, so 0xFF000000 gives 1.
    auto* colour = Make<CSequenceColorTrack>({{0, 10, false, double(0xFF000000u)}, {20, 1, false, 0}});
    EXPECT_EQ(PointsOf(colour, 0, 60), (Points{{0, 1}, {9, 1}, {20, 0}}));
    auto* packed = Make<CSequenceColorTrack>({{0, 5, false, double(0xFF0000FFu)}});
    uint32_t out = 0;
    // getValue looks up the four components and packs them again, so a constant colour must come
    // back unchanged.
    ASSERT_TRUE(packed->getValue(0, 2, 60, &out));
    EXPECT_EQ(out, 0xFF0000FFu);

    // Components outside 0..1 pack as 255 either way.
    CAnimCurve* high = Curve({{0, 1.2f * 255}, {1, -0.5f * 255}});
    auto* curved = Make<CSequenceColorTrack>({{0, 10, false, 0, 0, high}});
    ASSERT_TRUE(curved->getValue(0, 0, 60, &out));
    EXPECT_EQ(out, 0xFFFFFFFFu);
    // The component is -0.5 here, and the expected byte is still 255, not the 0 that clamping to
    // the range would give.
    ASSERT_TRUE(curved->getValue(0, 10, 60, &out));
    EXPECT_EQ(out, 0xFFFFFFFFu);

    // The same call succeeded above; a disabled track reports no value although its points are
    // built.
    packed->setEnabled(false);
    EXPECT_FALSE(packed->getValue(0, 2, 60, &out));
}

TEST_F(ParameterTracks, CurveKeysSampleTheirCurve) {
    CAnimCurve* ramp = Curve({{0, 0}, {1, 2}});
    // The curve's x range 0..1 is laid over the key's frames 5 to 15, so the points land on 5 and
    // 15, and frame 10 reads the middle of the ramp, 1.
    auto* real = Make<CSequenceRealTrack>({{5, 10, false, 0, 0, ramp}});
    EXPECT_EQ(PointsOf(real, 0, 60), (Points{{5, 0}, {15, 2}}));
    EXPECT_EQ(At(real, 10), 1);
    // A missing channel borrows the first entry's curve.
    EXPECT_EQ(PointsOf(real, 1, 60), (Points{{5, 0}, {15, 2}}));
    auto* colour = Make<CSequenceColorTrack>({{5, 10, false, 0, 0, ramp}});
    const Points sampled = PointsOf(colour, 2, 60);
    ASSERT_EQ(sampled.size(), 2u);
    // The real track keeps the curve's 2 as it is; the colour track divides it by 255.
    EXPECT_FLOAT_EQ(sampled[1].second, 2.0f / 255);

    // An embedded curve; a curve id naming nothing reports and adds nothing.
    auto* loose = Keep(new CAnimCurve());
    // Copies the channel pointers, so both curves share the same channel objects.
    loose->m_channels = ramp->m_channels;
    auto* embedded = Make<CSequenceRealTrack>({{0, 4, false, 0, 0, loose}});
    EXPECT_EQ(PointsOf(embedded, 0, 60), (Points{{0, 0}, {4, 2}}));
    auto* missing = Make<CSequenceRealTrack>({{0, 4, false, 0}, {8, 1, false, 6}});
    // Index 40 is beyond the curves in the pool. The key at frame 0 then adds no point, not even
    // its constant value, and the key at 8 is still built.
    missing->m_pKeyframeStore->m_keyframes[0]->FirstKey()->m_curveIndex = 40;
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    // This expectation is non-fatal, so a mismatch still reaches the line that restores the
    // console pointer, which must not outlive the local capture.
    EXPECT_EQ(PointsOf(missing, 0, 60), (Points{{8, 6}}));
    dbg_csol = saved;
    EXPECT_EQ(console.text, "Could not find anim curve.\n");
}

TEST_F(ParameterTracks, ListsRebuildWhenKeyframesChange) {
    auto* t = Make<CSequenceRealTrack>({{0, 1, false, 2}});
    EXPECT_EQ(At(t, 0), 2);
    auto* key = new CRealTrackKey();
    key->m_channel = 0;
    key->m_value = 8;
    CKeyFrameStore<CRealTrackKey>::ChannelMap map{{0, key}};
    // The lists were already built by the lookup above, so the next one must notice the new
    // keyframe and build them again.
    t->m_pKeyframeStore->AddKeyframeCommon(10, 1, false, false, map);
    t->m_interpolation = 0;
    EXPECT_EQ(At(t, 20), 8);
    // Nothing changed: the lists stay (a point edited by hand survives).
    t->m_channelPoints[0].points[0].value = 99;
    EXPECT_EQ(At(t, 0), 99);
}

TEST_F(ParameterTracks, AudioEffectLookupStartsFromTheDefault) {
    // Both keys sit on channel 1, with points (10, 0.5) and (20, 1).
    auto* fx = Make<CSequenceAudioEffectTrack>({{10, 1, false, 0.5f, 1}, {20, 1, false, 1.0f, 1}});
    fx->m_pKeyframeStore->m_keyframes[0]->m_channels[0] = nullptr;
    fx->m_pKeyframeStore->m_keyframes[0]->m_channels.erase(0);
    EXPECT_EQ(At(fx, 5, 1), 0.25f);  // halfway from the default 0 to the first point
    EXPECT_EQ(At(fx, 25, 1), 1.0f);
    EXPECT_EQ(At(fx, 15, 1), 0.75f);
    fx->m_interpolation = 0;
    // Held, the default 0 lasts until the first point. A real track would return its first point's
    // value there instead.
    EXPECT_EQ(At(fx, 5, 1), 0.0f);
    EXPECT_EQ(At(fx, 15, 1), 0.5f);
}

TEST_F(ParameterTracks, AreaUnderAChannel) {
    auto* t = Make<CSequenceRealTrack>({{0, 1, false, 1}, {10, 1, false, 3}});
    // Called to build the point lists before the area is taken over them.
    PointsOf(t, 0, 60);
    struct Case {
        int interpolation;
        float from, to, area;
    };
    // The points are (0, 1) and (10, 3). From 5 to 10 the line rises from 2 to 3, so the area is
    // 2.5 * 5 = 12.5; held, 0 to 10 gives 1 * 10. A reversed span gives 0, and outside the points
    // the nearest value is held: 1 * 5 before and 3 * 4 after.
    for (Case c : {Case{1, 0, 10, 20}, Case{1, 5, 10, 12.5f}, Case{0, 0, 10, 10}, Case{0, 10, 0, 0}, Case{1, -5, 0, 5},
                   Case{1, 10, 14, 12}}) {
        t->m_interpolation = c.interpolation;
        float out = -1;
        ASSERT_TRUE(t->calculateAnimDistance(0, c.from, c.to, 0, &out));
        EXPECT_FLOAT_EQ(out, c.area) << c.interpolation << " " << c.from << " " << c.to;
    }
    auto* single = Make<CSequenceRealTrack>({{4, 1, false, -2}});
    PointsOf(single, 0, 60);
    float out = 0;
    ASSERT_TRUE(single->calculateAnimDistance(0, 0, 3, 0, &out));
    EXPECT_EQ(out, -6);  // one point: not clamped
    // Channel 1 of this track has no list, so the call fails.
    EXPECT_FALSE(single->calculateAnimDistance(1, 0, 3, 0, &out));
}

// The Python model of building constant real keys into points, the lookup
// and the area, in single precision.
constexpr const char* kModel = R"PY(
import sys, struct
import numpy as np
f32 = np.float32
def fl(h): return f32(struct.unpack('<f', struct.pack('<I', int(h, 16)))[0])
def hx(v): return '%08x' % struct.unpack('<I', struct.pack('<f', float(v)))[0]

def build(keys, length):
    end = f32(length + f32(1))
    pts = []
    for i, (frame, ln, stretch, v) in enumerate(keys):
        last = i + 1 == len(keys)
        pts.append((frame, v))
        if not stretch:
            if ln > 1: pts.append((f32(frame + ln), v))
        elif not last:
            nxt = keys[i + 1][0]
            if f32(frame + f32(1)) < nxt: pts.append((nxt, v))
        elif f32(end - frame) > 1:
            pts.append((end, v))
    return pts

def lookup(p, head, interp):
    n = len(p)
    if head < p[0][0]: return p[0][1]
    if head > p[-1][0]: return p[-1][1]
    lo, hi, mid = 0, n, n // 2
    while mid != lo:
        if p[mid][0] > head: hi = mid
        else: lo = mid
        mid = (lo + hi) // 2
    if lo == n - 1 or interp == 0: return p[lo][1]
    d = f32(p[lo + 1][0] - p[lo][0])
    t = f32(f32(head - p[lo][0]) / d) if d > 0 else f32(0)
    return f32(f32(f32(f32(1) - t) * p[lo][1]) + f32(t * p[lo + 1][1]))

def area(p, a, b, interp):
    if f32(b - a) <= 0: return f32(0)
    if len(p) == 1: return f32(f32(b - a) * p[0][1])
    g = f32(0)
    span = f32(min(p[0][0], b) - a)
    if span > 0: g = f32(span * p[0][1])
    r = 0
    for j in range(1, len(p)):
        f = p[r][0]
        if f >= b: break
        if a < p[j][0]:
            l = f32(min(p[j][0], b) - f)
            if l > 0:
                if interp == 1:
                    slope = f32(f32(p[j][1] - p[r][1]) / f32(p[j][0] - f))
                    diff = f32(a - f)
                    l = f32(l - max(diff, f32(0)))
                    sv = f32(p[r][1] + f32(slope * diff)) if diff > 0 else p[r][1]
                    g = f32(g + f32(f32(sv * l) + f32(f32(f32(slope * f32(0.5)) * l) * l)))
                else:
                    g = f32(g + f32(f32(l - max(f32(a - f), f32(0))) * p[r][1]))
        r = j
    if f32(b - p[r][0]) > 0: g = f32(g + f32(f32(b - p[r][0]) * p[r][1]))
    return max(g, f32(0))

with np.errstate(all='ignore'):
    for line in sys.stdin:
        w = line.split()
        interp, length, nk = int(w[0]), fl(w[1]), int(w[2])
        keys = [(fl(w[3 + 4 * i]), fl(w[4 + 4 * i]), w[5 + 4 * i] == '1', fl(w[6 + 4 * i])) for i in range(nk)]
        rest = w[3 + 4 * nk:]
        p = build(keys, length)
        heads = [fl(h) for h in rest[:20]]
        spans = [(fl(rest[20 + 2 * i]), fl(rest[21 + 2 * i])) for i in range(10)]
        print(' '.join(hx(a) + ':' + hx(b) for a, b in p) + ' | ' + ' '.join(hx(lookup(p, h, interp)) for h in heads) +
              ' | ' + ' '.join(hx(area(p, a, b, interp)) for a, b in spans))
)PY";

// Copies out the bit pattern of the float, so that values are passed and compared exactly, without
// decimal rounding.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Builds 120 random tracks, records the engine's points, lookups and areas as hex text, and sends
// the same input to the model as one line per track. The fixed seed makes each run draw the same
// tracks.
TEST_F(ParameterTracks, AgreesWithPythonModelBitForBit) {
    std::mt19937 rng(84);
    std::uniform_real_distribution<float> frame(0, 100), span(0, 12), value(-20, 20), head(-10, 120);
    std::ostringstream input;
    std::vector<std::string> expected;
    // Shared by the formatting below; the longest text, a space, eight digits and a colon, fits
    // with its terminator.
    char hex[16];
    auto put = [&](std::ostream& o, float f) {
        std::snprintf(hex, sizeof hex, " %08x", Bits(f));
        o << hex;
    };
    for (int k = 0; k < 120; ++k) {
        const int interpolation = k % 2;
        const float length = 60 + float(k % 7);
        std::vector<float> frames(1 + rng() % 8);
        // Quarter frames are exact in single precision and make equal frames possible. Those are
        // removed below, because the model expects one key per frame in ascending order.
        for (float& f : frames) f = std::floor(frame(rng) * 4) / 4;
        std::sort(frames.begin(), frames.end());
        frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
        std::vector<SKey> keys;
        // Whole lengths from 0 to 11 include 0 and 1, which add no hold end. Braces evaluate their
        // entries left to right, so the order of the random draws is fixed.
        for (float f : frames) keys.push_back({f, std::floor(span(rng)), rng() % 3 == 0, value(rng)});
        auto* t = Make<CSequenceRealTrack>(keys, interpolation);
        input << interpolation;
        put(input, length);
        input << " " << keys.size();
        for (const SKey& key : keys) {
            put(input, key.frame);
            put(input, key.length);
            input << " " << (key.stretch ? 1 : 0);
            put(input, float(key.value));
        }
        std::string lookups, areas;
        for (int h = 0; h < 20; ++h) {
            // The first two heads fall exactly on the first and last key, where the comparisons
            // with the ends of the list matter; the others also reach outside the keys.
            const float at = h == 0 ? frames.front() : h == 1 ? frames.back() : head(rng);
            put(input, at);
            float v = 0;
            EXPECT_TRUE(t->getCachedChannelVal(0, at, length, &v));
            std::snprintf(hex, sizeof hex, "%s%08x", lookups.empty() ? "" : " ", Bits(v));
            lookups += hex;
        }
        for (int a = 0; a < 10; ++a) {
            // The first span is empty and must give 0. The ends of the others are drawn
            // separately, so some spans are reversed.
            const float from = head(rng), to = a == 0 ? from : head(rng);
            put(input, from);
            put(input, to);
            float v = 0;
            EXPECT_TRUE(t->calculateAnimDistance(0, from, to, 0, &v));
            std::snprintf(hex, sizeof hex, "%s%08x", areas.empty() ? "" : " ", Bits(v));
            areas += hex;
        }
        input << "\n";
        std::string line;
        // The list can be read directly here because the lookups above have built it.
        for (const SCurvePair& p : t->m_channelPoints[0].points) {
            std::snprintf(hex, sizeof hex, "%s%08x:", line.empty() ? "" : " ", Bits(p.x));
            line += hex;
            std::snprintf(hex, sizeof hex, "%08x", Bits(p.value));
            line += hex;
        }
        expected.push_back(line + " | " + lookups + " | " + areas);
    }
    const kvtest::PythonResult py = kvtest::RunPython(kModel, input.str());
    ASSERT_EQ(py.status, 0) << py.out;
    std::istringstream lines(py.out);
    std::string got;
    for (size_t k = 0; k < expected.size(); ++k) {
        // Fatal, because once the output runs short there is nothing left to compare.
        ASSERT_TRUE(std::getline(lines, got)) << "track " << k;
        EXPECT_EQ(got, expected[k]) << "track " << k;
    }
}

}  // namespace
