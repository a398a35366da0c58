// The platform family's table. Its full order: 79 rows of this platform's
// own built-ins (virtual_key_add .. window_has_focus, then base64_encode ..
// sha1_file, then os_is_network_connected .. video_get_volume), 56 rows
// bound to the real-0 stub, 410 rows bound to the not-supported stub, and
// last the script runtime's internal built-ins (InitJavaScriptFunctions).
//
// Rows whose handlers are not written yet are absent, so until then the
// rows after them sit at lower numbers. Still to come: the virtual keys,
// cloud, URL, OS, display, device and mouse rows before the hashes; the OS,
// application surface, input recording and video rows after them; both
// stub runs.
#include "runtime/stdlib/vexo_functions.h"

#include "runtime/script/call/internal_functions.h"
#include "runtime/stdlib/hash_functions.h"

void InitVexoFunctions()
{
    InitHashFunctions();        // base64_encode .. sha1_file
    InitJavaScriptFunctions();  // @@NewKVLObject@@ .. @@SetStatic@@
}
