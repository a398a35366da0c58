// The instance forms of sprite drawing: a sprite drawn with an instance's
// own position, frame, scale, angle, blend and alpha. They live with the
// instances because they read them; the drawing itself is the sprites'.
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/game/instance.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

// A skeleton sprite drawn for an instance: its own skeleton posed at its
// image index (the pending wrap added back), position, scale and angle.
void DrawSkeletonOf(CSprite* sprite, CInstance* instance) {
    if (!sprite->m_pSkeleton) {
        instance->i_frameWrapTotal = 0;
        return;
    }
    CInstance* saved = CSkeletonSprite::ms_drawInstance;
    CSkeletonSprite::ms_drawInstance = instance;
    const float frame = instance->GetImageIndex() + instance->i_frameWrapTotal;
    instance->i_frameWrapTotal = 0;
    sprite->m_pSkeleton->Draw(frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                              instance->i_imageangle, instance->i_imageblend, instance->i_imagealpha, sprite);
    CSkeletonSprite::ms_drawInstance = saved;
}

}  // namespace

void CSprite::Draw(CInstance* instance) {
    CProfiler::ScopeBlock block(6, 15);
    if (instance == nullptr || m_numFrames <= 0) return;
    if (m_type == SPRITE_TYPE_SKELETON) {
        DrawSkeletonOf(this, instance);
        return;
    }
    spritedraw::DrawScaled(this, GetIndexFromImageIndex(instance->GetImageIndex(), m_numFrames), instance->i_x,
                           instance->i_y, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle,
                           instance->i_imageblend, instance->i_imagealpha, 3, 4);
}

void CSprite::DrawSimple(CInstance* instance) {
    CProfiler::ScopeBlock block(6, 16);
    if (instance == nullptr || m_numFrames <= 0) return;
    if (m_type == SPRITE_TYPE_SKELETON) {
        DrawSkeletonOf(this, instance);
        return;
    }
    // This form truncates (-0.5 is frame 0); a nine-slice gets the index
    // wrapped first (-0.5 is the last frame).
    const float index = instance->GetImageIndex();
    spritedraw::DrawUnscaled(this, spritedraw::TruncatedFrame(index, m_numFrames), instance->i_x, instance->i_y, 9, 8,
                             spritedraw::WrappedFrame(index, m_numFrames));
}
