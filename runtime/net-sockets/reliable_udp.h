#pragma once
// Reliable UDP: datagrams with a CRC-32, a type and a packet id; the
// receiver acknowledges the ids it has taken and drops duplicates, the
// sender resends every packet that stays unacknowledged.
//
//   0  CRC-32 of bytes 4 to the end (reflected 0xEDB88320, start 0xFFFFFFFF,
//      no final inversion)      4  type: 0 plain, 1 reliable, 2 acknowledgement
//   8  packet id (types 1, 2)   8 / 12  payload (type 0 / types 1, 2)
//
// Main thread, under the socket lock.
#include <cstdint>

extern float g_rely_resend_time;  // seconds
extern float g_ack_send_time;     // seconds
extern uint32_t g_nextPacketId;

// Payload bytes sent, or negative.
int RelySendReliable(int socketId, const char* address, int port, int buffer, int length);
// A plain packet of the buffer's used bytes, sent once and not remembered;
// the send's result.
int RelySendUnreliable(int socketId, const char* address, int port, int buffer);
// Passes a datagram through the filter: true with the payload's place when
// it is to be delivered; false when it was dropped or taken (an
// acknowledgement).
bool RelyFilterIncomingPacket(int socketId, uint8_t* data, int32_t length, const char* address, int port,
                              uint8_t*& payload, int32_t& payloadLength);
bool RelyAckAdd(int socket_id, const char* from_addr, int from_port, uint32_t id);
void RelyConfig(const char* name, const char* value);
void RelyTick();
// Number of packets awaiting acknowledgement (for tests of the resend list).
int RelyPendingCount();
