// ob_color_picker: a hue bar and, when `secondary_value` is not -1, a value
// bar below it, each a strip with round ends and a knob dragged along it.
// The widget keeps `hue`, `saturation` and `value` on the 0..255 scales of
// make_color_hsv; the owner composes the colour. It takes the global left
// press, held and release events, so a drag goes on outside the widget.
#include "app/code.h"
#include "app/pickers/picker_geometry.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;
using namespace tavrin::pickers;

double Real(const VXRValue& v) { return v.AsReal(); }

// The pointer is in the lower (value) half of a two-bar widget.
bool InLowerHalf(CInstance* self) { return NumberGreater(MouseY(self), Real(KVL_BUILTIN(y)) + Real(KVL_SELF(h)) / 2); }

// One bar: two end caps and ten four-colour segments from xs to xe, hues
// or values running through `shade(i)` for i = 0..10.
template <typename Shade>
void DrawBar(CInstance* self, CInstance* other, double top, double bottom, double xs, double xe, double r,
             const VXRValue& left, const VXRValue& right, Shade shade) {
    const double c = top + (bottom - top) / 2;
    KVL_CALL(draw_circle_colour, std::floor(xs), std::floor(c), r, left, left, false);
    KVL_CALL(draw_circle_colour, std::floor(xe), std::floor(c), r, right, right, false);
    const double step = (xe - xs) / 10;
    for (int i = 0; i < 10; ++i) {
        const VXRValue a = shade(i), b = shade(i + 1);
        KVL_CALL(draw_rectangle_colour, xs + i * step, top, xs + (i + 1) * step, bottom, a, b, b, a, false);
    }
}

void DrawKnob(CInstance* self, CInstance* other, double kx, double ky, double d, bool emphasised,
              const VXRValue& fill) {
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_circle, kx, ky, d / 2 + (emphasised ? 2 : 1), false);
    KVL_CALL(draw_set_colour, fill);
    KVL_CALL(draw_circle, kx, ky, d / 2, false);
}

void Redraw(CInstance* self, CInstance* other) {
    const double w = Real(KVL_SELF(w)), h = Real(KVL_SELF(h)), hBar = Real(KVL_SELF(h_bar)), d = Real(KVL_SELF(d));
    const VXRValue hue = KVL_SELF(hue), sat = KVL_SELF(saturation), value = KVL_SELF(value);
    const double vmin = Real(KVL_SELF(value_min));
    const bool twoBars = Real(KVL_SELF(secondary_value)) != -1;
    const bool over = MouseOverSelf(self);
    const double xs = d / 2 + 1, xe = w - d / 2 - 1, r = std::ceil(hBar / 2);
    const VXRValue chosen = KVL_CALL(make_color_hsv, hue, sat, value);

    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, KVL_SELF(color_background));
    DrawBar(self, other, 2, hBar + 2, xs, xe, r, KVL_CALL(make_color_hsv, 0, sat, value),
            KVL_CALL(make_color_hsv, 255, sat, value),
            [&](int i) { return KVL_CALL(make_color_hsv, 25.5 * i, sat, value); });
    const bool primaryChange = bool(KVL_SELF(primary_change)), secondaryChange = bool(KVL_SELF(secondary_change));
    const bool hueEmphasis = primaryChange || (over && (!twoBars || (!secondaryChange && !InLowerHalf(self))));
    DrawKnob(self, other, HueKnobX(Real(hue), w, d), hBar / 2 + 2, d, hueEmphasis, chosen);
    if (twoBars) {
        const double top = h - hBar - 3, bottom = h - 3;
        DrawBar(self, other, top, bottom, xs, xe, r, KVL_CALL(make_color_hsv, hue, 255, vmin),
                KVL_CALL(make_color_hsv, hue, 255, 255),
                [&](int i) { return KVL_CALL(make_color_hsv, hue, 255, vmin + (255 - vmin) / 10 * i); });
        const bool valueEmphasis = secondaryChange || (!primaryChange && over && InLowerHalf(self));
        DrawKnob(self, other, ValueKnobX(Real(value), vmin, w, d), h - hBar / 2 - 3, d, valueEmphasis, chosen);
    }
    KVL_CALL(surface_reset_target);
    KVL_SELF(update) = false;
    if (!over) KVL_SELF(hover) = false;
}

}  // namespace

