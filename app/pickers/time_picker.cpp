// ob_time_picker: a 12-hour time as one text row ("9:05 AM") that opens a
// clock dial below it. The dial shows hours first, then minutes; the face
// takes presses, clicks and drags (hours in whole hours, minutes in steps
// of 5 by press and click and of 1 by drag), the AM/PM band and the "H"
// and "M" switches turn it. A click on the text row or outside the dial
// closes it, and so does a click or a drag end that completes an hour, a
// minute and AM or PM. `end_of_day` marks a time loaded as 1440 (shown as
// 12:00 AM; owners load and read times through time_picker.h): it stands
// until the user picks anything.
#include <cmath>
#include <numbers>
#include <string>

#include "app/code.h"
#include "app/pickers/time_dial.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;
using namespace tavrin::pickers;

double Real(const VXRValue& v) { return v.AsReal(); }

// Worked out afresh from the instance's fields at each call, so drawing, presses, clicks and drags
// all measure against the same places, even when the picker has moved between two events.
DialLayout Layout(CInstance* self) {
    return DialLayoutFor(Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), Real(KVL_SELF(w_min)), Real(KVL_SELF(h_min)),
                         Real(KVL_SELF(h_gap)), Real(KVL_SELF(w)), Real(KVL_SELF(h)));
}

bool InTextRow(CInstance* self) {
    return InRect(MouseX(self), MouseY(self), Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), Real(KVL_SELF(w_min)),
                  Real(KVL_SELF(h_min)));
}

// The steps in use are 30 degrees (an hour or 5 minutes) and 6 degrees (one minute). A pointer
// straight to the right of the centre gives direction 0 and snap 0, which SetFromSnap reads as
// hour 3 or minute 15.
double PointerSnap(CInstance* self, const DialLayout& l, double step) {
    return Snap(Direction(l.cx, l.cy, MouseX(self), MouseY(self)), step);
}

// The hand at snap s sets the hour in hour mode, else the minute.
void SetFromSnap(CInstance* self, double s) {
    // The snap may be 360 as well as 0; both point right and give the same hour and minute, so no
    // wrap is needed here.
    KVL_SELF(selected) = s;
    // Modes are 0 closed, 1 hours, 2 minutes. A closed dial would fall into the minute branch, so
    // the press, click and drag start handlers return before calling this while mode is 0.
    if (Real(KVL_SELF(mode)) == 1)
        KVL_SELF(hour) = HourOfSnap(s);
    else
        KVL_SELF(minute) = MinuteOfSnap(s);
    // The mark makes the time read back as 1440 whatever hour and minute say, so it must fall with
    // the first change or the pick would be lost.
    KVL_SELF(end_of_day) = false;
}

// Index 0 stands for AM/PM, 1 for the hour and 2 for the minute. The mark is cleared here too
// because an AM or PM pick does not pass through SetFromSnap.
void SetModified(CInstance* self, int i) {
    KVL_SELF(modified)[i] = true;
    KVL_SELF(end_of_day) = false;
}

// Hour, minute and pm stay as they are: picks are written to them at once, so closing early keeps
// what was chosen and there is no cancel. change_h is raised on closing just as it is on opening.
void Close(CInstance* self) {
    KVL_SELF(mode) = 0.0;
    KVL_SELF(change_h) = true;
}

// The three choices may come in any order, and picking the value already shown counts too. The
// flags are reset only when the text row opens the dial, so each opening needs all three again
// before it closes by itself.
void CloseWhenComplete(CInstance* self) {
    if (KVL_SELF(modified)[0] && KVL_SELF(modified)[1] && KVL_SELF(modified)[2]) Close(self);
}

