// The zip object, its save (rules ZS1-ZS3 in zip_functions.h) and the zip
// built-ins, registered at the bottom.
#include "runtime/zip/zip_functions.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/async/buffer_async.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/arguments.h"
#include "runtime/zip/zip_extract.h"
#include "runtime/zip/zip_writer.h"

namespace {

// Gives null for any value that is not a zip object. The value's kind is tested before pObj is
// read, and pObj before its m_kind, so the cast is reached only by a VXZipFile. The callers turn
// null into their own script error.
VXZipFile* ZipArg(const RValue* args, int i) {
    const RValue& v = args[i];
    if (KindOf(&v) != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_kind != OBJECT_KIND_ZIP) return nullptr;
    return static_cast<VXZipFile*>(v.pObj);
}

bool IsString(const RValue* args, int i) { return KindOf(&args[i]) == VALUE_STRING; }

// Lowers a held buffer's use count (quietly when it is gone) and frees it.
void ReleaseAndFree(int32_t& index) {
    // A negative index means no buffer is held, so a second call on the same field does nothing.
    if (index < 0) return;
    // The buffer can be gone by now although the object still names it; then there is no count to
    // lower and nothing to free, only the index to forget.
    if (GetIBuffer(index) != nullptr) {
        AsyncBufferRelease(index);
        FreeIBuffer(index);
    }
    // Written back through the reference: a later save or the destructor, which test for >= 0,
    // would otherwise free the same index again.
    index = -1;
}

// The end of every save that returned an id (main thread): buffers go, the
// object is idle again and no longer held.
void ZipSaveEnd(VXZipFile* z) {
    ReleaseAndFree(z->m_outputBuffer);
    ReleaseAndFree(z->m_workBuffer);
    for (int i = 0; i < z->m_numEntries; ++i) ReleaseAndFree(z->m_pEntries[i].buffer);
    z->m_saving = 0;
    // Must stay last. It gives up the root taken in StartSave, after which nothing here keeps z
    // alive.
    RemoveGlobalObject(z);
}

// The result map of a save: "id" (the save id) and "status" (0 or -1).
int SaveResult(const VXZipFile* z, int status) { return AsyncResultMap({{"id", z->m_saveId}, {"status", status}}); }

// Main thread: reports a failed save at once and ends it.
void FailSave(VXZipFile* z) {
    CreateAsynEventWithDSMap(SaveResult(z, -1), ASYNC_EVENT_SAVE_LOAD);
    ZipSaveEnd(z);
}

// What the compression job works on: the buffers, resolved on the main
// thread and held by their use counts (ZS1, ZS2).
struct ZipCompressTask {
    VXZipFile* zip = nullptr;
    IBuffer* output = nullptr;
    IBuffer* work = nullptr;
    std::vector<std::pair<std::string, IBuffer*>> entries;
    std::vector<std::string> log;  // the worker's console lines
};

// Completion of the archive's own save, the last step of a successful run. A written file still
// counts as failed when an entry's buffer has disappeared, since StartCompression may have had to
// leave that source out of the archive.
int ZipCompressBuffSaveCallback(HTTP_REQ_CONTEXT* record, void* userData, int* mapIndex) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    VXZipFile* z = static_cast<VXZipFile*>(userData);
    bool ok = request->m_status != 0;
    if (!ok) dbg_csol->Output("Couldn't write file: %s\n", z->m_pOutputPath);
    for (int i = 0; i < z->m_numEntries; ++i) {
        const int32_t index = z->m_pEntries[i].buffer;
        // An index below 0 is an entry whose load was never started in StartSave; it has no buffer
        // to miss.
        if (index < 0 || GetIBuffer(index) != nullptr) continue;
        if (ok)
            dbg_csol->Output("File %s written, but buffer %d no longer exists\n", z->m_pOutputPath, index);
        else
            dbg_csol->Output("Couldn't write file: %s - buffer %d no longer exists\n", z->m_pOutputPath, index);
        ok = false;
    }
    *mapIndex = SaveResult(z, ok ? 0 : -1);
    // Comes after the result map is built and the path printed, since both read z.
    ZipSaveEnd(z);
    return ASYNC_EVENT_SAVE_LOAD;
}

