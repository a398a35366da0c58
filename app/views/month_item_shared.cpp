/*
 * Places, hit-tests and paints the items of the month grid and keeps the small state that decides
 * when they are painted again. A caller reads the controller once with ReadMonth, turns that into
 * a rectangle with PlaceOf, and hands both to the click tests or to the painters. An item on the
 * open pop-up's day is drawn directly in room coordinates, any other into the month's surface.
 * PaintAssignmentsIntoGrid does the latter for all waiting assignment bars in one pass and marks
 * them, and TakePaintedInGrid reads that mark back once. The `update` flag and the remembered
 * overlay size live on each item, so both ways of painting share them.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/month_item_shared.h"

namespace tavrin::views {

namespace {

using namespace assets::object;

// The width of the grid's overlay atlas (pixels); its height grows with the
// overlays of a pass.
constexpr double kOverlayAtlasWidth = 1024;

double MouseX(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_x).Get()); }
double MouseY(CInstance* self, [[maybe_unused]] CInstance* other) { return Num(KVL_BUILTIN(mouse_y).Get()); }

// The running item stands on the day whose pop-up is open (I1).
bool OnPopupDay(CInstance* self, [[maybe_unused]] CInstance* other, double viewStart, double showMore) {
    // The -1 test is needed because an item dated the day before the view starts also has the
    // difference -1, and would match a closed pop-up. With viewStart 20000 and showMore 10, only
    // items starting on day 20010 pass.
    return showMore != -1 && Num(TAVRIN_SELF_OR(start_date, -1.0), -1) - viewStart == showMore;
}

// The upper bound is applied last, so it wins when the bounds cross.
double Clamp(double v, double low, double high) { return std::min(high, std::max(low, v)); }

// Leaves the drawing colour set to `colour`; whatever is drawn next must set its own.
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
    // A minimised item is a plain bar, with neither caption nor icon.
    if (k.minimised) return;
    const double W = p.rect.right - p.rect.left, H = k.height, M = VIEWS_GLOBAL_NUM(event_height_max);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, textOn));
    KVL_CALL(draw_text, x + 11, y, k.caption.c_str());
    // An icon needs a due or a completed date; when both are set, the due icon is the one drawn.
    if (!k.hasIcon || (k.due == -1 && k.completed == -1)) return;
    // Drawn after the caption, so that text running as far as the icon is covered by the square.
    Fill(self, other, square, x + W - M, y + 1, x + W - 1, y + M);
    double icon = double(assets::sprite::sp_completed_date);
    if (k.due != -1) {
        // The pointer is tested against p.icon, which is in room coordinates; x and y may belong
        // to a surface and cannot be compared with the mouse. Only the due icon reacts to the
        // pointer.
        if (p.icon.Holds(MouseX(self, other), MouseY(self, other)))
            Fill(self, other, hover, x + W - H - 1, y + 1, x + W - 1, y + H - 1);
        icon = double(assets::sprite::sp_due_date);
    }
    KVL_CALL(draw_sprite_stretched_ext, icon, -1, x + W - H + 1, y + 2, H - 2, H - 2,
             KVL_CALL(merge_color, 8421504.0, KVL_CALL_SCRIPT(sc_text_color, k.colour), 0.5), 1);
}

// I3: the overlay's size after a paint asking (w x h), from the size it had:
// its own surface's, or the one the grid's pass gave it.
struct OverlaySize {
    int w = 0, h = 0;
};
// The first size is one pixel larger than asked, and later ones are the plain floor. Asking for
// 50.4 x 20 gives 51 x 21 at first, 50 x 20 at the next paint, and then stays there.
OverlaySize NextOverlaySize(CInstance* self, [[maybe_unused]] CInstance* other, double w, double h) {
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    double had = -1, hadH = -1;
    // A live surface is the authority on its size. When it is gone or was given up to the grid's
    // pass, the remembered overlay_w and overlay_h stand in, so the sequence does not start over.
    if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface))) {
        had = Num(KVL_CALL(surface_get_width, surface));
        hadH = Num(KVL_CALL(surface_get_height, surface));
    } else {
        had = Num(TAVRIN_SELF_OR(overlay_w, -1.0), -1);
        hadH = Num(TAVRIN_SELF_OR(overlay_h, -1.0), -1);
    }
    if (had < 0) return {int(std::floor(w + 1)), int(std::floor(h + 1))};
    if (had != std::floor(w) || hadH != std::floor(h)) return {int(std::floor(w)), int(std::floor(h))};
    return {int(had), int(hadH)};
}
void KeepOverlaySize(CInstance* self, [[maybe_unused]] CInstance* other, const OverlaySize& size) {
    KVL_SELF(overlay_w) = double(size.w);
    KVL_SELF(overlay_h) = double(size.h);
}

// The overlay's own surface for a paint asking (w x h), made or resized
// (I3).
VXRValue OverlaySurface(CInstance* self, [[maybe_unused]] CInstance* other, double w, double h) {
    // Worked out before any surface is made, since the answer depends on the size of the one that
    // exists now.
    const OverlaySize size = NextOverlaySize(self, other, w, h);
    VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    // Surfaces can be lost at any time, so a stored index is not enough and its existence is
    // checked at each paint.
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        surface = KVL_CALL(surface_create, size.w, size.h);
        KVL_SELF(surface) = surface;
    } else if (Num(KVL_CALL(surface_get_width, surface)) != size.w ||
               Num(KVL_CALL(surface_get_height, surface)) != size.h) {
        KVL_CALL(surface_resize, surface, size.w, size.h);
    }
    KeepOverlaySize(self, other, size);
    return surface;
}

// How the bar of a paint is coloured: its fill, and the overlay's fill and
// hovered square when the done share makes one (I2).
struct BarColours {
    double fill = 0;
    bool overlay = false;
    double overlayFill = 0, overlayHover = 0, primary = 0;
};
BarColours ColoursOf(CInstance* self, CInstance* other, const MonthItemPlace& p, const MonthItemLook& k) {
    BarColours b;
    b.primary = Num(KVL_GLOBAL(primary).Get());
    const double highlight = VIEWS_GLOBAL_NUM(alpha_highlight);
    b.fill = k.selectedBar ? Num(KVL_CALL_SCRIPT(sc_color_selected, k.colour)) : k.colour;
    const double pw = (p.rect.right - p.rect.left) * k.done;
    // An overlay narrower than a pixel is dropped, which also keeps its floored width at 1 or
    // more. A bar 15 wide with done 0.05 gives 0.75 and has none; 140 wide gives 7 and has one.
    b.overlay = k.done > 0 && pw >= 1;  // I2
    // Without an overlay its two colours stay 0 and must not be used.
    if (!b.overlay) return b;
    // The last argument of merge_color is the share of the second colour. With alpha_highlight 0.1
    // a selected overlay is 0.8 primary and 0.2 selected colour, an unselected one 0.9 primary and
    // 0.1 item colour.
    b.overlayFill =
        k.selectedOverlay
            ? Num(KVL_CALL(merge_color, KVL_CALL_SCRIPT(sc_color_selected, k.colour), b.primary, 1 - 2 * highlight))
            : Num(KVL_CALL(merge_color, b.primary, k.colour, highlight));
    b.overlayHover = Num(KVL_CALL(merge_color, b.primary, k.colour, highlight * 0.5));
    return b;
}

// The overlay's picture with its top-left at (x, y) of the current target:
// its fill over (w x h) and the face in its colours.
void PaintOverlay(CInstance* self, CInstance* other, const MonthItemPlace& p, const MonthItemLook& k,
                  const BarColours& b, double x, double y) {
    // Draws the face alone, so the background must already be down: PaintMonthItem clears the
    // surface to overlayFill, and the grid's pass fills the atlas cell.
    Face(self, other, p, k, x, y, b.primary, b.overlayFill, b.overlayHover);
}

// The bar at (X, Y) of the current target: fill, face, the overlay as
// `drawOverlay` puts it there, outline.
template <class DrawOverlay>
void PaintBar(CInstance* self, CInstance* other, const MonthItemPlace& p, const MonthItemLook& k, const BarColours& b,
              double X, double Y, DrawOverlay&& drawOverlay) {
    const double W = p.rect.right - p.rect.left, H = k.height;
    Fill(self, other, b.fill, X, Y, X + W, Y + H);
    // The full face goes down first. The overlay repeats it from the same corner in other colours,
    // so the caption appears to change colour where the done share ends.
    Face(self, other, p, k, X, Y, k.colour, b.fill, k.colour);
    if (b.overlay) drawOverlay();
    // The outline comes last, or the overlay would hide its left part.
    KVL_CALL(draw_set_colour, k.overdue ? 255.0 : b.primary);
    KVL_CALL(draw_rectangle, X + 1, Y + 1, X + W - 1, Y + H - 1, true);
}

}  // namespace

MonthFrame ReadMonth(CInstance* self, CInstance* other) {
    MonthFrame m;
    m.month = One(self, other, double(ob_month));
    // With no live controller the frame comes back with its defaults, so callers that need the
    // grid must test m.month.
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
        // An item on the pop-up moves with it: the offset is how far the pop-up has travelled from
        // y_start. Opened at 200 and now at 170, it lifts its items by 30.
        if (Live(self, other, popup)) p.offset = Num(KVL_FIELD(popup, y).Get()) - VIEWS_NUM(popup, y_start, 0);
    }
    // An item that is not minimised needs the next row as well: with itemsShown 4, draw_order 3
    // fits only when minimised.
    p.inCell = Num(TAVRIN_SELF_OR(draw_order, -1.0), -1) + (minimised ? 0 : 1) < m.itemsShown;
    p.rect.left = m.x + Num(TAVRIN_SELF_OR(draw_x, 0.0));
    p.rect.right = p.rect.left + Num(TAVRIN_SELF_OR(w, 0.0)) - Num(TAVRIN_SELF_OR(indent, 10.0));
    // draw_y counts from the top of the header, so the header's height is taken off.
    // PaintMonthItem uses the same origin for items on the pop-up, and the two must agree or
    // clicks miss the drawn bar.
    p.rect.top = m.y - m.header + Num(TAVRIN_SELF_OR(draw_y, 0.0)) + p.offset;
    p.rect.bottom = p.rect.top + height;
    // Matches the hover square drawn in Face; change both together.
    p.icon = {p.rect.right - height - 1, p.rect.top + 1, p.rect.right - 1, p.rect.bottom - 1};
    return p;
}

bool DetailsShowing(CInstance* self, CInstance* other, double object) {
    const VXRValue details = One(self, other, object);
    // The details instance may exist with nothing open, so it counts as showing only while its
    // active_event is itself live.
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
    // A missing size reads as -1, which puts the right and bottom edges before the left and top
    // ones instead of making a one-point rectangle.
    return Rect{x, y, x + VIEWS_NUM(popup, w, -1), y + VIEWS_NUM(popup, h, -1)}.Holds(MouseX(self, other),
                                                                                      MouseY(self, other));
}

bool ClickReaches(CInstance* self, CInstance* other, const MonthItemPlace& p) {
    if (AnyDetailsShowing(self, other)) return false;
    // The pop-up shields the items beneath it, while items belonging to its own day still get the
    // click.
    if (!p.inPopup && PointerOnDayPopup(self, other)) return false;
    // Items that do not fit in their cell are not drawn as reachable bars there, so they take
    // clicks only through the pop-up.
    return p.inCell || p.inPopup;
}

double GridDayAt(double px, double py, double x, double y, double w, double h, double viewStart) {
    // Points outside the grid go to the nearest column and row. For a 700 x 600 grid at (0, 0)
    // with viewStart 20000, the point (750, -20) gives column 6, row 0, day 20006.
    const double column = std::clamp(std::floor((px - x) / (w / 7)), 0.0, 6.0);
    const double row = std::clamp(std::floor((py - y) / (h / 6)), 0.0, 5.0);
    // (A grid of no size puts every point on its first day.)
    return viewStart + (std::isnan(row) ? 0 : row) * 7 + (std::isnan(column) ? 0 : column);
}

void HoverStep(CInstance* self, CInstance* other, const Rect& rect) {
    const bool was = Flag(TAVRIN_SELF_OR(mouse_hover, false));
    const bool now = rect.Holds(MouseX(self, other), MouseY(self, other));
    KVL_SELF(mouse_hover) = now;
    // Entering and leaving both ask for a paint; the one on leaving removes the hover look, since
    // WantsPaint stops repeating once the pointer is gone.
    if (now != was) KVL_SELF(update) = true;
}

void PopupDepth(CInstance* self, CInstance* other) {
    const MonthFrame m = ReadMonth(self, other);
    const bool inPopup = OnPopupDay(self, other, m.start, m.showMore);
    const double base = Num(TAVRIN_SELF_OR(depth_start, 0.0));
    // A lower depth is drawn in front. It is computed from depth_start each time, so repeated
    // calls do not add up.
    KVL_BUILTIN(depth) = inPopup ? base - 2 : base;
}

void RepaintOverPopup(CInstance* self, CInstance* other) {
    const VXRValue month = One(self, other, double(ob_month));
    const double showMore = VIEWS_NUM(month, show_more, -1);
    if (showMore == -1 || !OnPopupDay(self, other, VIEWS_NUM(month, view_start_date, 0), showMore)) return;
    // Set before the draw event runs, because a paint that asks WantsPaint would otherwise be
    // refused.
    KVL_SELF(update) = true;
    KVL_CALL(event_perform, ev_draw, 72);
}

void OpenDetails(CInstance* self, CInstance* other, const MonthFrame& m, double object) {
    const VXRValue details = One(self, other, object);
    if (!Live(self, other, details)) return;
    const double mx = MouseX(self, other), my = MouseY(self, other);
    KVL_FIELD(details, active_event) = KVL_BUILTIN(id).Get();
    // The panel opens at the pointer but is kept inside the month: with the month at 0, 700 wide,
    // and a panel 300 wide, a click at 600 places it at 400. A panel wider than the month lines up
    // with its right edge.
    KVL_FIELD(details, x) = Clamp(mx, m.x, m.x + m.w - VIEWS_NUM(details, w, 0));
    KVL_FIELD(details, y) = Clamp(my, m.y, m.y + m.h - VIEWS_NUM(details, h, 0));
}

bool WantsPaint(CInstance* self, CInstance* other) {
    if (!Flag(TAVRIN_SELF_OR(update, true)) && !Flag(VIEWS_NUM(One(self, other, double(ob_month)), update, 0)))
        return false;
    // Asking uses up the request, so call this once per paint. While the item is hovered the flag
    // stays set, so the icon square keeps following the pointer.
    if (!Flag(TAVRIN_SELF_OR(mouse_hover, false))) KVL_SELF(update) = false;
    return true;
}

void PaintMonthItem(CInstance* self, CInstance* other, const MonthFrame& m, const MonthItemPlace& p,
                    const MonthItemLook& k) {
    // Room coordinates for an item on the pop-up; inside the grid's surface the origin becomes 0
    // below.
    double ox = m.x, oy = m.y - m.header;
    if (!p.inPopup) {
        const VXRValue target = VIEWS_NUM(m.month, surface, -1);
        if (!tavrin::IsIndexValue(target) || !bool(KVL_CALL(surface_exists, target))) return;
        KVL_CALL(surface_set_target, target);
        ox = oy = 0;
    }
    const double X = ox + Num(TAVRIN_SELF_OR(draw_x, 0.0)), Y = oy + Num(TAVRIN_SELF_OR(draw_y, 0.0)) + p.offset;
    const double W = p.rect.right - p.rect.left, H = k.height;
    KVL_CALL(draw_set_halign, fa_left);
    const BarColours b = ColoursOf(self, other, p, k);
    VXRValue surface;
    // The overlay is painted completely before the bar. Targets nest, so the reset returns to the
    // grid's surface, or to the screen for an item on the pop-up.
    if (b.overlay) {
        surface = OverlaySurface(self, other, W * k.done, H);
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, b.overlayFill);
        PaintOverlay(self, other, p, k, b, 0, 0);
        KVL_CALL(surface_reset_target);
    }
    PaintBar(self, other, p, k, b, X, Y, [&] { KVL_CALL(draw_surface, surface, X, Y); });
    // Undoes the surface_set_target above, which ran only for items off the pop-up.
    if (!p.inPopup) KVL_CALL(surface_reset_target);
}

void PaintAssignmentsIntoGrid(CInstance* self, CInstance* other) {
    const VXRValue target = KVL_SELF(surface).Get();
    if (!tavrin::IsIndexValue(target) || !bool(KVL_CALL(surface_exists, target))) return;
    const MonthFrame m = ReadMonth(self, other);
    if (!Live(self, other, m.month)) return;
    // The bars this pass paints, and the atlas cell of each one's overlay.
    struct Bar {
        double id = -4;
        MonthItemPlace p;
        MonthItemLook k;
        BarColours b;
        OverlaySize size;
        double cellX = 0, cellY = 0, cellW = 0, cellH = 0;
    };
    std::vector<Bar> bars;
    const double E = VIEWS_GLOBAL_NUM(event_height_max);
    double shelfX = 0, shelfY = 0, shelfH = 0;
    KVL_WITH(double(ob_month_course_event)) {
        if (!WantsPaint(self, other)) continue;
        Bar bar;
        // Items on the pop-up's day are left out, since they must be drawn over the pop-up and not
        // into the grid's surface.
        if (!AssignmentLook(self, other, m, &bar.p, &bar.k) || bar.p.inPopup) continue;
        bar.id = Num(KVL_BUILTIN(id).Get());
        bar.b = ColoursOf(self, other, bar.p, bar.k);
        if (bar.b.overlay) {
            const double W = bar.p.rect.right - bar.p.rect.left;
            // Must come before FreeSurface, as it may read the size from the surface about to be
            // freed; KeepOverlaySize then stores the result for the next paint.
            bar.size = NextOverlaySize(self, other, W * bar.k.done, bar.k.height);
            // The item's own surface, if any, is made again at this size
            // when it next paints by itself.
            FreeSurface(self, other);
            KVL_SELF(surface) = -1.0;
            KeepOverlaySize(self, other, bar.size);
            // A cell holds all the face may draw (the icon square may
            // reach a row height below the bar) with a margin, so nothing
            // of one face reaches the part of another that is drawn.
            const double cellW = std::ceil(std::max(W, double(bar.size.w))) + 8;
            const double cellH = std::ceil(std::max({bar.k.height, E, double(bar.size.h)})) + 8;
            // Cells fill shelves from left to right, each as tall as its tallest cell. With cells
            // 500 wide, two stand at 0 and 500; a third would end at 1500, past 1024, and starts a
            // new shelf.
            if (shelfX + cellW > kOverlayAtlasWidth) {
                shelfX = 0;
                shelfY += shelfH;
                shelfH = 0;
            }
            bar.cellX = shelfX;
            bar.cellY = shelfY;
            bar.cellW = cellW;
            bar.cellH = cellH;
            shelfX += cellW;
            shelfH = std::max(shelfH, cellH);
        }
        // Set for bars without an overlay too, since this pass paints those as well.
        KVL_SELF(painted_in_grid) = true;
        bars.push_back(bar);
    }
    if (bars.empty()) return;

    // Every overlay first, into one atlas: a single change of target for
    // all of them instead of two for each.
    VXRValue atlas = KVL_SELF(overlay_atlas).Get();
    // Rounded up to steps of 64, so 130 becomes 192 and small changes need no resize. With no
    // overlays it is 0 and the atlas is left alone.
    const double atlasH = std::ceil((shelfY + shelfH) / 64) * 64;
    if (atlasH > 0) {
        if (!tavrin::IsIndexValue(atlas) || !bool(KVL_CALL(surface_exists, atlas))) {
            atlas = KVL_CALL(surface_create, kOverlayAtlasWidth, atlasH);
            KVL_SELF(overlay_atlas) = atlas;
        } else if (Num(KVL_CALL(surface_get_height, atlas)) < atlasH) {
            // The atlas grows but does not shrink. Losing its contents here does no harm, as each
            // pass redraws the cells it uses.
            KVL_CALL(surface_resize, atlas, kOverlayAtlasWidth, atlasH);
        }
        KVL_CALL(surface_set_target, atlas);
        KVL_CALL(draw_set_halign, fa_left);
        for (const Bar& bar : bars) {
            if (!bar.b.overlay) continue;
            KVL_WITH(bar.id) {
                // The cell filled opaque, as a clear of an own surface
                // leaves it.
                const double alpha = Num(KVL_CALL(draw_get_alpha));
                // Any transparency left by earlier drawing would let an old picture in the cell
                // show through, so alpha is 1 for the fill and restored afterwards.
                KVL_CALL(draw_set_alpha, 1);
                Fill(self, other, bar.b.overlayFill, bar.cellX, bar.cellY, bar.cellX + bar.cellW - 1,
                     bar.cellY + bar.cellH - 1);
                KVL_CALL(draw_set_alpha, alpha);
                PaintOverlay(self, other, bar.p, bar.k, bar.b, bar.cellX, bar.cellY);
            }
        }
        KVL_CALL(surface_reset_target);
    }

    // Set after the atlas is finished and its target reset, since the bars below read from it.
    KVL_CALL(surface_set_target, target);
    for (const Bar& bar : bars) {
        KVL_WITH(bar.id) {
            const double X = Num(TAVRIN_SELF_OR(draw_x, 0.0)), Y = Num(TAVRIN_SELF_OR(draw_y, 0.0));
            KVL_CALL(draw_set_halign, fa_left);
            PaintBar(self, other, bar.p, bar.k, bar.b, X, Y, [&] {
                // Copies just the overlay's own size out of the larger cell, which cuts the
                // full-width face down to the done share.
                KVL_CALL(draw_surface_part, atlas, bar.cellX, bar.cellY, bar.size.w, bar.size.h, X, Y);
            });
        }
    }
    KVL_CALL(surface_reset_target);
}

std::string ClippedCaption(CInstance* self, CInstance* other, const VXRValue& title, double width) {
    const std::string text = Text(title);
    const double font = Num(KVL_CALL(draw_get_font));
    const VXRValue kept = TAVRIN_SELF_OR(caption_clip, kNoone);
    // The length test rejects the fallback value before the first clip. Text, width and font must
    // all match, so the caller has to set the font before calling or the caption is looked up and
    // clipped for another one.
    if (Length(kept) == 4 && Text(Elem(kept, 0)) == text && Num(Elem(kept, 1)) == width &&
        Num(Elem(kept, 2)) == font)
        return Text(Elem(kept, 3));
    const std::string caption = Text(KVL_CALL_SCRIPT(sc_text_clip, text.c_str(), width));
    KVL_SELF(caption_clip) = kvl::Array{VXRValue(text.c_str()), width, font, VXRValue(caption.c_str())};
    return caption;
}

bool TakePaintedInGrid(CInstance* self, [[maybe_unused]] CInstance* other) {
    if (!Flag(TAVRIN_SELF_OR(painted_in_grid, false))) return false;
    // Cleared on reading, so the mark answers for one grid pass and a later call returns false
    // until the next pass sets it.
    KVL_SELF(painted_in_grid) = false;
    return true;
}

}  // namespace tavrin::views
