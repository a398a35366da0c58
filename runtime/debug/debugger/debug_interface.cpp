/*
 * Runs the debugger's server: it takes packets from the client, carries out their commands and
 * controls pausing, stepping, breakpoints and restarts. A packet enters at ProcessDebugPacket;
 * data commands go on through Debug_GetData and ServeCommand to Debug_ReadCommand, which fills a
 * DbgWriter that SendReply completes and sends. The server is polled by TickDebugger, by
 * DebuggerMessageLoop while the game is stopped, or by a background thread. These paths share the
 * static state below, so the thread has to be stopped before the main thread goes on. Console
 * output, tags and frame rates pile up here until a ping collects them.
 */
#include "runtime/debug/debugger/debug_interface.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/core/timing.h"
#include "runtime/debug/debugger/debug_game_data.h"
#include "runtime/debug/debugger/debug_inspection.h"
#include "runtime/debug/debugger/debug_runtime_state.h"
#include "runtime/debug/debugger/debug_watches.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_server.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/startup.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_internal.h"

DbgTCPServer_Server* g_pDbgServer = nullptr;
bool g_bDebuggerConsoleForward = false;

namespace {

constexpr uint32_t kTag = 0xBE11C0DEu;
constexpr size_t kOutputCapacity = 32768;
constexpr size_t kMaxTags = 4096;
// Once 128 samples are waiting, TickDebugger adds no more until a ping has taken them.
constexpr size_t kFpsSamples = 128;

bool s_connected = false;
// Set by Debug_RestartTarget and cleared by Debug_RestartedTarget, which does nothing without it.
bool s_restarting = false;
// Set by the first command 9, and ends the wait in Debug_StartUp.
bool s_breakpointsReceived = false;
// A request that TickDebugger carries out once the client has disconnected.
bool s_killRequested = false;
std::vector<float> s_fpsHistory;
struct Tag {
    uint32_t type;
    std::string text;
};
std::vector<Tag> s_tags;
bool s_tagOverflow = false;
std::string s_output;
bool s_outputAllocated = false;
// Points at the caller's text without copying it, so that text must stay valid until
// Debug_WriteErrorMessage has sent it.
const char* s_errorMessage = nullptr;
int s_pingPort = -1;
int s_pingSocket = -1;
bool s_pingEnabled = false;
int64_t s_lastPing = 0;
CThread* s_thread = nullptr;
Mutex* s_termMutex = nullptr;
// The breakpoints' condition bytes, owned here while the table points at them.
std::map<uint32_t*, std::vector<uint8_t>> s_conditions;

void ClearStepState() {
    g_SingleStepCurrentLine = -1;
    g_SingleStepCurrentScript = nullptr;
    g_SingleStepSelf = nullptr;
}

// Every reply begun here has a 12-byte header: the tag, the total size and the command. The size
// is written as 0, since it is not known yet.
void BeginReply(DbgWriter& w, int command) {
    w.U32(kTag);
    w.U32(0);
    w.U32(uint32_t(command));
}

void SendReply(DbgSocket* connection, DbgWriter& w) {
    // The size sits at byte 4 and includes the header, so a reply without content says 12. A
    // writer passed in here must already hold the tag and size words.
    w.Patch(4, uint32_t(w.Size()));
    connection->Write(w.bytes.data(), int(w.Size()));
}

void WritePing(DbgWriter& reply, DbgReader& request) {
    const uint32_t token = request.U32();
    const int32_t flags = request.S32();
    // Leaves before anything is collected, so a truncated ping does not lose the samples, tags and
    // output that are waiting.
    if (request.Failed()) return;
    reply.U32(Run_Paused ? 1 : 0);
    reply.U32(token);
    reply.U32(uint32_t(s_fpsHistory.size()));
    for (float f : s_fpsHistory) reply.F32(f);
    s_fpsHistory.clear();
    reply.S32(Fps);
    uint64_t inUse = 0, freeList = 0, peak = 0;
    Debug_QueryHeapMem(inUse, freeList, peak);
    reply.U32(uint32_t(inUse));
    reply.U64(freeList);
    // Fits in 16 bits because Debug_AddTag stops at kMaxTags, 4096.
    reply.U16(uint16_t(s_tags.size()));
    for (const Tag& t : s_tags) {
        reply.U16(uint16_t(t.type));
        reply.Text(t.text.c_str());
    }
    Debug_FreeTags();
    Debug_WriteOutput(reply);
    // Bit 0 turns the profiler on and bit 1 turns the room speed wait off: flags 3 profiles
    // without the wait, flags 0 waits without profiling.
    g_Profiler.Enable((flags & 1) != 0);
    Debug_SetRoomSpeedWait((flags & 2) == 0);
    g_Profiler.WriteProfileData(reply.bytes);
}

void WriteUpdate(DbgWriter& reply, DbgReader& request) {
    const int32_t flags = request.S32();
    if (request.Failed()) return;
    reply.U32(Run_Paused ? 1 : 0);
    // A running game sends its realtime state alone; the heap figures and the fuller state are for
    // a paused one.
    if (!Run_Paused) {
        VM::GetRuntimeStateRealtime(reply, flags);
        return;
    }
    uint64_t inUse = 0, freeList = 0, peak = 0;
    Debug_QueryHeapMem(inUse, freeList, peak);
    reply.U32(uint32_t(inUse));
    reply.U64(freeList);
    VM::GetRuntimeState(reply, flags);
}

// Runs one command into reply; false when its request ran past its end
// (the reply is then dropped).
bool ServeCommand(int command, DbgWriter& reply, DbgReader& request) {
    // Marks where this command's own output starts, so that cutting back to it on failure keeps
    // what earlier commands of a batch have written.
    const size_t mark = reply.Size();
    Debug_ReadCommand(command, reply, request);
    if (!request.Failed()) return true;
    reply.bytes.resize(mark);
    return false;
}

void SendSelectedInstance(DbgSocket* connection) {
    DbgWriter w;
    BeginReply(w, 15);
    // The same word Debug_ReadCommand writes for command 15 inside a batch.
    w.U32(0xFFFFFFFFu);
    SendReply(connection, w);
}

// Each thread has its own copy, and BackgroundLoop is what sets it, so DebuggerOnBackgroundThread
// tells a handler which thread it is serving on.
thread_local bool t_backgroundThread = false;

void* BackgroundLoop(void* self) {
    t_backgroundThread = true;
    auto* thread = static_cast<CThread*>(self);
    while (true) {
        // Polled before the quit test, so the loop makes at least one pass, then sleeps 16 between
        // passes.
        if (g_pDbgServer) g_pDbgServer->Process();
        if (thread->QuitRequested()) break;
        CThread::Sleep(16);
    }
    return nullptr;
}

}  // namespace

