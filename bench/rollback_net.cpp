// Two rollback sessions in lock step on 127.0.0.1 through a relay stub (this
// program's own forwarder: pongs, acknowledgements, the seats, the start and
// the forwarding of peer datagrams), against the same game loop with the
// inputs exchanged by plain sendto/recvfrom. Both sides run the same
// deterministic game step; the frames per second are compared.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/rollback/lib/network/udp_relay_msg.h"
#include "runtime/rollback/lib/session.h"

namespace {

constexpr int kInputSize = 2;

// Plain data without pointers, so the session callbacks can save and restore it with one memcpy.
struct GameState {
    int32_t frame = 0;
    uint32_t words[4] = {1, 2, 3, 4};
};

// Multiplication binds tighter than the XOR. With the fresh state and zero inputs, words[1]
// becomes 2 * 16777619 = 33555238, XORed with 0 + 7, giving 33555233. Unsigned overflow wraps, so
// both sides get the same result from the same inputs.
void Step(GameState& state, const uint8_t* inputs, int size) {
    for (int i = 0; i < size; ++i) state.words[i % 4] = state.words[i % 4] * 16777619u ^ (inputs[i] + uint32_t(i) * 7u);
    ++state.frame;
}

// Binds to port 0, so the kernel picks a free port, then getsockname writes the chosen port back
// into bound. The socket is non-blocking: Pump's loop ends, and the plain benchmark's receive loop
// spins, on a negative result.
int LoopbackSocket(sockaddr_in& bound) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
    socklen_t n = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &n);
    return fd;
}

// The relay of the benchmark: everything in one pump, on the caller's thread.
class RelayStub {
public:
    RelayStub() { m_fd = LoopbackSocket(m_address); }
    ~RelayStub() { close(m_fd); }
    uint16_t Port() const { return ntohs(m_address.sin_port); }

    void Pump() {
        uint8_t buffer[1500];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        // Drains everything queued, then returns once recvfrom has nothing left. n is reset for
        // each turn because recvfrom overwrites it with the length of the sender's address.
        for (ssize_t got; (got = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n)) >= 0;
             n = sizeof from) {
            // The first 8 bytes tell the two kinds of traffic apart: the tag marks a message for
            // the relay itself, anything else of at least 12 bytes is peer data to pass on.
            // Shorter datagrams are dropped.
            if (got >= 8 && std::memcmp(buffer, kRelayTag, 8) == 0) {
                Buffer wire(buffer, uint32_t(got));
                UdpRelayMsg msg;
                msg.Read(wire);
                OnRelay(msg, from);
            } else if (got >= 12) {
                Forward(buffer, int(got), from);
            }
        }
    }

