// Reliable UDP: the list of sent packets awaiting acknowledgement (oldest
// send first), the per-peer rings of received ids, acknowledgements, the
// filter over incoming datagrams and the per-frame resend work.
#include "runtime/net-sockets/reliable_udp.h"

#include <strings.h>

#include <cassert>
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

// A new fast buffer holding the packet (header of type and id, then the
// payload); its index.
int BuildPacket(uint32_t type, uint32_t id, const uint8_t* payload, int32_t length) {
    const int buffer = CreateBuffer(length + 12, eBuffer_Format_Fast, 1);
    IBuffer* b = GetIBuffer(buffer);
    uint8_t* p = b->m_pData;
    PutWordLE(p + 4, type);
    PutWordLE(p + 8, id);
    if (length > 0) memcpy(p + 12, payload, size_t(length));
    PutWordLE(p, PacketCrc(p, length + 12));
    b->m_usedSize = uint32_t(length + 12);
    return buffer;
}

int PendingCount(const SRelyAck& peer) { return (peer.tail - peer.head + kRing) % kRing; }

SRelyAck* FindPeer(const char* address, int port, int socketId) {
    for (SRelyAck& peer : g_acks)
        if (peer.port == port && peer.socketId == socketId && peer.address == address) return &peer;
    return nullptr;
}

int SendAck(SRelyAck& peer) {
    const int count = PendingCount(peer);
    if (count == 0) return -1;
    uint8_t ids[4 * kRing];
    for (int i = 0, at = peer.head; i < count; ++i, at = (at + 1) % kRing) PutWordLE(ids + 4 * i, peer.ring[at]);
    const uint32_t id = g_nextPacketId++;
    const int buffer = BuildPacket(kAck, id, ids, 4 * count);
    const int r = NetworkSendUdpRaw(peer.socketId, peer.address.c_str(), peer.port, buffer, 4 * count + 12);
    g_reliable.push_back({id, buffer, peer.address, peer.port, peer.socketId, Timing_Time()});
    peer.head = peer.tail;
    peer.lastAck = Timing_Time();
    return r;
}

void DeleteEntry(std::list<SRelyEntry>::iterator it) {
    if (GetIBuffer(it->buffer) != nullptr) FreeIBuffer(it->buffer);
    g_reliable.erase(it);
}

}  // namespace

int RelySendReliable(int socketId, const char* address, int port, int buffer, int length) {
    IBuffer* source = GetIBuffer(buffer);
    if (source == nullptr || length < 0 || uint32_t(length) > source->m_size) return -1;
    const uint32_t id = g_nextPacketId++;
    const int packet = BuildPacket(kReliable, id, source->m_pData, length);
    const int r = NetworkSendUdpRaw(socketId, address, port, packet, length + 12);
    g_reliable.push_back({id, packet, address != nullptr ? address : "", port, socketId, Timing_Time()});
    if (uint32_t(r) >= 13) return r - 12;
    return r < 0 ? r - 12 : -4;
}

bool RelyAckAdd(int socketId, const char* address, int port, uint32_t id) {
    SRelyAck* peer = FindPeer(address, port, socketId);
    if (peer == nullptr) {
        SRelyAck fresh;
        fresh.address = address;
        fresh.port = port;
        fresh.socketId = socketId;
        fresh.lastAck = Timing_Time();
        fresh.ring[0] = id;
        fresh.tail = 1;
        g_acks.push_back(fresh);
        return true;
    }
    for (uint32_t seen : peer->ring)
        if (seen == id) {
            dbg_csol->Output("Already received packet %d from %s:%d\n", int(id), address, port);
            return false;
        }
    peer->ring[peer->tail] = id;
    peer->tail = uint8_t((peer->tail + 1) % kRing);
    if (PendingCount(*peer) >= kRing - 1) SendAck(*peer);
    assert(FindPeer(address, port, socketId) != nullptr);
    return true;
}

bool RelyFilterIncomingPacket(int socketId, uint8_t* data, int32_t length, const char* address, int port,
                              uint8_t*& payload, int32_t& payloadLength) {
    if (length < 8) {
        dbg_csol->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", address, port);
        return false;
    }
    if (PacketCrc(data, length) != WordLE(data)) {
        dbg_csol->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return false;
    }
    const uint32_t type = WordLE(data + 4) & 0xFF;
    if ((type == kReliable || type == kAck) && length < 12) {
        dbg_csol->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", address, port);
        return false;
    }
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
        if ((length - 12) % 4 != 0) {
            dbg_csol->Output("RELY: malformed packet from %s:%d (partial id).  discarding!\n", address, port);
            return false;
        }
        if (!RelyAckAdd(socketId, address, port, WordLE(data + 8)) || length <= 15) return false;
        for (int32_t at = 12; at + 4 <= length; at += 4) {
            const uint32_t id = WordLE(data + at);
            for (auto it = g_reliable.begin(); it != g_reliable.end(); ++it)
                if (it->id == id) {
                    DeleteEntry(it);
                    break;
                }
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
        if (double(now - peer.lastAck) / 1e6 > g_ack_send_time && PendingCount(peer) > 0) SendAck(peer);
    for (auto it = g_reliable.begin(); it != g_reliable.end();) {
        const double age = double(now - it->lastSend) / 1e6;
        assert(age >= 0 && "packet_age >= 0");
        if (!(age > g_rely_resend_time)) break;
        IBuffer* b = GetIBuffer(it->buffer);
        const int r = b == nullptr ? -1
                                   : NetworkSendUdpRaw(it->socketId, it->address.c_str(), it->port, it->buffer,
                                                       int(b->m_usedSize));
        if (r < 0) {
            auto dead = it++;
            DeleteEntry(dead);
            continue;
        }
        SRelyEntry moved = *it;
        moved.lastSend = now;
        g_reliable.erase(it);
        g_reliable.push_back(moved);
        break;
    }
}

int RelyPendingCount() { return int(g_reliable.size()); }
