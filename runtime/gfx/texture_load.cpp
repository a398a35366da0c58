/*
 * Drives texture, texture-group and sprite load requests through numbered states until each
 * reaches its final state and is deleted. The manager keeps one linked list per kind; Process,
 * called repeatedly, moves queued requests on, textures first, while a synchronous texture or
 * group request runs through its states in one call and is not listed. File reads and image
 * decodes go to jobs, whose completions find their request again by id under the manager's lock,
 * store the result and set the next state. A group request starts a texture request per texture
 * and then watches the group's flags. Aborting or cancelling sets a flag that later states test.
 */
#include "runtime/gfx/texture_load.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/core/hash.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/ds/ds_native.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/upload_contexts.h"
#include "runtime/io/file_layer.h"

// Null before TextureLoadManager_Create and after TextureLoadManager_Destroy, so the completions
// test it before they touch a request.
TextureLoadManager* g_pTexLoadMan = nullptr;
// Callbacks into the sprite code, tested for null before use. With spriteExists unset, a sprite
// request in state 6 ends as if its sprite were gone (state 12).
SSpriteLoadServices g_SpriteLoadServices;
KV_SEAM(g_SpriteLoadServices, spriteExists, setupFromRequest, firstFrameTexture, destroySkeleton);

namespace {

// Each kind of request counts its own ids, so a texture and a sprite request may share a number;
// an id means something only together with its list.
int g_CurrTextureLoadRequestID = 0;
int g_CurrTextureGroupLoadRequestID = 0;
int g_CurrSpriteLoadRequestID = 0;

// Hands out the current value and steps the counter. After INT_MAX comes 0 instead of a signed
// overflow, so counting does not run into -1, which the in-progress lookups return for "none".
int TakeId(int& counter) {
    const int id = counter;
    counter = counter == INT_MAX ? 0 : counter + 1;
    return id;
}

// The copy includes the terminator ("abc" takes 4 bytes) and belongs to the caller, who frees it
// with KV_FREE. Null stays null, which the requests use for "no name".
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(KV_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

// Longest page file name ChooseFile can build. Its buffer has one more byte for the terminator,
// and snprintf cuts off anything longer.
constexpr int kMaxFileName = 259;

// A borrowed texture does not count as loaded, so an entry that shows one still gets its own
// texture from a load.
bool HasOwnTexture(const RTexture* entry) { return entry != nullptr && entry->texture != nullptr && !entry->borrowed; }

// On the worker. The request stays in state 4, its bytes untouched, until
// the completion moves it on, so they are copied (and the pixels uploaded
// when the request asks) outside the lock.
void DecodeDone(void* pixels, int width, int height, int64_t user) {
    // The request is looked up twice by id, and its pointer is not carried across the unlocked
    // copy and upload. Only the raw data pointer is, which the waiting state 4 keeps valid.
    TextureLoadManager* manager = g_pTexLoadMan;
    if (pixels != nullptr && manager != nullptr) {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        bool upload = false;
        if (STextureLoadRequest* r = manager->GetTextureLoadRequest(int(user))) {
            data = r->m_pFileData.load();
            length = r->m_fileLength.load();
            upload = r->m_workerUpload != 0;
        }
        std::vector<uint8_t> copy;
        if (data != nullptr) copy.assign(data, data + length);
        const uint32_t uploaded = upload ? UploadContexts_UploadRGBA8(pixels, width, height) : 0;
        TextureLoadManager::LockHelper lock(manager);
        if (STextureLoadRequest* r = manager->GetTextureLoadRequest(int(user))) {
            r->m_sourceCopy = std::move(copy);
            r->m_uploaded = uploaded;
        }
    }
    // Comes last, because it sets state 6 and the main thread may then use the source copy and the
    // uploaded name. It must also run for null pixels, or the request would stay in state 4.
    TextureDecompressAsyncFunc(static_cast<uint8_t*>(pixels), width, height, int(user));
}

// The back-end texture of a request's file bytes, put into its entry; the
// bytes are released (the texture keeps its own copy).
Texture* CreateFromFileData(STextureLoadRequest* request) {
    RTexture* entry = request->m_pEntry;
    uint8_t* data = request->m_pFileData.load();
    const uint32_t length = request->m_fileLength.load();
    if (g_TextureDebugMessages)
        rel_csol->Output("Loaded texture - %s - %d(%08x)\n", request->m_pFileName ? request->m_pFileName : "",
                         int(length), length);
    SImageInfo info;
    Texture* texture;
    // Filled by the decoding worker. A request that came to state 5 without a finished decode has
    // an empty copy, fails the size test and takes the other branch.
    std::vector<uint8_t>& copy = request->m_sourceCopy;
    if (length != 0 && copy.size() == length) {
        texture = Graphics::CreateTextureFromFile(copy.data(), length, &info, 6, false, true);
        texture->sourceOwned = std::move(copy);  // the same block: `source` stays valid
    } else {
        texture = Graphics::CreateTextureFromFile(data, length, &info, 6, false);
    }
    // Must follow the creation above, which may still read `data`, a pointer into the request's
    // own block.
    request->ReleaseFileData();
    texture->id = request->m_textureIndex;
    entry->width = int16_t(info.width);
    entry->height = int16_t(info.height);
    entry->texWidth = int16_t(info.width);
    entry->texHeight = int16_t(info.height);
    // Taken from the stored 16-bit size, so it matches texWidth exactly: a width of 1024 gives
    // 0.0009765625.
    entry->invTexWidth = 1.0f / float(entry->texWidth);
    entry->invTexHeight = 1.0f / float(entry->texHeight);
    entry->texture = texture;
    // With the texture set and not borrowed, HasOwnTexture now holds for this entry, so other
    // queued requests for the same texture end without building a second one.
    entry->borrowed = 0;
    entry->loadFailed = 0;
    if (entry->mipLevels != 0) {
        texture->flags |= kTextureFlagGroupMips;
        texture->mipLevels = entry->mipLevels;
    }
    return texture;
}

// A page file by name: from the save area when it is there, else from the
// bundle; null for none, no bytes or more than 4 GB.
char* ReadPageFile(const char* name, size_t* size, bool* fromBundle) {
    *size = 0;
    *fromBundle = !LoadSave::SaveFileExists(name);
    // The save area is asked first, so a saved file replaces a bundled one of the same name. The
    // caller owns the block that is returned.
    char* data = !*fromBundle                       ? LoadSave::ReadSaveFile(name, size)
                 : LoadSave::BundleFileExists(name) ? LoadSave::ReadBundleFile(name, size)
                                                    : nullptr;
    // Requests keep the file length in 32 bits, so a larger size could not be stored. An empty
    // block is freed and reported as null, which callers treat like a missing file.
    if (data != nullptr && (*size == 0 || *size > UINT32_MAX)) {
        KV_FREE(data);
        data = nullptr;
    }
    return data;
}

// The files of one queue pass. Each reader (the main thread and helper
// jobs) takes the next file until none is left; the main thread then waits
// only for files a helper is still reading. Helper jobs may run after the
// pass, so the batch is deleted by its last holder.
struct SReadBatch {
    struct SFile {
        // Points to the request's own m_pFileName and is not copied. That is enough, because the
        // pass waits for files already taken, and a job that starts later finds none left and
        // reads no name.
        const char* name;
        char* data = nullptr;
        size_t size = 0;
        bool fromBundle = false;
    };
    // Filled before the first job is queued and not resized afterwards, so the readers can index
    // it without a lock.
    std::vector<SFile> files;
    // `next` may run past the end: with 3 files, the values 0, 1 and 2 are work and any later
    // value ends that reader's loop. `done` counts finished files, not files taken.
    std::atomic<size_t> next{0}, done{0};
    // Starts at 1 for the main thread; each queued job adds its own hold.
    std::atomic<int> holders{1};

    void Work() {
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            files[i].data = ReadPageFile(files[i].name, &files[i].size, &files[i].fromBundle);
            // The release order pairs with the acquire load in ReadFilesAhead: once the main
            // thread sees the full count, it also sees the data, size and fromBundle of those
            // files.
            done.fetch_add(1, std::memory_order_release);
        }
    }
    // The holder that brings the count from 1 to 0 deletes the batch, so nobody may touch it after
    // calling this.
    void Release() {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
};

void ReadBatchJob(int64_t batch) {
    reinterpret_cast<SReadBatch*>(batch)->Work();
    reinterpret_cast<SReadBatch*>(batch)->Release();
}
// Given to AddNewJob beside ReadBatchJob. It gives back the job's hold without reading any file,
// so a job that is dropped does not keep the batch alive.
void DropReadBatchJob(int64_t batch) { reinterpret_cast<SReadBatch*>(batch)->Release(); }

// Starts the decoder the first bytes name; false when none could start.
bool StartDecode(const uint8_t* data, uint32_t length, ImageDecodedCallback done, int64_t user, int token,
                 int* decoder) {
    // The decoders take the length as an int, so it is capped: 3000000000 bytes are passed as
    // 2147483647.
    const int n = length > uint32_t(INT_MAX) ? INT_MAX : int(length);
    // `decoder` is set before the start is tried, so it names the format even when the start
    // fails. For an unknown format it is left alone, which is why callers set it to eDecoder_None
    // first.
    switch (ImageKindOf(data, length)) {
    case EImageKind::GIF:
        *decoder = eDecoder_GIF;
        return ReadGIFFileAsync(data, n, done, user, token, true);
    case EImageKind::PNG:
        *decoder = eDecoder_PNG;
        return ReadPNGFileAsync(data, n, done, user, token, true);
    case EImageKind::QOIF:
        *decoder = eDecoder_QOI;
        return ReadQOIFFileAsync(data, n, done, user, token, true);
    case EImageKind::JPEG:
        *decoder = eDecoder_JPEG;
        return ReadJPEGFileAsync(data, n, done, user, token, true);
    default:
        return false;
    }
}

// ---- skeletal requests ----------------------------------------------------------

// Token: the request id in the high bits, the page in the low 20.
constexpr int kPageBits = 20;

// Undoes SkeletonPageToken. Request 3, page 5 travels as 3 * 1048576 + 5 = 3145733; the shift
// gives back 3 and the mask 5.
void SkeletonPageOf(int64_t token, int* id, int* page) {
    *id = int(token >> kPageBits);
    *page = int(token & ((int64_t(1) << kPageBits) - 1));
}

// The body of the two page jobs: while reads or decodes are out the job
// queues itself again (`failState` when it cannot); then the request moves
// on: after the reads to decoding on jobs (4) when it asks for that, else,
// and after the decodes, to ready (6).
void AwaitSkeletonPages(int64_t id, JobFunction self, int failState, bool decodesNext) {
    TextureLoadManager* manager = g_pTexLoadMan;
    if (manager == nullptr) return;
    // Held over both the pending test and the state change, so a page completion, which takes the
    // same lock, cannot fall between them.
    TextureLoadManager::LockHelper lock(manager);
    SSpriteLoadRequest* r = manager->GetSpriteLoadRequest(int(id));
    if (r == nullptr) return;
    // Queuing the job again instead of blocking keeps the worker free for the very reads or
    // decodes it waits for.
    if (r->m_pending.load() > 0) {
        if (g_pJobMan == nullptr || g_pJobMan->AddNewJob(self, nullptr, id) < 0) r->m_state = failState;
        return;
    }
    r->m_state = decodesNext && r->m_prefetch == 1 ? 4 : 6;
}

void SkeletonTextureDecompressionCompleteFunc(int64_t id) {
    AwaitSkeletonPages(id, SkeletonTextureDecompressionCompleteFunc, 14, false);
}

void SkeletonLoadTextureCheckCompleteFunc(int64_t id) {
    AwaitSkeletonPages(id, SkeletonLoadTextureCheckCompleteFunc, 13, true);
}

// State 2, on the main thread: every recorded page file read, from the save
// area now, from the bundle through its reader; false when the check job
// could not be queued.
bool StartSkeletonPageReads(SSpriteLoadRequest* r) {
    // For 2 pages the count starts at 3. Completions bring it down to 1, and the subtraction after
    // the loop allows 0.
    r->m_pending = r->m_numTextures + 1;  // held until every read is started
    for (int p = 0; p < r->m_numTextures; ++p) {
        const char* path = r->m_ppTexturePaths[p];
        if (path != nullptr && LoadSave::SaveFileExists(path)) {
            size_t size = 0;
            char* data = LoadSave::ReadSaveFile(path, &size);
            // Calls the same completion the bundle reader uses, so both sources store their bytes
            // and count down in one place.
            SkeletonLoadTextureFileFunc(data, data ? size : 0,
                                        reinterpret_cast<void*>(intptr_t(SkeletonPageToken(r->m_id, p))));
            // The completion has made its own copy, so this block still belongs to this function.
            KV_FREE(data);
        } else if (path != nullptr && LoadSave::BundleFileExists(path)) {
            LoadSave::ReadBundleFileAsync(path, SkeletonLoadTextureFileFunc,
                                          reinterpret_cast<void*>(intptr_t(SkeletonPageToken(r->m_id, p))));
        } else {
            // A page without a file gets no completion, so it is counted off here; otherwise the
            // check job would queue itself for ever. Its data stays null and the decode step skips
            // it.
            r->m_pending.fetch_sub(1);
        }
    }
    r->m_pending.fetch_sub(1);
    return g_pJobMan != nullptr && g_pJobMan->AddNewJob(SkeletonLoadTextureCheckCompleteFunc, nullptr, r->m_id) >= 0;
}

// State 4: the page files decoded on jobs (PNG, QOI, GIF, JPEG by their
// first bytes); false when the completion job could not be queued.
bool StartSkeletonPageDecodes(SSpriteLoadRequest* r) {
    // Counted as for the reads: pages plus one. A page without data, or whose decoder does not
    // start, is taken off in the loop, because no completion will do it.
    r->m_pending = r->m_numTextures + 1;
    for (int p = 0; p < r->m_numTextures; ++p) {
        int decoder = eDecoder_None;
        const uint8_t* data = r->m_ppPageData[p];
        if (data == nullptr || !StartDecode(data, r->m_pPageLength[p], SkeletonTextureDecompressAsyncFunc,
                                            SkeletonPageToken(r->m_id, p), -1, &decoder))
            r->m_pending.fetch_sub(1);
    }
    r->m_pending.fetch_sub(1);
    return g_pJobMan != nullptr &&
           g_pJobMan->AddNewJob(SkeletonTextureDecompressionCompleteFunc, nullptr, r->m_id) >= 0;
}

}  // namespace

// Returns null for no data, no bytes or a size over 32 bits, so a caller can store the size of any
// copy it gets as uint32_t. The caller frees the copy with KV_FREE.
uint8_t* TextureLoad_CopyBlock(const char* data, size_t size) {
    if (data == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
    auto* copy = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size));
    std::memcpy(copy, data, size);
    return copy;
}

