#pragma once
// The audio engine: the one process-wide object that owns the library's
// worker machinery (the buffer queue pool, the decoding workers, the file
// manager, the sync groups, the debug copy of the mix) and its run state.
//
// Rules:
//  E1. Created, initialised, suspended and destroyed on the game thread;
//      other threads only read the pointer, the debug mode and the pools.
//  E2. The run state changes only by atomic exchange: 0 not running,
//      1 suspended, 2 running.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/decoding.h"
#include "runtime/audio/file_manager.h"
#include "runtime/audio/vxal_sync.h"

class Engine {
public:
    static constexpr int THREAD_MODE = 1;

    static bool Create();
    static void Destroy();
    static Engine* Get() { return s_self.load(std::memory_order_acquire); }
    ~Engine();

    bool Init();
    void Deinit();
    void Suspend();
    void Unsuspend();
    bool IsSuspended() const { return m_state.load() == 1; }
    int GetState() const { return m_state.load(); }
    uint64_t GetVoiceCount() const { return m_voiceCount; }
    void SetVoiceCount(uint64_t n);
    // The queue count of the pool for a voice count.
    static size_t QueuesForVoices(uint64_t n);
    BufferQueue* GetBufferQueue() { return m_queues->GetQueue(); }
    BufferQueuePool* GetBufferQueuePool() { return m_queues.get(); }
    DecodingThreadPool* GetDecodingThreadPool() { return m_decoders.get(); }
    size_t DelegateDecodingTask(std::unique_ptr<DecodingTask> task);
    void PushDecodingTaskMessage(int voiceId, const DecodingTask::Message& message);
    vxal::FileManager* GetFileManager() { return m_files.get(); }
    // Sync groups: a group's id is its slot, reused once the group is gone.
    int CreateSyncGroup(bool loop);
    // False for an id that names no group; a group that is not stopped is
    // force-stopped as it goes.
    bool DestroySyncGroup(int id);
    SyncGroup* GetSyncGroup(int id);
    void TickSyncGroups();
    std::vector<std::unique_ptr<SyncGroup>>& GetSyncGroups() { return m_syncGroups; }
    bool GetDebugMode() const { return m_debugMode.load(); }
    void SetDebugMode(bool on) { m_debugMode = on; }
    const AudioBuffer& AcquireDebugSignal() { return m_debugSignal.Acquire(); }
    void ReleaseDebugSignal() { m_debugSignal.Release(); }
    void StoreDebugSignal(const AudioBuffer& block) { m_debugSignal.Store(block); }

private:
    Engine() = default;
    static std::atomic<Engine*> s_self;

    uint64_t m_voiceCount = 128;
    std::unique_ptr<BufferQueuePool> m_queues;
    std::unique_ptr<DecodingThreadPool> m_decoders;
    std::unique_ptr<vxal::FileManager> m_files;
    std::vector<std::unique_ptr<SyncGroup>> m_syncGroups;
    std::atomic<int> m_state{0};
    DebugSignal m_debugSignal;
    std::atomic<bool> m_debugMode{false};
    int m_threadMode = THREAD_MODE;
};

vxal_result_t VXAL_Suspend();
vxal_result_t VXAL_Unsuspend();
vxal_result_t VXAL_EngineIsAvailable(bool* out);
