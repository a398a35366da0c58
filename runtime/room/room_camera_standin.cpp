#include "runtime/room/room_camera_standin.h"

#include <cmath>
#include <numbers>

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

}  // namespace rooms
