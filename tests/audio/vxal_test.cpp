// The library's interface over the offline device: assets and their WAVE
// images, play requests and combined values, falloff, emitters and the
// listener, ramps, loops, the choice of voices, end-of-playback events, the
// id spaces and the library's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/audio_start.h"
#include "runtime/audio/decoding.h"
#include "runtime/audio/effect_filters.h"
#include "runtime/audio/effect_reverb.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/gain_ramp.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/null_device.h"
#include "runtime/audio/vxal_capture.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/audio/vxal_sync.h"
#include "runtime/audio/wave_image.h"
#include "tests/audio/audio_files.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/offline_audio_device.h"
#include "tests/support/python_oracle.h"

namespace {

// A data block as the data file holds one: a 32-bit byte count, the bytes.
std::vector<uint8_t> Block(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    kvtest::PutU32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A mono 16-bit WAVE image of the given samples.
std::vector<uint8_t> WaveOf(const std::vector<int16_t>& samples, uint32_t rate = 48000) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) kvtest::PutU16(data, uint16_t(s));
    return kvtest::RiffFile({{"fmt ", kvtest::FormatBody(1, 1, rate, 16)}, {"data", data}});
}

class Vxal : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::InstallOfflineOutput();
        kvtest::CaptureAudioLog();
        kvtest::ForgetPlaybacks();
        int group = -1;
        ASSERT_EQ(VXAL_GroupCreate("audiogroup_default", "", &group), VXAL_SUCCESS);
        ASSERT_EQ(group, 0);  // the first group of the program
    }
    void TearDown() override {
        VXAL_Quit();
        VXAL_ListenerSetGlobalMask(1);
        VXAL_EngineSetFalloffModel(0);
        kvtest::RemoveOfflineOutput();
    }
    // Creates an in-memory WAVE asset in group 0 with its data (before start-up,
    // as the data file's reader does).
    int Asset(const std::string& name, const std::vector<int16_t>& samples, float gain = 1.0f, int kind = 101) {
        blocks.push_back(Block(WaveOf(samples)));
        const VXAL_Asset record{
            name.c_str(), nullptr, kind, gain, 0, int(blocks.size()), float(samples.size()) / 48000.0f};
        int id = -1;
        EXPECT_EQ(VXAL_AudioCreate(&record, &id), VXAL_SUCCESS);
        EXPECT_EQ(VXAL_WADLoadAssetAudioData(0, int(blocks.size()), blocks.back().data()), VXAL_SUCCESS);
        return id;
    }
    // Starts the library on the offline device (put back in the factory when
    // the test installed the platform's services after the set-up).
    void Start() {
        kvtest::InstallOfflineOutput();
        ASSERT_EQ(VXAL_Init(), VXAL_SUCCESS);
        device = dynamic_cast<ALCdevice_offline*>(AudioMixer_Device());
        ASSERT_NE(device, nullptr);
        device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 480);
        vxalGetError();
    }
    int Play(int sound, double priority = 0, bool loop = false) {
        VXAL_PlaybackProperties p;
        p.sound = sound;
        p.priority = priority;
        p.loop = loop;
        int handle = -2;
        EXPECT_EQ(VXAL_AudioPlay(&p, &handle), VXAL_SUCCESS);
        return handle;
    }
    // A new emitter with `sound` looping on it; the emitter's id.
    int LoopOnNewEmitter(int sound) {
        int emitter = -1;
        EXPECT_EQ(VXAL_EmitterCreate(&emitter), VXAL_SUCCESS);
        VXAL_PlaybackProperties p;
        p.sound = sound;
        p.positionKind = 2;
        p.emitter = emitter;
        p.loop = true;
        int h = -1;
        EXPECT_EQ(VXAL_AudioPlay(&p, &h), VXAL_SUCCESS);
        EXPECT_GT(h, BASE_SOUND_INDEX);
        return emitter;
    }
    std::vector<float> Render(int frames) {
        std::vector<float> out(size_t(frames) * 2);
        device->Render(out.data(), frames);
        return out;
    }
    static std::vector<int16_t> Level(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }
    std::vector<VXAL_EndOfPlaybackEvent> Events() {
        std::vector<VXAL_EndOfPlaybackEvent> out;
        VXAL_EndOfPlaybackEvent e;
        while (VXAL_PopEndOfPlaybackEvent(&e) == VXAL_SUCCESS) out.push_back(e);
        return out;
    }

    std::vector<std::vector<uint8_t>> blocks;
    ALCdevice_offline* device = nullptr;
};

// Refused images give no buffer; a long format chunk and an odd chunk's pad
// byte are stepped over; the samples are the data chunk's.
TEST(WaveImage, ReadsOnlyIntegerMonoAndStereoImages) {
    using kvtest::FormatBody;
    using kvtest::RiffFile;
    const std::vector<uint8_t> data = {1, 0, 2, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int format;
    };
    std::vector<uint8_t> odd =
        RiffFile({{"LIST", {7, 7, 7, 0}, 3}, {"fmt ", FormatBody(1, 2, 8000, 8)}, {"data", data}});
    odd.erase(odd.begin() + 12 + 8 + 3);  // the pad byte only
    odd[4] -= 1;
    odd.insert(odd.begin() + 12 + 8 + 3, 0);
    const std::vector<Case> cases = {
        {"eleven bytes", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, 0},
        {"no WAVE", RiffFile({{"fmt ", FormatBody(1, 1, 8000, 16)}, {"data", data}}, "WAVX"), 0},
        {"data before fmt", RiffFile({{"data", data}, {"fmt ", FormatBody(1, 1, 8000, 16)}}), 0},
        {"float tag", RiffFile({{"fmt ", FormatBody(3, 1, 8000, 16)}, {"data", data}}), 0},
        {"three channels", RiffFile({{"fmt ", FormatBody(1, 3, 8000, 16)}, {"data", data}}), 0},
        {"24-bit", RiffFile({{"fmt ", FormatBody(1, 1, 8000, 24)}, {"data", data}}), 0},
        {"short fmt", RiffFile({{"fmt ", std::vector<uint8_t>(14, 1)}, {"data", data}}), 0},
        {"data past the end", RiffFile({{"fmt ", FormatBody(1, 1, 8000, 16)}, {"data", data, 5}}), 0},
        {"fmt of 18 bytes", RiffFile({{"fmt ", FormatBody(1, 1, 8000, 16, 2)}, {"data", data}}), AL_FORMAT_MONO16},
        {"odd chunk and pad", odd, AL_FORMAT_STEREO8},
    };
    for (const Case& c : cases) {
        WaveImage wave;
        const bool ok = ParseWaveImage(c.image.data(), c.image.size(), &wave);
        EXPECT_EQ(ok, c.format != 0) << c.what;
        if (!ok) continue;
        EXPECT_EQ(wave.format, c.format) << c.what;
        EXPECT_EQ(wave.size, 4u) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(wave.data, wave.data + wave.size), data) << c.what;
        EXPECT_EQ(wave.sampleRate, 8000u) << c.what;
    }
}

// An output that notes what the library has built when it is opened, and
// what it still holds when it is closed.
struct SWitnessOutput : ALCdevice_offline {
    static inline std::vector<std::string> notes;
    static std::string Held() {
        const ALCcontext_struct* context = g_pCurrentContext.load();
        return std::string("engine ") + (Engine::Get() != nullptr ? "yes" : "no") + ", bus mixer " +
               (g_pAudioMixer.load() != nullptr ? "yes" : "no") + ", listener " +
               (g_pAudioListener != nullptr ? "yes" : "no") + ", sources " +
               std::to_string(context != nullptr ? context->sources.size() : 0);
    }
    int openPlayback(const char*) override {
        notes.push_back("open: " + Held());
        return 0;
    }
    void closePlayback() override { notes.push_back("close: " + Held()); }
};

// Start-up opens the device before it makes the engine, the bus mixer and
// the listener; shutdown closes it while the sources are still there.
TEST_F(Vxal, TheDeviceOpensFirstAndClosesBeforeTheSourcesGo) {
    auto* const saved = g_AudioDeviceFactory.openOutput;
    g_AudioDeviceFactory.openOutput = []() -> ALCdevice_struct* { return new SWitnessOutput; };
    SWitnessOutput::notes.clear();
    ASSERT_EQ(VXAL_Init(), VXAL_SUCCESS);
    EXPECT_NE(g_pAudioMixer.load(), nullptr);
    EXPECT_NE(g_pAudioListener, nullptr);
    EXPECT_EQ(Audio_SourceCount(), 128);
    VXAL_Quit();
    g_AudioDeviceFactory.openOutput = saved;
    EXPECT_EQ(SWitnessOutput::notes,
              (std::vector<std::string>{"open: engine no, bus mixer no, listener no, sources 0",
                                        "close: engine yes, bus mixer yes, listener yes, sources 128"}));
    EXPECT_EQ(g_pAudioMixer.load(), nullptr);
    EXPECT_EQ(g_pAudioListener, nullptr);
}

