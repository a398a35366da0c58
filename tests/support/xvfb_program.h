#pragma once
// App tests: a program in an X server of its own (`xvfb-run -a`), its
// standard output read line by line as it comes, X clients (xdotool,
// import) run against the same display, and everything it started ended
// when the test ends, whatever happened.
//
//  X1. The program runs under `xvfb-run -a` in a process group of its own.
//      A shell between them prints "kv-display <pid> <DISPLAY> <XAUTHORITY>"
//      and execs the program, so <pid> is the program itself: signals go to
//      it alone, not to xvfb-run or the X server.
//  X2. xvfb-run -a picks its display by looking for a free lock file,
//      which races with another xvfb-run starting at the same moment (the
//      loser's X server, failing, removes the winner's socket). Starts are
//      taken one at a time under an flock of /tmp/kelvane-xvfb-run.lock,
//      held until the program runs, and begin their search at a display
//      number of the test's own (100 + pid % 800).
//  X3. Waits poll for lines with long limits (sanitizer builds start slowly,
//      and many tests share the machine); nothing sleeps a fixed time to
//      let the program get somewhere.
//  X4. The exit status is the program's (xvfb-run hands it on): 0..255, or
//      128 + N when signal N ended it.
//  X5. Teardown: a program still running gets SIGTERM, then the group gets
//      SIGTERM, then SIGKILL. The test process is a subreaper, so the X
//      server, which outlives xvfb-run by a moment, is its child: it is
//      given time to remove its lock file and is reaped (no zombies, no
//      stale /tmp/.X<n>-lock for later runs to step over).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_manifest.h"
#include "tests/support/xvfb_display.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace apptest {

using Seconds = std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// Limits of X3, far above what a run needs.
inline constexpr Seconds kStartLimit{120};
inline constexpr Seconds kStepLimit{60};

// Quotes `text` for /bin/sh.
inline std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A scratch path of the running test: TempDir, "app_", `stem`, "_", the
// test's name.
inline std::string TempPath(const std::string& stem) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised names hold one
    return ::testing::TempDir() + "app_" + stem + "_" + name;
}

// Writes the data file of a kvpack manifest (paths in it relative to the
// working folder) to TempPath(stem) + ".ios"; returns that path. With a
// program's link table (kvl_linkTable), kvpack binds the code by it, as the
// build does.
inline std::string WriteDataFile(const std::string& manifest, const std::string& stem,
                                 const char* linkTable = nullptr) {
    const std::vector<uint8_t> image =
        kvpack::WriteGame(linkTable ? kvpack::ReadManifest(manifest, ".", kvpack::ParseLinkTable(linkTable))
                                    : kvtest::ReadTestManifest(manifest, "."));
    const std::string path = TempPath(stem) + ".ios";
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f) << path;
    if (!f) return path;
    EXPECT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size()) << path;
    std::fclose(f);
    return path;
}

