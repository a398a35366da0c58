// The mixer on the offline device, checked against the formulas with numpy
// and by hand: panning tables, resampling and pitch, gains and their ramps,
// panning per layout, distance models, late starts, loop seams, fades and
// stops, synchronised starts, 16-bit output, buffer and source refusals.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/null_device.h"
#include "runtime/audio/vxal_device.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

using kvtest::OfflineAudio;

std::vector<int16_t> Sine16(int rate, double hz, int frames, double amplitude = 0.5) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

std::string ShortBytes(const std::vector<int16_t>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}

// The peak frequency of the left channel of interleaved stereo floats.
double PeakHz(const std::vector<float>& stereo, int rate) {
    return std::stod(
        kvtest::Python("import sys, numpy as np\n"
                       "x = np.frombuffer(sys.stdin.buffer.read(), dtype='<f4')[0::2]\n"
                       "f = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
                       "print(np.argmax(f) * " +
                           std::to_string(rate) + " / len(x))\n",
                       kvtest::FloatBytes(stereo)));
}

TEST_F(OfflineAudio, PanningTablesOfStereoAndMono) {
    EXPECT_EQ(device->outputChannels, 2);
    EXPECT_NEAR(device->panning[0][FRONT_LEFT], 0.7071f, 1e-4);
    EXPECT_NEAR(device->panning[0][FRONT_RIGHT], 0.7071f, 1e-4);
    EXPECT_NEAR(device->panning[128][FRONT_RIGHT], 1.0f, 1e-4);
    EXPECT_NEAR(device->panning[128][FRONT_LEFT], 0.0f, 1e-4);
    EXPECT_NEAR(device->panning[384][FRONT_LEFT], 1.0f, 1e-4);
    EXPECT_NEAR(device->panning[256][FRONT_LEFT], std::cos(M_PI / 4), 1e-4);
    EXPECT_NEAR(device->panning[256][FRONT_RIGHT], std::sin(M_PI / 4), 1e-4);
    device->Configure(48000, AL_FORMAT_MONO_FLOAT32, 1600);
    EXPECT_EQ(device->outputChannels, 1);
    for (int row : {0, 100, 256, 511}) {
        for (int id = 0; id < kChannelIds; ++id) EXPECT_EQ(device->panning[row][id], id == FRONT_CENTER ? 1.0f : 0.0f);
    }
    device->Configure(48000, AL_FORMAT_61CHN32, 1600);
    EXPECT_EQ(device->outputChannels, 7);
    EXPECT_NEAR(device->panning[256][BACK_CENTER], 1.0f, 1e-4);  // straight behind
}

// 44.1 kHz 16-bit on a 48 kHz device: every frame is the mixer's linear
// interpolation at step 15052, the tone stays at its frequency, and one
// block leaves the source at offset 1469, fraction 15104.
TEST_F(OfflineAudio, ResamplesByTheFixedPointStep) {
    const std::vector<int16_t> tone = Sine16(44100, 1000, 44100);
    const uint32_t source = Source(Buffer(tone, AL_FORMAT_MONO16, 44100));
    vxalSourcePlay(source);
    const std::vector<float> out = Render(1600);
    EXPECT_EQ(Find(source)->Step(device), 15052u);
    EXPECT_EQ(Find(source)->offset, 1469u);
    EXPECT_EQ(Find(source)->fraction, 15104u);
    const std::vector<float> more = Render(48000 - 1600);
    std::vector<float> all = out;
    all.insert(all.end(), more.begin(), more.end());
    const std::string worst = kvtest::Python(
        "import sys, numpy as np\n"
        "data = sys.stdin.buffer.read()\n"
        "n = 44100 * 2\n"
        "s = np.frombuffer(data[:n], dtype='<i2').astype(np.float32) * np.float32(0.000030517578)\n"
        "out = np.frombuffer(data[n:], dtype='<f4')\n"
        "k = np.arange(len(out) // 2, dtype=np.int64) * 15052\n"
        "p, f = k >> 14, (k & 16383).astype(np.float32) / np.float32(16384)\n"
        "ref = s[p] * (1 - f) + s[np.minimum(p + 1, len(s) - 1)] * f\n"
        "print(max(np.max(np.abs(out[0::2] - ref)), np.max(np.abs(out[1::2] - ref))))\n",
        ShortBytes(tone) + kvtest::FloatBytes(all));
    EXPECT_LT(std::stod(worst), 1e-6);
    EXPECT_NEAR(PeakHz(all, 48000), 1000.0, 2.0);
}

