#pragma once
// A development environment's side of the debugger connection for the
// in-process tests: a free loopback port for the data file's header, a
// connection that greets, and requests answered by their reply's payload.
// Also the start-up of the listener as the program makes it (-debugger on
// the command line, the data file's port, the start-up's hooks).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/net-sockets/greeting.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/loaded_game.h"

namespace dbgtest {

inline int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(probe, reinterpret_cast<sockaddr*>(&a), n);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n);
    close(probe);
    return ntohs(a.sin_port);
}

// Loads an empty game whose header names a free port and starts the
// listener through the start-up; the port, or -1.
inline int StartListener() {
    const int port = FreePort();
    if (!kvtest::LoadGame(R"({"header": {"version": 17, "debugger_port": )" + std::to_string(port) +
                          R"(}, "bytecode": {}, "options": {"bits": [4, 9, 29]}})"))
        return -1;
    InstallRuntimeServices();
    InitKVLFunctions();
    ProcessCommandLine("-debugger");
    if (!g_bDebuggerServer || !g_RunDebuggerHooks.startUp) return -1;
    g_RunDebuggerHooks.startUp();
    return g_pDbgServer && g_pDbgServer->Port() == port ? port : -1;
}

inline void StopListener() {
    if (g_RunDebuggerHooks.shutDown) g_RunDebuggerHooks.shutDown();
    FreeCommandLine();
}

class Client {
public:
    // Connects and greets (5 s for each answer); Greeted() tells.
    explicit Client(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval wait{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        char banner[kGreetingBannerSize];
        const uint32_t proof[4] = {kClientProof1, kClientProof2, 16, 0};
        uint32_t confirmation[3] = {};
        m_greeted = ReadExact(banner, sizeof banner) && std::memcmp(banner, kGreetingBanner, sizeof banner) == 0 &&
                    send(m_fd, proof, sizeof proof, 0) == ssize_t(sizeof proof) &&
                    ReadExact(confirmation, sizeof confirmation) && confirmation[0] == kServerProof1;
    }
    ~Client() { close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Greeted() const { return m_greeted; }

    // The payload after the command word of the reply to `command`; empty
    // when none came or it answered another command.
    std::vector<uint8_t> Request(uint32_t command, const std::vector<uint32_t>& fields) {
        std::vector<uint32_t> words = {0xBE11C0DEu, 44, uint32_t(16 + 4 * fields.size()), command};
        words.insert(words.end(), fields.begin(), fields.end());
        const size_t bytes = words.size() * 4;
        if (!m_greeted || send(m_fd, words.data(), bytes, 0) != ssize_t(bytes)) return {};
        uint32_t head[3];
        if (!ReadExact(head, sizeof head) || head[0] != 0xBE11C0DEu || head[1] < 12) return {};
        std::vector<uint8_t> body(head[1] - 12);
        if (!ReadExact(body.data(), body.size()) || head[2] != command) return {};
        return body;
    }

private:
    bool ReadExact(void* out, size_t n) {
        auto* p = static_cast<uint8_t*>(out);
        while (n > 0) {
            const ssize_t got = recv(m_fd, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
        }
        return true;
    }

    int m_fd;
    bool m_greeted = false;
};

// Little-endian fields of a reply, in order (0 past its end).
class Fields {
public:
    explicit Fields(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    template <class T>
    T Take() {
        T v{};
        if (m_at + sizeof(T) <= m_bytes.size()) std::memcpy(&v, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return v;
    }
    std::string Text() {
        const auto n = Take<uint32_t>();
        if (n == 0 || m_at + n > m_bytes.size()) return "";
        std::string t(reinterpret_cast<const char*>(m_bytes.data() + m_at), n - 1);
        m_at += n;
        return t;
    }
    void Skip(size_t n) { m_at += n; }
    bool Whole() const { return m_at == m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

}  // namespace dbgtest