private:
    struct Client {
        sockaddr_in address{};
        int seat = 0;
        uint32_t next_id = 0;
        bool start_requested = false;
    };

    static uint64_t Key(const sockaddr_in& a) { return uint64_t(a.sin_addr.s_addr) << 16 | a.sin_port; }

    void Send(const UdpRelayMsg& msg, const sockaddr_in& to) {
        uint8_t wire[1200];
        Buffer buffer(wire, sizeof wire);
        msg.Write(buffer);
        sendto(m_fd, wire, buffer.position, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Ids count up from 0 separately for each client. The message is sent once and no copy is
    // kept.
    void SendReliable(UdpRelayMsg& msg, Client& client) {
        msg.message_id = client.next_id++;
        Send(msg, client.address);
    }

    void OnRelay(const UdpRelayMsg& msg, const sockaddr_in& from) {
        // Echoes the sender's own time value back, so the relay needs no clock.
        if (msg.type == UdpRelayMsg::Ping) {
            UdpRelayMsg pong(UdpRelayMsg::Pong);
            pong.u.ping.time = msg.u.ping.time;
            Send(pong, from);
            return;
        }
        if (!UdpRelayMsg::IsReliable(msg.type) || msg.type == UdpRelayMsg::FrameReport) return;
        UdpRelayMsg ack(UdpRelayMsg::MsgAck);
        ack.u.ack.message_id = msg.message_id;
        // Acknowledged before the message is examined, so a repeated request gets its
        // acknowledgement again even when the checks below ignore it.
        Send(ack, from);
        // The count check keeps a repeated request from taking a second seat.
        if (msg.type == UdpRelayMsg::RequestInfo && !m_clients.count(Key(from))) {
            Client& client = m_clients[Key(from)];
            client.address = from;
            // The entry was inserted two lines up, so the size already includes this client: the
            // first gets seat 0, the second seat 1.
            client.seat = int(m_clients.size()) - 1;
            m_seats[client.seat] = Key(from);
            UdpRelayMsg info(UdpRelayMsg::ResponseInfo);
            info.u.response_info = {2, uint8_t(client.seat), -1, 0};
            SendReliable(info, client);
        } else if (msg.type == UdpRelayMsg::StartGameRequest && m_clients.count(Key(from))) {
            m_clients[Key(from)].start_requested = true;
            // The game starts when exactly two clients are seated and both have asked. m_started
            // keeps a later request from sending the start again.
            bool all = m_clients.size() == 2;
            for (auto& [key, c] : m_clients) all = all && c.start_requested;
            if (!all || m_started) return;
            m_started = true;
            for (auto& [key, c] : m_clients) {
                UdpRelayMsg start(UdpRelayMsg::StartGame);
                start.u.start_game = {3, 0};
                SendReliable(start, c);
            }
        }
    }

    // Byte 4 of a peer datagram names the seat it is meant for; byte 0 is overwritten with the
    // sender's seat before sending. Pump's minimum length of 12 keeps both indices inside the
    // data. Datagrams from an unseated sender or to an unknown seat are dropped.
    void Forward(uint8_t* datagram, int length, const sockaddr_in& from) {
        auto sender = m_clients.find(Key(from));
        auto target = m_seats.find(datagram[4]);
        if (sender == m_clients.end() || target == m_seats.end()) return;
        datagram[0] = uint8_t(sender->second.seat);
        const sockaddr_in& to = m_clients[target->second].address;
        sendto(m_fd, datagram, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int m_fd = -1;
    sockaddr_in m_address{};
    std::map<uint64_t, Client> m_clients;
    // Seat to client key. Forward goes from seat to key to address, so an entry here must have its
    // partner in m_clients.
    std::map<int, uint64_t> m_seats;
    bool m_started = false;
};

// One player: it owns the game state and answers the session's callbacks. Tick drives it from the
// benchmark loop, while advance_frame runs a frame from inside the session.
class Client : public SessionListener {
public:
    // The buffer comes from new[] and must go back through free_buffer, which uses delete[].
    void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) override {
        size = int(sizeof m_state);
        state = new unsigned char[sizeof m_state];
        std::memcpy(state, &m_state, sizeof m_state);
        extra = nullptr;
        extra_size = 0;
    }
    // Compression is a plain copy, so its cost adds little to the measured time, and decompressing
    // can reuse the same function.
    void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        out = new unsigned char[size];
        std::memcpy(out, in, size);
        out_size = size;
    }
    void load_game_state(unsigned char* state, int, unsigned char*, int) override {
        std::memcpy(&m_state, state, sizeof m_state);
    }
    void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        compress_game_state(in, size, out, out_size);
    }
    void log_game_state(const char*, unsigned char*, int) override {}
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override {}
    unsigned char* allocate_buffer(unsigned size) override { return new unsigned char[size ? size : 1]; }
    void free_buffer(unsigned char* buffer) override { delete[] buffer; }
    // Like the end of Tick, but without adding local input: the inputs come entirely from the
    // session. It must run the same Step as Tick, or a frame run here would end in a different
    // state.
    void advance_frame() override {
        uint8_t inputs[2 * kInputSize];
        int flags = 0;
        session.synchronize_input(inputs, sizeof inputs, flags);
        Step(m_state, inputs, sizeof inputs);
        session.advance_frame();
    }
    void on_event(const Event& event) override {
        // Tick passes this seat to add_local_input, so it has to be known before frames run.
        if (event.code == SEAT_ASSIGNED) seat = event.u.seat_assigned.player;
        if (event.code == SESSION_RUNNING) running = true;
    }
    bool is_ready_to_start() override { return true; }

    // One frame when the session lets it run.
    void Tick() {
        // Runs even before the session is running, because the start-up loop of the benchmark does
        // nothing else to move the session along.
        session.idle();
        if (!running) return;
        // The first byte changes every third frame and wraps to 0 at frame 768 (768 / 3 = 256).
        // BM_LockStepPlain builds its inputs by the same formula.
        uint8_t local[kInputSize] = {uint8_t(m_state.frame / 3), uint8_t(seat)};
        // On a refusal here or below, the state isn't stepped, so the frame number stays put and a
        // later Tick offers the same input bytes again.
        if (session.add_local_input(seat, local, kInputSize) != RESULT_OK) return;
        uint8_t inputs[2 * kInputSize];
        int flags = 0;
        if (session.synchronize_input(inputs, sizeof inputs, flags) != RESULT_OK) return;
        Step(m_state, inputs, sizeof inputs);
        session.advance_frame();
    }
    int frame() const { return m_state.frame; }

    Session session;
    int seat = -1;
    bool running = false;

private:
    GameState m_state;
};