// ---- Server -------------------------------------------------------------------------------

void DbgTCPServer_Socket::Write(const uint8_t* data, int length) {
    int sent = 0;
    while (sent < length) {
        // A partial write is carried on from where it stopped. A result of 0 or less ends the
        // loop, which could otherwise spin on a closed connection.
        const int n = m_socket->Write(data + sent, length - sent);
        if (n <= 0) return;
        sent += n;
    }
}

DbgTCPServer_Server::DbgTCPServer_Server(int port, bool retry) : m_server(new vxServer(false)) {
    const int tries = retry ? 5 : 1;
    // With retry, five ports in a row are tried: starting at 7000, that is 7000 to 7004. The first
    // that opens is kept in m_port.
    for (int i = 0; i < tries; ++i) {
        rel_csol->Output("Trying debugger server port: %d\n", port + i);
        if (m_server->Init(eSocketType_tcp, port + i, 1, true) == 0) {
            m_port = port + i;
            rel_csol->Output("[DbgServer]%d\n", m_port);
            return;
        }
    }
    // Needed before the throw, because a destructor does not run for an object whose constructor
    // failed.
    delete m_server;
    throw std::runtime_error("Unable to create DbgTCPServer_Server");
}

DbgTCPServer_Server::~DbgTCPServer_Server() { delete m_server; }

