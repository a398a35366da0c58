#pragma once
// Script objects: the base of every garbage-collected object (structs,
// instances, method values, weak references, accessors and properties, the
// collector's proxies and the proxies of engine objects).
//
//  O1. An object is live while it holds a slot in g_slotObjects (m_slot >= 0).
//      The slot number is the object's bit in the collector's mark map.
//  O2. Variables live in separately pooled 16-byte cells (value_cells.h) held
//      by the variable map, keyed by variable slot number (100000 and up for
//      named variables, below 100000 for built-in variables). The map is made
//      on the first variable; a cell made by an access has the kind
//      m_defaultKind (unset for ordinary objects) and payload 0.
//  O3. Objects of the recyclable kinds (struct, accessor, property) are parked
//      on ms_pFreeList[kind] when freed and handed out again by Alloc. A
//      recycled object is a new one except that it keeps its hooks and
//      m_capacity.
//  O4. Allocation, slots, free lists and variable access belong to the main
//      thread; off it the thread-safety message is printed and debug builds
//      stop (assert).
//  O5. A freed object gets m_flags = 1: only the extensible bit survives.
#include <cstdint>

#include "runtime/script/object/object_slots.h"
#include "runtime/script/value/value.h"

class StructVarsMap;
class CWeakRef;
struct GCContext;

// Object kinds (m_kind). The free lists have OBJECT_KIND_COUNT entries.
enum : int {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_GCPROXY = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 26,
    OBJECT_KIND_AUDIO_EFFECT = 27,
    OBJECT_KIND_ZIP = 28,
    OBJECT_KIND_OBJECT = 29,
    OBJECT_KIND_COUNT = 30,
};

// m_flags bits.
enum : uint32_t {
    OBJECT_FLAG_EXTENSIBLE = 0x01,       // new variables may be added
    OBJECT_FLAG_DISPOSED = 0x02,         // dispose method called (cleared when marked)
    OBJECT_FLAG_CONSTRUCTOR = 0x04,      // method objects: the function is a constructor
    OBJECT_FLAG_CLASS_FROM_CTOR = 0x08,  // class name set by a constructor
    OBJECT_FLAG_GC_QUEUED = 0x10,        // on the collector's reference list
    OBJECT_FLAG_GC_ROOT = 0x20,          // in a generation's root set
    OBJECT_FLAG_GC_CONTAINER_ROOT = 0x40,
    OBJECT_FLAG_GC_HELD_YOUNG = 0x80,  // was put on the global container's young lists (gc_container.h K4)
};

// Default kind of cells an access creates (V2).
constexpr uint32_t OBJECT_DEFAULT_KIND_UNSET = VALUE_UNSET;

// Property hooks of the struct model; the first non-null one along the
// prototype chain is used.
using GetOwnPropertyHook = void (*)(VXObjectBase* obj, RValue* out, const char* name);
using DeletePropertyHook = void (*)(VXObjectBase* obj, RValue* out, const char* name, bool strict);
// Returns 1 defined, 0 rejected, 2 rejected with the throw flag set.
using DefineOwnPropertyHook = int (*)(VXObjectBase* obj, const char* name, RValue* descriptor, bool throwOnReject);
// Native getter / setter of a property object (the built-in function shape).
using PropertyAccessorFunc = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

class VXObjectBase {
public:
    // Sets every field to empty (no slot: derived constructors take one).
    VXObjectBase(int numVars, int defaultKind);
    virtual ~VXObjectBase();
    VXObjectBase(const VXObjectBase&) = delete;
    VXObjectBase& operator=(const VXObjectBase&) = delete;

    // Cell of a slot for reading: own map, then the prototypes' maps; made in
    // the own map when found nowhere. A cell holding a property object gives
    // a nursery temporary with the getter's result instead.
    virtual RValue* InternalGetVXVarRef(int slot);
    // Cell of a slot for writing, always in the own map (made when missing).
    virtual RValue* InternalGetVXVarRefL(int slot);
    // Collector marking (gc.h). Mark4GC marks this object (its slot's bit in
    // bits when slot < count) and queues what it holds: prototype, variables,
    // weak references pointing here, and a method's call value, bound self
    // and static struct. False when already marked in this epoch or older
    // than the generations being collected.
    virtual bool Mark4GC(uint32_t* bits, int count);
    virtual void MarkThisOnly4GC(uint32_t* bits, int count);
    virtual void MarkOnlyChildren4GC(uint32_t* bits, int count);
    // Releases what the object holds; kinds that are not recycled delete
    // themselves here. keepMap keeps an emptied map for reuse.
    virtual void Free(bool keepMap);
    virtual void ThreadFree(bool keepMap, GCContext* batch);
    // Clears the weak references that point at this object and frees their
    // list (weak_ref.h).
    virtual void PreFree();
    // The "@@Dispose@@" method cell, or null.
    virtual RValue* GetDispose();

    // Own cell of a slot, made when missing (O2).
    RValue* InternalGetVXVar(int slot);
    // Own cell of a slot, or null; never makes one.
    RValue* InternalReadVXVar(int slot) const;

    // Lists a weak reference that points here; listing one twice stops the
    // program. Recorded by the write barrier. (Defined with weak_ref.h.)
    void AddWeakReference(CWeakRef* ref);
    // Takes a weak reference off the list (the last entry moves into its
    // place); nothing when it is not listed.
    void DetachWeakReference(CWeakRef* ref);

