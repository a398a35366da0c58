// Maths and vector built-ins: argument reading and result writing over the
// engine in math_functions.h. At the bottom, the table of the whole Math
// family, which places the other general areas' rows around the maths rows.
#include "runtime/stdlib/math_functions.h"

#include <algorithm>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/call/link.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/array_functions.h"
#include "runtime/stdlib/method_functions.h"
#include "runtime/stdlib/random_functions.h"
#include "runtime/stdlib/string_builtin_support.h"
#include "runtime/stdlib/string_functions.h"
#include "runtime/stdlib/type_functions.h"

bool MathUnitArgument(double x, double epsilon, double* clamped) {
    // Written as a negated range test because comparisons with NaN are false: the NaN falls out
    // here, where a test for being outside the range would let it through. *clamped is left
    // unwritten on failure.
    if (!(x >= -1.0 - epsilon && x <= 1.0 + epsilon)) return false;
    *clamped = std::clamp(x, -1.0, 1.0);
    // With an epsilon of 0.001, 1.0005 comes out as 1.0, so acos and asin never see a value just
    // past their domain, for which they return NaN.
    return true;
}

double MathMedian(double* values, int count) {
    // Returns before values is touched, so a null pointer is fine with a count of 0.
    if (count <= 0) return 0.0;
    // Ascending, NaN above every number: a strict weak order, so the sort
    // stays within the array whatever the values.
    std::sort(values, values + count, [](double a, double b) {
        // A NaN never goes before anything, and a number goes before a NaN. Two NaNs compare as
        // equal, which plain a < b would also claim of a NaN and any number, breaking the order
        // std::sort requires.
        if (std::isnan(a)) return false;
        return std::isnan(b) || a < b;
    });
    // For 4, 1, 3, 2 the sorted order is 1, 2, 3, 4 and index 4 / 2 = 2 gives 3.
    return values[count / 2];
}

bool MathSetEpsilon(double e) {
    // The negated form rejects NaN along with values out of range.
    if (!(e >= 0.0 && e < 1.0)) return false;
    // An epsilon of exactly 0 is replaced, so the stored value stays above zero.
    g_KVLMathEpsilon = e == 0.0 ? 1e-11 : e;
    // The store comes first, so the address handed over already holds the new value. Without a
    // hook only the global changes.
    if (g_pSetLLVMVar != nullptr) g_pSetLLVMVar(1, &g_KVLMathEpsilon);
    return true;
}

