// The skeleton kit: atlas and skeleton reading with its checks, world
// transforms against hand-computed poses, curves, timelines, mixing, events,
// skins, bounds and clipping.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/skeleton/sk_runtime.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "tests/skeleton/skeleton_fixture.h"

namespace {

using skeltest::Data;

// Poses here are worked out with y pointing up, so a positive rotation turns counter-clockwise as
// on paper. The fixture switches the runtime to that for each case.
class SkeletonKit : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        // The y direction is a global setting, not a property of a skeleton. It has to be chosen
        // before a world transform is computed, because that is where it takes effect.
        spBone_setYDown(0);
    }
    void TearDown() override {
        // Puts y down back even when a case changed the flag itself, so the next case in this
        // process does not inherit y up.
        spBone_setYDown(1);
        RunRoom::TearDown();
    }
};

TEST_F(SkeletonKit, AtlasRegionsAndTextureCoordinates) {
    // Two regions on one 100 x 50 page, written in two styles: "a" gives xy and size on separate
    // lines and turns with "true", "b" gives a single bounds line and turns by a number of
    // degrees.
    const char* atlas =
        "\np.png\nsize: 100,50\nfilter: Linear,Linear\na\n  rotate: true\n  xy: 10, 20\n"
        "  size: 30, 10\n  orig: 32, 12\n  offset: 1, 2\n  index: -1\n"
        "b\n  bounds: 0, 0, 50, 25\n  rotate: 90\n";
    spAtlas* a = spAtlas_create(atlas, int(std::strlen(atlas)), "", nullptr);
    ASSERT_NE(a, nullptr) << spAtlas_lastError();
    ASSERT_NE(a->pages, nullptr);
    EXPECT_EQ(a->pages->name, "p.png");
    EXPECT_EQ(a->pages->next, nullptr);
    const spAtlasRegion* r = spAtlas_findRegion(a, "a");
    ASSERT_NE(r, nullptr);
    // Turned regions take their packed size swapped: 10 wide, 30 high.
    EXPECT_FLOAT_EQ(r->u, 0.1f);
    // v is 20 / 50. With the swap, u2 is (10 + 10) / 100 = 0.2 and v2 is (20 + 30) / 50 = 1.0;
    // unswapped they would be 0.4 and 0.6.
    EXPECT_FLOAT_EQ(r->v, 0.4f);
    EXPECT_FLOAT_EQ(r->u2, 0.2f);
    EXPECT_FLOAT_EQ(r->v2, 1.0f);
    // The original size and the offset stay as written in the text; the swap for turned regions
    // does not touch them.
    EXPECT_EQ(r->originalWidth, 32);
    EXPECT_EQ(r->offsetY, 2);
    EXPECT_EQ(spAtlas_findRegion(a, "b")->degrees, 90);
    spAtlas_dispose(a);

    // One fault each: a page size that is not a number, an xy with one value, and a turn of 45
    // degrees. A refused atlas comes back as null, so there is nothing to dispose.
    for (const char* bad : {"\np.png\nsize: x,1\n", "\np.png\nr\n  xy: 1\n", "\np.png\nr\n  rotate: 45\n"})
        EXPECT_EQ(spAtlas_create(bad, int(std::strlen(bad)), "", nullptr), nullptr) << bad;
}

TEST_F(SkeletonKit, ReaderRefusesBrokenSkeletons) {
    // Each skeleton has a single fault. The weighted mesh, for example, has four uv numbers but
    // nine vertex numbers, so its vertices are read as bone count, bone index, x, y, weight; the
    // first names bone 7 where only bone 0 exists.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "Invalid JSON"},
        {R"({"bones": [{"name": "a"}, {"name": "b", "parent": "zz"}]})", "parent bone not found: zz"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "q"}]})", "slot bone not found: q"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {"m":
           {"type": "mesh", "path": "blue", "uvs": [0,0, 1,0, 1,1], "triangles": [0, 1, 5], "vertices": [0,0, 1,0, 1,1]}}}}})",
         "triangle index out of range"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {"m":
           {"type": "mesh", "path": "blue", "uvs": [0,0, 1,0], "triangles": [], "vertices": [1, 7, 0, 0, 1, 1, 0, 0, 0.5]}}}}})",
         "weighted vertex names a bone that does not exist"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}], "skins": {"default": {"s": {"r": {"path": "nope"}}}}})",
         "Region not found: nope"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0.5}]}}}}})",
         "key times out of order"},
        {R"({"bones": [{"name": "a"}], "animations": {"x": {"events": [{"name": "none"}]}}})", "event not found: none"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "animations": {"x": {"drawOrder": [{"offsets": [{"slot": "s", "offset": 4}]}]}}})",
         "draw order offset out of range"},
    };
    for (const auto& c : cases) {
        Data d(c.json);
        // A failed read gives null data and leaves the reason in the reader. The reader belongs to
        // d, so the message must be checked before d goes out of scope. Matching part of the text
        // lets the reader add detail around it.
        EXPECT_EQ(d.data, nullptr) << c.json;
        EXPECT_NE(d.json->error.find(c.error), std::string::npos) << d.json->error;
    }
}

