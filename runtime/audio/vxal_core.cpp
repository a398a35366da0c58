/*
 * Keeps the host's hook tables and routes the library's memory, log, mutex and thread calls
 * through them; the file table goes on to FileManager. Each setter takes a complete table, or null
 * for the built-in defaults. InstallMissingDefaults fills the gaps and has to run before the
 * wrappers are used, because calls such as vxal::malloc or mutex::lock go through the tables
 * without a null check. Failures pass through error::set, which keeps the latest message in one
 * shared buffer.
 */
#include "runtime/audio/vxal_core.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "runtime/audio/file_manager.h"

namespace vxal {

namespace error {
char m_msg[1024] = {};

// Returns the code it was given so that callers can report and leave in one return statement. Text
// past 1023 characters is cut, as the last byte holds the terminator.
vxal_result_t set(vxal_result_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(m_msg, sizeof m_msg, format, args);
    va_end(args);
    return code;
}
}  // namespace error

namespace {

// Null entries mean nothing is installed yet. Blocks, mutexes and threads don't record which table
// made them, so replacing a table while some are alive hands them to the new table's functions.
vxal_alloc_fns_t s_alloc = {};
vxal_mutex_fns_t s_mutex = {};
vxal_thrd_fns_t s_thread = {};

namespace default_alloc {
// A request for 0 bytes becomes 1, so that a null result can only mean failure.
void* malloc(size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }
void* aligned_alloc(size_t, size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }
void free(void* memory) { std::free(memory); }
}  // namespace default_alloc

namespace default_fs {
// Reports through the callbacks before it returns: the FILE goes to onLoad, and the result is just
// 0 or -1.
int open(const char* path, void* user, void (*onLoad)(void*, void*), void (*onError)(void*)) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        onError(user);
        return -1;
    }
    onLoad(file, user);
    return 0;
}
int close(void* file) { return std::fclose(static_cast<FILE*>(file)); }
size_t read(void* destination, size_t size, size_t count, void* file) {
    return std::fread(destination, size, count, static_cast<FILE*>(file));
}
int seek(void* file, int64_t offset, int origin) {
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(static_cast<FILE*>(file), offset, whence);
}
int64_t tell(void* file) { return ftello(static_cast<FILE*>(file)); }
}  // namespace default_fs

namespace default_log {
void log(int, const char* text) {
    std::fputs(text, stdout);
    // Flushed at once so that the last lines aren't left in the buffer if the process dies.
    std::fflush(stdout);
}
}  // namespace default_log

namespace default_mutex {
void* create() { return new std::recursive_mutex; }
void destroy(void* handle) { delete static_cast<std::recursive_mutex*>(handle); }
void lock(void* handle) { static_cast<std::recursive_mutex*>(handle)->lock(); }
void unlock(void* handle) { static_cast<std::recursive_mutex*>(handle)->unlock(); }
}  // namespace default_mutex

namespace default_thread {
struct Record {
    std::thread thread;
    std::atomic<bool> stop{false};
};
// The record is published in the slot before the thread starts, because the entry function may ask
// for its stop flag through that slot right away.
void create(void** slot, void* (*entry)(void*), void* argument) {
    auto* record = new Record;
    *slot = record;
    record->thread = std::thread([entry, argument] { entry(argument); });
}
// Raises the stop flag before waiting, or an entry function that loops until stop_requested would
// block the join forever. The record is deleted last, since the thread may read its flag until it
// ends.
void join(void* handle) {
    auto* record = static_cast<Record*>(handle);
    record->stop = true;
    if (record->thread.joinable()) record->thread.join();
    delete record;
}
void sleep(unsigned milliseconds) {
    if (milliseconds == 0) return;
    std::this_thread::sleep_for(std::chrono::nanoseconds(DefaultSleepNanoseconds(milliseconds)));
}
bool stop_requested(void* handle) { return static_cast<Record*>(handle)->stop.load(); }
}  // namespace default_thread

// Views the table as an array of pointers, so a table may hold nothing but function pointers of
// that size: vxal_mutex_fns_t with four 8-byte pointers gives 32 / 8 = 4 checks.
template <typename Table>
bool Complete(const Table& table) {
    const auto* fields = reinterpret_cast<void* const*>(&table);
    for (size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i)
        if (fields[i] == nullptr) return false;
    return true;
}

}  // namespace

int64_t DefaultSleepNanoseconds(uint64_t milliseconds) {
    // Checked before multiplying, as signed overflow is undefined. Just below the bound the
    // product still fits: 9223372035999 ms become 9223372035999000000 ns.
    if (milliseconds >= 9223372036000ull) return INT64_MAX;
    return int64_t(milliseconds) * 1000000;
}

void* malloc(size_t bytes) { return s_alloc.malloc(bytes); }
void* aligned_alloc(size_t alignment, size_t bytes) { return s_alloc.aligned_alloc(alignment, bytes); }
void free(void* memory) { s_alloc.free(memory); }