int GetNextTextureLoadRequestID() { return TakeId(g_CurrTextureLoadRequestID); }
int GetNextTextureGroupLoadRequestID() { return TakeId(g_CurrTextureGroupLoadRequestID); }
int GetNextSpriteLoadRequestID() { return TakeId(g_CurrSpriteLoadRequestID); }
// Sets all three counters. Ids are not checked against listed requests and lookups stop at the
// first match, so `next` must not lead back to ids still in use.
void SetNextLoadRequestIDs(int next) {
    g_CurrTextureLoadRequestID = g_CurrTextureGroupLoadRequestID = g_CurrSpriteLoadRequestID = next;
}

// ---- requests -------------------------------------------------------------------

STextureLoadRequest::STextureLoadRequest(int textureIndex, bool prefetch)
    : m_id(GetNextTextureLoadRequestID()), m_textureIndex(textureIndex), m_prefetch(prefetch ? 1 : 0) {}

STextureLoadRequest::~STextureLoadRequest() {
    KV_FREE(m_pFileName);
    ReleaseFileData();
    ReleaseUploaded();
    KV_FREE(m_pPixels.exchange(nullptr));
}

// Drops both the bytes being processed and a block read ahead but not yet taken. Each pointer is
// swapped for null first, so calling it again, as the destructor does after most endings, cannot
// free a block twice.
void STextureLoadRequest::ReleaseFileData() {
    KV_FREE(m_pFileData.exchange(nullptr));
    m_fileLength = 0;
    KV_FREE(std::exchange(m_pReadData, nullptr));
    m_readAhead = 0;
}

