// The SDL devices on SDL's disk driver, the real device path without a
// sound card: output paced in real time into a file at SDL's rate, capture
// of a speech clip from a file reduced to 16 kHz by the device's step (numpy
// applies the same reduction), and the null device when SDL's audio cannot
// start. The device factory comes from the platform's own installation.
#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_audio.h"
#include "runtime/audio/decoding.h"
#include "runtime/audio/null_device.h"
#include "runtime/audio/vxal_capture.h"
#include "runtime/audio/vxal_device.h"
#include "tests/audio/audio_files.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override {
        kvtest::CaptureAudioLog();
        kvtest::ForgetPlaybacks();
        kvplatform::InstallPlatformServices();
        ASSERT_NE(g_AudioDeviceFactory.openOutput, nullptr);
    }
    void TearDown() override {
        AudioMixer_Stop();
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN"}) unsetenv(name);
        kvtest::ForgetPlaybacks();
    }
    // The tone's samples belong to the fixture: a buffer plays from its
    // caller's memory, and the mixer runs until TearDown stops it.
    std::vector<int16_t> keep;
    uint32_t PlayTone(int rate, double hz, int frames) {
        keep.resize(size_t(frames));
        for (int i = 0; i < frames; ++i)
            keep[size_t(i)] = int16_t(std::lround(16000 * std::sin(2 * M_PI * hz * i / rate)));
        uint32_t buffer = 0, source = 0;
        vxalGenBuffers(1, &buffer);
        vxalBufferData(buffer, AL_FORMAT_MONO16, keep.data(), int(keep.size() * 2), rate);
        vxalGenSources(1, &source);
        vxalSourcei(source, AL_BUFFER, int(buffer));
        vxalSourcei(source, AL_SOURCE_TYPE, AL_STATIC);
        vxalSourcei(source, AL_DIRECT_CHANNELS, 1);
        kvtest::WatchEnd(source);
        vxalSourcePlay(source);
        return source;
    }
};

