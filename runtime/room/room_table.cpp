/*
 * Keeps the room templates in a table addressed by room index, with a parallel list of names and a
 * separate play order. InstallRoomServices hands the loader the functions that reset the table,
 * take the header's ids and order, read the room chunk and free everything. Slots may be empty, so
 * lookups go through Room_Exists; Room_Number counts slots, CountRooms only the filled ones. Rooms
 * made at run time are appended, while Room_Assign swaps a slot's room and retires the old one,
 * because other rooms may still share its record.
 */
#include "runtime/room/room_table.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/game/game_data.h"
#include "runtime/room/live_room.h"
#include "runtime/draw/camera.h"
#include "runtime/script/call/code.h"

namespace rooms {

SGuiDisplay g_GuiDisplay;

namespace {

std::vector<std::unique_ptr<CRoom>> g_Rooms;    // by room index; null: empty
std::vector<std::string> g_RoomNames;           // parallel to g_Rooms
std::vector<std::unique_ptr<CRoom>> g_Retired;  // replaced by Room_Assign (T2)
std::vector<int32_t> g_RoomOrder;
int32_t g_RoomMaxId = 0, g_RoomMaxTileId = 0;

// A new index at the end of the table, named "__newroom<index>".
int AppendRoom(std::unique_ptr<CRoom> room) {
    // Taken before the push, so it is the new slot's index: a table of 3 slots gives index 3 and
    // "__newroom3". Empty slots are not reused.
    const int index = int(g_Rooms.size());
    char name[128];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    g_RoomNames.emplace_back(name);
    g_Rooms.push_back(std::move(room));
    return index;
}

void AfterHeader(const gamedata::SGameData& g) {
    Room_Set_maxid(int32_t(g.maxInstanceId));
    Room_Set_maxtileid(int32_t(g.maxTileId));
    Room_LoadOrder(g.roomOrder);
}

// Room_Load's result can be dropped: it returns true or leaves by an exception.
void LoadChunk(const gamedata::ImageView& image, uint32_t payload, uint32_t length) {
    Room_Load(image, payload, length);
}

}  // namespace

void Room_Init() {
    g_Rooms.clear();
    g_RoomNames.clear();
    g_Retired.clear();
    g_RoomOrder.clear();
    g_CM.Clean();
    CreateDefaultCamera();
    g_GuiDisplay = SGuiDisplay{};
}

bool Room_Prepare() { return true; }

bool Room_Load(const gamedata::ImageView& im, uint32_t payload, uint32_t) {
    const uint32_t n = im.Count(payload, 4);
    g_Rooms.resize(n);
    g_RoomNames.resize(n);
    const gamedata::SGameData& g = gamedata::g_GameData;
    const bool code = g_fVXC || g_fCompiledToVM;
    for (uint32_t i = 0; i < n; ++i) {
        // The offsets follow the 4-byte count, so room 2's offset is read at payload + 12.
        const uint32_t r = im.U32(payload + 4 + 4 * i);
        g_RoomNames[i].clear();
        // An offset of 0 still takes up a slot, so the rooms after it keep their indices.
        if (r == 0) {
            g_Rooms[i].reset();
            continue;
        }
        auto room = std::make_unique<CRoom>();
        try {
            room->LoadFromChunk(im, r, g.version, code);
        } catch (const gamedata::GameDataError& e) {
            // The same fault, naming the room.
            const std::string what = e.what();
            // Drops the first message's prefix up to and including "): ", which is 3 characters
            // long; a message without it is kept whole.
            const size_t cut = what.find("): ");
            im.Fail(e.offset,
                    "room " + std::to_string(i) + ": " + (cut == std::string::npos ? what : what.substr(cut + 3)));
        }
        g_RoomNames[i] = room->m_pName;
        // Stored only after a complete read, so a record that fails never leaves a half-filled
        // room in the table.
        g_Rooms[i] = std::move(room);
    }
    // Cameras of the rooms are kept when a room ends; clones come after them.
    g_CM.SetSearchStart(g_CM.HighestSlot());
    return true;
}

void Room_LoadOrder(const std::vector<int32_t>& order) { g_RoomOrder = order; }

void Room_Free() {
    // Live rooms go first: they share the templates' records. A run that
    // was not ended (its window closed) still holds them here.
    for (CRoom*& room : Run_Room_List) {
        // Run_Room is cleared before the delete so that it never points at a freed room.
        if (room && room == static_cast<CRoom*>(Run_Room)) Run_Room = nullptr;
        delete room;
        room = nullptr;
    }
    Run_Room_List.clear();
    g_Rooms.clear();
    g_Retired.clear();
    g_RoomOrder.clear();
    g_RoomNames.clear();
    g_CM.Clean();
}

int Room_Number() { return int(g_Rooms.size()); }

int CountRooms() {
    int n = 0;
    for (const auto& r : g_Rooms) n += r != nullptr;
    return n;
}

bool Room_Exists(int index) { return index >= 0 && index < Room_Number() && g_Rooms[size_t(index)]; }

CRoom* Room_Data(int index) { return Room_Exists(index) ? g_Rooms[size_t(index)].get() : nullptr; }

const char* Room_Name(int index) { return Room_Exists(index) ? g_RoomNames[size_t(index)].c_str() : "<undefined>"; }

// The first match wins when names repeat. Empty slots are passed over, so their blank names are
// never found.
int Room_Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < Room_Number(); ++i)
        if (g_Rooms[size_t(i)] && g_RoomNames[size_t(i)] == name) return i;
    return -1;
}

