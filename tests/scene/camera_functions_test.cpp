// The camera and view built-ins: their count and array errors, the defaults
// of the two constructors, dirty marking, matrices across the script
// boundary, targets as instance references, and the running room's views.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/draw/camera.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

namespace {

// The camera manager is a global shared by the tests of a process. Emptying it first lets a test
// rely on a camera count of 0 at its start.
void InitCameras() {
    g_CM.Clean();
    CCameraManager::SetupKVLFunctions();
}

class CameraBuiltins : public builtintest::Builtins<InitCameras> {
protected:
    void TearDown() override {
        // Run_Room may point at a room owned by a test's local variable, so it is cleared before
        // the rest of the teardown can look at it.
        rooms::Run_Room = nullptr;
        g_CM.Clean();
        builtintest::Builtins<InitCameras>::TearDown();
    }
};

// Returns the new camera's id, which scripts handle as a real.
int NewCamera() { return int(Call("camera_create", {}).Real()); }

TEST_F(CameraBuiltins, CountErrorsNameTheBuiltinAndChangeNothing) {
    EXPECT_EQ(ErrorOf([] { Call("camera_create", {1}); }), "camera_create() - doesn't take any arguments");
    // The count is checked before a camera is made, so a refused constructor leaves none behind.
    EXPECT_EQ(g_CM.CountCameras(), 0);
    EXPECT_EQ(ErrorOf([] {
                  Call("camera_create_view", {0, 0, 640});
              }),
              "camera_create_view() - must have at least 4 arguments");
    EXPECT_EQ(g_CM.CountCameras(), 0);
    const int cam = NewCamera();
    // Each count is one that the built-in refuses. Every argument is the valid camera id, so the
    // count is the only reason for the error.
    const struct {
        const char* name;
        int argc;
    } cases[] = {
        {"camera_destroy", 2},         {"camera_apply", 0},           {"camera_copy_transforms", 1},
        {"camera_set_view_mat", 3},    {"camera_set_view_pos", 2},    {"camera_set_view_angle", 3},
        {"camera_set_view_target", 1}, {"camera_get_view_mat", 2},    {"camera_get_view_x", 0},
        {"camera_get_end_script", 2},  {"camera_get_view_target", 2},
    };
    for (const auto& c : cases) {
        std::vector<V> args(size_t(c.argc), V(cam));
        V result;
        const std::string error = ErrorOf([&] { result = kvtest::CallBuiltin(c.name, args); });
        EXPECT_EQ(error, std::string(c.name) + "() - wrong number of arguments");
    }
    // The table includes camera_destroy with one argument too many, so the camera's survival shows
    // that the count is checked before anything is done.
    EXPECT_NE(g_CM.GetCamera(cam), nullptr);
}

TEST_F(CameraBuiltins, ConstructorsDifferInSpeedsAndAMissingCameraIsSilent) {
    const int view = int(Call("camera_create_view", {0, 0, 640, 360}).Real());
    // camera_create_view starts with speed -1 where camera_create gives 0, so the two constructors
    // cannot be swapped freely. The target is -1, meaning none, and the border is 0.
    EXPECT_EQ(Call("camera_get_view_speed_x", {view}).Real(), -1);
    EXPECT_EQ(Call("camera_get_view_border_y", {view}).Real(), 0);
    EXPECT_EQ(Call("camera_get_view_target", {view}).Real(), -1);
    const int plain = NewCamera();
    EXPECT_EQ(Call("camera_get_view_speed_x", {plain}).Real(), 0);
    // The order is x, y, width, height, angle, target, the two speeds, then the two borders. The
    // values all differ, so a mix-up of two arguments would show.
    const int full = int(Call("camera_create_view", {10, 20, 300, 200, 15, 100004, 3, 4, 5, 6}).Real());
    const CCamera* c = g_CM.GetCamera(full);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetViewAngle(), 15);
    EXPECT_EQ(c->GetTargetInstance(), 100004);
    EXPECT_EQ(c->GetViewSpeedY(), 4);
    EXPECT_EQ(c->GetViewBorderY(), 6);
    EXPECT_FALSE(c->IsViewDirty()) << "built at once";
    // The camera sits at the centre of its view: 10 + 300 / 2 = 160.
    EXPECT_NEAR(c->GetCamPos().x, 160, 1e-3);
    // No camera 999: getters answer -1, setters change nothing.
    EXPECT_EQ(Call("camera_get_view_x", {999}).Real(), -1);
    EXPECT_EQ(Call("camera_get_view_mat", {999}).Real(), -1);
    // There is no result to compare here; the call just has to return without an error.
    Call("camera_set_view_pos", {999, 1, 2});
}

