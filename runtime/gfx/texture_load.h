#pragma once
// The texture load manager: brings texture pages, texture groups and
// script-added sprites in after start-up. Each request is a small state
// machine stepped on the main thread (one transition a frame when queued);
// file reads and image decodes complete from the file layer or job workers
// through the completion functions, which only store data and a state.
//
//  L1. The three queues, request states and worker-written fields are guarded
//      by the recursive "TextureLoadMutex"; every table, back-end and
//      script-visible change happens inside a step, on the main thread.
//  L2. A request queued by an asynchronous step is deleted by the queue pass
//      that finds it final (texture 10, group 4, sprite 11); one run
//      synchronously is deleted by whoever made it.
//  L3. Ids of each kind count from 0 and go back to 0 after INT_MAX.
//  L4. Without a manager (g_pTexLoadMan null) nothing loads: a lookup of an
//      absent page stays absent.
#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/core/hash.h"
#include "runtime/core/threads.h"

struct RTexture;
struct VXTPageEntry;
class CSkeletonSprite;

// A queue linked through the records' own m_pNext / m_pPrev.
template <class T>
struct LinkedList {
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    int m_Count = 0;
    eDeleteType m_DeleteType = eDeleteType_Delete;

    void Append(T* record) {
        record->m_pNext = nullptr;
        record->m_pPrev = m_pLast;
        if (m_pLast != nullptr)
            m_pLast->m_pNext = record;
        else
            m_pFirst = record;
        m_pLast = record;
        ++m_Count;
    }
    void Unlink(T* record) {
        if (record->m_pPrev != nullptr)
            record->m_pPrev->m_pNext = record->m_pNext;
        else
            m_pFirst = record->m_pNext;
        if (record->m_pNext != nullptr)
            record->m_pNext->m_pPrev = record->m_pPrev;
        else
            m_pLast = record->m_pPrev;
        record->m_pNext = record->m_pPrev = nullptr;
        --m_Count;
    }
    // Records are made with new, so every kind but 0 deletes them.
    void Clear() {
        for (T* r = m_pFirst; r != nullptr;) {
            T* next = r->m_pNext;
            if (m_DeleteType != eDeleteType_None) delete r;
            r = next;
        }
        m_pFirst = m_pLast = nullptr;
        m_Count = 0;
    }
};

int GetNextTextureLoadRequestID();
int GetNextTextureGroupLoadRequestID();
int GetNextSpriteLoadRequestID();
// Tests: every id counter set to `next`.
void SetNextLoadRequestIDs(int next);

// Image kinds of a texture request's decoder field.
enum { eDecoder_None = -1, eDecoder_PNG = 1, eDecoder_QOI = 2, eDecoder_GIF = 3, eDecoder_JPEG = 4, eDecoder_ASTC = 5 };

struct STextureLoadRequest {
    int m_id;
    int m_textureIndex;
    uint8_t m_prefetch;
    char* m_pFileName = nullptr;                 // owned (KV_FREE)
    std::atomic<uint8_t*> m_pFileData{nullptr};  // owned (KV_FREE)
    std::atomic<uint32_t> m_fileLength{0};
    std::atomic<uint8_t*> m_pPixels{nullptr};  // decoded RGBA (KV_FREE)
    int m_pixelWidth = 0, m_pixelHeight = 0;
    // The texture's own copy of the file bytes, made by the decoding worker
    // so that the main thread only moves it in (empty until then).
    std::vector<uint8_t> m_sourceCopy;
    int m_decoder = eDecoder_None;
    // The decoding worker also uploads the pixels (upload_contexts.h) when
    // set; the GL texture it made (owned until the main thread takes it; 0
    // none).
    uint8_t m_workerUpload = 0;
    std::atomic<uint32_t> m_uploaded{0};
    // State 1's file, chosen (1: bytes taken from a buffer, 2: named) and
    // read by the queue pass ahead of the step (owned, KV_FREE).
    uint8_t m_fileChosen = 0;
    uint8_t m_readAhead = 0, m_readFromBundle = 0;
    char* m_pReadData = nullptr;
    size_t m_readSize = 0;
    std::atomic<int> m_state{0};
    uint8_t m_aborted = 0;
    RTexture* m_pEntry = nullptr;
    STextureLoadRequest* m_pNext = nullptr;
    STextureLoadRequest* m_pPrev = nullptr;

    STextureLoadRequest(int textureIndex, bool prefetch);
    // Releases the name and whatever data the request still holds.
    ~STextureLoadRequest();
    void ReleaseFileData();
    // Deletes the GL texture a worker made and nobody took (main thread).
    void ReleaseUploaded();
};