// Main thread: writes the finished archive.
void ZipCompressSaveFileJob(int64_t argument) {
    ZipCompressTask* task = reinterpret_cast<ZipCompressTask*>(argument);
    VXZipFile* z = task->zip;
    ZipReportFlush(task->log);
    // The task can go here because everything still needed is in z, which stays rooted until
    // ZipSaveEnd.
    delete task;
    // The buffer is looked up again by index, as it may have been deleted while the worker ran.
    // When the save is queued, ZipCompressBuffSaveCallback ends the run; when it is not, no
    // callback will come, so the failure has to be reported here.
    if (GetIBuffer(z->m_outputBuffer) == nullptr ||
        BufferSaveAsync(z->m_outputBuffer, z->m_pOutputPath, 0, -1, ZipCompressBuffSaveCallback, 0, z, false, nullptr) <
            0) {
        dbg_csol->Output("Couldn't write file: %s\n", z->m_pOutputPath);
        FailSave(z);
    }
}

// Main thread: the compression failed.
void ZipSaveFailedJob(int64_t argument) {
    ZipCompressTask* task = reinterpret_cast<ZipCompressTask*>(argument);
    VXZipFile* z = task->zip;
    ZipReportFlush(task->log);
    delete task;
    FailSave(z);
}

// Job worker: builds the archive in the output buffer.
void ZipCompressJob(int64_t argument) {
    ZipCompressTask* task = reinterpret_cast<ZipCompressTask*>(argument);
    const char* path = task->zip->m_pOutputPath;
    int error = 0;
    bool ok = false;
    // The output buffer is passed as the archive to read. StartSave has just created it empty, so
    // zip_open_buff finds a size of 0 and returns a new archive without looking for an end record.
    // The work buffer goes in as the writer's second buffer.
    zip* za = zip_open_buff(task->output, 0, &error, task->work);
    if (za == nullptr) {
        ZipReport(&task->log, "Couldn't start creation of zip: %s\n", zip_error_string(error));
    } else {
        for (const auto& [name, buffer] : task->entries) {
            zip_source* source = zip_source_buffer(za, buffer->m_pData, buffer->m_usedSize, 0);
            // A source that zip_add refuses still belongs to this function and is freed here; an
            // accepted one is left to the archive.
            if (source != nullptr && zip_add(za, name.c_str(), source) < 0) zip_source_free(source);
        }
        if (zip_close(za) < 0) {
            // When closing fails the archive is still allocated. Its error is read first, then
            // _zip_free releases it.
            ZipReport(&task->log, "Couldn't finish creation of zip: %s\n", zip_error_string(za->error.zip_err));
            _zip_free(za);
        } else {
            ok = true;
        }
    }
    if (ok) {
        // After a successful call the main thread may already have run the job and deleted the
        // task, so nothing of it may be touched from here on. If queuing fails, the task is still
        // owned here and the failure job takes it.
        if (g_pJobMan->AddNewJob(ZipCompressSaveFileJob, nullptr, argument, -1, nullptr, 0, true) >= 0) return;
        ZipReport(&task->log, "Unable to start job to write zip file %s\n", path);
    }
    g_pJobMan->AddNewJob(ZipSaveFailedJob, nullptr, argument, -1, nullptr, 0, true);
}

// Main thread, after the last load: queues the compression. False when it
// cannot start.
bool StartCompression(VXZipFile* z) {
    ZipCompressTask* task = new ZipCompressTask();
    task->zip = z;
    // Indexes are turned into pointers here because the buffer table belongs to the main thread
    // (ZS2); the worker gets pointers and does no lookups.
    task->output = GetIBuffer(z->m_outputBuffer);
    task->work = GetIBuffer(z->m_workBuffer);
    if (task->output == nullptr || task->work == nullptr) {
        dbg_csol->Output("Couldn't save buffers for zip: %s\n", z->m_pOutputPath);
        delete task;
        return false;
    }
    // An entry without a live buffer is left out of the archive. ZipCompressBuffSaveCallback meets
    // the same gap later and turns the status into -1. Names are copied into the task.
    for (int i = 0; i < z->m_numEntries; ++i)
        if (IBuffer* b = GetIBuffer(z->m_pEntries[i].buffer)) task->entries.emplace_back(z->m_pEntries[i].name, b);
    if (g_pJobMan != nullptr && g_pJobMan->AddNewJob(ZipCompressJob, nullptr, int64_t(task)) >= 0) return true;
    dbg_csol->Output("Unable to start job to write zip file %s\n", z->m_pOutputPath);
    delete task;
    return false;
}

