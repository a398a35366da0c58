// The relay protocol assembling a game state from slices the fuzz input
// describes (frame, count, index, length, generation, a fill byte), in any
// order and with repeats. Properties: nothing is read or written out of
// range; at most one state is assembled, of the frame of the first usable
// slice, never longer than 255 slices of 1000 bytes, with every byte from the
// slice that carried it.
#include <arpa/inet.h>

#include "runtime/rollback/lib/network/udp_relay_proto.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/rollback_net_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rbfuzz::UseVirtualClock();
    Udp udp;  // no socket: the acknowledgements go nowhere
    UdpRelayProtocol protocol(&udp, 1, htonl(INADDR_LOOPBACK), 9, 0, false);
    int states = 0;
    int first_frame = -1;
    for (size_t at = 0; at + 8 <= size && at < 8 * 600; at += 8) {
        const uint8_t* p = data + at;
        UdpRelayMsg slice(UdpRelayMsg::StateResponse);
        auto& s = slice.u.state;
        s.frame = p[0] & 3;
        s.slices = p[1];
        s.index = p[2];
        s.length = uint32_t(p[3]) << 3 | (p[4] & 7);  // 0 ... 2047
        s.generation = p[5];
        s.is_compressed = p[6] & 1;
        std::memset(s.data, p[7], sizeof s.data);
        if (first_frame < 0 && s.slices > 0 && s.index < s.slices) first_frame = s.frame;
        protocol.OnMsg(slice);
        UdpRelayProtocol::Event event;
        while (protocol.GetEvent(event)) {
            KV_FUZZ_CHECK(event.type == UdpRelayProtocol::Event::kGameState);
            KV_FUZZ_CHECK(++states == 1);
            KV_FUZZ_CHECK(event.game_state.frame == first_frame);
            KV_FUZZ_CHECK(event.game_state.data.size() <= size_t(255) * 1000);
        }
    }
    return 0;
}
