// The SDL2 input glue, driven by real SDL events (dummy video driver)
// pushed into SDL's queue and pumped through the glue: key codes, modifiers,
// typed text, buttons, wheel; the per-step tables and the events the
// keyboard and mouse phases raise from them; a click, drag and typing
// session recorded and played back, by the input recorder and by the raw
// step dump, raising the same events.
#include "platform/sdl_input.h"

#include <cstdlib>

#include "runtime/async/async_request.h"
#include "runtime/core/random.h"
#include "tests/support/input_event_fixture.h"
#include "tests/support/sdl_event_support.h"

using inputtest::Entry;
using inputtest::g_log;
using inputtest::Log;

namespace {

using sdltest::Button;
using sdltest::Key;
using sdltest::Motion;
using sdltest::Text;
using sdltest::Wheel;

// Events go through SDL's real queue, so the glue meets them in push order, just as in a running
// program. SDL is started once for the suite, while the glue, the queue and the objects are reset
// for each test.
class SdlInput : public inputtest::InputEvents {
protected:
    static void SetUpTestSuite() {
        // SDL picks its video driver inside SDL_Init, so the variable has to be set first. The
        // dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        InputEvents::SetUp();
        SDLInput_Reset();
        // The queue outlives a test because SDL stays initialised for the suite. A leftover event
        // would be pumped by the next test's first Feed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        LoadObjects({{"button", {{"Mouse", 0}, {"Mouse", 3}, {"Mouse", 4}, {"Mouse", 7}, {"Mouse", 10}, {"Mouse", 11}}},
                     {"keys", {{"KeyPress", 72}, {"KeyPress", 73}, {"KeyRelease", 72}, {"KeyPress", 8}}}});
    }

    // Pushes the events into SDL's queue and pumps the queue through the glue.
    static void Feed(std::initializer_list<SDL_Event> events) {
        // SDL_PushEvent takes a non-const pointer, hence the copy, and returns 1 when the event
        // was queued. A failed assertion leaves Feed but not the test that called it.
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) SDLInput_HandleEvent(e);
    }
    // A frame's input: the pointer record, then the step and its phases.
    static void Frame(std::initializer_list<SDL_Event> events = {}) {
        // The order matters: the pump sets the glue's button and key state, the update turns it
        // into pointer records, and the step consumes both.
        Feed(events);
        SDLInput_UpdateEvents();
        Step();
    }
    // Indices into the list given to LoadObjects in SetUp, so the two orders must match.
    enum { BUTTON, KEYS };

    // A click, a drag and typing "hi" then deleting the "i", over 8 frames.
    void Session() {
        // The button covers 10 to 20 on both axes: 12,12 is on it, 40,40 and 41,41 are off it. The
        // release in the third frame therefore raises nothing, and the last frame moves back on to
        // raise the hover events again.
        Frame({Motion(12, 12), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 12)});
        Frame({Motion(40, 40)});
        Frame({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 41, 41)});
        Frame({Key(SDL_KEYDOWN, SDLK_h, SDL_SCANCODE_H), Text("h")});
        Frame({Key(SDL_KEYUP, SDLK_h, SDL_SCANCODE_H), Key(SDL_KEYDOWN, SDLK_i, SDL_SCANCODE_I), Text("i")});
        Frame({Key(SDL_KEYUP, SDLK_i, SDL_SCANCODE_I)});
        Frame({Key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)});
        Frame({Key(SDL_KEYUP, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), Motion(12, 12)});
    }
    // Must equal the number of Frame calls in Session, since both replays step exactly this many
    // frames.
    static constexpr int kSessionFrames = 8;

    // Input state and hover words back to their start for a replay.
    void Restart() {
        // Needs m_button to be set. The live session ends with the pointer over the button, so the
        // hover word must go back too, or the replay's first frame would start from a different
        // hover state than the live one.
        inputtest::ResetInputTables();
        SDLInput_Reset();
        m_button->m_nMouseOver = 2;
        g_log.clear();
    }
    CInstance* m_button = nullptr;
};