void DbgTCPServer_Server::Process() { m_server->Process(); }

DbgTCPServer_Server* DbgServer::CreateDbgServer() {
    return new DbgTCPServer_Server(int(gamedata::g_GameData.debuggerPort), true);
}

// ---- Packets ------------------------------------------------------------------------------

void Debug_ReadCommand(int command, DbgWriter& reply, DbgReader& request) {
    // Shared by single commands and batches, so each case writes its content without a header.
    switch (command) {
    case 1:
        WritePing(reply, request);
        break;
    case 7:
        Debug_GetInstances(request, reply);
        break;
    case 8:
        Debug_GetJSInstances(request, reply);
        break;
    case 10:
        Debug_GetWatches(request, reply);
        break;
    case 11:
        WriteUpdate(reply, request);
        break;
    case 12:
        Debug_GetArrays(request, reply);
        break;
    case 13:
        Debug_GetStructures(request, reply);
        break;
    case 16:
        Debug_GetBuffers(request, reply);
        break;
    case 17:
        Debug_PokeStructure(request, reply);
        break;
    case 18:
        Debug_GetTextures(request, reply);
        break;
    case 22:
        Debug_GetFlexPanelNodeData(request, reply);
        break;
    case 15:
        reply.U32(0xFFFFFFFFu);
        break;
    default:
        // Writes nothing and reads nothing from the request, so the reply keeps just what the
        // caller put there.
        dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", command);
        break;
    }
}

namespace {

// Commands 1, 7, 8, 10-13 and 16-19: one reply built through Debug_ReadCommand
// (the flex-panel nodes, 22, only inside a batch).
void Debug_GetData(int command, DbgSocket* connection, DbgReader& request) {
    DbgWriter w;
    BeginReply(w, command);
    // A batch: a count, then command numbers each followed by that command's own request data. The
    // reply echoes each number before its content.
    if (command == 19) {
        const int32_t n = request.S32();
        if (request.Failed() || n < 0) {
            dbg_csol->Output("Debugger request %d ends early (%d bytes)\n", command, int(request.Position()));
            return;
        }
        w.U32(uint32_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t sub = request.S32();
            // The count needs no check against the bytes left, since the first read past the end
            // stops the loop.
            if (request.Failed()) break;
            w.U32(uint32_t(sub));
            // Only what a batch serves; anything else is echoed alone.
            ServeCommand(sub, w, request);
            if (request.Failed()) break;
        }
    } else {
        ServeCommand(command, w, request);
    }
    // A request that ran short gets no reply, not even for the parts of a batch that were served.
    // Pokes already made by that batch stay in place.
    if (request.Failed()) {
        dbg_csol->Output("Debugger request %d ends early (%d bytes)\n", command, int(request.Position()));
        return;
    }
    SendReply(connection, w);
}

void SendVXDebug(DbgSocket* connection) {
    DbgWriter w;
    w.U32(kTag);
    // This packet has no command word: the image starts at byte 8, straight after the size that
    // SendReply fills in.
    w.U32(0);
    uint32_t length = 0;
    const uint8_t* image = gamedata::GetDebugInfoImage(&length);
    if (image && length > 0)
        w.Raw(image, length);
    else
        w.U32(0);
    dbg_csol->Output("Debug_SendVXDebug: packet size %d\n", int(w.Size()));
    SendReply(connection, w);
}

}  // namespace