// Runs once for each load that was queued. It notes a failure but does not end the save, because
// the other loads still use the object's buffers; the last one to finish decides what follows.
int ZipSaveLoadCallback(HTTP_REQ_CONTEXT* record, void* userData, int* mapIndex) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    VXZipFile* z = static_cast<VXZipFile*>(userData);
    const SAsyncBuffer* e = request->m_pEntries;
    // userValue is the entry's position, passed as i by StartSave. It stays valid because entries
    // cannot be added while saving.
    const VXZipEntry& entry = z->m_pEntries[e->userValue];
    if (request->m_status == 0) {
        dbg_csol->Output("Couldn't load file: %s to add to zip: %s\n", entry.source, z->m_pOutputPath);
        z->m_result = -1;
    } else if (GetIBuffer(e->bufferIndex) == nullptr) {
        dbg_csol->Output("Couldn't load file: %s, as buffer %d no longer exists\n", entry.source, e->bufferIndex);
        z->m_result = -1;
    }
    // fetch_sub returns the value before the subtraction: with three loads the calls see 3, 2 and
    // 1, and the one that sees 1 goes on. Returning 0 reports no event.
    if (z->m_pendingLoads.fetch_sub(1) != 1) return 0;
    // Compression starts only when no load failed. Once it is queued, the event comes from a later
    // step, so this callback reports none.
    if (z->m_result == 0 && StartCompression(z)) return 0;
    z->m_result = -1;
    *mapIndex = SaveResult(z, -1);
    ZipSaveEnd(z);
    return ASYNC_EVENT_SAVE_LOAD;
}

// zip_save after its argument checks: the save id, or -1 (ZS3).
int StartSave(VXZipFile* z, const char* path) {
    AddGlobalObject(z);  // alive until the save's event (ZS1)
    KV_FREE(z->m_pOutputPath);
    z->m_pOutputPath = vx_strdup(path);
    z->m_saving = 1;
    z->m_result = 0;
    z->m_saveId = -1;
    z->m_outputBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    z->m_workBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    if (z->m_outputBuffer < 0 || z->m_workBuffer < 0) {
        // The use counts have not been raised yet, so the buffers are freed directly instead of
        // through ZipSaveEnd, and the root and the saving flag are undone by hand.
        if (z->m_outputBuffer >= 0) FreeIBuffer(z->m_outputBuffer);
        if (z->m_workBuffer >= 0) FreeIBuffer(z->m_workBuffer);
        z->m_outputBuffer = z->m_workBuffer = -1;
        z->m_saving = 0;
        RemoveGlobalObject(z);
        VXError("zip_save() - couldn't create buffer for output zip");
        return -1;
    }
    for (int i = 0; i < z->m_numEntries; ++i) {
        if (z->m_pEntries[i].buffer >= 0) FreeIBuffer(z->m_pEntries[i].buffer);
        z->m_pEntries[i].buffer = -1;
    }
    // These counts hold the two buffers until ReleaseAndFree lowers them in ZipSaveEnd.
    ++GetIBuffer(z->m_outputBuffer)->m_asyncUseCount;
    ++GetIBuffer(z->m_workBuffer)->m_asyncUseCount;
    // Starts at the full number of entries; each load that cannot be queued takes its share back
    // below. With three entries and one refused, two callbacks are awaited.
    z->m_pendingLoads = z->m_numEntries;
    // Every load is queued before any can complete (completion needs a visit
    // of the request list), so the count cannot reach 0 inside this loop.
    bool started = false;
    for (int i = 0; i < z->m_numEntries; ++i) {
        VXZipEntry& entry = z->m_pEntries[i];
        entry.buffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
        int id = entry.buffer < 0
                     ? -1
                     : BufferLoadAsync(entry.buffer, entry.source, 0, -1, ZipSaveLoadCallback, i, z, false, nullptr);
        if (id < 0) {
            // No callback will come for this entry. Without the decrement the count would never
            // reach 0 and the save would never end.
            --z->m_pendingLoads;
            if (entry.buffer >= 0) FreeIBuffer(entry.buffer);
            entry.buffer = -1;
            continue;
        }
        // The id of the first load that could be queued names the whole save. If entry 0 is
        // refused and entry 1 gets id 41, zip_save returns 41 and the event carries 41.
        if (!started) z->m_saveId = id;
        started = true;
    }
    if (started) return z->m_saveId;
    // Nothing was queued, which is also the case for an object without entries: everything is
    // undone and -1 returned without an event (ZS3).
    ZipSaveEnd(z);
    return -1;
}

