/*
 * Runs one client's side of a rollback match whose peers are reached, by default, through the
 * relay's address. The relay's seat message sizes the session in DelayedInit, and local input is
 * refused until CheckInitialSync clears _synchronizing. From then on a poll pumps the socket,
 * applies the queued events, works out the frame that is confirmed and passes it to _sync, the
 * checksum report and the spectators. _local_connect_status is the shared record of how far each
 * queue has come: inputs, joins and disconnects write it, the confirmation step reads it, and the
 * endpoints are given it at Init.
 */
#include "runtime/rollback/lib/backends/p2p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/rollback/lib/rollback_platform.h"

namespace {

// Start value of the minimum searches in Poll2Players and PollNPlayers. It survives only if no
// player lowered it, and DoPoll tests for exactly this value.
constexpr int kNoFrameConfirmed = 0xEFFFFFF;
// Frames between two looks at whether to recommend a wait: a look at frame 241 sets the mark to
// 481, so the next one comes at frame 482.
constexpr int kRecommendationInterval = 240;

uint32_t Now() { return RollbackPlatform::GetCurrentTimeMS(); }

// Copies at most room - 1 bytes and ends the text with a zero. strnlen stops at in_room, so a
// source field without a terminator is not read past its end. room must be at least 1, because
// room - 1 is unsigned and would wrap.
void CopyText(char* out, size_t room, const char* in, size_t in_room) {
    const size_t n = std::min(room - 1, strnlen(in, in_room));
    std::memcpy(out, in, n);
    out[n] = 0;
}

}  // namespace

// Turns the distance to the previous mark into frames per second: 30 frames in 500 ms give 30 *
// 1000 / 500 = 60. A frame not above the last one is ignored, so polling the same frame twice adds
// no second sample.
void Peer2PeerBackend::FrameRateCalculator::Add(int frame, uint32_t now_ms) {
    if (frame <= last_frame) return;
    // Unsigned subtraction stays right when the millisecond clock wraps round to 0.
    const uint32_t elapsed = now_ms - uint32_t(last_time);
    // No time passed (a clock that stands still): no sample.
    if (last_frame >= 0 && elapsed > 0) {
        // The samples form a ring of ten: the one stored at count 10 lands in slot 0 again and
        // replaces the oldest.
        samples[count % 10] = int32_t(std::lround(double(frame - last_frame) * 1000.0 / double(elapsed)));
        ++count;
    }
    last_frame = frame;
    last_time = int32_t(now_ms);
}

int Peer2PeerBackend::FrameRateCalculator::GetAverage() const {
    float sum = 0;
    for (int32_t s : samples) sum += float(s);
    return int(std::lroundf(sum / 10.0f));
}

