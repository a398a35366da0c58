#pragma once
// Real comparisons as the scripts make them: two numbers closer than the
// comparison tolerance (math_set_epsilon, g_KVLMathEpsilon) are equal, so the
// calculations here decide as the event code they stand for would.
//
//  N1. Compare(a, b) is 0 when |a - b| <= the tolerance, -1 when a is below b,
//      1 when above, and kUnordered when either is NaN (every relation false).
#include "runtime/script/value/conversion.h"

namespace tavrin::script {

inline constexpr int kUnordered = 2;

inline int Compare(double a, double b) {
    const double d = a - b;
    if (d <= g_KVLMathEpsilon && d >= -g_KVLMathEpsilon) return 0;
    if (d < 0) return -1;
    if (d > 0) return 1;
    return kUnordered;
}
inline bool Equal(double a, double b) { return Compare(a, b) == 0; }
inline bool Less(double a, double b) { return Compare(a, b) == -1; }
inline bool Greater(double a, double b) { return Compare(a, b) == 1; }
inline bool LessEqual(double a, double b) {
    const int c = Compare(a, b);
    return c == -1 || c == 0;
}
inline bool GreaterEqual(double a, double b) {
    const int c = Compare(a, b);
    return c == 1 || c == 0;
}
}  // namespace tavrin::script
