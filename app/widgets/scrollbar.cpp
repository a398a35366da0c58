// ob_scrollbar: the vertical bar a panel attaches to its right edge. It
// takes the global left-button and wheel events itself, tests the pointer
// against its own parts and scrolls by writing its parent's draw_y_offset
// (and update); its user event 0 places the thumb from the parent. A bar
// whose parent has gone takes no press, wheel or set-up. With nothing to
// scroll the track and arrows are still drawn and pressed (every step then
// stays at the top); the thumb alone is hidden.
#include "app/code.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

bool ParentExists(CInstance* self, CInstance* other) {
    return bool(KVL_CALL(instance_exists, KVL_SELF(parent_id)));
}

double Total(CInstance* self) { return KVL_FIELD(KVL_SELF(parent_id), surface_total_h).AsReal(); }
double Offset(CInstance* self) { return KVL_FIELD(KVL_SELF(parent_id), draw_y_offset).AsReal(); }

// Writes the parent's offset, asks it to redraw and places the thumb.
void SetOffset(CInstance* self, CInstance* other, double offset) {
    const VXRValue parent = KVL_SELF(parent_id);
    KVL_FIELD(parent, draw_y_offset) = offset;
    KVL_FIELD(parent, update) = true;
    KVL_CALL(event_user, 0);
}

// One scroll step to the candidate offset v.
void Scroll(CInstance* self, CInstance* other, double v) {
    SetOffset(self, other, ScrollOffset(v, KVL_SELF(h).AsReal(), Total(self)));
}

// The step of an arrow or track part: rows of event_height_max, pages of h - 40.
void StepFor(CInstance* self, CInstance* other, BarPart part) {
    const double off = Offset(self), r = KVL_GLOBAL(event_height_max).AsReal(), page = KVL_SELF(h).AsReal() - 40;
    switch (part) {
        case BarPart::UpArrow:
            Scroll(self, other, off + r);
            break;
        case BarPart::DownArrow:
            Scroll(self, other, off - r);
            break;
        case BarPart::PageUp:
            Scroll(self, other, off + page);
            break;
        case BarPart::PageDown:
            Scroll(self, other, off - page);
            break;
        default:
            break;
    }
}

BarPart PartUnderPointer(CInstance* self) {
    if (!NumberAtLeast(MouseX(self), KVL_BUILTIN(x).AsReal()) ||
        !NumberAtMost(MouseX(self), KVL_BUILTIN(x).AsReal() + KVL_SELF(w).AsReal()))
        return BarPart::None;
    return BarPartAt(MouseY(self), KVL_BUILTIN(y).AsReal(), KVL_SELF(w).AsReal(), KVL_SELF(h).AsReal(),
                     KVL_SELF(bar_y).AsReal(), KVL_SELF(bar_h).AsReal());
}

// An open date picker of one of the editor's rows under the pointer: the
// widget list_of_objects[i][column] with mode 1 and mouse_hover.
bool EditorPickerOpen(CInstance* self, CInstance* other, std::initializer_list<int> columns) {
    const double editor = assets::object::ob_course_editor;
    if (!KVL_CALL(instance_exists, editor)) return false;
    const VXRValue list = FieldOr(KVL_FIELD(editor, list), 0.0);
    const VXRValue objects = FieldOr(KVL_FIELD(editor, list_of_objects), 0.0);
    for (int i = 0; i < list.ArrayLength(); ++i)
        for (const int c : columns) {
            const VXRValue picker = objects[i][c];
            if (!KVL_CALL(instance_exists, picker)) continue;
            if (FieldOr(KVL_FIELD(picker, mode), 0.0).AsReal() == 1 && bool(FieldOr(KVL_FIELD(picker, mouse_hover), 0.0)))
                return true;
        }
    return false;
}

