/*
 * Connects the vxal library to the runner: it supplies the library's memory, file, log, mutex and
 * thread hooks, feeds it sound and group records from data images, and turns its queued results
 * into async events for scripts. Audio_Init installs the hooks and moves the state to 1, and most
 * entry points pass through Audio_Guard, which refuses them in any other state. Library results go
 * to CheckVXAL, which decides between silence, a warning and a script error. Audio_Tick runs the
 * library and then drains its queues, while group files travel through a list of requests until
 * the library takes over their memory.
 */
#include "runtime/audio/runner_audio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/vxal_capture.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/error.h"

bool g_fNoAudio = false;
// 0 before the first Audio_Init, 1 while the library runs and 2 after Audio_Quit. Audio_Init may
// lead from 2 back to 1.
int g_AudioState = 0;
// Chooses what Audio_Error does with its text: a script error when true, a warning when false.
// ReportOnly switches it off for the length of a scope.
bool g_AudioThrowOnError = true;

namespace {

constexpr char kUninitialised[] = "Warning: Prevented call into an uninitialised vxal from %s\n";

// ---- Hooks.

void* Audio_HookAlloc(size_t size) { return KV_ALLOC(size); }
// The hook receives the alignment first, while KV_ALLOC_ALIGNED is given the size first; both are
// plain sizes, so the compiler would not notice a swap.
void* Audio_HookAllocAligned(size_t alignment, size_t size) { return KV_ALLOC_ALIGNED(size, alignment); }
void Audio_HookFree(void* p) {
    if (p != nullptr) KV_FREE(p);
}

// The outcome is reported through one of the two callbacks, which runs before this returns; the
// file handle reaches the library only through onOpened.
int _fopen_vxal(const char* path, void* user, void (*onOpened)(void*, void*), void (*onFailed)(void*)) {
    FILE* file = std::fopen(path, "r");
    if (file != nullptr) {
        onOpened(file, user);
        return 0;
    }
    onFailed(user);
    return -1;
}
int _fclose_vxal(void* file) { return std::fclose(static_cast<FILE*>(file)); }
size_t _fread_vxal(void* buffer, size_t size, size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}
int _fseek_vxal(void* file, int64_t offset, int origin) {
    return fseeko(static_cast<FILE*>(file), off_t(offset), origin);
}
int64_t _ftell_vxal(void* file) { return int64_t(ftello(static_cast<FILE*>(file))); }

// Levels 2 and 3 become warnings and the other levels go to the console. The text is passed as an
// argument to "%s", so a percent sign in it is printed as it stands.
void Audio_HookLog(int level, const char* text) {
    if (level == 2 || level == 3)
        VXWarning("%s", text);
    else
        dbg_csol->Output("%s", text);
}

void* Audio_HookMutexCreate() { return new Mutex(""); }
void Audio_HookMutexDestroy(void* m) { delete static_cast<Mutex*>(m); }
void Audio_HookMutexLock(void* m) { static_cast<Mutex*>(m)->Lock(); }
void Audio_HookMutexUnlock(void* m) { static_cast<Mutex*>(m)->Unlock(); }

// Carries the library's entry and its argument through the single pointer a CThread start takes.
// It lives on the heap because Audio_HookThreadCreate may return before the new thread has read
// it.
struct StartRecord {
    void* (*entry)(void*);
    void* user;
};

void* Audio_HookThreadEntry(void* argument) {
    auto* record = static_cast<StartRecord*>(argument);
    void* (*entry)(void*) = record->entry;
    void* user = record->user;
    // A started thread owns its record. Both fields are copied out first, so the record can go
    // before the entry runs, which may be for the whole life of the thread.
    delete record;
    return entry(user);
}

void Audio_HookThreadCreate(void** out, void* (*entry)(void*), void* user) {
    auto* record = new StartRecord{entry, user};
    auto* thread = new CThread;
    thread->m_bPassSelf = false;
    thread->m_pTermMutex = new Mutex("TermMutex");
    *out = thread;
    // When the start fails no thread will free the record, so it is freed here. The CThread itself
    // stays in *out, which was set before the start, and is deleted by Audio_HookThreadJoin.
    if (!thread->Start(Audio_HookThreadEntry, record, "", 1)) delete record;
}

void Audio_HookThreadJoin(void* handle) {
    auto* thread = static_cast<CThread*>(handle);
    if (thread == nullptr) return;
    thread->WakeUp();
    thread->RequestQuit();
    // A thread that was never created has nothing to wait for. For one that was, the wait must
    // come before the deletes below, since the thread may still use its CThread and the mutex
    // until it exits.
    if (thread->m_createResult == 0) thread->WaitForExit();
    thread->CleanPlatformSpecificData();
    delete thread->m_pTermMutex;
    delete thread;
}

void Audio_HookSleep(unsigned milliseconds) { CThread::Sleep(int(milliseconds)); }
bool Audio_HookThreadStopRequested(void* handle) { return static_cast<CThread*>(handle)->QuitRequested(); }

// These tables are filled by position, so the order of the hooks has to follow the order of the
// fields in the library's structs.
const vxal_alloc_fns_t kAllocFns = {Audio_HookAlloc, Audio_HookAllocAligned, Audio_HookFree};
const vxal_fs_fns_t kFileFns = {_fopen_vxal, _fclose_vxal, _fread_vxal, _fseek_vxal, _ftell_vxal};
const vxal_log_fns_t kLogFns = {Audio_HookLog};
const vxal_mutex_fns_t kMutexFns = {Audio_HookMutexCreate, Audio_HookMutexDestroy, Audio_HookMutexLock,
                                    Audio_HookMutexUnlock};
const vxal_thrd_fns_t kThreadFns = {Audio_HookThreadCreate, Audio_HookThreadJoin, Audio_HookSleep,
                                    Audio_HookThreadStopRequested};

void PostMap(int map, int subtype) { CreateAsynEventWithDSMap(map, subtype); }

// ---- Chunk views.

// A u32 at `offset` of the image, or false when it does not fit.
bool U32At(const AudioImage& im, uint64_t offset, uint32_t& out) {
    // The sum is made in 64 bits so that a large offset can't wrap: 0xFFFFFFFE + 4 would be 2 in
    // 32 bits. In an image of 1000 bytes, offset 996 still fits and 997 does not.
    if (offset + 4 > im.size) return false;
    // Copied rather than read through a cast pointer, because an offset in the image need not be
    // aligned for a 32-bit read.
    std::memcpy(&out, im.base + offset, 4);
    return true;
}

// A zero-terminated text inside the image; null for offset 0 or one that
// runs past the end.
const char* TextAt(const AudioImage& im, uint32_t offset, bool& bad) {
    if (offset == 0) return nullptr;
    // The search for the terminator stops at the image's end, and the offset is tested first so
    // that the remaining length can't go below zero. `bad` is only ever set here, never cleared,
    // so one flag can gather the results of several calls.
    if (offset >= im.size || std::memchr(im.base + offset, 0, im.size - offset) == nullptr) {
        bad = true;
        return nullptr;
    }
    return reinterpret_cast<const char*>(im.base + offset);
}

// The count of a table chunk that fits its body (and the image).
bool TableCount(const AudioImage& im, uint32_t body, uint32_t bodySize, const char* tag, uint32_t& count) {
    // The body must hold the count word and 4 bytes per entry: a body of 20 bytes allows at most 4
    // entries. bodySize < 4 is tested before 4 is subtracted from it, and the product is made in
    // 64 bits so that a huge count can't wrap to a small one.
    if (!U32At(im, body, count) || bodySize < 4 || uint64_t(body) + bodySize > im.size ||
        uint64_t(count) * 4 > uint64_t(bodySize) - 4) {
        VXWarning("Error: %s chunk's table runs past its end\n", tag);
        return false;
    }
    return true;
}

// The block at `offset` with its length word inside the image, or null.
const uint8_t* BlockAt(const AudioImage& im, uint32_t offset) {
    uint32_t length = 0;
    if (offset == 0 || !U32At(im, offset, length) || uint64_t(offset) + 4 + length > im.size) return nullptr;
    // The result points at the length word, not at the bytes after it.
    return im.base + offset;
}

// While data (the data file's chunks, a group's file) is read, a bad record
// is a warning, never a script error: reading goes on with the next one.
class ReportOnly {
public:
    // Saves the earlier value instead of assuming true, so scopes can nest: Audio_LoadGroupFile
    // holds one while Audio_WADLoadAudioDataForGroup opens another, and the inner one's end leaves
    // errors switched off.
    ReportOnly() : m_saved(g_AudioThrowOnError) { g_AudioThrowOnError = false; }
    ~ReportOnly() { g_AudioThrowOnError = m_saved; }
    ReportOnly(const ReportOnly&) = delete;
    ReportOnly& operator=(const ReportOnly&) = delete;

private:
    bool m_saved;
};

// Head of a singly linked list of group files, newest first. A listed request owns its data block
// until Audio_ProcessGroupRequests hands the block to the library or frees it; Audio_Quit frees
// what is left.
AudioGroupReq* g_pAudioGroupReq = nullptr;

}  // namespace

