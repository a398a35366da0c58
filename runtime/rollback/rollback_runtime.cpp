/*
 * Runs a rollback multiplayer session on top of the runner's usual step phases. StartGame creates
 * the session, registers its players and installs Multiplayer_Step, which lets the session do its
 * work, feeds it the local input, simulates a frame and draws. The session calls back through
 * KVSessionListener for events, for saving and loading states and for frames it wants simulated;
 * those frames go through the same Multiplayer_Step_Advance as a normal step. Both sides share
 * multiplayerVars. An exception thrown in a callback is kept and raised again only after the
 * session call has returned, and leaving is a flag that a later step carries out.
 */
#include "runtime/rollback/rollback_runtime.h"

#include <zlib.h>

#include <cstring>
#include <exception>

#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"
#include "runtime/gamelib/game_functions.h"
#include "runtime/rollback/rollback_checks.h"
#include "runtime/rollback/rollback_input.h"
#include "runtime/rollback/rollback_state.h"
#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/run/frame_loop.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/random_functions.h"

namespace Rollback {

namespace {

// Before the session: a session left at exit is destroyed first, and its
// back end still returns its buffers to the listener.
KVSessionListener kvSessionListener;

}  // namespace

MultiplayerVars multiplayerVars;
// Null until StartGame has a session that started without an error, and null again as soon as
// reset_game_state begins to destroy it. Listener code can run in both phases, so it tests this
// pointer before using it.
std::unique_ptr<Session> multiplayer;
// Microseconds on the clock of Timing_Time. While it lies in the future Multiplayer_Step simulates
// nothing; 0 means that no wait is pending.
int64_t timesync_sleep_until = 0;

namespace {

// The first exception caught in a listener call. While it is set, Guarded skips further
// operations, so the first error is the one reported.
std::exception_ptr s_pending;

constexpr uint32_t kMemberAttrs = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
// Decompressed states are refused beyond this.
constexpr size_t kMaxInflatedState = size_t(64) << 20;
constexpr int kOtherEvent = 7, kRollbackStartEvent = 77, kRollbackEvent = 78;

// Runs a listener operation; a script error is kept for later (T2). False
// when it failed or one was already kept.
template <typename F>
bool Guarded(F&& f) {
    if (s_pending) return false;
    try {
        f();
        return true;
    } catch (...) {
        s_pending = std::current_exception();
        return false;
    }
}

// Gives even an empty request one byte, so the session gets a distinct pointer to hand back.
// Buffers given to the session must come from here, because free_buffer releases them with
// delete[].
unsigned char* NewBuffer(size_t n) { return new unsigned char[n ? n : 1]; }

// Keeps exactly the current event parameter registered as a global object, so the struct outlives
// the event until the next one replaces it. Assigning event_param directly would skip the
// RemoveGlobalObject of the old struct.
void SetParam(VXObjectBase* param) {
    VXObjectBase*& held = multiplayerVars.event_param;
    if (held == param) return;
    if (held) RemoveGlobalObject(held);
    held = param;
    if (held) AddGlobalObject(held);
}

// Raises a guard reason around a phase; restores the counter whatever
// happens inside.
struct ManagedGuard {
    // The counter lets guards nest: the default text comes back only when the outermost guard
    // ends, and the destructor also runs when a script error unwinds the phase.
    explicit ManagedGuard(const char* why) {
        g_managedObjectGuardError = why;
        ++g_nManagedObjectGuard;
    }
    ~ManagedGuard() {
        --g_nManagedObjectGuard;
        if (g_nManagedObjectGuard == 0) g_managedObjectGuardError = "No error";
    }
};

// The game's random state around a phase (T1).
struct GameRandom {
    // Holds the runner's own random state while the game's is installed. The destructor stores the
    // advanced game state back, so the next phase continues the sequence instead of repeating it.
    RndState main;
    GameRandom() { OverrideRndState(main, multiplayerVars.game_random_state); }
    ~GameRandom() { RestoreRndState(main, multiplayerVars.game_random_state); }
};

void Leave() { should_leave_game(); }

const PlayerInfo* InfoOf(int player) {
    auto it = multiplayerVars.player_info.find(player);
    return it == multiplayerVars.player_info.end() ? nullptr : &it->second;
}

bool AddStructString(VXObjectBase* s, const char* key, const std::string& v) {
    return s->Add(key, v.c_str(), kMemberAttrs) != nullptr;
}

}  // namespace

// ---- Random state, objects, small services ------------------------------------------

void OverrideRndState(RndState& main, const RndState& game) {
    // The current state must be read before the game's replaces it; in the other order the
    // runner's own sequence would be lost. RestoreRndState mirrors this, reading the game's state
    // first.
    GetRndState(main);
    SetRndState(game);
    g_randomSeedGuard = 1;
}

void RestoreRndState(const RndState& main, RndState& game) {
    GetRndState(game);
    SetRndState(main);
    g_randomSeedGuard = 0;
}

// The object comes back without being registered as a global object. A caller that creates more
// objects or runs scripts before handing it on has to register it first, as on_event does.
VXObjectBase* AllocateGenericObject() {
    RValue made;
    made.kind = VALUE_UNDEFINED;
    made.flags = 0;
    made.v64 = 0;
    VXSetInstance(&made);
    JS_GenericObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    return made.pObj;
}

void RaisePendingError() {
    if (!s_pending) return;
    std::exception_ptr e = s_pending;
    // Cleared before the rethrow, so that an enclosing Guarded can keep the same error again. This
    // happens when Multiplayer_Step_Advance runs as a listener callback and raises an error inside
    // it.
    s_pending = nullptr;
    std::rethrow_exception(e);
}

SessionListener* multiplayerGetSessionListener() { return &kvSessionListener; }

void Runner_StartRollbackMultiplayerGame() {
    g_enableManagedObjects = true;
    // The flag is set before the rebuild so that the collision tree is built under the new
    // setting. With no room running there is no tree to rebuild and only the flags change.
    g_CollisionTestFlags |= collision_flags::kManaged;
    if (rooms::Run_Room) RebuildTree(false);
}

void Runner_EndRollbackMultiplayerGame() {
    g_enableManagedObjects = false;
    g_CollisionTestFlags &= ~collision_flags::kManaged;
    if (rooms::Run_Room) RebuildTree(false);
}

// Serializes a script value into the fixed array of a PlayerPref. Returns false and leaves `out`
// untouched when the value cannot be serialized or takes more bytes than the array holds; exactly
// the array's size still fits.
bool MakePlayerPref(const RValue* value, PlayerPref& out) {
    std::string error;
    // A value that cannot be stored raises its error while it is written.
    const std::vector<uint8_t> bytes = SerializeValue(value, &error);
    if (!error.empty()) return false;
    if (bytes.size() > sizeof out.data) {
        VXError("Player preferences take %d bytes, more than the %d a player may have.", int(bytes.size()),
                int(sizeof out.data));
        return false;
    }
    out = PlayerPref{};
    std::memcpy(out.data, bytes.data(), bytes.size());
    out.size = uint32_t(bytes.size());
    out.set = 1;
    return true;
}

// Overwrites `out` without freeing what it held, so it may be passed uninitialised. Preferences
// that were never set give undefined. The caller frees the result with FREE_RValue, as
// Create_Player and on_event do.
void PlayerPrefToRValue(const PlayerPref& pref, RValue* out) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    if (!pref.set) return;
    std::string error;
    const size_t n = pref.size < sizeof pref.data ? pref.size : sizeof pref.data;
    if (!DeserializeValue(pref.data, n, out, &error)) VXError("%s", error.c_str());
}