TEST_F(OfflineAudio, PitchScalesTheStep) {
    const std::vector<int16_t> tone = Sine16(48000, 800, 96000);
    const uint32_t source = Source(Buffer(tone, AL_FORMAT_MONO16, 48000));
    vxalSourcef(source, AL_PITCH, 1.5f);
    vxalSourcePlay(source);
    EXPECT_NEAR(PeakHz(Render(48000), 48000), 1200.0, 2.0);
    EXPECT_EQ(Find(source)->Step(device), 24576u);
}

// The first block applies the gain at once; a change ramps linearly over
// the next block, from the old gain to the new one.
TEST_F(OfflineAudio, FirstMixAppliesGainAtOnceThenChangesRamp) {
    const std::vector<float> level(48000, 0.5f);
    const uint32_t source = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    vxalSourcef(source, AL_GAIN, 0.5f);
    vxalSourcePlay(source);
    const std::vector<float> first = Render(1600);
    for (float v : first) ASSERT_FLOAT_EQ(v, 0.25f);
    vxalSourcef(source, AL_GAIN, 0.0f);
    const std::vector<float> ramp = Render(1600);
    for (int k = 0; k < 1600; k += 160) EXPECT_NEAR(ramp[size_t(k) * 2], 0.5f * (0.5f - 0.5f * k / 1600.0f), 1e-5) << k;
    for (float v : Render(1600)) ASSERT_EQ(v, 0.0f);
    float gain = -1;
    vxalGetSourcef(source, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
}

// A mono source far enough away to be fully panned lands on the speakers
// of its direction, per layout, scaled by its distance attenuation.
// The mixer keeps no configuration: every lookup answers the caller's
// default and no value exists.
TEST(MixerConfig, LookupsAnswerTheirDefaults) {
    EXPECT_STREQ(GetConfigValue(nullptr, "layout", "x"), "x");
    EXPECT_EQ(GetConfigValueInt("general", "frequency", 44100), 44100);
    EXPECT_EQ(GetConfigValueFloat(nullptr, "volume", 0.5f), 0.5f);
    EXPECT_TRUE(GetConfigValueBool(nullptr, "stereo", true));
    EXPECT_FALSE(ConfigValueExists(nullptr, "layout"));
}

TEST_F(OfflineAudio, PansPerLayout) {
    struct Case {
        int format;
        float x, z;
        std::vector<float> levels;  // per output channel, in output order
    };
    const float a = 0.1f;  // inverse clamped at distance 10, reference 1
    const std::vector<Case> cases = {
        {AL_FORMAT_STEREO_FLOAT32, 10, 0, {0, a}},
        {AL_FORMAT_STEREO_FLOAT32, -10, 0, {a, 0}},
        {AL_FORMAT_STEREO_FLOAT32, 0, -10, {a * 0.70710677f, a * 0.70710677f}},
        {AL_FORMAT_51CHN32, 0, -10, {0, 0, a, a, 0, 0}},               // centre; low frequency gets it whole
        {AL_FORMAT_61CHN32, 0, 10, {0, 0, 0, a, a, 0, 0}},             // back centre
        {AL_FORMAT_QUAD32, 10, 10, {0, 0, 0, 1 / std::sqrt(200.0f)}},  // back right
    };
    const std::vector<float> level(48000, 1.0f);
    for (const Case& c : cases) {
        device->Configure(48000, c.format, 480);
        const uint32_t source = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000), false);
        vxalSource3f(source, AL_POSITION, c.x, 0, c.z);
        vxalSourcePlay(source);
        const std::vector<float> out = Render(480);
        const size_t n = c.levels.size();
        ASSERT_EQ(size_t(channelsFromFormat(device->format)), n);
        for (size_t ch = 0; ch < n; ++ch)
            EXPECT_NEAR(out[100 * n + ch], c.levels[ch], 1e-4) << std::hex << c.format << std::dec << " ch " << ch;
        vxalSourceStop(source);
    }
}

