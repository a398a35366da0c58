// The step-stable input state: what each step shows after the platform's
// handlers wrote their tables, the key map, the typed text, the pointer lock,
// clearing, and codes, buttons and devices outside their tables.
#include "runtime/run/input/input_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The platform's handlers, reduced to what they write.
void PlatKeyDown(int key) { g_mac_keysDown[key] = g_mac_keysDownEdge[key] = 1; }
// The down edge is left set on purpose: a press and release between two steps then leaves both
// edges for the next transfer, though the key is no longer held.
void PlatKeyUp(int key) {
    g_mac_keysUpEdge[key] = 1;
    g_mac_keysDown[key] = 0;
}

// The input tables are globals that outlive a test, so each test starts by clearing the platform's
// side and running IO_Init again.
class InputState : public ::testing::Test {
protected:
    void SetUp() override {
        // With no hooks installed a step runs only the transfer itself; tests that need a
        // neighbour install their own.
        g_InputStepServices = {};
        std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
        std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
        std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
        g_DoMouseButton = g_DoMouseButton_Last = 0;
        g_MouseWheelUp = g_MouseWheelDown = 0;
        g_MouseX = g_MouseY = g_MouseLastX = g_MouseLastY = 0;
        g_MouseLocked = false;
        g_MouseDeltaSkip = 0;
        // Must come before IO_Init, which opens a dump file when one of these flags is set.
        g_IO_Record = g_IO_Playback = false;
        g_pIO_RecordFileName = nullptr;
        IO_Init();
    }
    void TearDown() override {
        IO_Quit();
        g_InputStepServices = {};
    }
};

TEST_F(InputState, KeyEdgesLiveOneStepAndKeepThePlatformsEdges) {
    // The rows form one sequence: each starts from the state the row before left, so their order
    // matters.
    struct Step {
        const char* what;
        void (*platform)();
        int down, pressed, released;
    };
    const Step steps[] = {
        {"pressed", [] { PlatKeyDown(65); }, 1, 1, 0},
        {"still held", [] {}, 1, 0, 0},
        {"released", [] { PlatKeyUp(65); }, 0, 0, 1},
        {"idle", [] {}, 0, 0, 0},
        {"pressed and released between steps", [] { PlatKeyDown(65), PlatKeyUp(65); }, 0, 1, 1},
        {"idle again", [] {}, 0, 0, 0},
    };
    // Held state and edges reach the step separately. In the fifth row the key is up again before
    // the step, so down reads 0 while pressed and released both read 1; a quick tap is not lost.
    for (const Step& s : steps) {
        s.platform();
        IO_Start_Step();
        EXPECT_EQ(IO_Key_Down(65), s.down) << s.what;
        EXPECT_EQ(IO_Key_Pressed(65), s.pressed) << s.what;
        EXPECT_EQ(IO_Key_Released(65), s.released) << s.what;
    }
}

// The transfer stops at entry 254. Entry 255 is neither copied nor reset, so its platform edge is
// still set after the step.
TEST_F(InputState, KeyEntry255IsNeverCopied) {
    PlatKeyDown(255);
    PlatKeyDown(254);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Down(255), 0);
    EXPECT_EQ(IO_Key_Pressed(255), 0);
    EXPECT_EQ(IO_Key_Down(254), 1);
    EXPECT_EQ(g_mac_keysDownEdge[255], 1);  // not consumed either
}

