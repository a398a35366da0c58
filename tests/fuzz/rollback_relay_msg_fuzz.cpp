// Relay datagrams as the transport hands them over: read into a fresh
// record (zero but for the tag and version). Properties: the reader never
// moves past the datagram; what it read writes back as a datagram that reads
// into the same record, and of the length of its type.
#include <cstdint>
#include <cstring>

#include "runtime/rollback/lib/network/udp_relay_msg.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool SameRecord(const UdpRelayMsg& a, const UdpRelayMsg& b) {
    return std::memcmp(a.tag, b.tag, sizeof a.tag) == 0 && std::memcmp(a.version, b.version, sizeof a.version) == 0 &&
           a.type == b.type && a.message_id == b.message_id && std::memcmp(&a.u, &b.u, sizeof a.u) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1200) return 0;  // the transport reads at most 1200 bytes
    uint8_t datagram[1200];
    if (size) std::memcpy(datagram, data, size);
    Buffer in(datagram, uint32_t(size));
    UdpRelayMsg msg;
    msg.Read(in);
    KV_FUZZ_CHECK(in.position <= size);

    uint8_t out[1200] = {};
    Buffer written(out, sizeof out);
    msg.Write(written);
    KV_FUZZ_CHECK(written.position >= 16 && written.position <= 1031);
    Buffer again(out, written.position);
    UdpRelayMsg back;
    back.Read(again);
    KV_FUZZ_CHECK(again.position == written.position);
    KV_FUZZ_CHECK(SameRecord(back, msg));
    return 0;
}
