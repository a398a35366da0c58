// Two to four clients through the fake relay server on 127.0.0.1, driven
// through the library's facade on virtual time: seats, handshakes, the start,
// inputs and rollbacks, equal histories and checksums under loss,
// duplication, reordering and latency, silence, chat and preferences,
// rejections, a late joiner and a spectator.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/rollback/lib/network/udp.h"
#include "tests/rollback/lib/net_fixture.h"

namespace {

using rbtest::FakeRelay;
using rbtest::NetGame;
using rbtest::RunUntil;
using rbtest::VirtualClock;

// Runs complete networked games inside the test process, one of them with a client in a second
// process, and checks that all clients compute the same states. A test starts the relay, creates
// clients and lets RunUntil tick them in turn while virtual time advances, until a condition on
// their frames or events holds. Conditions are read between ticks, when a rollback has been
// simulated to its end. The clients share one library clock and one relay, and the relay's status
// counters give a second opinion on checksums and malformed datagrams. The pointers returned here
// are borrowed, so the owning vector must outlive them.
std::vector<NetGame*> Pointers(std::vector<std::unique_ptr<NetGame>>& games) {
    std::vector<NetGame*> out;
    for (auto& g : games) out.push_back(g.get());
    return out;
}

// `count` clients of a game of `players` through the relay, reporting checksums.
std::vector<std::unique_ptr<NetGame>> StartClients(const FakeRelay& relay, int count, int players) {
    // The clients are only created here. Nobody takes a seat until the caller ticks them, and
    // which client gets which seat is left open, so tests look at seat rather than at the index.
    std::vector<std::unique_ptr<NetGame>> games;
    for (int i = 0; i < count; ++i) {
        games.push_back(std::make_unique<NetGame>(players, 2));
        EXPECT_EQ(games.back()->StartRelay(relay), RESULT_OK);
        games.back()->session.set_report_checksum(true);
    }
    return games;
}

// True for an empty list. A frame reached may still rest on predicted inputs, so this tells when
// to stop ticking and not which states are final.
bool AllReached(const std::vector<NetGame*>& games, int frame) {
    for (NetGame* g : games) {
        if (g->frame() < frame) return false;
    }
    return true;
}

TEST(RollbackRelaySession, TwoClientsTakeSeatsHandshakeStartAndAgreeFrameByFrame) {
    // Declared first and so destroyed last: the sessions close and the relay stops while the
    // library still runs on virtual time.
    VirtualClock clock;
    FakeRelay relay;
    // Forwarding takes a few ticks' time: remote inputs come late.
    ASSERT_TRUE(relay.Start({"--players", "2", "--delay", "4"}));
    auto games = StartClients(relay, 2, 2);
    auto all = Pointers(games);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return games[0]->running && games[1]->running; }));
    // No input delay, so predictions fail.
    for (auto& g : games) EXPECT_EQ(g->session.set_frame_delay(0), RESULT_OK);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 400); }));

    // Seats 0 and 1 in either order add up to 1, which also makes 1 - seat the other player below.
    EXPECT_EQ(games[0]->seat + games[1]->seat, 1);
    for (auto& g : games) {
        const int other = 1 - g->seat;
        EXPECT_EQ(g->eventCount(SESSION_RUNNING), 1);
        const Event* seat = g->firstEvent(SEAT_ASSIGNED);
        ASSERT_NE(seat, nullptr);
        EXPECT_EQ(seat->u.seat_assigned.num_players, 2);
        // A frame of -1 marks a seat taken before the start; a late joiner gets the frame it joins
        // at.
        EXPECT_EQ(seat->u.seat_assigned.frame, -1);
        std::vector<int> progress;
        for (const Event& e : g->events) {
            if (e.code == PEER_SYNC_PROGRESS && e.u.sync_progress.player == other) {
                EXPECT_EQ(e.u.sync_progress.total, 5);
                progress.push_back(e.u.sync_progress.count);
            }
        }
        // Progress is reported for the first four of five round trips. The handshake's completion
        // is looked for as PEER_SYNCED, not as a fifth progress event.
        EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4}));
        const Event* connected = g->firstEvent(PEER_CONNECTED);
        ASSERT_NE(connected, nullptr);
        EXPECT_EQ(connected->u.player.player, other);
        ASSERT_NE(g->firstEvent(PEER_SYNCED), nullptr);
        EXPECT_EQ(g->firstEvent(PEER_SYNCED)->u.player.player, other);
        EXPECT_EQ(g->eventCount(PEER_DISCONNECTED), 0);
        EXPECT_GT(g->loads, 0) << "late inputs roll the game back";
        // The confirmed frame trails the simulated one, so after 400 frames the test asks for only
        // 300.
        EXPECT_GE(g->session.get_last_confirmed_frame(), 300);
        NetworkStats stats;
        EXPECT_EQ(g->session.get_network_stats(other, stats), RESULT_OK);
        EXPECT_EQ(g->session.get_network_stats(5, stats), RESULT_INVALID_PLAYER);
    }
    rbtest::ExpectSameHistories(all);
    EXPECT_EQ(relay.StatusNumber("bad_datagrams"), 0) << relay.Control("status");
    // Without this lower bound, the check for zero disagreements would also pass if no checksums
    // had been compared.
    EXPECT_GT(relay.StatusNumber("checksum_frames_agreeing"), 10);
    EXPECT_EQ(relay.StatusNumber("checksum_frames_disagreeing"), 0);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The switches are handed to the relay after the number of players.
