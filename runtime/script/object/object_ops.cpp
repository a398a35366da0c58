/*
 * Converts script values to primitives, numbers, integers, text and booleans, compares them, and
 * calls method values. An object is converted by looking up its valueOf or toString member and
 * running it through the call functions at the end, so a conversion or a comparison can run script
 * code. The int codes of conversions, comparisons and calls agree: 0 is done, 1 is failed, 2 means
 * an exception is unwinding. Calls turn the global unwind flag into that 2, and the conversions
 * above them hand it on. Intermediate values sit in a Temp, so early returns release them.
 */
#include "runtime/script/object/object_ops.h"

#include <alloca.h>
#include <utf8proc.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/number_text.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

// A value released when the scope ends.
struct Temp {
    // Starts undefined so the destructor has a valid value to release on every early return. To
    // pass the payload on, copy v and set it undefined again, as CallForPrimitive does. Copying a
    // Temp is deleted because two of them would release the same payload.
    RValue v;
    Temp() { SetUndefined(&v); }
    ~Temp() { FREE_RValue(&v); }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
};

// Guards the casts to CScriptRef in CALL_RValue and Call_RValue: the kind, the pointer and the
// object's own m_kind must all fit before the cast is valid.
bool IsMethodObject(const RValue* v) {
    return Kind(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool Unwinding() { return g_fDoExceptionUnwind; }

// Keeps an object on the context stack for the length of one native or compiled call. The pop is
// in the destructor, so each push is matched however the block is left.
struct ContextScope {
    explicit ContextScope(VXObjectBase* obj) { PushContextStack(obj); }
    ~ContextScope() { PopContextStack(1); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

// White space of the number conversion (code point).
bool IsJSWhiteSpace(int cp) {
    if ((cp >= 9 && cp <= 13) || cp == 32 || cp == 0xA0 || cp == 0x2028) return true;
    // Everything left below 0xA1 is refused here, so the control characters 0x80 to 0x9F never
    // reach the category test, although their category is in its list.
    if (cp < 0xA1) return false;
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    // The format category takes in the byte order mark U+FEFF, so a mark at the start of a text is
    // skipped like a space.
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_MC:
        return true;
    default:
        return false;
    }
}

// Decodes one code point at a time and returns a pointer into the same text. A size of 0 marks the
// terminator, so an all-blank text yields a pointer to its final zero byte, which the callers test
// for.
const char* SkipJSWhiteSpace(const char* p) {
    for (;;) {
        CCodepointIterator_UTF8 it(p);
        int size = 0;
        const int cp = it.GetNext(&size);
        if (size == 0 || !IsJSWhiteSpace(cp)) return p;
        p += size;
    }
}

// Returns -1 for the terminator too, so the digit loops stop at the end of the text without a
// length check.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number of a text (F_JS_ToNumber's string rule) into *out.
void StringToNumber(RValue* out, const char* text, bool want64) {
    // Null, empty and all-blank texts give 0, not NaN; the blank case is caught after the skip
    // below.
    if (text == nullptr || *text == '\0') {
        *out = RealRValue(0.0);
        return;
    }
    const char* p = SkipJSWhiteSpace(text);
    if (*p == '\0') {
        *out = RealRValue(0.0);
        return;
    }
    const double nan = std::nan("");
    RValue result = RealRValue(nan);
    const char* end = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* d = p + 2;
        // The prefix needs at least one digit: "0x" alone is NaN.
        if (HexDigit(*d) < 0) {
            *out = RealRValue(nan);
            return;
        }
        uint64_t acc = 0;
        // Unsigned arithmetic makes long inputs wrap modulo 2^64 instead of overflowing a signed
        // type; the bits are then read as signed.
        for (; HexDigit(*d) >= 0; ++d) acc = acc * 16u + uint64_t(HexDigit(*d));
        const int64_t v = int64_t(acc);
        // Without want64 a small result stays a real: "0x10" gives 16.0, while "0xFFFFFFFF"
        // (4294967295) is above INT32_MAX and gives an int64. With want64 every hex text gives an
        // int64, which Modulo32 relies on.
        if (!want64 && v >= INT32_MIN && v <= INT32_MAX) {
            result = RealRValue(double(v));
        } else {
            result.v64 = v;
            result.flags = 0;
            result.kind = VALUE_INT64;
        }
        end = d;
    } else if (std::strncmp(p, "+Infinity", 9) == 0 || std::strncmp(p, "Infinity", 8) == 0) {
        result = RealRValue(INFINITY);
        end = p + (*p == '+' ? 9 : 8);
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        result = RealRValue(-INFINITY);
        end = p + 9;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* stop = nullptr;
        const double d = std::strtod(p, &stop);
        // strtod consumed nothing, as for a lone "+" or ".", so there is no number.
        if (stop == p) {
            *out = RealRValue(nan);
            return;
        }
        result = RealRValue(d);
        end = stop;
    } else {
        *out = RealRValue(nan);
        return;
    }
    // Only white space may follow the number: "12 " is 12, while "12abc" stops at the "a" and
    // becomes NaN.
    if (*SkipJSWhiteSpace(end) != '\0') {
        *out = RealRValue(nan);
        return;
    }
    *out = result;
}

// Text of a number (NaN, infinities, zeros, shortest round trip).
void NumberText(char* buffer, size_t size, double d) {
    if (std::isnan(d)) {
        std::snprintf(buffer, size, "NaN");
    } else if (std::isinf(d)) {
        std::snprintf(buffer, size, d > 0 ? "Infinity" : "-Infinity");
    } else if (d == 0.0) {
        // Negative zero also compares equal to 0.0, so it prints as "0" without a sign.
        std::snprintf(buffer, size, "0");
    } else if (g_dfmt(buffer, &d, 0, size) == nullptr) {
        std::snprintf(buffer, size, "%.17g", d);
    }
}

int ResolveHint(const VXObjectBase* obj, int hint) {
    if (hint == 0 || hint == 7 || hint == 10) return JS_HINT_NUMBER;
    if (hint == JS_HINT_STRING) return JS_HINT_STRING;
    // For the remaining hints the class name decides: objects of class "Date" prefer their text,
    // all others their number.
    if (obj != nullptr && obj->m_pClass != nullptr && std::strcmp(obj->m_pClass, "Date") == 0) return JS_HINT_STRING;
    return JS_HINT_NUMBER;
}

// Calls a callable member with the object as other (bound self or the
// object as self); *out gets a primitive result. 0 answered, 1 not
// primitive, 2 unwinding.
int CallForPrimitive(VXObjectBase* obj, RValue* method, RValue* out) {
    Temp result;
    // A method that writes no result leaves the Temp undefined. That is a primitive, so it counts
    // as an answer (0), not as a failure.
    const int code = Call_RValue(obj, &result.v, method, 0, nullptr);
    if (code == 2) return 2;
    if (!F_JS_IsPrimitive(&result.v)) return 1;
    *out = result.v;
    // The payload now belongs to *out; without this reset the Temp would release it as well.
    SetUndefined(&result.v);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

bool F_JS_IsPrimitive(const RValue* v) {
    // Unset is not in the list, so a missing member is neither primitive nor callable. The callers
    // test for it separately where it matters.
    const uint32_t k = Kind(v);
    if (k >= 16) return false;
    switch (k) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// Booleans and references count as numbers, so they compare by value with reals and integers
// without a conversion.
bool F_JS_IsNumeric(const RValue* v) {
    switch (Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

double JS_NumericValue(const RValue* v) {
    switch (Kind(v)) {
    case VALUE_INT32:
    // Only the low 32 bits of a reference, its index, take part; the type tag in the high half is
    // ignored. Index 5 of any type therefore has the value 5.
    case VALUE_REF:
        return double(v->v32);
    case VALUE_INT64:
        return double(v->v64);
    // Reals and booleans both keep a double in val. Other kinds would have their payload read as a
    // double, so test F_JS_IsNumeric first.
    default:
        return v->val;
    }
}

// Tests for an exponent field of all ones, which holds for both infinities and for NaN. The kind
// is not looked at, so the value must already be a real.
bool vxisinf(const RValue* value) { return (uint64_t(value->v64) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull; }

bool IsNotCompatibleKind(uint32_t a, uint32_t b) {
    if ((a & KIND_MASK) == (b & KIND_MASK)) return false;
    // Only the kinds are filled in, because F_JS_IsNumeric reads nothing else. Int32 against bool
    // is compatible, string against real is not.
    RValue va, vb;
    va.kind = a;
    vb.kind = b;
    return !(F_JS_IsNumeric(&va) && F_JS_IsNumeric(&vb));
}

// ---------------------------------------------------------------------------
// To primitive
// ---------------------------------------------------------------------------

int F_JS_ToPrimitive(RValue* out, RValue* value, int hint) {
    // *out is reset before the copy, so it must not be the same value as the input and must not
    // own a payload.
    if (F_JS_IsPrimitive(value)) {
        SetUndefined(out);
        COPY_RValue_nodest(out, value);
        return 0;
    }
    if (Kind(value) == VALUE_OBJECT) return F_JS_Object_DefaultValue(value->pObj, out, hint);
    VXError("unhandled type for F_JS_ToPrimitive (%d)", int(Kind(value)));
    return 1;
}

int F_JS_Object_DefaultValue(VXObjectBase* obj, RValue* out, int hint) {
    SetUndefined(out);
    if (obj == nullptr) {
        out->kind = VALUE_NULL;
        return 0;
    }
    // With the number hint only valueOf is tried. A missing valueOf, or one that returns an
    // object, gives NaN with code 0; toString is not a fallback here.
    if (ResolveHint(obj, hint) == JS_HINT_NUMBER) {
        Temp member;
        if (F_JS_Object_Get(obj, &member.v, "valueOf") == 2) return 2;
        if (JS_IsCallable(&member.v)) {
            const int code = CallForPrimitive(obj, &member.v, out);
            if (code != 1) return code;
        }
        *out = RealRValue(std::nan(""));
        return 0;
    }
    {
        // The text order is toString first, then valueOf. Code 1 from the first call means it
        // returned no primitive, and only then is the second tried. When neither answers, the
        // result is code 1 with *out undefined.
        Temp member;
        if (F_JS_Object_Get(obj, &member.v, "toString") == 2) return 2;
        if (JS_IsCallable(&member.v)) {
            const int code = CallForPrimitive(obj, &member.v, out);
            if (code != 1) return code;
        }
    }
    Temp member;
    if (F_JS_Object_Get(obj, &member.v, "valueOf") == 2) return 2;
    if (Kind(&member.v) == VALUE_UNSET) return 1;
    if (F_JS_IsPrimitive(&member.v)) return 1;
    if (!JS_IsCallable(&member.v)) return 1;
    return CallForPrimitive(obj, &member.v, out);
}

// ---------------------------------------------------------------------------
// To number, integer, string, boolean
// ---------------------------------------------------------------------------

int F_JS_ToNumber(RValue* out, RValue* value, bool want64) {
    // want64 matters only for hex texts. When a conversion fails, and for kinds not listed, *out
    // is not written, so a caller has to set it first.
    switch (Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *out = RealRValue(value->val);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        *out = RealRValue(double(value->v32));
        return 0;
    case VALUE_INT64:
        *out = RealRValue(double(value->v64));
        return 0;
    case VALUE_NULL:
        *out = RealRValue(0.0);
        return 0;
    case VALUE_UNDEFINED:
        // Undefined becomes zero here, not NaN, so undefined < 1 compares 0 with 1 and is true.
        out->v64 = 0;
        out->flags = 0;
        out->kind = 0;
        return 0;
    case VALUE_STRING:
        StringToNumber(out, RValueText(value), want64);
        return 0;
    case VALUE_OBJECT: {
        VXObjectBase* obj = value->pObj;
        // An instance counts as its id, so its valueOf is not consulted. Without the service it is
        // converted like other objects.
        if (obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE && g_ConversionServices.instanceId != nullptr) {
            *out = RealRValue(double(g_ConversionServices.instanceId(obj)));
            return 0;
        }
        Temp primitive;
        const int code = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_NUMBER);
        if (code != 0) return code;
        // Goes one level deep at most, since the value passed on is a primitive.
        return F_JS_ToNumber(out, &primitive.v, want64);
    }
    default:
        return 0;
    }
}

double F_JS_ToInteger(RValue* value) {
    // Starts at 0 because F_JS_ToNumber returns 0 without writing for kinds it does not handle. A
    // failed conversion, unwinding included, also gives 0.
    RValue n = RealRValue(0.0);
    if (F_JS_ToNumber(&n, value, false) != 0) return 0.0;
    const double d = JS_NumericValue(&n);
    if (std::isnan(d)) return 0.0;
    if (d == 0.0 || std::isinf(d)) return d;
    // Rounds toward zero on both sides: -3.7 becomes -floor(3.7) = -3.
    return d < 0 ? -std::floor(-d) : std::floor(d);
}

namespace {

// The integer part of the number modulo 2^32; false for NaN, zeros and infinities.
bool Modulo32(RValue* value, uint32_t* bits, int* code) {
    RValue n = RealRValue(0.0);
    *code = F_JS_ToNumber(&n, value, true);
    if (*code != 0) {
        FREE_RValue(&n);
        return false;
    }
    // Only a hex text arrives as an int64, and its low 32 bits are exact: "0x1FFFFFFFF" gives
    // 0xFFFFFFFF. An int64 value has already become a double in F_JS_ToNumber.
    if (Kind(&n) == VALUE_INT64) {
        *bits = uint32_t(uint64_t(n.v64));
        return true;
    }
    const double d = n.val;
    if (std::isnan(d) || std::isinf(d) || d == 0.0) return false;
    const double t = std::trunc(d);
    double m = std::fmod(t, 4294967296.0);
    // fmod keeps the sign of its first argument, and casting a negative double to unsigned is
    // undefined. For -1 the remainder is -1, and adding 2^32 gives 4294967295.
    if (m < 0) m += 4294967296.0;
    *bits = uint32_t(m);
    return true;
}

}  // namespace

// The low 32 bits are read as signed: 3000000000 becomes 3000000000 - 4294967296 = -1294967296. On
// a nonzero code *out is left as it was.
int F_JS_ToInt32(RValue* out, RValue* value) {
    uint32_t bits = 0;
    int code = 0;
    const bool ok = Modulo32(value, &bits, &code);
    if (code != 0) return code;
    *out = RealRValue(ok ? double(int32_t(bits)) : 0.0);
    return 0;
}

// The same bits read as unsigned, so -1 becomes 4294967295.
int F_JS_ToUint32(RValue* out, RValue* value) {
    uint32_t bits = 0;
    int code = 0;
    const bool ok = Modulo32(value, &bits, &code);
    if (code != 0) return code;
    *out = RealRValue(ok ? double(bits) : 0.0);
    return 0;
}

int F_JS_ToString(RValue* out, RValue* value) {
    // *out is wiped before the input's kind is read, so the two must be different values, and an
    // old payload in *out is not released. If an object cannot be converted, *out stays unset.
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    char text[64];
    switch (Kind(value)) {
    case VALUE_REAL:
        NumberText(text, sizeof text, value->val);
        break;
    case VALUE_INT32:
    case VALUE_REF:
        std::snprintf(text, sizeof text, "%d", value->v32);
        break;
    case VALUE_INT64:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
        break;
    case VALUE_STRING:
        SetUndefined(out);
        COPY_RValue_nodest(out, value);
        return 0;
    case VALUE_UNDEFINED:
        std::snprintf(text, sizeof text, "undefined");
        break;
    case VALUE_NULL:
        std::snprintf(text, sizeof text, "null");
        break;
    case VALUE_BOOL:
        std::snprintf(text, sizeof text, value->val == 0.0 ? "false" : "true");
        break;
    case VALUE_OBJECT: {
        Temp primitive;
        const int code = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_STRING);
        if (code != 0) return code;
        return F_JS_ToString(out, &primitive.v);
    }
    default:
        std::snprintf(text, sizeof text, "[[unknown]]");
        break;
    }
    VXSetString(out, text);
    out->flags = 0;
    return 0;
}

bool JS_ToBoolean(const RValue* value) {
    switch (Kind(value)) {
    case VALUE_REAL:
        // NaN is false like zero, although it compares unequal to 0.0.
        return value->val != 0.0 && !std::isnan(value->val);
    case VALUE_INT32:
    case VALUE_REF:
        return value->v32 != 0;
    case VALUE_INT64:
        return value->v64 != 0;
    case VALUE_BOOL:
        return value->val != 0.0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    case VALUE_STRING:
        // Only the empty text is false; "0" and "false" are true.
        return *RValueText(value) != '\0';
    case VALUE_OBJECT:
        return true;
    default:
        VXError("unhandled type (%d) for JS_ToBoolean", int(Kind(value)));
        return false;
    }
}

bool JS_IsCallable_Object(const VXObjectBase* obj) { return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF; }

bool JS_IsCallable(const RValue* value) {
    // Primitives and unset are a quiet no, so a looked-up member can be tested directly. Other
    // kinds that are not objects print an error.
    if (F_JS_IsPrimitive(value) || Kind(value) == VALUE_UNSET) return false;
    if (Kind(value) == VALUE_OBJECT) return JS_IsCallable_Object(value->pObj);
    VXError("unhandled type for JS_IsCallable %d", int(Kind(value)));
    return false;
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

bool JS_Global_abstractStrictEqualityComparison(const RValue* a, const RValue* b) {
    const uint32_t ka = Kind(a), kb = Kind(b);
    const bool numeric = F_JS_IsNumeric(a) && F_JS_IsNumeric(b);
    if (ka != kb && !numeric) return false;
    if (numeric) {
        // Two int64 values are compared exactly. As doubles, 9007199254740993 and 9007199254740992
        // would be the same number.
        if (ka == VALUE_INT64 && kb == VALUE_INT64) return a->v64 == b->v64;
        return JS_NumericValue(a) == JS_NumericValue(b);  // NaN unequal, zeros equal
    }
    return JS_SameKindEqual(ka, a, b);
}

bool JS_SameKindEqual(uint32_t kind, const RValue* a, const RValue* b) {
    switch (kind) {
    case VALUE_STRING:
        return std::strcmp(RValueText(a), RValueText(b)) == 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        // Objects are equal by identity, never by content.
        return a->pObj == b->pObj;
    default:
        return false;
    }
}

int JS_Global_abstractEqualityComparison(RValue* out, RValue* a, RValue* b) {
    *out = RealRValue(0.0);
    const uint32_t ka = Kind(a), kb = Kind(b);
    // Each rule below replaces one side with a simpler value and compares again. For true == "1"
    // the boolean becomes 1.0, then the text becomes 1.0, and the two numbers match.
    if (ka == kb) {
        *out = RealRValue(JS_Global_abstractStrictEqualityComparison(a, b) ? 1.0 : 0.0);
        return 0;
    }
    if ((ka == VALUE_UNDEFINED && kb == VALUE_NULL) || (ka == VALUE_NULL && kb == VALUE_UNDEFINED)) {
        *out = RealRValue(1.0);
        return 0;
    }
    if (F_JS_IsNumeric(a) && F_JS_IsNumeric(b)) {
        *out = RealRValue(JS_NumericValue(a) == JS_NumericValue(b) ? 1.0 : 0.0);
        return 0;
    }
    // One side converted, then compared again.
    auto convertNumber = [&](RValue* side, bool right) -> int {
        Temp n;
        const int code = F_JS_ToNumber(&n.v, side, false);
        // No message when unwinding: the exception is already on its way out.
        if (code == 2) return 2;
        if (code != 0) {
            VXError(right ? "Failed to convert right-hand-side of == to a number."
                          : "Failed to convert left-hand-side of == to a number.");
            return 1;
        }
        return right ? JS_Global_abstractEqualityComparison(out, a, &n.v)
                     : JS_Global_abstractEqualityComparison(out, &n.v, b);
    };
    if (ka == VALUE_REAL && kb == VALUE_STRING) return convertNumber(b, true);
    if (ka == VALUE_STRING && kb == VALUE_REAL) return convertNumber(a, false);
    // A boolean against a number was settled above, so the other side here is a text, an object,
    // null or undefined. For false == null the boolean becomes 0.0, and no rule matches a real
    // with null, so they are unequal.
    if (ka == VALUE_BOOL) return convertNumber(a, false);
    if (kb == VALUE_BOOL) return convertNumber(b, true);
    if ((ka == VALUE_REAL || ka == VALUE_STRING) && kb == VALUE_OBJECT) {
        Temp p;
        const int code = F_JS_ToPrimitive(&p.v, b, JS_HINT_NONE);
        if (code == 2) return 2;
        if (code != 0) {
            VXError("Failed to convert right-hand-side of == to a primitive.");
            return 1;
        }
        return JS_Global_abstractEqualityComparison(out, a, &p.v);
    }
    if (ka == VALUE_OBJECT && (kb == VALUE_REAL || kb == VALUE_STRING)) {
        Temp p;
        int code = F_JS_ToPrimitive(&p.v, a, JS_HINT_NONE);
        if (code == 1) {
            // A failed left conversion is run a second time, so the object's methods may be called
            // twice. p is released first because F_JS_ToPrimitive overwrites its output without
            // releasing it.
            FREE_RValue(&p.v);
            code = F_JS_ToPrimitive(&p.v, a, JS_HINT_NONE);
        }
        if (code == 2) return 2;
        if (code != 0) {
            VXError("Failed to convert left-hand-side of == to a primitive.");
            return 1;
        }
        return JS_Global_abstractEqualityComparison(out, &p.v, b);
    }
    // Pairs without a rule, such as undefined against a text, keep the 0 stored at the start.
    return 0;
}

int JS_Global_abstractRelationalComparison(RValue* out, RValue* x, RValue* y, bool leftFirst) {
    // Answers x < y as 1 or 0, and undefined when either number is NaN, so callers must tell
    // undefined from 0. *out is written first and must not be x or y.
    SetUndefined(out);
    Temp px, py;
    auto convert = [&](RValue* from, RValue* to, bool left) -> int {
        const int code = F_JS_ToPrimitive(to, from, JS_HINT_NUMBER);
        if (code == 1)
            VXError(left ? "Comparison failed to convert left argument to primitive value."
                         : "Comparison failed to convert right argument to primitive value.");
        return code;
    };
    // Converting an object can run its methods, so the order is visible to scripts. leftFirst
    // changes only this order; the question stays x < y.
    int code = leftFirst ? convert(x, &px.v, true) : convert(y, &py.v, false);
    if (code != 0) return code;
    code = leftFirst ? convert(y, &py.v, false) : convert(x, &px.v, true);
    if (code != 0) return code;

    // Two texts are compared as text, anything else as numbers: "10" < "9" is true because "1"
    // sorts before "9", but "10" < 9 is false.
    if (!(Kind(&px.v) == VALUE_STRING && Kind(&py.v) == VALUE_STRING)) {
        Temp nx, ny;
        if ((code = F_JS_ToNumber(&nx.v, &px.v, false)) != 0) return code;
        if ((code = F_JS_ToNumber(&ny.v, &py.v, false)) != 0) return code;
        const double a = JS_NumericValue(&nx.v), b = JS_NumericValue(&ny.v);
        if (std::isnan(a) || std::isnan(b)) return 0;  // undefined
        bool less;
        if (a == b)
            less = false;
        else if (a == INFINITY)
            less = false;
        else if (b == INFINITY)
            less = true;
        else if (b == -INFINITY)
            less = false;
        else if (a == -INFINITY)
            less = true;
        else
            less = a < b;
        *out = RealRValue(less ? 1.0 : 0.0);
        return 0;
    }
    const char* sx = RValueText(&px.v);
    const char* sy = RValueText(&py.v);
    const size_t lx = std::strlen(sx), ly = std::strlen(sy);
    // y equals x or is a prefix of it, so x is not less. The next test takes the opposite case,
    // where x is a proper prefix ("a" < "ab"). After both, the texts differ somewhere within the
    // shorter one.
    if (ly <= lx && std::strncmp(sx, sy, ly) == 0) {
        *out = RealRValue(0.0);
        return 0;
    }
    if (lx < ly && std::strncmp(sx, sy, lx) == 0) {
        *out = RealRValue(1.0);
        return 0;
    }
    CCodepointIterator_UTF8 ix(sx), iy(sy);
    while (!ix.AtEnd() && !iy.AtEnd()) {
        int sizeX = 0, sizeY = 0;
        const int cx = ix.GetNext(&sizeX);
        const int cy = iy.GetNext(&sizeY);
        if (cx != cy) {
            *out = RealRValue(cx < cy ? 1.0 : 0.0);
            return 0;
        }
    }
    // Reached only when different bytes decode to the same code points, which well-formed UTF-8
    // does not do. For example, the bytes C1 81 decode to 0x41, the same as "A".
    VXError("I don't think we should get here...");
    return 1;
}

// ---------------------------------------------------------------------------
// UTF-8 code points
// ---------------------------------------------------------------------------

CCodepointIterator_UTF8::CCodepointIterator_UTF8(const char* text)
    : m_text(reinterpret_cast<const unsigned char*>(text != nullptr ? text : "")),
      m_pos(0),
      m_length(int(std::strlen(reinterpret_cast<const char*>(m_text)))) {}

// A size of 0 is the end signal; a returned 0 alone is not. Otherwise at least one byte is
// consumed, so loops over the text end. The iterator points into the caller's text, which must
// outlive it.
int CCodepointIterator_UTF8::GetNext(int* size) {
    if (m_pos >= m_length) {
        *size = 0;
        return 0;
    }
    const unsigned char* p = m_text + m_pos;
    // A byte that is no lead byte, such as a stray continuation byte, stands for itself with
    // length 1.
    int n = 1;
    int cp = p[0];
    if ((p[0] & 0xE0) == 0xC0) {
        n = 2;
        cp = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        n = 3;
        cp = p[0] & 0x0F;
    } else if ((p[0] & 0xF8) == 0xF0) {
        n = 4;
        cp = p[0] & 0x07;
    }
    // A sequence cut short by the terminator ends at it.
    if (m_pos + n > m_length) n = m_length - m_pos;
    // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then 0x20AC.
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    m_pos += n;
    *size = n;
    return cp;
}

// ---------------------------------------------------------------------------
// Calling method values
// ---------------------------------------------------------------------------

int Call_ScriptRef_Direct(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc,
                          RValue* args) {
    // The first target that is set wins. A script record without an interpreter hook ends the call
    // here and does not fall through to the others. *result is then not written, so callers preset
    // it.
    if (method->m_pScript != nullptr) {
        if (g_ObjectModelServices.runScript != nullptr)
            g_ObjectModelServices.runScript(method, self, other, result, argc, args);
    } else if (method->m_pNativeFunc != nullptr) {
        ContextScope context(self);
        method->m_pNativeFunc(*result, AsCInstance(self), AsCInstance(other), argc, args);
    } else if (method->m_pCompiledFunc != nullptr) {
        // Compiled functions take an array of pointers to the arguments, not the arguments
        // themselves. The array lives on this function's stack frame and is gone after the return,
        // so the callee must not keep it.
        VXRValue** pointers = argc > 0 ? static_cast<VXRValue**>(alloca(sizeof(VXRValue*) * size_t(argc))) : nullptr;
        for (int i = 0; i < argc; ++i) pointers[i] = static_cast<VXRValue*>(&args[i]);
        ContextScope context(self);
        method->m_pCompiledFunc(AsCInstance(self), AsCInstance(other), *static_cast<VXRValue*>(result), argc, pointers);
    } else if (method->m_extensionIndex >= 0) {
        if (g_ObjectModelServices.callExtension != nullptr)
            g_ObjectModelServices.callExtension(AsCInstance(self), AsCInstance(other), method->m_extensionIndex, result,
                                                argc, args);
    }
    // Calls report exceptions through the global flag, so it is read after the target has
    // returned, whichever target ran.
    return Unwinding() ? 2 : 0;
}

int Call_ScriptRef(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc,
                   RValue* args) {
    if (Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj != nullptr) {
        // The order matters: other must take the caller's self before self is replaced. With self
        // A, other B and a method bound to C, the method runs with self C and other A, and B is
        // dropped.
        other = self;
        self = method->m_boundSelf.pObj;
    }
    return Call_ScriptRef_Direct(self, other, result, method, argc, args);
}

int CALL_RValue(VXObjectBase* self, VXObjectBase* other, RValue* result, RValue* method, int argc, RValue* args) {
    // Code 1 means the value is not a method; *result is untouched and nothing has run.
    if (!IsMethodObject(method)) return 1;
    return Call_ScriptRef(self, other, result, static_cast<CScriptRef*>(method->pObj), argc, args);
}

int Call_RValue(VXObjectBase* obj, RValue* result, RValue* method, int argc, RValue* args) {
    if (!IsMethodObject(method)) return 1;
    auto* m = static_cast<CScriptRef*>(method->pObj);
    // Unlike Call_ScriptRef, other is obj in both cases. An unbound method sees obj as both self
    // and other, a bound one sees its bound self with obj as other.
    VXObjectBase* self = obj;
    if (Kind(&m->m_boundSelf) == VALUE_OBJECT && m->m_boundSelf.pObj != nullptr) self = m->m_boundSelf.pObj;
    return Call_ScriptRef_Direct(self, obj, result, m, argc, args);
}
