#pragma once
// The client side of the conversation with the relay server: three pings to
// measure the round trip, the registration (RequestInfo), a ping a second
// afterwards, and the session's control traffic both ways. Every message but
// pings, pongs and acknowledgements is reliable: numbered, kept and sent on
// every pump until the relay acknowledges it. What arrives becomes events;
// chat, preferences and starts are delivered in the order the relay
// numbered them. Game states travel in slices of 1000 bytes.
//
//  L1. Connection states: 0 start, 1 ready to ping, 2 waiting for a pong,
//      3 waiting for the answer to RequestInfo, 4 answered.
//  L2. Slices of another frame than the one being assembled, or with an index
//      outside their count, are dropped with a log line; a state above
//      255,000 bytes is refused with a log line before anything is sent.
//  L3. Chat datagrams go out at most once per 100 ms.
#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <vector>

#include "runtime/rollback/lib/network/udp.h"
#include "runtime/rollback/lib/network/udp_relay_msg.h"
#include "runtime/rollback/lib/poll.h"
#include "runtime/rollback/lib/session_types.h"

constexpr int kMaxGameStateSliceSize = 1000;
constexpr int kMaxSlices = 256;
// The largest state the slices can carry: fewer than kMaxSlices of them.
constexpr int kMaxSentGameStateBytes = (kMaxSlices - 1) * kMaxGameStateSliceSize;

class UdpRelayProtocol : public IPollSink {
public:
    struct Event {
        enum Type : uint32_t {
            kConnected = 0,
            kConnectionRejected = 1,
            kGameFull = 2,
            kStartGame = 3,
            kEndGame = 4,
            kNotSupportedProtocolVersion = 5,
            kChatMsg = 6,
            kPlayerPrefs = 7,
            kHighLatency = 8,
            kDropPlayer = 9,
            kJoinPlayer = 10,
            kStateRequest = 11,
            kGameState = 12,
        };
        Type type = kConnected;
        struct {
            uint32_t room_size = 0, local_player = 0;
            int32_t join_frame = -1;
            uint32_t peers_mask = 0;
        } connected;
        struct {
            uint32_t peers = 0, ordering = 0;
        } start_game;
        char text[256] = {};  // kEndGame, kNotSupportedProtocolVersion
        uint8_t reason = 0;   // kNotSupportedProtocolVersion
        struct {
            int32_t src = 0, dest = 0;
            uint32_t ordering = 0;
            char content[128] = {};
        } chat;
        struct {
            int32_t player = 0;
            uint32_t length = 0, ordering = 0;
            uint8_t data[kRelayMaxPrefsBytes] = {};
        } prefs;
        int32_t player = 0;  // kDropPlayer, kJoinPlayer
        int32_t frame = 0;   // kJoinPlayer, kStateRequest
        struct {
            uint8_t is_compressed = 0;
            int32_t frame = 0, generation = 0;
            std::vector<uint8_t> data;
        } game_state;

        // The ordering index of an ordered event.
        uint32_t Ordering() const {
            return type == kStartGame ? start_game.ordering : type == kChatMsg ? chat.ordering : prefs.ordering;
        }
    };

    UdpRelayProtocol(Udp* udp, uint32_t relay_number, uint32_t relay_ip, uint16_t relay_port, int64_t relay_value,
                     bool use_player_prefs);
    ~UdpRelayProtocol() override;
    UdpRelayProtocol(const UdpRelayProtocol&) = delete;
    UdpRelayProtocol& operator=(const UdpRelayProtocol&) = delete;

    // RESULT_OK, or RESULT_INVALID_TOKEN with the old token kept.
    int SetPlayerToken(const char* token);
    bool OnLoopPoll() override;
    bool HandlesMsg(const sockaddr_in& from) const;
    void OnMsg(const UdpRelayMsg& msg);
    bool GetEvent(Event& event);

    void SendStartGameRequest(uint32_t peers);
    void SendChecksumReport(int frame, int checksum);
    void SendPlayerDropped(int player);
    void SendFrameReport(int frame);
    // False (nothing sent) for a state above kMaxSentGameStateBytes (L2).
    bool SendGameState(int frame, int generation, const uint8_t* data, int length, bool is_compressed);
    void SendChatMsg(const char* text, int dest);
    void SetPlayerPrefs(const uint8_t* data, uint32_t length);
    void SetAddedLatency(int ms) { _added_latency_ms = ms < 0 ? 0 : ms; }

