// Skeleton sprites: building the atlas, reader and skeleton data from the
// game data's scrambled texts or from a file pair, page textures, and the
// lists of names scripts read.
#include "runtime/skeleton/skeleton_sprite.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_native.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"

// Each way of making a sprite ends in the same three steps: parse the atlas, create a JSON reader
// on it, read the skeleton data. They differ in where the page textures come from. While an atlas
// is parsed, the library calls _spAtlasPage_createTexture, which picks its source from global or
// thread-local state, so that state must be set before spAtlas_create and reset after it. The
// request path spreads the work over file callbacks, a job that parses, and a last step that makes
// the textures. Failures show as a null m_skeletonData plus an error text.
SkeletonServices g_SkeletonServices;
KV_SEAM(g_SkeletonServices, performOtherEvent, gameFps, imageSpeed, spriteFps, instanceSprite, instanceSkeleton,
        instancePlacement, eventDataMap);
// These tables run in parallel: index i describes one atlas page, and g_CurrSpineTexture is the
// cursor _spAtlasPage_createTexture reads them with. They count as filled only while
// g_NumSpineTextures is above zero, whatever older values the slots still hold.
std::vector<const uint8_t*> g_pSpineTextureData;
std::vector<int32_t> g_SpineTextureSize, g_SpineTextureWidth, g_SpineTextureHeight;
std::vector<const VXTPageEntry*> g_SpineTPageEntries;
int32_t g_MaxSpineTextures = 0, g_NumSpineTextures = 0, g_CurrSpineTexture = 0;
// Lets _spAtlasPage_disposeTexture release page records. The sprite destructor raises it just
// around its own spAtlas_dispose, so disposing of an atlas while it is down leaves the records and
// their textures alone.
bool g_bFreeingSpineSprite = false;
// Build and LoadFromFile clear this before parsing, so afterwards it speaks of the latest such
// load. The job for load requests keeps its error text in the request instead.
std::string g_pLastSpineError;
CInstance* CSkeletonSprite::ms_drawInstance = nullptr;

namespace {

// Only ever grows: a smaller count returns at once, and slots kept from an earlier sprite hold
// their old values, so a constructor must write each slot it is going to use.
void GrowTable(int32_t count) {
    if (count <= g_MaxSpineTextures) return;
    g_MaxSpineTextures = count;
    g_pSpineTextureData.resize(size_t(count), nullptr);
    g_SpineTextureSize.resize(size_t(count), 0);
    g_SpineTextureWidth.resize(size_t(count), 0);
    g_SpineTextureHeight.resize(size_t(count), 0);
    g_SpineTPageEntries.resize(size_t(count), nullptr);
}

// Assembles the value byte by byte, so p needs no alignment and the result does not depend on the
// machine's byte order.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The byte length of a w x h page of RGBA pixels when both sides are positive
// and the pixels lie within `available` bytes and a 32-bit length; 0 otherwise.
// Each side is below 2^31, so their product cannot wrap in 64 bits.
uint32_t RgbaPageLength(int32_t w, int32_t h, uint64_t available) {
    // Dividing the limits by 4 avoids multiplying before the check. A 64 x 32 page has 2048
    // pixels: with 8192 bytes available it returns 8192, with 8191 the limit is 2047 pixels and it
    // returns 0.
    if (w <= 0 || h <= 0) return 0;
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels > available / 4 || pixels > UINT32_MAX / 4) return 0;
    return uint32_t(pixels * 4);
}

