/*
 * Fills sprite slots with images that come from files, URLs, data: strings or memory, either
 * during the call or in the background. A direct load decodes inside the call, or inside the HTTP
 * callback for a URL, with the arguments carried there in an SSpriteAddRequest. A background load
 * is an SSpriteLoadRequest registered with the TextureLoadManager: its bytes arrive from a file or
 * HTTP, a decoder chosen by content runs, and the decoder's callback trims the frames and stores
 * them in the request. CSprite::SetupFromRequest then builds the sprite from that request, through
 * the hooks set by SpriteAdd_InstallServices. Between stages only the request's id is passed on,
 * and each stage looks it up again under the manager's lock, because the request may be gone by
 * then.
 */
#include "runtime/draw/sprite/sprite_add.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_native.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/file_layer.h"
#include "runtime/net/http_request.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
bool IsURL(const char* name) { return StartsWith(name, "http://") || StartsWith(name, "https://"); }
bool HasExtension(const char* name, const char* extension) {
    const size_t n = std::strlen(name), e = std::strlen(extension);
    // The length test comes first because name + n - e would point before the string for a name
    // shorter than the extension.
    return n >= e && strcasecmp(name + n - e, extension) == 0;
}

// Each map entry is a key, a number and a string; a non-null string is the value, which is why
// "filename" passes a dummy 0.0.
void PostResult(const char* name, int sprite, int httpStatus, int status) {
    const int map = CreateDsMap(4, "filename", 0.0, name, "id", double(sprite), nullptr, "http_status",
                                double(httpStatus), nullptr, "status", double(status), nullptr);
    CreateAsynEventWithDSMap(map, ASYNC_EVENT_IMAGE_LOADED);
}

void MarkDirty(int sprite) {
    if (g_pSpriteMarkInstancesAsDirty != nullptr) g_pSpriteMarkInstancesAsDirty(sprite);
}

// The sprite of a slot, made (empty) when the slot has none.
CSprite* SlotSprite(int index) {
    if (index < 0 || index >= int(g_SpriteItems.size())) return nullptr;
    // Callers rely on this never returning null for an index inside the table, so a null result
    // means the index itself was out of range, such as a failed Sprite_AddEmpty.
    if (g_SpriteItems[size_t(index)] == nullptr) g_SpriteItems[size_t(index)] = new CSprite();
    CSprite* sprite = g_SpriteItems[size_t(index)];
    sprite->m_index = index;
    // The name is borrowed from the name table, not copied. Sprite_SetName frees the old text, so
    // callers run SlotSprite again after it to pick up the new pointer.
    sprite->m_pName = index < int(g_SpriteNames.size()) ? g_SpriteNames[size_t(index)] : nullptr;
    return sprite;
}

// Packs the four switches into one int: precise 1, transparent 2, smooth 4, preload 8. A precise
// and smooth sprite gives 1 + 4 = 5. LoadResponse tests the same bits, so both must change
// together.
SSpriteAddRequest* NewAddRequest(int sprite, int frames, int xOrigin, int yOrigin, bool precise, bool transparent,
                                 bool smooth, bool preload) {
    // Comes from KV_ALLOC because ASYNCFunc_SpriteCleanup releases it with KV_FREE.
    auto* r = static_cast<SSpriteAddRequest*>(KV_ALLOC(sizeof(SSpriteAddRequest)));
    *r = SSpriteAddRequest{sprite, frames, xOrigin, yOrigin,
                           (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0)};
    return r;
}

// The file layer frees its block after the call: the request keeps a copy.
void BundleBytes(char* data, size_t size, void* user) {
    uint8_t* copy = TextureLoad_CopyBlock(data, size);
    // The request id travels inside the user pointer itself, so there is nothing to free. A failed
    // copy is passed on as null with length 0, which marks the request as failed instead of
    // leaving it waiting.
    SpriteAddAsyncLoadFunc(copy, copy ? uint32_t(size) : 0, int(reinterpret_cast<intptr_t>(user)));
}

int16_t S16(int v) { return int16_t(v); }

}  // namespace

// ---- trimming ------------------------------------------------------------------------

