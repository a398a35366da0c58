// The session facade and the two local back ends, driven as the runtime
// drives them: the facade without a back end, replacing a back end, single
// player (combined inputs, manual start, preferences, chat), and the sync
// test on a deterministic game and on its non-deterministic twin.
#include "runtime/rollback/lib/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/rollback/lib/backends/watcher_backend.h"
#include "tests/rollback/lib/rollback_test_game.h"

namespace {

using rbtest::TestGame;

// Without a back end the facade answers RESULT_NO_SESSION itself. The one query that returns a
// frame instead of a result answers -1, as it does after a start before any frame has run.
TEST(RollbackSession, EveryOperationWithoutABackEnd) {
    Session session;
    Player player;
    int handle = 0, flags = 0;
    NetworkStats stats;
    char bytes[4] = {};
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);
    // A braced list is evaluated from left to right, so the calls after close() also check that
    // closing nothing leaves the facade usable. The number in a failure message is the position in
    // this list, counted from 0: operation 8 is close().
    const std::vector<int> results = {
        session.add_player(player, handle),
        session.set_frame_delay(2),
        session.idle(),
        session.add_local_input(0, bytes, 1),
        session.synchronize_input(bytes, 4, flags),
        session.disconnect_player(0),
        session.advance_frame(),
        session.get_network_stats(0, stats),
        session.close(),
        session.set_disconnect_timeout(1000),
        session.set_disconnect_notify_start(500),
        session.set_report_checksum(true),
        session.use_random_input(false),
        session.sync_on_frame(true),
        session.start_game(),
        session.send_chat_message("hi", -1),
        session.set_player_prefs(bytes, 4),
        session.set_player_prefs(bytes, 4, 0u),
        session.set_extra_network_latency(10),
    };
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], RESULT_NO_SESSION) << "operation " << i;
}

