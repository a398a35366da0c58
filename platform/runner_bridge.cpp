#include "platform/runner_bridge.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/http_client.h"
#include "platform/main_window.h"
#include "platform/platform.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/startup.h"

#ifndef KV_PROGRAM_VERSION
#define KV_PROGRAM_VERSION "0.0.0"
#endif

namespace kvplatform {

const char* const g_pBundleVersion = KV_PROGRAM_VERSION;
const char* const g_pBundleID = "tavrin";

int64_t g_CurrVSync = 0;
int64_t g_LastVSync = 0;

namespace {

bool s_gameStarted = false;  // phase two succeeded
int64_t s_framesRun = 0;
bool s_frameDrawn = false;

// B2: refresh s_baseCount happened at s_phase; s_rate of them a second.
int64_t s_phase = 0;
int64_t s_baseCount = 0;
double s_rate = 60;

double RateOf(float refresh) { return refresh > 0 ? double(refresh) : 60.0; }

// The time of refresh `count` (at or after s_baseCount).
int64_t TimeOf(int64_t count) { return s_phase + int64_t(double(count - s_baseCount) * 1e6 / s_rate); }

// The last refresh at or before `time` (by TimeOf, so a wait's own refresh
// counts at its time).
int64_t CountAt(int64_t time) {
    if (time <= s_phase) return s_baseCount;
    const int64_t count = s_baseCount + int64_t(double(time - s_phase) * s_rate / 1e6);
    return TimeOf(count + 1) <= time ? count + 1 : count;
}

// The counter goes on at another rate from its present count.
void Rebase(float refresh) {
    const int64_t now = Timing_Time();
    s_baseCount = CountAt(now);
    s_phase = now;
    s_rate = RateOf(refresh);
}

// Sleeps to an absolute time of the runtime's clock.
void SleepUntil(int64_t deadline) {
    const int64_t wait = deadline - Timing_Time();
    if (wait > 0) Timing_Sleep(wait, false);
}

}  // namespace

// ---- Command line --------------------------------------------------------------------

std::string QuoteArgument(const std::string& arg) {
    bool quote = arg.empty();
    for (unsigned char c : arg) quote = quote || c < '!';
    // The tokenizer keeps no double quote, so one inside an argument is lost
    // either way.
    return quote ? "\"" + arg + "\"" : arg;
}

bool AppendWhole(std::string& line, const std::string& piece) {
    if (line.size() + piece.size() + 1 <= kCommandLineBytes) {
        line += piece;
        return true;
    }
    dbg_csol->Output("Warning: the command line is limited to %zu bytes; left out: %.64s%s\n", kCommandLineBytes,
                     piece.c_str(), piece.size() > 64 ? "..." : "");
    return false;
}

// ---- Start-up, frames, shutdown --------------------------------------------------

bool Runner_Launch(const std::string& commandLine) {
    s_gameStarted = false;
    return StartRuntime(InstallPlatformServices, commandLine.c_str());
}

void Runner_Banner() {
    dbg_csol->Output(
        "\n***************************************\n*     Vexo Games Linux Runner V0.1    "
        "*\n***************************************\t \n");
}

bool Runner_StartupOne() {
    g_bGetResolution = true;
    return BeginToEnd();
}

bool Runner_StartupTwo() {
    s_gameStarted = BeginToEnd();
    return s_gameStarted;
}

bool Runner_Process() {
    ++s_framesRun;
    return RuntimeEntry([] {
        MainLoop_Process();
        return true;
    });
}

void Runner_End() {
    // Audio quits after the game's end (its room and game end events still
    // play and stop sounds) and before the game's data goes.
    if (s_gameStarted) {
        Shutdown();
    } else {
        EndOfGame();
        Audio_Quit();
        Quit();
        FINALIZE_Run_Global();
    }
    // Transfers still running end with the game (their requests fail as
    // cancelled), so none runs on while the process ends: a follow-on game
    // installs a client of its own.
    UninstallHttpClient();
    s_gameStarted = false;
}

int64_t Runner_FramesRun() { return s_framesRun; }
void Runner_ResetFrames() { s_framesRun = 0; }

void Runner_PresentFrame(bool present) {
    s_frameDrawn = s_frameDrawn || present;
    if (present && g_bSwapIntervalPacing && g_SyncInterval >= 1) WaitForVBlank(g_SyncInterval);
}

bool Runner_FrameDrawn() { return s_frameDrawn; }
void Runner_ClearFrameDrawn() { s_frameDrawn = false; }

// ---- Refresh counter --------------------------------------------------------------

int64_t RefreshPeriod(float refresh) { return int64_t(1e6 / RateOf(refresh)); }

void Refresh_SetRate(float hz) {
    g_DisplayRefresh = hz > 0 ? hz : 60.0f;
    Rebase(g_DisplayRefresh);
}

int64_t Refresh_Count() {
    // The rate may have been set by the runtime or a test since.
    if (RateOf(g_DisplayRefresh) != s_rate) Rebase(g_DisplayRefresh);
    g_CurrVSync = CountAt(Timing_Time());
    return g_CurrVSync;
}

void Refresh_NoteSwap(int64_t start, int64_t end) {
    if (end - start < int64_t(1e6 / s_rate / 4)) return;
    // The refresh nearest the swap's return happened at its return.
    s_baseCount = end <= s_phase ? s_baseCount : s_baseCount + llround(double(end - s_phase) * s_rate / 1e6);
    s_phase = end;
}

void Refresh_FollowWindow() {
    SDL_Window* window = MainWindow_Sdl();
    const int display = window ? SDL_GetWindowDisplayIndex(window) : -1;
    SDL_DisplayMode mode{};
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        Refresh_SetRate(float(mode.refresh_rate));
    else
        Refresh_SetRate(60);
}

void Refresh_Reset() {
    s_phase = Timing_Time();
    s_baseCount = 0;
    s_rate = RateOf(g_DisplayRefresh);
    g_CurrVSync = g_LastVSync = 0;
}

void WaitForVBlank(int count) {
    if (count < 1) count = 1;
    const int64_t now = Timing_Time();
    const int64_t current = Refresh_Count();
    const int64_t target = g_LastVSync + count;
    if (target <= current) {
        // Late: the refresh waited for has passed, so the frame goes at once
        // and the next wait counts from the refresh just gone.
        g_LastVSync = current;
        return;
    }
    const int64_t due = TimeOf(target);
    const int64_t budget = due - now - 2000;
    if (budget > 0) CleanUpStructs(budget);
    SleepUntil(due);
    // The next wait counts from this one's refresh.
    s_phase = due;
    s_baseCount = target;
    g_CurrVSync = g_LastVSync = target;
}

// ---- Paths ----------------------------------------------------------------------

bool GetFullPathName(const char* name, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = 0;
    if (!name) return false;
    std::string path;
    if (name[0] != '/') {
        const char* base = g_pWorkingDirectory ? g_pWorkingDirectory : GetFilePrePend();
        path = base ? base : "";
        path += '/';
    }
    path += name;
    // Lexical standardisation: components, "." dropped, ".." pops (never
    // above the root).
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty()) result = "/";
    if (result.size() + 1 > size) return false;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

char* GetCurrentDir() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() >= (size_t(1) << 20)) return nullptr;
        buffer.resize(buffer.size() * 2);
    }
    const size_t length = std::strlen(buffer.data());
    char* copy = static_cast<char*>(KV_ALLOC(length + 1));
    std::memcpy(copy, buffer.data(), length + 1);
    return copy;
}

}  // namespace kvplatform
