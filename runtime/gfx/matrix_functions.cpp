/*
 * Gives scripts their matrix and light functions: arrays of 16 numbers are checked, copied into
 * float matrices, worked on, and handed back in a new array or in a result array the caller
 * passed. matrix_get and matrix_set reach the back end's matrices, while the stack functions work
 * only on g_matstack, so a script has to pass a stack entry to matrix_set itself. Light calls keep
 * their values in the g_Light arrays, which draw_light_get reads, and forward them to the GR_
 * functions. Init3DFunctions has to run first, because it registers the functions and puts the
 * identity into the stack's base entry.
 */
#include "runtime/gfx/matrix_functions.h"

#include <cmath>
#include <cstring>

#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/gpu_state_functions.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/debug_output_functions.h"

float g_Light_Direction[8][4] = {};
float g_Light_Point[8][4] = {};
float g_Light_Colours[8][4] = {};
float g_Light_Enable[8] = {};
int g_Light_Type[8] = {};
// Opaque black until a script sets another ambient colour.
uint32_t g_AmbientColour = 0xFF000000u;
bool g_LightingEnabled = false;
// Entry g_matstacktop is the current one and entry 0 is present at all times, so the 51 entries
// leave room for 50 pushes.
vxMatrix g_matstack[kMatrixStackTop + 1];
int g_matstacktop = 0;

namespace {

// Vertices are multiplied as rows here, so a translation sits in elements 12 to 14, which are zero
// in the identity.
const vxMatrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The mask strips the extra bits of `kind` before the comparison. Null for a non-array lets
// callers use this as a plain type test too.
RefDynamicArrayOfRValue* ArrayOf(const RValue* value) {
    return (value->kind & KIND_MASK) == VALUE_ARRAY ? value->pRefArray : nullptr;
}

// A script matrix: an array of exactly 16 numbers.
bool IsMatrix(const RValue* value) {
    // ReadMatrix indexes 16 cells without looking, so both the length and the cell storage are
    // settled here.
    const RefDynamicArrayOfRValue* a = ArrayOf(value);
    return a != nullptr && a->length == 16 && a->m_Array != nullptr;
}

// Call only after IsMatrix has accepted the value. Numbers narrow from double to float: a script's
// 0.1 comes back from a matrix as about 0.10000000149.
vxMatrix ReadMatrix(const RValue* value) {
    vxMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = float(REAL_RValue_Ex(&value->pRefArray->m_Array[i]));
    return m;
}

// Overwrites the first `n` cells, so the array must have at least that many.
void Fill(RefDynamicArrayOfRValue* array, const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        RValue& cell = array->m_Array[i];
        // A result array passed by a script may hold strings or arrays; they are released before
        // the cell becomes a plain number.
        FREE_RValue(&cell);
        cell.val = double(values[i]);
        cell.flags = 0;
        cell.kind = VALUE_REAL;
    }
}

// For results with no array to reuse; the new array has exactly `n` cells and becomes the
// function's return value.
void NewArray(RValue& result, const float* values, int n) {
    RefDynamicArrayOfRValue* array = NewScriptArray(n);
    Fill(array, values, n);
    VXSetArray(&result, array);
}

// The optional result array at args[i] when given: true with *out set (or
// null when absent); false after "<name>::Illegal result matrix, expecting
// an array with <n> elements".
bool ResultArg(int argc, RValue* args, int i, const char* name, int n, RefDynamicArrayOfRValue** out) {
    *out = nullptr;
    if (argc <= i) return true;
    RefDynamicArrayOfRValue* a = ArrayOf(&args[i]);
    // The length has to match exactly, so Fill replaces the whole array and a longer one is
    // refused as well.
    if (a == nullptr || a->length != n || a->m_Array == nullptr) {
        VXError("%s::Illegal result matrix, expecting an array with %d elements", name, n);
        return false;
    }
    *out = a;
    return true;
}

