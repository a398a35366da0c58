#pragma once
// Background jobs: a small pool of worker threads, plus a main-thread worker
// whose jobs run inside the frame's idle time (JobManager::Process).
//
// A job may carry a task token that others wait for: a job whose dependency
// tokens still exist is skipped until they are all released. Tokens are
// reference-counted; a job holds one reference on its own token until it has
// run.
//
// Worker states: 0 not started (the main-thread worker stays here), 1 running,
// 2 idle, 3 stopping, 4 thread ended. Threads start with their first job and
// end after ten seconds without work; an ended thread is joined by the next
// job for that worker or by JobManager::Process, one worker per frame.
//
// Lock order: a worker thread's wake mutex, then the worker's mutex, then the
// manager's mutex.
#include "runtime/core/hash_map.h"
#include "runtime/core/threads.h"

#include <atomic>
#include <cstdint>

// Job and clean-up functions receive the job's argument.
using JobFunction = void (*)(int64_t argument);

// Ids of jobs, from 0, unique in the process.
int64_t GetNextJobID();

struct JobTask {
    int64_t m_id = -1;
    JobFunction m_pFunction = nullptr;
    JobFunction m_pCleanup = nullptr;  // may be null
    int64_t m_argument = 0;
    int32_t m_token = -1;                // -1: none; referenced until the job has run
    int32_t* m_pDependencies = nullptr;  // owned; null for none
    int32_t m_numDependencies = 0;

    JobTask() = default;
    ~JobTask();
    JobTask(const JobTask&) = delete;
    JobTask& operator=(const JobTask&) = delete;

    // True when any dependency token still exists.
    bool HasUnsatisfiedDependencies() const;
};

class JobWorker {
public:
    JobWorker(int index, bool ownsThread);
    // Terminates, then frees the ring, the thread and the mutex.
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Starts the thread (workers that own one; state 1 once created).
    void Start();
    // One round of the worker: runs a job, or goes idle and waits for one.
    void Process();
    // Runs the first runnable queued job. False when jobs are queued but all
    // wait on dependencies.
    bool ExecuteJob();
    // Queues a job and wakes or starts the thread. -1 for a null function.
    int64_t AddNewJob(JobFunction function, JobFunction cleanup, int64_t argument, int32_t token,
                      const int32_t* dependencies, int32_t dependencyCount);
    // Takes a queued job out, calling its clean-up function. False when the
    // job is not queued here.
    bool RemoveJob(int64_t id);
    // False while the job is queued here or running here.
    bool HasJobFinished(int64_t id);
    int32_t GetNumTasks() const { return m_numJobs.load(); }
    int32_t GetState() const { return m_state.load(); }
    // Joins an ended thread (state 4 -> 0).
    void CleanupFinishedThread();
    // Stops and joins the thread, then disposes of every queued job (its
    // clean-up function, or its job function when it has none). State 0.
    void Terminate();

    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetIndex() const { return m_index; }
    bool HasThread() const { return m_threadRunning; }

private:
    static void* WorkerLoop(void* thread);
    void JoinThread();  // under the worker's mutex

    bool m_ownsThread;
    // Created on the first Start and kept until the worker is destroyed, so a
    // producer holding its wake mutex never sees it freed; each start runs a
    // new system thread on it.
    std::atomic<CThread*> m_pThread{nullptr};
    bool m_threadRunning = false;  // a system thread exists and is not joined (worker's mutex)
    JobTask** m_ppJobs;            // ring of m_capacity entries, head to tail
    int32_t m_head = 0;
    int32_t m_tail = 0;
    std::atomic<int32_t> m_numJobs{0};
    int32_t m_capacity = 8;
    int32_t m_maxJobs = 0;  // highest number of queued jobs seen
    int32_t m_index;        // -1 for the main-thread worker
    std::atomic<int32_t> m_state{0};
    std::atomic<int64_t> m_executingId{-1};
    Mutex* m_pMutex;           // "JobWorker": ring, head, tail, capacity
    int64_t m_idleSince = -1;  // Timing_Time microseconds
};

class JobManager {
public:
    JobManager();
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Creates the workers (one when the machine has fewer than four hardware
    // threads, else that number less two) and the main-thread worker. No
    // thread starts here.
    void Init();
    // Same, with the hardware thread count given.
    void Init(int hardwareThreads);
    void Start() {}

    // Queues a job on a pool worker (an idle one with nothing queued, else the
    // one with the fewest queued jobs, among at most eight sampled: in index
    // order, or at random when there are more than eight), or on the
    // main-thread worker when there is no pool worker or onMainThread is set.
    // Returns the job id, -1 for a null function.
    int64_t AddNewJob(JobFunction function, JobFunction cleanup, int64_t argument, int32_t token = -1,
                      const int32_t* dependencies = nullptr, int32_t dependencyCount = 0, bool onMainThread = false);
    // Runs main-thread jobs for up to `budget` microseconds (at least one when
    // any is queued) and joins one ended worker thread. Returns the budget
    // left, 0 when none.
    int64_t Process(int64_t budget);
    bool RemoveJob(int64_t id);
    // An unknown id counts as finished.
    bool HasJobFinished(int64_t id);
    int32_t GetNumTasks() const;
    void Terminate();

    // A new token with one reference.
    int32_t GenTaskToken();
    void AcquireTaskToken(int32_t token);
    // Drops a reference; the last one removes the token, which releases the
    // jobs that depend on it.
    void ReleaseTaskToken(int32_t token);
    bool CheckTaskTokenExists(int32_t token);
    // True when any of the tokens still exists (false for none).
    bool CheckTaskTokensExist(const int32_t* tokens, int32_t count);

    int32_t GetNumWorkers() const { return m_numWorkers; }
    JobWorker* GetWorker(int index) const { return m_ppWorkers[index]; }
    JobWorker* GetMainThreadWorker() const { return m_pMainWorker; }

private:
    void FreeWorkers();

    JobWorker** m_ppWorkers = nullptr;
    int32_t m_numWorkers = 0;
    JobWorker* m_pMainWorker = nullptr;
    std::atomic<int32_t> m_nextToken{0};
    CHashMap<int, int, 3>* m_pTokens;  // token -> reference count, under m_pMutex
    Mutex* m_pMutex = nullptr;         // "JobManager"
};

// The job manager of the runtime, made during start-up.
extern JobManager* g_pJobMan;
