// JSON reading against a plain walk of json-c's tree (tests/json/
// json_oracle.h): json_decode, the secure map form (new and into a live
// map) and json_parse (strict and lax, markers converted and kept) must make
// the same values, kinds, slots and errors, and leave no structure behind,
// over a table of tricky texts and over random ones.
#include <random>
#include <string>
#include <vector>

#include "runtime/run/runtime_services.h"
#include "tests/json/json_oracle.h"
#include "tests/json/json_test_support.h"
#include "tests/support/loaded_game.h"

using namespace jsontest;

namespace {

// One linked game serves all tests of the suite. The strict setting is put back after each test,
// so a test that stops early cannot change the next.
class JsonReader : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kvtest::LoadLinkedGame());
        InstallRuntimeServices();
    }
    static void TearDownTestSuite() { kvtest::UnloadGame(); }
    void TearDown() override { g_strictJsonHandling = true; }
};

// Every reading of `text` by both sides; the first difference fails.
void ExpectSame(const std::string& text) {
    // Attaches the text to failures raised below, which otherwise would show two dumps without the
    // input behind them.
    SCOPED_TRACE("text: " + text);
    const std::vector<std::string> ours = jsonoracle::Readings(text.c_str(), false);
    const std::vector<std::string> old = jsonoracle::Readings(text.c_str(), true);
    // ASSERT_EQ returns from this function alone, so the calling test goes on unless it checks for
    // the failure itself.
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], old[i]);
}

TEST_F(JsonReader, TrickyTexts_SameAsTheTreeReading) {
    const char* texts[] = {
        // roots and trailing text
        "", " ", "null", "NULL", "nul", "nux", "nullx", "null x", "1", "1x", "1 x", "1/2", "1/", "1/*", "1//",
        "1 /* c */", "1 /* c */ x", "{}", "[]", "\"s\"", "'s'", "true", "TRUE", "tRuE", "fals", "False ", "truex",
        "{} {}", "[1] x", "\f1", "\v1", "1\f", "1\v", "\xEF\xBB\xBF{}", "  \t\r\n{\"a\":1}\n",
        // comments
        "/* c */ {\"a\":1}", "// c\n{\"a\":1}", "{/**/\"a\"/**/:/**/1/**/}", "[/* **/1]", "[/* **/1]*/]",
        "[/***/1]", "[1/*", "[1 //", "{\"a\":\"b\"/*", "{\"a\":[1,2]//", "[[1],[2]/*", "[1/", "[/", "/", "/*", "//",
        "/x", "{\"a\":1/x}", "[1,/*c*/2]", "[1//c\n,2]", "{\"a\":{\"b\":1}/* end",
        // numbers
        "[0]", "[-0]", "[-0.0]", "[00012]", "[1.]", "[-1.]", "[1.5e3]", "[1e]", "[1e+]", "[1E-]", "[1.+]", "[1.-5]",
        "1.-5", "[1.5.5]", "1.5.5", "[1e5e5]", "[-]", "-", "[-e]", "[--1]", "[+1]", "[.5]", "[-.5]", "[0x10]",
        "[1I]", "[1i]", "[1 2]", "[2147483647,2147483648,-2147483647,-2147483648]",
        "[9223372036854775807,9223372036854775808,18446744073709551615,18446744073709551616]",
        "[-9223372036854775808,-9223372036854775809,-99999999999999999999999]",
        "[123456789012345678,1234567890123456789,99999999999999999999]", "[1e308,1e309,-1e309,1e-320,1e-400]",
        "[0.1,0.2,0.30000000000000004,2.2250738585072014e-308,4.9e-324]",
        "[NaN,nan,NAN,-NaN,Infinity,-Infinity,infinity,-iNfInItY,Inf,-Inf,Infinit]", "[-i]", "-Infinity", "-Infinityx",
        "[NaNx]", "Infinity", "INFINITY", "{\"a\":-Infinity}", "[1e5,-1e-5,1E+5]",
        // strings and escapes
        "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[\"\\'\"]", "['\\'']", "['\"']", "[\"'\"]", "[\"\\x\"]", "[\"\\u0041\"]",
        "[\"\\u00e9\\u20ac\\uFFFF\"]", "[\"\\ud83d\\ude00\"]", "[\"\\ud83d\"]", "[\"\\ud83dx\"]", "[\"\\ud83d\\n\"]",
        "[\"\\ud83d\\ud83d\\ude00\"]", "[\"\\ude00\"]", "[\"\\ud83d\\u0041\"]", "[\"\\ud83d\\x\"]", "[\"\\ud83d\\",
        "[\"\\u12\"]", "[\"\\u12G4\"]", "[\"\\u", "[\"a\\u0000b\"]", "{\"a\\u0000b\":1,\"a\":2}", "[\"\\u0000\"]",
        "[\"tab\there\"]", "[\"\x01\x1f\"]", "[\"\xff\xfe\xc3\"]", "{\"\xc3\xa9\":\"\xe2\x82\"}", "\"unterminated",
        "[\"a\"\"b\"]", "\"\\\"", "[\"@@nan$$\",\"@@infinity$$\",\"@@-infinity$$\",\"@i64@ff$i64$\",\"@i64@$i64$\"]",
        "[\"@i64@7fffffffffffffff$i64$\",\"@i64@ffffffffffffffffff$i64$\",\"@i64@zz$i64$\",\"@i64@1$i64$x\"]",
        "[\"@ref sprite(3)\",\"@ref instance(100001)\",\"@ref nothing(1)\",\"@ref ds_map\",\"@ref \",\"@\"]",
        "[\"@@nan$$\\u0000x\"]", "{\"k\":\"v\",\"\":\"empty name\"}",
        // containers
        "[1,]", "[1,,2]", "[,]", "[,1]", "{\"a\":1,}", "{,}", "{\"a\" 1}", "{\"a\":}", "{\"a\"}", "{a:1}", "{'a':1}",
        "{\"a\":1 \"b\":2}", "{\"a\":1,\"a\":2}", "{\"a\":[1],\"b\":[2],\"a\":[3]}", "{\"a\":{\"x\":1},\"a\":{\"y\":2}}",
        "[{\"a\":1,\"b\":2,\"a\":3}]", "{\"a\":1", "[1", "[1,", "{\"a\"", "{\"a\":", "[[[]]]", "[[],{},[{}]]",
        "{\"default\":1}", "[{\"a\":[{\"b\":[]}]}]", "[true,false,null]", "{\"n\":null}", "[null]",
    };
    for (const char* text : texts) ExpectSame(text);
}

