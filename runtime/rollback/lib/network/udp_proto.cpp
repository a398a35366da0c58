/*
 * Runs the connection to one peer: a handshake of several round trips, then an exchange of inputs
 * that are sent again until acknowledged, and a delayed shutdown. After Init and Synchronize,
 * OnLoopPoll drives the queues and timers according to _endpoint_state. Outgoing messages pass
 * through SendMsg, the send queue and SendRaw to the shared Udp. Incoming ones pass from OnMsg
 * through HandleMsg to a handler for their type, which may answer, change state or queue an event.
 * The session collects those events with GetEvent and can translate them with SessionEventOf.
 */
#include "runtime/rollback/lib/network/udp_proto.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "runtime/rollback/lib/bitvector.h"
#include "runtime/rollback/lib/rollback_platform.h"

namespace {

uint32_t Now() { return RollbackPlatform::GetCurrentTimeMS(); }

// True when `a` is before `b` on the wrapping millisecond clock (E1).
bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

int NonNegative(int value) { return value < 0 ? 0 : value; }

std::unique_ptr<UdpMsg> NewMsg(UdpMsg::MsgType type) { return std::make_unique<UdpMsg>(type); }

}  // namespace

UdpProtocol::UdpProtocol() {
    Reset();
    // Both settings only simulate a bad network. Negative values count as 0, which turns the delay
    // or the reordering off.
    _test_delay_ms = NonNegative(RollbackPlatform::GetConfigInt("ggpo_network_delay"));
    _out_of_order_percent = NonNegative(RollbackPlatform::GetConfigInt("ggpo_oop_percent"));
}

UdpProtocol::~UdpProtocol() {
    ClearSendQueue();
    ClearReceiveQueue();
}

uint16_t UdpProtocol::Random16() { return uint16_t(RollbackPlatform::Random() & 0xFFFF); }

void UdpProtocol::Init(Udp* udp, Poll& poll, int queue, uint32_t ip, uint16_t port, UdpMsg::connect_status* status,
                       int32_t* join_frames, uint32_t relay_number) {
    _transport = udp;
    _queue_index = queue;
    _local_connect_status = status;
    _join_frame_table = join_frames;
    _relay_number = relay_number;
    std::memset(&_peer_address, 0, sizeof _peer_address);
    _peer_address.sin_family = AF_INET;
    // The address is stored as given and so has to be in network byte order already, while the
    // port comes in host order and is converted here.
    _peer_address.sin_addr.s_addr = ip;
    _peer_address.sin_port = htons(port);
    // Zero is left out because a _peer_magic of 0 means that the peer's number is not known yet;
    // OnSyncRequest would otherwise take a known peer for an unknown one.
    do {
        _own_magic = Random16();
    } while (_own_magic == 0);
    // Registered last, when the fields that the poll handler reads are set.
    poll.RegisterLoop(this);
}

void UdpProtocol::Synchronize() {
    if (!_transport) return;
    _endpoint_state = Syncing;
    _sync_round_trips = kNumSyncPackets;
    _sync_first_request_seen = false;
    SendSyncRequest();
}

void UdpProtocol::SendSyncRequest() {
    // Each request gets a new number and OnSyncReply accepts only the latest one, so a late or
    // repeated reply to an earlier request does not count as another round trip.
    _sync_random = Random16();
    auto msg = NewMsg(UdpMsg::SyncRequest);
    msg->u.sync_request.random_request = _sync_random;
    SendMsg(std::move(msg));
    _sync_request_sent_at = Now();
}

// Clears the counters, timers, queued messages and input history. The transport, the peer address,
// both magic numbers, the endpoint state and the events still waiting for GetEvent are not
// touched.
void UdpProtocol::Reset() {
    ClearSendQueue();
    ClearReceiveQueue();
    _held_back.msg.reset();
    _is_connected = false;
    _start_frame = -1;
    _round_trip_ms = 0;
    _sent_packets_total = 0;
    _sent_bytes_total = 0;
    _send_rate_kbps = 0;
    _stats_period_start = 0;
    _own_frame_lead = 0;
    _own_frame_rate = 60;
    _peer_frame_rate = 60;
    _own_input_delay = 0;
    _peer_input_delay = 0;
    _last_input_packet = 0;
    _last_quality_report = 0;
    _last_stats = 0;
    _input_received_at = 0;
    _interrupt_reported = false;
    _sequence_counter = 0;
    _expected_sequence = 0;
    _datagram_sent_at = 0;
    _datagram_received_at = 0;
    _sync_request_sent_at = 0;
    _shutdown_at = 0;
    _disconnect_reported = false;
    _unacked_inputs.clear();
    for (GameInput* input : {&_newest_sent_input, &_last_received_input, &_newest_acked_input}) {
        input->init(nullptr, 1);
    }
    for (UdpMsg::connect_status& status : _peer_status_table) {
        status.disconnected = 0;
        status.generation = 0;
        status.last_frame = -1;
    }
}

