// Asynchronous request records, their list and lock, completed-event
// records and the delivery step (rules R1-R6 in async_request.h).
#include "runtime/async/async_request.h"

#include <cstring>

#include "runtime/async/async_map.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int32_t g_HTTP_ID = 0;
void (*g_pAsyncEventHook)(int subtype, int map) = nullptr;
KV_SEAM_POINTER(g_pAsyncEventHook);
void (*g_pAsyncPumpHook)() = nullptr;
KV_SEAM_POINTER(g_pAsyncPumpHook);

Mutex* HTTP_GetMutex() {
    // Function-local static: made once even when two threads ask first.
    static Mutex* g_pHTTPMutex = new Mutex("HttpMutex");
    return g_pHTTPMutex;
}

namespace {

// The head's stores are atomic for HTTP_AnyRecordListed; they are made
// under the lock like every other change of the list.
void SetHead(HTTP_REQ_CONTEXT* record) { __atomic_store_n(&g_pHttpHead, record, __ATOMIC_RELEASE); }

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(KV_ALLOC_NOCLEAR(n));
    memcpy(copy, text, n);
    return copy;
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int capacity, PFUNC_async process, PFUNC_cleanup cleanup,
                                   void* user, bool append) {
    HTTP_AutoMutex lock;
    m_pUser = user;
    m_pProcess = process;
    m_pCleanup = cleanup;
    m_pURL = CopyText(url);
    if (capacity > 0) {
        m_pData = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(capacity)));
        memset(m_pData, 0xFF, size_t(capacity));
        m_capacity = capacity;
    }
    if (append && g_pHttpHead != nullptr) {
        HTTP_REQ_CONTEXT* tail = g_pHttpHead;
        while (tail->m_pNext != nullptr) tail = tail->m_pNext;
        tail->m_pNext = this;
    } else {
        m_pNext = g_pHttpHead;
        SetHead(this);
    }
    m_id = g_HTTP_ID++;
    m_responseHeaders = AsyncMap_Create();
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    HTTP_AutoMutex lock;
    KV_FREE(m_pData);
    m_pData = nullptr;
    KV_FREE(m_pURL);
    m_pURL = nullptr;
    if (m_responseHeaders >= 0) AsyncMap_Destroy(m_responseHeaders, true);
    m_responseHeaders = -1;
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(const char* text) {
    if (text == nullptr) return;
    if (!AsyncMap_Exists(m_responseHeaders)) {
        dbg_csol->Output("Unable to find ResponseHeaders map\n");
        return;
    }
    const char* p = text;
    while (*p != '\0') {
        size_t n = strcspn(p, "\r\n");
        if (n > 0) {
            std::string token(p, n);
            size_t colon = token.find(": ");
            if (colon != std::string::npos) {
                std::string key = token.substr(0, colon);
                AsyncMap_AddString(m_responseHeaders, key.c_str(), token.c_str() + colon + 2);
            }
        }
        p += n;
        if (*p != '\0') ++p;
    }
}

void HTTP_REQ_CONTEXT::SetData(const void* data, int length) {
    if (data == nullptr || length < 0) return;
    if (m_capacity < length || m_pData == nullptr) {
        KV_FREE(m_pData);
        m_pData = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(length) + 1));
        m_capacity = length;
    }
    if (length > 0) memcpy(m_pData, data, size_t(length));
    m_length = length;
    m_dataTerminated = false;
}

void HTTP_REQ_CONTEXT::TakeData(unsigned char* data, int length) {
    KV_FREE(m_pData);
    m_pData = data;
    m_capacity = m_length = data != nullptr ? length : 0;
    m_dataTerminated = data != nullptr;
}

void HTTP_REQ_CONTEXT::SetURL(const char* url) {
    char* copy = CopyText(url);
    KV_FREE(m_pURL);
    m_pURL = copy;
}

HTTP_REQ_CONTEXT* HTTP_FindRecord(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

// ---- completed-event records ----------------------------------------------------

int PB_DSMap(HTTP_REQ_CONTEXT*, void* payload, int* mapIndex) {
    auto* p = static_cast<SAsyncEventPayload*>(payload);
    *mapIndex = p->map;
    return p->subtype;
}

void PB_DSMapCleanup(HTTP_REQ_CONTEXT* record) {
    auto* p = static_cast<SAsyncEventPayload*>(record->m_pUser);
    if (p == nullptr) return;
    if (p->buffer != -1) FreeIBuffer(p->buffer);
    delete p;
    record->m_pUser = nullptr;
}

int CreateAsynEventWithDSMapAndBuffer(int map, int buffer, int subtype) {
    auto* payload = new SAsyncEventPayload{map, subtype, buffer};
    HTTP_AutoMutex lock;
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, PB_DSMap, PB_DSMapCleanup, payload, true);
    record->m_state = HTTP_STATE_COMPLETE;
    return record->m_id;
}