struct Faults {
    const char* name;
    int players;
    std::vector<std::string> switches;
};
// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Faults& f, std::ostream* os) { *os << f.name; }

class RollbackRelayFaults : public ::testing::TestWithParam<Faults> {};

TEST_P(RollbackRelayFaults, ClientsAgreeThroughAnUnreliableRelay) {
    const Faults& faults = GetParam();
    VirtualClock clock;
    FakeRelay relay;
    std::vector<std::string> switches = {"--players", std::to_string(faults.players)};
    switches.insert(switches.end(), faults.switches.begin(), faults.switches.end());
    ASSERT_TRUE(relay.Start(switches));
    auto games = StartClients(relay, faults.players, faults.players);
    auto all = Pointers(games);
    // Loss and reordering slow the game down, so it gets 20000 ticks, 320 seconds of virtual time,
    // instead of the default 4000.
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 250); }, 20000));
    for (auto& g : games) {
        EXPECT_EQ(g->eventCount(SESSION_RUNNING), 1);
        // Faults may delay a client, but must not make it look gone.
        EXPECT_EQ(g->eventCount(PEER_DISCONNECTED), 0);
    }
    rbtest::ExpectSameHistories(all);
    EXPECT_EQ(relay.StatusNumber("checksum_frames_disagreeing"), 0);
    EXPECT_EQ(relay.StatusNumber("bad_datagrams"), 0) << relay.Control("status");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RollbackRelayFaults,
    ::testing::Values(Faults{"TwoLosing20", 2, {"--loss", "20"}},
                      Faults{"TwoDoublingReorderingLate", 2, {"--dup", "30", "--reorder", "30", "--delay", "3"}},
                      Faults{"ThreeLosingDoublingReordering", 3, {"--loss", "20", "--dup", "10", "--reorder", "20"}},
                      Faults{"FourWithEverything", 4, {"--loss", "10", "--dup", "10", "--reorder", "10", "--delay", "2"}}),
    [](const ::testing::TestParamInfo<Faults>& info) { return std::string(info.param.name); });

TEST(RollbackRelaySession, InProcessDelayOutOfOrderAndExtraLatencyStillAgree) {
    // The endpoints' own test aids, read when the session is made.
    setenv("ggpo_network_delay", "40", 1);
    setenv("ggpo_oop_percent", "15", 1);
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "2"}));
    auto games = StartClients(relay, 2, 2);
    auto all = Pointers(games);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 100); }, 20000));
    // Latency is raised in the middle of a running game, and the 200 frames that follow must still
    // agree.
    for (auto& g : games) EXPECT_EQ(g->session.set_extra_network_latency(60), RESULT_OK);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 300); }, 20000));
    for (auto& g : games) {
        NetworkStats stats;
        ASSERT_EQ(g->session.get_network_stats(1 - g->seat, stats), RESULT_OK);
        EXPECT_GT(stats.ping, 40) << "the delays show in the round trip";
        EXPECT_EQ(g->eventCount(PEER_DISCONNECTED), 0);
    }
    rbtest::ExpectSameHistories(all);
    EXPECT_EQ(relay.StatusNumber("checksum_frames_disagreeing"), 0);
    // The variables belong to the whole process; left set, they would slow down the sessions of
    // later tests.
    unsetenv("ggpo_network_delay");
    unsetenv("ggpo_oop_percent");
}

