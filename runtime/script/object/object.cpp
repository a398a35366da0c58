/*
 * Creates, recycles, marks and frees script objects and manages the cells that hold their
 * variables. VXObjectBase::Alloc takes an object from the free list of its kind or from the heap,
 * and RegisterNew gives it a slot and a generation. The static Free gives the slot back, empties
 * the object through the virtual Free and puts recyclable kinds on the list again. Cells are made
 * on demand in m_vxvarsMap, and stored object references are reported to the collector. Weak
 * references must be detached by PreFree before FreeVars runs. The free lists, slot table and mark
 * counter are shared by all objects.
 */
#include "runtime/script/object/object.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/memory_manager.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_free_thread.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/deep_copy.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/object/weak_ref.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value_cells.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

VXSlot<VXObjectBase> g_slotObjects;
// One list per kind, linked through m_pNextFree and m_pPrevLink. Only kinds accepted by
// IsRecyclableKind are ever put on it.
VXObjectBase* VXObjectBase::ms_pFreeList[OBJECT_KIND_COUNT];
// Starts at 1 because a new object has m_markCounter 0; with equal values it would look already
// marked.
uint32_t VXObjectBase::ms_currentCounter = 1;

// Set by the game data loader.
int g_nInstanceVariables = 0;

namespace {

constexpr int kInitialSlots = 128;

// Also called from RegisterNew, because a static initialiser of another unit may create an object
// before g_objectUnitLifetime is constructed.
void EnsureSlotTable() {
    if (g_slotObjects.m_ppSlots == nullptr) g_slotObjects.Init(kInitialSlots);
}

// Static initialisation of the object unit: the slot table and the
// generations; at exit the table's arrays go (when no object is left in it,
// so that objects still alive stay reachable for leak reports).
struct ObjectUnitLifetime {
    ObjectUnitLifetime() { EnsureSlotTable(); }
    ~ObjectUnitLifetime() {
        if (g_slotObjects.m_ppSlots != nullptr && g_slotObjects.m_count == 0) g_slotObjects.Finalize();
    }
} g_objectUnitLifetime;

// Objects of these kinds survive Free and ThreadFree and can be used again. Other kinds delete
// themselves there, so a caller must not touch them afterwards.
bool IsRecyclableKind(int kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

// Stays active in builds where NDEBUG removes assert.
[[noreturn]] void FatalAssert(const char* text) {
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    std::abort();
}

}  // namespace

void SlotTableThreadCheck() {
    ErrorIfNotMainThread(
        "You are allocating a struct/array on a thread - this can also be caused by putting an object\\array into a "
        "data structure (i.e. a ds_map) on a thread");
}

// ---------------------------------------------------------------------------
// Construction, allocation and freeing
// ---------------------------------------------------------------------------

VXObjectBase::VXObjectBase(int numVars, int defaultKind)
    : m_vxvarsMap(nullptr),
      m_pNextFree(nullptr),
      m_pPrevLink(nullptr),
      m_pPrototype(nullptr),
      m_pClass(nullptr),
      m_getOwnProperty(nullptr),
      m_deleteProperty(nullptr),
      m_defineOwnProperty(nullptr),
      m_pWeakRefs(nullptr),
      m_numWeakRefs(0),
      m_numVars(uint32_t(numVars)),
      m_flags(OBJECT_FLAG_EXTENSIBLE),
      m_capacity(uint32_t(numVars)),
      m_copyMark(0),
      m_markCounter(0),
      m_gen(0),
      m_createCounter(ms_currentCounter),
      m_slot(-1),
      m_kind(OBJECT_KIND_STRUCT),
      m_defaultKind(uint32_t(defaultKind)),
      m_reserved(0) {}

VXObjectBase::~VXObjectBase() {
    // Deleting an object that still holds variables or a slot must not leave
    // cells or a dangling slot entry behind.
    if (m_vxvarsMap != nullptr) {
        // Detaches weak references first, or FreeVars would abort.
        PreFree();
        FreeVars(this, false, nullptr);
    }
    // An object without variables skips the branch above but may still be the target of weak
    // references.
    if (m_pWeakRefs != nullptr) PreFree();
    GCForgetObject(this);
    // The slot is given back only if the table still names this object, so a slot that has passed
    // to another object is left alone.
    if (m_slot >= 0 && g_slotObjects.Get(m_slot) == this) g_slotObjects.freeSlot(m_slot);
    m_slot = -1;
}

// Called by Alloc and by the CScriptRef constructor; until then m_slot is -1 and the collector
// cannot find the object. The slot is taken first because the generation records below are updated
// by slot number.
void VXObjectBase::RegisterNew() {
    EnsureSlotTable();
    m_slot = g_slotObjects.allocSlot(this);
    m_gen = GetNewObjGCGen();
    m_createCounter = ms_currentCounter;
    if (g_fGarbageCollection) {
        g_GCGens[m_gen].UpdateRange(m_slot);
        g_GCSlotGens.ClearAttention(m_slot);
        GCNoteNewObject(m_slot);
    }
}

VXObjectBase* VXObjectBase::Alloc(int numVars, int defaultKind, int kind, bool) {
    assert(kind >= 0 && kind < OBJECT_KIND_COUNT);
    VXObjectBase* obj = nullptr;
    // The range is tested again because assert may be compiled out and kind is used as an array
    // index.
    if (kind >= 0 && kind < OBJECT_KIND_COUNT && ms_pFreeList[kind] != nullptr) {
        obj = ms_pFreeList[kind];
        ms_pFreeList[kind] = obj->m_pNextFree;
        if (ms_pFreeList[kind] != nullptr) ms_pFreeList[kind]->m_pPrevLink = nullptr;
        // Capacity only grows: an object recycled with capacity 16 for a request of 4 keeps 16,
        // while m_numVars becomes 4.
        if (obj->m_capacity < uint32_t(numVars)) obj->m_capacity = uint32_t(numVars);
        obj->m_numVars = uint32_t(numVars);
        obj->m_defaultKind = uint32_t(defaultKind);
        obj->m_kind = kind;
        obj->m_pNextFree = nullptr;
        obj->m_pPrevLink = nullptr;
        obj->m_pPrototype = nullptr;
        // The hooks stay as they were (O3): the creator sets its own.
    } else {
        obj = new VXObjectBase(numVars, defaultKind);
        // The constructor presets OBJECT_KIND_STRUCT, so the requested kind is stored before the
        // object is registered.
        obj->m_kind = kind;
    }
    obj->RegisterNew();
    // Also drops flags that a recycled object might have gained since it was freed.
    obj->m_flags = OBJECT_FLAG_EXTENSIBLE;
    return obj;
}

void VXObjectBase::Free(VXObjectBase* obj, bool keepMap) {
    if (obj == nullptr) return;
    // Freed outside a sweep (engine code, shutdown): the collector must not
    // keep a pointer to it.
    GCForgetObject(obj);
    // Methods are not recycled. The delete runs ~CScriptRef and then the base destructor, which
    // frees the variables; with m_slot already -1 it does not free the slot a second time.
    if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        if (obj->m_slot >= 0) g_slotObjects.freeSlot(obj->m_slot);
        obj->m_slot = -1;
        obj->PreFree();
        delete obj;
        return;
    }
    if (obj->m_slot >= 0) {
        g_slotObjects.freeSlot(obj->m_slot);
        obj->m_slot = -1;
        obj->m_gen = 0;
    }
    obj->m_pPrototype = nullptr;
    obj->m_pClass = nullptr;
    obj->m_flags = OBJECT_FLAG_EXTENSIBLE;  // O5
    // Read before the virtual call, because a kind that is not recyclable has deleted itself by
    // the time it returns.
    const int kind = obj->m_kind;
    obj->Free(keepMap);  // other kinds delete themselves here
    if (!IsRecyclableKind(kind)) return;
    // Pushes at the front, so the object freed last is the first one Alloc hands out again.
    VXObjectBase*& head = ms_pFreeList[kind];
    obj->m_pNextFree = head;
    obj->m_pPrevLink = nullptr;
    if (head != nullptr) head->m_pPrevLink = obj;
    head = obj;
}

