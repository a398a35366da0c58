#pragma once
// Tavrin's start-up: what the program does before the runtime runs, and the
// entry main() calls. Anything that runs Tavrin in this process (the
// program itself, its in-process test harness) starts through here.
#include "runtime/script/call/link.h"

namespace tavrin {

// Before the runtime runs: a peer that closes a socket or pipe must not end
// the program, and the settings are read (app/settings/settings.h) and the
// HTTP client given their CA file.
void PrepareProgram();

// The application's compiled code (the link unit, app/link.h), handed to the
// host (platform/host.h H7).
TInitLLVM Application();

// The whole program: PrepareProgram, then the host's run of the command line
// with Application(). Its exit status.
int ProgramMain(int argc, const char* const* argv);

}  // namespace tavrin