// Null outputs, missing objects, bad ids and the stored message; the id
// spaces of sounds and handles.
TEST_F(Vxal, ChecksAndIdSpaces) {
    float f = 7;
    EXPECT_EQ(VXAL_AudioGetGain(0, nullptr), VXAL_ERR_NULL_PARAM);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "A given parameter was nullptr\n");
    unsigned count = 0;
    EXPECT_EQ(VXAL_ListenerGetCount(&count), VXAL_SUCCESS);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "A given parameter was nullptr\n");  // success keeps the text
    EXPECT_EQ(VXAL_ListenerGetGain(0, &f), VXAL_ERR_UNINITIALISED);
    EXPECT_EQ(VXAL_Tick(), VXAL_ERR_UNINITIALISED);
    EXPECT_EQ(VXAL_EngineGetDebugInfo(reinterpret_cast<VXAL_SourceDebugInfo*>(&f)), VXAL_ERR_UNINITIALISED);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "The audio context has not been initialised\n");
    const int a = Asset("a", Level(100, 1000));
    Start();
    EXPECT_EQ(VXAL_ListenerGetGain(1, &f), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(VXAL_ListenerGetGain(0, &f), VXAL_SUCCESS);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(Audio_GetSound(a), mSounds[0]);
    for (int id : {-1, 100000, 199999, 200000, 300000, 1}) EXPECT_EQ(Audio_GetSound(id), nullptr) << id;
    EXPECT_EQ(VXAL_AudioGetGain(400000, &f), VXAL_ERR_INVALID_INSTANCE);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Index did not map to an existing sound instance\n");
    EXPECT_EQ(VXAL_AudioGetGain(7, &f), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(VXAL_AudioSetPlaybackPosition(200000, 0), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Audio queues do not support seek operations\n");
    EXPECT_EQ(VXAL_EngineSetFalloffModel(9), VXAL_ERR_INVALID_VALUE);
    const char* name = "x";
    EXPECT_EQ(VXAL_AudioGetName(100000, &name), VXAL_SUCCESS);
    EXPECT_EQ(name, nullptr);
    // Handles keep growing across a restart.
    const int first = Play(a);
    EXPECT_GT(first, BASE_SOUND_INDEX);
    VXAL_Quit();
    EXPECT_FALSE(AudioMixer_Running());
    EXPECT_EQ(Engine::Get(), nullptr);
    EXPECT_TRUE(mSounds.empty() && playingsounds.empty() && mEmitters.empty());
    int groups = 9;
    VXAL_GroupGetCount(&groups);
    EXPECT_EQ(groups, 0);
    // Group ids start again with the next run, as a follow-on game's data
    // file numbers them: its default group is 0 again, its next group 1,
    // loaded by its loader.
    int group = -1;
    ASSERT_EQ(VXAL_GroupCreate("audiogroup_default", "", &group), VXAL_SUCCESS);
    EXPECT_EQ(group, 0);
    ASSERT_EQ(VXAL_GroupCreate("audiogroup_music", "", &group), VXAL_SUCCESS);
    EXPECT_EQ(group, 1);
    blocks.push_back(Block(WaveOf(Level(100, 1000))));
    const VXAL_Asset record{"a", nullptr, 101, 1.0f, group, 0, 100.0f / 48000.0f};
    int again = -1;
    ASSERT_EQ(VXAL_AudioCreate(&record, &again), VXAL_SUCCESS);
    VXAL_WADLoadAssetAudioData(group, 0, blocks.back().data());
    Start();
    EXPECT_EQ(again, 0);
    ASSERT_EQ(VXAL_GroupLoad(group, nullptr), VXAL_SUCCESS);
    int loaded = -1;
    for (int i = 0; i < 500 && loaded != group; ++i) {
        VXAL_Tick();
        if (VXAL_GroupPopLoadQueue(&loaded) != VXAL_SUCCESS) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Play(again), first + 1);
}

// Names, freed slots, hidden placeholders, the id list and a full table.
TEST_F(Vxal, AssetTable) {
    for (const char* n : {"one", "two", "one", "four", "five"}) Asset(n, Level(10, 1));
    const VXAL_Asset hidden{"ph", nullptr, 104, 1.0f, 0, 99, -1.0f};
    int id = -1;
    ASSERT_EQ(VXAL_AudioCreate(&hidden, &id), VXAL_SUCCESS);
    EXPECT_EQ(id, 5);
    int count = 0;
    EXPECT_EQ(VXAL_AudioGetCount(&count), VXAL_SUCCESS);
    EXPECT_EQ(count, 5);
    std::vector<int> ids(static_cast<size_t>(count));
    VXAL_AudioGetIds(ids.data());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(VXAL_AudioGetIdFromName("one", &id), VXAL_SUCCESS);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(VXAL_AudioFree(2), VXAL_SUCCESS);  // the second "one" takes the name away
    EXPECT_EQ(VXAL_AudioGetIdFromName("one", &id), VXAL_ERR_INVALID_VALUE);
    EXPECT_EQ(VXAL_AudioFree(2), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(Asset("new", Level(10, 1)), 2);
    EXPECT_EQ(VXAL_WADLoadAssetAudioData(0, 12345, nullptr), VXAL_ERR_INVALID_INDEX);
    // The table stops where the buffer sounds' ids begin.
    const VXAL_Asset filler{"f", nullptr, 104, 1.0f, 0, -1, -1.0f};
    while (mSounds.size() < size_t(kSoundIdSpace)) ASSERT_EQ(VXAL_AudioCreate(&filler, &id), VXAL_SUCCESS);
    EXPECT_EQ(id, kSoundIdSpace - 1);
    EXPECT_EQ(VXAL_AudioCreate(&filler, &id), VXAL_ERR_FAILED);
    EXPECT_EQ(mSounds.size(), size_t(kSoundIdSpace));
}

// Voice gain x asset gain x emitter gain reaches the samples; pitch is
// clipped with its warning; a bad WAVE image leaves the asset silent.
TEST_F(Vxal, CombinedGainAndPitch) {
    const int a = Asset("a", Level(48000, 16384), 0.5f);
    blocks.push_back(Block({'n', 'o', 'p', 'e'}));
    const VXAL_Asset broken{"broken", nullptr, 101, 1.0f, 0, 77, 1.0f};
    int b = -1;
    ASSERT_EQ(VXAL_AudioCreate(&broken, &b), VXAL_SUCCESS);
    VXAL_WADLoadAssetAudioData(0, 77, blocks.back().data());
    Start();
    EXPECT_EQ(kvtest::CountLogged("Error: Failed to create AL buffer from file image\n", vxal::kLogError), 1);
    EXPECT_EQ(Play(b), -1);
    int emitter = -1;
    ASSERT_EQ(VXAL_EmitterCreate(&emitter), VXAL_SUCCESS);
    VXAL_EmitterSetGain(emitter, 0, 2.0);
    VXAL_PlaybackProperties p;
    p.sound = a;
    p.positionKind = 2;
    p.emitter = emitter;
    p.gain = 0.5;
    int h = -1;
    ASSERT_EQ(VXAL_AudioPlay(&p, &h), VXAL_SUCCESS);
    ASSERT_GT(h, BASE_SOUND_INDEX);
    Render(960);
    std::vector<float> out = Render(480);
    // Placed on the emitter at the listener (no falloff model): the mono
    // level over the two channels of the panning table.
    const float mono = 0.5f * 0.5f * 2.0f * 0.5f;
    EXPECT_NEAR(out[0] * out[0] + out[1] * out[1], mono * mono, 1e-4);
    VXAL_AudioSetPitch(a, 2.0f);
    VXAL_AudioSetPitch(h, 300.0f);
    EXPECT_EQ(kvtest::CountLogged("Warning: Source pitch was clipped to 256.000000\n", vxal::kLogWarning), 1);
    float pitch = 0;
    VXAL_AudioGetPitch(h, &pitch);
    EXPECT_EQ(pitch, 300.0f);  // the voice's own pitch, not the combined one
    VXAL_AudioSetPitch(h, 3.0f);
    CNoise* voice = Audio_GetNoiseFromID(h);
    voice->compressed = true;
    EXPECT_EQ(AudioPropsCalc::CalcPitch(voice), 4.0f);
    EXPECT_EQ(kvtest::CountLogged("Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n",
                                  vxal::kLogNote),
              1);
    voice->compressed = false;
    EXPECT_EQ(AudioPropsCalc::CalcPitch(voice), 6.0f);
}

// The library's own play requests: each form's kind, place and defaults,
// the emitter's listener mask, Init keeping kind and place; and what a
// sound, an emitter and a group give a voice, or their neutral values.
TEST_F(Vxal, PlayRequestFormsAndTheirSources) {
    const int a = Asset("a", Level(480, 100), 0.5f);
    Start();
    int emitter = -1;
    ASSERT_EQ(VXAL_EmitterCreate(&emitter), VXAL_SUCCESS);
    VXAL_EmitterSetListenerMask(emitter, 6);
    VXAL_EmitterSetPitch(emitter, 2.0);

    const AudioPlaybackProperties plain(a);
    EXPECT_EQ(plain.positionKind, 0);
    EXPECT_EQ(plain.sound, Audio_GetSound(a));
    EXPECT_EQ(plain.emitterIndex, -1);
    EXPECT_EQ(plain.falloffMax, 1.0f);
    EXPECT_EQ(plain.priority, 0.0f);
    EXPECT_FALSE(plain.loop);
    EXPECT_EQ(plain.listenerMask, 1u);
    EXPECT_FALSE(plain.Invalid());

    const AudioPlaybackProperties on(emitter, a, true, 3.0f);
    EXPECT_EQ(on.positionKind, 2);
    EXPECT_EQ(on.emitter, GetEmitter(emitter));
    EXPECT_TRUE(on.loop);
    EXPECT_EQ(on.priority, 3.0f);
    EXPECT_EQ(on.listenerMask, 6u);
    EXPECT_EQ(on.falloffFactor, 1.0f);

    AudioPlaybackProperties at(a, false, 2.0f, AudioPosition(1, 2, 3, 10, 20, 0.5f));
    EXPECT_EQ(at.positionKind, 1);
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.z, 3.0f);
    EXPECT_EQ(at.falloffMax, 20.0f);
    EXPECT_EQ(at.falloffFactor, 0.5f);
    EXPECT_EQ(at.listenerMask, 1u);
    at.gain = 0.25f;
    at.offset = 2.0f;
    at.pitch = 3.0f;
    at.Init(a, emitter, 7.0f, true);
    EXPECT_EQ(at.positionKind, 1);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(at.emitter, GetEmitter(emitter));
    EXPECT_EQ(at.priority, 7.0f);
    EXPECT_EQ(at.gain, 1.0f);
    EXPECT_EQ(at.offset, -1.0f);
    EXPECT_EQ(at.pitch, 1.0f);
    EXPECT_EQ(at.listenerMask, 6u);
    const AudioPlaybackProperties lost(7777, a, false, 0.0f);
    EXPECT_EQ(lost.emitter, nullptr);
    EXPECT_EQ(lost.listenerMask, 1u);
    EXPECT_TRUE(lost.Invalid());

    const AudioPropsCalc::AssetProps asset = AudioPropsCalc::GetAssetProps(a);
    EXPECT_EQ(asset.asset, Audio_GetSound(a));
    EXPECT_EQ(asset.gain, 0.5f);
    EXPECT_EQ(asset.startPosition, 0.0f);
    EXPECT_EQ(asset.pitch, 1.0f);
    const AudioPropsCalc::AssetProps none = AudioPropsCalc::GetAssetProps(-1);
    EXPECT_EQ(none.asset, nullptr);
    EXPECT_EQ(none.gain, 1.0f);
    EXPECT_EQ(none.pitch, 1.0f);
    const AudioPropsCalc::EmitterProps e = AudioPropsCalc::GetEmitterProps(GetEmitter(emitter));
    EXPECT_EQ(e.pitch, 2.0f);
    EXPECT_EQ(e.listenerMask, 6u);
    EXPECT_EQ(e.bus, GetEmitter(emitter)->GetBus());
    const AudioPropsCalc::EmitterProps noEmitter = AudioPropsCalc::GetEmitterProps(nullptr);
    EXPECT_EQ(noEmitter.emitter, nullptr);
    EXPECT_EQ(noEmitter.gain, 1.0f);
    EXPECT_EQ(noEmitter.listenerMask, 1u);
    EXPECT_EQ(noEmitter.bus, g_pAudioMixer.load()->GetMainBus());
    ASSERT_EQ(VXAL_GroupSetGain(0, 0, 0.75f), VXAL_SUCCESS);
    const AudioPropsCalc::GroupProps group = AudioPropsCalc::GetGroupProps(a);
    EXPECT_EQ(group.group, g_AudioGroups.GetGroup(0));
    EXPECT_EQ(group.gain, 0.75f);
    EXPECT_EQ(AudioPropsCalc::GetGroupProps(-1).group, nullptr);
    EXPECT_EQ(AudioPropsCalc::GetGroupProps(-1).gain, 1.0f);
}

// The voice and sound lookups behind the playback functions: names by
// asset id, a sound's gain, the voice of a sound that is not fading, the
// decoded-while-playing test, and gains set on a voice or a sound.
TEST_F(Vxal, VoiceAndSoundLookups) {
    const int a = Asset("a", Level(48000, 100), 0.5f);
    Start();
    EXPECT_STREQ(Audio_Name(a), "a");
    EXPECT_EQ(Audio_Name(100000), nullptr);
    EXPECT_EQ(Audio_Name(-1), nullptr);
    EXPECT_EQ(Audio_GetGainFromSoundID(a), 0.5f);
    EXPECT_EQ(Audio_GetGainFromSoundID(-1), 1.0f);
    const int h = Play(a);
    CNoise* voice = Audio_GetNoiseFromID(h);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(Audio_GetNoiseFromQueuedSoundID(a), voice);
    EXPECT_EQ(Audio_GetNoiseFromQueuedSoundID(200000), nullptr);
    EXPECT_FALSE(Audio_NoiseIsPlayingOgg(voice));
    Audio_SetGainForNoise(voice, -1.0f, 0);
    EXPECT_EQ(voice->gain.Get(), 0.0f);
    Audio_SetGainForNoise(voice, 1.0f, 500);
    EXPECT_LT(voice->gain.Get(), 1.0f) << "ramping from 0";
    setGainForNoiseImmediate(voice, 0.75f);
    EXPECT_EQ(voice->gain.Get(), 0.75f);
    setGainForSoundImmediate(a, 0.25f);
    EXPECT_EQ(Audio_GetGainFromSoundID(a), 0.25f);
    EXPECT_EQ(AudioPropsCalc::CalcGain(voice), 0.75f * 0.25f);
    VXAL_AudioStop(h);
    EXPECT_EQ(Audio_GetNoiseFromID(h), nullptr);
    EXPECT_EQ(Audio_GetNoiseFromQueuedSoundID(a), voice) << "a voice that has ended is still the sound's";
}

// The engine keeps the sync groups: ids are slots, reused once freed; ids
// outside the slots find nothing; the library's functions reach the same
// groups.
TEST_F(Vxal, EngineKeepsTheSyncGroups) {
    Start();
    Engine* engine = Engine::Get();
    int a = -1, b = -1;
    ASSERT_EQ(VXAL_SyncGroupCreate(false, &a), VXAL_SUCCESS);
    EXPECT_EQ(engine->CreateSyncGroup(true), 1);
    ASSERT_EQ(VXAL_SyncGroupCreate(false, &b), VXAL_SUCCESS);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(engine->GetSyncGroups().size(), 3u);
    EXPECT_NE(engine->GetSyncGroup(1), nullptr);
    EXPECT_EQ(engine->GetSyncGroup(-1), nullptr);
    EXPECT_EQ(engine->GetSyncGroup(3), nullptr);
    EXPECT_TRUE(engine->DestroySyncGroup(1));
    EXPECT_FALSE(engine->DestroySyncGroup(1));
    EXPECT_EQ(VXAL_SyncGroupFree(1), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(engine->CreateSyncGroup(false), 1) << "the empty slot is taken again";
    EXPECT_EQ(VXAL_SyncGroupFree(1), VXAL_SUCCESS);
    EXPECT_EQ(engine->GetSyncGroup(1), nullptr);
}

// The nine falloff models, rendered, against the formulas in numpy: a
// source straight ahead at distance d, its level over the unattenuated one.
TEST_F(Vxal, FalloffModelsMatchTheirFormulas) {
    const int a = Asset("a", Level(48000, 16384));
    Start();
    const float ref = 10, max = 100, factor = 1.5f;
    const std::vector<float> distances = {5, 10, 40, 99, 100, 150};
    auto level = [&](unsigned model, float d) {
        EXPECT_EQ(VXAL_EngineSetFalloffModel(model), VXAL_SUCCESS);
        VXAL_PlaybackProperties p;
        p.sound = a;
        p.positionKind = 1;
        p.z = d;
        p.falloffRef = ref;
        p.falloffMax = max;
        p.falloffFactor = factor;
        int h = -1;
        VXAL_AudioPlay(&p, &h);
        EXPECT_GT(h, 0);
        Render(960);
        const std::vector<float> out = Render(480);
        VXAL_AudioStopAll(true);
        VXAL_Tick();
        return std::sqrt(double(out[0]) * out[0] + double(out[1]) * out[1]);
    };
    std::ostringstream got;
    for (unsigned model = 1; model <= 8; ++model)
        for (float d : distances) got << model << ' ' << d << ' ' << level(model, d) / level(0, d) << '\n';
    const std::string result = kvtest::Python(
        "import sys, numpy as np\n"
        "f32 = np.float32\n"
        "ref, mx, f = f32(10), f32(100), f32(1.5)\n"
        "def att(m, d):\n"
        "    d = f32(d); dc = min(max(d, ref), mx)\n"
        "    if m == 1:\n"
        "        g = ref + f * (d - ref); return ref / g if ref > 0 and g > 0 else 1\n"
        "    if m == 2:\n"
        "        if ref <= 0 or ref > mx: return 1\n"
        "        g = ref + f * (dc - ref); return ref / g if g > 0 else 1\n"
        "    if m == 3: return 1 if ref == mx else 1 - f * (min(d, mx) - ref) / (mx - ref)\n"
        "    if m == 4: return 1 if ref >= mx else 1 - f * (dc - ref) / (mx - ref)\n"
        "    if m == 5: return 1 if d <= 0 or ref <= 0 else (float(d) / float(ref)) ** -float(f)\n"
        "    if m == 6: return 1 if ref > mx else (float(dc) / float(ref)) ** -float(f)\n"
        "    fade = (float(mx - dc) / float(mx - ref)) ** (float(dc) / float(mx))\n"
        "    if m == 7:\n"
        "        g = ref + f * (dc - ref); return (ref / g) * fade if g > 0 else 1\n"
        "    return (float(dc) / float(ref)) ** -float(f) * fade\n"
        "bad = []\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    if not line: continue\n"
        "    m, d, g = line.split(); m = int(m)\n"
        "    want = max(float(att(m, float(d))), 0.0)\n"
        "    if abs(want - float(g)) > 2e-3: bad.append((m, d, g, want))\n"
        "print(bad)\n",
        got.str());
    EXPECT_EQ(result, "[]") << got.str();
}

// An emitter's voices follow it at the tick: mirrored positions give
// mirrored channel levels; listener moves reach the mixer once per tick.
TEST_F(Vxal, EmitterAndListenerMovement) {
    const int a = Asset("a", Level(48000, 16384));
    Start();
    VXAL_Tick();  // the listener's start-up orientation reaches the mixer
    int e = -1;
    ASSERT_EQ(VXAL_EmitterCreate(&e), VXAL_SUCCESS);
    VXAL_EmitterSetPosition(e, 20, 0, 10);
    VXAL_PlaybackProperties p;
    p.sound = a;
    p.positionKind = 2;
    p.emitter = e;
    int h = -1;
    VXAL_AudioPlay(&p, &h);
    ASSERT_GT(h, 0);
    auto levels = [&] {
        Render(960);
        const std::vector<float> out = Render(480);
        return std::make_pair(out[0], out[1]);
    };
    const auto right = levels();
    EXPECT_GT(std::fabs(right.first - right.second), 0.05f);
    VXAL_EmitterSetPosition(e, -20, 0, 10);
    EXPECT_EQ(levels(), right);  // not before the tick
    VXAL_Tick();
    EXPECT_EQ(vxalcGetCurrentContext()->FindSource(Audio_GetNoiseFromID(h)->Source())->position[0], -20.0f);
    const auto left = levels();
    EXPECT_NEAR(left.first, right.second, 1e-4);
    EXPECT_NEAR(left.second, right.first, 1e-4);
    // The listener moving to the emitter's mirror image flips it back.
    VXAL_ListenerSetPosition(0, -40, 0, 0);
    VXAL_ListenerSetPosition(0, -40, 0, 0);
    VXAL_ListenerData data;
    ASSERT_EQ(VXAL_ListenerGetData(0, &data), VXAL_SUCCESS);
    EXPECT_EQ(data.position[0], -40.0f);
    EXPECT_EQ(vxalcGetCurrentContext()->listenerPosition[0], 0.0f);
    VXAL_Tick();
    EXPECT_EQ(vxalcGetCurrentContext()->listenerPosition[0], -40.0f);
    const auto flipped = levels();
    EXPECT_NEAR(flipped.first, right.first, 1e-4);
    // A freed emitter stops its voice at once; a new one reuses the slot
    // with every default back.
    VXAL_EmitterSetPitch(e, 0);
    float pitch = 0;
    VXAL_EmitterGetPitch(e, &pitch);
    EXPECT_EQ(pitch, std::ldexp(1.0f, -126));
    VXAL_ListenerSetGlobalMask(6);
    ASSERT_EQ(VXAL_EmitterFree(e), VXAL_SUCCESS);
    bool exists = true;
    EXPECT_EQ(VXAL_AudioIsPlaying(h, &exists), VXAL_SUCCESS);
    EXPECT_FALSE(exists);
    EXPECT_EQ(VXAL_EmitterSetGain(e, 0, 1), VXAL_ERR_INVALID_INDEX);
    int again = -1;
    VXAL_EmitterCreate(&again);
    EXPECT_EQ(again, e);
    unsigned mask = 0;
    VXAL_EmitterGetListenerMask(e, &mask);
    EXPECT_EQ(mask, 6u);
    VXAL_EmitterGetPitch(e, &pitch);
    EXPECT_EQ(pitch, 1.0f);
    EXPECT_EQ(mEmitters[size_t(e)]->referenceDistance, 100.0f);
    EXPECT_EQ(mEmitters[size_t(e)]->maxDistance, 100000.0f);
    bool there = false;
    EXPECT_EQ(VXAL_EmitterExists(-1, &there), VXAL_SUCCESS);
    EXPECT_FALSE(there);
    EXPECT_EQ(VXAL_EmitterExists(1 << 30, &there), VXAL_SUCCESS);
    EXPECT_FALSE(there);
}

// A ramp moves only at ticks, reaches its target exactly and leaves the
// running list; a ramped sound gain reaches the voice's source at the tick.
TEST_F(Vxal, GainRampsStepOncePerTick) {
    const int a = Asset("a", Level(48000, 1000));
    Start();
    const int h = Play(a);
    ASSERT_GT(h, 0);
    ASSERT_EQ(VXAL_AudioSetGain(a, 200, 0.0f), VXAL_SUCCESS);
    EXPECT_EQ(RampingParamCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    float g = 0;
    VXAL_AudioGetGain(a, &g);
    EXPECT_EQ(g, 1.0f);  // no tick yet
    VXAL_Tick();
    VXAL_AudioGetGain(a, &g);
    EXPECT_LT(g, 0.75f);
    EXPECT_GT(g, 0.0f);
    ALsource* source = vxalcGetCurrentContext()->FindSource(Audio_GetNoiseFromID(h)->Source());
    EXPECT_EQ(source->targetGain, g);
    float earlier = g;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    VXAL_Tick();
    VXAL_AudioGetGain(a, &g);
    EXPECT_LT(g, earlier);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    VXAL_Tick();
    VXAL_AudioGetGain(a, &g);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(RampingParamCount(), 0);
    EXPECT_EQ(source->targetGain, 0.0f);
    // At once, mid-ramp: the ramp stops.
    VXAL_AudioSetGain(h, 500, 0.2f);
    VXAL_AudioSetGain(h, 500, 0.4f);
    EXPECT_EQ(RampingParamCount(), 1);
    VXAL_AudioSetGain(h, 0, 0.3f);
    EXPECT_EQ(RampingParamCount(), 0);
    VXAL_AudioGetGain(h, &g);
    EXPECT_EQ(g, 0.3f);
    // A suspended engine does not tick.
    VXAL_AudioSetGain(a, 50, 1.0f);
    VXAL_Suspend();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(VXAL_Tick(), VXAL_SUCCESS);
    VXAL_AudioGetGain(a, &g);
    EXPECT_EQ(g, 0.0f);
    VXAL_Unsuspend();
}

// Loop points in seconds play sample-exact; the sound's clamps warn.
TEST_F(Vxal, LoopPointsAreSampleExact) {
    std::vector<int16_t> ramp(4800);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 4 + 4);
    const int a = Asset("a", ramp);
    EXPECT_EQ(VXAL_LoopSetStart(a, -1), VXAL_SUCCESS);
    EXPECT_EQ(kvtest::CountLogged("Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)\n"),
              1);
    EXPECT_EQ(VXAL_LoopSetEnd(a, 1.0), VXAL_SUCCESS);
    double end = 0;
    VXAL_LoopGetEnd(a, &end);
    EXPECT_EQ(end, double(4800.0f / 48000.0f));
    VXAL_LoopSetEnd(a, 0.05);
    VXAL_LoopSetStart(a, 0.02);
    Start();
    const int h = Play(a, 0, true);
    ASSERT_GT(h, 0);
    const std::vector<float> out = Render(6000);
    const double unit = out[0] / 4.0;  // the level of sample value 4 on the left
    ASSERT_GT(std::fabs(unit), 1e-6);
    std::vector<int> expected;
    for (int i = 0; i < 2400; ++i) expected.push_back(i);
    while (expected.size() < 6000)
        for (int i = 960; i < 2400 && expected.size() < 6000; ++i) expected.push_back(i);
    for (size_t k = 0; k < 6000; ++k) ASSERT_NEAR(out[2 * k] / unit, double(expected[k] * 4 + 4), 0.05) << k;
    bool loop = false;
    EXPECT_EQ(VXAL_LoopGetState(h, &loop), VXAL_SUCCESS);
    EXPECT_TRUE(loop);
    EXPECT_EQ(VXAL_LoopGetState(a, &loop), VXAL_ERR_INVALID_INSTANCE);
}

// Stealing: only a strictly lower priority gives way, the first of the
// lowest in table order; a fading voice first; memory sounds never take a
// decoding voice; no voices, no plays.
TEST_F(Vxal, VoiceStealingByPriorityAndDecoding) {
    const int a = Asset("a", Level(48000, 1000));
    const std::string ogg = kvtest::OggOf(kvtest::SoxTone("c.wav", 48000, 1, 16, 2.0), "c.ogg");
    const std::vector<uint8_t> encoded = kvtest::ReadBytes(ogg);
    blocks.push_back(Block(encoded));
    const VXAL_Asset compressed{"c", nullptr, 102, 1.0f, 0, 500, 2.0f};
    int c = -1;
    ASSERT_EQ(VXAL_AudioCreate(&compressed, &c), VXAL_SUCCESS);
    VXAL_WADLoadAssetAudioData(0, 500, blocks.back().data());
    Start();
    ASSERT_EQ(VXAL_EngineSetNumVoices(4), VXAL_SUCCESS);
    EXPECT_EQ(kvtest::CountLogged("Setting audio channel count to 4\n", vxal::kLogNote), 1);
    EXPECT_EQ(VXAL_EngineSetNumVoices(4), VXAL_SUCCESS);
    EXPECT_EQ(kvtest::CountLogged("Setting audio channel count to 4\n", vxal::kLogNote), 1);
    std::vector<int> h;
    for (int i = 0; i < 4; ++i) h.push_back(Play(a, i == 1 ? 1 : 3));
    EXPECT_EQ(playingsounds.size(), 4u);
    EXPECT_EQ(Play(a, 1), -1);  // equal to the lowest: nothing
    const int two = Play(a, 2);
    EXPECT_EQ(Audio_GetNoiseFromID(two)->sourceIndex, 1);
    bool playing = true;
    VXAL_AudioIsPlaying(h[1], &playing);
    EXPECT_FALSE(playing);
    const int six = Play(a, 6);
    EXPECT_EQ(Audio_GetNoiseFromID(six)->sourceIndex, 1);  // priority 2 is the lowest now
    // A fading voice is taken before any other.
    VXAL_AudioStop(h[3]);
    EXPECT_EQ(VXAL_AudioIsPaused(h[3], &playing), VXAL_ERR_INVALID_INSTANCE);
    const int low = Play(a, -5);
    EXPECT_EQ(Audio_GetNoiseFromID(low)->sourceIndex, 3);
    // Decoding voices keep their place against memory sounds.
    ASSERT_EQ(VXAL_EngineSetNumVoices(1), VXAL_SUCCESS);
    const int dec = Play(c, 1);
    ASSERT_GT(dec, 0);
    EXPECT_TRUE(Audio_GetNoiseFromID(dec)->decoding);
    EXPECT_EQ(Play(a, 100), -1);
    const int dec2 = Play(c, 100);
    EXPECT_GT(dec2, dec);
    EXPECT_EQ(VXAL_EngineSetNumVoices(0), VXAL_SUCCESS);
    EXPECT_EQ(Play(a, 1000), -1);
    const int next = g_NoiseHandleIndex;
    ASSERT_EQ(VXAL_EngineSetNumVoices(2), VXAL_SUCCESS);
    EXPECT_EQ(Play(a), next);
}

// One event per playback: ended, stopped (also when the source ran out in
// the same tick), never twice, in the order the playbacks ended; a change
// of the voice count stops every playback.
TEST_F(Vxal, EndOfPlaybackEvents) {
    const int shortSound = Asset("short", Level(480, 1000));
    const int longSound = Asset("long", Level(48000, 1000));
    Start();
    VXAL_EndOfPlaybackEvent e{7, 7, true};
    EXPECT_EQ(VXAL_PopEndOfPlaybackEvent(&e), VXAL_EMPTY);
    EXPECT_EQ(e.voiceHandle, 7);
    EXPECT_EQ(VXAL_PopEndOfPlaybackEvent(nullptr), VXAL_ERR_NULL_PARAM);
    const int first = Play(shortSound);
    const int held = Play(longSound);
    Render(960);
    VXAL_Tick();
    std::vector<VXAL_EndOfPlaybackEvent> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].voiceHandle, first);
    EXPECT_EQ(events[0].soundId, shortSound);
    EXPECT_FALSE(events[0].wasStopped);
    bool exists = true;
    VXAL_AudioExists(first, &exists);
    EXPECT_FALSE(exists);
    // The freed voice plays again: a second playback on the same source.
    const int second = Play(shortSound);
    EXPECT_EQ(Audio_GetNoiseFromID(second)->sourceIndex, 0);
    Render(240);
    VXAL_AudioStop(second);  // fading; its source also runs out in this mix
    VXAL_AudioStop(second);
    Render(960);
    VXAL_Tick();
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].voiceHandle, second);
    EXPECT_TRUE(events[0].wasStopped);
    const int third = Play(longSound);
    VXAL_AudioStop(held);
    VXAL_AudioStop(held);
    VXAL_AudioStopAll(true);
    VXAL_Tick();
    events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].voiceHandle, held);
    EXPECT_EQ(events[1].voiceHandle, third);
    EXPECT_TRUE(events[0].wasStopped && events[1].wasStopped);
    std::vector<int> three = {Play(longSound), Play(longSound), Play(longSound)};
    ASSERT_EQ(VXAL_EngineSetNumVoices(8), VXAL_SUCCESS);
    events = Events();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].voiceHandle, three[i]);
        EXPECT_TRUE(events[i].wasStopped);
    }
    Render(48000);
    VXAL_Tick();
    EXPECT_TRUE(Events().empty());
}

