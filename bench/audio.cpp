// The audio library against plain references in the same run:
//  - mixing N mono 16-bit 44.1 kHz voices to 48 kHz stereo floats on the
//    offline device, against a plain float loop of the same arithmetic
//    (linear interpolation at the same fixed-point step, two gains), and N
//    stereo voices of the same tone on their own;
//  - Ogg Vorbis decoding into buffer queues, against a bare ov_read loop
//    over the same bytes;
//  - the SDL output's latency on the disk driver, from the play call to the
//    end of the first block that holds the sound, against a bare SDL
//    callback that starts a tone on a flag (same buffer size): median, and
//    the 99th percentile against two callback periods;
//  - 128 voices played through the library's interface on emitters whose
//    gains ramp, ticked and rendered, against the same sounds mixed from
//    sources set up straight on the mixer;
//  - play and stop pairs through the interface on a full 128-voice pool
//    (each play takes the voice the last stop left fading), against the
//    same source calls issued straight to the mixer.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/platform.h"
#include "runtime/audio/audio_start.h"
#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/compressed_stream.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/null_device.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "tests/support/offline_audio_device.h"

namespace {

// Frames per rendered block; a stereo block holds twice as many floats.
constexpr int kBlock = 1024;
// One second at 44.1 kHz, so a tone of a whole number of hertz ends on a full cycle and loops
// without a jump.
constexpr int kVoiceFrames = 44100;

std::vector<int16_t> Tone(double hz) {
    std::vector<int16_t> s(kVoiceFrames);
    for (int i = 0; i < kVoiceFrames; ++i) s[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * hz * i / 44100));
    return s;
}

void QuietLog() {
    // The table is static, so the pointer handed over stays valid after the return. Its callback
    // does nothing, which keeps log output out of the timings.
    static const vxal_log_fns_t quiet = {[](int, const char*) {}};
    VXAL_SetLogFunctions(&quiet);
}

// ---- mixing ----------------------------------------------------------------------------------

// N voices of one 16-bit 44.1 kHz tone, mono or stereo.
void MixVoicesOf(benchmark::State& state, bool stereo) {
    // The offline output is installed before the mixer starts, because the cast below counts on
    // the mixer's device being the offline one. Teardown runs in the reverse order.
    const int voices = int(state.range(0));
    kvtest::InstallOfflineOutput();
    QuietLog();
    AudioMixer_Start();
    auto* device = dynamic_cast<ALCdevice_offline*>(AudioMixer_Device());
    device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, kBlock);
    std::vector<int16_t> tone = Tone(440);
    if (stereo) {
        std::vector<int16_t> both(tone.size() * 2);
        // Left and right get the same sample, interleaved, so 44100 samples become 88200.
        for (size_t i = 0; i < tone.size(); ++i) both[2 * i] = both[2 * i + 1] = tone[i];
        tone.swap(both);
    }
    uint32_t buffer = 0;
    vxalGenBuffers(1, &buffer);
    // The size is in bytes: 88200 for the mono tone, 176400 for the stereo one.
    vxalBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, tone.data(), int(tone.size() * 2), 44100);
    std::vector<uint32_t> sources(static_cast<size_t>(voices));
    vxalGenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v) {
        vxalSourcei(sources[size_t(v)], AL_BUFFER, int(buffer));
        vxalSourcei(sources[size_t(v)], AL_LOOPING, 1);
        vxalSourcei(sources[size_t(v)], AL_SOURCE_TYPE, AL_STATIC);
        // Places the voices at x from -3 to 3, two units in front: voice 0 is at -3, voice 6 at 3,
        // and voice 7 starts again at -3.
        vxalSource3f(sources[size_t(v)], AL_POSITION, float(v % 7) - 3.0f, 0.0f, -2.0f);
        // The gains add up to one whatever the number of voices, for example 1/128 each for 128.
        vxalSourcef(sources[size_t(v)], AL_GAIN, 1.0f / float(voices));
    }
    vxalSourcePlayv(voices, sources.data());
    std::vector<float> out(2 * kBlock);
    device->Render(out.data(), kBlock);  // past the first mix
    for (auto _ : state) {
        device->Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    AudioMixer_Stop();
    kvtest::RemoveOfflineOutput();
    // An item is one frame of one voice, so the rates for 32, 128 and 512 voices can be compared
    // directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock * voices);
}

