#include "runtime/rollback/lib/network/udp_relay_proto.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "runtime/rollback/lib/rollback_platform.h"

namespace {

uint32_t Now() { return RollbackPlatform::GetCurrentTimeMS(); }
bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

// Every message counts the record's fixed size in the statistics.
constexpr int kRecordBytes = 1032;

}  // namespace

UdpRelayProtocol::UdpRelayProtocol(Udp* udp, uint32_t relay_number, uint32_t relay_ip, uint16_t relay_port,
                                   int64_t relay_value, bool use_player_prefs)
    : _transport(udp), _relay_number(relay_number), _relay_value(relay_value), _use_player_prefs(use_player_prefs) {
    _relay_address.sin_family = AF_INET;
    _relay_address.sin_addr.s_addr = relay_ip;
    _relay_address.sin_port = htons(relay_port);
}

UdpRelayProtocol::~UdpRelayProtocol() = default;

int UdpRelayProtocol::SetPlayerToken(const char* token) {
    const auto [bytes, ok] = Rollback::string_to_uuid_bytes(token);
    if (!ok) return RESULT_INVALID_TOKEN;
    std::memcpy(_token_bytes, bytes.data(), sizeof _token_bytes);
    return RESULT_OK;
}

bool UdpRelayProtocol::HandlesMsg(const sockaddr_in& from) const {
    return _transport && from.sin_addr.s_addr == _relay_address.sin_addr.s_addr &&
           from.sin_port == _relay_address.sin_port;
}

bool UdpRelayProtocol::GetEvent(Event& event) {
    if (_pending_events.empty()) return false;
    event = *_pending_events.front();
    _pending_events.pop_front();
    return true;
}

const char* UdpRelayProtocol::GetEventName(const Event& event) {
    static const char* const names[] = {"kConnected",   "kConnectionRejected",
                                        "kGameFull",    "kStartGame",
                                        "kEndGame",     "kNotSupportedProtocolVersion",
                                        "kChatMsg",     "kPlayerPrefs",
                                        "kHighLatency", "kDropPlayer",
                                        "kJoinPlayer",  "kStateRequest",
                                        "kGameState"};
    return event.type <= Event::kGameState ? names[event.type] : "unknown event";
}

uint32_t UdpRelayProtocol::Jitter() {
    if (_added_latency_ms <= 0) return 0;
    return uint32_t(((_added_latency_ms + int(RollbackPlatform::Random() % uint32_t(_added_latency_ms))) * 2) / 3);
}

bool UdpRelayProtocol::OnLoopPoll() {
    if (!_transport) return true;
    ProcessReceiveQueue();
    ProcessSendQueue();
    if (_state == 0) {
        _ping_count = 0;
        _state = 1;
        SendPing();
    } else if (_state == 1) {
        if (_ping_count < 3) {
            SendPing();
        } else {
            SendRoomInfoRequest();
            _state = 3;
        }
    }
    const uint32_t now = Now();
    if (_state == 4 && Before(_ping_sent_at + 1000, now)) {
        SendPing();
    } else if (_state == 2 && Before(_ping_sent_at + 2000, now)) {
        _state = 0;
    }
    return true;
}

void UdpRelayProtocol::SendRoomInfoRequest() {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::RequestInfo);
    auto& r = msg->u.request_info;
    r.relay_number = _relay_number;
    r.relay_value = uint64_t(_relay_value);
    std::memcpy(r.player_token, _token_bytes, sizeof r.player_token);
    r.use_player_prefs = _use_player_prefs ? 1 : 0;
    r.average_rtt = _mean_round_trip > 0 && _mean_round_trip < 4e9f ? uint32_t(_mean_round_trip) : 0;
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendPing() {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::Ping);
    const uint32_t now = Now();
    msg->u.ping.time = now;
    _ping_sent_at = now;
    SendUnreliableMsg(std::move(msg));
    if (_state == 1) {
        ++_ping_count;
        _state = 2;
    }
}

void UdpRelayProtocol::SendMsgAck(uint32_t id) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::MsgAck);
    msg->u.ack.message_id = id;
    LogMsg("relay-send-msg-ack", *msg);
    SendUnreliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendNow(const UdpRelayMsg& msg) {
    uint8_t wire[kUdpMaxDatagram];
    Buffer buffer(wire, sizeof wire);
    msg.Write(buffer);
    _transport->SendTo(wire, int(buffer.position), 0, reinterpret_cast<const sockaddr*>(&_relay_address),
                       sizeof _relay_address);
}

