#pragma once
// Objects and scripts added to the game layer's tables by hand, for tests
// that need them without writing a data file.
#include <cstring>

#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/run/room_change.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "runtime/script/gc/gc_container.h"

namespace testtables {

// Adds object `name` with the next index under `parent` (-1 for none);
// returns its index.
inline int AddObject(const char* name, int parent) {
    const int index = gamedata::Object_Add();
    gamedata::CObjectKV* object = gamedata::Object_Data(index);
    object->SetName(name);
    object->m_ParentIndex = parent;
    object->m_pParent = gamedata::Object_Data(parent);
    if (object->m_pParent) object->m_pParent->AddChild(object);
    return index;
}

// Empties the object table (the objects' instances must be gone first).
inline void ClearObjects() {
    gamedata::FINALIZE_Object_Lists();
    gamedata::FINALIZE_Object_Main();
}

// Adds a script over compiled entry `codeIndex` and a new code block of the
// code table, named as the entry; returns its slot.
inline int AddScript(int codeIndex, bool constructor) {
    CCode* code = Code_GetEntry(Code_CreateEntry(unsigned(codeIndex), false));
    return gamedata::Script_Add(code ? code->m_pCodeName : nullptr, codeIndex, code, constructor);
}

// Loads compiled code without a data file, inside the load's link steps
// (EndGame_StandIn ends it): the game services, the link record with
// `init`, the global object, one code block per compiled entry and a script
// for each "kvl_Script..." / "kvl_GlobalScript..." entry (a constructor when
// its name is in the null-terminated list `constructors`), then the names.
inline SLinkReport LoadCompiledApp(TInitLLVM init, const char* const* constructors) {
    InstallGameServices();
    SLLVMVars* vars = gamedata::LoadGame_LinkBegin(init);
    for (int i = 0; i < g_nKVLFuncs; ++i) {
        const char* name = g_pKVLFuncs[i].pName;
        const bool script =
            name && (std::strncmp(name, "kvl_Script", 10) == 0 || std::strncmp(name, "kvl_GlobalScript", 16) == 0);
        if (!script) {
            Code_CreateEntry(unsigned(i), false);
            continue;
        }
        bool constructor = false;
        for (const char* const* c = constructors; c && *c; ++c)
            if (std::strcmp(*c, name) == 0) constructor = true;
        AddScript(i, constructor);
    }
    return gamedata::LoadGame_LinkEnd(vars);
}

// An instance made as the room makes one, without a layer or collision
// tree: kept alive for the collector, in the id map, at the end of the
// running room's active list (when a room runs) and taking part in
// iteration (0x4); the room's highest id rises to `id`.
inline CInstance* CreateInstance(float x, float y, int id, int objectIndex, bool addToObjectList) {
    CInstance* inst = CInstance::Alloc(x, y, id, objectIndex, addToObjectList);
    AddGlobalObject(inst);
    inst->AddToIDMap();
    if (id > rooms::Room_Get_maxid()) rooms::Room_Set_maxid(id);
    if (g_pRunRoom) g_pRunRoom->m_Active.Append(inst);
    inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
    return inst;
}

// A live room made the running room while it lives, with the frame loop's
// hook through which the room forgets freed instances. Free the instances
// (FINALIZE_Instance_Class) before it goes.
class RunningRoom {
public:
    RunningRoom() { Start(); }
    // Instances freed while the room was not running may still be linked:
    // the lists are dropped unread.
    ~RunningRoom() {
        Stop();
        room.m_Active = SInstanceList{};
        room.m_Deactive = SInstanceList{};
    }
    void Start() {
        g_RunningRoomServices.removeFromActiveLists = RemoveFromActiveLists;
        rooms::Run_Room = &room;
    }
    void Stop() { rooms::Run_Room = nullptr; }
    rooms::CRoom room;
};

}  // namespace testtables
