// The camera and view built-ins: cameras by id, and the running room's eight
// views. Without a running room the view getters answer their "no room"
// values (view_get_camera 0, view_get_surface_id the surface reference -1,
// the others -1) and every view setter does nothing.
#include <cmath>

#include "runtime/draw/camera.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

// Lets scripts create, change and read cameras, and change or read the view records of the running
// room. Most camera built-ins start in CameraArg, which stores -1 before it checks anything, so an
// early return already carries the failure answer. The position, size and angle setters mark the
// camera dirty, and the matrix built-ins call RebuildIfDirty before they read or replace a matrix,
// so changes take effect in the order the script made them. View built-ins reach their record
// through ViewArg instead. The shared state is g_CM, g_DefaultCameraID and rooms::Run_Room, and
// SetupKVLFunctions must run before a script can call any of these by name.
constexpr int kInstanceRefTag = 0x4000001;
// Goes to VXSetRef beside the id, so that a script receives a typed reference and not a bare
// number. The view surface getter uses it even when the id is -1.
constexpr int kSurfaceRefTag = 0x8000004;

// Result -1, then the count check; the camera named by argument 0, or null.
CCamera* CameraArg(const char* name, int expected, RValue& result, int argc, RValue* args) {
    // Stored first because callers simply return on null: a wrong count and an unknown id both
    // leave -1. Setters that succeed leave it too, so -1 from a setter does not mean failure.
    VXSetReal(&result, -1);
    if (argc != expected) {
        VXError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // An id that names no camera raises no error here; the null makes the built-in do nothing
    // more. Only a wrong count is reported.
    return g_CM.GetCamera(VXGetInt32(args, 0));
}

// Stores element i of the matrix at index i, the same flat order ReadMatrix takes, so an array
// from a matrix getter can be handed straight back to a matrix setter.
void NewMatrixArray(RValue& result, const vxMatrix& m) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // The capacity has to come before the loop, which writes through m_Array directly and would
    // otherwise have no room for its 16 elements.
    ARRAY_SetCapacity(array, 16);
    for (int i = 0; i < 16; ++i) {
        array->m_Array[i].val = m.m[i];
        array->m_Array[i].kind = VALUE_REAL;
    }
    // The elements were written behind the array's back, so its length has to be set by hand;
    // ReadMatrix would refuse the array without it.
    array->length = 16;
    VXSetArray(&result, array);
}

// The array argument as 16 floats; raises the built-in's array errors.
bool ReadMatrix(const char* name, RValue* value, vxMatrix& out) {
    // The kind is masked before the comparison, so flag bits outside KIND_MASK do not matter. The
    // pointer is tested as well, because a value can have the array kind and still hold no array.
    if ((value->kind & KIND_MASK) != VALUE_ARRAY || !value->pRefArray) {
        VXError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    const RefDynamicArrayOfRValue* array = value->pRefArray;
    // Exactly 16 is required: both a 4-element and a 17-element array are refused, and `out` is
    // then left unwritten, so callers must not use it after false.
    if (array->length != 16) {
        VXError("%s() - must be 16 entries in array", name);
        return false;
    }
    // Script reals are doubles and the matrix holds floats, so a matrix that a script sets and
    // reads back can differ in its last digits.
    for (int i = 0; i < 16; ++i) out.m[i] = float(VXGetReal(array->m_Array, i));
    return true;
}

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    VXSetReal(&result, -1);
    if (argc != 0) return VXError("camera_create() - doesn't take any arguments");
    // The new camera is known to the script only by this id. The manager keeps the object until
    // camera_destroy is called with that id.
    VXSetReal(&result, g_CM.CreateCamera()->GetID());
}

