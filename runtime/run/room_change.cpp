// STAND-IN until the room-change work lands: the names exist, nothing runs.
#include "runtime/run/room_change.h"

bool Run_Running = false;
bool g_GameStarted = false;
bool g_DoneFirstRoomCreation = false;

bool DoAStep_CheckRoomChange() { return !Run_Running; }
void StartRoom(int, bool) {}
void EndRoom(bool) {}
void SwitchRoom(int) {}
void StartGame(bool) {}
void Run_EndGame() {}
void Game_Prepare() {}
void LoadGame() {}
void UpdateActiveLists() {}
void INITIALIZE_Main() {}
void FINALIZE_Run_Main() {}
