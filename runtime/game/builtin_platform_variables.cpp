// The read-only built-in variables registered after the global rows: the
// operating-system and display rows, the rollback session rows and the live
// wallpaper rows. Their owners answer through g_BuiltinPlatformHooks; without
// one a row gives the answer of a game where that owner is not running.
#include <sys/utsname.h>

#include <cstdio>
#include <string>

#include "runtime/core/seams.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_rows.h"
#include "runtime/game/builtin_variables.h"

using namespace builtin_rows;

// Each getter tests its own hook for null just before calling it, so hooks can be set one by one
// and a missing one affects only its own row.
SVXBuiltinPlatformHooks g_BuiltinPlatformHooks;
KV_SEAM(g_BuiltinPlatformHooks, osVersion, displayWidth, displayHeight, rollbackCurrentFrame, rollbackConfirmedFrame,
        rollbackEventId, rollbackEventParam, rollbackGameRunning, rollbackApiHost, wallpaperConfig,
        wallpaperSubscriptionData);

namespace {

// Default of the os_version hook: the kernel's release ("6.1.0-18-amd64")
// packed as major * 2^24 + (minor mod 4096) * 2^12 + (patch mod 4096).
int64_t KernelVersion() {
    utsname name{};
    // A failed call packs to 0, the same value an unparsable release string gives.
    if (uname(&name) != 0) return 0;
    // The zeros stand for the parts that sscanf doesn't reach: "6.1-rc3" stops at the dash and
    // leaves 6, 1, 0.
    int major = 0, minor = 0, patch = 0;
    std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    // For 6.1.0 this gives 6 * 16777216 + 1 * 4096 + 0 = 100667392. The remainders keep a large
    // minor or patch from carrying into the field above, so patch 4097 packs as 1. Major is
    // widened before multiplying because 128 * 16777216 already exceeds a 32-bit int.
    return int64_t(major) * 16777216 + int64_t(minor % 4096) * 4096 + (patch % 4096);
}

bool Int64(RValue* v, int64_t i) {
    VXSetInt64(v, i);
    return true;
}
// Null is a valid answer here: the script reads undefined and the read still succeeds, unlike in
// StructOrNothing.
bool ObjectOrUndefined(RValue* v, VXObjectBase* obj) {
    if (obj == nullptr)
        VXSetUndefined(v);
    else
        VXSetObject(v, obj);
    return true;
}

const SVXBuiltinPlatformHooks& H() { return g_BuiltinPlatformHooks; }

bool GET_Vexo_GetPlatform(CInstance*, int, RValue* v) { return Real(v, 1); }
bool GET_Vexo_GetDevice(CInstance*, int, RValue* v) { return Real(v, -1); }
bool GET_Vexo_GetOSVersion(CInstance*, int, RValue* v) {
    // The packed integer becomes a real, which holds it exactly while it stays below 2^53.
    return Real(v, double(H().osVersion ? H().osVersion() : KernelVersion()));
}
bool GET_Vexo_GetOSBrowser(CInstance*, int, RValue* v) { return Real(v, -1); }
bool GET_Vexo_GetBrowserWidth(CInstance*, int, RValue* v) { return Real(v, H().displayWidth ? H().displayWidth() : 0); }
bool GET_Vexo_GetBrowserHeight(CInstance*, int, RValue* v) {
    return Real(v, H().displayHeight ? H().displayHeight() : 0);
}

bool GV_RollbackCurrentFrame(CInstance*, int, RValue* v) {
    return Int64(v, H().rollbackCurrentFrame ? H().rollbackCurrentFrame() : 0);
}
bool GV_RollbackConfirmedFrame(CInstance*, int, RValue* v) {
    // The fallback is -1, so without a hook the confirmed frame lies before the current frame's
    // fallback of 0.
    return Int64(v, H().rollbackConfirmedFrame ? H().rollbackConfirmedFrame() : -1);
}
bool GV_RollbackEventId(CInstance*, int, RValue* v) {
    return Int64(v, H().rollbackEventId ? H().rollbackEventId() : 0);
}
bool GV_RollbackEventParam(CInstance*, int, RValue* v) {
    return ObjectOrUndefined(v, H().rollbackEventParam ? H().rollbackEventParam() : nullptr);
}
bool GV_RollbackGameRunning(CInstance*, int, RValue* v) {
    VXSetBool(v, H().rollbackGameRunning ? H().rollbackGameRunning() : false);
    return true;
}
bool GV_RollbackApiServer(CInstance*, int, RValue* v) {
    // A missing hook and a hook that returns null both end in the "localhost" fallback below.
    const char* host = H().rollbackApiHost ? H().rollbackApiHost() : nullptr;
    // The temporary string lives until the end of this full expression, so its c_str() stays valid
    // throughout the call to Text.
    return Text(v, (std::string("https://") + (host != nullptr ? host : "localhost")).c_str());
}

// No value before the first set: the read fails and leaves the result.
bool StructOrNothing(RValue* v, VXObjectBase* obj) { return obj != nullptr && ObjectOrUndefined(v, obj); }
bool GV_WallpaperConfig(CInstance*, int, RValue* v) {
    return StructOrNothing(v, H().wallpaperConfig ? H().wallpaperConfig() : nullptr);
}
bool GV_WallpaperSubscriptionData(CInstance*, int, RValue* v) {
    return StructOrNothing(v, H().wallpaperSubscriptionData ? H().wallpaperSubscriptionData() : nullptr);
}

}  // namespace

// Registration order gives the ids, so these rows must follow kBuiltinVariableNames exactly;
// CheckNameList reports the first difference. The null setters are what make the rows read-only,
// as the final false is ignored.
void InitVexoBuiltInVariables() {
    Variable_BuiltIn_Add("os_type", GET_Vexo_GetPlatform, nullptr, false);
    Variable_BuiltIn_Add("os_device", GET_Vexo_GetDevice, nullptr, false);
    Variable_BuiltIn_Add("os_version", GET_Vexo_GetOSVersion, nullptr, false);
    Variable_BuiltIn_Add("os_browser", GET_Vexo_GetOSBrowser, nullptr, false);
    Variable_BuiltIn_Add("browser_width", GET_Vexo_GetBrowserWidth, nullptr, false);
    Variable_BuiltIn_Add("browser_height", GET_Vexo_GetBrowserHeight, nullptr, false);
}

void InitMultiplayerVariables() {
    Variable_BuiltIn_Add("rollback_current_frame", GV_RollbackCurrentFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_id", GV_RollbackEventId, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_param", GV_RollbackEventParam, nullptr, false);
    Variable_BuiltIn_Add("rollback_game_running", GV_RollbackGameRunning, nullptr, false);
    Variable_BuiltIn_Add("rollback_api_server", GV_RollbackApiServer, nullptr, false);
}

// These are the last rows of the name list. A row added after them takes the next id without
// moving an existing one.
void InitWallpaperVariables() {
    Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr, false);
    Variable_BuiltIn_Add("wallpaper_subscription_data", GV_WallpaperSubscriptionData, nullptr, false);
}
