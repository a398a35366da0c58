#pragma once
// Maths and vector built-ins: rounding, powers, logarithms, trigonometry in
// radians and degrees, min/max/mean/median, clamp and lerp, the 2D/3D
// geometry that moves objects, and the comparison epsilon.
//
// Precision: the scalar functions compute in double; point_distance(_3d),
// point_direction, lengthdir_x/y, angle_difference and the normalised dot
// products compute in float (their π is the float 3.1415927). Angles in the
// d* functions and the geometry are degrees, counter-clockwise on a screen
// whose y axis points down (direction 90 is up, negative y).
#include <cmath>
#include <cstdint>

#include "runtime/script/value/value.h"

class VXRValue;

// The two runs of maths rows in the Math family (whose order is in
// runtime/run/builtin_registry_init.cpp): abs ... radtodeg, arctan2,
// darctan2, power, logn, min, max, mean, median, choose, clamp, lerp ...
void InitMathScalarFunctions();
// ... and, after the string built-ins, angle_difference, math_set_epsilon,
// math_get_epsilon, point_distance, point_direction, lengthdir_x,
// lengthdir_y, point_distance_3d, dot_product,
// dot_product_normalised/_normalized, dot_product_3d and
// dot_product_3d_normalised/_normalized.
void InitMathGeometryFunctions();

inline constexpr double MATH_PI = 3.141592653589793;
inline constexpr float MATH_PI_F = 3.1415927f;

// ---------------------------------------------------------------------------
// Engine (plain numbers)
// ---------------------------------------------------------------------------

// Nearest integer, halves to even, through a signed 64-bit integer so that
// round(-0.5) is +0. NaN, infinities and magnitudes of 2^52 and more (already
// whole) come back unchanged.
inline double MathRound(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;
    return double(std::llrint(x));
}

// 1, 0 or -1 (NaN gives -1).
inline double MathSign(double x) { return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0); }

// Fractional part with the sign of x (0 for infinities).
inline double MathFrac(double x) {
    double whole;
    return std::modf(x, &whole);
}

// min(high, max(low, x)) where a comparison with a NaN keeps the value it
// has: low > high gives high, NaN bounds are ignored, a NaN x stays NaN.
inline double MathClamp(double x, double low, double high) {
    double v = low > x ? low : x;
    return high < v ? high : v;
}

// Signed difference a - b in degrees, in [-180, 180), single precision.
inline float MathAngleDifference(float a, float b) {
    const float d = std::fmod(a - b, 360.0f);
    return std::fmod(d + 540.0f, 360.0f) - 180.0f;
}

// A single-precision length whose fractional part is below 1e-4 in
// magnitude becomes its whole part (truncated toward zero; never -0).
inline float MathSnap(float v) {
    float whole;
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < 0.0001f ? whole + 0.0f : v;
}

// x when it lies within [-1 - epsilon, 1 + epsilon], clamped to [-1, 1];
// false for anything outside the band and for NaN.
bool MathUnitArgument(double x, double epsilon, double* clamped);

// Middle value of `count` numbers (the upper middle for an even count, no
// averaging); NaN sorts above every number. Sorts `values` in place. 0 for
// no values.
double MathMedian(double* values, int count);

// Accepts 0 <= e < 1 (0 becoming 1e-11), stores it in g_KVLMathEpsilon and
// hands it to linked compiled code; false (nothing changed) otherwise.
bool MathSetEpsilon(double e);

// ---------------------------------------------------------------------------
// Direct forms for compiled code
// ---------------------------------------------------------------------------

inline double VXKVL_abs(double x) { return std::fabs(x); }
inline double VXKVL_sign(double x) { return MathSign(x); }
inline double VXKVL_sin(double x) { return std::sin(x); }
inline double VXKVL_cos(double x) { return std::cos(x); }
inline double VXKVL_degtorad(double x) { return (x * MATH_PI) / 180.0; }
inline double VXKVL_clamp(double x, double low, double high) { return MathClamp(x, low, high); }

// Direction from (x1, y1) to (x2, y2), 0 <= d < 360.
inline float VXKVL_point_direction(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    const float a = std::atan2(dy, dx) * 180.0f / MATH_PI_F;
    return a > 0.0f ? 360.0f - a : 0.0f - a;  // 0 - a: never -0
}

inline float VXKVL_lengthdir_x(float length, float direction) {
    return MathSnap(length * std::cos(direction * MATH_PI_F / 180.0f));
}

inline float VXKVL_lengthdir_y(float length, float direction) {
    return MathSnap(length * std::sin(direction * -MATH_PI_F / 180.0f));
}

// A copy of the smallest (largest) of the `count` values, read as numbers;
// ties keep the earliest, a NaN never wins. The real 0 for no values.
// Returns result.
VXRValue& VXKVL_min(VXRValue& result, int count, VXRValue** args);
VXRValue& VXKVL_max(VXRValue& result, int count, VXRValue** args);
