// The crash report's password blanking, fed a password and a text: the first
// byte is the password's length, the bytes after it the password, the rest
// the text (any bytes: malformed UTF-8, repeats nested in each other). The
// blanked text, and a whole report holding the text in each of its free
// fields (blanking the password and its second half), hold the passwords in
// none of their forms: plain, escaped for the server, inside a JSON string
// once, twice and three times, the two escapes one inside the other, and
// percent-encoded.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    // A second password, as a teacher's session holds its students': the
    // password's second half (none for one byte).
    const std::string_view second = password.substr(password.size() / 2 + (password.size() == 1));
    const std::vector<std::string> forms = tavrin::PasswordForms(password);
    KV_FUZZ_CHECK(password.empty() == forms.empty());
    if (!password.empty()) {
        // The forms the blanking must take, computed here on their own.
        const std::string escaped = tavrin::SafeForServer(password);
        const std::string json = tavrin::JsonEscaped(password);
        const std::string jsonInJson = tavrin::JsonEscaped(json);
        for (const std::string& f : {std::string(password), escaped, json, jsonInJson, tavrin::JsonEscaped(jsonInJson),
                                     tavrin::JsonEscaped(escaped), tavrin::SafeForServer(json)})
            KV_FUZZ_CHECK(std::find(forms.begin(), forms.end(), f) != forms.end());
    }
    auto holdsNone = [](std::string_view t, const std::vector<std::string>& parts) {
        for (const std::string& part : parts)
            if (t.find(part) != std::string_view::npos) return false;
        return true;
    };

    const std::string blanked = tavrin::BlankPassword(text, password);
    KV_FUZZ_CHECK(blanked.size() <= text.size());
    KV_FUZZ_CHECK(holdsNone(blanked, forms));
    // A text without any form stays as it was.
    if (holdsNone(text, forms)) KV_FUZZ_CHECK(blanked == text);
    if (password.empty()) return 0;

    std::vector<std::string> both = forms;
    for (std::string& f : tavrin::PasswordForms(second)) both.push_back(std::move(f));
    tavrin::CrashFacts facts;
    facts.osName = text;
    facts.versionText = text;
    facts.accountName = text;
    facts.roomName = text;
    facts.longMessage = facts.script = facts.stacktrace = text;
    facts.udid = text;
    facts.passwords = {password, second};
    const std::string report = tavrin::CrashReport(facts);
    KV_FUZZ_CHECK(holdsNone(report, both));
    return 0;
}