// Needs x, y, width and height; the rest are optional and are tested one by one against argc. With
// six arguments, angle and target come from the script, both speeds become -1 and both borders 0.
// Arguments after the tenth are ignored.
void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 4) return VXError("camera_create_view() - must have at least 4 arguments");
    CCamera* c = g_CM.CreateCamera();
    // From here on the answer is the new id, since nothing below can turn the call into a failure
    // answer.
    VXSetReal(&result, c->GetID());
    c->SetViewX(VXGetFloat(args, 0));
    c->SetViewY(VXGetFloat(args, 1));
    c->SetViewWidth(VXGetFloat(args, 2));
    c->SetViewHeight(VXGetFloat(args, 3));
    c->SetViewAngle(argc > 4 ? VXGetFloat(args, 4) : 0);
    c->SetTargetInstance(argc > 5 ? VXGetInt32(args, 5) : -1);
    c->SetViewSpeedX(argc > 6 ? VXGetFloat(args, 6) : -1);
    c->SetViewSpeedY(argc > 7 ? VXGetFloat(args, 7) : -1);
    c->SetViewBorderX(argc > 8 ? VXGetFloat(args, 8) : 0);
    c->SetViewBorderY(argc > 9 ? VXGetFloat(args, 9) : 0);
    // The stored position is the top left corner, while Build2DView is given the centre: x 100, y
    // 50, width 640 and height 480 give 420 and 290. It reads the fields back through the getters,
    // so it has to follow the setters above.
    c->Build2DView(c->GetViewX() + c->GetViewWidth() / 2, c->GetViewY() + c->GetViewHeight() / 2);
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CCamera* c = CameraArg("camera_destroy", 1, result, argc, args);
    if (!c) return;
    // The active camera is held as a pointer, so it is cleared before the object goes; otherwise
    // the manager would keep pointing at a destroyed camera. The default camera is held as an id
    // and needs no such step, because camera_get_default looks the id up again.
    if (g_CM.GetActiveCamera() == c) g_CM.SetActiveCamera(nullptr);
    g_CM.DestroyCamera(c->GetID());
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CCamera* c = CameraArg("camera_apply", 1, result, argc, args);
    if (!c) return;
    // The matrices are applied before the camera is recorded as active, so camera_get_active names
    // the camera whose matrices were last applied here.
    c->ApplyMatrices();
    g_CM.SetActiveCamera(c);
}

// Looks up both cameras itself and not through CameraArg, because here a missing camera is an
// error with its own message. The destination is argument 0 and is checked first, so when both are
// missing only the destination is reported.
void F_CameraCopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc != 2) return VXError("camera_copy_transforms() - wrong number of arguments");
    CCamera* to = g_CM.GetCamera(VXGetInt32(args, 0));
    if (!to) return VXError("camera_copy_transforms() - camera to copy to doesn't exist");
    CCamera* from = g_CM.GetCamera(VXGetInt32(args, 1));
    if (!from) return VXError("camera_copy_transforms() - camera to copy from doesn't exist");
    // Compares the objects, not the arguments, so two arguments that convert to the same id are
    // caught as well.
    if (to == from) return VXError("camera_copy_transforms() - source and destination cameras are the same");
    to->SetViewX(from->GetViewX());
    to->SetViewY(from->GetViewY());
    to->SetViewWidth(from->GetViewWidth());
    to->SetViewHeight(from->GetViewHeight());
    to->SetViewSpeedX(from->GetViewSpeedX());
    to->SetViewSpeedY(from->GetViewSpeedY());
    to->SetViewBorderX(from->GetViewBorderX());
    to->SetViewBorderY(from->GetViewBorderY());
    to->SetViewAngle(from->GetViewAngle());
    // The matrices are copied along with the fields, so matrices a script set by hand on the
    // source carry over. The target instance and the three scripts are not part of the copy; the
    // destination keeps its own.
    to->SetViewMat(from->GetViewMat());
    to->SetProjMat(from->GetProjMat());
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const CCamera* c = g_CM.GetActiveCamera();
    // No active camera is an ordinary state, for example after the active one was destroyed, and
    // it answers -1 without an error.
    VXSetReal(&result, c ? c->GetID() : -1);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The stored id is answered only while it still names a camera, so once the default camera is
    // destroyed the answer becomes -1 although g_DefaultCameraID is unchanged.
    VXSetReal(&result, g_CM.GetCamera(g_DefaultCameraID) ? g_DefaultCameraID : -1);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int32_t id = VXGetInt32(args, 0);
    // An id without a camera is ignored and the former default stays. The script is not told, as
    // neither an error nor a result is set.
    if (g_CM.GetCamera(id)) g_DefaultCameraID = id;
}

