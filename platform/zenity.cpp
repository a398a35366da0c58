/*
 * Runs zenity as a child process and turns its exit status and standard output into a
 * ZenityResult. Spawn makes the child and its pipe, Exited drains the pipe and reaps the child
 * without blocking, and ResultOf reads the outcome. Children from Zenity_Start wait in s_children
 * until Zenity_Poll finds them ended and runs their callback, while Zenity_Run keeps its child to
 * itself and loops until it ends. The list has no lock, so its users must stay on one thread.
 */
#include "platform/zenity.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

extern char** environ;

namespace kvplatform {

namespace {

constexpr size_t kOutputLimit = 64 * 1024;  // Z2

struct SChild {
    pid_t pid = -1;
    int fd = -1;  // read end of the output pipe, non-blocking; -1 at its end
    std::string output;
    // Once set, the whole answer is refused, even if later, smaller reads still fit into output.
    bool overflow = false;
    std::function<void(const ZenityResult&)> done;
};

std::vector<std::unique_ptr<SChild>> s_children;

// Reads what the pipe holds now; closes it at its end.
void Drain(SChild* child) {
    char buffer[4096];
    while (child->fd >= 0) {
        const ssize_t n = read(child->fd, buffer, sizeof buffer);
        if (n > 0) {
            if (child->output.size() + size_t(n) > kOutputLimit)
                child->overflow = true;
            else
                child->output.append(buffer, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // 0 means that no write end is open any more. EAGAIN only means nothing is waiting
            // yet, so the descriptor stays open for the next call; other errors end the reading
            // for good.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                close(child->fd);
                child->fd = -1;
            }
            return;
        }
    }
}

ZenityResult ResultOf(SChild* child, int status) {
    ZenityResult result;
    // Death by a signal, any other status or an overflow leaves exitCode at -1, and output then
    // stays empty.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) && !child->overflow)
        result.exitCode = WEXITSTATUS(status);
    if (result.exitCode < 0) return result;
    result.output = std::move(child->output);
    // One newline goes at most: "a\n\n" becomes "a\n".
    if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
    return result;
}

std::unique_ptr<SChild> Spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return nullptr;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptor 1 made by dup2 does not carry O_CLOEXEC, so it survives the exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // GTK's warnings stay out of the game's console.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::string program = "zenity";
    argv.push_back(program.data());
    // argv wants writable pointers; these copies own the text and must live until the spawn call
    // returns.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its own write end, read would never report the end of the pipe.
    close(pipeFds[1]);
    if (failed != 0) {
        close(pipeFds[0]);
        return nullptr;
    }
    // Lets Drain return when the pipe is empty; zenity's write end stays blocking.
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    auto child = std::make_unique<SChild>();
    child->pid = pid;
    child->fd = pipeFds[0];
    return child;
}

int WaitFor(pid_t pid, int flags, int* status) {
    int rc;
    do rc = waitpid(pid, status, flags);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// Reads what the child wrote; true once it has exited (its pipe then
// closed), with its wait status. A child reaped elsewhere counts as failed.
bool Exited(SChild* child, int* status) {
    // Emptying the pipe on each call keeps a child with much to say from blocking on a full pipe
    // and never exiting.
    Drain(child);
    const int rc = WaitFor(child->pid, WNOHANG, status);
    if (rc == 0) return false;
    if (rc < 0) *status = 255 << 8;  // exit status 255: an error (Z1)
    // Whatever it wrote before it exited is in the pipe still.
    Drain(child);
    if (child->fd >= 0) close(child->fd);
    child->fd = -1;
    return true;
}

}  // namespace

bool Zenity_Available() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string paths = path;
    size_t start = 0;
    // With <=, an empty entry after a final colon counts too: "/bin:" tries "/bin", then ".", the
    // current directory.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        const std::string dir = end > start ? paths.substr(start, end - start) : ".";
        if (access((dir + "/zenity").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool Zenity_Start(const std::vector<std::string>& args, std::function<void(const ZenityResult&)> done) {
    std::unique_ptr<SChild> child = Spawn(args);
    if (!child) return false;
    child->done = std::move(done);
    s_children.push_back(std::move(child));
    return true;
}

void Zenity_Poll() {
    // Finished children leave s_children before any callback runs, because a callback may call
    // Zenity_Start, which appends to that list.
    std::vector<std::pair<std::unique_ptr<SChild>, int>> finished;
    for (size_t i = 0; i < s_children.size();) {
        int status = 0;
        if (Exited(s_children[i].get(), &status)) {
            finished.emplace_back(std::move(s_children[i]), status);
            s_children.erase(s_children.begin() + long(i));
        } else {
            ++i;
        }
    }
    for (auto& [child, status] : finished) {
        const ZenityResult result = ResultOf(child.get(), status);
        if (child->done) child->done(result);
    }
}

ZenityResult Zenity_Run(const std::vector<std::string>& args) {
    std::unique_ptr<SChild> child = Spawn(args);
    if (!child) return {};
    int status = 0;
    while (!Exited(child.get(), &status)) {
        if (child->fd >= 0) {
            // The time limit of 100 ms brings the loop back to Exited even when the pipe stays
            // silent.
            pollfd p{child->fd, POLLIN, 0};
            poll(&p, 1, 100);
        } else {
            // The pipe has ended but the process has not, so there is nothing to poll; a short
            // sleep avoids a busy loop.
            usleep(20000);
        }
    }
    return ResultOf(child.get(), status);
}

void Zenity_StopAll() {
    for (const std::unique_ptr<SChild>& child : s_children) {
        kill(child->pid, SIGTERM);
        int status = 0;
        // Waits for the real end so that no zombie stays behind; done is not called.
        WaitFor(child->pid, 0, &status);
        if (child->fd >= 0) close(child->fd);
    }
    s_children.clear();
}

int Zenity_Running() { return int(s_children.size()); }

}  // namespace kvplatform