TEST(RollbackRelaySession, SilenceInterruptsThenDisconnectsAndTheGameGoesOnWithoutThePlayer) {
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "2"}));
    auto games = StartClients(relay, 2, 2);
    // StartRelay sets time-outs of 60000 and 30000 ms so that a slow machine causes no false
    // silence. This test needs real ones, so it must replace them after StartRelay.
    for (auto& g : games) {
        g->session.set_disconnect_timeout(5000);
        g->session.set_disconnect_notify_start(750);
    }
    auto all = Pointers(games);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 100); }));
    // The relay's silence command names a seat, so the clients are sorted by seat: a watches, and
    // b in seat 1 falls silent.
    NetGame& a = games[0]->seat == 0 ? *games[0] : *games[1];
    NetGame& b = games[0]->seat == 0 ? *games[1] : *games[0];

    // A short silence: interrupted, then resumed.
    relay.Control("silence 1 1");
    ASSERT_TRUE(RunUntil(clock, all, [&] { return a.eventCount(PEER_INTERRUPTED) == 1; }));
    EXPECT_EQ(a.firstEvent(PEER_INTERRUPTED)->u.interrupted.player, 1);
    // The event carries the time left before disconnection: 5000 - 750 = 4250 ms.
    EXPECT_EQ(a.firstEvent(PEER_INTERRUPTED)->u.interrupted.disconnect_timeout, 5000 - 750);
    relay.Control("silence 1 0");
    ASSERT_TRUE(RunUntil(clock, all, [&] { return a.eventCount(PEER_RESUMED) == 1; }));
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 200); }));
    rbtest::ExpectSameHistories(all);

    // A long one: disconnected, the frames after it simulated again, and
    // the game goes on alone.
    relay.Control("silence 1 1");
    // Taken before the time-out so that the loads caused by the disconnection can be told from
    // earlier rollbacks.
    const int loadsBefore = a.loads;
    ASSERT_TRUE(RunUntil(clock, all, [&] { return a.eventCount(PEER_DISCONNECTED) == 1; }));
    EXPECT_EQ(a.firstEvent(PEER_DISCONNECTED)->u.player.player, 1);
    // The second silence passes through an interruption again before it ends in a disconnection.
    EXPECT_EQ(a.eventCount(PEER_INTERRUPTED), 2);
    EXPECT_GT(a.loads, loadsBefore);
    const int frame = a.frame();
    // Only a is ticked from here on, so its progress cannot depend on b. The target is relative
    // because a's frame at the disconnection is not fixed.
    ASSERT_TRUE(RunUntil(clock, {&a}, [&] { return a.frame() >= frame + 120; }));
    // The library has already dropped player 1, and asking for it again is answered with its own
    // result code.
    EXPECT_EQ(a.session.disconnect_player(1), RESULT_PLAYER_DISCONNECTED);
    EXPECT_GE(b.eventCount(PEER_DISCONNECTED), 0);
}

