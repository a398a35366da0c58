#include "runtime/rollback/lib/backends/singleplayer.h"

#include <cstring>

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manual_start, bool use_player_prefs)
    : _play(listener, manual_start, use_player_prefs) {}

int SinglePlayerBackend::DoPoll() {
    _play.PollStart();
    return RESULT_OK;
}

int SinglePlayerBackend::AddPlayer(Player& player, int& handle) {
    if (player.player_num != 1) return RESULT_INVALID_PLAYER;
    handle = 0;
    return RESULT_OK;
}

int SinglePlayerBackend::AddLocalInput(int handle, void* values, int size) {
    if (!_play.Running()) return RESULT_NOT_SYNCHRONIZED;
    if (handle != 0) return RESULT_INVALID_PLAYER;
    if (size < 0 || size > GameInput::Capacity || (size > 0 && !values)) return RESULT_INVALID_REQUEST;
    const auto* bytes = static_cast<const uint8_t*>(values);
    for (int i = 0; i < size; ++i) _input[i] |= bytes[i];
    return RESULT_OK;
}

int SinglePlayerBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    if (size < 0 || size > GameInput::Capacity || (size > 0 && !values)) return RESULT_INVALID_REQUEST;
    if (size > 0) std::memcpy(values, _input, size_t(size));
    disconnect_flags = 0;
    return RESULT_OK;
}

int SinglePlayerBackend::IncrementFrame() {
    ++_last_confirmed_frame;
    std::memset(_input, 0, sizeof _input);
    return RESULT_OK;
}
