/*
 * Gives script objects ECMAScript-style properties, prototypes, construction and operators such as
 * new, typeof and instanceof. A property travels as an RValue whose payload is the value and whose
 * flags are its attributes; an object of kind OBJECT_KIND_ACCESSOR stands for a getter and setter
 * pair, and VALUE_UNSET means there is no such property. Reads climb the m_pPrototype chain
 * through the get-own hooks, while writes ask JS_CanPut first and then end in a setter, an element
 * store or the define hook. Constructors fill a new object's class, hooks, extensible flag and
 * prototype, building the shared prototypes on first use. Code that links one object to another by
 * hand reports the link with DeterminePotentialRoot.
 */
#include "runtime/script/object/struct_model.h"

#include <alloca.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/core/seams.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/arguments_object.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

SVXObjectModelServices g_ObjectModelServices;
KV_SEAM(g_ObjectModelServices, runScript, callExtension, currentCodeStatic, currentSelf, builtinGet, builtinSet);

// Null means not built yet: JS_MakePlainStruct fills this pointer on first use, and
// JS_GenericObjectConstructor does the same for g_pKVLPrototype.
VXObjectBase* g_VXJSStandardBuiltInObjectPrototype = nullptr;
VXObjectBase* g_pKVLPrototype = nullptr;
// Read at the moment a method object is made, so methods made while this is still null get a null
// prototype and are not updated later.
VXObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_Array_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_Error_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_EvalError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_RangeError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_ReferenceError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_SyntaxError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_TypeError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_URIError_Prototype = nullptr;

// Holds the fixed slot until Create_StandardBuiltInObjectPrototype looks "length" up by name and
// replaces it.
int g_hashLength = VX_LENGTH_SLOT;

namespace {

int g_toStringSlot = -1;  // slot of the newest standard prototype's member

// "[[Call_Cpp_Builtin]]" members of method objects: (object, argc, value).
using TCppBuiltin = void (*)(VXObjectBase* obj, int argc, RValue* value);

// Overwrites the value without releasing it, so a cell that owns something must go through
// FREE_RValue first, as JS_DeleteProperty does. Unset differs from undefined: unset lets a lookup
// go on to the prototype, undefined ends it.
inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Bits outside KIND_MASK are dropped, so comparisons made through this helper ignore them.
inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }
inline bool IsUnset(const RValue* v) { return Kind(v) == VALUE_UNSET; }
// Counts a stored undefined as missing too. Lookups use the stricter IsUnset, while the definition
// and write checks use this one, so a property that holds undefined takes the path of a new
// property there.
inline bool IsAbsent(const RValue* v) { return Kind(v) == VALUE_UNSET || Kind(v) == VALUE_UNDEFINED; }

// Returns the nearest hook on the object or its ancestors, which lets an object without one
// inherit it. Callers pass the object they asked about, not the one that supplied the hook, so the
// answer still concerns that object's own properties.
GetOwnPropertyHook FindGetOwnHook(VXObjectBase* o) {
    for (; o != nullptr; o = o->m_pPrototype)
        if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
    return nullptr;
}

// Same search as FindGetOwnHook, but it falls back to the internal definition and so never returns
// null; callers invoke the result without a test.
DefineOwnPropertyHook FindDefineHook(VXObjectBase* o) {
    for (; o != nullptr; o = o->m_pPrototype)
        if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty;
    return JS_DefineOwnProperty_Internal;
}

// The accessor object of an accessor descriptor, else null.
VXObjectBase* AccessorObject(const RValue* d) {
    if (d->kind != VALUE_OBJECT || d->pObj == nullptr) return nullptr;
    return d->pObj->m_kind == OBJECT_KIND_ACCESSOR ? d->pObj : nullptr;
}