void UdpRelayProtocol::SendUnreliableMsg(std::unique_ptr<UdpRelayMsg> msg) {
    if (!_transport) return;
    if (_added_latency_ms > 0) {
        SendReliableMsg(std::move(msg));
        return;
    }
    LogMsg("relay-send-unreliable-msg", *msg);
    ++_sent_packets_total;
    _sent_bytes_total += kRecordBytes;
    msg->message_id = 0;
    SendNow(*msg);
}

void UdpRelayProtocol::SendReliableMsg(std::unique_ptr<UdpRelayMsg> msg, bool send_now) {
    LogMsg("relay-send", *msg);
    ++_sent_packets_total;
    _sent_bytes_total += kRecordBytes;
    msg->message_id = _message_id_counter++;
    const uint32_t id = msg->message_id;
    RB_ASSERT(_msg_by_id.find(msg->message_id) == _msg_by_id.end());
    MsgEntry entry;
    entry.time = Now() + Jitter();
    entry.msg = std::move(msg);
    _msg_by_id.emplace(id, std::move(entry));
    Log("Added msg: %u to _msg_by_id. size: %u.\n", id, unsigned(_msg_by_id.size()));
    if (send_now) ProcessSendQueue();
}

void UdpRelayProtocol::ProcessSendQueue() {
    if (!_transport) return;
    const uint32_t now = Now();
    for (auto it = _msg_by_id.begin(); it != _msg_by_id.end();) {
        MsgEntry& entry = it->second;
        if (Before(now, entry.time)) {
            ++it;
            continue;
        }
        const uint8_t type = entry.msg->type;
        if (type == UdpRelayMsg::ChatMsg) {
            if (_chat_sent_at != 0 && now - _chat_sent_at < 100) {
                ++it;
                continue;
            }
            _chat_sent_at = now;
        }
        SendNow(*entry.msg);
        if (type == UdpRelayMsg::Ping || type == UdpRelayMsg::Pong || type == UdpRelayMsg::MsgAck) {
            it = _msg_by_id.erase(it);
        } else {
            ++it;
        }
    }
}

void UdpRelayProtocol::ProcessReceiveQueue() {
    const uint32_t now = Now();
    while (!_delayed_incoming.empty()) {
        if (_added_latency_ms > 0 && Before(now, _delayed_incoming.front().time)) break;
        std::unique_ptr<UdpRelayMsg> msg = std::move(_delayed_incoming.front().msg);
        _delayed_incoming.pop_front();
        HandleMsg(*msg);
    }
}

void UdpRelayProtocol::OnMsg(const UdpRelayMsg& msg) {
    LogMsg("relay-recv", msg);
    if (_added_latency_ms > 0) {
        MsgEntry entry;
        entry.time = Now() + Jitter();
        entry.msg = std::make_unique<UdpRelayMsg>(msg);
        _delayed_incoming.push_back(std::move(entry));
        return;
    }
    HandleMsg(msg);
}

void UdpRelayProtocol::HandleMsg(const UdpRelayMsg& msg) {
    if (!HandleUnreliableMsg(msg)) HandleReliableMsg(msg);
}

bool UdpRelayProtocol::HandleUnreliableMsg(const UdpRelayMsg& msg) {
    switch (msg.type) {
    case UdpRelayMsg::MsgAck:
        OnMsgAck(msg.u.ack.message_id);
        return true;
    case UdpRelayMsg::Pong:
        OnPong(msg);
        return true;
    case UdpRelayMsg::Ping:
        return true;
    default:
        return false;
    }
}

void UdpRelayProtocol::OnMsgAck(uint32_t id) { _msg_by_id.erase(id); }

void UdpRelayProtocol::OnPong(const UdpRelayMsg& msg) {
    const int32_t sample = int32_t(Now() - uint32_t(msg.u.ping.time));
    int32_t& slot = _round_trip_history[_round_trip_samples % 10];
    _round_trip_total += int64_t(sample) - slot;
    slot = sample;
    ++_round_trip_samples;
    _mean_round_trip = float(_round_trip_total) / float(std::min<uint32_t>(_round_trip_samples, 10));
    if (_state == 2) _state = 1;
}