// 0 means no uploaded texture. The name is swapped out before the delete, so it is deleted once.
// Like any GL call, this needs a current context on the calling thread.
void STextureLoadRequest::ReleaseUploaded() {
    GLuint name = m_uploaded.exchange(0);
    if (name != 0 && g_GL.glDeleteTextures != nullptr) g_GL.glDeleteTextures(1, &name);
}

STextureGroupLoadRequest::STextureGroupLoadRequest(int groupIndex, bool prefetch)
    : m_id(GetNextTextureGroupLoadRequestID()), m_groupIndex(groupIndex), m_prefetch(prefetch ? 1 : 0) {}

// A negative frame count is stored as 0, so the destructor's loop over the frames does nothing.
// The file name is copied, so the caller's text need not outlive the call.
SSpriteLoadRequest::SSpriteLoadRequest(const char* fileName, int spriteIndex, int numFrames, int xOrigin, int yOrigin,
                                       bool prefetch)
    : m_id(GetNextSpriteLoadRequestID()),
      m_spriteIndex(spriteIndex),
      m_numFrames(numFrames > 0 ? numFrames : 0),
      m_xOrigin(xOrigin),
      m_yOrigin(yOrigin),
      m_prefetch(prefetch ? 1 : 0),
      m_pFileName(CopyText(fileName)) {}

SSpriteLoadRequest::~SSpriteLoadRequest() {
    KV_FREE(m_pFileName);
    KV_FREE(m_pDecoded);
    // State 7 sets m_handedOver once the sprite has been set up. From then on the file bytes and
    // frames are the sprite's and must not be freed here.
    if (!m_handedOver) {
        if (m_fileLength.load() != 0) KV_FREE(m_pFileData.load());
        if (m_ppFrames != nullptr) {
            for (int f = 0; f < m_numFrames; ++f) KV_FREE(m_ppFrames[f]);
            KV_FREE(m_ppFrames);
        }
    }
    // Skeletal fields: a skeleton never taken by its sprite goes with the request.
    if (m_pSkeleton != nullptr && g_SpriteLoadServices.destroySkeleton != nullptr)
        g_SpriteLoadServices.destroySkeleton(m_pSkeleton);
    KV_FREE(m_pDirectory);
    KV_FREE(m_pAtlasText.exchange(nullptr));
    KV_FREE(m_pJsonText.exchange(nullptr));
    KV_FREE(m_pLoadError);
    if (m_ppTexturePaths != nullptr) {
        for (int p = 0; p < m_numTextures; ++p) KV_FREE(m_ppTexturePaths[p]);
        KV_FREE(m_ppTexturePaths);
    }
    // Only the list is freed: the page pointers were passed in through SpriteLoadRequest_AddPage
    // and do not belong to the request.
    KV_FREE(m_ppPages);
    for (int p = 0; m_ppPagePixels != nullptr && p < m_numTextures; ++p) KV_FREE(m_ppPagePixels[p]);
    for (int p = 0; m_ppPageData != nullptr && p < m_numTextures; ++p) KV_FREE(m_ppPageData[p]);
    KV_FREE(m_ppPageData);
    KV_FREE(m_pPageLength);
    KV_FREE(m_ppPagePixels);
    KV_FREE(m_pPageWidth);
    KV_FREE(m_pPageHeight);
}

