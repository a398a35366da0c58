// Scripts of other areas that the persistent controller calls, each in the
// form it has until its area's own replaces it: the marker on each names
// that area. They do nothing.
#include "app/code.h"

// A script that does nothing.
#define TAVRIN_NOTHING_YET(name) \
    KVL_SCRIPT(name) {           \
        KVL_ENTER_SCRIPT();      \
        return result;           \
    }
TAVRIN_NOTHING_YET(sc_download_dashboard)                 // STAND-IN(sync): dashboard download
TAVRIN_NOTHING_YET(sc_load_account)                       // STAND-IN(accounts): account opening
#undef TAVRIN_NOTHING_YET
