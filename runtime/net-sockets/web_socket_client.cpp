// WebSocket client connections: URL, opening handshake, framing of sent
// and received messages, plain and TLS streams.
#include "runtime/net-sockets/web_socket_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include <sys/socket.h>

#include <cassert>
#include <cctype>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/io/base64.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"

// ---- URL -----------------------------------------------------------------------------

WebSocketURL::WebSocketURL(const std::string& text, Protocol defaultProtocol) {
    // Throws, so no parse step below runs on after a call to it, and no half-filled URL object
    // ever exists.
    const auto fail = [&] { throw std::runtime_error("Invalid WebSocket URL '" + text + "'"); };
    size_t at = 0;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::string name = text.substr(0, scheme);
        if (name == "ws")
            protocol = ws;
        else if (name == "wss")
            protocol = wss;
        else
            fail();
        at = scheme + 1;
        while (at < text.size() && text[at] == '/') ++at;
    } else {
        protocol = defaultProtocol;
    }
    // Brackets let a host contain colons: "[::1]:8080" gives the host "::1" and leaves the scan at
    // ":8080". The brackets are not stored; to_string puts them back on the strength of
    // hostIsIPv6.
    if (at < text.size() && text[at] == '[' && text.find(']', at + 1) != std::string::npos) {
        const size_t close = text.find(']', at + 1);
        host = text.substr(at + 1, close - at - 1);
        hostIsIPv6 = 1;
        at = close + 1;
    } else {
        size_t stop = at;
        while (stop < text.size() && text[stop] != ':' && text[stop] != '/') ++stop;
        host = text.substr(at, stop - at);
        at = stop;
    }
    if (host.empty()) fail();
    if (at < text.size() && text[at] == ':') {
        ++at;
        uint32_t value = 0;
        size_t digits = 0;
        while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + uint32_t(text[at] - '0');
            // Checked after each digit, so value is at most 65535 * 10 + 9 before the test and a
            // long run of digits cannot wrap round into the valid range.
            if (value > 65535) fail();
            ++at;
            ++digits;
        }
        if (digits == 0) fail();
        port = uint16_t(value);
    } else {
        port = protocol == wss ? 443 : 80;
    }
    if (at == text.size()) {
        path = "/";
    } else {
        if (text[at] != '/') fail();
        path = text.substr(at);
    }
}

std::string WebSocketURL::to_string() const {
    std::string out = protocol == ws ? "ws://" : "wss://";
    out += hostIsIPv6 ? "[" + host + "]" : host;
    if (port != (protocol == ws ? 80 : 443)) out += ":" + std::to_string(port);
    return out + path;
}

std::string WebSocketAcceptFor(const std::string& key) {
    // The 20 bytes of a SHA-1 make 28 Base64 characters, and one more byte holds the terminator
    // that the conversion to a string stops at.
    char accept[29];
    WebSocketAcceptValue(key.data(), key.size(), accept);
    return accept;
}

// ---- client --------------------------------------------------------------------------

RawWebSocketClient::RawWebSocketClient(int socketId, const WebSocketURL& url, Stream* stream, const char* protocol,
                                       int32_t limit)
    : m_socketId(socketId), m_url(url), m_stream(stream), m_protocol(protocol), m_limit(limit) {}

// The client owns its stream. The streams in turn hold only a borrowed pointer to the socket and
// never free it.
RawWebSocketClient::~RawWebSocketClient() { delete m_stream; }

// Grows the buffer by 64 KiB, reads into the new tail and cuts it back to what arrived, so a
// failed read leaves the earlier bytes as they were. The resize may move the buffer: pointers and
// views into m_received do not outlive a call.
int RawWebSocketClient::ReadMore() {
    const size_t used = m_received.size();
    m_received.resize(used + 65536);
    const int r = m_stream->Read(m_received.data() + used, 65536);
    m_received.resize(used + size_t(r > 0 ? r : 0));
    return r;
}