// ---- the manager ----------------------------------------------------------------

TextureLoadManager::TextureLoadManager() = default;

// Waits in up to 5000 rounds with a sleep of at least 1 ms each, so about five seconds or more
// before it gives up and clears the lists.
TextureLoadManager::~TextureLoadManager() {
    // A decoder job still reads a request's bytes: let it finish first.
    for (int spins = 0; spins < 5000; ++spins) {
        bool waiting = false;
        {
            // The inner block ends the lock before the sleep. Held through it, the lock would keep
            // out the very completions being waited for.
            LockHelper lock(this);
            for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext)
                if (r->m_state.load() == 4) waiting = true;
            // A skeleton's loader jobs still work on its request.
            for (SSpriteLoadRequest* r = m_SpriteRequests.m_pFirst; r != nullptr; r = r->m_pNext) {
                // States 1, 3 and 5 are those in which a sprite request waits for its loader. They
                // count here only when a skeleton is attached.
                const int state = r->m_state.load();
                if (r->m_pSkeleton != nullptr && (state == 1 || state == 3 || state == 5)) waiting = true;
            }
        }
        // Without a job manager no job can move a request on, so waiting would be pointless.
        if (!waiting || g_pJobMan == nullptr) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    delete m_pMutex;
    m_pMutex = nullptr;
    m_GroupRequests.Clear();
    m_SpriteRequests.Clear();
    m_TextureRequests.Clear();
}

// May be called again: the mutex is made once and kept.
void TextureLoadManager::Init() {
    if (!m_Initialised && m_pMutex == nullptr) m_pMutex = new Mutex("TextureLoadMutex");
    m_Initialised = 1;
}

// Only sets abort flags. The requests stay listed until a later Process ends them or the
// destructor clears the lists.
void TextureLoadManager::Shutdown() { AbortAllRequests(); }

void TextureLoadManager::Process() {
    // A look at the list heads without the lock keeps an idle call cheap. Completions change a
    // request they find but do not add or unlink one.
    if (m_TextureRequests.m_pFirst == nullptr && m_SpriteRequests.m_pFirst == nullptr &&
        m_GroupRequests.m_pFirst == nullptr)
        return;
    // Textures go before groups, so a group request reads its group's flags after this pass's
    // texture steps.
    ProcessTextureLoadRequests();
    ProcessSpriteLoadRequests();
    ProcessTextureGroupLoadRequests();
}

// True means the bytes must be read from the file named in m_pFileName, where a null name counts
// as missing. False means they came from a script group's buffer, if it had any.
bool TextureLoadManager::ChooseFile(STextureLoadRequest* request) {
    const RTexture* entry = request->m_pEntry;
    char name[kMaxFileName + 1];
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(entry->groupIndex);
    if (TextureGroupInfo_IsScriptGroup(group)) {
        const int position = TextureGroupInfo_TexturePosition(group, request->m_textureIndex);
        if (position < 0) {
            Hash_ReportAssert("nIndex >= 0", __FILE__, __LINE__);
            return true;  // no name: read as missing
        }
        // A path wins over a buffer at the same position.
        if (group->m_ppFilePaths != nullptr && group->m_ppFilePaths[position] != nullptr) {
            request->m_pFileName = CopyText(group->m_ppFilePaths[position]);
            return true;
        }
        const IBuffer* buffer = group->m_ppBuffers != nullptr ? group->m_ppBuffers[position] : nullptr;
        const uint32_t size = TextureGroup_BufferSize(buffer);
        // An empty or absent buffer leaves m_pFileData null, which state 1 turns into a failed
        // load (12).
        if (size != 0) {
            // The request needs a block of its own, because ReleaseFileData frees it and a decoder
            // may read it after this call has returned.
            auto* copy = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(size));
            std::memcpy(copy, TextureGroup_BufferBytes(buffer), size);
            request->m_pFileData = copy;
            request->m_fileLength = size;
        }
        return false;
    }
    if (group != nullptr) {
        const char* groupName = group->m_pName ? group->m_pName : "";
        const char* extension = group->m_pExtension ? group->m_pExtension : "";
        // Directory "tex", group "ui", position 2 and extension ".png" give "tex/ui_2.png";
        // without a directory the name is "ui_2.png".
        if (group->m_pDirectory != nullptr && group->m_pDirectory[0] != '\0')
            std::snprintf(name, sizeof name, "%s/%s_%d%s", group->m_pDirectory, groupName, entry->groupPosition,
                          extension);
        else
            std::snprintf(name, sizeof name, "%s_%d%s", groupName, entry->groupPosition, extension);
    } else {
        // A texture outside any group is named by its file index: 7 gives "texture_7.vxtex".
        std::snprintf(name, sizeof name, "texture_%d.vxtex", entry->fileIndex);
    }
    request->m_pFileName = CopyText(name);
    return true;
}