namespace {

// Index of the extreme of `count` values: `number(i)` reads the i-th value
// with VXGetReal, `wins(candidate, current)` says when a later value replaces
// the current one (ties keep the earliest; a NaN never wins).
template <typename Number, typename Wins>
int PickExtreme(int count, Number number, Wins wins) {
    int best = 0;
    // Needs at least one value, since number(0) is read unconditionally; both callers deal with
    // empty input beforehand. The first value becomes current without a comparison, so a NaN in
    // first place stays: later comparisons with it are false.
    double bestNumber = number(0);
    for (int i = 1; i < count; ++i) {
        const double n = number(i);
        // Strict comparisons make ties keep the earlier index: for the maximum of 3, 7, 7 the
        // result is index 1.
        if (wins(n, bestNumber)) {
            best = i;
            bestNumber = n;
        }
    }
    return best;
}

// Plain functions rather than lambdas, so that they can serve as template arguments below.
bool Smaller(double a, double b) { return a < b; }
bool Larger(double a, double b) { return a > b; }

// Compares the arguments as doubles but returns the winning argument itself, so the result keeps
// its own kind instead of becoming a real.
template <bool (*Wins)(double, double)>
void ExtremeOfArguments(RValue& result, int argc, RValue* args) {
    if (argc <= 0) {
        VXSetReal(&result, 0.0);
        return;
    }
    const int i = PickExtreme(
        argc, [args](int k) { return VXGetReal(args, k); }, Wins);
    COPY_RValue(&result, &args[i]);
}

// The same choice for arguments that arrive as an array of pointers; each one is read as a
// one-element argument list, hence the index 0.
template <bool (*Wins)(double, double)>
VXRValue& ExtremeOfPointers(VXRValue& result, int count, VXRValue** args) {
    if (count <= 0) {
        result = 0.0;
        return result;
    }
    result = *args[PickExtreme(
        count, [args](int k) { return VXGetReal(args[k], 0); }, Wins)];
    return result;
}

// Arguments 0 .. N-1 read as floats.
template <int N>
struct Floats {
    // Reads all N values up front, so the built-ins can index f in script order: with N = 4, a
    // point pair arrives as x1, y1, x2, y2. Narrowing to float happens here, before any
    // arithmetic.
    Floats(int argc, RValue* args) {
        CStringArgs<N> a(argc, args);
        for (int i = 0; i < N; ++i) f[i] = VXGetFloat(a.get(), i);
    }
    float f[N];
};

// Arguments 0 .. N-1 read as doubles.
template <int N>
struct Doubles {
    // The counterpart of Floats for built-ins whose arithmetic must stay in double.
    Doubles(int argc, RValue* args) {
        CStringArgs<N> a(argc, args);
        for (int i = 0; i < N; ++i) d[i] = VXGetReal(a.get(), i);
    }
    double d[N];
};

// One real argument in, one real out.
template <double (*Fn)(double)>
void RealToReal(RValue& result, int argc, RValue* args) {
    // Fn is a template argument, so each built-in gets its own instance and the functions below
    // hold nothing but the formula.
    CStringArgs<1> a(argc, args);
    VXSetReal(&result, Fn(VXGetReal(a.get(), 0)));
}

// The plain functions the one-argument built-ins apply.
double Abs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
// Divides by the natural logarithm of 2, so the last bits can differ from what std::log2 gives.
double Log2(double x) { return std::log(x) / 0.6931471805599453; }
double Log10(double x) { return std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double ArcTan(double x) { return std::atan(x); }
// MATH_PI is rounded, so results that are exact on paper need not be exact here: dsin(180) is a
// tiny number, not 0.
double DSin(double x) { return std::sin((x * MATH_PI) / 180.0); }
double DCos(double x) { return std::cos((x * MATH_PI) / 180.0); }
// For the same reason dtan(90) is a huge finite number rather than an infinity.
double DTan(double x) { return std::tan((x * MATH_PI) / 180.0); }
double DArcTan(double x) { return std::atan(x) * 180.0 / MATH_PI; }
double RadToDeg(double x) { return (x * 180.0) / MATH_PI; }
// The two-argument ones, arguments in script order.
double ArcTan2(double y, double x) { return std::atan2(y, x); }
// The signs of both arguments choose the quadrant: darctan2(1, -1) is 135. The y axis is not
// flipped here, unlike in point_direction.
double DArcTan2(double y, double x) { return std::atan2(y, x) * 180.0 / MATH_PI; }
double Power(double x, double n) { return std::pow(x, n); }
// The base comes first: logn(2, 8) is ln 8 / ln 2, about 3. The quotient is rounded, so a whole
// answer may be off in its last bits.
double Logn(double n, double x) { return std::log(x) / std::log(n); }

// Two real arguments in, one real out.
template <double (*Fn)(double, double)>
void TwoRealsToReal(RValue& result, int argc, RValue* args) {
    // d[0] and d[1] keep script order, which is why ArcTan2 takes y first and Logn takes the base
    // first.
    Doubles<2> v(argc, args);
    VXSetReal(&result, Fn(v.d[0], v.d[1]));
}

// arcsin/arccos family: the domain check with the epsilon, then the function
// of the clamped value (in degrees when `degrees`).
void InverseTrig(RValue& result, double x, bool cosine, bool degrees) {
    double clamped;
    // On this path result is not written, so a caller that wants a defined value there has to
    // store it beforehand. The degree variants raise the same two messages as the radian ones.
    if (!MathUnitArgument(x, g_KVLMathEpsilon, &clamped)) {
        VXError(cosine ? "Error in function arccos()." : "Error in function arcsin().");
        return;
    }
    // The angle is computed in radians and converted last: for 0.5 with cosine and degrees set,
    // about 1.0472 becomes about 60.
    const double angle = cosine ? std::acos(clamped) : std::asin(clamped);
    VXSetReal(&result, degrees ? angle * 180.0 / MATH_PI : angle);
}

}  // namespace

// Goes through the same PickExtreme as the script built-in, so compiled and interpreted calls
// agree on ties and NaN.
VXRValue& VXKVL_min(VXRValue& result, int count, VXRValue** args) {
    return ExtremeOfPointers<Smaller>(result, count, args);
}

VXRValue& VXKVL_max(VXRValue& result, int count, VXRValue** args) {
    return ExtremeOfPointers<Larger>(result, count, args);
}

void F_Abs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Abs>(result, argc, args); }
// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
void F_Round(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<MathRound>(result, argc, args);
}
void F_Floor(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Floor>(result, argc, args); }
void F_Ceil(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Ceil>(result, argc, args); }
void F_Sign(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<MathSign>(result, argc, args);
}
void F_Frac(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<MathFrac>(result, argc, args);
}
void F_Sqr(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Sqr>(result, argc, args); }
void F_Exp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Exp>(result, argc, args); }
void F_Ln(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Ln>(result, argc, args); }
void F_Log2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Log2>(result, argc, args); }
void F_Log10(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Log10>(result, argc, args); }
void F_Sin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Sin>(result, argc, args); }
void F_Cos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Cos>(result, argc, args); }
void F_Tan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<Tan>(result, argc, args); }
void F_ArcTan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<ArcTan>(result, argc, args);
}
void F_DSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<DSin>(result, argc, args); }
void F_DCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<DCos>(result, argc, args); }
void F_DTan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { RealToReal<DTan>(result, argc, args); }
void F_DArcTan(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<DArcTan>(result, argc, args);
}
// Uses the direct form that compiled code calls, which keeps both routes on one formula.
void F_DegToRad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<VXKVL_degtorad>(result, argc, args);
}
void F_RadToDeg(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RealToReal<RadToDeg>(result, argc, args);
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    const double x = VXGetReal(a.get(), 0);
    // Slightly negative input, such as the rounding residue of a subtraction, counts as zero: with
    // an epsilon of 0.001, -0.0005 gives 0 while -0.1 raises the error. The std::max is what keeps
    // sqrt from returning NaN inside that band.
    if (x >= -g_KVLMathEpsilon) {
        VXSetReal(&result, std::sqrt(std::max(x, 0.0)));
        return;
    }
    // A NaN fails the comparison above and so lands here too, with a message of its own.
    VXError(std::isnan(x) ? "Cannot apply sqrt to NaN" : "Cannot apply sqrt to negative number.");
}

