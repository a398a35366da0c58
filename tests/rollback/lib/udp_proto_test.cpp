// Two peer endpoints on 127.0.0.1 without a relay, on virtual time: the
// handshake and its events, inputs caught up after a long silence in
// messages that stay below the bit limit, sequence numbers, and datagrams
// that break the protocol, which are dropped.
#include "runtime/rollback/lib/network/udp_proto.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/rollback/lib/net_fixture.h"

namespace {

using rbtest::VirtualClock;

// One side: a transport, a poll loop and the endpoint that talks to the other.
struct Side : Udp::Callbacks {
    Poll poll;
    Udp udp;
    UdpProtocol endpoint;
    std::vector<UdpProtocol::Event> events;
    std::vector<std::vector<uint8_t>> received;  // every datagram, as it came

    Side() { udp.InitSocket(0, &poll, this); }
    void OnMsg(const sockaddr_in& from, const uint8_t* msg, int length) override {
        received.emplace_back(msg, msg + length);
        if (endpoint.HandlesMsg(from, msg, length)) endpoint.OnMsg(msg, length);
    }
    void Connect(Side& other) {
        endpoint.Init(&udp, poll, 0, htonl(INADDR_LOOPBACK), other.udp.Socket()->Port(), nullptr, nullptr, 0);
    }
    void Pump() {
        poll.Pump();
        UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) events.push_back(e);
    }
    int Count(UdpProtocol::Event::Type type) const {
        int n = 0;
        for (const auto& e : events) n += e.type == type;
        return n;
    }
};

void PumpBoth(VirtualClock& clock, Side& a, Side& b, int rounds, int ms = 10) {
    for (int i = 0; i < rounds; ++i) {
        a.Pump();
        b.Pump();
        clock.Advance(ms);
        rbtest::LetPacketsTravel(300);
    }
}

void Handshake(VirtualClock& clock, Side& a, Side& b) {
    a.Connect(b);
    b.Connect(a);
    a.endpoint.Synchronize();
    b.endpoint.Synchronize();
    PumpBoth(clock, a, b, 30);
    ASSERT_TRUE(a.endpoint.IsRunning());
    ASSERT_TRUE(b.endpoint.IsRunning());
}

