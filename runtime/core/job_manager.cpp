/*
 * Runs queued functions on a pool of worker threads, plus one main queue that the caller of
 * JobManager::Process drains itself. The manager picks a worker, which keeps its jobs in a ring of
 * JobTask pointers and starts its thread on demand; the thread ends after a long idle spell.
 * Tokens are reference counts in the manager's map, and a job stays queued while a token it
 * depends on is still there. Where locks nest, the order is the thread's wake mutex, the worker's
 * mutex, then the manager's. Init must come before the first job, since it creates the workers.
 */
#include "runtime/core/job_manager.h"

#include "runtime/core/console.h"
#include "runtime/core/error_report.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"

#include <sched.h>
#include <cstdlib>
#include <cstring>

// Workers reach the token map through this pointer and hold no link to their manager, so it must
// point at the manager that owns them. While it is null, dependencies count as satisfied and
// tokens are neither acquired nor released.
JobManager* g_pJobMan = nullptr;

namespace {

// One counter serves all workers and is not reset by JobManager::Init, so an id identifies a
// single job whichever queue holds it. Ids start at 0, which leaves -1 free to mean "no job".
std::atomic<int64_t> g_CurrJobID{0};

constexpr int64_t kIdleThreadLife = 9999999;  // microseconds idle before a thread ends
// Slightly longer than kIdleThreadLife, so one wait that runs its full length is enough for the
// next idle round to end the thread.
constexpr int64_t kIdleWait = 10000000;       // microseconds of one idle wait
constexpr int64_t kBlockedRetry = 250;        // microseconds between tries when all jobs wait

}  // namespace

int64_t GetNextJobID() { return g_CurrJobID.fetch_add(1); }

// ---------------------------------------------------------------------------
// JobTask
// ---------------------------------------------------------------------------

JobTask::~JobTask() { KV_FREE(m_pDependencies); }

// A dependency is satisfied once its token has left the manager's map, so a token that was never
// generated does not block either. ExecuteJob calls this with the worker's mutex held, and the
// check takes the manager's mutex inside it.
bool JobTask::HasUnsatisfiedDependencies() const {
    return m_pDependencies && m_numDependencies > 0 && g_pJobMan &&
           g_pJobMan->CheckTaskTokensExist(m_pDependencies, m_numDependencies);
}

// ---------------------------------------------------------------------------
// JobWorker
// ---------------------------------------------------------------------------

JobWorker::JobWorker(int index, bool ownsThread) : m_ownsThread(ownsThread), m_index(index) {
    m_ppJobs = static_cast<JobTask**>(KV_ALLOC(sizeof(JobTask*) * size_t(m_capacity)));
    m_pMutex = new Mutex("JobWorker");
}

JobWorker::~JobWorker() {
    // Stops and joins the thread and empties the queue first, because the thread uses the ring and
    // the mutex freed below.
    Terminate();
    if (CThread* thread = m_pThread.load()) {
        thread->CleanPlatformSpecificData();
        delete thread->m_pTermMutex;
        delete thread;
    }
    KV_FREE(m_ppJobs);
    delete m_pMutex;
}

// Values of m_state: 0 no thread, 1 running, 2 idle, 3 told to stop, 4 loop left. Storing 4 is the
// thread's last use of the worker, so whoever sees 4 can join it while holding the worker's mutex
// without a deadlock.
void* JobWorker::WorkerLoop(void* threadArg) {
    CThread* thread = static_cast<CThread*>(threadArg);
    JobWorker* worker = static_cast<JobWorker*>(thread->m_pArgument);
    while (!thread->QuitRequested()) worker->Process();
    worker->m_state.store(4);
    return nullptr;
}

// Does nothing if no thread was started or it was already joined. The CThread object is kept, and
// Start uses it again.
void JobWorker::JoinThread() {
    if (!m_threadRunning) return;
    m_pThread.load()->WaitForExit();
    m_threadRunning = false;
}

