#pragma once
// A FIFO nothing writes to, for tests of readers that must not wait on one:
// the watchdog lets a reader that does wait go after a few seconds (it opens
// the FIFO for writing, which ends the reader's open), and tells whether it
// had to, so that such a test fails instead of hanging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace kvtest {

class FifoWatchdog {
public:
    // Makes the FIFO at path (false from Made() when it could not).
    explicit FifoWatchdog(const std::string& path) : m_made(mkfifo(path.c_str(), 0600) == 0) {
        if (!m_made) return;
        m_thread = std::thread([this, path] {
            for (int i = 0; i < 300 && !m_stop; ++i) usleep(10000);
            // A non-blocking open for writing succeeds only while a reader waits.
            while (!m_stop) {
                const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_fired = true;
                    close(fd);
                }
                usleep(10000);
            }
        });
    }
    ~FifoWatchdog() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool Made() const { return m_made; }
    // Whether a reader waited on the FIFO and had to be let go.
    bool Fired() const { return m_fired; }

private:
    bool m_made;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

}  // namespace kvtest
