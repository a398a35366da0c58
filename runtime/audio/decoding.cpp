/*
 * Keeps streamed voices supplied with decoded sound. A task takes its stream from New through
 * Opening and Running to Finished or Failed, and a running step fills the free buffers of the
 * voice's queue. Other threads leave tasks and messages in a worker's lists under that worker's
 * lock; the worker adopts them at the start of a tick and moves finished tasks to a third list for
 * collection. Parking the workers uses the pool's own lock, condition and counters. A two-slot
 * copy of the last mixed block and the output device's flags and clock stand apart from this.
 */
#include "runtime/audio/decoding.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"

// ---- tasks ---------------------------------------------------------------------------------------

DecodingTask::DecodingTask(DecodingTaskSetup setup) : m_id(setup.voiceId) {
    Engine* engine = Engine::Get();
    // Without an engine the task has neither queue nor stream. A worker moves it straight to its
    // completed list, and GetError falls back to its fixed text.
    if (engine == nullptr) {
        m_state = Failed;
        return;
    }
    m_queue = engine->GetBufferQueue();
    m_queue->SetName(setup.name.c_str());
    m_stream = std::move(setup.stream);
    vxalSourcePtr(setup.sourceId, AL_SOURCE_BUFFER_QUEUE, m_queue);
    __CheckAL("Setting buffer queue", "runtime/audio/decoding.cpp", "DecodingTask", __LINE__);
    // These wait as messages because opening sets the loop end to the total (S3), which would
    // overwrite a value applied now. The seek comes last, when the loop section is already in
    // place.
    m_messages.push_back({0, setup.loop ? 1.0 : 0.0});
    m_messages.push_back({1, setup.loopStart});
    m_messages.push_back({2, setup.loopEnd});
    if (setup.seek > 0.0) m_messages.push_back({3, setup.seek});
}

DecodingTask::~DecodingTask() {
    // A task ended before it finished lets go of its queue all the same (D2).
    if (m_queue != nullptr && !IsFinished()) m_queue->SetFlag(BufferQueue::DecoderDone);
}

// Callers must have handed back any buffer they hold before this, since the queue is off limits
// afterwards (D2).
void DecodingTask::Done(int state) {
    m_queue->SetFlag(BufferQueue::DecoderDone);
    m_state = state;
}

std::string DecodingTask::GetError() const {
    return m_stream != nullptr ? m_stream->GetError() : std::string("Stream was not created\n");
}

void DecodingTask::Setup() {
    m_state = Opening;
    m_stream->Open();
}

// Open may still be loading when it returns, so the result is polled here. A stream still opening
// matches neither branch and is asked again next tick.
void DecodingTask::CheckSetup() {
    if (m_stream->IsOpen()) m_state = Running;
    else if (m_stream->GetState() == CompressedAudioStream::kFailed) Done(Failed);
}

void DecodingTask::ProcessMessages() {
    // Tested before each message, so nothing is taken until the stream opens. kAtEnd counts as
    // open, so a voice that has run out can still receive a seek or new loop points.
    while (!m_messages.empty() && m_stream->IsOpen()) {
        const Message m = m_messages.front();
        m_messages.pop_front();
        switch (m.kind) {
        case 0: m_stream->SetLoopState(m.value != 0.0); break;
        case 1: m_stream->SetLoopStart(m.value); break;
        case 2: m_stream->SetLoopEnd(m.value); break;
        case 3: m_stream->TimeSeek(m.value); break;
        case 4: m_stream->CloseWithSuccess(); break;
        default: break;
        }
    }
}

void DecodingTask::CheckQueueFlags() {
    if (m_stream->IsOpen() && (m_queue->GetFlags() & BufferQueue::SourceDone)) m_stream->CloseWithSuccess();
}

// Messages and the source's flag come first, so a close from either shows in the state tested
// below and ends the task in this same tick.
void DecodingTask::Run() {
    ProcessMessages();
    CheckQueueFlags();
    switch (m_stream->GetState()) {
    case CompressedAudioStream::kClosed: Done(Finished); return;
    // The task stays Running here and goes on taking messages until the stream is closed or fails.
    case CompressedAudioStream::kAtEnd: m_queue->SetFlag(BufferQueue::AtEnd); return;
    case CompressedAudioStream::kFailed: Done(Failed); return;
    case CompressedAudioStream::kOpening: return;
    default: break;
    }
    m_queue->SourceResumed();
    // Fills buffers until none is free. Each one taken out goes back on every path, as filled or
    // as free.
    while (DecodingBuffer* buffer = m_queue->GetFreeBuffer()) {
        m_stream->Read(*buffer);
        const int state = m_stream->GetState();
        if (state == CompressedAudioStream::kOpen) {
            m_queue->SourceResumed();
            m_queue->ReturnFilledBuffer(buffer);
        } else if (state == CompressedAudioStream::kFailed) {
            m_queue->ReturnFreeBuffer(buffer);
            Done(Failed);
            return;
        } else {
            // The stream may end partway through a buffer; that remainder is still queued.
            if (buffer->GetUsedSize() > 0) m_queue->ReturnFilledBuffer(buffer);
            else m_queue->ReturnFreeBuffer(buffer);
            m_queue->SetFlag(BufferQueue::AtEnd);
            return;
        }
    }
}