// Asynchronous: one step per call, and the request must be listed for completions to find it.
// Synchronous: loops to state 10 and avoids the waiting states 2 and 4, since both the hand-over
// to the bundle completion and the decode step require `asynchronous`.
void TextureLoadManager::ProcessTextureLoadRequest(STextureLoadRequest* r, bool asynchronous) {
    // A reference into the request, so the entry found in state 0 is kept for the later steps.
    RTexture*& entry = r->m_pEntry;
    const auto next = [&](int state) { r->m_state = state; };
    for (;;) {
        switch (r->m_state.load()) {
        case 0:
            entry = GR_Texture_Get_NoLoad(r->m_textureIndex);
            next(entry != nullptr ? 1 : 11);
            // From here the manager's list owns the request. One without an entry is listed too,
            // so the normal pass ends and deletes it.
            if (asynchronous) {
                LockHelper lock(this);
                m_TextureRequests.Append(r);
                return;
            }
            break;
        case 1: {
            if (r->m_aborted) {
                next(9);
                break;
            }
            if (entry == nullptr) {
                next(11);
                break;
            }
            // Another request or a direct load may have filled the entry since this one was made.
            // It then ends without reading, and a prefetch request goes on to the upload step (7).
            // States 3 and 5 repeat the test, because passes lie between them.
            if (HasOwnTexture(entry)) {
                r->ReleaseFileData();
                next(r->m_prefetch == 1 ? 7 : 8);
                break;
            }
            // 0 is not chosen yet, 1 bytes from a buffer, 2 a file to read. ReadFilesAhead may
            // have chosen already; choosing again would replace the stored name or block without
            // freeing it.
            if (r->m_fileChosen == 0) r->m_fileChosen = ChooseFile(r) ? 2 : 1;
            if (r->m_fileChosen == 2 && r->m_pFileName != nullptr) {
                size_t size = 0;
                bool fromBundle = false;
                char* data;
                if (r->m_readAhead) {
                    // Taking the pointer out passes the block on, so ReleaseFileData cannot free
                    // it a second time.
                    data = std::exchange(r->m_pReadData, nullptr);
                    size = r->m_readSize;
                    fromBundle = r->m_readFromBundle != 0;
                    r->m_readAhead = 0;
                } else {
                    data = ReadPageFile(r->m_pFileName, &size, &fromBundle);
                }
                if (fromBundle && asynchronous) {
                    // The file layer reads bundle files at once: the block
                    // goes to the completion as it is (no copy here).
                    next(2);
                    // State 2 has to be set before this call, because the completion sets 3, 5 or
                    // 12 itself; set afterwards, 2 would overwrite that and the request would wait
                    // for ever.
                    TextureLoadRequestAsyncFunc(reinterpret_cast<uint8_t*>(data), data != nullptr ? uint32_t(size) : 0,
                                                r->m_id);
                    return;
                }
                r->m_pFileData = reinterpret_cast<uint8_t*>(data);
                r->m_fileLength = data != nullptr ? uint32_t(size) : 0;
            }
            // Reached by save-area files, group buffers and synchronous loads. Only a queued
            // prefetch request goes to the decoding worker; the others build the texture straight
            // from the file bytes.
            if (r->m_pFileData.load() != nullptr)
                next(asynchronous && r->m_prefetch ? 3 : 5);
            else
                next(12);
            break;
        }
        case 2:
        case 4:
            return;  // a worker's completion moves it on
        case 3: {
            if (r->m_aborted) {
                r->ReleaseFileData();
                next(9);
                break;
            }
            if (HasOwnTexture(entry)) {
                r->ReleaseFileData();
                next(r->m_prefetch == 1 ? 7 : 8);
                break;
            }
            const uint8_t* data = r->m_pFileData.load();
            const uint32_t length = r->m_fileLength.load();
            if (data == nullptr) {
                next(12);
                break;
            }
            uint32_t word = 0;
            // memcpy reads the word without needing aligned data. A file under 4 bytes leaves it
            // 0, which does not match.
            if (length >= 4) std::memcpy(&word, data, 4);
            // A file that opens with this word is not given to a decoding job; state 5 creates the
            // texture directly from its bytes.
            if (word == 0x5CA1AB13u) {
                r->m_decoder = eDecoder_ASTC;
                next(5);
                break;
            }
            // Uploaded by the decoding worker when an upload context is
            // there for it and the upload would not generate levels.
            r->m_workerUpload = !Graphics::UploadGeneratesMips(entry->mipLevels != 0) &&
                                UploadContexts_Reserve(m_TextureRequests.m_Count);
            // The completion may come before the call returns: wait first.
            next(4);
            int decoder = eDecoder_None;
            // The job gets the request's id as its user value and finds the request again through
            // the manager.
            const bool started = StartDecode(data, length, DecodeDone, r->m_id, -1, &decoder);
            r->m_decoder = decoder;
            // No completion will come for a decode that did not start, so state 4 is left here.
            // State 5 then tries the file bytes without decoded pixels.
            if (!started) next(5);
            if (started) return;
            break;
        }
        case 5:
            if (r->m_aborted) {
                r->ReleaseFileData();
                next(9);
                break;
            }
            if (HasOwnTexture(entry)) {
                r->ReleaseFileData();
                next(r->m_prefetch == 1 ? 7 : 8);
                break;
            }
            if (r->m_pFileData.load() == nullptr || r->m_fileLength.load() == 0) {
                next(12);
                break;
            }
            CreateFromFileData(r);
            next(r->m_prefetch == 1 ? 7 : 8);
            break;
        case 6: {
            // Taken out of the request at once, so each path below frees the pixels itself and the
            // destructor finds null.
            uint8_t* pixels = r->m_pPixels.exchange(nullptr);
            if (r->m_aborted || HasOwnTexture(entry)) {
                r->ReleaseFileData();
                r->ReleaseUploaded();
                KV_FREE(pixels);
                next(r->m_aborted ? 9 : 8);
                break;
            }
            if (r->m_pFileData.load() == nullptr || r->m_fileLength.load() == 0) {
                r->ReleaseUploaded();
                KV_FREE(pixels);
                next(12);
                break;
            }
            // The texture is made from the file bytes first; the decoded pixels, or the worker's
            // upload, are then attached to it.
            Texture* texture = CreateFromFileData(r);
            if (Graphics::PrefetchTextureUploaded(texture, r->m_uploaded.load(), r->m_pixelWidth, r->m_pixelHeight))
                r->m_uploaded = 0;  // the texture's now
            else
                Graphics::PrefetchTextureWithData(texture, pixels, r->m_pixelWidth, r->m_pixelHeight);
            // Deletes the worker's GL texture only if the new texture did not take it; after a
            // take-over the name is 0 and nothing happens.
            r->ReleaseUploaded();
            KV_FREE(pixels);
            next(8);
            break;
        }
        case 7:
            if (r->m_aborted) {
                next(9);
                break;
            }
            if (HasOwnTexture(entry)) Graphics::PrefetchTexture(entry->texture);
            next(8);
            break;
        case 12:
            // Marks the entry as failed when no bytes could be had. CreateFromFileData sets it
            // back to 0 when a later load works. A failed decode (13) joins below and leaves the
            // mark alone.
            if (entry != nullptr) entry->loadFailed = -1;
            [[fallthrough]];
        case 8:
        case 9:
        case 13:
        case 14:
            // Runs for aborted and failed endings as well as good ones, so the texture's status is
            // brought up to date however the request ended.
            if (entry != nullptr) GR_Refresh_Texture_Status(r->m_textureIndex);
            next(10);
            return;
        case 11:
            next(10);
            return;
        default:  // 10: final
            return;
        }
        // One step per pass spreads the work. A prefetch from the save area goes 1 to 3, then 3 to
        // 4, waits for the worker to set 6, then 6 to 8 and 8 to 10, where it is deleted.
        if (asynchronous) return;
    }
}

