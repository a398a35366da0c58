#pragma once
// The sprite table: every sprite of the running game by index, the data
// file's sprites first, then those scripts add.
//
//  T1. The sprite in slot i has m_index == i and m_pName == g_SpriteNames[i].
//  T2. Slots are never reused, moved or compacted: the table only grows and
//      an index stays valid until its sprite is deleted (its slot then null).
//  T3. g_spriteLookup maps each slot's exact name to its index.
// Main thread only.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class CSprite;

extern std::vector<CSprite*> g_SpriteItems;
extern int32_t g_NumberOfSprites;
extern std::vector<char*> g_SpriteNames;  // own; null for an empty slot
extern int32_t g_OriginalNumberOfSprites;
extern std::vector<CSprite*> g_pOriginalSprites;

// A fault in the SPRT chunk: the image offset and what is wrong. The game
// data loader turns it into a failed load naming the chunk.
struct SpriteChunkError : std::runtime_error {
    SpriteChunkError(uint32_t offset, const std::string& what) : std::runtime_error(what), offset(offset) {}
    uint32_t offset;
};

void Sprite_Init();
// Loads the SPRT chunk at `chunk` (`size` bytes) of the image at `base`
// (`baseLength` bytes). Throws SpriteChunkError on an entry that does not
// fit the image; the table is then emptied.
bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, uint32_t baseLength);
// Before another image loads: a table holding sprites of a data file (which
// point into it) is emptied; one holding only sprites made at run time stays.
void Sprite_ForgetGameData();
void Sprite_InitTextures();
void Sprite_FreeTextures();
void Sprite_Free();
void FINALIZE_Sprite_Main();
void FINALIZE_Sprite_Class();

int32_t Sprite_Number();
int32_t CountSprites();
bool Sprite_Exists(int32_t index);
// The sprite in slot `index`, or null (no such slot, or an empty one).
inline CSprite* Sprite_Data(int32_t index) {
    return index >= 0 && index < g_NumberOfSprites ? g_SpriteItems[size_t(index)] : nullptr;
}
// "<undefined>" when the sprite does not exist.
const char* Sprite_Name(int32_t index);
// Exact-name lookup; -1 when none.
int32_t Sprite_Find(const char* name);
void Sprite_List(std::vector<int32_t>& out);
bool Sprite_Delete(int32_t index);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// A new slot with an empty sprite named `name` or, for null, "__newsprite<index>".
int32_t Sprite_AddEmpty(const char* name);
// Registers `name` (copied) as the name of slot `index`, replacing the old one.
void Sprite_SetName(int32_t index, const char* name);
// Gives back a slot whose load failed: its sprite is deleted, the slot and
// name emptied (the slot count stays).
void Sprite_FreeSlot(int32_t index);

// Hooks the game side fills: refresh the box of every instance using the
// sprite; cancel the texture loader's pending loads of the sprite.
extern void (*g_pSpriteMarkInstancesAsDirty)(int32_t index);
extern void (*g_pSpriteCancelLoadRequests)(int32_t index);
