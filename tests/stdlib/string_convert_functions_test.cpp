// String built-ins that convert values, fill placeholders, split, join,
// concatenate and call a function per character.
#include "tests/stdlib/string_test_support.h"

#include <utility>

#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/stdlib/string_ops.h"
#include "tests/support/loaded_game.h"

using namespace strtest;

namespace {

// UTF-8 characters of two bytes (kE) and three bytes (kNi, kHon). With them a result counted in
// bytes differs from one counted in characters.
const std::string kE = "\xC3\xA9";
const std::string kNi = "\xE6\x97\xA5", kHon = "\xE6\x9C\xAC";

// The calls a per-character callback received.
std::vector<std::pair<std::string, double>> s_calls;
// Number of the recorded call, counted from 1, at which Recorder raises an error. With -1 it does
// not raise, since the count is at least 1 when it is compared.
int s_throwAt = -1;

// Stores the character and its position before looking at s_throwAt, so the call that raises is
// recorded as well. With a wrong argument count the assertion leaves the function and nothing is
// stored.
void Recorder(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    ASSERT_EQ(argc, 2);
    s_calls.emplace_back(RValueText(&args[0]), args[1].val);
    if (int(s_calls.size()) == s_throwAt) VXError("stop at %d", s_throwAt);
}

// A method value over the recorder.
V RecorderMethod() {
    V m;
    // The value is filled in by hand: the object pointer and the kind have to be set together for
    // it to be taken as a method.
    m.v.pObj = JS_SetupFunction(Recorder, 2, false);
    m.v.kind = VALUE_OBJECT;
    return m;
}

// The recorded calls and the throw position are statics that outlive a fixture, so they are reset
// before each test. Otherwise the limit of 2 set by the last test could stop a walk in another
// one.
class StringConvert : public StringBuiltins {
protected:
    void SetUp() override {
        StringBuiltins::SetUp();
        s_calls.clear();
        s_throwAt = -1;
    }
};

}  // namespace

// ---- string and @@string@@ ----------------------------------------------------------

TEST_F(StringConvert, String_ValueTexts) {
    // A whole number is written without decimals, any other with two, so 1/3 becomes 0.33.
    EXPECT_EQ(Call("string", {0.5}).Text(), "0.50");
    EXPECT_EQ(Call("string", {2}).Text(), "2");
    EXPECT_EQ(Call("string", {-3.0}).Text(), "-3");
    EXPECT_EQ(Call("string", {1.0 / 3}).Text(), "0.33");
    EXPECT_EQ(Call("string", {1e20}).Text(), "100000000000000000000.00");  // past 64 bits
    EXPECT_EQ(Call("string", {V::Array({"a", 1})}).Text(), "[ \"a\",1 ]");
    EXPECT_EQ(Call("string", {V()}).Text(), "undefined");
    EXPECT_EQ(Call("string", {}).Text(), "");
    // A number first: further arguments are ignored.
    EXPECT_EQ(Call("string", {5, "x"}).Text(), "5");
    // A string alone is returned as it is: the same holder, no processing.
    V s("a{{b}}");
    V same = Call("string", {s});
    // Compares the holders and not the texts, since a copy with equal text would pass a text
    // comparison.
    EXPECT_EQ(same.v.pRefString, s.v.pRefString);
}

