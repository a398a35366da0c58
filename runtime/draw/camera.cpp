/*
 * Turns each camera's rectangle and angle into view and projection matrices, and keeps the table
 * of slots that owns the cameras. Position changes come from the follow logic or a script in
 * CameraUpdate. The Build functions then pass new matrices through SetViewMat and SetProjMat,
 * which refresh the inverses, the product and the 2D flag, and ApplyMatrices sends the result to
 * the graphics layer. The manager lends out raw pointers (active, temporary, room list), so
 * cameras in the table are deleted through DestroySlot, which clears those pointers first.
 * StartRoom must have run before camera scripts can execute, because it creates the instance they
 * run on.
 */
#include "runtime/draw/camera.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "runtime/buffer/buffer_typed.h"
#include "runtime/core/seams.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/conversion.h"

SCameraHooks g_CameraHooks;
KV_SEAM(g_CameraHooks, runningRoomSize, roomViewCamera, targetPosition, createDummyInstance, deleteDummyInstance,
        runScript, callMethod, currentObject);
CCameraManager g_CM;

namespace {

constexpr vxMatrix kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Compared with the upper 32 bits of a VALUE_REF; ExecuteScript takes the script number from the
// lower 32.
constexpr int32_t kScriptRefTag = 0x1000005;
// Comes to 112 items, or 448 bytes at 4 bytes each. It must change together with
// CCamera::Serialize, because the manager's loader uses it to check that a whole record is left
// before reading one.
constexpr int32_t kRecordItems = 1 + 6 * 16 + 9 + 1 + 3 + 2;  // s32/f32 items of one camera record

// NaN counts as non-zero.
bool NonZero(float v) { return !(v == 0.0f); }

// Gauss-Jordan in double precision, rounded once to float, so that the
// room positions the conversions read back are as exact as floats allow.
// A singular matrix is returned unchanged.
vxMatrix Inverse(const vxMatrix& m) {
    // The left half holds the matrix and the right half the identity. Row operations that turn the
    // left half into the identity leave the inverse in the right half.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? double(m.m[4 * r + c]) : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // The row with the largest absolute value in this column becomes the pivot, which avoids
        // dividing by zero or by a needlessly small number.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Written as a negated comparison so that a NaN pivot also counts as singular.
        if (!(std::fabs(a[pivot][col]) > 0)) return m;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            // The pivot row must keep its 1, and a row that already has 0 here needs no work.
            if (r == col || a[r][col] == 0) continue;
            // The factor is copied first because the loop below overwrites a[r][col] while the
            // later columns still need it.
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    vxMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[4 * r + c] = float(a[r][c + 4]);
    return out;
}

// Multiplying on the right by a diagonal with -1 in y negates column 1. With row vectors this
// flips y after the projection has been applied.
vxMatrix MirrorY(const vxMatrix& m) {
    vxMatrix flip = kIdentity;
    flip.m[5] = -1;
    vxMatrix r;
    vxMatrix::Multiply(r, m, flip);
    return r;
}

}  // namespace

// ---- collector proxy ----

Camera_GCProxy::Camera_GCProxy(CCamera* camera) : VXObjectBase(0, int(VALUE_UNSET)), m_pCamera(camera) {
    // The proxy is made a global root because the camera is a plain C++ object that the collector
    // does not reach by itself; the proxy's Mark4GC leads it to the script values.
    RegisterNew();
    m_kind = OBJECT_KIND_GCPROXY;
    AddGlobalObject(this);
}

// The camera pointer is cleared before the proxy leaves the root list, so a later mark or free of
// the proxy does not touch a deleted camera.
void Camera_GCProxy::Detach() {
    m_pCamera = nullptr;
    RemoveGlobalObject(this);
}

bool Camera_GCProxy::Mark4GC(uint32_t* marks, int count) {
    // When the base class returns false, marking stops here and the camera's script values are not
    // visited again through this proxy.
    if (!VXObjectBase::Mark4GC(marks, count)) return false;
    if (m_pCamera) m_pCamera->Mark4GC(marks, count);
    return true;
}