// The voices a change of the voice count stops end as stopped, once; the
// rebuilt sources take the same names, and a sound played on one of them
// ends when it ends, not at the next mix.
TEST_F(Vxal, NewVoicesDoNotInheritTheEndsOfTheOldOnes) {
    const int longSound = Asset("long", Level(48000, 1000));
    const int twoSeconds = Asset("two_seconds", Level(96000, 1000));
    Start();
    ASSERT_EQ(VXAL_EngineSetNumVoices(8), VXAL_SUCCESS);
    std::vector<int> old;
    for (int i = 0; i < 8; ++i) old.push_back(Play(longSound));
    Render(480);
    ASSERT_EQ(VXAL_EngineSetNumVoices(16), VXAL_SUCCESS);
    std::vector<VXAL_EndOfPlaybackEvent> events = Events();
    std::vector<int> ended;
    for (const VXAL_EndOfPlaybackEvent& e : events) {
        ended.push_back(e.voiceHandle);
        EXPECT_TRUE(e.wasStopped);
    }
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, old) << "each old voice once";
    const int handle = Play(twoSeconds);
    Render(960);
    VXAL_Tick();
    bool playing = false;
    ASSERT_EQ(VXAL_AudioIsPlaying(handle, &playing), VXAL_SUCCESS);
    EXPECT_TRUE(playing);
    EXPECT_TRUE(Events().empty()) << "the voice plays on";
    for (int block = 0; block < 100; ++block) Render(960);
    VXAL_Tick();
    events = Events();
    ASSERT_EQ(events.size(), 1u) << "it ends once";
    EXPECT_EQ(events[0].voiceHandle, handle);
    EXPECT_EQ(events[0].soundId, twoSeconds);
    EXPECT_FALSE(events[0].wasStopped);
    Render(960);
    VXAL_Tick();
    EXPECT_TRUE(Events().empty());
}

