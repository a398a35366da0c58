#pragma once
// An X server of the test's own: Xvfb picks a free display number itself
// (-displayfd) and DISPLAY names it while the object lives. Starts take
// turns with every other X server a test starts (XStartLock): a server that
// fails to take a display number another one is taking removes that one's
// socket.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace kvtest {

// One X server start at a time among the tests of this machine, for the
// scope.
struct XStartLock {
    int fd = open("/tmp/kelvane-xvfb-run.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    XStartLock() {
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~XStartLock() {
        if (fd >= 0) close(fd);
    }
    XStartLock(const XStartLock&) = delete;
    XStartLock& operator=(const XStartLock&) = delete;
};

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    ~XvfbDisplay() { Stop(); }

    // A screen of width x height at 24 bits. False when the server cannot
    // start or names no display within 20 s.
    bool Start(int width = 640, int height = 480) {
        XStartLock lock;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                              screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
        const int failed = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0) {
            m_pid = -1;
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        const char* old = std::getenv("DISPLAY");
        m_hadDisplay = old != nullptr;
        m_oldDisplay = old ? old : "";
        m_name = ":" + number;
        setenv("DISPLAY", m_name.c_str(), 1);
        return true;
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        if (m_name.empty()) return;
        if (m_hadDisplay)
            setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        m_name.clear();
    }

    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name, m_oldDisplay;
    bool m_hadDisplay = false;
};

}  // namespace kvtest
