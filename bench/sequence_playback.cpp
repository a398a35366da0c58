// Sequence playback:
//  - one element stepping a sequence of 10,000 keyframes (100 sprite tracks,
//    each with position, rotation, scale and colour sub-tracks of 25
//    keyframes), the head moving every step, against a plain loop doing the
//    same binary searches, lerps, colour unpacking and matrix products over
//    the same point arrays (goal <= 1.5);
//  - UpdateInstancesForRoom over 1,000 paused, unchanged elements, against a
//    loop doing only their id lookups (goal <= 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/matrix.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/sequence/builtin_tracks.h"
#include "runtime/sequence/play/playback.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"

namespace {

using namespace sequences;

// Four sub-tracks of 25 keys on 100 tracks make the 10,000. Keys sit 96 frames apart, so the last
// is at 2304, and from there to the end at 2400 the plain loop returns the last value.
constexpr int kTracks = 100, kKeys = 25, kLength = 2400, kElements = 1000;

// Both scenes call this and only the first call does anything. The global object is allocated and
// registered between the load begin and end calls of the collector.
void MakeGlobal() {
    if (g_pGlobal != nullptr) return;
    Code_Variable_Init(0, 0, 0);
    GC_LoadGameBegin();
    g_pGlobal = VXObjectBase::Alloc(4, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_SetupGlobalObject(g_pGlobal);
    GC_LoadGameEnd();
}

// A fixed formula, so the sequence's keys and the plain arrays get equal values without sharing
// storage. Scale (param 2) is shrunk to at most 1.92: track 1, channel 0, key 3 gives 66 * 0.02 =
// 1.32.
float ValueAt(int track, int param, int channel, int key) {
    return float((track * 7 + param * 13 + channel * 5 + key * 11) % 97) * (param == 2 ? 0.02f : 1.0f);
}

// A real (or colour) sub-track of `kind`, keys every 96 frames, linear.
CSequenceBaseTrack* ParamTrack(int track, int param, int kind) {
    CSequenceBaseTrack* t = NewTrackOfType(param == 3 ? eSTT_Color : eSTT_Real);
    t->m_builtinName = kind;
    // Set through the parameter track base, so one line serves both the real and the colour
    // tracks.
    static_cast<CSequenceParameterTrack*>(t)->m_interpolation = 1;
    for (int k = 0; k < kKeys; ++k) {
        if (param == 3) {
            auto* key = new CColorTrackKey();
            // Multiplying by 0x010101 repeats one byte in three channels, an opaque grey: 66 is
            // 0x42 and gives 0xFF424242. Values stay below 97, so no byte carries into the next.
            key->m_colour = 0xFF000000u | uint32_t(ValueAt(track, param, 0, k)) * 0x010101u;
            CKeyFrameStore<CColorTrackKey>::ChannelMap channels{{0, key}};
            static_cast<CSequenceColorTrack*>(t)->m_pKeyframeStore->AddKeyframeCommon(float(96 * k), 1, false, false,
                                                                                      channels);
        } else {
            CKeyFrameStore<CRealTrackKey>::ChannelMap channels;
            // Rotation has a single channel, while position and scale have two.
            for (int c = 0; c < (param == 1 ? 1 : 2); ++c) {
                auto* key = new CRealTrackKey();
                key->m_value = ValueAt(track, param, c, k);
                channels[c] = key;
            }
            static_cast<CSequenceRealTrack*>(t)->m_pKeyframeStore->AddKeyframeCommon(float(96 * k), 1, false, false,
                                                                                     channels);
        }
    }
    return t;
}

struct SPlayScene {
    CSequence* sequence = nullptr;
    rooms::CLayerSequenceElement element;
    CSequenceInstance* instance = nullptr;
    // The reference's point arrays: per track, per parameter channel, the
    // (frame, value) pairs; and the graphic keys' frames.
    struct SPoints {
        // x holds key frames in rising order and v the value at the same index. Lerp relies on
        // both the order and the equal lengths.
        std::vector<float> x, v;
    };
    std::vector<std::vector<SPoints>> points;  // [track][channel 0..6: px, py, rot, sx, sy, colour r, g (approx)]
    std::vector<std::vector<float>> keyFrames;

    void Start() {
        MakeGlobal();
        sequence = g_SequenceManager.GetNewSequence();
        sequence->m_length = kLength;
        sequence->m_loopMode = eSLM_Loop;
        // A fractional speed makes the head fall between keys on nearly every step, so values have
        // to be interpolated. BM_PlainStep repeats this number and has to change with it.
        sequence->m_playbackSpeed = 1.37f;
        sequence->m_playbackSpeedType = 1;
        // The position in this list is the param number that ParamTrack and ValueAt test, so scale
        // must stay at 2 and colour at 3.
        const int kinds[4] = {eT_Position, eT_Rotation, eT_Scale, eT_BlendMultiply};
        for (int t = 0; t < kTracks; ++t) {
            auto* g = static_cast<CSequenceGraphicTrack*>(NewTrackOfType(eSTT_Graphic));
            auto* key = new CGraphicTrackKey();
            CKeyFrameStore<CGraphicTrackKey>::ChannelMap channels{{0, key}};
            // One key spans the whole length, so the graphic track has a key under the head at
            // every position.
            g->m_pKeyframeStore->AddKeyframeCommon(0, kLength, false, false, channels);
            for (int p = 0; p < 4; ++p) g->AddTrack(ParamTrack(t, p, kinds[p]), true);
            sequence->AddTrack(g, true);
            // Five lists serve position, rotation and scale. The sixth holds the grey level as a
            // fraction of 255, and one list is enough because the colour channels are equal.
            std::vector<SPoints> mine(6);
            for (int k = 0; k < kKeys; ++k) {
                const float f = float(96 * k);
                const float vs[6] = {ValueAt(t, 0, 0, k), ValueAt(t, 0, 1, k), ValueAt(t, 1, 0, k),
                                     ValueAt(t, 2, 0, k), ValueAt(t, 2, 1, k), ValueAt(t, 3, 0, k) / 255.0f};
                for (int c = 0; c < 6; ++c) mine[size_t(c)].x.push_back(f), mine[size_t(c)].v.push_back(vs[c]);
            }
            points.push_back(std::move(mine));
            keyFrames.push_back({0});
        }
        // The element reaches the sequence in two steps: it holds the instance's id, and the
        // instance holds the sequence's index.
        instance = Sequence_GetNewInstance();
        instance->m_sequenceIndex = sequence->m_index;
        element.m_instanceIndex = instance->m_id;
    }
};

SPlayScene& PlayScene() {
    static SPlayScene scene;
    // The sequence pointer marks a finished start, so later runs reuse the scene and carry on from
    // where its head stands.
    if (scene.sequence == nullptr) scene.Start();
    return scene;
}

void BM_ElementStep(benchmark::State& state) {
    SPlayScene& s = PlayScene();
    for (auto _ : state) {
        // Evaluation also moves the head, so successive passes work at different frames.
        EvaluateLayerSequenceElement(&s.element, false);
        benchmark::DoNotOptimize(s.instance->m_pActiveTracks->m_eval.m_matrix.m[12]);
    }
}

// With keys at 0, 96 and 192 and the head at 120, hi is 2, lo is 1 and t is 24 / 96 = 0.25, giving
// three quarters of the second value and a quarter of the third. The list must not be empty.
float Lerp(const SPlayScene::SPoints& p, float head) {
    const size_t n = p.x.size();
    // These two clamps also keep the search in range: past them hi lies between 1 and n - 1, so lo
    // is valid too.
    if (head <= p.x[0]) return p.v[0];
    if (head >= p.x[n - 1]) return p.v[n - 1];
    // upper_bound finds the first key strictly after the head, so the two neighbours differ and
    // the division below never meets zero, even with repeated frames.
    const size_t hi = size_t(std::upper_bound(p.x.begin(), p.x.end(), head) - p.x.begin());
    const size_t lo = hi - 1;
    const float t = (head - p.x[lo]) / (p.x[hi] - p.x[lo]);
    return (1 - t) * p.v[lo] + t * p.v[hi];
}

void BM_PlainStep(benchmark::State& state) {
    SPlayScene& s = PlayScene();
    float head = 0;
    // The output arrays are allocated once, so the loop is timed without allocation.
    std::vector<vxMatrix> out(kTracks);
    std::vector<float> colours(size_t(kTracks) * 4);
    for (auto _ : state) {
        // Wraps like the looping sequence: 2399.5 + 1.37 comes round to about 0.87.
        head = std::fmod(head + 1.37f, float(kLength));
        for (int t = 0; t < kTracks; ++t) {
            const auto& p = s.points[size_t(t)];
            // The graphic key under the head.
            const auto& kf = s.keyFrames[size_t(t)];
            // The result is not used for anything else, so without this the compiler could drop
            // the search.
            benchmark::DoNotOptimize(std::upper_bound(kf.begin(), kf.end(), head));
            const float x = Lerp(p[0], head), y = Lerp(p[1], head), r = Lerp(p[2], head);
            const float sx = Lerp(p[3], head), sy = Lerp(p[4], head);
            // The same list is searched four times on purpose of equal work, once for each channel
            // of a blend colour.
            for (int c = 0; c < 4; ++c) colours[size_t(4 * t + c)] = Lerp(p[5], head);
            vxMatrix m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
            // Calls the runtime's own matrix function on an identity matrix, so the reference pays
            // for a real product per track.
            MultiplyTrackMatrix(m, x, y, sx, sy, r, 0, 0);
            out[size_t(t)] = m;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(colours.data());
    }
}

struct SPausedScene {
    rooms::CRoom room;
    std::vector<int32_t> ids;
    void Start() {
        MakeGlobal();
        CSequence* seq = g_SequenceManager.GetNewSequence();
        seq->m_length = 60;
        rooms::CLayerManager::Init();
        rooms::CLayer* layer = rooms::CLayerManager::AddLayer(&room, 0, "Sequence");
        for (int i = 0; i < kElements; ++i) {
            rooms::CLayerSequenceElement* e = rooms::CLayerManager::GetNewSequenceElement();
            // Set before the element is added, because the instance fetched two lines below is
            // reached through the index the element has by then.
            e->m_sequenceIndex = seq->m_index;
            rooms::CLayerManager::AddNewElement(&room, layer, e, true);
            CSequenceInstance* I = Sequence_GetInstanceFromID(e->m_instanceIndex);
            // Marked initialised and then paused, which gives the update elements with nothing
            // left to set up or advance.
            I->m_initialised = true;
            I->Pause();
            // The benchmarks walk the room's own list. This one is only tested for being empty, to
            // tell whether the scene has started.
            ids.push_back(e->m_id);
        }
    }
};

SPausedScene& PausedScene() {
    static SPausedScene scene;
    if (scene.ids.empty()) scene.Start();
    return scene;
}

void BM_PausedElements(benchmark::State& state) {
    SPausedScene& s = PausedScene();
    for (auto _ : state) UpdateInstancesForRoom(&s.room);
}

void BM_IdLookups(benchmark::State& state) {
    SPausedScene& s = PausedScene();
    for (auto _ : state) {
        // Takes the ids from the room's list and does two look-ups for each, element then sequence
        // instance, with nothing done to either.
        for (int32_t id : s.room.m_seqInstances) {
            rooms::CLayerElementBase* e = rooms::CLayerManager::GetElementFromID(&s.room, id);
            benchmark::DoNotOptimize(e);
            const auto* se = static_cast<rooms::CLayerSequenceElement*>(e);
            benchmark::DoNotOptimize(Sequence_GetInstanceFromID(se->m_instanceIndex));
        }
    }
}

BENCHMARK(BM_ElementStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PausedElements)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdLookups)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Sequence playback, ours / reference:");
    // Each name must equal that of a benchmark registered above, ours first and the reference
    // second.
    reporter.AddPair("One element stepping 10,000 keyframes vs plain searches, lerps and matrices (goal <= 1.5)",
                     "BM_ElementStep", "BM_PlainStep", 1.5);
    reporter.AddPair("UpdateInstancesForRoom over 1,000 paused elements vs their id lookups (goal <= 1.5)",
                     "BM_PausedElements", "BM_IdLookups", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