TEST_F(InputState, ButtonsAreSampledAsHeldBitsWithDerivedEdges) {
    // The current button is the number of the highest held bit: 0x1 gives 1, 0x3 gives 2, 0x7
    // gives 3. The last button is the current one of the step before, so "all up" shows 0 and 3.
    struct Step {
        const char* what;
        uint32_t bits;     // g_DoMouseButton at the transfer
        uint32_t between;  // a set held and dropped before it (0: none)
        int leftDown, leftPressed, leftReleased, current, last;
    };
    const Step steps[] = {
        {"left", 0x1, 0, 1, 1, 0, 1, 0},
        {"left and right", 0x3, 0, 1, 0, 0, 2, 1},
        {"and middle", 0x7, 0, 1, 0, 0, 3, 2},
        {"all up", 0x0, 0, 0, 0, 1, 0, 3},
        {"a click between transfers", 0x0, 0x1, 0, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        // The next line overwrites this at once, as a click that ends before the step would.
        // Buttons have no stored edges, unlike keys: pressed and released come from comparing held
        // bits between steps, so this click leaves no trace.
        if (s.between) g_DoMouseButton = s.between;
        g_DoMouseButton = s.bits;
        IO_Start_Step();
        EXPECT_EQ(IO_Button_Down(1, 0), s.leftDown) << s.what;
        EXPECT_EQ(IO_Button_Pressed(1, 0), s.leftPressed) << s.what;
        EXPECT_EQ(IO_Button_Released(1, 0), s.leftReleased) << s.what;
        EXPECT_EQ(IO_Button_Current_Get(0), s.current) << s.what;
        EXPECT_EQ(IO_Button_Last_Get(0), s.last) << s.what;
    }
}

// With both directions set in one step, up is reported and down is dropped. Both platform flags
// are cleared, so the lost down does not turn up a step later either.
TEST_F(InputState, WheelUpWinsAndThePlatformWheelIsConsumed) {
    g_MouseWheelUp = g_MouseWheelDown = 1;
    g_MouseWheelX = 0.5f;
    g_MouseWheelY = 2.0f;
    g_MouseX = 17;
    g_MouseY = 23;
    IO_Start_Step();
    EXPECT_EQ(IO_Wheel_Up(0), 1);
    EXPECT_EQ(IO_Wheel_Down(0), 0);
    EXPECT_FLOAT_EQ(IO_Wheel_X(0), 0.5f);
    EXPECT_FLOAT_EQ(IO_Wheel_Y(0), 2.0f);
    EXPECT_EQ(g_MousePosX[0], 17);
    EXPECT_EQ(g_MousePosY[0], 23);
    EXPECT_EQ(g_MouseWheelUp + g_MouseWheelDown, 0);
    EXPECT_EQ(g_MouseWheelY, 0.0f);

    g_MouseWheelDown = 1;
    IO_Start_Step();
    EXPECT_EQ(IO_Wheel_Up(0), 0);
    EXPECT_EQ(IO_Wheel_Down(0), 1);
    // A step without new wheel input must read 0 again, since the wheel has no held state.
    IO_Start_Step();
    EXPECT_EQ(IO_Wheel_Down(0), 0);
}

TEST_F(InputState, KeyMapIsIdentityUntilSetAndKeepsValuesOutsideTheTable) {
    // In set, -1 means that the row only reads.
    struct Case {
        int key, set, expect;
    };
    const Case cases[] = {
        {300, -1, 300},          // outside the table: returned unchanged
        {-5, -1, -5},            //
        {65, 66, 66},            //
        {66, 300, 300},          // the key then produces nothing (the platform ignores 300)
        {70, INT_MIN, INT_MIN},  //
        {300, 7, 300},           // a write outside the table changes nothing
    };
    for (const Case& c : cases) {
        // A mapped value may lie outside the table and comes back as stored; only the key used as
        // index has to be in range. So 66 gives 300 and 70 gives INT_MIN, while writing to 300 is
        // ignored.
        if (c.set != -1) IO_Keymap_Set(c.key, c.set);
        EXPECT_EQ(IO_Keymap_Get(c.key), c.expect) << c.key;
        EXPECT_EQ(cIO_Keymap_Get(c.key), c.expect) << c.key;
    }
    // Clearing also has to undo the entries set above for 65, 66 and 70.
    IO_Keymap_Clear();
    for (int k = 0; k < IO_KEYS; ++k) EXPECT_EQ(IO_Keymap_Get(k), k);
}

// A code, button or device outside its table reads 0 and a write to it
// changes nothing (and, under the address sanitizer, touches nothing).
TEST_F(InputState, CodesButtonsAndDevicesOutsideTheirTablesIndexNothing) {
    // Filled with ones so that a stray read returns something other than 0 and a stray clear
    // leaves a hole the loops below would find.
    std::memset(g_IO_KeyDown, 1, sizeof g_IO_KeyDown);
    std::memset(g_IO_ButtonDown, 1, sizeof g_IO_ButtonDown);
    for (int key : {-1, 256, 300, INT_MIN, INT_MAX}) {
        EXPECT_EQ(IO_Key_Down(key) + IO_Key_Pressed(key) + IO_Key_Released(key), 0) << key;
        IO_Key_Clear(key);
        // A current key outside the table must be refused on writing, not merely hidden on
        // reading.
        IO_Key_Current_Set(key);
        EXPECT_NE(IO_Key_Current_Get(), key);
    }
    for (int k = 0; k < IO_KEYS; ++k) ASSERT_EQ(g_IO_KeyDown[k], 1);

    // Buttons count from 1 and lie in one flat table, IO_BUTTONS to a device. Without a range
    // check, button 0 of device 0 would be index -1, and device 10 would start just past the end.
    const int buttons[][2] = {{0, 0}, {6, 0}, {-1, 0}, {1, -1}, {1, 10}, {INT_MAX, 0}, {1, INT_MIN}};
    for (const auto& [button, device] : buttons) {
        EXPECT_EQ(
            IO_Button_Down(button, device) + IO_Button_Pressed(button, device) + IO_Button_Released(button, device), 0)
            << button << "," << device;
        IO_Button_Clear(button, device);
        IO_Button_Current_Set(button, device);
        IO_Button_Last_Set(button, device);
    }
    for (int s = 0; s < IO_DEVICES * IO_BUTTONS; ++s) ASSERT_EQ(g_IO_ButtonDown[s], 1);
    // Device 0 is valid in several of the pairs, so this also shows that a bad button number is
    // not stored for a good device.
    for (int d = 0; d < IO_DEVICES; ++d) EXPECT_EQ(g_IO_CurrentButton[d] + g_IO_LastButton[d], 0);
    for (int device : {-1, 10, INT_MAX}) {
        IO_Button_Clear_All(device);
        EXPECT_EQ(
            IO_Button_Current_Get(device) + IO_Button_Last_Get(device) + IO_Wheel_Up(device) + IO_Wheel_Down(device),
            0);
        EXPECT_EQ(IO_Wheel_X(device) + IO_Wheel_Y(device), 0.0f);
    }
}

// The limit counts characters, not bytes. The platform's table has one entry more than the limit,
// so the terminator still fits at index 1024.
TEST_F(InputState, TypedTextKeepsTheFirst1024CharactersOnBothSides) {
    IO_String_Set(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(IO_String_Get()), std::string(1024, 'x'));
    EXPECT_EQ(g_IO_String_Curr, 1024);
    EXPECT_EQ(g_mac_IO_String[1023], 'x');
    EXPECT_EQ(g_mac_IO_String[1024], 0);

    // 1024 four-byte characters fill the UTF-8 buffer exactly.
    std::string wide;
    // Each character takes four bytes in UTF-8, so the 1024 that are kept come to 4096 bytes. The
    // cut must fall between characters and not inside one.
    for (int i = 0; i < 1100; ++i) wide += "\xF0\x9F\x98\x80";
    IO_String_Set(wide.c_str());
    EXPECT_EQ(std::string(IO_String_Get()), wide.substr(0, 4096));

    // Six bytes but five characters, and the count follows the characters.
    IO_String_Set("h\xC3\xA9llo");
    EXPECT_STREQ(IO_String_Get(), "h\xC3\xA9llo");
    EXPECT_EQ(g_IO_String_Curr, 5);
    IO_Start_Step();  // the platform copy carries the text into the next step
    EXPECT_STREQ(IO_String_Get(), "h\xC3\xA9llo");

    // A null pointer is accepted and gives an empty text.
    IO_String_Set(nullptr);
    EXPECT_STREQ(IO_String_Get(), "");
    IO_String_Set("ab");
    IO_String_Clear();
    // The step would bring "ab" back if clearing had emptied only the runtime's copy and not the
    // platform's.
    IO_Start_Step();
    EXPECT_STREQ(IO_String_Get(), "");
}

TEST_F(InputState, TypedTextFromThePlatformStopsAt1024EvenWhenUnterminated) {
    // The loop runs up to and including the terminator's entry, so the table holds no zero at all
    // and the transfer has to stop by count and end the text itself.
    for (int i = 0; i <= IO_STRING_MAX; ++i) g_mac_IO_String[i] = 'y';
    IO_Start_Step();
    EXPECT_EQ(std::string(IO_String_Get()), std::string(1024, 'y'));
}

// The transfer copies only what may differ (I7): after each one the two
// typed-text tables are equal whatever the writes did past the terminator.
TEST_F(InputState, TypedTextTablesAreEqualAfterEveryTransfer) {
    // Delete reaches the platform as character 127; '\b' stands for it here to keep the lists
    // below readable.
    const auto type = [](const std::string& keys) {
        for (char c : keys) IO_PlatformAppendChar(c == '\b' ? 127 : c);
    };
    // These run one after another on the same text, each followed by a step. Between them they
    // make the text longer, shorter, unchanged and replaced, which are the cases a partial copy
    // could get wrong by leaving old characters behind.
    const std::vector<std::function<void()>> between = {
        [&] { type("hello world"); },
        [&] { type("\b\b\b\b\b\b\b"); },  // the terminator goes back over typed text
        [] {},                             // nothing typed
        [&] { type(std::string(1100, 'q')); },  // past the limit: the text starts again
        [&] { type("\b\bzz"); },
        [] { IO_String_Set("set by a script"); },
        [&] { type("!"); },
        [] { IO_String_Clear(); },
        [&] {
            type("abc");
            // Clears in the middle of typing, with no step in between, so the transfer sees only
            // the final state of the platform's table.
            IO_Clear();
            type("d");
        },
        [] { g_mac_IO_String[0] = 0; },
    };
    for (size_t i = 0; i < between.size(); ++i) {
        between[i]();
        IO_Start_Step();
        // Compares the whole tables and not just the text, because old characters past the
        // terminator count as a difference too.
        ASSERT_EQ(std::memcmp(g_IO_InputString, g_mac_IO_String, sizeof(int32_t) * IO_STRING_MAX), 0) << "step " << i;
        EXPECT_EQ(g_IO_InputString[IO_STRING_MAX], 0);
    }
}

TEST_F(InputState, KeysAndCharactersFollowThePlatform) {
    g_mac_curkey = 65;
    g_mac_lastkey = 65;
    g_mac_lastchar = 'a';
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Current_Get(), 65);
    EXPECT_EQ(IO_Key_Last_Get(), 65);
    EXPECT_EQ(IO_Char_Last_Get(), 'a');

    // The setters write to the platform's variables as well. If they changed only the runtime's
    // copies, the step below would put 65 and 'a' back.
    IO_Key_Last_Set(70);
    IO_Char_Last_Set('z');
    EXPECT_EQ(g_mac_lastkey, 70);
    EXPECT_EQ(g_mac_curkey, 0);
    EXPECT_EQ(g_mac_lastchar, 'z');
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Last_Get(), 70);
    EXPECT_EQ(IO_Key_Current_Get(), 0);
    EXPECT_EQ(IO_Char_Last_Get(), 'z');
}