// AddNewJob calls this with the worker's mutex held and the state at 0. The main worker owns no
// thread and returns at once.
void JobWorker::Start() {
    if (!m_ownsThread) return;
    CThread* thread = m_pThread.load();
    if (m_threadRunning) {
        dbg_csol->Output("Job worker thread %d being restarted incorrectly\n", m_index);
        thread->RequestQuit();
        thread->WakeUp();
        JoinThread();
    }
    if (!thread) {
        thread = new CThread;
        thread->m_bPassSelf = true;
        thread->m_pTermMutex = new Mutex("TermMutex");
        m_pThread.store(thread);
    }
    // The object may have served an earlier thread that was asked to quit; with the flag still
    // set, the new loop would end before its first round.
    thread->m_bQuit = false;
    // Running before the thread exists, so that its first idle round (state
    // 2) cannot be overwritten.
    m_state.store(1);
    if (thread->Start(WorkerLoop, this, "Job Worker Thread", 1)) {
        m_threadRunning = true;
    } else {
        // Back to 0, so the job stays queued and the next AddNewJob tries to start the thread
        // again.
        m_state.store(0);
    }
}

// One round of work: run a job if there is one, otherwise go idle, wait, or decide to stop. The
// manager calls it for the main worker, where the thread pointer stays null and so nothing here
// sleeps.
void JobWorker::Process() {
    CThread* thread = m_ownsThread ? m_pThread.load() : nullptr;
    if (m_numJobs.load() > 0) {
        if (thread) {
            int32_t state = m_state.load();
            // Moves an idle worker to running but leaves 3 and 4 alone, since overwriting them
            // would lose a stop in progress. A failed exchange reloads the state, so each try
            // decides on the current value.
            while (state != 3 && state != 4 && state != 1 && !m_state.compare_exchange_weak(state, 1)) {}
        }
        // Jobs are queued but all of them wait for tokens. Releasing a token wakes no worker, so
        // the thread polls.
        if (!ExecuteJob() && thread) Timing_Sleep(kBlockedRetry, false);
        return;
    }

    if (thread && !thread->LockConditionMutex()) thread = nullptr;
    m_pMutex->Lock();
    // Checked again under both mutexes, because a job or a stop may have arrived since the
    // unlocked test above.
    if (m_numJobs.load() == 0 && m_state.load() != 3) {
        if (m_state.load() != 2) {
            // Only the first idle round sets the start time; later rounds find state 2 and measure
            // from it. Running a job sets the state to 1, so the next idle spell starts afresh.
            m_idleSince = Timing_Time();
            m_state.store(2);
        } else if (thread && Timing_Time() - m_idleSince > kIdleThreadLife) {
            // Set while the wake mutex is held. AddNewJob checks for 3 under that same mutex, so
            // it either queues its job before this decision or waits for the thread to finish and
            // starts a new one.
            m_state.store(3);
            thread->WakeUp();
            thread->RequestQuit();
            m_pMutex->Unlock();
            thread->UnlockConditionMutex();
            return;
        }
    }
    m_pMutex->Unlock();
    if (thread) {
        if (m_state.load() == 2)
            thread->SleepUntilWoken(kIdleWait);
        else
            thread->UnlockConditionMutex();
    }
}

// Runs the first job in the queue whose dependencies are satisfied. Returns false only when jobs
// are queued and all are blocked; an empty queue returns true, so the caller does not pause for
// it.
bool JobWorker::ExecuteJob() {
    if (m_numJobs.load() == 0) return true;
    m_pMutex->Lock();
    if (m_numJobs.load() == 0) {
        m_pMutex->Unlock();
        return true;
    }
    JobTask* task = m_ppJobs[m_head];
    if (task->HasUnsatisfiedDependencies()) {
        int32_t at = (m_head + 1) % m_capacity;
        while (at != m_tail && m_ppJobs[at]->HasUnsatisfiedDependencies()) at = (at + 1) % m_capacity;
        if (at == m_tail) {
            m_pMutex->Unlock();
            return false;
        }
        JobTask* runnable = m_ppJobs[at];
        // The blocked head takes the slot of the job that runs, so removal still happens at the
        // head. With A and B blocked and C ready, C runs and the queue becomes B, A: queue order
        // is not kept among blocked jobs.
        m_ppJobs[at] = task;
        task = runnable;
    }
    m_head = (m_head + 1) % m_capacity;
    m_numJobs.fetch_sub(1);
    // Marked running before the lock is released, so HasJobFinished never
    // sees the job in neither place.
    m_executingId.store(task->m_id);
    m_pMutex->Unlock();

    // Runs without the worker's mutex, so others can add, remove or query jobs on this worker in
    // the meantime.
    task->m_pFunction(task->m_argument);
    // Released before the executing id is cleared, so once HasJobFinished reports true the job's
    // hold on its token is already gone.
    if (task->m_token >= 0 && g_pJobMan) g_pJobMan->ReleaseTaskToken(task->m_token);
    m_executingId.store(-1);
    delete task;
    return true;
}

