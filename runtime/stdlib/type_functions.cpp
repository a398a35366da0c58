// Type built-ins (rules T1-T2 in type_functions.h).
#include "runtime/stdlib/type_functions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/buffer/buffer_table.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/weak_ref.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/string_builtin_support.h"

namespace {

// Only F_Handle reads this pair: a dead reference carrying this tag gets index -4 instead of -1.
// The tag's top byte is 4, so the by-name index lookup in ParseHandle, which wants a top byte of
// 1, does not apply to it.
constexpr int kInstanceTag = 0x4000001;
constexpr int kNoInstance = -4;
constexpr const char* kScriptPrefix = "kvl_Script_";
// Must equal the length of kScriptPrefix (11 characters), since StructClassName skips exactly this
// many. Change the two together.
constexpr size_t kScriptPrefixLength = 11;
constexpr const char* kAnonymousStruct = "___struct___";

// Drops the upper mark bits, so a marked value still matches its plain kind. Code that compares
// v->kind directly is stricter.
inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

// The value of the first argument, undefined when the call passed none.
const RValue* First(int argc, const RValue* args) { return argc >= 1 ? &args[0] : &g_undefinedRV; }

// Text shorter than the prefix stops the comparison at its terminator and fails. Neither pointer
// may be null.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Null matches nothing, not even another null, so a nameless class in a prototype chain is passed
// over.
bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// ---- instanceof / is_instanceof --------------------------------------------

// instanceof's name of a struct: its prototype's class name (its own without
// a prototype), without the compiled-script prefix.
void StructClassName(RValue& result, VXObjectBase* obj) {
    // A prototype wins even when the object has a class name of its own. Only the direct prototype
    // is asked; IsInstanceOf walks the whole chain.
    const char* name = obj->m_pPrototype != nullptr ? obj->m_pPrototype->m_pClass : obj->m_pClass;
    if (name == nullptr) {
        VXCreateString(&result, obj == g_pGlobal ? "global" : "<unknown>");
        return;
    }
    // The prefix has to go before the anonymous test: "kvl_Script____struct___12" becomes
    // "___struct___12", which then answers "struct". Tested the other way round, the prefix would
    // hide the marker.
    if (StartsWith(name, kScriptPrefix)) name += kScriptPrefixLength;
    VXCreateString(&result, StartsWith(name, kAnonymousStruct) ? "struct" : name);
}

// The name is_instanceof compares with (argument 1), or null.
const char* FunctionName(const RValue* args) {
    const RValue* fn = &args[1];
    // An object argument yields a name only when it is a script reference. Any other object, or a
    // null one, gives null, which IsInstanceOf turns into false.
    if (Kind(fn) == VALUE_OBJECT) {
        if (fn->pObj == nullptr || fn->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
        const auto* method = static_cast<const CScriptRef*>(fn->pObj);
        CScript* script = method->m_pScript;
        // A reference without a script object may still hold a compiled function, from which the
        // script is looked up.
        if (script == nullptr && method->m_pCompiledFunc != nullptr)
            script = Script_FindCallVXC(method->m_pCompiledFunc);
        return script != nullptr ? script->m_pName : nullptr;
    }
    const int n = VXGetInt32(args, 1);
    // The low 24 bits index the built-in function table. -1 is excluded first because its low bits
    // would read as index 16777215.
    if (n != -1 && (n & 0xFFFFFF) < the_numb) return the_functions[n & 0xFFFFFF].f_name;
    // Past the built-in table, a number with bit 24 set has no name. -1 has all bits set, so it
    // ends here too.
    if ((n & 0x1000000) != 0) return nullptr;
    const int m = n & 0xFFFFFF;
    // What is left is a script number. Below VX_SCRIPT_INDEX_BASE it is a compile index; from the
    // base upwards the base is subtracted, so the base itself is entry 0 for Script_Data.
    CScript* script = m < VX_SCRIPT_INDEX_BASE ? Script_FindCompileIndex(m) : Script_Data(m - VX_SCRIPT_INDEX_BASE);
    return script != nullptr ? script->m_pName : nullptr;
}

// Reads args[0] and args[1] unchecked, so the caller must have seen two arguments. The match is by
// name and not by identity: two classes of equal name count as the same.
bool IsInstanceOf(const RValue* args) {
    const RValue* value = &args[0];
    const char* name = FunctionName(args);
    if (name == nullptr || Kind(value) != VALUE_OBJECT || value->pObj == nullptr) return false;
    VXObjectBase* obj = value->pObj;
    switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT:
        // The walk starts at the prototype, so the struct's own class name does not count, while
        // parents at any depth do. Names are compared whole, with no prefix removed.
        for (VXObjectBase* p = obj->m_pPrototype; p != nullptr; p = p->m_pPrototype)
            if (SameName(p->m_pClass, name)) return true;
        return false;
    case OBJECT_KIND_INSTANCE:
        // An instance is matched by its object's name from the game layer; without that service
        // the answer is false.
        return g_GameServices.instanceObjectName && SameName(g_GameServices.instanceObjectName(obj), name);
    case OBJECT_KIND_ACCESSOR:
        // The remaining kinds have one fixed name each, the same that F_Instanceof reports. Keep
        // the two switches in step.
        return SameName("accessor", name);
    case OBJECT_KIND_SCRIPTREF:
        return SameName("function", name);
    case OBJECT_KIND_WEAKREF:
        return SameName("weakref", name);
    default:
        return false;
    }
}

// ---- handle_parse ----------------------------------------------------------

// Reads "ref <type> <index>"; false when the text is not of that form or
// names no known type (the result stays undefined).
bool ParseHandle(const char* text, int* tag, int* index) {
    if (text == nullptr || std::strncmp(text, "ref ", 4) != 0) return false;
    const char* typeStart = text + 4;
    const char* blank = std::strchr(typeStart, ' ');
    if (blank == nullptr) return false;
    // The type name is the text between the first and second blank, so the form needs both. In
    // "ref abc 12" it is "abc", and "ref abc" is refused above.
    const std::string typeName(typeStart, size_t(blank - typeStart));
    *tag = Name2Ref(typeName.c_str());
    // The tag has been written by now, so on false the outputs may already have changed and the
    // caller must not use them.
    if (*tag == -1) return false;
    const char* indexStart = blank + 1;
    const char* indexEnd = std::strchr(indexStart, ' ');
    // Text after a further blank is ignored: "ref abc 12 xyz" reads index 12.
    const std::string indexText =
        indexEnd != nullptr ? std::string(indexStart, size_t(indexEnd - indexStart)) : std::string(indexStart);
    *index = int(std::strtol(indexText.c_str(), nullptr, 10));
    // strtol answers 0 both for "0" and for text that is no number, so the first character decides
    // which it was.
    const char c = indexText.empty() ? '\0' : indexText[0];
    const bool numeric = (c >= '0' && c <= '9') || c == '+' || c == '-';
    // Only a tag with top byte 1 may give its index as a name. The name is looked up through the
    // service, and without the service the index becomes -1.
    if (*index == 0 && !numeric && (uint32_t(*tag) >> 24) == 1) {
        *index =
            g_HandleServices.resourceTypeIndex != nullptr ? g_HandleServices.resourceTypeIndex(indexText.c_str()) : -1;
    }
    // True means the text was readable, not that the target exists; F_Handle checks that
    // afterwards.
    return true;
}

// ---- weak references -------------------------------------------------------

const CWeakRef* AsWeakRef(const RValue* v) {
    // The kind test has to come before the cast: null tells the callers that the value is no weak
    // reference at all, which they treat differently from a dead one.
    if (Kind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_WEAKREF) return nullptr;
    return static_cast<const CWeakRef*>(v->pObj);
}

// weak_ref_any_alive over a run: -1 undefined, 0 false, 1 true.
int AnyAlive(const RefDynamicArrayOfRValue* array, int offset, int length) {
    // With offset -2 and length 5 on ten elements, start is 0 and count is 5 - 2 = 3, so elements
    // 0 to 2 are tested. A start at or past the end is undefined, which covers the empty array
    // too.
    const int start = offset > 0 ? offset : 0;
    if (start >= array->length) return -1;
    // A negative offset shortens the range by its magnitude; the range still
    // starts at 0.
    const int64_t count = int64_t(length) + (offset < 0 ? offset : 0);
    // Cuts the run at the array's end: five elements, offset 3 and length 10 leave n = 2. The sum
    // is done in 64 bits, so a length near the int limit cannot overflow.
    const int64_t n = start + count < array->length ? count : int64_t(array->length) - start;
    // An empty or negative run is undefined, not false.
    if (n <= 0) return -1;
    int answer = 0;
    for (int64_t i = start; i < start + n; ++i) {
        // One element that is no weak reference makes the whole answer undefined for good: a live
        // reference after it cannot raise -1 again. A dead reference changes nothing, so alive,
        // dead, 5 goes 1, 1, -1.
        const CWeakRef* ref = AsWeakRef(&array->m_Array[i]);
        if (ref == nullptr)
            answer = -1;
        else if (ref->IsAlive() && answer != -1)
            answer = 1;
    }
    return answer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kind tests
// ---------------------------------------------------------------------------

void F_IsReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_REAL);
}

