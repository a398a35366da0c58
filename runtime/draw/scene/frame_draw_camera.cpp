// Plain cameras over a rectangle and the cache of ready-built 2D cameras.
#include <array>
#include <cmath>

#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/gfx/device.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/script/value/conversion.h"

namespace {

constexpr int kCacheSlots = 16;

// A slot's stamp is its m_targetInstance: the frame it was last filled or
// matched, -1 empty.
std::array<CCamera, kCacheSlots>& Slots() {
    static std::array<CCamera, kCacheSlots> slots;
    return slots;
}

bool Near(float a, float b) { return double(std::fabs(a - b)) <= g_KVLMathEpsilon; }

}  // namespace

CCamera* FindCachedCamera(float x, float y, float w, float h, float angle) {
    for (CCamera& c : Slots()) {
        if (c.GetTargetInstance() == -1) continue;
        if (Near(c.GetViewHeight(), h) && Near(c.GetViewWidth(), w) && Near(c.GetViewX(), x) &&
            Near(c.GetViewY(), y) && Near(c.GetViewAngle(), angle)) {
            c.SetTargetInstance(GraphicsPerf::ms_frames);
            return &c;
        }
    }
    return nullptr;
}

void CacheCamera(const CCamera* camera) {
    CCamera* chosen = nullptr;
    for (CCamera& c : Slots())
        if (c.GetTargetInstance() == -1) {
            chosen = &c;
            break;
        }
    if (chosen == nullptr)
        for (CCamera& c : Slots())
            if (c.GetTargetInstance() <= GraphicsPerf::ms_frames &&
                (chosen == nullptr || c.GetTargetInstance() < chosen->GetTargetInstance()))
                chosen = &c;
    if (chosen == nullptr) return;
    chosen->SetTargetInstance(GraphicsPerf::ms_frames);
    chosen->CopyFrom(camera);
}

CCamera* CachedCameraSlot(int slot) { return slot >= 0 && slot < kCacheSlots ? &Slots()[size_t(slot)] : nullptr; }

void ResetCameraCache() {
    for (CCamera& c : Slots()) c.SetTargetInstance(-1);
}

void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera) {
    if (camera == nullptr) return;
    if (camera->Is2D()) {
        if (const CCamera* cached = FindCachedCamera(x, y, w, h, angle)) {
            camera->CopyFrom(cached);
            camera->ApplyMatrices();
            return;
        }
    }
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    if (!camera->Is2D()) {
        // Looks at the rectangle's centre from w in front, so the projection
        // covers exactly w x h at the room plane; not cached.
        camera->Build3DView(x + w * 0.5f, y + h * 0.5f);
        camera->ApplyMatrices();
        StoreViewArea(x, y, w, h, angle);
        return;
    }
    camera->Build2DView(x + w * 0.5f, y + h * 0.5f);
    camera->ApplyMatrices();
    CacheCamera(camera);
}