TEST_F(InputState, MouseDeltaFollowsTheLockAndItsSkip) {
    // Static because the hooks capture nothing and could not reach a local; cleared because it
    // keeps its contents between runs.
    static std::vector<std::pair<int, int>> moves;
    moves.clear();
    // An odd width shows the rounding: 801 / 2 gives 400, the x of the centre expected below.
    g_InputStepServices.windowSize = [](int* w, int* h) { *w = 801, *h = 600; };
    g_InputStepServices.windowMouseSet = [](int x, int y) {
        moves.emplace_back(x, y);
        // Moves the pointer as a real window would, so the next step measures from the centre.
        g_MouseX = x, g_MouseY = y;
    };

    // The last position starts at 0, 0, so the first delta is the position itself.
    g_MouseX = 10, g_MouseY = 20;
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, 10);
    EXPECT_EQ(g_MouseDeltaY, 20);
    g_MouseX = 15;
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, 5);
    EXPECT_EQ(g_MouseDeltaY, 0);

    g_MouseLocked = true;
    // The jump to the centre when the lock begins is not a movement of the user. The skip makes
    // this step's delta 0 and is used up by it.
    g_MouseDeltaSkip = 1;  // the lock switch
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, 0);
    EXPECT_EQ(g_MouseDeltaY, 0);
    EXPECT_EQ(g_MouseDeltaSkip, 0);
    // Measured from the centre at 400, 300: 410 - 400 = 10 and 290 - 300 = -10.
    g_MouseX = 410, g_MouseY = 290;
    IO_Start_Step();
    EXPECT_EQ(g_MouseDeltaX, 10);
    EXPECT_EQ(g_MouseDeltaY, -10);
    // The pointer is centred again on each locked step, including the skipped one. The last
    // position becomes the centre too, so moving back does not appear as a delta of its own.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{400, 300}, {400, 300}}));
    EXPECT_EQ(g_MouseLastX, 400);
}