void ProcessDebugPacket(DbgSocket* connection, const uint8_t* packet, int size) {
    // 16 bytes are the 12 skipped below plus the command word, the least a packet can hold.
    if (!packet || size < 16) return;
    DbgReader request(packet, size_t(size));
    request.Skip(12);
    const uint32_t command = request.U32();
    switch (command) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19:
        Debug_GetData(int(command), connection, request);
        break;
    case 2: {
        DbgWriter w;
        // Built here directly because this command takes no data from the request.
        BeginReply(w, 2);
        Debug_SendGameStructure(w);
        SendReply(connection, w);
        break;
    }
    case 3:
        Debug_StartStopTarget(true);
        break;
    case 4:
        Debug_StartStopTarget(false);
        break;
    case 6: {
        const uint32_t type = request.U32();
        if (request.Failed()) break;
        Debug_DoSingleStep(int(type));
        break;
    }
    case 9:
        Debug_SetBreakpoints(request);
        break;
    case 14:
        Debug_RestartTarget();
        break;
    case 15:
        SendSelectedInstance(connection);
        break;
    case 20:
        Debug_QuitDebugger();
        break;
    case 21:
        SendVXDebug(connection);
        break;
    default:
        // Command 22 ends up here when it comes on its own, as it has no case above.
        rel_csol->Output("ProcessDebugPacket called with unknown command %d\n", int(command));
        break;
    }
    if (request.Failed()) dbg_csol->Output("Debugger request %d ends early (%d bytes)\n", int(command), size);
}

// ---- Pause, run, step, restart, breakpoints ----------------------------------------------

void Debug_StartStopTarget(bool pause) {
    g_Profiler.Pause(pause);
    Run_Paused = pause;
    // A plain run or pause gives up the starting point recorded for a step.
    ClearStepState();
}

void Debug_DoSingleStep(int stepType) {
    if (VMExec* e = g_pCurrentExec; e && e->pSource) {
        // Records where the step begins (line, script, self and call depth) from the code being
        // executed. With nothing executing, the else branch stores blank values and depth 0.
        g_SingleStepCurrentLine = VM::DebugLineNumber(VM::DebugInfo(e->pDebugInfo, e->lastOffs), e->pSource, nullptr);
        g_SingleStepCurrentScript = e->pSource;
        g_SingleStepSelf = e->pSelf;
        g_SingleStepRetCount = VM_CallDepth();
    } else {
        ClearStepState();
        g_SingleStepRetCount = 0;
    }
    Run_Paused = false;
    // DebuggerMessageLoop picks this up: a type of 0 or more makes it return true.
    g_DebugStepType = stepType;
}

void Debug_RestartTarget() {
    s_restarting = true;
    g_DebuggerRestartingGame = true;
    // The breakpoints leave the bytecode before the game is restarted; Debug_RestartedTarget
    // writes them back.
    VM::ClearBreakpointsFromMemory();
    Command_RestartGame();
    // A paused game is set running again, along with the profiler, so that the restart can go
    // ahead.
    if (Run_Paused) {
        g_Profiler.Pause(false);
        Run_Paused = false;
        ClearStepState();
    }
}

void Debug_RestartedTarget() {
    if (!g_pDbgServer || !s_restarting) return;
    s_restarting = false;
    g_DebuggerRestartingGame = false;
    // Code rebuilt by the restart keeps only the breakpoints that still
    // stand on an instruction.
    for (auto& b : VM::m_breakpoints) {
        // An address of all ones marks a free entry of the breakpoint table.
        if (b.address == reinterpret_cast<uint32_t*>(~uintptr_t(0))) continue;
        if (!VM_IsInstructionStart(reinterpret_cast<const uint8_t*>(b.address))) {
            s_conditions.erase(b.address);
            // The entry is emptied together with its condition bytes, so the table is not left
            // pointing at freed memory.
            b = {0, reinterpret_cast<uint32_t*>(~uintptr_t(0)), 0, nullptr};
        }
    }
    VM::WriteBreakpointsToMemory();
}

void Debug_QuitDebugger() {
    rel_csol->Output("Got Debugger quit command\n");
    // Just sets a flag, because this runs inside the server's own Process call and deleting the
    // server here would pull it away from under that call.
    s_killRequested = true;
}

void Debug_DeleteALLBreakPoints() {
    // The order matters: breakpoints are taken out of the bytecode while the table still lists
    // them, then the table is reset, and the condition bytes it pointed at go last.
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
    s_conditions.clear();
}

