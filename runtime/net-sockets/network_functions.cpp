// The network built-ins: sockets and servers, connects, sends, name
// resolution, time-outs and the configuration options.
#include <cstring>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/net-sockets/reliable_udp.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

namespace {

// The flag makes vxSocket::Startup run on the first call and be skipped while the flag stays set.
// The test and the set are two separate steps, so callers take SOCKET_AutoMutex first. The
// built-ins that create, connect, broadcast or resolve call this before touching a socket, so no
// script call is needed to start the layer.
void StartSocketLayer() {
    if (!g_SocketInitDone) {
        vxSocket::Startup();
        g_SocketInitDone = true;
    }
}

// The range test comes before the pool access, so a script may pass any number. The -1 that a
// failed create returns is simply not in use, and the last index accepted is kSocketSlots - 1.
bool SlotInUse(int index) { return index >= 0 && index < kSocketSlots && g_SocketPool[index].inUse; }

// The socket a socket argument names, or null.
vxSocket* SocketAt(int index) { return SlotInUse(index) ? g_SocketPool[index].socket : nullptr; }

// The slot's socket or its server's listening socket.
vxSocket* SocketOrListener(int index) {
    if (!SlotInUse(index)) return nullptr;
    const SSocketSlot& slot = g_SocketPool[index];
    // A slot holds either a plain socket or a server, and the plain socket is taken first. The
    // result can still be null, so callers test it.
    if (slot.socket != nullptr) return slot.socket;
    return slot.server != nullptr ? slot.server->m_pSocket : nullptr;
}

// The bytes a send may read: a size that is negative or beyond the buffer's
// capacity is refused (-1), so nothing is read outside it.
bool SendRange(int bufferIndex, int size, IBuffer*& buffer) {
    // The looked-up buffer is handed back through the reference even when the size is then
    // refused, so callers must go by the return value and not by the pointer.
    buffer = GetIBuffer(bufferIndex);
    if (buffer == nullptr) return false;
    // The sign is tested before the cast, because -1 as uint32_t would become 4294967295. With an
    // m_size of 256, sizes 0 to 256 pass and 257 is refused.
    return size >= 0 && uint32_t(size) <= buffer->m_size;
}

// Gives only an index. SendRange or GetIBuffer still has to look it up and deal with a buffer that
// does not exist.
int BufferIndexArg(RValue* args, int i) { return VXGetRef(args, i, int(BUFFER_REF_TAG), 0, nullptr, true); }

// Shared by both create built-ins, which hold the lock around it. The port counts only when ext is
// true.
void CreateSocketCommon(RValue& result, int type, bool ext, int port) {
    if (type == eSocketType_bluetooth) {
        VXError("Error: Bluetooth not yet implemented");
        return;
    }
    StartSocketLayer();
    // The slot is reserved before the socket is made, because the socket stores its own slot
    // number. With no slot left, nothing has been allocated yet and there is nothing to undo.
    const int slot = AllocSocket();
    if (slot < 0) {
        VXError("Cannot allocate any more sockets");
        return;
    }
    auto* socket = new vxSocket(type, kSocketMessageLimit);
    socket->m_socketId = slot;
    socket->AllocateBuffer(65536);
    // The socket goes into the pool before it is opened or bound, so that a failed bind can be
    // undone through FreeSocket with the slot number alone.
    g_SocketPool[slot].socket = socket;
    if (ext) {
        socket->CreateSocket();
        // The ext form opens the socket at once and binds it to the given port, except for type 3,
        // which is opened but not bound. A failed bind gives the slot back and returns -1 to the
        // script.
        if (type != 3 && socket->BindAny(port) != 0) {
            FreeSocket(slot);
            VXSetReal(&result, -1);
            return;
        }
    } else if (IsDatagramType(type)) {
        // Without ext, only datagram types are opened here. Other types leave with a slot and a
        // buffer but without a CreateSocket call.
        socket->CreateSocket();
    }
    VXSetReal(&result, slot);
}

// The port 0 is a filler, since ext is false and the port is then not read.
void F_NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    CreateSocketCommon(result, VXGetInt32(args, 0), false, 0);
}

