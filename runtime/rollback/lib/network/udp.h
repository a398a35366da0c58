#pragma once
// The session's transport: one non-blocking IPv4 UDP socket, drained on
// every pump of the poll loop; relay datagrams (those that begin with the
// relay tag) and peer datagrams go to their own handlers. Also the parsers
// of host texts and of the player's token.
//
//  U1. Nothing here blocks; send and receive failures are logged and
//      otherwise ignored (the protocols resend).
//  U2. A socket that could not be made or bound has the handle -1: sends
//      and receives on it fail and are logged, and the session has no traffic.
//  U3. The datagrams handed to the callbacks are valid only during the call;
//      at most 1200 bytes of a datagram are read.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <utility>

#include "runtime/rollback/lib/network/udp_relay_msg.h"
#include "runtime/rollback/lib/poll.h"

constexpr int kUdpMaxDatagram = 1200;

// A bound, non-blocking socket on every local address; -1 on failure.
int CreateSocket(uint16_t port);
// The last socket error number, which is then cleared.
int GetSocketError();

class UdpSocket {
public:
    explicit UdpSocket(uint16_t port);
    virtual ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    virtual void Send(const void* data, int length, int flags, const sockaddr* destination, int address_length);
    // The byte count, or -1 (nothing waiting, or an error).
    virtual int Receive(void* buffer, sockaddr_in* sender, int size);
    int Handle() const { return _socket; }
    // The bound port in host order; 0 without a socket.
    uint16_t Port() const;

private:
    int _socket = -1;
};

class Udp : public IPollSink {
public:
    class Callbacks {
    public:
        virtual ~Callbacks() = default;
        // A peer datagram of `length` bytes.
        virtual void OnMsg(const sockaddr_in& from, const uint8_t* msg, int length) = 0;
        // A relay datagram, decoded into a record.
        virtual void OnRelayMsg(const sockaddr_in&, const UdpRelayMsg&, int) {}
    };

    Udp() = default;
    ~Udp() override;
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;

    void InitSocket(uint16_t port, Poll* poll, Callbacks* callbacks);
    void Init(Poll* poll, Callbacks* callbacks);
    void SendTo(const void* data, int length, int flags, const sockaddr* destination, int address_length);
    bool OnLoopPoll() override;

    UdpSocket* Socket() { return _socket; }
    uint32_t PacketsSent() const { return _packets_sent; }
    uint32_t PacketsReceived() const { return _packets_received; }
    uint32_t BytesSent() const { return _bytes_sent; }
    uint32_t BytesReceived() const { return _bytes_received; }

private:
    UdpSocket* _socket = nullptr;
    Callbacks* _callbacks = nullptr;
    uint32_t _packets_sent = 0;
    uint32_t _packets_received = 0;
    uint32_t _bytes_sent = 0;
    uint32_t _bytes_received = 0;
};

// A host text through the system resolver: the first IPv4 address, in
// network byte order.
bool GetAddress(const char* host, uint32_t& address);
// "host:port" (the port cut to 16 bits).
bool ParseAddress(const char* text, uint32_t& address, uint16_t& port);
// A bare host (dotted or a name).
bool ParseAddress(const char* text, uint32_t& address);

namespace Rollback {
// 0-15 for a hex digit, else 255.
uint8_t ascii_to_nibble(char c);
// The 16 bytes of a UUID text in text order, and whether it was one.
std::pair<std::array<uint8_t, 16>, bool> string_to_uuid_bytes(const char* token);
}  // namespace Rollback