bool Debug_SetBreakPoint(uint64_t address, bool set, uint32_t conditionLength, const uint8_t* condition) {
    auto* at = reinterpret_cast<uint32_t*>(uintptr_t(address));
    // Setting and clearing both insist on the start of an instruction, so an address from the
    // client that is not one changes nothing.
    if (!VM_IsInstructionStart(reinterpret_cast<const uint8_t*>(at))) return false;
    // The old breakpoint goes first, so setting one twice at the same address replaces its
    // condition.
    VM::ClearBreakpoint(at);
    s_conditions.erase(at);
    if (!set) return true;
    const uint8_t* kept = nullptr;
    if (conditionLength > 0) {
        // A std::map does not move its elements when others are added, so the pointer handed to
        // the table stays valid until this entry is erased or reassigned.
        std::vector<uint8_t>& bytes = s_conditions[at];
        bytes.assign(condition, condition + conditionLength);
        kept = bytes.data();
    }
    if (VM::SetBreakpoint(at, int(conditionLength), kept)) return true;
    // The table took no breakpoint, so the bytes kept for it are dropped.
    s_conditions.erase(at);
    return false;
}

void Debug_SetBreakpoints(DbgReader& request) {
    // Set before the list is read, so even an empty list ends the wait at start-up.
    s_breakpointsReceived = true;
    const uint32_t n = request.U32();
    for (uint32_t i = 0; i < n && !request.Failed(); ++i) {
        const uint64_t address = request.U64();
        const uint32_t set = request.U32();
        const uint32_t length = request.U32();
        const uint8_t* condition = request.Bytes(length);
        // Stops before a truncated entry is used; the entries read before it stay applied.
        if (request.Failed()) break;
        Debug_SetBreakPoint(address, set != 0, length, condition);
    }
}

void Debug_SetRoomSpeedWait(bool wait) { g_bRoomSpeedSync = wait; }

void Debug_GetGameStructure(bool pause) {
    // Sets the pause state and leaves the profiler as it is, unlike Debug_StartStopTarget. The
    // structure itself is sent by command 2.
    Run_Paused = pause;
    ClearStepState();
}

void Debug_InitRemoteInterface() {}

// ---- Connection and loops ------------------------------------------------------------------

void DebuggerSetConnected(bool connected) {
    s_connected = connected;
    if (connected) {
        rel_csol->Output("Debugger connected\n");
        return;
    }
    rel_csol->Output("Debugger disconnected\n");
    // A ping may have turned the wait off and the profiler on, so both go back to normal once no
    // client is there to do it.
    Debug_SetRoomSpeedWait(true);
    g_Profiler.Enable(false);
}

bool DebuggerIsConnected() { return s_connected; }

bool DebuggerOnBackgroundThread() { return t_backgroundThread; }

bool DebuggerMessageLoop() {
    g_DoSingleStep = false;
    Run_Paused = true;
    while (true) {
        g_DbgLastTickTime = Timing_Time();
        ProcessMessages();
        // The commands served here are what change the two states tested below.
        if (g_pDbgServer) g_pDbgServer->Process();
        // Has to be tested first: a step also clears Run_Paused, so the next test would report it
        // as a plain run. True means step, false means run on or exit.
        if (g_DebugStepType >= 0) return true;
        if (!Run_Paused || Run_Exit) return false;
    }
}

void DebuggerMessageLoopTick() {
    if (!g_pDbgServer) return;
    ProcessMessages();
    g_pDbgServer->Process();
}

void DebuggerRunBackgroundMessageLoop() {
    g_Profiler.Pause(true);
    // A second call pauses the profiler again but does not start a second thread.
    if (s_thread) return;
    g_DoSingleStep = false;
    s_termMutex = new Mutex("TermMutex");
    s_thread = new CThread();
    s_thread->m_pTermMutex = s_termMutex;
    if (!s_thread->Start(BackgroundLoop, nullptr, "Debugger Thread", 1)) {
        // A failed start puts both pointers back to null, so a later call can try again and the
        // stop function has nothing to wait for.
        delete s_thread;
        delete s_termMutex;
        s_thread = nullptr;
        s_termMutex = nullptr;
    }
}