// Releases the variable cells and clears the prototype. Aborts if weak references are still
// attached. With a null batch everything is released on the spot; with a batch, cells that need
// the main thread are queued there instead.
void VXObjectBase::FreeVars(VXObjectBase* obj, bool keepMap, GCContext* batch) {
    if (obj->m_pWeakRefs != nullptr) FatalAssert("_pO->m_pWeakRefs == NULL");
    if (obj->m_numWeakRefs != 0) FatalAssert("_pO->m_numWeakRefs == 0");
    if (StructVarsMap* map = obj->m_vxvarsMap) {
        map->ForEach([batch](int, RValue* cell) {
            if (batch != nullptr && GCNeedsMainThreadRelease(cell)) {
                // String and array counts and owned pointees are the main
                // thread's: released there, then the cell comes back.
                batch->AddRValToDecRef(cell, true);
                return;
            }
            FREE_RValue(cell);
            FreeRValue(cell, batch);
        });
        // A kept map is emptied and serves the object's next use. Otherwise the pointer becomes
        // null, which makes InternalGetVXVar create a new map when needed.
        if (keepMap) {
            map->Clear();
        } else {
            delete map;
            obj->m_vxvarsMap = nullptr;
        }
    }
    obj->m_pPrototype = nullptr;
}

// Deletes only objects waiting for reuse; live objects are not on these lists. The successor is
// read before the delete, as the link lies inside the object.
void VXObjectBase::FreeAll() {
    for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        VXObjectBase* obj = ms_pFreeList[kind];
        ms_pFreeList[kind] = nullptr;
        while (obj != nullptr) {
            VXObjectBase* next = obj->m_pNextFree;
            delete obj;
            obj = next;
        }
    }
}