// Only the minute is padded: hour 9, minute 5 and pm false give "9:05 AM", while minute 10 takes
// the plain colon.
VXRValue TimeText(CInstance* self, CInstance* other) {
    const VXRValue hour = KVL_CALL(string, KVL_SELF(hour)), minute = KVL_CALL(string, KVL_SELF(minute));
    const VXRValue pmText = KVL_SELF(pm_text)[bool(KVL_SELF(pm)) ? 1 : 0];
    const bool lead = NumberLess(Real(KVL_SELF(minute)), 10);
    return VXRValue(
        (std::string(RValueText(&hour)) + (lead ? ":0" : ":") + RValueText(&minute) + " " + RValueText(&pmText))
            .c_str());
}

// The dial into the own surface, in dial coordinates.
void DrawDial(CInstance* self, CInstance* other, const DialLayout& l) {
    const double w = l.w, h = l.h, R = w / 2 - 2, E = Real(KVL_GLOBAL(event_height_max)),
                 e = Real(KVL_GLOBAL(event_height_min));
    // Two frames meet here: px and py are room pixels, while cx and cy are the face's centre
    // within the surface. Hit tests below therefore add l.x0 and l.y0 to surface positions or use
    // l.cx and l.cy.
    const double px = MouseX(self), py = MouseY(self), cx = w / 2, cy = h - w / 2;
    const double rad = std::numbers::pi / 180;
    // Polar to surface coordinates. The sine is subtracted because y grows downwards while 90
    // degrees means up, so P(90, r) lies r pixels above the centre.
    auto P = [&](double d, double r) {
        return std::pair<double, double>(cx + r * std::cos(d * rad), cy - r * std::sin(d * rad));
    };
    const VXRValue accent = KVL_SELF(color_accent), primary = KVL_GLOBAL(primary),
                   inverse = KVL_GLOBAL(primary_inverse);
    const double highlight = Real(KVL_GLOBAL(alpha_highlight));
    const bool hours = Real(KVL_SELF(mode)) == 1;
    // Both flags are worked out anew at each drawing and read by the click handler, so a click on
    // "H" or "M" acts on what the last drawing found under the pointer.
    KVL_SELF(mouse_hour) = false;
    KVL_SELF(mouse_minute) = false;
    // A surface can be lost between two drawings, so its existence is checked each time before it
    // becomes the target.
    if (!KVL_CALL(surface_exists, KVL_SELF(surface))) KVL_SELF(surface) = KVL_CALL(surface_create, w + 1, h);
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    // The surface keeps the previous drawing; without clearing it, the half-transparent fills
    // below would add up from one drawing to the next.
    KVL_CALL(draw_clear, primary);
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_set_alpha, 0.5);
    // The hour switch sits at the upper left and the minute switch at the upper right, both
    // centred on the face's rim. The face is filled later and covers their inner parts.
    const auto hourSwitch = P(135, R), minuteSwitch = P(45, R);
    const double rs = w / 6.9;
    const auto current = hours ? hourSwitch : minuteSwitch, alternative = hours ? minuteSwitch : hourSwitch;
    KVL_CALL(draw_circle, current.first, current.second, rs, false);
    // Where a switch overlaps the face, the face wins: no highlight and no flag there. The click
    // handler keeps the same order by testing the face before the flags.
    if (WithinRadius(px, py, alternative.first + l.x0, alternative.second + l.y0, rs) &&
        !WithinRadius(px, py, l.cx, l.cy, R)) {
        KVL_CALL(draw_set_alpha, highlight * 2);
        KVL_CALL(draw_circle, alternative.first, alternative.second, rs, false);
        if (hours)
            KVL_SELF(mouse_minute) = true;
        else
            KVL_SELF(mouse_hour) = true;
    }
    KVL_CALL(draw_set_alpha, 0.5);
    // h - w is the height of the band above the square that holds the face. The AM and PM boxes
    // fill this band, each a quarter of the width, meeting at the middle.
    const double boxBottom = h - w + 1;
    const double am[2] = {w / 2 - w / 4, w / 2}, pmBox[2] = {w / 2, w / 2 + w / 4};
    const bool pm = bool(KVL_SELF(pm));
    const double* chosen = pm ? pmBox : am;
    const double* other2 = pm ? am : pmBox;
    KVL_CALL(draw_rectangle, chosen[0], 1, chosen[1], boxBottom, false);
    // InRect takes a width and a height, whereas draw_rectangle takes two corners, hence the
    // differences here.
    if (InRect(px, py, other2[0] + l.x0, 1 + l.y0, other2[1] - other2[0], boxBottom - 1)) {
        KVL_CALL(draw_set_alpha, highlight * 2);
        KVL_CALL(draw_rectangle, other2[0], 1, other2[1], boxBottom, false);
    }
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_colour, inverse);
    KVL_CALL(draw_circle, hourSwitch.first, hourSwitch.second, rs, true);
    KVL_CALL(draw_circle, minuteSwitch.first, minuteSwitch.second, rs, true);
    KVL_CALL(draw_rectangle, w / 2 - w / 4, 1, w / 2 + w / 4, boxBottom, true);
    KVL_CALL(draw_set_colour, primary);
    // Painted after the switches and the band, so that the opaque face hides whatever of them
    // reaches inside the rim.
    KVL_CALL(draw_circle, cx, cy, R, false);
    if (WithinRadius(px, py, l.cx, l.cy, R)) {
        KVL_CALL(draw_set_colour, accent);
        KVL_CALL(draw_set_alpha, highlight);
        KVL_CALL(draw_circle, cx, cy, R, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    KVL_CALL(draw_set_colour, inverse);
    KVL_CALL(draw_circle, cx, cy, R, true);
    KVL_CALL(draw_circle, cx, cy, 5, false);
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    const double m = std::floor(0.92 * E);
    KVL_CALL(draw_text, m, h - w + m, "H");
    KVL_CALL(draw_text, w - m, h - w + m, "M");
    KVL_CALL(draw_text, w / 2 - E, e, KVL_SELF(pm_text)[0]);
    KVL_CALL(draw_text, w / 2 + E, e, KVL_SELF(pm_text)[1]);
    // Label k stands k steps clockwise from the top: k = 3 gives angle 0, on the right, with "3"
    // in hour mode and "15" in minute mode.
    for (int k = 0; k < 12; ++k) {
        const auto at = P(90 - 30 * k, w / 2 - E);
        KVL_CALL(draw_text, at.first, at.second, KVL_SELF(numbers)[k][hours ? 0 : 1]);
    }
    // The angle need not meet a label. Dragged to minute 7 the hand is at 48 degrees, between the
    // 5 at 60 and the 10 at 30.
    const double selected = Real(KVL_SELF(selected));
    const auto bubble = P(selected, w / 2 - E), tip = P(selected, w / 2 - 3 * e + 1);
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_set_alpha, 0.5);
    KVL_CALL(draw_circle, bubble.first, bubble.second, e + 5, false);
    KVL_CALL(draw_line_width, cx, cy, tip.first, tip.second, 3);
    KVL_CALL(draw_set_alpha, 1);
    // The target must be given back before Draw puts the surface on screen, otherwise that call
    // would draw into the surface itself.
    KVL_CALL(surface_reset_target);
}