// A page file name the file layer may open (S3).
bool SafePagePath(const std::string& path) {
    // Names that start at a root or carry a drive letter are refused, since they would not stay
    // relative to the atlas directory.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        // Compares whole path components, so "a/../b.png" is refused while "a..b.png" passes. Both
        // slash kinds separate components, whatever the platform.
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Deleter for buffers that come from the runtime's allocator, so that early returns still give
// them back through KV_FREE.
struct FreeBytes {
    void operator()(void* p) const { KV_FREE(p); }
};

// A file in the save area wins over one of the same name in the bundle. When neither exists the
// result is null and length is left untouched, so callers set it to 0 first. The caller frees the
// buffer.
char* ReadPair(const std::string& path, size_t* length) {
    if (File_SaveFileExists(path.c_str())) return File_ReadSaveFile(path.c_str(), length);
    if (File_BundleFileExists(path.c_str())) return File_ReadBundleFile(path.c_str(), length);
    return nullptr;
}

// A synchronously loaded page: the file decoded by its first word; the
// texture is made at the decoded size.
void LoadPageFile(spAtlasPage* page, const char* path) {
    // The check looks at the name written in the atlas text, not at the full path, because the
    // directory part comes from whoever asked for the load.
    if (!SafePagePath(page->name)) {
        ReportSpineError((std::string("atlas page name refused: ") + page->name).c_str());
        return;
    }
    size_t length = 0;
    std::unique_ptr<char, FreeBytes> file(ReadPair(path, &length));
    // Four bytes are needed to read the first word, and the upper limit keeps the length within an
    // int. A return here leaves the page without a record, which PageTexture reports as -1.
    if (!file || length < 4 || length > size_t(INT32_MAX)) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.get());
    const uint32_t word = Le32(bytes);
    int width = 0, height = 0;
    std::unique_ptr<uint8_t, FreeBytes> decoded;
    const uint8_t* pixels = nullptr;
    if (word == 0x20574152) {  // "RAW ": width, height, then RGBA from byte 16
        if (length < 16) return;
        // A stored side of 2^31 or more turns negative in the cast, and RgbaPageLength then
        // answers 0, so the page is dropped before its pixels are touched.
        const int32_t w = int32_t(Le32(bytes + 4)), h = int32_t(Le32(bytes + 8));
        if (RgbaPageLength(w, h, length - 16) == 0) return;
        width = w, height = h;
        pixels = bytes + 16;
    } else if (word == 0x5CA1AB13) {
        return;  // ASTC: no GL 2.1 support, the page stays without texture
    } else {
        decoded.reset(DecodeImageRGBA(bytes, int64_t(length), &width, &height));
        if (!decoded || width <= 0 || height <= 0) return;
        pixels = decoded.get();
    }
    // Decoded images did not pass through RgbaPageLength, so the byte count is formed in 64 bits
    // and tested before it is narrowed for the texture call.
    const uint64_t size = uint64_t(width) * uint64_t(height) * 4;
    if (size > UINT32_MAX) return;
    const int id = GR_Texture_Create_And_Fill(width, height, pixels, uint32_t(size), 6, 0);
    if (id < 0) return;
    page->width = width, page->height = height;
    // No page entry and not borrowed: the record owns this texture, and
    // _spAtlasPage_disposeTexture frees it with the sprite.
    page->rendererObject = new SkeletonPageTexture{nullptr, id, false};
}

void AddString(CDS_List* list, const std::string& text) {
    RValue v{};
    VXCreateString(&v, text.c_str());
    list->Add(&v);
    FREE_RValue(&v);
}

}  // namespace

// The sprite load request whose atlas this thread is parsing, if any.
static thread_local SSpriteLoadRequest* t_parsingRequest = nullptr;

// Chooses among three sources: the global tables when the atlas has no renderer object and the
// tables are in use, the load request when the atlas carries one, and the page's file otherwise.
extern "C" void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
    if (!page || !page->atlas) return;
    if (!page->atlas->rendererObject && g_NumSpineTextures > 0) {
        const int i = g_CurrSpineTexture;
        auto* record = new SkeletonPageTexture{g_SpineTPageEntries[size_t(i)], -1, false};
        // The single-page form: the recorded raw pixels make the page's own texture.
        const uint8_t* raw = g_pSpineTextureData[size_t(i)];
        const int32_t w = g_SpineTextureWidth[size_t(i)], h = g_SpineTextureHeight[size_t(i)];
        const int32_t recorded = g_SpineTextureSize[size_t(i)];
        // The length passed is exactly the pixels', so they are never taken for an image file.
        const uint32_t length = RgbaPageLength(w, h, recorded > 0 ? uint64_t(recorded) : 0);
        // A page entry takes precedence, as its texture already belongs to a texture page. With
        // neither an entry nor usable pixels, textureId stays -1 and the page still gets a record.
        if (!record->pageEntry && raw && length != 0)
            record->textureId = GR_Texture_Create_And_Fill(w, h, raw, length, 6, 0);
        page->rendererObject = record;
        if (w > 0 && h > 0) page->width = w, page->height = h;
        // The cursor stops on the last slot instead of running past it: with two slots filled, an
        // atlas of three pages uses slots 0, 1 and 1.
        if (g_CurrSpineTexture < g_NumSpineTextures - 1) ++g_CurrSpineTexture;
        return;
    }
    // An atlas parsed for a sprite load request records its pages there; their
    // files are read and decoded later and become textures at set-up. Any
    // other renderer object records its pages elsewhere.
    if (page->atlas->rendererObject) {
        // Comparing with the thread's own request proves that the renderer object really is a
        // request before it is used as one. A refused name is not recorded, so its page gets no
        // texture later.
        if (page->atlas->rendererObject == t_parsingRequest && SafePagePath(page->name))
            SpriteLoadRequest_AddPage(t_parsingRequest, path, page);
        return;
    }
    LoadPageFile(page, path);
}

