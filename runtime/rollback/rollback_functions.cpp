// The rollback_* built-ins and the hooks of the read-only rollback_*
// variables (whose rows the game layer registers at their places).
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"
#include "runtime/io/filesystem.h"
#include "runtime/rollback/rollback_input.h"
#include "runtime/rollback/rollback_runtime.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/stdlib/random_functions.h"

namespace Rollback {

// The multiplayer service's hosts (settings of this build); only the API
// host in use is observable (rollback_api_server).
const char* test_api_env = "api.test.multiplayer.kelvane.invalid";
const char* test_fe_env = "test.multiplayer.kelvane.invalid";
const char* stage_api_env = "api.staging.multiplayer.kelvane.invalid";
const char* stage_fe_env = "staging.multiplayer.kelvane.invalid";
const char* prod_api_env = "api.multiplayer.kelvane.invalid";
const char* prod_fe_env = "multiplayer.kelvane.invalid";
// Both hosts start at the production pair. rollback_create_game replaces each one separately when
// the program arguments carry a non-empty value for it, so the two need not come from the same
// environment.
std::string api_env = prod_api_env;
std::string frontend_env = prod_fe_env;

// The text after the first "=" of the first program argument that begins
// with the key and holds "="; empty when none does.
std::string GetParameterByKey(const char* key) {
    // Only the first "=" splits the argument: for the key "api_env", the argument "api_env=a=b"
    // gives "a=b", and "api_env=" ends the search with an empty text, which callers treat like a
    // missing key.
    const size_t keyLength = std::strlen(key);
    for (int i = 1; i < ParamCount(); ++i) {
        char* arg = nullptr;
        ParamStr(&arg, i);
        if (!arg) continue;
        // The text is copied before KV_FREE, because ParamStr hands over a buffer that this loop
        // must release on each round.
        std::string text = arg;
        KV_FREE(arg);
        const size_t eq = text.find('=');
        // compare() limits itself to the characters the text has, so an argument shorter than the
        // key simply compares unequal.
        if (text.compare(0, keyLength, key) == 0 && eq != std::string::npos) return text.substr(eq + 1);
    }
    return {};
}

namespace {

MultiplayerVars& MV() { return multiplayerVars; }

// Guards the setup calls that must come before a game exists. Callers test the result and leave by
// themselves, so they do not depend on VXError never returning.
bool Before(const char* name) {
    if (!MV().game_created) return true;
    VXError("%s must be called before rollback_create_game and rollback_join_game.", name);
    return false;
}

// A struct or instance named by a value: instances and structs as they
// are, numbers (and instance or object references) through the instance
// lookup; null for anything else or when nothing is found.
VXObjectBase* DefinitionSource(const RValue* arg) {
    switch (KindOf(arg)) {
    case VALUE_OBJECT:
        return arg->pObj;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return VXKVL_FindInstance(VXGetInt32(arg, 0));
    case VALUE_REF: {
        // A reference keeps its tag in the upper 32 bits and its index in the lower 32. For
        // example, 0x400000100000007 has the tag 0x4000001 and the index 7, so instance 7 is
        // looked up; any tag but the two named here gives null.
        const uint32_t tag = uint32_t(uint64_t(arg->v64) >> 32);
        if (tag != 0x4000001u && tag != 0x1000000u) return nullptr;
        return VXKVL_FindInstance(int32_t(uint32_t(uint64_t(arg->v64))));
    }
    default:
        return nullptr;
    }
}

// Picks the player a getter is asked about: an explicit argument wins, and otherwise the calling
// instance's own "player_id" variable is used. When neither exists, the caller's message is raised
// and 0 is returned.
int PlayerArgument(CInstance* self, int argc, RValue* args, const char* missing) {
    if (argc > 0) return VXGetInt32(args, 0);
    RValue* cell = self && self->m_vxvarsMap ? self->FindValue("player_id") : nullptr;
    if (!cell || KindOf(cell) == VALUE_UNSET) {
        VXErrorC(missing);
        return 0;
    }
    return int(VXGetRealNoErr(cell, 0));
}

// Runs first in both create and join, before any argument is looked at. From here on Before()
// refuses the setup functions, even when the create call itself is then turned down for its player
// count or input size.
void StartCreation() {
    Runner_StartRollbackMultiplayerGame();
    MV().game_created = true;
    g_randomSeedGuard = 1;
}

// Returns a struct on each path, so a script gets an object even after an error: an empty one for
// a bad player number, otherwise one filled from player_info. With num_players at 2, the players 0
// and 1 are accepted.
VXObjectBase* CreateInfoStruct(int player) {
    VXObjectBase* s = AllocateGenericObject();
    constexpr uint32_t attrs = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    if (player < 0 || player >= MV().num_players) {
        VXError("Info player_id %d is out of range.", player);
        return s;
    }
    auto it = MV().player_info.find(player);
    if (it == MV().player_info.end()) {
        // Without stored user info, a local game still gets a struct, but "player_name" is its
        // only member, such as "local player 0". Scripts cannot count on the avatar, type and user
        // id members here.
        if (MV().num_players == 1 || MV().session_type == kSyncTest)
            s->Add("player_name", ("local player " + std::to_string(player)).c_str(), attrs);
        else
            VXError("Failed to get user info for player_id %d.", player);
        return s;
    }
    const PlayerInfo& info = it->second;
    s->Add("player_name", info.name.c_str(), attrs);
    s->Add("player_avatar_url", info.avatar_url.c_str(), attrs);
    // The sprite index goes in as a double, so scripts see an ordinary real number.
    s->Add("player_avatar_sprite", double(info.avatar_sprite), attrs);
    s->Add("player_type", info.guest ? "Guest" : "User", attrs);
    s->Add("player_user_id", info.user_id.c_str(), attrs);
    return s;
}

// The signature Function_Add expects of a built-in. A function that leaves result alone returns
// whatever the caller put there beforehand.
#define RB_FN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

RB_FN(F_RollbackUseManualStart) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    if (Before("rollback_use_manual_start")) MV().manual_start = true;
}

RB_FN(F_RollbackUseLateJoin) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    if (Before("rollback_use_late_join")) MV().late_join_allowed = true;
}

