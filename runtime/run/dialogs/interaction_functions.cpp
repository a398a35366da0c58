#include "runtime/run/dialogs/interaction_functions.h"

#include <cstdio>

#include "runtime/core/console.h"
#include "runtime/draw/font/text.h"
#include "runtime/game/game_data.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/dialogs/dialogs_functions.h"
#include "runtime/run/dialogs/hiscore.h"
#include "runtime/run/input/gestures.h"
#include "runtime/run/input/input_recording.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/run/run_commands.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/debug_output_functions.h"

namespace {

using Flag = int (*)(int key);

// N1.
bool CheckKey(Flag flag, int key) {
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < IO_KEYS && !any; ++k) any = flag(k) != 0;
        return key == 1 ? any : !any;
    }
    return key >= 2 && key < IO_KEYS && flag(key) != 0;
}

// N2.
double CheckButton(int (*flag)(int button, int device), int button, int device) {
    if (device < 0 || device >= IO_DEVICES) return 0;
    if (button >= 1 && button <= IO_BUTTONS) return flag(button, device);
    if (button != 0 && button != -1) return 0;
    bool any = false;
    for (int b = 1; b <= IO_BUTTONS; ++b) any = any || flag(b, device) != 0;
    return (button == -1 ? any : !any) ? 1 : 0;
}

int ArgInt(int argc, RValue* args, int i) { return argc > i ? VXGetInt32(args, i) : 0; }

template <Flag F>
void F_KeyCheck(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, CheckKey(F, ArgInt(argc, args, 0)) ? 1 : 0);
}

template <double (*Common)(int, int)>
void F_MouseButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, Common(ArgInt(argc, args, 0), 0));
}

template <double (*Common)(int, int)>
void F_DeviceMouseButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, Common(ArgInt(argc, args, 1), ArgInt(argc, args, 0)));
}

void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---- Messages and questions ---------------------------------------------------------

std::string ArgText(int argc, RValue* args, int i) {
    if (argc <= i) return "";
    VXValueText text(args[i]);
    return text.c_str();
}

void F_ShowError(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string text = ArgText(argc, args, 0);
    VXError("%s", text.c_str());
    // Errors only recorded (-noerrors): the debugger still learns of it.
    if (g_DebugBuild == 0 && g_pDebugAddTag != nullptr) g_pDebugAddTag(1, "Show error");
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*) {
    dbg_csol->Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
    dbg_csol->Output("load_info(str) not supported\n");
    VXSetReal(&result, 0);
}

// ---- High scores -------------------------------------------------------------------------

bool g_HighScoreSystemInitialised = false;

void EnsureHighScores() {
    if (g_HighScoreSystemInitialised) return;
    HighScore_InitLoad();
    g_HighScoreSystemInitialised = true;
}

void F_HighScoreClear(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_HighScoreSystemInitialised = true;
    HighScore_Clear();
}

void F_HighScoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    EnsureHighScores();
    const std::string name = ArgText(argc, args, 0);
    HighScore_Add(name.c_str(), ArgInt(argc, args, 1));
}

void F_HighScoreValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    EnsureHighScores();
    VXSetReal(&result, HighScore_Value(ArgInt(argc, args, 0)));
}

void F_HighScoreName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    EnsureHighScores();
    const char* name = HighScore_Name(ArgInt(argc, args, 0));
    VXCreateString(&result, name ? name : "");
}

void F_DrawHighScore(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    EnsureHighScores();
    const int x1 = ArgInt(argc, args, 0), y1 = ArgInt(argc, args, 1);
    const int x2 = ArgInt(argc, args, 2), y2 = ArgInt(argc, args, 3);
    const int step = int((int64_t(y2) - y1) / 10);
    for (int rank = 1; rank <= HIGHSCORE_ENTRIES; ++rank) {
        const float y = float(int64_t(y1) + int64_t(rank - 1) * step);
        const char* name = HighScore_Name(rank);
        GR_Text_Draw(float(x1), y, name ? name : "", -1, -1);
        char score[16];
        std::snprintf(score, sizeof score, "%d", HighScore_Value(rank));
        GR_Text_Draw(float(x2) - float(GR_Text_Width(score, -1, -1, 0.0f)), y, score, -1, -1);
    }
}

// ---- Keyboard and mouse ---------------------------------------------------------------------

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int argc, RValue* args) { FakeKeyDown(ArgInt(argc, args, 0)); }
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int argc, RValue* args) { FakeKeyUp(ArgInt(argc, args, 0)); }

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IO_Keymap_Set(ArgInt(argc, args, 0), ArgInt(argc, args, 1));
}

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, IO_Keymap_Get(ArgInt(argc, args, 0)));
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Keymap_Clear(); }

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, IO_Wheel_Up(0)); }
void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, IO_Wheel_Down(0)); }

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) { IO_Key_Clear(ArgInt(argc, args, 0)); }

