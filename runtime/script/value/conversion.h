#pragma once
// Conversions of script values: to text, to numbers and truth values, the
// parsers of numbers in text, and the one three-way comparison of values.
//
// Rules (other files refer to these by number):
//  C1. Every conversion that fails raises a runtime error (VXError). When
//      errors are suppressed it returns: numbers give 0 (false, null), a
//      failed text conversion gives what the parser had read.
//  C2. Text to number: "0x" and "0b" (lower-case prefix, at the very start)
//      read hexadecimal and binary integers; after a run of digits any
//      number of '_' may follow and the next run continues the number
//      (hexadecimal digits after a separator must be 0-9 or A-F). Decimal
//      text takes separators for integers but not for reals. Leading white
//      space (Unicode) is skipped. With g_strictStringNumberConversion the
//      whole text must be consumed; the int32 parser always requires it.
//  C3. VXCompareVal answers -1 (a before b), 0 (equal), 1 (a after b) or -2
//      (not comparable: every relation and every equality is false).
//      Script operators use g_KVLMathEpsilon, data structures theprec.
//  C4. Text parsing reads only up to the terminating zero, also inside a
//      UTF-8 sequence cut short by it.
#include <cstddef>
#include <cstdint>

#include "runtime/script/value/value.h"

// ---------------------------------------------------------------------------
// Settings (process-wide, main thread)
// ---------------------------------------------------------------------------

// Epsilon of script comparisons (0.00001 at start; math_set_epsilon).
extern double g_KVLMathEpsilon;
// Epsilon of data-structure searches, sorts and keys (0.00000001 at start).
extern double theprec;
// Whole-text rule of C2 (on unless the game options disable it).
extern bool g_strictStringNumberConversion;

// Stores |prec| in theprec and returns it (ds_set_precision).
double DS_SetPrecision(double prec);

// ---------------------------------------------------------------------------
// Text of a value
// ---------------------------------------------------------------------------

// Nesting depth of the conversion: strings are quoted while it is above 0.
extern int g_incQuotesSTRING_RValue;
// Containers (arrays, objects) being converted, sorted by address.
extern const void** g_stringVisitedList;
extern int g_stringVisitedCurrent;
extern int g_stringVisitedSize;

// Appends the text of `value` at *cursor in a growable buffer that starts at
// *buffer and holds *capacity bytes (VXAlloc'd, may start null with 0); the
// buffer is grown with VXRealloc to max(2 x capacity, needed + 2) when
// needed, moving both pointers. The text is always zero-terminated.
void STRING_RValue(char** cursor, char** buffer, int* capacity, const RValue* value);

// The text of a real as `string` writes it: "NaN", "inf", "-inf"; a value
// equal to its 64-bit whole part as plain digits ("%lld"); any other with
// two decimals ("%.2f"). Writes it, zero-terminated, to `text` (at least
// kRealTextSize bytes) and returns its length.
constexpr size_t kRealTextSize = 400;
size_t RealText(double d, char* text);

// The text of a value in a buffer of its own (freed with the object).
class VXValueText {
public:
    explicit VXValueText(const RValue& value);
    ~VXValueText();
    VXValueText(const VXValueText&) = delete;
    VXValueText& operator=(const VXValueText&) = delete;
    const char* c_str() const { return m_buffer ? m_buffer : ""; }
    int length() const { return int(m_cursor - m_buffer); }

private:
    char* m_buffer = nullptr;
    char* m_cursor = nullptr;
    int m_capacity = 0;
};

// Visited list of the conversion (a container met twice is recursive).
// Adding an address already present, or removing an absent one, is fatal.
void STRING_AddVisited(const void* p);
void STRING_RemoveVisited(const void* p);
bool STRING_HasBeenVisited(const void* p);

// ---------------------------------------------------------------------------
// Numbers and truth values of a value (C1)
// ---------------------------------------------------------------------------

double REAL_RValue_Ex__Slow(const RValue* v);
int32_t INT32_RValue__Slow(const RValue* v);
int64_t INT64_RValue__Slow(const RValue* v);
bool BOOL_RValue__Slow(const RValue* v);

