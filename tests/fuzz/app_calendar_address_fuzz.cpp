// The add-calendars window's reading of a typed address and of a listed
// calendar's file path (a line of the server's list): whatever the bytes,
// an id it accepts names a plain file of the account's folder, a feed id
// starts "g_", and the "%40" repair replaces at most one code.
#include <string>
#include <string_view>

#include "app/windows/window_rules.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace tavrin::windows;
    const std::string repaired = RepairedAddress(text);
    KV_FUZZ_CHECK(repaired.size() == text.size() || repaired.size() + 2 == text.size());
    for (const std::string_view host : {std::string_view("calendar.example.com"), std::string_view("")}) {
        const auto id = GoogleCalendarId(repaired, host);
        if (!id) continue;
        KV_FUZZ_CHECK(!host.empty());
        KV_FUZZ_CHECK(id->compare(0, 2, "g_") == 0);
        KV_FUZZ_CHECK(IsSafeFileStem(*id));
        KV_FUZZ_CHECK(id->find('/') == std::string::npos && id->find("..") == std::string::npos);
    }
    for (const std::string_view slash : {std::string_view("/"), std::string_view("\\")}) {
        const auto id = ListedCalendarId(text, slash);
        if (!id) continue;
        KV_FUZZ_CHECK(IsSafeFileStem(*id) && id->find('.') == std::string::npos);
    }
    return 0;
}
