#pragma once
// The back end of a networked game of two to four players through a relay
// server, with up to 32 spectators served from this client. The relay assigns
// the seat, starts and ends the game and forwards the peer datagrams; every
// player endpoint is addressed to the relay and told apart by its queue
// number. Inputs go to the peers, received inputs to the synchroniser; each
// frame the frame that every player confirmed is computed, silent players are
// disconnected, and late joiners receive the game state through the relay.
//
//  N1. Nothing a peer or the relay sends ends the process: player numbers,
//      frames and generations that break the protocol are dropped with a log
//      line (a join for a seat in use or a past frame, a start mask naming a
//      player who sent input, a state request for a frame no longer saved,
//      remote inputs whose generation runs backwards).
//  N2. A game state above 255,000 bytes once compressed is not sent.
//  N3. Inputs pushed to spectators carry generation 0; with no player
//      counted in a frame's confirmation nothing is confirmed.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "runtime/rollback/lib/backend.h"
#include "runtime/rollback/lib/network/udp.h"
#include "runtime/rollback/lib/network/udp_proto.h"
#include "runtime/rollback/lib/network/udp_relay_proto.h"
#include "runtime/rollback/lib/poll.h"
#include "runtime/rollback/lib/sync.h"

class Peer2PeerBackend : public Backend, public Udp::Callbacks {
public:
    struct FrameRateCalculator {
        uint32_t count = 0;
        int32_t last_frame = -1;
        int32_t last_time = 0;
        int32_t samples[10] = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
        void Add(int frame, uint32_t now_ms);
        int GetAverage() const;
    };

    Peer2PeerBackend(SessionListener* listener, const char* game, int input_size, unsigned relay_number,
                     const char* relay_address, unsigned short relay_port, long long relay_value, bool manual_start,
                     bool use_player_prefs);
    ~Peer2PeerBackend() override;

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* values, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int DisconnectPlayer(int handle) override;
    int GetNetworkStats(NetworkStats& stats, int handle) override;
    int SetFrameDelay(int frames) override;
    int SetDisconnectTimeout(int ms) override;
    int SetDisconnectNotifyStart(int ms) override;
    int SetReportChecksum(bool report) override;
    int SyncOnFrame(bool apply) override;
    int StartGame() override;
    int SendChatMsg(const char* text, int addressee) override;
    int SetPlayerPrefs(char* data, unsigned size) override;
    int SetPlayerToken(const char* token) override;
    int SetExtraNetworkLatency(int ms) override;
    int GetLastConfirmedFrame() override;
    void UpdateStats(Stats& stats) override;

    void OnMsg(const sockaddr_in& from, const uint8_t* msg, int length) override;
    void OnRelayMsg(const sockaddr_in& from, const UdpRelayMsg& msg, int length) override;

private:
    void OnUdpProtocolEvent(UdpProtocol::Event& event, int player);
    void OnUdpProtocolPeerEvent(UdpProtocol::Event& event, int queue);
    void OnUdpProtocolSpectatorEvent(UdpProtocol::Event& event, int index);
    void OnUdpRelayProtocolEvent(UdpRelayProtocol::Event& event);
    void PollUdpRelayProtocolEvents();
    void PollUdpProtocolEvents();
    void DelayedInit(unsigned num_players, unsigned local_player, unsigned connected_mask);
    void LateJoin(int join_frame, unsigned connected_mask);
    void PurgeUnconnectedPeers(unsigned connected_mask);
    bool ResetRemotePlayer(int queue);
    void JoinPlayer(int player, int frame);
    void OnGameState(UdpRelayProtocol::Event& event);
    void SendGameState();
    void ReportChecksum(int confirmed_frame);
    int CalculateAdaptiveFrameDelay();
    // The relay's mean round trip in whole milliseconds, bounded.
    int RelayRoundTrip() const;
    void AddRemotePlayer(uint32_t ip, uint16_t port, int queue);
    int AddSpectator(uint32_t ip, uint16_t port);
    void CheckInitialSync();
    int Poll2Players(int frame);
    int PollNPlayers(int frame);
    void DisconnectPlayerQueue(int queue, int frame);
    std::vector<bool> GetActivePlayers(int frame);
    uint32_t GetConnectedPeers();
    void SendInputsToSpectators(int frame);
    void ForEachInitializedEndpoint(void (UdpProtocol::*set)(int), int value);
    void Raise(Event& event) { _listener->on_event(event); }
    void RaisePlayerEvent(int code, int player);
    bool ValidPlayer(int player) const { return player >= 0 && player < _num_players; }

    SessionListener* _listener = nullptr;
    std::unique_ptr<UdpRelayProtocol> _relay;
    Poll _poll;
    // Per player: disconnected, generation and last frame known (before the
    // synchroniser, which reads it).
    UdpMsg::connect_status _local_connect_status[UDP_MSG_MAX_PLAYERS];
    Sync _sync;
    Udp _udp;
    std::vector<std::unique_ptr<UdpProtocol>> _endpoints;
    UdpProtocol _spectators[MAX_SPECTATORS];
    int _num_spectators = 0;
    int _input_size = 0;
    bool _synchronizing = true;
    bool _initialized = false;
    bool _running_announced = false;
    bool _start_requested = false;
    int _num_players = 0;
    int _next_recommended_sleep = 0;
    int _waited_frames = 0;
    int _next_spectator_frame = 0;
    int _next_checksum_frame = 0;
    bool _report_checksums = false;
    int _disconnect_timeout = 5000;
    int _disconnect_notify_start = 750;
    uint32_t _relay_number = 0;
    uint32_t _relay_ip = 0;
    uint16_t _relay_port = 0;
    struct {
        uint32_t time = 0;
        uint32_t packets_sent = 0, packets_received = 0, bytes_sent = 0, bytes_received = 0;
    } _stats_base;
    int _local_player = -1;
    int64_t _relay_value = 0;
    bool _manual_start = false;
    bool _use_player_prefs = false;
    bool _game_started = false;
    bool _game_state_present = true;
    bool _adaptive_frame_delay = false;
    FrameRateCalculator _frame_rate;
    std::set<int32_t> _requested_state_frames;
    int32_t _join_frames[UDP_MSG_MAX_PLAYERS] = {};
    std::set<int32_t> _join_frame_set;
};