// Advances the connection as far as it can without waiting: stream ready, request sent, answer
// read. The flags remember the finished stages, so a repeated call resumes where the last one
// stopped. Once it has returned 1 it must not be called again, because it would search frame bytes
// for an HTTP header.
int RawWebSocketClient::ProcessConnection() {
    if (!m_streamReady) {
        const int r = m_stream->ProcessConnection();
        if (r != 1) return r;
        m_streamReady = true;
    }
    if (!m_requestSent) {
        // The key: two clock readings, one after the other (16 bytes,
        // little-endian), in Base64.
        unsigned char nonce[16];
        for (int half = 0; half < 2; ++half) {
            const uint64_t reading = uint64_t(Timing_Time());
            for (int i = 0; i < 8; ++i) nonce[8 * half + i] = uint8_t(reading >> (8 * i));
        }
        // 16 bytes make 24 Base64 characters; the last byte is for the terminator, which the
        // assignment to m_key needs.
        char key[25];
        base64_encode(nonce, 16, key, sizeof key);
        // Kept in the object because the answer that has to match it may arrive many calls later.
        m_key = key;
        std::string request = "GET " + m_url.path + " HTTP/1.1\r\n";
        request += m_url.port == 80 ? "Host: " + m_url.host + "\r\n"
                                    : "Host: " + m_url.host + ":" + std::to_string(m_url.port) + "\r\n";
        request += std::string("User-Agent: ") + DEFAULT_USER_AGENT + "\r\n";
        request += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                   "\r\nSec-WebSocket-Version: 13\r\n";
        if (m_protocol != nullptr) request += std::string("Sec-WebSocket-Protocol: ") + m_protocol + "\r\n";
        request += "\r\n";
        // A partly written request counts as a failure: the rest is not queued anywhere, so no
        // later call could complete it.
        if (m_stream->Write(request.data(), int(request.size())) < int(request.size())) return 2;
        m_requestSent = true;
    }
    if (!m_stream->ReadWaiting()) return 0;
    // A dead read does not fail at once, since the bytes already buffered may hold a complete
    // answer. It only rules out waiting for more.
    const bool dead = ReadMore() <= 0;
    // A view into m_received, good only while that vector is unchanged. The erase on success comes
    // after its last use.
    const std::string_view buffered(reinterpret_cast<const char*>(m_received.data()), m_received.size());
    const size_t headerEnd = buffered.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) {
        // An answer header that never ends within the limit is refused too.
        return dead || m_received.size() > size_t(m_limit) ? 2 : 0;
    }
    // Includes the blank line, so every line in header ends with "\r\n" and the searches in the
    // loops below always find an end. The blank line moves the position to exactly headerLength,
    // which stops the loop.
    const size_t headerLength = headerEnd + 4;
    const std::string_view header = buffered.substr(0, headerLength);
    if (header.substr(0, 12) == "HTTP/1.1 101") {
        // The answer must carry the accept value of our key: a peer that
        // does not show it read the key is no WebSocket server (a proxy or
        // cache answering in its stead), and its bytes are not taken as frames.
        const std::string want = WebSocketAcceptFor(m_key);
        bool accepted = false;
        for (size_t line = header.find("\r\n") + 2; line < headerLength;) {
            const size_t end = header.find("\r\n", line);
            const std::string_view text = header.substr(line, end - line);
            const size_t colon = text.find(':');
            // The name is exactly 20 characters long, so the colon's position rules out longer and
            // shorter names and guarantees strncasecmp enough bytes. The name is compared without
            // regard to case, the value exactly once its outer spaces are gone.
            if (colon == 20 && strncasecmp(text.data(), "Sec-WebSocket-Accept", 20) == 0) {
                std::string_view value = text.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
                accepted = value == want;
            }
            line = end + 2;
        }
        if (!accepted) {
            dbg_csol->Output("Socket(%d): WebSocket upgrade answer without the right Sec-WebSocket-Accept\n",
                             m_socketId);
            return 2;
        }
        m_handshakeDone = true;
        // Only the header is removed. A server may send its first frames right behind it, and
        // those bytes stay for UnpackMessage.
        m_received.erase(m_received.begin(), m_received.begin() + std::ptrdiff_t(headerLength));
        return 1;
    }
    // A refusal: its status line and body go to the console.
    int64_t bodyLength = -1;
    for (size_t line = header.find("\r\n") + 2; line < headerLength;) {
        const size_t end = header.find("\r\n", line);
        std::string_view text = header.substr(line, end - line);
        if (text.size() >= 14 && strncasecmp(text.data(), "Content-Length", 14) == 0) {
            text.remove_prefix(14);
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            if (!text.empty() && text.front() == ':') {
                text.remove_prefix(1);
                while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
                int64_t n = 0;
                size_t digits = 0;
                // The bound on n stops the loop long before the number could overflow. Digits left
                // over then, like any other trailing character, make the length count as not
                // given.
                while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])) && n < (1LL << 40))
                    n = n * 10 + (text[digits++] - '0');
                if (digits > 0 && digits == text.size()) bodyLength = n;
            }
        }
        line = end + 2;
    }
    // Without a length the body ends where the peer closes, so the refusal is reported only after
    // a dead read. Nothing has been consumed, and the next call parses the header again.
    if (bodyLength < 0) {
        if (!dead) return 0;
        bodyLength = int64_t(buffered.size() - headerLength);
    } else if (int64_t(buffered.size() - headerLength) < bodyLength) {
        // The body is still short: waiting makes sense only if the peer is alive and the announced
        // length is within the limit.
        return dead || bodyLength > m_limit ? 2 : 0;
    }
    dbg_csol->Output("Socket(%d): %.*s\n", m_socketId, int(header.find("\r\n")), header.data());
    const std::string_view body = buffered.substr(headerLength, size_t(bodyLength));
    // Prints the body line by line. Blank lines inside it are kept, but the empty piece behind a
    // final newline is not: "a\n\nb" gives three lines, "a\n" gives one.
    for (size_t at = 0; at <= body.size();) {
        size_t end = body.find('\n', at);
        if (end == std::string_view::npos) end = body.size();
        if (end > at || end < body.size())
            dbg_csol->Output("Socket(%d): %.*s\n", m_socketId, int(end - at), body.data() + at);
        at = end + 1;
    }
    return 2;
}

