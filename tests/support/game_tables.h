#pragma once
// Objects and scripts added to the game layer's tables by hand, for tests
// that need them without writing a data file.
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/script/call/code.h"

namespace testtables {

// Adds object `name` with the next index under `parent` (-1 for none);
// returns its index.
inline int AddObject(const char* name, int parent)
{
    const int index = gamedata::Object_Add();
    gamedata::CObjectKV* object = gamedata::Object_Data(index);
    object->SetName(name);
    object->m_ParentIndex = parent;
    object->m_pParent = gamedata::Object_Data(parent);
    if (object->m_pParent) object->m_pParent->m_childrenMap.Insert(index, object);
    return index;
}

// Empties the object table (the objects' instances must be gone first).
inline void ClearObjects()
{
    gamedata::FINALIZE_Object_Lists();
    gamedata::FINALIZE_Object_Main();
}

// Adds a script over compiled entry `codeIndex` and a new code block of the
// code table, named as the entry; returns its slot.
inline int AddScript(int codeIndex, bool constructor)
{
    CCode* code = Code_GetEntry(Code_CreateEntry(unsigned(codeIndex), false));
    return gamedata::Script_Add(code ? code->m_pCodeName : nullptr, codeIndex, code, constructor);
}

}  // namespace testtables