// Draws the text row, then the open dial by way of its own surface. The ox and oy offsets shift
// only the drawing; hit tests keep to room positions. The result of CompositeBegin has to reach
// CompositeEnd, so there is no early return between them.
void Draw(CInstance* self, CInstance* other) {
    const bool owner = CompositeBegin(self, other);
    const double ox = Real(KVL_SELF(draw_to_surface_x)), oy = Real(KVL_SELF(draw_to_surface_y));
    const double x = Real(KVL_BUILTIN(x)), y = Real(KVL_BUILTIN(y)), wMin = Real(KVL_SELF(w_min)),
                 hMin = Real(KVL_SELF(h_min));
    const VXRValue accent = KVL_SELF(color_accent);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_text, x + ox, y + oy, TimeText(self, other));
    KVL_CALL(draw_set_colour, accent);
    KVL_CALL(draw_line_width, x + ox, y + hMin + oy, x + wMin + ox, y + hMin + oy, 2);
    const bool open = NumberGreater(Real(KVL_SELF(mode)), 0);
    if (open || (!bool(KVL_SELF(readonly)) && InTextRow(self))) {
        KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
        KVL_CALL(draw_rectangle, x + ox, y + oy, x + wMin + ox, y + hMin + oy, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    if (open) {
        const DialLayout l = Layout(self);
        DrawDial(self, other, l);
        KVL_CALL(draw_surface, KVL_SELF(surface), l.x0 + ox, l.y0 + oy);
        // DrawDial leaves the text alignment centred; left and top are restored because the text
        // row sets only its horizontal alignment.
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
        if (owner && KVL_CALL(instance_exists, double(assets::object::ob_course_editor))) {
            KVL_WITH(double(assets::object::ob_course_editor)) { KVL_SELF(update) = true; }
        }
    }
    CompositeEnd(self, other, owner);
}

}  // namespace

