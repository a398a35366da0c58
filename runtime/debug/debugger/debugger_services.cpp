// Compiled into every program by `kelvane` (runtime/CMakeLists.txt), not into
// kv_debugger: run's InstallRuntimeServices calls this, and nothing linked
// before run would pull it out of a static library.
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/debugger/debug_watches.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "runtime/stdlib/debug_output_functions.h"
#include "runtime/vm/vm.h"

namespace {

// The error window's text, kept while the debugger shows it.
std::string s_errorText;

}  // namespace

void InstallDebuggerServices() {
    g_VMDebugHooks.serverExists = [] { return g_pDbgServer != nullptr; };
    g_VMDebugHooks.gameRunning = [] { return !Run_Paused; };
    g_VMDebugHooks.tickDebugger = TickDebugger;
    g_VMDebugHooks.messageLoop = [] { DebuggerMessageLoop(); };
    g_VMDebugHooks.executeBreakCondition = Debug_ExecuteBreakCondition;
    g_VMDebugHooks.isConnected = DebuggerIsConnected;
    g_VMDebugHooks.timeMicros = Timing_Time;

    g_DebuggerServerHooks.packet = [](vxSocket* client, const uint8_t* data, int32_t length) {
        DbgTCPServer_Socket connection(client);
        ProcessDebugPacket(&connection, data, length);
    };
    g_DebuggerServerHooks.connected = [] {
        DebuggerDestroyIPSocket();
        DebuggerSetConnected(true);
    };
    g_DebuggerServerHooks.disconnected = [] {
        Debug_DeleteALLBreakPoints();
        Debug_StartStopTarget(false);
        DebuggerSetConnected(false);
    };

    g_RunDebuggerHooks.startUp = Debug_StartUp;
    g_RunDebuggerHooks.shutDown = Debug_ShutDown;
    g_RunDebuggerHooks.restarted = Debug_RestartedTarget;
    g_RunDebuggerHooks.modalBegin = [] {
        Debug_AddTag(1, "Show modal dialog");
        DebuggerRunBackgroundMessageLoop();
    };
    g_RunDebuggerHooks.modalEnd = DebuggerStopBackgroundMessageLoop;

    // With a debugger connected the error goes to it: the game stops in the
    // paused loop instead of showing a window.
    g_ErrorServices.debuggerShowError = [](const char* text) {
        Debug_AddTag(1, "Show error");
        if (!g_pDbgServer || !DebuggerIsConnected()) return false;
        s_errorText = text ? text : "";
        Debug_SetErrorMessage(s_errorText.c_str());
        g_DebugStepType = -1;
        DebuggerMessageLoop();
        Debug_SetErrorMessage(nullptr);
        return true;
    };
    g_pDebugAddTag = [](int kind, const char* text) { Debug_AddTag(kind, "%s", text); };
    g_pDebuggerOutputFunc = [](const char* text, size_t length, bool lineEnd) {
        if (!g_bDebuggerConsoleForward) return;
        Debug_BufferOutput(text, length);
        if (lineEnd) Debug_BufferOutput("\n", 1);
    };
}