// What the local back ends do not implement, and what they refuse.
TEST(RollbackSession, LocalBackEndsAnswerUnsupportedAndRefuseBadArguments) {
    Session session;
    TestGame game(session, 2, 2);
    // Five players and an input size of 31 are each refused, with the other argument kept valid. A
    // refused start must leave no half-built back end behind, which has_backend() checks.
    EXPECT_EQ(session.start_synctest(&game, "game", 5, 2, false, false), RESULT_INVALID_REQUEST);
    EXPECT_EQ(session.start_synctest(&game, "game", 2, 31, false, false), RESULT_INVALID_REQUEST);
    EXPECT_FALSE(session.has_backend());
    ASSERT_EQ(session.start_synctest(&game, "game", 2, 2, false, false), RESULT_OK);
    NetworkStats stats;
    EXPECT_EQ(session.set_frame_delay(2), RESULT_UNSUPPORTED);
    EXPECT_EQ(session.set_disconnect_timeout(10), RESULT_UNSUPPORTED);
    EXPECT_EQ(session.set_report_checksum(true), RESULT_UNSUPPORTED);
    EXPECT_EQ(session.set_extra_network_latency(10), RESULT_UNSUPPORTED);
    // The sync test has no peers, yet it accepts these two calls instead of answering
    // RESULT_UNSUPPORTED as it does for the network settings above.
    EXPECT_EQ(session.get_network_stats(0, stats), RESULT_OK);
    EXPECT_EQ(session.disconnect_player(0), RESULT_OK);
    Player player;
    int handle = -1;
    // Player numbers count from 1, so with two players 0 and 3 are the nearest values outside the
    // range. Handles count from 0: number 2 becomes handle 1 below.
    for (int number : {0, 3}) {
        player.player_num = number;
        EXPECT_EQ(session.add_player(player, handle), RESULT_INVALID_PLAYER) << number;
    }
    player.player_num = 2;
    EXPECT_EQ(session.add_player(player, handle), RESULT_OK);
    EXPECT_EQ(handle, 1);
    session.idle();
    std::vector<uint8_t> big(31, 1);
    EXPECT_EQ(session.add_local_input(0, big.data(), 31), RESULT_INVALID_REQUEST);
    // Valid handles are 0 and 1 here; 2 and -1 lie just past either end. The size of 2 is the
    // session's own, so only the handle can be the cause of the refusal.
    EXPECT_EQ(session.add_local_input(2, big.data(), 2), RESULT_INVALID_PLAYER);
    EXPECT_EQ(session.add_local_input(-1, big.data(), 2), RESULT_INVALID_PLAYER);
    int flags = 0;
    EXPECT_EQ(session.synchronize_input(big.data(), 3, flags), RESULT_INVALID_REQUEST);  // needs 2 x 2
    char* prefs = reinterpret_cast<char*>(big.data());
    // The player index is judged before the question whether preferences are in use: index 2 gives
    // RESULT_INVALID_PLAYER, while the valid index 1 gets as far as the second check.
    EXPECT_EQ(session.set_player_prefs(prefs, 4, 2u), RESULT_INVALID_PLAYER);
    EXPECT_EQ(session.set_player_prefs(prefs, 4, 1u), RESULT_INVALID_REQUEST);  // preferences not in use

    // This start takes the place of the running sync test, so from here on the same facade calls
    // reach the single player back end, with its own limits.
    ASSERT_EQ(session.start_singleplayer(&game, false, false), RESULT_OK);
    EXPECT_EQ(session.use_random_input(true), RESULT_UNSUPPORTED);
    EXPECT_EQ(session.sync_on_frame(true), RESULT_OK);
    player.player_num = 2;
    EXPECT_EQ(session.add_player(player, handle), RESULT_INVALID_PLAYER);
    // Input is answered with RESULT_NOT_SYNCHRONIZED until the first idle, so the session has to
    // be running before the refusals below can be put down to the arguments.
    session.idle();
    EXPECT_EQ(session.add_local_input(1, big.data(), 1), RESULT_INVALID_PLAYER);
    EXPECT_EQ(session.add_local_input(0, big.data(), 31), RESULT_INVALID_REQUEST);
    EXPECT_EQ(session.synchronize_input(big.data(), 31, flags), RESULT_INVALID_REQUEST);
    // Closing drops the back end, so the second close meets an empty facade and gets the same
    // answer as a session that was never started.
    EXPECT_EQ(session.close(), RESULT_OK);
    EXPECT_EQ(session.close(), RESULT_NO_SESSION);
}

// The spectator back end's answers to what it does not implement.
TEST(RollbackSession, TheSpectatorBackEndAnswersForWhatItLacks) {
    // The session serves only to construct the game. The spectator is called directly, not through
    // the facade, so the answers are the back end's own.
    Session session;
    TestGame game(session, 2, 2);
    char host[] = "no address";
    SpectatorBackend spectator(&game, "game", 0, 2, 2, host, 7000);
    Player player;
    int handle = -1, flags = 0;
    NetworkStats stats;
    char bytes[4] = {};
    EXPECT_EQ(spectator.AddPlayer(player, handle), RESULT_UNSUPPORTED);
    // Local input is accepted here rather than refused, so a game loop that offers its input each
    // frame need not treat a spectator differently.
    EXPECT_EQ(spectator.AddLocalInput(0, bytes, 2), RESULT_OK);
    EXPECT_EQ(spectator.DisconnectPlayer(0), RESULT_UNSUPPORTED);
    EXPECT_EQ(spectator.GetNetworkStats(stats, 0), RESULT_UNSUPPORTED);
    EXPECT_EQ(spectator.SetFrameDelay(2), RESULT_UNSUPPORTED);
    EXPECT_EQ(spectator.SyncOnFrame(true), RESULT_UNSUPPORTED);
    EXPECT_EQ(spectator.StartGame(), RESULT_UNSUPPORTED);
    EXPECT_EQ(spectator.GetLastConfirmedFrame(), -1);
    // No inputs have arrived from a host, so there is no frame to hand out.
    EXPECT_EQ(spectator.SyncInput(bytes, 4, flags), RESULT_NOT_SYNCHRONIZED);
}

