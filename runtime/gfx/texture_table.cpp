/*
 * Keeps the table of textures that the rest of the graphics code names by index, and decides when
 * a lookup starts a load. Creation takes a slot from AllocTexture and completes it with Fill;
 * GR_Texture_Exists and GR_Texture_Get answer lookups, sending load requests to the manager when
 * allowed. While a texture is missing, GetWithLoad can lend the entry another one, marked
 * `borrowed`, which the table neither counts as loaded nor frees. Texture_Load fills the table
 * from game data and rewrites page entries to table indexes, and GR_Texture_FreeGameData undoes
 * it. A registry of page entry addresses tells references from plain numbers.
 */
#include "runtime/gfx/texture_table.h"

#include <cstring>
#include <unordered_set>

#include "runtime/core/console.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"

// Entries are held by pointer, so an RTexture* stays valid when the vector grows; clearing the
// table ends it.
std::vector<std::unique_ptr<RTexture>> tex_textures;
int tex_numb = 0;
// Table index for each game data record, in record order.
std::vector<int> g_VXTextures;
int g_NumVXTextures = 0;
const VXTPageEntry* g_pFallbackTexture = nullptr;

namespace {

// T2: every page entry the table made an index for.
std::unordered_set<const VXTPageEntry*> g_PageEntries;

// The gate for most lookups: an index out of range and a slot not in use both give null.
RTexture* Entry(int index) {
    if (index < 0 || index >= tex_numb) return nullptr;
    RTexture* entry = tex_textures[size_t(index)].get();
    return entry->inUse ? entry : nullptr;
}

// Copies the field's two bytes as a signed value. They are a record number until Texture_Load
// rewrites them, and a table index afterwards.
int16_t PageIndex(const VXTPageEntry* entry) {
    int16_t page;
    memcpy(&page, &entry->texturePage, 2);
    return page;
}

// Puts a back-end texture and its sizes into a taken slot.
int Fill(int index, Texture* texture, int width, int height, int texWidth, int texHeight) {
    RTexture* entry = tex_textures[size_t(index)].get();
    entry->inUse = 1;
    entry->borrowed = 0;
    entry->texture = texture;
    entry->width = int16_t(width);
    entry->height = int16_t(height);
    entry->texWidth = int16_t(texWidth);
    entry->texHeight = int16_t(texHeight);
    // Computed from the stored 16-bit sizes, so the inverses match what the entry holds.
    entry->invTexWidth = 1.0f / float(entry->texWidth);
    entry->invTexHeight = 1.0f / float(entry->texHeight);
    // The back-end texture carries its slot number, which the release path needs.
    if (texture != nullptr) texture->id = index;
    return index;
}

// Without a manager this says yes; RunLoadRequest then just reports whether the texture is loaded.
bool AutoLoad() { return g_pTexLoadMan == nullptr || g_pTexLoadMan->m_AutoLoad; }

// Step 4 and 5 of GR_Texture_Exists past the loaded test: starts (or runs)
// the load of a group or of one page. The answer without the any-state flag.
bool RunLoadRequest(int index, RTexture* entry, bool synchronous, bool byGroup) {
    TextureLoadManager* manager = g_pTexLoadMan;
    // A lent texture does not count, so an entry showing a placeholder still asks for its own.
    const bool loaded = entry->texture != nullptr && !entry->borrowed;
    if (manager == nullptr) return loaded;  // L4
    // The load runs on the spot when the caller asks for it or when the manager does not load
    // asynchronously.
    const bool run = synchronous || !manager->m_AsyncLoad;
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(entry->groupIndex);
    // A dynamic group is loaded as a whole; for anything else, a request for the single page is
    // made.
    if (byGroup && group != nullptr && group->m_kind == eTextureGroup_Dynamic) {
        if (group->m_loaded) return true;
        // A request already under way is not repeated. The page itself may be in before its group
        // is finished, hence `loaded` and not false.
        if (manager->GetTextureGroupLoadRequestInProgress(entry->groupIndex, true) >= 0) return loaded;
        auto* request = new STextureGroupLoadRequest(entry->groupIndex, true);
        manager->ProcessTextureGroupLoadRequest(request, !run);
        // A request run on the spot is finished with and deleted here; one passed on
        // asynchronously is not, as it must outlive this call.
        if (run) delete request;
    } else {
        if (loaded) return true;
        if (manager->GetTextureLoadRequestInProgress(index, true) >= 0) return false;
        auto* request = new STextureLoadRequest(index, true);
        manager->ProcessTextureLoadRequest(request, !run);
        if (run) delete request;
    }
    // Read again because a load run on the spot may have filled the entry since `loaded` was
    // taken.
    return entry->texture != nullptr && !entry->borrowed;
}

// Steps 2 to 4 of GR_Texture_Free.
void Release(int index) {
    RTexture* entry = tex_textures[size_t(index)].get();
    if (entry == nullptr) return;
    // A lent texture belongs to another entry, and freeing it here would pull it from under its
    // owner.
    if (entry->texture != nullptr && !entry->borrowed) {
        // Freed while the entry still names it: the release refreshes the
        // group's flags through the texture's index.
        Graphics::FreeTexture(entry->texture);
        entry->texture = nullptr;
    }
    // Clears the group's loaded mark; otherwise RunLoadRequest would answer yes for a dynamic
    // group and never bring this page back.
    if (STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(entry->groupIndex)) group->m_loaded = 0;
    // A slot with no game data record behind it is given up for reuse. One with a record stays in
    // use, so the same index can be loaded again.
    if (entry->fileIndex == -1) {
        entry->inUse = 0;
        entry->texture = nullptr;
        entry->borrowed = 0;
    }
}

}  // namespace

