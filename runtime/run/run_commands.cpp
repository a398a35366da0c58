/*
 * Carries out what scripts ask of the running game: creating, destroying and changing instances,
 * going to another room, ending or restarting the game, and saving a screenshot. Room and game
 * commands only store a request in New_Room, which DoAStep_CheckRoomChange applies later. Instance
 * commands work at once on the running room and raise the events that belong to the change, but
 * destroying only marks an instance, which is removed afterwards. The run-wide state is also kept
 * here, set by INITIALIZE_Run_Global and released by FINALIZE_Run_Global.
 */
#include "runtime/run/run_commands.h"

#include <cstring>
#include <utility>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/io/file_layer.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/run/room_change.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/deep_copy.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/debug_output_functions.h"

// ---- The run's globals ---------------------------------------------------------

bool Run_Paused = false;
bool Run_Exit = false;
bool Draw_Automatic = true;
int Cursor_Subimage = 0;
bool Secure_Mode = false;
int Game_Id = 0;
uint8_t Game_GUID[16] = {};
int g_ApplicationSurface = int(0xFEEEDEAD);
int g_ApplicationWidth = -1, g_ApplicationHeight = -1;
bool g_Application_Surface_Autodraw = true;
int g_NewApplicationWidth = -1, g_NewApplicationHeight = -1;
bool g_NewApplicationSize = false;
int g_MouseTimer = -1;
// True only while Command_EndGame runs the game-end scripts.
bool g_InEndGame = false;
int g_DebugBuild = 0;

namespace {

// Event types passed to the dispatcher by Raise. CreateInstances in room_change.cpp uses 14 and 0
// as literals for the same two events, so the values must stay in step.
enum : int {
    EV_CREATE = 0,
    EV_DESTROY = 1,
    EV_CLEANUP = 12,
    EV_PRE_CREATE = 14,
};
constexpr uint32_t kSequenceOwned =
    INSTANCE_FLAG_SEQUENCE_CREATED | INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_DRIVEN;
// Requests stored in New_Room. They are negative so that they cannot be mistaken for a room index,
// and must match the cases in DoAStep_CheckRoomChange.
constexpr int kRoomEndGame = -100, kRoomRestart = -200, kRoomQuit = -400;

RValue Undefined() {
    RValue v;
    SetUndefined(&v);
    return v;
}

// Shared by start-up and shutdown, so that a following game starts with no size or pending resize
// left from the one before.
void ResetApplicationSurface() {
    g_ApplicationSurface = int(0xFEEEDEAD);
    g_ApplicationWidth = g_ApplicationHeight = -1;
    g_Application_Surface_Autodraw = true;
    g_NewApplicationWidth = g_NewApplicationHeight = -1;
    g_NewApplicationSize = false;
    g_CurrViewSurfaceTexture = nullptr;
}

void SetCaption(RValue& caption, const char* text) {
    // The old value is released before the new string is made, so a caption can be set repeatedly
    // without leaking. A null text just releases it.
    FREE_RValue(&caption);
    if (text) VXCreateString(&caption, text);
}

// The kind is checked because any script object can be passed as a self through a CInstance
// pointer; a struct fails here, and so does null.
bool IsInstance(const CInstance* inst) { return inst && inst->m_kind == OBJECT_KIND_INSTANCE; }

// The event of the instance's own object; false when the dispatcher held it
// back (a room change is pending).
bool Raise(CInstance* inst, int type) {
    // The object index is read at the time of the call. After ChangeObjectIndex the same call
    // therefore reaches the events of the new object, which Command_Change relies on.
    return gamedata::Perform_Event_Object(inst, inst, inst->i_objectindex, type, 0, false);
}

bool CheckObject(int object) {
    if (gamedata::Object_Exists(object)) return true;
    VXError("Creating instance for non-existing object: %d", object);
    // Reached when execution goes on past the error; the caller then gives up and returns null.
    return false;
}

// Runs before the creation events, so these can already see the owner and the sequence flags. A
// null owner leaves the instance untouched.
void TakeOwner(CInstance* inst, VXObjectBase* owner) {
    if (!owner) return;
    inst->m_Instflags |= kSequenceOwned;
    inst->m_pSequenceOwner = owner;
    DeterminePotentialRoot(inst, owner);
}

// Pre-create, the initial struct, created, create (C1).
void RunCreation(CInstance* inst, VXObjectBase* initial) {
    Raise(inst, EV_PRE_CREATE);
    // Copied between the two events: values from the struct replace what pre-create set, and the
    // create event already sees them.
    ShallowCopyVars(inst, initial);
    inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
    Raise(inst, EV_CREATE);
}

// Destroy and clean-up events, then the mark (C2); destroy already started.
void DestroyMarked(CInstance* inst) {
    // Set before the events, so that an instance destroying itself in its own destroy event is
    // ignored by Command_Destroy instead of starting the events again.
    inst->m_Instflags |= INSTANCE_FLAG_DESTROY_RUN;
    Raise(inst, EV_DESTROY);
    Raise(inst, EV_CLEANUP);
    // The mark comes after both events and frees nothing; the instance stays linked until the room
    // removes its marked instances. The dirty flag set below is that of the list holding it.
    inst->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
    if (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED)
        g_DeactiveListDirty = true;
    else
        g_ActiveListDirty = true;
}

// Each instance of the running room's active list whose precise mask covers
// the point, tested when reached; the next one is read before it is handled.
template <class Handle>
void ForEachInstanceAt(float x, float y, Handle&& handle) {
    if (!rooms::Run_Room) return;
    for (CInstance* inst = rooms::Run_Room->m_Active.m_pFirst; inst;) {
        // Read first because the handler runs events, which may change the links of the current
        // instance.
        CInstance* next = inst->m_pNextActive;
        if (inst->Collision_Point(x, y, true)) handle(inst);
        inst = next;
    }
}

}  // namespace

