#pragma once
// Starts a program (found on PATH) with its standard output on a pipe that
// the test reads.
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace kvtest {

// argv ends with a null; the program's output as a stream (fclose it), null
// when it could not start. *pid is the child's.
inline FILE* SpawnWithOutput(const char* const* argv, pid_t* pid) {
    int out[2];
    if (pipe(out) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int failed = posix_spawnp(pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return nullptr;
    }
    return fdopen(out[0], "r");
}

}  // namespace kvtest
