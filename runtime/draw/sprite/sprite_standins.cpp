/*
 * Gives sprite code a flat view of a sequence, either by pointing at the frame keys it holds or by
 * copying its settings and keys into a plain record. The record owns its strings and lists.
 * Sprite_SequenceRecord appends keys without clearing, so it expects a record whose key lists are
 * empty.
 */
#include "runtime/draw/sprite/sprite_standins.h"

#include <cstring>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/sequence/sequence.h"

const std::vector<SSpriteFrameKey>* Sprite_FrameKeys(const CSprite* sprite) {
    if (!sprite || !sprite->m_pSequence || sprite->m_pSequence->m_frameKeys.empty()) return nullptr;
    return &sprite->m_pSequence->m_frameKeys;
}

void Sprite_SequenceRecord(SSpriteSequenceRecord* record, const sequences::CSequence& s) {
    record->m_name = s.m_name.value_or("");
    record->m_loopMode = s.m_loopMode;
    record->m_playbackSpeed = s.m_playbackSpeed;
    record->m_playbackSpeedType = s.m_playbackSpeedType;
    record->m_length = s.m_length;
    record->m_xorigin = s.m_xorigin;
    record->m_yorigin = s.m_yorigin;
    record->m_volume = s.m_volume;
    record->m_width = s.m_width;
    record->m_height = s.m_height;
    for (const sequences::CSequenceBaseTrack* t = s.m_tracks.first; t != nullptr; t = t->m_pNext) {
        // Tracks of other types may come first; the break below stops after the first
        // sprite-frames track, so later ones add nothing.
        if (t->m_type != sequences::eSTT_SpriteFrames) continue;
        for (const auto* k :
             static_cast<const sequences::CSequenceSpriteFramesTrack*>(t)->m_pKeyframeStore->m_keyframes) {
            const sequences::CSpriteFramesTrackKey* key = k->FirstKey();
            record->m_frameKeys.push_back({k->m_key, k->m_length, key ? key->m_imageIndex : -1});
        }
        break;
    }
    // Makes one entry per channel: a keyframe with two channels yields two entries with the same
    // frame and length.
    for (const auto* k : s.m_pMessageEventKeyframes->m_keyframes)
        for (const auto& [channel, key] : k->m_channels) {
            SMessageEventKey m{k->m_key, k->m_length, channel, {}};
            for (const auto& text : key->m_messages) m.messages.push_back(text.value_or(""));
            record->m_messageKeys.push_back(std::move(m));
        }
}
