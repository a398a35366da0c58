/*
 * Copies values to a limited depth in two passes. The first pass clones arrays, structs and
 * methods recursively, noting each cloned cell in a process-wide map and each cloned container in
 * a map from source to copy. The second pass walks the result and points methods that were bound
 * to a copied object at its copy. VariableCloneTop and InstanceCopyAllVariables each open a
 * session that owns these maps; the cell map is dropped between the passes, while the container
 * map must last through the second.
 */
#include "runtime/script/object/deep_copy.h"

#include "runtime/core/console.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/value_cells.h"

// Set only while the first pass runs. Code that uses it must accept null, which means that repeats
// are not tracked.
VXCellCopyMap* g_recursiveReferenceMap = nullptr;

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & KIND_MASK; }

// Owns the process-wide cell map for one copy (D4) and the two object maps.
struct CopySession {
    VXObjectMap visited;
    VXObjectMap fixed;
    explicit CopySession(int depth) {
        // Drops any map still in place, so sessions must not be nested: an inner one would take
        // away the map of the copy in progress.
        delete g_recursiveReferenceMap;
        g_recursiveReferenceMap = new VXCellCopyMap();
        // Grows the map ahead of use until 60% of its capacity covers the depth: depth 100 needs a
        // capacity of at least 167. Growth here stops at 4096, however large the depth.
        while (int(g_recursiveReferenceMap->GetCapacity() * 0.6) < depth &&
               g_recursiveReferenceMap->GetCapacity() < 4096)
            g_recursiveReferenceMap->Grow();
    }
    // The cell map is emptied before the fix-up (D2, D3); idempotent.
    void EndCells() {
        // Deleting null does nothing, so the destructor can call this again after an explicit
        // call.
        delete g_recursiveReferenceMap;
        g_recursiveReferenceMap = nullptr;
    }
    ~CopySession() { EndCells(); }
    CopySession(const CopySession&) = delete;
    CopySession& operator=(const CopySession&) = delete;
};

void Remember(const RValue* src, const RValue* out) {
    if (g_recursiveReferenceMap != nullptr) g_recursiveReferenceMap->Insert(src, *out);
}

void CloneArray(RValue* out, VXObjectBase* self, VXObjectBase* other, const RValue* src, int depth,
                VXObjectMap* visited) {
    RefDynamicArrayOfRValue* from = src->pRefArray;
    if (from == nullptr) {
        *out = *src;
        return;
    }
    RefDynamicArrayOfRValue* copy = ARRAY_RefAlloc();
    copy->m_Owner = g_CurrentArrayOwner;
    const int length = from->length;
    ARRAY_SetCapacity(copy, length);
    copy->length = length;
    out->pRefArray = copy;
    out->flags = src->flags;
    out->kind = VALUE_ARRAY;
    // Recorded before the elements are cloned, so an element that leads back to this cell finds
    // the copy instead of recursing without end.
    Remember(src, out);
    // Arrays are entered by their proxy objects, because the map holds only objects.
    visited->Insert(ArrayProxyObject(from->m_pProxy), ArrayProxyObject(copy->m_pProxy));
    for (int i = length - 1; i >= 0; --i) {
        // The source may be changed by a getter; read its cells afresh.
        if (i >= from->length) continue;
        // Each element is cloned into a temporary first, since the recursion may run for long and
        // change the source; the finished value is then stored in one step.
        RValue element;
        SetUndefined(&element);
        Variable_Clone(&element, self, other, &from->m_Array[i], depth - 1, visited);
        RValue* cell = &copy->m_Array[i];
        // Names the new array as the container for just this store. Cloning is already over, so
        // nested pushes cannot come in between.
        PushContextStack(ArrayProxyObject(copy->m_pProxy));
        COPY_RValue(cell, &element);
        PopContextStack(1);
        // The cell took its own reference in the copy, so the temporary's must be given back.
        FREE_RValue(&element);
    }
}

