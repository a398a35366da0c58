// The course editor room's pages of the full window (see course_pages.h).
// Positions are room pixels recomputed at every arrangement from the
// window's rectangle, the row heights and the controls' current sizes; a
// control the scheduling method hides (deactivated) is placed all the same.
#include "app/windows/course_pages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/widgets/checkbox_pictures.h"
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

// The list buttons of the preview columns: collapse 5 right of expand.
void ListButtons(CInstance* self, CInstance* other, const VXRValue& expand, const VXRValue& collapse, double x,
                 double y) {
    At(self, other, expand, x, y);
    At(self, other, collapse, std::floor(F(expand, x) + F(expand, w) + 5), std::floor(F(expand, y)));
}

// The list buttons of the Edit tab and the chore list, at the window's left:
// expand at its edge rounded down, collapse 15 right of the window's own
// edge after expand (10 right of it for a window on whole pixels).
void WindowListButtons(CInstance* self, CInstance* other, const VXRValue& expand, const VXRValue& collapse,
                       const WindowRect& w, double y) {
    At(self, other, expand, std::floor(w.x + 5), y);
    At(self, other, collapse, w.x + 15 + F(expand, w), F(expand, y));
}

// The course (or chore) list pane at the window's left.
void EditorPane(CInstance* self, CInstance* other, const VXRValue& editor, const WindowRect& w, double width,
                double drop = 0) {
    const double m = M();
    const double y = w.y + 2 * m + 10 + drop;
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

// The settings column's controls, the order they stand in.
std::vector<VXRValue> ColumnControls(CInstance* self, [[maybe_unused]] CInstance* other) {
    return {H(course_name_id),         H(course_description_id),      H(course_weekdays_id),
            H(back_on_track_id),       H(toggle_schedule_manual_id),  H(toggle_schedule_automatic_id),
            H(course_start_id),        H(course_end_id),              H(course_shift_button_id),
            H(course_assignments_per_day_id), H(publish_button_id),   H(course_change_past_id),
            H(course_delete_button_id)};
}

// The height a control of the column takes: a closed date picker its field,
// a check box its box, the school days their letters too.
double Taken(CInstance* self, CInstance* other, const VXRValue& id) {
    const CInstance* inst = CInstance::Find(int(id.AsReal()));
    if (inst->i_objectindex == ob_checkbox) return tavrin::widgets::CheckboxRowHeight(self, other, id);
    // The school days' letters stand under their boxes.
    if (inst->i_objectindex == ob_checkboxes) return F(id, h) + KVL_CALL(string_height, "M").AsReal();
    const double hMin = Num(TAVRIN_FIELD_OR(id, h_min, kNoone), kNoone);
    return hMin != kNoone && !(F(id, mode) > 0) ? hMin : F(id, h);
}

// A control of the column that the course's scheduling method hides (the
// side panel deactivates it).
bool HiddenByMethod(CInstance* self, CInstance* other, const VXRValue& id) {
    const std::optional<tavrin::pickers::ScheduleLook> look = tavrin::pickers::ScheduleLookOf(ScheduleType(self, other));
    if (!look) return false;
    const double v = id.AsReal();
    return (v == H(course_start_id).AsReal() && !look->start) || (v == H(course_end_id).AsReal() && !look->end) ||
           (v == H(course_shift_button_id).AsReal() && !look->shift) ||
           (v == H(course_assignments_per_day_id).AsReal() && !look->perDay);
}

// The column's description label wraps to the column's width.
std::string DescriptionLabel(CInstance* self, CInstance* other) {
    return Word(self, other) + " Description: (this will be searchable if the course is published)";
}
// The height it takes there: a row, and the lines it wraps onto beyond its
// first.
double DescriptionLabelHeight(CInstance* self, CInstance* other, double width) {
    const std::string label = DescriptionLabel(self, other);
    return E() + std::max(0.0, KVL_CALL(string_height_ext, label.c_str(), -1, width).AsReal() -
                                   KVL_CALL(string_height, label.c_str()).AsReal());
}

// The column laid out from its left edge c to `right`, its first row at
// `top`: a label left of its controls where they fit beside it, else the
// controls under their label. The bottom block stands at its place above
// the window's foot, or under the rows where they reach it. The bottom of
// what it placed.
double PlaceColumn(CInstance* self, CInstance* other, const WindowRect& w, double c, double right, double top) {
    const double e = E(), m = M();
    const std::string word = Word(self, other);
    const VXRValue name = H(course_name_id), description = H(course_description_id), weekdays = H(course_weekdays_id),
                   pace = H(back_on_track_id), manual = H(toggle_schedule_manual_id),
                   automatic = H(toggle_schedule_automatic_id);
    // Where a row's controls (`width` wide) start: beside the label, or at
    // the column's edge a line lower (y then moves down that line; read it
    // after).
    const auto row = [&](const std::string& label, double width, double& y) {
        const double beside = Sw(self, other, label);
        if (c + beside + width <= right - 5) return c + beside;
        y += e + 2;
        return c;
    };
    double y = top;
    const double nameX = row(word + " name: ", 5 * e, y);
    At(self, other, name, nameX, y);
    Width(self, other, name, right - F(name, x) - 5);
    const double descriptionLabel = DescriptionLabelHeight(self, other, right - c - 5);
    At(self, other, description, std::floor(c), std::floor(F(name, y) + F(name, h) + descriptionLabel + 5));
    Width(self, other, description, right - F(description, x) - 5);
    y = F(description, y) + F(description, h) + 5;
    const double daysX = F(description, x) + (row("School days: ", F(weekdays, w), y) - c);
    At(self, other, weekdays, daysX, y);
    y = std::floor(F(weekdays, y) + 2 * e + 5);
    // The pace note follows the counter; the longest a counter of one or
    // two digits gives.
    double note = Sw(self, other, PaceNoteOf(self, other, pace));
    for (const char* n : {" (Get back on track by tomorrow)", " (Get back on track in 99 days)"})
        note = std::max(note, Sw(self, other, n));
    const double paceX = std::floor(row("Days to get back on track: ", F(pace, w) + note, y));
    At(self, other, pace, paceX, y);
    y = F(pace, y) + m + 5;
    const double manualX = std::floor(row("Scheduling method: ", F(manual, w) + F(automatic, w), y));
    At(self, other, manual, manualX, y);
    At(self, other, automatic, std::floor(F(manual, x) + F(manual, w)), std::floor(F(manual, y)));

    const std::string startLabel = word + (ScheduleType(self, other) == "automatic" ? " dates: " : " start: ");
    const VXRValue start = H(course_start_id), end = H(course_end_id), shift = H(course_shift_button_id),
                   perDay = H(course_assignments_per_day_id);
    y = std::floor(F(automatic, y) + m + 5);
    const double dates = F(start, w_min) + Sw(self, other, " - ") + F(end, w_min);
    const double datesY = y;
    double startX = row(startLabel, dates + 5 + F(shift, w), y);
    if (startX == c && c + Sw(self, other, startLabel) + dates <= right - 5) {
        // The dates beside their label, the shift button under them.
        y = datesY;
        startX = c + Sw(self, other, startLabel);
    }
    At(self, other, start, startX, y);
    At(self, other, end, F(start, x) + F(start, w_min) + Sw(self, other, " - "), F(start, y));
    double after = F(start, y) + e + 5;
    if (F(end, x) + F(end, w_min) + 5 + F(shift, w) <= right - 5) {
        At(self, other, shift, F(end, x) + F(end, w_min) + 5, std::floor(F(end, y) - (m - e) / 2));
    } else {
        At(self, other, shift, c, std::floor(after));
        if (Present(shift) && ScheduleType(self, other) == "automatic") after = F(shift, y) + m + 5;
    }
    y = after;
    const double lastDay =
        std::max(Sw(self, other, LastDayNote(self, other)), Sw(self, other, "(Last day: Sep 30, 2027)"));
    const double perDayX = row("Assignments per day: ", F(perDay, w) + 5 + lastDay, y);
    At(self, other, perDay, perDayX, y);
    double rows = 0;
    for (const VXRValue& id : ColumnControls(self, other))
        if (Present(id) && !HiddenByMethod(self, other, id) && id.AsReal() != H(publish_button_id).AsReal() &&
            id.AsReal() != H(course_change_past_id).AsReal() && id.AsReal() != H(course_delete_button_id).AsReal())
            rows = std::max(rows, F(id, y) + Taken(self, other, id));

    // The change-past box as wide as its label and two boxes, narrowed to
    // the column where that is wider (its label then wraps).
    const VXRValue publish = H(publish_button_id), past = H(course_change_past_id), remove = H(course_delete_button_id);
    if (Present(past)) {
        KVL_CALL(draw_set_font, TAVRIN_FIELD_OR(past, font, KVL_GLOBAL(font_main).Get()));
        const double full = Sw(self, other, Text(KVL_CALL(string, TAVRIN_FIELD_OR(past, text, "")))) + 2 * F(past, h);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        const double pw = std::max(3 * F(past, h), std::min(full, std::floor(right - c - 5)));
        if (pw != F(past, w)) {
            KVL_FIELD(past, w) = pw;
            KVL_FIELD(past, update) = true;
        }
    }
    At(self, other, publish, right - F(publish, w) - 5, std::max(w.y + w.h - 6 * e - 20 + (top - (w.y + 2 * m + 10)), rows + e));
    // The box's picture is opaque to its right edge, h - 4 pixels past the
    // end of its label: placed so that its label ends on the window's edge,
    // it would paint that strip outside the window. It stands inside, as
    // the buttons do.
    At(self, other, past, right - F(past, w) - 5, F(publish, y) + m + 5);
    At(self, other, remove, right - F(remove, w) - 5, F(past, y) + std::max(m, Taken(self, other, past)) + 5);
    return F(remove, y) + F(remove, h);
}

// The column's scroll bar, at the window's right edge over the column's
// band, while the column is taller than its band; none otherwise.
void ColumnBar(CInstance* self, CInstance* other, const VXRValue& window, bool scrolls, double x, double top,
               double band) {
    VXRValue bar = TAVRIN_FIELD_OR(window, page_scrollbar_id, kNoone);
    if (scrolls && !Live(self, other, bar)) {
        bar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_scrollbar));
        KVL_FIELD(bar, parent_id) = window;
        KVL_FIELD(window, page_scrollbar_id) = bar;
    } else if (!scrolls && Present(bar)) {
        if (!Live(self, other, bar)) KVL_CALL(instance_activate_object, bar);
        KVL_CALL(instance_destroy, bar);
        KVL_FIELD(window, page_scrollbar_id) = kNoone;
    }
    if (!scrolls) return;
    At(self, other, bar, std::floor(x - F(bar, w)), top);
    KVL_FIELD(bar, h) = std::floor(band);
    KVL_WITH(bar) KVL_CALL(event_user, 0);
}