void UdpRelayProtocol::HandleReliableMsg(const UdpRelayMsg& msg) {
    SendMsgAck(msg.message_id);
    auto event = std::make_shared<Event>();
    const auto& u = msg.u;
    switch (msg.type) {
    case UdpRelayMsg::ConnectionRejected:
        if (_state != 3) return;
        _state = 4;
        switch (u.connection_rejected.reason) {
        case 2:
        case 3:
        case 5:
            event->type = Event::kConnectionRejected;
            break;
        case 4:
            event->type = Event::kNotSupportedProtocolVersion;
            event->reason = 4;
            std::memcpy(event->text, u.connection_rejected.text, 255);
            event->text[255] = 0;
            break;
        case 6:
            event->type = Event::kHighLatency;
            break;
        default:
            event->type = Event::kGameFull;
            break;
        }
        break;
    case UdpRelayMsg::ResponseInfo:
        if (_state != 3) return;
        _state = 4;
        event->type = Event::kConnected;
        event->connected.room_size = u.response_info.room_size;
        event->connected.local_player = u.response_info.you;
        event->connected.join_frame = u.response_info.join_frame;
        event->connected.peers_mask = u.response_info.peers_mask;
        break;
    case UdpRelayMsg::StartGame:
        event->type = Event::kStartGame;
        event->start_game.peers = u.start_game.peers;
        event->start_game.ordering = u.start_game.ordering;
        break;
    case UdpRelayMsg::EndGame:
        event->type = Event::kEndGame;
        std::memcpy(event->text, u.end_game.text, sizeof event->text);
        break;
    case UdpRelayMsg::ChatMsg:
        event->type = Event::kChatMsg;
        event->chat.src = u.chat.src;
        event->chat.dest = u.chat.dest;
        event->chat.ordering = u.chat.ordering;
        std::memcpy(event->chat.content, u.chat.content, sizeof event->chat.content);
        break;
    case UdpRelayMsg::PlayerPrefs:
        event->type = Event::kPlayerPrefs;
        event->prefs.player = u.prefs.player;
        event->prefs.ordering = u.prefs.ordering;
        event->prefs.length = std::min<uint32_t>(u.prefs.length, kRelayMaxPrefsBytes);
        std::memcpy(event->prefs.data, u.prefs.data, event->prefs.length);
        break;
    case UdpRelayMsg::DropPlayer:
        event->type = Event::kDropPlayer;
        event->player = int32_t(u.drop.player);
        break;
    case UdpRelayMsg::JoinPlayer:
        event->type = Event::kJoinPlayer;
        event->player = u.join.player;
        event->frame = u.join.frame;
        break;
    case UdpRelayMsg::StateRequest:
        event->type = Event::kStateRequest;
        event->frame = u.frame.frame;
        break;
    case UdpRelayMsg::StateResponse:
        OnStateSlice(msg);
        return;
    default:
        return;  // acknowledged, nothing more
    }
    QueueEvent(std::move(event));
}

void UdpRelayProtocol::OnStateSlice(const UdpRelayMsg& msg) {
    const auto& s = msg.u.state;
    if (s.slices == 0 || s.index >= s.slices) {
        Log("dropping state slice %d of %d.\n", int(s.index), int(s.slices));
        return;
    }
    if (_waiting_game_state_frame == -1) {
        _waiting_game_state_frame = s.frame;
        _received_slice_count = 0;
        _slices_missing.assign(s.slices, true);
    }
    if (s.frame != _waiting_game_state_frame || size_t(s.slices) != _slices_missing.size()) {
        Log("dropping state slice of frame %d (%d slices) while assembling frame %d.\n", s.frame, int(s.slices),
            _waiting_game_state_frame);
        return;
    }
    if (s.length > uint32_t(kMaxGameStateSliceSize)) {
        Log("dropping state slice of %u bytes.\n", unsigned(s.length));
        return;
    }
    if (!_slices_missing[s.index]) return;  // a repeat
    _slices_missing[s.index] = false;
    _slice_store.push_back(msg);
    ++_received_slice_count;
    if (_received_slice_count != int(s.slices)) return;
    auto event = std::make_shared<Event>();
    event->type = Event::kGameState;
    event->game_state.is_compressed = s.is_compressed;
    event->game_state.frame = s.frame;
    event->game_state.generation = s.generation;
    size_t length = 0;
    size_t end = 0;
    for (const UdpRelayMsg& slice : _slice_store) {
        length += slice.u.state.length;
        end = std::max(end, size_t(slice.u.state.index) * kMaxGameStateSliceSize + slice.u.state.length);
    }
    // The bytes sit at their slices' places; a short slice before the last
    // leaves zeros, and the length counts what arrived.
    event->game_state.data.assign(std::max(end, length), 0);
    for (const UdpRelayMsg& slice : _slice_store) {
        if (slice.u.state.length == 0) continue;
        std::memcpy(event->game_state.data.data() + size_t(slice.u.state.index) * kMaxGameStateSliceSize,
                    slice.u.state.data, slice.u.state.length);
    }
    event->game_state.data.resize(length);
    QueueEvent(std::move(event));
}