// ---- Reporting.

void Audio_Error(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 1023 characters and its terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_AudioThrowOnError)
        VXErrorC(text);
    else
        VXWarning("Error: %s", text);
}

vxal_result_t CheckVXAL(vxal_result_t result) {
    // VXAL_EMPTY counts as a normal answer, so the loops that pop a queue can pass their last
    // result here without a report when the queue has simply run out.
    if (result == VXAL_SUCCESS || result == VXAL_EMPTY) return result;
    const char* message = VXAL_GetErrorMsg();
    switch (result) {
    // These four codes stay warnings whatever g_AudioThrowOnError says; the three below go through
    // Audio_Error and can become script errors.
    case VXAL_ERR_FAILED:
    case VXAL_ERR_UNINITIALISED:
    case VXAL_ERR_NULL_PARAM:
    case VXAL_ERR_INVALID_INSTANCE:
        VXWarning("Error: %s", message);
        break;
    case VXAL_ERR_INVALID_OPERATION:
    case VXAL_ERR_INVALID_INDEX:
    case VXAL_ERR_INVALID_VALUE:
        Audio_Error("%s", message);
        break;
    default:
        Audio_Error("Unknown vxal error - please report this as a bug!\n");
        break;
    }
    return result;
}

void Audio_ThrowOnError(bool on) { g_AudioThrowOnError = on; }

