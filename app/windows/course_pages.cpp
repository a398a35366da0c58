// The course editor room's pages of the full window (see course_pages.h).
// Positions are room pixels recomputed at every arrangement from the
// window's rectangle, the row heights and the controls' current sizes; a
// control the scheduling method hides (deactivated) is placed all the same.
#include "app/windows/course_pages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/pickers/view_picker_rules.h"
#include "app/windows/window_shared.h"
#include "runtime/game/instance.h"

namespace tavrin::windows {
namespace {

using namespace assets::object;

double E() { return Num(::kvl::Global(kvlv_event_height_max).Get()); }
double M() { return Num(::kvl::Global(kvlv_height_mid).Get()); }

#define H(name) VXRValue(TAVRIN_SELF_OR(name, kNoone))
#define F(id, name) (Present(id) ? Num(TAVRIN_FIELD_OR((id), name, 0.0)) : 0.0)

void At([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& id, double x, double y) {
    if (!Present(id)) return;
    KVL_FIELD(id, x) = x;
    KVL_FIELD(id, y) = y;
}
void Width([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& id, double w) {
    if (Present(id)) KVL_FIELD(id, w) = w;
}
void Size([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& id, double w, double h) {
    if (!Present(id)) return;
    KVL_FIELD(id, w) = w;
    KVL_FIELD(id, h) = h;
}
// A pane's scroll bar at its right edge, as long as the pane.
void Scrollbar(CInstance* self, CInstance* other, const VXRValue& pane) {
    const VXRValue bar = Present(pane) ? VXRValue(TAVRIN_FIELD_OR(pane, scrollbar_id, kNoone)) : VXRValue(kNoone);
    if (!Present(bar)) return;
    At(self, other, bar, F(pane, x) + F(pane, w), F(pane, y));
    KVL_FIELD(bar, h) = F(pane, h);
}

double Sw(CInstance* self, CInstance* other, const std::string& text) {
    return KVL_CALL(string_width, text.c_str()).AsReal();
}
std::string Word(CInstance* self, CInstance* other) { return Text(KVL_CALL(string, KVL_GLOBAL(terminology_course))); }
std::string WordLower(CInstance* self, CInstance* other) {
    return Text(KVL_CALL(string_lower, KVL_CALL(string, KVL_GLOBAL(terminology_course))));
}
std::string ScheduleType(CInstance* self, CInstance* other) {
    const VXRValue editor = H(course_editor_id);
    return Present(editor) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(editor, schedule_type, ""))) : "";
}
VXRValue FirstOf(CInstance* self, CInstance* other, double object) { return KVL_CALL(instance_find, object, 0); }

// A pane fitted into its place, its scroll bar beside it.
void Pane(CInstance* self, CInstance* other, const VXRValue& pane, double x, double y, double w, double h) {
    At(self, other, pane, x, y);
    Size(self, other, pane, w, h);
    Scrollbar(self, other, pane);
}

// The list buttons: collapse 10 right of expand (the Edit tab and the
// chore list) or 5 right (the preview columns).
void ListButtons(CInstance* self, CInstance* other, const VXRValue& expand, const VXRValue& collapse, double x,
                 double y, bool wide) {
    At(self, other, expand, x, y);
    if (wide)
        At(self, other, collapse, F(expand, x) + 10 + F(expand, w), F(expand, y));
    else
        At(self, other, collapse, std::floor(F(expand, x) + F(expand, w) + 5), std::floor(F(expand, y)));
}

// The course (or chore) list pane at the window's left.
void EditorPane(CInstance* self, CInstance* other, const VXRValue& editor, const WindowRect& w, double width) {
    const double m = M();
    const double y = w.y + 2 * m + 10;
    Pane(self, other, editor, w.x + 5, y, width, w.h - (y - w.y) - m - 15);
    if (!Present(editor)) return;
    KVL_FIELD(editor, item_width) = width;
    KVL_FIELD(editor, update) = true;
}

void FitEditors(CInstance* self, CInstance* other) {
    KVL_WITH(double(ob_course_editor)) KVL_CALL(event_user, 5);
}

// ---- Edit ---------------------------------------------------------------------

std::string PaceNoteOf(CInstance* self, CInstance* other, const VXRValue& pace);
std::string LastDayNote(CInstance* self, CInstance* other);

// The width the settings column's widest row takes from the column's left
// edge: its label and controls side by side, the texts drawn beside them,
// and the bottom block.
double ColumnWidth(CInstance* self, CInstance* other) {
    const std::string word = Word(self, other);
    const VXRValue pace = H(back_on_track_id), manual = H(toggle_schedule_manual_id),
                   automatic = H(toggle_schedule_automatic_id), start = H(course_start_id), end = H(course_end_id),
                   shift = H(course_shift_button_id), perDay = H(course_assignments_per_day_id),
                   weekdays = H(course_weekdays_id);
    const std::string startLabel = word + (ScheduleType(self, other) == "automatic" ? " dates: " : " start: ");
    // The longest of the pace notes a counter of one or two digits gives.
    double note = Sw(self, other, PaceNoteOf(self, other, pace));
    for (const char* n : {" (Get back on track by tomorrow)", " (Get back on track in 99 days)"})
        note = std::max(note, Sw(self, other, n));
    const double rows[] = {
        Sw(self, other, word + " name: ") + 5 * E(),
        Sw(self, other, word + " Description: (this will be searchable if the course is published)"),
        Sw(self, other, "School days: ") + F(weekdays, w),
        Sw(self, other, "Days to get back on track: ") + F(pace, w) + note,
        Sw(self, other, "Scheduling method: ") + F(manual, w) + F(automatic, w),
        Sw(self, other, startLabel) + F(start, w_min) + Sw(self, other, " - ") + F(end, w_min) + 5 + F(shift, w),
        Sw(self, other, "Assignments per day: ") + F(perDay, w) + 5 +
            std::max(Sw(self, other, LastDayNote(self, other)), Sw(self, other, "(Last day: Sep 30, 2027)")),
        F(H(publish_button_id), w),
        F(H(course_change_past_id), w),
        F(H(course_delete_button_id), w),
    };
    double widest = 0;
    for (const double r : rows) widest = std::max(widest, r);
    return widest;
}

void ArrangeEdit(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const VXRValue editor = H(course_editor_id);
    // Half the window; a window narrower than its full width (capped to a
    // small room) gives the pane less where the settings column would not
    // fit beside it, down to a quarter of the window.
    double paneW = std::floor(w.w / 2);
    if (w.w < std::floor(59 * e))
        paneW = std::max(std::floor(w.w / 4), std::min(paneW, std::floor(w.w - 35 - ColumnWidth(self, other))));
    EditorPane(self, other, editor, w, paneW);
    FitEditors(self, other);
    const VXRValue expand = H(expand_all_button_id);
    ListButtons(self, other, expand, H(collapse_all_button_id), std::floor(w.x + 5), std::floor(w.y + m + 5), true);
    At(self, other, H(add_item_button_id), F(editor, x), std::floor(F(editor, y) + F(editor, h) + 10));

    const std::string word = Word(self, other);
    const double c = F(editor, x) + F(editor, w) + 25;
    const double right = w.x + w.w;
    const VXRValue name = H(course_name_id), description = H(course_description_id), weekdays = H(course_weekdays_id),
                   pace = H(back_on_track_id), manual = H(toggle_schedule_manual_id),
                   automatic = H(toggle_schedule_automatic_id);
    At(self, other, name, c + Sw(self, other, word + " name: "), KVL_BUILTIN(y).AsReal() + m + 5);
    Width(self, other, name, right - F(name, x) - 5);
    At(self, other, description, std::floor(c), std::floor(F(name, y) + F(name, h) + e + 5));
    Width(self, other, description, right - F(description, x) - 5);
    At(self, other, weekdays, F(description, x) + Sw(self, other, "School days: "),
       F(description, y) + F(description, h) + 5);
    At(self, other, pace, std::floor(c + Sw(self, other, "Days to get back on track: ")),
       std::floor(F(weekdays, y) + 2 * e + 5));
    At(self, other, manual, std::floor(c + Sw(self, other, "Scheduling method: ")), F(pace, y) + m + 5);
    At(self, other, automatic, std::floor(F(manual, x) + F(manual, w)), std::floor(F(manual, y)));

    const std::string startLabel = word + (ScheduleType(self, other) == "automatic" ? " dates: " : " start: ");
    const VXRValue start = H(course_start_id), end = H(course_end_id), perDay = H(course_assignments_per_day_id);
    At(self, other, start, c + Sw(self, other, startLabel), std::floor(F(automatic, y) + m + 5));
    At(self, other, end, F(start, x) + F(start, w_min) + Sw(self, other, " - "), F(start, y));
    At(self, other, H(course_shift_button_id), F(end, x) + F(end, w_min) + 5, std::floor(F(end, y) - (m - e) / 2));
    At(self, other, perDay, c + Sw(self, other, "Assignments per day: "), F(start, y) + e + 5);

    const VXRValue publish = H(publish_button_id), past = H(course_change_past_id), remove = H(course_delete_button_id);
    At(self, other, publish, right - F(publish, w) - 5, w.y + w.h - 6 * e - 20);
    // The check box inside the window's edge, like the buttons above and
    // below it (placed h further right its box would cover the border).
    At(self, other, past, right - F(past, w) - 5, F(publish, y) + m + 5);
    At(self, other, remove, right - F(remove, w) - 5, F(past, y) + m + 5);
}

std::string PaceNoteOf(CInstance* self, CInstance* other, const VXRValue& pace) {
    const double n = F(pace, number);
    return tavrin::pickers::PaceNote(n, Text(KVL_CALL(string, n)));
}

std::string LastDayNote(CInstance* self, CInstance* other) {
    const VXRValue window = FirstOf(self, other, double(ob_window));
    const std::string last = Present(window) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(window, end_date_text, ""))) : "";
    return "(Last day: " + last + ")";
}

void Label(CInstance* self, CInstance* other, double x, double y, const std::string& text) {
    KVL_CALL(draw_text, std::floor(x), std::floor(y), text.c_str());
}

void DrawEdit(CInstance* self, CInstance* other) {
    const double e = E(), m = M();
    const std::string word = Word(self, other);
    const VXRValue name = H(course_name_id), description = H(course_description_id), weekdays = H(course_weekdays_id),
                   pace = H(back_on_track_id), manual = H(toggle_schedule_manual_id), start = H(course_start_id),
                   perDay = H(course_assignments_per_day_id);
    const double left = F(name, x) - Sw(self, other, word + " name: ");
    Label(self, other, left, F(name, y), word + " name:");
    Label(self, other, left, F(description, y) - e,
          word + " Description: (this will be searchable if the course is published)");
    Label(self, other, F(weekdays, x) - Sw(self, other, "School days: "), F(weekdays, y), "School days:");
    Label(self, other, F(pace, x) - Sw(self, other, "Days to get back on track: "), F(pace, y),
          "Days to get back on track: ");
    Label(self, other, F(pace, x) + F(pace, w), F(pace, y), PaceNoteOf(self, other, pace));
    Label(self, other, F(manual, x) - Sw(self, other, "Scheduling method: "), F(manual, y) + (m - e) / 2,
          "Scheduling method: ");
    const std::string method = ScheduleType(self, other);
    if (method == "automatic") {
        Label(self, other, F(start, x) + F(start, w_min), F(start, y), " -");
        Label(self, other, F(start, x) - Sw(self, other, word + " dates: "), F(start, y), word + " dates:");
    } else if (method == "manual") {
        Label(self, other, F(start, x) - Sw(self, other, word + " start: "), F(start, y), word + " start:");
        Label(self, other, F(perDay, x) - Sw(self, other, "Assignments per day: "), F(perDay, y),
              "Assignments per day: ");
        Label(self, other, F(perDay, x) + F(perDay, w) + 5, F(perDay, y), LastDayNote(self, other));
    }
}

// ---- Generate, Import, Copy to Others ------------------------------------------

void ArrangeGenerate(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const VXRValue generator = H(assignment_generator_id), preview = H(assignment_preview_id),
                   count = H(assignment_count_id);
    const double gy = w.y + m + e + 10;
    // Three fifths of the window for the generator; a window narrower than
    // its full width (capped to a small room) gives it less where the
    // preview's column would not hold its rows (Expand All and Collapse
    // All side by side, the counter after its label), down to a third.
    const VXRValue expand = H(expand_all_button_id), collapse = H(collapse_all_button_id);
    const std::string countLabel = "# of assignments in " + WordLower(self, other) + ": ";
    const double column = std::max(F(expand, w) + 5 + F(collapse, w), Sw(self, other, countLabel) + F(count, w));
    double generatorW = w.w * 0.6;
    if (w.w < std::floor(59 * e)) generatorW = std::max(std::floor(w.w / 3), std::min(generatorW, w.w - 80 - column));
    Pane(self, other, generator, w.x + 5, gy, generatorW, w.h - (gy - w.y) - 5);
    if (Present(generator)) KVL_FIELD(generator, update) = true;
    const double vx = F(generator, x) + F(generator, w) + 25, vy = w.y + 3 * m + 15;
    Pane(self, other, preview, vx, vy, w.w - (vx - w.x) - 25, w.h - (vy - w.y) - 20 - e - 2 * m);
    At(self, other, count, std::floor(F(preview, x) + Sw(self, other, countLabel)),
       std::floor(F(preview, y) + F(preview, h) + 5));
    ListButtons(self, other, expand, collapse, std::floor(F(preview, x)), std::floor(F(preview, y) - m - 5), false);
    At(self, other, H(assignment_generate_id), std::floor(F(preview, x)), std::floor(F(count, y) + F(count, h) + 5));
}

void ArrangeImport(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const VXRValue table = FirstOf(self, other, double(ob_data_viewer)),
                   preview = FirstOf(self, other, double(ob_course_preview));
    const double dy = std::floor(w.y + m + 3 * e + 10);
    At(self, other, table, w.x + 5, dy);
    Size(self, other, table, std::floor(w.w - 22 * e), std::floor(w.h - (dy - w.y) - 5));
    if (Present(table)) {
        const double tx = F(table, x), tw = F(table, w), th = F(table, h);
        const VXRValue search = TAVRIN_FIELD_OR(table, search_id, kNoone);
        At(self, other, search, tx, std::floor(dy - 2 * e - 1));
        Width(self, other, search, tw);
        const VXRValue bar = TAVRIN_FIELD_OR(table, scrollbar_id, kNoone);
        At(self, other, bar, tx + tw, std::floor(dy));
        if (Present(bar)) KVL_FIELD(bar, h) = std::floor(th);
        const VXRValue columns = TAVRIN_FIELD_OR(table, columns_width, 0.0);
        if (columns.Kind() == VALUE_ARRAY)
            KVL_FIELD(table, columns_width)[0] = std::max(50.0, tw - Num(Elem(columns, 1)) - Num(Elem(columns, 2)));
    }
    const VXRValue expand = H(expand_all_button_id);
    ListButtons(self, other, expand, H(collapse_all_button_id), std::floor(F(table, x) + F(table, w) + 25),
                std::floor(w.y + m + Num(TAVRIN_SELF_OR(h, 0.0)) + 10), false);
    const double rx = F(table, x) + F(table, w) + 25, ry = F(expand, y) + F(expand, h) + 5;
    Pane(self, other, preview, rx, ry, w.w - (rx - w.x) - 25, w.h - (ry - w.y) - 2 * m - 15);
    const VXRValue import = H(import_button_id);
    At(self, other, import, std::floor(F(preview, x)), std::floor(F(preview, y) + F(preview, h) + 5));
    At(self, other, H(delete_button_id), F(import, x) + F(import, w) + 5,
       std::floor(F(preview, y) + F(preview, h) + 5));
}

void ArrangeCopy(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const double sy = std::floor(w.y + m + 3 * e + 10);
    PlaceScrollables(self, other, w.x + 5, sy, std::floor(w.w - e - 10), std::floor(w.h - (sy - w.y) - 10 - m));
}

}  // namespace