// The transfer fills device 0 only: a pointer record of a further finger
// leaves devices 1-9 as input playback wrote them.
TEST_F(InputState, PointerRecordsOfFurtherFingersLeaveDevicesOneToNine) {
    IO_Button_Clear_All(3);
    // Marker values: a transfer that looked at the finger's record would replace them with 50 and
    // 60.
    g_MousePosX[3] = g_MousePosY[3] = -5;
    g_InputEvents[3] = {int32_t(0x80000003u), 50, 60, {0, 0}};
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Down(1, 3), 0);
    EXPECT_EQ(IO_Button_Pressed(1, 3), 0);
    EXPECT_EQ(IO_Button_Current_Get(3), 0);
    EXPECT_EQ(g_MousePosX[3], -5);
    EXPECT_EQ(g_MousePosY[3], -5);
    g_IO_ButtonDown[2 * IO_BUTTONS] = 1;  // device 2, button 1, as playback leaves it
    g_IO_CurrentButton[2] = 1;
    g_MousePosX[2] = 70;
    g_InputEvents[2] = {};
    IO_Start_Step();
    EXPECT_EQ(IO_Button_Down(1, 2), 1);
    // The platform has no button held for device 2, but since the transfer does not touch that
    // device, no release is derived.
    EXPECT_EQ(IO_Button_Released(1, 2), 0);
    EXPECT_EQ(IO_Button_Current_Get(2), 1);
    EXPECT_EQ(g_MousePosX[2], 70);
    g_InputEvents[3] = {};
    // The transfer leaves this device alone, so the test has to put it back itself.
    IO_Button_Clear_All(2);
    g_MousePosX[2] = 0;
}