// Returns true only in state 1. With audio switched off the refusal is silent; before Audio_Init
// or after Audio_Quit it also warns with the caller's name.
bool Audio_Guard(const char* name) {
    if (g_fNoAudio) return false;
    if (g_AudioState != 1) {
        VXWarning(kUninitialised, name);
        return false;
    }
    return true;
}

const vxal_fs_fns_t* Audio_GetFilesystemFunctions() { return &kFileFns; }

// ---- Life.

void Audio_Init() {
    // A follow-on game (after the last one's quit) starts audio again.
    if (g_fNoAudio || g_AudioState == 1) return;
    // The hooks are installed before VXAL_Init so that the library's start already runs on the
    // runner's memory, files, log, mutexes and threads.
    CheckVXAL(VXAL_SetAllocatorFunctions(&kAllocFns));
    CheckVXAL(VXAL_SetFilesystemFunctions(Audio_GetFilesystemFunctions()));
    CheckVXAL(VXAL_SetLogFunctions(&kLogFns));
    CheckVXAL(VXAL_SetMutexFunctions(&kMutexFns));
    CheckVXAL(VXAL_SetThreadFunctions(&kThreadFns));
    CheckVXAL(VXAL_Init());
    Audio_NextLibraryLife();
    g_AudioState = 1;
    AudioBusStructManager::Init();
}

