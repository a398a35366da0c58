#pragma once
// Asynchronous request records: everything that finishes later than the
// script call that started it (HTTP requests, buffer and zip saves and loads,
// dialogs, network messages, audio and gamepad notices) is one record on one
// global list. Producers make records on any thread; once per frame the main
// thread delivers the finished ones as asynchronous "other" events with their
// result map visible to scripts as `async_load`.
//
// Rules (other files refer to these by number):
//  R1. "HttpMutex" (HTTP_AutoMutex) guards the list, the id counter and the
//      construction and destruction of records. It is recursive; a script
//      running inside an asynchronous event may start new requests.
//  R2. Lock order: "HttpMutex" first, then the data-structure lock; never the
//      other way round.
//  R3. Ids come from g_HTTP_ID (first record 0), one per record of any kind,
//      never reused. A producer that hands the id to a script reads it from
//      the record (or g_HTTP_ID just before making it, under the lock).
//  R4. A record moves through states 1 (started), 3 (data arriving, GET
//      progress) and 7 (complete). Only the delivery step unlinks and
//      destroys records; a record in state 7 is delivered at the next visit.
//  R5. Result maps are ds_map indices (async_map.h). The delivery step
//      destroys the map named by `async_load` after the event, so process
//      callbacks hand the map over and keep no reference to it.
//  R6. Process and clean-up callbacks, update callbacks and the event itself
//      run on the main thread while "HttpMutex" is held.
#include <cstdint>

#include "runtime/core/threads.h"

// Event subtypes of the asynchronous "other" event raised through the list.
enum : int32_t {
    ASYNC_EVENT_IMAGE_LOADED = 60,
    ASYNC_EVENT_HTTP = 62,
    ASYNC_EVENT_DIALOG = 63,
    ASYNC_EVENT_CLOUD = 67,
    ASYNC_EVENT_NETWORKING = 68,
    ASYNC_EVENT_SOCIAL = 70,
    ASYNC_EVENT_SAVE_LOAD = 72,
    ASYNC_EVENT_AUDIO_RECORDING = 73,
    ASYNC_EVENT_AUDIO_PLAYBACK = 74,
    ASYNC_EVENT_SYSTEM = 75,
    ASYNC_EVENT_AUDIO_PLAYBACK_ENDED = 80,
};
// Subtypes below this raise no event (the map is still destroyed).
inline constexpr int32_t ASYNC_EVENT_FIRST = 60;

enum : int32_t {
    HTTP_STATE_STARTED = 1,
    HTTP_STATE_RECEIVING = 3,
    HTTP_STATE_COMPLETE = 7,
};

class HTTP_REQ_CONTEXT;

// Builds the result map (stores its index in *mapIndex, or leaves -1) and
// returns the event subtype.
using PFUNC_async = int (*)(HTTP_REQ_CONTEXT* record, void* user, int* mapIndex);
// Releases the producer's payload; may be null.
using PFUNC_cleanup = void (*)(HTTP_REQ_CONTEXT* record);
// Called on every visit while the record is active; may be null.
using PFUNC_process = void (*)(HTTP_REQ_CONTEXT* record);

class HTTP_REQ_CONTEXT {
public:
    // Under "HttpMutex" (R1): copies the URL (null allowed), allocates a data
    // block of `capacity` bytes filled with 0xFF (none when capacity <= 0),
    // links the record at the front of the list (at the end when `append`
    // and the list is not empty), takes the next id (R3) and creates the
    // empty response-header map.
    HTTP_REQ_CONTEXT(const char* url, int capacity, PFUNC_async process, PFUNC_cleanup cleanup, void* user,
                     bool append = false);
    // Under "HttpMutex": frees the data block and the URL and destroys the
    // response-header map. Unlinking is the delivery step's job.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Fills the response-header map from raw header text: tokens split at
    // every CR and LF; a token with ": " adds name -> value (both strings);
    // a repeated name keeps its first value; other tokens are skipped. Null
    // text does nothing; a missing map prints "Unable to find ResponseHeaders
    // map\n" on the debug console.
    void SetResponseHeaders(const char* text);

    // Replaces the data block's contents with `length` bytes, enlarging the
    // block when it is too small; capacity and length both become `length`
    // when enlarged, else length becomes `length`. Null data leaves the block.
    void SetData(const void* data, int length);
    // Takes the memory-manager block `data` (length bytes, then a 0 byte) as
    // the data block in place of the old one: no copy.
    void TakeData(unsigned char* data, int length);
    // Replaces the URL with a copy (null clears it).
    void SetURL(const char* url);