// Only the socket and the relay protocol are set up here. The number of players is not known yet,
// so the endpoints wait for DelayedInit, which runs when the relay assigns a seat.
Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, const char*, int input_size, unsigned relay_number,
                                   const char* relay_address, unsigned short relay_port, long long relay_value,
                                   bool manual_start, bool use_player_prefs)
    : _listener(listener),
      _sync(_local_connect_status),
      _input_size(input_size),
      _relay_number(relay_number),
      _relay_port(relay_port),
      _relay_value(relay_value),
      _manual_start(manual_start),
      _use_player_prefs(use_player_prefs) {
    _udp.InitSocket(0, &_poll, this);
    // A constructor has no result code to return, so an address that does not parse is logged and
    // replaced by 0.
    if (!ParseAddress(relay_address, _relay_ip)) {
        Log("Failed to parse relay address %s\n", relay_address ? relay_address : "");
        _relay_ip = 0;
    }
    _relay = std::make_unique<UdpRelayProtocol>(&_udp, _relay_number, _relay_ip, _relay_port, _relay_value,
                                                _use_player_prefs);
    // The poll loop gets a plain pointer while the unique_ptr keeps ownership, so _relay must not
    // be replaced as long as _poll may still run it.
    _poll.RegisterLoop(_relay.get());
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

void Peer2PeerBackend::RaisePlayerEvent(int code, int player) {
    Event e;
    e.code = code;
    e.u.player.player = player;
    Raise(e);
}

// One step of the session. Events are applied before the confirmed frame is computed, so inputs
// and disconnects that have just arrived already count in it.
int Peer2PeerBackend::DoPoll() {
    // Until the relay protocol reaches state 4 only the socket is pumped: no events are taken and
    // no frame work is done.
    if (_relay->State() != 4) {
        _poll.Pump();
        return RESULT_OK;
    }
    // IncrementFrame calls DoPoll too, so this can be reached while frames are being simulated
    // again. Returning keeps new events from changing the queues in the middle of that replay.
    if (_sync.InRollback()) return RESULT_OK;
    _poll.Pump();
    PollUdpRelayProtocolEvents();
    PollUdpProtocolEvents();
    // The poll that ends synchronizing returns as well; the frame work below starts with the next
    // one.
    if (_synchronizing) {
        CheckInitialSync();
        return RESULT_OK;
    }
    const int frame = _sync.GetFrameCount();
    // The adaptive delay is estimated anew only on frames divisible by 60. A negative value given
    // to SetFrameDelay turns it on, 0 or more turns it off.
    if (_adaptive_frame_delay && frame % 60 == 0 && _local_player >= 0) {
        _sync.AdjustFrameDelay(_local_player, CalculateAdaptiveFrameDelay());
    }
    _sync.CheckSimulation();
    SendGameState();
    if (frame % 30 == 0) {
        _frame_rate.Add(frame, Now());
        const int fps = _frame_rate.GetAverage();
        for (auto& endpoint : _endpoints) endpoint->SetOwnFrameRate(fps);
    }
    const int delay = _local_player >= 0 ? _sync.GetFrameDelay(_local_player) : 0;
    for (auto& endpoint : _endpoints) endpoint->SetLocalFrameDelay(frame, delay);
    // With two players the local record of the queues is enough. With more, peers may have
    // received different amounts of a third player's input, so their reports have to be combined.
    const int total_min_confirmed = _num_players <= 2 ? Poll2Players(frame) : PollNPlayers(frame);
    if (total_min_confirmed == kNoFrameConfirmed) {
        // Nobody counted: nothing is confirmed (N3).
        Log("no player counted: no frame confirmed.\n");
    } else {
        ReportChecksum(total_min_confirmed);
        Log("last confirmed frame in p2p backend is %d.\n", total_min_confirmed);
        // A queue starts at last_frame -1, so a counted player who has sent nothing keeps the
        // total below 0 and nothing is passed on as confirmed.
        if (total_min_confirmed >= 0) {
            SendInputsToSpectators(total_min_confirmed);
            Log("setting confirmed frame in sync to %d.\n", total_min_confirmed);
            _sync.SetLastConfirmedFrame(total_min_confirmed);
        }
    }
    if (frame > _next_recommended_sleep) {
        _next_recommended_sleep = frame + kRecommendationInterval;
        // The largest request of the running endpoints wins: 0, 3 and 5 make one event of 5
        // frames. The mark has already moved, so a look that finds nothing to wait for also puts
        // off the next one.
        int wait = 0;
        for (auto& endpoint : _endpoints) {
            if (endpoint->IsRunning()) wait = std::max(wait, endpoint->RecommendFrameDelay());
        }
        if (wait > 0) {
            _waited_frames += wait;
            Event e;
            e.code = WAIT_RECOMMENDED;
            e.u.wait.frames = wait;
            Raise(e);
        }
    }
    return RESULT_OK;
}

// Points the endpoint of one queue at an address and starts synchronizing it. The endpoint must
// already exist in _endpoints. Setting _synchronizing closes AddLocalInput and SyncInput until
// CheckInitialSync gets through again.
void Peer2PeerBackend::AddRemotePlayer(uint32_t ip, uint16_t port, int queue) {
    _synchronizing = true;
    UdpProtocol& endpoint = *_endpoints[size_t(queue)];
    endpoint.Init(&_udp, _poll, queue, ip, port, _local_connect_status, _join_frames, _relay_number);
    // SetDisconnectTimeout and SetDisconnectNotifyStart reach only endpoints that are initialized
    // when they are called; the stored values cover the ones set up later, here and in
    // AddSpectator.
    endpoint.SetDisconnectTimeout(_disconnect_timeout);
    endpoint.SetDisconnectNotifyStart(_disconnect_notify_start);
    endpoint.Synchronize();
}

// Spectators can join only while the session is synchronizing. Their events carry the player
// number SPECTATOR_PLAYER_BASE + index, which keeps them apart from the queues.
int Peer2PeerBackend::AddSpectator(uint32_t ip, uint16_t port) {
    if (_num_spectators == MAX_SPECTATORS) return RESULT_TOO_MANY_SPECTATORS;
    if (!_synchronizing) return RESULT_INVALID_REQUEST;
    const int index = _num_spectators++;
    UdpProtocol& endpoint = _spectators[index];
    endpoint.Init(&_udp, _poll, SPECTATOR_PLAYER_BASE + index, ip, port, _local_connect_status, _join_frames,
                  _relay_number);
    endpoint.SetDisconnectTimeout(_disconnect_timeout);
    endpoint.SetDisconnectNotifyStart(_disconnect_notify_start);
    endpoint.Synchronize();
    return RESULT_OK;
}

// Player numbers count from 1 and handles from 0: player 2 gets handle 1. As long as _num_players
// is 0 every player number is refused. A spectator gets no handle, and the reference keeps its old
// value.
int Peer2PeerBackend::AddPlayer(Player& player, int& handle) {
    if (player.type == PLAYERTYPE_SPECTATOR) return AddSpectator(player.address, player.port);
    if (player.player_num < 1 || player.player_num > _num_players) return RESULT_INVALID_PLAYER;
    handle = player.player_num - 1;
    if (player.type == PLAYERTYPE_REMOTE) {
        AddRemotePlayer(player.address, player.port, handle);
    } else {
        _local_player = handle;
        _endpoints[size_t(handle)]->SetLocal(true);
    }
    return RESULT_OK;
}

// Tells _sync which queues take part at a frame. The comparison is strict: an endpoint with start
// frame 100 is not yet active at frame 100, but is at 101.
std::vector<bool> Peer2PeerBackend::GetActivePlayers(int frame) {
    std::vector<bool> active(size_t(_num_players), false);
    for (int i = 0; i < _num_players; ++i) {
        const UdpProtocol& endpoint = *_endpoints[size_t(i)];
        active[size_t(i)] = endpoint.IsLocal() || (endpoint.IsRunning() && endpoint.StartFrame() < frame);
    }
    return active;
}

// Stores the local input and sends it to the running peers. _sync decides which frames it is
// stored for and may hand back none, one or several inputs; an empty list is a success with
// nothing to send.
int Peer2PeerBackend::AddLocalInput(int handle, void* values, int size) {
    if (_sync.InRollback()) return RESULT_IN_ROLLBACK;
    if (_synchronizing) return RESULT_NOT_SYNCHRONIZED;
    if (handle != _local_player) return RESULT_INVALID_PLAYER;  // only this client's own inputs
    if (size < 0 || size > _input_size || (size > 0 && !values)) return RESULT_INVALID_REQUEST;
    GameInput input;
    input.init(nullptr, _input_size);
    // The input keeps its full _input_size even when the caller passes fewer bytes; the remaining
    // ones stay as init left them.
    if (size > 0) std::memcpy(input.bits, values, size_t(size));
    std::vector<GameInput> stored;
    const int frame = _sync.GetFrameCount();
    const int result = _sync.AddLocalInput(handle, input, GetActivePlayers(frame), &stored);
    if (result != RESULT_OK) return result;
    if (stored.empty()) return RESULT_OK;
    const GameInput& last = stored.back();
    Log("setting local connect status for local queue %d to (%d, %d).\n", handle, last.generation, last.frame);
    // The field takes 31 bits, so a generation of -1 is stored as 0x7FFFFFFF, the same pattern
    // DelayedInit writes.
    _local_connect_status[handle].generation = uint32_t(last.generation) & 0x7FFFFFFFu;
    _local_connect_status[handle].last_frame = last.frame;
    for (const GameInput& in : stored) {
        for (auto& endpoint : _endpoints) {
            if (endpoint->IsRunning()) endpoint->SendInput(in);
        }
    }
    if (frame % 60 == 0) _relay->SendFrameReport(last.frame);
    return RESULT_OK;
}

// Fills values with the inputs of the players for the current frame, so the buffer needs
// _num_players * _input_size bytes: 4 players with 8 bytes each need 32.
int Peer2PeerBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    if (_synchronizing) return RESULT_NOT_SYNCHRONIZED;
    if (!values || size < _num_players * _input_size) return RESULT_INVALID_REQUEST;
    // With a join at frame 101 the check is made at frame 100. SyncOnFrame(false) only asks and
    // changes nothing; while it refuses, its error is returned and the game gets no inputs to step
    // into the join with.
    if (_join_frame_set.count(_sync.GetFrameCount() + 1)) {
        const int ok = SyncOnFrame(false);
        if (ok != RESULT_OK) return ok;
    }
    disconnect_flags = _sync.SynchronizeInputs(values, size);
    return RESULT_OK;
}

