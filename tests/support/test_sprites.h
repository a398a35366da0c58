#pragma once
// Sprites for tests and benchmarks: real table entries set up by hand.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/sequence/sequence.h"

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

// A keyframe of a sprite's frames track: where it starts, how long it lasts
// and the image it shows (-1: its place in the track).
struct FrameKey {
    float frame, length;
    int32_t image = -1;
};
// Gives the sprite a sequence of its own: a sprite-frames track with these
// keyframes, as long as the end of the last, playing at the sprite's speed
// in `loopMode`; returns it.
inline sequences::CSequence* FrameKeys(CSprite& s, const std::vector<FrameKey>& keys,
                                       int32_t loopMode = sequences::eSLM_Loop) {
    using namespace sequences;
    auto* q = new CSequence();
    q->m_loopMode = loopMode;
    q->m_playbackSpeed = s.m_playbackSpeed;
    q->m_playbackSpeedType = s.m_playbackSpeedType;
    auto* frames = new CSequenceSpriteFramesTrack();
    for (size_t k = 0; k < keys.size(); ++k) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_channel = 0;
        key->m_imageIndex = keys[k].image >= 0 ? keys[k].image : int32_t(k);
        CKeyFrameStore<CSpriteFramesTrackKey>::ChannelMap channels;
        channels[0] = key;
        frames->m_pKeyframeStore->AddKeyframeCommon(keys[k].frame, keys[k].length, false, false, channels);
        q->m_length = std::max(q->m_length, keys[k].frame + keys[k].length);
    }
    q->AddTrack(frames, false);
    s.SetSequence(q);
    return q;
}

// Message keyframes of a sprite's sequence, each at its frame with these
// texts (one key at channel 0).
struct MessageKey {
    float frame;
    std::vector<std::string> texts;
};
inline void MessageKeys(sequences::CSequence& q, const std::vector<MessageKey>& keys) {
    using namespace sequences;
    for (const MessageKey& k : keys) {
        auto* key = new CMessageEventKey();
        key->m_channel = 0;
        for (const std::string& text : k.texts) key->m_messages.emplace_back(text);
        CKeyFrameStore<CMessageEventKey>::ChannelMap channels;
        channels[0] = key;
        q.m_pMessageEventKeyframes->AddKeyframeCommon(k.frame, 0, false, false, channels);
    }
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