void PlaceScrollables(CInstance* self, CInstance* other, double x, double y, double w, double h) {
    KVL_WITH(double(ob_surface_scrollable)) {
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        KVL_SELF(w) = w;
        KVL_SELF(h) = h;
        const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
        if (Present(bar)) {
            KVL_WITH(bar) {
                KVL_BUILTIN(x) = x + w;
                KVL_BUILTIN(y) = y;
                KVL_SELF(h) = h;
                KVL_CALL(event_user, 0);
            }
        }
        KVL_SELF(update) = true;
    }
}

void ArrangeCourseEditor(CInstance* self, CInstance* other, const WindowRect& w) {
    const double m = M();
    KVL_WITH(double(ob_view_picker)) {
        KVL_BUILTIN(x) = w.x + w.w - Num(TAVRIN_SELF_OR(w, 0.0)) - Num(TAVRIN_SELF_OR(gap, 0.0)) - 5;
        KVL_BUILTIN(y) = w.y + m + 5;
        switch (int(Num(TAVRIN_SELF_OR(selection, -1.0), -1))) {
            case 0: ArrangeEdit(self, other, w); break;
            case 1: ArrangeGenerate(self, other, w); break;
            case 2: ArrangeImport(self, other, w); break;
            case 3: ArrangeCopy(self, other, w); break;
            default: break;
        }
    }
}

