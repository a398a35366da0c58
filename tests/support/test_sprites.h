#pragma once
// Sprites for tests and benchmarks: real table entries set up by hand.
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_standins.h"
#include "runtime/draw/sprite/sprite_table.h"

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
    if (!s.m_pSequence) s.m_pSequence = new SSpriteSequenceRecord();
    s.m_pSequence->m_frameKeys = std::move(keys);
}

// Empties the table.
inline void Clear() { Sprite_Init(); }

// Gives the sprite run-time masks of its box, one a frame: pixel (x, y) of
// the frame is set where solid(frame, x, y) says so.
template <class Solid>
void Masks(CSprite& s, Solid solid) {
    s.FreeMask();
    const int l = int(s.m_bbox.left), t = int(s.m_bbox.top), r = int(s.m_bbox.right), b = int(s.m_bbox.bottom);
    const int stride = (r - l + 1 + 7) / 8, size = stride * (b - t + 1);
    s.m_pMasks = new CMask[size_t(s.m_numFrames)];
    for (int f = 0; f < s.m_numFrames; ++f) {
        CMask& m = s.m_pMasks[f];
        m.size = size;
        m.pMask = new uint8_t[size_t(size)]();
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (solid(f, x, y)) CSprite::SetColMaskBit(x - l, y - t, stride, m.pMask, size);
    }
    s.m_numMasks = s.m_numFrames;
    s.m_ownMasks = true;
}

}  // namespace testsprites
