// Conversions of script values to text, numbers and truth values, number
// parsing, and the three-way comparison of values.
#include "runtime/script/value/conversion.h"

#include "runtime/core/utf8.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

#include <locale.h>
#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "runtime/core/seams.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

double g_KVLMathEpsilon = 0.00001;
// DS_SetPrecision stores the absolute value of its argument here, so setting it that way never
// leaves it negative.
double theprec = 0.00000001;
// While set, tryParseDouble and tryParseInt64 return false when characters follow the number,
// though the number read so far is still stored. tryParseInt32 does not consult it and rejects
// such text in either mode.
bool g_strictStringNumberConversion = true;

// Depth of open containers in the running conversion. AppendValue puts quotes around strings while
// it is above zero, so a string on its own prints bare and one inside an array prints quoted.
int g_incQuotesSTRING_RValue = 0;
// Addresses of the arrays and objects being converted right now, ascending and without duplicates.
// VisitedLowerBound searches it by halving, so both properties must hold after each change.
const void** g_stringVisitedList = nullptr;
int g_stringVisitedCurrent = 0;
// Entries allocated, as opposed to g_stringVisitedCurrent, the entries in use.
int g_stringVisitedSize = 0;

// Hooks tested before use: without instanceId an object has no numeric value and the number
// conversions report a type error; without resourceName a reference prints its index instead of a
// name.
SVXConversionServices g_ConversionServices;
KV_SEAM(g_ConversionServices, instanceId, resourceName);

double DS_SetPrecision(double prec) {
    theprec = std::fabs(prec);
    return theprec;
}

// ---------------------------------------------------------------------------
// Parsing numbers
// ---------------------------------------------------------------------------

namespace {

// Value of a digit of either case (99 for anything else).
inline int DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above the highest base, 36, so the terminator and '_' end a digit run without a test
    // of their own.
    return 99;
}

// Digits read by ReadDigits: the magnitude saturates at 2^64 - 1.
struct DigitRead {
    uint64_t magnitude = 0;
    bool any = false;       // at least one digit
    bool overflow = false;  // more than 64 bits
    const char* end = nullptr;
};

// Tests for overflow before multiplying. In base 10 at 1844674407370955161, digit 5 still fits and
// gives exactly 2^64 - 1, while digit 6 lowers the limit to 1844674407370955160 and saturates.
// Overflow then sticks, yet the caller goes on consuming digits, so the end still lies behind the
// whole number.
inline void Accumulate(DigitRead& r, int base, int digit) {
    const uint64_t b = uint64_t(base);
    if (r.overflow || r.magnitude > (UINT64_MAX - uint64_t(digit)) / b) {
        r.overflow = true;
        r.magnitude = UINT64_MAX;
    } else {
        r.magnitude = r.magnitude * b + uint64_t(digit);
    }
}

// Digit runs of `base` at p (C2): the first run takes digits of either case,
// each run after separators only is_base_digit. Separators at the end are
// consumed. With no digit at all, end is p.
DigitRead ReadDigits(const char* p, int base) {
    DigitRead r;
    // Stays at p unless a digit turns up, so a leading '_' is not consumed.
    r.end = p;
    while (DigitValue(static_cast<unsigned char>(*p)) < base) {
        Accumulate(r, base, DigitValue(static_cast<unsigned char>(*p)));
        r.any = true;
        ++p;
    }
    if (!r.any) return r;
    // "1_000" reads as 1000 and "1_" as 1 with the separator consumed. In base 16 "ff_FF" gives
    // 65535, but "ff_ff" stops after the separator with 255, because is_base_digit takes
    // upper-case letters only.
    while (*p == '_') {
        while (*p == '_') ++p;
        while (is_base_digit(static_cast<unsigned char>(*p), base)) {
            Accumulate(r, base, DigitValue(static_cast<unsigned char>(*p)));
            ++p;
        }
    }
    r.end = p;
    return r;
}

// White space, a sign, then digits as the standard conversions read them
// (base 0: "0x" hexadecimal, leading "0" octal, else decimal; base 16 takes
// an optional "0x"). With no digit, end is text.
struct SignedRead {
    DigitRead digits;
    bool negative = false;
};

// Shared by the underbar_ functions and the decimal paths of the tryParse functions. Sign and
// magnitude stay apart, so each caller chooses how to saturate or wrap.
SignedRead ReadSignedInteger(const char* text, int base) {
    SignedRead s;
    const char* p = SkipWhiteSpaceUTF8(text);
    if (*p == '+' || *p == '-') {
        s.negative = (*p == '-');
        ++p;
    }
    // The prefix is skipped only if a hexadecimal digit follows. "0x" alone therefore reads as the
    // number 0 with the end at the 'x'. The tests run left to right, so p[2] is not read once the
    // text has ended.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(static_cast<unsigned char>(p[2])) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // "010" gives 8 here, and "09" gives 0 with the end at the '9'.
        base = p[0] == '0' ? 8 : 10;
    }
    s.digits = ReadDigits(p, base);
    // Without this the end would lie behind the white space and sign already skipped, and a caller
    // would take them for consumed input.
    if (!s.digits.any) s.digits.end = text;
    return s;
}

