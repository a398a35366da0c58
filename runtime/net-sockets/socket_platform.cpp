// The operating-system side of script sockets: dual-stack IPv6 sockets with
// IPv4 mapped in, binding, listening, accepting, reads and writes, name
// resolution, connects (waiting or in the background), datagrams, IPv4
// broadcast with IPv6 all-nodes multicast, and the readiness set.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_socket.h"

// Interface indexes, shared by all sockets: Startup and CheckMulticastScopes replace the whole
// set, Broadcast sends one datagram per entry, and SetMulticast joins the group on each. Replacing
// the set does not touch groups already joined; UpdateMulticastGroups does that per socket.
std::set<uint32_t> vxSocket::multicast_scopes;
// In whole seconds of time(), not in Timing_Time units. Starting at 0 makes the first
// CheckMulticastScopes call probe at once.
int64_t vxSocket::next_multicast_refresh = 0;
// One value for all sockets, so it is meaningful only right after the call that set it. It holds
// resolver codes from Resolve as well as connect results such as -5 and -6.
int vxSocket::m_LastError = 0;

bool (*g_pGetIsNetworkConnected)() = nullptr;
KV_SEAM_POINTER(g_pGetIsNetworkConnected);

namespace {

// Sends never raise SIGPIPE: a closed peer gives an error result.
constexpr int kNoSignal = MSG_NOSIGNAL;

// 2500 becomes 2 s and 500,000 µs. Zero and negative input give a zero timeval, which the socket
// timeout options take as no timeout, so the call waits without limit.
timeval ToTimeval(int milliseconds) {
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = (milliseconds % 1000) * 1000;
    }
    return tv;
}

// FF02::1 is link-local and means nothing without an interface, so scope must be a valid interface
// index. The structure is cleared first because Broadcast passes it uninitialised.
void SetAllNodes(sockaddr_in6& address, uint32_t scope, int port) {
    memset(&address, 0, sizeof address);
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "FF02::1", &address.sin6_addr);
    address.sin6_scope_id = scope;
    address.sin6_port = htons(uint16_t(port));
}

}  // namespace

// ---- readiness set -------------------------------------------------------------------

bool CFD_Sets::add(vxSocket* pSocket, bool read, bool write, bool error) {
    // A socket may be in the set once: a second entry would survive remove, which takes out only
    // the first match.
    assert(find_idx_by_vxSocket(pSocket) < 0);
    // A full set refuses the socket and stays unchanged, so the caller has to look at the result.
    if (m_sock_count >= kCapacity) return false;
    pollfd& record = m_records[m_sock_count];
    record.fd = pSocket->m_descriptor;
    record.events = short((read ? POLLIN : 0) | (write ? POLLOUT : 0) | (error ? POLLPRI : 0));
    record.revents = 0;
    // m_records and m_sockets run in parallel: the same index must mean the same socket in both,
    // and poll, remove and the lookups depend on it.
    m_sockets[m_sock_count++] = pSocket;
    return true;
}

// Fills the hole with the last entry instead of shifting. Removing A from A, B, C leaves C, B, so
// indexes change and a loop by index must look at the same position again.
bool CFD_Sets::remove(vxSocket* socket) {
    const int index = find_idx_by_vxSocket(socket);
    if (index < 0) return false;
    --m_sock_count;
    m_records[index] = m_records[m_sock_count];
    m_sockets[index] = m_sockets[m_sock_count];
    return true;
}

// Returns the number of ready sockets, 0 on timeout or -1 on error. A negative wait blocks without
// limit, 0 only looks.
int CFD_Sets::poll(int waitMilliseconds) {
    // Descriptors may have changed since they were added (a client's connect
    // makes its descriptor late); the records follow the sockets.
    for (int i = 0; i < m_sock_count; ++i) {
        // The system's poll skips negative descriptors, so a closed socket (-1) can stay in the
        // set and simply reports nothing.
        m_records[i].fd = m_sockets[i]->m_descriptor;
        m_records[i].revents = 0;
    }
    return ::poll(m_records, nfds_t(m_sock_count), waitMilliseconds);
}

