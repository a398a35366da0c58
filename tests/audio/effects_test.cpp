// The effect types on their own: clamps, smoothing and ramps, and what each
// does to a block, against the formulas (Python doubles) and sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/audio/audio_effect.h"
#include "runtime/audio/effect_compressor.h"
#include "runtime/audio/effect_filters.h"
#include "runtime/audio/effect_gain_delay.h"
#include "runtime/audio/effect_reverb.h"
#include "tests/audio/audio_files.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

// The library's default hooks (memory above all) before any effect is made.
class DefaultHooks : public ::testing::Environment {
public:
    void SetUp() override { vxal::InstallMissingDefaults(); }
};
const ::testing::Environment* const kHooks = ::testing::AddGlobalTestEnvironment(new DefaultHooks);

constexpr VXAL_DeviceProps k48Stereo{48000, 2};
constexpr VXAL_DeviceProps k48Mono{48000, 1};
constexpr VXAL_DeviceProps k44Stereo{44100, 2};

template <typename T>
std::shared_ptr<T> Make(int type, std::vector<double> params, VXAL_DeviceProps props = k48Stereo) {
    return std::dynamic_pointer_cast<T>(AudioEffect::Create(type, params.data(), props));
}

std::vector<float> Constant(int frames, int channels, float v) {
    return std::vector<float>(size_t(frames) * channels, v);
}

TEST(AudioEffects, FactoryHandlesAndBypass) {
    const double params[7] = {0, 1, 1, 1, 1, 1, 1};
    const int32_t first = AudioEffect::Create(VXAL_EFFECT_GAIN, params, k48Stereo)->GetHandle();
    for (int type = 0; type < VXAL_EFFECT_NUM_TYPES; ++type) {
        std::shared_ptr<AudioEffect> e = AudioEffect::Create(type, params, k48Stereo);
        ASSERT_NE(e, nullptr) << type;
        EXPECT_EQ(e->GetHandle(), first + 1 + type) << "consecutive handles";
        EXPECT_GE(AudioEffect_NumParams(type), 1);
    }
    EXPECT_EQ(AudioEffect::Create(12, params, k48Stereo), nullptr);
    EXPECT_EQ(AudioEffect::Create(-1, params, k48Stereo), nullptr);
    EXPECT_EQ(AudioEffect_NumParams(12), 0);

    auto gain = Make<GainEffect>(VXAL_EFFECT_GAIN, {0, 0.5});
    gain->SetBypassState(0.5);
    EXPECT_TRUE(gain->GetBypassState());
    gain->SetBypassState(-3);
    EXPECT_FALSE(gain->GetBypassState());
    gain->UpdateParam(9, 7.0);  // unknown: nothing
    EXPECT_EQ(gain->GetGain(), 0.5);
    std::vector<float> block = Constant(4, 2, 0.8f);
    gain->Process(block.data(), 2, 4);
    for (float v : block) EXPECT_FLOAT_EQ(v, 0.4f);  // the set gain from the first frame
    gain->UpdateParam(0, 1);
    block = Constant(4, 2, 0.8f);
    gain->Process(block.data(), 2, 4);
    for (float v : block) EXPECT_EQ(v, 0.8f);
}