int Peer2PeerBackend::IncrementFrame() {
    const int frame = _sync.GetFrameCount();
    Log("End of frame (%d)...\n", frame);
    // Several players can join at the same frame while the set holds that frame once, so the loop
    // looks for each of them. The events go out before the frame counter moves.
    if (_join_frame_set.count(frame + 1)) {
        for (int i = 0; i < _num_players; ++i) {
            if (_join_frames[i] != frame + 1) continue;
            Event e;
            e.code = PLAYER_JOINED;
            e.u.player_joined.player = i;
            e.u.player_joined.frame = frame + 1;
            Raise(e);
        }
        // Erased so that a later pass over this frame neither raises the events again nor stops in
        // SyncInput.
        _join_frame_set.erase(frame + 1);
    }
    _sync.IncrementFrame();
    DoPoll();
    return RESULT_OK;
}

// Takes the lowest last_frame of the queues not marked disconnected: 120 and 117 give 117. From a
// running endpoint only the connected flag is used, not the frame it reports.
int Peer2PeerBackend::Poll2Players(int) {
    int total = kNoFrameConfirmed;
    for (int i = 0; i < _num_players; ++i) {
        bool peer_connected = true;
        int ignore = 0;
        if (_endpoints[size_t(i)]->IsRunning())
            peer_connected = _endpoints[size_t(i)]->GetPeerConnectStatus(i, &ignore);
        const UdpMsg::connect_status& local = _local_connect_status[i];
        if (!local.disconnected) total = std::min(total, int(local.last_frame));
        Log("  local endp: connected = %d, last_received = %d, total_min_confirmed = %d.\n", local.disconnected ? 0 : 1,
            local.last_frame, total);
        // The cut is made at the running minimum, which already includes this queue's own last
        // frame, so it never lies beyond the input held here.
        if (!peer_connected && !local.disconnected) {
            Log("disconnecting i %d by remote request.\n", i);
            DisconnectPlayerQueue(i, total);
        }
        Log("  total_min_confirmed = %d.\n", total);
    }
    return total;
}

// Finds for each queue the lowest frame that this client and the running peers have received, then
// takes the lowest of those. If peers report 90 and 87 for a queue and this client holds 92, the
// queue counts as 87.
int Peer2PeerBackend::PollNPlayers(int) {
    int total = kNoFrameConfirmed;
    for (int queue = 0; queue < _num_players; ++queue) {
        Log("considering queue %d.\n", queue);
        bool queue_connected = true;
        int queue_min = kNoFrameConfirmed;
        for (int j = 0; j < _num_players; ++j) {
            UdpProtocol& endpoint = *_endpoints[size_t(j)];
            if (endpoint.IsRunning()) {
                int last = 0;
                const bool connected = endpoint.GetPeerConnectStatus(queue, &last);
                // One peer reporting the queue as gone is enough, even if the others still see it.
                queue_connected = queue_connected && connected;
                queue_min = std::min(queue_min, last);
                Log("  endpoint %d: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", j, connected,
                    last, queue_min);
            } else {
                Log("  endpoint %d: ignoring... not running.\n", j);
            }
        }
        const UdpMsg::connect_status& local = _local_connect_status[queue];
        if (!local.disconnected) queue_min = std::min(queue_min, int(local.last_frame));
        Log("  local endp: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", local.disconnected ? 0 : 1,
            local.last_frame, queue_min);
        // A queue reported gone is left out of the total. It is cut again only when a peer names
        // an earlier frame than the one used here: after a cut at 95, a report of 93 makes 95 > 93
        // true and the cut moves to 93. Then 93 > 93 is false, so the next poll does not repeat
        // it.
        if (queue_connected) {
            total = std::min(total, queue_min);
        } else if (!local.disconnected || local.last_frame > queue_min) {
            Log("disconnecting queue %d by remote request.\n", queue);
            DisconnectPlayerQueue(queue, queue_min);
        }
        Log("  total_min_confirmed = %d.\n", total);
    }
    return total;
}

// Serves both the user's request and an endpoint's Disconnected event. The disconnected flag makes
// a second call for the same player return an error instead of raising another event.
int Peer2PeerBackend::DisconnectPlayer(int handle) {
    if (!ValidPlayer(handle)) return RESULT_INVALID_PLAYER;
    if (_local_connect_status[handle].disconnected) return RESULT_PLAYER_DISCONNECTED;
    // Leaving the game oneself means cutting the initialized endpoints. The current frame is used,
    // and since it is not below the frame count, DisconnectPlayerQueue starts no new simulation.
    if (handle == _local_player) {
        const int frame = _sync.GetFrameCount();
        Log("Disconnecting local player %d at frame %d by user request.\n", handle,
            _local_connect_status[handle].last_frame);
        for (int i = 0; i < _num_players; ++i) {
            if (_endpoints[size_t(i)]->IsInitialized()) DisconnectPlayerQueue(i, frame);
        }
        // The local player is gone too: a second request is refused.
        _local_connect_status[handle].disconnected = 1;
    } else {
        Log("Disconnecting queue %d at frame %d by user request.\n", handle, _local_connect_status[handle].last_frame);
        DisconnectPlayerQueue(handle, _local_connect_status[handle].last_frame);
    }
    return RESULT_OK;
}

// The common end of the cuts made on request, after a lost connection and on a peer's report. The
// status is written before AdjustSimulation, so frames simulated again already see the player as
// gone.
void Peer2PeerBackend::DisconnectPlayerQueue(int queue, int frame) {
    const int framecount = _sync.GetFrameCount();
    _endpoints[size_t(queue)]->Disconnect();
    Log("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: %d).\n",
        queue, _local_connect_status[queue].last_frame, frame, framecount);
    _local_connect_status[queue].disconnected = 1;
    _local_connect_status[queue].last_frame = frame;
    if (frame >= 0 && frame < framecount && !_sync.FindSavedState(frame)) {
        // A frame from before this client's start, or from further back than
        // the saved states reach: nothing to simulate again from.
        Log("cannot adjust the simulation to frame %d: its state is not saved.\n", frame);
    } else if (frame >= 0 && frame < framecount) {
        Log("adjusting simulation to account for the fact that %d disconnected @ %d.\n", queue, frame);
        _sync.AdjustSimulation(frame);
        Log("finished adjusting simulation.\n");
    }
    RaisePlayerEvent(PEER_DISCONNECTED, queue);
    // While synchronizing, this may have been the last endpoint the start was waiting for.
    CheckInitialSync();
}

