#pragma once
// The program's host loop: it assembles the command line, starts the
// runtime and ticks the delegate's state machine (app_delegate.h) until the
// game has ended, then starts again for a follow-on game (-exit).
//
//  H1. The runner's banner, then the command line (runner_bridge.h B1): the
//      arguments after the program's name, each followed by a blank, then
//      -game with game.ios beside the executable when no -game was given,
//      then the value of KELVANE_INITIAL_LAUNCH_PARAMETERS after a blank (the
//      variable is removed).
//  H2. Each tick: SDL's queued events are handled (window events to the main
//      window, input to the input glue, SDL_QUIT and a window's close to the
//      delegate's end), the panels are polled, then the delegate ticks
//      (nothing runs while the window is minimised). The runtime's
//      ProcessMessages handles the queue the same way. Between ticks the
//      loop waits for the delegate's next tick time or an event; a running
//      game paces itself in its frame. Events pushed during a frame are seen
//      by the next one.
//  H3. Windowed: after phase one, the main window and its game view; the
//      splash; the frames. -headless: no window or splash, and the run ends
//      once the first room has been entered, before any frame. When no window
//      or GL context can be made the game runs without one. A follow-on game
//      makes a new window; the last game's stays until the process ends.
//  H4. Options of the host only, taken out before the runtime sees the line
//      (scripts never see them):
//        --kv-frames N       stop each game after N frames as if the window
//                            was closed
//        --kv-virtual-clock  a clock that moves only by the frames' waits, so
//                            each frame lasts exactly 1,000,000 / room speed
//                            microseconds (rounded down) and runs repeat
//                            exactly; the splash waits pass by it too
//        --kv-hold N         after frame N (0: the first splash frame, drawn
//                            and presented) stop advancing: the window stays
//                            and events are still handled, so the program
//                            still ends on a window close or SIGTERM; prints
//                            "kv-hold frame N" once on standard output
//        --kv-dev-host H[:P] the development host to fetch a game package
//                            from when there is no data file (dev_host.h)
//  H5. Exit status: 0 after a run, 1 when start-up failed (no data file, an
//      unreadable or malformed one, a load that failed).
//  H6. Each game starts SDL's event subsystem (on the dummy video driver
//      when headless) with an empty queue and stops it after shutdown.
//  H7. The application's compiled code: `application` (the program's
//      InitLLVM, kvl.h) fills the link record when each game's data file is
//      loaded; null runs data files without compiled code.
//  H8. SDL_QUIT (SDL turns SIGINT and SIGTERM into it from the start of
//      each game) ends the run before the next frame, as a closed window
//      does, and no follow-on game starts. SIGPIPE is ignored.
#include <cstdint>
#include <memory>

#include "runtime/script/call/link.h"

namespace kvplatform {

// HostMain's loop in its turns, for a program that drives the host itself:
// the constructor assembles the command line (H1, H4) and sets the clock;
// each Turn handles the events and ticks the delegate once (H2), starting
// each game (and a follow-on one) as its first turn; Finish gives the exit
// status (H5) once Turn returned false and puts the clock back. Destroying
// a run that has not ended ends it as SDL_QUIT does (H8). One run at a time.
class HostRun {
public:
    HostRun(int argc, const char* const* argv, TInitLLVM application = nullptr);
    ~HostRun();
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    // One turn of the loop; false once the run has ended (every game of a
    // follow-on chain).
    bool Turn();
    bool Ended() const;
    // The exit status; the run's state is put back once it has ended.
    int Finish();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The whole run: a HostRun turned until it ends.
int HostMain(int argc, const char* const* argv, TInitLLVM application = nullptr);

// Microseconds of `count` vertical blanks of the host's clock at a refresh
// rate (60 Hz for a rate of 0 or less), rounded down.
int64_t VBlanksDuration(int count, float refresh);

// H2's event pump (each tick's and the runtime's ProcessMessages). SDL is
// asked for its events only when one may be waiting (SDL's queue holds one,
// the X connection has events or bytes to read, a joystick is attached) and
// otherwise at least every 250 ms of the host's clock: an idle frame makes no
// X round trip and polls no devices.
void HostPumpEvents();

// Frames run by the last HostMain (all games of a follow-on chain); during a
// frame that frame counts, so its step reads its own number (1 for the
// first frame, 0 during start-up).
int64_t HostFramesRun();

}  // namespace kvplatform
