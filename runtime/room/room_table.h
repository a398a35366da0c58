#pragma once
// The room table: one template room per room index (with its name), the
// room order the game visits, rooms added at run time, and the id counters
// of instances and tiles. Main thread only.
//
//  T1. The data file loader reaches this table through its room services
//      (gamedata::g_RoomDataServices), which InstallRoomServices fills:
//      Room_Init before the chunks, the id counters and Room_LoadOrder after
//      the header, Room_Load for the ROOM chunk, Room_Free when the game
//      data is freed.
//  T2. A room that Room_Assign takes out of the table stays alive until
//      Room_Free: rooms filled from it share its record and stored records.
//  T3. Room_Next and Room_Previous of an index that is not in the order
//      return -1.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/game/game_image.h"
#include "runtime/room/room_record.h"

namespace rooms {

// Empties the table, the names and the order; resets the GUI display
// settings kept with the rooms.
void Room_Init();
bool Room_Prepare();
// Reads the ROOM chunk at `payload` (R1: throws GameDataError on a bad
// record, naming the room index).
bool Room_Load(const gamedata::ImageView& image, uint32_t payload, uint32_t length);
// The room order as the header holds it.
void Room_LoadOrder(const std::vector<int32_t>& order);
// Destroys every room: the live rooms of Run_Room_List first (the running
// one is then none), then the templates (those replaced by Room_Assign too);
// the order and the names.
void Room_Free();

int Room_Number();
int CountRooms();
bool Room_Exists(int index);
CRoom* Room_Data(int index);
// The name, or "<undefined>" when the room does not exist.
const char* Room_Name(int index);
int Room_Find(const char* name);
int Room_Find(const CRoom* room);
void Room_List(std::vector<int>& out);
// First and last entry of the order; -1 when it is empty.
int Room_First();
int Room_Last();
int Room_Previous(int index);  // T3
int Room_Next(int index);      // T3
bool isFirstRoom(const CRoom* room);

int Room_Add();
int Room_Duplicate(int index);
bool Room_Assign(int destination, int source);

int32_t Room_Get_maxid();
void Room_Set_maxid(int32_t value);
int32_t Room_Get_maxtileid();
void Room_Set_maxtileid(int32_t value);

// GUI display settings kept with the rooms (reset by Room_Init).
struct SGuiDisplay {
    float displayScaleX = 1, displayScaleY = 1;
    int32_t guiWidth = -1, guiHeight = -1;
    bool guiMaximise = false;
    float guiXOffset = 2147483648.0f, guiYOffset = 2147483648.0f;  // 2^31: unset
    float guiXScale = 1, guiYScale = 1;
    bool inGuiZone = false;
};
extern SGuiDisplay g_GuiDisplay;

// Fills gamedata::g_RoomDataServices (T1). Start-up calls it.
void InstallRoomServices();
// Fills the built-in variables' room and layer hooks (g_BuiltinOwnerHooks:
// settings, views, caption, room order, instance layers) over the running
// room. Start-up calls it.
void InstallRoomOwnerHooks();

}  // namespace rooms
