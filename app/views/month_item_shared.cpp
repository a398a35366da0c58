#include <algorithm>
#include <cmath>

#include "app/code.h"
#include "app/views/month_item_shared.h"

namespace tavrin::views {

namespace {

using namespace assets::object;

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

// The running item stands on the day whose pop-up is open (I1).
bool OnPopupDay(CInstance* self, [[maybe_unused]] CInstance* other, double viewStart, double showMore) {
    return showMore != -1 && Num(TAVRIN_SELF_OR(start_date, -1.0), -1) - viewStart == showMore;
}

double Clamp(double v, double low, double high) { return std::min(high, std::max(low, v)); }

void Fill(CInstance* self, [[maybe_unused]] CInstance* other, double colour, double x1, double y1, double x2,
          double y2) {
    KVL_CALL(draw_set_colour, colour);
    KVL_CALL(draw_rectangle, x1, y1, x2, y2, false);
}

// The caption and the icon square of an item whose top-left is (x, y), in
// the text colour of `textOn`, the square in `square` and, under the
// pointer, in `hover`.
void Face(CInstance* self, CInstance* other, const MonthItemPlace& p, const MonthItemLook& k, double x, double y,
          double textOn, double square, double hover) {
    if (k.minimised) return;
    const double W = p.rect.right - p.rect.left, H = k.height, M = VIEWS_GLOBAL_NUM(event_height_max);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, textOn));
    KVL_CALL(draw_text, x + 11, y, k.caption.c_str());
    if (!k.hasIcon || (k.due == -1 && k.completed == -1)) return;
    Fill(self, other, square, x + W - M, y + 1, x + W - 1, y + M);
    double icon = double(assets::sprite::sp_completed_date);
    if (k.due != -1) {
        if (p.icon.Holds(MouseX(self, other), MouseY(self, other)))
            Fill(self, other, hover, x + W - H - 1, y + 1, x + W - 1, y + H - 1);
        icon = double(assets::sprite::sp_due_date);
    }
    KVL_CALL(draw_sprite_stretched_ext, icon, -1, x + W - H + 1, y + 2, H - 2, H - 2,
             KVL_CALL(merge_color, 8421504.0, KVL_CALL_SCRIPT(sc_text_color, k.colour), 0.5), 1);
}

// The overlay's own surface at (w x h), made or resized; false when it
// cannot be had.
VXRValue OverlaySurface(CInstance* self, [[maybe_unused]] CInstance* other, double w, double h) {
    VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        surface = KVL_CALL(surface_create, w + 1, h + 1);
        KVL_SELF(surface) = surface;
    } else if (Num(KVL_CALL(surface_get_width, surface)) != std::floor(w) ||
               Num(KVL_CALL(surface_get_height, surface)) != std::floor(h)) {
        KVL_CALL(surface_resize, surface, w, h);
    }
    return surface;
}

}  // namespace

MonthFrame ReadMonth(CInstance* self, CInstance* other) {
    MonthFrame m;
    m.month = One(self, other, double(ob_month));
    if (!Live(self, other, m.month)) return m;
    m.x = Num(KVL_FIELD(m.month, x).Get());
    m.y = Num(KVL_FIELD(m.month, y).Get());
    m.w = VIEWS_NUM(m.month, w, 0);
    m.h = VIEWS_NUM(m.month, h, 0);
    m.header = VIEWS_NUM(m.month, header_h, 0);
    m.start = VIEWS_NUM(m.month, view_start_date, 0);
    m.showMore = VIEWS_NUM(m.month, show_more, -1);
    m.itemsShown = VIEWS_NUM(m.month, items_max_shown, 0);
    return m;
}

