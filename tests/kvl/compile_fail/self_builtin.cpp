// Must not compile: x is a built-in variable, which KVL_SELF refuses (the
// facade's F6). The CTest KvlSelfOnABuiltinFailsToCompile expects the
// static_assert's text; KvlSelfOnACellCompiles builds the same file with
// CF_CELL_ONLY, a variable that lives in a cell, and expects success.
#include "runtime/kvl/kvl.h"

#define CF_VARIABLES(X) X(x) X(steps)
#define CF_BUILTINS(X)
#define CF_CODE(SCRIPT, FUNCTION, EVENT) SCRIPT(sc_move)
KVL_APPLICATION(CF_VARIABLES, CF_BUILTINS, CF_CODE);

KVL_SCRIPT(sc_move) {
    KVL_ENTER_SCRIPT();
#ifdef CF_CELL_ONLY
    KVL_SELF(steps) += 1;
    KVL_BUILTIN(x) += 1;
#else
    KVL_SELF(x) += 1;
#endif
    return result;
}
