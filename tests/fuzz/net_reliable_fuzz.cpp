// Datagrams from a peer through the reliable-UDP filter: the CRC, the
// type's header, acknowledgement id lists and duplicate ids. A delivered
// payload lies inside the datagram; the input is also sent a second time
// with a correct CRC, so the checks past the CRC are reached.
#include <string>
#include <vector>

#include "runtime/core/crc32.h"
#include "runtime/net-sockets/reliable_udp.h"
#include "runtime/net-sockets/socket_table.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Filter(std::vector<uint8_t> datagram) {
    uint8_t* payload = nullptr;
    int32_t length = -1;
    const int32_t size = int32_t(datagram.size());
    if (RelyFilterIncomingPacket(7, datagram.data(), size, "::1", 4000, payload, length)) {
        KV_FUZZ_CHECK(length >= 0 && payload >= datagram.data() && payload + length <= datagram.data() + size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    SOCKET_AutoMutex lock;
    std::vector<uint8_t> datagram(data, data + size);
    Filter(datagram);
    if (size >= 4) {
        const uint32_t crc = CalcCRC(static_cast<const void*>(datagram.data() + 4), int64_t(size) - 4);
        for (int i = 0; i < 4; ++i) datagram[size_t(i)] = uint8_t(crc >> (8 * i));
        Filter(datagram);
    }
    // Acknowledgements this sends to the peer fail (socket 7 is not open);
    // the resend work drops them once due, so the list stays small.
    RelyTick();
    return 0;
}
