// STAND-IN for the platform layer's application, delegate and timer.
#include "platform/host.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/timing.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/startup.h"

namespace kvplatform {

namespace {

struct SHostOptions {
    int64_t maxFrames = -1;  // -1: no limit
    bool virtualClock = false;
};

std::atomic<int64_t> s_virtualNow{0};
int64_t s_framesRun = 0;

int64_t VirtualTime() { return s_virtualNow.load(); }
void VirtualWait(int64_t microseconds) { s_virtualNow += microseconds; }

// H2: the vertical blank the swap interval waits for.
void PresentFrame(bool present) {
    if (!present || !g_bSwapIntervalPacing || g_SyncInterval < 1) return;
    const int64_t due = g_lasttime + VBlanksDuration(g_SyncInterval, g_DisplayRefresh);
    const int64_t wait = due - Timing_Time();
    if (wait > 0) Timing_Wait(wait, true);
}

bool HasBlank(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) < '!') return true;
    return false;
}

// H1, H4: the runtime's command line from the arguments; the host's own
// options go to `options`.
std::string AssembleCommandLine(int argc, const char* const* argv, SHostOptions& options) {
    std::string line;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--kv-frames") == 0 && i + 1 < argc) {
            options.maxFrames = std::atoll(argv[++i]);
            continue;
        }
        if (std::strcmp(arg, "--kv-virtual-clock") == 0) {
            options.virtualClock = true;
            continue;
        }
        if (std::strcmp(arg, "-game") == 0) named = true;
        line += HasBlank(arg) ? "\"" + std::string(arg) + "\"" : std::string(arg);
        line += ' ';
    }
    if (!named) {
        const std::string exe = GetExeName();
        const size_t slash = exe.find_last_of('/');
        const std::string game = slash == std::string::npos ? "game.ios" : exe.substr(0, slash + 1) + "game.ios";
        line += "-game \"" + game + "\" ";
    }
    rel_csol->Output("CommandLine: %s\n", line.c_str());
    if (const char* extra = std::getenv("KELVANE_INITIAL_LAUNCH_PARAMETERS")) {
        rel_csol->Output("Found environment launch params:%s\n", extra);
        line += ' ';
        line += extra;
        unsetenv("KELVANE_INITIAL_LAUNCH_PARAMETERS");
    }
    return line;
}

// What remains to free when start-up stopped part way.
int StartUpFailed() {
    EndOfGame();
    Quit();
    FINALIZE_Run_Global();
    return 1;
}

// One game from start-up to shutdown.
int RunOnce(const std::string& line, const SHostOptions& options) {
    rel_csol->Output("Processing command line %s\n", line.c_str());
    if (!StartRuntime(InstallPlatformServices, line.c_str())) return 1;
    g_pPresentFrame = PresentFrame;
    g_bGetResolution = true;
    if (!BeginToEnd() || !BeginToEnd()) return StartUpFailed();
    // H3: start-up has entered the first room.
    const bool stopAtFirstRoom = g_fExitAfterFirstRoomCreationCode;
    for (int64_t frames = 0; Run_Running && !stopAtFirstRoom; ++frames) {
        if (options.maxFrames >= 0 && frames >= options.maxFrames) break;  // as if the window closed
        MainLoop_Process();
        ++s_framesRun;
    }
    Shutdown();
    g_pPresentFrame = nullptr;
    return 0;
}

}  // namespace

int HostMain(int argc, const char* const* argv) {
    SHostOptions options;
    std::string line = AssembleCommandLine(argc, argv, options);
    const STimingClock savedClock = g_TimingClock;
    if (options.virtualClock) {
        s_virtualNow = 0;
        g_TimingClock.time = VirtualTime;
        g_TimingClock.wait = VirtualWait;
    }
    s_framesRun = 0;
    int status = 0;
    for (;;) {
        g_ReStart = false;
        status = RunOnce(line, options);
        if (!g_ReStart || !g_pCommandLine) break;
        line = g_pCommandLine;  // the follow-on game's line
    }
    FreeCommandLine();
    g_TimingClock = savedClock;
    return status;
}

int64_t VBlanksDuration(int count, float refresh) {
    return int64_t(count * 1000000.0 / (refresh > 0 ? double(refresh) : 60.0));
}

int64_t HostFramesRun() { return s_framesRun; }

}  // namespace kvplatform
