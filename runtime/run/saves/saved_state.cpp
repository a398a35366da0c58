// The saved game (saved_state.h): the game globals and the queue of loads.
// Room, layer and instance records are in saved_rooms.cpp.
#include "runtime/run/saves/saved_state.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/global_variables.h"
#include "runtime/game/instance.h"
#include "runtime/io/file_layer.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/room/room_table.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/debug_output_functions.h"

using rooms::CLayerManager;
using rooms::CRoom;

std::string Load_GameName;

namespace {

// Set by the load commands and taken by Check_LoadGameState, so that a load starts there and not
// inside the call that asks for it.
int s_queuedBuffer = -1;       // buffer index of the queued load, -1 none
// This buffer belongs to the loader and FinishLoad frees it. A buffer that the caller passed by
// index is not recorded here and stays the caller's. While this is set, further loads are refused.
int s_pendingFileBuffer = -1;  // the buffer a file load made, -1 none
int s_saveGameVersion = kSavedGameVersion;

// The debugger's "Save game" / "Load game" tags (kind 2): queued once the
// debugger has installed its hook; a debug build queues none.
void AddDebuggerTag(const char* text) {
    if (g_DebugBuild == 0 && g_pDebugAddTag != nullptr) g_pDebugAddTag(2, text);
}

// A caption without text is saved as an empty string, so the record has a string in each caption's
// place.
const char* CaptionText(const RValue& caption) {
    const char* text = RValueText(&caption);
    return text ? text : "";
}

// Takes over the text that was read and frees it once the caption has its own string; the caller
// must not use it afterwards. The old value is released first, since the new one overwrites it.
void SetCaptionText(RValue& caption, char* text) {
    FREE_RValue(&caption);
    VXCreateString(&caption, text ? text : "");
    VXStrFree(text);
}

// The live rooms of a state read whole (S2), owned until they are installed.
struct SParsedRooms {
    std::vector<std::unique_ptr<CRoom>> rooms;  // one per entry, null when absent
    int32_t maxId = 0, maxTileId = 0;

    ~SParsedRooms() {
        // Never run: no event of a room that did not load.
        for (auto& room : rooms)
            if (room) {
                // InstallRooms releases every entry, which leaves null here, so this clears only
                // the rooms of a load that was given up before it was installed.
                room->ClearInstances(false);
                room->ClearDeactiveInstances(false);
            }
    }
};

// Reads the room list into out without touching the running rooms. On false, why holds the reason,
// and the rooms read so far are cleared by out's destructor.
bool ReadRooms(IBuffer* buffer, SParsedRooms& out, const char** why) {
    BufferTypedReader in(buffer);
    int32_t n = 0;
    if (!in.S32(n) || !in.S32(out.maxId) || !in.S32(out.maxTileId)) {
        *why = "the room list header is short";
        return false;
    }
    // Each entry takes at least its four-byte presence flag, so a count of 1000 needs 4000 bytes
    // left. This has to hold before the resize below trusts the count.
    if (!in.Fits(n, 4)) {
        *why = "the room count does not fit the bytes left";
        return false;
    }
    // A new instance takes the largest id + 1.
    if (out.maxId == INT32_MAX) {
        *why = "the largest instance id leaves no id for a new instance";
        return false;
    }
    out.rooms.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t present = 0;
        if (!in.S32(present)) {
            *why = "the room list ends early";
            return false;
        }
        // An absent room keeps its null entry, so that the index in the list stays the room's
        // number.
        if (!present) continue;
        // The room goes into the list before it is read, so that a failing read leaves it where
        // out's destructor finds it.
        out.rooms[size_t(i)] = std::make_unique<CRoom>();
        if (!SavedRoom_DeSerialise(buffer, out.rooms[size_t(i)].get(), why)) return false;
    }
    // Current_Room already comes from the save, as GlobalState_DeSerialise has run. InstallRooms
    // uses this entry without a test, so a number out of range or an absent room must be refused
    // here.
    if (Current_Room < 0 || Current_Room >= n || !out.rooms[size_t(Current_Room)]) {
        *why = "the current room is not in the state";
        return false;
    }
    return true;
}

// The running room's instances join the id map, their objects' lists and
// their layers, as a room read as the current one would.
void JoinCurrentRoom(CRoom* room) {
    for (const SInstanceList* list : {&room->m_Active, &room->m_Deactive})
        for (CInstance* inst = list->m_pFirst; inst; inst = inst->m_pNextActive) {
            // Deactivated instances get into the id map and onto their layers too; only their
            // object's list leaves them out.
            inst->AddToIDMap();
            if (inst->m_pObject && !(inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED)) inst->m_pObject->AddInstance(inst);
            CLayerManager::AddInstance(room, inst);
        }
    // Tiles are not in this test: runtime data is built for backgrounds, tile maps and sprites.
    for (rooms::CLayer* layer = room->m_Layers.m_Layers.m_pFirst; layer; layer = layer->m_pNext)
        for (rooms::CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext)
            if (e->m_type == rooms::eLayerElementType_Background || e->m_type == rooms::eLayerElementType_Tilemap ||
                e->m_type == rooms::eLayerElementType_Sprite)
                CLayerManager::BuildElementRuntimeData(room, layer, e);
}