// The method held in slot 0 (getter) or 1 (setter) of an accessor object.
CScriptRef* AccessorMethod(VXObjectBase* accessor, int slot) {
    const RValue* cell = accessor->InternalReadVXVar(slot);
    // The payload is read as a pointer only after the absent test, since an unset cell means this
    // half of the pair was not given.
    if (cell == nullptr || IsAbsent(cell) || cell->pObj == nullptr) return nullptr;
    // Slots are stored with kind VALUE_ACCESSOR rather than VALUE_OBJECT, so the check is made on
    // the target's m_kind. Passing it is what makes the cast below valid.
    if (cell->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(cell->pObj);
}

// Compares the text, not the pointer, because class names come both from literals and from method
// names. An object without a class matches nothing.
bool ClassIs(const VXObjectBase* obj, const char* name) {
    return obj->m_pClass != nullptr && std::strcmp(obj->m_pClass, name) == 0;
}

bool Unwinding() { return g_fDoExceptionUnwind; }

void ThrowReferenceError(const char* text) { JSThrowReferenceError(text); }

// Stores `method` into slot `slot` of an accessor object as kind 11.
void StoreAccessorSlot(VXObjectBase* accessor, int slot, VXObjectBase* method) {
    RValue* cell = accessor->InternalGetVXVar(slot);
    cell->pObj = method;
    cell->flags = 0;
    cell->kind = VALUE_ACCESSOR;
    // The cell above is filled field by field, so the new link from accessor to method has to be
    // reported separately.
    DeterminePotentialRoot(accessor, method);
}

// The holder has two slots, 0 for the getter and 1 for the setter, both starting unset, which
// AccessorMethod reports as null. It gets no hooks because the functions here read its slots
// directly instead of looking up names on it.
VXObjectBase* NewAccessorObject() {
    VXObjectBase* accessor = VXObjectBase::Alloc(2, int(VALUE_UNSET), OBJECT_KIND_ACCESSOR);
    accessor->m_pClass = nullptr;
    accessor->m_getOwnProperty = nullptr;
    accessor->m_deleteProperty = nullptr;
    accessor->m_defineOwnProperty = nullptr;
    return accessor;
}

// With its own hooks set, an object no longer picks them up from its prototype chain, so changing
// its prototype later does not change how its properties are read or defined.
void SetDefaultHooks(VXObjectBase* obj) {
    obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
    obj->m_deleteProperty = JS_DeleteProperty;
    obj->m_defineOwnProperty = JS_DefineOwnProperty_Internal;
}

// Calls the method of an accessor slot with the object as self and other.
int CallAccessorMethod(VXObjectBase* obj, CScriptRef* method, RValue* out, int argc, RValue* args) {
    // The first body found wins, in the order script, native, compiled, built-in member. The
    // result is 2 while an exception is unwinding and 0 otherwise, except that the compiled path
    // hands back the code of Call_ScriptRef_Direct.
    if (method->m_pScript != nullptr) {
        PushContextStack(obj);
        // Without a runScript service the body is skipped and out keeps the undefined that both
        // callers put there.
        if (g_ObjectModelServices.runScript != nullptr)
            g_ObjectModelServices.runScript(method, obj, obj, out, argc, args);
        PopContextStack(1);
    } else if (method->m_pNativeFunc != nullptr) {
        method->m_pNativeFunc(*out, AsCInstance(obj), AsCInstance(obj), argc, args);
    } else if (method->m_pCompiledFunc != nullptr) {
        // Compiled functions are what this runtime's methods usually hold.
        return Call_ScriptRef_Direct(obj, obj, out, method, argc, args);
    } else {
        const RValue* member = method->FindValue("[[Call_Cpp_Builtin]]");
        // The built-in takes a single value pointer for both directions: a setter call hands it
        // the new value in args, a getter call hands it out to fill. Its count is 0 in both cases.
        if (member != nullptr && Kind(member) == VALUE_PTR && member->ptr != nullptr)
            reinterpret_cast<TCppBuiltin>(member->ptr)(obj, 0, argc > 0 ? args : out);
    }
    return Unwinding() ? 2 : 0;
}

// Same value for the "nothing changes" test of a definition: numbers equal
// and not NaN, texts equal, undefined or null, the same object.
bool SameStoredValue(const RValue* a, const RValue* b) {
    if (Kind(a) != Kind(b)) return false;
    return JS_SameValue(a, b);
}

// Keeps an object on the write-barrier context stack for a scope.
struct ContextScope {
    explicit ContextScope(VXObjectBase* obj) { PushContextStack(obj); }
    ~ContextScope() { PopContextStack(1); }
    // A copy would pop the context stack a second time for one push, so copying is disabled.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

}  // namespace

// Only the pointers are dropped. Objects made earlier keep the prototype they link to, and the
// next struct made gets a newly built one.
void JS_ResetStandardPrototypes() {
    g_VXJSStandardBuiltInObjectPrototype = nullptr;
    g_pKVLPrototype = nullptr;
}

// ---------------------------------------------------------------------------
// Descriptors
// ---------------------------------------------------------------------------

bool JS_IsAccessorDescriptor(const RValue* d) { return AccessorObject(d) != nullptr; }
// Everything that is set and not an accessor counts as data, including undefined. Only an unset
// value is generic, so the three tests are exclusive and cover every descriptor.
bool JS_IsDataDescriptor(const RValue* d) { return !IsUnset(d) && !JS_IsAccessorDescriptor(d); }
bool JS_IsGenericDescriptor(const RValue* d) { return IsUnset(d); }

// Kinds are compared before values, so a real 1.0 and an int32 1 are different here although both
// are numbers. Each numeric kind is then compared through its own payload field.
bool JS_SameValue(const RValue* a, const RValue* b) {
    const uint32_t ka = Kind(a), kb = Kind(b);
    if (ka != kb) return false;
    switch (ka) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
        if (ka == VALUE_INT64) return a->v64 == b->v64;
        if (ka == VALUE_INT32 || ka == VALUE_REF) return a->v32 == b->v32;
        return a->val == b->val;  // NaN is never equal
    }
    default:
        return JS_SameKindEqual(ka, a, b);
    }
}

// ---------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------

void JS_DefaultGetOwnProperty(VXObjectBase* obj, RValue* out, const char* name) {
    // Clearing out first makes unset the answer on every path that finds no cell.
    SetUnset(out);
    // The variable map may not exist on an object that has no named properties; testing it here
    // also avoids resolving the name for nothing.
    if (obj->m_vxvarsMap == nullptr) return;
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    // The whole RValue is copied, flags included, which is how callers get the attributes together
    // with the value.
    if (const RValue* cell = obj->m_vxvarsMap->Find(slot)) *out = *cell;
}

void JS_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name) {
    SetUnset(out);
    if (obj == nullptr) return;
    if (GetOwnPropertyHook hook = FindGetOwnHook(obj)) hook(obj, out, name);
}

// Asks the object and then each ancestor for an own property and stops at the first hit. An
// accessor is returned as it is, not called; F_JS_Object_Get is the variant that runs the getter.
void JS_GetProperty(VXObjectBase* obj, RValue* out, const char* name) {
    SetUnset(out);
    for (VXObjectBase* o = obj; o != nullptr; o = o->m_pPrototype) {
        GetOwnPropertyHook hook = FindGetOwnHook(o);
        // No hook at this level means no ancestor has one either, so the remaining steps find
        // nothing and out stays unset.
        if (hook == nullptr) continue;
        hook(o, out, name);
        // Only unset continues the walk. A property that holds undefined therefore hides one of
        // the same name further up.
        if (!IsUnset(out)) return;
    }
}

// Inherited properties count, and so does one whose value is undefined.
bool JS_HasProperty(VXObjectBase* obj, const char* name) {
    RValue v;
    JS_GetProperty(obj, &v, name);
    return !IsUnset(&v);
}