void F_NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    CreateSocketCommon(result, VXGetInt32(args, 0), true, VXGetInt32(args, 1));
}

void CreateServer(RValue& result, RValue* args, bool raw) {
    SOCKET_AutoMutex lock;
    const int type = VXGetInt32(args, 0);
    const int port = VXGetInt32(args, 1);
    const int limit = VXGetInt32(args, 2);
    // Together with the next check this admits limits from 1 to 1014: 1014 passes, 1015 stops here
    // and 0 stops below. Both run before a slot is taken, so a refusal leaves the pool unchanged.
    if (limit >= 1015) {
        VXError("Maximum number of clients for server must be less than %d on this platform", 1014);
        return;
    }
    if (limit < 1) {
        VXError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == eSocketType_bluetooth) {
        VXError("Error: Bluetooth not yet implemented");
        return;
    }
    if (type == eSocketType_wss) {
        VXError("Error: WSS not yet implemented");
        return;
    }
    StartSocketLayer();
    const int slot = AllocSocket();
    if (slot < 0) {
        VXError("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new vxServer(raw);
    // Stored before Init for the same reason as a plain socket: the failure path below needs only
    // the slot number to release the server.
    g_SocketPool[slot].server = server;
    if (server->Init(type, port, limit, false) < 0) {
        FreeSocket(slot);
        VXSetReal(&result, -1);
        return;
    }
    // The server learns its slot only after Init has succeeded.
    server->SetSocketID(slot);
    VXSetReal(&result, slot);
}

void F_NetworkCreateServer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CreateServer(result, args, false);
}
void F_NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CreateServer(result, args, true);
}

// One body for the four connect built-ins. raw selects a connection without the greeting step,
// background forces an asynchronous connect for this call, and checkCount is set by the two
// non-raw variants, which insist on exactly three arguments.
void ConnectCommon(RValue& result, int argc, RValue* args, bool raw, bool background, bool checkCount) {
    SOCKET_AutoMutex lock;
    if (checkCount && argc != 3) {
        VXError("Illegal argument count");
        return;
    }
    StartSocketLayer();
    const int index = VXGetInt32(args, 0);
    vxSocket* socket = SocketAt(index);
    if (socket == nullptr) {
        VXError("Illegal socket index");
        return;
    }
    const char* host = VXGetString(args, 1);
    const int port = VXGetInt32(args, 2);
    // Remembered on the socket before connecting. The send built-ins compare it with their own
    // kind and print a warning when raw and non-raw calls are mixed.
    socket->m_raw = raw;
    // The asynchronous setting is a global that scripts also change through network_set_config
    // option 1. It is saved, overridden for this one call and put back below. The lock is held
    // throughout, and an early return added in between would leave the override switched on for
    // later connects.
    const bool saved = g_network_async_connect;
    if (background) g_network_async_connect = true;
    int r;
    // Only a raw, non-background connect on a non-WebSocket type calls Connect directly. The other
    // combinations, raw WebSockets included, go through ConnectWrap, whose last argument is true
    // for non-raw connections.
    if (raw && !background && !(socket->m_Type == eSocketType_ws || socket->m_Type == eSocketType_wss))
        r = socket->Connect(host, port);
    else
        r = socket->ConnectWrap(host, port, !raw);
    g_network_async_connect = saved;
    // A background connect reports which socket was started, the others report the connect result
    // itself. For socket 5 and a result of 0, the async built-ins return 5 and the plain ones
    // return 0.
    if (background)
        VXSetReal(&result, r >= 0 ? index : -1);
    else
        VXSetReal(&result, r);
}

void F_NetworkConnect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ConnectCommon(result, argc, args, false, false, true);
}
void F_NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ConnectCommon(result, argc, args, true, false, false);
}
void F_NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ConnectCommon(result, argc, args, false, true, true);
}
void F_NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ConnectCommon(result, argc, args, true, true, false);
}

