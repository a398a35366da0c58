/*
 * Keeps the table of texture groups: filled from the game data, extended and shrunk at run time,
 * and consulted when a group is loaded, unloaded or drawn in a debug list. Group data is read
 * through a bounds-checked view of the game image and checked in full before the table is
 * replaced; texts and the sprite, font and tileset lists then point into that image, which must
 * outlive the table. Texture lists start as page positions and are rewritten once to texture table
 * indices, after which entries can be told their group. Loading the groups also empties the
 * embedded image table, so embedded images are read after the groups, and the fallback texture is
 * looked up after both.
 */
#include "runtime/gfx/texture_groups.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/vertex_batch.h"

// Slots below g_NumWadTextureGroupInfo come from the game data, later ones from
// TextureGroupInfo_Create. A slot counts as a group only while m_inUse is set. Growing the table
// may move it, so a record pointer must not be kept across a Create.
STextureGroupInfo* g_TextureGroupInfo = nullptr;
int g_CapacityTextureGroupInfo = 0;
int g_NumTextureGroupInfo = 0;
int g_NumWadTextureGroupInfo = 0;
// Used as a stack: the entries from g_NumTextureGroupInfo up to the capacity are the free slot
// numbers. Entries below that position are not read, and Delete writes one just before it becomes
// readable.
int* g_TextureGroupFreeList = nullptr;
// The array is owned here, but the names and page entries in it point into the game image.
SEmbeddedImage* g_EmbeddedImages = nullptr;
int g_NumEmbeddedImages = 0;
STextureGroupAssetHooks g_TextureGroupSpriteHooks, g_TextureGroupFontHooks, g_TextureGroupTilesetHooks;
KV_SEAM(g_TextureGroupTilesetHooks, originalCount, resetToOriginal, remove);
KV_SEAM(g_TextureGroupFontHooks, originalCount, resetToOriginal, remove);
KV_SEAM(g_TextureGroupSpriteHooks, originalCount, resetToOriginal, remove);
SDebugOverlayText g_DebugOverlayText;
KV_SEAM(g_DebugOverlayText, width, print);

namespace {

bool g_Remapped = false;  // the texture lists hold table indices

// Reads of a chunk whose offsets count from the image start (G3).
struct ChunkView {
    // Offsets of 32 bits from the data are resolved against this start; the image must stay in
    // memory for as long as the pointers handed out are used.
    const uint8_t* base;
    size_t size;
    const char* fault = nullptr;