// A voice stopped, its event taken and its source played again before the
// device mixed: the new playback ends only when it ends. Immediate stops
// and a fade of a paused voice, each on the source the next playback takes.
TEST_F(Vxal, AStopBeforeTheNextMixDoesNotEndTheNextPlaybackOfItsSource) {
    const int longSound = Asset("long", Level(48000, 1000));
    Start();
    for (int way = 0; way < 2; ++way) {
        const int first = Play(longSound);
        const int source = Audio_GetNoiseFromID(first)->sourceIndex;
        Render(480);
        if (way == 0) {
            VXAL_AudioStopAll(true);
        } else {
            ASSERT_EQ(VXAL_AudioPause(first), VXAL_SUCCESS);
            ASSERT_EQ(VXAL_AudioStop(first), VXAL_SUCCESS);  // a paused source stops at once
        }
        VXAL_Tick();
        std::vector<VXAL_EndOfPlaybackEvent> events = Events();
        ASSERT_EQ(events.size(), 1u) << way;
        EXPECT_EQ(events[0].voiceHandle, first);
        EXPECT_TRUE(events[0].wasStopped);
        const int second = Play(longSound);
        ASSERT_EQ(Audio_GetNoiseFromID(second)->sourceIndex, source);
        Render(480);
        VXAL_Tick();
        EXPECT_TRUE(Events().empty()) << way << ": the second playback has only begun";
        bool playing = false;
        ASSERT_EQ(VXAL_AudioIsPlaying(second, &playing), VXAL_SUCCESS);
        EXPECT_TRUE(playing);
        VXAL_AudioStopAll(true);
        VXAL_Tick();
        ASSERT_EQ(Events().size(), 1u);
    }
}

