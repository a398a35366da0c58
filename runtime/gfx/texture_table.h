#pragma once
// The texture table: every texture the runtime draws with, by a small index.
// Main thread only.
//
//  T1. Entries are allocated one by one and never move: an RTexture pointer
//      stays valid until GR_Texture_End. tex_numb equals the slot count.
//  T2. A texture value is a table index when it is -1, 0 or below tex_numb;
//      any other value is the address of a page entry, accepted only when the
//      table registered it (GR_Texture_RegisterPageEntry); anything else is
//      not a texture (index -1).
//  T3. Freeing a run-time entry (file index -1) frees its slot, reused by the
//      next creation; game-data pages (>= 0) and script-added group entries
//      (-2) keep their slot and only lose their texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/gfx/texture.h"

class CBitmap32;
class IBitmap;

// A texture page entry of the game data: an image's place on its page.
struct VXTPageEntry {
    int16_t x, y, w, h;                     // source rectangle on the page
    int16_t xOffset, yOffset;               // crop offset inside the untrimmed frame
    int16_t cropWidth, cropHeight;          // size the trimmed image is drawn at
    int16_t originalWidth, originalHeight;  // untrimmed size
    int16_t texturePage;                    // table index once the game data is loaded
};
static_assert(sizeof(VXTPageEntry) == 22);

struct RTexture {
    Texture* texture = nullptr;  // own or borrowed back-end texture; null none
    int16_t width = 0, height = 0;
    float invTexWidth = 0.0f, invTexHeight = 0.0f;
    int16_t texWidth = 0, texHeight = 0;
    int32_t mipLevels = 0;
    int32_t fileIndex = -1;  // T3
    int32_t groupPosition = 0;
    int32_t groupIndex = -1;
    int32_t loadFailed = 0;
    uint8_t inUse = 0;
    uint8_t borrowed = 0;  // the pointer is a placeholder lent by a lookup
    uint8_t internalGroup = 0;
};

extern std::vector<std::unique_ptr<RTexture>> tex_textures;
extern int tex_numb;
// File order -> table index of the game data's pages.
extern std::vector<int> g_VXTextures;
extern int g_NumVXTextures;

// The embedded image drawn in place of a texture still loading (set with
// the game data's embedded images), null none.
extern const VXTPageEntry* g_pFallbackTexture;

int AllocTexture();
int GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool special, int format);
int GR_Texture_Create_From_File(const void* bytes, uint32_t length);
// With bytes: a texture over them (kept, not copied, when `bytesOutlive`);
// without: a 1 x 1 entry with no texture.
int GR_Texture_Create(const void* bytes, uint32_t length, bool unused, bool option, bool bytesOutlive = false);
int GR_Texture_Add(Texture* texture, int width, int height);
// Raw pixels when flag 0x80 is set or the length is width x height x bytes
// per pixel of the format; otherwise an encoded file.
int GR_Texture_Create_And_Fill(int width, int height, const void* bytes, uint32_t length, int format, uint32_t flags);
int GR_Texture_Create_Direct(CBitmap32* bitmap);
int GR_Texture_Create_Bitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
// White pixels whose alpha is each byte; -1 on failure.
int GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes);

bool GR_Texture_Exists(int index, bool anyState, bool forceLoad, bool synchronous, bool byGroup);
RTexture* GR_Texture_Get(int index, bool anyState, bool forceLoad, bool synchronous, bool byGroup);
// The entry GR_Texture_Get answers at once whatever its flags (in use, its
// own texture, in no group); null when only GR_Texture_Get can tell.
[[gnu::always_inline]] inline RTexture* GR_Texture_Get_Ready(int index) {
    if (unsigned(index) >= unsigned(tex_numb)) return nullptr;  // negative too
    RTexture* entry = tex_textures[size_t(index)].get();
    return entry->inUse && entry->texture != nullptr && !entry->borrowed && entry->groupIndex < 0 ? entry : nullptr;
}
RTexture* GR_Texture_Get_NoLoad(int index);
// The entry's own back-end texture; null when absent or borrowed.
Texture* GR_Texture_Get_Surface(int index);
// Used fraction of the texture in texture coordinates; 1.0 when unresolved.
float GR_Texture_Get_Width(intptr_t value);
float GR_Texture_Get_Height(intptr_t value);
void GR_Texture_Set(int index);
void GR_Texture_Preload(int index);
void GR_Texture_Set_Priority(int index, int priority);
// 32-bit pixels, rows top first.
using TDWordArray = std::vector<uint32_t>;
bool GR_Texture_Fill(int index, const TDWordArray& pixels, int format);
bool GR_Texture_Is_Format_Supported(int format);
void GR_Texture_Free(int index);
void GR_Texture_Init();
void GR_Texture_End();
void FINALIZE_Graphics_Texture();
void GR_Refresh_Texture_Status(int index);

// T2: the registry of page entries the runtime holds.
void GR_Texture_RegisterPageEntry(const VXTPageEntry* entry);
// Takes a freed entry out of the registry (nothing when it is not there).
void GR_Texture_UnregisterPageEntry(const VXTPageEntry* entry);
void GR_Texture_ClearPageEntries();
// The page entry a texture value names; null for a table index or an address
// that is not a registered entry.
VXTPageEntry* GR_Texture_PageEntryFromValue(intptr_t value);
// The table index a texture value names (-1 when it names none).
int GR_Texture_IndexFromValue(intptr_t value);

// The texture chunk reader's work on the table: one entry per record, the
// page entries' texture page fields mapped to table indices (and
// registered). `records` are the chunk's 28-byte records in file order.
struct STextureRecord {
    uint32_t flags;
    int32_t mipLevels;
    const uint8_t* data;  // null: the page lives in its own file
    uint32_t length;
    int32_t width, height;
    int32_t groupPosition;
};
void Texture_Load(const std::vector<STextureRecord>& records, const std::vector<VXTPageEntry*>& pages);
// Before the game data goes: every game-data page entry freed (slot too), the
// file-order map, the page registry and the texture groups emptied, no
// fallback texture.
void GR_Texture_FreeGameData();