void Camera_GCProxy::Free(bool keepMap) {
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void Camera_GCProxy::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

// ---- camera ----

CCamera::CCamera()
    : m_projMat(kIdentity),
      m_viewMat(kIdentity),
      m_viewProjMat(kIdentity),
      m_invProjMat(kIdentity),
      m_invViewMat(kIdentity),
      m_invViewProjMat(kIdentity),
      m_beginScript(RealRValue(-1)),
      m_endScript(RealRValue(-1)),
      m_updateScript(RealRValue(-1)) {}

CCamera::~CCamera() {
    // The proxy is only detached, not deleted: the collector owns its memory and frees it through
    // Free or ThreadFree.
    if (m_pProxy) {
        m_pProxy->Detach();
        m_pProxy = nullptr;
    }
    FREE_RValue(&m_beginScript);
    FREE_RValue(&m_endScript);
    FREE_RValue(&m_updateScript);
    SetUndefined(&m_updateScript);
}

void CCamera::Mark4GC(uint32_t*, int) {
    AddGCRefRValue(&m_beginScript, m_pProxy);
    AddGCRefRValue(&m_endScript, m_pProxy);
    AddGCRefRValue(&m_updateScript, m_pProxy);
}

bool ValidateValidScriptValue(const RValue* value, const char* name) {
    bool ok = false;
    switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        ok = true;
        break;
    case VALUE_OBJECT:
        ok = RValue_IsCallable(value);
        break;
    case VALUE_REF:
        // For example, 0x0100000500000007 passes, and ExecuteScript later reads script number 7
        // from its lower half.
        ok = int32_t(uint64_t(value->v64) >> 32) == kScriptRefTag;
        break;
    default:
        break;
    }
    if (!ok) VXError("%s :: invalid script reference", name);
    return ok;
}

// Shared by the three script setters. An invalid value returns before the cell is touched.
void CCamera::StoreScript(RValue& cell, const RValue& value, const char* name) {
    if (!ValidateValidScriptValue(&value, name)) return;
    // Numbers need no collector support, so the proxy is made when the first method value arrives.
    // It then stays for the life of the camera, even if the script is later replaced by a number.
    if ((value.kind & KIND_MASK) == VALUE_OBJECT && !m_pProxy) m_pProxy = new Camera_GCProxy(this);
    // The proxy is the owner on the context stack while the value is copied, so the copy is
    // recorded against it; for a number the proxy may be null. The push and the pop must stay
    // paired around the copy.
    PushContextStack(m_pProxy);
    COPY_RValue(&cell, &value);
    PopContextStack(1);
}

