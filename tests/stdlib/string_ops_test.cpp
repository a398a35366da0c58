// The string engine's fast paths (eight-byte walks, memmem and memrchr
// candidates) against plain byte-by-byte walks of the same rules, on random
// malformed UTF-8, where character starts and non-continuation bytes differ.
#include "runtime/stdlib/string_ops.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// ---- the rules, one byte and one character at a time -------------------------

size_t Step(const std::string& s, size_t p) {
    const unsigned char b = static_cast<unsigned char>(s[p]);
    const size_t n = b < 0x80 ? 1 : (b & 0xF8) == 0xF0 ? 4 : (b & 0x20) ? 3 : 2;
    return std::min(p + n, s.size());
}
bool Cont(const std::string& s, size_t p) { return (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80; }
size_t Back(const std::string& s, size_t p) {
    --p;
    while (p > 0 && Cont(s, p)) --p;
    return p;
}
bool Fits(const std::string& s, size_t p, const std::string& sub) {
    return s.size() - p >= sub.size() && s.compare(p, sub.size(), sub) == 0;
}
int64_t Chars(const std::string& s) {
    int64_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) n += !Cont(s, i);
    return n;
}

int64_t RefPosFrom(const std::string& s, const std::string& sub, size_t p, int64_t pos) {
    while (s.size() - p >= sub.size()) {
        if (Fits(s, p, sub)) return pos;
        if (p == s.size()) break;
        p = Step(s, p);
        ++pos;
    }
    return 0;
}
int64_t RefPos(const std::string& sub, const std::string& s) {
    return s.size() < sub.size() ? 0 : RefPosFrom(s, sub, 0, 1);
}
// Walks start - 1 characters; *pos gets the position reached.
size_t RefWalk(const std::string& s, int64_t start, int64_t* pos) {
    size_t p = 0;
    *pos = 1;
    for (int64_t i = 0; i < start - 1 && p < s.size(); ++i) {
        p = Step(s, p);
        ++*pos;
    }
    return p;
}
int64_t RefPosExt(const std::string& sub, const std::string& s, int64_t start) {
    if (start < 0) return 0;
    int64_t pos;
    const size_t p = RefWalk(s, start, &pos);
    return RefPosFrom(s, sub, p, pos);
}
int64_t RefBackFrom(const std::string& s, const std::string& sub, size_t p, int64_t pos) {
    for (;;) {
        if (Fits(s, p, sub)) return std::max<int64_t>(pos, 0);
        if (p == 0) return 0;
        p = Back(s, p);
        --pos;
    }
}
int64_t RefLastPos(const std::string& sub, const std::string& s) {
    if (s.empty() || s.size() < sub.size()) return 0;
    return RefBackFrom(s, sub, Back(s, s.size()), Chars(s));
}
int64_t RefLastPosExt(const std::string& sub, const std::string& s, int64_t start) {
    if (start < 0 || s.size() < sub.size()) return 0;
    if (start <= 1) return Fits(s, 0, sub) ? start : 0;
    int64_t pos;
    const size_t p = RefWalk(s, start, &pos);
    return RefBackFrom(s, sub, p, pos);
}
int64_t RefCount(const std::string& sub, const std::string& s) {
    int64_t n = 0;
    for (size_t p = 0; p < s.size(); p = Step(s, p)) n += Fits(s, p, sub);
    return n;
}
std::string RefReplace(const std::string& s, const std::string& find, const std::string& rep, bool all) {
    if (find.empty()) return s;
    std::string out;
    size_t copied = 0, p = 0;
    while (s.size() - p >= find.size()) {
        if (Fits(s, p, find)) {
            out += s.substr(copied, p - copied) + rep;
            p = copied = p + find.size();
            if (!all) break;
        } else {
            p = Step(s, p);
        }
    }
    return out + s.substr(copied);
}
std::vector<std::string> RefSplit(const std::string& s, const std::string& d, bool removeEmpty, int64_t maxSplits) {
    std::vector<std::string> pieces;
    size_t cut = 0, p = 0;
    int64_t splits = 0;
    while (s.size() - p >= d.size() && splits < maxSplits) {
        if (Fits(s, p, d)) {
            if (p != cut || !removeEmpty) pieces.push_back(s.substr(cut, p - cut));
            p = cut = p + d.size();
            ++splits;
        } else {
            p = Step(s, p);
        }
    }
    if (cut != s.size() || !removeEmpty) pieces.push_back(s.substr(cut));
    return pieces;
}

