// The course editor's picture: at draw begin the item list is painted into
// the editor's own surface (headers, expand triangles, the due-date icon,
// field labels, separators, the "Delete item" zone, the drag ghost, or the
// hint of an empty list) while a redraw is due; at draw end the surface is
// shown with a frame. The widgets draw themselves into the same surface in
// between. Every item is drawn; those outside the view fall outside the
// surface.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/course_editor/editor_shared.h"
#include "app/text/smart_text_show.h"

namespace {

using namespace tavrin::course_editor;
using namespace assets::object;

constexpr double kGrey = 0x808080;
// Colours keep red in the low byte and blue in the high one, so 0x0000FF is red here.
constexpr double kRed = 0x0000FF;

// The result moves from a towards b as t grows: 0 gives a, 1 gives b, 0.25 is a quarter of the
// way.
VXRValue Merge(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& a, const VXRValue& b, double t) {
    return KVL_CALL(merge_color, a, b, t);
}
VXRValue TextColour(CInstance* self, CInstance* other, const VXRValue& background) {
    return KVL_CALL_SCRIPT(sc_text_color, background);
}

// (cx, cy) is the centre and g half the width. With cx 100, cy 20, g 5 and up, the base runs from
// 95 to 105 at y 25 and the tip is at (100, 15).
void Triangle(CInstance* self, [[maybe_unused]] CInstance* other, double cx, double cy, double g, bool up) {
    if (up)
        KVL_CALL(draw_triangle, cx - g, cy + g, cx + g, cy + g, cx, cy - g, false);
    else
        KVL_CALL(draw_triangle, cx - g, cy - g, cx + g, cy - g, cx, cy + g, false);
}

// Two short lines, 3 and 5 above the row's bottom edge: a bottom of 40 puts them at 37 and 35. The
// draw colour is left grey, so a caller that draws on must set its own.
void Grip(CInstance* self, [[maybe_unused]] CInstance* other, double itemW, double bottom, bool floorIt) {
    KVL_CALL(draw_set_colour, kGrey);
    for (const double d : {3.0, 5.0}) {
        const double y = floorIt ? std::floor(bottom - d) : bottom - d;
        KVL_CALL(draw_line, itemW / 2 - 10, y, itemW / 2 + 10, y);
    }
}

// `top` is the header's top within the surface, while the mouse and the widgets are in room
// coordinates. Hit tests therefore add x and y, and widget positions have them subtracted. The
// surface must already be the draw target.
void DrawItem(CInstance* self, CInstance* other, int i, double top, bool assignment) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = Num(TAVRIN_SELF_OR(w, 0.0)),
                 h = Num(TAVRIN_SELF_OR(h, 0.0)), itemW = Num(TAVRIN_SELF_OR(item_width, 0.0)),
                 itemH = Num(TAVRIN_SELF_OR(item_height, 0.0)), ehm = Ehm(self, other);
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    // The height of the open panel below the header; 0 means the item is closed.
    const double d = Num(Elem(KVL_SELF(dropdown).Get(), i));
    const bool open = d != 0, selected = Num(TAVRIN_SELF_OR(selected, -1.0), -1) == i;
    const VXRValue accent = KVL_GLOBAL(accent).Get(), primary = KVL_GLOBAL(primary).Get();
    const double alpha = Num(KVL_GLOBAL(alpha_highlight).Get());
    const VXRValue row = Elem(KVL_SELF(list).Get(), i);
    // Middle alignment: every text y below is the centre of its line.
    KVL_CALL(draw_set_valign, 1);
    KVL_CALL(draw_set_colour, kGrey);
    // Outlines header and panel together: a 40 high header with a 200 high panel gives a box 240
    // high.
    KVL_CALL(draw_rectangle, 0, std::floor(top), itemW, std::floor(top + itemH + d), true);
    // The row being dragged keeps only a line at its bottom edge. Its fill, grip and name are left
    // out here because Ghost draws them at the pointer.
    if (Truth(TAVRIN_SELF_OR(dragging, false)) && selected) {
        KVL_CALL(draw_line, 0, top + itemH, itemW, top + itemH);
    } else {
        // Four base colours: open rows use the accent, full when selected and a quarter towards
        // white otherwise; closed rows use the accent half way to white when selected, and
        // otherwise the primary colour lightly tinted with it.
        VXRValue fill = open ? (selected ? accent : Merge(self, other, accent, 0xFFFFFF, 0.25))
                             : (selected ? Merge(self, other, accent, 0xFFFFFF, 0.5) : Merge(self, other, primary, accent, alpha));
        // The hover area is cut to the visible box. With y 100, top -10 and a 40 high header, only
        // 100 to 130 reacts.
        if (mx >= x && mx <= x + itemW && my >= std::max(y, y + top) && my <= std::min(y + h, y + top + itemH))
            fill = Merge(self, other, fill, accent, alpha);
        KVL_CALL(draw_set_colour, fill);
        KVL_CALL(draw_rectangle, 0, top, itemW, top + itemH, false);
        Grip(self, other, itemW, top + itemH, true);
        // Chosen from the plain open or closed colour, so the name does not change colour when
        // hover or selection tints the row. It must follow Grip, which leaves grey set.
        KVL_CALL(draw_set_colour, TextColour(self, other, open ? accent : Merge(self, other, primary, accent, alpha)));
        KVL_CALL(draw_text, 5, std::floor(top + itemH / 2), Elem(row, 0));
    }
    // The expand button is a square as wide as the header is high, at the right end: with itemW
    // 400 and itemH 40 the triangle is centred at 380.
    const double g = ehm / 4, cx = itemW - itemH / 2, cy = top + itemH / 2;
    if (mx >= x + itemW - itemH && mx <= x + w && my >= y + top && my <= y + top + itemH) {
        // The hover shade goes against the header's own colour: with alpha 0.2 an open item gets
        // 0.6 of the accent and a closed one 0.4.
        KVL_CALL(draw_set_colour, Merge(self, other, primary, accent, open ? 1 - alpha * 2 : alpha * 2));
        KVL_CALL(draw_rectangle, w - itemH, top, w, top + itemH, false);
    }
    KVL_CALL(draw_set_colour, TextColour(self, other, open ? accent : Merge(self, other, primary, accent, alpha)));
    Triangle(self, other, cx, cy, g, open);
    // Field 3 is the due date, -1 for none. The icon takes the current draw colour, so it must
    // come after the text colour is set above. It sits in the square left of the expand button.
    if (assignment && Num(Elem(row, 3), -1) != -1)
        KVL_CALL(draw_sprite_stretched_ext, double(assets::sprite::sp_due_date), -1, itemW - itemH * 2,
                 top + std::floor((Hm(self, other) - ehm) / 2), ehm, ehm, KVL_CALL(draw_get_colour), 1);
    // Everything below belongs to the panel, which a closed item does not have.
    if (!open) return;
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    // The minutes field sits in slot 2 of an assignment and in slot 1 of a chore.
    const VXRValue minutes = SlotOf(self, other, i, assignment ? 2 : 1);
    if (Live(self, other, minutes)) {
        const double lx = Num(TAVRIN_FIELD_OR(minutes, w, 0.0)) + 10;
        // Subtracting the editor's y turns the widget's room position into a surface position; ehm
        // / 2 then reaches the middle of the field.
        KVL_CALL(draw_text, lx, std::floor(KVL_FIELD(minutes, y).AsReal() - y + ehm / 2), "(Approximate time in minutes)");
        if (assignment) {
            const VXRValue weight = SlotOf(self, other, i, 3);
            if (Live(self, other, weight))
                KVL_CALL(draw_text, lx, std::floor(KVL_FIELD(weight, y).AsReal() - y + ehm / 2), "(Grade weight)");
        } else {
            // Slot 2 of a chore holds an array of checkboxes, not a single widget.
            const VXRValue boxes = SlotOf(self, other, i, 2), start = SlotOf(self, other, i, 4);
            const int nb = Length(boxes);
            // The first and last boxes give the column its top and bottom, so both must be live;
            // otherwise the whole label column is skipped.
            if (nb > 0 && Live(self, other, Elem(boxes, 0)) && Live(self, other, Elem(boxes, nb - 1))) {
                // The label column: tinted red while nobody is assigned,
                // "Assign to:" centred on the checkboxes, an accent bar after it.
                const VXRValue first = Elem(boxes, 0), last = Elem(boxes, nb - 1);
                const double lw = KVL_CALL(string_width, "Assign to:").AsReal(), bar = 5 + lw + 5;
                const double fy = KVL_FIELD(first, y).AsReal() - y, ly = KVL_FIELD(last, y).AsReal() - y + ehm;
                bool anyone = false;
                // Stops at the first ticked box. A box that is not live counts as unticked.
                for (int k = 0; k < nb && !anyone; ++k)
                    anyone = Live(self, other, Elem(boxes, k)) && Truth(TAVRIN_FIELD_OR(Elem(boxes, k), value, false));
                if (!anyone) {
                    KVL_CALL(draw_set_colour, Merge(self, other, primary, kRed, alpha));
                    KVL_CALL(draw_rectangle, 0, fy, bar, ly, false);
                }
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
                // Boxes are ehm + 10 apart. Five boxes with ehm 30 span 190, and the text is
                // centred 4 * 40 / 2 + 15 = 95 below the first one's top.
                KVL_CALL(draw_text, 5, std::floor(fy + (nb - 1) * (ehm + 10) / 2 + ehm / 2), "Assign to:");
                KVL_CALL(draw_set_colour, accent);
                KVL_CALL(draw_line_width, bar, fy, bar, ly, 3);
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
            }
            if (Live(self, other, start)) {
                const double lw = KVL_CALL(string_width, "Chore dates:").AsReal();
                // Text is left-aligned, so its width is subtracted to make it end 5 before the
                // date widget.
                KVL_CALL(draw_text, std::floor(KVL_FIELD(start, x).AsReal() - x - 5 - lw),
                         std::floor(KVL_FIELD(start, y).AsReal() - y + ehm / 2), "Chore dates:");
            }
        }
    }
    KVL_CALL(draw_line, 0, std::floor(top + itemH), itemW, std::floor(top + itemH));
    KVL_CALL(draw_set_colour, kRed);
    const double dw = KVL_CALL(string_width, "Delete item").AsReal(), bottom = top + itemH + d;
    // The hot zone is the panel's bottom right corner, ehm high and 10 wider than the text: itemW
    // 400 and a text 80 wide give 310 to 400. The click event tests the same zone, so change both
    // together.
    if (mx >= x + itemW - dw - 10 && mx <= x + itemW && my >= y + bottom - ehm && my <= y + bottom &&
        tavrin::widgets::MouseOverSelf(self)) {
        KVL_CALL(draw_set_alpha, alpha);
        KVL_CALL(draw_rectangle, itemW - dw - 10, bottom - ehm, itemW, bottom, false);
        // Draw alpha is global state; left lowered, it would fade the text below and all items
        // after this one.
        KVL_CALL(draw_set_alpha, 1);
    }
    KVL_CALL(draw_text, std::floor(itemW - dw - 5), std::floor(bottom - Num(KVL_GLOBAL(event_height_min).Get())), "Delete item");
}