// Each queue of events is emptied in one go, so several inputs from a single pump are applied
// before the confirmed frame is worked out.
void Peer2PeerBackend::PollUdpProtocolEvents() {
    UdpProtocol::Event event;
    for (int i = 0; i < int(_endpoints.size()); ++i) {
        while (_endpoints[size_t(i)]->GetEvent(event)) OnUdpProtocolPeerEvent(event, i);
    }
    for (int i = 0; i < _num_spectators; ++i) {
        while (_spectators[i].GetEvent(event)) OnUdpProtocolSpectatorEvent(event, i);
    }
}

void Peer2PeerBackend::OnUdpProtocolEvent(UdpProtocol::Event& event, int player) {
    // A disconnection is raised by the peer or spectator handling that acts on it.
    Event e;
    // SessionEventOf returns false for events that have no counterpart for the listener; those end
    // here. A finished synchronization may have been the last thing the start waited for, so it is
    // checked at once.
    if (event.type == UdpProtocol::Event::Disconnected || !SessionEventOf(event, player, e)) return;
    Raise(e);
    if (event.type == UdpProtocol::Event::Synchronized) CheckInitialSync();
}

// Takes a remote input only if it continues its queue without a gap and its generation fits. A
// dropped input leaves the connect status as it was.
void Peer2PeerBackend::OnUdpProtocolPeerEvent(UdpProtocol::Event& event, int queue) {
    OnUdpProtocolEvent(event, queue);
    if (event.type == UdpProtocol::Event::Disconnected) {
        // Going through DisconnectPlayer means a queue that has already been cut is refused there
        // and raises no second PEER_DISCONNECTED.
        DisconnectPlayer(queue);
        return;
    }
    if (event.type != UdpProtocol::Event::Input) return;
    UdpMsg::connect_status& status = _local_connect_status[queue];
    // Inputs that arrive after the cut would move last_frame away from the frame at which the
    // player was dropped.
    if (status.disconnected) return;
    const int current_generation = UdpMsg::Generation(status);
    const int current_frame = status.last_frame;
    const GameInput& input = event.input;
    // An older generation is accepted only for the very next frame. With the queue at generation
    // 100 and frame 105, input (80, 106) passes and (80, 104) is dropped.
    if (!(current_generation <= input.generation || input.frame == current_frame + 1)) {
        Log("dropping input (%d, %d) of queue %d: its generation runs back from %d.\n", input.generation, input.frame,
            queue, current_generation);
        return;
    }
    // A generation is numbered by its first frame: its inputs are of frames from there on.
    if (input.generation < 0 || input.frame < input.generation) {
        Log("dropping input (%d, %d) of queue %d: a frame before its generation.\n", input.generation, input.frame,
            queue);
        return;
    }
    // Only a gap is refused: after frame 105, 106 is taken and 107 is dropped. Frames up to 105
    // pass, so inputs of a new generation can cover frames already received; last_frame then moves
    // back to them.
    if (input.frame > current_frame + 1) {
        Log("dropping input (%d, %d) of queue %d: frames after %d are missing.\n", input.generation, input.frame, queue,
            current_frame);
        return;
    }
    // _sync was configured with one input size for the whole session, and SyncInput lays the
    // players out by it.
    if (input.size != _input_size) {
        Log("dropping input of queue %d: %d bytes, expected %d.\n", queue, input.size, _input_size);
        return;
    }
    _sync.AddRemoteInput(queue, event.input);
    Log("setting remote connect status for queue %d to %d\n", queue, input.frame);
    status.generation = uint32_t(input.generation) & 0x7FFFFFFFu;
    status.last_frame = input.frame;
}

// Losing a spectator changes neither the connect status nor the simulation; only its own endpoint
// is closed.
void Peer2PeerBackend::OnUdpProtocolSpectatorEvent(UdpProtocol::Event& event, int index) {
    OnUdpProtocolEvent(event, SPECTATOR_PLAYER_BASE + index);
    if (event.type == UdpProtocol::Event::Disconnected) {
        _spectators[index].Disconnect();
        RaisePlayerEvent(PEER_DISCONNECTED, SPECTATOR_PLAYER_BASE + index);
    }
}

// The first endpoint that claims a message gets it, and nobody else does. DelayedInit gives the
// endpoints the same relay address, so the sender alone cannot tell them apart and HandlesMsg is
// handed the message too. A message nobody claims is dropped.
void Peer2PeerBackend::OnMsg(const sockaddr_in& from, const uint8_t* msg, int length) {
    for (auto& endpoint : _endpoints) {
        if (endpoint->HandlesMsg(from, msg, length)) {
            endpoint->OnMsg(msg, length);
            return;
        }
    }
    for (int i = 0; i < _num_spectators; ++i) {
        if (_spectators[i].HandlesMsg(from, msg, length)) {
            _spectators[i].OnMsg(msg, length);
            return;
        }
    }
}

void Peer2PeerBackend::OnRelayMsg(const sockaddr_in& from, const UdpRelayMsg& msg, int) {
    Log("Received relay msg: %u, type: %u.\n", unsigned(msg.message_id), unsigned(msg.type));
    if (_relay->HandlesMsg(from)) _relay->OnMsg(msg);
}

// Ends synchronizing once its conditions hold. It is called after events that may have met the
// last one and returns at the first that is still open, so calling it too early does no harm.
void Peer2PeerBackend::CheckInitialSync() {
    if (!_initialized || !_synchronizing) return;
    // With manual start or player preferences no request is sent from here: the game has to call
    // StartGame, and the relay's answer sets _game_started.
    if (!_game_started && (_manual_start || _use_player_prefs)) return;
    // LateJoin clears this flag and OnGameState sets it, so a late joiner does not play before it
    // has a state to start from.
    if (!_game_state_present) return;
    for (int i = 0; i < _num_players; ++i) {
        const UdpProtocol& endpoint = *_endpoints[size_t(i)];
        // Endpoints that are not initialized, and queues already marked disconnected, do not hold
        // up the start.
        if (endpoint.IsInitialized() && !endpoint.IsRunning() && !_local_connect_status[i].disconnected) return;
    }
    for (int i = 0; i < _num_spectators; ++i) {
        if (_spectators[i].IsInitialized() && !_spectators[i].IsRunning()) return;
    }
    if (!_listener->is_ready_to_start()) return;
    if (!_game_started) {
        // One request per round: the relay's start answers it.
        if (!_start_requested) {
            _start_requested = true;
            _relay->SendStartGameRequest(GetConnectedPeers());
        }
        return;
    }
    // A player joining in mid-game starts synchronizing again; the flag keeps SESSION_RUNNING from
    // being raised a second time.
    if (!_running_announced) {
        _running_announced = true;
        Event e;
        e.code = SESSION_RUNNING;
        Raise(e);
    }
    _synchronizing = false;
}