// Queues a job and returns its id, or -1 for a null function. A negative token means none. Apart
// from the main worker, this also starts the thread or wakes it if it is idle.
int64_t JobWorker::AddNewJob(JobFunction function, JobFunction cleanup, int64_t argument, int32_t token,
                             const int32_t* dependencies, int32_t dependencyCount) {
    if (!function) return -1;
    JobTask* task = new JobTask;
    int64_t id = GetNextJobID();
    task->m_id = id;
    task->m_pFunction = function;
    task->m_pCleanup = cleanup;
    task->m_argument = argument;
    if (token >= 0) {
        task->m_token = token;
        // Taken before the job is queued, since the job could otherwise run and release the token
        // first. A generated token has count 1, this makes it 2, the finished job brings it back
        // to 1, and the generator's own release removes it and unblocks the dependents.
        if (g_pJobMan) g_pJobMan->AcquireTaskToken(token);
    }
    if (dependencies && dependencyCount > 0) {
        // A private copy, so the caller's array need not outlive the call; the task's destructor
        // frees it.
        task->m_pDependencies = static_cast<int32_t*>(KV_ALLOC(sizeof(int32_t) * size_t(dependencyCount)));
        std::memcpy(task->m_pDependencies, dependencies, sizeof(int32_t) * size_t(dependencyCount));
        task->m_numDependencies = dependencyCount;
    }

    // Hold the thread's wake mutex so that it cannot go to sleep between its
    // check for work and its wait. A thread that is stopping is let finish
    // first (checked again under the wake mutex, since the thread decides to
    // stop while holding it).
    CThread* wakeThread = nullptr;
    if (m_ownsThread) {
        for (;;) {
            while (m_state.load() == 3) sched_yield();
            wakeThread = m_pThread.load();
            if (wakeThread && !wakeThread->LockConditionMutex()) wakeThread = nullptr;  // still starting
            if (!wakeThread) break;
            if (m_state.load() != 3) break;
            wakeThread->UnlockConditionMutex();
        }
    }

    m_pMutex->Lock();
    // One slot always stays empty, so that m_head == m_tail can only mean an empty ring. With
    // capacity 4, the ring grows when a fourth job arrives.
    if (m_numJobs.load() >= m_capacity - 1) {
        int32_t oldCapacity = m_capacity;
        int32_t capacity = oldCapacity ? oldCapacity * 2 : 2;
        KV_SETLENGTH(&m_ppJobs, sizeof(JobTask*) * size_t(capacity));
        // For example, capacity 4, head 3 and tail 2 hold jobs in slots 3, 0, 1. After growing to
        // 8, slots 0 and 1 are copied to 4 and 5 and the tail becomes 6, so the jobs run on from 3
        // to 5.
        if (m_tail < m_head) {
            // Wrapped: the entries before the tail follow the old end.
            for (int32_t i = 0; i < m_tail; i++) m_ppJobs[oldCapacity + i] = m_ppJobs[i];
            m_tail += oldCapacity;
        }
        m_capacity = capacity;
    }
    m_ppJobs[m_tail] = task;
    m_tail = (m_tail + 1) % m_capacity;
    int32_t queued = m_numJobs.fetch_add(1) + 1;
    if (queued > m_maxJobs) m_maxJobs = queued;

    // Without the wake mutex in hand (the thread did not exist yet when this
    // call began) the wake-up waits until the worker's mutex is released, to
    // keep the lock order; it is not lost, since an idle thread holds its wake
    // mutex from its check for work until it waits.
    bool wakeLater = false;
    if (m_ownsThread) {
        // The old thread has left its loop but is not joined yet. Joining it and setting 0 lets
        // the next test start a new one for this job.
        if (m_state.load() == 4) {
            JoinThread();
            m_state.store(0);
        }
        if (m_state.load() == 0)
            Start();
        else if (m_state.load() == 2) {
            if (wakeThread)
                wakeThread->WakeUp();
            else
                wakeLater = true;
        }
    }
    m_pMutex->Unlock();
    if (wakeThread) wakeThread->UnlockConditionMutex();
    if (wakeLater) m_pThread.load()->WakeUp();
    return id;  // the task may have run and gone already
}

