// Tavrin's settings text: any bytes give settings whose hosts are bare
// names (or unset), whose website is an https address ending "/" (or
// unset), and one warning at most for each of the three checked values.
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> warnings;
    const tavrin::Settings s = tavrin::Settings::Parse(text, &warnings);
    KV_FUZZ_CHECK(s.host.empty() || tavrin::IsBareHost(s.host));
    KV_FUZZ_CHECK(s.publicFeedHost.empty() || tavrin::IsBareHost(s.publicFeedHost));
    KV_FUZZ_CHECK(s.websiteUrl.empty() || (s.websiteUrl.compare(0, 8, "https://") == 0 && s.websiteUrl.back() == '/'));
    KV_FUZZ_CHECK(s.Online() == !s.host.empty());
    KV_FUZZ_CHECK(warnings.size() <= 3);
    std::string body;
    s.AppendAccessKey(body);
    KV_FUZZ_CHECK(body.empty() == !s.HasAccessKey());
    return 0;
}