// Booleans and references count as numeric. A string does not, even when it holds digits.
void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    switch (Kind(First(argc, args))) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        VXSetBool(&result, true);
        return;
    default:
        VXSetBool(&result, false);
    }
}

void F_IsBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_BOOL);
}
void F_IsString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_STRING);
}
void F_IsArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_ARRAY);
}
void F_IsUndefined(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Called without an argument this answers true, because First then supplies the undefined
    // value. The other kind tests answer false in that case.
    VXSetBool(&result, First(argc, args)->kind == VALUE_UNDEFINED);
}
void F_IsInt32(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_INT32);
}
void F_IsInt64(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_INT64);
}
void F_IsPtr(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, First(argc, args)->kind == VALUE_PTR);
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = First(argc, args);
    // Every non-null object except an instance counts, so methods, weak references and accessors
    // are structs here as well.
    VXSetBool(&result, v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind != OBJECT_KIND_INSTANCE);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = First(argc, args);
    // A value that is not an object is never a method. F_IsCallable has no such limit and passes a
    // value of any kind on.
    VXSetBool(&result, v->kind == VALUE_OBJECT && JS_IsCallable(v));
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, RValue_IsCallable(First(argc, args)));
}

void F_IsHandle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer comes from the kind alone; the index held by the reference plays no part.
    VXSetBool(&result, Kind(First(argc, args)) == VALUE_REF);
}

