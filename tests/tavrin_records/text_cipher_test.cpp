// The text cipher against a Python rendering of its rule (code points as
// Python counts them), its round trip over every printable character at
// every key position, and the key table pinned by its SHA-256.
#include "app/records/text_cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/python_oracle.h"

namespace {

// Python enciphers and deciphers the text on stdin (key, NUL, text) and
// prints the code-point count and the two results in hexadecimal.
const char* const kPythonCipher = R"(
import sys
key, text = sys.stdin.buffer.read().decode('utf-8').split('\0', 1)
assert len(key) == 991
def v(c): return min(max(ord(c), 32), 126) - 32
enc = ''.join(chr(32 + (v(c) + v(key[i % 991])) % 95) for i, c in enumerate(text))
dec = ''.join(chr(32 + (95 + v(c) - v(key[i % 991])) % 95) for i, c in enumerate(text))
clamped = ''.join(chr(32 + v(c)) for c in text)
print(len(text))
print(enc.encode().hex())
print(dec.encode().hex())
print(clamped.encode().hex())
)";

std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Checks both directions of `text` against Python; returns the text as
// deciphering an enciphered copy must give it (control characters as space,
// others above 126 as "~").
std::string CheckAgainstPython(const std::string& text) {
    const std::string key(tavrin::kCipherKey, tavrin::kCipherKeyLength);
    const std::string out = kvtest::Python(kPythonCipher, key + '\0' + text);
    const size_t a = out.find('\n'), b = out.find('\n', a + 1), c = out.find('\n', b + 1);
    const std::string enciphered = tavrin::Encipher(text), deciphered = tavrin::Decipher(text);
    EXPECT_EQ(std::to_string(enciphered.size()), out.substr(0, a)) << "one character out per code point";
    EXPECT_EQ(deciphered.size(), enciphered.size());
    EXPECT_EQ(Hex(enciphered), out.substr(a + 1, b - a - 1));
    EXPECT_EQ(Hex(deciphered), out.substr(b + 1, c - b - 1));
    std::string clamped;
    for (size_t i = c + 1; i + 1 < out.size(); i += 2) clamped += char(std::stoi(out.substr(i, 2), nullptr, 16));
    return clamped;
}

TEST(TextCipher, KeyTableIsPinned) {
    const std::string key(tavrin::kCipherKey, tavrin::kCipherKeyLength);
    EXPECT_EQ(kvtest::Python("import sys, hashlib\nprint(hashlib.sha256(sys.stdin.buffer.read()).hexdigest())", key),
              "2ad0349eeec43dd13deae2996ee085e8017d44a78b0e0e2a2f15beb81a506d62");
}

TEST(TextCipher, EveryPrintableCharacterAtEveryKeyPositionRoundTrips) {
    // Block b holds 991 copies of character 32 + b, so each printable
    // character meets each key character once.
    std::string text;
    for (int b = 0; b < 95; ++b) text.append(size_t(tavrin::kCipherKeyLength), char(32 + b));
    const std::string enciphered = tavrin::Encipher(text);
    EXPECT_EQ(tavrin::Decipher(enciphered), text);
    EXPECT_EQ(CheckAgainstPython(text), text);
    for (const char ch : enciphered) ASSERT_TRUE(ch >= 32 && ch <= 126);
}

TEST(TextCipher, ControlAndNonAsciiCharactersCountAsSpaceAndTilde) {
    // A line feed, a tab, an accented letter, a four-byte emoji, DEL and a
    // three-byte character between printable ones.
    const std::string text =
        "a\nb\tc\xC3\xA9"
        "d\xF0\x9F\x98\x80"
        "e\x7F"
        "f\xE2\x82\xAC";
    const std::string restored = tavrin::Decipher(tavrin::Encipher(text));
    EXPECT_EQ(restored, "a b c~d~e~f~");
    EXPECT_EQ(CheckAgainstPython(text), restored);
}

TEST(TextCipher, MatchesPythonOnMixedText) {
    // Longer than the key, so positions wrap; printable, control and
    // characters of every UTF-8 length.
    std::mt19937 rng(7);
    const char* const pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n", "\t", "\x1F", "\x7F"};
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        if (rng() % 8 == 0)
            text += pieces[rng() % std::size(pieces)];
        else
            text += char(32 + rng() % 95);
    }
    const std::string clamped = CheckAgainstPython(text);
    EXPECT_EQ(tavrin::Decipher(tavrin::Encipher(text)), clamped);

    // Printable turns of the key around one turn that holds a non-ASCII
    // character, and text ending inside a character's turn.
    std::string turns;
    for (int i = 0; i < 3 * tavrin::kCipherKeyLength; ++i) turns += char(32 + (i * 7) % 95);
    turns.insert(1500, "\xC3\xA9");
    turns += "\xE2\x82\xAC";
    EXPECT_EQ(tavrin::Decipher(tavrin::Encipher(turns)), CheckAgainstPython(turns));
}

TEST(TextCipher, KeyPositionsAndEdges) {
    EXPECT_EQ(tavrin::Encipher(""), "");
    EXPECT_EQ(tavrin::Decipher(""), "");
    // Character 992 uses the first key character again.
    const std::string same = tavrin::Encipher(std::string(992, 'q'));
    EXPECT_EQ(same[0], same[991]);
    EXPECT_NE(same[0], same[1]);  // distinct neighbouring key characters
    // Spaces (value 0) encipher to the key itself.
    EXPECT_EQ(tavrin::Encipher(std::string(991, ' ')), std::string(tavrin::kCipherKey, tavrin::kCipherKeyLength));
    // "~" under a key value of 94 ("~" in the key) wraps to "}".
    const std::string key(tavrin::kCipherKey, tavrin::kCipherKeyLength);
    const size_t at = key.find('~');
    ASSERT_NE(at, std::string::npos);
    const std::string tilde = tavrin::Encipher(std::string(at + 1, '~'));
    EXPECT_EQ(tilde[at], '}');
    EXPECT_EQ(tavrin::Decipher(tilde), std::string(at + 1, '~'));
    // A stray continuation byte is no character, as string_length counts.
    EXPECT_EQ(tavrin::Encipher("\x80"
                               "a")
                  .size(),
              1u);
    // Pure: the same text gives the same result every time.
    EXPECT_EQ(tavrin::Encipher("same text"), tavrin::Encipher("same text"));
}

}  // namespace
