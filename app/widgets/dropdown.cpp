// ob_dropdown: a single-choice list, a header box showing the chosen entry
// and, while open, a scrolling list of all entries below it, drawn into the
// own surface. A click on the header opens or closes it, a click on a row
// chooses (`change`, closed one step later by alarm 0), any other click
// closes it. It draws with font_main, left and top aligned. An empty list
// or an index outside it shows an empty header.
#include "app/code.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

// True only while a live scrollbar belongs to this list; the id is `noone` until a list first
// overflows and again after closing.
bool ScrollbarExists(CInstance* self, CInstance* other) {
    return bool(KVL_CALL(instance_exists, KVL_SELF(scrollbar_id)));
}

// The header text: the chosen entry, or "" without one.
VXRValue HeaderText(CInstance* self) {
    const VXRValue entries = KVL_SELF(dropdown_array);
    const VXRValue index = KVL_SELF(dropdown_index);
    if (!IsNumberValue(index)) return VXRValue("");
    const double i = index.AsReal();
    // With three entries, 0, 1 and 2 pass while -1, 3 and 1.5 give "", so the cast below is exact
    // and the subscript in range.
    if (i < 0 || i >= entries.ArrayLength() || i != std::floor(i)) return VXRValue("");
    return entries[int(i)];
}

// (x, y) is the place in the room, used for the pointer and the scrollbar; (dx, dy) is added only
// when drawing to the target. Inside the surface the rows count from 0.
void DrawOpenList(CInstance* self, CInstance* other, double x, double y, double w, double h, double dx, double dy) {
    const double primary = KVL_GLOBAL(primary).AsReal(), r = KVL_GLOBAL(event_height_max).AsReal();
    const VXRValue entries = KVL_SELF(dropdown_array);
    const int count = entries.ArrayLength();
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, primary);
    // The offset is zero or negative, limited by the height the previous draw measured: with h 100
    // and 250 of rows it stays within -150 to 0.
    const double offset = Clamp(KVL_SELF(draw_y_offset).AsReal(), h - KVL_SELF(surface_total_h).AsReal(), 0);
    KVL_SELF(draw_y_offset) = offset;
    const int hover = DropdownRowAt(MouseX(self), MouseY(self), x, y, w, offset, r, count);
    // Kept for the click event, which chooses the row lit at the last draw instead of working it
    // out again.
    KVL_SELF(dropdown_index_hover) = double(hover);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    // Rows wholly outside the surface are not drawn: nothing of them would show.
    double t = offset;
    // `t` advances over skipped rows too, since the total height below is taken from where it
    // ends.
    for (int i = 0; i < count; ++i, t += r) {
        if (t + r < 0 || t > h) continue;
        if (i == hover) {
            KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, KVL_GLOBAL(accent), KVL_GLOBAL(alpha_highlight)));
            KVL_CALL(draw_rectangle, 0, t, w, t + r, false);
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        }
        KVL_CALL(draw_text, 5, t, entries[i]);
    }
    KVL_CALL(surface_reset_target);
    // Eight rows of 20 give 160 at any scroll offset.
    KVL_SELF(surface_total_h) = t - offset;
    if (NumberGreater(t - offset, h) && !ScrollbarExists(self, other)) {
        const char* layer = InCourseEditor(self) ? "la_11" : "la_9";
        const VXRValue bar =
            KVL_CALL(instance_create_layer, x + w, y, layer, double(assets::object::ob_scrollbar));
        KVL_SELF(scrollbar_id) = bar;
        // Height and parent are set before the bar's user event runs, so that event can read them.
        KVL_FIELD(bar, h) = h;
        KVL_FIELD(bar, parent_id) = KVL_BUILTIN(id);
        KVL_WITH(bar) KVL_CALL(event_user, 0);
        KVL_FIELD(bar, draw_end) = true;
    }
    if (ScrollbarExists(self, other)) {
        // Placed again at every open draw, so the bar follows a list that moves.
        KVL_FIELD(KVL_SELF(scrollbar_id), x) = x + w;
        KVL_FIELD(KVL_SELF(scrollbar_id), y) = y;
    }
    KVL_CALL(draw_surface, KVL_SELF(surface), x + dx, y + dy);
    KVL_CALL(draw_set_colour, 0x808080);
    KVL_CALL(draw_rectangle, x + dx, y + dy, x + w - 1 + dx, y + h + dy, true);
}

}  // namespace