// One body for both matrix setters; kView chooses which matrix is replaced, and the other keeps
// its value. The count check in CameraArg comes before args[1] is touched, and a bad array leaves
// the camera unchanged.
template <bool kView>
void SetMatrix(const char* name, RValue& result, int argc, RValue* args) {
    CCamera* c = CameraArg(name, 2, result, argc, args);
    if (!c) return;
    vxMatrix m;
    if (!ReadMatrix(name, &args[1], m)) return;
    // A pending rebuild is carried out before the new matrix is stored. If camera_set_view_pos had
    // left the camera dirty, the next RebuildIfDirty, for instance in camera_get_view_mat, would
    // otherwise replace the script's matrix with one built from the fields.
    c->RebuildIfDirty();
    if (kView)
        c->SetViewMat(m);
    else
        c->SetProjMat(m);
}

void F_CameraSetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetMatrix<true>("camera_set_view_mat", r, argc, args);
}
void F_CameraSetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetMatrix<false>("camera_set_proj_mat", r, argc, args);
}

using ScriptSetter = void (CCamera::*)(const RValue&);
// Hands the script argument over as the value it is, without turning it into a number, so the
// matching getter can answer the same kind of value. The count check guards the read of args[1].
void SetScript(const char* name, ScriptSetter set, RValue& result, int argc, RValue* args) {
    if (CCamera* c = CameraArg(name, 2, result, argc, args)) (c->*set)(args[1]);
}

void F_CameraSetUpdateScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetScript("camera_set_update_script", &CCamera::SetUpdateScript, r, argc, args);
}
void F_CameraSetBeginScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetScript("camera_set_begin_script", &CCamera::SetBeginScript, r, argc, args);
}
void F_CameraSetEndScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetScript("camera_set_end_script", &CCamera::SetEndScript, r, argc, args);
}

using PairSetter = void (CCamera::*)(float);
// Shared by the setters that take an id and two numbers; `a` receives argument 1 and `b` argument
// 2. `dirty` is true for position and size, which the matrices are built from, and false for speed
// and border, which need no rebuild.
void SetPair(const char* name, PairSetter a, PairSetter b, bool dirty, RValue& result, int argc, RValue* args) {
    CCamera* c = CameraArg(name, 3, result, argc, args);
    if (!c) return;
    (c->*a)(VXGetFloat(args, 1));
    (c->*b)(VXGetFloat(args, 2));
    // One mark after both values are in, so a later rebuild sees the complete pair. The matrices
    // themselves are not touched until something asks for them.
    if (dirty) c->SetViewDirty();
}

void F_CameraSetViewPos(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetPair("camera_set_view_pos", &CCamera::SetViewX, &CCamera::SetViewY, true, r, argc, args);
}
void F_CameraSetViewSize(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetPair("camera_set_view_size", &CCamera::SetViewWidth, &CCamera::SetViewHeight, true, r, argc, args);
}
void F_CameraSetViewSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetPair("camera_set_view_speed", &CCamera::SetViewSpeedX, &CCamera::SetViewSpeedY, false, r, argc, args);
}
void F_CameraSetViewBorder(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    SetPair("camera_set_view_border", &CCamera::SetViewBorderX, &CCamera::SetViewBorderY, false, r, argc, args);
}

void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CCamera* c = CameraArg("camera_set_view_angle", 2, result, argc, args);
    if (!c) return;
    c->SetViewAngle(VXGetFloat(args, 1));
    // The angle is part of the view as well, so it needs the same mark as position and size;
    // without it the matrix getters would go on answering the old rotation.
    c->SetViewDirty();
}

