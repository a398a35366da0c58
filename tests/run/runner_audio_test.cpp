// The runner's audio layer on kvpack-written games and the offline device:
// the data file's sounds and groups, the guard and the result check, the
// events the tick posts, -noaudio, and the play built-ins through the
// registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/audio_start.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_main.h"
#include "runtime/core/console.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/sound_functions.h"
#include "tests/audio/runner_audio_fixture.h"
#include "tests/support/async_event_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"

namespace {

using namespace audiotest;

// The chunks as Python's struct reads them: SOND records (kind, gain,
// group, data index, duration of the decoded file), AGRP names, the
// default group's AUDO blocks; the other group's file; the streamed file
// beside the data file under its lower-case name.
TEST_F(RunnerAudio, KvpackWritesTheAudioChunks) {
    kvpack::Game game = kvtest::ReadTestManifest(SoundGame(), Scratch());
    const std::vector<uint8_t> image = kvpack::WriteGame(game);
    const std::string out = kvtest::Python(
        "import sys, struct\n"
        "d = sys.stdin.buffer.read()\n"
        "def chunk(tag):\n"
        "    at = 8\n"
        "    while at < len(d):\n"
        "        t, n = d[at:at+4], struct.unpack_from('<I', d, at + 4)[0]\n"
        "        if t == tag: return at + 8\n"
        "        at += 8 + n\n"
        "def text(o): return d[o:d.index(b'\\0', o)].decode() if o else None\n"
        "s = chunk(b'SOND'); n = struct.unpack_from('<I', d, s)[0]\n"
        "for i in range(n):\n"
        "    r = struct.unpack_from('<I', d, s + 4 + 4 * i)[0]\n"
        "    if not r: print('empty'); continue\n"
        "    name, kind, _, f, _, gain, _, group, index, dur = struct.unpack_from('<IiIIIfIiif', d, r)\n"
        "    print(text(name), kind, text(f), gain, group, index, round(dur, 4))\n"
        "g = chunk(b'AGRP'); n = struct.unpack_from('<I', d, g)[0]\n"
        "print([(text(struct.unpack_from('<I', d, r)[0]), text(struct.unpack_from('<I', d, r + 4)[0])) for r in "
        "struct.unpack_from('<%dI' % n, d, g + 4)])\n"
        "a = chunk(b'AUDO'); n = struct.unpack_from('<I', d, a)[0]\n"
        "for r in struct.unpack_from('<%dI' % n, d, a + 4): print(struct.unpack_from('<I', d, r)[0], d[r+4:r+8])\n",
        std::string(image.begin(), image.end()));
    std::ifstream beep(Scratch() + "/beep.wav", std::ios::binary | std::ios::ate);
    const std::string beepSize = std::to_string(int(beep.tellg()));
    EXPECT_EQ(out,
              "snd_beep 101 None 0.5 0 0 0.25\n"
              "empty\n"
              "snd_music 100 Long Tone.wav 1.0 0 -1 1.5\n"
              "snd_far 101 None 1.0 1 0 0.5\n"
              "[('audiogroup_default', None), ('sfx', 'sfx.dat')]\n" +
                  beepSize + " b'RIFF'");
    const std::string dump = kvpack::DumpImage(image);
    EXPECT_NE(dump.find("  SOND[2] snd_music kind 100 gain 1 group 0 data -1 duration 1.5 file Long Tone.wav\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("  SOND[1] (empty)\n"), std::string::npos);
    EXPECT_NE(dump.find("  AGRP[1] sfx file sfx.dat\n"), std::string::npos);
    EXPECT_NE(dump.find("  AUDO[0] " + beepSize + " bytes\n"), std::string::npos);
    ASSERT_EQ(game.sideFiles.size(), 2u);
    EXPECT_EQ(game.sideFiles[0].path, "long_tone.wav");
    const std::vector<uint8_t>& group = game.sideFiles[1].bytes;
    EXPECT_EQ(game.sideFiles[1].path, "sfx.dat");
    ASSERT_GE(group.size(), 24u);
    EXPECT_EQ(std::string(group.begin() + 8, group.begin() + 12), "AUDO");
    EXPECT_EQ(group[16], 1);  // one block
    // A sound file that is neither WAVE nor Ogg is a manifest problem.
    std::ofstream(Scratch() + "/junk.wav") << "not a sound";
    const auto problems = kvtest::ManifestProblems(R"({"bytecode": {}, "sounds": [{"name": "s", "file": ")" +
                                                   Scratch() + R"(/junk.wav"}]})");
    ASSERT_FALSE(problems.empty());
}