// Every parameter is clamped to its range, never refused; a NaN takes the
// lower bound; integer parameters are truncated.
TEST(AudioEffects, ParametersAreClamped) {
    auto crush = Make<BitcrusherEffect>(VXAL_EFFECT_BITCRUSHER, {0, 1, 20, 8, 0.8});
    auto delay = Make<DelayEffect>(VXAL_EFFECT_DELAY, {0, 0.2, 0.5, 0.35});
    auto trem = Make<TremoloEffect>(VXAL_EFFECT_TREMOLO, {0, 5, 1, 0, 0});
    auto comp = Make<CompressorEffect>(VXAL_EFFECT_COMPRESSOR, {0, 1, 0.125, 4, 0.05, 0.25, 1});
    auto lpf = Make<LPF2Effect>(VXAL_EFFECT_LPF2, {0, 500, 1.5});
    auto peak = Make<PeakEQEffect>(VXAL_EFFECT_PEAKEQ, {0, 1500, 1, 0.01});
    auto verb = Make<Reverb1Effect>(VXAL_EFFECT_REVERB1, {0, 0.7, 0.1, 0.35});
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<double()> get;
        double expected;
    };
    const double inf = INFINITY;
    const std::vector<Case> cases = {
        {"crush gain -1", [&] { crush->UpdateParam(1, -1); }, [&] { return crush->GetGain(); }, 0},
        {"crush gain inf", [&] { crush->UpdateParam(1, inf); }, [&] { return crush->GetGain(); }, audiofx::kLargest},
        {"crush factor 7.9", [&] { crush->UpdateParam(2, 7.9); }, [&] { return crush->GetFactor(); }, 7},
        {"crush factor 0", [&] { crush->UpdateParam(2, 0); }, [&] { return crush->GetFactor(); }, 1},
        {"crush factor 500", [&] { crush->UpdateParam(2, 500); }, [&] { return crush->GetFactor(); }, 100},
        {"crush bits 1", [&] { crush->UpdateParam(3, 1); }, [&] { return crush->GetResolution(); }, 2},
        {"crush bits 20", [&] { crush->UpdateParam(3, 20); }, [&] { return crush->GetResolution(); }, 16},
        {"crush mix 2", [&] { crush->UpdateParam(4, 2); }, [&] { return crush->GetMix(); }, 1},
        {"delay time 9", [&] { delay->UpdateParam(1, 9); }, [&] { return delay->GetTime(); }, 5},
        {"delay time NaN", [&] { delay->UpdateParam(1, NAN); }, [&] { return delay->GetTime(); }, 0},
        {"delay feedback 3", [&] { delay->UpdateParam(2, 3); }, [&] { return delay->GetFeedback(); }, 1},
        {"delay mix -1", [&] { delay->UpdateParam(3, -1); }, [&] { return delay->GetMix(); }, 0},
        {"tremolo rate 25", [&] { trem->UpdateParam(1, 25); }, [&] { return trem->GetOscillator(0).GetFreq(); }, 20},
        {"tremolo intensity 2", [&] { trem->UpdateParam(2, 2); }, [&] { return trem->GetIntensity(); }, 1},
        {"tremolo shape 9", [&] { trem->UpdateParam(4, 9); }, [&] { return trem->GetOscillator(3).GetShape(); }, 4},
        {"tremolo shape 2.9", [&] { trem->UpdateParam(4, 2.9); }, [&] { return trem->GetOscillator(3).GetShape(); }, 2},
        {"compressor threshold 0", [&] { comp->SetThreshold(0); }, [&] { return comp->GetThreshold(); }, 0.001},
        {"compressor attack 5", [&] { comp->SetAttack(5); }, [&] { return comp->GetAttack(); }, 0.1},
        {"compressor release 0", [&] { comp->SetRelease(0); }, [&] { return comp->GetRelease(); }, 0.01},
        {"compressor ratio 0.5", [&] { comp->SetRatio(0.5); }, [&] { return comp->GetRatio(); }, 1},
        {"compressor outgain -2", [&] { comp->UpdateParam(6, -2); }, [&] { return comp->GetOutputGain(); }, 0},
        {"cutoff 30000", [&] { lpf->UpdateParam(1, 30000); }, [&] { return lpf->GetFreq(); }, 21600},
        {"cutoff 5", [&] { lpf->UpdateParam(1, 5); }, [&] { return lpf->GetFreq(); }, 10},
        {"q 0.5", [&] { lpf->UpdateParam(2, 0.5); }, [&] { return lpf->GetQ(); }, 1},
        {"q 150", [&] { lpf->UpdateParam(2, 150); }, [&] { return lpf->GetQ(); }, 100},
        {"peak gain 0", [&] { peak->UpdateParam(3, 0); }, [&] { return peak->GetGain(); }, 0.000001},
        {"lpf has no gain", [&] { lpf->UpdateParam(3, 5); }, [&] { return lpf->GetGain(); }, 1},
        {"reverb size 0", [&] { verb->UpdateParam(1, 0); }, [&] { return verb->GetRoomFeedback(); }, 0.7f},
        {"reverb size 3", [&] { verb->UpdateParam(1, 3); }, [&] { return verb->GetRoomFeedback(); }, 0.7f + 0.28f},
        {"reverb damp 1", [&] { verb->UpdateParam(2, 1); }, [&] { return verb->GetDamping(); }, 0.4f},
        {"reverb mix 4", [&] { verb->UpdateParam(3, 4); }, [&] { return verb->GetMix(); }, 1},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_DOUBLE_EQ(c.get(), c.expected) << c.what;
    }
    // The reverb's combs take the new feedback and damping with the next block.
    std::vector<float> block = Constant(1, 2, 0);
    verb->Process(block.data(), 2, 1);
    EXPECT_FLOAT_EQ(verb->GetComb(0).GetFeedback(), 0.98f);
    EXPECT_FLOAT_EQ(verb->GetComb(15).GetDamp(), 0.4f);
}