// Only sends the request; play begins when the relay answers with kStartGame. Once synchronizing
// is over the call sends nothing and still returns RESULT_OK.
int Peer2PeerBackend::StartGame() {
    if (_synchronizing) _relay->SendStartGameRequest(GetConnectedPeers());
    return RESULT_OK;
}

// Bit i stands for player i: players 0 and 2 give 1 + 4 = 5. PurgeUnconnectedPeers reads its mask
// the same way.
uint32_t Peer2PeerBackend::GetConnectedPeers() {
    uint32_t mask = 0;
    for (int i = 0; i < _num_players; ++i) {
        if (_endpoints[size_t(i)]->IsLocal() || _endpoints[size_t(i)]->IsConnected()) mask |= 1u << i;
    }
    return mask;
}

// With apply false this only asks whether the current frame can be synchronized on. With true it
// also brings the connect status, the running endpoints and the checksum schedule to the new
// generation.
int Peer2PeerBackend::SyncOnFrame(bool apply) {
    const int framecount = _sync.GetFrameCount();
    if (!_sync.SyncOnFrame(apply, GetActivePlayers(framecount))) return RESULT_FRAME_NOT_CONFIRMED;
    if (!apply) return RESULT_OK;
    const int generation = _sync.GetCurrentGeneration();
    for (int i = 0; i < _num_players; ++i) {
        UdpProtocol& endpoint = *_endpoints[size_t(i)];
        if (!endpoint.IsRunning()) continue;
        // A queue already recorded at this generation has delivered input for it, so its
        // last_frame stands. The others are set to the current frame.
        if (UdpMsg::Generation(_local_connect_status[i]) != generation)
            _local_connect_status[i].last_frame = framecount;
        endpoint.OnNewGeneration(generation);
    }
    _next_checksum_frame = generation;
    return RESULT_OK;
}

// Spectators get each confirmed frame once and in order: if the confirmed frame goes from 40 to
// 43, frames 41, 42 and 43 are sent in one call.
void Peer2PeerBackend::SendInputsToSpectators(int frame) {
    if (_num_spectators == 0) return;
    while (_next_spectator_frame <= frame) {
        Log("pushing frame %d to spectators.\n", _next_spectator_frame);
        GameInput input;
        // One input carries the inputs of the whole room side by side, so _num_players *
        // _input_size has to fit in GameInput::Capacity.
        input.init(nullptr, _num_players * _input_size);
        input.frame = _next_spectator_frame;
        input.generation = 0;  // never decreasing (N3)
        _sync.GetConfirmedInputs(input.bits, GameInput::Capacity, _next_spectator_frame);
        for (int i = 0; i < _num_spectators; ++i) _spectators[i].SendInput(input);
        ++_next_spectator_frame;
    }
}

// A negative value hands the delay over to the adaptive estimate in DoPoll. A fixed delay is
// passed to _sync only when the local player is known, so it belongs after SEAT_ASSIGNED.
int Peer2PeerBackend::SetFrameDelay(int frames) {
    _adaptive_frame_delay = frames < 0;
    if (frames >= 0 && _local_player >= 0) _sync.SetFrameDelay(_local_player, frames);
    return RESULT_OK;
}

void Peer2PeerBackend::ForEachInitializedEndpoint(void (UdpProtocol::*set)(int), int value) {
    for (auto& endpoint : _endpoints) {
        // unique_ptr has no ->* operator, so the member pointer is applied to the raw pointer.
        if (endpoint->IsInitialized()) (endpoint.get()->*set)(value);
    }
    for (UdpProtocol& spectator : _spectators) {
        if (spectator.IsInitialized()) (spectator.*set)(value);
    }
}

int Peer2PeerBackend::SetDisconnectTimeout(int ms) {
    _disconnect_timeout = ms;
    ForEachInitializedEndpoint(&UdpProtocol::SetDisconnectTimeout, ms);
    return RESULT_OK;
}

int Peer2PeerBackend::SetDisconnectNotifyStart(int ms) {
    _disconnect_notify_start = ms;
    ForEachInitializedEndpoint(&UdpProtocol::SetDisconnectNotifyStart, ms);
    return RESULT_OK;
}

int Peer2PeerBackend::SetReportChecksum(bool report) {
    _report_checksums = report;
    return RESULT_OK;
}

// The value is not stored: it goes to the endpoints running at the time of the call and to the
// relay.
int Peer2PeerBackend::SetExtraNetworkLatency(int ms) {
    for (auto& endpoint : _endpoints) {
        if (endpoint->IsRunning()) endpoint->SetSendLatency(ms);
    }
    _relay->SetAddedLatency(ms);
    return RESULT_OK;
}

int Peer2PeerBackend::GetNetworkStats(NetworkStats& stats, int handle) {
    if (!ValidPlayer(handle)) return RESULT_INVALID_PLAYER;
    stats = NetworkStats();
    _endpoints[size_t(handle)]->GetNetworkStats(stats);
    return RESULT_OK;
}

int Peer2PeerBackend::GetLastConfirmedFrame() { return _sync.GetLastConfirmedFrame(); }

int Peer2PeerBackend::SendChatMsg(const char* text, int addressee) {
    _relay->SendChatMsg(text, addressee);
    return RESULT_OK;
}

// Preferences are handed to the relay only while synchronizing. Later the call returns RESULT_OK
// and sends nothing.
int Peer2PeerBackend::SetPlayerPrefs(char* data, unsigned size) {
    if (!_use_player_prefs) return RESULT_INVALID_REQUEST;
    if (_synchronizing) {
        if (size > unsigned(MAX_PLAYER_PREFS_BYTES)) return RESULT_PREFS_TOO_LARGE;
        _relay->SetPlayerPrefs(reinterpret_cast<const uint8_t*>(data), size);
    }
    return RESULT_OK;
}

int Peer2PeerBackend::SetPlayerToken(const char* token) { return _relay->SetPlayerToken(token); }