TEST_F(JsonReader, Depth_SameAsTheTreeReading) {
    // Depths in single steps, and one further out, so limits that differ by one level give
    // different readings when they fall in this range.
    for (int n : {254, 255, 256, 257, 300}) {
        ExpectSame(std::string(size_t(n), '[') + std::string(size_t(n), ']'));
        // A scalar in the innermost array may take a level of its own, so it can be refused where
        // the empty brackets of the same n still pass.
        ExpectSame(std::string(size_t(n), '[') + "1" + std::string(size_t(n), ']'));
        // Openings without closings: the text can fail for its depth or for its end, and both
        // sides must report the same error.
        ExpectSame(std::string(size_t(n), '['));
        std::string objects;
        for (int i = 0; i < n; ++i) objects += "{\"k\":";
        ExpectSame(objects + "1" + std::string(size_t(n), '}'));
        // The inner {} adds a level, so this text has n + 1 nested objects.
        ExpectSame(objects + "{}" + std::string(size_t(n), '}'));
    }
}

// Random texts: valid JSON of every kind with lenient forms mixed in, and the
// same with bytes changed, dropped, repeated or cut.
class RandomJson {
public:
    // mt19937 yields the same numbers for the same seed, so a failing text comes up again on the
    // next run.
    explicit RandomJson(uint32_t seed) : m_rng(seed) {}

