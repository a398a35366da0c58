// The "Let's catch up!" list: one entry (ob_get_back_on_track_course_event)
// per overdue assignment, stacked in a scrollable panel whose content
// routine sc_draw_back_on_track lays them out one pixel apart, activates
// those in view (with their task lists) and deactivates the others. Each
// entry paints its title band, due-date corner and description into its own
// surface when something changed or while the pointer is over it.
#include <cmath>
#include <limits>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/scheduler/script_values.h"

namespace {

using assets::object::ob_get_back_on_track_course_event;
using tavrin::sched::At;
using tavrin::sched::LengthOf;
using tavrin::sched::RealAt;
using tavrin::sched::RealOr;

// Reads a variable of the current `self` as a number, 0 when it is not set. Inside a KVL_WITH
// block that is the block's instance, not the entry.
#define ENTRY_NUM(name) RealOr(TAVRIN_SELF_OR(name, 0.0), 0)

// Lines of a wrapped text that take room: not none, not one empty line.
int ShownLines(const VXRValue& lines) {
    // Wrapping an empty description can leave one empty line, which must not add height to the
    // entry.
    const int n = LengthOf(lines);
    if (n == 1 && tavrin::TextOf(At(lines[0], 0)).empty()) return 0;
    return n;
}

// The entry's row of its course, or undefined.
VXRValue RowOf(CInstance* self, CInstance* other) {
    // A course that is gone gives undefined; the Draw event then falls back to -1 for the due date
    // and paints no corner.
    const VXRValue course = TAVRIN_SELF_OR(course, -1.0);
    if (!tavrin::IsLiveInstance(self, other, course)) return VXRValue();
    return At(TAVRIN_FIELD_OR(course, course_content, VXRValue()), int(ENTRY_NUM(course_item)));
}

// Places the entry's checklist under its title band and description, lays
// it out for the entry's width (runs as the entry).
void PlaceTasks(CInstance* self, CInstance* other) {
    // With a band of 30, two lines of 20 and the entry at y 100, the checklist starts at 100 + 30
    // + 5 + 40 = 175.
    const double mid = RealOr(KVL_GLOBAL(height_mid).Get(), 0), lineH = RealOr(KVL_GLOBAL(event_height_max).Get(), 0);
    double y = std::floor(KVL_BUILTIN(y).AsReal() + mid + 5);
    if (!tavrin::TextOf(TAVRIN_SELF_OR(description, "")).empty())
        y += LengthOf(TAVRIN_SELF_OR(line, VXRValue())) * lineH;
    // Taken before the KVL_WITH, where x and w would be the checklist's own. The inset of 5 on the
    // left and the 10 less in width leave equal margins.
    const double x = KVL_BUILTIN(x).AsReal() + 5, w = ENTRY_NUM(w);
    KVL_WITH(TAVRIN_SELF_OR(tasks_id, double(noone))) {
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        KVL_SELF(w) = w - 10;
        KVL_CALL(event_user, 2);
        KVL_CALL(event_user, 1);
        KVL_SELF(update) = true;
    }
}

// The entry, its checklist and the checklist's rows (de)activated together.
void SetActive(CInstance* self, CInstance* other, const VXRValue& entry, bool active) {
    const VXRValue tasks = TAVRIN_FIELD_OR(entry, tasks_id, double(noone));
    // Tested by id and not with instance_exists, which is false for a deactivated instance: the
    // list must be found in order to wake it. `noone` is negative and fails the test.
    const bool list = tavrin::IsIndexValue(tasks) && tasks.AsReal() >= 0;
    const VXRValue rows = list ? TAVRIN_FIELD_OR(tasks, ds_list_ids, VXRValue()) : VXRValue();
    if (active) {
        // The entry and its list wake before the rows; on the way out the rows go first and the
        // list last.
        KVL_CALL(instance_activate_object, entry);
        if (list) KVL_CALL(instance_activate_object, tasks);
        for (int i = 0, n = LengthOf(rows); i < n; ++i) KVL_CALL(instance_activate_object, rows[i]);
    } else {
        KVL_CALL(instance_deactivate_object, entry);
        for (int i = 0, n = LengthOf(rows); i < n; ++i) KVL_CALL(instance_deactivate_object, rows[i]);
        if (list) KVL_CALL(instance_deactivate_object, tasks);
    }
}

bool Inside(double px, double py, double left, double top, double right, double bottom) {
    return px >= left && px <= right && py >= top && py <= bottom;
}

}  // namespace