// A start replaces the back end: the new one is built before the old one
// goes, so the old one's buffers return to the listener afterwards.
TEST(RollbackSession, StartReplacesTheBackEnd) {
    Session session;
    TestGame game(session, 1, 1);
    ASSERT_EQ(session.start_synctest(&game, "game", 1, 1, false, false), RESULT_OK);
    session.idle();
    // Three frames, 0 to 2, make 2 the last confirmed frame. The new back end must not inherit
    // that number, hence the -1 after the second start.
    for (int f = 0; f < 3; ++f) game.RunFrame(0, {1});
    EXPECT_EQ(session.get_last_confirmed_frame(), 2);
    ASSERT_EQ(session.start_singleplayer(&game, false, false), RESULT_OK);
    EXPECT_EQ(session.get_last_confirmed_frame(), -1);
    // The single event came from the sync test. A single player session announces itself in its
    // first idle, which has not been called since the replacement.
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 1);
}

TEST(RollbackSinglePlayer, InputsPassThroughCombined) {
    Session session;
    TestGame game(session, 1, 1);
    ASSERT_EQ(session.start_singleplayer(&game, false, false), RESULT_OK);
    Player player;
    player.player_num = 1;
    int handle = -1;
    ASSERT_EQ(session.add_player(player, handle), RESULT_OK);
    EXPECT_EQ(handle, 0);
    // The two values share no bit, so 0x05 in the simulated frame shows that both inputs were
    // kept; if the second had replaced the first, the frame would see 0x04.
    uint8_t one = 0x01, four = 0x04;
    EXPECT_EQ(session.add_local_input(0, &one, 1), RESULT_NOT_SYNCHRONIZED);  // before the first idle
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 1);
    EXPECT_EQ(session.add_local_input(0, &one, 1), RESULT_OK);
    EXPECT_EQ(session.add_local_input(0, &four, 1), RESULT_OK);
    // Simulate() runs the frame on the inputs already handed over, where RunFrame() would be given
    // an input of its own.
    game.Simulate();
    EXPECT_EQ(game.lastInputs(), std::vector<uint8_t>{0x05});
    EXPECT_EQ(session.get_last_confirmed_frame(), 0);
    // Inputs left over from the frame before would turn this 0x02 into 0x07.
    game.RunFrame(0, {0x02});
    EXPECT_EQ(game.lastInputs(), std::vector<uint8_t>{0x02});  // cleared at the frame's end
    EXPECT_EQ(session.get_last_confirmed_frame(), 1);
    EXPECT_EQ(game.loads(), 0);  // never rolled back
    // The running event belongs to the first idle only; later ones must not repeat it.
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 1);
}

TEST(RollbackSinglePlayer, ManualStartPreferencesAndChat) {
    Session session;
    TestGame game(session, 1, 1);
    // The first flag asks for a manual start and the second for preferences. With both set, idle
    // alone never starts the game: preferences must be given, then start_game() called, then
    // idle() called once more.
    ASSERT_EQ(session.start_singleplayer(&game, true, true), RESULT_OK);
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 0);
    EXPECT_EQ(session.start_game(), RESULT_INVALID_REQUEST);  // no preferences yet
    // One byte over the limit: 801 is refused and 800 accepted. The refused block posts no event,
    // so the count below is 1 and not 2.
    std::vector<char> prefs(801, 'p');
    EXPECT_EQ(session.set_player_prefs(prefs.data(), 801), RESULT_PREFS_TOO_LARGE);
    EXPECT_EQ(session.set_player_prefs(prefs.data(), 800), RESULT_OK);
    ASSERT_EQ(game.eventCount(PREFS_RECEIVED), 1);
    const Event& received = game.events().back();
    EXPECT_EQ(received.u.prefs.player, 0);
    EXPECT_EQ(received.u.prefs.size, 800u);
    EXPECT_EQ(received.u.prefs.data[799], 'p');
    // Having the preferences does not start the game by itself; the manual start is still
    // outstanding.
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 0);
    EXPECT_EQ(session.start_game(), RESULT_OK);
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 0);  // only in the next idle
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 1);
    // Preferences are fixed once the session runs. Ten bytes are well within the limit, so the
    // state is what refuses them.
    EXPECT_EQ(session.set_player_prefs(prefs.data(), 10), RESULT_INVALID_REQUEST);  // running

    // The text is cut instead of refused: of 200 characters, 127 arrive, followed by the
    // terminating zero. The addressee 3 is passed on unchanged even though this session has one
    // player.
    const std::string longText(200, 'x');
    EXPECT_EQ(session.send_chat_message(longText.c_str(), 3), RESULT_OK);
    const Event& chat = game.events().back();
    EXPECT_EQ(chat.code, CHAT_RECEIVED);
    EXPECT_EQ(chat.u.chat.sender, 0);
    EXPECT_EQ(chat.u.chat.addressee, 3);
    EXPECT_EQ(std::string(chat.u.chat.text), std::string(127, 'x'));
}