// Positions: a sound's start position for later voices; a voice's own.
TEST_F(Vxal, PlaybackPositions) {
    const int a = Asset("a", Level(4800, 1000));
    Start();
    EXPECT_EQ(VXAL_AudioSetPlaybackPosition(a, 0.1f), VXAL_ERR_INVALID_VALUE);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Audio playback position cannot be greater than its duration\n");
    ASSERT_EQ(VXAL_AudioSetPlaybackPosition(a, 0.05f), VXAL_SUCCESS);
    float at = 0;
    VXAL_AudioGetPlaybackPosition(a, &at);
    EXPECT_EQ(at, 0.05f);
    const int h = Play(a);
    Render(480);
    VXAL_AudioGetPlaybackPosition(h, &at);
    EXPECT_NEAR(at, 0.06f, 1e-4);
    VXAL_AudioGetPlaybackPosition(a, &at);
    EXPECT_EQ(at, 0.05f);
    ASSERT_EQ(VXAL_AudioSetPlaybackPosition(h, 0.01f), VXAL_SUCCESS);
    VXAL_AudioGetPlaybackPosition(h, &at);
    EXPECT_NEAR(at, 0.01f, 1e-4);
    unsigned mask = 99;
    EXPECT_EQ(VXAL_AudioGetListenerMask(a, &mask), VXAL_SUCCESS);
    EXPECT_EQ(mask, 99u);
    EXPECT_EQ(VXAL_AudioSetListenerMask(a, 2), VXAL_ERR_INVALID_INSTANCE);
    // A voice heard by no listener is silent.
    ASSERT_EQ(VXAL_AudioSetListenerMask(h, 2), VXAL_SUCCESS);
    const std::vector<float> out = Render(480);
    EXPECT_EQ(out[100], 0.0f);
}
}  // namespace

namespace {

// Groups load on their loader thread (Ogg Vorbis decoded into buffers),
// report through the load queue at the tick, refuse plays until loaded, and
// unload only once their sounds' fades have ended.
TEST_F(Vxal, GroupsLoadAndUnloadThroughTheLoader) {
    const std::string ogg = kvtest::OggOf(kvtest::SoxTone("g.wav", 48000, 1, 16, 0.5), "g.ogg");
    const std::vector<uint8_t> encoded = kvtest::ReadBytes(ogg);
    const std::vector<uint8_t> decoded = kvtest::OggDecoded(ogg);
    int music = -1;
    ASSERT_EQ(VXAL_GroupCreate("music", "audio_music.dat", &music), VXAL_SUCCESS);
    int empty = -1;
    ASSERT_EQ(VXAL_GroupCreate("empty", "", &empty), VXAL_SUCCESS);
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(Block(encoded));
        const std::string name = "m" + std::to_string(i);
        const VXAL_Asset record{name.c_str(), nullptr, 103, 1.0f, music, i, 0.5f};
        int id = -1;
        ASSERT_EQ(VXAL_AudioCreate(&record, &id), VXAL_SUCCESS);
        VXAL_WADLoadAssetAudioData(music, i, blocks.back().data());
        ids.push_back(id);
    }
    Start();
    int popped = -1;
    EXPECT_EQ(VXAL_GroupPopLoadQueue(&popped), VXAL_SUCCESS);
    EXPECT_EQ(popped, 0);
    EXPECT_EQ(VXAL_GroupPopLoadQueue(&popped), VXAL_EMPTY);
    int n = 0;
    VXAL_GroupGetNumAssets(music, &n);
    EXPECT_EQ(n, 3);
    std::vector<int> listed(3);
    VXAL_GroupGetAssetIds(music, listed.data());
    EXPECT_EQ(listed, ids);
    EXPECT_EQ(Play(ids[0]), -1);
    EXPECT_EQ(kvtest::CountLogged("Error: Audio group for m0 (" + std::to_string(music) + ") is not loaded\n"), 1);
    EXPECT_EQ(VXAL_GroupLoad(empty, nullptr), VXAL_ERR_INVALID_OPERATION);
    EXPECT_EQ(VXAL_GroupUnload(0), VXAL_ERR_INVALID_OPERATION);
    EXPECT_EQ(VXAL_GroupUnload(music), VXAL_ERR_INVALID_OPERATION);
    int data = 42;  // the host's block of the group's data
    ASSERT_EQ(VXAL_GroupLoad(music, &data), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_GroupLoad(music, &data), VXAL_ERR_INVALID_OPERATION);
    double progress = -1;
    VXAL_GroupGetLoadProgress(music, &progress);
    EXPECT_EQ(progress, 0.0);
    for (int i = 0; i < 500 && popped != music; ++i) {
        VXAL_Tick();
        if (VXAL_GroupPopLoadQueue(&popped) != VXAL_SUCCESS) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(popped, music);
    unsigned state = 9;
    VXAL_GroupGetLoadState(music, &state);
    EXPECT_EQ(state, VXAL_AGRP_LOADED);
    VXAL_GroupGetLoadProgress(music, &progress);
    EXPECT_EQ(progress, 100.0);
    EXPECT_EQ(kvtest::CountLogged("Audio group " + std::to_string(music) + " -> Loaded\n", vxal::kLogTrace), 1);
    for (int id : ids) {
        ASSERT_TRUE(mSounds[size_t(id)]->HasBuffer());
        int size = 0;
        vxalGetBufferi(mSounds[size_t(id)]->buffer, AL_SIZE, &size);
        EXPECT_EQ(size_t(size), decoded.size());
    }
    // Group gain enters the combined gain.
    VXAL_GroupSetGain(music, 0, 0.25f);
    const int h = Play(ids[1], 0, true);
    ASSERT_GT(h, 0);
    Render(960);  // sounding, so that the stop fades
    EXPECT_EQ(AudioPropsCalc::CalcGain(Audio_GetNoiseFromID(h)), 0.25f);
    int group = -1;
    VXAL_AudioGetGroupId(h, &group);
    EXPECT_EQ(group, music);
    ASSERT_EQ(VXAL_GroupUnload(music), VXAL_SUCCESS);
    VXAL_GroupGetLoadState(music, &state);
    EXPECT_EQ(state, VXAL_AGRP_UNLOADING);
    void* block = nullptr;
    VXAL_Tick();  // no mix yet: the sound still fades
    EXPECT_EQ(VXAL_GroupPopUnloadQueue(&block), VXAL_EMPTY);
    Render(960);
    VXAL_Tick();
    VXAL_Tick();
    ASSERT_EQ(VXAL_GroupPopUnloadQueue(&block), VXAL_SUCCESS);
    EXPECT_EQ(block, &data);
    VXAL_GroupGetLoadState(music, &state);
    EXPECT_EQ(state, VXAL_AGRP_UNLOADED);
    for (int id : ids) EXPECT_FALSE(mSounds[size_t(id)]->HasBuffer());
    const char* name = nullptr;
    VXAL_GroupGetName(12345, &name);
    EXPECT_STREQ(name, "<undefined>");
    // Freeing an asset while its group loads waits for the loader.
    ASSERT_EQ(VXAL_GroupLoad(music, &data), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_AudioFree(ids[2]), VXAL_SUCCESS);
    VXAL_GroupGetNumAssets(music, &n);
    EXPECT_EQ(n, 2);
}

}  // namespace

