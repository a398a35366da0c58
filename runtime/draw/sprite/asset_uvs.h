#pragma once
// Texture coordinates of an asset image's place on its texture page, shared
// by the sprite, font and tileset UV built-ins. Main thread only.
#include <cstdint>

#include "runtime/script/value/value.h"

struct VXTPageEntry;

// The page entry a texture handle of an asset names: null for -1 and plain
// texture-table indices. Only for handles the asset itself gave (never for
// values from scripts, which go through GR_Texture_PageEntryFromValue).
const VXTPageEntry* AssetHandlePageEntry(intptr_t handle);
// left, top, right, bottom of the entry on its page (single-precision
// products with 1/page size), then crop offset x, y, crop width / original
// width, crop height / original height. False, `out` untouched, when the
// page's texture-table entry cannot be had.
bool PageEntryUVs(const VXTPageEntry& entry, double out[8]);
// The result becomes a new array of the `count` reals.
void SetRealArray(RValue* result, const double* values, int count);