// Takes the first free slot or adds one at the end, and resets it. The slot is not marked in use
// until Fill runs, so a second call before that would return the same index.
int AllocTexture() {
    int index = 0;
    while (index < tex_numb && tex_textures[size_t(index)]->inUse) ++index;
    if (index == tex_numb) {
        tex_textures.push_back(std::make_unique<RTexture>());
        tex_numb = int(tex_textures.size());
    }
    *tex_textures[size_t(index)] = RTexture{};
    return index;
}

int GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool special, int format) {
    // `special` has an effect just for render targets.
    uint32_t flags = renderTarget ? (special ? 10u : 2u) : 0u;
    if (format == 7 || format == 8) flags |= kTextureFlagDepth;
    const int index = AllocTexture();
    Texture* texture = Graphics::CreateTexture(width, height, 0, flags, format);
    // The requested size and the size the back end reports are stored apart, so texture
    // coordinates stay right if the two differ.
    return Fill(index, texture, width, height, texture->width, texture->height);
}

int GR_Texture_Create(const void* bytes, uint32_t length, bool, bool option, bool bytesOutlive) {
    const int index = AllocTexture();
    // Null bytes still take a slot, sized 1 x 1 with no texture; Texture_Load then puts the
    // record's size in.
    if (bytes == nullptr) return Fill(index, nullptr, 1, 1, 1, 1);
    SImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(bytes, length, &info, 6, option, bytesOutlive);
    return Fill(index, texture, info.width, info.height, info.width, info.height);
}

int GR_Texture_Create_From_File(const void* bytes, uint32_t length) {
    const int index = AllocTexture();
    SImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(bytes, length, &info, 6, false);
    return Fill(index, texture, info.width, info.height, info.width, info.height);
}

// The table takes over the texture: Release frees it like one created here.
int GR_Texture_Add(Texture* texture, int width, int height) {
    return Fill(AllocTexture(), texture, width, height, width, height);
}

int GR_Texture_Create_And_Fill(int width, int height, const void* bytes, uint32_t length, int format, uint32_t flags) {
    const int index = AllocTexture();
    SImageInfo info;
    Texture* texture;
    // Negative sizes count as 0, and the product is formed in 64 bits so that large sizes do not
    // wrap.
    const uint64_t raw =
        uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * uint64_t(TextureFormatBytes(format));
    // The length tells raw pixels from an encoded image: 64 x 64 at 4 bytes a pixel is 16384
    // bytes, and any other length is read as an image file unless the record-only flag is set.
    if ((flags & kTextureFlagRecordOnly) != 0 || length == raw)
        texture = Graphics::CreateTextureFromData(bytes, length, width, height, &info, format, flags);
    else
        texture = Graphics::CreateTextureFromFile(bytes, length, &info, 6, false);
    // The image size is the caller's, while the texture size is what was actually made.
    return Fill(index, texture, width, height, info.width, info.height);
}

int GR_Texture_Create_Direct(CBitmap32* bitmap) {
    if (bitmap == nullptr) return -1;
    int length = 0;
    uint32_t* pixels = nullptr;
    bitmap->GetData(&length, &pixels);
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    return GR_Texture_Create_And_Fill(w, h, pixels, uint32_t(int64_t(w) * h * 4), 6, 0);
}

