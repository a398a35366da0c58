#include "runtime/run/other_events.h"

#include <cmath>

#include "runtime/debug/profiler/profiler.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_standins.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/room/live_room.h"
#include "runtime/draw/camera.h"
#include "runtime/run/event_dispatch.h"
#include "runtime/script/value/conversion.h"
#include "runtime/sequence/sequence_events.h"


namespace {

enum : int {
    OTHER_OUTSIDE_ROOM = 0,
    OTHER_INTERSECT_BOUNDARY = 1,
    OTHER_ANIMATION_END = 7,
    OTHER_OUTSIDE_VIEW = 40,
    OTHER_VIEW_BOUNDARY = 50,
};
constexpr uint32_t kOutsideRoomLatch = 0x2000;
// UI-layer instances get no boundary or view event.
constexpr uint32_t kNoBoundary = kDispatchExcluded | INSTANCE_FLAG_UI_LAYER;

void RaiseOther(CInstance* inst, int subtype) { gamedata::Perform_Event(inst, inst, 7, subtype); }

// ---- the frame sequence of a sprite ----------------------------------------------
// A keyframe's `frame` is where it starts on the head's axis; keyframe k
// shows image k.

const std::vector<SSpriteFrameKey>* FrameKeys(const CSprite* sprite) {
    return Sprite_FrameKeys(sprite);
}

// The image the frames track shows at `head`: the last keyframe starting at
// or before it (the first before them all).
float FrameAt(const std::vector<SSpriteFrameKey>& keys, float head) {
    size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].frame <= head) ++k;
    return float(k);
}

// STAND-IN(sequence) for the sequences subject's playback modes: the sequence loops
// over its length (the end of its last keyframe); wrapping finishes a pass.
void HandleSequenceWrapping(const std::vector<SSpriteFrameKey>& keys, float& head, bool& wrapped, bool& finished) {
    float length = 0;
    for (const SSpriteFrameKey& k : keys) length = std::max(length, k.frame + k.length);
    wrapped = finished = false;
    if (length <= 0 || (head >= 0 && head < length)) return;
    head = std::fmod(head, length);
    if (head < 0) head += length;
    wrapped = finished = true;
}

// The playback rate of a sprite (or its sequence) per game step; 0 when it
// counts per second and the game has no frame rate.
double StepRate(const CSprite& sprite) {
    if (sprite.m_playbackSpeedType == 1) return sprite.m_playbackSpeed;
    const double fps = g_GameTimer.GetFrameRate();
    return fps != 0 ? sprite.m_playbackSpeed / fps : 0;
}

void AnimateSequence(CInstance* inst, const CSprite& sprite, const std::vector<SSpriteFrameKey>& keys) {
    // A script set the image index: the head follows it first.
    if (std::fabs(double(inst->i_imageindex) - FrameAt(keys, inst->i_sequencePos)) > g_KVLMathEpsilon)
        SetNewSequencePosition(inst, ConvertImageIndexToSequencePos(inst, inst->i_imageindex), true);
    const double advance = double(inst->i_sequenceDir) * inst->i_imagespeed * StepRate(sprite);
    SetNewSequencePosition(inst, float(inst->i_sequencePos + advance), false);
}

// ---- views -----------------------------------------------------------------

struct SViewShape {
    bool corners = false;  // c and e are known
    double c[4][2] = {}, e[4][2] = {};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    // > 0: beyond edge k.
    double Side(int k, double x, double y) const { return (y - c[k][1]) * e[k][0] - (x - c[k][0]) * e[k][1]; }
    bool PointBeyondAnEdge(double x, double y) const {
        for (int k = 0; k < 4; ++k)
            if (Side(k, x, y) > 0) return true;
        return false;
    }
    // Some edge has all four box corners on or beyond it.
    bool BoxBeyondAnEdge(const SInstanceBBox& b) const {
        for (int k = 0; k < 4; ++k)
            if (Side(k, b.left, b.top) >= 0 && Side(k, b.right, b.top) >= 0 && Side(k, b.right, b.bottom) >= 0 &&
                Side(k, b.left, b.bottom) >= 0)
                return true;
        return false;
    }
    bool BoxInside(const SInstanceBBox& b) const {
        for (int k = 0; k < 4; ++k)
            if (Side(k, b.left, b.top) > 0 || Side(k, b.right, b.top) > 0 || Side(k, b.right, b.bottom) > 0 ||
                Side(k, b.left, b.bottom) > 0)
                return false;
        return true;
    }
    bool BoxOutsideBounds(const SInstanceBBox& b) const {
        return minX > b.right || b.left > maxX || minY > b.bottom || b.top > maxY;
    }
};