// Answers from the last poll and asks the system nothing, so the result is as old as that call.
bool CFD_Sets::FDIsSet_by_index(int index, int kind) const {
    assert(index >= 0 && "idx >= 0");
    assert(index < m_sock_count && "idx < m_sock_count");
    static constexpr short kBits[3] = {POLLIN, POLLOUT, POLLPRI};
    if (kind < 0 || kind > 2) return false;
    short bits = kBits[kind];
    // A peer that hung up or failed is ready for reading: its read reports it.
    if (kind == kRead) bits = short(bits | POLLHUP | POLLERR);
    // A failed connect may show up as an error or hang-up. Counting these as writable lets
    // ProcessBackgroundConnect go on to read the socket's error at once instead of waiting for its
    // timeout.
    if (kind == kWrite) bits = short(bits | POLLERR | POLLHUP);
    return (m_records[index].revents & bits) != 0;
}

bool CFD_Sets::FDIsSet_by_vxSocket(vxSocket* socket, int kind) const {
    const int index = find_idx_by_vxSocket(socket);
    assert(index >= 0 && "idx >= 0");
    // Where asserts are compiled out, a socket that is not in the set reads as not ready.
    return index >= 0 && FDIsSet_by_index(index, kind);
}

int CFD_Sets::find_idx_by_vxSocket(const vxSocket* socket) const {
    for (int i = 0; i < m_sock_count; ++i)
        if (m_sockets[i] == socket) return i;
    return -1;
}

vxSocket* CFD_Sets::GetvxSocket(int index) const {
    assert(index >= 0 && "index >= 0");
    assert(index < m_sock_count && "index < m_sock_count");
    return m_sockets[index];
}

// ---- statics -------------------------------------------------------------------------

int vxSocket::Startup() {
    multicast_scopes = ProbeMulticastScopes();
    return 0;
}

int vxSocket::GetNetworkConnectionState() {
    return g_pGetIsNetworkConnected != nullptr && g_pGetIsNetworkConnected() ? 2 : 0;
}

// Collects the index of every multicast-capable interface that has an IPv6 address. An interface
// with several addresses is listed several times, and the set folds these into one. If the list
// can't be read, the result is empty.
std::set<uint32_t> vxSocket::ProbeMulticastScopes() {
    std::set<uint32_t> scopes;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        dbg_csol->Output("getifaddrs: %s\n", strerror(errno));
        return scopes;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if ((entry->ifa_flags & IFF_MULTICAST) == 0 || entry->ifa_addr == nullptr) continue;
        if (entry->ifa_addr->sa_family != AF_INET6) continue;
        const unsigned index = if_nametoindex(entry->ifa_name);
        // if_nametoindex gives 0 when the name is no longer known, for instance if the interface
        // vanished after the list was made.
        if (index != 0) scopes.insert(index);
    }
    freeifaddrs(list);
    return scopes;
}

// Probes at most once in five seconds: after a probe at second 1000, calls up to 1004 return false
// and the one at 1005 probes again. True means that the set was rebuilt, not that it differs.
bool vxSocket::CheckMulticastScopes() {
    const int64_t now = int64_t(time(nullptr));
    if (now < next_multicast_refresh) return false;
    multicast_scopes = ProbeMulticastScopes();
    next_multicast_refresh = now + 5;
    return true;
}

// Turns a name or numeric address into an IPv6 socket address with port 0, which the caller fills
// in and releases with KV_FREE. An IPv4 result comes back mapped, since the sockets here are all
// IPv6. The lookup is synchronous and can block, even for a background connect.
void* vxSocket::Resolve(const char* host) {
    if (host == nullptr) return nullptr;
    // Fixes localhost to the IPv4 loopback, the address BindLoopback listens on, whatever the
    // system would have returned.
    if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Asks only for address families this machine has configured; loopback addresses don't count
    // as such.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* results = nullptr;
    int code = getaddrinfo(host, nullptr, &hints, &results);
    m_LastError = code;
    if (code != 0) {
        // Without a configured address (a machine with loopback only) the
        // numeric forms still resolve.
        hints.ai_flags = AI_NUMERICHOST;
        if (getaddrinfo(host, nullptr, &hints, &results) != 0) {
            dbg_csol->Output("getaddrinfo(%s) - failed with error %d (%s)\n", host, code, gai_strerror(code));
            return nullptr;
        }
        // The numeric form worked, so the code of the first attempt no longer applies. If both
        // attempts fail, that first code is the one kept and logged.
        m_LastError = 0;
    }
    const addrinfo* chosen = nullptr;
    for (const addrinfo* r = results; r != nullptr; r = r->ai_next)
        if (r->ai_family == AF_INET6) {
            // The first IPv6 result wins even if IPv4 results come before it in the list.
            chosen = r;
            break;
        }
    addrinfo* mapped = nullptr;
    if (chosen == nullptr) {
        for (const addrinfo* r = results; r != nullptr; r = r->ai_next)
            if (r->ai_family == AF_INET) {
                const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr.s_addr);
                char text[64];
                snprintf(text, sizeof text, "0000:0000:0000:0000:0000:FFFF:%04x:%04x", a >> 16, a & 0xFFFF);
                addrinfo v6hints{};
                v6hints.ai_family = AF_INET6;
                v6hints.ai_flags = AI_NUMERICHOST;
                code = getaddrinfo(text, nullptr, &v6hints, &mapped);
                m_LastError = code;
                if (code != 0) {
                    dbg_csol->Output("getaddrinfo(%s) - failed with error %d (%s)\n", text, code, gai_strerror(code));
                    freeaddrinfo(results);
                    return nullptr;
                }
                chosen = mapped;
                break;
            }
    }
    void* out = nullptr;
    if (chosen != nullptr) {
        out = KV_ALLOC(sizeof(sockaddr_in6));
        memset(out, 0, sizeof(sockaddr_in6));
        // chosen points into results or mapped, so the copy has to be made before either list is
        // freed.
        memcpy(out, chosen->ai_addr, sizeof(sockaddr_in6));
        reinterpret_cast<sockaddr_in6*>(out)->sin6_port = 0;
    }
    if (mapped != nullptr) freeaddrinfo(mapped);
    freeaddrinfo(results);
    return out;
}

