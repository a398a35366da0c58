// The synchroniser: the prediction window, saved states, rollback and
// re-simulation, synchronisation points, and the state checksum against its
// Python form.
#include "runtime/rollback/lib/sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/rollback/lib/rollback_oracle.h"
#include "tests/rollback/lib/rollback_test_game.h"

namespace {

// A two-player game on a Sync: its state is the frame and a running mix of
// every input it was given. Player 0 is local, player 1 remote.
class SyncGame : public rbtest::CountingListener {
public:
    // Two four-byte members leave no padding, so the saved bytes, and the checksum over them,
    // depend on the values alone.
    struct State {
        int32_t frame = 0;
        uint32_t mix = 17;
    };

    // The Sync must exist before the reference is bound to it, which holds because owned is
    // declared before sync. Init() hands out this object as the listener and therefore stands in
    // the body, after all members have been built.
    explicit SyncGame(int players = 2) : owned(std::make_unique<Sync>(nullptr)), sync(*owned), players(players) {
        Sync::Config config;
        config.callbacks = this;
        config.num_prediction_frames = 8;
        config.num_players = players;
        config.input_size = 1;
        sync.Init(config);
    }
    ~SyncGame() override {
        owned.reset();  // gives every saved buffer back while this listener lives
        // Counts the buffers taken through allocate_buffer() and not returned; every test that
        // uses this class thereby checks for leaks at its end.
        EXPECT_EQ(liveBuffers(), 0);
    }

    std::vector<bool> Active() const { return std::vector<bool>(size_t(players), true); }

    // One frame: local input, the inputs, the simulation, the frame's end.
    int Frame(uint8_t local) {
        GameInput input;
        input.init(reinterpret_cast<const char*>(&local), 1);
        // At the prediction limit the input is refused, and returning at once leaves the state and
        // the frame counter untouched, so the same frame can be tried again.
        const int result = sync.AddLocalInput(0, input, Active(), nullptr);
        if (result != RESULT_OK) return result;
        // The same callback that Sync uses for a rerun, so the first simulation and later ones go
        // through identical code.
        advance_frame();
        return RESULT_OK;
    }
    void Remote(int frame, uint8_t value, int queue = 1) {
        GameInput input;
        input.init(reinterpret_cast<const char*>(&value), 1);
        // Inputs are tagged with a generation as well as a frame; taking the current one keeps
        // this input from looking like one from before a synchronisation point.
        input.generation = sync.GetCurrentGeneration();
        input.frame = frame;
        sync.AddRemoteInput(queue, input);
    }

    void save_game_state(unsigned char*& buf, int& size, unsigned char*& extra, int& extra_size) override {
        size = int(sizeof state);
        // The buffer comes from the listener's own allocator because Sync gives it back to the
        // listener when it drops the saved state.
        buf = allocate_buffer(unsigned(size));
        std::memcpy(buf, &state, sizeof state);
        extra = nullptr;
        extra_size = 0;
    }
    void compress_game_state(unsigned char*, unsigned, unsigned char*&, unsigned&) override {}
    void load_game_state(unsigned char* buf, int size, unsigned char*, int) override {
        EXPECT_EQ(size, int(sizeof state));
        std::memcpy(&state, buf, sizeof state);
        ++loads;
    }
    void decompress_game_state(unsigned char*, unsigned, unsigned char*&, unsigned&) override {}
    void log_game_state(const char*, unsigned char*, int) override {}
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override {}
    void advance_frame() override {
        // Room for four players of one byte each, which covers the two or three used here; unused
        // places stay zero.
        uint8_t inputs[4] = {};
        const int flags = sync.SynchronizeInputs(inputs, sizeof inputs);
        EXPECT_EQ(flags, 0);
        // The result depends on the order and value of every input, so one wrong input in any
        // frame changes all later states. From 17 with inputs 1 and 0: 17 * 33 + 1 + 0 = 562, then
        // 562 * 33 + 0 + 1 = 18547.
        for (int i = 0; i < players; ++i) state.mix = state.mix * 33 + inputs[i] + uint32_t(i);
        ++state.frame;
        ++advances;
        // Must come last: ending the frame saves the state under the next frame's number, so the
        // state has to be complete by then.
        sync.IncrementFrame();
    }
    void on_event(const Event&) override {}
    bool is_ready_to_start() override { return true; }

