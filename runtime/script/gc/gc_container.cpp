// The global object container.
#include "runtime/script/gc/gc_container.h"

#include "runtime/script/gc/gc.h"

GCObjectContainer* g_pGCObjectContainer = nullptr;
void (*g_pGCDestroyInstancePhysics)(VXObjectBase* instance) = nullptr;

namespace {
uint64_t s_lastStamp = 0;
}  // namespace

GCObjectContainer::GCObjectContainer()
    : VXObjectBase(g_nInstanceVariables, int(VALUE_UNSET)),
      m_pObjects(new CHashMap<VXObjectBase*, VXObjectBase*, 3>()),
      m_stamp(++s_lastStamp) {
    m_kind = OBJECT_KIND_GCPROXY;
    RegisterNew();
}

GCObjectContainer::~GCObjectContainer() {
    delete m_pObjects;
    m_pObjects = nullptr;
    if (g_pGCObjectContainer == this) g_pGCObjectContainer = nullptr;
}

bool GCObjectContainer::Mark4GC(uint32_t* bits, int count) {
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    for (auto& e : *m_pObjects) AddGCRefObj(e.k, false, this);
    return true;
}

void GCObjectContainer::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    for (auto& e : *m_pObjects) e.k->MarkThisOnly4GC(bits, count);
}

void GCObjectContainer::Free(bool) {
    PreFree();
    FreeVars(this, false, nullptr);
    delete this;
}

void GCObjectContainer::ThreadFree(bool, GCContext* batch) {
    FreeVars(this, false, batch);
    delete this;
}

void GCObjectContainer::AddObject(VXObjectBase* obj) {
    if (obj == nullptr) return;
    m_pObjects->Insert(obj, obj);
    DeterminePotentialRoot(this, obj);
}

void GCObjectContainer::RemoveObject(VXObjectBase* obj) {
    if (obj == nullptr || !m_pObjects->DeleteCheckKey(obj)) return;
    m_stamp = ++s_lastStamp;
    // Not at a quarter: a room's instances leave and the next room's come,
    // and the map would be rebuilt at every halving and doubling between.
    if (m_pObjects->GetCount() < m_pObjects->GetCapacity() / 16) m_pObjects->Shrink();
}

void AddGlobalObject(VXObjectBase* obj) {
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->AddObject(obj);
}

void RemoveGlobalObject(VXObjectBase* obj) {
    if (obj == nullptr) return;
    if (obj->m_kind == OBJECT_KIND_INSTANCE && g_pGCDestroyInstancePhysics != nullptr) g_pGCDestroyInstancePhysics(obj);
    if (g_pGCObjectContainer != nullptr) g_pGCObjectContainer->RemoveObject(obj);
}
