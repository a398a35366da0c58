// The interaction built-ins and the platform family's input rows: key and
// button queries with their special codes, key injection and remapping,
// clearing, virtual keys, the deprecated dialogs, file panels, and the
// high-score drawing.
#include "runtime/run/dialogs/interaction_functions.h"

#include <string>
#include <vector>

#include "runtime/io/file_layer.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/stdlib/debug_output_functions.h"
#include "tests/support/builtin_fixture.h"
#include "tests/support/loaded_game.h"

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

namespace {

// Handed to Builtins as a template argument, which lets one fixture cover rows that come from four
// separate registration functions.
void InitInputRows() {
    InitInteractionFunctions();
    InitVirtualKeyFunctions();
    InitDeviceMouseFunctions();
    InitInputRecordingFunctions();
}

std::vector<std::string> g_dialogs;  // "caption|text" of each asynchronous message

class Interaction : public builtintest::Builtins<InitInputRows> {
protected:
    void SetUp() override {
        Builtins::SetUp();
        IO_Init();
        g_dialogs.clear();
    }
    void TearDown() override {
        IO_Quit();
        // A key pressed through keyboard_key_press stays held on the platform side until it is
        // released, and ClearingKeysAndInput ends with 71 still down. Zeroing the table keeps such
        // a key out of the next test.
        std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
        g_DoMouseButton = g_DoMouseButton_Last = 0;
        Builtins::TearDown();
    }
    // Reads the result as a real whatever its kind, so a test that has to tell undefined from 0
    // uses Call and checks Kind() itself.
    static double Num(const char* name, std::vector<V> args) { return Call(name, std::move(args)).Real(); }
};

TEST_F(Interaction, KeyQueriesWithTheNoKeyAndAnyKeyCodes) {
    EXPECT_EQ(Num("keyboard_check", {0}), 1) << "no key held";
    EXPECT_EQ(Num("keyboard_check", {1}), 0);
    Call("keyboard_key_press", {70});
    // Injected keys are queried only after a step has started, since that is when the query tables
    // take them up.
    IO_Start_Step();
    for (const char* q : {"keyboard_check", "keyboard_check_pressed", "keyboard_check_direct"}) {
        EXPECT_EQ(Num(q, {70}), 1) << q;
        EXPECT_EQ(Num(q, {1}), 1) << q;
        // Code 0 asks for "no key" and code 1 for "some key", so with 70 down they give opposite
        // answers in all three queries.
        EXPECT_EQ(Num(q, {0}), 0) << q;
    }
    // Codes on either side of the 0 to 255 table must answer 0 instead of indexing outside it.
    for (int outside : {256, -5, 100000}) EXPECT_EQ(Num("keyboard_check", {outside}), 0) << outside;
    EXPECT_TRUE(VXKVL_keyboard_check(70));
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check_pressed", {1}), 0) << "pressed lives one step";
    Call("keyboard_key_release", {70});
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check_released", {70}), 1);
    EXPECT_EQ(Num("keyboard_check", {70}), 0);
    EXPECT_EQ(Num("keyboard_check_released", {0}), 0);
}

TEST_F(Interaction, RemappedKeysAndCodesOutsideTheTables) {
    Call("keyboard_set_map", {65, 66});
    EXPECT_EQ(Num("keyboard_get_map", {65}), 66);
    // A code with no table entry maps to itself.
    EXPECT_EQ(Num("keyboard_get_map", {300}), 300);
    Call("keyboard_key_press", {65});
    // The target 999 is accepted here and has its effect only at the press, which then yields
    // neither 999 nor the unmapped 67.
    Call("keyboard_set_map", {67, 999});
    Call("keyboard_key_press", {67});
    Call("keyboard_key_press", {-3});
    Call("keyboard_key_release", {1 << 30});
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check", {66}), 1) << "A produced B";
    EXPECT_EQ(Num("keyboard_check", {65}), 0);
    EXPECT_EQ(Num("keyboard_check", {67}), 0) << "a code beyond 255 produces nothing";
    Call("keyboard_unset_map", {});
    EXPECT_EQ(Num("keyboard_get_map", {65}), 65);
}

TEST_F(Interaction, ButtonQueriesOfOneDevice) {
    // The buttons are a bit mask with button n at bit n - 1, so 8 is 1 << 3, button 4.
    g_DoMouseButton = 8;  // button 4 held
    IO_Start_Step();
    EXPECT_EQ(Num("mouse_check_button", {-1}), 1);
    EXPECT_EQ(Num("mouse_check_button", {0}), 0);
    EXPECT_EQ(Num("mouse_check_button", {4}), 1);
    EXPECT_EQ(Num("mouse_check_button_pressed", {4}), 1);
    EXPECT_EQ(Num("mouse_check_button", {6}), 0);
    EXPECT_EQ(Num("device_mouse_check_button", {0, 4}), 1);
    // Device 1 has no buttons down, so "any" (-1) is 0 and "none" (0) is 1. A device that does not
    // exist answers 0 even to "none".
    EXPECT_EQ(Num("device_mouse_check_button", {1, -1}), 0);
    EXPECT_EQ(Num("device_mouse_check_button", {1, 0}), 1) << "device 1: nothing held";
    EXPECT_EQ(Num("device_mouse_check_button_pressed", {10, 0}), 0) << "no device 10";
    Call("mouse_clear", {-1});
    EXPECT_EQ(Num("mouse_check_button", {4}), 0);
    // The clear has already made button 4 read as up, yet letting go still reports a release: it
    // follows the change of the mask from 8 to 0, not the cleared answer.
    g_DoMouseButton = 0;
    IO_Start_Step();
    EXPECT_EQ(Num("mouse_check_button_released", {4}), 1);
    EXPECT_EQ(Num("device_mouse_check_button_released", {0, -1}), 1);
}

// Numlock and the on-screen keyboard do nothing on this platform.
TEST_F(Interaction, NumlockAndOnScreenKeyboardAnswerNothing) {
    EXPECT_EQ(Call("keyboard_get_numlock", {}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("keyboard_virtual_status", {}).Kind(), VALUE_UNDEFINED);
    // Unlike the status query, the height is a true real 0, so the kind is checked as well as the
    // value.
    const V height = Call("keyboard_virtual_height", {});
    EXPECT_EQ(height.Kind(), VALUE_REAL);
    EXPECT_EQ(height.Real(), 0);
    for (const char* name : {"keyboard_set_numlock", "keyboard_virtual_show", "keyboard_virtual_hide"})
        EXPECT_EQ(Call(name, {1, 2, 3, 4}).Kind(), VALUE_UNDEFINED) << name;
}

// The keyboard and mouse-button rows run this platform's own bodies.
TEST_F(Interaction, KeyboardAndButtonRowsRunThisPlatformsBodies) {
    // Comparing routine pointers catches a name bound to another body even where both bodies would
    // return the same result.
    const std::pair<const char*, TRoutine> rows[] = {
        {"keyboard_get_numlock", F_KeyboardGetNumlock},
        {"keyboard_set_numlock", F_KeyboardSetNumlock},
        {"keyboard_check_direct", F_CheckKeyDirect},
        {"keyboard_virtual_show", F_KeyboardVirtualShow},
        {"keyboard_virtual_hide", F_KeyboardVirtualHide},
        {"keyboard_virtual_status", F_KeyboardVirtualGetStatus},
        {"keyboard_virtual_height", F_KeyboardVirtualGetHeight},
        {"mouse_check_button", F_CheckMouseButton},
        {"mouse_check_button_pressed", F_CheckMouseButtonPressed},
        {"mouse_check_button_released", F_CheckMouseButtonReleased},
    };
    for (auto [name, routine] : rows) {
        int index = -1;
        // The assertion has to stop the test on a missing name, because index would still be -1
        // when used on the_functions.
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_EQ(the_functions[index].f_routine, routine) << name;
    }
}

TEST_F(Interaction, ClearingKeysAndInput) {
    Call("keyboard_key_press", {70});
    IO_Start_Step();
    Call("keyboard_clear", {70});
    EXPECT_EQ(Num("keyboard_check", {70}), 0);
    Call("keyboard_key_press", {71});
    IO_Start_Step();
    Call("io_clear", {});
    EXPECT_EQ(Num("keyboard_check", {0}), 1);
    // The next step reads the platform side again, so 71 comes back as held. It is not pressed, as
    // it never went up in between.
    IO_Start_Step();
    EXPECT_EQ(Num("keyboard_check", {71}), 1) << "still held on the platform side";
    EXPECT_EQ(Num("keyboard_check_pressed", {71}), 0);
}

TEST_F(Interaction, VirtualKeys) {
    EXPECT_EQ(Num("virtual_key_add", {10, 20, 30, 40, 65}), 1);
    EXPECT_EQ(Num("virtual_key_add", {0, 0, 5, 5, 66}), 2);
    // Handles count from 1 and slots from 0, so handle 1 is slot 0. The key is stored as edges:
    // right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
    const SVirtualKeyDef& k = g_pVirtualKeys[0];
    EXPECT_EQ(k.right, 40);
    EXPECT_EQ(k.bottom, 60);
    EXPECT_EQ(k.flags, VK_IN_USE);
    Call("virtual_key_show", {1});
    EXPECT_EQ(k.flags, VK_IN_USE | VK_VISIBLE);
    Call("virtual_key_hide", {1});
    EXPECT_EQ(k.flags, VK_IN_USE);
    Call("virtual_key_delete", {1});
    EXPECT_EQ(k.flags, 0);
    for (int bad : {0, 129, -1})
        EXPECT_EQ(ErrorOf([bad] { Call("virtual_key_show", {bad}); }), "Illegal virtual key handle") << bad;
    // Handle 2 still holds a slot, so this many additions are enough to use up the rest, and the
    // call after the loop must fail.
    for (int i = 0; i < g_NumSoftwareKeys; ++i) Call("virtual_key_add", {0, 0, 1, 1, 65});
    EXPECT_EQ(Num("virtual_key_add", {0, 0, 1, 1, 65}), -1) << "all slots in use";
}

// Kept at namespace scope because g_pDebugAddTag is a plain function pointer, and a lambda
// converted to one cannot capture a local.
std::vector<std::string> g_tags;

TEST_F(Interaction, ShowErrorRaisesItsTextUnformatted) {
    EXPECT_EQ(ErrorOf([] { Call("show_error", {"100%s done", 1}); }), "100%s done");
    // With errors only recorded the call returns and tags the debugger.
    void (*const saved)(int, const char*) = g_pDebugAddTag;
    g_pDebugAddTag = [](int kind, const char* text) { g_tags.push_back(std::to_string(kind) + ":" + text); };
    g_tags.clear();
    // With this flag set, show_error returns to the test instead of raising. The error is still
    // recorded, hence the reset of Code_Error_Occured below.
    g_fSuppressErrors = true;
    Call("show_error", {"quiet", 0});
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    g_pDebugAddTag = saved;
    // There is one tag, and its text is fixed: the message "quiet" does not appear in it.
    EXPECT_EQ(g_tags, std::vector<std::string>{"1:Show error"});
}

}  // namespace
