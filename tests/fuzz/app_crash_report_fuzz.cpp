// The crash report's password blanking, fed a password and a text: the first
// byte is the password's length, the bytes after it the password, the rest
// the text (any bytes: malformed UTF-8, repeats nested in each other). The
// blanked text, and a whole report holding the text in each of its free
// fields, hold the password in none of its forms: plain, escaped for the
// server, escaped inside a JSON string, and escaped twice (JSON text inside
// a JSON string).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/start/crash_report.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t length = std::min<size_t>(uint8_t(input[0]), size - 1);
    const std::string_view password = input.substr(1, length);
    const std::string_view text = input.substr(1 + length);
    const std::string escaped = tavrin::SafeForServer(password);
    const std::string json = tavrin::JsonEscaped(password);
    const std::string jsonInJson = tavrin::JsonEscaped(json);

    const std::string blanked = tavrin::BlankPassword(text, password);
    KV_FUZZ_CHECK(blanked.size() <= text.size());
    if (password.empty()) {
        KV_FUZZ_CHECK(blanked == text);
        return 0;
    }
    KV_FUZZ_CHECK(blanked.find(password) == std::string::npos);
    KV_FUZZ_CHECK(blanked.find(escaped) == std::string::npos);
    KV_FUZZ_CHECK(blanked.find(json) == std::string::npos);
    KV_FUZZ_CHECK(blanked.find(jsonInJson) == std::string::npos);
    // A text without any form stays as it was.
    if (text.find(password) == std::string_view::npos && text.find(escaped) == std::string_view::npos &&
        text.find(json) == std::string_view::npos && text.find(jsonInJson) == std::string_view::npos)
        KV_FUZZ_CHECK(blanked == text);

    tavrin::CrashFacts facts;
    facts.osName = text;
    facts.versionText = text;
    facts.accountName = text;
    facts.roomName = text;
    facts.longMessage = facts.script = facts.stacktrace = text;
    facts.udid = text;
    facts.password = password;
    const std::string report = tavrin::CrashReport(facts);
    KV_FUZZ_CHECK(report.find(password) == std::string::npos);
    KV_FUZZ_CHECK(report.find(escaped) == std::string::npos);
    KV_FUZZ_CHECK(report.find(json) == std::string::npos);
    KV_FUZZ_CHECK(report.find(jsonInJson) == std::string::npos);
    return 0;
}