namespace log {
void (*_log)(int level, const char* text) = nullptr;
void init(const vxal_log_fns_t* fns) { _log = fns->log; }
// Formats into a stack buffer, so threads that log at the same time don't share text. Lines are
// cut at 1023 characters, and dropped while no log hook is set.
void _prelog(int level, const char* format, ...) {
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (_log != nullptr) _log(level, text);
}
}  // namespace log

void mutex::init(const vxal_mutex_fns_t* fns) { s_mutex = *fns; }
mutex::mutex() : m_handle(s_mutex.create()) {}
mutex::~mutex() {
    // A moved-from mutex passes on its null handle, so a destroy hook must accept null, as the
    // default's delete does.
    if (s_mutex.destroy != nullptr) s_mutex.destroy(m_handle);
}
void mutex::lock() { s_mutex.lock(m_handle); }
void mutex::unlock() { s_mutex.unlock(m_handle); }

void thread::init(const vxal_thrd_fns_t* fns) { s_thread = *fns; }
thread::thread(void* (*entry)(void*), void* argument) { s_thread.create(&m_handle, entry, argument); }
void thread::start(void* (*entry)(void*), void* argument) {
    join();
    s_thread.create(&m_handle, entry, argument);
}
void thread::join() {
    if (m_handle != nullptr) s_thread.join(m_handle);
    // Cleared after the hook returns, because the thread being joined may still call
    // stop_requested on this object, which needs the handle.
    m_handle = nullptr;
}
bool thread::stop_requested() const { return m_handle != nullptr && s_thread.stop_requested(m_handle); }
void thread::sleep(unsigned milliseconds) { s_thread.sleep(milliseconds); }

}  // namespace vxal

vxal_result_t VXAL_SetAllocatorFunctions(const vxal_alloc_fns_t* fns) {
    using namespace vxal;
    if (fns == nullptr) {
        s_alloc = {default_alloc::malloc, default_alloc::aligned_alloc, default_alloc::free};
        return VXAL_SUCCESS;
    }
    if (!Complete(*fns)) return error::set(VXAL_ERR_NULL_PARAM, "Required allocator function was not supplied\n");
    s_alloc = *fns;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SetFilesystemFunctions(const vxal_fs_fns_t* fns) {
    using namespace vxal;
    if (fns == nullptr) {
        const vxal_fs_fns_t defaults = {default_fs::open, default_fs::close, default_fs::read, default_fs::seek,
                                        default_fs::tell};
        FileManager::SetCallbacks(&defaults);
        return VXAL_SUCCESS;
    }
    if (!Complete(*fns)) return error::set(VXAL_ERR_NULL_PARAM, "Required filesystem function was not supplied\n");
    FileManager::SetCallbacks(fns);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SetLogFunctions(const vxal_log_fns_t* fns) {
    using namespace vxal;
    if (fns == nullptr) {
        const vxal_log_fns_t defaults = {default_log::log};
        log::init(&defaults);
        return VXAL_SUCCESS;
    }
    if (!Complete(*fns)) return error::set(VXAL_ERR_NULL_PARAM, "Required logging function was not supplied\n");
    log::init(fns);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SetMutexFunctions(const vxal_mutex_fns_t* fns) {
    using namespace vxal;
    if (fns == nullptr) {
        const vxal_mutex_fns_t defaults = {default_mutex::create, default_mutex::destroy, default_mutex::lock,
                                           default_mutex::unlock};
        mutex::init(&defaults);
        return VXAL_SUCCESS;
    }
    if (!Complete(*fns)) return error::set(VXAL_ERR_NULL_PARAM, "Required mutex function was not supplied\n");
    mutex::init(fns);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SetThreadFunctions(const vxal_thrd_fns_t* fns) {
    using namespace vxal;
    if (fns == nullptr) {
        const vxal_thrd_fns_t defaults = {default_thread::create, default_thread::join, default_thread::sleep,
                                          default_thread::stop_requested};
        thread::init(&defaults);
        return VXAL_SUCCESS;
    }
    if (!Complete(*fns)) return error::set(VXAL_ERR_NULL_PARAM, "Required thread function was not supplied\n");
    thread::init(fns);
    return VXAL_SUCCESS;
}

// Testing one function per table is enough, as the setters refuse incomplete tables.
void vxal::InstallMissingDefaults() {
    if (s_alloc.malloc == nullptr) VXAL_SetAllocatorFunctions(nullptr);
    if (FileManager::Callbacks().open == nullptr) VXAL_SetFilesystemFunctions(nullptr);
    if (log::_log == nullptr) VXAL_SetLogFunctions(nullptr);
    if (s_mutex.create == nullptr) VXAL_SetMutexFunctions(nullptr);
    if (s_thread.create == nullptr) VXAL_SetThreadFunctions(nullptr);
}

// Points at the shared buffer: the next failure overwrites the text, and a success leaves the old
// one standing.
const char* VXAL_GetErrorMsg() { return vxal::error::m_msg; }