// Bytes that make every kind of lead and continuation byte common.
std::string RandomBytes(std::mt19937& rng, int maxLength) {
    static const char bytes[] = {'a', 'b', 'a', 'b', char(0x80), char(0xA9), char(0xC3), char(0xE6), char(0xF0)};
    std::string s;
    const int n = int(rng() % unsigned(maxLength + 1));
    for (int i = 0; i < n; ++i) s += bytes[rng() % sizeof bytes];
    return s;
}

// Mostly valid UTF-8 with a malformed byte now and then, long enough for
// whole well-formed blocks.
std::string MostlyValid(std::mt19937& rng, int maxPieces) {
    static const char* const pieces[] = {"a",        "b",           "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                         "\xC3\xA9", "\xE6\x97\xA5"};
    // Stray bytes, cut sequences, and bytes that look like a lead and its
    // continuations but are not one by the lead-byte rule.
    static const char* const stray[] = {
        "\x80",        "\xA9", "\xC3", "\xE6", "\xF0", "\xF8\x80\x80\x80", "\xFF\x80\x80\x80", "\xE6\x80\x80\x80",
        "\xC3\x80\x80"};
    std::string s;
    const int n = int(rng() % unsigned(maxPieces + 1));
    for (int i = 0; i < n; ++i) {
        if (rng() % 12 == 0)
            s += stray[rng() % (sizeof stray / sizeof stray[0])];
        else
            s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    return s;
}

std::string Out(void (*f)(std::string_view, CStringOut&), const std::string& s) {
    CStringOut out;
    f(s, out);
    return std::string(out.View());
}

}  // namespace

TEST(StringOps, FastPathsAgreeWithByteWalks_OnMalformedText) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 20000; ++i) {
        // Some long texts with long ASCII runs for the eight-byte paths.
        std::string s = RandomBytes(rng, 24);
        if (i % 7 == 0) s = std::string(rng() % 20, 'a') + s + std::string(rng() % 12, 'b') + RandomBytes(rng, 9);
        const bool valid = i % 2 == 1;
        if (valid) s = MostlyValid(rng, i % 5 == 1 ? 200 : 40);  // long ones for the sixteen-byte blocks
        const std::string sub = valid && rng() % 2 ? MostlyValid(rng, 2) : RandomBytes(rng, 3);
        const std::string rep = RandomBytes(rng, 2);
        const int64_t start = int64_t(rng() % 40) - 3;
        SCOPED_TRACE(::testing::Message() << "case " << i << " start " << start);

        ASSERT_EQ(int64_t(StringCharCount(s)), Chars(s));
        ASSERT_EQ(StringPos(sub, s), RefPos(sub, s));
        ASSERT_EQ(StringPosExt(sub, s, start), RefPosExt(sub, s, start));
        ASSERT_EQ(StringLastPos(sub, s), RefLastPos(sub, s));
        // The search from the end over bytes that may hold a zero byte: the
        // text ends at the first one, whatever matches after it.
        ASSERT_EQ(StringLastPosBytes(sub, s), RefLastPos(sub, s));
        const size_t cut = size_t(i) % (s.size() + 1);
        const std::string zeroed = s.substr(0, cut) + '\0' + s.substr(cut) + sub;
        ASSERT_EQ(StringLastPosBytes(sub, zeroed), RefLastPos(sub, s.substr(0, cut)));
        ASSERT_EQ(StringLastPosExt(sub, s, start), RefLastPosExt(sub, s, start));
        ASSERT_EQ(StringCount(sub, s), RefCount(sub, s));
        for (bool all : {false, true}) {
            CStringOut out;
            StringReplace(s, sub, rep, all, out);
            ASSERT_EQ(std::string(out.View()), RefReplace(s, sub, rep, all));
        }
        if (!sub.empty()) {
            const bool removeEmpty = rng() % 2;
            const int64_t maxSplits = rng() % 3 == 0 ? int64_t(rng() % 3) + 1 : 2147483647;
            std::vector<std::string_view> pieces;
            StringSplit(s, {sub}, removeEmpty, double(maxSplits), pieces);
            ASSERT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), RefSplit(s, sub, removeEmpty, maxSplits));
            // Two delimiters where one never occurs split the same way.
            pieces.clear();
            StringSplit(s, {"zz", sub}, removeEmpty, double(maxSplits), pieces);
            ASSERT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), RefSplit(s, sub, removeEmpty, maxSplits));
        }
        int64_t walked = 0;
        const char* end = StringWalk(s.data(), s.data() + s.size(), start, &walked);
        int64_t refPos;
        ASSERT_EQ(size_t(end - s.data()), RefWalk(s, start + 1, &refPos));
        ASSERT_EQ(walked, std::max<int64_t>(refPos - 1, 0));
        ASSERT_EQ(Out(StringLower, s).size(), s.size());
    }
}

