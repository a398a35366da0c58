#pragma once
// Script sockets: one vxSocket per TCP, UDP or WebSocket socket of a script
// (or client a server accepted), standing on the BSD socket interface. The
// platform members (creation, binding, reads and writes, name resolution,
// connects, datagrams, broadcast and multicast), the readiness set
// CFD_Sets, the packet framing and WebSocket frames, and the greeting
// between a client and a server of this runtime.
//
// All of it runs on the main thread under the socket lock (socket_table.h).
// Linux has no SO_NOSIGPIPE: every send carries MSG_NOSIGNAL instead, so a
// write to a closed peer gives an error result and never a signal.
#include <poll.h>

#include <cstdint>
#include <set>

class vxServer;
class IBuffer;
class RawWebSocketClient;
struct WebSocketURL;

enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Stream types 0, 3, 6, 7; datagram types 1, 4, 5.
inline bool IsStreamType(int type) { return type == 0 || type == 3 || type == 6 || type == 7; }
inline bool IsDatagramType(int type) { return type == 1 || type == 4 || type == 5; }

// The little-endian 32-bit words of the wire formats.
inline uint32_t WordLE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutWordLE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Framed packet header words (little-endian on the wire).
inline constexpr uint32_t kPacketTag = 0xDEADC0DEu;
inline constexpr int32_t kPacketHeaderSize = 12;
inline constexpr uint32_t kDebugPacketTag = 0xBE11C0DEu;
inline constexpr int32_t kDebugPacketHeaderSize = 44;
// The shortest debugger packet: tag, header word, size and command (a
// command without fields, such as pause, is no longer).
inline constexpr int32_t kDebugPacketMinSize = 16;

inline constexpr int32_t kSocketMessageLimit = 67108864;  // sockets made by the built-ins
inline constexpr int32_t kServerMessageLimit = 4194304;   // a server's listening socket and its clients

// Socket states.
enum : int32_t {
    kSocketIdle = 0,
    kSocketGreeting = 1,  // banner sent, the client's answer awaited
    kSocketConnected = 2,
    kSocketClosed = 3,
    kSocketUpgrade = 4,  // the WebSocket upgrade request awaited
};

// Input of an incomplete message carried from one read to the next, and the
// bytes of an over-size message still to be passed over.
struct vxSocketAcc {
    ~vxSocketAcc();
    // Moves n bytes (which may lie inside m_pBuffer) to its start.
    void Store(const uint8_t* data, int32_t n);
    // Appends n bytes behind the carried ones.
    void Append(const uint8_t* data, int32_t n);

    uint8_t* m_pBuffer = nullptr;
    int32_t m_used = 0;
    int32_t m_maxSize = 0;
    int32_t m_skip = 0;
};

class vxSocket;

// A readiness set of at most 1024 sockets over poll.
class CFD_Sets {
public:
    enum { kCapacity = 1024, kRead = 0, kWrite = 1, kError = 2 };
    bool add(vxSocket* pSocket, bool read, bool write, bool error);
    bool remove(vxSocket* socket);
    int poll(int waitMilliseconds);
    bool FDIsSet_by_index(int index, int kind) const;
    bool FDIsSet_by_vxSocket(vxSocket* socket, int kind) const;
    int find_idx_by_vxSocket(const vxSocket* socket) const;
    int count() const { return m_sock_count; }
    vxSocket* GetvxSocket(int index) const;

private:
    pollfd m_records[kCapacity] = {};
    vxSocket* m_sockets[kCapacity] = {};
    int32_t m_sock_count = 0;
};

class vxSocket {
public:
    vxSocket(int type, int32_t limit);
    vxSocket(int descriptor, int type, int32_t limit, bool withBuffer);
    ~vxSocket();
    vxSocket(const vxSocket&) = delete;
    vxSocket& operator=(const vxSocket&) = delete;

    // ---- platform --------------------------------------------------------------------
    static int Startup();
    // Nothing to set up or tear down beyond Startup on this platform.
    static int Init() { return 0; }
    static void Quit() {}
    static void ShutDown() {}
    static void DumpError() {}
    // 2 when the platform reports a usable network, else 0. Asking for a
    // connection requests nothing: the answer is the same state.
    static int GetNetworkConnectionState();
    static int RequestNetworkConnection(bool) { return GetNetworkConnectionState(); }
    static int RequestNetworkConnectionSync() { return GetNetworkConnectionState(); }
    static void CheckNetworkConnectionState() {}
    static std::set<uint32_t> ProbeMulticastScopes();
    static bool CheckMulticastScopes();
    static const std::set<uint32_t>& GetMulticastScopes() { return multicast_scopes; }
    // A new 28-byte IPv6 socket address (port 0), freed with KV_FREE; null when
    // the host cannot be resolved (m_LastError holds the getaddrinfo code).
    static void* Resolve(const char* host);
    // A new 64-byte numeric address text (KV_FREE), or null.
    static char* ResolveToString(const char* host);
    static bool SockaddrGetIP(const void* address, char* text, int size);