// The relay's half.

void Peer2PeerBackend::PollUdpRelayProtocolEvents() {
    UdpRelayProtocol::Event event;
    while (_relay->GetEvent(event)) OnUdpRelayProtocolEvent(event);
}

void Peer2PeerBackend::OnUdpRelayProtocolEvent(UdpRelayProtocol::Event& event) {
    using RelayEvent = UdpRelayProtocol::Event;
    Event e;
    switch (event.type) {
    case RelayEvent::kConnected: {
        const auto& c = event.connected;
        // A seat is accepted once, and its numbers are checked before they size and index the
        // arrays. Seats count from 0, so in a room of 4 the highest local_player is 3.
        if (_initialized || c.room_size < 1 || c.room_size > unsigned(UDP_MSG_MAX_PLAYERS) ||
            c.local_player >= c.room_size || c.join_frame > MAX_FRAME_NUMBER) {
            Log("dropping seat %u of %u players.\n", c.local_player, c.room_size);
            return;
        }
        DelayedInit(c.room_size, c.local_player, c.peers_mask);
        // A join frame of 0 or more means that the match is already under way; a negative one is
        // an ordinary start. LateJoin has to come second, because DelayedInit resets the tables it
        // fills.
        if (c.join_frame >= 0) LateJoin(c.join_frame, c.peers_mask);
        e.code = SEAT_ASSIGNED;
        e.u.seat_assigned.player = int32_t(c.local_player);
        e.u.seat_assigned.num_players = int32_t(c.room_size);
        e.u.seat_assigned.frame = c.join_frame;
        Raise(e);
        return;
    }
    case RelayEvent::kConnectionRejected:
        e.code = CLIENT_REJECTED;
        Raise(e);
        return;
    case RelayEvent::kGameFull:
        e.code = ROOM_FULL;
        Raise(e);
        return;
    case RelayEvent::kStartGame:
        // A start that comes when synchronizing is over is ignored, so it cannot cut players in
        // the middle of play.
        if (!_synchronizing || !_initialized) return;
        _game_started = true;
        // Players the relay does not list are marked disconnected first; otherwise
        // CheckInitialSync would still wait for them.
        PurgeUnconnectedPeers(event.start_game.peers);
        CheckInitialSync();
        return;
    case RelayEvent::kEndGame:
        e.code = GAME_ENDED;
        CopyText(e.u.game_ended.text, sizeof e.u.game_ended.text, event.text, sizeof event.text);
        Raise(e);
        return;
    case RelayEvent::kNotSupportedProtocolVersion:
        e.code = PROTOCOL_UNSUPPORTED;
        e.u.protocol_unsupported.reason = event.reason;
        CopyText(e.u.protocol_unsupported.text, sizeof e.u.protocol_unsupported.text, event.text, sizeof event.text);
        Raise(e);
        return;
    case RelayEvent::kChatMsg:
        e.code = CHAT_RECEIVED;
        e.u.chat.sender = event.chat.src;
        e.u.chat.addressee = event.chat.dest;
        CopyText(e.u.chat.text, sizeof e.u.chat.text, event.chat.content, sizeof event.chat.content);
        Raise(e);
        return;
    case RelayEvent::kPlayerPrefs:
        e.code = PREFS_RECEIVED;
        e.u.prefs.player = event.prefs.player;
        e.u.prefs.size = event.prefs.length;
        // The whole buffer is copied whatever the length; prefs.size tells the listener how much
        // of it counts.
        std::memcpy(e.u.prefs.data, event.prefs.data, sizeof e.u.prefs.data);
        Raise(e);
        return;
    case RelayEvent::kHighLatency:
        e.code = LATENCY_TOO_HIGH;
        Raise(e);
        return;
    case RelayEvent::kDropPlayer:
        if (!ValidPlayer(event.player) || event.player == _local_player) {
            Log("dropping a drop of player %d.\n", event.player);
            return;
        }
        // The relay gets its confirmation only if the reset was done, which ResetRemotePlayer
        // allows only while synchronizing.
        if (ResetRemotePlayer(event.player)) _relay->SendPlayerDropped(event.player);
        return;
    case RelayEvent::kJoinPlayer: {
        const int player = event.player;
        // A join needs a seat that is neither connected nor running, and a frame still ahead: at
        // frame 100 the earliest join accepted is 101.
        if (!ValidPlayer(player) || player == _local_player || _endpoints[size_t(player)]->IsConnected() ||
            _endpoints[size_t(player)]->IsRunning() || event.frame <= _sync.GetFrameCount() ||
            event.frame > MAX_FRAME_NUMBER) {
            Log("dropping a join of player %d at frame %d (frame now %d).\n", player, event.frame,
                _sync.GetFrameCount());
            return;
        }
        JoinPlayer(player, event.frame);
        return;
    }
    case RelayEvent::kStateRequest: {
        int frame = event.frame;
        // A negative frame asks for the last confirmed one. The request is only noted here;
        // SendGameState answers it from DoPoll once that frame has been saved.
        if (frame < 0) frame = _sync.GetLastConfirmedFrame();
        if (frame < 0 || frame > MAX_FRAME_NUMBER) return;
        _requested_state_frames.insert(frame);
        return;
    }
    case RelayEvent::kGameState:
        OnGameState(event);
        return;
    default:
        return;
    }
}

// Builds the session from the seat. The order counts: the endpoints and the cleared connect status
// must exist before AddRemotePlayer, which initializes the first and hands them the second.
void Peer2PeerBackend::DelayedInit(unsigned num_players, unsigned local_player, unsigned connected_mask) {
    Log("Delayed Init num_players: %u, local_player: %u.\n", num_players, local_player);
    _num_players = int(num_players);
    _local_player = int(local_player);
    Sync::Config config;
    config.callbacks = _listener;
    config.num_prediction_frames = MAX_PREDICTION_FRAMES;
    config.num_players = _num_players;
    config.input_size = _input_size;
    _sync.Init(config);
    _sync.SetFrameDelay(_local_player, -1);
    _endpoints.clear();
    for (int i = 0; i < _num_players; ++i) _endpoints.push_back(std::make_unique<UdpProtocol>());
    for (UdpMsg::connect_status& status : _local_connect_status) {
        status.disconnected = 0;
        status.generation = 0x7FFFFFFFu;  // -1
        status.last_frame = -1;
    }
    std::fill(std::begin(_join_frames), std::end(_join_frames), 0);
    for (int i = 0; i < _num_players; ++i) AddRemotePlayer(_relay_ip, _relay_port, i);
    // A mask of 0 is taken as no information, not as an empty room, so nobody is cut.
    if (connected_mask) PurgeUnconnectedPeers(connected_mask);
    UdpProtocol& local = *_endpoints[size_t(_local_player)];
    // The loop above opened an endpoint for the local queue as well; it is detached here and
    // marked as local.
    local.Detach();
    local.SetLocal(true);
    // Set last, because CheckInitialSync does nothing until then and so cannot end synchronizing
    // with the session half built.
    _initialized = true;
}