vxal_result_t Audio_Quit() {
    if (g_AudioState == 2 || g_fNoAudio) return g_AudioState;
    if (g_AudioState != 1) {
        VXWarning(kUninitialised, "Audio_Quit");
        return 0;
    }
    // Done while the library is still up, just as Audio_Tick does it ahead of VXAL_Tick.
    Audio_ReleaseEndedStructs();
    const vxal_result_t result = VXAL_Quit();
    // The group files go back to the memory manager once the loaders have
    // stopped: the groups the library ended handed theirs to the unload
    // queue, beside those unloaded before. None is left there for the next
    // run of the library to free again.
    for (void* block = nullptr; VXAL_GroupPopUnloadQueue(&block) == VXAL_SUCCESS; block = nullptr)
        if (block != nullptr) KV_FREE(block);
    // From here on Audio_Guard refuses calls, while a later Audio_Init is still let through.
    g_AudioState = 2;
    // Requests still listed were never handed to the library, so their blocks are not among those
    // popped above and are freed here.
    while (AudioGroupReq* r = g_pAudioGroupReq) {
        g_pAudioGroupReq = r->next;
        if (r->data != nullptr) KV_FREE(r->data);
        delete r;
    }
    if (result != VXAL_SUCCESS) {
        CheckVXAL(result);
        return 0;
    }
    return result;
}

void Audio_SubTick() {
    if (Audio_Guard("Audio_SubTick")) CheckVXAL(VXAL_SubTick());
}

namespace {

void GenerateEndOfPlaybackEvents() {
    if (!Audio_Guard("Audio_GenerateEndOfPlaybackEvents")) return;
    VXAL_EndOfPlaybackEvent event{};
    for (;;) {
        const vxal_result_t r = VXAL_PopEndOfPlaybackEvent(&event);
        if (r != VXAL_SUCCESS) {
            // Reached at the end of the queue too: VXAL_EMPTY passes quietly, and a real error is
            // reported and ends the loop as well.
            CheckVXAL(r);
            return;
        }
        const int map = AsyncMap_Create();
        AsyncMap_AddReal(map, "sound_id", double(event.voiceHandle));
        AsyncMap_AddReal(map, "asset_id", double(event.soundId));
        AsyncMap_AddReal(map, "was_stopped", event.wasStopped ? 1.0 : 0.0);
        PostMap(map, kAudioEventPlaybackEnded);
    }
}

void TickGroups() {
    if (!Audio_Guard("Audio_TickGroups")) return;
    // Runs before the load queue is read, so a group whose load has already completed by then is
    // announced in the same tick.
    Audio_ProcessGroupRequests();
    for (;;) {
        int group = -1;
        const vxal_result_t r = VXAL_GroupPopLoadQueue(&group);
        if (r != VXAL_SUCCESS) {
            CheckVXAL(r);
            break;
        }
        const int map = AsyncMap_Create();
        AsyncMap_AddString(map, "type", "audiogroup_load");
        AsyncMap_AddReal(map, "group_id", double(group));
        PostMap(map, kAudioEventGroupLoad);
    }
    for (;;) {
        void* data = nullptr;
        const vxal_result_t r = VXAL_GroupPopUnloadQueue(&data);
        if (r != VXAL_SUCCESS) {
            CheckVXAL(r);
            break;
        }
        // The block is the group file that VXAL_GroupLoad was given. The library held it from then
        // on, and its arrival in this queue is the sign that it may be freed.
        if (data != nullptr) KV_FREE(data);
    }
}

void TickInputs() {
    if (!Audio_Guard("Audio_TickInputs")) return;
    int slots = 0;
    if (CheckVXAL(VXAL_InputGetSlotCount(&slots)) != VXAL_SUCCESS || slots <= 0) return;
    // Only the active inputs: a handle is an input's own number.
    std::vector<int> handles(size_t(slots), -1);
    if (CheckVXAL(VXAL_InputGetActiveHandles(handles.data())) != VXAL_SUCCESS) return;
    for (int handle : handles) {
        // The list has room for each slot and starts out as -1, so entries the library did not
        // fill are passed over.
        if (handle < 0) continue;
        int size = 0;
        const vxal_result_t r = VXAL_InputGetDataSize(handle, &size);
        if (r != VXAL_SUCCESS) {
            CheckVXAL(r);
            continue;
        }
        if (size <= 0) continue;
        const int buffer = CreateBuffer(size, eBuffer_Format_Fast, 0);
        IBuffer* b = GetIBuffer(buffer);
        if (b == nullptr) return;
        const vxal_result_t got = VXAL_InputGetData(handle, b->m_pData, size);
        if (got != VXAL_SUCCESS) {
            CheckVXAL(got);
            dbg_csol->Output("Error: Failed to fetch data for audio input handle %d\n", handle);
            // No event will carry this buffer to a script, so it is given back here. After a
            // success it travels with the event instead.
            FreeIBuffer(buffer);
            return;
        }
        // The used size may not exceed what the buffer really holds, hence the smaller of the two.
        b->m_usedSize = std::min(uint32_t(size), b->m_size);
        const int map = AsyncMap_Create();
        AsyncMap_AddReal(map, "buffer_id", double(buffer));
        AsyncMap_AddReal(map, "channel_index", double(handle));
        AsyncMap_AddReal(map, "data_len", double(size));
        CreateAsynEventWithDSMapAndBuffer(map, buffer, kAudioEventRecording);
    }
}

}  // namespace