TEST(StringOps, Out_ExactFirstReservationAndLimit) {
    CStringOut out;
    out.Reserve(5);
    out.Append("abcde");
    EXPECT_EQ(out.View(), "abcde");
    EXPECT_STREQ(out.c_str(), "abcde");
    EXPECT_THROW(out.Reserve(kMaxStringBytes), StringTooLong);
    EXPECT_EQ(out.View(), "abcde");  // nothing changed by the refused growth

    RValue v;
    SetUndefined(&v);
    out.MoveInto(&v);
    EXPECT_EQ(out.Length(), 0u);
    ASSERT_EQ(v.kind, VALUE_STRING);
    EXPECT_EQ(v.pRefString->size(), 5u);
    EXPECT_STREQ(v.pRefString->get(), "abcde");
    CStringOut empty;
    empty.MoveInto(&v);  // releases the old string
    EXPECT_STREQ(v.pRefString->get(), "");
    FREE_RValue(&v);
}

TEST(StringOps, ComputeRun_ForwardBackwardAndBounds) {
    SStringRun run;
    EXPECT_FALSE(StringComputeRun(0, 0, 1, &run));
    EXPECT_FALSE(StringComputeRun(3, 3, 1, &run));
    EXPECT_FALSE(StringComputeRun(3, -4, 1, &run));
    ASSERT_TRUE(StringComputeRun(3, -1, -2, &run));
    EXPECT_EQ(run.start, 2);
    EXPECT_EQ(run.count, 2);
    EXPECT_TRUE(run.backward);
    ASSERT_TRUE(StringComputeRun(3, 1, INT64_MAX, &run));
    EXPECT_EQ(run.count, 2);
    ASSERT_TRUE(StringComputeRun(3, 1, INT64_MIN, &run));
    EXPECT_EQ(run.count, 2);
    EXPECT_TRUE(run.backward);
}

// A view that cuts a character short reads nothing past its end: the cut
// lead byte of U+3000 (E3 80 80) is kept, not taken for white space.
TEST(StringOps, TrimSpace_ViewCuttingACharacterReadsNoFurther) {
    const std::string text = "ab\xE3\x80\x80";
    EXPECT_EQ(StringTrimSpaceEnd(std::string_view(text.data(), 3)), "ab\xE3");
    EXPECT_EQ(StringTrimSpaceStart(std::string_view(text.data() + 2, 1)), "\xE3");
    EXPECT_EQ(StringTrimSpaceEnd(std::string_view(text)), "ab");
}