    std::string Text() {
        std::string text;
        Value(&text, 0);
        // About one text in four is damaged after it was built.
        if (Chance(4)) Mutate(&text);
        return text;
    }

private:
    // True about once in n calls; n must not be 0.
    bool Chance(int n) { return m_rng() % uint32_t(n) == 0; }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        return v[m_rng() % v.size()];
    }

    void Ws(std::string* out) {
        static const std::vector<std::string> kWs = {"", "", "", " ", "\n", "\t", "\r\n ", "/*c*/", "//c\n", " /**/ "};
        // Fills about one gap in three, and since three of the ten entries are empty, about 23
        // gaps in 100 get actual text.
        if (Chance(3)) *out += Pick(kWs);
    }
    void String(std::string* out) {
        static const std::vector<std::string> kParts = {
            "a", "name", "Biology", "x y", "\\n", "\\\"", "\\\\", "\\/", "\\t", "\\u0041", "\\u00e9", "\\u20ac",
            "\\ud83d\\ude00", "\\ud83d", "\\ude00", "\\u0000", "\xc3\xa9", "\xe6\x97\xa5", "\xff", "@", "@@nan$$",
            "@i64@ff$i64$", "@ref sprite(1)", "'", "default", "k"};
        const bool single = Chance(10);
        *out += single ? '\'' : '"';
        const int n = int(m_rng() % 4);
        for (int i = 0; i < n; ++i) {
            const std::string& part = Pick(kParts);
            // An apostrophe would close a single-quoted string early, so it is left out there; in
            // double quotes it is an ordinary character.
            if (part == "'" && single) continue;
            *out += part;
        }
        *out += single ? '\'' : '"';
    }
    void Number(std::string* out) {
        static const std::vector<std::string> kNumbers = {
            "0", "1", "-1", "42", "2147483647", "2147483648", "-2147483648", "9223372036854775807",
            "9223372036854775808", "18446744073709551616", "-9223372036854775809", "1.5", "-0.0", "1e5", "1E-7",
            "1e", "1.e+", "3.14159", "1e400", "007", "NaN", "Infinity", "-Infinity", "12345678901234567890123"};
        *out += Pick(kNumbers);
        // Extra digits change the case at hand: 1e becomes a valid 1e5, 2147483647 leaves the
        // 32-bit range, and NaN with digits is malformed.
        if (Chance(3)) *out += std::to_string(m_rng() % 100000);
    }
    void Value(std::string* out, int depth) {
        // Beyond depth 6 only kinds 0 to 5 can come up, all of them scalars. Containers thus open
        // at depths 0 to 6, at most seven levels, and the recursion ends.
        const uint32_t kind = m_rng() % (depth > 6 ? 6 : 9);
        Ws(out);
        switch (kind) {
        case 0:
            *out += Chance(2) ? "null" : (Chance(2) ? "true" : "False");
            break;
        case 1:
        case 2:
            Number(out);
            break;
        case 3:
        case 4:
        case 5:
            String(out);
            break;
        case 6:
        case 7: {
            *out += '{';
            const int n = int(m_rng() % 5);
            for (int i = 0; i < n; ++i) {
                if (i > 0) *out += ',';
                Ws(out);
                // Names come from the same small set of parts as values, so duplicate names within
                // an object do occur.
                String(out);
                Ws(out);
                *out += ':';
                Value(out, depth + 1);
            }
            // A trailing comma about once in eight, and only after a member, so {,} never comes
            // from here.
            if (n > 0 && Chance(8)) *out += ',';
            Ws(out);
            *out += '}';
            break;
        }
        default: {
            *out += '[';
            const int n = int(m_rng() % 5);
            for (int i = 0; i < n; ++i) {
                if (i > 0) *out += ',';
                Value(out, depth + 1);
            }
            if (n > 0 && Chance(8)) *out += ',';
            Ws(out);
            *out += ']';
        }
        }
        Ws(out);
    }
    void Mutate(std::string* text) {
        static const std::string kBytes = "{}[]:,\"'\\/*-+.eE0123456789nNtTfFiIuU \n\t\f\v\x01\xff";
        const int n = 1 + int(m_rng() % 3);
        // An earlier round may have emptied the text, and the position below is taken modulo its
        // size, so the loop stops then.
        for (int i = 0; i < n && !text->empty(); ++i) {
            const size_t at = m_rng() % text->size();
            switch (m_rng() % 4) {
            case 0:
                (*text)[at] = kBytes[m_rng() % kBytes.size()];
                break;
            case 1:
                text->erase(at, 1);
                break;
            case 2:
                text->insert(at, 1, kBytes[m_rng() % kBytes.size()]);
                break;
            default:
                // Cuts the text at the position; 0 leaves it empty.
                text->resize(at);
            }
        }
    }

    std::mt19937 m_rng;
};

TEST_F(JsonReader, RandomTexts_SameAsTheTreeReading) {
    RandomJson random(20261228);
    for (int i = 0; i < 4000; ++i) {
        ExpectSame(random.Text());
        // Ends at the first text that differs, as ExpectSame only returns from itself.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