TEST(AudioEffects, SmoothingAndRampsAtAnyRate) {
    SmoothedParam s(0.0);
    s.SetTarget(1.0);
    const double target = s.Begin();
    double v = 0;
    for (int i = 0; i < 38; ++i) v = s.Step(target);
    EXPECT_NEAR(v, 0.63, 0.005);
    for (int i = 38; i < 300; ++i) v = s.Step(target);
    EXPECT_NEAR(v, 0.9996, 0.0001);

    RampedParam r(0.0f);
    r.Set(1.0f);
    for (int i = 0; i < 360; ++i) r.Step();
    EXPECT_NEAR(r.GetCurrent(), 0.5f, 1e-5);
    r.Set(0.0f);  // restarts a whole ramp from the value reached
    for (int i = 0; i < 719; ++i) r.Step();
    EXPECT_GT(r.GetCurrent(), 0.0f);
    r.Step();
    EXPECT_NEAR(r.GetCurrent(), 0.0f, 1e-5);
    EXPECT_EQ(r.GetRemaining(), 0);
    r.Step();
    EXPECT_EQ(r.GetCurrent(), 0.0f);

    // Through a compressor at 44.1 kHz (ratio 1: only the two gains act):
    // the input gain is smoothed per frame whatever the rate.
    auto comp = Make<CompressorEffect>(VXAL_EFFECT_COMPRESSOR, {0, 0, 0.125, 1, 0.05, 0.25, 1}, {44100, 1});
    comp->SetInputGain(1.0);
    std::vector<float> block = Constant(300, 1, 1.0f);
    comp->Process(block.data(), 1, 300);
    EXPECT_NEAR(block[37], 0.63, 0.005);
    EXPECT_NEAR(block[299], 0.9996, 0.0001);
}

TEST(AudioEffects, BitcrusherQuantisesAndHolds) {
    struct Case {
        double bits, gain;
        float in, out;
    };
    for (const Case& c : std::vector<Case>{{2, 1, 0.4f, 0.0f},
                                           {2, 1, -0.4f, -0.5f},
                                           {2, 1, 0.75f, 1.0f},
                                           {3, 1, 0.6f, 2.0f / 3.0f},
                                           {8, 2, 0.6f, 1.0f},  // the crushed part clips before quantising
                                           {8, 1, -1.5f, -1.0f}}) {
        auto crush = Make<BitcrusherEffect>(VXAL_EFFECT_BITCRUSHER, {0, c.gain, 1, c.bits, 1});
        std::vector<float> block = Constant(2, 1, c.in);
        crush->Process(block.data(), 1, 2);
        EXPECT_FLOAT_EQ(block[1], c.out) << c.bits << " bits " << c.in;
    }
    // Factor 4: each taken sample is output for 4 frames.
    auto crush = Make<BitcrusherEffect>(VXAL_EFFECT_BITCRUSHER, {0, 1, 4, 16, 1});
    std::vector<float> ramp(12);
    for (int i = 0; i < 12; ++i) ramp[i] = float(i) / 16.0f;
    crush->Process(ramp.data(), 1, 12);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(ramp[i], float(i / 4 * 4) / 16.0f, 1e-4) << i;
    // Mix 0 after the ramp: the dry input, whatever the gain.
    auto dry = Make<BitcrusherEffect>(VXAL_EFFECT_BITCRUSHER, {0, 5, 3, 2, 1});
    dry->SetMix(0);
    std::vector<float> block = Constant(800, 2, 0.3f);
    dry->Process(block.data(), 2, 800);
    EXPECT_NE(block[0], 0.3f);
    EXPECT_EQ(block[2 * 799], 0.3f);
    EXPECT_EQ(block[2 * 799 + 1], 0.3f);
}

