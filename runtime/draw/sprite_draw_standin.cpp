// STAND-IN: sprite drawing and the nine-slice object. The sprite drawing
// subject replaces this file (and defines CSprite::ms_ignoreCull, now in the
// graphics back end's stand-ins); until then nothing is drawn and a
// nine-slice object is its settings alone.
#include "runtime/draw/sprite.h"

void CSprite::Draw(float, float, float, float, float, float, uint32_t, float) {}
void CSprite::Draw(CInstance*) {}
void CSprite::DrawSimple(float, float, float) {}
void CSprite::DrawSimple(CInstance*) {}
void CSprite::DrawPos(float, float, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawStretched(float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawPart(float, float, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawGeneral(float, float, float, float, float, float, float, float, float, float, uint32_t, uint32_t,
                          uint32_t, uint32_t, float) {}
void CSprite::DrawTiled(float, float, float, float, float, bool, bool, float, float, float, float, uint32_t, float) {}
void CSprite::DrawSWF(int, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawVector(int, float, float, float, float, float, float, float, uint32_t, float) {}
void CSprite::DrawSWFTiled(int, float, float, float, float, bool, bool, float, float, float, float, uint32_t, float) {}
void CSprite::DrawVectorTiled(int, float, float, float, float, bool, bool, float, float, float, float, uint32_t,
                              float) {}

class CNineSliceData {
public:
    SNineSliceSettings settings;
};

CNineSliceData* NineSlice_Create(const SNineSliceSettings& settings) { return new CNineSliceData{settings}; }
SNineSliceSettings NineSlice_Settings(const CNineSliceData* data) {
    return data ? data->settings : SNineSliceSettings{};
}
VXObjectBase* NineSlice_Object(CNineSliceData*) { return nullptr; }
void NineSlice_Delete(CNineSliceData* data) { delete data; }
bool CSprite::NineSliceEnabled() const { return m_pNineSlice && m_pNineSlice->settings.enabled; }
