// Peer messages: every type written and parsed back, read by the Python
// reader of the formats, and datagrams too short for what they declare
// refused.
#include "runtime/rollback/lib/network/udp_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/rollback/lib/rollback_oracle.h"

namespace {

// Write() returns the number of bytes used, and the roomy buffer is cut to that length, so its
// size is the message's size on the wire.
std::vector<uint8_t> Written(const UdpMsg& m) {
    std::vector<uint8_t> out(12 + 63 + 512);
    out.resize(size_t(m.Write(out.data())));
    return out;
}

// Each field gets a different value, so two swapped fields would show in the text read back. 65535
// is the largest sequence number that fits 16 bits.
UdpMsg Header(UdpMsg::MsgType type) {
    UdpMsg m(type);
    m.hdr.relay_number = 77;
    m.hdr.queue = 2;
    m.hdr.magic = 0xBEEF;
    m.hdr.sequence_number = 65535;
    return m;
}

TEST(RollbackPeerMsg, EveryTypeRoundTripsAndReadsInPython) {
    std::vector<std::pair<UdpMsg, std::string>> samples;
    const std::string head = " relay=77 queue=2 magic=48879 seq=65535";
    UdpMsg m = Header(UdpMsg::SyncRequest);
    m.u.sync_request.random_request = 0x1234;
    samples.push_back({m, "1" + head + " random=4660 zero16=0 zero8=0"});
    m = Header(UdpMsg::SyncReply);
    m.u.sync_reply.random_reply = 0x1234;
    samples.push_back({m, "2" + head + " random=4660"});
    m = Header(UdpMsg::QualityReport);
    // A negative delay checks that the field keeps its sign on both sides.
    m.u.quality_report = {60, -2, 123456};
    samples.push_back({m, "4" + head + " frame_rate=60 frame_delay=-2 ping=123456"});
    m = Header(UdpMsg::QualityReply);
    m.u.quality_reply.pong = 99;
    samples.push_back({m, "5" + head + " pong=99"});
    samples.push_back({Header(UdpMsg::KeepAlive), "6" + head});
    m = Header(UdpMsg::InputAck);
    m.u.input_ack = {3, -1};
    samples.push_back({m, "7" + head + " ack_generation=3 ack_frame=-1"});
    m = Header(UdpMsg::Input);
    // Only player 1's status is filled in; the others must read back as their defaults, 0/0/-1.
    m.u.input.peer_connect_status[1].disconnected = 1;
    m.u.input.peer_connect_status[1].generation = 51;
    m.u.input.peer_connect_status[1].last_frame = 70;
    m.u.input.start_generation = 51;
    m.u.input.start_frame = 80;
    m.u.input.ack_generation = 51;
    m.u.input.ack_frame = -1;
    // 11 bits need (11 + 7) / 8 = 2 bytes, and the second byte uses its lowest three bits only.
    m.u.input.num_bits = 11;
    m.u.input.input_size = 2;
    m.u.input.bits[0] = 0xA5;
    m.u.input.bits[1] = 0x03;
    samples.push_back({m, "3" + head + " status=0/0/-1 1/51/70 0/0/-1 0/0/-1 start=51/80 ack=51/-1 disconnect=0 " +
                              "num_bits=11 size=2 bits=a503"});
    std::vector<std::string> lines;
    for (const auto& [msg, python] : samples) {
        SCOPED_TRACE(int(msg.hdr.type));
        const std::vector<uint8_t> bytes = Written(msg);
        EXPECT_EQ(int(bytes.size()), 12 + msg.PayloadSize());
        UdpMsg back;
        ASSERT_TRUE(UdpMsg::Parse(bytes.data(), int(bytes.size()), back));
        // Writing the parsed message again and comparing the bytes covers all fields that travel,
        // without comparing them one by one.
        EXPECT_EQ(Written(back), bytes);
        lines.push_back(rbtest::Hex(bytes.data(), bytes.size()));
    }
    // An input message has 51 fixed bytes in its payload before the compressed bits, here followed
    // by 2.
    EXPECT_EQ(samples.back().first.PayloadSize(), 51 + 2);
    const std::vector<std::string> python = rbtest::RunOracle("peer", lines, "wire_reader.py");
    ASSERT_EQ(python.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(python[i], samples[i].second);
}

TEST(RollbackPeerMsg, RefusesDatagramsShorterThanTheyDeclare) {
    UdpMsg input = Header(UdpMsg::Input);
    // 100 bits take 13 bytes, so the full datagram has 12 + 51 + 13 = 76 bytes and a single
    // missing byte must be noticed.
    input.u.input.num_bits = 100;
    input.u.input.input_size = 4;
    const std::vector<uint8_t> full = Written(input);
    UdpMsg out;
    EXPECT_TRUE(UdpMsg::Parse(full.data(), int(full.size()), out));
    EXPECT_FALSE(UdpMsg::Parse(full.data(), int(full.size()) - 1, out));  // bits cut short
    EXPECT_FALSE(UdpMsg::Parse(full.data(), 11, out));                    // inside the header
    // Offsets count from the 12-byte header: payload bytes 48 and 49 hold the number of bits, low
    // byte first, so 00 10 reads as 0x1000. Byte 50 is the input size.
    std::vector<uint8_t> bad = full;
    bad[12 + 48] = 0x00;
    bad[12 + 49] = 0x10;  // 4096 bits
    EXPECT_FALSE(UdpMsg::Parse(bad.data(), int(bad.size()), out));
    bad = full;
    bad[12 + 50] = 31;  // input size
    EXPECT_FALSE(UdpMsg::Parse(bad.data(), int(bad.size()), out));
    for (UdpMsg::MsgType type :
         {UdpMsg::SyncRequest, UdpMsg::SyncReply, UdpMsg::QualityReport, UdpMsg::QualityReply, UdpMsg::InputAck}) {
        // These types have a fixed payload, so one byte less always cuts into their last field.
        const std::vector<uint8_t> bytes = Written(Header(type));
        EXPECT_FALSE(UdpMsg::Parse(bytes.data(), int(bytes.size()) - 1, out)) << int(type);
    }
    // Byte 9 is the message type. An unknown type with a complete header still parses, and the
    // caller has to decide by hdr.type what to do with it.
    const uint8_t unknown[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, 0};
    ASSERT_TRUE(UdpMsg::Parse(unknown, 12, out));  // for the endpoint to drop
    EXPECT_EQ(out.hdr.type, 9);
}

}  // namespace