TEST(AudioEffects, DelayEchoesAndFeedback) {
    // Time 0, feedback 0, mix 1: the input one frame late; the line holds
    // five seconds and a frame.
    auto delay = Make<DelayEffect>(VXAL_EFFECT_DELAY, {0, 0, 0, 1}, k48Mono);
    EXPECT_EQ(delay->GetLine().GetNumFrames(), 240001);
    std::vector<float> in = {0.5f, 0.25f, -0.75f, 0.0f};
    std::vector<float> block = in;
    delay->Process(block.data(), 1, 4);
    EXPECT_EQ(block, (std::vector<float>{0.0f, 0.5f, 0.25f, -0.75f}));

    // 62.5 ms (3000 frames) at 48 kHz with feedback 0.5: echoes 3001
    // frames apart (the read sits one frame behind the write), each at half
    // the one before.
    auto echo = Make<DelayEffect>(VXAL_EFFECT_DELAY, {0, 0.0625, 0.5, 1}, k48Mono);
    std::vector<float> impulse(10000, 0.0f);
    impulse[0] = 1.0f;
    echo->Process(impulse.data(), 1, 10000);
    EXPECT_EQ(impulse[3001], 1.0f);
    EXPECT_EQ(impulse[6002], 0.5f);
    EXPECT_EQ(impulse[9003], 0.25f);
    int nonzero = 0;
    for (float v : impulse) nonzero += v != 0.0f;
    EXPECT_EQ(nonzero, 3);
    // Half a frame more: the echo shares itself between two frames.
    auto half = Make<DelayEffect>(VXAL_EFFECT_DELAY, {0, 3000.5 / 48000, 0, 1}, k48Mono);
    std::vector<float> split(3100, 0.0f);
    split[0] = 1.0f;
    half->Process(split.data(), 1, 3100);
    EXPECT_NEAR(split[3001], 0.5f, 1e-3);
    EXPECT_NEAR(split[3002], 0.5f, 1e-3);

    // Feedback 1 keeps the echo; bypassed, it keeps circulating while the
    // output is dry; switched back on, it is heard again.
    const int period = 1501;
    auto loop = Make<DelayEffect>(VXAL_EFFECT_DELAY, {0, 0.03125, 1, 1}, k48Mono);
    std::vector<float> a(size_t(period) * 20, 0.0f);
    a[0] = 1.0f;
    loop->Process(a.data(), 1, int(a.size()));
    EXPECT_EQ(a[size_t(period) * 19], 1.0f);
    loop->SetBypassState(1);
    std::vector<float> b(size_t(period) * 4, 0.0f);
    loop->Process(b.data(), 1, int(b.size()));
    for (float v : b) EXPECT_EQ(v, 0.0f);
    loop->SetBypassState(0);
    std::vector<float> c(size_t(period) * 2, 0.0f);
    loop->Process(c.data(), 1, int(c.size()));
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[period], 1.0f);

    // A block with more channels than the line was sized for: the extra
    // channel stays dry (and nothing is touched outside the line).
    std::vector<float> stereo = {1.0f, 1.0f, 0.0f, 0.0f};
    delay->Process(stereo.data(), 2, 2);
    EXPECT_EQ(stereo[1], 1.0f);
    EXPECT_EQ(stereo[2], 1.0f);
    EXPECT_EQ(stereo[3], 0.0f);

    // A device change to a lower rate shortens the line below where its
    // write position had got to: the emptied line reads silence, inside it.
    std::vector<float> far(200000, 0.25f);
    delay->Process(far.data(), 1, int(far.size()));
    delay->DeviceUpdated({22050, 1});
    EXPECT_EQ(delay->GetLine().GetNumFrames(), 110251);
    std::vector<float> after = {1.0f, 0.0f};
    delay->Process(after.data(), 1, 2);
    EXPECT_EQ(after, (std::vector<float>{0.0f, 1.0f}));
}

TEST(AudioEffects, TremoloShapesAndStereoOffset) {
    WavetableLFO lfo;
    lfo.SetFs(48000);
    lfo.SetFreq(25);
    EXPECT_EQ(lfo.GetFreq(), 20.0);
    EXPECT_DOUBLE_EQ(lfo.GetPhaseIncrement(), 1.0 / 2400);
    lfo.SetPhase(-0.25, false);
    EXPECT_DOUBLE_EQ(lfo.GetPhase(), 0.75);
    lfo.SetShape(LFO::kSine);
    lfo.SetPhase(0, false);
    EXPECT_NEAR(lfo.Read(), 0.0, 1e-12);
    lfo.SetPhase(0.5, false);
    EXPECT_NEAR(lfo.Read(), 1.0, 1e-12);
    lfo.SetShape(LFO::kTriangle);
    lfo.SetPhase(0.25, false);
    EXPECT_NEAR(lfo.Read(), 0.5, 1e-12);
    lfo.SetShape(LFO::kFallingRamp);
    lfo.SetPhase(511.5 / 512, false);  // entry 511 is followed by entry 0
    EXPECT_NEAR(lfo.Read(), (1.0 - 511.0 / 512 + 1.0) / 2, 1e-12);

    // A table of its own reads the same way; without one it reads 0.
    Wavetable table;
    EXPECT_FALSE(table.IsInitialised());
    EXPECT_EQ(table.Read(0.5), 0.0);
    ASSERT_TRUE(table.Init([](double x) { return 1.0 - x; }));
    EXPECT_TRUE(table.IsInitialised());
    EXPECT_NEAR(table.Read(0.25), 0.75, 1e-12);
    EXPECT_NEAR(table.Read(511.5 / 512), (1.0 - 511.0 / 512 + 1.0) / 2, 1e-12);
    ASSERT_TRUE(table.Init([](double x) { return x; })) << "a second table replaces the first";
    EXPECT_NEAR(table.Read(0.25), 0.25, 1e-12);
    table.DeInit();
    EXPECT_FALSE(table.IsInitialised());
    // The increment follows the rate and the frequency.
    lfo.SetFs(1000);
    lfo.UpdatePhaseInc();
    lfo.SetShape(LFO::kRisingRamp);
    lfo.SetPhase(0, false);
    EXPECT_NEAR(lfo.Read(), 0.0, 1e-12);
    EXPECT_NEAR(lfo.GetPhase(), 20.0 / 1000, 1e-12);

    // Intensity 0: unchanged (it starts settled).
    auto none = Make<TremoloEffect>(VXAL_EFFECT_TREMOLO, {0, 5, 0, 0, 0});
    std::vector<float> block = Constant(100, 2, 0.5f);
    none->Process(block.data(), 2, 100);
    for (float v : block) EXPECT_EQ(v, 0.5f);

    // Intensity 1, a square at 100 frames a cycle (480 Hz would be out of
    // range, so 20 Hz at 2000 Hz), offset 0.5: left silent then full, right
    // half a cycle away.
    auto square = Make<TremoloEffect>(VXAL_EFFECT_TREMOLO, {0, 20, 1, 0.5, 3}, {2000, 2});
    block = Constant(100, 2, 1.0f);
    square->Process(block.data(), 2, 100);
    for (int f : {1, 20, 48}) {
        EXPECT_EQ(block[2 * f], 0.0f) << f;
        EXPECT_EQ(block[2 * f + 1], 1.0f) << f;
    }
    for (int f : {51, 70, 98}) {
        EXPECT_EQ(block[2 * f], 1.0f) << f;
        EXPECT_EQ(block[2 * f + 1], 0.0f) << f;
    }
    // A device change re-aligns both: right runs its offset ahead of left.
    square->DeviceUpdated({4000, 2});
    EXPECT_NEAR(std::fmod(square->GetOscillator(1).GetPhase() - square->GetOscillator(0).GetPhase() + 1.0, 1.0), 0.5,
                1e-12);
    EXPECT_EQ(square->GetOscillator(1).GetPhase(), square->GetOscillator(3).GetPhase());
    EXPECT_EQ(square->GetOscillator(0).GetPhase(), square->GetOscillator(2).GetPhase());

    // Without a sample rate the block passes through and nothing loops.
    auto norate = Make<TremoloEffect>(VXAL_EFFECT_TREMOLO, {0, 5, 1, 0, 3}, {0, 0});
    block = Constant(64, 2, 0.25f);
    norate->Process(block.data(), 2, 64);
    for (float v : block) EXPECT_EQ(v, 0.25f);
}

