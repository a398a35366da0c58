#include "runtime/room/room_camera_standin.h"

namespace rooms {

CCameraManagerStandIn g_CM;

int32_t CCameraManagerStandIn::CreateCameraFromView(const CViewKV&) { return m_count++; }

int32_t CCameraManagerStandIn::CloneCamera(int32_t id) { return id >= 0 && id < m_count ? m_count++ : -1; }

}  // namespace rooms
