#pragma once
// STAND-IN(sequence) for what sprites read of the sequences not built yet, with the names that subject
// keeps.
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

// Skeleton sprites are the skeleton layer's.
#include "runtime/skeleton/skeleton_sprite.h"
