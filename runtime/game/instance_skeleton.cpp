// The instance side of skeleton sprites: posing an instance's skeleton from
// its own frame, a skeleton against a sprite's mask, and the services the
// skeleton layer calls.
#include "runtime/game/instance_skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/draw/rect.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/script/object/object.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"

bool CSkeletonInstance::SetAnimationTransformInstance(CInstance* instance) {
    if (!instance) return false;
    const float frame = instance->GetImageIndex() + instance->i_frameWrapTotal;
    instance->i_frameWrapTotal = 0;
    CInstance* saved = CSkeletonSprite::ms_drawInstance;
    CSkeletonSprite::ms_drawInstance = instance;
    const bool posed = SetAnimationTransform(frame, instance->i_imagescalex, instance->i_imagescaley,
                                             instance->i_imageangle, nullptr, Sprite_Data(instance->i_spriteindex));
    CSkeletonSprite::ms_drawInstance = saved;
    return posed;
}

bool CSkeletonInstance::SpriteCollision(float frame, float x, float y, float xscale, float yscale, float angle,
                                        CSprite* sprite, const tagVXRECT* orect, int oframe, float ox, float oy,
                                        float oxscale, float oyscale, float oangle) {
    if (!sprite || sprite->m_numFrames <= 0 || !orect) return false;
    SetAnimationTransform(frame, xscale, yscale, angle, nullptr, nullptr);
    if (!m_rotatedBounds || m_rotatedBounds->count == 0) return false;
    const uint8_t* mask = sprite->GetMaskData(oframe);
    const double a = double(oangle) * M_PI / 180.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    const int i0 = int(std::max(m_rotatedBounds->minX + x, orect->left));
    const int i1 = int(std::min(m_rotatedBounds->maxX + x, orect->right));
    const int j0 = int(std::max(m_rotatedBounds->minY + y, orect->top));
    const int j1 = int(std::min(m_rotatedBounds->maxY + y, orect->bottom));
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) {
            const float dx = float(i) - ox, dy = float(j) - oy;
            const float sx = sprite->m_xOrigin + (dx * c - dy * s) / oxscale;
            const float sy = sprite->m_yOrigin + (dx * s + dy * c) / oyscale;
            if (sprite->ColMaskSet(sx, sy, mask, oxscale, oyscale, true) &&
                spSkeletonBounds_containsPoint(m_rotatedBounds, float(i) - x, float(j) - y))
                return true;
        }
    return false;
}

bool CSprite::GetSkeletonSlotsAtPoint(CInstance* instance, float x, float y, CDS_List* list) {
    if (m_type != SPRITE_TYPE_SKELETON || !instance || !list || !m_pSkeleton) return false;
    CSkeletonInstance* skeleton = instance->SkeletonAnimation();
    const float frames = skeleton ? skeleton->FrameCount(this, 0) : 0;
    const float frame = CSprite::fwrap(instance->GetImageIndex(), frames);
    m_pSkeleton->GetSlotsAtSpritePos(instance, nullptr, nullptr, frame, instance->i_imagescalex,
                                     instance->i_imagescaley, instance->i_imageangle, x - instance->i_x,
                                     y - instance->i_y, list);
    return true;
}

namespace {

void PerformOther(CInstance* instance, int subtype) {
    if (instance && instance->m_kind == OBJECT_KIND_INSTANCE) gamedata::Perform_Event(instance, instance, 7, subtype);
}

float GameFps() { return float(g_GameTimer.GetFPS()); }

float ImageSpeed(CInstance* instance) { return instance->i_imagespeed; }

float SpriteFps(CSprite* sprite) { return sprite->m_playbackSpeedType == 1 ? -1.0f : sprite->m_playbackSpeed; }

CSprite* InstanceSprite(CInstance* instance) { return Sprite_Data(instance->i_spriteindex); }

CSkeletonInstance* InstanceSkeleton(CInstance* instance) {
    return instance->m_kind == OBJECT_KIND_INSTANCE ? instance->SkeletonAnimation() : nullptr;
}

void Placement(CInstance* instance, float* angle, float* x, float* y) {
    *angle = instance->i_imageangle, *x = instance->i_x, *y = instance->i_y;
}

}  // namespace

void InstallSkeletonServices() {
    g_SkeletonServices.performOtherEvent = PerformOther;
    g_SkeletonServices.gameFps = GameFps;
    g_SkeletonServices.imageSpeed = ImageSpeed;
    g_SkeletonServices.spriteFps = SpriteFps;
    g_SkeletonServices.instanceSprite = InstanceSprite;
    g_SkeletonServices.instanceSkeleton = InstanceSkeleton;
    g_SkeletonServices.instancePlacement = Placement;
    g_SkeletonServices.eventDataMap = &g_EventDataMapIndex;
}
