// Input queues: the input delay and its padding and dropping, prediction
// from its start to its end, the first incorrect frame, delay limits,
// generations and discards, and the late join at frame 0.
#include "runtime/rollback/lib/input_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how an input queue stores, delays, predicts and discards inputs. Each test feeds a fresh
// queue through AddInput, with inputs stamped by generation and frame, and reads them back through
// GetInput. AddInput returns what it really stored, so padding shows up as extra entries and a
// dropped input as an empty list. GetInput returns true only for a stored input; on false it has
// either filled in a prediction or left the output alone. The order of adds and gets therefore
// decides what a test sees.
GameInput In(int generation, int frame, uint8_t value, int size = 2) {
    GameInput input;
    input.init(nullptr, size);
    input.bits[0] = value;
    input.generation = generation;
    input.frame = frame;
    return input;
}

// The size has the same default as in In, so that a queue and the inputs fed to it agree.
InputQueue Queue(int delay, int size = 2) {
    InputQueue queue(4);
    queue.Init(0, size);
    queue.SetFrameDelay(delay);
    return queue;
}

// Reducing the list to frame numbers lets one comparison check count, order and position together.
std::vector<int> Frames(const std::vector<GameInput>& inputs) {
    std::vector<int> frames;
    for (const GameInput& i : inputs) frames.push_back(i.frame);
    return frames;
}

TEST(RollbackInputQueue, DelayPadsFromBlankAndMovesTheInput) {
    InputQueue queue = Queue(2);
    GameInput first = In(0, 0, 0x33);
    const std::vector<GameInput> stored = queue.AddInput(first);
    EXPECT_EQ(Frames(stored), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(stored[0].bits[0], 0);
    EXPECT_EQ(stored[1].bits[0], 0);
    EXPECT_EQ(stored[2].bits[0], 0x33);
    // AddInput takes its argument by reference and rewrites the frame: 0 plus a delay of 2 gives
    // 2. A caller that needs the original frame must keep it.
    EXPECT_EQ(first.frame, 2);
    GameInput out;
    EXPECT_TRUE(queue.GetInput(0, 1, &out));
    EXPECT_EQ(out.bits[0], 0);
    EXPECT_TRUE(queue.GetInput(0, 2, &out));
    EXPECT_EQ(out.bits[0], 0x33);
}

TEST(RollbackInputQueue, GrowingDelayRepeatsTheLastInputAndShrinkingDelayDrops) {
    InputQueue queue = Queue(2);
    for (int f = 0; f <= 10; ++f) {
        GameInput in = In(0, f, uint8_t(f));
        queue.AddInput(in);
    }
    // Frames 0 to 10 are stored at 2 to 12. With a delay of 4, frame 11 belongs at 15, which
    // leaves 13 and 14 to be filled.
    queue.SetFrameDelay(4);
    GameInput eleven = In(0, 11, 11);
    const std::vector<GameInput> stored = queue.AddInput(eleven);
    EXPECT_EQ(Frames(stored), (std::vector<int>{13, 14, 15}));
    EXPECT_EQ(stored[0].bits[0], 10);  // the input stored at 12, frame 10's
    EXPECT_EQ(stored[1].bits[0], 10);
    EXPECT_EQ(stored[2].bits[0], 11);

    // Now lower it to 2 again: frames 12 and 13 fall on stored frames and drop.
    queue.SetFrameDelay(2);
    // With a delay of 2 these belong at 14 and 15, both taken already. Frame 14 goes to 16, the
    // first free place, so storage continues without a gap.
    for (int f : {12, 13}) {
        GameInput in = In(0, f, uint8_t(f));
        EXPECT_TRUE(queue.AddInput(in).empty()) << f;
    }
    GameInput fourteen = In(0, 14, 14);
    EXPECT_EQ(Frames(queue.AddInput(fourteen)), (std::vector<int>{16}));
    EXPECT_EQ(queue.GetLastConfirmedFrame(), 16);
}

TEST(RollbackInputQueue, PredictsUntilRealInputsCatchUp) {
    InputQueue queue = Queue(1);
    GameInput zero = In(0, 0, 0x05);
    queue.AddInput(zero);  // stored at 1 over blank padding at 0
    GameInput out;
    EXPECT_TRUE(queue.GetInput(0, 1, &out));
    // Frames 2 and 3 have not arrived: the last stored input is predicted.
    EXPECT_FALSE(queue.GetInput(0, 2, &out));
    EXPECT_EQ(out.bits[0], 0x05);
    EXPECT_EQ(out.frame, 2);
    EXPECT_FALSE(queue.GetInput(0, 3, &out));
    EXPECT_EQ(out.frame, 3);
    // They arrive with the predicted bits: prediction ends once frame 3 is in.
    for (int f : {1, 2}) {
        GameInput in = In(0, f, 0x05);
        queue.AddInput(in);
    }
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), -1);
    EXPECT_TRUE(queue.GetInput(0, 3, &out));
    EXPECT_EQ(out.frame, 3);
}