void UdpProtocol::ClearSendQueue() { _delayed_outgoing.clear(); }

void UdpProtocol::ClearReceiveQueue() { _delayed_incoming.clear(); }

void UdpProtocol::SendInput(const GameInput& input) {
    // Inputs are taken only while Running and from the start frame on; others are dropped without
    // a trace, so the caller must not count on them being sent later.
    if (!_transport || _endpoint_state != Running || input.frame < _start_frame) return;
    _frame_lead_tracker.add_local_frames_ahead(input, _own_frame_lead);
    // The input stays in this list until the peer acknowledges it, and every input message starts
    // again at the oldest entry. A lost datagram is thus made good by the next one.
    _unacked_inputs.push_back(input);
    SendPendingOutput();
}

// Packs as many unacknowledged inputs as fit into one message, each encoded against the one before
// it. With nothing pending the message still goes out, since it also carries our acknowledgement
// and the connection status of the players.
void UdpProtocol::SendPendingOutput() {
    auto msg = NewMsg(UdpMsg::Input);
    auto& in = msg->u.input;
    in.ack_generation = uint32_t(_last_received_input.generation);
    in.num_bits = 0;
    if (_unacked_inputs.empty()) {
        in.start_generation = 0;
        in.start_frame = 0;
        in.input_size = 0;
    } else {
        const GameInput& first_pending = _unacked_inputs.front();
        // The first input is encoded against the newest acknowledged one, which the peer is known
        // to have. Within a generation the two must be neighbours: with frame 41 acknowledged, the
        // list has to start at 42, or the peer would decode against the wrong input.
        GameInput last = _newest_acked_input;
        RB_ASSERT(last.frame == -1 || last.generation != first_pending.generation ||
                  (last.frame + 1) == first_pending.frame);
        // A new generation has no earlier input in common, so both ends start from an erased one;
        // OnInput does the same when it sees the generation change.
        if (last.generation != first_pending.generation) last.erase();
        in.start_generation = uint32_t(first_pending.generation);
        in.start_frame = uint32_t(first_pending.frame);
        in.input_size = uint8_t(first_pending.size);
        // Room past the message's limit for one whole encoding, so the one
        // that would cross it can be measured and left for a later message.
        uint8_t scratch[MAX_COMPRESSED_BITS / 8 + 64] = {};
        BitVectorWriter writer(scratch, sizeof scratch * 8);
        for (const GameInput& pending : _unacked_inputs) {
            // The message has room for a single start generation, so inputs of a later one wait
            // until the older ones have left the list.
            if (pending.generation != first_pending.generation) break;
            const uint32_t before = writer.GetOffset();
            GameInputCompressor::EncodeGameInput(pending, last, writer);
            if (writer.GetOffset() >= MAX_COMPRESSED_BITS) {
                // Goes back to the end of the last input that fits: if the writer stood at 4000
                // bits and this input takes it to 4100, 4000 are declared. The bits beyond are not
                // decoded, because the receiver stops at the declared count.
                in.num_bits = uint16_t(before);
                break;
            }
            in.num_bits = uint16_t(writer.GetOffset());
            // Moved on only for inputs that are really in the message.
            _newest_sent_input = pending;
            last = pending;
        }
        std::memcpy(in.bits, scratch, size_t((in.num_bits + 7) / 8));
    }
    in.ack_frame = _last_received_input.frame;
    in.disconnect_requested = _endpoint_state == Disconnected;
    if (_local_connect_status) {
        // Copies a whole table, so the pointer given to Init has to lead to at least
        // UDP_MSG_MAX_PLAYERS records.
        std::memcpy(in.peer_connect_status, _local_connect_status, sizeof in.peer_connect_status);
    } else {
        for (UdpMsg::connect_status& status : in.peer_connect_status) status = UdpMsg::connect_status{0, 0, 0};
    }
    RB_ASSERT(msg->u.input.num_bits < MAX_COMPRESSED_BITS);
    SendMsg(std::move(msg));
}

void UdpProtocol::SendInputAck() {
    auto msg = NewMsg(UdpMsg::InputAck);
    msg->u.input_ack.ack_generation = uint32_t(_last_received_input.generation);
    msg->u.input_ack.ack_frame = _last_received_input.frame;
    SendMsg(std::move(msg));
}