TEST(RollbackPeerEndpoint, FiveRoundTripsGiveConnectedFourProgressStepsAndSynchronized) {
    VirtualClock clock;
    Side a, b;
    Handshake(clock, a, b);
    std::vector<int> types, counts;
    for (const auto& e : a.events) {
        types.push_back(int(e.type));
        if (e.type == UdpProtocol::Event::Synchronizing) {
            EXPECT_EQ(e.synchronizing.total, 5);
            counts.push_back(e.synchronizing.count);
        }
    }
    EXPECT_EQ(types, (std::vector<int>{0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(a.endpoint.IsConnected());
    // b has no status table: it reports zeros, merged into frame 0.
    int frame = -5;
    EXPECT_TRUE(a.endpoint.GetPeerConnectStatus(2, &frame));
    EXPECT_EQ(frame, 0);
    a.endpoint.ResetPeerConnectStatus(2);
    EXPECT_TRUE(a.endpoint.GetPeerConnectStatus(2, &frame));
    EXPECT_EQ(frame, -1);
}

TEST(RollbackPeerEndpoint, InputsHeldBackByASilentPeerArriveInOrderBelowTheBitLimit) {
    VirtualClock clock;
    Side a, b;
    Handshake(clock, a, b);
    // 300 inputs of 30 changing bytes: far more than one message holds.
    for (int f = 0; f < 300; ++f) {
        GameInput input;
        input.init(nullptr, 30);
        input.generation = 0;
        input.frame = f;
        for (int i = 0; i < 30; ++i) input.bits[i] = uint8_t(f * 7 + i * 13);
        a.endpoint.SendInput(input);
        a.Pump();  // b is silent meanwhile: nothing is acknowledged
    }
    EXPECT_EQ(a.endpoint.PendingOutputs(), 300);
    b.received.clear();
    PumpBoth(clock, a, b, 200, 50);
    std::vector<int> frames;
    for (const auto& e : b.events) {
        if (e.type != UdpProtocol::Event::Input) continue;
        EXPECT_EQ(e.input.bits[29], uint8_t(e.input.frame * 7 + 29 * 13));
        frames.push_back(e.input.frame);
    }
    ASSERT_EQ(frames.size(), 300u);
    for (int f = 0; f < 300; ++f) EXPECT_EQ(frames[size_t(f)], f);
    for (const auto& datagram : b.received) {
        UdpMsg msg;
        ASSERT_TRUE(UdpMsg::Parse(datagram.data(), int(datagram.size()), msg));
        if (msg.hdr.type == UdpMsg::Input) {
            EXPECT_LT(msg.u.input.num_bits, MAX_COMPRESSED_BITS);
        }
    }
    EXPECT_EQ(a.endpoint.PendingOutputs(), 0);
}

TEST(RollbackPeerEndpoint, SilenceInterruptsThenDisconnectsAndTrafficResumes) {
    VirtualClock clock;
    Side a, b;
    Handshake(clock, a, b);
    a.endpoint.SetDisconnectTimeout(3000);
    a.endpoint.SetDisconnectNotifyStart(500);
    // b stays silent.
    for (int i = 0; i < 60; ++i) {
        a.Pump();
        clock.Advance(10);
    }
    ASSERT_EQ(a.Count(UdpProtocol::Event::Interrupted), 1);
    EXPECT_EQ(a.events.back().interrupted.disconnect_timeout, 2500);
    PumpBoth(clock, a, b, 5);
    EXPECT_EQ(a.Count(UdpProtocol::Event::Resumed), 1);
    for (int i = 0; i < 310; ++i) {
        a.Pump();
        clock.Advance(10);
    }
    EXPECT_EQ(a.Count(UdpProtocol::Event::Disconnected), 1);
}

// Sends raw bytes from b's socket to a, as if b's endpoint had written them.
void Inject(Side& from, Side& to, const std::vector<uint8_t>& bytes) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(to.udp.Socket()->Port());
    from.udp.SendTo(bytes.data(), int(bytes.size()), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    rbtest::LetPacketsTravel(300);
    to.Pump();
}

// b's last datagram to a of `type`, parsed.
UdpMsg LastOf(Side& a, uint8_t type) {
    UdpMsg msg;
    for (const auto& d : a.received) {
        UdpMsg m;
        if (UdpMsg::Parse(d.data(), int(d.size()), m) && m.hdr.type == type) msg = m;
    }
    return msg;
}

std::vector<uint8_t> Written(const UdpMsg& msg) {
    std::vector<uint8_t> out(size_t(kUdpMsgHeaderBytes + msg.PayloadSize()));
    msg.Write(out.data());
    return out;
}

TEST(RollbackPeerEndpoint, OldSequenceNumbersAndBrokenInputsAreDroppedAndTheEndpointKeepsGoing) {
    VirtualClock clock;
    Side a, b;
    Handshake(clock, a, b);
    PumpBoth(clock, a, b, 40, 20);  // resends and reports
    UdpMsg input = LastOf(a, UdpMsg::Input);
    ASSERT_EQ(input.hdr.type, UdpMsg::Input);
    const uint16_t last = input.hdr.sequence_number;

    // Inputs of frames 0 and 1 from b, as b's own magic and a fresh sequence.
    GameInput first;
    first.init(nullptr, 2);
    first.generation = 0;
    first.frame = 0;
    first.bits[0] = 5;
    uint8_t bits[64] = {};
    BitVectorWriter writer(bits, sizeof bits * 8);
    GameInput blank;
    blank.init(nullptr, 2);
    GameInputCompressor::EncodeGameInput(first, blank, writer);
    input.u.input.start_generation = 0;
    input.u.input.start_frame = 0;
    input.u.input.input_size = 2;
    input.u.input.num_bits = uint16_t(writer.GetOffset());
    std::memcpy(input.u.input.bits, bits, sizeof bits);

    struct Case {
        int sequence_offset;
        bool accepted;
    };
    // A message 1 to 32767 behind the last is old; exactly 32768 behind is taken.
    for (Case c : {Case{-1, false}, Case{-32767, false}, Case{-32768, true}}) {
        UdpMsg keep = LastOf(a, UdpMsg::Input);  // a periodic resend: no inputs, acks only
        keep.hdr.sequence_number = uint16_t(last + 5000 + c.sequence_offset);
        UdpMsg reset = keep;
        reset.hdr.sequence_number = uint16_t(last + 5000);
        Inject(b, a, Written(reset));
        const auto before = a.events.size();
        UdpMsg probe = input;
        probe.hdr.sequence_number = keep.hdr.sequence_number;
        Inject(b, a, Written(probe));
        EXPECT_EQ(a.events.size() > before, c.accepted) << c.sequence_offset;
        // Put a back to accepting the next numbers of b.
        reset.hdr.sequence_number = uint16_t(last + 1);
        Inject(b, a, Written(reset));
    }

    // Inputs that start after a gap or that end inside an encoding change nothing.
    const auto before = a.events.size();
    UdpMsg gap = input;
    gap.hdr.sequence_number = uint16_t(last + 2);
    gap.u.input.start_frame = 9;
    Inject(b, a, Written(gap));
    UdpMsg cut = input;
    cut.hdr.sequence_number = uint16_t(last + 3);
    cut.u.input.start_frame = 1;
    cut.u.input.num_bits = 2;
    Inject(b, a, Written(cut));
    // A datagram shorter than its header or than its declared payload.
    std::vector<uint8_t> shortInput = Written(input);
    shortInput.resize(shortInput.size() - 1);
    Inject(b, a, shortInput);
    Inject(b, a, std::vector<uint8_t>(shortInput.begin(), shortInput.begin() + 7));
    EXPECT_EQ(a.events.size(), before);
    PumpBoth(clock, a, b, 20, 20);
    EXPECT_TRUE(a.endpoint.IsRunning());
    EXPECT_EQ(a.Count(UdpProtocol::Event::Disconnected), 0);
}

}  // namespace
