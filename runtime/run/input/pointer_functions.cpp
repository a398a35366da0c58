/*
 * Answers script calls for pointer positions by device, and hands the window module, the built-in
 * variables, the mouse phase and the gestures their access to the input state. The device
 * functions share two templates, one flooring a GUI conversion and one passing the device number
 * to a reader. InstallInputOwnerHooks fills four global hook tables with functions from here and
 * from the input state. The mouse phase and the gestures then reach rooms through the converters
 * in the unnamed namespace.
 */
#include "runtime/run/input/pointer_functions.h"

#include <cmath>

#include "runtime/buffer/buffer.h"
#include "runtime/core/gui_space.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/run/frame_loop.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/run/input/gestures.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "runtime/run/startup.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

// Guards each use of a script's device number as an index into the position arrays; negative
// numbers fail as well.
bool OnDevice(int device) { return device >= 0 && device < IO_DEVICES; }

// A call without arguments reads device 0.
int ArgDevice(int argc, RValue* args) { return argc > 0 ? VXGetInt32(args, 0) : 0; }

// The GUI position of a device (P1): floor of the converted window position.
template <float (*Convert)(float, float)>
void F_DeviceToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int device = ArgDevice(argc, args);
    if (!OnDevice(device)) {
        VXSetUndefined(&result);
        return;
    }
    // floor, not a cast, so positions left of or above the GUI origin round the same way as the
    // rest: 12.7 gives 12 and -0.5 gives -1, where a cast would give 0.
    VXSetReal(&result, std::floor(Convert(float(g_MousePosX[device]), float(g_MousePosY[device]))));
}

// The device number goes to Read unchecked, so the range rule is Read's own: GetRawMouseX and
// GetRawMouseY answer 0 for a device outside the arrays.
template <int (*Read)(int)>
void F_DevicePosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, Read(ArgDevice(argc, args)));
}

// Device 0 only and not floored here, unlike F_DeviceToGui, so a fraction from the conversion
// reaches the hook's caller.
float MouseGuiX() { return mouse_x_to_gui(float(g_MousePosX[0]), float(g_MousePosY[0])); }
float MouseGuiY() { return mouse_y_to_gui(float(g_MousePosX[0]), float(g_MousePosY[0])); }

// A window position in room coordinates through the view under it (the
// window position itself without a running room).
void WindowToRoom(int* x, int* y) {
    // Returning early leaves the window position in *x and *y, which the caller then uses as the
    // room position.
    if (!rooms::Run_Room) return;
    const int wx = *x, wy = *y;
    GR_Window_Views_Convert(wx, wy, x, y, true);
}

// A room position made relative to the view under the window position: the
// camera's top-left corner subtracted, or, without such a view, the window
// position through the views.
void ViewRelative(int windowX, int windowY, float* x, float* y) {
    // On entry *x and *y must already hold the room position, as HitPoint arranges before
    // GetViewDimensions; the camera path subtracts from them. With room x 500 and the camera's
    // left edge at 320, *x becomes 180.
    rooms::CRoom* room = rooms::Run_Room;
    if (room && room->m_enableViews) {
        // Only there to receive the converted position GetViewForMouse gives out; the camera path
        // does not use it.
        int rx = 0, ry = 0;
        if (const rooms::CViewKV* view = GetViewForMouse(windowX, windowY, &rx, &ry, true))
            if (const CCamera* camera = g_CM.GetCamera(view->cameraId)) {
                *x -= camera->GetViewX();
                *y -= camera->GetViewY();
                // Without this return the fallback below would overwrite the subtracted position.
                return;
            }
    }
    // The fallback ignores the incoming room position and replaces it. A missing room, disabled
    // views, no view under the point and no camera for the view all end here.
    int rx = windowX, ry = windowY;
    GR_Window_Views_Convert(windowX, windowY, &rx, &ry, true);
    *x = float(rx);
    *y = float(ry);
}

// A gesture's window point through its view (-1: the view under it).
void GestureRawToRoom(int view, float rawX, float rawY, float* x, float* y) {
    // Fractions are cut before the conversion, so 10.9 is looked up as pixel 10. The starting
    // values matter for a negative view: WindowToRoom reads its input from these two variables,
    // and leaves them as they are without a running room.
    int rx = int(rawX), ry = int(rawY);
    if (view >= 0)
        GR_Window_View_Convert(view, int(rawX), int(rawY), &rx, &ry, true);
    else
        WindowToRoom(&rx, &ry);
    *x = float(rx);
    *y = float(ry);
}

// Translates the GUI space's own marker for no surface into the -1 that the hook's callers get.
int ApplicationSurface() {
    return g_GuiSpace.applicationSurface == kNoApplicationSurface ? -1 : g_GuiSpace.applicationSurface;
}

}  // namespace

