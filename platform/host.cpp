#include "platform/host.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app_delegate.h"
#include "platform/dev_host.h"
#include "platform/dev_panels.h"
#include "platform/frame_replay.h"
#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/message_window.h"
#include "platform/runner_bridge.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/timing.h"
#include "runtime/game/game_startup.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/startup.h"

namespace kvplatform {

namespace {

struct SHostOptions {
    int64_t maxFrames = -1;  // -1: no limit
    int64_t holdFrame = -1;  // -1: no hold
    bool virtualClock = false;
    std::string devHost;
    TInitLLVM application = nullptr;  // H7
};

// How long a held or minimised program waits for an event before it looks
// again (microseconds).
constexpr int64_t kIdleWait = 250000;

std::atomic<int64_t> s_virtualNow{0};
bool s_eventsStarted = false;  // this game holds SDL's event subsystem
bool s_quitRequested = false;  // SDL_QUIT came: no follow-on game

int64_t VirtualTime() { return s_virtualNow.load(); }
void VirtualWait(int64_t microseconds) { s_virtualNow += microseconds; }

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        s_quitRequested = true;
        Delegate_RequestEnd();
        break;
    case SDL_WINDOWEVENT:
        // Shown, exposed, moved, resized ...: the next frame is presented.
        FrameReplay_Disturb();
        MainWindow_HandleEvent(event.window);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Delegate_RequestEnd();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Delegate_Exposed();
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) Refresh_FollowWindow();
        break;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
        SdlAudio_HandleEvent(event);
        break;
    default:
        // The development panels shown take their pointer and keys first.
        if (!DevPanels_HandleEvent(event)) SDLInput_HandleEvent(event);
        break;
    }
}

// SDL is asked for events at least this often (microseconds) even when
// nothing seems to wait: what it finds without a message of its own (a
// signal's quit, devices plugged in, the screen saver kept off) and X events
// read into the connection's own queue during a reply.
constexpr int64_t kFullPumpInterval = 250000;
int64_t s_lastFullPump = INT64_MIN / 2;

// The X connection of the main window, looked up once a window (null: not
// an X window).
Display* WindowDisplay(SDL_Window* window) {
    static uint64_t s_made = 0;
    static Display* s_display = nullptr;
    if (MainWindow_Made() != s_made) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        const bool x11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
        s_display = x11 ? info.info.x11.display : nullptr;
        s_made = MainWindow_Made();
    }
    return s_display;
}

// Whether an event may be waiting for SDL to pump it: SDL's queue holds one,
// the X connection has events read or bytes to read, an open joystick is
// polled, or the last full pump was a while ago. Asking SDL itself costs
// X round trips and its devices' polling every frame.
bool EventsMayWait() {
    const int64_t now = Timing_Time();
    if (now - s_lastFullPump >= kFullPumpInterval || now < s_lastFullPump) return true;
    SDL_Window* window = MainWindow_Sdl();
    Display* display = window != nullptr ? WindowDisplay(window) : nullptr;
    if (display == nullptr) return true;
    if (SDL_NumJoysticks() > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
    if (QLength(display) > 0) return true;
    pollfd x{ConnectionNumber(display), POLLIN, 0};
    return poll(&x, 1, 0) != 0;
}

// H2: every event waiting in SDL's queue.
void PumpEvents() {
    // A game that started the events holds them (H6): SDL need not be asked.
    if (!(s_eventsStarted || SDL_WasInit(SDL_INIT_EVENTS)) || !EventsMayWait()) return;
    s_lastFullPump = Timing_Time();
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
}

// Until the runtime clock's `until` (-1: no wait) or, on the real clock, the
// first event.
void WaitUntil(int64_t until) {
    if (until < 0) return;
    const int64_t wait = until - Timing_Time();
    if (wait <= 0) return;
    if (g_TimingClock.wait || !s_eventsStarted) {
        Timing_Wait(wait, false);
        return;
    }
    SDL_WaitEventTimeout(nullptr, int((wait + 999) / 1000));
}

// A while, or until an event comes from outside (a held or minimised
// program waits for the user on the real clock whatever clock the game
// runs on).
void IdleWait() {
    if (s_eventsStarted)
        SDL_WaitEventTimeout(nullptr, int(kIdleWait / 1000));
    else
        SDL_Delay(uint32_t(kIdleWait / 1000));
}

// H6: SDL's events for one game, from an empty queue.
void StartEvents() {
    s_eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (s_eventsStarted)
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    else
        dbg_csol->Output("Unable to start SDL's events: %s\n", SDL_GetError());
    SDLInput_Reset();
    g_pProcessMessages = PumpEvents;
}

void StopEvents() {
    g_pProcessMessages = nullptr;
    if (s_eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_eventsStarted = false;
}

bool ReadCount(const char* text, int64_t* out) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end || value < 0) return false;
    *out = value;
    return true;
}

// `"<path>" `: the tokenizer keeps no double quote, so one inside the path
// is lost either way.
std::string Quoted(const std::string& path) { return "\"" + path + "\" "; }