void VXObjectBase::Free(bool keepMap) {
    PreFree();
    FreeVars(this, keepMap, nullptr);
    // If keepMap left an empty map on a kind that is deleted here, the destructor frees it.
    if (!IsRecyclableKind(m_kind)) delete this;
}

// Does not call PreFree, so weak references must already be gone or FreeVars aborts. A recyclable
// object is left emptied and is not put on its free list here.
void VXObjectBase::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    if (!IsRecyclableKind(m_kind)) delete this;
}

// PreFree is defined with the weak references (weak_ref.cpp).

// ---------------------------------------------------------------------------
// Collector operations (the collector itself is gc.cpp)
// ---------------------------------------------------------------------------

namespace {
// Slot 70 sets bit 6 of word 2 (70 >> 5 = 2, 70 & 31 = 6). An object without a slot (-1) or with a
// slot at or past count sets nothing.
inline void SetMarkBit(uint32_t* bits, int count, int slot) {
    if (bits != nullptr && slot >= 0 && slot < count) bits[slot >> 5] |= 1u << (slot & 31);
}
}  // namespace

// Returns true only if the object was newly marked in this cycle; its references are then handed
// on through AddGCRefObj and AddGCRefRValue.
bool VXObjectBase::Mark4GC(uint32_t* bits, int count) {
    const bool ignoreGen = g_IgnoreGen;
    // The override holds for one call: it is cleared before anything else is marked, so the
    // references of this object face the generation test again.
    g_IgnoreGen = false;
    // Objects older than the collected generations are skipped: with g_MaxGen 1, an object of
    // generation 2 returns false here.
    if (m_gen > g_MaxGen && !ignoreGen) return false;
    // Already reached in this cycle; this is what ends the walk on cyclic references.
    if (m_markCounter == ms_currentCounter) return false;
    m_markCounter = ms_currentCounter;
    ++g_objectstouched;
    m_flags &= ~OBJECT_FLAG_DISPOSED;
    // These references sit in fields of CScriptRef, outside the variable map, so the ForEach below
    // would miss them.
    if (m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* method = static_cast<CScriptRef*>(this);
        AddGCRefRValue(&method->m_callValue, this);
        AddGCRefRValue(&method->m_boundSelf, this);
        AddGCRefObj(method->m_pStatic, false, this);
    }
    SetMarkBit(bits, count, m_slot);
    AddGCRefObj(m_pPrototype, false, this);
    if (m_vxvarsMap != nullptr) m_vxvarsMap->ForEach([this](int, RValue* cell) { AddGCRefRValue(cell, this); });
    // A target keeps its weak reference objects alive, not the reverse.
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) AddGCRefObj(m_pWeakRefs[i], false, this);
    return true;
}

