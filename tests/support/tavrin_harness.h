#pragma once
// Tavrin in this process: the program's own start-up (tavrin::PrepareProgram
// and the host's run of a command line, app/start/program.h) on a data file
// written by kvpack, with a window of SDL's offscreen video driver (its GL
// context an EGL one, no X server), a temporary save area and settings
// folder, and TZ pinned. A test steps frames, calls scripts and built-ins by
// name, reads global variables, pushes SDL events and dumps the application
// surface to a PNG file.
//
//  T1. Start runs the host with -runTest (the splash waits pass) and the
//      virtual clock (each frame lasts exactly 1 / room speed), then turns
//      it until the first frame has run: the first room has been entered and
//      drawn once.
//  T2. StepFrames(n) turns the host until n more frames have run; false when
//      the run ended first.
//  T3. Calls run on the main thread between frames, as the frame's own
//      events would; a script error they raise reaches the caller as the
//      runtime's exception.
//  T4. The harness's environment (video driver, TZ, save area, settings
//      folder) is put back, and the scratch folder removed, when it is
//      destroyed; the run is ended first as a closed window ends it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/start/program.h"
#include "platform/host.h"
#include "platform/main_window.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_scripts.h"
#include "runtime/script/object/struct_model.h"
#include "tests/support/builtin_call_support.h"

namespace apptest {

// Tavrin's own data file, written by the build from its manifest.
inline std::string TavrinGameFile() { return std::string(KV_BINARY_DIR) + "/app/game.ios"; }

struct HarnessOptions {
    std::string game = TavrinGameFile();
    // The compiled code linked with the data file: Tavrin's own by default.
    TInitLLVM application = tavrin::Application();
    std::vector<std::string> arguments;  // more of the command line
    std::string tz = "UTC";
    std::string settings;  // settings.ini text ("" none: offline)
    // The virtual clock (every frame lasts one room-speed period, so runs
    // repeat exactly); false: the runtime's own clock, as the program runs.
    bool virtualClock = true;
};

class TavrinHarness {
public:
    TavrinHarness() = default;
    TavrinHarness(const TavrinHarness&) = delete;
    TavrinHarness& operator=(const TavrinHarness&) = delete;
    ~TavrinHarness() {
        m_run.reset();  // T4
        for (auto& [name, value] : m_savedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        tzset();
        if (!m_root.empty()) (void)std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // T1. False when the run ended (or failed) before its first frame.
    bool Start(const HarnessOptions& options = {}) {
        char tmpl[] = "/tmp/kvtavrinXXXXXX";
        if (mkdtemp(tmpl) == nullptr) return false;
        m_root = tmpl;
        m_save = m_root + "/save/";
        mkdir(m_save.c_str(), 0700);
        mkdir((m_root + "/config").c_str(), 0700);
        mkdir((m_root + "/config/tavrin").c_str(), 0700);
        if (!options.settings.empty()) {
            const std::string path = m_root + "/config/tavrin/settings.ini";
            std::ofstream(path, std::ios::binary) << options.settings;
            chmod(path.c_str(), 0600);
        }
        SetEnv("SDL_VIDEODRIVER", "offscreen");
        SetEnv("TZ", options.tz);
        SetEnv("KELVANE_SAVE_DIR", m_save);
        SetEnv("XDG_CONFIG_HOME", m_root + "/config");
        tzset();
        tavrin::PrepareProgram();
        m_args = {"tavrin", "-game", options.game, "-runTest"};
        if (options.virtualClock) m_args.push_back("--kv-virtual-clock");
        m_args.insert(m_args.end(), options.arguments.begin(), options.arguments.end());
        std::vector<const char*> argv;
        for (const std::string& a : m_args) argv.push_back(a.c_str());
        m_run = std::make_unique<kvplatform::HostRun>(int(argv.size()), argv.data(), options.application);
        return StepFrames(1);
    }

    // T2.
    bool StepFrames(int count) {
        const int64_t target = kvplatform::HostFramesRun() + count;
        while (kvplatform::HostFramesRun() < target)
            if (!m_run || !m_run->Turn()) return false;
        return true;
    }

    int Frame() const { return int(kvplatform::HostFramesRun()); }
    bool Ended() const { return !m_run || m_run->Ended(); }
    // Ends the run as a closed window does; its exit status.
    int Finish() {
        if (!m_run) return -1;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        while (m_run->Turn()) {
        }
        return m_run->Finish();
    }

    // The running room's name ("" before the first room).
    std::string RoomName() {
        return Current_Room < 0 ? "" : CallBuiltin("room_get_name", {Current_Room}).Text();
    }

    // T3: the script `name` with `args`, self and other the global object.
    kvtest::OwnedValue CallScript(const std::string& name, std::vector<kvtest::OwnedValue> args = {}) {
        const int index = gamedata::Script_Find(name.c_str());
        EXPECT_GE(index, 0) << "no script " << name;
        kvtest::OwnedValue result;
        if (index < 0) return result;
        std::vector<RValue> values;
        for (kvtest::OwnedValue& a : args) values.push_back(a.v);
        CInstance* global = AsCInstance(g_pGlobal);
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, global, global, int(values.size()), &result.v,
                       values.empty() ? nullptr : values.data());
        result.Root();
        return result;
    }
    kvtest::OwnedValue CallBuiltin(const std::string& name, std::vector<kvtest::OwnedValue> args = {}) {
        return kvtest::CallBuiltin(name.c_str(), args);
    }
    kvtest::OwnedValue Global(const std::string& name) { return CallBuiltin("variable_global_get", {name}); }

    // Pushes `event` for the next turn's events.
    void Push(SDL_Event event) { SDL_PushEvent(&event); }
    // The mouse moved to (x, y) of the window, then button `button` pressed
    // and released there.
    void Click(int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
        SDL_Window* window = kvplatform::MainWindow_Sdl();
        const uint32_t id = window != nullptr ? SDL_GetWindowID(window) : 0;
        SDL_Event e{};
        e.motion.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
        e = SDL_Event{};
        e.button.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        Push(e);
        StepFrames(1);
        e.button.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        Push(e);
    }

    // The application surface as drawn by the last frame, written by the
    // runtime's surface_save to `path`; false when nothing was written.
    bool SaveSurface(const std::string& path) {
        const int surface = g_BuiltinOwnerHooks.applicationSurface ? g_BuiltinOwnerHooks.applicationSurface() : -1;
        if (surface < 0) return false;
        const std::string name = "kv_harness_surface.png";
        std::remove((m_save + name).c_str());
        CallBuiltin("surface_save", {surface, name});
        return std::rename((m_save + name).c_str(), path.c_str()) == 0;
    }

    // The save area (ends in "/").
    const std::string& SaveArea() const { return m_save; }

private:
    void SetEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::unique_ptr<kvplatform::HostRun> m_run;
    std::vector<std::string> m_args;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
    std::string m_root, m_save;
};

}  // namespace apptest
