// Room changes, game start and end, the preserve list and the change queues.
#include "runtime/run/room_change.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/debug/profiler/profiler.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/ext/extension_main.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/particles/particles.h"
#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/run/time/time_source.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/stdlib/debug_output_functions.h"
#include "runtime/uilayer/uilayer.h"

using rooms::CLayer;
using rooms::CLayerManager;
using rooms::CRoom;
using rooms::persinst;
using rooms::Run_Room;
using rooms::Run_Room_List;

bool Run_Running = false;
// StartRoom sets this on its last line, once the first room's start events have run. Run_EndGame
// and StartGame do not clear it themselves, so it does not tell a restart apart from a first
// start.
bool g_GameStarted = false;
std::vector<std::optional<std::string>> persinstlayernames;

// ---------------------------------------------------------------------------
// The change queues
// ---------------------------------------------------------------------------

namespace {

// Takes out every occurrence of the instance and keeps the order of the rest: a queue of A, B, A
// without A becomes B. An instance that was never queued leaves the queue unchanged.
void Erase(std::vector<CInstance*>& queue, CInstance* inst) {
    queue.erase(std::remove(queue.begin(), queue.end(), inst), queue.end());
}

}  // namespace

// The queue only signals that some instance changed state: the room's UpdateActive does the
// moving, and the entries themselves are not read here. With no running room the requests are
// dropped.
void ProcessActivateDeactiveLists() {
    if (g_InstanceActivateDeactive.empty()) return;
    if (Run_Room) Run_Room->UpdateActive();
    g_InstanceActivateDeactive.clear();
}

void ChangeInstanceTypes() {
    if (g_InstanceChangeArray.empty()) return;
    std::vector<CInstance*> queued;
    // The queue is swapped into a local vector before the walk, so a change queued while relinking
    // lands in the emptied global queue and waits for the next call. Appending to the vector being
    // walked could invalidate the iteration.
    queued.swap(g_InstanceChangeArray);
    for (CInstance* inst : queued) inst->RelinkObjectTypes();
}

void ChangeInstanceDepths() {
    if (g_InstanceChangeDepth.empty()) return;
    std::vector<CInstance*> queued;
    queued.swap(g_InstanceChangeDepth);
    // The request of a marked instance is dropped, not put off, because the queue was already
    // emptied by the swap.
    for (CInstance* inst : queued)
        if (!(inst->m_Instflags & INSTANCE_FLAG_MARKED)) CLayerManager::ChangeInstanceDepth(Run_Room, inst);  // C3
}

void ChangeParticleDepths() { ParticleSystem_ApplyDepthChanges(); }

void ProcessLayerElementDeletedList() {
    if (rooms::g_LayerElementDeletedList.empty()) return;
    if (Run_Room) {
        CLayerManager::ProcessDeletedElements(Run_Room);
        return;
    }
    // With no room there is no layer to take the elements from, so the list just forgets them. The
    // pending mark is cleared first, so that an element does not look queued once the list is
    // empty.
    for (rooms::CLayerElementBase* e : rooms::g_LayerElementDeletedList) e->m_type &= ~rooms::kElementMarkedForRemoval;
    rooms::g_LayerElementDeletedList.clear();
}

// Activations go first, so the room's active and inactive lists are settled before object types,
// depths and layer elements are handled. Callers that also remove marked instances do so after
// this, as ApplyAndRemove does.
void UpdateActiveLists() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_UpdateActiveLists);
    ProcessActivateDeactiveLists();
    ChangeInstanceTypes();
    ChangeInstanceDepths();
    ChangeParticleDepths();
    ProcessLayerElementDeletedList();
    Audio_SubTick();
}

// Must run before the instance's memory goes, since the queues and the room hold plain pointers.
// It edits the global queues only, not the local copies that ChangeInstanceTypes and
// ChangeInstanceDepths walk.
void RemoveFromActiveLists(CInstance* inst) {
    if (!g_InstanceActivateDeactive.empty()) Erase(g_InstanceActivateDeactive, inst);
    // The room forgets it whenever it may still hold it, not only while
    // activations wait: a freed instance must not stay linked.
    CRoom* room = Run_Room;
    if (room && (room->m_Active.MayContain(inst) || room->m_Deactive.MayContain(inst))) room->RemoveDeadInstance(inst);
    if (!g_InstanceChangeDepth.empty()) Erase(g_InstanceChangeDepth, inst);
    if (!g_InstanceChangeArray.empty()) Erase(g_InstanceChangeArray, inst);
}

