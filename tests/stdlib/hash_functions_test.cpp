// Base64, MD5 and SHA-1 built-ins. Python's hashlib and base64 are the oracles.
#include "runtime/stdlib/hash_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/digest_text.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using buftest::Call;
using buftest::Python;
using buftest::WriteAll;

namespace {

// Adds the hash built-ins to the scratch-folder fixture, whose save and game folders the file
// digest tests write to.
class HashFunctions : public buftest::ScratchFolders {
protected:
    static void SetUpTestSuite() {
        buftest::ScratchFolders::SetUpTestSuite();
        // Suite set-up can run more than once in a process when tests are repeated; the flag keeps
        // the built-ins from being registered twice.
        static bool registered = false;
        if (!registered) InitHashFunctions();
        registered = true;
    }
};

TEST_F(HashFunctions, Base64_TextsBothWays) {
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"", ""},
        {"h\xC3\xA9llo w\xC3\xB6rld", "aMOpbGxvIHfDtnJsZA=="},
    };
    // Lengths three and two cover output without padding and with one '='. The accented text shows
    // that the UTF-8 bytes are encoded, not the characters.
    for (const Case& c : cases) {
        EXPECT_EQ(Call("base64_encode", {c.text}).Text(), c.encoded) << c.text;
        EXPECT_EQ(Call("base64_decode", {c.encoded}).Text(), c.text) << c.encoded;
    }
    // Decoding stops at the space instead of skipping it. "YW" holds 12 bits, enough for the one
    // byte 'a'; skipping would have given "abc".
    EXPECT_EQ(Call("base64_decode", {"YW Jj"}).Text(), "a");
    EXPECT_EQ(Call("base64_decode", {"YQBi"}).Text(), "a");  // ends at the first zero byte
    EXPECT_EQ(Call("base64_encode", {12}).Text(), "MTI=");   // numbers as their text
}

TEST_F(HashFunctions, Digests_OfUtf8Bytes) {
    EXPECT_EQ(Call("md5_string_utf8", {""}).Text(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Call("sha1_string_utf8", {"abc"}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Holds a two-byte and a four-byte character. The Python side writes them as escapes, so the
    // command itself stays plain ASCII.
    std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    EXPECT_EQ(Call("md5_string_utf8", {text}).Text(),
              Python("import hashlib; print(hashlib.md5(\"caf\\u00e9 \\U0001F600\".encode()).hexdigest())"));
    EXPECT_EQ(Call("sha1_string_utf8", {text}).Text(),
              Python("import hashlib; print(hashlib.sha1(\"caf\\u00e9 \\U0001F600\".encode()).hexdigest())"));
}

TEST_F(HashFunctions, Digests_OfTheSixteenBitForm) {
    EXPECT_EQ(Call("md5_string_unicode", {"A"}).Text(),
              Python("import hashlib; print(hashlib.md5(b\"A\\0\").hexdigest())"));
    // U+1F600 gives its low 16 bits, then its high bits, each a little-endian unit.
    std::string units =
        "import struct,hashlib; b = \"caf\\u00e9\".encode(\"utf-16-le\") + "
        "struct.pack(\"<HH\", 0xF600, 0x1); print(hashlib.%s(b).hexdigest())";
    // The script text has a single %s, filled with the hash name, so both digests are checked
    // against the same bytes.
    char code[512];
    std::snprintf(code, sizeof code, units.c_str(), "md5");
    EXPECT_EQ(Call("md5_string_unicode", {"caf\xC3\xA9\xF0\x9F\x98\x80"}).Text(), Python(code));
    std::snprintf(code, sizeof code, units.c_str(), "sha1");
    EXPECT_EQ(Call("sha1_string_unicode", {"caf\xC3\xA9\xF0\x9F\x98\x80"}).Text(), Python(code));
    // One unit for 'a' and two for the character above 0xFFFF.
    EXPECT_EQ(CountNum16BitChars("a\xF0\x9F\x98\x80"), 3);
}

TEST_F(HashFunctions, FileDigests_SaveAreaFirst) {
    std::string big;
    // 5000 bytes are two full blocks of 2048 and a last one of 904, so a partly filled block is
    // covered too.
    for (int i = 0; i < 5000; ++i) big += char('a' + i % 26);  // several 2048-byte blocks
    // The same name exists in both folders with different contents, so the digest shows which copy
    // was read.
    WriteAll(save + "both.txt", big);
    WriteAll(game + "both.txt", "bundle copy");
    WriteAll(game + "only.txt", "bundle only");
    EXPECT_EQ(Call("md5_file", {"both.txt"}).Text(),
              Python("import hashlib,string; print(hashlib.md5((string.ascii_lowercase * 200)[:5000].encode())"
                     ".hexdigest())"));
    EXPECT_EQ(Call("sha1_file", {"only.txt"}).Text(),
              Python("import hashlib; print(hashlib.sha1(b\"bundle only\").hexdigest())"));
    EXPECT_EQ(Call("md5_file", {"missing.txt"}).Text(), "");
    EXPECT_EQ(Call("sha1_file", {std::string(3000, 'n')}).Text(), "");  // a name too long for any path
}

}  // namespace
