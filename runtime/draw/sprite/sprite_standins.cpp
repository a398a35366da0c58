#include "runtime/draw/sprite/sprite_standins.h"

#include <cstring>

#include "runtime/draw/sprite/sprite.h"

std::string g_pLastSpineError;

CSkeletonSprite::CSkeletonSprite(const char*, int, int, int, int, int) { g_pLastSpineError = "no skeleton runtime"; }

const std::vector<SSpriteFrameKey>* Sprite_FrameKeys(const CSprite* sprite) {
    if (!sprite || !sprite->m_pSequence || sprite->m_pSequence->m_frameKeys.empty()) return nullptr;
    return &sprite->m_pSequence->m_frameKeys;
}

void LoadSequence(CSequence* sequence, const uint8_t* entry, const uint8_t* base) {
    if (!sequence || !entry || !base) return;
    auto word = [entry](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, entry + at, 4);
        return v;
    };
    auto real = [entry](uint32_t at) {
        float v;
        std::memcpy(&v, entry + at, 4);
        return v;
    };
    const uint32_t name = word(0x00);
    sequence->m_name = name ? reinterpret_cast<const char*>(base + name) : "";
    sequence->m_loopMode = int32_t(word(0x04));
    sequence->m_playbackSpeed = real(0x08);
    sequence->m_playbackSpeedType = int32_t(word(0x0C));
    sequence->m_length = real(0x10);
    sequence->m_xorigin = float(int32_t(word(0x14)));
    sequence->m_yorigin = float(int32_t(word(0x18)));
    sequence->m_volume = real(0x1C);
    sequence->m_width = real(0x20);
    sequence->m_height = real(0x24);
}