// The loaded game's sounds reach the library before start-up: names,
// placeholders, the streamed file's path, durations; group 1 stays unloaded
// until asked for, and its load posts the group event.
TEST_F(RunnerAudio, SoundsAndGroupsFromTheDataFile) {
    Load(SoundGame());
    Start();
    EXPECT_EQ(Audio_Find("snd_beep"), 0);
    EXPECT_STREQ(Audio_SoundGetName(1), "unused");
    EXPECT_EQ(Audio_Find("snd_far"), 3);
    std::vector<int> all;
    Audio_SoundList(all);
    EXPECT_EQ(all, (std::vector<int>{0, 2, 3})) << "the empty slot's placeholder is no sound";
    // Sounds made at run time are listed after the data file's.
    const int stream = Audio_StreamCreate("long_tone.wav");
    ASSERT_EQ(stream, 300000);
    all.clear();
    Audio_SoundList(all);
    EXPECT_EQ(all, (std::vector<int>{0, 2, 3, stream}));
    EXPECT_EQ(Audio_StreamFree(stream), 1);
    const char* path = nullptr;
    ASSERT_EQ(VXAL_AudioGetFilepath(2, &path), VXAL_SUCCESS);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), this->game + "long_tone.wav");
    EXPECT_NEAR(Call("audio_sound_length", {0}).Real(), 0.25, 1e-4);
    EXPECT_EQ(Call("audio_group_is_loaded", {1}).Real(), 0.0);
    EXPECT_EQ(Call("audio_play_sound", {3, 0, V::Bool(false)}).Real(), -1) << "its group is not loaded";

    asynctest::EventRecorder events;
    EXPECT_EQ(Call("audio_group_load", {0}).Real(), 0.0) << "the default group is loaded with the data file";
    EXPECT_EQ(Call("audio_group_load", {1}).Real(), 1.0);
    // The default group's event comes at the first tick; group 1's once its
    // loader is done.
    auto loaded = [&] {
        for (const asynctest::Event& e : events.events)
            if (e.subtype == 72 && e.values.Real("group_id") == 1) return true;
        return false;
    };
    for (int i = 0; i < 400 && !loaded(); ++i) {
        Audio_Tick();
        asynctest::DeliverAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(loaded());
    EXPECT_EQ(events.events.back().values.Text("type"), "audiogroup_load");
    EXPECT_EQ(Call("audio_group_is_loaded", {1}).Real(), 1.0);
    EXPECT_GT(Call("audio_play_sound", {3, 0, V::Bool(false)}).Real(), 400000);
    EXPECT_EQ(Call("audio_group_load", {1}).Real(), 0.0) << "already loaded";
}