void Ghost(CInstance* self, CInstance* other) {
    const double itemH = Num(TAVRIN_SELF_OR(item_height, 0.0)), itemW = Num(TAVRIN_SELF_OR(item_width, 0.0)),
                 h = Num(TAVRIN_SELF_OR(h, 0.0)), ehm = Ehm(self, other);
    const int sel = int(Num(TAVRIN_SELF_OR(selected, -1.0), -1));
    // y_offset was stored at drag start as the row's top minus the press position, so the ghost
    // keeps its place under the pointer. It may rise a tenth of a row above the box but never
    // passes the bottom.
    const double top = std::min(h - itemH, std::max(-itemH * 0.1, Num(TAVRIN_SELF_OR(y_offset, 0.0)) +
                                                                     KVL_BUILTIN(mouse_y).AsReal() - KVL_BUILTIN(y).AsReal()));
    const VXRValue accent = KVL_GLOBAL(accent).Get();
    // Holds for the whole ghost, triangle and grip included, until it is put back to 1 at the end.
    KVL_CALL(draw_set_alpha, 0.4);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_color_selected, accent));
    KVL_CALL(draw_rectangle, 0, top, itemW, top + itemH, false);
    KVL_CALL(draw_set_colour, TextColour(self, other, accent));
    KVL_CALL(draw_text, 10, top + itemH / 2, Elem(Elem(KVL_SELF(list).Get(), sel), 0));
    Triangle(self, other, itemW - itemH / 2, top + itemH / 2, ehm / 4, Num(Elem(KVL_SELF(dropdown).Get(), sel)) != 0);
    Grip(self, other, itemW, top + itemH, false);
    KVL_CALL(draw_set_alpha, 1);
}

}  // namespace

