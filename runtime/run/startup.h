#pragma once
// Start-up in its two phases and the shutdown order. The platform layer
// parses the command line (command_line.h), runs Init, then BeginToEnd on two
// of its ticks, then the frame loop (frame_loop.h) until the run ends, then
// Shutdown. Steps whose owners are not written yet (audio, the profiler and
// debugger, networking, sequences, particles, UI layers) are marked where
// they stand (see runtime/STANDINS).
//
//  S1. Phase one: the main-thread mark, the job manager, the start-up
//      console made a copy of the debug console, the data file read whole
//      (the file named by -game) and its header read, the built-ins
//      registered (their families decided by the header), the window
//      environment variables, the window. Phase two: graphics, input, the
//      whole data file loaded and prepared, the run started (the first room
//      entered).
//  S2. Window environment variables, each removed after use:
//      KELVANE_INITIAL_WINDOW_WIDTH and _HEIGHT (decimal; both present, else
//      the size stays; both removed always), _FS_BORDERLESS (non-zero on,
//      zero off), _FS (non-zero sets bit 0 of g_InitialScreenFlags, zero
//      clears it).
//  S3. Every entry from the platform layer into the runtime (Init, either
//      phase, each frame, EndOfGame and Quit, the dialogs' answers) runs
//      inside RuntimeEntry, the one error boundary: no exception passes it.
//      A script exception goes to the runtime's exception reporter (the
//      error report, the message window, exit status 1); bad game data is
//      reported with "Failed to load the game" and any other exception
//      with "Unhandled C++ exception", and the entry then answers false (the
//      platform ends the run with status 1).
// Main thread only.
#include <cstdint>

extern bool g_bGetResolution;  // true until phase one has run
extern int32_t g_InitialScreenSizeX, g_InitialScreenSizeY;
extern uint32_t g_InitialScreenFlags;  // bit 0: start in full screen
extern double g_StartTime;             // wall-clock seconds when the game was loaded
extern bool g_DebugMode;
extern bool g_ReStart;  // a follow-on game (-exit) is to start once shutdown is done

// Phase one's window of the game's initial size (its options applied);
// null: no window.
extern void (*g_pCreateDesktopWindow)(int width, int height);
// Pumps the platform's messages; null while there is no window.
extern void (*g_pProcessMessages)();
void ProcessMessages();

// S3: runs `step` (returning bool) inside the error boundary; false when
// the step answered false or an exception other than a script exception
// left it (reported).
bool RuntimeEntry_Caught();  // the handler of the exception being caught
template <typename F>
bool RuntimeEntry(F&& step) {
    try {
        return step();
    } catch (...) {
        return RuntimeEntry_Caught();
    }
}

// Module initialisation before phase one; false only when it could not run.
bool Init();
// Phase one on the first call, phase two on the next (by g_bGetResolution).
// False when start-up cannot go on: no data file or an unreadable or
// malformed one (phase one), graphics or the load failing (phase two). The
// platform then ends the process with status 1.
bool BeginToEnd();
// The load of phase two: every chunk, the game prepared, the run started.
bool DoTheWork();
// The runtime's splash frames: none, the platform shows its own splash.
void DrawSplash();

void SetDebugMode(bool on);
void INITIALIZE_Locale();
// The memory manager's error hook: the text raised as a runtime error.
void MMErrorHandler(const char* text, bool fatal);

// The shutdown order: the game's end (when the run is no longer marked
// running), EndOfGame, audio, Quit, RunGame, the run's globals; the run is
// then no longer marked running.
void Shutdown();
void EndOfGame();
void Quit();
// With -exit: the line becomes -game "<file>" and g_ReStart is raised.
void RunGame();