extern "C" void _spAtlasPage_disposeTexture(spAtlasPage* page) {
    auto* record = static_cast<SkeletonPageTexture*>(page->rendererObject);
    if (!record || !g_bFreeingSpineSprite) return;
    // A textureId of -1 means the record made no texture of its own, as for pages that sit on a
    // texture page entry.
    if (record->textureId != -1 && !record->borrowed) GR_Texture_Free(record->textureId);
    delete record;
    page->rendererObject = nullptr;
}

// The key starts afresh on each call, so every text must be decoded whole and on its own. The
// first byte loses 0x5B (91); the next key is 91 x 92 = 8372, whose low byte is 0xB4, and the one
// after that 0x44.
void CSkeletonSprite::SimpleDecode(unsigned char* buffer, int length) {
    if (length > 0) SkeletonUnscramble(buffer, size_t(length));
}

// Expects the JSON and the atlas text back to back in text, located only by their lengths. The
// page tables must be filled before the call, since the atlas parse reads them. If the atlas
// fails, m_json and m_skeletonData are not set here.
void CSkeletonSprite::Build(const char* text, unsigned jsonLength, unsigned atlasLength) {
    // The stored block stays as it is: the texts are unscrambled in a copy.
    std::string json(text, jsonLength), atlas(text + jsonLength, atlasLength);
    SimpleDecode(reinterpret_cast<unsigned char*>(json.data()), int(jsonLength));
    SimpleDecode(reinterpret_cast<unsigned char*>(atlas.data()), int(atlasLength));
    g_pLastSpineError.clear();
    m_atlas = spAtlas_create(atlas.data(), int(atlas.size()), "", nullptr);
    if (!m_atlas) {
        g_pLastSpineError = spAtlas_lastError();
        ReportSpineError(g_pLastSpineError.c_str());
        return;
    }
    // The reader needs the finished atlas to find the regions that attachments name, so the atlas
    // has to be parsed first.
    m_json = spSkeletonJson_create(m_atlas);
    m_skeletonData = spSkeletonJson_readSkeletonDataLength(m_json, json.data(), json.size());
    if (!m_skeletonData) {
        g_pLastSpineError = m_json->error;
        ReportSpineError(g_pLastSpineError.c_str());
    }
}

CSkeletonSprite::CSkeletonSprite(const char* text, unsigned jsonLength, unsigned atlasLength, unsigned size,
                                 unsigned width, unsigned height) {
    GrowTable(1);
    // The raw pixels follow the two texts in the same block. The table only borrows this pointer:
    // the texture is made inside Build, and the slot is cleared afterwards so that it cannot
    // outlive the caller's block.
    g_pSpineTextureData[0] = reinterpret_cast<const uint8_t*>(text) + jsonLength + atlasLength;
    // A size above INT32_MAX becomes negative here, and the texture callback then treats it as no
    // pixels at all.
    g_SpineTextureSize[0] = int32_t(size), g_SpineTextureWidth[0] = int32_t(width),
    g_SpineTextureHeight[0] = int32_t(height);
    g_SpineTPageEntries[0] = nullptr;
    g_NumSpineTextures = 1, g_CurrSpineTexture = 0;
    Build(text, jsonLength, atlasLength);
    g_pSpineTextureData[0] = nullptr;
    g_NumSpineTextures = 0;  // the table served this atlas only
}