struct CommandResult {
    int status = -1;  // exit status, -1 when it could not run or was killed
    std::string out;  // standard output and error
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult r;
    if (FILE* p = popen(("{ " + command + "; } 2>&1").c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.out.append(chunk, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

class XvfbProgram {
public:
    XvfbProgram() = default;
    XvfbProgram(const XvfbProgram&) = delete;
    XvfbProgram& operator=(const XvfbProgram&) = delete;
    ~XvfbProgram() { Stop(); }

    // Starts `argv` (argv[0] a path) on a screen of width x height, black
    // outside the program's windows. True once the program itself runs (X1).
    bool Start(const std::vector<std::string>& argv, int width = 1600, int height = 1200) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return false;
        }
        const std::string screen = "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24 -br";
        std::vector<std::string> args = {"xvfb-run", "-n", std::to_string(100 + getpid() % 800),
                                         "-a",       "-s", screen,
                                         "/bin/sh",  "-c", "echo \"kv-display $$ $DISPLAY $XAUTHORITY\"; exec \"$@\"",
                                         "sh"};
        args.insert(args.end(), argv.begin(), argv.end());
        std::vector<char*> cargs;
        for (std::string& a : args) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        prctl(PR_SET_CHILD_SUBREAPER, 1);  // X5
        kvtest::XStartLock lock;           // X2
        const pid_t pid = fork();
        if (pid < 0) {
            for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
            return false;
        }
        if (pid == 0) {
            setpgid(0, 0);
            const int none = open("/dev/null", O_RDONLY);
            if (none >= 0) dup2(none, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            execvp("xvfb-run", cargs.data());
            _exit(127);
        }
        setpgid(pid, pid);  // also here, so the group exists before any kill
        m_group = m_pgid = pid;
        close(out[1]);
        close(err[1]);
        m_reader = std::thread(&XvfbProgram::Read, this, out[0], err[0]);
        const std::optional<std::string> line = WaitForLine("kv-display ", kStartLimit);
        if (!line) return false;
        std::istringstream fields(line->substr(11));
        fields >> m_program >> m_display >> m_xauthority;
        return m_program > 0 && !m_display.empty();
    }

    // The first line of standard output beginning with `prefix` after the
    // line the last wait returned, waiting up to `limit`; nullopt when none
    // came.
    std::optional<std::string> WaitForLine(const std::string& prefix, Seconds limit = kStepLimit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto deadline = Clock::now() + limit;
        for (;;) {
            for (; m_scanned < m_lines.size(); ++m_scanned)
                if (m_lines[m_scanned].compare(0, prefix.size(), prefix) == 0) return m_lines[m_scanned++];
            if (m_closed || m_cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                for (; m_scanned < m_lines.size(); ++m_scanned)
                    if (m_lines[m_scanned].compare(0, prefix.size(), prefix) == 0) return m_lines[m_scanned++];
                return std::nullopt;
            }
        }
    }

    // Number of standard output lines so far that begin with `prefix`.
    int CountLines(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& l : m_lines) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    // Sends `sig` to the program alone (X1).
    bool Signal(int sig) const { return m_program > 0 && kill(m_program, sig) == 0; }

    // The exit status once the run ended (X4), or nullopt after `limit`.
    std::optional<int> WaitExit(Seconds limit = kStepLimit) {
        if (m_status) return m_status;
        if (m_group <= 0) return std::nullopt;
        const auto deadline = Clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(m_group, &status, WNOHANG);
            if (r == m_group) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                m_group = -1;
                // The rest of the output, unless something the program
                // started still holds the pipes.
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait_for(lock, Seconds(5), [this] { return m_closed; });
                return m_status;
            }
            if (r < 0 || Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Runs a shell command as a client of this program's display.
    CommandResult X(const std::string& command) const {
        return RunCommand("export DISPLAY=" + ShellQuote(m_display) + " XAUTHORITY=" + ShellQuote(m_xauthority) + "; " +
                          command);
    }

    // The program's display and its X authority file.
    const std::string& DisplayName() const { return m_display; }
    const std::string& AuthFile() const { return m_xauthority; }

    // The program's pid (0 before Start).
    pid_t Pid() const { return m_program; }

    // Everything the run printed so far, for failure messages.
    std::string Output() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text = "--- standard output:\n";
        for (const std::string& l : m_lines) text += l + "\n";
        return text + m_partial + "--- standard error:\n" + m_err;
    }

    // X5.
    void Stop() {
        if (m_group > 0) {
            if (m_program > 0) Signal(SIGTERM);
            if (!WaitExit(Seconds(20))) {
                kill(-m_group, SIGTERM);
                if (!WaitExit(Seconds(5))) {
                    kill(-m_group, SIGKILL);
                    WaitExit(Seconds(5));
                }
            }
        }
        if (m_pgid > 0) ReapGroup();
        m_pgid = -1;
        m_stopReading = true;
        JoinReader();
    }

private:
    // Waits for what is left of the group (the X server ending), SIGKILL
    // after a while.
    void ReapGroup() {
        const auto deadline = Clock::now() + Seconds(10);
        bool killed = false;
        for (;;) {
            const pid_t r = waitpid(-m_pgid, nullptr, WNOHANG);
            if (r < 0 && errno == ECHILD) return;  // none left
            if (r > 0) continue;
            if (!killed && Clock::now() >= deadline) {
                kill(-m_pgid, SIGKILL);
                killed = true;
            }
            if (killed && Clock::now() >= deadline + Seconds(5)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void JoinReader() {
        if (m_reader.joinable()) m_reader.join();
    }

    // Reads both pipes until both close (or Stop gives up on them).
    void Read(int out, int err) {
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        while (open > 0 && !m_stopReading) {
            if (poll(fds, 2, 100) <= 0) continue;
            for (pollfd& f : fds) {
                if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char chunk[4096];
                const ssize_t n = read(f.fd, chunk, sizeof chunk);
                if (n <= 0) {
                    close(f.fd);
                    f.fd = -1;
                    --open;
                    continue;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                if (f.fd == out) {
                    m_partial.append(chunk, size_t(n));
                    size_t end;
                    while ((end = m_partial.find('\n')) != std::string::npos) {
                        m_lines.push_back(m_partial.substr(0, end));
                        m_partial.erase(0, end + 1);
                    }
                } else {
                    m_err.append(chunk, size_t(n));
                }
                m_cv.notify_all();
            }
        }
        for (pollfd& f : fds)
            if (f.fd >= 0) close(f.fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_cv.notify_all();
    }

    pid_t m_group = -1;  // xvfb-run, leader of the process group, until reaped
    pid_t m_pgid = -1;
    pid_t m_program = -1;
    std::string m_display, m_xauthority;
    std::optional<int> m_status;
    std::thread m_reader;
    std::atomic<bool> m_stopReading{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
    size_t m_scanned = 0;
    std::string m_partial, m_err;
    bool m_closed = false;
};

// A visible top-level window of process `pid` on the program's display.
struct WindowInfo {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// Waits for the program's visible window and reads where it is (no window
// manager: the position is the root's). Without one, `trace` (when given)
// gets what the last search said.
inline std::optional<WindowInfo> FindWindow(const XvfbProgram& program, Seconds limit = kStepLimit,
                                            std::string* trace = nullptr) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const CommandResult found =
            program.X("xdotool search --onlyvisible --pid " + std::to_string(program.Pid()) + " 2>/dev/null");
        if (trace) *trace = "search status " + std::to_string(found.status) + ": " + found.out;
        std::istringstream ids(found.out);
        std::string id;
        if (found.status == 0 && (ids >> id)) {
            const CommandResult geometry = program.X("xdotool getwindowgeometry --shell " + id);
            WindowInfo w;
            w.id = id;
            std::istringstream lines(geometry.out);
            std::string line;
            int seen = 0;
            while (std::getline(lines, line)) {
                const size_t eq = line.find('=');
                if (eq == std::string::npos) continue;
                const std::string key = line.substr(0, eq);
                const int value = std::atoi(line.c_str() + eq + 1);
                if (key == "X") w.x = value, ++seen;
                if (key == "Y") w.y = value, ++seen;
                if (key == "WIDTH") w.width = value, ++seen;
                if (key == "HEIGHT") w.height = value, ++seen;
            }
            if (geometry.status == 0 && seen == 4 && w.width > 0 && w.height > 0) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

}  // namespace apptest
