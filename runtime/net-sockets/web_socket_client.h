#pragma once
// The client side of a WebSocket connection of a script socket (types 6 and
// 7): the URL, the opening handshake (a random key, the server's accept
// value checked), one masked frame per message sent, received messages
// reassembled from their fragments, over a plain stream or a TLS stream
// (OpenSSL through a memory BIO pair, so the socket layer still does every
// read and write). Main thread, under the socket lock.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class vxSocket;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

struct WebSocketURL {
    enum Protocol : int32_t { ws = 0, wss = 1 };
    // Throws std::runtime_error("Invalid WebSocket URL '<text>'").
    WebSocketURL(const std::string& text, Protocol defaultProtocol);
    std::string to_string() const;

    Protocol protocol = ws;
    std::string host;
    int16_t hostIsIPv6 = 0;
    uint16_t port = 80;
    std::string path = "/";
};

// What the socket layer asks of a WebSocket client.
class WebSocketClient {
public:
    // The User-Agent of every upgrade request.
    static constexpr const char* DEFAULT_USER_AGENT = "Kelvane";

    virtual ~WebSocketClient() = default;
    virtual int ProcessConnection() = 0;  // 0 pending, 1 upgraded, 2 failed; never waits
    // Polls every 50 ms; a negative time-out waits for good.
    virtual int BlockUntilConnectionCompletes(int milliseconds) = 0;
    virtual bool SendWSPacket(const void* data, int32_t length, bool text) = 0;
    // The data stays valid until the next call.
    virtual bool ReceiveMessage(const uint8_t*& data, int32_t& length, bool& text) = 0;
    virtual bool ConnectionClosed() const = 0;
};

class RawWebSocketClient final : public WebSocketClient {
public:
    class Stream {
    public:
        virtual ~Stream() = default;
        virtual int ProcessConnection() = 0;  // 0 pending, 1 ready, 2 failed
        virtual int Read(void* buffer, int size) = 0;
        virtual bool ReadWaiting() = 0;
        virtual int Write(const void* data, int length) = 0;
    };

    RawWebSocketClient(int socketId, const WebSocketURL& url, Stream* stream, const char* protocol, int32_t limit);
    ~RawWebSocketClient() override;
    RawWebSocketClient(const RawWebSocketClient&) = delete;
    RawWebSocketClient& operator=(const RawWebSocketClient&) = delete;

    int ProcessConnection() override;
    int BlockUntilConnectionCompletes(int milliseconds) override;
    bool SendWSPacket(const void* data, int32_t length, bool text) override;
    bool ReceiveMessage(const uint8_t*& data, int32_t& length, bool& text) override;
    bool ConnectionClosed() const override { return m_closed; }

    // Cuts the next message out of the received bytes (tests and fuzzing
    // feed bytes with Receive).
    bool UnpackMessage();
    void Receive(const uint8_t* data, size_t length) { m_received.insert(m_received.end(), data, data + length); }
    const std::vector<uint8_t>& Message() const { return m_message; }
    bool MessageIsText() const { return m_messageIsText; }

private:
    void Flush();
    int ReadMore();  // bytes read, 0 or less: a dead read

    int m_socketId;
    WebSocketURL m_url;
    Stream* m_stream;
    bool m_streamReady = false;
    bool m_requestSent = false;
    bool m_handshakeDone = false;
    bool m_closed = false;
    const char* m_protocol;
    int32_t m_limit;
    std::string m_key;
    std::vector<uint8_t> m_received;
    std::vector<uint8_t> m_message;
    bool m_messageIsText = false;
    bool m_messageDelivered = false;
    std::vector<uint8_t> m_send;
};

class RawWebSocketClientPlaintextStream final : public RawWebSocketClient::Stream {
public:
    explicit RawWebSocketClientPlaintextStream(vxSocket* socket) : m_socket(socket) {}
    int ProcessConnection() override { return 1; }
    int Read(void* buffer, int size) override;
    bool ReadWaiting() override;
    int Write(const void* data, int length) override;

private:
    vxSocket* m_socket;
};

class RawWebSocketClientSSLStream final : public RawWebSocketClient::Stream {
public:
    RawWebSocketClientSSLStream(vxSocket* socket, const char* host);
    ~RawWebSocketClientSSLStream() override;
    int ProcessConnection() override;
    int Read(void* buffer, int size) override;
    bool ReadWaiting() override;
    int Write(const void* data, int length) override;

private:
    int InitiateConnection();
    void FlushSSLReads();
    void FlushSSLWrites();
    // The library's error queue, each line on the debug console.
    static void LogSSLErrors();
    static int LogSSLErrorsCallback(const char* text, size_t length, void* unused);

    vxSocket* m_socket;
    std::string m_host;
    SSL* m_ssl = nullptr;
    BIO* m_networkBio = nullptr;
    std::vector<uint8_t> m_incoming;
    size_t m_incomingUsed = 0;
    std::vector<uint8_t> m_outgoing;
    size_t m_outgoingUsed = 0;
    int64_t m_handshakeStart = 0;

    // The one TLS context every TLS stream shares: made by the first,
    // freed with the last.
    static void createSSLContext();
    static void initSSLContext();
    static void releaseSSLContext();

    static SSL_CTX* m_ssl_ctx;
    static int m_ssl_count;
};

// A PEM bundle trusted besides the system's certificates (the HTTP client's
// CA file; empty or null: the system's alone). Taken by the next TLS context.
void SetWebSocketCAFile(const char* path);

// The accept value the server must answer a key with (base64 of SHA-1 of
// the key and the protocol's GUID), as the server side computes it.
std::string WebSocketAcceptFor(const std::string& key);