void CloneObject(RValue* out, VXObjectBase* self, VXObjectBase* other, const RValue* src, int depth,
                 VXObjectMap* visited) {
    VXObjectBase* from = src->pObj;
    if (from == nullptr) {
        // The error leaves *out as the caller set it, which is undefined for elements and members.
        VXError("variable_clone(): Trying to clone variable of object type but object pointer is null");
        return;
    }
    VXObjectBase* copy = nullptr;
    switch (from->m_kind) {
    case OBJECT_KIND_STRUCT:
        VXSetInstance(out);
        JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
        copy = out->pObj;
        break;
    case OBJECT_KIND_SCRIPTREF:
        copy = NewMethodCopy(static_cast<CScriptRef*>(from), out);
        break;
    case OBJECT_KIND_OBJECT:
        VXError("variable_clone(): Unable to clone a static structure");
        return;
    default:
        dbg_csol->Output(
            "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        // Other object kinds are shared, not cloned: *out refers to the same object, and nothing
        // is recorded for the fix-up.
        COPY_RValue(out, src);
        return;
    }
    out->flags = src->flags;
    out->kind = VALUE_OBJECT;
    copy->m_pClass = from->m_pClass;
    // The prototype is shared with the source. The pointer is stored directly, so the barrier has
    // to be called by hand.
    copy->m_pPrototype = from->m_pPrototype;
    if (copy->m_pPrototype != nullptr) DeterminePotentialRoot(copy, copy->m_pPrototype);
    // As with arrays, both maps are filled before the members are visited, so that cycles end.
    Remember(src, out);
    visited->Insert(from, copy);
    if (from->m_vxvarsMap == nullptr) return;
    // Walk by index, re-reading the table: a getter may add members.
    for (int i = 0; i < from->m_vxvarsMap->Capacity(); ++i) {
        const StructVarsMap::Entry& e = from->m_vxvarsMap->Entries()[i];
        // Hash 0 marks a free table entry. Unset members are skipped because Variable_Clone raises
        // an error for them.
        if (e.m_hash == 0 || Kind(e.m_pValue) == VALUE_UNSET) continue;
        // The slot is saved first because a getter may make the table grow during the clone, after
        // which `e` could refer to old storage.
        const int slot = e.m_key;
        RValue member;
        SetUndefined(&member);
        Variable_Clone(&member, self, other, e.m_pValue, depth - 1, visited);
        RValue* cell = copy->InternalGetVXVar(slot);
        PushContextStack(copy);
        COPY_RValue(cell, &member);
        PopContextStack(1);
        // Carries the member's attributes over to the new cell once the value is in place.
        cell->flags = member.flags;
        FREE_RValue(&member);
    }
}

void FixupObject(VXObjectBase* obj, int depth, VXObjectMap* visited, VXObjectMap* fixed);

// One element or member of a container being fixed up.
void FixupElement(VXObjectBase* container, RValue* element, int depth, VXObjectMap* visited, VXObjectMap* fixed) {
    // Methods are dealt with here because Fixup_Scriptrefs returns at once when given one.
    if (Kind(element) == VALUE_OBJECT && element->pObj != nullptr && element->pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* method = static_cast<CScriptRef*>(element->pObj);
        if (fixed->Find(method) != nullptr) return;
        // `fixed` serves as a set, with each object as its own key and value, so a method reached
        // by several paths is handled once.
        fixed->Insert(method, method);
        RValue* bound = &method->m_boundSelf;
        if (Kind(bound) != VALUE_OBJECT || bound->pObj == nullptr) return;
        // If struct s holds a method bound to s, the copied method is still bound to s at this
        // point and now moves to the copy of s. A bound object outside the copied tree is not
        // found and stays as it is.
        if (VXObjectBase** copy = visited->Find(bound->pObj)) {
            bound->pObj = *copy;
            DeterminePotentialRoot(method, *copy);
        }
        (void)container;
        return;
    }
    Fixup_Scriptrefs(element, depth - 1, visited, fixed);
}

void FixupObject(VXObjectBase* obj, int depth, VXObjectMap* visited, VXObjectMap* fixed) {
    if (fixed->Find(obj) != nullptr) return;
    // Entered before the walk, so a struct that contains itself is not walked again.
    fixed->Insert(obj, obj);
    if (obj->m_vxvarsMap == nullptr) return;
    for (int i = 0; i < obj->m_vxvarsMap->Capacity(); ++i) {
        const StructVarsMap::Entry& e = obj->m_vxvarsMap->Entries()[i];
        if (e.m_hash != 0) FixupElement(obj, e.m_pValue, depth, visited, fixed);
    }
}

}  // namespace

