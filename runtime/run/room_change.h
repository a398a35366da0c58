#pragma once
// Room changes, game start, restart and end, and the queues of instance
// changes that every step phase applies (UpdateActiveLists). Scripts only
// request a change (New_Room, kept by the game layer); the frame applies it
// after the step has been drawn. Main thread only.
#include <cstdint>

#include "runtime/room/room_standins.h"

class CInstance;

extern bool Run_Running;               // the run is in progress
extern bool g_GameStarted;             // the first room has started
using rooms::g_DoneFirstRoomCreation;  // cleared on restart

// Applies the pending room request; true when the run has ended.
bool DoAStep_CheckRoomChange();
void StartRoom(int roomIndex, bool gameStart);
void EndRoom(bool gameEnd);
void SwitchRoom(int roomIndex);
void StartGame(bool restart);
void Run_EndGame();
void Game_Prepare();
void LoadGame();

// The queued instance changes, applied after every phase.
void UpdateActiveLists();
// A destroyed or disconnected instance leaves every queue and the running
// room's lists.
void RemoveFromActiveLists(CInstance* inst);

// Empties the object-change and depth-change queues (start-up).
void INITIALIZE_Main();
// Releases the preserved instances and their layer names (shutdown).
void FINALIZE_Run_Main();