// The target does not enter the matrices, so no dirty mark is set. Negative values are stored as
// given, and camera_get_view_target answers them as plain numbers.
void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CCamera* c = CameraArg("camera_set_view_target", 2, result, argc, args))
        c->SetTargetInstance(VXGetInt32(args, 1));
}

// The 11-argument whole-view setter; no script name reaches it.
[[maybe_unused]] void F_CameraSetView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The count of 11 is the id plus ten values. Unlike camera_create_view nothing is optional, so
    // speeds and borders must be given too.
    CCamera* c = CameraArg("camera_set_view", 11, result, argc, args);
    if (!c) return;
    c->SetViewX(VXGetFloat(args, 1));
    c->SetViewY(VXGetFloat(args, 2));
    c->SetViewWidth(VXGetFloat(args, 3));
    c->SetViewHeight(VXGetFloat(args, 4));
    c->SetViewSpeedX(VXGetFloat(args, 5));
    c->SetViewSpeedY(VXGetFloat(args, 6));
    c->SetViewBorderX(VXGetFloat(args, 7));
    c->SetViewBorderY(VXGetFloat(args, 8));
    c->SetViewAngle(VXGetFloat(args, 9));
    c->SetTargetInstance(VXGetInt32(args, 10));
    c->SetViewDirty();
}

void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CCamera* c = CameraArg("camera_get_view_mat", 1, result, argc, args);
    if (!c) return;
    // Setters only mark the camera, so without this step a script that has just moved the camera
    // would read the matrix of the old position.
    c->RebuildIfDirty();
    NewMatrixArray(result, c->GetViewMat());
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CCamera* c = CameraArg("camera_get_proj_mat", 1, result, argc, args);
    if (!c) return;
    c->RebuildIfDirty();
    // Reads through GetProjMatForTarget and not through the plain GetProjMat that
    // camera_copy_transforms uses, so do not take this answer for the raw stored matrix.
    NewMatrixArray(result, c->GetProjMatForTarget());
}

using ScriptGetter = const RValue& (CCamera::*)() const;
void GetScript(const char* name, ScriptGetter get, RValue& result, int argc, RValue* args) {
    CCamera* c = CameraArg(name, 1, result, argc, args);
    if (!c) return;
    // The result already holds the -1 from CameraArg; it is released before the script value is
    // copied over it. The script gets a copy, and the camera keeps its own value.
    FREE_RValue(&result);
    COPY_RValue(&result, &(c->*get)());
}

void F_CameraGetUpdateScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetScript("camera_get_update_script", &CCamera::GetUpdateScript, r, argc, args);
}
void F_CameraGetBeginScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetScript("camera_get_begin_script", &CCamera::GetBeginScript, r, argc, args);
}
void F_CameraGetEndScript(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    GetScript("camera_get_end_script", &CCamera::GetEndScript, r, argc, args);
}

using FloatGetter = float (CCamera::*)() const;
// Answers the stored field without a rebuild, because the fields are current even while the
// matrices are dirty. An unknown id leaves -1, which a field can also hold: a camera made without
// speeds answers -1 for them.
void GetFloat(const char* name, FloatGetter get, RValue& result, int argc, RValue* args) {
    if (CCamera* c = CameraArg(name, 1, result, argc, args)) VXSetReal(&result, (c->*get)());
}

// Stamps out one built-in for each float field. The quoted name is used in the wrong-count
// message, so it has to match the name registered in SetupKVLFunctions.
#define KV_CAMERA_GETTER(fn, name, getter)                               \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { \
        GetFloat(name, &CCamera::getter, r, argc, args);                 \
    }
KV_CAMERA_GETTER(F_CameraGetViewX, "camera_get_view_x", GetViewX)
KV_CAMERA_GETTER(F_CameraGetViewY, "camera_get_view_y", GetViewY)
KV_CAMERA_GETTER(F_CameraGetViewWidth, "camera_get_view_width", GetViewWidth)
KV_CAMERA_GETTER(F_CameraGetViewHeight, "camera_get_view_height", GetViewHeight)
KV_CAMERA_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", GetViewSpeedX)
KV_CAMERA_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", GetViewSpeedY)
KV_CAMERA_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", GetViewBorderX)
KV_CAMERA_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", GetViewBorderY)
KV_CAMERA_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", GetViewAngle)
#undef KV_CAMERA_GETTER

