// The widgets no screen of the program makes, which a room places: the two
// sliders (a knob dragged along a track, snapped to steps), the radio group
// (round choices, one selected by a click), the delete button (its mark
// sprite, a click sets `pressed`) and the video frame (the runtime's
// playing video over a plain rectangle). All draw straight onto the screen.
#include <cmath>

#include "app/code.h"
#include "app/menus/menu_values.h"

namespace {

using namespace tavrin;
using namespace tavrin::menus;
using tavrin::widgets::DialogOpen;
using tavrin::widgets::MouseOverSelf;
using tavrin::widgets::MouseX;
using tavrin::widgets::MouseY;

// ---- Sliders ----------------------------------------------------------------

void SliderCreate(CInstance* self, double heightRows) {
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    // Replaces the y the instance was placed at with one row height; x stays as placed.
    KVL_BUILTIN(y) = e;
    KVL_SELF(w) = 6 * e;
    KVL_SELF(h) = heightRows * e;
    KVL_SELF(min_value) = 0.5;
    KVL_SELF(max_value) = 2.5;
    KVL_SELF(value) = 1.0;
    // A fraction of the track, not of the value: over the range of 2 each step moves the value by
    // 0.1, or ten points in the percent label.
    KVL_SELF(increment) = 0.05;
    // Marks a drag in progress: SliderPress sets it, SliderHeld acts only while it is set, and the
    // release event clears it.
    KVL_SELF(change) = false;
    KVL_SELF(show_percent_on_left) = true;
    KVL_SELF(color) = KVL_GLOBAL(accent).Get();
    KVL_SELF(readonly) = false;
}

// Only starts the drag; the value first moves in SliderHeld. An open dialog blocks new drags here,
// but SliderHeld does not ask again.
void SliderPress(CInstance* self, CInstance* other) {
    if (DialogOpen(self, other)) return;
    if (MouseOverSelf(self)) KVL_SELF(change) = true;
}

void SliderHeld(CInstance* self) {
    // The pointer's place is not tested again, so a drag goes on when the pointer leaves the
    // slider, and SliderValue clamps it to the track's ends.
    if (!KVL_SELF(change)) return;
    KVL_SELF(value) =
        SliderValue(MouseX(self), KVL_BUILTIN(x).AsReal(), KVL_SELF(w).AsReal(), KVL_SELF(increment).AsReal(),
                    KVL_SELF(min_value).AsReal(), KVL_SELF(max_value).AsReal());
}

// What differs between the two sliders' drawing: the track's line width, the knob's radius, and
// whether the label uses the button font and is centred vertically.
struct SliderLook {
    double track;
    double knob;
    bool big;
};

void SliderDraw(CInstance* self, CInstance* other, const SliderLook& look) {
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    const double lo = KVL_SELF(min_value).AsReal(), hi = KVL_SELF(max_value).AsReal();
    KVL_CALL(draw_set_colour, 0xC0C0C0);
    KVL_CALL(draw_line_width, x, y + h / 2, x + w, y + h / 2, look.track);
    KVL_CALL(draw_set_colour, KVL_SELF(color));
    // The inverse of SliderValue's mapping: value 1.0 in 0.5 to 2.5 stands at a quarter of the
    // track. max_value must differ from min_value, and a value outside the range puts the knob off
    // the track.
    KVL_CALL(draw_circle, x + w * (KVL_SELF(value).AsReal() - lo) / (hi - lo), y + h / 2, look.knob, false);
    // Set ahead of the early return, so the draw colour ends up the same with or without the
    // label.
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    if (!KVL_SELF(show_percent_on_left)) return;
    // Must come before the string_width call below, which measures in the current font.
    if (look.big) KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    const VXRValue label = KVL_CALL(string, KVL_CALL(round, KVL_SELF(value).AsReal() * 100));
    // Measures a fixed "100%" instead of the label itself, so the text's left edge stays put while
    // the digits change.
    const double lx = x - KVL_CALL(string_width, "100%").AsReal() - 10;
    const VXRValue text = TextValue(TextOf(label) + "%");
    if (look.big) {
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_text, lx, y + h / 2, text);
        // Alignment and font are global draw state; left unset, they would carry over into
        // whatever is drawn next.
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    } else {
        KVL_CALL(draw_text, lx, y, text);
    }
}

}  // namespace

