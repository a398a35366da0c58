// Sequences and curves:
//  - CAnimCurveChannel::Evaluate over 10^6 random x on a 65-point Bezier
//    channel (3 points, 16 iterations), against a plain binary search and
//    lerp over the same float pairs (goal <= 1.2);
//  - Sequence_Load of a chunk of 10,000 keyframes (one sprite index each,
//    kvpack-written), against a plain pass reading the same words into plain
//    structs (goal <= 2). Each load starts from empty tables; the objects a
//    load made are freed outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/sequence/sequence_load.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/image_writer.h"

namespace {

using namespace sequences;

// Times two pairs of benchmarks, each pair working on the same data. Evaluate and the lerp loop
// share the random x values and the channel's cached pairs, while the two readers share one image
// built in memory. These inputs are function statics, built by whichever benchmark asks first, so
// a run filtered down to one benchmark still finds them. main pairs the timings by benchmark name.
constexpr int kXs = 1000000, kKeyframes = 10000;

// Called from both BezierChannel and BM_SequenceLoad, since either may run first or alone; the
// null test makes the second call do nothing.
void MakeGlobal() {
    if (g_pGlobal != nullptr) return;
    Code_Variable_Init(0, 0, 0);
    GC_LoadGameBegin();
    g_pGlobal = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_SetupGlobalObject(g_pGlobal);
    GC_LoadGameEnd();
}

const std::vector<float>& Xs() {
    static const std::vector<float> xs = [] {
        // The fixed seed gives both benchmarks the same x values, in the same unsorted order, on
        // each run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(0, 1);
        std::vector<float> v(kXs);
        for (float& x : v) x = d(rng);
        return v;
    }();
    return xs;
}

CAnimCurveChannel* BezierChannel() {
    static CAnimCurveChannel* channel = [] {
        MakeGlobal();
        auto* c = new CAnimCurveChannel();
        // The pointer is kept for the whole process, across the DoFullGC calls of BM_SequenceLoad,
        // so the channel is registered as a global object before it is filled.
        AddGlobalObject(c);
        c->m_type = eACT_Bezier;
        c->m_iterations = 16;
        // Each row is x, value, then the incoming and the outgoing handle. The first point's
        // incoming handle and the last point's outgoing one are zero, as no segment lies beyond
        // them.
        const float points[3][6] = {
            {0, 0, 0, 0, 0.2f, 0.6f}, {0.5f, 1, -0.1f, 0.2f, 0.1f, -0.2f}, {1, 0.3f, -0.2f, 0, 0, 0}};
        for (const auto& p : points) {
            auto* q = new CCurvePoint();
            q->m_x = p[0];
            q->m_value = p[1];
            q->m_inX = p[2];
            q->m_inValue = p[3];
            q->m_outX = p[4];
            q->m_outValue = p[5];
            c->m_points.push_back(q);
        }
        // Done before any timing: the reference searches these cached pairs, so another count
        // would change the amount of work being compared.
        int n = 0;
        c->GetCachedPoints(n);
        if (n != 65) std::abort();
        return c;
    }();
    return channel;
}

void BM_ChannelEvaluate(benchmark::State& state) {
    CAnimCurveChannel* c = BezierChannel();
    const std::vector<float>& xs = Xs();
    for (auto _ : state) {
        float sum = 0;
        for (float x : xs) sum += c->Evaluate(x);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_PlainLerp(benchmark::State& state) {
    CAnimCurveChannel* c = BezierChannel();
    int n = 0;
    const SCurvePair* cached = c->GetCachedPoints(n);
    // Copied into a plain vector before the timing, so the reference loop makes no runtime calls.
    const std::vector<std::pair<float, float>> pairs = [&] {
        std::vector<std::pair<float, float>> v;
        for (int i = 0; i < n; ++i) v.push_back({cached[i].x, cached[i].value});
        return v;
    }();
    const std::vector<float>& xs = Xs();
    for (auto _ : state) {
        float sum = 0;
        for (float x : xs) {
            x = std::min(std::max(x, 0.0f), 1.0f);
            // Keeps pairs[lo].first <= x, with hi either the last index or a pair beyond x. With
            // 65 pairs the gap goes 64, 32, 16, 8, 4, 2, 1, so each x takes six halvings. For x =
            // 1 it ends at lo = 63, hi = 64, so lo + 1 stays a valid index.
            size_t lo = 0, hi = pairs.size() - 1;
            while (hi - lo > 1) {
                const size_t mid = (lo + hi) / 2;
                if (pairs[mid].first > x)
                    hi = mid;
                else
                    lo = mid;
            }
            const auto [x0, y0] = pairs[lo];
            const auto [x1, y1] = pairs[lo + 1];
            // Two pairs at the same x would divide by zero, so the left value is taken instead.
            sum += x0 == x1 ? y0 : y0 + (y1 - y0) * ((x - x0) / (x1 - x0));
        }
        benchmark::DoNotOptimize(sum);
    }
}

// One sequence with one graphic track of kKeyframes keyframes, each one
// channel: the SEQN payload inside its image.
struct SImage {
    std::vector<uint8_t> bytes;
    uint32_t payload = 0, length = 0;
};
const SImage& Image() {
    static const SImage image = [] {
        kvpack::SequenceRecord s;
        s.name = "seq";
        s.length = float(kKeyframes);
        kvpack::TrackRecord t;
        t.type = 1;
        for (int k = 0; k < kKeyframes; ++k) {
            kvpack::KeyframeRecord r;
            r.frame = float(k);
            kvpack::ChannelRecord ch;
            // Two integer words a channel: the channel number 0, then a sprite index running 0 to
            // 6. BM_PlainRead reads them back in this order.
            ch.words = {kvpack::RecordWord{kvpack::RecordWord::kInt, 0, 0, {}},
                        kvpack::RecordWord{kvpack::RecordWord::kInt, k % 7, 0, {}}};
            r.channels.push_back(ch);
            t.keyframes.push_back(r);
        }
        s.tracks.push_back(t);
        kvpack::ImageWriter w;
        w.BeginChunk("GEN8");
        w.Zeros(16);
        w.EndChunk();
        kvpack::WriteSequences(w, {s});
        SImage out;
        out.bytes = w.Finish();
        // Walks the chunks from just past the outer 8-byte header. Each has a 4-byte tag, a 4-byte
        // length and its data, so a chunk with 16 bytes of data moves the position by 24.
        for (uint32_t at = 8; at + 8 <= out.bytes.size();) {
            uint32_t n;
            std::memcpy(&n, &out.bytes[at + 4], 4);
            if (std::memcmp(&out.bytes[at], "SEQN", 4) == 0) {
                out.payload = at + 8;
                out.length = n;
            }
            at += 8 + n;
        }
        return out;
    }();
    return image;
}

void BM_SequenceLoad(benchmark::State& state) {
    MakeGlobal();
    const SImage& im = Image();
    for (auto _ : state) {
        Sequence_Load(im.bytes.data(), uint32_t(im.bytes.size()), im.payload, im.length);
        benchmark::DoNotOptimize(g_SequenceManager.GetSequenceFromID(0));
        state.PauseTiming();
        // The tables are emptied first, so that the collection after it can free the objects they
        // held. Both steps are needed before the next load.
        FINALIZE_Sequence_Main();
        DoFullGC();
        state.ResumeTiming();
    }
}

// The same words into plain structs: the record, the track head, then each
// keyframe's head and channel records.
struct SPlainKey {
    int32_t channel, sprite;
};
struct SPlainKeyframe {
    float frame, length;
    bool stretch, disabled;
    std::vector<SPlainKey> keys;
};
void BM_PlainRead(benchmark::State& state) {
    const SImage& im = Image();
    const uint8_t* b = im.bytes.data();
    // Reads through memcpy, so the offset needs no alignment and no aliasing rule is broken.
    auto word = [b](uint64_t at) {
        uint32_t v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    auto real = [b](uint64_t at) {
        float v;
        std::memcpy(&v, b + at, 4);
        return v;
    };
    for (auto _ : state) {
        std::vector<SPlainKeyframe> out;
        // Offsets stored in the image count from its first byte, not from the payload. The word at
        // payload + 8 leads to the only sequence record, whose first word leads in turn to the
        // name's characters.
        uint64_t at = word(im.payload + 8);
        const std::string name(reinterpret_cast<const char*>(b + word(at)));
        at += 0x2C + 4 * 0;  // the settings and an empty message list
        at += 4;             // the track count
        // The fixed steps add up to 0x2C + 4 + 0x20 = 80 bytes from the record to the keyframe
        // count. They hold only for what Image() writes: a message, a tag or a second track would
        // shift the words after it.
        at += 0x20;          // the track head (no tags, resources or sub-tracks)
        const uint32_t count = word(at);
        at += 4;
        out.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            SPlainKeyframe f{real(at), real(at + 4), word(at + 8) != 0, word(at + 12) != 0, {}};
            const uint32_t channels = word(at + 16);
            at += 20;
            // One channel a keyframe makes 20 + 8 = 28 bytes each, so the 10,000 keyframes cover
            // 280,000 bytes.
            for (uint32_t c = 0; c < channels; ++c, at += 8)
                f.keys.push_back({int32_t(word(at)), int32_t(word(at + 4))});
            out.push_back(std::move(f));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(name.data());
    }
}

BENCHMARK(BM_ChannelEvaluate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Sequences and curves, ours / reference:");
    // The names must match the functions registered above, ours first and the reference second;
    // the last argument repeats the goal in the label.
    reporter.AddPair("Evaluate, 10^6 x on a 65-point Bezier channel vs binary search + lerp (goal <= 1.2)",
                     "BM_ChannelEvaluate", "BM_PlainLerp", 1.2);
    reporter.AddPair("Sequence_Load of 10,000 keyframes vs a plain read into structs (goal <= 2)", "BM_SequenceLoad",
                     "BM_PlainRead", 2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