// The standard signed saturation.
long long SaturateSigned(const SignedRead& s) {
    // 2^63 has no positive signed form, so a negative magnitude from there on returns LLONG_MIN
    // directly instead of being negated. An overflowed read holds 2^64 - 1 and thus lands on the
    // limit of its sign.
    const uint64_t m = s.digits.magnitude;
    if (s.negative) return m >= (uint64_t(1) << 63) ? LLONG_MIN : -static_cast<long long>(m);
    return m > uint64_t(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(m);
}

// Created on first use and kept for the life of the process. Parsing with it makes '.' the decimal
// point whatever locale the process has set.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// "0x" / "0b" at the very start of the text: the base, else 0.
inline int PrefixBase(const char* text) {
    // Neither white space, a sign nor an upper-case letter is accepted: " 0x10", "-0x10" and
    // "0X10" return 0 and go on to the ordinary number path of the caller.
    if (text[0] != '0') return 0;
    if (text[1] == 'x') return 16;
    if (text[1] == 'b') return 2;
    return 0;
}

}  // namespace

const char* SkipWhiteSpaceUTF8(const char* text) {
    // The character helpers never step past the terminator (C4).
    while (*text != '\0' && utf8_is_space(text)) utf8_next_char(&text);
    return text;
}

// Letters count in upper case only. The bound base + 55 is 'A' + (base - 10): for base 16 it is
// 71, 'G', which leaves 'A' to 'F'.
bool is_base_digit(int c, int base) {
    if (base < 2 || base > 36) return false;
    if (base <= 10) return c >= '0' && c < '0' + base;
    return (c >= '0' && c <= '9') || (c >= 'A' && c < base + 55);
}

// Like strtoll, but with '_' allowed between digits. Overflow shows only in the saturated result,
// and *end equal to text means that no number was found or the base was invalid. end may be null.
long long underbar_strtoll(const char* text, char** end, int base) {
    if (base != 0 && (base < 2 || base > 36)) {
        if (end) *end = const_cast<char*>(text);
        return 0;
    }
    const SignedRead s = ReadSignedInteger(text, base);
    if (end) *end = const_cast<char*>(s.digits.end);
    return s.digits.any ? SaturateSigned(s) : 0;
}

// The assertion makes the narrowing cast lossless; with a 32-bit long the saturated limits would
// be cut to their low bits.
long underbar_strtol(const char* text, char** end, int base) {
    static_assert(sizeof(long) == sizeof(long long), "long is 64-bit on this platform");
    return static_cast<long>(underbar_strtoll(text, end, base));
}

// out is assigned on every path, so callers may use it after a false return. In strict mode
// "12abc" returns false with out at 12; text without a number leaves 0.0.
bool tryParseDouble(const char* text, double& out) {
    out = 0.0;
    if (text == nullptr) return false;
    // "0x1F" gives 31 and "0b101" gives 5. A prefix without digits fails here and does not fall
    // back to strtod_l, which would read the '0'.
    if (const int base = PrefixBase(text)) {
        const DigitRead r = ReadDigits(text + 2, base);
        if (!r.any) return false;
        out = double(r.magnitude);
        return !(g_strictStringNumberConversion && *r.end != '\0');
    }
    const char* p = SkipWhiteSpaceUTF8(text);
    char* end = nullptr;
    double d = strtod_l(p, &end, CLocale());
    // strtod_l leaves end at its start when it finds no number. Only then is the "ref " form
    // tried, and it is matched against text rather than p, so it must stand at the very beginning:
    // "ref 12" gives 12.
    if (end == p) {
        if (std::strncmp(text, "ref ", 4) != 0) return false;
        p = text + 4;
        d = strtod_l(p, &end, CLocale());
        if (end == p) return false;
    }
    out = d;
    return !(g_strictStringNumberConversion && *end != '\0');
}

// Reads the full unsigned range and reinterprets the bits: "-1" and "18446744073709551615" both
// give -1. A number beyond 64 bits keeps all bits set, which is -1 too, whatever its sign. out is
// set even when trailing characters make the result false.
bool tryParseInt64(const char* text, long long& out) {
    out = 0;
    if (text == nullptr) return false;
    DigitRead r;
    bool negative = false;
    if (const int base = PrefixBase(text)) {
        r = ReadDigits(text + 2, base);
    } else {
        const SignedRead s = ReadSignedInteger(text, 10);
        r = s.digits;
        negative = s.negative;
    }
    if (!r.any) return false;
    // The unsigned 64-bit read: a leading '-' negates modulo 2^64.
    const uint64_t bits = negative && !r.overflow ? uint64_t(0) - r.magnitude : r.magnitude;
    out = static_cast<long long>(bits);
    return !(g_strictStringNumberConversion && *r.end != '\0');
}

// Saturates to 64 bits first and then keeps the low 32, so "4294967297" gives 1 and
// "9999999999999999999", saturated to LLONG_MAX, gives -1. As in the other parsers, out is
// assigned even on failure.
bool tryParseInt32(const char* text, int& out) {
    out = 0;
    if (text == nullptr) return false;
    SignedRead s;
    if (const int base = PrefixBase(text))
        s.digits = ReadDigits(text + 2, base);
    else
        s = ReadSignedInteger(text, 10);
    if (!s.digits.any) return false;
    // The signed read kept to 32 bits (two's complement).
    out = static_cast<int>(static_cast<uint32_t>(SaturateSigned(s)));
    return *s.digits.end == '\0';
}