// A follow-on game runs the library again: its groups are the data file's
// by the same numbers, and the first game's group file, given back at the
// first quit, is not given back a second time.
TEST_F(RunnerAudio, GroupsOfAFollowOnGame) {
    // Loads group 1; the group events of that game (its default group's
    // and group 1's), once it is loaded.
    const auto loadGroup = [&] {
        asynctest::EventRecorder events;
        EXPECT_EQ(kvtest::ErrorOf([&] { EXPECT_EQ(Call("audio_group_load", {1}).Real(), 1.0); }), "");
        for (int i = 0; i < 400 && Call("audio_group_is_loaded", {1}).Real() != 1.0; ++i) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Audio_Tick();
        asynctest::DeliverAll();
        std::vector<double> groups;
        for (const asynctest::Event& e : events.events)
            if (e.subtype == 72) groups.push_back(e.values.Real("group_id"));
        return groups;
    };
    Load(SoundGame());
    Start();
    EXPECT_EQ(loadGroup(), (std::vector<double>{0, 1}));
    ASSERT_EQ(Audio_Quit(), VXAL_SUCCESS);
    void* left = nullptr;
    EXPECT_EQ(VXAL_GroupPopUnloadQueue(&left), VXAL_EMPTY) << "a freed group file is still queued";
    Load(SoundGame());
    Start();
    EXPECT_EQ(Audio_Find("snd_far"), 3);
    EXPECT_EQ(loadGroup(), (std::vector<double>{0, 1}));
    EXPECT_GT(Call("audio_play_sound", {3, 0, V::Bool(false)}).Real(), 400000);
    EXPECT_EQ(Audio_Quit(), VXAL_SUCCESS);
}

// A group file that is no group file gets the format-error line, and a
// table that runs past the file's end is refused before anything is read.
TEST_F(RunnerAudio, GroupFilesAreCheckedAgainstTheirSize) {
    Load(SoundGame());
    Start();
    const std::vector<uint8_t> wrong = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'X', 'Y', 'Z', 'W', 4, 0, 0, 0, 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Audio_LoadGroupFile("bad.dat", wrong.data(), wrong.size(), 1));
    std::vector<uint8_t> longTable = wrong;
    std::copy_n("AUDO", 4, longTable.begin() + 8);
    longTable[16] = 200;  // 200 offsets in a 20-byte file
    EXPECT_FALSE(Audio_LoadGroupFile("long.dat", longTable.data(), longTable.size(), 1));
    EXPECT_FALSE(Audio_LoadGroupFile("short.dat", wrong.data(), 12, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Format error loading bad.dat, id=575a5958, size=00000004\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Format error loading long.dat"), std::string::npos);
    EXPECT_NE(out.find("Format error loading short.dat, id=00000000, size=00000000\n"), std::string::npos);
    // A block whose length word runs past the file: reported, skipped.
    std::vector<uint8_t> past = longTable;
    past[16] = 1;
    past.resize(28, 0);
    past[20] = 24;    // the block's offset
    past[24] = 0xF0;  // its length: far past the end
    warnings.text.clear();
    EXPECT_TRUE(Audio_LoadGroupFile("past.dat", past.data(), past.size(), 1));
    EXPECT_NE(warnings.text.find("audio data block 0 lies outside its file"), std::string::npos) << warnings.text;
    // A block for a place no sound of the group has: a warning, not a script
    // error, though errors throw.
    std::vector<uint8_t> extra = longTable;
    extra[16] = 3;
    extra.resize(40, 0);
    warnings.text.clear();
    EXPECT_EQ(kvtest::ErrorOf([&] { Audio_LoadGroupFile("extra.dat", extra.data(), extra.size(), 1); }), "");
    EXPECT_NE(warnings.text.find("Error: "), std::string::npos) << warnings.text;
}

// The guard's warning before start-up and after quit; library failures as
// script errors or, with throw-on-error off, warnings; a second quit is
// silent; the status event.
TEST_F(RunnerAudio, GuardResultCheckAndStatus) {
    Load(SoundGame());
    Call("audio_stop_sound", {400001});
    EXPECT_NE(warnings.text.find("Warning: Prevented call into an uninitialised vxal from Audio_SoundStop\n"),
              std::string::npos)
        << warnings.text;
    Start();
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_emitter_free", {77}); }),
              "Index did not map to an existing audio emitter\n");
    Audio_ThrowOnError(false);
    warnings.text.clear();
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_emitter_free", {77}); }), "");
    EXPECT_NE(warnings.text.find("Error: Index did not map to an existing audio emitter\n"), std::string::npos);
    warnings.text.clear();
    EXPECT_EQ(CheckVXAL(VXAL_EMPTY), VXAL_EMPTY);
    EXPECT_EQ(warnings.text, "");
    EXPECT_EQ(CheckVXAL(vxal_result_t(9)), 9);
    EXPECT_NE(warnings.text.find("Unknown vxal error - please report this as a bug!\n"), std::string::npos);

    asynctest::EventRecorder events;
    Audio_EngineReportStatus();
    asynctest::DeliverAll();
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].subtype, 75);
    EXPECT_EQ(events.events[0].values.Text("event_type"), "audio_system_status");
    EXPECT_EQ(events.events[0].values.Text("status"), "available");

    EXPECT_EQ(Audio_Quit(), VXAL_SUCCESS);
    warnings.text.clear();
    EXPECT_EQ(Audio_Quit(), 2);
    EXPECT_EQ(warnings.text, "");
    Call("audio_is_playing", {400001});
    EXPECT_NE(warnings.text.find("from Audio_SoundIsPlaying\n"), std::string::npos);
}