// (panel, offset): lays the entries out from the panel's scroll offset and
// draws those in view into the panel's surface; the offset below the last.
KVL_SCRIPT(sc_draw_back_on_track) {
    // Runs as the panel and works in one pass: each entry is placed, measured if in view, drawn,
    // and its height added to the offset for the next one. Drawing is relative to the panel's
    // corner, so the panel's surface must already be the target.
    KVL_ENTER_SCRIPT();
    double offset = RealOr(KVL_ARG(1), 0);
    const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
    const double pw = ENTRY_NUM(w), ph = ENTRY_NUM(h);
    const double mid = RealOr(KVL_GLOBAL(height_mid).Get(), 0), lineH = RealOr(KVL_GLOBAL(event_height_max).Get(), 0);
    VXRValue ids;
    // Without the controller `ids` stays undefined, no entry is laid out and the given offset
    // comes back.
    KVL_WITH(double(assets::object::ob_persistent)) {
        ids = TAVRIN_SELF_OR(list_of_tasks_to_get_back_on_track_ids, VXRValue());
        break;
    }
    bool redraw = false;
    for (int i = 0, n = LengthOf(ids); i < n; ++i) {
        const VXRValue entry = ids[i];
        if (!tavrin::IsIndexValue(entry) || entry.AsReal() < 0) continue;
        // Hidden entries are moved too, so that they are in the right place when they scroll into
        // view.
        KVL_FIELD(entry, x) = px;
        KVL_FIELD(entry, y) = py + offset;
        const double ey = py + offset, eh = RealOr(TAVRIN_FIELD_OR(entry, h, 0.0), 0);
        // Uses the height from the last pass. For a panel at y 100, an entry of height 200 at
        // offset -250 ends at 50 and is hidden; at offset -200 it ends at 100 and just counts as
        // visible.
        const bool visible = ey + eh >= py && ey <= py + ph;
        // False for a deactivated entry, so this tells whether its state has to change.
        const bool active = bool(KVL_CALL(instance_exists, entry));
        if (visible) {
            if (!active) SetActive(self, other, entry, true);
            double h = eh;
            KVL_WITH(entry) {
                // User event 0 is the Other 10 event below. It lays out the checklist, whose
                // height is read a few lines further on.
                KVL_CALL(event_user, 0);
                KVL_SELF(w) = pw;
                const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
                h = tavrin::IsLiveInstance(self, other, tasks) ? mid + RealOr(TAVRIN_FIELD_OR(tasks, h, 0.0), 0) + 10
                                                               : mid + 5;
                // With a band of 30, a checklist of 60 and two lines of 20, the height is 30 + 60
                // + 10 + 45 = 145.
                if (const int lines = ShownLines(TAVRIN_SELF_OR(line, VXRValue()))) h += lines * lineH + 5;
                KVL_SELF(h) = h;
                // A changed height asks the panel for an update, which the entries' Draw event
                // reads and turns into a repaint of their own.
                if (h != ENTRY_NUM(h_old)) {
                    KVL_SELF(h_old) = h;
                    redraw = true;
                }
                // This is the picture the entry's Draw event painted earlier. Surfaces can be lost
                // at any time, hence the check before use.
                const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
                if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface)))
                    KVL_CALL(draw_surface, surface, 0, ey - py);
                if (tavrin::IsLiveInstance(self, other, tasks)) {
                    const VXRValue picture = TAVRIN_FIELD_OR(tasks, surface, -1.0);
                    if (tavrin::IsIndexValue(picture) && bool(KVL_CALL(surface_exists, picture)))
                        KVL_CALL(draw_surface, picture, KVL_FIELD(tasks, x).AsReal() - px,
                                 KVL_FIELD(tasks, y).AsReal() - py);
                }
            }
            // The height just measured is used, so a grown entry pushes the following ones down in
            // the same pass.
            offset += h + 1;
        } else {
            if (active) SetActive(self, other, entry, false);
            // An entry not measured yet still has the 200 from its Create event and takes 201.
            offset += eh + 1;
        }
    }
    if (redraw) KVL_SELF(update) = true;
    KVL_RETURN(offset);
}

