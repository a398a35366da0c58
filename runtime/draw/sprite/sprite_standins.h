#pragma once
// STAND-IN(sequence), STAND-IN(particles) for what sprites read of subjects not built yet, with the names
// those subjects keep.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/draw/sequence_standins.h"

class CSprite;
// STAND-IN(sequence): the keys of the sprite's embedded sequence's frames track; null
// without a sequence or keys (the sequences subject gives the track).
const std::vector<SSpriteFrameKey>* Sprite_FrameKeys(const CSprite* sprite);

namespace sequences {
class CSequence;
}
// STAND-IN(sequence): fills the record that drawing and sprite animation read
// from the sprite's sequence as the sequence layer read it: its settings,
// the keyframes of its first sprite-frames track and its message keys.
void Sprite_SequenceRecord(CSequence* record, const sequences::CSequence& sequence);

// STAND-IN(particles): skeletal sprites come with the particles, effects and skeletal
// sprites subject. Until then a skeleton never has data, so a sprite of the
// skeleton kind reports the missing-data message and draws nothing.
class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // Loads nothing; the reason goes to g_pLastSpineError.
    CSkeletonSprite(const char* json, int jsonLength, int atlasLength, int sizeOrPages, int width, int height);
    // Whether atlas, skeleton and animation-state data all exist.
    bool HasData() const { return false; }
    // The atlas pages and their texture ids (-1 for a page not made).
    int GetNumAtlasTextures() const { return 0; }
    int GetAtlasTextureID(int) const { return -1; }
};
// The last skeleton error (the loader's text); "" when none.
extern std::string g_pLastSpineError;
