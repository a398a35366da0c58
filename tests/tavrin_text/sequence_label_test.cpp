// Sequence labels: the worked table of values in all five styles, the
// edges of the letters and roman numerals, and Python as the oracle for the
// standard ranges.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/smart_codes/sequence_label.h"
#include "tests/support/python_oracle.h"

using tavrin::SequenceLabel;

namespace {

// One value with its expected label in each style; the fields are named after the style strings
// passed to SequenceLabel.
struct LabelRow {
    double value;
    const char *n, *a, *A, *i, *I;
};

// Letters are base 26 with a as 0, taken from value - 1: 400 gives 399 = 15 * 26 + 9, so "pj".
// Below 1 the character code simply runs backwards from a: 0 gives the backquote and -5 the "[".
// Roman numerals go digit by digit, so 12.5 keeps its ten while the units, 2.5, match no digit and
// write nothing.
TEST(SequenceLabel, WorkedValuesInEveryStyle) {
    const LabelRow rows[] = {
        {1, "1", "a", "A", "i", "I"},
        {4, "4", "d", "D", "iv", "IV"},
        {9, "9", "i", "I", "ix", "IX"},
        {14, "14", "n", "N", "xiv", "XIV"},
        {26, "26", "z", "Z", "xxvi", "XXVI"},
        {27, "27", "ba", "BA", "xxvii", "XXVII"},
        {40, "40", "bn", "BN", "xl", "XL"},
        {99, "99", "du", "DU", "xcix", "XCIX"},
        {400, "400", "pj", "PJ", "cd", "CD"},
        {0, "0", "`", "`", "", ""},
        {-5, "-5", "[", "[", "", ""},
        {-20, "-20", "l", "L", "", ""},
        {2.5, "2.50", "b", "B", "", ""},
        {12.5, "12.50", "l", "L", "x", "X"},
    };
    for (const LabelRow& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(SequenceLabel("n", r.value), r.n);
        EXPECT_EQ(SequenceLabel("a", r.value), r.a);
        EXPECT_EQ(SequenceLabel("A", r.value), r.A);
        EXPECT_EQ(SequenceLabel("i", r.value), r.i);
        EXPECT_EQ(SequenceLabel("I", r.value), r.I);
    }
}

TEST(SequenceLabel, OtherStylesGiveNothing) {
    // A style is one exact character; a different case, a doubled letter or a blank beside it
    // matches no style and gives an empty label.
    for (const char* style : {"", "N", "nn", "x", "ii", " n", "a "}) EXPECT_EQ(SequenceLabel(style, 5), "") << style;
}

// There are never more than two characters here: past 676 the first one runs on beyond z instead
// of carrying. 677 gives 676 = 26 * 26 + 0, and 26 places after a is "{".
TEST(SequenceLabel, LettersPastTwoCharacters) {
    EXPECT_EQ(SequenceLabel("a", 52), "bz");
    EXPECT_EQ(SequenceLabel("a", 53), "ca");
    EXPECT_EQ(SequenceLabel("a", 676), "zz");
    EXPECT_EQ(SequenceLabel("a", 677), "{a");
    EXPECT_EQ(SequenceLabel("A", 677), "{A");
    // Far past z the first character leaves ASCII (UTF-8 of code point 97 +
    // 100, which no case change touches).
    EXPECT_EQ(SequenceLabel("a", 2601), "\xc3\x85" "a");
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \x85 escape.
    EXPECT_EQ(SequenceLabel("A", 2601), "\xc3\x85" "A");
    // Within the epsilon of 26 counts as 26: one letter.
    EXPECT_EQ(SequenceLabel("a", 26.000001), "z");
}

// The thousands digit has numerals for 1 to 3 only; 4 writes "?" and the lower digits still
// follow. Digits above the thousands are dropped, so 1002000 reads as 2000 does. Negative values
// give an empty label.
TEST(SequenceLabel, RomanEdges) {
    EXPECT_EQ(SequenceLabel("I", 3999), "MMMCMXCIX");
    EXPECT_EQ(SequenceLabel("I", 1000), "M");
    EXPECT_EQ(SequenceLabel("I", 1100), "MC");
    EXPECT_EQ(SequenceLabel("I", 4000), "?");
    EXPECT_EQ(SequenceLabel("I", 4001), "?I");
    EXPECT_EQ(SequenceLabel("I", 4321), "?CCCXXI");
    EXPECT_EQ(SequenceLabel("i", 4321), "?cccxxi");
    EXPECT_EQ(SequenceLabel("I", 1002000), "MM");
    EXPECT_EQ(SequenceLabel("i", 1994), "mcmxciv");
    EXPECT_EQ(SequenceLabel("I", 3.5), "");
    EXPECT_EQ(SequenceLabel("I", -1), "");
    EXPECT_EQ(SequenceLabel("I", -3999), "");
    // A units digit within the epsilon of a whole digit matches it.
    EXPECT_EQ(SequenceLabel("I", 2.000001), "II");
}

// Whole numbers are written without decimals or an exponent, others rounded to two decimals.
TEST(SequenceLabel, NumbersAsTheRuntimeWritesThem) {
    EXPECT_EQ(SequenceLabel("n", 14), "14");
    EXPECT_EQ(SequenceLabel("n", 1e15), "1000000000000000");
    EXPECT_EQ(SequenceLabel("n", 0.126), "0.13");
}

// Labels of 1 .. last in `style`, one per line.
std::string Labels(const char* style, int last) {
    // Each label ends with a line break, the last one included, to line up with what Python
    // prints.
    std::ostringstream out;
    for (int v = 1; v <= last; ++v) out << SequenceLabel(style, v) << '\n';
    return out.str();
}

// The oracle subtracts the largest fitting value again and again, with pairs such as CM and IV in
// the list: 1994 becomes M, CM, XC, IV. It stops at 3999, the last value before "?" appears.
TEST(SequenceLabel, RomanMatchesPythonFrom1To3999) {
    const std::string program = R"(
pairs = [(1000, 'M'), (900, 'CM'), (500, 'D'), (400, 'CD'), (100, 'C'), (90, 'XC'),
         (50, 'L'), (40, 'XL'), (10, 'X'), (9, 'IX'), (5, 'V'), (4, 'IV'), (1, 'I')]
def roman(n):
    out = ''
    for value, numeral in pairs:
        while n >= value:
            out += numeral
            n -= value
    return out
for n in range(1, 4000):
    print(roman(n))
)";
    // Labels ends its last line with a break too, so one is added to the oracle's text before
    // comparing.
    const std::string upper = kvtest::Python(program) + "\n";
    EXPECT_EQ(Labels("I", 3999), upper);
    std::string lower = upper;
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Labels("i", 3999), lower);
}

// The range ends at 676, "zz", because the two part ways after it: for 677 this Python code would
// give "baa", while SequenceLabel gives "{a".
TEST(SequenceLabel, LettersMatchBase26From1To676) {
    const std::string program = R"(
import string
def letters(n):
    q, r = divmod(n - 1, 26)
    digits = string.ascii_lowercase[r]
    while q:
        q, r = divmod(q, 26)
        digits = string.ascii_lowercase[r] + digits
    return digits
for n in range(1, 677):
    print(letters(n))
)";
    const std::string lower = kvtest::Python(program) + "\n";
    EXPECT_EQ(Labels("a", 676), lower);
    std::string upper = lower;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Labels("A", 676), upper);
}

}  // namespace