// The stream socket of a send built-in's slot; the wrong kinds print their
// line (named after the built-in) and give null.
vxSocket* StreamSocketFor(const char* name, int index) {
    // An unused slot gives null without printing a line, unlike the two wrong kinds below.
    if (!SlotInUse(index)) return nullptr;
    vxSocket* socket = g_SocketPool[index].socket;
    if (socket == nullptr) {
        dbg_csol->Output("%s() - can only be used on TCP sockets (not servers)\n", name);
        return nullptr;
    }
    if (!IsStreamType(socket->m_Type)) {
        dbg_csol->Output("%s() - can only be used on TCP sockets\n", name);
        return nullptr;
    }
    return socket;
}

void F_NetworkSendPacket(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    // Set first, so that each early return below leaves -1 as the script's result.
    VXSetReal(&result, -1);
    vxSocket* socket = StreamSocketFor("network_send_packet", VXGetInt32(args, 0));
    if (socket == nullptr) return;
    // Only a warning: the send still goes ahead.
    if (socket->m_raw)
        dbg_csol->Output(
            "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw "
            "APIs.\n");
    IBuffer* buffer = nullptr;
    if (!SendRange(BufferIndexArg(args, 1), VXGetInt32(args, 2), buffer)) return;
    const int size = VXGetInt32(args, 2);
    // WebSocket types have their own framing and go through SendWSPacket, whose third argument is
    // true here and false in network_send_raw.
    if (socket->m_Type == eSocketType_ws || socket->m_Type == eSocketType_wss)
        VXSetReal(&result, socket->SendWSPacket(buffer->m_pData, size, true, false));
    else
        VXSetReal(&result, socket->SendPacket(buffer->m_pData, size));
}

void F_NetworkSendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SOCKET_AutoMutex lock;
    VXSetReal(&result, -1);
    int options = 0;
    const bool withOptions = argc > 3;
    if (withOptions) {
        options = VXGetInt32(args, 3);
        // Bit 1 asks for binary and bit 2 for text, so both together contradict each other. A
        // value of 4 passes this test and is caught by the next one, while 7 stops here because
        // its low two bits are both set.
        if ((options & 3) == 3) {
            VXError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
            return;
        }
        if (options > 3) {
            VXError("network_send_raw() - Invalid 'options' parameter");
            return;
        }
    }
    vxSocket* socket = StreamSocketFor("network_send_raw", VXGetInt32(args, 0));
    if (socket == nullptr) return;
    if (!socket->m_raw)
        dbg_csol->Output(
            "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw "
            "APIs.\n");
    const int size = VXGetInt32(args, 2);
    IBuffer* buffer = nullptr;
    const int bufferIndex = BufferIndexArg(args, 1);
    const bool ws = socket->m_Type == eSocketType_ws || socket->m_Type == eSocketType_wss;
    // The binary and text options apply to WebSocket types only. A call without the fourth
    // argument has options 0 and passes both checks on any stream socket.
    if (!ws && (options & 1)) {
        VXError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (!ws && (options & 2)) {
        VXError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    if (!SendRange(bufferIndex, size, buffer)) return;
    // Text is sent only when bit 2 is set, so options 0 and 1 both pass false. Other stream
    // sockets use Write rather than SendPacket, which network_send_packet uses.
    if (ws)
        VXSetReal(&result, socket->SendWSPacket(buffer->m_pData, size, false, (options & 2) != 0));
    else
        VXSetReal(&result, socket->Write(buffer->m_pData, size));
}

// Common to the framed and raw UDP sends. It takes no lock itself, so callers must hold
// SOCKET_AutoMutex. Failures found here return -1.
int SendUdp(int index, const char* host, int port, int bufferIndex, int size, bool framed, const char* name) {
    if (!SlotInUse(index)) return -1;
    IBuffer* buffer = nullptr;
    // Checked before the paths split, so the reliable path is covered too, although it passes on
    // the buffer index and not the pointer.
    if (!SendRange(bufferIndex, size, buffer)) return -1;
    const SSocketSlot& slot = g_SocketPool[index];
    // Reliable delivery needs a framed send and a plain socket with m_reliable set through
    // network_set_config. Raw sends and servers take the ordinary path below.
    if (framed && slot.socket != nullptr && slot.socket->m_reliable) {
        if (IsStreamType(slot.socket->m_Type)) {
            dbg_csol->Output("%s() - can only send UDP on UDP sockets\n", name);
            return -1;
        }
        return RelySendReliable(index, host, port, bufferIndex, size);
    }
    // A server may send too, through its listening socket, provided that is not a stream type.
    vxSocket* socket = SocketOrListener(index);
    if (socket == nullptr) return -1;
    if (IsStreamType(socket->m_Type)) {
        dbg_csol->Output("%s() - can only send UDP on UDP sockets\n", name);
        return -1;
    }
    return socket->SendUDPPacket(host, port, buffer->m_pData, size, framed);
}

void F_NetworkSendUdp(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    VXSetReal(&result, SendUdp(VXGetInt32(args, 0), VXGetString(args, 1), VXGetInt32(args, 2), BufferIndexArg(args, 3),
                               VXGetInt32(args, 4), true, "network_send_udp"));
}

void F_NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    VXSetReal(&result, SendUdp(VXGetInt32(args, 0), VXGetString(args, 1), VXGetInt32(args, 2), BufferIndexArg(args, 3),
                               VXGetInt32(args, 4), false, "network_send_udp_raw"));
}

