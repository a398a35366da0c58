// The input glue through the real window: key, pointer and wheel events made
// by the X server's test extension (as a keyboard and mouse would make them)
// reach the main window, and the glue fills the platform tables from them;
// a French layout gives letters by layout and digits by position; clearing
// the keys and taking down edges for readers of message mode.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/run/input/input_state.h"
#include "tests/support/window_fixture.h"

namespace kp = kvplatform;

namespace {

// Events are injected over a second X connection and come back to SDL through the server, so they
// arrive some time later. The tests therefore poll with PumpUntil rather than check a table right
// after an injection.
class SdlInputX : public windowtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Set before any window is opened, and in each test, so that a test that failed under
        // another layout does not affect the next one.
        SetLayout("us");
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        // No step runs in these tests to consume the input, so the tables, the typed text and the
        // pointer state would otherwise carry over from the test before.
        IO_PlatformClearKeys();
        g_mac_IO_String[0] = 0;
        g_IO_String_Curr = 0;
        g_DoMouseButton = 0;
        g_MouseWheelUp = g_MouseWheelDown = 0;
        g_MouseX = g_MouseY = 0;
        IO_Keymap_Clear();  // the identity map
        SDLInput_Reset();
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and then the display may still be null.
        if (m_x) XCloseDisplay(m_x);
        WindowTest::TearDown();
    }

    // setxkbmap on the test's display; the layout holds for windows made after.
    static void SetLayout(const char* layout) {
        std::vector<std::string> args = {"setxkbmap", layout};
        std::vector<char*> argv;
        // posix_spawnp wants mutable pointers and a null at the end. They point into args, which
        // must stay alive and unchanged until the call.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // Passing environ hands DISPLAY on, so the tool changes the same server the test uses.
        ASSERT_EQ(posix_spawnp(&pid, "setxkbmap", nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        // Waits for the tool to finish, as the layout must be in force before the caller opens a
        // window.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << layout;
    }

    // The result depends on the layout in force, so a test that switches layouts must ask for its
    // keycodes first.
    unsigned KeyOf(KeySym sym) const { return XKeysymToKeycode(m_x, sym); }
    void Key(unsigned keycode, bool down) {
        XTestFakeKeyEvent(m_x, keycode, down, CurrentTime);
        // XSync returns once the server has handled the request, which keeps successive injections
        // in order. It does not mean that SDL has read the event yet.
        XSync(m_x, False);
    }
    void Tap(unsigned keycode) {
        Key(keycode, true);
        Key(keycode, false);
    }
    void MoveTo(int x, int y) {
        int wx = 0, wy = 0;
        // The test extension moves the pointer in screen coordinates, so the window's position is
        // added.
        SDL_GetWindowPosition(kp::MainWindow_Sdl(), &wx, &wy);
        XTestFakeMotionEvent(m_x, 0, wx + x, wy + y, CurrentTime);
        XSync(m_x, False);
    }
    void Click(unsigned button, bool down) {
        XTestFakeButtonEvent(m_x, button, down, CurrentTime);
        XSync(m_x, False);
    }

    // Turns the typed code points into UTF-8 of one to three bytes, enough for codes up to 0xFFFF.
    // For é, 0xE9: the upper bits give 0xC0 | 3 = 0xC3, the lower six give 0x80 | 0x29 = 0xA9.
    static std::string Typed() {
        std::string text;
        for (int i = 0; i < g_IO_String_Curr; ++i) {
            char buffer[8];
            char* p = buffer;
            const int c = g_mac_IO_String[i];
            if (c < 0x80) {
                *p++ = char(c);
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
            text.append(buffer, p);
        }
        return text;
    }
    static bool TypedIs(const char* want) {
        return PumpUntil([want] { return Typed() == want; });
    }

    Display* m_x = nullptr;
};

TEST_F(SdlInputX, KeysTextAndModifiersFromTheKeyboard) {
    Open();
    Key(KeyOf(XK_a), true);
    // An assertion, because the typed text builds up through the test and each later comparison
    // includes what came before.
    ASSERT_TRUE(TypedIs("a"));
    EXPECT_EQ(g_mac_keysDown['A'], 1);
    EXPECT_EQ(g_mac_keysDownEdge['A'], 1);
    EXPECT_EQ(g_mac_curkey, 'A');
    Key(KeyOf(XK_a), false);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysUpEdge['A'] == 1; }));
    EXPECT_EQ(g_mac_keysDown['A'], 0);
    EXPECT_EQ(g_mac_curkey, 0);

    Key(KeyOf(XK_Shift_L), true);
    Tap(KeyOf(XK_b));
    ASSERT_TRUE(TypedIs("aB"));
    // Shift sets a shared code, 16, and a code for its side, 160; both must clear on release.
    EXPECT_EQ(g_mac_keysDown[16], 1);
    EXPECT_EQ(g_mac_keysDown[160], 1);
    EXPECT_EQ(g_mac_keysDownEdge['B'], 1);
    Key(KeyOf(XK_Shift_L), false);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysDown[16] == 0; }));
    EXPECT_EQ(g_mac_keysDown[160], 0);

    // Tab sets the tables but types nothing; Backspace deletes; arrows by position.
    Tap(KeyOf(XK_Tab));
    Tap(KeyOf(XK_Left));
    Tap(KeyOf(XK_BackSpace));
    ASSERT_TRUE(TypedIs("a"));
    // Edges stay set until something takes or clears them, so a finished tap shows its down edge
    // and its up edge together.
    for (int code : {9, 37, 8}) {
        EXPECT_EQ(g_mac_keysDownEdge[code], 1) << code;
        EXPECT_EQ(g_mac_keysUpEdge[code], 1) << code;
    }
    Key(KeyOf(XK_Control_R), true);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysDown[17] == 1; }));
    EXPECT_EQ(g_mac_keysDown[163], 1);
    EXPECT_EQ(g_mac_keysDown[91], 1) << "Control also presses Command";
    Key(KeyOf(XK_Control_R), false);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysDown[17] == 0; }));
}

