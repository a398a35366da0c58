/*
 * Keeps each camera's view in a vector indexed by camera id, with m_count as the next id to hand
 * out. Creating or cloning appends one view and raises the count, so ids stay dense until Reset or
 * DeSerialize replaces the set. Matrices are worked out from the stored view at each request.
 */
#include "runtime/room/room_camera_standin.h"

#include <cmath>
#include <numbers>

#include "runtime/buffer/buffer_typed.h"
#include "runtime/room/room_record.h"

namespace rooms {

CCameraManagerStandIn g_CM;

int32_t CCameraManagerStandIn::CreateCameraFromView(const CViewKV& view) {
    m_views.push_back(SCameraViewStandIn{view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle});
    return m_count++;
}

int32_t CCameraManagerStandIn::CloneCamera(int32_t id) {
    if (id < 0 || id >= m_count) return -1;
    const SCameraViewStandIn copy = m_views[size_t(id)];
    m_views.push_back(copy);
    return m_count++;
}

SCameraViewStandIn* CCameraManagerStandIn::GetCamera(int32_t id) {
    return id >= 0 && id < m_count && size_t(id) < m_views.size() ? &m_views[size_t(id)] : nullptr;
}

bool CCameraManagerStandIn::GetInverseViewProjection(int32_t id, double out[16]) {
    // With x = y = 0, 640 x 480 and angle 0, hw is 320 and hh is 240, so clip (1, 1) maps to (320
    // + 320, 240 + 240) = (640, 480).
    const SCameraViewStandIn* v = GetCamera(id);
    if (!v) return false;
    const double a = double(v->angle) * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double hw = v->width / 2.0, hh = v->height / 2.0;
    for (int i = 0; i < 16; ++i) out[i] = 0;
    out[0] = c * hw;
    out[1] = s * hw;
    out[4] = -s * hh;
    out[5] = c * hh;
    out[10] = 1;
    out[12] = v->x + hw;
    out[13] = v->y + hh;
    out[15] = 1;
    return true;
}

void CCameraManagerStandIn::Serialize(IBuffer* buffer) const {
    BufferPutS32(buffer, m_count);
    BufferPutS32(buffer, m_kept);
    for (int32_t i = 0; i < m_count; ++i) {
        const SCameraViewStandIn v = size_t(i) < m_views.size() ? m_views[size_t(i)] : SCameraViewStandIn{};
        for (float f : {v.x, v.y, v.width, v.height, v.angle}) BufferPutF32(buffer, f);
    }
}

bool CCameraManagerStandIn::DeSerialize(IBuffer* buffer) {
    BufferTypedReader in(buffer);
    int32_t count = 0, kept = 0;
    if (!in.S32(count) || !in.S32(kept) || !in.Fits(count, 5 * 4)) return false;
    // Views are read into a local vector, so a failure part way leaves the current cameras
    // untouched.
    std::vector<SCameraViewStandIn> views(static_cast<size_t>(count));
    for (SCameraViewStandIn& v : views)
        if (!in.F32(v.x) || !in.F32(v.y) || !in.F32(v.width) || !in.F32(v.height) || !in.F32(v.angle)) return false;
    m_views = std::move(views);
    m_count = count;
    // Keeps the kept count within 0..count: 7 kept of 3 cameras becomes 3.
    m_kept = kept < 0 ? 0 : (kept > count ? count : kept);
    return true;
}

}  // namespace rooms