void F_NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    StartSocketLayer();
    VXSetReal(&result, -1);
    const int bufferIndex = BufferIndexArg(args, 2);
    IBuffer* buffer = GetIBuffer(bufferIndex);
    if (buffer == nullptr) {
        VXError("Illegal Buffer ID");
        return;
    }
    const int index = VXGetInt32(args, 0);
    if (!SlotInUse(index)) {
        dbg_csol->Output("network_send_broadcast - invalid socket ID specified (%d)\n", index);
        return;
    }
    vxSocket* socket = SocketOrListener(index);
    if (socket == nullptr) return;
    if (IsStreamType(socket->m_Type)) {
        dbg_csol->Output("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    const int size = VXGetInt32(args, 3);
    // The same range rule as SendRange, written out here because a missing buffer raises an error
    // in this built-in instead of quietly returning -1.
    if (size < 0 || uint32_t(size) > buffer->m_size) return;
    const int r = socket->Broadcast(VXGetInt32(args, 1), buffer->m_pData, size);
    // Success reports the size asked for, not the value Broadcast gave. With size 32, a result of
    // 40 becomes 32, while a negative result is passed on unchanged.
    VXSetReal(&result, r < 0 ? r : size);
}

void F_NetworkResolve(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    StartSocketLayer();
    char* text = vxSocket::ResolveToString(VXGetString(args, 0));
    // A name that cannot be resolved gives the script an empty string, not an undefined value.
    VXCreateString(&result, text != nullptr ? text : "");
    KV_FREE(text);
}

void F_NetworkDestroy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    FreeSocket(VXGetInt32(args, 0));
    VXSetUndefined(&result);
}

void F_NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SOCKET_AutoMutex lock;
    // 0 remains the result when the index names neither a socket nor a server's listener.
    VXSetReal(&result, 0);
    vxSocket* socket = SocketOrListener(VXGetInt32(args, 0));
    if (socket != nullptr) VXSetReal(&result, socket->SetTimeout(VXGetInt32(args, 1), VXGetInt32(args, 2)));
}