TEST(RollbackSinglePlayer, ManualStartWithoutPreferences) {
    Session session;
    TestGame game(session, 1, 1);
    ASSERT_EQ(session.start_singleplayer(&game, true, false), RESULT_OK);
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 0);
    // With preferences switched off, setting them is refused, and start_game() does not wait for
    // them as it does in the test above.
    EXPECT_EQ(session.set_player_prefs(nullptr, 0), RESULT_INVALID_REQUEST);
    EXPECT_EQ(session.start_game(), RESULT_OK);
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 1);
}

// A deterministic game under the sync test with 1 to 4 players, random
// input for the others: nothing on standard error, every frame simulated
// twice, the states the same as a plain run on the same inputs.
TEST(RollbackSyncTest, DeterministicGameRunsCleanWithOneToFourPlayers) {
    for (int players = 1; players <= 4; ++players) {
        SCOPED_TRACE(players);
        // A fixed seed for each player count keeps the C library's random numbers the same from
        // run to run, so a failure can be repeated.
        std::srand(unsigned(players));
        Session session;
        TestGame game(session, players, 3);
        ASSERT_EQ(session.start_synctest(&game, "game", players, 3, false, false), RESULT_OK);
        Player player;
        player.player_num = 1;
        int handle = -1;
        ASSERT_EQ(session.add_player(player, handle), RESULT_OK);
        testing::internal::CaptureStderr();
        std::vector<std::vector<uint8_t>> seen;
        for (int f = 0; f < 60; ++f) {
            // The bytes differ from frame to frame and wrap at 256: frame 5 gives 5, 35 and 1, and
            // frame 37 gives 37, 3 (259 - 256) and 1.
            ASSERT_EQ(game.RunFrame(handle, {uint8_t(f), uint8_t(f * 7), 1}), RESULT_OK);
            // The inputs the game was really given, random ones included, are kept so that the
            // plain run below can replay them.
            seen.push_back(game.lastInputs());
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(game.loads(), 59);  // the first frame follows the start's point, -1
        EXPECT_EQ(session.get_last_confirmed_frame(), 59);
        // Player 0's bytes are the local input; the others' are random when there are others.
        EXPECT_EQ(seen[5][0], 5);
        EXPECT_EQ(seen[5][1], 35);
        // Bytes 0 to 2 are player 0's, so the search starts at 3. With one player a frame has just
        // three bytes, the inner loop never runs and the flag stays false, which is what players >
        // 1 then expects.
        bool othersVary = false;
        for (const auto& frame : seen)
            for (size_t i = 3; i < frame.size(); ++i) othersVary |= frame[i] != seen[0][i];
        EXPECT_EQ(othersVary, players > 1);
        Session plainSession;
        // This game's session is never started; Step() feeds it the recorded inputs, so no saving
        // or loading can influence its result.
        TestGame plain(plainSession, players, 3);
        for (const auto& frame : seen) plain.Step(frame);
        // The whole state is compared byte by byte, so any trace left by the extra loads and
        // second simulations would show.
        EXPECT_EQ(std::memcmp(&plain.state(), &game.state(), sizeof plain.state()), 0);
        EXPECT_TRUE(game.dumps().empty());
    }
}

TEST(RollbackSyncTest, NonDeterministicGameIsReportedAtItsFirstDifferingFrame) {
    Session session;
    TestGame game(session, 2, 1);
    // From frame 5 on, a repeated simulation gives another result than the first one, while frames
    // 0 to 4 still agree.
    game.BreakDeterminismFrom(5);
    ASSERT_EQ(session.start_synctest(&game, "game", 2, 1, false, false), RESULT_OK);
    testing::internal::CaptureStderr();
    for (int f = 0; f < 8; ++f) game.RunFrame(0, {1});
    const std::string errors = testing::internal::GetCapturedStderr();
    // Frame 5's simulation differs the second time: the state of frame 6.
    EXPECT_EQ(errors.find("Checksum for frame "), errors.find("Checksum for frame 6 does not match saved ("));
    // The comparison above also holds when neither text is found, since both searches then return
    // npos. This check is what proves that frame 6 was reported.
    EXPECT_NE(errors.find("Checksum for frame 6 does not match saved ("), std::string::npos) << errors;
    // Eight frames, 0 to 7, end in the state of frame 8, so the last one is still being checked
    // after the first report.
    EXPECT_NE(errors.find("Checksum for frame 8 does not match"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Frame number"), std::string::npos);
    // Stops the test before the two elements below are read from a list that is too short.
    ASSERT_GE(game.dumps().size(), 2u);
    EXPECT_EQ(game.dumps()[0], "state-original.log");
    EXPECT_EQ(game.dumps()[1], "state-rollback.log");
    // Each comparison of two states goes with two dumps, one of the original and one of the rerun.
    EXPECT_EQ(game.diffs() * 2, int(game.dumps().size()));
    EXPECT_EQ(session.get_last_confirmed_frame(), 7);  // it goes on
}

// The frame a synchronisation point was asked in, and the next, are not
// verified: a difference there goes unreported.
TEST(RollbackSyncTest, FramesAtASynchronisationPointAreNotVerified) {
    // The run without a point is the control: it must report the difference, which shows that the
    // silence in the second run comes from the synchronisation point.
    for (bool point : {false, true}) {
        SCOPED_TRACE(point);
        Session session;
        TestGame game(session, 1, 1);
        // The difference is limited to a short stretch, so later frames must agree again in both
        // runs.
        game.BreakDeterminismFrom(4, 5);
        ASSERT_EQ(session.start_synctest(&game, "game", 1, 1, false, false), RESULT_OK);
        testing::internal::CaptureStderr();
        for (int f = 0; f < 10; ++f) {
            // The point is asked for before frame 4 is simulated, so frame 4 is the first that
            // goes unverified.
            if (point && f == 4) {
                EXPECT_EQ(session.sync_on_frame(true), RESULT_OK);
            }
            game.RunFrame(0, {1});
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.empty(), point) << errors;
    }
}

TEST(RollbackSyncTest, PreferencesForAnyPlayer) {
    Session session;
    TestGame game(session, 3, 1);
    ASSERT_EQ(session.start_synctest(&game, "game", 3, 1, false, true), RESULT_OK);
    char prefs[3] = {'a', 'b', 'c'};
    // Indices run from 0 to 2 with three players, so 3 is the first one refused and 2 the last one
    // accepted.
    EXPECT_EQ(session.set_player_prefs(prefs, 3, 3u), RESULT_INVALID_PLAYER);
    EXPECT_EQ(session.set_player_prefs(prefs, 3, 2u), RESULT_OK);
    EXPECT_EQ(game.events().back().u.prefs.player, 2);
    // Only player 2's preferences have been given, and that is enough for the sync test to start.
    EXPECT_EQ(session.start_game(), RESULT_OK);
    session.idle();
    EXPECT_EQ(game.eventCount(SESSION_RUNNING), 1);
}

}  // namespace
