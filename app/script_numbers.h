#pragma once
// The number rules of the script language for the application's plain C++
// calculations, so they decide as the event code they stand for would:
//  N1. Comparisons are the runtime's (conversion.h C3) with its math
//      epsilon: numbers within g_KVLMathEpsilon of each other are equal, a
//      NaN compares with nothing.
//  N2. x div k: the whole parts of both (truncated toward zero, saturating
//      at the 64-bit range, NaN as 0) divided, the quotient truncated toward
//      zero. k's whole part is never 0 here.
//  N3. x mod k on reals: the floating-point remainder, with the sign of x.
//  N4. Texts of numbers are those of `string` (RealText); texts read as
//      numbers as `real` reads them (tryParseDouble).
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/script/value/conversion.h"

namespace tavrin {

// -1, 0 or 1 as a before, equal to or after b; -2 when not comparable (N1).
inline int CompareNumbers(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return -2;
    const double d = a - b;
    if (std::isnan(d)) return 0;  // infinities of one sign
    if (std::fabs(d) <= g_KVLMathEpsilon) return 0;
    return d < 0 ? -1 : 1;
}
inline bool NumberEquals(double a, double b) { return CompareNumbers(a, b) == 0; }
inline bool NumberLess(double a, double b) { return CompareNumbers(a, b) == -1; }
inline bool NumberGreater(double a, double b) { return CompareNumbers(a, b) == 1; }
inline bool NumberAtLeast(double a, double b) {
    const int c = CompareNumbers(a, b);
    return c == 0 || c == 1;
}
inline bool NumberAtMost(double a, double b) {
    const int c = CompareNumbers(a, b);
    return c == 0 || c == -1;
}

// x div k (N2); k's whole part must not be 0.
inline int64_t ScriptDiv(double x, double k) {
    const int64_t a = RealToInt64(x), b = RealToInt64(k);
    return b == -1 ? int64_t(0ull - uint64_t(a)) : a / b;
}

// x mod k (N3).
inline double ScriptMod(double x, double k) { return std::fmod(x, k); }

// Appends the text of a number as `string` writes it (N4).
inline void AppendNumberText(std::string& out, double d) {
    char text[kRealTextSize];
    out.append(text, RealText(d, text));
}
inline std::string NumberText(double d) {
    std::string out;
    AppendNumberText(out, d);
    return out;
}

// `real` of a text: the number, or nothing when the runtime's conversion
// would raise "unable to convert string ..." (N4). Reads up to a zero byte.
inline std::optional<double> TextToNumber(const std::string& text) {
    double d;
    if (!tryParseDouble(text.c_str(), d)) return std::nullopt;
    return d;
}

}  // namespace tavrin