void F_ArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    // Reads its argument in single precision and then widens it, so 0.1 enters as roughly
    // 0.1000000015. The other three inverse functions read a double.
    InverseTrig(result, double(VXGetFloat(a.get(), 0)), false, false);
}

void F_ArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    // Gives result a defined 0 before the domain check, because InverseTrig writes nothing when it
    // rejects the value.
    VXSetReal(&result, 0.0);
    InverseTrig(result, VXGetReal(a.get(), 0), true, false);
}

void F_DArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    InverseTrig(result, VXGetReal(a.get(), 0), false, true);
}

void F_DArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    VXSetReal(&result, 0.0);
    InverseTrig(result, VXGetReal(a.get(), 0), true, true);
}

void F_ArcTan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TwoRealsToReal<ArcTan2>(result, argc, args);
}
void F_DArcTan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TwoRealsToReal<DArcTan2>(result, argc, args);
}
void F_Power(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TwoRealsToReal<Power>(result, argc, args);
}
void F_Logn(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TwoRealsToReal<Logn>(result, argc, args);
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ExtremeOfArguments<Smaller>(result, argc, args);
}

void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ExtremeOfArguments<Larger>(result, argc, args);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += VXGetReal(args, i);
    // No arguments give 0 instead of a division by zero.
    VXSetReal(&result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A negative argc cast straight to size_t would ask for an enormous vector, hence the max. The
    // copy is needed because MathMedian sorts in place, which must not reorder the arguments.
    std::vector<double> values(size_t(std::max(argc, 0)));
    for (int i = 0; i < argc; ++i) values[size_t(i)] = VXGetReal(args, i);
    VXSetReal(&result, MathMedian(values.data(), argc));
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Doubles<3> v(argc, args);
    VXSetReal(&result, MathClamp(v.d[0], v.d[1], v.d[2]));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Doubles<3> v(argc, args);
    // The amount is not limited to 0..1, so values outside it extrapolate: lerp(10, 20, 1.5) is
    // 1.5 * 10 + 10 = 25.
    VXSetReal(&result, v.d[2] * (v.d[1] - v.d[0]) + v.d[0]);
}