    bool Fail(const char* why) {
        // The first reason is kept, so a later failure can't hide the one that started it.
        if (fault == nullptr) fault = why;
        return false;
    }
    bool U32(size_t at, uint32_t* value) {
        // The remaining size is compared, rather than at + 4 with the size, so a huge offset can't
        // wrap round. With size 10 and at 8, 10 - 8 = 2 is below 4 and the read is refused.
        if (at > size || size - at < 4) return Fail("a field lies outside the image");
        std::memcpy(value, base + at, 4);
        return true;
    }
    // A text at `offset` (0: none) that ends inside the image.
    bool Text(uint32_t offset, const char** text) {
        *text = nullptr;
        // Offset 0 succeeds with a null text, so callers have to expect null names.
        if (offset == 0) return true;
        // The terminating zero must be found before the image ends; later string calls on the
        // pointer then stop inside it.
        if (offset >= size || std::memchr(base + offset, 0, size - offset) == nullptr)
            return Fail("a text lies outside the image");
        *text = reinterpret_cast<const char*>(base + offset);
        return true;
    }
    // A list {count, count x int32} inside the image, 4-byte aligned so its
    // entries can be read in place.
    bool List(uint32_t offset, int* count, const int32_t** entries) {
        uint32_t n;
        // The address is tested and not the offset, so the image itself has to be loaded at a
        // suitably aligned place. Unlike a text, a list has no "none" offset: an empty one is a
        // stored count of 0.
        if ((reinterpret_cast<uintptr_t>(base + offset) & 3) != 0) return Fail("a list is not 4-byte aligned");
        if (!U32(offset, &n)) return false;
        // U32 has proved that 4 bytes exist at the offset, so the subtraction can't go below zero.
        // With size 20 and offset 8 there is room for (20 - 8 - 4) / 4 = 2 entries; a count of 3
        // fails.
        if (int32_t(n) < 0 || (size - offset - 4) / 4 < n) return Fail("a list runs past the image");
        *count = int(n);
        *entries = reinterpret_cast<const int32_t*>(base + offset + 4);
        return true;
    }
};

// The chunk's place inside the image, and its header (version, count).
bool ChunkHeader(ChunkView& view, const uint8_t* chunk, size_t length, uint32_t* version, int32_t* count) {
    // The start is checked before the difference is used as an unsigned size, and the length is
    // held against what is left after the start, so no sum can overflow.
    if (chunk < view.base || size_t(chunk - view.base) > view.size || view.size - size_t(chunk - view.base) < length)
        return view.Fail("the chunk lies outside the image");
    // ChunkRecords subtracts these 8 bytes without a test of its own, so it relies on this check
    // having passed.
    if (length < 8) return view.Fail("the chunk is too short for its header");
    std::memcpy(version, chunk, 4);
    std::memcpy(count, chunk + 4, 4);
    return true;
}

// The records of a chunk that is read: a count of 0 or less is an empty
// table; a larger one must fit in the chunk.
bool ChunkRecords(ChunkView& view, size_t length, size_t recordSize, int32_t count, uint32_t* records) {
    *records = count > 0 ? uint32_t(count) : 0;
    // Dividing the space avoids an overflowing count * recordSize. A 24-byte chunk of 8-byte
    // records holds (24 - 8) / 8 = 2; bytes left over after the last whole record are accepted.
    if ((length - 8) / recordSize < *records) return view.Fail("the count runs past the chunk");
    return true;
}

// Matches on the first six characters, case-sensitively; a null name is not internal. Such groups
// are left out of the debug display, and their texture entries are marked.
bool Internal(const char* name) { return name != nullptr && std::strncmp(name, "__VX__", 6) == 0; }

// What a script group owns besides its record.
void ReleaseScriptTexts(STextureGroupInfo& g) {
    // To be called just for groups that pass TextureGroupInfo_IsScriptGroup: in a group read from
    // the game data these texts lie inside the image and were not allocated.
    KV_FREE(const_cast<char*>(g.m_pName));
    KV_FREE(const_cast<char*>(g.m_pExtension));
    g.m_pName = g.m_pExtension = nullptr;
}

// Walks m_numTextures paths, so it has to run before that count is set to 0.
void ReleaseScriptArrays(STextureGroupInfo& g) {
    if (g.m_ppFilePaths != nullptr)
        for (int i = 0; i < g.m_numTextures; ++i) KV_FREE(g.m_ppFilePaths[i]);
    KV_FREE(g.m_ppFilePaths);
    KV_FREE(g.m_ppBuffers);
    g.m_ppFilePaths = nullptr;
    g.m_ppBuffers = nullptr;
}

// Assets below the original count came with the game and are reset; those at or above it were
// added later and are removed. With an original count of 10, the list {3, 12} resets 3 and removes
// 12. Without an originalCount hook the two can't be told apart, so nothing happens.
void RestoreAssets(const STextureGroupAssetHooks& hooks, const int* list, int count) {
    if (list == nullptr || hooks.originalCount == nullptr) return;
    const int original = hooks.originalCount();
    for (int i = 0; i < count; ++i) {
        if (list[i] < original) {
            if (hooks.resetToOriginal) hooks.resetToOriginal(list[i]);
        } else if (hooks.remove) {
            hooks.remove(list[i]);
        }
    }
}

}  // namespace

// ---- reading the game data ---------------------------------------------------------

