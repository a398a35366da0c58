// The sprite chunk reader (Sprite_Load and CSprite::LoadFromChunk, behind the
// game data loader's SPRT chunk): the input is the whole image with the
// chunk at its start. Whatever the bytes, the load either fails with an
// empty table or leaves sprites whose names, page entries and masks lie
// inside the image.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_table.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool Inside(const void* p, size_t bytes, const uint8_t* data, size_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= data && bytes <= size && b <= data + size - bytes;
}

void Run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    // Exactly the input's bytes, so the sanitizer sees any read past them.
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    try {
        Sprite_Load(base, uint32_t(size), base, uint32_t(size));
    } catch (const SpriteChunkError&) {
        KV_FUZZ_CHECK(Sprite_Number() == 0);
        return;
    }
    for (int i = 0; i < Sprite_Number(); ++i) {
        CSprite* s = Sprite_Data(i);
        if (!s) continue;
        KV_FUZZ_CHECK(s->m_index == i);
        KV_FUZZ_CHECK(std::strcmp(Sprite_Name(i), s->m_pName) == 0);
        for (int f = 0; f < s->m_numTPE; ++f)
            KV_FUZZ_CHECK(!s->m_ppTPE[f] || Inside(s->m_ppTPE[f], sizeof(VXTPageEntry), base, size));
        if (s->m_pGameMasks) {
            KV_FUZZ_CHECK(s->m_numGameMasks > 0);
            KV_FUZZ_CHECK(Inside(s->m_pGameMasks, 0, base, size));
        }
        // Queries over what was read stay inside it.
        tagVXRECT box;
        s->GetBoundingBoxImg(&box, 0);
        s->GetTexture(-1);
        s->ComputeCullRadius();
        KV_FUZZ_CHECK(s->m_cullRadius >= 0);
        KV_FUZZ_CHECK(Sprite_Find(s->m_pName) >= 0);
    }
    Sprite_Init();
}

}  // namespace

// A sprite's sequence record is a collected object, given back to the
// collector when its sprite goes: each input ends with a collection.
KV_FUZZ_ENTRY_COLLECTING(Run)
