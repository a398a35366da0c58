// ob_checkboxgrid, a scrollable table of tick boxes: one row per item with
// its label at the left, one column per option with its title above, row 0
// the master row of every column, and per row an optional delete icon or a
// "Decline"/"Accept" pair at the right edge. It paints into its own surface
// on every draw and reports through `change`, `delete_item`, `ad_item` and
// `ad_value`, which the owner reads and resets. A title or label that is
// missing or no text reads as the empty text.
#include <algorithm>
#include <cmath>

#include "app/code.h"
#include "app/menus/menu_values.h"

namespace {

using namespace tavrin;
using namespace tavrin::menus;
using tavrin::widgets::MouseX;
using tavrin::widgets::MouseY;

// A negative count reads as 0 and a fraction is cut off, so loops over columns and rows can use
// the result directly.
int GridW(CInstance* self) { return std::max(0, int(KVL_SELF(grid_w).AsReal())); }
int GridH(CInstance* self) { return std::max(0, int(KVL_SELF(grid_h).AsReal())); }
// 1 when the titles are an array (a title row is reserved), else 0.
int TitleRow(CInstance* self) { return IsArray(KVL_SELF(grid_text_h)) ? 1 : 0; }

// Element i of a list of texts, or "" where there is none.
std::string TextAt(const VXRValue& list, int i) { return i < LengthOf(list) ? TextOf(list[i]) : std::string(); }

// string_width measures in the font set at the moment of the call. Layout, painting and the press
// test each measure again, so they agree only while the same font is set.
double Width(CInstance* self, CInstance* other, const std::string& s) {
    return KVL_CALL(string_width, TextValue(s)).AsReal();
}

// Top of row i in surface coordinates.
double RowTop(CInstance* self, int i) {
    // Painting and the press test both take row positions from here, so a scroll offset moves them
    // together. With box_h 30, offset 0 and titles present, row 0 starts at 40 and row 2 at 120.
    return KVL_SELF(draw_y_offset).AsReal() + (KVL_SELF(box_h).AsReal() + 10) * (i + TitleRow(self));
}
// Columns start after the label width v_space, and each box is centred in its column. With v_space
// 100, h_space 60 and box_h 30, column 1 has its box at 100 + 60 + 15 = 175.
double BoxLeft(CInstance* self, int j) {
    const double hs = KVL_SELF(h_space).AsReal();
    return KVL_SELF(v_space).AsReal() + hs * j + (hs - KVL_SELF(box_h).AsReal()) / 2;
}

// A position outside the stored grid reads as unticked, so counting and painting need no range
// check of their own.
bool Cell(CInstance* self, int i, int j) {
    const VXRValue grid = KVL_SELF(grid);
    return i < LengthOf(grid) && j < LengthOf(grid[i]) && bool(grid[i][j]);
}
// Counting starts at row 1 because row 0 is the master row; callers compare the result with rows -
// 1.
int Ticked(CInstance* self, int j) {
    int s = 0;
    for (int k = 1; k < GridH(self); ++k) s += Cell(self, k, j) ? 1 : 0;
    return s;
}

// While default_row is set, the master row gets no control and cannot be deleted, accepted or
// declined.
bool HasRowControl(CInstance* self, int i) { return KVL_SELF(delete_var) && (!KVL_SELF(default_row) || i > 0); }

void Tick(CInstance* self, CInstance* other, double bx, double by, double b) {
    // The strokes are fractions of the box and meet at (0.3, 0.7), where the small circle rounds
    // the joint. A 30 pixel box gives (3, 15) to (9, 21) to (27, 3).
    KVL_CALL(draw_line_width, bx + 0.1 * b, by + 0.5 * b, bx + 0.3 * b, by + 0.7 * b, 3);
    KVL_CALL(draw_circle, bx + 0.3 * b, by + 0.7 * b, 1.5, false);
    KVL_CALL(draw_line_width, bx + 0.3 * b, by + 0.7 * b, bx + 0.9 * b, by + 0.1 * b, 3);
}

// Everything here is in surface coordinates, with 0, 0 at the grid's top left corner; Draw places
// the finished surface at x, y.
void Paint(CInstance* self, CInstance* other) {
    const double b = KVL_SELF(box_h).AsReal(), w = KVL_SELF(w).AsReal();
    const double e = KVL_GLOBAL(event_height_max).AsReal(), emin = KVL_GLOBAL(event_height_min).AsReal();
    const double hs = KVL_SELF(h_space).AsReal(), vs = KVL_SELF(v_space).AsReal();
    const VXRValue color = KVL_SELF(color);
    const VXRValue titles = KVL_SELF(grid_text_h), labels = KVL_SELF(grid_text_v);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_alpha, KVL_SELF(alpha));
    KVL_CALL(draw_set_colour, color);
    KVL_CALL(draw_set_halign, fa_center);
    // The centre of a column is also the centre of its box: with the widths 100 and 60, column 1
    // has its title centred at 190, and its box runs from 175 to 205.
    for (int j = 0; j < GridW(self); ++j) KVL_CALL(draw_text, vs + hs * (j + 0.5), 0, TextValue(TextAt(titles, j)));
    KVL_CALL(draw_set_halign, fa_left);
    const int rows = GridH(self);
    // declineW covers both words together, so it can be subtracted from the right edge to reach
    // the left button. With w 500, e 30, declineW 110 and acceptW 50, Decline spans 320 to 410 and
    // Accept 420 to 500.
    const double declineW = Width(self, other, "DeclineAccept"), acceptW = Width(self, other, "Accept");
    for (int i = 0; i < rows; ++i) {
        const double top = RowTop(self, i);
        KVL_CALL(draw_text, 0, top, TextValue(TextAt(labels, i)));
        for (int j = 0; j < GridW(self); ++j) {
            const double bx = BoxLeft(self, j);
            KVL_CALL(draw_rectangle, bx, top, bx + b, top + b, true);
            if (i > 0) {
                if (Cell(self, i, j)) Tick(self, other, bx, top, b);
                continue;
            }
            // The master mark comes from the rows below it and not from the value stored in row 0,
            // so it follows each single tick.
            const int mark = MasterMark(Ticked(self, j), rows - 1);
            if (mark == 1) Tick(self, other, bx, top, b);
            if (mark == 2) KVL_CALL(draw_line_width, bx + 0.1 * b, top + 0.5 * b, bx + 0.9 * b, top + 0.5 * b, 3);
        }
        if (!HasRowControl(self, i)) continue;
        if (!KVL_SELF(accept_decline)) {
            // The press test in the mouse event repeats this rectangle, w - b - 10 to w - 10;
            // change both together.
            KVL_CALL(draw_sprite_stretched_ext, double(assets::sprite::sp_delete_mark), -1, w - b - 10, top, b, b, 255,
                     1);
            continue;
        }
        KVL_CALL(draw_rectangle, w - 10 - declineW - 2 * e, top, w - 10 - acceptW - e, top + b, false);
        KVL_CALL(draw_rectangle, w - acceptW - e, top, w, top + b, false);
        KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, color));
        KVL_CALL(draw_text, w - 10 - declineW - e - emin, top, "Decline");
        KVL_CALL(draw_text, w - acceptW - emin, top, "Accept");
        // The next row's label, boxes and ticks need the grid's own colour again.
        KVL_CALL(draw_set_colour, color);
    }
    // Alpha is global drawing state, so it is set back before other instances draw.
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(surface_reset_target);
}

}  // namespace

