#pragma once
// The font resource table: fonts by index, filled from the game data's FONT
// chunk and grown by fonts added from files and sprites. Main thread only.
//
//  T1. A slot holds a font exactly when its name is set; the table never
//      shrinks while the game runs; deleted indices stay empty, never reused.
//  T2. pOriginalFonts keeps the game-data fonts by index while the slot holds
//      them: replacing or deleting a game-data font hands it over to
//      pOriginalFonts (it is not freed), so Font_Reset_to_Original puts the
//      very font the game data made back, with its original name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/draw/font/font.h"

namespace Font_Main {
extern std::vector<CFontKV*> items;
extern std::vector<char*> names;  // owned (KV_FREE), null for an empty slot
extern int number;
extern int originalNumber;
extern std::vector<CFontKV*> pOriginalFonts;
}  // namespace Font_Main

// A FONT chunk that does not fit the image: the offset of the fault.
struct SFontChunkError {
    uint32_t offset = 0;
    std::string what;
};

// Reads entry `at` of the image (`base`, `length` bytes) in the layout of
// game data `version` (16 and below: the old layout): every offset, count
// and record checked against the image. False with *error set otherwise.
bool Font_ParseEntry(uint8_t* base, uint32_t length, uint32_t at, int version, VXFontEntry* entry,
                     std::string* resourceName, SFontChunkError* error);
// Fills the table from the chunk body at `chunk` (image offset) of `size`
// bytes. False, with the table empty and *error naming the offset, when an
// entry does not fit the image.
bool Font_Load(uint8_t* base, uint32_t length, uint32_t chunk, uint32_t size, int version, SFontChunkError* error);

// Starts FreeType (once) and empties the table.
void Font_Init();
// The FreeType library, once (Font_Init does it too; fonts are kept).
void Font_InitFreeType();
int Font_Original_Number();
void Font_Reset_to_Original(int index);
int Font_Number();
bool Font_Exists(int index);
const char* Font_Name(int index);
int Font_Find(const char* name);
int Font_List(std::vector<int>& out);
CFontKV* Font_Data(int index);
int CountFonts();
// Adds a made font (the table takes it): its index, or -1 (the font freed)
// when its construction failed.
int Font_AddFont(CFontKV* font);
int Font_Add(const char* fileName, float size, bool bold, bool italic, int first, int last);
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* map, bool proportional, int separation);
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* map, bool proportional, int separation);
bool Font_Delete(int index);
int Font_FreeTextures();
// At shutdown: every font's texture, then every font and the table.
void FINALIZE_Font_Main();
// Start-up: sprite fonts read and draw the sprite table's sprites, and a
// deleted script texture group gives back or deletes its fonts.
void Font_InstallServices();