void F_CameraGetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CCamera* c = CameraArg("camera_get_view_target", 1, result, argc, args);
    if (!c) return;
    const int32_t t = c->GetTargetInstance();
    // A negative target such as -1 names no instance and stays a plain real, so scripts can
    // compare it with a number. Zero and above become an instance reference.
    if (t < 0)
        VXSetReal(&result, t);
    else
        VXSetRef(&result, kInstanceRefTag, t);
}

// ---- views ----

// Any index outside 0-7 addresses view 0; null without a running room.
rooms::CViewKV* ViewArg(RValue* args) {
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return nullptr;
    int32_t v = VXGetInt32(args, 0);
    if (v < 0 || v >= int32_t(rooms::kRoomViewCount)) v = 0;
    // The callers test the returned pointer, so an empty slot in m_views would be handled just
    // like having no room.
    return room->m_views[v];
}

// Rounds to the nearest whole number, and in the default rounding mode halves go to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. A plain cast would cut 2.9 down to 2.
int32_t Rounded(RValue* args, int i) { return int32_t(std::nearbyint(VXGetReal(args, i))); }

void F_ViewGetCamera(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const rooms::CViewKV* v = ViewArg(args);
    // Reads the field itself and does not use GetPort, whose answer without a room is -1 where
    // this one must be 0.
    VXSetReal(&result, v ? v->cameraId : 0);
}

void F_ViewGetVisible(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const rooms::CViewKV* v = ViewArg(args);
    // There are three answers: 1, 0, and -1 for no room. The field is turned into exactly 1 or 0
    // so that it cannot be mistaken for the third.
    VXSetReal(&result, v ? (v->visible ? 1 : 0) : -1);
}

using PortField = int32_t rooms::CViewKV::*;
// The member pointer picks the field, so one body serves the four port getters; any int32_t field
// of the view record would fit.
void GetPort(PortField field, RValue& result, RValue* args) {
    const rooms::CViewKV* v = ViewArg(args);
    VXSetReal(&result, v ? v->*field : -1);
}
// Rounds argument 1 and stores it with no range check, so negative ports and sizes are kept as
// given. The result is not written.
void SetPort(PortField field, RValue* args) {
    if (rooms::CViewKV* v = ViewArg(args)) v->*field = Rounded(args, 1);
}

void F_ViewGetXPort(RValue& r, CInstance*, CInstance*, int, RValue* args) { GetPort(&rooms::CViewKV::portX, r, args); }
void F_ViewGetYPort(RValue& r, CInstance*, CInstance*, int, RValue* args) { GetPort(&rooms::CViewKV::portY, r, args); }
void F_ViewGetWPort(RValue& r, CInstance*, CInstance*, int, RValue* args) {
    GetPort(&rooms::CViewKV::portWidth, r, args);
}
void F_ViewGetHPort(RValue& r, CInstance*, CInstance*, int, RValue* args) {
    GetPort(&rooms::CViewKV::portHeight, r, args);
}

void F_ViewGetSurfaceId(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const rooms::CViewKV* v = ViewArg(args);
    // The answer is a reference in either case, so a script that checks the kind of the value sees
    // the same kind with and without a room.
    VXSetRef(&result, kSurfaceRefTag, v ? v->surfaceId : -1);
}

// The camera id is an int32_t field like the ports, so it shares their setter. It is not looked up
// in g_CM, and an id without a camera is stored and answered again by view_get_camera.
void F_ViewSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args) { SetPort(&rooms::CViewKV::cameraId, args); }

void F_ViewSetVisible(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // The number is rounded before the test: 0.5 becomes 0 and hides the view, 0.6 becomes 1 and
    // shows it, and negative numbers hide it.
    if (rooms::CViewKV* v = ViewArg(args)) v->visible = Rounded(args, 1) > 0;
}