// Synchronously the result tells whether the group is ready. Asynchronously it is true when the
// request is queued or ends loaded or aborted; the queue ignores it and looks at the state.
bool TextureLoadManager::ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool asynchronous) {
    for (;;) {
        // Looked up again at each step and not stored, because a script group can be deleted while
        // its request waits.
        STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(r->m_groupIndex);
        switch (r->m_state) {
        case 0:
            if (group != nullptr) {
                for (int i = 0; i < group->m_numTextures; ++i) {
                    const int texture = group->m_pTextures[i];
                    // An index outside the texture table is skipped and gets no request.
                    if (texture < 0 || texture >= tex_numb) continue;
                    auto* request = new STextureLoadRequest(texture, r->m_prefetch != 0);
                    ProcessTextureLoadRequest(request, asynchronous);
                    // A queued request now belongs to the manager's list. A synchronous one has
                    // run to its end and was not listed, so it is deleted here.
                    if (!asynchronous) delete request;
                }
                r->m_state = 1;
            } else {
                r->m_state = 5;
            }
            if (asynchronous) {
                LockHelper lock(this);
                m_GroupRequests.Append(r);
                return true;
            }
            break;
        case 1:
            // The order of the tests decides: an abort comes first, then a missing group, then a
            // failure, and only then the loaded flag. A prefetch request also waits for the
            // fetched flag.
            if (r->m_aborted)
                r->m_state = 3;
            else if (group == nullptr)
                r->m_state = 5;
            else if (group->m_failed)
                r->m_state = 6;
            else if (group->m_loaded == 1 && (r->m_prefetch != 1 || group->m_fetched))
                r->m_state = 2;
            else if (asynchronous)
                return false;
            else {
                // Synchronously every texture request has ended: what the
                // flags say now is the answer (waiting would never end).
                r->m_state = 4;
                return group->m_loaded == 1 && (r->m_prefetch != 1 || group->m_fetched);
            }
            break;
        case 2:
        case 3:
            // Loaded (2) and aborted (3) both report true; a missing (5) or failed (6) group
            // reports false.
            r->m_state = 4;
            return true;
        case 5:
        case 6:
            r->m_state = 4;
            return false;
        default:  // 4: final
            return true;
        }
        if (asynchronous) return false;
    }
}

// Tells the script how a sprite load ended: 0 for success, -2 for cancelled, -3 to -6 for the
// failure states 12 to 15. An aborted request ends without an event.
void TextureLoadManager::PostSpriteEvent(SSpriteLoadRequest* r, int status) {
    const int map =
        CreateDsMap(4, "filename", 0.0, r->m_pFileName ? r->m_pFileName : "", "id", double(r->m_spriteIndex), nullptr,
                    "http_status", double(r->m_httpStatus), nullptr, "status", double(status), nullptr);
    CreateAsynEventWithDSMap(map, 60);
}

// Makes one step per call in either mode; `asynchronous` only decides whether state 0 lists the
// request. States 1, 3 and 5 are left by jobs, not here.
void TextureLoadManager::ProcessSpriteLoadRequest(SSpriteLoadRequest* r, bool asynchronous) {
    switch (r->m_state.load()) {
    case 0:
        r->m_state = 1;
        if (asynchronous) {
            LockHelper lock(this);
            m_SpriteRequests.Append(r);
        }
        return;
    case 2:
    case 4:
        // A skeleton's texts are parsed (2) or its page files read (4).
        if (r->m_aborted)
            r->m_state = 9;
        else if (r->m_cancelled)
            r->m_state = 8;
        else if (r->m_state.load() == 2)
            r->m_state = StartSkeletonPageReads(r) ? 3 : 13;
        else
            r->m_state = StartSkeletonPageDecodes(r) ? 5 : 14;
        return;
    // The sprite may have been deleted while its file loaded, so it is checked before the setup. A
    // missing sprite leads to 12, a failed setup to 15.
    case 6:
        if (r->m_aborted)
            r->m_state = 9;
        else if (r->m_cancelled)
            r->m_state = 8;
        else if (g_SpriteLoadServices.spriteExists != nullptr && g_SpriteLoadServices.spriteExists(r->m_spriteIndex))
            r->m_state =
                g_SpriteLoadServices.setupFromRequest != nullptr && g_SpriteLoadServices.setupFromRequest(r) ? 7 : 15;
        else
            r->m_state = 12;
        return;
    case 7:
        PostSpriteEvent(r, 0);
        // Stops the destructor from freeing the file bytes and frames, which the sprite has taken
        // over.
        r->m_handedOver = 1;
        r->m_state = 11;
        return;
    case 8:
        PostSpriteEvent(r, -2);
        r->m_state = 11;
        return;
    case 9:
    case 10:
        r->m_state = 11;
        return;
    case 12:
    case 13:
    case 14:
    case 15: {
        if (r->m_pLoadError != nullptr) dbg_csol->Output("Error: %s\n", r->m_pLoadError);
        // The pointer is cleared as it is passed on, so the request's destructor does not destroy
        // the skeleton again.
        if (r->m_pSkeleton != nullptr && g_SpriteLoadServices.destroySkeleton != nullptr)
            g_SpriteLoadServices.destroySkeleton(std::exchange(r->m_pSkeleton, nullptr));
        static const int kStatus[] = {-3, -4, -5, -6};
        // The table starts at state 12, so state 13 picks entry 1, which is -4.
        PostSpriteEvent(r, kStatus[r->m_state.load() - 12]);
        // One more pass takes 10 to 11, where the queue deletes the request.
        r->m_state = 10;
        return;
    }
    default:  // 1, 3, 5 wait for the loader; 11 is final
        return;
    }
}

