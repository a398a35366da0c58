#include "runtime/core/hash.h"

#include "runtime/core/console.h"

// The runtime's assertion report: the failure is reported on the
// debug console and the caller repairs what it can.
void Hash_ReportAssert(const char* what, const char* file, int line) {
    dbg_csol->Output("Assertion failed: %s (%s:%d)\n", what, file, line);
}
