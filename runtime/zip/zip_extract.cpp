// Extracting zip archives into the save area (rules U1-U5 in zip_extract.h).
#include "runtime/zip/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/async/buffer_async.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/save_access.h"
#include "runtime/script/call/error.h"
#include "runtime/zip/zip_writer.h"

int64_t g_UnzipMaxTotalBytes = int64_t(1) << 30;

namespace {

// Target paths of the synchronous form hold at most 1023 bytes.
constexpr int kUnzipPathBytes = 1024;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// U2 on the entry's name (U1 needs no test).
bool NameStaysInside(const char* name) {
    const char* p = name;
    while (*p) {
        const char* end = p;
        while (*end && !IsSeparator(*end)) ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

// The stored Unix mode bits of an entry's external attributes.
uint32_t UnixMode(int64_t attributes) { return attributes < 0 ? 0 : uint32_t(attributes) >> 16; }

// Stored permission bits (without setuid, setgid and sticky) less the
// process umask, as unzip applies them; 0 none.
mode_t PermissionBits(uint32_t attributes, mode_t umask = File_ProcessUmask()) {
    return UnixMode(attributes) & 0777 & ~umask;
}

// Applies PermissionBits to a written file; the path must not have become a
// link meanwhile.
void ApplyPermissions(const std::string& fullPath, uint32_t attributes) {
    const mode_t mode = PermissionBits(attributes);
    if (mode == 0) return;
    char path[VX_PATH_BYTES];
    LoadSave::_GetSaveFileName(path, sizeof path, fullPath.c_str());
    if (path[0] == 0) return;
    int fd = SaveOpen(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return;
    fchmod(fd, mode);
    close(fd);
}

// Reads entry `index` whole into a new block (KV_FREE it). 1 read, 0 empty
// (nothing to write), -1 failed or over the size limit (reported).
int ReadEntry(zip* za, int index, const char* fullPath, int64_t& budget, unsigned char** data, size_t* size,
              std::vector<std::string>* log) {
    *data = nullptr;
    *size = 0;
    struct zip_stat st;
    if (zip_stat_index(za, index, 0, &st) != 0) {
        ZipReport(log, "UNZIP: Failed to read compressed file entry: %s\n", fullPath);
        return -1;
    }
    if (st.size <= 0) return 0;
    if (st.size > budget) {
        ZipReport(log, "UNZIP: Size limit reached, zip entry file will be ignored: %s\n", fullPath);
        return -1;
    }
    zip_file* zf = zip_fopen_index(za, index, 0);
    if (zf == nullptr) {
        ZipReport(log, "UNZIP: Failed to read compressed file entry: %s\n", fullPath);
        return -1;
    }
    // The stated size is only a claim: the block grows with what inflates.
    const size_t want = size_t(st.size);
    size_t capacity = std::min<size_t>(want, 65536);
    unsigned char* bytes = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(capacity));
    size_t got = 0;
    while (got < want) {
        if (got == capacity) {
            capacity = std::min(want, capacity * 2);
            bytes = static_cast<unsigned char*>(MemoryManager::ReAlloc(bytes, capacity, __FILE__, __LINE__, false));
        }
        int64_t n = zip_fread(zf, bytes + got, capacity - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    // One more read reaches the end of the entry and compares its CRC.
    unsigned char probe;
    const bool whole = got == want && zip_fread(zf, &probe, 1) == 0;
    const int code = zip_fclose(zf);
    if (!whole || code != ZIP_ER_OK) {
        KV_FREE(bytes);
        ZipReport(log, "UNZIP: Failed to read compressed file entry: %s\n", fullPath);
        return -1;
    }
    budget -= int64_t(want);
    *data = bytes;
    *size = want;
    return 1;
}

// ---- the background extraction ------------------------------------------------------

struct UnzipItem {
    std::string path;
    int32_t buffer = -1;
    uint32_t attributes = 0;
    unsigned char* bytes = nullptr;  // until a buffer takes them
    size_t size = 0;
    bool written = false;
};

struct UnzipAsyncPayload {
    int32_t id = -1;
    std::string zipPath;
    std::string destination;
    int32_t archiveBuffer = -1;
    IBuffer* archive = nullptr;  // resolved on the main thread, held by its use count
    std::atomic<int32_t> pendingSaves{0};
    int32_t status = 0;
    std::vector<UnzipItem> items;
    std::vector<std::string> log;  // the worker's console lines

    ~UnzipAsyncPayload() {
        for (UnzipItem& item : items) {
            KV_FREE(item.bytes);
            if (item.buffer != -1) DeleteBufferUnlessInUse(item.buffer);
        }
    }
};

// Lowers the archive buffer's use count and deletes it (main thread).
void ReleaseArchiveBuffer(UnzipAsyncPayload* p) {
    if (p->archiveBuffer < 0) return;
    if (GetIBuffer(p->archiveBuffer) != nullptr) {
        AsyncBufferRelease(p->archiveBuffer);
        FreeIBuffer(p->archiveBuffer);
    }
    p->archiveBuffer = -1;
    p->archive = nullptr;
}

// The completion map: "id" and "status" (0 or -1).
int CompletionResult(int id, int status) { return AsyncResultMap({{"id", id}, {"status", status}}); }

// Raises the completion event at the next delivery (any thread).
void PostCompletion(int id, int status) {
    CreateAsynEventWithDSMap(CompletionResult(id, status), ASYNC_EVENT_SAVE_LOAD);
}

int UnzipAsyncBuffSaveCallback(HTTP_REQ_CONTEXT* record, void* userData, int* mapIndex) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    UnzipAsyncPayload* p = static_cast<UnzipAsyncPayload*>(userData);
    UnzipItem& item = p->items[size_t(request->m_pEntries->userValue)];
    const bool exists = GetIBuffer(item.buffer) != nullptr;
    if (request->m_status == 0) {
        dbg_csol->Output("Couldn't write file: %s\n", item.path.c_str());
        if (!exists)
            dbg_csol->Output("Couldn't write file: %s - buffer %d no longer exists\n", item.path.c_str(), item.buffer);
        p->status = -1;
    } else {
        item.written = true;
        if (!exists) {
            dbg_csol->Output("File %s written, but buffer %d no longer exists\n", item.path.c_str(), item.buffer);
            p->status = -1;
        }
    }
    if (exists) AsyncBufferRelease(item.buffer);
    if (p->pendingSaves.fetch_sub(1) != 1) return 0;
    for (const UnzipItem& done : p->items)
        if (done.written) ApplyPermissions(done.path, done.attributes);
    *mapIndex = CompletionResult(p->id, p->status);
    delete p;
    return ASYNC_EVENT_SAVE_LOAD;
}

// Main thread: frees the archive buffer, then saves every extracted file.
void UnzipSaveFilesJob(int64_t argument) {
    UnzipAsyncPayload* p = reinterpret_cast<UnzipAsyncPayload*>(argument);
    ZipReportFlush(p->log);
    ReleaseArchiveBuffer(p);
    p->pendingSaves = int32_t(p->items.size()) + 1;  // one for this loop, dropped at its end
    for (size_t i = 0; i < p->items.size(); ++i) {
        UnzipItem& item = p->items[i];
        item.buffer = AllocateIBuffer(item.bytes, int(item.size), true, eBuffer_Format_Fixed, 1);
        IBuffer* buffer = GetIBuffer(item.buffer);
        if (buffer == nullptr) {
            dbg_csol->Output("Couldn't allocate buffer for file %s in zip %s\n", item.path.c_str(), p->zipPath.c_str());
            item.buffer = -1;
            p->status = -1;
            --p->pendingSaves;
            continue;
        }
        item.bytes = nullptr;  // the buffer owns them
        ++buffer->m_asyncUseCount;
        if (BufferSaveAsync(item.buffer, item.path.c_str(), 0, -1, UnzipAsyncBuffSaveCallback, int64_t(i), p, false,
                            nullptr) < 0) {
            AsyncBufferRelease(item.buffer);
            p->status = -1;
            --p->pendingSaves;
        }
    }
    if (p->pendingSaves.fetch_sub(1) != 1) return;
    // Nothing to save (or nothing could be started): report at once.
    PostCompletion(p->id, p->status);
    delete p;
}

// Job worker: reads every admitted entry out of the loaded archive.
void UnzipDecompressJob(int64_t argument) {
    UnzipAsyncPayload* p = reinterpret_cast<UnzipAsyncPayload*>(argument);
    int error = 0;
    zip* za = p->archive ? zip_open_buff(p->archive, 0, &error, nullptr) : nullptr;
    if (za == nullptr) {
        ZipReport(&p->log, "Unable to open %s for decompression\n", p->zipPath.c_str());
        p->status = -1;
    } else {
        int64_t budget = g_UnzipMaxTotalBytes;
        const int count = zip_get_num_files(za);
        for (int i = 0; i < count; ++i) {
            char path[VX_PATH_BYTES];
            if (!UnzipEntryPath(za, i, p->destination.c_str(), path, sizeof path)) {
                ZipReport(&p->log, "UNZIP: Suspicious zip entry file will be ignored: %s\n", path);
                continue;
            }
            UnzipItem item;
            int read = ReadEntry(za, i, path, budget, &item.bytes, &item.size, &p->log);
            if (read < 0) p->status = -1;
            if (read <= 0) continue;
            item.path = path;
            int64_t attributes = zipEntryGetExternalAttr(za, i);
            item.attributes = attributes < 0 ? 0 : uint32_t(attributes);
            p->items.push_back(std::move(item));
        }
        zip_close(za);
    }
    if (g_pJobMan->AddNewJob(UnzipSaveFilesJob, nullptr, int64_t(p), -1, nullptr, 0, true) < 0) {
        // Cannot happen with a job function; the payload is left rather than
        // freed here, off the main thread.
        PostCompletion(p->id, -1);
    }
}

int UnzipAsyncBuffLoadCallback(HTTP_REQ_CONTEXT* record, void* userData, int* mapIndex) {
    ASYNC_SAVE_LOAD_REQ_CONTEXT* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    UnzipAsyncPayload* p = static_cast<UnzipAsyncPayload*>(userData);
    IBuffer* buffer = GetIBuffer(p->archiveBuffer);
    if (request->m_status == 0) dbg_csol->Output("Couldn't load zip file: %s\n", p->zipPath.c_str());
    if (buffer == nullptr)
        dbg_csol->Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", p->zipPath.c_str(),
                         p->archiveBuffer);
    if (request->m_status != 0 && buffer != nullptr && g_pJobMan != nullptr) {
        p->id = request->m_id;
        p->archive = buffer;
        p->pendingSaves = 0;
        if (g_pJobMan->AddNewJob(UnzipDecompressJob, nullptr, int64_t(p)) >= 0) return 0;
    }
    *mapIndex = CompletionResult(request->m_id, -1);
    ReleaseArchiveBuffer(p);
    delete p;
    return ASYNC_EVENT_SAVE_LOAD;
}

}  // namespace

// ---------------------------------------------------------------------------
// Console lines
// ---------------------------------------------------------------------------

void ZipReport(std::vector<std::string>* deferred, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (deferred != nullptr)
        deferred->push_back(line);
    else
        dbg_csol->Output("%s", line);
}

void ZipReportFlush(std::vector<std::string>& deferred) {
    for (const std::string& line : deferred) dbg_csol->Output("%s", line.c_str());
    deferred.clear();
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

bool isValidPath(const char* destination, const char* fullPath) {
    const size_t d = std::strlen(destination);
    if (std::strlen(fullPath) <= d) return false;
    if (!IsSeparator(fullPath[d])) return false;
    if (strncasecmp(fullPath, destination, d) != 0) return false;
    const char* rest = fullPath + d;
    return std::strstr(rest, "/../") == nullptr && std::strstr(rest, "\\..\\") == nullptr;
}

bool UnzipEntryPath(zip* za, int index, const char* destination, char* out, int size) {
    const char* name = zip_get_name(za, index, 0);
    if (name == nullptr) {
        std::snprintf(out, size_t(size), "%s/", destination);
        return false;
    }
    int n = std::snprintf(out, size_t(size), "%s/%s", destination, name);
    if (n < 0 || n >= size) return false;                                                  // U4
    if (!NameStaysInside(name)) return false;                                              // U2
    if ((UnixMode(zipEntryGetExternalAttr(za, index)) & S_IFMT) == S_IFLNK) return false;  // U3
    return isValidPath(destination, out);
}

// ---------------------------------------------------------------------------
// Extraction
// ---------------------------------------------------------------------------

namespace {

int UnzipOpenArchive(zip* za, const char* destination, int64_t budget, int maxNames, int nameStride, char* names,
                     std::vector<std::string>* unwritten) {
    const int count = zip_get_num_files(za);
    // Every file is written beside its target and all take their places at
    // the end, after one sync (file_layer.h F6).
    StagedSaveFiles files;
    const mode_t umask = File_ProcessUmask();
    for (int i = 0; i < count; ++i) {
        char path[kUnzipPathBytes];
        if (!UnzipEntryPath(za, i, destination, path, sizeof path)) {
            dbg_csol->Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", path);
            continue;
        }
        if (names != nullptr && i < maxNames && nameStride >= 2) {
            char* slot = names + size_t(i) * size_t(nameStride);
            std::snprintf(slot, size_t(nameStride - 1), "%s", path);
        }
        unsigned char* data = nullptr;
        size_t size = 0;
        const int read = ReadEntry(za, i, path, budget, &data, &size, nullptr);
        if (read < 0 && unwritten != nullptr) unwritten->push_back(path);
        if (read <= 0) continue;
        const mode_t mode = PermissionBits(uint32_t(std::max<int64_t>(zipEntryGetExternalAttr(za, i), 0)), umask);
        if (!files.Stage(path, data, size, mode)) {
            dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
            if (unwritten != nullptr) unwritten->push_back(path);
        }
        KV_FREE(data);
    }
    const size_t staged = files.Failed().size();
    files.Commit();
    for (size_t i = staged; i < files.Failed().size(); ++i) {
        dbg_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
        if (unwritten != nullptr) unwritten->push_back(files.Failed()[i]);
    }
    return count;
}

}  // namespace

int Command_Unzip(const char* zipPath, const char* destination, int maxNames, int nameStride, char* names,
                  std::vector<std::string>* unwritten) {
    int error = 0;
    zip* za = zip_open(zipPath, 0, &error);
    if (za == nullptr) {
        dbg_csol->Output("Unable to open %s for decompression\n", zipPath ? zipPath : "");
        return 0;
    }
    const int count = UnzipOpenArchive(za, destination, g_UnzipMaxTotalBytes, maxNames, nameStride, names, unwritten);
    zip_close(za);
    return count;
}

int Command_UnzipArchive(zip* za, const char* destination, int64_t maxTotalBytes, std::vector<std::string>* unwritten) {
    if (za == nullptr) return 0;
    return UnzipOpenArchive(za, destination, std::min(maxTotalBytes, g_UnzipMaxTotalBytes), 0, 0, nullptr, unwritten);
}

int LoadSave::_ExpandCompressedFile(const char* destination, const char* zipPath, char* names, int width, int count) {
    return Command_Unzip(zipPath, destination, count, width, names);
}

int Command_Unzip_Async(const char* zipPath, const char* destination) {
    if (IsInBufferGroupOperation()) {
        VXError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    UnzipAsyncPayload* p = new UnzipAsyncPayload();
    p->zipPath = zipPath ? zipPath : "";
    p->destination = destination ? destination : "";
    p->archiveBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    int id =
        BufferLoadAsync(p->archiveBuffer, p->zipPath.c_str(), 0, -1, UnzipAsyncBuffLoadCallback, 0, p, false, nullptr);
    if (id < 0) {
        ReleaseArchiveBuffer(p);
        delete p;
    }
    return id;
}