struct STextureGroupLoadRequest {
    int m_id;
    int m_groupIndex;
    uint8_t m_prefetch;
    int m_state = 0;
    uint8_t m_aborted = 0;
    STextureGroupLoadRequest* m_pNext = nullptr;
    STextureGroupLoadRequest* m_pPrev = nullptr;

    STextureGroupLoadRequest(int groupIndex, bool prefetch);
};

// A sprite loaded by script. The image fields, frames and bounds are filled
// by the sprite loader; the skeletal fields by the skeletal loader.
struct SSpriteLoadRequest {
    int m_id;
    int m_spriteIndex;
    int m_numFrames;
    int m_xOrigin, m_yOrigin;
    uint8_t m_prefetch;
    char* m_pFileName = nullptr;                 // owned (KV_FREE)
    std::atomic<uint8_t*> m_pFileData{nullptr};  // owned (KV_FREE) until handed over
    std::atomic<uint32_t> m_fileLength{0};
    uint8_t* m_pDecoded = nullptr;  // decoded image (KV_FREE), released with the request
    int m_decodedWidth = 0, m_decodedHeight = 0;
    int m_httpStatus = 200;
    // One trimmed page entry per frame (each KV_FREE, array KV_FREE; the
    // sprite takes them when handed over) and their union box in frame
    // coordinates: left, right, top, bottom (inclusive).
    VXTPageEntry** m_ppFrames = nullptr;
    float m_bbox[4] = {};
    // Skeletal sprites from a file pair (.atlas and .json beside each other).
    // The skeleton is owned by the request until the sprite takes it at
    // set-up; the texts are KV_ALLOC blocks, taken by exchange. The page
    // lists grow as the atlas is parsed, one entry a page: its path, the
    // atlas page (an spAtlasPage), its file bytes and decoded pixels.
    // m_pending counts the reads and decodes still out. While a skeletal
    // request waits in state 1, 3 or 5 only its loader's jobs touch it.
    CSkeletonSprite* m_pSkeleton = nullptr;
    char* m_pDirectory = nullptr;
    std::atomic<char*> m_pAtlasText{nullptr};
    std::atomic<uint32_t> m_atlasLength{0};
    std::atomic<char*> m_pJsonText{nullptr};
    std::atomic<uint32_t> m_jsonLength{0};
    char* m_pLoadError = nullptr;  // the reader's error, shown by the main thread
    char** m_ppTexturePaths = nullptr;
    void** m_ppPages = nullptr;
    int m_numTextures = 0;
    uint8_t** m_ppPageData = nullptr;
    uint32_t* m_pPageLength = nullptr;
    uint8_t** m_ppPagePixels = nullptr;
    int* m_pPageWidth = nullptr;
    int* m_pPageHeight = nullptr;
    std::atomic<int> m_pending{0};
    std::atomic<int> m_state{0};
    uint8_t m_aborted = 0;
    uint8_t m_cancelled = 0;
    uint8_t m_handedOver = 0;
    SSpriteLoadRequest* m_pNext = nullptr;
    SSpriteLoadRequest* m_pPrev = nullptr;

    SSpriteLoadRequest(const char* fileName, int spriteIndex, int numFrames, int xOrigin, int yOrigin, bool prefetch);
    ~SSpriteLoadRequest();
};

// What the sprite side does for the manager (the draw layer fills these;
// unset, a sprite request finds no sprite and ends with status -3).
struct SSpriteLoadServices {
    bool (*spriteExists)(int sprite) = nullptr;
    // Builds the sprite's frames from the request's data; false on failure.
    bool (*setupFromRequest)(SSpriteLoadRequest* request) = nullptr;
    // The table index of a sprite's first frame, -1 none (the loading
    // placeholder).
    int (*firstFrameTexture)(int sprite) = nullptr;
    // Destroys a skeleton the request still owns.
    void (*destroySkeleton)(CSkeletonSprite* skeleton) = nullptr;
};
extern SSpriteLoadServices g_SpriteLoadServices;

// A skeletal request's page-file read (the reader keeps its bytes: they are
// copied) and page decode (the pixels are taken) finished, on any thread;
// `token` names the request and the page (SkeletonPageToken).
void SkeletonLoadTextureFileFunc(char* data, size_t size, void* token);
void SkeletonTextureDecompressAsyncFunc(void* pixels, int width, int height, int64_t token);
int64_t SkeletonPageToken(int requestId, int page);
// The page hook of an atlas parsed for the request: the page's path and the
// page join the request's lists; gives the page's index.
int SpriteLoadRequest_AddPage(SSpriteLoadRequest* request, const char* path, void* page);