TEST(RollbackRelaySession, PreferencesAndChatArriveInOrderBeforeAManualStart) {
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "2"}));
    std::vector<std::unique_ptr<NetGame>> games;
    for (int i = 0; i < 2; ++i) {
        games.push_back(std::make_unique<NetGame>());
        // The last two arguments choose a manual start and turn preferences on. The manual start
        // holds the game back while both are exchanged.
        ASSERT_EQ(games.back()->StartRelay(relay, 7, true, true), RESULT_OK);
    }
    auto all = Pointers(games);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return games[0]->seat >= 0 && games[1]->seat >= 0; }));
    NetGame& a = games[0]->seat == 0 ? *games[0] : *games[1];
    NetGame& b = games[0]->seat == 0 ? *games[1] : *games[0];
    std::string prefs(800, 'p');
    // A first byte unlike the rest shows a shifted or wrongly joined block, which 800 equal
    // letters would hide.
    prefs[0] = 'A';
    // 800 bytes is the largest size accepted before the start; 801 is refused and nothing of it
    // may arrive at b.
    EXPECT_EQ(a.session.set_player_prefs(prefs.data(), 801), RESULT_PREFS_TOO_LARGE);
    EXPECT_EQ(a.session.set_player_prefs(prefs.data(), unsigned(prefs.size())), RESULT_OK);
    for (const char* text : {"one", "two", "three", "four"}) EXPECT_EQ(a.session.send_chat_message(text, 1), RESULT_OK);
    const std::string longText(200, 'x');
    EXPECT_EQ(b.session.send_chat_message(longText.c_str(), -1), RESULT_OK);
    // Waiting for all messages at once leaves their arrival relative to each other open. Only the
    // order within a's chat is checked afterwards.
    ASSERT_TRUE(RunUntil(clock, all, [&] {
        return b.eventCount(CHAT_RECEIVED) == 4 && b.eventCount(PREFS_RECEIVED) == 1 && a.eventCount(CHAT_RECEIVED) == 1;
    }));
    std::vector<std::string> chat;
    for (const Event& e : b.events) {
        if (e.code != CHAT_RECEIVED) continue;
        EXPECT_EQ(e.u.chat.sender, 0);
        EXPECT_EQ(e.u.chat.addressee, 1);
        chat.push_back(e.u.chat.text);
    }
    EXPECT_EQ(chat, (std::vector<std::string>{"one", "two", "three", "four"}));
    // A long message is cut, not refused: of 200 characters the first 127 arrive. It was sent with
    // addressee -1, and a still receives it.
    EXPECT_EQ(std::string(a.firstEvent(CHAT_RECEIVED)->u.chat.text), std::string(127, 'x'));
    const Event* p = b.firstEvent(PREFS_RECEIVED);
    EXPECT_EQ(p->u.prefs.player, 0);
    EXPECT_EQ(p->u.prefs.size, 800u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->u.prefs.data), 800), prefs);

    // Nothing starts by itself: the game asks.
    ASSERT_FALSE(RunUntil(clock, all, [&] { return a.running || b.running; }, 200));
    for (auto& g : games) EXPECT_EQ(g->session.start_game(), RESULT_OK);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 60); }));
    EXPECT_EQ(a.session.set_player_prefs(prefs.data(), 801), RESULT_OK);  // running: accepted, not sent
    rbtest::ExpectSameHistories(all);

    // The relay passes on the words after the command as the text of the closing event.
    relay.Control("end that was all");
    ASSERT_TRUE(RunUntil(clock, all, [&] { return a.eventCount(GAME_ENDED) && b.eventCount(GAME_ENDED); }));
    EXPECT_STREQ(a.firstEvent(GAME_ENDED)->u.game_ended.text, "that was all");
}

// Pairs the reason number the relay sends with the event code the game must see.
struct Rejection {
    int reason;
    int code;
};
void PrintTo(const Rejection& r, std::ostream* os) { *os << "reason " << r.reason; }

class RollbackRelayRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(RollbackRelayRejection, EveryReasonBecomesItsEvent) {
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--reject", std::to_string(GetParam().reason), "--reject-text", "version 9 only"}));
    NetGame game;
    ASSERT_EQ(game.StartRelay(relay), RESULT_OK);
    ASSERT_TRUE(RunUntil(clock, {&game}, [&] { return !game.events.empty(); }, 1000));
    // A rejection must produce exactly one event, with no seat or progress event before it.
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_EQ(game.events[0].code, GetParam().code);
    // This is the one event whose reason and text are checked; for the other reasons the code
    // alone counts.
    if (GetParam().code == PROTOCOL_UNSUPPORTED) {
        EXPECT_EQ(game.events[0].u.protocol_unsupported.reason, 4);
        EXPECT_STREQ(game.events[0].u.protocol_unsupported.text, "version 9 only");
    }
    EXPECT_EQ(game.session.add_local_input(0, nullptr, 0), RESULT_NOT_SYNCHRONIZED);
}

// Several reasons share an event: 0 and 1 mean a full room, and 2, 3 and 5 a rejected client.
// Reasons 4 and 6 have events of their own.
INSTANTIATE_TEST_SUITE_P(Reasons, RollbackRelayRejection,
                         ::testing::Values(Rejection{0, ROOM_FULL}, Rejection{1, ROOM_FULL},
                                           Rejection{2, CLIENT_REJECTED}, Rejection{3, CLIENT_REJECTED},
                                           Rejection{4, PROTOCOL_UNSUPPORTED}, Rejection{5, CLIENT_REJECTED},
                                           Rejection{6, LATENCY_TOO_HIGH}),
                         [](const ::testing::TestParamInfo<Rejection>& info) {
                             return "Reason" + std::to_string(info.param.reason);
                         });

