/*
 * Converts relay records to and from their datagram bytes. A single field list serves both
 * directions: Write and Read pass it a Writer or a Reader, and that object alone decides which way
 * the bytes move. The order of calls in the list is therefore the wire layout, and a change there
 * alters sending and receiving together.
 */
#include "runtime/rollback/lib/network/udp_relay_msg.h"

#include <algorithm>
#include <cstring>

UdpRelayMsg::UdpRelayMsg() {
    type = 0;
    message_id = 0;
    // Clears the whole union, so a payload field that a short datagram lacks reads as zero in a
    // new record, and the unused tail of a fixed text goes out as zeros.
    std::memset(&u, 0, sizeof u);
    std::memcpy(tag, kRelayTag, sizeof tag);
    version[0] = 1;
    version[1] = 8;
    version[2] = 0;
}

namespace {

// One walk over the fields for both directions: `Io` writes or reads each.
template <class Msg, class Io>
void Fields(Msg& m, Buffer& b, Io io) {
    io.Bytes(b, 8, m.tag);
    io.Bytes(b, 3, m.version);
    io.Scalar(b, m.type);
    io.Scalar(b, m.message_id);
    auto& u = m.u;
    // When reading, m.type has just been filled from the datagram, so the header must come before
    // this choice of payload. A RequestInfo takes 16 header bytes and 4 + 8 + 16 + 1 + 4 = 33
    // more, 49 in all.
    switch (m.type) {
    case UdpRelayMsg::RequestInfo:
        io.Scalar(b, u.request_info.relay_number);
        io.Scalar(b, u.request_info.relay_value);
        io.Bytes(b, 16, u.request_info.player_token);
        io.Scalar(b, u.request_info.use_player_prefs);
        io.Scalar(b, u.request_info.average_rtt);
        break;
    case UdpRelayMsg::ConnectionRejected:
        io.Scalar(b, u.connection_rejected.reason);
        io.Bytes(b, 256, u.connection_rejected.text);
        break;
    case UdpRelayMsg::ResponseInfo:
        io.Scalar(b, u.response_info.room_size);
        io.Scalar(b, u.response_info.you);
        io.Scalar(b, u.response_info.join_frame);
        io.Scalar(b, u.response_info.peers_mask);
        break;
    case UdpRelayMsg::Ping:
    case UdpRelayMsg::Pong:
        io.Scalar(b, u.ping.time);
        break;
    case UdpRelayMsg::MsgAck:
        io.Scalar(b, u.ack.message_id);
        break;
    case UdpRelayMsg::StartGameRequest:
    case UdpRelayMsg::StartGame:
        io.Scalar(b, u.start_game.peers);
        io.Scalar(b, u.start_game.ordering);
        break;
    case UdpRelayMsg::EndGame:
        io.Bytes(b, 256, u.end_game.text);
        break;
    case UdpRelayMsg::ChecksumReport:
        io.Scalar(b, u.checksum_report.frame);
        io.Scalar(b, u.checksum_report.checksum);
        break;
    case UdpRelayMsg::ChatMsg:
        io.Scalar(b, u.chat.src);
        io.Scalar(b, u.chat.dest);
        io.Scalar(b, u.chat.ordering);
        io.Bytes(b, 128, u.chat.content);
        break;
    case UdpRelayMsg::PlayerPrefs:
        io.Scalar(b, u.prefs.player);
        io.Scalar(b, u.prefs.ordering);
        io.Scalar(b, u.prefs.length);
        // The length must precede the data, since a reader sizes the copy by it. Only the copy is
        // bounded: with a length of 1200, 800 bytes move and u.prefs.length stays 1200.
        io.Bytes(b, std::min<uint32_t>(u.prefs.length, kRelayMaxPrefsBytes), u.prefs.data);
        break;
    case UdpRelayMsg::DropPlayer:
    case UdpRelayMsg::PlayerDropped:
        io.Scalar(b, u.drop.player);
        break;
    case UdpRelayMsg::JoinPlayer:
        io.Scalar(b, u.join.player);
        io.Scalar(b, u.join.frame);
        break;
    case UdpRelayMsg::FrameReport:
    case UdpRelayMsg::StateRequest:
        io.Scalar(b, u.frame.frame);
        break;
    case UdpRelayMsg::StateResponse:
        io.Scalar(b, u.state.is_compressed);
        io.Scalar(b, u.state.slices);
        io.Scalar(b, u.state.index);
        io.Scalar(b, u.state.length);
        io.Scalar(b, u.state.frame);
        io.Scalar(b, u.state.generation);
        io.Bytes(b, std::min<uint32_t>(u.state.length, kRelayMaxSliceBytes), u.state.data);
        break;
    default:
        break;  // header only
    }
}

struct Writer {
    // T is deduced from the record's field, so the declared type of a field sets its width on the
    // wire.
    template <class T>
    void Scalar(Buffer& b, const T& v) const {
        b.Write(v);
    }
    void Bytes(Buffer& b, uint32_t n, const void* p) const { b.WriteByteArray(n, p); }
};

struct Reader {
    template <class T>
    void Scalar(Buffer& b, T& v) const {
        b.Read(v);
    }
    void Bytes(Buffer& b, uint32_t n, void* p) const { b.ReadByteArray(n, p); }
};

}  // namespace

void UdpRelayMsg::Write(Buffer& buffer) const { Fields(*this, buffer, Writer{}); }

// Fills the record in place without clearing it first; reusing one can leave values of an earlier
// message in fields that did not arrive.
void UdpRelayMsg::Read(Buffer& buffer) { Fields(*this, buffer, Reader{}); }