void CCamera::SetBeginScript(const RValue& v) { StoreScript(m_beginScript, v, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue& v) { StoreScript(m_endScript, v, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue& v) { StoreScript(m_updateScript, v, "camera_set_update_script"); }

void CCamera::Update2D() {
    const vxMatrix& p = m_projMat;
    const vxMatrix& v = m_viewMat;
    m_is2D = !NonZero(p.at(2, 3)) && !NonZero(p.at(1, 0)) && !NonZero(p.at(2, 0)) && !NonZero(p.at(0, 1)) &&
             !NonZero(p.at(2, 1)) && !NonZero(p.at(0, 2)) && !NonZero(p.at(1, 2)) && !NonZero(v.at(0, 2)) &&
             !NonZero(v.at(1, 2));
}

bool CCamera::IsOrthoProj() const { return m_projMat.at(2, 3) == 0.0f; }

void CCamera::StoreMatrices() {
    // View comes first because vectors are rows: a point times this product goes through the view
    // and then the projection.
    vxMatrix::Multiply(m_viewProjMat, m_viewMat, m_projMat);
    m_invViewProjMat = Inverse(m_viewProjMat);
    // Each setter adds the flag for its own inverse before calling this, so after a load has
    // cleared the flags, setting both matrices brings them back to kAllExact.
    m_derivedExact |= kViewProjExact;
    Update2D();
}

// Whether `m` is bit for bit `current` and the derived matrices in `exact`
// are what the setters computed from it: setting it again changes nothing.
bool CCamera::SameAsDerived(const vxMatrix& m, const vxMatrix& current, uint8_t exact) const {
    // The product flag is required as well, since the product and its inverse depend on both
    // matrices. The byte comparison treats 0 and -0 as different and identical NaN patterns as
    // equal, which errs towards recomputing.
    return (m_derivedExact & (exact | kViewProjExact)) == (exact | kViewProjExact) &&
           std::memcmp(m.m, current.m, sizeof m.m) == 0;
}

void CCamera::SetViewMat(const vxMatrix& m) {
    // The shortcut saves two matrix inversions. The 2D flag is still refreshed because CopyFrom
    // and DeSerialize can leave it out of step with the matrices.
    if (SameAsDerived(m, m_viewMat, kInvViewExact)) return Update2D();
    m_viewMat = m;
    m_invViewMat = Inverse(m);
    m_derivedExact |= kInvViewExact;
    StoreMatrices();
}

void CCamera::SetProjMat(const vxMatrix& m) {
    if (SameAsDerived(m, m_projMat, kInvProjExact)) return Update2D();
    m_projMat = m;
    m_invProjMat = Inverse(m);
    m_derivedExact |= kInvProjExact;
    StoreMatrices();
}

vxVector3 CCamera::GetCamPos() const { return {m_invViewMat.at(3, 0), m_invViewMat.at(3, 1), m_invViewMat.at(3, 2)}; }

// The eye sits at z = -16000 and the depth range is 0 to 32000, so world z from -16000 to 16000 is
// visible. The angle is in degrees, negated and converted to radians, and turns the up vector; at
// angle 0 that is (0, 1, 0).
void CCamera::Build2DView(float cx, float cy) {
    const float a = m_viewAngle * -0.017453292f;
    vxMatrix view, proj;
    vxMatrix::LookAtLH(view, {cx, cy, -16000.0f}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
    vxMatrix::OrthoLH(proj, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(proj);
    m_viewDirty = false;
}

// The eye stands one view width in front of z = 0 and the projection is 1 wide at distance 1, so
// the plane z = 0 shows exactly the view rectangle. With a 640 by 480 view, the frustum at
// distance 640 is 640 wide and 640 * 480 / 640 = 480 high.
void CCamera::Build3DView(float cx, float cy) {
    const float a = m_viewAngle * -0.017453292f;
    vxMatrix view, proj;
    vxMatrix::LookAtLH(view, {cx, cy, -m_viewWidth}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
    // A zero width would divide by zero and a zero height would give a projection that cannot be
    // inverted.
    if (m_viewWidth == 0.0f || m_viewHeight == 0.0f)
        proj = kIdentity;
    else
        vxMatrix::PerspectiveLH(proj, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(proj);
    m_viewDirty = false;
}

// The current projection decides the branch, so a camera given a perspective matrix through
// SetProjMat stays 3D when it is rebuilt from its rectangle.
void CCamera::BuildView() {
    const float cx = m_viewX + m_viewWidth / 2, cy = m_viewY + m_viewHeight / 2;
    if (NonZero(m_projMat.at(2, 3)))
        Build3DView(cx, cy);
    else
        Build2DView(cx, cy);
}

vxMatrix CCamera::GetProjMatForTarget() const { return g_RenderTargetActive != -1 ? MirrorY(m_projMat) : m_projMat; }

void CCamera::ApplyMatrices() {
    // This must come first, because the extents and the matrices sent below are read from the
    // members it may rewrite.
    RebuildIfDirty();
    // The extents get the unmirrored projection and its inverses; the y flip for a surface applies
    // just to what the graphics layer receives.
    UpdateViewExtents(m_viewMat, m_projMat, &m_invViewMat, &m_invViewProjMat);
    const vxMatrix proj = GetProjMatForTarget();
    Graphics::SetMatrices(nullptr, m_viewMat.m, proj.m);
}

bool CCamera::ExecuteScript(RValue* value) {
    if (!value) return false;
    int* marker = g_CameraHooks.currentObject;
    const int saved = marker ? *marker : 0;
    // Restores the marker on every way out of the function, including the early returns and an
    // exception thrown by a script.
    struct Restore {
        int* marker;
        int saved;
        ~Restore() {
            if (marker) *marker = saved;
        }
    } restore{marker, saved};
    if (marker) *marker = m_id;
    CInstance* self = g_CM.GetCameraInstance();
    if ((value->kind & KIND_MASK) == VALUE_OBJECT) {
        // A method counts as run whatever it does, so CameraUpdate skips the follow logic.
        if (g_CameraHooks.callMethod) g_CameraHooks.callMethod(value, self);
        return true;
    }
    // A script reference keeps its number in the lower 32 bits; other values are converted to an
    // integer.
    int32_t n = value->kind == VALUE_REF ? int32_t(value->v64) : INT32_RValue(value);
    if (n == -1) return false;
    // Without the dummy instance no room is running. Returning true keeps CameraUpdate from
    // following a target in place of the script that was due.
    if (!self) return true;
    // Script 5 becomes 100005, while a value that is already 100005 is passed on as it is.
    if (n < 100000) n += 100000;
    if (g_CameraHooks.runScript) g_CameraHooks.runScript(n, self);
    return true;
}

namespace {

// Moves the view start v along one axis just enough to keep target t at least border away from
// both edges. With v = 0, t = 300, border = 32 and size = 320, the far side gives 332 > 320, so
// the result is 12. If the two borders fill the view there is no free zone, and the view is
// centred on the target.
float Follow(float v, float t, float border, float size) {
    if (2 * border >= size) return t - size / 2;
    if (v > t - border) return t - border;
    if (t + border > v + size) return t + border - size;
    return v;
}

// Caps the move from p to n at speed. A negative speed means no limit and 0 holds the view still;
// with p = 0, n = 12 and speed = 4 the result is 4.
float Limit(float p, float n, float speed) {
    if (speed < 0) return n;
    if (n < p - speed) return p - speed;
    if (n > p + speed) return p + speed;
    return n;
}

}  // namespace

void CCamera::CameraUpdate() {
    float tx = 0, ty = 0;
    // The follow logic runs only if no update script took over, a target is set and the hook finds
    // it. The test order matters, since the script call has side effects and must happen first.
    if (!ExecuteScript(&m_updateScript) && m_targetInstance >= 0 && g_CameraHooks.targetPosition &&
        g_CameraHooks.targetPosition(m_targetInstance, &tx, &ty)) {
        const float w = m_viewWidth, h = m_viewHeight;
        tx = std::floor(tx);
        ty = std::floor(ty);
        float nx = Follow(m_viewX, tx, m_viewBorderX, w);
        float ny = Follow(m_viewY, ty, m_viewBorderY, h);
        nx = std::max(nx, 0.0f);
        // The room's far edges are applied after this lower limit and therefore win: a 320 wide
        // view in a 200 wide room ends at x = 200 - 320 = -120.
        ny = std::max(ny, 0.0f);
        float rw = 0, rh = 0;
        if (g_CameraHooks.runningRoomSize && g_CameraHooks.runningRoomSize(&rw, &rh)) {
            if (rw < nx + w) nx = rw - w;
            if (rh < ny + h) ny = rh - h;
        }
        // The speed limit acts after the room limits, so a view that starts outside the room moves
        // back in steps rather than jumping.
        m_viewX = Limit(m_viewX, nx, m_viewSpeedX);
        m_viewY = Limit(m_viewY, ny, m_viewSpeedY);
        const float cx = m_viewX + w / 2, cy = m_viewY + h / 2;
        if (NonZero(m_projMat.at(2, 3)))
            Build3DView(cx, cy);
        else
            Build2DView(cx, cy);
    }
    // Needed for the paths that did not build above, such as an update script that changed the
    // rectangle and marked the camera dirty.
    RebuildIfDirty();
}

void CCamera::CopyFrom(const CCamera* other) {
    m_projMat = other->m_projMat;
    m_viewMat = other->m_viewMat;
    m_viewProjMat = other->m_viewProjMat;
    m_invProjMat = other->m_invProjMat;
    m_invViewMat = other->m_invViewMat;
    m_invViewProjMat = other->m_invViewProjMat;
    // The flags must travel with the matrices; stale ones could make a setter skip work that is
    // needed. The 2D flag is not copied, so the caller has to run Update2D.
    m_derivedExact = other->m_derivedExact;
    m_viewX = other->m_viewX;
    m_viewY = other->m_viewY;
    m_viewWidth = other->m_viewWidth;
    m_viewHeight = other->m_viewHeight;
    m_viewAngle = other->m_viewAngle;
}

// ---- serial form ----

void SerializeMatrix(const vxMatrix* m, IBuffer* buffer) {
    for (float f : m->m) BufferPutF32(buffer, f);
}

bool DeSerializeMatrix(vxMatrix* m, IBuffer* buffer) {
    // This reader works on the same buffer as the caller's, and the calls are interleaved, so the
    // reading position has to be shared through the buffer.
    BufferTypedReader in(buffer);
    for (float& f : m->m)
        if (!in.F32(f)) return false;
    return true;
}

namespace {

// A method has no number to save, so it is written as -1 and loads as no script.
int32_t ScriptNumber(const RValue& v) { return (v.kind & KIND_MASK) == VALUE_OBJECT ? -1 : INT32_RValue(&v); }

}  // namespace

// The field order is the saved format and must match DeSerialize item for item; note that the
// speeds come before the borders.
void CCamera::Serialize(IBuffer* buffer) const {
    BufferPutS32(buffer, m_id);
    for (const vxMatrix* m : {&m_projMat, &m_viewMat, &m_viewProjMat, &m_invProjMat, &m_invViewMat, &m_invViewProjMat})
        SerializeMatrix(m, buffer);
    for (float f : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_viewSpeedX, m_viewSpeedY, m_viewBorderX,
                    m_viewBorderY, m_viewAngle})
        BufferPutF32(buffer, f);
    BufferPutS32(buffer, m_targetInstance);
    for (const RValue* s : {&m_beginScript, &m_endScript, &m_updateScript}) BufferPutS32(buffer, ScriptNumber(*s));
    BufferPutS32(buffer, m_is2D ? 1 : 0);
    BufferPutS32(buffer, m_viewDirty ? 1 : 0);
}

bool CCamera::DeSerialize(IBuffer* buffer) {
    BufferTypedReader in(buffer);
    if (!in.S32(m_id)) return false;
    // Cleared before any matrix is read, so even a record that fails halfway cannot make
    // SameAsDerived trust loaded inverses.
    m_derivedExact = 0;
    for (vxMatrix* m : {&m_projMat, &m_viewMat, &m_viewProjMat, &m_invProjMat, &m_invViewMat, &m_invViewProjMat})
        if (!DeSerializeMatrix(m, buffer)) return false;
    for (float* f : {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_viewSpeedX, &m_viewSpeedY, &m_viewBorderX,
                     &m_viewBorderY, &m_viewAngle})
        if (!in.F32(*f)) return false;
    if (!in.S32(m_targetInstance)) return false;
    for (RValue* s : {&m_beginScript, &m_endScript, &m_updateScript}) {
        int32_t n = -1;
        if (!in.S32(n)) return false;
        // The old value is released before it is overwritten, otherwise a reference it holds would
        // be lost.
        FREE_RValue(s);
        *s = RealRValue(n);
    }
    int32_t is2D = 0, dirty = 0;
    if (!in.S32(is2D) || !in.S32(dirty)) return false;
    m_is2D = is2D != 0;
    m_viewDirty = dirty != 0;
    return true;
}

// ---- manager ----

CCameraManager::CCameraManager() { Grow(1); }

CCameraManager::~CCameraManager() {
    // At exit the collector's tables may be gone already: proxies are only
    // forgotten, not taken off the root list.
    for (int32_t i = 0; i < m_cameraCapacity; ++i) {
        if (CCamera* c = m_pCameras[i]; c && c->m_pProxy) {
            c->m_pProxy->m_pCamera = nullptr;
            c->m_pProxy = nullptr;
        }
        delete m_pCameras[i];
        m_pCameras[i] = nullptr;
    }
    delete[] m_pCameras;
    m_pCameras = nullptr;
    m_cameraCapacity = 0;
}

void CCameraManager::Grow(int32_t capacity) {
    if (capacity <= m_cameraCapacity) return;
    // The trailing parentheses set every new slot to null, which is how the rest of the manager
    // recognises a free slot.
    auto** table = new CCamera*[size_t(capacity)]();
    if (m_pCameras) std::memcpy(table, m_pCameras, sizeof(CCamera*) * size_t(m_cameraCapacity));
    delete[] m_pCameras;
    m_pCameras = table;
    m_cameraCapacity = capacity;
}

// Finds a free slot at or above the search start, or grows the table and returns the first new
// slot. With four full slots the result is 4 and the capacity becomes 8. The slot is not reserved
// until the caller stores a pointer in it.
int32_t CCameraManager::FreeSlot() {
    for (int32_t i = m_searchStart; i < m_cameraCapacity; ++i)
        if (!m_pCameras[i]) return i;
    const int32_t slot = m_cameraCapacity;
    Grow(m_cameraCapacity * 2 > slot ? m_cameraCapacity * 2 : slot + 1);
    return slot;
}

CCamera* CCameraManager::CreateCamera() {
    auto* camera = new CCamera;
    const int32_t slot = FreeSlot();
    m_pCameras[slot] = camera;
    camera->m_id = slot;
    m_lastFoundIndex = slot;
    return camera;
}

// The slot found last is tried before the scan, which makes repeated lookups of one camera cheap.
// Its id is compared again, so an outdated index causes a scan and not a wrong result.
int32_t CCameraManager::FindCameraInList(int32_t id) {
    if (m_lastFoundIndex >= 0 && m_lastFoundIndex < m_cameraCapacity && m_pCameras[m_lastFoundIndex] &&
        m_pCameras[m_lastFoundIndex]->m_id == id)
        return m_lastFoundIndex;
    if (id == -1) return -1;
    for (int32_t i = 0; i < m_cameraCapacity; ++i)
        if (m_pCameras[i] && m_pCameras[i]->m_id == id) {
            m_lastFoundIndex = i;
            return i;
        }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
    if (m_lastFoundIndex >= 0 && m_lastFoundIndex < m_cameraCapacity && m_pCameras[m_lastFoundIndex] &&
        m_pCameras[m_lastFoundIndex]->m_id == id)
        return m_pCameras[m_lastFoundIndex];
    // The cameras of the current room are tried before the whole table is scanned. This list may
    // hold null entries.
    for (CCamera* c : m_pRoomCameras)
        if (c && c->m_id == id) return c;
    const int32_t slot = FindCameraInList(id);
    return slot >= 0 ? m_pCameras[slot] : nullptr;
}

void CCameraManager::DestroySlot(int32_t slot) {
    CCamera* camera = m_pCameras[slot];
    if (camera == m_pActiveCamera) m_pActiveCamera = nullptr;
    if (camera == m_pTempCamera) m_pTempCamera = nullptr;
    // The id is read from the camera, so this call and the pointer clearing around it have to come
    // before the delete.
    GR_handle_destroyed_camera(camera->m_id);
    for (CCamera*& c : m_pRoomCameras)
        if (c == camera) c = nullptr;
    delete camera;
    m_pCameras[slot] = nullptr;
    if (m_lastFoundIndex == slot) m_lastFoundIndex = -1;
}

void CCameraManager::DestroyCamera(int32_t id) {
    if (id == -1) return;
    const int32_t slot = FindCameraInList(id);
    if (slot < 0) return;
    DestroySlot(slot);
    // The room's views may still name ids, so the list is looked up afresh after the removal.
    BuildRoomCameraList();
}

// Hands the camera to the table, which deletes it later. Id -1 picks a free slot; any other
// negative id is refused and the caller keeps the camera.
void CCameraManager::AddCameraToList(CCamera* camera, int32_t id) {
    if (!camera) return;
    if (id == -1) {
        const int32_t slot = FreeSlot();
        m_pCameras[slot] = camera;
        camera->m_id = slot;
        m_lastFoundIndex = slot;
        return;
    }
    // With capacity 4, id 5 doubles the table to 8, while id 20 is past the doubled size and grows
    // it to 36.
    if (id >= m_cameraCapacity) Grow(id >= 2 * m_cameraCapacity ? id + 16 : 2 * m_cameraCapacity);
    if (id < 0 || id >= m_cameraCapacity) return;
    // A camera already in the slot is destroyed first, so that two cameras never share an id.
    if (m_pCameras[id]) DestroyCamera(id);
    m_pCameras[id] = camera;
    camera->m_id = id;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
    CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    // This may move the table, but source stays valid because the table holds pointers and not the
    // cameras themselves.
    CCamera* c = CreateCamera();
    c->m_viewX = source->m_viewX;
    c->m_viewY = source->m_viewY;
    c->m_viewWidth = source->m_viewWidth;
    c->m_viewHeight = source->m_viewHeight;
    c->m_viewSpeedX = source->m_viewSpeedX;
    c->m_viewSpeedY = source->m_viewSpeedY;
    c->m_viewBorderX = source->m_viewBorderX;
    c->m_viewBorderY = source->m_viewBorderY;
    c->m_viewAngle = source->m_viewAngle;
    c->m_targetInstance = source->m_targetInstance;
    // The setters give the clone its own proxy when a script is a method; sharing the source's
    // proxy would tie the value to the source's lifetime.
    c->SetBeginScript(source->m_beginScript);
    c->SetEndScript(source->m_endScript);
    c->SetUpdateScript(source->m_updateScript);
    if (source->m_derivedExact == CCamera::kAllExact) {
        // What the two setters would compute from the same view and
        // projection: the source holds it already (the inverses cost most
        // of a room's camera set-up).
        c->CopyFrom(source);
        c->Update2D();
    } else {
        c->SetViewMat(source->m_viewMat);
        c->SetProjMat(source->m_projMat);
    }
    // Marks the camera for removal by EndRoom unless it is also persistent.
    c->m_roomClone = true;
    c->m_roomPersistent = source->m_roomPersistent;
    return c;
}

CCamera* CCameraManager::CreateCameraFromView(const SCameraViewRecord* record) {
    if (!record) return nullptr;
    CCamera* c = CreateCamera();
    c->m_viewX = float(record->x);
    c->m_viewY = float(record->y);
    c->m_viewWidth = float(record->width);
    c->m_viewHeight = float(record->height);
    c->m_viewSpeedX = float(record->speedX);
    c->m_viewSpeedY = float(record->speedY);
    c->m_viewBorderX = float(record->borderX);
    c->m_viewBorderY = float(record->borderY);
    c->m_viewAngle = 0;
    c->m_targetInstance = record->objectFollow;
    // The centre is passed, not the corner: x = 100 with width 640 gives 420. Building at once
    // makes the matrices match the rectangle without marking the camera dirty.
    c->Build2DView(c->m_viewX + c->m_viewWidth / 2, c->m_viewY + c->m_viewHeight / 2);
    return c;
}

// Entry 0 is the default camera and entries 1 to 8 are the room's views 0 to 7. The pointers are
// borrowed from the table. When no room runs, the list is left as it was.
void CCameraManager::BuildRoomCameraList() {
    float w = 0, h = 0;
    if (!g_CameraHooks.runningRoomSize || !g_CameraHooks.runningRoomSize(&w, &h)) return;
    auto find = [this](int32_t id) -> CCamera* {
        if (id == -1) return nullptr;
        const int32_t slot = FindCameraInList(id);
        return slot >= 0 ? m_pCameras[slot] : nullptr;
    };
    m_pRoomCameras[0] = find(g_DefaultCameraID);
    for (int v = 0; v < 8; ++v)
        m_pRoomCameras[v + 1] = find(g_CameraHooks.roomViewCamera ? g_CameraHooks.roomViewCamera(v) : -1);
}

CCamera* CCameraManager::GetTempCamera() {
    // The temporary camera occupies a normal slot, so it is counted and saved like the others. If
    // it is destroyed, DestroySlot clears the pointer and the next call makes a new one.
    if (!m_pTempCamera) m_pTempCamera = CreateCamera();
    return m_pTempCamera;
}

void CCameraManager::StartRoom() {
    if (!m_pCameraInstance && g_CameraHooks.createDummyInstance)
        m_pCameraInstance = g_CameraHooks.createDummyInstance();
    BuildRoomCameraList();
}

void CCameraManager::EndRoom() {
    if (m_pCameraInstance && g_CameraHooks.deleteDummyInstance) g_CameraHooks.deleteDummyInstance(m_pCameraInstance);
    m_pCameraInstance = nullptr;
    // Starts at the search start, so clones in lower slots outlive the room.
    for (int32_t i = m_searchStart; i < m_cameraCapacity; ++i) {
        CCamera* c = m_pCameras[i];
        if (c && c->m_roomClone && !c->m_roomPersistent) DestroySlot(i);
    }
    // Surviving cameras stay in the table but must no longer be found as views of the room that
    // ended.
    for (CCamera*& c : m_pRoomCameras) c = nullptr;
}

// Empties the table but keeps its capacity. The dummy instance is only forgotten here; EndRoom is
// the function that deletes it.
void CCameraManager::Clean() {
    for (int32_t i = 0; i < m_cameraCapacity; ++i)
        if (m_pCameras[i]) DestroySlot(i);
    m_pActiveCamera = nullptr;
    m_pTempCamera = nullptr;
    m_pCameraInstance = nullptr;
    m_lastFoundIndex = -1;
    m_searchStart = 0;
    for (CCamera*& c : m_pRoomCameras) c = nullptr;
}

int32_t CCameraManager::CountCameras() const {
    int32_t n = 0;
    for (int32_t i = 0; i < m_cameraCapacity; ++i) n += m_pCameras[i] != nullptr;
    return n;
}

// The loop stops before slot 0 because the answer is 0 whether that slot is occupied or the table
// is empty.
int32_t CCameraManager::HighestSlot() const {
    for (int32_t i = m_cameraCapacity - 1; i > 0; --i)
        if (m_pCameras[i]) return i;
    return 0;
}

void CCameraManager::Serialize(IBuffer* buffer) const {
    BufferPutS32(buffer, m_cameraCapacity);
    for (int32_t i = 0; i < m_cameraCapacity; ++i) {
        BufferPutS32(buffer, m_pCameras[i] ? 1 : 0);
        if (m_pCameras[i]) m_pCameras[i]->Serialize(buffer);
    }
}

bool CCameraManager::DeSerialize(IBuffer* buffer) {
    BufferTypedReader in(buffer);
    int32_t capacity = 0;
    // Each slot takes at least the 4 bytes of its presence flag, so a capacity the remaining bytes
    // cannot hold is rejected before memory is allocated for it.
    if (!in.S32(capacity) || capacity < 1 || !in.Fits(capacity, 4)) return false;
    // Loaded cameras are held here until the whole section has been read, and an early return
    // frees them.
    std::vector<std::unique_ptr<CCamera>> loaded;
    std::vector<bool> taken(size_t(capacity), false);
    for (int32_t i = 0; i < capacity; ++i) {
        int32_t present = 0;
        if (!in.S32(present)) return false;
        if (present == 0) continue;
        if (!in.Fits(1, kRecordItems * 4)) return false;
        auto camera = std::make_unique<CCamera>();
        if (!camera->DeSerialize(buffer)) return false;
        const int32_t id = camera->m_id;
        // The id decides the slot, so it must lie within the saved capacity and be unique; a
        // duplicate would make AddCameraToList destroy a camera just loaded.
        if (id < 0 || id >= capacity || taken[size_t(id)]) return false;
        taken[size_t(id)] = true;
        loaded.push_back(std::move(camera));
    }
    for (int32_t i = 0; i < m_cameraCapacity; ++i)
        if (m_pCameras[i]) DestroySlot(i);
    // The table does not shrink: loading a capacity of 4 into a table of 16 leaves it at 16.
    Grow(capacity);
    for (auto& camera : loaded) {
        const int32_t id = camera->m_id;
        // Ownership passes to the table. The id was read into a local first because the pointer is
        // empty after release.
        AddCameraToList(camera.release(), id);
    }
    BuildRoomCameraList();
    return true;
}

void CreateDefaultCamera() { g_DefaultCameraID = g_CM.CreateCamera()->GetID(); }

// Returns the upright box around a rotated rectangle whose corners run from (0, 0) to (right,
// bottom); left and top are not read once the angle exceeds the epsilon. With right = 4, bottom =
// 2 and 90 degrees about (0, 0), the corners land at about (0, 0), (0, 4), (-2, 4) and (-2, 0),
// giving left -2, top 0, right 0, bottom 4.
tagVXRECT RotateRectAroundOrigin(tagVXRECT rect, float angle, float ox, float oy) {
    if (std::fabs(double(angle)) <= g_KVLMathEpsilon) return rect;
    const double theta = double(angle) * std::numbers::pi / 180.0;
    const float s = float(std::sin(theta)), c = float(std::cos(theta));
    const float xs[4] = {0, rect.right, rect.right, 0}, ys[4] = {0, 0, rect.bottom, rect.bottom};
    // Starting from an inverted infinite box lets the first corner set all four sides.
    tagVXRECT out{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int k = 0; k < 4; ++k) {
        const float x = ox + (xs[k] - ox) * c - (ys[k] - oy) * s;
        const float y = oy + (xs[k] - ox) * s + (ys[k] - oy) * c;
        out.left = std::min(out.left, x);
        out.top = std::min(out.top, y);
        out.right = std::max(out.right, x);
        out.bottom = std::max(out.bottom, y);
    }
    return out;
}
