// The text fields' editing rules with one unit a character: the input
// filters and the minus rule, the clipboard commands and their limits, the
// keys over smart-text markers (13 and 14 characters), the sideways scroll,
// the multi-line keys with the goal column, the pointer's caret and word
// selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text/smart_markers.h"
#include "app/text/text_field.h"

using namespace tavrin::text;

namespace {

std::u32string U(std::string_view s) { return FromUtf8(s); }
std::string S(std::u32string_view s) { return ToUtf8(s); }

struct Editing {
    UnitMeasure unit;
    FieldEnv env;
    std::string clipboard = "untouched";
    explicit Editing(std::vector<std::string> titles = {}) {
        std::vector<std::u32string> t;
        for (auto& s : titles) t.push_back(U(s));
        env.measure = &unit;
        env.markers = Markers(t);
        env.clipboardGet = [this] { return clipboard; };
        env.clipboardSet = [this](const std::string& s) { clipboard = s; };
    }
    bool Keys(FieldState& f, KeyInput k, std::string typed = "") {
        std::u32string t = U(typed);
        const bool moved = RunKeys(f, k, t, env);
        left = S(t);
        return moved;
    }
    std::string left;  // keyboard_string after the run
};

FieldState Line(std::string text, int64_t p1, int64_t p2, int64_t maximum = 200) {
    FieldState f;
    f.text = U(text);
    f.p1 = p1;
    f.p2 = p2;
    f.maximum = maximum;
    f.w = 1000;
    return f;
}

FieldState Multi(std::string text, double width, int64_t p) {
    FieldState f;
    f.multiline = true;
    f.maximum = 1000;
    f.text = U(text);
    f.p1 = f.p2 = p;
    UnitMeasure unit;
    f.rows = WrapText(f.text, width, false, unit).lines;
    return f;
}

}  // namespace

TEST(TextFieldTyping, FiltersMinusRuleAndCap) {
    struct Case {
        const char *type, *specific, *text;
        int64_t p, maximum;
        const char *typed, *want;
        int64_t caret;
    } cases[] = {
        {"digits", "", "12", 2, 200, "a", "12", 2},
        {"digits", "", "12", 2, 200, "3", "100", 3},  // 123 over digits_max 100
        {"digits", "", "", 0, 200, "1 234,5", "100", 3},
        {"digits", "", "", 0, 200, "04", "04", 2},
        {"letters", "", "", 0, 200, "a1 b!", "ab", 2},
        {"lettersdigits", "", "", 0, 200, "a1 b!\xC3\xA9", "a1b", 3},
        {"password", "", "", 0, 200, " a b", " a b", 4},
        {"all", "negative_digits", "12", 0, 200, "-", "-12", 1},
        {"all", "negative_digits", "12", 1, 200, "-", "12", 1},
        {"all", "negative_digits", "-12", 0, 200, "-", "-12", 0},
        {"all", "negative_digits", "12", 2, 200, "x5", "125", 3},
        {"all", "negative_digits", "123", 0, 4, "-", "-123", 1},
        {"all", "negative_digits", "123", 3, 4, "4", "123", 3},  // the last place kept for a sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text + " + " + c.typed);
        Editing r;
        FieldState f = Line(c.text, c.p, c.p, c.maximum);
        f.type = c.type;
        f.typeSpecific = c.specific;
        std::u32string typed = U(c.typed);
        TypeText(f, typed, r.env);
        EXPECT_EQ(S(f.text), c.want);
        EXPECT_EQ(f.p1, c.caret);
        EXPECT_EQ(f.p2, c.caret);
        EXPECT_TRUE(typed.empty());
    }
    // A rejected character over a selection still removes the selection.
    Editing r;
    FieldState f = Line("hello", 1, 4);
    f.type = "digits";
    std::u32string typed = U("x");
    TypeText(f, typed, r.env);
    EXPECT_EQ(S(f.text), "ho");
    EXPECT_EQ(f.p1, 1);
}

