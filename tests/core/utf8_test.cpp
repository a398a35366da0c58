/*
 * Checks the UTF-8 helpers against literal byte strings and code points, covering size, encoding,
 * decoding, walking, comparison, search and copying. Many tests loop over a table of inputs and
 * expected results. Malformed text has fixed results too: the lead byte alone decides how long a
 * character is, and a character cut off by the terminator decodes to 0xFFFD. Texts whose end must
 * not be overrun are held in an ExactText.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/utf8.h"

namespace {

// Text at the very end of a heap block, so AddressSanitizer catches any read
// past the terminator.
class ExactText {
public:
    // The block has room for the text and its terminator and nothing more, so the next byte is
    // already out of bounds.
    explicit ExactText(const std::string& bytes) : data_(new char[bytes.size() + 1]) {
        std::memcpy(data_, bytes.data(), bytes.size());
        data_[bytes.size()] = '\0';
    }
    ~ExactText() { delete[] data_; }
    // A copy would share data_, and both destructors would free the same block.
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
    const char* get() const { return data_; }
    char* mut() { return data_; }

private:
    char* data_;
};

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(Utf8, StrlenCountsLeadBytes) {
    struct Case {
        const char* text;
        int expected;
    };
    // Bytes 0x80 to 0xBF add nothing, so "a", three of them and "z" count 2. A lead byte counts
    // even if its character is cut short: F0 9F gives 1. The euro literal is split before "1"
    // because a hex escape takes in every hex digit that follows.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},
        {"\xA9", 0},
        {"\xE2\x82\xAC"
         "1",
         2},
        {"\xF0\x9F\x98\x80", 1},
        {"\xF0\x9F", 1},
        {"a\x80\x80\x80z", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_strlen(c.text), c.expected) << c.text;
}

TEST(Utf8, CharSizes) {
    struct ByteCase {
        unsigned char lead;
        int size;
    };
    // Bytes that cannot start a valid character have fixed sizes as well: 0x90 gives 2, 0xA0 gives
    // 3, and 0xF8 drops back to 3 after the 4 of 0xF7.
    const ByteCase bytes[] = {{'a', 1},  {0x7F, 1}, {0x90, 2}, {0xC3, 2}, {0xA0, 3},
                              {0xE2, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 3}, {0xFF, 3}};
    for (const auto& c : bytes) {
        char text[2] = {static_cast<char>(c.lead), 0};
        EXPECT_EQ(utf8_char_size(static_cast<const char*>(text)), c.size) << int(c.lead);
    }
    struct CodeCase {
        int code;
        int size;
    };
    // Values on both sides of each size change. Anything outside the Unicode range, -1 included,
    // gives 4.
    const CodeCase codes[] = {{0, 1},      {0x7F, 1},    {0x80, 2},     {0x7FF, 2},    {0x800, 3},
                              {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}, {0x110000, 4}, {-1, 4}};
    for (const auto& c : codes) EXPECT_EQ(utf8_char_size(c.code), c.size) << c.code;
}

// Encode every boundary value, decode it back, and check the bytes.
TEST(Utf8, EncodeDecodeRoundTrip) {
    struct Case {
        int code;
        std::string bytes;
    };
    // For 0x20AC the bytes E2 82 AC carry 2, 2 and 0x2C: 0x2000 + 0x80 + 0x2C. 0x1FFFFF is the
    // largest value that fits, since four bytes carry 3 + 6 + 6 + 6 = 21 bits.
    const std::vector<Case> cases = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"},  // a surrogate, encoded unchecked
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // Zero-filled, so the text read back from out ends right after the encoded bytes.
        char out[8] = {};
        EXPECT_EQ(utf8_set_char(out, c.code), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::string(out), c.bytes);
        char* p = out;
        utf8_add_char(&p, c.code);
        EXPECT_EQ(p - out, static_cast<long>(c.bytes.size()));

        ExactText t(c.bytes);
        EXPECT_EQ(utf8_get_char(t.get()), c.code);
        const char* q = t.get();
        // utf8_extract_char returns the same code as utf8_get_char but also moves q past the
        // character.
        EXPECT_EQ(utf8_extract_char(&q), c.code);
        EXPECT_EQ(q, t.get() + c.bytes.size());
    }
}

// For C3 41 the result is 3 * 64 + 1 = 193.
TEST(Utf8, LeadByteRuleDecidesMalformedText) {
    // Continuation bytes are not checked: C3 41 decodes with 41's low six bits.
    EXPECT_EQ(utf8_get_char("\xC3\x41"), (0x03 << 6) | 0x01);
    // A stray continuation byte leads a two- (0x80..0x9F) or three-byte character.
    EXPECT_EQ(utf8_get_char("\x90\x80"), (0x10 << 6));
    EXPECT_EQ(utf8_char_size("\xB0"), 3);
}

// A character cut short by the terminator never reads past it and the walk
// stops on the terminator.
TEST(Utf8, TruncatedCharacterStopsAtTerminator) {
    for (const char* bytes : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0", "\xFF", "a\xE2"}) {
        ExactText t(bytes);
        const char* p = t.get();
        int last = 0, steps = 0;
        // The step limit ends the loop even if the walk misses the terminator.
        while (*p && steps < 8) {
            last = utf8_extract_char(&p);
            ++steps;
        }
        EXPECT_EQ(p, t.get() + std::strlen(bytes)) << "walk overran or stopped early";
        // In "a\xE2" the first step yields 'a' and the second, cut short, replaces it with 0xFFFD.
        EXPECT_EQ(last, 0xFFFD);
        EXPECT_EQ(utf8_extract_char(&p), 0);  // at the terminator: 0, and stays
        EXPECT_EQ(p, t.get() + std::strlen(bytes));
        utf8_next_char(&p);
        EXPECT_EQ(p, t.get() + std::strlen(bytes));

        // Every other walker over the same text stays inside it too.
        const char* q = t.get();
        // The longest text here has three bytes, so five steps also call utf8_next_char on the
        // terminator, where it must stay.
        for (int i = 0; i < 5; ++i) utf8_next_char(&q);
        EXPECT_EQ(q, t.get() + std::strlen(bytes));
        EXPECT_NE(utf8_strcmp(t.get(), "a"), 0);
        EXPECT_EQ(utf8_strcmp(t.get(), t.get()), 0);
        EXPECT_EQ(utf8_strstr(t.get(), "zz"), nullptr);
        EXPECT_EQ(utf8_strrchr(t.get(), '/', '/'), nullptr);
        EXPECT_FALSE(utf8_is_space(t.get() + std::strlen(bytes) - 1));
    }
}

TEST(Utf8, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        int sign;
        int exact;
    };  // exact: checked when != 999
    // The result is the difference between the first two code points that differ, with the end of
    // the text counting as 0: "abc" against "ab" gives 'c' - 0 = 99.
    const Case cases[] = {
        {"abc", "abc", -1, 0, 0},
        {"abc", "abd", -1, -1, 'c' - 'd'},
        {"abc", "ab", -1, 1, 'c'},
        {"ab", "abc", -1, -1, -'c'},
        {"", "", -1, 0, 0},
        {"\xC3\xA9", "e", -1, 1, 0xE9 - 'e'},  // by code point, not by byte
        {"\xE2\x82\xAC", "\xC3\xA9", -1, 1, 0x20AC - 0xE9},
        {"ab", "ac", 1, 0, 0},
        {"ab", "ac", 2, -1, -1},
        {"ab", "xc", 0, -1, 'a' - 'x'},  // n of 0 still compares the first pair
        {"ab", "ab", -7, 0, 0},
        {"a\xC0\x80", "a", -1, 1, 999},  // an encoded U+0000 is not the end
    };
    for (const auto& c : cases) {
        // Only -1 selects utf8_strcmp; the -7 case goes to utf8_strncmp as a negative count.
        int r = c.n == -1 ? utf8_strcmp(c.a, c.b) : utf8_strncmp(c.a, c.b, c.n);
        EXPECT_EQ(Sign(r), c.sign) << c.a << " / " << c.b << " n=" << c.n;
        if (c.exact != 999) {
            EXPECT_EQ(r, c.exact) << c.a << " / " << c.b << " n=" << c.n;
        }
    }
}

TEST(Utf8, CompareIgnoringCase) {
    EXPECT_EQ(utf8_stricmp("ABC", "abc"), 0);
    EXPECT_EQ(utf8_stricmp("\xC3\x89"
                           "cole",
                           "\xC3\xA9"
                           "COLE"),
              0);                                        // É/é beyond ASCII
    EXPECT_EQ(utf8_stricmp("\xD0\x96", "\xD0\xB6"), 0);  // Cyrillic Ж/ж
    // Case is ignored when looking for the first difference, but the result uses the characters as
    // written: 'd' - 'C' is 100 - 67 = 33.
    EXPECT_EQ(utf8_stricmp("Abd", "aBC"), 'd' - 'C');    // difference of unmapped code points
    EXPECT_LT(utf8_stricmp("ab", "ABC"), 0);
}

TEST(Utf8, Strstr) {
    // Byte offsets: a at 0, é at 1, b at 3, the euro sign at 4 and c at 7.
    const char* hay =
        "a\xC3\xA9"
        "b\xE2\x82\xAC"
        "c";
    struct Case {
        const char* needle;
        long offset;
    };  // -1: not found
    // An empty needle is not found, whereas the standard strstr would return the start of the
    // text.
    const Case cases[] = {
        {"a", 0},
        {"\xC3\xA9"
         "b",
         1},
        {"b\xE2\x82\xAC", 3},
        {"\xE2\x82\xAC"
         "c",
         4},
        {"c", 7},
        {"", -1},
        {"cd", -1},
        {"\xC3\xA9"
         "c",
         -1},
        {"a\xC3\xA9"
         "b\xE2\x82\xAC"
         "c!",
         -1},
    };
    for (const auto& c : cases) {
        const char* r = utf8_strstr(hay, c.needle);
        if (c.offset < 0) {
            EXPECT_EQ(r, nullptr) << c.needle;
        } else {
            EXPECT_EQ(r, hay + c.offset) << c.needle;
        }
    }
    EXPECT_EQ(utf8_strstr("", "a"), nullptr);
    EXPECT_EQ(utf8_strstr("", ""), nullptr);
}

TEST(Utf8, Strrchr) {
    const char* path = "a/b/c";
    // Either target may match and the last match wins, here the second slash.
    EXPECT_EQ(utf8_strrchr(path, '/', '\\'), path + 3);
    EXPECT_EQ(utf8_strrchr("a\\b/c\\d", '/', '\\'), std::string_view("a\\b/c\\d").data() + 5);
    const char* accented = "\xC3\xA9t\xC3\xA9";
    // As a signed char 0xE9 is -23, which cannot equal the code point 233.
    EXPECT_EQ(utf8_strrchr(accented, 0xE9, 0xE9), nullptr);  // signed-char targets find only 0..127
    EXPECT_EQ(utf8_strrchr(accented, 't', 't'), accented + 2);
    EXPECT_EQ(utf8_strrchr(path, 0, 'x'), path + 5);        // a NUL target finds the terminator
    // 'a' + 0x100 is 0x161, whose low byte is 0x61, 'a' again.
    EXPECT_EQ(utf8_strrchr(path, 'a' + 0x100, 'q'), path);  // only the low byte counts
    EXPECT_EQ(utf8_strrchr(path, 'q', 'z'), nullptr);
    ExactText stray("\x80\x80/\x80");  // starts with continuation bytes
    EXPECT_EQ(utf8_strrchr(stray.get(), '/', '/'), stray.get() + 2);
    EXPECT_EQ(utf8_strrchr(stray.get(), 'q', 'q'), nullptr);
}

TEST(Utf8, IsSpace) {
    const int spaces[] = {0x09,   0x0A,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x180E, 0x2000,
                          0x200B, 0x200D, 0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
    // Apart from 'a', each value sits right beside one in spaces, so a range that is one too wide
    // fails.
    const int others[] = {'a', 0x08, 0x0E, 0x1F, 0x21, 0x84, 0xA1, 0x200E, 0x2027, 0x202A, 0x3001, 0xFEFE};
    char buf[8];
    for (int c : spaces) {
        // The returned byte count is the index just after the character, where the terminator
        // goes.
        buf[utf8_set_char(buf, c)] = 0;
        EXPECT_TRUE(utf8_is_space(buf)) << std::hex << c;
    }
    for (int c : others) {
        buf[utf8_set_char(buf, c)] = 0;
        EXPECT_FALSE(utf8_is_space(buf)) << std::hex << c;
    }
    EXPECT_FALSE(utf8_is_space(""));
}

TEST(Utf8, StrcpyCopiesTerminator) {
    char dest[16];
    std::memset(dest, 'x', sizeof dest);
    utf8_strcpy(dest, "\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(dest, "\xC3\xA9t\xC3\xA9");
    // The text takes five bytes and its terminator index 5, so index 6 must keep its fill.
    EXPECT_EQ(dest[6], 'x');
}
