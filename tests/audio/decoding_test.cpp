// The engine and its workers: hook tables, voice counts and the queue pool,
// buffer queue flags, the decoding workers (delegation, messages,
// suspension), and streamed sound played through a buffer queue on the
// offline device, sample for sample, also under churn.
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/audio/decoding.h"
#include "tests/audio/audio_files.h"
#include "tests/audio/audio_test_support.h"

namespace {

using kvtest::OfflineAudio;

void WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(AudioHooks, TablesAreWholeOrRefused) {
    kvtest::CaptureAudioLog();
    vxal_mutex_fns_t partial = {[]() -> void* { return nullptr; }, [](void*) {}, nullptr, [](void*) {}};
    EXPECT_EQ(VXAL_SetMutexFunctions(&partial), VXAL_ERR_NULL_PARAM);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Required mutex function was not supplied\n");
    EXPECT_EQ(VXAL_SetMutexFunctions(nullptr), VXAL_SUCCESS);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Required mutex function was not supplied\n");  // success leaves it
    vxal_thrd_fns_t noJoin = {};
    EXPECT_EQ(VXAL_SetThreadFunctions(&noJoin), VXAL_ERR_NULL_PARAM);
    vxal::mutex still;  // the defaults still make mutexes
    still.lock();
    still.lock();  // re-entrant
    still.unlock();
    still.unlock();
    const std::string longLine(2000, 'x');
    vxal::log::_prelog(vxal::kLogNote, "%s", longLine.c_str());
    EXPECT_EQ(kvtest::CountLogged(std::string(1023, 'x'), vxal::kLogNote), 1);
    EXPECT_EQ(vxal::DefaultSleepNanoseconds(9223372036000ull), INT64_MAX);
    EXPECT_EQ(vxal::DefaultSleepNanoseconds(3), 3000000);
    bool available = false;
    EXPECT_EQ(VXAL_EngineIsAvailable(&available), VXAL_SUCCESS);
    EXPECT_TRUE(available);
    EXPECT_EQ(VXAL_Suspend(), VXAL_ERR_UNINITIALISED);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Audio engine is in an uninitialised state\n");
}

// The frames due since the expected next mix: at once when enough are due,
// otherwise after waiting for them.
TEST(AudioDeviceListener, SyncStepWaitsForItsFrames) {
    vxal::InstallMissingDefaults();  // its waits sleep through the thread hook
    DeviceListener::FinishedMix(SteadyNowNs(), 1600, 48000);  // a block under a second adds nothing
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(DeviceListener::GetContextSyncStep(0, 48000), 480);
    const int32_t lost = DeviceListener::GetContextSyncStep(960, 48000);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(lost, 960);
    EXPECT_GE(waited, 0.019);
}

TEST_F(OfflineAudio, EngineVoiceCountsSizeThePool) {
    EXPECT_FALSE(Engine::Create());
    Engine* engine = Engine::Get();
    EXPECT_EQ(engine->GetVoiceCount(), 128u);
    EXPECT_EQ(engine->GetBufferQueuePool()->OwnedCount(), 64u);
    for (const auto& [voices, queues] : std::vector<std::pair<int, size_t>>{{16, 16}, {32, 32}, {63, 32}, {64, 32},
                                                                           {100, 50}, {129, 64}}) {
        engine->SetVoiceCount(uint64_t(voices));
        EXPECT_EQ(engine->GetBufferQueuePool()->OwnedCount(), queues) << voices;
        EXPECT_EQ(engine->GetBufferQueuePool()->AvailableCount(), queues) << voices;
        EXPECT_EQ(engine->GetDecodingThreadPool()->WorkerCount(), 4u);
    }
    EXPECT_EQ(VXAL_Suspend(), VXAL_SUCCESS);
    EXPECT_TRUE(engine->IsSuspended());
    EXPECT_EQ(VXAL_Suspend(), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_Unsuspend(), VXAL_SUCCESS);
    EXPECT_EQ(engine->GetState(), 2);
    EXPECT_EQ(VXAL_Unsuspend(), VXAL_SUCCESS);
    EXPECT_EQ(engine->GetState(), 2);
}

TEST_F(OfflineAudio, BufferQueueFlagsAndPool) {
    BufferQueuePool& pool = *Engine::Get()->GetBufferQueuePool();
    BufferQueue* q = pool.GetQueue();
    q->SetFlag(BufferQueue::SourceDone);
    EXPECT_EQ(q->GetFreeBuffer(), nullptr);  // dropped, though both are free
    q->SetFlag(BufferQueue::DecoderDone);  // the second: back in the pool, reset
    EXPECT_EQ(q->GetFlags(), 0u);
    EXPECT_EQ(q->FreeCount(), 2u);
    EXPECT_EQ(pool.AvailableCount(), 64u);

    BufferQueue* r = pool.GetQueue();
    DecodingBuffer* b = r->GetFreeBuffer();
    ASSERT_NE(b, nullptr);
    r->SetFlag(BufferQueue::DecoderDone);
    r->ReturnFilledBuffer(b);
    EXPECT_EQ(r->FilledCount(), 0u);
    EXPECT_EQ(r->FreeCount(), 2u);
    r->ReturnFreeBuffer(b->GetId());  // already free: stays listed once
    EXPECT_EQ(r->FreeCount(), 2u);

    pool.ReturnQueue(r);
    std::vector<BufferQueue*> taken;
    for (int i = 0; i < 65; ++i) taken.push_back(pool.GetQueue());
    EXPECT_EQ(pool.OwnedCount(), 65u);
    for (BufferQueue* t : taken) pool.ReturnQueue(t);
    EXPECT_EQ(pool.AvailableCount(), 65u);

    // A queue a stopped voice left with SourceDone serves its next stream
    // once the pool is re-listed.
    BufferQueue* left = pool.GetQueue();
    left->SetFlag(BufferQueue::SourceDone);
    pool.Resize(32);
    EXPECT_EQ(pool.AvailableCount(), 32u);
    for (int i = 0; i < 32; ++i) {
        BufferQueue* again = pool.GetQueue();
        EXPECT_EQ(again->GetFlags(), 0u);
        EXPECT_NE(again->GetFreeBuffer(), nullptr);
    }
    DecodingBuffer attributes(nullptr, 0, 1);
    attributes.SetAttributes(44100, 2, 2);
    EXPECT_EQ(attributes.GetFormat(), 0x1103);
    attributes.SetAttributes(44100, 3, 2);
    EXPECT_EQ(attributes.GetFormat(), -1);
    EXPECT_EQ(kvtest::CountLogged("Error: Failed to set buffer format\n", vxal::kLogError), 1);
}

// A streaming source fed by a decoding task plays the file's samples in
// order, without a gap or a repeat, and ends with the file.
TEST_F(OfflineAudio, StreamedWavPlaysSampleForSample) {
    const std::string wav = kvtest::SoxTone("s.wav", 48000, 1, 16, 1.0, "sine 220");
    const std::vector<uint8_t> bytes = kvtest::ReadBytes(wav);
    const std::vector<uint8_t> samples(bytes.end() - 96000, bytes.end());  // 48000 frames after the header
    const uint32_t source = Source(0);
    vxalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
    DecodingTaskSetup setup;
    setup.stream = std::make_unique<WavFileStream>(wav);
    setup.voiceId = 400001;
    setup.sourceId = source;
    setup.name = "s";
    Engine::Get()->DelegateDecodingTask(std::make_unique<DecodingTask>(std::move(setup)));
    kvtest::WatchEnd(source);
    vxalSourcePlay(source);
    BufferQueue* queue = Find(source)->bufferQueue;
    ASSERT_NE(queue, nullptr);
    // Frames the source holds from its position on.
    auto held = [&] {
        ALsource* src = Find(source);
        int64_t frames = -int64_t(src->offset);
        for (ALbuffer* b = src->queueHead; b != nullptr; b = b->queueNext) frames += b->length;
        return frames;
    };
    std::vector<float> played;
    for (int block = 0; block < 200 && State(source) != AL_STOPPED; ++block) {
        // Mix only when the source holds a block or a piece waits (or the
        // stream has ended), as a device running in real time finds it.
        WaitFor([&] {
            ContextLock hold(g_pCurrentContext);
            return held() >= 1600 || queue->FilledCount() > 0 || (queue->GetFlags() & BufferQueue::AtEnd);
        });
        const std::vector<float> out = Render(1600);
        for (size_t i = 0; i < out.size(); i += 2) played.push_back(out[i]);
    }
    EXPECT_EQ(State(source), AL_STOPPED);
    const int16_t* s = reinterpret_cast<const int16_t*>(samples.data());
    auto at = [&](size_t p, size_t k) { return played[p + k] == float(s[k]) * 0.000030517578f; };
    size_t start = 0;
    while (start + 48000 <= played.size() && !(at(start, 1) && at(start, 2) && at(start, 3) && s[1] != 0)) ++start;
    ASSERT_LE(start + 48000, played.size());
    for (size_t k = 0; k < 48000; ++k) ASSERT_TRUE(at(start, k)) << k;
    WaitFor([&] { return Engine::Get()->GetDecodingThreadPool()->GetCompletedTasks().size() == 1; });
    EXPECT_EQ(kvtest::TakeFinished(), std::vector<uint32_t>{source});
}

// Five tasks land on workers 1, 2, 3, 4, 1; messages reach a running task,
// a completed one is refused with the warning, an unknown one logged.
TEST_F(OfflineAudio, WorkersTakeTasksInTurnAndAnswerMessages) {
    const std::string wav = kvtest::SoxTone("w.wav", 44100, 2, 16, 2.0);
    DecodingThreadPool* pool = Engine::Get()->GetDecodingThreadPool();
    Engine::Get()->Suspend();  // nothing runs while they are handed out
    std::vector<size_t> workers;
    std::vector<uint32_t> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(Source(0));
        DecodingTaskSetup setup;
        setup.stream = std::make_unique<WavFileStream>(wav);
        setup.voiceId = 400100 + i;
        setup.sourceId = sources.back();
        workers.push_back(pool->DelegateTask(std::make_unique<DecodingTask>(std::move(setup))));
    }
    EXPECT_EQ(workers, (std::vector<size_t>{0, 1, 2, 3, 0}));
    Engine::Get()->Unsuspend();
    // A seek sent before the file has opened is applied once it has.
    Engine::Get()->PushDecodingTaskMessage(400100, {3, 1.5});
    WaitFor([&] { return Find(sources[0])->bufferQueue->FilledCount() == 2; });
    DecodingBuffer* piece = Find(sources[0])->bufferQueue->GetFilledBuffer();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetWaypoints().front(), (std::pair<int64_t, int64_t>{0, 66150}));
    Find(sources[0])->bufferQueue->ReturnFreeBuffer(piece);
    // Closing one: its task completes; a message then is refused.
    Engine::Get()->PushDecodingTaskMessage(400101, {4, 1});
    WaitFor([&] {
        return kvtest::CountLogged("Warning: Message for sound with id 400101 was rejected as it has finished and is "
                                   "waiting to deinitialise\n") > 0 ||
               (Engine::Get()->PushDecodingTaskMessage(400101, {0, 1}), false);
    });
    EXPECT_EQ(kvtest::CountLogged("Warning: Message for sound with id 400101 was rejected as it has finished and is "
                                  "waiting to deinitialise\n",
                                  vxal::kLogWarning),
              1);
    const auto done = pool->GetCompletedTasks();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->GetState(), DecodingTask::Finished);
    Engine::Get()->PushDecodingTaskMessage(400101, {0, 1});
    EXPECT_EQ(kvtest::CountLogged("Error: Could not find decoding task for sound with id 400101\n", vxal::kLogError), 1);
    // A missing file fails its task with the stream's text.
    DecodingTaskSetup broken;
    broken.stream = std::make_unique<VorbisFileStream>(kvtest::ScratchPath("missing.ogg"));
    broken.voiceId = 400200;
    broken.sourceId = Source(0);
    pool->DelegateTask(std::make_unique<DecodingTask>(std::move(broken)));
    std::vector<std::unique_ptr<DecodingTask>> failed;
    WaitFor([&] {
        for (auto& t : pool->GetCompletedTasks()) failed.push_back(std::move(t));
        return !failed.empty();
    });
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]->GetState(), DecodingTask::Failed);
    EXPECT_EQ(failed[0]->GetError(), "Failed to open file stream\n");
}