KVL_EVENT(ob_slider_normal, Create, 0) {
    KVL_ENTER_EVENT();
    SliderCreate(self, 1);
}
// A global press event, raised wherever the pointer is; SliderPress does the bounds test.
KVL_EVENT(ob_slider_normal, Mouse, 53) {
    KVL_ENTER_EVENT();
    SliderPress(self, other);
}
KVL_EVENT(ob_slider_normal, Mouse, 50) {
    KVL_ENTER_EVENT();
    SliderHeld(self);
}
// The global release ends the drag even when the button comes up away from the slider.
KVL_EVENT(ob_slider_normal, Mouse, 56) {
    KVL_ENTER_EVENT();
    KVL_SELF(change) = false;
}
KVL_EVENT(ob_slider_normal, Draw, 0) {
    KVL_ENTER_EVENT();
    SliderDraw(self, other, {3, 6, false});
}

KVL_EVENT(ob_slider_big, Create, 0) {
    KVL_ENTER_EVENT();
    // Two rows high but still six wide, so track and knob sit one full row height below y.
    SliderCreate(self, 2);
}
KVL_EVENT(ob_slider_big, Mouse, 53) {
    KVL_ENTER_EVENT();
    SliderPress(self, other);
}
KVL_EVENT(ob_slider_big, Mouse, 50) {
    KVL_ENTER_EVENT();
    SliderHeld(self);
}
KVL_EVENT(ob_slider_big, Mouse, 56) {
    KVL_ENTER_EVENT();
    KVL_SELF(change) = false;
}
KVL_EVENT(ob_slider_big, Draw, 0) {
    KVL_ENTER_EVENT();
    SliderDraw(self, other, {6, 10, true});
}

// ---- ob_radial ----------------------------------------------------------------

namespace {

// The cell of choice i: [x + i (h + gap), + h] x [y, y + h], edges included.
bool OverChoice(CInstance* self, int i) {
    // Cells repeat every h + gap. With x 100, h 30 and gap 10, choice 2 covers 180 to 210; the
    // gaps between cells belong to no choice.
    const double h = KVL_SELF(h).AsReal(), gap = KVL_SELF(w_gap).AsReal();
    return widgets::InRect(MouseX(self), MouseY(self), KVL_BUILTIN(x).AsReal() + i * (h + gap), KVL_BUILTIN(y).AsReal(),
                           h, h);
}

}  // namespace

KVL_EVENT(ob_radial, Create, 0) {
    KVL_ENTER_EVENT();
    VXRValue option = kvl::Array{};  // one row (a one-element literal of a literal would copy it)
    // A row is [selected, label, colour], the order in which the click and draw events index it.
    option(0) = kvl::Array{false, "", 0.0};
    KVL_SELF(option) = option;
    KVL_SELF(h) = KVL_GLOBAL(event_height_max).Get();
    KVL_SELF(w_gap) = 10.0;
    KVL_SELF(alpha) = 1.0;
    // Holds -1 until a choice is clicked, then true; none of this object's events sets it back.
    KVL_SELF(change) = -1.0;
}

// Tests the pointer's position but no button, so whatever raises this event decides what counts as
// a click.
KVL_EVENT(ob_radial, Other, 21) {
    KVL_ENTER_EVENT();
    const int n = LengthOf(KVL_SELF(option));
    for (int i = 0; i < n; ++i) {
        if (!OverChoice(self, i)) continue;
        // Rewrites the flag of every row, which keeps exactly one choice selected. Clicking the
        // selected choice again changes no flag but still sets `change`.
        for (int j = 0; j < n; ++j) KVL_SELF(option)[j][0] = (j == i);
        KVL_SELF(change) = true;
        return;
    }
}