int GR_Texture_Create_Bitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
    if (bitmap == nullptr) return -1;
    CBitmap32 copy(bitmap, removeBackground, smooth);
    return GR_Texture_Create_Direct(&copy);
}

int GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes) {
    // A negative size or missing bytes could not be read; 0 x 0 is an empty image.
    if (width < 0 || height < 0) return -1;
    const size_t count = size_t(width) * size_t(height);
    if (bytes == nullptr && count != 0) return -1;
    std::vector<uint32_t> pixels(count);
    // The byte becomes the alpha of a white pixel: 0x80 gives 0x80FFFFFF.
    for (size_t i = 0; i < count; ++i) pixels[i] = uint32_t(bytes[i]) << 24 | 0xFFFFFFu;
    const int index = GR_Texture_Create_Empty(width, height, false, false, 6);
    RTexture* entry = GR_Texture_Get(index, false, true, true, true);
    if (entry == nullptr || entry->borrowed ||
        !Graphics::CopySurface(entry->texture, 0, width, height, pixels.data(), count * 4, 6)) {
        // On failure the slot is given back; setting fileIndex to -1 first makes Release mark it
        // free.
        if (Entry(index) != nullptr) {
            tex_textures[size_t(index)]->fileIndex = -1;
            Release(index);
        }
        return -1;
    }
    return index;
}

bool GR_Texture_Exists(int index, bool anyState, bool forceLoad, bool synchronous, bool byGroup) {
    RTexture* entry = Entry(index);
    if (entry == nullptr) return false;
    const bool loaded = entry->texture != nullptr && !entry->borrowed;
    // When loading is neither forced nor automatic, this reports the present state and starts
    // nothing.
    if (!(forceLoad || entry->internalGroup || AutoLoad())) return anyState || loaded;
    // With `byGroup` a loaded page still goes on, since the rest of its dynamic group may need a
    // request.
    if (loaded && !byGroup) return true;
    // The request comes first in the expression so that a load starts even when any-state already
    // settles the answer.
    return RunLoadRequest(index, entry, synchronous, byGroup) || anyState;
}

namespace {

[[gnu::noinline]] RTexture* GetWithLoad(RTexture* entry, int index, bool anyState, bool forceLoad, bool synchronous,
                                        bool byGroup) {
    if (GR_Texture_Exists(index, anyState, forceLoad, synchronous, byGroup)) return entry;
    // Loaded although GR_Texture_Exists said no: the mismatch is logged and the entry is used
    // anyway.
    if (entry->texture != nullptr && !entry->borrowed) {
        dbg_csol->Output("State error for texture %d\n", index);
        return entry;
    }
    Texture* candidate = nullptr;
    const int sprite = g_pTexLoadMan != nullptr ? g_pTexLoadMan->m_LoadingSprite : -1;
    // The loading sprite's first frame is the preferred lender. Lenders are checked with
    // GR_Texture_Exists, not GR_Texture_Get, so the search for a placeholder cannot set off
    // another one.
    if (sprite >= 0 && g_SpriteLoadServices.firstFrameTexture != nullptr) {
        const int frame = g_SpriteLoadServices.firstFrameTexture(sprite);
        RTexture* lender = Entry(frame);
        // Any-state lets a frame that is not loaded yet pass; its null texture then leads on to
        // the fallback below. An entry that is itself borrowing may not lend.
        if (lender != nullptr && GR_Texture_Exists(frame, true, true, false, false) && !lender->borrowed)
            candidate = lender->texture;
    }
    if (candidate == nullptr && g_pFallbackTexture != nullptr) {
        const int fallback = PageIndex(g_pFallbackTexture);
        // The fallback must really be loaded, as there is nothing to try after it.
        if (!GR_Texture_Exists(fallback, false, true, false, false)) return nullptr;
        RTexture* lender = Entry(fallback);
        if (lender == nullptr || lender->borrowed) return nullptr;
        candidate = lender->texture;
    }
    if (candidate == nullptr) return nullptr;
    // Texture and mark are set together: `borrowed` keeps the entry counted as unloaded and stops
    // Release from freeing the lender's texture. The entry's own sizes stay as they were.
    entry->texture = candidate;
    entry->borrowed = 1;
    return entry;
}

}  // namespace