void ArrangeChoreEditor(CInstance* self, CInstance* other, const WindowRect& w) {
    const double m = M();
    KVL_WITH(double(ob_course_editor)) {
        const VXRValue editor = KVL_BUILTIN(id).Get();
        EditorPane(self, other, editor, w, w.w - 30);
        KVL_CALL(event_user, 5);
        const VXRValue expand = H(expand_all_button_id);
        ListButtons(self, other, expand, H(collapse_all_button_id), std::floor(w.x + 5), std::floor(w.y + m + 5),
                    true);
        At(self, other, H(add_item_button_id), F(editor, x), std::floor(F(editor, y) + F(editor, h) + 10));
    }
}

void DrawCourseEditor(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const VXRValue panel = FirstOf(self, other, double(ob_view_picker));
    // Without the side panel there is no open tab to label.
    if (!Present(panel)) return;
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const std::string lower = WordLower(self, other);
    KVL_WITH(panel) {
        switch (int(Num(TAVRIN_SELF_OR(selection, -1.0), -1))) {
            case 0: DrawEdit(self, other); break;
            case 1: {
                const VXRValue generator = H(assignment_generator_id), preview = H(assignment_preview_id);
                Label(self, other, F(generator, x), F(generator, y) - e - 5,
                      "To add incrementing text right click in a text box and add it using the context menu");
                Label(self, other, F(preview, x), F(preview, y) + F(preview, h) + 5,
                      "# of assignments in " + lower + ":");
                break;
            }
            case 2:
                Label(self, other, w.x + 5, w.y + m + 5,
                      "Import " + lower + "s generously published by other users:");
                break;
            case 3:
                Label(self, other, w.x + 5, w.y + m + 5,
                      "You can share this " + lower +
                          " with your students. Sharing can not be undone.\nTo remove it you must go to their "
                          "account and delete the course\nso don't share it before it is a finished product.");
                break;
            default: break;
        }
    }
}

}  // namespace tavrin::windows
