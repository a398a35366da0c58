// A peer endpoint that has finished its handshake receives the fuzz input as
// datagrams from its counterpart (the counterpart's magic written into each
// unless the record asks otherwise), with virtual time passing and local
// inputs sent between them. Properties: nothing a counterpart sends ends the
// process or reads out of range; an input event of the generation of the one
// before it is of the next frame; the endpoint's own messages stay below the
// bit limit.
#include <algorithm>

#include "runtime/rollback/lib/network/udp_msg.h"
#include "runtime/rollback/lib/network/udp_proto.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/rollback_net_fuzz_support.h"

namespace {

constexpr uint16_t kPeerMagic = 0x4d2b;

// Answers the endpoint's sync requests until it runs; false if it does not.
bool Handshake(UdpProtocol& endpoint, rbfuzz::OtherSide& other) {
    uint16_t sequence = 0;
    for (int round = 0; round < 5; ++round) {
        uint8_t buffer[2048];
        sockaddr_in from{};
        UdpMsg request;
        bool got = false;
        for (int n = other.Receive(buffer, sizeof buffer, &from); n >= 0;
             n = other.Receive(buffer, sizeof buffer, &from)) {
            if (UdpMsg::Parse(buffer, n, request) && request.hdr.type == UdpMsg::SyncRequest) got = true;
        }
        if (!got) return false;
        UdpMsg reply(UdpMsg::SyncReply);
        reply.hdr.magic = kPeerMagic;
        reply.hdr.sequence_number = sequence++;
        reply.u.sync_reply.random_reply = request.u.sync_request.random_request;
        uint8_t wire[64];
        endpoint.OnMsg(wire, reply.Write(wire));
    }
    return endpoint.IsRunning();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rbfuzz::UseVirtualClock();
    static rbfuzz::OtherSide other;
    other.Drain();
    Poll poll;
    Udp udp;
    udp.InitSocket(0, &poll, nullptr);
    UdpMsg::connect_status status[UDP_MSG_MAX_PLAYERS];
    int32_t join_frames[UDP_MSG_MAX_PLAYERS] = {0, 0, 0, 0};
    UdpProtocol endpoint;
    endpoint.Init(&udp, poll, 1, htonl(INADDR_LOOPBACK), other.port, status, join_frames, 0);
    endpoint.SetDisconnectTimeout(3000);
    endpoint.SetDisconnectNotifyStart(500);
    endpoint.Synchronize();
    KV_FUZZ_CHECK(Handshake(endpoint, other));

    int next_local = 0;
    int last_event_frame = -1;
    int last_event_generation = 0;
    bool any_event = false;
    for (const rbfuzz::Record& r : rbfuzz::Records(data, size, 1200)) {
        std::vector<uint8_t> bytes = r.bytes;
        if (!(r.control & 1) && bytes.size() >= 7) {
            bytes[5] = uint8_t(kPeerMagic & 0xFF);
            bytes[6] = uint8_t(kPeerMagic >> 8);
        }
        endpoint.OnMsg(bytes.data(), int(bytes.size()));
        if (r.control & 2) {
            GameInput input;
            input.init(nullptr, 3);
            input.generation = 0;
            input.frame = next_local++;
            input.bits[0] = r.control;
            endpoint.SendInput(input);
        }
        if (r.control & 4) endpoint.SetLocalFrameDelay(next_local, r.control >> 5);
        rbfuzz::Now() += (r.control >> 3) * 37;
        poll.Pump();
        UdpProtocol::Event event;
        while (endpoint.GetEvent(event)) {
            if (event.type != UdpProtocol::Event::Input) continue;
            KV_FUZZ_CHECK(event.input.size >= 1 && event.input.size <= GameInput::Capacity);
            if (any_event && event.input.generation == last_event_generation) {
                KV_FUZZ_CHECK(event.input.frame == last_event_frame + 1);
            }
            any_event = true;
            last_event_generation = event.input.generation;
            last_event_frame = event.input.frame;
        }
        uint8_t buffer[2048];
        sockaddr_in from{};
        for (int n = other.Receive(buffer, sizeof buffer, &from); n >= 0;
             n = other.Receive(buffer, sizeof buffer, &from)) {
            UdpMsg sent;
            KV_FUZZ_CHECK(UdpMsg::Parse(buffer, n, sent));
            if (sent.hdr.type == UdpMsg::Input) KV_FUZZ_CHECK(sent.u.input.num_bits < MAX_COMPRESSED_BITS);
        }
    }
    return 0;
}