// ---- Players --------------------------------------------------------------------------

void set_player_info(int player, bool guest) {
    PlayerInfo info;
    info.name = "player " + std::to_string(player);
    info.status = "JOINED";
    info.guest = guest;
    info.avatar_sprite = Sprite_AddEmpty(nullptr);
    if (CSprite* sprite = Sprite_Data(info.avatar_sprite)) {
        // A flat 64x64 placeholder, 4096 equal pixels. Its size matters: is_ready_to_start holds
        // the game back while a listed player's avatar is missing or 1x1, and this one passes.
        std::vector<uint32_t> pixels(64 * 64, 0xFF808080u);
        sprite->LoadFromData(pixels.data(), 64, 64, 1, false, false, false, 0, 0, true);
    }
    multiplayerVars.player_info[player] = std::move(info);
}

void Set_Player_Status(int player, const char* status) {
    auto it = multiplayerVars.player_info.find(player);
    if (it != multiplayerVars.player_info.end()) it->second.status = status;
}

// Falls back to the layer named "Instances" when no player layer was set. Returns null after
// raising the error, so callers still have to test the result.
rooms::CLayer* GetPlayerLayer() {
    const char* name = multiplayerVars.player_layer.empty() ? "Instances" : multiplayerVars.player_layer.c_str();
    rooms::CLayer* layer = rooms::Run_Room ? rooms::CLayerManager::GetLayerFromName(rooms::Run_Room, name) : nullptr;
    if (!layer)
        VXErrorC(
            "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
            "function or create Instances layer.");
    return layer;
}

// False stands for "create no player objects": either none was defined (-1), where the game is
// expected to make its own, or the defined object does not exist. Neither case raises a script
// error; both only write to the console.
bool Is_Player_Config_Valid() {
    if (multiplayerVars.player_object == -1) {
        dbg_csol->Output(
            "If player objects are created manually, make sure they are managed or multiplayer may not work "
            "correctly.\n");
        return false;
    }
    if (!gamedata::Object_Exists(multiplayerVars.player_object)) {
        dbg_csol->Output("Could not find the provided player object: %d.\n", multiplayerVars.player_object);
        return false;
    }
    return true;
}