KVL_EVENT(ob_get_back_on_track_course_event, Create, 0) {
    KVL_ENTER_EVENT();
    // Placeholder until the entry is given its course; -1 is no live instance, so RowOf and the
    // colour lookup use their fallbacks.
    KVL_SELF(course) = -1.0;
    KVL_SELF(course_item) = -1.0;
    KVL_SELF(draw_order) = -1.0;
    KVL_SELF(title) = "";
    KVL_SELF(description) = "";
    KVL_SELF(line) = kvl::Array{};
    KVL_SELF(line_links) = kvl::Array{};
    // The checklist belongs to the entry: it is created here, switched on and off by SetActive and
    // destroyed in the Destroy event.
    const VXRValue tasks = KVL_CALL(instance_create_layer, KVL_BUILTIN(x), KVL_BUILTIN(y), "la_10",
                                    double(assets::object::ob_course_event_details_list_of_tasks));
    KVL_FIELD(tasks, day_course_event_id) = KVL_BUILTIN(id).Get();
    KVL_FIELD(tasks, h_max) = std::numeric_limits<double>::infinity();
    KVL_SELF(tasks_id) = tasks;
    // A minimal surface; the Draw event finds that its size differs, resizes it and marks the
    // entry for painting.
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
    double w = 0;
    KVL_WITH(double(assets::object::ob_surface_scrollable)) {
        w = ENTRY_NUM(w);
        break;
    }
    KVL_SELF(w) = w;
    // A provisional height for the first visibility test, replaced once the entry has been in
    // view.
    KVL_SELF(h) = 200.0;
    KVL_SELF(h_old) = 200.0;
    KVL_SELF(update) = true;
    KVL_SELF(mouse_hover) = false;
    KVL_SELF(change) = false;
}

// Places the checklist.
KVL_EVENT(ob_get_back_on_track_course_event, Other, 10) {
    KVL_ENTER_EVENT();
    PlaceTasks(self, other);
}