TEST(RollbackRelaySession, AFullRoomAndABadTokenAreRefused) {
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "1"}));
    NetGame first(1, 2), second(1, 2);
    ASSERT_EQ(first.StartRelay(relay), RESULT_OK);
    // The first client must hold the only seat before the second one starts; otherwise either
    // could be the one refused.
    ASSERT_TRUE(RunUntil(clock, {&first}, [&] { return first.seat == 0; }, 1000));
    ASSERT_EQ(second.StartRelay(relay), RESULT_OK);
    ASSERT_TRUE(RunUntil(clock, {&first, &second}, [&] { return second.eventCount(ROOM_FULL) == 1; }, 1000));

    NetGame badToken;
    // A malformed token is refused by the call itself, so no tick is needed.
    EXPECT_EQ(badToken.StartRelay(relay, 7, false, false, "not-a-uuid"), RESULT_INVALID_TOKEN);
}

TEST(RollbackRelaySession, ALateJoinerReceivesTheStateInSlicesAndConverges) {
    VirtualClock clock;
    FakeRelay relay;
    // The relay starts the game with two of three seats filled, which leaves seat 2 open for the
    // late joiner.
    ASSERT_TRUE(relay.Start({"--players", "3", "--start-with", "2"}));
    std::vector<std::unique_ptr<NetGame>> games;
    for (int i = 0; i < 3; ++i) {
        games.push_back(std::make_unique<NetGame>(3, 2));
        // All three need the same padding, because load_game_state expects a received state to
        // have its own size: 20 + 3500 = 3520 bytes.
        games.back()->padding = 3500;  // four slices
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(games[size_t(i)]->StartRelay(relay), RESULT_OK);
        games[size_t(i)]->session.set_report_checksum(true);
    }
    std::vector<NetGame*> first = {games[0].get(), games[1].get()};
    // Only the first two are ticked, so the game is well under way, at frame 130 or later, before
    // the third client appears.
    ASSERT_TRUE(RunUntil(clock, first, [&] { return AllReached(first, 130); }));

    NetGame& joiner = *games[2];
    ASSERT_EQ(joiner.StartRelay(relay), RESULT_OK);
    joiner.session.set_report_checksum(true);
    auto all = Pointers(games);
    ASSERT_TRUE(RunUntil(clock, all, [&] { return joiner.running; }, 8000));
    EXPECT_EQ(joiner.seat, 2);
    ASSERT_GE(joiner.joinFrame, 130);
    EXPECT_EQ(joiner.loads, 1) << "the received state is loaded once";
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, joiner.joinFrame + 150); }, 8000));
    for (NetGame* g : first) {
        const Event* joined = g->firstEvent(PLAYER_JOINED);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->u.player_joined.player, 2);
        // Everyone must name the same join frame, or the players would start using the joiner's
        // inputs at different frames.
        EXPECT_EQ(joined->u.player_joined.frame, joiner.joinFrame);
    }
    // Loading a state records no history; only simulated frames do. The comparison therefore
    // begins one frame after the join.
    rbtest::ExpectSameHistories(all, joiner.joinFrame + 1);
    EXPECT_EQ(relay.StatusNumber("checksum_frames_disagreeing"), 0);
    EXPECT_EQ(relay.StatusNumber("bad_datagrams"), 0) << relay.Control("status");
}

