// The client's side of a connection: connecting in waiting or background
// mode, the per-frame progress of background connects, and the greeting a
// non-raw client exchanges with a server of this runtime.
#include <cassert>
#include <cstring>
#include <stdexcept>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/net-sockets/greeting.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/net-sockets/web_socket_client.h"

namespace {

// Timing_Time counts microseconds while the timeout is in milliseconds (Connect hands the same
// setting to poll), hence the factor 1000. A setting of 5000 allows an elapsed time of up to
// 5,000,000, that value included.
bool InTime(int64_t start) { return Timing_Time() - start <= int64_t(g_network_connect_timeout) * 1000; }

}  // namespace

// The text is copied, terminator included, and StartWSConnection passes the copy to the new
// client, so it has to be set before the connect. Null clears it. The old copy is freed before
// text is read, so text must not point into it.
void vxSocket::SetWSProtocol(const char* text) {
    KV_FREE(m_wsProtocol);
    m_wsProtocol = nullptr;
    if (text == nullptr) return;
    const size_t n = strlen(text);
    m_wsProtocol = static_cast<char*>(KV_ALLOC(n + 1));
    memcpy(m_wsProtocol, text, n + 1);
}

// One greeting message of n bytes: 1 pending, 0 failed, 2 read into out.
static int ReadGreetingMessage(vxSocket& socket, uint8_t* out, int n) {
    // WebSocket messages keep their boundaries, so a complete message of another length can never
    // become the right one and fails at once instead of waiting.
    if (socket.m_Type == eSocketType_ws || socket.m_Type == eSocketType_wss) {
        assert(socket.m_wsClient != nullptr && "m_wsClient != NULL");
        const uint8_t* data = nullptr;
        int32_t length = 0;
        bool text = false;
        if (!socket.m_wsClient->ReceiveMessage(data, length, text)) return 1;
        if (length != n) return 0;
        memcpy(out, data, size_t(n));
        return 2;
    }
    // A byte stream has no boundaries, so nothing is consumed until all n bytes are waiting; a
    // partial message stays in the system's buffer for the next call. If the rest never comes, the
    // step timeout in ProcessKVSHandshake ends the wait.
    if (socket.Peek() < n) return 1;
    return socket.Read(out, n, 0) < n ? 0 : 2;
}

// Pending and failed results pass straight through to ProcessKVSHandshake; a complete message
// counts as 2 only if it equals the banner byte for byte.
int vxSocket::ProcessKVSHandshakeData1() {
    uint8_t banner[kGreetingBannerSize];
    const int r = ReadGreetingMessage(*this, banner, kGreetingBannerSize);
    if (r != 2) return r;
    return memcmp(banner, kGreetingBanner, kGreetingBannerSize) == 0 ? 2 : 0;
}

int vxSocket::ProcessKVSHandshakeData2() {
    uint8_t reply[kServerConfirmationSize];
    const int r = ReadGreetingMessage(*this, reply, kServerConfirmationSize);
    if (r != 2) return r;
    // The reply carries two proof words and then its own length, at offsets 0, 4 and 8. All three
    // must match, so a reply with the right proofs but another size field is refused.
    const uint32_t sig1 = WordLE(reply), sig2 = WordLE(reply + 4), size = WordLE(reply + 8);
    if (sig1 != kServerProof1 || sig2 != kServerProof2 || size != uint32_t(kServerConfirmationSize)) {
        dbg_csol->Output("ProcessKVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int(sig1), int(sig2), int(size));
        return 0;
    }
    dbg_csol->Output("ProcessKVSHandshakeData2 returning true %d\n", m_socketId);
    return 2;
}

// Advances the greeting by at most one step per call: 0 failed, 1 call again, 2 done. The steps
// run 0, 1, 3, so a server that answers instantly still takes three calls. Callers set
// m_handshakeStep to 0 before the first call, because nothing here resets it at the end.
int vxSocket::ProcessKVSHandshake() {
    int result = 1;
    const char* stage = nullptr;
    switch (m_handshakeStep) {
    case 0:
        m_stepStart = Timing_Time();
        // With no greeting expected there is nothing to exchange, so the socket counts as done
        // without a byte read or sent.
        if (!m_greetingExpected) {
            dbg_csol->Output("ProcessKVSHandshake shouldn't happen %d\n", m_socketId);
            return 2;
        }
        dbg_csol->Output("Starting KVS handshake for socket(%d) at t=%lld\n", m_socketId,
                         static_cast<long long>(m_stepStart));
        m_handshakeStep = 1;
        return 1;
    case 1:
        result = ProcessKVSHandshakeData1();
        if (result == 0) {
            dbg_csol->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_socketId);
            return 0;
        }
        if (result == 2) {
            // The answer goes out only after the banner matched. It mirrors the server's
            // confirmation, two proofs and then the size, with a zero word after them at offset
            // 12.
            uint8_t answer[kClientAnswerSize];
            PutWordLE(answer, kClientProof1);
            PutWordLE(answer + 4, kClientProof2);
            PutWordLE(answer + 8, kClientAnswerSize);
            PutWordLE(answer + 12, 0);
            if (m_Type == eSocketType_ws || m_Type == eSocketType_wss)
                SendWSPacket(answer, kClientAnswerSize, false, false);
            else
                Write(answer, kClientAnswerSize);
            dbg_csol->Output("Socket(%d): Handshake step 1 completed.\n", m_socketId);
            // Restarting the clock gives the confirmation a full timeout of its own; time spent
            // waiting for the banner is not charged to it.
            m_stepStart = Timing_Time();
            m_handshakeStep = 3;
            return 1;
        }
        stage = "1";
        break;
    case 3:
        result = ProcessKVSHandshakeData2();
        if (result == 0) {
            dbg_csol->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_socketId);
            return 0;
        }
        if (result == 2) {
            dbg_csol->Output("Socket(%d): Handshake completed.\n", m_socketId);
            return 2;
        }
        stage = "2";
        break;
    default:
        return 1;
    }
    const int64_t now = Timing_Time();
    // Reached only while step 1 or 3 is pending, so stage is set. The division drops the fraction:
    // with a timeout of 5000, an elapsed 5,000,999 still passes and 5,001,000 fails.
    if ((now - m_stepStart) / 1000 > g_network_connect_timeout) {
        dbg_csol->Output("Socket(%d): Handshake step %s timed out (start=%lld, now=%lld).\n", m_socketId, stage,
                         static_cast<long long>(m_stepStart), static_cast<long long>(now));
        return 0;
    }
    return 1;
}