void BM_MixVoices(benchmark::State& state) { MixVoicesOf(state, false); }
// Main pairs only the mono runs with BM_PlainMix; this one's times are read beside them.
void BM_MixStereoVoices(benchmark::State& state) { MixVoicesOf(state, true); }

// The same arithmetic, plainly: per voice a linear interpolation at step
// 15052 into a scratch block, then two constant gains added into the
// stereo block, which is then copied out.
void BM_PlainMix(benchmark::State& state) {
    const int voices = int(state.range(0));
    const std::vector<int16_t> tone = Tone(440);
    // 44100 / 48000 * 16384 is 15052.8, cut to 15052: the source advance per output frame, with 14
    // fraction bits.
    const uint32_t step = uint32_t(44100.0f / 48000.0f * 16384.0f);
    // One fixed-point position per voice, carried from block to block, so that each block goes on
    // where the last one stopped.
    std::vector<uint64_t> positions(static_cast<size_t>(voices), 0);
    std::vector<float> scratch(kBlock), mix(2 * kBlock), out(2 * kBlock);
    std::vector<float> left(static_cast<size_t>(voices)), right(static_cast<size_t>(voices));
    for (int v = 0; v < voices; ++v) {
        left[size_t(v)] = 0.3f / float(voices);
        right[size_t(v)] = 0.6f / float(voices);
    }
    for (auto _ : state) {
        // The voices add into mix, so it has to start each block at zero.
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (int v = 0; v < voices; ++v) {
            uint64_t acc = positions[size_t(v)];
            for (int k = 0; k < kBlock; ++k, acc += step) {
                // The high bits are the sample index and the low 14 the fraction: 15052 gives p =
                // 0 and t of about 0.919, and the next position, 30104, gives p = 1 and t of about
                // 0.837.
                const uint64_t p = acc >> 14;
                const float t = float(uint32_t(acc) & 16383u) * (1.0f / 16384.0f);
                // The factor is 1/32768, which brings 16-bit samples into the range -1 to 1 before
                // the two neighbours are weighted by 1 - t and t.
                scratch[size_t(k)] = float(tone[p]) * 0.000030517578f * (1.0f - t) +
                                     float(tone[p + 1]) * 0.000030517578f * t;
            }
            positions[size_t(v)] = acc % (uint64_t(kVoiceFrames - 2) << 14);
            const float gl = left[size_t(v)], gr = right[size_t(v)];
            for (int k = 0; k < kBlock; ++k) {
                mix[2 * size_t(k)] += gl * scratch[size_t(k)];
                mix[2 * size_t(k) + 1] += gr * scratch[size_t(k)];
            }
        }
        std::memcpy(out.data(), mix.data(), out.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock * voices);
}

// Each Arg becomes a suffix such as "/128" in the benchmark's name, and main uses these names for
// its pairs.
BENCHMARK(BM_MixVoices)->Arg(32)->Arg(128)->Arg(512);
BENCHMARK(BM_MixStereoVoices)->Arg(32)->Arg(128)->Arg(512);
BENCHMARK(BM_PlainMix)->Arg(32)->Arg(128)->Arg(512);

// ---- the library's voices ------------------------------------------------------------------

// A mono 16-bit 44.1 kHz WAVE asset of the tone, as the data file holds one.
std::vector<uint8_t> ToneBlock(const std::vector<int16_t>& tone) {
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        // Lowest byte first, the byte order of RIFF files, whatever the machine's own order is.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&b](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    const uint32_t data = uint32_t(tone.size() * 2);
    // A length goes in front of the WAVE data: 44 header bytes plus the samples, 88244 for the
    // one-second tone.
    u32(36 + 8 + data);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // RIFF counts what follows this field, so it is 8 less than the length in front: 88236.
    u32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    // PCM, one channel, 44100 frames and 88200 bytes a second, 2 bytes a frame, 16 bits a sample.
    // These commas are operators, so the fields are appended from left to right.
    u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data());
    b.insert(b.end(), bytes, bytes + data);
    return b;
}