    void GetNetworkStats(NetworkStats& stats) const;
    void UpdateNetworkStats();
    int State() const { return _state; }
    float MeanRoundTrip() const { return _mean_round_trip; }
    static const char* GetEventName(const Event& event);
    // "<prefix> (event: <name>)."
    static void LogEvent(const char* prefix, const Event& event);

private:
    struct MsgEntry {
        uint32_t time = 0;
        std::unique_ptr<UdpRelayMsg> msg;
    };
    // The ordering buffer's order: the smallest ordering index on top.
    struct CmpOrderingBufferEntries {
        bool operator()(const std::shared_ptr<Event>& a, const std::shared_ptr<Event>& b) const {
            return a->Ordering() > b->Ordering();
        }
    };

    void SendRoomInfoRequest();
    void SendPing();
    void SendMsgAck(uint32_t id);
    // `send_now`: the send queue is processed at once (a burst of slices
    // processes it once, after the last).
    void SendReliableMsg(std::unique_ptr<UdpRelayMsg> msg, bool send_now = true);
    void SendUnreliableMsg(std::unique_ptr<UdpRelayMsg> msg);
    void SendNow(const UdpRelayMsg& msg);
    void ProcessSendQueue();
    void ProcessReceiveQueue();
    void HandleMsg(const UdpRelayMsg& msg);
    // Acts on a Ping, Pong or MsgAck; false for every other type.
    bool HandleUnreliableMsg(const UdpRelayMsg& msg);
    void HandleReliableMsg(const UdpRelayMsg& msg);
    void OnMsgAck(uint32_t id);
    void OnPong(const UdpRelayMsg& msg);
    void OnStateSlice(const UdpRelayMsg& msg);
    void QueueEvent(std::shared_ptr<Event> event);
    void ProcessOrderingBuffer();
    void LogMsg(const char* prefix, const UdpRelayMsg& msg) const;
    uint32_t Jitter();
    uint32_t& AwaitedOrder(Event::Type type);

    Udp* _transport = nullptr;
    uint32_t _relay_number = 0;
    sockaddr_in _relay_address{};
    int64_t _relay_value = 0;
    bool _use_player_prefs = false;
    uint8_t _token_bytes[16] = {};
    uint32_t _message_id_counter = 0;
    // Next ordering index to deliver per received stream (starts use the
    // preferences' entry) and to send per sent stream (start requests draw
    // from the preferences' entry).
    std::map<Event::Type, uint32_t> _awaited_order = {{Event::kChatMsg, 0}, {Event::kPlayerPrefs, 0}};
    std::map<UdpRelayMsg::Type, uint32_t> _order_counter = {{UdpRelayMsg::ChatMsg, 0}, {UdpRelayMsg::PlayerPrefs, 0}};
    uint32_t _chat_sent_at = 0;
    int _state = 0;
    std::map<uint32_t, MsgEntry> _msg_by_id;
    std::deque<MsgEntry> _delayed_incoming;
    // Events are large (a whole state): they move by pointer.
    std::deque<std::shared_ptr<Event>> _pending_events;
    std::priority_queue<std::shared_ptr<Event>, std::vector<std::shared_ptr<Event>>, CmpOrderingBufferEntries>
        _held_messages;
    uint32_t _ping_sent_at = 0;
    uint32_t _ping_count = 0;
    int32_t _round_trip_history[10] = {};
    uint32_t _round_trip_samples = 0;
    int64_t _round_trip_total = 0;  // wide: samples from a pong are the relay's figures
    float _mean_round_trip = 0;
    int _added_latency_ms = 0;
    int _waiting_game_state_frame = -1;
    std::vector<UdpRelayMsg> _slice_store;
    std::vector<bool> _slices_missing;
    int _received_slice_count = 0;
    int _sent_packets_total = 0;
    int _sent_bytes_total = 0;
    int _send_rate_kbps = 0;
    uint32_t _stats_period_start = 0;
};
