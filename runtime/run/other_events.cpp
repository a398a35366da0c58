#include "runtime/run/other_events.h"

#include <cmath>

#include "runtime/debug/profiler/profiler.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/room/live_room.h"
#include "runtime/draw/camera.h"
#include "runtime/run/event_dispatch.h"
#include "runtime/script/value/conversion.h"
#include "runtime/room/layers.h"
#include "runtime/sequence/seq_stack.h"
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

// ---- the sequence of a sprite ---------------------------------------------------

// The playback rate of a sprite or of its sequence per game step: its speed
// when that counts per game frame, else its speed per second over the frame
// rate (0 when the game has none).
double StepRate(float speed, bool perGameFrame) {
    if (perGameFrame) return speed;
    const double fps = g_GameTimer.GetFrameRate();
    return fps != 0 ? speed / fps : 0;
}

void AnimateSequence(CInstance* inst, const sequences::CSequence& sequence,
                     const sequences::CSequenceSpriteFramesTrack& frames) {
    // A script set the image index: the head follows it first.
    if (frames.m_pKeyframeStore != nullptr && frames.m_pKeyframeStore->getKeyframeCount() > 0 &&
        std::fabs(double(inst->i_imageindex) - Sequence_FrameAt(sequence, frames, inst->i_sequencePos)) >
            g_KVLMathEpsilon)
        SetNewSequencePosition(inst, ConvertImageIndexToSequencePos(inst, inst->i_imageindex), true);
    const double rate = StepRate(sequence.m_playbackSpeed, sequence.m_playbackSpeedType != 0);
    const double advance = double(inst->i_sequenceDir) * inst->i_imagespeed * rate;
    SetNewSequencePosition(inst, float(inst->i_sequencePos + advance), false);
}

// The id of the layer element that holds the instance in the running room;
// -1 for none.
int32_t ElementIdOf(const CInstance* inst) {
    rooms::CRoom* room = rooms::Run_Room;
    if (room == nullptr || room->m_Layers.m_InstanceElementLookup == nullptr) return -1;
    rooms::CLayerInstanceElement* element = nullptr;
    room->m_Layers.m_InstanceElementLookup->Find(inst->i_id, element);
    return element != nullptr ? element->m_id : -1;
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
    sequences::CSequence* sequence = sprite != nullptr ? sprite->m_pSequence : nullptr;
    inst->i_lastSequencePos = inst->i_sequencePos;
    inst->i_sequencePos = position;
    if (sequence == nullptr) return;
    // The wrap sees the head's velocity; a bounce of a ping-pong sequence
    // turns the head round for the steps that follow.
    float speed = inst->i_sequenceDir * inst->i_imagespeed;
    const float before = speed;
    bool finished = false, wrapped = false;
    sequences::HandleSequenceWrapping(sequence, inst->i_sequencePos, speed, finished, wrapped);
    if (inst->i_imagespeed != 0 && (speed < 0) != (before < 0)) inst->i_sequenceDir = -inst->i_sequenceDir;
    if (const sequences::CSequenceSpriteFramesTrack* frames = Sequence_FramesTrack(sequence))
        inst->i_imageindex = float(Sequence_FrameAt(*sequence, *frames, inst->i_sequencePos));
    // The message keys of the sprite's sequence passed between the two heads
    // (a script setting the position passes none), as events of the layer
    // element that holds the instance.
    const auto* messages = sequence->m_pMessageEventKeyframes;
    if (!fromScript && sprite->m_playbackSpeed != 0 && messages != nullptr && messages->getKeyframeCount() > 0) {
        const int32_t element = ElementIdOf(inst);
        if (element >= 0)
            sequences::HandleSpriteMessageEvents(sequence, element, g_GameTimer.GetFPS(), sprite->m_playbackSpeed,
                                                 speed, inst->i_lastSequencePos, inst->i_sequencePos);
    }
    // Animation end when the sequence finishes (a played-once sequence reaching
    // an end); a looping or ping-pong sequence wraps without finishing.
    if (finished) Instance_AnimationEnded(inst);
}

float ConvertImageIndexToSequencePos(CInstance* inst, float imageIndex) {
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    const SpriteFrameStore* keys = Sprite_FrameKeys(sprite);
    const int count = inst->GetImageNumber();
    if (!keys || count <= 0) return imageIndex;
    const size_t k = keys->m_keyframes.size();
    double f = double(imageIndex) / count;
    f -= std::trunc(f);
    if (f < 0) f += 1;
    const double b = double(k) * f;
    double whole = std::floor(b), r = b - whole;
    if (r + g_KVLMathEpsilon >= 1) {
        whole += 1;
        r = 0;
    }
    const auto* keyframe = keys->m_keyframes[size_t(std::clamp(whole, 0.0, double(k - 1)))];
    return keyframe != nullptr ? float(keyframe->m_key + r * keyframe->m_length) : imageIndex;
}

void Instance_RaiseAnimationEnd(CInstance* inst) { RaiseOther(inst, OTHER_ANIMATION_END); }

void Instance_AnimateSprite(CInstance* inst, const CSprite* sprite) {
    if (const sequences::CSequenceSpriteFramesTrack* frames = Sprite_FramesTrack(sprite)) {
        AnimateSequence(inst, *sprite->m_pSequence, *frames);
        return;
    }
    inst->i_imageindex =
        float(inst->i_imageindex + StepRate(sprite->m_playbackSpeed, sprite->m_playbackSpeedType == 1) * inst->i_imagespeed);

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