TEST(AudioDistance, ModelsFollowTheirCurves) {
    struct Case {
        int model;
        float d, ref, max, f;
        double expected;
    };
    const std::vector<Case> cases = {
        {0, 5, 1, 10, 1, 1.0},
        {AL_INVERSE_DISTANCE, 4, 2, 10, 1, 0.5},
        {AL_INVERSE_DISTANCE, 0.5f, 1, 10, 1, 2.0},  // closer than the reference: louder
        {AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1, 10, 1, 1.0},
        {AL_INVERSE_DISTANCE_CLAMPED, 20, 1, 10, 1, 0.1},
        {AL_INVERSE_DISTANCE_CLAMPED, 5, 2, 1, 1, 1.0},  // reference beyond the maximum
        {AL_LINEAR_DISTANCE, 5.5f, 1, 10, 1, 0.5},
        {AL_LINEAR_DISTANCE_CLAMPED, 20, 1, 10, 1, 0.0},
        {AL_LINEAR_DISTANCE_CLAMPED, 3, 3, 3, 1, 1.0},
        {AL_EXPONENT_DISTANCE, 4, 1, 10, 2, 1.0 / 16},
        {AL_EXPONENT_DISTANCE_CLAMPED, 20, 1, 10, 1, 0.1},
        {AL_INVERSE_DISTANCE_SCALED, 10, 1, 10, 1, 0.0},
        {AL_INVERSE_DISTANCE_SCALED, 1, 1, 10, 1, 1.0},
        {AL_INVERSE_DISTANCE_SCALED, 4, 1, 10, 1, 0.25 * std::pow(6.0 / 9.0, 0.4)},
        {AL_EXPONENT_DISTANCE_SCALED, 5, 1, 10, 1, 0.2 * std::pow(5.0 / 9.0, 0.5)},
        {AL_EXPONENT_DISTANCE_SCALED, 12, 1, 10, 1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DistanceAttenuation(c.model, c.d, c.ref, c.max, c.f), c.expected, 1e-6)
            << std::hex << c.model << std::dec << " d " << c.d;
}

// A source started 10 ms after the last mix begins 480 frames into the
// next block and mixes the other 1120.
TEST_F(OfflineAudio, LateStartBeginsInsideTheBlock) {
    const std::vector<float> level(48000, 1.0f);
    const uint32_t source = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    Render(1600);
    ASSERT_GT(g_mixerTimestamp.load(), 0);
    g_audioTimestamp = g_mixerTimestamp.load() + 10000000;
    vxalSourcePlay(source);
    const std::vector<float> out = Render(1600);
    EXPECT_EQ(out[479 * 2], 0.0f);
    EXPECT_EQ(out[480 * 2], 1.0f);
    EXPECT_EQ(Find(source)->lateStartFrames, 1120);
    EXPECT_EQ(Find(source)->offset, 1120u);
}

// At the device rate a looping buffer plays frame by frame: the seam from
// the loop end back to its start is exact, block boundaries or not.
TEST_F(OfflineAudio, LoopSeamsAreSampleExact) {
    std::vector<float> ramp(1000);
    for (int i = 0; i < 1000; ++i) ramp[size_t(i)] = float(i) / 1024.0f;
    const uint32_t source = Source(Buffer(ramp, AL_FORMAT_MONO_FLOAT32, 48000));
    vxalSourcei(source, AL_LOOPING, 1);
    vxalSourced(source, AL_LOOP_START, 200.5 / 48000);
    vxalSourced(source, AL_LOOP_END, 800.5 / 48000);
    vxalSourcePlay(source);
    device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 333);
    const std::vector<float> out = Render(3000);
    for (int k = 0; k < 3000; ++k) {
        const int expected = k < 800 ? k : 200 + (k - 800) % 600;
        ASSERT_EQ(out[size_t(k) * 2], float(expected) / 1024.0f) << k;
    }
    // The advance wraps by the loop's length: 700 + 250 -> 350.
    Find(source)->offset = 700;
    Find(source)->fraction = 0;
    aluAdvanceSource(device, 250);
    EXPECT_EQ(Find(source)->offset, 350u);
}

