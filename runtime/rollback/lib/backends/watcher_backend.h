#pragma once
// Watches a game hosted by a peer-to-peer session: the confirmed inputs of
// every player come from the host through one peer endpoint and are played
// back as they are, with nothing predicted.
//
// The inputs of frame f are kept in slot f mod 64. Asking for a frame not yet
// received gives RESULT_PREDICTION_LIMIT; asking for one whose slot the host
// has already filled again (more than 64 frames ahead) gives RESULT_FAILED.
// When the host's address does not parse, the endpoint gets no transport and
// never sends anything.
#include <cstdint>

#include "runtime/rollback/lib/backend.h"
#include "runtime/rollback/lib/network/udp.h"
#include "runtime/rollback/lib/network/udp_proto.h"
#include "runtime/rollback/lib/poll.h"

class SpectatorBackend : public Backend, public Udp::Callbacks {
public:
    static constexpr int kFrameBuffer = 64;

    // Players x input size at most 30 bytes (Session checks it).
    SpectatorBackend(SessionListener* listener, const char* game, unsigned short local_port, int num_players,
                     int input_size, const char* host_address, unsigned short host_port);

    int DoPoll() override;
    int AddPlayer(Player&, int&) override { return RESULT_UNSUPPORTED; }
    int AddLocalInput(int, void*, int) override { return RESULT_OK; }
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int DisconnectPlayer(int) override { return RESULT_UNSUPPORTED; }
    int GetNetworkStats(NetworkStats&, int) override { return RESULT_UNSUPPORTED; }

    void OnMsg(const sockaddr_in& from, const uint8_t* msg, int length) override;

private:
    void PollUdpProtocolEvents();
    void OnUdpProtocolEvent(UdpProtocol::Event& event);

    SessionListener* _listener = nullptr;
    Poll _poll;
    Udp _udp;
    UdpProtocol _host;
    bool _synchronizing = true;
    int _input_size = 0;
    int _num_players = 0;
    int _next_input_to_send = 0;
    GameInput _inputs[kFrameBuffer];
};