// Sets up a client that enters a running match. The queues present are treated as received up to
// the frame before the join: with a join at 600, last_frame becomes 599 and the next input
// accepted is that of frame 600.
void Peer2PeerBackend::LateJoin(int join_frame, unsigned connected_mask) {
    _game_started = true;
    _game_state_present = false;
    _sync.SetStartFrame(join_frame);
    _join_frames[_local_player] = join_frame;
    _join_frame_set.insert(join_frame);
    // This client plays from the join on, whether the relay counted it or not.
    connected_mask |= 1u << _local_player;
    for (int i = 0; i < _num_players; ++i) {
        if (!(connected_mask & (1u << i))) continue;
        _local_connect_status[i].last_frame = join_frame - 1;
        _sync.SetLastAddedFrame(i, join_frame - 1);
        _endpoints[size_t(i)]->SetStartState(join_frame);
    }
    _next_checksum_frame = join_frame + 1;
}

void Peer2PeerBackend::PurgeUnconnectedPeers(unsigned connected_mask) {
    for (int i = 0; i < _num_players; ++i) {
        if (connected_mask & (1u << i)) continue;
        if (i == _local_player) continue;  // the relay cannot remove us from our own game
        // -1 is the start value, so anything else shows that the player has been heard from or has
        // a place in the match, and that outweighs the mask.
        if (_local_connect_status[i].last_frame != -1) {
            Log("not disconnecting endpoint %d, which already sent input up to frame %d.\n", i,
                _local_connect_status[i].last_frame);
            continue;
        }
        Log("Disconnecting endpoint: %u.\n", unsigned(i));
        // Done directly and not through DisconnectPlayerQueue: with no input received there is
        // nothing to simulate again, and no PEER_DISCONNECTED is raised.
        _endpoints[size_t(i)]->Disconnect();
        _local_connect_status[i].disconnected = 1;
    }
}

// Puts one queue back to its state after DelayedInit and synchronizes its endpoint again. Returns
// false, with nothing changed, when the session is not synchronizing.
bool Peer2PeerBackend::ResetRemotePlayer(int queue) {
    if (!_synchronizing) return false;
    _sync.ResetQueue(queue);
    UdpMsg::connect_status& status = _local_connect_status[queue];
    status.disconnected = 0;
    status.generation = 0x7FFFFFFFu;
    status.last_frame = -1;
    const int32_t join_frame = _join_frames[queue];
    bool shared = false;
    // The join frame stays in the set while another player still uses it: if players 1 and 2 both
    // join at 300, resetting player 1 keeps 300 for player 2.
    for (int i = 0; i < _num_players; ++i) shared = shared || (i != queue && _join_frames[i] == join_frame);
    if (!shared) _join_frame_set.erase(join_frame);
    _join_frames[queue] = 0;
    // Each endpoint holds what its peer last reported about this queue. An old report of a
    // disconnect would make PollNPlayers cut the returning player.
    for (auto& endpoint : _endpoints) endpoint->ResetPeerConnectStatus(queue);
    UdpProtocol& endpoint = *_endpoints[size_t(queue)];
    endpoint.Reset();
    endpoint.Attach(&_udp);
    endpoint.Synchronize();
    return true;
}

void Peer2PeerBackend::JoinPlayer(int player, int frame) {
    // Must come before ResetRemotePlayer, which does nothing unless the session is synchronizing.
    // The frames are written after it, because the reset clears them.
    _synchronizing = true;
    ResetRemotePlayer(player);
    _local_connect_status[player].last_frame = frame - 1;
    _join_frames[player] = frame;
    _join_frame_set.insert(frame);
    _sync.SetLastAddedFrame(player, frame - 1);
    _endpoints[size_t(player)]->SetStartState(frame);
}

// Takes in the state a late joiner waits for. At frame 600 a state of frame 599 or 600 is
// accepted; an older or later one, or a second one, is ignored.
void Peer2PeerBackend::OnGameState(UdpRelayProtocol::Event& event) {
    const auto& state = event.game_state;
    const int framecount = _sync.GetFrameCount();
    // Only the state this client waits for, of a frame it can load and
    // simulate forward from.
    // A generation is numbered by its first frame: never above the state's.
    if (_game_state_present || state.data.empty() || state.frame < 0 || state.frame < framecount - 1 ||
        state.frame > framecount || state.generation < 0 || state.generation > state.frame) {
        Log("ignoring the game state of frame %d (frame now %d).\n", state.frame, framecount);
        return;
    }
    if (state.is_compressed) {
        unsigned char* out = nullptr;
        unsigned out_size = 0;
        _listener->decompress_game_state(const_cast<unsigned char*>(state.data.data()), unsigned(state.data.size()),
                                         out, out_size);
        // The flag stays unset after a failure, so a state that arrives later can still be used. A
        // buffer may have been handed out even with size 0, and it goes back to the listener.
        if (!out || out_size == 0) {
            Log("the game state of frame %d does not decompress.\n", state.frame);
            if (out) _listener->free_buffer(out);
            return;
        }
        _sync.SetSavedState(state.generation, state.frame, reinterpret_cast<const char*>(out), int(out_size));
        _listener->free_buffer(out);
    } else {
        _sync.SetSavedState(state.generation, state.frame, reinterpret_cast<const char*>(state.data.data()),
                            int(state.data.size()));
    }
    _game_state_present = true;
    _sync.SetStartGeneration(state.generation);
    // Must follow SetSavedState: the simulation is sent back to the very frame stored just above.
    _sync.AdjustSimulation(state.frame);
    for (int i = 0; i < _num_players; ++i) _sync.SetLastAddedGenerationForFrame(i, state.generation, state.frame);
}

