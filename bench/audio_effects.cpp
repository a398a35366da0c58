// The effect types over 1024-frame stereo blocks at 48 kHz, each against a
// plain loop of the same arithmetic written here (same block, same
// parameters, state kept across iterations on both sides), and a main bus
// with eight effects run the way the device thread runs it: CPU time per
// second of audio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/audio/audio_effect.h"
#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/effect_filters.h"
#include "runtime/audio/vxal_core.h"

namespace {

// Times each effect type twice on the same noise block, through AudioEffect::Process and through a
// hand-written struct's Run, and main pairs the two by type number for a ratio. Make builds
// effects from Params, while the Plain structs repeat those values as constants, except the
// biquads, which take their coefficients from a built effect; a change to Params therefore needs a
// matching change below. Processing is in place, so the block is refilled before each pass, while
// histories, delay lines and gains carry over. The bus benchmark drives a whole AudioMixer instead
// and reports a percentage.
constexpr int kFrames = 1024;
constexpr int kChannels = 2;
constexpr VXAL_DeviceProps kProps{48000, kChannels};

std::vector<float> Noise() {
    std::vector<float> block(size_t(kFrames) * kChannels);
    uint32_t seed = 12345;
    for (float& v : block) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed, centred on zero and divided by 2^24, give samples from -0.5
        // to just under 0.5; top bits of 0 give -8388608 / 16777216 = -0.5. A float holds 24 bits
        // exactly, and the fixed seed makes each call return the same block.
        v = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    }
    return block;
}

// The effect's parameters for each type (the script defaults, gains kept
// audible so that nothing collapses to a shortcut).
std::vector<double> Params(int type) {
    switch (type) {
    case VXAL_EFFECT_BITCRUSHER:
        return {0, 1.0, 20, 8, 0.8};
    case VXAL_EFFECT_DELAY:
        return {0, 0.2, 0.5, 0.35};
    case VXAL_EFFECT_GAIN:
        return {0, 0.5};
    case VXAL_EFFECT_HPF2:
        return {0, 1500, 1.5};
    case VXAL_EFFECT_LPF2:
        return {0, 500, 1.5};
    case VXAL_EFFECT_REVERB1:
        return {0, 0.7, 0.1, 0.35};
    case VXAL_EFFECT_TREMOLO:
        return {0, 5, 1.0, 0, 2};
    case VXAL_EFFECT_PEAKEQ:
        return {0, 1500, 1.0, 2.0};
    case VXAL_EFFECT_HISHELF:
        return {0, 5000, 1.0, 2.0};
    case VXAL_EFFECT_LOSHELF:
        return {0, 500, 1.0, 2.0};
    case VXAL_EFFECT_EQ:
        return {0};
    // Among the types benchmarked here this is the compressor. PlainCompressor repeats the values
    // in order: input gain, threshold 0.125, ratio 4, attack 0.05 s, release 0.25 s, output gain.
    default:
        return {0, 1.0, 0.125, 4.0, 0.05, 0.25, 1.0};
    }
}

// Recurses one level at most: an equaliser builds its eight bands through this same function, and
// none of those is an equaliser. The bands are also stored in the caller's vector, so they live at
// least as long as it does. With bands null, an equaliser comes back with no bands registered.
std::shared_ptr<AudioEffect> Make(int type, std::vector<std::shared_ptr<AudioEffect>>* bands = nullptr) {
    const std::vector<double> p = Params(type);
    std::shared_ptr<AudioEffect> effect = AudioEffect::Create(type, p.data(), kProps);
    if (type == VXAL_EFFECT_EQ && bands != nullptr) {
        auto* eq = static_cast<EQEffect*>(effect.get());
        // The kinds and their order must match the list in BM_Plain's equaliser case, or the two
        // sides run different filter chains.
        const int kinds[8] = {VXAL_EFFECT_HPF2,   VXAL_EFFECT_LOSHELF, VXAL_EFFECT_PEAKEQ,  VXAL_EFFECT_PEAKEQ,
                              VXAL_EFFECT_PEAKEQ, VXAL_EFFECT_PEAKEQ,  VXAL_EFFECT_HISHELF, VXAL_EFFECT_LPF2};
        for (int b = 0; b < 8; ++b) {
            bands->push_back(Make(kinds[b]));
            eq->RegisterBand(b, bands->back());
        }
    }
    return effect;
}