void Run_Room_Set(CRoom* room) { Run_Room = room; }

// ---------------------------------------------------------------------------
// The preserve list
// ---------------------------------------------------------------------------

void AddInstanceToPreserveList(CInstance* inst) {
    // Each call pushes exactly one entry on both vectors. RestorePersistentInstances reads them
    // with the same index, so a push on one alone would give the later instances the wrong layer.
    persinst.push_back(inst);
    const CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, inst->m_nLayerID);
    // An instance whose layer is missing, dynamic or unnamed gets an empty optional, which tells
    // RestoreOne to look for no layer by name.
    if (layer && !layer->m_dynamic && layer->m_pName)
        persinstlayernames.emplace_back(layer->m_pName);
    else
        persinstlayernames.emplace_back(std::nullopt);
}

// With keepPersistent false only the UI-layer instances are collected. Both lists are emptied
// before the room is checked, so a call without a running room leaves them empty.
void GeneratePersistentLists(bool keepPersistent) {
    persinst.clear();
    persinstlayernames.clear();
    persinst.reserve(10);
    persinstlayernames.reserve(10);
    CRoom* room = Run_Room;
    if (!room) return;
    // Physics bodies would be deleted here (rebuilt in the next room).
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
        const uint32_t f = inst->m_Instflags;
        // The mask test accepts an instance only if the persistent bit is set and the other bits
        // of 0x100043 are clear. Flags of 0x40 pass, while 0x41 and 0x100040 fail. The UI-layer
        // test comes first and ignores those bits.
        if ((f & INSTANCE_FLAG_UI_LAYER) || (keepPersistent && (f & 0x100043) == INSTANCE_FLAG_PERSISTENT))
            AddInstanceToPreserveList(inst);
    }
    // Of the deactivated instances only the UI-layer ones travel. A deactivated persistent
    // instance stays with the room it is in.
    for (CInstance* inst = room->m_Deactive.m_pFirst; inst; inst = inst->m_pNextActive)
        if (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER) AddInstanceToPreserveList(inst);
    // A persistent room lives on in Run_Room_List, so the carried instances have to leave its
    // lists or two rooms would hold them. This waits until both walks are done, as it changes the
    // lists being walked.
    if (room->m_persistent)
        for (CInstance* inst : persinst) room->RemovePersistentInstance(inst, false);
    UpdateActiveLists();
    room->RemoveMarked(true);
}

namespace {

// The room's active instance with `id` other than `inst`, or null.
CInstance* ActiveWithId(CRoom* room, const CInstance* inst) {
    // A linear walk over the active list only: a deactivated instance with the same id is not
    // found. The pointer comparison keeps the carried instance from matching itself.
    for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNextActive)
        if (i != inst && i->i_id == inst->i_id) return i;
    return nullptr;
}

// Gives the preserved instance up for good (its copy in the room took over).
void Discard(CInstance* inst) {
    // With garbage collection on, the instance only stops being a global object and the collector
    // frees it later. With it off, it is deleted here, so the caller must not touch it again.
    if (g_fGarbageCollection)
        RemoveGlobalObject(inst);
    else
        delete inst;
}