bool UdpProtocol::GetEvent(Event& event) {
    // On an empty queue the caller's event is left as it was. Events come out in the order they
    // were queued.
    if (_pending_events.empty()) return false;
    event = _pending_events.front();
    _pending_events.pop_front();
    return true;
}

bool UdpProtocol::OnLoopPoll() {
    if (!_transport) return true;
    const uint32_t now = Now();
    // The queues are pumped before the state is looked at, so a delayed message handled here can
    // complete the handshake or refresh the receive time before the timers below are judged.
    PumpReceiveQueue();
    PumpSendQueue();
    switch (_endpoint_state) {
    case Syncing:
        if (Before(_sync_request_sent_at + kSyncRetryMs, now)) {
            Log("No luck syncing after %d ms... Re-queueing sync packet.\n", int(kSyncRetryMs));
            SendSyncRequest();
        }
        break;
    case Running:
        // The stamp moves when an input arrives from the peer or a resend goes out, so this runs
        // only after a quiet spell. Zero means never: after the handshake the first poll sends at
        // once, and the two timers below work the same way.
        if (!_last_input_packet || Before(_last_input_packet + kResendMs, now)) {
            Log("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
                _last_received_input.frame, _newest_sent_input.frame);
            SendPendingOutput();
            _last_input_packet = now;
        }
        if (!_last_quality_report || Before(_last_quality_report + kQualityReportMs, now)) {
            auto msg = NewMsg(UdpMsg::QualityReport);
            msg->u.quality_report.ping = now;
            // This field carries the frame rate, not a lead; the peer stores it in
            // _peer_frame_rate and uses it to estimate how far we have got.
            msg->u.quality_report.frame_advantage = int8_t(_own_frame_rate);
            msg->u.quality_report.frame_delay = int8_t(_own_input_delay);
            SendMsg(std::move(msg));
            _last_quality_report = now;
        }
        if (!_last_stats || Before(_last_stats + kStatsMs, now)) {
            UpdateNetworkStats();
            _last_stats = now;
        }
        // SendMsg refreshes this stamp for every type, so a keep-alive goes out only when nothing
        // else has.
        if (_datagram_sent_at && Before(_datagram_sent_at + kKeepAliveMs, now)) {
            Log("Sending keep alive packet\n");
            SendMsg(NewMsg(UdpMsg::KeepAlive));
        }
        // A disconnect time of 0 turns off the interruption notice as well as the timeout.
        if (_disconnect_after_ms) {
            if (_interrupt_after_ms && !_interrupt_reported &&
                Before(_datagram_received_at + uint32_t(_interrupt_after_ms), now)) {
                Log("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n", _interrupt_after_ms);
                Event e;
                e.type = Event::Interrupted;
                // The time left until the disconnect: with limits of 2000 and 5000 ms the event
                // says 3000.
                e.interrupted.disconnect_timeout = _disconnect_after_ms - _interrupt_after_ms;
                QueueEvent(e);
                _interrupt_reported = true;
            }
            if (Before(_datagram_received_at + uint32_t(_disconnect_after_ms), now) && !_disconnect_reported) {
                Log("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", _disconnect_after_ms);
                Event e;
                e.type = Event::Disconnected;
                QueueEvent(e);
                // Reported once only. The endpoint stays Running until the session answers the
                // event by calling Disconnect.
                _disconnect_reported = true;
            }
        }
        break;
    case Disconnected:
        if (Before(_shutdown_at, now)) {
            Log("Shutting down udp connection.\n");
            // Without a transport the endpoint is inert: polls return early, SendRaw does nothing
            // and HandlesMsg refuses all datagrams. The Udp object itself is not deleted here.
            _transport = nullptr;
            _shutdown_at = 0;
        }
        break;
    default:
        break;
    }
    return true;
}

void UdpProtocol::UpdateNetworkStats() {
    const uint32_t now = Now();
    if (_stats_period_start == 0) _stats_period_start = now;
    // Adds the 20 bytes of an IPv4 header and the 8 of a UDP header for each packet. The totals
    // run since Reset, so the rate is a long-term average: 100 packets with 7200 bytes make 10000,
    // which over one second is 9.77 KB/s, stored as 9.
    const int total = _sent_bytes_total + 28 * _sent_packets_total;
    const uint32_t elapsed = now - _stats_period_start;
    // The first update starts the period: no time has passed, no rate yet.
    if (elapsed == 0) return;
    const double seconds = double(elapsed) / 1000.0;
    const double bandwidth = double(total) / seconds;
    _send_rate_kbps = int(bandwidth / 1024.0);
    Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    UDP Overhead: %.2f "
        "%%.\n",
        bandwidth / 1024.0, _sent_packets_total, double(_sent_packets_total) * 1000.0 / double(elapsed),
        double(total) / 1024.0,
        _sent_bytes_total ? 100.0 * 28.0 * double(_sent_packets_total) / double(_sent_bytes_total) : 0.0);
}