// Returns 0 or a negative error. In waiting mode 0 means that the socket, the WebSocket upgrade
// and the greeting, where they apply, are all complete. In background mode it means only that the
// connect has begun; ProcessWrap carries it on and reports the outcome.
int vxSocket::ConnectWrap(const char* text, int port, bool handshake) {
    const bool ws = m_Type == eSocketType_ws || m_Type == eSocketType_wss;
    if (ws) {
        WebSocketURL* url = nullptr;
        try {
            url = new WebSocketURL(text != nullptr ? text : "",
                                   m_Type == eSocketType_wss ? WebSocketURL::wss : WebSocketURL::ws);
        } catch (const std::runtime_error&) {
            dbg_csol->Output("Unable to parse WebSocket URL '%s'\n", text != nullptr ? text : "");
            return -1;
        }
        // The old URL is replaced only after the new one has parsed, so a bad URL leaves the
        // previous one in place.
        delete m_wsURL;
        m_wsURL = url;
        if (m_Type == eSocketType_wss && url->protocol == WebSocketURL::ws) {
            dbg_csol->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
            url->protocol = WebSocketURL::wss;
            // Only port 80 is moved to 443; any other port in the URL is kept. A port argument
            // other than 0 then overrides both: an upgraded URL with port 80 and an argument of
            // 9000 connects to 9000.
            if (url->port == 80) url->port = 443;
        }
        if (port != 0) url->port = uint16_t(port);
        // From here text points into m_wsURL, which must stay alive until Connect returns.
        text = url->host.c_str();
        port = url->port;
    }
    m_handshakeWanted = handshake;
    m_greetingExpected = handshake;
    m_connectStart = Timing_Time();
    const int r = Connect(text, port);
    if (r != 0) {
        // Callers test for a negative result, so a positive code from Connect is folded into -1;
        // the negative ones, such as -5 for a timeout, pass unchanged.
        const int shown = r < 1 ? r : -1;
        dbg_csol->Output("Socket ConnectWrap failed error:%d\n", shown);
        return shown;
    }
    if (g_network_async_connect) {
        dbg_csol->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", int(handshake),
                         m_socketId);
        return 0;
    }
    assert(!m_bSocketConnecting);
    if (ws) {
        StartWSConnection();
        dbg_csol->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_socketId,
                         m_wsURL->host.c_str());
        int answer = 0;
        while (answer == 0) {
            // The deadline counts from m_connectStart, set before Connect, so name resolution and
            // the socket connect use up part of the same allowance.
            if (Timing_Time() >= m_connectStart + int64_t(g_network_connect_timeout) * 1000) {
                CloseWSConnection();
                Close();
                return -1;
            }
            // Waiting in short slices lets the deadline be checked and PollServersOnly run between
            // them. An answer of 0 means still pending, 1 connected, anything else failed.
            answer = m_wsClient->BlockUntilConnectionCompletes(50);
            PollServersOnly();
        }
        m_bWSConnecting = false;
        if (answer != 1) {
            CloseWSConnection();
            Close();
            return -1;
        }
    }
    if (m_handshakeWanted) {
        m_handshakeStep = 0;
        // The loop ends without a deadline of its own, since each pending step of
        // ProcessKVSHandshake times out and returns 0.
        while (true) {
            const int step = ProcessKVSHandshake();
            if (step == 2) break;
            if (step == 0) {
                CloseWSConnection();
                Close();
                return -1;
            }
            PollServersOnly();
        }
    }
    dbg_csol->Output("Socket(%d): Synchronous connection completed\n", m_descriptor);
    return 0;
}

