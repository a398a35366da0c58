// The readers of the system's own text files (os-release, the route table,
// hardware addresses) and of locale names and language lists: any bytes give
// an answer in range; an address read writes back as text that reads the same.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/system_info.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const int64_t version = kvplatform::OsReleaseVersion(text);
    KV_FUZZ_CHECK(version >= -1 && version < (int64_t(128) << 24));
    KV_FUZZ_CHECK(kvplatform::KernelReleaseVersion(text) >= 0);

    const kvplatform::LocaleParts locale = kvplatform::ParseLocale(text);
    KV_FUZZ_CHECK(!locale.language.empty());
    for (char c : locale.language) KV_FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(c)) && !std::isupper(c));
    for (char c : locale.region) KV_FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(c)) && !std::islower(c));

    const std::string language = kvplatform::PreferredLanguage(text, text.substr(size / 2));
    KV_FUZZ_CHECK(!language.empty());
    for (char c : language) KV_FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(c)) && !std::isupper(c));

    kvplatform::RouteTableHasNetwork(text);
    uint8_t mac[6], again[6];
    if (kvplatform::ParseHardwareAddress(text, mac)) {
        KV_FUZZ_CHECK(size >= 17);
        const std::string written = kvplatform::HardwareAddressText(mac);
        KV_FUZZ_CHECK(kvplatform::ParseHardwareAddress(written, again));
        KV_FUZZ_CHECK(std::equal(mac, mac + 6, again));
    }
    return 0;
}
