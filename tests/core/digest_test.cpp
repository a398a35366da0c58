// CRC-32 against zlib (linked in, an independent implementation), MD5 and
// SHA-1 against values computed with Python's hashlib, MurmurHash3 against the
// published reference vectors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/digest.h"

namespace {

// Our CRC is zlib's without the final inversion.
uint32_t ZlibForm(const void* data, size_t n, uint32_t start = 0xFFFFFFFFu) {
    // zlib inverts the start value on entry and the result on exit. Passing ~start and inverting
    // the result undoes both, so the default start of all ones reaches zlib as its usual 0.
    return ~static_cast<uint32_t>(crc32(~start & 0xFFFFFFFFu, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

// The same seed gives the same bytes on every run, so a failing length can be reproduced. Bits 16
// to 23 are taken because the low bits of such a generator repeat after very few steps.
std::vector<unsigned char> Pattern(size_t n, uint32_t seed) {
    std::vector<unsigned char> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    return v;
}

std::string Hex(const unsigned char* p, size_t n) {
    std::string s;
    // Two digits and the terminator.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", p[i]);
        s += two;
    }
    return s;
}

}  // namespace

TEST(CalcCRC, CheckValueIsComplementOfStandard) {
    InitFastCRC();
    EXPECT_TRUE(CheckFastCRC());
    // The standard CRC-32 of this text is 0xCBF43926, whose complement is 0x340BC6D9.
    EXPECT_EQ(CalcCRC("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CalcCRC_string("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CalcCRC(static_cast<const void*>("123456789"), 9), 0x340BC6D9u);
}

TEST(CalcCRC, EmptyAndNullGiveStart) {
    EXPECT_EQ(CalcCRC(""), 0xFFFFFFFFu);
    // With no bytes to process, the start value comes back unchanged.
    EXPECT_EQ(CalcCRC("", 0x1234u), 0x1234u);
    EXPECT_EQ(CalcCRC_string(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(static_cast<const void*>("x"), 0), 0xFFFFFFFFu);
    // A negative length counts as empty and does not wrap to a huge size.
    EXPECT_EQ(CalcCRC(static_cast<const void*>("x"), -5), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(static_cast<const void*>("x"), -1, 0xABCDu), 0xABCDu);
}

TEST(CalcCRC, IntegersAreLittleEndianBytes) {
    const unsigned char four[] = {1, 2, 3, 4};
    const unsigned char eight[] = {8, 7, 6, 5, 4, 3, 2, 0x81};
    EXPECT_EQ(CalcCRC(int32_t{0x04030201}), CalcCRC(four, 4));
    // The lowest byte, 0x08, is hashed first and the highest, 0x81, last.
    EXPECT_EQ(CalcCRC(int64_t(0x8102030405060708ull)), CalcCRC(eight, 8));
    EXPECT_EQ(CalcCRC(int32_t{-1}), ZlibForm("\xff\xff\xff\xff", 4));
}

TEST(CalcCRC, ContinuingEqualsWhole) {
    // Because the result is not inverted at the end, it can be passed straight in as the start
    // value for the next piece.
    EXPECT_EQ(CalcCRC("world", CalcCRC("hello ")), CalcCRC("hello world"));
    auto buf = Pattern(1000, 7);
    uint32_t split = CalcCRC(buf.data() + 333, 667, CalcCRC(buf.data(), 333));
    EXPECT_EQ(split, CalcCRC(buf.data(), 1000));
}

// Every length up to a few folding strides and every start alignment, so
// both engines, their hand-over points and the tail paths all meet zlib.
TEST(CalcCRC, MatchesZlibAcrossLengthsAndAlignments) {
    // The extra 64 bytes leave room for shifted starts: offset 3 with length 4157 below ends
    // exactly at byte 4160.
    auto buf = Pattern(4096 + 64, 99);
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t n = 0; n <= 300; ++n)
            ASSERT_EQ(CalcCRC(buf.data() + offset, static_cast<int64_t>(n)), ZlibForm(buf.data() + offset, n))
                << "offset " << offset << " length " << n;
    // Longer runs on either side of 1024 and 4096, from an odd address and with a start value
    // other than the default.
    for (size_t n : {1023u, 1024u, 1025u, 4096u, 4157u})
        EXPECT_EQ(CalcCRC(buf.data() + 3, static_cast<int64_t>(n), 0x5A5A5A5Au),
                  ZlibForm(buf.data() + 3, n, 0x5A5A5A5Au));
}

TEST(CalcCRC, TextFormsMatchBytes) {
    const char* texts[] = {"a", "Kelvane", "\xc3\xa9t\xc3\xa9",
                           "0123456789012345678901234567890123456789012345678901234567890123456789"};
    // The accented text has bytes above 0x7F, which are negative where char is signed, so a table
    // index taken from them without a cast to unsigned would go wrong.
    for (const char* t : texts) {
        EXPECT_EQ(CalcCRC(t), ZlibForm(t, std::char_traits<char>::length(t))) << t;
        EXPECT_EQ(CalcCRC(t, 0x77u), ZlibForm(t, std::char_traits<char>::length(t), 0x77u)) << t;
    }
}

// Digests are written as lower-case hex, the form Hex produces.
struct DigestCase {
    std::string input;
    const char* md5;
    const char* sha1;
};

const std::vector<DigestCase>& DigestCases() {
    // Built on the first call and then shared, so the million-character string is made only once.
    static const std::vector<DigestCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // Lengths around the padding boundaries (55/56 bytes, one block, one past).
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435", "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    return cases;
}

// chunk must not be 0, or the loop would never advance. Empty input makes no update call at all,
// so that case checks Init followed directly by Final.
std::string Md5Of(const std::string& s, size_t chunk) {
    MD5_CTX c;
    MD5Init(&c);
    for (size_t i = 0; i < s.size(); i += chunk)
        MD5Update(&c, s.data() + i, static_cast<unsigned>(std::min(chunk, s.size() - i)));
    MD5Final(&c);
    return Hex(c.digest, 16);
}

std::string Sha1Of(const std::string& s, size_t chunk) {
    SHA1Context c;
    SHA1Reset(&c);
    for (size_t i = 0; i < s.size(); i += chunk)
        SHA1Input(&c, s.data() + i, static_cast<unsigned>(std::min(chunk, s.size() - i)));
    // SHA1Result does the padding, so it has to come before SHA1Bytes reads the digest. It returns
    // 0 for a corrupted context, and the text returned here then fails the comparison.
    if (!SHA1Result(&c)) return "corrupted";
    unsigned char out[20];
    SHA1Bytes(&c, out);
    return Hex(out, 20);
}

// Whole input at once, and fed in odd chunks that straddle block edges.
TEST(Digests, MatchHashlib) {
    for (const auto& c : DigestCases()) {
        // A chunk of 1000000 feeds each input in one call and 64 feeds exact blocks. With 7 or 97
        // a block is filled by pieces from several calls, so the partly filled buffer has to be
        // carried over correctly.
        for (size_t chunk : {size_t(1000000), size_t(1), size_t(7), size_t(64), size_t(97)}) {
            // Feeding the longest input byte by byte would take a million calls.
            if (chunk == 1 && c.input.size() > 1000) continue;
            EXPECT_EQ(Md5Of(c.input, chunk), c.md5) << "length " << c.input.size() << " chunk " << chunk;
            EXPECT_EQ(Sha1Of(c.input, chunk), c.sha1) << "length " << c.input.size() << " chunk " << chunk;
        }
    }
}

TEST(SHA1, ResultIsStableAndLateInputCorrupts) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, "abc", 3);
    SHA1Input(&c, "ignored", 0);  // length 0 does nothing
    ASSERT_EQ(SHA1Result(&c), 1);
    ASSERT_EQ(SHA1Result(&c), 1);  // a second call does not pad again
    unsigned char out[20];
    SHA1Bytes(&c, out);
    EXPECT_EQ(Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The digest is held as 32-bit words whose highest byte comes first in the output, so the
    // first word matches the leading hex digits a9993e36.
    EXPECT_EQ(c.Message_Digest[0], 0xA9993E36u);

    // After the result has been taken the message is closed. More input marks the context as
    // corrupted, and asking for the result again then fails.
    SHA1Input(&c, "d", 1);
    EXPECT_EQ(c.Corrupted, 1);
    EXPECT_EQ(SHA1Result(&c), 0);
}

TEST(SHA1, LengthPastTwoToThe64BitsCorrupts) {
    SHA1Context c;
    SHA1Reset(&c);
    // The message length is kept in bits across two 32-bit words. Setting them directly stands in
    // for feeding about 2^61 bytes.
    c.Length_High = 0xFFFFFFFFu;
    c.Length_Low = 0xFFFFFFEFu;  // 16 bits short of the 2^64 - 1 limit
    SHA1Input(&c, "ab", 2);      // reaches the limit exactly
    EXPECT_EQ(c.Corrupted, 0);
    // Eight more bits carry out of the low word and then out of the full high word, which has to
    // be noticed as an overflow and not wrap to a short length.
    SHA1Input(&c, "c", 1);
    EXPECT_EQ(c.Corrupted, 1);
    EXPECT_EQ(SHA1Result(&c), 0);
}

TEST(Murmurhash, ReferenceVectors) {
    struct Case {
        const char* text;
        // Given explicitly because one input consists of zero bytes, at which strlen would stop.
        int length;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"aaa", 3, 0x9747B28Cu, 0x283E0130u},
        {"aa", 2, 0x9747B28Cu, 0x5D211726u},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const auto& c : cases) EXPECT_EQ(murmurhash(c.text, c.length, c.seed), c.expected) << '"' << c.text << '"';
    EXPECT_NE(murmurhash("key", 3, 0), murmurhash("key", 3, 1));
    // A negative length is hashed as an empty input.
    EXPECT_EQ(murmurhash("abc", -2, 0), murmurhash("", 0, 0));
}

// Every prefix length (all four tail sizes, high bytes too), each copied into a
// heap block of exactly that size so a read past the last byte is caught by
// the sanitizer build; the odd offset makes the word loads unaligned.
TEST(Murmurhash, EveryLength_ReadsOnlyItsBytes) {
    const char text[] = "variable_\xe9\xff_count_0123456";
    const uint32_t expected[] = {
        0x00000000u, 0xBDAFCC55u, 0xA7E8D064u, 0xCC357E10u, 0xDE4BA9D0u, 0x63805336u, 0x424F55B2u,
        0x885FEB60u, 0xC21F7479u, 0x8E479590u, 0xC4C88557u, 0x034F4890u, 0x2938A98Au, 0x6546E670u,
        0xCB8CEDEEu, 0xFA1DEAF1u, 0x76F5B3DDu, 0xB5F5594Bu, 0xC0497C65u, 0x99510FF2u, 0x7132EA5Du,
        0x87FD43F5u, 0xE02B255Cu, 0x276046B4u, 0xB264DD0Au, 0x00735A4Du,
    };
    // The terminator counts in sizeof(text), which gives 26 entries for the prefix lengths 0 to
    // 25. A change to the text without new values fails to compile.
    static_assert(sizeof(text) == sizeof(expected) / sizeof(expected[0]));
    for (int n = 0; n < int(sizeof(text)); ++n) {
        // The spare byte is at the front, so the last byte of the text is also the last byte of
        // the block.
        std::unique_ptr<char[]> exact(new char[size_t(n) + 1]);
        std::memcpy(exact.get() + 1, text, size_t(n));
        EXPECT_EQ(murmurhash(exact.get() + 1, n, 0), expected[n]) << "length " << n;
    }
}