void Audio_GenerateQueueEvents() {
    if (!Audio_Guard("Audio_GenerateQueueEvents")) return;
    int count = 0;
    if (CheckVXAL(VXAL_QueueGetNumEvents(&count)) != VXAL_SUCCESS || count <= 0) return;
    // VXAL_QueueGetEvents gets no length, so the vector has to be sized from the count just asked
    // for.
    std::vector<VXAL_QueueEventData> events(static_cast<size_t>(count));
    if (CheckVXAL(VXAL_QueueGetEvents(events.data())) != VXAL_SUCCESS) return;
    for (const VXAL_QueueEventData& e : events) {
        // The library is done with the part of the buffer it was lent.
        if (IBuffer* b = GetIBuffer(e.bufferId)) {
            if (b->m_asyncUseCount < 1) dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
            --b->m_asyncUseCount;
        }
        const int map = AsyncMap_Create();
        AsyncMap_AddReal(map, "queue_id", double(e.queueId));
        AsyncMap_AddReal(map, "buffer_id", double(e.bufferId));
        AsyncMap_AddReal(map, "queue_shutdown", e.queueShutdown ? 1.0 : 0.0);
        PostMap(map, kAudioEventQueue);
    }
}

// The queues are drained after VXAL_Tick, so whatever is in them by then reaches scripts without
// waiting for another tick.
void Audio_Tick() {
    if (!Audio_Guard("Audio_Tick")) return;
    Audio_ReleaseEndedStructs();
    CheckVXAL(VXAL_Tick());
    GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    TickGroups();
    TickInputs();
}

void Audio_Suspend() {
    if (Audio_Guard("Audio_Suspend")) CheckVXAL(VXAL_Suspend());
}

void Audio_Unsuspend() {
    if (Audio_Guard("Audio_Unsuspend")) CheckVXAL(VXAL_Unsuspend());
}

void Audio_DevicePause() {
    if (Audio_Guard("Audio_DevicePause")) CheckVXAL(VXAL_DevicePause());
}

void Audio_DeviceResume() {
    if (Audio_Guard("Audio_DeviceResume")) CheckVXAL(VXAL_DeviceResume());
}

// Makes no call into the library: the one effect is the guard's warning when audio is not running.
void Audio_EngineInvokeCallback(void*) { Audio_Guard("Audio_EngineInvokeCallback"); }

bool Audio_EngineIsAvailable() {
    if (!Audio_Guard("Audio_EngineIsAvailable")) return false;
    bool available = false;
    CheckVXAL(VXAL_EngineIsAvailable(&available));
    return available;
}

int Audio_EngineGetVersion() { return 1; }

void Audio_EngineReportStatus() {
    const int map = AsyncMap_Create();
    AsyncMap_AddString(map, "event_type", "audio_system_status");
    // The event is posted even when audio is off or not started, since Audio_EngineIsAvailable
    // answers false in those cases.
    AsyncMap_AddString(map, "status", Audio_EngineIsAvailable() ? "available" : "unavailable");
    PostMap(map, kAudioEventSystem);
}

int Audio_EngineGetNumEmitters(int* highest, int* size) {
    int live = 0;
    *highest = -1;
    *size = 0;
    // The outputs already hold -1 and 0, so a call the guard refuses reads as no emitters at all.
    if (Audio_Guard("Audio_EngineGetNumEmitters")) CheckVXAL(VXAL_EngineGetNumEmitters(highest, size, &live));
    return live;
}