KVL_EVENT(ob_checkboxgrid, Create, 0) {
    KVL_ENTER_EVENT();
    // Width and height start at 0, and with a height of 0 neither Draw nor the mouse event does
    // anything until the owner sets a size.
    KVL_SELF(w) = 0.0;
    KVL_SELF(h) = 0.0;
    KVL_SELF(grid_w) = 5.0;
    KVL_SELF(grid_h) = 9.0;
    KVL_SELF(grid) = 0.0;
    KVL_SELF(grid_text_h) = 0.0;
    KVL_SELF(grid_text_v) = 0.0;
    KVL_SELF(box_h) = KVL_GLOBAL(event_height_max).Get();
    KVL_SELF(h_space) = 10.0;
    KVL_SELF(v_space) = 10.0;
    KVL_SELF(color) = 0.0;
    KVL_SELF(alpha) = 1.0;
    KVL_SELF(delete_var) = false;
    KVL_SELF(accept_decline) = false;
    KVL_SELF(default_row) = true;
    KVL_SELF(change) = -1.0;
    // -1 means that no row was acted on, since 0 is a valid row index.
    KVL_SELF(delete_item) = -1.0;
    KVL_SELF(ad_item) = -1.0;
    KVL_SELF(ad_value) = false;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(update) = true;
    // The scroll bar is a separate instance that this grid owns: parent_id leads it back here, and
    // Destroy removes it.
    const double bar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_scrollbar)).AsReal();
    KVL_SELF(scrollbar_id) = bar;
    KVL_FIELD(bar, parent_id) = KVL_BUILTIN(id).AsReal();
}

