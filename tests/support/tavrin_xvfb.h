#pragma once
// The `tavrin` program in an X server of its own (XvfbProgram,
// tests/support/xvfb_program.h) with a temporary save area and settings
// folder, TZ pinned and, when asked, the date faked (faketime): its window
// found, clicked and typed into with xdotool, screenshots taken with
// ImageMagick's import, and the program killed outright when a test needs
// to see what a crash leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/python_oracle.h"
#include "tests/support/xvfb_program.h"

namespace apptest {

inline constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

inline std::string TavrinProgram() { return std::string(KV_BINARY_DIR) + "/app/tavrin"; }

struct TavrinXvfbOptions {
    std::vector<std::string> arguments;  // after the program's path (e.g. -game FILE, --kv-hold N)
    std::string settings;                // settings.ini text ("" none: offline)
    std::string tz = "UTC";
    std::string fakeTime;  // a libfaketime start ("@2026-03-02 08:00:00": the wall clock runs on from there); "" real
    // The save area where a user's is, $XDG_DATA_HOME/tavrin/ (no
    // KELVANE_SAVE_DIR); else the folder KELVANE_SAVE_DIR names.
    bool dataHome = false;
    // The folders of an earlier run (its Root()) to start on again, left in
    // place at the end; "" new ones.
    std::string root;
    // The user's home folder (HOME) is Root() + "/home", made empty; false:
    // this process's HOME.
    bool home = false;
};

class TavrinXvfb : public XvfbProgram {
public:
    ~TavrinXvfb() {
        Stop();
        if (m_ownsRoot) (void)std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // Starts the program; true once it runs (its window may come later:
    // Window()).
    bool Start(const TavrinXvfbOptions& options = {}) {
        m_dataHome = options.dataHome;
        if (options.root.empty()) {
            char tmpl[] = "/tmp/kvtavrinxXXXXXX";
            if (mkdtemp(tmpl) == nullptr) return false;
            m_root = tmpl;
            m_ownsRoot = true;
        } else {
            m_root = options.root;
        }
        mkdir((m_root + "/save").c_str(), 0700);
        mkdir((m_root + "/data").c_str(), 0700);
        mkdir((m_root + "/config").c_str(), 0700);
        mkdir((m_root + "/config/tavrin").c_str(), 0700);
        if (!options.settings.empty()) {
            const std::string path = m_root + "/config/tavrin/settings.ini";
            std::ofstream(path, std::ios::binary) << options.settings;
            chmod(path.c_str(), 0600);
        }
        // The date faked by libfaketime, preloaded through env (which execs
        // the program: its pid stays the one XvfbProgram signals).
        std::vector<std::string> argv;
        if (!options.fakeTime.empty()) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            argv = {"env", "LD_PRELOAD=" + std::string(kFakeTimeLibrary), "FAKETIME=" + options.fakeTime,
                    // Every clock is faked alike: a monotonic clock left real
                    // beside a faked wall clock leaves the frames unpaced.
                    "FAKETIME_DONT_RESET=1",
                    // File times stay real: the faked stat takes a lock in
                    // memory the library gives up at exit, where the leak
                    // checker's symbolizer still reads files.
                    "NO_FAKE_STAT=1",
                    // The sanitizer's runtime is then no longer first.
                    std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
        }
        argv.push_back(TavrinProgram());
        argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
        // The program inherits this environment; it is put back at once.
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        const auto set = [&](const char* name, const std::string& value) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value.c_str(), 1);
        };
        if (m_dataHome) {
            set("XDG_DATA_HOME", m_root + "/data");
            const char* old = std::getenv("KELVANE_SAVE_DIR");
            saved.emplace_back("KELVANE_SAVE_DIR", old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv("KELVANE_SAVE_DIR");
        } else {
            set("KELVANE_SAVE_DIR", m_root + "/save/");
        }
        set("XDG_CONFIG_HOME", m_root + "/config");
        if (options.home) {
            mkdir((m_root + "/home").c_str(), 0700);
            set("HOME", m_root + "/home");
        }
        set("TZ", options.tz);
        const bool started = XvfbProgram::Start(argv);
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        return started;
    }

    // The program's window once it is visible.
    std::optional<WindowInfo> Window(Seconds limit = kStepLimit) { return FindWindow(*this, limit); }

    // A left click at (x, y) of the window.
    bool Click(const WindowInfo& w, int x, int y) {
        return X("xdotool mousemove --window " + w.id + " " + std::to_string(x) + " " + std::to_string(y) +
                 " click 1")
                   .status == 0;
    }
    // The whole screen as a PNG file.
    bool Screenshot(const std::string& path) { return X("import -window root " + ShellQuote(path)).status == 0; }
    // Ends the program at once (no shutdown of its own); its exit status.
    std::optional<int> Kill() {
        Signal(SIGKILL);
        return WaitExit();
    }

    // The save area (ends in "/") and the settings file's folder.
    std::string SaveArea() const { return m_root + (m_dataHome ? "/data/tavrin/" : "/save/"); }
    std::string ConfigFolder() const { return m_root + "/config/tavrin/"; }
    // The home folder of TavrinXvfbOptions::home (ends in "/").
    std::string Home() const { return m_root + "/home/"; }
    // The folder of this run's folders.
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    bool m_ownsRoot = false, m_dataHome = false;
};

// The share of the pixels of `frame` (a PNG of the window's size) that the
// screen shows otherwise at the window's place (a channel off by more than
// 8), taken again until it is below `most` or `limit` has passed; the last
// screenshot stays at `shot`. 1 when no screenshot could be compared.
inline double ScreenOffFrame(TavrinXvfb& tavrin, const WindowInfo& window, const std::string& frame,
                             const std::string& shot, double most = 0.0005, Seconds limit = Seconds(30)) {
    const std::string compare =
        "import sys\nfrom PIL import Image, ImageChops\n"
        "shot = Image.open(sys.argv[1]).convert('RGB')\nframe = Image.open(sys.argv[2]).convert('RGB')\n"
        "x, y = map(int, sys.argv[3:5])\n"
        "shot = shot.crop((x, y, x + frame.size[0], y + frame.size[1]))\n"
        "diff = ImageChops.difference(shot, frame).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
        "print(diff.histogram()[255] / (frame.size[0] * frame.size[1]))\n";
    double off = 1;
    const auto deadline = Clock::now() + limit;
    while (off >= most && Clock::now() < deadline) {
        if (!tavrin.Screenshot(shot)) return 1;
        const std::string out =
            kvtest::Python(compare, "", {shot, frame, std::to_string(window.x), std::to_string(window.y)});
        off = out.empty() ? 1 : std::stod(out);
    }
    return off;
}

}  // namespace apptest
