// The month view's details pop-ups' shared parts (item_popup.h).
#include "app/widgets/item_popup.h"

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace tavrin::widgets {

namespace {

// A value that is not a number counts as 0, so the geometry below can be computed from fields that
// hold something else.
double Num(const VXRValue& v) { return tavrin::IsNumberValue(v) ? v.AsReal() : 0; }
#define POPUP_NUM(name) Num(TAVRIN_SELF_OR(name, 0.0))
#define FIELD_NUM(inst, name) Num(TAVRIN_FIELD_OR(inst, name, 0.0))

double Mid([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(height_mid).Get());
}

}  // namespace

bool PopupItemExists(CInstance* self, CInstance* other) {
    return tavrin::IsLiveInstance(self, other, TAVRIN_SELF_OR(active_event, double(noone)));
}

ItemBox MonthItemBox(CInstance* self, CInstance* other, double lineH) {
    // Read before the block below, because inside it self is the ob_month instance and no longer
    // the pop-up.
    const VXRValue item = TAVRIN_SELF_OR(active_event, double(noone));
    double mx = 0, my = 0, header = 0, showMore = -1, start = 0;
    KVL_WITH(double(assets::object::ob_month)) {
        mx = KVL_BUILTIN(x).AsReal();
        my = KVL_BUILTIN(y).AsReal();
        header = POPUP_NUM(header_h);
        showMore = Num(TAVRIN_SELF_OR(show_more, -1.0));
        start = POPUP_NUM(view_start_date);
        break;
    }
    double offset = 0;
    // show_more counts days from view_start_date: with a view starting on day 100, an item of day
    // 103 matches show_more 3. The test against -1 comes first because an item starting the day
    // before the view also gives -1, which here means no list.
    if (showMore != -1 && FIELD_NUM(item, start_date) - start == showMore)
        KVL_WITH(double(assets::object::ob_month_day_window)) {
            offset = KVL_BUILTIN(y).AsReal() - POPUP_NUM(y_start);
            break;
        }
    ItemBox b;
    b.lineH = lineH;
    // draw_y counts from header_h above the grid's y: with y 100, header 20, draw_y 60 and a list
    // scrolled by -50, the top is 100 - 20 + 60 - 50 = 90.
    b.top = my - header + FIELD_NUM(item, draw_y) + offset;
    b.bottom = b.top + lineH;
    b.left = mx + FIELD_NUM(item, draw_x);
    b.width = FIELD_NUM(item, w);
    // The indent shortens only the right edge; width keeps the full value, and JoinToItem takes
    // its middle from that.
    b.right = b.left + b.width - FIELD_NUM(item, indent);
    return b;
}

GridBox MonthGrid(CInstance* self, CInstance* other) {
    // Without an ob_month instance the box stays all zero.
    GridBox g;
    KVL_WITH(double(assets::object::ob_month)) {
        g.x = KVL_BUILTIN(x).AsReal();
        g.y = KVL_BUILTIN(y).AsReal();
        g.w = POPUP_NUM(w);
        g.h = POPUP_NUM(h);
        break;
    }
    return g;
}

void JoinToItem(CInstance* self, [[maybe_unused]] CInstance* other, const ItemBox& item) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w), h = POPUP_NUM(h);
    double x1, y1, x2, y2;
    // The comparisons are strict, so a pop-up whose top equals the item's bottom is not below it
    // and goes on to the side tests.
    if (y > item.bottom) {
        // From the middle of the item's bottom edge to the middle of the pop-up's top edge: an
        // item at left 100, width 80, bottom 140 and a pop-up at x 200, y 180, w 100 give (140,
        // 140) to (250, 180).
        x1 = item.left + item.width / 2, y1 = item.bottom, x2 = x + w / 2, y2 = y;
    } else if (y + h < item.top) {
        x1 = item.left + item.width / 2, y1 = item.top, x2 = x + w / 2, y2 = y + h;
    } else if (x > item.right) {
        x1 = item.right, y1 = item.top + item.lineH / 2, x2 = x, y2 = y + h / 2;
    } else if (x + w < item.left) {
        x1 = item.left, y1 = item.top + item.lineH / 2, x2 = x + w, y2 = y + h / 2;
    } else {
        // The four ends keep their old values here; DrawPopupFrame reads them only while this flag
        // is set.
        KVL_SELF(draw_connector) = false;
        return;
    }
    KVL_SELF(draw_connector_x1) = x1;
    KVL_SELF(draw_connector_y1) = y1;
    KVL_SELF(draw_connector_x2) = x2;
    KVL_SELF(draw_connector_y2) = y2;
    KVL_SELF(draw_connector) = true;
}

