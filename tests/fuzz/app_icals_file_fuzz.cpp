// The iCal list's reader: any bytes give the list's texts in order, and a
// file written from them reads back the same and is no damage; a file
// whose list holds an element the reader passes over is damage.
#include <string>
#include <string_view>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ids = tavrin::ReadIcalIds(text);
    const bool decodes = tavrin::IcalsFileDecodes(text);
    if (decodes) KV_FUZZ_CHECK(tavrin::FileReader(text).IsObject());
    if (!ids) return 0;
    tavrin::FileList list;
    for (const std::string& id : *ids) list.push_back(id);
    tavrin::FileWriter w;
    w.Stamp(20245).Add("icals", list);
    KV_FUZZ_CHECK(tavrin::ReadIcalIds(w.Text()) == ids);
    KV_FUZZ_CHECK(tavrin::IcalsFileDecodes(w.Text()));
    return 0;
}
