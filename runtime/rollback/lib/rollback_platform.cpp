// The rollback library's platform functions on POSIX, its log and the end of
// a failed check.
#include "runtime/rollback/lib/rollback_platform.h"

#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The log's settings and time base, read on its first line (R2).
struct LogState {
    bool settingsRead = false;
    bool enabled = false;
    bool toFile = false;
    FILE* file = nullptr;
    // A separate flag, because 0 is a valid time base: the first clock reading in the process is
    // 0.
    bool timeBaseSet = false;
    uint32_t timeBase = 0;
};

LogState& TheLog() {
    static LogState state;
    return state;
}

// Where the next line goes: the log file when it is asked for and opens,
// else standard output (and the next line tries the file again).
FILE* LogOutput(LogState& log) {
    if (!log.toFile) return stdout;
    if (!log.file) {
        char name[128];
        std::snprintf(name, sizeof name, "log-%d.log", RollbackPlatform::GetProcessID());
        log.file = std::fopen(name, "w");
    }
    return log.file ? log.file : stdout;
}

void ReadLogSettings(LogState& log) {
    if (log.settingsRead) return;
    // Set before the variables are read, so a later change of the environment has no effect on the
    // log.
    log.settingsRead = true;
    log.enabled = RollbackPlatform::GetConfigBool("ggpo_log");
    if (log.enabled) log.toFile = RollbackPlatform::GetConfigBool("ggpo_log_file");
}

void LogLine(const char* format, va_list args) {
    LogState& log = TheLog();
    ReadLogSettings(log);
    if (!log.enabled) return;
    FILE* out = LogOutput(log);
    if (!log.timeBaseSet) {
        log.timeBaseSet = true;
        log.timeBase = RollbackPlatform::GetCurrentTimeMS();
    }
    // The unsigned difference is printed as seconds and a three-digit rest: 12345 ms gives
    // "12.345", and the first line gives "0.000".
    const int32_t elapsed = static_cast<int32_t>(RollbackPlatform::GetCurrentTimeMS() - log.timeBase);
    std::fprintf(out, "%d.%03d : ", elapsed / 1000, elapsed % 1000);
    std::vfprintf(out, format, args);
    // Flushed line by line, so that the file holds the last lines even when the process aborts.
    if (out != stdout) std::fflush(out);
}

}  // namespace

namespace {

int64_t MonotonicMS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, the rest cut off: 5 s and 250999999 ns give 5250.
    return int64_t(now.tv_sec) * 1000 + int64_t(now.tv_nsec) / 1000000;
}

int64_t (*s_clock)() = MonotonicMS;
bool s_started = false;
int64_t s_start = 0;

}  // namespace

void RollbackPlatform::SetClock(int64_t (*milliseconds)()) {
    // Read from the old clock before it is replaced; before the first reading there is no elapsed
    // time to keep.
    const int64_t elapsed = s_started ? s_clock() - s_start : 0;
    s_clock = milliseconds ? milliseconds : MonotonicMS;
    // The time already counted stays counted: the new clock continues it.
    if (s_started) s_start = s_clock() - elapsed;
}

uint32_t RollbackPlatform::GetCurrentTimeMS() {
    const int64_t now = s_clock();
    if (!s_started) {
        s_started = true;
        s_start = now;
        return 0;
    }
    // The 32-bit result wraps after about 49.7 days; callers should compare times by unsigned
    // difference, not by size.
    return static_cast<uint32_t>(now - s_start);
}

uint32_t RollbackPlatform::Random() {
    static std::mt19937 generator{std::random_device{}()};
    // The top bit is cleared so that the number also fits a signed 32-bit integer.
    return uint32_t(generator() & 0x7FFFFFFFu);
}

int RollbackPlatform::GetProcessID() { return static_cast<int>(getpid()); }

int RollbackPlatform::GetConfigInt(const char* name) {
    const char* value = std::getenv(name);
    // Text without a leading number also gives 0, so a caller can't tell it from an unset
    // variable.
    return value ? std::atoi(value) : 0;
}

bool RollbackPlatform::GetConfigBool(const char* name) {
    const char* value = std::getenv(name);
    // Values such as "1" or "yes" count as false.
    return value && strcasecmp(value, "true") == 0;
}

void RollbackPlatform::AssertFailed(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void RollbackPlatform::DebugBreak() { raise(SIGTRAP); }

bool RollbackPlatform::DebuggerAttached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // The prefix is 10 characters long, and atoi skips the white space after it; a tracer
            // number of 0 means no debugger.
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

// An existing directory also gives false, since mkdir fails on it.
bool RollbackPlatform::CreateDirectory(const char* path) { return mkdir(path, 0755) == 0; }

bool LogEnabled() {
    LogState& log = TheLog();
    // Reads the settings itself, so the answer holds even before the first log line.
    ReadLogSettings(log);
    return log.enabled;
}

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogLine(format, args);
    va_end(args);
}

void RollbackAssertFailed(const char* expression, const char* file, int line) {
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line,
                  RollbackPlatform::GetProcessID());
    // The text is passed as an argument, not as the format, so a percent sign in the expression is
    // printed as it stands.
    Log("%s\n\n\n\n", text);
    RollbackPlatform::AssertFailed(text);
    // abort need not flush stdio buffers, and LogLine leaves standard output unflushed.
    std::fflush(stdout);
    std::abort();
}
