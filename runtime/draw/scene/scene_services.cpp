// The cameras' view of rooms, instances and scripts.
#include "runtime/draw/scene/scene_services.h"

#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/tilemap_draw.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/device.h"
#include "runtime/room/tile_draw_hooks.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_ops.h"

namespace {

// An instance counts as active only when all three bits are clear: 0x100000 + 0x2 + 0x1.
constexpr uint32_t kInactive = 0x100003;  // destroyed, deactivated, bit 20

// Without a running room the outputs are left unwritten, so callers must test the result first.
bool RunningRoomSize(float* width, float* height) {
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return false;
    *width = float(room->m_width);
    *height = float(room->m_height);
    return true;
}

int32_t RoomViewCamera(int view) {
    rooms::CRoom* room = rooms::Run_Room;
    // The range is checked before m_views is indexed; -1 stands for no camera.
    if (!room || view < 0 || view >= int(rooms::kRoomViewCount)) return -1;
    return room->m_views[view]->cameraId;
}

// Values below 100000 are object indices, the rest instance ids: 5 gives the first active instance
// in object 5's list, 100042 that one instance or null.
CInstance* FindTarget(int32_t target) {
    if (target < 100000) {
        gamedata::CObjectKV* object = gamedata::Object_Data(target);
        if (!object) return nullptr;
        // List entries may be null, and inactive instances are passed over in favour of a later
        // one.
        for (CInstance* inst : object->m_Instances)
            if (inst && (inst->m_Instflags & kInactive) == 0) return inst;
        // An object without an active instance gives null; its index is never tried as an instance
        // id.
        return nullptr;
    }
    CInstance* inst = CInstance::Find(target);
    return inst && (inst->m_Instflags & kInactive) == 0 ? inst : nullptr;
}

bool TargetPosition(int32_t target, float* x, float* y) {
    CInstance* inst = FindTarget(target);
    if (!inst) return false;
    // A stale bounding box is brought up to date first, though the position returned comes from
    // i_x and i_y.
    if (inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) inst->Compute_BoundingBox(true);
    *x = inst->i_x;
    *y = inst->i_y;
    return true;
}

// The caller owns the dummy and hands it back to DeleteDummy.
CInstance* CreateDummy() {
    CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
    // Registered as a global object so that the collector keeps it while only the camera code
    // refers to it.
    if (g_fGarbageCollection) AddGlobalObject(inst);
    return inst;
}

void DeleteDummy(CInstance* inst) {
    // Under garbage collection a delete here would free the instance behind the collector's back.
    // The setting must be the same as when CreateDummy ran, or the wrong branch is taken.
    if (g_fGarbageCollection)
        RemoveGlobalObject(inst);  // the collector frees it
    else
        delete inst;
}

// The instance serves as both self and other, and the script gets no arguments.
void RunScript(int32_t index, CInstance* self) {
    RValue result;
    // Made a valid empty value first, so that the free below is sound even if the script returns
    // nothing.
    SetUndefined(&result);
    gamedata::Script_Perform(index, self, self, 0, &result, nullptr);
    // The returned value is unused, but may hold memory or a reference that must be released.
    FREE_RValue(&result);
}

void CallMethod(RValue* method, CInstance* self) {
    RValue result;
    SetUndefined(&result);
    // The cast leaves the address as it is, so the VXObjectBase part must lie at the start of
    // CInstance.
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    CALL_RValue(obj, obj, &result, method, 0, nullptr);
    FREE_RValue(&result);
}

// The surface stack's cameras are the camera table's.
int ActiveCameraId() {
    const CCamera* camera = g_CM.GetActiveCamera();
    return camera != nullptr ? camera->GetID() : -1;
}

bool ReadCamera(int id, SSurfaceCameraView* out) {
    const CCamera* camera = g_CM.GetCamera(id);
    // An id whose camera is gone gives false and leaves `out` untouched.
    if (camera == nullptr) return false;
    *out = {camera->GetViewX(),     camera->GetViewY(),     camera->GetViewWidth(), camera->GetViewHeight(),
            camera->GetViewAngle(), camera->GetViewMat(), camera->GetProjMat()};
    return true;
}

bool RestoreCamera(int id, const vxMatrix& view, const vxMatrix& projection) {
    CCamera* camera = g_CM.GetCamera(id);
    // Tested before anything changes: when the saved camera no longer exists, the active camera
    // stays as it is.
    if (camera == nullptr) return false;
    g_CM.SetActiveCamera(camera);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    // Must follow both setters, since it applies the matrices the camera holds at that moment.
    camera->ApplyMatrices();
    return true;
}

void UpdateActiveCamera(float x, float y, float w, float h, float angle) {
    // With no active camera the area goes straight to the device's view.
    if (CCamera* camera = g_CM.GetActiveCamera())
        UpdateCamera(x, y, w, h, angle, camera);
    else
        GR_D3D_Set_View_Area(x, y, w, h, angle);
}

}  // namespace

// Fills the hook tables through which lower layers reach this one; it must run before they use
// those hooks.
void InstallSceneServices() {
    g_CameraHooks.runningRoomSize = RunningRoomSize;
    g_CameraHooks.roomViewCamera = RoomViewCamera;
    g_CameraHooks.targetPosition = TargetPosition;
    g_CameraHooks.createDummyInstance = CreateDummy;
    g_CameraHooks.deleteDummyInstance = DeleteDummy;
    g_CameraHooks.runScript = RunScript;
    g_CameraHooks.callMethod = CallMethod;
    // The address is installed, not the value, so the cameras follow later changes of the current
    // object.
    g_CameraHooks.currentObject = &gamedata::Current_Object;
    g_GuiSpace.fullScreenOffset = Window_FullScreenOffset;
    // gfx, core <- scene: the GUI pass's transform.
    g_pSetGuiView = Frame_SetGuiView;
    g_GuiSpace.calcGuiScale = Frame_CalcGuiScale;
    // gfx <- draw, scene: the surface stack saves and restores the cameras.
    g_SurfaceCameraHooks.activeCamera = ActiveCameraId;
    g_SurfaceCameraHooks.read = ReadCamera;
    g_SurfaceCameraHooks.restore = RestoreCamera;
    // SetActiveCamera takes an id or a camera pointer; the lambda picks the id form.
    g_SurfaceCameraHooks.setActive = [](int id) { g_CM.SetActiveCamera(id); };
    g_SurfaceCameraHooks.update = UpdateActiveCamera;
    // room <- scene: draw_tilemap and draw_tile.
    rooms::g_TileDrawHooks.tilemap = [](const float* r, rooms::CLayer* layer, rooms::CLayerTilemapElement* element,
                                        float x, float y, float depth) {
        // The rectangle crosses the hook as four plain floats, in the order of tagVXRECT's
        // members.
        DrawLayerTilemapElement({r[0], r[1], r[2], r[3]}, layer, element, x, y, depth);
    };
    rooms::g_TileDrawHooks.tile = [](const float* r, int32_t tileset, uint32_t value, int32_t frame, float x, float y,
                                     float depth) {
        // The tileset index is resolved at each draw, so no tileset pointer is kept between calls.
        DrawTile({r[0], r[1], r[2], r[3]}, gamedata::Tileset_Data(tileset), value, frame, x, y, depth);
    };
    INITIALIZE_Graphics_Window();
}