bool TextureGroupInfo_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                           const char** fault) {
    // Works on local copies first: every failure returns before TextureGroupInfo_Free, which
    // leaves the previous groups and embedded images in place.
    ChunkView view{base, imageLength};
    uint32_t version = 0, count = 0;
    int32_t declared = 0;
    const auto failed = [&] {
        if (fault != nullptr) *fault = view.fault;
        return false;
    };
    if (!ChunkHeader(view, chunk, length, &version, &declared)) return failed();
    // A version that is not accepted returns false without writing *fault, so the caller can tell
    // it from damaged data if it cleared the pointer beforehand. The comparison is signed.
    if (int32_t(version) > 1) return false;
    if (!ChunkRecords(view, length, 4, declared, &count)) return failed();
    // Every record is checked before the table changes.
    std::vector<STextureGroupInfo> records(count);
    // The texture lists are kept apart from the records because m_pTextures will need a private
    // copy, made once all records have passed.
    std::vector<const int32_t*> textures(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at, fields[8];
        // After the 8-byte header comes one image offset per group, so that of group 2 is at chunk
        // + 16. It leads to eight 32-bit fields: three text offsets, the kind and four list
        // offsets.
        std::memcpy(&at, chunk + 8 + 4 * size_t(i), 4);
        for (int f = 0; f < 8; ++f)
            if (!view.U32(size_t(at) + 4 * size_t(f), &fields[f])) return failed();
        STextureGroupInfo& g = records[i];
        const int32_t* sprites;
        const int32_t* fonts;
        const int32_t* tilesets;
        if (!view.Text(fields[0], &g.m_pName) || !view.Text(fields[1], &g.m_pDirectory) ||
            !view.Text(fields[2], &g.m_pExtension) || !view.List(fields[4], &g.m_numTextures, &textures[i]) ||
            !view.List(fields[5], &g.m_numSprites, &sprites) || !view.List(fields[6], &g.m_numFonts, &fonts) ||
            !view.List(fields[7], &g.m_numTilesets, &tilesets))
            return failed();
        g.m_kind = int32_t(fields[3]);
        g.m_pSprites = sprites;
        g.m_pFonts = fonts;
        g.m_pTilesets = tilesets;
    }
    // This drops the embedded images too, so EmbeddedImages_Load must come after this function. It
    // also clears g_Remapped, which lets the new lists be remapped.
    TextureGroupInfo_Free();
    g_NumTextureGroupInfo = g_NumWadTextureGroupInfo = g_CapacityTextureGroupInfo = int(count);
    if (count == 0) return true;
    g_TextureGroupInfo = static_cast<STextureGroupInfo*>(KV_ALLOC(sizeof(STextureGroupInfo) * count));
    // Left unfilled on purpose of the stack rule: count and capacity are equal here, so no entry
    // is readable until Create grows the list and fills the new part.
    g_TextureGroupFreeList = static_cast<int*>(KV_ALLOC(sizeof(int) * count));
    for (uint32_t i = 0; i < count; ++i) {
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        g = records[i];
        g.m_inUse = 1;
        // Groups of the default kind count as loaded from the start; for the others a load has to
        // set this.
        g.m_loaded = g.m_kind == eTextureGroup_Default ? 1 : 0;
        if (g.m_numTextures > 0) {
            // The list is copied since remapping overwrites it, while the image is taken as const.
            g.m_pTextures = static_cast<int*>(KV_ALLOC(sizeof(int) * size_t(g.m_numTextures)));
            std::memcpy(g.m_pTextures, textures[i], sizeof(int) * size_t(g.m_numTextures));
        }
    }
    // The pages may have been read first: their table indices exist already.
    if (g_NumVXTextures > 0) {
        TextureGroupInfo_RemapIndices();
        TextureGroupInfo_UpdateTextureGroupIDs();
    }
    return true;
}

void TextureGroupInfo_RemapIndices() {
    // Runs once per loaded table: a second pass would take table indices for page positions. With
    // no pages read yet it returns without setting g_Remapped, so a later call can still do the
    // work.
    if (g_Remapped || g_TextureGroupInfo == nullptr || g_NumVXTextures <= 0) return;
    for (int i = 0; i < g_NumTextureGroupInfo; ++i) {
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        if (!g.m_inUse) continue;
        // With g_VXTextures holding {5, 6, 9}, the list {0, 2} becomes {5, 9}. Values outside the
        // page range are left as they are.
        for (int t = 0; t < g.m_numTextures; ++t)
            if (g.m_pTextures[t] >= 0 && g.m_pTextures[t] < g_NumVXTextures)
                g.m_pTextures[t] = g_VXTextures[size_t(g.m_pTextures[t])];
    }
    g_Remapped = true;
}

// Expects remapped lists, as it looks the values up as table indices. A texture listed in several
// groups ends with the highest group index, because later groups overwrite earlier ones.
void TextureGroupInfo_UpdateTextureGroupIDs() {
    for (int i = 0; i < g_NumTextureGroupInfo; ++i) {
        const STextureGroupInfo& g = g_TextureGroupInfo[i];
        if (!g.m_inUse) continue;
        for (int t = 0; t < g.m_numTextures; ++t) {
            RTexture* entry = GR_Texture_Get_NoLoad(g.m_pTextures[t]);
            if (entry == nullptr) continue;
            entry->groupIndex = i;
            entry->internalGroup = Internal(g.m_pName) ? 1 : 0;
        }
    }
}

