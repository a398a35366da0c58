#pragma once
// The sprite built-ins that load, save, mask, move textures of and slice
// sprites, and the font built-ins that rebuild a font from a sprite. Rows of
// InitResourceFunctions; sprite arguments as SpriteIndexArg reads them.
// Main thread only.
//
//  R1. Notices that are no errors (missing sprites after a suppressed
//      error, no bitmap data, a wrong array) go to dbg_csol; refusals of a
//      sprite kind are script errors.
//  R2. A frame's texture value is resolved through the page-entry registry
//      (GR_Texture_IndexFromValue): a value it does not know names no texture.
//  R3. Skeleton sprites have no data until skeletal sprites exist: the
//      texture movers report "does not have skeleton" for every one.
#include "runtime/script/value/value.h"

class CInstance;

#define KV_SPRITE_ROW(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

KV_SPRITE_ROW(F_SpriteCollisionMask);
KV_SPRITE_ROW(F_SpriteGetTPE);
KV_SPRITE_ROW(F_SpriteSetAlphaFromSprite);
KV_SPRITE_ROW(F_SpriteAdd);
KV_SPRITE_ROW(F_SpriteAddExt);
KV_SPRITE_ROW(F_SpriteCreateFromSurface);
KV_SPRITE_ROW(F_SpriteAddFromSurface);
KV_SPRITE_ROW(F_SpriteReplace);
KV_SPRITE_ROW(F_SpriteSave);
KV_SPRITE_ROW(F_SpriteSaveStrip);
KV_SPRITE_ROW(F_SpritePrefetch);
KV_SPRITE_ROW(F_SpritePrefetchMulti);
KV_SPRITE_ROW(F_SpriteFlush);
KV_SPRITE_ROW(F_SpriteFlushMulti);
KV_SPRITE_ROW(F_SpriteGetNineslice);
KV_SPRITE_ROW(F_SpriteSetNineslice);
KV_SPRITE_ROW(F_SpriteNinesliceCreate);
KV_SPRITE_ROW(F_FontReplaceSprite);
KV_SPRITE_ROW(F_FontReplaceSpriteExt);

#undef KV_SPRITE_ROW