// Leaves the column unscrolled and without its bar (another tab open).
void ColumnUnscrolled(CInstance* self, CInstance* other) {
    const VXRValue window = FirstOf(self, other, double(ob_window));
    if (!Present(window)) return;
    ColumnBar(self, other, window, false, 0, 0, 0);
    KVL_FIELD(window, draw_y_offset) = 0.0;
    KVL_FIELD(window, page_offset) = 0.0;
    KVL_FIELD(window, page_scrolls) = false;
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
    // Expand All and Collapse All stand left of the tabs; where they would
    // reach them, on a row of their own under the tabs, the pane and the
    // column a row lower.
    const VXRValue expand = H(expand_all_button_id), collapse = H(collapse_all_button_id);
    const double drop =
        std::floor(w.x + 5) + F(expand, w) + 10 + F(collapse, w) + 5 > KVL_BUILTIN(x).AsReal() ? m + 5 : 0;
    EditorPane(self, other, editor, w, paneW, drop);
    FitEditors(self, other);
    WindowListButtons(self, other, expand, collapse, w, std::floor(w.y + m + 5 + drop));
    At(self, other, H(add_item_button_id), F(editor, x), std::floor(F(editor, y) + F(editor, h) + 10));

    // The column's band: from the pane's top to 5 pixels above the footer
    // buttons. A column taller than that scrolls in it, by the bar at the
    // window's right edge or the wheel over the column.
    const VXRValue window = FirstOf(self, other, double(ob_window));
    const double c = F(editor, x) + F(editor, w) + 25;
    const double top = KVL_BUILTIN(y).AsReal() + m + 5 + drop, bottom = w.y + w.h - m - 10, band = bottom - top;
    double o = Present(window) ? std::min(0.0, Num(TAVRIN_FIELD_OR(window, draw_y_offset, 0.0))) : 0.0;
    // A tab built anew (its name field another) starts at its top.
    if (Present(window) && Num(TAVRIN_FIELD_OR(window, page_shown, kNoone), kNoone) != H(course_name_id).AsReal()) {
        KVL_FIELD(window, page_shown) = H(course_name_id);
        o = 0;
    }
    double right = w.x + w.w;
    double total = PlaceColumn(self, other, w, c, right, top + o) - o - top;
    bool scrolls = total > band;
    if (scrolls) {
        // Clear of the bar, and within reach of its end.
        right = w.x + w.w - 26;
        total = PlaceColumn(self, other, w, c, right, top + o) - o - top + 5;
        const double kept = std::max(o, std::floor(band - total));
        if (kept != o) {
            o = kept;
            PlaceColumn(self, other, w, c, right, top + o);
        }
    } else {
        o = 0;
        if (Present(window) && Num(TAVRIN_FIELD_OR(window, draw_y_offset, 0.0)) != 0) PlaceColumn(self, other, w, c, right, top);
    }
    if (Present(window)) {
        KVL_FIELD(window, draw_y_offset) = o;
        KVL_FIELD(window, page_offset) = o;
        KVL_FIELD(window, surface_total_h) = total;
        KVL_FIELD(window, page_top) = top;
        KVL_FIELD(window, page_bottom) = bottom;
        KVL_FIELD(window, page_scrolls) = scrolls;
        ColumnBar(self, other, window, scrolls, w.x + w.w - 2, top, band);
    }
    // Out of the band (wholly or in part) a control neither draws nor takes
    // a press until it is scrolled in; one the scheduling method hides stays
    // hidden wherever it stands.
    for (const VXRValue& id : ColumnControls(self, other)) {
        if (!Present(id) || HiddenByMethod(self, other, id)) continue;
        const bool in = !scrolls || (F(id, y) >= top && F(id, y) + Taken(self, other, id) <= bottom);
        const bool live = Live(self, other, id);
        if (in && !live) KVL_CALL(instance_activate_object, id);
        if (!in && live) KVL_CALL(instance_deactivate_object, id);
    }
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

void DrawEdit(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const std::string word = Word(self, other);
    const VXRValue name = H(course_name_id), description = H(course_description_id), weekdays = H(course_weekdays_id),
                   pace = H(back_on_track_id), manual = H(toggle_schedule_manual_id), start = H(course_start_id),
                   perDay = H(course_assignments_per_day_id), editor = H(course_editor_id);
    // A label stands left of its control (which starts the measured label's
    // width right of the column's edge), or above it where the column had
    // no room beside it.
    const double c = F(editor, x) + F(editor, w) + 25;
    const auto label = [&](const VXRValue& control, const std::string& measured, const std::string& text,
                           double dy = 0) {
        const double x = F(control, x) - Sw(self, other, measured);
        if (x >= std::floor(c) - 1)
            Label(self, other, x, F(control, y) + dy, text);
        else
            Label(self, other, c, F(control, y) - e - 2, text);
    };
    // A scrolled column shows only inside its band.
    const VXRValue window = FirstOf(self, other, double(ob_window));
    const bool scrolls = Present(window) && Num(TAVRIN_FIELD_OR(window, page_scrolls, false)) > 0.5;
    const VXRValue was = scrolls ? KVL_CALL(gpu_get_scissor) : VXRValue();
    if (scrolls) {
        const double top = Num(TAVRIN_FIELD_OR(window, page_top, 0.0)),
                     bottom = Num(TAVRIN_FIELD_OR(window, page_bottom, 0.0));
        KVL_CALL(gpu_set_scissor, std::floor(c - 5), top, std::floor(w.x + w.w - c + 4), std::max(0.0, bottom - top));
    }
    label(name, word + " name: ", word + " name:");
    const double right = scrolls ? w.x + w.w - 26 : w.x + w.w;
    const double lines = DescriptionLabelHeight(self, other, right - c - 5);
    KVL_CALL(draw_text_ext, std::floor(c), std::floor(F(description, y) - lines), DescriptionLabel(self, other).c_str(),
             -1, right - c - 5);
    label(weekdays, "School days: ", "School days:");
    label(pace, "Days to get back on track: ", "Days to get back on track: ");
    Label(self, other, F(pace, x) + F(pace, w), F(pace, y), PaceNoteOf(self, other, pace));
    label(manual, "Scheduling method: ", "Scheduling method: ", (m - e) / 2);
    const std::string method = ScheduleType(self, other);
    if (method == "automatic") {
        Label(self, other, F(start, x) + F(start, w_min), F(start, y), " -");
        label(start, word + " dates: ", word + " dates:");
    } else if (method == "manual") {
        label(start, word + " start: ", word + " start:");
        label(perDay, "Assignments per day: ", "Assignments per day: ");
        Label(self, other, F(perDay, x) + F(perDay, w) + 5, F(perDay, y), LastDayNote(self, other));
    }
    if (scrolls) KVL_CALL(gpu_set_scissor, was);
}

// ---- Generate, Import, Copy to Others ------------------------------------------

constexpr const char* kGenerateNote =
    "To add incrementing text right click in a text box and add it using the context menu";

// The room of the generator's explanation above it: left of the tabs; where
// it wraps there, left of the preview's column too (the second line would
// reach its buttons).
double GenerateNoteRoom(CInstance* self, CInstance* other, const WindowRect& w, double previewX) {
    const double left = w.x + 5;
    double room = KVL_BUILTIN(x).AsReal() - 10 - left;
    if (Sw(self, other, kGenerateNote) > room) room = std::min(room, previewX - 10 - left);
    return std::max(1.0, room);
}
// The height of the lines `text` wraps onto, `room` wide, beyond those it
// takes unwrapped.
double WrappedExtra(CInstance* self, CInstance* other, const std::string& text, double room) {
    return std::max(0.0, KVL_CALL(string_height_ext, text.c_str(), -1, room).AsReal() -
                             KVL_CALL(string_height, text.c_str()).AsReal());
}
// The height it takes there: a row, and the lines it wraps onto beyond its
// first.
double GenerateNoteHeight(CInstance* self, CInstance* other, double room) {
    return E() + WrappedExtra(self, other, kGenerateNote, room);
}
// The room of a tab's explanation at the window's top left: left of the
// tabs (the running instance is the side panel).
double TabsRoom(CInstance* self, const WindowRect& w) {
    return std::max(1.0, KVL_BUILTIN(x).AsReal() - 10 - (w.x + 5));
}
// Where a tab's explanation stands: at the window's top left (its row
// rounded down, its left edge the window's own edge + 5) where its lines fit
// left of the tabs, else under the tabs, wrapped to the window's width.
// `extra` is how much lower than at the top left the page under it then
// starts.
struct TabNote {
    double y, room, extra;
};
TabNote TabNoteOf(CInstance* self, CInstance* other, const WindowRect& w, const std::string& text) {
    const double top = std::floor(w.y + M() + 5), room = TabsRoom(self, w);
    if (Sw(self, other, text) <= room) return {top, room, 0};
    const double y = std::floor(KVL_BUILTIN(y).AsReal() + Num(TAVRIN_SELF_OR(h, 0.0)) + 5), wide = w.w - 10;
    return {y, wide, y - top + WrappedExtra(self, other, text, wide)};
}
std::string ImportNote(CInstance* self, CInstance* other) {
    return "Import " + WordLower(self, other) + "s generously published by other users:";
}
std::string CopyNote(CInstance* self, CInstance* other) {
    return "You can share this " + WordLower(self, other) +
           " with your students. Sharing can not be undone.\nTo remove it you must go to their "
           "account and delete the course\nso don't share it before it is a finished product.";
}

void ArrangeGenerate(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const VXRValue generator = H(assignment_generator_id), preview = H(assignment_preview_id),
                   count = H(assignment_count_id);
    // Three fifths of the window for the generator; a window narrower than
    // its full width (capped to a small room) gives it less where the
    // preview's column would not hold its rows (Expand All and Collapse
    // All side by side, the counter after its label), down to a third.
    const VXRValue expand = H(expand_all_button_id), collapse = H(collapse_all_button_id);
    const std::string countLabel = "# of assignments in " + WordLower(self, other) + ": ";
    const double column = std::max(F(expand, w) + 5 + F(collapse, w), Sw(self, other, countLabel) + F(count, w));
    double generatorW = w.w * 0.6;
    if (w.w < std::floor(59 * e)) generatorW = std::max(std::floor(w.w / 3), std::min(generatorW, w.w - 80 - column));
    // The generator under its explanation, however many lines that takes.
    const double note = GenerateNoteHeight(self, other, GenerateNoteRoom(self, other, w, w.x + 5 + generatorW + 25));
    const double gy = w.y + m + note + 10;
    Pane(self, other, generator, w.x + 5, gy, generatorW, w.h - (gy - w.y) - 5);
    if (Present(generator)) KVL_FIELD(generator, update) = true;
    const double vx = F(generator, x) + F(generator, w) + 25, vy = w.y + 3 * m + 15;
    Pane(self, other, preview, vx, vy, w.w - (vx - w.x) - 25, w.h - (vy - w.y) - 20 - e - 2 * m);
    At(self, other, count, std::floor(F(preview, x) + Sw(self, other, countLabel)),
       std::floor(F(preview, y) + F(preview, h) + 5));
    ListButtons(self, other, expand, collapse, std::floor(F(preview, x)), std::floor(F(preview, y) - m - 5));
    At(self, other, H(assignment_generate_id), std::floor(F(preview, x)), std::floor(F(count, y) + F(count, h) + 5));
}

void ArrangeImport(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const VXRValue table = FirstOf(self, other, double(ob_data_viewer)),
                   preview = FirstOf(self, other, double(ob_course_preview));
    // Under the explanation, however many lines it wraps onto left of the
    // tabs.
    const std::string noteText = ImportNote(self, other);
    const TabNote note = TabNoteOf(self, other, w, noteText);
    const double dy = std::floor(w.y + m + 3 * e + 10 + note.extra);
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
    // The preview's buttons in the row under the tabs; where the
    // explanation took that row, under its last line.
    double buttonsY = std::floor(w.y + m + Num(TAVRIN_SELF_OR(h, 0.0)) + 10);
    if (note.extra > 0)
        buttonsY = std::floor(note.y + KVL_CALL(string_height_ext, noteText.c_str(), -1, note.room).AsReal() + 5);
    const VXRValue expand = H(expand_all_button_id);
    ListButtons(self, other, expand, H(collapse_all_button_id), std::floor(F(table, x) + F(table, w) + 25), buttonsY);
    const double rx = F(table, x) + F(table, w) + 25, ry = F(expand, y) + F(expand, h) + 5;
    Pane(self, other, preview, rx, ry, w.w - (rx - w.x) - 25, w.h - (ry - w.y) - 2 * m - 15);
    const VXRValue import = H(import_button_id);
    At(self, other, import, std::floor(F(preview, x)), std::floor(F(preview, y) + F(preview, h) + 5));
    At(self, other, H(delete_button_id), F(import, x) + F(import, w) + 5,
       std::floor(F(preview, y) + F(preview, h) + 5));
}

void ArrangeCopy(CInstance* self, CInstance* other, const WindowRect& w) {
    const double e = E(), m = M();
    const double sy = std::floor(w.y + m + 3 * e + 10 + TabNoteOf(self, other, w, CopyNote(self, other)).extra);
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
            case 1:
                ColumnUnscrolled(self, other);
                ArrangeGenerate(self, other, w);
                break;
            case 2:
                ColumnUnscrolled(self, other);
                ArrangeImport(self, other, w);
                break;
            case 3:
                ColumnUnscrolled(self, other);
                ArrangeCopy(self, other, w);
                break;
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
        WindowListButtons(self, other, expand, H(collapse_all_button_id), w, std::floor(w.y + m + 5));
        At(self, other, H(add_item_button_id), F(editor, x), std::floor(F(editor, y) + F(editor, h) + 10));
    }
}