void F_NetworkSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SOCKET_AutoMutex lock;
    VXSetReal(&result, 0);
    // This built-in is registered with -1 in place of an argument count, so it checks argc itself,
    // here and before each optional argument is read.
    if (argc < 1) {
        VXError("network_set_config : unknown parameter");
        return;
    }
    const int option = VXGetInt32(args, 0);
    // Options 0 and 1 change globals and take the value as second argument. They are handled first
    // because the later options read that argument as a socket index.
    if (option == 0 || option == 1) {
        if (argc < 2) return;
        if (option == 0)
            g_network_connect_timeout = VXGetInt32(args, 1);
        else
            g_network_async_connect = VXGetBool(args, 1);
        return;
    }
    // Unknown options return -1 as well as raising the error, whereas a known option with too few
    // arguments or an unused slot quietly keeps the 0 set above.
    if (option < 2 || option > 8) {
        VXSetReal(&result, -1);
        VXError("network_set_config : unknown parameter");
        return;
    }
    if (argc < 2) return;
    const int index = VXGetInt32(args, 1);
    if (!SlotInUse(index)) return;
    SSocketSlot& slot = g_SocketPool[index];
    switch (option) {
    // Option 2 switches m_reliable on and option 3 switches it off. SendUdp reads the flag on each
    // framed send, so a change takes effect from the next one.
    case 2:
    case 3:
        if (slot.server != nullptr) {
            VXError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                : "unable to disable reliable UDP on a server it must be a socket");
            return;
        }
        if (slot.socket != nullptr) slot.socket->m_reliable = option == 2;
        return;
    case 4:
        // One of the options whose own result reaches the script; it also accepts a server,
        // through its listener.
        if (vxSocket* s = SocketOrListener(index)) VXSetReal(&result, s->AvoidTimeWait());
        return;
    case 5:
        if (slot.server != nullptr) {
            VXError("unable to set WS Protocol on a server it must be a socket");
            return;
        }
        // Without a third argument the call does nothing and the result stays 0.
        if (slot.socket != nullptr && argc > 2) slot.socket->SetWSProtocol(VXGetString(args, 2));
        return;
    case 6:
    // Option 6 passes true and option 7 false, for a plain socket or a server's listener.
    case 7:
        if (vxSocket* s = SocketOrListener(index)) s->SetMulticast(option == 6);
        return;
    case 8:
        if (vxSocket* s = SocketOrListener(index); s != nullptr && argc > 2) s->m_messageLimit = VXGetInt32(args, 2);
        return;
    // Not reached, since the range check above lets through only 2 to 8 and each of those has a
    // case.
    default:
        return;
    }
}

}  // namespace

// Entry point for other runtime code. It takes the lock that SendUdp relies on, and it sends
// unframed, so the reliable path is not used even on a socket with m_reliable set.
int NetworkSendUdpRaw(int socketId, const char* host, int port, int buffer, int size) {
    SOCKET_AutoMutex lock;
    return SendUdp(socketId, host, port, buffer, size, false, "network_send_udp_raw");
}

void InitNetworkingFunctions() {
    {
        // The inner block limits the lock to resetting the pool, so it is released before the
        // built-ins are registered.
        SOCKET_AutoMutex lock;
        for (SSocketSlot& slot : g_SocketPool) slot = SSocketSlot{};
    }
    Function_Add("network_create_socket", F_NetworkCreateSocket, 1, false);
    Function_Add("network_create_socket_ext", F_NetworkCreateSocketExt, 2, false);
    Function_Add("network_create_server", F_NetworkCreateServer, 3, false);
    Function_Add("network_create_server_raw", F_NetworkCreateServerRaw, 3, false);
    Function_Add("network_connect", F_NetworkConnect, 3, false);
    Function_Add("network_connect_raw", F_NetworkConnectRaw, 3, false);
    Function_Add("network_connect_async", F_NetworkConnectAsync, 3, false);
    Function_Add("network_connect_raw_async", F_NetworkConnectRawAsync, 3, false);
    Function_Add("network_send_packet", F_NetworkSendPacket, 3, false);
    Function_Add("network_send_raw", F_NetworkSendRaw, 3, false);
    Function_Add("network_send_broadcast", F_NetworkSendBroadcast, 3, false);
    Function_Add("network_send_udp", F_NetworkSendUdp, 5, false);
    Function_Add("network_send_udp_raw", F_NetworkSendUdpRaw, 5, false);
    Function_Add("network_resolve", F_NetworkResolve, 1, false);
    Function_Add("network_destroy", F_NetworkDestroy, 1, false);
    Function_Add("network_set_timeout", F_NetworkSetTimeout, 3, false);
    Function_Add("network_set_config", F_NetworkSetConfig, -1, false);
}