KVL_EVENT(ob_course_editor, Draw, 72) {
    KVL_ENTER_EVENT();
    const double w = Num(TAVRIN_SELF_OR(w, 1.0)), h = Num(TAVRIN_SELF_OR(h, 1.0));
    // The runtime may drop a surface at any time, so this runs each frame, ahead of the early
    // return below.
    tavrin::widgets::EnsureSurface(self, other, w, h);
    tavrin::widgets::KeepSurfaceSize(self, other, w, h);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), mx = KVL_BUILTIN(mouse_x).AsReal(),
                 my = KVL_BUILTIN(mouse_y).AsReal(), itemW = Num(TAVRIN_SELF_OR(item_width, 0.0)),
                 itemH = Num(TAVRIN_SELF_OR(item_height, 0.0));
    // While the pointer is in the expand-button column a redraw is asked for on each frame, so
    // that the button's hover shade follows it.
    if (mx >= x + itemW - itemH && mx <= x + w && my >= y && my <= y + h) KVL_SELF(update) = true;
    const bool dragging = Truth(TAVRIN_SELF_OR(dragging, false));
    // With nothing due, the surface simply keeps its last picture.
    if (!Truth(KVL_SELF(update).Get()) && !dragging) return;
    bool corrected = false;
    const bool assignment = AssignmentMode(self);
    // From here to surface_reset_target there must be no return, or later drawing would land in
    // this surface.
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_GLOBAL(primary).Get());
    KVL_CALL(draw_set_valign, 1);
    KVL_CALL(draw_set_halign, 0);
    const VXRValue list = KVL_SELF(list).Get(), dropdown = KVL_SELF(dropdown).Get();
    const int n = Length(list);
    if (n == 0) {
        KVL_CALL(draw_set_halign, 1);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
        const std::string t = tavrin::TextOf(KVL_CALL(string_lower, KVL_GLOBAL(terminology_course).Get()));
        const std::string hint = assignment ? "Get started by adding assignments to your " + t +
                                                  " manually below or use the Generate/Import tabs in the top right to "
                                                  "auto generate your " +
                                                  t
                                            : std::string("Get started by adding chores to your schedule below");
        KVL_CALL(draw_text_ext, std::floor(w / 2), std::floor(h / 2), hint.c_str(), -1, w - 10);
        KVL_CALL(draw_set_valign, 0);
        KVL_CALL(draw_set_halign, 0);
    } else {
        const double offset = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
        double below = 0;
        for (int i = 0; i < n; ++i) {
            // Each top is the scrolled row position plus the panels opened above. With offset -20,
            // rows of 40 and a 200 high panel on item 0, item 1 starts at 20 + 200 = 220.
            DrawItem(self, other, i, std::floor(offset + i * itemH) + below, assignment);
            below += Num(Elem(dropdown, i));
        }
        // The content height without the scroll offset. The pointer events clamp scrolling with
        // this stored value, so between draws it can lag behind a panel they have just opened or
        // closed.
        const double total = std::floor(offset + n * itemH) + below - offset;
        KVL_SELF(surface_total_h) = total;
        // The offset lies between h - total and 0: a box of 300 with 500 of content turns -250
        // into -200. Content shorter than the box goes to 0.
        const double limit = std::min(0.0, std::max(h - total, offset));
        if (limit != offset) {
            KVL_SELF(draw_y_offset) = limit;
            // The items above were painted with the old offset, so update stays set and the next
            // frame paints them at the corrected one.
            corrected = true;
        }
        if (dragging) Ghost(self, other);
        KVL_CALL(draw_set_valign, 0);
    }
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = corrected;
    const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
    // Comes last, when the total height and the offset are settled.
    if (Live(self, other, bar)) KVL_WITH(bar) KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_course_editor, Draw, 73) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    if (KVL_CALL(surface_exists, KVL_SELF(surface))) {
        // The smart-text objects of the task rows paint only into their own
        // surfaces: shown over the rows, as the generator panel shows its own.
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        tavrin::text::ShowSmartTexts(self, other, x, y);
        KVL_CALL(surface_reset_target);
        // The target has been reset by now, so this goes to the screen and not into the surface
        // itself.
        KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse).Get());
    // Drawn straight to the screen in room coordinates, so the frame appears even when the surface
    // does not exist.
    KVL_CALL(draw_rectangle, x, y, x + Num(TAVRIN_SELF_OR(w, 0.0)), y + Num(TAVRIN_SELF_OR(h, 0.0)), true);
}