int F_JS_Object_Get(VXObjectBase* obj, RValue* out, const char* name) {
    RValue found;
    JS_GetProperty(obj, &found, name);
    if (VXObjectBase* accessor = AccessorObject(&found)) {
        SetUndefined(out);
        // An accessor that has only a setter reads as undefined and is not an error.
        if (AccessorMethod(accessor, 0) == nullptr) return 0;
        // The getter runs with obj, where the read began, even when the accessor was found on a
        // prototype, so it sees the fields of the derived object.
        return Call_Accessor_Get(obj, out, &found);
    }
    SetUndefined(out);
    COPY_RValue_nodest(out, &found);
    out->flags = found.flags;
    return 0;
}

// ---------------------------------------------------------------------------
// Definition
// ---------------------------------------------------------------------------

int JS_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject) {
    return FindDefineHook(obj)(obj, name, descriptor, throwOnReject);
}

int JS_DefineOwnPropertyRV(VXObjectBase* obj, RValue* name, RValue* descriptor, bool throwOnReject) {
    // A string name is used in place; other kinds are turned into a temporary string first. If
    // that conversion fails, nothing is defined and the result is 0.
    if (Kind(name) == VALUE_STRING) return JS_DefineOwnProperty(obj, RValueText(name), descriptor, throwOnReject);
    RValue text;
    SetUndefined(&text);
    const int code = F_JS_ToString(&text, name);
    int result = 0;
    if (code == 0) result = JS_DefineOwnProperty(obj, RValueText(&text), descriptor, throwOnReject);
    // The name passed to the definition points into this temporary, so it may only be released
    // after the call has returned.
    FREE_RValue(&text);
    return result;
}

// Returns 1 when the definition is accepted, and on rejection 0, or 2 if throwOnReject is set.
// Code 2 is only a report: the rejection itself raises no error here, so the caller has to act on
// it.
int JS_DefineOwnProperty_Internal(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject) {
    ContextScope context(obj);
    const int reject = throwOnReject ? 2 : 0;

    RValue current;
    SetUnset(&current);
    // Only an own property is compared. An inherited one of the same name puts no limit on a
    // definition.
    if (GetOwnPropertyHook hook = FindGetOwnHook(obj)) hook(obj, &current, name);

    uint32_t attrs = descriptor->flags;
    // For a property that is missing or holds undefined, the extensible flag is the only
    // condition, and the descriptor's flags are stored unchanged.
    if (IsAbsent(&current)) {
        if (!obj->IsExtensible()) return reject;
    } else {
        // An unset descriptor brings no value to store, so the existing property stays as it is
        // and the call counts as accepted.
        if (JS_IsGenericDescriptor(descriptor)) return 1;
        // Repeating an identical definition succeeds even on a locked property, which is why this
        // test comes before the attribute checks.
        if (SameStoredValue(&current, descriptor) && current.flags == descriptor->flags) return 1;
        const uint32_t cur = current.flags;
        // A property that is not configurable can't be made configurable again and can't gain the
        // enumerable bit.
        if ((cur & RVALUE_FLAG_CONFIGURABLE) == 0) {
            if (descriptor->flags & RVALUE_FLAG_CONFIGURABLE) return reject;
            if ((descriptor->flags & RVALUE_FLAG_ENUMERABLE) && !(cur & RVALUE_FLAG_ENUMERABLE)) return reject;
        }
        const bool curAccessor = JS_IsAccessorDescriptor(&current);
        const bool newAccessor = JS_IsAccessorDescriptor(descriptor);
        // An accessor redefined as an accessor is an error of its own; with
        // errors suppressed it is treated as the other kind changes are.
        if (curAccessor && newAccessor) VXError("these are both accessors i guess??");
        if (curAccessor || newAccessor) {
            // Accessor replaced by data, data by accessor, or (errors
            // suppressed) an accessor's getter and setter replaced: only a
            // configurable property allows it.
            if ((cur & RVALUE_FLAG_CONFIGURABLE) == 0) return reject;
            attrs = descriptor->flags;
            // A change between data and accessor keeps a hidden property hidden: a configurable,
            // non-enumerable value replaced by an accessor marked enumerable is stored without
            // that bit.
            if (!(cur & RVALUE_FLAG_ENUMERABLE)) attrs &= ~uint32_t(RVALUE_FLAG_ENUMERABLE);
            if (!(cur & RVALUE_FLAG_CONFIGURABLE)) attrs &= ~uint32_t(RVALUE_FLAG_CONFIGURABLE);
        } else if ((cur & (RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE)) == 0) {
            // A property neither configurable nor writable is frozen. If it holds 5, a definition
            // with 6 or with the writable bit is rejected, while 5 without that bit passes on to
            // the store.
            if ((descriptor->flags & RVALUE_FLAG_WRITABLE) || !JS_SameValue(&current, descriptor)) return reject;
        }
    }

    const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    RValue* cell = obj->InternalGetVXVar(slot);
    if (cell == nullptr) return reject;
    COPY_RValue(cell, descriptor);
    // Set after the copy so that the adjusted attrs, not the descriptor's own flags, are what the
    // property ends up with.
    cell->flags = attrs;
    return 1;
}

// ---------------------------------------------------------------------------
// Deletion and writing
// ---------------------------------------------------------------------------

void JS_DeleteProperty(VXObjectBase* obj, RValue* out, const char* name, bool strict) {
    // The answer starts as boolean false, and the early returns below leave it so when nothing was
    // deleted.
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_BOOL;
    out->val = 0.0;
    const int index = ElementIndexOf(name, false);
    // Array and arguments elements live in a separate storage object and not in the named
    // variables, so names that are indexes are handled before the slot lookup.
    if (index >= 0 && (ClassIs(obj, "Array") || ClassIs(obj, "Arguments"))) {
        VXObjectBase* storage = ElementStorage(obj);
        if (storage != nullptr && uint32_t(index) < storage->m_numVars) {
            RValue* cell = storage->InternalGetVXVar(index);
            // Only this element is released. The ones after it keep their index, and m_numVars
            // does not shrink.
            FREE_RValue(cell);
            out->val = 1.0;
        }
        return;
    }
    // The lookup that does not allocate is used, so deleting an unknown name creates no slot. A
    // name that isn't there skips the block below and reports true.
    const int slot = Code_Variable_Find_Slot_From_Name(obj, name);
    RValue* cell = slot < 0 ? nullptr : obj->InternalReadVXVar(slot);
    if (cell != nullptr && !IsUnset(cell)) {
        // A non-configurable property stays. The result is false, and a strict caller gets an
        // error as well.
        if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) == 0) {
            if (strict) VXError("Trying to delete a non-configurable variable in a strict mode script.");
            return;
        }
        FREE_RValue(cell);
        // Releasing the value is not enough: the cell must read as unset so that later lookups
        // miss it and go on to the prototype.
        SetUnset(cell);
    }
    out->val = 1.0;
}

