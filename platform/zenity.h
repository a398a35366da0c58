#pragma once
// The `zenity` helper program that shows the native panels: started with
// posix_spawn (no shell; every text is one argument), its standard output
// read through a pipe. Main thread only.
//
//  Z1. Exit status 0 is OK / yes, 1 cancel / no; anything else (it could not
//      show its panel, or was killed) is an error, exitCode -1.
//  Z2. The answer is the output without its final newline. An output longer
//      than 64 KiB is refused whole (an error), never cut.
#include <functional>
#include <string>
#include <vector>

namespace kvplatform {

struct ZenityResult {
    int exitCode = -1;  // Z1
    std::string output;
};

// An executable `zenity` is on PATH.
bool Zenity_Available();
// Starts zenity with `args` (after the program name); `done` runs from
// Zenity_Poll once it has exited. False when it could not start.
bool Zenity_Start(const std::vector<std::string>& args, std::function<void(const ZenityResult&)> done);
// Never blocks: reads the children's output and reaps those that exited,
// calling their `done` (which may start new children).
void Zenity_Poll();
// Runs zenity to its end (modal); exitCode -1 when it could not start.
ZenityResult Zenity_Run(const std::vector<std::string>& args);
// Children started and not yet reaped.
int Zenity_Running();
// Ends and reaps every child without answering (the program is ending).
void Zenity_StopAll();

}  // namespace kvplatform