// Two outcomes. If the room already has an active instance with the same id, that one takes over
// the carried state and the carried object is given up. Otherwise the carried object itself is
// linked into the room's lists, id map and layer.
void RestoreOne(CRoom* room, CInstance* inst, const std::optional<std::string>& layerName) {
    CLayer* target = nullptr;
    if (layerName) {
        target = CLayerManager::GetLayerFromName(room, layerName->c_str());
        // The new room may have no layer of that name, so one is added at the instance's depth
        // with the fraction cut off: depth 150.7 gives a layer at 150.
        if (!target) target = CLayerManager::AddLayer(room, int32_t(inst->i_depth), layerName->c_str());
    }
    constexpr uint32_t kPlacement =
        0x100 | INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI;
    if (CInstance* same = ActiveWithId(room, inst)) {
        same->i_depth = inst->i_depth;
        // The room's copy leaves its layer before Assign overwrites it, while its own layer data
        // still says where it is.
        CLayerManager::RemoveInstance(room, same);
        same->Assign(inst, true);
        same->RebuildPhysicsBody(room);
        // Assign may have brought placement flags from the old room, which do not hold here. They
        // are cleared, and 0x100 is put back so that CreateInstances skips this instance, whose
        // creation ran in an earlier room.
        same->m_Instflags = (same->m_Instflags & ~kPlacement) | 0x100;
        same->m_nLayerID = target ? target->m_id : -1;
        CLayerManager::AddInstance(room, same);
        same->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        Discard(inst);
        return;
    }
    if (!inst->m_pObject) inst->m_pObject = gamedata::Object_Data(inst->i_objectindex);
    // Deactivated instances stay off the object's instance list, in line with ResumeRoom, which
    // adds only those on the active list.
    if (!(inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) && inst->m_pObject) inst->m_pObject->AddInstance(inst);
    inst->MarkBBoxDirty();
    inst->RebuildPhysicsBody(room);
    // A UI-layer instance goes back to whichever list matches its deactivated flag and keeps its
    // layer id and layer flags. It is not placed on a layer of the room here.
    if (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER) {
        (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED ? room->m_Deactive : room->m_Active).Prepend(inst);
        inst->AddToIDMap();
    } else {
        // The room's own data may already list this id on a layer. If that is not the target layer
        // the entry is removed, so the id does not sit on two layers. Held on 4 with target 7, it
        // leaves 4; held on 7, the entry stays; with no target, it leaves whichever layer held it.
        const int32_t held = CLayerManager::GetLayerIDForInstance(room, inst->i_id);
        if (held != -1 && (!target || held != target->m_id))
            CLayerManager::RemoveStorageInstanceFromLayer(room, CLayerManager::GetLayerFromID(room, held), inst->i_id);
        room->m_Active.Prepend(inst);
        inst->AddToIDMap();
        // The flag and the layer id describe the room just left, so both are reset before the
        // instance is added to its new layer. Without a named layer the id stays -1.
        inst->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
        inst->m_nLayerID = target ? target->m_id : -1;
        if (target) CLayerManager::AddInstanceToLayer(room, target, inst, 0);
    }
    // Membership of a collision tree does not carry over between rooms, so the bit is cleared. The
    // 0x100 bit is the one CreateInstances tests and clears when it meets the instance.
    inst->m_Instflags = (inst->m_Instflags & ~INSTANCE_FLAG_IN_COLLISION_TREE) | 0x100;
    rooms::InheritCollisionMark(inst);
}

}  // namespace