// With a result array given, only its cells change and `result` is left untouched. Callers have
// finished reading their inputs by now, so the result array may also be one of the operands.
void Deliver(RValue& result, RefDynamicArrayOfRValue* into, const vxMatrix& m) {
    if (into != nullptr) {
        Fill(into, m.m, 16);
    } else {
        NewArray(result, m.m, 16);
    }
}

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1 && argc != 2) return VXError("matrix_get::Illegal argument count expected 1 or 2 got %d", argc);
    // The unsigned conversion lets one comparison catch negatives too: -1 becomes 4294967295 and
    // is refused.
    const uint32_t kind = uint32_t(VXGetInt32(args, 0));
    if (kind > 2) return VXError("Illegal matrix type");
    RefDynamicArrayOfRValue* into;
    if (!ResultArg(argc, args, 1, "matrix_get", 16, &into)) return;
    vxMatrix m;
    Graphics::GetMatrix(eMatrix(kind), m.m);
    Deliver(result, into, m);
}

// Reads args[1] without checking the count, relying on the 2 arguments it is registered with; the
// array itself is checked in VXKVL_SetMatrix.
void F_MatrixSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const uint32_t kind = uint32_t(VXGetInt32(args, 0));
    if (kind > 2) return VXError("Illegal matrix type");
    VXKVL_SetMatrix(int(kind), &args[1]);
}

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*) { NewArray(result, kIdentity.m, 16); }

// Takes position in v[0..2], rotation in degrees in v[3..5] and scale in v[6..8], with an optional
// result array as the tenth argument.
void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 9 && argc != 10) return VXError("matrix_build::Illegal argument count expected 9 or 10 got %d", argc);
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = VXGetFloat(args, i);
    RefDynamicArrayOfRValue* into;
    if (!ResultArg(argc, args, 9, "matrix_build", 16, &into)) return;
    // Degrees to radians with the single-precision factor the world matrices use.
    const float rad = 0.017453292f;
    // The angles are negated, which sets the turning direction: with unit scale and only v[5] =
    // 90, sc is -1 and cc is 0, so the point (1, 0, 0) lands on (0, -1, 0).
    const float a = -v[3] * rad, b = -v[4] * rad, c = -v[5] * rad;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c), cc = std::cos(c);
    const float xs = v[6], ys = v[7], zs = v[8];
    // Each scale multiplies a column, so with row vectors it acts along the output axes after the
    // rotation. The last row then adds the position, unscaled.
    const vxMatrix m = {{(cc * cb - sa * sb * sc) * xs, (sc * cb + sa * sb * cc) * ys, -sb * ca * zs, 0,  //
                         -sc * ca * xs, ca * cc * ys, sa * zs, 0,                                      //
                         (cc * sb + sa * cb * sc) * xs, (sc * sb - sa * cb * cc) * ys, ca * cb * zs, 0,  //
                         v[0], v[1], v[2], 1}};
    Deliver(result, into, m);
}

void F_MatrixBuildLookat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 9 && argc != 10)
        return VXError("matrix_build_lookat::Illegal argument count expected 9 or 10 got %d", argc);
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = VXGetFloat(args, i);
    RefDynamicArrayOfRValue* into;
    if (!ResultArg(argc, args, 9, "matrix_build_lookat", 16, &into)) return;
    vxMatrix m;
    // The nine numbers go in as three vectors: eye, target and up, for a left-handed view matrix.
    vxMatrix::LookAtLH(m, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    Deliver(result, into, m);
}