// Starts the library on the offline device with one asset of the tone, in
// a group of its own (group ids are never reused), loaded by its loader.
ALCdevice_offline* StartLibrary(const std::vector<uint8_t>& block, int* asset) {
    kvtest::InstallOfflineOutput();
    QuietLog();
    int group = -1;
    VXAL_GroupCreate("tones", "", &group);
    // The last value is the tone's length in seconds, 1.0 here.
    const VXAL_Asset record{"tone", nullptr, 101, 1.0f, group, 0, float(kVoiceFrames) / 44100.0f};
    VXAL_AudioCreate(&record, asset);
    // Both callers keep the block in a local until after StopLibrary, so this pointer stays valid
    // for as long as the library runs.
    VXAL_WADLoadAssetAudioData(group, 0, block.data());
    VXAL_Init();
    // Group 0 skips the explicit load and the wait; a group with another id is loaded here before
    // any voice plays from it.
    if (group != 0) {
        VXAL_GroupLoad(group, nullptr);
        int loaded = -1;
        // Ticks until the load queue names this group. Another group's entry is passed over, and
        // the thread sleeps for a millisecond only when the queue has nothing to give.
        while (loaded != group) {
            VXAL_Tick();
            if (VXAL_GroupPopLoadQueue(&loaded) != VXAL_SUCCESS) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    auto* device = dynamic_cast<ALCdevice_offline*>(AudioMixer_Device());
    device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, kBlock);
    return device;
}

// The library quits while the offline output is still installed, the reverse of StartLibrary.
void StopLibrary() {
    VXAL_Quit();
    kvtest::RemoveOfflineOutput();
}

void BM_LibraryVoices(benchmark::State& state) {
    const std::vector<int16_t> tone = Tone(440);
    const std::vector<uint8_t> block = ToneBlock(tone);
    int asset = -1;
    ALCdevice_offline* device = StartLibrary(block, &asset);
    std::vector<int> emitters(8);
    for (int e = 0; e < 8; ++e) {
        VXAL_EmitterCreate(&emitters[size_t(e)]);
        // The same spread as in MixVoicesOf; emitters 0 and 7 share x = -3.
        VXAL_EmitterSetPosition(emitters[size_t(e)], double(e % 7) - 3.0, 0.0, -2.0);
        VXAL_EmitterSetGain(emitters[size_t(e)], 1 << 30, 0.5);  // ramps for the whole run
    }
    for (int v = 0; v < 128; ++v) {
        VXAL_PlaybackProperties p;
        p.sound = asset;
        p.loop = true;
        // Matches the source gain of BM_MixVoices/128, against which main compares this run.
        p.gain = 1.0 / 128.0;
        p.positionKind = 2;
        // Sixteen voices share each emitter.
        p.emitter = emitters[size_t(v % 8)];
        int handle = -1;
        VXAL_AudioPlay(&p, &handle);
        if (handle < 0) state.SkipWithError("a voice did not play");
        // The voice's own gain ramps too, on top of its emitter's, so neither settles while the
        // run is timed.
        VXAL_AudioSetGain(handle, 1 << 30, 0.0f);
    }
    std::vector<float> out(2 * kBlock);
    // One tick and one block before the timing starts, so that the cost of starting 128 voices is
    // left out.
    VXAL_Tick();
    device->Render(out.data(), kBlock);
    for (auto _ : state) {
        // The tick is timed along with the render, so the ratio to BM_MixVoices/128 shows what the
        // interface adds to the mixing.
        VXAL_Tick();
        device->Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    StopLibrary();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock * 128);
}

// The interface's play and stop on a full pool: each play takes the voice
// the previous stop left fading; the end events are taken as a tick would.
void BM_LibraryPlayStop(benchmark::State& state) {
    const std::vector<int16_t> tone = Tone(440);
    const std::vector<uint8_t> block = ToneBlock(tone);
    int asset = -1;
    // The returned device is not needed: this benchmark renders no blocks and times only the
    // calls.
    StartLibrary(block, &asset);
    VXAL_PlaybackProperties p;
    p.sound = asset;
    p.priority = 1;
    p.loop = true;
    int handle = -1;
    for (int v = 0; v < 128; ++v) VXAL_AudioPlay(&p, &handle);
    if (handle < 0) state.SkipWithError("the pool did not fill");
    // The timed plays outrank the 128 voices that fill the pool. This matters for the first one,
    // since no earlier stop has left a voice fading yet.
    p.priority = 2;
    VXAL_EndOfPlaybackEvent event;
    for (auto _ : state) {
        VXAL_AudioPlay(&p, &handle);
        VXAL_AudioStop(handle);
        // The end events are drained in each iteration, so they do not pile up over the run; the
        // processing comes first and the pops after it.
        g_EndOfPlaybackManager.ProcessQueue();
        while (VXAL_PopEndOfPlaybackEvent(&event) == VXAL_SUCCESS) benchmark::DoNotOptimize(event);
        benchmark::DoNotOptimize(handle);
    }
    StopLibrary();
}

// The same source calls straight to the mixer: stop the source, set it up
// as the interface does for an unplaced voice, play it, fade it.
void BM_MixerPlayStop(benchmark::State& state) {
    kvtest::InstallOfflineOutput();
    QuietLog();
    AudioMixer_Start();
    const std::vector<int16_t> tone = Tone(440);
    uint32_t buffer = 0;
    vxalGenBuffers(1, &buffer);
    vxalBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int(tone.size() * 2), 44100);
    // As many sources as BM_LibraryPlayStop has voices, all set playing below, so the mixer holds
    // the same number in both runs.
    std::vector<uint32_t> sources(128);
    vxalGenSources(128, sources.data());
    for (uint32_t s : sources) {
        vxalSourcei(s, AL_BUFFER, int(buffer));
        vxalSourcei(s, AL_LOOPING, 1);
        vxalSourcePlay(s);
    }
    // Looked up once outside the loop; only the source calls are timed.
    AudioBus* bus = g_pAudioMixer.load()->GetMainBus();
    size_t next = 0;
    for (auto _ : state) {
        const uint32_t s = sources[next];
        // Goes round the sources, 127 being followed by 0, so each one rests for 127 iterations
        // before it is used again.
        next = (next + 1) % sources.size();
        // The source is still playing from the setup or was faded a round earlier, so it is
        // stopped before its buffer and offsets are set.
        vxalSourceStop(s);
        vxalSourcei(s, AL_SOURCE_TYPE, AL_STATIC);
        vxalSourcei(s, AL_BUFFER, int(buffer));
        vxalSourcef(s, AL_SEC_OFFSET, 0.0f);
        vxalSourcei(s, AL_LOOPING, 1);
        vxalSourced(s, AL_LOOP_START, 0.0);
        vxalSourced(s, AL_LOOP_END, 0.0);
        vxalSourcei(s, AL_BUFFER_NOTIFICATIONS, 0);
        vxalSourcef(s, AL_GAIN, 1.0f);
        vxalSourcef(s, AL_PITCH, 1.0f);
        vxalSourcePtr(s, AL_SOURCE_BUS, bus);
        vxalcSetListenerMask(1);
        vxalSourcef(s, AL_MAX_DISTANCE, 100000.0f);
        // Relative to the listener and at zero, the source sits on the listener, which is how a
        // voice without a place is set up.
        vxalSourcei(s, AL_SOURCE_RELATIVE, 1);
        vxalSource3f(s, AL_POSITION, 0, 0, 0);
        vxalSource3f(s, AL_VELOCITY, 0, 0, 0);
        vxalBufferDebugName(buffer, "tone");
        vxalSourcePlay(s);
        uint8_t stopped = 0;
        vxalSourceFade(s, &stopped);
        benchmark::DoNotOptimize(stopped);
    }
    AudioMixer_Stop();
    kvtest::RemoveOfflineOutput();
}

