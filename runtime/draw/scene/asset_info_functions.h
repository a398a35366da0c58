#pragma once
// The asset information built-ins: texture handles and texture coordinates
// of sprite frames and fonts, and the description structs of fonts and
// sprites; and the array helpers other families' built-ins share. The
// graphics registration table registers the built-ins (tileset_get_uvs lives
// with the layer built-ins); each has the built-in shape.
//
//  I1. Sprites are read as checked sprite references (a deleted sprite
//      fails), fonts as font references checked against the font count.
//  I2. A page that cannot be had is no error: the UV built-ins answer the
//      default coordinates.
//  I3. Lists in the description structs are written from the last element
//      down into a value that starts as the real 0, so an empty list leaves
//      the real 0.
#include <cstdint>

struct RValue;
struct RefDynamicArrayOfRValue;
class CInstance;

#define ASSET_INFO_FN(name)                                                                           \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)
ASSET_INFO_FN(F_SpriteGetTexture);  // sprite_get_texture, 2
ASSET_INFO_FN(F_SpriteGetBaseUV);   // sprite_get_uvs, 2
ASSET_INFO_FN(F_FontGetBaseUV);     // font_get_uvs, 2
ASSET_INFO_FN(F_FontGetInfo);       // font_get_info, 1
ASSET_INFO_FN(F_SpriteGetInfo);     // sprite_get_info, 1
#undef ASSET_INFO_FN

// sprite_get_texture for compiled code: the same errors without setting -1
// first; when an error returns, the sprite's own answer is still stored.
void VXKVL_sprite_get_texture(RValue* result, int sprite, int subimage);

// The result becomes a new array of `count` elements from (double, text)
// pairs: a new string of the text when it is not null, else the real.
void CreateArrayValOrString(RValue* result, int count, ...);
// Appends a copy of `value` (a reference taken for strings, arrays and
// structs) through the write barrier; full storage grows by exactly one.
void AddRValueToArray(RefDynamicArrayOfRValue* array, const RValue* value);
// The same on the array `holder` holds; nothing when either is null or the
// holder holds no array.
void AddRValueToArray(RValue* holder, const RValue* value);
// The length of the array the value holds; -1 when it holds none.
int ArrayGetLength(const RValue* value);