    // ---- fields, in the order of the original record ----
    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    unsigned char* m_pData = nullptr;  // owned (memory manager)
    void* m_pUser = nullptr;           // producer's payload, released by m_pCleanup
    char* m_pURL = nullptr;            // owned
    PFUNC_async m_pProcess = nullptr;
    PFUNC_cleanup m_pCleanup = nullptr;
    PFUNC_process m_pUpdate = nullptr;
    uint8_t m_active = 1;
    int32_t m_state = HTTP_STATE_STARTED;
    int32_t m_id = 0;
    uint8_t m_success = 0;
    int32_t m_status = 200;          // HTTP status code
    int32_t m_responseHeaders = -1;  // ds_map index, -1 once released
    int32_t m_capacity = 0;          // bytes of m_pData
    int32_t m_length = 0;            // bytes received so far
    int32_t m_contentLength = -1;    // announced total, -1 when not announced
    uint32_t m_visitPass = 0;        // last delivery pass that visited the record
    bool m_dataTerminated = false;   // a 0 byte follows the m_length bytes of m_pData
    int64_t m_maxAnswerBytes = -1;   // an HTTP request's answer limit (http_request.h H4), -1 none
};

// ---- the list and its lock -------------------------------------------------------

extern HTTP_REQ_CONTEXT* g_pHttpHead;
// Whether any record is listed, read without the lock. The head is stored
// atomically wherever it changes under the lock, so the main thread may ask.
bool HTTP_AnyRecordListed();
// Next id (R3); read and written under "HttpMutex".
extern int32_t g_HTTP_ID;
// The list lock, made on first use by whoever needs it first.
Mutex* HTTP_GetMutex();

// Scoped hold of "HttpMutex" (R1).
class HTTP_AutoMutex {
public:
    HTTP_AutoMutex() : m_pMutex(HTTP_GetMutex()) { m_pMutex->Lock(); }
    ~HTTP_AutoMutex() { m_pMutex->Unlock(); }
    HTTP_AutoMutex(const HTTP_AutoMutex&) = delete;
    HTTP_AutoMutex& operator=(const HTTP_AutoMutex&) = delete;

private:
    Mutex* m_pMutex;
};

// The first record with that id, or null. Caller holds "HttpMutex".
HTTP_REQ_CONTEXT* HTTP_FindRecord(int32_t id);

// ---- completed-event records (any thread) -------------------------------------------

// Queues a record, already complete, that raises the event `subtype` with the
// map as `async_load` at the next delivery (after records queued before it).
// The map then belongs to the delivery step (R5). Returns the record's id.
int CreateAsynEventWithDSMap(int map, int subtype);
// The same; the buffer is freed (FreeIBuffer) after the event.
int CreateAsynEventWithDSMapAndBuffer(int map, int buffer, int subtype);

// Payload of a completed-event record.
struct SAsyncEventPayload {
    int32_t map;
    int32_t subtype;
    int32_t buffer;  // -1 when none
};
int PB_DSMap(HTTP_REQ_CONTEXT* record, void* payload, int* mapIndex);
void PB_DSMapCleanup(HTTP_REQ_CONTEXT* record);

// ---- delivery (main thread) ----------------------------------------------------------

// The map scripts read as `async_load`; -1 outside the delivery of a record.
// Defined beside the data-structure tables, which clear it when they go.
extern int32_t g_HTTP_AsyncLoad;

// Raises the asynchronous "other" event `subtype` on every instance that
// handles it, while g_HTTP_AsyncLoad holds the result map. Installed by the
// frame loop; while null, delivery raises nothing (maps are still destroyed).
extern void (*g_pAsyncEventHook)(int subtype, int map);

// Main-thread work that must run before the list is walked (the platform
// HTTP client hands over its finished transfers here). May be null.
extern void (*g_pAsyncPumpHook)();

// One delivery pass, once per frame on the main thread: runs the pump hook,
// then under "HttpMutex" walks the list from the head; for each active
// record not yet visited in this pass calls its update callback; a record in state 7 is unlinked, its
// process callback builds the map, the event is raised (subtype >= 60), the
// map is destroyed, the clean-up runs, the record is deleted and the walk
// restarts at the head; a record in state 3 with a process callback raises a
// progress event (HttpCreateUpdateMap's map) in every pass and stays.
// With the list empty after the hook the pass takes no lock (a record linked
// meanwhile on another thread is found by the next pass, as one linked just
// after the walk would be).
void ProcessAsyncRequests();

// The progress map of a record that is receiving ("id", "status" 1, "url",
// "contentLength", "sizeDownloaded"), made into *mapIndex; returns the HTTP
// subtype (62). Fits as a process callback.
int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* record, void* user, int* mapIndex);

// Shutdown of the file area (after its handles): empties the list, each
// record cleaned up and freed without raising its event.
void FINALIZE_AsyncRequests();
