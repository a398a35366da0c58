#pragma once
// The messages between peer endpoints: a 12-byte header and a payload whose
// size its type fixes (an input message's also by its bit count).
//
//  P1. Header: u32 relay number, u8 queue, u16 magic, u16 sequence number,
//      u8 type (1 SyncRequest ... 7 InputAck), then the bytes 1 and 0. Every
//      multi-byte field is little-endian; a datagram is exactly header plus
//      payload.
//  P2. Parse reads outside bytes: a datagram shorter than its header or than
//      the payload its type and bit count declare, a bit count of 4096 or
//      more, or an input size above 30, is refused; nothing is read past the
//      datagram's end.
#include <cstdint>

#include "runtime/rollback/lib/session_types.h"

constexpr int MAX_COMPRESSED_BITS = 4096;
constexpr int kUdpMsgHeaderBytes = 12;

struct UdpMsg {
    enum MsgType : uint8_t {
        Invalid = 0,
        SyncRequest = 1,
        SyncReply = 2,
        Input = 3,
        QualityReport = 4,
        QualityReply = 5,
        KeepAlive = 6,
        InputAck = 7,
    };

    struct connect_status {
        uint32_t disconnected : 1 = 0;
        uint32_t generation : 31 = 0;
        int32_t last_frame = -1;
    };

    // A status record's generation as the signed 31-bit number it is.
    static int32_t Generation(const connect_status& status) { return int32_t(uint32_t(status.generation) << 1) >> 1; }

    UdpMsg() = default;
    explicit UdpMsg(MsgType t) { hdr.type = t; }

    // The payload bytes of this message's type (a failed check for a type
    // that is never sent).
    int PayloadSize() const;
    // Header plus payload into `out` (room for 12 + 63 + 512 bytes); the length.
    int Write(uint8_t* out) const;
    // A received datagram (P2); false leaves `out` unusable.
    static bool Parse(const uint8_t* data, int length, UdpMsg& out);

    struct {
        uint32_t relay_number = 0;
        uint8_t queue = 0;
        uint16_t magic = 0;
        uint16_t sequence_number = 0;
        uint8_t type = Invalid;
    } hdr;
    // The payload of the message's type.
    struct {
        struct {
            uint32_t random_request = 0;
        } sync_request;
        struct {
            uint32_t random_reply = 0;
        } sync_reply;
        struct {
            int8_t frame_advantage = 0;  // the sender's frame rate
            int8_t frame_delay = 0;
            uint32_t ping = 0;
        } quality_report;
        struct {
            uint32_t pong = 0;
        } quality_reply;
        struct {
            connect_status peer_connect_status[UDP_MSG_MAX_PLAYERS];
            uint32_t start_generation = 0;
            uint32_t start_frame = 0;
            uint32_t ack_generation = 0;
            bool disconnect_requested = false;
            int32_t ack_frame = 0;  // signed 31 bits on the wire
            uint16_t num_bits = 0;
            uint8_t input_size = 0;
            uint8_t bits[MAX_COMPRESSED_BITS / 8] = {};
        } input;
        struct {
            uint32_t ack_generation = 0;
            int32_t ack_frame = 0;  // signed 31 bits on the wire
        } input_ack;
    } u;
};