// Decides in order: the own property, then the inherited one, then whether the object accepts new
// properties. It changes nothing.
bool JS_CanPut(VXObjectBase* obj, const char* name) {
    RValue own;
    JS_GetOwnProperty(obj, &own, name);
    if (VXObjectBase* accessor = AccessorObject(&own)) {
        const RValue* setter = accessor->InternalReadVXVar(1);
        // For an accessor the writable flag plays no part; having a setter is what allows the
        // write.
        return setter != nullptr && !IsAbsent(setter);
    }
    if (!IsAbsent(&own)) return (own.flags & RVALUE_FLAG_WRITABLE) != 0;
    if (obj->m_pPrototype == nullptr) return obj->IsExtensible();
    RValue inherited;
    JS_GetProperty(obj->m_pPrototype, &inherited, name);
    // An inherited accessor passes here if the object is extensible, and whether it has a setter
    // is settled later in Call_Accessor_Set.
    if (IsAbsent(&inherited) || JS_IsAccessorDescriptor(&inherited)) return obj->IsExtensible();
    // An inherited read-only value also blocks creating an own property of that name.
    return (inherited.flags & RVALUE_FLAG_WRITABLE) != 0;
}

// A write takes one of three ways: replace an existing own value, run an own or inherited setter,
// or create a new own property.
void JS_Object_Put(VXObjectBase* obj, RValue* value, const char* name, bool throwOnReject) {
    if (!JS_CanPut(obj, name)) {
        if (throwOnReject) VXError("NoMessage");
        return;
    }
    RValue own;
    JS_GetOwnProperty(obj, &own, name);
    if (!IsUnset(&own) && !JS_IsAccessorDescriptor(&own)) {
        RValue descriptor = *value;
        // The property keeps its attributes, so assigning to a non-enumerable one does not make it
        // show up in enumeration.
        descriptor.flags = own.flags;
        const int element = ClassIs(obj, "Array") ? ElementIndexOf(name, false) : -1;
        if (element >= 0) {
            // JSArrayPut works on values, so the object pointer and the index are wrapped in
            // temporary RValues for the call.
            RValue objectValue;
            objectValue.pObj = obj;
            objectValue.flags = 0;
            objectValue.kind = VALUE_OBJECT;
            RValue index;
            index.val = double(element);
            index.flags = 0;
            index.kind = VALUE_REAL;
            JSArrayPut(&objectValue, &index, value);
            return;
        }
        // Arguments objects have a store of their own and bypass the define hook for every
        // existing property.
        if (ClassIs(obj, "Arguments")) {
            JS_Argument_Put(obj, value, name);
            return;
        }
        FindDefineHook(obj)(obj, name, &descriptor, throwOnReject);
        return;
    }
    RValue found;
    // At this point the own property is missing or an accessor, so the full lookup yields either
    // that accessor or an inherited property.
    JS_GetProperty(obj, &found, name);
    if (JS_IsAccessorDescriptor(&found)) {
        // The setter gets obj and not the prototype that holds the accessor, so what it writes
        // lands on the object being assigned to.
        Call_Accessor_Set(obj, value, &found);
        return;
    }
    RValue descriptor = *value;
    // A property created by plain assignment is writable, enumerable and configurable. If the
    // prototype holds a value of this name, the new property hides it and the prototype stays
    // unchanged.
    descriptor.flags = PROPERTY_ATTRS_ALL;
    FindDefineHook(obj)(obj, name, &descriptor, throwOnReject);
}

// ---------------------------------------------------------------------------
// Accessor calls
// ---------------------------------------------------------------------------

int Call_Accessor_Get(VXObjectBase* obj, RValue* out, RValue* accessor) {
    VXObjectBase* acc = AccessorObject(accessor);
    // A value that is not an accessor leaves out untouched, so a caller that needs a defined
    // result has to set it beforehand.
    if (acc == nullptr) return 0;
    CScriptRef* getter = AccessorMethod(acc, 0);
    SetUndefined(out);
    if (getter == nullptr) return 0;
    return CallAccessorMethod(obj, getter, out, 0, nullptr);
}

int Call_Accessor_Set(VXObjectBase* obj, RValue* value, RValue* accessor) {
    VXObjectBase* acc = AccessorObject(accessor);
    if (acc == nullptr) return 0;
    CScriptRef* setter = AccessorMethod(acc, 1);
    if (setter == nullptr) {
        // The descriptor passed in is itself changed to undefined. Pass a local copy, as
        // JS_Object_Put does, and not the stored cell.
        SetUndefined(accessor);
        return 0;
    }
    RValue result;
    SetUndefined(&result);
    const int code = CallAccessorMethod(obj, setter, &result, 1, value);
    // Whatever the setter returns is discarded, but it may own memory and has to be released.
    FREE_RValue(&result);
    return code;
}

// ---------------------------------------------------------------------------
// Descriptors to and from structs
// ---------------------------------------------------------------------------

