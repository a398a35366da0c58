/*
 * Turns the control points of animation channels into cached sample lists, and keeps a
 * process-wide table in which curves are found by slot or name. A channel rebuilds its cache when
 * it is empty or when a point is dirty relative to the channel's change index; the shared counter
 * g_CurrSeqObjChangeIndex lets it skip that scan when nothing has moved on. The rebuild copies the
 * points or samples a Catmull-Rom or Bezier spline, depending on the channel type. Catmull-Rom
 * sampling works in one unlocked scratch buffer, so channels must not be rebuilt on several
 * threads at once. Curves withdraw from the table when they are freed or destroyed.
 */
#include "runtime/sequence/anim_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/sequence/sequence_properties.h"

namespace sequences {

CAnimCurveManager g_AnimCurveManager;

namespace {

// The Catmull-Rom scratch pairs: process-wide, grown and never shrunk.
std::vector<SCurvePair> g_ScratchPoints;

// Growing may move the buffer, so a pointer into it must be taken after this call.
void AllocScratchPoints(size_t n) {
    if (g_ScratchPoints.size() < n) g_ScratchPoints.resize(n);
}

// Coincident points get a tiny distance instead of zero, because the spline code divides by
// differences derived from it.
float SquaredDistance(const SCurvePair& a, const SCurvePair& b) {
    const float dx = b.x - a.x, dy = b.value - a.value;
    const float d = dx * dx + dy * dy;
    return d == 0.0f ? 0.0001f : d;
}

// w0 * a + w1 * b in double, rounded to single precision.
SCurvePair Blend(double w0, const SCurvePair& a, double w1, const SCurvePair& b) {
    return {float(w0 * double(a.x) + w1 * double(b.x)), float(w0 * double(a.value) + w1 * double(b.value))};
}

}  // namespace

// Next knot time: t plus the distance between the points raised to power. From (0,0) to (3,4) with
// t = 1 and power 0.5, this is 1 + sqrt(5), about 3.236.
double CatmullRomTime(double t, float x0, float y0, float x1, float y1, float power) {
    const float dx = x1 - x0, dy = y1 - y0;
    float d2 = dx * dx + dy * dy;
    if (d2 == 0.0f) d2 = 0.0001f;
    return t + std::pow(double(std::sqrt(d2)), double(power));
}

// ---- points ----

CCurvePoint::CCurvePoint() {
    m_kind = OBJECT_KIND_ANIMCURVE_POINT;
    AttachPointPrototype(this);
}

// ---- channels ----

CAnimCurveChannel::CAnimCurveChannel() {
    m_kind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    AttachChannelPrototype(this);
}

void CAnimCurveChannel::ForEachChild(ChildFn fn, void* ctx) {
    for (CCurvePoint* p : m_points)
        if (p != nullptr) fn(p, ctx);
}

// The pointer is good only until the next call, since growing the vector can move its elements.
// Fill it at once.
SCurvePair* CAnimCurveChannel::AllocNewCachedPoint() {
    m_cached.push_back({0, 0});
    return &m_cached.back();
}

// Makes the same decision as RefreshFromPoints but changes no state, so asking does not count as a
// check.
bool CAnimCurveChannel::NeedsRegen() const {
    if (m_cached.empty()) return true;
    if (m_lastCheckIndex >= g_CurrSeqObjChangeIndex) return false;
    for (CCurvePoint* p : m_points)
        if (p != nullptr && p->IsDirty(m_changeIndex)) return true;
    return false;
}

void CAnimCurveChannel::RefreshFromPoints() {
    bool regen = m_cached.empty();
    if (!regen) {
        // If the counter has not passed the last check, the points need no scan. With a last check
        // of 5 and a counter of 5 this returns; once the counter is 8 the points are scanned and 8
        // is remembered.
        if (m_lastCheckIndex >= g_CurrSeqObjChangeIndex) return;
        for (CCurvePoint* p : m_points)
            if (p != nullptr && p->IsDirty(m_changeIndex)) {
                regen = true;
                break;
            }
        m_lastCheckIndex = g_CurrSeqObjChangeIndex;
    }
    if (!regen) return;
    UpdateCachedPoints();
    // Set after the rebuild, which itself only raises the index to that of the newest point.
    m_changeIndex = g_CurrSeqObjChangeIndex;
}

// Rebuilds from nothing. If a spline type rejects its points, the cache stays empty, and the next
// refresh tries again.
void CAnimCurveChannel::UpdateCachedPoints() {
    m_cached.clear();
    if (m_type == eACT_CatmullRom) {
        ComputeCatmullRom();
    } else if (m_type == eACT_Bezier) {
        ComputeBezier();
    } else {
        for (CCurvePoint* p : m_points)
            if (p != nullptr) *AllocNewCachedPoint() = {p->m_x, p->m_value};
    }
    for (CCurvePoint* p : m_points)
        if (p != nullptr) m_changeIndex = std::max(m_changeIndex, p->m_changeIndex);
}

// One rebuild covers all points, so the first dirty one ends the search.
void CAnimCurveChannel::UpdateDirtiness() {
    for (CCurvePoint* p : m_points)
        if (p != nullptr && p->IsDirty(m_changeIndex)) {
            UpdateCachedPoints();
            return;
        }
}

void CAnimCurveChannel::ComputeCatmullRom() {
    const size_t n = m_points.size();
    // The code below dereferences every point by index, so a null entry is refused along with a
    // list that is too short.
    if (n < 2 || std::count(m_points.begin(), m_points.end(), nullptr) != 0) {
        dbg_csol->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    AllocScratchPoints(n + 2);
    SCurvePair* q = g_ScratchPoints.data();
    float lo = m_points[0]->m_value, hi = lo;
    for (const CCurvePoint* p : m_points) {
        lo = std::min(lo, p->m_value);
        hi = std::max(hi, p->m_value);
    }
    // Values are scaled to 0..1 so that their size does not dominate the distances. With values
    // from 10 to 30, 25 becomes 0.75, and 0.75 * 20 + 10 restores it. The minimum range of 1
    // avoids dividing by zero on a flat curve.
    const float range = std::max(hi - lo, 1.0f);
    const float inverse = 1.0f / range;
    for (size_t i = 0; i < n; ++i) q[i + 1] = {m_points[i]->m_x, (m_points[i]->m_value - lo) * inverse};
    // Each segment needs a neighbour on both sides, so the end points are doubled. Three points
    // fill q[1] to q[3], with copies in q[0] and q[4].
    q[0] = q[1];
    q[n + 1] = q[n];
    const int32_t m = m_iterations;
    for (size_t s = 0; s + 1 < n; ++s) {
        const SCurvePair q0 = q[s], q1 = q[s + 1], q2 = q[s + 2], q3 = q[s + 3];
        // Knot spacing is the square root of the distance, the centripetal form, hence two roots
        // of the squared distance: 16 gives 2. A doubled end point has 0.0001 and gives 0.1, which
        // keeps the divisors above zero.
        const double t1 = std::sqrt(std::sqrt(double(SquaredDistance(q0, q1))));
        const double t2 = t1 + std::sqrt(std::sqrt(double(SquaredDistance(q1, q2))));
        const double t3 = t2 + std::sqrt(std::sqrt(double(SquaredDistance(q2, q3))));
        if (m < 1) continue;
        float previous = q1.x;
        // The samples start at q1 and stop short of q2, which the next segment or the final append
        // supplies. Three points with m = 4 give 2 * 4 + 1 = 9 samples.
        for (int32_t k = 0; k < m; ++k) {
            const double t = t1 + double(k) * (t2 - t1) / double(m);
            // Repeated linear blends between knots, three then two then one, yield the spline
            // point. At k = 0, t equals t1 and the result is q1.
            const SCurvePair a1 = Blend((t1 - t) / t1, q0, t / t1, q1);
            const SCurvePair a2 = Blend((t2 - t) / (t2 - t1), q1, (t - t1) / (t2 - t1), q2);
            const SCurvePair a3 = Blend((t3 - t) / (t3 - t2), q2, (t - t2) / (t3 - t2), q3);
            const SCurvePair b1 = Blend((t2 - t) / t2, a1, t / t2, a2);
            const SCurvePair b2 = Blend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const SCurvePair c = Blend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // Rounding or overshoot could move x backwards, so it is held between the previous
            // sample and the segment end. The cached x values thus do not decrease within a
            // segment whose points are in order.
            const float x = std::min(std::max(c.x, previous), q2.x);
            *AllocNewCachedPoint() = {x, c.value * range + lo};
            previous = x;
        }
    }
    *AllocNewCachedPoint() = {m_points[n - 1]->m_x, m_points[n - 1]->m_value};
}

void CAnimCurveChannel::ComputeBezier() {
    const size_t n = m_points.size();
    if (n < 2 || std::count(m_points.begin(), m_points.end(), nullptr) != 0) {
        dbg_csol->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    const int32_t m = m_iterations;
    if (m >= 1) {
        // Each segment gets twice the iteration count, so three points with m = 4 give 2 * 8 + 1 =
        // 17 samples.
        const int32_t samples = 2 * m;
        const float step = 1.0f / float(samples);
        for (size_t i = 0; i + 1 < n; ++i) {
            const CCurvePoint& a = *m_points[i];
            const CCurvePoint& b = *m_points[i + 1];
            const float p0x = a.m_x, p0y = a.m_value, p3x = b.m_x, p3y = b.m_value;
            // Tangents are stored as offsets from their own point: the outgoing one of a and the
            // incoming one of b. A point at x = 2 with m_outX = 0.5 has its handle at 2.5.
            const float p1x = p0x + a.m_outX, p1y = p0y + a.m_outValue;
            const float p2x = p3x + b.m_inX, p2y = p3y + b.m_inValue;
            for (int32_t j = 0; j < samples; ++j) {
                const float t = float(j) * step, u = 1.0f - t;
                // Cubic Bernstein weights, which add up to 1. At t = 0.5 they are 0.125, 0.375,
                // 0.375 and 0.125.
                const float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
                *AllocNewCachedPoint() = {w0 * p0x + w1 * p1x + w2 * p2x + w3 * p3x,
                                          w0 * p0y + w1 * p1y + w2 * p2y + w3 * p3y};
            }
        }
    }
    *AllocNewCachedPoint() = {m_points[n - 1]->m_x, m_points[n - 1]->m_value};
}

// The returned pointer belongs to the channel and is valid until its next rebuild. The count can
// be 0, in which case there is nothing to read.
const SCurvePair* CAnimCurveChannel::GetCachedPoints(int& count) {
    Refresh();
    count = int(m_cached.size());
    return m_cached.data();
}

// ---- curves ----

CAnimCurve::CAnimCurve() {
    m_kind = OBJECT_KIND_ANIMCURVE;
    AttachCurvePrototype(this);
}

// PreFree and Free release the curve as well, so Release can run more than once for one curve and
// has to tolerate that.
CAnimCurve::~CAnimCurve() { g_AnimCurveManager.Release(this); }

void CAnimCurve::PreFree() {
    g_AnimCurveManager.Release(this);
    CSequenceBaseClass::PreFree();
}

void CAnimCurve::Free(bool keepMap) {
    g_AnimCurveManager.Release(this);
    CSequenceBaseClass::Free(keepMap);
}

void CAnimCurve::ForEachChild(ChildFn fn, void* ctx) {
    for (CAnimCurveChannel* c : m_channels)
        if (c != nullptr) fn(c, ctx);
}

void CAnimCurve::UpdateDirtiness() {
    // Kept fixed so that every channel is compared with the same index, although m_changeIndex may
    // rise inside the loop.
    const int32_t since = m_changeIndex;
    for (CAnimCurveChannel* c : m_channels)
        if (c != nullptr && c->IsDirty(since)) m_changeIndex = std::max(m_changeIndex, c->m_changeIndex);
}

// ---- the curve table ----

CAnimCurve* CAnimCurveManager::GetNewCurve() {
    // If the table cannot take the curve, it is deleted again and the caller gets null, so the
    // result must be checked.
    auto* curve = new CAnimCurve();
    if (m_table.PlaceNew(curve)) return curve;
    delete curve;
    return nullptr;
}

CAnimCurve* CAnimCurveManager::GetCurveFromName(const char* name) const {
    const int index = AnimCurve_Find(name);
    return index < 0 ? nullptr : m_table.Get(index);
}

bool AnimCurve_Exists(int index) { return g_AnimCurveManager.GetCurveFromID(index) != nullptr; }

// Returns null both for an empty slot and for a curve without a name. The text belongs to the
// curve.
const char* AnimCurve_Name(int index) {
    const CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(index);
    return c != nullptr && c->m_name ? c->m_name->c_str() : nullptr;
}

// Linear search over the slots, skipping empty ones and unnamed curves. If two curves share a
// name, the lower slot wins; a null or unknown name gives -1.
int AnimCurve_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0, n = g_AnimCurveManager.SlotCount(); i < n; ++i)
        if (const CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i); c && c->m_name && *c->m_name == name) return i;
    return -1;
}

// Appends to out without clearing it. Slots can have gaps, so the indices listed need not be
// consecutive.
void AnimCurve_List(std::vector<int>& out) {
    for (int32_t i = 0, n = g_AnimCurveManager.SlotCount(); i < n; ++i)
        if (g_AnimCurveManager.GetCurveFromID(i)) out.push_back(i);
}

}  // namespace sequences
