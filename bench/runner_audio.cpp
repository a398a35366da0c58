// The runner's audio layer against the library called directly, in the same
// run, on the offline device with a kvpack-written game holding one sound:
//  - audio_play_sound then audio_stop_sound through the built-in registry,
//    against VXAL_AudioPlay then VXAL_AudioStop;
//  - Audio_Tick with nothing to post, against VXAL_Tick alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/audio/audio_start.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/game/game_data.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/sound_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/offline_audio_device.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"

namespace {

// A WAVE image of a quiet 440 Hz tone, a second at 48 kHz.
std::string WriteTone(const std::string& path) {
    std::vector<uint8_t> b;
    // Writes the low byte first whatever the host's byte order, as WAVE requires: 48000 is 0xBB80
    // and becomes 80 BB 00 00.
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    const uint32_t frames = 48000;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 36 bytes of remaining header plus 96,000 of
    // samples.
    u32(36 + frames * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    // From here the format fields are PCM, one channel, 48,000 frames a second, 96,000 bytes a
    // second, 2 bytes a frame and 16 bits a sample. They depend on each other, so a new rate or
    // width changes several.
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(frames * 2);
    // The step is 2 * pi * 440 / 48000, about 0.0576 radians. Going through int16_t first keeps
    // the two's complement bits of negative samples.
    for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t(2000 * std::sin(i * 0.0576))));
    // The stream is a temporary, so the file is closed by the end of this statement and can be
    // read back straight away.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

struct Audio {
    // The order matters: the offline output is installed before Audio_Init, the tone file is
    // written before the manifest that names it is read, and the functions are set up before they
    // are looked up.
    Audio() {
        kvtest::InstallOfflineOutput();
        WriteTone("/tmp/kv_bench_tone.wav");
        image = kvpack::WriteGame(kvtest::ReadTestManifest(
            R"({"bytecode": {}, "sounds": [{"name": "snd", "file": "/tmp/kv_bench_tone.wav"}]})", "/"));
        const auto length = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), length) || !gamedata::LoadGameData(image.data(), length))
            std::abort();
        InstallRuntimeServices();
        InitSoundFunctions();
        Audio_Init();
        // Static, so the table whose address is handed over outlives this constructor.
        static const vxal_log_fns_t quiet = {[](int, const char*) {}};
        VXAL_SetLogFunctions(&quiet);
        // The cast gives null if the mixer runs on some other kind of device, and the process then
        // stops.
        device = dynamic_cast<ALCdevice_offline*>(AudioMixer_Device());
        if (device == nullptr) std::abort();
        device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 480);
        Code_Function_Find("audio_play_sound", &play);
        Code_Function_Find("audio_stop_sound", &stop);
    }
    std::vector<uint8_t> image;
    ALCdevice_offline* device = nullptr;
    int play = -1, stop = -1;
};

// The end-of-playback records the stops left, dropped unposted (so the
// tick benchmarks start with nothing to post).
void Drain() {
    // Ticks once, then pops until the library reports no further event.
    VXAL_Tick();
    VXAL_EndOfPlaybackEvent event;
    while (VXAL_PopEndOfPlaybackEvent(&event) == VXAL_SUCCESS) {}
}

// Built on the first call and shared afterwards. Each benchmark calls it ahead of its loop, so the
// set-up is not timed.
Audio& World() {
    static Audio a;
    return a;
}

void BM_RegistryPlayStop(benchmark::State& state) {
    Audio& a = World();
    RValue args[3];
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    // All three arguments are real zeros, and the first picks sound 0, the only one in the game.
    for (RValue& v : args) {
        v.kind = VALUE_REAL;
        v.flags = 0;
        v.val = 0;
    }
    RValue result, voice;
    result.kind = voice.kind = VALUE_REAL;
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 3, a.play, pointers);
        // The handle is copied out because the stop call writes its own outcome into the same
        // result.
        voice = result;
        RValue* stopArgs[1] = {&voice};
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, a.stop, stopArgs);
        benchmark::DoNotOptimize(voice.val);
    }
    Drain();
}

void BM_DirectPlayStop(benchmark::State& state) {
    World();
    VXAL_PlaybackProperties p;
    // The same sound as in the registry benchmark.
    p.sound = 0;
    for (auto _ : state) {
        int handle = -1;
        VXAL_AudioPlay(&p, &handle);
        VXAL_AudioStop(handle);
        benchmark::DoNotOptimize(handle);
    }
    Drain();
}

void BM_AudioTick(benchmark::State& state) {
    World();
    for (auto _ : state) Audio_Tick();
}

void BM_VxalTick(benchmark::State& state) {
    World();
    for (auto _ : state) benchmark::DoNotOptimize(VXAL_Tick());
}

// The play and stop pairs are registered ahead of the ticks, and each drains its events when done,
// so in this order the ticks find an empty queue.
BENCHMARK(BM_RegistryPlayStop);
BENCHMARK(BM_DirectPlayStop);
BENCHMARK(BM_AudioTick);
BENCHMARK(BM_VxalTick);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Runner audio layer / the library called directly (time ratio, lower is better):");
    // Allows the registry route 1.3 times the direct calls, and the tick below 1.1 times.
    reporter.AddPair("play + stop through the registry", "BM_RegistryPlayStop", "BM_DirectPlayStop", 1.3);
    reporter.AddPair("Audio_Tick with nothing to post", "BM_AudioTick", "BM_VxalTick", 1.1);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