TEST_F(CameraBuiltins, PositionMarksDirtyAndTheMatrixFollows) {
    const int cam = int(Call("camera_create_view", {0, 0, 100, 50}).Real());
    Call("camera_set_view_speed", {cam, 2, 3});
    EXPECT_FALSE(g_CM.GetCamera(cam)->IsViewDirty()) << "speeds do not mark dirty";
    // Moves the view's corner to (40, 30). The matrix uses the centre, 40 + 100 / 2 = 90 and 30 +
    // 50 / 2 = 55, with its sign reversed.
    Call("camera_set_view_pos", {cam, 40, 30});
    EXPECT_TRUE(g_CM.GetCamera(cam)->IsViewDirty());
    const V m = Call("camera_get_view_mat", {cam});
    ASSERT_EQ(m.Kind(), VALUE_ARRAY);
    // Checks the length before elements 12 and 13, the translation, are read.
    ASSERT_EQ(m.v.pRefArray->length, 16);
    EXPECT_FLOAT_EQ(m.v.pRefArray->m_Array[12].val, -90);  // minus the centre (90, 55)
    EXPECT_FLOAT_EQ(m.v.pRefArray->m_Array[13].val, -55);
    // Reading the matrix rebuilt it and cleared the mark, so a getter changes the camera's state
    // here.
    EXPECT_FALSE(g_CM.GetCamera(cam)->IsViewDirty());
}

TEST_F(CameraBuiltins, MatrixArraysAreCheckedAndStayUntilTheNextBuild) {
    const int cam = int(Call("camera_create_view", {0, 0, 100, 50}).Real());
    // A copy, kept to show that the two refused calls below leave the matrix as it was.
    const vxMatrix before = g_CM.GetCamera(cam)->GetViewMat();
    V fifteen = V::Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7});
    EXPECT_EQ(ErrorOf([&] {
                  Call("camera_set_view_mat", {cam, fifteen});
              }),
              "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_EQ(ErrorOf([&] {
                  Call("camera_set_proj_mat", {cam, 3});
              }),
              "camera_set_proj_mat() - array invalid (has it been created properly?)");
    EXPECT_EQ(g_CM.GetCamera(cam)->GetViewMat().m[12], before.m[12]);
    // An identity matrix that moves by (5, 6, 7), with the sixteenth entry that the refused array
    // lacks.
    V shifted = V::Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    Call("camera_set_view_mat", {cam, shifted});
    EXPECT_EQ(Call("camera_get_view_mat", {cam}).v.pRefArray->m_Array[13].val, 6);
    // Setting the view matrix also updates its inverse. The inverse of a pure move is the opposite
    // move, so 5 becomes -5.
    EXPECT_FLOAT_EQ(g_CM.GetCamera(cam)->GetInvViewMat().m[12], -5);
    // The angle was already 0, yet setting it marks the view dirty. The next read rebuilds from
    // position and size and drops the matrix set by hand: -(0 + 100 / 2) = -50.
    Call("camera_set_view_angle", {cam, 0});
    EXPECT_FLOAT_EQ(Call("camera_get_view_mat", {cam}).v.pRefArray->m_Array[12].val, -50) << "rebuilt";
}

TEST_F(CameraBuiltins, TargetsAreInstanceReferencesAndCopiesKeepTheirOwnTarget) {
    const int a = NewCamera(), b = NewCamera();
    Call("camera_set_view_target", {a, 3});
    const V t = Call("camera_get_view_target", {a});
    EXPECT_EQ(t.Kind(), VALUE_REF);
    // The upper half is the instance tag and the lower half the id that was set.
    EXPECT_EQ(uint64_t(t.v.v64) >> 32, 0x4000001u);
    EXPECT_EQ(int32_t(t.v.v64), 3);
    Call("camera_set_view_size", {a, 320, 240});
    Call("camera_copy_transforms", {b, a});
    EXPECT_EQ(Call("camera_get_view_width", {b}).Real(), 320);
    // b never had a target, and the copy took a's size but left this at -1.
    EXPECT_EQ(Call("camera_get_view_target", {b}).Real(), -1);
    EXPECT_EQ(ErrorOf([&] {
                  Call("camera_copy_transforms", {a, a});
              }),
              "camera_copy_transforms() - source and destination cameras are the same");
    // Each missing camera has its own message, so the test calls once with a bad destination and
    // once with a bad source.
    EXPECT_EQ(ErrorOf([&] {
                  Call("camera_copy_transforms", {77, a});
              }),
              "camera_copy_transforms() - camera to copy to doesn't exist");
    EXPECT_EQ(ErrorOf([&] {
                  Call("camera_copy_transforms", {a, 77});
              }),
              "camera_copy_transforms() - camera to copy from doesn't exist");
}