TEST_F(SdlInputX, AHeldKeyTypesOnceThroughTheServersAutoRepeat) {
    Open();
    Key(KeyOf(XK_x), true);
    // The server repeats a held key after about 0.66 s; SDL marks the repeats.
    int repeats = 0;
    // The loop replaces PumpUntil because it must look at SDL's repeat flag before the glue gets
    // the event. It ends after three repeats or 1.5 seconds, well past the server's delay.
    const Uint64 end = SDL_GetTicks64() + 1500;
    while (SDL_GetTicks64() < end && repeats < 3) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_KEYDOWN && e.key.repeat) ++repeats;
            SDLInput_HandleEvent(e);
        }
        SDL_Delay(5);
    }
    // Released before the checks, or the server would go on repeating the key into the next test.
    Key(KeyOf(XK_x), false);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysUpEdge['X'] == 1; }));
    // Without at least one repeat, the single "x" below would prove nothing.
    EXPECT_GE(repeats, 1) << "the server did not repeat the key";
    EXPECT_EQ(Typed(), "x");
}

TEST_F(SdlInputX, FrenchLayoutLettersByLayoutDigitsByPosition) {
    // Looked up under the US layout, where these symbols name the physical positions. After the
    // switch, XK_q would give a different key.
    const unsigned qPosition = KeyOf(XK_q), onePosition = KeyOf(XK_1);
    SetLayout("fr");
    Open();
    Tap(qPosition);  // labelled A on a French keyboard
    ASSERT_TRUE(TypedIs("a"));
    EXPECT_EQ(g_mac_keysDownEdge['A'], 1);
    EXPECT_EQ(g_mac_keysDownEdge['Q'], 0);
    Tap(onePosition);  // "&" unshifted, still the digit 1
    ASSERT_TRUE(TypedIs("a&"));
    EXPECT_EQ(g_mac_keysDownEdge['1'], 1);
    // The window goes first, since a layout counts for windows made after it was set. The server
    // keeps its layout, hence the return to "us".
    kp::MainWindow_Destroy();
    SetLayout("us");
}

