// Animation curves: sampling of linear, Catmull-Rom and Bezier channels,
// evaluation, the refresh by change stamps, and an independent Python model
// of the sampling and evaluation (float32 rounding where the channel rounds)
// that must agree bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "runtime/sequence/anim_curve.h"
#include "runtime/sequence/sequence.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/python_oracle.h"

using namespace sequences;

namespace {

// Builds channels straight from rows of floats and checks their samples and evaluated values
// against hand-worked numbers and a Python model. Channel writes the fields directly, without the
// script setters, so a test that changes a channel after it was sampled must stamp the change
// itself. Each channel is registered as a global object and remembered in m_kept, and TearDown
// unregisters them before the base class takes the world down.
class AnimCurves : public SequenceWorld {
public:
    void TearDown() override {
        for (VXObjectBase* o : m_kept) RemoveGlobalObject(o);
        SequenceWorld::TearDown();
    }
    // A channel of `type` with points {x, value, in x, in value, out x, out value}.
    CAnimCurveChannel* Channel(int32_t type, int32_t iterations, const std::vector<std::array<float, 6>>& points) {
        auto* c = new CAnimCurveChannel();
        // Registered before its points are allocated, so the channel is already held when they are
        // added. The points are then reached through it.
        AddGlobalObject(c);
        m_kept.push_back(c);
        c->m_type = type;
        c->m_iterations = iterations;
        // A row may be shorter than six floats: the rest become zero, so {0, 10} is a point whose
        // handles have no length. Rows should come in ascending x, since evaluation finds its
        // segment by bisection.
        for (const auto& p : points) {
            auto* q = new CCurvePoint();
            q->m_x = p[0];
            q->m_value = p[1];
            q->m_inX = p[2];
            q->m_inValue = p[3];
            q->m_outX = p[4];
            q->m_outValue = p[5];
            c->m_points.push_back(q);
        }
        return c;
    }
    std::vector<VXObjectBase*> m_kept;
};

TEST_F(AnimCurves, LinearEvaluation) {
    CAnimCurveChannel* c = Channel(eACT_Linear, 16, {{0, 0}, {1, 10}});
    EXPECT_EQ(c->Evaluate(0.25f), 2.5f);
    // Evaluation clamps x to 0..1 first, so -3 reads the curve at 0 and 7 reads it at 1.
    EXPECT_EQ(c->Evaluate(-3), 0.0f);
    EXPECT_EQ(c->Evaluate(7), 10.0f);
    CAnimCurveChannel* late = Channel(eACT_Linear, 16, {{0.2f, 5}, {1, 10}});
    // The first segment rises 5 over 0.8, a slope of 6.25, so going back 0.2 from the value 5
    // gives 5 - 1.25 = 3.75.
    EXPECT_EQ(late->Evaluate(0), 3.75f) << "extrapolated along the first segment";
    CAnimCurveChannel* same = Channel(eACT_Linear, 16, {{0.5f, 1}, {0.5f, 9}});
    // Both points share one x, which would make the interpolation divide by zero; the value of the
    // earlier point is returned instead.
    EXPECT_EQ(same->Evaluate(0.5f), 1.0f);
    // No points give 0, and a single point gives its own value everywhere.
    EXPECT_EQ(Channel(eACT_Linear, 16, {})->Evaluate(0.5f), 0.0f);
    EXPECT_EQ(Channel(eACT_Linear, 16, {{0.3f, 7}})->Evaluate(0.9f), 7.0f);
}

TEST_F(AnimCurves, CachedPointCounts) {
    struct Case {
        int32_t type, iterations;
        size_t points, cached;
    };
    // Catmull-Rom caches segments * iterations + 1 pairs, here 2 * 16 + 1 = 33, and Bezier takes
    // twice as many per segment, 2 * 32 + 1 = 65. Zero iterations leave just the closing point.
    // Fewer than two points leave these two types with nothing. The unknown type 7 ignores the
    // iterations and caches the points as they are.
    for (const Case& k : std::vector<Case>{{eACT_CatmullRom, 16, 3, 33},
                                           {eACT_Bezier, 16, 3, 65},
                                           {eACT_Bezier, 0, 3, 1},
                                           {eACT_CatmullRom, 0, 3, 1},
                                           {eACT_CatmullRom, 16, 1, 0},
                                           {eACT_Bezier, 4, 0, 0},
                                           {7, 4, 3, 3}}) {
        std::vector<std::array<float, 6>> points;
        for (size_t i = 0; i < k.points; ++i) points.push_back({float(i) / 2, float(i * i), 0, 0, 0, 0});
        CAnimCurveChannel* c = Channel(k.type, k.iterations, points);
        int count = 0;
        const SCurvePair* cached = c->GetCachedPoints(count);
        EXPECT_EQ(size_t(count), k.cached) << k.type << " " << k.iterations;
        if (count > 0) {
            // The closing pair is the last point itself, not a computed sample, so exact equality
            // holds for each type.
            EXPECT_EQ(cached[count - 1].x, points.back()[0]);
            EXPECT_EQ(cached[count - 1].value, points.back()[1]);
        }
        // Segment s begins at index s * iterations, so with 16 iterations the middle point sits at
        // index 16. Bezier would need twice that stride, and the zero-iteration case has no
        // segment samples to look at.
        if (k.type == eACT_CatmullRom && k.iterations > 0 && count > 0)
            for (size_t s = 0; s + 1 < k.points; ++s) {
                EXPECT_EQ(cached[s * size_t(k.iterations)].x, points[s][0]) << "a segment starts at its point";
                EXPECT_EQ(cached[s * size_t(k.iterations)].value, points[s][1]);
            }
    }
}

TEST_F(AnimCurves, CatmullRomSmallSpreadOnlyShifts) {
    // Values 2, 2.5, 2.2: the range counts as 1, so the samples keep the shape.
    CAnimCurveChannel* c = Channel(eACT_CatmullRom, 8, {{0, 2}, {0.5f, 2.5f}, {1, 2.2f}});
    int count = 0;
    const SCurvePair* p = c->GetCachedPoints(count);
    ASSERT_EQ(count, 17);
    // Index 8 is the first sample of the second segment. Its value is stored as (2.5 - 2) / 1 and
    // scaled back as 0.5 * 1 + 2, so it returns exactly.
    EXPECT_EQ(p[8].value, 2.5f);
    // Each x is held between the previous sample and the end of its segment, so neighbours may be
    // equal but never step back. The bisection in Evaluate depends on that order.
    for (int i = 1; i < count; ++i) EXPECT_GE(p[i].x, p[i - 1].x) << "ascending x";
    // Both points are (1, 1). Their squared distance of zero is replaced by 0.0001, whose fourth
    // root is 0.1, so the time still advances and the later divisions by time differences stay
    // finite.
    EXPECT_DOUBLE_EQ(CatmullRomTime(0, 1, 1, 1, 1, 0.5f), std::sqrt(double(std::sqrt(0.0001f))));
}

TEST_F(AnimCurves, RefreshFollowsStamps) {
    CAnimCurveChannel* c = Channel(eACT_Linear, 16, {{0, 0}, {1, 10}});
    EXPECT_EQ(c->Evaluate(0.5f), 5.0f);
    EXPECT_FALSE(c->NeedsRegen());
    c->m_points[1]->m_value = 20;  // not stamped: the cache stays
    // Advancing the global counter alone must not cause a refresh; a stamp on the channel or one
    // of its points is needed.
    ++g_CurrSeqObjChangeIndex;
    EXPECT_EQ(c->Evaluate(0.5f), 5.0f);
    // Only the point is stamped, and the channel notices through it. The next evaluation then
    // gives half of 20.
    c->m_points[1]->SignalChange();
    EXPECT_TRUE(c->NeedsRegen());
    EXPECT_EQ(c->Evaluate(0.5f), 10.0f);
    c->m_type = eACT_Bezier;  // what the "type" setter does
    c->ScrubCachedPoints();
    c->SignalChange();
    int count = 0;
    c->GetCachedPoints(count);
    // One segment at the default test setting of 16 iterations: 2 * 16 + 1 = 33.
    EXPECT_EQ(count, 33);

    // A curve learns of a changed channel.
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    curve->m_channels.push_back(c);
    // Taken before the counter advances, so that a stamp set afterwards is newer than this value.
    const int32_t since = GetCurrSeqObjChangeIndex();
    ++g_CurrSeqObjChangeIndex;
    EXPECT_FALSE(curve->IsDirty(since));
    // The change has to be seen two levels up, from the point through its channel to the curve.
    c->m_points[0]->SignalChange();
    EXPECT_TRUE(curve->IsDirty(since));
}

// Copies the bytes, so the comparison is exact: 0 and -0 differ, and no decimal rounding can hide
// a last-bit difference.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The Python model of the sampling and evaluation.
constexpr const char* kModel = R"PY(
import sys, struct, math
import numpy as np
f32 = np.float32
def fl(h): return struct.unpack('<f', struct.pack('<I', int(h, 16)))[0]
def hx(v): return '%08x' % struct.unpack('<I', struct.pack('<f', float(v)))[0]

def catmull(points, m):
    n = len(points)
    if n < 2: return []
    lo = min(f32(p[1]) for p in points); hi = max(f32(p[1]) for p in points)
    rng = max(f32(hi - lo), f32(1.0)); inv = f32(1.0) / rng
    q = [(f32(p[0]), f32(f32(f32(p[1]) - lo) * inv)) for p in points]
    q = [q[0]] + q + [q[-1]]
    def d2(a, b):
        dx = f32(b[0] - a[0]); dy = f32(b[1] - a[1])
        d = f32(f32(dx * dx) + f32(dy * dy))
        return f32(0.0001) if d == 0 else d
    def blend(w0, a, w1, b):
        return (f32(w0 * float(a[0]) + w1 * float(b[0])), f32(w0 * float(a[1]) + w1 * float(b[1])))
    out = []
    for s in range(n - 1):
        q0, q1, q2, q3 = q[s], q[s + 1], q[s + 2], q[s + 3]
        t1 = math.sqrt(math.sqrt(float(d2(q0, q1))))
        t2 = t1 + math.sqrt(math.sqrt(float(d2(q1, q2))))
        t3 = t2 + math.sqrt(math.sqrt(float(d2(q2, q3))))
        if m < 1: continue
        prev = q1[0]
        for k in range(m):
            t = t1 + float(k) * (t2 - t1) / float(m)
            a1 = blend((t1 - t) / t1, q0, t / t1, q1)
            a2 = blend((t2 - t) / (t2 - t1), q1, (t - t1) / (t2 - t1), q2)
            a3 = blend((t3 - t) / (t3 - t2), q2, (t - t2) / (t3 - t2), q3)
            b1 = blend((t2 - t) / t2, a1, t / t2, a2)
            b2 = blend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3)
            c = blend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2)
            x = min(max(c[0], prev), q2[0])
            out.append((x, f32(f32(c[1] * rng) + lo)))
            prev = x
    out.append((f32(points[-1][0]), f32(points[-1][1])))
    return out

