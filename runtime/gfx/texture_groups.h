#pragma once
// Texture groups (the TGIN chunk and groups added by script) and the embedded
// images of the game data (EMBI), among them the fallback texture. Main
// thread only, except that deleting a script-added group holds the load
// manager's lock for its last step.
//
//  G1. A group's index is its place in g_TextureGroupInfo and stays fixed
//      while it lives; free indices sit in g_TextureGroupFreeList from
//      g_NumTextureGroupInfo up to the capacity, the next to hand out first.
//  G2. The loaded, fetched and failed flags follow the group's textures
//      (TextureGroupInfo_RefreshTextureState); freeing a group texture
//      clears loaded at once.
//  G3. The chunk readers check every offset, count and text against the
//      whole image and read nothing when one is outside it.
#include <cstddef>
#include <cstdint>

#include "runtime/gfx/texture_table.h"

class IBuffer;

enum { eTextureGroup_Default = 0, eTextureGroup_Dynamic = 1, eTextureGroup_Script = 3 };

struct STextureGroupInfo {
    const char* m_pName = nullptr;       // game data: into the image; script: owned (KV_FREE)
    const char* m_pDirectory = nullptr;  // dynamic groups: folder of the page files
    char** m_ppFilePaths = nullptr;      // script groups: a path per texture (null: a buffer)
    IBuffer** m_ppBuffers = nullptr;     // script groups: a buffer per texture (null: a file)
    const char* m_pExtension = nullptr;  // game data: into the image; script: owned (KV_FREE)
    int m_kind = 0;
    uint8_t m_inUse = 0;
    uint8_t m_loaded = 0;
    uint8_t m_fetched = 0;
    uint8_t m_failed = 0;
    int m_numTextures = 0, m_numSprites = 0, m_numFonts = 0, m_numTilesets = 0;
    int* m_pTextures = nullptr;        // owned copy (KV_FREE)
    const int* m_pSprites = nullptr;   // game data: into the image; script: owned (KV_FREE)
    const int* m_pFonts = nullptr;
    const int* m_pTilesets = nullptr;
};

extern STextureGroupInfo* g_TextureGroupInfo;
extern int g_CapacityTextureGroupInfo;
extern int g_NumTextureGroupInfo;
extern int g_NumWadTextureGroupInfo;
extern int* g_TextureGroupFreeList;

struct SEmbeddedImage {
    const char* name = nullptr;           // into the image
    VXTPageEntry* pageEntry = nullptr;    // into the image, null none
};
extern SEmbeddedImage* g_EmbeddedImages;
extern int g_NumEmbeddedImages;

// The chunk body starts `chunk`; offsets inside count from `base`, the start
// of an image of `imageLength` bytes (G3). True when read; false for a
// version not read, and also (with *fault saying why) for a malformed chunk.
bool TextureGroupInfo_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                           const char** fault = nullptr);
bool EmbeddedImages_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                         const char** fault = nullptr);
// Texture list entries from game-data order to table indices (once, after
// the pages exist), then the table entries' group fields.
void TextureGroupInfo_RemapIndices();
void TextureGroupInfo_UpdateTextureGroupIDs();
void SetupFallbackTexture();
// Frees every group and embedded image (before and after a game's data).
void TextureGroupInfo_Free();

STextureGroupInfo* TextureGroupInfo_Find(const char* name, int* index);
STextureGroupInfo* TextureGroupInfo_FindTex(int textureIndex);
STextureGroupInfo* TextureGroupInfo_GetFromIndex(int index);
// 3 Fetched, 2 Loaded, 1 Loading, 0 Unloaded, -1 Unknown.
int TextureGroupInfo_GetStatus(int index);
const char* TextureGroupInfo_StatusName(int status);
SEmbeddedImage* EmbeddedImage_Find(const char* text, bool bySubstring);

STextureGroupInfo* TextureGroupInfo_Create(int* index);
bool TextureGroupInfo_Delete(int index);
void TextureGroupInfo_RefreshTextureState(int index);
// A group added by script (kind 3 past the game data's groups); a record of
// the data file is never one, whatever its kind field says.
bool TextureGroupInfo_IsScriptGroup(const STextureGroupInfo* group);
// The bytes of a script group's buffer (its used size, else its size).
uint32_t TextureGroup_BufferSize(const IBuffer* buffer);
const uint8_t* TextureGroup_BufferBytes(const IBuffer* buffer);
// The position of a texture in its group's list, -1 when not listed.
int TextureGroupInfo_TexturePosition(const STextureGroupInfo* group, int textureIndex);

// Restoring or deleting the assets of a deleted script group: each pair is
// filled by its asset table (unset: the assets are left as they are).
struct STextureGroupAssetHooks {
    int (*originalCount)() = nullptr;    // assets read from the game data
    void (*resetToOriginal)(int index) = nullptr;
    void (*remove)(int index) = nullptr;
};
extern STextureGroupAssetHooks g_TextureGroupSpriteHooks, g_TextureGroupFontHooks, g_TextureGroupTilesetHooks;

// The outlined text printer of the debug display (the debug font's, installed
// at start-up); unset, the display draws nothing.
struct SDebugOverlayText {
    int lineHeight = 16;
    int (*width)(const char* text) = nullptr;
    void (*print)(int x, int y, const char* text, uint32_t outline, uint32_t colour) = nullptr;
};
extern SDebugOverlayText g_DebugOverlayText;
void TextureGroupInfo_DrawDebugDisplay();