// Adds the instance, records its id in players and fills in the player variables before either of
// its two events runs, so that their code can already read them. CREATE_STARTED is set between the
// two events.
void Create_Player(rooms::CLayer* layer, int p) {
    dbg_csol->Output("Creating player object for player %d.\n", p);
    if (!Is_Player_Config_Valid() || !layer || !rooms::Run_Room) return;
    const int object = multiplayerVars.player_object;
    CInstance* inst = rooms::Run_Room->AddInstance(0, 0, layer, object);
    if (!inst) return;
    // Checked before the id is recorded: an unmanaged instance raises an error and never gets into
    // players, where the entry stays as it was.
    if (!(inst->m_Instflags & INSTANCE_FLAG_MANAGED)) {
        VXErrorC("Player objects must be managed when running multiplayer games.");
        return;
    }
    multiplayerVars.players[p] = inst->i_id;
    const PlayerInfo* info = InfoOf(p);
    if (info) {
        // A missing PlayerInfo is accepted only with a single player or in a sync test, where
        // player 1 would be named "local player 1". In other sessions it raises an error.
        AddStructString(inst, "player_name", info->name);
    } else if (multiplayerVars.num_players == 1 || multiplayerVars.session_type == kSyncTest) {
        AddStructString(inst, "player_name", "local player " + std::to_string(p));
    } else {
        VXError("Failed to get user info for player_id %d.", p);
    }
    inst->Add("player_id", double(p), kMemberAttrs);
    inst->Add("player_local", p == multiplayerVars.player_id, kMemberAttrs);
    if (info) {
        AddStructString(inst, "player_avatar_url", info->avatar_url);
        inst->Add("player_avatar_sprite", double(info->avatar_sprite), kMemberAttrs);
        AddStructString(inst, "player_type", info->guest ? "Guest" : "User");
        AddStructString(inst, "player_user_id", info->user_id);
    }
    RValue prefs;
    prefs.v64 = 0;
    prefs.flags = 0;
    prefs.kind = VALUE_UNDEFINED;
    if (auto it = multiplayerVars.player_prefs.find(p); it != multiplayerVars.player_prefs.end())
        PlayerPrefToRValue(it->second, &prefs);
    inst->Add("player_prefs", prefs, kMemberAttrs);
    FREE_RValue(&prefs);
    gamedata::Perform_Event_Object(inst, inst, object, 14, 0, true);
    inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
    gamedata::Perform_Event_Object(inst, inst, object, 0, 0, true);
}

void Create_Player(int player) {
    if (rooms::CLayer* layer = GetPlayerLayer()) Create_Player(layer, player);
}

void Create_Players() {
    dbg_csol->Output("Creating %d player objects in room.\n", int(multiplayerVars.players.size()));
    rooms::CLayer* layer = GetPlayerLayer();
    if (!layer) return;
    // The keys are copied first because Create_Player writes to the same map and runs the new
    // instance's events. Looping over the copy keeps the iteration independent of what they do to
    // players.
    std::vector<int32_t> keys;
    for (const auto& [p, id] : multiplayerVars.players) keys.push_back(p);
    for (int32_t p : keys) Create_Player(layer, p);
}

// Gathers the active managed instances that are neither marked nor destroyed by a rollback, then
// checks the persistent ones against that set. An instance with both MANAGED and MARKED fails the
// comparison, since the masked flags must equal MANAGED alone. It runs when play starts and after
// a room change, each time before players are created.
void Check_Dead_Refs() {
    std::vector<CInstance*> live;
    if (rooms::CRoom* room = rooms::Run_Room)
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive)
            if ((inst->m_Instflags & (INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_MARKED | INSTANCE_FLAG_ROLLBACK_DESTROY)) ==
                INSTANCE_FLAG_MANAGED)
                live.push_back(inst);
    DeadRefsCheckContext check(live);
    for (CInstance* inst : live)
        if (inst->m_Instflags & INSTANCE_FLAG_PERSISTENT) check.CheckInstance(inst);
}

void StartManagedInstances() {
    for (CInstance* inst : ManagedInstances()) inst->i_imageindex = 0;
}

// ---- Events ---------------------------------------------------------------------------

void Multiplayer_Call_Event(int64_t id, VXObjectBase* param) {
    // The id and the parameter are set before the event is performed, because handlers find them
    // in multiplayerVars. Both keep their values afterwards, until the next event or a reset.
    multiplayerVars.event_id = id;
    SetParam(param);
    gamedata::Perform_Event_All(kOtherEvent, kRollbackEvent);
}

void Multiplayer_Call_Started(VXObjectBase* param) {
    multiplayerVars.event_id = 0;
    SetParam(param);
    gamedata::Perform_Event_All(kOtherEvent, kRollbackStartEvent);
}

