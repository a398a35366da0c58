// The printf-style text builder: growth that keeps every character, retries
// that format the same values again, and a formatting error that ends the
// append.
#include "runtime/core/format_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatBuilder, AppendsAndGrowsByHalfAgain) {
    VXStrBuilderVX b;
    EXPECT_STREQ(b.c_str(), "");
    b.AddFormat("%d-%s", 12, "ab");
    EXPECT_STREQ(b.c_str(), "12-ab");
    EXPECT_EQ(b.length(), 5);
    EXPECT_EQ(b.capacity(), 24);  // need 16, times 3 / 2
    b.AddFormat("%c", '!');
    EXPECT_STREQ(b.c_str(), "12-ab!");
    EXPECT_EQ(b.capacity(), 24);
}

// A text exactly as long as the free space, and texts far longer than it,
// need a second attempt: it must read the same arguments again.
TEST(FormatBuilder, RetriesAfterGrowingKeepEveryCharacter) {
    struct Case {
        int prefix;  // characters appended first
        int length;  // then one "%s" of this length
    };
    // The first append makes 24 bytes (23 free); after a 5-character prefix 18
    // are free. Each "%s|%d" below adds 3 characters to the text.
    const Case cases[] = {{0, 20}, {0, 19}, {5, 15}, {5, 14}, {0, 1000}, {7, 100000}};
    for (const Case& c : cases) {
        VXStrBuilderVX b;
        const std::string prefix(size_t(c.prefix), 'p');
        if (c.prefix > 0) b.AddFormat("%s", prefix.c_str());
        std::string text;
        for (int i = 0; i < c.length; ++i) text.push_back(char('a' + i % 26));
        b.AddFormat("%s|%d", text.c_str(), 42);
        EXPECT_EQ(std::string(b.c_str()), prefix + text + "|42") << c.prefix << " + " << c.length;
        EXPECT_EQ(b.length(), c.prefix + c.length + 3);
        EXPECT_GT(b.capacity(), b.length());
    }
}

TEST(FormatBuilder, FormattingErrorEndsTheAppend) {
    VXStrBuilderVX b;
    b.AddFormat("kept");
    // A wide character the C locale cannot convert makes the formatting fail.
    b.AddFormat("%ls", L"\u20ac");
    EXPECT_STREQ(b.c_str(), "kept");
    EXPECT_EQ(b.length(), 4);
    b.AddFormat(" %d", 5);
    EXPECT_STREQ(b.c_str(), "kept 5");
}

}  // namespace
