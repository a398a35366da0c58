#pragma once
// The rollback library's platform functions, its log and its consistency
// checks. The library is plain C++ on the standard library and POSIX; it runs
// on the main thread only.
//
//  R1. Settings are environment variables, read through GetConfigInt and
//      GetConfigBool: "ggpo_log" (bool) switches the log on, "ggpo_log_file"
//      (bool) sends it to "log-<pid>.log" in the working directory instead of
//      standard output, "ggpo_network_delay" and "ggpo_oop_percent" (ints)
//      are test aids of the peer endpoints.
//  R2. The log reads its settings once, on its first line; every line starts
//      with the seconds and milliseconds since that first line ("12.345 : ").
//  R3. A failed check (RB_ASSERT) writes "Assertion: <expression> @ <file>:
//      <line> (pid:<pid>)" to the log and to standard error, then aborts: the
//      process ends with a non-zero status. Checks guard the library's own
//      invariants; what the outside can send is refused, never asserted.
#include <cstdint>

struct RollbackPlatform {
    // Milliseconds of the library clock since the first call in the process
    // (which returns 0). The clock is the monotonic clock unless the program
    // gives its own (SetClock), so that the library's time-outs run on the
    // program's time, virtual time included.
    static uint32_t GetCurrentTimeMS();
    // Milliseconds of any base; null: the monotonic clock. Set before the
    // first GetCurrentTimeMS (a later change moves the time base with it).
    static void SetClock(int64_t (*milliseconds)());
    static int GetProcessID();
    // The library's own random numbers (0 ... 2^31 - 1), never the game's:
    // a generator seeded once from the system's entropy source.
    static uint32_t Random();
    // The environment variable as a decimal integer; 0 when unset.
    static int GetConfigInt(const char* name);
    // True when the environment variable equals "true" in any case.
    static bool GetConfigBool(const char* name);
    // Writes the text and a line break to standard error.
    static void AssertFailed(const char* text);
    // Raises SIGTRAP, which stops the process in a debugger.
    static void DebugBreak();
    // True while a debugger traces this process (TracerPid in /proc/self/status).
    static bool DebuggerAttached();
    // Creates a directory with permission bits 0755; false when that fails.
    static bool CreateDirectory(const char* path);
};

// Whether the trace is on (R1): costly descriptions are made only then.
bool LogEnabled();

// One line of the library's trace (R1, R2); the format carries its line break.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The end of a failed check (R3).
[[noreturn]] void RollbackAssertFailed(const char* expression, const char* file, int line);

#define RB_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : RollbackAssertFailed(#expression, __FILE__, __LINE__))
