#pragma once
// What the rollback network tests share: the library's clock on virtual
// time, the fake relay server (fake_relay.py, started per test on a port the
// kernel chooses) with its control datagrams, and a networked test game that
// runs one frame per tick as the runtime would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/rollback/lib/rollback_platform.h"
#include "runtime/rollback/lib/session.h"
#include "tests/rollback/lib/rollback_test_game.h"
#include "tests/support/local_http_server.h"

namespace rbtest {

// The library's clock, moved by the test only.
struct VirtualClock {
    static int64_t& Now() {
        static int64_t now = 1000;
        return now;
    }
    VirtualClock() {
        RollbackPlatform::SetClock([] { return Now(); });
    }
    ~VirtualClock() { RollbackPlatform::SetClock(nullptr); }
    void Advance(int ms) { Now() += ms; }
};

// Lets datagrams cross the loopback and the relay process.
inline void LetPacketsTravel(int microseconds = 600) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

struct FakeRelay {
    kvtest::LocalHttpServer process;
    int control = -1;

    bool Start(const std::vector<std::string>& switches = {}) {
        std::vector<std::string> argv = {"python3", std::string(KV_TEST_DIR) + "/fake_relay.py"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        if (!process.Start(argv)) return false;
        control = socket(AF_INET, SOCK_DGRAM, 0);
        timeval wait{2, 0};
        setsockopt(control, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        return control >= 0;
    }
    ~FakeRelay() {
        if (control >= 0) close(control);
        process.Stop();
    }
    uint16_t Port() const { return uint16_t(process.port); }
    std::string Address() const { return "127.0.0.1"; }

    // One control command; the relay's JSON answer ("" when none came).
    std::string Control(const std::string& command) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(Port());
        const std::string text = "ctl " + command;
        sendto(control, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        char answer[4096];
        const ssize_t n = recv(control, answer, sizeof answer - 1, 0);
        return n > 0 ? std::string(answer, size_t(n)) : std::string();
    }
    // A number of the status answer: "key": <number>.
    int StatusNumber(const std::string& key) {
        const std::string status = Control("status");
        const size_t at = status.find("\"" + key + "\": ");
        return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + key.size() + 4);
    }
    // The port of a seat's client, as the relay sees it; 0 before it has one.
    uint16_t SeatPort(int seat) {
        const std::string status = Control("status");
        const std::string key = "\"" + std::to_string(seat) + "\": ";
        const size_t seats = status.find("\"seats\"");
        const size_t at = status.find(key, seats);
        if (seats == std::string::npos || at == std::string::npos) return 0;
        return uint16_t(std::atoi(status.c_str() + at + key.size()));
    }
};

// The test game's state: the frame and four words every frame's inputs stir.
struct State32 {
    int32_t frame = 0;
    uint32_t words[4] = {1, 2, 3, 4};
    bool operator==(const State32&) const = default;
};

// One client of a networked game: its session, its deterministic game, the
// states it simulated by frame and the events it saw.
class NetGame : public CountingListener {
public:
    explicit NetGame(int players = 2, int input_size = 2) : m_players(players), m_inputSize(input_size) {}
    ~NetGame() override {
        session.close();
        EXPECT_EQ(liveBuffers(), 0) << "state buffers left with the library";
    }

    int StartRelay(const FakeRelay& relay, uint32_t relay_number = 7, bool manual = false, bool prefs = false,
                   const char* token = "0f8fad5b-d9cb-469f-a165-70867728950e") {
        const int result = session.start_relay(this, "game", m_inputSize, relay_number, relay.Address().c_str(),
                                               relay.Port(), 42, token, manual, prefs);
        // The relay runs on real time and the clients on virtual time, many
        // times faster: a busy machine's pause in the relay must not count as
        // a silent peer (the silence tests set the time-outs they test).
        session.set_disconnect_timeout(60000);
        session.set_disconnect_notify_start(30000);
        return result;
    }

    // One tick: idle, and when the session runs one frame (local input,
    // synchronize_input, the frame, advance_frame) unless the library holds
    // the frame back.
    void Tick() {
        session.idle();
        if (!running || stopped) return;
        const int frame = m_frame;
        std::vector<uint8_t> local(static_cast<size_t>(m_inputSize));
        for (int i = 0; i < m_inputSize; ++i) local[size_t(i)] = uint8_t((seat + 1) * 37 + (frame / 3) * 11 + i);
        const int added = session.add_local_input(seat, local.data(), int(local.size()));
        if (added != RESULT_OK) return;
        std::vector<uint8_t> inputs(static_cast<size_t>(m_players * m_inputSize));
        int flags = 0;
        if (session.synchronize_input(inputs.data(), int(inputs.size()), flags) != RESULT_OK) return;
        Step(inputs, flags);
        session.advance_frame();
    }