def bezier(points, m):
    n = len(points)
    if n < 2: return []
    out = []
    if m >= 1:
        samples = 2 * m
        step = f32(1.0) / f32(samples)
        for i in range(n - 1):
            a, b = points[i], points[i + 1]
            p0 = (f32(a[0]), f32(a[1])); p3 = (f32(b[0]), f32(b[1]))
            p1 = (f32(p0[0] + f32(a[4])), f32(p0[1] + f32(a[5])))
            p2 = (f32(p3[0] + f32(b[2])), f32(p3[1] + f32(b[3])))
            for j in range(samples):
                t = f32(f32(j) * step); u = f32(f32(1.0) - t)
                w0 = f32(f32(u * u) * u); w1 = f32(f32(f32(f32(3.0) * t) * u) * u)
                w2 = f32(f32(f32(f32(3.0) * t) * t) * u); w3 = f32(f32(t * t) * t)
                def mix(k):
                    return f32(f32(f32(f32(w0 * p0[k]) + f32(w1 * p1[k])) + f32(w2 * p2[k])) + f32(w3 * p3[k]))
                out.append((mix(0), mix(1)))
    out.append((f32(points[-1][0]), f32(points[-1][1])))
    return out

def evaluate(cached, x):
    c = len(cached)
    if c == 0: return f32(0)
    if c == 1: return cached[0][1]
    x = min(max(f32(x), f32(0)), f32(1))
    lo, hi = 0, c - 1
    mid = hi // 2
    while mid != lo:
        if cached[mid][0] > x: hi = mid
        else: lo = mid
        mid = (lo + hi) // 2
    (x0, y0), (x1, y1) = cached[lo], cached[lo + 1]
    if x0 == x1: return y0
    return f32(y0 + f32(f32(y1 - y0) * f32(f32(x - x0) / f32(x1 - x0))))