int F_JS_ToPropertyDescriptor(RValue* out, RValue* value) {
    // Returns 1 for input that can't be a descriptor and 0 on success.
    if (Kind(value) != VALUE_OBJECT || value->pObj == nullptr) return 1;
    VXObjectBase* obj = value->pObj;
    SetUndefined(out);
    // Becomes true once "value" or "writable" has been seen. It is read in the get/set loop, so
    // the data members have to be examined first.
    bool isData = false;
    uint32_t attrs = 0;
    RValue member;
    if (JS_HasProperty(obj, "value")) {
        JS_GetProperty(obj, &member, "value");
        COPY_RValue_nodest(out, &member);
        isData = true;
    }
    static const struct {
        const char* name;
        uint32_t bit;
    } kAttrs[] = {{"enumerable", RVALUE_FLAG_ENUMERABLE},
                  {"configurable", RVALUE_FLAG_CONFIGURABLE},
                  {"writable", RVALUE_FLAG_WRITABLE}};
    for (const auto& a : kAttrs) {
        // An attribute that is not given adds no bit: a struct with value 5 and enumerable true
        // becomes 5 with only the enumerable flag.
        if (!JS_HasProperty(obj, a.name)) continue;
        JS_GetProperty(obj, &member, a.name);
        if (JS_ToBoolean(&member)) attrs |= a.bit;
        // The mere presence of "writable" marks a data descriptor, even when its value is false.
        if (a.bit == RVALUE_FLAG_WRITABLE) isData = true;
    }
    static const char* const kAccessorNames[2] = {"get", "set"};
    for (int slot = 0; slot < 2; ++slot) {
        if (!JS_HasProperty(obj, kAccessorNames[slot])) continue;
        JS_GetProperty(obj, &member, kAccessorNames[slot]);
        const bool isUndefined = Kind(&member) == VALUE_UNDEFINED;
        // A getter or setter can't be combined with value or writable, and must be callable or
        // undefined. A struct with both value and get is refused here, after the value already
        // copied to out is released.
        if (isData || (!isUndefined && !JS_IsCallable(&member))) {
            FREE_RValue(out);
            return 1;
        }
        // On the second pass out may already hold the accessor made for "get", and reusing it puts
        // both methods into one object.
        VXObjectBase* acc = AccessorObject(out);
        if (acc == nullptr) {
            acc = NewAccessorObject();
            out->pObj = acc;
            out->kind = VALUE_OBJECT;
        }
        // An explicit undefined still makes the result an accessor, only with this slot left
        // empty.
        if (!isUndefined) StoreAccessorSlot(acc, slot, member.pObj);
    }
    // Written last so that the attributes apply whether out ended up as a value or as an accessor.
    out->flags = attrs;
    return 0;
}

void F_JS_FromPropertyDescriptor(RValue* out, RValue* descriptor) {
    // No property to describe gives undefined instead of a struct.
    if (IsAbsent(descriptor)) {
        SetUndefined(out);
        return;
    }
    VXSetInstance(out);
    VXObjectBase* obj = out->pObj;
    JS_MakePlainStruct(obj);
    RValue field;
    auto define = [&](const char* name, RValue* v) {
        // These flags belong to the fields of the resulting struct, which stay ordinary editable
        // members. The attributes of the described property are reported through the boolean
        // fields.
        v->flags = PROPERTY_ATTRS_ALL;
        JS_DefineOwnProperty(obj, name, v, false);
    };
    auto boolValue = [](bool b) {
        RValue v;
        v.val = b ? 1.0 : 0.0;
        v.flags = PROPERTY_ATTRS_ALL;
        v.kind = VALUE_BOOL;
        return v;
    };
    if (VXObjectBase* acc = AccessorObject(descriptor)) {
        static const char* const kNames[2] = {"get", "set"};
        for (int slot = 0; slot < 2; ++slot) {
            CScriptRef* method = AccessorMethod(acc, slot);
            // Resetting the field on each pass makes a missing getter or setter appear as
            // undefined and keeps the getter from being repeated under "set".
            SetUndefined(&field);
            if (method != nullptr) {
                field.pObj = method;
                field.kind = VALUE_OBJECT;
            }
            define(kNames[slot], &field);
        }
    } else {
        // Works on a copy because define overwrites the flags of the value it is given, and the
        // original flags are still needed for the lines that follow.
        field = *descriptor;
        define("value", &field);
        field = boolValue((descriptor->flags & RVALUE_FLAG_WRITABLE) != 0);
        define("writable", &field);
    }
    field = boolValue((descriptor->flags & RVALUE_FLAG_ENUMERABLE) != 0);
    define("enumerable", &field);
    field = boolValue((descriptor->flags & RVALUE_FLAG_CONFIGURABLE) != 0);
    define("configurable", &field);
}

// ---------------------------------------------------------------------------
// Object creation
// ---------------------------------------------------------------------------

VXObjectBase* JS_NewPrototypeObject(const char* className, VXObjectBase* parent) {
    VXObjectBase* proto = VXObjectBase::Alloc(g_nInstanceVariables, int(VALUE_UNSET), OBJECT_KIND_OBJECT);
    proto->m_pPrototype = parent;
    // The pointer is stored as it is, so the name must live at least as long as the object; a
    // literal does.
    proto->m_pClass = className;
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
    // With no define hook of its own the prototype uses its parent's, or
    // JS_DefineOwnProperty_Internal when there is none.
    proto->m_deleteProperty = nullptr;
    proto->m_defineOwnProperty = nullptr;
    return proto;
}

VXObjectBase* Create_StandardBuiltInObjectPrototype() {
    VXObjectBase* proto = VXObjectBase::Alloc(g_nInstanceVariables, int(VALUE_UNSET), OBJECT_KIND_OBJECT);
    proto->m_pPrototype = nullptr;
    proto->m_pClass = "struct";
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    SetDefaultHooks(proto);
    DeterminePotentialRoot(g_pGlobal, proto);
    // Only the runtime's pointer holds it (a struct made on first use may go):
    // kept alive like the other engine-held objects.
    AddGlobalObject(proto);
    // Looked up for every new prototype: a game that ended took its names
    // with it, and a slot kept from then may name another variable now.
    g_toStringSlot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "toString");
    g_hashLength = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "length");
    RValue mv{};
    VXSetScriptRef(&mv);
    auto* method = static_cast<CScriptRef*>(mv.pObj);
    method->m_pPrototype = JS_Standard_Builtin_Function_Prototype;
    method->m_pClass = "Function";
    method->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    SetDefaultHooks(method);
    method->m_pNativeFunc = F_KVL_Object_prototype_toString;
    method->m_hasInstance = HasInstance;
    // Without any attribute bits the length can't be reassigned, deleted or enumerated. The
    // toString member below can be replaced or deleted but is not enumerated either.
    method->Add(g_hashLength, 0.0, 0);
    proto->Add(g_toStringSlot, static_cast<VXObjectBase*>(method), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    // Published last, so code that finds the pointer set gets a prototype that already has its
    // toString.
    g_VXJSStandardBuiltInObjectPrototype = proto;
    return proto;
}