BENCHMARK(BM_LibraryVoices);
BENCHMARK(BM_LibraryPlayStop);
BENCHMARK(BM_MixerPlayStop);

// ---- Vorbis decoding -------------------------------------------------------------------------

const std::vector<uint8_t>& Encoded() {
    // The static initialiser runs once, at the first call, so encoding happens once and both
    // decoders get the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        char dir[] = "/tmp/kvbenchaudioXXXXXX";
        // An empty result, from here or from a failed command below, makes both Vorbis benchmarks
        // skip themselves.
        if (mkdtemp(dir) == nullptr) return std::vector<uint8_t>();
        const std::string wav = std::string(dir) + "/t.wav", ogg = std::string(dir) + "/t.ogg";
        // Five seconds of 16-bit stereo sweeping from 300 to 2000 Hz, encoded at quality 4. The &&
        // runs oggenc only if sox succeeded.
        const std::string make = "sox -n -r 44100 -c 2 -b 16 -t wavpcm '" + wav + "' synth 5 sine 300:2000 && oggenc -Q -q 4 -o '" +
                                 ogg + "' '" + wav + "'";
        std::vector<uint8_t> out;
        if (std::system(make.c_str()) == 0) {
            std::ifstream in(ogg, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Removed whether or not the commands worked; rmdir needs the directory to be empty, so
        // the files go first.
        std::remove(wav.c_str());
        std::remove(ogg.c_str());
        rmdir(dir);
        return out;
    }();
    return bytes;
}

void BM_VorbisIntoQueue(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Encoded();
    if (bytes.empty()) return state.SkipWithError("sox and oggenc are needed");
    kvtest::InstallOfflineOutput();
    QuietLog();
    AudioMixer_Start();
    int64_t decoded = 0;
    for (auto _ : state) {
        // Each iteration asks for a queue and opens a new stream, so this setup is timed, as
        // opening the file is in BM_BareOvRead.
        BufferQueue* queue = Engine::Get()->GetBufferQueue();
        VorbisMemoryStream stream(bytes.data(), int64_t(bytes.size()));
        stream.Open();
        // The decoding task's loop, with the source's side handing each
        // filled piece straight back.
        while (stream.GetState() == CompressedAudioStream::kOpen) {
            // One thread plays both sides, so a single buffer goes round: taken free, filled,
            // returned as filled, taken again and handed back. Without the last step the free
            // buffers would run out.
            DecodingBuffer* buffer = queue->GetFreeBuffer();
            queue->SourceResumed();
            stream.Read(*buffer);
            // Read before the buffer goes back to the queue, which owns it from then on.
            decoded += buffer->GetUsedSize();
            queue->ReturnFilledBuffer(buffer);
            DecodingBuffer* filled = queue->GetFilledBuffer();
            benchmark::DoNotOptimize(filled->GetData());
            queue->ReturnFreeBuffer(filled->GetId());
        }
        stream.CloseWithSuccess();
        // No decoding task or playing source exists here, so the loop reports the end for both
        // sides itself.
        queue->SetFlag(BufferQueue::DecoderDone);
        queue->SetFlag(BufferQueue::SourceDone);
    }
    AudioMixer_Stop();
    kvtest::RemoveOfflineOutput();
    // Counts decoded PCM bytes, not the Ogg input; BM_BareOvRead counts the same way.
    state.SetBytesProcessed(decoded);
}

// A read cursor over bytes it does not own. The callbacks keep at between 0 and size.
struct Memory {
    const uint8_t* data;
    size_t size, at;
};

void BM_BareOvRead(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Encoded();
    if (bytes.empty()) return state.SkipWithError("sox and oggenc are needed");
    const ov_callbacks callbacks = {
        [](void* ptr, size_t size, size_t count, void* source) -> size_t {
            auto* m = static_cast<Memory*>(source);
            // Near the end only the remaining bytes are copied, and at the end none, which
            // vorbisfile takes as the end of the data.
            const size_t n = std::min(size * count, m->size - m->at);
            std::memcpy(ptr, m->data + m->at, n);
            m->at += n;
            // Returns items rather than bytes, as fread does, with a guard against dividing by
            // zero.
            return size != 0 ? n / size : 0;
        },
        [](void* source, ogg_int64_t offset, int whence) -> int {
            auto* m = static_cast<Memory*>(source);
            const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->size);
            // A seek may land exactly on the end but not outside the data; a refused one leaves
            // the position as it was.
            if (base + offset < 0 || base + offset > int64_t(m->size)) return -1;
            m->at = size_t(base + offset);
            return 0;
        },
        [](void*) { return 0; },
        [](void* source) { return long(static_cast<Memory*>(source)->at); },
    };
    std::vector<char> block(16384);
    int64_t decoded = 0;
    for (auto _ : state) {
        // A new cursor at 0 for each iteration, so each one decodes the whole stream.
        Memory m{bytes.data(), bytes.size(), 0};
        OggVorbis_File file;
        ov_open_callbacks(&m, &file, nullptr, 0, callbacks);
        // The results of these three queries are dropped, but their cost is part of the timed
        // loop.
        ov_info(&file, -1);
        ov_raw_total(&file, -1);
        ov_pcm_total(&file, -1);
        int section = 0;
        size_t used = 0;
        for (;;) {
            // Asks for little-endian, 16-bit, signed samples, appended after what the block
            // already holds.
            const long got = ov_read(&file, block.data() + used, int(block.size() - used), 0, 2, 1, &section);
            // Zero is the end of the stream and a negative value an error; both end the decoding.
            if (got <= 0) break;
            used += size_t(got);
            decoded += got;
            // Four bytes are one 16-bit stereo frame. With less room than that ov_read could
            // return no frame and the loop would end early, so filling starts again at the front.
            if (block.size() - used < 4) {
                benchmark::DoNotOptimize(block.data());
                used = 0;
            }
        }
        ov_clear(&file);
    }
    state.SetBytesProcessed(decoded);
}