    int CreateSocket();
    int Bind(const void* address, int length);
    // Binds to the IPv6 any address at the port.
    int BindAny(int port);
    // Binds to 127.0.0.1 (IPv4-mapped) at the port.
    int BindLoopback(int port);
    int Listen(int backlog);
    int Accept();
    int Read(void* buffer, int size, int flags);
    int ReadFrom(void* buffer, int size, int flags, char** address, int* port);
    int Peek();
    int Write(const void* data, int length);
    void Close();
    int Connect(const char* host, int port);
    int ProcessBackgroundConnect();
    void ResolveIP();
    int SendTo(const char* host, int port, const void* data, int length);
    int Broadcast(int port, const void* data, int length);
    int SetTimeout(int readMs, int writeMs);
    int AvoidTimeWait();
    void SetMulticast(bool on);
    void UpdateMulticastGroups(const std::set<uint32_t>& scopes);

    // ---- buffers, framing, delivery ---------------------------------------------------
    void AllocateBuffer(int32_t size);
    // Cuts the next message out of [cursor, end); see the .cpp.
    bool UnpackKVS(uint8_t*& cursor, uint8_t*& end, uint8_t*& data, int32_t& length);
    bool UnpackWS(uint8_t*& cursor, uint8_t*& end, uint8_t*& data, int32_t& length, bool& text);
    bool ReadAndProcessDataStream(vxServer* server);
    void ProcessUDP();
    // messageType -1: none.
    void SendDataToEvent(int32_t length, const uint8_t* data, int messageType);
    void HandleMessage(vxServer* server, uint8_t* data, int32_t length, int messageType);
    int SendPacket(const void* data, int32_t length);
    int SendUDPPacket(const char* host, int port, const void* data, int32_t length, bool framed);
    int SendWSPacket(const void* data, int32_t length, bool withHeader, bool text);
    bool IsServerSide() const { return m_pServer != nullptr; }

    // ---- connect and greeting ----------------------------------------------------------
    int ConnectWrap(const char* text, int port, bool handshake);
    void ProcessWrap();
    int ProcessKVSHandshake();
    int ProcessKVSHandshakeData1();
    int ProcessKVSHandshakeData2();
    void SetWSProtocol(const char* text);
    void StartWSConnection();
    void CloseWSConnection();

    // platform members
    int m_descriptor = -1;
    int32_t m_Type = 0;
    int32_t m_sendFlags = 0;
    bool m_debugger = false;
    bool m_bSocketConnecting = false;
    bool m_multicast = false;
    bool m_broadcastSet = false;
    int64_t m_connectStart = 0;
    int32_t m_socketId = -1;
    char m_address[64] = {};
    int32_t m_port = 0;
    int32_t m_otherPort = 0;
    int32_t m_readTimeout = 120;
    int32_t m_writeTimeout = 120;
    std::set<uint32_t> m_joinedScopes;

    // framing members
    int32_t m_state = kSocketIdle;
    bool m_raw = false;
    bool m_reliable = false;
    uint8_t* m_pRecvBuffer = nullptr;
    int32_t m_recvBufferSize = 0;
    uint8_t* m_pSendBuffer = nullptr;
    int32_t m_SendBufferSize = 0;
    vxSocketAcc m_acc;
    vxSocketAcc m_wsAcc;
    int32_t m_messageLimit = kSocketMessageLimit;
    vxServer* m_pServer = nullptr;
    uint8_t* m_pFragments = nullptr;
    int32_t m_fragmentCapacity = 0;
    int32_t m_fragmentFill = 0;
    bool m_wsText = false;
    // A server's client that failed its greeting or upgrade: its server drops
    // it once the read that found it is over.
    bool m_dropPending = false;

    // greeting members
    bool m_handshakeWanted = false;
    bool m_greetingExpected = false;
    int32_t m_handshakeStep = 0;
    int64_t m_stepStart = 0;
    bool m_bWSConnecting = false;
    bool m_backgroundGreeting = false;
    char* m_wsProtocol = nullptr;
    WebSocketURL* m_wsURL = nullptr;           // owned
    RawWebSocketClient* m_wsClient = nullptr;  // owned

    static std::set<uint32_t> multicast_scopes;
    static int64_t next_multicast_refresh;
    static int m_LastError;

private:
    bool GrowSendBuffer(int32_t size);
    void FinishBackgroundStage(bool succeeded);
};

// Whether the platform reports a usable network (set by the platform layer
// at start-up).
extern bool (*g_pGetIsNetworkConnected)();

// Logs the bytes of a message when the runtime's network debug output is on.
extern bool g_DebugNetworkOutput;
void debug_display_buffer(const uint8_t* data, int32_t length);