// ---- workers -------------------------------------------------------------------------------------

DecodingThread::DecodingThread(DecodingThreadPool* pool) : m_pool(pool) {
    if (pool->GetMode() == 1) m_thread.start(ThreadFunc, this);
}

DecodingThread::~DecodingThread() {
    {
        // The inner scope frees the pool's lock before the join, because the worker must retake it
        // to leave its wait.
        std::lock_guard<vxal::mutex> hold(m_pool->m_lock);
        m_pool->m_condition.notify_all();
    }
    m_thread.join();
}

void* DecodingThread::ThreadFunc(void* self) {
    auto* worker = static_cast<DecodingThread*>(self);
    DecodingThreadPool* pool = worker->m_pool;
    while (!worker->ShouldQuit()) {
        worker->CheckSuspend();
        // Taken before the tick, so the period includes the work: a 5 ms tick is followed by a
        // wait of up to 11 ms, a 20 ms tick by none.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DecodingThreadPool::kPeriodMs);
        worker->Tick();
        std::unique_lock<vxal::mutex> hold(pool->m_lock);
        pool->m_condition.wait_until(hold, deadline, [&] { return pool->m_suspend.load() || worker->ShouldQuit(); });
    }
    return nullptr;
}

void DecodingThread::AddBufferedData() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // Tasks join before messages are handed out, so a message posted while its task was pending
    // arrives in the same tick. One whose task has since completed matches nothing and is dropped.
    m_running.splice(m_running.end(), m_pending);
    for (const PendingMessage& m : m_messages)
        for (auto& task : m_running)
            if (task->GetId() == m.voiceId) task->PushMessage(m.message);
    m_messages.clear();
}

void DecodingThread::CheckSuspend() {
    std::unique_lock<vxal::mutex> hold(m_pool->m_lock);
    if (!m_pool->m_suspend) return;
    // The last worker to park, the fourth of four, wakes SuspendAll. The count is reset by
    // ResumeAll, not by the workers as they leave.
    if (++m_pool->m_parked >= m_pool->m_workerCount.load()) m_pool->m_condition.notify_all();
    m_pool->m_condition.wait(hold, [&] { return !m_pool->m_suspend.load(); });
}

// Each task moves one step per tick, so a new one decodes in its third tick at the earliest. The
// walk needs no lock because only this worker changes m_running; moving a task out does, because
// other threads read the list.
void DecodingThread::Tick() {
    AddBufferedData();
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (m_pool->GetMode() == 1) CheckSuspend();
        DecodingTask& task = **it;
        switch (task.GetState()) {
        case DecodingTask::New: task.Setup(); break;
        case DecodingTask::Opening: task.CheckSetup(); break;
        case DecodingTask::Running: task.Run(); break;
        default: break;
        }
        if (task.IsFinished()) {
            std::lock_guard<vxal::mutex> hold(m_lock);
            // Found before the splice, after which the iterator belongs to m_completed and would
            // lead on through that list.
            auto next = std::next(it);
            m_completed.splice(m_completed.end(), m_running, it);
            it = next;
        } else {
            ++it;
        }
    }
}

void DecodingThread::QueueTask(std::unique_ptr<DecodingTask> task) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_pending.push_back(std::move(task));
}

size_t DecodingThread::GetNumTasks() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    return m_running.size() + m_pending.size();
}

int DecodingThread::PushMessage(int voiceId, const DecodingTask::Message& message) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // The message stays with the worker instead of going to the task, which may be in the middle
    // of a step on the worker's thread.
    for (auto* list : {&m_running, &m_pending})
        for (auto& task : *list)
            if (task->GetId() == voiceId) {
                m_messages.push_back({voiceId, message});
                return 1;
            }
    for (auto& task : m_completed)
        if (task->GetId() == voiceId) return 2;
    return 0;
}

void DecodingThread::GetCompletedTasks(std::vector<std::unique_ptr<DecodingTask>>& out) {
    std::lock_guard<vxal::mutex> hold(m_lock);
    for (auto& task : m_completed) out.push_back(std::move(task));
    m_completed.clear();
}

// ---- the pool ------------------------------------------------------------------------------------

void DecodingThreadPool::Init() {
    while (m_workers.size() < kWorkers) {
        // Raised before the worker exists, because its thread may start at once and compare the
        // parked count with this one.
        ++m_workerCount;
        m_workers.push_back(std::make_unique<DecodingThread>(this));
    }
}

void DecodingThreadPool::Quit() {
    // A parked worker waits only for the suspend flag to drop, so without this the joins in clear
    // would never return.
    if (m_suspend) ResumeAll();
    m_workers.clear();
    m_workerCount = 0;
}