// The stereo resamplers the same way, each channel kept apart, at a
// fraction (half the device rate: every other frame lies between two).
TEST_F(OfflineAudio, StereoLoopSeamsAreSampleExact) {
    std::vector<float> ramp(2000);
    for (int i = 0; i < 1000; ++i) {
        ramp[size_t(i) * 2] = float(i) / 1024.0f;
        ramp[size_t(i) * 2 + 1] = -float(i) / 1024.0f;
    }
    const uint32_t source = Source(Buffer(ramp, AL_FORMAT_STEREO_FLOAT32, 24000));
    vxalSourcei(source, AL_LOOPING, 1);
    vxalSourced(source, AL_LOOP_START, 200.5 / 24000);
    vxalSourced(source, AL_LOOP_END, 800.5 / 24000);
    vxalSourcePlay(source);
    device->Configure(48000, AL_FORMAT_STEREO_FLOAT32, 333);
    const std::vector<float> out = Render(3000);
    for (int k = 0; k < 3000; ++k) {
        // Output frame k reads between frames k / 2 and the one after it.
        auto frame = [](int f) { return f < 800 ? f : 200 + (f - 800) % 600; };
        const int at = frame(k / 2);
        const int after = frame(k / 2 + 1);
        const float expected = k % 2 == 0 ? float(at) / 1024.0f : (float(at) * 0.5f + float(after) * 0.5f) / 1024.0f;
        ASSERT_EQ(out[size_t(k) * 2], expected) << k;
        ASSERT_EQ(out[size_t(k) * 2 + 1], -expected) << k;
    }
}

// A step longer than the loop, or than the buffers queued after the
// current one, wraps and steps as often as needed: every frame read is a
// frame of the loop (and the sanitizer sees no read outside a buffer).
TEST_F(OfflineAudio, HighPitchOverAShortLoopStaysInside) {
    std::vector<float> ramp(64);
    for (int i = 0; i < 64; ++i) ramp[size_t(i)] = float(i);
    const uint32_t source = Source(Buffer(ramp, AL_FORMAT_MONO_FLOAT32, 48000));
    vxalSourcei(source, AL_LOOPING, 1);
    vxalSourced(source, AL_LOOP_START, 10.5 / 48000);
    vxalSourced(source, AL_LOOP_END, 13.5 / 48000);
    vxalSourcef(source, AL_PITCH, 7.0f);
    vxalSourcePlay(source);
    const std::vector<float> out = Render(4800);
    for (size_t k = 4; k < out.size(); k += 2) ASSERT_TRUE(out[k] >= 10.0f && out[k] <= 12.0f) << k << " " << out[k];
    EXPECT_GE(Find(source)->offset, 10u);
    EXPECT_LT(Find(source)->offset, 13u);

    // Three queued buffers of 4 frames at pitch 9: each block steps over whole buffers.
    uint32_t queued[3];
    std::vector<std::vector<float>> pieces(3, std::vector<float>(4));
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 4; ++i) pieces[size_t(b)][size_t(i)] = float(100 * (b + 1) + i);
        queued[b] = Buffer(pieces[size_t(b)], AL_FORMAT_MONO_FLOAT32, 48000);
    }
    uint32_t streaming = 0;
    vxalGenSources(1, &streaming);
    vxalSourcei(streaming, AL_SOURCE_TYPE, AL_STREAMING);
    vxalSourcei(streaming, AL_DIRECT_CHANNELS, 1);
    vxalSourceQueueBuffers(streaming, 3, queued);
    vxalSourcef(streaming, AL_PITCH, 9.0f);
    vxalSourcePlay(streaming);
    Render(16);
    EXPECT_EQ(State(streaming), AL_STOPPED);  // no buffer queue: the data has ended
}