namespace {

// late_join is reported only with the first start. A struct made for a later room change always
// says false, even on a peer that did join late.
VXObjectBase* StartStruct(bool first) {
    VXObjectBase* s = AllocateGenericObject();
    s->Add("num_players", double(multiplayerVars.num_players), kMemberAttrs);
    s->Add("player_id", double(multiplayerVars.player_id), kMemberAttrs);
    s->Add("first_start", first, kMemberAttrs);
    s->Add("late_join", first ? multiplayerVars.late_join : false, kMemberAttrs);
    return s;
}

// Enters -1 for players whose instance does not exist yet; Create_Players later replaces it with
// the instance id. A sync test lists all players from 0 to num_players - 1, since it has no peers
// to announce them. A late joiner keeps its list, its random state and the image indexes of its
// instances as they are, because it enters a game already in progress.
void GameStartsRunning() {
    MultiplayerVars& mv = multiplayerVars;
    if (!mv.late_join) mv.players[mv.player_id] = -1;
    if (mv.session_type == kSyncTest)
        for (int i = 0; i < mv.num_players; ++i) mv.players[i] = -1;
    // Network sessions are left out here because SeatAssigned has already sized their buffers,
    // once the player count was known.
    if (mv.session_type == kSinglePlayer || mv.session_type == kSyncTest) InitInputBuffers(mv.num_players);
    mv.game_running = true;
    SetCurrentRollbackFrame(mv.current_frame);
    if (!mv.late_join) {
        InitRandom(0);
        StartManagedInstances();
    }
}

// A frame of 0 or more marks a late join and becomes the current frame: with 120 the peer counts
// on from frame 120. A negative frame means a normal start at 0. The seed is fixed, so that peers
// begin with the same random sequence.
void SeatAssigned(const Event& e) {
    MultiplayerVars& mv = multiplayerVars;
    InitRandom(0);
    mv.current_frame = 0;
    if (e.u.seat_assigned.frame >= 0) {
        mv.late_join = true;
        mv.current_frame = e.u.seat_assigned.frame;
    }
    mv.player_id = e.u.seat_assigned.player;
    mv.num_players = e.u.seat_assigned.num_players;
    mv.connected = true;
    if (multiplayer) {
        multiplayer->set_frame_delay(mv.input_frame_delay);
        multiplayer->set_extra_network_latency(mv.extra_network_latency);
        if (mv.use_player_prefs && mv.default_prefs.set)
            multiplayer->set_player_prefs(reinterpret_cast<char*>(mv.default_prefs.data), mv.default_prefs.size);
    }
    InitInputBuffers(mv.num_players);
}

}  // namespace