SViewShape ViewShape(const rooms::CViewKV& view) {
    SViewShape v;
    CCamera* camera = g_CM.GetCamera(view.cameraId);
    if (!camera) return v;
    if (camera->IsViewDirty()) camera->CameraUpdate();
    const vxMatrix inverse = camera->GetInvViewProjMat();
    const float* m = inverse.m;
    static const double kClip[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int k = 0; k < 4; ++k) {
        const double x = kClip[k][0], y = kClip[k][1];
        // The camera's float inverse puts a whole corner a rounding step
        // off (1 / (2 / 30) is 14.999999): corners snap to 1/1024 of a pixel
        // so that a point on an edge stays inside.
        v.c[k][0] = std::round((m[0] * x + m[4] * y + m[12]) * 1024.0) / 1024.0;
        v.c[k][1] = std::round((m[1] * x + m[5] * y + m[13]) * 1024.0) / 1024.0;
    }
    double lo[2] = {v.c[0][0], v.c[0][1]}, hi[2] = {v.c[0][0], v.c[0][1]};
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        v.e[k][0] = v.c[n][0] - v.c[k][0];
        v.e[k][1] = v.c[n][1] - v.c[k][1];
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], v.c[k][a]);
            hi[a] = std::max(hi[a], v.c[k][a]);
        }
    }
    v.minX = float(int(lo[0]));
    v.minY = float(int(lo[1]));
    v.maxX = float(int(hi[0]));
    v.maxY = float(int(hi[1]));
    v.corners = true;
    return v;
}

bool HasShape(const CInstance* inst) {
    return Sprite_Data(inst->i_spriteindex) || Sprite_Data(inst->i_maskindex);
}

const SInstanceBBox& Box(CInstance* inst) {
    inst->Maybe_Compute_BoundingBox(true);
    return inst->i_bbox;
}

bool OutsideView(CInstance* inst, const SViewShape& v) {
    if (!HasShape(inst)) {
        const float x = inst->i_x, y = inst->i_y;
        if (x < v.minX || x > v.maxX || y < v.minY || y > v.maxY) return true;
        return v.corners && v.PointBeyondAnEdge(x, y);
    }
    const SInstanceBBox& b = Box(inst);
    if (v.BoxOutsideBounds(b)) return true;
    return v.corners && v.BoxBeyondAnEdge(b);
}

bool OnViewBoundary(CInstance* inst, const SViewShape& v) {
    if (!HasShape(inst)) return false;
    const SInstanceBBox& b = Box(inst);
    if (v.BoxOutsideBounds(b)) return false;
    if (!v.corners) return !(b.right < v.maxX && b.left > v.minX && b.bottom < v.maxY && b.top > v.minY);
    return !v.BoxBeyondAnEdge(b) && !v.BoxInside(b);
}

}  // namespace

void SetNewSequencePosition(CInstance* inst, float position, bool fromScript) {
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    const auto* keys = FrameKeys(sprite);
    inst->i_lastSequencePos = inst->i_sequencePos;
    inst->i_sequencePos = position;
    if (!keys) return;
    bool wrapped, finished;
    HandleSequenceWrapping(*keys, inst->i_sequencePos, wrapped, finished);
    inst->i_imageindex = FrameAt(*keys, inst->i_sequencePos);
    // The message keys of the sprite's sequence passed between the two heads
    // (a script setting the position passes none).
    if (!fromScript && sprite->m_pSequenceAsset != nullptr)
        sequences::HandleSpriteMessageEvents(sprite->m_pSequenceAsset, inst->i_id, g_GameTimer.GetFPS(),
                                             sprite->m_playbackSpeed, inst->i_sequenceDir, inst->i_lastSequencePos,
                                             inst->i_sequencePos);
    if (finished) Instance_AnimationEnded(inst);
}

