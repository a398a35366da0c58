// The text fields in the running program, driven by SDL events through the
// program's own start-up: focus passing between fields, typing (a held
// key's repeats add nothing), the Control shortcuts and the commands a
// menu gives, the right press that opens the menu, drag selection with the
// sideways scroll, word selection, the multi-line field growing with its
// text, and pixels of the underline, selection and placeholder.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/app/pointer_events.h"
#include "tests/app/text_app_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/sdl_event_support.h"

namespace {

using kvtest::OwnedValue;

class TextFields : public apptest::TextApp {
protected:
    void Move(double x, double y) { h.Push(apptest::MotionEvent(Wx(x), Wy(y))); }
    void Button(double x, double y, bool down, uint8_t button = SDL_BUTTON_LEFT) {
        Move(x, y);
        SDL_Event e = apptest::LeftButtonEvent(Wx(x), Wy(y), down);
        e.button.button = button;
        h.Push(e);
    }
    void Press(double x, double y, uint8_t button = SDL_BUTTON_LEFT) {
        Button(x, y, true, button);
        ASSERT_TRUE(h.StepFrames(1));
        Button(x, y, false, button);
        ASSERT_TRUE(h.StepFrames(1));
    }
    // A key going down (with the text it types) and up, a frame each.
    void Key(SDL_Keycode sym, SDL_Scancode code, const char* text = nullptr, Uint8 repeat = 0) {
        h.Push(sdltest::Key(SDL_KEYDOWN, sym, code, repeat));
        if (text) h.Push(sdltest::Text(text));
        ASSERT_TRUE(h.StepFrames(1));
        h.Push(sdltest::Key(SDL_KEYUP, sym, code));
        ASSERT_TRUE(h.StepFrames(1));
    }
    void Type(const std::string& s) {
        for (const char c : s) {
            const char text[2] = {c, 0};
            Key(SDL_Keycode(c), c == ' ' ? SDL_SCANCODE_SPACE : SDL_Scancode(SDL_SCANCODE_A + (c - 'a')), text);
        }
    }
    // Control held around one letter key.
    void Control(char letter) {
        h.Push(sdltest::Key(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
        ASSERT_TRUE(h.StepFrames(1));
        Key(SDL_Keycode(letter), SDL_Scancode(SDL_SCANCODE_A + (letter - 'a')));
        h.Push(sdltest::Key(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The field's key handling once with a command flag set, as a menu does.
    void Command(double field, const char* flag) {
        Set(field, flag, OwnedValue::Bool(true));
        Perform(field, 9, 1);
    }
    std::string Clipboard() { return h.CallBuiltin("clipboard_get_text").Text(); }
    // The colours (RRGGBB) of the application surface in a room rectangle.
    std::string Colours(double x1, double y1, double x2, double y2) {
        return apptest::SurfacePython(
            h, "text_fields",
            "x1, y1, x2, y2 = [int(v) for v in sys.argv[2:6]]\n"
            "cs = sorted({'%02X%02X%02X' % img.getpixel((x, y)) for x in range(x1, x2) for y in range(y1, y2)})\n"
            "print(' '.join(cs))\n",
            {std::to_string(Wx(x1)), std::to_string(Wy(y1)), std::to_string(Wx(x2)), std::to_string(Wy(y2))});
    }
    static std::string Rgb(double c) { return apptest::RgbText(c); }
    double E() { return R(h.Global("event_height_max")); }
};

TEST_F(TextFields, FocusPassesAndTypingTakesEachPressOnce) {
    const double a = Make("ob_text_line", 100, 100, {{"w", 200}});
    const double b = Make("ob_text_line", 100, 200, {{"w", 200}});
    EXPECT_EQ(Num(a, "cursor_speed"), 30);  // half of 60 steps a second
    ASSERT_TRUE(h.StepFrames(1));
    Press(150, 105);
    EXPECT_TRUE(Num(a, "active"));
    EXPECT_FALSE(Num(b, "active"));
    Type("hi");
    EXPECT_EQ(Str(a, "text_actual"), "hi");
    EXPECT_EQ(Num(a, "cursor_position_2"), 2);
    EXPECT_TRUE(Num(a, "change"));
    // An auto-repeat of a held key neither types nor raises a press.
    h.Push(sdltest::Key(SDL_KEYDOWN, SDLK_i, SDL_SCANCODE_I));
    h.Push(sdltest::Text("i"));
    ASSERT_TRUE(h.StepFrames(1));
    for (int i = 0; i < 3; ++i) {
        h.Push(sdltest::Key(SDL_KEYDOWN, SDLK_i, SDL_SCANCODE_I, 1));
        h.Push(sdltest::Text("i"));
        ASSERT_TRUE(h.StepFrames(1));
    }
    h.Push(sdltest::Key(SDL_KEYUP, SDLK_i, SDL_SCANCODE_I));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Str(a, "text_actual"), "hii");
    EXPECT_EQ(h.Global("keyboard_string").Text(), "");
    // Text that arrived with no key press is dropped by the next press in a field.
    h.Push(sdltest::Text("zz"));
    ASSERT_TRUE(h.StepFrames(1));
    Press(150, 205);
    EXPECT_FALSE(Num(a, "active"));
    EXPECT_EQ(Num(a, "cursor_position_1"), 0);
    EXPECT_EQ(Num(a, "cursor_position_2"), 0);
    EXPECT_TRUE(Num(b, "active"));
    Type("q");
    EXPECT_EQ(Str(b, "text_actual"), "q");
    // A press outside every field leaves none focused; a disabled one takes none.
    Set(a, "disabled", OwnedValue::Bool(true));
    Press(150, 105);
    EXPECT_FALSE(Num(a, "active"));
    EXPECT_FALSE(Num(b, "active"));
    Press(600, 500);
    EXPECT_FALSE(Num(b, "active"));
    // An open message dialog holds presses and keys back.
    Press(150, 205);
    Make("ob_window_statement", 0, 0);
    Type("x");
    EXPECT_EQ(Str(b, "text_actual"), "q");
}

TEST_F(TextFields, ShortcutsAndMenuCommandsUseTheClipboard) {
    const double f = Make("ob_text_line", 100, 100, {{"w", 300}, {"text_actual", "hello world"}});
    ASSERT_TRUE(h.StepFrames(1));
    Press(102, 105);
    Control('a');
    EXPECT_EQ(Num(f, "cursor_position_1"), 0);
    EXPECT_EQ(Num(f, "cursor_position_2"), 11);
    Control('c');
    EXPECT_EQ(Clipboard(), "hello world");
    // The menu's Cut: the flag set, the key handling run once, the flag cleared.
    Set(f, "cursor_position_1", 6);
    Set(f, "cursor_position_2", 11);
    Command(f, "cut");
    EXPECT_EQ(Str(f, "text_actual"), "hello ");
    EXPECT_EQ(Clipboard(), "world");
    EXPECT_FALSE(Num(f, "cut"));
    Control('v');
    EXPECT_EQ(Str(f, "text_actual"), "hello world");
    EXPECT_EQ(Num(f, "cursor_position_2"), 11);
    Command(f, "select_all");
    EXPECT_EQ(Num(f, "cursor_position_1"), 0);
    Control('x');
    EXPECT_EQ(Str(f, "text_actual"), "");
    EXPECT_EQ(Clipboard(), "hello world");
    // A multi-line paste keeps its line breaks as "\n".
    const double m = Make("ob_text_multiline", 100, 300, {{"w", 300}});
    ASSERT_TRUE(h.StepFrames(1));
    h.CallBuiltin("clipboard_set_text", {std::string("a\r\nb")});
    Press(102, 303);
    Control('v');
    EXPECT_EQ(Str(m, "text"), "a\nb");
}

TEST_F(TextFields, RightPressOpensTheMenuAndKeepsTheSelection) {
    const double f = Make("ob_text_line", 100, 100, {{"w", 300}, {"text_actual", "hello world"}});
    const double other = Make("ob_text_line", 100, 200, {{"w", 300}, {"active", OwnedValue::Bool(true)}});
    ASSERT_TRUE(h.StepFrames(1));
    Set(f, "active", OwnedValue::Bool(true));
    Set(f, "cursor_position_1", 0);
    Set(f, "cursor_position_2", 11);
    Press(110, 105, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(Num(other, "active"));
    EXPECT_EQ(Num(f, "cursor_position_1"), 0);
    EXPECT_EQ(Num(f, "cursor_position_2"), 11);
    const double menu = Num(f, "context_menu_id");
    ASSERT_EQ(R(h.CallBuiltin("instance_exists", {menu})), 1);
    EXPECT_EQ(Num(menu, "parent"), f);
    EXPECT_EQ(Num(menu, "x"), 111);
    EXPECT_EQ(Num(menu, "y"), 106);
    const OwnedValue rows = Var(menu, "context_menu");
    ASSERT_EQ(R(h.CallBuiltin("array_length", {rows})), 1);
    const OwnedValue top = h.CallBuiltin("array_get", {rows, 0});
    ASSERT_EQ(R(h.CallBuiltin("array_length", {top})), 5);
    EXPECT_EQ(h.CallBuiltin("array_get", {top, 4}).Text(), "Select All");
    // A left press outside the open menu closes it first (its global press
    // runs before the fields'); the field under the pointer then takes it.
    Press(150, 205);
    EXPECT_EQ(R(h.CallBuiltin("instance_exists", {menu})), 0);
    EXPECT_TRUE(Num(other, "active"));
    EXPECT_FALSE(Num(f, "active"));
    // One menu at a time.
    Press(150, 105, SDL_BUTTON_RIGHT);
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object("ob_context_menu")})), 1);
    // Outside the selection the caret moves first.
    h.CallBuiltin("instance_destroy", {Num(f, "context_menu_id")});
    Set(f, "cursor_position_1", 0);
    Set(f, "cursor_position_2", 2);
    Press(390, 105, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Num(f, "cursor_position_1"), 11);
    EXPECT_EQ(Num(f, "cursor_position_2"), 11);
}

// In the course editor's Generate tab the menu also offers the smart-text
// codes, with their three sub-menus.
TEST_F(TextFields, TheGenerateTabAddsTheSmartTextEntries) {
    h.CallBuiltin("room_goto", {Object("rm_course_editor")});
    ASSERT_TRUE(h.StepFrames(2));
    // The window's side panel on the Generate tab, its controls torn down.
    const double picker = R(h.CallBuiltin("instance_find", {Object("ob_view_picker"), 0}));
    Set(picker, "selection_was", 0);
    Set(picker, "selection", -1);
    gamedata::Perform_Event(CInstance::Find(int(picker)), CInstance::Find(int(picker)), 7, 11);
    Set(picker, "selection", 1);
    const double f = Make("ob_text_line", 100, 100, {{"w", 300}});
    ASSERT_TRUE(h.StepFrames(1));
    Press(110, 105, SDL_BUTTON_RIGHT);
    const double menu = Num(f, "context_menu_id");
    ASSERT_EQ(R(h.CallBuiltin("instance_exists", {menu})), 1);
    const OwnedValue rows = Var(menu, "context_menu");
    ASSERT_EQ(R(h.CallBuiltin("array_length", {rows})), 5);
    const OwnedValue top = h.CallBuiltin("array_get", {rows, 0});
    EXPECT_EQ(h.CallBuiltin("array_get", {top, 5}).Text(), "Add Incrementing Text");
    const OwnedValue bible = h.CallBuiltin("array_get", {rows, 4});
    EXPECT_EQ(h.CallBuiltin("array_get", {bible, 0}).Text(), "Bible");
    EXPECT_EQ(h.CallBuiltin("array_get", {bible, 3}).Text(), "Bible Verses");
    h.CallBuiltin("instance_destroy", {menu});
    Set(picker, "selection", 0);
    Press(110, 105, SDL_BUTTON_RIGHT);
    EXPECT_EQ(R(h.CallBuiltin("array_length", {Var(Num(f, "context_menu_id"), "context_menu")})), 1);
}

TEST_F(TextFields, DragSelectsAndScrollsTheText) {
    const std::string text(60, 'm');
    const double f = Make("ob_text_line", 100, 100, {{"w", 60}, {"text_actual", text}});
    ASSERT_TRUE(h.StepFrames(1));
    Button(100, 105, true);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(Num(f, "active"));
    EXPECT_EQ(Num(f, "cursor_position_1"), 0);
    double last = 0;
    for (int i = 0; i < 20; ++i) {
        Move(400, 105);
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_LE(Num(f, "text_x"), i == 0 ? -1 : last);
        last = Num(f, "text_x");
    }
    // The text's end stops at the field's right edge, the caret at the end.
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    EXPECT_EQ(last, 60 - R(h.CallBuiltin("string_width", {text})));
    EXPECT_EQ(Num(f, "cursor_position_2"), 60);
    EXPECT_EQ(Num(f, "cursor_position_1"), 0);
    // Back left of the field the text scrolls back to 0 and no further.
    for (int i = 0; i < 20; ++i) {
        Move(20, 105);
        ASSERT_TRUE(h.StepFrames(1));
    }
    EXPECT_EQ(Num(f, "text_x"), 0);
    EXPECT_EQ(Num(f, "cursor_position_2"), 0);
    Button(20, 105, false);
    ASSERT_TRUE(h.StepFrames(1));
}

TEST_F(TextFields, SecondClickSelectsAWord) {
    const double f = Make("ob_text_line", 100, 100, {{"w", 300}, {"text_actual", "foo bar baz"}});
    ASSERT_TRUE(h.StepFrames(1));
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double x = 100 + R(h.CallBuiltin("string_width", {std::string("foo ba")}));
    Press(x, 105);
    Press(x, 105);
    EXPECT_EQ(Num(f, "cursor_position_1"), 4);
    EXPECT_EQ(Num(f, "cursor_position_2"), 7);
}

// The single-line field measures the pointer, and selects everything, in the
// text as it was last drawn: a text set since, not yet drawn, is not what
// the pointer points at.
TEST_F(TextFields, APressIsMeasuredInTheTextAsLastDrawn) {
    const double plain = Make("ob_text_line", 100, 100, {{"w", 300}, {"text_actual", "abc"}});
    const double all = Make("ob_text_line", 100, 200,
                            {{"w", 300}, {"text_actual", "abc"}, {"select_all_on_active", OwnedValue::Bool(true)}});
    ASSERT_TRUE(h.StepFrames(1));
    for (const double f : {plain, all}) {
        Set(f, "text_actual", "abcdefghij");
        Button(390, Num(f, "y") + 5, true);
        ASSERT_TRUE(h.StepFrames(1));
        Button(390, Num(f, "y") + 5, false);
        ASSERT_TRUE(h.StepFrames(1));
        EXPECT_TRUE(Num(f, "active"));
        EXPECT_EQ(Num(f, "cursor_position_2"), 3) << "the end of the shown \"abc\"";
    }
    EXPECT_EQ(Num(all, "cursor_position_1"), 0);
}

TEST_F(TextFields, MultilineWrapsGrowsAndTakesAPressBeforeItsFirstDraw) {
    const double m = Make("ob_text_multiline", 100, 300, {{"w", 120}});
    EXPECT_EQ(R(h.CallBuiltin("array_length", {Var(m, "line")})), 1);
    Press(105, 303);  // the field has not drawn yet
    EXPECT_TRUE(Num(m, "active"));
    EXPECT_EQ(Num(m, "cursor_position_2"), 0);
    const double rowH = Num(m, "h");
    for (int i = 0; i < 8; ++i) Type("abc ");
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_GT(Num(m, "h"), rowH);
    EXPECT_EQ(std::fmod(Num(m, "h"), rowH), 0);
    EXPECT_FALSE(Num(m, "change_h"));  // only the draw that resized set it
    EXPECT_EQ(Str(m, "text").size(), 32u);
    EXPECT_EQ(Num(m, "cursor_position_2"), 32);
    // Up keeps the caret within the text and on the row above.
    Key(SDLK_UP, SDL_SCANCODE_UP);
    EXPECT_LT(Num(m, "cursor_position_2"), 32);
    // Destroying the field destroys its smart-text objects only.
    const double mine = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_smart_text")}));
    const double theirs = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_smart_text")}));
    Set(mine, "parent", m);
    Set(theirs, "parent", -4);
    h.CallBuiltin("instance_destroy", {m});
    EXPECT_EQ(R(h.CallBuiltin("instance_exists", {mine})), 0);
    EXPECT_EQ(R(h.CallBuiltin("instance_exists", {theirs})), 1);
}

// A multi-line field its owner holds three rows high scrolls its rows:
// typing past the bottom keeps the caret's row in sight, the wheel over the
// field moves three rows a notch (never past the first or the last row,
// and not at all elsewhere), a press lands on the row drawn under it, and
// Up past the top and Down past the bottom bring the caret's row back. Row
// k of the text is k + 1 letters long, so how far the ink along a drawn row
// reaches tells which row shows there.
TEST_F(TextFields, AMultilineFieldHeldLowScrollsToTheCaretAndByTheWheel) {
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double rowH = R(h.CallBuiltin("string_height", {"M"}));
    std::vector<double> widths;
    for (int k = 1; k <= 6; ++k) widths.push_back(R(h.CallBuiltin("string_width", {std::string(size_t(k), 'w')})));
    const double f = Make("ob_text_multiline", 100, 300,
                          {{"w", 300}, {"h", 3 * rowH}, {"resize_auto", OwnedValue::Bool(false)}});
    // The rows of the text drawn in the field's three rows, -1 where none is.
    auto shown = [&] {
        std::vector<int> rows;
        for (const int reach : apptest::RowInkReach(h, "text_scroll", Wx(100), Wy(300), Wx(300) - Wx(100),
                                                    Wy(300 + rowH) - Wy(300), 3)) {
            int row = -1;
            for (size_t k = 0; k < widths.size(); ++k)
                if (std::abs(reach - (Wx(100 + widths[k]) - Wx(100))) <= 3) row = int(k);
            rows.push_back(row);
        }
        return rows;
    };
    auto wheel = [&](double x, double y, int notch) {
        Move(x, y);
        h.Push(apptest::WheelEvent(notch));
        ASSERT_TRUE(h.StepFrames(2));
    };
    using Rows = std::vector<int>;
    Press(150, 305);
    for (int k = 0; k < 6; ++k) {
        if (k > 0) Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        Type(std::string(size_t(k + 1), 'w'));
    }
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Num(f, "h"), 3 * rowH);
    EXPECT_EQ(shown(), (Rows{3, 4, 5}));
    wheel(200, 320, +1);
    EXPECT_EQ(shown(), (Rows{0, 1, 2}));
    wheel(600, 500, -1);  // not over the field
    EXPECT_EQ(shown(), (Rows{0, 1, 2}));
    wheel(200, 320, -1);
    wheel(200, 320, -1);
    EXPECT_EQ(shown(), (Rows{3, 4, 5}));
    // A press on the top row drawn: the start of row 3 ("w\nww\nwww\n").
    ASSERT_TRUE(h.StepFrames(40));
    Press(101, 300 + rowH / 2);
    EXPECT_EQ(Num(f, "cursor_position_2"), 9);
    EXPECT_EQ(shown(), (Rows{3, 4, 5}));
    Key(SDLK_UP, SDL_SCANCODE_UP);
    Key(SDLK_UP, SDL_SCANCODE_UP);
    EXPECT_EQ(shown(), (Rows{1, 2, 3}));
    for (int i = 0; i < 3; ++i) Key(SDLK_DOWN, SDL_SCANCODE_DOWN);
    EXPECT_EQ(shown(), (Rows{2, 3, 4}));
}

TEST_F(TextFields, UnderlineSelectionAndPlaceholderPixels) {
    const double e = E();
    const double sel =
        Make("ob_text_line", 100, 100,
             {{"w", 200}, {"text_actual", "            "}, {"cursor_position_1", 6}, {"cursor_position_2", 0}});
    const double empty = Make("ob_text_line", 100, 200, {{"w", 200}});
    ASSERT_TRUE(h.StepFrames(2));
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double selEnd = 100 + R(h.CallBuiltin("string_width", {std::string("      ")}));
    const bool dark = R(h.Global("dark_mode")) != 0;
    EXPECT_EQ(Colours(102, 102, selEnd - 2, 100 + e - 2), dark ? "404040" : "C0C0C0");
    EXPECT_EQ(Colours(selEnd + 2, 102, 296, 100 + e - 2), Rgb(Num(sel, "color")));
    EXPECT_EQ(Colours(110, 100 + e, 290, 100 + e + 1), Rgb(Num(sel, "color_accent")));
    // The placeholder in its grey, gone with the first character.
    const std::string grey = dark ? "C0C0C0" : "404040";
    EXPECT_NE(Colours(100, 200, 200, 200 + e).find(grey), std::string::npos);
    Set(empty, "text_actual", "     ");
    Set(empty, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Colours(100, 200, 200, 200 + e - 1), Rgb(Num(empty, "color")));
}

// The hover and focus highlight: the accent over the field at the highlight
// alpha; the caret, shown while the button is held, a line 2 pixels wide in
// the text colour centred one pixel left of the caret's position (at 0 it
// lies left of the field, outside the highlight).
TEST_F(TextFields, HoverHighlightAndCaretPixels) {
    const double f = Make("ob_text_line", 100, 300, {{"w", 200}});
    Move(10, 10);
    ASSERT_TRUE(h.StepFrames(2));
    const double a = R(h.Global("alpha_highlight")), accent = Num(f, "color_accent");
    auto mix = [&](double base) {
        const int b = int(base), c = int(accent);
        int out = 0;
        for (int shift : {0, 8, 16}) {
            const double v = ((b >> shift) & 255) * (1 - a) + ((c >> shift) & 255) * a;
            out |= int(std::lround(v)) << shift;
        }
        return out;
    };
    auto near = [](const std::string& rgb, int bgr) {
        if (rgb.size() != 6) return false;
        const int r = std::stoi(rgb.substr(0, 2), nullptr, 16), g = std::stoi(rgb.substr(2, 2), nullptr, 16),
                  b = std::stoi(rgb.substr(4, 2), nullptr, 16);
        return std::abs(r - (bgr & 255)) <= 2 && std::abs(g - ((bgr >> 8) & 255)) <= 2 &&
               std::abs(b - ((bgr >> 16) & 255)) <= 2;
    };
    const std::string plain = apptest::SurfacePixel(h, "text_fields", Wx(290), Wy(303));
    EXPECT_EQ(plain, Rgb(Num(f, "color")));
    Move(290, 305);
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_TRUE(near(apptest::SurfacePixel(h, "text_fields", Wx(290), Wy(303)), mix(Num(f, "color"))));
    Button(101, 305, true);
    ASSERT_TRUE(h.StepFrames(1));
    ASSERT_TRUE(Num(f, "active"));
    ASSERT_EQ(Num(f, "cursor_position_2"), 0);
    EXPECT_EQ(apptest::SurfacePixel(h, "text_fields", Wx(99), Wy(305)), Rgb(Num(f, "color_text")));
    Button(101, 305, false);
    ASSERT_TRUE(h.StepFrames(1));
}

}  // namespace
