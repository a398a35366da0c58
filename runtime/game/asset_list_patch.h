#pragma once
// Cells of the game data image that name a record by its offset (game_image.h
// D1), turned into the address they name.
//
//  P1. A cell is 32 bits wide and a 64-bit address does not fit in it: the
//      address is kept where a pointer fits (the caller's slot or table) and
//      the cell keeps its offset, so a reader that reads the cell again still
//      reads an offset.
//  P2. `cell` is the image offset of a u32 cell and `base` the image. An
//      offset of 0 names nothing (null). Any other offset must lie inside
//      the image, or the call throws GameDataError naming the cell (D2).
#include <cstdint>
#include <vector>

#include "runtime/game/game_image.h"

namespace gamedata {

// The address the cell names (P2); nothing is written.
uint8_t* VXPATCH2(uint32_t cell, const ImageView& base);
// The address the cell names stored in *slot (P1); returns the cell's value,
// the offset.
uint32_t VXPATCH(uint32_t cell, const ImageView& base, uint8_t** slot);
// Every cell of the asset list at `list` (u32 count, then count cells) as
// the address it names, in order: `slots` holds count entries afterwards.
void PatchArray(uint32_t list, const ImageView& base, std::vector<uint8_t*>& slots);

}  // namespace gamedata