// The three projections: 0 ortho, 1 perspective, 2 perspective with a field of view.
template <int Kind>
void F_MatrixBuildProjection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Indexed by Kind, so the three instantiations share one body and still report errors under
    // their own script name.
    static const char* const names[] = {"matrix_build_projection_ortho", "matrix_build_projection_perspective",
                                        "matrix_build_projection_perspective_fov"};
    const char* name = names[Kind];
    if (argc != 4 && argc != 5) return VXError("%s::Illegal argument count expected 4 or 5 got %d", name, argc);
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = VXGetFloat(args, i);
    // A perspective matrix divides by these values, so zero is turned away before any matrix is
    // built.
    if (Kind == 1 && (v[0] == 0 || v[1] == 0)) return VXError("%s() - can't have width or height of zero", name);
    if (Kind == 2 && (v[0] == 0 || v[1] == 0)) return VXError("%s() - can't have fov or aspect of zero", name);
    RefDynamicArrayOfRValue* into;
    if (!ResultArg(argc, args, 4, name, 16, &into)) return;
    vxMatrix m;
    if (Kind == 0) vxMatrix::OrthoLH(m, v[0], v[1], v[2], v[3]);
    if (Kind == 1) vxMatrix::PerspectiveLH(m, v[0], v[1], v[2], v[3]);
    // Scripts give the field of view in degrees and the builder takes radians: 60 becomes about
    // 1.0472.
    if (Kind == 2) vxMatrix::PerspectiveFovLH(m, v[0] * 0.017453292f, v[1], v[2], v[3]);
    Deliver(result, into, m);
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 2 && argc != 3) return VXError("Illegal argument count expected 2 or 3 got %d", argc);
    // Type and size are tested separately so that each has its own message; both operands pass
    // before anything is read.
    for (int i = 0; i < 2; ++i) {
        if (ArrayOf(&args[i]) == nullptr) return VXError("Illegal argument type expected array");
        if (!IsMatrix(&args[i])) return VXError("Illegal matrix expected array with 16 elements");
    }
    RefDynamicArrayOfRValue* into;
    if (!ResultArg(argc, args, 2, "matrix_multiply", 16, &into)) return;
    vxMatrix m;
    // ReadMatrix returns copies, so writing the product into one of the operand arrays later does
    // no harm.
    vxMatrix::Multiply(m, ReadMatrix(&args[0]), ReadMatrix(&args[1]));
    Deliver(result, into, m);
}

// Four arguments give a three-element result with w taken as 1; five or six give all four
// components. The result is not divided by w in either form.
void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || ArrayOf(&args[0]) == nullptr) return VXError("Illegal argument type");
    if (argc < 4 || argc > 6) return;
    if (!IsMatrix(&args[0])) return VXError("matrix_transform_vertex: Illegal matrix expected array with 16 elements");
    const vxMatrix m = ReadMatrix(&args[0]);
    const float x = VXGetFloat(args, 1), y = VXGetFloat(args, 2), z = VXGetFloat(args, 3);
    // With a matrix that only moves by (10, 20, 30), the point (1, 2, 3) becomes (11, 22, 33).
    if (argc == 4) {
        const float out[3] = {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12], m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
                              m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]};
        return NewArray(result, out, 3);
    }
    // Undefined stands for 1, so a script can pass a result array without choosing a w. A w of 0
    // drops the translation: (1, 2, 3) then stays (1, 2, 3) under a pure move.
    const float w = (args[4].kind & KIND_MASK) == VALUE_UNDEFINED ? 1.0f : VXGetFloat(args, 4);
    RefDynamicArrayOfRValue* into = nullptr;
    // A sixth argument that is not an array is ignored and a new array is returned; an array of
    // the wrong length is an error.
    if (argc == 6 && ArrayOf(&args[5]) != nullptr && !ResultArg(argc, args, 5, "matrix_transform_vertex", 4, &into))
        return;
    const float out[4] = {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12] * w, m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13] * w,
                          m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14] * w, m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15] * w};
    if (into != nullptr) return Fill(into, out, 4);
    NewArray(result, out, 4);
}

void F_MatrixInverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1 && argc != 2) return VXError("matrix_inverse: Illegal argument count expected 1 got %d", argc);
    if (ArrayOf(&args[0]) == nullptr) return VXError("matrix_inverse: Illegal argument type expected array");
    if (!IsMatrix(&args[0])) return VXError("matrix_inverse: Illegal matrix expected array with 16 elements");
    RefDynamicArrayOfRValue* into;
    if (!ResultArg(argc, args, 1, "matrix_inverse", 16, &into)) return;
    vxMatrix m = ReadMatrix(&args[0]);
    // A matrix without an inverse returns undefined and leaves the caller's result array as it
    // was.
    if (!MatrixInvert(m)) return VXSetUndefined(&result);
    Deliver(result, into, m);
}

void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    // Queued vertices are drawn first, since they may still use the textures about to be flushed.
    Graphics::Flush();
    Graphics::TextureFlush(false);
    // The debug hook is optional and may be null.
    if (g_pDebugAddTag != nullptr) g_pDebugAddTag(4, "Flushed all textures");
}

void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    Graphics::Flush();
}

