#pragma once
// A child process killed outright in the middle of its work, for the tests
// that a file is whole after a crash: the child runs `work` with the write
// end of a pipe, on which it writes its save folder and a line end before
// it starts writing files for ever; after `delay` microseconds it gets
// SIGKILL. The folder comes back in *save.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace apptest {

inline void KillMidway(void (*work)(int fd), useconds_t delay, std::string* save) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        work(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    save->clear();
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') *save += c;
    close(fds[0]);
    ASSERT_FALSE(save->empty());
    usleep(delay);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
}

}  // namespace apptest