bool SpriteAdd_TrimFrames(const uint8_t* rgba, int width, int height, int frames, VXTPageEntry* entries, float box[4]) {
    // Entry fields are 16-bit, so a larger image cannot be described and is refused before any
    // entry is written. The caller must supply at least max(frames, 1) entries.
    if (width > 32767 || height > 32767 || width < 0 || height < 0) return false;
    const int n = frames > 0 ? frames : 1;
    // The frames lie side by side in one strip. The division rounds down: 65 pixels in 4 frames
    // gives 16 each and the last column is not scanned. With more frames than pixels of width, fw
    // is 0 and every frame counts as blank.
    const int fw = width / n;
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int i = 0; i < n; ++i) {
        const int x0 = i * fw;
        int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = rgba + (size_t(y) * size_t(width) + size_t(x0)) * 4;
            for (int x = 0; x < fw; ++x)
                if (row[size_t(x) * 4 + 3] != 0) {
                    minX = std::min(minX, x0 + x), maxX = std::max(maxX, x0 + x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        }
        VXTPageEntry& e = entries[i];
        // maxX starts at -1 and any visible pixel raises it to 0 or more, so a negative value
        // means the frame is fully transparent. It still gets a 2 by 2 entry, so no entry has an
        // empty size.
        if (maxX < 0) {
            e = VXTPageEntry{-1, -1, 2, 2, S16(-1 - x0), -1, 2, 2, S16(fw), S16(height), -1};
        } else {
            const int w = maxX - minX + 1, h = maxY - minY + 1;
            // Example: a 64 by 16 strip of 4 frames has frame 2 at x0 = 32. Visible pixels in
            // columns 35 to 40 and rows 3 to 9 give position 35,3, size 6 by 7, offset 3,3 and a
            // full frame size of 16 by 16. The last field, the texture page, stays -1 until
            // SetupFromRequest knows the texture.
            e = VXTPageEntry{S16(minX), S16(minY), S16(w),      S16(h), S16(minX - x0), S16(minY), S16(w),
                             S16(h),    S16(fw),   S16(height), -1};
        }
        left = std::min(left, int(e.xOffset));
        // The edges are inclusive, hence the -1: offset 3 with crop width 6 ends at 8. The box is
        // the union over all frames, in frame coordinates.
        right = std::max(right, e.xOffset + e.cropWidth - 1);
        top = std::min(top, int(e.yOffset));
        bottom = std::max(bottom, e.yOffset + e.cropHeight - 1);
    }
    // The order is left, right, top, bottom, not that of a rectangle; SetupFromRequest rearranges
    // it.
    box[0] = float(left), box[1] = float(right), box[2] = float(top), box[3] = float(bottom);
    return true;
}

// ---- the asynchronous pipeline ---------------------------------------------------------

void SpriteAddAsyncDecompressAsyncFunc(void* pixels, int width, int height, int64_t requestId) {
    // Owns the pixels on every path: they are either freed here or handed to the request when it
    // prefetches.
    TextureLoadManager* m = g_pTexLoadMan;
    if (m == nullptr) {
        KV_FREE(pixels);
        return;
    }
    int frames = 0;
    {
        TextureLoadManager::LockHelper lock(m);
        SSpriteLoadRequest* r = m->GetSpriteLoadRequest(int(requestId));
        if (r == nullptr || pixels == nullptr) {
            // Null pixels mean the decoder failed. The request is marked with 14, the same state
            // that a decoder which could not start leaves behind.
            if (r != nullptr) r->m_state = 14;
            KV_FREE(pixels);
            return;
        }
        // The frame count is copied out while locked, because r must not be used once the lock is
        // released.
        frames = r->m_numFrames > 0 ? r->m_numFrames : 1;
    }
    // Trimmed off the lock: only this worker has the pixels.
    auto* entries = static_cast<VXTPageEntry*>(KV_ALLOC(sizeof(VXTPageEntry) * size_t(frames)));
    float box[4];
    const bool fits = SpriteAdd_TrimFrames(static_cast<const uint8_t*>(pixels), width, height, frames, entries, box);
    TextureLoadManager::LockHelper lock(m);
    // Looked up afresh, since the request may have been removed while the frames were being
    // trimmed; the earlier pointer could be dangling. An image too large for TrimFrames ends in
    // state 14 as well.
    SSpriteLoadRequest* r = m->GetSpriteLoadRequest(int(requestId));
    if (r == nullptr || !fits) {
        if (r != nullptr) r->m_state = 14;
        KV_FREE(entries);
        KV_FREE(pixels);
        return;
    }
    // Each frame its own entry (the sprite frees them one by one).
    r->m_ppFrames = static_cast<VXTPageEntry**>(KV_ALLOC(sizeof(VXTPageEntry*) * size_t(frames)));
    for (int i = 0; i < frames; ++i) {
        r->m_ppFrames[i] = static_cast<VXTPageEntry*>(KV_ALLOC(sizeof(VXTPageEntry)));
        *r->m_ppFrames[i] = entries[i];
    }
    KV_FREE(entries);
    r->m_numFrames = frames;
    std::copy(box, box + 4, r->m_bbox);
    // These are the dimensions of the whole strip; SetupFromRequest divides the width by the frame
    // count.
    r->m_decodedWidth = width;
    r->m_decodedHeight = height;
    // Only a prefetching request needs the decoded pixels later. Otherwise they have served their
    // purpose once trimmed, since the texture is created from the encoded file bytes.
    if (r->m_prefetch) {
        r->m_pDecoded = static_cast<uint8_t*>(pixels);
    } else {
        KV_FREE(pixels);
    }
    // Set last and still under the lock, so code that reads the state under the same lock finds
    // the frames, box and sizes already filled in.
    r->m_state = 6;
}

