#pragma once
// Every built-in registered as the start-up registers them, with the
// registration's console lines kept out of the test output.
#include "runtime/core/console.h"
#include "runtime/run/builtin_registry_init.h"
#include "tests/support/capture_console.h"

namespace kvtest {

inline void InitAllBuiltinsQuiet() {
    CaptureConsole console;
    tagIConsole* saved = init_csol;
    init_csol = &console;
    InitKVLFunctions();
    init_csol = saved;
}

}  // namespace kvtest