// Returns a KV_ALLOC buffer that the caller releases with KV_FREE, or null if the name doesn't
// resolve or can't be printed.
char* vxSocket::ResolveToString(const char* host) {
    void* address = Resolve(host);
    if (address == nullptr) return nullptr;
    char* text = static_cast<char*>(KV_ALLOC(64));
    if (!SockaddrGetIP(address, text, 64)) {
        KV_FREE(text);
        text = nullptr;
    }
    KV_FREE(address);
    return text;
}

bool vxSocket::SockaddrGetIP(const void* address, char* text, int size) {
    if (size <= 0) return false;
    text[0] = '\0';
    const auto* generic = static_cast<const sockaddr*>(address);
    if (generic->sa_family == AF_INET) {
        const auto* v4 = static_cast<const sockaddr_in*>(address);
        // The comma expression empties the text and yields false when the conversion fails.
        return inet_ntop(AF_INET, &v4->sin_addr, text, socklen_t(size)) != nullptr || (text[0] = '\0', false);
    }
    if (generic->sa_family != AF_INET6) return false;
    const auto* v6 = static_cast<const sockaddr_in6*>(address);
    const uint8_t* b = v6->sin6_addr.s6_addr;
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (memcmp(b, kMapped, 12) == 0) {
        if (inet_ntop(AF_INET, b + 12, text, socklen_t(size)) == nullptr) {
            text[0] = '\0';
            return false;
        }
        return true;
    }
    if (inet_ntop(AF_INET6, &v6->sin6_addr, text, socklen_t(size)) == nullptr) {
        text[0] = '\0';
        return false;
    }
    // Matches fe80::/10: the mask keeps the top two bits of the second byte, so FE80 to FEBF pass
    // and FEC0 doesn't. Such addresses are unique only per link, so the interface index is added,
    // as in fe80::1%3.
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) {
        const size_t used = strlen(text);
        snprintf(text + used, size_t(size) - used, "%%%u", unsigned(v6->sin6_scope_id));
    }
    return true;
}

// ---- members -------------------------------------------------------------------------

