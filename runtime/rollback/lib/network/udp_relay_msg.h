#pragma once
// The messages between a session and its relay server: one datagram each,
// beginning with the tag "qvnrelay".
//
//  M1. Header: 8 tag bytes, 3 version bytes (1, 8, 0 when we send; not
//      examined on receipt), u8 type (1 ... 18), u32 message_id. Then the
//      type's payload, little-endian, unpadded (the table in Write/Read).
//  M2. Every type but Ping, Pong and MsgAck is reliable: it carries the
//      sender's running number and is acknowledged with a MsgAck of it.
//  M3. Reading takes each field only when the datagram still holds it; a
//      field that does not fit keeps its value. Preference and slice bytes
//      are bounded (800, 1000) before they are read or written, so a length
//      field never moves more.
#include <cstdint>

#include "runtime/rollback/lib/network/wire_buffer.h"

constexpr char kRelayTag[8] = {'q', 'v', 'n', 'r', 'e', 'l', 'a', 'y'};
constexpr int kRelayMaxPrefsBytes = 800;
constexpr int kRelayMaxSliceBytes = 1000;

struct UdpRelayMsg {
    enum Type : uint8_t {
        RequestInfo = 1,
        ConnectionRejected = 2,
        ResponseInfo = 3,
        Ping = 4,
        Pong = 5,
        MsgAck = 6,
        StartGameRequest = 7,
        StartGame = 8,
        EndGame = 9,
        ChecksumReport = 10,
        ChatMsg = 11,
        PlayerPrefs = 12,
        DropPlayer = 13,
        PlayerDropped = 14,
        JoinPlayer = 15,
        FrameReport = 16,
        StateRequest = 17,
        StateResponse = 18,
    };

    // A record that is zero but for the tag and the version 1, 8, 0.
    UdpRelayMsg();
    explicit UdpRelayMsg(uint8_t message_type) : UdpRelayMsg() { type = message_type; }

    static bool IsReliable(uint8_t type) { return type != Ping && type != Pong && type != MsgAck; }
    // Appends the record at the buffer's position (the datagram length after).
    void Write(Buffer& buffer) const;
    void Read(Buffer& buffer);

    // The header.
    char tag[8];
    uint8_t version[3];
    uint8_t type;
    uint32_t message_id;
    union {
        struct {
            uint32_t relay_number;
            uint64_t relay_value;
            uint8_t player_token[16];
            uint8_t use_player_prefs;
            uint32_t average_rtt;  // milliseconds
        } request_info;
        struct {
            uint8_t reason;
            char text[256];
        } connection_rejected;
        struct {
            uint8_t room_size;
            uint8_t you;
            int32_t join_frame;  // negative: the game has not started
            uint32_t peers_mask;
        } response_info;
        struct {
            uint64_t time;  // the pinger's clock, milliseconds
        } ping;
        struct {
            uint32_t message_id;
        } ack;
        struct {
            uint32_t peers;
            uint32_t ordering;
        } start_game;  // StartGameRequest, StartGame
        struct {
            char text[256];
        } end_game;
        struct {
            uint32_t frame;
            uint32_t checksum;
        } checksum_report;
        struct {
            int32_t src, dest;
            uint32_t ordering;
            char content[128];
        } chat;
        struct {
            int32_t player;
            uint32_t ordering;
            uint32_t length;
            uint8_t data[kRelayMaxPrefsBytes];
        } prefs;
        struct {
            uint32_t player;
        } drop;  // DropPlayer, PlayerDropped
        struct {
            uint8_t player;
            int32_t frame;
        } join;
        struct {
            int32_t frame;
        } frame;  // FrameReport, StateRequest
        struct {
            uint8_t is_compressed;
            uint8_t slices;
            uint8_t index;
            uint32_t length;
            int32_t frame;
            int32_t generation;
            uint8_t data[kRelayMaxSliceBytes];
        } state;
    } u;
};