// Sets the run's globals to their starting values. Game_Prepare later sets Score, Lives and the
// cursor again, but leaves Health and the captions as they are set here.
void INITIALIZE_Run_Global() {
    Run_Running = Run_Paused = Run_Exit = false;
    // No room request carries over from a game that ended (a follow-on game).
    New_Room = -1;
    // The game timer steps by whole frame periods; its rate is the game's
    // speed, set when the game is prepared.
    g_GameTimer.SetFixedStep(true);
    g_GameTimer.Reset();
    Transition_Kind = 0;
    Score = 0;
    Score_ShowCaption = true;
    Score_ShowCaptionSet = false;
    SetCaption(Score_Caption, nullptr);
    Lives = -1;
    Lives_ShowCaption = false;
    SetCaption(Lives_Caption, nullptr);
    Health = 100.0;
    Health_ShowCaption = false;
    SetCaption(Health_Caption, "Health: ");
    Current_View = 0;
    Secure_Mode = false;
    Cursor_Sprite = -1;
    Cursor_Subimage = 0;
    Draw_Automatic = true;
    Game_Id = 0;
    ResetApplicationSurface();
    g_MouseTimer = -1;
}

void FINALIZE_Room_Main() {
    // A run that did not end its room (-headless) still holds the layer
    // scripts' instance: it goes with the game's objects, not into the next
    // game.
    rooms::CLayerManager::ReleaseScriptInstance();
    rooms::Room_Free();
    Cursor_Subimage = 0;
}

void FINALIZE_Run_Global() {
    // The captions can hold strings, so they are released before the objects and the collector's
    // state are torn down below.
    SetCaption(Score_Caption, nullptr);
    SetCaption(Lives_Caption, nullptr);
    SetCaption(Health_Caption, nullptr);
    SetWorkingDirectory(nullptr);
    Game_Id = 0;
    std::memset(Game_GUID, 0, sizeof Game_GUID);
    ResetApplicationSurface();
    // What the game left: unreachable once the global object is forgotten.
    if (g_pGlobal || g_pGCObjectContainer) {
        // Both roots are dropped before the collection, or everything reachable from them would
        // survive it. If both are null already, the collection is skipped.
        g_pGlobal = nullptr;
        g_pGCObjectContainer = nullptr;
        DoFullGC();
    }
    VXObjectBase::FreeAll();
}