// Fading ramps the gain to 0 over one block and stops the source in the
// advance after it; the id reaches the end-of-playback queue once. A
// static buffer that runs out stops the same way.
TEST_F(OfflineAudio, FadesAndEndsReportOnce) {
    const std::vector<float> level(48000, 1.0f);
    const uint32_t fading = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    const std::vector<float> shortLevel(1000, 1.0f);
    const uint32_t ending = Source(Buffer(shortLevel, AL_FORMAT_MONO_FLOAT32, 48000));
    const uint32_t both[2] = {fading, ending};
    kvtest::WatchEnd(fading);
    kvtest::WatchEnd(ending);
    vxalSourcePlayv(2, both);
    Render(800);
    uint8_t stopped = 9;
    vxalSourceFade(fading, &stopped);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(State(fading), AL_FADING);
    const std::vector<float> out = Render(800);
    EXPECT_NEAR(out[0], 1.0f + 1.0f, 1e-5);  // both sounding
    EXPECT_NEAR(out[2 * 400], 0.5f, 1e-2);   // the fade half way, the other ended at 200
    EXPECT_EQ(State(fading), AL_STOPPED);
    EXPECT_EQ(State(ending), AL_STOPPED);
    std::vector<uint32_t> finished = kvtest::TakeFinished();
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<uint32_t>{fading, ending}));
    Render(800);
    EXPECT_TRUE(kvtest::TakeFinished().empty());
    // A silent playing source stops at once.
    vxalSourcei(fading, AL_BUFFER, int(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000)));
    vxalSourcef(fading, AL_GAIN, 0.0f);
    vxalSourcePlay(fading);
    Render(16);
    vxalSourceFade(fading, &stopped);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(State(fading), AL_STOPPED);
}

// Two sources following a third start in the same block, once all three
// have a buffer.
TEST_F(OfflineAudio, SynchronisedSourcesStartTogether) {
    const std::vector<float> level(48000, 0.25f);
    const uint32_t leader = Source(0);
    const uint32_t a = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    const uint32_t b = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    vxalSourcei(a, AL_SYNC_TARGET, int(leader));
    vxalSourcei(b, AL_SYNC_TARGET, int(leader));
    const uint32_t all[3] = {leader, a, b};
    vxalSourcePlayv(3, all);
    for (float v : Render(160)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(State(a), AL_PENDING);
    // The leader gets its buffer the way the library does: stopped, then set.
    vxalSourceStop(leader);
    vxalSourcei(leader, AL_BUFFER, int(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000)));
    vxalSourcePlay(leader);
    const std::vector<float> out = Render(160);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_EQ(State(leader), AL_PLAYING);
    EXPECT_EQ(State(b), AL_PLAYING);
    // A source following itself follows nothing.
    vxalSourcei(a, AL_SYNC_TARGET, int(a));
    EXPECT_EQ(Find(a)->syncTarget, nullptr);
}

TEST_F(OfflineAudio, SixteenBitOutputClamps) {
    device->Configure(48000, AL_FORMAT_STEREO16, 64);
    const std::vector<float> values = {1.5f, -1.5f, 0.99999f, 0.5f};
    const uint32_t source = Source(Buffer(values, AL_FORMAT_MONO_FLOAT32, 48000));
    vxalSourcePlay(source);
    int16_t out[8];
    device->Render(out, 4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[4], 32767);
    EXPECT_EQ(out[6], 16384);
}

// A 64-bit float buffer has no resampler: silent, logged every block, and
// it still ends on time. In debug mode every mixed block is kept for a
// debug view.
TEST_F(OfflineAudio, DoublesPlaySilentlyAndDebugModeKeepsTheMix) {
    const std::vector<double> doubles(2000, 0.5);
    const std::vector<float> level(4800, 0.25f);
    const uint32_t silent = Source(Buffer(doubles, AL_FORMAT_MONO_DOUBLE, 48000));
    const uint32_t heard = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    const uint32_t both[2] = {silent, heard};
    vxalSourcePlayv(2, both);
    Engine::Get()->SetDebugMode(true);
    const std::vector<float> out = Render(1600);
    for (float v : out) ASSERT_EQ(v, 0.25f);
    const AudioBuffer& kept = Engine::Get()->AcquireDebugSignal();
    ASSERT_EQ(kept.GetNumFrames(), 1600);
    EXPECT_EQ(std::vector<float>(kept.GetData(), kept.GetData() + 3200), out);
    Engine::Get()->ReleaseDebugSignal();
    Render(1600);
    EXPECT_EQ(kvtest::CountLogged("no mixing function for 1 source channels 8 source bytes\n", vxal::kLogError), 2);
    EXPECT_EQ(State(silent), AL_STOPPED);
}

