// The client side of the relay conversation against a relay played by the
// test on 127.0.0.1, on virtual time: the round-trip measurement and the
// registration, ordered delivery, game states in slices (and the slices that
// break the protocol), and the size limit of a state.
#include "runtime/rollback/lib/network/udp_relay_proto.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rollback/lib/net_fixture.h"

namespace {

using rbtest::VirtualClock;

// Plays the relay against a real UdpRelayProtocol over loopback sockets. FromRelay sends a message
// to the client's socket and pumps the poll, which reads it through udp and hands it by way of
// OnRelayMsg to the protocol. Sent drains the relay's socket without pumping, so it shows only
// what earlier pumps and calls sent, and Events empties the protocol's event queue. The protocol
// is given a pointer to udp, and being declared after it is destroyed first.
struct Client : Udp::Callbacks {
    Poll poll;
    Udp udp;
    UdpSocket relay{0};
    std::unique_ptr<UdpRelayProtocol> protocol;
    sockaddr_in client_address{};

    // The order matters: port 0 lets the system choose a port, so client_address can be filled in
    // only after InitSocket. The relay number 9, the value 77 and the final true come back in the
    // registration that the first test checks.
    Client() {
        udp.InitSocket(0, &poll, this);
        protocol = std::make_unique<UdpRelayProtocol>(&udp, 9, htonl(INADDR_LOOPBACK), relay.Port(), 77, true);
        poll.RegisterLoop(protocol.get());
        client_address.sin_family = AF_INET;
        client_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        client_address.sin_port = htons(udp.Socket()->Port());
    }
    void OnMsg(const sockaddr_in&, const uint8_t*, int) override {}
    void OnRelayMsg(const sockaddr_in& from, const UdpRelayMsg& msg, int) override {
        // Messages whose sender the protocol does not claim are dropped here.
        if (protocol->HandlesMsg(from)) protocol->OnMsg(msg);
    }
    // What the client sent to the relay since the last call.
    std::vector<UdpRelayMsg> Sent() {
        // The datagrams cross real sockets, so they need a moment to arrive before the socket is
        // drained.
        rbtest::LetPacketsTravel(300);
        std::vector<UdpRelayMsg> out;
        uint8_t buffer[kUdpMaxDatagram];
        sockaddr_in from{};
        // A negative result means nothing is waiting; zero is an empty datagram and does not end
        // the loop.
        for (int n = relay.Receive(buffer, &from, sizeof buffer); n >= 0;
             n = relay.Receive(buffer, &from, sizeof buffer)) {
            Buffer wire(buffer, uint32_t(n));
            UdpRelayMsg msg;
            msg.Read(wire);
            out.push_back(msg);
        }
        return out;
    }
    void FromRelay(const UdpRelayMsg& msg) {
        uint8_t wire[kUdpMaxDatagram];
        Buffer buffer(wire, sizeof wire);
        msg.Write(buffer);
        relay.Send(wire, int(buffer.position), 0, reinterpret_cast<const sockaddr*>(&client_address),
                   sizeof client_address);
        rbtest::LetPacketsTravel(300);
        // This pump delivers the message but also lets the protocol send whatever is due, so a
        // following Sent may return more than the direct answer.
        poll.Pump();
    }
    std::vector<UdpRelayProtocol::Event> Events() {
        std::vector<UdpRelayProtocol::Event> out;
        UdpRelayProtocol::Event e;
        while (protocol->GetEvent(e)) out.push_back(e);
        return out;
    }
};

// Echoes the time of the ping, so the clock advance between ping and answer becomes the measured
// round trip.
UdpRelayMsg Pong(const UdpRelayMsg& ping) {
    UdpRelayMsg pong(UdpRelayMsg::Pong);
    pong.u.ping.time = ping.u.ping.time;
    return pong;
}

TEST(RollbackRelayProtocol, ThreePingsThenRegistrationWithTheirAverageAndALostPongStartsOver) {
    VirtualClock clock;
    Client c;
    const int rtts[] = {10, 25, 41};
    for (int rtt : rtts) {
        c.poll.Pump();
        std::vector<UdpRelayMsg> sent = c.Sent();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].type, UdpRelayMsg::Ping);
        // Moving the clock before answering sets the round trips to 10, 25 and 41, whose average
        // is cut down to 25.
        clock.Advance(rtt);
        c.FromRelay(Pong(sent[0]));
    }
    c.poll.Pump();
    std::vector<UdpRelayMsg> sent = c.Sent();
    // Two pumps have run since the last Sent, one of them inside FromRelay, so the registration
    // may have gone out more than once and the count is left open.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].type, UdpRelayMsg::RequestInfo);
    EXPECT_EQ(sent[0].u.request_info.average_rtt, 25u);  // 76 / 3
    EXPECT_EQ(sent[0].u.request_info.relay_number, 9u);
    EXPECT_EQ(sent[0].u.request_info.relay_value, 77u);
    EXPECT_EQ(sent[0].u.request_info.use_player_prefs, 1);
    EXPECT_EQ(c.protocol->State(), 3);
    // Until acknowledged it goes out on every pump.
    c.poll.Pump();
    sent = c.Sent();
    ASSERT_EQ(sent.size(), 1u);
    UdpRelayMsg ack(UdpRelayMsg::MsgAck);
    ack.u.ack.message_id = sent[0].message_id;
    c.FromRelay(ack);
    // Throws away what the pump inside FromRelay may have sent, so that the check below sees the
    // next pump alone.
    c.Sent();
    c.poll.Pump();
    EXPECT_TRUE(c.Sent().empty());

    // A second client whose first pong never comes starts its pings again.
    Client lost;
    lost.poll.Pump();
    ASSERT_EQ(lost.Sent().size(), 1u);
    // Both clients run on the same clock. The step goes past the wait for the missing pong, and it
    // then takes two pumps to get a new ping: one to reset, one to send.
    clock.Advance(2001);
    lost.poll.Pump();  // back to the start
    lost.poll.Pump();  // a new first ping
    sent = lost.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, UdpRelayMsg::Ping);
    EXPECT_EQ(lost.protocol->State(), 2);
}

