#pragma once
// Pointer positions per device as the built-ins see them (window pixels, GUI
// coordinates, room coordinates), the release-mode switch, and the input and
// application-surface answers of the built-in variables (g_BuiltinOwnerHooks).
//
//  P1. Window and GUI positions are read for devices 0-9 (the input state's
//      devices); any other device reads 0, except the GUI ones, which give
//      undefined.
//  P2. Room positions go through the view under the pointer (the window
//      module's GR_Window_Views_Mouse_Get_X/Y).
// Main thread only.
#include "runtime/draw/scene/window_region.h"
#include "runtime/script/value/value.h"

class CInstance;

// Device's window position, 0 outside 0-9 (P1).
int GetRawMouseX(int device);
int GetRawMouseY(int device);

// device_mouse_x, device_mouse_y, device_mouse_raw_x, device_mouse_raw_y,
// device_mouse_x_to_gui, device_mouse_y_to_gui.
void InitDevicePointerFunctions();
// kvl_release_mode.
void InitReleaseModeFunction();

// The built-in variables' mouse, button, key, typed-text and application
// surface answers over the input state and the GUI space, and the mouse
// events' window-to-GUI conversion; at start-up.
void InstallInputOwnerHooks();

void F_MouseXToGUI(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MouseYToGUI(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseXRaw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseYRaw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_MouseY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KVLReleaseMode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