// Picks the decoder from the bytes, not from the file name, so a PNG saved as .jpg still loads.
// Both callers hold the manager's lock and have already stored the bytes in the request. The
// callback receives the id rather than r, because the request may be removed before decoding ends.
bool SpriteAddAsyncKickOffDecompression(SSpriteLoadRequest* r) {
    const uint8_t* data = r->m_pFileData.load();
    const uint32_t length = r->m_fileLength.load();
    // The decoders take an int length, so a larger block is clamped instead of turning negative.
    const int n = length > uint32_t(INT_MAX) ? INT_MAX : int(length);
    const char* kind = nullptr;
    bool started = false;
    switch (ImageKindOf(data, length)) {
    case EImageKind::GIF:
        kind = "GIF", started = ReadGIFFileAsync(data, n, SpriteAddAsyncDecompressAsyncFunc, r->m_id, -1, false);
        break;
    case EImageKind::PNG:
        kind = "PNG", started = ReadPNGFileAsync(data, n, SpriteAddAsyncDecompressAsyncFunc, r->m_id, -1, false);
        break;
    case EImageKind::QOIF:
        kind = "QIOF", started = ReadQOIFFileAsync(data, n, SpriteAddAsyncDecompressAsyncFunc, r->m_id, -1, false);
        break;
    case EImageKind::JPEG:
        kind = "JPEG", started = ReadJPEGFileAsync(data, n, SpriteAddAsyncDecompressAsyncFunc, r->m_id, -1, false);
        break;
    default:
        break;
    }
    if (started) return true;
    // Only a recognised format that fails to start is reported here. Unknown content leaves kind
    // null and goes silently to state 14.
    if (kind != nullptr) dbg_csol->Output("sprite_add_ext() - couldn't decompress %s\n", kind);
    r->m_state = 14;
    return false;
}

// Takes ownership of the bytes whatever happens: they are freed when the request is gone or the
// block is empty, and otherwise belong to the request until SetupFromRequest frees them.
void SpriteAddAsyncLoadFunc(uint8_t* bytes, uint32_t length, int requestId) {
    TextureLoadManager* m = g_pTexLoadMan;
    if (m == nullptr) {
        KV_FREE(bytes);
        return;
    }
    TextureLoadManager::LockHelper lock(m);
    SSpriteLoadRequest* r = m->GetSpriteLoadRequest(requestId);
    if (r == nullptr) {
        KV_FREE(bytes);
        return;
    }
    if (bytes == nullptr || length == 0) {
        KV_FREE(bytes);
        // State 13 records that no usable bytes arrived, as distinct from 14 for bytes that could
        // not be decoded.
        r->m_state = 13;
        return;
    }
    r->m_pFileData = bytes;
    r->m_fileLength = length;
    SpriteAddAsyncKickOffDecompression(r);
}