// Answers the noted state requests. A frame newer than the last saved one ends the loop and stays
// in the set for a later poll.
void Peer2PeerBackend::SendGameState() {
    while (!_requested_state_frames.empty()) {
        const int frame = *_requested_state_frames.begin();
        const int last_saved = _sync.GetLastSavedFrameNumber();
        if (last_saved < frame) return;
        // Removed before the lookup, so each request is tried once and a state that is gone or too
        // large does not block the others.
        _requested_state_frames.erase(_requested_state_frames.begin());
        const Sync::SavedFrame* slot = _sync.FindSavedState(frame);
        if (!slot) {
            Log("the state of frame %d is no longer saved.\n", frame);
            continue;
        }
        unsigned char* compressed = nullptr;
        unsigned compressed_size = 0;
        _listener->compress_game_state(slot->state, unsigned(slot->state_size), compressed, compressed_size);
        if (compressed_size > unsigned(kMaxSentGameStateBytes)) {
            Log("the state of frame %d is %u bytes compressed, more than %d: not sent.\n", frame, compressed_size,
                kMaxSentGameStateBytes);
        } else if (compressed) {
            _relay->SendGameState(slot->frame, slot->generation, compressed, int(compressed_size), true);
        }
        // The listener allocated the buffer and takes it back whether or not the state was sent.
        if (compressed) _listener->free_buffer(compressed);
    }
}

// Reports at most one checksum per poll, and only for a frame that is both confirmed and saved.
// The mark moves on even when no checksum could be had, so one missing frame does not stop the
// reports.
void Peer2PeerBackend::ReportChecksum(int confirmed_frame) {
    if (!_report_checksums) return;
    int& next = _next_checksum_frame;
    if (confirmed_frame < next || _sync.GetLastSavedFrameNumber() < next) return;
    int checksum = 0;
    if (_sync.TryGetChecksum(next, checksum)) {
        Log("Report checksum of confirmed frame: %i, checksum: %i.\n", next, checksum);
        _relay->SendChecksumReport(next, checksum);
    }
    // Frames are reported one by one at the start of a generation, then at multiples of 60. For
    // generation 100 these are 100 to 110, then (110 / 60) * 60 + 60 = 120, then 180.
    if (next < _sync.GetCurrentGeneration() + 10) {
        ++next;
    } else {
        next = (next / 60) * 60 + 60;
    }
}

int Peer2PeerBackend::CalculateAdaptiveFrameDelay() {
    // Round trips are the relay's and the peers' figures: wide arithmetic,
    // and the delay kept to what the input queue can take.
    const int64_t relay_rtt = RelayRoundTrip();
    auto frames = [](int64_t value) { return int(std::clamp<int64_t>(value, 0, 1000)); };
    if (_num_players == 0) return frames(relay_rtt * 60 / 1000);
    // Starts from two relay round trips, the way to a peer and back through the relay. It stands
    // if no peer is connected or none is nearer.
    int64_t nearest = 2 * relay_rtt;
    for (auto& endpoint : _endpoints) {
        if (endpoint->IsConnected()) nearest = std::min<int64_t>(nearest, endpoint->RoundTripMs());
    }
    // Half the round trip in frames, at 60 per second: 100 ms give 50 * 60 / 1000 = 3.
    const int64_t one_way = (nearest / 2) * 60 / 1000;
    int64_t extra = 0;
    for (auto& endpoint : _endpoints) {
        // A peer with less input delay than the one-way time adds the difference: at 3 frames one
        // way, a peer delay of 1 adds 2, for 5 in all. A peer delay of 3 or more adds nothing.
        if (endpoint->IsConnected()) extra = std::max<int64_t>(extra, one_way - endpoint->PeerInputDelay());
    }
    return frames(one_way + extra);
}

int Peer2PeerBackend::RelayRoundTrip() const {
    const float rtt = _relay->MeanRoundTrip();
    // Converting a float outside the range of int is undefined, so large values are held at one
    // billion either way. NaN fails both comparisons and rtt > 0 as well, so it comes out as the
    // negative limit.
    if (!(rtt > -1e9f && rtt < 1e9f)) return rtt > 0 ? 1000000000 : -1000000000;
    return int(rtt);
}

void Peer2PeerBackend::UpdateStats(Stats& stats) {
    if (_num_players == 0) return;
    const uint32_t now = Now();
    // A time of 0 means that no base has been taken yet. A clock reading of 0 is stored as 1 so
    // that it is not mistaken for that.
    if (_stats_base.time == 0) {
        _stats_base = {now == 0 ? 1u : now, _udp.PacketsSent(), _udp.PacketsReceived(), _udp.BytesSent(),
                       _udp.BytesReceived()};
        return;
    }
    const uint32_t elapsed = now - _stats_base.time;
    // A shorter window leaves stats and the base as they are, so the next call measures over a
    // longer time. It also keeps elapsed from being 0 in the divisions below.
    if (elapsed < 500) return;
    // Bits per millisecond equal kilobits per second: 5000 bytes in 500 ms give 40000 / 500 = 80.
    stats.kbits_sent_per_sec = int32_t(((_udp.BytesSent() - _stats_base.bytes_sent) * 8u) / elapsed);
    stats.kbits_received_per_sec = int32_t(((_udp.BytesReceived() - _stats_base.bytes_received) * 8u) / elapsed);
    stats.packets_sent_per_sec = int32_t(((_udp.PacketsSent() - _stats_base.packets_sent) * 1000u) / elapsed);
    stats.packets_received_per_sec =
        int32_t(((_udp.PacketsReceived() - _stats_base.packets_received) * 1000u) / elapsed);
    stats.fps = _frame_rate.GetAverage();
    stats.rollback_frames = _sync.GetRollbackFrames();
    stats.prediction_limit_hits = _sync.GetPredictionLimitHits();
    stats.local_frame_delay = _local_player >= 0 ? _sync.GetFrameDelay(_local_player) : 0;
    stats.waited_frames = _waited_frames;
    stats.relay_ping = RelayRoundTrip();
    stats.local_player = _local_player;
    // Counts the other seats of the room, connected or not, while the peers list holds only
    // initialized endpoints; the two can differ.
    stats.peer_count = _num_players - 1;
    stats.peers.clear();
    for (auto& endpoint : _endpoints) {
        if (!endpoint->IsInitialized()) continue;
        PeerStats peer;
        peer.player = endpoint->QueueIndex();
        peer.local_frame_advantage = endpoint->OwnFrameLead();
        peer.ping = endpoint->RoundTripMs();
        peer.remote_fps = endpoint->PeerFrameRate();
        peer.remote_frame_delay = endpoint->PeerInputDelay();
        stats.peers.push_back(peer);
    }
    _stats_base = {now, _udp.PacketsSent(), _udp.PacketsReceived(), _udp.BytesSent(), _udp.BytesReceived()};
}