TEST_F(SkeletonKit, WorldTransformsMatchHandComputedPoses) {
    Data d;
    ASSERT_NE(d.data, nullptr) << d.json->error;
    // The skeleton is built on d's data, so it is disposed before d is destroyed at the end of the
    // case.
    spSkeleton* s = spSkeleton_create(d.data);
    spSkeleton_updateWorldTransform(s);
    const spBone* arm = spSkeleton_findBone(s, "arm");
    const spBone* hand = spSkeleton_findBone(s, "hand");
    // arm turned 90: its x axis is the root's y axis; the hand sits 20 along it.
    EXPECT_NEAR(arm->worldX, 10, 1e-5);
    // The hand's local (20, 0) turned by 90 degrees is (0, 20); adding the arm's origin (10, 0)
    // gives (10, 20).
    EXPECT_NEAR(hand->worldX, 10, 1e-4);
    EXPECT_NEAR(hand->worldY, 20, 1e-4);
    EXPECT_NEAR(spBone_getWorldRotationX(hand), 90, 1e-4);
    EXPECT_NEAR(spBone_getWorldScaleX(hand), 2, 1e-5);
    float lx, ly;
    // The way back: (10, 25) less the arm's origin is (0, 25), and turning that by -90 degrees
    // gives (25, 0).
    spBone_worldToLocal(arm, 10, 25, &lx, &ly);
    EXPECT_NEAR(lx, 25, 1e-4);
    EXPECT_NEAR(ly, 0, 1e-4);
    // y down: the same hand goes up the screen.
    spBone_setYDown(1);
    // Changing the flag moves nothing by itself; worldX and worldY keep their old values until the
    // transforms are computed again.
    spSkeleton_updateWorldTransform(s);
    EXPECT_NEAR(hand->worldY, -20, 1e-4);
    // The skeleton's scale reaches every bone.
    s->scaleX = 2;
    spSkeleton_updateWorldTransform(s);
    // The hand's world x was 10, all of it from the arm's offset on the root, so a skeleton scale
    // of 2 puts it at 20.
    EXPECT_NEAR(hand->worldX, 20, 1e-4);
    spSkeleton_dispose(s);
}

TEST_F(SkeletonKit, TransformModes) {
    // The parent both turns and stretches, so each child shows which part its mode lets through:
    // only the position, the rotation without the scale, or no rotation.
    const char* json = R"({"bones": [{"name": "r", "rotation": 90, "scaleX": 3},
        {"name": "t", "parent": "r", "x": 1, "transform": "onlyTranslation"},
        {"name": "n", "parent": "r", "transform": "noScale"},
        {"name": "o", "parent": "r", "transform": "noRotationOrReflection"}]})";
    Data d(json);
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkeleton* s = spSkeleton_create(d.data);
    spSkeleton_updateWorldTransform(s);
    const spBone* t = spSkeleton_findBone(s, "t");
    // The local (1, 0) is stretched to (3, 0) by the parent's scale and then turned by 90 degrees
    // to (0, 3).
    EXPECT_NEAR(t->worldY, 3, 1e-5);  // placed through the parent, posed on its own
    EXPECT_NEAR(spBone_getWorldRotationX(t), 0, 1e-4);
    EXPECT_NEAR(spBone_getWorldScaleX(t), 1, 1e-5);
    const spBone* n = spSkeleton_findBone(s, "n");
    EXPECT_NEAR(spBone_getWorldRotationX(n), 90, 1e-4);
    EXPECT_NEAR(spBone_getWorldScaleX(n), 1, 1e-5);
    const spBone* o = spSkeleton_findBone(s, "o");
    EXPECT_NEAR(spBone_getWorldRotationX(o), 0, 1e-4);
    spSkeleton_dispose(s);
}

