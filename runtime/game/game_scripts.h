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

class CInstance;
class VXRValue;

namespace gamedata {

class CScript {
public:
    virtual ~CScript();
    CCode* GetCode() const { return m_pCode; }
    // Binds the compiled entry of the code index; always true.
    bool Compile();

    const char* m_pName = nullptr;      // S2
    CCode* m_pCode = nullptr;           // bytecode block, null for compiled scripts
    SVXCodeEntry* m_pFunc = nullptr;    // compiled entry, null until Compile (or out of the table)
    int32_t m_codeIndex = -1;
};

extern int Script_Main_number;
extern std::vector<const char*> Script_Main_names;

void Script_Init();
void Script_Load(const ImageView& image, uint32_t payload, uint32_t length);
// Binds every script, then runs the GLOB code blocks with the global object
// as self and other; stops early once a script asked for the game to end.
bool Script_Prepare();
void Script_Free();

int Script_Find(const char* name);
int Script_Find_Id(const char* name);
CScript* Script_Data(int index);
int Script_Number();
bool Script_Exists(int idOrIndex);
const char* Script_Name(int index);
const char* Script_Id_Name(int idOrIndex);
void Script_List(std::vector<int>& out);
CScript* Script_FindCallVXC(PFUNC_KVL_SCRIPT fn);
CScript* Script_FindCompileIndex(int codeIndex);
// Runs a script (id >= 100000) or a built-in (0 <= id < count) with the
// arguments; false for an id naming nothing (result untouched).
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);

// The pending room once a script has ended the game (-100), else -1; the
// rooms subject owns the real value.
extern int g_PendingRoom;

}  // namespace gamedata
