/*
 * Hands an object's children to the collector, releases script variables before deletion and
 * answers change queries. Marking sees just what the subclass's ForEachChild visits, so a held
 * object left out there is not marked through its holder. Change queries likewise depend on the
 * subclass's UpdateDirtiness.
 */
#include "runtime/sequence/sequence_base.h"

#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"

namespace sequences {

int32_t g_CurrSeqObjChangeIndex = 1;

CSequenceBaseClass::CSequenceBaseClass() : VXObjectBase(0, int(VALUE_UNSET)) {
    RegisterNew();
    m_kind = OBJECT_KIND_STRUCT;
    m_changeIndex = m_lastCheckIndex = GetNextSeqObjChangeIndex();
}

bool CSequenceBaseClass::Mark4GC(uint32_t* bits, int count) {
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    ForEachChild([](VXObjectBase* child, void* self) { AddGCRefObj(child, false, static_cast<VXObjectBase*>(self)); },
                 this);
    return true;
}

void CSequenceBaseClass::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    struct Ctx {
        uint32_t* bits;
        int count;
    } ctx{bits, count};
    ForEachChild(
        [](VXObjectBase* child, void* c) {
            auto* x = static_cast<Ctx*>(c);
            child->MarkThisOnly4GC(x->bits, x->count);
        },
        &ctx);
}

void CSequenceBaseClass::Free(bool keepMap) {
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

bool CSequenceBaseClass::IsDirty(int32_t since) {
    // An object built when the counter is 5 keeps check index 5 while the counter moves to 6, so
    // its first query pulls in its parts and stores 6. Later queries just compare, until a
    // construction or SignalChange advances the counter.
    if (m_lastCheckIndex < g_CurrSeqObjChangeIndex) {
        UpdateDirtiness();
        m_lastCheckIndex = g_CurrSeqObjChangeIndex;
    }
    return m_changeIndex > since;
}

void SeqStore(VXObjectBase* holder, VXObjectBase* stored) {
    if (holder != nullptr && stored != nullptr) DeterminePotentialRoot(holder, stored);
}

}  // namespace sequences
