// Reliable UDP: the list of sent packets awaiting acknowledgement (oldest
// send first), the per-peer rings of received ids, acknowledgements, the
// filter over incoming datagrams and the per-frame resend work.
#include "runtime/net-sockets/reliable_udp.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/crc32.h"
#include "runtime/core/timing.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_socket.h"

float g_rely_resend_time = 3.0f;
float g_ack_send_time = 1.0f;
uint32_t g_nextPacketId = 1;

namespace {

enum : uint32_t { kPlain = 0, kReliable = 1, kAck = 2 };
constexpr int kRing = 255;

struct SRelyEntry {
    uint32_t id;
    int buffer;
    std::string address;
    int port;
    int socketId;
    int64_t lastSend;
};

struct SRelyAck {
    std::string address;
    int port;
    int socketId;
    uint32_t ring[kRing] = {};
    uint8_t head = 0;
    uint8_t tail = 0;
    int64_t lastAck = 0;
};

std::list<SRelyEntry> g_reliable;
std::list<SRelyAck> g_acks;

uint32_t PacketCrc(const uint8_t* packet, int32_t length) { return CalcCRC(packet + 4, int64_t(length) - 4); }

// Header bytes of a packet of each type: CRC and type, then the id but in
// a plain packet.
int32_t HeaderSize(uint32_t type) { return type == kPlain ? 8 : 12; }

// A new fast buffer holding the packet (its header, then the payload); its
// index.
int BuildPacket(uint32_t type, uint32_t id, const uint8_t* payload, int32_t length) {
    const int32_t header = HeaderSize(type);
    const int buffer = CreateBuffer(length + header, eBuffer_Format_Fast, 1);
    IBuffer* b = GetIBuffer(buffer);
    uint8_t* p = b->m_pData;
    PutWordLE(p + 4, type);
    if (header == 12) PutWordLE(p + 8, id);
    if (length > 0) memcpy(p + header, payload, size_t(length));
    PutWordLE(p, PacketCrc(p, length + header));
    b->m_usedSize = uint32_t(length + header);
    return buffer;
}

// ---- the list of sent packets awaiting acknowledgement ----------------------------

using PacketPlace = std::list<SRelyEntry>::iterator;

void RelyAddPacket(const SRelyEntry& entry) { g_reliable.push_back(entry); }

// The first entry with the id (the list's end when there is none).
PacketPlace RelyFindPacket(uint32_t id) {
    for (auto it = g_reliable.begin(); it != g_reliable.end(); ++it)
        if (it->id == id) return it;
    return g_reliable.end();
}

// Takes the entry out of the list; its buffer stays.
SRelyEntry RelyRemovePacket(PacketPlace place) {
    SRelyEntry entry = *place;
    g_reliable.erase(place);
    return entry;
}

// Takes the entry out and frees its buffer.
void RelyDeletePacket(PacketPlace place) {
    if (GetIBuffer(place->buffer) != nullptr) FreeIBuffer(place->buffer);
    g_reliable.erase(place);
}

// ---- the ids received from each peer ----------------------------------------------

SRelyAck* RelyAckFindClient(const char* from_addr, int from_port, int socket_id) {
    for (SRelyAck& peer : g_acks)
        if (peer.port == from_port && peer.socketId == socket_id && peer.address == from_addr) return &peer;
    return nullptr;
}

int RelyAckNumPackets(const SRelyAck& peer) { return (peer.tail - peer.head + kRing) % kRing; }

void RelyAckClearPackets(SRelyAck& peer) { peer.head = peer.tail; }

// A new fast buffer of the pending ids, 32 bits each; -1 when none is pending.
int RelyAckBuildPacket(const SRelyAck& peer) {
    const int count = RelyAckNumPackets(peer);
    if (count == 0) return -1;
    const int buffer = CreateBuffer(4 * count, eBuffer_Format_Fast, 1);
    IBuffer* b = GetIBuffer(buffer);
    for (int i = 0, at = peer.head; i < count; ++i, at = (at + 1) % kRing) PutWordLE(b->m_pData + 4 * i, peer.ring[at]);
    b->m_usedSize = uint32_t(4 * count);
    return buffer;
}

// The acknowledgement of the ids in buffer `ids`, sent and kept for resending
// as a reliable packet is; the send's result.
int RelySendAckPacket(int socketId, const char* address, int port, int ids) {
    IBuffer* source = GetIBuffer(ids);
    if (source == nullptr) return -1;
    const int32_t length = int32_t(source->m_usedSize);
    const uint32_t id = g_nextPacketId++;
    const int packet = BuildPacket(kAck, id, source->m_pData, length);
    const int r = NetworkSendUdpRaw(socketId, address, port, packet, length + 12);
    RelyAddPacket({id, packet, address != nullptr ? address : "", port, socketId, Timing_Time()});
    return r;
}

// The peer's pending ids acknowledged now; -1 when none is pending.
int RelyAckSendToClient(SRelyAck& peer) {
    const int ids = RelyAckBuildPacket(peer);
    if (ids < 0) return -1;
    const int r = RelySendAckPacket(peer.socketId, peer.address.c_str(), peer.port, ids);
    FreeIBuffer(ids);
    RelyAckClearPackets(peer);
    peer.lastAck = Timing_Time();
    return r;
}

}  // namespace