BENCHMARK(BM_VorbisIntoQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);

// ---- SDL latency -----------------------------------------------------------------------------

constexpr int kTrials = 120;
constexpr uint16_t kSdlBlock = 512;  // what the output device asks at 48 kHz

// Sorts the caller's vector in place and needs at least one entry. With 120 trials the median is
// entry 60 and the 99th percentile entry 118, as 120 * 99 / 100 rounds down.
void Report(benchmark::State& state, std::vector<double>& latencies, double period) {
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    state.counters["median_ms"] = median * 1e3;
    state.counters["p99_ms"] = p99 * 1e3;
    state.counters["period_ms"] = period * 1e3;
}

void BM_SdlPlayLatency(benchmark::State& state) {
    // SDL chooses its driver when audio starts, so both variables are set before the mixer. The
    // disk driver writes the sound to a file, here /dev/null.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    QuietLog();
    kvplatform::InstallPlatformServices();
    AudioMixer_Start();
    ALCdevice_struct* device = AudioMixer_Device();
    // The null device means that no SDL output was opened, and there would be no real latency to
    // measure.
    if (dynamic_cast<ALCdevice_null*>(device) != nullptr) return state.SkipWithError("no SDL disk device");
    std::vector<int16_t> tone(4800, 10000);
    uint32_t buffer = 0, source = 0;
    vxalGenBuffers(1, &buffer);
    // The buffer gets the device's own rate, so playback needs no rate conversion.
    vxalBufferData(buffer, AL_FORMAT_MONO16, tone.data(), int(tone.size() * 2), int(device->frequency));
    vxalGenSources(1, &source);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int trial = 0; trial < kTrials; ++trial) {
            vxalSourceStop(source);
            vxalSourcei(source, AL_BUFFER, int(buffer));
            vxalSourcei(source, AL_DIRECT_CHANNELS, 1);
            // Waits from 2000 to 10536 microseconds, in steps of 97, so the plays fall at
            // different points of the callback period, about 10.7 ms for 512 frames at 48 kHz.
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + 97 * (trial % 89)));
            // Taken before the play call, so the call's own time counts as latency.
            const int64_t played = SteadyNowNs();
            const int64_t before = g_mixerTimestamp;
            vxalSourcePlay(source);
            int s = 0;
            // The block that mixed the first samples ends at g_mixerTimestamp.
            for (;;) {
                vxalGetSourcei(source, AL_SOURCE_STATE, &s);
                // A playing state alone is not enough: the mixer must also have stamped a new
                // block since the play, with a time later than the call.
                if (s == AL_PLAYING && g_mixerTimestamp != before && g_mixerTimestamp > played) break;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            // The time comes from the mixer's stamp and not from the clock after the poll, so the
            // 50 microsecond sleep is not added to it.
            latencies.push_back(double(g_mixerTimestamp.load() - played) / 1e9);
        }
        // Adds nothing yet. The median set after the loop becomes the manual time of the single
        // iteration, and so the time that main compares.
        state.SetIterationTime(0);
    }
    // Read while the device still exists, before the mixer stops.
    const double period = double(device->updateSize) / double(device->frequency);
    AudioMixer_Stop();
    std::vector<double> all = latencies;
    Report(state, all, period);
    std::sort(latencies.begin(), latencies.end());
    state.SetIterationTime(latencies[latencies.size() / 2]);
}