// Turns a session event into state changes and a parameter struct, then raises the script event
// after the switch. Cases that break reach that call, including those that request leaving, so the
// game still hears why. SESSION_RUNNING and WAIT_RECOMMENDED return early and raise no such event.
void KVSessionListener::on_event(const Event& e) {
    Guarded([&] {
        MultiplayerVars& mv = multiplayerVars;
        VXObjectBase* s = AllocateGenericObject();
        // Kept alive while the event's own handling makes more objects.
        AddGlobalObject(s);
        struct Unroot {
            VXObjectBase* s;
            // Once Multiplayer_Call_Event has made the struct the event parameter, SetParam is in
            // charge of its registration and it must stay. On an early return or an error before
            // that point it is removed here.
            ~Unroot() {
                if (s != multiplayerVars.event_param) RemoveGlobalObject(s);
            }
        } unroot{s};
        auto setPlayer = [&](int player) { s->Add("player_id", double(player), kMemberAttrs); };
        switch (e.code) {
        case PEER_CONNECTED:
            dbg_csol->Output("Connected to player %d.\n", e.u.player.player);
            mv.players[e.u.player.player] = -1;
            setPlayer(e.u.player.player);
            break;
        case PEER_SYNC_PROGRESS: {
            const auto& p = e.u.sync_progress;
            // Logged only for the first step of the exchange. With a total of 5 that prints 20%;
            // the test on total avoids a division by zero.
            if (p.count == 1)
                dbg_csol->Output("Synchronizing with player %d, progress: %d%%\n", p.player,
                                 p.total ? 100 / p.total : 0);
            setPlayer(p.player);
            s->Add("count", double(p.count), kMemberAttrs);
            s->Add("total", double(p.total), kMemberAttrs);
            break;
        }
        case PEER_SYNCED:
            dbg_csol->Output("Synchronized with player %d.\n", e.u.player.player);
            setPlayer(e.u.player.player);
            break;
        case SESSION_RUNNING:
            dbg_csol->Output("Game is running! You are player %u.\n", unsigned(mv.player_id));
            GameStartsRunning();
            return;
        case PEER_DISCONNECTED: {
            const int p = e.u.player.player;
            dbg_csol->Output("Disconnected from player %u.\n", unsigned(p));
            auto it = mv.players.find(p);
            if (it != mv.players.end()) {
                // The instance is destroyed before the entry goes, since the entry is where its id
                // is kept. An id of -1 means that no instance was created, so there is nothing to
                // destroy.
                if (it->second != -1) DoInstanceDestroy(nullptr, nullptr, it->second, true, false);
                mv.players.erase(p);
            }
            Set_Player_Status(p, status_disconnected);
            setPlayer(p);
            break;
        }
        case WAIT_RECOMMENDED: {
            double fps = g_GameTimer.GetFPS();
            if (!(fps > 0)) fps = 60;
            // Turns frames into a pause: 3 frames at 60 fps give 3 * 1000000 / 60 = 50000
            // microseconds from now. A rate that is zero, negative or not a number is replaced by
            // 60 just above, which also keeps the division valid.
            timesync_sleep_until = Timing_Time() + int64_t(double(e.u.wait.frames) * 1000000.0 / fps);
            return;
        }
        case PEER_INTERRUPTED:
            dbg_csol->Output("Connection to player %u interrupted, timeout: %d\n", unsigned(e.u.interrupted.player),
                             e.u.interrupted.disconnect_timeout);
            Set_Player_Status(e.u.interrupted.player, status_interrupted);
            setPlayer(e.u.interrupted.player);
            s->Add("timeout", double(e.u.interrupted.disconnect_timeout), kMemberAttrs);
            break;
        case PEER_RESUMED:
            dbg_csol->Output("Connection to player %u resumed.\n", unsigned(e.u.player.player));
            Set_Player_Status(e.u.player.player, status_resumed);
            setPlayer(e.u.player.player);
            break;
        case ROOM_FULL:
            dbg_csol->Output("Game is full!\n");
            Leave();
            break;
        case SEAT_ASSIGNED:
            dbg_csol->Output("Server says you are player %d of total %d players.\n", e.u.seat_assigned.player,
                             e.u.seat_assigned.num_players);
            SeatAssigned(e);
            setPlayer(e.u.seat_assigned.player);
            s->Add("num_players", double(e.u.seat_assigned.num_players), kMemberAttrs);
            break;
        case CLIENT_REJECTED:
            dbg_csol->Output("Client version unsupported\n");
            Leave();
            break;
        case PROTOCOL_UNSUPPORTED:
            dbg_csol->Output("Unsupported protocol version. Error: %s\n", e.u.protocol_unsupported.text);
            Leave();
            break;
        case GAME_ENDED:
            dbg_csol->Output("The game has ended. Error: %s\n", e.u.game_ended.text);
            Runner_EndRollbackMultiplayerGame();
            Leave();
            break;
        case CHAT_RECEIVED: {
            const auto& c = e.u.chat;
            if (c.addressee == -1)
                dbg_csol->Output("Received chat message from player %d to everyone: \"%s\".\n", c.sender, c.text);
            else
                dbg_csol->Output("Received chat message from player %d to %d: \"%s\".\n", c.sender, c.addressee,
                                 c.text);
            s->Add("message", c.text, kMemberAttrs);
            s->Add("from", double(c.sender), kMemberAttrs);
            s->Add("to", double(c.addressee), kMemberAttrs);
            break;
        }
        case PREFS_RECEIVED: {
            const auto& p = e.u.prefs;
            dbg_csol->Output("Preferences set for player %d.\n", p.player);
            PlayerPref pref;
            // The received size is cut to the array, so the copy cannot run past it. The stored
            // entry is what Create_Player later turns into player_prefs.
            pref.size = p.size < sizeof pref.data ? p.size : uint32_t(sizeof pref.data);
            std::memcpy(pref.data, p.data, pref.size);
            pref.set = 1;
            mv.player_prefs[p.player] = pref;
            RValue value;
            PlayerPrefToRValue(pref, &value);
            s->Add("preferences", value, kMemberAttrs);
            FREE_RValue(&value);
            setPlayer(p.player);
            break;
        }
        case LATENCY_TOO_HIGH:
            dbg_csol->Output("Latency too high, not allowed to join game.\n");
            Leave();
            break;
        case PLAYER_JOINED:
            dbg_csol->Output("Player %d joined the game.\n", e.u.player_joined.player);
            Create_Player(e.u.player_joined.player);
            break;
        default:
            break;
        }
        Multiplayer_Call_Event(e.code, s);
    });
}

// Says yes at once when the game already runs or no players are listed. Otherwise each listed
// player needs a PlayerInfo and an avatar that exists and is not 1x1; one player without them
// holds back the start.
bool KVSessionListener::is_ready_to_start() {
    const MultiplayerVars& mv = multiplayerVars;
    if (mv.game_running || mv.players.empty()) return true;
    if (mv.player_info.empty()) return false;
    for (const auto& [p, id] : mv.players) {
        const PlayerInfo* info = InfoOf(p);
        if (!info || !Sprite_Exists(info->avatar_sprite)) return false;
        const CSprite* sprite = Sprite_Data(info->avatar_sprite);
        if (!sprite || (sprite->m_width == 1 && sprite->m_height == 1)) return false;
    }
    return true;
}

// ---- Saving, loading, buffers ----------------------------------------------------------

unsigned char* KVSessionListener::allocate_buffer(unsigned size) { return NewBuffer(size); }

void KVSessionListener::free_buffer(unsigned char* buffer) { delete[] buffer; }