bool EmbeddedImages_Load(const uint8_t* chunk, size_t length, const uint8_t* base, size_t imageLength,
                         const char** fault) {
    // Same scheme as the group reader: all records are checked into a local array, and the old
    // table is released once nothing can fail any more.
    ChunkView view{base, imageLength};
    uint32_t version = 0, count = 0;
    int32_t declared = 0;
    const auto failed = [&] {
        if (fault != nullptr) *fault = view.fault;
        return false;
    };
    if (!ChunkHeader(view, chunk, length, &version, &declared)) return failed();
    // Exactly version 1 is taken; any other returns false and leaves *fault unwritten.
    if (version != 1) return false;
    if (!ChunkRecords(view, length, 8, declared, &count)) return failed();
    std::vector<SEmbeddedImage> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name, page;
        // Each record is two image offsets, the name and then the page entry, so record 1 has them
        // at chunk + 16 and chunk + 20.
        std::memcpy(&name, chunk + 8 + 8 * size_t(i), 4);
        std::memcpy(&page, chunk + 12 + 8 * size_t(i), 4);
        if (!view.Text(name, &images[i].name)) return failed();
        // A page offset of 0 means the image has no page entry; the name is still kept.
        if (page != 0) {
            if (page > imageLength || imageLength - page < sizeof(VXTPageEntry))
                return view.Fail("a page entry lies outside the image"), failed();
            // The entry is used in place through a pointer and not copied, hence the alignment
            // test on the real address.
            if ((reinterpret_cast<uintptr_t>(base + page) & 1) != 0)
                return view.Fail("a page entry is not on a 2-byte boundary"), failed();
            images[i].pageEntry = reinterpret_cast<VXTPageEntry*>(const_cast<uint8_t*>(base + page));
        }
    }
    KV_FREE(g_EmbeddedImages);
    g_EmbeddedImages = nullptr;
    g_NumEmbeddedImages = int(count);
    if (count != 0) {
        g_EmbeddedImages = static_cast<SEmbeddedImage*>(KV_ALLOC(sizeof(SEmbeddedImage) * count));
        std::copy(images.begin(), images.end(), g_EmbeddedImages);
    }
    return true;
}

void SetupFallbackTexture() {
    // Takes the first embedded image whose name contains this text. Without one the fallback
    // becomes null, so users of it must cope with that.
    const SEmbeddedImage* image = EmbeddedImage_Find("fallbacktexture", true);
    g_pFallbackTexture = image != nullptr ? image->pageEntry : nullptr;
}

void TextureGroupInfo_Free() {
    // Goes through the whole capacity, since groups in use can lie above the count after a
    // deletion.
    for (int i = 0; i < g_CapacityTextureGroupInfo && g_TextureGroupInfo != nullptr; ++i) {
        STextureGroupInfo& g = g_TextureGroupInfo[i];
        // Has to be tested while g_TextureGroupInfo and g_NumWadTextureGroupInfo are still set,
        // because the test depends on the slot's position. The sprite list of a game data group
        // points into the image and must not be freed.
        if (g.m_inUse && TextureGroupInfo_IsScriptGroup(&g)) {
            ReleaseScriptTexts(g);
            ReleaseScriptArrays(g);
            KV_FREE(const_cast<int*>(g.m_pSprites));
        }
        KV_FREE(g.m_pTextures);
    }
    KV_FREE(g_TextureGroupInfo);
    KV_FREE(g_TextureGroupFreeList);
    g_TextureGroupInfo = nullptr;
    g_TextureGroupFreeList = nullptr;
    g_CapacityTextureGroupInfo = g_NumTextureGroupInfo = g_NumWadTextureGroupInfo = 0;
    g_Remapped = false;
    KV_FREE(g_EmbeddedImages);
    g_EmbeddedImages = nullptr;
    g_NumEmbeddedImages = 0;
}

// ---- queries ----------------------------------------------------------------------

STextureGroupInfo* TextureGroupInfo_GetFromIndex(int index) {
    // Bounded by the capacity and then by m_inUse, so an index kept from a deleted group gives
    // null, at least until the slot is taken again.
    if (index < 0 || index >= g_CapacityTextureGroupInfo || g_TextureGroupInfo == nullptr) return nullptr;
    STextureGroupInfo* g = &g_TextureGroupInfo[index];
    return g->m_inUse ? g : nullptr;
}