void JS_MakePlainStruct(VXObjectBase* obj) {
    // Building the prototype on demand means a struct can be made right after
    // JS_ResetStandardPrototypes without a separate setup step.
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr) Create_StandardBuiltInObjectPrototype();
    obj->m_pPrototype = g_VXJSStandardBuiltInObjectPrototype;
    obj->m_pClass = "struct";
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    SetDefaultHooks(obj);
}

void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetInstance(&result);
    JS_MakePlainStruct(result.pObj);
}

void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
    VXObjectBase* obj = result.pObj;
    // The object stays on the context stack while its fields are stored, and the scope removes it
    // on every way out.
    ContextScope context(obj);
    // Arguments are name and value pairs. With five arguments, 0 to 3 make two fields and the last
    // one, having no value, is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = RValueText(&args[i]);
        // RValueText yields null for some names, and VXGetString then supplies the text.
        if (name == nullptr) name = VXGetString(args, i);
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
        RValue* cell = obj->InternalGetVXVar(slot);
        // Fields are stored straight into the cells, without the define hook or its checks. If a
        // name occurs twice, the later value replaces the earlier one.
        COPY_RValue(cell, &args[i + 1]);
        cell->flags = PROPERTY_ATTRS_ALL;
    }
}

void JS_GenericObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXObjectBase* obj = result.pObj;
    // Unlike the struct constructor, this one allocates nothing: it dresses up the object already
    // in result.
    if (obj == nullptr) return;
    obj->m_pClass = "Object";
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    SetDefaultHooks(obj);
    // The shared prototype is made once, with no parent, so the lookup chain of these objects ends
    // there.
    if (g_pKVLPrototype == nullptr) {
        VXObjectBase* proto = JS_NewPrototypeObject("___struct___", nullptr);
        CScriptRef* toString = JS_SetupFunction(F_KVL_Object_prototype_toString, 0, false);
        proto->Add("toString", static_cast<VXObjectBase*>(toString), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
        AddGlobalObject(proto);
        g_pKVLPrototype = proto;
    }
    obj->m_pPrototype = g_pKVLPrototype;
    DeterminePotentialRoot(obj, g_pKVLPrototype);
}

void JS_StandardScriptRefConstructor(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetScriptRef(&result);
    VXObjectBase* method = result.pObj;
    method->m_pPrototype = JS_Standard_Builtin_Function_Prototype;
    method->m_pClass = "Function";
    method->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    SetDefaultHooks(method);
}

CScriptRef* JS_SetupFunction(TNativeFunction fn, int argc, bool isConstructor) {
    RValue mv;
    JS_StandardScriptRefConstructor(mv, nullptr, nullptr, 0, nullptr);
    auto* method = static_cast<CScriptRef*>(mv.pObj);
    method->m_pNativeFunc = fn;
    method->m_hasInstance = HasInstance;
    // F_JSNew refuses a method without m_construct, so this is what allows a native function to be
    // used with it.
    if (isConstructor) method->m_construct = JS_StandardBuiltInObjectConstructor;
    method->Add("length", double(argc), 0);
    return method;
}

// Either function may be null. Without a getter reads give undefined, and without a setter
// JS_CanPut refuses the write on an object that owns the property.
VXObjectBase* JS_SetupProperty(TNativeFunction getter, TNativeFunction setter) {
    VXObjectBase* accessor = NewAccessorObject();
    if (getter != nullptr) StoreAccessorSlot(accessor, 0, JS_SetupFunction(getter, 0, false));
    if (setter != nullptr) StoreAccessorSlot(accessor, 1, JS_SetupFunction(setter, 1, false));
    return accessor;
}

int HasInstance(VXObjectBase* constructor, RValue* value) {
    // Returns 1 for an instance, 0 for none, and 2 when the constructor has no prototype object to
    // compare with.
    if (Kind(value) != VALUE_OBJECT || value->pObj == nullptr) return 0;
    // Slot 0 of a constructor holds the prototype for its instances; F_JSObjectConstructor reads
    // the same slot.
    const RValue* protoCell = constructor != nullptr ? constructor->InternalReadVXVar(0) : nullptr;
    if (protoCell == nullptr || Kind(protoCell) != VALUE_OBJECT || protoCell->pObj == nullptr) return 2;
    // The walk starts at the value's prototype, so the prototype object itself is not an instance
    // of its own constructor.
    for (VXObjectBase* p = value->pObj->m_pPrototype; p != nullptr; p = p->m_pPrototype)
        if (p == protoCell->pObj) return 1;
    return 0;
}

void F_JSObjectConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
    // F_JSNew passes the constructor function as self. If self is anything else, the result
    // remains a plain struct.
    VXObjectBase* ctor = AsObject(self);
    if (ctor == nullptr || ctor->m_kind != OBJECT_KIND_SCRIPTREF) return;
    VXObjectBase* obj = result.pObj;
    const RValue* protoCell = ctor->InternalReadVXVar(0);
    // Replaces the standard prototype set above with the one in slot 0. If that slot holds no
    // object, the new object gets no prototype at all.
    obj->m_pPrototype = protoCell != nullptr && Kind(protoCell) == VALUE_OBJECT ? protoCell->pObj : nullptr;
    if (obj->m_pPrototype != nullptr) DeterminePotentialRoot(obj, obj->m_pPrototype);
    auto* method = static_cast<CScriptRef*>(ctor);
    if (method->m_pScript == nullptr) return;
    RValue ret;
    SetUndefined(&ret);
    // The script body runs with the new object as self, and its return value is dropped, so result
    // is always the object made here.
    Call_ScriptRef(obj, AsObject(other), &ret, method, argc, args);
    FREE_RValue(&ret);
}