// Numbers come first, with the limit at 0.5: "0.5" is a valid false and "0.6" is true. The words
// are matched in any letter case but without skipping white space, so " true" fails.
bool tryParseBool(const char* text, bool& out) {
    out = false;
    if (text == nullptr) return false;
    double d;
    if (tryParseDouble(text, d)) {
        out = d > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        out = true;
        return true;
    }
    // out is already false, so only the success of the parse remains to be told.
    return strcasecmp(text, "false") == 0;
}

// On failure returns 0.0, not the leading number tryParseDouble may have left. *failed is only
// ever set, never cleared, so the caller must start it at false. It is set before VXError, so it
// holds even if that call throws.
double ConvertStringToDouble(const char* text, bool report, bool* failed) {
    double d;
    if (tryParseDouble(text, d)) return d;
    if (failed) *failed = true;
    if (report) VXError("unable to convert string \"%s\" to float", text ? text : "");
    return 0.0;
}

// Same contract as ConvertStringToDouble: 0 on failure, and *failed is raised but not reset.
long long ConvertStringToInt64(const char* text, bool report, bool* failed) {
    long long v;
    if (tryParseInt64(text, v)) return v;
    if (failed) *failed = true;
    if (report) VXError("unable to convert string \"%s\" to int64", text ? text : "");
    return 0;
}

// A false result alone is ambiguous; *failed tells the text "false" from text that cannot be
// converted.
bool ConvertStringToBool(const char* text, bool report, bool* failed) {
    bool b;
    if (tryParseBool(text, b)) return b;
    if (failed) *failed = true;
    if (report) VXError("unable to convert string \"%s\" to bool", text ? text : "");
    return false;
}

// ---------------------------------------------------------------------------
// Numbers and truth values of a value
// ---------------------------------------------------------------------------

namespace {

// Text of a string value, or null for a null holder or null text.
inline const char* StringOrNull(const RValue* v) { return v->pRefString != nullptr ? v->pRefString->m_thing : nullptr; }

// Includes the test for the hook, so callers may call instanceId directly after a true result.
inline bool IsInstance(const VXObjectBase* obj) {
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE && g_ConversionServices.instanceId != nullptr;
}

// A reference packs its tag into the high 32 bits of v64 and its index into the low 32. For
// 0x0100000500000003 the index is 3.
inline int32_t RefIndex(const RValue* v) { return static_cast<int32_t>(v->v64); }

}  // namespace

// Each failing case returns a value after VXError, so the function stays defined if the error call
// comes back.
double REAL_RValue_Ex__Slow(const RValue* v) {
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val;
    case VALUE_STRING: {
        const char* text = StringOrNull(v);
        if (text == nullptr) return 0.0;
        double d;
        // d is initialized even on failure, since tryParseDouble assigns it first. After the error
        // the leading number, or 0.0, is returned.
        if (!tryParseDouble(text, d)) VXError("unable to convert string \"%s\" to number", text);
        return d;
    }
    case VALUE_OBJECT:
        // An object that is no instance leaves the switch and ends in the type error below.
        if (IsInstance(v->pObj)) return double(g_ConversionServices.instanceId(v->pObj));
        break;
    case VALUE_INT32:
        return v->v32;
    case VALUE_REF:
        return RefIndex(v);
    case VALUE_INT64:
        // Above 2^53 a double cannot hold each integer, so large values are rounded.
        return double(v->v64);
    case VALUE_UNSET:
        VXError("REAL argument is unset");
        return 0.0;
    default:
        break;
    }
    VXError("REAL argument incorrect type %s", KindName(v));
    return 0.0;
}

namespace {

// The two integer conversions differ only in width, parser and messages.
struct IntegerConversion {
    const char* parsedAs;  // "unable to convert string \"%s\" to <parsedAs>"
    const char* isArray;
    const char* isUndefined;
    const char* isUnset;
    const char* name;  // "<name> argument incorrect type <kind number>"
};
// Only the wording lives in these two tables; the width comes from the template argument of
// IntegerOfValue, so each table must be paired with its own type.
constexpr IntegerConversion kInt32Conversion = {"integer", "I32 argument is array", "I32 argument is undefined",
                                                "I32 argument is unset", "I32"};
constexpr IntegerConversion kInt64Conversion = {"int64", "INT64 argument is array", "I64 argument is undefined",
                                                "I64 argument is unset", "I64"};

// The overload is chosen by the type of out, which lets IntegerOfValue pick the parser through its
// template argument.
inline bool ParseInteger(const char* text, int32_t& out) { return tryParseInt32(text, out); }
inline bool ParseInteger(const char* text, int64_t& out) {
    // A separate long long is needed because int64_t may be a different type of the same size, to
    // which a long long reference cannot bind. The value is copied even on failure, so the caller
    // has a defined result.
    long long v;
    const bool ok = tryParseInt64(text, v);
    out = v;
    return ok;
}

template <typename Int>
Int IntegerOfValue(const RValue* v, const IntegerConversion& c) {
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Decided at compile time, so each instantiation keeps just the conversion for its own
        // width.
        if constexpr (sizeof(Int) == 4)
            return RealToInt32(v->val);
        else
            return RealToInt64(v->val);
    case VALUE_STRING: {
        const char* text = StringOrNull(v);
        if (text == nullptr) return 0;
        // Left without a value here because both ParseInteger overloads assign it, also when they
        // return false.
        Int i;
        if (!ParseInteger(text, i)) VXError("unable to convert string \"%s\" to %s", text, c.parsedAs);
        return i;
    }
    case VALUE_ARRAY:
        VXError("%s", c.isArray);
        return 0;
    case VALUE_PTR:
    case VALUE_INT64:
        return static_cast<Int>(v->v64);  // int32: the low 32 bits
    case VALUE_UNDEFINED:
        VXError("%s", c.isUndefined);
        return 0;
    case VALUE_OBJECT:
        if (IsInstance(v->pObj)) return static_cast<Int>(g_ConversionServices.instanceId(v->pObj));
        break;
    case VALUE_INT32:
        return v->v32;
    case VALUE_REF:
        return RefIndex(v);
    case VALUE_UNSET:
        VXError("%s", c.isUnset);
        return 0;
    default:
        break;
    }
    VXError("%s argument incorrect type %d", c.name, int(kind));
    return 0;
}

}  // namespace

