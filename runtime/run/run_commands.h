#pragma once
// The run's global state (with the game layer's score, lives, health and
// timer, builtin_game_state.h) and the commands that create, destroy and
// change instances, switch sprites, request room changes, end or restart
// the game and save a screenshot. Main thread only.
//
//  C1. Creation runs the new instance's pre-create and create events before
//      the command returns; the instance is already in the running room's
//      lists, on its layer and in its collision tree by then.
//  C2. Destruction is two-phase: the destroy and clean-up events run at once
//      (once per instance, flag 0x80), the instance is marked for removal
//      and the room frees it after the step.
//  C3. Room requests only set New_Room (game_scripts.h); the last request of
//      a step wins, except that once the game is ending (-100) or quitting
//      (-400) no room request replaces it. A request for a room that does
//      not exist raises a runtime error and, when execution goes on, quits.
//  C4. Runtime errors stop the command before it changes anything, except
//      where a command says otherwise.
#include <cstdint>

class CInstance;
class VXObjectBase;

namespace rooms {
class CRoom;
}

// ---- The run's globals ---------------------------------------------------------

extern bool Run_Paused;  // the debugger holds the game
extern bool Run_Exit;
extern bool Draw_Automatic;  // the runtime draws the room each step
extern int Cursor_Subimage;
extern bool Secure_Mode;
extern int Game_Id;
extern int g_ApplicationSurface;  // 0xFEEEDEAD until there is one
extern int g_ApplicationWidth, g_ApplicationHeight;
extern bool g_Application_Surface_Autodraw;
extern int g_NewApplicationWidth, g_NewApplicationHeight;
extern bool g_NewApplicationSize;
extern int g_MouseTimer;
extern bool g_InEndGame;               // the game-end scripts are running
extern bool g_DebuggerRestartingGame;  // the debugger restarts the game (defined by the interpreter)
extern int g_DebugBuild;
extern uint8_t Game_GUID[16];

// Makes `room` the running room (null: none).
void Run_Room_Set(rooms::CRoom* room);

// Start-up and shutdown of the run's globals.
void INITIALIZE_Run_Global();
// Frees the captions and the working directory, resets the game id and the
// application-surface globals, forgets the global object and frees every
// remaining script object.
void FINALIZE_Run_Global();
// Frees every live and template room with the room order (rooms::Room_Free)
// and puts the cursor's frame back to 0; the game data's room service, so it
// runs when the game's data is freed at shutdown.
void FINALIZE_Room_Main();

// ---- Instances -------------------------------------------------------------------

// A new instance of `object` at (x, y) in the running room (C1); null when
// there is no running room or the object does not exist (runtime error).
CInstance* Command_Create(int object, float x, float y);
// The same on the layer for `depth`. With `owner` (a sequence instance) the
// instance is owned by it; `initial` (a struct, may be null) is copied into
// the instance between its pre-create and create events.
CInstance* Command_Create_Depth(int object, float x, float y, float depth, VXObjectBase* owner = nullptr,
                                VXObjectBase* initial = nullptr);
// The same on an existing layer of the running room, by id or by name
// (without regard to case); a missing layer is a runtime error. While a room
// change holds the events back, the instance is made but its pre-create
// event does not run, `initial` is not copied and it is not marked created.
CInstance* Command_Create_Layer(int object, float x, float y, int layerId, VXObjectBase* owner = nullptr,
                                VXObjectBase* initial = nullptr);
CInstance* Command_Create_Layer(int object, float x, float y, const char* layerName, VXObjectBase* owner = nullptr,
                                VXObjectBase* initial = nullptr);
// Sets each variable of `source` (in its table's order) on the instance, as
// a script assignment would; a method the struct owns becomes a copy the
// instance owns (and the struct's own method is handed to the instance).
void ShallowCopyVars(CInstance* inst, VXObjectBase* source);

void Command_Destroy(CInstance* inst);  // C2
// Destroys every active instance whose precise mask covers the point; a
// non-instance found there is reported and passed over.
void Command_DestroyAt(float x, float y);
// Gives the instance another object; with `events` the old object's destroy
// and clean-up (unless its destruction started) and the new object's
// pre-create and create events run around the change.
void Command_Change(CInstance* inst, int object, bool events);
void Command_ChangeAt(float x, float y, int object, bool events);
void Command_SetSprite(CInstance* inst, int sprite);

// ---- Rooms and the game (C3) -------------------------------------------------------

void Command_GotoRoom(int room);
void Command_PreviousRoom();
void Command_NextRoom();
void Command_CurrentRoom();
// Runs the game-end scripts (once per run) and requests the end of the game.
void Command_EndGame();
void Command_RestartGame();

// Saves the window's contents as a PNG file of the save area. Names that
// resolve outside the save area are refused. True when a file was written.
bool Command_ScreenShot(const char* name);
// Where Command_ScreenShot writes `name`; false (dest empty) when refused.
bool ScreenShot_Path(const char* name, char* dest, int size);

// The joystick phase of the step: joystick events are not raised here.
void HandleJoystick();

// Fills the hooks through which lower layers reach these commands (the
// room variable's goto, the room layer's destroy).
void InstallRunCommandServices();
