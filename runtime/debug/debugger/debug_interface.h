#pragma once
// The remote debugger: one listener on the loopback address (only when the
// start-up's -debugger asks for it), the packet commands, pause, run, step,
// restart and breakpoints, the loops that keep serving while the game is
// paused or a modal window holds the main thread, the per-frame tick, the
// UDP ping to the development environment, the console-output buffer and
// the tag queue.
//
//  D1. A request is tag 0xBE11C0DE, 44, its size, the command, its fields.
//      A reply is the tag, its size, the command answered and its payload
//      (the debug-information reply has no command word).
//  D2. Handlers read their fields through a bounded reader: a request that
//      runs past its end is logged and answered with nothing.
//  D3. Every debugger state here is the main thread's, except while the
//      background thread serves packets during a modal window (the main
//      thread blocked in the window then).
#include <cstddef>
#include <cstdint>
#include <vector>

class vxServer;
class vxSocket;
class DbgReader;
class DbgWriter;

// The connection the handlers answer on.
class DbgSocket {
public:
    virtual ~DbgSocket() = default;
    virtual void Write(const uint8_t* data, int length) = 0;
};

class DbgTCPServer_Socket final : public DbgSocket {
public:
    explicit DbgTCPServer_Socket(vxSocket* socket) : m_socket(socket) {}
    void Write(const uint8_t* data, int length) override;

private:
    vxSocket* m_socket;
};

class DbgTCPServer_Server {
public:
    // Listens on 127.0.0.1 at port (up to 5 ports from it with retry);
    // throws std::runtime_error "Unable to create DbgTCPServer_Server".
    DbgTCPServer_Server(int port, bool retry);
    virtual ~DbgTCPServer_Server();
    DbgTCPServer_Server(const DbgTCPServer_Server&) = delete;
    DbgTCPServer_Server& operator=(const DbgTCPServer_Server&) = delete;
    virtual void Process();
    int Port() const { return m_port; }

private:
    vxServer* m_server;
    int m_port = -1;
};

namespace DbgServer {
DbgTCPServer_Server* CreateDbgServer();
}

extern DbgTCPServer_Server* g_pDbgServer;
extern bool g_bDebuggerConsoleForward;

// Entry point of every debugger packet (the networking layer's server).
void ProcessDebugPacket(DbgSocket* connection, const uint8_t* packet, int size);
// Serves one (sub-)command: its fields from request, its payload to reply.
void Debug_ReadCommand(int command, DbgWriter& reply, DbgReader& request);

void Debug_StartStopTarget(bool pause);
void Debug_RestartTarget();
void Debug_RestartedTarget();
void Debug_DoSingleStep(int stepType);
void Debug_QuitDebugger();
void Debug_DeleteALLBreakPoints();
void Debug_SetBreakpoints(DbgReader& request);
bool Debug_SetBreakPoint(uint64_t address, bool set, uint32_t conditionLength, const uint8_t* condition);
void Debug_SetRoomSpeedWait(bool wait);
// Sets the paused flag and clears the single-step state; the profiler is
// left as it is.
void Debug_GetGameStructure(bool pause);
// Nothing to prepare on this platform.
void Debug_InitRemoteInterface();

void DebuggerSetConnected(bool connected);
bool DebuggerIsConnected();
// True on the thread that serves packets while a modal window holds the
// main thread (which alone has the graphics context).
bool DebuggerOnBackgroundThread();
bool DebuggerMessageLoop();
void DebuggerMessageLoopTick();
void DebuggerRunBackgroundMessageLoop();
void DebuggerStopBackgroundMessageLoop();
void TickDebugger();

void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
void DebuggerPingIP();

void Debug_BufferOutput(const char* text, size_t length);
void Debug_WriteOutput(DbgWriter& reply);
void Debug_WriteErrorMessage(DbgWriter& reply);
// The error window's text handed over while a debugger is connected (not
// owned; cleared once sent).
void Debug_SetErrorMessage(const char* text);
// The kinds of tag the development environment sorts them by.
enum eTagNameType { eTagName_Messages = 1, eTagName_GameFlow = 2, eTagName_Graphics = 4 };
void Debug_AddTag(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_FreeTags();
void Debug_QueryHeapMem(uint64_t& inUse, uint64_t& freeList, uint64_t& peak);

// Start-up (-debugger, -debuggerwait, -debuggerping): the server, the ping
// and the wait for a debugger; quit: the server, the ping and the state.
void Debug_StartUp();
void Debug_ShutDown();
