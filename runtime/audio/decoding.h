#pragma once
// Decoding tasks and the pool of four decoding workers that keep the buffer
// queues of streamed voices full; the debug copy of the last mix; and the
// device listener (changes of the output device, timing of the last mix).
//
// Rules:
//  D1. The game thread touches only a worker's pending tasks and pending
//      messages (under the worker's lock); running tasks belong to their
//      worker alone.
//  D2. A task sets DecoderDone on its queue when it finishes or fails, and
//      never touches the queue afterwards.
//  D3. SuspendAll blocks until every worker is parked: thread mode 1 only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/compressed_stream.h"

// What a voice hands its decoding task.
struct DecodingTaskSetup {
    std::unique_ptr<CompressedAudioStream> stream;
    int voiceId = 0;
    uint32_t sourceId = 0;  // the voice's mixer source
    std::string name;       // the sound's name, for the queue's buffers
    bool loop = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double seek = -1.0;  // seconds; below 0 no seek
};

class DecodingTask {
public:
    enum State { New = 0, Opening = 1, Running = 2, Finished = 3, Failed = 4 };
    struct Message {
        int kind;  // 0 loop state, 1 loop start, 2 loop end, 3 seek, 4 close
        double value;
    };

    explicit DecodingTask(DecodingTaskSetup setup);
    ~DecodingTask();
    DecodingTask(DecodingTask&&) = default;
    DecodingTask& operator=(DecodingTask&&) = default;

    void Setup();
    void CheckSetup();
    void Run();
    void ProcessMessages();
    void CheckQueueFlags();
    int GetState() const { return m_state; }
    bool IsFinished() const { return m_state == Finished || m_state == Failed; }
    std::string GetError() const;
    int GetId() const { return m_id; }
    void PushMessage(const Message& message) { m_messages.push_back(message); }
    CompressedAudioStream* GetStream() const { return m_stream.get(); }

private:
    void Done(int state);
    std::unique_ptr<CompressedAudioStream> m_stream;
    BufferQueue* m_queue = nullptr;
    int m_state = New;
    std::deque<Message> m_messages;
    int m_id = 0;
};

class DecodingThreadPool;

class DecodingThread {
public:
    explicit DecodingThread(DecodingThreadPool* pool);
    ~DecodingThread();
    void Tick();
    void AddBufferedData();
    void CheckSuspend();
    void QueueTask(std::unique_ptr<DecodingTask> task);
    size_t GetNumTasks();
    // 0 no such task here, 1 accepted, 2 rejected (its task has completed).
    int PushMessage(int voiceId, const DecodingTask::Message& message);
    void GetCompletedTasks(std::vector<std::unique_ptr<DecodingTask>>& out);
    bool ShouldQuit() const { return m_thread.stop_requested(); }

private:
    static void* ThreadFunc(void* self);
    struct PendingMessage {
        int voiceId;
        DecodingTask::Message message;
    };
    vxal::thread m_thread;
    vxal::mutex m_lock;
    std::list<std::unique_ptr<DecodingTask>> m_running;
    std::list<std::unique_ptr<DecodingTask>> m_pending;
    std::list<std::unique_ptr<DecodingTask>> m_completed;
    std::deque<PendingMessage> m_messages;
    DecodingThreadPool* m_pool;
    friend class DecodingThreadPool;
};

class DecodingThreadPool {
public:
    static constexpr size_t kWorkers = 4;
    static constexpr int kPeriodMs = 16;
    explicit DecodingThreadPool(const int& mode) : ThreadMode(mode) {}
    ~DecodingThreadPool() { Quit(); }
    void Init();
    void Quit();
    void SuspendAll();
    void ResumeAll();
    void TickAll();
    // Hands a task to the first worker with the fewest tasks; its index.
    size_t DelegateTask(std::unique_ptr<DecodingTask> task);
    void PushMessage(int voiceId, const DecodingTask::Message& message);
    std::vector<std::unique_ptr<DecodingTask>> GetCompletedTasks();
    int GetMode() const { return ThreadMode; }
    size_t WorkerCount() const { return m_workers.size(); }

private:
    friend class DecodingThread;
    std::vector<std::unique_ptr<DecodingThread>> m_workers;
    vxal::mutex m_lock;
    std::condition_variable_any m_condition;
    std::atomic<int> m_parked{0};
    std::atomic<bool> m_suspend{false};
    std::atomic<int> m_workerCount{0};
    // 1: every worker on a thread of its own; 0: the workers ticked by the
    // library's sub-tick. The engine's value, read through the reference.
    const int& ThreadMode;
};

// The copy of the most recent mixed block for a debug view.
class DebugSignal {
public:
    void Store(const AudioBuffer& block);
    const AudioBuffer& Acquire();
    void Release();

private:
    AudioBuffer m_buffers[2];
    vxal::mutex m_lock;
    int m_reading = -1;
    int m_writing = 0;
};

// Changes of the system's output device and the timing of the last mix.
class DeviceListener {
public:
    static void DeviceUpdated();
    static bool DeviceWasUpdated();
    static bool DeviceIsInitial();
    static void FinishedMix(int64_t timeNs, int frames, int rate);
    static int32_t GetContextSyncStep(int frames, int rate);
    // Whether any block has been mixed (the timing of a mix is known).
    static bool HasMixed() { return s_nextMixTime.load() != 0; }

private:
    static std::atomic<bool> s_deviceUnchanged;
    static std::atomic<bool> s_deviceIsInitial;
    static std::atomic<int64_t> s_nextMixTime;
    static double s_frameFrac;
};
