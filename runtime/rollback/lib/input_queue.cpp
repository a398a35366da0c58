/*
 * Stores one player's inputs in a ring by frame and hands out guesses for frames that have not
 * arrived. AddInput shifts an input by the delay, fills any gap before it and passes every stored
 * frame through AddDelayedInputToQueue, which compares it with the running prediction. GetInput
 * starts that prediction when the wanted frame is missing, and keeps answering with it until the
 * real inputs have caught up. Once a guess proves wrong, ResetPredictionAfter has to run before
 * GetInput may be called again. For a late join, SetLastAddedFrame must come before the first
 * stored input.
 */
#include "runtime/rollback/lib/input_queue.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/rollback/lib/rollback_platform.h"

InputQueue::InputQueue(int input_size) { Init(-1, input_size); }

void InputQueue::Init(int id, int input_size) {
    _id = id;
    _first_frame = true;
    _first_valid_frame = -1;
    _last_user_added_frame = -1;
    _last_user_added_frame_generation = -1;
    _last_added_frame = -1;
    _last_added_frame_generation = -1;
    _first_incorrect_frame = GameInput::NullFrame;
    _last_frame_requested = GameInput::NullFrame;
    _frame_delay = 0;
    for (GameInput& slot : _inputs) {
        slot = GameInput{};
        slot.size = input_size;
    }
    _prediction = GameInput{};
    _prediction.size = input_size;
}

int InputQueue::GetLastConfirmedFrame() {
    // This is the last stored frame, so it includes the delay and any padding and can be ahead of
    // the last frame passed to AddInput. It is -1 while nothing has been stored or marked.
    Log("returning last confirmed frame %d.\n", _last_added_frame);
    return _last_added_frame;
}