void DebuggerStopBackgroundMessageLoop() {
    // The thread may be serving a packet (or a disconnect) right now: it
    // ends before the main thread touches the state it serves.
    if (s_thread) {
        s_thread->WakeUp();
        s_thread->RequestQuit();
        // The thread object and the mutex it points to can be deleted just after the loop has
        // ended, so this wait must come before the clean-up.
        s_thread->WaitForExit();
        s_thread->CleanPlatformSpecificData();
        delete s_thread;
        delete s_termMutex;
        s_thread = nullptr;
        s_termMutex = nullptr;
    }
    g_Profiler.Pause(false);
}

void TickDebugger() {
    if (!g_pDbgServer) return;
    g_DbgLastTickTime = Timing_Time();
    // Breakpoints are out of the bytecode while packets are served, so the handlers work on the
    // plain instructions; the table, with any changes made meanwhile, is written back afterwards.
    VM::ClearBreakpointsFromMemory();
    g_pDbgServer->Process();
    VM::WriteBreakpointsToMemory();
    // The wait for a debugger ends once the game is no longer paused.
    if (g_bWaitForDebuggerConnect && !Run_Paused) g_bWaitForDebuggerConnect = false;
    if (s_pingEnabled) DebuggerPingIP();
    if (!Run_Paused && s_fpsHistory.size() < kFpsSamples) s_fpsHistory.push_back(g_curRoomFPS);
    // The server is deleted here, after Process has returned and the client has gone, which is why
    // the quit command leaves a flag instead.
    if (!s_connected && s_killRequested) {
        rel_csol->Output("Killing debug server\n");
        s_killRequested = false;
        delete g_pDbgServer;
        g_pDbgServer = nullptr;
    }
}

// ---- The ping to the development environment -------------------------------------------------

void DebuggerCreateIPSocket() {
    if (s_pingPort < 0) return;
    rel_csol->Output("DebuggerCreateIPSocket\n");
    SOCKET_AutoMutex lock;
    const int slot = AllocSocket();
    if (slot < 0) return;
    auto* socket = new vxSocket(eSocketType_udp, 0);
    socket->CreateSocket();
    if (socket->m_descriptor == -1) {
        // The socket is not in the pool yet, so it is deleted by hand and its slot given back.
        delete socket;
        FreeSocket(slot);
        return;
    }
    g_SocketPool[slot].socket = socket;
    socket->m_socketId = slot;
    s_pingSocket = slot;
    s_pingEnabled = true;
}

void DebuggerDestroyIPSocket() {
    rel_csol->Output("DebuggerDestroyIPSocket %d\n", s_pingSocket);
    if (s_pingSocket >= 0) {
        SOCKET_AutoMutex lock;
        FreeSocket(s_pingSocket);
    }
    s_pingSocket = -1;
    s_pingEnabled = false;
}

void DebuggerPingIP() {
    const int64_t now = Timing_Time();
    // Limits the pings to one for each 500000 units of Timing_Time, however often TickDebugger
    // calls.
    if (now - s_lastPing < 500000) return;
    s_lastPing = now;
    SOCKET_AutoMutex lock;
    rel_csol->Output("PingIP %s Port:%d\n", "127.0.0.1", s_pingPort);
    // The slot is checked again under the lock, because the pool is shared and may have changed
    // since the socket was made.
    if (s_pingSocket < 0 || s_pingSocket >= kSocketSlots || !g_SocketPool[s_pingSocket].socket) return;
    // Sends the 8 characters of the text without its closing zero.
    const int sent = g_SocketPool[s_pingSocket].socket->SendTo("127.0.0.1", s_pingPort, "KVS:Ping", 8);
    dbg_csol->Output("---sent= %d\n", sent);
}

// ---- Console output, error text, tags, heap ----------------------------------------------------

void Debug_BufferOutput(const char* text, size_t length) {
    if (!s_outputAllocated) {
        s_output.reserve(kOutputCapacity);
        s_outputAllocated = true;
    }
    // A text that does not fit is dropped whole, not cut. The limit is 32766: with 32760 held, 10
    // more are dropped but 6 still fit.
    if (s_output.size() + length > kOutputCapacity - 2) return;
    s_output.append(text, length);
}

