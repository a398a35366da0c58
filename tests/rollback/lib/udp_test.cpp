// The transport on 127.0.0.1: datagrams drained in one pump and routed by
// the relay tag, the counters, host texts and player tokens.
#include "runtime/rollback/lib/network/udp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives Udp over real loopback sockets and checks the text parsers next to it. Recorder is the
// callback target: both of its handlers append a Received to one list, so the order of arrival
// stays visible across plain and relay datagrams. The first test sends four datagrams from a
// second socket, pumps once and compares the list and the counters, then sends a reply the other
// way. The remaining tests call the address and token functions directly, without sockets.
struct Received {
    bool relay = false;
    int length = 0;
    std::string bytes;
    UdpRelayMsg msg;
};

class Recorder : public Udp::Callbacks {
public:
    // Copies the bytes with their length, so zero bytes and empty datagrams are recorded as they
    // came.
    void OnMsg(const sockaddr_in&, const uint8_t* msg, int length) override {
        Received r;
        r.length = length;
        r.bytes.assign(reinterpret_cast<const char*>(msg), size_t(length));
        got.push_back(r);
    }
    // Keeps the parsed message; bytes stays empty for relay datagrams, so tests look at msg and
    // length instead.
    void OnRelayMsg(const sockaddr_in&, const UdpRelayMsg& msg, int length) override {
        Received r;
        r.relay = true;
        r.length = length;
        r.msg = msg;
        got.push_back(r);
    }
    std::vector<Received> got;
};

// Takes the port in host order, as Port() returns it, and converts it for the socket calls.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return to;
}