// Marks without a generation test and without following references. It shares m_markCounter with
// Mark4GC, so after this call Mark4GC returns false for the object in the same cycle and does not
// visit its references.
void VXObjectBase::MarkThisOnly4GC(uint32_t* bits, int count) {
    if (m_markCounter == ms_currentCounter) return;
    m_markCounter = ms_currentCounter;
    SetMarkBit(bits, count, m_slot);
}

// Goes one level deep: the prototype and the objects held directly in variables are marked, but
// not what they refer to.
void VXObjectBase::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    if (m_pPrototype != nullptr) m_pPrototype->MarkThisOnly4GC(bits, count);
    if (m_vxvarsMap == nullptr) return;
    m_vxvarsMap->ForEach([bits, count](int, RValue* cell) {
        const uint32_t kind = cell->kind & KIND_MASK;
        if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && cell->pObj != nullptr)
            cell->pObj->MarkThisOnly4GC(bits, count);
    });
}

// Looks at the object's own variables only, not at prototypes. A negative slot id, a missing cell
// or a cell without an object gives null.
RValue* VXObjectBase::GetDispose() {
    if (g_disposeSlotID < 0) return nullptr;
    RValue* cell = InternalReadVXVar(g_disposeSlotID);
    if (cell == nullptr || (cell->kind & KIND_MASK) != VALUE_OBJECT || cell->pObj == nullptr) return nullptr;
    return cell;
}

// ---------------------------------------------------------------------------
// Variable cells
// ---------------------------------------------------------------------------

RValue* VXObjectBase::InternalGetVXVar(int slot) {
    if (slot < 0) return nullptr;
    if (m_vxvarsMap == nullptr) {
        m_vxvarsMap = new StructVarsMap(8);
        m_reserved = 0;
    }
    // The lambda runs only when the slot has no cell yet. The new cell takes m_defaultKind, so
    // with VALUE_UNSET it exists in the map but HasValue still reports false.
    return m_vxvarsMap->FindOrInsert(slot, [this] {
        RValue* cell = GetRValue();
        cell->v64 = 0;
        cell->flags = 0;
        cell->kind = m_defaultKind;
        return cell;
    });
}

// Never creates a cell, so reading a missing variable does not grow the object.
RValue* VXObjectBase::InternalReadVXVar(int slot) const {
    return m_vxvarsMap != nullptr ? m_vxvarsMap->Find(slot) : nullptr;
}

RValue* VXObjectBase::InternalGetVXVarRefL(int slot) { return InternalGetVXVar(slot); }

RValue* VXObjectBase::InternalGetVXVarRef(int slot) {
    RValue* cell = InternalReadVXVar(slot);
    // The nearest prototype wins. The cell returned is the prototype's own, so a write through it
    // is seen by every object sharing that prototype.
    for (VXObjectBase* proto = m_pPrototype; cell == nullptr && proto != nullptr; proto = proto->m_pPrototype)
        cell = proto->InternalReadVXVar(slot);
    // Found nowhere in the chain: the cell is created in this object, not in a prototype.
    if (cell == nullptr) cell = InternalGetVXVar(slot);
    if (cell != nullptr && cell->kind == VALUE_OBJECT && cell->pObj != nullptr &&
        cell->pObj->m_kind == OBJECT_KIND_PROPERTY) {
        // Readers see the getter's result, in a temporary valid until the
        // next frame starts.
        // Nursery blocks are byte-aligned: take 8 more bytes and align.
        auto raw = reinterpret_cast<uintptr_t>(NurseryAlloc(int(sizeof(RValue)) + 8));
        // Rounds up to a multiple of 8: 0x1003 becomes 0x1008. At most 7 bytes are skipped, which
        // the 8 extra bytes cover.
        RValue* temp = reinterpret_cast<RValue*>((raw + 7) & ~uintptr_t(7));
        SetUndefined(temp);
        // The getter runs for this object even when the property was found in a prototype. Writing
        // to the returned temporary does not reach the property.
        GET_RValue(temp, cell, this, ARRAY_INDEX_NO_INDEX);
        return temp;
    }
    return cell;
}