// Receives the response of a background load. The user pointer holds only the request's id, so a
// request that was cancelled meanwhile is simply not found. It returns -1 on every path and leaves
// the map argument alone; the outcome is recorded in the request's state.
int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* record, void* user, int*) {
    TextureLoadManager* m = g_pTexLoadMan;
    if (m == nullptr || user == nullptr) return -1;
    TextureLoadManager::LockHelper lock(m);
    SSpriteLoadRequest* r = m->GetSpriteLoadRequest(*static_cast<int*>(user));
    if (r == nullptr) return -1;
    if (record->m_status == 200 && record->m_length > 0 && record->m_pData != nullptr &&
        Sprite_Exists(r->m_spriteIndex)) {
        // The request needs a block of its own from the KV allocator, because SetupFromRequest
        // later releases it with KV_FREE.
        auto* copy = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size_t(record->m_length)));
        std::memcpy(copy, record->m_pData, size_t(record->m_length));
        r->m_httpStatus = 200;
        r->m_pFileData = copy;
        r->m_fileLength = uint32_t(record->m_length);
        SpriteAddAsyncKickOffDecompression(r);
    } else {
        // The real HTTP status is kept beside state 13, so a 404 remains distinguishable from a
        // connection failure. A 200 also lands here when the body is empty or the sprite was
        // deleted during the download.
        r->m_httpStatus = record->m_status;
        r->m_state = 13;
    }
    return -1;
}

void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* record) {
    // Frees the KV-allocated int holding the request id, not the request itself.
    KV_FREE(record->m_pUser);
    record->m_pUser = nullptr;
}

void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* record) {
    // Frees the SSpriteAddRequest made by NewAddRequest, and clears the pointer so the record does
    // not keep a stale one.
    KV_FREE(record->m_pUser);
    record->m_pUser = nullptr;
}

// ---- URL callbacks of sprite_add and sprite_replace ------------------------------------------

namespace {

// Loads a response into the request's slot; true when the sprite took it.
bool LoadResponse(HTTP_REQ_CONTEXT* record, const SSpriteAddRequest* a) {
    // The sprite may have been deleted while the download ran, so the slot is checked before it is
    // touched.
    if (record->m_status != 200 || record->m_length <= 0 || !Sprite_Exists(a->sprite)) return false;
    CSprite* sprite = Sprite_Data(a->sprite);
    const bool transparent = (a->flags & 2) != 0;
    const bool ok = sprite->LoadFromBuffer(record->m_pData, record->m_length, a->frames, (a->flags & 1) != 0,
                                           transparent, (a->flags & 4) != 0, a->xOrigin, a->yOrigin, !transparent);
    if (!ok) dbg_csol->Output("Failed to decode data in Sprite_Add %s\n", record->m_pURL ? record->m_pURL : "");
    // Refreshes the index and name held by the sprite after the load. This and the dirty mark also
    // run when decoding failed.
    SlotSprite(a->sprite);
    MarkDirty(a->sprite);
    return ok;
}

}  // namespace

int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* record, void* user, int* map) {
    const auto* a = static_cast<const SSpriteAddRequest*>(user);
    // Status 0 only when the sprite took the image (bytes alone are no
    // success: a 404 page or undecodable bytes report -1).
    const bool loaded = a != nullptr && LoadResponse(record, a);
    *map =
        CreateDsMap(4, "filename", 0.0, record->m_pURL ? record->m_pURL : "", "id", double(a ? a->sprite : -1), nullptr,
                    "http_status", double(record->m_status), nullptr, "status", loaded ? 0.0 : -1.0, nullptr);
    return ASYNC_EVENT_IMAGE_LOADED;
}

int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* record, void* user, int* map) {
    const auto* a = static_cast<const SSpriteAddRequest*>(user);
    // The placeholder covers failed downloads only. A 200 whose bytes do not decode goes through
    // the normal path and reports status -1 there. On the placeholder path no map is made, and -1
    // is stored instead.
    if (record->m_status == 200) return ASYNCFunc_SpriteAdd(record, user, map);
    if (a != nullptr) Sprite_CreatePlaceholder(a->sprite);
    *map = -1;
    return ASYNC_EVENT_IMAGE_LOADED;
}

