#include "runtime/rollback/lib/backends/synctest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/rollback/lib/rollback_platform.h"

SyncTestBackend::SyncTestBackend(SessionListener* listener, const char*, int num_players, int input_size,
                                 bool manual_start, bool use_player_prefs)
    : _listener(listener),
      _sync(nullptr),
      _num_players(num_players),
      _input_size(input_size),
      _play(listener, manual_start, use_player_prefs) {
    RB_ASSERT(num_players >= 1 && num_players <= UDP_MSG_MAX_PLAYERS);
    RB_ASSERT(input_size >= 1 && input_size <= GameInput::Capacity);
    Sync::Config config;
    config.callbacks = listener;
    config.num_prediction_frames = MAX_PREDICTION_FRAMES;
    config.num_players = 0;
    config.input_size = 0;
    _sync.Init(config);
    GameInput blank;
    blank.init(nullptr, input_size);
    _current_inputs.assign(size_t(num_players), blank);
    _last_inputs.assign(size_t(num_players), blank);
}

int SyncTestBackend::DoPoll() {
    _play.PollStart();
    return RESULT_OK;
}

int SyncTestBackend::AddPlayer(Player& player, int& handle) {
    if (player.player_num < 1 || player.player_num > _num_players) return RESULT_INVALID_PLAYER;
    handle = player.player_num - 1;
    return RESULT_OK;
}

int SyncTestBackend::AddLocalInput(int handle, void* values, int size) {
    if (!_play.Running()) return RESULT_NOT_SYNCHRONIZED;
    if (handle < 0 || handle >= _num_players) return RESULT_INVALID_PLAYER;
    if (size < 0 || size > GameInput::Capacity || (size > 0 && !values)) return RESULT_INVALID_REQUEST;
    const auto* bytes = static_cast<const uint8_t*>(values);
    GameInput& input = _current_inputs[size_t(handle)];
    for (int i = 0; i < size; ++i) input.bits[i] |= bytes[i];
    return RESULT_OK;
}

void SyncTestBackend::GenerateRandomInput() {
    for (int player = 1; player < _num_players; ++player) {
        GameInput& input = _current_inputs[size_t(player)];
        for (int i = 0; i < _input_size; ++i) input.bits[i] = static_cast<uint8_t>(std::rand() & 0xFF);
    }
}

int SyncTestBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    if (size < _num_players * _input_size || !values) return RESULT_INVALID_REQUEST;
    if (!_rollingback) {
        if (_sync.GetFrameCount() == 0) _sync.SaveCurrentFrame();
        if (_use_random_input && _num_players >= 2) GenerateRandomInput();
        _last_inputs = _current_inputs;
    } else {
        _last_inputs = _saved_frame.inputs;
    }
    auto* out = static_cast<unsigned char*>(values);
    for (int player = 0; player < _num_players; ++player) {
        std::memcpy(out + player * _input_size, _last_inputs[size_t(player)].bits, size_t(_input_size));
    }
    disconnect_flags = 0;
    return RESULT_OK;
}

int SyncTestBackend::IncrementFrame() {
    const int previous = _sync.GetFrameCount();
    _sync.IncrementFrame();
    const int frame = previous + 1;
    for (GameInput& input : _current_inputs) input.erase();
    if (_rollingback) return RESULT_OK;

    Sync::SavedFrame& saved = _sync.GetLastSavedFrame();
    _saved_frame.frame = frame;
    _saved_frame.inputs = _last_inputs;
    _saved_frame.state.assign(saved.state, saved.state + (saved.state_size > 0 ? saved.state_size : 0));
    _saved_frame.checksum = saved.checksum;

    if (previous == _sync_point || previous == _sync_point + 1) {
        _last_verified = frame;
    } else if (_last_verified < frame) {
        _sync.LoadFrame(_last_verified);
        _rollingback = true;
        _listener->advance_frame();
        if (_sync.GetFrameCount() != frame) {
            std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _sync.GetFrameCount(),
                         frame);
            if (RollbackPlatform::DebuggerAttached()) RollbackPlatform::DebugBreak();
        }
        Sync::SavedFrame& again = _sync.GetLastSavedFrame();
        const uint32_t checksum = again.checksum;
        if (checksum != _saved_frame.checksum) {
            _listener->log_game_state("state-original.log", _saved_frame.state.data(), int(_saved_frame.state.size()));
            _listener->log_game_state("state-rollback.log", again.state, again.state_size);
            _listener->log_game_state_diff(_saved_frame.state.data(), int(_saved_frame.state.size()), again.state,
                                           again.state_size);
            std::fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", frame, int(checksum),
                         int(_saved_frame.checksum));
            if (RollbackPlatform::DebuggerAttached()) RollbackPlatform::DebugBreak();
        }
        _last_verified = frame;
        _rollingback = false;
    }
    return RESULT_OK;
}

int SyncTestBackend::UseRandomInput(bool use) {
    _use_random_input = use;
    return RESULT_OK;
}

int SyncTestBackend::SyncOnFrame(bool) {
    _sync_point = _sync.GetFrameCount();
    return RESULT_OK;
}

int SyncTestBackend::SetPlayerPrefs(char* data, unsigned size, unsigned player) {
    if (player >= unsigned(_num_players)) return RESULT_INVALID_PLAYER;
    return _play.SetPlayerPrefs(data, size, int(player));
}

int SyncTestBackend::GetLastConfirmedFrame() {
    const int frame = _rollingback ? _sync.GetFrameCount() : _sync.GetFrameCount() - 1;
    return frame < 0 ? 0 : frame;
}
