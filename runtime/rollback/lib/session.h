#pragma once
// The rollback library's facade: it owns at most one back end and forwards
// every operation to it; without one every operation returns
// RESULT_NO_SESSION and get_last_confirmed_frame -1.
//
//  F1. A start operation builds the new back end, installs it, and only then
//      destroys the previous one. A start refused for its arguments
//      (RESULT_INVALID_REQUEST) changes nothing.
//  F2. Calling order of a frame: idle, add_local_input for the local player,
//      synchronize_input, the frame's simulation, advance_frame.
#include <memory>

#include "runtime/rollback/lib/backend.h"
#include "runtime/rollback/lib/session_types.h"

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int start_singleplayer(SessionListener* listener, bool manual_start, bool use_player_prefs);
    // 1 ... 4 players of 1 ... 30 input bytes each; `game` is not used.
    int start_synctest(SessionListener* listener, const char* game, int num_players, int input_size, bool manual_start,
                       bool use_player_prefs);
    // Two to four players through a relay server; the result is the token's
    // (RESULT_INVALID_TOKEN keeps the session, with no token).
    int start_relay(SessionListener* listener, const char* game, int input_size, unsigned relay_number,
                    const char* relay_address, unsigned short relay_port, long long relay_value,
                    const char* player_token, bool manual_start, bool use_player_prefs);
    // Follows a host; players x input size at most 30 bytes.
    int start_spectating(SessionListener* listener, const char* game, int num_players, int input_size,
                         unsigned short local_port, char* host_address, unsigned short host_port);
    int add_player(Player& player, int& handle);
    int set_frame_delay(int frames);
    int idle();
    int add_local_input(int handle, void* values, int size);
    int synchronize_input(void* values, int size, int& disconnect_flags);
    int disconnect_player(int handle);
    int advance_frame();
    int get_network_stats(int handle, NetworkStats& stats);
    int close();
    int set_disconnect_timeout(int ms);
    int set_disconnect_notify_start(int ms);
    int set_report_checksum(bool report);
    int use_random_input(bool use);
    int sync_on_frame(bool apply);
    int get_last_confirmed_frame();
    int start_game();
    int send_chat_message(const char* text, int addressee);
    int set_player_prefs(char* data, unsigned size);
    int set_player_prefs(char* data, unsigned size, unsigned player);
    int set_extra_network_latency(int ms);

    // The statistics idle refreshes.
    Stats& stats() { return _stats; }
    bool has_backend() const { return _backend != nullptr; }

private:
    void Install(std::unique_ptr<Backend> backend);

    std::unique_ptr<Backend> _backend;
    Stats _stats;
};