// The session gets valid buffers even if saving failed: the error waits in s_pending while an
// empty image is returned as a one-byte buffer with size 0. `extra` carries the id list as raw
// 32-bit values.
void KVSessionListener::save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) {
    std::vector<uint8_t> image;
    std::vector<int32_t> ids;
    int bytes = 0, count = 0;
    std::string error;
    const bool ran = Guarded([&] {
        image = SaveState(ids, bytes, count, &error);
        if (multiplayer) {
            multiplayer->stats().state_instance_bytes = bytes;
            multiplayer->stats().state_instance_count = count;
        }
        if (!error.empty()) VXError("%s", error.c_str());
    });
    (void)ran;
    // Keeps the list at one entry or more, so extra_size is at least 4 and load_game_state, which
    // ignores anything shorter, passes a list on.
    if (ids.empty()) ids.push_back(0);
    state = NewBuffer(image.size());
    if (!image.empty()) std::memcpy(state, image.data(), image.size());
    size = int(image.size());
    extra = NewBuffer(ids.size() * 4);
    std::memcpy(extra, ids.data(), ids.size() * 4);
    extra_size = int(ids.size() * 4);
}

void KVSessionListener::load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size) {
    Guarded([&] {
        std::string error;
        const int32_t* ids = extra && extra_size >= 4 ? reinterpret_cast<const int32_t*>(extra) : nullptr;
        if (!LoadState(state, size_t(size > 0 ? size : 0), ids, extra_size / 4, &error))
            VXError("Rollback state could not be loaded: %s.", error.c_str());
    });
}

// Leaves `out` null and `out_size` 0 on failure, which is how the session can tell. The data is
// packed into a temporary of the worst-case size first, so the buffer handed over is only as large
// as the result.
void KVSessionListener::compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) {
    out = nullptr;
    out_size = 0;
    uLongf n = compressBound(size);
    std::vector<uint8_t> packed(n);
    if (compress(packed.data(), &n, in, size) != Z_OK || n == 0) return;
    out = NewBuffer(n);
    std::memcpy(out, packed.data(), n);
    out_size = unsigned(n);
}

void KVSessionListener::decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out,
                                              unsigned& out_size) {
    out = nullptr;
    out_size = 0;
    if (!in || size == 0) return;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    // A first guess that doubles when full: 1000 packed bytes start with 5024, then 10048, then
    // 20096. Doubling stops at kMaxInflatedState.
    std::vector<uint8_t> inflated(size_t(size) * 4 + 1024);
    z.next_in = in;
    z.avail_in = size;
    int rc = Z_OK;
    size_t total = 0;
    while (rc == Z_OK) {
        if (total == inflated.size()) {
            if (inflated.size() >= kMaxInflatedState) break;
            inflated.resize(std::min(inflated.size() * 2, kMaxInflatedState));
        }
        z.next_out = inflated.data() + total;
        z.avail_out = uInt(inflated.size() - total);
        // Z_OK means that more output or input is needed, so the loop goes on. Truncated input
        // ends it with another code, because inflate can make no progress then; only Z_STREAM_END
        // counts as success below.
        rc = inflate(&z, Z_NO_FLUSH);
        total = inflated.size() - z.avail_out;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END || total == 0) {
        dbg_csol->Output("Rollback state does not decompress (more than %zu bytes, or damaged).\n", kMaxInflatedState);
        return;
    }
    out = NewBuffer(total);
    std::memcpy(out, inflated.data(), total);
    out_size = unsigned(total);
}

void KVSessionListener::log_game_state(const char*, unsigned char* state, int size) {
    Guarded([&] {
        dbg_csol->Output("--------------------------\n");
        log_game_state_summary(state, size);
        dbg_csol->Output("\n");
        for (int i = 0; i < size; ++i) {
            dbg_csol->Output("%02x ", state[i]);
            if ((i + 1) % 32 == 0) dbg_csol->Output("\n");
        }
        dbg_csol->Output("\n--------------------------\n");
    });
}

void KVSessionListener::log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) {
    Guarded([&] {
        DumpDiff diff;
        diff.Show(a, a_size, b, b_size);
    });
}

// Simulates one frame at the session's request. The false that Multiplayer_Step_Advance may return
// is not passed on; an error stays in s_pending until the outer session call has returned.
void KVSessionListener::advance_frame() {
    Guarded([] { Multiplayer_Step_Advance(); });
}

void log_instance_info(CInstance* inst) {
    dbg_csol->Output("- %s, x: %4f, y: %4f\n", gamedata::Object_Name(inst->i_objectindex), double(inst->i_x),
                     double(inst->i_y));
}