MonthItemPlace PlaceOf(CInstance* self, CInstance* other, const MonthFrame& m, double height, bool minimised) {
    MonthItemPlace p;
    p.inPopup = OnPopupDay(self, other, m.start, m.showMore);
    if (p.inPopup) {
        const VXRValue popup = One(self, other, double(ob_month_day_window));
        if (Live(self, other, popup)) p.offset = Num(KVL_FIELD(popup, y).Get()) - VIEWS_NUM(popup, y_start, 0);
    }
    p.inCell = Num(TAVRIN_SELF_OR(draw_order, -1.0), -1) + (minimised ? 0 : 1) < m.itemsShown;
    p.rect.left = m.x + Num(TAVRIN_SELF_OR(draw_x, 0.0));
    p.rect.right = p.rect.left + Num(TAVRIN_SELF_OR(w, 0.0)) - Num(TAVRIN_SELF_OR(indent, 10.0));
    p.rect.top = m.y - m.header + Num(TAVRIN_SELF_OR(draw_y, 0.0)) + p.offset;
    p.rect.bottom = p.rect.top + height;
    p.icon = {p.rect.right - height - 1, p.rect.top + 1, p.rect.right - 1, p.rect.bottom - 1};
    return p;
}

bool DetailsShowing(CInstance* self, CInstance* other, double object) {
    const VXRValue details = One(self, other, object);
    return Live(self, other, details) && Live(self, other, TAVRIN_FIELD_OR(details, active_event, kNoone));
}

bool DetailsShowingSelf(CInstance* self, CInstance* other, double object) {
    const VXRValue details = One(self, other, object);
    return Live(self, other, details) &&
           Num(TAVRIN_FIELD_OR(details, active_event, kNoone), -4) == Num(KVL_BUILTIN(id).Get(), -1);
}

bool AnyDetailsShowing(CInstance* self, CInstance* other) {
    return DetailsShowing(self, other, double(ob_calendar_event_details)) ||
           DetailsShowing(self, other, double(ob_course_event_details)) ||
           DetailsShowing(self, other, double(ob_chore_event_details));
}

bool PointerOnDayPopup(CInstance* self, CInstance* other) {
    const VXRValue popup = One(self, other, double(ob_month_day_window));
    if (!Live(self, other, popup) || !Flag(KVL_FIELD(popup, visible).Get())) return false;
    // Its rectangle as sc_mouse tests it, read with care: a pop-up not yet
    // opened may have no size.
    const double x = VIEWS_NUM(popup, x, 0), y = VIEWS_NUM(popup, y, 0);
    return Rect{x, y, x + VIEWS_NUM(popup, w, -1), y + VIEWS_NUM(popup, h, -1)}.Holds(MouseX(self, other),
                                                                                      MouseY(self, other));
}

bool ClickReaches(CInstance* self, CInstance* other, const MonthItemPlace& p) {
    if (AnyDetailsShowing(self, other)) return false;
    if (!p.inPopup && PointerOnDayPopup(self, other)) return false;
    return p.inCell || p.inPopup;
}

double GridDayAt(double px, double py, double x, double y, double w, double h, double viewStart) {
    const double column = std::clamp(std::floor((px - x) / (w / 7)), 0.0, 6.0);
    const double row = std::clamp(std::floor((py - y) / (h / 6)), 0.0, 5.0);
    // (A grid of no size puts every point on its first day.)
    return viewStart + (std::isnan(row) ? 0 : row) * 7 + (std::isnan(column) ? 0 : column);
}

void HoverStep(CInstance* self, CInstance* other, const Rect& rect) {
    const bool was = Flag(TAVRIN_SELF_OR(mouse_hover, false));
    const bool now = rect.Holds(MouseX(self, other), MouseY(self, other));
    KVL_SELF(mouse_hover) = now;
    if (now != was) KVL_SELF(update) = true;
}

void PopupDepth(CInstance* self, CInstance* other) {
    const MonthFrame m = ReadMonth(self, other);
    const bool inPopup = OnPopupDay(self, other, m.start, m.showMore);
    const double base = Num(TAVRIN_SELF_OR(depth_start, 0.0));
    KVL_BUILTIN(depth) = inPopup ? base - 2 : base;
}