TEST(RollbackRelayProtocol, OrderedStreamsAreDeliveredInTheRelaysOrderAndRepeatsDropped) {
    VirtualClock clock;
    Client c;
    auto chat = [&](uint32_t ordering, const char* text) {
        UdpRelayMsg m(UdpRelayMsg::ChatMsg);
        // The id follows from the ordering, so the second chat with ordering 1 repeats id 101 as
        // well as the index.
        m.message_id = 100 + ordering;
        m.u.chat.src = 1;
        m.u.chat.dest = -1;
        m.u.chat.ordering = ordering;
        std::strncpy(m.u.chat.content, text, sizeof m.u.chat.content);
        c.FromRelay(m);
    };
    chat(1, "b");
    chat(0, "a");
    chat(2, "c");
    chat(1, "b again");
    // Starts and preferences count their indices together and apart from chat: this start is 1,
    // the preferences sent after it are 0, and chat has used 0 to 2 on its own.
    UdpRelayMsg start(UdpRelayMsg::StartGame);
    start.u.start_game.peers = 3;
    start.u.start_game.ordering = 1;
    c.FromRelay(start);
    UdpRelayMsg prefs(UdpRelayMsg::PlayerPrefs);
    prefs.u.prefs.player = 1;
    prefs.u.prefs.ordering = 0;
    prefs.u.prefs.length = 3;
    std::memcpy(prefs.u.prefs.data, "xyz", 3);
    c.FromRelay(prefs);
    std::vector<std::string> order;
    // Other kinds of event are passed over, so the list holds just the two ordered streams.
    for (const auto& e : c.Events()) {
        if (e.type == UdpRelayProtocol::Event::kChatMsg) order.push_back(e.chat.content);
        if (e.type == UdpRelayProtocol::Event::kPlayerPrefs) order.push_back("prefs");
        if (e.type == UdpRelayProtocol::Event::kStartGame) order.push_back("start");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "prefs", "start"}));
    // Every reliable message was acknowledged, the repeat too.
    int acks = 0;
    for (const auto& m : c.Sent()) acks += m.type == UdpRelayMsg::MsgAck;
    // Four chats, one start and one set of preferences make 6. The repeat counts because it is
    // acknowledged although not delivered again.
    EXPECT_EQ(acks, 6);
}

