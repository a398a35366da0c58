#include "runtime/run/command_line.h"

#include "runtime/run/frame_loop.h"

#include <cstdlib>
#include <cstring>

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/core/version.h"
#include "runtime/game/game_data.h"
#include "runtime/io/filesystem.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/startup.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/stdlib/debug_output_functions.h"

char* g_pCommandLine = nullptr;
char g_CmdBuffer[COMMAND_TOKEN_MAX + 1];
int32_t g_nArgC = 0;
char* g_pArgV[COMMAND_ARGS_MAX] = {};

bool g_fVMTrace = false, g_fVMUse = true;
bool g_fCreateMiniDump = false, g_fFullMiniDump = false;
char* g_pMiniDumpDirectory = nullptr;
char* g_pGameName = nullptr;
char* g_pExitGame_CMD = nullptr;
char* g_pExitDir_CMD = nullptr;
char* g_pVXDebugPath = nullptr;
bool g_SteamWorkshop = false, g_fDoSteamRestart = true, g_SoftwareVertexProcessing = false, g_IntelHWMode = false;
bool g_bVanillaGFX = false;  // g_DebugNetworkOutput belongs to the socket layer
bool g_fHeadless = false, g_fExitAfterFirstRoomCreationCode = false, g_fDisableWindow = false;
char* g_ProfileDumpFileName = nullptr;
int32_t g_ProfileDumpInterval = 0;
bool g_bDebuggerServer = false;
int32_t g_DebuggerPingPort = -1;
bool g_OverrideSleepMargin = false, g_OverrideVBmethod = false, g_UseSingleDynamicVB = true,
     g_UseDrawPrimitiveUP = false;
bool g_CompressTextures = false, g_ManualVSync = false, g_NoDirectInput = false, g_RunTest = false;
int32_t g_WallpaperDisplayMode = 0;
int32_t g_Monitor = -1;
uint32_t& g_PerfDisplayFlags = g_DebugOverlay.displayFlags;
uint32_t& g_PerfDisplayFlagsMinimised = g_DebugOverlay.minimisedFlags;

