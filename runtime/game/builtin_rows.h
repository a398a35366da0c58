#pragma once
// Helpers shared by the files that define built-in variable rows (not for
// other users): value conversions with the rows' rules and result setters
// that report success.
#include <cmath>
#include <cstdint>

#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/value.h"

namespace builtin_rows {

// Reference tags of the values the rows give.
constexpr int kRefObject = 0x1000000;
constexpr int kRefSprite = 0x1000001;
constexpr int kRefRoom = 0x1000003;
constexpr int kRefPath = 0x1000004;
constexpr int kRefTimeline = 0x1000007;
constexpr int kRefMap = 0x2000002;
constexpr int kRefInstance = 0x4000001;
constexpr int kRefSurface = 0x8000004;
constexpr int kRefLayer = 0x8000006;

// A real as it is, any other kind through REAL_RValue_Ex.
inline double Real(const RValue* v) { return KindOf(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }
// Rounded to the nearest integer, ties to even (saturating at the int range).
inline int Rounded(const RValue* v) {
    const double r = std::nearbyint(Real(v));
    if (!(r > -2147483649.0)) return r != r ? 0 : INT32_MIN;
    return r < 2147483648.0 ? static_cast<int>(r) : INT32_MAX;
}

inline bool Real(RValue* out, double d) {
    VXSetReal(out, d);
    return true;
}
inline bool Flag(RValue* out, bool on) { return Real(out, on ? 1.0 : 0.0); }
inline bool Ref(RValue* out, int tag, int index) {
    VXSetRef(out, tag, index);
    return true;
}
inline bool Text(RValue* out, const char* text) {
    VXCreateString(out, text != nullptr ? text : "");
    return true;
}

}  // namespace builtin_rows

// Row groups registered by InitGlobalVariables (builtin_variables.h).
void InitGameGlobalVariables();
