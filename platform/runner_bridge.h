#pragma once
// Between the delegate (app_delegate.h) and the runtime: the command line,
// the start-up phases, the frame, the shutdown, the display's refresh
// counter and the vertical-blank wait, and two path functions. Main thread
// only.
//
//  B1. The command line is at most kCommandLineBytes bytes with its
//      terminator. Each argument is quoted when it is empty or holds a
//      character the tokenizer splits at (below "!"), so it reads back as one
//      token; a piece that would pass the limit is left out whole (with the
//      pieces after it) and a warning names it.
//  B2. The refresh counter stands for the display's vertical blanks: it
//      counts periods of 1,000,000 / g_DisplayRefresh microseconds (60 Hz
//      when no rate is known, truncated) on the runtime's clock from its
//      phase. A present whose swap blocked for a quarter period or more
//      re-locks the phase at the swap's return; a wait that finds its refresh
//      already past re-locks it at the present time.
//  B3. WaitForVBlank never spins: it offers the time before its refresh
//      (less 2 ms) to the runtime's deferred freeing, then sleeps to the
//      refresh's absolute time (on the virtual clock: waits the clock).
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvplatform {

inline constexpr size_t kCommandLineBytes = 8192;

// The program's version and identifier, built in.
extern const char* const g_pBundleVersion;
extern const char* const g_pBundleID;

// ---- Command line (B1) ------------------------------------------------------------

// `arg` as one token of the runtime's tokenizer.
std::string QuoteArgument(const std::string& arg);
// Appends `piece` when the line stays within the limit; otherwise leaves the
// line as it is, writes a warning naming `piece` and returns false.
bool AppendWhole(std::string& line, const std::string& piece);

// ---- Start-up, frames, shutdown -------------------------------------------------

// The runner's banner on the debug console, once a run before its command
// line.
void Runner_Banner();
// The runtime's start-up before any game: services (with the platform's),
// the command line, Init, the built-ins. False when it failed.
bool Runner_Launch(const std::string& commandLine);
// Start-up phase one (the data file read, the window asked for); false when
// start-up cannot go on.
bool Runner_StartupOne();
// Start-up phase two (graphics, the load, the first room); false when it failed.
bool Runner_StartupTwo();
// One runtime frame (it paces itself); counts it (Runner_FramesRun).
bool Runner_Process();  // false: the frame failed (reported)
// The shutdown of what started: the whole order once phase two succeeded,
// else what the launch and phase one made; then the HTTP client and its
// transfers.
void Runner_End();
// Frames run since Runner_ResetFrames.
int64_t Runner_FramesRun();
void Runner_ResetFrames();
// The frame's presentation hook of the runtime (g_pPresentFrame): notes
// whether the frame was drawn and, when the swap interval paces it, waits
// for its vertical blanks.
void Runner_PresentFrame(bool present);
// Whether the last runtime frame asked to be shown; cleared by
// Runner_ClearFrameDrawn.
bool Runner_FrameDrawn();
void Runner_ClearFrameDrawn();

// ---- Refresh counter (B2, B3) ---------------------------------------------------

extern int64_t g_CurrVSync;  // refreshes counted (updated by Refresh_Count)
extern int64_t g_LastVSync;  // the count at the end of the last wait

// Microseconds of one refresh at `refresh` Hz (60 when 0 or less), truncated.
int64_t RefreshPeriod(float refresh);
// g_DisplayRefresh = hz (60 when not above 0); the counter keeps counting
// from its present value.
void Refresh_SetRate(float hz);
// The rate of the main window's display (SDL's), else 60.
void Refresh_FollowWindow();
// The refresh count now.
int64_t Refresh_Count();
// A present's swap ran from `start` to `end` (runtime clock): re-locks the
// phase when it blocked.
void Refresh_NoteSwap(int64_t start, int64_t end);
// The counter from 0 at the present time, nothing waited for yet.
void Refresh_Reset();
// Waits until `count` refreshes after the one that ended the previous wait
// (at least 1).
void WaitForVBlank(int count);

// ---- Paths ----------------------------------------------------------------------

// The absolute path of `name` (relative names against the working folder,
// else the game folder) with "." and ".." resolved and repeated separators
// removed, into out (size bytes). False, and out empty, when it does not fit:
// a cut path would name another file.
bool GetFullPathName(const char* name, char* out, size_t size);
// The process's current folder in a new runtime allocation (KV_FREE), or
// null when it cannot be read.
char* GetCurrentDir();

}  // namespace kvplatform