void BM_LockStepRelayed(benchmark::State& state) {
    const int frames = int(state.range(0));
    for (auto _ : state) {
        RelayStub relay;
        auto a = std::make_unique<Client>();
        auto b = std::make_unique<Client>();
        for (Client* c : {a.get(), b.get()}) {
            c->session.start_relay(c, "bench", kInputSize, 1, "127.0.0.1", relay.Port(), 0,
                                   "0f8fad5b-d9cb-469f-a165-70867728950e", false, false);
        }
        // Connecting and seating happen before the clock starts. The relay is pumped ahead of each
        // Tick so that what one client has sent can reach the other without a second thread.
        while (!a->running || !b->running) {
            relay.Pump();
            a->Tick();
            relay.Pump();
            b->Tick();
        }
        // Either client may have run frames while waiting for the other. Counting from the one
        // ahead makes both run at least the requested number: at frames 2 and 0, both must reach
        // 3002.
        const int from = std::max(a->frame(), b->frame());
        const auto start = std::chrono::steady_clock::now();
        while (a->frame() < from + frames || b->frame() < from + frames) {
            relay.Pump();
            a->Tick();
            relay.Pump();
            b->Tick();
        }
        // Time is set by hand so that creating, connecting and destroying the sessions stays out
        // of the result.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(a->frame() + b->frame());
    }
}

void BM_LockStepPlain(benchmark::State& state) {
    const int frames = int(state.range(0));
    for (auto _ : state) {
        sockaddr_in address[2];
        const int fd[2] = {LoopbackSocket(address[0]), LoopbackSocket(address[1])};
        GameState games[2];
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            uint8_t inputs[2][2 * kInputSize];
            // Both sides send before either receives. Everything runs on one thread, so receiving
            // first would spin forever on a datagram not yet sent.
            for (int i = 0; i < 2; ++i) {
                const uint8_t local[kInputSize] = {uint8_t(games[i].frame / 3), uint8_t(i)};
                // Own bytes go to offset 2 * i and the other side's to 2 * (1 - i), so both
                // buffers hold seat 0's input first and the two games stay equal.
                std::memcpy(inputs[i] + i * kInputSize, local, kInputSize);
                sendto(fd[i], local, kInputSize, 0, reinterpret_cast<const sockaddr*>(&address[1 - i]),
                       sizeof address[1 - i]);
            }
            for (int i = 0; i < 2; ++i) {
                uint8_t remote[kInputSize];
                while (recvfrom(fd[i], remote, kInputSize, 0, nullptr, nullptr) < 0) {}
                std::memcpy(inputs[i] + (1 - i) * kInputSize, remote, kInputSize);
                Step(games[i], inputs[i], sizeof inputs[i]);
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(games[0].frame + games[1].frame);
        close(fd[0]);
        close(fd[1]);
    }
}

// Arg and UseManualTime add /3000 and /manual_time to the names, and main's pair must spell them
// the same way.
BENCHMARK(BM_LockStepRelayed)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockStepPlain)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Rollback sessions in lock step on 127.0.0.1, time ours / reference:");
    // The limit 1.25 is the time ratio for 0.8 times the frame rate: 1 / 0.8.
    reporter.AddPair(
        "3000 frames of two sessions through a relay stub vs plain sendto/recvfrom "
        "(goal <= 1.25: >= 0.8x its frames/s)",
        "BM_LockStepRelayed/3000/manual_time", "BM_LockStepPlain/3000/manual_time", 1.25);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
