// Tavrin's entry point: the platform layer's host runs the runtime over
// game.ios beside the program (or -game <file>), with the program's code.
#include <csignal>

#include "app/link.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    // A peer that closes a socket or pipe must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    return kvplatform::HostMain(argc, argv, tavrin::InitLink);
}