// Instances are restored from first to last and those linked in are put at the front, so their
// order turns round: carried A then B, the active list starts with B, A. Both lists are emptied at
// the end, also when there was no running room.
void RestorePersistentInstances() {
    if (CRoom* room = Run_Room)
        for (size_t i = 0; i < persinst.size(); ++i)
            if (persinst[i]) RestoreOne(room, persinst[i], persinstlayernames[i]);
    persinst.clear();
    persinst.shrink_to_fit();
    persinstlayernames.clear();
    persinstlayernames.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Entering and leaving rooms
// ---------------------------------------------------------------------------

namespace {

// Keeps and restores the current-event values around code run outside an
// event handler.
struct CurrentEvent {
    // These initialisers run before the constructor body, so they capture the old values before
    // the new ones are written. As the destructor writes them back, objects of this type can be
    // nested and also restore the values when an exception passes through.
    int object = gamedata::Current_Object, type = gamedata::Current_Event_Type, number = gamedata::Current_Event_Number;
    CurrentEvent(int o, int t, int n) {
        gamedata::Current_Object = o;
        gamedata::Current_Event_Type = t;
        gamedata::Current_Event_Number = n;
    }
    ~CurrentEvent() {
        gamedata::Current_Object = object;
        gamedata::Current_Event_Type = type;
        gamedata::Current_Event_Number = number;
    }
};

// Runs one piece of code and keeps its script exception from going further, so a failing creation
// code does not stop the rest of the room from starting. The result is freed on both paths; it
// starts as undefined so that freeing it is valid even if nothing was returned.
void RunCode(CInstance* self, CInstance* other, CCode* code) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    try {
        Code_Execute(self, other, code, &result, 0);
    } catch (const VXKVLException& e) {
        VXCatchKVLException(e);
    }
    FREE_RValue(&result);
}

// The creation loop of a new room: pre-create event and code, then create
// event and code, in creation order, for the instances not carried in.
void CreateInstances(CRoom* room) {
    for (int32_t i = 0; i < room->m_creationOrderCount; ++i) {
        // The order holds ids, not pointers, because code of an earlier instance may have removed
        // a later one. Find then gives null and the entry is passed over.
        CInstance* inst = CInstance::Find(room->m_pCreationOrder[i]);
        if (!inst) continue;
        if (inst->m_Instflags & 0x100) {
            // A carried instance had its creation events in an earlier room. The bit is used up
            // here, so it exempts the instance from this one loop only.
            inst->m_Instflags &= ~0x100u;
            continue;
        }
        if (inst->m_Instflags & INSTANCE_FLAGS_GONE) continue;
        // Event 14 is the pre-create event and event 0 below is the create event, the same pair
        // and order that RunCreation uses for instances made by scripts.
        gamedata::Perform_Event_Object(inst, inst, inst->i_objectindex, 14, 0, false);
        // Asked afresh before each piece of code, because the event before it may have requested
        // another room. Once a request is pending, creation code runs only for instances or rooms
        // that outlive the change: persistent and UI-layer instances, or any instance of a
        // persistent room.
        auto codeRuns = [&] {
            return Run_Room &&
                   (New_Room == -1 || (inst->m_Instflags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_UI_LAYER)) ||
                    room->m_persistent);
        };
        if (inst->m_pPreCreationCode && codeRuns()) {
            CurrentEvent current(inst->i_objectindex, 14, 0);
            RunCode(inst, inst, inst->m_pPreCreationCode);
        }
        inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
        gamedata::Perform_Event_Object(inst, inst, inst->i_objectindex, 0, 0, false);
        if (inst->m_pCreationCode && codeRuns()) RunCode(inst, inst, inst->m_pCreationCode);
    }
    // The order is used once. Clearing pointer and counts together leaves an empty list instead of
    // a pointer to freed memory.
    KV_FREE(room->m_pCreationOrder);
    room->m_pCreationOrder = nullptr;
    room->m_creationOrderCount = room->m_creationOrderCapacity = 0;
}

// The room's creation code, with a fresh object as self and other.
void RunRoomCreationCode(CRoom* room) {
    // The object gets as many variable slots as the larger of the two counts, so 40 instance
    // variables and 65 globals give 65.
    const int vars = std::max(g_nInstanceVariables, g_pGlobal ? int(g_pGlobal->m_numVars) : 0);
    VXObjectBase* scope = VXObjectBase::Alloc(vars, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // Registered as a global object so that a collection during the creation code cannot free it,
    // since only this function holds it. RemoveGlobalObject afterwards lets it be collected.
    AddGlobalObject(scope);
    {
        CurrentEvent current(-1, -2, -1);
        auto* self = reinterpret_cast<CInstance*>(scope);  // any object is a self (instance.h I1)
        RunCode(self, self, room->m_pCreationCode);
    }
    RemoveGlobalObject(scope);
}

// Links the instances of a kept persistent room back in (C2).
void ResumeRoom(CRoom* room) {
    // Reverses what EndRoom did to a persistent room: there each instance left its object's list
    // and the id map, and the collision trees were emptied. The tree bit is cleared before the
    // insert, since it still describes those emptied trees.
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
        if (inst->m_pObject) inst->m_pObject->AddInstance(inst);
        inst->RebuildPhysicsBody(room);
        inst->AddToIDMap();
        inst->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
        CollisionInsert(inst);
    }
    // EndRoom takes only instances of the active list out of the id map and object lists, so the
    // deactivated ones need no relinking here.
    for (CInstance* inst = room->m_Deactive.m_pFirst; inst; inst = inst->m_pNextActive) {
        inst->RebuildPhysicsBody(room);
        inst->m_Instflags &= ~INSTANCE_FLAG_IN_COLLISION_TREE;
    }
}