// The new entry is written one above the top and the top moves last, so a refused argument leaves
// the stack as it was.
void F_MatrixStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // At 50 the write below would go to index 51, one past the end of the array.
    if (g_matstacktop >= kMatrixStackTop) return VXError("matrix_stack_push() - stack is full");
    if (argc == 0) {
        // Without an argument the current entry is duplicated, so later changes can be undone by a
        // pop.
        g_matstack[g_matstacktop + 1] = g_matstack[g_matstacktop];
    } else {
        if (ArrayOf(&args[0]) == nullptr) return VXError("matrix_stack_push() - argument must be matrix");
        if (!IsMatrix(&args[0])) return VXError("matrix_stack_push() - matrix not valid");
        vxMatrix::Multiply(g_matstack[g_matstacktop + 1], ReadMatrix(&args[0]), g_matstack[g_matstacktop]);
    }
    ++g_matstacktop;
}

// Popping the base entry is not an error: it resets that entry to the identity, so there is still
// a current matrix afterwards.
void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (g_matstacktop == 0) {
        g_matstack[0] = kIdentity;
        return;
    }
    --g_matstacktop;
}

// Replaces the current entry without combining it with the one below; the depth stays the same.
void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1 || ArrayOf(&args[0]) == nullptr) return VXError("matrix_stack_set() - expects matrix");
    if (!IsMatrix(&args[0])) return VXError("matrix_stack_set() - Illegal matrix");
    g_matstack[g_matstacktop] = ReadMatrix(&args[0]);
}

// Only entry 0 needs resetting, because a push writes each higher entry before it can be read.
void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_matstacktop = 0;
    g_matstack[0] = kIdentity;
}

// The script gets a copy; changing its cells does not change the stack.
void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*) {
    NewArray(result, g_matstack[g_matstacktop].m, 16);
}

// Empty means that no push is outstanding. The base entry may still hold a matrix other than the
// identity after matrix_stack_set.
void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_matstacktop == 0 ? 1 : 0);
}

// ---- lights ------------------------------------------------------------------------

// The light index of args[0], or -1 after the range error.
int LightIndex(RValue* args) {
    // As unsigned, a negative index becomes a huge number and fails the same test as 8 and above.
    const uint32_t index = uint32_t(VXGetInt32(args, 0));
    if (index >= 8) {
        VXError("Light index out of range - must be between 0 and 7 (inclusive)");
        return -1;
    }
    return int(index);
}

// Red is the lowest byte: 0x0080FF gives red 1, green about 0.502 and blue 0. The top byte is
// ignored and alpha is fixed at 1.
void SetColourEntry(int i, uint32_t colour) {
    g_Light_Colours[i][0] = float(colour & 0xFF) * 0.003921569f;
    g_Light_Colours[i][1] = float((colour >> 8) & 0xFF) * 0.003921569f;
    g_Light_Colours[i][2] = float((colour >> 16) & 0xFF) * 0.003921569f;
    g_Light_Colours[i][3] = 1.0f;
}

void F_LightDefineAmbient(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Kept exactly as given, without forcing the alpha byte as the light definitions do for their
    // colours.
    g_AmbientColour = uint32_t(VXGetInt32(args, 0));
    GR_3D_Set_Ambient(g_AmbientColour);
}

void F_LightDefineDirection(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int i = LightIndex(args);
    if (i < 0) return;
    const float dx = VXGetFloat(args, 1), dy = VXGetFloat(args, 2), dz = VXGetFloat(args, 3);
    const uint32_t colour = uint32_t(VXGetInt32(args, 4));
    // The inverse length, used to scale the direction to length 1.
    const float n = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    // Stored pointing back towards the light, while the GR_ call below gets the direction as
    // given: (0, 0, 5) is stored with z -1 and passed on with z 1.
    const float d[4] = {-dx * n, -dy * n, -dz * n, 1.0f};
    std::memcpy(g_Light_Direction[i], d, sizeof d);
    // An index can change from point to directional, so the row of the other kind is cleared and
    // no old position remains.
    std::memset(g_Light_Point[i], 0, sizeof g_Light_Point[i]);
    SetColourEntry(i, colour);
    g_Light_Type[i] = 0;
    GR_3D_Light_Define_Direction(i, dx * n, dy * n, dz * n, colour | 0xFF000000u);
}