STextureGroupInfo* TextureGroupInfo_Find(const char* name, int* index) {
    if (name == nullptr) return nullptr;
    // Deleting leaves holes, so the count is no upper bound for indices: with groups 0 to 4 and 3
    // deleted, the count is 4 while group 4 is still in use.
    for (int i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
        if (g != nullptr && g->m_pName != nullptr && strcasecmp(g->m_pName, name) == 0) {
            // Written on a match alone; callers preset it to tell that nothing was found.
            if (index != nullptr) *index = i;
            return g;
        }
    }
    return nullptr;
}

int TextureGroupInfo_TexturePosition(const STextureGroupInfo* group, int textureIndex) {
    if (group == nullptr) return -1;
    for (int t = 0; t < group->m_numTextures; ++t)
        if (group->m_pTextures[t] == textureIndex) return t;
    return -1;
}

STextureGroupInfo* TextureGroupInfo_FindTex(int textureIndex) {
    // The lowest group index wins when a texture is in more than one group.
    for (int i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
        if (g != nullptr && TextureGroupInfo_TexturePosition(g, textureIndex) >= 0) return g;
    }
    return nullptr;
}

int TextureGroupInfo_GetStatus(int index) {
    const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr || g_pTexLoadMan == nullptr) return -1;
    // The strongest state is reported first: a loaded group whose prefetch is still running gives
    // 2 and not 1. An unknown group, or no load manager, gives -1, which
    // TextureGroupInfo_StatusName shows as "Unknown".
    if (g->m_fetched) return 3;
    if (g->m_loaded) return 2;
    if (g_pTexLoadMan->GetTextureGroupLoadRequestInProgress(index, false) >= 0) return 1;
    return 0;
}