void UdpProtocol::LogEvent(const char* prefix, const Event& event) {
    if (event.type == Event::Synchronized) Log("%s (event: Synchronized).\n", prefix);
}

void UdpProtocol::QueueEvent(const Event& event) {
    LogEvent("Queuing event", event);
    _pending_events.push_back(event);
}

void UdpProtocol::LogMsg(const char* prefix, const UdpMsg& msg) const {
    switch (msg.hdr.type) {
    case UdpMsg::SyncRequest:
        Log("%s sync-request (%d).\n", prefix, int(msg.u.sync_request.random_request));
        break;
    case UdpMsg::SyncReply:
        Log("%s sync-reply (%d).\n", prefix, int(msg.u.sync_reply.random_reply));
        break;
    case UdpMsg::Input:
        Log("%s game-compressed-input (%d, %d) (+ %d bits).\n", prefix, int(msg.u.input.start_generation),
            int(msg.u.input.start_frame), int(msg.u.input.num_bits));
        break;
    case UdpMsg::QualityReport:
        Log("%s quality report.\n", prefix);
        break;
    case UdpMsg::QualityReply:
        Log("%s quality reply.\n", prefix);
        break;
    case UdpMsg::KeepAlive:
        Log("%s keep alive.\n", prefix);
        break;
    case UdpMsg::InputAck:
        Log("%s input ack.\n", prefix);
        break;
    default:
        break;
    }
}

uint32_t UdpProtocol::GetJitter() {
    if (_test_delay_ms <= 0) return 0;
    // Spreads the delay from two thirds to just under four thirds of the setting: 90 gives 60 to
    // 119 ms. The test above also keeps the remainder from dividing by zero.
    return uint32_t(((_test_delay_ms + int(RollbackPlatform::Random() % uint32_t(_test_delay_ms))) * 2) / 3);
}

void UdpProtocol::SendMsg(std::unique_ptr<UdpMsg> msg) {
    LogMsg("send", *msg);
    const uint32_t now = Now();
    ++_sent_packets_total;
    _datagram_sent_at = now;
    _sent_bytes_total += msg->PayloadSize() + kUdpMsgHeaderBytes;
    // The number is fixed before any simulated delay, so a message that is held back arrives with
    // an old sequence number, as it would on a real network.
    msg->hdr.magic = _own_magic;
    msg->hdr.sequence_number = _sequence_counter++;
    QueueEntry entry;
    entry.queue_time = now;
    entry.dest_addr = _peer_address;
    entry.msg = std::move(msg);
    _delayed_outgoing.push_back(std::move(entry));
    // Pumping at once means that without a test delay the message leaves during this call.
    PumpSendQueue();
}