// Makes at least one attempt, even with a time-out of 0. The clock counts microseconds, hence the
// factor 1000. A result of 0 means that time ran out with the connection still pending; the caller
// may go on with ProcessConnection.
int RawWebSocketClient::BlockUntilConnectionCompletes(int milliseconds) {
    const int64_t start = Timing_Time();
    while (true) {
        const int r = ProcessConnection();
        // Sleeps before the result is looked at, so even an immediate success or failure takes one
        // full interval.
        Timing_Sleep(50000, false);
        if (r != 0) return r;
        if (milliseconds >= 0 && Timing_Time() - start >= int64_t(milliseconds) * 1000) return 0;
    }
}

// Writes what the stream will take and keeps the rest at the front of m_send. After a failed write
// everything stays queued for the next SendWSPacket or ReceiveMessage.
void RawWebSocketClient::Flush() {
    if (m_send.empty()) return;
    const int written = m_stream->Write(m_send.data(), int(m_send.size()));
    if (written > 0) m_send.erase(m_send.begin(), m_send.begin() + written);
}

// Appends the whole frame behind any unsent bytes, which keeps frames in order and unbroken when
// the stream takes only part. True means queued, not sent.
bool RawWebSocketClient::SendWSPacket(const void* data, int32_t length, bool text) {
    int32_t size = 0;
    // The first pass has no output buffer and only yields the frame's size; the second writes the
    // frame into the space made for it.
    WebSocketUtil::EncodeWSPacket(nullptr, size, static_cast<const uint8_t*>(data), length, true, text);
    const size_t used = m_send.size();
    m_send.resize(used + size_t(size));
    WebSocketUtil::EncodeWSPacket(m_send.data() + used, size, static_cast<const uint8_t*>(data), length, true, text);
    Flush();
    return true;
}

