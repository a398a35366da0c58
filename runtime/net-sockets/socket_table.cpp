// The socket table, its lock, the networking event and the per-frame work.
#include "runtime/net-sockets/socket_table.h"

#include <cassert>

#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/threads.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_native.h"
#include "runtime/net-sockets/reliable_udp.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"

SSocketSlot g_SocketPool[kSocketSlots];
bool g_SocketInitDone = false;
int32_t g_network_connect_timeout = 50000;
bool g_network_async_connect = false;

namespace {

Mutex* g_SocketMutex = nullptr;

enum : int { kEventConnect = 1, kEventDisconnect = 2, kEventData = 3, kEventConnectResult = 4 };

}  // namespace

SOCKET_AutoMutex::SOCKET_AutoMutex() {
    if (g_SocketMutex == nullptr) g_SocketMutex = new Mutex("SocketMutex");
    g_SocketMutex->Lock();
}

SOCKET_AutoMutex::~SOCKET_AutoMutex() { g_SocketMutex->Unlock(); }

int AllocSocket() {
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i)
        if (!g_SocketPool[i].inUse) {
            g_SocketPool[i] = SSocketSlot{};
            g_SocketPool[i].inUse = 1;
            return i;
        }
    return -1;
}

void FreeSocket(int index) {
    if (index < 0 || index >= kSocketSlots) {
        dbg_csol->Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SOCKET_AutoMutex lock;
    SSocketSlot& slot = g_SocketPool[index];
    if (slot.inUse) {
        slot.inUse = 0;
        if (vxServer* server = slot.server) {
            for (SSocketSlot& other : g_SocketPool) {
                if (other.owner != server) continue;
                [[maybe_unused]] const bool wasowned = server->DeleteSocket(other.socket);
                assert(wasowned && "wasowned");
                delete other.socket;
                other = SSocketSlot{};
            }
            delete server;
        } else if (vxSocket* socket = slot.socket) {
            if (slot.owner != nullptr) {
                [[maybe_unused]] const bool wasowned = slot.owner->DeleteSocket(socket);
                assert(wasowned && "wasowned");
            }
            socket->Close();
            socket->m_state = kSocketClosed;
            delete socket;
        }
    }
    slot.socket = nullptr;
    slot.server = nullptr;
    slot.owner = nullptr;
}

int FreeSocket(vxSocket* socket) {
    const int index = GetSocketIndex(socket);
    if (index >= 0) FreeSocket(index);
    return index;
}

int GetSocketIndex(const vxSocket* socket) {
    if (socket == nullptr) return -1;
    for (int i = 0; i < kSocketSlots; ++i)
        if (g_SocketPool[i].socket == socket) return i;
    return -1;
}

void PollServersOnly() {
    SOCKET_AutoMutex lock;
    for (SSocketSlot& slot : g_SocketPool)
        if (slot.inUse && slot.server != nullptr) slot.server->Process();
}

void ProcessNetworking() {
    vxSocket::CheckNetworkConnectionState();
    const bool rescan = vxSocket::CheckMulticastScopes();
    {
        SOCKET_AutoMutex lock;
        for (int i = 0; i < kSocketSlots; ++i) {
            SSocketSlot& slot = g_SocketPool[i];
            if (!slot.inUse) continue;
            if (vxServer* server = slot.server) {
                if (rescan && server->m_pSocket != nullptr && server->m_pSocket->m_multicast)
                    server->m_pSocket->UpdateMulticastGroups(vxSocket::GetMulticastScopes());
                server->Process();
                continue;
            }
            vxSocket* socket = slot.socket;
            if (socket == nullptr) continue;
            if (rescan && socket->m_multicast) socket->UpdateMulticastGroups(vxSocket::GetMulticastScopes());
            socket->ProcessWrap();
            if (socket->m_pRecvBuffer == nullptr || slot.owner != nullptr || socket->m_bSocketConnecting ||
                socket->m_bWSConnecting || socket->m_backgroundGreeting)
                continue;
            if (IsStreamType(socket->m_Type))
                socket->ReadAndProcessDataStream(nullptr);
            else if (IsDatagramType(socket->m_Type))
                socket->ProcessUDP();
        }
        RelyTick();
    }
}

// ---- events --------------------------------------------------------------------------
// Each map is built under the data-structure lock (every AsyncMap call takes
// it; the data event's buffer reference is added inside one hold) and queued
// after it is released: queuing takes "HttpMutex", which comes first.

void ThrowConnectingSocketNetworkEvent(int serverId, int socketId, int port, int otherPort, const char* address,
                                       bool connected) {
    const int map = AsyncMap_Create();
    AsyncMap_AddReal(map, "type", connected ? kEventConnect : kEventDisconnect);
    AsyncMap_AddReal(map, "id", serverId);
    AsyncMap_AddReal(map, "socket", socketId);
    AsyncMap_AddReal(map, "port", port);
    AsyncMap_AddReal(map, "other_port", otherPort);
    AsyncMap_AddString(map, "ip", address);
    CreateAsynEventWithDSMap(map, ASYNC_EVENT_NETWORKING);
}

void ThrowNetworkEvent(int socketId, int buffer, int size, int messageType) {
    SOCKET_AutoMutex socketLock;
    int map;
    {
        DS_AutoMutex lock;
        map = AsyncMap_Create();
        AsyncMap_AddReal(map, "type", kEventData);
        AsyncMap_AddReal(map, "id", socketId);
        AsyncMap_AddReal(map, "size", size);
        const vxSocket* address = nullptr;
        if (socketId >= 0 && socketId < kSocketSlots && g_SocketPool[socketId].inUse) {
            const SSocketSlot& slot = g_SocketPool[socketId];
            if (slot.owner != nullptr) AsyncMap_AddReal(map, "server", slot.owner->m_socketId);
            address = slot.server != nullptr ? slot.server->m_pSocket : slot.socket;
        }
        RValue ref{};
        ref.v64 = int64_t((uint64_t(BUFFER_REF_TAG) << 32) | uint32_t(buffer));
        ref.kind = VALUE_REF;
        F_DsMapAdd_Internal(map, "buffer", &ref);
        AsyncMap_AddString(map, "ip", address != nullptr ? address->m_address : "");
        AsyncMap_AddReal(map, "port", address != nullptr ? address->m_port : 0);
        if (messageType >= 0) AsyncMap_AddReal(map, "message_type", messageType);
    }
    CreateAsynEventWithDSMapAndBuffer(map, buffer, ASYNC_EVENT_NETWORKING);
}

void ThrowNonBlockingConnectSocketNetworkEvent(int socketId, bool succeeded) {
    SOCKET_AutoMutex socketLock;
    const int map = AsyncMap_Create();
    AsyncMap_AddReal(map, "type", kEventConnectResult);
    AsyncMap_AddReal(map, "socket", socketId);
    AsyncMap_AddReal(map, "id", socketId);
    AsyncMap_AddReal(map, "succeeded", succeeded ? 1 : 0);
    const vxSocket* socket = socketId >= 0 && socketId < kSocketSlots && g_SocketPool[socketId].inUse
                                 ? g_SocketPool[socketId].socket
                                 : nullptr;
    AsyncMap_AddString(map, "ip", socket != nullptr ? socket->m_address : "");
    AsyncMap_AddReal(map, "port", socket != nullptr ? socket->m_port : 0);
    CreateAsynEventWithDSMap(map, ASYNC_EVENT_NETWORKING);
}

void QuitNetworkingFunctions() {
    for (int i = 0; i < kSocketSlots; ++i) FreeSocket(i);
}