// Reads the files of the requests waiting in state 1 together, on helper jobs and this thread, so
// that the step after it only picks up the blocks instead of reading one file after another.
void TextureLoadManager::ReadFilesAhead() {
    std::vector<STextureLoadRequest*> readers;
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext) {
        // State 1's conditions before its read.
        const RTexture* entry = r->m_pEntry;
        // A request whose file was already chosen is left out: its read has been done or is left
        // to state 1.
        if (r->m_state.load() != 1 || r->m_aborted || entry == nullptr || HasOwnTexture(entry) || r->m_fileChosen)
            continue;
        r->m_fileChosen = ChooseFile(r) ? 2 : 1;
        if (r->m_fileChosen == 2 && r->m_pFileName != nullptr) readers.push_back(r);
    }
    const int workers = g_pJobMan != nullptr ? g_pJobMan->GetNumWorkers() : 0;
    // A single file gains nothing from helpers. m_readAhead stays 0, so state 1 reads the file
    // itself under the name chosen here.
    if (readers.size() < 2 || workers == 0) return;  // read in the step, as ever
    auto* batch = new SReadBatch;
    for (STextureLoadRequest* r : readers) batch->files.push_back({r->m_pFileName});
    // This thread reads too, so one helper fewer than files is enough: 5 files and 8 workers give
    // 4 helpers, and 5 files and 2 workers give 2.
    const int helpers = std::min(int(readers.size()) - 1, workers);
    for (int h = 0; h < helpers; ++h) {
        // The hold is taken before the job is queued, since the job may run and release at once.
        // If queuing fails, it is given back.
        batch->holders.fetch_add(1);
        if (g_pJobMan->AddNewJob(ReadBatchJob, DropReadBatchJob, reinterpret_cast<int64_t>(batch)) < 0)
            batch->Release();
    }
    batch->Work();
    while (batch->done.load(std::memory_order_acquire) < batch->files.size()) std::this_thread::yield();
    for (size_t i = 0; i < readers.size(); ++i) {
        STextureLoadRequest* r = readers[i];
        r->m_pReadData = batch->files[i].data;
        r->m_readSize = batch->files[i].size;
        r->m_readFromBundle = batch->files[i].fromBundle ? 1 : 0;
        // Set even when the read gave nothing, so state 1 treats the file as missing instead of
        // reading it again.
        r->m_readAhead = 1;
    }
    // Gives up this thread's hold. Helpers that have not run yet keep the batch alive, but the
    // blocks now belong to the requests.
    batch->Release();
}

void TextureLoadManager::ProcessTextureLoadRequests() {
    LockHelper lock(this);
    // Runs with the manager's lock held, so the read jobs must not take that lock, or the wait for
    // them would not end.
    ReadFilesAhead();
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr;) {
        // Saved before the step, because the request may be deleted below.
        STextureLoadRequest* next = r->m_pNext;
        ProcessTextureLoadRequest(r, true);
        if (r->m_state.load() == 10) {
            m_TextureRequests.Unlink(r);
            delete r;
        }
        r = next;
    }
}

void TextureLoadManager::ProcessSpriteLoadRequests() {
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_SpriteRequests.m_pFirst; r != nullptr;) {
        SSpriteLoadRequest* next = r->m_pNext;
        ProcessSpriteLoadRequest(r, true);
        // The final state of a sprite request is 11; 10 is a step on the way there after a
        // failure.
        if (r->m_state.load() == 11) {
            m_SpriteRequests.Unlink(r);
            delete r;
        }
        r = next;
    }
}

void TextureLoadManager::ProcessTextureGroupLoadRequests() {
    LockHelper lock(this);
    for (STextureGroupLoadRequest* r = m_GroupRequests.m_pFirst; r != nullptr;) {
        STextureGroupLoadRequest* next = r->m_pNext;
        ProcessTextureGroupLoadRequest(r, true);
        // Group requests end in state 4, whatever the outcome was.
        if (r->m_state == 4) {
            m_GroupRequests.Unlink(r);
            delete r;
        }
        r = next;
    }
}

// ---- lookups ----------------------------------------------------------------------

STextureLoadRequest* TextureLoadManager::GetTextureLoadRequest(int id) {
    // Callers often hold the lock already, so the mutex must let the same thread take it again. It
    // is released on return, so a caller that another thread could race must hold it for as long
    // as it uses the pointer.
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

STextureGroupLoadRequest* TextureLoadManager::GetTextureGroupLoadRequest(int id) {
    LockHelper lock(this);
    for (STextureGroupLoadRequest* r = m_GroupRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

SSpriteLoadRequest* TextureLoadManager::GetSpriteLoadRequest(int id) {
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_SpriteRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

int TextureLoadManager::GetTextureLoadRequestInProgress(int textureIndex, bool prefetchOnly) {
    // Gives the id of the first listed match, aborted ones included, or -1. Synchronous requests
    // are not found, since they are not listed.
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_textureIndex == textureIndex && (!prefetchOnly || r->m_prefetch)) return r->m_id;
    return -1;
}

int TextureLoadManager::GetTextureGroupLoadRequestInProgress(int groupIndex, bool prefetchOnly) {
    LockHelper lock(this);
    for (STextureGroupLoadRequest* r = m_GroupRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_groupIndex == groupIndex && (!prefetchOnly || r->m_prefetch)) return r->m_id;
    return -1;
}

int TextureLoadManager::GetSpriteLoadRequestInProgress(int spriteIndex) {
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_SpriteRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_spriteIndex == spriteIndex) return r->m_id;
    return -1;
}

// ---- abort and cancel -------------------------------------------------------------

void TextureLoadManager::AbortTextureLoadRequest(STextureLoadRequest* request, bool withGroup) {
    LockHelper lock(this);
    request->m_aborted = 1;
    // Ends the waiting requests of the texture's group as well. Passing false leaves the group's
    // other textures loading and keeps the two abort functions from calling each other in a
    // circle.
    if (withGroup && request->m_pEntry != nullptr && TextureGroupInfo_GetFromIndex(request->m_pEntry->groupIndex))
        AbortTextureGroupLoadRequests(request->m_pEntry->groupIndex, false);
}

void TextureLoadManager::AbortTextureLoadRequests(int textureIndex, bool withGroup) {
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_textureIndex == textureIndex) AbortTextureLoadRequest(r, withGroup);
}

// With `withTextures`, also flags the listed requests of the group's textures. The flag is set
// directly rather than through AbortTextureLoadRequest, as the group request is already being
// aborted.
void TextureLoadManager::AbortTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool withTextures) {
    LockHelper lock(this);
    request->m_aborted = 1;
    const STextureGroupInfo* group = TextureGroupInfo_GetFromIndex(request->m_groupIndex);
    if (!withTextures || group == nullptr) return;
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (TextureGroupInfo_TexturePosition(group, r->m_textureIndex) >= 0) r->m_aborted = 1;
}

void TextureLoadManager::AbortTextureGroupLoadRequests(int groupIndex, bool withTextures) {
    LockHelper lock(this);
    for (STextureGroupLoadRequest* r = m_GroupRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_groupIndex == groupIndex) AbortTextureGroupLoadRequest(r, withTextures);
}