RTexture* GR_Texture_Get(int index, bool anyState, bool forceLoad, bool synchronous, bool byGroup) {
    if (RTexture* ready = GR_Texture_Get_Ready(index)) return ready;
    RTexture* entry = Entry(index);
    if (entry == nullptr) return nullptr;
    // A loaded page outside a dynamic group still loading: every path of
    // GR_Texture_Exists says yes without starting a load, so skip the walk.
    if (entry->texture != nullptr && !entry->borrowed) {
        const STextureGroupInfo* group =
            byGroup && entry->groupIndex >= 0 ? TextureGroupInfo_GetFromIndex(entry->groupIndex) : nullptr;
        if (group == nullptr || group->m_kind != eTextureGroup_Dynamic || group->m_loaded) return entry;
    }
    return GetWithLoad(entry, index, anyState, forceLoad, synchronous, byGroup);
}

// Starts no load, so the entry may have a null or a lent texture.
RTexture* GR_Texture_Get_NoLoad(int index) { return Entry(index); }

// A lent placeholder is reported as null, so a caller never takes another entry's texture for this
// one's.
Texture* GR_Texture_Get_Surface(int index) {
    RTexture* entry = GR_Texture_Get(index, false, false, false, true);
    return entry != nullptr && !entry->borrowed ? entry->texture : nullptr;
}

namespace {

RTexture* EntryOfValue(intptr_t value) {
    if (value == -1) return nullptr;
    int index;
    if (GR_Texture_Exists(int(value), true, false, false, true)) {
        index = int(value);
    } else if (value < intptr_t(tex_numb)) {
        return nullptr;
    } else {
        const VXTPageEntry* page = GR_Texture_PageEntryFromValue(value);
        if (page == nullptr) return nullptr;
        index = PageIndex(page);
    }
    // With any-state set, an entry in use is returned even before its texture is loaded, as its
    // sizes are all the callers need.
    return GR_Texture_Get(index, true, false, false, true);
}

}  // namespace

// Gives the share of the texture that the image covers, not pixels: 48 in a 64-wide texture gives
// 0.75. An unknown value gives 1.
float GR_Texture_Get_Width(intptr_t value) {
    const RTexture* entry = EntryOfValue(value);
    return entry == nullptr ? 1.0f : float(entry->width) * entry->invTexWidth;
}

float GR_Texture_Get_Height(intptr_t value) {
    const RTexture* entry = EntryOfValue(value);
    return entry == nullptr ? 1.0f : float(entry->height) * entry->invTexHeight;
}

void GR_Texture_Set(int index) {
    RTexture* entry = GR_Texture_Get(index, false, false, false, true);
    Graphics::SetTexture(g_DefaultTextureStage, entry != nullptr ? entry->texture : nullptr);
}

void GR_Texture_Preload(int index) {
    // This call may start the load; if the texture is not in yet, nothing more happens.
    if (!GR_Texture_Exists(index, false, false, false, true)) return;
    RTexture* entry = GR_Texture_Get(index, false, true, false, true);
    if (entry != nullptr && !entry->borrowed) Graphics::PreLoadTexture(entry->texture);
}

void GR_Texture_Set_Priority(int index, int priority) {
    RTexture* entry = Entry(index);
    // Loads nothing, and skips a lent texture so that the lender's priority does not change.
    if (entry != nullptr && !entry->borrowed) Graphics::SetTexturePriority(entry->texture, priority);
}

bool GR_Texture_Fill(int index, const TDWordArray& pixels, int format) {
    RTexture* entry = GR_Texture_Get(index, false, true, true, true);
    if (entry == nullptr || entry->borrowed || entry->texture == nullptr) return false;
    // The copy covers the back-end texture's own size, which can differ from the entry's image
    // size.
    return Graphics::CopySurface(entry->texture, 0, entry->texture->width, entry->texture->height, pixels.data(),
                                 pixels.size() * 4, format);
}

bool GR_Texture_Is_Format_Supported(int format) { return Graphics::IsTextureFormatSupportedByBackEnd(format); }

void GR_Texture_Free(int index) {
    // Release indexes the table unchecked, so the range is tested here.
    if (index < 0 || index >= tex_numb) return;
    Release(index);
}

// Drops the entries without freeing back-end textures, which is why GR_Texture_End releases them
// first.
void GR_Texture_Init() {
    tex_textures.clear();
    tex_numb = 0;
}

void GR_Texture_End() {
    for (int index = 0; index < tex_numb; ++index) Release(index);
    GR_Texture_Init();
    GR_Surface_ForgetAll();
}

