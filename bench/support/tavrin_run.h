#pragma once
// Tavrin started in a benchmark's process: its own start-up on the data file
// the build wrote beside it (build/<kind>/app/game.ios), on SDL's offscreen
// driver with a scratch save area and settings folder, and built-ins called
// by name between its frames.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "app/start/program.h"
#include "platform/host.h"
#include "platform/main_window.h"
#include "runtime/core/console.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/script/call/registry.h"

namespace benchtavrin {

// The run, once `frames` frames have run; null when it ended before.
inline std::unique_ptr<kvplatform::HostRun>& Run() {
    static std::unique_ptr<kvplatform::HostRun> run;
    return run;
}
// The scratch folder of the run ("" none).
inline std::string& Root() {
    static std::string root;
    return root;
}
// The run's clock: the virtual one (every frame lasts one room-speed period
// whatever it does, and runs repeat exactly), or, set true before the start,
// the monotonic clock with the frames not paced, as the program runs when it
// cannot keep up: what the program does by the time a frame has taken is
// then what it does for its user.
inline bool& RealClock() {
    static bool real = false;
    return real;
}
// With `settings`, the run reads that text as its settings.ini.
inline kvplatform::HostRun* Start(int frames = 1, const std::string& settings = "") {
    std::unique_ptr<kvplatform::HostRun>& run = Run();
    static bool tried = false;
    if (tried) return run.get();
    tried = true;
    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return nullptr;
    std::string dir(exe);
    dir = dir.substr(0, dir.find_last_of('/'));
    static const std::string game = dir.substr(0, dir.find_last_of('/')) + "/app/game.ios";
    char tmpl[] = "/tmp/kvbenchtavrinXXXXXX";
    if (mkdtemp(tmpl) == nullptr) return nullptr;
    const std::string root = Root() = tmpl;
    mkdir((root + "/save").c_str(), 0700);
    mkdir((root + "/config").c_str(), 0700);
    if (!settings.empty()) {
        mkdir((root + "/config/tavrin").c_str(), 0700);
        const std::string path = root + "/config/tavrin/settings.ini";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(settings.c_str(), f);
            std::fclose(f);
            chmod(path.c_str(), 0600);
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("KELVANE_SAVE_DIR", (root + "/save/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    tavrin::PrepareProgram();
    static const char* argv[] = {"tavrin", "-game", game.c_str(), "-runTest", "--kv-virtual-clock"};
    run = std::make_unique<kvplatform::HostRun>(RealClock() ? 4 : 5, argv, tavrin::Application());
    if (RealClock()) Debug_SetRoomSpeedWait(false);
    while (kvplatform::HostFramesRun() < frames)
        if (!run->Turn()) {
            run.reset();
            break;
        }
    return run.get();
}
// `n` more frames of the run (fewer when it ends first).
inline void StepFrames(int n) {
    const int64_t target = kvplatform::HostFramesRun() + n;
    while (kvplatform::HostFramesRun() < target && Run() && Run()->Turn()) {}
}
// The Tavrin benchmarks' common start: local time in UTC, no default
// console output, the run started and two more frames stepped. Null when the
// run ended first.
inline kvplatform::HostRun* StartQuietInUtc() {
    setenv("TZ", "UTC", 1);
    g_fInhibitDefaultOutput = true;
    kvplatform::HostRun* run = Start(1);
    if (run != nullptr) StepFrames(2);
    return run;
}

// A pointer motion to window pixel (x, y), queued for the next frame.
inline void PushPointerMotion(int x, int y) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    SDL_Window* w = kvplatform::MainWindow_Sdl();
    e.motion.windowID = w ? SDL_GetWindowID(w) : 0;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// The pointer moved to window pixel (x, y), then one frame.
inline void MovePointer(int x, int y) {
    PushPointerMotion(x, y);
    StepFrames(1);
}

// Ends the run before the runtime's own statics go, and removes its scratch
// folder.
inline void Finish() {
    Run().reset();
    if (!Root().empty()) (void)std::system(("rm -rf '" + Root() + "'").c_str());
}

// The built-in `name` with `args`, self and other none.
inline VXRValue Builtin(const char* name, std::vector<VXRValue> args = {}) {
    int index = -1;
    Code_Function_Find(name, &index);
    std::vector<VXRValue*> pointers;
    for (VXRValue& a : args) pointers.push_back(&a);
    VXRValue result;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, int(args.size()), index, pointers.data());
    return result;
}

}  // namespace benchtavrin
