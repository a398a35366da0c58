#pragma once
// What the single-player and sync-test back ends share: the start of play
// (at once, or at StartGame with manual start or player preferences),
// preferences and chat raised as events to the local listener.
#include "runtime/rollback/lib/backend.h"

class LocalPlay {
public:
    LocalPlay(SessionListener* listener, bool manual_start, bool use_player_prefs)
        : _listener(listener), _manual_start(manual_start), _use_player_prefs(use_player_prefs) {}

    bool Running() const { return _running; }
    // Raises SESSION_RUNNING once the start condition holds.
    void PollStart();
    int StartGame();
    int SendChatMsg(const char* text, int addressee);
    int SetPlayerPrefs(const char* data, unsigned size, int player);

private:
    SessionListener* _listener = nullptr;
    bool _manual_start = false;
    bool _use_player_prefs = false;
    bool _running = false;
    bool _started = false;
    bool _prefs_set = false;
};