VXObjectBase* NewMethodCopy(const CScriptRef* from, RValue* out) {
    // *out holds the new method, and the returned pointer refers to that same object.
    VXSetScriptRef(out);
    auto* copy = static_cast<CScriptRef*>(out->pObj);
    copy->m_pScript = from->m_pScript;
    copy->m_pNativeFunc = from->m_pNativeFunc;
    copy->m_pCompiledFunc = from->m_pCompiledFunc;
    copy->m_hasInstance = from->m_hasInstance;
    copy->m_construct = from->m_construct;
    copy->m_pName = from->m_pName;
    copy->m_extensionIndex = from->m_extensionIndex;
    // Only the constructor flag is taken over; combining it with OR keeps the flags the new method
    // was created with.
    copy->m_flags |= from->m_flags & OBJECT_FLAG_CONSTRUCTOR;
    COPY_RValue(&copy->m_callValue, &from->m_callValue);
    // Still bound to the source's object; only the fix-up can move it, once all the copies are
    // known.
    COPY_RValue(&copy->m_boundSelf, &from->m_boundSelf);
    if (Kind(&copy->m_boundSelf) == VALUE_OBJECT) DeterminePotentialRoot(copy, copy->m_boundSelf.pObj);
    copy->m_pStatic = from->m_pStatic;
    if (copy->m_pStatic != nullptr) DeterminePotentialRoot(copy, copy->m_pStatic);
    return copy;
}

void Variable_Clone(RValue* out, VXObjectBase* self, VXObjectBase* other, const RValue* src, int depth,
                    VXObjectMap* visited) {
    if (src == nullptr) return;
    if (g_recursiveReferenceMap != nullptr) {
        // Checked before the depth, so a cell that was already cloned gives its copy even past the
        // limit.
        if (const RValue* done = g_recursiveReferenceMap->Find(src)) {
            COPY_RValue(out, done);
            return;
        }
    }
    // Past the limit the value is copied with its reference shared. For an array holding an array,
    // depth 0 clones the outer one and shares the inner one, while depth 1 clones both.
    if (depth < 0) {
        COPY_RValue(out, src);
        return;
    }
    switch (Kind(src)) {
    case VALUE_UNSET:
        VXError("variable_clone :: argument is unset");
        return;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
    case VALUE_NULL:  // kept as null: nothing to copy, nothing to lose
        COPY_RValue(out, src);
        return;
    case VALUE_ARRAY:
        CloneArray(out, self, other, src, depth, visited);
        return;
    case VALUE_OBJECT:
        CloneObject(out, self, other, src, depth, visited);
        return;
    default:
        return;  // vectors, matrices, accessors, iterators: left as they were
    }
}