TEST_F(SdlInputX, ButtonsPositionAndWheel) {
    Open(400, 300);
    kp::SetWindowPosition(100, 100);
    // MoveTo adds the window position, so the move must have taken effect first, or the pointer
    // would land somewhere else.
    ASSERT_TRUE(PumpUntil([] { return kp::GetWindowX() == 100; }));
    MoveTo(120, 80);
    ASSERT_TRUE(PumpUntil([] { return g_MouseX == 120 && g_MouseY == 80; }));
    PumpFor(50);  // SDL drops a click within 10 ms of the window taking focus
    Click(1, true);
    ASSERT_TRUE(PumpUntil([] { return g_DoMouseButton == 1u; }));
    // Builds the pointer record and also marks the press as seen, so that the release after the
    // drag clears the bit at once.
    SDLInput_UpdateEvents();
    EXPECT_EQ(g_InputEvents[0].state, int32_t(0x80000003));
    EXPECT_EQ(g_InputEvents[0].x, 120);
    MoveTo(150, 90);  // a drag
    ASSERT_TRUE(PumpUntil([] { return g_MouseX == 150 && g_MouseY == 90; }));
    Click(1, false);
    ASSERT_TRUE(PumpUntil([] { return g_DoMouseButton == 0u; }));
    SDLInput_UpdateEvents();
    EXPECT_EQ(g_InputEvents[0].state, 0);

    // X numbers the right button 3 and the middle one 2, the reverse of the bit order here (2 and
    // 4); 8 and 9 are the side buttons.
    const std::pair<unsigned, uint32_t> buttons[] = {{3, 2u}, {2, 4u}, {8, 8u}, {9, 16u}};
    for (auto [button, bit] : buttons) {
        Click(button, true);
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        EXPECT_TRUE(PumpUntil([bit = bit] { return g_DoMouseButton == bit; })) << button;
        SDLInput_UpdateEvents();  // a frame has seen the press: the release is taken at once
        Click(button, false);
        EXPECT_TRUE(PumpUntil([] { return g_DoMouseButton == 0u; })) << button;
    }
    // X delivers wheel notches as clicks of button 4 (up) and button 5 (down); SDL turns them into
    // wheel events with a positive or negative vertical delta.
    Click(4, true);
    Click(4, false);
    ASSERT_TRUE(PumpUntil([] { return g_MouseWheelUp == 1; }));
    EXPECT_GT(g_MouseWheelY, 0.0f);
    Click(5, true);
    Click(5, false);
    ASSERT_TRUE(PumpUntil([] { return g_MouseWheelDown == 1; }));
    EXPECT_LT(g_MouseWheelY, 0.0f);
}

TEST_F(SdlInputX, ClearingKeysAndTakingDownEdges) {
    Open();
    Key(KeyOf(XK_Return), true);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysDown[13] == 1; }));
    // Taking the edge clears it but leaves the held state alone, so a reader polling in a loop
    // acts once per press.
    EXPECT_TRUE(SDLInput_TakeKeyDown(13));
    EXPECT_FALSE(SDLInput_TakeKeyDown(13)) << "one press acts once";
    EXPECT_EQ(g_mac_keysDown[13], 1) << "the key is still held";
    EXPECT_FALSE(SDLInput_TakeKeyDown(-1));
    EXPECT_FALSE(SDLInput_TakeKeyDown(256));
    // With Return still held and Escape tapped, there is a held key, a down edge and an up edge to
    // clear.
    Tap(KeyOf(XK_Escape));
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysUpEdge[27] == 1; }));
    SDLInput_ClearKeys();
    for (int k = 0; k < IO_KEYS; ++k) {
        ASSERT_EQ(g_mac_keysDown[k], 0) << k;
        ASSERT_EQ(g_mac_keysDownEdge[k], 0) << k;
        ASSERT_EQ(g_mac_keysUpEdge[k], 0) << k;
    }
    // The real release still arrives after the tables were cleared. It sets the up edge, and the
    // key stays up.
    Key(KeyOf(XK_Return), false);
    ASSERT_TRUE(PumpUntil([] { return g_mac_keysUpEdge[13] == 1; }));
    EXPECT_EQ(g_mac_keysDown[13], 0);
}

}  // namespace