void F_JSNewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXObjectBase* accessor = NewAccessorObject();
    // Argument 0 is the setter, argument 1 the getter.
    for (int i = 0; i < 2 && i < argc; ++i) {
        const RValue* m = &args[i];
        // An argument that is not a method is skipped and leaves its slot unset, which is how a
        // property with only a getter or only a setter is made.
        if (Kind(m) == VALUE_OBJECT && m->pObj != nullptr && m->pObj->m_kind == OBJECT_KIND_SCRIPTREF)
            StoreAccessorSlot(accessor, i == 0 ? 1 : 0, m->pObj);
    }
    VXSetObject(&result, accessor);
}

// ---------------------------------------------------------------------------
// new
// ---------------------------------------------------------------------------

namespace {

// Saves the called-from-new counter and the context stack entry, restoring
// both however the constructor call ends.
struct NewCallScope {
    int saved;
    explicit NewCallScope(VXObjectBase* obj) : saved(g_VXCConstructorCalledFromNew) { PushContextStack(obj); }
    ~NewCallScope() {
        g_VXCConstructorCalledFromNew = saved;
        PopContextStack(1);
    }
};

// Constructor named by a script index: the global variable of the script's
// name, made from the script when not set yet.
VXObjectBase* ConstructorFromScript(int index) {
    if (index < VX_SCRIPT_INDEX_BASE) return nullptr;
    const char* name = Script_CompiledName(index - VX_SCRIPT_INDEX_BASE);
    if (name == nullptr || g_pGlobal == nullptr) return nullptr;
    // The first 11 characters of the compiled name are dropped: a name of 15 characters gives a
    // global named by its last 4.
    const char* global = std::strlen(name) > 11 ? name + 11 : "";
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, global);
    const RValue* cell = g_pGlobal->InternalReadVXVar(slot);
    // A global that is already set is final: if it holds something other than an object, the
    // result is null and the script's method is not made again.
    if (cell != nullptr && !IsUnset(cell)) return Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
    if (g_ArgumentServices.makeMethod == nullptr) return nullptr;
    RValue method;
    SetUndefined(&method);
    g_ArgumentServices.makeMethod(&method, index);
    VXObjectBase* ctor = Kind(&method) == VALUE_OBJECT ? method.pObj : nullptr;
    // Storing the method in the global makes the next call find it. It must be stored before the
    // local is released, because the raw pointer is returned afterwards.
    g_pGlobal->Add(slot, method, 0);
    FREE_RValue(&method);
    return ctor;
}

}  // namespace

void F_JSNewKVLObject(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // The object exists before the checks, so after a failed one result still holds a plain
    // struct. A constructor's return value never replaces it.
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    if (argc < 1) return;
    VXObjectBase* obj = result.pObj;

    VXObjectBase* ctor = nullptr;
    if (Kind(&args[0]) == VALUE_OBJECT) {
        ctor = args[0].pObj;
    } else if (IsUnset(&args[0])) {
        ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    } else {
        // A value that is not an object is taken as a script index. Unusable indexes come back as
        // null and meet the same error as an object that is not a function.
        ctor = ConstructorFromScript(INT32_RValue(&args[0]));
    }
    if (ctor == nullptr || ctor->m_kind != OBJECT_KIND_SCRIPTREF) {
        VXError("Trying to construct something that isn't a function");
        return;
    }
    if ((ctor->m_flags & OBJECT_FLAG_CONSTRUCTOR) == 0) {
        VXError("target function for 'new' must be a constructor");
        return;
    }
    auto* method = static_cast<CScriptRef*>(ctor);
    // The static struct becomes the prototype, which makes static members visible on the instance.
    // A null static leaves it without a prototype.
    obj->m_pPrototype = method->m_pStatic;
    if (method->m_pStatic != nullptr) DeterminePotentialRoot(obj, method->m_pStatic);
    NewCallScope scope(obj);

    VXObjectBase* callOther = AsObject(self);
    // A bound self on the method takes precedence over the calling self as the constructor's
    // other.
    if (Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj != nullptr)
        callOther = method->m_boundSelf.pObj;
    if (method->m_pScript != nullptr && method->m_pName != nullptr) {
        // The name pointer is shared, not copied, so object and static struct both depend on the
        // method's name staying alive.
        obj->m_pClass = method->m_pName;
        if (method->m_pStatic != nullptr) method->m_pStatic->m_pClass = method->m_pName;
    }

    const int n = argc - 1;
    // Raised only after scope saved the old value, so a nested new gives the outer constructor its
    // own setting back when it ends.
    g_VXCConstructorCalledFromNew = 1;
    if (method->m_pCompiledFunc != nullptr) {
        VXRValue ret;
        VXRValue** pointers = n > 0 ? static_cast<VXRValue**>(alloca(sizeof(VXRValue*) * size_t(n))) : nullptr;
        // Compiled constructors get pointers to the caller's arguments, skipping args[0], which is
        // the constructor. A write through them reaches the caller's values.
        for (int i = 0; i < n; ++i) pointers[i] = static_cast<VXRValue*>(&args[i + 1]);
        method->m_pCompiledFunc(AsCInstance(obj), AsCInstance(callOther), ret, n, pointers);
    } else {
        RValue ret;
        SetUndefined(&ret);
        RValue* copies = n > 0 ? static_cast<RValue*>(alloca(sizeof(RValue) * size_t(n))) : nullptr;
        for (int i = 0; i < n; ++i) {
            SetUndefined(&copies[i]);
            // On this path the constructor gets copies, so changes to its parameters do not reach
            // the caller.
            COPY_RValue_nodest(&copies[i], &args[i + 1]);
        }
        struct Release {
            RValue* v;
            int n;
            RValue* ret;
            // Memory from alloca goes away without running destructors, so the copies are released
            // by this guard, also when the call leaves by an exception.
            ~Release() {
                for (int i = 0; i < n; ++i) FREE_RValue(&v[i]);
                FREE_RValue(ret);
            }
        } release{copies, n, &ret};
        Call_ScriptRef_Direct(obj, callOther, &ret, method, n, copies);
    }
}

