/*
 * Builds the view, projection and world matrices and hands them to the back end through
 * Graphics::SetMatrix. The world matrix has no copy here: the "add" operations, the stack push and
 * GR_3D_TransformVertex read it back through World(), so they work on whatever was set last. The
 * projection functions also record their kind and near and far distances in the g_Proj globals and
 * switch g_SpriteIgnoreCull. The saved-matrix stack holds world matrices only, never the view or
 * projection.
 */
#include "runtime/gfx/transforms.h"

#include <cmath>

#include "runtime/core/matrix.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/render_targets.h"

float GR_Depth = 0.0f;
bool g_ProjIsOrtho = true;
float g_ProjNear = 1.0f;
float g_ProjFar = 32000.0f;

namespace {

constexpr float kDegToRad = 0.017453292f;

// mstacktop is the index of the newest saved matrix, -1 when the stack is empty. Entries above it
// are stale and get overwritten by later pushes.
vxMatrix mstack[MAXMSTACK + 1];
int mstacktop = -1;

vxMatrix Identity() {
    vxMatrix m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// Points are row vectors, so the translation sits in elements 12 to 14, where
// GR_3D_TransformVertex reads it.
vxMatrix Translation(float x, float y, float z) {
    vxMatrix m = Identity();
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

vxMatrix Scaling(float x, float y, float z) {
    vxMatrix m{};
    m.m[0] = x, m.m[5] = y, m.m[10] = z, m.m[15] = 1.0f;
    return m;
}

// The angle is passed on unconverted, unlike the projection functions, which multiply degrees by
// kDegToRad.
vxMatrix RotationX(float angle) {
    vxMatrix m;
    vxMatrix::SetXRotation(m, angle);
    return m;
}
vxMatrix RotationY(float angle) {
    vxMatrix m;
    vxMatrix::SetYRotation(m, angle);
    return m;
}
vxMatrix RotationZ(float angle) {
    vxMatrix m;
    vxMatrix::SetZRotation(m, angle);
    return m;
}
// Negated angle: about (1, 0, 0) this equals RotationX(angle).
vxMatrix RotationAxis(float x, float y, float z, float angle) {
    vxMatrix m;
    vxVector3 axis{x, y, z};
    vxMatrix::CreateRotationAxis(m, axis, -angle);
    return m;
}

vxMatrix World() {
    vxMatrix m;
    Graphics::GetMatrix(eMT_World, m.m);
    return m;
}

void SetWorld(const vxMatrix& m) { Graphics::SetMatrix(eMT_World, m.m); }

// The new matrix goes on the right, so it acts on the already transformed point: after a
// translation of 10, adding a scaling of 2 takes x = 1 to (1 + 10) * 2 = 22.
void AddWorld(const vxMatrix& m) {
    vxMatrix world = World();
    world.Multiply(world, m);
    SetWorld(world);
}

// The view looking at the centre of the rectangle from `distance` in front,
// turned by `angle` degrees.
void CentredView(float x, float y, float w, float h, float angle, float distance) {
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const float radians = -angle * kDegToRad;
    vxMatrix view;
    // The up vector carries the turn: angle 0 gives (0, 1, 0), angle 90 gives about (-1, 0, 0).
    vxMatrix::LookAtLH(view, {cx, cy, distance}, {cx, cy, 0.0f}, {std::sin(radians), std::cos(radians), 0.0f});
    Graphics::SetMatrix(eMT_View, view.m);
}

}  // namespace

float ClampDepth(float depth) { return depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth; }

void GR_3D_Set_Depth(float depth) { GR_Depth = ClampDepth(depth); }

// Changes the view alone; the projection and the g_Proj globals keep their last values.
void GR_3D_Projection_LookAt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                             float yup, float zup) {
    vxMatrix view;
    vxMatrix::LookAtLH(view, {xfrom, yfrom, zfrom}, {xto, yto, zto}, {xup, yup, zup});
    Graphics::SetMatrix(eMT_View, view.m);
}

void GR_3D_Projection_LookAt_Ext(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                                 float yup, float zup, float angle, float aspect, float znear, float zfar) {
    GR_3D_Projection_LookAt(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
    g_ProjIsOrtho = false;
    g_ProjNear = znear;
    g_ProjFar = zfar;
    const float r = float(g_RenderTargetActive);
    vxMatrix projection;
    // r multiplies both the field of view and the aspect: a negative r flips the vertical scale,
    // while in the horizontal scale (vertical scale divided by aspect) the two signs cancel.
    vxMatrix::PerspectiveFovLH(projection, angle * kDegToRad * r, r * aspect, znear, zfar);
    Graphics::SetMatrix(eMT_Projection, projection.m);
    g_SpriteIgnoreCull = false;
}

void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle) {
    // With the eye at z = -16000 and a far distance of 32000, the far plane falls on z = 16000,
    // the upper limit of ClampDepth.
    CentredView(x, y, w, h, angle, -16000.0f);
    g_ProjIsOrtho = true;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
    vxMatrix projection;
    vxMatrix::OrthoLH(projection, w, -h * float(g_RenderTargetActive), 1.0f, 32000.0f);
    Graphics::SetMatrix(eMT_Projection, projection.m);
    g_SpriteIgnoreCull = true;
}

void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle) {
    CentredView(x, y, w, h, angle, -w);
    g_ProjIsOrtho = false;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
    vxMatrix projection;
    // w / w would be NaN for a zero width: a zero width or height gives the
    // identity, as the builder does for its own degenerate input.
    if (w == 0.0f || h == 0.0f)
        projection = Identity();
    else
        vxMatrix::PerspectiveLH(projection, w / w, float(g_RenderTargetActive) * (h / w), 1.0f, 32000.0f);
    Graphics::SetMatrix(eMT_Projection, projection.m);
    g_SpriteIgnoreCull = false;
}