// The table pairs a symbol with a scancode that may disagree. A Latin letter symbol wins over the
// position, digits and named keys go by position, and an unknown symbol on a letter key falls back
// to that position's letter.
TEST_F(SdlInput, KeyCodesFollowTheLayoutForLettersAndThePositionOtherwise) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        int code;
    } cases[] = {
        {SDLK_q, SDL_SCANCODE_A, 'Q'},          // a French layout's key at the A position
        {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},  // digits by position
        {SDLK_UNKNOWN, SDL_SCANCODE_Z, 'Z'},    // a letter key of a non-Latin layout
        {SDLK_F5, SDL_SCANCODE_F5, 116},
        {SDLK_KP_3, SDL_SCANCODE_KP_3, 99},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 109},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 24},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        {SDLK_F20, SDL_SCANCODE_F20, 0},  // outside the numbering: ignored
    };
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.sym = c.sym;
        key.scancode = c.scancode;
        EXPECT_EQ(SDLInput_KeyCode(key), c.code) << SDL_GetScancodeName(c.scancode);
    }
    // Code 0 means no key. The loop starts at slot 0, so a glue that stored ignored keys under
    // index 0 would fail here.
    Feed({Key(SDL_KEYDOWN, SDLK_F20, SDL_SCANCODE_F20)});
    for (int k = 0; k < IO_KEYS; ++k) EXPECT_EQ(g_mac_keysDown[k], 0) << k;
}

TEST_F(SdlInput, OneFramesTablesAndEvents) {
    // The pointer will be at 12,12, inside the button but far from the keys object, so the mouse
    // events can reach just one of the two instances.
    m_button = Place(BUTTON, 10, 10, 10, 10);
    CInstance* keys = Place(KEYS, 100, 100, 1, 1);
    Feed({Motion(12, 12), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 12),
          Key(SDL_KEYDOWN, SDLK_h, SDL_SCANCODE_H), Text("h")});
    SDLInput_UpdateEvents();
    // Compared with the second frame's 0x80000002, bit 0 marks the new press, while bit 1 and the
    // top bit stay set as long as the button is held.
    EXPECT_EQ(g_InputEvents[0].state, int32_t(0x80000003)) << "held, new press";
    Step();
    EXPECT_EQ(IO_Button_Pressed(1, 0), 1);
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    EXPECT_EQ(g_IO_CurrentButton[0], 1);
    EXPECT_EQ(g_MousePosX[0], 12);
    EXPECT_EQ(IO_Key_Pressed('H'), 1);
    EXPECT_EQ(IO_Key_Current_Get(), 'H');
    EXPECT_STREQ(IO_String_Get(), "h");
    EXPECT_EQ(IO_Char_Last_Get(), 'h');
    const int b = m_button->i_id, k = keys->i_id;
    // An entry is step, event type, event number and instance id. The keyboard phase (9) comes
    // before the mouse phase (6), which raises press (4), held (0) and enter (10) in that order.
    EXPECT_EQ(g_log, (Log{{1, 9, 'H', k}, {1, 6, 4, b}, {1, 6, 0, b}, {1, 6, 10, b}}));

    g_log.clear();
    // The last argument sets SDL's repeat flag. The key stays down, so there is no second press
    // event, and the text event that follows the repeat is dropped as well.
    Feed({Key(SDL_KEYDOWN, SDLK_h, SDL_SCANCODE_H, 1), Text("h")});  // auto-repeat
    SDLInput_UpdateEvents();
    EXPECT_EQ(g_InputEvents[0].state, int32_t(0x80000002)) << "held, no new press";
    Step();
    EXPECT_EQ(IO_Key_Pressed('H'), 0);
    EXPECT_STREQ(IO_String_Get(), "h") << "a repeat adds no text";
    EXPECT_EQ(g_log, (Log{{2, 6, 0, b}}));
}