// Chat, and preferences with starts, share one buffer ordered by index: an
// event waits while one of a smaller index is missing, of either stream.
TEST(RollbackRelayProtocol, AMissingSmallerIndexHoldsTheOtherStreamBack) {
    VirtualClock clock;
    Client c;
    // Each message gets its own id, so none can be taken for a repeat and only the indices decide
    // the order.
    uint32_t id = 200;
    auto prefs = [&](uint32_t ordering) {
        UdpRelayMsg m(UdpRelayMsg::PlayerPrefs);
        m.message_id = id++;
        m.u.prefs.ordering = ordering;
        c.FromRelay(m);
    };
    auto chat = [&](uint32_t ordering, const char* text) {
        UdpRelayMsg m(UdpRelayMsg::ChatMsg);
        m.message_id = id++;
        m.u.chat.ordering = ordering;
        std::strncpy(m.u.chat.content, text, sizeof m.u.chat.content);
        c.FromRelay(m);
    };
    prefs(0);
    prefs(1);
    chat(1, "b");  // chat 0 is still on its way
    UdpRelayMsg start(UdpRelayMsg::StartGame);
    start.message_id = id++;
    start.u.start_game.ordering = 2;
    // Start 2 arrives while chat 1 is held for want of chat 0. Nothing is missing from its own
    // stream (preferences 0 and 1 are delivered), yet it has to wait behind the smaller index 1.
    c.FromRelay(start);
    std::vector<std::string> order;
    // Appends to order on each call, so the second expectation lists everything delivered since
    // the beginning.
    auto take = [&] {
        for (const auto& e : c.Events()) {
            if (e.type == UdpRelayProtocol::Event::kChatMsg) order.push_back(e.chat.content);
            if (e.type == UdpRelayProtocol::Event::kPlayerPrefs) order.push_back("prefs");
            if (e.type == UdpRelayProtocol::Event::kStartGame) order.push_back("start");
        }
    };
    take();
    EXPECT_EQ(order, (std::vector<std::string>{"prefs", "prefs"})) << "the start waits behind the missing chat 0";
    // Chat 0 fills the gap and releases the rest in one go: chat 0, chat 1, then the start with
    // index 2.
    chat(0, "a");
    take();
    EXPECT_EQ(order, (std::vector<std::string>{"prefs", "prefs", "a", "b", "start"}));
}

// Passes bad counts and indices on unchanged, since some callers want slices that break the
// protocol. The fill letter shows in the assembled state which slice a byte came from, and the
// fill stops at 1000 bytes, the most a slice carries.
UdpRelayMsg Slice(int frame, int slices, int index, int length, uint8_t fill) {
    UdpRelayMsg m(UdpRelayMsg::StateResponse);
    m.u.state.is_compressed = 1;
    m.u.state.slices = uint8_t(slices);
    m.u.state.index = uint8_t(index);
    m.u.state.length = uint32_t(length);
    m.u.state.frame = frame;
    m.u.state.generation = 4;
    std::memset(m.u.state.data, fill, size_t(std::min(length, 1000)));
    return m;
}

