#pragma once
// The application's delegate: the per-tick state machine that shows the
// splash, runs both start-up phases, then one runtime frame a tick until the
// game ends, and shuts the runtime down. The host loop (platform/host.h)
// ticks it. Main thread only.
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
// The debug window's single step: the next running tick runs one unpaused
// frame.
void Delegate_SingleStep();
// The frame bracket of message mode (the GL message windows, high-score
// entry): begin rendering, copy the input, start the runtime's frame / finish
// it and present.
void Delegate_BeginFrame();
void Delegate_EndFrame();

}  // namespace kvplatform
