#pragma once
// Sprites for tests and benchmarks: real table entries set up by hand.
#include "runtime/draw/sprite.h"
#include "runtime/draw/sprite_precise_standin.h"
#include "runtime/draw/sprite_standins.h"
#include "runtime/draw/sprite_table.h"

namespace testsprites {

// A new sprite at the end of the table: one frame, box collision, size 0,
// one frame per game frame; fields are set by the caller.
inline CSprite& Add(const char* name = nullptr) {
    CSprite& s = *Sprite_Data(Sprite_AddEmpty(name));
    s.m_numFrames = 1;
    s.m_colCheck = SPRITE_MASK_BOX;
    s.m_width = s.m_height = 0;
    s.m_playbackSpeed = 1;
    s.m_playbackSpeedType = 1;
    return s;
}

// Attaches an enabled nine-slice with these borders.
inline void NineSlice(CSprite& s, int left = 0, int top = 0, int right = 0, int bottom = 0) {
    SNineSliceSettings settings;
    settings.left = left;
    settings.top = top;
    settings.right = right;
    settings.bottom = bottom;
    settings.enabled = true;
    s.Set_NineSliceData(NineSlice_Create(settings));
}

// The sprite's frames-track keys (an embedded sequence made when missing).
inline void FrameKeys(CSprite& s, std::vector<SSpriteFrameKey> keys) {
    if (!s.m_pSequence) s.m_pSequence = new CSequence();
    s.m_pSequence->m_frameKeys = std::move(keys);
}

// Empties the table and the precise tests' record.
inline void Clear() {
    Sprite_Init();
    Sprite_ResetPrecise_StandIn();
}

}  // namespace testsprites
