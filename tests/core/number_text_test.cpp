/*
 * Checks number formatting, case mapping, radix digit lookup and UTF-16 splitting, largely by
 * tables of inputs and expected results. The formatting tests reach g_dfmt mostly through one
 * helper that turns a null return into a marker string, so refusals and results compare alike. Two
 * bulk tests with fixed seeds back up the tables: one reads texts back through strtod, the other
 * compares with texts laid out by a Python script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "runtime/core/number_text.h"
#include "tests/support/python_oracle.h"

namespace {

// size is only the capacity g_dfmt is told, so a test can provoke a refusal by passing a small
// number.
std::string Text(double v, int digits = 0, size_t size = 256) {
    char buf[1024];
    char* end = g_dfmt(buf, &v, digits, size);
    if (!end) return "<null>";
    // Success returns the address of the terminating NUL.
    EXPECT_EQ(end, buf + std::strlen(buf));
    return buf;
}

// Python builds the expected texts from its own shortest repr (or correctly
// rounded %e) digits and an independent copy of the layout rules. The script
// holds no single quote: the shell gets it inside single quotes.
const char* kOracle = R"PY(
import random, struct
from decimal import Decimal
def layout(x, ndigits):
    s = repr(abs(x)) if ndigits <= 0 else "%.*e" % (ndigits - 1, abs(x))
    sign, digs, exp = Decimal(s).as_tuple()
    d = "".join(map(str, digs)).rstrip("0") or "0"
    decpt = len(digs) + exp
    n = len(d)
    out = "-" if x < 0 else ""
    if decpt < -5 or decpt > n + 20:
        out += d[0] + ("." + d[1:] if n > 1 else "") + "e" + ("+" if decpt > 0 else "-") + str(decpt - 1 if decpt > 0 else 1 - decpt)
    elif decpt <= 0:
        out += "0." + "0" * -decpt + d
    elif decpt < n:
        out += d[:decpt] + "." + d[decpt:]
    else:
        out += d + "0" * (decpt - n)
    return out
rng = random.Random(20240611)
vals = []
for _ in range(3000):
    bits = rng.getrandbits(64)
    x = struct.unpack("<d", struct.pack("<Q", bits))[0]
    if x == x and abs(x) != float("inf") and x != 0: vals.append(x)
for _ in range(3000):
    vals.append(rng.randint(-99999, 99999) * 10.0 ** rng.randint(-12, 28))
for _ in range(1000):
    vals.append(rng.uniform(-1, 1) * 10.0 ** rng.randint(-330, 300))
for x in vals:
    if x == 0: continue
    nd = rng.choice([0, 0, 1, 2, 5, 17, 25])
    print("%016x %d %s" % (struct.unpack("<Q", struct.pack("<d", x))[0], nd, layout(x, nd)))
)PY";

}  // namespace

// With digits at 0 the text is the shortest that reads back to the same double. For n digits with
// the point after digit decpt, plain form holds from decpt -5 to n + 20. So 0.000001 (decpt -5)
// stays plain and 1e-7 (decpt -6) does not; 1e20 has n = 1 and decpt 21, just plain, while 1e21
// has 22.
TEST(g_dfmt, ShortestTexts) {
    struct Case {
        double value;
        const char* text;
    };
    // 9007199254740993 is 2^53 + 1, which no double holds: the literal is already rounded to the
    // even neighbour before g_dfmt sees it.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {100, "100"},
        {123.456, "123.456"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {0.00000123, "0.00000123"},
        {1.5e300, "1.5e+300"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.23e22, "12300000000000000000000"},
        {1.234e23, "123400000000000000000000"},  // decpt 24 = n + 20: still plain
        {1.234e24, "1.234e+24"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-2.5, "-2.5"},
        {5e-324 * 3, "1.5e-323"},
        {9007199254740993.0, "9007199254740992"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

// The sign survives for infinity and zero but is dropped for NaN.
TEST(g_dfmt, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Text(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(Text(-std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(Text(inf), "Infinity");
    EXPECT_EQ(Text(-inf), "-Infinity");
    EXPECT_EQ(Text(0.0), "0");
    EXPECT_EQ(Text(-0.0), "-0");
    EXPECT_EQ(Text(-inf, 0, 10), "-Infinity");  // exactly fits
}

// digits counts significant digits, not decimals: 4 gives 123.5 for 123.456 and 0.0001235 for
// 0.0001234567. 2.5 and 3.5 are exact in binary, so both are true ties and both go to the even
// neighbour.
TEST(g_dfmt, DigitCounts) {
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {123.456, 3, "123"},
        {123.456, 4, "123.5"},
        {0.0001234567, 4, "0.0001235"},
        {1.0 / 3.0, 5, "0.33333"},
        {2.5, 1, "2"},  // exact tie rounds to even
        {3.5, 1, "4"},
        {0.5, 30, "0.5"},  // trailing zeros dropped
        {1e21, 3, "1e+21"},
        {0.1, 25, "0.1000000000000000055511151"},
        {123.456, -4, "123.456"},  // negative counts ask for the shortest text
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value, c.digits), c.text) << c.value << " / " << c.digits;
    // Far more digits than a double has: the exact value, then nothing.
    std::string exact = Text(std::numeric_limits<double>::denorm_min(), 2000, 4096);
    EXPECT_EQ(exact.substr(0, 12), "4.9406564584");
    EXPECT_EQ(exact.substr(exact.size() - 5), "e-324");
}

// Two limits apply: size must be at least digits + 10 even when the text is shorter, and it must
// also cover the text. The second can be an over-estimate: -1/3 needs 20 bytes with its NUL, yet
// 21 is refused.
TEST(g_dfmt, BufferTooSmall) {
    EXPECT_EQ(Text(1.5, 0, 9), "<null>");  // fewer than digits + 10
    EXPECT_EQ(Text(std::nan(""), 0, 9), "<null>");
    EXPECT_EQ(Text(1.5, 5, 14), "<null>");  // 5 + 10 needed
    EXPECT_EQ(Text(1.5, 5, 15), "1.5");
    EXPECT_EQ(Text(1e20, 0, 21), "<null>");  // 21 characters + NUL
    EXPECT_EQ(Text(1e20, 0, 22), "100000000000000000000");
    EXPECT_EQ(Text(-1.0 / 3.0, 0, 21), "<null>");  // 16 digits + 6 = 22 needed
    EXPECT_EQ(Text(-1.0 / 3.0, 0, 22), "-0.3333333333333333");
    EXPECT_EQ(Text(1e-300, 0, 9), "<null>");
    EXPECT_EQ(Text(1e-300, 0, 10), "1e-300");
    double v = 1.0;
    EXPECT_EQ(g_dfmt(nullptr, &v, 0, 100), nullptr);
}

// Every printed shortest text reads back to the same double, and one digit
// fewer (correctly rounded) does not.
TEST(g_dfmt, ShortestRoundTripsAndIsMinimal) {
    std::mt19937_64 rng(42);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN is skipped because it never equals itself; infinity and zero have no significant
        // digits to count.
        if (!std::isfinite(v) || v == 0) continue;
        std::string t = Text(v);
        ASSERT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
        // Significant digits: drop sign, exponent, point, leading and trailing zeros.
        std::string d;
        // Without an 'e', find gives npos and substr takes the whole text. 0.00102 leaves 000102
        // here, and the two erases cut that to 102, keeping the inner zero.
        for (char ch : t.substr(0, t.find('e')))
            if (ch >= '0' && ch <= '9') d += ch;
        d.erase(0, d.find_first_not_of('0'));
        d.erase(d.find_last_not_of('0') + 1);
        int digits = static_cast<int>(d.size());
        // One-digit texts must be left out: digits - 1 would be 0, which asks for the shortest
        // text again and reads back equal.
        if (digits > 1) {
            ASSERT_NE(std::strtod(Text(v, digits - 1).c_str(), nullptr), v) << t;
        }
    }
}

TEST(g_dfmt, MatchesPythonOracle) {
    std::istringstream lines(kvtest::Python(kOracle));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        unsigned long long bits;
        int digits;
        char expected[400];
        // The value travels as its bits in hex, so no decimal parsing can alter it. The width 399
        // leaves room for the NUL in expected.
        if (std::sscanf(line.c_str(), "%llx %d %399s", &bits, &digits, expected) != 3) continue;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_EQ(Text(v, digits), expected) << "bits " << std::hex << bits << " digits " << std::dec << digits;
        ++checked;
    }
    // Without this count, a script that printed nothing would pass with nothing compared.
    EXPECT_GT(checked, 5000);
}

// Code points without a one-to-one partner come back unchanged, and so do -5 and 0x110000, which
// lie outside Unicode.
TEST(CaseMapping, SimpleMappings) {
    struct Case {
        int code;
        int lower;
        int upper;
    };
    const Case cases[] = {
        {'A', 'a', 'A'},
        {'z', 'z', 'Z'},
        {'5', '5', '5'},
        {0xE9, 0xE9, 0xC9},
        {0xC9, 0xE9, 0xC9},
        {0x416, 0x436, 0x416},  // Cyrillic Zhe
        {0x149, 0x149, 0x149},  // n preceded by apostrophe: no one-to-one upper case
        {0x3A3, 0x3C3, 0x3A3},  // Sigma
        {0x1F600, 0x1F600, 0x1F600},
        {-5, -5, -5},
        {0x110000, 0x110000, 0x110000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_tolower(c.code), c.lower) << std::hex << c.code;
        EXPECT_EQ(utf8_toupper(c.code), c.upper) << std::hex << c.code;
    }
}

TEST(RadixDigits, Lookup) {
    EXPECT_STREQ(radixChars, "0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(upperRadixChars, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    struct Case {
        int ch;
        int radix;
        int value;
        bool valid;
    };
    // A digit is valid when its value is below the radix: F is 15, good for 16 but not for 15. A
    // radix above 36 adds no digits, and 0 or less accepts none.
    const Case cases[] = {
        {'F', 16, 15, true},  {'f', 16, 15, true}, {'F', 15, -1, false}, {'0', 1, 0, true},     {'1', 1, -1, false},
        {'z', 36, 35, true},  {'Z', 36, 35, true}, {'z', 40, 35, true},  {'9', 10, 9, true},    {'a', 10, -1, false},
        {'-', 36, -1, false}, {'0', 0, -1, false}, {'5', -3, -1, false}, {0xE9, 36, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getRadixChar(c.ch, c.radix), c.value) << char(c.ch) << " radix " << c.radix;
        EXPECT_EQ(isValidRadixChar(c.ch, c.radix), c.valid) << char(c.ch) << " radix " << c.radix;
    }
}

TEST(CodepointToUTF16, UnitsAndSurrogates) {
    struct Case {
        int code;
        int count;
        uint16_t first, second;
    };
    // Above 0xFFFF, the code less 0x10000 is split into 10-bit halves: 0x1F600 leaves 0xF600,
    // whose halves 0x3D and 0x200 give 0xD83D and 0xDE00.
    const Case cases[] = {
        {0x41, 1, 0x41, 0},           {0xFFFF, 1, 0xFFFF, 0},        {0x10000, 2, 0xD800, 0xDC00},
        {0x1F600, 2, 0xD83D, 0xDE00}, {0x10FFFF, 2, 0xDBFF, 0xDFFF},
    };
    for (const auto& c : cases) {
        uint16_t a = 0, b = 0;
        EXPECT_EQ(CodepointToUTF16(c.code, &a, &b), c.count);
        EXPECT_EQ(a, c.first);
        if (c.count == 2) {
            EXPECT_EQ(b, c.second);
        }
    }
}