TEST(RollbackUdp, DrainsEveryWaitingDatagramInOnePumpAndRoutesByTheTag) {
    Poll poll;
    Recorder recorder;
    Udp udp;
    udp.InitSocket(0, &poll, &recorder);
    ASSERT_NE(udp.Socket()->Handle(), -1);
    EXPECT_TRUE(udp.OnLoopPoll());  // nothing waiting
    EXPECT_TRUE(recorder.got.empty());

    UdpSocket sender(0);
    const sockaddr_in to = Loopback(udp.Socket()->Port());
    // Sends by explicit size, so an empty string really goes out as a datagram without payload.
    auto send = [&](const std::string& bytes) {
        sender.Send(bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    UdpRelayMsg info(UdpRelayMsg::ResponseInfo);
    info.u.response_info = {3, 1, 250, 0b11};
    uint8_t wire[64];
    Buffer out(wire, sizeof wire);
    info.Write(out);
    // Seven bytes, one short of the tag, so it must arrive as a plain datagram.
    send("qvnrela");
    // The bare tag is enough to be routed as a relay message; the header fields it lacks keep
    // their defaults.
    send("qvnrelay");
    // Sits before another datagram on purpose: a received length of 0 must not be taken for the
    // end of the queue.
    send("");
    send(std::string(reinterpret_cast<char*>(wire), out.position));
    // All four have to be waiting before the pump, or a single one could not be shown to drain
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    poll.Pump();

    ASSERT_EQ(recorder.got.size(), 4u);
    EXPECT_FALSE(recorder.got[0].relay);
    EXPECT_EQ(recorder.got[0].bytes, "qvnrela");
    ASSERT_TRUE(recorder.got[1].relay);
    EXPECT_EQ(recorder.got[1].length, 8);
    const UdpRelayMsg& tagOnly = recorder.got[1].msg;
    EXPECT_EQ(std::memcmp(tagOnly.version, "\x01\x08\x00", 3), 0);
    EXPECT_EQ(tagOnly.type, 0);
    EXPECT_EQ(tagOnly.message_id, 0u);
    EXPECT_FALSE(recorder.got[2].relay);
    EXPECT_EQ(recorder.got[2].length, 0);
    ASSERT_TRUE(recorder.got[3].relay);
    EXPECT_EQ(recorder.got[3].msg.u.response_info.join_frame, 250);
    EXPECT_EQ(recorder.got[3].msg.u.response_info.room_size, 3);
    EXPECT_EQ(udp.PacketsReceived(), 4u);
    // The empty datagram raises the packet count but adds no bytes: 7 + 8 + 0 + 26 = 41.
    EXPECT_EQ(udp.BytesReceived(), 7u + 8u + 0u + 26u);

    const std::string reply = "hello";
    const sockaddr_in back = Loopback(sender.Port());
    udp.SendTo(reply.data(), int(reply.size()), 0, reinterpret_cast<const sockaddr*>(&back), sizeof back);
    EXPECT_EQ(udp.PacketsSent(), 1u);
    EXPECT_EQ(udp.BytesSent(), 5u);
    char in[16];
    sockaddr_in from{};
    int got = -1;
    // Polls for up to about half a second, since Receive returns a negative value while nothing
    // has arrived.
    for (int i = 0; i < 100 && got < 0; ++i) {
        got = sender.Receive(in, &from, sizeof in);
        if (got < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The clamp keeps a failed receive from turning -1 into a huge size; the comparison then fails
    // on an empty string.
    EXPECT_EQ(std::string(in, size_t(got > 0 ? got : 0)), reply);
    // The reply must leave from the bound socket, so that the other side sees the port it wrote
    // to.
    EXPECT_EQ(ntohs(from.sin_port), udp.Socket()->Port());
}

TEST(RollbackUdp, HostTexts) {
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_TRUE(ParseAddress("127.0.0.1:7000", address, port));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(port, 7000);
    EXPECT_TRUE(ParseAddress("localhost:70000", address, port));
    // Ports beyond 16 bits wrap instead of being refused: 70000 - 65536 = 4464.
    EXPECT_EQ(port, uint16_t(70000));
    // A marker value: it must still be there after the failed calls, which shows that they leave
    // address alone.
    address = 5;
    EXPECT_FALSE(ParseAddress("localhost", address, port));  // no port
    EXPECT_FALSE(ParseAddress("127.0.0.1:", address, port));
    EXPECT_EQ(address, 5u);
    // The form without a port argument takes a bare host, which the other one refuses.
    EXPECT_TRUE(ParseAddress("localhost", address));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(ParseAddress("127.0.0.1", address));
    EXPECT_FALSE(ParseAddress("", address));
    EXPECT_FALSE(ParseAddress("local\nhost", address));
    EXPECT_TRUE(GetAddress("127.0.0.2", address));
    EXPECT_EQ(address, htonl(0x7F000002));
}

TEST(RollbackUdp, PlayerTokens) {
    struct Case {
        const char* token;
        bool ok;
        const char* line;  // on standard output
    };
    // Length alone does not decide: the third and the last token have 36 characters, like a good
    // one, and fail for their dashes or digits. The second has 35 because a dash is missing.
    const std::vector<Case> cases = {
        {"0123abcd-EF45-6789-aBcD-0123456789ef", true, ""},
        {"0123abcdEF45-6789-aBcD-0123456789ef", false, "Uuid contains wrong symbols or has invalid length: \n"},
        {"0123abcdef456789abcd0123456789abcdef", false, "Wrong format: \n"},
        {"0123abcd-EF45-6789-aBcD0123456789efA", true, ""},  // 33 digits: the last ignored
        {"0123abcd-EF45-6789-aBcD-0123456789eg", false, "Uuid contains wrong symbols"},
        {"------------------------------------", false, "Wrong format: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Capturing starts just before the call and ends just after it, so the text compared is
        // the parser's own.
        testing::internal::CaptureStdout();
        const auto [bytes, ok] = Rollback::string_to_uuid_bytes(c.token);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            // Both accepted tokens give the same 16 bytes, so neither letter case nor the missing
            // dash changes the result.
            const uint8_t expected[16] = {0x01, 0x23, 0xab, 0xcd, 0xef, 0x45, 0x67, 0x89,
                                          0xab, 0xcd, 0x01, 0x23, 0x45, 0x67, 0x89, 0xef};
            EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(out.find(std::string("User token should be a valid UUID string. ") + c.line), std::string::npos)
                << out;
            EXPECT_EQ(out.find(c.token), std::string::npos);  // the token itself is never written
        }
    }
    EXPECT_EQ(Rollback::ascii_to_nibble('7'), 7);
    EXPECT_EQ(Rollback::ascii_to_nibble('F'), 15);
    // 255 lies outside the digit values 0 to 15 and so marks a character that is not hexadecimal.
    EXPECT_EQ(Rollback::ascii_to_nibble('g'), 255);
}

}  // namespace