TEST_F(InputState, ClearDropsHeldStateOnlyUntilTheNextTransfer) {
    PlatKeyDown(65);
    g_DoMouseButton = 0x1;
    g_MouseWheelY = 3.0f;
    IO_Start_Step();
    g_IO_ButtonDown[1 * IO_BUTTONS] = 1;  // device 1, button 1 (only playback fills it)
    g_IO_CurrentButton[1] = 1;

    // Resets the keys and device 0. Device 1 and the wheel values keep what they had.
    IO_Clear();
    EXPECT_EQ(IO_Key_Down(65), 0);
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    EXPECT_EQ(IO_Button_Down(1, 1), 1);
    EXPECT_EQ(IO_Button_Current_Get(1), 1);
    EXPECT_FLOAT_EQ(IO_Wheel_Y(0), 3.0f);

    // The platform still holds both key and button, so the transfer shows them down again. They do
    // not count as newly pressed: the key's edge was used up by the first step, and the button was
    // already held in the bits of the step before.
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Down(65), 1);
    EXPECT_EQ(IO_Key_Pressed(65), 0);
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    EXPECT_EQ(IO_Button_Pressed(1, 0), 0);
    IO_Button_Clear_All(1);  // playback's device: no transfer clears it
}

// At namespace scope so that the hooks, which capture nothing, can append to it.
std::string g_Calls;

