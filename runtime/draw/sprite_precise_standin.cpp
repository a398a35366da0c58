// STAND-IN: the precise collision tests and the scaled box. The precise
// collision subject replaces this file; until then every test reports a hit
// (the whole box counts as solid) and the scaled box is the plain scaled box.
#include "runtime/draw/sprite.h"

bool CSprite::PreciseCollision(int, const tagVXRECT&, float, float, float, float, float, CSprite* other, int,
                               const tagVXRECT&, float, float, float, float, float) {
    return other != nullptr;
}
bool CSprite::PreciseCollisionPoint(int, const tagVXRECT*, int, int, float, float, float, float, float) { return true; }
bool CSprite::PreciseCollisionRectangle(int, const tagVXRECT&, float, float, float, float, float, const tagVXRECT&) {
    return true;
}
bool CSprite::PreciseCollisionEllipse(int, const tagVXRECT&, int, int, float, float, float, const tagVXRECT&) {
    return true;
}
bool CSprite::PreciseCollisionLine(int, const tagVXRECT&, float, float, float, float, float, float, float, float,
                                   float) {
    return true;
}
bool CSprite::OrigPreciseCollision(int, const tagVXRECT&, int, int, float, float, float, CSprite* other, int,
                                   const tagVXRECT&, int, int, float, float, float) {
    return other != nullptr;
}
bool CSprite::OrigPreciseCollisionPoint(int, const tagVXRECT*, int, int, float, float, float, int, int) { return true; }
bool CSprite::OrigPreciseCollisionRectangle(int, const tagVXRECT&, int, int, const tagVXRECT&, float, float, float) {
    return true;
}
bool CSprite::OrigPreciseCollisionLine(int, const tagVXRECT&, int, int, float, float, float, int, int, int, int) {
    return true;
}
bool CSprite::PreciseCollisionTilemap(int, const tagVXRECT&, float, float, float, float, float, const ColVertPos&,
                                      const ColVertTex&, const uint8_t*, CSprite*) {
    return true;
}
bool CSprite::PreciseCollisionTilemapRect(const uint8_t*, const ColVertPos&, const ColVertTex&, float, float, float,
                                          float) {
    return true;
}
bool CSprite::CollisionTilemapEllipse(const ColVertPos&, float, float, float, float) { return true; }
bool CSprite::PreciseCollisionTilemapEllipse(const uint8_t*, const ColVertPos&, const ColVertTex&, float, float,
                                             float, float) {
    return true;
}
bool CSprite::CollisionTilemapLine(const ColVertPos&, float, float, float, float) { return true; }
bool CSprite::PreciseCollisionTilemapLine(const uint8_t*, const ColVertPos&, const ColVertTex&, float, float, float,
                                          float) {
    return true;
}
void CSprite::GetScaledBoundingBox(float xscale, float yscale, float& left, float& top, float& right,
                                   float& bottom) const {
    left = (m_bbox.left - float(m_xOrigin)) * xscale;
    right = (m_bbox.right + 1 - float(m_xOrigin)) * xscale;
    top = (m_bbox.top - float(m_yOrigin)) * yscale;
    bottom = (m_bbox.bottom + 1 - float(m_yOrigin)) * yscale;
    if (left > right) {
        const float t = left;
        left = right;
        right = t;
    }
    if (top > bottom) {
        const float t = top;
        top = bottom;
        bottom = t;
    }
}
bool CSprite::GetSkeletonSlotsAtPoint(gamedata::CInstance*, float, float, CDS_List*) { return false; }