// The overlay's audio view reaches the library through the layer: the
// last mix while the debug mode is on, one record per mixer source, and
// the guard and result check around both.
TEST_F(RunnerAudio, DebugServicesOfTheOverlay) {
    Load(SoundGame());
    int count = -1;
    EXPECT_EQ(Audio_EngineGetDebugInfo(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Audio_EngineAcquireDebugSignal().data, nullptr);
    EXPECT_NE(warnings.text.find("from Audio_EngineGetDebugInfo\n"), std::string::npos) << warnings.text;
    EXPECT_NE(warnings.text.find("from Audio_EngineAcquireDebugSignal\n"), std::string::npos);
    Start();

    // Debug mode off: nothing to acquire, the library's refusal reported.
    EXPECT_EQ(kvtest::ErrorOf([] { Audio_EngineAcquireDebugSignal(); }), "Debug mode is not enabled\n");
    Audio_ThrowOnError(false);
    warnings.text.clear();
    const VXAL_DebugSignal refused = Audio_EngineAcquireDebugSignal();
    EXPECT_EQ(refused.data, nullptr);
    EXPECT_EQ(refused.frames, 0);
    EXPECT_EQ(refused.channels, 0);
    EXPECT_NE(warnings.text.find("Error: Debug mode is not enabled\n"), std::string::npos) << warnings.text;
    Audio_ThrowOnError(true);

    ASSERT_EQ(VXAL_EngineSetDebugMode(true), VXAL_SUCCESS);
    const int h = int(Call("audio_play_sound", {0, 1, V::Bool(true)}).Real());
    ASSERT_GT(h, 400000);
    Render(480);
    warnings.text.clear();
    const VXAL_DebugSignal mix = Audio_EngineAcquireDebugSignal();
    ASSERT_NE(mix.data, nullptr);
    EXPECT_EQ(mix.frames, 480);
    EXPECT_EQ(mix.channels, 2);
    float loudest = 0;
    for (int i = 0; i < mix.frames * mix.channels; ++i) loudest = std::max(loudest, std::abs(mix.data[i]));
    EXPECT_GT(loudest, 0.01f) << "the tone is in the copy of the mix";
    Audio_EngineReleaseDebugSignal();
    EXPECT_EQ(warnings.text, "");

    int sources = 0;
    ASSERT_EQ(VXAL_EngineGetNumSources(&sources), VXAL_SUCCESS);
    const std::unique_ptr<VXAL_SourceDebugInfo[]> records = Audio_EngineGetDebugInfo(&count);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(count, sources);
    int playing = 0;
    for (int i = 0; i < count; ++i) playing += records[size_t(i)].state == 2;
    EXPECT_EQ(playing, 1);

    // A pool of no voices has no records.
    Call("audio_channel_num", {0});
    EXPECT_EQ(Audio_EngineGetDebugInfo(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(warnings.text, "");
}

// -noaudio: nothing is made, nothing is printed, the status is
// "unavailable".
TEST_F(RunnerAudio, NoAudio) {
    g_fNoAudio = true;
    Load(SoundGame());
    Audio_Init();
    EXPECT_EQ(AudioMixer_Device(), nullptr);
    EXPECT_EQ(Audio_Find("snd_beep"), -1);
    EXPECT_EQ(Call("audio_play_sound", {0, 0, V::Bool(false)}).Real(), -1);
    Call("audio_stop_all");
    Audio_Tick();
    asynctest::EventRecorder events;
    Audio_EngineReportStatus();
    asynctest::DeliverAll();
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].values.Text("status"), "unavailable");
    EXPECT_EQ(warnings.text, "");
    const uint8_t body[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Audio_WADLoadAssets({body, sizeof body}, 0, 8));
}

// The play built-ins' argument rules, and the playback-ended event.
TEST_F(RunnerAudio, PlayBuiltinsAndTheEndEvent) {
    Load(SoundGame());
    Start();
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("audio_play_sound", {0, 0});
              }),
              "audio_play_sound requires at least 3 arguments");
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("audio_play_sound_on", {0, 0, 0});
              }),
              "audio_play_sound_on requires at least 4 arguments");
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("audio_play_sound_at", {0, 0, 0, 0, 0, 0, 0, 0});
              }),
              "audio_play_sound_at requires at least 9 arguments");
    // Gain, offset and pitch: a negative gain is 0, -1 keeps no offset.
    const int h = int(Call("audio_play_sound", {0, 5, V::Bool(false), -2.0, -1, 2.0}).Real());
    ASSERT_GT(h, 400000);
    EXPECT_EQ(Call("audio_sound_get_gain", {h}).Real(), 0.0);
    EXPECT_EQ(Call("audio_sound_get_pitch", {h}).Real(), 2.0);
    EXPECT_EQ(Call("audio_is_playing", {h}).Real(), 1.0);
    // With more than 7 arguments no optional one is read.
    const int all = int(Call("audio_play_sound", {0, 5, V::Bool(false), 0.25, 0, 3.0, 1, 9}).Real());
    EXPECT_EQ(Call("audio_sound_get_gain", {all}).Real(), 1.0);
    Call("audio_stop_sound", {all});
    // On an emitter, and at a position.
    const int e = int(Call("audio_emitter_create").Real());
    EXPECT_EQ(Call("audio_emitter_exists", {e}).Real(), 1.0);
    EXPECT_GT(Call("audio_play_sound_on", {e, 0, V::Bool(false), 1}).Real(), 400000);
    EXPECT_GT(Call("audio_play_sound_at", {0, 10, 0, 0, 100, 300, 1, V::Bool(false), 1}).Real(), 400000);
    EXPECT_EQ(Call("audio_exists", {V()}).Real(), 0.0);
    EXPECT_EQ(Call("audio_get_name", {0}).Text(), "snd_beep");
    // A voice pool beyond memory: a script error naming the built-in, the
    // pool as it was.
    int sources = 0;
    VXAL_EngineGetNumSources(&sources);
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_channel_num", {2000000000}); }).rfind("audio_channel_num: ", 0), 0u);
    int after = 0;
    VXAL_EngineGetNumSources(&after);
    EXPECT_EQ(after, sources);
    EXPECT_NEAR(Call("lin_to_db", {0.5}).Real(), -6.0206, 1e-4);
    EXPECT_NEAR(Call("db_to_lin", {-6}).Real(), 0.501187, 1e-6);

    asynctest::EventRecorder events;
    for (int i = 0; i < 40; ++i) {
        Render(480);
        Audio_Tick();
    }
    asynctest::DeliverAll();
    int ended = 0;
    bool stopped = false;
    for (const asynctest::Event& ev : events.events) {
        if (ev.subtype != 80) continue;
        ++ended;
        EXPECT_EQ(ev.values.Real("asset_id"), 0);
        if (ev.values.Real("sound_id") == all) stopped = ev.values.Real("was_stopped") == 1;
    }
    EXPECT_EQ(ended, 4);
    EXPECT_TRUE(stopped);
}

