#pragma once
// A local server process for HTTP tests: a program that prints the port it
// listens on (127.0.0.1) as its first line, then serves until stopped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace kvtest {

struct LocalHttpServer {
    pid_t pid = -1;
    int port = 0;

    // Runs argv (looked up on PATH) and reads the port; false when it does not start.
    bool Start(std::vector<std::string> argv) {
        int out[2];
        if (pipe(out) != 0) return false;
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid = -1;
            return false;
        }
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        port = atoi(line.c_str());
        return port > 0;
    }
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    std::string Url(const char* scheme, const char* host, const char* path) const {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
    }
};

}  // namespace kvtest
