#pragma once
// STAND-IN for the camera manager until cameras and views are drawn: it
// hands out camera ids (one per view read from a room) and keeps the count of
// cameras kept across rooms.
#include <cstdint>

namespace rooms {

struct CViewKV;

class CCameraManagerStandIn {
public:
    // A new camera for a view read from the file; returns its id (0, 1, ...).
    int32_t CreateCameraFromView(const CViewKV& view);
    // A copy of camera `id`, or -1 when there is none.
    int32_t CloneCamera(int32_t id);
    int32_t Count() const { return m_count; }
    // Cameras below this count are kept when a room ends.
    void SetKeptCount(int32_t n) { m_kept = n; }
    int32_t KeptCount() const { return m_kept; }
    void Reset() { m_count = m_kept = 0; }

private:
    int32_t m_count = 0, m_kept = 0;
};

extern CCameraManagerStandIn g_CM;

}  // namespace rooms