// The queues are applied before marked instances are removed, so no queue is still waiting on an
// instance that goes. Entering a room passes false and leaving one passes true.
void ApplyAndRemove(CRoom* room, bool useCurrentFrame) {
    UpdateActiveLists();
    room->RemoveMarked(useCurrentFrame);
}

}  // namespace

void StartRoom(int roomIndex, bool gameStart) {
    // The request is cleared before any event, because Perform_Event_All does nothing while one is
    // pending. What is found in New_Room afterwards was asked for by this room's own code.
    New_Room = -1;
    if (gameStart) IO_Clear();
    // The classic effects never carry over into the next room.
    Effect_Clear();
    Current_Room = roomIndex;
    // A negative index is only recorded in Current_Room; no room is started and Run_Room stays as
    // it was.
    if (roomIndex < 0) return;
    // The list grows on demand: index 5 with three entries resizes it to six, the new ones null.
    // Null means the room has no live copy and must be built.
    if (Run_Room_List.size() < size_t(roomIndex) + 1) Run_Room_List.resize(size_t(roomIndex) + 1, nullptr);
    CRoom* room = Run_Room_List[size_t(roomIndex)];
    // Decides between building the room from its data, with creation events and creation code, and
    // resuming a kept persistent room, which gets neither.
    const bool fresh = room == nullptr;
    Run_Room_Set(room);
    if (fresh) {
        room = new CRoom();
        Run_Room_List[size_t(roomIndex)] = room;
        room->Assign(rooms::Room_Data(roomIndex), false, true, true);  // the trees are rebuilt below
        Run_Room_Set(room);
    } else {
        ResumeRoom(room);
    }
    RebuildTree(true);
    g_CM.StartRoom();
    Draw_Room_SetSize();
    // Particle systems onto their layers; the UI layers come back (or get
    // their room layers at the first room start).
    ParticleSystem_AddAllToLayers();
    CLayerManager::RestoreUILayers(room);
    kv::uilayer::UILayers_Create();
    // Placed after the room's own instances exist, so that RestoreOne can find one with the same
    // id, and before CreateInstances, which relies on the 0x100 bit set here.
    RestorePersistentInstances();
    CLayerManager::BuildRoomLayerRuntimeData(room);
    if (fresh) CreateInstances(room);
    ApplyAndRemove(room, false);
    if (gameStart) {
        // Sent only for the first room of a game, after the instances were created and before the
        // room's creation code. The flush that follows keeps instances destroyed by it from
        // reaching the later events.
        gamedata::Perform_Event_All(7, 2);
        ApplyAndRemove(room, false);
    }
    if (fresh && room->m_pCreationCode) RunRoomCreationCode(room);
    gamedata::Perform_Event_All(7, 4);
    g_EffectsManager.ExecuteEffectEventsForRoom("room_start", room, false);
    ApplyAndRemove(room, false);
    g_GameStarted = true;
}

void EndRoom(bool gameEnd) {
    CRoom* room = Run_Room;
    if (!room) return;
    // Each view's camera learns whether the room is persistent before g_CM.EndRoom runs, so the
    // camera manager works with the current value.
    for (const auto& view : room->m_views)
        if (CCamera* camera = g_CM.GetCamera(view->cameraId)) camera->m_roomPersistent = room->m_persistent;
    g_CM.EndRoom();
    ApplyAndRemove(room, true);
    // Perform_Event_All does nothing while a change is pending; these
    // events reach every instance.
    const int pending = New_Room;
    New_Room = -1;
    g_EffectsManager.ExecuteEffectEventsForRoom("room_end", room, false);
    gamedata::Perform_Event_All(7, 5);
    ApplyAndRemove(room, true);
    if (gameEnd) {
        gamedata::Perform_Event_All(7, 3);
        room->CleanPersistent();
        ApplyAndRemove(room, true);
    }
    // Puts back the request that led here and overwrites one made by the room-end or game-end
    // events. On a restart this keeps the -200 that StartGame then turns into the first room.
    New_Room = pending;
    // Particle systems leave their layers.
    ParticleSystem_RemoveAllFromLayers();
    DeleteAllVirtualKeys();
    // Activations asked for by the last events are applied now, so that the walk for the preserve
    // list finds each instance on the right list.
    room->UpdateActive();
    g_InstanceActivateDeactive.clear();
    // Has to come before the room is deleted, as the room's destructor spares just the instances
    // found in persinst.
    GeneratePersistentLists(true);
    g_DeactiveListDirty = g_ActiveListDirty = true;
    if (room->m_persistent) {
        CLayerManager::TransitionUILayers(room);
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
            // Instances with any bit of 0x2100043 keep their registrations; among these bits are
            // persistent (0x40) and UI layer (0x2000000). The others leave the object list and id
            // map, so events and lookups no longer reach them while the room sleeps.
            if (inst->m_Instflags & 0x2100043) continue;
            if (inst->m_pObject) inst->m_pObject->RemoveInstance(inst);
            inst->RemoveFromIDMap();
        }
        CLayerManager::CleanRoomLayerRuntimeData(room);
        CleanCollisions();
    } else {
        CLayerManager::CleanRoomLayerRuntimeData(room);
        // Nulling the entry makes the next visit build the room afresh, and keeps Run_EndGame from
        // deleting it a second time.
        for (CRoom*& entry : Run_Room_List)
            if (entry == room) entry = nullptr;
        delete room;  // no longer the running room either
    }
    g_InstanceActivateDeactive.clear();
}