KVL_EVENT(ob_color_picker, Create, 0) {
    KVL_ENTER_EVENT();
    const double unit = Real(KVL_GLOBAL(event_height_max));
    KVL_SELF(w) = 300.0;
    KVL_SELF(h_bar) = unit;
    KVL_SELF(h) = unit;
    KVL_SELF(d) = unit + 4;
    KVL_SELF(hue) = 0.0;
    KVL_SELF(saturation) = 255.0;
    KVL_SELF(value) = 255.0;
    KVL_SELF(value_min) = 75.0;
    KVL_SELF(secondary_value) = -1.0;
    KVL_SELF(color_background) = KVL_GLOBAL(primary);
    KVL_SELF(alpha) = 1.0;
    KVL_SELF(change) = false;
    KVL_SELF(primary_change) = false;
    KVL_SELF(secondary_change) = false;
    KVL_SELF(hover) = false;
    KVL_SELF(selection_color) = -1.0;
    ProtocolDefaults(self, true);
    KVL_SELF(surface) = KVL_CALL(surface_create, 1, 1);
}

KVL_EVENT(ob_color_picker, Step, 0) {
    KVL_ENTER_EVENT();
    if (MouseOverSelf(self)) KVL_SELF(hover) = true;
}

// Global left press: a drag of the bar under the pointer starts.
KVL_EVENT(ob_color_picker, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other)) return;
    if (!MouseOverSelf(self) || !MouseInOwner(self, other)) return;
    KVL_SELF(change) = true;
    if (Real(KVL_SELF(secondary_value)) != -1 && InLowerHalf(self))
        KVL_SELF(secondary_change) = true;
    else
        KVL_SELF(primary_change) = true;
}

// Global left held: the dragged knob follows the pointer's x.
KVL_EVENT(ob_color_picker, Mouse, 50) {
    KVL_ENTER_EVENT();
    const double px = MouseX(self), x = Real(KVL_BUILTIN(x)), w = Real(KVL_SELF(w)), d = Real(KVL_SELF(d));
    if (KVL_SELF(primary_change)) {
        KVL_SELF(hue) = HueFromPointer(px, x, w, d, Real(KVL_SELF(hue)));
        KVL_SELF(update) = true;
    }
    if (KVL_SELF(secondary_change)) {
        KVL_SELF(value) = ValueFromPointer(px, x, w, d, Real(KVL_SELF(value_min)), Real(KVL_SELF(value)));
        KVL_SELF(update) = true;
    }
}

// Global left release: the drag ends; the side panel's row pop-up has
// written the colour into its row, and the panel's list is saved.
KVL_EVENT(ob_color_picker, Mouse, 56) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(change) && KVL_CALL(instance_exists, double(assets::object::ob_calendar_course_selector_settings)))
        KVL_CALL_SCRIPT_INDEX(sc_save_ccs);
    KVL_SELF(change) = false;
    KVL_SELF(primary_change) = false;
    KVL_SELF(secondary_change) = false;
}

KVL_EVENT(ob_color_picker, Draw, 0) {
    KVL_ENTER_EVENT();
    const double w = Real(KVL_SELF(w)), h = Real(KVL_SELF(h));
    if (KVL_CALL(surface_exists, KVL_SELF(surface)))
        KeepSurfaceSize(self, other, w, h);
    else
        EnsureSurface(self, other, w + 1, h + 1);
    if (KVL_SELF(update) || KVL_SELF(hover)) Redraw(self, other);
    const bool owner = CompositeBegin(self, other);
    KVL_CALL(draw_set_alpha, KVL_SELF(alpha));
    KVL_CALL(draw_surface, KVL_SELF(surface), Real(KVL_BUILTIN(x)) + Real(KVL_SELF(draw_to_surface_x)),
             Real(KVL_BUILTIN(y)) + Real(KVL_SELF(draw_to_surface_y)));
    KVL_CALL(draw_set_alpha, 1);
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_color_picker, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}