void F_ViewSetXPort(RValue&, CInstance*, CInstance*, int, RValue* args) { SetPort(&rooms::CViewKV::portX, args); }
void F_ViewSetYPort(RValue&, CInstance*, CInstance*, int, RValue* args) { SetPort(&rooms::CViewKV::portY, args); }
void F_ViewSetWPort(RValue&, CInstance*, CInstance*, int, RValue* args) { SetPort(&rooms::CViewKV::portWidth, args); }
void F_ViewSetHPort(RValue&, CInstance*, CInstance*, int, RValue* args) { SetPort(&rooms::CViewKV::portHeight, args); }

void F_ViewSetSurfaceId(RValue&, CInstance*, CInstance*, int, RValue* args) {
    rooms::CViewKV* v = ViewArg(args);
    if (!v) return;
    const RValue& a = args[1];
    // A reference gives its id directly from the low 32 bits of its payload, so the value from
    // view_get_surface_id can be stored back. Anything else goes through the usual number
    // conversion.
    v->surfaceId = (a.kind & KIND_MASK) == VALUE_REF ? int32_t(a.v64) : VXGetInt32(args, 1);
}

}  // namespace

// The third argument agrees with the count a camera built-in checks for itself, such as 3 for
// camera_set_view_pos, and is the minimum for camera_create_view, which takes up to ten. Change
// both places together. The view built-ins do not look at argc, so for them the count stands only
// here.
void CCameraManager::SetupKVLFunctions() {
    Function_Add("camera_create", F_CameraCreate, 0, false);
    Function_Add("camera_create_view", F_CameraCreateView, 4, false);
    Function_Add("camera_destroy", F_CameraDestroy, 1, false);
    Function_Add("camera_apply", F_CameraApply, 1, false);
    Function_Add("camera_copy_transforms", F_CameraCopyTransforms, 2, false);
    Function_Add("camera_get_active", F_CameraGetActive, 0, false);
    Function_Add("camera_get_default", F_CameraGetDefault, 0, false);
    Function_Add("camera_set_default", F_CameraSetDefault, 1, false);
    Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2, false);
    Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2, false);
    Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2, false);
    Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2, false);
    Function_Add("camera_set_end_script", F_CameraSetEndScript, 2, false);
    Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3, false);
    Function_Add("camera_set_view_size", F_CameraSetViewSize, 3, false);
    Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3, false);
    Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3, false);
    Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2, false);
    Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2, false);
    Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1, false);
    Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1, false);
    Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1, false);
    Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1, false);
    Function_Add("camera_get_end_script", F_CameraGetEndScript, 1, false);
    Function_Add("camera_get_view_x", F_CameraGetViewX, 1, false);
    Function_Add("camera_get_view_y", F_CameraGetViewY, 1, false);
    Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1, false);
    Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1, false);
    Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, false);
    Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, false);
    Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1, false);
    Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1, false);
    Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1, false);
    Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1, false);
    Function_Add("view_get_camera", F_ViewGetCamera, 1, false);
    Function_Add("view_get_visible", F_ViewGetVisible, 1, false);
    Function_Add("view_get_xport", F_ViewGetXPort, 1, false);
    Function_Add("view_get_yport", F_ViewGetYPort, 1, false);
    Function_Add("view_get_wport", F_ViewGetWPort, 1, false);
    Function_Add("view_get_hport", F_ViewGetHPort, 1, false);
    Function_Add("view_get_surface_id", F_ViewGetSurfaceId, 1, false);
    Function_Add("view_set_camera", F_ViewSetCamera, 2, false);
    Function_Add("view_set_visible", F_ViewSetVisible, 2, false);
    Function_Add("view_set_xport", F_ViewSetXPort, 2, false);
    Function_Add("view_set_yport", F_ViewSetYPort, 2, false);
    Function_Add("view_set_wport", F_ViewSetWPort, 2, false);
    Function_Add("view_set_hport", F_ViewSetHPort, 2, false);
    Function_Add("view_set_surface_id", F_ViewSetSurfaceId, 2, false);
}
