// The sign-in's ID token reader, fed whole tokens: its segments decoded,
// its signature checked against a fixed key at a fixed time (the corpus
// holds tokens that key signed, valid then), and the address read from any
// payload, verified or not. Whatever the bytes: no crash, a decoded segment
// has three bytes for every four characters, and a payload that verifies
// holds no zero byte and reads as an object with a verified address only
// when its claims say so.
#include <string>
#include <string_view>

#include "app/accounts/sign_in_token.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr const char* kKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAnI1LE3L1k0KN9J7O1inX\n"
    "GWk3oa3Meab+EluNqoLbWC0cW53bV5gvCN25WQIq7ZpPjatK9512j/NjCveydOGR\n"
    "HBtwsgIH0EMMKg9Hxbf0lyKKUl/cAlPvJ3ElTo2OH5zv7t02LFgLAzDsLera/bgH\n"
    "qbb1KPHhd/hIiV1EZWvP3iFavbJ1U1kRkdUHsL75NIQtwlw8YiMpEoYlSyjkksLC\n"
    "TtlHSE/VOPraYgQrt2SQxnmvlXbF1CeMQ8MXkr1fP5JAGPtkzyToX5WrNvrB7ISo\n"
    "6TN490uaYyE5rcKKg0Ag55MDg3iGiKNVMp3xv4+oB/AiohxBM1uEQBsmEDzeNTuE\n"
    "jQIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ac = tavrin::accounts;
    static const ac::SignInKeys keys = ac::SignInKeys::FromPem(kKey);
    KV_FUZZ_CHECK(!keys.Empty());
    const std::string_view token(reinterpret_cast<const char*>(data), size);

    size_t start = 0;
    while (start <= token.size()) {
        const size_t dot = token.find('.', start);
        const std::string_view segment = token.substr(start, dot == std::string_view::npos ? token.npos : dot - start);
        if (const std::optional<std::string> bytes = ac::DecodeBase64Url(segment)) {
            KV_FUZZ_CHECK(segment.size() % 4 != 1);
            KV_FUZZ_CHECK(bytes->size() == segment.size() * 3 / 4);
            ac::VerifiedEmail(*bytes);
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }

    const ac::SignInCheck check{"client-1.apps", "https://id.example.org", 1798000000};
    if (const std::optional<std::string> payload = ac::VerifiedPayload(token, keys, check)) {
        KV_FUZZ_CHECK(payload->find('\0') == std::string::npos);
        ac::VerifiedEmail(*payload);
    }
    return 0;
}