VXAL_DebugSignal Audio_EngineAcquireDebugSignal() {
    VXAL_DebugSignal signal{nullptr, 0, 0};
    if (!Audio_Guard("Audio_EngineAcquireDebugSignal")) return signal;
    // A failed call yields a fresh empty signal, not whatever the library may have left in the
    // struct.
    if (CheckVXAL(VXAL_EngineAcquireDebugSignal(&signal)) != VXAL_SUCCESS) return {nullptr, 0, 0};
    return signal;
}

void Audio_EngineReleaseDebugSignal() {
    if (Audio_Guard("Audio_EngineReleaseDebugSignal")) CheckVXAL(VXAL_EngineReleaseDebugSignal());
}

std::unique_ptr<VXAL_SourceDebugInfo[]> Audio_EngineGetDebugInfo(int* count) {
    *count = 0;
    if (!Audio_Guard("Audio_EngineGetDebugInfo")) return nullptr;
    CheckVXAL(VXAL_EngineGetNumSources(count));
    if (*count <= 0) return nullptr;
    // The braces zero the records before the library fills them.
    std::unique_ptr<VXAL_SourceDebugInfo[]> records(new VXAL_SourceDebugInfo[size_t(*count)]{});
    if (CheckVXAL(VXAL_EngineGetDebugInfo(records.get())) != VXAL_SUCCESS) return nullptr;
    return records;
}

// ---- Chunks.

bool Audio_WADLoadAssets(const AudioImage& im, uint32_t body, uint32_t bodySize) {
    if (g_fNoAudio) return false;
    ReportOnly reading;
    uint32_t count = 0;
    // A broken table has been reported by TableCount and still gives true; false is kept for audio
    // being switched off.
    if (!TableCount(im, body, bodySize, "SOND", count)) return true;
    char path[1024];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        // The result needs no test: TableCount has shown that all count entries lie inside the
        // image.
        U32At(im, uint64_t(body) + 4 + uint64_t(i) * 4, offset);
        // An offset of 0 marks an empty slot, which is created from these placeholder values so
        // that later sounds keep their numbers.
        VXAL_Asset asset{"unused", nullptr, 104, 1.0f, -1, -1, -1.0f};
        uint32_t words[10];
        // A record is 10 words, 40 bytes, and must lie wholly in the image: with 1000 bytes,
        // offset 960 passes and 961 is bad.
        bool bad = offset != 0 && (uint64_t(offset) + sizeof words > im.size);
        if (offset != 0 && !bad) {
            std::memcpy(words, im.base + offset, sizeof words);
            asset.name = TextAt(im, words[0], bad);
            // Words are copied bit for bit into fields of other types, which a plain assignment
            // would convert: the gain, for example, is stored as a float. Words 2, 4 and 6 are not
            // used.
            std::memcpy(&asset.kind, &words[1], 4);
            std::memcpy(&asset.gain, &words[5], 4);
            std::memcpy(&asset.group, &words[7], 4);
            std::memcpy(&asset.dataIndex, &words[8], 4);
            std::memcpy(&asset.duration, &words[9], 4);
            // Only kind 100 names a file of its own, in word 3. The name is mapped through the
            // file layer into `path`, a buffer shared by the whole loop, and asset.filePath points
            // into it.
            if (asset.kind == 100) {
                const char* file = TextAt(im, words[3], bad);
                std::memset(path, 0, sizeof path);
                // A path that does not fit is refused, never cut short.
                if (file != nullptr && !bad) {
                    const int n = LoadSave::_GetBundleFileName(path, int(sizeof path), file);
                    if (n < 0 || size_t(n) >= sizeof path || path[0] == 0) bad = true;
                    asset.filePath = path;
                }
            }
        }
        if (bad) {
            // The slot keeps its number with a placeholder.
            VXWarning("Error: sound record %u lies outside the data file\n", i);
            asset = VXAL_Asset{"unused", nullptr, 104, 1.0f, -1, -1, -1.0f};
        }
        int id = -1;
        CheckVXAL(VXAL_AudioCreate(&asset, &id));
    }
    return true;
}

