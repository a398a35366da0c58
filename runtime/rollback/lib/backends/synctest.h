#pragma once
// All players local, the game's determinism checked: after every frame the
// previous frame's state is loaded and the frame simulated again with the
// same inputs; the two states' checksums must agree. Players other than the
// first may be fed random input.
//
//  T1. A frame that follows a synchronisation point (the point itself and
//      the frame after it) is not verified.
//  T2. A difference is reported on standard error and dumped through the
//      listener ("state-original.log", "state-rollback.log" and their
//      difference); the trap is raised only under a debugger, and the test
//      goes on from that frame.
#include <cstdint>
#include <vector>

#include "runtime/rollback/lib/backend.h"
#include "runtime/rollback/lib/backends/local_play.h"
#include "runtime/rollback/lib/game_input.h"
#include "runtime/rollback/lib/sync.h"

class SyncTestBackend : public Backend {
public:
    // 1 ... 4 players of 1 ... 30 input bytes each (Session checks them).
    SyncTestBackend(SessionListener* listener, const char* game, int num_players, int input_size, bool manual_start,
                    bool use_player_prefs);

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* values, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int UseRandomInput(bool use) override;
    int SyncOnFrame(bool apply) override;
    int StartGame() override { return _play.StartGame(); }
    int SendChatMsg(const char* text, int addressee) override { return _play.SendChatMsg(text, addressee); }
    int SetPlayerPrefs(char* data, unsigned size) override { return _play.SetPlayerPrefs(data, size, 0); }
    int SetPlayerPrefs(char* data, unsigned size, unsigned player) override;
    int GetLastConfirmedFrame() override;
    void GenerateRandomInput();

private:
    struct SavedInfo {
        int frame = 0;
        uint32_t checksum = 0;
        std::vector<unsigned char> state;
        std::vector<GameInput> inputs;
    };

    SessionListener* _listener = nullptr;
    Sync _sync;
    int _num_players = 0;
    int _input_size = 0;
    int _last_verified = 0;
    int _sync_point = -1;
    bool _rollingback = false;
    bool _use_random_input = true;
    LocalPlay _play;
    std::vector<GameInput> _current_inputs;
    std::vector<GameInput> _last_inputs;
    SavedInfo _saved_frame;
};
