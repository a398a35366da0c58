#pragma once
// The socket table: 1024 slots whose indices are the socket and server ids
// scripts hold, the recursive socket lock "SocketMutex" guarding it (and
// every socket, server and the reliable-UDP lists), the networking event
// (asynchronous other-event 68), the per-frame work and the network
// built-ins.
//
// Lock order: the socket lock, then the data-structure lock.
#include <cstdint>

class vxSocket;
class vxServer;
class IBuffer;

inline constexpr int kSocketSlots = 1024;

struct SSocketSlot {
    uint8_t inUse = 0;
    vxSocket* socket = nullptr;  // owned
    vxServer* server = nullptr;  // owned
    vxServer* owner = nullptr;   // not owned: the server that accepted the client
};

extern SSocketSlot g_SocketPool[kSocketSlots];
extern bool g_SocketInitDone;
extern int32_t g_network_connect_timeout;  // milliseconds
extern bool g_network_async_connect;

class SOCKET_AutoMutex {
public:
    SOCKET_AutoMutex();
    ~SOCKET_AutoMutex();
    SOCKET_AutoMutex(const SOCKET_AutoMutex&) = delete;
    SOCKET_AutoMutex& operator=(const SOCKET_AutoMutex&) = delete;
};

int AllocSocket();
void FreeSocket(int index);
int FreeSocket(vxSocket* socket);
int GetSocketIndex(const vxSocket* socket);

// Once per frame, after the begin-step events, unless a room change is
// pending; its events are delivered in the same frame's asynchronous phase.
void ProcessNetworking();
void PollServersOnly();

// The networking event, types 1/2 (connect, disconnect), 3 (data) and 4
// (background connect result). messageType -1: none. The data event takes
// the buffer.
void ThrowConnectingSocketNetworkEvent(int serverId, int socketId, int port, int otherPort, const char* address,
                                       bool connected);
void ThrowNetworkEvent(int socketId, int buffer, int size, int messageType);
void ThrowNonBlockingConnectSocketNetworkEvent(int socketId, bool succeeded);

// Registers the network built-ins (start-up) and frees every slot (quit).
void InitNetworkingFunctions();
void QuitNetworkingFunctions();

// The unframed datagram send of network_send_udp_raw, as reliable UDP uses
// it: bytes sent or negative.
int NetworkSendUdpRaw(int socketId, const char* host, int port, int buffer, int size);
