// Weak references and the weak-reference lists of script objects.
#include "runtime/script/object/weak_ref.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_generations.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

[[noreturn]] void FatalAssert(const char* text) {
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    std::abort();
}

// Removes entry i of the object's list: the last entry moves into its place.
void RemoveListed(VXObjectBase* obj, uint32_t i) {
    // Order is not kept. If i is the last entry it is copied onto itself and the count drops. The
    // list must not be empty.
    obj->m_pWeakRefs[i] = obj->m_pWeakRefs[obj->m_numWeakRefs - 1];
    --obj->m_numWeakRefs;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list on the target
// ---------------------------------------------------------------------------

void VXObjectBase::AddWeakReference(CWeakRef* ref) {
    // Only the list changes here. The reference's own target must be set through SetReference,
    // because PreFree stops the program on a listed reference that points elsewhere.
    for (uint32_t i = 0; i < m_numWeakRefs; ++i)
        if (m_pWeakRefs[i] == ref) FatalAssert("false");
    m_pWeakRefs = static_cast<CWeakRef**>(KV_REALLOC(m_pWeakRefs, sizeof(CWeakRef*) * size_t(m_numWeakRefs + 1)));
    m_pWeakRefs[m_numWeakRefs++] = ref;
    g_GCSlotGens.SetAttention(m_slot);  // the sweep clears the references
    DeterminePotentialRoot(this, ref);
}

// A reference that is not listed is ignored, which matters because SetReference can set a target
// without listing it there.
void VXObjectBase::DetachWeakReference(CWeakRef* ref) {
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        if (m_pWeakRefs[i] == ref) {
            RemoveListed(this, i);
            return;
        }
    }
}

void VXObjectBase::PreFree() {
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        CWeakRef* ref = m_pWeakRefs[i];
        if (ref->m_pTarget != this) FatalAssert("_pRef == pWeakRef");
        ref->m_pTarget = nullptr;
    }
    KV_FREE(m_pWeakRefs);
    // The empty list makes a repeated call harmless and leaves nothing for a later detach to find.
    m_pWeakRefs = nullptr;
    m_numWeakRefs = 0;
}

// ---------------------------------------------------------------------------
// CWeakRef
// ---------------------------------------------------------------------------

CWeakRef::CWeakRef() : VXObjectBase(0, int(VALUE_UNSET)), m_pTarget(nullptr) {
    m_kind = OBJECT_KIND_WEAKREF;
    RegisterNew();
    g_GCSlotGens.SetAttention(m_slot);  // freeing detaches it from its target on the main thread
    // A temporary value wraps this object because the struct setup takes its object through an
    // RValue.
    RValue self;
    self.pObj = this;
    self.flags = 0;
    self.kind = VALUE_OBJECT;
    JS_WeakRefObjectConstructor(&self);
}

CWeakRef::~CWeakRef() {
    // After Free the target is already null, so this acts only when the object is destroyed
    // without a PreFree that cleared it.
    if (m_pTarget != nullptr) m_pTarget->DetachWeakReference(this);
    m_pTarget = nullptr;
}

void CWeakRef::SetReference(VXObjectBase* target) {
    // Setting the same target again keeps the existing list entry; detaching here would drop it,
    // and freeing the target would then leave a dangling pointer.
    if (m_pTarget != nullptr && m_pTarget != target) m_pTarget->DetachWeakReference(this);
    m_pTarget = target;
}

// Clears only this side and leaves the object's list alone.
void CWeakRef::DetachReference(VXObjectBase* object) {
    if (object != m_pTarget) FatalAssert("_pRef == pWeakRef");
    m_pTarget = nullptr;
}

void CWeakRef::PreFree() {
    if (m_pTarget != nullptr) {
        m_pTarget->DetachWeakReference(this);
        m_pTarget = nullptr;
    }
    // A weak reference can itself be the target of others, so the base step clears those that
    // point at this object.
    VXObjectBase::PreFree();
}

void CWeakRef::Free(bool) {
    // The links go first, then the variables, then the memory; nothing may touch the object after
    // the delete.
    PreFree();
    FreeVars(this, false, nullptr);
    delete this;
}

// PreFree is not called here, so it has to run beforehand on the main thread. With a target still
// set, the destructor would edit that target's list from this thread.
void CWeakRef::ThreadFree(bool, GCContext* batch) {
    FreeVars(this, false, batch);
    delete this;
}

// ---------------------------------------------------------------------------
// The "WeakRef" struct
// ---------------------------------------------------------------------------

void JS_WeakRefObjectConstructor(RValue* value) {
    JS_GenericObjectConstructor(*value, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = value->pObj;
    if (obj == nullptr) return;
    // Set after the generic constructor so that its setup cannot replace the name.
    obj->m_pClass = "WeakRef";
    VXObjectBase* property = CreateProperty(nullptr, WeakRef_prop_GetRef, nullptr);
    // Attributes 0 leave out all three property flags, so "ref" is not listed, changed or
    // redefined by script.
    if (obj->IsExtensible()) obj->Add("ref", property, 0);
}

void WeakRef_prop_GetRef(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Only an int64 argument counts as an index, and just its low 32 bits are compared with the
    // no-index marker. On an error the result is left as it was.
    if (argc > 0 && (args[0].kind & KIND_MASK) == VALUE_INT64 && int32_t(args[0].v64) != ARRAY_INDEX_NO_INDEX) {
        VXError("trying to index a property which is not an array");
        return;
    }
    auto* obj = AsObject(self);
    // The kind is checked before the downcast because the getter receives whatever object it is
    // called on; null or another kind of object reads as undefined.
    VXObjectBase* target =
        obj != nullptr && obj->m_kind == OBJECT_KIND_WEAKREF ? static_cast<CWeakRef*>(obj)->m_pTarget : nullptr;
    if (target == nullptr)
        VXSetUndefined(&result);
    else
        VXSetObject(&result, target);
}
