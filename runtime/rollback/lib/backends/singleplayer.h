#pragma once
// One local player and no network: the inputs of a frame pass straight
// through (several in one frame combine), nothing is rolled back.
#include <cstdint>

#include "runtime/rollback/lib/backend.h"
#include "runtime/rollback/lib/backends/local_play.h"
#include "runtime/rollback/lib/game_input.h"

class SinglePlayerBackend : public Backend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manual_start, bool use_player_prefs);

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* values, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int SyncOnFrame(bool) override { return RESULT_OK; }
    int StartGame() override { return _play.StartGame(); }
    int SendChatMsg(const char* text, int addressee) override { return _play.SendChatMsg(text, addressee); }
    int SetPlayerPrefs(char* data, unsigned size) override { return _play.SetPlayerPrefs(data, size, 0); }
    using Backend::SetPlayerPrefs;
    int GetLastConfirmedFrame() override { return _last_confirmed_frame; }

private:
    LocalPlay _play;
    int _last_confirmed_frame = -1;
    uint8_t _input[GameInput::Capacity] = {};
};