void DecodingThreadPool::SuspendAll() {
    std::unique_lock<vxal::mutex> hold(m_lock);
    m_suspend = true;
    m_condition.notify_all();
    m_condition.wait(hold, [&] { return m_parked.load() >= m_workerCount.load(); });
}

void DecodingThreadPool::ResumeAll() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_parked = 0;
    m_suspend = false;
    m_condition.notify_all();
}

void DecodingThreadPool::TickAll() {
    // In mode 1 a tick from here would run the same tasks on two threads (D1).
    if (ThreadMode != 0) return;
    for (auto& worker : m_workers) worker->Tick();
}

size_t DecodingThreadPool::DelegateTask(std::unique_ptr<DecodingTask> task) {
    size_t best = 0, fewest = SIZE_MAX;
    for (size_t i = 0; i < m_workers.size(); ++i) {
        const size_t n = m_workers[i]->GetNumTasks();
        // Strictly less keeps the first of equals: counts of 2, 1, 1, 3 pick index 1.
        if (n < fewest) {
            fewest = n;
            best = i;
        }
    }
    if (m_workers.empty()) return SIZE_MAX;  // no workers: the task ends here
    m_workers[best]->QueueTask(std::move(task));
    return best;
}

void DecodingThreadPool::PushMessage(int voiceId, const DecodingTask::Message& message) {
    for (auto& worker : m_workers) {
        const int answer = worker->PushMessage(voiceId, message);
        if (answer == 1) return;
        if (answer == 2) {
            vxal::log::_prelog(vxal::kLogWarning,
                               "Warning: Message for sound with id %d was rejected as it has finished and is waiting "
                               "to deinitialise\n",
                               voiceId);
            return;
        }
    }
    vxal::log::_prelog(vxal::kLogError, "Error: Could not find decoding task for sound with id %d\n", voiceId);
}

std::vector<std::unique_ptr<DecodingTask>> DecodingThreadPool::GetCompletedTasks() {
    std::vector<std::unique_ptr<DecodingTask>> out;
    for (auto& worker : m_workers) worker->GetCompletedTasks(out);
    return out;
}

// ---- the debug signal ----------------------------------------------------------------------------

void DebugSignal::Store(const AudioBuffer& block) {
    AudioBuffer& target = m_buffers[m_writing];
    target.ExpandToFit(block.GetNumChannels(), block.GetNumFrames());
    std::copy(block.GetData(), block.GetData() + size_t(block.GetNumChannels()) * size_t(block.GetNumFrames()), target.GetData());
    std::lock_guard<vxal::mutex> hold(m_lock);
    // While a reader holds the other slot there is no flip, and later blocks overwrite this same
    // slot. Filling it outside the lock relies on a single storing thread.
    if (m_reading == -1) m_writing ^= 1;
}

const AudioBuffer& DebugSignal::Acquire() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    // The slot not being written holds the latest flipped block: after a first Store into 0,
    // m_writing is 1 and this gives 0. The reference is good until Release.
    m_reading = m_writing ^ 1;
    return m_buffers[m_reading];
}

void DebugSignal::Release() {
    std::lock_guard<vxal::mutex> hold(m_lock);
    m_reading = -1;
}

// ---- the device listener -------------------------------------------------------------------------

std::atomic<bool> DeviceListener::s_deviceUnchanged{true};
std::atomic<bool> DeviceListener::s_deviceIsInitial{true};
std::atomic<int64_t> DeviceListener::s_nextMixTime{0};
double DeviceListener::s_frameFrac = 0.0;

void DeviceListener::DeviceUpdated() {
    s_deviceUnchanged = false;
    s_deviceIsInitial = false;
}

// The exchange reads and rearms the flag in one step, so one caller sees a change, and several
// changes between two calls count as one.
bool DeviceListener::DeviceWasUpdated() { return !s_deviceUnchanged.exchange(true); }

bool DeviceListener::DeviceIsInitial() { return s_deviceIsInitial; }

void DeviceListener::FinishedMix(int64_t timeNs, int frames, int rate) {
    s_nextMixTime = timeNs + int64_t(rate > 0 ? frames / rate : 0) * 1000000000;
}

int32_t DeviceListener::GetContextSyncStep(int frames, int rate) {
    for (;;) {
        // At 48000 Hz, 10.7 ms make 513.6 frames: a request for 512 returns 513 and carries 0.6
        // into the next call. The rate must be positive, or the wait for a positive frame count
        // never ends.
        const double elapsed = double(SteadyNowNs() - s_nextMixTime) / 1e9 * double(rate) + s_frameFrac;
        const double whole = std::floor(elapsed);
        if (whole >= double(frames)) {
            s_frameFrac = elapsed - whole;
            return whole > double(INT32_MAX) ? INT32_MAX : int32_t(whole);
        }
        vxal::thread::sleep(1);
    }
}