void DrawCourseEditor(CInstance* self, CInstance* other, const WindowRect& w) {
    const VXRValue panel = FirstOf(self, other, double(ob_view_picker));
    // Without the side panel there is no open tab to label.
    if (!Present(panel)) return;
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    const std::string lower = WordLower(self, other);
    KVL_WITH(panel) {
        const int selection = int(Num(TAVRIN_SELF_OR(selection, -1.0), -1));
        switch (selection) {
            case 0: DrawEdit(self, other, w); break;
            case 1: {
                const VXRValue generator = H(assignment_generator_id), preview = H(assignment_preview_id);
                const double room = GenerateNoteRoom(self, other, w, F(preview, x));
                KVL_CALL(draw_text_ext, std::floor(F(generator, x)),
                         std::floor(F(generator, y) - GenerateNoteHeight(self, other, room) - 5), kGenerateNote, -1,
                         room);
                Label(self, other, F(preview, x), F(preview, y) + F(preview, h) + 5,
                      "# of assignments in " + lower + ":");
                break;
            }
            case 2:
            case 3: {
                const std::string note = selection == 2 ? ImportNote(self, other) : CopyNote(self, other);
                const TabNote at = TabNoteOf(self, other, w, note);
                KVL_CALL(draw_text_ext, w.x + 5, at.y, note.c_str(), -1, at.room);
                break;
            }
            default: break;
        }
    }
}

}  // namespace tavrin::windows
