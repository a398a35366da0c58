/*
 * Builds rotation, camera and projection matrices in the caller's storage and keeps no state
 * between calls. The single-axis rotations share SetPlaneRotation and the two perspective builders
 * share SetPerspective. Both helpers first overwrite all 16 elements, so the old contents of the
 * target never matter.
 */
#include "runtime/core/matrix.h"

#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;

void SetIdentity(vxMatrix& matrix) {
    for (int k = 0; k < 16; ++k) matrix.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

void SetZero(vxMatrix& matrix) {
    for (float& e : matrix.m) e = 0.0f;
}

inline float Dot(const vxVector3& a, const vxVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline vxVector3 Cross(const vxVector3& a, const vxVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero rather than turning into NaNs.
inline vxVector3 Normalise(vxVector3 v) {
    float length = std::sqrt(Dot(v, v));
    if (length > 0.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return v;
}

// Identity, then the plane (i, j) gets cos on the diagonal, `sinIJ` at (i, j)
// and `-sinIJ` at (j, i).
void SetPlaneRotation(vxMatrix& matrix, int i, int j, float degrees, float signIJ) {
    float a = degrees * kDegToRad;
    float c = std::cos(a), s = std::sin(a);
    SetIdentity(matrix);
    matrix.at(i, i) = c;
    matrix.at(j, j) = c;
    matrix.at(i, j) = signIJ * s;
    matrix.at(j, i) = -signIJ * s;
}

// Left-handed perspective: depth near..far maps to 0..1 after the divide by
// w = z (m23 = 1, m33 = 0). far != near.
void SetPerspective(vxMatrix& matrix, float xScale, float yScale, float nearZ, float farZ) {
    SetZero(matrix);
    matrix.m[0] = xScale;
    matrix.m[5] = yScale;
    // With near 1 and far 3 this is 1.5 and m[14] is -1.5: z = 1 gives 0 / 1 = 0, z = 3 gives 3 /
    // 3 = 1.
    matrix.m[10] = farZ / (farZ - nearZ);
    matrix.m[11] = 1.0f;
    matrix.m[14] = -nearZ * farZ / (farZ - nearZ);
}

}  // namespace

// The signs fix the turning direction for row vectors: at 90 degrees X takes +y to -z, Y takes +x
// to +z, and Z takes +x to -y.
void vxMatrix::SetXRotation(vxMatrix& matrix, float degrees) { SetPlaneRotation(matrix, 1, 2, degrees, -1.0f); }
void vxMatrix::SetYRotation(vxMatrix& matrix, float degrees) { SetPlaneRotation(matrix, 0, 2, degrees, 1.0f); }
void vxMatrix::SetZRotation(vxMatrix& matrix, float degrees) { SetPlaneRotation(matrix, 0, 1, degrees, -1.0f); }

void vxMatrix::CreateRotationAxis(vxMatrix& matrix, vxVector3& axis, float degrees) {
    axis = Normalise(axis);
    float a = degrees * kDegToRad;
    // Needs the unit axis from above, or the result would also scale. Axis (0, 0, 2) at 90 degrees
    // becomes (0, 0, 1) with c = 0, s = 1, t = 1, so m[1] = 1 and +x goes to +y.
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    float* m = matrix.m;
    m[0] = t * x * x + c;
    m[1] = t * x * y + z * s;
    m[2] = t * x * z - y * s;
    m[3] = 0.0f;
    m[4] = t * x * y - z * s;
    m[5] = t * y * y + c;
    m[6] = t * y * z + x * s;
    m[7] = 0.0f;
    m[8] = t * x * z + y * s;
    m[9] = t * y * z - x * s;
    m[10] = t * z * z + c;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void vxMatrix::LookAtLH(vxMatrix& matrix, const vxVector3& eye, const vxVector3& at, const vxVector3& up) {
    vxVector3 z = Normalise({at.x - eye.x, at.y - eye.y, at.z - eye.z});
    // The operand order keeps the basis left-handed: up (0, 1, 0) with z (0, 0, 1) gives x (1, 0,
    // 0). `up` need not be perpendicular to z, since y is rebuilt below, but it must not be
    // parallel to it.
    vxVector3 x = Normalise(Cross(Normalise(up), z));
    vxVector3 y = Normalise(Cross(z, x));
    float* m = matrix.m;
    m[0] = x.x;
    m[1] = y.x;
    m[2] = z.x;
    m[3] = 0.0f;
    m[4] = x.y;
    m[5] = y.y;
    m[6] = z.y;
    m[7] = 0.0f;
    m[8] = x.z;
    m[9] = y.z;
    m[10] = z.z;
    m[11] = 0.0f;
    // The axes fill the columns, so this row moves the eye to the origin of view space.
    m[12] = -Dot(x, eye);
    m[13] = -Dot(y, eye);
    m[14] = -Dot(z, eye);
    m[15] = 1.0f;
}

void vxMatrix::PerspectiveFovLH(vxMatrix& matrix, float fovY, float aspect, float nearZ, float farZ) {
    if (fovY == 0.0f || aspect == 0.0f || farZ - nearZ == 0.0f) {
        SetIdentity(matrix);
        return;
    }
    // A fovY of pi/2 gives y = 1; an aspect of 2 then halves the x scale to 0.5.
    float y = 1.0f / std::tan(fovY / 2.0f);
    SetPerspective(matrix, y / aspect, y, nearZ, farZ);
}

void vxMatrix::PerspectiveLH(vxMatrix& matrix, float width, float height, float nearZ, float farZ) {
    if (width == 0.0f || height == 0.0f || farZ - nearZ == 0.0f) {
        SetIdentity(matrix);
        return;
    }
    // Width and height are measured at the near plane: there x = width / 2 becomes nearZ, and the
    // divide by w = nearZ gives 1.
    SetPerspective(matrix, 2.0f * nearZ / width, 2.0f * nearZ / height, nearZ, farZ);
}

void vxMatrix::OrthoLH(vxMatrix& matrix, float width, float height, float nearZ, float farZ) {
    if (width == 0.0f || height == 0.0f || farZ - nearZ == 0.0f) {
        SetIdentity(matrix);
        return;
    }
    SetZero(matrix);
    matrix.m[0] = 2.0f / width;
    matrix.m[5] = 2.0f / height;
    // Depth is linear here because w stays 1: near 1 and far 5 give 0.25 * z - 0.25, so 1 maps to
    // 0 and 5 to 1.
    matrix.m[10] = 1.0f / (farZ - nearZ);
    matrix.m[14] = nearZ / (nearZ - farZ);
    matrix.m[15] = 1.0f;
}

void vxMatrix::Transpose(vxMatrix& destination, const vxMatrix& source) {
    // Collected in a temporary so that destination may be the source.
    float r[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r[4 * col + row] = source.m[4 * row + col];
    for (int k = 0; k < 16; ++k) destination.m[k] = r[k];
}