void F_MouseClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int button = ArgInt(argc, args, 0);
    if (button == -1) {
        for (int b = 1; b <= IO_BUTTONS; ++b) IO_Button_Clear(b, 0);
    } else {
        IO_Button_Clear(button, 0);
    }
}

void F_IOClear(RValue&, CInstance*, CInstance*, int, RValue*) { IO_Clear(); }

void F_DoubleClickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_fDoubleClickAsMbRight = argc > 0 && VXGetBool(args, 0);
}

// ---- Virtual keys -----------------------------------------------------------------------------

// The slot of a handle, else the script error.
SVirtualKeyDef* VirtualKeyOf(int argc, RValue* args) {
    const int handle = ArgInt(argc, args, 0);
    if (!g_pVirtualKeys || handle < 1 || handle > g_NumSoftwareKeys) {
        VXError("Illegal virtual key handle");
        return nullptr;
    }
    return &g_pVirtualKeys[handle - 1];
}

}  // namespace

double F_CheckMouseButton_Common(int button, int device) { return CheckButton(IO_Button_Down, button, device); }
double F_CheckMouseButtonPressed_Common(int button, int device) {
    return CheckButton(IO_Button_Pressed, button, device);
}
double F_CheckMouseButtonReleased_Common(int button, int device) {
    return CheckButton(IO_Button_Released, button, device);
}

bool VXKVL_keyboard_check(int key) { return CheckKey(IO_Key_Down, key); }
bool VXKVL_keyboard_check_direct(int key) { return CheckKey(IO_Key_Down, key); }

void F_IO_AddVirtualKey(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    SVirtualKeyDef* key = AllocateVirtualKey();
    if (!key) return;
    key->x = ArgInt(argc, args, 0);
    key->y = ArgInt(argc, args, 1);
    key->width = ArgInt(argc, args, 2);
    key->height = ArgInt(argc, args, 3);
    key->key = ArgInt(argc, args, 4);
    key->right = int32_t(int64_t(key->x) + key->width);
    key->bottom = int32_t(int64_t(key->y) + key->height);
    key->reserved1 = key->reserved2 = key->button = 0;
    key->flags = VK_IN_USE;
    VXSetReal(&result, key->index + 1);
}

void F_IO_DeleteVirtualKey(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (SVirtualKeyDef* key = VirtualKeyOf(argc, args)) FreeVirtualKey(key);
}

void F_IO_ShowVirtualKey(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (SVirtualKeyDef* key = VirtualKeyOf(argc, args)) key->flags = int16_t(key->flags | VK_VISIBLE);
}

void F_IO_HideVirtualKey(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (SVirtualKeyDef* key = VirtualKeyOf(argc, args)) key->flags = int16_t(key->flags & ~VK_VISIBLE);
}

// The keyboard and mouse-button bodies of this platform: numlock and the
// on-screen keyboard are not there (nothing happens, the height is 0).
void F_KeyboardGetNumlock(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_CheckKeyDirect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, VXKVL_keyboard_check(ArgInt(argc, args, 0)) ? 1 : 0);
}
void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualGetStatus(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_KeyboardVirtualGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 0); }
void F_CheckMouseButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_MouseButton<F_CheckMouseButton_Common>(result, self, other, argc, args);
}
void F_CheckMouseButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_MouseButton<F_CheckMouseButtonPressed_Common>(result, self, other, argc, args);
}
void F_CheckMouseButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_MouseButton<F_CheckMouseButtonReleased_Common>(result, self, other, argc, args);
}

void F_Vexo_MouseCheckButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DeviceMouseButton<F_CheckMouseButton_Common>(result, self, other, argc, args);
}
void F_Vexo_MouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DeviceMouseButton<F_CheckMouseButtonPressed_Common>(result, self, other, argc, args);
}
void F_Vexo_MouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DeviceMouseButton<F_CheckMouseButtonReleased_Common>(result, self, other, argc, args);
}

void F_debug_input_record(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_pInputSink->StartRecording(ArgInt(argc, args, 0));
}

void F_debug_input_save(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string name = ArgText(argc, args, 0);
    g_pInputSink->SaveRecording(name.c_str());
}

void F_debug_input_playback(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const std::string name = ArgText(argc, args, 0);
    g_pInputSink->LoadPlaybackBuffer(name.c_str());
    g_pInputSink->StartPlayback();
}

