/*
 * Sends diagnostic text to standard output and to the optional receivers, and holds the runtime's
 * small text helpers. Output formats through OutputV, while OutputText takes finished bytes; both
 * write standard output themselves and then hand a length-limited text to Deliver, which serves
 * the hooks, the system log and the file. The global settings are read again on every call, so a
 * change applies from the next text on.
 */
#include "runtime/core/console.h"

#include <syslog.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"

// ---- state -----------------------------------------------------------------

namespace {
// The process's console; it is the debug console, so it appends to the
// -debugoutput file when that was given.
TConsole g_console(true);
}  // namespace

DummyConsole g_dummyConsole;
// Both names share one object built with debug true, so text sent through either follows the debug
// file settings.
tagIConsole* dbg_csol = &g_console;
tagIConsole* rel_csol = &g_console;
tagIConsole* init_csol = &g_dummyConsole;

// With these defaults only standard output receives text. The file receivers need both their flag
// and a file name.
bool g_fInhibitDefaultOutput = false;
void (*g_pOutputFunc)(const char* text, size_t length, bool lineEnd) = nullptr;
KV_SEAM_POINTER(g_pOutputFunc);
void (*g_pDebuggerOutputFunc)(const char* text, size_t length, bool lineEnd) = nullptr;
KV_SEAM_POINTER(g_pDebuggerOutputFunc);
bool g_OutputDebugOutput = false;
bool g_DebugConsoleOutput = false;
const char* g_DebugConsoleOutputFileName = nullptr;
bool g_ConsoleOutput = false;
bool g_fVerboseConsole = false;
const char* g_ConsoleOutputFileName = nullptr;

char g_LastSpineError[1024];
int g_SpineErrorCount = 0;

// ---- TConsole --------------------------------------------------------------

void TConsole::Output(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    OutputV(format, ap);
    va_end(ap);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (!format) return;
    va_list copy;
    // Printing to standard output consumes args, so the second formatting pass needs its own copy,
    // taken beforehand.
    va_copy(copy, args);
    if (!g_fInhibitDefaultOutput) std::vfprintf(stdout, format, args);
    char text[kConsoleBufferSize];
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    std::fflush(stdout);
    // The length is measured in the buffer because vsnprintf returns the uncut length, which can
    // exceed the buffer.
    Deliver(text, std::strlen(text), false);
}

// For 5000 bytes with a line end, standard output gets all of them and the other receivers get
// 4094 plus the line end.
void TConsole::OutputText(const char* text, size_t length, bool lineEnd) {
    if (!g_fInhibitDefaultOutput) {
        std::fwrite(text, 1, length, stdout);
        if (lineEnd) std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // Cut as the formatted form's buffer would, line end included; the
    // receivers take the line end apart, so the text is not copied.
    Deliver(text, std::min(length, size_t(kConsoleBufferSize) - 1 - (lineEnd ? 1 : 0)), lineEnd);
}

void TConsole::Deliver(const char* text, size_t length, bool lineEnd) {
    if (g_pOutputFunc) g_pOutputFunc(text, length, lineEnd);
    if (g_pDebuggerOutputFunc) g_pDebuggerOutputFunc(text, length, lineEnd);
    // The precision bounds the read, since text need not be zero-terminated at length.
    if (g_OutputDebugOutput) syslog(LOG_USER | LOG_DEBUG, "%.*s%s", int(length), text, lineEnd ? "\n" : "");

    bool toFile = m_debug ? g_DebugConsoleOutput : g_ConsoleOutput;
    const char* name = m_debug ? g_DebugConsoleOutputFileName : g_ConsoleOutputFileName;
    if (toFile && name) {
        // Opening and closing around each text gets it out of the stdio buffer at once. If the
        // file cannot be opened, only this copy is dropped.
        if (FILE* f = std::fopen(name, "a+")) {
            std::fwrite(text, 1, length, f);
            if (lineEnd) std::fputc('\n', f);
            std::fclose(f);
        }
    }
}

// ---- text helpers ----------------------------------------------------------

char* _itoa(int value, char* buffer, int base) {
    if (base < 2 || base > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // Index 35 + remainder: negative remainders pick the mirrored digits, so
    // no negation (and no overflow for INT_MIN) is needed.
    static const char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
    char* p = buffer;
    int v = value;
    // Digits come out lowest first and are reversed below. For -255 in base 16 both remainders are
    // -15, index 20, 'f'; with the sign that makes "ff-", then "-ff". Testing at the end lets 0
    // produce one digit.
    do {
        *p++ = kDigits[35 + v % base];
        v /= base;
    } while (v != 0);
    if (value < 0) *p++ = '-';
    *p = 0;
    for (char *a = buffer, *b = p - 1; a < b; ++a, --b) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    return buffer;
}

char* strlwr(char* text) {
    // Going through unsigned char keeps the classification call from receiving a negative value
    // where char is signed.
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
        if (*p < 0x80 && std::isupper(*p)) *p = static_cast<unsigned char>(std::tolower(*p));
    return text;
}

char* strupr(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
        if (*p < 0x80 && std::islower(*p)) *p = static_cast<unsigned char>(std::toupper(*p));
    return text;
}

uint16_t* ASCIIToUnicode(const char* text) {
    size_t n = std::strlen(text);
    auto* out = static_cast<uint16_t*>(MemoryManager::Alloc((n + 1) * sizeof(uint16_t), __FILE__, __LINE__, true));
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    out[n] = 0;
    return out;
}

// Undoes ASCIIToUnicode, as 0xFF80 becomes 0x80 again; other wide units lose their high byte, so
// 0x0141 becomes 0x41.
char* UnicodeToASCII(const uint16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    auto* out = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, true));
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    out[n] = 0;
    return out;
}

void ReportSpineError(const char* message) {
    dbg_csol->Output("Spine Error:%s\n", message);
    // The message is passed as an argument, so percent signs in it are not taken as format
    // directives.
    std::snprintf(g_LastSpineError, sizeof g_LastSpineError, "%s", message);
    ++g_SpineErrorCount;
}