// The index is taken by value, so it survives StartRoom setting New_Room to -1 when the caller
// passes New_Room itself.
void SwitchRoom(int roomIndex) {
    EndRoom(false);
    StartRoom(roomIndex, false);
}

bool DoAStep_CheckRoomChange() {
    switch (New_Room) {
    case -400:
    case -100:
        // The request is left in New_Room; the true result tells the frame loop that the run is
        // over.
        Run_Running = false;
        return true;
    case -300:
        LoadGame();
        return false;
    case -1:
        return false;
    case -200:
        // A restart is an end and a start in one step: EndRoom keeps -200 in New_Room, and
        // StartGame replaces it with the first room. The run goes on, so the result is false.
        Run_EndGame();
        KVGamePad::GamePadRestart();
        // The debugger writes its breakpoints back into the restarted code.
        if (g_RunDebuggerHooks.restarted) g_RunDebuggerHooks.restarted();
        StartGame(true);
        return false;
    default:
        break;
    }
    if (New_Room < 0) {  // no request this runtime makes
        New_Room = -1;
        return false;
    }
    if (g_DebugBuild == 0 && g_pDebugAddTag != nullptr) {
        const auto name = [](int index) {
            const char* text = rooms::Room_Name(index);
            return text != nullptr ? text : "";
        };
        char tag[512];
        // Built before the switch, while Current_Room still names the room being left. A tag that
        // does not fit the buffer is cut off at 511 characters.
        std::snprintf(tag, sizeof tag, "Room switch from %s to %s", name(Current_Room), name(New_Room));
        g_pDebugAddTag(2, tag);
    }
    SwitchRoom(New_Room);
    return false;
}

// ---------------------------------------------------------------------------
// Starting and ending the game
// ---------------------------------------------------------------------------

namespace {

// Drops the preserved instances `drop` chooses, keeping the order of the rest.
template <class Drop>
void DropPreserved(Drop drop) {
    size_t kept = 0;
    for (size_t i = 0; i < persinst.size(); ++i) {
        if (drop(persinst[i])) {
            RemoveGlobalObject(persinst[i]);
            continue;
        }
        persinst[kept] = persinst[i];
        persinstlayernames[kept] = std::move(persinstlayernames[i]);
        ++kept;
    }
    // Both vectors are cut to the same length, since RestorePersistentInstances indexes them
    // together.
    persinst.resize(kept);
    persinstlayernames.resize(kept);
}

}  // namespace

