// The hover tooltip of the dashboard's Schedule and Assignments tabs: drawn
// by the tab's panel (self) in its draw-end pass for the item under the
// pointer, in room coordinates over the panel's own drawing.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/code.h"
#include "app/calendar/tooltip_text.h"
#include "app/records/record_io.h"
#include "app/windows/window_shared.h"

namespace {

using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Num;

// A row field as text: a text as it is, a number as the runtime writes it,
// anything else "".
std::string FieldText(CInstance* self, CInstance* other, const VXRValue& v) {
    if (tavrin::IsTextValue(v)) return tavrin::TextOf(v);
    if (tavrin::IsNumberValue(v)) return tavrin::TextOf(KVL_CALL(string, v));
    return "";
}

// The lines self's wrapper made of `text` at `width`.
std::vector<std::string> Wrapped(CInstance* self, CInstance* other, const std::string& text, double width) {
    // The wrapper leaves its lines in self's `line` field, each an array with the text at index 0.
    // They are copied into strings at once, so a later call for the next text can reuse that
    // field.
    KVL_CALL_SCRIPT(sc_text_multiline, text.c_str(), width, true);
    std::vector<std::string> lines;
    const VXRValue wrapped = KVL_SELF(line);
    for (int i = 0, n = Length(wrapped); i < n; ++i) lines.push_back(tavrin::TextOf(Elem(wrapped[i], 0)));
    return lines;
}

// Measures in the font set at the time of the call, so the caller selects the main font first.
double Width(CInstance* self, CInstance* other, const std::string& text) {
    return Num(KVL_CALL(string_width, text.c_str()));
}

// A task's first line carries its checkbox and the gap above it; its further lines are only
// indented to the same text column.
enum LineKind { kBody = 0, kTaskMore = 1, kTaskFirst = 2 };

}  // namespace