void BM_Effect(benchmark::State& state) {
    vxal::InstallMissingDefaults();
    const int type = int(state.range(0));
    std::vector<std::shared_ptr<AudioEffect>> bands;
    std::shared_ptr<AudioEffect> effect = Make(type, &bands);
    const std::vector<float> input = Noise();
    std::vector<float> block(input.size());
    for (auto _ : state) {
        // Process overwrites the block, so without this copy each pass would filter the previous
        // output. The copy is timed, and RunPlain makes the same one, so it weighs equally on both
        // sides.
        std::copy(input.begin(), input.end(), block.begin());
        effect->Process(block.data(), kChannels, kFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}

// ---- The plain loops.

constexpr double kA = 0.9741597840043463, kB = 0.02584021599565367;

struct PlainBiquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    explicit PlainBiquad(int type) {
        // The coefficients are those the effect computed (not what is timed).
        vxal::InstallMissingDefaults();
        // The unchecked cast holds only for types whose effect is a BiquadFilterEffect; BM_Plain
        // sends just the high-pass, low-pass, peak and two shelf types here.
        auto f = std::static_pointer_cast<BiquadFilterEffect>(Make(type));
        const BiquadCoefficients::Set k = f->GetCoefficients();
        b0 = k.b0, b1 = k.b1, b2 = k.b2, a1 = k.a1, a2 = k.a2;
    }
    void Run(float* s) {
        for (int f = 0; f < kFrames; ++f)
            for (int c = 0; c < kChannels; ++c) {
                float& v = s[f * kChannels + c];
                const float x = v;
                double acc = b0 * x + b1 * x1[c];
                acc += b2 * x2[c];
                acc -= a1 * y1[c];
                acc -= a2 * y2[c];
                const float y = float(acc);
                // The older slot must be filled before the newer one is overwritten, otherwise x2
                // and y2 would equal x1 and y1.
                x2[c] = x1[c], x1[c] = x, y2[c] = y1[c], y1[c] = y;
                v = y;
            }
    }
};

// A linear parameter ramp. With remaining at 0, as it stays in these loops, Step returns goal
// every time, so what is timed is the cost of checking a settled parameter on each frame.
struct PlainRamp {
    float goal, current, inc = 0;
    int remaining = 0;
    explicit PlainRamp(float v) : goal(v), current(v) {}
    float Step() {
        if (remaining < 1) {
            current = goal, inc = 0, remaining = 0;
        } else {
            current += inc, --remaining;
        }
        return current;
    }
};

// Returns 0 when the exponent bits are all zero, which covers both zeros and subnormals (below
// about 1.2e-38). Decaying feedback would otherwise drift into subnormals, which many processors
// handle far more slowly.
inline float Flush(float z) {
    uint32_t bits;
    std::memcpy(&bits, &z, 4);
    return (bits & 0x7f800000u) == 0 ? 0.0f : z;
}

// Eight parallel comb filters per channel, summed and then passed through four allpass filters in
// series. Channel 0 owns combs 0 to 7 and aps 0 to 3, channel 1 the rest, and neither channel
// feeds the other.
struct PlainReverb {
    struct Line {
        std::vector<float> buf;
        int index = 0;
        float store = 0;
    };
    Line combs[16], aps[8];
    PlainReverb() {
        const int c[2][8] = {{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
                             {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}};
        const int a[2][4] = {{556, 441, 341, 225}, {579, 464, 364, 248}};
        for (int ch = 0; ch < 2; ++ch) {
            // Line lengths are given for 44100 Hz and scaled to 48 kHz: 1116 becomes 1214.69,
            // rounded to 1215 samples. Each line of the second channel is 23 longer before
            // scaling, which keeps the two tails from being identical.
            for (int i = 0; i < 8; ++i) combs[ch * 8 + i].buf.assign(size_t(std::round(c[ch][i] * 48000.0 / 44100)), 0);
            for (int i = 0; i < 4; ++i) aps[ch * 4 + i].buf.assign(size_t(std::round(a[ch][i] * 48000.0 / 44100)), 0);
        }
    }
    PlainRamp mix{0.35f};
    void Run(float* s) {
        // The feedback comes to 0.896; it has to stay below 1 for the tail to die away. damp and
        // damp2 add up to 1, so the low-pass inside each comb has unity gain at DC.
        const float fb = 0.7f + 0.28f * 0.7f, damp = 0.04f, damp2 = 1 - damp;
        for (int f = 0; f < kFrames; ++f) {
            const float wet = mix.Step(), dry = 1 - wet;
            for (int k = 0; k < 2; ++k) {
                const float x = s[f * 2 + k];
                const float e = x * 0.015f;
                float sum = 0;
                for (int i = 0; i < 8; ++i) {
                    Line& l = combs[k * 8 + i];
                    // The slot is read before it is overwritten, so the delay is the full length
                    // of buf.
                    const float out = Flush(l.buf[size_t(l.index)]);
                    l.store = Flush(l.store * damp + out * damp2);
                    l.buf[size_t(l.index)] = l.store * fb + e;
                    if (++l.index >= int(l.buf.size())) l.index = 0;
                    sum += out;
                }
                for (int i = 0; i < 4; ++i) {
                    Line& l = aps[k * 4 + i];
                    const float b = Flush(l.buf[size_t(l.index)]);
                    l.buf[size_t(l.index)] = sum + b * 0.5f;
                    if (++l.index >= int(l.buf.size())) l.index = 0;
                    // The line above stored the old sum in the buffer; only now may sum become the
                    // input of the next allpass.
                    sum = b - sum;
                }
                s[f * 2 + k] = sum * wet + x * dry;
            }
        }
    }
};

struct PlainDelay {
    // Five seconds at 48 kHz plus one frame, channels interleaved, so that a read of up to 240000
    // frames back stays inside the line.
    std::vector<float> line = std::vector<float>(size_t(240001) * 2, 0.0f);
    int pos[2] = {0, 0};
    PlainRamp time{0.2f}, feedback{0.5f}, mix{0.35f};
    void Run(float* s) {
        const int frames = 240001;
        for (int f = 0; f < kFrames; ++f) {
            const double t = time.Step(), fb = feedback.Step(), m = mix.Step();
            for (int c = 0; c < 2; ++c) {
                // A delay of 0.2 s gives k = 9600, with a tiny fraction left because 0.2f is not
                // exact. With pos at 100, i0 is -9500 and wraps to 230501; i1 is one frame older,
                // and the fraction blends the two. One addition of frames is enough because k is
                // smaller than frames.
                const double d0 = 48000.0 * t;
                const int k = int(d0);
                int i0 = pos[c] - k;
                if (i0 < 0) i0 += frames;
                int i1 = i0 - 1;
                if (i1 < 0) i1 += frames;
                const double a = line[size_t(i0) * 2 + c], b = line[size_t(i1) * 2 + c];
                const double d = float(a + (d0 - k) * (b - a));
                const double x = s[f * 2 + c];
                // pos marks the last frame written, so it advances after the read and before the
                // write. The stored sample includes the feedback, which makes the echoes repeat.
                pos[c] = (pos[c] + 1) % frames;
                line[size_t(pos[c]) * 2 + c] = float(d * fb + x);
                // The dry part is rounded to float before the sum; dropping the inner cast would
                // change the arithmetic being compared.
                s[f * 2 + c] = float(d * m + double(float(x * (1 - m))));
            }
        }
    }
};

struct PlainTremolo {
    std::vector<double> table = std::vector<double>(512);
    double phase[2] = {0, 0}, gain = 1.0;
    PlainTremolo() {
        // One sine cycle moved into 0 to 1 and started at its lowest point: entry 0 is 0, entry
        // 128 is 0.5 and entry 256 is 1.
        for (int i = 0; i < 512; ++i)
            table[size_t(i)] = (std::sin(6.283185307179586 * i / 512 - 1.5707963267948966) + 1) / 2;
    }
    void Run(float* s) {
        const double inc = 5.0 / 48000;
        for (int f = 0; f < kFrames; ++f) {
            // kA and kB add up to 1, so this one-pole smoother moves the gain towards its target,
            // here 1.0, without overshoot. It already starts there, so the work is done but the
            // level holds. The other smoothed gains below work the same way.
            gain = kB * 1.0 + kA * gain;
            for (int c = 0; c < 2; ++c) {
                const double y = 512 * phase[c];
                const int i = int(y);
                const double fr = y - i;
                // A phase of 0.25 gives y = 128. The neighbour of entry 511 is entry 0, so
                // interpolation runs smoothly across the end of the cycle; at 5 Hz a cycle takes
                // 9600 frames.
                const double t0 = table[size_t(i >= 512 ? i - 512 : i)];
                const double t1 = table[size_t(i >= 511 ? i - 511 : i + 1)];
                phase[c] += inc;
                while (phase[c] >= 1) phase[c] -= 1;
                const double l = t0 + fr * (t1 - t0);
                const double x = s[f * 2 + c];
                s[f * 2 + c] = float(double(float(x * (1 - gain))) + l * x * gain);
            }
        }
    }
};

struct PlainCrusher {
    double held[2] = {}, gain = 1.0;
    int counter = 0;
    PlainRamp mix{0.8f};
    void Run(float* s) {
        const double q = 128;
        for (int f = 0; f < kFrames; ++f) {
            const double m = mix.Step();
            gain = kB * 1.0 + kA * gain;
            for (int c = 0; c < 2; ++c) {
                const double x = s[f * 2 + c];
                // A new sample is taken only when counter is 0 and then held for 20 frames. Held
                // values are already quantised, so rounding them again leaves them unchanged.
                double v = counter == 0 ? std::min(1.0, std::max(-1.0, x * gain)) : held[c];
                // Eight bits give 128 steps below zero and 127 above: -0.5 stays -64/128, while
                // 0.5 scales to 63.5, rounds to 64 and becomes 64/127, about 0.504.
                const double st = v > 0 ? q - 1 : q;
                held[c] = std::round(v * st) / st;
                s[f * 2 + c] = float(held[c] * m + double(float(x * (1 - m))));
            }
            counter = (counter + 1) % 20;
        }
    }
};

// Both channels share one envelope, driven by the louder one, so they get equal gain and the
// stereo image does not shift.
struct PlainCompressor {
    double gin = 1, gout = 1, env = 0;
    const double att = std::exp(-1.0 / (48000 * 0.05)), rel = std::exp(-1.0 / (48000 * 0.25));
    void Run(float* s) {
        double t[2];
        for (int f = 0; f < kFrames; ++f) {
            gin = 1.0 * kB + gin * kA;
            double peak = 0;
            for (int k = 0; k < 2; ++k) {
                t[k] = double(s[f * 2 + k]) * gin;
                peak = std::max(peak, std::fabs(t[k]));
            }
            double o = 20 * std::log10(peak) - 20 * std::log10(0.125);
            // Silence makes log10 return minus infinity. The negated test turns that, a NaN and
            // any level under the threshold into 0, so env never takes in a non-finite value from
            // them.
            if (!(o >= 0)) o = 0;
            env = o + (env - o) * (o > env ? att : rel);
            // env is the overshoot in dB. A steady peak of 0.5 lies 12.04 dB above 0.125; at ratio
            // 4 the gain is 3.01 - 12.04 = -9.03 dB, so g is about 0.354.
            const double g = std::pow(10.0, (env / 4.0 - env) / 20);
            gout = 1.0 * kB + gout * kA;
            for (int k = 0; k < 2; ++k) s[f * 2 + k] = float(t[k] * g * gout);
        }
    }
};

// plain is taken by reference so that its state lasts through all passes, as the effect's does in
// BM_Effect.
template <typename Plain>
void RunPlain(benchmark::State& state, Plain& plain) {
    const std::vector<float> input = Noise();
    std::vector<float> block(input.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), block.begin());
        plain.Run(block.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}

void BM_Plain(benchmark::State& state) {
    const int type = int(state.range(0));
    switch (type) {
    case VXAL_EFFECT_BITCRUSHER: {
        PlainCrusher p;
        RunPlain(state, p);
        break;
    }
    case VXAL_EFFECT_DELAY: {
        PlainDelay p;
        RunPlain(state, p);
        break;
    }
    case VXAL_EFFECT_GAIN: {
        struct {
            double g = 0.5;
            void Run(float* s) {
                for (int f = 0; f < kFrames; ++f) {
                    g = g * kA + 0.5 * kB;
                    for (int c = 0; c < 2; ++c) s[f * 2 + c] = float(double(s[f * 2 + c]) * g);
                }
            }
        } p;
        RunPlain(state, p);
        break;
    }
    case VXAL_EFFECT_REVERB1: {
        PlainReverb p;
        RunPlain(state, p);
        break;
    }
    case VXAL_EFFECT_TREMOLO: {
        PlainTremolo p;
        RunPlain(state, p);
        break;
    }
    case VXAL_EFFECT_EQ: {
        struct {
            std::vector<PlainBiquad> bands;
            std::vector<float> dry = std::vector<float>(size_t(kFrames) * 2);
            void Run(float* s) {
                std::copy(s, s + kFrames * 2, dry.begin());
                for (PlainBiquad& b : bands) b.Run(s);
            }
        } p;
        for (int kind : {VXAL_EFFECT_HPF2, VXAL_EFFECT_LOSHELF, VXAL_EFFECT_PEAKEQ, VXAL_EFFECT_PEAKEQ,
                         VXAL_EFFECT_PEAKEQ, VXAL_EFFECT_PEAKEQ, VXAL_EFFECT_HISHELF, VXAL_EFFECT_LPF2})
            p.bands.emplace_back(kind);
        RunPlain(state, p);
        break;
    }
    case VXAL_EFFECT_COMPRESSOR: {
        PlainCompressor p;
        RunPlain(state, p);
        break;
    }
    // The five single biquad types land here; each other type in the registered range has its own
    // case.
    default: {
        PlainBiquad p(type);
        RunPlain(state, p);
        break;
    }
    }
}

// A main bus with eight effects, as the device thread runs it: blocks of
// 1024 frames at 48 kHz stereo; CPU time per second of audio.
void BM_MainBusEightEffects(benchmark::State& state) {
    vxal::InstallMissingDefaults();
    // The global is set before any effect is created and cleared before the mixer is deleted, so
    // it never points at a destroyed mixer.
    AudioMixer* mixer = g_pAudioMixer = new AudioMixer;
    const int types[8] = {VXAL_EFFECT_HPF2,    VXAL_EFFECT_COMPRESSOR, VXAL_EFFECT_PEAKEQ, VXAL_EFFECT_DELAY,
                          VXAL_EFFECT_REVERB1, VXAL_EFFECT_TREMOLO,    VXAL_EFFECT_LPF2,   VXAL_EFFECT_BITCRUSHER};
    for (int slot = 0; slot < 8; ++slot) {
        const std::vector<double> p = Params(types[slot]);
        mixer->GetMainBus()->SetEffect(slot, mixer->GetFxWithHandle(mixer->CreateEffect(types[slot], p.data())));
    }
    mixer->DeviceUpdated(kProps);
    const std::vector<float> input = Noise();
    std::vector<float> out(input.size());
    const int blocks = 47;  // about a second of audio a pass
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            mixer->lock();
            // The buffers are cleared for each block, so the input has to be copied into the main
            // bus after this call and before Process.
            mixer->ResizeAndClearBuffers(2, kChannels, kFrames);
            std::copy(input.begin(), input.end(), mixer->GetMainBus()->GetMixBuffer().GetData());
            std::fill(out.begin(), out.end(), 0.0f);
            mixer->Process(out.data(), kChannels, kFrames);
            mixer->unlock();
            benchmark::DoNotOptimize(out.data());
        }
    }
    const double seconds = double(blocks) * kFrames / 48000.0;
    // kIsRate divides by CPU seconds and kInvert flips the result, leaving CPU time as a
    // percentage of audio time. A pass is 47 * 1024 = 48128 frames, about 1.003 s, so 10 ms of CPU
    // per pass shows as roughly 1.
    state.counters["cpu_share_%"] = benchmark::Counter(double(state.iterations()) * seconds / 100.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g_pAudioMixer = nullptr;
    delete mixer;
}

// DenseRange includes both ends, so this registers the twelve names BM_Effect/0 to BM_Effect/11
// that main looks up.
BENCHMARK(BM_Effect)->DenseRange(0, 11);
BENCHMARK(BM_Plain)->DenseRange(0, 11);
BENCHMARK(BM_MainBusEightEffects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Effect / plain loop of the same arithmetic (time ratio, lower is better):");
    // Indexed by effect type number, so the order must follow the VXAL_EFFECT values; a mismatch
    // would only mislabel rows.
    const char* names[12] = {"bitcrusher", "delay", "gain",       "high-pass", "low-pass",  "reverb",
                             "tremolo",    "peak",  "high shelf", "low shelf", "equaliser", "compressor"};
    for (int t = 0; t < 12; ++t)
        reporter.AddPair(names[t], "BM_Effect/" + std::to_string(t), "BM_Plain/" + std::to_string(t), 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