int GetRawMouseX(int device) { return OnDevice(device) ? g_MousePosX[device] : 0; }
int GetRawMouseY(int device) { return OnDevice(device) ? g_MousePosY[device] : 0; }

void F_MouseXToGUI(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DeviceToGui<mouse_x_to_gui>(result, self, other, argc, args);
}
void F_MouseYToGUI(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DeviceToGui<mouse_y_to_gui>(result, self, other, argc, args);
}
void F_Vexo_MouseXRaw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DevicePosition<GetRawMouseX>(result, self, other, argc, args);
}
void F_Vexo_MouseYRaw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DevicePosition<GetRawMouseY>(result, self, other, argc, args);
}
void F_Vexo_MouseX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DevicePosition<GR_Window_Views_Mouse_Get_X>(result, self, other, argc, args);
}
void F_Vexo_MouseY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_DevicePosition<GR_Window_Views_Mouse_Get_Y>(result, self, other, argc, args);
}

// A live wallpaper keeps its mode.
void F_KVLReleaseMode(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (g_fDoWallpaper) return;
    // The sense is inverted: an argument of 0 switches debug mode on and 1 switches it off. A call
    // without an argument counts as 0, so it switches debug mode on.
    SetDebugMode((argc > 0 ? VXGetReal(args, 0) : 0) < 0.5);
}

void InitDevicePointerFunctions() {
    Function_Add("device_mouse_x", F_Vexo_MouseX, 1, false);
    Function_Add("device_mouse_y", F_Vexo_MouseY, 1, false);
    Function_Add("device_mouse_raw_x", F_Vexo_MouseXRaw, 1, false);
    Function_Add("device_mouse_raw_y", F_Vexo_MouseYRaw, 1, false);
    Function_Add("device_mouse_x_to_gui", F_MouseXToGUI, 1, false);
    Function_Add("device_mouse_y_to_gui", F_MouseYToGUI, 1, false);
}

void InitReleaseModeFunction() { Function_Add("kvl_release_mode", F_KVLReleaseMode, 1, false); }

// Only assigns hooks, so running it again just stores the same values.
void InstallInputOwnerHooks() {
    // The window module's mouse is this input state.
    SWindowInput& w = g_WindowInput;
    // Two kinds of position: these two read the per-device arrays that the mouse phase also uses,
    // the live ones below read g_MouseX and g_MouseY directly.
    w.stepMouseX = GetRawMouseX;
    w.stepMouseY = GetRawMouseY;
    w.liveMouseX = [] { return int(g_MouseX); };
    w.liveMouseY = [] { return int(g_MouseY); };
    w.deltaX = [] { return int(g_MouseDeltaX); };
    w.deltaY = [] { return int(g_MouseDeltaY); };
    // This and requestReset only raise a flag; the effect comes when the code that reads the flag
    // next runs.
    w.skipMouseStep = [] { g_MouseDeltaSkip = 1; };
    // The address is shared, not a copy, so both sides see the current lock state.
    w.mouseLocked = &g_MouseLocked;
    w.requestReset = [] { g_DoReset = 1; };
    SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    // These hooks take no device, so the position and button answers are fixed to device 0.
    h.mouseRoomX = [] { return GR_Window_Views_Mouse_Get_X(0); };
    h.mouseRoomY = [] { return GR_Window_Views_Mouse_Get_Y(0); };
    h.mouseGuiX = MouseGuiX;
    h.mouseGuiY = MouseGuiY;
    h.buttonCurrent = [] { return IO_Button_Current_Get(0); };
    h.buttonLast = [] { return IO_Button_Last_Get(0); };
    h.setButtonCurrent = [](int button) { IO_Button_Current_Set(button, 0); };
    h.setButtonLast = [](int button) { IO_Button_Last_Set(button, 0); };
    h.keyCurrent = IO_Key_Current_Get;
    h.keyLast = IO_Key_Last_Get;
    h.setKeyCurrent = IO_Key_Current_Set;
    h.setKeyLast = IO_Key_Last_Set;
    h.charLast = IO_Char_Last_Get;
    h.setCharLast = [](uint8_t byte) { IO_Char_Last_Set(byte); };
    h.typedString = IO_String_Get;
    h.setTypedString = IO_String_Set;
    h.applicationSurface = ApplicationSurface;
    // HitPoint uses this for instances on a GUI layer; while it is null, they are tested against
    // plain window pixels.
    g_MouseEventServices.windowToGui = [](int x, int y, float* guiX, float* guiY) {
        ConvertRawToGUI(float(x), float(y), guiX, guiY);
    };
    // The mouse phase and the gestures hit-test in room coordinates through the views.
    g_MouseEventServices.roomMouse = WindowToRoom;
    g_MouseEventServices.viewRelative = ViewRelative;
    g_GestureServices.rawToRoom = GestureRawToRoom;
    g_GestureServices.viewUnder = GR_Window_Views_Get_ID;
}