void RepaintOverPopup(CInstance* self, CInstance* other) {
    const VXRValue month = One(self, other, double(ob_month));
    const double showMore = VIEWS_NUM(month, show_more, -1);
    if (showMore == -1 || !OnPopupDay(self, other, VIEWS_NUM(month, view_start_date, 0), showMore)) return;
    KVL_SELF(update) = true;
    KVL_CALL(event_perform, ev_draw, 72);
}

void OpenDetails(CInstance* self, CInstance* other, const MonthFrame& m, double object) {
    const VXRValue details = One(self, other, object);
    if (!Live(self, other, details)) return;
    const double mx = MouseX(self, other), my = MouseY(self, other);
    KVL_FIELD(details, active_event) = KVL_BUILTIN(id).Get();
    KVL_FIELD(details, x) = Clamp(mx, m.x, m.x + m.w - VIEWS_NUM(details, w, 0));
    KVL_FIELD(details, y) = Clamp(my, m.y, m.y + m.h - VIEWS_NUM(details, h, 0));
}

bool WantsPaint(CInstance* self, CInstance* other) {
    if (!Flag(TAVRIN_SELF_OR(update, true)) && !Flag(VIEWS_NUM(One(self, other, double(ob_month)), update, 0)))
        return false;
    if (!Flag(TAVRIN_SELF_OR(mouse_hover, false))) KVL_SELF(update) = false;
    return true;
}

void PaintMonthItem(CInstance* self, CInstance* other, const MonthFrame& m, const MonthItemPlace& p,
                    const MonthItemLook& k) {
    double ox = m.x, oy = m.y - m.header;
    if (!p.inPopup) {
        const VXRValue target = VIEWS_NUM(m.month, surface, -1);
        if (!tavrin::IsIndexValue(target) || !bool(KVL_CALL(surface_exists, target))) return;
        KVL_CALL(surface_set_target, target);
        ox = oy = 0;
    }
    const double X = ox + Num(TAVRIN_SELF_OR(draw_x, 0.0)), Y = oy + Num(TAVRIN_SELF_OR(draw_y, 0.0)) + p.offset;
    const double W = p.rect.right - p.rect.left, H = k.height;
    const VXRValue primary = KVL_GLOBAL(primary).Get();
    const double highlight = VIEWS_GLOBAL_NUM(alpha_highlight);
    KVL_CALL(draw_set_halign, fa_left);
    const double c = k.selectedBar ? Num(KVL_CALL_SCRIPT(sc_color_selected, k.colour)) : k.colour;
    Fill(self, other, c, X, Y, X + W, Y + H);
    const double pw = W * k.done;
    const bool overlay = k.done > 0 && pw >= 1;  // I2
    VXRValue surface;
    if (overlay) {
        surface = OverlaySurface(self, other, pw, H);
        const double f =
            k.selectedOverlay
                ? Num(KVL_CALL(merge_color, KVL_CALL_SCRIPT(sc_color_selected, k.colour), primary, 1 - 2 * highlight))
                : Num(KVL_CALL(merge_color, primary, k.colour, highlight));
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, f);
        Face(self, other, p, k, 0, 0, Num(primary), f, Num(KVL_CALL(merge_color, primary, k.colour, highlight * 0.5)));
        KVL_CALL(surface_reset_target);
    }
    Face(self, other, p, k, X, Y, k.colour, c, k.colour);
    if (overlay) KVL_CALL(draw_surface, surface, X, Y);
    KVL_CALL(draw_set_colour, k.overdue ? 255.0 : Num(primary));
    KVL_CALL(draw_rectangle, X + 1, Y + 1, X + W - 1, Y + H - 1, true);
    if (!p.inPopup) KVL_CALL(surface_reset_target);
}

}  // namespace tavrin::views