TEST_F(OfflineAudio, BufferDataRefusesBadInput) {
    std::vector<int16_t> samples(8);
    uint32_t id = 0;
    vxalGenBuffers(1, &id);
    struct Case {
        uint32_t id;
        int format, size, rate, error;
    };
    const std::vector<Case> cases = {
        {id, AL_FORMAT_MONO16, 10, 22050, 0},
        {id, AL_FORMAT_MONO16, 9, 22050, AL_INVALID_VALUE},
        {id, AL_FORMAT_MONO16, 0, 22050, AL_INVALID_VALUE},
        {id + 100, AL_FORMAT_MONO16, 10, 22050, AL_INVALID_VALUE},
        {id, 0x1104, 10, 22050, AL_INVALID_ENUM},
        {id, AL_FORMAT_MONO16, 10, 0, AL_INVALID_VALUE},       // a source that would never end
        {id, AL_FORMAT_MONO16, 10, 768001, AL_INVALID_VALUE},  // a step that overflows
        {id, AL_FORMAT_MONO16, 10, -5, AL_INVALID_VALUE},
        {id, AL_FORMAT_MONO16, 16, 768000, 0},
    };
    for (const Case& c : cases) {
        vxalBufferData(c.id, c.format, samples.data(), c.size, c.rate);
        EXPECT_EQ(vxalGetError(), c.error) << c.size << " " << c.rate;
    }
    ALbuffer* b = vxalcGetCurrentContext()->FindBuffer(id);
    EXPECT_EQ(b->length, 8u);  // the last accepted call
    EXPECT_EQ(b->frequency, 768000);
    int out = 0;
    vxalGetBufferi(id + 100, AL_FREQUENCY, &out);
    EXPECT_EQ(vxalGetError(), AL_INVALID_NAME);
    vxalGetBufferi(id, AL_BITS, &out);
    EXPECT_EQ(out, 16);
    // Loop points for 100 frames at 100 Hz.
    vxalBufferData(id, AL_FORMAT_MONO16, samples.data(), 16, 22050);
    ALbuffer hundred;
    hundred.length = hundred.loopEnd = 100;
    hundred.frequency = 100;
    hundred.SetLoopStart(0.5);
    EXPECT_EQ(hundred.loopStart, 50u);
    hundred.SetLoopEnd(0.2);
    EXPECT_EQ(hundred.loopEnd, 51u);
    hundred.SetLoopEnd(0);
    EXPECT_EQ(hundred.loopEnd, 100u);
    hundred.SetLoopStart(5);
    EXPECT_EQ(hundred.loopStart, 99u);
}

// A source still routed to a bus when the bus is destroyed (its voice no
// longer on an emitter that the bus could re-point) goes on into the main
// bus instead of into the freed bus's block.
TEST_F(OfflineAudio, ASourceOnADestroyedBusMixesIntoTheMainBus) {
    const std::vector<float> level(48000, 0.5f);
    const uint32_t source = Source(Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000));
    AudioBus* bus = g_pAudioMixer.load()->GetBusWithHandle(g_pAudioMixer.load()->CreateBus());
    vxalSourcePtr(source, AL_SOURCE_BUS, bus);
    vxalSourcePlay(source);
    EXPECT_EQ(Render(16)[0], 0.5f);  // its bus's plain sum, passed into the main bus
    g_pAudioMixer.load()->DestroyBus(bus);
    EXPECT_EQ(Find(source)->bus, g_pAudioMixer.load()->GetMainBus());
    const std::vector<float> out = Render(16);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[31], 0.5f);
}