TEST(RollbackRelaySession, ASpectatorFollowsItsHost) {
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "2"}));
    std::vector<std::unique_ptr<NetGame>> games;
    games.push_back(std::make_unique<NetGame>());
    ASSERT_EQ(games[0]->StartRelay(relay), RESULT_OK);
    // The host has to be seated first, because the relay knows its port only from then on. The
    // second player starts later, so that the game cannot begin before the spectator is added.
    ASSERT_TRUE(RunUntil(clock, {games[0].get()}, [&] { return games[0]->seat == 0; }, 1000));
    const uint16_t hostPort = relay.SeatPort(0);
    ASSERT_NE(hostPort, 0);

    // The spectator's port: one the kernel hands out, then given back.
    uint16_t spectatorPort = 0;
    {
        // The inner block closes the probe at its end. The watcher could not bind the port while
        // the probe still held it.
        UdpSocket probe(0);
        spectatorPort = probe.Port();
    }
    ASSERT_NE(spectatorPort, 0);
    Player spectator;
    spectator.type = PLAYERTYPE_SPECTATOR;
    inet_pton(AF_INET, "127.0.0.1", &spectator.address);
    spectator.port = spectatorPort;
    int handle = -1;
    ASSERT_EQ(games[0]->session.add_player(spectator, handle), RESULT_OK);

    NetGame watcher;
    char host[] = "127.0.0.1";
    // The watcher talks to the host's own port and not to the relay. Its two numbers match the 2
    // players and input size 2 of the host's game.
    ASSERT_EQ(watcher.session.start_spectating(&watcher, "game", 2, 2, spectatorPort, host, hostPort), RESULT_OK);
    games.push_back(std::make_unique<NetGame>());
    ASSERT_EQ(games[1]->StartRelay(relay), RESULT_OK);
    // The watcher keeps seat -1 and goes through the same Tick as the players; its session accepts
    // the local input and delivers the host's frames.
    std::vector<NetGame*> all = {games[0].get(), games[1].get(), &watcher};
    ASSERT_TRUE(RunUntil(clock, all, [&] { return AllReached(all, 200); }));
    EXPECT_EQ(watcher.eventCount(SESSION_RUNNING), 1);
    EXPECT_EQ(watcher.eventCount(PEER_SYNCED), 1);
    // The host reports its first spectator as player 1000, apart from the player seats, so this
    // event is not confused with the other player's.
    EXPECT_EQ(std::count_if(games[0]->events.begin(), games[0]->events.end(),
                            [](const Event& e) { return e.code == PEER_SYNCED && e.u.player.player == 1000; }),
              1);
    rbtest::ExpectSameHistories(all);
    // After the start the host takes no more spectators.
    EXPECT_EQ(games[0]->session.add_player(spectator, handle), RESULT_INVALID_REQUEST);
}

}  // namespace

namespace {

// Reads what is there without waiting; false at the end of the pipe.
bool ReadAvailable(int fd, std::string& into) {
    char buffer[4096];
    // Needs a non-blocking descriptor, or the read would stall the game loop. Bytes written before
    // the pipe was closed are all appended before false is returned, so the caller then holds the
    // complete data.
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, size_t(n));
            continue;
        }
        return n < 0;  // -1: nothing now (non-blocking); 0: closed
    }
}

