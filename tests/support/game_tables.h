#pragma once
// Objects added to the game layer's object table by hand, for tests that
// need objects without writing a data file.
#include "runtime/game/game_objects.h"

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

}  // namespace testtables