void FINALIZE_Graphics_Texture() { GR_Texture_End(); }

void GR_Refresh_Texture_Status(int index) {
    const RTexture* entry = Entry(index);
    if (entry != nullptr) TextureGroupInfo_RefreshTextureState(entry->groupIndex);
}

void GR_Texture_RegisterPageEntry(const VXTPageEntry* entry) {
    if (entry != nullptr) g_PageEntries.insert(entry);
}

// Entries are known by address alone, so one must be unregistered before its memory is reused.
void GR_Texture_UnregisterPageEntry(const VXTPageEntry* entry) { g_PageEntries.erase(entry); }

void GR_Texture_ClearPageEntries() { g_PageEntries.clear(); }

VXTPageEntry* GR_Texture_PageEntryFromValue(intptr_t value) {
    // With a table of 10, the values -1 to 9 are never page entries, while 10 is looked up as an
    // address. The value is compared and not followed, so an arbitrary number can be tested.
    if (value >= -1 && value < intptr_t(tex_numb)) return nullptr;
    const auto* entry = reinterpret_cast<const VXTPageEntry*>(value);
    return g_PageEntries.count(entry) != 0 ? const_cast<VXTPageEntry*>(entry) : nullptr;
}

// An index comes back as given, whether or not its slot is in use; -1 stands for none and for
// unknown values alike.
int GR_Texture_IndexFromValue(intptr_t value) {
    if (value >= -1 && value < intptr_t(tex_numb)) return int(value);
    const VXTPageEntry* entry = GR_Texture_PageEntryFromValue(value);
    return entry != nullptr ? PageIndex(entry) : -1;
}

void GR_Texture_FreeGameData() {
    for (int index : g_VXTextures) {
        RTexture* entry = Entry(index);
        if (entry == nullptr) continue;
        // Without this, Release would keep the slot in use for reloading. The table does not
        // shrink, so textures created at run time keep their indexes.
        entry->fileIndex = -1;
        Release(index);
    }
    g_VXTextures.clear();
    g_NumVXTextures = 0;
    g_PageEntries.clear();
    g_pFallbackTexture = nullptr;
    // Comes after the releases, since Release looks up each entry's group.
    TextureGroupInfo_Free();
}

void Texture_Load(const std::vector<STextureRecord>& records, const std::vector<VXTPageEntry*>& pages) {
    g_VXTextures.assign(records.size(), -1);
    g_NumVXTextures = int(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const STextureRecord& record = records[i];
        // The slot can differ from the record number when the table already holds textures or has
        // gaps, hence the mapping in g_VXTextures.
        const int index = GR_Texture_Create(record.data, record.length, false, (record.flags & 1) != 0, true);
        g_VXTextures[i] = index;
        RTexture* entry = tex_textures[size_t(index)].get();
        // Marks the slot as backed by a record, so that GR_Texture_Free drops the texture but
        // keeps the index.
        entry->fileIndex = int32_t(i);
        entry->groupPosition = record.groupPosition;
        entry->mipLevels = record.mipLevels;
        // With no texture made, the record's size replaces the 1 x 1 from creation, so sizes are
        // known before the load.
        if (entry->texture == nullptr) {
            entry->width = entry->texWidth = int16_t(record.width);
            entry->height = entry->texHeight = int16_t(record.height);
            entry->invTexWidth = 1.0f / float(entry->texWidth);
            entry->invTexHeight = 1.0f / float(entry->texHeight);
        } else if (record.mipLevels != 0) {
            entry->texture->flags |= kTextureFlagGroupMips;
            entry->texture->mipLevels = record.mipLevels;
        }
    }
    for (VXTPageEntry* page : pages) {
        if (page == nullptr) continue;
        const int16_t p = PageIndex(page);
        // A page naming no record is logged and left unregistered, so it will not be accepted as a
        // texture reference.
        if (p < 0 || size_t(p) >= records.size()) {
            dbg_csol->Output("what!!!!\n");
            continue;
        }
        // The record number is overwritten in place by the table index, so a page may pass through
        // here just once; a second pass would read the index as a record number.
        const int16_t index = int16_t(g_VXTextures[size_t(p)]);
        memcpy(&page->texturePage, &index, 2);
        GR_Texture_RegisterPageEntry(page);
    }
    // Runs once g_VXTextures holds an index for every record.
    TextureGroupInfo_RemapIndices();
    TextureGroupInfo_UpdateTextureGroupIDs();
}