int32_t INT32_RValue__Slow(const RValue* v) { return IntegerOfValue<int32_t>(v, kInt32Conversion); }

int64_t INT64_RValue__Slow(const RValue* v) { return IntegerOfValue<int64_t>(v, kInt64Conversion); }

// The limits differ by kind: reals and bools need more than 0.5, integers and references more than
// 0. Real 0.4 is thus false and int32 1 true, while negative numbers are false in each. Undefined
// is false without an error, unlike in the integer conversions.
bool BOOL_RValue__Slow(const RValue* v) {
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val > 0.5;
    case VALUE_STRING: {
        const char* text = StringOrNull(v);
        if (text == nullptr) return false;
        bool b;
        // On failure tryParseBool has set b to false, and that is what is returned if VXError
        // comes back.
        if (!tryParseBool(text, b)) VXError("unable to convert string \"%s\" to bool", text);
        return b;
    }
    case VALUE_ARRAY:
        VXError("bool argument is array");
        return false;
    case VALUE_PTR:
    case VALUE_OBJECT:
        // Only the address counts; an instance is not turned into its id here.
        return v->ptr != nullptr;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_INT32:
        return v->v32 > 0;
    case VALUE_REF:
        return RefIndex(v) > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_UNSET:
        VXError("bool argument is unset");
        return false;
    default:
        VXError("bool argument incorrect type %d", int(kind));
        return false;
    }
}

