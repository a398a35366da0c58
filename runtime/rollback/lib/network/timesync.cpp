/*
 * Averages the recorded frame leads over a ring of 40 slots and turns the result into a wait in
 * frames.
 */
#include "runtime/rollback/lib/network/timesync.h"

#include <algorithm>
#include <cmath>

#include "runtime/rollback/lib/rollback_platform.h"

void TimeSync::add_local_frames_ahead(const GameInput& input, int advantage) {
    if (input.frame < 0) return;
    _last_inputs[input.frame % kMinUniqueFrames] = input;
    _local[input.frame % kFrameWindowSize] = advantage;
}

int TimeSync::recommend_frame_wait_duration(bool require_idle_input) {
    float sum = 0;
    for (int advantage : _local) sum += float(advantage);
    // The slots start at 0 and the divisor is 40 from the first input on, so early leads weigh
    // little: ten inputs with a lead of 12 sum to 120 and average 3, just enough for a wait.
    const int advantage = int(std::lroundf(sum / float(kFrameWindowSize)));
    if (advantage < kMinFrameAdvantage) return 0;
    if (require_idle_input) {
        // Slots no input has reached yet (size 0) take no part.
        for (int i = 1; i < kMinUniqueFrames; ++i) {
            if (_last_inputs[i].size == 0 || _last_inputs[0].size == 0) continue;
            if (!_last_inputs[i].equal(_last_inputs[0], true)) {
                Log("iteration %d:  rejecting due to input stuff at position %d...!!!\n", advantage, i);
                return 0;
            }
        }
    }
    return std::min(advantage, kMaxFrameAdvantage);
}
