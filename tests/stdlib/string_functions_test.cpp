// String built-ins for characters, search and editing, called through the
// built-in call as compiled code calls them. Positions are 1-based
// characters of UTF-8 text.
#include "tests/stdlib/string_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "runtime/stdlib/string_ops.h"

using namespace strtest;

namespace {

// "é" is two bytes, "日本語" three bytes a character, "😀" four.
const char* const kE = "\xC3\xA9";
// Each character here takes three bytes, so the tests cut it at byte offsets 0, 3 and 6: substr(3,
// 3) is the second character and substr(6) the third.
const std::string kNihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kSmile = "\xF0\x9F\x98\x80";

// Gives two lowercase hex digits a byte, so "é" becomes "c3a9". Failure messages use it for text
// that may not be printable, and the Python comparison uses it as its file format, since hex never
// holds a space or a newline. The loop variable must be unsigned: where char is signed, 0xC3 >> 4
// would be negative and index before the table.
std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

// ---- characters --------------------------------------------------------------

TEST_F(StringBuiltins, Length_CountsCharactersNotBytes) {
    struct Case {
        std::string s;
        double chars, bytes;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {std::string(kE) + kE + kE, 3, 6},
        {kNihongo, 3, 9},
        {"a" + kSmile + "b", 3, 6},
        // Long enough for the eight-byte path, mixed.
        {std::string(20, 'x') + kNihongo + std::string(13, 'y') + kE, 37, 44},
    };
    // In the last row the characters are 20 + 3 + 13 + 1 = 37 and the bytes 20 + 9 + 13 + 2 = 44.
    // The multi-byte characters sit between and after ASCII runs, so a count that treats a whole
    // block as ASCII would give a wrong total.
    for (const Case& c : cases) {
        EXPECT_EQ(Call("string_length", {c.s}).Num(), c.chars) << Hex(c.s);
        EXPECT_EQ(Call("string_byte_length", {c.s}).Num(), c.bytes) << Hex(c.s);
    }
    // Numbers are measured as their text.
    EXPECT_EQ(Call("string_length", {0.5}).Num(), 4);  // "0.50"
}

TEST_F(StringBuiltins, ChrOrdAnsiChar_CodePoints) {
    EXPECT_EQ(Call("chr", {233}).Text(), kE);
    EXPECT_EQ(Call("chr", {0x65E5}).Text(), kNihongo.substr(0, 3));
    EXPECT_EQ(Call("chr", {0x1F600}).Text(), kSmile);
    EXPECT_EQ(Call("chr", {65.9}).Text(), "A");  // truncated
    // Code point 0 gives an empty text, not a string holding a zero byte.
    EXPECT_EQ(Call("chr", {0}).Text(), "");
    EXPECT_EQ(Call("chr", {0xD800}).Text(), "\xED\xA0\x80");  // surrogates are encoded as they are

    // ord decodes the first character only; the "x" after the smile in the next check has no
    // effect on the result.
    EXPECT_EQ(Call("ord", {kE}).Num(), 233);
    EXPECT_EQ(Call("ord", {kSmile + "x"}).Num(), 0x1F600);
    EXPECT_EQ(Call("ord", {""}).Num(), 0);
    // A sequence cut short by the end: the missing byte counts as 0.
    EXPECT_EQ(Call("ord", {"\xE6\x97"}).Num(), 0x65C0);

    V ansi = Call("ansi_char", {0xE9});
    EXPECT_EQ(ansi.Text(), "\xE9");  // one byte, not UTF-8
    // Only the low 8 bits are used: 0x141 & 0xFF is 0x41, which is "A".
    EXPECT_EQ(Call("ansi_char", {0x141}).Text(), "A");
    EXPECT_EQ(Call("ansi_char", {0}).Text(), "");
}

TEST_F(StringBuiltins, CopyCharAtOrdAt_IndexRules) {
    const std::string hello = std::string("h") + kE + "llo";
    // Position 0 is read as 1. The checks after it fix the other edges: a count that runs past the
    // end is cut to what is left, while a start past the end or a negative count gives an empty
    // text.
    EXPECT_EQ(Call("string_copy", {"hello", 0, 2}).Text(), "he");
    EXPECT_EQ(Call("string_copy", {"hello", 4, 10}).Text(), "lo");
    EXPECT_EQ(Call("string_copy", {"hello", 9, 1}).Text(), "");
    EXPECT_EQ(Call("string_copy", {"hello", 2, -1}).Text(), "");
    // Both the position and the count are in characters: position 2 is the two-byte "é", and three
    // characters from there take four bytes.
    EXPECT_EQ(Call("string_copy", {hello, 2, 3}).Text(), std::string(kE) + "ll");
    EXPECT_EQ(Call("string_copy", {kNihongo, 2, 5}).Text(), kNihongo.substr(3));

    EXPECT_EQ(Call("string_char_at", {"abc", 0}).Text(), "a");
    EXPECT_EQ(Call("string_char_at", {"abc", 4}).Text(), "");
    EXPECT_EQ(Call("string_char_at", {kNihongo, 2}).Text(), kNihongo.substr(3, 3));
    EXPECT_EQ(Call("string_char_at", {"a" + kSmile, 2}).Text(), kSmile);

    // Positions below 1 read the first character. Past the end there are two answers: the position
    // just after the last character (4 for "abc") gives 0, and anything further, such as 5, gives
    // -1. For an empty string position 1 is already that first place past the end, so the last
    // check expects 0.
    EXPECT_EQ(Call("string_ord_at", {"abc", -3}).Num(), 'a');
    EXPECT_EQ(Call("string_ord_at", {"abc", 4}).Num(), 0);
    EXPECT_EQ(Call("string_ord_at", {"abc", 5}).Num(), -1);
    EXPECT_EQ(Call("string_ord_at", {kNihongo, 3}).Num(), 0x8A9E);
    EXPECT_EQ(Call("string_ord_at", {"", 1}).Num(), 0);
}

TEST_F(StringBuiltins, ByteAt_ClampsAndSetByteAt_Replaces) {
    // Here the index counts bytes, not characters. It is clamped at both ends, so 0 reads the
    // first byte and 9 reads the last one, 0xA9; an empty string has no byte to clamp to and gives
    // 0.
    EXPECT_EQ(Call("string_byte_at", {kE, 1}).Num(), 0xC3);
    EXPECT_EQ(Call("string_byte_at", {kE, 0}).Num(), 0xC3);
    EXPECT_EQ(Call("string_byte_at", {kE, 9}).Num(), 0xA9);
    EXPECT_EQ(Call("string_byte_at", {"", 1}).Num(), 0);
    EXPECT_EQ(VXKVL_StringByteAt("abc", 2), 'b');
    EXPECT_EQ(VXKVL_StringByteAt("", 1), 0);

    EXPECT_EQ(Call("string_set_byte_at", {"abc", 2, 0x5A}).Text(), "aZc");
    EXPECT_EQ(Call("string_set_byte_at", {"abc", 3, 0x141}).Text(), "abA");  // low 8 bits
    EXPECT_EQ(Call("string_set_byte_at", {"abc", 2, 0}).Text(), "a");        // a zero byte ends it
    // Writing does not clamp as reading does. For three bytes the valid indexes are 1 to 3, so 0,
    // 4 and -1 must all raise, and with the same message.
    for (int index : {0, 4, -1}) {
        EXPECT_EQ(ErrorOf([&] {
                      Call("string_set_byte_at", {"abc", index, 65});
                  }),
                  "string_set_byte_at : index beyond end of string")
            << index;
    }
    // With errors suppressed the string comes back unchanged.
    g_fSuppressErrors = true;
    // The flag is switched on only after the loop above, which depends on the errors being raised.
    EXPECT_EQ(Call("string_set_byte_at", {"abc", 9, 65}).Text(), "abc");
}

// ---- search --------------------------------------------------------------------

TEST_F(StringBuiltins, Search_PositionsAndCounts) {
    const std::string e(kE);
    const std::string banana = "banana";
    // Arguments are listed in call order: needle, text, then the start for the _ext forms. An
    // empty needle matches at every character, which is why string_count gives 3 for "abc" and
    // string_last_pos gives the last character, 3. string_count also counts overlaps, so "aa"
    // occurs three times in "aaaa". The backward search begins at the start position itself: in
    // "banana" from 3 it tests "n", then finds the "a" at 2.
    struct Case {
        const char* name;
        std::vector<V> args;
        double expected;
    } cases[] = {
        {"string_pos", {"", "abc"}, 1},
        {"string_pos", {"", ""}, 1},
        {"string_pos", {"c", "abc"}, 3},
        {"string_pos", {"abcd", "abc"}, 0},
        {"string_pos", {kNihongo.substr(6), kNihongo}, 3},
        {"string_pos", {"l", "h" + e + "llo"}, 3},
        {"string_last_pos", {"", "abc"}, 3},
        {"string_last_pos", {"", ""}, 0},
        {"string_last_pos", {"a", banana}, 6},
        {"string_last_pos", {e, "h" + e + e}, 3},
        {"string_last_pos", {"x", "abc"}, 0},
        {"string_pos_ext", {"", "abc", 9}, 4},
        {"string_pos_ext", {"a", banana, 3}, 4},
        {"string_pos_ext", {"a", banana, 0}, 2},
        {"string_pos_ext", {"a", banana, -1}, 0},
        {"string_pos_ext", {e, "h" + e + "ll" + e, 3}, 5},
        {"string_last_pos_ext", {"a", banana, 3}, 2},
        {"string_last_pos_ext", {"c", "abc", 10}, 3},
        {"string_last_pos_ext", {"a", "abc", 0}, 0},
        {"string_last_pos_ext", {"a", "abc", 1}, 1},
        {"string_last_pos_ext", {"b", "abc", 1}, 0},
        {"string_last_pos_ext", {"a", "abc", -2}, 0},
        {"string_last_pos_ext", {e, "h" + e + "ll" + e, 4}, 2},
        {"string_count", {"", "abc"}, 3},
        {"string_count", {"aa", "aaaa"}, 3},
        {"string_count", {e, e + "a" + e}, 2},
        {"string_count", {"x", ""}, 0},
        // A needle that is the second byte of a character matches nothing:
        // matches count only at character starts.
        {"string_pos", {"\xA9", e + e}, 0},
        {"string_last_pos", {"\xA9", e + e}, 0},
        {"string_count", {"\xA9", e + e}, 0},
        {"string_pos_ext", {"\xA9", e + "\xA9", 2}, 2},
    };
    // In the last row the first 0xA9 belongs to "é", but the second one stands alone. Walking one
    // character from the front skips two bytes and lands on that stray byte, so it counts as
    // character 2 and the needle matches there.
    for (Case& c : cases)
        EXPECT_EQ(Call(c.name, c.args).Num(), c.expected)
            << c.name << "(" << Hex(c.args[0].Text()) << ", " << Hex(c.args[1].Text()) << ")";
}

// A string value may hold a zero byte (bytes copied in as they are); the
// last-position search reads its holder's size but ends the text there.
TEST_F(StringBuiltins, LastPos_TextEndsAtAZeroByte) {
    // The length 5 is given explicitly because a view made from the bare literal would stop at the
    // zero byte and hold only "ab". The second "ab" lies beyond the zero, so the expected answer
    // for "ab" is 1, and the empty needle gives 2, the last character before the zero.
    V s;
    VXCreateString(&s.v, std::string_view("ab\0ab", 5));
    EXPECT_EQ(Call("string_last_pos", {"ab", s}).Num(), 1);
    EXPECT_EQ(Call("string_last_pos", {"b", s}).Num(), 2);
    EXPECT_EQ(Call("string_last_pos", {"", s}).Num(), 2);
    EXPECT_EQ(Call("string_last_pos", {"x", s}).Num(), 0);
}

// Random valid UTF-8 texts over a small alphabet, checked against Python's
// own string search and replace (code points are characters there).
TEST_F(StringBuiltins, Search_AgreesWithPythonOnRandomText) {
    // One entry for each encoded length from two to four bytes and two of one byte. With only five
    // characters, a needle of up to three matches often enough to exercise the hits as well as the
    // misses.
    const std::vector<std::string> alphabet = {"a", "b", kE, kNihongo.substr(0, 3), kSmile};
    // The fixed seed and plain remainders, rather than a standard distribution, give the same
    // cases on every platform, so a failing case number can be reproduced.
    std::mt19937 rng(12345);
    // Returns 0 to maxChars characters, both ends included, so empty texts occur.
    auto text = [&](int maxChars) {
        std::string s;
        const int n = int(rng() % unsigned(maxChars + 1));
        for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    const std::string path = ::testing::TempDir() + "string_search_cases.txt";
    std::ofstream cases(path);
    std::ostringstream mine;
    for (int i = 0; i < 400; ++i) {
        // Long texts now and then so that the eight-byte walk is used.
        const std::string s = (i % 10 == 0) ? std::string(17, 'a') + text(40) : text(12);
        std::string sub = text(3);
        // Python treats an empty needle by other rules: "abc".rfind("") + 1 is 4 where
        // string_last_pos gives 3, and replace would insert between the characters. Empty needles
        // are therefore left to the fixed tables.
        if (sub.empty()) sub = "b";
        const std::string rep = text(2);
        // Runs from -2 to 13, which covers negative starts, 0, 1, places inside the text and
        // places past the end of a text of at most 12 characters.
        const int start = int(rng() % 16) - 2;
        cases << Hex(s) << " " << Hex(sub) << " " << Hex(rep) << " " << start << "\n";
        // The seven fields must stay in the order of the script's print call, because whole lines
        // are compared. The searches take the needle first, the replacements take the text first.
        mine << Call("string_pos", {sub, s}).Num() << " " << Call("string_last_pos", {sub, s}).Num() << " "
             << Call("string_pos_ext", {sub, s, start}).Num() << " "
             << Call("string_last_pos_ext", {sub, s, start}).Num() << " " << Call("string_count", {sub, s}).Num() << " "
             << Hex(Call("string_replace", {s, sub, rep}).Text()) << " "
             << Hex(Call("string_replace_all", {s, sub, rep}).Text()) << "\n";
    }
    // Closing flushes the buffered lines; without it Python could read a file that lacks its last
    // cases.
    cases.close();
    // Python indexes from 0 and returns -1 for no match, so adding 1 gives both the 1-based
    // position and 0 for a miss. The end bound of rfind adds the needle's length so that a match
    // may begin at the start position but not after it. For "a" in "banana" from 3 the bound is 2
    // + 1 = 3, and the match at index 1 gives 2. Splitting on a single space keeps an empty text
    // as an empty field.
    const std::string expected = kvtest::Python(R"(
import sys
for line in open(sys.argv[1]):
    hs, hsub, hrep, start = line.split(' ')
    s, sub, rep = (bytes.fromhex(h).decode() for h in (hs, hsub, hrep))
    start = int(start)
    pos_ext = 0 if start < 0 else s.find(sub, min(max(start - 1, 0), len(s))) + 1
    if start < 0 or len(s.encode()) < len(sub.encode()):
        last_ext = 0
    elif start <= 1:
        last_ext = start if s.startswith(sub) else 0
    else:
        last_ext = s.rfind(sub, 0, min(start - 1, len(s)) + len(sub)) + 1
    count = sum(s.startswith(sub, i) for i in range(len(s)))
    print(s.find(sub) + 1, s.rfind(sub) + 1, pos_ext, last_ext, count,
          s.replace(sub, rep, 1).encode().hex(), s.replace(sub, rep).encode().hex())
)",
                                                "", {path});
    // The file is removed before the assertion below, which would leave the test early and skip
    // the cleanup.
    std::remove(path.c_str());
    ASSERT_FALSE(expected.empty()) << "python3 did not run";
    std::istringstream want(expected), got(mine.str());
    std::string wantLine, gotLine;
    int line = 0;
    while (std::getline(want, wantLine)) {
        ASSERT_TRUE(std::getline(got, gotLine));
        EXPECT_EQ(gotLine, wantLine) << "case " << line;
        ++line;
    }
    // The loop runs for as many lines as Python printed. If the script stopped halfway, the lines
    // it did print could all agree, and only this count would show it.
    EXPECT_EQ(line, 400);
}

// ---- editing ---------------------------------------------------------------------

TEST_F(StringBuiltins, DeleteAndInsert_ByCharacter) {
    const std::string e(kE);
    // Negative indexes count from the end and negative counts delete backwards, including the
    // character at the index: from 3 with -2, "abcdef" loses "c" and "b" and becomes "adef". Index
    // 0 acts as 1, and a count that reaches past either end is cut there. An insert position is
    // clamped instead, so 10 appends to "abc" and -5 puts the text in front.
    struct Case {
        const char* name;
        std::vector<V> args;
        std::string expected;
    } cases[] = {
        {"string_delete", {"abcdef", -1, 1}, "abcde"},
        {"string_delete", {"abcdef", 3, -2}, "adef"},
        {"string_delete", {"abcdef", 0, 2}, "cdef"},
        {"string_delete", {"abcdef", 1, 2}, "cdef"},
        {"string_delete", {"abcdef", 5, 100}, "abcd"},
        {"string_delete", {"abcdef", 2, -100}, "cdef"},
        {"string_delete", {"abcdef", -6, 1}, "bcdef"},
        {"string_delete", {"h" + e + "llo", 2, 1}, "hllo"},
        {"string_delete", {kNihongo, -1, -2}, kNihongo.substr(0, 3)},
        {"string_insert", {"X", "abc", 10}, "abcX"},
        {"string_insert", {"X", "abc", -5}, "Xabc"},
        {"string_insert", {e, "abc", 2}, "a" + e + "bc"},
        {"string_insert", {"X", kNihongo, 2}, kNihongo.substr(0, 3) + "X" + kNihongo.substr(3)},
    };
    for (Case& c : cases) EXPECT_EQ(Call(c.name, c.args).Text(), c.expected) << c.name << " " << c.args[1].Num();
    // The warning text collects over the whole loop, so this single check shows that none of the
    // calls warned.
    EXPECT_EQ(warnings.text, "");
}

TEST_F(StringBuiltins, Delete_OutsideTheStringWarnsAndKeepsIt) {
    const char* const warning = "string_delete :: index is not within the string bounds.\n";
    // 4 and -4 are the first positions outside "abc" on either side. In an empty string no index
    // is valid, not even 0, which stands for the first character elsewhere.
    struct Case {
        const char* s;
        int index;
    } cases[] = {{"abc", 4}, {"abc", -4}, {"", 1}, {"", 0}};
    for (const Case& c : cases) {
        // Must be emptied for each case, or a warning left from the case before would satisfy the
        // search below.
        warnings.text.clear();
        V s(c.s);
        V result = Call("string_delete", {s, c.index, 1});
        EXPECT_EQ(result.Text(), c.s);
        EXPECT_EQ(result.v.pRefString, s.v.pRefString);  // the same string, not a copy
        EXPECT_NE(warnings.text.find(warning), std::string::npos) << warnings.text;
    }
}

TEST_F(StringBuiltins, CaseAndClassFilters_AsciiOnly) {
    const std::string e(kE);
    EXPECT_EQ(Call("string_upper", {"h" + e + "llo w\xC3\xB6rld 42"}).Text(), "H" + e + "LLO W\xC3\xB6RLD 42");
    // The literal is split because a hex escape takes every hex digit that follows: "\x80BC" would
    // be read as one oversized escape. The result shows that the two-byte "À" keeps its bytes
    // while the ASCII letters after it change.
    EXPECT_EQ(Call("string_lower", {"\xC3\x80"
                                    "BC"})
                  .Text(),
              "\xC3\x80"
              "bc");
    EXPECT_EQ(Call("string_letters", {"a1" + e + "2b_"}).Text(), "ab");
    EXPECT_EQ(Call("string_digits", {"a1" + e + "2b" + kNihongo + "3"}).Text(), "123");
    EXPECT_EQ(Call("string_lettersdigits", {"a1 " + e + "-2b"}).Text(), "a12b");
    // Malformed text keeps its bytes: a lead byte swallows the ASCII byte
    // after it, and an overlong zero is never turned into a terminator.
    EXPECT_EQ(Call("string_upper", {"\xC3"
                                    "a"})
                  .Text(),
              "\xC3"
              "a");
    EXPECT_EQ(Call("string_lower", {"A\xC0\x80"
                                    "B"})
                  .Text(),
              "a\xC0\x80"
              "b");
    // The lead byte 0xC3 announces two bytes, so it and the "a" are walked as one non-ASCII
    // character and dropped together. Only the "b" is seen as a letter.
    EXPECT_EQ(Call("string_letters", {"\xC3"
                                      "ab"})
                  .Text(),
              "b");
}

TEST_F(StringBuiltins, Repeat_AndItsLengthLimit) {
    EXPECT_EQ(Call("string_repeat", {kE, 3}).Text(), std::string(kE) + kE + kE);
    EXPECT_EQ(Call("string_repeat", {"ab", 0}).Text(), "");
    EXPECT_EQ(Call("string_repeat", {"ab", -1}).Text(), "");
    // The limit applies to the length of the result, not to the count: repeating nothing
    // 2147483647 times still has length 0.
    EXPECT_EQ(Call("string_repeat", {"", 2147483647.0}).Text(), "");
    EXPECT_EQ(Call("string_repeat", {"abc", 7}).Text(), "abcabcabcabcabcabcabc");
    // A result past the longest string is a script error, not an abort.
    EXPECT_EQ(ErrorOf([] {
                  // Two bytes times 1073741824 is 2147483648, one more than a signed 32-bit
                  // integer can hold.
                  Call("string_repeat", {"ab", 1073741824.0});
              }),
              "string_repeat :: resulting string would be too long");
    EXPECT_EQ(ErrorOf([] {
                  // Here the product is 4 * 2147483647 = 8589934588 bytes, which would wrap to -4
                  // in 32 bits. The length has to be checked in a wider type or before
                  // multiplying.
                  Call("string_repeat", {kSmile, 2147483647.0});
              }),
              "string_repeat :: resulting string would be too long");
    g_fSuppressErrors = true;
    // A suppressed error leaves an undefined result, which a script can tell apart from an empty
    // string.
    EXPECT_EQ(Call("string_repeat", {"ab", 1073741824.0}).Kind(), VALUE_UNDEFINED);
}

TEST_F(StringBuiltins, Replace_FirstAndAll) {
    const std::string e(kE);
    // Matches are taken from the left and do not overlap: the first two letters become "b" and the
    // single "a" left over cannot match. string_count would find two occurrences in the same text.
    EXPECT_EQ(Call("string_replace_all", {"aaa", "aa", "b"}).Text(), "ba");
    EXPECT_EQ(Call("string_replace", {"abc", "", "x"}).Text(), "abc");
    EXPECT_EQ(Call("string_replace_all", {"abc", "", "x"}).Text(), "abc");
    EXPECT_EQ(Call("string_replace", {"h" + e + "llo h" + e + "llo", e, "e"}).Text(), "hello h" + e + "llo");
    EXPECT_EQ(Call("string_replace_all", {"h" + e + "llo h" + e + "llo", e, "e"}).Text(), "hello hello");
    // An empty replacement deletes: the middle character goes from both copies, leaving the first
    // and third of each.
    EXPECT_EQ(Call("string_replace_all", {kNihongo + kNihongo, kNihongo.substr(3, 3), ""}).Text(),
              kNihongo.substr(0, 3) + kNihongo.substr(6) + kNihongo.substr(0, 3) + kNihongo.substr(6));
    EXPECT_EQ(Call("string_replace_all", {"a.b.c", ".", "--"}).Text(), "a--b--c");
    // The second byte of "é" is no match.
    EXPECT_EQ(Call("string_replace_all", {e + e, "\xA9", "x"}).Text(), e + e);
}

TEST_F(StringBuiltins, HashToNewline_BackslashKeepsTheHash) {
    EXPECT_EQ(Call("string_hash_to_newline", {"a#b\\#c"}).Text(), "a\r\nb#c");
    // The text is two backslashes and a hash. The first backslash is not directly before the hash
    // and stays; the second one is used up in keeping the hash, so one backslash and "#" remain.
    EXPECT_EQ(Call("string_hash_to_newline", {"\\\\#"}).Text(), "\\#");
    EXPECT_EQ(Call("string_hash_to_newline", {"##"}).Text(), "\r\n\r\n");
    // Backslashes that do not precede a hash are ordinary text, including one at the very end,
    // where there is no next byte to look at.
    EXPECT_EQ(Call("string_hash_to_newline", {"\\a\\"}).Text(), "\\a\\");
    EXPECT_EQ(Call("string_hash_to_newline", {std::string(kE) + "#"}).Text(), std::string(kE) + "\r\n");
}

// ---- trims and affixes -------------------------------------------------------------

TEST_F(StringBuiltins, Trim_WhiteSpace) {
    // These two are white space outside ASCII, of two and three bytes, so the trim has to
    // recognise whole characters from both ends.
    const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80";
    EXPECT_EQ(Call("string_trim", {" \t a b \r\n"}).Text(), "a b");
    EXPECT_EQ(Call("string_trim", {nbsp + "x" + ideographic}).Text(), "x");
    EXPECT_EQ(Call("string_trim_start", {nbsp + " x "}).Text(), "x ");
    EXPECT_EQ(Call("string_trim_end", {" x " + ideographic}).Text(), " x");
    EXPECT_EQ(Call("string_trim", {" \t "}).Text(), "");
    EXPECT_EQ(Call("string_trim", {""}).Text(), "");
    EXPECT_EQ(Call("string_trim", {std::string(kE) + " "}).Text(), kE);
}

TEST_F(StringBuiltins, Trim_GivenStrings) {
    // Listed strings are removed in any order, again and again, until none of them fits: both "-"
    // and then both "=" go. The "-" after the "x" stays because only the start is trimmed.
    EXPECT_EQ(Call("string_trim_start", {"--==x-", V::Array({"-", "="})}).Text(), "x-");
    EXPECT_EQ(Call("string_trim_end", {"-x-=-", V::Array({"-", "="})}).Text(), "-x");
    // With a list given, only its entries are trimmed; the spaces around the "x" are kept.
    EXPECT_EQ(Call("string_trim", {"ab x ba", V::Array({"a", "b"})}).Text(), " x ");
    EXPECT_EQ(Call("string_trim", {"abab", V::Array({"ab"})}).Text(), "");
    EXPECT_EQ(Call("string_trim", {"x", V::Array({})}).Text(), "x");
    // An empty string in the list never stalls the trim.
    EXPECT_EQ(Call("string_trim_start", {"xxy", V::Array({"", "x"})}).Text(), "y");
    EXPECT_EQ(Call("string_trim_end", {"yxx", V::Array({"", "x"})}).Text(), "y");
}

TEST_F(StringBuiltins, Trim_Errors) {
    // Messages are compared whole, so their spacing counts too: "string_trim_start::" has no space
    // before the colons in its argument-count error, while the other two names do. The first row
    // shows that one entry of the wrong type is enough, even after a valid string.
    struct Case {
        const char* name;
        std::vector<V> args;
        const char* message;
    } cases[] = {
        {"string_trim_start",
         {"a", V::Array({"a", 1})},
         "string_trim_start :: argument1 should be an array of strings"},
        {"string_trim_end", {"a", V::Array({2})}, "string_trim_end :: argument1 should be an array of strings"},
        {"string_trim", {"a", V::Array({V()})}, "string_trim :: argument1 should be an array of strings"},
        {"string_trim_start", {}, "string_trim_start:: function expects either 1 or 2 arguments"},
        {"string_trim_end", {"a", V::Array({}), 1}, "string_trim_end :: function expects either 1 or 2 arguments"},
        {"string_trim", {}, "string_trim :: function expects either 1 or 2 arguments"},
        {"string_trim", {"a", 5}, "string_trim :: argument 1 is not an array"},
    };
    for (Case& c : cases) EXPECT_EQ(ErrorOf([&] { Call(c.name, c.args); }), c.message) << c.name;
    g_fSuppressErrors = true;
    EXPECT_EQ(Call("string_trim", {}).Kind(), VALUE_UNDEFINED);
}

TEST_F(StringBuiltins, StartsAndEndsWith_AreBools) {
    // The kind is checked apart from the number, since a real 1 would pass the numeric check as
    // well.
    V yes = Call("string_starts_with", {"h\xC3\xA9llo", "h\xC3\xA9"});
    EXPECT_EQ(yes.Kind(), VALUE_BOOL);
    EXPECT_EQ(yes.Num(), 1.0);
    EXPECT_EQ(Call("string_starts_with", {"abc", ""}).Num(), 1.0);
    EXPECT_EQ(Call("string_starts_with", {"ab", "abc"}).Num(), 0.0);
    V end = Call("string_ends_with", {"abc", "bc"});
    EXPECT_EQ(end.Kind(), VALUE_BOOL);
    EXPECT_EQ(end.Num(), 1.0);
    EXPECT_EQ(Call("string_ends_with", {"abc", "ab"}).Num(), 0.0);
    EXPECT_EQ(Call("string_ends_with", {"", ""}).Num(), 1.0);
}

// ---- number format -------------------------------------------------------------------

TEST_F(StringBuiltins, Format_ExactTexts) {
    // The second argument counts places before the point, not the full width. The width is 4 + 2
    // decimals + 1 for the point = 7, so the four characters of "3.14" get three spaces in front.
    EXPECT_EQ(Call("string_format", {3.14159, 4, 2}).Text(), "   3.14");
    EXPECT_EQ(Call("string_format", {2.5, 1, 0}).Text(), "2");  // halves round to even
    EXPECT_EQ(Call("string_format", {-0.5, 0, 0}).Text(), "-0");
    // Negative places and decimals both act as 0.
    EXPECT_EQ(Call("string_format", {7, -3, -3}).Text(), "7");
    V s("abc");
    V same = Call("string_format", {s, 10, 2});
    // A string argument is handed back as the same object, without formatting or padding.
    EXPECT_EQ(same.v.pRefString, s.v.pRefString);
}

// The C library's fixed-point text, as Python's printf-style formatting
// gives it, for a table of values, widths and decimals, cut at 255 bytes.
TEST_F(StringBuiltins, Format_AgreesWithPython) {
    const double values[] = {0, 1.005, -123.456, 1e20, 1e-7, 2.5, 3.5, 0.125, 1.0 / 3, 1e300, -2e-300};
    const int totals[] = {0, 3, 8, 300};
    // The list goes from a negative count to the largest 32-bit integer, where adding the places
    // and the point would overflow an int. The larger entries also produce texts far beyond the
    // 255-byte cut.
    const int decimals[] = {-1, 0, 1, 2, 5, 400, 1074, 2000, 2147483647};
    const std::string path = ::testing::TempDir() + "string_format_cases.txt";
    std::ofstream cases(path);
    std::ostringstream mine;
    for (double v : values)
        for (int t : totals)
            for (int d : decimals) {
                char repr[64];
                // "%a" writes the double as exact hexadecimal, which float.fromhex reads back bit
                // for bit. A rounded decimal could hand Python a slightly different value, and
                // 1.005 to two decimals depends on such differences.
                std::snprintf(repr, sizeof repr, "%a", v);
                cases << repr << " " << t << " " << d << "\n";
                // The bar marks where each text ends, so missing or extra characters at the end
                // show up.
                mine << Call("string_format", {v, t, d}).Text() << "|\n";
            }
    cases.close();
    const std::string expected = kvtest::Python(R"(
import sys
for line in open(sys.argv[1]):
    v, t, d = line.split()
    v, t, d = float.fromhex(v), int(t), int(d)
    dd = max(d, 0)
    w = max(t, 0) + dd + (1 if d > 0 else 0)
    # Every double has at most 1074 decimals, so past that only zeros
    # follow; the padding does not depend on the decimals.
    if dd > 5000:
        w -= dd - 5000
        dd = 5000
    print(('%*.*f' % (w, dd, v))[:255] + '|')
)",
                                                "", {path});
    std::remove(path.c_str());
    ASSERT_FALSE(expected.empty()) << "python3 did not run";
    // The last line of mine ends in a newline, so one is added to the expected text. Comparing
    // everything at once also catches output that is too short, without a separate line count.
    EXPECT_EQ(mine.str(), expected + "\n");
}

// ---- arguments -------------------------------------------------------------------------

// A method call may pass fewer arguments than registered: the missing ones
// read as undefined and raise the getter's error instead of reading past
// the caller's values.
TEST_F(StringBuiltins, MissingArguments_RaiseInsteadOfReadingPastTheCall) {
    // Only the presence of an error is required here; its wording is left open.
    EXPECT_NE(ErrorOf([] { Call("string_copy", {"abc"}); }), "");
    EXPECT_NE(ErrorOf([] { Call("string_pos_ext", {"a", "abc"}); }), "");
    EXPECT_EQ(Call("string_length", {}).Num(), 9);  // the text of undefined
}