namespace {

// Owned copies behind the "not owned" names of other modules.
char* s_recordFileName = nullptr;
char* s_consoleOutputFileName = nullptr;
char* s_debugConsoleOutputFileName = nullptr;
bool s_droppedReported = false;

char* CopyOf(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(KV_ALLOC(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

void SetText(char*& slot, const char* value) {
    char* old = slot;
    slot = value ? CopyOf(value) : nullptr;
    if (old) KV_FREE(old);
}

void FreeArguments() {
    for (int i = 0; i < g_nArgC; ++i) SetText(g_pArgV[i], nullptr);
    g_nArgC = 0;
}

inline bool EndsToken(char c) { return static_cast<unsigned char>(c) < '!'; }

// The value of an option: the next token (empty at the end of the line).
int NextValue(int position, const char* text) { return GetNextCmd(position, text); }

int ApplyOption(int at, const char* text) {
    const char* t = g_CmdBuffer;
    auto is = [t](const char* name) { return std::strcmp(t, name) == 0; };
    if (is("-debug")) {
        if (!g_pGameName || !*g_pGameName) {
            g_fVerboseConsole = true;
            SetDebugMode(true);
            g_PerfDisplayFlags = g_PerfDisplayFlagsMinimised = 0x40000002u;
        }
    } else if (is("-trace")) {
        g_fVMTrace = true;
    } else if (is("-vmtrace")) {
        g_fVMDebug = true;
    } else if (is("-ext")) {
        ExtDisabled = true;
    } else if (is("-noerrors")) {
        // Errors are only recorded (Code_Error_Occured) and the code goes
        // on; no error window either.
        g_fSuppressErrors = true;
        option_displayerrors = 0;
    } else if (is("-oldexec")) {
        g_fVMUse = false;
    } else if (is("-noaudio")) {
        g_fNoAudio = true;
    } else if (is("-inawindow")) {
        gamedata::g_fInAWindow = true;
    } else if (is("-minidump") || is("-fullminidump")) {
        g_fCreateMiniDump = true;
        g_fFullMiniDump = is("-fullminidump");
    } else if (is("-outputdebugstring")) {
        g_OutputDebugOutput = true;
    } else if (is("-steam")) {
        g_SteamWorkshop = true;
    } else if (is("-nosteamrestart")) {
        g_fDoSteamRestart = false;
    } else if (is("-software")) {
        g_SoftwareVertexProcessing = true;
    } else if (is("-intel")) {
        g_bManualClear = g_IntelHWMode = true;
    } else if (is("-audiodebug")) {
        g_PerfDisplayFlags |= 0x40000010u;
    } else if (is("-networkdebug")) {
        g_DebugNetworkOutput = true;
    } else if (is("-vanillaGFX")) {
        g_bVanillaGFX = true;
    } else if (is("-headless")) {
        g_fHeadless = g_fExitAfterFirstRoomCreationCode = g_fNoErrorWindow = g_fDisableWindow = true;
        g_fGCRunnerHeadless = true;
        g_fCreateMiniDump = true;
        g_fFullMiniDump = false;
        g_fDoGC = false;
    } else if (is("-multivb")) {
        g_OverrideVBmethod = true;
        g_UseSingleDynamicVB = false;
    } else if (is("-novb")) {
        g_OverrideVBmethod = g_UseDrawPrimitiveUP = true;
    } else if (is("-compresstextures")) {
        g_CompressTextures = true;
    } else if (is("-manualvsync")) {
        g_ManualVSync = true;
    } else if (is("-nodirectinput")) {
        g_NoDirectInput = true;
    } else if (is("-runTest")) {
        g_RunTest = true;
    } else if (is("-wallpaper")) {
        g_fDoWallpaper = true;
    } else if (is("-jsonErrors")) {
        g_fJSONErrors = true;
    } else if (is("-debugger")) {
        g_bDebuggerServer = true;
    } else if (is("-debuggerwait")) {
        g_bWaitForDebuggerConnect = true;
    } else if (is("-debuggerping")) {
        at = NextValue(at, text);
        g_DebuggerPingPort = std::atoi(g_CmdBuffer);
    } else {
        // Options with a value.
        char** slot = is("-minidumpdir")   ? &g_pMiniDumpDirectory
                      : is("-game")        ? &g_pGameName
                      : is("-exit")        ? &g_pExitGame_CMD
                      : is("-dir")         ? &g_pExitDir_CMD
                      : is("-vxdebugpath") ? &g_pVXDebugPath
                                           : nullptr;
        if (slot) {
            at = NextValue(at, text);
            SetText(*slot, g_CmdBuffer);
        } else if (is("-record") || is("-playback")) {
            const bool record = is("-record");
            at = NextValue(at, text);
            (record ? g_IO_Record : g_IO_Playback) = true;
            SetText(s_recordFileName, g_CmdBuffer);
            g_pIO_RecordFileName = s_recordFileName;
        } else if (is("-output")) {
            at = NextValue(at, text);
            g_ConsoleOutput = true;
            SetText(s_consoleOutputFileName, g_CmdBuffer);
            g_ConsoleOutputFileName = s_consoleOutputFileName;
        } else if (is("-debugoutput")) {
            at = NextValue(at, text);
            init_csol = dbg_csol;
            g_DebugConsoleOutput = true;
            SetText(s_debugConsoleOutputFileName, g_CmdBuffer);
            g_DebugConsoleOutputFileName = s_debugConsoleOutputFileName;
        } else if (is("-profiledump")) {
            at = NextValue(at, text);
            SetText(g_ProfileDumpFileName, g_CmdBuffer);
            at = NextValue(at, text);
            g_ProfileDumpInterval = std::atoi(g_CmdBuffer);
        } else if (is("-sleepmargin")) {
            at = NextValue(at, text);
            g_SleepMargin = uint32_t(std::atoi(g_CmdBuffer));
            g_OverrideSleepMargin = true;
        } else if (is("-monitor")) {
            at = NextValue(at, text);
            if (std::strcmp(g_CmdBuffer, "span") == 0) {
                g_WallpaperDisplayMode = 2;
            } else if (std::strcmp(g_CmdBuffer, "main") == 0) {
                g_WallpaperDisplayMode = 0;
            } else {
                g_WallpaperDisplayMode = 1;
                g_Monitor = std::atoi(g_CmdBuffer);
            }
        }
    }
    return at;
}

}  // namespace

int GetNextCmd(int position, const char* text) {
    g_CmdBuffer[0] = '\0';
    if (!text || text[position] == '\0') return position;
    while (text[position] != '\0' && EndsToken(text[position])) ++position;
    int length = 0;
    bool quoted = false, read = false;
    for (; text[position] != '\0'; ++position) {
        const char c = text[position];
        read = true;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && EndsToken(c)) break;
        if (length < COMMAND_TOKEN_MAX) g_CmdBuffer[length++] = c;
    }
    g_CmdBuffer[length] = '\0';
    if (!read) return position;  // only blanks were left
    if (g_nArgC < COMMAND_ARGS_MAX) {
        SetText(g_pArgV[g_nArgC++], g_CmdBuffer);
    } else if (!s_droppedReported) {
        s_droppedReported = true;
        init_csol->Output("Command line: only the first %d arguments are kept\n", COMMAND_ARGS_MAX);
    }
    return position;
}

void ProcessCommandLine(const char* text) {
    PrintVersionBanner();
    SetDebugMode(false);
    ExtDisabled = false;
    g_IO_Record = g_IO_Playback = false;
    g_fVMUse = true;
    g_fNoAudio = false;
    gamedata::g_fInAWindow = false;
    g_PerfDisplayFlags = g_PerfDisplayFlagsMinimised = 0;
    if (!text) return;
    SetCommandLineText(text);
    text = g_pCommandLine;
    FreeArguments();
    s_droppedReported = false;
    for (int at = 0; text[at] != '\0';) {
        at = GetNextCmd(at, text);
        at = ApplyOption(at, text);
    }
    SetCommandLineArguments(g_nArgC, g_pArgV);
}

void SetCommandLineText(const char* text) {
    if (text != g_pCommandLine) SetText(g_pCommandLine, text);
}

void FreeCommandLine() {
    FreeArguments();
    SetCommandLineArguments(0, nullptr);
    for (char** slot : {&g_pCommandLine, &g_pMiniDumpDirectory, &g_pGameName, &g_pExitGame_CMD, &g_pExitDir_CMD,
                        &g_pVXDebugPath, &g_ProfileDumpFileName})
        SetText(*slot, nullptr);
    if (g_pIO_RecordFileName == s_recordFileName) g_pIO_RecordFileName = nullptr;
    if (g_ConsoleOutputFileName == s_consoleOutputFileName) g_ConsoleOutputFileName = nullptr;
    if (g_DebugConsoleOutputFileName == s_debugConsoleOutputFileName) g_DebugConsoleOutputFileName = nullptr;
    SetText(s_recordFileName, nullptr);
    SetText(s_consoleOutputFileName, nullptr);
    SetText(s_debugConsoleOutputFileName, nullptr);
    // Every option back to its value before the first parse.
    g_fVMTrace = g_fVMDebug = ExtDisabled = g_fNoAudio = false;
    g_fVMUse = true;
    g_fCreateMiniDump = g_fFullMiniDump = false;
    g_SteamWorkshop = g_SoftwareVertexProcessing = g_bManualClear = g_IntelHWMode = false;
    g_fDoSteamRestart = true;
    g_DebugNetworkOutput = g_bVanillaGFX = false;
    g_fHeadless = g_fExitAfterFirstRoomCreationCode = g_fDisableWindow = false;
    g_fGCRunnerHeadless = false;
    g_ProfileDumpInterval = 0;
    g_bDebuggerServer = g_bWaitForDebuggerConnect = false;
    g_DebuggerPingPort = -1;
    if (g_OverrideSleepMargin) g_SleepMargin = 10;
    g_OverrideSleepMargin = g_OverrideVBmethod = g_UseDrawPrimitiveUP = false;
    g_UseSingleDynamicVB = true;
    g_CompressTextures = g_ManualVSync = g_NoDirectInput = g_RunTest = false;
    g_WallpaperDisplayMode = 0;
    g_Monitor = -1;
    g_PerfDisplayFlags = g_PerfDisplayFlagsMinimised = 0;
    // And those set in their owners' globals.
    g_fDoGC = true;
    g_fNoErrorWindow = g_fJSONErrors = g_fDoWallpaper = g_fSuppressErrors = false;
    option_displayerrors = 1;
    g_OutputDebugOutput = g_ConsoleOutput = g_DebugConsoleOutput = g_fVerboseConsole = false;
}