TEST(RollbackInputQueue, FirstIncorrectFrameStaysUntilReset) {
    InputQueue queue = Queue(1);
    GameInput zero = In(0, 0, 0x01);
    queue.AddInput(zero);
    GameInput out;
    // The last stored input is at frame 1, so frames 2 to 5 are all predicted as 0x01.
    for (int f = 2; f <= 5; ++f) EXPECT_FALSE(queue.GetInput(0, f, &out));
    GameInput wrong = In(0, 1, 0x02);  // stored at 2, predicted 0x01
    queue.AddInput(wrong);
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), 2);
    // Stored at 3, where 0x07 also differs from the prediction. The mark has to stay at 2, the
    // earliest wrong frame, since that is how far back a rollback must go.
    GameInput later = In(0, 2, 0x07);
    queue.AddInput(later);
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), 2);
    queue.ResetPredictionAfter(2);
    EXPECT_EQ(queue.GetFirstIncorrectFrame(), -1);
    EXPECT_TRUE(queue.GetInput(0, 2, &out));
    EXPECT_EQ(out.bits[0], 0x02);
    EXPECT_TRUE(queue.GetInput(0, 3, &out));
    EXPECT_EQ(out.bits[0], 0x07);
}

TEST(RollbackInputQueue, FrameDelayLimitsAndSteps) {
    struct Case {
        int from, set;
        bool adjust;
        int expected;
    };
    // Setting turns -3 into 5 and cuts 25 to 20. Adjusting moves by at most five here (5 towards
    // 20 ends at 10, 10 towards 0 ends at 5) and ignores a difference of two (5 towards 7), while
    // a difference of three is applied (5 towards 8).
    const std::vector<Case> cases = {
        {0, -3, false, 5}, {3, 0, false, 1}, {0, 25, false, 20}, {0, 7, false, 7},
        {5, 20, true, 10}, {5, 7, true, 5},  {10, 0, true, 5},   {5, 8, true, 8},
    };
    for (const Case& c : cases) {
        InputQueue queue = Queue(c.from);
        c.adjust ? queue.AdjustFrameDelay(c.set) : queue.SetFrameDelay(c.set);
        EXPECT_EQ(queue.GetFrameDelay(), c.expected) << c.from << " -> " << c.set << (c.adjust ? " (adjust)" : "");
    }
}