KVL_EVENT(ob_time_picker, Create, 0) {
    KVL_ENTER_EVENT();
    const double E = Real(KVL_GLOBAL(event_height_max));
    KVL_SELF(hour) = 1.0;
    KVL_SELF(minute) = 0.0;
    KVL_SELF(pm) = false;
    KVL_SELF(end_of_day) = false;
    KVL_SELF(readonly) = false;
    KVL_SELF(color_accent) = KVL_GLOBAL(accent);
    KVL_SELF(draw_rule) = "";
    KVL_SELF(mode) = 0.0;
    KVL_SELF(change_h) = false;
    KVL_SELF(selected) = 0.0;
    KVL_SELF(dragging) = false;
    KVL_SELF(modified) = kvl::Array{false, false, false};
    KVL_SELF(mouse_hour) = false;
    KVL_SELF(mouse_minute) = false;
    ProtocolDefaults(self, false);
    // Measured from a fixed sample text, so the row and the dial sized from it keep their width as
    // the time changes.
    KVL_SELF(w_min) = KVL_CALL(string_width, "00:00 AM");
    KVL_SELF(h_min) = E;
    // The dial is a square for the face plus a band of height E above it. A w_min of 80 with E at
    // 24 gives w = 160 and h = 184.
    KVL_SELF(w) = 2 * Real(KVL_SELF(w_min));
    KVL_SELF(h) = Real(KVL_SELF(w)) + E;
    KVL_SELF(h_gap) = 10.0;
    KVL_SELF(pm_text) = kvl::Array{"AM", "PM"};
    // Each row holds the hour text and the minute text of one position: row 0 is "12" and "00",
    // row 1 is "1" and "05". DrawDial picks the column by mode.
    KVL_SELF(numbers) = KVL_CALL(array_create, 12);
    for (int k = 0; k < 12; ++k)
        KVL_SELF(numbers)[k] = kvl::Array{DialLabel(k, false).c_str(), DialLabel(k, true).c_str()};
}

KVL_EVENT(ob_time_picker, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}

// Global left press: the hand jumps to the hour or 5-minute step under it.
KVL_EVENT(ob_time_picker, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other) || bool(KVL_SELF(readonly)) || Real(KVL_SELF(mode)) == 0) return;
    const DialLayout l = Layout(self);
    const double px = MouseX(self), py = MouseY(self);
    if (!InDialBox(l, px, py) || !OnFace(l, px, py)) return;
    // Only the value and the hand change here. Marking the choice as made and turning to minutes
    // are left to the click or the drag end that follows.
    SetFromSnap(self, PointerSnap(self, l, 30));
}

