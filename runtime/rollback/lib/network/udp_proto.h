#pragma once
// One peer endpoint: the protocol with one remote player or spectator over
// the session's shared transport. A handshake of five sync round trips, then
// inputs (every unacknowledged local input in each message, delta-encoded),
// acknowledgements, quality reports, keep-alives and silence time-outs; what
// arrives becomes events for the back end.
//
//  E1. Times are milliseconds of the library clock, compared without sign.
//  E2. With a relay number every message goes to the relay, carrying the
//      relay number in bytes 0-3 and the endpoint's queue number in byte 4;
//      the relay puts the sender's player index in byte 0, by which player
//      endpoints recognise their counterpart. Spectator endpoints (queue
//      1000 and up) match their counterpart by address and port alone.
//  E3. What a counterpart sends is checked, never trusted: a datagram that is
//      shorter than it declares, inputs before the start frame or after a gap
//      are dropped with a log line.
//  E4. "ggpo_network_delay" delays every datagram both ways, and
//      "ggpo_oop_percent" holds that share of them back to send later out of
//      order; negative values count as 0.
#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "runtime/rollback/lib/game_input.h"
#include "runtime/rollback/lib/network/timesync.h"
#include "runtime/rollback/lib/network/udp.h"
#include "runtime/rollback/lib/network/udp_msg.h"
#include "runtime/rollback/lib/poll.h"
#include "runtime/rollback/lib/session_types.h"

class UdpProtocol : public IPollSink {
public:
    struct Event {
        enum Type : uint32_t {
            Connected = 0,
            Synchronizing = 1,
            Synchronized = 2,
            Input = 3,
            Disconnected = 4,
            Interrupted = 5,
            Resumed = 6,
        };
        Type type = Connected;
        GameInput input;
        struct {
            int32_t total = 0, count = 0;
        } synchronizing;
        struct {
            int32_t disconnect_timeout = 0;
        } interrupted;
    };

    static constexpr int kNumSyncPackets = 5;
    static constexpr uint32_t kSyncRetryMs = 2000;
    static constexpr uint32_t kShutdownMs = 5000;
    static constexpr uint32_t kResendMs = 200;
    static constexpr uint32_t kKeepAliveMs = 200;
    static constexpr uint32_t kQualityReportMs = 1000;
    static constexpr uint32_t kStatsMs = 1000;

    UdpProtocol();
    ~UdpProtocol() override;
    UdpProtocol(const UdpProtocol&) = delete;
    UdpProtocol& operator=(const UdpProtocol&) = delete;

    void Init(Udp* udp, Poll& poll, int queue, uint32_t ip, uint16_t port, UdpMsg::connect_status* status,
              int32_t* join_frames, uint32_t relay_number);
    void Synchronize();
    void Reset();
    void SendInput(const GameInput& input);
    void SendInputAck();
    bool GetEvent(Event& event);
    bool HandlesMsg(const sockaddr_in& from, const uint8_t* msg, int length) const;
    void OnMsg(const uint8_t* msg, int length);
    void Disconnect();
    bool GetPeerConnectStatus(int id, int* frame) const;
    void ResetPeerConnectStatus(int id);
    void SetStartState(int frame);
    void GetNetworkStats(NetworkStats& stats) const;
    void SetLocalFrameDelay(int local_frame, int frame_delay);
    int RecommendFrameDelay();
    void OnNewGeneration(int generation);
    // Logs "<prefix> (event: Synchronized)." for a Synchronized event;
    // nothing for the others.
    static void LogEvent(const char* prefix, const Event& event);
    void SetDisconnectTimeout(int ms) { _disconnect_after_ms = ms; }
    void SetDisconnectNotifyStart(int ms) { _interrupt_after_ms = ms; }
    // Extra milliseconds of delay on every datagram both ways (negative: 0).
    void SetSendLatency(int ms) { _test_delay_ms = ms < 0 ? 0 : ms; }
    void SetOwnFrameRate(int fps) { _own_frame_rate = fps; }
    bool OnLoopPoll() override;

