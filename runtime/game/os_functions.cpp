// Operating-system, device, URL and cloud built-ins.
#include "runtime/game/os_functions.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/ds/ds_native.h"
#include "runtime/ds/ds_value.h"
#include "runtime/game/game_data.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

SVXOsServices g_OsServices;
KV_SEAM(g_OsServices, openURL, language, region, deviceId, networkState, hasFocus, dpiX, dpiY, glVendor, glRenderer,
        glVersion, cloudStringSave, cloudSynchronise);

namespace {

double g_TiltX = 0, g_TiltY = 0, g_TiltZ = 0;  // the accelerometer
bool g_KeypadOpen = false;
bool g_Paused = false;
constexpr size_t kInfoTextBytes = 2047;  // os_get_info's texts are cut to this

std::string Ask(std::string (*hook)()) { return hook != nullptr ? hook() : std::string(); }

// The full path of a script file name: the save area first, then the bundle;
// "" when it is in neither.
std::string ResolvedPath(const char* name) {
    char path[VX_PATH_BYTES];
    if (LoadSave::SaveFileExists(name) && LoadSave::_GetSaveFileName(path, sizeof path, name) == 0) return path;
    if (LoadSave::BundleFileExists(name) && LoadSave::_GetBundleFileName(path, sizeof path, name) == 0) return path;
    return "";
}

// "file://" and the absolute path, its bytes outside the unreserved set and
// "/" percent-encoded.
std::string FileURL(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

void OpenWithPlatform(const char* url) {
    if (g_OsServices.openURL != nullptr) g_OsServices.openURL(url);
}

// url_open's work on one URL value (the _ext and _full forms pass their
// first argument only).
void OpenURL(const RValue& value) {
    if (value.kind != VALUE_STRING) {
        VXError("Illegal argument type");
        return;
    }
    const char* text = RValueText(&value);
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text + 1) {  // a file name, or a drive letter
        const std::string path = ResolvedPath(text);
        if (path.empty()) {
            VXError(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.");
            return;
        }
        const std::string url = FileURL(path);
        if (url.size() >= kOsPathBytes) {
            VXError("url_open :: the file's URL is longer than %d bytes", int(kOsPathBytes) - 1);
            return;
        }
        OpenWithPlatform(url.c_str());
        return;
    }
    if (StartsWithNoCase(text, "file:/") || StartsWithNoCase(text, "javascript:")) {
        VXError("Requested URI protocol is not supported.");
        return;
    }
    // The opener would read a leading "-" as one of its options.
    if (text[0] == '-') {
        VXError("url_open :: a URL cannot begin with \"-\"");
        return;
    }
    if (std::strlen(text) >= kOsPathBytes) {
        VXError("url_open :: the URL is longer than %d bytes", int(kOsPathBytes) - 1);
        return;
    }
    OpenWithPlatform(text);
}

void F_Vexo_OpenURL_ext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        VXError("Illegal argument count");
        return;
    }
    OpenURL(args[0]);
    VXSetReal(&result, 0);
}

void F_Vexo_GetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { VXCreateString(&result, "localhost"); }

void F_Vexo_LeaveRating(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const std::string texts[4] = {VXGetString(args, 0), VXGetString(args, 1), VXGetString(args, 2),
                                  VXGetString(args, 3)};
    LeaveRating(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str());
}

void F_Vexo_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, double(Timing_Time()));
}

void F_Vexo_GetConfig(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXCreateString(&result, gamedata::g_GameData.configName.c_str());
}

void F_Vexo_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
    auto cut = [](std::string s) { return s.size() > kInfoTextBytes ? s.substr(0, kInfoTextBytes) : s; };
    const std::string vendor = cut(Ask(g_OsServices.glVendor)), renderer = cut(Ask(g_OsServices.glRenderer)),
                      version = cut(Ask(g_OsServices.glVersion));
    const int map = CreateDsMap(3, "gl_vendor_string", 0.0, vendor.c_str(), "gl_renderer_string", 0.0, renderer.c_str(),
                                "gl_version_string", 0.0, version.c_str());
    const std::string udid = cut(Ask(g_OsServices.deviceId));
    if (!udid.empty() && udid != "NOT YET SUPPORTED") AddToDsMap(map, "udid", udid.c_str());
    AddToDsMap(map, "is64bit", 1.0);
    VXSetRef(&result, int(DS_TAG_MAP), map);
}