    std::unique_ptr<Sync> owned;
    Sync& sync;
    int players;
    State state;
    int loads = 0, advances = 0;
};

TEST(RollbackSync, PredictionWindowRefusesTheNinthUnconfirmedFrame) {
    SyncGame game;
    // Frames 0 to 7 are accepted with no remote input at all. Frame 8 is the first to be refused,
    // and the refusal is counted without advancing the frame.
    for (int f = 0; f < 8; ++f) ASSERT_EQ(game.Frame(1), RESULT_OK) << f;
    EXPECT_EQ(game.Frame(1), RESULT_PREDICTION_LIMIT);
    EXPECT_EQ(game.sync.GetPredictionLimitHits(), 1);
    EXPECT_EQ(game.sync.GetFrameCount(), 8);
    game.Remote(0, 0);  // frame 8 is still 8 ahead of the confirmed frame 0
    EXPECT_EQ(game.Frame(1), RESULT_PREDICTION_LIMIT);
    game.Remote(1, 0);  // confirmed to 1: one more frame fits
    EXPECT_EQ(game.Frame(1), RESULT_OK);
}

TEST(RollbackSync, FrameZeroIsSavedBeforeItsFirstInput) {
    SyncGame game;
    // Changed after construction but before the first frame, so finding 1234 again shows that
    // frame 0 is saved when the first input comes and not already in Init().
    game.state.mix = 1234;
    ASSERT_EQ(game.Frame(5), RESULT_OK);
    EXPECT_NE(game.state.mix, 1234u);
    game.sync.LoadFrame(0);
    EXPECT_EQ(game.state.mix, 1234u);
    EXPECT_EQ(game.state.frame, 0);
    EXPECT_EQ(game.sync.GetFrameCount(), 0);
}

// The minimum over the active queues is the true minimum: a queue that has
// nothing (-1) holds it at -1 wherever it stands.
TEST(RollbackSync, MinimumFrameWithAllInputs) {
    struct Case {
        std::vector<int> last;
        std::vector<bool> active;
        int expected;
    };
    // In the fourth case the 5 belongs to an inactive queue, so the minimum of 9 and 7 is
    // expected. With no active queue there is nothing to take a minimum of, and the answer is -1.
    const std::vector<Case> cases = {
        {{5, -1, 7}, {true, true, true}, -1},   {{-1, 5, 7}, {true, true, true}, -1},
        {{-1, 5, 7}, {false, true, true}, 5},   {{9, 5, 7}, {true, false, true}, 7},
        {{9, 5, 7}, {false, false, false}, -1},
    };
    for (const Case& c : cases) {
        // A new game for each case, so queues start out empty at -1; that is why the loop below
        // can skip the negative entries.
        SyncGame game(3);
        for (int q = 0; q < 3; ++q)
            if (c.last[size_t(q)] >= 0) game.sync.SetLastAddedFrame(q, c.last[size_t(q)]);
        EXPECT_EQ(game.sync.GetMinFrameWithAllInputs(c.active), c.expected);
    }
}

// A remote input for frame 10 that differs from its prediction, found at
// frame 14: frame 10 is loaded and four frames are simulated again, ending
// in the state the corrected inputs give.
TEST(RollbackSync, WrongPredictionRollsBackAndResimulates) {
    // The reference has all remote inputs before it simulates and never predicts wrongly, so its
    // state is the correct result to compare with.
    SyncGame game, reference;
    auto remote = [](int f) { return uint8_t(f < 10 ? 3 : 9); };
    for (int f = 0; f < 10; ++f) {
        game.Remote(f, remote(f));
        reference.Remote(f, remote(f));
    }
    for (int f = 10; f < 14; ++f) reference.Remote(f, remote(f));
    for (int f = 0; f < 14; ++f) {
        ASSERT_EQ(game.Frame(uint8_t(f)), RESULT_OK);
        ASSERT_EQ(reference.Frame(uint8_t(f)), RESULT_OK);
    }
    EXPECT_NE(game.state.mix, reference.state.mix);  // frames 10-13 ran on predicted 3s
    game.sync.CheckSimulation();
    EXPECT_EQ(game.loads, 0);  // nothing wrong yet
    game.Remote(10, 9);
    // Cleared so that the count covers the rerun of frames 10 to 13 only, without the 14 first
    // simulations.
    game.advances = 0;
    game.sync.CheckSimulation();
    EXPECT_EQ(game.loads, 1);
    EXPECT_EQ(game.advances, 4);
    EXPECT_EQ(game.sync.GetRollbackFrames(), 4);
    EXPECT_EQ(game.sync.GetFrameCount(), 14);
    // Frames 11-13 are still predicted, now from frame 10's 9: as the reference.
    EXPECT_EQ(game.state.mix, reference.state.mix);
    // The real inputs are 9, which is what the rerun already predicted from frame 10, so their
    // arrival causes no further rollback.
    for (int f = 11; f < 14; ++f) game.Remote(f, remote(f));
    game.sync.CheckSimulation();
    EXPECT_EQ(game.sync.GetRollbackFrames(), 4);
}

TEST(RollbackSync, SynchronisationPointStartsANewGeneration) {
    SyncGame game;
    // Inputs of queue 1 are stored two frames later than they are given, so the one for frame 50
    // lands on 52.
    game.sync.SetFrameDelay(1, 2);
    for (int f = 0; f <= 50; ++f) game.Remote(f, 1);  // stored up to 52
    for (int f = 0; f < 50; ++f) ASSERT_EQ(game.Frame(1), RESULT_OK);
    GameInput local;
    local.init(nullptr, 1);
    // Frame 50 now has input from both players but is not simulated yet. The point needs this: it
    // is refused while a player's input for the current frame is missing.
    ASSERT_EQ(game.sync.AddLocalInput(0, local, game.Active(), nullptr), RESULT_OK);  // frame 50
    ASSERT_TRUE(game.sync.SyncOnFrame(true, game.Active()));
    // The new generation is named after the first frame that follows the point: 50 + 1.
    EXPECT_EQ(game.sync.GetCurrentGeneration(), 51);
    EXPECT_EQ(game.sync.GetLastConfirmedFrame(), 50);
    GameInput out;
    // Frames 51 and 52 held the value 1 of the old generation. The point replaces them with blank
    // inputs of the new one, which fill the two frames of delay; frame 53 has nothing confirmed.
    for (int f : {51, 52}) {
        ASSERT_TRUE(game.sync.Queue(1).GetInput(51, f, &out)) << f;
        EXPECT_EQ(out.bits[0], 0);
        EXPECT_EQ(out.generation, 51);
    }
    EXPECT_FALSE(game.sync.Queue(1).GetConfirmedInput(53, &out));
}

TEST(RollbackSync, SynchronisationPointWaitsForEveryPlayer) {
    SyncGame game;
    // The remote player stops at 48 while the game goes on to frame 50, so frame 49 ran on a
    // prediction and the point cannot be confirmed.
    for (int f = 0; f <= 48; ++f) game.Remote(f, 1);
    for (int f = 0; f < 50; ++f) ASSERT_EQ(game.Frame(1), RESULT_OK);
    EXPECT_FALSE(game.sync.SyncOnFrame(true, game.Active()));
    EXPECT_EQ(game.sync.GetCurrentGeneration(), 0);
    int seek_to = -1;
    EXPECT_FALSE(game.sync.CheckSimulationConsistency(&seek_to));
    // The failed request makes the next consistency check ask for a return to frame 50, once; the
    // check after it finds nothing left to do.
    EXPECT_EQ(seek_to, 50);
    EXPECT_TRUE(game.sync.CheckSimulationConsistency(&seek_to));  // asked once
}

TEST(RollbackSync, SavedStatesAndTheirChecksums) {
    SyncGame game;
    int checksum = 0;
    EXPECT_FALSE(game.sync.TryGetChecksum(-1, checksum));
    game.Frame(1);
    // The state after frame 0 is saved as frame 1, the state in which frame 1 begins.
    EXPECT_TRUE(game.sync.TryGetChecksum(1, checksum));
    const Sync::SavedFrame& saved = game.sync.GetSavedState(1);
    EXPECT_EQ(uint32_t(checksum), fletcher32_checksum(saved.state, unsigned(saved.state_size)));
    EXPECT_FALSE(game.sync.TryGetChecksum(23, checksum));

    const char data[] = "abc";
    // Puts in a state from outside, for generation 4 and frame 30. The length 3 leaves out the
    // terminating zero. The last saved frame number stays 1, as only the game's own progress moves
    // it.
    game.sync.SetSavedState(4, 30, data, 3);
    ASSERT_TRUE(game.sync.TryGetChecksum(30, checksum));
    EXPECT_EQ(uint32_t(checksum), 0xC52562C4u);
    EXPECT_EQ(game.sync.GetSavedState(30).generation, 4);
    EXPECT_EQ(game.sync.GetSavedState(30).extra, nullptr);
    EXPECT_EQ(game.sync.GetLastSavedFrameNumber(), 1);
}

TEST(RollbackChecksum, KnownValues) {
    // Both sums start at 0xFFFF, carries are folded back in, and words are little-endian and
    // signed. For "abc" the words are 0x6261 and 0x0063: the first sum goes to 0x6261, then
    // 0x62C4, and the second to 0x6261, then 0xC525, which forms the high half. The bytes 00 80
    // are -32768, so 0xFFFF becomes 0x7FFF.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"abc", 0xC52562C4u},
        {std::string("\x01\x00", 2), 0x00010001u},
        {std::string("\x00\x80", 2), 0x7FFF7FFFu},
        {"", 0xFFFFFFFFu},
    };
    for (const auto& [bytes, sum] : cases) {
        EXPECT_EQ(fletcher32_checksum(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), sum)
            << rbtest::Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

// Random blocks of sizes around the 360-word blocks, and blocks of the
// largest and smallest words, whose sums wrap.
TEST(RollbackChecksum, MatchesThePythonForm) {
    std::mt19937 rng(104);
    std::vector<std::vector<uint8_t>> blocks;
    // 360 words are 720 bytes, so sizes next to 720 and 1440 end just before, on and just after a
    // block border. Odd sizes end in a single byte that makes up half a word.
    for (size_t n : {1, 2, 3, 7, 8, 9, 719, 720, 721, 722, 1439, 1440, 1441, 5000, 65536}) {
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = uint8_t(rng());
        blocks.push_back(b);
    }
    for (const char* word : {"\xFF\x7F", "\x00\x80", "\xFF\xFF"}) {
        for (size_t n : {720u, 721u, 4000u, 20001u}) {
            std::vector<uint8_t> b(n);
            // Repeats the two bytes of the word by index, so the zero byte in the second pattern
            // does not end it. An odd size stops after the word's first byte.
            for (size_t i = 0; i < n; ++i) b[i] = uint8_t(word[i & 1]);
            blocks.push_back(b);
        }
    }
    std::vector<std::string> lines;
    for (const auto& b : blocks) lines.push_back(rbtest::Hex(b.data(), b.size()));
    const std::vector<std::string> theirs = rbtest::RunOracle("checksum", lines);
    // The results are matched to the blocks by position, so a missing line must stop the test
    // before the loop.
    ASSERT_EQ(theirs.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        char ours[9];
        std::snprintf(ours, sizeof ours, "%08x", fletcher32_checksum(blocks[i].data(), blocks[i].size()));
        EXPECT_EQ(ours, theirs[i]) << "block " << i << " of " << blocks[i].size() << " bytes";
    }
}

}  // namespace