void GR_3D_Transform_Set_Identity() { SetWorld(Identity()); }
void GR_3D_Transform_Set_Translation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_Transform_Set_Scaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Set_Rotation_X(float angle) { SetWorld(RotationX(angle)); }
void GR_3D_Transform_Set_Rotation_Y(float angle) { SetWorld(RotationY(angle)); }
void GR_3D_Transform_Set_Rotation_Z(float angle) { SetWorld(RotationZ(angle)); }
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float angle) {
    SetWorld(RotationAxis(x, y, z, angle));
}

void GR_3D_Transform_Add_Translation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_3D_Transform_Add_Scaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Add_Rotation_X(float angle) { AddWorld(RotationX(angle)); }
void GR_3D_Transform_Add_Rotation_Y(float angle) { AddWorld(RotationY(angle)); }
void GR_3D_Transform_Add_Rotation_Z(float angle) { AddWorld(RotationZ(angle)); }
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float angle) {
    AddWorld(RotationAxis(x, y, z, angle));
}

bool GR_3D_Transform_Stack_Clear() {
    mstacktop = -1;
    return true;
}

bool GR_3D_Transform_Stack_Empty() { return mstacktop < 0; }

// Saves the current world matrix and leaves it in force. The 51st push fills index 50; the next
// returns false and saves nothing.
bool GR_3D_Transform_Stack_Push() {
    if (mstacktop > MAXMSTACK - 1) return false;
    mstack[++mstacktop] = World();
    return true;
}

// Restores and removes the newest saved matrix. On an empty stack the world matrix is left as it
// was.
bool GR_3D_Transform_Stack_Pop() {
    if (mstacktop < 0) return false;
    SetWorld(mstack[mstacktop--]);
    return true;
}

// Restores the newest matrix but keeps it saved, so it can be returned to repeatedly.
bool GR_3D_Transform_Stack_Top() {
    if (mstacktop < 0) return false;
    SetWorld(mstack[mstacktop]);
    return true;
}

// Drops the newest matrix without touching the current world matrix.
bool GR_3D_Transform_Stack_Discard() {
    if (mstacktop < 0) return false;
    --mstacktop;
    return true;
}

void GR_3D_TransformVertex(float& x, float& y, float& z) {
    const vxMatrix m = World();
    // All three results are computed before any is stored, because each needs the original x, y
    // and z.
    const float nx = m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12];
    const float ny = m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13];
    const float nz = m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14];
    x = nx, y = ny, z = nz;
}