TEST_F(SdlInput, ControlAlsoPressesCommandAndAControlClickStaysLeft) {
    // Left Control sets the shared code 17, its own code 162, and 92. The click must still give
    // bit 1 (left), not bit 2 (right).
    Feed({Key(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1)});
    EXPECT_EQ(g_DoMouseButton, 1u);
    for (int code : {17, 162, 92}) EXPECT_EQ(g_mac_keysDown[code], 1) << code;
    // The right key goes down before the left one comes up, so 17 must stay set while either side
    // is held. Clearing it on the first release would lose the key still pressed.
    Feed({Key(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL), Key(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL)});
    for (int code : {17, 163, 91}) EXPECT_EQ(g_mac_keysDown[code], 1) << code << " (right side held)";
    for (int code : {162, 92}) EXPECT_EQ(g_mac_keysDown[code], 0) << code;
    Feed({Key(SDL_KEYUP, SDLK_RCTRL, SDL_SCANCODE_RCTRL)});
    for (int code : {17, 163, 91}) EXPECT_EQ(g_mac_keysDown[code], 0) << code;
    EXPECT_EQ(g_mac_keysUpEdge[17], 1);
    Feed({Key(SDL_KEYDOWN, SDLK_LGUI, SDL_SCANCODE_LGUI)});
    // No step has run, so the five skipped codes may still carry down edges from the Control
    // presses above. Any other edge would have to come from the GUI key.
    for (int k = 0; k < IO_KEYS; ++k) {
        if (k != 17 && k != 162 && k != 163 && k != 92 && k != 91) {
            EXPECT_EQ(g_mac_keysDownEdge[k], 0) << k;
        }
    }
}

TEST_F(SdlInput, ButtonsWheelAndBackspace) {
    Feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6),
          Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 7, 8)});
    // Left is 1, right 2, middle 4 and X2 16. The position is that of the last event, 7,8, as
    // button events carry coordinates too.
    EXPECT_EQ(g_DoMouseButton, 2u | 4u | 16u);
    EXPECT_EQ(g_MouseX, 7);
    EXPECT_EQ(g_MouseY, 8);
    // Without this update the middle button's release would be held back, like the tap's release
    // further down.
    SDLInput_UpdateEvents();  // a frame has seen the presses
    Feed({Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 5, 6)});
    EXPECT_EQ(g_DoMouseButton, 2u | 16u);
    // A tap between two frame updates: held for the next step, released at
    // the update after it.
    Feed({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6), Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6)});
    EXPECT_EQ(g_DoMouseButton, 1u | 2u | 16u);
    SDLInput_UpdateEvents();
    EXPECT_EQ(g_DoMouseButton, 1u | 2u | 16u) << "the next step sees the press";
    SDLInput_UpdateEvents();
    EXPECT_EQ(g_DoMouseButton, 2u | 16u) << "and the one after it the release";

    Feed({Wheel(0.5f, 0)});
    EXPECT_EQ(g_MouseWheelUp + g_MouseWheelDown, 0) << "no vertical delta, no flag";
    EXPECT_EQ(g_MouseWheelX, 0.5f);
    // The flag records the direction and is 1 even for two notches; the size and sign are in
    // g_MouseWheelY.
    Feed({Wheel(0, -2)});
    EXPECT_EQ(g_MouseWheelDown, 1);
    EXPECT_EQ(g_MouseWheelY, -2.0f);

    // The last character is é, two bytes in UTF-8. Backspace removes it as one character, leaving
    // "ab" and no stray byte.
    Feed({Text("ab\xC3\xA9"), Key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)});
    IO_Start_Step();
    EXPECT_STREQ(IO_String_Get(), "ab");
    EXPECT_EQ(IO_Key_Pressed(8), 1);
}

