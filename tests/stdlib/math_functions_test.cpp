// Maths and vector built-ins: rounding, domain checks with the epsilon,
// variadic picks, clamp/lerp, the single-precision geometry and the epsilon
// setting.
#include "runtime/stdlib/math_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/call/link.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

namespace {

using MathFunctions = builtintest::Builtins<InitMathFunctions>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Passes every argument as a real and reads the answer as a number. Tests that need other kinds,
// or the kind of the result, use Call directly.
double Num(const char* name, std::initializer_list<double> args) {
    std::vector<V> values;
    for (double a : args) values.emplace_back(a);
    return Call(name, values).Num();
}

TEST_F(MathFunctions, Round_HalvesToEven) {
    struct Case {
        double x, rounded;
    } cases[] = {
        {0.5, 0},     {1.5, 2},       {2.5, 2},       {3.5, 4},
        {-0.5, 0},    {-1.5, -2},     {-2.5, -2},     {2.4999, 2},
        {kInf, kInf}, {-kInf, -kInf}, {1e300, 1e300}, {-9007199254740993.0, -9007199254740993.0},
    };
    // EXPECT_EQ takes -0 and +0 as equal, so the sign of a zero needs the signbit checks below.
    // 1e300 is far outside the 64-bit integer range and must come back unchanged.
    for (const Case& c : cases) EXPECT_EQ(Num("round", {c.x}), c.rounded) << c.x;
    EXPECT_FALSE(std::signbit(Num("round", {-0.5})));  // through an integer: +0
    EXPECT_TRUE(std::isnan(Num("round", {kNaN})));
    EXPECT_EQ(Num("floor", {-0.5}), -1);
    // Unlike round, ceil keeps the minus sign of a zero result.
    EXPECT_TRUE(std::signbit(Num("ceil", {-0.5})));
    EXPECT_EQ(Num("ceil", {0.5}), 1);
}

TEST_F(MathFunctions, OneArgumentFunctions) {
    struct Case {
        const char* name;
        double x, expected;
    } cases[] = {
        {"abs", -3, 3},          {"sign", -0.1, -1},   {"sign", 0, 0}, {"sign", 7, 1},     {"sign", kNaN, -1},
        {"frac", -2.5, -0.5},    {"frac", 3.25, 0.25}, {"sqr", -3, 9}, {"exp", 0, 1},      {"ln", 1, 0},
        {"log2", 8, 3},          {"log10", 1000, 3},   {"dcos", 0, 1}, {"darctan", 1, 45}, {"degtorad", 180, M_PI},
        {"radtodeg", M_PI, 180}, {"dsin", 90, 1},
    };
    // The tolerance covers rounding in the logarithms and degree conversions. Note that sign gives
    // -1 for NaN, and frac keeps the sign of its argument: -2.5 gives -0.5.
    for (const Case& c : cases) EXPECT_NEAR(Num(c.name, {c.x}), c.expected, 1e-12) << c.name << " " << c.x;
    EXPECT_EQ(Num("ln", {0}), -kInf);  // IEEE, no check
    EXPECT_EQ(Num("power", {2, 10}), 1024);
    // A negative base with a fractional exponent gives NaN, not the real cube root -2.
    EXPECT_TRUE(std::isnan(Num("power", {-8, 1.0 / 3})));
    // The base comes first: 2 to the power 10 is 1024.
    EXPECT_NEAR(Num("logn", {2, 1024}), 10, 1e-12);
    EXPECT_EQ(Num("logn", {1, 5}), kInf);  // ln 5 / ln 1: IEEE, no check
    // y comes first, so (1, -1) is the point x = -1, y = 1, at 135 degrees.
    EXPECT_NEAR(Num("darctan2", {1, -1}), 135, 1e-12);
    EXPECT_NEAR(Num("arctan2", {-1, 0}), -M_PI / 2, 1e-15);
}

TEST_F(MathFunctions, Sqrt_NegativeWithinEpsilonIsZero) {
    EXPECT_EQ(Num("sqrt", {16}), 4);
    // The default epsilon is 0.00001: -0.000001 lies within it and counts as zero, while -0.001
    // lies outside and raises the error.
    EXPECT_EQ(Num("sqrt", {-0.000001}), 0);
    EXPECT_EQ(ErrorOf([] { Num("sqrt", {-0.001}); }), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(ErrorOf([] { Num("sqrt", {kNaN}); }), "Cannot apply sqrt to NaN");
    // With the wider epsilon the value refused above is accepted, so sqrt reads the setting at
    // each call.
    Num("math_set_epsilon", {0.01});
    EXPECT_EQ(Num("sqrt", {-0.001}), 0);
}

TEST_F(MathFunctions, InverseTrig_ClampsInsideTheBand) {
    // 1.000001 is over the limit by 0.000001, less than the epsilon, and is treated as exactly 1.
    EXPECT_EQ(Num("arcsin", {1.000001}), M_PI / 2);
    EXPECT_EQ(Num("darcsin", {-1.000001}), -90);
    EXPECT_EQ(Num("arccos", {1.000001}), 0);
    EXPECT_EQ(Num("darccos", {-1}), 180);
    // 0.5 is exact in single precision, so the cast in the expected value loses nothing.
    EXPECT_NEAR(Num("arcsin", {0.5}), std::asin(double(0.5f)), 1e-15);
    EXPECT_EQ(ErrorOf([] { Num("arcsin", {1.1}); }), "Error in function arcsin().");
    // The degree forms report their errors under the name of the radian form.
    EXPECT_EQ(ErrorOf([] { Num("darcsin", {kNaN}); }), "Error in function arcsin().");
    EXPECT_EQ(ErrorOf([] { Num("arccos", {-1.1}); }), "Error in function arccos().");
    EXPECT_EQ(ErrorOf([] { Num("darccos", {2}); }), "Error in function arccos().");

    // With errors only recorded, arccos leaves 0 and arcsin nothing.
    g_fSuppressErrors = true;
    // After the recorded error the two differ in kind as well: arccos has already set a real 0,
    // while the result of arcsin is still undefined.
    EXPECT_EQ(Call("arccos", {5}).Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(Call("arccos", {5}).Num(), 0);
    EXPECT_EQ(Call("arcsin", {5}).Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(MathFunctions, MinMax_ReturnTheArgumentItself) {
    EXPECT_EQ(Call("max", {}).Num(), 0);
    EXPECT_EQ(Call("min", {}).Kind(), uint32_t(VALUE_REAL));

    // Ties keep the earliest: the second argument, an int64 kept as it is.
    V big;
    big.v.v64 = 1;
    big.v.kind = VALUE_INT64;
    V m = Call("min", {3, big, 1});
    EXPECT_EQ(m.Kind(), uint32_t(VALUE_INT64));

    // The comparison is numeric but the winner is returned unconverted, so the string "5" stays a
    // string.
    V s = Call("min", {"5", 9});
    EXPECT_EQ(s.Kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(s.Text(), "5");
    EXPECT_EQ(Call("min", {"5", 2}).Kind(), uint32_t(VALUE_REAL));
    // Every comparison with NaN is false. Starting from 1, NaN cannot replace it and 3 does;
    // starting from NaN, nothing can replace it.
    EXPECT_EQ(Call("max", {1, kNaN, 3}).Num(), 3);          // a NaN never wins
    EXPECT_TRUE(std::isnan(Call("max", {kNaN, 3}).Num()));  // ... but stays first
    EXPECT_EQ(ErrorOf([] { Call("max", {1, "x"}); }).empty(), false);

    // The direct-call forms take a count and an array of pointers. "2" and 2.0 tie for the
    // minimum, and the string kind shows that the earlier one was taken.
    VXRValue a(4.0), b("2"), c(2.0), result;
    VXRValue* items[] = {&a, &b, &c};
    VXKVL_min(result, 3, items);
    EXPECT_EQ(result.kind, uint32_t(VALUE_STRING));
    VXKVL_max(result, 3, items);
    EXPECT_EQ(result.val, 4.0);
}

TEST_F(MathFunctions, MeanAndMedian) {
    EXPECT_EQ(Num("mean", {}), 0);
    EXPECT_EQ(Num("median", {}), 0);
    EXPECT_EQ(Num("mean", {1, 2, 3, 4}), 2.5);
    // Sorted this is 1, 2, 3, 4, and the element at index 4 / 2 = 2 is 3.
    EXPECT_EQ(Num("median", {4, 1, 3, 2}), 3);  // upper middle, no averaging
    EXPECT_EQ(Num("median", {5}), 5);
    // Sorted as 1, 2, NaN, the middle is 2. With two NaNs, as in the next check, the middle one is
    // NaN.
    EXPECT_EQ(Num("median", {kNaN, 1, 2}), 2);  // NaN sorts above the numbers
    EXPECT_TRUE(std::isnan(Num("median", {kNaN, kNaN, 1})));
}

TEST_F(MathFunctions, ClampAndLerp) {
    struct Case {
        double x, low, high, expected;
    } cases[] = {
        {5, 0, 10, 5}, {5, 10, 0, 0}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {5, kNaN, 3, 3}, {5, 0, kNaN, 5},
    };
    // The low limit is applied before the high one: with the limits swapped, 5 is raised to 10 and
    // then cut to 0. A NaN limit has no effect, since comparing with it is false.
    for (const Case& c : cases) {
        EXPECT_EQ(Num("clamp", {c.x, c.low, c.high}), c.expected) << c.x << " " << c.low << " " << c.high;
        EXPECT_EQ(VXKVL_clamp(c.x, c.low, c.high), c.expected);
    }
    EXPECT_TRUE(std::isnan(Num("clamp", {kNaN, 0, 1})));
    EXPECT_EQ(Num("lerp", {10, 20, 0.25}), 12.5);
    // 10 + (20 - 10) * 2 = 30, beyond the second end.
    EXPECT_EQ(Num("lerp", {10, 20, 2}), 30);  // t is not limited
}

TEST_F(MathFunctions, AngleDifference_InHalfOpenRange) {
    struct Case {
        double a, b, expected;
    } cases[] = {
        {10, 350, 20}, {350, 10, -20}, {180, 0, -180}, {0, 180, -180}, {720, 0, 0}, {-90, 90, -180}, {45, -45, 90},
    };
    // The result lies from -180 up to but not including 180: 10 - 350 = -340 becomes 20, and a
    // difference of exactly 180 becomes -180.
    for (const Case& c : cases) EXPECT_EQ(Num("angle_difference", {c.a, c.b}), c.expected) << c.a << " " << c.b;
}

TEST_F(MathFunctions, PointDirection_ScreenAngles) {
    struct Case {
        double x2, y2, expected;
    } cases[] = {
        {0, 10, 270}, {10, 0, 0}, {-10, 0, 180}, {0, 0, 0}, {0, -10, 90}, {10, -10, 45}, {-10, 10, 225},
    };
    // Screen y grows downwards while angles run anticlockwise, so a point below, (0, 10), is at
    // 270 and one above, (0, -10), is at 90.
    for (const Case& c : cases) {
        const double d = Num("point_direction", {0, 0, c.x2, c.y2});
        EXPECT_NEAR(d, c.expected, 1e-4) << c.x2 << "," << c.y2;
        // A direction of zero has to be +0.
        EXPECT_FALSE(std::signbit(d));
    }
    EXPECT_EQ(VXKVL_point_direction(1, 1, 1, 0), 90.0f);
    EXPECT_EQ(Num("point_distance", {1, 1, 4, 5}), 5);
    EXPECT_EQ(Num("point_distance_3d", {0, 0, 0, 2, 3, 6}), 7);
    EXPECT_EQ(Num("point_distance", {0, 0, 0.1, 0}), double(0.1f));  // single precision
}

TEST_F(MathFunctions, LengthDir_SnapsNearWholeNumbers) {
    // The cosine of 90 degrees does not come out as exactly 0 in floating point. The snap removes
    // the remainder, and the result is +0.
    EXPECT_EQ(Num("lengthdir_x", {10, 90}), 0);
    EXPECT_FALSE(std::signbit(Num("lengthdir_x", {10, 90})));
    // y is negated to suit the screen, so 90 degrees points up, towards smaller y.
    EXPECT_EQ(Num("lengthdir_y", {10, 90}), -10);
    EXPECT_EQ(Num("lengthdir_x", {10, 180}), -10);
    // 3.00005 snaps to 3, but 2.99995, just as far below it, keeps its value in single precision.
    EXPECT_EQ(Num("lengthdir_x", {3.00005, 0}), 3);
    EXPECT_EQ(Num("lengthdir_x", {2.99995, 0}), double(2.99995f));
    EXPECT_EQ(VXKVL_lengthdir_y(5, 270), 5.0f);
}

TEST_F(MathFunctions, DotProducts) {
    EXPECT_EQ(Num("dot_product", {1, 2, 3, 4}), 11);
    EXPECT_EQ(Num("dot_product_3d", {1, 2, 3, 4, 5, 6}), 32);
    EXPECT_NEAR(Num("dot_product_normalised", {2, 0, 0, 5}), 0, 1e-7);
    // (3, 4) and (6, 8) are parallel: 50 / (5 * 10) = 1.
    EXPECT_NEAR(Num("dot_product_normalized", {3, 4, 6, 8}), 1, 1e-6);
    EXPECT_NEAR(Num("dot_product_3d_normalised", {1, 0, 0, -7, 0, 0}), -1, 1e-6);
    EXPECT_TRUE(std::isnan(Num("dot_product_normalised", {0, 0, 1, 1})));  // zero vector: IEEE
    EXPECT_TRUE(std::isnan(Num("dot_product_3d_normalized", {0, 0, 0, 1, 1, 1})));
}

int g_setVar = -1;
double g_setValue = 0;

TEST_F(MathFunctions, Epsilon_AcceptedRangeAndCompiledCopy) {
    EXPECT_EQ(Num("math_get_epsilon", {}), 0.00001);
    // The setting must be at least 0 and below 1. A refused value, NaN included, leaves the old
    // one in place.
    for (double refused : {1.0, -0.5, kNaN, 2.0}) {
        Call("math_set_epsilon", {refused});
        EXPECT_EQ(Num("math_get_epsilon", {}), 0.00001) << refused;
    }
    Call("math_set_epsilon", {0});
    // Zero is accepted but stored as 1e-11, so the epsilon never becomes exactly 0 this way.
    EXPECT_EQ(Num("math_get_epsilon", {}), 1e-11);

    // Linked compiled code keeps its own copy: handed over as variable 1.
    g_pSetLLVMVar = [](int what, void* value) {
        g_setVar = what;
        // The hook receives the address of a double, and the value is copied out during the call.
        g_setValue = *static_cast<double*>(value);
    };
    Call("math_set_epsilon", {0.25});
    // Unhooked before the checks, so that later changes of the epsilon do not reach this lambda.
    g_pSetLLVMVar = nullptr;
    EXPECT_EQ(g_setVar, 1);
    EXPECT_EQ(g_setValue, 0.25);
    EXPECT_EQ(g_KVLMathEpsilon, 0.25);
}

TEST_F(MathFunctions, MissingArguments_ReadAsUndefined) {
    // A call through a method value may pass fewer than the registered count.
    EXPECT_FALSE(ErrorOf([] { Call("clamp", {1}); }).empty());
    EXPECT_FALSE(ErrorOf([] { Call("point_distance_3d", {1, 2}); }).empty());
}

TEST_F(MathFunctions, Registered_InTableOrder) {
    auto indexOf = [](const char* name) {
        int i = -1;
        EXPECT_TRUE(Code_Function_Find(name, &i)) << name;
        return i;
    };
    const char* order[] = {"randomise",
                           "abs",
                           "radtodeg",
                           "arctan2",
                           "median",
                           "choose",
                           "clamp",
                           "lerp",
                           "string_length",
                           "angle_difference",
                           "math_get_epsilon",
                           "point_distance",
                           "dot_product_3d_normalized"};
    // Compares neighbouring names only, so other built-ins may be registered between them without
    // breaking the test.
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(indexOf(order[i - 1]), indexOf(order[i])) << order[i];
    EXPECT_EQ(the_functions[indexOf("angle_difference")].f_argnumb, 1);
    // Both spellings must be rows for one and the same routine.
    EXPECT_EQ(the_functions[indexOf("dot_product_normalised")].f_routine,
              the_functions[indexOf("dot_product_normalized")].f_routine);
    // The last row registered takes six arguments.
    EXPECT_EQ(the_functions[the_numb - 1].f_argnumb, 6);
}

}  // namespace
