// Script servers: accepting and refusing clients, the server's side of the
// greeting, the WebSocket upgrade of incoming connections, the routing of
// messages to events, and disconnection.
#include "runtime/net-sockets/vx_server.h"

#include <sys/socket.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/sha1.h"
#include "runtime/io/base64.h"
#include "runtime/net-sockets/greeting.h"
#include "runtime/net-sockets/socket_table.h"

SDebuggerServerHooks g_DebuggerServerHooks;
KV_SEAM(g_DebuggerServerHooks, packet, connected, disconnected);

namespace {

constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

void DebuggerPacket(vxSocket* client, const uint8_t* data, int32_t length) {
    if (g_DebuggerServerHooks.packet) g_DebuggerServerHooks.packet(client, data, length);
}
void DebuggerConnected() {
    if (g_DebuggerServerHooks.connected) g_DebuggerServerHooks.connected();
}
void DebuggerDisconnected() {
    if (g_DebuggerServerHooks.disconnected) g_DebuggerServerHooks.disconnected();
}

void SendConfirmation(vxServer* server, vxSocket* client) {
    uint8_t reply[kServerConfirmationSize];
    PutWordLE(reply, kServerProof1);
    PutWordLE(reply + 4, kServerProof2);
    PutWordLE(reply + 8, kServerConfirmationSize);
    if (server->m_Type == eSocketType_ws)
        client->SendWSPacket(reply, sizeof reply, false, false);
    else
        client->Write(reply, sizeof reply);
}

}  // namespace

void WebSocketAcceptValue(const char* key, size_t keyLength, char out[29]) {
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, key, unsigned(keyLength));
    SHA1Input(&sha, kWebSocketGuid, unsigned(sizeof kWebSocketGuid - 1));
    SHA1Result(&sha);
    unsigned char digest[20];
    SHA1Bytes(&sha, digest);
    base64_encode(digest, 20, out, 29);
}

vxServer::vxServer(bool raw) : m_raw(raw) {
    m_pBuffer = static_cast<uint8_t*>(KV_ALLOC(size_t(m_bufferSize)));
    if (!g_SocketInitDone && vxSocket::Startup() == 0) g_SocketInitDone = true;
}

vxServer::~vxServer() {
    // A debugger's client has no socket slot to be freed through: the
    // server closes and frees one still connected.
    if (m_debugger && m_pSet != nullptr) {
        std::vector<vxSocket*> clients;
        for (int i = 0; i < m_pSet->count(); ++i)
            if (vxSocket* s = m_pSet->GetvxSocket(i); s != nullptr && s != m_pSocket) clients.push_back(s);
        for (vxSocket* s : clients) {
            DeleteSocket(s);
            s->Close();
            delete s;
        }
    }
    delete m_pSocket;
    delete m_pSet;
    KV_FREE(m_pBuffer);
}

int vxServer::Init(int type, int port, int limit, bool debugger) {
    m_limit = limit;
    m_Type = type;
    m_debugger = debugger;
    if (type > 7 || type == eSocketType_bluetooth) return -1;
    delete m_pSocket;
    m_pSocket = new vxSocket(type, kServerMessageLimit);
    m_pSocket->m_debugger = debugger;
    m_pSocket->CreateSocket();
    if (m_pSocket->m_descriptor == -1) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        delete m_pSocket;
        m_pSocket = nullptr;
        return -1;
    }
    // The debugger's server pokes values and halts the game: loopback only.
    int r = debugger ? m_pSocket->BindLoopback(port) : m_pSocket->BindAny(port);
    if (r != 0) {
        dbg_csol->Output("cannot bind port ");
        delete m_pSocket;
        m_pSocket = nullptr;
        return r < 0 ? r : -1;
    }
    if (IsStreamType(type)) {
        r = m_pSocket->Listen(5);
        if (r != 0) {
            dbg_csol->Output("cannot listen on selected port");
            delete m_pSocket;
            m_pSocket = nullptr;
            return r < 0 ? r : -1;
        }
    } else {
        // Datagrams are read into the listening socket's own buffer.
        m_pSocket->AllocateBuffer(m_datagramBufferSize);
    }
    m_pSocket->m_port = port;
    delete m_pSet;
    m_pSet = new CFD_Sets();
    m_pSet->add(m_pSocket, true, false, false);
    return 0;
}

void vxServer::SetSocketID(int id) {
    m_socketId = id;
    if (m_pSocket != nullptr) m_pSocket->m_socketId = id;
}

bool vxServer::DeleteSocket(vxSocket* client) {
    if (m_pSet == nullptr || !m_pSet->remove(client)) return false;
    --m_count;
    return true;
}