// Voices start and stop streamed sounds at random for a while: every queue
// finds its way back to the pool, every task completes.
TEST_F(OfflineAudio, StreamChurnReturnsEveryQueue) {
    const std::string ogg = kvtest::OggOf(kvtest::SoxTone("churn.wav", 22050, 1, 16, 0.3), "churn.ogg", 0);
    const std::vector<uint8_t> encoded = kvtest::ReadBytes(ogg);
    BufferQueuePool& pool = *Engine::Get()->GetBufferQueuePool();
    DecodingThreadPool& workers = *Engine::Get()->GetDecodingThreadPool();
    std::vector<uint32_t> sources(24);
    vxalGenSources(int(sources.size()), sources.data());
    std::mt19937 random(79);
    int started = 0, completed = 0;
    for (int round = 0; round < 300; ++round) {
        const uint32_t s = sources[random() % sources.size()];
        if (State(s) == AL_PLAYING || State(s) == AL_PENDING) {
            if (random() % 3 == 0) vxalSourceStop(s);
        } else {
            vxalSourcei(s, AL_SOURCE_TYPE, AL_STREAMING);
            vxalSourcei(s, AL_DIRECT_CHANNELS, 1);
            DecodingTaskSetup setup;
            setup.stream = std::make_unique<VorbisMemoryStream>(encoded.data(), int64_t(encoded.size()));
            setup.voiceId = 500000 + round;
            setup.sourceId = s;
            setup.loop = random() % 2 == 0;
            Engine::Get()->DelegateDecodingTask(std::make_unique<DecodingTask>(std::move(setup)));
            vxalSourcePlay(s);
            ++started;
        }
        Render(256);
        completed += int(workers.GetCompletedTasks().size());
        if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    vxalSourceStopv(int(sources.size()), sources.data());
    WaitFor([&] {
        completed += int(workers.GetCompletedTasks().size());
        return completed == started;
    });
    EXPECT_EQ(completed, started);
    EXPECT_EQ(pool.AvailableCount(), pool.OwnedCount());
}

}  // namespace