// Removes a job that is still queued and calls its cleanup, with the worker's mutex held. A job
// already running is no longer in the ring, so the result is false for it.
bool JobWorker::RemoveJob(int64_t id) {
    MutexHolder hold(m_pMutex);
    int32_t count = m_numJobs.load();
    for (int32_t n = 0; n < count; n++) {
        int32_t at = (m_head + n) % m_capacity;
        JobTask* task = m_ppJobs[at];
        if (task->m_id != id) continue;
        if (task->m_pCleanup) task->m_pCleanup(task->m_argument);
        delete task;
        // Closes the gap by moving the later jobs one slot forward, which keeps their order.
        for (int32_t k = n; k + 1 < count; k++)
            m_ppJobs[(m_head + k) % m_capacity] = m_ppJobs[(m_head + k + 1) % m_capacity];
        // Adding the capacity first keeps the value from going negative: with capacity 8, tail 0
        // becomes 7.
        m_tail = (m_tail + m_capacity - 1) % m_capacity;
        m_numJobs.fetch_sub(1);
        return true;
    }
    return false;
}

// An issued id counts as finished when it is neither running nor queued here, so a removed job, or
// one held by another worker, also gives true.
bool JobWorker::HasJobFinished(int64_t id) {
    MutexHolder hold(m_pMutex);
    if (m_executingId.load() == id) return false;
    int32_t count = m_numJobs.load();
    for (int32_t n = 0; n < count; n++)
        if (m_ppJobs[(m_head + n) % m_capacity]->m_id == id) return false;
    return true;
}

// Joins a thread that ended after idling, so that it does not stay unjoined until the next job
// arrives. In any other state it changes nothing.
void JobWorker::CleanupFinishedThread() {
    CThread* thread = m_pThread.load();
    if (thread && !thread->LockConditionMutex()) thread = nullptr;
    m_pMutex->Lock();
    if (m_state.load() == 4) {
        JoinThread();
        m_state.store(0);
    }
    m_pMutex->Unlock();
    if (thread) thread->UnlockConditionMutex();
}

// Stops the thread after the job it is running, then empties the queue on the calling thread. The
// state ends at 0 and the ring is kept, so a later AddNewJob starts the thread again.
void JobWorker::Terminate() {
    // The wake mutex before the worker's mutex, as everywhere else.
    CThread* thread = m_pThread.load();
    bool held = thread && thread->LockConditionMutex();
    m_pMutex->Lock();
    int32_t state = m_state.load();
    bool stop = thread && state != 3 && state != 4;
    if (stop) {
        m_state.store(3);
        thread->RequestQuit();
        if (held) thread->WakeUp();
    }
    // Read under the mutex and independent of the stop above: a thread already in state 3 or 4
    // still has to be joined.
    bool join = m_threadRunning;
    m_pMutex->Unlock();
    if (held)
        thread->UnlockConditionMutex();
    else if (stop)
        thread->WakeUp();  // after the worker's mutex, as in AddNewJob

    // Joined without the worker's mutex: the thread may need it to finish its
    // round.
    if (join) thread->WaitForExit();

    m_pMutex->Lock();
    if (join) m_threadRunning = false;
    m_state.store(0);
    int32_t count = m_numJobs.load();
    for (int32_t n = 0; n < count; n++) {
        JobTask* task = m_ppJobs[(m_head + n) % m_capacity];
        // A job without a cleanup is run here instead of being dropped, without a look at its
        // dependencies.
        if (task->m_pCleanup)
            task->m_pCleanup(task->m_argument);
        else
            task->m_pFunction(task->m_argument);
        delete task;
    }
    m_head = m_tail = 0;
    m_numJobs.store(0);
    m_pMutex->Unlock();
}