class TextureLoadManager {
public:
    TextureLoadManager();
    ~TextureLoadManager();
    TextureLoadManager(const TextureLoadManager&) = delete;
    TextureLoadManager& operator=(const TextureLoadManager&) = delete;

    void Init();
    void Shutdown();
    // Once a frame, before the room is drawn. With the three queues empty it
    // reads only their heads: only the main thread links and unlinks
    // requests (L1), so no lock is needed to see that none is queued.
    void Process();

    // One step (asynchronous) or the whole run (synchronous). A new request
    // stepped asynchronously is queued by the call.
    void ProcessTextureLoadRequest(STextureLoadRequest* request, bool asynchronous);
    bool ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool asynchronous);
    void ProcessSpriteLoadRequest(SSpriteLoadRequest* request, bool asynchronous);
    void ProcessTextureLoadRequests();
    void ProcessSpriteLoadRequests();
    void ProcessTextureGroupLoadRequests();

    STextureLoadRequest* GetTextureLoadRequest(int id);
    STextureGroupLoadRequest* GetTextureGroupLoadRequest(int id);
    SSpriteLoadRequest* GetSpriteLoadRequest(int id);
    int GetTextureLoadRequestInProgress(int textureIndex, bool prefetchOnly);
    int GetTextureGroupLoadRequestInProgress(int groupIndex, bool prefetchOnly);
    int GetSpriteLoadRequestInProgress(int spriteIndex);

    void AbortTextureLoadRequest(STextureLoadRequest* request, bool withGroup);
    void AbortTextureLoadRequests(int textureIndex, bool withGroup);
    void AbortTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool withTextures);
    void AbortTextureGroupLoadRequests(int groupIndex, bool withTextures);
    void AbortAllRequests();
    void AbortSpriteLoadRequest(SSpriteLoadRequest* request);
    void AbortSpriteLoadRequests(int spriteIndex);
    void CancelSpriteLoadRequest(SSpriteLoadRequest* request);
    void CancelSpriteLoadRequests(int spriteIndex);

    // Texture groups (their table is texture_groups.h).
    bool LoadGroup(int index, bool prefetch, bool asynchronous);
    bool LoadGroup(const char* name, bool prefetch, bool asynchronous);
    bool UnloadGroup(int index);
    bool UnloadGroup(const char* name);

    class LockHelper {
    public:
        // No manager (L4): nothing to hold.
        explicit LockHelper(TextureLoadManager* manager) : m_pMutex(manager != nullptr ? manager->m_pMutex : nullptr) {
            if (m_pMutex != nullptr) m_pMutex->Lock();
        }
        ~LockHelper() {
            if (m_pMutex != nullptr) m_pMutex->Unlock();
        }
        LockHelper(const LockHelper&) = delete;
        LockHelper& operator=(const LockHelper&) = delete;

    private:
        Mutex* m_pMutex;
    };

    LinkedList<STextureLoadRequest> m_TextureRequests;
    LinkedList<SSpriteLoadRequest> m_SpriteRequests;
    LinkedList<STextureGroupLoadRequest> m_GroupRequests;
    uint8_t m_AutoLoad = 1;
    uint8_t m_DebugDisplay = 0;
    uint8_t m_AsyncLoad = 1;
    int m_LoadingSprite = -1;
    Mutex* m_pMutex = nullptr;
    uint8_t m_Initialised = 0;

private:
    // Builds the file name (or, for a script-added group's buffer, takes the
    // bytes) of state 1; false when the request already holds data.
    bool ChooseFile(STextureLoadRequest* request);
    // Chooses the files of the queued requests that read one in this pass
    // and reads them side by side (the main thread and idle workers).
    void ReadFilesAhead();
    void PostSpriteEvent(SSpriteLoadRequest* request, int status);
};

extern TextureLoadManager* g_pTexLoadMan;

// A copy of a block the file layer frees after its callback (KV_FREE it);
// null for no bytes or more than 4 GB.
uint8_t* TextureLoad_CopyBlock(const char* data, size_t size);

// Completions (any thread, or inside the call that started the work).
void TextureLoadRequestAsyncFunc(uint8_t* data, uint32_t length, int requestId);
void TextureDecompressAsyncFunc(uint8_t* pixels, int width, int height, int requestId);

// Start-up and shut-down of the one manager.
void TextureLoadManager_Create();
void TextureLoadManager_Destroy();