TEST_F(SkeletonKit, CurvesLinearSteppedBezier) {
    EXPECT_FLOAT_EQ(spCurve_percent(spCurve{}, 0.25f), 0.25f);
    // A stepped curve holds the first key's value through the whole interval, so even at 0.9 the
    // progress is 0.
    EXPECT_FLOAT_EQ(spCurve_percent(spCurve{1}, 0.9f), 0.0f);
    // x(s) = s^3, y(s) = 3(1-s)s^2 + s^3: at t = 1/8, s = 1/2 and y = 1/2.
    EXPECT_NEAR(spCurve_percent(spCurve{2, 0, 0, 0, 1}, 0.125f), 0.5f, 1e-5);
    Data d;
    spSkeleton* s = spSkeleton_create(d.data);
    spAnimation_apply(spSkeletonData_findAnimation(d.data, "ease"), s, 0.125f, 1, true);
    // The root's translate key carries the same Bezier curve as above: at time 0.125 the progress
    // is 0.5, and half of 100 is 50.
    EXPECT_NEAR(s->bones[0]->x, 50, 1e-3);
    EXPECT_NEAR(spSkeleton_findSlot(s, "tip")->color.a, 0.875f, 1e-5);  // linear colour keys
    spAnimation_apply(spSkeletonData_findAnimation(d.data, "turn"), s, 0.5f, 1, true);
    // Rotate keys add to the setup pose: 90 from the bone plus half of the 90 reached at time 1.
    // The skeleton can be reused because "ease" does not key the arm.
    EXPECT_NEAR(spSkeleton_findBone(s, "arm")->rotation, 135, 1e-4);
    spSkeleton_dispose(s);
}

// What the listener has received. Both lists grow together, so the same index in each belongs to
// the same event.
struct Fired {
    std::vector<std::string> names;
    std::vector<int> ints;
};
// The listener is a plain function with no argument for the test's own data, so it finds its
// record here. While this is null, events are ignored.
Fired* g_fired = nullptr;
void Listen(spAnimationState*, spEventType type, spTrackEntry*, spEvent* e) {
    if (type == SP_ANIMATION_EVENT && g_fired) {
        // The key in "turn" sets only the float. The string "bang" and the int 3 come from the
        // event's definition, so these fields also show that defaults are filled in.
        g_fired->names.push_back(e->data->name + ":" + e->stringValue);
        g_fired->ints.push_back(e->intValue);
    }
}