void vxServer::Process() {
    if (m_pSocket == nullptr) return;
    if (IsStreamType(m_Type))
        ProcessTCP();
    else
        ProcessUDP();
}

void vxServer::Refuse(vxSocket* client) {
    client->ResolveIP();
    dbg_csol->Output("Client Refused: %s\n", client->m_address);
    if (client->Write(kGreetingRefusal, kGreetingRefusalSize) < kGreetingRefusalSize) dbg_csol->Output("send error");
    client->Close();
    delete client;
}

void vxServer::DropClient(vxSocket* client) {
    const int slot = GetSocketIndex(client);
    if (slot >= 0) {
        FreeSocket(slot);  // leaves the set, no longer counts, closes and frees
    } else {
        DeleteSocket(client);
        delete client;
    }
}

void vxServer::MarkDropped(vxSocket* client) { client->m_dropPending = true; }

void vxServer::ProcessTCP() {
    SOCKET_AutoMutex lock;
    if (m_pSet == nullptr || m_pSet->poll(0) <= 0) return;
    // The ready records first: handling one changes the set.
    std::vector<vxSocket*> ready;
    for (int i = 0; i < m_pSet->count(); ++i)
        if (m_pSet->FDIsSet_by_index(i, CFD_Sets::kRead)) ready.push_back(m_pSet->GetvxSocket(i));
    for (vxSocket* s : ready) {
        if (s == m_pSocket) {
            const int d = m_pSocket->Accept();
            if (d == -1) continue;
            auto* client = new vxSocket(d, m_Type, kServerMessageLimit, true);
            client->m_pServer = this;
            client->m_raw = m_raw;
            if (m_count >= m_limit) {
                Refuse(client);
                continue;
            }
            int slot = -1;
            if (m_debugger) {
                client->m_debugger = true;
            } else {
                slot = AllocSocket();
                if (slot < 0) {
                    Refuse(client);
                    continue;
                }
                g_SocketPool[slot].socket = client;
                g_SocketPool[slot].owner = this;
            }
            ++m_count;
            m_pSet->add(client, true, false, false);
            client->ResolveIP();
            dbg_csol->Output("Client(%d) Connected: %s\n", slot, client->m_address);
            client->m_port = m_pSocket->m_port;
            client->m_socketId = slot;
            if (!m_raw && m_Type != eSocketType_ws) {
                client->m_state = kSocketGreeting;
                if (client->Write(kGreetingBanner, kGreetingBannerSize) < kGreetingBannerSize) {
                    dbg_csol->Output("send error");
                    DropClient(client);
                    continue;
                }
            }
            if (m_debugger) {
                // Debugger clients read into a buffer of the datagram size.
                client->AllocateBuffer(m_datagramBufferSize);
            }
            if (m_Type == eSocketType_ws) {
                client->m_state = kSocketUpgrade;
            } else if (m_raw) {
                client->m_state = kSocketConnected;
                ThrowConnectingSocketNetworkEvent(m_socketId, slot, client->m_port, client->m_otherPort,
                                                  client->m_address, true);
            }
            continue;
        }
        if (m_pSet->find_idx_by_vxSocket(s) < 0) continue;  // dropped meanwhile
        const bool read = s->ReadAndProcessDataStream(this);
        if (s->m_dropPending) {
            DropClient(s);
            continue;
        }
        if (read) continue;
        dbg_csol->Output("Client(%d) Disconnected: %s\n", s->m_socketId, s->m_address);
        const int port = s->m_port;
        const int otherPort = s->m_otherPort;
        const std::string address = s->m_address;
        const int state = s->m_state;
        if (s->m_debugger) {
            DebuggerDisconnected();
            DeleteSocket(s);
            s->Close();
            s->m_state = kSocketClosed;
            delete s;
            continue;
        }
        const int slot = GetSocketIndex(s);
        DropClient(s);
        if (state > kSocketGreeting)
            ThrowConnectingSocketNetworkEvent(m_socketId, slot, port, otherPort, address.c_str(), false);
    }
}