int vxSocket::CreateSocket() {
    int platformType;
    int protocol = 0;
    switch (m_Type) {
    case eSocketType_tcp:
    case eSocketType_ws:
    case eSocketType_wss:
        platformType = SOCK_STREAM;
        break;
    case eSocketType_udp:
        platformType = SOCK_DGRAM;
        protocol = IPPROTO_UDP;
        break;
    default:
        return -1;
    }
    // A descriptor the socket already holds is kept, and only the options below are applied to it.
    if (m_descriptor == -1) {
        m_descriptor = socket(AF_INET6, platformType, protocol);
        if (m_descriptor < 0) {
            m_descriptor = -1;
            dbg_csol->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    int r;
    if (m_Type != eSocketType_udp) {
        const int one = 1;
        // Without this the system may hold back small writes to merge them, which would delay
        // short messages such as the greeting's answer.
        if ((r = setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one)) != 0) return r;
        // No SO_NOSIGPIPE here: every send carries MSG_NOSIGNAL.
        linger l{};
        // With m_debugger set, zero linger makes close drop unsent data and reset the connection
        // at once; otherwise close behaves in the default way.
        l.l_onoff = m_debugger ? 1 : 0;
        l.l_linger = 0;
        if ((r = setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l)) != 0) return r;
    }
    const int zero = 0;
    // Lets the IPv6 socket carry IPv4 through mapped addresses, which Resolve, BindLoopback and
    // Broadcast all rely on. It has to be set before the socket is bound.
    if ((r = setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero)) != 0) return r;
    // No process owns the socket's signals, so none is ever sent.
    int on = 1;
    if (ioctl(m_descriptor, FIOASYNC, &on) != 0) dbg_csol->Output("Error: Can't put socket into ASYNC mode\n");
    // Applies the values SetTimeout stored, including those given before the descriptor existed.
    const timeval rt = ToTimeval(m_readTimeout);
    if ((r = setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &rt, sizeof rt)) != 0) return r;
    const timeval wt = ToTimeval(m_writeTimeout);
    if ((r = setsockopt(m_descriptor, SOL_SOCKET, SO_SNDTIMEO, &wt, sizeof wt)) != 0) return r;
    return 0;
}

// The error message reads the port through sockaddr_in6, so address must be an IPv6 socket
// address.
int vxSocket::Bind(const void* address, int length) {
    const int r = bind(m_descriptor, static_cast<const sockaddr*>(address), socklen_t(length));
    if (r != 0) {
        const int port = ntohs(static_cast<const sockaddr_in6*>(address)->sin6_port);
        dbg_csol->Output("Error: Socket %d Can't bind port %d -- %d\n", m_descriptor, port, errno);
    }
    return r;
}

// Accepts IPv6 and, as V6ONLY is off, IPv4 too. Port 0 lets the system choose a free port.
int vxSocket::BindAny(int port) {
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(uint16_t(port));
    return Bind(&any, sizeof any);
}

int vxSocket::BindLoopback(int port) {
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &loopback.sin6_addr);
    loopback.sin6_port = htons(uint16_t(port));
    return Bind(&loopback, sizeof loopback);
}

int vxSocket::Listen(int backlog) {
    const int r = listen(m_descriptor, backlog);
    if (r != 0) dbg_csol->Output("Error: Can't listen to socket\n");
    return r;
}

// Returns the bare descriptor, which the caller then owns, or -1. The peer's address is dropped
// here; ResolveIP can fetch it later from the connected socket.
int vxSocket::Accept() {
    sockaddr_storage peer{};
    socklen_t length = 128;
    const int d = accept(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length);
    if (d < 0) {
        dbg_csol->Output("Socket(%d): connection from client failed: %s\n", m_descriptor, strerror(errno));
        return -1;
    }
    return d;
}

// Returns what recv gives: the byte count, 0 when a stream's peer has closed, or -1. m_sendFlags
// is merged in here too, so a flag set there affects both directions.
int vxSocket::Read(void* buffer, int size, int flags) {
    return int(recv(m_descriptor, buffer, size_t(size), flags | m_sendFlags));
}

int vxSocket::ReadFrom(void* buffer, int size, int flags, char** address, int* port) {
    // One buffer for all sockets: the address handed out is overwritten by the next successful
    // ReadFrom, so a caller that needs it longer must copy it and must not free it.
    static char s_from[256];
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const int r = int(
        recvfrom(m_descriptor, buffer, size_t(size), flags | m_sendFlags, reinterpret_cast<sockaddr*>(&from), &length));
    // An empty datagram has length 0 and still has a sender, so it is handled like any other. On
    // error, address and port are left untouched.
    if (r >= 0) {
        SockaddrGetIP(&from, s_from, sizeof s_from);
        if (address != nullptr) *address = s_from;
        if (port != nullptr) {
            if (from.ss_family == AF_INET)
                *port = ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
            else if (from.ss_family == AF_INET6)
                *port = ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
            else
                *port = 0;
        }
    }
    return r;
}