int RelySendReliable(int socketId, const char* address, int port, int buffer, int length) {
    IBuffer* source = GetIBuffer(buffer);
    if (source == nullptr || length < 0 || uint32_t(length) > source->m_size) return -1;
    const uint32_t id = g_nextPacketId++;
    const int packet = BuildPacket(kReliable, id, source->m_pData, length);
    const int r = NetworkSendUdpRaw(socketId, address, port, packet, length + 12);
    RelyAddPacket({id, packet, address != nullptr ? address : "", port, socketId, Timing_Time()});
    if (uint32_t(r) >= 13) return r - 12;
    return r < 0 ? r - 12 : -4;
}

int RelySendUnreliable(int socketId, const char* address, int port, int buffer) {
    IBuffer* source = GetIBuffer(buffer);
    if (source == nullptr) return -1;
    const int32_t length = int32_t(std::min(source->m_usedSize, source->m_size));
    const int packet = BuildPacket(kPlain, 0, source->m_pData, length);
    const int r = NetworkSendUdpRaw(socketId, address, port, packet, length + 8);
    FreeIBuffer(packet);
    return r;
}

bool RelyAckAdd(int socket_id, const char* from_addr, int from_port, uint32_t id) {
    SRelyAck* peer = RelyAckFindClient(from_addr, from_port, socket_id);
    if (peer == nullptr) {
        SRelyAck fresh;
        fresh.address = from_addr;
        fresh.port = from_port;
        fresh.socketId = socket_id;
        fresh.lastAck = Timing_Time();
        fresh.ring[0] = id;
        fresh.tail = 1;
        g_acks.push_back(fresh);
        return true;
    }
    for (uint32_t seen : peer->ring)
        if (seen == id) {
            dbg_csol->Output("Already received packet %d from %s:%d\n", int(id), from_addr, from_port);
            return false;
        }
    peer->ring[peer->tail] = id;
    peer->tail = uint8_t((peer->tail + 1) % kRing);
    if (RelyAckNumPackets(*peer) >= kRing - 1) RelyAckSendToClient(*peer);
    assert(RelyAckFindClient(from_addr, from_port, socket_id) != NULL);
    return true;
}

bool RelyFilterIncomingPacket(int socketId, uint8_t* data, int32_t length, const char* address, int port,
                              uint8_t*& payload, int32_t& payloadLength) {
    // A datagram too short for the header of its type is no packet of ours:
    // dropped as it is.
    if (length < 8) return false;
    if (PacketCrc(data, length) != WordLE(data)) {
        dbg_csol->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return false;
    }
    const uint32_t type = WordLE(data + 4) & 0xFF;
    if ((type == kReliable || type == kAck) && length < HeaderSize(type)) return false;
    switch (type) {
    case kPlain:
        payload = data + 8;
        payloadLength = length - 8;
        return true;
    case kReliable:
        if (!RelyAckAdd(socketId, address, port, WordLE(data + 8))) return false;
        payload = data + 12;
        payloadLength = length - 12;
        return true;
    case kAck: {
        // The whole words after the header are the ids.
        if (!RelyAckAdd(socketId, address, port, WordLE(data + 8)) || length <= 15) return false;
        for (int32_t at = 12; at + 4 <= length; at += 4) {
            const PacketPlace acknowledged = RelyFindPacket(WordLE(data + at));
            if (acknowledged != g_reliable.end()) RelyDeletePacket(acknowledged);
        }
        return false;
    }
    default:
        dbg_csol->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return false;
    }
}

void RelyConfig(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return;
    const double v = strtod(value, nullptr);
    if (strcasecmp(name, "resend_time") == 0 && v <= 30) g_rely_resend_time = float(v);
    if (strcasecmp(name, "ack_send_time") == 0 && v <= 10) g_ack_send_time = float(v);
}

void RelyTick() {
    const int64_t now = Timing_Time();
    for (SRelyAck& peer : g_acks)
        if (double(now - peer.lastAck) / 1e6 > g_ack_send_time && RelyAckNumPackets(peer) > 0)
            RelyAckSendToClient(peer);
    // The oldest due packet is sent again and goes to the end; those that
    // cannot be sent any more go.
    while (!g_reliable.empty()) {
        const double packet_age = double(now - g_reliable.front().lastSend) / 1e6;
        assert(packet_age >= 0);
        if (!(packet_age > g_rely_resend_time)) break;
        const PacketPlace oldest = g_reliable.begin();
        IBuffer* b = GetIBuffer(oldest->buffer);
        const int r = b == nullptr ? -1
                                   : NetworkSendUdpRaw(oldest->socketId, oldest->address.c_str(), oldest->port,
                                                       oldest->buffer, int(b->m_usedSize));
        if (r < 0) {
            RelyDeletePacket(oldest);
            continue;
        }
        SRelyEntry resent = RelyRemovePacket(oldest);
        resent.lastSend = now;
        RelyAddPacket(resent);
        break;
    }
}

int RelyPendingCount() { return int(g_reliable.size()); }