void F_MathAngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const float from = VXGetFloat(a.get(), 0);
    // The first angle minus the second, by the shorter way round: for 10 and 350, -340 + 540 =
    // 200, which is already below 360, and 200 - 180 = 20.
    VXSetReal(&result, MathAngleDifference(from, VXGetFloat(a.get(), 1)));
}

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    MathSetEpsilon(VXGetReal(a.get(), 0));  // other values are ignored silently
}

// After math_set_epsilon(0) this reports 1e-11, the stored substitute.
void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_KVLMathEpsilon); }

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Coordinates become float before the subtraction, so whole units are lost above 2^24:
    // 16777217 is read as 16777216.
    Floats<4> p(argc, args);
    const float dx = p.f[2] - p.f[0];
    const float dy = p.f[3] - p.f[1];
    VXSetReal(&result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Floats<4> p(argc, args);
    // From (0, 0) to (0, -5) dx is 0 and dy negative, which gives 90, up on the screen. Two equal
    // points give 0.
    VXSetReal(&result, VXKVL_point_direction(p.f[0], p.f[1], p.f[2], p.f[3]));
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Floats<2> p(argc, args);
    // For length 10 and direction 90 the float cosine leaves about -0.0000004; the snap inside
    // turns it into 0, so an object moving straight up does not drift sideways.
    VXSetReal(&result, VXKVL_lengthdir_x(p.f[0], p.f[1]));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Floats<2> p(argc, args);
    // The angle is negated because y grows downwards: length 10 at direction 90 gives -10.
    VXSetReal(&result, VXKVL_lengthdir_y(p.f[0], p.f[1]));
}

void F_PointDistance_3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Floats<6> p(argc, args);
    const float dx = p.f[3] - p.f[0];
    const float dy = p.f[4] - p.f[1];
    const float dz = p.f[5] - p.f[2];
    VXSetReal(&result, std::sqrt((dx * dx + dy * dy) + dz * dz));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Doubles<4> v(argc, args);
    // Stays in double, unlike the normalised form below, so the two can differ slightly even for
    // unit vectors.
    VXSetReal(&result, v.d[0] * v.d[2] + v.d[1] * v.d[3]);
}

void F_DotProduct_Normalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Floats<4> v(argc, args);
    // The arguments are x1, y1, x2, y2. For (3, 4) and (4, 3) the dot product is 24 and both
    // lengths are 5, so the result is 24 / 25 = 0.96.
    const float dot = v.f[0] * v.f[2] + v.f[1] * v.f[3];
    const float second = std::sqrt(v.f[2] * v.f[2] + v.f[3] * v.f[3]);
    const float first = std::sqrt(v.f[0] * v.f[0] + v.f[1] * v.f[1]);
    VXSetReal(&result, dot / (second * first));  // a zero vector gives NaN
}

void F_DotProduct_3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Doubles<6> v(argc, args);
    VXSetReal(&result, (v.d[0] * v.d[3] + v.d[1] * v.d[4]) + v.d[2] * v.d[5]);
}

void F_DotProduct_3D_Normalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Floats<6> v(argc, args);
    const float dot = (v.f[0] * v.f[3] + v.f[1] * v.f[4]) + v.f[2] * v.f[5];
    const float second = std::sqrt((v.f[3] * v.f[3] + v.f[4] * v.f[4]) + v.f[5] * v.f[5]);
    const float first = std::sqrt((v.f[0] * v.f[0] + v.f[1] * v.f[1]) + v.f[2] * v.f[2]);
    // A zero vector makes this 0 / 0, a NaN, as in 2D. Rounding can also push parallel vectors
    // slightly past 1, which the arccos functions accept only as far as g_KVLMathEpsilon reaches.
    VXSetReal(&result, dot / (second * first));
}