// Reports how much can be read without consuming it. No descriptor, a failed query and an empty
// buffer all give 0, so 0 doesn't tell whether the connection is still alive.
int vxSocket::Peek() {
    if (m_descriptor < 0) return 0;
    int waiting = 0;
    if (ioctl(m_descriptor, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

// May take fewer bytes than asked; the count is returned and the rest is left to the caller.
int vxSocket::Write(const void* data, int length) {
    return int(send(m_descriptor, data, size_t(length), m_sendFlags | kNoSignal));
}

void vxSocket::Close() {
    if (m_descriptor == -1) return;
    shutdown(m_descriptor, SHUT_RDWR);
    close(m_descriptor);
    // Marks the socket closed: a second Close returns early, the readiness set skips it, and the
    // next Connect makes a new descriptor.
    m_descriptor = -1;
}

// Returns 0 on success or when a background connect has begun. Otherwise it gives the resolver's
// code, -1 for a refused or failed connect, -5 for a timeout or -6 if polling failed.
int vxSocket::Connect(const char* host, int port) {
    m_port = port;
    auto* address = static_cast<sockaddr_in6*>(Resolve(host));
    if (address == nullptr) return m_LastError;
    address->sin6_port = htons(uint16_t(port));
    inet_ntop(AF_INET6, &address->sin6_addr, m_address, sizeof m_address);
    printf("Client address is %s\n", m_address);
    if (m_descriptor == -1) CreateSocket();
    const int flags = fcntl(m_descriptor, F_GETFL, 0);
    // A non-blocking connect returns at once, which lets the wait below obey the configured
    // timeout instead of the system's own.
    fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK);
    const int r = connect(m_descriptor, reinterpret_cast<sockaddr*>(address), sizeof *address);
    KV_FREE(address);
    // EINPROGRESS is the normal answer of a non-blocking connect, not a failure.
    if (r != 0 && errno != EINPROGRESS) {
        m_LastError = r;
        dbg_csol->Output("Socket(%d): Connection to %s failed: %s\n", m_socketId, host, strerror(errno));
        Close();
        return -1;
    }
    m_LastError = r;
    // In background mode the descriptor stays non-blocking, and ProcessWrap takes over because
    // m_bSocketConnecting is set.
    if (g_network_async_connect) {
        m_bSocketConnecting = true;
        m_connectStart = Timing_Time();
        return 0;
    }
    CFD_Sets set;
    set.add(this, false, true, false);
    const int ready = set.poll(g_network_connect_timeout);
    if (ready == 0) {
        dbg_csol->Output("Socket timeout connecting\n");
        Close();
        m_LastError = -5;
        return -5;
    }
    if (ready < 0) {
        dbg_csol->Output("Socket error selecting %d\n", errno);
        Close();
        m_LastError = -6;
        return -6;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
    getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        dbg_csol->Output("Socket(%d): Connection to %s failed: %s\n", m_socketId, host, strerror(error));
        Close();
        m_LastError = -1;
        return -1;
    }
    // Restores the saved flags, so a socket that was blocking before goes back to waiting in Read
    // and Write.
    fcntl(m_descriptor, F_SETFL, flags);
    return 0;
}

// Looks without waiting: 1 connected, 0 pending, -1 failed. A failed poll also counts as pending,
// and the timeout in ProcessWrap then ends the attempt.
int vxSocket::ProcessBackgroundConnect() {
    if (m_descriptor < 0) return -1;
    CFD_Sets set;
    set.add(this, false, true, false);
    if (set.poll(0) <= 0 || !set.FDIsSet_by_index(0, CFD_Sets::kWrite)) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) return 1;
    dbg_csol->Output("Socket(%d): Connection failed: %s\n", m_socketId, strerror(error));
    return -1;
}

// Fills in the peer's numeric address and port. If the socket has no peer, the old values stay.
void vxSocket::ResolveIP() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
    // NI_NUMERICHOST avoids a reverse name lookup, which could block.
    getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, m_address, sizeof m_address, nullptr, 0, NI_NUMERICHOST);
    if (peer.ss_family == AF_INET) m_otherPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6) m_otherPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
}

// Returns 0 if the whole datagram was handed over, -2 on a send error, -3 if it was cut short, or
// the resolver's code. The host is resolved on every call, so numeric addresses are cheaper for
// frequent sends.
int vxSocket::SendTo(const char* host, int port, const void* data, int length) {
    auto* address = static_cast<sockaddr_in6*>(Resolve(host));
    if (address == nullptr) return m_LastError;
    address->sin6_port = htons(uint16_t(port));
    const ssize_t r = sendto(m_descriptor, data, size_t(length), m_sendFlags | kNoSignal,
                             reinterpret_cast<sockaddr*>(address), sizeof *address);
    KV_FREE(address);
    if (r < 0) {
        dbg_csol->Output("Error sending UDP packet: %s\n", strerror(errno));
        return -2;
    }
    return r < length ? -3 : 0;
}

