// Peer datagrams as an endpoint receives them: parsed, and the inputs of an
// input message decoded one after another as the endpoint does, into inputs
// of the size the message declares. Properties: what parses writes back to
// the same bytes of header and payload and parses again; decoding stops at a
// refused input or the declared bit count, never past the message.
#include <cstdint>
#include <cstring>

#include "runtime/rollback/lib/bitvector.h"
#include "runtime/rollback/lib/game_input.h"
#include "runtime/rollback/lib/network/udp_msg.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1200) return 0;  // the transport reads at most 1200 bytes
    UdpMsg msg;
    if (!UdpMsg::Parse(data, int(size), msg)) return 0;
    if (msg.hdr.type < UdpMsg::SyncRequest || msg.hdr.type > UdpMsg::InputAck) return 0;
    static uint8_t out[12 + 63 + 512];
    const int length = msg.Write(out);
    KV_FUZZ_CHECK(length <= int(size));
    UdpMsg again;
    KV_FUZZ_CHECK(UdpMsg::Parse(out, length, again));
    static uint8_t twice[12 + 63 + 512];
    KV_FUZZ_CHECK(again.Write(twice) == length);
    KV_FUZZ_CHECK(std::memcmp(out, twice, size_t(length)) == 0);
    // The payload as sent, but for what the writer fixes: the unread bytes
    // of a sync request and bit 31 of an acknowledgement's frame word.
    const bool normalised = msg.hdr.type == UdpMsg::SyncRequest || msg.hdr.type == UdpMsg::InputAck;
    KV_FUZZ_CHECK(normalised || std::memcmp(out + 12, data + 12, size_t(length - 12)) == 0);

    if (msg.hdr.type == UdpMsg::Input && msg.u.input.num_bits > 0 && msg.u.input.input_size > 0) {
        GameInput received;
        received.init(nullptr, msg.u.input.input_size);
        BitVectorReader reader(msg.u.input.bits, msg.u.input.num_bits);
        for (int n = 0; n < MAX_COMPRESSED_BITS && reader.GetOffset() < msg.u.input.num_bits; ++n) {
            if (!GameInputCompressor::DecodeGameInput(received, reader, (n & 1) == 0)) break;
        }
        KV_FUZZ_CHECK(reader.GetOffset() <= msg.u.input.num_bits);
    }
    return 0;
}
