// The host's event pump through the real window, on a clock the test holds
// still: SDL is asked only when an event may wait (one pushed into its queue,
// one the X server sent, one its connection read in) or once the full-pump
// interval has passed; an idle
// pump asks it nothing (each time SDL is asked it pushes its poll sentinel,
// which an event watch sees).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <SDL2/SDL_syswm.h>
#include <X11/keysym.h>

#include "platform/host.h"
#include "runtime/core/timing.h"
#include "runtime/run/input/input_state.h"
#include "tests/support/window_fixture.h"

namespace kp = kvplatform;

namespace {

int64_t s_now = 0;
int64_t HeldClock() { return s_now; }

int s_polls = 0;
int CountPolls(void*, SDL_Event* event) {
    if (event->type == SDL_POLLSENTINEL) ++s_polls;
    return 0;
}

class HostPump : public windowtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        Open();
        IO_PlatformClearKeys();
        IO_Keymap_Clear();  // the identity map
        SDLInput_Reset();
        m_saved = g_TimingClock;
        s_now = 1000000;
        g_TimingClock.time = HeldClock;
        SDL_AddEventWatch(CountPolls, nullptr);
        kp::HostPumpEvents();  // the clock's first reading: a full pump
        kp::HostPumpEvents();
        s_polls = 0;
    }
    void TearDown() override {
        SDL_DelEventWatch(CountPolls, nullptr);
        g_TimingClock = m_saved;
        if (m_x) XCloseDisplay(m_x);
        WindowTest::TearDown();
    }
    // The server has the key and has sent it on to SDL's connection.
    void Key(KeySym sym, bool down) {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, sym), down, CurrentTime);
        XSync(m_x, False);
    }
    // Pumps (the clock held) until `done` or 2 s of real time pass.
    static bool PumpHeldUntil(const std::function<bool()>& done) {
        const Uint64 end = SDL_GetTicks64() + 2000;
        while (!done()) {
            if (SDL_GetTicks64() >= end) return false;
            SDL_Delay(1);
            kp::HostPumpEvents();
        }
        return true;
    }

    Display* m_x = nullptr;
    STimingClock m_saved;
};

TEST_F(HostPump, NothingWaitingAsksSdlOnlyOnceTheIntervalHasPassed) {
    for (int i = 0; i < 5; ++i) kp::HostPumpEvents();
    EXPECT_EQ(s_polls, 0) << "nothing queued, nothing sent: SDL is not asked";
    s_now += 249999;
    kp::HostPumpEvents();
    EXPECT_EQ(s_polls, 0);
    s_now += 1;
    kp::HostPumpEvents();
    EXPECT_EQ(s_polls, 1) << "250 ms after the last full pump";
    kp::HostPumpEvents();
    EXPECT_EQ(s_polls, 1);
}

TEST_F(HostPump, AnEventPushedOrSentIsHandledByTheNextPump) {
    SDL_Event pushed{};
    pushed.type = SDL_KEYDOWN;
    pushed.key.keysym.sym = SDLK_b;
    pushed.key.keysym.scancode = SDL_SCANCODE_B;
    pushed.key.windowID = SDL_GetWindowID(kp::MainWindow_Sdl());
    ASSERT_EQ(SDL_PushEvent(&pushed), 1);
    kp::HostPumpEvents();
    EXPECT_EQ(g_mac_keysDown['B'], 1) << "an event in SDL's queue";
    EXPECT_EQ(s_polls, 1);

    Key(XK_a, true);
    EXPECT_TRUE(PumpHeldUntil([] { return g_mac_keysDown['A'] == 1; })) << "an event from the X server";
    Key(XK_a, false);
    EXPECT_TRUE(PumpHeldUntil([] { return g_mac_keysDown['A'] == 0; }));

    // Read in by a round trip on SDL's connection (a present's XSync does
    // one): in the connection's queue, the socket drained.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(kp::MainWindow_Sdl(), &info));
    Key(XK_c, true);
    SDL_Delay(20);
    XSync(info.info.x11.display, False);
    ASSERT_GT(QLength(info.info.x11.display), 0);
    kp::HostPumpEvents();
    EXPECT_EQ(g_mac_keysDown['C'], 1) << "an event the connection read in";
    Key(XK_c, false);
}

}  // namespace