TEST_F(InputState, StepRunsItsNeighboursInOrderAndPlaybackReplacesLiveInput) {
    g_Calls.clear();
    g_InputStepServices.gamepadUpdate = [] { g_Calls += "pad "; };
    g_InputStepServices.recorderStep = [] { g_Calls += "recorder "; };
    g_InputStepServices.rawPlaybackStep = [] { g_Calls += "playback "; };
    g_InputStepServices.rawRecordStep = [] { g_Calls += "record "; };
    // A base value, because the count goes on from whatever earlier tests left.
    const int frames = g_IOFrameCount;

    IO_Start_Step();
    EXPECT_EQ(g_Calls, "pad recorder ");
    g_Calls.clear();
    // The flag is set after IO_Init, so no file is open and only the hook stands for the dump. It
    // runs last, after the recorder.
    g_IO_Record = true;
    IO_Start_Step();
    EXPECT_EQ(g_Calls, "pad recorder record ");
    g_Calls.clear();
    g_IO_Record = false;
    // Raw playback takes the place of the gamepad, the transfer and the recorder alike, yet the
    // step still counts as a frame: three steps in all.
    g_IO_Playback = true;
    PlatKeyDown(65);
    IO_Start_Step();
    EXPECT_EQ(g_Calls, "playback ");
    EXPECT_EQ(IO_Key_Down(65), 0);  // live input is not read during raw playback
    EXPECT_EQ(g_IOFrameCount, frames + 3);
    g_IO_Playback = false;
}

TEST_F(InputState, InitOpensTheRawDumpWithPlaybackWinningOverRecord) {
    // A writable array, because mkstemp puts the generated name into it.
    char name[] = "/tmp/kvinputXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the name is needed; IO_Init opens the file by itself.
    close(fd);
    std::ofstream(name) << "kept";

    g_pIO_RecordFileName = name;
    g_IO_Record = g_IO_Playback = true;
    IO_Init();
    EXPECT_FALSE(g_IO_Record);
    ASSERT_NE(g_hIOFile, nullptr);
    char text[5] = {};
    EXPECT_EQ(std::fread(text, 1, 4, g_hIOFile), 4u);  // opened for reading, not truncated
    EXPECT_STREQ(text, "kept");
    // Closes the file and resets the handle, so the next IO_Init starts without one.
    IO_Quit();
    EXPECT_EQ(g_hIOFile, nullptr);

    g_IO_Playback = false;
    g_IO_Record = true;
    IO_Init();
    ASSERT_NE(g_hIOFile, nullptr);
    // Closed before the file is read, so an empty result shows truncation and not data still
    // waiting in a buffer.
    IO_Quit();
    std::ifstream in(name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");  // recording truncates
    g_IO_Record = false;
    // The pointer refers to a local array and must not outlive this test.
    g_pIO_RecordFileName = nullptr;
    unlink(name);
}

}  // namespace