// ---- the operations ----------------------------------------------------------------------

namespace {

// Loads into a sprite; a decoder's script error gives the new slot back
// before it reaches the script (`fresh`: the slot was taken for this load).
template <class Load>
bool LoadOrGiveBack(int index, bool fresh, Load load) {
    bool ok;
    try {
        ok = load();
    } catch (...) {
        // Without this, a load that throws would leave an empty slot taken whose index the script
        // never received. The exception is then passed on unchanged.
        if (fresh) Sprite_FreeSlot(index);
        throw;
    }
    if (!ok && fresh) Sprite_FreeSlot(index);
    return ok;
}

}  // namespace

// Takes the slot first, then loads. For a URL the index is returned at once, while the sprite is
// still empty and the callback fills it later; for a file or data: string a failed load frees the
// slot and gives -1. The placeholder switch matters only for URLs.
int Sprite_Add(const char* name, int frames, bool precise, bool transparent, bool smooth, bool preload, int xOrigin,
               int yOrigin, bool placeholder) {
    if (name == nullptr) return -1;
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = SlotSprite(index);
    if (sprite == nullptr) return -1;
    if (IsURL(name)) {
        HTTP_Get(name, placeholder ? ASYNCFunc_SpriteAddOrCreatePlaceholder : ASYNCFunc_SpriteAdd,
                 ASYNCFunc_SpriteCleanup,
                 NewAddRequest(index, frames, xOrigin, yOrigin, precise, transparent, smooth, preload),
                 g_httpConnectTimeout);
        Sprite_SetName(index, name);
        return index;
    }
    char path[4096];
    const bool data = StartsWith(name, "data:");
    if (!data && !LoadSave::ResolveForRead(name, path, sizeof path)) {
        Sprite_FreeSlot(index);
        return -1;
    }
    const bool ok = LoadOrGiveBack(index, true, [&] {
        // path is filled only when the name is not a data: string, so the !data test must come
        // first. A data: string is passed on whole instead of a path.
        if (!data && HasExtension(path, ".vxs")) return sprite->LoadFromVXSFile(path, xOrigin, yOrigin);
        return sprite->LoadFromFile(data ? name : path, frames, precise, transparent, smooth, false, xOrigin, yOrigin,
                                    !transparent);
    });
    if (!ok) return -1;
    Sprite_SetName(index, name);
    // Sprite_SetName has replaced the text in the table, so the sprite's borrowed name pointer is
    // fetched again.
    SlotSprite(index);
    return index;
}

// Starts a background load and returns the slot before the image is ready, except for .vxs files,
// which are loaded within the call. Failures found here free the slot and return -1; later ones
// show up in the request's state.
int Sprite_Add_Async(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch) {
    if (name == nullptr) return -1;
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = SlotSprite(index);
    if (sprite == nullptr) return -1;
    if (frames == 0) frames = 1;
    if (IsURL(name)) {
        if (g_pTexLoadMan == nullptr) {
            Sprite_FreeSlot(index);
            return -1;
        }
        auto* request = new SSpriteLoadRequest(name, index, frames, xOrigin, yOrigin, prefetch);
        // The id is read before the request is handed to the manager; from then on the request is
        // reached only by id. It must be registered before HTTP_Get, or the callback might not
        // find it.
        const int id = request->m_id;
        g_pTexLoadMan->ProcessSpriteLoadRequest(request, true);
        auto* owned = static_cast<int*>(KV_ALLOC(sizeof(int)));
        *owned = id;
        HTTP_Get(name, ASYNCFunc_SpriteAddAsync, ASYNCFunc_SpriteAddAsyncCleanup, owned, g_httpConnectTimeout);
        Sprite_SetName(index, name);
        return index;
    }
    // A file in the save area takes precedence over one of the same name in the bundle, and
    // !inSave later tells LoadFromFileAsync which of the two to read.
    const bool inSave = LoadSave::SaveFileExists(name);
    if (!inSave && !LoadSave::BundleFileExists(name)) {
        // The script is notified with id -1, since the slot is about to be freed. Status -3 means
        // the file exists in neither place, -4 that its load failed or could not be started.
        PostResult(name, -1, 0, -3);
        Sprite_FreeSlot(index);
        return -1;
    }
    bool ok;
    if (HasExtension(name, ".vxs")) {
        char path[4096];
        ok = LoadSave::ResolveForRead(name, path, sizeof path) && sprite->LoadFromVXSFile(path, xOrigin, yOrigin);
    } else {
        ok = sprite->LoadFromFileAsync(name, frames, xOrigin, yOrigin, prefetch, !inSave);
    }
    if (!ok) {
        PostResult(name, -1, 0, -4);
        Sprite_FreeSlot(index);
        return -1;
    }
    Sprite_SetName(index, name);
    SlotSprite(index);
    return index;
}

