#pragma once
// What sprite animation reads of a sprite's sequence: the keyframes of its
// frames track (the sequence's first track, when that is a sprite-frames
// track), the image shown at a head position and the head that shows an
// image.
#include "runtime/sequence/sequence.h"

class CSprite;

using SpriteFrameStore = sequences::CKeyFrameStore<sequences::CSpriteFramesTrackKey>;

// The sequence's frames track: its first track when that is a sprite-frames
// track, else null (also for a null sequence).
sequences::CSequenceSpriteFramesTrack* Sequence_FramesTrack(const sequences::CSequence* sequence);
// The frames track of the sprite's sequence; null without a sequence or one.
sequences::CSequenceSpriteFramesTrack* Sprite_FramesTrack(const CSprite* sprite);
// The frames track's keyframes when it has any, else null.
const SpriteFrameStore* Sprite_FrameKeys(const CSprite* sprite);

// The image the frames track shows at `head` of the sequence: that of the
// key active there (the store's at-frame look-up over the sequence's
// length), or -1 when none is.
int32_t Sequence_FrameAt(const sequences::CSequence& sequence, const sequences::CSequenceSpriteFramesTrack& frames,
                         float head);
// The head that shows image `frame` (`frame`, a finite number, wrapped into
// the keyframe count first): keyframe k shows image k, and the fraction of a
// frame is the same fraction of its keyframe's length. `keys` holds
// keyframes.
float Sprite_SequencePosOfImage(const SpriteFrameStore& keys, float frame);