// (item): the tooltip of a tooltip item, or nothing for -1.
KVL_SCRIPT(sc_draw_tooltip_details) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    if (KVL_ARG(0).Kind() != VALUE_ARRAY) return result;
    if (KVL_CALL(instance_exists, double(ob_calendar_course_selector_settings))) return result;
    if (!KVL_CALL_SCRIPT(sc_mouse)) return result;
    // In a room narrower than the stored width, nothing is drawn while the course selector is
    // shown.
    if (KVL_GLOBAL(calendar_course_selector_show) &&
        KVL_BUILTIN(room_width).AsReal() < Num(KVL_GLOBAL(calendar_course_selector_show_room_width)))
        return result;
    // One text line's height, also the side of a task's checkbox. The box grows to 30 of them at
    // most: with e = 20, 600 pixels.
    const double e = Num(KVL_GLOBAL(event_height_max));
    const double limit = 30 * e;
    const VXRValue dashboard = KVL_CALL(instance_find, double(ob_dashboard), 0);
    const double shown = tavrin::IsLiveInstance(self, other, dashboard)
                             ? Num(TAVRIN_FIELD_OR(dashboard, date_showing, VXRValue()), -1)
                             : -1;
    const bool assignments = FieldText(self, other, KVL_SELF(version)) == "assignments";
    // The item read whole before any script runs: a script's end may move
    // the arrays, and only the arguments stay reachable.
    double kind = -1, colour = 0;
    // Native copies, which stay valid through the measuring and drawing calls below.
    std::string header, body;
    std::vector<std::string> tasks;
    std::vector<bool> done;
    {
        const VXRValue item = KVL_ARG(0);
        kind = Num(Elem(item, 4), -1);
        colour = Num(Elem(item, 3));
        const std::string source = FieldText(self, other, Elem(item, 2));
        const VXRValue row = Elem(item, 5);
        if (kind == 0) {
            std::optional<tavrin::calendar::PlannedMinutes> planned;
            // Indices 12 and 13 are read directly, so the row needs at least 14 entries; a shorter
            // one leaves `planned` empty.
            if (Length(row) >= 14) planned = tavrin::calendar::PlannedMinutes{Num(row[12]), Num(row[13])};
            header = tavrin::calendar::CourseWorkHeader(planned, source, assignments, Num(Elem(row, 11)));
            body = FieldText(self, other, Elem(row, 0));
            const std::string description = FieldText(self, other, Elem(row, 1));
            // The line break is added only with a description, so an item without one gets no
            // blank line in its box.
            if (!description.empty()) body += "\n" + description;
            const VXRValue texts = Elem(item, 6), flags = Elem(item, 7);
            for (int t = 0, n = Length(texts); t < n; ++t) {
                tasks.push_back(FieldText(self, other, texts[t]));
                // One flag is pushed for each task text, which keeps `done` and `tasks` parallel
                // by index.
                done.push_back(Num(Elem(flags, t)) > 0.5);
            }
        } else if (kind == 1 || kind == 2) {
            header = tavrin::calendar::EventHeader(Num(Elem(row, 0)), Num(Elem(row, 1)), Num(Elem(row, 2)),
                                                   Num(Elem(row, 3)), shown, source);
            body = FieldText(self, other, Elem(row, 4));
            const std::string description = FieldText(self, other, Elem(row, 5));
            if (!description.empty()) body += "\n" + description;
        }
    }

    // Measured: the header in the bold font, the body and tasks wrapped in
    // the main one.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    // The 10 taken off the limit is the margin, 5 pixels on either side of the text.
    double w = Num(KVL_CALL(string_width_ext, header.c_str(), -1, limit - 10));
    const double hh = Num(KVL_CALL(string_height_ext, header.c_str(), -1, limit - 10));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    std::vector<std::pair<LineKind, std::string>> lines;
    for (std::string& text : Wrapped(self, other, body, limit - 10)) {
        w = std::max(w, Width(self, other, text));
        lines.emplace_back(kBody, std::move(text));
    }
    for (const std::string& task : tasks) {
        bool first = true;
        for (std::string& text : Wrapped(self, other, task, limit - 10 - e - 5)) {
            w = std::max(w, Width(self, other, text) + e + 5);
            lines.emplace_back(first ? kTaskFirst : kTaskMore, std::move(text));
            first = false;
        }
    }
    const double boxW = std::min(limit, w + 10);
    // The 15 is 5 above the header, 5 below it and 5 under the last line; each task adds 5 above
    // its first line. With e = 20, hh = 20, three lines and two tasks the height is 20 + 60 + 15 +
    // 10 = 105. The steps of `y` below must add up to the same sum.
    const double boxH = hh + double(lines.size()) * e + 15 + (kind == 0 ? 5.0 * double(tasks.size()) : 0.0);
    const tavrin::calendar::BoxPlace place =
        tavrin::calendar::PlaceBeside(KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(),
                                      KVL_BUILTIN(room_width).AsReal(), KVL_BUILTIN(room_height).AsReal(), boxW, boxH);
    const double x = place.x;
    // Not const: from here on it is the running top of the next line.
    double y = place.y;

    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x, y, x + boxW, y + boxH, false);
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_rectangle, x, y, x + boxW, y + boxH, true);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
    y += 5;
    KVL_CALL(draw_text_ext, x + 5, y, header.c_str(), -1, boxW - 10);
    y += hh + 5;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    // Index of the next task to open. It moves on only at a task's first line, so wrapped lines
    // don't shift the flags.
    size_t task = 0;
    for (const auto& [lineKind, text] : lines) {
        if (lineKind == kBody) {
            KVL_CALL(draw_text, x + 5, y, text.c_str());
        } else {
            if (lineKind == kTaskFirst) {
                y += 5;
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
                KVL_CALL(draw_rectangle, x + 5, y, x + 5 + e, y + e, false);
                KVL_CALL(draw_set_colour, colour);
                KVL_CALL(draw_rectangle, x + 6, y + 1, x + 4 + e, y + e - 1, true);
                if (task < done.size() && done[task]) {
                    // The tick is two strokes meeting at this joint, with a small disc over the
                    // corner. With e = 20 it runs from (x + 7, y + 10) through (x + 11, y + 14) to
                    // (x + 23, y + 2).
                    const double jointX = x + 5 + 0.3 * e, jointY = y + 0.7 * e;
                    KVL_CALL(draw_line_width, x + 5 + 0.1 * e, y + 0.5 * e, jointX, jointY, 3);
                    KVL_CALL(draw_circle, jointX, jointY, 1.5, false);
                    KVL_CALL(draw_line_width, jointX, jointY, x + 5 + 0.9 * e, y + 0.1 * e, 3);
                }
                ++task;
            }
            // The checkbox left the item's colour set, so the text colour is restored before the
            // task's text.
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            KVL_CALL(draw_text, x + 5 + e + 5, y, text.c_str());
        }
        y += e;
    }
    return result;
}