// The wheel is left to the day view, the side panel and open date pickers.
bool WheelBelongsElsewhere(CInstance* self, CInstance* other) {
    using namespace assets::object;
    const VXRValue parent = KVL_SELF(parent_id);
    if (KVL_FIELD(parent, object_index).AsReal() == double(ob_calendar_course_selector)) return false;
    if (KVL_CALL(instance_exists, double(ob_days)) && PointerOver(self, other, VXRValue(double(ob_days)))) return true;
    const double selector = ob_calendar_course_selector;
    if (KVL_CALL(instance_exists, selector) &&
        FieldOr(KVL_FIELD(selector, scrollbar_id), double(noone)).AsReal() != KVL_BUILTIN(id).AsReal() &&
        KVL_GLOBAL(calendar_course_selector_show)) {
        const double left = KVL_FIELD(selector, x).AsReal() - 5, top = KVL_GLOBAL(event_height_max).AsReal();
        if (InRect(MouseX(self), MouseY(self), left, top, KVL_GLOBAL(ob_calendar_course_selector_width).AsReal() + 10,
                   KVL_BUILTIN(room_height).AsReal() - top))
            return true;
    }
    const double room = KVL_BUILTIN(room).AsReal();
    if (room == double(assets::room::rm_course_editor) &&
        KVL_CALL(instance_exists, double(ob_view_picker)) &&
        FieldOr(KVL_FIELD(double(ob_view_picker), selection), -1).AsReal() == 0 && EditorPickerOpen(self, other, {4}))
        return true;
    if (room == double(assets::room::rm_chore_editor) && EditorPickerOpen(self, other, {4, 5})) return true;
    // The window's own bar (its page or the course editor's settings
    // column) leaves the wheel to the list pane beside the column, and to
    // an open date picker under the pointer, which pages its months.
    if (KVL_FIELD(parent, object_index).AsReal() == double(ob_window)) {
        const double editor = ob_course_editor;
        if (room == double(assets::room::rm_course_editor) && KVL_CALL(instance_exists, editor) &&
            InRect(MouseX(self), MouseY(self), KVL_FIELD(editor, x).AsReal(), KVL_FIELD(editor, y).AsReal(),
                   KVL_FIELD(editor, w).AsReal() + KVL_SELF(w).AsReal(), KVL_FIELD(editor, h).AsReal()))
            return true;
        bool picking = false;
        KVL_WITH(double(ob_date_picker)) {
            if (FieldOr(KVL_SELF(mode), 0.0).AsReal() == 1 && bool(FieldOr(KVL_SELF(mouse_hover), 0.0))) picking = true;
        }
        if (picking) return true;
    }
    return false;
}

// The wheel over the panel or the bar: three rows a step (dir +1 up, -1 down).
void Wheel(CInstance* self, CInstance* other, double dir) {
    if (!ParentExists(self, other) || WheelBelongsElsewhere(self, other)) return;
    const VXRValue parent = KVL_SELF(parent_id);
    const double px = KVL_FIELD(parent, x).AsReal(), py = KVL_FIELD(parent, y).AsReal();
    if (!InRect(MouseX(self), MouseY(self), px, py, KVL_FIELD(parent, w).AsReal() + KVL_SELF(w).AsReal(),
                KVL_FIELD(parent, h).AsReal()))
        return;
    if (dir < 0 && !NumberAtLeast(MouseY(self), KVL_BUILTIN(y).AsReal())) return;
    Scroll(self, other, Offset(self) + dir * 3 * KVL_GLOBAL(event_height_max).AsReal());
}

}  // namespace

KVL_EVENT(ob_scrollbar, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = 20.0;
    KVL_SELF(h) = 20.0;
    KVL_SELF(parent_id) = double(noone);
    KVL_SELF(bar_y) = 0.0;
    KVL_SELF(bar_h) = 40.0;
    KVL_SELF(bar_show) = false;
    KVL_SELF(dragging) = false;
    KVL_SELF(bar_y_start) = 0.0;
    KVL_SELF(y_start) = 0.0;
    KVL_SELF(hold_delay_initial) = 450000.0;
    KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial);
    KVL_SELF(hold_timer) = 0.0;
    KVL_SELF(color) = KVL_GLOBAL(dark_mode) ? KVL_CALL(merge_color, KVL_GLOBAL(primary), 0xFFFFFF, 0.1)
                                            : VXRValue(KVL_GLOBAL(primary));
    KVL_SELF(draw_end) = false;
}

// Set-up: the thumb from the parent's content height and offset.
KVL_EVENT(ob_scrollbar, Other, 10) {
    KVL_ENTER_EVENT();
    if (!ParentExists(self, other)) return;
    const Thumb t = ThumbFor(Total(self), KVL_SELF(h).AsReal(), Offset(self), KVL_SELF(bar_h).AsReal(),
                             KVL_SELF(bar_y).AsReal());
    KVL_SELF(bar_show) = t.show;
    KVL_SELF(bar_h) = t.barH;
    KVL_SELF(bar_y) = t.barY;
}

