#pragma once
// The runner audio layer's fixture: a kvpack-written game with sounds (sox
// tones made at test time) loaded through the runtime's start-up services,
// audio on the offline device, warnings captured.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/audio/audio_start.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/core/console.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/sound_functions.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/offline_audio_device.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"

namespace audiotest {

using V = kvtest::OwnedValue;

inline V Call(const char* name, std::vector<V> args = {}) { return kvtest::CallBuiltin(name, args); }

inline std::string Scratch() {
    static const std::string dir = [] {
        char path[] = "/tmp/kvaudiorunXXXXXX";
        return std::string(mkdtemp(path));
    }();
    return dir;
}

// A 16-bit mono WAVE tone made by sox.
inline std::string SoxWave(const std::string& name, double seconds) {
    const std::string path = Scratch() + "/" + name;
    const std::string cmd = "sox -n -r 48000 -c 1 -b 16 '" + path + "' synth " + std::to_string(seconds) +
                            " sine 440 vol 0.5 >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
}

// Sounds: a tone in the default group, an empty slot, a streamed file, and
// one in a group of its own (its file beside the data file).
inline std::string SoundGame() {
    SoxWave("beep.wav", 0.25);
    SoxWave("Long Tone.wav", 1.5);
    SoxWave("far.wav", 0.5);
    return R"({"bytecode": {}, "options": {"bits": [4, 9, 29]},
        "audio_groups": [{"name": "audiogroup_default"}, {"name": "sfx", "file": "sfx.dat"}],
        "sounds": [{"name": "snd_beep", "file": "beep.wav", "gain": 0.5},
                   null,
                   {"name": "snd_music", "file": "Long Tone.wav", "kind": 100},
                   {"name": "snd_far", "file": "far.wav", "group": 1}]})";
}

class RunnerAudio : public ::testing::Test, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override {
        kvtest::InstallOfflineOutput();
        ASSERT_TRUE(CreateFolders("kvaudio"));
        g_fNoAudio = false;
        g_AudioState = 0;
        g_AudioThrowOnError = true;
        m_rel = rel_csol;
        rel_csol = &warnings;
    }
    void TearDown() override {
        Audio_Quit();
        g_AudioState = 0;
        g_fNoAudio = false;
        rel_csol = m_rel;
        kvtest::UnloadGame();
        RemoveFolders();
        kvtest::RemoveOfflineOutput();
    }
    // Writes the game with kvpack (its side files into the game's folder,
    // the bundle) and loads it.
    void Load(const std::string& manifest) {
        kvpack::Game game = kvtest::ReadTestManifest(manifest, Scratch());
        for (const kvpack::SideFile& f : game.sideFiles)
            std::ofstream(this->game + f.path, std::ios::binary)
                .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        kvtest::UnloadGame();
        kvtest::LoadedGameImage() = kvpack::WriteGame(game);
        // Through the link steps, as the program loads it: the global object
        // and its container of engine-held objects exist.
        gamedata::SGameLink link;
        ASSERT_TRUE(kvtest::ReadGameImage(kvtest::LoadedGameImage(), &link)) << gamedata::g_GameData.loadError;
        InstallRuntimeServices();
        // Registered once in the test program, as once a run in the program
        // (its quit clears the registry): a second registration is an error.
        int index = -1;
        if (!Code_Function_Find("audio_listener_position", &index)) InitSoundFunctions();
    }
    // Starts the audio on the offline device (put back in the factory when
    // the test installed the platform's services after the set-up).
    void Start() {
        kvtest::InstallOfflineOutput();
        Audio_Init();
        device = dynamic_cast<ALCdevice_offline*>(AudioMixer_Device());
        ASSERT_NE(device, nullptr);
        device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 480);
    }
    void Render(int frames) {
        std::vector<float> out(size_t(frames) * 2);
        device->Render(out.data(), frames);
    }

    kvtest::CaptureConsole warnings;
    ALCdevice_offline* device = nullptr;

private:
    tagIConsole* m_rel = nullptr;
};

}  // namespace audiotest