// ---- Instances -------------------------------------------------------------------

CInstance* Command_Create(int object, float x, float y) {
    if (!rooms::Run_Room) return nullptr;
    if (!CheckObject(object)) return nullptr;
    // The returned instance may already be destroyed by its own create event. Since that only
    // marks it, the pointer is still valid on return, but callers should not assume it is alive.
    CInstance* inst = rooms::Run_Room->AddInstance(x, y, object);
    RunCreation(inst, nullptr);
    return inst;
}

CInstance* Command_Create_Depth(int object, float x, float y, float depth, VXObjectBase* owner, VXObjectBase* initial) {
    if (!rooms::Run_Room) return nullptr;
    if (!CheckObject(object)) return nullptr;
    CInstance* inst = rooms::Run_Room->AddInstance(x, y, object, depth);
    // The owner is taken before RunCreation, so the pre-create event can already use it.
    TakeOwner(inst, owner);
    RunCreation(inst, initial);
    return inst;
}

namespace {

CInstance* CreateOnLayer(int object, float x, float y, rooms::CLayer* layer, VXObjectBase* owner,
                         VXObjectBase* initial) {
    CInstance* inst = rooms::Run_Room->AddInstance(x, y, layer, object);
    if (!inst) return nullptr;
    TakeOwner(inst, owner);
    // If the dispatcher held the event back because a room change is pending, the instance is
    // returned as it is, without the struct's variables and without a create event.
    if (!Raise(inst, EV_PRE_CREATE)) return inst;
    ShallowCopyVars(inst, initial);
    inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
    Raise(inst, EV_CREATE);
    return inst;
}

}  // namespace

