#pragma once
// Room changes, game start, restart and end, and the queues of instance
// changes that every step phase applies (UpdateActiveLists). Scripts only
// request a change (New_Room, kept by the game layer); the frame applies it
// after the step has been drawn. Main thread only.
//
//  C1. Leaving a room carries its persistent instances (flag 0x40) and its
//      UI-layer instances (0x2000000, also deactivated ones) into the next
//      room through the preserve list, with the name of the layer each was
//      on (none for a dynamic layer). They join the next room at the front
//      of its lists, flagged 0x100 so that its creation loop skips them.
//  C2. A persistent room stays in Run_Room_List when left, its instances
//      out of the id map, the object lists and the collision trees; entering
//      it again links them back and runs no creation event or code.
//  C3. An instance freed while queued leaves every queue
//      (RemoveFromActiveLists); one marked for removal while queued for a
//      depth change is not moved to another layer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"

class CInstance;

extern bool Run_Running;               // the run is in progress
extern bool g_GameStarted;             // the first room has started
using rooms::g_DoneFirstRoomCreation;  // cleared on restart

// The preserved instances are rooms::persinst (the room's destructor spares
// them); these are the names of their layers, one each (C1).
extern std::vector<std::optional<std::string>> persinstlayernames;

// Applies the pending room request; true when the run has ended.
bool DoAStep_CheckRoomChange();
// The rollback game's end with the game's (runtime/rollback fills it through
// InstallRollbackServices): the session goes and the rollback state starts
// afresh for the next game. Null: no rollback game can exist.
extern void (*g_pRollbackEndGame)();
void StartRoom(int roomIndex, bool gameStart);
void EndRoom(bool gameEnd);
void SwitchRoom(int roomIndex);
void StartGame(bool restart);
void Run_EndGame();
void Game_Prepare();
void LoadGame();

// The queued instance changes, applied after every phase, in this order.
void UpdateActiveLists();
void ProcessActivateDeactiveLists();
void ChangeInstanceTypes();
void ChangeInstanceDepths();
void ChangeParticleDepths();
void ProcessLayerElementDeletedList();
// A destroyed or disconnected instance leaves every queue and the running
// room's lists (C3).
void RemoveFromActiveLists(CInstance* inst);

// The preserve list (C1).
void AddInstanceToPreserveList(CInstance* inst);
void GeneratePersistentLists(bool keepPersistent);
void RestorePersistentInstances();

// Empties the object-change and depth-change queues (start-up).
void INITIALIZE_Main();
// Releases the preserved instances and their layer names (shutdown).
void FINALIZE_Run_Main();