int vxSocket::Broadcast(int port, const void* data, int length) {
    int result = 0;
    bool broadcast = true;
    // SO_BROADCAST is needed once per socket. If setting it fails, the flag stays false and the
    // next call tries again.
    if (!m_broadcastSet) {
        const int one = 1;
        if (setsockopt(m_descriptor, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0) {
            m_broadcastSet = true;
        } else {
            dbg_csol->Output("Error setting SO_BROADCAST option: %s\n", strerror(errno));
            result = -1;
            // Only the IPv4 part is skipped; the multicast part below still runs, and the result
            // stays -1 unless a later failure replaces it.
            broadcast = false;
        }
    }
    if (broadcast) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        inet_pton(AF_INET6, "::ffff:255.255.255.255", &to.sin6_addr);
        to.sin6_port = htons(uint16_t(port));
        const ssize_t r = sendto(m_descriptor, data, size_t(length), m_sendFlags | kNoSignal,
                                 reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (r < 0) {
            dbg_csol->Output("Error sending broadcast message to 255.255.255.255:%d: %s\n", port, strerror(errno));
            result = -2;
        } else if (r < length) {
            result = -3;
        }
    }
    if (m_multicast) {
        // Link-local multicast leaves through one interface at a time, so each scope gets its own
        // datagram. A success never clears an earlier error, and a later failure overwrites it: -2
        // on one scope and -3 on the next returns -3.
        for (uint32_t scope : multicast_scopes) {
            sockaddr_in6 to;
            SetAllNodes(to, scope, port);
            const ssize_t r = sendto(m_descriptor, data, size_t(length), m_sendFlags | kNoSignal,
                                     reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (r < 0) {
                dbg_csol->Output("Error sending multicast message to [FF02::1%%%u]:%d: %s\n", scope, port,
                                 strerror(errno));
                result = -2;
            } else if (r < length) {
                result = -3;
            }
        }
    }
    return result;
}

int vxSocket::SetTimeout(int readMs, int writeMs) {
    m_readTimeout = readMs;
    m_writeTimeout = writeMs;
    // Before the descriptor exists the values are only stored, and CreateSocket applies them.
    if (m_descriptor < 0) return 0;
    const timeval rt = ToTimeval(readMs);
    int r = setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &rt, sizeof rt);
    if (r != 0) return r;
    const timeval wt = ToTimeval(writeMs);
    return setsockopt(m_descriptor, SOL_SOCKET, SO_SNDTIMEO, &wt, sizeof wt);
}

int vxSocket::AvoidTimeWait() {
    linger l{};
    return setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void vxSocket::SetMulticast(bool on) {
    m_multicast = on;
    // Other socket types only keep the flag. For UDP the descriptor must already exist, as the
    // groups are joined on it straight away.
    if (m_Type != eSocketType_udp) return;
    // An empty set asks for no group at all, so switching off leaves every group joined so far.
    UpdateMulticastGroups(on ? multicast_scopes : std::set<uint32_t>{});
}

// Brings the joined groups in line with scopes and leaves those in both alone. With 2 and 3 joined
// and 3 and 5 wanted, it leaves 2, keeps 3 and joins 5.
void vxSocket::UpdateMulticastGroups(const std::set<uint32_t>& scopes) {
    ipv6_mreq request{};
    inet_pton(AF_INET6, "FF02::1", &request.ipv6mr_multiaddr);
    for (auto it = m_joinedScopes.begin(); it != m_joinedScopes.end();) {
        if (scopes.count(*it) != 0) {
            ++it;
            continue;
        }
        request.ipv6mr_interface = *it;
        if (setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &request, sizeof request) != 0)
            dbg_csol->Output("[Socket %d] Failed to leave multicast group FF02::1%%%u: %s\n", m_socketId, *it,
                             strerror(errno));
        // The scope is forgotten even if leaving failed, as it can when the interface is gone.
        // erase returns the next element, which keeps the loop's iterator valid.
        it = m_joinedScopes.erase(it);
    }
    for (uint32_t scope : scopes) {
        if (m_joinedScopes.count(scope) != 0) continue;
        request.ipv6mr_interface = scope;
        // Only a successful join is recorded, so a failed one is tried again on the next update.
        if (setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0)
            m_joinedScopes.insert(scope);
        else
            dbg_csol->Output("[Socket %d] Failed to join multicast group FF02::1%%%u: %s\n", m_socketId, scope,
                             strerror(errno));
    }
}
