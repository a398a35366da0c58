#pragma once
// Faults of a caller that core code finds (a job token released twice, ...).
// Core cannot raise a script runtime error itself: it reports through the
// receiver that start-up installs (InstallRuntimeServices: the script layer's
// runtime error). Without one the text goes to the debug console.

// Receives the formatted text.
extern void (*g_pCoreErrorReport)(const char* text);

void Core_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
