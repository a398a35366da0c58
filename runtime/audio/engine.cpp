/*
 * Owns the one Engine and takes its workers through start, suspension, resizing and shutdown.
 * Create makes the object, and Init must follow before decoding tasks or messages are passed on,
 * since those calls go straight to the decoder pool. Both Deinit and the destructor end the
 * decoders before the file manager and the queue pool.
 */
#include "runtime/audio/engine.h"

// A plain pointer, so that the program's exit does not destroy the engine
// under a device's mixing thread that is still running: only Destroy does.
// Atomic, since that thread reads it while the engine is made and ended.
std::atomic<Engine*> Engine::s_self{nullptr};

bool Engine::Create() {
    if (s_self.load() != nullptr) return false;
    s_self.store(new Engine);
    return true;
}

// The pointer is cleared before the delete runs, so Get answers null while the destructor works.
// Without an engine this deletes null, which does nothing.
void Engine::Destroy() { delete s_self.exchange(nullptr); }

// Left to the language, members would go in reverse order of declaration, m_files before
// m_decoders; the explicit resets end the decoders first.
Engine::~Engine() {
    m_syncGroups.clear();
    m_decoders.reset();
    m_files.reset();
    m_queues.reset();
}

bool Engine::Init() {
    m_queues = std::make_unique<BufferQueuePool>();
    m_files = std::make_unique<vxal::FileManager>();
    m_decoders = std::make_unique<DecodingThreadPool>(m_threadMode);
    m_decoders->Init();
    m_state.exchange(2);
    return true;
}

void Engine::Deinit() {
    m_decoders.reset();
    m_files.reset();
    m_queues.reset();
    m_state.exchange(0);
}

void Engine::Suspend() {
    if (m_state.load() == 1) return;
    // The state changes first here and last in Unsuspend, so IsSuspended holds from before
    // SuspendAll until after ResumeAll.
    m_state.exchange(1);
    if (m_decoders != nullptr) m_decoders->SuspendAll();
}

void Engine::Unsuspend() {
    if (m_state.load() != 1) return;
    if (m_decoders != nullptr) m_decoders->ResumeAll();
    m_state.exchange(2);
}

// 20 voices give 20 queues, 40 give 32 and 128 give 64; at 64 the half is 32, so the count never
// drops as voices grow.
size_t Engine::QueuesForVoices(uint64_t n) { return n < 32 ? size_t(n) : n < 64 ? 32 : size_t(n / 2); }

void Engine::SetVoiceCount(uint64_t n) {
    // The workers quit before the queues are resized and start again only afterwards.
    if (m_decoders != nullptr) m_decoders->Quit();
    if (m_queues != nullptr) m_queues->Resize(QueuesForVoices(n));
    if (m_decoders != nullptr) m_decoders->Init();
    m_voiceCount = n;
}

int Engine::CreateSyncGroup(bool loop) {
    size_t slot = 0;
    while (slot < m_syncGroups.size() && m_syncGroups[slot] != nullptr) ++slot;
    // The lowest free slot is taken: with groups 0, 1 and 2 and 1 destroyed, the next id is 1.
    // Growth moves only the owning pointers, so a SyncGroup pointer handed out earlier stays
    // valid.
    if (slot == m_syncGroups.size()) m_syncGroups.emplace_back();
    m_syncGroups[slot] = std::make_unique<SyncGroup>(loop);
    return int(slot);
}

bool Engine::DestroySyncGroup(int id) {
    if (GetSyncGroup(id) == nullptr) return false;
    // The emptied slot stays in the vector, so the other ids do not shift.
    m_syncGroups[size_t(id)].reset();
    return true;
}

SyncGroup* Engine::GetSyncGroup(int id) {
    return id >= 0 && size_t(id) < m_syncGroups.size() ? m_syncGroups[size_t(id)].get() : nullptr;
}

void Engine::TickSyncGroups() {
    for (auto& group : m_syncGroups)
        if (group != nullptr) group->Tick();
}

size_t Engine::DelegateDecodingTask(std::unique_ptr<DecodingTask> task) {
    return m_decoders->DelegateTask(std::move(task));
}

void Engine::PushDecodingTaskMessage(int voiceId, const DecodingTask::Message& message) {
    m_decoders->PushMessage(voiceId, message);
}

vxal_result_t VXAL_Suspend() {
    Engine* engine = Engine::Get();
    if (engine == nullptr)
        return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n");
    engine->Suspend();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_Unsuspend() {
    Engine* engine = Engine::Get();
    if (engine == nullptr)
        return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n");
    engine->Unsuspend();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EngineIsAvailable(bool* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    *out = true;
    return VXAL_SUCCESS;
}
