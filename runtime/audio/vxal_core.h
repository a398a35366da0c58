#pragma once
// The ground of the audio library: its result codes and error message, the
// five host hook tables (memory, files, log lines, mutexes, threads) with
// their built-in defaults, and the wrappers the library reaches them through.
//
// Rules:
//  A1. Every raw block, file, log line, mutex and thread of the library goes
//      through the hooks here; nothing in runtime/audio calls the platform for
//      them directly. (The one exception is the end-of-playback queue, a
//      static made before any hook exists, which keeps a std::mutex.)
//  A2. A hook table given to a setter has every field set, or it is refused
//      with 3 and the hooks in place stay. A null table installs the defaults.
//  A3. vxal::malloc returns zero-filled memory.
//  A4. The mutex of the hooks is re-entrant on one thread.
//  A5. Only the game thread writes the error message (vxal::error::set).
#include <cstddef>
#include <cstdint>

typedef uint32_t vxal_result_t;
enum : vxal_result_t {
    VXAL_SUCCESS = 0,
    VXAL_ERR_FAILED = 1,
    VXAL_ERR_UNINITIALISED = 2,
    VXAL_ERR_NULL_PARAM = 3,
    VXAL_ERR_INVALID_OPERATION = 4,
    VXAL_ERR_INVALID_INDEX = 5,
    VXAL_ERR_INVALID_INSTANCE = 6,
    VXAL_ERR_INVALID_VALUE = 7,
    VXAL_EMPTY = 8,
};

struct vxal_alloc_fns_t {
    void* (*malloc)(size_t bytes);
    void* (*aligned_alloc)(size_t alignment, size_t bytes);
    void (*free)(void* memory);
};

struct vxal_fs_fns_t {
    int (*open)(const char* path, void* user, void (*onLoad)(void* file, void* user), void (*onError)(void* user));
    int (*close)(void* file);
    size_t (*read)(void* destination, size_t size, size_t count, void* file);
    int (*seek)(void* file, int64_t offset, int origin);
    int64_t (*tell)(void* file);
};

struct vxal_log_fns_t {
    void (*log)(int level, const char* text);
};

struct vxal_mutex_fns_t {
    void* (*create)();
    void (*destroy)(void* handle);
    void (*lock)(void* handle);
    void (*unlock)(void* handle);
};

struct vxal_thrd_fns_t {
    void (*create)(void** handleSlot, void* (*entry)(void*), void* argument);
    void (*join)(void* handle);
    void (*sleep)(unsigned milliseconds);
    bool (*stop_requested)(void* handle);
};

vxal_result_t VXAL_SetAllocatorFunctions(const vxal_alloc_fns_t* fns);
vxal_result_t VXAL_SetFilesystemFunctions(const vxal_fs_fns_t* fns);
vxal_result_t VXAL_SetLogFunctions(const vxal_log_fns_t* fns);
vxal_result_t VXAL_SetMutexFunctions(const vxal_mutex_fns_t* fns);
vxal_result_t VXAL_SetThreadFunctions(const vxal_thrd_fns_t* fns);
const char* VXAL_GetErrorMsg();

namespace vxal {

namespace error {
extern char m_msg[1024];
vxal_result_t set(vxal_result_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace error

void* malloc(size_t bytes);
void* aligned_alloc(size_t alignment, size_t bytes);
void free(void* memory);

namespace log {
extern void (*_log)(int level, const char* text);
void init(const vxal_log_fns_t* fns);
void _prelog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace log

enum LogLevel { kLogDevice = 1, kLogError = 2, kLogWarning = 3, kLogNote = 4, kLogTrace = 5 };

class mutex {
public:
    static void init(const vxal_mutex_fns_t* fns);
    mutex();
    ~mutex();
    mutex(mutex&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock();
    void unlock();

private:
    void* m_handle = nullptr;
};

class thread {
public:
    static void init(const vxal_thrd_fns_t* fns);
    thread() = default;
    thread(void* (*entry)(void*), void* argument);
    thread(thread&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    thread& operator=(thread&& other) noexcept {
        void* mine = m_handle;
        m_handle = other.m_handle;
        other.m_handle = mine;
        return *this;
    }
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;
    ~thread() { join(); }
    void join();
    bool stop_requested() const;
    bool running() const { return m_handle != nullptr; }
    // Joins a thread this object holds, then starts one into this object's
    // own slot (so the new thread may read the object at once).
    void start(void* (*entry)(void*), void* argument);
    static void sleep(unsigned milliseconds);

private:
    void* m_handle = nullptr;
};

// Installs the built-in default of every hook table the host has not set.
void InstallMissingDefaults();

// The default thread hook's sleep in nanoseconds for a millisecond count
// (saturating; shared by the default hook and its test).
int64_t DefaultSleepNanoseconds(uint64_t milliseconds);

}  // namespace vxal

// Mixer-call diagnostics: after a mixer call, a pending mixer error is
// logged at level 2 as one five-line entry (the error and its text, then
// the step, file, function and line). Returns the code; callers go on.
int __CheckAL(const char* step, const char* file, const char* function, int line);