bool Audio_WADLoadGroups(const AudioImage& im, uint32_t body, uint32_t bodySize) {
    if (g_fNoAudio) return false;
    ReportOnly reading;
    uint32_t count = 0;
    if (!TableCount(im, body, bodySize, "AGRP", count)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        U32At(im, uint64_t(body) + 4 + uint64_t(i) * 4, offset);
        const char* name = "unused";
        const char* file = "unused.dat";
        uint32_t words[2];
        // A group record is two words, the offsets of its name and its file. A bad one falls back
        // to the same placeholders as an empty slot, so group numbers stay in step with the table.
        bool bad = offset != 0 && uint64_t(offset) + sizeof words > im.size;
        if (offset != 0 && !bad) {
            std::memcpy(words, im.base + offset, sizeof words);
            name = TextAt(im, words[0], bad);
            file = TextAt(im, words[1], bad);
        }
        if (bad) {
            VXWarning("Error: audio group record %u lies outside the data file\n", i);
            name = "unused";
            file = "unused.dat";
        }
        int id = -1;
        CheckVXAL(VXAL_GroupCreate(name, file, &id));
    }
    return true;
}

bool Audio_WADLoadAudioDataForGroup(const AudioImage& im, uint32_t body, uint32_t bodySize, int group) {
    if (g_fNoAudio) return false;
    ReportOnly reading;
    uint32_t count = 0;
    if (!TableCount(im, body, bodySize, "AUDO", count)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        U32At(im, uint64_t(body) + 4 + uint64_t(i) * 4, offset);
        const uint8_t* block = BlockAt(im, offset);
        // Offset 0 is a valid empty entry and passes a null block on to the library. Any other
        // offset without a block is damage, and that entry is skipped while the index i still
        // counts it.
        if (offset != 0 && block == nullptr) {
            VXWarning("Error: audio data block %u lies outside its file\n", i);
            continue;
        }
        CheckVXAL(VXAL_WADLoadAssetAudioData(group, int(i), block));
    }
    return true;
}

bool Audio_LoadGroupFile(const char* path, const uint8_t* data, size_t size, int group) {
    ReportOnly reading;
    uint32_t tag = 0, chunkSize = 0;
    const AudioImage im{data, size};
    // Tag and size stay 0 for a shorter file, so the message below can print them either way.
    if (size >= 16) {
        U32At(im, 8, tag);
        U32At(im, 12, chunkSize);
    }
    uint32_t count = 0;
    // The tag is at 8, the chunk size at 12, the count at 16 and the table at 20, so 3 entries
    // need at least 32 bytes. The size test stands first because memcmp reads up to byte 12.
    const bool fits = size >= 16 && std::memcmp(data + 8, "AUDO", 4) == 0 && chunkSize != 0 && U32At(im, 16, count) &&
                      uint64_t(count) * 4 + 20 <= size;
    if (!fits) {
        std::printf("Format error loading %s, id=%08x, size=%08x\n", path, tag, chunkSize);
        std::fflush(stdout);
        return false;
    }
    // The body runs from the count word to the end of the file, not to the chunk's stated size,
    // and is capped at what 32 bits can hold.
    Audio_WADLoadAudioDataForGroup(im, 16, uint32_t(std::min<size_t>(size - 16, UINT32_MAX)), group);
    return true;
}

void Audio_ProcessGroupRequests() {
    // Walks by the address of the link rather than by node, so that removing the head and removing
    // a later request are the same step.
    AudioGroupReq** link = &g_pAudioGroupReq;
    while (AudioGroupReq* r = *link) {
        // State 2 means the file's bytes are in memory; other requests stay in the list.
        if (r->state != 2) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        bool handed = false;
        if (Audio_LoadGroupFile(r->path.c_str(), r->data, r->size, r->group))
            handed = CheckVXAL(VXAL_GroupLoad(r->group, r->data)) == VXAL_SUCCESS;
        // Once VXAL_GroupLoad succeeds the block belongs to the library and comes back through the
        // unload queue. After a format error or a refused load it is still ours to free.
        if (!handed) KV_FREE(r->data);
        delete r;
    }
}