KVL_EVENT(ob_radial, Draw, 0) {
    KVL_ENTER_EVENT();
    const double alpha = KVL_SELF(alpha).AsReal(), h = KVL_SELF(h).AsReal(), gap = KVL_SELF(w_gap).AsReal();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const VXRValue option = KVL_SELF(option);
    KVL_CALL(draw_set_alpha, alpha);
    KVL_CALL(draw_set_halign, fa_center);
    for (int i = 0, n = LengthOf(option); i < n; ++i) {
        const VXRValue row = option[i];
        const double cx = x + i * (h + gap) + h / 2, cy = y + h / 2;
        KVL_CALL(draw_set_colour, row[2]);
        if (OverChoice(self, i)) {
            // The highlight is a filled disc in its own alpha; the object's alpha must be back
            // before the outline and dot are drawn.
            KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
            KVL_CALL(draw_circle, cx, cy, h / 2, false);
            KVL_CALL(draw_set_alpha, alpha);
        }
        KVL_CALL(draw_circle, cx, cy, h / 2, true);
        // The dot's radius is 2 less than the ring's, so a narrow gap stays visible between them.
        if (NumberEquals(row[0].AsReal(), 1)) KVL_CALL(draw_circle, cx, cy, h / 2 - 2, false);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        // The same centre as cx, written out: i cells, i gaps and half a cell. The label hangs
        // below the cell, outside the area that takes clicks.
        KVL_CALL(draw_text, x + (i + 0.5) * h + i * gap, y + h, row[1]);
    }
    // Puts back left alignment and full alpha, since both would otherwise affect later drawing.
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_alpha, 1);
}

// ---- ob_delete and ob_video ---------------------------------------------------------

KVL_EVENT(ob_delete, Create, 0) {
    KVL_ENTER_EVENT();
    // Taken from the sprite once, at creation. Drawing stretches the sprite to w and h, so
    // changing them later resizes the button.
    KVL_SELF(w) = KVL_BUILTIN(sprite_width).AsReal();
    KVL_SELF(h) = KVL_BUILTIN(sprite_height).AsReal();
    KVL_SELF(pressed) = false;
    KVL_SELF(color) = 255.0;
}

KVL_EVENT(ob_delete, Other, 21) {
    KVL_ENTER_EVENT();
    // Stays true once set; this object's own events do not clear it.
    if (MouseOverSelf(self)) KVL_SELF(pressed) = true;
}

KVL_EVENT(ob_delete, Draw, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_sprite_stretched_ext, KVL_BUILTIN(sprite_index), KVL_BUILTIN(image_index), KVL_BUILTIN(x),
             KVL_BUILTIN(y), KVL_SELF(w), KVL_SELF(h), KVL_SELF(color), 1);
}

KVL_EVENT(ob_video, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = 100.0;
    KVL_SELF(h) = 100.0;
}

KVL_EVENT(ob_video, Draw, 0) {
    KVL_ENTER_EVENT();
    const VXRValue frame = KVL_CALL(video_draw);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    // Painted before the frame, so the area is filled even when there is no picture to show.
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
    // The length is checked before indexing, as the result may hold no surface. Element 0 is the
    // status, 0 meaning success, and element 1 the surface with the current frame.
    if (LengthOf(frame) >= 2 && NumberEquals(frame[0].AsReal(), 0))
        KVL_CALL(draw_surface_stretched, frame[1], x, y, w, h);
}

KVL_EVENT(ob_video, Destroy, 0) {
    KVL_ENTER_EVENT();
    // Takes no handle: it closes the runtime's one current video, whichever code opened it.
    KVL_CALL(video_close);
}
