// The debugger's background thread: while a modal window holds the main
// thread, the listener the start-up made still answers pings. The modal
// here is a message box that plays the development environment itself:
// it connects, greets and pings, and every answer comes from the thread.
// Also runs in the ThreadSanitizer build (label tsan).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/net-sockets/greeting.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/command_line.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/loaded_game.h"

namespace {

constexpr uint32_t kTag = 0xBE11C0DEu;

int FreePort() {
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

bool ReadExact(int fd, void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

template <class T>
T Take(const std::vector<uint8_t>& b, size_t& at) {
    T v{};
    if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
    at += sizeof(T);
    return v;
}

std::string TakeText(const std::vector<uint8_t>& b, size_t& at) {
    const auto n = Take<uint32_t>(b, at);
    if (n == 0 || at + n > b.size()) return "";
    std::string t(reinterpret_cast<const char*>(b.data() + at), n - 1);
    at += n;
    return t;
}

struct Ping {
    uint32_t paused = 0, token = 0;
    std::vector<std::pair<uint16_t, std::string>> tags;
};

// What the modal saw: the answers to its pings, in order.
int g_port = 0;
bool g_greeted = false;
std::vector<Ping> g_pings;

void PlayTheEnvironment(const char*) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(g_port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return;
    }
    char banner[kGreetingBannerSize];
    const uint32_t proof[4] = {kClientProof1, kClientProof2, 16, 0};
    uint32_t confirmation[3] = {};
    g_greeted = ReadExact(fd, banner, sizeof banner) && std::memcmp(banner, kGreetingBanner, sizeof banner) == 0 &&
                send(fd, proof, sizeof proof, 0) == ssize_t(sizeof proof) &&
                ReadExact(fd, confirmation, sizeof confirmation) && confirmation[0] == kServerProof1;
    for (uint32_t token = 1; g_greeted && token <= 20; ++token) {
        const uint32_t request[6] = {kTag, 44, 24, 1, token, 0};
        if (send(fd, request, sizeof request, 0) != ssize_t(sizeof request)) break;
        uint32_t head[2];
        if (!ReadExact(fd, head, sizeof head) || head[0] != kTag || head[1] < 12) break;
        std::vector<uint8_t> body(head[1] - 8);
        if (!ReadExact(fd, body.data(), body.size())) break;
        size_t at = 0;
        if (Take<uint32_t>(body, at) != 1) break;
        Ping p;
        p.paused = Take<uint32_t>(body, at);
        p.token = Take<uint32_t>(body, at);
        at += 4 * Take<uint32_t>(body, at);  // frame-rate samples
        at += 4 + 4 + 8;                     // frame rate, heap, free lists
        for (uint16_t n = Take<uint16_t>(body, at); n > 0; --n) {
            const auto type = Take<uint16_t>(body, at);
            p.tags.emplace_back(type, TakeText(body, at));
        }
        g_pings.push_back(std::move(p));
    }
    close(fd);
}

TEST(DebuggerThread, ServesPingsWhileAModalWindowHoldsTheMainThread) {
    g_port = FreePort();
    ASSERT_TRUE(kvtest::LoadGame(R"({"header": {"version": 17, "debugger_port": )" + std::to_string(g_port) +
                                 R"(}, "bytecode": {}, "options": {"bits": [4, 9, 29]}})"))
        << gamedata::g_GameData.loadError;
    InstallRuntimeServices();
    InitKVLFunctions();
    ProcessCommandLine("-debugger");
    ASSERT_TRUE(g_bDebuggerServer);
    ASSERT_NE(g_RunDebuggerHooks.startUp, nullptr);
    g_RunDebuggerHooks.startUp();
    ASSERT_NE(g_pDbgServer, nullptr);
    ASSERT_EQ(g_pDbgServer->Port(), g_port);

    g_DialogPlatform.messageBox = PlayTheEnvironment;
    ShowMessage("held");
    g_RunDebuggerHooks.shutDown();
    FreeCommandLine();

    EXPECT_TRUE(g_greeted);
    ASSERT_EQ(g_pings.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(g_pings[i].token, i + 1);
    // The window's tag arrives with the first answer, and only once.
    EXPECT_EQ(g_pings[0].tags, (std::vector<std::pair<uint16_t, std::string>>{{1, "Show modal dialog"}}));
    EXPECT_TRUE(g_pings[1].tags.empty());
    EXPECT_EQ(g_pDbgServer, nullptr);
}

}  // namespace