// ---------------------------------------------------------------------------
// JobManager
// ---------------------------------------------------------------------------

JobManager::JobManager() : m_pTokens(new CHashMap<int, int, 3>), m_pMutex(new Mutex("JobManager")) {}

JobManager::~JobManager() {
    // Workers go first: a job still finishing on a thread may release its token, which needs the
    // map and mutex deleted below.
    FreeWorkers();
    delete m_pTokens;
    delete m_pMutex;
}

void JobManager::FreeWorkers() {
    for (int32_t i = 0; i < m_numWorkers; i++) delete m_ppWorkers[i];
    KV_FREE(m_ppWorkers);
    m_ppWorkers = nullptr;
    m_numWorkers = 0;
    delete m_pMainWorker;
    m_pMainWorker = nullptr;
}

void JobManager::Init() { Init(CThread::GetNumAvailableHardwareThreads()); }

// Can be called again: the old workers are terminated, their remaining jobs are cleaned up or run,
// and all earlier tokens are forgotten.
void JobManager::Init(int hardwareThreads) {
    FreeWorkers();
    // There is at least one worker: 1, 2 or 3 hardware threads give 1, 4 give 2, and 8 give 6.
    m_numWorkers = hardwareThreads < 4 ? 1 : hardwareThreads - 2;
    m_ppWorkers = static_cast<JobWorker**>(KV_ALLOC(sizeof(JobWorker*) * size_t(m_numWorkers)));
    for (int32_t i = 0; i < m_numWorkers; i++) m_ppWorkers[i] = new JobWorker(i, true);
    m_pMainWorker = new JobWorker(-1, false);
    m_nextToken.store(0);
    delete m_pTokens;
    m_pTokens = new CHashMap<int, int, 3>;
    delete m_pMutex;
    m_pMutex = new Mutex("JobManager");
}

int64_t JobManager::AddNewJob(JobFunction function, JobFunction cleanup, int64_t argument, int32_t token,
                              const int32_t* dependencies, int32_t dependencyCount, bool onMainThread) {
    if (m_numWorkers == 0 || onMainThread)
        return m_pMainWorker->AddNewJob(function, cleanup, argument, token, dependencies, dependencyCount);

    // Counts and states are read without locks: the caller never waits on a
    // busy worker. At most 8 workers are sampled: beyond 8, at random
    // (repeats allowed), otherwise in index order. An idle worker with
    // nothing queued is taken at once; else the one with the fewest queued
    // jobs, the first sampled among equals.
    const int32_t samples = m_numWorkers < 8 ? m_numWorkers : 8;
    JobWorker* chosen = nullptr;
    int32_t fewest = 0;
    for (int32_t n = 0; n < samples; n++) {
        JobWorker* worker = m_ppWorkers[m_numWorkers > 8 ? std::rand() % m_numWorkers : n];
        const int32_t queued = worker->GetNumTasks();
        // A worker busy with its last job also has nothing queued, but its state is 1, so the
        // search goes on for one that is really idle.
        if (queued == 0 && worker->GetState() == 2) {
            chosen = worker;
            break;
        }
        // The strict comparison keeps the earlier worker on a tie: queues of 3, 1 and 1 choose the
        // second.
        if (!chosen || queued < fewest) {
            chosen = worker;
            fewest = queued;
        }
    }
    return chosen->AddNewJob(function, cleanup, argument, token, dependencies, dependencyCount);
}