    int frame() const { return m_frame; }
    // The state after each simulated frame, the last simulation of it kept.
    const std::map<int, State32>& history() const { return m_history; }
    int eventCount(int code) const {
        int n = 0;
        for (const Event& e : events) n += e.code == code;
        return n;
    }
    const Event* firstEvent(int code) const {
        for (const Event& e : events) {
            if (e.code == code) return &e;
        }
        return nullptr;
    }

    // SessionListener.
    void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) override {
        size = int(sizeof(State32)) + padding;
        state = allocate_buffer(unsigned(size));
        std::memset(state, 0, size_t(size));
        State32 s = m_state;
        s.frame = m_frame;
        std::memcpy(state, &s, sizeof s);
        extra_size = 0;
        extra = nullptr;
    }
    void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        out = allocate_buffer(size);
        std::memcpy(out, in, size);
        out_size = size;
    }
    void load_game_state(unsigned char* state, int size, unsigned char*, int) override {
        EXPECT_EQ(size, int(sizeof(State32)) + padding);
        std::memcpy(&m_state, state, sizeof m_state);
        m_frame = m_state.frame;
        ++loads;
    }
    void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        compress_game_state(in, size, out, out_size);
    }
    void log_game_state(const char*, unsigned char*, int) override {}
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override {}
    void advance_frame() override {
        std::vector<uint8_t> inputs(static_cast<size_t>(m_players * m_inputSize));
        int flags = 0;
        EXPECT_EQ(session.synchronize_input(inputs.data(), int(inputs.size()), flags), RESULT_OK);
        Step(inputs, flags);
        session.advance_frame();
    }
    void on_event(const Event& event) override {
        events.push_back(event);
        if (event.code == SEAT_ASSIGNED) {
            seat = event.u.seat_assigned.player;
            joinFrame = event.u.seat_assigned.frame;
        }
        if (event.code == SESSION_RUNNING) running = true;
    }
    bool is_ready_to_start() override { return ready; }

    Session session;
    std::vector<Event> events;
    int seat = -1;
    int joinFrame = -1;
    bool running = false;
    bool stopped = false;  // the test stops this client's frames
    bool ready = true;
    int loads = 0;
    int padding = 0;  // extra state bytes (a large state travels in many slices)

private:
    void Step(const std::vector<uint8_t>& inputs, int flags) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            uint32_t& h = m_state.words[i % 4];
            h = h * 16777619u ^ (inputs[i] + uint32_t(i) * 7u);
        }
        m_state.words[3] ^= uint32_t(flags) << 24;
        m_state.frame = ++m_frame;
        m_history[m_frame] = m_state;
    }

    int m_players;
    int m_inputSize;
    int m_frame = 0;
    State32 m_state;
    std::map<int, State32> m_history;
};

// Ticks every client (and the clock) until `done` holds or `ticks` ran out.
template <class Done>
bool RunUntil(VirtualClock& clock, const std::vector<NetGame*>& games, Done done, int ticks = 4000, int ms = 16) {
    for (int t = 0; t < ticks; ++t) {
        if (done()) return true;
        for (NetGame* game : games) game->Tick();
        clock.Advance(ms);
        LetPacketsTravel();
    }
    return done();
}

// The last frame whose state is final: confirmed by every player (a
// spectator's frames are all final).
inline int FinalFrame(NetGame& game) {
    const int confirmed = game.session.get_last_confirmed_frame();
    return confirmed >= 0 ? std::min(confirmed, game.frame()) : game.frame();
}

// Frames every client simulated agree, up to the last one final for all.
inline void ExpectSameHistories(const std::vector<NetGame*>& games, int from = 1) {
    int upto = 1 << 30;
    for (NetGame* game : games) upto = std::min(upto, FinalFrame(*game));
    ASSERT_GT(upto, from);
    for (int f = from; f <= upto; ++f) {
        for (size_t i = 1; i < games.size(); ++i) {
            const auto a = games[0]->history().find(f);
            const auto b = games[i]->history().find(f);
            ASSERT_TRUE(a != games[0]->history().end() && b != games[i]->history().end()) << "frame " << f;
            ASSERT_EQ(a->second, b->second) << "frame " << f << " of client " << i;
        }
    }
}

}  // namespace rbtest
