// The platform's host with no compiled code of its own. The tests that run
// data files of their own (bytecode, or no code at all) through the whole
// program path (command line, window, frame loop, exit status) run this
// program: Tavrin links its code to its own game.ios and refuses others.
#include <csignal>

#include "platform/host.h"

int main(int argc, char** argv) {
    // A peer that closes a socket or pipe must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    return kvplatform::HostMain(argc, argv, nullptr);
}
