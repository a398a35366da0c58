// Typed argument accessors of the built-ins.
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/quiet_integer.h"

#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/nursery_values.h"
#include "runtime/script/value/string.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "runtime/core/seams.h"

// Turns the loosely typed values a built-in receives into C++ types, and raises a runtime error
// that names the running built-in when a value does not fit. Most numeric accessors go through
// RealOf or ReadInteger, which share the text conversion and, where allowed, the instance id
// lookup. The reference readers first extract an index in ReadRef and then validate it against a
// table or callback. VXError can return while errors are suppressed, so the error paths also hand
// back a default; VXGetRealNoErr and IsNan rely on that.
SVXArgumentServices g_ArgumentServices;
KV_SEAM(g_ArgumentServices, makeMethod);

namespace {

// Tag that the upper half of a reference must carry before VXGetMethod treats its index as a
// function.
constexpr int kScriptRefTag = 0x1000005;

const char* Running() { return GetFunctionName(g_pFunction); }

// Masks the kind word, so extra bits stored beside the kind do not disturb the comparisons.
// VXGetStruct deliberately compares the whole word instead.
uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

int32_t RefIndex(const RValue* v) { return v->v32; }
// A reference packs its type in the upper 32 bits and its index in the lower 32, as VXSetRef
// writes it: tag 0x2000002 with index 5 is 0x0200000200000005.
int32_t RefTag(const RValue* v) { return static_cast<int32_t>(static_cast<uint64_t>(v->v64) >> 32); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An instance's id, when the value is an instance whose id is known.
bool InstanceId(const RValue* v, int32_t* id) {
    if (Kind(v) != VALUE_OBJECT || !v->pObj || v->pObj->m_kind != OBJECT_KIND_INSTANCE) return false;
    // Without the hook an instance has no number, so callers refuse it like any other object.
    if (!g_ConversionServices.instanceId) return false;
    *id = int32_t(g_ConversionServices.instanceId(v->pObj));
    return true;
}

// The number of a digit-first text: the object model's conversion of a
// text (a 64-bit integer for hexadecimal text that does not fit a signed
// 32-bit integer, or always with want64).
RValue TextToNumber(const RValue* text, bool want64) {
    // Starts as a real 0.0. Callers must look at the kind afterwards, because the result may be a
    // 64-bit integer, held in v64 rather than val.
    RValue out;
    out.flags = 0;
    out.kind = VALUE_REAL;
    out.val = 0.0;
    F_JS_ToNumber(&out, const_cast<RValue*>(text), want64);
    return out;
}

// The text of a string value whose first character is a digit (or, with
// allowMinus, '-' followed by a digit); null otherwise.
const char* NumericText(const RValue* v, bool allowMinus) {
    const char* text = RValueText(v);
    if (!text) return nullptr;
    // Only the start of the text is checked: "12" and "12abc" pass, while " 12", "+5" and ".5" do
    // not.
    if (IsDigit(text[0])) return text;
    if (allowMinus && text[0] == '-' && IsDigit(text[1])) return text;
    return nullptr;
}

// Takes the zero-based index and prints it one higher. It returns when errors are suppressed, so
// each caller follows it with a default result.
void TypeError(const RValue* args, int i, const char* expecting) {
    VXError("%s argument %d incorrect type (%s) expecting a %s", Running(), i + 1, KindName(&args[i]), expecting);
}

// Real form of the numeric kinds shared by the real and float accessors;
// false when the kind is not one of them.
bool RealOf(const RValue* v, bool allowMinus, double* out) {
    switch (Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *out = v->val;
        return true;
    case VALUE_INT32:
    case VALUE_REF:
        *out = double(v->v32);
        return true;
    // A double holds integers exactly only up to 2^53, so larger values are rounded here.
    // ReadInteger keeps them as integers for that reason.
    case VALUE_INT64:
        *out = double(v->v64);
        return true;
    case VALUE_STRING:
        if (NumericText(v, allowMinus) != nullptr) {
            const RValue n = TextToNumber(v, false);
            *out = Kind(&n) == VALUE_INT64 ? double(n.v64) : n.val;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// What the integer accessors read: a real (truncated by each accessor's own
// rule) or an integer.
struct IntegerArg {
    // Stays false for a refused value; the other fields mean something only when it is true.
    bool ok = false;
    bool isReal = false;
    double real = 0.0;
    int64_t integer = 0;
};

// Raises nothing itself, which lets VXTryInt32 probe a value silently while the other accessors
// add their own error.
IntegerArg ReadInteger(const RValue* v, bool want64Text) {
    IntegerArg a;
    a.ok = true;
    int32_t id = 0;
    switch (Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        a.isReal = true;
        a.real = v->val;
        return a;
    case VALUE_INT32:
    case VALUE_REF:
        a.integer = v->v32;
        return a;
    case VALUE_INT64:
        a.integer = v->v64;
        return a;
    case VALUE_STRING:
        if (NumericText(v, false) != nullptr) {
            // want64Text affects texts alone; numeric kinds are passed on at full width whatever
            // its value.
            const RValue n = TextToNumber(v, want64Text);
            a.isReal = Kind(&n) != VALUE_INT64;
            if (a.isReal)
                a.real = n.val;
            else
                a.integer = n.v64;
            return a;
        }
        break;
    case VALUE_OBJECT:
        if (InstanceId(v, &id)) {
            a.integer = id;
            return a;
        }
        break;
    default:
        break;
    }
    // Reached by refused kinds, texts that do not start with a digit and objects without an id. A
    // fresh result is returned because a.ok was already set to true above.
    return IntegerArg();
}

}  // namespace

bool VXIsInstance(const CInstance* self) {
    // The cast relies on an instance having its object base at offset 0.
    return self && reinterpret_cast<const VXObjectBase*>(self)->m_kind == OBJECT_KIND_INSTANCE;
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

double VXGetReal(const RValue* args, int i) {
    double d = 0.0;
    // A leading minus is not accepted here, so the text "-5" is refused, whereas VXGetFloat reads
    // it as -5.
    if (RealOf(&args[i], false, &d)) return d;
    TypeError(args, i, "Number (VXGR)");
    return 0.0;
}

float VXGetFloat(const RValue* args, int i) {
    double d = 0.0;
    if (RealOf(&args[i], true, &d)) return float(d);
    int32_t id = 0;
    if (InstanceId(&args[i], &id)) return float(id);
    TypeError(args, i, "Number (VXGF)");
    return 0.0f;
}

int32_t VXGetInt32(const RValue* args, int i) {
    int32_t n = 0;
    if (VXTryInt32(&args[i], &n)) return n;
    TypeError(args, i, "Number (VXGI32)");
    return 0;
}

// Leaves *out untouched when it returns false. Wider integers keep only their low 32 bits:
// 4294967301 becomes 5.
bool VXTryInt32(const RValue* v, int32_t* out) {
    IntegerArg a = ReadInteger(v, false);
    if (!a.ok) return false;
    *out = int32_t(a.isReal ? RealToInt64(a.real) : a.integer);
    return true;
}

uint32_t VXGetUint32(const RValue* args, int i) {
    IntegerArg a = ReadInteger(&args[i], false);
    if (a.ok && !a.isReal) return uint32_t(a.integer);
    // Non-negative reals go through 64 bits because the upper half of the unsigned range, such as
    // 3000000000.0, does not fit a signed 32-bit integer.
    if (a.ok) return a.real < 0.0 ? uint32_t(RealToInt32(a.real)) : uint32_t(RealToInt64(a.real));
    TypeError(args, i, "Number (VXGU32)");
    return 0;
}

int64_t VXGetInt64(const RValue* args, int i) {
    // Asks for 64-bit text conversion, so digits beyond the exact range of a double are not forced
    // through one.
    IntegerArg a = ReadInteger(&args[i], true);
    if (a.ok) return a.isReal ? RealToInt64(a.real) : a.integer;
    TypeError(args, i, "Number");
    return 0;
}

bool VXGetBool(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
    case VALUE_REAL:
        // The threshold is one half, not zero: 0.5 and every negative real are false, 0.6 is true.
        return v->val > 0.5;
    case VALUE_BOOL:
        return v->val != 0.0;
    case VALUE_INT32:
    case VALUE_REF:
        // Negative integers are false too, so -1 does not count as true here.
        return v->v32 > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return v->ptr != nullptr;
    case VALUE_UNDEFINED:
        return false;
    default:
        // Texts and arrays end up here; no text is interpreted as a boolean.
        TypeError(args, i, "Boolean (VXGB)");
        return false;
    }
}

// ---------------------------------------------------------------------------
// Texts, pointers, structs, arrays and methods
// ---------------------------------------------------------------------------

const char* VXGetString(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
    case VALUE_STRING:
        return RValueText(v);
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        // The converted text belongs to this local object, which ends with the block, so the
        // characters and their terminator are copied to nursery memory that outlives the call.
        VXValueText text(*v);
        char* copy = static_cast<char*>(NurseryAlloc(text.length() + 1));
        std::memcpy(copy, text.c_str(), size_t(text.length()) + 1);
        return copy;
    }
    default:
        TypeError(args, i, "String (VXGS)");
        return "";
    }
}

void* VXGetPtr(const RValue* args, int i) {
    // A null pointer value is accepted without an error, so the result alone does not tell it from
    // a refusal.
    if (Kind(&args[i]) == VALUE_PTR) return args[i].ptr;
    TypeError(args, i, "Pointer");
    return nullptr;
}

int64_t VXGetPtrOrInt(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
    case VALUE_REAL:
        return RealToInt64(v->val);
    case VALUE_PTR:
    case VALUE_INT64:
        // The pointer and the 64-bit integer share storage, so this yields the address as a
        // number.
        return v->v64;
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32;
    default:
        TypeError(args, i, "Number or Pointer");
        return -1;
    }
}

VXObjectBase* VXGetStruct(const RValue* args, int i) {
    const RValue* v = &args[i];
    if (v->kind == VALUE_OBJECT && v->pObj) {
        // Only instances are excluded; any other object kind, a method included, is returned.
        if (v->pObj->m_kind != OBJECT_KIND_INSTANCE) return v->pObj;
        VXError("%s argument %d cannot be an instance", Running(), i + 1);
        return nullptr;
    }
    VXError("%s argument %d incorrect type (%s) needs to be a struct", Running(), i + 1, KindName(v));
    return nullptr;
}

RefDynamicArrayOfRValue* VXGetArray(const RValue* args, int i, bool refuseImmutable) {
    const RValue* v = &args[i];
    if (Kind(v) != VALUE_ARRAY || !v->pRefArray) {
        VXError("%s :: argument %d is not an array", Running(), i);
        return nullptr;
    }
    // Callers that will write to the array set refuseImmutable. The returned pointer is borrowed:
    // no reference is counted for the caller.
    if (refuseImmutable && (v->pRefArray->m_flags & ARRAY_FLAG_IMMUTABLE)) {
        VXError("%s :: argument %d cannot be an immutable array", Running(), i);
        return nullptr;
    }
    return v->pRefArray;
}

RValue* VXGetMethod(RValue* args, int i, CInstance*, CInstance*) {
    RValue* v = &args[i];
    uint32_t kind = Kind(v);
    // A method value is returned in place, so the result points into args and lives no longer than
    // they do.
    if (kind == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return v;
    bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                  (kind == VALUE_REF && RefTag(v) == kScriptRefTag);
    if (number && g_ArgumentServices.makeMethod && RValue_IsCallable(v)) {
        auto* method = static_cast<RValue*>(NurseryAllocAligned(int(sizeof(RValue)), int(alignof(RValue))));
        // Gives the raw nursery cell a valid kind before makeMethod writes through it.
        SetUndefined(method);
        // VXGetInt32 cannot refuse here, since every kind admitted by the number test is one
        // ReadInteger accepts.
        g_ArgumentServices.makeMethod(method, VXGetInt32(args, i));
        return method;
    }
    VXError("%s :: argument %d is neither a method or a function", Running(), i);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Typed references
// ---------------------------------------------------------------------------

namespace {

// Reads the index of a reference argument; false after a refusal.
bool ReadRef(const RValue* args, int i, int tag, bool quiet, int* index) {
    const RValue* v = &args[i];
    const char* refused = nullptr;
    switch (Kind(v)) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
        refused = KindName(v);
        break;
    case VALUE_REF:
        // The tag must match exactly; an index of another resource type would otherwise select an
        // unrelated resource with the same number.
        if (RefTag(v) == tag) {
            *index = RefIndex(v);
            return true;
        }
        refused = RefName(RefTag(v));
        break;
    // Plain numbers carry no type, so their value is taken as the index without any tag check.
    default:
        *index = VXGetInt32(args, i);
        return true;
    }
    if (!quiet) VXError("%s argument %d incorrect type (%s) expecting a %s", Running(), i + 1, refused, RefName(tag));
    *index = -1;
    return false;
}

}  // namespace

int VXGetRef(const RValue* args, int i, int tag, int count, void** table, bool noCheck, bool quiet) {
    int index = -1;
    if (!ReadRef(args, i, tag, quiet, &index)) return -1;
    // The index is returned unverified, so it may be negative or name no existing resource.
    if (noCheck) return index;
    // The bounds tests must come before the table lookup, which would otherwise read outside the
    // table. The count is exclusive: with count 3, indices 0 to 2 pass and 3 is refused.
    if (index < 0 || index >= count || (table && !table[index])) {
        VXError("%s argument %d invalid reference to (%s) - requested %d max is %d", Running(), i + 1, RefName(tag),
                index, count);
        return -1;
    }
    return index;
}

int VXGetRef(const RValue* args, int i, int tag, bool (*valid)(int), bool noCheck, bool quiet) {
    int index = -1;
    if (!ReadRef(args, i, tag, quiet, &index)) return -1;
    // A null callback accepts every index, just as noCheck does.
    if (noCheck || !valid) return index;
    if (!valid(index)) {
        VXError("%s argument %d invalid reference to (%s) - requested %d", Running(), i + 1, RefName(tag), index);
        return -1;
    }
    return index;
}

void VXSetOwnedPtr(RValue* v, VXOwnedPointee* p) {
    // Setting the pointee the value already owns must not destroy it.
    if (KindOf(v) != VALUE_PTR || v->ptr != p) FREE_RValue(v);
    v->ptr = p;
    // Releasing the value now destroys the pointee, so no other value may own the same one.
    v->flags = RVALUE_FLAG_OWNED;
    v->kind = VALUE_PTR;
}

// ---- Readers that never raise ----------------------------------------------

namespace {

// Restores the runtime's error flags on every exit.
class CErrorSuppression {
public:
    // Both flags are saved before suppression starts. Nested uses work because each restores the
    // state it found.
    CErrorSuppression() : m_occurred(Code_Error_Occured.load()), m_suppress(g_fSuppressErrors) {
        g_fSuppressErrors = true;
    }
    ~CErrorSuppression() {
        g_fSuppressErrors = m_suppress;
        Code_Error_Occured = m_occurred;
    }
    CErrorSuppression(const CErrorSuppression&) = delete;
    CErrorSuppression& operator=(const CErrorSuppression&) = delete;

private:
    bool m_occurred;
    bool m_suppress;
};

}  // namespace

double VXGetRealNoErr(const RValue* args, int n) {
    // Must be a named local: an unnamed temporary would be destroyed at the semicolon, before the
    // argument is read.
    CErrorSuppression quiet;
    return VXGetReal(args, n);
}

bool IsNan(const RValue* value) {
    switch (value->kind) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_ARRAY:
        return true;
    case VALUE_STRING: {
        const RefString* s = value->pRefString;
        if (s == nullptr || s->m_thing == nullptr) return true;
        double d = 0;
        // Texts are parsed here rather than read with VXGetReal, which returns 0.0 for a text it
        // refuses and would make "abc" look like a number.
        return !tryParseDouble(s->m_thing, d);
    }
    default:
        // The single value serves as an argument list of length one, hence index 0. A kind
        // VXGetReal refuses, such as a pointer, reads as 0.0 and is therefore not NaN.
        return std::isnan(VXGetRealNoErr(value, 0));
    }
}
