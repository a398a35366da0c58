// STAND-IN(sequence) (see animcurve_standins.h).
#include "runtime/gamelib/animcurve_standins.h"

#include <algorithm>

#include "runtime/gamelib/resource_functions.h"
#include "runtime/room/layer_standins.h"
#include "runtime/script/value/value.h"

CAnimCurveManager g_AnimCurveManager;

// For points (0, 0) and (2, 10), x = 0.5 gives 0 + 10 * 0.5 / 2 = 2.5. The binary search relies on
// m_points being sorted by m_x.
float CAnimCurveChannel::Evaluate(float x) const {
    if (m_points.empty()) return 0;
    if (x <= m_points.front().m_x) return m_points.front().m_value;
    if (x >= m_points.back().m_x) return m_points.back().m_value;
    // The two range checks above guarantee a point on either side: x is greater than the first m_x
    // and less than the last, so the result is neither begin nor end. As b.m_x > x >= a.m_x, the
    // divisor is above zero, even where neighbouring points share an m_x; at such an x the last of
    // them counts.
    const auto after = std::upper_bound(m_points.begin(), m_points.end(), x,
                                        [](float v, const CCurvePoint& p) { return v < p.m_x; });
    const CCurvePoint& a = *(after - 1);
    const CCurvePoint& b = *after;
    return a.m_value + (b.m_value - a.m_value) * (x - a.m_x) / (b.m_x - a.m_x);
}

CAnimCurve* CAnimCurveManager::GetNewCurve() {
    auto curve = std::make_unique<CAnimCurve>();
    // The id is the slot index, taken before the push. Freeing keeps the slot, so after curves 0,
    // 1 and 2 with 1 freed, the next id is 3. Growth of the vector moves only the owning pointers,
    // so curve addresses handed out earlier stay valid.
    curve->m_id = int32_t(m_curves.size());
    m_curves.push_back(std::move(curve));
    return m_curves.back().get();
}

CAnimCurve* CAnimCurveManager::GetCurveFromID(int32_t id) const {
    return id >= 0 && size_t(id) < m_curves.size() ? m_curves[size_t(id)].get() : nullptr;
}

void CAnimCurveManager::FreeCurve(CAnimCurve* curve) {
    // Empties the slot but does not erase it; erasing would shift every later curve away from its
    // id.
    if (IsLiveCurve(curve)) m_curves[size_t(curve->m_id)].reset();
}

// Reads m_id through the pointer, so the argument must be null or point to an existing curve. A
// pointer that may be stale is checked with CurveOfObject instead.
bool CAnimCurveManager::IsLiveCurve(const CAnimCurve* curve) const {
    return curve != nullptr && GetCurveFromID(curve->m_id) == curve;
}

int32_t CAnimCurveManager::AddAsset_StandIn(const char* name) {
    CAnimCurve* curve = GetNewCurve();
    curve->m_name = name;
    curve->m_isEditorMade = true;
    return curve->m_id;
}

CSequenceObjectProxy::CSequenceObjectProxy(int kind, const char* className) : VXObjectBase(0, int(VALUE_UNSET)) {
    m_kind = kind;
    m_pClass = className;
    RegisterNew();
}

CSequenceObjectProxy* MakeSequenceObject(CSequence* sequence) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_SEQUENCE, "CSequence");
    proxy->m_id = sequence->m_id;
    // Id and address are both recorded, because SequenceOfObject accepts the proxy only while the
    // two still agree.
    proxy->m_pTarget = sequence;
    return proxy;
}

// Carries just the id: m_pTarget stays null, so SequenceOfObject gives null for such a proxy.
CSequenceObjectProxy* MakeSequenceInstanceObject(int32_t instanceId) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_SEQUENCE_INSTANCE, "CSequenceInstance");
    proxy->m_id = instanceId;
    return proxy;
}

CSequenceObjectProxy* MakeCurveObject(CAnimCurve* curve) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_ANIMCURVE, "CAnimCurve");
    proxy->m_id = curve->m_id;
    proxy->m_pTarget = curve;
    return proxy;
}

CSequenceObjectProxy* MakeChannelObject(std::shared_ptr<CAnimCurveChannel> channel) {
    auto* proxy = new CSequenceObjectProxy(OBJECT_KIND_ANIMCURVE_CHANNEL, "CAnimCurveChannel");
    // Shared ownership keeps the channel usable after its curve is freed. The proxy's m_id stays
    // -1, so it does not lead back to a curve.
    proxy->m_channel = std::move(channel);
    return proxy;
}

CSequenceObjectProxy* SequenceObjectOf(const RValue& value, int kind) {
    // The downcast below rests on m_kind alone, so the object's kind is compared as well as the
    // value's.
    if ((value.kind & KIND_MASK) != VALUE_OBJECT || value.pObj == nullptr || value.pObj->m_kind != kind) return nullptr;
    return static_cast<CSequenceObjectProxy*>(value.pObj);
}

// Rule 1: the slot of the id still holding the very object the proxy was
// made for (the pointer is compared, never followed).
CSequence* SequenceOfObject(const CSequenceObjectProxy* proxy) {
    CSequence* s = proxy ? rooms::CSequenceManager::GetSequenceFromID(proxy->m_id) : nullptr;
    return s != nullptr && s == proxy->m_pTarget ? s : nullptr;
}

CAnimCurve* CurveOfObject(const CSequenceObjectProxy* proxy) {
    // A freed curve leaves a null slot, so its proxies give null from then on.
    CAnimCurve* c = proxy ? g_AnimCurveManager.GetCurveFromID(proxy->m_id) : nullptr;
    return c != nullptr && c == proxy->m_pTarget ? c : nullptr;
}

// Returns the lowest id with that name when several curves share it; slots of freed curves are
// skipped.
int AnimCurve_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0, n = g_AnimCurveManager.GetCurveCount(); i < n; ++i)
        if (const CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i); c && c->m_name == name) return i;
    return -1;
}

// The text belongs to the curve, so the pointer must not be kept beyond the curve's life or a
// change of its name.
const char* AnimCurve_Name(int index) {
    const CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(index);
    return c ? c->m_name.c_str() : nullptr;
}

bool AnimCurve_Exists(int index) { return g_AnimCurveManager.GetCurveFromID(index) != nullptr; }

// Appends in rising id order and keeps whatever `out` already held.
void AnimCurve_List(std::vector<int>& out) {
    for (int32_t i = 0, n = g_AnimCurveManager.GetCurveCount(); i < n; ++i)
        if (g_AnimCurveManager.GetCurveFromID(i)) out.push_back(i);
}