// Gives the raw bits for arrays, pointers, objects and int64, and the numeric value for the other
// accepted kinds. No reference is added, so the address is good only while something else keeps
// its target alive.
intptr_t PTR_RValue(const RValue* v) {
    const uint32_t kind = v->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return static_cast<intptr_t>(RealToInt64(v->val));
    case VALUE_STRING: {
        const char* text = StringOrNull(v);
        // Text is read as hexadecimal, with or without "0x": "10" gives 16. Text without digits
        // gives 0 with no error, and '_' ends the number.
        return text ? static_cast<intptr_t>(std::strtoull(text, nullptr, 16)) : 0;
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64:
        return static_cast<intptr_t>(v->v64);
    case VALUE_UNDEFINED:
        VXError("PTR argument is undefined");
        return 0;
    case VALUE_INT32:
        return v->v32;
    case VALUE_REF:
        return RefIndex(v);
    case VALUE_UNSET:
        VXError("PTR argument is unset");
        return 0;
    default:
        VXError("PTR argument incorrect type %d", int(kind));
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Text of a value
// ---------------------------------------------------------------------------

namespace {

// Never returns, so the callers may index the list right after their checks.
[[noreturn]] void VisitedAssert(const char* what) {
    std::fprintf(stderr, "Assertion failed: %s\n", what);
    std::abort();
}

// Index of the first entry not below p.
int VisitedLowerBound(const void* p) {
    // Searches the half-open range [lo, hi). For entries 10, 20, 30 and p 20, hi drops to 1 and lo
    // rises to 1, giving index 1. If p is above all entries the result is g_stringVisitedCurrent,
    // so a caller must check that before reading the entry. An empty list is not touched.
    int lo = 0;
    int hi = g_stringVisitedCurrent;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (g_stringVisitedList[mid] < p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The output of one conversion: the caller's growable buffer.
struct TextOut {
    // These point at the caller's own variables, so a block moved by growth is seen by the caller
    // at once, also when a later step throws.
    char** cursor;
    char** buffer;
    int* capacity;

    // Text is added at the cursor and the terminator rewritten each time, so the buffer is a valid
    // string between calls. s must not point into the buffer itself, as growing may move that
    // block before the copy.
    void Append(const char* s, size_t n) {
        const size_t used = *buffer ? size_t(*cursor - *buffer) : 0;
        const size_t needed = used + n;
        // The extra byte is for the terminator, which `needed` does not count.
        if (size_t(*capacity) < needed + 1) {
            // Doubling keeps many small appends cheap, and the floor covers a start from zero:
            // capacity 0 and 5 bytes give 7, then 4 more bytes need 10 and give 14. The cap is
            // there because the capacity is an int.
            size_t grown = size_t(*capacity) * 2;
            if (grown < needed + 2) grown = needed + 2;
            if (grown > size_t(INT_MAX)) grown = size_t(INT_MAX);
            if (needed + 1 > grown) {
                std::fprintf(stderr, "STRING_RValue: text longer than %d bytes\n", INT_MAX);
                std::abort();
            }
            // After this the old block may be gone, so the cursor is rebuilt from the offset taken
            // beforehand.
            char* block = static_cast<char*>(VXRealloc(*buffer, int(grown)));
            *buffer = block;
            *cursor = block + used;
            *capacity = int(grown);
        }
        if (n) std::memcpy(*cursor, s, n);
        *cursor += n;
        **cursor = '\0';
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
};

// Keeps the nesting counter and the visited list right when a getter or a
// toString method throws a script exception through the conversion.
struct NestingGuard {
    NestingGuard() { ++g_incQuotesSTRING_RValue; }
    ~NestingGuard() { --g_incQuotesSTRING_RValue; }
};
struct VisitedGuard {
    const void* p;
    // Adding an address twice aborts, so STRING_HasBeenVisited must have been false just before.
    explicit VisitedGuard(const void* container) : p(container) { STRING_AddVisited(p); }
    ~VisitedGuard() { STRING_RemoveVisited(p); }
};
struct ValueGuard {
    RValue v;
    // Starts undefined so that the destructor has a valid value to free if the call meant to fill
    // it throws first.
    ValueGuard() { SetUndefined(&v); }
    ~ValueGuard() { FREE_RValue(&v); }
};

// Declared ahead because the array walk and AppendValue call each other.
void AppendValue(TextOut& out, const RValue* v);

void AppendReal(TextOut& out, double d) {
    char text[kRealTextSize];
    out.Append(text, RealText(d, text));
}

// Arrays inside arrays are walked with a stack of their own, not the
// machine's, so any nesting converts. Each open array counts one nesting
// level and stays on the visited list until its " ]"; a nested array's value
// (with its reference) is held by its frame.
class ArrayWalk {
public:
    ArrayWalk() = default;
    // A copy would close the same frames again, freeing the held values twice and removing
    // addresses no longer on the list.
    ArrayWalk(const ArrayWalk&) = delete;
    ArrayWalk& operator=(const ArrayWalk&) = delete;
    // Also when a getter throws through the walk.
    ~ArrayWalk() {
        while (!m_frames.empty()) Close();
    }

    // Writes "[ " and makes v the innermost open array; a recursive (or
    // missing) array writes its warning instead. With `take`, the frame takes
    // over the value (v is left undefined); else v must outlive the walk.
    void Open(TextOut& out, RValue* v, bool take) {
        const RefDynamicArrayOfRValue* array = v->pRefArray;
        if (array == nullptr || STRING_HasBeenVisited(array)) {
            out.Append("\"Warning: recursive array found\"");
            return;
        }
        // List entry, counter and frame go together; Close undoes all three.
        STRING_AddVisited(array);
        ++g_incQuotesSTRING_RValue;
        Frame frame{{}, take ? nullptr : v, array, 0};
        SetUndefined(&frame.held);
        // The swap moves the reference rather than adding one. The caller's ValueGuard is left
        // with an undefined value, and Close frees the real one.
        if (take) std::swap(frame.held, *v);
        m_frames.push_back(frame);
        out.Append("[ ");
    }
    // Writes the innermost open array's next element, or its " ]" and closes it.
    void Step(TextOut& out) {
        // This reference must not be used after Open below, which adds a frame and may move the
        // vector's storage.
        Frame& frame = m_frames.back();
        // The length is read afresh at each step, so a change made by a getter during the walk is
        // noticed.
        if (frame.next >= frame.array->length) {
            out.Append(" ]");
            Close();
            return;
        }
        const int i = frame.next++;
        // The comma has no space after it: an array of 1 and a nested array of 2 prints as "[ 1,[
        // 2 ] ]".
        if (i > 0) out.Append(",");
        ValueGuard element;
        GET_RValue(&element.v, frame.source ? frame.source : &frame.held, nullptr, i, false, false);
        // A nested array becomes a new frame and the next Step goes on inside it. If Open refuses
        // it as recursive, the value was not taken and `element` frees it.
        if ((element.v.kind & KIND_MASK) == VALUE_ARRAY)
            Open(out, &element.v, true);
        else
            AppendValue(out, &element.v);
    }
    // Also true right after an Open that wrote the warning, so such a walk ends without a step.
    bool Done() const { return m_frames.empty(); }

private:
    struct Frame {
        RValue held;     // a nested array's value, owned
        RValue* source;  // the outermost array's value, not owned
        // Not owned: it stays valid through `held` or `source`, and doubles as the key in the
        // visited list.
        const RefDynamicArrayOfRValue* array;
        int next;
    };
    // The address leaves the visited list before the value is freed, since freeing may release the
    // array and let its address be used again.
    void Close() {
        Frame& frame = m_frames.back();
        STRING_RemoveVisited(frame.array);
        --g_incQuotesSTRING_RValue;
        FREE_RValue(&frame.held);
        m_frames.pop_back();
    }
    std::vector<Frame> m_frames;
};

// The const_cast only satisfies Open's signature: without `take`, the value is not swapped out.
void AppendArray(TextOut& out, const RValue* v) {
    ArrayWalk walk;
    walk.Open(out, const_cast<RValue*>(v), false);
    while (!walk.Done()) walk.Step(out);
}

void AppendObject(TextOut& out, VXObjectBase* obj) {
    if (obj == nullptr) {
        out.Append("null");
        return;
    }
    NestingGuard nesting;
    // Must come before the VisitedGuard, which would abort on an address already listed. The
    // object stays listed while its method runs, so a method that converts its own object gets the
    // warning instead of endless recursion.
    if (STRING_HasBeenVisited(obj)) {
        out.Append("\"Warning: recursive struct found\"");
        return;
    }
    VisitedGuard visited(obj);
    ValueGuard result;
    bool called;
    {
        // The method's own conversions start unquoted.
        const int nesting = g_incQuotesSTRING_RValue;
        // The count already includes this object's level: from 2 it goes to 3, is saved, set to 0
        // for the method, restored to 3 and finally lowered to 2 by the NestingGuard. Restore does
        // its part even when the method throws.
        g_incQuotesSTRING_RValue = 0;
        struct Restore {
            int n;
            ~Restore() { g_incQuotesSTRING_RValue = n; }
        } restore{nesting};
        called = JS_CallToString(obj, &result.v);
    }
    // The text goes in without quotes even inside an array. An object with no such method, or one
    // whose method returns another kind, adds nothing.
    if (called && (result.v.kind & KIND_MASK) == VALUE_STRING) out.Append(RValueText(&result.v));
}

void AppendRef(TextOut& out, const RValue* v) {
    char text[64];
    // Shifted as unsigned so that no sign bits are drawn in.
    const int tag = static_cast<int>(static_cast<uint64_t>(v->v64) >> 32);
    const int index = RefIndex(v);
    // Only tags with 0x01 in the top byte are looked up by name, using the low 24 bits as the
    // type. A negative index goes straight to the numeric form.
    if ((tag >> 24) == 0x01 && index >= 0 && g_ConversionServices.resourceName) {
        const char* name = g_ConversionServices.resourceName(tag & 0xFFFFFF, index);
        // A missing name or "<undefined>" falls through, so the index is printed and the reference
        // can still be told apart.
        if (name != nullptr && std::strcmp(name, "<undefined>") != 0) {
            out.Append("ref ");
            out.Append(RefName(tag));
            out.Append(" ");
            out.Append(name);
            return;
        }
    }
    out.Append(text, size_t(std::snprintf(text, sizeof text, "ref %s %d", RefName(tag), index)));
}

void AppendValue(TextOut& out, const RValue* v) {
    char text[64];
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
        AppendReal(out, v->val);
        break;
    case VALUE_STRING: {
        const char* s = StringOrNull(v);
        // A null text inside a container still prints as a pair of quotes, which keeps its place
        // among the elements visible.
        const bool quoted = g_incQuotesSTRING_RValue > 0;
        if (quoted) out.Append("\"");
        if (s != nullptr) out.Append(s);
        if (quoted) out.Append("\"");
        break;
    }
    case VALUE_ARRAY:
        AppendArray(out, v);
        break;
    case VALUE_PTR:
        if (v->ptr == nullptr)
            out.Append("null");
        else
            out.Append(text, size_t(std::snprintf(text, sizeof text, "%p", v->ptr)));
        break;
    case VALUE_UNDEFINED:
        out.Append("undefined");
        break;
    case VALUE_OBJECT:
        AppendObject(out, v->pObj);
        break;
    case VALUE_INT32:
        out.Append(text, size_t(std::snprintf(text, sizeof text, "%d", v->v32)));
        break;
    case VALUE_INT64:
        out.Append(text, size_t(std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v->v64))));
        break;
    case VALUE_BOOL:
        // Any nonzero value prints as 1, so a stored 0.3 prints "1" although BOOL_RValue__Slow
        // calls it false.
        out.Append(v->val != 0.0 ? "1" : "0");
        break;
    case VALUE_REF:
        AppendRef(out, v);
        break;
    case VALUE_UNSET:
        VXError("STRING argument is unset");
        break;
    default:  // vectors, accessor, null, iterator print nothing
        // The empty append is not idle: it allocates the buffer if there is none and writes the
        // terminator, so the caller gets an empty string.
        out.Append("", 0);
        break;
    }
}

}  // namespace

// Inserts at the sorted position. p must not be listed yet: a duplicate is found at `at` itself
// and trips the second check.
void STRING_AddVisited(const void* p) {
    const int at = VisitedLowerBound(p);
    if (!(at == 0 || g_stringVisitedList[at - 1] < p))
        VisitedAssert("midpoint == 0 || g_stringVisitedList[midpoint - 1] < _pThing");
    if (!(at == g_stringVisitedCurrent || g_stringVisitedList[at] > p))
        VisitedAssert("midpoint == g_stringVisitedCurrent || g_stringVisitedList[midpoint] > _pThing");
    if (g_stringVisitedCurrent == g_stringVisitedSize) {
        // Grows by half: 10, 15, 22, 33. This has to precede the shift below, which writes one
        // entry past those in use.
        const int size = g_stringVisitedSize == 0 ? 10 : g_stringVisitedSize + g_stringVisitedSize / 2;
        g_stringVisitedList = static_cast<const void**>(VXRealloc(g_stringVisitedList, int(sizeof(void*)) * size));
        g_stringVisitedSize = size;
    }
    std::memmove(&g_stringVisitedList[at + 1], &g_stringVisitedList[at],
                 sizeof(void*) * size_t(g_stringVisitedCurrent - at));
    g_stringVisitedList[at] = p;
    ++g_stringVisitedCurrent;
}

// Entries may leave in any order, but p must be present or the process aborts. The storage is kept
// for later conversions.
void STRING_RemoveVisited(const void* p) {
    const int at = VisitedLowerBound(p);
    if (at == g_stringVisitedCurrent || g_stringVisitedList[at] != p) VisitedAssert("pAns != NULL");
    std::memmove(&g_stringVisitedList[at], &g_stringVisitedList[at + 1],
                 sizeof(void*) * size_t(g_stringVisitedCurrent - at - 1));
    --g_stringVisitedCurrent;
}

bool STRING_HasBeenVisited(const void* p) {
    const int at = VisitedLowerBound(p);
    // The bound is tested first because the search may return the index behind the last entry.
    return at < g_stringVisitedCurrent && g_stringVisitedList[at] == p;
}

// Appends at *cursor rather than starting over, so several values can be joined in one buffer. The
// buffer may be null at first, stays the caller's even if a script exception passes through, and
// is released with VXFree.
void STRING_RValue(char** cursor, char** buffer, int* capacity, const RValue* value) {
    TextOut out{cursor, buffer, capacity};
    AppendValue(out, value);
}

VXValueText::VXValueText(const RValue& value) {
    try {
        STRING_RValue(&m_cursor, &m_buffer, &m_capacity, &value);
    } catch (...) {
        // A script exception out of a getter or toString: no destructor runs.
        VXFree(m_buffer);
        throw;
    }
}

VXValueText::~VXValueText() { VXFree(m_buffer); }

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

namespace {

// Compared rather than subtracted, since the difference of two 64-bit values can overflow.
inline int Sign(int64_t a, int64_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

// Two doubles (C3): NaN gives nanResult, infinities of the same sign are
// equal, a difference within epsilon is equal.
inline int CompareDoubles(double x, double y, double epsilon, int nanResult) {
    if (std::isnan(x) || std::isnan(y)) return nanResult;
    const double d = x - y;
    // With NaN operands ruled out, only infinities of the same sign can give NaN here. Opposite
    // ones give an infinite difference and are ordered by its sign.
    if (std::isnan(d)) return 0;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// A real against a 32-bit integer: the difference in single precision.
inline int CompareSingle(float x, float y, double epsilon) {
    // Both sides are already rounded to 24 significant bits, so integer 16777217 equals real
    // 16777216.
    const float d = x - y;
    if (std::isnan(d)) return 1;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// kind must be below 32 for the shift; KindBit checks the range for kinds taken from values.
constexpr uint32_t Bit(uint32_t kind) { return 1u << kind; }
constexpr uint32_t kRealOrBool = Bit(VALUE_REAL) | Bit(VALUE_BOOL);
constexpr uint32_t kInt32OrRef = Bit(VALUE_INT32) | Bit(VALUE_REF);
constexpr uint32_t kIntegers = Bit(VALUE_INT32) | Bit(VALUE_INT64) | Bit(VALUE_REF);
// The kinds that meet arrays, undefined and unset in the table.
constexpr uint32_t kScalarsAndObject =
    Bit(VALUE_REAL) | Bit(VALUE_OBJECT) | Bit(VALUE_INT32) | Bit(VALUE_INT64) | Bit(VALUE_BOOL) | Bit(VALUE_REF);

// Kind bit of a kind; 0 for unset and unknown kinds.
inline uint32_t KindBit(uint32_t kind) { return kind < 16 ? Bit(kind) : 0; }

// Integer value of an int32, int64, reference (index, or whole 64 bits) or
// bool (truncated).
inline int64_t IntegerOf(const RValue& v, uint32_t kind, bool wholeRef) {
    switch (kind) {
    case VALUE_INT32:
        return v.v32;
    case VALUE_INT64:
        return v.v64;
    case VALUE_REF:
        // The whole 64 bits include the tag, which matters only between two references.
        return wholeRef ? v.v64 : RefIndex(&v);
    default:
        return RealToInt64(v.val);
    }
}

// A string against a non-string `other`, the string on side `stringFirst`.
int CompareStringWith(const RValue& str, const RValue& other, uint32_t otherKind, double epsilon, bool ordering,
                      bool stringFirst, bool* handled) {
    *handled = true;
    const char* text = RValueText(&str);
    bool failed = false;
    if (otherKind == VALUE_REAL) {
        // `ordering` serves as the report flag: an ordering comparison with text that is no number
        // raises an error, an equality test quietly yields 1.
        const double d = ConvertStringToDouble(text, ordering, &failed);
        if (failed) return 1;
        // The operands are put back in the order of VXCompareVal's a and b, so the sign does not
        // depend on which side was the string.
        return stringFirst ? CompareDoubles(d, other.val, epsilon, 1) : CompareDoubles(other.val, d, epsilon, 1);
    }
    if (KindBit(otherKind) & kIntegers) {
        const long long parsed = ConvertStringToInt64(text, ordering, &failed);
        if (failed) return 1;
        int64_t s = parsed;
        int64_t o = IntegerOf(other, otherKind, false);
        // Against an int32 or a reference the text is cut to 32 bits as well, so "4294967297"
        // equals int32 1 but not int64 1.
        if (otherKind != VALUE_INT64) s = static_cast<int32_t>(parsed);
        return stringFirst ? Sign(s, o) : Sign(o, s);
    }
    if (otherKind == VALUE_BOOL) {
        const bool parsed = ConvertStringToBool(text, ordering, &failed);
        if (failed) return 1;
        const int64_t s = parsed ? 1 : 0;
        const int64_t o = RealToInt64(other.val);
        return stringFirst ? Sign(s, o) : Sign(o, s);
    }
    *handled = false;
    // Only a placeholder: with *handled false the caller ignores it and tries its later rules.
    return 0;
}

int CompareStrings(const RValue& a, const RValue& b) {
    const char* x = StringOrNull(&a);
    const char* y = StringOrNull(&b);
    // A null text equals another null or an empty text. Against anything else the result is 1,
    // whichever side is null.
    if (x == nullptr || y == nullptr) {
        const char* present = x ? x : y;
        return (present == nullptr || *present == '\0') ? 0 : 1;
    }
    const int c = std::strcmp(x, y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Returns 0 for equal, -1 or 1 for order, and -2 for some pairs without an order, such as NaN
// among reals and bools. The rules are tried from top to bottom and later ones rely on earlier
// ones having returned, so their sequence matters.
int VXCompareVal(const RValue& a, const RValue& b, double epsilon, bool ordering) {
    const uint32_t ka = a.kind & KIND_MASK;
    const uint32_t kb = b.kind & KIND_MASK;
    const uint32_t ba = KindBit(ka);
    const uint32_t bb = KindBit(kb);

    if ((ba & kRealOrBool) && (bb & kRealOrBool)) return CompareDoubles(a.val, b.val, epsilon, -2);
    if (ka == VALUE_REAL && (bb & kInt32OrRef))
        return CompareSingle(float(a.val), float(IntegerOf(b, kb, false)), epsilon);
    if ((ba & kInt32OrRef) && kb == VALUE_REAL)
        return CompareSingle(float(IntegerOf(a, ka, false)), float(b.val), epsilon);
    if (ka == VALUE_REAL && kb == VALUE_INT64) return CompareDoubles(a.val, double(b.v64), epsilon, 1);
    if (ka == VALUE_INT64 && kb == VALUE_REAL) return CompareDoubles(double(a.v64), b.val, epsilon, 1);
    if (((ba & kIntegers) && (bb & (kIntegers | Bit(VALUE_BOOL)))) || (ka == VALUE_BOOL && (bb & kIntegers))) {
        // Two references are equal only if tag and index both match; against a number or bool just
        // the index counts.
        const bool wholeRefs = ka == VALUE_REF && kb == VALUE_REF;
        return Sign(IntegerOf(a, ka, wholeRefs), IntegerOf(b, kb, wholeRefs));
    }

    if (ka == VALUE_STRING || kb == VALUE_STRING) {
        if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareStrings(a, b);
        bool handled;
        const int r = ka == VALUE_STRING ? CompareStringWith(a, b, kb, epsilon, ordering, true, &handled)
                                         : CompareStringWith(b, a, ka, epsilon, ordering, false, &handled);
        // Strings against arrays, undefined, objects, pointers or unset are not handled and go on,
        // ending in the final 1.
        if (handled) return r;
    }

    if (ka == VALUE_ARRAY || kb == VALUE_ARRAY) {
        // Arrays are compared by identity, not by content. Two null arrays are not equal to each
        // other, although each equals undefined.
        if (ka == kb) return (a.pRefArray != nullptr && a.pRefArray == b.pRefArray) ? 0 : 1;
        if (kb == VALUE_UNDEFINED) return a.pRefArray == nullptr ? 0 : 1;
        if (ka == VALUE_UNDEFINED) return b.pRefArray == nullptr ? 0 : 1;
        // One side is an array and thus outside this set, so a hit means the other side is a
        // scalar or an object.
        if ((ba | bb) & kScalarsAndObject) {
            if (ordering) VXError("Illegal array use");
            return 1;
        }
    }

    if (ka == VALUE_UNDEFINED || kb == VALUE_UNDEFINED) {
        if (ka == kb) return 0;
        if ((ba | bb) & kScalarsAndObject) return -2;
    }

    if (ka == kb && (ka == VALUE_PTR || ka == VALUE_OBJECT)) {
        if (a.ptr == b.ptr) return 0;
        // The lower address counts as the greater value: a at 0x10 and b at 0x20 give 1, the
        // reverse of the rule for numbers.
        return a.ptr < b.ptr ? 1 : -1;
    }

    if (ka == VALUE_UNSET || kb == VALUE_UNSET) {
        const uint32_t other = ka == VALUE_UNSET ? kb : ka;
        // Unset has no kind bit, so it is tested by its kind. Unset against undefined, a string or
        // a pointer raises no error and gets the result below.
        if (other == VALUE_UNSET || (KindBit(other) & (kScalarsAndObject | Bit(VALUE_ARRAY)))) {
            VXError("Cannot compare unset variables");
            return 0;
        }
    }

    // Pairs no rule has settled are unequal; a real on the left, for instance against a pointer,
    // gives -1.
    return ka == VALUE_REAL ? -1 : 1;
}

// text must have room for kRealTextSize bytes. The returned length leaves out the terminator,
// which is written in each case.
size_t RealText(double d, char* text) {
    if (std::isnan(d)) {
        std::memcpy(text, "NaN", 4);
        return 3;
    }
    if (std::isinf(d)) {
        std::memcpy(text, d > 0 ? "inf" : "-inf", d > 0 ? 4 : 5);
        return d > 0 ? 3 : 4;
    }
    // The range is checked before the cast, which is undefined for values outside it; 2^63 itself
    // is excluded because LLONG_MAX is one less. So 3.0 prints "3" and -0.0 prints "0".
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(static_cast<long long>(d)) == d)
        return size_t(std::snprintf(text, kRealTextSize, "%lld", static_cast<long long>(d)));
    // Fractions are rounded to two places, 2.5 to "2.50" and 2.999 to "3.00". Whole numbers too
    // large for the integer form also come here: 1e19 prints with ".00".
    return size_t(std::snprintf(text, kRealTextSize, "%.2f", d));
}