namespace {

// Capture on SDL's disk driver (a spoken clip as the input) beside the
// offline output: start, the one-instance rule, pause and resume, reading,
// stop, and the active handles to poll.
TEST_F(Vxal, CaptureStartPauseResumeStop) {
    kvtest::SpeechInput("capture through the library");
    kvplatform::InstallPlatformServices();
    Start();
    int devices = 0;
    ASSERT_EQ(VXAL_InputEnumerateDevices(&devices), VXAL_SUCCESS);
    ASSERT_GE(devices, 1);
    const char* name = nullptr;
    ASSERT_EQ(VXAL_InputGetInfo(0, &name), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_InputGetInfo(devices, &name), VXAL_ERR_INVALID_INDEX);
    int handle = -1;
    EXPECT_EQ(VXAL_InputStart(devices, &handle), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Index does not map to an existing audio input device\n");
    ASSERT_EQ(VXAL_InputStart(0, &handle), VXAL_SUCCESS);
    EXPECT_EQ(handle, 0);
    int again = -1;
    EXPECT_EQ(VXAL_InputStart(0, &again), VXAL_ERR_INVALID_OPERATION);
    std::vector<int16_t> recorded;
    auto drain = [&] {
        int bytes = 0;
        if (VXAL_InputGetDataSize(handle, &bytes) != VXAL_SUCCESS) return false;
        if (bytes == 0) return true;
        const size_t at = recorded.size();
        recorded.resize(at + size_t(bytes / 2));
        EXPECT_EQ(VXAL_InputGetData(handle, recorded.data() + at, bytes), VXAL_SUCCESS);
        return true;
    };
    for (int i = 0; i < 100 && recorded.size() < 4000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        drain();
    }
    EXPECT_GE(recorded.size(), 4000u);
    int16_t two[2];
    EXPECT_EQ(VXAL_InputGetData(handle, two, 3), VXAL_ERR_INVALID_VALUE);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Requested audio input data size must be a multiple of 2\n");
    EXPECT_EQ(VXAL_InputGetData(handle, two, -2), VXAL_ERR_INVALID_VALUE);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Requested audio input data size cannot be less than 0\n");
    ASSERT_EQ(VXAL_InputPause(), VXAL_SUCCESS);
    int active = 9;
    VXAL_InputGetSlotCount(&active);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(VXAL_InputStop(handle), VXAL_ERR_INVALID_INDEX);
    EXPECT_FALSE(drain());
    ASSERT_EQ(VXAL_InputResume(), VXAL_SUCCESS);
    VXAL_InputGetSlotCount(&active);
    ASSERT_EQ(active, 1);
    int handles[1] = {-1};
    VXAL_InputGetActiveHandles(handles);
    EXPECT_EQ(handles[0], handle);
    const size_t before = recorded.size();
    for (int i = 0; i < 100 && recorded.size() < before + 1600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        drain();
    }
    EXPECT_GE(recorded.size(), before + 1600);  // recording again after the resume
    ASSERT_EQ(VXAL_InputStop(handle), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_InputStop(handle), VXAL_ERR_INVALID_INDEX);
    ASSERT_EQ(VXAL_InputStart(0, &again), VXAL_SUCCESS);
    EXPECT_EQ(again, 0);  // the freed handle first
    for (const char* n : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN"}) unsetenv(n);
}

}  // namespace

namespace {

// Streams of oggenc and sox files play through decoding voices to their
// end; ids reuse freed entries; a missing file still makes a stream.
TEST_F(Vxal, StreamsPlayFromFiles) {
    Start();
    const std::string wav = kvtest::SoxTone("st.wav", 48000, 1, 16, 0.25, "sine 330");
    const std::string ogg = kvtest::OggOf(wav, "st.ogg");
    int s = -1, t = -1, w = -1;
    ASSERT_EQ(VXAL_StreamCreate(ogg.c_str(), true, &s), VXAL_SUCCESS);
    EXPECT_EQ(s, 300000);
    ASSERT_EQ(VXAL_StreamCreate(ogg.c_str(), true, &t), VXAL_SUCCESS);
    EXPECT_EQ(t, 300001);
    ASSERT_EQ(VXAL_StreamCreate(wav.c_str(), false, &w), VXAL_SUCCESS);
    float duration = 0;
    ASSERT_EQ(VXAL_AudioGetDuration(s, &duration), VXAL_SUCCESS);
    EXPECT_NEAR(duration, 0.25f, 1e-3);
    int type = 0;
    VXAL_AudioGetType(s, &type);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(VXAL_StreamFree(300005), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Index did not map to an existing audio stream\n");
    ASSERT_EQ(VXAL_StreamFree(s), VXAL_SUCCESS);
    int missing = -1;
    ASSERT_EQ(VXAL_StreamCreate(kvtest::ScratchPath("none.ogg").c_str(), true, &missing), VXAL_SUCCESS);
    EXPECT_EQ(missing, 300000);
    VXAL_AudioGetDuration(missing, &duration);
    EXPECT_LT(duration, 0.0f);
    int count = 0;
    VXAL_AudioGetCount(&count);
    EXPECT_EQ(count, 3);
    for (int id : {t, w}) {
        const int h = Play(id);
        ASSERT_GT(h, 0) << id;
        EXPECT_TRUE(Audio_GetNoiseFromID(h)->decoding);
        double energy = 0;
        for (int block = 0; block < 400; ++block) {
            VXAL_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::vector<float> out = Render(480);
            for (float v : out) energy += double(v) * v;
            bool playing = true;
            VXAL_AudioIsPlaying(h, &playing);
            if (!playing) break;
        }
        EXPECT_GT(energy, 10.0) << id;
        bool playing = true;
        VXAL_AudioIsPlaying(h, &playing);
        EXPECT_FALSE(playing) << id;
        VXAL_Tick();
        const std::vector<VXAL_EndOfPlaybackEvent> events = Events();
        ASSERT_EQ(events.size(), 1u) << id;
        EXPECT_EQ(events[0].soundId, id);
        EXPECT_FALSE(events[0].wasStopped);
    }
    // A stream whose file is missing ends its voice with the decoder's error.
    const int h = Play(missing);
    ASSERT_GT(h, 0);
    for (int i = 0; i < 200 && Audio_GetNoiseFromID(h) != nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Render(480);
        VXAL_Tick();
    }
    EXPECT_EQ(Audio_GetNoiseFromID(h), nullptr);
}

}  // namespace

namespace {

// Sync groups start their tracks in the same sample and hold while a
// member lacks data; a play that cannot take a voice for every track
// undoes the tracks it started.
TEST_F(Vxal, SyncGroupsStartTogether) {
    std::vector<int16_t> ramp(9600);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i + 1);
    const int a = Asset("a", ramp);
    const int b = Asset("b", ramp);
    const std::string ogg = kvtest::OggOf(kvtest::SoxTone("sy.wav", 48000, 1, 16, 0.5), "sy.ogg");
    blocks.push_back(Block(kvtest::ReadBytes(ogg)));
    const VXAL_Asset compressed{"c", nullptr, 102, 1.0f, 0, 700, 0.5f};
    int c = -1;
    ASSERT_EQ(VXAL_AudioCreate(&compressed, &c), VXAL_SUCCESS);
    VXAL_WADLoadAssetAudioData(0, 700, blocks.back().data());
    Start();
    int g = -1;
    ASSERT_EQ(VXAL_SyncGroupCreate(false, &g), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_SyncGroupPlay(g), VXAL_SUCCESS);
    EXPECT_EQ(kvtest::CountLogged("Error: Cannot play a sync group that contains no tracks\n"), 1);
    int track = -1;
    EXPECT_EQ(VXAL_SyncGroupAddSound(g, 12345, &track), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(VXAL_SyncGroupAddSound(99, a, &track), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Index did not map to an existing audio sync group\n");
    ASSERT_EQ(VXAL_SyncGroupAddSound(g, a, &track), VXAL_SUCCESS);
    EXPECT_EQ(track, 0);
    VXAL_SyncGroupAddSound(g, b, &track);
    VXAL_SyncGroupAddSound(g, c, &track);
    EXPECT_EQ(track, 2);
    // Half a block in, so the start falls inside a block.
    Render(240);
    ASSERT_EQ(VXAL_SyncGroupPlay(g), VXAL_SUCCESS);
    bool playing = false;
    VXAL_SyncGroupIsPlaying(g, &playing);
    EXPECT_TRUE(playing);
    EXPECT_EQ(VXAL_SyncGroupAddSound(g, a, &track), VXAL_SUCCESS);
    EXPECT_EQ(track, 2);  // refused while playing: the last track's index
    EXPECT_EQ(kvtest::CountLogged("Error: Cannot add assets to a sync group that isn't stopped\n"), 1);
    // Until the compressed track has data, no track sounds; then the two
    // in-memory tracks play the same samples on the same frames.
    std::vector<float> out;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::vector<float> block = Render(480);
        out.insert(out.end(), block.begin(), block.end());
        float position = 0;
        VXAL_SyncGroupGetPlaybackPosition(g, &position);
        if (position > 0.05f) break;
    }
    size_t first = 0;
    while (first < out.size() / 2 && out[2 * first] == 0.0f) ++first;
    ASSERT_LT(first, out.size() / 2);
    const CNoise* va = nullptr;
    const CNoise* vb = nullptr;
    for (CNoise* v : playingsounds) {
        if (v->active && v->soundId == a) va = v;
        if (v->active && v->soundId == b) vb = v;
    }
    ASSERT_TRUE(va != nullptr && vb != nullptr);
    const ALsource* srcA = vxalcGetCurrentContext()->FindSource(va->Source());
    const ALsource* srcB = vxalcGetCurrentContext()->FindSource(vb->Source());
    EXPECT_EQ(srcA->offset, srcB->offset);
    EXPECT_GT(srcA->offset, 0u);
    // Pause, resume, stop with fades, then stopped at the tick after.
    ASSERT_EQ(VXAL_SyncGroupPause(g), VXAL_SUCCESS);
    bool paused = false;
    VXAL_SyncGroupIsPaused(g, &paused);
    EXPECT_TRUE(paused);
    EXPECT_EQ(VXAL_SyncGroupResume(g), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_SyncGroupResume(g), VXAL_SUCCESS);
    EXPECT_EQ(kvtest::CountLogged("Error: Cannot resume a sync group that isn't paused\n"), 1);
    Render(480);
    ASSERT_EQ(VXAL_SyncGroupStop(g), VXAL_SUCCESS);
    VXAL_SyncGroupIsPlaying(g, &playing);
    EXPECT_FALSE(playing);
    Render(960);
    VXAL_Tick();
    float position = 7;
    VXAL_SyncGroupGetPlaybackPosition(g, &position);
    EXPECT_EQ(position, 0.0f);
    std::vector<VXAL_EndOfPlaybackEvent> events = Events();
    ASSERT_EQ(events.size(), 3u);
    for (const VXAL_EndOfPlaybackEvent& e : events) EXPECT_TRUE(e.wasStopped);
    // Two voices for three tracks: the play gives up at the third and
    // leaves nothing behind.
    ASSERT_EQ(VXAL_EngineSetNumVoices(2), VXAL_SUCCESS);
    Events();
    const int other = Play(a, 1);
    ASSERT_GT(other, 0);
    ASSERT_EQ(VXAL_SyncGroupPlay(g), VXAL_SUCCESS);
    EXPECT_EQ(kvtest::CountLogged("Error: Failed to play sync group - could not acquire voice for channel\n"), 1);
    VXAL_SyncGroupIsPlaying(g, &playing);
    EXPECT_FALSE(playing);
    for (CNoise* v : playingsounds) EXPECT_FALSE(v->active);
    VXAL_Tick();
    events = Events();
    ASSERT_EQ(events.size(), 3u);  // the voice the second track took, then the two undone tracks
    EXPECT_EQ(events[0].voiceHandle, other);
    for (const VXAL_EndOfPlaybackEvent& e : events) EXPECT_TRUE(e.wasStopped);
    EXPECT_EQ(events[1].soundId, a);
    EXPECT_EQ(events[2].soundId, b);
    // A voice of the undone group plays alone again, following no source.
    const int alone = Play(a);
    ASSERT_GT(alone, 0);
    Render(480);
    EXPECT_EQ(vxalcGetCurrentContext()->FindSource(Audio_GetNoiseFromID(alone)->Source())->syncTarget, nullptr);
    EXPECT_EQ(VXAL_SyncGroupFree(g), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_SyncGroupPlay(g), VXAL_ERR_INVALID_INDEX);
}

}  // namespace

namespace {

// Buffer sounds: sizes in frames and seconds, the host's id handed back.
// Queues: blocks played in order, each freed at the tick after with its
// event; the rest come back as shutdown events when the queue is freed.
TEST_F(Vxal, BufferSoundsAndQueues) {
    Start();
    std::vector<uint8_t> bytes(8000, 0);
    int id = -1;
    ASSERT_EQ(VXAL_BufferSoundCreate(bytes.data(), 77, 0, 16000, 0, 8000, 1, &id), VXAL_SUCCESS);
    EXPECT_EQ(id, 100000);
    float duration = 0;
    VXAL_AudioGetDuration(id, &duration);
    EXPECT_EQ(duration, 0.125f);
    int eight = -1;
    ASSERT_EQ(VXAL_BufferSoundCreate(bytes.data(), 78, 1, 48000, 0, 3000, 0, &eight), VXAL_SUCCESS);
    VXAL_AudioGetDuration(eight, &duration);
    EXPECT_EQ(duration, 0.0625f);
    int host = -1;
    EXPECT_EQ(VXAL_BufferSoundFree(5, &host), VXAL_ERR_INVALID_INDEX);
    ASSERT_EQ(VXAL_BufferSoundFree(id, &host), VXAL_SUCCESS);
    EXPECT_EQ(host, 77);
    // A queue of three blocks of 480 frames of levels 1000, 2000, 3000.
    int q = -1;
    ASSERT_EQ(VXAL_QueueCreate(0, 48000, 0, true, &q), VXAL_SUCCESS);
    EXPECT_EQ(q, 200000);
    int count = -1;
    VXAL_QueueGetNumBuffers(q, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Play(q), -1);  // nothing queued yet
    std::vector<std::vector<int16_t>> levels;
    for (int16_t v : {1000, 2000, 3000, 4000}) levels.push_back(Level(480, v));
    int handle = -1;
    for (int b = 0; b < 4; ++b)
        ASSERT_EQ(VXAL_QueueBuffer(q, levels[size_t(b)].data(), 10 + b, 0, 960, &handle), VXAL_SUCCESS);
    VXAL_QueueGetNumBuffers(q, &count);
    EXPECT_EQ(count, 4);
    const int played = Play(q);
    ASSERT_GT(played, 0);
    EXPECT_EQ(Play(q), -1);
    EXPECT_EQ(kvtest::CountLogged("Error: Can only play one instance of each audio queue\n"), 1);
    const std::vector<float> out = Render(960 + 480 + 240);
    EXPECT_NEAR(out[2 * 10] / out[2 * 490], 0.5, 1e-3);  // the first block, then the second
    VXAL_Tick();
    int n = 0;
    VXAL_QueueGetNumEvents(&n);
    ASSERT_GE(n, 2);
    std::vector<VXAL_QueueEventData> events(static_cast<size_t>(n));
    VXAL_QueueGetEvents(events.data());
    EXPECT_EQ(events[0].bufferId, 10);
    EXPECT_EQ(events[1].bufferId, 11);
    EXPECT_FALSE(events[0].queueShutdown);
    VXAL_QueueGetNumEvents(&n);
    EXPECT_EQ(n, 0);
    const size_t left = 4 - events.size();
    ASSERT_EQ(VXAL_QueueFree(q), VXAL_SUCCESS);
    VXAL_QueueGetNumEvents(&n);
    ASSERT_EQ(size_t(n), left);
    events.assign(left, {});
    VXAL_QueueGetEvents(events.data());
    for (const VXAL_QueueEventData& e : events) EXPECT_TRUE(e.queueShutdown);
    EXPECT_EQ(events.back().bufferId, 13);
    EXPECT_EQ(VXAL_QueueBuffer(q, levels[0].data(), 1, 0, 960, &handle), VXAL_ERR_INVALID_INDEX);
    // Only the 8-bit buffer sound is left; no mixer call failed on the way.
    VXAL_AudioGetCount(&count);
    EXPECT_EQ(count, 1);
    std::lock_guard<std::mutex> hold(kvtest::AudioLogLock());
    for (const kvtest::AudioLogLine& line : kvtest::AudioLogLines())
        EXPECT_NE(line.text.rfind("Mixer error", 0), 0u) << line.text;
}

}  // namespace

namespace {

// A change of the output device (SDL reports the open device gone) makes
// the next tick reopen the output on the same context; voices go on.
TEST_F(Vxal, TickReopensTheOutputAfterADeviceChange) {
    const int a = Asset("a", Level(48000, 1000));
    Start();
    const int h = Play(a, 0, true);
    ASSERT_GT(h, 0);
    Render(480);
    DeviceListener::DeviceWasUpdated();  // forget the start-up's own report
    ALCdevice_struct* before = AudioMixer_Device();
    VXAL_Tick();
    EXPECT_EQ(AudioMixer_Device(), before);
    DeviceListener::DeviceUpdated();
    VXAL_Tick();
    ALCdevice_struct* after = AudioMixer_Device();
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(vxalcGetCurrentContext()->device, after);
    device = dynamic_cast<ALCdevice_offline*>(after);
    ASSERT_NE(device, nullptr);
    device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 480);
    const std::vector<float> out = Render(480);
    EXPECT_NE(out[100], 0.0f);
    bool playing = false;
    VXAL_AudioIsPlaying(h, &playing);
    EXPECT_TRUE(playing);
}

// ---- The bus graph.

// A mixer of its own for the graph's rules, as the library's global.
class BusGraph : public ::testing::Test {
protected:
    void SetUp() override {
        vxal::InstallMissingDefaults();
        g_pAudioMixer = mixer = new AudioMixer;
    }
    void TearDown() override {
        emitters.clear();
        delete mixer;
        g_pAudioMixer = nullptr;
    }
    CEmitter* Emitter() {
        emitters.push_back(std::make_unique<CEmitter>());
        return emitters.back().get();
    }
    // Sizes the blocks and fills one bus's with `v` (the sources' sum).
    void Fill(AudioBus* bus, float v) {
        AudioBuffer& mix = bus->GetMixBuffer();
        for (int i = 0; i < mix.GetNumChannels() * mix.GetNumFrames(); ++i) mix.GetData()[i] = v;
    }
    std::vector<float> Mix() {
        std::vector<float> out(2 * 4, 0.0f);
        mixer->Process(out.data(), 2, 4);
        return out;
    }
    int32_t Effect(int type, std::vector<double> params) { return mixer->CreateEffect(type, params.data()); }

    AudioMixer* mixer = nullptr;
    std::vector<std::unique_ptr<CEmitter>> emitters;
};

TEST_F(BusGraph, BuffersGrowOnlyAndGuardTheirReads) {
    AudioBuffer b;
    b.ExpandToFit(0, 0);
    EXPECT_EQ(b.GetNumChannels(), 1);
    EXPECT_EQ(b.GetNumFrames(), 1);
    EXPECT_EQ(b.GetData()[0], 0.0f);
    b.ExpandToFit(2, 100);
    const float* block = b.GetData();
    b.Write(1, 99, 0.5f);
    EXPECT_EQ(b.Read(1, 99), 0.5f);
    EXPECT_EQ(b.Read(2, 0), 0.0f);
    EXPECT_EQ(b.Read(0, 100), 0.0f);
    b.Write(5, 5, 1.0f);   // ignored
    b.ExpandToFit(1, 50);  // shrinking keeps the block, silent
    EXPECT_EQ(b.GetData(), block);
    EXPECT_EQ(b.Read(0, 49), 0.0f);
    b.ExpandToFit(1, 200);  // a longer block: reallocated
    EXPECT_EQ(b.GetNumFrames(), 200);
    b.Resize(1, 10);  // the counts stay; reads stay inside the smaller block
    EXPECT_EQ(b.Read(0, 150), 0.0f);
    b.Clear();
}

// Slots in order, then the gain; a bypassed or emitter-less bus passes the
// plain sum; the main bus runs whatever its emitters.
TEST_F(BusGraph, BusesRunSlotsInOrderThenTheirGain) {
    const int32_t handle = mixer->CreateBus();
    AudioBus* bus = mixer->GetBusWithHandle(handle);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(mixer->GetBusWithHandle(mixer->GetMainBus()->GetHandle()), mixer->GetMainBus());
    EXPECT_EQ(mixer->GetBusWithHandle(handle + 1000), nullptr);
    // Gain x4 into a clipping crusher, then the bus gain 0.5: 0.3 -> 0.5
    // (crusher first, or the gain first, would give 0.6).
    bus->SetEffect(0, mixer->GetFxWithHandle(Effect(VXAL_EFFECT_GAIN, {0, 4})));
    bus->SetEffect(3, mixer->GetFxWithHandle(Effect(VXAL_EFFECT_BITCRUSHER, {0, 1, 1, 16, 1})));
    bus->SetGain(0.5);
    mixer->ResizeAndClearBuffers(1, 2, 4);
    Fill(bus, 0.3f);
    for (float v : Mix()) EXPECT_FLOAT_EQ(v, 0.3f) << "no emitter: the plain sum";
    CEmitter* e = Emitter();
    EXPECT_EQ(e->GetBus(), mixer->GetMainBus());
    mixer->LinkEmitterToBus(e, bus);
    mixer->LinkEmitterToBus(e, bus);
    EXPECT_EQ(bus->GetLinkedEmitters().size(), 1u);
    EXPECT_TRUE(mixer->GetMainBus()->GetLinkedEmitters().empty());
    mixer->ResizeAndClearBuffers(1, 2, 4);
    Fill(bus, 0.3f);
    for (float v : Mix()) EXPECT_FLOAT_EQ(v, 0.5f);
    bus->SetBypassState(true);
    mixer->ResizeAndClearBuffers(1, 2, 4);
    Fill(bus, 0.3f);
    for (float v : Mix()) EXPECT_FLOAT_EQ(v, 0.3f) << "bypassed: the plain sum";
    bus->SetBypassState(false);
    // The main bus's own slots and gain run over the sum of everything.
    mixer->GetMainBus()->SetEffect(7, mixer->GetFxWithHandle(Effect(VXAL_EFFECT_GAIN, {0, 2})));
    mixer->ResizeAndClearBuffers(1, 2, 4);
    Fill(bus, 0.3f);
    Fill(mixer->GetMainBus(), 0.25f);
    for (float v : Mix()) EXPECT_FLOAT_EQ(v, 1.5f);
    mixer->GetMainBus()->SetBypassState(true);
    mixer->ResizeAndClearBuffers(1, 2, 4);
    Fill(mixer->GetMainBus(), 0.25f);
    for (float v : Mix()) EXPECT_FLOAT_EQ(v, 0.25f) << "bypassed main bus: its sum to the output";

    EXPECT_EQ(bus->GetEffect(8), nullptr);
    EXPECT_EQ(bus->GetEffect(-1), nullptr);
    const std::shared_ptr<AudioEffect> before = bus->GetEffect(0);
    bus->SetEffect(8, nullptr);
    EXPECT_EQ(bus->GetEffect(0), before);
    // An effect freed from the map keeps running in its slot.
    mixer->DestroyEffect(before->GetHandle());
    EXPECT_EQ(mixer->GetFxWithHandle(before->GetHandle()), nullptr);
    EXPECT_EQ(bus->GetEffect(0), before);
    // An unknown type makes nothing.
    const size_t effects = mixer->GetNumEffects();
    EXPECT_EQ(Effect(12, {0, 0, 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(mixer->GetNumEffects(), effects);
}

TEST_F(BusGraph, EmittersMoveToTheMainBusWhenTheirBusDies) {
    AudioBus* bus = mixer->GetBusWithHandle(mixer->CreateBus());
    CEmitter* a = Emitter();
    CEmitter* b = Emitter();
    mixer->LinkEmitterToBus(a, bus);
    mixer->LinkEmitterToBus(b, bus);
    mixer->DestroyBus(bus);
    EXPECT_TRUE(mixer->GetBuses().empty());
    EXPECT_EQ(a->GetBus(), mixer->GetMainBus());
    EXPECT_EQ(b->GetBus(), mixer->GetMainBus());
    EXPECT_TRUE(mixer->GetMainBus()->GetLinkedEmitters().empty());
    mixer->DestroyBus(bus);  // no longer listed: nothing
    // Handles are never reused; each bus's gain stage draws an effect handle.
    const int32_t e1 = Effect(VXAL_EFFECT_GAIN, {0, 1});
    const int32_t e2 = Effect(VXAL_EFFECT_GAIN, {0, 1});
    EXPECT_EQ(e2, e1 + 1);
    const int32_t b1 = mixer->CreateBus();
    EXPECT_EQ(Effect(VXAL_EFFECT_GAIN, {0, 1}), e2 + 2);
    EXPECT_GT(mixer->CreateBus(), b1);
}

// The library's bus, effect and device functions: codes and messages in
// their order, and the count and ids of a bus's emitters always agreeing.
TEST_F(Vxal, BusEffectAndDeviceFunctions) {
    EXPECT_EQ(VXAL_BusFree(0), VXAL_ERR_INVALID_OPERATION);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Cannot free main audio bus\n");
    int bus = -1;
    EXPECT_EQ(VXAL_BusCreate(&bus), VXAL_ERR_UNINITIALISED);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Audio mixer has not been initialised\n");
    EXPECT_EQ(VXAL_BusFree(3), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_DeviceGetNumChannels(), 0);
    int rate = 0;
    EXPECT_EQ(VXAL_DeviceGetSampleRate(&rate), VXAL_ERR_UNINITIALISED);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Audio output device has not been initialised\n");
    Start();
    EXPECT_EQ(VXAL_BusCreate(nullptr), VXAL_ERR_NULL_PARAM);
    ASSERT_EQ(VXAL_BusCreate(&bus), VXAL_SUCCESS);
    const int main = g_pAudioMixer.load()->GetMainBus()->GetHandle();
    EXPECT_EQ(VXAL_BusFree(bus + 100), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Handle did not map to an existing audio bus\n");

    double v = -1;
    EXPECT_EQ(VXAL_BusGetParameter(bus, 2, &v), VXAL_ERR_INVALID_OPERATION);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Attempted to get unknown bus parameter\n");
    EXPECT_EQ(VXAL_BusSetParameter(bus, 5, 1), VXAL_ERR_INVALID_OPERATION);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Attempted to set unknown bus parameter\n");
    VXAL_BusSetParameter(bus, VXAL_BUS_BYPASS, 0.5);
    VXAL_BusGetParameter(bus, VXAL_BUS_BYPASS, &v);
    EXPECT_EQ(v, 1.0);
    VXAL_BusSetParameter(bus, VXAL_BUS_GAIN, 0.1);
    VXAL_BusGetParameter(bus, VXAL_BUS_GAIN, &v);
    EXPECT_EQ(v, double(0.1f));

    const double gainParams[2] = {0, 0.5};
    int fx = -1;
    ASSERT_EQ(VXAL_EffectCreate(VXAL_EFFECT_GAIN, gainParams, &fx), VXAL_SUCCESS);
    int none = 0;
    EXPECT_EQ(VXAL_EffectCreate(12, gainParams, &none), VXAL_SUCCESS);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(VXAL_BusSetEffect(bus, 3, fx + 1000), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Handle did not map to an existing audio effect\n");
    EXPECT_EQ(VXAL_BusClearEffect(bus, 8), VXAL_ERR_INVALID_VALUE);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Attempted to clear a non-existent effect slot\n");
    EXPECT_EQ(VXAL_BusClearEffect(bus + 100, 8), VXAL_ERR_INVALID_VALUE) << "the slot test comes first";
    EXPECT_EQ(VXAL_BusClearEffect(bus, 3), VXAL_ERR_INVALID_OPERATION);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Attempted to clear an empty bus slot\n");
    ASSERT_EQ(VXAL_BusSetEffect(bus, 3, fx), VXAL_SUCCESS);
    int slot = -2;
    VXAL_BusGetEffect(bus, 3, &slot);
    EXPECT_EQ(slot, fx);
    VXAL_BusGetEffect(bus, 9, &slot);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(VXAL_BusClearEffect(bus, 3), VXAL_SUCCESS);
    VXAL_BusGetEffect(bus, 3, &slot);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(VXAL_EffectSetParam(fx + 1000, 1, 2), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(VXAL_EffectSetParam(fx, 1, 2), VXAL_SUCCESS);
    EXPECT_EQ(std::dynamic_pointer_cast<GainEffect>(g_pAudioMixer.load()->GetFxWithHandle(fx))->GetGain(), 2.0);
    EXPECT_EQ(VXAL_EQRegisterBand(fx, 0, fx), VXAL_ERR_INVALID_INDEX) << "only an equaliser has bands";

    // Emitters on buses; the main bus cannot be cleared.
    int e[3];
    for (int& id : e) ASSERT_EQ(VXAL_EmitterCreate(&id), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_EmitterSetBus(e[0], bus + 100), VXAL_ERR_INVALID_INDEX);
    EXPECT_EQ(VXAL_EmitterSetBus(-1, bus), VXAL_ERR_INVALID_INDEX);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Index did not map to an existing audio emitter\n");
    VXAL_EmitterSetBus(e[0], bus);
    VXAL_EmitterSetBus(e[2], bus);
    int on = -1;
    VXAL_EmitterGetBus(e[2], &on);
    EXPECT_EQ(on, bus);
    int count = 0;
    VXAL_BusGetNumEmitters(bus, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(VXAL_BusClearEmitters(main), VXAL_ERR_INVALID_OPERATION);
    EXPECT_STREQ(VXAL_GetErrorMsg(), "Cannot clear emitters on the main audio bus\n");
    // Freeing the bus moves its emitters to the main bus: the main bus's
    // count and its ids come from the same walk, so a count-sized array
    // holds every id (one spare slot shows nothing runs past it).
    ASSERT_EQ(VXAL_BusFree(bus), VXAL_SUCCESS);
    VXAL_EmitterGetBus(e[0], &on);
    EXPECT_EQ(on, main);
    VXAL_BusGetNumEmitters(main, &count);
    EXPECT_EQ(count, 3);
    std::vector<int> ids(size_t(count) + 1, -7);
    VXAL_BusGetEmitterIds(main, ids.data());
    EXPECT_EQ(ids, (std::vector<int>{e[0], e[1], e[2], -7}));
    VXAL_EmitterFree(e[1]);
    VXAL_BusGetNumEmitters(main, &count);
    EXPECT_EQ(count, 2);

    double db = 0;
    VXAL_LinToDb(&db, 1.0);
    EXPECT_EQ(db, 0.0);
    VXAL_LinToDb(&db, 0.5);
    EXPECT_NEAR(db, -6.0206, 1e-4);
    VXAL_LinToDb(&db, 0.0);
    EXPECT_TRUE(std::isinf(db) && db < 0);
    VXAL_DbToLin(&db, -6.0);
    EXPECT_NEAR(db, 0.501187, 1e-6);
    VXAL_DbToLin(&db, 0.0);
    EXPECT_EQ(db, 1.0);
    EXPECT_EQ(VXAL_DbToLin(nullptr, 0), VXAL_ERR_NULL_PARAM);
    EXPECT_EQ(VXAL_DeviceGetSampleRate(&rate), VXAL_SUCCESS);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(VXAL_DeviceGetNumChannels(), 2);
    EXPECT_EQ(VXAL_DeviceGetPtr(), AudioMixer_Device());
    EXPECT_EQ(VXAL_DevicePause(), VXAL_SUCCESS);
    EXPECT_EQ(VXAL_DeviceResume(), VXAL_SUCCESS);
}

// What is heard: an emitter's voice routed to a bus with a gain effect, then
// back; and a reopened device reaches every effect's device update.
TEST_F(Vxal, BusesShapeWhatIsHeardAndFollowTheDevice) {
    const int a = Asset("a", Level(48000, 16384));
    Start();
    const int emitter = LoopOnNewEmitter(a);
    Render(960);
    const float direct = Render(480)[100];
    ASSERT_GT(direct, 0.1f);
    int bus = -1;
    VXAL_BusCreate(&bus);
    const double half[2] = {0, 0.5};
    int fx = -1;
    VXAL_EffectCreate(VXAL_EFFECT_GAIN, half, &fx);
    VXAL_BusSetEffect(bus, 0, fx);
    VXAL_EmitterSetBus(emitter, bus);
    EXPECT_FLOAT_EQ(Render(480)[100], direct * 0.5f);
    VXAL_BusSetParameter(bus, VXAL_BUS_GAIN, 0.5);
    EXPECT_FLOAT_EQ(Render(480)[100], direct * 0.25f);
    VXAL_BusFree(bus);
    EXPECT_FLOAT_EQ(Render(480)[100], direct);

    device->Configure(44100, AL_FORMAT_51CHN32, 480);
    const double verbParams[4] = {0, 0.7, 0.1, 0.35};
    const double delayParams[4] = {0, 0.2, 0.5, 0.35};
    int verb = -1, delay = -1;
    VXAL_EffectCreate(VXAL_EFFECT_REVERB1, verbParams, &verb);
    VXAL_EffectCreate(VXAL_EFFECT_DELAY, delayParams, &delay);
    auto reverb = std::dynamic_pointer_cast<Reverb1Effect>(g_pAudioMixer.load()->GetFxWithHandle(verb));
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->GetFs(), 44100);
    EXPECT_EQ(reverb->GetNumChannels(), 6);
    DeviceListener::DeviceWasUpdated();
    DeviceListener::DeviceUpdated();
    VXAL_Tick();  // reopens the default output: 48 kHz stereo
    EXPECT_EQ(reverb->GetFs(), 48000);
    EXPECT_EQ(reverb->GetNumChannels(), 2);
    auto line = std::dynamic_pointer_cast<DelayEffect>(g_pAudioMixer.load()->GetFxWithHandle(delay));
    EXPECT_EQ(line->GetLine().GetFs(), 48000);
    EXPECT_EQ(line->GetLine().GetNumChannels(), 2);
}

// Buses, slots, parameters and links change on the game thread while the
// null device's thread mixes through them (run under TSan and ASan).
TEST_F(Vxal, SlotChangesWhileTheDeviceThreadMixes) {
    const int a = Asset("a", Level(48000, 8000));
    kvtest::RemoveOfflineOutput();
    ASSERT_EQ(VXAL_Init(), VXAL_SUCCESS);
    ASSERT_NE(dynamic_cast<ALCdevice_null*>(AudioMixer_Device()), nullptr);
    const int emitter = LoopOnNewEmitter(a);
    const double params[7] = {0, 0.5, 0.5, 4, 0.01, 0.2, 1};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        int bus = -1;
        ASSERT_EQ(VXAL_BusCreate(&bus), VXAL_SUCCESS);
        VXAL_EmitterSetBus(emitter, bus);
        std::vector<int> fx;
        for (int type = 0; type < VXAL_EFFECT_NUM_TYPES; ++type) {
            int id = -1;
            VXAL_EffectCreate(type, params, &id);
            fx.push_back(id);
        }
        VXAL_EQRegisterBand(fx[VXAL_EFFECT_EQ], 2, fx[VXAL_EFFECT_PEAKEQ]);
        for (int slot = 0; slot < 8; ++slot) VXAL_BusSetEffect(bus, slot, fx[size_t((slot + round) % 12)]);
        VXAL_BusSetEffect(0, round % 8, fx[VXAL_EFFECT_EQ]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int id : fx)
            for (int index = 0; index < 7; ++index) VXAL_EffectSetParam(id, index, 0.3 * index + round % 3);
        VXAL_BusSetParameter(bus, VXAL_BUS_GAIN, 0.8);
        VXAL_BusSetParameter(bus, VXAL_BUS_BYPASS, round % 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int id : fx) VXAL_EffectFree(id);
        VXAL_BusClearEffect(bus, 1);
        VXAL_BusFree(bus);
        VXAL_Tick();
        ++round;
    }
    EXPECT_GT(round, 10);
    VXAL_BusClearEffect(0, 0);
}
}  // namespace
