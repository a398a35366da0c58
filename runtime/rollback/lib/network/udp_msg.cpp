/*
 * Turns a UdpMsg into its wire bytes and back, field by field at fixed offsets, so the layout
 * depends on neither struct padding nor the host's byte order. Write takes its length from
 * PayloadSize, and Parse checks for the same sizes before it reads a payload field. An offset
 * changed in one has to change in the other, and the sizes have to follow, or the two ends of a
 * connection no longer understand each other.
 */
#include "runtime/rollback/lib/network/udp_msg.h"

#include <cstring>

#include "runtime/rollback/lib/game_input.h"
#include "runtime/rollback/lib/rollback_platform.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// A signed 31-bit number in bits 0-30 of a word, bit 31 zero.
uint32_t To31(int32_t v) { return uint32_t(v) & 0x7FFFFFFFu; }
// The left shift drops bit 31 and the signed right shift copies bit 30 down as the sign: -1 goes
// out as 0x7FFFFFFF and comes back as -1.
int32_t From31(uint32_t w) { return int32_t(w << 1) >> 1; }

// The fixed part is 32 bytes of status records, four 4-byte words, a 2-byte bit count and a 1-byte
// input size, 51 in all. The bits round up to whole bytes, so 9 bits give 53.
int InputPayload(uint16_t num_bits) { return 51 + (num_bits + 7) / 8; }

}  // namespace

int UdpMsg::PayloadSize() const {
    switch (hdr.type) {
    case SyncRequest:
        return 7;
    case SyncReply:
        return 4;
    case Input:
        return InputPayload(u.input.num_bits);
    case QualityReport:
        return 6;
    case QualityReply:
        return 4;
    case KeepAlive:
        return 0;
    case InputAck:
        return 8;
    default:
        RB_ASSERT(false);
        return 0;
    }
}

int UdpMsg::Write(uint8_t* out) const {
    const int payload = PayloadSize();
    // Zeroes the payload bytes that no field fills, such as the last three of a sync request's
    // seven.
    std::memset(out, 0, size_t(kUdpMsgHeaderBytes + payload));
    Put32(out, hdr.relay_number);
    out[4] = hdr.queue;
    Put16(out + 5, hdr.magic);
    Put16(out + 7, hdr.sequence_number);
    out[9] = hdr.type;
    out[10] = 1;
    out[11] = 0;
    uint8_t* p = out + kUdpMsgHeaderBytes;
    switch (hdr.type) {
    case SyncRequest:
        Put32(p, u.sync_request.random_request);
        break;
    case SyncReply:
        Put32(p, u.sync_reply.random_reply);
        break;
    case QualityReport:
        p[0] = uint8_t(u.quality_report.frame_advantage);
        p[1] = uint8_t(u.quality_report.frame_delay);
        Put32(p + 2, u.quality_report.ping);
        break;
    case QualityReply:
        Put32(p, u.quality_reply.pong);
        break;
    case InputAck:
        Put32(p, u.input_ack.ack_generation);
        Put32(p + 4, To31(u.input_ack.ack_frame));
        break;
    case Input:
        RB_ASSERT(u.input.num_bits < MAX_COMPRESSED_BITS);
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
            const connect_status& s = u.input.peer_connect_status[i];
            // Bit 0 is the flag and the generation sits above it: a disconnected player in
            // generation 5 gives 1 | 5 << 1 = 11.
            Put32(p + 8 * i, uint32_t(s.disconnected) | uint32_t(s.generation) << 1);
            Put32(p + 8 * i + 4, uint32_t(s.last_frame));
        }
        Put32(p + 32, u.input.start_generation);
        Put32(p + 36, u.input.start_frame);
        Put32(p + 40, u.input.ack_generation);
        Put32(p + 44, (u.input.disconnect_requested ? 1u : 0u) | uint32_t(u.input.ack_frame) << 1);
        Put16(p + 48, u.input.num_bits);
        p[50] = u.input.input_size;
        std::memcpy(p + 51, u.input.bits, size_t((u.input.num_bits + 7) / 8));
        break;
    default:
        break;
    }
    return kUdpMsgHeaderBytes + payload;
}

bool UdpMsg::Parse(const uint8_t* data, int length, UdpMsg& out) {
    if (length < kUdpMsgHeaderBytes) return false;
    out = UdpMsg();
    out.hdr.relay_number = Get32(data);
    out.hdr.queue = data[4];
    out.hdr.magic = uint16_t(Get16(data + 5));
    out.hdr.sequence_number = uint16_t(Get16(data + 7));
    out.hdr.type = data[9];
    const uint8_t* p = data + kUdpMsgHeaderBytes;
    const int payload = length - kUdpMsgHeaderBytes;
    switch (out.hdr.type) {
    case SyncRequest:
        if (payload < 7) return false;
        out.u.sync_request.random_request = Get32(p);
        return true;
    case SyncReply:
        if (payload < 4) return false;
        out.u.sync_reply.random_reply = Get32(p);
        return true;
    case QualityReport:
        if (payload < 6) return false;
        out.u.quality_report.frame_advantage = int8_t(p[0]);
        out.u.quality_report.frame_delay = int8_t(p[1]);
        out.u.quality_report.ping = Get32(p + 2);
        return true;
    case QualityReply:
        if (payload < 4) return false;
        out.u.quality_reply.pong = Get32(p);
        return true;
    case KeepAlive:
        return true;
    case InputAck:
        if (payload < 8) return false;
        out.u.input_ack.ack_generation = Get32(p);
        out.u.input_ack.ack_frame = From31(Get32(p + 4));
        return true;
    case Input: {
        // The fixed part has to be there before the bit count at 48 and the size at 50 can be
        // read; only then is the full length known.
        if (payload < InputPayload(0)) return false;
        const uint16_t num_bits = uint16_t(Get16(p + 48));
        // The highest count let through, 4095, takes 512 bytes, just what the bits array holds, so
        // the copy below stays inside it.
        if (num_bits >= MAX_COMPRESSED_BITS || payload < InputPayload(num_bits)) return false;
        // Size 0 passes, because a message without inputs carries it.
        if (p[50] > GameInput::Capacity) return false;
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
            const uint32_t word = Get32(p + 8 * i);
            out.u.input.peer_connect_status[i].disconnected = word & 1;
            out.u.input.peer_connect_status[i].generation = word >> 1;
            out.u.input.peer_connect_status[i].last_frame = int32_t(Get32(p + 8 * i + 4));
        }
        out.u.input.start_generation = Get32(p + 32);
        out.u.input.start_frame = Get32(p + 36);
        out.u.input.ack_generation = Get32(p + 40);
        const uint32_t ack = Get32(p + 44);
        out.u.input.disconnect_requested = ack & 1;
        // The signed shift drops the flag and keeps the sign: 0xFFFFFFFE is frame -1 without a
        // disconnect request.
        out.u.input.ack_frame = int32_t(ack) >> 1;
        out.u.input.num_bits = num_bits;
        out.u.input.input_size = p[50];
        std::memcpy(out.u.input.bits, p + 51, size_t((num_bits + 7) / 8));
        return true;
    }
    default:
        return true;  // the endpoint drops types it does not know
    }
}
