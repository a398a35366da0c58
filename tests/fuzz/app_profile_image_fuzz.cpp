// The profile picture file's reader: any bytes that are no JSON object give
// the whole text (the older layout); an object gives its "main" text or
// nothing, and a file written from that text reads back the same.
#include <string>
#include <string_view>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> picture = tavrin::ReadProfilePicture(bytes);
    if (!tavrin::FileReader(bytes).IsObject()) KV_FUZZ_CHECK(picture && *picture == bytes);
    if (picture) {
        tavrin::FileWriter w;
        w.Stamp(20245).Add("main", {*picture});
        const std::optional<std::string> again = tavrin::ReadProfilePicture(w.Text());
        // A zero byte ends a JSON text's value, as it ends a script string.
        KV_FUZZ_CHECK(again && *again == picture->substr(0, picture->find('\0')));
    }
    return 0;
}