// Reports the outcome of the whole background connect, not of each stage: a socket that has
// connected but still needs its WebSocket upgrade or greeting raises no event yet.
void vxSocket::FinishBackgroundStage(bool succeeded) {
    ThrowNonBlockingConnectSocketNetworkEvent(m_socketId, succeeded);
}

// Carries a background connect through up to three stages: socket, WebSocket upgrade, greeting.
// The blocks follow that order and fall through, so a stage that finishes lets the next one start
// in the same call. With none of the three flags set, the call does nothing.
void vxSocket::ProcessWrap() {
    if (m_bSocketConnecting) {
        const int r = ProcessBackgroundConnect();
        if (r == 0) {
            if (InTime(m_connectStart)) return;
            dbg_csol->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_socketId,
                             static_cast<long long>(m_connectStart), static_cast<long long>(Timing_Time()));
            // The flag is cleared and the socket closed before the event is raised, so the failure
            // is reported once and later calls find no connect in progress.
            m_bSocketConnecting = false;
            Close();
            FinishBackgroundStage(false);
            return;
        }
        m_bSocketConnecting = false;
        if (r < 0) {
            Close();
            FinishBackgroundStage(false);
            return;
        }
        if (m_Type == eSocketType_ws || m_Type == eSocketType_wss) {
            StartWSConnection();
        } else if (m_handshakeWanted) {
            m_handshakeStep = 0;
            m_backgroundGreeting = true;
        } else {
            FinishBackgroundStage(true);
        }
    }
    if (m_bWSConnecting) {
        const int r = m_wsClient->ProcessConnection();
        if (r == 0) {
            // The upgrade shares m_connectStart with the socket stage, so both together must fit
            // in one timeout; the greeting's steps are timed separately.
            if (InTime(m_connectStart)) return;
            dbg_csol->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_socketId,
                             static_cast<long long>(m_connectStart), static_cast<long long>(Timing_Time()));
            CloseWSConnection();
            FinishBackgroundStage(false);
            return;
        }
        if (r != 1) {
            CloseWSConnection();
            FinishBackgroundStage(false);
            return;
        }
        m_bWSConnecting = false;
        if (m_handshakeWanted) {
            m_handshakeStep = 0;
            m_backgroundGreeting = true;
        } else {
            FinishBackgroundStage(true);
        }
    }
    if (m_backgroundGreeting) {
        const int step = ProcessKVSHandshake();
        if (step == 2) {
            m_backgroundGreeting = false;
            FinishBackgroundStage(true);
        } else if (step == 0) {
            CloseWSConnection();
            Close();
            m_backgroundGreeting = false;
            FinishBackgroundStage(false);
        }
    }
}

// Needs a connected socket, a URL stored by ConnectWrap and no client left from an earlier
// connect, which is why failed connects go through CloseWSConnection. The scheme picks the stream:
// wss runs over SSL, ws over plain text.
void vxSocket::StartWSConnection() {
    assert(!m_bSocketConnecting && "!m_bSocketConnecting");
    assert(!m_bWSConnecting && "!m_bWSConnecting");
    assert(m_wsClient == nullptr && "m_wsClient == NULL");
    assert(m_wsURL != nullptr && "m_wsURL.get() != NULL");
    RawWebSocketClient::Stream* stream = nullptr;
    if (m_wsURL->protocol == WebSocketURL::wss)
        stream = new RawWebSocketClientSSLStream(this, m_wsURL->host.c_str());
    else
        stream = new RawWebSocketClientPlaintextStream(this);
    m_wsClient = new RawWebSocketClient(m_socketId, *m_wsURL, stream, m_wsProtocol, m_messageLimit);
    m_bWSConnecting = true;
}

// Deleting null does nothing, so the greeting's failure paths can call this for plain TCP sockets
// too. Resetting the pointer is what lets StartWSConnection run again.
void vxSocket::CloseWSConnection() {
    delete m_wsClient;
    m_wsClient = nullptr;
    m_bWSConnecting = false;
}