bool Audio_GroupLoad(int group) {
    if (!Audio_Guard("Audio_GroupLoad")) return false;
    int count = 0;
    CheckVXAL(VXAL_GroupGetCount(&count));
    // Group 0 is never loaded from a file here, and numbers past the last group are turned away
    // before the library is asked.
    if (group == 0 || group >= count) return false;
    unsigned state = 0;
    const vxal_result_t r = VXAL_GroupGetLoadState(group, &state);
    if (r != VXAL_SUCCESS) {
        CheckVXAL(r);
        return false;
    }
    // Only state 0 goes on to read the file, so a group already loading, loaded or unloading is
    // reported on the console and left alone.
    if (state != 0) {
        const char* text = state == 1   ? "currently loading"
                           : state == 2 ? "already loaded"
                           : state == 3 ? "currently unloading"
                                        : "in an unknown state";
        const char* name = "";
        CheckVXAL(VXAL_GroupGetName(group, &name));
        dbg_csol->Output("audio_group_load() -> Group '%s' is %s\n", name, text);
        return false;
    }
    const char* path = "";
    CheckVXAL(VXAL_GroupGetPath(group, &path));
    // Ownership of the request passes to Audio_ReadGroupFile, which deletes it itself if the file
    // can't be read.
    return Audio_ReadGroupFile(new AudioGroupReq{nullptr, path != nullptr ? path : "", 0, nullptr, 0, group});
}

bool Audio_ReadGroupFile(AudioGroupReq* request) {
    size_t size = 0;
    // Through the file layer's bundle mapping (its sandbox).
    char* data = LoadSave::ReadBundleFile(request->path.c_str(), &size);
    if (data == nullptr) {
        std::printf("Failed to load %s\n", request->path.c_str());
        std::fflush(stdout);
        delete request;
        return false;
    }
    request->data = reinterpret_cast<uint8_t*>(data);
    request->size = size;
    request->state = 2;
    // The request is complete before it is linked, and the call below handles it at once. It may
    // be deleted there, so it must not be touched afterwards.
    request->next = g_pAudioGroupReq;
    g_pAudioGroupReq = request;
    Audio_ProcessGroupRequests();
    // True says that the file was read; a format error or a refused load shows up only in the
    // messages.
    return true;
}

// ---- Sounds for the asset lookups.

int Audio_Find(const char* name) {
    if (g_fNoAudio || name == nullptr) return -1;
    int id = -1;
    // Skips CheckVXAL on purpose of a quiet lookup: an unknown name is an ordinary answer of -1,
    // not an error to report.
    if (VXAL_AudioGetIdFromName(name, &id) != VXAL_SUCCESS) return -1;
    return id;
}

const char* Audio_SoundGetName(int index) {
    const char* name = nullptr;
    if (Audio_Guard("Audio_SoundGetName")) CheckVXAL(VXAL_AudioGetName(index, &name));
    // Callers get a printable text in every case, including a refused call or an index without a
    // name.
    return name != nullptr ? name : "<undefined>";
}

bool Audio_SoundExists(int index) {
    bool exists = false;
    if (Audio_Guard("Audio_SoundExists")) CheckVXAL(VXAL_AudioExists(index, &exists));
    return exists;
}

void Audio_SoundList(std::vector<int>& out) {
    if (!Audio_Guard("Audio_SoundList")) return;
    int count = 0;
    CheckVXAL(VXAL_AudioGetCount(&count));
    // The count stays 0 when the library call fails, which leaves the caller's list untouched.
    if (count <= 0) return;
    // Every sound the library lists (the data file's assets, placeholders
    // left out, then buffer sounds, queues and streams), written from the
    // list's start; a longer list keeps its further entries.
    if (out.size() < size_t(count)) out.resize(size_t(count), 0);
    CheckVXAL(VXAL_AudioGetIds(out.data()));
}

void Audio_SoundStopAll(bool immediate) {
    if (Audio_Guard("Audio_SoundStopAll")) CheckVXAL(VXAL_AudioStopAll(immediate));
}