// Covers texture and group requests; sprite requests have abort calls of their own.
void TextureLoadManager::AbortAllRequests() {
    LockHelper lock(this);
    for (STextureLoadRequest* r = m_TextureRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        AbortTextureLoadRequest(r, true);
    for (STextureGroupLoadRequest* r = m_GroupRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        AbortTextureGroupLoadRequest(r, true);
}

// Takes effect when the request next reaches state 2, 4 or 6; it then ends without an event. Abort
// is tested before cancel, so it wins when both are set.
void TextureLoadManager::AbortSpriteLoadRequest(SSpriteLoadRequest* request) { request->m_aborted = 1; }

void TextureLoadManager::AbortSpriteLoadRequests(int spriteIndex) {
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_SpriteRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_spriteIndex == spriteIndex) r->m_aborted = 1;
}

// Unlike an abort, this still reports to the script, with status -2.
void TextureLoadManager::CancelSpriteLoadRequest(SSpriteLoadRequest* request) { request->m_cancelled = 1; }

void TextureLoadManager::CancelSpriteLoadRequests(int spriteIndex) {
    LockHelper lock(this);
    for (SSpriteLoadRequest* r = m_SpriteRequests.m_pFirst; r != nullptr; r = r->m_pNext)
        if (r->m_spriteIndex == spriteIndex) r->m_cancelled = 1;
}

// ---- completions ------------------------------------------------------------------

void TextureLoadRequestAsyncFunc(uint8_t* data, uint32_t length, int requestId) {
    TextureLoadManager* manager = g_pTexLoadMan;
    // The function owns `data` from the moment it is called, so each path that does not store the
    // block frees it.
    if (manager == nullptr) {
        KV_FREE(data);
        return;
    }
    TextureLoadManager::LockHelper lock(manager);
    STextureLoadRequest* r = manager->GetTextureLoadRequest(requestId);
    if (r == nullptr) {
        KV_FREE(data);
        return;
    }
    if (data != nullptr && length != 0) {
        r->m_pFileData = data;
        r->m_fileLength = length;
        // A prefetch request goes on to be decoded; any other is made into a texture from the file
        // bytes.
        r->m_state = r->m_prefetch == 1 ? 3 : 5;
    } else {
        KV_FREE(data);
        r->m_state = 12;
    }
}

void TextureDecompressAsyncFunc(uint8_t* pixels, int width, int height, int requestId) {
    TextureLoadManager* manager = g_pTexLoadMan;
    if (manager == nullptr) {
        KV_FREE(pixels);
        return;
    }
    TextureLoadManager::LockHelper lock(manager);
    STextureLoadRequest* r = manager->GetTextureLoadRequest(requestId);
    if (r == nullptr) {
        // The pixels belong to this function once passed in, and with the request gone nobody else
        // would free them.
        KV_FREE(pixels);
        return;
    }
    if (pixels != nullptr) {
        r->m_pPixels = pixels;
        r->m_pixelWidth = width;
        r->m_pixelHeight = height;
        r->m_state = 6;
    } else {
        // Null pixels mean the decode failed. The request ends through 13, and its file bytes go
        // with it when it is deleted.
        r->m_state = 13;
    }
}

void TextureLoadManager_Create() {
    if (g_pTexLoadMan != nullptr) return;
    g_pTexLoadMan = new TextureLoadManager();
    g_pTexLoadMan->Init();
}

void TextureLoadManager_Destroy() {
    if (g_pTexLoadMan == nullptr) return;
    // The destructor waits for running decoders, and their completions find the manager through
    // g_pTexLoadMan, so the pointer is cleared after the delete and not before.
    g_pTexLoadMan->Shutdown();
    delete g_pTexLoadMan;
    g_pTexLoadMan = nullptr;
}

// ---- skeletal requests: completions ---------------------------------------------------

int64_t SkeletonPageToken(int requestId, int page) { return (int64_t(requestId) << kPageBits) | int64_t(page); }

void SkeletonLoadTextureFileFunc(char* data, size_t size, void* token) {
    int id = 0, page = 0;
    SkeletonPageOf(int64_t(intptr_t(token)), &id, &page);
    TextureLoadManager* manager = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(manager);
    SSpriteLoadRequest* r = manager != nullptr ? manager->GetSpriteLoadRequest(id) : nullptr;
    if (r == nullptr || page >= r->m_numTextures) return;
    // Copies the bytes and leaves `data` to the caller. An empty read stores nothing, and the page
    // stays without data.
    if (uint8_t* copy = TextureLoad_CopyBlock(data, size)) {
        KV_FREE(r->m_ppPageData[page]);
        r->m_ppPageData[page] = copy;
        r->m_pPageLength[page] = uint32_t(size);
    }
    // Counted down even when nothing was stored; otherwise the check job would go on waiting for
    // this page.
    r->m_pending.fetch_sub(1);
}

void SkeletonTextureDecompressAsyncFunc(void* pixels, int width, int height, int64_t token) {
    int id = 0, page = 0;
    SkeletonPageOf(token, &id, &page);
    TextureLoadManager* manager = g_pTexLoadMan;
    TextureLoadManager::LockHelper lock(manager);
    SSpriteLoadRequest* r = manager != nullptr ? manager->GetSpriteLoadRequest(id) : nullptr;
    if (r == nullptr || page >= r->m_numTextures) {
        KV_FREE(pixels);
        return;
    }
    if (pixels != nullptr) {
        KV_FREE(r->m_ppPagePixels[page]);
        // Unlike the file completion, this keeps the block it was given; the request's destructor
        // frees it.
        r->m_ppPagePixels[page] = static_cast<uint8_t*>(pixels);
        r->m_pPageWidth[page] = width;
        r->m_pPageHeight[page] = height;
    }
    r->m_pending.fetch_sub(1);
}

int SpriteLoadRequest_AddPage(SSpriteLoadRequest* r, const char* path, void* page) {
    const int index = r->m_numTextures;
    // Keeps page numbers within the token's 20 bits: the highest index given out is 1048574, and
    // the call after that returns -1.
    if (index >= (1 << kPageBits) - 1) return -1;
    const size_t n = size_t(index) + 1;
    // Lengthens one list by a slot and clears it, since reallocating need not do so. The
    // completions and the destructor pass these slots to KV_FREE, so they must not hold leftovers.
    auto grow = [n](auto*& list) {
        using T = std::remove_reference_t<decltype(*list)>;
        list = static_cast<T*>(KV_REALLOC(list, n * sizeof(T)));
        list[n - 1] = T{};
    };
    grow(r->m_ppTexturePaths);
    grow(r->m_ppPages);
    grow(r->m_ppPageData);
    grow(r->m_pPageLength);
    grow(r->m_ppPagePixels);
    grow(r->m_pPageWidth);
    grow(r->m_pPageHeight);
    // The path is copied, while `page` is stored as given and must stay valid for as long as the
    // request uses it.
    r->m_ppTexturePaths[index] = CopyText(path);
    r->m_ppPages[index] = page;
    // Raised last, when all seven lists have the new slot, because the loops over pages trust this
    // count for each of them.
    r->m_numTextures = int(n);
    return index;
}
