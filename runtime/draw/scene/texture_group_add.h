#pragma once
// Texture groups made by script: texturegroup_add builds a group of texture
// pages (files or buffers, loaded on demand by the texture loader) and the
// sprites a definition (a struct, or JSON text of the same shape) lays out
// on them; texturegroup_delete removes such a group with its sprites.
// Main thread only.
//
//  D1. Every source is checked before anything is made: a missing file or a
//      bad buffer raises with no group, no entry and no buffer reference.
//  D2. A definition's problems other than an unknown top-level key are only
//      reported (debug console, and the problem text); what can be applied
//      is applied. An unknown top-level key raises after the group is made.
//  D3. Struct members are walked in their table's order; members are
//      matched by exact key slot. Only "collision_mask" and
//      "collision_masks" depend on that order (one mask list).
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/script/value/value.h"

class CSprite;
struct STextureGroupInfo;
struct VXTPageEntry;

// The text of the most recently reported definition problem.
extern std::string g_TEXGROUPADD_InitError;

// Resolves the definition keys' variable slots (once; later calls do
// nothing).
void TEXGROUPADD_InitHashes();
// Forgets the resolved slots (the variable name tables were emptied).
void TEXGROUPADD_ForgetHashes();
// Reads a definition into the group (its sprites made, their list stored);
// false only for an unknown top-level key.
bool TEXGROUPADD_Init_From_Struct(STextureGroupInfo* group, const RValue* definition);
// The new sprite of one sprite definition, -1 when it has no member table.
int TEXGROUPADD_Init_SpriteFromStruct(STextureGroupInfo* group, const char* name, const RValue* definition);
// Fills `entry` from a frame struct (defaults: the first texture, the whole
// width x height).
void TEXGROUPADD_Init_TPEFromStruct(VXTPageEntry* entry, const RValue* frame, const STextureGroupInfo* group, int width,
                                    int height, const char* name);

// Builds the sprite's run-time masks from the given arrays (script values)
// by the definition's "bbox_kind".
void SetMaskData(CSprite* sprite, const char* name, const std::vector<const RValue*>& masks, int kind);

void F_TextureGroup_Add(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroup_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Start-up: deleting a script group deletes the sprites it made.
void TextureGroupAdd_InstallServices();
