#pragma once
// The frame-advantage tracker of a peer endpoint: the local frame advantage
// recorded with every input sent, and from the last 40 of them how many
// frames the game should idle (WAIT_RECOMMENDED).
#include "runtime/rollback/lib/game_input.h"

class TimeSync {
public:
    static constexpr int kFrameWindowSize = 40;
    static constexpr int kMinUniqueFrames = 10;
    static constexpr int kMinFrameAdvantage = 3;
    static constexpr int kMaxFrameAdvantage = 9;

    // Inputs of negative frames are not recorded.
    void add_local_frames_ahead(const GameInput& input, int advantage);
    // 0 unless the advantage averages at least 3 frames; at most 9. With
    // `require_idle_input`, also 0 unless the last 10 inputs were the same.
    int recommend_frame_wait_duration(bool require_idle_input);

private:
    int _local[kFrameWindowSize] = {};
    GameInput _last_inputs[kMinUniqueFrames];
};