RB_FN(F_RollbackChat) {
    (void)result, (void)self, (void)other;
    // Only network sessions need the connection; the other session types pass this test whatever
    // connected says.
    if (MV().session_type == kNetwork && !MV().connected)
        return VXErrorC(
            "Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info "
            "event.");
    if (argc > 0) VXGetString(args, 0);
    if (argc > 1) VXGetInt32(args, 1);
}

// Switches preferences on for the game, which the set and get functions check for. The argument is
// optional and becomes the default preferences; the switch stays on even when MakePlayerPref
// cannot convert it.
RB_FN(F_RollbackUsePlayerPrefs) {
    (void)result, (void)self, (void)other;
    if (!Before("rollback_use_player_prefs")) return;
    MV().use_player_prefs = true;
    if (argc > 0) MakePlayerPref(&args[0], MV().default_prefs);
}

RB_FN(F_RollbackSetPlayerPrefs) {
    (void)result, (void)self, (void)other;
    if (!MV().use_player_prefs) VXErrorC("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (MV().game_running) return VXErrorC("rollback_set_player_prefs has to be called before rollback_start_game.");
    if (argc < 1) return;
    // The value is converted into a local first, so a failed conversion leaves the stored defaults
    // as they were.
    PlayerPref pref;
    if (!MakePlayerPref(&args[0], pref)) return;
    // A live session takes the preferences directly, but a network session can do so only once
    // connected. Until then they wait in default_prefs, which is also where
    // rollback_get_player_prefs finds the local player's value.
    if (multiplayer && (MV().session_type != kNetwork || MV().connected)) {
        if (multiplayer->set_player_prefs(reinterpret_cast<char*>(pref.data), pref.size) != RESULT_OK)
            VXErrorC("rollback_set_player_prefs failed to set the preferences.");
        RaisePendingError();
        return;
    }
    MV().default_prefs = pref;
}

RB_FN(F_RollbackGetPlayerPrefs) {
    (void)self, (void)other;
    if (!MV().use_player_prefs) VXErrorC("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    const int player = argc > 0 ? VXGetInt32(args, 0) : MV().player_id;
    // The result is made undefined up front, so a player without stored preferences yields
    // undefined rather than an error.
    FREE_RValue(&result);
    SetUndefined(&result);
    // Before a network game is connected, the local player's preferences are answered from
    // default_prefs. Other players, and all players afterwards, are looked up in player_prefs.
    if (MV().session_type == kNetwork && !MV().connected && player == MV().player_id && MV().default_prefs.set)
        return PlayerPrefToRValue(MV().default_prefs, &result);
    auto it = MV().player_prefs.find(player);
    if (it != MV().player_prefs.end() && it->second.set) PlayerPrefToRValue(it->second, &result);
}

RB_FN(F_RollbackDefinePlayer) {
    (void)result, (void)self, (void)other;
    const int object = argc > 0 ? VXGetInt32(args, 0) : -1;
    // After creation a repeat call is accepted as long as it names the same object; such a call
    // can still change the layer below.
    if (MV().game_created && object != MV().player_object)
        return VXErrorC("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
    // A second argument that is missing or no string keeps the layer set earlier.
    if (argc >= 2 && KindOf(&args[1]) == VALUE_STRING) MV().player_layer = VXGetString(args, 1);
    MV().player_object = object;
}

RB_FN(F_RollbackDefineInput) {
    (void)result, (void)self, (void)other;
    if (!Before("rollback_define_input") || argc < 1) return;
    // A source that cannot be resolved is passed over without an error, and the definition in
    // place stays in force.
    if (VXObjectBase* source = DefinitionSource(&args[0])) SetInputDefinition(source);
}

RB_FN(F_RollbackDefineMockInput) {
    (void)result, (void)self, (void)other;
    if (!Before("rollback_define_mock_input") || argc < 2) return;
    VXObjectBase* source = DefinitionSource(&args[1]);
    if (!source) return;
    // int() cuts off the fraction, so a first argument of 1.9 arrives as 1.
    SetMockInputDefinition(int(VXGetReal(args, 0)), source);
}

// Has no Before() check, so it may be called before or after creation. The value is kept in the
// shared variables and, when a session exists, also passed to it at once; the latency and random
// input functions below work the same way.
RB_FN(F_RollbackDefineInputFrameDelay) {
    (void)result, (void)self, (void)other;
    if (argc < 1) return;
    MV().input_frame_delay = VXGetInt32(args, 0);
    if (multiplayer) multiplayer->set_frame_delay(MV().input_frame_delay);
}

RB_FN(F_RollbackDefineExtraNetworkLatency) {
    (void)result, (void)self, (void)other;
    if (argc < 1) return;
    MV().extra_network_latency = VXGetInt32(args, 0);
    if (multiplayer) multiplayer->set_extra_network_latency(MV().extra_network_latency);
}

// Creates the session: it closes the setup phase, takes host overrides, checks the player count,
// picks the session type, completes the input definition and checks its size, and only then calls
// StartGame. Each refusal returns before StartGame.
RB_FN(F_RollbackCreateGame) {
    (void)other;
    StartCreation();
    // This is only a warning; the game is still created.
    if (self && self->m_kind == OBJECT_KIND_INSTANCE && !(self->m_Instflags & INSTANCE_FLAG_MANAGED))
        dbg_csol->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    if (std::string host = GetParameterByKey("api_env"); !host.empty()) api_env = host;
    if (std::string host = GetParameterByKey("frontend_env"); !host.empty()) frontend_env = host;
    // A call without arguments gives 0 players, which the range check below refuses.
    const int players = argc > 0 ? VXGetInt32(args, 0) : 0;
    if (players < 1 || players > 4)
        return VXError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
    int type = kSyncTest;
    // The second argument asks for a sync test. So (2) and (2, true) give a sync test, (2, false)
    // a network game and (1, false) a single player game.
    if (argc >= 2) type = VXGetBool(args, 1) ? kSyncTest : (players == 1 ? kSinglePlayer : kNetwork);
    if (argc >= 3) VXGetString(args, 2);
    // Must come before the size checks, so that GetInputSize measures the definition StartGame
    // will run with.
    MakeDefaultInputDefinition();
    // A sync test counts the input of all players against one frame, hence the product: 4 players
    // of 10 bytes need 40. A total equal to the limit still passes.
    if (type == kSyncTest && players * GetInputSize() > GAMEINPUT_MAX_BYTES)
        return VXError("rollback_create_game: %d players of %d input bytes each exceed the %d bytes of one frame.",
                       players, GetInputSize(), GAMEINPUT_MAX_BYTES);
    if (type == kSinglePlayer && GetInputSize() > GAMEINPUT_MAX_BYTES)
        return VXError("rollback_create_game: %d input bytes exceed the %d bytes of one frame.", GetInputSize(),
                       GAMEINPUT_MAX_BYTES);
    (void)result;
    StartGame(players, type);
}

// The result is false on every call, but StartCreation has run by then, so the setup functions are
// closed after it just as after a create.
RB_FN(F_RollbackJoinGame) {
    (void)self, (void)other, (void)argc, (void)args;
    StartCreation();
    dbg_csol->Output("Warning: You can only join multiplayer games in the tessaro target.\n");
    VXSetBool(&result, false);
}

RB_FN(F_RollbackStartGame) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    // Does nothing without a session or once the game runs, so repeated calls are harmless to a
    // running game.
    if (multiplayer && !MV().game_running) {
        multiplayer->start_game();
        RaisePendingError();
    }
}

RB_FN(F_RollbackLeaveGame) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    Runner_EndRollbackMultiplayerGame();
    should_leave_game();
}

RB_FN(F_RollbackGetInput) {
    (void)other;
    if (!MV().game_running)
        return VXErrorC("Do not read player input before the game has started. Call to rollback_get_input().");
    const int player = PlayerArgument(
        self, argc, args, "Could not find player_id on this instance, you need to pass it in to rollback_get_input().");
    // The second argument is true only in a sync test, which lets CreateInputStruct treat that
    // session type differently.
    VXSetObject(&result, CreateInputStruct(player, MV().session_type == kSyncTest));
}

RB_FN(F_RollbackGetInfo) {
    (void)other;
    if (!MV().game_running)
        return VXErrorC("Do not read player info before the game has started. Call to rollback_get_info().");
    const int player = PlayerArgument(
        self, argc, args, "Could not find player_id on this instance, you need to pass it in to rollback_get_info().");
    VXSetObject(&result, CreateInfoStruct(player));
}

RB_FN(F_RollbackUseRandomInput) {
    (void)result, (void)self, (void)other;
    if (argc < 1) return;
    MV().use_random_input = VXGetBool(args, 0);
    if (multiplayer) multiplayer->use_random_input(MV().use_random_input);
}

RB_FN(F_RollbackDisplayEvents) {
    (void)result, (void)self, (void)other;
    // Called without an argument, it turns the display on.
    MV().display_events = argc > 0 ? VXGetBool(args, 0) : true;
}

RB_FN(F_RollbackSyncOnFrame) {
    (void)self, (void)other, (void)argc, (void)args;
    // Stays false when there is no session, and also when the session answers anything but
    // RESULT_OK.
    bool synced = false;
    if (multiplayer) {
        synced = multiplayer->sync_on_frame(false) == RESULT_OK;
        RaisePendingError();
    }
    VXSetBool(&result, synced);
}

#undef RB_FN

}  // namespace