TEST_F(SkeletonKit, EventsFireOncePerPassAndAcrossTheLoop) {
    Data d;
    spSkeleton* s = spSkeleton_create(d.data);
    spAnimationStateData* sd = spAnimationStateData_create(d.data);
    spAnimationState* st = spAnimationState_create(sd);
    st->listener = Listen;
    Fired fired;
    g_fired = &fired;
    spAnimationState_setAnimation(st, 0, spSkeletonData_findAnimation(d.data, "turn"), true);
    // "turn" lasts one second with its event at 0.5. Time 1.55 is therefore 0.55 into the second
    // pass, and the closing step of zero checks that standing still does not fire the event again.
    const float steps[] = {0.25f, 0.3f, 0.1f, 0.9f, 0.0f};  // to 0.25, 0.55 (fires), 0.65, 1.55 (fires), same
    int counts[5];
    for (int i = 0; i < 5; ++i) {
        spAnimationState_update(st, steps[i]);
        spAnimationState_apply(st, s);
        counts[i] = int(fired.names.size());
    }
    // The record is a local variable. Clearing the pointer here keeps the listener from touching
    // it during the dispose calls or after the case ends.
    g_fired = nullptr;
    EXPECT_EQ(std::vector<int>(counts, counts + 5), (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(fired.names[0], "hit:bang");
    EXPECT_EQ(fired.ints[0], 3);
    // Taken down in reverse order of creation: the state was made from the state data, and that
    // from d's skeleton data, which goes last.
    spAnimationState_dispose(st);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(s);
}

TEST_F(SkeletonKit, MixingCrossFadesBonesAndEndsTheFade) {
    Data d;
    spSkeleton* s = spSkeleton_create(d.data);
    spAnimationStateData* sd = spAnimationStateData_create(d.data);
    // The mix time is looked up by the pair and its direction, from "turn" to "ease". It must be
    // set before the second animation starts, since the new entry takes its mixDuration then.
    spAnimationStateData_setMixByName(sd, "turn", "ease", 1.0f);
    spAnimationState* st = spAnimationState_create(sd);
    spAnimationState_setAnimation(st, 0, spSkeletonData_findAnimation(d.data, "turn"), false);
    spAnimationState_update(st, 1.0f);  // arm at 90 + 90
    spTrackEntry* e = spAnimationState_setAnimation(st, 0, spSkeletonData_findAnimation(d.data, "ease"), false);
    EXPECT_FLOAT_EQ(e->mixDuration, 1.0f);
    spAnimationState_update(st, 0.5f);
    spAnimationState_apply(st, s);
    // Half way: the arm (only "turn" keys it) is half way back to its setup 90.
    EXPECT_NEAR(spSkeleton_findBone(s, "arm")->rotation, 135, 1e-3);
    // The fade has now run for 0.5 + 0.6 = 1.1 seconds, past its one second. The update alone
    // drops the old entry; the apply after it then leaves the arm at its setup rotation.
    spAnimationState_update(st, 0.6f);
    EXPECT_EQ(e->mixingFrom, nullptr);
    spAnimationState_apply(st, s);
    EXPECT_NEAR(spSkeleton_findBone(s, "arm")->rotation, 90, 1e-3);
    // An empty animation fades the track out and then empties it.
    spAnimationState_setEmptyAnimation(st, 0, 0.5f);
    spAnimationState_update(st, 0.6f);
    // The 0.6 step is longer than the 0.5 fade, so the track has no current entry left, not even
    // the empty one.
    EXPECT_EQ(spAnimationState_getCurrent(st, 0), nullptr);
    spAnimationState_dispose(st);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(s);
}

TEST_F(SkeletonKit, SkinsSwapAttachmentsByName) {
    Data d;
    spSkeleton* s = spSkeleton_create(d.data);
    spSkeleton_setSkin(s, d.data->defaultSkin);
    spSlot* body = spSkeleton_findSlot(s, "body");
    ASSERT_NE(body->attachment, nullptr);
    // The attachment's name is that of the region it shows, while the skin looks it up under the
    // key "body". Both skins use that key, which is what lets one replace the other.
    EXPECT_EQ(body->attachment->name, "blue");
    ASSERT_EQ(spSkeleton_setSkinByName(s, "red"), 1);
    EXPECT_EQ(body->attachment->name, "red");
    // An unknown skin name is reported by a return of 0.
    EXPECT_EQ(spSkeleton_setSkinByName(s, "nope"), 0);
    spSkin* mixed = spSkin_create("mixed");
    spSkin_copySkin(mixed, d.data->defaultSkin);
    // The order of the copies matters: the later skin wins where slot and key are the same. The
    // red body replaces the blue one, so the count stays at 3 (body, tip, hitbox) and does not
    // become 4.
    spSkin_copySkin(mixed, spSkeletonData_findSkin(d.data, "red"));
    EXPECT_EQ(spSkin_getAttachment(mixed, body->data->index, "body")->name, "red");
    EXPECT_EQ(spSkin_getAttachments(mixed).size(), 3u);
    spSkin_dispose(mixed);
    spSkeleton_dispose(s);
}

TEST_F(SkeletonKit, BoundsContainAndIntersect) {
    Data d;
    spSkeleton* s = spSkeleton_create(d.data);
    // The box is tested in world space, so the bones need their world transforms before the bounds
    // are gathered.
    spSkeleton_updateWorldTransform(s);
    spSkeletonBounds* b = spSkeletonBounds_create();
    spSkeletonBounds_update(b, s, 1);
    // Only the hitbox slot counts; the other two slots hold regions, not bounding boxes.
    ASSERT_EQ(b->count, 1);
    EXPECT_FLOAT_EQ(b->minX, -10);
    EXPECT_FLOAT_EQ(b->maxY, 10);
    EXPECT_NE(spSkeletonBounds_containsPoint(b, 3, 4), nullptr);
    EXPECT_EQ(spSkeletonBounds_containsPoint(b, 11, 0), nullptr);
    EXPECT_NE(spSkeletonBounds_intersectsSegment(b, -20, 0, 20, 0), nullptr);
    EXPECT_EQ(spSkeletonBounds_intersectsSegment(b, -2, 0, 2, 0), nullptr);  // wholly inside: no crossing
    spSkeletonBounds_dispose(b);
    spSkeleton_dispose(s);
}

// The area of what a clipping attachment with `vertices` keeps of the
// triangles, with every kept vertex inside the polygon's box.
double ClippedArea(const std::string& vertices, int count, const std::vector<float>& verts,
                   const std::vector<unsigned short>& tris) {
    const std::string json =
        R"({"bones": [{"name": "r"}], "slots": [{"name": "c", "bone": "r", "attachment": "clip"}],
        "skins": {"default": {"c": {"clip": {"type": "clipping", "vertexCount": )" +
        std::to_string(count) + R"(, "vertices": [)" + vertices + "]}}}}}";
    Data d(json.c_str());
    EXPECT_NE(d.data, nullptr) << d.json->error;
    // A fatal assertion cannot be used in a function that returns a value, so a failed read is
    // recorded above and -1 is returned, which matches no expected area.
    if (d.data == nullptr) return -1;
    spSkeleton* s = spSkeleton_create(d.data);
    spSkeleton_updateWorldTransform(s);
    spSkeletonClipping* c = spSkeletonClipping_create();
    spSlot* slot = s->slots[0].get();
    EXPECT_EQ(spSkeletonClipping_clipStart(c, slot, static_cast<spClippingAttachment*>(slot->attachment)), 1);
    // Clipping wants a texture coordinate for each vertex, but their values play no part in the
    // area, so they are all the same.
    const std::vector<float> uvs(verts.size(), 0.5f);
    // The vertex count is given in floats, not in points: a triangle passes 6. The final 2 is the
    // step from one x, y pair to the next.
    spSkeletonClipping_clipTriangles(c, verts.data(), int(verts.size()), tris.data(), int(tris.size()), uvs.data(), 2);
    double area = 0;
    for (size_t i = 0; i + 1 < c->clippedVertices.size(); i += 2) {
        EXPECT_GE(c->clippedVertices[i], -1e-4);
        EXPECT_LE(c->clippedVertices[i], 10 + 1e-4);
        EXPECT_LE(c->clippedVertices[i + 1], 10 + 1e-4);
    }
    for (size_t t = 0; t < c->clippedTriangles.size(); t += 3) {
        // An index names a point, and each point takes two floats, hence the doubling.
        const float* p = &c->clippedVertices[size_t(c->clippedTriangles[t]) * 2];
        const float* q = &c->clippedVertices[size_t(c->clippedTriangles[t + 1]) * 2];
        const float* r = &c->clippedVertices[size_t(c->clippedTriangles[t + 2]) * 2];
        // Half the cross product of two edges is the triangle's area. The absolute value lets
        // either winding add up, and overlapping pieces would be counted twice and push the sum
        // above the expected area.
        area += std::fabs((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])) / 2;
    }
    spSkeletonClipping_clipEnd2(c);
    EXPECT_FALSE(spSkeletonClipping_isClipping(c));
    spSkeletonClipping_dispose(c);
    spSkeleton_dispose(s);
    return area;
}

TEST_F(SkeletonKit, ClippingKeepsTheInsideOfTriangles) {
    // At y = 10 the triangle still spans x from -5 to 15, wider than the square, so what is kept
    // is 10 x 5 = 50.
    const std::vector<float> triangle = {-10, 5, 20, 5, 5, 20};
    // Two triangles larger than the 10 x 10 box, so what is kept must equal the clipping polygon's
    // own area: 10 x 4 + 4 x 6 = 64 for the L, and 100 less the 4 x 7 notch for the U.
    const std::vector<float> cover = {-5, -5, 15, -5, 15, 15, -5, 15};
    const std::vector<unsigned short> quad = {0, 1, 2, 2, 3, 0};
    // The count is the number of points in the vertices text and must be kept in step with it.
    struct Case {
        const char* what;
        std::string vertices;
        int count;
        std::vector<float> verts;
        std::vector<unsigned short> tris;
        double area;
    } cases[] = {
        // The triangle covers the square's whole upper half (y 5 to 10).
        {"square", "0,0, 10,0, 10,10, 0,10", 4, triangle, {0, 1, 2}, 50},
        // A concave L (with a corner on a straight edge), drawn either way round.
        {"L", "0,0, 5,0, 10,0, 10,4, 4,4, 4,10, 0,10", 7, cover, quad, 64},
        {"L clockwise", "0,10, 4,10, 4,4, 10,4, 10,0, 0,0", 6, cover, quad, 64},
        // A U whose notch a triangle's tip reaches into.
        {"U", "0,0, 10,0, 10,10, 7,10, 7,3, 3,3, 3,10, 0,10", 8, cover, quad, 100 - 28},
    };
    for (const Case& c : cases) EXPECT_NEAR(ClippedArea(c.vertices, c.count, c.verts, c.tris), c.area, 0.05) << c.what;
}

}  // namespace