TEST_F(OfflineAudio, SourceStatesAndRefusals) {
    const std::vector<float> level(4800, 1.0f);
    const uint32_t buffer = Buffer(level, AL_FORMAT_MONO_FLOAT32, 48000);
    uint32_t id = 0;
    vxalGenSources(1, &id);
    float f = 0;
    int i = 0;
    vxalGetSourcef(id, AL_MAX_DISTANCE, &f);
    EXPECT_EQ(f, 3.4028235e38f);
    vxalGetSourcei(id, AL_DISTANCE_MODEL, &i);
    EXPECT_EQ(i, AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(State(id), AL_INITIAL);
    vxalSourcei(id, AL_BUFFER, int(buffer));
    vxalSourcePlay(id);
    EXPECT_EQ(State(id), AL_PENDING);
    Render(16);
    EXPECT_EQ(State(id), AL_PLAYING);
    vxalSourcei(id, AL_BUFFER, int(buffer));
    EXPECT_EQ(vxalGetError(), AL_INVALID_VALUE);
    vxalSourcePause(id);
    const uint32_t offset = Find(id)->offset;
    vxalSourcePlay(id);
    EXPECT_EQ(State(id), AL_PLAYING);
    EXPECT_EQ(Find(id)->offset, offset);
    uint32_t out[2];
    vxalSourceUnqueueBuffers(id, 2, out);
    EXPECT_EQ(vxalGetError(), AL_INVALID_VALUE);
    vxalSourcef(id, AL_PITCH, -1.0f);
    EXPECT_EQ(vxalGetError(), AL_INVALID_VALUE);
    vxalSourcef(id, AL_GAIN, NAN);
    EXPECT_EQ(vxalGetError(), AL_INVALID_VALUE);
    vxalGetSourcei(id, 0x9999, &i);
    EXPECT_EQ(vxalGetError(), AL_INVALID_ENUM);
    vxalSourcei(id, AL_GAIN, 1);  // a float parameter: not through the integer setter
    EXPECT_EQ(vxalGetError(), AL_INVALID_ENUM);
    vxalGetSourcei(id, AL_PITCH, &i);
    EXPECT_EQ(vxalGetError(), AL_INVALID_ENUM);
    vxalGetSourcei(id, AL_MAX_DISTANCE, &i);
    EXPECT_EQ(i, INT32_MAX);
    vxalGetSourcei(id + 50, AL_SOURCE_STATE, &i);
    EXPECT_EQ(vxalGetError(), AL_INVALID_NAME);
    vxalDistanceModel(0xD000);
    EXPECT_EQ(vxalGetError(), AL_INVALID_VALUE);
    vxalDistanceModel(AL_EXPONENT_DISTANCE_SCALED);
    EXPECT_EQ(vxalGetError(), 0);
    vxalListenerf(AL_GAIN, -0.5f);
    EXPECT_EQ(vxalGetError(), AL_INVALID_VALUE);
    vxalListener3f(AL_GAIN, 0, 0, 0);
    EXPECT_EQ(vxalGetError(), AL_INVALID_ENUM);
    // Deleted sources come back, last deleted first, with their settings.
    uint32_t two[2];
    vxalGenSources(2, two);
    vxalSourcef(two[1], AL_PITCH, 2.0f);
    vxalDeleteSources(2, two);
    uint32_t again[2];
    vxalGenSources(2, again);
    EXPECT_EQ(again[0], two[1]);
    EXPECT_EQ(again[1], two[0]);
    vxalGetSourcef(again[0], AL_PITCH, &f);
    EXPECT_EQ(f, 2.0f);
    EXPECT_STREQ(vxalcGetString(device, ALC_DEVICE_SPECIFIER), "VXOpenAL Device");
    EXPECT_EQ(vxalcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
}

// An output whose set-up fails is still asked to open, and the check after
// that first step abandons it for the dummy device, with the two warnings.
struct OutputFailingItsSetUp : ALCdevice_struct {
    static inline int opens = 0;
    OutputFailingItsSetUp() { alSetGlobalError(AL_INVALID_OPERATION); }
    int openPlayback(const char*) override {
        ++opens;
        return 0;
    }
};

TEST(MixerDevice, AnOutputWhoseSetUpFailedIsOpenedThenLeftForTheDummy) {
    kvtest::CaptureAudioLog();
    const SAudioDeviceFactory before = g_AudioDeviceFactory;
    g_AudioDeviceFactory.openOutput = []() -> ALCdevice_struct* { return new OutputFailingItsSetUp; };
    OutputFailingItsSetUp::opens = 0;
    ALCdevice_struct* opened = vxalcOpenDevice(nullptr);
    g_AudioDeviceFactory = before;
    EXPECT_EQ(OutputFailingItsSetUp::opens, 1);
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(opened), nullptr);
    EXPECT_EQ(vxalGetError(), 0);
    EXPECT_EQ(
        kvtest::CountLogged("Warning: Could not initialize audio output device. Falling back to dummy device.\n", 3),
        1);
    EXPECT_EQ(kvtest::CountLogged("Note: No audio will be heard.\n", 3), 1);
    vxalcCloseDevice(opened);
}

// Every output device, whatever its back end, goes by the device layer's one
// name; with no device there is no name.
TEST_F(OfflineAudio, TheDeviceNameIsTheDeviceLayersOwn) {
    EXPECT_STREQ(Audio_GetDeviceName(), "VXOpenAL Device");
    EXPECT_STREQ(vxalcGetString(device, ALC_DEVICE_SPECIFIER), "VXOpenAL Device");
    AudioMixer_Stop();
    EXPECT_EQ(Audio_GetDeviceName(), nullptr);
}

// The end of a mix through the bus graph is stamped with the steady clock,
// however far ahead of it the device has rendered.
TEST_F(OfflineAudio, AMixIsStampedWithTheSteadyClock) {
    Render(48000);
    const int64_t before = SteadyNowNs();
    Render(1600);
    const int64_t after = SteadyNowNs();
    EXPECT_GE(g_mixerTimestamp.load(), before);
    EXPECT_LE(g_mixerTimestamp.load(), after);
}

// One output frame on for the stereo resamplers: whole frames out of the
// fraction, across a loop end to the loop start, out of a buffer into the
// one queued after it, and the end of the queue.
TEST(MixerResampling, AdvanceToNextMovesOneOutputFrame) {
    std::vector<int16_t> first(16), second(8);  // 8 and 4 stereo frames
    ALbuffer a, b;
    a.data = first.data();
    a.length = 8;
    a.loopStart = 2;
    a.loopEnd = 6;
    b.data = second.data();
    b.length = 4;
    a.queueNext = &b;
    struct Case {
        bool looping;
        uint32_t frame, fraction, step;
        bool ranOut;
        const ALbuffer* buffer;
        uint32_t nowFrame, nowFraction;
        const ALbuffer* nextBuffer;
        uint32_t nextFrame;
    } cases[] = {
        {false, 0, 0, 24576, false, &a, 1, 8192, &a, 2},        // 1.5 frames
        {false, 1, 8192, 24576, false, &a, 3, 0, &a, 4},        // the fraction carries
        {true, 4, 0, 16384, false, &a, 5, 0, &a, 2},            // the next frame wraps to the loop start
        {true, 5, 0, 16384, false, &a, 2, 0, &a, 3},            // the position wraps
        {true, 5, 0, 16384 * 3, false, &a, 4, 0, &a, 5},        // two frames past the loop end
        {false, 6, 0, 16384, false, &a, 7, 0, &b, 0},           // the next frame in the queued buffer
        {false, 7, 0, 16384 * 2, false, &b, 1, 0, &b, 2},       // into the queued buffer
        {false, 7, 0, 16384 * 13, true, &a, 7, 0, nullptr, 0},  // past the queue's end
    };
    for (const Case& c : cases) {
        ALsource source;
        source.looping = c.looping;
        const ALbuffer* buffer = &a;
        uint32_t fraction = c.fraction;
        const int16_t* current = first.data() + c.frame * 2;
        const int16_t* next = current;
        const bool ranOut = AdvanceToNext<int16_t>(buffer, &source, fraction, c.step, current, next, 2);
        SCOPED_TRACE(testing::Message() << "from frame " << c.frame << " step " << c.step);
        EXPECT_EQ(ranOut, c.ranOut);
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(fraction, c.nowFraction);
        EXPECT_EQ(current, static_cast<const int16_t*>(c.buffer->data) + c.nowFrame * 2);
        if (c.nextBuffer != nullptr) {
            EXPECT_EQ(next, static_cast<const int16_t*>(c.nextBuffer->data) + c.nextFrame * 2);
        }
    }
    // Float samples move the same way.
    std::vector<float> floats(16);
    ALbuffer f;
    f.data = floats.data();
    f.length = 8;
    ALsource source;
    const ALbuffer* buffer = &f;
    uint32_t fraction = 0;
    const float* current = floats.data();
    const float* next = current;
    EXPECT_FALSE(AdvanceToNext<float>(buffer, &source, fraction, 16384 * 7, current, next, 2));
    EXPECT_EQ(current, floats.data() + 14);
    EXPECT_EQ(next, floats.data() + 14);  // nothing follows the last frame: itself again
}

}  // namespace
