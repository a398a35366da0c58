// Stored values of the data structures: marked indices, cell arithmetic, the
// collector proxy and the end-of-game teardown (rules D1-D5 of ds_value.h).
#include "runtime/ds/ds_value.h"

#include <cstdio>
#include <cstring>

#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// Implements the parts the six structure kinds share: reading an index out of a marked value, grid
// cell arithmetic, the proxy that shows a structure's contents to the collector, and the final
// teardown. A structure creates its proxy through DS_EnsureProxy and drops it through
// DS_DetachProxy; in between, the proxy's marking walks the structure and reports its collectable
// values. A second route, installed as a hook, walks the handle tables directly. Marking and
// teardown hold the same mutex, because other threads can fill or destroy structures meanwhile.
int32_t g_HTTP_AsyncLoad = -1;

// ---------------------------------------------------------------------------
// Marked indices
// ---------------------------------------------------------------------------

bool DS_MarkedIndex(const RValue* v, int32_t* index) {
    // The mask hides the nesting marks, so a value with DS_MARK_MAP or DS_MARK_LIST set is still
    // sorted by its plain kind. On a false return the index is left unwritten, so callers must
    // test the result before using it.
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *index = RealToInt32(v->val);
        return true;
    case VALUE_INT32:
    // A handle carries its type tag in the high 32 bits; only the low half, the slot number, is
    // taken, and the tag is not checked here.
    case VALUE_REF:
        *index = v->v32;
        return true;
    case VALUE_INT64:
        // Without the range test a wide number would be narrowed to a wrong index: 4294967297
        // would become 1.
        if (v->v64 < INT32_MIN || v->v64 > INT32_MAX) return false;
        *index = int32_t(v->v64);
        return true;
    case VALUE_STRING: {
        int i = 0;
        if (!tryParseInt32(RValueText(v), i)) return false;
        *index = i;
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Cell arithmetic
// ---------------------------------------------------------------------------

namespace {

// Plain reals skip the conversion call; every other kind goes through REAL_RValue_Ex, which may
// raise.
inline double NumberOf(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

}  // namespace

void DoOperation(int op, RValue* target, const RValue* operand) {
    switch (op) {
    case 1:
        DS_Assign(target, operand);
        return;
    case 2: {
        const bool targetString = target->kind == VALUE_STRING;
        const bool operandString = operand->kind == VALUE_STRING;
        if (targetString && operandString) {
            char joined[1024];
            std::snprintf(joined, sizeof joined, "%s%s", RValueText(target), RValueText(operand));
            RValue fresh;
            SetUndefined(&fresh);
            VXCreateString(&fresh, joined);
            // The old string is released only after both texts are in joined, so adding a cell to
            // itself still reads intact text.
            FREE_RValue(target);
            *target = fresh;
            return;
        }
        // Mixed operands replace instead of adding: a cell holding 5 plus the string "a" becomes
        // "a", and a cell holding "a" plus 5 becomes 5.
        if (targetString || (target->kind & KIND_MASK) == VALUE_OBJECT || (operand->kind & KIND_MASK) == VALUE_OBJECT ||
            operandString) {
            DS_Assign(target, operand);
            return;
        }
        // The sum is computed before the target is written. The cell becomes a real whatever
        // numeric kind it had, so int32 2 plus int32 3 stores the real 5.
        const double sum = NumberOf(target) + NumberOf(operand);
        VXSetReal(target, sum);
        return;
    }
    case 3: {
        if (target->kind == VALUE_STRING || operand->kind == VALUE_STRING) return;
        const double product = NumberOf(target) * NumberOf(operand);
        VXSetReal(target, product);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Collector proxy
// ---------------------------------------------------------------------------

DS_GCProxy::DS_GCProxy(int type, void* structure) : VXObjectBase(0, int(VALUE_UNSET)), m_type(type), m_pDS(structure) {
    RegisterNew();
    m_kind = OBJECT_KIND_GCPROXY;
    // As a global root the proxy stays alive while attached, even when no script value refers to
    // it.
    AddGlobalObject(this);
}

void DS_GCProxy::Detach() {
    m_type = DS_TYPE_DETACHED;
    m_pDS = nullptr;
    // The collector frees it once unreachable.
    RemoveGlobalObject(this);
}

namespace {

template <class T, class F>
void VisitStructure(void* ds, F&& f) {
    // The void pointer has lost its type, so T must be the class the proxy's m_type stands for; a
    // mismatch would walk the wrong layout.
    static_cast<T*>(ds)->ForEachValue(f);
}

}  // namespace

bool DS_GCProxy::Mark4GC(uint32_t* marks, int pass) {
    // The base call returns false unless the proxy was newly marked, which keeps the structure
    // from being walked again.
    if (!VXObjectBase::Mark4GC(marks, pass)) return false;
    // Maps are filled by other threads (asynchronous events) under the lock;
    // the structure may also be destroyed meanwhile, so m_pDS is read under it.
    DS_AutoMutex lock;
    // A detached proxy has nothing to report, but it was still newly marked, hence true.
    if (m_pDS == nullptr) return true;
    auto visit = [&](RValue* v) {
        if (DS_IsCollectable(v)) AddGCRefRValue(v, this);
    };
    switch (m_type) {
    case DS_TYPE_MAP:
        VisitStructure<CDS_Map>(m_pDS, visit);
        break;
    case DS_TYPE_LIST:
        VisitStructure<CDS_List>(m_pDS, visit);
        break;
    case DS_TYPE_STACK:
        VisitStructure<CDS_Stack>(m_pDS, visit);
        break;
    case DS_TYPE_QUEUE:
        VisitStructure<CDS_Queue>(m_pDS, visit);
        break;
    case DS_TYPE_PRIORITY:
        VisitStructure<CDS_Priority>(m_pDS, visit);
        break;
    case DS_TYPE_GRID:
        VisitStructure<CDS_Grid>(m_pDS, visit);
        break;
    default:
        break;  // detached: nothing
    }
    return true;
}

void DS_GCProxy::Free(bool keepMap) {
    // Variables go first, since they belong to the object that the next line deletes; nothing may
    // touch the proxy afterwards.
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void DS_GCProxy::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

DS_GCProxy* DS_EnsureProxy(DS_GCProxy*& proxy, int type, void* structure) {
    // Type and structure matter only when a proxy is created; an existing one is returned
    // unchanged.
    if (proxy == nullptr) proxy = new DS_GCProxy(type, structure);
    return proxy;
}

void DS_DetachProxy(DS_GCProxy*& proxy) {
    if (proxy == nullptr) return;
    DS_GCProxy* p = proxy;
    // Clearing the owner's field lets the next collectable store create a fresh proxy, while the
    // old one waits for the collector.
    proxy = nullptr;
    p->Detach();
}

// ---------------------------------------------------------------------------
// Collector services
// ---------------------------------------------------------------------------

namespace {

template <class T>
void MarkTableChildren(const DsTable<T>& table, uint32_t* bits, int count) {
    // Slots below used can be empty, so each pointer is tested before it is followed.
    for (int i = 0; i < table.used; ++i)
        if (T* ds = table.entries[i]) ds->MarkOnlyChildren4GC(bits, count);
}

// The non-generational collector's pass over what every structure holds.
void MarkDataStructureChildren(uint32_t* bits, int count) {
    DS_AutoMutex lock;
    MarkTableChildren(themaps, bits, count);
    MarkTableChildren(thelists, bits, count);
    MarkTableChildren(thestacks, bits, count);
    MarkTableChildren(thequeues, bits, count);
    MarkTableChildren(theprio, bits, count);
    MarkTableChildren(thegrids, bits, count);
}

}  // namespace

void DS_InstallCollectorServices() { g_pGCMarkDataStructureChildren = MarkDataStructureChildren; }

// ---------------------------------------------------------------------------
// End of the game
// ---------------------------------------------------------------------------

void FreeAllDataStructures() {
    DS_AutoMutex lock;
    // Maps and lists through their destroy path (the cascade may empty
    // later slots, so the used count and each slot are read again).
    for (int i = 0; i < themaps.used; ++i) DS_DestroyMap(i);
    // Lists nested in maps have already gone with the cascade above; this loop handles the
    // remaining ones.
    for (int i = 0; i < thelists.used; ++i) DS_DestroyList(i);
    for (int i = 0; i < thestacks.used; ++i) delete thestacks.Take(i);
    for (int i = 0; i < thequeues.used; ++i) delete thequeues.Take(i);
    FreeAllDsGrids();
    for (int i = 0; i < theprio.used; ++i) delete theprio.Take(i);
    // The map this index named no longer exists, so it returns to the value meaning none.
    g_HTTP_AsyncLoad = -1;
}