TEST(TextFieldKeys, ClipboardCommands) {
    Editing r;
    KeyInput ctrl;
    ctrl.command = true;
    // Control+A selects all; the letter typed with it is dropped.
    FieldState f = Line("abcde", 2, 2);
    KeyInput a = ctrl;
    a.a = true;
    r.Keys(f, a, "a");
    EXPECT_EQ(f.p1, 0);
    EXPECT_EQ(f.p2, 5);
    EXPECT_EQ(r.left, "");
    EXPECT_EQ(S(f.text), "abcde");
    // Control+C without a selection leaves the clipboard; a password copies stars.
    KeyInput c = ctrl;
    c.c = true;
    f = Line("secret", 3, 3);
    r.Keys(f, c);
    EXPECT_EQ(r.clipboard, "untouched");
    f.type = "password";
    f.p1 = 1;
    r.Keys(f, c);
    EXPECT_EQ(r.clipboard, "**");
    // Control+X of the last five of eleven.
    KeyInput x = ctrl;
    x.x = true;
    f = Line("hello world", 6, 11);
    r.Keys(f, x);
    EXPECT_EQ(r.clipboard, "world");
    EXPECT_EQ(S(f.text), "hello ");
    EXPECT_EQ(f.p1, 6);
    EXPECT_EQ(f.p2, 6);
    EXPECT_TRUE(f.change);
    EXPECT_EQ(r.env.cleared.back(), 88);
    // Paste: every line break one space; the limit counts the selection as room.
    KeyInput v = ctrl;
    v.v = true;
    r.clipboard = "a\r\nb\rc\nd";
    f = Line("", 0, 0);
    r.Keys(f, v);
    EXPECT_EQ(S(f.text), "a b c d");
    r.clipboard = "0123456789";
    f = Line("abcdef", 2, 4, 8);
    r.Keys(f, v);
    EXPECT_EQ(S(f.text), "ab0123ef");
    EXPECT_EQ(f.p1, 6);
    // An empty clipboard pastes nothing but still reports a change.
    r.clipboard = "";
    f = Line("ab", 1, 1);
    r.Keys(f, v);
    EXPECT_EQ(S(f.text), "ab");
    EXPECT_TRUE(f.change);
    // Pasted bytes of any kind end as valid text within the limit.
    r.clipboard = std::string("\xED\xA0\x80z\xF7\xBF\xBF\xBF", 8);
    f = Line("", 0, 0, 3);
    r.Keys(f, v);
    EXPECT_EQ(f.text, U"\uFFFDz\uFFFD");
}

TEST(TextFieldKeys, MarkersMoveAndDeleteWhole) {
    for (const int64_t number : {7, 1000}) {
        const std::string marker = MarkerFor(number);
        const int64_t n = int64_t(marker.size()), end = 2 + n;
        SCOPED_TRACE(marker);
        Editing r({marker});
        const std::string text = "ab" + marker + "cd";
        KeyInput k;
        k.backspace = true;
        FieldState f = Line(text, end, end);
        r.Keys(f, k);
        EXPECT_EQ(S(f.text), "abcd");
        EXPECT_EQ(f.p1, 2);
        k = {};
        k.del = true;
        f = Line(text, 2, 2);
        r.Keys(f, k);
        EXPECT_EQ(S(f.text), "abcd");
        k = {};
        k.left = true;
        f = Line(text, end, end);
        r.Keys(f, k);
        EXPECT_EQ(f.p1, 2);
        EXPECT_EQ(f.p2, 2);
        k = {};
        k.right = true;
        r.Keys(f, k);
        EXPECT_EQ(f.p2, end);
        EXPECT_EQ(f.p1, end);
        k.shift = true;
        k.right = false;
        k.left = true;
        r.Keys(f, k);
        EXPECT_EQ(f.p1, end);
        EXPECT_EQ(f.p2, 2);
        k.left = false;
        k.right = true;
        r.Keys(f, k);
        EXPECT_EQ(f.p2, end);
    }
}

TEST(TextFieldKeys, ArrowsCollapseAndDropTyping) {
    Editing r;
    KeyInput k;
    k.left = true;
    FieldState f = Line("abcdef", 4, 1);
    r.Keys(f, k);
    EXPECT_EQ(f.p1, 1);
    EXPECT_EQ(f.p2, 1);
    k = {};
    k.right = true;
    f = Line("abcdef", 4, 1);
    r.Keys(f, k);
    EXPECT_EQ(f.p2, 4);
    // A held arrow drops what was typed with it.
    k = {};
    k.up = true;
    f = Line("abc", 3, 3);
    EXPECT_FALSE(r.Keys(f, k, "x"));
    EXPECT_EQ(S(f.text), "abc");
    EXPECT_FALSE(f.change);
    // Backspace at the start changes nothing but is reported.
    k = {};
    k.backspace = true;
    f = Line("abc", 0, 0);
    EXPECT_FALSE(r.Keys(f, k));
    EXPECT_TRUE(f.change);
}

TEST(TextFieldKeys, ScrollKeepsTheCaretInside) {
    Editing r;
    KeyInput right;
    right.right = true;
    FieldState f = Line("abcdefghij", 10, 10);
    f.w = 5;
    r.Keys(f, right);
    EXPECT_EQ(f.textX, -5);  // the caret at the right edge
    KeyInput left;
    left.left = true;
    for (int i = 0; i < 6; ++i) r.Keys(f, left);
    EXPECT_EQ(f.p2, 4);
    EXPECT_EQ(f.textX, -3);  // the character before the caret at the left edge
    KeyInput back;
    back.backspace = true;
    f = Line("abcdefghij", 10, 10);
    f.w = 5;
    f.textX = -5;
    r.Keys(f, back);
    EXPECT_EQ(f.textX, -4);
    f.textX = -0.5;
    f.p1 = f.p2 = 1;
    r.Keys(f, back);
    EXPECT_EQ(f.textX, 0);  // never past 0
}