void Fixup_Scriptrefs(RValue* value, int depth, VXObjectMap* visited, VXObjectMap* fixed) {
    if (depth <= 0) return;
    if (Kind(value) == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* array = value->pRefArray;
        if (array == nullptr) {
            VXError("Fixup_Scriptrefs: NULL array pointer");
            return;
        }
        // The proxy stands for the array in `fixed`, as it does in `visited`.
        VXObjectBase* proxy = ArrayProxyObject(array->m_pProxy);
        if (fixed->Find(proxy) != nullptr) return;
        fixed->Insert(proxy, proxy);
        for (int i = array->length - 1; i >= 0; --i) FixupElement(proxy, &array->m_Array[i], depth, visited, fixed);
        return;
    }
    if (Kind(value) == VALUE_OBJECT) {
        if (value->pObj == nullptr) {
            VXError("Fixup_Scriptrefs: NULL object pointer");
            return;
        }
        // A method passed in directly keeps its bound self; those held in containers are rebound
        // by FixupElement.
        if (value->pObj->m_kind == OBJECT_KIND_SCRIPTREF) return;
        FixupObject(value->pObj, depth, visited, fixed);
    }
}

void VariableCloneTop(RValue* out, VXObjectBase* self, VXObjectBase* other, const RValue* src, int depth) {
    CopySession session(depth);
    Variable_Clone(out, self, other, src, depth, &session.visited);
    // Must come after the clone, which needs the cell map, and before the fix-up, which uses only
    // the session's object maps.
    session.EndCells();
    Fixup_Scriptrefs(out, depth, &session.visited, &session.fixed);
}

void InstanceCopyAllVariables(VXObjectBase* destination, VXObjectBase* source, int depth, RValue* (*allocCell)()) {
    if (destination == nullptr || source == nullptr || source->m_vxvarsMap == nullptr) return;
    CopySession session(depth);
    // Pairs the two objects up front, as no clone of the source itself is made. Methods bound to
    // source therefore end up bound to destination.
    session.visited.Insert(source, destination);
    const bool toInstance = destination->m_kind == OBJECT_KIND_INSTANCE;
    const int startGlobal = g_ObjectModelServices.startGlobalVariables;
    for (int i = 0; i < source->m_vxvarsMap->Capacity(); ++i) {
        const StructVarsMap::Entry& e = source->m_vxvarsMap->Entries()[i];
        if (e.m_hash == 0 || Kind(e.m_pValue) == VALUE_UNSET) continue;
        const int slot = e.m_key;
        RValue* cell = allocCell();
        // Variable_Clone copies over what *out holds, so a new cell needs a valid value first.
        SetUndefined(cell);
        // Passes the full depth, not depth - 1 as CloneObject does, because the destination itself
        // does not count as a level.
        Variable_Clone(cell, nullptr, nullptr, e.m_pValue, depth, &session.visited);
        // On an instance, slots from 1 up to startGlobal go through the built-in setter and not
        // into the variable map. Slot 0 is stored like any other.
        if (toInstance && slot >= 1 && slot < startGlobal) {
            if (g_ObjectModelServices.builtinSet != nullptr)
                g_ObjectModelServices.builtinSet(destination, slot, ARRAY_INDEX_NO_INDEX, cell);
            // The cell was only a carrier for the setter's value, so first its contents and then
            // the cell itself are released.
            FREE_RValue(cell);
            FreeRValue(cell, nullptr);
            continue;
        }
        if (destination->m_vxvarsMap == nullptr) destination->InternalGetVXVar(slot);  // makes the map
        if (RValue* old = destination->m_vxvarsMap->Find(slot)) {
            // Taken out of the map before it is released, so the map never points at a freed cell.
            destination->m_vxvarsMap->DeleteCheckKey(slot);
            FREE_RValue(old);
            FreeRValue(old, nullptr);
        }
        // The map keeps the cell itself, so it is not released here.
        destination->m_vxvarsMap->Insert(slot, cell);
    }
    session.EndCells();
    RValue dest;
    // A bare reference used only to start the walk; nothing was acquired, so nothing is released
    // afterwards.
    dest.pObj = destination;
    dest.flags = 0;
    dest.kind = VALUE_OBJECT;
    Fixup_Scriptrefs(&dest, depth, &session.visited, &session.fixed);
}
