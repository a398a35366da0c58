/*
 * Defines the storage behind the sprite table's extern variables, with the counts starting at zero
 * and both game-side hooks at null. The functions give fixed results and leave the lists and
 * counts alone: lookups and additions answer -1, deletion and assignment answer false, and
 * Sprite_Load reports success without reading its chunk. Sprite_Number alone reads a shared
 * variable, g_NumberOfSprites.
 */
#include "runtime/draw/sprite_table.h"

#include "runtime/draw/sprite.h"

// STAND-IN: the table's bodies are filled in by the sprite table's own work.
std::vector<CSprite*> g_SpriteItems;
int32_t g_NumberOfSprites = 0;
std::vector<char*> g_SpriteNames;
int32_t g_OriginalNumberOfSprites = 0;
std::vector<CSprite*> g_pOriginalSprites;
void (*g_pSpriteMarkInstancesAsDirty)(int32_t) = nullptr;
void (*g_pSpriteCancelLoadRequests)(int32_t) = nullptr;

void Sprite_Init() {}
bool Sprite_Load(const uint8_t*, uint32_t, const uint8_t*, uint32_t) { return true; }
void Sprite_InitTextures() {}
void Sprite_FreeTextures() {}
void Sprite_Free() {}
void FINALIZE_Sprite_Main() {}
void FINALIZE_Sprite_Class() {}
int32_t Sprite_Number() { return g_NumberOfSprites; }
int32_t CountSprites() { return 0; }
bool Sprite_Exists(int32_t) { return false; }
CSprite* Sprite_Data(int32_t) { return nullptr; }
const char* Sprite_Name(int32_t) { return "<undefined>"; }
int32_t Sprite_Find(const char*) { return -1; }
void Sprite_List(std::vector<int32_t>&) {}
bool Sprite_Delete(int32_t) { return false; }
int32_t Sprite_Duplicate(int32_t) { return -1; }
bool Sprite_Assign(int32_t, int32_t) { return false; }
int32_t Sprite_AddEmpty(const char*) { return -1; }
void Sprite_SetName(int32_t, const char*) {}
void Sprite_FreeSlot(int32_t) {}
