#include "runtime/gfx/texture_refs.h"

#include "runtime/gfx/texture.h"

// STAND-IN: until the texture table arrives, the table is the stand-in's flat
// list (GR_Texture_Get) and no value names a texture page entry, so anything
// else is a missing page. The table replaces the size and page lookups.
namespace {
constexpr int64_t kTextureTableSlots = 1 << 16;
}

Texture* TextureFromArg(int64_t value, eTextureArg* kind) {
    if (value == -1) {
        *kind = eTextureArg::None;
        return nullptr;
    }
    if (value >= 0 && value < kTextureTableSlots) {
        Texture* texture = GR_Texture_Get(int(value));
        *kind = texture != nullptr ? eTextureArg::Live : eTextureArg::DeadIndex;
        return texture;
    }
    *kind = eTextureArg::Missing;
    return nullptr;
}
