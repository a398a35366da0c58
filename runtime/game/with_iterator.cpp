// With-statement iteration and the handled-instance container.
#include "runtime/game/with_iterator.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

// Special targets of a with-statement.
enum : int {
    kSelf = -1,
    kOther = -2,
    kAll = -3,
    kNoone = -4,
    kGlobal = -5,
    kBuiltinSelf = -6,
    kLocal = -7,
    kStacktop = -8,
    kArgument = -9,
};

// Numbers from here on are instance ids, below it object indices.
constexpr int kFirstInstanceId = 100000;

// The sentinel of the container (W3).
SHandledNode s_head{&s_head, &s_head, nullptr, nullptr};

// Links the neighbours past the node, then points the node at itself and clears m_pList. The
// cleared m_pList matters most: InstanceHandled reads it to tell whether an instance is already in
// the container.
void Unlink(SHandledNode* node) {
    node->m_pPrev->m_pNext = node->m_pNext;
    node->m_pNext->m_pPrev = node->m_pPrev;
    node->m_pNext = node->m_pPrev = node;
    node->m_pList = nullptr;
}

VXObjectBase** NewList(int entries) {
    return static_cast<VXObjectBase**>(KV_ALLOC(sizeof(VXObjectBase*) * size_t(entries)));
}

// A one-target list (W2): only the null entry, so the first Next ends.
int OneTarget(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, VXObjectBase* target) {
    it->m_pBase = NewList(1);
    it->m_pCurrent = it->m_pBase + 1;
    *self = target;
    *other = it->m_pOriginalSelf;
    return 1;
}

// Makes the list of `count` targets taken from `fill` (which stores them in
// visiting order reversed: entry 1 is visited last); the last is self.
template <typename Fill>
int ListOf(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, int count, Fill fill) {
    // One entry more than there are targets, because entry 0 is reserved as the end of the list.
    // With three targets the fill writes entries 1 to 3, self starts as entry 3, and Next then
    // gives entries 2 and 1.
    it->m_pBase = NewList(count + 1);
    fill(it->m_pBase + 1);
    // The cursor stands on the last entry, not past it: that target has already been handed out as
    // self, and Next steps back before it reads.
    it->m_pCurrent = it->m_pBase + count;
    *self = it->m_pBase[count];
    *other = it->m_pOriginalSelf;
    return count;
}

}  // namespace

int VXKVL_NewWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, const VXRValue& target) {
    // Saved before any early return, so VXKVL_DeleteWithIterator puts back the right self and
    // other even when there was nothing to run. The null base tells Next and Delete that no list
    // was made.
    it->m_pOriginalSelf = *self;
    it->m_pOriginalOther = *other;
    it->m_pBase = it->m_pCurrent = nullptr;

    int n = 0;
    switch (target.Kind()) {
    case VALUE_UNDEFINED:
        return -1;
    case VALUE_OBJECT:
        // An object value that holds no object has nothing to run.
        return target.pObj ? OneTarget(it, self, other, target.pObj) : -1;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        // All number-like kinds, strings included, are reduced to one int here, and the switch
        // below sorts it into special target, object index or instance id.
        n = INT32_RValue(&target);
        break;
    default:
        // When errors are suppressed the value is never used as an object.
        VXError("invalid with reference");
        return -1;
    }

    switch (n) {
    case kSelf:
    case kBuiltinSelf:
        return OneTarget(it, self, other, *self);
    case kOther:
        // Self becomes the previous other while OneTarget makes the previous self the new other,
        // so inside the block the two are swapped.
        return OneTarget(it, self, other, it->m_pOriginalOther);
    case kAll: {
        if (!g_pRunRoom) return -1;
        int count = 0;
        // The first pass only counts, to size the list. The filling pass below must apply the same
        // test to the same chain: accepting more instances would write past the list, accepting
        // fewer would leave entries unset.
        for (CInstance* i = g_pRunRoom->m_Active.m_pFirst; i; i = i->m_pNextActive)
            if (i->TakesPartInIteration()) ++count;
        // Returns before ListOf, which takes a count of at least 1: its last entry becomes self.
        if (count == 0) return 0;
        return ListOf(it, self, other, count, [](VXObjectBase** out) {
            for (CInstance* i = g_pRunRoom->m_Active.m_pFirst; i; i = i->m_pNextActive)
                if (i->TakesPartInIteration()) *out++ = AsObject(i);
        });
    }
    case kNoone:
    case kGlobal:
    case kLocal:
    case kArgument:
        return -1;
    default:
        break;
    }
    // Negative numbers without a case of their own, such as kStacktop (-8), end here with 0. The
    // callers' test for a count above 0 treats that like the -1 above.
    if (n < 0) return 0;
    if (n < kFirstInstanceId) return VXKVL_NewWithIteratorEx(it, self, other, n);
    // Being found by id is not enough: the instance must also pass the same test as the members of
    // a list.
    CInstance* inst = CInstance::Find(n);
    if (!inst || !inst->TakesPartInIteration()) return 0;
    return OneTarget(it, self, other, AsObject(inst));
}

