// Server text escaping: the exact codes and their order, and the round trip
// against Python's str.replace over random texts.
#include "app/records/server_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/python_oracle.h"

namespace {

// The table runs both ways: each left text must escape to the right one and come back. Mixed and
// doubled characters check that one code's output is not escaped again, which holds because no
// code contains any of the four escaped characters.
TEST(ServerText, Codes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"&", "FqFtDq[SMX]"},
        {"=", "VpJqGq[GXRVDY]"},
        {"+", "XeQjUb[OKXZ]"},
        {"%", "TjQkMb[WOULNPF]"},
        {"a&b=c+d%e", "aFqFtDq[SMX]bVpJqGq[GXRVDY]cXeQjUb[OKXZ]dTjQkMb[WOULNPF]e"},
        {"%%&&", "TjQkMb[WOULNPF]TjQkMb[WOULNPF]FqFtDq[SMX]FqFtDq[SMX]"},
        {"caf\xC3\xA9=1", "caf\xC3\xA9VpJqGq[GXRVDY]1"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(tavrin::SafeForServer(text), escaped);
        EXPECT_EQ(tavrin::SafeForServerReverse(escaped), text);
    }
    // A code that a user typed comes back as its character.
    EXPECT_EQ(tavrin::SafeForServerReverse(tavrin::SafeForServer("say FqFtDq[SMX]")), "say &");
}

TEST(ServerText, RoundTripAgainstPython) {
    // The fixed seed gives the same 300 texts on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    // Brackets and some letters of the codes are included to give near misses. A whole code cannot
    // arise, since each needs a letter missing here ("t", "J" or "Q"); one would come back as its
    // character and break the exact round trip. The literal is split because \xA9 would otherwise
    // take the following "abc" as more hex digits.
    const std::string alphabet =
        "&=+%[]FqVpXeTj \"\\\n\xC3\xA9"
        "abcXYZ019";
    std::string input;
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const int length = int(rng() % 40);
        for (int k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
        // Whole UTF-8 sequences only: drop a lone lead or continuation byte.
        std::string clean;
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\xC3' && k + 1 < text.size() && text[k + 1] == '\xA9') {
                clean += "\xC3\xA9";
                ++k;
            } else if (text[k] != '\xC3' && text[k] != '\xA9') {
                clean += text[k];
            }
        }
        texts.push_back(clean);
        // NUL ends each text and is not in the alphabet, so Python can split on it and empty texts
        // survive.
        input += clean;
        input += '\0';
    }
    const std::string escaped = kvtest::Python(R"(
import sys
codes = [('&', 'FqFtDq[SMX]'), ('=', 'VpJqGq[GXRVDY]'), ('+', 'XeQjUb[OKXZ]'), ('%', 'TjQkMb[WOULNPF]')]
out = []
for text in sys.stdin.buffer.read().decode('utf-8').split('\0')[:-1]:
    for c, code in codes: text = text.replace(c, code)
    out.append(text)
sys.stdout.buffer.write('\0'.join(out).encode('utf-8') + b'\0')
)",
                                               input);
    std::string ours;
    for (const std::string& text : texts) {
        const std::string safe = tavrin::SafeForServer(text);
        EXPECT_EQ(safe.find_first_of("&=+%"), std::string::npos) << text;
        EXPECT_EQ(tavrin::SafeForServerReverse(safe), text);
        ours += safe;
        ours += '\0';
    }
    EXPECT_EQ(ours, escaped);
}

}  // namespace