// Repaints the entry's surface when it changed or while the pointer is
// over it inside the panel.
KVL_EVENT(ob_get_back_on_track_course_event, Draw, 72) {
    KVL_ENTER_EVENT();
    const double w = ENTRY_NUM(w), h = ENTRY_NUM(h);
    VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    // A surface that was lost is made anew here, and its content must be painted again.
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        surface = KVL_CALL(surface_create, w + 1, h + 1);
        KVL_SELF(surface) = surface;
        KVL_SELF(update) = true;
    } else if (KVL_CALL(surface_get_width, surface).AsReal() != std::floor(w) ||
               KVL_CALL(surface_get_height, surface).AsReal() != std::floor(h)) {
        // Sizes are compared rounded down because a surface has whole pixels; a fractional width
        // would otherwise cause a resize every time.
        KVL_CALL(surface_resize, surface, w, h);
        KVL_SELF(update) = true;
    }
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    bool inPanel = false, panelUpdate = false;
    KVL_WITH(double(assets::object::ob_surface_scrollable)) {
        const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
        // An entry at the panel's edge reaches beyond it, so the pointer must be inside the panel
        // as well.
        inPanel = Inside(mx, my, px, py, px + ENTRY_NUM(w), py + ENTRY_NUM(h));
        panelUpdate = RealOr(TAVRIN_SELF_OR(update, false), 0) > 0.5;
        break;
    }
    auto hovering = [&] { return bool(KVL_CALL_SCRIPT(sc_mouse)) && inPanel; };
    // The flag outlives the hover by one paint: after the pointer leaves it is still set, the
    // entry is painted once without the highlight, and the flag is cleared at the end.
    if (hovering()) KVL_SELF(mouse_hover) = true;
    if (panelUpdate) KVL_SELF(update) = true;
    // Returns before the drawing target is changed; from surface_set_target on, the code must
    // reach surface_reset_target.
    if (!(ENTRY_NUM(mouse_hover) > 0.5) && !(ENTRY_NUM(update) > 0.5)) return;

    const double mid = RealOr(KVL_GLOBAL(height_mid).Get(), 0);
    const VXRValue course = TAVRIN_SELF_OR(course, -1.0);
    const VXRValue color = tavrin::IsLiveInstance(self, other, course) ? TAVRIN_FIELD_OR(course, color, 0.0) : 0.0;
    const VXRValue row = RowOf(self, other);
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear, KVL_GLOBAL(primary).Get());
    KVL_SELF(update) = false;
    KVL_CALL(draw_set_colour, hovering() ? KVL_CALL_SCRIPT(sc_color_selected_darker, color) : color);
    KVL_CALL(draw_rectangle, 1, 1, w - 1, mid - 1, false);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    KVL_CALL(draw_rectangle, 1, 1, w - 2, h - 2, true);
    const VXRValue textColor = KVL_CALL_SCRIPT(sc_text_color, color);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main).Get());
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_colour, textColor);
    KVL_CALL(draw_text, 5, mid / 2, TAVRIN_SELF_OR(title, ""));
    // -1 means no due date. The corner is a square as high as the band: at width 300 and band 30
    // it starts at 270. The pointer is tested in room coordinates, so x and y are added, while
    // drawing is relative to the entry's surface.
    if (RealAt(row, 3, -1) != -1) {
        if (Inside(mx, my, x + w - mid, y, x + w, y + mid)) {
            KVL_CALL(draw_set_colour,
                     KVL_CALL(merge_color, color, KVL_CALL_SCRIPT(sc_color_selected_darker, color), 0.25));
            KVL_CALL(draw_rectangle, w - mid, 1, w - 1, mid - 1, false);
        }
        KVL_CALL(draw_sprite_stretched_ext, double(assets::sprite::sp_due_date), 0, w - mid + 1, 2, mid - 4, mid - 4,
                 textColor, 1);
    }
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    // Fills `line` and `line_links`, so it has to come before PlaceTasks and the text drawing,
    // which read them.
    KVL_CALL_SCRIPT(sc_text_multiline, TAVRIN_SELF_OR(description, ""), w - 10, true);
    PlaceTasks(self, other);
    if (ShownLines(TAVRIN_SELF_OR(line, VXRValue())) > 0)
        KVL_CALL_SCRIPT(sc_draw_text_links, 5, std::floor(mid + 5), KVL_SELF(line).Get(), KVL_SELF(line_links).Get(), x,
                        y, KVL_GLOBAL(blue).Get(), false, true);
    KVL_WITH(TAVRIN_SELF_OR(tasks_id, double(noone))) {
        // Worked out while `self` is the checklist; the inner block then moves its scrollbar to
        // the checklist's right edge.
        const double tx = KVL_BUILTIN(x).AsReal() + ENTRY_NUM(w), ty = KVL_BUILTIN(y).AsReal();
        KVL_WITH(TAVRIN_SELF_OR(scrollbar_id, double(noone))) {
            KVL_BUILTIN(x) = tx;
            KVL_BUILTIN(y) = ty;
        }
    }
    if (!hovering()) KVL_SELF(mouse_hover) = false;
    KVL_CALL(surface_reset_target);
}

KVL_EVENT(ob_get_back_on_track_course_event, Destroy, 0) {
    KVL_ENTER_EVENT();
    // An entry destroyed in mid-drag leaves its course and row, so that TakeDrag can let the first
    // new block of that row carry on.
    if (RealOr(TAVRIN_SELF_OR(change, false), 0) > 0.5)
        KVL_GLOBAL(course_drag) = kvl::Array{TAVRIN_SELF_OR(course, -1.0), TAVRIN_SELF_OR(course_item, -1.0)};
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    // Surfaces are not freed along with their instance, so this one is released by hand.
    if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface))) KVL_CALL(surface_free, surface);
    const VXRValue tasks = TAVRIN_SELF_OR(tasks_id, double(noone));
    if (tavrin::IsLiveInstance(self, other, tasks)) KVL_CALL(instance_destroy, tasks);
}
