#pragma once
// Threads and locks of the runtime core: SLock (exclusive-only read-write
// lock), Mutex (recursive) and CThread (a worker thread that sleeps on a
// private condition variable until it is given work).
#include <pthread.h>
#include <atomic>
#include <cstdint>

// A read-write lock taken only on the writer side and never re-entered.
// Constant-initialised, so a static SLock works before any constructor has
// run (the allocator locks rely on this).
class SLock {
public:
    constexpr SLock() = default;
    SLock(const SLock&) = delete;
    SLock& operator=(const SLock&) = delete;

    // Re-creates the lock with default attributes; only on an unlocked lock.
    void Init();
    void Lock() { pthread_rwlock_wrlock(&m_lock); }
    void Unlock() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock = PTHREAD_RWLOCK_INITIALIZER;
};

// A recursive mutex: a thread may take it again while it holds it, and must
// unlock it as many times. The name is for the reader of the code only.
class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Re-creates the mutex; only on an unlocked mutex.
    void Init(const char* name);
    // True when the lock was taken.
    bool Lock() { return pthread_mutex_lock(&m_mutex) == 0; }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    void Create();
    pthread_mutex_t m_mutex;
};

// Holds a Mutex for a scope.
class MutexHolder {
public:
    explicit MutexHolder(Mutex* mutex) : m_pMutex(mutex) { m_pMutex->Lock(); }
    ~MutexHolder() { m_pMutex->Unlock(); }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

private:
    Mutex* m_pMutex;
};

// A thread with a private wake mutex and condition variable.
//
// Life of a CThread, all steps by its owner:
//   1. construct (pass-self is set), give it a TermMutex, Start;
//   2. the thread function loops until QuitRequested();
//   3. RequestQuit(), WakeUp(), WaitForExit(), CleanPlatformSpecificData(),
//      delete the TermMutex, delete the CThread.
//
// Wake protocol: a producer that hands the thread work takes the wake mutex
// (LockConditionMutex) before it publishes the work and calls WakeUp before
// releasing it, or after (the waiting flag, cleared by WakeUp under the
// mutex, holds a thread that waited by then until it is signalled); the
// thread takes the wake mutex before it checks for work and keeps it until
// SleepUntilWoken releases it. So a wake-up cannot fall between the check
// and the wait, although a WakeUp while the thread is not waiting is not
// remembered.
class CThread {
public:
    using ThreadFunc = void* (*)(void*);

    CThread() = default;
    ~CThread() { CleanPlatformSpecificData(); }
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Creates the wake record (kept when the CThread is started again) and
    // the thread. False when the thread could not be created (running stays
    // 0). Name and priority are not used here.
    bool Start(ThreadFunc function, void* argument, const char* name, int priority);
    // Joins the thread; once only.
    void WaitForExit();

    // The wake mutex is recursive; these keep its depth counter. Lock is
    // false (and takes nothing) while the thread has no wake record yet; only
    // a true Lock is to be matched by an Unlock.
    bool LockConditionMutex();
    void UnlockConditionMutex();

    // Waits for WakeUp for at most `microseconds` (no limit when negative),
    // measured on the monotonic clock. Any levels of the wake mutex that the
    // calling thread holds are given up first; none is held on return.
    // 0 when woken, 1 when the time ran out, -1 on any other failure.
    int SleepUntilWoken(int64_t microseconds);
    // Wakes the thread if it waits in SleepUntilWoken; otherwise nothing.
    void WakeUp();
    // Destroys the wake record (mutex, condition); safe to call twice.
    void CleanPlatformSpecificData();

    // Quit request, read and written under the TermMutex.
    void RequestQuit();
    bool QuitRequested();

    static void Sleep(int milliseconds);
    static int GetNumAvailableHardwareThreads();

    pthread_t m_handle{};
    int32_t m_createResult = 0;
    bool m_bQuit = false;               // under m_pTermMutex
    std::atomic<uint8_t> m_running{0};  // 1 from Start until the function returns
    uint8_t m_spare = 0;
    bool m_bPassSelf = true;  // function receives the CThread, not the argument
    void* m_pArgument = nullptr;
    ThreadFunc m_pFunction = nullptr;
    Mutex* m_pTermMutex = nullptr;      // owned by the owner, not by the thread
    std::atomic<uint8_t> m_waiting{0};  // 1 while in SleepUntilWoken; changed under the wake mutex

    struct WakeRecord {
        pthread_mutex_t mutex;          // recursive
        pthread_cond_t cond;            // on CLOCK_MONOTONIC
        std::atomic<int32_t> depth{0};  // levels held by the holder
    };
    // Atomic: an owner may read it while another thread starts the CThread.
    std::atomic<WakeRecord*> m_pWake{nullptr};

private:
    static void* thread_main(void* self);
    void CreateWakeRecord();
};