TEST(RollbackInputQueue, DiscardFramesStartsANewGeneration) {
    InputQueue queue = Queue(3);
    for (int f = 0; f <= 104; ++f) {
        // The 0x40 bit keeps every real input nonzero, so a zero read back later can only be blank
        // padding.
        GameInput in = In(0, f, uint8_t(0x40 | (f & 0x3F)));
        queue.AddInput(in);  // stored at f + 3, up to 107
    }
    queue.DiscardFrames(100, 100);
    GameInput out;
    // The new generation begins with as many blank frames as the delay of 3: 100, 101 and 102.
    for (int f = 100; f <= 102; ++f) {
        ASSERT_TRUE(queue.GetInput(100, f, &out)) << f;
        EXPECT_EQ(out.bits[0], 0) << f;
        EXPECT_EQ(out.generation, 100);
    }
    // Generation-0 inputs from 103 on are gone: generation 100 predicts them.
    queue.ResetPredictionAfter(0);
    EXPECT_FALSE(queue.GetInput(100, 103, &out));
    EXPECT_EQ(out.generation, 100);
    EXPECT_EQ(queue.GetConfirmedInput(103, &out), false);
    EXPECT_TRUE(queue.GetConfirmedInput(99, &out));
    // Frames before the discard survive. Frame 99 holds the input given for 96, because of the
    // delay of 3: 0x40 | 0x20 = 0x60.
    EXPECT_EQ(out.bits[0], 0x40 | (96 & 0x3F));
}

TEST(RollbackInputQueue, NewGenerationInputsStartAtTheirGeneration) {
    InputQueue queue = Queue(2);
    for (int f = 0; f <= 50; ++f) {
        GameInput in = In(0, f, 1);
        queue.AddInput(in);
    }
    queue.DiscardFrames(51, 51);
    GameInput in = In(51, 51, 9);
    const std::vector<GameInput> stored = queue.AddInput(in);
    // The padding at 51 and 52 is blank although the last input of generation 0 was 1: inputs are
    // not repeated across generations.
    EXPECT_EQ(Frames(stored), (std::vector<int>{51, 52, 53}));
    EXPECT_EQ(stored[0].generation, 51);
    EXPECT_EQ(stored[0].bits[0], 0);
    GameInput out;
    EXPECT_TRUE(queue.GetInput(51, 53, &out));
    EXPECT_EQ(out.bits[0], 9);
}

TEST(RollbackInputQueue, LateJoinMarksTheFrameAndServesNothingBefore) {
    for (int join : {40, -1}) {
        SCOPED_TRACE(join);
        InputQueue queue = Queue(0);
        queue.SetLastAddedFrame(join);
        queue.SetLastAddedGenerationForFrame(7, join);
        EXPECT_EQ(queue.GetLastConfirmedFrame(), join);
        GameInput out = In(1, 1, 0xEE);
        // For a join at -1 there is no earlier frame to ask for, so only the join at 40 checks
        // this.
        if (join >= 0) {
            EXPECT_FALSE(queue.GetInput(7, join, &out));  // below the first valid frame
            EXPECT_EQ(out.bits[0], 0xEE);                 // untouched
        }
        GameInput next = In(7, join + 1, 3);
        EXPECT_EQ(Frames(queue.AddInput(next)), (std::vector<int>{join + 1}));
        EXPECT_TRUE(queue.GetInput(7, join + 1, &out));
        EXPECT_EQ(out.bits[0], 3);
    }
}

TEST(RollbackInputQueueDeathTest, AskingWhileAPredictionIsWrongFailsTheCheck) {
    // The threadsafe style runs the test again from its start in a new process, so the queue is
    // rebuilt there before the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InputQueue queue = Queue(0);
    GameInput zero = In(0, 0, 1);
    queue.AddInput(zero);
    GameInput out;
    queue.GetInput(0, 1, &out);
    queue.GetInput(0, 2, &out);
    // Frame 1 was predicted as 1 and arrives as 2. Asking for frame 2 without ResetPredictionAfter
    // would build on a wrong prediction, so the queue aborts.
    GameInput wrong = In(0, 1, 2);
    queue.AddInput(wrong);
    EXPECT_DEATH(queue.GetInput(0, 2, &out),
                 "Assertion: _first_incorrect_frame == GameInput::NullFrame @ .*input_queue\\.cpp:[0-9]+ "
                 "\\(pid:[0-9]+\\)");
}

}  // namespace