// The filters' coefficients are the formulas evaluated in doubles; their
// impulse responses' magnitudes match the formulas and sox's filters of
// the same kind within 0.1 dB.
TEST(AudioEffects, BiquadsMatchTheirFormulasAndSox) {
    struct Case {
        const char* name;
        int type;
        double freq, q, gain;
        const char* sox;  // empty: no sox counterpart
    };
    const std::vector<Case> cases = {
        {"highpass", VXAL_EFFECT_HPF2, 1500, 1.5, 1, "highpass -2 1500 1.5q"},
        {"lowpass", VXAL_EFFECT_LPF2, 500, 2.0, 1, "lowpass -2 500 2q"},
        {"peak", VXAL_EFFECT_PEAKEQ, 2000, 1.0, 4.0, "equalizer 2000 1q 12.0412"},
        {"highshelf", VXAL_EFFECT_HISHELF, 5000, 1.0, 0.25, ""},
        {"lowshelf", VXAL_EFFECT_LOSHELF, 300, 1.0, 2.0, ""},
    };
    const int n = 8192;
    for (const Case& c : cases) {
        for (int rate : {44100, 48000}) {
            auto f = Make<BiquadFilterEffect>(c.type, {0, c.freq, c.q, c.gain}, {rate, 1});
            ASSERT_NE(f, nullptr);
            std::vector<float> ir(n, 0.0f);
            ir[0] = 1.0f;
            f->Process(ir.data(), 1, n);
            const BiquadCoefficients::Set k = f->GetCoefficients();
            char coeffs[512];
            std::snprintf(coeffs, sizeof coeffs, "%.17g %.17g %.17g %.17g %.17g", k.b0, k.b1, k.b2, k.a1, k.a2);
            std::string soxIr;
            if (c.sox[0] != '\0') {
                const std::string raw = kvtest::ScratchPath(std::string("ir_") + c.name + ".f32");
                const std::string outRaw = raw + ".out";
                // Half scale, so that no gain above 1 clips in sox.
                std::vector<float> unit(n, 0.0f);
                unit[0] = 0.5f;
                std::ofstream(raw, std::ios::binary) << kvtest::FloatBytes(unit);
                const std::string cmd = "sox -t f32 -r " + std::to_string(rate) + " -c 1 '" + raw + "' -t f32 '" +
                                        outRaw + "' " + c.sox + " 2>&1";
                ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
                std::ifstream in(outRaw, std::ios::binary);
                soxIr.assign(std::istreambuf_iterator<char>(in), {});
                ASSERT_EQ(soxIr.size(), size_t(n) * 4) << c.name;
            }
            const std::string kind = c.name;
            const std::string verdict = kvtest::Python(
                "import sys, math, numpy as np\n"
                "kind, fs, f0, Q, gain = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), "
                "float(sys.argv[5])\n"
                "got = [float(v) for v in sys.argv[6].split()]\n"
                "data = sys.stdin.buffer.read()\n"
                "n = 8192\n"
                "ir = np.frombuffer(data[:n*4], dtype='<f4').astype(np.float64)\n"
                "w0 = 6.2831854820251465 * f0 / fs\n"
                "c, s = math.cos(w0), math.sin(w0)\n"
                "al = s / (2 * Q)\n"
                "A = math.sqrt(gain)\n"
                "if kind == 'highpass':\n"
                "    a0 = 1 + al; b = [(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0]; a = [-2 * c / a0, (1 - al) "
                "/ a0]\n"
                "elif kind == 'lowpass':\n"
                "    a0 = 1 + al; b = [(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0]; a = [-2 * c / a0, (1 - al) / "
                "a0]\n"
                "elif kind == 'peak':\n"
                "    a0 = 1 + al / A; b = [(1 + al * A) / a0, -2 * c / a0, (1 - al * A) / a0]; a = [-2 * c / a0, (1 - "
                "al / A) / a0]\n"
                "elif kind == 'lowshelf':\n"
                "    be = 2 * math.sqrt(A) * al; a0 = (A + 1) + (A - 1) * c + be\n"
                "    b = [A * ((A + 1) - (A - 1) * c + be) / a0, 2 * A * ((A - 1) - (A + 1) * c) / a0, A * ((A + 1) - "
                "(A - 1) * c - be) / a0]\n"
                "    a = [-2 * ((A - 1) + (A + 1) * c) / a0, ((A + 1) + (A - 1) * c - be) / a0]\n"
                "else:\n"
                "    be = 2 * math.sqrt(A) * al; a0 = (A + 1) - (A - 1) * c + be\n"
                "    b = [A * ((A + 1) + (A - 1) * c + be) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0, A * ((A + 1) + "
                "(A - 1) * c - be) / a0]\n"
                "    a = [2 * ((A - 1) - (A + 1) * c) / a0, ((A + 1) - (A - 1) * c - be) / a0]\n"
                "coef = max(abs(x - y) for x, y in zip(got, b + a))\n"
                "w = np.linspace(0, math.pi, n // 2 + 1)\n"
                "z = np.exp(-1j * w)\n"
                "H = (b[0] + b[1] * z + b[2] * z * z) / (1 + a[0] * z + a[1] * z * z)\n"
                "db = lambda h: 20 * np.log10(np.maximum(np.abs(h), 1e-12))\n"
                "band = (w * fs / (2 * math.pi) > 20) & (w * fs / (2 * math.pi) < 20000) & (np.abs(H) > 1e-3)\n"
                "mine = np.fft.rfft(ir)\n"
                "worst = np.max(np.abs(db(mine) - db(H))[band])\n"
                "sox = 0.0\n"
                "if len(data) > n * 4:\n"
                "    sx = 2 * np.frombuffer(data[n*4:], dtype='<f4').astype(np.float64)\n"
                "    sox = np.max(np.abs(db(mine) - db(np.fft.rfft(sx)))[band])\n"
                "print(coef, worst, sox)\n",
                kvtest::FloatBytes(ir) + soxIr,
                {kind, std::to_string(rate), std::to_string(c.freq), std::to_string(c.q), std::to_string(c.gain),
                 coeffs});
            double coef = 1, worst = 1, sox = 1;
            ASSERT_EQ(std::sscanf(verdict.c_str(), "%lf %lf %lf", &coef, &worst, &sox), 3) << verdict;
            EXPECT_LT(coef, 1e-12) << c.name << " " << rate;
            EXPECT_LT(worst, 0.1) << c.name << " " << rate;
            EXPECT_LT(sox, 0.1) << c.name << " " << rate;
        }
    }
}