void ClosePopup(CInstance* self, CInstance* other) {
    // The item must be marked before active_event is cleared, since afterwards the pop-up no
    // longer names it. The user event comes last and so runs with active_event already noone.
    KVL_WITH(TAVRIN_SELF_OR(active_event, double(noone))) KVL_SELF(update) = true;
    KVL_SELF(active_event) = double(noone);
    KVL_CALL(event_user, 0);
}

bool PointerOnCloseBox(CInstance* self, CInstance* other) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w), mid = Mid(self, other);
    return Within(KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal(), x + w - mid, y, x + w, y + mid);
}

void StartTitleDrag(CInstance* self, CInstance* other) {
    double sx = -1, sy = -1;
    // The press position decides, not the current pointer, which has already moved at least
    // drag_distance when a drag starts and may have left the title bar.
    KVL_WITH(double(assets::object::ob_gestures)) {
        sx = POPUP_NUM(start_pos_x);
        sy = POPUP_NUM(start_pos_y);
        break;
    }
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w), mid = Mid(self, other);
    if (!Within(sx, sy, x, y, x + w - mid, y + mid)) return;
    KVL_SELF(dragging) = true;
    // The grip keeps its place under the pointer: a press at 130 on a pop-up at x 100 stores 30,
    // and FollowTitleDrag then puts x at 120 when the pointer is at 150.
    KVL_SELF(x_offset) = sx - x;
    KVL_SELF(y_offset) = sy - y;
}

bool FollowTitleDrag(CInstance* self, [[maybe_unused]] CInstance* other) {
    if (!(Num(TAVRIN_SELF_OR(dragging, false)) > 0.5)) return false;
    KVL_BUILTIN(x) = KVL_BUILTIN(mouse_x).AsReal() - POPUP_NUM(x_offset);
    KVL_BUILTIN(y) = KVL_BUILTIN(mouse_y).AsReal() - POPUP_NUM(y_offset);
    return true;
}

void PlaceChecklist(CInstance* self, CInstance* other, const VXRValue& tasks, double x, double y) {
    KVL_WITH(tasks) {
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        // Taken while self is the checklist; inside the nested block w would be the scroll bar's
        // own width.
        const double right = x + POPUP_NUM(w);
        KVL_WITH(TAVRIN_SELF_OR(scrollbar_id, double(noone))) {
            KVL_BUILTIN(x) = right;
            KVL_BUILTIN(y) = y;
        }
        // Raised after the move, so that the rows are laid out from the new position.
        KVL_CALL(event_user, 0);
    }
}

void DrawPopupFrame(CInstance* self, CInstance* other, const VXRValue& colour, const VXRValue& title, double h) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = POPUP_NUM(w), mid = Mid(self, other);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary).Get());
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, true);
    KVL_CALL(draw_rectangle, x, y, x + w, y + mid, false);
    if (Num(TAVRIN_SELF_OR(draw_connector, false)) > 0.5)
        KVL_CALL(draw_line_width, POPUP_NUM(draw_connector_x1), POPUP_NUM(draw_connector_y1),
                 POPUP_NUM(draw_connector_x2), POPUP_NUM(draw_connector_y2), 3);
    // Filled before the glyph is drawn, which would otherwise be covered.
    if (PointerOnCloseBox(self, other)) {
        KVL_CALL(draw_set_colour, 200);
        KVL_CALL(draw_rectangle, x + w - mid, y, x + w, y + mid, false);
    }
    const VXRValue textColor = KVL_CALL_SCRIPT(sc_text_color, colour);
    KVL_CALL(draw_set_colour, textColor);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button).Get());
    KVL_CALL(draw_set_valign, fa_middle);
    // Leaves 5 free on both sides of the title: with w 300 and mid 40 the text may be 250 wide,
    // from x + 5 to x + 255, and the close box begins at x + 260.
    KVL_CALL(draw_text, x + 5, y + mid / 2, KVL_CALL_SCRIPT(sc_text_clip, title, w - mid - 10));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main).Get());
    // The cross is inset by a quarter of the box, 10 for a mid of 40, and takes the title's text
    // colour, which is still set.
    const double m = mid / 4;
    KVL_CALL(draw_line_width, x + w - mid + m, y + m, x + w - m, y + mid - m, 2);
    KVL_CALL(draw_line_width, x + w - m, y + m, x + w - mid + m, y + mid - m, 2);
}

}  // namespace tavrin::widgets