// Loads over an existing slot, which stays taken even if the load fails because it was not claimed
// for this call. A URL returns false immediately, since nothing has been replaced yet; the
// callback does it when the response arrives.
bool Sprite_Replace(int index, const char* name, int frames, bool precise, bool transparent, bool smooth, bool preload,
                    int xOrigin, int yOrigin) {
    if (name == nullptr || index < 0 || index >= int(g_SpriteItems.size())) return false;
    CSprite* sprite = SlotSprite(index);
    if (IsURL(name)) {
        HTTP_Get(name, ASYNCFunc_SpriteAdd, ASYNCFunc_SpriteCleanup,
                 NewAddRequest(index, frames, xOrigin, yOrigin, precise, transparent, smooth, preload),
                 g_httpConnectTimeout);
        return false;
    }
    char path[4096];
    const bool data = StartsWith(name, "data:");
    if (!data && !LoadSave::ResolveForRead(name, path, sizeof path)) return false;
    const bool ok = sprite->LoadFromFile(data ? name : path, frames, precise, transparent, smooth, false, xOrigin,
                                         yOrigin, !transparent);
    const std::string name_ = Sprite_Name(index);  // the table frees the old text first
    Sprite_SetName(index, name_.c_str());
    SlotSprite(index);
    // Instances are marked dirty whatever the result, because a failed load may already have
    // changed the sprite.
    MarkDirty(index);
    return ok;
}

// Like Sprite_Add but for files only, with transparency always on and smoothing off; URLs and
// data: strings get no special treatment.
int Sprite_Add_Alpha(const char* name, int frames, bool precise, bool preload, int xOrigin, int yOrigin) {
    if (name == nullptr) return -1;
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = SlotSprite(index);
    if (sprite == nullptr) return -1;
    char path[4096];
    if (!LoadSave::ResolveForRead(name, path, sizeof path)) {
        Sprite_FreeSlot(index);
        return -1;
    }
    Sprite_SetName(index, name);
    // Fetched again so that the sprite carries its new name while it loads.
    sprite = SlotSprite(index);
    const bool ok = LoadOrGiveBack(index, true, [&] {
        return sprite->LoadFromFile(path, frames, precise, true, false, preload, xOrigin, yOrigin, true);
    });
    return ok ? index : -1;
}

bool Sprite_Replace_Alpha(int index, const char* name, int frames, bool precise, bool preload, int xOrigin,
                          int yOrigin) {
    // Checked before SlotSprite runs, so a name that cannot be resolved leaves the slot untouched.
    if (name == nullptr || index < 0 || index >= int(g_SpriteItems.size())) return false;
    char path[4096];
    if (!LoadSave::ResolveForRead(name, path, sizeof path)) return false;
    CSprite* sprite = SlotSprite(index);
    const bool ok = sprite->LoadFromFile(path, frames, precise, true, false, preload, xOrigin, yOrigin, true);
    SlotSprite(index);
    MarkDirty(index);
    return ok;
}

// Loads from memory during the call. The slot keeps the name Sprite_AddEmpty gave it, as there is
// no file name to record.
int Sprite_Add_BIN(const void* bytes, int size, int loaderArg, int frames, bool precise, bool smooth, int xOrigin,
                   int yOrigin) {
    if (bytes == nullptr) return -1;
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = SlotSprite(index);
    if (sprite == nullptr) return -1;
    const bool ok = LoadOrGiveBack(index, true, [&] {
        return sprite->LoadFromData(bytes, size, loaderArg, frames, precise, false, smooth, xOrigin, yOrigin, true);
    });
    return ok ? index : -1;
}