std::vector<GameInput> InputQueue::AddInput(GameInput& input) {
    Log("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
    // The caller may not skip frames. The counters below move on even if the input is then
    // dropped, so the next frame in sequence still passes this check.
    RB_ASSERT(input.frame <= _last_user_added_frame + 1);
    _last_user_added_frame = input.frame;
    _last_user_added_frame_generation = input.generation;
    std::vector<GameInput> stored;
    const int target = PrepareQueueForFrame(input.generation, input.frame, stored);
    if (target == GameInput::NullFrame) return {};
    AddDelayedInputToQueue(input, target);
    // The slot was already stamped by AddDelayedInputToQueue; this gives the caller and the
    // returned copy the same frame.
    input.frame = target;
    stored.push_back(input);
    return stored;
}

int InputQueue::PrepareQueueForFrame(int generation, int frame, std::vector<GameInput>& padding) {
    Log("Prepare queue for frame (%d, %d).\n", generation, frame);
    const bool is_new_generation = generation != _last_added_frame_generation;
    // Say frame 8 was stored as 10 with delay 2, so 11 is expected. If the delay is now 5, frame 9
    // goes to 14 and frames 11 to 13 are padded. If it is now 1, frame 9 maps to 10 and is
    // dropped, and frame 10 fills 11.
    const int expected = is_new_generation ? generation : _last_added_frame + 1;
    const int target = frame + _frame_delay;
    if (expected > target) {
        Log("Dropping input frame %d (expected next frame to be %d).\n", target, expected);
        return GameInput::NullFrame;
    }
    for (int p = expected; p < target; ++p) {
        Log("Adding padding frame (%d, %d), is_new_generation: %d.\n", generation, p, is_new_generation ? 1 : 0);
        GameInput pad;
        // `is_new_generation` was fixed before the loop, so the whole gap of a new generation
        // stays blank, although the first pad already updates the last added generation. Otherwise
        // each pad copies the frame before it, which may be the pad just stored.
        if (is_new_generation || p == 0) {
            pad.size = _prediction.size;
            pad.generation = generation;
        } else {
            pad = _inputs[Slot(p - 1)];
        }
        AddDelayedInputToQueue(pad, p);
        // AddDelayedInputToQueue stamps only its slot, so the returned copy needs its frame set
        // here.
        pad.frame = p;
        padding.push_back(pad);
    }
    // The maximum keeps the index from going negative when the target is frame 0.
    const int last_index = Slot(std::max(target - 1, 0));
    frame = target;
    RB_ASSERT(frame == 0 || frame == _inputs[last_index].frame + 1);
    return target;
}

void InputQueue::AddDelayedInputToQueue(const GameInput& input, int frame_number) {
    Log("adding delayed input frame number (%d, %d) to queue.\n", input.generation, frame_number);
    const int index_last_frame = Slot(std::max(frame_number - 1, 0));
    RB_ASSERT(input.size == _prediction.size);
    // Within a generation frames must arrive without gaps or repeats; a new generation may start
    // at another frame.
    RB_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
    RB_ASSERT(frame_number == 0 || _inputs[index_last_frame].generation != input.generation ||
              _inputs[index_last_frame].frame == frame_number - 1);

    GameInput& slot = _inputs[Slot(frame_number)];
    // This overwrites the input 128 frames older: frame 130 replaces frame 2.
    slot = input;
    slot.frame = frame_number;
    _first_frame = false;
    _last_added_frame = frame_number;
    _last_added_frame_generation = input.generation;

    if (_prediction.generation == input.generation && _prediction.frame != GameInput::NullFrame) {
        RB_ASSERT(frame_number <= _prediction.frame);
        // Only the first wrong frame is kept, since it is the earliest one affected. The
        // comparison covers the bits alone, because one prediction stands for several frames.
        if (_first_incorrect_frame == GameInput::NullFrame && !_prediction.equal(input, true)) {
            Log("frame %d does not match prediction.  marking error.\n", frame_number);
            _first_incorrect_frame = frame_number;
        }
        // With 10 stored and 11 to 13 requested, the prediction's frame is 11. Matching inputs for
        // 11 and 12 move it to 13, and a match at 13, the last frame handed out, ends the
        // prediction. After a mismatch it only moves on, and the mode lasts until
        // ResetPredictionAfter.
        if (_prediction.frame == _last_frame_requested && _first_incorrect_frame == GameInput::NullFrame) {
            Log("prediction is correct!  dumping out of prediction mode.\n");
            _prediction.frame = GameInput::NullFrame;
        } else if (_prediction.frame == frame_number) {
            _prediction.frame = frame_number + 1;
        }
    }
}

bool InputQueue::GetInput(int generation, int requested_frame, GameInput* out) {
    Log("requesting input frame (%d, %d).\n", generation, requested_frame);
    if (requested_frame < _first_valid_frame) return false;
    RB_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
    _last_frame_requested = requested_frame;

    if (_prediction.frame == GameInput::NullFrame) {
        const GameInput& slot = _inputs[Slot(requested_frame)];
        // Both numbers must match, as the slot may still hold a frame from 128 earlier or the same
        // frame of another generation.
        if (slot.generation == generation && slot.frame == requested_frame) {
            *out = slot;
            Log("returning confirmed frame number (%d, %d).\n", out->generation, out->frame);
            return true;
        }
        if (_last_added_frame_generation == generation && _last_added_frame >= 0) {
            const int index = Slot(_last_added_frame);
            // The guess is that the player keeps doing what the last stored input says.
            _prediction = _inputs[index];
            Log("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n", index,
                _prediction.generation, _prediction.frame);
        } else {
            Log("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n",
                generation);
            // Only the bits are cleared, so the prediction keeps the queue's input size, which
            // later inputs are checked against.
            _prediction.erase();
            _prediction.generation = generation;
        }
        _prediction.frame = requested_frame;
    }
    RB_ASSERT(_prediction.frame >= 0);
    *out = _prediction;
    out->frame = requested_frame;
    Log("returning prediction frame number %d (%d, %d).\n", requested_frame, _prediction.generation, _prediction.frame);
    return false;
}

bool InputQueue::GetConfirmedInput(int requested_frame, GameInput* out) {
    // Inputs from the first wrong frame onwards cannot be fetched until the prediction is reset.
    RB_ASSERT(_first_incorrect_frame == GameInput::NullFrame || requested_frame < _first_incorrect_frame);
    if (requested_frame < 0) return false;
    const GameInput& slot = _inputs[Slot(requested_frame)];
    // Frames 2 and 130 share a slot, so the stamp decides whether the frame is still held; if not,
    // `out` stays untouched.
    if (slot.frame != requested_frame) return false;
    *out = slot;
    return true;
}

int InputQueue::ClampDelay(int frames) {
    if (frames < 0) return 5;
    if (frames == 0) return 1;
    return std::min(frames, 20);
}

void InputQueue::SetFrameDelay(int frames) {
    if (frames == _frame_delay) return;
    // Stored inputs are not moved. The next AddInput makes up the difference by padding or
    // dropping.
    _frame_delay = ClampDelay(frames);
    Log("frame delay set to %d.\n", _frame_delay);
}

void InputQueue::AdjustFrameDelay(int frames) {
    const int current = _frame_delay;
    if (frames == current) return;
    // From 4 towards 12 the first call goes to 9 and the second to 12. Towards 11 it stays at 9,
    // as the remaining 2 is below the threshold.
    const int step = std::clamp(frames, current - 5, current + 5);
    if (std::abs(step - current) < 3) return;
    _frame_delay = ClampDelay(step);
    Log("frame delay set to %d.\n", _frame_delay);
}

void InputQueue::ResetPredictionAfter(int frame) {
    // Resetting to a frame after the first wrong one would forget an error that still has to be
    // corrected.
    RB_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
    Log("resetting all prediction errors back to frame %d.\n", frame);
    if (_prediction.frame == GameInput::NullFrame || _prediction.frame >= frame) {
        _prediction.frame = GameInput::NullFrame;
        _first_incorrect_frame = GameInput::NullFrame;
        _last_frame_requested = GameInput::NullFrame;
    }
}

void InputQueue::DiscardFrames(int start_frame, int generation) {
    Log("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", _id, start_frame, generation);
    // At most one lap of the ring is walked, so no slot is visited twice.
    for (int f = start_frame; f <= start_frame + INPUT_QUEUE_LENGTH - 1; ++f) {
        GameInput& slot = _inputs[Slot(f)];
        // The new generation's first input lands `_frame_delay` frames after its start, so the
        // frames before it are blank by definition. With start 100 and delay 3 these are 100 to
        // 102.
        if (f < start_frame + _frame_delay) {
            Log("Reset input before frame_delay offset in queue: %d, %d.\n", _id, f);
            slot.erase();
            slot.generation = generation;
            slot.frame = f;
        } else if (slot.frame == f && slot.generation != generation) {
            char text[512];
            slot.desc(text, sizeof text, true);
            Log("Discarding input in queue: %d, %s.\n", _id, text);
            slot.erase();
            slot.frame = GameInput::NullFrame;
        } else {
            // The first slot that is not a leftover of another generation ends the walk.
            break;
        }
    }
}

void InputQueue::SetLastAddedFrame(int frame) {
    // The mark replaces history, so it is allowed only while no input has been stored.
    RB_ASSERT(_first_frame);
    _last_user_added_frame = frame;
    _last_added_frame = frame;
    // The stamp lets the first real input find its predecessor. After marking 99, frame 100 is the
    // first valid one and passes the continuity checks.
    if (frame >= 0) _inputs[Slot(frame)].frame = frame;
    _first_valid_frame = frame + 1;
}

void InputQueue::SetLastAddedGenerationForFrame(int generation, int frame) {
    if (_last_added_frame != frame) return;
    _last_user_added_frame_generation = generation;
    // From here an input of this generation continues at `frame` + 1 instead of starting at the
    // generation's own number.
    _last_added_frame_generation = generation;
    if (frame >= 0) _inputs[Slot(frame)].generation = generation;
}

void InputQueue::WriteQueueToLog() {
    Log("------------------\n");
    Log("InputQueue content id: %d.\n", _id);
    char text[512];
    for (int i = 0; i < INPUT_QUEUE_LENGTH; ++i) {
        const GameInput& slot = _inputs[i];
        slot.desc(text, sizeof text, true);
        std::string line = text;
        // Unset slots hold -1, which would otherwise match counters that are unset too and earn
        // false marks.
        if (slot.frame != GameInput::NullFrame) {
            if (slot.frame == _last_added_frame) line += " +";
            if (slot.frame == _last_user_added_frame) line += " u";
            if (slot.frame == _first_incorrect_frame) line += " x";
            if (slot.frame == _last_frame_requested) line += " ->";
        }
        Log("%3d: %s\n", i, line.c_str());
    }
    _prediction.desc(text, sizeof text, true);
    Log("prediction: %s\n", text);
    Log("------------------\n");
}