// A placeholder is a plain index in braces: a space, a leading zero or a missing brace leaves it
// as text, and so does an index without an item. "string" also folds doubled braces, while
// "@@string@@" keeps them. In "}}{{{0}}}" with "x", the parts }}, {{, {0} and }} become }, {, x
// and }, which gives "}{x}"; the second name gives "}}{{x}}".
TEST_F(StringConvert, String_Placeholders) {
    struct Case {
        const char* name;
        std::vector<V> args;
        std::string expected;
    } cases[] = {
        {"string", {"a{{b}} {0}", 1}, "a{b} 1"},
        {"@@string@@", {"a{{b}} {0}", 1}, "a{{b}} 1"},
        {"string", {"{1}{0}{2}", "x", "y"}, "yx{2}"},
        {"string", {"{0}{0}", 0.5}, "0.500.50"},
        {"string", {"{01}{ 0}{0 }{0", "x"}, "{01}{ 0}{0 }{0"},
        {"string", {"{10}{1}", "a", "b"}, "{10}b"},
        {"string", {"}}{{{0}}}", "x"}, "}{x}"},
        {"@@string@@", {"}}{{{0}}}", "x"}, "}}{{x}}"},
        {"string", {"{", "x"}, "{"},
        {"string", {kE + "{0}" + kE, kNi}, kE + kNi + kE},
        {"string", {"{0}", V::Array({1, "s"})}, "[ 1,\"s\" ]"},
        {"string", {"{11}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "11"},
        {"string", {"{99999999999999999999}", "x"}, "{99999999999999999999}"},
    };
    for (Case& c : cases) EXPECT_EQ(Call(c.name, c.args).Text(), c.expected) << c.args[0].Text();
}

// The placeholder texts are kept: made up to the largest item count seen,
// never dropped by a call with fewer items.
TEST_F(StringConvert, String_PlaceholderTextsKeptForTheLargestCount) {
    // The cache is global and may already have been filled by earlier tests, so the item count is
    // built on the size found here: three items more must make it grow by exactly three.
    const size_t before = g_placeholdersCache.size();
    std::vector<V> args{"{0}"};
    for (size_t i = 0; i < before + 3; ++i) args.emplace_back(double(i));
    EXPECT_EQ(Call("string", args).Text(), "0");
    ASSERT_EQ(g_placeholdersCache.size(), before + 3);
    for (size_t k = 0; k < g_placeholdersCache.size(); ++k)
        EXPECT_EQ(g_placeholdersCache[k], "{" + std::to_string(k) + "}");
    EXPECT_EQ(Call("string", {"{0}", "x"}).Text(), "x");
    EXPECT_EQ(g_placeholdersCache.size(), before + 3);
}

// The array elements take the place of the further arguments of "string". With an empty array the
// text comes back untouched, doubled braces included; with an item they are folded, so "{{{0}}}"
// gives one brace on each side. A missing array raises the same error as one of the wrong type.
TEST_F(StringConvert, StringExt_FillsFromAnArray) {
    EXPECT_EQ(Call("string_ext", {"{0}-{1}", V::Array({3, "z"})}).Text(), "3-z");
    EXPECT_EQ(Call("string_ext", {"{{0}}", V::Array({})}).Text(), "{{0}}");
    EXPECT_EQ(Call("string_ext", {"{{{0}}}", V::Array({kE})}).Text(), "{" + kE + "}");
    EXPECT_EQ(ErrorOf([] { Call("string_ext", {5, V::Array({})}); }), "string_ext :: argument 0 is not a string");
    EXPECT_EQ(ErrorOf([] { Call("string_ext", {"x", 5}); }), "string_ext :: argument 1 is not an array");
    EXPECT_EQ(ErrorOf([] { Call("string_ext", {"x"}); }), "string_ext :: argument 1 is not an array");
}

// ---- split -------------------------------------------------------------------------------

TEST_F(StringConvert, Split_Pieces) {
    using Texts = std::vector<std::string>;
    // The arguments are the text, the delimiter or array of delimiters, a flag that drops empty
    // pieces, and the largest number of cuts. One cut turns "a,b,c" into "a" and "b,c"; a limit of
    // 0 or below makes no cut. Numbers are split as their text, so 1.5 is cut as "1.50" into "1"
    // and "50".
    struct Case {
        const char* name;
        std::vector<V> args;
        Texts expected;
    } cases[] = {
        {"string_split", {"a,,b", ","}, {"a", "", "b"}},
        {"string_split", {"a,,b", ",", V::Bool(true)}, {"a", "b"}},
        {"string_split", {"a,b,c", ",", V::Bool(false), 1}, {"a", "b,c"}},
        {"string_split", {",a", ",", V::Bool(true), 1}, {"a"}},
        {"string_split", {"", ","}, {""}},
        {"string_split", {"", ",", V::Bool(true)}, {}},
        {"string_split", {",,", ",", V::Bool(true)}, {}},
        {"string_split", {"abc", ""}, {"abc"}},
        {"string_split", {"a,b", ",", V::Bool(false), 0}, {"a,b"}},
        {"string_split", {"a,b", ",", V::Bool(false), -1}, {"a,b"}},
        {"string_split", {"a::b:::c", "::"}, {"a", "b", ":c"}},
        {"string_split",
         {"a\xE2\x82\xAC"
          "b\xE2\x82\xAC"
          "c",
          "\xE2\x82\xAC"},
         {"a", "b", "c"}},
        {"string_split", {kNi + kHon + kNi, kHon}, {kNi, kNi}},
        // The second byte of "é" is inside a character: no cut there.
        {"string_split", {kE + "x", "\xA9"}, {kE + "x"}},
        {"string_split", {1.5, "."}, {"1", "50"}},
        {"string_split_ext", {"a;b,c", V::Array({",", ";"})}, {"a", "b", "c"}},
        {"string_split_ext", {"a--b-c", V::Array({"--", "-"})}, {"a", "b", "c"}},
        {"string_split_ext", {"a--b-c", V::Array({"-", "--"})}, {"a", "", "b", "c"}},
        {"string_split_ext", {"a;;b,c", V::Array({",", ";"}), V::Bool(true), 2}, {"a", "b,c"}},
        {"string_split_ext", {"abc", V::Array({})}, {"abc"}},
        {"string_split_ext", {"a,b", V::Array({"", ","})}, {"a", "b"}},
        {"string_split_ext", {"a1b22c", V::Array({1, 22})}, {"a", "b", "c"}},
        {"string_split_ext", {"a,b", V::Array({","}), V::Bool(false), 0}, {"a,b"}},
    };
    // Where several delimiters fit at the same place, the first in the array wins: "a--b-c" gives
    // an empty piece when "-" stands before "--". Empty delimiters are passed over. A dropped
    // piece still uses up its cut: in "a;;b,c" with a limit of 2, both cuts go to the semicolons
    // and "b,c" stays whole.
    for (Case& c : cases) EXPECT_EQ(Call(c.name, c.args).Texts(), c.expected) << c.name << " " << c.args[0].Text();
}

TEST_F(StringConvert, Split_WholeValueAndErrors) {
    // Without a usable delimiter the array holds argument 0 itself.
    V number = Call("string_split", {12, ""});
    // The kind is asserted before the array pointer is read, as the pointer has no meaning for
    // another kind.
    ASSERT_EQ(number.Kind(), VALUE_ARRAY);
    ASSERT_EQ(number.v.pRefArray->length, 1);
    // The element is still a real: 12 has not been turned into the text "12" on its way into the
    // array.
    EXPECT_EQ(number.v.pRefArray->m_Array[0].kind, VALUE_REAL);
    EXPECT_EQ(number.v.pRefArray->m_Array[0].val, 12);

    EXPECT_EQ(ErrorOf([] { Call("string_split_ext", {"a", ","}); }), "string_split_ext :: argument 1 is not an array");
    // With errors suppressed, the call that raised above runs on and returns, and its result is an
    // array without elements.
    g_fSuppressErrors = true;
    V empty = Call("string_split_ext", {"a", ","});
    ASSERT_EQ(empty.Kind(), VALUE_ARRAY);
    EXPECT_EQ(empty.v.pRefArray->length, 0);
}

// ---- join and concat -------------------------------------------------------------------

TEST_F(StringConvert, JoinAndConcat_Texts) {
    // The extended forms take an offset and a length after the array. A negative offset counts
    // from the end and a negative length walks backwards: over {1, 2, 3}, -1 and -2 start at the 3
    // and take 3, then 2. A length that runs past either end is cut short, and an empty array with
    // offset 0 gives an empty text.
    struct Case {
        const char* name;
        std::vector<V> args;
        std::string expected;
    } cases[] = {
        {"string_join", {"-"}, ""},
        {"string_join", {}, ""},
        {"string_join", {"-", 1, 2}, "1-2"},
        {"string_join", {", ", "a", 2.5, kE}, "a, 2.50, " + kE},
        {"string_join", {"", "a", "b"}, "ab"},
        {"string_join_ext", {","}, ""},
        {"string_join_ext", {",", V::Array({1, 2, 3})}, "1,2,3"},
        {"string_join_ext", {",", V::Array({1, 2, 3}), -1, -2}, "3,2"},
        {"string_join_ext", {",", V::Array({1, 2, 3}), 1, 1}, "2"},
        {"string_join_ext", {",", V::Array({1, 2, 3}), 0, -5}, "1"},
        {"string_join_ext", {",", V::Array({1, 2, 3}), 2, 9}, "3"},
        {"string_join_ext", {",", V::Array({1, 2, 3}), 0, 0}, ""},
        {"string_join_ext", {",", V::Array({}), 0}, ""},
        {"string_join_ext", {kE, V::Array({"x", "y"})}, "x" + kE + "y"},
        {"string_concat", {1, "b", 2.5}, "1b2.50"},
        {"string_concat", {7}, "7"},
        {"string_concat_ext", {V::Array({"a", "b", "c"}), 1}, "bc"},
        {"string_concat_ext", {V::Array({"a", "b", "c"}), -1, -3}, "cba"},
        {"string_concat_ext", {V::Array({"a", "b", "c"})}, "abc"},
        {"string_concat_ext", {V::Array({})}, ""},
    };
    for (Case& c : cases) EXPECT_EQ(Call(c.name, c.args).Text(), c.expected) << c.name;
    // One check for the whole table: shortened ranges, zero lengths and empty arrays must not
    // print a warning.
    EXPECT_EQ(warnings.text, "");

    V s("same");
    // A lone string argument keeps its holder here too, as it does with "string".
    EXPECT_EQ(Call("string_concat", {s}).v.pRefString, s.v.pRefString);
}

// Two ways to fail: a missing argument or one of the wrong type raises an error, while an offset
// outside the array prints a warning and returns undefined. With three elements, -3 would be the
// first, so -4 is already outside.
TEST_F(StringConvert, JoinAndConcat_ErrorsAndWarnings) {
    EXPECT_EQ(ErrorOf([] { Call("string_concat", {}); }), "string_concat :: needs at least 1 argument to operate on");
    EXPECT_EQ(ErrorOf([] { Call("string_concat_ext", {5}); }), "string_concat_ext :: argument 0 is not an array");
    EXPECT_EQ(ErrorOf([] { Call("string_concat_ext", {}); }), "string_concat_ext :: argument 0 is not an array");
    EXPECT_EQ(ErrorOf([] { Call("string_join_ext", {",", "x"}); }), "string_join_ext :: argument 1 is not an array");

    struct Case {
        const char* name;
        std::vector<V> args;
        const char* warning;
    } cases[] = {
        {"string_join_ext",
         {",", V::Array({1, 2, 3}), 5},
         "string_join_ext :: index is not within the array bounds.\n"},
        {"string_join_ext",
         {",", V::Array({1, 2, 3}), -4},
         "string_join_ext :: index is not within the array bounds.\n"},
        {"string_join_ext", {",", V::Array({}), 1}, "string_join_ext :: index is not within the array bounds.\n"},
        {"string_concat_ext", {V::Array({"a"}), 3}, "string_concat_ext :: index is not within the array bounds.\n"},
    };
    for (Case& c : cases) {
        warnings.text.clear();
        // Undefined sets this case apart from an empty range inside the array, which returns an
        // empty string.
        EXPECT_EQ(Call(c.name, c.args).Kind(), VALUE_UNDEFINED) << c.name;
        EXPECT_NE(warnings.text.find(c.warning), std::string::npos) << warnings.text;
    }
}

// ---- foreach ----------------------------------------------------------------------------

TEST_F(StringConvert, ForEach_CallsPerCharacter) {
    using Calls = std::vector<std::pair<std::string, double>>;
    // Five characters in six bytes, so positions after the second character are wrong if bytes are
    // counted.
    const std::string hello = "h" + kE + "llo";
    struct Case {
        // Positions count characters from 1, and 0 is taken as 1. Negative ones count from the
        // end, and a negative length walks backwards: in the five characters of hello, -1 and -2
        // give "o" at 5, then "l" at 4. With 2 and -5 the walk ends at the first character after
        // two calls.
        std::vector<V> extra;  // position, length
        std::string s;
        Calls expected;
    } cases[] = {
        {{-1, -2}, hello, {{"o", 5}, {"l", 4}}},
        {{}, kNi + kHon, {{kNi, 1}, {kHon, 2}}},
        {{2}, "abc", {{"b", 2}, {"c", 3}}},
        {{0, 1}, "abc", {{"a", 1}}},
        {{2, -5}, hello, {{kE, 2}, {"h", 1}}},
        {{1, 0}, "abc", {}},
        {{-3, 99}, "abc", {{"a", 1}, {"b", 2}, {"c", 3}}},
    };
    for (Case& c : cases) {
        // The recorder appends, so each case needs an empty list to be compared on its own.
        s_calls.clear();
        std::vector<V> args = {c.s, RecorderMethod()};
        for (V& x : c.extra) args.push_back(x);
        V result = Call("string_foreach", args);
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(s_calls, c.expected) << c.s;
    }
    // A length of 0 or one that reaches past the string is no reason for a warning; only the start
    // position counts.
    EXPECT_EQ(warnings.text, "");
}

TEST_F(StringConvert, ForEach_OutOfRangeWarnsAndBadFunctionRaises) {
    // The nearest positions outside three characters are 4 and -4; in an empty string even
    // position 1 is outside.
    for (auto [s, position] : {std::pair<const char*, int>{"", 1}, {"abc", 4}, {"abc", -4}}) {
        warnings.text.clear();
        Call("string_foreach", {s, RecorderMethod(), position});
        // The list is not cleared inside the loop, so a call made for an earlier pair would still
        // be noticed here.
        EXPECT_TRUE(s_calls.empty());
        EXPECT_NE(warnings.text.find("string_foreach :: index is not within the string bounds.\n"), std::string::npos)
            << s << " " << position;
    }
    EXPECT_EQ(ErrorOf([] {
                  Call("string_foreach", {"abc", "nope"});
              }),
              "string_foreach :: argument 1 is neither a method or a function");
    EXPECT_EQ(ErrorOf([] { Call("string_foreach", {"abc"}); }),
              "string_foreach :: argument 1 is neither a method or a function");
    // The function argument is checked before the walk begins, so neither bad call has reached the
    // recorder.
    EXPECT_TRUE(s_calls.empty());
}

// An error inside the callback ends the iteration and reaches the caller;
// the character strings made for the calls are released on the way.
TEST_F(StringConvert, ForEach_ErrorInCallbackStopsTheWalk) {
    // The error comes from the call for "b", the second of four characters.
    s_throwAt = 2;
    EXPECT_EQ(ErrorOf([] { Call("string_foreach", {"abcd", RecorderMethod()}); }), "stop at 2");
    // Two entries: "a" and the failing "b". A walk that went on after the error would have added
    // "c" and "d".
    EXPECT_EQ(s_calls.size(), 2u);
}
