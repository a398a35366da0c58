#pragma once
// The command line: tokens into g_pArgV, options into their globals.
//
//  C1. A token is a run of characters from "!" up (bytes from 0x80 up are
//      ordinary characters); blanks and control characters end it outside
//      double quotes. A quote toggles quoting and is not kept. Blanks at the
//      end of the line make no token.
//  C2. A token keeps at most COMMAND_TOKEN_MAX characters (the rest is read
//      and dropped); the argument list keeps the first COMMAND_ARGS_MAX
//      tokens. Later tokens still act as options; start-up's console says
//      once per parse that they were not stored.
//  C3. Options are compared exactly. Unknown tokens are skipped. An option
//      with a value takes the next token (empty at the end of the line).
//      Every parse first resets the defaults listed at ProcessCommandLine.
//  C4. Texts given as option values are owned copies; giving the option
//      again replaces the copy.
// Main thread, at start-up.
#include "runtime/audio/runner_audio.h"
#include <cstdint>

#include "runtime/ext/dll.h"
#include "runtime/script/call/error.h"

inline constexpr int COMMAND_TOKEN_MAX = 2046;
inline constexpr int COMMAND_ARGS_MAX = 100;
inline constexpr int COMMAND_LINE_MAX = 4096;  // a line the runtime writes itself

extern char* g_pCommandLine;  // the line last parsed (owned), null before
extern char g_CmdBuffer[COMMAND_TOKEN_MAX + 1];
extern int32_t g_nArgC;
extern char* g_pArgV[COMMAND_ARGS_MAX];

// ---- Option globals (table of options in command_line.cpp) -------------------
// Globals whose owner already exists (the console's output settings, the
// error settings, the input recording, the collector, the sleep margin, the
// run-in-a-window flag of the game data, the wallpaper flag) are set there;
// the rest live here until their owners are written.
extern bool g_fVMTrace, g_fVMUse;  // g_fVMDebug: error.h, ExtDisabled: ext/dll.h, g_fNoAudio: runner_audio.h
extern bool g_fCreateMiniDump, g_fFullMiniDump;
extern char* g_pMiniDumpDirectory;
extern char* g_pGameName;      // the data file to run (-game), null when none named
extern char* g_pExitGame_CMD;  // the game to run after this one (-exit)
extern char* g_pExitDir_CMD;   // -dir
extern char* g_pVXDebugPath;   // -vxdebugpath
extern bool g_SteamWorkshop, g_fDoSteamRestart, g_SoftwareVertexProcessing, g_bManualClear, g_IntelHWMode;
extern bool g_DebugNetworkOutput, g_bVanillaGFX;
extern bool g_fHeadless, g_fExitAfterFirstRoomCreationCode, g_fDisableWindow;
extern char* g_ProfileDumpFileName;
extern bool g_bDebuggerServer;     // -debugger: the debugger's listener (127.0.0.1)
extern int32_t g_DebuggerPingPort; // -debuggerping: the UDP ping's port, -1 none
extern int32_t g_ProfileDumpInterval;
extern bool g_OverrideSleepMargin, g_OverrideVBmethod, g_UseSingleDynamicVB, g_UseDrawPrimitiveUP;
extern bool g_CompressTextures, g_ManualVSync, g_NoDirectInput, g_RunTest;
extern int32_t g_WallpaperDisplayMode;  // 0 main display, 1 g_Monitor, 2 span
extern int32_t g_Monitor;               // -1 none
// The debug overlay's display flags and their minimised form.
// The debug overlay's own flags (debug_output_functions.h), by their
// command-line names: one state for -debug, options.ini and the built-ins.
extern uint32_t& g_PerfDisplayFlags;
extern uint32_t& g_PerfDisplayFlagsMinimised;

// Reads one token from text at position into g_CmdBuffer and appends a copy
// to g_pArgV (C1, C2). Returns the position of the character that ended it;
// the position unchanged for a null text or at its end.
int GetNextCmd(int position, const char* text);

// Prints the version banner, resets the defaults (debug mode, extensions
// disabled, input record and playback, no audio, in a window off; the
// interpreter on; display flags 0), then with a text: keeps a copy of it,
// empties the argument list and applies its options (C3). The tokens then
// become the program's parameters that scripts read.
void ProcessCommandLine(const char* text);

// Replaces the line to parse next (the platform parses it at its next start).
void SetCommandLineText(const char* text);

// Releases the line, the arguments and every option text, and puts the
// option globals kept here back to their first values (the platform's last
// shutdown).
void FreeCommandLine();
