#pragma once
// A peer script of this folder run on node with the npm packages that the
// build installs (support/node/install.sh, into <build>/tests/node): its
// standard output and error are collected line by line while it runs, so a
// test can wait for a line ("listening") and read everything once it ended.
// A peer still running when its object goes is ended.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kvtest {

// Where the build put the node packages: `nodeDir` is <build>/tests/node.
// Empty when they are there, else what is missing, for the test to fail with.
inline std::string NodePackagesMissing(const std::string& nodeDir) {
    if (access((nodeDir + "/node_modules/ws/package.json").c_str(), R_OK) != 0)
        return "the npm package ws is not in " + nodeDir +
               "/node_modules: the build installs it (target kv_node_ws, npm ci; the npm registry must be reachable)";
    return "";
}

class NodePeer {
public:
    // node <scriptDir>/<script> args..., with NODE_PATH=<nodeDir>/node_modules.
    NodePeer(const std::string& nodeDir, const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"node", script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        std::vector<std::string> env = {"NODE_PATH=" + nodeDir + "/node_modules"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("NODE_PATH=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        int out[2];
        int in[2];
        if (pipe(out) != 0) return;
        if (pipe(in) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const int rc = posix_spawnp(&m_pid, "node", &actions, nullptr, cargs.data(), cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        fcntl(in[1], F_SETFD, FD_CLOEXEC);
        fcntl(out[0], F_SETFD, FD_CLOEXEC);
        m_input = in[1];
        if (rc != 0) {
            m_pid = -1;
            close(out[0]);
            m_output = "node could not be started\n";
            m_ended = true;
            return;
        }
        m_reader = std::thread([this, fd = out[0]] {
            char chunk[4096];
            ssize_t n;
            while ((n = read(fd, chunk, sizeof chunk)) > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_output.append(chunk, size_t(n));
                m_changed.notify_all();
            }
            close(fd);
            int status = 0;
            waitpid(m_pid, &status, 0);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_ended = true;
            m_changed.notify_all();
        });
    }
    NodePeer(const NodePeer&) = delete;
    NodePeer& operator=(const NodePeer&) = delete;
    ~NodePeer() {
        CloseInput();
        if (!WaitForEnd(std::chrono::milliseconds(3000)) && m_pid > 0) kill(m_pid, SIGKILL);
        if (m_reader.joinable()) m_reader.join();
    }

    // Waits until the output holds `text` (true) or the peer ended or the
    // time passed (false).
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_output.find(text) != std::string::npos || m_ended; }) &&
               m_output.find(text) != std::string::npos;
    }
    // The port of a peer that prints "listening <port>" once it listens; 0
    // when it does not.
    int WaitForPort(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (!WaitFor("listening ", limit) || !WaitFor("\n", limit)) return 0;
        const std::string out = Output();
        return std::atoi(out.c_str() + out.find("listening ") + 10);
    }
    bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_ended; });
    }
    bool Ended() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }
    std::string Output() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_output;
    }
    int Status() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }
    // Ends the peer's standard input (the echo server stops on it).
    void CloseInput() {
        if (m_input >= 0) close(m_input);
        m_input = -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    int m_status = -1;
    bool m_ended = false;
};

}  // namespace kvtest
