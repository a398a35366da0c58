/*
 * Formats a fault text into a fixed buffer, cutting it at 1023 characters, and passes it to the
 * installed receiver or, without one, the debug console.
 */
#include "runtime/core/error_report.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/core/console.h"
#include "runtime/core/seams.h"

void (*g_pCoreErrorReport)(const char* text) = nullptr;
KV_SEAM_POINTER(g_pCoreErrorReport);

void Core_ReportError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_pCoreErrorReport)
        g_pCoreErrorReport(text);
    else
        dbg_csol->Output("%s", text);
}
