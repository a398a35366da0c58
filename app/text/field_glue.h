#pragma once
// What the two text fields' events share (include after app/code.h): their
// variables into and out of the editing state of app/text/text_field.h, the
// keys of a run, the program around a run (font widths, markers, clipboard,
// renumbering of pasted markers, the wrap) and the guards.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/text/font_measure.h"
#include "app/text/script_text.h"
#include "app/text/smart_text_new.h"
#include "app/text/text_field.h"
#include "app/text/text_wrap_lines.h"
#include "app/widgets/widget_protocol.h"

namespace tavrin::text::glue {

inline bool Flag(const ::kvl::Var& v) { return v.Kind() != VALUE_UNSET && bool(v); }
inline double Number(const ::kvl::Var& v, double fallback = 0) {
    return widgets::IsNumberValue(v.Get()) ? v.AsReal() : fallback;
}
inline std::u32string U32(const VXRValue& v) { return FromUtf8(TextView(v)); }
inline VXRValue Value(std::u32string_view s) { return TextValue(ToUtf8(s)); }

// A `line` array as rows; empty while it holds no [text, start] rows (a
// field that has not wrapped yet).
inline std::vector<WrappedLine> RowsOf(const VXRValue& lines) {
    std::vector<WrappedLine> rows;
    if (lines.Kind() != VALUE_ARRAY) return rows;
    for (int i = 0; i < lines.ArrayLength(); ++i) {
        const VXRValue row = lines[i];
        if (row.Kind() != VALUE_ARRAY || row.ArrayLength() < 2) return {};
        rows.push_back({FromUtf8(TextView(row[0])), int64_t(row[1].AsReal())});
    }
    return rows;
}

inline bool IsLine(CInstance* self) {
    return KVL_BUILTIN(object_index).AsReal() == double(assets::object::ob_text_line);
}

// The calling field's rows; a field never wrapped is wrapped first.
inline std::vector<WrappedLine> Rows(CInstance* self, CInstance* other) {
    std::vector<WrappedLine> rows = RowsOf(KVL_SELF(line));
    if (!rows.empty()) return rows;
    KVL_CALL_SCRIPT(sc_text_multiline, KVL_SELF(text), KVL_SELF(w), false);
    return RowsOf(KVL_SELF(line));
}

// `withRows` false: a run that only types, whose rows the typing rebuilds.
inline FieldState Read(CInstance* self, CInstance* other, bool withRows = true) {
    FieldState f;
    f.multiline = !IsLine(self);
    f.text = U32(f.multiline ? KVL_SELF(text) : KVL_SELF(text_actual));
    f.p1 = int64_t(Number(KVL_SELF(cursor_position_1)));
    f.p2 = int64_t(Number(KVL_SELF(cursor_position_2)));
    f.maximum = int64_t(Number(KVL_SELF(maximum_characters), f.multiline ? 1000 : 200));
    f.w = Number(KVL_SELF(w));
    if (f.multiline) {
        if (withRows) f.rows = Rows(self, other);
        f.columnIdeal = int64_t(Number(KVL_SELF(column_ideal)));
    } else {
        f.type = std::string(TextView(KVL_SELF(type)));
        f.typeSpecific = std::string(TextView(KVL_SELF(type_specific)));
        f.digitsMax = Number(KVL_SELF(digits_max), 100);
        f.textX = Number(KVL_SELF(text_x));
    }
    return f;
}

// Writes the state back (a run that wrapped has written the rows).
inline void Write(CInstance* self, [[maybe_unused]] CInstance* other, const FieldState& f) {
    if (f.multiline) {
        KVL_SELF(text) = Value(f.text);
        KVL_SELF(column_ideal) = double(f.columnIdeal);
    } else {
        KVL_SELF(text_actual) = Value(f.text);
        KVL_SELF(text_x) = f.textX;
    }
    KVL_SELF(cursor_position_1) = double(f.p1);
    KVL_SELF(cursor_position_2) = double(f.p2);
    if (f.change) KVL_SELF(change) = true;
}

// The program around a run of the calling field.
// `withMarkers` false: a run that only types never steps over a marker.
inline FieldEnv Env(CInstance* self, CInstance* other, Measure& measure, bool withMarkers = true) {
    FieldEnv env;
    env.measure = &measure;
    if (withMarkers) env.markers = Markers(SmartTextTitles(self, other));
    env.clipboardGet = [self, other]() -> std::string {
        (void)other;
        if (!bool(KVL_CALL(clipboard_has_text))) return std::string();
        const VXRValue clip = KVL_CALL(clipboard_get_text);
        return std::string(TextView(clip));
    };
    env.clipboardSet = [self, other](const std::string& s) {
        (void)other;
        KVL_CALL(clipboard_set_text, TextValue(s));
    };
    env.renumber = [self, other](const std::u32string& s) {
        return U32(KVL_CALL_SCRIPT(sc_smart_text_check_for_duplicates, Value(s)));
    };
    if (!IsLine(self)) {
        env.wrap = [self](const std::u32string& s) { return WrapIntoLines(self, s, Number(KVL_SELF(w)), false).lines; };
    }
    return env;
}

// The keys cleared by a run, and its trace lines (debug output only).
inline void Finish(CInstance* self, CInstance* other, const FieldEnv& env) {
    for (const int key : env.cleared) KVL_CALL(keyboard_clear, key);
    for (const std::string& line : env.trace) KVL_CALL_SCRIPT(sc_show_debug_message, TextValue(line));
}

// The focus a press gives; a field that loses it forgets its caret and
// redraws. Returns whether the field had the focus before.
inline bool SetFocus(CInstance* self, bool now) {
    const bool was = Flag(KVL_SELF(active));
    KVL_SELF(active) = now;
    if (!now && was) {
        KVL_SELF(cursor_position_1) = 0.0;
        KVL_SELF(cursor_position_2) = 0.0;
        KVL_SELF(update) = true;
    }
    return was;
}

// The own surface freed when it no longer measures floor(w) x floor(h).
inline void DropResizedSurface(CInstance* self, CInstance* other, double w, double h) {
    const VXRValue s = KVL_SELF(surface);
    if (KVL_CALL(surface_exists, s) && (KVL_CALL(surface_get_width, s).AsReal() != std::floor(w) ||
                                        KVL_CALL(surface_get_height, s).AsReal() != std::floor(h))) {
        KVL_CALL(surface_free, s);
        KVL_SELF(surface) = -1.0;
    }
}

// The field's picture at its place with the accent underline below it;
// gives the picture's top-left corner.
inline std::pair<double, double> DrawFieldPicture(CInstance* self, CInstance* other, double w, double h) {
    const double x0 = KVL_BUILTIN(x).AsReal() + Number(KVL_SELF(draw_to_surface_x));
    const double y0 = KVL_BUILTIN(y).AsReal() + Number(KVL_SELF(draw_to_surface_y));
    KVL_CALL(draw_surface, KVL_SELF(surface), x0, y0);
    KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
    KVL_CALL(draw_line_width, x0, y0 + h, x0 + w, y0 + h, 2);
    return {x0, y0};
}

// The highlight of a focused field, or of an editable one under the pointer
// in its owner; a hosting course editor is asked to redraw with it.
inline void DrawFieldHighlight(CInstance* self, CInstance* other, double x0, double y0, double w, double h,
                               bool active) {
    if (!active && (Flag(KVL_SELF(readonly)) || !widgets::MouseOverSelf(self) || !widgets::MouseInOwner(self, other)))
        return;
    KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
    KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
    KVL_CALL(draw_rectangle, x0, y0, x0 + w, y0 + h, false);
    KVL_CALL(draw_set_alpha, 1);
    if (bool(KVL_CALL(instance_exists, KVL_SELF(draw_to_surface))))
        KVL_WITH(double(assets::object::ob_course_editor)) KVL_SELF(update) = true;
}

inline void RestartBlink(CInstance* self) {
    KVL_SELF(cursor) = true;
    KVL_BUILTIN_AT(alarm, 0) = KVL_SELF(cursor_speed);
}

inline KeyInput Keys(CInstance* self, CInstance* other) {
    auto held = [&](int key) { return bool(KVL_CALL(keyboard_check, key)); };
    KeyInput k;
    k.command = held(92);
    k.a = held(65);
    k.x = held(88);
    k.c = held(67);
    k.v = held(86);
    k.shift = held(16);
    k.backspace = held(8);
    k.del = held(46);
    k.enter = held(13);
    k.left = held(37);
    k.up = held(38);
    k.right = held(39);
    k.down = held(40);
    k.selectAll = Flag(KVL_SELF(select_all));
    k.cut = Flag(KVL_SELF(cut));
    k.copy = Flag(KVL_SELF(copy));
    k.paste = Flag(KVL_SELF(paste));
    return k;
}

// An ob_context_menu is open.
inline bool MenuOpen(CInstance* self, CInstance* other) {
    return bool(KVL_CALL(instance_exists, double(assets::object::ob_context_menu)));
}

// The host named by draw_to_surface exists and is a question dialog.
inline bool OnQuestion(CInstance* self, CInstance* other) {
    const VXRValue host = KVL_SELF(draw_to_surface);
    return bool(KVL_CALL(instance_exists, host)) &&
           KVL_FIELD(host, object_index).AsReal() == double(assets::object::ob_window_question);
}

// An open smart-text panel lies under the pointer: presses, drags and
// second clicks there are the panel's.
inline bool OverSmartTextPanel(CInstance* self, CInstance* other) {
    const double mx = widgets::MouseX(self), my = widgets::MouseY(self);
    bool over = false;
    KVL_WITH(double(assets::object::ob_smart_text)) {
        if (!Flag(KVL_SELF(dropdown))) continue;
        const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), h = Number(KVL_SELF(h));
        if (mx >= x && mx <= x + Number(KVL_SELF(w_dropdown)) && my >= y + h &&
            my <= y + h + Number(KVL_SELF(h_dropdown))) {
            over = true;
            break;
        }
    }
    return over;
}

// A held press drags the caret: the field has the focus and neither a menu
// nor the smart-text panel takes the pointer.
inline bool CaretDragged(CInstance* self, CInstance* other) {
    return !OverSmartTextPanel(self, other) && !MenuOpen(self, other) && Flag(KVL_SELF(active));
}

}  // namespace tavrin::text::glue
