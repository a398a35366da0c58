#include "runtime/core/threads.h"

#include "runtime/core/console.h"

#include <unistd.h>
#include <cerrno>
#include <ctime>

// ---------------------------------------------------------------------------
// SLock, Mutex
// ---------------------------------------------------------------------------

void SLock::Init() {
    pthread_rwlock_destroy(&m_lock);
    pthread_rwlock_init(&m_lock, nullptr);
}

Mutex::Mutex(const char*) { Create(); }

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Init(const char*) {
    pthread_mutex_destroy(&m_mutex);
    Create();
}

void Mutex::Create() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// ---------------------------------------------------------------------------
// CThread
// ---------------------------------------------------------------------------

void* CThread::thread_main(void* self) {
    CThread* thread = static_cast<CThread*>(self);
    void* result = thread->m_pFunction(thread->m_bPassSelf ? thread : thread->m_pArgument);
    thread->m_running.store(0);
    return result;
}

bool CThread::Start(ThreadFunc function, void* argument, const char*, int) {
    m_pArgument = argument;
    m_pFunction = function;
    m_running.store(1);

    // A restarted thread keeps its wake record: its owner may hold the wake
    // mutex while it restarts the thread.
    bool newRecord = !m_pWake;
    if (newRecord) CreateWakeRecord();

    m_createResult = pthread_create(&m_handle, nullptr, thread_main, this);
    if (m_createResult != 0) {
        m_running.store(0);
        if (newRecord) CleanPlatformSpecificData();
        return false;
    }
    return true;
}

void CThread::CreateWakeRecord() {
    WakeRecord* wake = new WakeRecord;
    pthread_mutexattr_t mattr;
    pthread_mutexattr_init(&mattr);
    pthread_mutexattr_settype(&mattr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&wake->mutex, &mattr) != 0) dbg_csol->Output("Error creating thread wake mutex\n");
    pthread_mutexattr_destroy(&mattr);
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    if (pthread_cond_init(&wake->cond, &cattr) != 0)
        dbg_csol->Output("Error creating thread wake condition variable\n");
    pthread_condattr_destroy(&cattr);
    m_pWake.store(wake);
}

void CThread::WaitForExit() { pthread_join(m_handle, nullptr); }

bool CThread::LockConditionMutex() {
    WakeRecord* wake = m_pWake.load();
    if (!wake) return false;
    pthread_mutex_lock(&wake->mutex);
    wake->depth.fetch_add(1);
    return true;
}

void CThread::UnlockConditionMutex() {
    WakeRecord* wake = m_pWake.load();
    if (!wake) return;
    wake->depth.fetch_sub(1);
    pthread_mutex_unlock(&wake->mutex);
}

int CThread::SleepUntilWoken(int64_t microseconds) {
    WakeRecord* wake = m_pWake.load();
    if (!wake) return -1;
    LockConditionMutex();
    // A condition wait releases a recursive mutex only once, so give up the
    // levels taken earlier by this thread until one is left.
    while (wake->depth.load() > 1) UnlockConditionMutex();

    timespec deadline{};
    if (microseconds >= 0) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        int64_t ns = deadline.tv_nsec + (microseconds % 1000000) * 1000;
        deadline.tv_sec += time_t(microseconds / 1000000 + ns / 1000000000);
        deadline.tv_nsec = long(ns % 1000000000);
    }

    // WakeUp clears the flag when it signals, so a return from the wait with
    // the flag still set is spurious and the wait goes on.
    m_waiting.store(1);
    int rc = 0;
    while (m_waiting.load() && rc == 0) {
        rc = microseconds < 0 ? pthread_cond_wait(&wake->cond, &wake->mutex)
                              : pthread_cond_timedwait(&wake->cond, &wake->mutex, &deadline);
    }
    bool woken = m_waiting.load() == 0;
    m_waiting.store(0);
    UnlockConditionMutex();

    if (woken) return 0;
    return rc == ETIMEDOUT ? 1 : -1;
}

void CThread::WakeUp() {
    WakeRecord* wake = m_pWake.load();
    if (!wake) return;
    LockConditionMutex();
    const bool waiting = m_waiting.load() != 0;
    if (waiting) m_waiting.store(0);
    // The waiting thread's own level stays counted while it waits: beyond it
    // and this one, the caller holds the mutex itself.
    const bool nested = wake->depth.load() > 2;
    if (waiting && nested) pthread_cond_signal(&wake->cond);
    UnlockConditionMutex();
    // Not held by the caller: the signal follows the release, so that the
    // woken thread, where it takes the processor at once, does not block at
    // once on the mutex. The cleared flag keeps the wake-up meanwhile.
    if (waiting && !nested) pthread_cond_signal(&wake->cond);
}

void CThread::CleanPlatformSpecificData() {
    WakeRecord* wake = m_pWake.exchange(nullptr);
    if (!wake) return;
    pthread_cond_destroy(&wake->cond);
    pthread_mutex_destroy(&wake->mutex);
    delete wake;
}

void CThread::RequestQuit() {
    if (m_pTermMutex) m_pTermMutex->Lock();
    m_bQuit = true;
    if (m_pTermMutex) m_pTermMutex->Unlock();
}

bool CThread::QuitRequested() {
    if (m_pTermMutex) m_pTermMutex->Lock();
    bool quit = m_bQuit;
    if (m_pTermMutex) m_pTermMutex->Unlock();
    return quit;
}

void CThread::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec ts{milliseconds / 1000, long(milliseconds % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

int CThread::GetNumAvailableHardwareThreads() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : int(n);
}
