// ob_counter: a number with an arrow column at its right end. A press on
// the column's upper half adds `increment`, on its lower half subtracts it,
// clamped to [number_min, number_max]; holding repeats the step after
// hold_delay_initial and then eight times as fast. It takes the global left
// press and held events itself. The face is drawn into the own surface when
// `update` is set, with font_main, left and top aligned.
#include "app/code.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

bool InZone(CInstance* self) {
    return CounterZone(MouseX(self), MouseY(self), KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(),
                       KVL_SELF(w).AsReal(), KVL_SELF(h).AsReal());
}

void Step(CInstance* self) {
    const bool up = CounterUp(MouseY(self), KVL_BUILTIN(y).AsReal(), KVL_SELF(h).AsReal());
    KVL_SELF(number) = CounterStep(KVL_SELF(number).AsReal(), KVL_SELF(increment).AsReal(), up,
                                   KVL_SELF(number_min).AsReal(), KVL_SELF(number_max).AsReal());
    KVL_SELF(update) = true;
}

// An open smart-text editor panel blocks the press unless this counter is one
// of its widgets; the last open editor decides.
bool Blocked(CInstance* self, CInstance* other) {
    const double me = KVL_BUILTIN(id).AsReal();
    bool blocked = false;
    KVL_WITH(double(assets::object::ob_smart_text)) {
        if (bool(FieldOr(KVL_SELF(dropdown), 0.0))) {
            const VXRValue objects = FieldOr(KVL_SELF(objects), 0.0);
            bool mine = false;
            for (int i = 0; i < objects.ArrayLength(); ++i)
                if (objects[i].AsReal() == me) mine = true;
            blocked = !mine;
        }
    }
    return blocked;
}

VXRValue Label(CInstance* self, CInstance* other) {
    const VXRValue number = KVL_SELF(number);
    if (KVL_SELF(percent)) {
        if (number.AsReal() == -1) return VXRValue("Not set");
        const VXRValue text = KVL_CALL(string, number);
        return VXRValue((std::string(RValueText(&text)) + "%").c_str());
    }
    if (KVL_SELF(zero_is_not_graded) && number.AsReal() == 0) return VXRValue("No grade");
    return KVL_CALL(string, number);
}

}  // namespace

KVL_EVENT(ob_counter, Create, 0) {
    KVL_ENTER_EVENT();
    const double r = KVL_GLOBAL(event_height_max).AsReal();
    KVL_SELF(w) = 4 * r;
    KVL_SELF(h) = r;
    KVL_SELF(number) = 0.0;
    KVL_SELF(number_min) = -1.0;
    KVL_SELF(number_max) = -1.0;
    KVL_SELF(increment) = 1.0;
    KVL_SELF(percent) = false;
    KVL_SELF(zero_is_not_graded) = false;
    KVL_SELF(change) = false;
    KVL_SELF(update) = false;
    KVL_SELF(color) = KVL_GLOBAL(primary);
    KVL_SELF(color_accent) = KVL_GLOBAL(accent);
    KVL_SELF(surface) = -1.0;
    KVL_SELF(hold_delay_initial) = 450000.0;
    KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial);
    KVL_SELF(hold_timer) = 0.0;
    KVL_SELF(draw_to_surface) = double(noone);
    KVL_SELF(draw_to_surface_x) = 0.0;
    KVL_SELF(draw_to_surface_y) = 0.0;
    KVL_SELF(readonly) = false;
}

// Global left press: a step when the press lands on the arrow column.
KVL_EVENT(ob_counter, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other)) return;
    KVL_SELF(hold_timer) = -1.0;
    if (Blocked(self, other)) return;
    KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial);
    if (!InZone(self)) return;
    KVL_SELF(hold_timer) = KVL_CALL(get_timer);
    if (MouseOverSelf(self) && MouseInOwner(self, other)) {
        KVL_SELF(hold_timer) = KVL_CALL(get_timer);
        KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial);
        KVL_SELF(change) = true;
        Step(self);
    }
}

// Global left held: the repeat, at most once a step.
KVL_EVENT(ob_counter, Mouse, 50) {
    KVL_ENTER_EVENT();
    const double timer = KVL_SELF(hold_timer).AsReal();
    if (timer == -1) return;
    const double now = KVL_CALL(get_timer).AsReal();
    if (!NumberLess(timer + KVL_SELF(hold_delay).AsReal(), now) || !InZone(self)) return;
    KVL_SELF(hold_timer) = now;
    KVL_SELF(hold_delay) = KVL_SELF(hold_delay_initial).AsReal() / 8;
    KVL_SELF(change) = true;
    Step(self);
}

KVL_EVENT(ob_counter, Draw, 0) {
    KVL_ENTER_EVENT();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    EnsureSurface(self, other, w, h);
    if (KVL_SELF(update)) {
        const double r = KVL_GLOBAL(event_height_max).AsReal();
        const VXRValue primary = KVL_GLOBAL(primary), inverse = KVL_GLOBAL(primary_inverse);
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear_alpha, KVL_SELF(color), 1);
        KVL_CALL(draw_set_colour, KVL_CALL(merge_color, primary, KVL_GLOBAL(accent), KVL_GLOBAL(alpha_highlight).AsReal() * 2));
        KVL_CALL(draw_rectangle, w - r, 0, w, h, false);
        KVL_CALL(draw_set_colour, primary);
        KVL_CALL(draw_line, w - r, h / 2, w, h / 2);
        KVL_CALL(draw_set_colour, inverse);
        const double c = w - h / 2, d = r / 5, u = h / 4, v = 3 * h / 4;
        KVL_CALL(draw_triangle, c - d, u + d, c + d, u + d, c, u - d, false);
        KVL_CALL(draw_triangle, c - d, v - d, c + d, v - d, c, v + d, false);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(draw_text, 0, 0, Label(self, other));
        KVL_CALL(surface_reset_target);
        KVL_SELF(update) = false;
    }
    const bool owner = CompositeBegin(self, other);
    const double x = KVL_BUILTIN(x).AsReal() + KVL_SELF(draw_to_surface_x).AsReal();
    const double y = KVL_BUILTIN(y).AsReal() + KVL_SELF(draw_to_surface_y).AsReal();
    KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
    KVL_CALL(draw_line_width, x, y + h, x + w, y + h, 2);
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    if (MouseOverSelf(self) && MouseInOwner(self, other)) {
        KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
        KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_counter, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}