// The layer's sound lookups and its suspend and device calls run under the
// guard: before start-up each warns with its own name and gives its neutral
// value; a name the library cannot give is "<undefined>"; a list longer
// than the library's keeps its further entries.
TEST_F(RunnerAudio, LookupsAndDeviceCallsUnderTheGuard) {
    Load(SoundGame());
    const struct {
        const char* name;
        void (*call)();
    } kGuarded[] = {
        {"Audio_SoundExists", [] { EXPECT_FALSE(Audio_SoundExists(0)); }},
        {"Audio_SoundGetName", [] { EXPECT_STREQ(Audio_SoundGetName(0), "<undefined>"); }},
        {"Audio_SoundList",
         [] {
             std::vector<int> ids;
             Audio_SoundList(ids);
             EXPECT_TRUE(ids.empty());
         }},
        {"Audio_Suspend", Audio_Suspend},
        {"Audio_Unsuspend", Audio_Unsuspend},
        {"Audio_DevicePause", Audio_DevicePause},
        {"Audio_DeviceResume", Audio_DeviceResume},
        {"Audio_EngineInvokeCallback", [] { Audio_EngineInvokeCallback(nullptr); }},
    };
    for (const auto& g : kGuarded) {
        warnings.text.clear();
        g.call();
        const std::string line =
            std::string("Warning: Prevented call into an uninitialised vxal from ") + g.name + "\n";
        EXPECT_NE(warnings.text.find(line), std::string::npos) << warnings.text;
    }

    Start();
    warnings.text.clear();
    EXPECT_TRUE(Audio_SoundExists(0));
    EXPECT_STREQ(Audio_SoundGetName(0), "snd_beep");
    EXPECT_EQ(warnings.text, "");
    EXPECT_STREQ(Audio_SoundGetName(400999), "<undefined>");
    EXPECT_NE(warnings.text.find("Error: "), std::string::npos) << warnings.text;
    std::vector<int> ids(6, 7);
    Audio_SoundList(ids);
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3, 7, 7, 7}));

    warnings.text.clear();
    Audio_Suspend();
    EXPECT_TRUE(Engine::Get()->IsSuspended());
    Audio_Unsuspend();
    EXPECT_FALSE(Engine::Get()->IsSuspended());
    Audio_DevicePause();
    Audio_DeviceResume();
    Audio_EngineInvokeCallback(nullptr);
    EXPECT_EQ(warnings.text, "");
}

// A follow-on game starts the library again: its main bus struct stands
// for the new mixer's main bus, not for the first one's.
TEST_F(RunnerAudio, MainBusOfAFollowOnGame) {
    Load(SoundGame());
    Start();
    AudioBusStruct* first = AudioBusStructManager::GetMainBusStruct();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHandle(), g_pAudioMixer.load()->GetMainBus()->GetHandle());
    ASSERT_EQ(Audio_Quit(), VXAL_SUCCESS);
    Start();
    AudioBusStruct* main = AudioBusStructManager::GetMainBusStruct();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetHandle(), g_pAudioMixer.load()->GetMainBus()->GetHandle());
    EXPECT_EQ(AudioBusStructManager::GetStruct(g_pAudioMixer.load()->GetMainBus()->GetHandle()), main);
    EXPECT_EQ(kvtest::ErrorOf([&] { main->SetParam(1, 0.5); }), "");
    EXPECT_EQ(Audio_BusGetParameter(main, VXAL_BUS_GAIN), 0.5);
    int emitter = Audio_EmitterCreate();
    EXPECT_EQ(Audio_EmitterGetBus(emitter), main);
}

}  // namespace
