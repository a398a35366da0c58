// STAND-IN for the platform layer's application, delegate and timer.
#include "platform/host.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl_input.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/timing.h"
#include "runtime/game/game_startup.h"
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
    TInitLLVM application = nullptr;  // H7
};

std::atomic<int64_t> s_virtualNow{0};
int64_t s_framesRun = 0;
bool s_eventsStarted = false;   // this game holds SDL's event subsystem
bool s_closeRequested = false;  // SDL_QUIT arrived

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

// H6: the input events waiting in SDL's queue, each to the input glue (the
// gamepad back end reads its joysticks itself in the input step); H8:
// SDL_QUIT.
void PumpEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) s_closeRequested = true;
        SDLInput_HandleEvent(event);
    }
}

// H6: SDL's events for one game, from an empty queue, on the dummy video
// driver when headless.
void StartEvents() {
    if (g_fHeadless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    s_eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (s_eventsStarted)
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    else
        dbg_csol->Output("Unable to start SDL's events: %s\n", SDL_GetError());
    s_closeRequested = false;
    SDLInput_Reset();
    g_pProcessMessages = PumpEvents;
}

void StopEvents() {
    g_pProcessMessages = nullptr;
    if (s_eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_eventsStarted = false;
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
    StopEvents();
    return 1;
}

// One game from start-up to shutdown.
int RunOnce(const std::string& line, const SHostOptions& options) {
    rel_csol->Output("Processing command line %s\n", line.c_str());
    if (!StartRuntime(InstallPlatformServices, line.c_str())) return 1;
    StartEvents();
    gamedata::g_Runner.link.init = options.application;
    g_pPresentFrame = PresentFrame;
    g_bGetResolution = true;
    if (!BeginToEnd() || !BeginToEnd()) return StartUpFailed();
    // H3: start-up has entered the first room.
    const bool stopAtFirstRoom = g_fExitAfterFirstRoomCreationCode;
    for (int64_t frames = 0; Run_Running && !stopAtFirstRoom; ++frames) {
        if (options.maxFrames >= 0 && frames >= options.maxFrames) break;  // as if the window closed
        PumpEvents();
        if (s_closeRequested) break;  // H8
        ++s_framesRun;
        SDLInput_UpdateEvents();
        MainLoop_Process();
    }
    Shutdown();
    g_pPresentFrame = nullptr;
    StopEvents();
    return 0;
}

}  // namespace

int HostMain(int argc, const char* const* argv, TInitLLVM application) {
    SHostOptions options;
    options.application = application;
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
