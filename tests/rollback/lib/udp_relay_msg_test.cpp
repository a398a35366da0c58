// Relay messages: every type written, read back, and read by an
// independent Python reader of the datagram formats; the lengths of the
// table; the bounded blocks; short datagrams and unknown types.
#include "runtime/rollback/lib/network/udp_relay_msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/rollback/lib/rollback_oracle.h"

namespace {

// Checks the wire form of relay messages from three sides: the written length, the same class
// reading it back, and the text a separate Python reader prints. Samples builds one message of
// each type from 1 to 18 with its expected length and text, and Written turns a message into
// exactly the bytes its Write produced. The first test sends the samples through both readers. The
// other two give Read oversized length fields, cut datagrams and unknown types, and use the buffer
// position to see how much was consumed.
struct Sample {
    UdpRelayMsg msg;
    uint32_t length;
    std::string python;  // what the Python reader prints of it
};

// Each length is a 16-byte header (tag 8, version 3, type 1, message id 4) plus the payload.
// RequestInfo has 4 + 8 + 16 + 1 + 4 = 33 payload bytes, hence 49. A new message type needs an
// entry here to be covered by the round trip.
std::vector<Sample> Samples() {
    std::vector<Sample> s;
    // Takes the message by value, so m can be changed and reused for the next sample.
    auto add = [&s](UdpRelayMsg m, uint32_t length, std::string python) { s.push_back({m, length, python}); };
    UdpRelayMsg m(UdpRelayMsg::RequestInfo);
    m.message_id = 4;
    m.u.request_info.relay_number = 77;
    m.u.request_info.relay_value = 0x0102030405060708ull;
    for (int i = 0; i < 16; ++i) m.u.request_info.player_token[i] = uint8_t(0xA0 + i);
    m.u.request_info.use_player_prefs = 1;
    m.u.request_info.average_rtt = 35;
    add(m, 49,
        "1 id=4 relay_number=77 relay_value=72623859790382856 token=a0a1a2a3a4a5a6a7a8a9aaabacadaeaf use_prefs=1 "
        "rtt=35");
    // Assigning a fresh message also puts message_id back to 0, which the expected texts rely on.
    m = UdpRelayMsg(UdpRelayMsg::ConnectionRejected);
    m.u.connection_rejected.reason = 2;
    std::strcpy(m.u.connection_rejected.text, "full");
    // The text block has a fixed size on the wire: 16 + 1 + 256 = 273, although the text has only
    // four letters.
    add(m, 273, "2 id=0 reason=2 text=full");
    m = UdpRelayMsg(UdpRelayMsg::ResponseInfo);
    m.u.response_info = {4, 2, -1, 0b1011};
    add(m, 26, "3 id=0 room_size=4 you=2 join_frame=-1 peers=11");
    m = UdpRelayMsg(UdpRelayMsg::Ping);
    m.u.ping.time = 123456789012ull;
    add(m, 24, "4 id=0 time=123456789012");
    // Only the type changes: Pong shares the payload of Ping, so the time set above is written
    // again. StartGame, PlayerDropped and StateRequest reuse the preceding payload member in the
    // same way.
    m.type = UdpRelayMsg::Pong;
    add(m, 24, "5 id=0 time=123456789012");
    m = UdpRelayMsg(UdpRelayMsg::MsgAck);
    m.u.ack.message_id = 9;
    add(m, 20, "6 id=0 message_id=9");
    m = UdpRelayMsg(UdpRelayMsg::StartGameRequest);
    m.u.start_game = {0b111, 3};
    add(m, 24, "7 id=0 peers=7 ordering=3");
    m.type = UdpRelayMsg::StartGame;
    add(m, 24, "8 id=0 peers=7 ordering=3");
    m = UdpRelayMsg(UdpRelayMsg::EndGame);
    std::strcpy(m.u.end_game.text, "over");
    add(m, 272, "9 id=0 text=over");
    m = UdpRelayMsg(UdpRelayMsg::ChecksumReport);
    m.u.checksum_report = {120, 0xC52562C4u};
    add(m, 24, "10 id=0 frame=120 checksum=3307561668");
    m = UdpRelayMsg(UdpRelayMsg::ChatMsg);
    m.u.chat.src = -1;
    m.u.chat.dest = 2;
    m.u.chat.ordering = 5;
    std::strcpy(m.u.chat.content, "hello there");
    add(m, 156, "11 id=0 src=-1 dest=2 ordering=5 content=hello there");
    m = UdpRelayMsg(UdpRelayMsg::PlayerPrefs);
    m.u.prefs.player = -1;
    m.u.prefs.ordering = 1;
    m.u.prefs.length = 3;
    std::memcpy(m.u.prefs.data, "\x01\x02\x03", 3);
    // Here only the used part of the data is written: 28 bytes in front of it plus length 3 make
    // 31.
    add(m, 31, "12 id=0 player=-1 ordering=1 length=3 data=010203");
    m = UdpRelayMsg(UdpRelayMsg::DropPlayer);
    m.u.drop.player = 3;
    add(m, 20, "13 id=0 player=3");
    m.type = UdpRelayMsg::PlayerDropped;
    add(m, 20, "14 id=0 player=3");
    m = UdpRelayMsg(UdpRelayMsg::JoinPlayer);
    m.u.join.player = 2;
    m.u.join.frame = 640;
    add(m, 21, "15 id=0 player=2 frame=640");
    m = UdpRelayMsg(UdpRelayMsg::FrameReport);
    m.u.frame.frame = 900;
    add(m, 20, "16 id=0 frame=900");
    m.type = UdpRelayMsg::StateRequest;
    m.u.frame.frame = -1;
    add(m, 20, "17 id=0 frame=-1");
    m = UdpRelayMsg(UdpRelayMsg::StateResponse);
    m.message_id = 12;
    m.u.state.is_compressed = 1;
    m.u.state.slices = 3;
    m.u.state.index = 2;
    m.u.state.length = 4;
    m.u.state.frame = 300;
    m.u.state.generation = 251;
    std::memcpy(m.u.state.data, "\xde\xad\xbe\xef", 4);
    add(m, 35, "18 id=12 is_compressed=1 slices=3 index=2 length=4 frame=300 generation=251 data=deadbeef");
    return s;
}

std::vector<uint8_t> Written(const UdpRelayMsg& m) {
    // Larger than the longest message written in these tests, 1031 bytes; the resize below then
    // makes size() the written length.
    std::vector<uint8_t> out(1200);
    Buffer b(out.data(), uint32_t(out.size()));
    m.Write(b);
    out.resize(b.position);
    return out;
}

TEST(RollbackRelayMsg, EveryTypeRoundTripsAtItsLengthAndReadsInPython) {
    const std::vector<Sample> samples = Samples();
    std::vector<std::string> lines;
    for (const Sample& s : samples) {
        SCOPED_TRACE(int(s.msg.type));
        std::vector<uint8_t> bytes = Written(s.msg);
        EXPECT_EQ(bytes.size(), s.length);
        // The count of 11 is explicit because the version ends in a zero byte, where a string
        // comparison would stop.
        EXPECT_EQ(std::memcmp(bytes.data(), "qvnrelay\x01\x08\x00", 11), 0);
        Buffer in(bytes.data(), uint32_t(bytes.size()));
        UdpRelayMsg back;
        back.Read(in);
        // Read must consume the whole datagram, neither leaving a field behind nor running past
        // the end.
        EXPECT_EQ(in.position, s.length);
        EXPECT_EQ(std::memcmp(back.tag, s.msg.tag, sizeof back.tag), 0);
        EXPECT_EQ(std::memcmp(back.version, s.msg.version, sizeof back.version), 0);
        EXPECT_EQ(back.type, s.msg.type);
        EXPECT_EQ(back.message_id, s.msg.message_id);
        // Field by field through the written form: the payload's padding
        // bytes are no field's.
        EXPECT_EQ(Written(back), bytes);
        lines.push_back(rbtest::Hex(bytes.data(), bytes.size()));
    }
    // Runs the Python reader once for the whole batch, one hex line per sample, so the answers
    // line up with the samples by index.
    const std::vector<std::string> python = rbtest::RunOracle("relay", lines, "wire_reader.py");
    // Has to stop the test on a mismatch, since the loop below indexes python by sample.
    ASSERT_EQ(python.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(python[i], samples[i].python);
}

TEST(RollbackRelayMsg, BlocksAreBoundedByTheirLimits) {
    UdpRelayMsg prefs(UdpRelayMsg::PlayerPrefs);
    // Claims more than the block may carry. The writer stops at 800 data bytes but leaves the
    // length field at 1000, so reader and writer must apply the same limit to agree on the end: 28
    // + 800 = 828.
    prefs.u.prefs.length = 1000;
    std::memset(prefs.u.prefs.data, 'p', sizeof prefs.u.prefs.data);
    std::vector<uint8_t> bytes = Written(prefs);
    EXPECT_EQ(bytes.size(), 28u + 800u);
    UdpRelayMsg back;
    Buffer in(bytes.data(), uint32_t(bytes.size()));
    back.Read(in);
    EXPECT_EQ(back.u.prefs.length, 1000u);
    EXPECT_EQ(in.position, 828u);

    UdpRelayMsg slice(UdpRelayMsg::StateResponse);
    EXPECT_EQ(Written(slice).size(), 31u);
    // State data has its own limit of 1000 bytes: 31 + 1000 = 1031, while a zero length gives the
    // bare 31.
    slice.u.state.length = 5000;
    EXPECT_EQ(Written(slice).size(), 1031u);

    // A length that claims more than the datagram holds: the bytes stay unread.
    bytes = Written(prefs);
    // Leaves 72 data bytes after the first 28, fewer than the 800 expected. The block is then
    // skipped whole rather than read in part, so data[0] stays 0 and not 'p'.
    bytes.resize(100);
    UdpRelayMsg cut;
    Buffer short_in(bytes.data(), uint32_t(bytes.size()));
    cut.Read(short_in);
    EXPECT_EQ(cut.u.prefs.length, 1000u);
    EXPECT_EQ(short_in.position, 28u);
    EXPECT_EQ(cut.u.prefs.data[0], 0);
}

TEST(RollbackRelayMsg, ShortDatagramsAndUnknownTypes) {
    struct Case {
        const char* what;
        std::string bytes;
        uint8_t type;
        uint32_t position;
    };
    // Built with explicit counts because the header contains zero bytes: 12 bytes up to the type,
    // then a message id of 0.
    const std::string header3 = std::string("qvnrelay\x01\x08\x00\x03", 12) + std::string(4, '\0');
    // The position tells where reading stopped. An unknown type ends after the header and leaves
    // the trailing xyz unread, even with version bytes 9 9 9. In the last case two one-byte fields
    // are read (16 + 2 = 18), and the single byte left cannot fill the four-byte join_frame.
    const std::vector<Case> cases = {
        {"header only, type 3", header3, 3, 16},
        {"type 0", std::string("qvnrelay\x09\x09\x09\x00\x05\x00\x00\x00", 16) + "xyz", 0, 16},
        {"type 19", std::string("qvnrelay\x01\x08\x00\x13\x00\x00\x00\x00", 16) + "xyz", 19, 16},
        {"the tag alone", "qvnrelay", 0, 8},
        {"cut inside a field", header3 + std::string("\x04\x02\x05", 3), 3, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        Buffer in(bytes.data(), uint32_t(bytes.size()));
        UdpRelayMsg m;
        m.Read(in);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(in.position, c.position);
        // Picks out the datagram holding just the tag: the version keeps the values the message
        // was constructed with.
        if (c.position == 8) {
            EXPECT_EQ(std::memcmp(m.version, "\x01\x08\x00", 3), 0);
        }
        // Applies to both the bare header and the cut payload: fields that were not reached read
        // as zero.
        if (c.type == 3) {
            EXPECT_EQ(m.u.response_info.join_frame, 0);
            EXPECT_EQ(m.u.response_info.peers_mask, 0u);
        }
    }
}

}  // namespace
