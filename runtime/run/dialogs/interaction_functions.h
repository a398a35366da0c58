#pragma once
// The interaction built-ins: messages and questions, text and number entry,
// file-name panels, high scores, and keyboard and mouse queries over the
// step-stable input state; and the platform family's virtual-key, device
// mouse and input-recording rows.
//
//  N1. Key queries: 0 is true when no key 0-255 has the flag, 1 when any
//      has it, 2-255 the key's flag, anything else 0.
//  N2. Button queries (one device): 1-5 the button's flag, 0 true when none
//      of 1-5 has it, -1 when any has it, anything else 0; a device outside
//      0-9 reads 0.
//  N3. Message, question and file-panel built-ins clear the input state
//      (IO_Clear) after they return; the text-entry ones do not.
//  N4. Main thread only.
#include <string>

#include "runtime/script/value/value.h"

class CInstance;

// Dialogs and file panels are the dialogs' own (dialogs_functions.h); the
// high-score table is drawn with the current font (text.h).
// The shared button bodies for one device (N2), as numbers.
double F_CheckMouseButton_Common(int button, int device);
double F_CheckMouseButtonPressed_Common(int button, int device);
double F_CheckMouseButtonReleased_Common(int button, int device);
// keyboard_check and keyboard_check_direct for compiled code (N1).
bool VXKVL_keyboard_check(int key);
bool VXKVL_keyboard_check_direct(int key);

// show_message .. browser_input_capture, in registration order.
void InitInteractionFunctions();
// virtual_key_add, virtual_key_delete, virtual_key_show, virtual_key_hide.
void InitVirtualKeyFunctions();
// device_mouse_check_button, _pressed, _released.
void InitDeviceMouseFunctions();
// debug_input_record, debug_input_save, debug_input_playback.
void InitInputRecordingFunctions();

// The handlers of the platform family's rows, for its table.
void F_IO_AddVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IO_DeleteVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IO_ShowVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IO_HideVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KeyboardGetNumlock(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KeyboardSetNumlock(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CheckKeyDirect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KeyboardVirtualShow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KeyboardVirtualHide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KeyboardVirtualGetStatus(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KeyboardVirtualGetHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CheckMouseButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CheckMouseButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CheckMouseButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseCheckButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_debug_input_record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_debug_input_save(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_debug_input_playback(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