    bool IsInitialized() const { return _transport != nullptr; }
    bool IsSynchronized() const { return _endpoint_state == Running; }
    bool IsRunning() const { return _endpoint_state == Running; }
    bool IsConnected() const { return _is_connected; }
    bool IsLocal() const { return _is_local; }
    void SetLocal(bool local) { _is_local = local; }
    // The endpoint stops using the transport (the local player's seat).
    void Detach() { _transport = nullptr; }
    void Attach(Udp* udp) { _transport = udp; }
    int StartFrame() const { return _start_frame; }
    int QueueIndex() const { return _queue_index; }
    int RoundTripMs() const { return _round_trip_ms; }
    int PeerFrameRate() const { return _peer_frame_rate; }
    int PeerInputDelay() const { return _peer_input_delay; }
    int OwnFrameLead() const { return _own_frame_lead; }
    int PendingOutputs() const { return int(_unacked_inputs.size()); }

private:
    enum State { Syncing = 0, Running = 2, Disconnected = 3 };
    struct QueueEntry {
        uint32_t queue_time = 0;
        sockaddr_in dest_addr{};
        std::unique_ptr<UdpMsg> msg;
    };

    void SendMsg(std::unique_ptr<UdpMsg> msg);
    void SendSyncRequest();
    void SendPendingOutput();
    void PumpSendQueue();
    void PumpReceiveQueue();
    void SendRaw(UdpMsg& msg, const sockaddr_in& to);
    void HandleMsg(UdpMsg& msg);
    void QueueEvent(const Event& event);
    void LogMsg(const char* prefix, const UdpMsg& msg) const;
    void ClearSendQueue();
    void ClearReceiveQueue();
    void UpdateNetworkStats();
    void DropAckedInputs(uint32_t generation, int frame);
    uint32_t GetJitter();
    static uint16_t Random16();

    bool OnInvalid(UdpMsg& msg);
    bool OnSyncRequest(UdpMsg& msg);
    bool OnSyncReply(UdpMsg& msg);
    bool OnInput(UdpMsg& msg);
    bool OnQualityReport(UdpMsg& msg);
    bool OnQualityReply(UdpMsg& msg);
    bool OnKeepAlive(UdpMsg& msg);
    bool OnInputAck(UdpMsg& msg);

    Udp* _transport = nullptr;
    sockaddr_in _peer_address{};
    uint16_t _own_magic = 0;
    int _queue_index = -1;
    uint16_t _peer_magic = 0;
    bool _is_local = false;
    bool _is_connected = false;
    int _start_frame = -1;
    int _test_delay_ms = 0;
    int _out_of_order_percent = 0;
    struct {
        uint32_t send_time = 0;
        std::unique_ptr<UdpMsg> msg;
        sockaddr_in dest_addr{};
    } _held_back;
    std::deque<QueueEntry> _delayed_outgoing;
    std::deque<QueueEntry> _delayed_incoming;
    int _round_trip_ms = 0;
    int _sent_packets_total = 0;
    int _sent_bytes_total = 0;
    int _send_rate_kbps = 0;
    uint32_t _stats_period_start = 0;
    UdpMsg::connect_status* _local_connect_status = nullptr;
    UdpMsg::connect_status _peer_status_table[UDP_MSG_MAX_PLAYERS];
    int32_t* _join_frame_table = nullptr;
    int _endpoint_state = Syncing;
    // While syncing: round trips left, the random, the first request seen.
    // While running the same three words are the timers below.
    uint32_t _sync_round_trips = 0;
    uint32_t _sync_random = 0;
    bool _sync_first_request_seen = false;
    uint32_t _last_quality_report = 0;
    uint32_t _last_stats = 0;
    uint32_t _last_input_packet = 0;
    int _own_frame_lead = 0;
    int _own_frame_rate = 60;
    int _peer_frame_rate = 60;
    int _own_input_delay = 0;
    int _peer_input_delay = 0;
    std::deque<GameInput> _unacked_inputs;
    GameInput _last_received_input;
    uint32_t _input_received_at = 0;
    GameInput _newest_sent_input;
    GameInput _newest_acked_input;
    uint32_t _datagram_sent_at = 0;
    uint32_t _datagram_received_at = 0;
    uint32_t _sync_request_sent_at = 0;
    uint32_t _shutdown_at = 0;
    bool _disconnect_reported = false;
    int _disconnect_after_ms = 0;
    int _interrupt_after_ms = 0;
    bool _interrupt_reported = false;
    uint16_t _sequence_counter = 0;
    uint16_t _expected_sequence = 0;
    TimeSync _frame_lead_tracker;
    std::deque<Event> _pending_events;
    uint32_t _relay_number = 0;
};

// The session event of an endpoint event about `player`: connected, sync
// progress, synchronized, interrupted, resumed and disconnected; false for
// inputs, which raise nothing.
bool SessionEventOf(const UdpProtocol::Event& event, int player, Event& out);