void F_LightDefinePoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int i = LightIndex(args);
    if (i < 0) return;
    // Position and range are stored and forwarded unchanged, unlike a direction, which is
    // normalised and negated.
    const float p[4] = {VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4)};
    const uint32_t colour = uint32_t(VXGetInt32(args, 5));
    std::memset(g_Light_Direction[i], 0, sizeof g_Light_Direction[i]);
    std::memcpy(g_Light_Point[i], p, sizeof p);
    SetColourEntry(i, colour);
    g_Light_Type[i] = 1;
    GR_3D_Light_Define_Point(i, p[0], p[1], p[2], p[3], colour | 0xFF000000u);
}

// Switches the light without touching its definition, so it can be turned off and on again with
// the same settings.
void F_LightEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int i = LightIndex(args);
    if (i < 0) return;
    const bool on = VXGetBool(args, 1);
    g_Light_Enable[i] = on ? 1.0f : 0.0f;
    GR_3D_Light_Enable(i, on);
}

void F_SetLighting(RValue&, CInstance*, CInstance*, int, RValue* args) {
    g_LightingEnabled = VXGetBool(args, 0);
    GR_D3D_Set_Lighting(g_LightingEnabled);
}

// The value is unsigned, so the starting colour 0xFF000000 comes back as 4278190080 rather than as
// a negative number.
void F_LightGetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_AmbientColour); }

// Returns seven numbers: enabled, type, three coordinates, range and colour.
void F_LightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) return VXError("draw_light_get() - wrong number of arguments - should take light index");
    const uint32_t i = uint32_t(VXGetInt32(args, 0));
    if (i >= 8) return VXError("draw_light_get() - light index out of range");
    const bool point = g_Light_Type[i] == 1;
    const float* c = g_Light_Colours[i];
    // Packs the floats back into bytes by truncation. The factor in SetColourEntry is slightly
    // above 1/255, so 128 comes back as 128 and not 127.
    const uint32_t colour = uint32_t(c[0] * 255) | uint32_t(c[1] * 255) << 8 | uint32_t(c[2] * 255) << 16 |
                            uint32_t(c[3] * 255) << 24;
    RefDynamicArrayOfRValue* array = NewScriptArray(7);
    // A direction is negated again to match what the script passed, but at unit length: (0, 0, 5)
    // reads back with z 1. A directional light reports 1 where a point light has its range.
    const double values[7] = {g_Light_Enable[i],
                              double(g_Light_Type[i]),
                              point ? g_Light_Point[i][0] : -g_Light_Direction[i][0],
                              point ? g_Light_Point[i][1] : -g_Light_Direction[i][1],
                              point ? g_Light_Point[i][2] : -g_Light_Direction[i][2],
                              point ? g_Light_Point[i][3] : 1.0,
                              double(colour)};
    for (int k = 0; k < 7; ++k) array->m_Array[k].val = values[k];
    VXSetArray(&result, array);
}

void F_GetLighting(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_LightingEnabled ? 1 : 0); }

}  // namespace

// Inverts by cofactors: all 16 are worked out first, then their transpose is divided by the
// determinant.
bool MatrixInvert(vxMatrix& matrix) {
    const float* a = matrix.m;
    // Cofactor (r, c) of the 4x4 matrix: signed determinant of the 3x3 minor.
    auto cofactor = [a](int r, int c) {
        float minor[9];
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (i != r && j != c) minor[k++] = a[4 * i + j];
        // The 3x3 minor left after dropping row r and column c, expanded along its first row.
        const float det = minor[0] * (minor[4] * minor[8] - minor[5] * minor[7]) -
                          minor[1] * (minor[3] * minor[8] - minor[5] * minor[6]) +
                          minor[2] * (minor[3] * minor[7] - minor[4] * minor[6]);
        // Signs alternate like a chessboard: an odd r + c flips the minor's determinant.
        return ((r + c) & 1) != 0 ? -det : det;
    };
    // `a` points into `matrix` itself, so the cofactors are collected here before any element is
    // overwritten.
    float cof[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) cof[4 * r + c] = cofactor(r, c);
    const float det = a[0] * cof[0] + a[1] * cof[1] + a[2] * cof[2] + a[3] * cof[3];
    // Only an exact zero is refused; a nearly singular matrix goes through and gets very large
    // elements.
    if (det == 0.0f) return false;
    const float inv = 1.0f / det;
    // Swapping r and c on the right does the transpose. For a diagonal of 2, 4, 5, 1 the
    // determinant is 40 and the first cofactor 20, so the first element becomes 0.5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix.m[4 * r + c] = cof[4 * c + r] * inv;
    return true;
}