void F_Vexo_GetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) {
    static const std::string language = Ask(g_OsServices.language);  // asked once
    VXCreateString(&result, language.c_str());
}

void F_Vexo_GetRegion(RValue& result, CInstance*, CInstance*, int, RValue*) {
    static const std::string region = Ask(g_OsServices.region);
    VXCreateString(&result, region.c_str());
}

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 1); }

void F_Vexo_GetDPIX(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_OsServices.dpiX ? g_OsServices.dpiX() : 0);
}
void F_Vexo_GetDPIY(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_OsServices.dpiY ? g_OsServices.dpiY() : 0);
}

void F_Vexo_OSPauseEvent(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_Paused); }

void F_Vexo_OSHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_OsServices.hasFocus && g_OsServices.hasFocus() ? 1 : 0);
}

void F_Vexo_IsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, false);
    const int attempt = argc > 0 ? VXGetInt32(args, 0) : 1;
    if (attempt < 0 || attempt > 3) {
        VXError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        return;
    }
    // Every form asks the same availability state here.
    VXSetBool(&result, g_OsServices.networkState && g_OsServices.networkState() == 2);
}

void F_Vexo_PowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXPowersaveEnable(VXGetBool(args, 0));
}

// Argument checks shared by cloud_file_save and cloud_string_save: false
// after an error.
bool CloudArguments(int argc, RValue* args) {
    if (argc != 2) {
        VXError("Illegal argument count");
        return false;
    }
    if (KindOf(&args[0]) != VALUE_STRING && KindOf(&args[1]) != VALUE_STRING) {
        VXError("Illegal argument type");
        return false;
    }
    return true;
}

void CloudSave(RValue& result, const std::string& text, const char* description) {
    const int id = g_HTTP_ID;
    VXSetReal(&result, id);
    if (g_OsServices.cloudStringSave != nullptr) g_OsServices.cloudStringSave(text, description, id);
}

void F_Vexo_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (!CloudArguments(argc, args)) return;
    const char* name = VXGetString(args, 0);
    const std::string path = ResolvedPath(name);
    if (path.empty() || path.size() >= kOsPathBytes) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? name : path.c_str());
        return;
    }
    size_t size = 0;
    char* data = LoadSave::_ReadFile(path.c_str(), &size);
    if (data == nullptr) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    const std::string text(data, std::strlen(data));  // up to the first zero byte
    KV_FREE(data);
    CloudSave(result, text, VXGetString(args, 1));
}

void F_Vexo_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (!CloudArguments(argc, args)) return;
    const std::string text = VXGetString(args, 0);
    CloudSave(result, text, VXGetString(args, 1));
}

void F_Vexo_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int id = g_HTTP_ID;
    VXSetReal(&result, id);
    if (g_OsServices.cloudSynchronise != nullptr) g_OsServices.cloudSynchronise(id);
}

}  // namespace

// Nothing asks for permissions, and nothing updates the accelerometer or the
// keypad flag, on this platform.
void F_Vexo_RequestPermission(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 0); }
void F_Vexo_CheckPermission(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 0); }
void F_Vexo_GetTiltX(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_TiltX); }
void F_Vexo_GetTiltY(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_TiltY); }
void F_Vexo_GetTiltZ(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, g_TiltZ); }
void F_Vexo_IsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_KeypadOpen ? 1 : 0);
}

void VXPowersaveEnable(bool) {}
void LeaveRating(const char*, const char*, const char*, const char*) {}
void RestrictOrientation(bool, bool, bool, bool) {}

void F_Vexo_LockOrientation(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The current orientation (always landscape here), or every orientation
    // the game allows (all of them here).
    if (VXGetReal(args, 0) > 0)
        RestrictOrientation(true, false, false, false);
    else
        RestrictOrientation(true, true, true, true);
    VXSetReal(&result, 0);
}

void F_Vexo_SetLockOrientation(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const bool landscape = VXGetBool(args, 0);
    const bool portrait = VXGetBool(args, 1);
    RestrictOrientation(landscape, landscape, portrait, portrait);
    VXSetReal(&result, 0);
}

void F_Vexo_OpenURL_full(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    F_Vexo_OpenURL_ext(result, self, other, argc, args);  // target and options are not used
}

