// Variable and constant name tables.
#include "runtime/script/call/name_tables.h"

#include "runtime/core/hash_map.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/value/value.h"

#include <cassert>
#include <cstring>
#include <vector>
#include "runtime/core/seams.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

cARRAY_OF_POINTERS g_VarNamesGlobal;
// Cell p holds the owned text for slot 100000 + p, or null when that slot has no name here.
cARRAY_OF_POINTERS g_VarNamesInstance;
// A separate table indexed by the same positions, with its own copies of the texts. VarNumb is its
// length, and cells may be null.
const char** VarNames = nullptr;
int VarNumb = 0;
// Chooses where Variable_GetName_Scope looks: VarNames when false, g_VarNamesInstance and then the
// map when true.
bool g_subFunctionsOption = false;
// Each service may be null and is tested before its call; a missing one acts as "not found" or
// does nothing.
SVXNameServices g_NameServices;
KV_SEAM(g_NameServices, builtinVariableFind, builtinVariableName, resourceGetTypeIndex, initFunctionConstants);

namespace {

// Returned by the look-ups by number instead of null, so their result can be printed directly. It
// is a constant and must not be freed.
constexpr const char* kUnknownVariable = "<unknown variable>";

char* CopyName(const char* name) {
    size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KV_ALLOC(n));
    std::memcpy(copy, name, n);
    return copy;
}

// Counts the changes of the name-to-slot map (a name mapped, the map made or
// dropped), so that a look-up that found nothing need not be repeated while
// it stays the same.
uint64_t s_localNameChanges = 0;

// Name-to-slot map: every name with a slot of 100000 and up. Keys are
// compared by text (hash and name). The key texts belong to
// g_VarNamesInstance or, for names entered by the loader, to m_ownNames.
class NameSlotMap {
public:
    // Making or dropping a map counts as a change too, because a remembered miss says nothing
    // about a different map.
    NameSlotMap() { ++s_localNameChanges; }
    ~NameSlotMap() {
        ++s_localNameChanges;
        for (char* name : m_ownNames) KV_FREE(name);
    }
    // -1 when the name has no slot.
    int Find(const char* name) const {
        int slot = -1;
        return name && m_map.Find(name, slot) ? slot : -1;
    }
    // Maps a name whose text lives as long as the tables.
    void Insert(const char* name, int slot) {
        ++s_localNameChanges;
        m_map.Insert(name, slot);
    }
    // Maps a copy of the name (an existing name keeps its text).
    void InsertCopy(const char* name, int slot) {
        ++s_localNameChanges;
        // Changing only the slot keeps the key the map already points at and avoids a second copy
        // in m_ownNames.
        if (int* existing = m_map.Find(name)) {
            *existing = slot;
            return;
        }
        char* copy = CopyName(name);
        m_ownNames.push_back(copy);
        m_map.Insert(copy, slot);
    }
    // The name of the last occupied entry, in table order, with that slot.
    const char* FindNameOfSlot(int slot) const {
        // Several names can share a slot; scanning from the end makes the entry at the highest
        // table position win. The cost grows with the map's capacity, not with its number of
        // names.
        for (int pos = m_map.GetCapacity() - 1; pos >= 0; --pos) {
            const auto& e = m_map.GetElement(pos);
            // A hash of 0 marks an empty cell, whose key and value must not be read.
            if (e.hash != 0 && e.v == slot) return e.k;
        }
        return nullptr;
    }

private:
    CHashMap<const char*, int, 3> m_map;
    std::vector<char*> m_ownNames;
};

struct SReservedName {
    const char* name;
    int slot;
};
// MakeLookup, ReservedName and Code_Variable_ReservedSlot all read this table, so a new entry
// takes effect in name and number look-ups alike.
constexpr SReservedName kReservedNames[] = {
    {"toString", VX_TOSTRING_SLOT},
    {"length", VX_LENGTH_SLOT},
    {"@@ObjectContainer@@", VX_OBJECT_CONTAINER_SLOT},
};

const char* ReservedName(int slot) {
    for (const SReservedName& r : kReservedNames)
        if (r.slot == slot) return r.name;
    return nullptr;
}

NameSlotMap* g_instanceVarLookup = nullptr;