void StartGame(bool restart) {
    g_EffectsManager.Init();
    rel_csol->Output("Done g_EffectsManager.Init()\n");
    // The states kept as the game was prepared come back (after a restart,
    // the ended game may have changed any) and are kept again for the next
    // restart.
    g_States.RestoreStates(false);
    g_States.SaveStates();
    rel_csol->Output("Done RenderStateManager\n");
    gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
    rel_csol->Output("Done ObjectLists\n");
    // If the extensions fail to initialise, no room is started and New_Room is left as it is.
    if (!Extension_Initialize()) return;
    rel_csol->Output("Done Extension_Initialize\n");
    if (restart) {
        kv::uilayer::UILayers_Reload();
        g_DoneFirstRoomCreation = false;
    }
    const size_t rooms = size_t(std::max(rooms::Room_Number(), 0));
    // Live rooms past the end of the room table are deleted before the resize drops their
    // pointers. With five entries and three rooms, entries 3 and 4 are deleted.
    for (size_t i = rooms; i < Run_Room_List.size(); ++i) delete Run_Room_List[i];
    Run_Room_List.resize(rooms, nullptr);
    if (!persinst.empty()) {
        rel_csol->Output("Doing Persistent Instances\n");
        // A restart carries only the UI-layer instances; a new game none.
        DropPreserved([restart](CInstance* inst) {
            return !restart || (inst && (inst->m_Instflags & INSTANCE_FLAG_PERSISTENT));
        });
        rel_csol->Output("Done Persistent Instances\n");
    }
    if (!restart) {
        persinst.clear();
        persinstlayernames.clear();
    }
    // Extension start-up can already have asked for the end of the game, in which case no room is
    // loaded.
    if (New_Room == -400 || New_Room == -100) {
        dbg_csol->Output("Game ended before loading first room\n");
        Run_Running = false;
        return;
    }
    // Nothing pending (-1) or a restart (-200) leads to the first room; a room number already
    // requested is kept.
    if (New_Room == -200 || New_Room == -1) New_Room = rooms::Room_First();
    rel_csol->Output("About to startroom\n");
    StartRoom(New_Room, true);
    // Code of the first room may have asked for another room, which is entered at once. Negative
    // requests, and one made by that second room, wait for DoAStep_CheckRoomChange.
    if (New_Room >= 0) SwitchRoom(New_Room);
    MemoryManager::DumpMemory(nullptr, nullptr, false);
}

void (*g_pRollbackEndGame)() = nullptr;
KV_SEAM_POINTER(g_pRollbackEndGame);

void Run_EndGame() {
    try {
        if (g_pRollbackEndGame) g_pRollbackEndGame();
        kv::uilayer::UILayers_Destroy();
        EndRoom(true);
        // EndRoom has already deleted a non-persistent running room and nulled its entry. What is
        // left are the persistent rooms kept for a later visit; deleting a null entry does
        // nothing.
        for (CRoom*& room : Run_Room_List) {
            delete room;
            room = nullptr;
        }
        Run_Room_List.clear();
        Run_Room_Set(nullptr);
        // The resets and the final collection depend on the extensions reporting success. The
        // rooms are gone by then either way.
        if (Extension_Finalize()) {
            // The cursor, all sounds, text defaults and render states reset
            // here; then the effects manager is cleaned after the trees.
            GR_Window_Set_Cursor(0);
            Audio_SoundStopAll(true);
            GR_Text_ResetToDefault();
            g_States.Reset();
            CleanCollisions();
            g_EffectsManager.Clean();
            TimeSource_EndGame();
            DoGenerationalGC(4);
        }
    } catch (const VXKVLException& e) {
        VXCatchKVLException(e);
    }
}

void Game_Prepare() {
    VXKVL_draw_set_colour(g_InitialDrawColor);
    g_GameTimer.SetFrameRate(gamedata::g_GameData.gameSpeed);
    Score = 0;
    Lives = -1;
    Cursor_Sprite = -1;
    Cursor_Subimage = 0;
    Transition_Kind = 0;
    GR_Window_Set_Cursor(gamedata::g_Options.showCursor ? 0 : -1);
    GR_D3D_Set_Texture_Interpolation(gamedata::g_Options.interpolate);
}

void LoadGame() {
    // Cleared first, or the -300 request would still be pending and load the game again on the
    // next check.
    New_Room = -1;
    IO_Clear();
    Command_LoadGame(Load_GameName.c_str());
}

void INITIALIZE_Main() {
    g_InstanceChangeArray.clear();
    g_InstanceChangeDepth.clear();
}

void FINALIZE_Run_Main() {
    // With garbage collection on, the collector owns these objects and only the pointers are
    // dropped; with it off, nothing else frees them.
    if (!g_fGarbageCollection)
        for (CInstance* inst : persinst) delete inst;
    persinst.clear();
    persinst.shrink_to_fit();
    persinstlayernames.clear();
    persinstlayernames.shrink_to_fit();
}
