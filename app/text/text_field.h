#pragma once
// The text fields: ob_text_line (one line, scrolled sideways) and
// ob_text_multiline (wrapped rows, grows downwards). Their events are in
// app/text/text_line.cpp and app/text/text_multiline.cpp; the editing rules
// they share are the pure routines below.
//
// How another object works with a field (a screen, a dialog, a menu):
//  - Make one: instance_create_layer(0, 0, layer, ob_text_line or
//    ob_text_multiline); the create event sets every default, then set what
//    differs in the with-block on the new id (w, h, text_initial, type,
//    maximum_characters, colours, draw_to_surface, readonly, disabled ...).
//  - Focus: set `active` true on the field (and false on the one that had
//    it). A left press anywhere recomputes `active` of every field, so a
//    press elsewhere takes the focus away again.
//  - Text: `text_actual` (single-line) or `text` (multi-line). Read it back
//    when the field's `change` is true and set `change` false; after writing
//    it (or sizes, colours, positions) set `update` true so the next draw
//    shows it.
//  - Selection: `cursor_position_1` is the anchor and `cursor_position_2`
//    the caret, both character counts from 0 (before the first character)
//    to the text's length; equal values are a plain caret. Set `update`
//    after changing them.
//  - Cut, copy, paste, select all: set exactly one of the field's flags
//    `cut`, `copy`, `paste`, `select_all` true, then perform its key-press
//    event for any key: event_perform(ev_keypress, vk_anykey) with self the
//    field (KVL_WITH(field) KVL_CALL(event_perform, 9, 1)). The field does it
//    as Control+X/C/V/A would, through the desktop clipboard, and clears all
//    four flags. It only acts while the field is `active` (and, single-line,
//    not `disabled`), so a menu focuses the field first: the field's own
//    right press does that before it opens its menu.
//  - The right press opens ob_context_menu at (mouse_x + 1, mouse_y + 1) on
//    "la_10" with `parent` = the field and the rows in `context_menu`
//    ([title, entries...], the top row titled ""), then runs the menu's user
//    event 0; the field keeps the menu's id in `context_menu_id`. While any
//    ob_context_menu exists the fields ignore presses and drags.
//  - A new smart-text code at the caret: tavrin::text::NewSmartText
//    (app/text/smart_text_new.h) makes the smart-text object for the field,
//    numbered as every other one, and gives its id and marker; put the
//    marker in place of the selection and the caret behind it.
//  - Destroy it with instance_destroy: it frees its surface and destroys the
//    smart-text objects whose `parent` it is.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/text_layout.h"

namespace tavrin::text {

// A smart-text marker found in a text: its first character and its length.
struct MarkerSpan {
    int64_t start = 0;
    int64_t length = 0;
};

// Where the markers of a field's text lie. A single-line field looks in its
// whole text, a multi-line one in the wrapped row that holds the offset
// (a marker broken at its leading blank is found without it). Each title is
// looked for at its first occurrence; the first title that spans the offset
// wins.
class Markers {
public:
    Markers() = default;
    Markers(std::vector<std::u32string> titles) : titles_(std::move(titles)) {}
    // The marker spanning `offset` (start <= offset <= start + length - 1).
    std::optional<MarkerSpan> At(std::u32string_view text, const std::vector<WrappedLine>* rows, int64_t offset) const;
    // The offset moved out of a marker it lies inside, to the nearer edge.
    int64_t Skip(std::u32string_view text, const std::vector<WrappedLine>* rows, int64_t offset) const;
    bool Empty() const { return titles_.empty(); }

private:
    std::vector<std::u32string> titles_;
};

// One field's editable state, as its variables hold it.
struct FieldState {
    std::u32string text;     // text_actual or text
    int64_t p1 = 0, p2 = 0;  // cursor_position_1 (anchor), cursor_position_2 (caret)
    int64_t maximum = 200;
    // Single-line only.
    bool multiline = false;
    std::string type = "all";
    std::string typeSpecific;
    double digitsMax = 100;
    double textX = 0;
    double w = 0;
    // Multi-line only.
    std::vector<WrappedLine> rows;
    int64_t columnIdeal = 0;
    bool change = false;

    bool Password() const { return !multiline && type == "password"; }
    // What the field draws: one "*" a character for a password.
    std::u32string Drawn() const { return Password() ? std::u32string(text.size(), U'*') : text; }
};

// The keys held in this step, and the command flags set on the field.
struct KeyInput {
    bool command = false;  // key 92
    bool a = false, x = false, c = false, v = false;
    bool shift = false, backspace = false, del = false, enter = false;
    bool left = false, right = false, up = false, down = false;
    bool selectAll = false, cut = false, copy = false, paste = false;
};

// What an editing run needs from the program around it.
struct FieldEnv {
    Measure* measure = nullptr;  // widths in the drawing font
    Markers markers;
    std::function<std::string()> clipboardGet;
    std::function<void(const std::string&)> clipboardSet;
    // The text about to be inserted with a pasted marker of an existing
    // smart-text object renumbered to a fresh copy.
    std::function<std::u32string(const std::u32string&)> renumber;
    // The multi-line field's rows for its text at its width.
    std::function<std::vector<WrappedLine>(const std::u32string&)> wrap;
    std::vector<int> cleared;        // keys the run cleared (keyboard_clear)
    std::vector<std::string> trace;  // debug trace lines
};

// The typing routine (the fields' user event 0): the selection replaced by
// `typed` passed through the field's filter; `typed` is emptied.
void TypeText(FieldState& f, std::u32string& typed, FieldEnv& env);

// One run of a field's key handling; `typed` is keyboard_string. True when
// the text or a caret end changed (the caret blink restarts).
bool RunKeys(FieldState& f, const KeyInput& keys, std::u32string& typed, FieldEnv& env);

// A typed or pasted text as it may enter a field: every character a valid
// code point (others become U+FFFD).
std::u32string CleanText(std::u32string_view s);

// The caret offset in `s` for a pointer `target` pixels right of its start:
// before the first character whose middle lies strictly right of it.
int64_t CaretAt(std::u32string_view s, double target, Measure& measure);

// The row a multi-line caret lies in, for the goal column: the first row
// whose span [start, start + length) holds p, else the last.
size_t RowOfCaret(const std::vector<WrappedLine>& rows, int64_t p);

// Word selection around the anchor in `t` (the multi-line field's text, the
// single-line field's text as drawn): the run between separators (" ", and
// "\n" for a multi-line field).
void SelectWord(FieldState& f, std::u32string_view t);

}  // namespace tavrin::text
