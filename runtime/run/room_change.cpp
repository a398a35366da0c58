// STAND-IN until the room-change work lands: the names exist, nothing runs.
#include "runtime/run/room_change.h"

#include <algorithm>
#include <vector>

#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/room/live_room.h"
#include "runtime/run/run_commands.h"

bool Run_Running = false;
bool g_GameStarted = false;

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

namespace {

void Erase(std::vector<CInstance*>& queue, CInstance* inst) {
    queue.erase(std::remove(queue.begin(), queue.end(), inst), queue.end());
}

}  // namespace

void RemoveFromActiveLists(CInstance* inst) {
    if (!g_InstanceActivateDeactive.empty()) Erase(g_InstanceActivateDeactive, inst);
    // The room forgets it whenever it may still hold it, not only while
    // activations wait: a freed instance must not stay linked.
    rooms::CRoom* room = rooms::Run_Room;
    if (room && (room->m_Active.MayContain(inst) || room->m_Deactive.MayContain(inst))) room->RemoveDeadInstance(inst);
    if (!g_InstanceChangeDepth.empty()) Erase(g_InstanceChangeDepth, inst);
    if (!g_InstanceChangeArray.empty()) Erase(g_InstanceChangeArray, inst);
}

void Run_Room_Set(rooms::CRoom* room) { rooms::Run_Room = room; }