// Global left press: an arrow or the track scrolls and starts a hold, the
// thumb starts a drag.
KVL_EVENT(ob_scrollbar, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other) || !ParentExists(self, other)) return;
    KVL_SELF(hold_timer) = -1.0;
    KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial);
    const BarPart part = PartUnderPointer(self);
    if (part == BarPart::None) return;
    if (part == BarPart::Thumb) {
        KVL_SELF(dragging) = true;
        KVL_SELF(bar_y_start) = KVL_SELF(bar_y);
        KVL_SELF(y_start) = MouseY(self);
        return;
    }
    KVL_SELF(hold_timer) = KVL_CALL(get_timer);
    StepFor(self, other, part);
}

// Global left held: the thumb drag, or the repeat of a held arrow or track.
KVL_EVENT(ob_scrollbar, Mouse, 50) {
    KVL_ENTER_EVENT();
    if (!ParentExists(self, other)) return;
    if (KVL_SELF(dragging)) {
        SetOffset(self, other,
                  DragOffset(KVL_SELF(bar_y_start).AsReal(), MouseY(self), KVL_SELF(y_start).AsReal(),
                             KVL_SELF(h).AsReal(), KVL_SELF(bar_h).AsReal(), Total(self)));
        return;
    }
    const double timer = KVL_SELF(hold_timer).AsReal();
    if (timer == -1) return;
    const double now = KVL_CALL(get_timer).AsReal();
    if (!NumberLess(timer + KVL_SELF(hold_delay).AsReal(), now)) return;
    const BarPart part = PartUnderPointer(self);
    if (part == BarPart::None || part == BarPart::Thumb) return;
    KVL_SELF(hold_timer) = now;
    KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial).AsReal() / 8;
    StepFor(self, other, part);
}

KVL_EVENT(ob_scrollbar, Mouse, 56) {
    KVL_ENTER_EVENT();
    KVL_SELF(dragging) = false;
}

KVL_EVENT(ob_scrollbar, Mouse, 60) {
    KVL_ENTER_EVENT();
    Wheel(self, other, 1);
}

KVL_EVENT(ob_scrollbar, Mouse, 61) {
    KVL_ENTER_EVENT();
    Wheel(self, other, -1);
}

KVL_EVENT(ob_scrollbar, Draw, 0) {
    KVL_ENTER_EVENT();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    const double barY = KVL_SELF(bar_y).AsReal(), barH = KVL_SELF(bar_h).AsReal();
    const double mx = MouseX(self), my = MouseY(self);
    const bool dragging = bool(KVL_SELF(dragging)), show = bool(KVL_SELF(bar_show));
    const VXRValue color = KVL_SELF(color), accent = KVL_GLOBAL(accent);
    const double alphaHighlight = KVL_GLOBAL(alpha_highlight).AsReal();
    const VXRValue hl = KVL_CALL(merge_color, color, accent, 2 * alphaHighlight);
    KVL_CALL(draw_set_colour, KVL_CALL(merge_color, color, accent, alphaHighlight));
    KVL_CALL(draw_rectangle, x + 1, y + 1, x + w - 1, y + h - 1, false);
    KVL_CALL(draw_set_colour, !dragging && InRect(mx, my, x, y, w, w) ? hl : color);
    KVL_CALL(draw_rectangle, x + 1, y + 1, x + w - 1, y + w - 1, false);
    KVL_CALL(draw_set_colour, !dragging && InRect(mx, my, x, y + h - 20, w, 20) ? hl : color);
    KVL_CALL(draw_rectangle, x + 1, y + h - 19, x + w - 1, y + h - 1, false);
    if (show) {
        const bool over = InRect(mx, my, x, y + barY + 21, w, barH - 2);
        KVL_CALL(draw_set_colour, dragging || over ? hl : color);
        KVL_CALL(draw_rectangle, x + 1, y + barY + 21, x + w - 1, y + barY + barH + 19, false);
    }
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_rectangle, x + 1, y + 1, x + w - 1, y + w - 1, true);
    KVL_CALL(draw_rectangle, x + 1, y + h - 19, x + w - 1, y + h - 1, true);
    if (show) KVL_CALL(draw_rectangle, x + 1, y + barY + 21, x + w - 1, y + barY + barH + 19, true);
    const double cx = x + w / 2, cy = y + w / 2, cb = y + h - w / 2;
    KVL_CALL(draw_triangle, cx - 5, cy + 5, cx + 5, cy + 5, cx, cy - 5, false);
    KVL_CALL(draw_triangle, cx - 5, cb - 5, cx + 5, cb - 5, cx, cb + 5, false);
}

KVL_EVENT(ob_scrollbar, Draw, 73) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(draw_end)) KVL_CALL(event_perform, ev_draw, 0);
}
