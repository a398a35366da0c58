#pragma once
// Operating-system, device, URL and cloud built-ins: what the platform says
// about itself (language, region, device id, network, focus, pause), and
// work handed to it (opening URLs, cloud saves). The platform layer fills
// g_OsServices at start-up; a null hook answers as a machine without that
// facility (no window: GL texts "", DPI 0, no focus; no cloud: nothing is
// sent and no completion arrives). Main thread.
#include <string>

#include "runtime/script/value/value.h"

struct SVXOsServices {
    // Opens a URL with the desktop's default application, not waiting for it;
    // false when it could not be started.
    bool (*openURL)(const char* url) = nullptr;
    std::string (*language)() = nullptr;  // two-letter code, "" unknown
    std::string (*region)() = nullptr;    // country code, "" unknown
    // The device identifier text, or "" when there is none.
    std::string (*deviceId)() = nullptr;
    // Network availability: 2 connected, else not.
    int (*networkState)() = nullptr;
    // The window.
    bool (*hasFocus)() = nullptr;
    double (*dpiX)() = nullptr;
    double (*dpiY)() = nullptr;
    std::string (*glVendor)() = nullptr;
    std::string (*glRenderer)() = nullptr;
    std::string (*glVersion)() = nullptr;
    // Cloud storage: `id` is the request id the completion will carry.
    void (*cloudStringSave)(const std::string& text, const char* description, int id) = nullptr;
    void (*cloudSynchronise)(int id) = nullptr;
};
extern SVXOsServices g_OsServices;

// Longest URL url_open hands on, and longest resolved path of cloud_file_save
// (terminator included); longer ones are refused.
inline constexpr size_t kOsPathBytes = 1024;

// A cloud request finished (the platform calls it on the main thread): queues
// the asynchronous cloud event (subtype 67) with the map "id" = the request
// id, "errorString" = the answer when status < 0, "resultString" = the answer
// when status = 0, "status", "description" when status >= 0; members without
// a text are the real 0.
void Cloud_PostResult(int id, int status, const char* description, const char* answer);

// The platform code 1 (this platform), for the debugger and the main loop.
double Vexo_GetPlatform_DoWork();
// A new VXAlloc'd copy of the device identifier ("NOT YET SUPPORTED" without
// one) into *out; the caller frees it.
void VXUDID(char** out);
// Compares at most n bytes without regard to ASCII case.
int vx_strnicmp(const char* a, const char* b, size_t n);

// The raised pause flag: set when the window stops being the key window,
// cleared when it becomes it again (the platform), taken by the next frame.
extern bool g_OSPauseEventRaised;
// Sets the raised pause flag.
extern "C" void RaiseOSPauseEvent();
// Once per frame, from the main loop: moves the raised flag to the paused
// flag for one frame, with a line on the debug console.
void UpdateVexoFunctions();
// Clears the pause flags (shutdown, tests).
void QuitVexoFunctions();

void F_Vexo_OpenURL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// url_open with its first argument only (target and options are not used).
void F_Vexo_OpenURL_full(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Real 0: nothing asks for permissions on this platform.
void F_Vexo_RequestPermission(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_CheckPermission(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The accelerometer values and the keypad flag, which nothing updates on this
// platform (0).
void F_Vexo_GetTiltX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_GetTiltY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_GetTiltZ(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_IsKeypadOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// os_lock_orientation (argument > 0: the current orientation, else the
// game's) and os_set_orientation_lock (landscape, portrait) hand their choice
// to RestrictOrientation; real 0.
void F_Vexo_LockOrientation(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_SetLockOrientation(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The platform's power saving and orientation restriction (landscape,
// landscape flipped, portrait, portrait flipped): nothing on this platform.
void VXPowersaveEnable(bool enable);
void RestrictOrientation(bool landscape, bool landscapeFlipped, bool portrait, bool portraitFlipped);
// The platform's store rating prompt (shop_leave_rating's four texts):
// nothing on this platform.
void LeaveRating(const char* a, const char* b, const char* c, const char* d);

// The platform table's runs of these built-ins, in its order:
// cloud_file_save .. display_get_dpi_y (then the GUI-size rows) ...
void InitCloudUrlOsFunctions();
// ... Vexo_IsKeypadOpen (then the device mouse rows) ...
void InitKeypadOpenFunction();
// ... device_get_tilt_x .. window_has_focus (then the hash rows) ...
void InitDeviceStateFunctions();
// ... os_is_network_connected .. os_set_orientation_lock.
void InitOsPowerFunctions();