// The cases that need SDL's audio down come first: a failed open holds it
// up for as long as the process lasts.
TEST_F(SdlAudio, UnstartableDriverFallsBackToThePacedNullDevice) {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "an earlier case in this process holds SDL's audio up";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(AudioMixer_Start());
    auto* silent = dynamic_cast<ALCdevice_null*>(AudioMixer_Device());
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(kvtest::CountLogged("Warning: Could not initialize audio output device. Falling back to dummy device.\n",
                                  vxal::kLogWarning),
              1);
    EXPECT_EQ(kvtest::CountLogged("Note: No audio will be heard.\n", vxal::kLogWarning), 1);
    EXPECT_STREQ(Audio_GetDeviceName(), "VXOpenAL Device");
    // Nothing plays, and the mixer still runs at the clock's pace (a block
    // every 33 ms; waited for, as a loaded machine may hold the thread back).
    const uint64_t before = silent->mixedBlocks.load();
    for (int i = 0; i < 500 && silent->mixedBlocks.load() - before < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(silent->mixedBlocks.load() - before, 4u);
    const uint32_t source = PlayTone(48000, 440, 96000);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    float seconds = 0;
    vxalGetSourcef(source, AL_SEC_OFFSET, &seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Blocks of 1600 frames every 33.333 ms: the position follows the clock.
    EXPECT_NEAR(seconds, elapsed, 0.2);
    EXPECT_GE(silent->mixedBlocks.load(), 20u);
    vxalSourceStop(source);
    AudioMixer_Stop();
    EXPECT_EQ(Audio_GetDeviceName(), nullptr) << "no device";
}

// A driver that starts but cannot open its device (the disk driver with a
// file it cannot write): the null device stands in, and SDL's audio stays up
// for the next attempt rather than being stopped and started again.
TEST_F(SdlAudio, AFailedOpenLeavesSdlsAudioUp) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/out.raw", 1);
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "an earlier case in this process holds SDL's audio up";
    ASSERT_TRUE(AudioMixer_Start());
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(AudioMixer_Device()), nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    AudioMixer_Stop();
    // A second failure does not stop it either.
    ASSERT_TRUE(AudioMixer_Start());
    AudioMixer_Stop();
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // The capture list is read on the audio already up.
    EXPECT_NE(vxalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlAudio, DiskOutputPlaysAtItsRateInRealTime) {
    const std::string file = kvtest::ScratchPath("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(AudioMixer_Start());
    ALCdevice_struct* device = AudioMixer_Device();
    ASSERT_EQ(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    const int rate = int(device->frequency);
    EXPECT_GT(device->updateSize, 256u);  // about 10 ms
    EXPECT_LT(device->updateSize, 1025u);
    EXPECT_STREQ(Audio_GetDeviceName(), "VXOpenAL Device");
    EXPECT_STREQ(vxalcGetString(device, ALC_DEVICE_SPECIFIER), "VXOpenAL Device");
    const uint32_t source = PlayTone(rate, 1000, rate / 2);
    int state = 0;
    for (int i = 0; i < 300; ++i) {
        vxalGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, AL_STOPPED);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    AudioMixer_Stop();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    EXPECT_EQ(kvtest::TakeFinished(), std::vector<uint32_t>{source});
    const std::vector<uint8_t> written = kvtest::ReadBytes(file);
    const double seconds = double(written.size()) / 8.0 / rate;
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, elapsed + 0.1);  // paced: never ahead of the clock
    EXPECT_GT(seconds, elapsed * 0.6);
    const std::string result = kvtest::Python(
        "import sys, numpy as np\n"
        "x = np.frombuffer(sys.stdin.buffer.read(), dtype='<f4')[0::2]\n"
        "nz = np.nonzero(x)[0]\n"
        "y = x[nz[0]:nz[-1] + 1]\n"
        "f = np.abs(np.fft.rfft(y * np.hanning(len(y))))\n"
        "print(np.argmax(f) * " +
            std::to_string(rate) + " / len(y), len(y))\n",
        std::string(written.begin(), written.end()));
    double peak = 0;
    long span = 0;
    ASSERT_EQ(sscanf(result.c_str(), "%lf %ld", &peak, &span), 2) << result;
    EXPECT_NEAR(peak, 1000.0, 3.0);
    EXPECT_NEAR(double(span), rate / 2.0, 3.0);  // the whole tone, once
    EXPECT_EQ(kvtest::CountLogged("Note: No audio will be heard.\n"), 0);
}

TEST_F(SdlAudio, CaptureReducesTheSpeechClipTo16k) {
    const std::string input = kvtest::SpeechInput("audio capture check");
    ASSERT_TRUE(AudioMixer_Start());
    const char* list = vxalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0], 0) << "no capture device";
    ALCdevice_struct* capture = vxalcCaptureOpenDevice(list, 16000, AL_FORMAT_MONO16, 0);
    vxalcCaptureStart(capture);
    const size_t inputSamples = kvtest::ReadBytes(input).size() / 2;
    std::vector<int16_t> recorded;
    // Until the whole clip has come (or far longer than it lasts).
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(inputSamples * 1000 / 48000) + 5000);
    while (recorded.size() < inputSamples / 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int waiting = 0;
        vxalcGetIntegerv(capture, ALC_CAPTURE_SAMPLES, 1, &waiting);
        const size_t at = recorded.size();
        recorded.resize(at + size_t(waiting));
        vxalcCaptureSamples(capture, recorded.data() + at, waiting);
    }
    vxalcCaptureCloseDevice(capture);
    delete capture;
    ASSERT_GE(recorded.size(), inputSamples / 3 - 1);
    const std::string mismatch = kvtest::Python(
        "import sys, numpy as np\n"
        "raw = np.fromfile(sys.argv[1], dtype='<i2').astype(np.int64)\n"
        "got = np.frombuffer(sys.stdin.buffer.read(), dtype='<i2').astype(np.int64)\n"
        "step = int(3.0 * 16384)\n"
        "out = []\n"
        "for c in range(0, len(raw) - len(raw) % 1024, 1024):\n"
        "    x = raw[c:c + 1024]\n"
        "    prev, k = 0, 0\n"
        "    while (k * step) >> 14 < 1024 and k < 1024:\n"
        "        e = (k * step) >> 14\n"
        "        v = x[prev]\n"
        "        for i in range(prev, e):\n"
        "            v = (v + x[i]) >> 1\n"
        "        out.append(v)\n"
        "        prev, k = e, k + 1\n"
        "out = np.array(out)\n"
        "n = min(len(out), len(got))\n"
        "print(int(np.count_nonzero(out[:n] != got[:n])), n, int(np.max(np.abs(out))))\n",
        std::string(reinterpret_cast<const char*>(recorded.data()), recorded.size() * 2), {input});
    long wrong = -1, compared = 0, loudest = 0;
    ASSERT_EQ(sscanf(mismatch.c_str(), "%ld %ld %ld", &wrong, &compared, &loudest), 3) << mismatch;
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(compared, long(inputSamples / 3) - 1024);
    EXPECT_GT(loudest, 1000);  // the clip is speech, not silence
}

