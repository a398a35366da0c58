// The debugger's background thread: while a modal window holds the main
// thread, the listener the start-up made still answers pings. The modal
// here is a message box that plays the development environment itself:
// it connects, greets and pings, and every answer comes from the thread.
// Also runs in the ThreadSanitizer build (label tsan).
#include <string>
#include <utility>
#include <vector>

#include "runtime/run/dialogs/dialogs.h"
#include "tests/debugger/debugger_test_client.h"

namespace {

struct Ping {
    uint32_t paused = 0, token = 0;
    std::vector<std::pair<uint16_t, std::string>> tags;
};

// What the modal saw: the answers to its pings, in order.
int g_port = 0;
bool g_greeted = false;
std::vector<Ping> g_pings;

void PlayTheEnvironment(const char*) {
    dbgtest::Client client(g_port);
    g_greeted = client.Greeted();
    for (uint32_t token = 1; g_greeted && token <= 20; ++token) {
        dbgtest::Fields r(client.Request(1, {token, 0}));
        Ping p;
        p.paused = r.Take<uint32_t>();
        p.token = r.Take<uint32_t>();
        r.Skip(4 * r.Take<uint32_t>());  // frame-rate samples
        r.Skip(4 + 4 + 8);               // frame rate, heap, free lists
        for (auto n = r.Take<uint16_t>(); n > 0; --n) {
            const auto type = r.Take<uint16_t>();
            p.tags.emplace_back(type, r.Text());
        }
        g_pings.push_back(std::move(p));
    }
}

TEST(DebuggerThread, ServesPingsWhileAModalWindowHoldsTheMainThread) {
    g_port = dbgtest::StartListener();
    ASSERT_GT(g_port, 0) << gamedata::g_GameData.loadError;

    g_DialogPlatform.messageBox = PlayTheEnvironment;
    ShowMessage("held");
    dbgtest::StopListener();

    EXPECT_TRUE(g_greeted);
    ASSERT_EQ(g_pings.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(g_pings[i].token, i + 1);
    // The window's tag arrives with the first answer, and only once.
    EXPECT_EQ(g_pings[0].tags, (std::vector<std::pair<uint16_t, std::string>>{{1, "Show modal dialog"}}));
    EXPECT_TRUE(g_pings[1].tags.empty());
    EXPECT_EQ(g_pDbgServer, nullptr);
}

}  // namespace