CSkeletonSprite::CSkeletonSprite(const char* text, unsigned jsonLength, unsigned atlasLength, unsigned pageCount,
                                 VXTPageEntry* const* entries, int entryCount) {
    GrowTable(int32_t(pageCount));
    g_NumSpineTextures = int32_t(pageCount), g_CurrSpineTexture = 0;
    const auto* records = reinterpret_cast<const uint8_t*>(text) + jsonLength + atlasLength;
    for (unsigned i = 0; i < pageCount; ++i) {
        // Each page has a 12-byte little-endian record after the texts: width, height, size. Page
        // 2, for instance, starts at byte 24, with its height at 28 and its size at 32.
        g_SpineTextureWidth[i] = int32_t(Le32(records + 12 * i));
        g_SpineTextureHeight[i] = int32_t(Le32(records + 12 * i + 4));
        g_SpineTextureSize[i] = int32_t(Le32(records + 12 * i + 8));
        g_pSpineTextureData[i] = nullptr;
        // Pages beyond the entries given get null. With no raw pixels in this form either, their
        // texture id stays -1.
        g_SpineTPageEntries[i] = entries && int(i) < entryCount ? entries[i] : nullptr;
    }
    Build(text, jsonLength, atlasLength);
    g_NumSpineTextures = 0;  // the table served this atlas only
}