// Steps 4 to 8 of applying a load: the running room gives way to the rooms
// read.
void InstallRooms(SParsedRooms& parsed) {
    // Run this only after everything read has been checked, for the running rooms are deleted here
    // and cannot be brought back. The persistent lists are made before the instances are cleared,
    // and RestorePersistentInstances uses them once the new room stands.
    if (CRoom* running = rooms::Run_Room) {
        GeneratePersistentLists(false);
        running->ClearInstances(true);
        running->ClearDeactiveInstances(true);
    }
    // The counters go on from the saved game: with a saved largest id of 100500 the next new
    // instance gets 100501.
    rooms::Room_Set_maxid(parsed.maxId);
    rooms::Room_Set_maxtileid(parsed.maxTileId);
    std::vector<CRoom*>& list = rooms::Run_Room_List;
    const bool hadEntries = !list.empty();
    const size_t n = parsed.rooms.size();
    // Rooms beyond the saved count have no successor and are deleted before the resize, which
    // would only drop their pointers. With 12 rooms running and 10 in the state, entries 10 and 11
    // go here.
    for (size_t i = n; i < list.size(); ++i) {
        if (list[i] == rooms::Run_Room) rooms::Run_Room = nullptr;
        delete list[i];
    }
    list.resize(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        if (hadEntries && list[i]) {
            // The camera manager has just replaced every camera: the old
            // room must not release them.
            for (rooms::CViewKV* v : list[i]->m_views) v->cameraId = -1;
            // Run_Room is set to null before its room is deleted, so that it does not point to
            // freed memory until Run_Room_Set below.
            if (list[i] == rooms::Run_Room) rooms::Run_Room = nullptr;
            delete list[i];
            list[i] = nullptr;
        }
        // The list now owns the room, and the parsed entry becomes null.
        list[i] = parsed.rooms[i].release();
    }
    CRoom* room = list[size_t(Current_Room)];
    Run_Room_Set(room);
    // The instances that were read join before the persistent ones are restored, so that the loop
    // below can tell the two apart by looking up their ids.
    JoinCurrentRoom(room);
    Draw_Room_SetSize();
    CLayerManager::RestoreUILayers(room);
    RestorePersistentInstances();
    // A second pass for the instances that RestorePersistentInstances added after JoinCurrentRoom
    // had run. Those already in the id map are skipped, so none joins its layer twice.
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
        if (CInstance::Find(inst->i_id)) continue;  // joined above; a restored one keeps its own
        inst->AddToIDMap();
        CollisionInsert(inst);
        CLayerManager::AddInstance(room, inst);
    }
    // The collision tree is rebuilt last, when the active list is complete.
    RebuildTree(true);
}

// Frees the buffer of a file load, if there is one. It may run at any time and more than once,
// because the marker goes back to -1.
void FinishLoad() {
    if (s_pendingFileBuffer != -1) {
        FreeIBuffer(s_pendingFileBuffer);
        s_pendingFileBuffer = -1;
    }
}

// Reads the sections in the order in which Command_SaveGame writes them: globals, variables,
// cameras, rooms, virtual keys. The game globals and the cameras take effect as they are read,
// while the rooms wait in parsed until the keys have been checked too.
bool LoadQueued(IBuffer* buffer) {
    // The position may be anywhere, for instance at the end if the same buffer has just been saved
    // into.
    if (buffer->m_position != 0) buffer->Seek(eBuffer_Start, 0);
    if (!GlobalState_DeSerialise(buffer)) return false;
    try {
        // The flag is true for a buffer passed by index and false for one made from a file. A
        // script exception in here counts as a failed load and goes no further.
        if (!Variable_Global_DeSerialise(buffer, s_pendingFileBuffer == -1)) return false;
    } catch (const VXKVLException&) {
        return false;
    }
    if (!g_CM.DeSerialize(buffer)) {
        dbg_csol->Output("WARNING: Load game failed: the cameras are damaged\n");
        return false;
    }
    SParsedRooms parsed;
    const char* why = nullptr;
    if (!ReadRooms(buffer, parsed, &why)) {
        dbg_csol->Output("WARNING: Load game failed: %s\n", why);
        return false;
    }
    // The virtual keys' tag and count are checked before anything is
    // replaced: a slot is two s16 and ten s32.
    const uint32_t keysAt = buffer->m_position;
    BufferTypedReader keys(buffer);
    int32_t tag = 0, count = 0;
    // A slot takes 2 * 2 + 10 * 4 = 44 bytes, so three keys need 132 bytes left after the count.
    if (!keys.S32(tag) || tag != VK_SERIAL_TAG || !keys.S32(count) || !keys.Fits(count, 2 * 2 + 10 * 4)) {
        dbg_csol->Output("WARNING: Load game failed: the virtual keys are damaged\n");
        return false;
    }
    // The check above moved the position past the tag and the count; VirtualKeys_DeSerialise
    // starts from the tag, so it is put back.
    buffer->Seek(eBuffer_Start, int(keysAt));
    InstallRooms(parsed);
    return VirtualKeys_DeSerialise(buffer);
}

}  // namespace