TEST(TextFieldMultiline, UpDownKeepTheGoalColumn) {
    Editing r;
    KeyInput up, down;
    up.up = true;
    down.down = true;
    // One row: Up to the start, Down to the end; with Shift the selection grows.
    FieldState f = Multi("hello", 100, 2);
    r.Keys(f, up);
    EXPECT_EQ(f.p1, 0);
    r.Keys(f, down);
    EXPECT_EQ(f.p2, 5);
    KeyInput shiftUp = up;
    shiftUp.shift = true;
    r.Keys(f, shiftUp);
    EXPECT_EQ(f.p1, 5);
    EXPECT_EQ(f.p2, 0);
    // Rows "abcd ", "efgh ", "ij".
    f = Multi("abcd efgh ij", 5, 7);
    ASSERT_EQ(f.rows.size(), 3u);
    f.columnIdeal = 9;
    r.Keys(f, up);
    EXPECT_EQ(f.p2, 4);  // before row 0's last character
    f = Multi("abcd efgh ij", 5, 7);
    f.columnIdeal = 4;
    r.Keys(f, down);
    EXPECT_EQ(f.p2, 12);  // the end of the short last row
    // Right then Down: the same column one row lower; Up returns.
    f = Multi("abcd efgh ij", 5, 0);
    KeyInput right;
    right.right = true;
    r.Keys(f, right);
    EXPECT_EQ(f.columnIdeal, 1);
    r.Keys(f, down);
    EXPECT_EQ(f.p2, 6);
    r.Keys(f, up);
    EXPECT_EQ(f.p2, 1);
    // Rows out of step with the text keep the caret inside it.
    f = Multi("abcd efgh ij", 5, 3);
    f.text = U("ab");
    f.p1 = f.p2 = 2;
    f.columnIdeal = 9;
    r.Keys(f, down);
    EXPECT_LE(f.p2, 2);
    r.Keys(f, up);
    EXPECT_LE(f.p2, 2);
}

TEST(TextFieldMultiline, EnterPasteAndTyping) {
    Editing r;
    r.env.wrap = [](const std::u32string& t) {
        UnitMeasure unit;
        return WrapText(t, 4, false, unit).lines;
    };
    KeyInput enter;
    enter.enter = true;
    FieldState f = Multi("abcdef", 100, 4);
    f.p1 = 2;
    r.Keys(f, enter);
    EXPECT_EQ(S(f.text), "ab\nef");
    EXPECT_EQ(f.p1, 3);
    f.maximum = 5;
    EXPECT_FALSE(r.Keys(f, enter));
    EXPECT_EQ(S(f.text), "ab\nef");
    KeyInput paste;
    paste.paste = true;
    r.clipboard = "x\r\ny\rz";
    f = Multi("", 100, 0);
    r.Keys(f, paste);
    EXPECT_EQ(S(f.text), "x\ny\nz");
    // The selection is not counted as room.
    r.clipboard = "1234";
    f = Multi("abcdef", 100, 1);
    f.p2 = 3;
    f.maximum = 8;
    r.Keys(f, paste);
    EXPECT_EQ(S(f.text), "a12def");
    // Typing rewraps and keeps the caret's column on its new row.
    f = Multi("abc", 4, 3);
    std::u32string typed = U("de");
    TypeText(f, typed, r.env);
    EXPECT_EQ(S(f.text), "abcde");
    EXPECT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.columnIdeal, f.p1 - f.rows.back().start);
}

TEST(TextFieldPointer, CaretAtMiddlesAndWords) {
    UnitMeasure unit;
    EXPECT_EQ(CaretAt(U"abc", -3, unit), 0);
    EXPECT_EQ(CaretAt(U"abc", 0.5, unit), 1);  // on a middle: after the character
    EXPECT_EQ(CaretAt(U"abc", 0.4, unit), 0);
    EXPECT_EQ(CaretAt(U"abc", 9, unit), 3);
    struct Case {
        const char* text;
        bool multi;
        int64_t caret, from, to;
    } cases[] = {
        {"foo bar", false, 5, 4, 7}, {"a,b c", false, 1, 0, 3}, {"ab\ncd", true, 4, 3, 5},
        {"ab\ncd", false, 4, 0, 5},  {"a  b", false, 2, 2, 2},
    };
    for (const Case& c : cases) {
        FieldState f = Line(c.text, c.caret, c.caret);
        f.multiline = c.multi;
        SelectWord(f, f.multiline ? f.text : f.Drawn());
        EXPECT_EQ(f.p1, c.from) << c.text;
        EXPECT_EQ(f.p2, c.to) << c.text;
    }
    // A marker broken at its leading blank is found on its row without it.
    const std::string m = MarkerFor(3);
    Markers markers({U(m)});
    std::vector<WrappedLine> rows = {{U("abc "), 0}, {U(m.substr(1) + "x"), 4}};
    EXPECT_EQ(markers.Skip(U"", &rows, 6), 4);
    EXPECT_EQ(markers.Skip(U"", &rows, 12), 16);
    EXPECT_EQ(markers.Skip(U"", &rows, 17), 17);
}