TEST(AudioEffects, BiquadStateRatesAndBypass) {
    // Gain 1: the three gain types pass the signal unchanged.
    for (int type : {VXAL_EFFECT_PEAKEQ, VXAL_EFFECT_HISHELF, VXAL_EFFECT_LOSHELF}) {
        auto f = Make<BiquadFilterEffect>(type, {0, 1000, 3, 1});
        const BiquadCoefficients::Set k = f->GetCoefficients();
        EXPECT_NEAR(k.b0, 1.0, 1e-12);
        EXPECT_NEAR(k.b1, k.a1, 1e-12);
        EXPECT_NEAR(k.b2, k.a2, 1e-12);
    }
    // A device change keeps a cutoff above the new 0.45 x rate, and the state.
    auto lpf = Make<LPF2Effect>(VXAL_EFFECT_LPF2, {0, 21000, 1.5});
    EXPECT_EQ(lpf->GetFreq(), 21000);
    lpf->DeviceUpdated({44100, 2});
    EXPECT_EQ(lpf->GetFreq(), 21000);
    EXPECT_EQ(lpf->GetFs(), 44100);

    // Bypassed, a filter runs on and leaves the block alone; switched back
    // on, it continues from the state it reached (same output as never
    // bypassed).
    auto a = Make<HPF2Effect>(VXAL_EFFECT_HPF2, {0, 800, 2});
    auto b = Make<HPF2Effect>(VXAL_EFFECT_HPF2, {0, 800, 2});
    std::vector<float> x(256);
    for (int i = 0; i < 256; ++i) x[i] = float(std::sin(i * 0.3));
    std::vector<float> xa(x.begin(), x.begin() + 128), xb = xa;
    a->SetBypassState(1);
    a->Process(xa.data(), 1, 128);
    EXPECT_EQ(xa, std::vector<float>(x.begin(), x.begin() + 128));
    b->Process(xb.data(), 1, 128);
    a->SetBypassState(0);
    std::vector<float> ya(x.begin() + 128, x.end()), yb = ya;
    a->Process(ya.data(), 1, 128);
    b->Process(yb.data(), 1, 128);
    EXPECT_EQ(ya, yb);

    // Without a sample rate: no finite coefficients, the block passes
    // through, no NaN; the first device update brings the filter to life.
    auto none = Make<LPF2Effect>(VXAL_EFFECT_LPF2, {0, 500, 1.5}, {0, 0});
    EXPECT_FALSE(none->GetCoefficients().finite);
    std::vector<float> block = Constant(16, 2, 0.5f);
    none->Process(block.data(), 2, 16);
    for (float v : block) EXPECT_EQ(v, 0.5f);
    none->DeviceUpdated(k48Stereo);
    EXPECT_TRUE(none->GetCoefficients().finite);
    none->Process(block.data(), 2, 16);
    for (float v : block) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NE(block[30], 0.5f);
}

