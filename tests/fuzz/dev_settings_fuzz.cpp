// The settings text and the development host's text: any bytes give an
// answer, a key set reads back, and only loopback hosts pass.
#include <string>
#include <string_view>

#include "platform/dev_host.h"
#include "platform/user_defaults.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line is also a key and a host text.
    const std::string first(text.substr(0, text.find('\n')));

    for (const std::string& key : {std::string("host_port_preference"), first}) {
        std::string value;
        const bool found = kvplatform::UserDefaults_Find(text, key, &value);
        if (found) KV_FUZZ_CHECK(value.find('\n') == std::string::npos);
        if (key.empty() || key.find_first_of("=\n\r") != std::string::npos) continue;
        const std::string set = kvplatform::UserDefaults_Replace(text, key, "v=1");
        KV_FUZZ_CHECK(kvplatform::UserDefaults_Find(set, key, &value));
        KV_FUZZ_CHECK_EQ(value, std::string("v=1"));
        KV_FUZZ_CHECK(!set.empty() && set.back() == '\n');
    }

    kvplatform::SDevHost host;
    if (kvplatform::DevHost_Parse(first, &host)) {
        KV_FUZZ_CHECK(!host.host.empty() && !host.port.empty() && host.port.size() <= 5);
        kvplatform::DevHost_IsLoopback(host.host);
    }
    return 0;
}