// Shared by the benchmark's thread and SDL's audio thread, hence the atomics. A soundedAt of 0
// means that the tone has not sounded yet.
struct Bare {
    std::atomic<bool> start{false};
    std::atomic<int64_t> playedAt{0};
    std::atomic<int64_t> soundedAt{0};
};

void BM_BareSdlCallback(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return state.SkipWithError(SDL_GetError());
    Bare bare;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kSdlBlock;
    want.userdata = &bare;
    want.callback = [](void* user, Uint8* stream, int length) {
        auto* b = static_cast<Bare*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        // Read once per callback, so a block is either all tone or all silence.
        const bool on = b->start.load();
        // The length is in bytes and a float takes 4: 512 stereo frames are 4096 bytes, or 1024
        // floats.
        for (int i = 0; i < length / 4; ++i) out[i] = on ? 0.3f : 0.0f;
        // Only the first block with the tone is stamped, once it is filled, to match the end of
        // block that BM_SdlPlayLatency measures.
        if (on && b->soundedAt.load() == 0) b->soundedAt = SteadyNowNs();
    };
    // SDL may open the device at another rate, so the period below is worked out from have and not
    // from want.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) return state.SkipWithError(SDL_GetError());
    // SDL opens devices paused; the callback starts running here.
    SDL_PauseAudioDevice(id, 0);
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int trial = 0; trial < kTrials; ++trial) {
            bare.start = false;
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + 97 * (trial % 89)));
            // Cleared after the sleep: a callback that had still seen start as true has had at
            // least 2 ms to store its time, which would otherwise pass for this trial's.
            bare.soundedAt = 0;
            const int64_t played = SteadyNowNs();
            // Set after played is taken, so the tone cannot sound before the measured start.
            bare.start = true;
            while (bare.soundedAt.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            latencies.push_back(double(bare.soundedAt.load() - played) / 1e9);
        }
        state.SetIterationTime(0);
    }
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const double period = double(have.samples) / double(have.freq);
    std::vector<double> all = latencies;
    Report(state, all, period);
    std::sort(latencies.begin(), latencies.end());
    state.SetIterationTime(latencies[latencies.size() / 2]);
}

// One iteration holds all 120 trials. These settings also form the "/iterations:1/manual_time"
// ending that main names.
BENCHMARK(BM_SdlPlayLatency)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSdlCallback)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Audio library / plain reference (time ratio, lower is better):");
    for (const char* n : {"32", "128", "512"})
        reporter.AddPair(std::string("mix ") + n + " voices", std::string("BM_MixVoices/") + n,
                         std::string("BM_PlainMix/") + n, 1.5);
    // The reference here is the bare mixer with 128 voices and not a plain loop, so the ratio
    // isolates the cost of the interface.
    reporter.AddPair("128 voices on ramping emitters", "BM_LibraryVoices", "BM_MixVoices/128", 1.1);
    reporter.AddPair("play and stop, full pool", "BM_LibraryPlayStop", "BM_MixerPlayStop", 1.3);
    reporter.AddPair("Vorbis into queues", "BM_VorbisIntoQueue", "BM_BareOvRead", 1.1);
    // Only the medians are paired; the 99th percentile and the period appear as counters of each
    // run.
    reporter.AddPair("SDL play latency, median", "BM_SdlPlayLatency/iterations:1/manual_time",
                     "BM_BareSdlCallback/iterations:1/manual_time", 1.2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
