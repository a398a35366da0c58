#pragma once
// The runtime's side of a rollback game: the state the rollback built-ins
// configure, the rollback step that replaces the frame's default step while
// a game exists, the player instances, the game's own random sequence, the
// session listener through which the library saves, loads and re-simulates
// frames, the events scripts receive (other events 77 and 78) and leaving.
// Main thread only; the library calls the listener from inside the step.
//
//  T1. Step events, re-simulated frames and the step's end run with the
//      game's random state (the seed read-only); drawing runs with the main
//      one, so random numbers drawn while drawing leave the game alone.
//  T2. A script error raised inside a listener operation never unwinds
//      through the library: the listener answers the library (an empty
//      save, a load or frame that did nothing) and the error is raised once
//      the library call has returned. Until then further callbacks do
//      nothing.
//  T3. Only single-player and sync-test sessions start here; a network
//      session raises an error and none is created.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/random.h"
#include "runtime/rollback/lib/session.h"
#include "runtime/script/value/value.h"

class CInstance;
class DefaultSteps;
class VXObjectBase;
namespace rooms {
class CLayer;
}

namespace Rollback {

struct PlayerInfo {
    std::string name;
    std::string avatar_url;
    int32_t avatar_sprite = -1;
    std::string status;
    bool guest = false;
    std::string user_id;
};

struct PlayerPref {
    uint32_t size = 0;
    uint8_t set = 0;
    uint8_t data[MAX_PLAYER_PREFS_BYTES] = {};
};

enum SessionType : int32_t { kSinglePlayer = 0, kSyncTest = 1, kNetwork = 2, kNoSession = 3 };

struct MultiplayerVars {
    bool players_pending = true;
    bool start_event_sent = false;
    bool game_created = false;
    bool leave_requested = false;
    bool connected = false;
    bool game_running = false;
    bool late_join = false;
    int32_t num_players = 0;
    std::map<int32_t, int32_t> players;
    std::map<int32_t, PlayerInfo> player_info;
    int32_t player_id = -1;
    int32_t input_frame_delay = -1;
    int32_t extra_network_latency = 0;
    int32_t player_object = -1;
    std::string player_layer;
    int32_t session_type = kNoSession;
    bool display_events = true;
    bool use_random_input = true;
    bool manual_start = false;
    bool late_join_allowed = false;
    bool use_player_prefs = false;
    PlayerPref default_prefs;
    std::map<int32_t, PlayerPref> player_prefs;
    int64_t current_frame = 0;
    int64_t event_id = 0;
    VXObjectBase* event_param = nullptr;  // kept alive as a global root while set
    RndState game_random_state = {};
};

extern MultiplayerVars multiplayerVars;
extern std::unique_ptr<Session> multiplayer;
extern int64_t timesync_sleep_until;

inline constexpr const char* status_interrupted = "INTERRUPTED";
inline constexpr const char* status_resumed = "RESUMED";
inline constexpr const char* status_disconnected = "DISCONNECTED";

class KVSessionListener final : public SessionListener {
public:
    void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) override;
    void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override;
    void load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size) override;
    void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override;
    void log_game_state(const char* file_name, unsigned char* state, int size) override;
    void log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) override;
    unsigned char* allocate_buffer(unsigned size) override;
    void free_buffer(unsigned char* buffer) override;
    void advance_frame() override;
    void on_event(const Event& event) override;
    bool is_ready_to_start() override;
};
SessionListener* multiplayerGetSessionListener();

// Raises, once, the script error a listener operation kept (T2).
void RaisePendingError();

// Starts a game of n players of session type t (rollback_create_game,
// after its checks).
void StartGame(int n, int t);
void Multiplayer_Step(DefaultSteps& steps);
void Multiplayer_Step_Update();
bool Multiplayer_Step_Advance();
void should_leave_game();
void reset_game_state();
// The game ends: any rollback game with it, and every setting back to its
// value at program start (the next game starts afresh).
void EndOfGame();

rooms::CLayer* GetPlayerLayer();
void Create_Player(rooms::CLayer* layer, int player);
void Create_Player(int player);
void Create_Players();
bool Is_Player_Config_Valid();
void Set_Player_Status(int player, const char* status);
void set_player_info(int player, bool guest);
void Check_Dead_Refs();
void StartManagedInstances();
void Multiplayer_Call_Event(int64_t id, VXObjectBase* param);
void Multiplayer_Call_Started(VXObjectBase* param);
void OverrideRndState(RndState& main, const RndState& game);
void RestoreRndState(const RndState& main, RndState& game);
VXObjectBase* AllocateGenericObject();
void log_game_state_summary(const unsigned char* data, int size);
void log_instance_info(CInstance* inst);
// The runner shows no messages, statuses or statistics of its own: these do
// nothing.
void show_message_in_runner(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_status(const char* text);
void Multiplayer_UpdateStats();

// Preferences from a value (a script error when its form exceeds the record)
// and back (undefined when unset).
bool MakePlayerPref(const RValue* value, PlayerPref& out);
void PlayerPrefToRValue(const PlayerPref& pref, RValue* out);

// Managed objects and the rollback game mark of the runner.
void Runner_StartRollbackMultiplayerGame();
void Runner_EndRollbackMultiplayerGame();

// The built-ins (rollback_functions.cpp) and the hooks of the read-only
// variables.
void InitMultiplayerFunctions();
void InitMultiplayerVariables();

}  // namespace Rollback
