#pragma once
// The small running game the saved-state target loads into and its seeds
// are saved from: two objects, a running room (index 0) with an instance
// layer, a decorated layer (a background, two sprites, a tile map, a tile)
// and three instances (one deactivated), a second, persistent live room,
// and the virtual-key table.
#include <cstdlib>

#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/input/virtual_keys.h"

namespace kvfuzz {

inline void FreeSavedGameRooms() {
    Run_Room_Set(nullptr);
    for (rooms::CRoom*& room : rooms::Run_Room_List) {
        delete room;
        room = nullptr;
    }
    rooms::Run_Room_List.clear();
    rooms::Run_Room_List.shrink_to_fit();
}

// Frees every live room and makes the game afresh (the objects once; all of
// it freed at exit, so that the leak check sees only real leaks).
inline void ResetSavedGameWorld() {
    using namespace rooms;
    static bool made = false;
    if (!made) {
        made = true;
        gamedata::Object_Add();
        gamedata::Object_Add();
        CLayerManager::Init();
        VirtualKeys_Create();
        std::atexit([] {
            FreeSavedGameRooms();
            CLayerManager::Close();
            VirtualKeys_Free();
            gamedata::FINALIZE_Object_Main();
        });
    }
    FreeSavedGameRooms();
    Run_Room_List.assign(2, nullptr);
    auto* room = new CRoom();
    Run_Room_List[0] = room;
    Run_Room_Set(room);
    Current_Room = 0;
    CLayer* inst = CLayerManager::AddLayer(room, 10, "Inst");
    CLayer* deco = CLayerManager::AddLayer(room, 20, "Deco");
    auto* back = CLayerManager::GetNewBackgroundElement();
    back->m_pBackground = new CBackKV2();
    CLayerManager::AddNewElement(room, deco, back, true);
    for (int i = 0; i < 2; ++i) CLayerManager::AddNewElement(room, deco, CLayerManager::GetNewSpriteElement(), true);
    auto* map = CLayerManager::GetNewTilemapElement();
    map->m_mapWidth = 2;
    map->m_mapHeight = 2;
    map->m_pTiles = static_cast<uint32_t*>(KV_ALLOC(16));
    CLayerManager::AddNewElement(room, deco, map, true);
    CLayerManager::AddNewElement(room, deco, CLayerManager::GetNewTileElement(), true);
    for (int i = 0; i < 3; ++i) {
        CInstance* a = room->AddInstance(float(10 * i), 5, inst, i % 2);
        a->SetID(100001 + i, true);
    }
    room->m_Active.m_pLast->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    room->UpdateActive();
    auto* kept = new CRoom();
    kept->m_persistent = true;
    CLayerManager::AddLayer(kept, 5, "Away");
    Run_Room_List[1] = kept;
    DeleteAllVirtualKeys();
}

}  // namespace kvfuzz