    bool HasValue(const char* name) const;
    RValue* FindValue(const char* name) const;
    RValue* FindOrAllocValue(const char* name);
    bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // Copies the source's variables into this object (new cells). Without
    // asInstance this object must have no variables yet.
    void AssignVars(VXObjectBase* source, bool asInstance);
    // Makes the variable a property object with a native getter and setter.
    void SetProperty(const char* name, bool unbound, PropertyAccessorFunc getter, PropertyAccessorFunc setter,
                     uint32_t attrs);

    // Typed adders: write the own cell of a variable (by name: the slot is
    // allocated when new) and set its flags word to attrs. They return the
    // cell, or null (and change nothing) when the object is not extensible.
    RValue* Add(const char* name, VXObjectBase* obj, uint32_t attrs);
    RValue* Add(int slot, VXObjectBase* obj, uint32_t attrs);
    RValue* Add(const char* name, bool b, uint32_t attrs);
    RValue* Add(int slot, bool b, uint32_t attrs);
    RValue* Add(const char* name, int v, uint32_t attrs);
    RValue* Add(int slot, int v, uint32_t attrs);
    RValue* Add(const char* name, double v, uint32_t attrs);
    RValue* Add(int slot, double v, uint32_t attrs);
    RValue* Add(const char* name, long long v, uint32_t attrs);
    RValue* Add(int slot, long long v, uint32_t attrs);
    // int64_t is `long` here: same as the long long form.
    RValue* Add(const char* name, long v, uint32_t attrs) { return Add(name, (long long)v, attrs); }
    RValue* Add(int slot, long v, uint32_t attrs) { return Add(slot, (long long)v, attrs); }
    RValue* Add(const char* name, const char* text, uint32_t attrs);
    RValue* Add(int slot, const char* text, uint32_t attrs);
    RValue* Add(const char* name, void* p, uint32_t attrs);
    RValue* Add(int slot, void* p, uint32_t attrs);
    RValue* Add(const char* name, const RValue& value, uint32_t attrs);
    RValue* Add(int slot, const RValue& value, uint32_t attrs);
    RValue* AddNull(const char* name, uint32_t attrs);
    RValue* AddNull(int slot, uint32_t attrs);
    // Typed reference: low 32 bits the index, high 32 bits the type tag.
    RValue* AddRef(const char* name, long long ref, uint32_t attrs);
    RValue* AddRef(int slot, long long ref, uint32_t attrs);

    // A struct, accessor or property from its free list, else a new object of
    // the kind; takes a slot and the generation for new objects. The flag is
    // not used.
    static VXObjectBase* Alloc(int numVars, int defaultKind, int kind, bool unused = false);
    // Releases the object's slot and ends its life: recyclable kinds are
    // parked on their free list (O3), others freed through Free(bool).
    static void Free(VXObjectBase* obj, bool keepMap);
    // Free thread: frees the object's contents into the batch; structs,
    // accessors and properties then go on the free thread's per-kind lists
    // (gc_free_thread.h), other kinds are deleted.
    static void ThreadFree(VXObjectBase* obj, bool keepMap, GCContext* batch);
    // Frees every variable cell (into the batch when given). With keepMap an
    // empty map stays for reuse. Clears the prototype.
    static void FreeVars(VXObjectBase* obj, bool keepMap, GCContext* batch);
    // Deletes every parked object (shutdown).
    static void FreeAll();

    // Fields, in this order (the collector and derived classes rely on it).
    StructVarsMap* m_vxvarsMap;
    VXObjectBase* m_pNextFree;  // next parked object of the kind's free list
    VXObjectBase* m_pPrevLink;  // parked: previous on the free list; live: enclosing scope
    VXObjectBase* m_pPrototype;
    const char* m_pClass;  // class name, a constant text not owned
    GetOwnPropertyHook m_getOwnProperty;
    DeletePropertyHook m_deleteProperty;
    DefineOwnPropertyHook m_defineOwnProperty;
    CWeakRef** m_pWeakRefs;  // weak references pointing here
    uint32_t m_numWeakRefs;
    uint32_t m_numVars;   // variable-count hint given at allocation
    uint32_t m_flags;     // OBJECT_FLAG_*
    uint32_t m_capacity;  // highest m_numVars over recycled lives
    uint32_t m_copyMark;
    uint32_t m_markCounter;    // mark epoch of the last marking
    int32_t m_gen;             // generation, 0 youngest to 4 oldest
    uint32_t m_createCounter;  // mark epoch at allocation
    int32_t m_slot;            // -1: no slot
    int32_t m_kind;            // OBJECT_KIND_*
    uint32_t m_defaultKind;    // kind of cells an access creates
    uint32_t m_reserved;       // 0 when the variable map is made

    static VXObjectBase* ms_pFreeList[OBJECT_KIND_COUNT];
    static uint32_t ms_currentCounter;  // current mark epoch (1 at start)

protected:
    // Takes a slot and registers with the collector (O1); for constructors.
    void RegisterNew();

private:
    // Own cell for a typed adder, its old managed payload released; null when
    // the object is not extensible.
    RValue* AdderCell(int slot);
    int AdderSlot(const char* name);  // slot of a name, allocated when new
};

// The table of object slots.
extern VXSlot<VXObjectBase> g_slotObjects;

// Makes the value an object reference to a new plain struct (the old
// payload is not released).
void VXSetInstance(RValue* value);
// Holder of a bytecode call's locals ("Locals", no enclosing scope); null for n <= 0.
VXObjectBase* VXAllocLocalStackNew(int n);

// Variable-count hint of new structs (the larger of the game's instance and
// global variable counts once the game data is loaded).
extern int g_nInstanceVariables;
