#pragma once
// The names of other platforms' built-ins (consoles and their online
// services, phones, stores, tiles, sharing, achievements), registered so that
// a script written for any platform links and runs here, each bound to a
// fixed stub. No stub reads its arguments or fails.
#include "runtime/script/value/value.h"

class CInstance;

// Real -1, nothing printed.
void F_Platform_Function_Not_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Real 0, nothing printed.
void F_StubFuncReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The empty text.
void F_StubFuncString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Real 0, and "Windows8 functionality not supported\n" on the debug console.
void F_Vexo_Win8_NULL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Real 0, and "Windows UWP functionality not supported\n" on the debug console.
void F_Vexo_WinUWP_NULL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// extension_stubfunc_string (one row, inside the platform table's own rows).
void InitStubStringFunction();
// push_local_notification .. qz_share: 56 rows answering 0.
void InitStubRealFunctions();
// ps4_share_screenshot_enable .. switch_mask_profanity: 410 rows answering -1,
// each with a variable argument count.
void InitNotSupportedFunctions();
// The Windows 8 and UWP table: win8_livetile_tile_notification ..
// win8_livetile_notification_end (33 rows), then uwp_livetile_tile_clear ..
// uwp_device_touchscreen_available (21 rows).
void InitMetroFunctions();

// The platform's built-in constants, set up with the code constants at
// start-up: this platform registers none.
void InitVexoFunctionConstants();

// Row counts of the tables above, for their tests.
inline constexpr int kStubRealRows = 56;
inline constexpr int kNotSupportedRows = 410;
inline constexpr int kMetroRows = 54;
