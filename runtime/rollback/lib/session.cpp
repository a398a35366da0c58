/*
 * Turns the game's calls into calls on one installed back end. Each start operation checks its
 * arguments, builds its kind of back end and passes it to Install, which replaces the current one.
 * The other operations go to whatever is installed, and their results come back unchanged. Apart
 * from the back end, the session keeps only the statistics, which idle refreshes and which outlive
 * a close.
 */
#include "runtime/rollback/lib/session.h"

#include <utility>

#include "runtime/rollback/lib/backends/p2p.h"
#include "runtime/rollback/lib/backends/singleplayer.h"
#include "runtime/rollback/lib/backends/watcher_backend.h"
#include "runtime/rollback/lib/backends/synctest.h"
#include "runtime/rollback/lib/game_input.h"

Session::Session() = default;
Session::~Session() = default;

void Session::Install(std::unique_ptr<Backend> backend) {
    // The swap leaves the old back end in the parameter. While its destructor runs, _backend
    // already names the new one, so has_backend stays true throughout.
    std::swap(_backend, backend);
    backend.reset();  // the previous back end, after the new one is in place (F1)
}

int Session::start_singleplayer(SessionListener* listener, bool manual_start, bool use_player_prefs) {
    // Refused before anything is built, so a running session goes on undisturbed.
    if (!listener) return RESULT_INVALID_REQUEST;
    Install(std::make_unique<SinglePlayerBackend>(listener, manual_start, use_player_prefs));
    return RESULT_OK;
}

int Session::start_synctest(SessionListener* listener, const char* game, int num_players, int input_size,
                            bool manual_start, bool use_player_prefs) {
    // The limit applies to one player's input, not to the sum over the players as in
    // start_spectating.
    if (!listener || num_players < 1 || num_players > UDP_MSG_MAX_PLAYERS || input_size < 1 ||
        input_size > GameInput::Capacity) {
        return RESULT_INVALID_REQUEST;
    }
    Install(std::make_unique<SyncTestBackend>(listener, game, num_players, input_size, manual_start, use_player_prefs));
    return RESULT_OK;
}

int Session::start_relay(SessionListener* listener, const char* game, int input_size, unsigned relay_number,
                         const char* relay_address, unsigned short relay_port, long long relay_value,
                         const char* player_token, bool manual_start, bool use_player_prefs) {
    if (!listener || input_size < 1 || input_size > GameInput::Capacity) return RESULT_INVALID_REQUEST;
    auto backend = std::make_unique<Peer2PeerBackend>(listener, game, input_size, relay_number, relay_address,
                                                      relay_port, relay_value, manual_start, use_player_prefs);
    // The pointer is taken before the move empties `backend`; it stays usable because _backend
    // then owns the object.
    Backend* installed = backend.get();
    Install(std::move(backend));
    // The token is set after the installation, so a refused token still leaves this back end in
    // place of the previous one. A caller that does not want it must call close.
    return installed->SetPlayerToken(player_token);
}

int Session::start_spectating(SessionListener* listener, const char* game, int num_players, int input_size,
                              unsigned short local_port, char* host_address, unsigned short host_port) {
    // All players' inputs share one record, so the product is limited: with 30 bytes, 4 players of
    // 7 bytes (28) fit and 4 of 8 (32) are refused.
    if (!listener || num_players < 1 || num_players > UDP_MSG_MAX_PLAYERS || input_size < 1 ||
        num_players * input_size > GameInput::Capacity) {
        return RESULT_INVALID_REQUEST;
    }
    Install(std::make_unique<SpectatorBackend>(listener, game, local_port, num_players, input_size, host_address,
                                               host_port));
    return RESULT_OK;
}

int Session::add_player(Player& player, int& handle) {
    // Without a back end `handle` keeps its old value, so check the result before using it.
    return _backend ? _backend->AddPlayer(player, handle) : RESULT_NO_SESSION;
}

int Session::set_frame_delay(int frames) { return _backend ? _backend->SetFrameDelay(frames) : RESULT_NO_SESSION; }

int Session::idle() {
    if (!_backend) return RESULT_NO_SESSION;
    const int result = _backend->DoPoll();
    // Runs after the poll, so the figures include its effects, and also when the poll returned an
    // error.
    _backend->UpdateStats(_stats);
    return result;
}

int Session::add_local_input(int handle, void* values, int size) {
    return _backend ? _backend->AddLocalInput(handle, values, size) : RESULT_NO_SESSION;
}

int Session::synchronize_input(void* values, int size, int& disconnect_flags) {
    // Without a back end neither the values nor the flags are written.
    return _backend ? _backend->SyncInput(values, size, disconnect_flags) : RESULT_NO_SESSION;
}

int Session::disconnect_player(int handle) { return _backend ? _backend->DisconnectPlayer(handle) : RESULT_NO_SESSION; }

// Ends a normal frame and also each frame that the listener re-simulates during a rollback.
int Session::advance_frame() { return _backend ? _backend->IncrementFrame() : RESULT_NO_SESSION; }

int Session::get_network_stats(int handle, NetworkStats& stats) {
    // The back end takes the statistics first and the handle second, the reverse of this method.
    return _backend ? _backend->GetNetworkStats(stats, handle) : RESULT_NO_SESSION;
}

int Session::close() {
    if (!_backend) return RESULT_NO_SESSION;
    // Destroys the back end at once, so this must not be called from a listener callback, which
    // runs inside it. A second close returns RESULT_NO_SESSION.
    _backend.reset();
    return RESULT_OK;
}

int Session::set_disconnect_timeout(int ms) {
    return _backend ? _backend->SetDisconnectTimeout(ms) : RESULT_NO_SESSION;
}

int Session::set_disconnect_notify_start(int ms) {
    return _backend ? _backend->SetDisconnectNotifyStart(ms) : RESULT_NO_SESSION;
}

int Session::set_report_checksum(bool report) {
    return _backend ? _backend->SetReportChecksum(report) : RESULT_NO_SESSION;
}

int Session::use_random_input(bool use) { return _backend ? _backend->UseRandomInput(use) : RESULT_NO_SESSION; }

int Session::sync_on_frame(bool apply) { return _backend ? _backend->SyncOnFrame(apply) : RESULT_NO_SESSION; }

// The result is a frame number, so RESULT_NO_SESSION (1) would read as frame 1; -1 can't be
// mistaken for a frame.
int Session::get_last_confirmed_frame() { return _backend ? _backend->GetLastConfirmedFrame() : -1; }

int Session::start_game() { return _backend ? _backend->StartGame() : RESULT_NO_SESSION; }

int Session::send_chat_message(const char* text, int addressee) {
    return _backend ? _backend->SendChatMsg(text, addressee) : RESULT_NO_SESSION;
}

int Session::set_player_prefs(char* data, unsigned size) {
    return _backend ? _backend->SetPlayerPrefs(data, size) : RESULT_NO_SESSION;
}

int Session::set_player_prefs(char* data, unsigned size, unsigned player) {
    // This overload also names the player; the one above leaves that argument out.
    return _backend ? _backend->SetPlayerPrefs(data, size, player) : RESULT_NO_SESSION;
}

int Session::set_extra_network_latency(int ms) {
    return _backend ? _backend->SetExtraNetworkLatency(ms) : RESULT_NO_SESSION;
}
