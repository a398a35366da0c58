#include "runtime/core/job_manager.h"

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Jobs record what they did here (jobs take a 64-bit argument only).
std::mutex g_logMutex;
std::vector<int64_t> g_ran;      // arguments of job functions, in order
std::vector<int64_t> g_cleaned;  // arguments of clean-up functions
std::atomic<int64_t> g_counter{0};
std::thread::id g_lastThread;

void RecordJob(int64_t argument) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_ran.push_back(argument);
    g_lastThread = std::this_thread::get_id();
}

void RecordCleanup(int64_t argument) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_cleaned.push_back(argument);
}

void CountJob(int64_t) { g_counter++; }

// Squares the number that the argument points at.
void SquareJob(int64_t argument) {
    int64_t* value = reinterpret_cast<int64_t*>(argument);
    *value = *value * *value;
}

// Console text captured while a test runs.
std::string g_console;
void CaptureConsole(const char* text, size_t length, bool lineEnd) {
    g_console.append(text, length).append(lineEnd, '\n');
}

class JobManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        g_cleaned.clear();
        g_counter = 0;
        m_pManager = new JobManager;
        m_pManager->Init(4);  // two pool workers
        m_pManager->Start();
        g_pJobMan = m_pManager;
    }
    void TearDown() override {
        m_pManager->Terminate();
        delete m_pManager;
        g_pJobMan = nullptr;
    }

    // Waits (at most ten seconds) until the counter reaches `count`.
    static bool WaitForCount(int64_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_counter.load() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    int64_t AddMain(int64_t argument, const int32_t* dependencies = nullptr, int32_t count = 0, int32_t token = -1) {
        return m_pManager->AddNewJob(RecordJob, nullptr, argument, token, dependencies, count, true);
    }

    JobManager* m_pManager = nullptr;
};

}  // namespace

TEST(JobManager, Init_WorkerCountFromHardwareThreads) {
    struct Case {
        int hardware, workers;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {16, 14}};
    for (const Case& c : cases) {
        JobManager manager;
        manager.Init(c.hardware);
        EXPECT_EQ(manager.GetNumWorkers(), c.workers) << c.hardware;
        for (int i = 0; i < manager.GetNumWorkers(); i++) {
            EXPECT_EQ(manager.GetWorker(i)->GetState(), 0);
            EXPECT_FALSE(manager.GetWorker(i)->HasThread());
        }
        EXPECT_EQ(manager.GetMainThreadWorker()->GetIndex(), -1);
    }
}

