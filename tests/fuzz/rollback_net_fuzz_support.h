#pragma once
// What the rollback network fuzz targets share: the library clock on a
// counter the target moves, a socket on 127.0.0.1 that plays the other side,
// and the fuzz input cut into datagrams.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/rollback/lib/rollback_platform.h"

namespace rbfuzz {

inline int64_t& Now() {
    static int64_t now = 1000;
    return now;
}

inline void UseVirtualClock() {
    static bool set = false;
    if (!set) RollbackPlatform::SetClock([] { return Now(); });
    set = true;
}

// A non-blocking socket on 127.0.0.1 that the target owns for its whole run.
struct OtherSide {
    int fd = -1;
    uint16_t port = 0;
    OtherSide() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    // The next datagram sent to us; its length, or -1.
    int Receive(uint8_t* out, int room, sockaddr_in* from) {
        socklen_t n = sizeof *from;
        return int(recvfrom(fd, out, size_t(room), 0, reinterpret_cast<sockaddr*>(from), &n));
    }
    void Drain() {
        uint8_t buffer[2048];
        sockaddr_in from{};
        while (Receive(buffer, sizeof buffer, &from) >= 0) {
        }
    }
    void SendTo(const uint8_t* data, size_t size, const sockaddr_in& to) {
        sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

// The input as records: a control byte, a 16-bit length, that many bytes.
struct Record {
    uint8_t control;
    std::vector<uint8_t> bytes;
};

inline std::vector<Record> Records(const uint8_t* data, size_t size, size_t max_length) {
    std::vector<Record> out;
    size_t at = 0;
    while (at + 3 <= size && out.size() < 64) {
        Record r;
        r.control = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        length = std::min({length, size - at, max_length});
        r.bytes.assign(data + at, data + at + length);
        at += length;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace rbfuzz