void UdpProtocol::SendRaw(UdpMsg& msg, const sockaddr_in& to) {
    if (!_transport) return;
    msg.hdr.relay_number = _relay_number;
    msg.hdr.queue = uint8_t(_queue_index);
    // The longest input message takes 12 + 51 + 512 = 575 bytes, which fits.
    uint8_t wire[kUdpMsgHeaderBytes + 63 + MAX_COMPRESSED_BITS / 8];
    const int length = msg.Write(wire);
    _transport->SendTo(wire, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void UdpProtocol::PumpSendQueue() {
    const uint32_t now = Now();
    while (!_delayed_outgoing.empty()) {
        QueueEntry& entry = _delayed_outgoing.front();
        // Here queue_time is the moment of queuing and the jitter is drawn anew on each pump. A
        // front entry that is not due holds back those behind it, so the order is kept.
        if (_test_delay_ms != 0 && Before(now, entry.queue_time + GetJitter())) break;
        // Only one message can be held back at a time; while the slot is taken, the others go out
        // normally and overtake it.
        if (_out_of_order_percent && !_held_back.msg && int(RollbackPlatform::Random() % 100) < _out_of_order_percent) {
            const uint32_t delay = RollbackPlatform::Random() % uint32_t(_test_delay_ms * 10 + 1000);
            Log("creating rogue oop (seq: %d  delay: %d)\n", int(entry.msg->hdr.sequence_number), int(delay));
            _held_back.send_time = now + delay;
            _held_back.msg = std::move(entry.msg);
            _held_back.dest_addr = entry.dest_addr;
        } else if (entry.dest_addr.sin_addr.s_addr == 0) {
            // A peer whose address did not parse: nothing can be sent to it.
            Log("dropping a message for an endpoint without an address.\n");
        } else {
            SendRaw(*entry.msg, entry.dest_addr);
        }
        // All three branches end here, so entry is not used after its storage is gone. A held
        // message has already been moved out.
        _delayed_outgoing.pop_front();
    }
    if (_held_back.msg && Before(_held_back.send_time, now)) {
        Log("sending rogue oop!");
        if (_held_back.dest_addr.sin_addr.s_addr != 0) SendRaw(*_held_back.msg, _held_back.dest_addr);
        _held_back.msg.reset();
    }
}

bool UdpProtocol::HandlesMsg(const sockaddr_in& from, const uint8_t* msg, int length) const {
    if (!_transport) return false;
    // Both sides are in network byte order, so they compare without conversion.
    if (from.sin_addr.s_addr != _peer_address.sin_addr.s_addr || from.sin_port != _peer_address.sin_port) {
        return false;
    }
    // Spectators talk to us directly: address and port are enough (E2).
    if (_relay_number == 0 || _queue_index >= SPECTATOR_PLAYER_BASE) return true;
    return length > 0 && msg[0] == uint8_t(_queue_index);
}

void UdpProtocol::OnMsg(const uint8_t* data, int length) {
    auto msg = std::make_unique<UdpMsg>();
    // Parsing comes before any delay or state change, so a malformed datagram leaves no mark on
    // the connection, not even on the receive time.
    if (!UdpMsg::Parse(data, length, *msg)) {
        Log("dropping a malformed peer datagram (%d bytes).\n", length);
        return;
    }
    if (_test_delay_ms < 1) {
        HandleMsg(*msg);
        return;
    }
    QueueEntry entry;
    // Unlike in the send queue, this is the time the message falls due, drawn once on arrival.
    entry.queue_time = Now() + GetJitter();
    entry.msg = std::move(msg);
    _delayed_incoming.push_back(std::move(entry));
}

void UdpProtocol::PumpReceiveQueue() {
    const uint32_t now = Now();
    // The transport is tested again on each round, since messages are handled only while there is
    // one.
    while (!_delayed_incoming.empty() && _transport) {
        if (_test_delay_ms > 0 && Before(now, _delayed_incoming.front().queue_time)) break;
        std::unique_ptr<UdpMsg> msg = std::move(_delayed_incoming.front().msg);
        _delayed_incoming.pop_front();
        HandleMsg(*msg);
    }
}

void UdpProtocol::HandleMsg(UdpMsg& msg) {
    // Sync messages skip both checks because the peer's magic number is learnt only from the last
    // sync reply. Other messages that arrive before then are rejected, and the peer's resends make
    // up for lost inputs.
    if (msg.hdr.type != UdpMsg::SyncRequest && msg.hdr.type != UdpMsg::SyncReply) {
        if (msg.hdr.magic != _peer_magic) {
            LogMsg("recv rejecting", msg);
            return;
        }
        // The 16-bit difference survives the wrap of the counter: after 65535, number 1 gives 2
        // and is taken, while after 10, number 8 gives 65534 and is dropped. A repeat gives 0 and
        // is taken, which the input decoder copes with by skipping frames it has.
        const uint16_t skipped = uint16_t(msg.hdr.sequence_number - _expected_sequence);
        if (skipped > 32768) {
            Log("dropping out of order packet (seq: %d, last seq:%d)\n", int(msg.hdr.sequence_number),
                int(_expected_sequence));
            return;
        }
    }
    _expected_sequence = msg.hdr.sequence_number;
    LogMsg("recv", msg);
    bool counted = false;
    switch (msg.hdr.type) {
    case UdpMsg::Invalid:
        counted = OnInvalid(msg);
        break;
    case UdpMsg::SyncRequest:
        counted = OnSyncRequest(msg);
        break;
    case UdpMsg::SyncReply:
        counted = OnSyncReply(msg);
        break;
    case UdpMsg::Input:
        counted = OnInput(msg);
        break;
    case UdpMsg::QualityReport:
        counted = OnQualityReport(msg);
        break;
    case UdpMsg::QualityReply:
        counted = OnQualityReply(msg);
        break;
    case UdpMsg::KeepAlive:
        counted = OnKeepAlive(msg);
        break;
    case UdpMsg::InputAck:
        counted = OnInputAck(msg);
        break;
    default:
        return;
    }
    // Only messages that a handler accepts refresh the receive time, so ignored ones cannot put
    // off the timeout. The first accepted one after an interruption notice also ends that state.
    if (counted) {
        _datagram_received_at = Now();
        if (_interrupt_reported && _endpoint_state == Running) {
            Event e;
            e.type = Event::Resumed;
            QueueEvent(e);
            _interrupt_reported = false;
        }
    }
}

bool UdpProtocol::OnInvalid(UdpMsg&) { return false; }

// Requests are answered while Running too, because this side may finish its handshake first while
// the peer still needs replies.
bool UdpProtocol::OnSyncRequest(UdpMsg& msg) {
    if (_endpoint_state == Disconnected) {
        Log("Ignoring sync request as current_state is Disconnected.\n");
        return false;
    }
    if (_peer_magic != 0 && msg.hdr.magic != _peer_magic) {
        Log("Ignoring sync request from unknown endpoint (%d != %d).\n", int(msg.hdr.magic), int(_peer_magic));
        return false;
    }
    auto reply = NewMsg(UdpMsg::SyncReply);
    reply->u.sync_reply.random_reply = msg.u.sync_request.random_request;
    SendMsg(std::move(reply));
    if (!_sync_first_request_seen) {
        _sync_first_request_seen = true;
        // The peer is now known to be asking, so the zero stamp makes our own request look overdue
        // at a coming poll instead of waiting out the full retry time.
        _sync_request_sent_at = 0;
    }
    return true;
}

bool UdpProtocol::OnSyncReply(UdpMsg& msg) {
    if (_endpoint_state != Syncing) {
        Log("Ignoring SyncReply while not synching.\n");
        // A late reply changes nothing but still counts as a sign of life if it comes from the
        // known peer.
        return msg.hdr.magic == _peer_magic;
    }
    if (msg.u.sync_reply.random_reply != _sync_random) {
        Log("sync reply %d != %d.  Keep looking...\n", int(msg.u.sync_reply.random_reply), int(_sync_random));
        return false;
    }
    if (!_is_connected) {
        Event e;
        e.type = Event::Connected;
        QueueEvent(e);
        _is_connected = true;
    }
    Log("Checking sync state (%d round trips remaining).\n", int(_sync_round_trips));
    const uint32_t before = _sync_round_trips;
    if (--_sync_round_trips == 0) {
        Log("Synchronized!\n");
        Event e;
        e.type = Event::Synchronized;
        QueueEvent(e);
        _endpoint_state = Running;
        // Zero stamps make the first poll in Running send inputs and a quality report without
        // waiting.
        _last_input_packet = 0;
        _last_quality_report = 0;
        _last_stats = 0;
        _last_received_input.frame = -1;
        _peer_magic = msg.hdr.magic;
    } else {
        Event e;
        e.type = Event::Synchronizing;
        e.synchronizing.total = kNumSyncPackets;
        // With a total of 5, the first reply finds 5 trips left and reports 1, and the fourth
        // finds 2 and reports 4. The fifth takes the other branch and reports Synchronized
        // instead.
        e.synchronizing.count = int32_t(kNumSyncPackets + 1 - before);
        QueueEvent(e);
        SendSyncRequest();
    }
    return true;
}

bool UdpProtocol::OnInput(UdpMsg& msg) {
    auto& in = msg.u.input;
    if (in.disconnect_requested) {
        if (_endpoint_state != Disconnected && !_disconnect_reported) {
            Log("Disconnecting endpoint on remote request.\n");
            Event e;
            e.type = Event::Disconnected;
            QueueEvent(e);
            _disconnect_reported = true;
        }
    } else {
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
            const UdpMsg::connect_status& remote = in.peer_connect_status[i];
            UdpMsg::connect_status& mine = _peer_status_table[i];
            // The disconnected flag is sticky and is taken over only once the player's join frame
            // is reached by the last frame known here. The test has to run before last_frame is
            // raised below.
            if (!_join_frame_table || _join_frame_table[i] <= mine.last_frame) {
                mine.disconnected = mine.disconnected | remote.disconnected;
            }
            // A higher generation brings its own last frame, even a lower one. Otherwise the last
            // frame only rises, so an old report cannot take it back.
            if (UdpMsg::Generation(remote) > UdpMsg::Generation(mine)) {
                mine.generation = remote.generation;
                mine.last_frame = remote.last_frame;
            } else if (remote.last_frame > mine.last_frame) {
                mine.last_frame = remote.last_frame;
            }
        }
    }

    if (in.num_bits != 0) {
        const int start_frame = int32_t(in.start_frame);
        // The refusals from here on return true: the inputs and the acknowledgement are dropped,
        // but the message still shows that the peer is alive.
        if (start_frame > MAX_FRAME_NUMBER) {
            Log("dropping inputs from frame %d.\n", start_frame);
            return true;
        }
        if (start_frame < _start_frame) {
            Log("dropping inputs from frame %d, before the start frame %d.\n", start_frame, _start_frame);
            return true;
        }
        if (in.input_size < 1) {
            Log("dropping inputs of size 0.\n");
            return true;
        }
        // Decoded into a copy: a message that breaks off or leaves a gap
        // changes nothing (E3).
        GameInput received = _last_received_input;
        received.size = in.input_size;
        int last_received_frame = received.frame;
        if (received.generation != int32_t(in.start_generation)) {
            received.generation = int32_t(in.start_generation);
            // Set one before the start so that the first input of the new generation counts as the
            // next frame and is applied.
            received.frame = start_frame - 1;
            last_received_frame = start_frame - 1;
            received.erase();
        }
        std::deque<GameInput> accepted;
        BitVectorReader reader(in.bits, in.num_bits);
        // The sender repeats what it has not seen acknowledged, so a message may begin with known
        // frames. If 41 is held and the message covers 40 to 44, then 40 and 41 are read past and
        // 42 to 44 are applied.
        for (int current = start_frame; reader.GetOffset() < in.num_bits; ++current) {
            if (current > received.frame + 1) {
                Log("dropping inputs with a gap: frame %d after %d.\n", current, received.frame);
                return true;
            }
            const bool apply = current == received.frame + 1;
            // Known frames still go through the decoder, because only decoding tells where the
            // next input begins in the bit stream.
            if (!GameInputCompressor::DecodeGameInput(received, reader, apply)) {
                Log("dropping inputs that do not decode (frame %d).\n", current);
                return true;
            }
            if (apply) {
                received.frame = current;
                accepted.push_back(received);
            } else {
                Log("Skipping past frame:(%d, %d) current is (%d, %d).\n", int(in.start_generation), current,
                    received.generation, received.frame);
            }
        }
        if (received.frame < last_received_frame) return true;
        // Reached only when the whole message has decoded. From now on our messages acknowledge
        // these inputs.
        _last_received_input = received;
        const uint32_t now = Now();
        const bool describe = LogEnabled();
        for (const GameInput& input : accepted) {
            char text[1024] = "";
            if (describe) input.desc(text, sizeof text, true);
            _last_input_packet = now;
            Log("Sending frame (%d, %d) to queue %d (%s).\n", input.generation, input.frame, _queue_index, text);
            Event e;
            e.type = Event::Input;
            e.input = input;
            QueueEvent(e);
        }
        if (!accepted.empty()) _input_received_at = now;
    }
    DropAckedInputs(in.ack_generation, in.ack_frame);
    return true;
}

bool UdpProtocol::OnQualityReport(UdpMsg& msg) {
    auto reply = NewMsg(UdpMsg::QualityReply);
    // The peer's clock value goes back unchanged, so OnQualityReply compares two readings of one
    // clock and the two machines need not agree on the time. A ping stamped 1000 and answered at
    // 1080 gives 80 ms.
    reply->u.quality_reply.pong = msg.u.quality_report.ping;
    SendMsg(std::move(reply));
    _peer_frame_rate = msg.u.quality_report.frame_advantage;
    _peer_input_delay = msg.u.quality_report.frame_delay;
    return true;
}

bool UdpProtocol::OnQualityReply(UdpMsg& msg) {
    _round_trip_ms = int(Now() - msg.u.quality_reply.pong);
    return true;
}

bool UdpProtocol::OnKeepAlive(UdpMsg&) { return true; }

bool UdpProtocol::OnInputAck(UdpMsg& msg) {
    DropAckedInputs(msg.u.input_ack.ack_generation, msg.u.input_ack.ack_frame);
    return true;
}

// An acknowledgement covers everything up to its point: generation 2, frame 40 drops all older
// generations and frames up to 40 of generation 2. A repeated or outdated one finds nothing to
// drop.
void UdpProtocol::DropAckedInputs(uint32_t generation, int frame) {
    while (!_unacked_inputs.empty()) {
        const GameInput& oldest = _unacked_inputs.front();
        const int32_t g = int32_t(generation);
        if (!(oldest.generation < g || (oldest.generation == g && oldest.frame <= frame))) break;
        Log("Throwing away acked pending output frame (%d, %d)\n", oldest.generation, oldest.frame);
        // Saved before the pop, which ends the life of the referenced entry. It becomes the base
        // for the next encoding in SendPendingOutput, so it has to follow every removal.
        _newest_acked_input = oldest;
        _unacked_inputs.pop_front();
    }
}

void UdpProtocol::Disconnect() {
    _is_connected = false;
    _endpoint_state = Disconnected;
    // The transport is kept until this time so that the poll loop can still empty the queues; only
    // then does it let go.
    _shutdown_at = Now() + kShutdownMs;
}

// The frame is written whether or not the player is connected. The id is used as an index without
// a check, so it has to lie within the status table.
bool UdpProtocol::GetPeerConnectStatus(int id, int* frame) const {
    *frame = _peer_status_table[id].last_frame;
    return !_peer_status_table[id].disconnected;
}

void UdpProtocol::ResetPeerConnectStatus(int id) {
    _peer_status_table[id].disconnected = 0;
    _peer_status_table[id].generation = 0;
    _peer_status_table[id].last_frame = -1;
}

void UdpProtocol::SetStartState(int frame) {
    // All three inputs are set one frame earlier so that the given frame is next in both
    // directions: starting at 100, they say 99, and 100 passes the neighbour check when sending
    // and the gap check when receiving.
    _start_frame = frame;
    _newest_sent_input.frame = frame - 1;
    _last_received_input.frame = frame - 1;
    _newest_acked_input.frame = frame - 1;
}

void UdpProtocol::GetNetworkStats(NetworkStats& stats) const {
    // Counts inputs not yet acknowledged, not datagrams waiting in the send queue.
    stats.send_queue_len = int32_t(_unacked_inputs.size());
    stats.ping = _round_trip_ms;
    stats.kbps_sent = _send_rate_kbps;
    stats.local_frame_advantage = _own_frame_lead;
}

void UdpProtocol::SetLocalFrameDelay(int local_frame, int frame_delay) {
    _own_input_delay = frame_delay;
    // Without any input from the peer there is nothing to measure against, so the lead stays as it
    // is.
    if (_input_received_at == 0) return;
    // The round trip and the frame rate are the counterpart's figures: wide
    // arithmetic, and a lead cut to what an int holds.
    const int64_t half = _round_trip_ms / 2;
    const uint32_t elapsed =
        uint32_t(((Now() - _input_received_at + uint32_t(half)) * uint32_t(_peer_frame_rate)) / 1000);
    // With a 100 ms round trip, a peer rate of 60 and the last input, frame 100, received 50 ms
    // ago, elapsed is 100 * 60 / 1000 = 6. At local frame 110 the lead is 110 + 3 - 106 = 7.
    // SendInput passes it on to the averaging.
    const int64_t lead = int64_t(local_frame) + (half * 60) / 1000 - (int64_t(_last_received_input.frame) + elapsed);
    _own_frame_lead = int(std::clamp<int64_t>(lead, INT32_MIN, INT32_MAX));
}

int UdpProtocol::RecommendFrameDelay() { return _frame_lead_tracker.recommend_frame_wait_duration(false); }

void UdpProtocol::OnNewGeneration(int generation) {
    Log("OnNewGeneration generation: %d.\n", generation);
    _newest_acked_input.erase();
    // Unacknowledged inputs of other generations are given up, not sent again. The loop stops at
    // the first match, so the list has to be in generation order.
    while (!_unacked_inputs.empty() && _unacked_inputs.front().generation != generation) {
        Log("Throwing away old generation pending output frame (%d, %d)\n", _unacked_inputs.front().generation,
            _unacked_inputs.front().frame);
        _unacked_inputs.pop_front();
    }
}

bool SessionEventOf(const UdpProtocol::Event& event, int player, Event& out) {
    // The result is reset and given the player number even when the function returns false, as it
    // does for inputs, so the caller has to handle those itself.
    out = Event();
    out.u.player.player = player;
    switch (event.type) {
    case UdpProtocol::Event::Connected:
        out.code = PEER_CONNECTED;
        return true;
    case UdpProtocol::Event::Synchronizing:
        out.code = PEER_SYNC_PROGRESS;
        out.u.sync_progress.count = event.synchronizing.count;
        out.u.sync_progress.total = event.synchronizing.total;
        return true;
    case UdpProtocol::Event::Synchronized:
        out.code = PEER_SYNCED;
        return true;
    case UdpProtocol::Event::Interrupted:
        out.code = PEER_INTERRUPTED;
        out.u.interrupted.disconnect_timeout = event.interrupted.disconnect_timeout;
        return true;
    case UdpProtocol::Event::Resumed:
        out.code = PEER_RESUMED;
        return true;
    case UdpProtocol::Event::Disconnected:
        out.code = PEER_DISCONNECTED;
        return true;
    default:
        return false;
    }
}