// ---------------------------------------------------------------------------
// The game globals
// ---------------------------------------------------------------------------

void GlobalState_Serialise(IBuffer* b) {
    // The version goes first, so that the reader can refuse another layout before it takes any
    // other field. The seven values after it fill head in GlobalState_DeSerialise, in this order.
    for (int32_t v : {kSavedGameVersion, Game_Id, Current_Room, New_Room, Transition_Kind, Score,
                      int32_t(Score_ShowCaption), int32_t(Score_ShowCaptionSet)})
        BufferPutS32(b, v);
    b->Write(CaptionText(Score_Caption));
    BufferPutS32(b, Lives);
    BufferPutS32(b, Lives_ShowCaption);
    b->Write(CaptionText(Lives_Caption));
    BufferPutF64(b, Health);
    BufferPutS32(b, Health_ShowCaption);
    b->Write(CaptionText(Health_Caption));
    for (int32_t v : {Cursor_Sprite, Cursor_Subimage, int32_t(Draw_Automatic)}) BufferPutS32(b, v);
}

// Reads all fields into locals and sets the globals only when the last one has arrived, so a short
// record changes none of them. The exception is the version, which is kept for Get_SaveGameVersion
// even when it is refused.
bool GlobalState_DeSerialise(IBuffer* buffer) {
    BufferTypedReader in(buffer);
    int32_t version = 0;
    if (!in.S32(version)) return false;
    s_saveGameVersion = version;
    if (version != kSavedGameVersion) {
        dbg_csol->Output("WARNING: Load game failed: version %d is not %d\n", version, kSavedGameVersion);
        return false;
    }
    int32_t head[7] = {}, lives = 0, livesShow = 0, healthShow = 0, tail[3] = {};
    double health = 0;
    bool ok = true;
    for (int32_t& v : head) ok = ok && in.S32(v);
    // A string is read only while all before it succeeded, otherwise the pointer is null. The
    // failing path can therefore free all three, however far the reading came.
    char* scoreCaption = ok ? buffer->ReadString() : nullptr;
    ok = ok && scoreCaption && in.S32(lives) && in.S32(livesShow);
    char* livesCaption = ok ? buffer->ReadString() : nullptr;
    ok = ok && livesCaption && in.F64(health) && in.S32(healthShow);
    char* healthCaption = ok ? buffer->ReadString() : nullptr;
    ok = ok && healthCaption;
    for (int32_t& v : tail) ok = ok && in.S32(v);
    if (!ok) {
        for (char* t : {scoreCaption, livesCaption, healthCaption}) VXStrFree(t);
        dbg_csol->Output("WARNING: Load game failed: the game globals are short\n");
        return false;
    }
    Game_Id = head[0];
    // ReadRooms later checks this number against the room list.
    Current_Room = head[1];
    New_Room = head[2];
    Transition_Kind = head[3];
    Score = head[4];
    Score_ShowCaption = head[5] != 0;
    Score_ShowCaptionSet = head[6] != 0;
    // The caption takes over the text, so none of the three is freed here after success.
    SetCaptionText(Score_Caption, scoreCaption);
    Lives = lives;
    Lives_ShowCaption = livesShow != 0;
    SetCaptionText(Lives_Caption, livesCaption);
    Health = health;
    Health_ShowCaption = healthShow != 0;
    SetCaptionText(Health_Caption, healthCaption);
    Cursor_Sprite = tail[0];
    Cursor_Subimage = tail[1];
    Draw_Automatic = tail[2] != 0;
    return true;
}

int Get_SaveGameVersion() { return s_saveGameVersion; }

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