// Records the order its instances run in.
class OrderEffect : public AudioEffect {
public:
    OrderEffect(std::vector<int>* log, int id) : m_log(log), m_id(id) {}
    void DeviceUpdated(const VXAL_DeviceProps&) override {}
    void Process(float* samples, int channels, int frames) override {
        m_log->push_back(m_id);
        for (int i = 0; i < channels * frames; ++i) samples[i] = samples[i] * 2.0f + float(m_id);
    }
    void UpdateParam(int, double) override {}

private:
    std::vector<int>* m_log;
    int m_id;
};

TEST(AudioEffects, EqualiserRunsItsBandsInOrder) {
    const double p[1] = {0};
    EQEffect eq(p);
    std::vector<float> block = Constant(4, 2, 0.5f);
    eq.Process(block.data(), 2, 4);
    for (float v : block) EXPECT_EQ(v, 0.5f);  // no band: unchanged

    std::vector<int> log;
    auto two = std::make_shared<OrderEffect>(&log, 2);
    auto five = std::make_shared<OrderEffect>(&log, 5);
    eq.RegisterBand(5, five);
    eq.RegisterBand(2, two);
    eq.RegisterBand(8, two);   // ignored
    eq.RegisterBand(-1, two);  // ignored
    eq.Process(block.data(), 2, 4);
    EXPECT_EQ(log, (std::vector<int>{2, 5}));
    EXPECT_EQ(block[0], (0.5f * 2 + 2) * 2 + 5);

    // Bypassed: the dry block, though the bands ran.
    eq.SetBypassState(1);
    block = Constant(4, 2, 0.5f);
    eq.Process(block.data(), 2, 4);
    EXPECT_EQ(log.size(), 4u);
    for (float v : block) EXPECT_EQ(v, 0.5f);

    // A freed band is skipped.
    eq.SetBypassState(0);
    five.reset();
    eq.Process(block.data(), 2, 4);
    EXPECT_EQ(log.back(), 2);
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(eq.GetBand(5), nullptr);
}

TEST(AudioEffects, CompressorSettlesAttacksAndReleases) {
    auto comp = Make<CompressorEffect>(VXAL_EFFECT_COMPRESSOR, {0, 1, 0.125, 4, 0.001, 1, 1}, k48Mono);
    // Attack and release coefficients at 48 kHz.
    std::vector<float> block = Constant(1, 1, 0);
    comp->Process(block.data(), 1, 1);
    EXPECT_NEAR(comp->GetDetector().GetAttack().GetCoefficient(), std::exp(-1.0 / 48), 1e-12);
    EXPECT_NEAR(comp->GetDetector().GetRelease().GetCoefficient(), std::exp(-1.0 / 48000), 1e-15);
    // Full scale against 0.125 is 18.06 dB over; ratio 4 settles at
    // 13.55 dB of reduction.
    block = Constant(4800, 1, 1.0f);
    comp->Process(block.data(), 1, 4800);
    EXPECT_NEAR(comp->GetEnvelope(), 18.0618, 0.001);
    EXPECT_NEAR(block.back(), std::pow(10.0, -18.0618 * 0.75 / 20), 1e-3);
    EXPECT_NEAR(block.back(), 0.21, 0.005);
    // The attack took about a millisecond: 63 % of the way after 48 frames.
    auto fresh = Make<CompressorEffect>(VXAL_EFFECT_COMPRESSOR, {0, 1, 0.125, 4, 0.001, 1, 1}, k48Mono);
    std::vector<float> on = Constant(48, 1, 1.0f);
    fresh->Process(on.data(), 1, 48);
    EXPECT_NEAR(fresh->GetEnvelope(), 18.0618 * (1 - std::exp(-1.0)), 0.01);
    // Silence: the overshoot is 0 and the envelope falls with the release.
    block = Constant(48000, 1, 0.0f);
    comp->Process(block.data(), 1, 48000);
    EXPECT_NEAR(comp->GetEnvelope(), 18.0618 * std::exp(-1.0), 0.01);
    // Bypassed, the detector keeps tracking; back on, the reduction applies
    // at once.
    comp->SetBypassState(1);
    block = Constant(4800, 1, 1.0f);
    comp->Process(block.data(), 1, 4800);
    EXPECT_EQ(block.back(), 1.0f);
    comp->SetBypassState(0);
    block = Constant(1, 1, 1.0f);
    comp->Process(block.data(), 1, 1);
    EXPECT_NEAR(block[0], 0.21, 0.005);
    // Ratio 1: only the gains act.
    auto flat = Make<CompressorEffect>(VXAL_EFFECT_COMPRESSOR, {0, 0.5, 0.125, 1, 0.05, 0.25, 1.5}, k48Mono);
    block = Constant(100, 1, 1.0f);
    flat->Process(block.data(), 1, 100);
    EXPECT_FLOAT_EQ(block.back(), 0.75f);
}