float ConvertImageIndexToSequencePos(CInstance* inst, float imageIndex) {
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    const auto* keys = FrameKeys(sprite);
    const int count = inst->GetImageNumber();
    if (!keys || count <= 0) return imageIndex;
    double f = double(imageIndex) / count;
    f -= std::trunc(f);
    if (f < 0) f += 1;
    const double b = double(keys->size()) * f;
    double whole = std::floor(b), r = b - whole;
    if (r + g_KVLMathEpsilon >= 1) {
        whole += 1;
        r = 0;
    }
    const size_t i = size_t(std::clamp(whole, 0.0, double(keys->size() - 1)));
    return float((*keys)[i].frame + r * (*keys)[i].length);
}

void Instance_RaiseAnimationEnd(CInstance* inst) { RaiseOther(inst, OTHER_ANIMATION_END); }

void Instance_AnimateSprite(CInstance* inst, const CSprite* sprite) {
    if (const auto* keys = FrameKeys(sprite)) {
        AnimateSequence(inst, *sprite, *keys);
        return;
    }
    inst->i_imageindex = float(inst->i_imageindex + StepRate(*sprite) * inst->i_imagespeed);

    const int n = sprite->m_numFrames;  // GetImageNumber without the second look-up
    if (n == 0) {
        Instance_AnimationEnded(inst);
        return;
    }
    const float index = inst->i_imageindex;
    if (index >= 0 && index < float(n)) return;
    float wrapped = std::fmod(index, float(n));
    if (wrapped < 0) wrapped += float(n);
    inst->i_frameWrapTotal += index - wrapped;
    inst->i_imageindex = wrapped;
    Instance_AnimationEnded(inst);
}

void HandleOther() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_HandleOther);
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return;
    const float width = float(room->m_width), height = float(room->m_height);
    // Without a shape both room events test the position, edges included.
    auto pointOutside = [&](const CInstance* inst) {
        return inst->i_x < 0 || inst->i_x > width || inst->i_y < 0 || inst->i_y > height;
    };

    ForEachEventInstance(7, OTHER_OUTSIDE_ROOM, kDispatchExcluded, [&](CInstance* inst) {
        bool outside = pointOutside(inst);
        if (HasShape(inst)) {
            const SInstanceBBox& b = Box(inst);
            outside = b.right < 0 || b.left > width || b.bottom < 0 || b.top > height;
        }
        if (!outside) {
            inst->m_Instflags &= ~kOutsideRoomLatch;
            return;
        }
        if (inst->m_Instflags & kOutsideRoomLatch) return;
        inst->m_Instflags |= kOutsideRoomLatch;
        RaiseOther(inst, OTHER_OUTSIDE_ROOM);
    });

    ForEachEventInstance(7, OTHER_INTERSECT_BOUNDARY, kNoBoundary, [&](CInstance* inst) {
        bool raise = pointOutside(inst);
        if (HasShape(inst)) {
            const SInstanceBBox& b = Box(inst);
            raise = b.left < 0 || b.right > width || b.top < 0 || b.bottom > height;
        }
        if (raise) RaiseOther(inst, OTHER_INTERSECT_BOUNDARY);
    });

    if (!room->m_enableViews) return;
    SViewShape views[rooms::kRoomViewCount];
    for (uint32_t j = 0; j < rooms::kRoomViewCount; ++j)
        if (room->m_views[j]->visible) views[j] = ViewShape(*room->m_views[j]);

    // One pass per visible view and event: outside views first, then boundaries.
    auto perView = [&](int base, bool (*test)(CInstance*, const SViewShape&)) {
        for (uint32_t j = 0; j < rooms::kRoomViewCount; ++j) {
            if (!room->m_views[j]->visible) continue;
            const int subtype = base + int(j);
            ForEachEventInstance(7, subtype, kNoBoundary, [&](CInstance* inst) {
                if (test(inst, views[j])) RaiseOther(inst, subtype);
            });
        }
    };
    perView(OTHER_OUTSIDE_VIEW, OutsideView);
    perView(OTHER_VIEW_BOUNDARY, OnViewBoundary);
}