int Room_Find(const CRoom* room) {
    if (!room) return -1;
    for (int i = 0; i < Room_Number(); ++i)
        if (g_Rooms[size_t(i)].get() == room) return i;
    return -1;
}

void Room_List(std::vector<int>& out) {
    for (int i = 0; i < Room_Number(); ++i)
        if (g_Rooms[size_t(i)]) out.push_back(i);
}

int Room_First() { return g_RoomOrder.empty() ? -1 : g_RoomOrder.front(); }
int Room_Last() { return g_RoomOrder.empty() ? -1 : g_RoomOrder.back(); }

int Room_Previous(int index) {
    if (g_RoomOrder.size() < 2) return -1;
    // Starts at 1 because the first entry has no predecessor. With the order 4, 7, 2, the room
    // before 7 is 4, and asking for 4 gives -1.
    for (size_t p = 1; p < g_RoomOrder.size(); ++p)
        if (g_RoomOrder[p] == index) return g_RoomOrder[p - 1];
    return -1;  // T3
}

int Room_Next(int index) {
    if (g_RoomOrder.size() < 2) return -1;
    // Runs backwards from the last entry but one, so p + 1 stays in range. With the order 4, 7, 2,
    // the room after 7 is 2, and 2 itself gives -1. For an index listed twice the later place
    // counts, whereas Room_Previous uses the earlier.
    for (size_t p = g_RoomOrder.size() - 1; p-- > 0;)
        if (g_RoomOrder[p] == index) return g_RoomOrder[p + 1];
    return -1;  // T3
}

bool isFirstRoom(const CRoom* room) {
    if (!room || g_RoomOrder.empty()) return false;
    const CRoom* first = Room_Data(g_RoomOrder.front());
    // Compares records, not room pointers: a live room is a separate object that shares its
    // template's record.
    return first && first->m_pRecord == room->m_pRecord;
}

int Room_Add() {
    auto room = std::make_unique<CRoom>();
    room->CreateWADStorage();
    return AppendRoom(std::move(room));
}

int Room_Duplicate(int index) {
    const CRoom* source = Room_Data(index);
    if (!source) return -1;
    auto room = std::make_unique<CRoom>();
    // Must be set before Assign, which copies the stored records only for a room that owns its
    // storage and shares them otherwise.
    room->m_ownsStorage = true;
    room->Assign(source, false);
    return AppendRoom(std::move(room));
}

bool Room_Assign(int destination, int source) {
    if (!Room_Exists(destination) || !Room_Exists(source)) return false;
    auto room = std::make_unique<CRoom>();
    // The source's stored instances become instances of the new room.
    room->Assign(g_Rooms[size_t(source)].get(), false, true);
    // The copy is complete before the old room is moved out, so a room can be assigned to itself.
    // The old room lives on until Room_Init or Room_Free.
    g_Retired.push_back(std::move(g_Rooms[size_t(destination)]));
    // Only the room changes; the slot keeps its entry in g_RoomNames, so Room_Name and Room_Find
    // by name still use the destination's name.
    g_Rooms[size_t(destination)] = std::move(room);
    return true;
}

int32_t Room_Get_maxid() { return g_RoomMaxId; }
void Room_Set_maxid(int32_t value) { g_RoomMaxId = value; }
int32_t Room_Get_maxtileid() { return g_RoomMaxTileId; }
void Room_Set_maxtileid(int32_t value) { g_RoomMaxTileId = value; }

void InstallRoomServices() {
    gamedata::g_RoomDataServices.init = Room_Init;
    gamedata::g_RoomDataServices.header = AfterHeader;
    gamedata::g_RoomDataServices.load = LoadChunk;
    gamedata::g_RoomDataServices.free = Room_Free;
}

}  // namespace rooms
