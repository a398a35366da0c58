#pragma once
// The program's driver. STAND-IN for the platform layer's application and
// its timer until the window exists: it assembles the command line, starts
// the runtime, runs both start-up phases (no splash waits), calls the frame
// once per tick while the run lasts, then runs the shutdown order, and
// starts again for a follow-on game (-exit).
//
//  H1. The command line: the arguments after the program's name, each
//      followed by a blank (quoted when it holds a blank), then -game with
//      game.ios beside the executable when no -game was given, then the
//      value of KELVANE_INITIAL_LAUNCH_PARAMETERS after a blank (the
//      variable is removed).
//  H2. When a frame leaves its pacing to the swap interval, the presentation
//      waits for the swap interval's vertical blanks on a monotonic clock at
//      g_DisplayRefresh (60 Hz when the display reports no rate).
//  H3. -headless: no window or splash, and the run ends once the first room
//      has been entered (start-up enters it), before any frame.
//  H4. Options of the host only, taken out before the runtime sees the line
//      (scripts never see them):
//        --kv-frames N       stop each game after N frames as if the window
//                            was closed
//        --kv-virtual-clock  a clock that moves only by the frames' waits, so
//                            each frame lasts exactly 1,000,000 / room speed
//                            microseconds (rounded down) and runs repeat
//                            exactly
//  H5. Exit status: 0 after a run, 1 when start-up failed (no data file, an
//      unreadable or malformed one, a load that failed).
//  H6. Each game starts SDL's event subsystem (on the dummy video driver
//      when headless) with an empty queue and stops it after shutdown. Each
//      tick, before the frame, the queued events go to the input glue
//      (sdl_input.h), then SDLInput_UpdateEvents runs once; the runtime's
//      ProcessMessages pumps the queue the same way. Events wait in the queue
//      until the next tick, so a run on the virtual clock sees each event in
//      the step after it was queued.
//  H7. The application's compiled code: `application` (the program's
//      InitLLVM, kvl.h) fills the link record when each game's data file is
//      loaded; null runs data files without compiled code.
//  H8. SDL_QUIT (SDL turns SIGINT and SIGTERM into it) ends the run before
//      the next frame, as a closed window does.
#include <cstdint>

#include "runtime/script/call/link.h"

namespace kvplatform {

int HostMain(int argc, const char* const* argv, TInitLLVM application = nullptr);

// Microseconds of `count` vertical blanks of the host's clock at a refresh
// rate (60 Hz for a rate of 0 or less), rounded down.
int64_t VBlanksDuration(int count, float refresh);

// Frames run by the last HostMain (all games of a follow-on chain); during a
// frame that frame counts, so its step reads its own number (1 for the
// first frame, 0 during start-up).
int64_t HostFramesRun();

}  // namespace kvplatform
