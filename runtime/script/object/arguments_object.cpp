// Arguments objects, "Array" objects and array literals.
#include "runtime/script/object/arguments_object.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value_cells.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

// Leaves out the enumerable bit that PROPERTY_ATTRS_ALL adds for ordinary members.
constexpr uint32_t kAttrsLengthCallee = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;  // 6

[[noreturn]] void FatalAssert(const char* text) {
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    std::abort();
}

inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

// Overwrites without releasing, so the cell must hold no reference or have been freed first.
inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}

// Compares the class name by text, not by pointer; a null object or an object without a class name
// matches nothing.
bool ClassIs(const VXObjectBase* obj, const char* name) {
    return obj != nullptr && obj->m_pClass != nullptr && std::strcmp(obj->m_pClass, name) == 0;
}

// A view of element `index`: the storage's cell, or undefined when it has
// none. False when the index is outside the element count.
bool ElementView(VXObjectBase* storage, int64_t index, RValue* out) {
    // The range check is made in 64 bits, before the index is narrowed to int, so a huge index
    // cannot wrap round to a valid slot.
    if (storage == nullptr || index < 0 || index >= int64_t(storage->m_numVars)) return false;
    // A plain struct copy takes no reference, so the caller must not release the view and must use
    // COPY_RValue to keep it.
    if (const RValue* cell = storage->InternalReadVXVar(int(index)))
        *out = *cell;
    else
        SetUndefined(out);
    return true;
}

// Whole number of a length value, 0 for anything that is not a number.
int64_t LengthOf(const RValue* v) {
    double d = 0.0;
    switch (Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        d = v->val;
        break;
    case VALUE_INT32:
        d = v->v32;
        break;
    case VALUE_INT64:
        d = double(v->v64);
        break;
    default:
        return 0;
    }
    // Written as a negated test so that NaN gives 0 as well as zero and negative lengths.
    if (!(d > 0.0)) return 0;
    // Fractions are cut off and large values saturate: 3.7 gives 3, and 3e9 gives INT_MAX.
    return d >= double(INT_MAX) ? INT_MAX : int64_t(d);
}

// Defines a non-element member the way a write does: an existing member
// keeps its attributes, a new one is enumerable, configurable and writable.
void DefineMember(VXObjectBase* obj, RValue* value, const char* name) {
    RValue own;
    // Starting from unset lets the kind tell, after the lookup, whether the member exists.
    SetUnset(&own);
    JS_GetOwnProperty(obj, &own, name);
    // The attributes are changed on a local copy, so the caller's value keeps its own flags. An
    // existing member with attributes 6, for example, is redefined with 6, not with
    // PROPERTY_ATTRS_ALL.
    RValue descriptor = *value;
    descriptor.flags = Kind(&own) == VALUE_UNSET ? PROPERTY_ATTRS_ALL : own.flags;
    JS_DefineOwnProperty(obj, name, &descriptor, false);
}

// Ties each push to one pop, also on early returns. Push and pop both do nothing while collection
// is off, so g_fGarbageCollection must not change inside a scope, or the pop would no longer match
// the push.
struct ContextScope {
    explicit ContextScope(VXObjectBase* container) { PushContextStack(container); }
    ~ContextScope() { PopContextStack(1); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

// Saves the array owner and clears it for the literal's writes.
struct OwnerScope {
    // The member initialiser runs before the constructor body, so this holds the owner as it was
    // before being cleared.
    int64_t saved = g_CurrentArrayOwner;
    OwnerScope() { g_CurrentArrayOwner = 0; }
    ~OwnerScope() { g_CurrentArrayOwner = saved; }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;
};

}  // namespace

int ElementIndexOf(const char* name, bool emptyIsZero) {
    if (name == nullptr) return -1;
    if (*name == '\0') return emptyIsZero ? 0 : -1;
    long long v = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        // Accumulation stops once the value reaches INT_MAX, which keeps it far from overflowing,
        // but the scan goes on so that a later non-digit still rejects the name. "99999999999"
        // stops at 9999999999 and returns INT_MAX, while "99999999999x" returns -1. Leading zeros
        // are accepted: "007" is 7.
        if (v < INT_MAX) v = v * 10 + (*p - '0');
    }
    return v > INT_MAX ? INT_MAX : int(v);
}

VXObjectBase* ElementStorage(const VXObjectBase* obj) {
    // Only reads the slot and creates nothing; obj itself must not be null.
    const RValue* cell = obj->InternalReadVXVar(ARGUMENTS_STORAGE_SLOT);
    return cell != nullptr && Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
}

// ---------------------------------------------------------------------------
// Arguments objects
// ---------------------------------------------------------------------------