TEST_F(CameraBuiltins, ActiveAndDefaultCameras) {
    const int a = NewCamera(), b = NewCamera();
    EXPECT_EQ(Call("camera_get_active", {}).Real(), -1);
    g_CM.SetActiveCamera(a);
    EXPECT_EQ(Call("camera_get_active", {}).Real(), a);
    // Destroying the active camera must also reset the active id, or it would name a camera that
    // no longer exists. The default camera is held to the same rule below.
    Call("camera_destroy", {a});
    EXPECT_EQ(Call("camera_get_active", {}).Real(), -1);
    Call("camera_set_default", {b});
    EXPECT_EQ(Call("camera_get_default", {}).Real(), b);
    Call("camera_set_default", {500});
    EXPECT_EQ(g_DefaultCameraID, b) << "no camera 500: unchanged";
    Call("camera_destroy", {b});
    EXPECT_EQ(Call("camera_get_default", {}).Real(), -1);
}

TEST_F(CameraBuiltins, ScriptsAreValidatedAndCopied) {
    const int cam = NewCamera();
    EXPECT_EQ(Call("camera_get_update_script", {cam}).Real(), -1);
    Call("camera_set_begin_script", {cam, 7});
    EXPECT_EQ(Call("camera_get_begin_script", {cam}).Real(), 7);
    EXPECT_EQ(ErrorOf([&] {
                  Call("camera_set_end_script", {cam, "text"});
              }),
              "camera_set_end_script :: invalid script reference");
    // The refused script left the earlier value, -1 for no script, in place.
    EXPECT_EQ(Call("camera_get_end_script", {cam}).Real(), -1);
}

TEST_F(CameraBuiltins, ViewsOfTheRunningRoom) {
    // Without a room the getters answer with fixed values: -1 for visibility and port width, but 0
    // for the camera.
    EXPECT_EQ(Call("view_get_visible", {0}).Real(), -1) << "no room";
    EXPECT_EQ(Call("view_get_camera", {0}).Real(), 0);
    EXPECT_EQ(Call("view_get_wport", {0}).Real(), -1);
    Call("view_set_xport", {0, 5});  // nothing without a room
    auto room = std::make_unique<rooms::CRoom>();
    rooms::Run_Room = room.get();
    room->m_views[0]->visible = true;
    room->m_views[0]->portWidth = 320;
    room->m_views[3]->cameraId = 12;
    // An index out of range falls back to view 0, which is why view 0 alone was made visible. The
    // negative index below takes the same path.
    EXPECT_EQ(Call("view_get_visible", {9}).Real(), 1) << "view 9 reads view 0";
    EXPECT_EQ(Call("view_get_visible", {-1}).Real(), 1);
    EXPECT_EQ(Call("view_get_wport", {0}).Real(), 320);
    EXPECT_EQ(Call("view_get_camera", {3}).Real(), 12);
    Call("view_set_hport", {2, 99.6});
    EXPECT_EQ(room->m_views[2]->portHeight, 100) << "rounded";
    // 0.4 counts as false although it is not zero.
    Call("view_set_visible", {2, 0.4});
    EXPECT_FALSE(room->m_views[2]->visible);
    // 4.5 lies midway and goes to the even 4; rounding halves up would give 5.
    Call("view_set_camera", {2, 4.5});
    EXPECT_EQ(room->m_views[2]->cameraId, 4) << "ties to even";
    const V surface = Call("view_get_surface_id", {1});
    EXPECT_EQ(surface.Kind(), VALUE_REF);
    // A view without a surface still answers with a reference, whose index is -1.
    EXPECT_EQ(int32_t(surface.v.v64), -1);
    V ref;
    VXSetRef(&ref.v, 0x8000004, 6);
    Call("view_set_surface_id", {1, ref});
    // The view stores the bare index 6, without the reference's tag.
    EXPECT_EQ(room->m_views[1]->surfaceId, 6);
    // The room is freed when the test's scope ends, so the global must stop pointing at it first.
    rooms::Run_Room = nullptr;
}

}  // namespace