// The save-area path of an archive to read: the save area when it is there,
// else the bundle when it is there, else the save area.
std::string ArchivePath(const char* name) {
    char path[VX_PATH_BYTES];
    if (!LoadSave::ResolveForRead(name, path, sizeof path)) LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

// Unlike ArchivePath this does not consult the bundle, because the folder is a place to write to.
std::string FolderPath(const char* name) {
    char path[VX_PATH_BYTES];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// The object
// ---------------------------------------------------------------------------

VXZipFile::VXZipFile(int level) : VXObjectBase(0, int(VALUE_UNSET)), m_level(level) {
    m_kind = OBJECT_KIND_ZIP;
    RegisterNew();
}

// An idle object holds no buffers, since ZipSaveEnd set the indexes to -1. While a save runs, the
// global root keeps the collector from getting here.
VXZipFile::~VXZipFile() {
    for (int i = 0; i < m_numEntries; ++i) {
        KV_FREE(m_pEntries[i].name);
        KV_FREE(m_pEntries[i].source);
        if (m_pEntries[i].buffer >= 0) FreeIBuffer(m_pEntries[i].buffer);
    }
    delete[] m_pEntries;
    KV_FREE(m_pOutputPath);
    if (m_outputBuffer >= 0) FreeIBuffer(m_outputBuffer);
    if (m_workBuffer >= 0) FreeIBuffer(m_workBuffer);
}

// Copies both strings and does not look for an entry of the same name. The source file is not
// opened until zip_save.
void VXZipFile::AddFile(const char* name, const char* source, int extra) {
    if (m_numEntries >= m_entryCapacity) {
        int capacity = m_entryCapacity == 0 ? 8 : m_entryCapacity * 2;
        VXZipEntry* grown = new VXZipEntry[size_t(capacity)];
        // Moves the owned string pointers into the new array; VXZipEntry has no destructor, so
        // deleting the old array leaves the strings alone. Capacity goes 8, 16, 32 and so on, and
        // a reference to an entry is invalid after growth.
        for (int i = 0; i < m_numEntries; ++i) grown[i] = m_pEntries[i];
        delete[] m_pEntries;
        m_pEntries = grown;
        m_entryCapacity = capacity;
    }
    VXZipEntry& e = m_pEntries[m_numEntries++];
    e.name = vx_strdup(name);
    e.source = vx_strdup(source);
    e.extra = extra;
    e.buffer = -1;
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

namespace {

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    std::string archive = ArchivePath(VXGetString(args, 0));
    std::string folder = FolderPath(VXGetString(args, 1));
    // With maxNames 0 and no name slots, the target paths are not collected.
    VXSetReal(&result, Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, nullptr));
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, -1);
    std::string archive = ArchivePath(VXGetString(args, 0));
    std::string folder = FolderPath(VXGetString(args, 1));
    VXSetReal(&result, Command_Unzip_Async(archive.c_str(), folder.c_str()));
}

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    int level = argc > 0 ? VXGetInt32(args, 0) : 0;
    // A level outside 0 to 9 is reported and replaced by 0, so 12 still gives a usable object and
    // not a script error.
    if (level < 0 || level > 9) {
        dbg_csol->Output(
            "zip_create() - compression level must be between 0 and 9 but specified value was %d - "
            "reverting to default\n",
            level);
        level = 0;
    }
    VXZipFile* z = new VXZipFile(level);
    VXSetObject(&result, z);
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 3) {
        VXError("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    VXZipFile* z = ZipArg(args, 0);
    if (z == nullptr) {
        VXError("zip_add_file() - first argument should be zip file object");
        return;
    }
    if (!IsString(args, 1)) {
        VXError("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (!IsString(args, 2)) {
        VXError("zip_add_file() - third argument should be path to source file");
        return;
    }
    // Adding could move the entry array while load callbacks index it, and would change the entry
    // count the save was started with (ZS1).
    if (z->m_saving) {
        VXError("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    int extra = argc > 3 ? VXGetInt32(args, 3) : 0;
    z->AddFile(VXGetString(args, 1), VXGetString(args, 2), extra);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (IsInBufferGroupOperation()) {
        VXError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    if (argc != 2) {
        VXError("zip_save() - wrong number of arguments passed to function");
        return;
    }
    VXZipFile* z = ZipArg(args, 0);
    if (z == nullptr) {
        VXError("zip_save() - first argument should be zip file object");
        return;
    }
    if (!IsString(args, 1)) {
        VXError("zip_save() - second argument should be output path");
        return;
    }
    // A second save would replace the output path and the buffers that the running one still uses.
    if (z->m_saving) {
        VXError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    VXSetReal(&result, StartSave(z, VXGetString(args, 1)));
}

}  // namespace

void InitZipFunctions() {
    Function_Add("zip_unzip", F_ZipUnzip, 2, false);
    Function_Add("zip_unzip_async", F_ZipUnzipAsync, 2, false);
    // The -1 goes with the optional level: F_ZipCreate looks at argc itself.
    Function_Add("zip_create", F_ZipCreate, -1, false);
    Function_Add("zip_add_file", F_ZipAddFile, 3, false);
    Function_Add("zip_save", F_ZipSave, 2, false);
}