TEST_F(JobManagerTest, PoolJobs_RunAndHandResultsBack) {
    constexpr int kJobs = 300;
    std::vector<int64_t> values(kJobs);
    std::vector<int64_t> ids;
    for (int i = 0; i < kJobs; i++) {
        values[size_t(i)] = i;
        ids.push_back(m_pManager->AddNewJob(SquareJob, nullptr, reinterpret_cast<int64_t>(&values[size_t(i)])));
    }
    EXPECT_EQ(m_pManager->AddNewJob(nullptr, RecordCleanup, 1), -1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int64_t id : ids) {
        while (!m_pManager->HasJobFinished(id) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_TRUE(m_pManager->HasJobFinished(id)) << id;
    }
    for (int i = 0; i < kJobs; i++) EXPECT_EQ(values[size_t(i)], int64_t(i) * i);
    EXPECT_EQ(m_pManager->GetNumTasks(), 0);
    EXPECT_TRUE(m_pManager->GetWorker(0)->HasThread() || m_pManager->GetWorker(1)->HasThread());
}

TEST_F(JobManagerTest, ManyProducers_EveryJobRunsOnce) {
    constexpr int kProducers = 4, kJobsEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++)
        producers.emplace_back([this] {
            for (int i = 0; i < kJobsEach; i++) {
                m_pManager->AddNewJob(CountJob, nullptr, 0);
                if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    for (auto& t : producers) t.join();
    EXPECT_TRUE(WaitForCount(kProducers * kJobsEach));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_counter.load(), kProducers * kJobsEach);
}

// Each job waits (at most ten seconds) until every one of them has started:
// they all finish only when no two were queued on one worker.
// Runs until the gate opens.
std::atomic<bool> g_gateOpen{false};
void GateJob(int64_t) {
    while (!g_gateOpen.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    g_counter++;
}

// Waits (at most ten seconds) for the condition.
template <class Condition>
bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(JobManager, ChoosingAWorker_AnIdleOneElseTheFewestQueuedFirstAmongEquals) {
    JobManager manager;
    manager.Init(5);  // three pool workers, visited in index order
    g_pJobMan = &manager;
    g_counter = 0;
    g_gateOpen = false;
    JobWorker* w0 = manager.GetWorker(0);
    JobWorker* w2 = manager.GetWorker(2);

    // Worker 2 has run a job and gone idle; 0 and 1 have never started.
    w2->AddNewJob(CountJob, nullptr, 0, -1, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return g_counter.load() == 1 && w2->GetState() == 2; }));
    // An idle worker with nothing queued is taken at once.
    int64_t first = manager.AddNewJob(GateJob, nullptr, 0);
    EXPECT_FALSE(w2->HasJobFinished(first));
    ASSERT_TRUE(WaitUntil([&] { return w2->GetNumTasks() == 0; }));  // running it

    // None idle: the fewest queued, the first visited among equals; a worker
    // running a job has nothing queued.
    int64_t second = manager.AddNewJob(GateJob, nullptr, 0);
    EXPECT_FALSE(w0->HasJobFinished(second));
    ASSERT_TRUE(WaitUntil([&] { return w0->GetNumTasks() == 0; }));
    int64_t third = manager.AddNewJob(GateJob, nullptr, 0);
    EXPECT_FALSE(w0->HasJobFinished(third));
    EXPECT_EQ(w0->GetNumTasks(), 1);  // queued behind the running one
    EXPECT_EQ(manager.GetWorker(1)->GetNumTasks(), 0);

    g_gateOpen = true;
    EXPECT_TRUE(WaitUntil([] { return g_counter.load() == 4; }));
    manager.Terminate();
    g_pJobMan = nullptr;
}

TEST_F(JobManagerTest, MainThreadJobs_OneRoundPerZeroBudget) {
    for (int i = 0; i < 3; i++) AddMain(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(m_pManager->GetNumTasks(), 3);
    for (int round = 1; round <= 3; round++) {
        EXPECT_EQ(m_pManager->Process(0), 0);
        ASSERT_EQ(g_ran.size(), size_t(round));
        EXPECT_EQ(g_lastThread, std::this_thread::get_id());
    }
    EXPECT_EQ(g_ran, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(m_pManager->GetMainThreadWorker()->GetState(), 0);

    // A generous budget runs everything queued and hands back the rest.
    for (int i = 3; i < 6; i++) AddMain(i);
    EXPECT_GT(m_pManager->Process(5000000), 0);
    EXPECT_EQ(g_ran.size(), 6u);

    // A queued job that cannot run yet keeps the rounds going until the
    // budget is spent.
    int32_t gate = m_pManager->GenTaskToken();
    AddMain(6, &gate, 1);
    EXPECT_EQ(m_pManager->Process(20000), 0);
    EXPECT_EQ(g_ran.size(), 6u);
    m_pManager->ReleaseTaskToken(gate);
    m_pManager->Process(0);
    EXPECT_EQ(g_ran.size(), 7u);
}

TEST_F(JobManagerTest, Dependencies_WaitForTokens) {
    int32_t gate = m_pManager->GenTaskToken();
    AddMain(1, &gate, 1);  // waits for the gate
    AddMain(2);
    m_pManager->Process(0);
    EXPECT_EQ(g_ran, (std::vector<int64_t>{2}));
    m_pManager->Process(0);
    EXPECT_EQ(g_ran.size(), 1u);  // only the waiting job is left
    m_pManager->ReleaseTaskToken(gate);
    EXPECT_FALSE(m_pManager->CheckTaskTokenExists(gate));
    m_pManager->Process(0);
    EXPECT_EQ(g_ran, (std::vector<int64_t>{2, 1}));

    // A job holds its own token until it has run: job 4 waits for job 3.
    int32_t token = m_pManager->GenTaskToken();
    AddMain(4, &token, 1);
    AddMain(3, nullptr, 0, token);
    m_pManager->ReleaseTaskToken(token);  // the job's reference keeps it alive
    EXPECT_TRUE(m_pManager->CheckTaskTokenExists(token));
    m_pManager->Process(0);
    EXPECT_FALSE(m_pManager->CheckTaskTokenExists(token));
    m_pManager->Process(0);
    EXPECT_EQ(g_ran, (std::vector<int64_t>{2, 1, 3, 4}));

    int32_t tokens[2] = {gate, m_pManager->GenTaskToken()};
    EXPECT_TRUE(m_pManager->CheckTaskTokensExist(tokens, 2));
    EXPECT_FALSE(m_pManager->CheckTaskTokensExist(tokens, 1));
    EXPECT_FALSE(m_pManager->CheckTaskTokensExist(nullptr, 2));
    EXPECT_FALSE(m_pManager->CheckTaskTokensExist(tokens, 0));
}

TEST_F(JobManagerTest, PoolJob_DependsOnMainThreadJob) {
    int32_t token = m_pManager->GenTaskToken();
    int64_t id = m_pManager->AddNewJob(CountJob, nullptr, 0, -1, &token, 1);
    m_pManager->AddNewJob(CountJob, nullptr, 0, token, nullptr, 0, true);
    m_pManager->ReleaseTaskToken(token);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(m_pManager->HasJobFinished(id));
    EXPECT_EQ(g_counter.load(), 0);
    m_pManager->Process(0);
    EXPECT_TRUE(WaitForCount(2));
}

TEST_F(JobManagerTest, Tokens_MisuseIsReported) {
    g_console.clear();
    g_pOutputFunc = CaptureConsole;
    int32_t token = m_pManager->GenTaskToken();
    m_pManager->ReleaseTaskToken(token);
    EXPECT_FALSE(m_pManager->CheckTaskTokenExists(token));
    m_pManager->ReleaseTaskToken(token);
    aborterror = false;
    m_pManager->AcquireTaskToken(token);
    aborterror = false;
    g_pOutputFunc = nullptr;
    std::string expected1 = "JobManager::ReleaseTaskToken() - token " + std::to_string(token) + " doesn't exist";
    std::string expected2 = "JobManager::AcquireTaskToken() - token " + std::to_string(token) + " doesn't exist";
    EXPECT_NE(g_console.find(expected1), std::string::npos) << g_console;
    EXPECT_NE(g_console.find(expected2), std::string::npos) << g_console;
}

TEST_F(JobManagerTest, Ring_GrowsKeepingOrderWhenWrapped) {
    JobWorker* worker = m_pManager->GetMainThreadWorker();
    for (int i = 0; i < 3; i++) AddMain(100 + i);
    for (int i = 0; i < 3; i++) m_pManager->Process(0);
    g_ran.clear();
    // Head is now at 3: seven jobs wrap round the end of the 8-entry ring.
    for (int i = 0; i < 7; i++) AddMain(i);
    EXPECT_EQ(worker->GetCapacity(), 8);
    AddMain(7);
    EXPECT_EQ(worker->GetCapacity(), 16);
    for (int i = 0; i < 9; i++) AddMain(8 + i);
    EXPECT_EQ(worker->GetCapacity(), 32);
    while (m_pManager->GetNumTasks() > 0) m_pManager->Process(0);
    std::vector<int64_t> expected;
    for (int i = 0; i < 17; i++) expected.push_back(i);
    EXPECT_EQ(g_ran, expected);
}

TEST_F(JobManagerTest, HasJobFinishedAndRemoveJob) {
    EXPECT_TRUE(m_pManager->HasJobFinished(GetNextJobID() + 1000));
    int64_t kept = AddMain(1);
    int64_t removed = m_pManager->AddNewJob(RecordJob, RecordCleanup, 2, -1, nullptr, 0, true);
    EXPECT_FALSE(m_pManager->HasJobFinished(kept));
    EXPECT_FALSE(m_pManager->HasJobFinished(removed));
    EXPECT_TRUE(m_pManager->RemoveJob(removed));
    EXPECT_FALSE(m_pManager->RemoveJob(removed));
    EXPECT_TRUE(m_pManager->HasJobFinished(removed));
    EXPECT_EQ(g_cleaned, (std::vector<int64_t>{2}));
    m_pManager->Process(0);
    EXPECT_TRUE(m_pManager->HasJobFinished(kept));
    EXPECT_EQ(g_ran, (std::vector<int64_t>{1}));
}

TEST_F(JobManagerTest, Terminate_DisposesQueuedJobsAndStopsThreads) {
    // Pool jobs held back by a token that is never released stay queued.
    int32_t never = m_pManager->GenTaskToken();
    m_pManager->AddNewJob(RecordJob, RecordCleanup, 10, -1, &never, 1);
    m_pManager->AddNewJob(RecordJob, nullptr, 11, -1, &never, 1);
    m_pManager->AddNewJob(RecordJob, RecordCleanup, 12, -1, nullptr, 0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_pManager->GetNumTasks(), 3);

    m_pManager->Terminate();
    EXPECT_EQ(m_pManager->GetNumTasks(), 0);
    std::sort(g_cleaned.begin(), g_cleaned.end());
    EXPECT_EQ(g_cleaned, (std::vector<int64_t>{10, 12}));
    EXPECT_EQ(g_ran, (std::vector<int64_t>{11}));  // no clean-up: the job itself
    for (int i = 0; i < m_pManager->GetNumWorkers(); i++) {
        EXPECT_EQ(m_pManager->GetWorker(i)->GetState(), 0);
        EXPECT_FALSE(m_pManager->GetWorker(i)->HasThread());
    }

    // A terminated manager still takes work: the next job starts a thread.
    m_pManager->AddNewJob(CountJob, nullptr, 0);
    EXPECT_TRUE(WaitForCount(1));
}

// Waits out the ten idle seconds after which a worker's thread ends.
TEST_F(JobManagerTest, IdleThread_EndsAndIsJoinedOrRestarted) {
    JobWorker* first = m_pManager->GetWorker(0);
    JobWorker* second = m_pManager->GetWorker(1);
    first->AddNewJob(CountJob, nullptr, 0, -1, nullptr, 0);
    second->AddNewJob(CountJob, nullptr, 0, -1, nullptr, 0);
    ASSERT_TRUE(WaitForCount(2));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((first->GetState() != 4 || second->GetState() != 4) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(first->GetState(), 4);
    ASSERT_EQ(second->GetState(), 4);
    EXPECT_TRUE(first->HasThread());  // ended, not yet joined

    // The frame loop joins the worker of the frame's turn.
    g_GlobalGameFrame = 0;
    m_pManager->Process(0);
    EXPECT_EQ(first->GetState(), 0);
    EXPECT_FALSE(first->HasThread());
    EXPECT_EQ(second->GetState(), 4);

    // New work starts a thread again; an ended one is joined first.
    first->AddNewJob(CountJob, nullptr, 0, -1, nullptr, 0);
    second->AddNewJob(CountJob, nullptr, 0, -1, nullptr, 0);
    EXPECT_TRUE(WaitForCount(4));
    EXPECT_TRUE(first->HasThread());
    EXPECT_TRUE(second->HasThread());
}
