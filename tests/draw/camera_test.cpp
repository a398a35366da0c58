// Cameras: ids and slots, the room camera list, following a target over
// frames (borders, speeds, clamping), matrices against numpy, the saved form
// and what a damaged one leaves, and the rotated rectangle.
#include "runtime/draw/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/script/call/name_tables.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

namespace {

// The room, target and view cameras that the hooks report. The hooks read this through a global,
// so a test can change the room or move the target between two updates by plain assignment.
struct FakeWorld {
    bool roomRunning = true;
    float roomW = 1000, roomH = 800;
    // With false here the hook still hands out tx and ty but returns false, so a camera has to go
    // by the return value and not by the coordinates.
    bool hasTarget = true;
    float tx = 0, ty = 0;
    // The hook indexes this with the view number unchecked, so a view must stay in 0 to 7. -1
    // means the view has no camera.
    int32_t viewCameras[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
FakeWorld g_world;

// Runs each test on the global manager g_CM with no cameras in it and with hooks that answer from
// g_world. SetUp and TearDown both empty the manager, so ids and counts don't depend on the tests
// that ran before.
class Cameras : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything is replaced, since TearDown puts this copy back for whatever runs
        // after the fixture.
        m_savedHooks = g_CameraHooks;
        g_world = FakeWorld{};
        // Starts from default hooks, so that one a test doesn't set, such as runScript, can't be
        // left over from another test or the program.
        g_CameraHooks = SCameraHooks{};
        g_CameraHooks.runningRoomSize = [](float* w, float* h) {
            *w = g_world.roomW;
            *h = g_world.roomH;
            return g_world.roomRunning;
        };
        g_CameraHooks.roomViewCamera = [](int v) { return g_world.viewCameras[v]; };
        // The instance id is ignored: whatever id a test passes to SetTargetInstance leads to the
        // same target. That is why the tests can use 1, 3 or 100005 freely.
        g_CameraHooks.targetPosition = [](int32_t, float* x, float* y) {
            *x = g_world.tx;
            *y = g_world.ty;
            return g_world.hasTarget;
        };
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables: script errors throw
        // No camera, not even the default one a load makes once the
        // program's services are installed (an earlier test may have).
        g_CM.Clean();
        g_DefaultCameraID = 0;
    }
    void TearDown() override {
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
        g_CM.Clean();
        g_CameraHooks = m_savedHooks;
        // The projection test switches this global to -1. Putting 1 back here keeps that from
        // leaking into a later test, even when the test stops halfway.
        g_RenderTargetActive = 1;
    }
    SCameraHooks m_savedHooks;
};

// Capacity starts at 1 and doubles when a new camera finds no free slot. The third camera (id 2)
// takes it from 2 to 4, the fourth fits, and the fifth takes it to 8, which gives 1, 2, 4, 4, 8.
TEST_F(Cameras, IdsAreSlotsHandedOutInOrderAndReusedFromTheSearchStart) {
    CCameraManager cm;
    EXPECT_EQ(cm.GetCapacity(), 1);
    std::vector<int32_t> ids, capacities;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(cm.CreateCamera()->GetID());
        capacities.push_back(cm.GetCapacity());
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    cm.DestroyCamera(1);
    cm.DestroyCamera(3);
    EXPECT_EQ(cm.GetCamera(3), nullptr);
    // Slots 1 and 3 are free now. The search begins at 2, which is taken, and finds 3. The next
    // search passes 4, also taken, and ends at 5, so slot 1 stays empty though it was free all
    // along.
    cm.SetSearchStart(2);
    EXPECT_EQ(cm.CreateCamera()->GetID(), 3) << "freed slots below the search start stay free";
    EXPECT_EQ(cm.CreateCamera()->GetID(), 5);
    EXPECT_EQ(cm.FindCameraInList(-1), -1);
    cm.DestroyCamera(-1);
    cm.DestroyCamera(99);
    // Five made, two destroyed and two more made leave five. Destroying -1 and 99, which name no
    // camera, must not have changed the count.
    EXPECT_EQ(cm.CountCameras(), 5);
}

TEST_F(Cameras, DestroyingTheActiveOrDefaultCameraLeavesNoneBehind) {
    CCamera* def = g_CM.CreateCamera();
    CCamera* view = g_CM.CreateCamera();
    g_DefaultCameraID = def->GetID();
    g_world.viewCameras[2] = view->GetID();
    g_CM.StartRoom();
    g_CM.SetActiveCamera(view->GetID());
    EXPECT_EQ(g_CM.GetActiveCamera(), view);
    // The active camera has to be dropped along with its slot, or GetActiveCamera would go on
    // handing out a deleted object.
    g_CM.DestroyCamera(view->GetID());
    EXPECT_EQ(g_CM.GetActiveCamera(), nullptr);
    g_CM.DestroyCamera(g_DefaultCameraID);
    EXPECT_EQ(g_CM.GetCamera(g_DefaultCameraID), nullptr) << "the default id points at an empty slot";
    // An id that names no slot is accepted, and the lookup then gives null, so callers have to be
    // ready for having no active camera.
    g_CM.SetActiveCamera(12345);
    EXPECT_EQ(g_CM.GetActiveCamera(), nullptr);
}

TEST_F(Cameras, RoomEndDestroysItsClonesUnlessPersistentAndKeepsScriptCameras) {
    CCamera* a = g_CM.CreateCamera();
    a->SetViewWidth(320);
    // Moves the search past the first slot, so the clones and the later camera are handed out from
    // slot 1 on.
    g_CM.SetSearchStart(1);
    CCamera* gone = g_CM.CloneCamera(a->GetID());
    CCamera* kept = g_CM.CloneCamera(a->GetID());
    kept->m_roomPersistent = true;
    CCamera* script = g_CM.CreateCamera();
    // The ids are read before EndRoom because it deletes one of these cameras. After that call its
    // pointer dangles, and the checks below go through the ids.
    const int32_t goneId = gone->GetID(), keptId = kept->GetID(), scriptId = script->GetID();
    EXPECT_TRUE(gone->m_roomClone);
    EXPECT_EQ(gone->GetViewWidth(), 320);
    EXPECT_EQ(g_CM.CloneCamera(777), nullptr);
    // EndRoom removes a camera that has m_roomClone set and m_roomPersistent clear. The source
    // camera and the one from CreateCamera aren't clones, so they survive without the persistent
    // flag.
    g_CM.EndRoom();
    EXPECT_EQ(g_CM.GetCamera(goneId), nullptr);
    EXPECT_NE(g_CM.GetCamera(keptId), nullptr);
    EXPECT_NE(g_CM.GetCamera(scriptId), nullptr);
    EXPECT_NE(g_CM.GetCamera(a->GetID()), nullptr);
}

// One follow update of a view (x, y, 200 x 100) towards a target.
struct FollowCase {
    const char* what;
    // A speed is the most an axis may move in one update: -1 sets no limit and 0 holds the axis
    // still. A border is the distance the target should keep from the view's edges on that axis.
    float x, y, speedX, speedY, borderX, borderY;
    float tx, ty;
    float roomW, roomH;
    float wantX, wantY;
};

TEST_F(Cameras, FollowingBordersSpeedsAndRoomClamping) {
    // The last case fixes the order of the clamps. A 200 x 100 view in a 150 x 60 room wants x =
    // 50 - 100 = -50 and y = 50 - 50 = 0. The far edge allows at most 150 - 200 = -50 and 60 - 100
    // = -40, and that limit has to win over the one at 0, or both results would be 0.
    const FollowCase cases[] = {
        {"inside the borders: still", 100, 100, -1, -1, 20, 20, 200, 150, 1000, 800, 100, 100},
        {"past the right border", 100, 100, -1, -1, 20, 20, 295, 150, 1000, 800, 115, 100},
        {"past the left and top borders", 100, 100, -1, -1, 20, 20, 110.7f, 105, 1000, 800, 90, 85},
        {"border of half the view centres (floored)", 0, 0, -1, -1, 100, 50, 500.9f, 400.2f, 1000, 800, 400, 350},
        {"speed limits each axis", 100, 100, 7, 3, 100, 50, 500, 400, 1000, 800, 107, 103},
        {"speed 0 freezes", 100, 100, 0, 0, 100, 50, 500, 400, 1000, 800, 100, 100},
        {"clamped at the room's far edge", 0, 0, -1, -1, 100, 50, 990, 790, 1000, 800, 800, 700},
        {"clamped at 0", 300, 300, -1, -1, 100, 50, 10, 10, 1000, 800, 0, 0},
        {"a view larger than the room goes negative", 0, 0, -1, -1, 100, 50, 50, 50, 150, 60, -50, -40},
    };
    for (const FollowCase& c : cases) {
        CCamera* cam = g_CM.CreateCamera();
        cam->SetViewX(c.x);
        cam->SetViewY(c.y);
        cam->SetViewWidth(200);
        cam->SetViewHeight(100);
        cam->SetViewSpeedX(c.speedX);
        cam->SetViewSpeedY(c.speedY);
        cam->SetViewBorderX(c.borderX);
        cam->SetViewBorderY(c.borderY);
        cam->SetTargetInstance(3);
        g_world.tx = c.tx;
        g_world.ty = c.ty;
        g_world.roomW = c.roomW;
        g_world.roomH = c.roomH;
        // One update does the whole move: follow, speed limit, clamp and new matrices. The target
        // and the room must be set before it, as the hooks are asked during the call.
        cam->CameraUpdate();
        // Compared exactly, which works because the target is floored first and the other inputs
        // are whole numbers.
        EXPECT_EQ(cam->GetViewX(), c.wantX) << c.what;
        EXPECT_EQ(cam->GetViewY(), c.wantY) << c.what;
        // The matrices follow the new rectangle: its centre is the camera.
        const vxVector3 pos = cam->GetCamPos();
        // Half of the 200 x 100 view is added to its corner. In the right border case x = 115 puts
        // the camera at 215. An update that moved the rectangle but kept the old matrices would
        // fail here.
        EXPECT_NEAR(pos.x, c.wantX + 100, 1e-2) << c.what;
        EXPECT_NEAR(pos.y, c.wantY + 50, 1e-2) << c.what;
        g_CM.DestroyCamera(cam->GetID());
    }
}

TEST_F(Cameras, FollowOverFramesApproachesAtItsSpeedAndIgnoresAMissingTarget) {
    CCamera* cam = g_CM.CreateCamera();
    cam->SetViewWidth(100);
    cam->SetViewHeight(100);
    // Borders of half the view leave the target a single allowed place, the centre. The view
    // therefore heads for x = 80 - 50 = 30 and y = 90 - 50 = 40.
    cam->SetViewBorderX(50);
    cam->SetViewBorderY(50);
    cam->SetViewSpeedX(10);
    cam->SetViewSpeedY(-1);
    cam->SetTargetInstance(100005);
    g_world.tx = 80;
    g_world.ty = 90;
    std::vector<float> xs;
    for (int frame = 0; frame < 4; ++frame) {
        cam->CameraUpdate();
        xs.push_back(cam->GetViewX());
    }
    // At 10 pixels an update x takes three updates to reach 30 and must not overshoot in the
    // fourth. y has no limit and is at 40 after the first.
    EXPECT_EQ(xs, (std::vector<float>{10, 20, 30, 30}));
    EXPECT_EQ(cam->GetViewY(), 40);
    g_world.hasTarget = false;
    // The target moves as well as going missing. If the camera used the coordinates despite the
    // false result, x would leave 30 and the check would see it.
    g_world.tx = 500;
    cam->CameraUpdate();
    EXPECT_EQ(cam->GetViewX(), 30);
    // A camera from CreateCamera has speed 0: given a target, it stays.
    CCamera* still = g_CM.CreateCamera();
    still->SetViewWidth(100);
    still->SetViewHeight(100);
    still->SetTargetInstance(1);
    g_world.hasTarget = true;
    // The target is at x = 500, far to the right of this 100 wide view, so a follow without a
    // speed limit would have moved it.
    still->CameraUpdate();
    EXPECT_EQ(still->GetViewX(), 0);
}

// Prints a matrix for failure messages. Nine significant digits are enough to tell any two floats
// apart, so a small difference isn't rounded away in the output.
std::string Floats(const vxMatrix& m) {
    std::ostringstream out;
    out.precision(9);
    for (float f : m.m) out << f << ' ';
    return out.str();
}

// A camera viewing 320 x 240 at (100, 50), turned by 30 degrees.
CCamera* NewRotatedView() {
    // g_CM owns the camera, so callers must not delete it. The centre of the view is (100 + 160,
    // 50 + 120) = (260, 170), the point the callers pass on to Build2DView and Build3DView.
    CCamera* cam = g_CM.CreateCamera();
    cam->SetViewX(100);
    cam->SetViewY(50);
    cam->SetViewWidth(320);
    cam->SetViewHeight(240);
    cam->SetViewAngle(30);
    return cam;
}

TEST_F(Cameras, MatricesOfARotatedViewMatchNumpy) {
    CCamera* cam = NewRotatedView();
    // Marks the camera dirty by hand so that RebuildIfDirty has work to do. It must then build the
    // matrices and clear the mark.
    cam->SetViewDirty();
    cam->RebuildIfDirty();
    EXPECT_FALSE(cam->IsViewDirty());
    EXPECT_TRUE(cam->Is2D());
    EXPECT_TRUE(cam->IsOrthoProj());
    // The same matrices in numpy, for row vectors: the translation is in the last row and the
    // product is view times projection. The up vector turns by minus the angle. The eye sits at
    // depth -16000 looking along +z, and depths of 0 to 32000 from it map to 0 to 1, so a point at
    // z = 0 lands at 0.5.
    const std::string out = kvtest::Python(R"(
import numpy as np, sys
cx, cy, w, h, ang = 260.0, 170.0, 320.0, 240.0, 30.0
a = np.float32(ang) * np.float32(-0.017453292)
eye = np.array([cx, cy, -16000.0]); at = np.array([cx, cy, 0.0]); up = np.array([np.sin(a), np.cos(a), 0.0])
z = (at - eye) / np.linalg.norm(at - eye); x = np.cross(up, z); x /= np.linalg.norm(x); y = np.cross(z, x)
V = np.identity(4); V[:3, 0] = x; V[:3, 1] = y; V[:3, 2] = z
V[3, :3] = [-x.dot(eye), -y.dot(eye), -z.dot(eye)]
P = np.zeros((4, 4)); P[0, 0] = 2 / w; P[1, 1] = 2 / h; P[2, 2] = 1 / 32000.0; P[3, 3] = 1
VP = V @ P
print(' '.join(repr(float(v)) for v in VP.flatten()))
print(' '.join(repr(float(v)) for v in np.linalg.inv(VP).flatten()))
)");
    // The script prints the 16 values of the product and then the 16 of its inverse. Both loops
    // below read from this one stream, so they have to run in that order.
    std::istringstream in(out);
    const vxMatrix vp = cam->GetViewProjMat(), inv = cam->GetInvViewProjMat();
    for (int i = 0; i < 16; ++i) {
        // Stays 0 if the script printed too little, so the elements that aren't near 0 then fail
        // instead of comparing with a leftover value.
        double want = 0;
        in >> want;
        EXPECT_NEAR(vp.m[i], want, 1e-5 + 1e-5 * std::fabs(want)) << "view x projection " << i << ": " << Floats(vp);
    }
    for (int i = 0; i < 16; ++i) {
        double want = 0;
        in >> want;
        // The inverse holds much larger numbers than the product, such as the depth range of
        // 32000, where the relative part alone allows 0.32. Hence the wider fixed part too.
        EXPECT_NEAR(inv.m[i], want, 2e-3 + 1e-5 * std::fabs(want)) << "inverse " << i << ": " << Floats(inv);
    }
}

TEST_F(Cameras, ProjectionIsMirroredWhileASurfaceIsTheTarget) {
    CCamera* cam = g_CM.CreateCamera();
    cam->SetViewWidth(64);
    cam->SetViewHeight(32);
    cam->BuildView();
    // -1 selects the projection as it is stored. Element 5 is the y scale, 2 / height, so 2 / 32 =
    // 0.0625 here, and with 1 set below the same call returns -0.0625.
    g_RenderTargetActive = -1;
    EXPECT_FLOAT_EQ(cam->GetProjMatForTarget().m[5], 2.0f / 32);
    g_RenderTargetActive = 1;
    EXPECT_FLOAT_EQ(cam->GetProjMatForTarget().m[5], -2.0f / 32);
    EXPECT_FLOAT_EQ(cam->GetProjMat().m[5], 2.0f / 32) << "the stored projection is never mirrored";
}

TEST_F(Cameras, ThreeDProjectionRebuildsInPerspective) {
    CCamera* cam = g_CM.CreateCamera();
    cam->SetViewWidth(200);
    cam->SetViewHeight(100);
    vxMatrix p{};
    p.at(0, 0) = 1;
    p.at(1, 1) = 1;
    // This element copies view depth into w, and (3, 3) is left at 0, which makes the matrix a
    // perspective one. SetProjMat has to notice that and drop the 2D and orthographic answers.
    p.at(2, 3) = 1;
    cam->SetProjMat(p);
    EXPECT_FALSE(cam->Is2D());
    EXPECT_FALSE(cam->IsOrthoProj());
    // BuildView takes its kind from the projection set above, so it must build a perspective one
    // again and not fall back to the 2D form.
    cam->BuildView();
    const vxMatrix built = cam->GetProjMat();
    EXPECT_FLOAT_EQ(built.at(2, 3), 1);
    EXPECT_FLOAT_EQ(built.at(3, 3), 0);
    EXPECT_FLOAT_EQ(cam->GetCamPos().z, -200) << "the eye stands back one view width";
}

// The saved form of the manager: s32 capacity, then per slot a present
// flag and the record.
IBuffer* NewBuffer() { return new IBuffer(64, eBuffer_Format_Grow, 1); }

TEST_F(Cameras, SavedCamerasComeBackInTheirSlotsAndMethodsAsMinusOne) {
    CCamera* a = g_CM.CreateCamera();
    CCamera* b = g_CM.CreateCamera();
    CCamera* c = g_CM.CreateCamera();
    a->SetViewX(11);
    c->SetViewAngle(45);
    c->SetTargetInstance(100007);
    c->SetBeginScript(RealRValue(5));
    // The dirty mark is part of the saved record, so it is set here to differ from a camera that
    // is up to date.
    c->SetViewDirty();
    // Leaves a hole between two cameras. The saved form has to keep it, or the third camera would
    // come back with id 1 and ids held elsewhere would point at the wrong one.
    g_CM.DestroyCamera(b->GetID());
    std::unique_ptr<IBuffer> buffer(NewBuffer());
    g_CM.Serialize(buffer.get());
    g_CM.Clean();
    g_CM.CreateCamera();  // replaced by the load
    // Writing left the position at the end of the data, so it has to go back before the same
    // buffer can be read.
    buffer->Seek(eBuffer_Start, 0);
    ASSERT_TRUE(g_CM.DeSerialize(buffer.get()));
    EXPECT_EQ(g_CM.CountCameras(), 2);
    ASSERT_NE(g_CM.GetCamera(0), nullptr);
    EXPECT_EQ(g_CM.GetCamera(0)->GetViewX(), 11);
    EXPECT_EQ(g_CM.GetCamera(1), nullptr);
    const CCamera* back = g_CM.GetCamera(2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetViewAngle(), 45);
    EXPECT_EQ(back->GetTargetInstance(), 100007);
    EXPECT_EQ(back->GetBeginScript().val, 5);
    // The end script was never set. It must come back as -1, which stands for no script, and not
    // as 0, which would be a script number.
    EXPECT_EQ(back->GetEndScript().val, -1);
    EXPECT_TRUE(back->IsViewDirty());
}

// Writes a manager section by hand: capacity, then (present, id) pairs whose
// records are the default camera's but for the id.
std::unique_ptr<IBuffer> Section(int32_t capacity, const std::vector<std::pair<int32_t, int32_t>>& slots,
                                 bool truncate = false) {
    // The buffer begins at 64 bytes and grows with the writes. A present slot takes 4 bytes for
    // its flag and 448 for its record: the id, 105 floats and 6 integers of 4 bytes each.
    std::unique_ptr<IBuffer> buffer(NewBuffer());
    BufferPutS32(buffer.get(), capacity);
    for (const auto& [present, id] : slots) {
        BufferPutS32(buffer.get(), present);
        // An empty slot is its flag alone, with no record after it, so the id in such a pair is
        // ignored.
        if (!present) continue;
        CCamera record;
        std::unique_ptr<IBuffer> one(NewBuffer());
        record.Serialize(one.get());
        BufferPutS32(buffer.get(), id);
        // The rest of a default record after its id.
        one->Seek(eBuffer_Start, 4);
        BufferTypedReader in(one.get());
        float f = 0;
        for (int i = 0; i < 105; ++i) {
            in.F32(f);
            BufferPutF32(buffer.get(), f);
        }
        for (int i = 0; i < 6; ++i) BufferPutS32(buffer.get(), i < 4 ? -1 : 0);  // target, scripts, flags
    }
    // Cuts the buffer to the bytes written, so spare room from growing can't pass for data.
    // Truncating takes off 8 more, the last two integers of the final record, and leaves what
    // comes before intact.
    buffer->Resize(int(buffer->m_position) - (truncate ? 8 : 0));
    buffer->Seek(eBuffer_Start, 0);
    return buffer;
}

// A camera read from the saved record of a 320 x 240 2D view, with the 16
// floats of one of its matrices from `first` on (0 projection, 16 view, 32
// product, 48 inverse projection, 64 inverse view, 80 inverse product) all 7.
CCamera* LoadedWithSevens(int first) {
    CCamera* built = g_CM.CreateCamera();
    built->SetViewWidth(320);
    built->SetViewHeight(240);
    // (160, 120) is the centre of a 320 x 240 view at the origin, so the rectangle and the
    // matrices in the record agree before one of them is changed.
    built->Build2DView(160, 120);
    std::unique_ptr<IBuffer> saved(NewBuffer());
    built->Serialize(saved.get());
    saved->Seek(eBuffer_Start, 0);
    std::unique_ptr<IBuffer> edited(NewBuffer());
    BufferTypedReader in(saved.get());
    int32_t id = 0;
    if (!in.S32(id)) return nullptr;
    CCamera* loaded = g_CM.CreateCamera();
    // The record gets the id of the camera that will read it, not of the one that wrote it, so the
    // loaded camera keeps matching its own slot.
    BufferPutS32(edited.get(), loaded->GetID());
    for (int i = 0; i < 105; ++i) {
        float f = 0;
        if (!in.F32(f)) return nullptr;
        // With first = 64 the floats 64 to 79, the inverse view, become 7 and the rest pass
        // through. The six matrices fill floats 0 to 95, so for the offsets listed above the last
        // nine floats are never touched.
        BufferPutF32(edited.get(), i >= first && i < first + 16 ? 7.0f : f);
    }
    for (int i = 0; i < 6; ++i) {
        int32_t v = 0;
        if (!in.S32(v)) return nullptr;
        BufferPutS32(edited.get(), v);
    }
    edited->Seek(eBuffer_Start, 0);
    // Null tells the caller that a read failed, so the result has to be checked before use.
    return loaded->DeSerialize(edited.get()) ? loaded : nullptr;
}

// A clone holds what the setters compute from the source's view and
// projection: copied where the source's derived matrices are its own, and
// computed afresh where a saved record brought in others.
TEST_F(Cameras, ClonesHoldTheMatricesTheSettersComputeFromTheSource) {
    // Compares bits, not values: even 0 and -0 count as different. That is the point here, since a
    // copied matrix must be indistinguishable from one the setters compute.
    auto same = [](const vxMatrix& a, const vxMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; };
    // The reference is a new camera given the source's view and projection through the setters.
    // The clone's six matrices and its 2D flag have to match it.
    auto expectRecomputed = [&](const CCamera* source, const char* what) {
        CCamera* clone = g_CM.CloneCamera(source->GetID());
        // A failed ASSERT leaves just this lambda, and the test goes on with the next source.
        ASSERT_NE(clone, nullptr) << what;
        CCamera* fresh = g_CM.CreateCamera();
        fresh->SetViewMat(source->GetViewMat());
        fresh->SetProjMat(source->GetProjMat());
        EXPECT_TRUE(same(clone->GetViewMat(), fresh->GetViewMat())) << what;
        EXPECT_TRUE(same(clone->GetProjMat(), fresh->GetProjMat())) << what;
        EXPECT_TRUE(same(clone->GetViewProjMat(), fresh->GetViewProjMat())) << what;
        EXPECT_TRUE(same(clone->GetInvViewMat(), fresh->GetInvViewMat())) << what;
        EXPECT_TRUE(same(clone->GetInvProjMat(), fresh->GetInvProjMat())) << what;
        EXPECT_TRUE(same(clone->GetInvViewProjMat(), fresh->GetInvViewProjMat())) << what;
        EXPECT_EQ(clone->Is2D(), fresh->Is2D()) << what;
    };
    CCamera* plain = g_CM.CreateCamera();
    expectRecomputed(plain, "a new camera");
    for (const bool threeD : {false, true}) {
        CCamera* cam = NewRotatedView();
        if (threeD)
            cam->Build3DView(260, 170);
        else
            cam->Build2DView(260, 170);
        expectRecomputed(cam, threeD ? "a 3D view" : "a rotated 2D view");
    }
    // A saved record whose inverse view is not the view's inverse.
    CCamera* loaded = LoadedWithSevens(64);
    ASSERT_NE(loaded, nullptr);
    // Makes sure the load kept the sevens. Had it recomputed the inverse, the case below would be
    // an ordinary camera and would prove nothing.
    ASSERT_EQ(loaded->GetInvViewMat().m[0], 7.0f);
    expectRecomputed(loaded, "a loaded camera with another inverse");
}

// Setting a camera's own view or projection again leaves it holding exactly
// what the setters compute from them, whether its derived matrices were its
// own or came from a saved record (then they are computed afresh).
TEST_F(Cameras, SettingTheMatricesItHoldsAgainLeavesWhatTheSettersCompute) {
    auto same = [](const vxMatrix& a, const vxMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; };
    struct Case {
        const char* what;
        CCamera* camera;
    };
    // Builds the cameras anew on each call, because the setters change them and Clean deletes them
    // after each order of setters.
    auto cases = [] {
        CCamera* rotated = NewRotatedView();
        rotated->Build2DView(260, 170);
        CCamera* threeD = NewRotatedView();
        threeD->Build3DView(260, 170);
        CCamera* copied = g_CM.CreateCamera();  // CopyFrom leaves the 2D flag it had
        // A 3D projection turns the 2D flag off, and CopyFrom then brings in 2D matrices but not
        // the flag. Setting a matrix again has to bring the flag back in line.
        copied->SetProjMat(threeD->GetProjMat());
        copied->CopyFrom(rotated);
        return std::vector<Case>{
            {"a new camera", g_CM.CreateCamera()},
            {"a rotated 2D view", rotated},
            {"a 3D view", threeD},
            {"a copy of a 2D view made over a 3D one", copied},
            {"a loaded camera with another inverse view", LoadedWithSevens(64)},
            {"a loaded camera with another inverse projection", LoadedWithSevens(48)},
            {"a loaded camera with another product", LoadedWithSevens(32)},
            {"a loaded camera with another inverse product", LoadedWithSevens(80)},
        };
    };
    for (const char* setters : {"view", "projection", "view, projection", "projection, view"}) {
        for (const Case& c : cases()) {
            ASSERT_NE(c.camera, nullptr) << c.what;
            CCamera* cam = c.camera;
            const std::string order = setters;
            // Together the three conditions carry out the order named. "view, projection" passes
            // the first two. "projection, view" fails the first, sets the projection in the second
            // and the view in the third.
            if (order.starts_with("view")) cam->SetViewMat(cam->GetViewMat());
            if (order.find("projection") != std::string::npos) cam->SetProjMat(cam->GetProjMat());
            if (order == "projection, view") cam->SetViewMat(cam->GetViewMat());
            CCamera* fresh = g_CM.CreateCamera();
            fresh->SetViewMat(cam->GetViewMat());
            fresh->SetProjMat(cam->GetProjMat());
            const std::string what = std::string(c.what) + " after setting " + setters;
            EXPECT_TRUE(same(cam->GetViewProjMat(), fresh->GetViewProjMat())) << what;
            EXPECT_TRUE(same(cam->GetInvViewProjMat(), fresh->GetInvViewProjMat())) << what;
            // An inverse is compared only if its own matrix was set. After "projection" alone, a
            // loaded inverse view may still hold its sevens, while the product and its inverse
            // must be right in any case.
            if (order.find("view") != std::string::npos) {
                EXPECT_TRUE(same(cam->GetInvViewMat(), fresh->GetInvViewMat())) << what;
            }
            if (order.find("projection") != std::string::npos) {
                EXPECT_TRUE(same(cam->GetInvProjMat(), fresh->GetInvProjMat())) << what;
            }
            EXPECT_EQ(cam->Is2D(), fresh->Is2D()) << what;
        }
        // Deletes the cameras of this round, so no pointer from it may be used afterwards. The
        // next round gets new ones from cases().
        g_CM.Clean();
    }
}

TEST_F(Cameras, ADamagedSectionFailsAndLeavesTheCamerasAsTheyWere) {
    CCamera* mine = g_CM.CreateCamera();
    mine->SetViewX(42);
    // A capacity of 1 << 28 would need 1 GiB for the flags alone. In the duplicate case slots 0
    // and 1 both name id 1. In the last case the first record is whole and the second is cut, so a
    // reader that put cameras in place as it went would already have changed the list.
    const struct {
        const char* what;
        std::unique_ptr<IBuffer> buffer;
    } cases[] = {
        {"capacity beyond the bytes left", Section(1 << 28, {{1, 0}})},
        {"negative capacity", Section(-4, {})},
        {"id beyond the saved capacity", Section(2, {{1, 50}, {0, 0}})},
        {"negative id", Section(2, {{1, -3}, {0, 0}})},
        {"an id given twice", Section(2, {{1, 1}, {1, 1}})},
        {"record cut short", Section(2, {{1, 0}, {1, 1}}, true)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(g_CM.DeSerialize(c.buffer.get())) << c.what;
        // Fatal because the checks below read through mine, which would dangle if the failed load
        // had deleted the cameras.
        ASSERT_EQ(g_CM.CountCameras(), 1) << c.what;
        EXPECT_EQ(g_CM.GetCamera(mine->GetID()), mine) << c.what;
        EXPECT_EQ(mine->GetViewX(), 42) << c.what;
    }
    // The hand-written section itself is sound.
    EXPECT_TRUE(g_CM.DeSerialize(Section(4, {{0, 0}, {1, 3}, {0, 0}, {0, 0}}).get()));
    EXPECT_NE(g_CM.GetCamera(3), nullptr);
    // One camera and not two: a successful load replaces the list, so the camera made at the start
    // is no longer in it.
    EXPECT_EQ(g_CM.CountCameras(), 1);
}

TEST_F(Cameras, ScriptValuesAreCheckedAndCopied) {
    CCamera* cam = g_CM.CreateCamera();
    kvtest::OwnedValue text("not a script");
    EXPECT_EQ(kvtest::ErrorOf([&] { cam->SetUpdateScript(text.v); }),
              "camera_set_update_script :: invalid script reference");
    EXPECT_EQ(cam->GetUpdateScript().val, -1) << "the old script stays";
    RValue ref;
    // The high half tells the kind of resource and the low half its index. 0x1000005 is taken as a
    // script, here number 4, and 0x1000001 with the same index is refused.
    ref.v64 = (int64_t(0x1000005) << 32) | 4;
    ref.flags = 0;
    ref.kind = VALUE_REF;
    cam->SetEndScript(ref);
    EXPECT_EQ(cam->GetEndScript().kind, VALUE_REF);
    ref.v64 = (int64_t(0x1000001) << 32) | 4;
    EXPECT_NE(kvtest::ErrorOf([&] { cam->SetBeginScript(ref); }), "") << "a sprite reference is no script";
    // Without a room there is no dummy instance: a script is due but not run.
    cam->SetBeginScript(RealRValue(3));
    EXPECT_TRUE(cam->ExecuteScript(const_cast<RValue*>(&cam->GetBeginScript())));
    RValue none = RealRValue(-1);
    // The result says whether a script is due, not whether it ran. CameraUpdate depends on that:
    // true replaces the follow, and false for -1 lets it go ahead.
    EXPECT_FALSE(cam->ExecuteScript(&none));
}

// One call of the script hook: the index it was given and what the current object was at that
// moment.
struct ScriptRun {
    int32_t index, marker;
};
std::vector<ScriptRun> g_runs;
// Stands in for the current object. Ids start at 0, so -5 can't be mistaken for one, and both the
// change during a script and the return to the old value can be seen.
int g_marker = -5;

TEST_F(Cameras, UpdateScriptsRunInsteadOfFollowingWithTheDummyInstance) {
    // Just its address matters, to recognise the instance; it is never read as a CInstance. Being
    // static, it can be named in lambdas that capture nothing.
    static int dummy = 0;
    g_CameraHooks.createDummyInstance = [] { return reinterpret_cast<CInstance*>(&dummy); };
    g_CameraHooks.deleteDummyInstance = [](CInstance*) {};
    g_CameraHooks.runScript = [](int32_t index, CInstance* self) {
        EXPECT_EQ(self, reinterpret_cast<CInstance*>(&dummy));
        g_runs.push_back({index, g_marker});
    };
    g_CameraHooks.currentObject = &g_marker;
    // g_runs is a global and outlives the test, so a repeated run in the same process would
    // otherwise begin with old entries.
    g_runs.clear();
    CCamera* cam = g_CM.CreateCamera();
    cam->SetViewWidth(100);
    cam->SetViewHeight(100);
    cam->SetViewSpeedX(-1);
    cam->SetTargetInstance(2);
    g_world.tx = 500;
    cam->SetUpdateScript(RealRValue(4));
    // Called before StartRoom on purpose: the script is due but has no instance to run with.
    cam->CameraUpdate();
    EXPECT_TRUE(g_runs.empty()) << "no room started: no dummy instance, nothing runs";
    EXPECT_EQ(cam->GetViewX(), 0) << "a script that is due replaces the follow";
    g_CM.StartRoom();
    cam->CameraUpdate();
    cam->SetBeginScript(RealRValue(100009));
    cam->Begin();
    cam->End();  // -1: nothing
    // Fatal, since the next lines index the vector. The two entries come from the update and the
    // begin script; the end script adds none.
    ASSERT_EQ(g_runs.size(), 2u);
    // A number below 100000 has that added, so 4 arrives as 100004, while 100009 is an index
    // already and passes unchanged.
    EXPECT_EQ(g_runs[0].index, 100004) << "script numbers become indices";
    EXPECT_EQ(g_runs[1].index, 100009);
    EXPECT_EQ(g_runs[0].marker, cam->GetID()) << "the current object is the camera while it runs";
    EXPECT_EQ(g_marker, -5) << "and is put back";
    g_CM.EndRoom();
    EXPECT_EQ(g_CM.GetCameraInstance(), nullptr);
    // The script has to be removed first. Even with no instance left to run it, a script that is
    // due would still keep the camera from following.
    cam->SetUpdateScript(RealRValue(-1));
    cam->CameraUpdate();
    EXPECT_EQ(cam->GetViewX(), 400) << "without a script it follows again (border 0: target on the right edge)";
}

TEST(RotateRect, AngleWithinEpsilonKeepsTheRectangleAndQuarterTurnsSwapSides) {
    const tagVXRECT r{3, 4, 10, 20};
    const tagVXRECT same = RotateRectAroundOrigin(r, 0, 0, 0);
    EXPECT_EQ(same.left, 3);
    EXPECT_EQ(same.bottom, 20);
    // A quarter turn takes (x, y) to (-y, x), so the corner (10, 20) goes to (-20, 10). The result
    // is the box around the turned corners, from -20 to 0 across and 0 to 10 down, with left still
    // below right.
    const tagVXRECT q = RotateRectAroundOrigin({0, 0, 10, 20}, 90, 0, 0);
    EXPECT_NEAR(q.left, -20, 1e-4);
    EXPECT_NEAR(q.top, 0, 1e-4);
    EXPECT_NEAR(q.right, 0, 1e-4);
    EXPECT_NEAR(q.bottom, 10, 1e-4);
}

}  // namespace