TEST(RollbackRelaySession, FourClientsOneInASecondProcessAgree) {
    constexpr int kFrames = 250;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "4", "--loss", "5", "--reorder", "5"}));
    // The first pipe carries the child's states to the parent. The second carries no data: its
    // closing tells the child to stop.
    int history[2], done[2];
    ASSERT_EQ(pipe(history), 0);
    ASSERT_EQ(pipe(done), 0);
    // The relay is already running, so both processes know its port. Clocks and sessions are
    // created after the fork, so that each process has its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second process: one client, its history sent back, then it
        // plays on until the others are finished.
        close(history[0]);
        // A pipe reads as closed only when every copy of its write end is gone. Keeping this
        // inherited copy would hide the parent's signal from the child.
        close(done[1]);
        fcntl(done[0], F_SETFL, O_NONBLOCK);
        VirtualClock clock;
        NetGame* game = new NetGame(4, 2);  // left to the process's end
        // The child leaves by _exit at every point, which runs no destructors: it must neither
        // stop the shared relay nor carry on with the test program. The codes tell the cases
        // apart: 2 for a failed start, 3 for an incomplete write, 4 for never reaching the last
        // frame.
        if (game->StartRelay(relay) != RESULT_OK) _exit(2);
        bool sent = false;
        std::string ignored;
        for (int t = 0; t < 60000; ++t) {
            game->Tick();
            clock.Advance(16);
            rbtest::LetPacketsTravel();
            // Only final frames are sent, since a state built on predicted inputs could still
            // change after a rollback.
            if (!sent && rbtest::FinalFrame(*game) >= kFrames) {
                std::string out;
                for (int f = 1; f <= kFrames; ++f) {
                    const auto& s = game->history().at(f);
                    out.append(reinterpret_cast<const char*>(&s), sizeof s);
                }
                if (write(history[1], out.data(), out.size()) != ssize_t(out.size())) _exit(3);
                // Closing marks the end of the history; the parent counts the child as done when
                // it sees this.
                close(history[1]);
                sent = true;
            }
            // After sending, the child goes on ticking because the other clients still need its
            // inputs to confirm their own frames.
            if (sent && !ReadAvailable(done[0], ignored)) _exit(0);
        }
        _exit(sent ? 0 : 4);
    }
    // The parent's copy of the write end has to go too, or the end of the child's history would
    // never show.
    close(history[1]);
    close(done[0]);
    fcntl(history[0], F_SETFL, O_NONBLOCK);
    VirtualClock clock;
    // Three clients of a four-player game; the child takes the remaining seat.
    auto games = StartClients(relay, 3, 4);
    auto all = Pointers(games);
    std::string childHistory;
    bool childDone = false;
    const bool finished = RunUntil(clock, all, [&] {
        // Read on every tick while the game goes on, and no more once the pipe has ended. The run
        // finishes when the child's history is complete and all three local clients have 250 final
        // frames.
        if (!childDone) childDone = !ReadAvailable(history[0], childHistory);
        bool final = childDone;
        for (NetGame* g : all) final = final && rbtest::FinalFrame(*g) >= kFrames;
        return final;
    }, 60000);
    // This must come before waitpid: the child plays on until the pipe closes, and the parent
    // would wait for it meanwhile. The result is asserted only afterwards, so the child is
    // collected even when the run failed.
    close(done[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(childHistory.size(), kFrames * sizeof(rbtest::State32));
    rbtest::ExpectSameHistories(all);
    for (int f = 1; f <= kFrames; ++f) {
        rbtest::State32 s;
        // Frame f lies at (f - 1) * 20, so frame 3 starts at byte 40. Copying avoids reading a
        // State32 from memory aligned only for characters.
        std::memcpy(&s, childHistory.data() + (f - 1) * sizeof s, sizeof s);
        // Comparing with one client is enough, because the three local histories have just been
        // found equal.
        ASSERT_EQ(s, games[0]->history().at(f)) << "frame " << f << " of the second process";
    }
    std::vector<int> seats;
    for (NetGame* g : all) seats.push_back(g->seat);
    // std::unique finds only neighbouring duplicates, so the seats are sorted first; an unchanged
    // end means that all three differ.
    std::sort(seats.begin(), seats.end());
    EXPECT_EQ(seats.size(), 3u);
    EXPECT_EQ(std::unique(seats.begin(), seats.end()), seats.end());
}

TEST(RollbackRelaySession, RequestsTheFacadeRefusesBeforeAnythingIsSent) {
    VirtualClock clock;
    FakeRelay relay;
    ASSERT_TRUE(relay.Start({"--players", "2"}));
    NetGame host;
    ASSERT_EQ(host.StartRelay(relay), RESULT_OK);
    Player spectator;
    spectator.type = PLAYERTYPE_SPECTATOR;
    inet_pton(AF_INET, "127.0.0.1", &spectator.address);
    spectator.port = 9;  // never answers
    int handle = -1;
    // The same address is added 32 times and each one counts, so the limit is on entries and not
    // on distinct addresses.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(host.session.add_player(spectator, handle), RESULT_OK);
    EXPECT_EQ(host.session.add_player(spectator, handle), RESULT_TOO_MANY_SPECTATORS);
    EXPECT_EQ(host.session.add_local_input(0, nullptr, 0), RESULT_NOT_SYNCHRONIZED);
    EXPECT_EQ(host.session.set_player_prefs(nullptr, 0), RESULT_INVALID_REQUEST);  // preferences not in use

    NetGame watcher;
    char address[] = "no such host.invalid";
    // The first call is refused for its numbers 4 and 8. The second, with 2 and 2, succeeds with
    // the same unusable host name, so a bad name is not reported by the call.
    EXPECT_EQ(watcher.session.start_spectating(&watcher, "game", 4, 8, 0, address, 7000), RESULT_INVALID_REQUEST);
    EXPECT_EQ(watcher.session.start_spectating(&watcher, "game", 2, 2, 0, address, 7000), RESULT_OK);
    // Ten seconds of virtual time pass. The watcher never runs, so each tick only idles, and no
    // event may come of it.
    for (int i = 0; i < 20; ++i) {
        watcher.Tick();
        clock.Advance(500);
    }
    EXPECT_TRUE(watcher.events.empty());
    int flags = 0;
    uint8_t inputs[4];
    EXPECT_EQ(watcher.session.synchronize_input(inputs, 4, flags), RESULT_NOT_SYNCHRONIZED);
}

}  // namespace
