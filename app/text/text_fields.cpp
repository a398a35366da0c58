// What the single-line and the multi-line field do alike: their shared
// defaults, the caret blink, destruction, the right press with its context
// menu, word selection, the editing keys and typing.
#include "app/text/text_fields.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "app/text/field_glue.h"

namespace tavrin::text {

using namespace glue;
using namespace tavrin::widgets;

// Blink keeps going only because of the alarm set at the end here: an alarm fires once, and Blink
// sets it again on each run. At a game speed of 60, cursor_speed is 30 steps for each phase; at 25
// the floor makes it 12.
void FieldDefaults(CInstance* self, CInstance* other) {
    KVL_SELF(readonly) = false;
    KVL_SELF(active) = false;
    KVL_SELF(change) = false;
    KVL_SELF(cursor) = true;
    KVL_SELF(cursor_speed) = std::floor(KVL_CALL(game_get_speed, 0).AsReal() / 2);
    ProtocolDefaults(self, true);
    KVL_SELF(draw_rule) = "";
    KVL_SELF(cut) = false;
    KVL_SELF(copy) = false;
    KVL_SELF(paste) = false;
    KVL_SELF(select_all) = false;
    KVL_SELF(context_menu_id) = double(noone);
    KVL_BUILTIN_AT(alarm, 0) = KVL_SELF(cursor_speed);
}

void Blink(CInstance* self) {
    KVL_SELF(cursor) = !Flag(KVL_SELF(cursor));
    KVL_BUILTIN_AT(alarm, 0) = KVL_SELF(cursor_speed);
}

namespace {

// The smart-text objects whose parent is one of `fields`, destroyed.
void DestroyOwnedSmartTexts(CInstance* self, CInstance* other, const std::vector<double>& fields) {
    const std::unordered_set<double> owners(fields.begin(), fields.end());
    std::vector<double> owned;
    KVL_WITH(double(assets::object::ob_smart_text)) {
        if (owners.contains(Number(KVL_SELF(parent), double(noone)))) owned.push_back(KVL_BUILTIN(id).AsReal());
    }
    // Destroyed only after the loop has collected the ids, so no instance goes away while the
    // with-block is still stepping through them.
    for (const double id : owned) KVL_CALL(instance_destroy, id);
}

}  // namespace

void DestroyFields(CInstance* self, CInstance* other, const std::vector<double>& fields) {
    DestroyOwnedSmartTexts(self, other, fields);
    for (const double field : fields) {
        if (!KVL_CALL(instance_exists, field)) continue;
        // instance_destroy runs the field's Destroy event, FieldDestroyed. The flag has to stand
        // before that call, or each field would repeat the search just done for the whole list.
        KVL_FIELD(field, smart_texts_destroyed) = true;
        KVL_CALL(instance_destroy, field);
    }
}

void FieldDestroyed(CInstance* self, CInstance* other) {
    if (!Flag(KVL_SELF(smart_texts_destroyed))) DestroyOwnedSmartTexts(self, other, {KVL_BUILTIN(id).AsReal()});
    FreeSurface(self, other);
}

namespace {

// The menu rows of a field: the four commands, and in the course editor's
// Generate tab the smart-text entries with their sub-menus.
VXRValue MenuRows(CInstance* self, CInstance* other, const VXRValue& existing) {
    using namespace assets;
    bool smart = InCourseEditor(self);
    if (smart) {
        const double picker = double(object::ob_view_picker);
        smart = bool(KVL_CALL(instance_exists, picker)) && Number(KVL_FIELD(picker, selection), -1) == 1;
    }
    std::vector<VXRValue> rows;
    // Rows already on the menu stay in front and the field's own follow; a value that is no array
    // adds nothing.
    if (existing.Kind() == VALUE_ARRAY)
        for (int i = 0; i < existing.ArrayLength(); ++i) rows.push_back(existing[i]);
    if (!smart) {
        rows.push_back(kvl::Array{"", "Cut", "Copy", "Paste", "Select All"});
    } else {
        rows.push_back(kvl::Array{"", "Cut", "Copy", "Paste", "Select All", "Add Incrementing Text"});
        // From here on each row is titled by an entry of a row above it, as Basic is in this one.
        // Rename a label in both places, or the two no longer match.
        rows.push_back(kvl::Array{"Add Incrementing Text", "Basic", "Looping", "Bible", "Page Ranges"});
        rows.push_back(kvl::Array{"Basic", "1, 2, 3...", "A, B, C...", "a, b, c...", "I, II, III...", "i, ii, iii..."});
        rows.push_back(kvl::Array{"Looping", "1A, 1B, 2A...", "1a, 1b, 2a...", "1, 1, 2...", "1, 2, 1..."});
        rows.push_back(kvl::Array{"Bible", "Bible Range", "Bible Chapters", "Bible Verses"});
    }
    VXRValue out = kvl::Array{};
    for (size_t i = 0; i < rows.size(); ++i) out.SetElement(int(i), rows[i]);
    return out;
}

}  // namespace

namespace {

// The menu a field opened with the right press now being handled: the
// fields after it in instance order still let go of the focus for that
// press, or two fields would be active at once.
double s_menuOfThisPress = noone, s_pressX = 0, s_pressY = 0;

bool MenuOfThisPress(CInstance* self, CInstance* other) {
    const double menu = s_menuOfThisPress;
    // The press is recognised by its traces: the remembered menu still exists and is the only one,
    // the right button went down in this step, and the pointer is where it was. If one of these
    // fails, an open menu counts as an earlier press's.
    if (menu == double(noone) || !bool(KVL_CALL(instance_exists, menu))) return false;
    if (!bool(KVL_CALL(mouse_check_button_pressed, mb_right))) return false;
    if (KVL_CALL(instance_number, double(assets::object::ob_context_menu)).AsReal() != 1) return false;
    return s_pressX == MouseX(self) && s_pressY == MouseY(self);
}

}  // namespace

// Each field handles the same global press in turn. With A, B and C run in that order and the
// pointer over B alone, A drops the focus, B takes it and opens the menu, and C, though a menu is
// now open, still drops its focus because MenuOfThisPress is true. A menu from an earlier press
// stops them all.
void FieldRightPress(CInstance* self, CInstance* other) {
    if (OverSmartTextPanel(self, other)) return;
    const bool opening = MenuOfThisPress(self, other);
    if (MenuOpen(self, other) && !opening) return;
    const bool now = MouseOverSelf(self) && MouseInOwner(self, other);
    if (opening && now) return;  // an open menu is not replaced
    SetFocus(self, now);
    if (!now) return;
    const bool single = IsLine(self);
    const double p1 = Number(KVL_SELF(cursor_position_1)), p2 = Number(KVL_SELF(cursor_position_2));
    const double column = single ? 0.0 : Number(KVL_SELF(column_ideal));
    if (single)
        LineLeftPress(self, other);
    else
        MultiLeftPress(self, other);
    // A press inside the old selection keeps it, so Cut and Copy still have their text: with ends
    // 3 and 8 and the press landing at 5, they go back to 3 and 8; a press landing at 10 leaves
    // the caret there. The anchor may lie behind the caret, hence min and max.
    const double at = Number(KVL_SELF(cursor_position_1));
    if (p1 != p2 && at >= std::min(p1, p2) && at <= std::max(p1, p2)) {
        KVL_SELF(cursor_position_1) = p1;
        KVL_SELF(cursor_position_2) = p2;
        if (!single) KVL_SELF(column_ideal) = column;
    }
    // Created only after the left press has run, since the fields ignore presses while a context
    // menu exists.
    const double menu = KVL_CALL(instance_create_layer, MouseX(self) + 1, MouseY(self) + 1, "la_10",
                                 double(assets::object::ob_context_menu))
                            .AsReal();
    KVL_SELF(context_menu_id) = menu;
    s_menuOfThisPress = menu;
    s_pressX = MouseX(self);
    s_pressY = MouseY(self);
    KVL_FIELD(menu, parent) = KVL_BUILTIN(id);
    // Read before the assignment below, so that MenuRows adds to rows the menu already has instead
    // of replacing them.
    const VXRValue existing =
        KVL_FIELD(menu, context_menu).Kind() == VALUE_UNSET ? VXRValue() : VXRValue(KVL_FIELD(menu, context_menu));
    KVL_FIELD(menu, context_menu) = MenuRows(self, other, existing);
    KVL_WITH(menu) KVL_CALL(event_user, 0);
}

void FieldSecondClick(CInstance* self, CInstance* other) {
    if (OverSmartTextPanel(self, other)) return;
    if (!Flag(KVL_SELF(active)) || !MouseOverSelf(self)) return;
    FieldState f = Read(self, other);
    // The single-line field's word is one of the text as it was last drawn.
    SelectWord(f, f.multiline ? f.text : U32(KVL_SELF(text_drawn)));
    KVL_SELF(cursor_position_1) = double(f.p1);
    KVL_SELF(cursor_position_2) = double(f.p2);
    if (f.multiline) KVL_SELF(column_ideal) = double(f.columnIdeal);
    KVL_SELF(update) = true;
}

void FieldKeys(CInstance* self, CInstance* other) {
    if (!Flag(KVL_SELF(active))) return;
    FontMeasure measure;
    std::u32string typed = U32(KVL_BUILTIN(keyboard_string));
    const KeyInput keys = Keys(self, other);
    // A lone letter counts as plain typing; a letter with the command key held does not, nor does
    // Backspace with an empty keyboard_string. Plain typing passes false to Read and Env, as
    // FieldTyping does.
    const bool onlyTyping = !typed.empty() && !keys.command && !keys.left && !keys.right && !keys.up && !keys.down &&
                            !keys.selectAll && !keys.cut && !keys.copy && !keys.paste;
    FieldState f = Read(self, other, !onlyTyping);
    FieldEnv env = Env(self, other, measure, !onlyTyping);
    const bool moved = RunKeys(f, keys, typed, env);
    Write(self, other, f);
    // What RunKeys left in `typed` goes back, so characters it has used up are not inserted again
    // by the next run.
    KVL_BUILTIN(keyboard_string) = Value(typed);
    // The command flags hold for one run; left set, the next key press would cut or paste again.
    KVL_SELF(select_all) = false;
    KVL_SELF(cut) = false;
    KVL_SELF(copy) = false;
    KVL_SELF(paste) = false;
    Finish(self, other, env);
    if (moved) RestartBlink(self);
    KVL_SELF(update) = true;
}

void FieldTyping(CInstance* self, CInstance* other) {
    FontMeasure measure;
    FieldState f = Read(self, other, false);
    FieldEnv env = Env(self, other, measure, false);
    std::u32string typed = U32(KVL_BUILTIN(keyboard_string));
    TypeText(f, typed, env);
    // Whatever TypeText set in `change` is dropped before Write sees it, unlike in FieldKeys,
    // which passes it on.
    f.change = false;
    Write(self, other, f);
    KVL_BUILTIN(keyboard_string) = "";
}

}  // namespace tavrin::text
