/*
 * Turns the image offsets held in cells into addresses; the list call and the slot-storing call
 * both end in one checked lookup.
 */
#include "runtime/game/asset_list_patch.h"

namespace gamedata {

uint8_t* VXPATCH2(uint32_t cell, const ImageView& base) {
    const uint32_t offset = base.U32(cell);
    if (offset == 0) return nullptr;
    if (offset >= base.Length()) base.Fail(cell, "record offset outside the file");
    return base.Base() + offset;
}

uint32_t VXPATCH(uint32_t cell, const ImageView& base, uint8_t** slot) {
    *slot = VXPATCH2(cell, base);
    return base.U32(cell);
}

void PatchArray(uint32_t list, const ImageView& base, std::vector<uint8_t*>& slots) {
    const uint32_t n = base.Count(list, 4);
    slots.assign(n, nullptr);
    // The 4 skips the count: in a list at 100, entry 2 is at 112.
    for (uint32_t i = 0; i < n; ++i) VXPATCH(list + 4 + 4 * i, base, &slots[i]);
}

}  // namespace gamedata
