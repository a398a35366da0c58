// ob_text_list: a column of text rows of which one is selected; a press on
// another row selects it and reports through `change`. The rows render into
// the list's own surface when `update` is set.
#include <cmath>

#include "app/code.h"
#include "app/text/text_layout.h"

namespace {

double Count(CInstance* self, CInstance* other) {
    return KVL_CALL_SCRIPT(sc_array_length, KVL_SELF(items)).AsReal();
}

}  // namespace

KVL_EVENT(ob_text_list, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(items) = kvl::Array{};
    KVL_SELF(selected) = 0.0;
    KVL_SELF(item_height) = KVL_GLOBAL(event_height_max);
    KVL_SELF(w) = 300.0;
    KVL_SELF(h) = 500.0;
    // These events raise `change` but do not lower it; that is left to whoever reads it.
    KVL_SELF(change) = false;
    KVL_SELF(update) = true;
    // No surface yet: the first Draw finds none and creates it.
    KVL_SELF(surface) = -1.0;
    KVL_SELF(color_accent) = KVL_GLOBAL(accent);
    KVL_SELF(font) = KVL_GLOBAL(font_main);
}

// A press on another existing row selects it; none while a dialog is open.
KVL_EVENT(ob_text_list, Mouse, 53) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    if (KVL_CALL(instance_exists, double(ob_window_question)) || KVL_CALL(instance_exists, double(ob_window_statement)))
        return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    const double rowH = KVL_SELF(item_height).AsReal(), count = Count(self, other);
    // The bounds are inclusive, so the lower edge itself passes: with y 100 and three rows of 20,
    // a press at 160 gets through, gives row 3 and is turned down by `r < count` below. The same
    // test keeps an empty list from selecting row 0.
    if (mx < x || mx > x + KVL_SELF(w).AsReal() || my < y || my > y + count * rowH) return;
    const double r = std::floor((my - y) / rowH);
    if (r != KVL_SELF(selected).AsReal() && r < count) {
        KVL_SELF(selected) = r;
        KVL_SELF(change) = true;
        KVL_SELF(update) = true;
    }
}

KVL_EVENT(ob_text_list, Draw, 0) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    // The runtime may drop a surface at any time and its picture with it, so a new one also asks
    // for a full rendering.
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
        KVL_SELF(update) = true;
    }
    if (KVL_SELF(update)) {
        const double rowH = KVL_SELF(item_height).AsReal(), selected = KVL_SELF(selected).AsReal();
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear, KVL_GLOBAL(primary));
        KVL_CALL(draw_set_font, KVL_SELF(font));
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
        // The selected row's bar is painted before the texts, which then lie on top of it.
        KVL_CALL(draw_rectangle, 0, selected * rowH, w, selected * rowH + rowH, false);
        KVL_CALL(draw_set_halign, fa_left);
        const VXRValue items = KVL_SELF(items);
        const int count = int(Count(self, other));
        for (int i = 0; i < count; ++i) {
            KVL_CALL(draw_set_colour, double(i) == selected ? KVL_CALL_SCRIPT(sc_text_color, KVL_SELF(color_accent))
                                                             : VXRValue(KVL_GLOBAL(primary_inverse)));
            // With the middle alignment set above, y is the row's centre, rounded down to a whole
            // pixel: row 2 at a height of 25 is drawn at 62.
            KVL_CALL(draw_text, 5, std::floor(i * rowH + rowH / 2), items[i]);
        }
        // Font and vertical alignment are shared draw state, so they are put back for whatever
        // draws next.
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(surface_reset_target);
        KVL_SELF(update) = false;
    }
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    // The frame is drawn on the screen and not into the surface, so it is repeated on each draw.
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, true);
}

KVL_EVENT(ob_text_list, Destroy, 0) {
    KVL_ENTER_EVENT();
    // A surface is not freed along with its instance and would keep its memory; the check covers a
    // list that was never drawn or whose surface is already gone.
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_CALL(surface_free, KVL_SELF(surface));
}
