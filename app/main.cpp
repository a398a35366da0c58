// Tavrin's entry point: its start-up (app/start/program.h), then the
// platform layer's host runs the runtime over game.ios beside the program
// (or -game <file>).
#include "app/start/program.h"

int main(int argc, char** argv) { return tavrin::ProgramMain(argc, argv); }