namespace {

// The dialog rows are the dialogs' own handlers, in this family's order.
void AddDialogRow(int row) {
    const DialogBuiltin& r = g_DialogBuiltins[row];
    Function_Add(r.name, r.routine, r.argc, false);
}

}  // namespace

void InitInteractionFunctions() {
    AddDialogRow(0);  // show_message
    AddDialogRow(1);  // show_question
    AddDialogRow(2);  // show_message_async
    AddDialogRow(3);  // show_question_async
    Function_Add("show_error", F_ShowError, 2, false);
    Function_Add("show_info", F_ShowInfo, 0, false);
    Function_Add("load_info", F_LoadInfo, 1, false);
    Function_Add("highscore_clear", F_HighScoreClear, 0, false);
    Function_Add("highscore_add", F_HighScoreAdd, 2, false);
    Function_Add("highscore_value", F_HighScoreValue, 1, false);
    Function_Add("highscore_name", F_HighScoreName, 1, false);
    Function_Add("draw_highscore", F_DrawHighScore, 4, false);
    AddDialogRow(4);   // get_integer
    AddDialogRow(5);   // get_integer_async
    AddDialogRow(6);   // get_string
    AddDialogRow(7);   // get_string_async
    AddDialogRow(8);   // get_login_async
    AddDialogRow(9);   // get_open_filename
    AddDialogRow(10);  // get_save_filename
    AddDialogRow(11);  // get_open_filename_ext
    AddDialogRow(12);  // get_save_filename_ext
    Function_Add("keyboard_get_numlock", F_KeyboardGetNumlock, 0, false);
    Function_Add("keyboard_set_numlock", F_KeyboardSetNumlock, 1, false);
    Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1, false);
    Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1, false);
    Function_Add("keyboard_set_map", F_KeyboardSetMap, 2, false);
    Function_Add("keyboard_get_map", F_KeyboardGetMap, 1, false);
    Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0, false);
    Function_Add("keyboard_check", F_KeyCheck<IO_Key_Down>, 1, false);
    Function_Add("keyboard_check_pressed", F_KeyCheck<IO_Key_Pressed>, 1, false);
    Function_Add("keyboard_check_released", F_KeyCheck<IO_Key_Released>, 1, false);
    Function_Add("keyboard_check_direct", F_CheckKeyDirect, 1, false);
    Function_Add("mouse_check_button", F_CheckMouseButton, 1, false);
    Function_Add("mouse_check_button_pressed", F_CheckMouseButtonPressed, 1, false);
    Function_Add("mouse_check_button_released", F_CheckMouseButtonReleased, 1, false);
    Function_Add("mouse_wheel_up", F_MouseWheelUp, 0, false);
    Function_Add("mouse_wheel_down", F_MouseWheelDown, 0, false);
    Function_Add("keyboard_virtual_show", F_KeyboardVirtualShow, 4, false);
    Function_Add("keyboard_virtual_hide", F_KeyboardVirtualHide, 0, false);
    Function_Add("keyboard_virtual_status", F_KeyboardVirtualGetStatus, 0, false);
    Function_Add("keyboard_virtual_height", F_KeyboardVirtualGetHeight, 0, false);
    Function_Add("keyboard_virtual_set_position", F_Nothing, 2, false);
    Function_Add("keyboard_clear", F_KeyboardClear, 1, false);
    Function_Add("mouse_clear", F_MouseClear, 1, false);
    Function_Add("io_clear", F_IOClear, 0, false);
    Function_Add("device_mouse_dbclick_enable", F_DoubleClickEnable, 1, false);
    Function_Add("browser_input_capture", F_Nothing, 1, false);
    AddGestureFunctions();
}

void InitVirtualKeyFunctions() {
    Function_Add("virtual_key_add", F_IO_AddVirtualKey, 5, false);
    Function_Add("virtual_key_delete", F_IO_DeleteVirtualKey, 1, false);
    Function_Add("virtual_key_show", F_IO_ShowVirtualKey, 1, false);
    Function_Add("virtual_key_hide", F_IO_HideVirtualKey, 1, false);
}

void InitDeviceMouseFunctions() {
    Function_Add("device_mouse_check_button", F_Vexo_MouseCheckButton, 2, false);
    Function_Add("device_mouse_check_button_pressed", F_Vexo_MouseCheckButtonPressed, 2, false);
    Function_Add("device_mouse_check_button_released", F_Vexo_MouseCheckButtonReleased, 2, false);
}

void InitInputRecordingFunctions() {
    Function_Add("debug_input_record", F_debug_input_record, 1, false);
    Function_Add("debug_input_save", F_debug_input_save, 1, false);
    Function_Add("debug_input_playback", F_debug_input_playback, 1, false);
}