// Draws a circle of radius 32 on a 64 by 64 surface, which it exactly spans, and turns a
// screenshot of it into the sprite. Every failure returns -1 before the sprite is changed.
int Sprite_CreatePlaceholder(int index) {
    CSprite* sprite = SlotSprite(index);
    if (sprite == nullptr) return -1;
    const int surface = GR_Surface_Create(64, 64, -1, 6);
    if (surface < 0) return -1;
    if (!VXKVL_surface_set_target(surface, -1)) {
        GR_Surface_Free(surface, true);
        return -1;
    }
    GR_Draw_Circle(32, 32, 32, false);
    IBitmap* bitmap = GR_Surface_Screenshot_Part(surface, 0, 0, 64, 64);
    // The render target is reset before its surface is freed, and before the bitmap is tested, so
    // a failed screenshot also leaves drawing directed away from the dead surface.
    VXKVL_surface_reset_target();
    GR_Surface_Free(surface, true);
    if (bitmap == nullptr) return -1;
    sprite->CreateFromBitmap(bitmap, true, true, true, false, 0, 0, false);
    delete bitmap;
    return index;
}

// Takes an empty slot and returns the matching request, owned by the caller and to be released
// with KV_FREE. The flags use the bit layout of NewAddRequest. index may be null, as the request
// holds the same number.
SSpriteAddRequest* VXCreateSpriteAsync(int* index, int xOrigin, int yOrigin, int frames, int flags) {
    const int sprite = Sprite_AddEmpty(nullptr);
    if (index != nullptr) *index = sprite;
    auto* r = static_cast<SSpriteAddRequest*>(KV_ALLOC(sizeof(SSpriteAddRequest)));
    *r = SSpriteAddRequest{sprite, frames, xOrigin, yOrigin, flags};
    return r;
}

// ---- the sprite's side --------------------------------------------------------------------

bool CSprite::LoadFromFileAsync(const char* path, int frames, int xOrigin, int yOrigin, bool prefetch,
                                bool fromBundle) {
    // Returns true once the load is under way, not when it has succeeded. An empty or unreadable
    // save file still gives true, and its request moves to state 13.
    TextureLoadManager* m = g_pTexLoadMan;
    if (m == nullptr || path == nullptr) return false;
    auto* request = new SSpriteLoadRequest(path, m_index, frames, xOrigin, yOrigin, prefetch);
    const int id = request->m_id;
    m->ProcessSpriteLoadRequest(request, true);
    if (IsSkeletonPath(path)) {
        // The pair is read and parsed by jobs; the request owns the skeleton
        // until the sprite is set up from it.
        auto* skeleton = new CSkeletonSprite(path, id);
        TextureLoadManager::LockHelper lock(m);
        SSpriteLoadRequest* r = m->GetSpriteLoadRequest(id);
        // If the request is gone or does not hold this skeleton, nobody else will free it, so it
        // is deleted here. Otherwise it must be left alone, since the request owns it.
        if (r == nullptr || r->m_pSkeleton != skeleton) {
            delete skeleton;
            return false;
        }
        return true;
    }
    if (fromBundle) return LoadSave::ReadBundleFileAsync(path, BundleBytes, reinterpret_cast<void*>(intptr_t(id)));
    size_t size = 0;
    char* data = LoadSave::ReadSaveFile(path, &size);
    // Request lengths are 32-bit, so a bigger file is dropped rather than cut short by the cast.
    // It then counts as missing bytes.
    if (data != nullptr && (size == 0 || size > UINT32_MAX)) {
        KV_FREE(data);
        data = nullptr;
    }
    SpriteAddAsyncLoadFunc(reinterpret_cast<uint8_t*>(data), data ? uint32_t(size) : 0, id);
    return true;
}