TEST_F(SdlInput, CodesOutsideTheTablesNeverIndexThem) {
    // The two mapped codes lie beyond either end of the tables, and the calls below try the same
    // without a keymap. 256 is the first index past the end and INT32_MIN the extreme negative.
    IO_Keymap_Set('A', 300);
    IO_Keymap_Set('B', -7);
    Feed({Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), Key(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B),
          Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A)});
    FakeKeyDown(256);
    FakeKeyUp(-1);
    FakeKeyDown(INT32_MIN);
    IO_PlatformKeyPress(1 << 20);
    IO_PlatformKeyRelease(-300, true);
    for (int k = 0; k < IO_KEYS; ++k) {
        // Or-ing the three tables gives 0 only if all three entries are 0.
        EXPECT_EQ(g_mac_keysDown[k] | g_mac_keysDownEdge[k] | g_mac_keysUpEdge[k], 0) << k;
    }
    EXPECT_EQ(g_mac_curkey, 0);
    EXPECT_EQ(g_mac_lastkey, 0);
    // The counterpart: a mapping to a valid code takes effect, so the zeros above do not come from
    // a keymap that is ignored.
    IO_Keymap_Set('C', 'D');
    Feed({Key(SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C)});
    EXPECT_EQ(g_mac_keysDown['D'], 1) << "a mapped code inside the tables is used";
}

TEST_F(SdlInput, ARecordedSessionPlaysBackWithTheSameEvents) {
    m_button = Place(BUTTON, 10, 10, 10, 10);
    Place(KEYS, 100, 100, 1, 1);
    InitRandom(11);
    g_pInputSink->StartRecording(INPUT_RECORD_MOUSE | INPUT_RECORD_KEYBOARD);
    Session();
    g_pInputSink->SaveRecording("session.rec");
    // Copied, because Restart clears g_log before the replay fills it again.
    const Log live = g_log;
    // Relies on ids being handed out in order: the keys object is placed right after the button.
    const int b = m_button->i_id, k = b + 1;
    // Checked in full before the replay, since two empty logs would also compare equal. Steps 3
    // and 6 have no entries: the button is released off the object, and nothing listens for the
    // release of I.
    ASSERT_EQ(live, (Log{{1, 6, 4, b},
                         {1, 6, 0, b},
                         {1, 6, 10, b},
                         {2, 6, 11, b},  // dragged off the button
                         {4, 9, 'H', k},
                         {5, 10, 'H', k},  // keys in ascending order
                         {5, 9, 'I', k},
                         {7, 9, 8, k},
                         {8, 6, 3, b},
                         {8, 6, 10, b}}));

    Restart();
    g_pInputSink->LoadPlaybackBuffer("session.rec");
    g_pInputSink->StartPlayback();
    // Frames without events, so whatever is raised comes from the recording.
    for (int i = 0; i < kSessionFrames; ++i) Frame();
    EXPECT_EQ(g_log, live);
    // One frame past the end of the recording makes playback stop.
    Frame();
    EXPECT_FALSE(g_pInputSink->m_playing);
    ProcessAsyncRequests();
}

TEST_F(SdlInput, ARawStepDumpPlaysBackWithTheSameEvents) {
    m_button = Place(BUTTON, 10, 10, 10, 10);
    Place(KEYS, 100, 100, 1, 1);
    // Kept in a local because the global below holds just the pointer from c_str(); the string has
    // to live until the replay is over.
    const std::string path = save + "session.raw";
    g_pIO_RecordFileName = path.c_str();
    // The file name and the flag are set before IO_Init, and IO_Quit ends the recording before the
    // same file is played back.
    g_IO_Record = true;
    IO_Init();
    Session();
    IO_Quit();
    const Log live = g_log;

    Restart();
    g_pIO_RecordFileName = path.c_str();
    g_IO_Playback = true;
    IO_Init();
    for (int i = 0; i < kSessionFrames; ++i) Frame();
    EXPECT_EQ(g_log, live);
    // The flag is global and would carry playback mode into later tests.
    g_IO_Playback = false;
}

}  // namespace