// Layout: every state false, the column and label widths from the texts,
// the content height, and the scroll bar just right of the grid.
KVL_EVENT(ob_checkboxgrid, Other, 10) {
    KVL_ENTER_EVENT();
    const int cols = GridW(self), rows = GridH(self);
    // The grid is rebuilt from nothing, so earlier ticks are lost; an owner that wants rows ticked
    // must set them after this event.
    VXRValue grid = kvl::Array{};
    for (int i = 0; i < rows; ++i) {
        VXRValue row = kvl::Array{};
        for (int j = 0; j < cols; ++j) row(j) = false;
        grid(i) = row;
    }
    KVL_SELF(grid) = grid;
    const VXRValue titles = KVL_SELF(grid_text_h), labels = KVL_SELF(grid_text_v);
    double hs = 0, vs = 0;
    // All columns share the width of the widest title: titles of 40 and 70 pixels give an h_space
    // of 80.
    for (int j = 0; j < cols; ++j) hs = std::max(hs, Width(self, other, TextAt(titles, j)));
    for (int i = 0; i < rows; ++i) vs = std::max(vs, Width(self, other, TextAt(labels, i)));
    KVL_SELF(h_space) = hs + 10;
    KVL_SELF(v_space) = vs + 10;
    // Each row takes a box and a gap of 10, less the gap after the last. Four rows with titles and
    // box_h 30 give 5 * 40 - 10 = 190.
    KVL_SELF(surface_total_h) = (rows + TitleRow(self)) * (KVL_SELF(box_h).AsReal() + 10) - 10;
    const VXRValue bar = KVL_SELF(scrollbar_id);
    if (KVL_CALL(instance_exists, bar)) {
        KVL_FIELD(bar, h) = KVL_SELF(h).AsReal();
        KVL_FIELD(bar, x) = KVL_BUILTIN(x).AsReal() + KVL_SELF(w).AsReal();
        KVL_FIELD(bar, y) = KVL_BUILTIN(y).AsReal();
    }
}