with np.errstate(all='ignore'):
    for line in sys.stdin:
        w = line.split()
        kind, m, n = int(w[0]), int(w[1]), int(w[2])
        pts = [[fl(h) for h in w[3 + 6 * i: 9 + 6 * i]] for i in range(n)]
        xs = [fl(h) for h in w[3 + 6 * n:]]
        cached = catmull(pts, m) if kind == 1 else bezier(pts, m) if kind == 2 else [(f32(p[0]), f32(p[1])) for p in pts]
        print(' '.join(hx(a) + ':' + hx(b) for a, b in cached) + ' | ' + ' '.join(hx(evaluate(cached, x)) for x in xs))
)PY";

// Feeds 150 random channels to both implementations and compares their output as text. For each
// channel the loop writes one input line for the model and builds the line it should print: the
// cached pairs, a bar, then the evaluated values. The model runs once, after the loop, on all the
// input.
TEST_F(AnimCurves, AgreesWithPythonModelBitForBit) {
    // The fixed seed keeps the drawn channels the same from run to run, so a failing channel
    // number can be looked at again.
    std::mt19937 rng(83);
    std::uniform_real_distribution<float> unit(0, 1), value(-50, 50), handle(-0.3f, 0.3f);
    std::ostringstream input;
    std::vector<std::string> expected;
    for (int k = 0; k < 150; ++k) {
        // The types cycle through 0, 1 and 2. The model samples 1 as Catmull-Rom and 2 as Bezier,
        // and copies the points for 0.
        const int32_t type = k % 3;
        const int32_t iterations = int32_t(rng() % 24);
        // Zero to eight points, so empty and single-point channels occur too, just as the
        // iterations above can be 0.
        const size_t n = rng() % 9;
        std::vector<float> xs(n);
        for (float& x : xs) x = unit(rng);
        // Sorted because the bisection needs ascending x.
        std::sort(xs.begin(), xs.end());
        std::vector<std::array<float, 6>> points;
        for (size_t i = 0; i < n; ++i) {
            // The copy takes the previous x as well and skips xs[i], so the order stays ascending.
            const bool repeat = i > 0 && rng() % 5 == 0;  // identical neighbours: the 0.0001 distance
            points.push_back(
                repeat ? points.back()
                       : std::array<float, 6>{xs[i], value(rng), handle(rng), handle(rng), handle(rng), handle(rng)});
        }
        CAnimCurveChannel* c = Channel(type, iterations, points);
        // An input line holds type, iterations and point count, then six hex words per point, then
        // the 40 x positions. The model finds the positions by skipping 3 + 6 * n words, so this
        // layout must match its parsing.
        input << type << " " << iterations << " " << n;
        char hex[16];
        for (const auto& p : points)
            for (float f : p) {
                std::snprintf(hex, sizeof hex, " %08x", Bits(f));
                input << hex;
            }
        std::string evals;
        for (int e = 0; e < 40; ++e) {
            // The first two positions lie outside 0..1, one on each side, and exercise the
            // clamping; the other 38 are random.
            const float x = e < 2 ? (e == 0 ? -0.5f : 1.5f) : unit(rng);
            std::snprintf(hex, sizeof hex, " %08x", Bits(x));
            input << hex;
            // No blank goes before the first value, matching how the model joins its values.
            std::snprintf(hex, sizeof hex, "%s%08x", evals.empty() ? "" : " ", Bits(c->Evaluate(x)));
            evals += hex;
        }
        input << "\n";
        int count = 0;
        // Read after the evaluations with no change in between, so these are the samples the
        // values above came from.
        const SCurvePair* cached = c->GetCachedPoints(count);
        std::string line;
        for (int i = 0; i < count; ++i) {
            std::snprintf(hex, sizeof hex, "%s%08x:", i ? " " : "", Bits(cached[i].x));
            line += hex;
            std::snprintf(hex, sizeof hex, "%08x", Bits(cached[i].value));
            line += hex;
        }
        // A channel without cached pairs gives an empty left side, and the line starts with the
        // blank before the bar, as the model's does.
        expected.push_back(line + " | " + evals);
    }
    const kvtest::PythonResult py = kvtest::RunPython(kModel, input.str());
    // Checked before the lines are compared, so a failing interpreter shows its own output rather
    // than a list of mismatches.
    ASSERT_EQ(py.status, 0) << py.out;
    std::istringstream lines(py.out);
    std::string got;
    for (size_t k = 0; k < expected.size(); ++k) {
        // A missing line ends the test, while a differing one is reported and the remaining
        // channels are still compared.
        ASSERT_TRUE(std::getline(lines, got)) << "channel " << k;
        EXPECT_EQ(got, expected[k]) << "channel " << k << " (type " << k % 3 << ")";
    }
}

}  // namespace
