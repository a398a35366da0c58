// A sequence element of 20 graphic tracks, each with its own moved and
// scaled node (turned too in the second case), drawn 200 times a frame with
// every GL entry a no-op, against drawing the same 20 sprites at the same
// places with CSprite::Draw (goal <= 1.5): what the track walk, the key
// look-ups, the frame choice and the node matrices cost over the sprites
// themselves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/draw/scene/sequence_draw.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/room/layers.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"
#include "tests/support/test_sprites.h"

using namespace sequences;

namespace {

// The frames lie side by side on a page 64 pixels wide, so 4 frames of 16 pixels fill it exactly.
constexpr int kSize = 256, kTracks = 20, kFrames = 4, kElements = 200;

// Used both for the nodes' matrices and for the direct draws, which is what puts the two sides'
// sprites in the same places.
struct STrackPlace {
    float x, y, scale, angle;
};

struct SScene {
    // Also tells whether the scene has started: below zero means Start has yet to get a texture.
    int page = -1;
    VXTPageEntry entries[kFrames];
    // Every sprite points at this one array, which points into entries, so the scene must stay at
    // a fixed address once started.
    VXTPageEntry* pointers[kFrames];
    std::vector<int> sprites;
    std::vector<STrackPlace> places;
    rooms::CLayer layer;
    rooms::CLayerSequenceElement elements[2];  // plain, turned

    // Returns false when there is no device or no texture, and the callers then skip their
    // benchmark.
    bool Start() {
        if (!StartBenchDevice(kSize)) return false;
        std::vector<uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
        page = GR_Texture_Create_And_Fill(64, 16, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        if (page < 0) return false;
        for (int i = 0; i < kFrames; ++i) {
            // Frame i covers the 16 x 16 square whose left edge is at 16 * i on the page.
            entries[i] = VXTPageEntry{int16_t(16 * i), 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)};
            pointers[i] = &entries[i];
        }
        Sprite_Init();
        for (int t = 0; t < kTracks; ++t) {
            CSprite& s = testsprites::Add();
            s.m_width = s.m_height = 16;
            s.m_numFrames = kFrames;
            s.m_ppTPE = pointers;
            s.m_cullRadius = 12;
            s.m_playbackSpeed = 60;
            s.m_playbackSpeedType = 0;
            // The sprite just added is the last in the table, so its index is the count less one.
            sprites.push_back(Sprite_Number() - 1);
            // Track 3, for example, gets x 111 + 20 = 131, y 159 + 20 = 179, scale 1.15 and angle
            // 51.
            places.push_back({float((t * 37) % 200 + 20), float((t * 53) % 200 + 20), 1 + 0.05f * float(t % 5),
                              float(t * 17 % 360)});
        }
        for (int turned = 0; turned < 2; ++turned) {
            CSequence* sequence = sequences::g_SequenceManager.GetNewSequence();
            sequence->m_length = 120;
            sequence->m_playbackSpeed = 60;
            TrackEvalNode* root = nullptr;
            // Points at the link to fill next, so nodes are appended in track order with no
            // special case for the first.
            TrackEvalNode** next = &root;
            for (int t = 0; t < kTracks; ++t) {
                auto* track = new CSequenceGraphicTrack;
                for (int k = 0; k < 4; ++k) {  // four keys of 30 frames
                    auto* key = new CGraphicTrackKey();
                    key->m_spriteIndex = sprites[size_t(t)];
                    CKeyFrameStore<CGraphicTrackKey>::ChannelMap channels{{0, key}};
                    track->m_pKeyframeStore->AddKeyframeCommon(float(30 * k), 30, false, false, channels);
                }
                sequence->AddTrack(track, true);
                const STrackPlace& p = places[size_t(t)];
                auto* node = new TrackEvalNode;
                vxMatrix& m = node->m_eval.m_matrix;
                vxMatrix::SetZRotation(m, turned ? p.angle : 0);
                // Scales both axes of the rotation in place, elements 0, 1, 4 and 5. The comma
                // keeps both products inside the loop. The position goes in afterwards, so it is
                // not scaled.
                for (int c = 0; c < 2; ++c) m.m[c] *= p.scale, m.m[4 + c] *= p.scale;
                m.m[12] = p.x;
                m.m[13] = p.y;
                *next = node;
                next = &node->m_pNext;
            }
            CSequenceInstance* instance = sequences::Sequence_GetNewInstance();
            instance->m_sequenceIndex = sequence->m_index;
            instance->m_pActiveTracks = root;
            // Frame 47 lies in the second key, which covers 30 to 60. The head is set by hand and
            // the drawing loop never moves it, so each pass draws the same frame.
            instance->m_headPosition = instance->m_lastHeadPosition = 47;
            elements[turned].m_instanceIndex = instance->m_id;
        }
        return true;
    }
};

SScene& Scene() {
    static SScene scene;
    return scene;
}

void BM_SequenceElement(benchmark::State& state) {
    SScene& s = Scene();
    // Whichever benchmark runs first starts the scene, outside its timed loop.
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    // Made after Start, so that the texture is created with the real GL entries and only the
    // drawing meets the no-ops.
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        for (int e = 0; e < kElements; ++e)
            DrawLayerSequenceElement({0, 0, kSize, kSize}, &s.layer, &s.elements[state.range(0)]);
        // Flushing inside the loop charges each pass for the batches it queued.
        Graphics::Flush();
    }
}

// The frames the element shows (head 47: 17 frames into the second key),
// drawn where its nodes put them.
void BM_SpriteDraws(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        for (int e = 0; e < kElements; ++e)
            for (int t = 0; t < kTracks; ++t) {
                const STrackPlace& p = s.places[size_t(t)];
                // 17 % 4 picks frame 1. Sprite and sequence both have speed 60, so a sprite frame
                // lasts one sequence frame.
                Sprite_Data(s.sprites[size_t(t)])
                    ->Draw(float(17 % kFrames), p.x, p.y, p.scale, p.scale, state.range(0) ? p.angle : 0, 0xFFFFFF, 1);
            }
        Graphics::Flush();
    }
}

// Argument 1: the nodes turn the sprites as well.
BENCHMARK(BM_SequenceElement)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// The arguments have to match those of BM_SequenceElement, since the pairs compare runs with the
// same one.
BENCHMARK(BM_SpriteDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Sequence element drawing, ours / reference:");
    // The /0 and /1 endings come from the benchmark arguments, so the names here depend on the
    // registrations above.
    reporter.AddPair("20-track sequence element vs its sprites through CSprite::Draw, no-op GL (goal <= 1.5)",
                     "BM_SequenceElement/0", "BM_SpriteDraws/0", 1.5);
    reporter.AddPair("the same with every node turning its sprite", "BM_SequenceElement/1", "BM_SpriteDraws/1", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