// Runs main-queue jobs until the queue is empty or the budget, in microseconds, is used up, and
// returns what is left. A budget of 2000 with 500 spent returns 1500; an overrun returns 0.
int64_t JobManager::Process(int64_t budget) {
    int64_t deadline = Timing_Time() + budget;
    if (m_pMainWorker) {
        while (m_pMainWorker->GetNumTasks() > 0) {
            m_pMainWorker->Process();
            // Tested after each round, so even a zero budget gives the main queue one try. A
            // running job is not interrupted and can overrun the deadline.
            if (Timing_Time() >= deadline) break;
        }
    }
    // Visits one worker per call, chosen by the frame number, which spreads the locking and
    // joining over several frames.
    if (m_numWorkers > 0)
        m_ppWorkers[g_GlobalGameFrame.load(std::memory_order_relaxed) % m_numWorkers]->CleanupFinishedThread();
    int64_t left = deadline - Timing_Time();
    return left < 1 ? 0 : left;
}

bool JobManager::RemoveJob(int64_t id) {
    for (int32_t i = 0; i < m_numWorkers; i++)
        if (m_ppWorkers[i]->RemoveJob(id)) return true;
    return m_pMainWorker && m_pMainWorker->RemoveJob(id);
}

// The manager does not record which worker got a job, so all of them must report it finished.
bool JobManager::HasJobFinished(int64_t id) {
    for (int32_t i = 0; i < m_numWorkers; i++)
        if (!m_ppWorkers[i]->HasJobFinished(id)) return false;
    return !m_pMainWorker || m_pMainWorker->HasJobFinished(id);
}

int32_t JobManager::GetNumTasks() const {
    int32_t total = m_pMainWorker ? m_pMainWorker->GetNumTasks() : 0;
    for (int32_t i = 0; i < m_numWorkers; i++) total += m_ppWorkers[i]->GetNumTasks();
    return total;
}

void JobManager::Terminate() {
    for (int32_t i = 0; i < m_numWorkers; i++) m_ppWorkers[i]->Terminate();
    if (m_pMainWorker) m_pMainWorker->Terminate();
}

// Returns a token of count 1 that belongs to the caller; jobs depending on it stay blocked until
// it is released as often as it was acquired, this first count included.
int32_t JobManager::GenTaskToken() {
    MutexHolder hold(m_pMutex);
    int32_t token;
    // Skips tokens still alive after the counter has wrapped around.
    do {
        token = m_nextToken.fetch_add(1);
        // After 2147483647 has been handed out the counter wraps to a negative number. It restarts
        // at 0, since AddNewJob takes a negative token to mean none.
        if (m_nextToken.load() < 0) m_nextToken.store(0);
    } while (token < 0 || m_pTokens->Find(token));
    m_pTokens->Insert(token, 1);
    return token;
}

void JobManager::AcquireTaskToken(int32_t token) {
    m_pMutex->Lock();
    int* count = m_pTokens->Find(token);
    if (count) ++*count;
    m_pMutex->Unlock();
    // Reported after unlocking, so the error handler does not run with the manager's mutex held.
    // The pointer is only compared with null here, as its entry may be gone by now.
    if (!count) Core_ReportError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
}

void JobManager::ReleaseTaskToken(int32_t token) {
    m_pMutex->Lock();
    int* found = m_pTokens->Find(token);
    // Copied because the entry may be deleted below, while the error checks after the unlock still
    // need its old count.
    int count = found ? *found : 0;
    if (found) {
        if (count == 1)
            m_pTokens->Delete(token);
        else if (count >= 2)
            --*found;
    }
    m_pMutex->Unlock();
    if (!found)
        Core_ReportError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    else if (count < 1)
        Core_ReportError(
            "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token,
            count - 1);
}

bool JobManager::CheckTaskTokenExists(int32_t token) {
    MutexHolder hold(m_pMutex);
    return m_pTokens->Find(token) != nullptr;
}

// True if at least one token is alive. A single lock covers the whole list, so all tokens are
// judged at the same moment.
bool JobManager::CheckTaskTokensExist(const int32_t* tokens, int32_t count) {
    if (!tokens || count <= 0) return false;
    MutexHolder hold(m_pMutex);
    for (int32_t i = 0; i < count; i++)
        if (m_pTokens->Find(tokens[i])) return true;
    return false;
}