// Registers the built-ins under their script names. The handlers test argc themselves before they
// touch args, so a short call falls back to defaults, does nothing or raises an error;
// rollback_create_game looks at up to three arguments.
void InitMultiplayerFunctions() {
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0, false);
    Function_Add("rollback_use_late_join", F_RollbackUseLateJoin, 0, false);
    Function_Add("rollback_chat", F_RollbackChat, 2, false);
    Function_Add("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1, false);
    Function_Add("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1, false);
    Function_Add("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1, false);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1, false);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1, false);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 1, false);
    Function_Add("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1, false);
    Function_Add("rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1, false);
    Function_Add("rollback_create_game", F_RollbackCreateGame, 1, false);
    Function_Add("rollback_join_game", F_RollbackJoinGame, 1, false);
    Function_Add("rollback_start_game", F_RollbackStartGame, 1, false);
    Function_Add("rollback_leave_game", F_RollbackLeaveGame, 1, false);
    Function_Add("rollback_get_input", F_RollbackGetInput, 1, false);
    Function_Add("rollback_get_info", F_RollbackGetInfo, 1, false);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1, false);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1, false);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1, false);
}

// Installs the functions behind the read-only variables. Each one reads the shared state when a
// script asks for the variable, so nothing has to be updated when that state changes.
void InitMultiplayerVariables() {
    SVXBuiltinPlatformHooks& h = g_BuiltinPlatformHooks;
    h.rollbackCurrentFrame = [] { return multiplayerVars.current_frame; };
    // Without a session there is no confirmed frame, and scripts read -1.
    h.rollbackConfirmedFrame = [] { return multiplayer ? int64_t(multiplayer->get_last_confirmed_frame()) : -1; };
    h.rollbackEventId = [] { return multiplayerVars.event_id; };
    h.rollbackEventParam = [] { return multiplayerVars.event_param; };
    h.rollbackGameRunning = [] { return multiplayerVars.game_running; };
    h.rollbackApiHost = [] {
        // The string is static because the caller receives a bare pointer into it. That pointer
        // holds until the next read of the variable assigns the string again.
        static std::string host;
        const std::string given = GetParameterByKey("api_env");
        // The program argument is consulted on each read and wins over api_env, so the variable is
        // right even before rollback_create_game has copied the argument over.
        host = given.empty() ? api_env : given;
        return host.c_str();
    };
}

}  // namespace Rollback