TEST(RollbackRelayProtocol, SlicesOutOfOrderAndTwiceAssembleOneStateAndStraySlicesAreDropped) {
    VirtualClock clock;
    Client c;
    // The short last slice comes first: its place must follow from the index, not from the order
    // of arrival.
    c.FromRelay(Slice(300, 3, 2, 500, 'c'));
    c.FromRelay(Slice(300, 3, 0, 1000, 'a'));
    // Were this repeat counted, three slices would seem to be in and the state would complete
    // without index 1.
    c.FromRelay(Slice(300, 3, 0, 1000, 'a'));
    c.FromRelay(Slice(301, 3, 1, 1000, 'x'));  // another frame
    c.FromRelay(Slice(300, 3, 3, 1000, 'x'));  // index past the count
    c.FromRelay(Slice(300, 0, 0, 1000, 'x'));  // no slices at all
    // Has the right frame and the very index still missing, so only the differing slice count
    // gives a reason to drop it.
    c.FromRelay(Slice(300, 2, 1, 1000, 'x'));  // another count
    EXPECT_TRUE(c.Events().empty());
    c.FromRelay(Slice(300, 3, 1, 1000, 'b'));
    std::vector<UdpRelayProtocol::Event> events = c.Events();
    ASSERT_EQ(events.size(), 1u);
    const auto& state = events[0].game_state;
    EXPECT_EQ(events[0].type, UdpRelayProtocol::Event::kGameState);
    EXPECT_EQ(state.frame, 300);
    EXPECT_EQ(state.generation, 4);
    EXPECT_EQ(state.is_compressed, 1);
    ASSERT_EQ(state.data.size(), 2500u);
    // Shows the slices joined by index, with no x from the stray ones.
    EXPECT_EQ(std::string(state.data.begin(), state.data.end()),
              std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c'));
}

TEST(RollbackRelayProtocol, StatesGoOutInSlicesOfAThousandAndOneTooLargeIsRefused) {
    VirtualClock clock;
    Client c;
    // Large enough for the biggest length used below, so the data pointer is valid for every call.
    std::vector<uint8_t> state(255001, 7);
    // 2500 bytes make slices of 1000, 1000 and 500. They leave within this call, as no pump runs
    // before Sent reads them.
    EXPECT_TRUE(c.protocol->SendGameState(12, 3, state.data(), 2500, true));
    std::vector<UdpRelayMsg> slices;
    for (const auto& m : c.Sent()) {
        if (m.type == UdpRelayMsg::StateResponse) slices.push_back(m);
    }
    ASSERT_EQ(slices.size(), 3u) << "each slice goes out once";
    for (int i = 0; i < 3; ++i) {
        const auto& s = slices[size_t(i)].u.state;
        EXPECT_EQ(s.index, i);
        EXPECT_EQ(s.slices, 3);
        EXPECT_EQ(s.length, i < 2 ? 1000u : 500u);
        EXPECT_EQ(s.frame, 12);
        EXPECT_EQ(s.generation, 3);
        EXPECT_EQ(s.is_compressed, 1);
    }
    // The slices wait for their acknowledgements: the send queue counts them.
    struct Case {
        int length;
        bool sent;
        int queued;
    };
    // An empty state is accepted and queues nothing. 255000 bytes fill 255 slices, the highest
    // count that fits the one-byte field, and one byte more would need a 256th, so the call is
    // refused before anything is queued.
    for (const Case& k : {Case{0, true, 0}, Case{255000, true, 255}, Case{255001, false, 0}}) {
        // A new protocol per case starts with an empty send queue, so the count belongs to this
        // state alone.
        c.protocol = std::make_unique<UdpRelayProtocol>(&c.udp, 9, htonl(INADDR_LOOPBACK), c.relay.Port(), 77, true);
        EXPECT_EQ(c.protocol->SendGameState(12, 3, state.data(), k.length, true), k.sent) << k.length;
        NetworkStats stats;
        c.protocol->GetNetworkStats(stats);
        EXPECT_EQ(stats.send_queue_len, k.queued) << k.length;
        // Empties the relay's socket so that the slices of one case do not pile up for the next.
        c.Sent();
    }
}

}  // namespace
