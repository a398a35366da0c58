// Scripts of other areas that the persistent controller calls, each in the
// form it has until its area's own replaces it: the marker on each names
// that area. They do nothing, but for the part of sc_upload_array the
// controller relies on.
#include "app/code.h"

// STAND-IN(sync): the upload of the queue; here the queue is emptied unsent.
KVL_SCRIPT(sc_upload_array) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(assets::object::ob_persistent)) KVL_SELF(upload_array) = kvl::Array{};
    return result;
}

// A script that does nothing.
#define TAVRIN_NOTHING_YET(name) \
    KVL_SCRIPT(name) {           \
        KVL_ENTER_SCRIPT();      \
        return result;           \
    }
TAVRIN_NOTHING_YET(sc_download_dashboard)                 // STAND-IN(sync): dashboard download
#undef TAVRIN_NOTHING_YET