// ---------------------------------------------------------------------------
// Registration (the Math family's order: runtime/run/builtin_registry_init.cpp)
// ---------------------------------------------------------------------------

void InitMathScalarFunctions() {
    Function_Add("abs", F_Abs, 1, false);
    Function_Add("round", F_Round, 1, false);
    Function_Add("floor", F_Floor, 1, false);
    Function_Add("ceil", F_Ceil, 1, false);
    Function_Add("sign", F_Sign, 1, false);
    Function_Add("frac", F_Frac, 1, false);
    Function_Add("sqrt", F_Sqrt, 1, false);
    Function_Add("sqr", F_Sqr, 1, false);
    Function_Add("exp", F_Exp, 1, false);
    Function_Add("ln", F_Ln, 1, false);
    Function_Add("log2", F_Log2, 1, false);
    Function_Add("log10", F_Log10, 1, false);
    Function_Add("sin", F_Sin, 1, false);
    Function_Add("cos", F_Cos, 1, false);
    Function_Add("tan", F_Tan, 1, false);
    Function_Add("arcsin", F_ArcSin, 1, false);
    Function_Add("arccos", F_ArcCos, 1, false);
    Function_Add("arctan", F_ArcTan, 1, false);
    Function_Add("dsin", F_DSin, 1, false);
    Function_Add("dcos", F_DCos, 1, false);
    Function_Add("dtan", F_DTan, 1, false);
    Function_Add("darcsin", F_DArcSin, 1, false);
    Function_Add("darccos", F_DArcCos, 1, false);
    Function_Add("darctan", F_DArcTan, 1, false);
    Function_Add("degtorad", F_DegToRad, 1, false);
    Function_Add("radtodeg", F_RadToDeg, 1, false);
    // Script order is y, then x, matching the parameters of ArcTan2.
    Function_Add("arctan2", F_ArcTan2, 2, false);
    Function_Add("darctan2", F_DArcTan2, 2, false);
    Function_Add("power", F_Power, 2, false);
    Function_Add("logn", F_Logn, 2, false);
    // The handlers of min, max, mean and median take their count from argc and accept none at all,
    // so these rows carry -1 instead of a fixed number.
    Function_Add("min", F_Min, -1, false);
    Function_Add("max", F_Max, -1, false);
    Function_Add("mean", F_Mean, -1, false);
    Function_Add("median", F_Median, -1, false);
    Function_Add("choose", F_Choose, -1, false);
    Function_Add("clamp", F_Clamp, 3, false);
    Function_Add("lerp", F_Lerp, 3, false);
}

void InitMathGeometryFunctions() {
    Function_Add("angle_difference", F_MathAngleDifference, 1, false);
    Function_Add("math_set_epsilon", F_MathSetEpsilon, 1, false);
    Function_Add("math_get_epsilon", F_MathGetEpsilon, 0, false);
    Function_Add("point_distance", F_PointDistance, 4, false);
    Function_Add("point_direction", F_PointDirection, 4, false);
    Function_Add("lengthdir_x", F_LengthDirX, 2, false);
    Function_Add("lengthdir_y", F_LengthDirY, 2, false);
    Function_Add("point_distance_3d", F_PointDistance_3D, 6, false);
    Function_Add("dot_product", F_DotProduct, 4, false);
    // The two spellings share one handler, here and in the 3D rows, so their results cannot
    // diverge.
    Function_Add("dot_product_normalised", F_DotProduct_Normalised, 4, false);
    Function_Add("dot_product_normalized", F_DotProduct_Normalised, 4, false);
    Function_Add("dot_product_3d", F_DotProduct_3D, 6, false);
    Function_Add("dot_product_3d_normalised", F_DotProduct_3D_Normalised, 6, false);
    Function_Add("dot_product_3d_normalized", F_DotProduct_3D_Normalised, 6, false);
}