// Takes one frame per round from the front of m_received and returns true when a frame completes a
// message. An incomplete frame stays untouched and is parsed again from its first byte after more
// input. For example 0x81 0x05 is a final text frame with 5 bytes of payload, so it needs 7 bytes
// in all.
bool RawWebSocketClient::UnpackMessage() {
    while (m_received.size() >= 2) {
        const uint8_t* p = m_received.data();
        const uint64_t left = m_received.size();
        const int opcode = p[0] & 0x0F;
        const bool final = (p[0] & 0x80) != 0;
        const bool masked = (p[1] & 0x80) != 0;
        uint64_t length = p[1] & 0x7F;
        uint64_t header = 2;
        // A length field of 126 announces a 16-bit length and 127 a 64-bit one, both big-endian:
        // 126, 0x01, 0x00 means 256 bytes.
        if (length == 126) {
            if (left < 4) return false;
            length = uint64_t(p[2]) << 8 | p[3];
            header = 4;
        } else if (length == 127) {
            if (left < 10) return false;
            length = 0;
            for (int i = 0; i < 8; ++i) length = length << 8 | p[2 + i];
            header = 10;
        }
        if (masked) header += 4;
        // The socket's message size limit: a longer frame ends the connection
        // instead of growing the buffers without bound.
        if (length > uint64_t(m_limit) || left < header) {
            if (left < header) return false;
            dbg_csol->Output(
                "WARNING: Discarding %llu byte message on socket %d - use network_set_config() to "
                "increase message size limit\n",
                static_cast<unsigned long long>(length), m_socketId);
            m_closed = true;
            m_received.clear();
            return false;
        }
        // left is at least header here, so the subtraction cannot wrap.
        if (left - header < length) return false;
        uint8_t* payload = m_received.data() + header;
        const auto n = size_t(length);
        // Unmasks in place with the four key bytes just before the payload. This must come after
        // the completeness check: a frame unmasked and then left in the buffer would be scrambled
        // again by the next call.
        if (masked) {
            const uint8_t* key = payload - 4;
            for (size_t i = 0; i < n; ++i) payload[i] ^= key[i & 3];
        }
        bool complete = false;
        switch (opcode) {
        case 0:
            // Each fragment passed the limit on its own, but many small ones could still add up
            // past it, so the sum is checked before appending.
            if (m_message.size() + n > size_t(m_limit)) {
                dbg_csol->Output(
                    "WARNING: Discarding %llu byte message on socket %d - use network_set_config() to "
                    "increase message size limit\n",
                    static_cast<unsigned long long>(m_message.size() + n), m_socketId);
                m_closed = true;
                m_received.clear();
                return false;
            }
            m_message.insert(m_message.end(), payload, payload + n);
            complete = final;
            break;
        case 1:
        case 2:
            // The first frame of a message sets its kind and replaces the old content;
            // continuation frames carry opcode 0 and inherit the kind. "Hel" as unfinished text
            // followed by a final "lo" is delivered as the text "Hello".
            m_messageIsText = opcode == 1;
            m_message.assign(payload, payload + n);
            complete = final;
            break;
        case 8:
            // The status code is the first two payload bytes, big-endian: 0x03 0xE8 is 1000. A
            // shorter payload has no code.
            if (n < 2)
                dbg_csol->Output("WebSocket connection closed, no error.\n");
            else
                dbg_csol->Output("WebSocket connection closed, error code %d.\n", int(payload[0]) << 8 | payload[1]);
            m_closed = true;
            m_received.erase(m_received.begin(), m_received.begin() + std::ptrdiff_t(header + n));
            return false;
        case 9: {
            int32_t size = 0;
            WebSocketUtil::EncodeWSPacket(nullptr, size, payload, int32_t(n), true, false);
            std::vector<uint8_t> pong(static_cast<size_t>(size));
            WebSocketUtil::EncodeWSPacket(pong.data(), size, payload, int32_t(n), true, false);
            // Turns the encoded data frame into a pong: the final bit 0x80 plus opcode 10. The
            // payload echoes the ping's, and m_message is left alone, so a ping between two
            // fragments does no harm.
            pong[0] = 0x8A;
            m_stream->Write(pong.data(), size);
            break;
        }
        case 10:
            break;
        default:
            dbg_csol->Output("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", opcode, p[0], int(n));
            break;
        }
        // Must come after the switch, since payload points into these bytes.
        m_received.erase(m_received.begin(), m_received.begin() + std::ptrdiff_t(header + n));
        if (complete) {
            m_messageDelivered = true;
            return true;
        }
    }
    return false;
}

