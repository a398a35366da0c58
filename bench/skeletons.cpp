// 200 skeletons of 30 bones (a chain, one 16 x 16 region a bone) posed at a
// new frame of a looping animation that turns every bone, and drawn into the
// batch with every GL entry a no-op, against writing the same 6000 quads'
// triangles into the batch from bone matrices computed beforehand (goal
// <= 2): what animation sampling, world transforms and the slot loop cost
// over the vertices themselves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/support/gl_device.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

// Builds one skeleton from generated JSON and a one-region atlas, makes 200 instances of it, and
// times posing and drawing them against writing as many quads by hand. Both benchmarks share the
// scene, started by the first to run, and place skeleton i at X(i), Y(i). An iteration covers 200
// * 30 = 6000 quads and ends in one flush on either side.
constexpr int kSkeletons = 200, kBones = 30;

// Must stay 24 bytes, the vertex size passed to AllocVerts: three floats, a colour word and two
// floats.
struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

std::string SkeletonJson() {
    // Bone b0 is the root and is written by hand; the loop starts at 1, so each later bone can
    // name the one before it as parent, 6 units along.
    std::string bones = R"([{"name": "b0"})", slots = "[", skin = "{", keys = "{";
    for (int i = 1; i < kBones; ++i)
        bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) +
                 R"(", "x": 6, "length": 6})";
    for (int i = 0; i < kBones; ++i) {
        const std::string n = std::to_string(i), sep = i ? ", " : "";
        slots += sep + R"({"name": "s)" + n + R"(", "bone": "b)" + n + R"(", "attachment": "q"})";
        skin += sep + R"("s)" + n + R"(": {"q": {"path": "q", "width": 16, "height": 16}})";
        // The angle ends where it starts, so the loop has no jump. Turns add up along the chain:
        // at 0.5 s b0 stands at 20 degrees and b2 at 60.
        keys += sep + R"("b)" + n +
                R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 20}, {"time": 1, "angle": 0}]})";
    }
    return R"({"bones": )" + bones + "]," + R"("slots": )" + slots + "]," + R"("skins": {"default": )" + skin + "}}," +
           R"("animations": {"wave": {"bones": )" + keys + "}}}}";
}

// The region name q must match the path in the skin, and it covers the whole 16 x 16 page.
const char* kAtlas = "\npage.png\nsize: 16,16\nq\n  xy: 0, 0\n  size: 16, 16\n";

struct SScene {
    int page = -1;
    VXTPageEntry entry{};
    // Points into the scene itself, so a moved SScene would still refer to the old entry; Scene()
    // hands out a reference to one static object.
    VXTPageEntry* entries[1] = {&entry};
    std::string block;
    std::unique_ptr<CSkeletonSprite> sprite;
    // Declared after the sprite, so the instances are destroyed before it, and the sprite before
    // the block and entries it was built from.
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    int frame = 0;

    bool Start() {
        if (!StartBenchDevice(256)) return false;
        std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
        page = GR_Texture_Create_And_Fill(16, 16, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
        if (page < 0) return false;
        entry = VXTPageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)};
        std::string json = SkeletonJson(), atlas = kAtlas;
        // The two texts are scrambled separately, each over its own length, because the sprite
        // receives their sizes separately. Scrambling works in place and leaves the lengths as
        // they were.
        SkeletonScramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
        SkeletonScramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
        block = json + atlas + std::string(12, '\0');
        sprite = std::make_unique<CSkeletonSprite>(block.data(), unsigned(json.size()), unsigned(atlas.size()), 1u,
                                                   entries, 1);
        if (!sprite->HasData()) return false;
        // A setting of the whole skeleton runtime, made before any instance exists, so that y
        // grows downwards in every pose.
        spBone_setYDown(1);
        for (int i = 0; i < kSkeletons; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(sprite.get()));
        return true;
    }
};

SScene& Scene() {
    static SScene scene;
    return scene;
}

float X(int i) { return float((i * 37) % 256); }
float Y(int i) { return float((i * 91) % 256); }

void BM_SkeletonPoseAndDraw(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    // Comes after Start, which creates a real texture; from here to the end of the benchmark the
    // GL entries do nothing.
    SBenchNoOpGL noOp;
    for (auto _ : state) {
        ++s.frame;
        for (int i = 0; i < kSkeletons; ++i) {
            CSkeletonInstance& si = *s.instances[size_t(i)];
            // Each skeleton moves on one frame an iteration, so no pose repeats the previous one.
            // The offset i spreads them over the 60 frames: at s.frame = 1, skeleton 0 takes frame
            // 1 and skeleton 59 frame 0.
            si.SetAnimationTransform(float((s.frame + i) % 60), 1, 1, 0, nullptr, nullptr);
            s.sprite->DrawSkeleton(si.m_skeleton, X(i), Y(i), 0xFFFFFF, 1, 0);
        }
        Graphics::Flush();
    }
    // Counts bones, 6000 an iteration, in both benchmarks, so their item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBones);
}

// The quads of one pose, from the bones' matrices taken once.
void BM_BatchedQuads(benchmark::State& state) {
    SScene& s = Scene();
    if (s.page < 0 && !s.Start()) return state.SkipWithError("no surfaceless EGL context");
    SBenchNoOpGL noOp;
    struct M {
        float a, b, c, d, x, y;
    };
    std::vector<M> matrices;
    // One instance's 30 matrices serve all 200 skeletons; which pose they hold does not change the
    // amount of arithmetic.
    const spSkeleton* sk = s.instances[0]->m_skeleton;
    for (const auto& b : sk->bones) matrices.push_back(M{b->a, b->b, b->c, b->d, b->worldX, b->worldY});
    RTexture* texture = GR_Texture_Get(s.page, false, false, false, true);
    // The 16 x 16 region centred on its bone. With an unturned bone at (6, 0) and a skeleton at
    // (37, 91), the corner (-8, -8) lands on (35, 83).
    const float corners[4][2] = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i) {
            const float ox = X(i), oy = Y(i);
            for (const M& m : matrices) {
                float p[4][2];
                for (int k = 0; k < 4; ++k) {
                    p[k][0] = corners[k][0] * m.a + corners[k][1] * m.b + m.x + ox;
                    p[k][1] = corners[k][0] * m.c + corners[k][1] * m.d + m.y + oy;
                }
                auto* v = static_cast<SVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture->texture, 24, 6));
                v[0] = {p[0][0], p[0][1], GR_Depth, 0xFFFFFFFFu, 0, 1};
                v[1] = {p[1][0], p[1][1], GR_Depth, 0xFFFFFFFFu, 1, 1};
                v[2] = {p[2][0], p[2][1], GR_Depth, 0xFFFFFFFFu, 1, 0};
                // Two triangles from four corners: corners 2 and 0 lie on the shared diagonal and
                // are copied rather than computed again.
                v[3] = v[2];
                v[4] = {p[3][0], p[3][1], GR_Depth, 0xFFFFFFFFu, 0, 0};
                v[5] = v[0];
            }
        }
        Graphics::Flush();
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons * kBones);
}

BENCHMARK(BM_SkeletonPoseAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchedQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Skeletons, ours / reference:");
    reporter.AddPair("200 posed 30-bone skeletons drawn vs their quads batched, no-op GL (goal <= 2)",
                     "BM_SkeletonPoseAndDraw", "BM_BatchedQuads", 2.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
