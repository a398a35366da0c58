#pragma once
// The saved game: the running game's state written into a buffer at once,
// and read back at the start of the next step (a load is only queued by its
// command). Main thread only; the frame's buffer lock covers the buffers.
//
//  S1. Layout, every value through the buffer's typed operations: s32 854;
//      the game globals (room numbers, score, lives, health, captions,
//      cursor, automatic drawing); the global variables; the cameras; s32
//      live-room count, s32 room_maxid, s32 room_maxtileid, then per entry
//      s32 present and the room record (views, layers with their background,
//      tile-map, sprite and tile elements, active then deactivated
//      instances); the virtual keys.
//  S2. A load applies the version, the game globals, the global variables
//      and the cameras as it reads them. Everything after that is read into
//      rooms of its own and checked whole (every count and size against the
//      bytes left before anything is allocated for it, the current room
//      present, the virtual-key section's tag) before the running room is
//      touched: a state that fails there changes nothing more.
//  S3. Queueing: a buffer load replaces an earlier buffer load of the step;
//      while a file load is pending every further load is ignored with a
//      warning. The buffer a file load makes is freed after the load; a
//      script's buffer stays the script's.
#include <cstdint>
#include <string>

class IBuffer;

namespace rooms {
class CRoom;
}

inline constexpr int32_t kSavedGameVersion = 854;

// The saved game the room request -300 loads (game_load sets it).
extern std::string Load_GameName;

// Writes the state at the buffer's position; false when there is no such
// buffer. A room with a physics world raises a runtime error.
bool Command_SaveGame(int buffer);
// Writes the state to a save-area file, replacing it whole (the file
// layer's temporary-and-rename write). False when nothing was written.
bool Command_SaveGame(const char* name);
// Queues a load of the buffer (S3); false when ignored or missing.
bool Command_LoadGame(int buffer);
// Reads the file (save area, else bundle) into a new buffer and queues it
// (S3); false when nothing was queued.
bool Command_LoadGame(const char* name);
// Applies the queued load, if any (first thing in every step); false when
// nothing was queued or the load failed (S2).
bool Check_LoadGameState();
// Rows of the game globals.
void GlobalState_Serialise(IBuffer* buffer);
bool GlobalState_DeSerialise(IBuffer* buffer);
// 854 until a state is read, then the version read.
int Get_SaveGameVersion();
// Forgets a queued load and frees a pending file buffer (shutdown, tests).
void SavedGame_Reset();

// One room record, for tools and tests: writing, and reading into a fresh
// room without touching the running game (no id map, no object lists, no
// run-time data). False with the reason in *why when the record is short
// or its counts do not fit.
void SavedRoom_Serialise(IBuffer* buffer, rooms::CRoom* room);
bool SavedRoom_DeSerialise(IBuffer* buffer, rooms::CRoom* room, const char** why);