// H1, H4: the runtime's command line from the arguments; the host's own
// options go to `options`.
std::string AssembleCommandLine(int argc, const char* const* argv, SHostOptions& options) {
    // The process's arguments as given, once a process.
    std::string given;
    for (int i = 0; i < argc; ++i) given += (i > 0 ? " " : "") + std::string(argv[i]);
    dbg_csol->Output("Command Line = %s\n", given.c_str());
    Runner_Banner();
    std::string line;
    bool named = false, full = false, gamePath = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--kv-frames") == 0 && hasValue) {
            if (!ReadCount(argv[++i], &options.maxFrames)) dbg_csol->Output("Warning: --kv-frames %s\n", argv[i]);
            continue;
        }
        if (std::strcmp(arg, "--kv-hold") == 0 && hasValue) {
            if (!ReadCount(argv[++i], &options.holdFrame)) dbg_csol->Output("Warning: --kv-hold %s\n", argv[i]);
            continue;
        }
        if (std::strcmp(arg, "--kv-dev-host") == 0 && hasValue) {
            options.devHost = argv[++i];
            continue;
        }
        if (std::strcmp(arg, "--kv-virtual-clock") == 0) {
            options.virtualClock = true;
            continue;
        }
        // B1: once a piece is left out, so is every later argument (a value
        // must not become an option's or the reverse).
        if (full) continue;
        // The game's path always stands in double quotes, whatever it holds.
        if (!AppendWhole(line, gamePath ? Quoted(arg) : QuoteArgument(arg) + " ")) {
            full = true;
            continue;
        }
        gamePath = !gamePath && std::strcmp(arg, "-game") == 0;
        named = named || gamePath;
    }
    if (!named) {
        const std::string exe = GetExeName();
        const size_t slash = exe.find_last_of('/');
        AppendWhole(line,
                    "-game " + Quoted(slash == std::string::npos ? "game.ios" : exe.substr(0, slash + 1) + "game.ios"));
    }
    rel_csol->Output("CommandLine: %s\n", line.c_str());
    if (const char* extra = std::getenv("KELVANE_INITIAL_LAUNCH_PARAMETERS")) {
        rel_csol->Output("Found environment launch params:%s\n", extra);
        AppendWhole(line, std::string(" ") + extra);
        unsetenv("KELVANE_INITIAL_LAUNCH_PARAMETERS");
    }
    return line;
}

