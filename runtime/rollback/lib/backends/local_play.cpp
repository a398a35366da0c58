/*
 * Runs a session with no remote peers: preferences and chat come straight back to the listener as
 * events, and SESSION_RUNNING is raised once. With player preferences the order is SetPlayerPrefs,
 * StartGame, then the PollStart that begins play.
 */
#include "runtime/rollback/lib/backends/local_play.h"

#include <cstring>

void LocalPlay::PollStart() {
    if (_running) return;
    if ((_manual_start || _use_player_prefs) && !_started) return;
    // Set before the event goes out, so a listener that polls again from its callback does not
    // raise it twice.
    _running = true;
    Event event;
    event.code = SESSION_RUNNING;
    _listener->on_event(event);
}

int LocalPlay::StartGame() {
    if (_use_player_prefs && !_prefs_set) return RESULT_INVALID_REQUEST;
    _started = true;
    return RESULT_OK;
}

int LocalPlay::SendChatMsg(const char* text, int addressee) {
    Event event;
    event.code = CHAT_RECEIVED;
    event.u.chat.sender = 0;
    event.u.chat.addressee = addressee;
    if (text) std::strncpy(event.u.chat.text, text, sizeof event.u.chat.text - 1);
    _listener->on_event(event);
    return RESULT_OK;
}

int LocalPlay::SetPlayerPrefs(const char* data, unsigned size, int player) {
    if (!_use_player_prefs || _running) return RESULT_INVALID_REQUEST;
    if (size > unsigned(MAX_PLAYER_PREFS_BYTES)) return RESULT_PREFS_TOO_LARGE;
    Event event;
    event.code = PREFS_RECEIVED;
    event.u.prefs.player = player;
    event.u.prefs.size = size;
    if (data && size) std::memcpy(event.u.prefs.data, data, size);
    _listener->on_event(event);
    _prefs_set = true;
    return RESULT_OK;
}
