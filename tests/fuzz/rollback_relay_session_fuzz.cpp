// A peer-to-peer session through the facade whose relay server is the fuzz
// input: after the three pings are answered, every record is a relay
// datagram sent to the session's socket (read there as the transport reads
// it) or, by its control byte, a frame of the game, time passing or a
// facade call. Properties: nothing the relay sends ends the process or
// reaches out of range (seats, joins, drops, starts, state requests and
// states of any shape), and the library gives back every buffer it took.
#include <algorithm>

#include "runtime/rollback/lib/network/udp_relay_msg.h"
#include "runtime/rollback/lib/session.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/rollback_net_fuzz_support.h"

namespace {

class Game : public SessionListener {
public:
    explicit Game(Session& session) : m_session(session) {}
    void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) override {
        size = 16;
        state = allocate_buffer(16);
        std::memset(state, 0, 16);
        std::memcpy(state, &m_frame, sizeof m_frame);
        extra = nullptr;
        extra_size = 0;
    }
    void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        out = allocate_buffer(size);
        std::memcpy(out, in, size);
        out_size = size;
    }
    void load_game_state(unsigned char* state, int size, unsigned char*, int) override {
        if (size >= int(sizeof m_frame)) std::memcpy(&m_frame, state, sizeof m_frame);
    }
    void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        compress_game_state(in, size, out, out_size);
    }
    void log_game_state(const char*, unsigned char*, int) override {}
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override {}
    unsigned char* allocate_buffer(unsigned size) override {
        ++buffers;
        return new unsigned char[size ? size : 1];
    }
    void free_buffer(unsigned char* buffer) override {
        --buffers;
        delete[] buffer;
    }
    void advance_frame() override {
        uint8_t inputs[32] = {};
        int flags = 0;
        m_session.synchronize_input(inputs, sizeof inputs, flags);
        ++m_frame;
        m_session.advance_frame();
    }
    void on_event(const Event&) override {}
    bool is_ready_to_start() override { return true; }

    void Frame(int seat) {
        uint8_t local[2] = {uint8_t(m_frame), 1};
        if (m_session.add_local_input(seat, local, 2) != RESULT_OK) return;
        uint8_t inputs[32] = {};
        int flags = 0;
        if (m_session.synchronize_input(inputs, sizeof inputs, flags) != RESULT_OK) return;
        ++m_frame;
        m_session.advance_frame();
    }
    int buffers = 0;

private:
    Session& m_session;
    int32_t m_frame = 0;
};

void Send(rbfuzz::OtherSide& relay, const sockaddr_in& to, const UdpRelayMsg& msg) {
    uint8_t wire[1200];
    Buffer buffer(wire, sizeof wire);
    msg.Write(buffer);
    relay.SendTo(wire, buffer.position, to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rbfuzz::UseVirtualClock();
    static rbfuzz::OtherSide relay;
    relay.Drain();
    int buffers = 0;
    {
        Session session;
        Game game(session);
        if (session.start_relay(&game, "fuzz", 2, 5, "127.0.0.1", relay.port, 0, "0f8fad5b-d9cb-469f-a165-70867728950e",
                                false, false) != RESULT_OK) {
            return 0;
        }
        // The three pings, answered: the session then registers.
        sockaddr_in client{};
        for (int i = 0; i < 3; ++i) {
            session.idle();
            uint8_t buffer[1200];
            for (int n = relay.Receive(buffer, sizeof buffer, &client); n >= 0;
                 n = relay.Receive(buffer, sizeof buffer, &client)) {
                Buffer wire(buffer, uint32_t(n));
                UdpRelayMsg ping;
                ping.Read(wire);
                if (ping.type != UdpRelayMsg::Ping) continue;
                UdpRelayMsg pong(UdpRelayMsg::Pong);
                pong.u.ping.time = ping.u.ping.time;
                Send(relay, client, pong);
            }
        }
        session.idle();
        int seat = 0;
        for (const rbfuzz::Record& r : rbfuzz::Records(data, size, 1200)) {
            if (r.control & 1) {
                // A relay datagram: the tag is always there (else it is a peer's).
                std::vector<uint8_t> bytes(kRelayTag, kRelayTag + 8);
                bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
                relay.SendTo(bytes.data(), bytes.size(), client);
            } else if (!r.bytes.empty()) {
                relay.SendTo(r.bytes.data(), r.bytes.size(), client);  // a peer datagram through the relay
            }
            session.idle();
            switch ((r.control >> 1) & 7) {
            case 1:
                game.Frame(seat);
                break;
            case 2:
                seat = r.control >> 6;
                break;
            case 3:
                session.set_report_checksum(true);
                break;
            case 4:
                session.disconnect_player(r.control >> 6);
                break;
            case 5:
                session.set_frame_delay(int(r.control >> 6) - 1);
                break;
            default:
                break;
            }
            rbfuzz::Now() += (r.control >> 4) * 60;
            relay.Drain();
        }
        session.close();
        buffers = game.buffers;
    }
    KV_FUZZ_CHECK(buffers == 0);
    return 0;
}
