#pragma once
// STAND-IN(sequence) for what sprites read of the sequences not built yet, with the names that subject
// keeps.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/sequence/sequence.h"

// STAND-IN(sequence): what sprite animation and the asset built-ins read of a
// sprite's sequence until playback reads the sequence itself: its settings,
// the keyframes of its first sprite-frames track and its message keys.
// A keyframe of the sprite-frames record: where it starts and how long it
// lasts.
struct SSpriteFrameKey {
    float frame, length;
    int32_t imageIndex = -1;  // -1: the image of its position in the track
};
// A keyframe of the message-event record: its frame, length and channel,
// and the broadcast messages it sends, in order.
struct SMessageEventKey {
    float frame = 0, length = 0;
    int32_t channel = 0;
    std::vector<std::string> messages;
};
struct SSpriteSequenceRecord {
    std::string m_name;
    int32_t m_loopMode = 0;
    float m_playbackSpeed = 60;
    int32_t m_playbackSpeedType = 0;  // 0 frames per second, else frames per game frame
    float m_length = 0;               // frames
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1;
    float m_width = 0, m_height = 0;
    std::vector<SSpriteFrameKey> m_frameKeys;     // keyframe k shows image k
    std::vector<SMessageEventKey> m_messageKeys;  // in frame order
};

class CSprite;
// STAND-IN(sequence): the keys of the sprite's embedded sequence's frames track; null
// without a sequence or keys (the sequences subject gives the track).
const std::vector<SSpriteFrameKey>* Sprite_FrameKeys(const CSprite* sprite);

// STAND-IN(sequence): fills the record that sprite animation and the asset built-ins read
// from the sprite's sequence as the sequence layer read it: its settings,
// the keyframes of its first sprite-frames track and its message keys.
void Sprite_SequenceRecord(SSpriteSequenceRecord* record, const sequences::CSequence& sequence);

// Skeleton sprites are the skeleton layer's.
#include "runtime/skeleton/skeleton_sprite.h"
