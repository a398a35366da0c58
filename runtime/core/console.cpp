// Temporary stand-in: writes to standard output until the real console lands.
#include "runtime/core/console.h"

#include <cstdarg>
#include <cstdio>

namespace {
class StdoutConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char* format, ...) override
    {
        va_list ap; va_start(ap, format); std::vfprintf(stdout, format, ap); va_end(ap);
    }
};
class SilentConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char*, ...) override {}
};
StdoutConsole g_console;
SilentConsole g_silent;
}

tagIConsole* dbg_csol = &g_console;
tagIConsole* rel_csol = &g_console;
tagIConsole* init_csol = &g_silent;
