#pragma once
// The application's delegate: the per-tick state machine that shows the
// splash, runs both start-up phases, then one runtime frame a tick until the
// game ends, and shuts the runtime down. The host loop (platform/host.h)
// ticks it. Main thread only.
//
//  D1. Normal run: 5 -> 6 -> 7 -> 8 -> 9 -> 11 -> 12 -> 13. A game fetched
//      from a development host: 0 -> 1 -> 2 -> 3 -> 5 ...; failures go back
//      to 0. A zip named by -game starts at 3.
//  D2. Splash waits on the runtime's clock: 0.2 s in state 6, 0.2 s in 7,
//      3.0 s in 8. They pass at once with -runTest, and when there is no game
//      view to show the splash on (headless, no window or no GL context).
//  D3. Start-up that fails (phase one or two) ends through 12 and 13 with
//      exit status 1; phase two leaving the run stopped, or -headless (the
//      first room entered), ends through 12 with status 0.
//  D4. State 12 marks the run as no longer running (unless -headless
//      stopped it at its first room), so the shutdown ends the game with its
//      game end events whatever ended it.
//  D5. No data file (states 0 to 4) with a window and its game view: each
//      tick draws the download panels (dev_panels.h). State 0 reads the
//      development host (dev_host.h V1): none set stores the defaults and
//      shows the host settings panel, and the next tick fetches from them; a
//      host that cannot be used is said in the download panel beside the
//      settings panel, and nothing more happens until restartDownload; a
//      usable one shows the download panel and starts the download. Failures
//      go back to state 0, without a limit. Without a game view an
//      explicitly set host is still fetched; none usable fails start-up.
//  D6. A game in debug mode (-debug, or the options' debug flag) shows the
//      debug window (dev_panels.h) over its frames from phase two on.
//  D7. While a GL message window is up, each tick draws it in place of the
//      state's work (the state does not change).
#include <cstdint>

namespace kvplatform {

// States of the per-tick machine.
enum EEngineState : int {
    kStateLookForHost = 0,
    kStateDownloading = 1,
    kStateDownloaded = 2,
    kStateExpanding = 3,
    kStateDownloadFailed = 4,
    kStateStartupOne = 5,
    kStateSplashDelay = 6,
    kStateSplashShown = 7,
    kStateSplashHold = 8,
    kStateStartupTwo = 9,
    kStateUnused = 10,
    kStateRunning = 11,
    kStateEnding = 12,
    kStateEnded = 13,
};

int Delegate_State();
void Delegate_EnterState(int state);
// The window closed or the program was asked to quit: the game ends on the
// next tick (state 12) unless it is ending already.
void Delegate_RequestEnd();
// The run failed (reported): it ends with status 1.
void Delegate_Fail();
// The host settings were changed: a running download is dropped and state
// 0 looks for the host again.
void restartDownload();
// The debug window's single step: the next running tick runs one unpaused
// frame.
void Delegate_SingleStep();
// The frame bracket of message mode (the GL message windows, high-score
// entry): begin rendering, copy the input, start the runtime's frame / finish
// it and present.
void Delegate_BeginFrame();
void Delegate_EndFrame();

// What the delegate drives. The defaults are the runner bridge, the game
// view and the main window; tests put fakes in.
struct SDelegateHooks {
    bool (*startupOne)();
    bool (*startupTwo)();
    bool (*process)();  // one runtime frame; false: it failed (reported), the run ends with status 1
    void (*end)();      // the runtime's shutdown
    // After phase one: the window and its game view made and shown (nothing
    // headless).
    void (*openView)();
    bool (*hasView)();  // a game view with a GL context
    void (*beginRender)(bool splash);
    void (*endRender)(float width, float height, bool flip, bool flush);
    // The content size for a splash frame.
    void (*viewSize)(int* width, int* height);
};
// Null: the defaults.
void Delegate_SetHooks(const SDelegateHooks* hooks);

// A new game: the machine starts in `state` (D1), exit status 0.
void Delegate_Start(int state);
// One tick of the machine. Nothing in state 13.
void Delegate_Tick();
// The runtime clock's time at which the present state next needs a tick; -1
// when it needs one at once. Until then the host may wait for events.
int64_t Delegate_NextTickTime();
// 1 when start-up failed (D3), else 0.
int Delegate_ExitStatus();
// Splash frames drawn since Delegate_Start.
int Delegate_SplashFrames();
// The window's content was lost (exposed): while the splash shows, it is
// drawn again at once (also while the host holds the program).
void Delegate_Exposed();

}  // namespace kvplatform
