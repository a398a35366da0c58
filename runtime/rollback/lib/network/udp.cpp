/*
 * Opens the session's UDP socket, moves datagrams through it, and turns address and token texts
 * into binary values. Udp owns a UdpSocket, which owns the descriptor made by CreateSocket;
 * outgoing data passes from SendTo to sendto, and OnLoopPoll reads until nothing is left and hands
 * each datagram to one of two callbacks. The callbacks have to be set first, since datagrams read
 * without them are counted and dropped. The address parsers stand apart from the sockets and meet
 * in Resolve.
 */
#include "runtime/rollback/lib/network/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "runtime/rollback/lib/rollback_platform.h"

namespace {

int g_socket_error = 0;  // the last socket error number (GetSocketError)

void NoteSocketError() { g_socket_error = errno; }

}  // namespace

int GetSocketError() {
    const int error = g_socket_error;
    g_socket_error = 0;
    return error;
}

int CreateSocket(uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        NoteSocketError();
        return -1;
    }
    const int reuse = 1;
    // This has to precede bind, which is where the option takes effect.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    linger off{};
    off.l_onoff = 0;
    off.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    // Adds O_NONBLOCK to the flags already set. Without it the read loop in OnLoopPoll would wait
    // inside recvfrom once the queue is empty.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        // errno is saved before close and Log, either of which may change it.
        NoteSocketError();
        close(s);
        Log("UDP could not bind to port %d.\n", port);
        return -1;
    }
    // With port 0 the system picks a free port at bind, so the real number is read back.
    socklen_t length = sizeof address;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        NoteSocketError();
        close(s);
        Log("UDP failed to get sockname\n");
        return -1;
    }
    Log("UDP bound to port %d.\n", ntohs(address.sin_port));
    return s;
}

UdpSocket::UdpSocket(uint16_t port) : _socket(CreateSocket(port)) {}

UdpSocket::~UdpSocket() {
    if (_socket != -1) close(_socket);
}

uint16_t UdpSocket::Port() const {
    if (_socket == -1) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) < 0) return 0;
    return ntohs(address.sin_port);
}

void UdpSocket::Send(const void* data, int length, int flags, const sockaddr* destination, int address_length) {
    // A negative length is sent as 0, since as a size_t it would become a huge count.
    const ssize_t result = sendto(_socket, data, size_t(length < 0 ? 0 : length), flags | MSG_NOSIGNAL, destination,
                                  socklen_t(address_length));
    if (result < 0) {
        NoteSocketError();
        Log("unknown error in sendto (erro: %d  wsaerr: %d).\n", -1, GetSocketError());
    }
    const auto* to = reinterpret_cast<const sockaddr_in*>(destination);
    char dotted[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &to->sin_addr, dotted, sizeof dotted);
    Log("sent packet length %d to %s:%d (ret:%d).\n", length, dotted, ntohs(to->sin_port), int(result));
}

int UdpSocket::Receive(void* buffer, sockaddr_in* sender, int size) {
    // recvfrom takes this as the room for the sender's address and overwrites it, so it is set
    // afresh for each call.
    socklen_t length = sizeof *sender;
    const ssize_t result = recvfrom(_socket, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(sender), &length);
    if (result < 0) {
        NoteSocketError();
        const int error = GetSocketError();
        // These two codes only mean that no datagram is waiting, the normal end of a drain, so
        // they are not logged.
        if (error != EAGAIN && error != EWOULDBLOCK) {
            Log("recvfrom WSAGetLastError returned %d (%x).\n", error, error);
        }
        return -1;
    }
    char dotted[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &sender->sin_addr, dotted, sizeof dotted);
    Log("recvfrom returned (len:%d  from:%s:%d).\n", int(result), dotted, ntohs(sender->sin_port));
    return int(result);
}

Udp::~Udp() { delete _socket; }

void Udp::InitSocket(uint16_t port, Poll* poll, Callbacks* callbacks) {
    // The old socket is closed before the new one binds, so the same port can be taken again.
    delete _socket;
    _socket = new UdpSocket(port);
    Init(poll, callbacks);
}

void Udp::Init(Poll* poll, Callbacks* callbacks) {
    _callbacks = callbacks;
    if (poll) poll->RegisterLoop(this);
}

void Udp::SendTo(const void* data, int length, int flags, const sockaddr* destination, int address_length) {
    // Counted before the send, so datagrams that fail or have no socket to go through are in the
    // totals too.
    ++_packets_sent;
    _bytes_sent += uint32_t(length < 0 ? 0 : length);
    if (_socket) _socket->Send(data, length, flags, destination, address_length);
}