// A listed capture device that SDL cannot open (the disk driver without its
// input file) is reported as not opened: starting input from it fails with
// its message instead of handing out a handle that never records.
TEST_F(SdlAudio, ACaptureDeviceThatCannotOpenIsRefused) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", kvtest::ScratchPath("unused.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", "/nonexistent-folder/in.raw", 1);
    ASSERT_TRUE(AudioMixer_Start());
    int count = 0;
    ASSERT_EQ(VXAL_InputEnumerateDevices(&count), VXAL_SUCCESS);
    ASSERT_GE(count, 1) << "the disk driver lists its capture device";
    int handle = -1;
    EXPECT_EQ(VXAL_InputStart(0, &handle), VXAL_ERR_FAILED);
    EXPECT_EQ(handle, -1);
    const char* name = nullptr;
    ASSERT_EQ(VXAL_InputGetInfo(0, &name), VXAL_SUCCESS);
    EXPECT_EQ(
        kvtest::CountLogged("Error: Unable to open audio input device '" + std::string(name) + "'\n", vxal::kLogError),
        1);
    int slots = -1;
    ASSERT_EQ(VXAL_InputGetSlotCount(&slots), VXAL_SUCCESS);
    EXPECT_EQ(slots, 0);
    Audio_InputQuit();
}

TEST(SdlAudioReduction, StepsOfTheInputRate) {
    std::vector<int16_t> in(512);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i * 7);
    std::vector<int16_t> out(1024);
    EXPECT_EQ(SdlAudio_ReduceTo16k(in.data(), 512, 3.0, out.data(), 1024), 171);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], 8);  // 0, then (0 + 0) / 2, (0 + 7) / 2, (3 + 14) / 2
}

TEST_F(SdlAudio, OutputDeviceEventsReachTheDeviceListener) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", kvtest::ScratchPath("events.raw").c_str(), 1);
    ASSERT_TRUE(AudioMixer_Start());
    DeviceListener::DeviceWasUpdated();
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_AUDIODEVICEADDED;
    event.adevice.which = 0;  // announced at start: no change
    SdlAudio_HandleEvent(event);
    EXPECT_FALSE(DeviceListener::DeviceWasUpdated());
    event.adevice.which = 5;
    SdlAudio_HandleEvent(event);
    EXPECT_TRUE(DeviceListener::DeviceWasUpdated());
    EXPECT_FALSE(DeviceListener::DeviceWasUpdated());  // seen once
    event.adevice.iscapture = 1;
    event.adevice.which = 9;
    SdlAudio_HandleEvent(event);
    EXPECT_FALSE(DeviceListener::DeviceWasUpdated());
}

// SDL's ALSA driver is left out only where it can do nothing but fail: no
// PCM node among the sound devices and no ALSA configuration of the system
// or the user (which can route ALSA's default elsewhere).
TEST(SdlAudioDrivers, AlsaIsSkippedOnlyWithoutDevicesOrConfiguration) {
    const std::string root = kvtest::ScratchPath("alsa");
    const std::string snd = root + "/snd", home = root + "/home", config = root + "/asound.conf";
    for (const std::string& dir : {root, snd, home}) mkdir(dir.c_str(), 0700);
    auto touch = [](const std::string& path) { fclose(fopen(path.c_str(), "w")); };
    touch(snd + "/controlC0");
    touch(snd + "/timer");
    EXPECT_TRUE(SdlAudio_SkipsAlsa(snd.c_str(), config.c_str(), home.c_str()));
    EXPECT_TRUE(SdlAudio_SkipsAlsa((root + "/missing").c_str(), config.c_str(), nullptr));
    touch(home + "/.asoundrc");
    EXPECT_FALSE(SdlAudio_SkipsAlsa(snd.c_str(), config.c_str(), home.c_str()));
    EXPECT_TRUE(SdlAudio_SkipsAlsa(snd.c_str(), config.c_str(), snd.c_str()));
    touch(config);
    EXPECT_FALSE(SdlAudio_SkipsAlsa(snd.c_str(), config.c_str(), snd.c_str()));
    remove(config.c_str());
    touch(snd + "/pcmC0D0p");
    EXPECT_FALSE(SdlAudio_SkipsAlsa(snd.c_str(), config.c_str(), snd.c_str()));
}

}  // namespace
