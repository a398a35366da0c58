#pragma once
// Variable and constant name tables.
//
// Built-in variables have indices below 100000 (the game layer's table).
// Every other variable name used as an instance, struct or global variable
// gets a slot of 100000 and up; the same name maps to the same slot in every
// object, and names and slots are never removed, so a slot names the same
// variable for the whole run. Main thread only.
#include <cstdint>

struct RValue;

inline constexpr int VX_FIRST_VARIABLE_SLOT = 100000;

// A growable array of pointers.
struct cARRAY_OF_POINTERS {
    int Length = 0;  // capacity
    int count = 0;
    void** pArray = nullptr;  // memory manager block

    // Appends at the count and returns the new entry's index; when full the
    // capacity becomes (capacity * 3 + 2) / 2 (8, 13, 20 ...).
    int AddPointer(void* p);
    // Sets entry i (0 <= i < Length).
    void SetPointer(int i, void* p);
    // Empties the array and gives it `capacity` entries.
    void Reset(int capacity);
    // At least `capacity` entries, the ones held kept.
    void Reserve(int capacity);
    void Free();
};

// Names of global variables in registration order (index = position), and
// names of instance variables (position p names slot 100000 + p). The texts
// are owned by the tables.
extern cARRAY_OF_POINTERS g_VarNamesGlobal;
extern cARRAY_OF_POINTERS g_VarNamesInstance;

// The instance-variable names of the compiled code's link record (position p
// names slot 100000 + p), filled by the loader; texts owned by the tables.
extern const char** VarNames;
extern int VarNumb;

// The data file's sub-function layout (format version 15 and up): when set,
// slots are named by g_VarNamesInstance and the name map, otherwise by
// VarNames. The loader sets it from the header in pass 1 and clears it when
// the game's data is freed; it also selects the layout of the variable,
// function and code chunks.
extern bool g_subFunctionsOption;

// ---- Set-up --------------------------------------------------------------

// The members that objects made before any game data hold ("toString" and
// "length" of the standard prototypes, the global object's
// "@@ObjectContainer@@") have slots of their own at the top of the slot
// range, in the name map from its start and never handed to another name:
// the data file's and the link's slots (100000 and up, by position) never
// meet them, whenever the tables are set up again.
inline constexpr int VX_TOSTRING_SLOT = 0x7FFFFFD;
inline constexpr int VX_LENGTH_SLOT = 0x7FFFFFE;
inline constexpr int VX_OBJECT_CONTAINER_SLOT = 0x7FFFFFF;
// The highest slot: a variable word's id has 27 bits. An object has no cell
// for an id above it (saved games are refused such ids).
inline constexpr int VX_LAST_VARIABLE_SLOT = 0x7FFFFFF;
// The slot of such a member's name, else -1.
int Code_Variable_ReservedSlot(const char* name);

// Empties both name arrays and sizes them (a count of 0 keeps the capacity),
// and makes the name map anew (holding only the members above). Runs while
// the game data loads; until it has run, runtime errors are shown instead of
// thrown (see error.h).
void Code_Variable_Init(int globalCount, int instanceCount, int unused);
// Whether Code_Variable_Init has run (the game data's name tables exist).
bool Code_Variable_TablesReady();
// The number of a name, registering a new one as an instance variable: its
// global index, else its slot, else its built-in index, else a new slot.
int Code_Variable_Find_Set(const char* name, int unused1, int unused2);
// Enters a copy of the name with the given slot (a member of its own slot,
// above, keeps that one).
void InsertToInstanceVarLookup(const char* name, int slot);
void FINALIZE_Code_Variable();
// Frees every table (tests and the end of the process).
void Code_Variable_Shutdown();

// ---- Lookups by name ------------------------------------------------------

// The name's slot; else its built-in index; else -1. `object` is not used.
int Code_Variable_Find_Slot_From_Name(const void* object, const char* name);
// The name's slot; else its built-in index; else a new slot. Never fails.
int Code_Variable_FindAlloc_Slot_From_Name(const void* object, const char* name);
// The name's slot, or -1 (no built-in fallback, no allocation).
int Code_Variable_Find_Slot_From_Local_Name(const char* name);
// A count that moves whenever a name gets a slot or the name map is made
// anew: a -1 from Code_Variable_Find_Slot_From_Local_Name holds while the
// count is the same.
uint64_t Code_Variable_LocalNameChanges();
// The name's index in g_VarNamesGlobal, or -1.
int Code_Variable_Find_Slot_From_Global_Name(const char* name);

// Variable kinds of the debugger's lookups.
enum EVariableType : int {
    eVT_Self = 0,
    eVT_Global = 1,
    eVT_Local = 2,
    eVT_BuiltIn = 3,
    eVT_Instance = 4,
};
// The built-in index; else for kinds 0, 1, 2 and 4 the name's slot; else -1.
int New_Code_Variable_Find(const char* name, EVariableType kind);
// The built-in index; else 100000 + the name's position in VarNames,
// appending a copy of the name when it is not there.
int Code_Variable_Find(const char* name);
// Code_Variable_Find without the built-in step.
int Variable_FindName(const char* name);
// 100000 + the name's position in VarNames, or -1.
int Variable_FindNameNoAlloc(const char* name);

// ---- Lookups by number ----------------------------------------------------

// The name of a slot (built-in names below 100000), "<unknown variable>"
// when it has none. `scope` is not used.
const char* Code_Variable_Find_Name(int scope, int slot);
// As Code_Variable_Find_Name, but slots below 100000 give "<unknown variable>".
const char* Variable_GetName_Scope(int scope, int slot);
// VarNames[slot - 100000], or "<unknown variable>".
const char* Variable_GetName(int slot);

// ---- Constants (asset names) ----------------------------------------------

// The value becomes the real -1; when the name is an asset's, a typed
// reference (tag 0x1000000 | asset type, the asset's index) and true.
bool Code_Constant_Find(const char* name, RValue* value);
// A non-empty name of letters, digits and underscores, not starting with a digit.
bool CheckConstName(const char* name);
bool Code_Constant_Prepare();
void INITIALIZE_Code_Constant();
void FINALIZE_Code_Constant();

// ---- Services of the game layer --------------------------------------------

// The game layer installs these at start-up.
// Null hooks mean "no built-in variables" / "no assets".
struct SVXNameServices {
    // Index or -1. Must match the whole name: a name that only shares a
    // built-in's hash is not that built-in.
    int (*builtinVariableFind)(const char* name) = nullptr;
    const char* (*builtinVariableName)(int index) = nullptr;             // name or null
    int (*resourceGetTypeIndex)(const char* name, int* type) = nullptr;  // index, <0 none
    void (*initFunctionConstants)() = nullptr;                           // platform constants
};
extern SVXNameServices g_NameServices;
