#pragma once
// Console objects: all diagnostic text of the runtime goes through one of
// these, printf style. dbg_csol and rel_csol name the real console,
// init_csol a console that swallows everything.

class tagIConsole {
public:
    virtual ~tagIConsole() = default;
    virtual bool Create(const char* title, bool flag) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};
using IConsole = tagIConsole;

extern tagIConsole* dbg_csol;
extern tagIConsole* rel_csol;
extern tagIConsole* init_csol;