// A new map holding the reserved names.
void MakeLookup() {
    delete g_instanceVarLookup;
    g_instanceVarLookup = new NameSlotMap;
    // Entered before anything else, so that a later search for "length" finds its reserved slot
    // instead of being given a new one.
    for (const SReservedName& r : kReservedNames) g_instanceVarLookup->Insert(r.name, r.slot);
}
// Set by Code_Variable_Init: the game data's tables exist.
bool s_tablesReady = false;

int BuiltinFind(const char* name) {
    return g_NameServices.builtinVariableFind ? g_NameServices.builtinVariableFind(name) : -1;
}

// Appends a copy of the name to g_VarNamesInstance and maps it to its new slot.
int AllocInstanceSlot(const char* name) {
    char* copy = CopyName(name);
    int slot = VX_FIRST_VARIABLE_SLOT + g_VarNamesInstance.AddPointer(copy);
    g_instanceVarLookup->Insert(copy, slot);
    return slot;
}

// Frees the texts of a name array and empties it (capacity kept).
void FreeNames(cARRAY_OF_POINTERS& names) {
    for (int i = 0; i < names.count; ++i) {
        KV_FREE(names.pArray[i]);
        names.pArray[i] = nullptr;
    }
    names.count = 0;
}

// The map, made on first use when something registers a name before the
// tables are set up.
NameSlotMap& Lookup() {
    if (!g_instanceVarLookup) MakeLookup();
    return *g_instanceVarLookup;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pointer arrays
// ---------------------------------------------------------------------------

int cARRAY_OF_POINTERS::AddPointer(void* p) {
    if (count >= Length) {
        // Grows by about half: 0 becomes 1, and 8 becomes 13.
        int capacity = (Length * 3 + 2) / 2;
        if (capacity <= count) capacity = count + 1;
        pArray = static_cast<void**>(KV_REALLOC(pArray, sizeof(void*) * static_cast<size_t>(capacity)));
        // Cells past count stay null, so a reader can tell an unused cell from a stored pointer.
        for (int i = Length; i < capacity; ++i) pArray[i] = nullptr;
        Length = capacity;
    }
    pArray[count] = p;
    return count++;
}

void cARRAY_OF_POINTERS::SetPointer(int i, void* p) {
    // The limit is the capacity, not count. Storing past count does not raise count, and the
    // pointer replaced is not freed.
    assert(i >= 0 && i < Length && "i < Length");
    pArray[i] = p;
}

// Forgets the stored pointers without freeing what they point at, so owned texts must go through
// FreeNames first. A capacity of 0 or less keeps the present array and just clears it; a smaller
// positive one shrinks it.
void cARRAY_OF_POINTERS::Reset(int capacity) {
    count = 0;
    if (capacity > 0) {
        pArray = static_cast<void**>(KV_REALLOC(pArray, sizeof(void*) * static_cast<size_t>(capacity)));
        Length = capacity;
    }
    for (int i = 0; i < Length; ++i) pArray[i] = nullptr;
}

// Grows only, keeping count and the stored pointers.
void cARRAY_OF_POINTERS::Reserve(int capacity) {
    if (capacity <= Length) return;
    pArray = static_cast<void**>(KV_REALLOC(pArray, sizeof(void*) * static_cast<size_t>(capacity)));
    for (int i = Length; i < capacity; ++i) pArray[i] = nullptr;
    Length = capacity;
}

// Releases the pointer array, not the texts in it.
void cARRAY_OF_POINTERS::Free() {
    KV_FREE(pArray);
    pArray = nullptr;
    Length = count = 0;
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

void Code_Variable_Init(int globalCount, int instanceCount, int) {
    // The texts must go before Reset clears the pointers to them. From here until MakeLookup the
    // old map may hold keys that point at freed texts, so no look-up may come in between.
    FreeNames(g_VarNamesGlobal);
    FreeNames(g_VarNamesInstance);
    // Reset(0) allocates nothing, so this gives a game without variables an array of 8 null cells.
    // With 20 globals, the Reset below then resizes it to 20.
    if (g_VarNamesGlobal.Length == 0) g_VarNamesGlobal.Reset(8);
    if (g_VarNamesInstance.Length == 0) g_VarNamesInstance.Reset(8);
    g_VarNamesGlobal.Reset(globalCount);
    g_VarNamesInstance.Reset(instanceCount);
    MakeLookup();
    s_tablesReady = true;
}

int Code_Variable_ReservedSlot(const char* name) {
    if (!name) return -1;
    for (const SReservedName& r : kReservedNames)
        if (std::strcmp(r.name, name) == 0) return r.slot;
    return -1;
}

bool Code_Variable_TablesReady() { return s_tablesReady; }

// Searches the global names, the map and the built-ins, then allocates a slot. The result is
// therefore of mixed kinds: a global name gives its list position, such as 0, not a number from
// 100000 up. The name must not be null, and the two integers are ignored.
int Code_Variable_Find_Set(const char* name, int, int) {
    int global = Code_Variable_Find_Slot_From_Global_Name(name);
    if (global >= 0) return global;
    // Calling Lookup() here also makes sure the map exists before AllocInstanceSlot needs it.
    int slot = Lookup().Find(name);
    if (slot >= 0) return slot;
    int builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    return AllocInstanceSlot(name);
}

void InsertToInstanceVarLookup(const char* name, int slot) {
    // Remapping a reserved name would send later look-ups of it to a different slot, so such calls
    // are ignored.
    if (Code_Variable_ReservedSlot(name) >= 0) return;
    Lookup().InsertCopy(name, slot);
}

void FINALIZE_Code_Variable() {}

void Code_Variable_Shutdown() {
    // The texts are freed while the arrays still point at them; Free then drops the arrays. The
    // map borrows some of these texts as keys, so it is deleted without another look-up.
    FreeNames(g_VarNamesGlobal);
    FreeNames(g_VarNamesInstance);
    g_VarNamesGlobal.Free();
    g_VarNamesInstance.Free();
    delete g_instanceVarLookup;
    g_instanceVarLookup = nullptr;
    s_tablesReady = false;
    // These texts are copies owned by VarNames alone, made with KV_ALLOC by the link or by
    // Variable_FindName; the cast just removes the const of the declaration.
    for (int i = 0; i < VarNumb; ++i) KV_FREE(const_cast<char*>(VarNames[i]));
    KV_FREE(VarNames);
    VarNames = nullptr;
    VarNumb = 0;
}

// ---------------------------------------------------------------------------
// Lookups by name
// ---------------------------------------------------------------------------

int Code_Variable_Find_Slot_From_Name(const void*, const char* name) {
    int slot = Lookup().Find(name);
    if (slot >= 0) return slot;
    return BuiltinFind(name);
}

// Unlike Code_Variable_Find_Set it skips the global names, so it does not return a list position.
int Code_Variable_FindAlloc_Slot_From_Name(const void*, const char* name) {
    int slot = Lookup().Find(name);
    if (slot >= 0) return slot;
    int builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    return AllocInstanceSlot(name);
}

int Code_Variable_Find_Slot_From_Local_Name(const char* name) { return Lookup().Find(name); }

// Callers can store this count beside a failed map look-up and skip repeating it while the count
// is equal. Changes to VarNames, the global names or the built-ins do not raise it.
uint64_t Code_Variable_LocalNameChanges() { return s_localNameChanges; }

// Returns the position in the list, not a slot. Padding cells are skipped, and the first match
// wins.
int Code_Variable_Find_Slot_From_Global_Name(const char* name) {
    for (int i = 0; i < g_VarNamesGlobal.count; ++i) {
        const char* n = static_cast<const char*>(g_VarNamesGlobal.pArray[i]);
        if (n && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

// Built-ins come first here, before the map. The four accepted kinds share the one map, so
// eVT_Global does not search g_VarNamesGlobal; other kinds find built-ins only. It never
// allocates.
int New_Code_Variable_Find(const char* name, EVariableType kind) {
    int builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    switch (kind) {
    case eVT_Self:
    case eVT_Global:
    case eVT_Local:
    case eVT_Instance:
        return Lookup().Find(name);
    default:
        return -1;
    }
}

int Variable_FindNameNoAlloc(const char* name) {
    for (int i = 0; i < VarNumb; ++i)
        if (VarNames[i] && std::strcmp(VarNames[i], name) == 0) return VX_FIRST_VARIABLE_SLOT + i;
    return -1;
}

// An unknown name is appended to VarNames: with VarNumb 5 it gets slot 100005 and VarNumb becomes
// 6. Null cells are not reused, because their positions stand for slots already counted. The map
// and g_VarNamesInstance are not changed.
int Variable_FindName(const char* name) {
    int slot = Variable_FindNameNoAlloc(name);
    if (slot >= 0) return slot;
    VarNames = static_cast<const char**>(KV_REALLOC(VarNames, sizeof(char*) * static_cast<size_t>(VarNumb + 1)));
    VarNames[VarNumb] = CopyName(name);
    return VX_FIRST_VARIABLE_SLOT + VarNumb++;
}

int Code_Variable_Find(const char* name) {
    int builtin = BuiltinFind(name);
    if (builtin >= 0) return builtin;
    return Variable_FindName(name);
}

// ---------------------------------------------------------------------------
// Lookups by number
// ---------------------------------------------------------------------------

const char* Variable_GetName_Scope(int, int slot) {
    if (slot < VX_FIRST_VARIABLE_SLOT) return kUnknownVariable;
    // Reserved slots are numbered apart from the arrays' positions, so they are answered before a
    // position is worked out.
    if (const char* reserved = ReservedName(slot)) return reserved;
    int p = slot - VX_FIRST_VARIABLE_SLOT;
    if (!g_subFunctionsOption) return p < VarNumb && VarNames[p] ? VarNames[p] : kUnknownVariable;
    if (p < g_VarNamesInstance.count && g_VarNamesInstance.pArray[p])
        return static_cast<const char*>(g_VarNamesInstance.pArray[p]);
    // The map can name slots that the array has no text for, such as those entered through
    // InsertToInstanceVarLookup. The scan is slow, so it comes last.
    const char* name = g_instanceVarLookup ? g_instanceVarLookup->FindNameOfSlot(slot) : nullptr;
    return name ? name : kUnknownVariable;
}

const char* Code_Variable_Find_Name(int scope, int slot) {
    // Numbers below 100000 are built-in indices, whose names come from the service.
    if (slot < VX_FIRST_VARIABLE_SLOT) {
        const char* name = g_NameServices.builtinVariableName ? g_NameServices.builtinVariableName(slot) : nullptr;
        return name ? name : kUnknownVariable;
    }
    return Variable_GetName_Scope(scope, slot);
}

const char* Variable_GetName(int slot) {
    int p = slot - VX_FIRST_VARIABLE_SLOT;
    // The slot test comes first so that a negative p is never used as an index. Reserved slots get
    // no special treatment here, unlike in Variable_GetName_Scope.
    if (slot < VX_FIRST_VARIABLE_SLOT || p >= VarNumb || !VarNames[p]) return kUnknownVariable;
    return VarNames[p];
}

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

bool Code_Constant_Find(const char* name, RValue* value) {
    // Written before any test, so a failed search leaves the real number -1 in value. What value
    // held before is overwritten without being released.
    value->val = -1.0;
    value->flags = 0;
    value->kind = VALUE_REAL;
    if (!name || !g_NameServices.resourceGetTypeIndex) return false;
    int type = 0;
    int index = g_NameServices.resourceGetTypeIndex(name, &type);
    if (index < 0) return false;
    // The upper half holds the type with a marker bit, the lower half the index. Type 2 and index
    // 5 give 0x0100000200000005. The casts to unsigned keep a sign from spreading into the other
    // half.
    uint64_t tag = 0x1000000u | static_cast<uint32_t>(type);
    value->v64 = static_cast<int64_t>((tag << 32) | static_cast<uint32_t>(index));
    value->kind = VALUE_REF;
    return true;
}

// Checks the spelling only, not whether the constant exists. "_a1" passes; "1a", "a-b", an empty
// text and null fail, as does any character outside ASCII.
bool CheckConstName(const char* name) {
    if (!name || !*name) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (const char* p = name + 1; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    return true;
}

bool Code_Constant_Prepare() { return true; }

void INITIALIZE_Code_Constant() {
    if (g_NameServices.initFunctionConstants) g_NameServices.initFunctionConstants();
}

void FINALIZE_Code_Constant() {}