bool VXObjectBase::HasValue(const char* name) const {
    if (m_vxvarsMap == nullptr) return false;
    const int slot = Code_Variable_Find_Slot_From_Name(this, name);
    if (slot < 0) return false;
    const RValue* cell = m_vxvarsMap->Find(slot);
    // Only an unset cell counts as missing; one that holds undefined is still a value.
    return cell != nullptr && (cell->kind & KIND_MASK) != VALUE_UNSET;
}

// Searches this object's own variables and may return a cell that is unset, which HasValue would
// reject.
RValue* VXObjectBase::FindValue(const char* name) const {
    const int slot = Code_Variable_Find_Slot_From_Name(this, name);
    return slot < 0 ? nullptr : InternalReadVXVar(slot);
}

RValue* VXObjectBase::FindOrAllocValue(const char* name) {
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    assert(slot != -1);
    return InternalGetVXVar(slot);
}

void VXObjectBase::AssignVars(VXObjectBase* source, bool asInstance) {
    // A source without a variable map leaves this object as it was, even with asInstance.
    if (source == nullptr || source == this || source->m_vxvarsMap == nullptr) return;
    // Without asInstance the target must not have a map yet; a violation ends the program.
    if (!asInstance && m_vxvarsMap != nullptr) FatalAssert("m_vxvarsMap == NULL");
    if (m_vxvarsMap == nullptr) {
        m_vxvarsMap = new StructVarsMap(8);
        m_reserved = 0;
    }
    // One level deep, new cells from the pool; methods bound to the source
    // become bound to this object.
    InstanceCopyAllVariables(this, source, 1, GetRValue);
}

void VXObjectBase::SetProperty(const char* name, bool unbound, PropertyAccessorFunc getter, PropertyAccessorFunc setter,
                               uint32_t attrs) {
    int slot = -1;
    // A built-in variable of that name takes precedence; a name slot is looked up or allocated
    // only when there is none.
    if (g_NameServices.builtinVariableFind != nullptr) slot = g_NameServices.builtinVariableFind(name);
    if (slot < 0) slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    RValue* cell = InternalGetVXVar(slot);
    if (cell == nullptr) return;
    FREE_RValue(cell);
    // An unbound property gets null instead of this object as its owner argument.
    VXObjectBase* property = CreateProperty(unbound ? nullptr : this, getter, setter);
    if (property == nullptr) return;
    cell->pObj = property;
    cell->flags = attrs;
    cell->kind = VALUE_OBJECT;
    DeterminePotentialRoot(this, property);
}

// ---------------------------------------------------------------------------
// Typed adders
// ---------------------------------------------------------------------------

RValue* VXObjectBase::AdderCell(int slot) {
    // Refuses every add on an object that is not extensible, including one that would only
    // overwrite an existing variable.
    if (!IsExtensible()) return nullptr;
    RValue* cell = InternalGetVXVar(slot);
    // The old payload is released but the cell is not reset, so the caller must store a new
    // payload and kind straight away.
    if (cell != nullptr && KIND_IS_MANAGED_OR_PTR(cell->kind)) FREE_RValue__Pre(cell);
    return cell;
}

int VXObjectBase::AdderSlot(const char* name) {
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(this, name);
    assert(slot != -1);
    return slot;
}

namespace {
// Callers write the payload first; this completes the cell with its attributes and kind.
inline RValue* Store(RValue* cell, uint32_t kind, uint32_t attrs) {
    cell->flags = attrs;
    cell->kind = kind;
    return cell;
}
}  // namespace

RValue* VXObjectBase::Add(int slot, VXObjectBase* obj, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    cell->pObj = obj;
    Store(cell, VALUE_OBJECT, attrs);
    // Called once the cell holds the object, so the collector learns of the new reference from
    // this container.
    DeterminePotentialRoot(this, obj);
    return cell;
}

RValue* VXObjectBase::Add(int slot, bool b, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    // Booleans are kept as 1.0 or 0.0 in the real field; only the kind tells them from numbers.
    cell->val = b ? 1.0 : 0.0;
    return Store(cell, VALUE_BOOL, attrs);
}

// Integers become reals, which is exact for every 32-bit value. Use the long long form to get an
// integer cell.
RValue* VXObjectBase::Add(int slot, int v, uint32_t attrs) { return Add(slot, double(v), attrs); }

