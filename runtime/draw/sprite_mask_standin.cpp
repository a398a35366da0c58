// STAND-IN: the collision masks of sprites (building, selecting and testing
// mask bits, reading frames back from texture pages). The masks subject
// replaces this file with the real bodies; until then no mask is built and
// every mask bit reads as set.
#include "runtime/draw/sprite.h"

#include "runtime/gfx/bitmap32.h"

void CSprite::CreateMask() {}
void CSprite::ComputeMask(bool, int, const tagVXRECT&, int, uint32_t) {}
void CSprite::TMaskCreate(const CMask*, CMask*, CBitmap32*, int, uint32_t) {}
uint8_t* CSprite::GetMaskData(int) { return nullptr; }
bool CSprite::ColMaskSet(float, float, const uint8_t*, float, float, bool) { return true; }
CBitmap32* CSprite::GenerateBitmapDataForFrame(int) { return nullptr; }
bool CSprite::GenerateBitmapData() { return false; }
void CSprite::FreeBitmapData() {
    for (int i = 0; i < m_numBitmaps; ++i) delete m_ppBitmaps[i];
    delete[] m_ppBitmaps;
    m_ppBitmaps = nullptr;
    m_numBitmaps = 0;
}
void CSprite::FreeMask() {
    if (!m_ownMasks) return;
    for (int i = 0; i < m_numMasks; ++i) delete[] m_pMasks[i].pMask;
    delete[] m_pMasks;
    m_pMasks = nullptr;
    m_numMasks = 0;
    m_ownMasks = false;
}
void CSprite::SetColMaskBit(int, int, int, uint8_t*, int) {}