// Hands out one message per call without waiting for input. Buffered frames are used up before the
// stream is read, so several messages from one read come out over successive calls.
bool RawWebSocketClient::ReceiveMessage(const uint8_t*& data, int32_t& length, bool& text) {
    if (!m_handshakeDone) {
        dbg_csol->Output("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n");
        return false;
    }
    // The last message is cleared only now because the caller held a pointer into it. A
    // half-assembled message has not set the flag, so its fragments survive from call to call.
    if (m_messageDelivered) {
        m_message.clear();
        m_messageDelivered = false;
    }
    Flush();
    if (m_closed) return false;
    while (true) {
        if (UnpackMessage()) {
            data = m_message.data();
            length = int32_t(m_message.size());
            text = m_messageIsText;
            return true;
        }
        if (m_closed || !m_stream->ReadWaiting()) return false;
        // ReadWaiting has just promised input, so a read without bytes means that the connection
        // is gone.
        if (ReadMore() < 1) {
            m_closed = true;
            return false;
        }
    }
}

// ---- streams -------------------------------------------------------------------------

int RawWebSocketClientPlaintextStream::Read(void* buffer, int size) { return m_socket->Read(buffer, size, 0); }
bool RawWebSocketClientPlaintextStream::ReadWaiting() {
    if (m_socket->Peek() > 0) return true;
    // A closed peer is "waiting" too: the read reports it.
    uint8_t probe;
    // Peeking consumes nothing and does not block: 0 is an orderly close, while an idle open
    // connection gives -1.
    return m_socket->m_descriptor >= 0 && recv(m_socket->m_descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
int RawWebSocketClientPlaintextStream::Write(const void* data, int length) { return m_socket->Write(data, length); }

namespace {
std::string g_caFile;
}  // namespace

void SetWebSocketCAFile(const char* path) { g_caFile = path != nullptr ? path : ""; }

SSL_CTX* RawWebSocketClientSSLStream::m_ssl_ctx = nullptr;
int RawWebSocketClientSSLStream::m_ssl_count = 0;

int RawWebSocketClientSSLStream::LogSSLErrorsCallback(const char* text, size_t length, void*) {
    dbg_csol->Output("%.*s\n", int(length), text);
    // A positive result makes OpenSSL go on to the next queued error; 0 would end the listing
    // after the first.
    return 1;
}
void RawWebSocketClientSSLStream::LogSSLErrors() { ERR_print_errors_cb(LogSSLErrorsCallback, nullptr); }

// On failure the shared pointer stays null, which InitiateConnection reports as a failed
// connection. A CA file that cannot be loaded is only logged, and the context goes on with the
// system's certificates.
void RawWebSocketClientSSLStream::createSSLContext() {
    m_ssl_ctx = SSL_CTX_new(SSLv23_client_method());
    if (m_ssl_ctx == nullptr) {
        dbg_csol->Output("Unable to create SSL_CTX.\n");
        LogSSLErrors();
        return;
    }
    // The method above negotiates the highest version both sides know; this sets the floor at TLS
    // 1.2.
    SSL_CTX_set_min_proto_version(m_ssl_ctx, TLS1_2_VERSION);
    // The system's trusted certificates (SSL_CERT_FILE / SSL_CERT_DIR name
    // others).
    SSL_CTX_set_default_verify_paths(m_ssl_ctx);
    if (!g_caFile.empty() && SSL_CTX_load_verify_locations(m_ssl_ctx, g_caFile.c_str(), nullptr) != 1) {
        dbg_csol->Output("Unable to load the CA file %s.\n", g_caFile.c_str());
        LogSSLErrors();
    }
}

void RawWebSocketClientSSLStream::initSSLContext() {
    if (m_ssl_ctx == nullptr) {
        assert(m_ssl_count == 0 && "m_ssl_count == 0");
        createSSLContext();
    }
    ++m_ssl_count;
}

void RawWebSocketClientSSLStream::releaseSSLContext() {
    assert(m_ssl_count > 0 && "m_ssl_count > 0");
    if (--m_ssl_count == 0 && m_ssl_ctx != nullptr) {
        SSL_CTX_free(m_ssl_ctx);
        // Reset so that the next stream builds a new context, which also picks up a CA file set in
        // the meantime.
        m_ssl_ctx = nullptr;
    }
}

RawWebSocketClientSSLStream::RawWebSocketClientSSLStream(vxSocket* socket, const char* host)
    : m_socket(socket), m_host(host != nullptr ? host : "") {
    initSSLContext();
}

RawWebSocketClientSSLStream::~RawWebSocketClientSSLStream() {
    // Only this half of the BIO pair is ours to free. The other half was handed to the SSL object
    // and goes with it.
    if (m_networkBio != nullptr) BIO_free(m_networkBio);
    if (m_ssl != nullptr) SSL_free(m_ssl);
    releaseSSLContext();
}

// Prepares the SSL object and its buffers but exchanges no bytes; the handshake begins with the
// next ProcessConnection. On failure m_ssl is null again.
int RawWebSocketClientSSLStream::InitiateConnection() {
    const int id = m_socket->m_socketId;
    if (m_ssl_ctx == nullptr || (m_ssl = SSL_new(m_ssl_ctx)) == nullptr) {
        dbg_csol->Output("Socket(%d): Unable to create SSL instance.\n", id);
        return 2;
    }
    const auto failWith = [&](const char* text) {
        SSL_free(m_ssl);
        m_ssl = nullptr;
        dbg_csol->Output(text, id);
        return 2;
    };
    // Names the host in the first handshake message, so that a server with several sites can
    // choose the matching certificate.
    if (SSL_ctrl(m_ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(m_host.c_str())) !=
        1)
        return failWith("Socket(%d): Unable to set SSL connection hostname.\n");
    SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Peer verification alone accepts a valid certificate of any host; this ties it to the host of
    // the URL. With the flag above, "*.example.com" can still match but "w*.example.com" cannot.
    if (X509_VERIFY_PARAM_set1_host(param, m_host.c_str(), 0) != 1)
        return failWith("Socket(%d): Unable to set X509 host for cerificate verification.\n");
    BIO* internal = nullptr;
    if (BIO_new_bio_pair(&internal, 65536, &m_networkBio, 65536) != 1)
        return failWith("Socket(%d): Unable to create BIO pair for SSL connection.\n");
    // One BIO serves both directions and now belongs to the SSL object. What the library writes
    // there is read from m_networkBio, and the other way round.
    SSL_set_bio(m_ssl, internal, internal);
    m_incoming.assign(65536, 0);
    m_outgoing.assign(65536, 0);
    m_incomingUsed = m_outgoingUsed = 0;
    return 0;
}

// Carries encrypted input from the socket through m_incoming into the BIO pair until neither step
// advances. The pair may take only part when it is full, so the rest moves to the front and keeps
// its order. Peek guards the read against running without input.
void RawWebSocketClientSSLStream::FlushSSLReads() {
    bool progress = true;
    while (progress) {
        progress = false;
        if (m_incomingUsed > 0) {
            const int n = BIO_write(m_networkBio, m_incoming.data(), int(m_incomingUsed));
            if (n > 0) {
                memmove(m_incoming.data(), m_incoming.data() + n, m_incomingUsed - size_t(n));
                m_incomingUsed -= size_t(n);
                progress = true;
            }
        }
        if (m_socket->Peek() > 0 && m_incomingUsed < m_incoming.size()) {
            const int n =
                m_socket->Read(m_incoming.data() + m_incomingUsed, int(m_incoming.size() - m_incomingUsed), 0);
            if (n > 0) {
                m_incomingUsed += size_t(n);
                progress = true;
            }
        }
    }
}

// The opposite path, from the pair through m_outgoing to the socket. When the socket takes no
// more, m_outgoing fills up and the remainder waits in the pair for a later call.
void RawWebSocketClientSSLStream::FlushSSLWrites() {
    bool progress = true;
    while (progress) {
        progress = false;
        if (m_outgoingUsed > 0) {
            const int n = m_socket->Write(m_outgoing.data(), int(m_outgoingUsed));
            if (n > 0) {
                memmove(m_outgoing.data(), m_outgoing.data() + n, m_outgoingUsed - size_t(n));
                m_outgoingUsed -= size_t(n);
                progress = true;
            }
        }
        if (m_outgoingUsed < m_outgoing.size()) {
            const int n =
                BIO_read(m_networkBio, m_outgoing.data() + m_outgoingUsed, int(m_outgoing.size() - m_outgoingUsed));
            if (n > 0) {
                m_outgoingUsed += size_t(n);
                progress = true;
            }
        }
    }
}

// The first call starts the clock and sets things up; each later one feeds in what has arrived and
// takes the handshake one step further.
int RawWebSocketClientSSLStream::ProcessConnection() {
    if (m_ssl == nullptr) {
        m_handshakeStart = Timing_Time();
        return InitiateConnection();
    }
    const int64_t now = Timing_Time();
    if (now - m_handshakeStart >= int64_t(g_network_connect_timeout) * 1000) {
        dbg_csol->Output("Socket(%d): SSL handshake expired (start=%lld, now=%lld).\n", m_socket->m_socketId,
                         static_cast<long long>(m_handshakeStart), static_cast<long long>(now));
        return 2;
    }
    FlushSSLReads();
    // SSL_get_error also looks at the thread's error queue, so a stale entry could make a merely
    // pending handshake look failed.
    ERR_clear_error();
    const int r = SSL_connect(m_ssl);
    if (r == 1) return 1;
    const int error = SSL_get_error(m_ssl, r);
    if (r < 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)) {
        // The step may have produced handshake bytes that so far lie only in the pair. Unsent,
        // they would leave both sides waiting for each other.
        FlushSSLWrites();
        return 0;
    }
    dbg_csol->Output("Socket(%d): SSL handshake failed.\n", m_socket->m_socketId);
    LogSSLErrors();
    return 2;
}

// Gives 0 or less when no decrypted data is ready, which ReceiveMessage would take for a dead
// connection; it therefore asks ReadWaiting first.
int RawWebSocketClientSSLStream::Read(void* buffer, int size) {
    if (m_ssl == nullptr) {
        dbg_csol->Output("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n");
        return -1;
    }
    FlushSSLReads();
    return SSL_read(m_ssl, buffer, size);
}

bool RawWebSocketClientSSLStream::ReadWaiting() {
    if (m_ssl == nullptr) return false;
    FlushSSLReads();
    // SSL_pending counts only bytes already decrypted. The peek makes the library process the next
    // record without consuming it, so its result is not needed.
    if (SSL_pending(m_ssl) == 0) {
        uint8_t peek[4];
        SSL_peek(m_ssl, peek, sizeof peek);
    }
    return SSL_pending(m_ssl) > 0;
}

int RawWebSocketClientSSLStream::Write(const void* data, int length) {
    // Sends leftovers first, including the last handshake bytes, which ProcessConnection leaves in
    // the pair when it returns 1. It also makes room in the pair for the new record.
    FlushSSLWrites();
    const int r = SSL_write(m_ssl, data, length);
    if (r > 0) FlushSSLWrites();
    return r;
}
