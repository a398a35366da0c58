/*
 * Runs the application as a state machine that advances one tick at a time. Delegate_Start sets
 * the first state; each Delegate_Tick then either draws a message window or lets StateStep do the
 * present state's work, and Delegate_NextTickTime tells the host how long it may wait. The splash
 * waits are measured from s_stateEntered, which Delegate_EnterState sets along with the state. The
 * start-up phases, the game's frames and the shutdown are reached through s_hooks. Failing and
 * quitting only move the state to kStateEnding; the shutdown itself is called in one place, at the
 * end of a tick.
 */
#include "platform/app_delegate.h"

#include "platform/dev_host.h"
#include "platform/dev_panels.h"
#include "platform/gl.h"
#include "platform/gl_standin.h"
#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/message_window.h"
#include "platform/runner_bridge.h"
#include "platform/sdl_input.h"
#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/run/command_line.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/startup.h"

#include <string>

namespace kvplatform {

namespace {

// D2, microseconds.
constexpr int64_t kSplashDelay = 200000, kSplashShown = 200000, kSplashHold = 3000000;
// Meant for the three splash states only: any other state would get the hold time.
int64_t SplashWait(int state) {
    return state == kStateSplashDelay ? kSplashDelay : state == kStateSplashShown ? kSplashShown : kSplashHold;
}
// How often the waiting states without a deadline of their own look again
// (a download, a message window).
constexpr int64_t kPollInterval = 50000;

int s_state = kStateStartupOne;
int64_t s_stateEntered = 0;
// Set by Delegate_SingleStep and used up by the next RunFrame.
bool s_singleStep = false;
int s_exitStatus = 0;
int s_splashFrames = 0;
// Half the minimum lies far in the past, yet arithmetic with the clock or the poll interval cannot
// overflow.
int64_t s_lastTick = INT64_MIN / 2;  // when the last tick began
bool s_awaitingSettings = false;     // D5: a host that cannot be used was said

void OpenView() {
    if (g_fHeadless || g_fDisableWindow) return;
    // A window or context that already exists is kept. Failing to make one is only reported, and
    // the run goes on without a view.
    if (!MainWindow_Sdl() && !MainWindow_Create(g_InitialScreenSizeX, g_InitialScreenSizeY)) {
        dbg_csol->Output("No window could be made: running without one\n");
        return;
    }
    if (!GLView_HasContext() && !GLView_Create(MainWindow_Sdl(), g_InitialScreenSizeX, g_InitialScreenSizeY))
        dbg_csol->Output("No GL context could be made: nothing is drawn\n");
    MainWindow_SetOptions();
    if (g_InitialScreenFlags & 1u) {
        MainWindow_ToggleFullScreen();
        wind_fullscreen = true;
    }
    Refresh_FollowWindow();
}

// The entries are matched to SDelegateHooks by position. Several share a signature (startupOne,
// startupTwo, process and hasView), so a changed order would still compile and call the wrong
// function.
constexpr SDelegateHooks kDefaultHooks = {
    Runner_StartupOne,  Runner_StartupTwo, Runner_Process,         Runner_End, OpenView, GLView_HasContext,
    GLView_BeginRender, GLView_EndRender,  MainWindow_ContentSize,
};
SDelegateHooks s_hooks = kDefaultHooks;

// With -runTest or without a view every wait counts as over. Otherwise a state entered at 1000000
// with a wait of 200000 is done from 1200000 on.
bool BeenInStateFor(int64_t microseconds) {
    return g_RunTest || !s_hooks.hasView() || Timing_Time() - s_stateEntered >= microseconds;
}

// Ends a frame of the game view; a swap (flush) that blocked sets the
// refresh counter's phase.
void Present(float width, float height, bool flip, bool flush) {
    const int64_t start = Timing_Time();
    s_hooks.endRender(width, height, flip, flush);
    if (flush) Refresh_NoteSwap(start, Timing_Time());
}

// A splash frame, or a plain one, ended at the view's own content size
// without the flip and flushed; `clear` clears a plain one to opaque black
// first. Without a game view it only counts.
void ViewFrame(bool splash, bool clear = false) {
    if (splash) ++s_splashFrames;
    if (!s_hooks.hasView()) return;
    int width = 0, height = 0;
    s_hooks.viewSize(&width, &height);
    s_hooks.beginRender(splash);
    // The hooks may be fakes that report a view without any GL behind it, so the real context is
    // asked for before calling GL directly.
    if (clear && GLView_HasContext()) {
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    Present(float(width), float(height), false, true);
}

void Fail() { Delegate_Fail(); }

// State 0 (D5).
void LookForHost() {
    // After a host that cannot be used, every tick stops here until restartDownload or
    // Delegate_Start clears the flag.
    if (s_awaitingSettings) return;
    std::string why;
    const EHostChoice choice = DevHost_Configure(&why);
    if (choice == EHostChoice::Chosen) {
        downloadPanel().visible = DevPanels_CanShow();
        // If the download does not start, the state stays as it is and the next tick tries again.
        if (DevHost_StartDownload()) Delegate_EnterState(kStateDownloading);
        return;
    }
    if (!DevPanels_CanShow()) {
        dbg_csol->Output("Unable to find game!!: no data file and no development host\n");
        Fail();
        return;
    }
    if (choice == EHostChoice::NotSet) {
        if (DevHost_StoreDefaults()) {
            downloadSettings().showContents();
            return;  // the next tick fetches from the defaults
        }
        why = "The development host settings could not be written";
    }
    downloadPanel().visible = true;
    downloadPanel().mySetMessage(why);
    downloadSettings().showContents();
    s_awaitingSettings = true;
}

// A frame of the download panels (D5).
void DownloadFrame() {
    s_hooks.beginRender(false);
    DevPanels_Draw(true);
    standin::EndDraw();
    Present(0, 0, true, true);
}

void RunFrame() {
    // Cleared first, so that Runner_FrameDrawn tells Delegate_Tick about this frame only.
    Runner_ClearFrameDrawn();
    const bool pausedBefore = Run_Paused;
    const bool single = s_singleStep;
    // Lifts the pause for one frame. Delegate_SingleStep has set Run_Paused, so the value put back
    // afterwards normally pauses the game again.
    if (single) Run_Paused = false;
    SDLInput_UpdateEvents();
    if (!s_hooks.process())
        Fail();
    else if (!Run_Running)
        Delegate_EnterState(kStateEnding);
    if (single) {
        s_singleStep = false;
        Run_Paused = pausedBefore;
    }
}

// Does the work of one state. A state entered here gets its turn on the next tick, except
// kStateEnding, which Delegate_Tick handles in the same one.
void StateStep() {
    switch (s_state) {
    case kStateLookForHost:
        LookForHost();
        break;
    case kStateDownloading: {
        const EDownload result = DevHost_PollDownload();
        if (result == EDownload::Done) Delegate_EnterState(kStateDownloaded);
        if (result == EDownload::Failed) Delegate_EnterState(kStateDownloadFailed);
        break;
    }
    case kStateDownloaded:
        // Expanding waits for the next tick, so the panels can be drawn with this message before
        // that work begins.
        DevHost_Status("Downloaded: Expanding...");
        Delegate_EnterState(kStateExpanding);
        break;
    case kStateExpanding:
        if (DevHost_ExpandPackage()) {
            downloadPanel().visible = false;
            downloadSettings().hideContents();
            Delegate_EnterState(kStateStartupOne);
        } else {
            Delegate_EnterState(kStateLookForHost);
        }
        break;
    case kStateDownloadFailed:
        Delegate_EnterState(kStateLookForHost);
        break;
    case kStateStartupOne:
        if (!s_hooks.startupOne()) {
            Fail();
            break;
        }
        s_hooks.openView();
        Delegate_EnterState(kStateSplashDelay);
        break;
    case kStateSplashDelay:
        // Nothing is drawn until the delay is over. When the waits pass at once, the splash takes
        // three ticks and counts two frames: one here, one in kStateSplashShown and none in
        // kStateSplashHold.
        if (BeenInStateFor(kSplashDelay)) {
            ViewFrame(true);
            Delegate_EnterState(kStateSplashShown);
        }
        break;
    case kStateSplashShown:
        ViewFrame(true);
        if (BeenInStateFor(kSplashShown)) Delegate_EnterState(kStateSplashHold);
        break;
    case kStateSplashHold:
        if (!BeenInStateFor(kSplashHold)) {
            ViewFrame(true);
        } else {
            ViewFrame(false);
            Delegate_EnterState(kStateStartupTwo);
        }
        break;
    case kStateStartupTwo:
        // Entered before phase two runs, so that a failure or a quit during it can replace the
        // state; entering it afterwards would overwrite kStateEnding.
        Delegate_EnterState(kStateRunning);
        ViewFrame(false, true);
        if (!s_hooks.startupTwo())
            Fail();
        else if (!Run_Running || g_fExitAfterFirstRoomCreationCode)
            Delegate_EnterState(kStateEnding);
        else if (g_DebugMode && DevPanels_CanShow())
            debugWindowOpen();  // D6
        break;
    case kStateRunning:
        RunFrame();
        break;
    default:
        break;
    }
}

}  // namespace

int Delegate_State() { return s_state; }

void Delegate_EnterState(int state) {
    s_state = state;
    s_stateEntered = Timing_Time();
}

// The status becomes 1 in any state, but a run that has already ended is not brought back to end
// twice.
void Delegate_Fail() {
    s_exitStatus = 1;
    if (s_state != kStateEnded) Delegate_EnterState(kStateEnding);
}

// Leaves the exit status alone, so quitting by itself ends with 0.
void Delegate_RequestEnd() {
    if (s_state != kStateEnding && s_state != kStateEnded) s_state = kStateEnding;
}

void restartDownload() {
    DevHost_Reset();
    DevHost_ForgetCommandLineHost();
    // Without this LookForHost would go on returning at once.
    s_awaitingSettings = false;
    Delegate_EnterState(kStateLookForHost);
}

void Delegate_SingleStep() {
    Run_Paused = true;
    s_singleStep = true;
}

void Delegate_BeginFrame() {
    if (s_hooks.hasView()) s_hooks.beginRender(false);
    SDLInput_UpdateEvents();
}

void Delegate_EndFrame() {
    standin::EndDraw();  // the message window's and file panel's rectangles still batched
    if (s_hooks.hasView()) Present(0, 0, true, true);
}

// The table is copied, so the caller's need not outlive the call. Its entries are called without a
// null check, so each one must be filled in.
void Delegate_SetHooks(const SDelegateHooks* hooks) { s_hooks = hooks ? *hooks : kDefaultHooks; }

void Delegate_Start(int state) {
    s_exitStatus = 0;
    s_splashFrames = 0;
    s_singleStep = false;
    s_lastTick = INT64_MIN / 2;
    s_awaitingSettings = false;
    DevPanels_Reset();
    Delegate_EnterState(state);
}

void Delegate_Tick() {
    if (s_state == kStateEnded) return;
    s_lastTick = Timing_Time();
    // While the game runs, each tick is a frame of the game view, presented
    // only when the runtime drew.
    const bool bracket = s_state > kStateStartupTwo && s_state < kStateEnding && s_hooks.hasView();
    // Decided once, before the state's work, and used again at the end: a tick in which the game
    // stops still finishes the frame it began.
    if (bracket) s_hooks.beginRender(false);
    bool drawn = false;
    if (MessageWindow_InMessageMode()) {
        Delegate_BeginFrame();
        // The window's answer runs the runtime's dialog code.
        if (!RuntimeEntry([] {
                UpdateRenderMessageWindow();
                return true;
            }))
            Fail();
        // This has already flipped and flushed the message window's frame. `drawn` stays false, so
        // the closing Present of a running game does neither.
        Delegate_EndFrame();
    } else {
        StateStep();
        drawn = s_state == kStateRunning && Runner_FrameDrawn();
        // Tests the state after the step, so the tick that finishes expanding no longer draws the
        // panels.
        if (s_state <= kStateDownloadFailed && DevPanels_CanShow()) DownloadFrame();
    }
    if (s_state == kStateEnding) {
        // However the run ended (the game, a closed window, a quit), the
        // shutdown ends the game; only -headless leaves it marked running
        // at its first room.
        if (!g_fExitAfterFirstRoomCreationCode) Run_Running = false;
        s_hooks.end();
        Delegate_EnterState(kStateEnded);
    }
    // The debug window goes only over a frame the runtime drew, since no other frame is presented.
    if (bracket && drawn && DebugWindowVisible()) {
        DevPanels_Draw(false);
        standin::EndDraw();
    }
    if (bracket) Present(0, 0, drawn, drawn);
}

// A splash state entered at 1000000 with a 200000 wait gives 1200000, and -1 once that has passed.
// A message window is polled every 50 ms in any state.
int64_t Delegate_NextTickTime() {
    if (MessageWindow_InMessageMode()) return s_lastTick + kPollInterval;
    switch (s_state) {
    case kStateLookForHost:
    case kStateDownloading:
        return s_lastTick + kPollInterval;
    case kStateSplashDelay:
    case kStateSplashShown:
    case kStateSplashHold: {
        const int64_t wait = SplashWait(s_state);
        return BeenInStateFor(wait) ? -1 : s_stateEntered + wait;
    }
    default:
        return -1;
    }
}

int Delegate_ExitStatus() { return s_exitStatus; }
int Delegate_SplashFrames() { return s_splashFrames; }

void Delegate_Exposed() {
    // kStateSplashDelay is left out because no splash has been drawn yet. A redraw here counts as
    // a splash frame too.
    if (s_state == kStateSplashShown || s_state == kStateSplashHold) ViewFrame(true);
}

}  // namespace kvplatform