void F_IsNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, IsNan(First(argc, args)));
}

void F_IsInf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // First returns a pointer that serves as a one-element argument array, hence index 0 even when
    // no argument came. Both positive and negative infinity answer true.
    VXSetBool(&result, std::isinf(VXGetRealNoErr(First(argc, args), 0)));
}

// ---------------------------------------------------------------------------
// Conversions and names
// ---------------------------------------------------------------------------

void F_Real(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = First(argc, args);
    // A real, marked or not, is read directly; other kinds go through the converter.
    VXSetReal(&result, Kind(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, BOOL_RValue(First(argc, args)));
}

void F_Int64(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int64_t v = INT64_RValue(First(argc, args));
    VXSetInt64(&result, v);
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const intptr_t p = PTR_RValue(First(argc, args));
    VXSetPtr(&result, reinterpret_cast<void*>(p));
}

void F_Handle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Here and after a failed parse the result is left untouched.
    if (argc < 1) return;
    const char* argument = VXGetString(args, 0);
    const std::string text = argument != nullptr ? argument : "";  // worked on as a copy
    int tag = -1;
    int index = -1;
    if (!ParseHandle(text.c_str(), &tag, &index)) return;
    // A well-formed handle whose target is not valid still yields a reference: its type is kept
    // and only the index is replaced, by -4 for kInstanceTag and -1 for other tags.
    if (!ValidateHandle(tag, index)) index = tag == kInstanceTag ? kNoInstance : -1;
    VXSetRef(&result, tag, index);
}

void F_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = First(argc, args);
    // An unset value raises an error instead of getting a kind name.
    if (Kind(v) == VALUE_UNSET) {
        VXError("typeof : argument is unset");
        return;
    }
    VXCreateString(&result, KindName(v));
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VXError("too many arguments to instanceof");
        return;
    }
    // Something that is no object leaves the result untouched; no error is raised.
    if (Kind(&args[0]) != VALUE_OBJECT || args[0].pObj == nullptr) return;
    VXObjectBase* obj = args[0].pObj;
    switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT:
        StructClassName(result, obj);
        return;
    case OBJECT_KIND_INSTANCE:
        // Every instance answers "instance" here, whereas IsInstanceOf compares the name of the
        // instance's object.
        VXCreateString(&result, "instance");
        return;
    case OBJECT_KIND_ACCESSOR:
        VXCreateString(&result, "accessor");
        return;
    case OBJECT_KIND_SCRIPTREF:
        VXCreateString(&result, "function");
        return;
    case OBJECT_KIND_WEAKREF:
        VXCreateString(&result, "weakref");
        return;
    default:
        return;
    }
}

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The count is tested first because IsInstanceOf reads both arguments without checking. Too
    // few arguments answer false.
    VXSetBool(&result, argc >= 2 && IsInstanceOf(args));
}