TEST(AudioEffects, ReverbLengthsTailAndChannels) {
    auto verb = Make<Reverb1Effect>(VXAL_EFFECT_REVERB1, {0, 0.7, 0.1, 1}, k48Stereo);
    EXPECT_EQ(verb->GetComb(0).GetSize(), 1215);
    EXPECT_EQ(verb->GetAllPass(7).GetSize(), 270);
    EXPECT_EQ(verb->GetComb(8).GetSize(), int(std::round(1139 * 48000.0 / 44100)));
    auto at44 = Make<Reverb1Effect>(VXAL_EFFECT_REVERB1, {0, 0.7, 0.1, 1}, k44Stereo);
    const int even[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int oddAp[4] = {579, 464, 364, 248};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at44->GetComb(i).GetSize(), even[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at44->GetAllPass(4 + i).GetSize(), oddAp[i]);
    EXPECT_FLOAT_EQ(at44->GetComb(3).GetFeedback(), 0.7f + 0.28f * 0.7f);

    // An impulse into the silent reverb at 44.1 kHz: nothing for 1116
    // frames, then the shortest comb's first echo through the all-passes.
    std::vector<float> block(2 * 1200, 0.0f);
    block[0] = block[1] = 1.0f;
    at44->Process(block.data(), 2, 1200);
    for (int f = 0; f < 1116; ++f) ASSERT_EQ(block[2 * f], 0.0f) << f;
    EXPECT_FLOAT_EQ(block[2 * 1116], 0.015f);
    EXPECT_EQ(block[2 * 1116 + 1], 0.0f);  // the right channel's delays are longer
    EXPECT_FLOAT_EQ(block[2 * 1139 + 1], 0.015f);

    // 2 -> 6 channels at the same rate keeps the tails of 0 and 1 and adds
    // 2..5 (even, odd tables); 6 -> 2 releases them; a rate change rebuilds.
    at44->DeviceUpdated({44100, 6});
    EXPECT_EQ(at44->GetNumChannels(), 6);
    EXPECT_EQ(at44->GetComb(16).GetSize(), 1116);
    EXPECT_EQ(at44->GetComb(24).GetSize(), 1139);
    std::vector<float> six(6 * 100, 0.0f);
    at44->Process(six.data(), 6, 100);
    float tail = 0;
    for (int f = 0; f < 100; ++f) tail += std::fabs(six[6 * f]);
    EXPECT_GT(tail, 0.0f) << "channel 0 keeps its tail";
    for (int f = 0; f < 100; ++f) EXPECT_EQ(six[6 * f + 2], 0.0f);
    at44->DeviceUpdated({44100, 2});
    EXPECT_FALSE(at44->GetComb(16).HasBuffer());
    EXPECT_TRUE(at44->GetComb(15).HasBuffer());
    at44->DeviceUpdated({48000, 2});
    EXPECT_EQ(at44->GetComb(0).GetSize(), 1215);
    std::vector<float> quiet(2 * 100, 0.0f);
    at44->Process(quiet.data(), 2, 100);
    for (float v : quiet) EXPECT_EQ(v, 0.0f) << "a rate change restarts from silence";

    // A block of another channel count than the last update: the smaller
    // count, stepping by the block's.
    std::vector<float> mono(50, 0.5f);
    verb->Process(mono.data(), 1, 50);
    std::vector<float> eight(8 * 10, 0.5f);
    verb->Process(eight.data(), 8, 10);
    for (int f = 0; f < 10; ++f) EXPECT_EQ(eight[8 * f + 5], 0.5f);

    // Mix 0 after the ramp: the dry input.
    verb->SetMix(0);
    std::vector<float> dry(2 * 800, 0.25f);
    verb->Process(dry.data(), 2, 800);
    EXPECT_EQ(dry[2 * 799], 0.25f);
}

}  // namespace
