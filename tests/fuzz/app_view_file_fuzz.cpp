// The view file's reader: any bytes give view settings of the right kinds,
// and a file written from them reads back the same and is no damage.
#include <string_view>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tavrin::ViewRead v = tavrin::ReadView(std::string_view(reinterpret_cast<const char*>(data), size));
    KV_FUZZ_CHECK(v.hasView || (!v.roomName && !v.days && !v.viewDate));
    if (v.roomName && v.dayDisplayType) {
        tavrin::FileWriter w;
        w.Add("view", {*v.roomName, 1.0, 2.0, 2.0}).Add("day", {*v.dayDisplayType});
        const tavrin::ViewRead again = tavrin::ReadView(w.Text());
        // A \u0000 in the file ends the text, so the text has no zero byte.
        KV_FUZZ_CHECK(again.roomName == v.roomName && again.dayDisplayType == v.dayDisplayType);
        KV_FUZZ_CHECK(again.days == 1.0 && again.viewDate == 2.0);
        KV_FUZZ_CHECK(!again.damaged);
    }
    return 0;
}
