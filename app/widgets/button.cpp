// ob_button: the push button, a text face with a centred label or a sprite
// stretched over the button. A click whose press and release both lie on it
// sets `pressed`, which the owner reads and resets; the face is repainted at
// every draw, as the hover look follows the pointer.
#include "app/code.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

// Hovered: the pointer over the button and, in the course editor room, also
// inside its owner.
bool Hovered(CInstance* self, CInstance* other) {
    return MouseOverSelf(self) && (!InCourseEditor(self) || MouseInOwner(self, other));
}

// The open dialog holds the button: the message dialog when one is open,
// else the question dialog; no dialog holds none.
bool InOpenDialog(CInstance* self, CInstance* other) {
    using namespace assets::object;
    const VXRValue owner = KVL_SELF(draw_to_surface);
    if (KVL_CALL(instance_exists, double(ob_window_statement)))
        return owner.AsReal() == KVL_FIELD(double(ob_window_statement), id).AsReal();
    if (KVL_CALL(instance_exists, double(ob_window_question)))
        return owner.AsReal() == KVL_FIELD(double(ob_window_question), id).AsReal();
    return false;
}

void PaintImage(CInstance* self, CInstance* other, double w, double h) {
    KVL_CALL(draw_sprite_stretched_ext, KVL_SELF(sprite), -1, 0, 0, w, h, KVL_SELF(color), 1);
    if (Hovered(self, other) && !DialogOpen(self, other)) {
        const VXRValue highlight = KVL_SELF(highlight_color);
        KVL_CALL(draw_set_colour, highlight.AsReal() == -1 ? VXRValue(KVL_SELF(color)) : highlight);
        KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
        KVL_CALL(draw_rectangle, 0, 0, w, h, false);
        KVL_CALL(draw_set_alpha, 1);
    }
}

void PaintText(CInstance* self, CInstance* other, double w, double h) {
    const bool hovered = Hovered(self, other) && (InOpenDialog(self, other) || !DialogOpen(self, other));
    const double color = KVL_SELF(color).AsReal(), primary = KVL_GLOBAL(primary).AsReal();
    const FaceMix mix = ButtonFace(hovered, color, KVL_SELF(color_background).AsReal(), primary,
                                   KVL_SELF(alpha).AsReal(), KVL_GLOBAL(alpha_highlight).AsReal());
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, KVL_CALL(merge_color, mix.first, mix.second, mix.amount));
    KVL_CALL(draw_rectangle, 0, 0, w, h, false);
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, color));
    KVL_CALL(draw_set_font, KVL_SELF(font));
    // Neither wrapped nor shortened: what does not fit is cut off by the
    // surface's edges.
    KVL_CALL(draw_text, std::floor(w / 2), std::floor(h / 2), KVL_SELF(text));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
}

}  // namespace

KVL_EVENT(ob_button, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = KVL_GLOBAL(default_button_width);
    KVL_SELF(h) = KVL_GLOBAL(event_height_max).AsReal() * 2;
    KVL_SELF(text) = "";
    KVL_SELF(font) = KVL_GLOBAL(font_button);
    KVL_SELF(color) = 1.0;
    KVL_SELF(color_background) = -1.0;
    KVL_SELF(highlight_color) = -1.0;
    KVL_SELF(outline) = -1.0;
    KVL_SELF(alpha) = 1.0;
    KVL_SELF(image) = false;
    KVL_SELF(sprite) = -1.0;
    KVL_SELF(pressed) = false;
    KVL_SELF(disabled) = false;
    KVL_SELF(draw_end) = false;
    ProtocolDefaults(self, true);
}

// The click: over the button at the release, inside its owner in the course
// editor room, and pressed on it.
KVL_EVENT(ob_button, Other, 21) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(disabled)) return;
    if (!MouseOverSelf(self)) return;
    if (InCourseEditor(self) && !MouseInOwner(self, other)) return;
    const double gestures = double(assets::object::ob_gestures);
    if (!InRect(KVL_FIELD(gestures, start_pos_x).AsReal(), KVL_FIELD(gestures, start_pos_y).AsReal(),
                KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), KVL_SELF(w).AsReal(), KVL_SELF(h).AsReal()))
        return;
    KVL_FIELD(gestures, time_down) = KVL_CALL(get_timer);
    KVL_FIELD(gestures, event) = -1.0;
    KVL_SELF(pressed) = true;
}

KVL_EVENT(ob_button, Draw, 0) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(disabled)) return;
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    if (!EnsureSurface(self, other, w + 1, h + 1)) KeepSurfaceSize(self, other, w, h);
    if (KVL_SELF(update)) {
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        KVL_CALL(draw_clear, KVL_SELF(color_background).AsReal() == -1 ? VXRValue(KVL_GLOBAL(primary))
                                                                     : VXRValue(KVL_SELF(color_background)));
        if (KVL_SELF(image))
            PaintImage(self, other, w, h);
        else
            PaintText(self, other, w, h);
        const VXRValue outline = KVL_SELF(outline);
        if (outline.AsReal() != -1) {
            KVL_CALL(draw_set_colour, outline);
            KVL_CALL(draw_rectangle, 1, 1, w - 2, h - 2, true);
        }
        KVL_CALL(surface_reset_target);
    }
    const bool owner = CompositeBegin(self, other);
    KVL_CALL(draw_set_alpha, KVL_SELF(alpha));
    KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x).AsReal() + KVL_SELF(draw_to_surface_x).AsReal(),
             KVL_BUILTIN(y).AsReal() + KVL_SELF(draw_to_surface_y).AsReal());
    KVL_CALL(draw_set_alpha, 1);
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_button, Draw, 73) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(draw_end)) KVL_CALL(event_perform, ev_draw, 0);
}

KVL_EVENT(ob_button, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}
