// Base64 into caller buffers, its decoded length, URL encoding, quote removal
// and stored-string unscrambling. Python's base64 is the oracle.
#include "runtime/io/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/io/text_utils.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

std::string Encode(const std::string& bytes) {
    std::string out(base64_encoded_length(int64_t(bytes.size())) + 1, '?');
    base64_encode(bytes.data(), int(bytes.size()), out.data(), int(out.size()));
    return out.c_str();
}

std::string Decode(const char* text, int room = 64, bool terminate = true) {
    std::string out(size_t(room), '?');
    int n = base64_decode(text, room, out.data(), terminate);
    return out.substr(0, size_t(n));
}

class Base64 : public testing::Test {
protected:
    // The variable tables and the slot names of a game, as the loader makes them.
    void SetUp() override { ASSERT_TRUE(kvtest::LoadGame()); }
    void TearDown() override {
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
    }
};

TEST_F(Base64, Encode_Padding) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
}

TEST_F(Base64, RoundTrip_AllByteValuesAgainstPython) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    bytes += bytes.substr(7, 100);  // a length that is not a multiple of 3
    std::string encoded = Encode(bytes);
    EXPECT_EQ(encoded, buftest::Python("import base64; b = bytes(range(256)); "
                                       "print(base64.b64encode(b + b[7:107]).decode())"));
    EXPECT_EQ(base64_decoded_length(encoded.c_str()), int(bytes.size()));
    EXPECT_EQ(Decode(encoded.c_str(), 1000, false), bytes);
}

TEST_F(Base64, Encode_TooSmallRaisesAndWritesNothing) {
    char out[4] = {'x', 'x', 'x', 'x'};
    std::string message = buftest::ErrorOf([&] { base64_encode("abc", 3, out, 4); });  // no room for the NUL
    EXPECT_EQ(message,
              "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 4, buffer "
              "size 4\n");
    EXPECT_EQ(std::string(out, 4), "xxxx");
}

TEST_F(Base64, Decode_StopsAndFits) {
    EXPECT_EQ(Decode("YWJj"), "abc");
    EXPECT_EQ(Decode("YW Jj"), "a");  // a blank ends the text
    EXPECT_EQ(Decode("YW\nJj"), "a");
    EXPECT_EQ(Decode("YWI=YWJj"), "ab");  // so does the first "="
    EXPECT_EQ(Decode("Y"), "");           // one leftover character gives nothing
    EXPECT_EQ(Decode("YWJj\xC3\xA9"), "abc");

    char out[3];
    EXPECT_EQ(base64_decode("YWJj", 3, out, true), 2);  // the last byte is kept for the NUL
    EXPECT_EQ(std::string(out, 3), std::string("ab\0", 3));
    EXPECT_EQ(base64_decode("YWJj", 3, out, false), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
}

TEST_F(Base64, DecodedLength_FromTheLastGroup) {
    struct Case {
        const char* text;
        int length;
    } cases[] = {
        {"", 0}, {"YWJj", 3}, {"YWI=", 2}, {"YQ==", 1}, {"YWJjYQ", 4}, {"YWJjYWI", 5}, {"Y", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_decoded_length(c.text), c.length) << c.text;
}

TEST_F(Base64, UrlEncode_UnreservedStay) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b&c", "a%20b%26c"}, {"A-z._~09", "A-z._~09"}, {"\xC3\xA9", "%C3%A9"}, {"", ""}, {"/?=", "%2F%3F%3D"},
    };
    for (const Case& c : cases) {
        char* s = urlEncode(c.in);
        EXPECT_STREQ(s, c.out);
        VXFree(s);
    }
}

TEST_F(Base64, RemoveQuotesAndDecodeString) {
    char text[] = "say \"hi\"";
    EXPECT_STREQ(RemoveQuotes(text), "say  hi ");

    std::string scrambled;
    for (char c : std::string("secret")) scrambled += char(uint8_t(c) ^ kStoredStringKey);
    const char* first = DecodeString(scrambled.c_str());
    EXPECT_STREQ(first, "secret");
    // Four buffers in rotation: the first result survives three more calls.
    DecodeString("");
    DecodeString("");
    DecodeString("");
    EXPECT_STREQ(first, "secret");
    std::string huge(5000, char('x' ^ kStoredStringKey));
    EXPECT_EQ(std::strlen(DecodeString(huge.c_str())), 4095u);
    EXPECT_STREQ(DecodeString(nullptr), "");
}

}  // namespace