void Cloud_PostResult(int id, int status, const char* description, const char* answer) {
    rel_csol->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n",
                     int(std::strlen(description) + std::strlen(answer)), int(std::strlen(description)), answer);
    auto textOrZero = [](bool present, const char* text) { return present ? text : nullptr; };
    const int map = CreateDsMap(5, "id", double(id), static_cast<const char*>(nullptr), "errorString", 0.0,
                                textOrZero(status < 0, answer), "resultString", 0.0, textOrZero(status == 0, answer),
                                "status", double(status), static_cast<const char*>(nullptr), "description", 0.0,
                                textOrZero(status >= 0, description));
    CreateAsynEventWithDSMap(map, ASYNC_EVENT_CLOUD);
}

double Vexo_GetPlatform_DoWork() { return 1.0; }

void VXUDID(char** out) {
    const std::string id = Ask(g_OsServices.deviceId);
    *out = VXStrDup(id.empty() ? "NOT YET SUPPORTED" : id.c_str());
}

int vx_strnicmp(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

bool g_OSPauseEventRaised = false;

extern "C" void RaiseOSPauseEvent() { g_OSPauseEventRaised = true; }

void UpdateVexoFunctions() {
    if (g_OSPauseEventRaised) {
        dbg_csol->Output("Pause event has been registered for this frame\n");
        g_Paused = true;
        g_OSPauseEventRaised = false;
    } else if (g_Paused) {
        dbg_csol->Output("Pause event has been unregistered\n");
        g_Paused = false;
    }
}

void QuitVexoFunctions() { g_OSPauseEventRaised = g_Paused = false; }

void F_Vexo_OpenURL(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 1) {
        VXError("Illegal argument count");
        return;
    }
    OpenURL(args[0]);
    VXSetReal(&result, 0);
}

void InitCloudUrlOsFunctions() {
    Function_Add("cloud_file_save", F_Vexo_CloudFileSave, 2, false);
    Function_Add("cloud_string_save", F_Vexo_CloudStringSave, 2, false);
    Function_Add("cloud_synchronise", F_Vexo_CloudSynchronise, 0, false);
    Function_Add("url_open", F_Vexo_OpenURL, 1, false);
    Function_Add("url_open_ext", F_Vexo_OpenURL_ext, 2, false);
    Function_Add("url_open_full", F_Vexo_OpenURL_full, 3, false);
    Function_Add("url_get_domain", F_Vexo_GetDomain, 1, false);
    Function_Add("shop_leave_rating", F_Vexo_LeaveRating, 4, false);
    Function_Add("get_timer", F_Vexo_GetTimer, 0, false);
    Function_Add("os_get_config", F_Vexo_GetConfig, 0, false);
    Function_Add("os_get_info", F_Vexo_OsGetInfo, 0, false);
    Function_Add("os_get_language", F_Vexo_GetLanguage, 0, false);
    Function_Add("os_get_region", F_Vexo_GetRegion, 0, false);
    Function_Add("os_request_permission", F_Vexo_RequestPermission, 1, false);
    Function_Add("os_check_permission", F_Vexo_CheckPermission, 1, false);
    Function_Add("code_is_compiled", F_CodeIsCompiled, 0, false);
    Function_Add("display_get_dpi_x", F_Vexo_GetDPIX, 0, false);
    Function_Add("display_get_dpi_y", F_Vexo_GetDPIY, 0, false);
}

void InitKeypadOpenFunction() { Function_Add("Vexo_IsKeypadOpen", F_Vexo_IsKeypadOpen, 0, false); }

void InitDeviceStateFunctions() {
    Function_Add("device_get_tilt_x", F_Vexo_GetTiltX, 0, false);
    Function_Add("device_get_tilt_y", F_Vexo_GetTiltY, 0, false);
    Function_Add("device_get_tilt_z", F_Vexo_GetTiltZ, 0, false);
    Function_Add("device_is_keypad_open", F_Vexo_IsKeypadOpen, 0, false);
    Function_Add("os_is_paused", F_Vexo_OSPauseEvent, 0, false);
    Function_Add("window_has_focus", F_Vexo_OSHasFocus, 0, false);
}

void InitOsPowerFunctions() {
    Function_Add("os_is_network_connected", F_Vexo_IsNetworkConnected, 0, false);
    Function_Add("os_powersave_enable", F_Vexo_PowersaveEnable, 1, false);
    Function_Add("os_lock_orientation", F_Vexo_LockOrientation, 1, false);
    Function_Add("os_set_orientation_lock", F_Vexo_SetLockOrientation, 2, false);
}
