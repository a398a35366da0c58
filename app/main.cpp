// Tavrin's entry point: the platform layer's host runs the runtime over
// game.ios beside the program (or -game <file>).
#include "platform/host.h"

int main(int argc, char** argv) { return kvplatform::HostMain(argc, argv); }