void F_JSNew(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
    if (argc >= 1 && Kind(&args[0]) == VALUE_OBJECT) {
        VXObjectBase* obj = args[0].pObj;
        if (obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF) {
            auto* method = static_cast<CScriptRef*>(obj);
            if (method->m_construct == nullptr) {
                VXError("Trying to construct something that does not have a constructor");
                return;
            }
            ContextScope context(obj);
            // The function goes in as self because constructors such as F_JSObjectConstructor read
            // their prototype and script from it. The argument list is moved by one to leave it
            // out.
            method->m_construct(result, AsCInstance(obj), other, argc - 1, args + 1);
            return;
        }
        VXError("Trying to construct something that isn't a function");
        return;
    }
    if (argc < 1 || IsUnset(&args[0])) {
        ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    VXError("Trying to construct something which isn't an object");
}

// ---------------------------------------------------------------------------
// Static structs
// ---------------------------------------------------------------------------

void F_SetStatic(RValue&, CInstance* self, CInstance*, int, RValue*) {
    if (g_ObjectModelServices.currentCodeStatic == nullptr || self == nullptr) return;
    // The static struct belongs to the code that is running now, so this has to be called from
    // inside the constructor concerned.
    VXObjectBase* staticStruct = g_ObjectModelServices.currentCodeStatic();
    if (staticStruct == nullptr) return;
    AsObject(self)->m_pPrototype = staticStruct;
    DeterminePotentialRoot(AsObject(self), staticStruct);
}

void F_CopyStatic(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (g_ObjectModelServices.currentCodeStatic == nullptr) return;
    VXObjectBase* staticStruct = g_ObjectModelServices.currentCodeStatic();
    if (staticStruct == nullptr || argc < 1) return;
    int index = INT32_RValue(&args[0]);
    // Accepts a plain script number as well as one with the base added: 7 and VX_SCRIPT_INDEX_BASE
    // + 7 both select script 7.
    if (index >= VX_SCRIPT_INDEX_BASE) index -= VX_SCRIPT_INDEX_BASE;
    VXObjectBase* parent = Script_CodeStatic(index);
    if (parent == nullptr) return;
    // No members are copied. The parent's static becomes the prototype, so members added to it
    // later are visible through the child as well.
    staticStruct->m_pPrototype = parent;
    DeterminePotentialRoot(staticStruct, parent);
}

void VXKVL_CopyStatic(CInstance* self, VXObjectBase* staticStruct, VXObjectBase* parentStatic) {
    // Links self to staticStruct and that to parentStatic, so lookups try the child's statics
    // before the parent's. A null argument is not skipped as a link target: it clears the
    // prototype of the object below it.
    if (staticStruct != nullptr) {
        staticStruct->m_pPrototype = parentStatic;
        if (parentStatic != nullptr) DeterminePotentialRoot(staticStruct, parentStatic);
    }
    if (self != nullptr) {
        AsObject(self)->m_pPrototype = staticStruct;
        if (staticStruct != nullptr) DeterminePotentialRoot(AsObject(self), staticStruct);
    }
}

// ---------------------------------------------------------------------------
// typeof, instanceof, delete, instance ids
// ---------------------------------------------------------------------------

void F_JSTypeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = "undefined";
    if (argc >= 1) {
        const RValue* v = &args[0];
        switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_REF:
            text = "number";
            break;
        case VALUE_STRING:
            text = "string";
            break;
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
            text = "undefined";
            break;
        case VALUE_OBJECT:
            // Only method objects are functions; other objects, and an object value with a null
            // pointer, give "object".
            text = v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF ? "function" : "object";
            break;
        case VALUE_NULL:
            // Null reports as "object", as in JavaScript.
            text = "object";
            break;
        case VALUE_BOOL:
            text = "boolean";
            break;
        default:
            text = "[[unknown]]";
            break;
        }
    }
    VXCreateString(&result, text);
}

void F_JSInstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2 || IsUnset(&args[1])) {
        ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (IsUnset(&args[0])) {
        ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Sets kind and value to false first, so the quiet return for a null constructor is a proper
    // answer and the last line only has to write val.
    VXSetBool(&result, false);
    if (Kind(&args[0]) != VALUE_OBJECT) {
        VXError("Trying to look for instances of something which isn't an object");
        return;
    }
    VXObjectBase* ctor = args[0].pObj;
    if (ctor == nullptr) return;
    if (ctor->m_kind != OBJECT_KIND_SCRIPTREF) {
        VXError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* method = static_cast<CScriptRef*>(ctor);
    if (method->m_hasInstance == nullptr) {
        VXError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The constructor is args[0] and the value under test args[1], matching the parameter order of
    // the hook.
    const int r = method->m_hasInstance(ctor, &args[1]);
    if (r == 2) {
        VXError("Left-hand side of instanceof is not an object");
        return;
    }
    result.val = r == 1 ? 1.0 : 0.0;
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc >= 1) FREE_RValue(&args[0]);
    FREE_RValue(&result);
}

int VXKVL_GetID(CInstance* instance) {
    VXObjectBase* obj = AsObject(instance);
    // Only true instances have an id. Structs, methods and null, or a missing instanceId service,
    // lead to the error, and -1 is returned if that call comes back.
    if (obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE && g_ConversionServices.instanceId != nullptr)
        return int(g_ConversionServices.instanceId(obj));
    VXError("unable to get ID of a non-instance");
    return -1;
}