// Click: opens and closes on the text row; on the open dial picks, turns
// to minutes, sets AM or PM, or switches between hours and minutes.
KVL_EVENT(ob_time_picker, Other, 21) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(readonly)) return;
    if (InTextRow(self)) {
        if (Real(KVL_SELF(mode)) == 0) {
            // The angle may be negative: hour 9 gives -180, which the sine and cosine in DrawDial
            // place at the left just like 180.
            KVL_SELF(selected) = HandOfHour(Real(KVL_SELF(hour)));
            KVL_SELF(mode) = 1.0;
            KVL_SELF(modified) = kvl::Array{false, false, false};
            KVL_SELF(change_h) = true;
        } else {
            Close(self);
        }
        return;
    }
    if (!NumberGreater(Real(KVL_SELF(mode)), 0)) return;
    const DialLayout l = Layout(self);
    const double px = MouseX(self), py = MouseY(self);
    if (!InDialBox(l, px, py)) {
        Close(self);
        return;
    }
    if (OnFace(l, px, py)) {
        const bool hours = Real(KVL_SELF(mode)) == 1;
        // Must run before mode changes, since SetFromSnap uses mode to tell whether the angle
        // means an hour or a minute.
        SetFromSnap(self, PointerSnap(self, l, 30));
        if (hours) {
            SetModified(self, 1);
            KVL_SELF(selected) = HandOfMinute(Real(KVL_SELF(minute)));
            KVL_SELF(mode) = 2.0;
        } else {
            SetModified(self, 2);
        }
    } else if (InAmBox(l, px, py) || InPmBox(l, px, py)) {
        // One test settles both cases: a point outside the PM box can only have come here through
        // the AM box, so pm becomes false.
        KVL_SELF(pm) = InPmBox(l, px, py);
        SetModified(self, 0);
    } else if (KVL_SELF(mouse_hour)) {
        KVL_SELF(selected) = HandOfHour(Real(KVL_SELF(hour)));
        KVL_SELF(mode) = 1.0;
    } else if (KVL_SELF(mouse_minute)) {
        KVL_SELF(selected) = HandOfMinute(Real(KVL_SELF(minute)));
        KVL_SELF(mode) = 2.0;
    }
    CloseWhenComplete(self);
}

// Drag start on the face.
KVL_EVENT(ob_time_picker, Other, 23) {
    KVL_ENTER_EVENT();
    if (!NumberGreater(Real(KVL_SELF(mode)), 0)) return;
    const DialLayout l = Layout(self);
    if (!OnFace(l, MouseX(self), MouseY(self))) return;
    KVL_SELF(dragging) = true;
    SetFromSnap(self, PointerSnap(self, l, 30));
}

// Drag move: the hand follows the pointer wherever it goes.
KVL_EVENT(ob_time_picker, Other, 24) {
    KVL_ENTER_EVENT();
    if (!KVL_SELF(dragging)) return;
    // No face test, so the drag goes on outside the circle. In minute mode direction 43 snaps to
    // 42, which is minute 8; in hour mode it snaps to 30, which is hour 2.
    SetFromSnap(self, PointerSnap(self, Layout(self), Real(KVL_SELF(mode)) == 1 ? 30 : 6));
}

// Drag end: hours turn to minutes; all three choices made close the dial.
KVL_EVENT(ob_time_picker, Other, 25) {
    KVL_ENTER_EVENT();
    // A drag that did not start on the face never set the flag, so its end marks nothing and
    // cannot close the dial.
    if (!KVL_SELF(dragging)) return;
    KVL_SELF(dragging) = false;
    if (Real(KVL_SELF(mode)) == 1) {
        SetModified(self, 1);
        KVL_SELF(selected) = HandOfMinute(Real(KVL_SELF(minute)));
        KVL_SELF(mode) = 2.0;
    } else if (Real(KVL_SELF(mode)) == 2) {
        SetModified(self, 2);
    }
    CloseWhenComplete(self);
}

KVL_EVENT(ob_time_picker, Draw, 0) {
    KVL_ENTER_EVENT();
    Draw(self, other);
}

KVL_EVENT(ob_time_picker, Draw, 73) {
    KVL_ENTER_EVENT();
    const VXRValue rule = KVL_SELF(draw_rule);
    // The kind is tested first, so a rule that is not a string is not read as text.
    if (rule.Kind() == VALUE_STRING && std::string(RValueText(&rule)) == "draw_end") Draw(self, other);
}
