#pragma once
// Animation curves: a curve is a named list of channels, a channel maps a
// position 0..1 to a value through its points. A channel never evaluates its
// points directly: it samples them once into cached (x, value) pairs (a copy
// for linear channels, centripetal Catmull-Rom or cubic Bezier samples
// otherwise) and interpolates linearly between two cached pairs found by
// bisection. The cache is rebuilt when the channel or a point changed, as
// the change stamps (sequence_base.h) tell.
//
//  C1. Curves in the curve table (g_AnimCurveManager) are global roots of
//      the collector; a curve leaves the table once, whichever of FreeCurve,
//      PreFree, Free or the destructor comes first.
//  C2. Channels and points are collected objects held by their curve and
//      channel; nothing deletes them but the collector.
//  C3. Catmull-Rom samples are clamped so the cached x ascend; Bezier samples
//      are not (handles that fold back give x out of order).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/sequence/object_table.h"
#include "runtime/sequence/sequence_base.h"

namespace sequences {

enum : int32_t { eACT_Linear = 0, eACT_CatmullRom = 1, eACT_Bezier = 2 };

struct SCurvePair {
    float x, value;
};

class CCurvePoint : public CSequenceBaseClass {
public:
    CCurvePoint();
    float m_x = 0, m_value = 0;
    float m_inX = 0, m_inValue = 0;    // Bezier handle before the point, relative to it
    float m_outX = 0, m_outValue = 0;  // Bezier handle after the point
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    CAnimCurveChannel();

    // The value at x (refresh, then the interpolation). Without cached pairs
    // 0; with one, its value.
    inline float Evaluate(float x);
    // The cached pairs after the refresh, and their number.
    const SCurvePair* GetCachedPoints(int& count);
    bool NeedsRegen() const;
    void UpdateCachedPoints();
    void ScrubCachedPoints() { m_cached.clear(); }
    SCurvePair* AllocNewCachedPoint();
    void ComputeCatmullRom();
    void ComputeBezier();

    void UpdateDirtiness() override;
    void ForEachChild(ChildFn fn, void* ctx) override;

    // Refresh before use: regenerates when there is no cache or a point is
    // newer than the channel (the walk only once per counter value).
    void Refresh() {
        if (m_cached.empty() || m_lastCheckIndex < g_CurrSeqObjChangeIndex) RefreshFromPoints();
    }
    void RefreshFromPoints();

    std::optional<std::string> m_name;
    int32_t m_type = eACT_Linear;
    int32_t m_iterations = 16;
    std::vector<CCurvePoint*> m_points;
    std::vector<SCurvePair> m_cached;
};

class CSequenceParameterTrack;

class CAnimCurve : public CSequenceBaseClass {
public:
    CAnimCurve();
    // Samples channel `curveChannel` (refreshed) into a track channel: each
    // cached (x, y) becomes (x * length + start, y * scale).
    void Evaluate(CSequenceParameterTrack* track, int curveChannel, int trackChannel, float start, float length,
                  float scale);
    ~CAnimCurve() override;
    void Free(bool keepMap) override;
    void PreFree() override;
    void UpdateDirtiness() override;
    void ForEachChild(ChildFn fn, void* ctx) override;

    int32_t m_index = -1;
    std::optional<std::string> m_name;
    std::vector<CAnimCurveChannel*> m_channels;
    bool m_isAsset = false;  // read from the data file: scripts may not destroy it
};

class CAnimCurveManager {
public:
    ~CAnimCurveManager() { Clean(); }
    // A new empty curve in the first free slot (the table doubles when full).
    CAnimCurve* GetNewCurve();
    // Takes the curve out of the table and releases its root (C1); nothing
    // for null or a curve the table does not hold.
    void FreeCurve(CAnimCurve* curve) { m_table.Release(curve); }
    bool IsLiveCurve(const CAnimCurve* curve) const { return m_table.Holds(curve); }
    CAnimCurve* GetCurveFromID(int32_t index) const { return m_table.Get(index); }
    CAnimCurve* GetCurveFromName(const char* name) const;
    // Releases every curve's root and empties the table.
    void Clean() { m_table.Clean(); }

    // The table's length / the curves it holds.
    int32_t SlotCount() const { return m_table.SlotCount(); }
    int32_t Count() const { return m_table.Count(); }
    // The chunk reader: exactly n slots (curves cut off leave the table but
    // stay alive as their holders keep them), then a curve at slot i.
    void Resize(uint32_t n) { m_table.Resize(n); }
    void Place(int32_t slot, CAnimCurve* curve) { m_table.Place(slot, curve); }
    // Empties the curve's slot when it still holds it (C1).
    void Release(CAnimCurve* curve) { m_table.Release(curve); }

private:
    CObjectTable<CAnimCurve> m_table;
};
extern CAnimCurveManager g_AnimCurveManager;

float CAnimCurveChannel::Evaluate(float x) {
    Refresh();
    const size_t c = m_cached.size();
    if (c == 0) return 0;
    const SCurvePair* p = m_cached.data();
    if (c == 1) return p[0].value;
    x = std::min(std::max(x, 0.0f), 1.0f);
    size_t lo = 0, hi = c - 1, mid = hi / 2;
    while (mid != lo) {
        if (p[mid].x > x)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    const SCurvePair a = p[lo], b = p[lo + 1];
    if (a.x == b.x) return a.value;
    return a.value + (b.value - a.value) * ((x - a.x) / (b.x - a.x));
}

// CatmullRomTime: t + d^power, d the single-precision distance of the two
// points (a squared distance of 0 counts as 0.0001).
double CatmullRomTime(double t, float x0, float y0, float x1, float y1, float power);

// Look-ups by index and name.
bool AnimCurve_Exists(int index);
const char* AnimCurve_Name(int index);
int AnimCurve_Find(const char* name);
void AnimCurve_List(std::vector<int>& out);

}  // namespace sequences