void UdpRelayProtocol::LogEvent(const char* prefix, const Event& event) {
    Log("%s (event: %s).\n", prefix, GetEventName(event));
}

uint32_t& UdpRelayProtocol::AwaitedOrder(Event::Type type) {
    return _awaited_order[type == Event::kStartGame ? Event::kPlayerPrefs : type];
}

void UdpRelayProtocol::QueueEvent(std::shared_ptr<Event> event) {
    LogEvent("relay-event", *event);
    if (event->type == Event::kStartGame || event->type == Event::kChatMsg || event->type == Event::kPlayerPrefs) {
        _held_messages.push(std::move(event));
        ProcessOrderingBuffer();
        return;
    }
    _pending_events.push_back(std::move(event));
}

void UdpRelayProtocol::ProcessOrderingBuffer() {
    // One buffer for both streams, smallest index on top: the top's stream
    // takes it when it is the index that stream awaits, drops it when it is
    // a repeat, and otherwise everything waits for the missing ones.
    while (!_held_messages.empty()) {
        std::shared_ptr<Event> top = _held_messages.top();
        uint32_t& expected = AwaitedOrder(top->type);
        if (top->Ordering() > expected) break;
        _held_messages.pop();
        if (top->Ordering() == expected) {
            _pending_events.push_back(std::move(top));
            ++expected;
        }
    }
}

void UdpRelayProtocol::SendStartGameRequest(uint32_t peers) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::StartGameRequest);
    msg->u.start_game.peers = peers;
    msg->u.start_game.ordering = _order_counter[UdpRelayMsg::PlayerPrefs]++;
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendChecksumReport(int frame, int checksum) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::ChecksumReport);
    msg->u.checksum_report.frame = uint32_t(frame);
    msg->u.checksum_report.checksum = uint32_t(checksum);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendPlayerDropped(int player) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::PlayerDropped);
    msg->u.drop.player = uint32_t(player);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendFrameReport(int frame) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::FrameReport);
    msg->u.frame.frame = frame;
    SendUnreliableMsg(std::move(msg));
}

bool UdpRelayProtocol::SendGameState(int frame, int generation, const uint8_t* data, int length, bool is_compressed) {
    if (length <= 0) return true;
    if (length > kMaxSentGameStateBytes) {
        Log("refusing to send a game state of %d bytes (at most %d).\n", length, kMaxSentGameStateBytes);
        return false;
    }
    const int slices = (length + kMaxGameStateSliceSize - 1) / kMaxGameStateSliceSize;
    for (int i = 0; i < slices; ++i) {
        auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::StateResponse);
        auto& s = msg->u.state;
        s.is_compressed = is_compressed ? 1 : 0;
        s.slices = uint8_t(slices);
        s.index = uint8_t(i);
        s.length = uint32_t(i == slices - 1 ? length - (slices - 1) * kMaxGameStateSliceSize : kMaxGameStateSliceSize);
        s.frame = frame;
        s.generation = generation;
        std::memcpy(s.data, data + size_t(i) * kMaxGameStateSliceSize, s.length);
        SendReliableMsg(std::move(msg), false);
    }
    ProcessSendQueue();
    return true;
}

