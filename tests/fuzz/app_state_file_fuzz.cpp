// The state file's reader: any bytes give a window with sizes above 0 or
// none, and numbers or texts only.
#include <string_view>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tavrin::StateRead s = tavrin::ReadState(std::string_view(reinterpret_cast<const char*>(data), size));
    if (s.window) KV_FUZZ_CHECK((*s.window)[2] > 0 && (*s.window)[3] > 0);
    if (s.window) {
        tavrin::FileWriter w;
        w.Add("window", {(*s.window)[0], (*s.window)[1], (*s.window)[2], (*s.window)[3]});
        const tavrin::StateRead again = tavrin::ReadState(w.Text());
        bool finite = true;
        for (const double d : *s.window) finite = finite && d - d == 0;
        if (finite) KV_FUZZ_CHECK(again.window == s.window);
    }
    return 0;
}
