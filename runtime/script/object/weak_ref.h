#pragma once
// Weak references: script objects whose read-only "ref" yields their target
// while it lives, and undefined once it has been freed.
//
//  W1. A weak reference never keeps its target alive. The target lists the
//      weak references that point at it (m_pWeakRefs, no duplicates, the
//      array sized to exactly the count); freeing the target (its PreFree)
//      clears the target of each of them.
//  W2. SetReference does not list the weak reference on the new target: the
//      creator calls the target's AddWeakReference.
//  W3. A broken back link (a listed weak reference that points elsewhere), or
//      listing one twice, is a program fault: the program stops.
//  W4. Main thread only.
#include "runtime/script/object/object.h"

class CWeakRef : public VXObjectBase {
public:
    // An empty weak reference (no target) made a "WeakRef" struct with its
    // "ref" property; takes a slot and the generation for new objects.
    CWeakRef();
    // Leaves its target's list.
    ~CWeakRef() override;

    // Points at `target` (null: none). Leaves the old target's list when the
    // target changes (W2).
    void SetReference(VXObjectBase* target);
    // The target has been freed: forgets it (W3: `object` must be the target).
    void DetachReference(VXObjectBase* object);
    VXObjectBase* GetReference() const { return m_pTarget; }
    bool IsAlive() const { return m_pTarget != nullptr; }

    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    VXObjectBase* m_pTarget;  // null once freed
};

// Makes the object of `value` a "WeakRef" struct: generic object, then the
// read-only, non-enumerable property "ref" when the object is extensible.
void JS_WeakRefObjectConstructor(RValue* value);
// Getter of "ref": the target as an object value, undefined once freed; an
// array index raises "trying to index a property which is not an array".
void WeakRef_prop_GetRef(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
