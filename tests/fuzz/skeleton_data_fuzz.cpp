// Skeleton files: atlas text and the skeleton JSON read into skeleton data
// (its checks, K1), then every animation posed on a skeleton with mixing,
// bounds and clipping. The input is atlas text, a NUL, then the JSON (no
// NUL: the whole input is the JSON over the fixed atlas below).
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/skeleton/sk_runtime.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Two regions on one 64 by 64 page, written in both forms: a with separate xy and size lines, b
// with a single bounds line and a rotation.
const char* kAtlas = "\np.png\nsize: 64,64\na\n  xy: 0, 0\n  size: 16, 16\nb\n  bounds: 16, 0, 8, 8\n  rotate: 90\n";

void Listen(spAnimationState*, spEventType type, spTrackEntry*, spEvent* e) {
    if (type == SP_ANIMATION_EVENT) KV_FUZZ_CHECK(e != nullptr && e->data != nullptr);
}

// Borrows data, which must outlive everything made here; the caller disposes of it afterwards.
void Pose(spSkeletonData* data) {
    spSkeleton* s = spSkeleton_create(data);
    if (!data->skins.empty()) spSkeleton_setSkin(s, data->skins.back().get());
    spAnimationStateData* sd = spAnimationStateData_create(data);
    // Replacing an animation on a track blends over 0.2 seconds. The steps below add up to 0, 0.1,
    // 0.45 and 1.45 seconds, so a blend is seen at its start, halfway and finished.
    sd->defaultMix = 0.2f;
    spAnimationState* st = spAnimationState_create(sd);
    st->listener = Listen;
    spSkeletonBounds* bounds = spSkeletonBounds_create();
    spSkeletonClipping* clip = spSkeletonClipping_create();
    std::vector<float> world;
    for (size_t a = 0; a < data->animations.size() && a < 8; ++a) {
        // Two tracks take turns: animation 2 replaces 0 on track 0, while 1 stays on track 1.
        // Animations 0, 3 and 6 loop.
        spAnimationState_setAnimation(st, int(a % 2), data->animations[a].get(), a % 3 == 0);
        for (float dt : {0.0f, 0.1f, 0.35f, 1.0f}) {
            spAnimationState_update(st, dt);
            spAnimationState_apply(st, s);
            // Has to follow apply and precede the bounds and vertex calls, which work from the
            // bones' world transforms.
            spSkeleton_updateWorldTransform(s);
            spSkeletonBounds_update(bounds, s, 1);
            spSkeletonBounds_containsPoint(bounds, 1, 1);
            spSkeletonBounds_intersectsSegment(bounds, -5, -5, 5, 5);
            for (spSlot* slot : s->drawOrder) {
                KV_FUZZ_CHECK(slot != nullptr);
                spAttachment* att = slot->attachment;
                if (!att) {
                    // A slot without an attachment can still be the one where a clip ends;
                    // skipping this call would let the clip run on over later slots.
                    spSkeletonClipping_clipEnd(clip, slot);
                    continue;
                }
                if (att->type == SP_ATTACHMENT_CLIPPING) {
                    spSkeletonClipping_clipStart(clip, slot, static_cast<spClippingAttachment*>(att));
                } else if (att->type == SP_ATTACHMENT_MESH) {
                    auto* m = static_cast<spMeshAttachment*>(att);
                    // The length counts floats, not vertices: 4 vertices with stride 2 need 8.
                    world.assign(size_t(m->worldVerticesLength), 0);
                    spVertexAttachment_computeWorldVertices(m, slot, 0, m->worldVerticesLength, world.data(), 0, 2);
                    // Checked before clipping, which reads a uv pair for each vertex that a
                    // triangle names.
                    KV_FUZZ_CHECK(m->uvs.size() >= size_t(m->worldVerticesLength));
                    if (spSkeletonClipping_isClipping(clip) && !m->triangles.empty())
                        spSkeletonClipping_clipTriangles(clip, world.data(), int(world.size()), m->triangles.data(),
                                                         int(m->triangles.size()), m->uvs.data(), 2);
                } else if (att->type == SP_ATTACHMENT_REGION) {
                    float q[8];
                    spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(att), slot->bone, q, 0, 2);
                }
                spSkeletonClipping_clipEnd(clip, slot);
            }
            // Ends a clip whose end slot never came up in the draw order, so that it does not
            // reach the next time step.
            spSkeletonClipping_clipEnd2(clip);
        }
    }
    spSkeletonClipping_dispose(clip);
    spSkeletonBounds_dispose(bounds);
    spAnimationState_dispose(st);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(s);
}

void Run(const uint8_t* bytes, size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t nul = input.find('\0');
    // Only the first NUL splits the input, and later ones stay in the JSON, which is passed with
    // its length. An input that begins with NUL gives an empty atlas text, not the fixed one.
    const std::string atlasText = nul == std::string::npos ? std::string(kAtlas) : input.substr(0, nul);
    const std::string json = nul == std::string::npos ? input : input.substr(nul + 1);
    // A renderer object marks the atlas as made here: its pages read no files.
    spAtlas* atlas = spAtlas_create(atlasText.data(), int(atlasText.size()), "", reinterpret_cast<void*>(1));
    if (!atlas) return;
    for (const spAtlasRegion* r = atlas->regions; r; r = r->next) {
        KV_FUZZ_CHECK(r->page != nullptr);
        KV_FUZZ_CHECK(std::isfinite(r->u) && std::isfinite(r->v2));
    }
    spSkeletonJson* reader = spSkeletonJson_create(atlas);
    spSkeletonData* data = spSkeletonJson_readSkeletonDataLength(reader, json.data(), json.size());
    // Exactly one outcome is allowed: data with an empty error, or no data with an error text.
    KV_FUZZ_CHECK((data == nullptr) == !reader->error.empty());
    if (data) Pose(data);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(reader);
    // The atlas goes last because the reader was created over it and the data's attachments can
    // refer to its regions.
    spAtlas_dispose(atlas);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