// Builds the sprite from a finished request and takes over its contents. The old image is cleared
// first, so a false result leaves the sprite empty rather than as it was.
bool CSprite::SetupFromRequest(SSpriteLoadRequest* r) {
    Clear();
    if (r->m_pSkeleton != nullptr) {
        CSkeletonSprite* skeleton = r->m_pSkeleton;
        // On failure the request still holds the skeleton. Ownership moves only after both checks
        // pass, by clearing the request's pointer, so that it is never freed twice.
        if (!skeleton->FixupTexturesFromAsyncRequest(r->m_id) || !skeleton->HasData()) return false;
        r->m_pSkeleton = nullptr;  // the sprite's now
        BecomeSkeleton(skeleton);
        return true;
    }
    const int frames = r->m_numFrames > 0 ? r->m_numFrames : 1;
    if (r->m_ppFrames == nullptr || r->m_pFileData.load() == nullptr) return false;
    m_transparent = m_smooth = false;
    m_numFrames = frames;
    // A decoded strip 256 wide with 4 frames gives a sprite width of 64.
    m_width = r->m_decodedWidth / frames;
    m_height = r->m_decodedHeight;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    m_colCheck = SPRITE_MASK_BOX;
    m_xOrigin = r->m_xOrigin;
    m_yOrigin = r->m_yOrigin;
    const int texture = GR_Texture_Create_From_File(r->m_pFileData.load(), r->m_fileLength.load());
    // The exchange empties the request's pointer in the same step, so nothing can reach the freed
    // block through it.
    KV_FREE(r->m_pFileData.exchange(nullptr));  // the texture keeps its own copy
    r->m_fileLength = 0;
    // The pixels kept by the decoder callback are offered to the texture, then freed whether or
    // not a texture entry was found.
    if (r->m_prefetch && r->m_pDecoded != nullptr) {
        if (RTexture* entry = GR_Texture_Get_NoLoad(texture))
            Graphics::PrefetchTextureWithData(entry->texture, r->m_pDecoded, r->m_decodedWidth, r->m_decodedHeight);
        KV_FREE(r->m_pDecoded);
        r->m_pDecoded = nullptr;
    }
    m_numTextures = 1;
    m_pTextures = new int32_t[1]{texture};
    // Own entries of the sprite's kind (S2); the request's go with it.
    m_ppTPE = new VXTPageEntry*[size_t(frames)];
    for (int i = 0; i < frames; ++i) {
        m_ppTPE[i] = new VXTPageEntry(*r->m_ppFrames[i]);
        // Replaces the -1 left by TrimFrames, before the entry is registered.
        m_ppTPE[i]->texturePage = int16_t(texture);
        GR_Texture_RegisterPageEntry(m_ppTPE[i]);
        KV_FREE(r->m_ppFrames[i]);
    }
    KV_FREE(r->m_ppFrames);
    r->m_ppFrames = nullptr;
    m_ownTPE = true;
    m_numTPE = m_numOwnTPE = frames;
    ComputeCullRadius();
    // The request stores left, right, top, bottom while the rectangle takes left, top, right,
    // bottom, hence the indices 0, 2, 1, 3. A box of 3, 8, 3, 9 becomes 3, 3, 8, 9.
    m_bbox = tagVXRECT{r->m_bbox[0], r->m_bbox[2], r->m_bbox[1], r->m_bbox[3]};
    MarkDirty(m_index);
    return true;
}

// ---- start-up ----------------------------------------------------------------------------

void SpriteAdd_InstallServices() {
    // Installs the hooks through which sprite operations are reached by pointer. They must be set
    // before a background load can be completed through them. A sprite deleted meanwhile gives
    // false from the set-up hook and -1 from the texture hook.
    g_SpriteLoadServices.spriteExists = [](int sprite) { return Sprite_Exists(sprite); };
    g_SpriteLoadServices.setupFromRequest = [](SSpriteLoadRequest* r) {
        CSprite* sprite = Sprite_Data(r->m_spriteIndex);
        return sprite != nullptr && sprite->SetupFromRequest(r);
    };
    g_SpriteLoadServices.firstFrameTexture = [](int index) {
        CSprite* sprite = Sprite_Data(index);
        return sprite != nullptr ? GR_Texture_IndexFromValue(sprite->GetTexture(0)) : -1;
    };
    g_SpriteLoadServices.destroySkeleton = [](CSkeletonSprite* skeleton) { delete skeleton; };
    g_pSpriteCancelLoadRequests = [](int32_t sprite) {
        // The manager is tested at call time, since a sprite may ask for cancellation when no
        // manager exists.
        if (g_pTexLoadMan != nullptr) g_pTexLoadMan->CancelSpriteLoadRequests(sprite);
    };
}