void Debug_WriteOutput(DbgWriter& reply) {
    reply.TextN(s_output.data(), s_output.size());
    // Emptied once it has been written, so each piece of output is sent in one reply.
    s_output.clear();
}

void Debug_SetErrorMessage(const char* text) { s_errorMessage = text; }

void Debug_WriteErrorMessage(DbgWriter& reply) {
    reply.Text(s_errorMessage ? s_errorMessage : "");
    // The message is handed out once; the next call writes an empty text.
    s_errorMessage = nullptr;
}

void Debug_AddTag(int type, const char* format, ...) {
    // New tags are refused until the waiting ones have been freed, which a ping does.
    if (s_tags.size() >= kMaxTags) {
        s_tagOverflow = true;
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    // Cuts the text to 511 characters and closes it with a zero, so a long message cannot run past
    // the array.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    s_tags.push_back({uint32_t(type), text});
}

void Debug_FreeTags() {
    s_tags.clear();
    s_tagOverflow = false;
}

void Debug_QueryHeapMem(uint64_t& inUse, uint64_t& freeList, uint64_t& peak) {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    // The free-list figure stays 0: in the release build (the memory
    // manager in glibc's place) taking the pools' free blocks off the
    // platform heap's count left no bytes in use at all.
    freeList = 0;
    // An allocator in glibc's place (a sanitizer's) reports nothing: the
    // memory manager's own total stands in then.
    const uint64_t heap = info.uordblks > 0 ? uint64_t(info.uordblks) : uint64_t(MemoryManager::m_Total.load());
    inUse = heap - freeList;
    int64_t seen = MemoryManager::m_Peak.load();
    // Raises the shared peak without a lock. A failed exchange reloads seen, so the loop ends when
    // this value is stored or another thread has stored one at least as high.
    while (int64_t(inUse) > seen && !MemoryManager::m_Peak.compare_exchange_weak(seen, int64_t(inUse))) {}
    peak = uint64_t(MemoryManager::m_Peak.load());
}

// ---- Start-up and quit ------------------------------------------------------------------------

void Debug_StartUp() {
    // A second call keeps the server that is already there.
    if (g_bDebuggerServer && !g_pDbgServer) {
        g_pDbgServer = DbgServer::CreateDbgServer();
        g_bDebuggerConsoleForward = true;
    }
    if (g_DebuggerPingPort > 0 && g_DebuggerPingPort < 65536) {
        s_pingPort = g_DebuggerPingPort;
        DebuggerCreateIPSocket();
    }
    if (g_bWaitForDebuggerConnect && g_pDbgServer) {
        rel_csol->Output("Waiting for debugger to connect...\n");
        // The debugger is ticked until it has sent its breakpoints (the
        // development environment pinged meanwhile, so that it finds this
        // run); the wait flag stays set, so the run starts paused until the
        // debugger runs it.
        while (!s_breakpointsReceived && g_pDbgServer && !Run_Exit) {
            TickDebugger();
            // TickDebugger clears this flag while the game is not paused, so it is set again after
            // each tick.
            g_bWaitForDebuggerConnect = true;
            ProcessMessages();
            CThread::Sleep(1);
        }
    }
}

void Debug_ShutDown() {
    // The thread goes first, since it uses the server that is deleted below.
    DebuggerStopBackgroundMessageLoop();
    if (s_pingSocket >= 0) DebuggerDestroyIPSocket();
    s_pingPort = -1;
    delete g_pDbgServer;
    g_pDbgServer = nullptr;
    // Comes after the server is gone, so no packet can add a breakpoint once the table is empty.
    Debug_DeleteALLBreakPoints();
    Debug_FreeTags();
    s_output.clear();
    s_fpsHistory.clear();
    // With the flags back to false, a later start-up waits for a fresh set of breakpoints.
    s_connected = s_restarting = s_breakpointsReceived = s_killRequested = false;
    g_bDebuggerConsoleForward = false;
    s_errorMessage = nullptr;
    Debug_FreeWatchState();
}
