#pragma once
// STAND-IN for the camera manager until cameras and views are drawn: it
// hands out camera ids (one per view read from a room), keeps the count of
// cameras kept across rooms, and each camera's view rectangle and angle with
// the inverse view-projection they give.
#include <cstdint>
#include <vector>

class IBuffer;

namespace rooms {

struct CViewKV;

// What a camera shows: a rectangle of the room (pixels) turned by an angle
// (degrees) about its centre.
struct SCameraViewStandIn {
    float x = 0, y = 0, width = 640, height = 480, angle = 0;
};

class CCameraManagerStandIn {
public:
    // A new camera for a view read from the file; returns its id (0, 1, ...).
    int32_t CreateCameraFromView(const CViewKV& view);
    // A copy of camera `id`, or -1 when there is none.
    int32_t CloneCamera(int32_t id);
    int32_t Count() const { return m_count; }
    // Camera `id`'s view, or null when there is none.
    SCameraViewStandIn* GetCamera(int32_t id);
    // Brings the camera's matrices up to date with its view (nothing to do
    // while the stand-in computes them on demand).
    void CameraUpdate(int32_t) {}
    // The inverse view-projection of camera `id`, column-major: clip-space
    // (-1..1, +1 the bottom of the view) to room coordinates. False when
    // there is no such camera.
    bool GetInverseViewProjection(int32_t id, double out[16]);
    // Cameras below this count are kept when a room ends.
    void SetKeptCount(int32_t n) { m_kept = n; }
    int32_t KeptCount() const { return m_kept; }
    // The saved-game section: s32 count, s32 kept count, then per camera
    // five f32 (x, y, width, height, angle). Reading replaces every camera;
    // false (nothing changed) when the section is short or its counts do
    // not fit the bytes left.
    void Serialize(IBuffer* buffer) const;
    bool DeSerialize(IBuffer* buffer);
    void Reset() {
        m_count = m_kept = 0;
        m_views.clear();
    }

private:
    int32_t m_count = 0, m_kept = 0;
    std::vector<SCameraViewStandIn> m_views;  // by id
};

extern CCameraManagerStandIn g_CM;

}  // namespace rooms