const char* TextureGroupInfo_StatusName(int status) {
    static const char* const kNames[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
    return status >= 0 && status <= 3 ? kNames[status] : "Unknown";
}

SEmbeddedImage* EmbeddedImage_Find(const char* text, bool bySubstring) {
    if (text == nullptr) return nullptr;
    for (int i = 0; i < g_NumEmbeddedImages; ++i) {
        const char* name = g_EmbeddedImages[i].name;
        if (name == nullptr) continue;
        // By substring, the image's name has to contain the text, not the other way round. Both
        // comparisons respect case, unlike the lookup of group names.
        if (bySubstring ? std::strstr(name, text) != nullptr : std::strcmp(name, text) == 0) return &g_EmbeddedImages[i];
    }
    return nullptr;
}

bool TextureGroupInfo_IsScriptGroup(const STextureGroupInfo* group) {
    // The kind alone is not enough, as it is read from the game data as it stands; the position
    // proves that the group was made by Create and owns its memory. The pointer must therefore
    // point into the table, not at a copy.
    return group != nullptr && group->m_kind == eTextureGroup_Script &&
           group - g_TextureGroupInfo >= g_NumWadTextureGroupInfo;
}

uint32_t TextureGroup_BufferSize(const IBuffer* buffer) {
    if (buffer == nullptr || buffer->m_pData == nullptr) return 0;
    // A used size of 0 stands for the whole buffer: size 256 with 100 used gives 100, with 0 used
    // 256.
    return buffer->m_usedSize != 0 ? buffer->m_usedSize : buffer->m_size;
}

const uint8_t* TextureGroup_BufferBytes(const IBuffer* buffer) { return buffer != nullptr ? buffer->m_pData : nullptr; }

// ---- changing ---------------------------------------------------------------------

STextureGroupInfo* TextureGroupInfo_Create(int* index) {
    // Count equal to capacity means that no free slot is left. Starting from 3 game data groups,
    // the table grows to 8, slots 3 to 7 are listed as free, and the new group gets slot 3.
    if (g_NumTextureGroupInfo == g_CapacityTextureGroupInfo) {
        const int capacity = g_CapacityTextureGroupInfo + 5;
        g_TextureGroupInfo = static_cast<STextureGroupInfo*>(
            KV_REALLOC(g_TextureGroupInfo, sizeof(STextureGroupInfo) * size_t(capacity)));
        g_TextureGroupFreeList = static_cast<int*>(KV_REALLOC(g_TextureGroupFreeList, sizeof(int) * size_t(capacity)));
        for (int i = g_CapacityTextureGroupInfo; i < capacity; ++i) {
            g_TextureGroupInfo[i] = STextureGroupInfo{};
            g_TextureGroupFreeList[i] = i;
        }
        g_CapacityTextureGroupInfo = capacity;
    }
    // The most recently freed slot is handed out first, so an index can soon refer to a different
    // group after a Delete.
    const int free = g_TextureGroupFreeList[g_NumTextureGroupInfo];
    if (g_TextureGroupInfo[free].m_inUse)
        dbg_csol->Output("Trying to reuse texture group ID %d which is still in use!\n", free);
    if (index != nullptr) *index = free;
    ++g_NumTextureGroupInfo;
    STextureGroupInfo* g = &g_TextureGroupInfo[free];
    *g = STextureGroupInfo{};
    g->m_inUse = 1;
    return g;
}

bool TextureGroupInfo_Delete(int index) {
    STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    // Also covers an unknown index, since null is not a script group. Groups from the game data
    // can't be deleted, so the count never falls below their number and their slots never reach
    // the free list.
    if (!TextureGroupInfo_IsScriptGroup(g)) return false;
    // Requests are aborted and drawing is flushed before any texture goes, as both may still refer
    // to the group's textures.
    if (g_pTexLoadMan != nullptr) g_pTexLoadMan->AbortTextureGroupLoadRequests(index, true);
    Graphics::Flush();
    for (int t = 0; t < g->m_numTextures; ++t) {
        const int texture = g->m_pTextures[t];
        if (GR_Texture_Get_NoLoad(texture) != nullptr) GR_Texture_Free(texture);
        // A buffer's hold count is the group's reference on it.
        if (g->m_ppBuffers != nullptr && g->m_ppBuffers[t] != nullptr) {
            if (g->m_ppBuffers[t]->m_asyncUseCount <= 0)
                dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
            else
                --g->m_ppBuffers[t]->m_asyncUseCount;
            g->m_ppBuffers[t] = nullptr;
        }
        if (g->m_ppFilePaths != nullptr) {
            KV_FREE(g->m_ppFilePaths[t]);
            g->m_ppFilePaths[t] = nullptr;
        }
    }
    // Needs the texture list, so it comes before that is freed.
    TextureGroupInfo_RefreshTextureState(index);
    TextureLoadManager::LockHelper lock(g_pTexLoadMan);
    // The count is lowered first, so the index lands in the first readable position of the free
    // list. If slots 3 and 4 are in use and 3 is deleted, the count goes from 5 to 4 and entry 4
    // becomes 3.
    --g_NumTextureGroupInfo;
    g_TextureGroupFreeList[g_NumTextureGroupInfo] = index;
    ReleaseScriptTexts(*g);
    ReleaseScriptArrays(*g);
    // The hooks read the asset lists, so the assets are restored before the sprite list is freed.
    RestoreAssets(g_TextureGroupSpriteHooks, g->m_pSprites, g->m_numSprites);
    RestoreAssets(g_TextureGroupFontHooks, g->m_pFonts, g->m_numFonts);
    RestoreAssets(g_TextureGroupTilesetHooks, g->m_pTilesets, g->m_numTilesets);
    KV_FREE(const_cast<int*>(g->m_pSprites));
    g->m_pSprites = nullptr;
    g->m_numSprites = 0;
    KV_FREE(g->m_pTextures);
    g->m_pTextures = nullptr;
    g->m_numTextures = 0;
    g->m_inUse = 0;
    return true;
}

void TextureGroupInfo_RefreshTextureState(int index) {
    STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr) return;
    // Starts from the best state and lets each texture lower it, so a group without textures ends
    // as loaded and fetched.
    g->m_loaded = g->m_fetched = 1;
    g->m_failed = 0;
    for (int t = 0; t < g->m_numTextures; ++t) {
        const RTexture* entry = GR_Texture_Get_NoLoad(g->m_pTextures[t]);
        if (entry == nullptr || entry->texture == nullptr || entry->borrowed) {
            g->m_loaded = g->m_fetched = 0;
            // A failed read leaves the entry without texture: still report it.
            for (int u = t; u < g->m_numTextures; ++u) {
                const RTexture* e = GR_Texture_Get_NoLoad(g->m_pTextures[u]);
                if (e != nullptr && e->loadFailed != 0) g->m_failed = 1;
            }
            return;
        }
        if (entry->loadFailed != 0) g->m_failed = 1;
        // Loaded means that every entry has its own texture; fetched also asks that each is on the
        // GPU. One texture that is not resident clears just the fetched state.
        if ((entry->texture->flags & kTextureFlagResident) == 0) g->m_fetched = 0;
    }
}