// Splits the path into directory and bare name: "art/hero.v2.json" gives "art/" and "hero.v2". The
// directory is cut off first, so a dot in a folder name does no harm, and only the last extension
// goes. A negative requestId loads at once, any other hands the work to that request.
CSkeletonSprite::CSkeletonSprite(const char* path, int requestId) {
    const std::string p = path ? path : "";
    const size_t sep = p.find_last_of("/\\");
    const std::string directory = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    std::string name = sep == std::string::npos ? p : p.substr(sep + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    g_NumSpineTextures = 0;
    if (requestId < 0)
        LoadFromFile(name.c_str(), directory.c_str());
    else
        LoadFromFileAsync(name.c_str(), directory.c_str(), requestId);
}

// Reads name.atlas and name.json and needs both. True means that skeleton data was built; a page
// whose picture could not be loaded does not change the result.
bool CSkeletonSprite::LoadFromFile(const char* name, const char* directory) {
    const std::string base = std::string(directory) + name;
    size_t atlasLength = 0, jsonLength = 0;
    std::unique_ptr<char, FreeBytes> atlas(ReadPair(base + ".atlas", &atlasLength));
    std::unique_ptr<char, FreeBytes> json(ReadPair(base + ".json", &jsonLength));
    g_pLastSpineError.clear();
    if (!atlas || !json || atlasLength > size_t(INT32_MAX)) {
        g_pLastSpineError = "skeleton files not found: " + base;
        return false;
    }
    // With the count at zero the texture callback turns to the page files instead of the tables.
    // The old value is put back even when the parse fails.
    const int saved = g_NumSpineTextures;
    g_NumSpineTextures = 0;
    m_atlas = spAtlas_create(atlas.get(), int(atlasLength), directory, nullptr);
    g_NumSpineTextures = saved;
    if (!m_atlas) {
        g_pLastSpineError = spAtlas_lastError();
        ReportSpineError(g_pLastSpineError.c_str());
        return false;
    }
    if (m_atlas->regions)
        dbg_csol->Output("First region name: %s, x: %d, y: %d\n", m_atlas->regions->name.c_str(), m_atlas->regions->x,
                         m_atlas->regions->y);
    if (m_atlas->pages)
        dbg_csol->Output("First page name: %s, size: %d, %d\n", m_atlas->pages->name.c_str(), m_atlas->pages->width,
                         m_atlas->pages->height);
    m_json = spSkeletonJson_create(m_atlas);
    m_skeletonData = spSkeletonJson_readSkeletonDataLength(m_json, json.get(), jsonLength);
    if (m_skeletonData) {
        dbg_csol->Output("Default skin name: %s\n",
                         m_skeletonData->defaultSkin ? m_skeletonData->defaultSkin->name.c_str() : "");
    } else {
        dbg_csol->Output("Error: %s\n", m_json->error.c_str());
        g_pLastSpineError = m_json->error;
        ReportSpineError(g_pLastSpineError.c_str());
    }
    return m_skeletonData != nullptr;
}

// ---- loading through a sprite load request ---------------------------------------------

namespace {

// Stores a copy of a text read for the request (the atlas when `json` is
// false); the reader keeps its bytes.
void StoreText(const char* data, size_t size, void* user, bool json) {
    TextureLoadManager* manager = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(manager);
    SSpriteLoadRequest* r = manager ? manager->GetSpriteLoadRequest(int(intptr_t(user))) : nullptr;
    if (r == nullptr) return;
    // An empty, missing or oversized text stores nothing but is still counted as arrived. The
    // waiting job then goes on, finds the null text and ends in state 13 instead of waiting
    // forever.
    if (data != nullptr && size > 0 && size <= INT32_MAX) {
        auto* copy = static_cast<char*>(KV_ALLOC_NOCLEAR(size));
        std::memcpy(copy, data, size);
        KV_FREE((json ? r->m_pJsonText : r->m_pAtlasText).exchange(copy));
        (json ? r->m_jsonLength : r->m_atlasLength) = uint32_t(size);
    }
    // Must come last: the job takes a count of zero to mean that text and length are both in
    // place.
    r->m_pending.fetch_sub(1);
}

}  // namespace

void SkeletonLoadAtlasFileFunc(char* data, size_t size, void* requestId) { StoreText(data, size, requestId, false); }
void SkeletonLoadJSONFileFunc(char* data, size_t size, void* requestId) { StoreText(data, size, requestId, true); }

// A job: once both texts are in, the atlas (recording its pages in the
// request), the reader and the skeleton data, then state 2 (parsed) or a
// failure: 12 when no skeleton waits for them, 13 for a missing text or a
// reader error. The main thread leaves a request in state 1 to this job.
void SkeletonLoadCheckCompleteFunc(int64_t id) {
    TextureLoadManager* manager = g_pTexLoadMan;
    if (manager == nullptr) return;
    SSpriteLoadRequest* r;
    {
        TextureLoadManager::LockHelper lock(manager);
        r = manager->GetSpriteLoadRequest(int(id));
        if (r == nullptr) return;
        // Files are still on their way, so the job queues itself again rather than block a worker.
        // If that fails nobody would finish the request, hence the failure state.
        if (r->m_pending.load() > 0) {
            if (g_pJobMan == nullptr || g_pJobMan->AddNewJob(SkeletonLoadCheckCompleteFunc, nullptr, id) < 0)
                r->m_state = 13;
            return;
        }
    }
    // Taking the pointers out of the request makes this job their sole owner, so each text is
    // freed once, below. The parse itself runs without the manager's lock.
    char* atlas = r->m_pAtlasText.exchange(nullptr);
    char* json = r->m_pJsonText.exchange(nullptr);
    int state = 13;
    CSkeletonSprite* skeleton = r->m_pSkeleton;
    if (atlas && json && !skeleton) {
        state = 12;
    } else if (atlas && json) {
        // The same request is passed to spAtlas_create as the renderer object, and the texture
        // callback accepts pages only when the two match. Being per thread, the pointer does not
        // disturb an atlas parsed elsewhere at the same time.
        t_parsingRequest = r;
        skeleton->m_atlas =
            spAtlas_create(atlas, int(r->m_atlasLength.load()), r->m_pDirectory ? r->m_pDirectory : "", r);
        t_parsingRequest = nullptr;
        std::string error;
        if (!skeleton->m_atlas) {
            error = spAtlas_lastError();
        } else {
            skeleton->m_json = spSkeletonJson_create(skeleton->m_atlas);
            skeleton->m_skeletonData =
                spSkeletonJson_readSkeletonDataLength(skeleton->m_json, json, r->m_jsonLength.load());
            if (!skeleton->m_skeletonData) error = skeleton->m_json->error;
        }
        state = skeleton->m_skeletonData ? 2 : 13;
        // The text is copied with its terminator, because the local string ends with this block.
        // States 12 and a missing text leave the request's error as it was.
        if (!error.empty()) {
            KV_FREE(r->m_pLoadError);
            r->m_pLoadError = static_cast<char*>(KV_ALLOC(error.size() + 1));
            std::memcpy(r->m_pLoadError, error.c_str(), error.size() + 1);
        }
    }
    KV_FREE(atlas);
    KV_FREE(json);
    // The state is published last and under the lock, so whoever sees 2 there finds the atlas,
    // reader and skeleton data already set.
    TextureLoadManager::LockHelper lock(manager);
    r->m_state = state;
}

// Starts both reads and queues the job that waits for them. True means only that the request was
// found and taken on; later failures show in its state.
bool CSkeletonSprite::LoadFromFileAsync(const char* name, const char* directory, int requestId) {
    TextureLoadManager* manager = g_pTexLoadMan;
    if (manager == nullptr) return false;
    TextureLoadManager::LockHelper lock(manager);
    SSpriteLoadRequest* r = manager->GetSpriteLoadRequest(requestId);
    if (r == nullptr) return false;
    const size_t n = std::strlen(directory) + 1;
    KV_FREE(r->m_pDirectory);
    // The request keeps its own copy, since the caller's string is gone by the time the job parses
    // the atlas.
    r->m_pDirectory = static_cast<char*>(KV_ALLOC(n));
    std::memcpy(r->m_pDirectory, directory, n);
    r->m_pSkeleton = this;
    // Set before the first read starts, because a callback may count down at once.
    r->m_pending = 2;
    void* user = reinterpret_cast<void*>(intptr_t(requestId));
    const std::string base = std::string(directory) + name;
    for (const bool json : {false, true}) {
        const std::string path = base + (json ? ".json" : ".atlas");
        auto* callback = json ? SkeletonLoadJSONFileFunc : SkeletonLoadAtlasFileFunc;
        if (File_SaveFileExists(path.c_str())) {
            size_t size = 0;
            char* data = File_ReadSaveFile(path.c_str(), &size);
            // Runs StoreText on this thread while the lock taken above is still held, so the
            // manager's lock has to allow nesting. StoreText copies the bytes, which is why the
            // buffer is freed right after.
            callback(data, data ? size : 0, user);
            KV_FREE(data);
        } else if (File_BundleFileExists(path.c_str())) {
            LoadSave::ReadBundleFileAsync(path.c_str(), callback, user);
        } else {
            // A file found nowhere counts as arrived with no text. If both are missing the count
            // is already 0 and the job ends the request with state 13.
            r->m_pending.fetch_sub(1);
        }
    }
    if (g_pJobMan == nullptr || g_pJobMan->AddNewJob(SkeletonLoadCheckCompleteFunc, nullptr, requestId) < 0)
        r->m_state = 13;
    return true;
}

// Turns the pages recorded by the parse into textures, once the job is done. It acts only for the
// skeleton the request belongs to and while the atlas still points at that request, so a second
// call returns false and makes nothing twice.
bool CSkeletonSprite::FixupTexturesFromAsyncRequest(int requestId) {
    TextureLoadManager* manager = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(manager);
    SSpriteLoadRequest* r = manager ? manager->GetSpriteLoadRequest(requestId) : nullptr;
    if (r == nullptr || r->m_pSkeleton != this || !m_atlas || m_atlas->rendererObject != r) return false;
    for (int p = 0; p < r->m_numTextures; ++p) {
        auto* page = static_cast<spAtlasPage*>(r->m_ppPages[p]);
        if (page == nullptr) continue;
        // A page whose file did not arrive still gets a record, with id -1, so later lookups see a
        // page without texture.
        const int id = r->m_ppPageData[p] ? GR_Texture_Create_From_File(r->m_ppPageData[p], r->m_pPageLength[p]) : -1;
        page->rendererObject = new SkeletonPageTexture{nullptr, id, false};
        // Pixels that were already decoded for the request are handed to the texture now, which
        // spares decoding at first use.
        if (id >= 0 && r->m_prefetch == 1 && r->m_ppPagePixels[p]) {
            if (RTexture* entry = GR_Texture_Get_NoLoad(id))
                Graphics::PrefetchTextureWithData(entry->texture, r->m_ppPagePixels[p], r->m_pPageWidth[p],
                                                  r->m_pPageHeight[p]);
        }
    }
    // Ends the atlas's tie to the request, so no pointer to it stays behind after the request
    // goes.
    m_atlas->rendererObject = nullptr;
    return true;
}

// The skeleton data goes before the atlas because its attachments point at atlas regions. The flag
// is up only around the atlas, whose disposal calls back for each page.
CSkeletonSprite::~CSkeletonSprite() {
    spSkeletonData_dispose(m_skeletonData);
    spSkeletonJson_dispose(m_json);
    spSkeletonClipping_dispose(m_clipper);
    g_bFreeingSpineSprite = true;
    spAtlas_dispose(m_atlas);
    g_bFreeingSpineSprite = false;
}

int CSkeletonSprite::GetNumAtlasTextures() const {
    int n = 0;
    if (m_atlas)
        for (const spAtlasPage* p = m_atlas->pages; p; p = p->next) ++n;
    return n;
}

namespace {

// A page entry's texture page wins over the record's own texture; -1 stands for no record or no
// texture.
int PageTexture(const spAtlasPage* page) {
    const auto* record = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
    if (!record) return -1;
    return record->pageEntry ? record->pageEntry->texturePage : record->textureId;
}

}  // namespace

// An index outside the list falls back to the first page: with two pages, 2, 5 and -1 all give
// page 0. The result is -1 only if there is no page or the chosen one has no texture.
int CSkeletonSprite::GetAtlasTextureID(int page) const {
    if (!m_atlas || !m_atlas->pages) return -1;
    const spAtlasPage* p = m_atlas->pages;
    for (int i = 0; i < page && p; ++i) p = p->next;
    return PageTexture(p ? p : m_atlas->pages);
}

// The type is tested before each cast, as only region and mesh attachments hold an atlas region
// here; other kinds give -1.
int Skeleton_AttachmentTexture(const spAttachment* a) {
    const void* region = nullptr;
    if (a->type == SP_ATTACHMENT_REGION)
        region = static_cast<const spRegionAttachment*>(a)->rendererObject;
    else if (a->type == SP_ATTACHMENT_MESH)
        region = static_cast<const spMeshAttachment*>(a)->rendererObject;
    return region ? PageTexture(static_cast<const spAtlasRegion*>(region)->page) : -1;
}

// Like the three lists below, appends names in the order of the skeleton data and does not clear
// the list first. Without a list or data it does nothing.
void CSkeletonSprite::GetAnimationList(CDS_List* list) const {
    if (list && m_skeletonData)
        for (const auto& a : m_skeletonData->animations) AddString(list, a->name);
}
void CSkeletonSprite::GetSkinList(CDS_List* list) const {
    if (list && m_skeletonData)
        for (const auto& s : m_skeletonData->skins) AddString(list, s->name);
}
void CSkeletonSprite::GetBoneList(CDS_List* list) const {
    if (list && m_skeletonData)
        for (const auto& b : m_skeletonData->bones) AddString(list, b->name);
}
void CSkeletonSprite::GetSlotList(CDS_List* list) const {
    if (list && m_skeletonData)
        for (const auto& s : m_skeletonData->slots) AddString(list, s->name);
}

void CSkeletonSprite::GetSlotData(CDS_List* list) const {
    if (!list || !m_skeletonData) return;
    for (const auto& s : m_skeletonData->slots) {
        const char* attachment = s->attachmentName.empty() ? "(none)" : s->attachmentName.c_str();
        // Each key is followed by a number and a string; the 0.0 only fills the number's place, as
        // all three values are strings. The list receives the map's index as a real, one new map
        // per slot.
        const int map = CreateDsMap(3, "name", 0.0, s->name.c_str(), "bone", 0.0, s->boneData->name.c_str(),
                                    "attachment", 0.0, attachment);
        RValue v = RealRValue(double(map));
        list->Add(&v);
    }
}

// Searches every skin, not just the default one. A name that several skins use for the slot
// appears once, and an unknown slot gives an empty result.
std::vector<std::string> CSkeletonSprite::GetAttachmentsForSlot(const char* slot) const {
    std::set<std::string> names;  // byte order, shorter first on a common prefix
    const spSlotData* data = m_skeletonData ? spSkeletonData_findSlot(m_skeletonData, slot) : nullptr;
    if (!data) return {};
    for (const auto& skin : m_skeletonData->skins)
        for (const spSkinEntry& e : spSkin_getAttachments(skin.get()))
            if (e.slotIndex == data->index) names.insert(e.name);
    return {names.begin(), names.end()};
}