int CreateAsynEventWithDSMap(int map, int subtype) { return CreateAsynEventWithDSMapAndBuffer(map, -1, subtype); }

// ---- delivery -----------------------------------------------------------------

namespace {

void RaiseEvent(int subtype) {
    if (subtype >= ASYNC_EVENT_FIRST && g_pAsyncEventHook != nullptr) g_pAsyncEventHook(subtype, g_HTTP_AsyncLoad);
}

void Unlink(HTTP_REQ_CONTEXT* record) {
    HTTP_REQ_CONTEXT** link = &g_pHttpHead;
    while (*link != nullptr && *link != record) link = &(*link)->m_pNext;
    if (*link == record) {
        if (link == &g_pHttpHead)
            SetHead(record->m_pNext);
        else
            *link = record->m_pNext;
    }
    record->m_pNext = nullptr;
}

void DeliverComplete(HTTP_REQ_CONTEXT* record) {
    Unlink(record);
    g_HTTP_AsyncLoad = -1;
    // The record is off the list: it is cleaned up and freed, and the event's
    // map destroyed, also when its callback or its event raises an error.
    struct Finish {
        HTTP_REQ_CONTEXT* record;
        ~Finish() {
            if (g_HTTP_AsyncLoad >= 0) AsyncMap_Destroy(g_HTTP_AsyncLoad, false);
            g_HTTP_AsyncLoad = -1;
            if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
            delete record;
        }
    } finish{record};
    if (record->m_pProcess != nullptr) {
        int map = -1;
        int subtype = record->m_pProcess(record, record->m_pUser, &map);
        g_HTTP_AsyncLoad = map;
        RaiseEvent(subtype);
    }
}

void DeliverProgress(HTTP_REQ_CONTEXT* record) {
    g_HTTP_AsyncLoad = -1;
    const int subtype = HttpCreateUpdateMap(record, record->m_pUser, &g_HTTP_AsyncLoad);
    RaiseEvent(subtype);
    if (g_HTTP_AsyncLoad >= 0) AsyncMap_Destroy(g_HTTP_AsyncLoad, false);
    g_HTTP_AsyncLoad = -1;
}

}  // namespace

int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* record, void*, int* mapIndex) {
    const int map = AsyncMap_Create();
    AsyncMap_AddReal(map, "id", record->m_id);
    AsyncMap_AddReal(map, "status", 1);
    AsyncMap_AddString(map, "url", record->m_pURL != nullptr ? record->m_pURL : "");
    AsyncMap_AddReal(map, "contentLength", record->m_contentLength);
    AsyncMap_AddReal(map, "sizeDownloaded", record->m_length);
    *mapIndex = map;
    return ASYNC_EVENT_HTTP;
}

void ProcessAsyncRequests() {
    if (g_pAsyncPumpHook != nullptr) g_pAsyncPumpHook();
    if (!HTTP_AnyRecordListed()) return;

    HTTP_AutoMutex lock;
    // After each delivered record the walk restarts at the head (an event may
    // add records anywhere); the pass mark keeps every other record to one
    // update and one progress event per pass.
    static uint32_t pass = 0;
    if (++pass == 0) pass = 1;
    HTTP_REQ_CONTEXT* record = g_pHttpHead;
    while (record != nullptr) {
        if (record->m_active != 1 || record->m_visitPass == pass) {
            record = record->m_pNext;
            continue;
        }
        record->m_visitPass = pass;
        if (record->m_pUpdate != nullptr) record->m_pUpdate(record);
        if (record->m_state == HTTP_STATE_COMPLETE) {
            DeliverComplete(record);
            record = g_pHttpHead;
            continue;
        }
        if (record->m_state == HTTP_STATE_RECEIVING && record->m_pProcess != nullptr) DeliverProgress(record);
        record = record->m_pNext;
    }
}

void FINALIZE_AsyncRequests() {
    HTTP_AutoMutex lock;
    // Nothing still listed reaches a follow-on game (its maps, buffers and
    // objects go with this game). The records go with it too: none is held
    // elsewhere (the HTTP client finds its records by id, the jobs report
    // through records of their own), so each is cleaned up and freed here.
    while (HTTP_REQ_CONTEXT* record = g_pHttpHead) {
        SetHead(record->m_pNext);
        record->m_pNext = nullptr;
        if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
        delete record;
    }
}

bool HTTP_AnyRecordListed() { return __atomic_load_n(&g_pHttpHead, __ATOMIC_ACQUIRE) != nullptr; }