// Removes the acted-on row's label and lays the grid out again.
KVL_EVENT(ob_checkboxgrid, Other, 11) {
    KVL_ENTER_EVENT();
    // The row is taken from the field the press filled in, so this event must run before the owner
    // resets it. At -1 no row matches and all of them stay.
    const double gone = KVL_SELF(accept_decline) ? KVL_SELF(ad_item).AsReal() : KVL_SELF(delete_item).AsReal();
    const VXRValue labels = KVL_SELF(grid_text_v);
    VXRValue kept = kvl::Array{};
    int n = 0;
    for (int i = 0; i < GridH(self); ++i)
        if (!NumberEquals(i, gone)) kept(n++) = i < LengthOf(labels) ? labels[i] : VXRValue(TextValue(""));
    // Later rows move up by one: with four rows and row 2 gone, labels 0, 1 and 3 become rows 0 to
    // 2 and grid_h becomes 3.
    KVL_SELF(grid_h) = KVL_CALL_SCRIPT(sc_array_length, kept);
    KVL_SELF(grid_text_v) = kept;
    // User event 0 is the layout above; it sizes the grid for the new row count and clears all
    // ticks.
    KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_checkboxgrid, Mouse, 53) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal(), b = KVL_SELF(box_h).AsReal();
    const double mx = MouseX(self), my = MouseY(self);
    // This is the global press event, which also runs for presses elsewhere in the room, so those
    // outside the grid are dropped here.
    if (NumberEquals(h, 0) || !widgets::InRect(mx, my, x, y, w, h)) return;
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    const int rows = GridH(self);
    for (int i = 0; i < rows; ++i) {
        const double top = y + RowTop(self, i);
        // Both edges count as inside. The gap of 10 between rows belongs to none, so a press
        // matches one row at most.
        const bool inRow = NumberAtMost(top, my) && NumberAtMost(my, top + b);
        for (int j = 0; j < GridW(self) && inRow; ++j) {
            const double left = x + BoxLeft(self, j);
            if (!NumberAtMost(left, mx) || !NumberAtMost(mx, left + b)) continue;
            if (i > 0) {
                KVL_SELF(grid)[i][j] = !Cell(self, i, j);
            } else {
                // The master box acts on the whole column, row 0's stored value included. A press
                // on a single row leaves that stored value alone.
                const bool fill = !MasterClears(Ticked(self, j), rows - 1);
                for (int k = 0; k < rows; ++k) KVL_SELF(grid)[k][j] = fill;
            }
            KVL_SELF(change) = true;
            // A tick is no deletion, so an older row number must not be read along with this
            // change.
            KVL_SELF(delete_item) = -1.0;
            break;
        }
        if (!HasRowControl(self, i) || !inRow) continue;
        // From here on the position counts from the grid's left edge, as the button edges in Paint
        // do.
        const double p = mx - x;
        const auto between = [](double lo, double v, double hi) { return NumberAtMost(lo, v) && NumberAtMost(v, hi); };
        if (!KVL_SELF(accept_decline)) {
            if (between(w - b - 10, p, w - 10)) {
                KVL_SELF(change) = true;
                KVL_SELF(delete_item) = double(i);
                return;
            }
            continue;
        }
        const double declineW = Width(self, other, "DeclineAccept"), acceptW = Width(self, other, "Accept");
        const bool decline = between(w - 10 - declineW - 2 * e, p, w - 10 - acceptW - e);
        // These ranges repeat the two rectangles in Paint. They lie 10 apart, so a press that is
        // not on Decline can only be on Accept, and ad_value is true for Accept.
        if (decline || between(w - acceptW - e, p, w)) {
            KVL_SELF(change) = true;
            KVL_SELF(ad_item) = double(i);
            KVL_SELF(ad_value) = !decline;
            return;
        }
    }
}

KVL_EVENT(ob_checkboxgrid, Draw, 0) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    // A surface needs a positive size, so nothing is created before the grid has a height.
    if (NumberAtMost(h, 0)) return;
    // Surfaces can vanish with the graphics context, so existence is checked on each draw; the
    // initial -1 takes the same path.
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w, h);
        KVL_SELF(update) = true;
    } else if (!NumberEquals(KVL_CALL(surface_get_height, KVL_SELF(surface)).AsReal(), std::floor(h))) {
        // Surface heights are whole numbers, hence the comparison with the floor: a height of
        // 200.5 would otherwise cause a resize on every draw. Resizing loses the picture, so a
        // repaint follows.
        KVL_CALL(surface_resize, KVL_SELF(surface), w, h);
        KVL_SELF(update) = true;
    }
    if (KVL_SELF(update)) Paint(self, other);
    KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x), KVL_BUILTIN(y));
}

KVL_EVENT(ob_checkboxgrid, Destroy, 0) {
    KVL_ENTER_EVENT();
    // Surfaces are not released with their instance and must be freed by hand.
    widgets::FreeSurface(self, other);
    const VXRValue bar = KVL_SELF(scrollbar_id);
    // The bar may already be gone, for instance when it was destroyed before the grid.
    if (KVL_CALL(instance_exists, bar)) KVL_CALL(instance_destroy, bar);
}
