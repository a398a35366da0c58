#pragma once
// STAND-INS for what sprites read of subjects not built yet, with the names
// those subjects keep.
#include <cstdint>
#include <string>
#include <vector>

// A keyframe of a sequence's sprite-frames track: where it starts and its
// length (in sequence frames) and the image it shows (-1: the image of its
// position in the track).
struct SSpriteFrameKey {
    float frame, length;
    int32_t imageIndex = -1;
};
// A keyframe of a sequence's message-event track: its frame, length and
// channel, and the broadcast messages it sends, in order.
struct SMessageEventKey {
    float frame = 0, length = 0;
    int32_t channel = 0;
    std::vector<std::string> messages;
};

// STAND-IN: the sequences subject replaces this with the real sequence
// object. Holds the record's settings; no tracks are read (the frames-track
// keys are filled by tests and by sprites that build their own).
struct CSequence {
    std::string m_name;
    int32_t m_loopMode = 0;
    float m_playbackSpeed = 60;
    int32_t m_playbackSpeedType = 0;
    float m_length = 0;  // frames
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1;
    float m_width = 0, m_height = 0;
    std::vector<SSpriteFrameKey> m_frameKeys;
    std::vector<SMessageEventKey> m_messageKeys;  // in frame order
};
class CSprite;
// STAND-IN: the keys of the sprite's embedded sequence's frames track; null
// without a sequence or keys (the sequences subject gives the track).
const std::vector<SSpriteFrameKey>* Sprite_FrameKeys(const CSprite* sprite);

// Size of the settings part of a sequence record (name to height).
constexpr uint32_t kSequenceSettingsSize = 0x28;
// STAND-IN: fills the sequence's settings from the record at `entry`
// (kSequenceSettingsSize bytes, checked by the caller); nothing when a
// pointer is null. `base` is the data file's start; the name reference must
// name a terminated text inside it (checked by the caller).
void LoadSequence(CSequence* sequence, const uint8_t* entry, const uint8_t* base);

// STAND-IN: skeletal sprites come with the particles, effects and skeletal
// sprites subject. Until then a skeleton never has data, so a sprite of the
// skeleton kind reports the missing-data message and draws nothing.
class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // Loads nothing; the reason goes to g_pLastSpineError.
    CSkeletonSprite(const char* json, int jsonLength, int atlasLength, int sizeOrPages, int width, int height);
    // Whether atlas, skeleton and animation-state data all exist.
    bool HasData() const { return false; }
};
// The last skeleton error (the loader's text); "" when none.
extern std::string g_pLastSpineError;
