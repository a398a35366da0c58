#pragma once
// Console objects: all diagnostic text of the runtime goes through one of
// these, printf style. dbg_csol and rel_csol name the real console (one
// TConsole), init_csol a console that swallows everything. The small text
// helpers of the runtime's common unit (_itoa, case conversion, 8/16-bit
// string conversion) and the skeletal-animation error reporter live here too.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Virtual slots in this order: destructor, deleting destructor, Create, Output.
class tagIConsole {
public:
    virtual ~tagIConsole() = default;
    virtual bool Create(const char* title, bool flag) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // `length` bytes of text as they are (no formatting), then a line end
    // when asked: what Output("%.*s\n", ...) would write.
    virtual void OutputText(const char* text, size_t length, bool lineEnd) {
        Output(lineEnd ? "%.*s\n" : "%.*s", int(length), text);
    }
};
using IConsole = tagIConsole;

// The real console. Output goes to standard output, the output hook, the
// system log and the -output / -debugoutput files as the settings below say.
// Safe on any thread: formatting uses a stack buffer only.
class TConsole : public tagIConsole {
public:
    // Debug consoles append to the -debugoutput file, others to -output.
    explicit TConsole(bool debug = false) : m_debug(debug) {}
    bool Create(const char*, bool) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
    // Without formatting, and standard output flushed only when written to.
    void OutputText(const char* text, size_t length, bool lineEnd) override;

    bool m_debug;

private:
    // The cut text (`length` bytes, then a line end when asked) to the
    // receivers other than standard output.
    void Deliver(const char* text, size_t length, bool lineEnd);
};

// Swallows everything (init_csol).
class DummyConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char*, ...) override {}
};

extern tagIConsole* dbg_csol;
extern tagIConsole* rel_csol;
extern tagIConsole* init_csol;
extern DummyConsole g_dummyConsole;

// Texts longer than this (terminator included) are cut for every output but
// standard output, which gets the whole text.
constexpr int kConsoleBufferSize = 4096;

// Output settings, set by the start-up from the command line; read on any
// thread, so set them before threads start.
extern bool g_fInhibitDefaultOutput;              // no standard output
// Extra receiver of every text, called once per output with `length` bytes
// (not zero-terminated) that a line end follows when `lineEnd` is set.
extern void (*g_pOutputFunc)(const char* text, size_t length, bool lineEnd);
// The remote debugger's receiver of every text (the same form), for its
// console forwarding.
extern void (*g_pDebuggerOutputFunc)(const char* text, size_t length, bool lineEnd);
extern bool g_OutputDebugOutput;                  // copy to the system log
extern bool g_DebugConsoleOutput;                 // -debugoutput given
extern const char* g_DebugConsoleOutputFileName;  // not owned
extern bool g_ConsoleOutput;                      // -output given
// -debug (or options.ini's debug flag): also the long lists (the GL
// extensions) and the optional files that are missing.
extern bool g_fVerboseConsole;
extern const char* g_ConsoleOutputFileName;       // not owned

// Digits of value in base 2..36, lower case, "-" before negative values in
// every base; other bases give "". buffer must hold 34 bytes for base 2.
char* _itoa(int value, char* buffer, int base);
// In-place case conversion of the bytes the C library classifies in the
// current locale; bytes 0x80 and above are left alone. Return text.
char* strlwr(char* text);
char* strupr(char* text);
// New strings from the memory manager (caller frees with KV_FREE).
// ASCIIToUnicode widens each byte with its sign (0x80 -> 0xFF80).
uint16_t* ASCIIToUnicode(const char* text);
// Keeps the low byte of each unit up to the first 0 unit.
char* UnicodeToASCII(const uint16_t* text);

// Skeletal-animation errors: shown on the debug console, the last one kept
// (at most 1023 characters) and counted for the start-up.
void ReportSpineError(const char* message);
extern char g_LastSpineError[1024];
extern int g_SpineErrorCount;