// Truncation of a real toward zero into 32 bits: NaN and out of range give
// INT32_MIN (0x80000000).
inline int32_t RealToInt32(double d) { return (d > -2147483649.0 && d < 2147483648.0) ? int32_t(d) : INT32_MIN; }
// Truncation into 64 bits, saturating: NaN 0, beyond the range the nearest end.
inline int64_t RealToInt64(double d) {
    if (d != d) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return int64_t(d);
}

inline double REAL_RValue_Ex(const RValue* v) {
    if (v->kind == VALUE_REAL || v->kind == VALUE_BOOL) return v->val;
    return REAL_RValue_Ex__Slow(v);
}
inline int32_t INT32_RValue(const RValue* v) {
    if (v->kind == VALUE_INT32) return v->v32;
    if (v->kind == VALUE_REAL) return RealToInt32(v->val);
    return INT32_RValue__Slow(v);
}
inline int64_t INT64_RValue(const RValue* v) {
    if (v->kind == VALUE_INT64) return v->v64;
    if (v->kind == VALUE_INT32) return v->v32;
    if (v->kind == VALUE_REAL) return RealToInt64(v->val);
    return INT64_RValue__Slow(v);
}
inline bool BOOL_RValue(const RValue* v) {
    if (v->kind == VALUE_REAL || v->kind == VALUE_BOOL) return v->val > 0.5;
    return BOOL_RValue__Slow(v);
}
// Pointer-sized integer of a value (strings: the text read as hexadecimal).
intptr_t PTR_RValue(const RValue* v);

// ---------------------------------------------------------------------------
// Parsing numbers from text (C2, C4)
// ---------------------------------------------------------------------------

// Each returns success and writes the result; on failure the result is what
// was read before the failure (0 when nothing). A null text fails.
bool tryParseDouble(const char* text, double& out);
bool tryParseInt32(const char* text, int& out);
bool tryParseInt64(const char* text, long long& out);
// A number gives number > 0.5; else "true" / "false" in any letter case.
bool tryParseBool(const char* text, bool& out);

// The parsers above; on failure *failed is set (when given) and, with
// `report`, the runtime error "unable to convert string \"%s\" to
// float|int64|bool" is raised. The result on failure is 0 (false).
double ConvertStringToDouble(const char* text, bool report, bool* failed);
long long ConvertStringToInt64(const char* text, bool report, bool* failed);
bool ConvertStringToBool(const char* text, bool report, bool* failed);

// Whether c is a digit of `base` (2..36) as accepted after a separator:
// 0-9 below the base, then upper-case letters only.
bool is_base_digit(int c, int base);
// strtol / strtoll with digit separators (C2). Out of range saturates as the
// standard conversions do. A base outside 0 and 2..36 reads nothing.
long underbar_strtol(const char* text, char** end, int base);
long long underbar_strtoll(const char* text, char** end, int base);

// Past leading white space (ASCII and Unicode, utf8_is_space) (C4).
const char* SkipWhiteSpaceUTF8(const char* text);

// ---------------------------------------------------------------------------
// Comparison (C3)
// ---------------------------------------------------------------------------

// With `ordering` (a relation rather than an equality) failed text
// conversions and arrays met by numbers raise runtime errors.
int VXCompareVal(const RValue& a, const RValue& b, double epsilon, bool ordering);

// ---------------------------------------------------------------------------
// Services of later layers
// ---------------------------------------------------------------------------

// Installed at start-up (InstallRuntimeServices); a hook is null while its
// layer does not exist, and then the step is skipped: objects have no
// instance id, references print their index.
struct SVXConversionServices {
    // Id of an instance (object kind 1).
    int64_t (*instanceId)(VXObjectBase* instance) = nullptr;
    // Name of asset `index` of asset type `type` (ResourceGetName), or null.
    const char* (*resourceName)(int type, int index) = nullptr;
};
extern SVXConversionServices g_ConversionServices;