RValue* VXObjectBase::Add(int slot, double v, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    cell->val = v;
    return Store(cell, VALUE_REAL, attrs);
}

// Keeps all 64 bits: 9007199254740993 survives here, while as a double it would become
// 9007199254740992.
RValue* VXObjectBase::Add(int slot, long long v, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    cell->v64 = v;
    return Store(cell, VALUE_INT64, attrs);
}

RValue* VXObjectBase::Add(int slot, const char* text, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    VXSetString(cell, text);
    // VXSetString writes the string value and kind, so only the attributes remain to be set.
    cell->flags = attrs;
    return cell;
}

RValue* VXObjectBase::Add(int slot, void* p, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    cell->ptr = p;
    return Store(cell, VALUE_PTR, attrs);
}

RValue* VXObjectBase::Add(int slot, const RValue& value, uint32_t attrs) {
    // Does not go through AdderCell, because COPY_RValue below releases the old contents itself.
    if (!IsExtensible()) return nullptr;
    RValue* cell = InternalGetVXVar(slot);
    if (cell == nullptr) return nullptr;
    // The copy releases the old contents, takes references, reports to the
    // barrier with this object as container and hints the collector when an
    // object reference is overwritten with undefined.
    PushContextStack(this);
    COPY_RValue(cell, &value);
    PopContextStack(1);
    // Set after the copy so that the variable ends up with the requested attributes, whatever
    // flags the copy left.
    cell->flags = attrs;
    return cell;
}

RValue* VXObjectBase::AddNull(int slot, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    cell->v64 = 0;
    return Store(cell, VALUE_NULL, attrs);
}

RValue* VXObjectBase::AddRef(int slot, long long ref, uint32_t attrs) {
    RValue* cell = AdderCell(slot);
    if (cell == nullptr) return nullptr;
    cell->v64 = ref;
    return Store(cell, VALUE_REF, attrs);
}

// By-name forms: nothing (not even a new name slot) when not extensible.
#define VX_ADD_BY_NAME(CALL)             \
    if (!IsExtensible()) return nullptr; \
    return CALL;

// Each by-name form tests extensibility before AdderSlot can allocate a name, then passes on to
// the slot form for the same value type.
RValue* VXObjectBase::Add(const char* name, VXObjectBase* obj, uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), obj, attrs))} RValue* VXObjectBase::Add(const char* name, bool b,
                                                                                uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), b, attrs))} RValue* VXObjectBase::Add(const char* name, int v, uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), v, attrs))} RValue* VXObjectBase::Add(const char* name, double v,
                                                                              uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), v, attrs))} RValue* VXObjectBase::Add(const char* name, long long v,
                                                                              uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), v, attrs))} RValue* VXObjectBase::Add(const char* name, const char* text,
                                                                              uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), text, attrs))} RValue* VXObjectBase::Add(const char* name, void* p,
                                                                                 uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), p, attrs))} RValue* VXObjectBase::Add(const char* name, const RValue& value,
                                                                              uint32_t attrs){
    VX_ADD_BY_NAME(Add(AdderSlot(name), value, attrs))} RValue* VXObjectBase::AddNull(const char* name, uint32_t attrs){
    VX_ADD_BY_NAME(AddNull(AdderSlot(name), attrs))} RValue* VXObjectBase::AddRef(const char* name, long long ref,
                                                                                  uint32_t attrs) {
    VX_ADD_BY_NAME(AddRef(AdderSlot(name), ref, attrs))
}

#undef VX_ADD_BY_NAME

// ---------------------------------------------------------------------------
// Object values
// ---------------------------------------------------------------------------

void VXSetInstance(RValue* value) {
    // The previous payload of the value is not released, so it must hold nothing that needs
    // releasing.
    value->pObj = VXObjectBase::Alloc(g_nInstanceVariables, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    value->flags = 0;
    value->kind = VALUE_OBJECT;
}

VXObjectBase* VXAllocLocalStackNew(int n) {
    if (n <= 0) return nullptr;
    // No cells are made yet: n only sets m_numVars and the minimum capacity, and each local
    // appears, unset, on first access through InternalGetVXVar.
    VXObjectBase* locals = VXObjectBase::Alloc(n, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    locals->m_pClass = "Locals";
    locals->m_pPrevLink = nullptr;
    return locals;
}
