/*
 * Runs CThread's sleep and wake calls, its start and exit, and the Mutex and SLock locks on real
 * threads. The fixture's worker only polls for the quit request, so the test thread can itself
 * sleep on m_thread while a helper std::thread wakes it. Each helper first spins on m_waiting,
 * because a wake sent before the sleep begins is lost. The later cases build their own objects
 * instead of using the fixture.
 */
#include "runtime/core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The cast truncates, so 29.9 ms reads as 29 and a check for at least 30 needs the full time.
int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A started CThread whose function only waits for the quit request, so the
// test thread can use its wake record; stopped in the owner's order.
class CThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_thread.m_pTermMutex = new Mutex("TermMutex");
        ASSERT_TRUE(m_thread.Start(
            [](void* self) -> void* {
                // Start was given a nullptr argument, yet the function receives the CThread, so
                // self can be cast and used.
                CThread* t = static_cast<CThread*>(self);
                while (!t->QuitRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return self;
            },
            nullptr, "Test Thread", 0));
    }
    void TearDown() override {
        // The quit request must come before WaitForExit, or the worker's loop would never end. The
        // mutex is deleted last, once the thread is gone.
        m_thread.RequestQuit();
        m_thread.WakeUp();
        m_thread.WaitForExit();
        m_thread.CleanPlatformSpecificData();
        delete m_thread.m_pTermMutex;
    }

    // Waits until `thread` sleeps in SleepUntilWoken.
    static void WaitUntilWaiting(CThread& thread) {
        while (!thread.m_waiting.load()) std::this_thread::yield();
    }

    // True when another thread can take the wake mutex within a second.
    bool WakeMutexFreeForOthers() {
        // The wake mutex can be taken again by the thread that holds it, so only another thread
        // can show that it is free.
        auto other = std::async(std::launch::async, [this] {
            m_thread.LockConditionMutex();
            m_thread.UnlockConditionMutex();
        });
        return other.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    }

    CThread m_thread;
};

}  // namespace

TEST_F(CThreadTest, SleepUntilWoken_ZeroTimesOutAtOnce) {
    Clock::time_point start = Clock::now();
    // A result of 1 means the time ran out, 0 means a wake arrived.
    EXPECT_EQ(m_thread.SleepUntilWoken(0), 1);
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(m_thread.m_waiting.load(), 0);
}

TEST_F(CThreadTest, SleepUntilWoken_TimesOutWithoutWake) {
    Clock::time_point start = Clock::now();
    // The limit is in microseconds: 30000 is the 30 ms checked below.
    EXPECT_EQ(m_thread.SleepUntilWoken(30000), 1);
    EXPECT_GE(MillisecondsSince(start), 30);
}

TEST_F(CThreadTest, SleepUntilWoken_WokenByWakeUp) {
    // With -1 and with 60 s, the result must come from the wake, not from a timeout.
    for (int64_t limit : {int64_t(-1), int64_t(60000000)}) {
        SCOPED_TRACE(limit);
        std::thread waker([this] {
            WaitUntilWaiting(m_thread);
            m_thread.WakeUp();
        });
        EXPECT_EQ(m_thread.SleepUntilWoken(limit), 0);
        waker.join();
    }
}

TEST_F(CThreadTest, WakeUp_NotRememberedWhenNotWaiting) {
    m_thread.WakeUp();
    EXPECT_EQ(m_thread.SleepUntilWoken(10000), 1);
}

TEST_F(CThreadTest, SleepUntilWoken_ReleasesEarlierHolds) {
    // Held twice before the wait: the wait gives up both levels, so a waker
    // on another thread gets the mutex, and none is held afterwards.
    m_thread.LockConditionMutex();
    m_thread.LockConditionMutex();
    std::thread waker([this] {
        WaitUntilWaiting(m_thread);
        m_thread.WakeUp();
    });
    EXPECT_EQ(m_thread.SleepUntilWoken(-1), 0);
    waker.join();
    // The two locks above need no matching unlocks: the depth is already 0, not 2.
    EXPECT_EQ(m_thread.m_pWake.load()->depth.load(), 0);
    EXPECT_TRUE(WakeMutexFreeForOthers());
}

TEST(CThread, Start_PassesSelfOrArgumentAndEnds) {
    static int argument = 7;
    for (bool passSelf : {true, false}) {
        CThread thread;
        thread.m_bPassSelf = passSelf;
        thread.m_pTermMutex = new Mutex("TermMutex");
        ASSERT_TRUE(thread.Start([](void* received) -> void* { return received; }, &argument, "T", 0));
        void* result = nullptr;
        // A thread may be joined only once, so WaitForExit is not called as well.
        pthread_join(thread.m_handle, &result);  // WaitForExit, keeping the result
        EXPECT_EQ(result, passSelf ? static_cast<void*>(&thread) : static_cast<void*>(&argument));
        EXPECT_EQ(thread.m_running.load(), 0);
        EXPECT_EQ(thread.m_createResult, 0);
        thread.CleanPlatformSpecificData();
        delete thread.m_pTermMutex;
    }
}

TEST(CThread, SleepAndHardwareThreads) {
    Clock::time_point start = Clock::now();
    CThread::Sleep(120);
    // Sleep counts milliseconds, unlike the microseconds of SleepUntilWoken.
    EXPECT_GE(MillisecondsSince(start), 120);
    EXPECT_GE(CThread::GetNumAvailableHardwareThreads(), 1);
}

TEST(Mutex, Recursive_FreeAfterAsManyUnlocks) {
    Mutex mutex("Test");
    ASSERT_TRUE(mutex.Lock());
    ASSERT_TRUE(mutex.Lock());
    mutex.Unlock();
    // Still held once: another thread must wait.
    auto other = std::async(std::launch::async, [&] {
        mutex.Lock();
        mutex.Unlock();
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    mutex.Unlock();
    EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(SLock, ExclusiveAcrossThreads) {
    static SLock lock;  // constant-initialised: usable without Init
    // A plain integer, so increments that overlapped could be lost and leave the total below
    // 160000.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                lock.Lock();
                counter++;
                lock.Unlock();
            }
        });
    // Joining first makes every increment visible to the read below.
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 20000);
}