// Reads the image field by field in its stored order: frame, room, instances, inputs, random
// state. A change to the layout of the saved state must be made here too, or all later fields are
// misread. The instances are built only for printing and freed at the end.
void log_game_state_summary(const unsigned char* data, int size) {
    ByteReader in(data, size_t(size > 0 ? size : 0));
    const uint64_t frame = in.U64();
    const int32_t room = in.S32();
    dbg_csol->Output("** state summary **\n");
    dbg_csol->Output("current frame: %d, current room: %d\n", int(frame), room);
    dbg_csol->Output("size: %d bytes\n\n", size);
    std::vector<CInstance*> instances;
    DeserializeInstances(in, instances);
    dbg_csol->Output("number of instances: %d\n", int(instances.size()));
    for (CInstance* inst : instances) log_instance_info(inst);
    dbg_csol->Output("\n");
    // The image is read with the current size of the combined input, so a state is readable only
    // while the input definition and player count are those it was saved with.
    std::vector<uint8_t> inputs(size_t(GetInputState().GetSize()));
    in.Bytes(inputs.data(), inputs.size());
    dbg_csol->Output("\ninput data:\n");
    for (uint8_t byte : inputs) dbg_csol->Output("%02x ", byte);
    dbg_csol->Output("\n");
    RndState random = {};
    in.Bytes(&random, sizeof random);
    dbg_csol->Output("random state:\n");
    dbg_csol->Output("seed: %d\n", random.seed);
    dbg_csol->Output("index: %d\n", random.index);
    dbg_csol->Output("state: ");
    for (uint32_t word : random.state) dbg_csol->Output("%04x ", word);
    dbg_csol->Output("\n");
    FreeDetached(instances);
    if (in.Failed()) dbg_csol->Output("%s\n", in.Error().c_str());
}

void show_message_in_runner(const char*, ...) {}
void report_status(const char*) {}
void Multiplayer_UpdateStats() {}

// ---- Starting, stepping, leaving -----------------------------------------------------------

void StartGame(int n, int t) {
    MultiplayerVars& mv = multiplayerVars;
    mv.num_players = n;
    mv.session_type = t;
    if (t == kNetwork) {
        mv.session_type = kNoSession;
        VXErrorC("Multiplayer rollback is only supported in the tessaro target.");
        return;
    }
    // Held locally until it has started without an error. If RaisePendingError throws, the session
    // is destroyed on the way out, and neither `multiplayer` nor the step function has been set.
    auto session = std::make_unique<Session>();
    SessionListener* listener = multiplayerGetSessionListener();
    if (t == kSinglePlayer) {
        dbg_csol->Output("Starting in single player mode.\n");
        if (mv.display_events) show_message_in_runner("Starting in single player mode.");
        session->start_singleplayer(listener, mv.manual_start, mv.use_player_prefs);
    } else {
        dbg_csol->Output("Starting in local synctest mode, all events will fire twice.\n");
        if (mv.display_events) show_message_in_runner("Starting in local synctest mode, all events will fire twice.");
        session->start_synctest(listener, "kelvane", n, GetInputSize(), mv.manual_start, mv.use_player_prefs);
        session->use_random_input(mv.use_random_input);
    }
    RaisePendingError();
    multiplayer = std::move(session);
    SetStepFunction(Multiplayer_Step);
    if (t == kSyncTest) SetInRollbackMultiplayer(true);
    mv.player_id = 0;
    const int players = t == kSinglePlayer ? 1 : n;
    for (int i = 0; i < players; ++i) {
        set_player_info(i, i != 0);
        Player player;
        player.type = i == 0 ? PLAYERTYPE_LOCAL : PLAYERTYPE_REMOTE;
        // Player numbers start at 1 while the indexes used elsewhere start at 0: with two players,
        // index 0 is local with number 1 and index 1 is remote with number 2.
        player.player_num = i + 1;
        int handle = 0;
        multiplayer->add_player(player, handle);
        if (mv.default_prefs.set) {
            char* data = reinterpret_cast<char*>(mv.default_prefs.data);
            const int result = t == kSinglePlayer
                                   ? multiplayer->set_player_prefs(data, mv.default_prefs.size)
                                   : multiplayer->set_player_prefs(data, mv.default_prefs.size, unsigned(i));
            if (result != RESULT_OK) VXErrorC("rollback_create_game failed to set the default player preferences.");
        }
        RaisePendingError();
    }
}

// Only sets flags, because it is called from inside session callbacks, where destroying the
// session would pull it away under its own code. Multiplayer_Step does the reset at the start of
// its next call.
void should_leave_game() {
    multiplayerVars.leave_requested = true;
    multiplayerVars.game_running = false;
}

void reset_game_state() {
    dbg_csol->Output("Resetting the game state\n");
    // Moved out first, so that callbacks made during destruction see a null `multiplayer`. Errors
    // they leave behind are dropped right after, since there is no game left to report them to.
    // Settings such as the player object and layer survive this reset; EndOfGame clears them as
    // well.
    std::unique_ptr<Session> session = std::move(multiplayer);
    session.reset();
    s_pending = nullptr;
    MultiplayerVars& mv = multiplayerVars;
    mv.players_pending = true;
    mv.start_event_sent = false;
    mv.game_created = false;
    mv.leave_requested = false;
    mv.connected = false;
    mv.game_running = false;
    mv.late_join = false;
    mv.num_players = 0;
    mv.players.clear();
    mv.player_info.clear();
    mv.player_id = -1;
    mv.session_type = kNoSession;
    mv.use_player_prefs = false;
    mv.default_prefs = PlayerPref{};
    mv.player_prefs.clear();
    mv.current_frame = 0;
    mv.event_id = 0;
    SetParam(nullptr);
    timesync_sleep_until = 0;
    SetStepFunction(nullptr);
    SetInRollbackMultiplayer(false);
}