CInstance* Command_Create_Layer(int object, float x, float y, int layerId, VXObjectBase* owner, VXObjectBase* initial) {
    if (!CheckObject(object)) return nullptr;
    rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromID(rooms::Run_Room, layerId);
    if (!layer) {
        VXError("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    return CreateOnLayer(object, x, y, layer, owner, initial);
}

// Same as the overload by id, but looks the layer up by name. A null name is printed as an empty
// string, since passing null for %s is undefined.
CInstance* Command_Create_Layer(int object, float x, float y, const char* layerName, VXObjectBase* owner,
                                VXObjectBase* initial) {
    if (!CheckObject(object)) return nullptr;
    rooms::CLayer* layer = rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, layerName);
    if (!layer) {
        VXError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(object, x, y, layer, owner, initial);
}

void ShallowCopyVars(CInstance* inst, VXObjectBase* source) {
    if (!inst || !source || !source->m_vxvarsMap || source->m_vxvarsMap->Count() == 0) return;
    // The table's order, taken before any setter runs.
    std::vector<std::pair<int, RValue*>> vars;
    // Slots and cells are gathered first, because a setter may run script code, and walking the
    // map while it changes is not possible.
    source->m_vxvarsMap->ForEach([&](int slot, RValue* cell) { vars.emplace_back(slot, cell); });
    for (auto [slot, cell] : vars) {
        // When the direct set reports failure there is no new value on the instance to rebind, so
        // the rest is skipped for this variable.
        if (!Variable_SetValue_Direct(inst, slot, ARRAY_INDEX_NO_INDEX, cell)) continue;
        RValue* mine = inst->InternalReadVXVar(slot);
        if (!mine || KindOf(mine) != VALUE_OBJECT || !mine->pObj || mine->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
            continue;
        auto* method = static_cast<CScriptRef*>(mine->pObj);
        // Only functions bound to the source struct are rebound. With hp = 5 and a function hit
        // made in the struct, hp is simply copied, while hit gets a copy whose self is the
        // instance; a method bound to some other object keeps its self.
        if (!method->IsBound() || method->m_boundSelf.pObj != source) continue;
        // A function made inside the struct: the instance gets its own copy
        // and takes over the struct's.
        RValue copy = Undefined();
        static_cast<CScriptRef*>(NewMethodCopy(method, &copy))->SetBoundSelf(inst);
        method->SetBoundSelf(inst);
        Variable_WriteCell(inst, slot, ARRAY_INDEX_NO_INDEX, &copy);
        FREE_RValue(&copy);
    }
}

void Command_Destroy(CInstance* inst) {
    if (!IsInstance(inst)) {
        VXError("not an instance");
        return;
    }
    // A second destroy does nothing, also when it comes from the instance's own destroy or
    // clean-up event.
    if (inst->m_Instflags & INSTANCE_FLAG_DESTROY_RUN) return;
    DestroyMarked(inst);
}

void Command_DestroyAt(float x, float y) {
    ForEachInstanceAt(x, y, [](CInstance* inst) {
        if (!IsInstance(inst)) {
            VXError("not an instance");
            return;
        }
        // The events of one instance may destroy another one further along the list; the flag
        // keeps its events from running twice.
        if (!(inst->m_Instflags & INSTANCE_FLAG_DESTROY_RUN)) DestroyMarked(inst);
    });
}

void Command_Change(CInstance* inst, int object, bool events) {
    if (!gamedata::Object_Exists(object)) {
        VXError("Asking to change into non-existing object: %d", object);
        return;
    }
    // Changing to the object it already has does nothing, even when events were asked for.
    if (IsInstance(inst) && inst->i_objectindex == object) return;
    if (!IsInstance(inst)) {
        VXError("not an instance");
        return;
    }
    if (!events) {
        inst->ChangeObjectIndex(object);
        return;
    }
    if (!(inst->m_Instflags & INSTANCE_FLAG_DESTROY_RUN)) {
        Raise(inst, EV_DESTROY);
        Raise(inst, EV_CLEANUP);
    }
    // Sits between the two pairs of events: going from object 3 to 7, destroy and clean-up run as
    // object 3, pre-create and create as object 7. The first pair is skipped if a destroy has
    // already begun.
    inst->ChangeObjectIndex(object);
    Raise(inst, EV_PRE_CREATE);
    Raise(inst, EV_CREATE);
}

void Command_ChangeAt(float x, float y, int object, bool events) {
    // Checked once up front, so a bad object gives one error rather than one for each instance at
    // the point.
    if (!gamedata::Object_Exists(object)) {
        VXError("Asking to change into non-existing object: %d", object);
        return;
    }
    ForEachInstanceAt(x, y, [&](CInstance* inst) { Command_Change(inst, object, events); });
}

void Command_SetSprite(CInstance* inst, int sprite) {
    if (!Sprite_Exists(sprite)) {
        VXError("Setting instance to non-existing sprite: %d", sprite);
        return;
    }
    inst->SetSpriteIndex(sprite);
}

// ---- Rooms and the game --------------------------------------------------------------

void Command_GotoRoom(int room) {
    // An end or quit request cannot be replaced by a room. A pending restart can, as only these
    // two values are tested.
    if (New_Room == kRoomEndGame || New_Room == kRoomQuit) {
        dbg_csol->Output("Unable to change room when exiting the game\n");
        return;
    }
    New_Room = room;
    Transition_Kind = 0;
    if (rooms::Room_Exists(room)) return;
    VXError("Unexisting room number: %d", room);
    New_Room = kRoomQuit;  // execution went on past the error
}

namespace {

// The room beside the current one in the order; at the end of the order a
// runtime error, then quitting.
void StepRoom(int edge, int (*beside)(int), const char* error) {
    // The edge is tested before the neighbour is looked up, so beside is not called where the
    // order ends.
    if (Current_Room == edge) {
        VXError("%s", error);
        New_Room = kRoomQuit;
        return;
    }
    Command_GotoRoom(beside(Current_Room));
}

}  // namespace

void Command_PreviousRoom() {
    StepRoom(rooms::Room_First(), rooms::Room_Previous, "Moving to previous room before the first room.");
}

void Command_NextRoom() { StepRoom(rooms::Room_Last(), rooms::Room_Next, "Moving to next room after the last room."); }

// Goes through the normal leave and enter. A non-persistent room is rebuilt from its data; a
// persistent one resumes with its instances as they were.
void Command_CurrentRoom() { Command_GotoRoom(Current_Room); }

void Command_EndGame() {
    if (g_DebuggerRestartingGame) return;
    g_InEndGame = true;
    // Taken out first: the scripts run once per run, even when one of them
    // fails or ends the game again.
    std::vector<int32_t> scripts = std::move(gamedata::g_GameData.gameEndScripts);
    // A moved-from vector has no guaranteed content, so it is cleared to be surely empty when a
    // script ends the game again.
    gamedata::g_GameData.gameEndScripts.clear();
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    for (int32_t codeIndex : scripts) {
        CCode code(codeIndex, false);
        RValue result = Undefined();
        Code_Execute(global, global, &code, &result, 0);
        FREE_RValue(&result);
    }
    g_InEndGame = false;
    // Set after the scripts, so it replaces a room request made by one of them.
    New_Room = kRoomEndGame;
}

void Command_RestartGame() {
    // Overwrites whatever was pending, an end request included; the restart itself happens when
    // the frame next checks New_Room.
    New_Room = kRoomRestart;
    if (g_DebugBuild == 0 && g_pDebugAddTag != nullptr) g_pDebugAddTag(2, "Game restarted");
}

bool ScreenShot_Path(const char* name, char* dest, int size) {
    return name && *name && LoadSave::ResolveForWrite(name, dest, size);
}

bool Command_ScreenShot(const char* name) {
    if (!name || !*name) {
        VXError("Trying to save screen to empty image file name.");
        return false;
    }
    char path[VX_PATH_BYTES];
    // Serves as a check that the name resolves to a place that can be written; the writer below is
    // given the name, not this path.
    if (!ScreenShot_Path(name, path, sizeof path)) return false;
    // The window's region, asked as 8-bit RGBA; nothing without a screen.
    constexpr int kFormatRGBA8 = 6;
    const int width = GR_Window_Get_Region_Width(), height = GR_Window_Get_Region_Height();
    int format = kFormatRGBA8;
    // The format goes in as the wanted one and comes back as the one delivered, which is why it is
    // compared afterwards.
    uint8_t* pixels = Graphics::GrabScreenRect(width, height, 0, 0, width, height, &format);
    if (pixels == nullptr) return false;
    if (format != kFormatRGBA8) {
        // Freed before the error is raised, because VXError may not return here. The buffer
        // belongs to this function, so it is also freed after writing, whether or not that worked.
        KV_FREE(pixels);
        VXError("Command_ScreenShot() trying to save screen from surface with unsupported format %s",
                GetSurfaceFormatName(format));
        return false;
    }
    const bool written = WritePNG32(name, pixels, width, height, -1);
    KV_FREE(pixels);
    return written;
}

void HandleJoystick() {}

// ---- Wiring --------------------------------------------------------------------------

namespace {
// Adapts the command to the hook's signature; the second argument is not used.
void GotoRoomHook(int room, int) { Command_GotoRoom(room); }
}  // namespace

// Must run before scripts can go to a room through the built-in variable hook, or the room code
// can destroy instances through its function pointer.
void InstallRunCommandServices() {
    g_BuiltinOwnerHooks.gotoRoom = GotoRoomHook;
    rooms::g_pCommandDestroy = Command_Destroy;
}
