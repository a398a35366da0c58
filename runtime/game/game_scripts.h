#pragma once
// The script table read from SCPT: each slot names a script and the compiled
// code entry that runs it. A script's id is its index + 100000.
//
//  S1. Script_Main_names has exactly one entry per slot, "Missing Func" for an
//      empty slot; the name lookup holds non-empty slots only, a repeated name
//      mapping to its last index.
//  S2. Names point into the game data image.
#include <cstdint>
#include <vector>

#include "runtime/game/game_image.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/vxrvalue.h"

class CInstance;

namespace gamedata {

// The script the script layer sees (game_services.h), with what this layer
// adds: m_pName (S2), m_index (the slot; bit 31 from the code index marks a
// constructor), m_pCode (its code block, through which the script layer
// calls it: a script read from SCPT owns one made for its code index; one
// added by Script_Add shares the code table's; null when it has none).
class CScript : public ::CScript {
public:
    CScript() = default;
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    // Deletes its code block when it owns it.
    virtual ~CScript();
    // Binds the compiled entry of the code index; always true.
    bool Compile();

    SVXCodeEntry* m_pFunc = nullptr;  // compiled entry, null until Compile (or out of the table)
    int32_t m_codeIndex = -1;
    bool m_ownsCode = false;
};

extern int Script_Main_number;
extern std::vector<const char*> Script_Main_names;

void Script_Init();
void Script_Load(const ImageView& image, uint32_t payload, uint32_t length);
// Binds every script, then runs the GLOB code blocks with the global object
// as self and other; stops early once a script asked for the game to end.
bool Script_Prepare();
void Script_Free();
void FINALIZE_Script_Main();  // the same, at shutdown
// Appends a script named `name` (not copied) over compiled entry `codeIndex`
// and its code block `code` (the code table's, or null); returns its slot.
// For games whose scripts come from the compiled code rather than the file.
int Script_Add(const char* name, int codeIndex, CCode* code, bool constructor);

int Script_Find(const char* name);
int Script_Find_Id(const char* name);
// Script_Find, and for a compiled name ("kvl_Script_<name>",
// "kvl_GlobalScript_<name>") not in the table, the slot of <name>: how the
// link finds the data file's script of a compiled entry.
int Script_FindCodeName(const char* name);
// One entry per slot (null: empty).
extern std::vector<CScript*> g_scriptSlots;
// The bound compiled entry of each slot, beside g_scriptSlots and as long:
// g_scriptEntries[i] is g_scriptSlots[i]->m_pFunc, null for an empty slot
// or a script not bound yet (CScript::Compile keeps it). One load from a
// script's number to its entry for the calls that run scripts by number.
extern std::vector<const SVXCodeEntry*> g_scriptEntries;
inline CScript* Script_Data(int index) {
    return index >= 0 && index < Script_Main_number ? g_scriptSlots[size_t(index)] : nullptr;
}
int Script_Number();
bool Script_Exists(int idOrIndex);
const char* Script_Name(int index);
const char* Script_Id_Name(int idOrIndex);
void Script_List(std::vector<int>& out);
CScript* Script_FindCallVXC(PFUNC_KVL_SCRIPT fn);
CScript* Script_FindCompileIndex(int codeIndex);
// The script whose bytecode holds the named script's code (a function
// declared inside it: its code entry starts inside the same bytes); null for
// a script of its own bytecode, for compiled scripts and for unknown names.
CScript* Script_Find_Parent(const char* name);
// Runs a script (id >= 100000: its compiled entry, else its bytecode) or a
// built-in (0 <= id < count) with the arguments; false for an id naming
// nothing runnable (result untouched).
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
// The compiled entry that runs script id (>= 100000), bound on first use;
// null for an id naming no compiled script (a bytecode script has none:
// Script_Perform runs it).
inline PFUNC_KVL_SCRIPT Script_Entry(int id) {
    CScript* s = id >= VX_SCRIPT_INDEX_BASE ? Script_Data(id - VX_SCRIPT_INDEX_BASE) : nullptr;
    if (s && !s->m_pFunc) s->Compile();
    return s && s->m_pFunc ? s->m_pFunc->pScript : nullptr;
}

// Script_Perform's script call once the entry is known: `pointers[i]` points
// at `args[i]`; the argument block and count are the running ones for the
// call, and the caller's again however it ends.
inline void Script_Run(PFUNC_KVL_SCRIPT fn, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args,
                       VXRValue** pointers) {
    VXArgumentScope running(args, argc);
    fn(self, other, static_cast<VXRValue&>(*result), argc, pointers);
}

}  // namespace gamedata

// The pending room request: -1 none, a room index, -100 end the game, -200
// restart, -300 load a saved game, -400 stop at once. Scripts set it; the
// frame applies it after the step.
extern int New_Room;