void EndOfGame() {
    if (multiplayer || multiplayerVars.game_created) {
        reset_game_state();
        ResetInputBuffers();
    }
    if (g_enableManagedObjects) Runner_EndRollbackMultiplayerGame();
    // Has to come before the assignment below, which would overwrite event_param while its object
    // is still registered.
    SetParam(nullptr);
    multiplayerVars = MultiplayerVars{};
    ClearInputDefinition();
    g_randomSeedGuard = 0;
}

// Simulates one frame: fetch the inputs of all players, commit them, update, handle a room change,
// then tell the session that the frame is done. True means that the frame was completed; each
// early false skips the session's advance_frame.
bool Multiplayer_Step_Advance() {
    MultiplayerVars& mv = multiplayerVars;
    if (!multiplayer) return false;
    InputBuffer& scratch = GetInputBuffer();
    int flags = 0;
    const int result = multiplayer->synchronize_input(scratch.GetBuffer(), scratch.GetSize(), flags);
    RaisePendingError();
    if (result != RESULT_OK) return false;
    CommitInputBuffer();
    GetDefaultSteps().Update();
    if (mv.leave_requested) return false;
    if (New_Room != -1) {
        // A room change goes ahead only if the session agrees to it on this frame. On refusal the
        // request is dropped and the frame counter stays, so the frame is run again and can ask
        // for the room anew.
        if (multiplayer->sync_on_frame(true) != RESULT_OK) {
            dbg_csol->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                             long(mv.current_frame), New_Room);
            New_Room = -1;
            return false;
        }
        dbg_csol->Output("Success sync_on_frame: %ld, change room to %d.\n", long(mv.current_frame), New_Room);
    }
    // Raised before the room change, so the new room, its players and the start event already run
    // under the next frame's number.
    ++mv.current_frame;
    SetCurrentRollbackFrame(mv.current_frame);
    SetConfirmedRollbackFrame(multiplayer->get_last_confirmed_frame());
    if (New_Room != -1) {
        if (GetDefaultSteps().CheckRoomChange()) return false;
        Check_Dead_Refs();
        Create_Players();
        VXObjectBase* s = StartStruct(false);
        Multiplayer_Call_Started(s);
    }
    if (!multiplayer) return false;
    multiplayer->advance_frame();
    RaisePendingError();
    return true;
}

// Handles one step's simulation. Before the game runs, only a plain update is done, under a guard
// that forbids changes to managed objects. After that the first step raises the start event, then
// creates the players, and only then is input taken and a frame simulated.
void Multiplayer_Step_Update() {
    MultiplayerVars& mv = multiplayerVars;
    DefaultSteps& steps = GetDefaultSteps();
    steps.HandleIO();
    if (!mv.game_running) {
        ManagedGuard guard("Managed object can't be changed before the game has started");
        steps.Update();
        return;
    }
    if (!mv.start_event_sent) {
        mv.start_event_sent = true;
        Multiplayer_Call_Started(StartStruct(true));
        // The start event may ask for another room. Returning here leaves players_pending set, so
        // the players are created in a later step.
        if (New_Room != -1) return;
    }
    if (mv.players_pending) {
        mv.players_pending = false;
        Check_Dead_Refs();
        if (!mv.late_join) Create_Players();
    }
    if (mv.player_id != -1 && multiplayer) {
        InputBuffer& local = PollInput();
        const int result = multiplayer->add_local_input(mv.player_id, local.GetBuffer(), local.GetSize());
        RaisePendingError();
        // If the session refuses the local input, the frame is not simulated in this step, and the
        // frame counter does not move.
        if (result != RESULT_OK) return;
    }
    Multiplayer_Step_Advance();
}

// Carries out a requested leave before anything touches the session. Otherwise it runs begin,
// session work and update with the game's random state, draws with the runner's own, and ends with
// the game's again, so random calls while drawing cannot shift the simulated sequence.
void Multiplayer_Step(DefaultSteps& steps) {
    MultiplayerVars& mv = multiplayerVars;
    if (mv.leave_requested) {
        reset_game_state();
        ResetInputBuffers();
        return;
    }
    if (!multiplayer) return;
    {
        GameRandom random;
        steps.Begin();
        multiplayer->idle();
        RaisePendingError();
        if (timesync_sleep_until > 0) {
            if (Timing_Time() < timesync_sleep_until) {
                // While waiting, the step still begins, lets the session work and ends, but
                // neither updates nor draws.
                steps.End();
                return;
            }
            timesync_sleep_until = 0;
        }
        Multiplayer_Step_Update();
    }
    {
        ManagedGuard guard("Managed object can't be changed during the draw event");
        steps.Draw();
    }
    GameRandom random;
    steps.End();
}

}  // namespace Rollback
