#pragma once
// Script servers: a listening socket bound to a port on every address (the
// debugger's on the loopback address only), the
// readiness set over it and its clients, a client limit and a raw flag.
// Once per frame a server accepts TCP or WebSocket clients, greets them,
// upgrades WebSocket ones, reads their messages and notices their departure;
// a UDP server reads the datagrams of its one socket. Every accepted client
// gets a slot of its own in the socket table.
#include <cstddef>
#include <cstdint>

#include "runtime/net-sockets/vx_socket.h"

class vxServer {
public:
    explicit vxServer(bool raw);
    ~vxServer();
    vxServer(const vxServer&) = delete;
    vxServer& operator=(const vxServer&) = delete;

    int Init(int type, int port, int limit, bool debugger);
    void SetSocketID(int id);
    void Process();
    void ProcessTCP();
    void ProcessUDP();
    void ProcessDataPacket(vxSocket* client, uint8_t* data, int32_t length, int messageType);
    void ProcessWSLogin(vxSocket* client, uint8_t* data, int32_t length);
    bool DeleteSocket(vxSocket* client);

    vxSocket* m_pSocket = nullptr;
    CFD_Sets* m_pSet = nullptr;
    uint8_t* m_pBuffer = nullptr;
    int32_t m_bufferSize = 65536;
    int32_t m_datagramBufferSize = 131072;
    int32_t m_socketId = -1;
    bool m_raw = false;
    int32_t m_Type = 0;
    int32_t m_limit = 1014;
    int32_t m_count = 0;
    bool m_debugger = false;

private:
    // A client to be dropped once the read that found it is over (its
    // socket stays valid until then).
    void MarkDropped(vxSocket* client);
    void Refuse(vxSocket* client);
    void DropClient(vxSocket* client);
};

// The remote debugger's side of its server: every debugger packet of a
// connected client, the end of a client's greeting and its departure.
struct SDebuggerServerHooks {
    void (*packet)(vxSocket* client, const uint8_t* data, int32_t length) = nullptr;
    void (*connected)() = nullptr;
    void (*disconnected)() = nullptr;
};
extern SDebuggerServerHooks g_DebuggerServerHooks;

// The accept value of a WebSocket upgrade: base64(SHA-1(key + GUID)).
void WebSocketAcceptValue(const char* key, size_t keyLength, char out[29]);

// Encodes one WebSocket frame into out (size in/out); false with the needed
// size written back when out is too small.
namespace WebSocketUtil {
bool EncodeWSPacket(uint8_t* out, int32_t& size, const uint8_t* data, int32_t length, bool mask, bool text);
}