void CreateArgumentsObject(RValue* out, VXObjectBase* method, int argc, const RValue* args, bool leaveOutCallee) {
    if (argc < 0) argc = 0;
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = out->pObj;
    ContextScope context(obj);
    obj->m_getOwnProperty = JS_Argument_Get;
    obj->m_pClass = "Arguments";
    obj->Add("length", double(argc), kAttrsLengthCallee);

    // The slot count and "length" can differ. A method that declares 3 parameters and is called
    // with 1 argument gets 3 slots, with slots 1 and 2 undefined, while "length" stays 1.
    int64_t count = argc;
    if (method != nullptr) {
        RValue length;
        SetUnset(&length);
        JS_GetProperty(method, &length, "length");
        const int64_t declared = LengthOf(&length);
        if (declared > count) count = declared;
    }
    VXObjectBase* storage = VXObjectBase::Alloc(int(count), int(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    // Attributes 0 keep the storage slot from being enumerated like an ordinary member.
    obj->Add(ARGUMENTS_STORAGE_SLOT, storage, 0);
    for (int i = argc - 1; i >= 0; --i) {
        // The storage, not the arguments object, is the container being written, so it goes on top
        // of the context stack for the copy.
        ContextScope write(storage);
        RValue* cell = storage->InternalGetVXVar(i);
        COPY_RValue(cell, &args[i]);
        // Set after the copy, so the element gets full attributes whatever flags the argument
        // carried.
        cell->flags = PROPERTY_ATTRS_ALL;
    }

    if (!leaveOutCallee && method != nullptr) {
        RValue callee;
        callee.pObj = method;
        callee.flags = kAttrsLengthCallee;
        callee.kind = VALUE_OBJECT;
        JS_DefineOwnProperty(obj, "callee", &callee, false);
    }
}

void JS_Argument_Get(VXObjectBase* obj, RValue* out, const char* name) {
    ContextScope context(nullptr);
    const int index = ElementIndexOf(name, true);
    // An index past the slot count is not an element and falls through to the ordinary lookup, as
    // "length" and "callee" do.
    if (index >= 0 && ElementView(ElementStorage(obj), index, out)) return;
    SetUnset(out);
    JS_DefaultGetOwnProperty(obj, out, name);
}

void JS_Argument_Put(VXObjectBase* obj, RValue* value, const char* name) {
    ContextScope context(obj);
    // Here the empty name is an ordinary member name, whereas JS_Argument_Get reads it as element
    // 0.
    const int index = ElementIndexOf(name, false);
    VXObjectBase* storage = index >= 0 ? ElementStorage(obj) : nullptr;
    if (storage != nullptr) {
        // The second scope puts the storage above the arguments object while its cell is written;
        // both are popped in reverse order.
        ContextScope write(storage);
        COPY_RValue(storage->InternalGetVXVar(index), value);
        return;
    }
    DefineMember(obj, value, name);
}

// ---------------------------------------------------------------------------
// "Array" objects
// ---------------------------------------------------------------------------

void JS_Array_GetOwnProperty(VXObjectBase* obj, RValue* out, const char* name) {
    const int index = ElementIndexOf(name, false);
    if (index >= 0) {
        // Any digit name is answered here: past the end it reads as undefined and does not reach
        // the default lookup, unlike in an arguments object.
        if (!ElementView(ElementStorage(obj), index, out)) SetUndefined(out);
        return;
    }
    JS_DefaultGetOwnProperty(obj, out, name);
}

int JS_Array_DefineOwnProperty(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject) {
    const int index = ElementIndexOf(name, false);
    // The internal form is used because JS_DefineOwnProperty goes through the object's define
    // hook, which would lead back here.
    if (index < 0) return JS_DefineOwnProperty_Internal(obj, name, descriptor, throwOnReject);
    RValue objectValue{{0.0}, 0, VALUE_OBJECT};
    objectValue.pObj = obj;
    // JSArrayPut accepts only a real index for an "Array", so the parsed int is wrapped as
    // VALUE_REAL. The descriptor's attributes and throwOnReject play no part for elements.
    RValue indexValue{{double(index)}, 0, VALUE_REAL};
    JSArrayPut(&objectValue, &indexValue, descriptor);
    return 1;
}

void JS_Array_Put(VXObjectBase* obj, RValue* value, const char* name) {
    const int index = ElementIndexOf(name, false);
    if (index < 0) {
        DefineMember(obj, value, name);
        return;
    }
    RValue objectValue{{0.0}, 0, VALUE_OBJECT};
    objectValue.pObj = obj;
    RValue indexValue{{double(index)}, 0, VALUE_REAL};
    JSArrayPut(&objectValue, &indexValue, value);
}

void JSArrayGet(RValue* object, RValue* index, RValue* out) {
    // A value that is not an object leaves *out untouched, and so does a missing member of a
    // non-"Array" object below.
    if (Kind(object) != VALUE_OBJECT || object->pObj == nullptr) return;
    VXObjectBase* obj = object->pObj;
    if (!ClassIs(obj, "Array")) {
        // The name is read as text, so another index kind aborts the process, in release builds
        // too.
        if (Kind(index) != VALUE_STRING) FatalAssert("_pIndex->kind == VALUE_STRING");
        if (const RValue* member = obj->FindValue(RValueText(index))) COPY_RValue(out, member);
        return;
    }
    RValue view;
    // The view borrows the cell's contents and is never freed; an undefined index is caught before
    // it is converted to a number.
    if (Kind(index) == VALUE_UNDEFINED || !ElementView(ElementStorage(obj), INT64_RValue(index), &view)) {
        FREE_RValue(out);
        return;
    }
    // This copy takes the reference that the caller then owns.
    COPY_RValue(out, &view);
}

bool JSArrayPut(RValue* object, RValue* index, RValue* value) {
    if (Kind(object) != VALUE_OBJECT || object->pObj == nullptr) return false;
    VXObjectBase* obj = object->pObj;
    if (!ClassIs(obj, "Array")) {
        if (Kind(index) != VALUE_STRING) FatalAssert("_pIndex->kind == VALUE_STRING");
        obj->Add(RValueText(index), *value, 0);
        return true;
    }
    // An int32 or int64 index aborts as well, so callers must convert to real first, as the two
    // hooks above do.
    if (Kind(index) != VALUE_REAL) FatalAssert("_pIndex->kind == VALUE_REAL");
    const double d = index->val;
    // Rejects NaN, negative and fractional indexes without stopping: 2.5 truncates to 2, differs
    // from the original and returns false.
    if (!(d >= 0.0) || d != double(int64_t(d))) return false;
    ContextScope write(ElementStorage(obj));
    return SetArrayEntry(obj, int(d > double(INT_MAX) ? INT_MAX : d), value);
}

// Returning true makes JSArrayPut report success although the storage is unchanged.
bool SetArrayEntry(VXObjectBase*, int, RValue*) { return true; }

void F_JS_Array_isArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Tests for an object of class "Array"; a value of kind VALUE_ARRAY gives false, as does a
    // call without arguments.
    const bool is = argc >= 1 && Kind(&args[0]) == VALUE_OBJECT && ClassIs(args[0].pObj, "Array");
    VXSetBool(&result, is);
}

void F_JS_Array_getLength(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXObjectBase* obj = AsObject(self);
    VXObjectBase* storage = ClassIs(obj, "Array") ? ElementStorage(obj) : nullptr;
    VXSetReal(&result, storage != nullptr ? double(storage->m_numVars) : 0.0);
}

// The count follows the new length both ways: cells past a shorter length are
// released (made unset), cells up to a longer one become undefined.
void F_JS_Array_setLength(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    VXObjectBase* obj = AsObject(self);
    VXObjectBase* storage = ClassIs(obj, "Array") ? ElementStorage(obj) : nullptr;
    if (storage == nullptr || argc < 1) return;
    uint32_t length = VXGetUint32(args, 0);
    // Slots are addressed by int below, so the length is capped to what an int can hold.
    if (length > uint32_t(INT_MAX)) length = uint32_t(INT_MAX);
    // Takes the larger of the two because cells may exist beyond the element count. With capacity
    // 5, count 3 and new length 2, cells 2, 3 and 4 are released.
    const uint32_t capacity = storage->m_capacity > storage->m_numVars ? storage->m_capacity : storage->m_numVars;
    if (length < capacity) {
        for (uint32_t i = length; i < capacity; ++i) {
            // The reading lookup skips slots that have no cell, so shortening creates none.
            if (RValue* cell = storage->InternalReadVXVar(int(i))) {
                FREE_RValue(cell);
                // Marked unset after the release, so the cell no longer names what it gave up.
                SetUnset(cell);
            }
        }
    } else {
        // InternalGetVXVar is used so that missing cells come into being: going from 3 to 5 makes
        // cells 3 and 4 undefined.
        for (uint32_t i = capacity; i < length; ++i) SetUndefined(storage->InternalGetVXVar(int(i)));
        storage->m_capacity = length;
    }
    storage->m_numVars = length;
}

// ---------------------------------------------------------------------------
// Array literals
// ---------------------------------------------------------------------------

void F_NewKVLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // The old result is released before the arguments are read, so result must not be one of args.
    FREE_RValue(&result);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ++array->m_refCount;
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // The element writes below run with no array owner set; the previous owner returns when the
    // function ends.
    OwnerScope owner;
    ContextScope context(AsObject(self));
    // Starting at the last index makes the first write reach the final length. With no arguments
    // the loop does not run and the array stays empty.
    for (int i = argc - 1; i >= 0; --i) SET_RValue_Array(&result, &args[i], AsObject(self), i);
}

VXRValue& VXKVL_CreateConstantArray(VXRValue& out, CInstance* self, int count, ...) {
    FREE_RValue(&out);
    out.pRefArray = ARRAY_RefAlloc();
    out.flags = 0;
    out.kind = VALUE_ARRAY;
    OwnerScope owner;
    ContextScope context(AsObject(self));
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        // va_arg cannot check its input: exactly `count` pointers of this type must follow, and
        // none may point to out, which has already been overwritten.
        const VXRValue* value = va_arg(ap, const VXRValue*);
        // A null pointer stands for undefined and borrows the shared undefined value. The cast is
        // needed because SET_RValue_Array takes a non-const pointer.
        RValue* element = value != nullptr ? const_cast<VXRValue*>(value) : &g_undefinedRV;
        SET_RValue_Array(&out, element, AsObject(self), i);
    }
    va_end(ap);
    return out;
}