KVL_EVENT(ob_dropdown, Create, 0) {
    KVL_ENTER_EVENT();
    const double r = KVL_GLOBAL(event_height_max).AsReal();
    KVL_SELF(w) = 3 * r;
    KVL_SELF(h) = 5 * r;
    // `y` is the seam between the two parts: the header spans y - h_top to y, the list y to y + h.
    KVL_SELF(h_top) = r;
    KVL_SELF(dropdown_array) = kvl::Array{};
    KVL_SELF(dropdown_index) = 0.0;
    KVL_SELF(dropdown) = false;
    // -1 stands for no row under the pointer.
    KVL_SELF(dropdown_index_hover) = -1.0;
    KVL_SELF(change) = false;
    KVL_SELF(color) = KVL_GLOBAL(accent);
    KVL_SELF(draw_end) = false;
    KVL_SELF(draw_to_surface) = double(noone);
    KVL_SELF(draw_to_surface_x) = 0.0;
    KVL_SELF(draw_to_surface_y) = 0.0;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(scrollbar_id) = double(noone);
}

// The click: the header toggles, a row chooses, anything else but the
// scrollbar closes.
KVL_EVENT(ob_dropdown, Other, 21) {
    KVL_ENTER_EVENT();
    const double mx = MouseX(self), my = MouseY(self);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = KVL_SELF(w).AsReal();
    const double top = KVL_SELF(h_top).AsReal();
    if (InRect(mx, my, x, y - top, w, top)) {
        KVL_SELF(dropdown) = !KVL_SELF(dropdown);
        // Forgets the row of an earlier opening, so a click cannot choose it before the list is
        // drawn again.
        KVL_SELF(dropdown_index_hover) = -1.0;
    } else if (MouseOverSelf(self)) {
        // A click on the open list with no row lit neither chooses nor closes.
        if (KVL_SELF(dropdown) && KVL_SELF(dropdown_index_hover).AsReal() != -1) {
            KVL_SELF(dropdown_index) = KVL_SELF(dropdown_index_hover);
            KVL_SELF(change) = true;
            KVL_BUILTIN_AT(alarm, 0) = 1.0;
        }
    } else if (ScrollbarExists(self, other)) {
        // The bar stands at x + w, beside the list, so a press on it must be told apart from a
        // click elsewhere.
        if (!PointerOver(self, other, KVL_SELF(scrollbar_id))) KVL_SELF(dropdown) = false;
    } else {
        KVL_SELF(dropdown) = false;
    }
}

// Only the flag changes here; the next draw removes the scrollbar.
KVL_EVENT(ob_dropdown, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(dropdown) = false;
}

KVL_EVENT(ob_dropdown, Draw, 0) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    if (!EnsureSurface(self, other, w, h)) KeepSurfaceSize(self, other, w, h);
    const bool owner = CompositeBegin(self, other);
    // Read after CompositeBegin, which sets them for the owner's surface: with the owner at x 100,
    // dx is -100 and a list at x 130 draws at 30.
    const double dx = KVL_SELF(draw_to_surface_x).AsReal(), dy = KVL_SELF(draw_to_surface_y).AsReal();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), top = KVL_SELF(h_top).AsReal();
    const bool open = bool(KVL_SELF(dropdown));
    const VXRValue primary = KVL_GLOBAL(primary);
    // Font and alignment are shared drawing state, set here for both the header and the rows of
    // DrawOpenList.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    const bool lit = open || InRect(MouseX(self), MouseY(self), x, y - top, w, top);
    KVL_CALL(draw_set_colour,
             lit ? KVL_CALL(merge_color, primary, KVL_SELF(color), KVL_GLOBAL(alpha_highlight)) : primary);
    KVL_CALL(draw_rectangle, x + dx, y - top + dy, x + w + dx, y + dy, false);
    KVL_CALL(draw_set_colour, KVL_SELF(color));
    KVL_CALL(draw_line_width, x + dx, y + dy, x + w + dx, y + dy, 2);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text, x + dx, y - top + dy, HeaderText(self));
    if (open) {
        DrawOpenList(self, other, x, y, w, h, dx, dy);
    } else if (ScrollbarExists(self, other)) {
        // Done at the first closed draw, so every way of closing needs to clear only `dropdown`.
        KVL_CALL(instance_destroy, KVL_SELF(scrollbar_id));
        KVL_SELF(scrollbar_id) = double(noone);
    }
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_dropdown, Draw, 73) {
    KVL_ENTER_EVENT();
    // Runs the whole Draw event again after the ordinary draws, which puts an open list above
    // widgets drawn in between.
    if (KVL_SELF(draw_end)) KVL_CALL(event_perform, ev_draw, 0);
}

KVL_EVENT(ob_dropdown, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
    // The scrollbar is an instance of its own and would outlive the list.
    if (ScrollbarExists(self, other)) KVL_CALL(instance_destroy, KVL_SELF(scrollbar_id));
}