// ---- loading and unloading ----------------------------------------------------------

bool TextureLoadManager::LoadGroup(int index, bool prefetch, bool asynchronous) {
    STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (g->m_kind == eTextureGroup_Default) {
        dbg_csol->Output(
            "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"%s\" is of "
            "type Default\n",
            g->m_pName ? g->m_pName : "");
        return true;
    }
    // A group that is loaded but not fetched still goes on when a prefetch is wanted.
    if (g->m_loaded && (!prefetch || g->m_fetched)) return true;
    // False here means "not ready yet" and not an error: a request is already under way and no
    // second one is made.
    if (GetTextureGroupLoadRequestInProgress(index, prefetch) >= 0) return false;
    auto* request = new STextureGroupLoadRequest(index, prefetch);
    const bool result = ProcessTextureGroupLoadRequest(request, asynchronous);
    // An asynchronous request must not be deleted here, as it can still be in use after the
    // return. The result then tells how the request was taken, not that the textures are there.
    if (asynchronous) return result;
    delete request;
    // The group is looked up again because processing may have changed or moved the table.
    g = TextureGroupInfo_GetFromIndex(index);
    return g != nullptr && g->m_loaded && (!prefetch || g->m_fetched);
}

bool TextureLoadManager::LoadGroup(const char* name, bool prefetch, bool asynchronous) {
    int index = -1;
    if (TextureGroupInfo_Find(name, &index) == nullptr) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Texture group %s not found\n", name ? name : "");
        return false;
    }
    return LoadGroup(index, prefetch, asynchronous);
}

bool TextureLoadManager::UnloadGroup(int index) {
    STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(index);
    if (g == nullptr) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (g->m_kind == eTextureGroup_Default) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                         g->m_pName ? g->m_pName : "");
        return false;
    }
    // Aborting comes first, so that a running request can't bring back textures that are about to
    // be freed.
    AbortTextureGroupLoadRequests(index, true);
    Graphics::Flush();
    for (int t = 0; t < g->m_numTextures; ++t) GR_Texture_Free(g->m_pTextures[t]);
    // The record and its texture list stay, unlike in TextureGroupInfo_Delete, so the group can be
    // loaded again under the same index.
    TextureGroupInfo_RefreshTextureState(index);
    return true;
}

bool TextureLoadManager::UnloadGroup(const char* name) {
    int index = -1;
    if (TextureGroupInfo_Find(name, &index) == nullptr) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group %s not found\n", name ? name : "");
        return false;
    }
    return UnloadGroup(index);
}

// ---- debug display -----------------------------------------------------------------

void TextureGroupInfo_DrawDebugDisplay() {
    const SDebugOverlayText& text = g_DebugOverlayText;
    if (text.print == nullptr) return;
    const int h = text.lineHeight;
    // The status column starts 30 past the widest name, and at 210 at the least: a widest name of
    // 250 gives 280. Names of internal groups widen it too, although their rows are not printed.
    int column = 200;
    for (int i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
        if (g != nullptr && g->m_pName != nullptr && text.width != nullptr)
            column = std::max(column, text.width(g->m_pName) + 20);
    }
    column += 10;
    constexpr uint32_t kOutline = 0xFF000000u, kColour = 0xFFFFFFFFu;
    text.print(10, 100, "Texture Group Info", kOutline, kColour);
    text.print(10, 100 + 2 * h, "Name:", kOutline, kColour);
    text.print(column, 100 + 2 * h, "Status:", kOutline, kColour);
    // With a line height of 20 the title is at 100, the headings at 140 and the first group at
    // 160. Only printed groups move y on, so skipped slots leave no gaps.
    int y = 100 + 3 * h;
    for (int i = 0; i < g_CapacityTextureGroupInfo; ++i) {
        const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(i);
        if (g == nullptr || Internal(g->m_pName)) continue;
        text.print(10, y, g->m_pName ? g->m_pName : "", kOutline, kColour);
        text.print(column, y, TextureGroupInfo_StatusName(TextureGroupInfo_GetStatus(i)), kOutline, kColour);
        y += h;
    }
}