// ---------------------------------------------------------------------------
// Weak references
// ---------------------------------------------------------------------------

void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc != 1) {
        VXError("incorrect number of arguments to weak_ref_create");
        return;
    }
    VXObjectBase* target = nullptr;
    // An object is taken as it is. Any other value is read as a number and resolved to an object
    // in the context of self and other.
    if (Kind(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr)
        target = args[0].pObj;
    else
        target = VXKVL_GetObject(self, other, VXGetInt32(args, 0));
    if (target == nullptr) {
        VXError("invalid argument passed to weak_ref_create");
        return;
    }
    auto* ref = new CWeakRef();
    ref->SetReference(target);
    // The link goes both ways: the reference knows its target, and the target records the
    // reference. Make both before the result is handed out.
    target->AddWeakReference(ref);
    VXSetObject(&result, ref);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VXError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    const CWeakRef* ref = AsWeakRef(&args[0]);
    // A dead reference answers false, but a value that is no weak reference leaves the result
    // untouched, so a script can tell the two apart.
    if (ref != nullptr) VXSetBool(&result, ref->IsAlive());
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The function is registered with -1 instead of a fixed count, so the range of one to three
    // arguments is enforced here.
    if (argc < 1 || argc > 3) {
        VXError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (Kind(&args[0]) != VALUE_ARRAY) {
        VXError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array == nullptr) {
        VXError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int offset = argc >= 2 ? VXGetInt32(args, 1) : 0;
    // The default length is the full array even when an offset is given; AnyAlive cuts off what
    // runs past the end.
    const int length = argc >= 3 ? VXGetInt32(args, 2) : array->length;
    const int answer = AnyAlive(array, offset, length);
    // -1 means undefined, so the result is not written.
    if (answer >= 0) VXSetBool(&result, answer == 1);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitTypeTestFunctions() {
    // Some script names differ from the function names: F_IsInf is is_infinity, and F_Handle in
    // the second run is handle_parse.
    Function_Add("is_real", F_IsReal, 1, false);
    Function_Add("is_numeric", F_IsNumeric, 1, false);
    Function_Add("is_bool", F_IsBool, 1, false);
    Function_Add("is_string", F_IsString, 1, false);
    Function_Add("is_array", F_IsArray, 1, false);
    Function_Add("is_undefined", F_IsUndefined, 1, false);
    Function_Add("is_int32", F_IsInt32, 1, false);
    Function_Add("is_int64", F_IsInt64, 1, false);
    Function_Add("is_ptr", F_IsPtr, 1, false);
    Function_Add("is_struct", F_IsStruct, 1, false);
    Function_Add("is_method", F_IsMethod, 1, false);
    Function_Add("is_callable", F_IsCallable, 1, false);
    Function_Add("is_handle", F_IsHandle, 1, false);
    Function_Add("is_nan", F_IsNaN, 1, false);
    Function_Add("is_infinity", F_IsInf, 1, false);
    Function_Add("real", F_Real, 1, false);
    Function_Add("bool", F_Bool, 1, false);
}

void InitTypeConversionFunctions() {
    Function_Add("int64", F_Int64, 1, false);
    Function_Add("ptr", F_Ptr, 1, false);
    Function_Add("handle_parse", F_Handle, 1, false);
    Function_Add("typeof", F_Typeof, 1, false);
    Function_Add("instanceof", F_Instanceof, 1, false);
    Function_Add("is_instanceof", F_IsInstanceof, 2, false);
    Function_Add("weak_ref_create", F_WeakRefCreate, 1, false);
    Function_Add("weak_ref_alive", F_WeakRefAlive, 1, false);
    Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1, false);
}

void InitTypeFunctions() {
    // Keep this order, so that the rows follow each other as they do in the larger table.
    InitTypeTestFunctions();
    InitTypeConversionFunctions();
}
