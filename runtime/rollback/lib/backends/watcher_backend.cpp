#include "runtime/rollback/lib/backends/watcher_backend.h"

#include <cstring>

#include "runtime/rollback/lib/rollback_platform.h"

SpectatorBackend::SpectatorBackend(SessionListener* listener, const char*, unsigned short local_port, int num_players,
                                   int input_size, const char* host_address, unsigned short host_port)
    : _listener(listener), _input_size(input_size), _num_players(num_players) {
    _udp.InitSocket(local_port, &_poll, this);
    uint32_t host_ip = 0;
    const bool parsed = ParseAddress(host_address, host_ip);
    if (!parsed) Log("Failed to parse host address %s\n", host_address ? host_address : "");
    _host.Init(&_udp, _poll, 0, host_ip, host_port, nullptr, nullptr, 0);
    if (!parsed) {
        _host.Detach();  // no address to send to
        return;
    }
    _host.Synchronize();
}

int SpectatorBackend::DoPoll() {
    _poll.Pump();
    PollUdpProtocolEvents();
    return RESULT_OK;
}

void SpectatorBackend::PollUdpProtocolEvents() {
    UdpProtocol::Event event;
    while (_host.GetEvent(event)) OnUdpProtocolEvent(event);
}

void SpectatorBackend::OnUdpProtocolEvent(UdpProtocol::Event& event) {
    if (event.type == UdpProtocol::Event::Input) {
        const GameInput& input = event.input;
        _host.SendInputAck();
        if (input.frame < 0 || input.size != _num_players * _input_size) {
            Log("dropping host input (frame %d, %d bytes).\n", input.frame, input.size);
            return;
        }
        _inputs[input.frame % kFrameBuffer] = input;
        return;
    }
    Event e;
    if (!SessionEventOf(event, 0, e)) return;
    if (event.type == UdpProtocol::Event::Synchronized) {
        if (!_synchronizing) return;
        _listener->on_event(e);
        Event running;
        running.code = SESSION_RUNNING;
        _listener->on_event(running);
        _synchronizing = false;
        return;
    }
    _listener->on_event(e);
}

int SpectatorBackend::SyncInput(void* values, int size, int& disconnect_flags) {
    if (_synchronizing) return RESULT_NOT_SYNCHRONIZED;
    const GameInput& input = _inputs[_next_input_to_send % kFrameBuffer];
    if (input.frame < _next_input_to_send) return RESULT_PREDICTION_LIMIT;
    if (input.frame > _next_input_to_send) return RESULT_FAILED;
    if (!values || size < _input_size * _num_players) return RESULT_INVALID_REQUEST;
    std::memcpy(values, input.bits, size_t(_input_size * _num_players));
    disconnect_flags = 0;
    ++_next_input_to_send;
    return RESULT_OK;
}

int SpectatorBackend::IncrementFrame() {
    Log("End of frame (%d)...\n", _next_input_to_send - 1);
    DoPoll();
    PollUdpProtocolEvents();
    return RESULT_OK;
}

void SpectatorBackend::OnMsg(const sockaddr_in& from, const uint8_t* msg, int length) {
    if (_host.HandlesMsg(from, msg, length)) _host.OnMsg(msg, length);
}