bool Command_SaveGame(int index) {
    // Appends the whole state at the buffer's position and returns false only when there is no
    // such buffer. The order of the sections is the format: LoadQueued must read them in the same
    // one.
    IBuffer* b = GetIBuffer(index);
    if (!b) return false;
    GlobalState_Serialise(b);
    Variable_Global_Serialise(b);
    g_CM.Serialize(b);
    const std::vector<CRoom*>& list = rooms::Run_Room_List;
    // The header that ReadRooms expects: the number of entries, the largest instance id and the
    // largest tile id.
    BufferPutS32(b, int32_t(list.size()));
    BufferPutS32(b, rooms::Room_Get_maxid());
    BufferPutS32(b, rooms::Room_Get_maxtileid());
    for (CRoom* room : list) {
        // Null entries are written as a 0 flag and not skipped, so that the rooms after them keep
        // their numbers.
        BufferPutS32(b, room ? 1 : 0);
        if (room) SavedRoom_Serialise(b, room);
    }
    VirtualKeys_Serialise(b);
    AddDebuggerTag("Save game");
    return true;
}

// Saves into a temporary buffer and then writes that to a file. The file is not opened until the
// state is complete, so an error while saving leaves an earlier save as it was.
bool Command_SaveGame(const char* name) {
    if (!name) return false;
    const int index = CreateBuffer(0x20000, eBuffer_Format_Grow, 1);
    if (index < 0) return false;
    bool ok = false;
    try {
        ok = Command_SaveGame(index);
    } catch (...) {
        // The buffer belongs to this function, so it is freed before the exception goes on to the
        // script.
        FreeIBuffer(index);
        throw;
    }
    IBuffer* b = GetIBuffer(index);
    char path[1024];
    // The position is the number of bytes written, which can be less than the size of a growing
    // buffer, so only the saved state reaches the file.
    ok = ok && LoadSave::_GetSaveFileName(path, sizeof path, name) == 0 &&
         LoadSave::WriteFile(path, b->m_pData, b->m_position);
    FreeIBuffer(index);
    return ok;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

bool Command_LoadGame(int index) {
    // Only a pending file load blocks the queue. A load queued by buffer index is replaced by a
    // later one.
    if (s_pendingFileBuffer != -1) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    // Tells the caller at once that the buffer does not exist. Check_LoadGameState looks it up
    // again, as it may be freed in between.
    if (!GetIBuffer(index)) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    s_queuedBuffer = index;
    AddDebuggerTag("Load game");
    return true;
}

bool Command_LoadGame(const char* name) {
    if (!name) {
        dbg_csol->Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    // The path stays empty when neither place has the file, and then nothing is read. The save
    // folder is asked first, so a saved file hides one of the same name in the bundle.
    char path[1024] = "";
    if (LoadSave::SaveFileExists(name))
        LoadSave::_GetSaveFileName(path, sizeof path, name);
    else if (LoadSave::BundleFileExists(name))
        LoadSave::_GetBundleFileName(path, sizeof path, name);
    size_t size = 0;
    char* bytes = path[0] ? LoadSave::_ReadFile(path, &size) : nullptr;
    // The size must be tested before the cast to int in CreateBuffer. A file that is too large
    // ends here with the same message as one that was not found.
    if (!bytes || size > size_t(BUFFER_MAX_SIZE)) {
        KV_FREE(bytes);
        dbg_csol->Output("WARNING: Game load failed, %s not found\n", path);
        return false;
    }
    const int index = CreateBuffer(int(size), eBuffer_Format_Grow, 1);
    IBuffer* b = GetIBuffer(index);
    // The buffer gets its own copy, so the bytes are freed at once, even if no buffer could be
    // made.
    if (b) b->Write(bytes, 1, size);
    KV_FREE(bytes);
    if (b) b->Seek(eBuffer_Start, 0);
    if (s_pendingFileBuffer != -1) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        // The refused load must free its new buffer here, because FinishLoad knows only the one
        // that is already pending.
        if (b) FreeIBuffer(index);
        return false;
    }
    if (!b) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    s_queuedBuffer = index;
    AddDebuggerTag("Load game");
    // From here on the buffer belongs to the queued load and is freed by FinishLoad, whether the
    // load succeeds or not.
    s_pendingFileBuffer = index;
    return true;
}

// Runs the queued load, if any. Returns true only when a state was loaded in full; false covers an
// empty queue as well as a failure.
bool Check_LoadGameState() {
    if (s_queuedBuffer == -1) return false;
    IBuffer* buffer = GetIBuffer(s_queuedBuffer);
    // The queue is emptied before the load runs, so a failed load is not tried again at the next
    // check.
    s_queuedBuffer = -1;
    const bool ok = buffer && LoadQueued(buffer);
    // Must follow LoadQueued, which reads from this buffer and also uses the marker to tell a file
    // load from a buffer load.
    FinishLoad();
    return ok;
}

// Drops a queued load without running it, and sets the reported version back to the one this
// program writes.
void SavedGame_Reset() {
    s_queuedBuffer = -1;
    FinishLoad();
    s_saveGameVersion = kSavedGameVersion;
}
