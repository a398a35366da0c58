#pragma once
// The texture and texture-group built-ins: readiness, prefetch and flush of
// one texture or a whole group, the lists a group holds, loading and
// unloading dynamic groups, the loader's modes and the debug level. Group
// failures go to the debug console, never raise (except a wrong argument
// count of the four list built-ins). Main thread only.
#include "runtime/script/value/value.h"

// The texture-table index of a texture value: -1 for null; a table index
// when the value is 0, -1 or below the table's size; otherwise the page
// entry the value names (through the table's registry: an address it does
// not hold is -1, never read).
int GetRTextureIDFromPtrOrInt(const RValue* value);

void F_TextureIsReady(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturePrefetch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureFlush(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupGetTextures(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupGetSprites(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupGetFonts(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupGetTilesets(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupUnload(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupGetStatus(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupSetMode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroupExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureDebugMessages(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