// Errors are raised before the back end is touched, so a bad argument leaves all three matrices in
// place.
void VXKVL_SetMatrix(int kind, const RValue* value) {
    if (uint32_t(kind) > 2) return VXError("Illegal matrix type");
    if (ArrayOf(value) == nullptr) return VXError("Illegal argument type, expecting matrix");
    if (!IsMatrix(value)) return VXError("Illegal matrix");
    const vxMatrix m = ReadMatrix(value);
    vxMatrix other;
    // The view extents depend on view and projection together, so whichever one is not being set
    // is fetched from the back end.
    if (kind == eMT_View) {
        Graphics::GetMatrix(eMT_Projection, other.m);
        // Unless the target is marked -1, the fetched projection is mirrored in y for the extents.
        // Only this local copy changes, not the back end's matrix.
        if (g_RenderTargetActive != -1) {
            vxMatrix flip = kIdentity;
            flip.m[5] = -1;
            vxMatrix::Multiply(other, other, flip);
        }
        Graphics::SetMatrix(eMT_View, m.m);
        UpdateViewExtents(m, other);
    } else if (kind == eMT_Projection) {
        Graphics::GetMatrix(eMT_View, other.m);
        Graphics::SetMatrix(eMT_Projection, m.m);
        // Here the projection is the script's own matrix, not one read back, so it is used without
        // the mirroring.
        UpdateViewExtents(other, m);
    } else {
        // The world matrix plays no part in the view extents, so they are not recomputed.
        Graphics::SetMatrix(eMT_World, m.m);
    }
}

void Init3DFunctions() {
    // The functions added with -1 take a varying number of arguments and look at argc themselves.
    auto add = [](const char* name, TRoutine fn, int argc) { Function_Add(name, fn, argc, false); };
    add("matrix_get", F_MatrixGet, -1);
    add("matrix_set", F_MatrixSet, 2);
    add("matrix_build_identity", F_MatrixBuildIdentity, 0);
    add("matrix_build", F_MatrixBuild, -1);
    add("matrix_build_lookat", F_MatrixBuildLookat, -1);
    add("matrix_build_projection_ortho", F_MatrixBuildProjection<0>, -1);
    add("matrix_build_projection_perspective", F_MatrixBuildProjection<1>, -1);
    add("matrix_build_projection_perspective_fov", F_MatrixBuildProjection<2>, -1);
    add("matrix_multiply", F_MatrixMultiply, -1);
    add("matrix_transform_vertex", F_MatrixTransformVertex, -1);
    add("matrix_inverse", F_MatrixInverse, -1);
    add("draw_texture_flush", F_DrawTextureFlush, 0);
    add("draw_flush", F_DrawFlush, 0);
    // Drawing starts out in opaque white.
    Draw_Color = 0xFFFFFFFFu;
    add("matrix_stack_push", F_MatrixStackPush, -1);
    add("matrix_stack_pop", F_MatrixStackPop, 0);
    add("matrix_stack_set", F_MatrixStackSet, 1);
    add("matrix_stack_clear", F_MatrixStackClear, 0);
    add("matrix_stack_top", F_MatrixStackTop, 0);
    add("matrix_stack_is_empty", F_MatrixStackIsEmpty, 0);
    // Called in the middle of the list so that the gpu_ functions keep their place in the
    // registration order.
    InitGpuStateFunctions();
    add("draw_light_define_ambient", F_LightDefineAmbient, 1);
    add("draw_light_define_direction", F_LightDefineDirection, 5);
    add("draw_light_define_point", F_LightDefinePoint, 6);
    add("draw_light_enable", F_LightEnable, 2);
    add("draw_set_lighting", F_SetLighting, 1);
    add("draw_light_get_ambient", F_LightGetAmbient, 0);
    add("draw_light_get", F_LightGet, 1);
    add("draw_get_lighting", F_GetLighting, 0);
    // Starts the stack with one identity entry, which matrix_stack_top and an argumentless push
    // read.
    g_matstacktop = 0;
    g_matstack[0] = kIdentity;
}