void vxServer::ProcessUDP() {
    SOCKET_AutoMutex lock;
    if (m_pSet == nullptr || m_pSet->poll(0) <= 0) return;
    if (!m_pSet->FDIsSet_by_vxSocket(m_pSocket, CFD_Sets::kRead)) return;
    while (true) {
        const int waiting = m_pSocket->Peek();
        if (waiting <= 0) {
            uint8_t probe;
            if (recv(m_pSocket->m_descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT) < 0) return;
        }
        if (waiting > m_bufferSize) {
            m_pBuffer = static_cast<uint8_t*>(KV_REALLOC(m_pBuffer, size_t(m_bufferSize) + 32768));
            m_bufferSize += 32768;
            continue;
        }
        char* from = nullptr;
        int fromPort = 0;
        const int r = m_pSocket->ReadFrom(m_pBuffer, m_bufferSize, MSG_DONTWAIT, &from, &fromPort);
        if (r < 1) return;
        snprintf(m_pSocket->m_address, sizeof m_pSocket->m_address, "%s", from != nullptr ? from : "");
        m_pSocket->m_port = fromPort;
        m_pSocket->m_otherPort = fromPort;
        ProcessDataPacket(m_pSocket, m_pBuffer, r, -1);
    }
}

void vxServer::ProcessDataPacket(vxSocket* client, uint8_t* data, int32_t length, int messageType) {
    if (client->m_state == kSocketGreeting) {
        if (length >= 12 && WordLE(data) == kClientProof1 && WordLE(data + 4) == kClientProof2 &&
            WordLE(data + 8) == uint32_t(kClientAnswerSize)) {
            SendConfirmation(this, client);
            client->m_state = kSocketConnected;
            if (client->m_debugger)
                DebuggerConnected();
            else
                ThrowConnectingSocketNetworkEvent(m_socketId, client->m_socketId, client->m_port, client->m_otherPort,
                                                  client->m_address, true);
        } else {
            dbg_csol->Output("ERROR: login failed\n");
            MarkDropped(client);
        }
        return;
    }
    if (client->m_state == kSocketUpgrade) {
        ProcessWSLogin(client, data, length);
        return;
    }
    if (client->m_state != kSocketConnected && !IsDatagramType(m_Type)) return;
    if (client->m_debugger && length >= 12 && WordLE(data) == kDebugPacketTag &&
        WordLE(data + 4) == uint32_t(kDebugPacketHeaderSize)) {
        if (WordLE(data + 8) == uint32_t(length)) DebuggerPacket(client, data, length);
        return;
    }
    if (IsDatagramType(client->m_Type) && length >= 12 && WordLE(data) == kPacketTag &&
        WordLE(data + 4) == uint32_t(kPacketHeaderSize)) {
        const auto size = int32_t(WordLE(data + 8));
        if (size >= 0 && size <= length - 12) {
            data += 12;
            length = size;
        }
    }
    client->SendDataToEvent(length, data, messageType);
}

void vxServer::ProcessWSLogin(vxSocket* client, uint8_t* data, int32_t length) {
    const auto fail = [&](const char* reason) {
        dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", client->m_socketId, reason);
        MarkDropped(client);
    };
    if (length < 4 || memcmp(data, "GET", 3) != 0) {
        fail("first packet isn't a HTTP request");
        dbg_csol->Output("Request data:");
        for (int32_t i = 0; i < length; ++i) {
            if (data[i] >= 32 && data[i] <= 127)
                dbg_csol->Output(" %c", data[i]);
            else
                dbg_csol->Output(" %02x", data[i]);
        }
        dbg_csol->Output("\n");
        return;
    }
    std::string key;
    bool haveKey = false, haveConnection = false, haveUpgrade = false;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + length;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        const std::string_view line(p, size_t(lineEnd - p));
        p = lineEnd;
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
        if (name == "Sec-WebSocket-Key") {
            key.assign(value);
            haveKey = true;
        } else if (name == "Connection") {
            haveConnection = true;
            if (value.find("Upgrade") == std::string_view::npos) return fail("'Connection' does not contain 'Upgrade'");
        } else if (name == "Upgrade") {
            haveUpgrade = true;
            if (value.substr(0, 9) != "websocket") return fail("'Upgrade' is not 'websocket'");
        }
    }
    if (!haveKey) return fail("'Sec-WebSocket-Key' was not sent");
    if (!haveConnection) return fail("'Connection' was not sent");
    if (!haveUpgrade) return fail("'Upgrade' was not sent");
    char accept[29];
    WebSocketAcceptValue(key.data(), key.size(), accept);
    std::string response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";
    response += accept;
    response += "\r\n\r\n";
    client->Write(response.data(), int(response.size()));
    dbg_csol->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_socketId);
    if (m_raw) {
        client->m_state = kSocketConnected;
        ThrowConnectingSocketNetworkEvent(m_socketId, client->m_socketId, client->m_port, client->m_otherPort,
                                          client->m_address, true);
    } else {
        client->m_state = kSocketGreeting;
        client->SendWSPacket(kGreetingBanner, kGreetingBannerSize, false, false);
    }
}
