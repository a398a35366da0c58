/*
 * Finds a sprite's frames track and converts between sequence head positions and image numbers.
 * The look-ups chain from sprite to sequence to track to keyframes, and a null at one step comes
 * out as null. A non-null result of Sprite_FrameKeys holds at least one keyframe, which
 * Sprite_SequencePosOfImage relies on.
 */
#include "runtime/draw/sprite/sprite_sequence.h"

#include <algorithm>
#include <cmath>

#include "runtime/draw/sprite/sprite.h"

using namespace sequences;

CSequenceSpriteFramesTrack* Sequence_FramesTrack(const CSequence* sequence) {
    CSequenceBaseTrack* first = sequence != nullptr ? sequence->m_tracks.first : nullptr;
    if (first == nullptr || first->m_type != eSTT_SpriteFrames) return nullptr;
    return static_cast<CSequenceSpriteFramesTrack*>(first);
}

CSequenceSpriteFramesTrack* Sprite_FramesTrack(const CSprite* sprite) {
    return sprite != nullptr ? Sequence_FramesTrack(sprite->m_pSequence) : nullptr;
}

const SpriteFrameStore* Sprite_FrameKeys(const CSprite* sprite) {
    const CSequenceSpriteFramesTrack* frames = Sprite_FramesTrack(sprite);
    const SpriteFrameStore* keys = frames != nullptr ? frames->m_pKeyframeStore.get() : nullptr;
    return keys != nullptr && !keys->m_keyframes.empty() ? keys : nullptr;
}

int32_t Sequence_FrameAt(const CSequence& sequence, const CSequenceSpriteFramesTrack& frames, float head) {
    const SpriteFrameStore* keys = frames.m_pKeyframeStore;
    const Keyframe<CSpriteFramesTrackKey>* keyframe =
        keys != nullptr ? keys->GetKeyframeAtFrame(head, sequence.m_length) : nullptr;
    const CSpriteFramesTrackKey* key = keyframe != nullptr ? keyframe->FirstKey() : nullptr;
    return key != nullptr ? key->m_imageIndex : -1;
}

float Sprite_SequencePosOfImage(const SpriteFrameStore& keys, float frame) {
    const float wrapped = CSprite::fwrap(frame, float(keys.m_keyframes.size()));
    const float whole = std::floor(wrapped);
    // Keeps k on the last keyframe should the wrapped value reach the count. An empty store would
    // make size() - 1 wrap round to a huge index.
    const size_t k = std::min(size_t(whole), keys.m_keyframes.size() - 1);
    const Keyframe<CSpriteFramesTrackKey>* keyframe = keys.m_keyframes[k];
    if (keyframe == nullptr) return 0;
    // With k = 2, m_key 4 and m_length 2, frame 2.25 gives 4 + 0.25 * 2 = 4.5.
    return keyframe->m_key + (wrapped - whole) * keyframe->m_length;
}
