#pragma once
// The run's global state (with the game layer's score, lives, health and
// timer) and the commands that create, destroy and change instances and
// request room changes. Main thread only.
#include <cstdint>

namespace rooms {
class CRoom;
}

extern bool Run_Paused;  // the debugger holds the game
extern bool Run_Exit;
extern bool Draw_Automatic;  // the runtime draws the room each step
extern int Cursor_Subimage;

// Makes `room` the running room (null: none).
void Run_Room_Set(rooms::CRoom* room);

// Start-up and shutdown of the run's globals.
void INITIALIZE_Run_Global();
void FINALIZE_Run_Global();