bool IsFile(const char* path) {
    struct stat info {};
    return path && *path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsZip(const char* path) {
    const size_t length = std::strlen(path);
    return length >= 4 && strcasecmp(path + length - 4, ".zip") == 0;
}

// The first state of the game the runtime was launched with (the launch's
// choice of the delegate): its data file, a package to expand, or a
// development host to fetch one from (app_delegate.h D5): the empty window
// and its game view are made at once for the download panels. Without a
// game view and without a usable host set, phase one reports the missing
// file and start-up fails.
int FirstState(const SHostOptions& options) {
    if (IsFile(g_pGameName)) {
        const char* slash = std::strrchr(g_pGameName, '/');
        dbg_csol->Output("requested file - %s\n", slash ? slash + 1 : g_pGameName);
        return IsZip(g_pGameName) ? kStateExpanding : kStateStartupOne;
    }
    DevHost_SetCommandLineHost(options.devHost);
    if (!g_fHeadless && !g_fDisableWindow && !MainWindow_Sdl() && MainWindow_Create(800, 480)) MainWindow_SetOptions();
    if (MainWindow_Sdl() && !GLView_HasContext() && !GLView_Create(MainWindow_Sdl(), 800, 480))
        dbg_csol->Output("No GL context could be made: no download panels\n");
    if (DevPanels_CanShow()) return kStateLookForHost;
    return DevHost_Configure(nullptr) == EHostChoice::Chosen ? kStateLookForHost : kStateStartupOne;
}

// The launch's report: the save folder (made now) and whether the network
// can be reached.
void LogLaunchState() {
    std::string save = GetSavePrePend();
    if (save.size() > 1 && save.back() == '/') save.pop_back();
    dbg_csol->Output("Data path = <%s>\n", save.c_str());
    const bool online = g_pGetIsNetworkConnected != nullptr && g_pGetIsNetworkConnected();
    dbg_csol->Output("Reachable = %s\n", online ? "have internet" : "no internet");
}

bool ReachedHold(const SHostOptions& options, int64_t firstFrame) {
    if (options.holdFrame < 0) return false;
    if (options.holdFrame == 0) return Delegate_SplashFrames() > 0;
    return Delegate_State() == kStateRunning && Runner_FramesRun() - firstFrame >= options.holdFrame;
}

// One game from launch to shutdown, in the steps HostRun takes: StartGame
// (false: the launch failed, status 1), TickGame until it returns false,
// then EndGame (the exit status).
struct SGameRun {
    int64_t firstFrame = 0;
    bool held = false;
};

bool StartGame(const std::string& line, SHostOptions& options, SGameRun& run) {
    rel_csol->Output("Processing command line %s\n", line.c_str());
    // Events first: SDL turns SIGTERM and SIGINT into SDL_QUIT from here on.
    StartEvents();
    g_pPresentFrame = Runner_PresentFrame;  // before the start-up checks its seams
    if (!Runner_Launch(line)) {
        g_pPresentFrame = nullptr;
        StopEvents();
        return false;
    }
    if (g_fHeadless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    gamedata::g_Runner.link.init = options.application;
    LogLaunchState();
    Refresh_Reset();
    Delegate_Start(FirstState(options));
    run.firstFrame = Runner_FramesRun();
    run.held = false;
    return true;
}

// One turn of the loop; false once the game has ended.
bool TickGame(SHostOptions& options, SGameRun& run) {
    if (Delegate_State() == kStateEnded) return false;
    PumpEvents();
    // The panels' answers run the runtime's dialog code.
    if (!RuntimeEntry([] {
            Panels_Tick();
            return true;
        }))
        Delegate_Fail();
    if (run.held && Delegate_State() != kStateEnding) {
        IdleWait();
        return true;
    }
    if (options.maxFrames >= 0 && Delegate_State() == kStateRunning &&
        Runner_FramesRun() - run.firstFrame >= options.maxFrames)
        Delegate_RequestEnd();  // as if the window closed
    if (MainWindow_IsMinimized() && Delegate_State() != kStateEnding) {
        IdleWait();
        return true;
    }
    Delegate_Tick();
    if (!run.held && Delegate_State() != kStateEnded && ReachedHold(options, run.firstFrame)) {
        run.held = true;
        std::printf("kv-hold frame %lld\n", static_cast<long long>(options.holdFrame));
        std::fflush(stdout);
        options.holdFrame = -1;  // once a run, not once a game
    }
    if (!run.held) WaitUntil(Delegate_NextTickTime());
    return Delegate_State() != kStateEnded;
}

int EndGame() {
    const int status = Delegate_ExitStatus();
    DevHost_Reset();
    // The window goes before a follow-on game's (start-up makes its own).
    // The last game leaves it and its context to the process's end: quitting
    // SDL's video unloads the GL driver, whose allocations the leak checker
    // would then find in a module it can no longer name.
    if (g_ReStart && g_pCommandLine && !s_quitRequested) {
        GLView_Destroy();
        MainWindow_Destroy();
    }
    g_pPresentFrame = nullptr;
    StopEvents();
    return status;
}

}  // namespace

struct HostRun::State {
    SHostOptions options;
    std::string line;
    STimingClock savedClock{};
    SGameRun game;
    bool inGame = false;
    bool finished = false;
    bool restored = false;
    int status = 0;
};

HostRun::HostRun(int argc, const char* const* argv, TInitLLVM application) : m_state(std::make_unique<State>()) {
    std::signal(SIGPIPE, SIG_IGN);
    State& s = *m_state;
    s.options.application = application;
    s.line = AssembleCommandLine(argc, argv, s.options);
    s.savedClock = g_TimingClock;
    if (s.options.virtualClock) {
        s_virtualNow = 0;
        g_TimingClock.time = VirtualTime;
        g_TimingClock.wait = VirtualWait;
    }
    Runner_ResetFrames();
    s_quitRequested = false;
}

HostRun::~HostRun() {
    if (m_state->inGame) {
        // Ended as SDL_QUIT ends a run: no follow-on game.
        s_quitRequested = true;
        Delegate_RequestEnd();
        while (Turn()) {}
    }
    m_state->finished = true;
    Finish();
}

bool HostRun::Turn() {
    State& s = *m_state;
    if (s.finished) return false;
    if (!s.inGame) {
        g_ReStart = false;
        s.inGame = StartGame(s.line, s.options, s.game);
        if (!s.inGame) {
            s.status = 1;
            s.finished = true;
            return false;
        }
    }
    if (TickGame(s.options, s.game)) return true;
    s.status = EndGame();
    s.inGame = false;
    if (!g_ReStart || !g_pCommandLine || s_quitRequested) {
        s.finished = true;
        return false;
    }
    s.line = g_pCommandLine;  // the follow-on game's line
    return true;
}

int HostRun::Finish() {
    State& s = *m_state;
    if (!s.finished) return s.status;
    if (!s.restored) {
        FreeCommandLine();
        g_TimingClock = s.savedClock;
        s.restored = true;
    }
    return s.status;
}

bool HostRun::Ended() const { return m_state->finished; }

int HostMain(int argc, const char* const* argv, TInitLLVM application) {
    HostRun run(argc, argv, application);
    while (run.Turn()) {}
    return run.Finish();
}

int64_t VBlanksDuration(int count, float refresh) {
    return int64_t(count * 1000000.0 / (refresh > 0 ? double(refresh) : 60.0));
}

int64_t HostFramesRun() { return Runner_FramesRun(); }

void HostPumpEvents() { PumpEvents(); }

}  // namespace kvplatform
