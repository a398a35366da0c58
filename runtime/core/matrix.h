#pragma once
// vxMatrix: the runtime's 4x4 single-precision matrix.
//  1. Row-major: element (row r, column c) is m[4 * r + c].
//  2. Points are row vectors multiplied on the left, p' = p x M, so the
//     translation lives in row 3 (m[12], m[13], m[14]); m[15] is 1 for affine
//     matrices. A x B therefore applies A first, then B.
//  3. Coordinates are left-handed: the camera looks along +z.
//  4. Rotation builders take degrees; every builder writes all 16 elements.

struct vxVector3 {
    float x, y, z;
};

struct vxMatrix {
    float m[16];

    float& at(int row, int column) { return m[4 * row + column]; }
    float at(int row, int column) const { return m[4 * row + column]; }

    // Identity apart from the 2x2 block of the rotation plane.
    static void SetXRotation(vxMatrix& matrix, float degrees);
    static void SetYRotation(vxMatrix& matrix, float degrees);
    static void SetZRotation(vxMatrix& matrix, float degrees);
    // Normalises `axis` in place (the caller's vector changes). Turns the
    // opposite way to the single-axis builders for the same angle. A zero
    // axis stays zero and gives cos(angle) on the 3x3 diagonal.
    static void CreateRotationAxis(vxMatrix& matrix, vxVector3& axis, float degrees);

    static void LookAtLH(vxMatrix& matrix, const vxVector3& eye, const vxVector3& at, const vxVector3& up);
    // fovY in radians. Identity when fovY, aspect or (far - near) is 0.
    static void PerspectiveFovLH(vxMatrix& matrix, float fovY, float aspect, float nearZ, float farZ);
    // Identity when width, height or (far - near) is 0.
    static void PerspectiveLH(vxMatrix& matrix, float width, float height, float nearZ, float farZ);
    static void OrthoLH(vxMatrix& matrix, float width, float height, float nearZ, float farZ);

    // out = a x b. Any of the three may be the same object.
    static void Multiply(vxMatrix& out, const vxMatrix& a, const vxMatrix& b) {
        float r[16];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                r[4 * row + col] = a.m[4 * row] * b.m[col] + a.m[4 * row + 1] * b.m[4 + col] +
                                   a.m[4 * row + 2] * b.m[8 + col] + a.m[4 * row + 3] * b.m[12 + col];
        for (int k = 0; k < 16; ++k) out.m[k] = r[k];
    }
    // *this = a x b; *this may be a or b.
    void Multiply(const vxMatrix& a, const vxMatrix& b) { Multiply(*this, a, b); }

    // destination = source transposed; the two may be the same object.
    static void Transpose(vxMatrix& destination, const vxMatrix& source);
};
