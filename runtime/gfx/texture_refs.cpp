/*
 * Turns a numeric argument into a back-end texture by trying -1, then the table's index range,
 * then the registered page entries, and reports the matching case through `kind`.
 */
#include "runtime/gfx/texture_refs.h"

#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"

Texture* TextureFromArg(int64_t value, eTextureArg* kind) {
    if (value == -1) {
        *kind = eTextureArg::None;
        return nullptr;
    }
    if (value >= 0 && value < int64_t(tex_numb)) {
        // GR_Texture_Get may return an entry with a lent placeholder; that still counts as Live.
        RTexture* entry = GR_Texture_Get(int(value), false, true, false, true);
        Texture* texture = entry != nullptr ? entry->texture : nullptr;
        *kind = texture != nullptr ? eTextureArg::Live : eTextureArg::DeadIndex;
        return texture;
    }
    if (GR_Texture_PageEntryFromValue(intptr_t(value)) != nullptr) {
        const int index = GR_Texture_IndexFromValue(intptr_t(value));
        RTexture* entry = index >= 0 ? GR_Texture_Get(index, false, true, false, true) : nullptr;
        if (entry != nullptr && entry->texture != nullptr) {
            *kind = eTextureArg::PageEntry;
            return entry->texture;
        }
    }
    *kind = eTextureArg::Missing;
    return nullptr;
}
