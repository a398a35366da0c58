/*
 * Links the CSprite members with bodies that touch almost no state: the one field written here is
 * the nine-slice pointer, and the one output filled in is the rectangle of GetBoundingBoxImg. The
 * loaders and builders that return a result ignore their arguments and answer false, except
 * LoadFromChunk, which answers true. Callers therefore have to go by the return values, not by
 * changes in the sprite.
 */
#include "runtime/draw/sprite.h"

// STAND-IN: the bodies below are filled in by the sprite asset's own work;
// until then they do nothing and report failure.

CSprite::CSprite() { Clear(); }
CSprite::~CSprite() { Clear(); }
// Null is accepted, as delete ignores it; anything else must come from new, and the caller's
// pointer dangles afterwards.
void CSprite::Free(CSprite* sprite) { delete sprite; }
void CSprite::Clear() {}
// Reads neither pointer, so true says nothing about the data, and the sprite's fields stay as they
// were.
bool CSprite::LoadFromChunk(const uint8_t*, const uint8_t*) { return true; }
void CSprite::Assign(const CSprite*) {}
// Keeps the pointer itself, null included, not a copy; Clear leaves it alone, so destroying the
// sprite through it does not delete the data.
void CSprite::Set_NineSliceData(CNineSliceData* data) { m_pNineSlice = data; }
void CSprite::SetBoundingBox(const tagVXRECT&) {}
void CSprite::SetBoundingBoxMode(int) {}
void CSprite::ComputeBoundingBox() {}
void CSprite::UpdateAutomaticBoundingBoxForNewFrame() {}
void CSprite::ComputeCullRadius() {}
// Writes through `out` without a test, so it must not be null; the image index has no effect.
void CSprite::GetBoundingBoxImg(tagVXRECT* out, int) { *out = tagVXRECT{0, 0, 0, 0}; }
// The three skeleton queries leave their outputs unwritten, so a caller may read them only after a
// true result.
bool CSprite::GetSkeletonSpriteSize(spSkeleton*, int*, int*) const { return false; }
bool CSprite::GetSkeletonBounds(spSkeleton*, tagVXRECT*) const { return false; }
bool CSprite::GetSkeletonSpriteBounds(spSkeleton*, tagVXRECT*) const { return false; }
IBitmap* CSprite::GetBitmap32(int) { return nullptr; }
void CSprite::ClearSWFData() {}
void CSprite::ClearVectorData() {}
// The second argument has no effect: fwrap(5, 4) gives 5.
float CSprite::fwrap(float value, float) { return value; }
bool CSprite::LoadSpriteFromGNF(CSprite*, const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::BuildSWFData(const uint8_t*, const uint8_t*, int, int) { return false; }
bool CSprite::BuildVectorData(const uint8_t*, const uint8_t*, int, int, int) { return false; }
bool CSprite::LoadFromVXSFile(const char*, int, int) { return false; }

bool CSprite::LoadFromFile(const char*, int, bool, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromBuffer(const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromPNGData(const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromJPEGData(const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromGIFData(const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromDDSData(const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromASTCData(const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
bool CSprite::LoadFromData(const void*, int, int, int, bool, bool, bool, int, int, bool) { return false; }
void CSprite::LoadFromAnimation(IBitmapLoader*, bool, bool) {}
void CSprite::LoadStrip(IBitmapLoader*, bool, bool, int, bool) {}
void CSprite::CreateFromBitmap(IBitmap*, bool, bool, bool, bool, int, int, bool) {}
void CSprite::AddFromBitmap(IBitmap*, bool, bool, bool) {}
void CSprite::AddFromSprite(CSprite*) {}
void CSprite::SetAlphaFromSprite(CSprite*) {}
void CSprite::InitTexture(bool, bool) {}
void CSprite::InitLocalTPE() {}
void CSprite::AppendTexture(bool) {}
void CSprite::FreeTexture() {}
// AssetHandlePageEntry maps this -1 to null, as it does the texture numbers.
intptr_t CSprite::GetTexture(int) { return -1; }