bool Udp::OnLoopPoll() {
    if (!_socket) return true;
    uint8_t buffer[kUdpMaxDatagram];
    sockaddr_in sender{};
    // A length of 0 is a valid empty datagram and keeps the loop going. An error ends the drain
    // just as an empty queue does, and the next pump reads on.
    for (int length = _socket->Receive(buffer, &sender, sizeof buffer); length >= 0;
         length = _socket->Receive(buffer, &sender, sizeof buffer)) {
        ++_packets_received;
        _bytes_received += uint32_t(length);
        if (!_callbacks) continue;
        // The length test comes first so that bytes left in the buffer by an earlier datagram are
        // not taken for the tag.
        if (length >= 8 && std::memcmp(buffer, kRelayTag, 8) == 0) {
            Buffer wire(buffer, uint32_t(length));
            UdpRelayMsg msg;
            msg.Read(wire);
            _callbacks->OnRelayMsg(sender, msg, length);
        } else {
            _callbacks->OnMsg(sender, buffer, length);
        }
    }
    return true;
}

namespace {

bool Resolve(const std::string& host, uint32_t& address) {
    addrinfo hints{};
    // AF_INET limits the results to IPv4, which makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = 0;
    addrinfo* results = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &results);
    if (error != 0 || !results) {
        Log("Failed getting address info for: %s. Error code: %d\n", host.c_str(), error);
        if (results) freeaddrinfo(results);
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(results);
    return true;
}

}  // namespace

bool GetAddress(const char* host, uint32_t& address) { return Resolve(host ? host : "", address); }

bool ParseAddress(const char* text, uint32_t& address, uint16_t& port) {
    // The host is four dotted groups or any text without a colon, so an IPv6 text does not match.
    // Whether a group such as 300 is valid is left to the resolver.
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|[^:]+):(\d+)$)", std::regex::ECMAScript);
    std::cmatch match;
    if (!text || !std::regex_match(text, match, pattern)) return false;
    uint32_t resolved = 0;
    if (!Resolve(match[1].str(), resolved)) return false;
    // Outputs are written only from here on, so a failed parse leaves the caller's values alone.
    // Port 70000 is cut to 4464.
    address = resolved;
    port = uint16_t(std::strtoull(match[2].str().c_str(), nullptr, 10));
    Log("ParseAddress r - addr: %d, port: %d\n", int(address), int(port));
    return true;
}

bool ParseAddress(const char* text, uint32_t& address) {
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|.+)$)", std::regex::ECMAScript);
    std::cmatch match;
    if (!text || !std::regex_match(text, match, pattern)) {
        Log("Error parsing address: %s\n", text ? text : "");
        return false;
    }
    uint32_t resolved = 0;
    if (!Resolve(match[1].str(), resolved)) return false;
    address = resolved;
    Log("ParseAddress r - addr: %d, port: %d\n", int(address), -1);
    return true;
}

namespace Rollback {

uint8_t ascii_to_nibble(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return 255;
}

std::pair<std::array<uint8_t, 16>, bool> string_to_uuid_bytes(const char* token) {
    std::array<uint8_t, 16> bytes{};
    static const std::regex pattern("^[A-Fa-f0-9-]{36}$", std::regex::ECMAScript);
    if (!token || !std::regex_match(token, pattern)) {
        std::printf("User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length: \n");
        return {bytes, false};
    }
    int digits = 0;
    int completed = 0;
    uint8_t high = 0;
    for (const char* c = token; *c; ++c) {
        if (*c == '-') continue;
        if (digits % 2 == 0) {
            high = ascii_to_nibble(*c);
        } else if (completed < 16) {
            // Two digits make one byte: '3' then 'f' gives 3 << 4 | 15 = 63. The pattern has let
            // only hex digits and dashes through, so the 255 of ascii_to_nibble does not turn up
            // here.
            bytes[size_t(completed)] = uint8_t((high << 4) | ascii_to_nibble(*c));
            ++completed;
        } else {
            ++completed;  // counted, never stored
        }
        ++digits;
    }
    // The pattern fixes the length but not the number of dashes: four leave 32 digits and 16
    // bytes, while none leaves 36 digits and 18 bytes, which is refused.
    if (completed != 16) {
        std::printf("User token should be a valid UUID string. Wrong format: \n");
        return {bytes, false};
    }
    return {bytes, true};
}

}  // namespace Rollback
