#pragma once
// One player's inputs: a ring of the last 128 frames, with the player's input
// delay applied, predictions for frames not yet received and the first frame
// whose prediction proved wrong.
//
//  Q1. Frame f lives in slot f mod 128; every slot and the prediction carry
//      the queue's input size. Frames and generations are -1 when unset.
//  Q2. An input given for frame f is stored for f + delay; the frames a
//      growing delay skips are padded with the last stored input (or blanks in
//      a new generation), and inputs a shrinking delay overtakes are dropped.
//  Q3. Predicting: the prediction's frame is the next frame it stands for, -1
//      while the queue serves confirmed inputs only. A real input that differs
//      from the prediction fixes `_first_incorrect_frame` until
//      ResetPredictionAfter; asking for input meanwhile is a failed check.
//  Q4. A generation is numbered by its first frame; inputs of another
//      generation in the ring are discarded or ignored.
#include <vector>

#include "runtime/rollback/lib/game_input.h"

class InputQueue {
public:
    explicit InputQueue(int input_size = 4);
    void Init(int id, int input_size);

    // Stores `input` for its frame + the delay; returns what was stored,
    // padding first, and sets input.frame to the frame it went to.
    std::vector<GameInput> AddInput(GameInput& input);
    // True with the confirmed input of (generation, frame); false with a
    // prediction, or with `out` untouched below the first valid frame.
    bool GetInput(int generation, int requested_frame, GameInput* out);
    bool GetConfirmedInput(int requested_frame, GameInput* out);
    int GetLastConfirmedFrame();
    int GetFirstIncorrectFrame() const { return _first_incorrect_frame; }
    int GetFirstValidFrame() const { return _first_valid_frame; }
    int GetFrameDelay() const { return _frame_delay; }
    // 5 for a negative delay, 1 for 0, at most 20.
    void SetFrameDelay(int frames);
    // Towards `frames` in steps of at most 5, ignoring differences below 3.
    void AdjustFrameDelay(int frames);
    void ResetPredictionAfter(int frame);
    // Makes room for the generation that begins at `start_frame`.
    void DiscardFrames(int start_frame, int generation);
    // Marks `frame` as present (a late join); -1 (a join at frame 0) sets the
    // counters only.
    void SetLastAddedFrame(int frame);
    void SetLastAddedGenerationForFrame(int generation, int frame);
    void WriteQueueToLog();

    // The steps of AddInput.
    int PrepareQueueForFrame(int generation, int frame, std::vector<GameInput>& padding);
    void AddDelayedInputToQueue(const GameInput& input, int frame_number);

private:
    static int Slot(int frame) { return frame % INPUT_QUEUE_LENGTH; }
    static int ClampDelay(int frames);

    int _id = -1;
    bool _first_frame = true;
    int _first_valid_frame = -1;
    int _last_user_added_frame = -1;
    int _last_user_added_frame_generation = -1;
    int _last_added_frame = -1;
    int _last_added_frame_generation = -1;
    int _first_incorrect_frame = GameInput::NullFrame;
    int _last_frame_requested = GameInput::NullFrame;
    int _frame_delay = 0;
    GameInput _inputs[INPUT_QUEUE_LENGTH];
    GameInput _prediction;
};
