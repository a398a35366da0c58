#pragma once
// Abstract operations of the object model: conversions to primitives,
// numbers, strings and truth values, callability, the three comparisons and
// the calls of method values.
//
//  R1. Result codes: 0 success, 1 the conversion was impossible (or a call of
//      something that is not a method), 2 a script exception is unwinding:
//      every caller stops at once and passes 2 on.
//  R2. Primitive kinds: real, string, undefined, int32, int64, null, bool,
//      reference. Numeric kinds: real, int32, int64, bool, reference (its
//      numeric value is its 32-bit index).
//  R3. Hints of F_JS_ToPrimitive: 0, 7 and 10 are the number hint, 1 the
//      string hint; any other value means none, which is the string hint for
//      an object of class "Date" and the number hint otherwise.
//  R4. Out values are owned: strings carry their own reference.
#include <cstdint>
#include <functional>

#include "runtime/script/value/value.h"

class CScriptRef;
struct json_object;

constexpr int JS_HINT_NUMBER = 0;
constexpr int JS_HINT_STRING = 1;
constexpr int JS_HINT_NONE = -1;

bool F_JS_IsPrimitive(const RValue* v);
bool F_JS_IsNumeric(const RValue* v);
// The numeric value of a numeric kind (a reference's index).
double JS_NumericValue(const RValue* v);

int F_JS_ToPrimitive(RValue* out, RValue* value, int hint);
int F_JS_Object_DefaultValue(VXObjectBase* obj, RValue* out, int hint);
int F_JS_ToNumber(RValue* out, RValue* value, bool want64);
double F_JS_ToInteger(RValue* value);
int F_JS_ToInt32(RValue* out, RValue* value);
int F_JS_ToUint32(RValue* out, RValue* value);
int F_JS_ToString(RValue* out, RValue* value);
bool JS_ToBoolean(const RValue* value);
bool JS_IsCallable(const RValue* value);
bool JS_IsCallable_Object(const VXObjectBase* obj);
// Whether the payload read as a double has every exponent bit set.
bool vxisinf(const RValue* value);
bool IsNotCompatibleKind(uint32_t a, uint32_t b);

// *out becomes the real 1 (equal) or 0; returns a result code.
int JS_Global_abstractEqualityComparison(RValue* out, RValue* a, RValue* b);
bool JS_Global_abstractStrictEqualityComparison(const RValue* a, const RValue* b);
// Equality of two values of the same kind `kind` other than the numeric
// kinds: strings by text, undefined and null always, objects by identity;
// false for any other kind.
bool JS_SameKindEqual(uint32_t kind, const RValue* a, const RValue* b);
// x < y: *out becomes the real 1 or 0, or undefined; returns a result code.
int JS_Global_abstractRelationalComparison(RValue* out, RValue* x, RValue* y, bool leftFirst);

// Calls of method values (R1: 2 when an exception is unwinding after the
// call, else 0; CALL_RValue and Call_RValue give 1 without calling anything
// when the value is not a method). *result is written by the callee.
int Call_ScriptRef_Direct(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc,
                          RValue* args);
int Call_ScriptRef(VXObjectBase* self, VXObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args);
int CALL_RValue(VXObjectBase* self, VXObjectBase* other, RValue* result, RValue* method, int argc, RValue* args);
int Call_RValue(VXObjectBase* obj, RValue* result, RValue* method, int argc, RValue* args);

// The inherited "toString" of every struct: "{ name : value, ... }".
void F_KVL_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Reads "toString" along the object's chain and, when it is a method, calls
// it with the object as self and other into *result (owned). The
// value-to-text conversion's text of a struct.
bool JS_CallToString(VXObjectBase* obj, RValue* result);

// Calls visit(name, value) for each variable of the object (none for null)
// that its JSON form holds, in that form's order: its own variables, and for
// objects other than structs and instances the prototypes' ones whose names
// no nearer object has. The value is read through its getter and released
// after the call. The walk stops once a visit leaves a script exception
// unwinding.
void ForEachEncodedVariable(VXObjectBase* obj, const std::function<void(const char*, const RValue*)>& visit);
// A new JSON object of the object's variables (an empty one for null), each
// converted by g_pEncodeValue with its name. The caller owns it
// (json_object_put).
json_object* EncodeObject(VXObjectBase* obj);
// The JSON form of one value with no name (the JSON layer's converter when
// installed).
json_object* EncodeValue(const RValue* value);
// The JSON layer's converter of a named value (a member's name, null for
// none); null until that layer installs it.
extern json_object* (*g_pEncodeValue)(const char* name, const RValue* value);

// Decoder of UTF-8 code points over a zero-terminated text. Continuation
// bytes are not checked; the cursor never passes the terminator.
class CCodepointIterator_UTF8 {
public:
    explicit CCodepointIterator_UTF8(const char* text);
    void Reset() { m_pos = 0; }
    // The next code point (0 at the end) and its byte count in *size.
    int GetNext(int* size);
    bool AtEnd() const { return m_pos >= m_length; }

private:
    const unsigned char* m_text;
    int m_pos;
    int m_length;
};