// Repeats the saving and resetting of its caller so that it can also start a statement by itself.
int VXKVL_NewWithIteratorEx(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, int objectIndex) {
    it->m_pOriginalSelf = *self;
    it->m_pOriginalOther = *other;
    it->m_pBase = it->m_pCurrent = nullptr;
    CObjectKV* object = gamedata::Object_Data(objectIndex);
    if (!object) return 0;

    // The container is shared by all statements, so anything left in it would be counted as a
    // target of this one.
    ClearHandledContainer();
    // The order of these three calls sets the visiting order, which runs backwards. If A, B and C
    // are active and A is also in a pending array, A moves to the end: the container holds B, C,
    // A, and the loop visits A, C, B, each once.
    AddActiveInstances(object);
    AddChangingInstances(object);
    AddDeactivatingInstances(object);
    const int count = CountInstances();
    if (count == 0) return 0;
    return ListOf(it, self, other, count, [](VXObjectBase** out) {
        // Draining from the head writes the entries in container order and leaves the container
        // empty for the next statement. Unlink is what advances the loop, since the condition
        // looks at the head again.
        while (s_head.m_pNext != &s_head) {
            SHandledNode* node = s_head.m_pNext;
            *out++ = AsObject(node->m_pOwner);
            Unlink(node);
        }
    });
}

bool VXKVL_WithIteratorNext(SWithIterator* it, VXObjectBase** self, VXObjectBase**) {
    // Covers an iterator without a list and also calls made after the end: once the cursor has
    // reached entry 0 it is not moved any further. When this returns false, self still holds the
    // last target until the iterator is deleted.
    if (!it->m_pBase || it->m_pCurrent <= it->m_pBase) return false;
    --it->m_pCurrent;
    VXObjectBase* next = *it->m_pCurrent;
    if (!next) return false;
    *self = next;
    return true;
}

void VXKVL_DeleteWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other) {
    if (it->m_pBase) KV_FREE(it->m_pBase);
    // Cleared after the free, so a second delete frees nothing and a late Next returns false.
    it->m_pBase = it->m_pCurrent = nullptr;
    *self = it->m_pOriginalSelf;
    *other = it->m_pOriginalOther;
}

// ---------------------------------------------------------------------------
// The handled-instance container
// ---------------------------------------------------------------------------

void InitialiseHandledContainer() {}

void ClearHandledContainer() {
    while (s_head.m_pNext != &s_head) Unlink(s_head.m_pNext);
}

// Membership is the node's m_pList pointing at the sentinel, so the check needs no walk. A node
// already in is taken out first, because relinking it in place would leave its old neighbours
// pointing at it.
bool InstanceHandled(CInstance* inst) {
    SHandledNode* node = &inst->m_handled;
    const bool already = node->m_pList == &s_head;
    if (already) Unlink(node);
    node->m_pNext = &s_head;
    node->m_pPrev = s_head.m_pPrev;
    // Uses the old tail, so it has to come before s_head.m_pPrev is overwritten. In an empty
    // container the old tail is the sentinel itself, and this line then sets the head as well.
    s_head.m_pPrev->m_pNext = node;
    s_head.m_pPrev = node;
    node->m_pList = &s_head;
    return already;
}

void HandleInstance(CInstance* inst) { InstanceHandled(inst); }

int CountInstances() {
    int count = 0;
    for (SHandledNode* node = s_head.m_pNext; node != &s_head; node = node->m_pNext) ++count;
    return count;
}

void CheckInstances(int expected) {
    const int count = CountInstances();
    if (count == expected) {
        dbg_csol->Output("CheckInstances %d is okay\n", count);
        return;
    }
    dbg_csol->Output("CheckInstances %d is bad!!\n", count);
    std::abort();
}

// Each step stores the instance of the step before, so the first value stored is null. With A, B,
// C in the container, out receives null, A, B, self becomes C, and the result is out + 3. An empty
// container stores nothing and leaves self alone. The caller provides one slot per instance.
VXObjectBase** IterateInstances(VXObjectBase** out, VXObjectBase** self) {
    VXObjectBase* previous = nullptr;
    while (s_head.m_pNext != &s_head) {
        SHandledNode* node = s_head.m_pNext;
        *out++ = previous;
        previous = AsObject(node->m_pOwner);
        *self = previous;
        Unlink(node);
    }
    return out;
}

namespace {

// Whether the instance's object is `object` or descends from it.
bool IsOrDescendsFrom(const CInstance* inst, const CObjectKV* object) {
    // An instance without an object matches nothing.
    return inst->m_pObject && (inst->m_pObject == object || inst->m_pObject->IsDecendentOf(object->m_ID));
}

}  // namespace

void AddActiveInstances(CObjectKV* object) {
    for (CInstance* inst : object->m_InstancesRecursive)
        if (inst->TakesPartInIteration()) HandleInstance(inst);
}

void AddChangingInstances(CObjectKV* object) {
    // This array covers the pending changes of all objects, so each instance is tested against the
    // wanted one; AddActiveInstances needs no such test, as it walks the object's own list.
    for (CInstance* inst : g_InstanceChangeArray)
        if (inst->TakesPartInIteration() && IsOrDescendsFrom(inst, object)) HandleInstance(inst);
}

void AddDeactivatingInstances(CObjectKV* object) {
    for (CInstance* inst : g_InstanceActivateDeactive)
        if (inst->TakesPartInIteration() && IsOrDescendsFrom(inst, object)) HandleInstance(inst);
}