void UdpRelayProtocol::SendChatMsg(const char* text, int dest) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::ChatMsg);
    msg->u.chat.src = -1;
    msg->u.chat.dest = dest;
    msg->u.chat.ordering = _order_counter[UdpRelayMsg::ChatMsg]++;
    // Cut to the field, zero-padded; a text that fills it has no terminator.
    if (text) std::memcpy(msg->u.chat.content, text, strnlen(text, sizeof msg->u.chat.content));
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SetPlayerPrefs(const uint8_t* data, uint32_t length) {
    auto msg = std::make_unique<UdpRelayMsg>(UdpRelayMsg::PlayerPrefs);
    msg->u.prefs.player = -1;
    msg->u.prefs.ordering = _order_counter[UdpRelayMsg::PlayerPrefs]++;
    msg->u.prefs.length = std::min<uint32_t>(length, kRelayMaxPrefsBytes);
    if (data && msg->u.prefs.length) std::memcpy(msg->u.prefs.data, data, msg->u.prefs.length);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::GetNetworkStats(NetworkStats& stats) const {
    stats.send_queue_len = int32_t(_msg_by_id.size());
    stats.ping = -1;
    stats.kbps_sent = _send_rate_kbps;
    stats.local_frame_advantage = -1;
}

void UdpRelayProtocol::UpdateNetworkStats() {
    const uint32_t now = Now();
    if (_stats_period_start == 0) _stats_period_start = now;
    const uint32_t elapsed = now - _stats_period_start;
    if (elapsed == 0) return;
    const double bandwidth = double(_sent_bytes_total) / (double(elapsed) / 1000.0);
    _send_rate_kbps = int(bandwidth / 1024.0);
    Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f %%.\n",
        bandwidth / 1024.0, _sent_packets_total, double(_sent_packets_total) * 1000.0 / double(elapsed),
        double(_sent_bytes_total) / 1024.0);
}

void UdpRelayProtocol::LogMsg(const char* prefix, const UdpRelayMsg& msg) const {
    const auto& u = msg.u;
    switch (msg.type) {
    case UdpRelayMsg::RequestInfo:
        Log("%s request-info (%d).\n", prefix, int(u.request_info.relay_number));
        break;
    case UdpRelayMsg::ConnectionRejected:
        Log("%s connection-rejected.\n", prefix);
        break;
    case UdpRelayMsg::ResponseInfo:
        Log("%s response-info room_size: %d, you: %d.\n", prefix, int(u.response_info.room_size),
            int(u.response_info.you));
        break;
    case UdpRelayMsg::Ping:
        Log("%s ping (%d).\n", prefix, int(u.ping.time));
        break;
    case UdpRelayMsg::Pong:
        Log("%s pong (%d).\n", prefix, int(u.ping.time));
        break;
    case UdpRelayMsg::MsgAck:
        Log("%s msg-ack (%d).\n", prefix, int(u.ack.message_id));
        break;
    case UdpRelayMsg::StartGameRequest:
        Log("%s start-game-request (peers: %d).\n", prefix, int(u.start_game.peers));
        break;
    case UdpRelayMsg::StartGame:
        Log("%s start-game (peers: %d).\n", prefix, int(u.start_game.peers));
        break;
    case UdpRelayMsg::EndGame:
        Log("%s end-game (message: %.256s).\n", prefix, u.end_game.text);
        break;
    case UdpRelayMsg::ChatMsg:
        Log("%s chat-msg (content: %.128s, src: %d, dest: %d).\n", prefix, u.chat.content, u.chat.src, u.chat.dest);
        break;
    case UdpRelayMsg::PlayerPrefs:
        Log("%s player-prefs (player: %d, length: %d).\n", prefix, u.prefs.player, int(u.prefs.length));
        break;
    case UdpRelayMsg::DropPlayer:
        Log("%s drop-player (player: %d).\n", prefix, int(u.drop.player));
        break;
    case UdpRelayMsg::PlayerDropped:
        Log("%s player-dropped (player: %d).\n", prefix, int(u.drop.player));
        break;
    case UdpRelayMsg::JoinPlayer:
        Log("%s join-player (player: %d, frame: %d).\n", prefix, int(u.join.player), u.join.frame);
        break;
    case UdpRelayMsg::FrameReport:
        Log("%s frame-report (frame: %d).\n", prefix, u.frame.frame);
        break;
    case UdpRelayMsg::StateRequest:
        Log("%s state-requested (frame: %d).\n", prefix, u.frame.frame);
        break;
    case UdpRelayMsg::StateResponse:
        Log("%s state-response (frame: %d, generation: %d, is_compressed: %d, length: %d).\n", prefix, u.state.frame,
            u.state.generation, int(u.state.is_compressed), int(u.state.length));
        break;
    default:
        Log("Unknown UdpRelayMsg type: %u.\n", unsigned(msg.type));
        break;
    }
}
